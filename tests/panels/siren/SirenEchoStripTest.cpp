/*
 * Drives the echo strip by itself over a DelayProcessor and a BpmSync, and then as part of the
 * siren panel. Most steps move a control with a notification, so that its handler runs, and then
 * read the processor's values and the label. Changes from the other side, a new tempo or a flag
 * stored in the processor, reach the strip in timerCallback, which the tests call by hand. The
 * SPIN test also renders audio, because the feedback in use glides towards its target only as
 * samples are processed.
 */
#include "SirenPanelTestSupport.h"

using namespace vxm::test;

namespace
{
// A strip over a processor of its own, prepared so that times land in samples.
class EchoStripTest : public LookTest
{
protected:
    EchoStripTest()
    {
        processor.prepare (48000.0);
        strip = std::make_unique<MiniDelayControls> (processor, "DELAY", &tempo);
        strip->setSize (120, 140);
    }

    // The strip works on this processor and on the tempo below. Both are declared before it, so it
    // is destroyed first and never outlives them.
    DelayProcessor processor;
    BpmSync tempo;
    std::unique_ptr<MiniDelayControls> strip;
};
} // namespace

TEST_F (EchoStripTest, SyncWithoutATempoUsesOneTwentyAndMsWritesNothing)
{
    // No division gives 800 ms at 120 BPM, so the 375 read below must come from the switch: a
    // quarter is 500 ms and a dotted eighth 0.75 of that.
    processor.setTime (800.0f);
    strip->modeSwitch.mouseDown (mouseOn (strip->modeSwitch));
    EXPECT_TRUE (strip->isSyncMode());
    EXPECT_TRUE (strip->syncButton.getToggleState());
    EXPECT_FLOAT_EQ (processor.delayMs.load(), 375.0f);
    EXPECT_EQ (strip->timeKnob->valueLabel.getText(), "1/8 D");

    // Leaving SYNC changes only what the knob shows. The time stays at 375 ms and the knob goes
    // back from a division to milliseconds.
    strip->modeSwitch.mouseDown (mouseOn (strip->modeSwitch));
    EXPECT_FALSE (strip->isSyncMode());
    EXPECT_EQ (strip->timeKnob->valueLabel.getText(), "375 ms");
    EXPECT_FLOAT_EQ (processor.delayMs.load(), 375.0f);
    EXPECT_NEAR (strip->timeKnob->slider.getValue(), 375.0, 1.0e-3);
}

// Fault mended: SYNC follows the delay's tempo when there is one.
TEST_F (EchoStripTest, SyncUsesTheTempoAndFollowsItsChanges)
{
    tempo.bpm = 100.0;
    // The button and the switch share one mode: the first test sets it by the switch and reads the
    // button, this one the other way round.
    strip->syncButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (strip->modeSwitch.state);
    // In SYNC the knob's value is a division id, not a time. Id 4 is a quarter, 60000 / 100 = 600
    // ms.
    strip->timeKnob->slider.setValue (4.0, juce::sendNotificationSync);
    EXPECT_EQ (strip->divisionBox.getSelectedId(), 4);
    EXPECT_EQ (strip->timeKnob->valueLabel.getText(), "1/4");
    EXPECT_FLOAT_EQ (processor.delayMs.load(), 600.0f);

    tempo.bpm = 150.0;
    strip->timerCallback();
    EXPECT_FLOAT_EQ (processor.delayMs.load(), 400.0f);

    // No tempo, or one that cannot be used, falls back to 120.
    for (double bpm : { 0.0, -3.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        tempo.bpm = bpm;
        strip->timerCallback();
        EXPECT_FLOAT_EQ (processor.delayMs.load(), 500.0f) << bpm;
    }

    // Every division at 120 BPM, and each is limited to 20..2000 ms.
    const float expected[] = { 2000.0f, 1000.0f, 1500.0f, 500.0f, 750.0f, 250.0f, 375.0f, 125.0f, 187.5f };
    for (int id = 1; id <= 9; ++id)
    {
        // From id 2 on, an even id is a plain note and the odd id after it is the same note
        // dotted, 1.5 times as long: ids 6 and 7 give 250 and 375 ms.
        strip->timeKnob->slider.setValue (id, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (processor.delayMs.load(), expected[id - 1]) << id;
    }
    // A whole note at 30 BPM would last 4 * 2000 = 8000 ms and is cut to 2000. At 20000 BPM a
    // quarter is 3 ms, so id 8, a sixteenth, would be 0.75 ms and is raised to 20.
    tempo.bpm = 30.0;
    EXPECT_DOUBLE_EQ (strip->syncedTimeMs (1), 2000.0);
    tempo.bpm = 20000.0;
    EXPECT_DOUBLE_EQ (strip->syncedTimeMs (8), 20.0);
}

TEST_F (EchoStripTest, InfStoresItsGlidesAndFeedbackShowsTruncatedPercent)
{
    processor.feedbackGlide.store (0.7f);
    // setToggleState notifies only when the state changes, so the handler does not run and the
    // marker 0.7 stays.
    strip->infButton.setToggleState (false, juce::sendNotificationSync); // already off: nothing
    EXPECT_FLOAT_EQ (processor.feedbackGlide.load(), 0.7f);

    strip->infButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (processor.hold.load());
    EXPECT_FLOAT_EQ (processor.feedbackGlide.load(), 0.05f);
    strip->infButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (processor.hold.load());
    EXPECT_FLOAT_EQ (processor.feedbackGlide.load(), 2.2f);

    // The label cuts instead of rounding. 0.29 has no exact binary form and 0.29 * 100 comes out
    // just under 29, hence 28.
    strip->feedbackKnob->slider.setValue (0.29, juce::sendNotificationSync);
    EXPECT_EQ (strip->feedbackKnob->valueLabel.getText(), "28%");
    EXPECT_FLOAT_EQ (processor.feedback.load(), 0.29f);
    // 0.95 is the most this knob gives; the 1.1 of SPIN lies above it.
    strip->feedbackKnob->slider.setValue (2.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.feedback.load(), 0.95f);

    strip->timeKnob->slider.setValue (1500.0, juce::sendNotificationSync);
    EXPECT_EQ (strip->timeKnob->valueLabel.getText(), "1.50 s");
    EXPECT_FLOAT_EQ (processor.delayMs.load(), 1500.0f);
}

TEST_F (EchoStripTest, ButtonsFollowTheProcessorWithinATick)
{
    strip->onButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (processor.enabled.load());
    // Stored past the buttons, as another control would do it, so the strip learns of both flags
    // only on the tick.
    processor.enabled.store (true);
    processor.hold.store (true);
    strip->timerCallback();
    EXPECT_TRUE (strip->onButton.getToggleState());
    EXPECT_TRUE (strip->infButton.getToggleState());
}

TEST_F (EchoStripTest, LayoutKeepsTheSwitchWideEnoughAndHidesSyncAndDivisions)
{
    strip->setSize (60, 140);
    EXPECT_EQ (strip->modeSwitch.getWidth(), 64);
    EXPECT_TRUE (strip->syncButton.getBounds().isEmpty());
    EXPECT_TRUE (strip->divisionBox.getBounds().isEmpty());
    strip->setSize (120, 140);
    EXPECT_EQ (strip->modeSwitch.getWidth(), 80);
    EXPECT_EQ (strip->timeKnob->getX(), strip->onButton.getX());
    EXPECT_EQ (strip->feedbackKnob->getX(), strip->infButton.getX());
    EXPECT_EQ (strip->timeKnob->getComponentID(), "siren_echo_time");
    EXPECT_EQ (strip->feedbackKnob->getComponentID(), "siren_echo_fb");
    EXPECT_EQ (strip->infButton.getComponentID(), "siren_echo_inf");
    EXPECT_EQ (strip->syncButton.getComponentID(), "siren_echo_sync");
}

// SPIN throws the echo to 1.1 and glides back to FDBK over 1.6 s on release.
TEST_F (SirenPanelTest, SpinThrowsTheEchoAndGlidesBackToTheFeedbackKnob)
{
    expand();
    panel->echoStrip->onButton.setToggleState (false, juce::sendNotificationSync);
    ASSERT_FALSE (echo().enabled.load());
    panel->echoStrip->feedbackKnob->slider.setValue (0.4, juce::sendNotificationSync);
    // Half a second lets the feedback settle on 0.4 before the throw.
    harness.render (48000 / 2);

    pressOn (panel->spinButton, panel.get());
    EXPECT_TRUE (echo().enabled.load());
    EXPECT_TRUE (panel->echoStrip->onButton.getToggleState());
    // feedback is the target and jumps at once; getCurrentFeedback is the gliding value. Half a
    // second is ten times the 0.05 s glide, so it has arrived when read below.
    EXPECT_FLOAT_EQ (echo().feedback.load(), 1.1f);
    EXPECT_FLOAT_EQ (echo().feedbackGlide.load(), 0.05f);
    harness.render (48000 / 2);
    EXPECT_NEAR (echo().getCurrentFeedback(), 1.1f, 1.0e-4f);

    releaseOn (panel->spinButton, panel.get());
    EXPECT_TRUE (echo().enabled.load());
    EXPECT_FLOAT_EQ (echo().feedbackGlide.load(), 1.6f);
    EXPECT_FLOAT_EQ (echo().feedback.load(), 0.4f);

    // Still on its way back after 1.5 s; there at 1.6 s.
    harness.render (48000 * 3 / 2);
    EXPECT_GT (echo().getCurrentFeedback(), 0.41f);
    EXPECT_LT (echo().getCurrentFeedback(), 1.1f);
    // 1.5 s and 0.1 s make up the whole glide of 1.6 s, and 256 more samples carry it past the
    // end.
    harness.render (48000 / 10 + 256);
    EXPECT_NEAR (echo().getCurrentFeedback(), 0.4f, 1.0e-4f);
}

// SPIN sits on the strip's ON button's place in the expanded panel.
TEST_F (SirenPanelTest, SpinTakesTheEchoStripsOnButtonPlace)
{
    expand();
    // The hidden button keeps its bounds, and SPIN is placed by them. They are relative to the
    // strip, so the strip's position is added to compare them in the panel's coordinates.
    EXPECT_FALSE (panel->echoStrip->onButton.isVisible());
    EXPECT_EQ (panel->spinButton.getBounds(),
               panel->echoStrip->onButton.getBounds() + panel->echoStrip->getPosition());
    EXPECT_FALSE (panel->spinButton.getBounds().isEmpty());
}
