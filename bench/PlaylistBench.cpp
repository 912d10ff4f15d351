#include "panels/playlist/PlaylistPanel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <unistd.h>

// Adding 500 files to the playlist: four two-minute tracks (kick, bass, a
// chord, at different tempos) hard-linked under 500 names. The counters:
//   list_ms      addFiles, on the message thread, until every entry is listed
//   analysed_ms  until lengths, tempo and key of all have come back
//   stall_ms     the longest the message thread was held at once meanwhile
//                (addFiles included), wall time: on a busy machine this
//                includes waits for a core; one frame is 16 ms
//   stall_cpu_ms the same in the message thread's own CPU time
namespace
{
constexpr double rate = 44100.0;
constexpr int trackSeconds = 120;
constexpr int numFiles = 500;

using Clock = std::chrono::steady_clock;

double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec * 1.0e-6;
}

double msSince (Clock::time_point t)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - t).count();
}

juce::AudioBuffer<float> makeTrack (double bpm, double root)
{
    const int n = (int) (trackSeconds * rate);
    juce::AudioBuffer<float> b (2, n);
    const double beat = 60.0 / bpm * rate;
    const double twoPi = juce::MathConstants<double>::twoPi;
    for (int i = 0; i < n; ++i)
    {
        const double inBeat = std::fmod (i, beat) / rate;
        const double t = i / rate;
        const double v = 0.6 * std::exp (-inBeat / 0.05) * std::sin (twoPi * 55.0 * inBeat)
                       + 0.15 * std::sin (twoPi * root / 2.0 * t)
                       + 0.05 * (std::sin (twoPi * root * t) + std::sin (twoPi * root * 1.26 * t)
                                 + std::sin (twoPi * root * 1.5 * t));
        b.setSample (0, i, (float) v);
        b.setSample (1, i, (float) v);
    }
    return b;
}

struct Library
{
    Library()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("vexmoor-playlist-bench", "", false);
        folder.createDirectory();
        const double tempos[] = { 76.0, 92.0, 124.0, 140.0 };
        const double roots[] = { 261.63, 293.66, 220.0, 329.63 };
        juce::WavAudioFormat wav;
        for (int k = 0; k < 4; ++k)
        {
            const auto f = folder.getChildFile ("track" + juce::String (k) + ".wav");
            const auto audio = makeTrack (tempos[k], roots[k]);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (f), rate, 2, 16, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
            originals.add (f);
        }
        for (int i = 0; i < numFiles; ++i)
        {
            const auto link = folder.getChildFile (juce::String::formatted ("Tune %03d.wav", i));
            ::link (originals[i % 4].getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8());
            paths.add (link.getFullPathName());
        }
    }
    ~Library() { folder.deleteRecursively(); }

    juce::File folder;
    juce::Array<juce::File> originals;
    juce::StringArray paths;
};
} // namespace

static void BM_PlaylistAddFiveHundredFiles (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Library library;
    double listMs = 0.0, analysedMs = 0.0, stallMs = 0.0, stallCpuMs = 0.0;

    for (auto _ : state)
    {
        AudioFilePlayer deck1, deck2;
        PlaylistPanel panel (deck1, deck2);
        panel.setSize (700, 400);

        const auto start = Clock::now();
        const double cpuStart = threadCpuMs();
        panel.addFiles (library.paths);
        listMs = msSince (start);
        stallMs = listMs;
        stallCpuMs = threadCpuMs() - cpuStart;
        if (panel.getNumTracks() != numFiles)
            state.SkipWithError ("not every file was listed");

        // The loop runs a millisecond at a time: whatever it returns late by
        // is how long one message held the thread.
        while (panel.analysing)
        {
            const auto before = Clock::now();
            const double cpuBefore = threadCpuMs();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            stallMs = std::max (stallMs, msSince (before) - 1.0);
            stallCpuMs = std::max (stallCpuMs, threadCpuMs() - cpuBefore);
        }
        analysedMs = msSince (start);
    }
    state.counters["list_ms"] = listMs;
    state.counters["analysed_ms"] = analysedMs;
    state.counters["stall_ms"] = stallMs;
    state.counters["stall_cpu_ms"] = stallCpuMs;
    state.counters["files_per_s"] = numFiles / (analysedMs / 1000.0);
}
BENCHMARK (BM_PlaylistAddFiveHundredFiles)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
