/*
 * Checks how a tempo becomes a label and a synced delay time, first through the two static
 * functions and then through updateBpmLabel, which applies both to a real delay. The label follows
 * the tempo in either mode, while the delay changes only in sync mode and with a tempo above zero.
 */
#include "panels/effects/DelayTempoReadout.h"

#include <gtest/gtest.h>

TEST (BpmLabelTest, LabelShowsTheTempoWithOneDecimal)
{
    // Zero and negative tempos both count as unknown. 60000 / 550 is 109.09, which rounds to
    // 109.1.
    const std::pair<double, const char*> cases[] = {
        { 0.0, "-- BPM" }, { -5.0, "-- BPM" }, { 120.0, "120.0 BPM" }, { 60000.0 / 550.0, "109.1 BPM" }, { 86.0, "86.0 BPM" }
    };
    for (auto [bpm, text] : cases)
        EXPECT_EQ (DelayTempoReadout::labelFor (bpm), text) << bpm;
}

TEST (BpmLabelTest, SyncedTimeFollowsDivisionAndDot)
{
    struct Case
    {
        double bpm;
        int id;
        bool dot;
        float ms;
    };
    // A quarter note lasts 60000 / bpm ms. At 60 bpm that is 1000, so 1/32 is 125 and its triplet
    // two thirds of that, 83.33.
    const Case cases[] = {
        { 120.0, 8, false, 500.0f },     // 1/4
        { 120.0, 8, true, 750.0f },      // dotted 1/4
        { 120.0, 12, false, 375.0f },    // 1/8 D
        { 120.0, 12, true, 562.5f },     // 1/8 D with DOT: 9/4 of 1/8
        { 120.0, 1, false, 1000.0f },    // 1/1 is 2000 ms, held to 1000
        { 60.0, 19, false, 83.333336f }, // 1/32 T
        { 120.0, 0, false, 1000.0f },    // ids outside 1..19 take the end rows
        { 120.0, 25, false, 41.666668f },
        { 0.0, 8, false, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (DelayTempoReadout::syncedDelayMs (c.bpm, c.id, c.dot), c.ms) << c.bpm << " " << c.id;
}

TEST (BpmLabelTest, RefreshSetsTheDelayOnlyInSyncModeWithATempo)
{
    BpmSync sync;
    DelayProcessor delay;
    delay.prepare (48000.0);
    delay.setTime (375.0f);
    DelayTempoReadout readout (sync, delay);

    readout.updateBpmLabel();
    EXPECT_EQ (readout.labelText, "-- BPM");

    sync.bpm = 120.0;
    readout.divisionId = 8;
    readout.updateBpmLabel();
    EXPECT_EQ (readout.labelText, "120.0 BPM");
    EXPECT_EQ (delay.delayMs.load(), 375.0f);

    readout.syncMode = true;
    readout.updateBpmLabel();
    EXPECT_EQ (delay.delayMs.load(), 500.0f);
    // 500 ms at 48 samples per ms.
    EXPECT_EQ (delay.targetDelaySamples.load(), 24000);

    // Losing the tempo resets the label but keeps the last synced time.
    sync.bpm = 0.0;
    readout.updateBpmLabel();
    EXPECT_EQ (readout.labelText, "-- BPM");
    EXPECT_EQ (delay.delayMs.load(), 500.0f);
}
