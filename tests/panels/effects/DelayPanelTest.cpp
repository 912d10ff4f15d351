/*
 * Drives a DelayPanel wired to a real DelayProcessor and BpmSync and checks both ends: what the
 * controls show and what the processor holds. A test writes the tempo, moves a control or presses
 * a button, then reads the outcome from the processor's values or the panel's labels. Synchronous
 * notifications let a change be checked on the next line, while work done by the panel's timer
 * needs pump() so that messages can run. Two tests pin the geometry in pixels, so a change to the
 * panel's layout has to be matched here.
 */
#include "panels/effects/DelayPanel.h"
#include "panels/effects/EffectPanelTestSupport.h"

#include <limits>

using namespace vxm::test;

namespace
{
// Each test starts from a 48 kHz processor with a 375 ms echo, no known tempo and a panel in
// milliseconds mode.
class DelayPanelTest : public LookTest
{
protected:
    DelayPanelTest()
    {
        // At 48 kHz one millisecond is 48 samples, the factor the tests use for delay lengths: 375
        // ms is 18000 samples. The panel is built last, so it finds the processor prepared and the
        // time already set.
        delay.prepare (48000.0);
        delay.setTime (375.0f);
        panel = std::make_unique<DelayPanel> (delay, tempo);
    }

    // The panel in sync mode at a tempo, without a detection callback.
    void syncAt (double bpm)
    {
        // The tempo goes in before the mode changes, so the switch to sync finds a known one.
        // Without it the label would read "-- BPM" and the time would not follow the division.
        tempo.bpm = bpm;
        panel->setTimeSyncMode (true);
    }

    // The synchronous notification runs the box's handler before the call returns, so the caller
    // can check the delay time straight away.
    void chooseDivision (int id) { panel->divisionBox.setSelectedId (id, juce::sendNotificationSync); }

    // The panel works on these two objects by reference. Members are destroyed in reverse order,
    // so the panel, declared last, goes before the objects it uses.
    DelayProcessor delay;
    BpmSync tempo;
    std::unique_ptr<DelayPanel> panel;
};

juce::Rectangle<int> boundsOf (const juce::Component& c)
{
    return c.getBounds();
}
} // namespace

TEST_F (DelayPanelTest, SyncedTimesAt120Bpm)
{
    syncAt (120.0);
    // The division starts at id 12, a dotted eighth. At 120 BPM a quarter is 500 ms and an eighth
    // 250 ms, so the dotted eighth is 250 * 1.5 = 375 ms.
    EXPECT_EQ (panel->divisionBox.getSelectedId(), 12);
    EXPECT_EQ (delay.delayMs.load(), 375.0f);
    EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "1/8 D");
    EXPECT_EQ (panel->bpmLabel.getText(), "120.0 BPM");

    // One row holds a division id, the wanted state of the dot button, the expected time at 120
    // BPM and the label. The last row puts the dot on a division that is dotted already: 375 * 1.5
    // = 562.5 ms, with the label unchanged.
    struct Case { int id; bool dot; float ms; const char* text; };
    for (const Case c : { Case { 8, false, 500.0f, "1/4" }, Case { 1, false, 1000.0f, "1/1" },
                          Case { 12, false, 375.0f, "1/8 D" }, Case { 12, true, 562.5f, "1/8 D" } })
    {
        SCOPED_TRACE (c.id);
        // A press toggles the button, so it is pressed only when its state differs from the one
        // the row asks for.
        if (panel->dotButton.getToggleState() != c.dot)
            press (panel->dotButton);
        // A combo box sends no change when the id is already selected. In the last row 12 follows
        // 12, so the 562.5 ms there comes from the dot press alone.
        chooseDivision (c.id);
        EXPECT_FLOAT_EQ (delay.delayMs.load(), c.ms);
        // The length is cut to whole samples: 562.5 ms gives 27000.
        EXPECT_EQ (delay.targetDelaySamples.load(), (int) (c.ms * 48.0f));
        // In sync mode the TIME slider holds the division id itself, not a time.
        EXPECT_EQ (panel->timeKnob->slider.getValue(), c.id);
        EXPECT_EQ (panel->timeKnob->valueLabel.getText(), c.text);
    }
}

TEST_F (DelayPanelTest, TimeKnobInSyncModePicksTheDivision)
{
    syncAt (120.0);
    // Id 7 is a half-note triplet: a half note at 120 BPM lasts 1000 ms, and two thirds of that is
    // 666.67 ms.
    panel->timeKnob->slider.setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "1/2 T");
    EXPECT_EQ (panel->divisionBox.getSelectedId(), 7);
    EXPECT_NEAR (delay.delayMs.load(), 2000.0f / 3.0f, 0.01f);

    // Back to milliseconds: the knob shows the time in use, in its own words.
    panel->setTimeSyncMode (false);
    EXPECT_EQ (panel->timeKnob->slider.getMaximum(), 1000.0);
    EXPECT_NEAR (panel->timeKnob->slider.getValue(), 666.67, 0.01);
    // The label drops the fraction instead of rounding, so 666.67 reads 666 and 999.9 below reads
    // 999. Rounding would show 1000 ms just under the point where the text changes to seconds.
    EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "666 ms");
    panel->timeKnob->slider.setValue (1000.0, juce::sendNotificationSync);
    EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "1.00 s");
    panel->timeKnob->slider.setValue (999.9, juce::sendNotificationSync);
    EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "999 ms");
    EXPECT_FLOAT_EQ (delay.delayMs.load(), 999.9f);
    // 999.9 * 48 = 47995.2, cut to 47995.
    EXPECT_EQ (delay.targetDelaySamples.load(), 47995);
}

TEST_F (DelayPanelTest, TapsHalfASecondApartRead120Bpm)
{
    // Taps carry their own time in milliseconds, so the test needs no real waiting. A single tap
    // gives no interval and therefore no tempo.
    panel->tapAt (10000.0);
    EXPECT_EQ (panel->bpmLabel.getText(), "-- BPM");
    panel->tapAt (10500.0);
    EXPECT_EQ (panel->bpmLabel.getText(), "120.0 BPM");
    EXPECT_EQ (delay.delayMs.load(), 375.0f);   // milliseconds mode: the time stays

    // In sync mode the tap re-times the echo.
    panel->setTimeSyncMode (true);
    chooseDivision (8);
    panel->tapAt (11250.0);                      // mean of 500 and 750 ms: 96 BPM
    EXPECT_EQ (panel->bpmLabel.getText(), "96.0 BPM");
    // A quarter note at 96 BPM is 60000 / 96 = 625 ms, the same as the mean interval.
    EXPECT_FLOAT_EQ (delay.delayMs.load(), 625.0f);
}

// The hidden SYNC (what "delay_sync" reaches) switches the mode the same way
// as the switch: TIME is re-ranged to the divisions, so its next move picks
// the division under it rather than "1/32 T".
TEST_F (DelayPanelTest, HiddenSyncButtonReRangesTime)
{
    tempo.bpm = 120.0;
    press (panel->syncButton);
    EXPECT_TRUE (panel->isSyncMode());
    EXPECT_TRUE (panel->timeModeSwitch.sync);
    EXPECT_EQ (panel->timeKnob->slider.getMaximum(), 19.0);
    EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "1/8 D");

    // With the slider still ranged in milliseconds, 8.0 would mean 8 ms. Here it has to select id
    // 8, a quarter note of 500 ms at 120 BPM.
    panel->timeKnob->slider.setValue (8.0, juce::sendNotificationSync);
    EXPECT_EQ (panel->divisionBox.getSelectedId(), 8);
    EXPECT_FLOAT_EQ (delay.delayMs.load(), 500.0f);

    // Leaving sync keeps the time in use: the 500 ms from the division becomes the reading in
    // milliseconds.
    press (panel->syncButton);
    EXPECT_FALSE (panel->isSyncMode());
    EXPECT_FALSE (panel->timeModeSwitch.sync);
    EXPECT_EQ (panel->timeKnob->slider.getMaximum(), 1000.0);
    EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "500 ms");
}

// "...detecting" stays up while the owner works out the tempo; the timer must
// not put "-- BPM" back before the answer arrives.
TEST_F (DelayPanelTest, DetectingStaysUntilTheTempoArrives)
{
    int requests = 0;
    panel->onTempoDetectRequest = [&requests]
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        ++requests;
    };
    // No tempo is known yet, so this switch to sync has to ask the owner for one, exactly once.
    press (panel->timeModeSwitch);
    EXPECT_TRUE (panel->isSyncMode());
    EXPECT_EQ (requests, 1);
    EXPECT_EQ (panel->bpmLabel.getText(), "...detecting");

    pump (300);   // several timer ticks
    EXPECT_EQ (panel->bpmLabel.getText(), "...detecting");
    // Until a tempo arrives there is nothing to compute the division from, so the echo keeps its
    // length.
    EXPECT_EQ (delay.delayMs.load(), 375.0f);

    tempo.bpm = 100.0;
    // The owner answers by storing the tempo and then calling updateBpmLabel(). That call ends the
    // wait and also re-times the echo: a beat is 600 ms, an eighth 300 ms, dotted 450 ms.
    panel->updateBpmLabel();
    EXPECT_EQ (panel->bpmLabel.getText(), "100.0 BPM");
    EXPECT_FLOAT_EQ (delay.delayMs.load(), 450.0f);   // 1/8 D at 100 BPM
    EXPECT_FALSE (panel->isTempoRequestPending());

    // A detection that found nothing ends the wait too.
    press (panel->timeModeSwitch);
    tempo.bpm = 0.0;
    press (panel->timeModeSwitch);
    EXPECT_EQ (requests, 2);
    panel->updateBpmLabel();
    EXPECT_EQ (panel->bpmLabel.getText(), "-- BPM");
    // The timer runs again here; with the wait over it must not bring "...detecting" back.
    pump (150);
    EXPECT_EQ (panel->bpmLabel.getText(), "-- BPM");

    // With a tempo already known, switching to sync asks for nothing.
    press (panel->timeModeSwitch);
    tempo.bpm = 120.0;
    press (panel->timeModeSwitch);
    EXPECT_EQ (requests, 2);
    EXPECT_EQ (panel->bpmLabel.getText(), "120.0 BPM");
}

TEST_F (DelayPanelTest, SyncWithoutTempoOrCallbackOnlyReRanges)
{
    // Id 0 means no selection in a combo box. Entering sync has to fall back to id 12, or TIME
    // would have no division to show.
    panel->divisionBox.setSelectedId (0, juce::dontSendNotification);
    panel->setTimeSyncMode (true);
    EXPECT_EQ (panel->divisionBox.getSelectedId(), 12);
    EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "1/8 D");
    EXPECT_EQ (panel->bpmLabel.getText(), "-- BPM");
    EXPECT_EQ (delay.delayMs.load(), 375.0f);
}

TEST_F (DelayPanelTest, KnobsWriteTheDelay)
{
    float reported = -1.0f;
    panel->onFeedbackChanged = [&reported] (float v) { reported = v; };
    panel->feedbackKnob->slider.setValue (1.15, juce::sendNotificationSync);
    EXPECT_EQ (panel->feedbackKnob->valueLabel.getText(), "115%");
    EXPECT_FLOAT_EQ (delay.feedback.load(), 1.15f);
    EXPECT_FLOAT_EQ (reported, 1.15f);
    // 0.29 has no exact binary form, and times 100 it can land just below 29. Cutting that off
    // would show 28%, so this value guards the percentage text.
    panel->feedbackKnob->slider.setValue (0.29, juce::sendNotificationSync);
    EXPECT_EQ (panel->feedbackKnob->valueLabel.getText(), "29%");   // what the knob holds, not 28.999...
    EXPECT_FLOAT_EQ (delay.feedbackGlide.load(), 0.05f);

    panel->wetKnob->slider.setValue (0.4, juce::sendNotificationSync);
    panel->toneKnob->slider.setValue (0.6, juce::sendNotificationSync);
    panel->outputKnob->slider.setValue (0.8, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (delay.mix.load(), 0.4f);
    EXPECT_FLOAT_EQ (delay.damp.load(), 0.6f);
    EXPECT_FLOAT_EQ (delay.output.load(), 0.8f);
    EXPECT_EQ (panel->wetKnob->valueLabel.getText(), "0.40");
}

TEST_F (DelayPanelTest, ButtonsWriteTheDelay)
{
    // DELAY off dims the whole panel and leaves the rest alone.
    press (panel->onButton);
    EXPECT_FALSE (delay.enabled.load());
    EXPECT_FLOAT_EQ (panel->getAlpha(), 0.4f);
    EXPECT_FLOAT_EQ (delay.feedback.load(), 0.31f);
    press (panel->onButton);
    EXPECT_TRUE (delay.enabled.load());
    EXPECT_FLOAT_EQ (panel->getAlpha(), 1.0f);

    // S+H off puts the wobbled length back on the target at once.
    press (panel->sandHButton);
    EXPECT_TRUE (delay.sandHOn.load());
    // Plants a length that differs from the target of 18000 samples, so the check after the second
    // press can tell a reset from a value that never moved.
    delay.sandHDelaySamples.store (1234);
    press (panel->sandHButton);
    EXPECT_FALSE (delay.sandHOn.load());
    EXPECT_EQ (delay.sandHDelaySamples.load(), delay.targetDelaySamples.load());

    press (panel->infButton);
    EXPECT_TRUE (delay.hold.load());
    // The glide is 0.05 while hold is on and 2.2 once it is released. Moving the feedback knob
    // sets 0.05 as well, as KnobsWriteTheDelay checks.
    EXPECT_FLOAT_EQ (delay.feedbackGlide.load(), 0.05f);
    press (panel->infButton);
    EXPECT_FALSE (delay.hold.load());
    EXPECT_FLOAT_EQ (delay.feedbackGlide.load(), 2.2f);

    press (panel->send2Button);
    EXPECT_TRUE (delay.send2.load());

    std::vector<std::array<bool, 3>> reports;
    // The callback receives the state of the three bands after the press, in the order low, mid,
    // top. LOW starts off and the other two on, so pressing LOW reports three times true and
    // pressing MID then clears the middle one.
    panel->onBandsChanged = [&reports] (bool l, bool m, bool t) { reports.push_back ({ l, m, t }); };
    press (panel->bandLowButton);
    press (panel->bandMidButton);
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_EQ (reports[0], (std::array<bool, 3> { true, true, true }));
    EXPECT_EQ (reports[1], (std::array<bool, 3> { true, false, true }));
    EXPECT_TRUE (delay.bandLow.load());
    EXPECT_FALSE (delay.bandMid.load());
    EXPECT_FALSE (delay.hpOn.load());   // LOW open: nothing cut at the bottom
}

TEST_F (DelayPanelTest, RefreshFollowsTheProcessor)
{
    // The processor is changed behind the panel's back, so the controls can agree with it only
    // through updateFromProcessor().
    delay.setTime (250.0f);
    delay.setFeedback (0.5f);
    delay.mix.store (std::numeric_limits<float>::quiet_NaN());
    delay.send1.store (true);
    delay.bandLow.store (true);
    delay.hold.store (true);
    delay.enabled.store (false);
    panel->updateFromProcessor();
    EXPECT_EQ (panel->timeKnob->slider.getValue(), 250.0);
    EXPECT_EQ (panel->feedbackKnob->valueLabel.getText(), "50%");
    EXPECT_EQ (panel->wetKnob->slider.getValue(), 1.0);   // not a number reads as the default
    EXPECT_TRUE (panel->send1Button.getToggleState());
    EXPECT_TRUE (panel->bandLowButton.getToggleState());
    EXPECT_TRUE (panel->infButton.getToggleState());
    EXPECT_FALSE (panel->onButton.getToggleState());
    EXPECT_FLOAT_EQ (panel->getAlpha(), 0.4f);
    // A NaN is unequal even to itself, so isnan() is needed. If the refresh sent slider
    // notifications, the default shown on the WET knob would have replaced the NaN.
    EXPECT_TRUE (std::isnan (delay.mix.load()));   // a refresh writes nothing back
}

TEST_F (DelayPanelTest, ExpandedLayoutAt600x170)
{
    // The flag is set before the size, because setSize() triggers the layout and the layout reads
    // the flag.
    panel->expanded = true;
    panel->setSize (600, 170);
    EXPECT_EQ (boundsOf (panel->onButton), juce::Rectangle<int> (6, 7, 70, 24));
    EXPECT_EQ (boundsOf (panel->presetButton), juce::Rectangle<int> (86, 7, 120, 24));
    EXPECT_EQ (boundsOf (panel->prevPresetButton), juce::Rectangle<int> (212, 7, 18, 24));
    EXPECT_EQ (boundsOf (panel->nextPresetButton), juce::Rectangle<int> (230, 7, 18, 24));
    EXPECT_EQ (boundsOf (panel->tapButton), juce::Rectangle<int> (12, 35, 34, 20));
    EXPECT_EQ (boundsOf (panel->bpmLabel), juce::Rectangle<int> (52, 34, 56, 22));
    EXPECT_EQ (boundsOf (panel->bandLowButton), juce::Rectangle<int> (268, 35, 38, 20));
    EXPECT_EQ (boundsOf (panel->bandMidButton), juce::Rectangle<int> (308, 35, 38, 20));
    EXPECT_EQ (boundsOf (panel->bandTopButton), juce::Rectangle<int> (348, 35, 38, 20));
    EXPECT_EQ (boundsOf (panel->tapeCharacterButton), juce::Rectangle<int> (398, 35, 120, 20));
    // The five knobs stand 103 pixels apart and are 66 wide, which leaves 37 between neighbours
    // for the value of each.
    const int xs[] = { 41, 144, 247, 350, 453 };
    KnobComponent* knobs[] = { panel->timeKnob.get(), panel->feedbackKnob.get(), panel->wetKnob.get(),
                               panel->toneKnob.get(), panel->outputKnob.get() };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (boundsOf (*knobs[i]), juce::Rectangle<int> (xs[i], 64, 66, 98)) << i;
    EXPECT_EQ (boundsOf (panel->outputMeter), juce::Rectangle<int> (528, 78, 52, 84));
    EXPECT_EQ (boundsOf (panel->timeModeSwitch), juce::Rectangle<int> (32, 64, 29, 86));
    // These controls stay usable from code but take no room on the face: an empty rectangle means
    // they can be neither seen nor hit.
    for (juce::Component* hidden : { (juce::Component*) &panel->infButton, (juce::Component*) &panel->sandHButton,
                                     (juce::Component*) &panel->send1Button, (juce::Component*) &panel->send2Button,
                                     (juce::Component*) &panel->syncButton, (juce::Component*) &panel->divisionBox,
                                     (juce::Component*) &panel->dotButton, (juce::Component*) &panel->saveButton,
                                     (juce::Component*) &panel->loadButton, (juce::Component*) &panel->initButton })
        EXPECT_TRUE (hidden->getBounds().isEmpty());

    // The lever overlaps TIME's left edge; it lies above the knob, so a press there throws it.
    panel->setVisible (true);
    const auto& kids = panel->getChildren();
    EXPECT_GT (kids.indexOf (&panel->timeModeSwitch), kids.indexOf (panel->timeKnob.get()));
    // The lever covers x 32 to 61 and TIME starts at 41, so x 45 lies inside both. Child order
    // decides which one gets the press.
    EXPECT_EQ (panel->getComponentAt (45, 100), &panel->timeModeSwitch);

    // Too small to lay out: nothing moves.
    panel->setSize (19, 170);
    EXPECT_EQ (boundsOf (panel->onButton), juce::Rectangle<int> (6, 7, 70, 24));
}

TEST_F (DelayPanelTest, CollapsedFaceAndGlyph)
{
    int toggles = 0;
    panel->onCollapseToggled = [&toggles] { ++toggles; };
    panel->setSize (600, 38);
    EXPECT_FALSE (panel->expanded);
    EXPECT_EQ (panel->summaryText(), juce::String::fromUTF8 ("TIME 375ms  \xe2\x80\xa2  FB 31%  \xe2\x80\xa2  WET 100%"));
    EXPECT_EQ (boundsOf (panel->onButton), juce::Rectangle<int> (6, 7, 70, 24));
    EXPECT_TRUE (panel->timeKnob->getBounds().isEmpty());
    EXPECT_TRUE (panel->timeModeSwitch.getBounds().isEmpty());   // never expanded yet

    // Collapsed the glyph box is centred: y from 6 to 32, x from 570 to 594.
    pressAt (*panel, 569, 20);
    EXPECT_EQ (toggles, 0);
    pressAt (*panel, 570, 20);
    EXPECT_EQ (toggles, 1);
    EXPECT_TRUE (panel->expanded);
    EXPECT_FALSE (panel->timeKnob->getBounds().isEmpty());

    // The last column and the first row of the box, since its right edge at 594 is exclusive.
    pressAt (*panel, 593, 6);
    EXPECT_EQ (toggles, 2);
    EXPECT_FALSE (panel->expanded);
    EXPECT_EQ (panel->timeModeSwitch.getBounds(), juce::Rectangle<int> (32, 36, 29, 62));   // kept from the last pass

    EXPECT_EQ (DelayPanel::litSegments (0.0f), 0);
    // The scale is not proportional to the level: 0.2 lights six segments and 0.9 twelve. NaN has
    // to light none.
    EXPECT_EQ (DelayPanel::litSegments (0.2f), 6);
    EXPECT_EQ (DelayPanel::litSegments (0.9f), 12);
    EXPECT_EQ (DelayPanel::litSegments (std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST_F (DelayPanelTest, TimerMirrorsSendsAndMeter)
{
    panel->getOutputLevel = [] { return 3.0f; };
    delay.send1.store (true);
    // Nothing calls a refresh here; the timer alone has to carry the send state to its button and
    // the level to the meter.
    pump (200);
    EXPECT_TRUE (panel->send1Button.getToggleState());
    EXPECT_FLOAT_EQ (panel->outputMeter.levelL.load(), 1.0f);   // held to 0..1
    EXPECT_FLOAT_EQ (panel->outputMeter.levelR.load(), 1.0f);
}
