#pragma once

#include "dsp/BpmSync.h"
#include "dsp/DelayProcessor.h"

#include <juce_core/juce_core.h>

// The delay panel's tempo read-out and the synced delay time it refreshes
// when the tempo changes. The delay panel owns one. Message thread only.
class DelayTempoReadout
{
public:
    static constexpr int numDivisions = 19;

    DelayTempoReadout (BpmSync& tempoSource, DelayProcessor& delayToSync)
        : tempo (tempoSource), delay (delayToSync) {}

    // "-- BPM" without a tempo, else the tempo with one decimal ("120.0 BPM").
    static juce::String labelFor (double bpm);

    // Length of division id 1..19 (ids outside are held to the ends) at bpm,
    // lengthened by half when dotted, held to 1..1000 ms. 0 without a tempo.
    static float syncedDelayMs (double bpm, int divisionId, bool dotted) noexcept;

    // Rewrites the label from the tempo source and, in SYNC mode with a
    // tempo, sets the delay time from the division.
    void updateBpmLabel();
    void updateSyncedDelayTime();

    bool syncMode = false;
    int divisionId = 12; // "1/8 D"
    bool dotted = false;
    juce::String labelText { "-- BPM" };

private:
    BpmSync& tempo;
    DelayProcessor& delay;
};
