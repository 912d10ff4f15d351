#include "dsp/AudioFilePlayer.h"
#include "support/CompressedFixtures.h"
#include "support/Fixtures.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <iostream>

// LOAD of a long track on a deck: how long until the deck can play it (its
// first seconds heard), and until all of it is decoded. The track is an MP3
// at 192 kb/s (44.1 kHz stereo) made here with FFmpeg's LAME encoder; where
// that encoder is missing, a 16-bit WAV of the same audio, and the
// "format_mp3" counter says 0. "whole_decode_s" is what decoding all of it
// before showing it costs (how LOAD worked before).
namespace
{
constexpr double fileRate = 44100.0;

// A loop with some movement, long enough for the minutes asked.
juce::AudioBuffer<float> makeLongTrack (int minutes)
{
    const int n = (int) (fileRate * 60.0 * minutes);
    juce::AudioBuffer<float> b (2, n);
    const auto noise = vxm::test::makeNoise ((int) fileRate, 0.1f, 2, 11);
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* d = b.getWritePointer (ch);
        const auto* z = noise.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / fileRate;
            d[i] = (float) (0.3 * std::sin (twoPi * (55.0 + 5.0 * ch) * t) * (0.6 + 0.4 * std::sin (twoPi * 0.8 * t)))
                   + z[i % noise.getNumSamples()];
        }
    }
    return b;
}

struct LongFile
{
    juce::File file;
    bool mp3 = false;
};

LongFile makeLongFile (const vxm::test::TempFolder& folder, int minutes)
{
    const auto audio = makeLongTrack (minutes);
    LongFile f { folder.file ("long" + juce::String (minutes) + ".mp3"), true };
    if (! vxm::test::writeCompressedFile (f.file, audio, fileRate, vxm::test::Codec::mp3))
    {
        f.file.deleteFile();
        f = { folder.file ("long" + juce::String (minutes) + ".wav"), false };
        vxm::test::writeAudioFile (f.file, audio, fileRate, 16);
    }
    return f;
}

void trackLoad (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const int minutes = (int) state.range (0);
    juce::ScopedJuceInitialiser_GUI juce;
    auto* mm = juce::MessageManager::getInstance();
    vxm::test::TempFolder folder;
    const auto longFile = makeLongFile (folder, minutes);

    double playable = 0.0, decoded = 0.0, firstLevel = 0.0;
    for (auto _ : state)
    {
        AudioFilePlayer player;
        player.prepareToPlay (256, 48000.0);
        const auto start = Clock::now();
        bool done = false, ok = false;
        player.loadFileAsync (longFile.file, [&] (bool loaded)
        {
            ok = loaded;
            done = true;
        });
        while (! done)
            mm->runDispatchLoopUntil (1);
        if (! ok)
        {
            state.SkipWithError ("the long track did not load");
            return;
        }
        // Its first seconds are heard at once.
        player.play();
        juce::AudioBuffer<float> out (2, 256);
        float level = 0.0f;
        for (int i = 0; i < 200; ++i)
        {
            out.clear();
            player.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 256));
            level = juce::jmax (level, out.getMagnitude (0, 0, 256));
        }
        playable = std::chrono::duration<double> (Clock::now() - start).count();
        firstLevel = level;
        while (! player.isFullyDecoded())
            mm->runDispatchLoopUntil (5);
        decoded = std::chrono::duration<double> (Clock::now() - start).count();
        state.SetIterationTime (playable);
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto wholeStart = Clock::now();
    const auto whole = AudioFilePlayer::decode (formats, longFile.file);
    const double wholeSeconds = std::chrono::duration<double> (Clock::now() - wholeStart).count();

    state.counters["time_to_playable_s"] = playable;
    state.counters["time_to_decoded_s"] = decoded;
    state.counters["first_seconds_peak"] = firstLevel;
    state.counters["whole_decode_s"] = whole != nullptr ? wholeSeconds : -1.0;
    state.counters["format_mp3"] = longFile.mp3 ? 1 : 0;
    if (! longFile.mp3)
        std::cerr << "no MP3 encoder: the " << minutes << "-minute track is a WAV\n";
}

const bool registered = []
{
    benchmark::RegisterBenchmark ("TrackLoad/minutes", trackLoad)
        ->Arg (5)->Arg (60)->UseManualTime()->Iterations (1)->Unit (benchmark::kSecond);
    return true;
}();
} // namespace
