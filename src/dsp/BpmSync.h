#pragma once

#include "dsp/BackgroundWorker.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>

// The tempo behind the delay's SYNC mode: tapped, or estimated from a deck's
// file on a worker thread. Message thread only; the audio thread never reads it.
class BpmSync
{
public:
    BpmSync() = default;

    double bpm = 0.0;            // 0: no tempo yet
    double lastTapMs = 0.0;      // 0: no previous tap
    juce::Array<double> tapIntervals;

    // A tap on the high-resolution millisecond clock.
    void tap();
    void tapAt (double nowMs);

    // The file a detection uses: deck 1's while it plays or while deck 2 is
    // idle, deck 2's otherwise.
    static juce::File chooseDeckFile (bool deck1Playing, bool deck2Playing,
                                      const juce::File& deck1File, const juce::File& deck2File);

    // Estimates the tempo of file on the worker and hands it to takeEstimate
    // on the message thread. Without a usable file only onTempoChanged is
    // called. Only the newest request's result is taken. formats must outlive
    // this object.
    void requestEstimate (const juce::File& file, juce::AudioFormatManager& formats);

    // Stores a positive estimate, clamped to 20..300, and calls onTempoChanged.
    void takeEstimate (double estimate);

    // Called after every estimate and after a request without a file; the
    // delay panel refreshes its tempo label here.
    std::function<void()> onTempoChanged;

    // The worker's body: the tempo of the first 30 s, folded into 70..170;
    // 0 when the file gives none (too short, silent, unreadable, or its
    // buffers cannot be had).
    static double estimateTempo (juce::AudioFormatReader& reader);

private:
    std::atomic<int> latestRequest { 0 };
    // Last member: destroyed first, so no job outlives the fields it reads.
    vxm::BackgroundWorker worker;

    JUCE_DECLARE_NON_COPYABLE (BpmSync)
};
