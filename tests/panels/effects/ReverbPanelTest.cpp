/*
 * Checks the link between a ReverbPanel and its ReverbProcessor in both directions. A moved knob
 * or pressed button writes the processor, while updateFromProcessor(), or the panel's own polling
 * as the message loop runs, carries stored values back to the controls. The return filter gets the
 * closest look, because its dial works in steps and a refresh may correct the stored cutoff. The
 * crash test renders a whole engine to hear the result, and the last two tests fix the collapsed
 * and expanded layouts in pixels.
 */
#include "dsp/SteppedFilter.h"
#include "panels/effects/EffectPanelTestSupport.h"
#include "panels/effects/ReverbPanel.h"
#include "support/EngineHarness.h"

#include <limits>

using namespace vxm::test;

namespace
{
class ReverbPanelTest : public LookTest
{
protected:
    ReverbPanelTest()
    {
        // The processor is prepared before the panel is built on it, so the start values that the
        // first test reads are those present after the panel's construction.
        reverb.prepare (48000.0, 256);
        panel = std::make_unique<ReverbPanel> (reverb);
    }

    // The synchronous notification runs the slider's callback inside the call, so a test can read
    // the processor on the next line. The slider still applies its interval: with steps of 0.125,
    // 0.3 becomes 0.25.
    void dial (double v) { panel->filterKnob->slider.setValue (v, juce::sendNotificationSync); }

    // The panel keeps working on this processor, so the processor is declared first and destroyed
    // last.
    ReverbProcessor reverb;
    std::unique_ptr<ReverbPanel> panel;
};
} // namespace

// The start state is checked twice: the processor's values first, then the knobs and labels that
// have to agree with them.
TEST_F (ReverbPanelTest, StartsOnTheSecondFactoryRow)
{
    EXPECT_FLOAT_EQ (reverb.roomSize.load(), 0.7f);
    EXPECT_FLOAT_EQ (reverb.damping.load(), 0.18f);
    EXPECT_FLOAT_EQ (reverb.wetLevel.load(), 0.45f);
    EXPECT_FLOAT_EQ (reverb.width.load(), 0.65f);
    EXPECT_FLOAT_EQ (reverb.dispersion, 0.83f);
    EXPECT_FLOAT_EQ (reverb.dwell.load(), 0.3f);
    // Tone is the reverse of damping: 1 - 0.18 = 0.82. The TONE knob below shows this value, not
    // the damping.
    EXPECT_FLOAT_EQ (reverb.toneAmount.load(), 0.82f);
    // Tank spread follows from the width: 0.02 + 0.02 * 0.65 = 0.033, and the same sum gives the
    // 0.04 expected at full width in a later test.
    EXPECT_NEAR (reverb.tankSpread.load(), 0.033, 1e-6);
    // Dispersion keeps the knob's own scale, which ends at 0.9, while the amount is the share of
    // that range: 0.83 / 0.9 is about 0.922.
    EXPECT_NEAR (reverb.dispersionAmount.load(), 0.83f / 0.9f, 1e-6);
    EXPECT_TRUE (reverb.enabled.load());
    EXPECT_FALSE (reverb.returnFilter.enabled.load());
    EXPECT_FLOAT_EQ (reverb.returnFilter.q.load(), 0.707f);

    const std::pair<KnobComponent*, double> knobs[] = { { panel->decayKnob.get(), 0.7 }, { panel->toneKnob.get(), 0.82 },
                                                        { panel->mixKnob.get(), 0.45 },  { panel->widthKnob.get(), 0.65 },
                                                        { panel->boingKnob.get(), 0.83 }, { panel->dwellKnob.get(), 0.3 } };
    for (auto [knob, v] : knobs)
        EXPECT_DOUBLE_EQ (knob->slider.getValue(), v) << knob->titleLabel.getText();
    EXPECT_EQ (panel->currentPresetIndex, 1);
    // The second row is current from the start, yet the button keeps its neutral caption until a
    // preset is stepped to or read.
    EXPECT_EQ (panel->presetButton.getButtonText(), "PRESET");
    EXPECT_EQ (panel->filterValueLabel.getText(), "OPEN");
    EXPECT_EQ (panel->qValueLabel.getText(), "0.71");
}

// Right of the centre the dial is a high-pass and left of it a low-pass. Turning further out
// raises the high-pass corner from 50 to 8100 Hz and lowers the low-pass corner from 8100 to 50
// Hz, so both cut more towards the ends.
TEST_F (ReverbPanelTest, MorphDialOpensAroundTheCentre)
{
    struct Case { double v; const char* text; bool active; bool highPass; float cutoff; };
    // The open zone reaches to 0.0625, half of a 0.125 step, and includes that value; 0.07 already
    // rounds to the first step and gives 50 Hz. In the open rows the cutoff is a filler that is
    // not compared.
    const Case cases[] = {
        { 0.0, "OPEN", false, false, 0.0f },     { 0.029, "OPEN", false, false, 0.0f },
        { -0.029, "OPEN", false, false, 0.0f },  { 0.0625, "OPEN", false, false, 0.0f },
        { 0.07, "50 Hz HP", true, true, 50.0f },  { -0.07, "8.1k LP", true, false, 8100.0f },
        { 0.5, "1.0k HP", true, true, 1030.0f }, { 1.0, "8.1k HP", true, true, 8100.0f },
        { -1.0, "50 Hz LP", true, false, 50.0f },
    };
    // STEP off: the dial lands exactly where the case puts it.
    press (panel->stepButton);
    // STEP is on at the start, so a single press turns it off. Were it still on, 0.07 would snap
    // to 0.125 and the edge of the open zone would go untested.
    ASSERT_FALSE (panel->stepButton.getToggleState());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.v);
        dial (c.v);
        EXPECT_EQ (panel->filterValueLabel.getText(), c.text);
        EXPECT_EQ (reverb.returnFilter.enabled.load(), c.active);
        if (c.active)
        {
            EXPECT_EQ (reverb.returnFilter.highpass.load(), c.highPass);
            // The comparison is exact because the cutoffs are fixed steps, even with STEP off. The
            // label rounds: 1030 Hz reads "1.0k HP".
            EXPECT_EQ (reverb.returnFilter.cutoffHz.load(), c.cutoff);
            EXPECT_EQ (reverb.returnFilter.targetCutoff.load(), c.cutoff);
        }
    }
}

TEST_F (ReverbPanelTest, StepSnapsTheDialAndJumpsTheCutoff)
{
    auto& slider = panel->filterKnob->slider;
    EXPECT_DOUBLE_EQ (slider.getInterval(), 0.125);   // MORPH: seventeen positions
    // 0.3 / 0.125 = 2.4, so the dial goes to the second step, 0.25.
    dial (0.3);
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.25);
    EXPECT_EQ (panel->filterValueLabel.getText(), "120 Hz HP");
    // The flag is cleared first, so a true value afterwards can come only from the dial move that
    // follows.
    reverb.returnFilter.coeffsDirty.store (false);
    dial (0.5);
    EXPECT_EQ (panel->filterValueLabel.getText(), "1.0k HP");
    EXPECT_TRUE (reverb.returnFilter.coeffsDirty.load());   // a step jumps, it does not glide

    // Cleared again for the opposite check: with STEP off the flag has to stay false after the
    // move.
    reverb.returnFilter.coeffsDirty.store (false);
    press (panel->stepButton);
    EXPECT_DOUBLE_EQ (slider.getInterval(), 0.0);
    dial (0.4);
    EXPECT_EQ (panel->filterValueLabel.getText(), "330 Hz HP");
    EXPECT_FALSE (reverb.returnFilter.coeffsDirty.load());   // a sweep glides

    press (panel->highPassButton);
    EXPECT_FALSE (panel->morphButton.getToggleState());
    EXPECT_FALSE (reverb.returnFilter.enabled.load());   // off until the dial moves
    // In the one-sided modes the dial rests at its left end with the filter off, where MORPH rests
    // at the centre.
    EXPECT_DOUBLE_EQ (slider.getValue(), -1.0);
    press (panel->stepButton);
    EXPECT_DOUBLE_EQ (slider.getInterval(), 0.25);      // one-sided: nine positions
}

// The three band buttons are turned into one mute, one high-pass and one low-pass on the reverb's
// input. Neighbouring bands merge: low alone ends at 200 Hz, low with mid ends at 4000 Hz, and mid
// alone needs both filters.
TEST_F (ReverbPanelTest, SendBandsFollowTheTable)
{
    struct Case { bool l, m, h; bool mute, hpOn, lpOn; float hpHz, lpHz; };
    // Low and top without mid would need a gap in the middle, which one high-pass and one low-pass
    // in series can't make. That row therefore expects both filters off, just like all three bands
    // together.
    const Case cases[] = {
        { false, false, false, true, false, false, 0, 0 }, { true, false, false, false, false, true, 0, 200 },
        { false, true, false, false, true, true, 200, 4000 }, { false, false, true, false, true, false, 4000, 0 },
        { true, true, false, false, false, true, 0, 4000 }, { false, true, true, false, true, false, 200, 0 },
        { true, false, true, false, false, false, 0, 0 },     { true, true, true, false, false, false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        // The trace names the row by its buttons, so "101" is low and top on with mid off.
        SCOPED_TRACE (juce::String (int (c.l)) + juce::String (int (c.m)) + juce::String (int (c.h)));
        // Reach each row by pressing only the buttons that differ.
        for (auto [button, want] : { std::pair { &panel->bandLowButton, c.l }, std::pair { &panel->bandMidButton, c.m },
                                     std::pair { &panel->bandTopButton, c.h } })
            if (button->getToggleState() != want)
                press (*button);
        EXPECT_EQ (reverb.bandLow.load(), c.l);
        EXPECT_EQ (reverb.inputMuted.load(), c.mute);
        EXPECT_EQ (reverb.inputHighPassOn.load(), c.hpOn);
        EXPECT_EQ (reverb.inputLowPassOn.load(), c.lpOn);
        // A corner is compared only while its filter is on; the zeros in the table stand for "not
        // used" and are no expected frequencies.
        if (c.hpOn)
            EXPECT_EQ (reverb.inputHighPassHz.load(), c.hpHz);
        if (c.lpOn)
            EXPECT_EQ (reverb.inputLowPassHz.load(), c.lpHz);
    }
}

// A refresh puts the dial on the step of the stored cutoff, so refreshing
// again (as gestures and the registry do all the time) never walks it away.
TEST_F (ReverbPanelTest, RefreshKeepsEveryStepAndSettlesBetweenSteps)
{
    // The test writes the filter directly, past the panel's controls, as a loaded state would, and
    // then lets the refresh work out mode and dial from it.
    auto& rf = reverb.returnFilter;
    for (const bool highPass : { false, true })
        for (const float cutoff : steppedFilterCutoffs)
        {
            SCOPED_TRACE ((highPass ? "HP " : "LP ") + juce::String (cutoff));
            rf.enabled.store (true);
            rf.highpass.store (highPass);
            rf.setCutoff (cutoff);
            // Ten refreshes rather than one: if the way from cutoff to dial and back lost a little
            // each time, the cutoff would have moved by the end.
            for (int i = 0; i < 10; ++i)
                panel->updateFromProcessor();
            EXPECT_TRUE (rf.enabled.load());
            EXPECT_EQ (rf.highpass.load(), highPass);
            EXPECT_EQ (rf.cutoffHz.load(), cutoff);
            EXPECT_EQ (panel->highPassButton.getToggleState(), highPass);
            EXPECT_EQ (panel->lowPassButton.getToggleState(), ! highPass);
            EXPECT_FALSE (panel->morphButton.getToggleState());
        }

    // A stored corner between steps comes back on the nearest one, and stays.
    rf.highpass.store (true);
    // 1000 Hz is no step and its nearest one is 1030 Hz, so the refresh writes the processor as
    // well as the dial. Both read "1.0k HP", which is why the stored number is checked too.
    rf.setCutoff (1000.0f);
    panel->updateFromProcessor();
    EXPECT_EQ (rf.cutoffHz.load(), 1030.0f);
    EXPECT_EQ (panel->filterValueLabel.getText(), "1.0k HP");
    panel->updateFromProcessor();
    EXPECT_EQ (rf.cutoffHz.load(), 1030.0f);

    // Not a number, or the filter off: MORPH, open.
    rf.setCutoff (std::numeric_limits<float>::quiet_NaN());
    panel->updateFromProcessor();
    EXPECT_FALSE (rf.enabled.load());
    EXPECT_TRUE (panel->morphButton.getToggleState());
    EXPECT_EQ (panel->filterValueLabel.getText(), "OPEN");
    EXPECT_DOUBLE_EQ (panel->filterKnob->slider.getValue(), 0.0);
}

TEST_F (ReverbPanelTest, RefreshSetsTheKnobsAndButtons)
{
    reverb.setRoomSize (0.2f);
    reverb.setDamping (0.6f);
    // Infinity shows that a value which isn't finite falls back to the default of 0.45 instead of
    // being held to the top of the range.
    reverb.setWetLevel (std::numeric_limits<float>::infinity());
    reverb.setDispersion (0.9f);
    reverb.deck2SendOn.store (true);
    reverb.bandLow.store (true);
    reverb.enabled.store (false);
    // Stored straight into the field and far above the limit of 10, so the read-out shows whether
    // the refresh holds it to the range.
    reverb.returnFilter.q.store (50.0f);
    panel->updateFromProcessor();

    // The stored float is widened to double without change, so the slider can be compared exactly
    // with 0.2f. TONE is computed as one minus the damping and needs a tolerance.
    EXPECT_DOUBLE_EQ (panel->decayKnob->slider.getValue(), 0.2f);
    EXPECT_NEAR (panel->toneKnob->slider.getValue(), 0.4, 1e-6);
    EXPECT_DOUBLE_EQ (panel->mixKnob->slider.getValue(), 0.45f);   // not finite: the default
    EXPECT_EQ (panel->boingKnob->valueLabel.getText(), "1.00");    // BOING at its 0.9 end
    EXPECT_TRUE (panel->send2Button.getToggleState());
    EXPECT_TRUE (panel->bandLowButton.getToggleState());
    EXPECT_FALSE (panel->powerButton.getToggleState());
    EXPECT_FLOAT_EQ (panel->getAlpha(), 0.4f);
    EXPECT_EQ (panel->qValueLabel.getText(), "10.00");
}

TEST_F (ReverbPanelTest, KnobsAndPowerWriteTheReverb)
{
    // BOING runs from 0 to 0.9 but is labelled as a share of that range, so its end reads "1.00"
    // and sends an amount of 1.0, while the dispersion itself stays 0.9.
    panel->boingKnob->slider.setValue (0.9, juce::sendNotificationSync);
    EXPECT_EQ (panel->boingKnob->valueLabel.getText(), "1.00");
    EXPECT_FLOAT_EQ (reverb.dispersion, 0.9f);
    EXPECT_FLOAT_EQ (reverb.dispersionAmount.load(), 1.0f);

    // A tone of 0.25 is written as a damping of 1 - 0.25 = 0.75; a change to one of the two has to
    // carry the other along.
    panel->toneKnob->slider.setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (reverb.damping.load(), 0.75f);
    EXPECT_FLOAT_EQ (reverb.toneAmount.load(), 0.25f);
    panel->widthKnob->slider.setValue (1.0, juce::sendNotificationSync);
    EXPECT_NEAR (reverb.tankSpread.load(), 0.04, 1e-9);
    panel->qKnob->slider.setValue (2.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (reverb.returnFilter.q.load(), 2.0f);
    EXPECT_EQ (panel->qValueLabel.getText(), "2.00");

    // Power changes the processor and the look together: the panel fades to 0.4 when off and
    // returns to full opacity when on.
    press (panel->powerButton);
    EXPECT_FALSE (reverb.enabled.load());
    EXPECT_FLOAT_EQ (panel->getAlpha(), 0.4f);
    press (panel->powerButton);
    EXPECT_TRUE (reverb.enabled.load());
    EXPECT_FLOAT_EQ (panel->getAlpha(), 1.0f);

    press (panel->freezeButton);
    EXPECT_TRUE (reverb.freeze.load());
    press (panel->send1Button);
    EXPECT_TRUE (reverb.deck1SendOn.load());
}

TEST_F (ReverbPanelTest, CrashStrikesTheTanksAndTheReturnSounds)
{
    // The fixture's reverb is in no signal path, so this test builds a panel on the engine's own
    // reverb and renders blocks to hear it.
    EngineHarness h (48000.0, 256);
    ReverbPanel enginePanel (h->reverb);
    // Forty blocks of 256 samples are about 213 ms at 48 kHz. They show that the engine is silent
    // before the strike, so the level afterwards can come only from the crash.
    for (int i = 0; i < 40; ++i)
        h.renderBlock();
    EXPECT_LT (h->reverbMeter.load(), 1.0e-4f);   // nothing in, nothing out

    press (enginePanel.crashButton);
    float loudest = 0.0f;
    // The peak is kept over all the blocks because the return need not be loudest in the first one
    // after the strike.
    for (int i = 0; i < 40; ++i)
        loudest = juce::jmax (loudest, h.renderBlock().getMagnitude (0, 256));
    EXPECT_GT (loudest, 0.01f);
    EXPECT_GT (h->reverbMeter.load(), 0.001f);
    // Both tanks must be struck equally hard, at 2.4 times the crash gain.
    EXPECT_FLOAT_EQ (h->reverb.tankLeft.strikeLevel, 2.4f * h->reverb.crashGain.load());
    EXPECT_FLOAT_EQ (h->reverb.tankRight.strikeLevel, 2.4f * h->reverb.crashGain.load());
}

TEST_F (ReverbPanelTest, CollapsedFaceTimerAndGlyph)
{
    int toggles = 0;
    panel->onExpandedChanged = [&toggles] { ++toggles; };
    // The fixture's panel is still collapsed here, so this size lays out the narrow bar: the power
    // button is placed and the knobs get empty bounds.
    panel->setSize (600, 38);
    // The summary gives the damping, 18%, where the expanded face shows the same setting as a tone
    // of 0.82.
    EXPECT_EQ (panel->summaryText(), juce::String::fromUTF8 ("DECAY 70%  \xe2\x80\xa2  DAMP 18%  \xe2\x80\xa2  WET 45%"));
    EXPECT_EQ (panel->powerButton.getBounds(), juce::Rectangle<int> (6, 7, 80, 24));
    EXPECT_TRUE (panel->decayKnob->getBounds().isEmpty());

    // The bar is 600 px wide and its last 30 px open the panel: x = 569 does nothing, x = 570 is
    // the first column that toggles.
    pressAt (*panel, 569, 20);
    EXPECT_EQ (toggles, 0);
    pressAt (*panel, 570, 6);
    EXPECT_EQ (toggles, 1);
    EXPECT_TRUE (panel->expanded);

    EXPECT_EQ (ReverbPanel::litLeds (0.0f), 0);
    // The LED scale isn't linear: a tenth of full level lights 3 of the 12, where a linear scale
    // would give about one.
    EXPECT_EQ (ReverbPanel::litLeds (0.1f), 3);
    EXPECT_EQ (ReverbPanel::litLeds (1.0f), 12);

    // Empty level callback: the meter reads zero; a level is mirrored.
    reverb.deck1SendOn.store (true);
    // Nothing calls updateFromProcessor() here. The send button has to follow the processor just
    // because the message loop runs long enough for the panel to poll it.
    pump (200);
    EXPECT_TRUE (panel->send1Button.getToggleState());
    EXPECT_EQ (panel->outputMeter.levelL.load(), 0.0f);
    panel->getMeterLevel = [] { return 0.5f; };
    pump (200);
    EXPECT_EQ (panel->outputMeter.levelL.load(), 0.5f);
    EXPECT_EQ (panel->outputMeter.levelR.load(), 0.5f);
}

TEST_F (ReverbPanelTest, ExpandedLayoutKeepsTheColumns)
{
    panel->expanded = true;
    // The flag is already set when the size changes, so the layout made for this width is the
    // expanded one.
    panel->setSize (760, 170);
    const auto low = panel->bandLowButton.getBounds();
    // K = 676, C = 279: the bands at 285, 325, 365 and CRASH at 415, centred in the 22 px row.
    EXPECT_EQ (low, juce::Rectangle<int> (285, 36, 38, 18));
    EXPECT_EQ (panel->bandTopButton.getX(), 365);
    EXPECT_EQ (panel->crashButton.getBounds(), juce::Rectangle<int> (415, 36, 58, 18));
    // E = 90, dial 66: DECAY centred in the first column.
    EXPECT_EQ (panel->decayKnob->getBounds(), juce::Rectangle<int> (18, 64, 66, 98));
    // DWELL is in the sixth column: 6 px of margin, five columns of 90, then (90 - 66) / 2 = 12 to
    // centre the dial, which gives 468.
    EXPECT_EQ (panel->dwellKnob->getX(), 6 + 5 * 90 + 12);
    // The meter ends at 78 + 84 = 162, the same line as the knobs (64 + 98) and the read-outs (147
    // + 15).
    EXPECT_EQ (panel->outputMeter.getBounds(), juce::Rectangle<int> (688, 78, 52, 84));
    // Filter column from 546 to 636: the cutoff read-out keeps left of the Q read-out.
    EXPECT_EQ (panel->filterValueLabel.getBounds(), juce::Rectangle<int> (546, 147, 68, 15));
    EXPECT_EQ (panel->qValueLabel.getBounds(), juce::Rectangle<int> (618, 147, 40, 15));
    EXPECT_EQ (panel->qKnob->getBounds(), juce::Rectangle<int> (624, 115, 28, 28));
    EXPECT_FALSE (panel->filterKnob->getBounds().intersects (panel->qKnob->getBounds()));
    // The Q read-out ends at 618 + 40 = 658, which leaves 30 px before the meter at 688.
    EXPECT_FALSE (panel->qValueLabel.getBounds().intersects (panel->outputMeter.getBounds()));
    // The casts give the list a single element type, as a braced list in a range-for needs. These
    // buttons get no room on the expanded face, so their bounds must be empty.
    for (juce::Component* hidden : { (juce::Component*) &panel->freezeButton, (juce::Component*) &panel->send1Button,
                                     (juce::Component*) &panel->morphButton, (juce::Component*) &panel->lowPassButton,
                                     (juce::Component*) &panel->saveButton })
        EXPECT_TRUE (hidden->getBounds().isEmpty());
}
