/*
 * Checks the link between an EQPanel and its EQProcessor in both directions: a control that is
 * moved, typed into or clicked writes the processor's field and its own readout, and
 * updateFromProcessor brings outside values back after clamping them. Sliders are set with
 * synchronous notification, so their handlers have finished by the next line. Sound is checked
 * with eqGainDbAt, which applies pending coefficients before it measures, so a band that was not
 * rebuilt shows up even when its fields are right. The fixture starts collapsed on the parametric
 * face, and expand lays the panel out by way of the mode handlers.
 */
#include "panels/effects/EQPanelTestSupport.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace vxm::test;

// What the panel shows is what plays from the start: the processor's own
// start-up bands (40, 70 Hz ... at other Qs) give way to the panel's.
TEST_F (EQPanelTest, StartUpValuesAreInEffectInTheProcessor)
{
    const float defaults[] = { 32, 52, 110, 220, 320, 2200, 4700, 16000 };
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (i);
        const auto& band = eq.bands[(size_t) i];
        EXPECT_EQ (band.freqHz, defaults[i]);
        EXPECT_FLOAT_EQ (band.q, 0.707f);
        EXPECT_EQ (band.gainDb, 0.0f);
        EXPECT_TRUE (band.enabled);
        EXPECT_EQ (panel->bands[(size_t) i].freqSlider.getValue(), defaults[i]);
        // The first five defaults read as whole hertz and the rest as kilohertz with one decimal,
        // so 320 gives "320 Hz" and 2200 gives "2.2 kHz".
        EXPECT_EQ (panel->bands[(size_t) i].freqValueLabel.getText(),
                   juce::String (i < 5 ? juce::String ((int) defaults[i]) + " Hz" : juce::String (defaults[i] / 1000.0f, 1) + " kHz"));
    }
    EXPECT_TRUE (eq.enabled.load());
    EXPECT_FALSE (eq.graphicMode);

    // Moving only the gain of SUB 2 boosts at its shown 52 Hz with Q 0.707,
    // not at the processor's former 70 Hz with Q 0.9.
    panel->bands[1].gainSlider.setValue (12.0, juce::sendNotificationSync);
    EXPECT_NEAR (eqGainDbAt (eq, 52.0), 12.0, 0.3);
    // A band centred higher or set wider would lift 110 Hz further, so this bound checks the
    // centre and Q in use and not just the gain.
    EXPECT_LT (eqGainDbAt (eq, 110.0), 6.5);
}

TEST_F (EQPanelTest, ControlsAreBuiltWithTheirNamesTextsAndTooltips)
{
    auto& b0 = panel->bands[0];
    EXPECT_EQ (b0.nameLabel.getName(), "bn0");
    EXPECT_EQ (b0.nameLabel.getText(), "SUB 1");
    EXPECT_EQ (b0.gainValueLabel.getName(), "gv0");
    EXPECT_EQ (b0.gainValueLabel.getText(), "+0.0 dB");
    EXPECT_EQ (b0.freqValueLabel.getName(), "fv0");
    EXPECT_EQ (b0.qValueLabel.getName(), "qv0");
    // The default Q of 0.707 is rounded to two decimals for the readout.
    EXPECT_EQ (b0.qValueLabel.getText(), "0.71");
    EXPECT_EQ (panel->bands[7].freqCaption.getName(), "fl7");
    EXPECT_EQ (panel->bands[7].qCaption.getName(), "ql7");
    EXPECT_EQ (panel->bands[7].freqCaption.getText(), "FREQ");
    // The on button is fully transparent but still holds the band's toggle state, so alpha says
    // nothing about whether the band is on.
    EXPECT_EQ (panel->bands[7].onButton.getAlpha(), 0.0f);
    EXPECT_TRUE (panel->bands[7].onButton.getToggleState());
    EXPECT_EQ (panel->bands[7].onButton.getButtonText(), "");

    EXPECT_EQ (b0.freqSlider.getTooltip(), "SUB 1 center frequency (20 Hz - 90 Hz)");
    // The tooltip keeps 4500 in hertz, while the band readout shows the same value as "4.5 kHz";
    // the two texts do not share one format.
    EXPECT_EQ (panel->bands[7].freqSlider.getTooltip(), "AIR center frequency (4500 Hz - 20.0 kHz)");
    EXPECT_EQ (panel->bands[6].gainSlider.getTooltip(), "PRES gain (-12 to +12 dB). Double-click to reset to 0.");
    EXPECT_EQ (panel->trimKnobs[2]->slider.getTooltip(), "XOver MID trim: +/-12 dB. Double-click to reset.");
    EXPECT_EQ (panel->trimKnobs[2]->getComponentID(), "xover_trim_2");
    EXPECT_EQ (panel->trimKnobs[2]->slider.getComponentID(), "xover_trim_2");
    // The gain and trim labels start as "+0.0 dB", yet a gain slider that returns to zero writes
    // "0.0 dB". The starting text is therefore not what the gain formatter gives.
    EXPECT_EQ (panel->trimKnobs[0]->valueLabel.getText(), "+0.0 dB");

    // The frequency travel is skewed so its middle is the band's mid-point.
    EXPECT_NEAR (panel->bands[5].freqSlider.proportionOfLengthToValue (0.5), 2500.0, 1.0e-6);
    // The range is 20 to 90 Hz, whose plain middle would be 55 Hz. Putting 40 Hz at half travel
    // gives the low end more room.
    EXPECT_NEAR (panel->bands[0].freqSlider.proportionOfLengthToValue (0.5), 40.0, 1.0e-6);

    EXPECT_EQ (panel->powerButton.getButtonText(), "EQ");
    EXPECT_TRUE (panel->parametricButton.getToggleState());
    // Sharing one radio group makes a click on either mode button release the other.
    EXPECT_EQ (panel->parametricButton.getRadioGroupId(), 99);
    EXPECT_EQ (panel->graphicButton.getRadioGroupId(), 99);
    EXPECT_EQ (panel->graphicValueLabels[4]->getText(), "0.0");
}

// Typed values act as if the control moved; what cannot be read is 0.
TEST_F (EQPanelTest, TypedValuesAreReadClampedAndShown)
{
    expand();
    auto& b0 = panel->bands[0];
    // The number is read first and then held to the band's 20 to 90 Hz range, so slider, processor
    // and readout all end at 90.
    typeInto (b0.freqValueLabel, "99999");
    EXPECT_EQ (b0.freqSlider.getValue(), 90.0);
    EXPECT_EQ (eq.bands[0].freqHz, 90.0f);
    EXPECT_EQ (b0.freqValueLabel.getText(), "90 Hz");

    auto& b6 = panel->bands[6];
    // The k is not taken as a multiplier: "5k" reads as 5, which is below this band's range and is
    // raised to its lower limit of 4500 Hz.
    typeInto (b6.freqValueLabel, "5k");
    EXPECT_EQ (b6.freqSlider.getValue(), 4500.0);
    EXPECT_EQ (b6.freqValueLabel.getText(), "4.5 kHz");

    auto& b2 = panel->bands[2];
    b2.gainSlider.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (eq.bands[2].gainDb, 3.0f);
    // Unreadable text counts as 0, and going from 3 to 0 is a real change, so the handler runs and
    // rewrites the label.
    typeInto (b2.gainValueLabel, "abc");
    EXPECT_EQ (b2.gainSlider.getValue(), 0.0);
    EXPECT_EQ (eq.bands[2].gainDb, 0.0f);
    EXPECT_EQ (b2.gainValueLabel.getText(), "0.0 dB");

    // Already at 0 dB: nothing moves and the typed text stays.
    auto& b3 = panel->bands[3];
    // A slider set to the value it already holds sends no notification, so no handler runs to
    // replace the typed text.
    typeInto (b3.gainValueLabel, "abc");
    EXPECT_EQ (b3.gainSlider.getValue(), 0.0);
    EXPECT_EQ (b3.gainValueLabel.getText(), "abc");

    // Words and overflows never reach a field as NaN or infinity.
    for (const char* text : { "nan", "inf", "-inf", "1e999" })
    {
        SCOPED_TRACE (text);
        // Starting from 5 dB makes the typed text cause a change in each pass; from 0 the check
        // below would hold even if nothing had been read.
        b2.gainSlider.setValue (5.0, juce::sendNotificationSync);
        typeInto (b2.gainValueLabel, text);
        EXPECT_EQ (eq.bands[2].gainDb, 0.0f);
        // A Q of zero is outside the range, so text that gives no usable number must end at 0.1 or
        // above, never at 0.
        typeInto (b2.qValueLabel, text);
        EXPECT_TRUE (std::isfinite (eq.bands[2].q));
        EXPECT_GE (eq.bands[2].q, 0.1f);
    }

    // The leading number is used and the trailing letter ignored.
    typeInto (b2.qValueLabel, "1.5x");
    EXPECT_FLOAT_EQ (eq.bands[2].q, 1.5f);
    EXPECT_EQ (b2.qValueLabel.getText(), "1.50");
    typeInto (b2.qValueLabel, "50");
    EXPECT_FLOAT_EQ (eq.bands[2].q, 10.0f);

    typeInto (*panel->graphicValueLabels[5], "-20");
    EXPECT_EQ (panel->graphicSliders[5]->getValue(), -12.0);
    EXPECT_EQ (eq.graphicGains[5], -12.0f);
    EXPECT_EQ (panel->graphicValueLabels[5]->getText(), "-12.0");
}

TEST_F (EQPanelTest, ValueEditorsOpenInTheReadoutColoursWithTheTextSelected)
{
    expand();
    // One label from each bank is enough to see that parametric and graphic readouts set up their
    // editors alike.
    for (auto* label : { &panel->bands[4].gainValueLabel, panel->graphicValueLabels[0].get() })
    {
        label->showEditor();
        auto* editor = label->getCurrentTextEditor();
        // This stops the test on a missing editor, since the next lines dereference the pointer.
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff020604));
        EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colour (0xffff9800));
        EXPECT_EQ (editor->findColour (juce::TextEditor::highlightColourId), juce::Colour (0x40d49a1e));
        // With all the text highlighted, the first key typed replaces the old value.
        EXPECT_EQ (editor->getHighlightedRegion().getLength(), editor->getTotalNumChars());
        // Passing true discards the edit, so no value is written; typeInto passes false to keep
        // its text.
        label->hideEditor (true);
    }
    // A single click does not open the editor.
    EXPECT_TRUE (panel->bands[4].gainValueLabel.isEditableOnDoubleClick());
    EXPECT_FALSE (panel->bands[4].gainValueLabel.isEditableOnSingleClick());
}

// Each control writes its field and the band is rebuilt for the audio thread.
TEST_F (EQPanelTest, ControlsWriteTheProcessorAndShowTheirTexts)
{
    auto& b4 = panel->bands[4];
    b4.gainSlider.setValue (-2.5, juce::sendNotificationSync);
    EXPECT_EQ (eq.bands[4].gainDb, -2.5f);
    EXPECT_EQ (b4.gainValueLabel.getText(), "-2.5 dB");
    // The active flag is separate from enabled: it also depends on the gain, and -2.5 dB is enough
    // to set it.
    EXPECT_TRUE (eq.isBandActive (4));
    b4.freqSlider.setValue (1234.0, juce::sendNotificationSync);
    EXPECT_EQ (eq.bands[4].freqHz, 1234.0f);
    EXPECT_EQ (b4.freqValueLabel.getText(), "1.2 kHz");
    b4.qSlider.setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (eq.bands[4].q, 2.0f);
    EXPECT_EQ (b4.qValueLabel.getText(), "2.00");
    // Gain, frequency and Q were set one after another, so the measurement shows that the last
    // rebuild holds all three.
    EXPECT_NEAR (eqGainDbAt (eq, 1234.0), -2.5, 0.1);

    panel->graphicSliders[17]->setValue (6.0, juce::sendNotificationSync);
    EXPECT_EQ (eq.graphicGains[17], 6.0f);
    // The processor numbers its bands in one run, parametric first, so graphic slot 17 is found at
    // numParametric + 17.
    EXPECT_TRUE (eq.isBandActive (EQProcessor::numParametric + 17));
    EXPECT_EQ (panel->graphicValueLabels[17]->getText(), "+6.0");

    // Texts.
    EXPECT_EQ (EQPanel::formatGainDb (3.5), "+3.5 dB");
    EXPECT_EQ (EQPanel::formatGainDb (0.0), "0.0 dB");
    EXPECT_EQ (EQPanel::formatGainDb (-12.0), "-12.0 dB");
    EXPECT_EQ (EQPanel::frequencyText (32.4), "32 Hz");
    // The unit is chosen before rounding: 999.6 is still below 1000, so it stays in hertz and then
    // rounds up to "1000 Hz" instead of becoming "1.0 kHz".
    EXPECT_EQ (EQPanel::frequencyText (999.6), "1000 Hz");
    EXPECT_EQ (EQPanel::frequencyText (20000.0), "20.0 kHz");
    EXPECT_EQ (EQPanel::graphicValueText (-3.5), "-3.5");
    // A trim at zero keeps its plus sign, unlike a gain at zero.
    EXPECT_EQ (EQPanel::trimText (0.0), "+0.0 dB");
}

TEST_F (EQPanelTest, GraphicLabelsAndValueTexts)
{
    // Slots count up from the lowest graphic band, 0 to 30. The label has no unit below 1000 Hz
    // and a K from there on.
    struct Case { int slot; const char* text; };
    for (const auto c : { Case { 0, "20" }, Case { 2, "31" }, Case { 17, "1K" }, Case { 18, "1.2K" },
                          Case { 19, "1.6K" }, Case { 21, "2.5K" }, Case { 22, "3.1K" }, Case { 25, "6.3K" },
                          Case { 26, "8K" }, Case { 27, "10K" }, Case { 28, "12K" }, Case { 29, "16K" },
                          Case { 30, "20K" } })
        EXPECT_EQ (EQPanel::graphicFrequencyLabel (c.slot), c.text) << c.slot;

    expand (true);
    panel->graphicSliders[3]->setValue (4.0, juce::sendNotificationSync);
    // Moving away and back makes the handler write the text, which has a plus sign at zero. Slot 4
    // is never moved and still shows its starting "0.0".
    panel->graphicSliders[3]->setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (panel->graphicValueLabels[3]->getText(), "+0.0");
    EXPECT_EQ (panel->graphicValueLabels[4]->getText(), "0.0");
}

// The band's on button decides its active flag from the gain it holds.
TEST_F (EQPanelTest, BandOffAndOnKeepsASubThresholdBandInactive)
{
    auto& b3 = panel->bands[3];
    // The two gains sit on either side of the limit: 0.04 dB leaves the band inactive even when it
    // is switched on, while 0.05 dB makes it active.
    for (const auto [gain, activeAfter] : { std::pair { 0.04, false }, std::pair { 0.05, true } })
    {
        SCOPED_TRACE (gain);
        b3.gainSlider.setValue (gain, juce::sendNotificationSync);
        // Each pass clicks twice, off and on again, so the next pass also starts with the band
        // enabled.
        clickButton (b3.onButton);
        EXPECT_FALSE (b3.onButton.getToggleState());
        EXPECT_FALSE (eq.bands[3].enabled);
        EXPECT_FALSE (eq.isBandActive (3));
        clickButton (b3.onButton);
        EXPECT_TRUE (eq.bands[3].enabled);
        EXPECT_EQ (eq.isBandActive (3), activeAfter);
    }
}

TEST_F (EQPanelTest, PowerOffDimsThePanelAndSwitchesTheEqOff)
{
    expand();
    clickButton (panel->powerButton);
    EXPECT_FALSE (panel->powerButton.getToggleState());
    EXPECT_FALSE (eq.enabled.load());
    // Dimming is done with the alpha of the whole panel, so the controls inside stay enabled and
    // keep writing to the processor.
    EXPECT_FLOAT_EQ (panel->getAlpha(), 0.4f);

    // Still usable while off.
    panel->bands[0].gainSlider.setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (eq.bands[0].gainDb, 2.0f);

    clickButton (panel->powerButton);
    EXPECT_TRUE (eq.enabled.load());
    EXPECT_FLOAT_EQ (panel->getAlpha(), 1.0f);
}

TEST_F (EQPanelTest, ModeButtonsAndSwitchChangeTheFace)
{
    expand();
    clickButton (panel->graphicButton);
    EXPECT_TRUE (panel->graphicMode);
    EXPECT_TRUE (eq.graphicMode);
    EXPECT_TRUE (panel->graphicButton.getToggleState());
    EXPECT_FALSE (panel->parametricButton.getToggleState());
    // The face not in use is given empty bounds instead of being hidden, so a control's size tells
    // which face is laid out.
    EXPECT_GT (panel->graphicSliders[0]->getWidth(), 0);
    EXPECT_TRUE (panel->modeSwitch.isGraphic);

    // The switch flips the face; the two text buttons keep their states.
    panel->modeSwitch.mouseDown (mouseAt (panel->modeSwitch, { 5.0f, 5.0f }));
    EXPECT_FALSE (panel->modeSwitch.isGraphic);
    EXPECT_FALSE (panel->graphicMode);
    EXPECT_FALSE (eq.graphicMode);
    // After the switch is used, the text buttons can disagree with the face shown. Code that needs
    // the mode must read graphicMode, not a button's toggle state.
    EXPECT_TRUE (panel->graphicButton.getToggleState());
    EXPECT_FALSE (panel->parametricButton.getToggleState());
    EXPECT_TRUE (panel->graphicSliders[0]->getBounds().isEmpty());
    EXPECT_GT (panel->bands[0].gainSlider.getWidth(), 0);

    panel->modeSwitch.mouseDown (mouseAt (panel->modeSwitch, { 5.0f, 5.0f }));
    EXPECT_TRUE (panel->graphicMode);
    EXPECT_TRUE (eq.graphicMode);
    // The second flip brings the face back to the one the graphic button has been showing all
    // along, so they agree again.
    EXPECT_TRUE (panel->graphicButton.getToggleState());
}

// Both banks play whichever face is shown, and each keeps its settings.
TEST_F (EQPanelTest, SwitchingTheFaceLeavesBothBanksSoundingUnchanged)
{
    expand();
    panel->bands[4].gainSlider.setValue (9.0, juce::sendNotificationSync);
    panel->bands[4].freqSlider.setValue (300.0, juce::sendNotificationSync);
    // This slider belongs to the face that is not shown; its handler still writes the processor.
    panel->graphicSliders[25]->setValue (-9.0, juce::sendNotificationSync); // 6.3 kHz

    // Both levels are taken with both banks set, so any influence of one bank on the other's
    // centre is already in the reference values.
    const double paramBefore = eqGainDbAt (eq, 300.0), graphicBefore = eqGainDbAt (eq, 6300.0);
    EXPECT_GT (paramBefore, 8.0);
    EXPECT_LT (graphicBefore, -8.0);

    // The first flip goes to graphic and the last ends on parametric, so each direction is tried
    // twice.
    for (int flip = 0; flip < 4; ++flip)
    {
        SCOPED_TRACE (flip);
        panel->modeSwitch.mouseDown (mouseAt (panel->modeSwitch, { 5.0f, 5.0f }));
        EXPECT_NEAR (eqGainDbAt (eq, 300.0), paramBefore, 0.01);
        EXPECT_NEAR (eqGainDbAt (eq, 6300.0), graphicBefore, 0.01);
        EXPECT_EQ (panel->bands[4].gainSlider.getValue(), 9.0);
        EXPECT_EQ (panel->bands[4].freqSlider.getValue(), 300.0);
        EXPECT_EQ (panel->graphicSliders[25]->getValue(), -9.0);
        EXPECT_EQ (eq.bands[4].gainDb, 9.0f);
        EXPECT_EQ (eq.graphicGains[25], -9.0f);
    }
}

TEST_F (EQPanelTest, TrimsReportTheirBandAndValue)
{
    expand();
    std::vector<std::pair<int, float>> calls;
    panel->onTrimChanged = [&] (int band, float dB) { calls.emplace_back (band, dB); };
    panel->trimKnobs[1]->slider.setValue (-4.5, juce::sendNotificationSync);
    EXPECT_EQ (panel->trimKnobs[1]->valueLabel.getText(), "-4.5 dB");
    // One move must give exactly one report. Stopping here on a wrong count also keeps the reads
    // of the first entry valid.
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].first, 1);
    EXPECT_EQ (calls[0].second, -4.5f);

    // Without an owner a trim only updates its text.
    panel->onTrimChanged = nullptr;
    panel->trimKnobs[3]->slider.setValue (2.0, juce::sendNotificationSync);
    // The label is written whether or not a callback is set, and an empty callback must not be
    // called.
    EXPECT_EQ (panel->trimKnobs[3]->valueLabel.getText(), "+2.0 dB");
}

TEST_F (EQPanelTest, CollapseGlyphFlipsOnlyInsideItsBox)
{
    panel->setSize (600, 40);
    int calls = 0;
    panel->onCollapseToggled = [&] { ++calls; };

    // The box is measured from the right edge: 31 and 6 pixels in are both outside it, and 20
    // pixels in is inside.
    panel->mouseDown (mouseAt (*panel, { 600.0f - 31.0f, 10.0f }));
    panel->mouseDown (mouseAt (*panel, { 600.0f - 6.0f, 10.0f }));
    EXPECT_FALSE (panel->expanded);
    EXPECT_EQ (calls, 0);

    panel->mouseDown (mouseAt (*panel, { 600.0f - 20.0f, 10.0f }));
    EXPECT_TRUE (panel->expanded);
    EXPECT_EQ (calls, 1);

    // Expanded, the box sits at the top; without an owner it still flips.
    panel->onCollapseToggled = nullptr;
    // While collapsed, y = 10 was inside the box. Once expanded, y = 32 misses it although the
    // panel is still 40 pixels high, so the hit area depends on the expanded state and not on the
    // height alone.
    panel->mouseDown (mouseAt (*panel, { 600.0f - 20.0f, 32.0f }));
    EXPECT_TRUE (panel->expanded);
    panel->mouseDown (mouseAt (*panel, { 600.0f - 20.0f, 8.0f }));
    EXPECT_FALSE (panel->expanded);
}

// A refresh follows the processor without running a handler, and holds what
// came from elsewhere to the controls' ranges first.
TEST_F (EQPanelTest, RefreshFollowsTheProcessorAndClampsItsValues)
{
    expand();
    std::vector<int> trims;
    panel->onTrimChanged = [&] (int band, float) { trims.push_back (band); };

    eq.graphicMode = true;
    // These writes go straight to the fields, as a restored state might, so no control knows of
    // them until the refresh.
    eq.bands[2].gainDb = 4.0f;
    eq.bands[2].freqHz = 150.0f;
    eq.bands[2].q = 2.5f;
    eq.bands[5].enabled = false;
    eq.graphicGains[10] = -3.5f;
    eq.enabled.store (false);
    panel->updateFromProcessor();

    EXPECT_TRUE (panel->graphicMode);
    EXPECT_TRUE (panel->modeSwitch.isGraphic);
    // The refresh must also redo the layout when the mode has changed, or the graphic sliders
    // would keep their empty bounds.
    for (const auto& s : panel->graphicSliders)
        EXPECT_GT (s->getWidth(), 0);
    EXPECT_EQ (panel->bands[2].gainSlider.getValue(), 4.0);
    EXPECT_EQ (panel->bands[2].gainValueLabel.getText(), "+4.0 dB");
    EXPECT_EQ (panel->bands[2].freqValueLabel.getText(), "150 Hz");
    EXPECT_EQ (panel->bands[2].qValueLabel.getText(), "2.50");
    EXPECT_FALSE (panel->bands[5].onButton.getToggleState());
    EXPECT_EQ (panel->graphicValueLabels[10]->getText(), "-3.5");
    EXPECT_FALSE (panel->powerButton.getToggleState());
    EXPECT_FLOAT_EQ (panel->getAlpha(), 0.4f);
    // The callback stays silent because a refresh sets the controls without notifying; otherwise
    // following the processor would look like a user's edit.
    EXPECT_TRUE (trims.empty());

    // Out of range or not numbers at all: held to the controls' ranges in the
    // processor as well, so the curve played is the one shown.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Finite values go to the nearest limit, so a Q of 50 becomes 10 and a gain of 40 becomes 12.
    // NaN and infinity have no nearest limit to trust and fall back to the default instead.
    eq.bands[0].q = 0.0f;
    eq.bands[1].q = 50.0f;
    eq.bands[3].q = nan;
    eq.bands[0].gainDb = 40.0f;
    eq.bands[1].gainDb = nan;
    eq.bands[6].freqHz = 100.0f;
    eq.bands[7].freqHz = inf;
    eq.graphicGains[0] = -inf;
    eq.graphicGains[1] = 30.0f;
    // The EQ is switched on again so that the measurements below run through the filters and not a
    // disabled processor.
    eq.enabled.store (true);
    panel->updateFromProcessor();

    EXPECT_FLOAT_EQ (eq.bands[0].q, 0.1f);
    EXPECT_FLOAT_EQ (eq.bands[1].q, 10.0f);
    EXPECT_FLOAT_EQ (eq.bands[3].q, 0.707f);
    EXPECT_EQ (eq.bands[0].gainDb, 12.0f);
    EXPECT_EQ (eq.bands[1].gainDb, 0.0f);
    EXPECT_EQ (eq.bands[6].freqHz, 4500.0f);
    // Infinity gives this band's default of 16 kHz, not the 20 kHz top of its range.
    EXPECT_EQ (eq.bands[7].freqHz, 16000.0f);
    // Negative infinity likewise gives 0 dB and not the -12 dB limit.
    EXPECT_EQ (eq.graphicGains[0], 0.0f);
    EXPECT_EQ (eq.graphicGains[1], 12.0f);
    EXPECT_EQ (panel->bands[0].qValueLabel.getText(), "0.10");
    EXPECT_EQ (panel->bands[7].freqValueLabel.getText(), "16.0 kHz");
    EXPECT_EQ (panel->graphicValueLabels[1]->getText(), "+12.0");

    // The rebuilt bands play finite sound at the held values.
    for (const double f : { 30.0, 52.0, 200.0, 15000.0 })
        EXPECT_TRUE (std::isfinite (eqGainDbAt (eq, f))) << f;

    // Back to parametric, the bands are laid out again.
    eq.graphicMode = false;
    panel->updateFromProcessor();
    EXPECT_FALSE (panel->modeSwitch.isGraphic);
    EXPECT_GT (panel->bands[0].gainSlider.getWidth(), 0);
    EXPECT_TRUE (panel->graphicSliders[0]->getBounds().isEmpty());
}

TEST_F (EQPanelTest, CollapsedSummaryListsTheBandsThatAreSet)
{
    EXPECT_EQ (panel->collapsedSummary(), "FLAT");
    panel->bands[0].gainSlider.setValue (0.05, juce::sendNotificationSync);
    // A gain of exactly 0.05 dB is not listed, although the band's active flag accepts that value.
    EXPECT_EQ (panel->collapsedSummary(), "FLAT");
    panel->bands[0].gainSlider.setValue (3.0, juce::sendNotificationSync);
    panel->bands[5].gainSlider.setValue (-2.5, juce::sendNotificationSync);
    // Entries follow band order, with a sign and one decimal but no unit, and three spaces between
    // them.
    EXPECT_EQ (panel->collapsedSummary(), "SUB 1 +3.0   MID 2 -2.5");
    clickButton (panel->bands[5].onButton);
    // Switching a band off removes it from the summary, even though its slider still holds -2.5
    // dB.
    EXPECT_EQ (panel->collapsedSummary(), "SUB 1 +3.0");

    // Read from the processor while the graphic bank is in use too.
    expand (true);
    EXPECT_EQ (panel->collapsedSummary(), "SUB 1 +3.0");
}

// In graphic mode the summary says what the graphic bank does, in the same
// words, FLAT only while every band is at 0 dB; both banks play whichever is
// shown, so each mode lists the other's bands after its own. Each band listed
// is measured at its centre.
TEST_F (EQPanelTest, CollapsedSummarySaysWhatTheGraphicBankDoes)
{
    expand (true);
    // A row gives the sliders to move from a flat bank and the exact summary expected.
    struct Row
    {
        const char* name;
        std::vector<std::pair<int, double>> gains;   // graphic slot, dB
        const char* summary;
    };
    // The two-band row sets slot 19 before slot 5, so a summary in order of editing would fail:
    // the list must run from low to high.
    const Row rows[] = {
        { "flat", {}, "FLAT" },
        { "1 kHz cut by 12 dB", { { 17, -12.0 } }, "1K -12.0" },
        { "two bands, low to high", { { 19, -6.0 }, { 5, 3.0 } }, "63 +3.0   1.6K -6.0" },
        { "under a twentieth of a dB plays nothing", { { 10, 0.04 } }, "FLAT" },
        { "a tenth of a dB", { { 10, 0.1 } }, "200 +0.1" },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        // The rows share one panel, so the bank is flattened first or a band from the row before
        // would appear in this summary.
        for (auto& s : panel->graphicSliders)
            s->setValue (0.0, juce::sendNotificationSync);
        for (const auto& [slot, db] : r.gains)
            panel->graphicSliders[(size_t) slot]->setValue (db, juce::sendNotificationSync);
        EXPECT_EQ (panel->collapsedSummary(), r.summary);
        // Gains under 0.05 dB are skipped because such a band does not play, so there is no level
        // to find at its centre.
        for (const auto& [slot, db] : r.gains)
            if (std::abs (db) >= 0.05)
                EXPECT_NEAR (eqGainDbAt (eq, graphicEqFrequencies[(size_t) slot]), db, 1.0) << slot;
        // A summary of FLAT is also checked by ear, so to speak: the measured level must stay
        // within 0.05 dB of zero at a low, a middle and a high frequency.
        if (juce::String (r.summary) == "FLAT")
            for (const double f : { 32.0, 1000.0, 12500.0 })
                EXPECT_NEAR (eqGainDbAt (eq, f), 0.0, 0.05) << f;
    }

    // The 1 kHz cut with a parametric boost: both play in either mode.
    panel->graphicSliders[17]->setValue (-12.0, juce::sendNotificationSync);
    // The last row left slot 10 at 0.1 dB, which would otherwise add "200 +0.1" to the summaries
    // below.
    panel->graphicSliders[10]->setValue (0.0, juce::sendNotificationSync);
    panel->bands[0].gainSlider.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (panel->collapsedSummary(), "1K -12.0   SUB 1 +3.0");
    expand();
    // Only the order changes with the face: the shown bank comes first and the other bank follows.
    EXPECT_EQ (panel->collapsedSummary(), "SUB 1 +3.0   1K -12.0");
    EXPECT_NEAR (eqGainDbAt (eq, 1000.0), -12.0, 1.0);

    // A graphic preset is summed up as it runs.
    panel->bands[0].gainSlider.setValue (0.0, juce::sendNotificationSync);
    // SUB 1 was set back to zero just before, so no parametric entry can come ahead of the graphic
    // ones.
    panel->applyFactoryPreset (true, 2);   // Bass Boost
    // Only the four lowest bands are compared; the full summary is printed if they differ.
    EXPECT_TRUE (panel->collapsedSummary().startsWith ("20 +6.0   25 +6.0   31 +6.0   40 +5.0"))
        << panel->collapsedSummary();
}

// The visible bar is PRESET between its arrows; INIT, SAVE and LOAD are
// reached through the PRESET menu and never take room, in any state.
TEST_F (EQPanelTest, PresetBarShowsPresetAndArrowsOnly)
{
    for (const bool open : { false, true })
        for (const bool graphic : { false, true })
        {
            // Setting the flag alone moves nothing. The mode handler called next does the layout
            // for this combination.
            panel->expanded = open;
            graphic ? panel->graphicClicked() : panel->parametricClicked();
            // The casts give the buttons one common pointer type, which the braced list needs.
            for (juce::Component* c : { (juce::Component*) &panel->initButton, (juce::Component*) &panel->saveButton,
                                        (juce::Component*) &panel->loadButton })
                EXPECT_TRUE (c->getBounds().isEmpty());
            for (juce::Component* c : { (juce::Component*) &panel->presetButton,
                                        (juce::Component*) &panel->prevPresetButton,
                                        (juce::Component*) &panel->nextPresetButton })
            {
                EXPECT_TRUE (c->isVisible());
                // Collapsing takes away the bar's room but not its visibility, so bounds are the
                // thing to test here.
                EXPECT_EQ (c->getBounds().isEmpty(), ! open);
            }
        }
    EXPECT_EQ (panel->initButton.getTooltip(), "Reset the EQ to flat.");
    EXPECT_EQ (panel->prevPresetButton.getTooltip(), "Previous preset");
    EXPECT_EQ (panel->presetButton.getComponentID(), "preset_screen");
    EXPECT_EQ (panel->nextPresetButton.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffff9800));
    // An index of -1 with an empty name means no preset is chosen, and changing the mode or
    // opening the panel does not choose one.
    EXPECT_EQ (panel->currentPresetIndex, -1);
    EXPECT_TRUE (panel->currentPresetName.isEmpty());
}

// Destroying the panel writes nothing.
TEST_F (EQPanelTest, DestroyingThePanelLeavesTheProcessorAlone)
{
    // Values away from the defaults are used so that a destructor resetting the processor would be
    // noticed.
    panel->bands[2].gainSlider.setValue (5.0, juce::sendNotificationSync);
    panel->graphicSliders[2]->setValue (-5.0, juce::sendNotificationSync);
    // The processor is a fixture member that outlives the panel, so it can still be read here. The
    // fixture's own reset later finds an empty pointer and does nothing.
    panel.reset();
    EXPECT_EQ (eq.bands[2].gainDb, 5.0f);
    EXPECT_EQ (eq.graphicGains[2], -5.0f);
    EXPECT_TRUE (eq.enabled.load());
}
