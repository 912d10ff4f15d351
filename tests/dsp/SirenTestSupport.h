#pragma once

#include "dsp/DubSirenSynth.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>

// Offline rendering and measuring helpers for the siren's tests.
namespace vxm::test::siren
{
constexpr double sirenRate = 48000.0;

inline int samplesFor (double seconds, double fs = sirenRate) { return (int) std::lround (seconds * fs); }

// A synth prepared at fs with the chosen engine; settings are applied before
// prepare so the transistor voice's ramps start at them.
inline void setUp (DubSirenSynth& s, int engine, const std::function<void (DubSirenSynth&)>& settings = {}, double fs = sirenRate)
{
    s.engine = engine;
    if (settings)
        settings (s);
    s.prepare (fs);
}

// Renders numSamples in blocks the way the engine does (bus cleared by the
// caller each block, left alone while silent) and appends channel 0 to out.
class Recorder
{
public:
    explicit Recorder (DubSirenSynth& s, int blockSize = 256) : synth (s), block (blockSize), bus (2, blockSize) {}

    void render (int numSamples)
    {
        out.setSize (1, length + numSamples, true, true);
        int done = 0;
        while (done < numSamples)
        {
            const int n = juce::jmin (block, numSamples - done);
            bus.clear();
            synth.renderBlock (bus, n);
            out.copyFrom (0, length + done, bus, 0, 0, n);
            maxChannelMismatch = juce::jmax (maxChannelMismatch, channelMismatch (n));
            done += n;
        }
        length += numSamples;
    }

    void seconds (double s) { render (samplesFor (s)); }

    int size() const noexcept { return length; }
    const float* data() const noexcept { return out.getReadPointer (0); }
    const juce::AudioBuffer<float>& buffer() const noexcept { return out; }
    float maxChannelMismatch = 0.0f;

private:
    float channelMismatch (int n) const
    {
        float worst = 0.0f;
        for (int i = 0; i < n; ++i)
            worst = juce::jmax (worst, std::abs (bus.getSample (0, i) - bus.getSample (1, i)));
        return worst;
    }

    DubSirenSynth& synth;
    int block;
    juce::AudioBuffer<float> bus;
    juce::AudioBuffer<float> out { 1, 0 };
    int length = 0;
};

// Mean frequency between two times, from interpolated upward zero crossings.
// Neighbouring samples are averaged first: the voice's filter may ring at half
// the sample rate after an edge, which would add crossings of its own.
inline double frequencyIn (const Recorder& r, double t0, double t1, double fs = sirenRate)
{
    const int a = juce::jmax (2, samplesFor (t0, fs)), b = juce::jmin (r.size(), samplesFor (t1, fs));
    const float* x = r.data();
    const auto smooth = [x] (int i) { return 0.5 * ((double) x[i] + (double) x[i - 1]); };
    double first = -1.0, last = -1.0;
    int count = 0;
    for (int i = a; i < b; ++i)
    {
        const double before = smooth (i - 1), now = smooth (i);
        if (before <= 0.0 && now > 0.0)
        {
            const double at = (i - 1) + before / (before - now);
            if (first < 0.0)
                first = at;
            last = at;
            ++count;
        }
    }
    return count < 2 ? 0.0 : (count - 1) * fs / (last - first);
}

inline float rmsIn (const Recorder& r, double t0, double t1, double fs = sirenRate)
{
    const int a = samplesFor (t0, fs), b = juce::jmin (r.size(), samplesFor (t1, fs));
    return r.buffer().getRMSLevel (0, a, b - a);
}

inline float peakIn (const Recorder& r, double t0, double t1, double fs = sirenRate)
{
    const int a = samplesFor (t0, fs), b = juce::jmin (r.size(), samplesFor (t1, fs));
    return r.buffer().getMagnitude (0, a, b - a);
}

// Largest jump between neighbouring samples in a time range.
inline float largestStepIn (const Recorder& r, double t0, double t1, double fs = sirenRate)
{
    const int a = juce::jmax (1, samplesFor (t0, fs)), b = juce::jmin (r.size(), samplesFor (t1, fs));
    float worst = 0.0f;
    for (int i = a; i < b; ++i)
        worst = juce::jmax (worst, std::abs (r.data()[i] - r.data()[i - 1]));
    return worst;
}

// Index of the last sample that is not exactly zero, or -1.
inline int lastNonZero (const Recorder& r)
{
    for (int i = r.size() - 1; i >= 0; --i)
        if (r.data()[i] != 0.0f)
            return i;
    return -1;
}

// Amplitude of one frequency component over a time range (single DFT bin).
inline double toneLevel (const Recorder& r, double hz, double t0, double t1, double fs = sirenRate)
{
    const int a = samplesFor (t0, fs), b = juce::jmin (r.size(), samplesFor (t1, fs));
    double re = 0.0, im = 0.0;
    for (int i = a; i < b; ++i)
    {
        const double w = juce::MathConstants<double>::twoPi * hz * (i - a) / fs;
        re += r.data()[i] * std::cos (w);
        im += r.data()[i] * std::sin (w);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (b - a);
}
} // namespace vxm::test::siren
