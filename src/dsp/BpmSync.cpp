/*
 * Keeps one tempo, bpm, fed from two sides. Taps average their recent intervals and write it at
 * once, without calling onTempoChanged. A file request runs estimateTempo on the worker, and its
 * result returns through takeEstimate on the message thread. Both sides write the same field, so
 * the later one wins. An estimate of 0 stands for every failure along the way and leaves bpm as it
 * was.
 */
#include "dsp/BpmSync.h"

#include "dsp/AudioFileGuard.h"
#include "dsp/TempoEstimate.h"

#include <cmath>
#include <new>

void BpmSync::tap()
{
    tapAt (juce::Time::getMillisecondCounterHiRes());
}

void BpmSync::tapAt (double nowMs)
{
    // The first tap lands here too: it only stores its time, so a tempo needs two taps.
    if (! (lastTapMs > 0.0) || nowMs - lastTapMs >= 3000.0)
    {
        // A pause ends the run; the next tap's interval starts a new one.
        tapIntervals.clearQuick();
    }
    else
    {
        tapIntervals.add (nowMs - lastTapMs);
        if (tapIntervals.size() > 4)
            tapIntervals.remove (0);
        double sum = 0.0;
        for (auto interval : tapIntervals)
            sum += interval;
        // Mean of at most four intervals: 490, 510, 505 and 495 ms average 500 ms, giving 120 BPM.
        bpm = 60000.0 / (sum / tapIntervals.size());
    }
    lastTapMs = nowMs;
}

juce::File BpmSync::chooseDeckFile (bool deck1Playing, bool deck2Playing,
                                    const juce::File& deck1File, const juce::File& deck2File)
{
    // Deck 2's file is chosen only when deck 2 plays alone; with both playing, deck 1 wins.
    return deck1Playing || ! deck2Playing ? deck1File : deck2File;
}

void BpmSync::requestEstimate (const juce::File& file, juce::AudioFormatManager& formats)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        if (onTempoChanged)
            onTempoChanged();
        return;
    }

    const int request = ++latestRequest;
    worker.run<double> (
        [this, request, file, &formats]
        {
            // A newer request has come in: its result is the one wanted.
            if (request != latestRequest.load())
                return 0.0;
            auto reader = vxm::audiofile::openReader (formats, file);
            return reader != nullptr ? estimateTempo (*reader) : 0.0;
        },
        [this, request] (double estimate)
        {
            // Checked again because a newer request may have arrived while this one was being
            // analysed; a stale result triggers no callback.
            if (request == latestRequest.load())
                takeEstimate (estimate);
        });
}

void BpmSync::takeEstimate (double estimate)
{
    // Zero, negative and non-finite estimates keep the previous bpm, yet the callback below still
    // runs.
    if (estimate > 0.0 && std::isfinite (estimate))
        bpm = juce::jlimit (20.0, 300.0, estimate);
    if (onTempoChanged)
        onTempoChanged();
}

double BpmSync::estimateTempo (juce::AudioFormatReader& reader)
{
    using namespace vxm::tempo;
    const double fs = reader.sampleRate;
    if (reader.lengthInSamples < 1024 || ! vxm::audiofile::isPlayable (reader))
        return 0.0;

    const auto n = leadingSamples (reader, 30.0);
    if (n <= 4096)
        return 0.0;
    const auto lags = lagRange (fs, n);
    if (lags.lagMin >= lags.lagMax)
        return 0.0;

    // Out of memory is no tempo, not the end of the program.
    try
    {
        EnergyFrames energy (n);
        if (! readMono (reader, n, [&energy] (const float* mono, int count) { energy.add (mono, count); }))
            return 0.0;
        return tempoFromEnergy (energy.get(), lags);
    }
    catch (const std::bad_alloc&)
    {
        return 0.0;
    }
}
