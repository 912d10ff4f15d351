/*
 * Follows the reverb rows to the processor along three paths: direct rows store at once, knob rows
 * move a panel knob whose value arrives through the message loop, and the crash row shows once the
 * engine has run a block. A second fixture drops the panel, so that the knob rows read their
 * fallbacks while the direct rows go on storing.
 */
#include "main/registry/RegistryTestSupport.h"

using namespace vxm::test;

// The reverb rows on a main component built without a window.
class RegistryReverb : public RegistryFixture
{
protected:
    // The strike the tanks took at the engine's next block.
    float strikeAfter (const char* id, float x)
    {
        // The level is cleared first, so a strike left from an earlier call is not taken for a new
        // one, and a returned 0 means that none came.
        reverb().tankLeft.strikeLevel = 0.0f;
        set (id, x);
        pump (0.01);
        return reverb().tankLeft.strikeLevel;
    }
};

TEST_F (RegistryReverb, BandSwitchesSetTheInputLimitsInEveryState)
{
    struct Case
    {
        bool low, mid, top;
        bool highPass;
        float highPassHz;
        bool lowPass;
        float lowPassHz;
        bool muted;
    };
    // The bands meet at 200 and 4000 Hz. The lowest one switched on sets the high-pass and the
    // highest one the low-pass, so mid alone is 200 to 4000. Low and top without mid sets no
    // limit, since neither filter can cut a hole in the middle; with none on, the input is muted.
    const Case cases[] {
        { true, true, true, false, 0, false, 0, false },        { true, true, false, false, 0, true, 4000, false },
        { true, false, false, false, 0, true, 200, false },     { true, false, true, false, 0, false, 0, false },
        { false, true, true, true, 200, false, 0, false },      { false, true, false, true, 200, true, 4000, false },
        { false, false, true, true, 4000, false, 0, false },    { false, false, false, false, 0, false, 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.low ? "L" : "-") + (c.mid ? "M" : "-") + (c.top ? "H" : "-"));
        set ("reverb_band_low", c.low ? 1.0f : 0.5f);
        set ("reverb_band_mid", c.mid ? 1.0f : 0.0f);
        set ("reverb_band_top", c.top ? 1.0f : 0.0f);
        EXPECT_EQ (reverb().inputHighPassOn.load(), c.highPass);
        // The frequency is checked only while its filter is on; the 0 in the table stands for no
        // expectation, not for 0 Hz.
        if (c.highPass)
            EXPECT_EQ (reverb().inputHighPassHz.load(), c.highPassHz);
        EXPECT_EQ (reverb().inputLowPassOn.load(), c.lowPass);
        if (c.lowPass)
            EXPECT_EQ (reverb().inputLowPassHz.load(), c.lowPassHz);
        EXPECT_EQ (reverb().inputMuted.load(), c.muted);
        EXPECT_EQ (get ("reverb_band_low"), c.low ? 1.0f : 0.0f);
        EXPECT_EQ (get ("reverb_band_top"), c.top ? 1.0f : 0.0f);
        EXPECT_EQ (reverbPanel().bandMidButton.getToggleState(), c.mid);
    }
}

TEST_F (RegistryReverb, DampingShowsAsToneAndStoredValuesComeBackUnclamped)
{
    set ("reverb_damp", 0.2f);
    // Damping is stored turned round, as tone = 1 - damping, so 0.2 becomes 0.8 and the getter
    // turns it back.
    EXPECT_FLOAT_EQ (reverb().toneAmount.load(), 0.8f);
    EXPECT_FLOAT_EQ ((float) reverbPanel().toneKnob->slider.getValue(), 0.8f);
    EXPECT_FLOAT_EQ (get ("reverb_damp"), 0.2f);

    set ("reverb_mix", 1.4f);
    EXPECT_FLOAT_EQ (reverb().wetLevel.load(), 1.4f);
    EXPECT_FLOAT_EQ (get ("reverb_mix"), 1.4f);
    EXPECT_FLOAT_EQ (reverb().workingWet(), 1.0f) << "the return plays it at full level, no louder";

    set ("reverb_room", 1.2f);
    EXPECT_FLOAT_EQ (get ("reverb_room"), 1.2f);
    // The getter returns the 1.2 as it was sent, while the decay made from it stops at 1.
    EXPECT_FLOAT_EQ (reverb().decayAmount.load(), 1.0f);
    set ("reverb_width", 0.5f);
    EXPECT_DOUBLE_EQ (reverb().tankSpread.load(), 0.03);
    set ("reverb_dwell", 3.0f);
    EXPECT_FLOAT_EQ (get ("reverb_dwell"), 1.0f);

    set ("reverb_on", 0.5f);
    EXPECT_FALSE (reverb().enabled.load());
    EXPECT_FALSE (reverbPanel().powerButton.getToggleState());
    EXPECT_EQ (get ("reverb_on"), 0.0f);
    set ("reverb_on", 1.0f);
    EXPECT_EQ (get ("reverb_on"), 1.0f);
}

TEST_F (RegistryReverb, KnobRowsMoveAtOnceAndReachTheProcessorOneTurnLater)
{
    // The old values are kept, so that the checks before the pump can show the processor has not
    // changed yet.
    const float dispersion = reverb().dispersion;
    const float resonance = reverb().returnFilter.q.load();
    set ("reverb_disp", 0.5f);
    set ("reverb_filt", 1.0f);
    set ("reverb_filt_q", 1.0f);
    EXPECT_FLOAT_EQ (get ("reverb_disp"), 0.5f);
    EXPECT_FLOAT_EQ (get ("reverb_filt"), 1.0f);
    EXPECT_FLOAT_EQ (get ("reverb_filt_q"), 1.0f);
    EXPECT_EQ (reverb().dispersion, dispersion) << "not yet";
    EXPECT_EQ (reverb().returnFilter.q.load(), resonance);

    pumpMessages (20);
    EXPECT_FLOAT_EQ (reverb().dispersion, 0.45f);
    EXPECT_FLOAT_EQ (reverb().returnFilter.q.load(), 10.0f);
    EXPECT_TRUE (reverb().returnFilter.enabled.load()) << "the knob's right end is a high-pass";
    EXPECT_TRUE (reverb().returnFilter.highpass.load());
}

TEST_F (RegistryReverb, StepFollowsItsButtonOnlyWhenTheStateChanges)
{
    int clicks = 0;
    auto& step = reverbPanel().stepButton;
    // The panel's own handler is copied before it is replaced, so the click is counted and the
    // button still does its work.
    const auto handler = step.onClick;
    step.onClick = [&clicks, handler] { ++clicks; handler(); };
    ASSERT_TRUE (step.getToggleState()) << "STEP starts on";
    // Anything above 0.5 is on, and STEP is on already, so 0.9 must not click.
    set ("reverb_filt_step", 0.9f);
    EXPECT_EQ (clicks, 0);
    set ("reverb_filt_step", 0.5f);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (get ("reverb_filt_step"), 0.0f);
    EXPECT_EQ (reverbPanel().filterKnob->slider.getInterval(), 0.0) << "the dial moves freely";
    set ("reverb_filt_step", 1.0f);
    EXPECT_EQ (clicks, 2);
    EXPECT_EQ (get ("reverb_filt_step"), 1.0f);
    EXPECT_GT (reverbPanel().filterKnob->slider.getInterval(), 0.0);
}

TEST_F (RegistryReverb, CrashStrikesBothTanksOnThePressOnly)
{
    // The strike is 0.6 + 1.8x for x above 0.5: 0.75 gives 1.95 and 0.51 gives 1.518. From 0.5
    // down there is no strike at all, not a weak one.
    EXPECT_NEAR (strikeAfter ("reverb_crash", 1.0f), 2.4f, 1.0e-5f);
    EXPECT_NEAR (reverb().tankRight.strikeLevel, 2.4f, 1.0e-5f);
    EXPECT_NEAR (strikeAfter ("reverb_crash", 0.75f), 1.95f, 1.0e-5f);
    EXPECT_NEAR (strikeAfter ("reverb_crash", 0.51f), 1.518f, 1.0e-5f);
    EXPECT_EQ (strikeAfter ("reverb_crash", 0.5f), 0.0f);
    EXPECT_EQ (strikeAfter ("reverb_crash", 0.0f), 0.0f);
    EXPECT_EQ (get ("reverb_crash"), 0.0f);
}

class RegistryReverbWithoutPanel : public RegistryReverb
{
protected:
    // The panel goes in the constructor, before a test body runs, so no knob exists by the time
    // the first row is set.
    RegistryReverbWithoutPanel() { RegistryPanelAccess::dropReverbPanel (*main); }
};

TEST_F (RegistryReverbWithoutPanel, KnobRowsFallBackAndDirectRowsStillWrite)
{
    ASSERT_EQ (main->getReverbPanel(), nullptr);
    for (const char* id : { "reverb_disp", "reverb_filt", "reverb_filt_q", "reverb_filt_step" })
        set (id, 1.0f);
    // The wait matches the one with a panel, so a late write would have arrived before the getters
    // are read.
    pumpMessages (20);
    // The filter falls back to the middle of its dial and the other three to 0, whatever was sent.
    EXPECT_EQ (get ("reverb_filt"), 0.5f);
    EXPECT_EQ (get ("reverb_disp"), 0.0f);
    EXPECT_EQ (get ("reverb_filt_q"), 0.0f);
    EXPECT_EQ (get ("reverb_filt_step"), 0.0f);

    set ("reverb_damp", 0.3f);
    EXPECT_FLOAT_EQ (get ("reverb_damp"), 0.3f);
    set ("reverb_band_low", 0.0f);
    set ("reverb_band_mid", 0.0f);
    set ("reverb_band_top", 0.0f);
    // The band switches keep their state without buttons to show it: with the three off, the input
    // is muted as before.
    EXPECT_TRUE (reverb().inputMuted.load());
}
