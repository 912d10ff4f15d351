/*
 * Checks the tape knobs against the atomics of a DelayProcessor, first in a window built directly
 * and then in one opened from the DelayPanel button. Values go both ways: an opening window reads
 * the processor into its sliders, and a slider or typed text writes back synchronously. The window
 * is found through the static findOpen(), so the second test closes one call-out before it presses
 * the button again.
 */
#include "panels/effects/DelayPanel.h"
#include "panels/effects/EffectPanelTestSupport.h"
#include "panels/effects/TapeCharacterWindow.h"

#include <limits>

using namespace vxm::test;
using TapeCharacterWindowTest = LookTest;

namespace
{
// Dismissing a call-out takes effect through the message loop, so each pass asks for it and then
// pumps 50 ms before looking again. It returns once findOpen() gives null, and expects the window
// to sit inside a CallOutBox.
void closeOpenCallOuts()
{
    while (auto* window = TapeCharacterWindow::findOpen())
    {
        if (auto* box = window->findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
        pump (50);
    }
}
} // namespace

TEST_F (TapeCharacterWindowTest, KnobsWriteTheirFieldsClampedAtTheEnds)
{
    DelayProcessor delay;
    delay.prepare (48000.0);
    TapeCharacterWindow window (delay);
    ASSERT_EQ (window.getWidth(), 600);
    ASSERT_EQ (window.getHeight(), 220);

    auto& headLp = *window.knobs[5];
    EXPECT_EQ (headLp.titleLabel.getText(), "HEAD LP");
    // The slider is skewed: halfway along its travel is 5000, where a linear 1000 to 20000 range
    // would give 10500.
    EXPECT_NEAR (headLp.slider.proportionOfLengthToValue (0.5), 5000.0, 1e-6);
    headLp.slider.setValue (headLp.slider.proportionOfLengthToValue (0.5), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (delay.tapeLPFreq.load(), 5000.0f);
    EXPECT_EQ (headLp.valueLabel.getText(), "5.0k");

    struct Case { int knob; const char* title; std::atomic<float> DelayProcessor::*field; float lo, hi; };
    const Case cases[] = {
        { 0, "WOW RATE", &DelayProcessor::wowRate, 0.0f, 3.0f },
        { 1, "WOW DEPTH", &DelayProcessor::wowDepth, 0.0f, 2.0f },
        { 2, "FLUTTER RATE", &DelayProcessor::flutterRate, 0.0f, 15.0f },
        { 3, "FLUTTER DEPTH", &DelayProcessor::flutterDepth, 0.0f, 0.5f },
        { 4, "DRIVE", &DelayProcessor::saturation, 0.0f, 4.0f },
        { 5, "HEAD LP", &DelayProcessor::tapeLPFreq, 1000.0f, 20000.0f },
        { 6, "S+H RATE", &DelayProcessor::sandHRate, 0.1f, 20.0f },
        { 7, "S+H DEPTH", &DelayProcessor::sandHDepth, 0.0f, 500.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        auto& knob = *window.knobs[(size_t) c.knob];
        EXPECT_EQ (knob.titleLabel.getText(), c.title);
        // Four columns of 148 and two rows: knob 5 is in column 1 of the lower row, so its bounds
        // start at x 148, y 140.
        EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> ((c.knob % 4) * 148, c.knob < 4 ? 40 : 140, 148, 80));
        knob.slider.setValue (knob.slider.getMaximum(), juce::sendNotificationSync);
        EXPECT_EQ ((delay.*c.field).load(), c.hi);
        // The field must be back at lo before the text is typed, otherwise finding hi afterwards
        // would prove nothing about the label.
        knob.slider.setValue (knob.slider.getMinimum(), juce::sendNotificationSync);
        EXPECT_EQ ((delay.*c.field).load(), c.lo);
        // A typed value past the end is held to it too.
        knob.valueLabel.setText ("100000", juce::sendNotificationSync);
        EXPECT_EQ ((delay.*c.field).load(), c.hi);
    }
}

TEST_F (TapeCharacterWindowTest, OpensFromTheButtonWithTheCurrentValues)
{
    DelayProcessor delay;
    delay.prepare (48000.0);
    BpmSync tempo;
    DelayPanel panel (delay, tempo);
    panel.expanded = true;
    panel.setSize (600, 170);
    // A component counts as showing only with a native window behind it, so the panel gets one and
    // gives it up at the end.
    panel.addToDesktop (0);
    panel.setVisible (true);

    delay.wowRate.store (1.25f);
    delay.sandHDepth.store (std::numeric_limits<float>::quiet_NaN());   // read as missing
    delay.flutterRate.store (40.0f);                                     // held to the range
    press (panel.tapeCharacterButton);   // the call-out is up at once
    auto* window = TapeCharacterWindow::findOpen();
    ASSERT_NE (window, nullptr);
    EXPECT_DOUBLE_EQ (window->knobs[0]->slider.getValue(), 1.25);
    EXPECT_DOUBLE_EQ (window->knobs[2]->slider.getValue(), 15.0);
    // 100 stands in for the NaN and is neither end of the 0 to 500 range, so a missing value is
    // not simply clamped.
    EXPECT_DOUBLE_EQ (window->knobs[7]->slider.getValue(), 100.0);
    EXPECT_EQ (delay.flutterRate.load(), 40.0f);   // opening writes nothing

    // Turning a knob writes the processor at once.
    window->knobs[4]->slider.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (delay.saturation.load(), 3.0f);

    closeOpenCallOuts();
    EXPECT_EQ (TapeCharacterWindow::findOpen(), nullptr);
    EXPECT_EQ (delay.saturation.load(), 3.0f);   // closing writes nothing

    // Each opening is fresh.
    delay.saturation.store (0.5f);
    press (panel.tapeCharacterButton);   // the call-out is up at once
    // The earlier pointer belongs to the closed window, so it is looked up anew.
    window = TapeCharacterWindow::findOpen();
    ASSERT_NE (window, nullptr);
    EXPECT_DOUBLE_EQ (window->knobs[4]->slider.getValue(), 0.5);
    // Closed while the panel and the processor still exist, as both are locals of this test.
    closeOpenCallOuts();
    panel.removeFromDesktop();
}
