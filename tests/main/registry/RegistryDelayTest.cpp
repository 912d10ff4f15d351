/*
 * Checks the delay rows of the registry: a value from 0 to 1 is set by id, and the test looks at
 * the delay processor, the delay panel and the deck knobs that show the same setting. On/off and
 * press rows act as on above 0.5, so 0.5 itself counts as off. Time, sync and the preset arrows
 * work through the delay panel, while rows such as feedback and tap also work without it, as the
 * last fixture shows by removing the panel.
 */
#include "main/registry/RegistryTestSupport.h"

#include <set>

using namespace vxm::test;

// The delay rows on a main component built without a window.
class RegistryDelay : public RegistryFixture
{
protected:
    juce::Slider& timeSlider() { return delayPanel().timeKnob->slider; }
};

// An index of -1 means no preset was applied and is treated like row 0: previous wraps to 11 and
// next goes to 1. The other two cases check the wrap at either end.
TEST_F (RegistryDelay, PresetArrowsStartFromTheFirstRowWhenNoneWasApplied)
{
    struct Case
    {
        const char* id;
        int from, to;
    };
    const Case cases[] { { "delay_preset_prev", -1, 11 }, { "delay_preset_next", -1, 1 },
                         { "delay_preset_next", 11, 0 }, { "delay_preset_prev", 0, 11 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " from " + juce::String (c.from));
        // Set directly, without applying the preset, so the delay time checked below can be put
        // down to the arrow.
        delayPanel().currentPresetIndex = c.from;
        set (c.id, 0.5f);
        EXPECT_EQ (delayPanel().currentPresetIndex, c.from) << "0.5 is no press";
        set (c.id, 1.0f);
        EXPECT_EQ (delayPanel().currentPresetIndex, c.to);
        EXPECT_FLOAT_EQ (delay().delayMs.load(), DelayPanel::factoryPresets[c.to].delayMs);
        EXPECT_EQ (delayPanel().presetButton.getButtonText(), juce::String (DelayPanel::factoryPresets[c.to].name));
        set (c.id, 0.0f);
        EXPECT_EQ (delayPanel().currentPresetIndex, c.to) << "a release steps nothing";
        EXPECT_EQ (get (c.id), 0.0f);
    }
}

// The same row covers 1 to 1000 ms with sync off and divisions 1 to 19 with sync on, scaled over
// whichever range the knob has at the time.
TEST_F (RegistryDelay, TimeFollowsTheKnobsTravelInEitherLayout)
{
    deck (0).setIntensityKnobMode (true);
    set ("delay_time", 0.0f);
    EXPECT_FLOAT_EQ (delay().delayMs.load(), 1.0f);
    set ("delay_time", 1.0f);
    EXPECT_FLOAT_EQ (delay().delayMs.load(), 1000.0f);
    EXPECT_FLOAT_EQ (get ("delay_time"), 1.0f);
    EXPECT_EQ (deck (0).intensityKnob->slider.getValue(), 1000.0) << "a deck knob in TIME shows the new time";
    set ("delay_time", 0.5f);
    // The middle of 1 to 1000 is 500.5, which the tolerance of 0.5 admits.
    EXPECT_NEAR (delay().delayMs.load(), 500.0f, 0.5f);
    EXPECT_NEAR (get ("delay_time"), 0.5f, 1.0e-4f);

    set ("delay_sync", 1.0f);
    EXPECT_EQ (get ("delay_sync"), 1.0f);
    EXPECT_EQ (timeSlider().getMaximum(), 19.0) << "the knob holds divisions now";
    set ("delay_time", 0.5f);
    // 1 + 0.5 * 18 = 10. Ids in the box start at 1, so id 10 is the name at index 9.
    EXPECT_EQ (timeSlider().getValue(), 10.0);
    EXPECT_EQ (delayPanel().divisionBox.getSelectedId(), 10);
    EXPECT_EQ (DelayPanel::delaySyncDivisionNames()[9], juce::String ("1/4 T"));
    EXPECT_NEAR (get ("delay_time"), 0.5f, 1.0e-6f);
}

// SYNC used to flip the mode but keep the millisecond layout, so the knob's
// handler read milliseconds as divisions and divisions as milliseconds.
TEST_F (RegistryDelay, SyncOnThenOffLetsTimeReachEveryDivisionThenEveryMillisecond)
{
    set ("delay_sync", 1.0f);
    std::set<int> divisions;
    for (int i = 0; i <= 127; ++i)
    {
        // These are the 128 values a MIDI controller can send, about seven for each of the 18
        // steps, so no division is skipped.
        set ("delay_time", (float) i / 127.0f);
        divisions.insert (delayPanel().divisionBox.getSelectedId());
    }
    // Nineteen different ids with 1 as the lowest and 19 as the highest leave no gap between them.
    EXPECT_EQ (divisions.size(), 19u);
    EXPECT_EQ (*divisions.begin(), 1);
    EXPECT_EQ (*divisions.rbegin(), 19);

    set ("delay_sync", 0.0f);
    EXPECT_EQ (get ("delay_sync"), 0.0f);
    EXPECT_EQ (timeSlider().getMaximum(), 1000.0);
    std::set<int> milliseconds;
    for (int i = 0; i <= 20000; ++i)
    {
        // 128 values could not reach 1000 different times, so the travel is cut into steps of
        // about 0.05 ms.
        set ("delay_time", (float) i / 20000.0f);
        milliseconds.insert ((int) std::lround (delay().delayMs.load()));
    }
    EXPECT_EQ (milliseconds.size(), 1000u);
    EXPECT_EQ (*milliseconds.begin(), 1);
    EXPECT_EQ (*milliseconds.rbegin(), 1000);
}

TEST_F (RegistryDelay, SyncAlreadyInTheAskedStateRunsNothing)
{
    int requests = 0;
    delayPanel().onTempoDetectRequest = [&requests] { ++requests; };
    set ("delay_sync", 1.0f);
    EXPECT_EQ (requests, 1) << "no tempo yet: the panel asks for one";
    set ("delay_sync", 0.9f);
    EXPECT_EQ (requests, 1);
    set ("delay_sync", 0.5f);
    EXPECT_FALSE (delayPanel().isSyncMode());
}

TEST_F (RegistryDelay, FeedbackScalesToOnePointOneFiveAndEveryViewFollows)
{
    // Takes both deck knobs out of TIME, so that they show the feedback and can be compared with
    // the panel's knob.
    deck (0).setIntensityKnobMode (false);
    deck (1).setIntensityKnobMode (false);
    set ("delay_feedback", 1.0f);
    EXPECT_FLOAT_EQ (delay().feedback.load(), 1.15f);
    EXPECT_FLOAT_EQ (get ("delay_feedback"), 1.0f);
    EXPECT_FLOAT_EQ ((float) delayPanel().feedbackKnob->slider.getValue(), 1.15f);
    for (int d = 0; d < 2; ++d)
        EXPECT_FLOAT_EQ ((float) deck (d).intensityKnob->slider.getValue(), 1.15f) << d;
    set ("delay_feedback", 0.5f);
    // 0.5 * 1.15 = 0.575.
    EXPECT_FLOAT_EQ (delay().feedback.load(), 0.575f);
}

// The clock is replaced by a variable, so the gaps between taps are exact: 500 ms gives 60000 /
// 500 = 120 BPM.
TEST_F (RegistryDelay, TapsHalfASecondApartGiveOneHundredTwentyBpm)
{
    juce::uint32 now = 10000;
    main->msClock = [&now] { return now; };
    auto& tempo = engine().bpmSync;

    set ("delay_tap", 1.0f);
    set ("delay_tap", 0.0f);
    now += 500;
    set ("delay_tap", 0.5f);
    EXPECT_EQ (tempo.bpm, 0.0) << "0.5 is no tap";
    set ("delay_tap", 1.0f);
    EXPECT_DOUBLE_EQ (tempo.bpm, 120.0);
    EXPECT_EQ (delayPanel().bpmLabel.getText(), juce::String ("120.0 BPM"));
    EXPECT_EQ (get ("delay_tap"), 0.0f);

    // Taken as a beat, 3500 ms would be about 17 BPM; the tempo must stay at 120 instead.
    now += 3500;
    set ("delay_tap", 1.0f);
    EXPECT_DOUBLE_EQ (tempo.bpm, 120.0) << "a long pause starts a new run";
}

TEST_F (RegistryDelay, HoldGlidesInAndOutAndSwitchesTheDeckKnobs)
{
    for (int d = 0; d < 2; ++d)
        deck (d).setIntensityKnobMode (true);
    delay().feedbackGlide.store (0.3f);

    set ("delay_hold", 0.0f);
    EXPECT_FLOAT_EQ (delay().feedbackGlide.load(), 0.3f) << "no hold to leave: the glide stays";
    // The release still takes the deck knobs out of TIME, even though there was no hold to leave.
    for (int d = 0; d < 2; ++d)
        EXPECT_FALSE (deck (d).intensityTimeMode) << d;

    set ("delay_hold", 1.0f);
    EXPECT_TRUE (delay().hold.load());
    EXPECT_FLOAT_EQ (delay().feedbackGlide.load(), 0.05f);
    EXPECT_EQ (get ("delay_hold"), 1.0f);
    for (int d = 0; d < 2; ++d)
        EXPECT_TRUE (deck (d).intensityTimeMode) << d;

    set ("delay_hold", 0.5f);
    EXPECT_FALSE (delay().hold.load());
    EXPECT_FLOAT_EQ (delay().feedbackGlide.load(), 2.2f);
    EXPECT_EQ (get ("delay_hold"), 0.0f);
}

// Each row scales 0..1 to its own range and reads back the clamped position, so 2.0 is stored as
// the top of the range, 15, and reads 1.0. The bottom need not be zero: delay_sh_rate at 0 stores
// 0.1.
TEST_F (RegistryDelay, TapeCharacterIsStoredInRangeAndNoControlMoves)
{
    struct Case
    {
        const char* id;
        float x;
        // A pointer to member lets one loop check a different field of the processor in each case.
        std::atomic<float> DelayProcessor::*field;
        float stored, reads;
    };
    const Case cases[] {
        { "delay_wow_rate", 0.5f, &DelayProcessor::wowRate, 1.5f, 0.5f },
        { "delay_wow_depth", 1.0f, &DelayProcessor::wowDepth, 2.0f, 1.0f },
        { "delay_flutter_rate", 2.0f, &DelayProcessor::flutterRate, 15.0f, 1.0f },
        { "delay_flutter_depth", 0.5f, &DelayProcessor::flutterDepth, 0.25f, 0.5f },
        { "delay_saturation", -1.0f, &DelayProcessor::saturation, 0.0f, 0.0f },
        { "delay_tape_lp", 0.5f, &DelayProcessor::tapeLPFreq, 10500.0f, 0.5f },
        { "delay_sh_rate", 0.0f, &DelayProcessor::sandHRate, 0.1f, 0.0f },
        { "delay_sh_depth", 0.2f, &DelayProcessor::sandHDepth, 100.0f, 0.2f },
    };
    // Moved behind the panel's back: a refresh would put the knob on it.
    delay().mix.store (0.3f);
    // Read after the mix was changed, so an unchanged knob at the end means that none of these
    // rows refreshed the panel.
    const double shown = delayPanel().wetKnob->slider.getValue();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        set (c.id, c.x);
        EXPECT_NEAR ((delay().*c.field).load(), c.stored, 1.0e-3f);
        EXPECT_NEAR (get (c.id), c.reads, 1.0e-5f);
    }
    EXPECT_EQ (delayPanel().wetKnob->slider.getValue(), shown);
}

TEST_F (RegistryDelay, LevelsAreClampedAndReadAsStoredAndThePanelFollows)
{
    // Out of range on purpose: 1.3 must be stored as 1.0, not just read back as 1.0.
    set ("delay_mix", 1.3f);
    EXPECT_FLOAT_EQ (delay().mix.load(), 1.0f);
    EXPECT_FLOAT_EQ (get ("delay_mix"), 1.0f);
    set ("delay_output", 0.25f);
    EXPECT_FLOAT_EQ ((float) delayPanel().outputKnob->slider.getValue(), 0.25f);
    set ("delay_tone", 0.7f);
    EXPECT_FLOAT_EQ (get ("delay_tone"), 0.7f);
    EXPECT_FLOAT_EQ ((float) delayPanel().toneKnob->slider.getValue(), 0.7f);

    set ("delay_on", 0.5f);
    EXPECT_FALSE (delay().enabled.load());
    EXPECT_FALSE (delayPanel().onButton.getToggleState());
    set ("delay_on", 1.0f);
    EXPECT_TRUE (delay().enabled.load());
    EXPECT_EQ (get ("delay_on"), 1.0f);
}

TEST_F (RegistryDelay, BandSwitchesFilterTheInputAndLightEveryView)
{
    set ("delay_band_low", 1.0f);
    set ("delay_band_mid", 1.0f);
    // Sets the top band off, as 0.5 is not above the threshold.
    set ("delay_band_top", 0.5f);
    EXPECT_TRUE (delay().bandLow.load());
    EXPECT_FALSE (delay().bandTop.load());
    EXPECT_TRUE (delay().lpOn.load()) << "LOW and MID: the top is cut";
    EXPECT_FALSE (delay().hpOn.load());
    EXPECT_EQ (get ("delay_band_low"), 1.0f);
    EXPECT_EQ (get ("delay_band_top"), 0.0f);
    EXPECT_TRUE (delayPanel().bandLowButton.getToggleState());
    EXPECT_FALSE (delayPanel().bandTopButton.getToggleState());
    for (int d = 0; d < 2; ++d)
    {
        EXPECT_TRUE (deck (d).echoLowButton.getToggleState()) << d;
        EXPECT_TRUE (deck (d).echoMidButton.getToggleState()) << d;
        EXPECT_FALSE (deck (d).echoHighButton.getToggleState()) << d;
    }
}

class RegistryDelayWithoutPanel : public RegistryDelay
{
protected:
    // Runs after the base fixture has built the main component, so the tests start with a complete
    // program that lacks only this panel.
    RegistryDelayWithoutPanel() { RegistryPanelAccess::dropDelayPanel (*main); }
};

// The four rows that need the panel must ignore a press and read 0. The delay time is compared
// with its value from before, since delay_time at 1 would otherwise have made it 1000 ms.
TEST_F (RegistryDelayWithoutPanel, PanelRowsDoNothingAndTheOthersStillWriteTheDelay)
{
    ASSERT_EQ (main->getDelayPanel(), nullptr);
    const float ms = delay().delayMs.load();
    for (const char* id : { "delay_time", "delay_sync", "delay_preset_prev", "delay_preset_next" })
    {
        set (id, 1.0f);
        EXPECT_EQ (get (id), 0.0f) << id;
    }
    EXPECT_EQ (delay().delayMs.load(), ms);

    set ("delay_feedback", 0.5f);
    EXPECT_FLOAT_EQ (delay().feedback.load(), 0.575f);
    set ("delay_band_top", 0.0f);
    EXPECT_FALSE (delay().bandTop.load());
    set ("delay_on", 0.0f);
    EXPECT_FALSE (delay().enabled.load());
    main->msClock = [] { return (juce::uint32) 5000; };
    set ("delay_tap", 1.0f);
    // Shows that the tap reached the tempo engine with the time of the replaced clock, although
    // there is no panel to display it.
    EXPECT_EQ (engine().bpmSync.lastTapMs, 5000.0);
}
