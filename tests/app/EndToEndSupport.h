#pragma once

// What the end-to-end tests of the built program share: the probe's list of
// shown components, the running program, generated tracks and the checks on
// a take (correlation with a source, a tone standing out of the noise).

#include "app/StartupTestSupport.h"
#include "dsp/RealFft.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace vxm::test::e2e
{
using Clock = std::chrono::steady_clock;

inline double secondsSince (Clock::time_point t)
{
    return std::chrono::duration<double> (Clock::now() - t).count();
}

inline void sleepMs (int ms)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (ms));
}

// One line of the probe's file.
struct Shown
{
    juce::Rectangle<int> bounds;
    juce::String type, id, name, title;
    bool on = false;
};

inline std::vector<Shown> readProbe (const juce::File& file)
{
    std::vector<Shown> shown;
    juce::StringArray lines;
    file.readLines (lines);
    for (const auto& line : lines)
    {
        auto fields = juce::StringArray::fromTokens (line, "\t", {});
        if (fields.size() < 6)
            continue;
        auto numbers = juce::StringArray::fromTokens (fields[0], " ", {});
        if (numbers.size() != 4)
            continue;
        shown.push_back ({ { numbers[0].getIntValue(), numbers[1].getIntValue(), numbers[2].getIntValue(),
                             numbers[3].getIntValue() },
                           fields[1], fields[2], fields[3], fields[4], fields[5] == "1" });
    }
    return shown;
}

// A generated track: noise in beats, different for each deck, so that each
// deck's part of the master can be told apart by correlation.
inline juce::AudioBuffer<float> makeTrack (int seed, double rate, double seconds, double bpm)
{
    auto buffer = vxm::test::makeNoise ((int) (rate * seconds), 0.3f, 2, seed);
    const double beat = 60.0 / bpm;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = std::fmod (i / rate, beat) / beat;
        const auto gain = (float) (0.55 + 0.45 * std::exp (-6.0 * t));
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, buffer.getSample (ch, i) * gain);
    }
    return buffer;
}

inline std::vector<float> monoOf (const juce::AudioBuffer<float>& b, int start, int num)
{
    std::vector<float> mono ((size_t) juce::jmax (0, num), 0.0f);
    for (int i = 0; i < num && start + i < b.getNumSamples(); ++i)
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            mono[(size_t) i] += b.getSample (ch, start + i);
    return mono;
}

// The best normalised correlation of a short piece of the take with any
// stretch of a source track (1: the piece is the source, 0: nothing of it).
inline double bestCorrelation (const std::vector<float>& piece, const std::vector<float>& source)
{
    int n = 4;
    while (n < (int) (piece.size() + source.size()))
        n *= 2;
    vxm::RealFft fft;
    fft.prepare (n);
    std::vector<float> a ((size_t) n, 0.0f), b ((size_t) n, 0.0f), scratch ((size_t) (2 * n));
    std::copy (source.begin(), source.end(), a.begin());
    std::copy (piece.begin(), piece.end(), b.begin());
    std::vector<float> sa ((size_t) (n + 2)), sb ((size_t) (n + 2)), product ((size_t) (n + 2));
    fft.forward (a.data(), sa.data(), scratch.data());
    fft.forward (b.data(), sb.data(), scratch.data());
    const int bins = n / 2 + 1;
    for (int k = 0; k < bins; ++k)
    {
        // source times the conjugate of the piece: the correlation at each lag
        const float ar = sa[(size_t) k], ai = sa[(size_t) (bins + k)];
        const float br = sb[(size_t) k], bi = sb[(size_t) (bins + k)];
        product[(size_t) k] = ar * br + ai * bi;
        product[(size_t) (bins + k)] = ai * br - ar * bi;
    }
    std::vector<float> correlation ((size_t) n);
    fft.inverse (product.data(), correlation.data(), scratch.data());

    double pieceEnergy = 0.0;
    for (auto v : piece)
        pieceEnergy += (double) v * v;
    const int length = (int) piece.size();
    double windowEnergy = 0.0;
    for (int i = 0; i < length && i < (int) source.size(); ++i)
        windowEnergy += (double) source[(size_t) i] * source[(size_t) i];
    double best = 0.0;
    for (int lag = 0; lag + length <= (int) source.size(); ++lag)
    {
        if (windowEnergy > 1.0e-9 && pieceEnergy > 1.0e-9)
            best = juce::jmax (best, (double) correlation[(size_t) lag] / std::sqrt (pieceEnergy * windowEnergy));
        windowEnergy -= (double) source[(size_t) lag] * source[(size_t) lag];
        if (lag + length < (int) source.size())
            windowEnergy += (double) source[(size_t) (lag + length)] * source[(size_t) (lag + length)];
    }
    return best;
}

// A tone stands far above the noise floor of a frame: the strongest bin
// between 100 Hz and 4 kHz over the median bin, in dB. Over a stretch of the
// take: the middle of its frames' figures (a sweeping siren moves between
// frames), with that frame's frequency.
struct Tone
{
    double prominenceDb = 0.0, frequency = 0.0;
};

inline Tone strongestTone (const juce::AudioBuffer<float>& take, double rate, double from, double to)
{
    constexpr int size = 4096;
    vxm::RealFft fft;
    fft.prepare (size);
    std::vector<float> frame ((size_t) size), spectrum ((size_t) (size + 2)), scratch ((size_t) (2 * size));
    const int lo = (int) (100.0 * size / rate), hi = (int) (4000.0 * size / rate);
    const int start = (int) (from * rate), end = juce::jmin ((int) (to * rate), take.getNumSamples());
    std::vector<Tone> frames;
    for (int at = start; at + size <= end; at += size / 2)
    {
        const auto mono = monoOf (take, at, size);
        for (int i = 0; i < size; ++i)
            frame[(size_t) i] = mono[(size_t) i] * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size));
        fft.forward (frame.data(), spectrum.data(), scratch.data());
        std::vector<double> band;
        for (int k = lo; k < hi; ++k)
            band.push_back ((double) spectrum[(size_t) k] * spectrum[(size_t) k]
                            + (double) spectrum[(size_t) (size / 2 + 1 + k)] * spectrum[(size_t) (size / 2 + 1 + k)]);
        const auto strongest = std::max_element (band.begin(), band.end());
        const double top = *strongest;
        const double frequency = (lo + (strongest - band.begin())) * rate / size;
        std::nth_element (band.begin(), band.begin() + (long) band.size() / 2, band.end());
        const double median = juce::jmax (band[band.size() / 2], 1.0e-20);
        frames.push_back ({ 10.0 * std::log10 (juce::jmax (top, 1.0e-20) / median), frequency });
    }
    if (frames.empty())
        return {};
    std::nth_element (frames.begin(), frames.begin() + (long) frames.size() / 2, frames.end(),
                      [] (const Tone& a, const Tone& b) { return a.prominenceDb < b.prominenceDb; });
    return frames[frames.size() / 2];
}

class RunningProgram
{
public:
    // With a MIDI script, the program's MIDI input follows that file.
    RunningProgram (const juce::File& probeFile, const juce::File& answersFile, const juce::File& midiScript = {})
        : probe (probeFile)
    {
        setenv ("VEXMOOR_TEST_PROBE", probeFile.getFullPathName().toRawUTF8(), 1);
        setenv ("VEXMOOR_TEST_CHOOSER", answersFile.getFullPathName().toRawUTF8(), 1);
        if (midiScript != juce::File())
            setenv ("VEXMOOR_TEST_MIDI", midiScript.getFullPathName().toRawUTF8(), 1);
        started = app.start (juce::String (VEXMOOR_APP_PATH));
        unsetenv ("VEXMOOR_TEST_PROBE");
        unsetenv ("VEXMOOR_TEST_CHOOSER");
        unsetenv ("VEXMOOR_TEST_MIDI");
    }

    ~RunningProgram()
    {
        if (app.isRunning())
            app.kill();
    }

    // The first shown component the test accepts, waiting for it up to a limit.
    std::optional<Shown> waitFor (const std::function<bool (const Shown&)>& wanted, int timeoutMs = 8000)
    {
        const auto start = Clock::now();
        do
        {
            for (const auto& s : readProbe (probe))
                if (! s.bounds.isEmpty() && wanted (s))
                    return s;
            sleepMs (50);
        } while (secondsSince (start) * 1000.0 < timeoutMs && app.isRunning());
        return std::nullopt;
    }

    // True once nothing the test looks for is shown, waiting for it up to a limit.
    bool gone (const std::function<bool (const Shown&)>& wanted, int timeoutMs = 5000)
    {
        const auto start = Clock::now();
        do
        {
            if (all (wanted).empty())
                return true;
            sleepMs (50);
        } while (secondsSince (start) * 1000.0 < timeoutMs);
        return false;
    }

    std::vector<Shown> all (const std::function<bool (const Shown&)>& wanted)
    {
        std::vector<Shown> found;
        for (const auto& s : readProbe (probe))
            if (! s.bounds.isEmpty() && wanted (s))
                found.push_back (s);
        return found;
    }

    juce::ChildProcess app;
    juce::File probe;
    bool started = false;
};

// A spot in the main window's header that no control covers: a press there
// closes an open drawer and gives the window the keyboard focus.
inline std::optional<juce::Point<int>> bareHeaderSpot (RunningProgram& program)
{
    const auto main = program.waitFor ([] (const Shown& s) { return s.type == "MainComponent"; }, 1000);
    if (! main)
        return std::nullopt;
    const auto shown = program.all ([&] (const Shown& s) { return s.bounds != main->bounds; });
    for (int px = main->bounds.getX() + main->bounds.getWidth() / 4; px < main->bounds.getRight() - 40; px += 6)
    {
        const juce::Point<int> spot (px, main->bounds.getY() + 25);
        if (std::none_of (shown.begin(), shown.end(), [&] (const Shown& s) { return s.bounds.contains (spot); }))
            return spot;
    }
    return std::nullopt;
}

// Why a test of the built program cannot run here, or nothing when it can.
inline juce::String whyProgramCannotRun (bool canClick, const vxm::test::JackDevice& jack)
{
    if (std::getenv ("DISPLAY") == nullptr)
        return "no display";
    if (! juce::File (VEXMOOR_APP_PATH).existsAsFile())
        return "the program is not built";
    if (! canClick)
        return "no XTest extension to click with";
    if (jack.name.isEmpty() || jack.sampleRate <= 0.0)
        return "no JACK server running";
    return {};
}

// The settings of a first start that plays through the JACK server.
inline void writeJackSettings (const vxm::test::JackDevice& jack)
{
    vxm::test::writeSettingsText ("<VexmoorSettings audioOutputDevice=\"" + jack.name + "\" audioSampleRate=\""
                                  + juce::String (jack.sampleRate) + "\" audioBufferSize=\"256\"/>");
}

inline auto titled (const juce::String& title)
{
    return [title] (const Shown& s) { return s.title == title || (s.title.isEmpty() && s.name == title); };
}

inline auto withId (const juce::String& id)
{
    return [id] (const Shown& s) { return s.id == id; };
}

inline auto ofType (const juce::String& type)
{
    return [type] (const Shown& s) { return s.type == type; };
}
} // namespace vxm::test::e2e
