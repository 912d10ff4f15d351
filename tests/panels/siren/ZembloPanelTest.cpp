/*
 * Drives the transistor voice's panel against a synth of its own, without the rest of the siren
 * panel. A knob's callback writes the synth's atomic fields, while refreshFromSynth and
 * updateRouteCells carry values the other way and must not write back. The synth does not notify
 * the panel, so a test that changes a field has to call one of these two before it looks at the
 * controls. Values set with dontSendNotification move a slider without its callback, which shows
 * which callback wrote a field.
 */
#include "SirenPanelTestSupport.h"

using namespace vxm::test;

namespace
{
class ZembloPanelTest : public LookTest
{
protected:
    // Setting the size lays out the children, so buttons and cells have bounds before a test
    // presses them.
    ZembloPanelTest() { panel.setSize (700, 230); }

    // Declared before the panel, which is built on it, so the synth exists first and is destroyed
    // last.
    DubSirenSynth synth;
    ZembloPanel panel { synth };
};
} // namespace

TEST_F (ZembloPanelTest, ChargeAndFallWriteBothAndDriveIsUnscaled)
{
    // The 1.0 is a marker. The fall knob moves silently to 900, so that value can only reach the
    // synth through the charge knob's callback, which writes both fields from both knobs.
    synth.transistorFall = 1.0f;
    panel.fallKnob->slider.setValue (900.0, juce::dontSendNotification);
    panel.chargeKnob->slider.setValue (250.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (synth.transistorCharge.load(), 250.0f);
    EXPECT_FLOAT_EQ (synth.transistorFall.load(), 900.0f);

    // The same check the other way round: the fall knob's callback has to replace the marker with
    // the 250 still on the charge knob.
    synth.transistorCharge = 1.0f;
    panel.fallKnob->slider.setValue (1200.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (synth.transistorCharge.load(), 250.0f);
    EXPECT_FLOAT_EQ (synth.transistorFall.load(), 1200.0f);

    panel.driveKnob->slider.setValue (8.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (synth.transistorDrive.load(), 8.0f);

    // Pairs a knob with the field it must write. Volume and decay go to the synth's general
    // fields, not to transistor ones.
    struct Case { KnobComponent* knob; double value; std::atomic<float>* field; };
    const Case cases[] = {
        { panel.frequencyKnob.get(), 600.0, &synth.transistorPitch }, { panel.depthKnob.get(), 30.0, &synth.transistorDepth },
        { panel.speedKnob.get(), 4.0, &synth.transistorRate },        { panel.toneKnob.get(), 2500.0, &synth.transistorTone },
        { panel.volumeKnob.get(), 0.4, &synth.volume },               { panel.shapeKnob.get(), 0.9, &synth.transistorShape },
        { panel.decayKnob.get(), 2.0, &synth.decay } };
    for (const auto& c : cases)
    {
        c.knob->slider.setValue (c.value, juce::sendNotificationSync);
        // The field is a float, so the double has to be narrowed the same way before comparing.
        // The component ID tells which knob failed.
        EXPECT_FLOAT_EQ (c.field->load(), (float) c.value) << c.knob->getComponentID();
    }

    // Mid travel of the skewed knobs.
    EXPECT_NEAR (panel.frequencyKnob->slider.proportionOfLengthToValue (0.5), 400.0, 1.0e-6);
    EXPECT_NEAR (panel.speedKnob->slider.proportionOfLengthToValue (0.5), 2.0, 1.0e-6);
    EXPECT_NEAR (panel.chargeKnob->slider.proportionOfLengthToValue (0.5), 300.0, 1.0e-6);
}

TEST_F (ZembloPanelTest, RouteCellsLightTheClampedRoute)
{
    // Each pair is a route in the synth and the cell to light: -1 lights cell 0 and 7 lights cell
    // 3.
    const std::pair<int, int> cases[] = { { -1, 0 }, { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 7, 3 } };
    for (auto [route, lit] : cases)
    {
        synth.transistorRoute = route;
        panel.updateRouteCells();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (panel.routeCells[(size_t) i]->selected, i == lit) << route;
    }
    EXPECT_EQ (synth.transistorRoute.load(), 7); // the highlight never writes

    // A press works in the opposite direction: it replaces the 7 in the synth and moves the light
    // from cell 3 to cell 1.
    pressOn (*panel.routeCells[1]);
    EXPECT_EQ (synth.transistorRoute.load(), 1);
    EXPECT_TRUE (panel.routeCells[1]->selected);
    EXPECT_FALSE (panel.routeCells[3]->selected);
}

TEST_F (ZembloPanelTest, RefreshShowsTheSynthClampedAndWritesNothing)
{
    // Before the first refresh the knobs show their defaults.
    synth.transistorPitch = 1000.0f;
    // The synth already holds 1000, but the knob stays at its default until a refresh.
    EXPECT_DOUBLE_EQ (panel.frequencyKnob->slider.getValue(), 250.0);

    // 0.5 lies below the drive knob's lowest value of 1.0, and the NaN below has no place on any
    // slider.
    synth.transistorDrive = 0.5f;
    synth.transistorRoute = 3;
    synth.transistorTone = std::numeric_limits<float>::quiet_NaN();
    panel.refreshFromSynth();
    EXPECT_DOUBLE_EQ (panel.frequencyKnob->slider.getValue(), 1000.0);
    EXPECT_DOUBLE_EQ (panel.driveKnob->slider.getValue(), 1.0);
    // The knob shows 1.0 while the synth keeps 0.5: the refresh moves the slider without running
    // the callback that would write the bounded value back.
    EXPECT_FLOAT_EQ (synth.transistorDrive.load(), 0.5f);
    EXPECT_DOUBLE_EQ (panel.toneKnob->slider.getValue(), 4000.0);
    EXPECT_TRUE (panel.routeCells[3]->selected);
    // The label has to be updated by the refresh too, even though the synth was not written.
    EXPECT_EQ (panel.driveKnob->valueLabel.getText(), "1.00");
}

TEST_F (ZembloPanelTest, HoldButtonsRaiseTheirFlagsWhileHeld)
{
    const std::pair<juce::TextButton*, std::atomic<bool>*> holds[] = {
        { &panel.fastButton, &synth.fastWailHeld }, { &panel.slowButton, &synth.slowWailHeld },
        { &panel.riseButton, &synth.riseHeld },     { &panel.diveButton, &synth.diveHeld } };
    for (auto [button, flag] : holds)
    {
        // The panel itself handles the buttons' mouse events, so the press is delivered to it with
        // the button as the event's component.
        pressOn (*button, &panel);
        EXPECT_TRUE (flag->load()) << button->getButtonText();
        // The flag follows the mouse button; nothing latches in the button itself.
        EXPECT_FALSE (button->getToggleState());
        // Released anywhere: the framework sends the release to the pressed button.
        panel.mouseUp (mouseOn (*button, { -50.0f, -50.0f }));
        EXPECT_FALSE (flag->load()) << button->getButtonText();
    }

    // RISE and DIVE together; a knob or the background raises nothing.
    pressOn (panel.riseButton, &panel);
    pressOn (panel.diveButton, &panel);
    EXPECT_TRUE (synth.riseHeld.load());
    EXPECT_TRUE (synth.diveHeld.load());
    panel.mouseDown (mouseOn (panel));
    panel.mouseDown (mouseOn (*panel.driveKnob));
    EXPECT_FALSE (synth.fastWailHeld.load());
}

TEST_F (ZembloPanelTest, LayoutPlacesTheColumnAndKnobRows)
{
    // The column ends at 530 + 160 = 690, which leaves 10 pixels at the right edge of the 700.
    EXPECT_EQ (panel.sweepBounds, juce::Rectangle<int> (530, 27, 160, 51));
    EXPECT_EQ (panel.performBounds.getY(), 91);
    EXPECT_EQ (panel.fastButton.getWidth(), 71);
    // The first cell sits 8 pixels right of and 10 below the corner of sweepBounds: 530 + 8 and 27
    // + 10.
    EXPECT_EQ (panel.routeCells[0]->getBounds(), juce::Rectangle<int> (538, 37, 33, 31));
    EXPECT_EQ (panel.frequencyKnob->getY(), 20);
    EXPECT_EQ (panel.decayKnob->getBottom(), 230 - 4);

    // 150 pixels are less than the 160 of the column alone. The width left for the knobs would be
    // negative, and it is held at 1.
    panel.setSize (150, 200);
    EXPECT_EQ (panel.frequencyKnob->getWidth(), 1);
}
