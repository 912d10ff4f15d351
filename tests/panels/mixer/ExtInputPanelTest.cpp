/*
 * Drives the external input panel through its buttons, dials and timer tick, and checks both
 * directions: what a control writes into the engine's inputs, echo and feedback killer, and what a
 * tick brings back to the panel. The fixture builds the panel when panel() is called, so engine
 * fields stored before that call are the state it opens on. Device tests choose an interface and
 * then press an input's button, since choosing alone opens nothing. Others call the static text,
 * segment and colour functions, or read positions after a change of size and mode.
 */
#include "panels/mixer/ExtInputPanelTestSupport.h"
#include "platform/MicrophonePermission.h"

#include <cmath>

using namespace vxm::test;
using vxm::platform::MicrophoneAccess;

using ExtInputPanelBasics = InputPanelTest;

//==============================================================================
// Opening the panel mid-set must not change what the audience hears.
TEST_F (ExtInputPanelBasics, CreatingThePanelWritesNoEngineField)
{
    // Stored before panel() builds the panel, so a constructor that pushed its own dial values
    // into the engine would be caught by the checks below.
    auto& in = h->inputs;
    in.micGain.store (2.5f);
    h->micEcho.enabled.store (false);
    h->micEcho.setFeedback (0.6f);
    h->micEcho.feedbackGlide.store (0.7f);
    in.hpfHz.store (150.0f);
    h->feedbackKiller.mode.store (2);
    ExternalInputs::HighPassCoefficients staged;
    // Empties the slot first: a design already waiting there would make the later tryTake succeed
    // and pass for one staged by the panel.
    in.hpfPending.tryTake (staged);

    auto& p = panel();
    EXPECT_FLOAT_EQ (in.micGain.load(), 2.5f);
    EXPECT_FALSE (h->micEcho.enabled.load());
    EXPECT_FLOAT_EQ (h->micEcho.feedback.load(), 0.6f);
    EXPECT_FLOAT_EQ (h->micEcho.feedbackGlide.load(), 0.7f);
    EXPECT_FLOAT_EQ (in.hpfHz.load(), 150.0f);
    EXPECT_EQ (h->feedbackKiller.mode.load(), 2);
    EXPECT_FALSE (in.hpfPending.tryTake (staged)) << "no new high-pass design";
    EXPECT_TRUE (in.inputDeviceName.isEmpty());

    // The dial opens on the engine's gain: 20 * log10 (2.5) is 7.96, shown as +8.0.
    EXPECT_EQ (p.micGainSlider.getTextFromValue (p.micGainSlider.getValue()), "+8.0 dB");
    EXPECT_DOUBLE_EQ (p.hpfSlider.getValue(), 150.0);
    EXPECT_EQ (p.fbSensitivity, 2);
    EXPECT_EQ (p.micGainSlider.getProperties()["midiParam"].toString(), "mic_gain");

    // DELAY lit is heard: the echo processor the engine starts switched off comes on.
    pressButton (p.delayButton);
    EXPECT_TRUE (in.micDelaySendOn.load());
    EXPECT_TRUE (h->micEcho.enabled.load());
    pressButton (p.delayButton);
    EXPECT_FALSE (in.micDelaySendOn.load());
}

TEST_F (ExtInputPanelBasics, ValueTexts)
{
    struct Case
    {
        juce::String text, expected;
    };
    // Decibels are rounded: a threshold of 0.02 is -33.98 dB and reads -34. Percentages and
    // milliseconds are cut instead, so 0.339 reads 33% and 375.9 reads 375 ms. Very small values
    // get a fixed text: a gain of 0.001, which is -60 dB, reads -inf, and a peak of 0.0009 reads
    // as dashes.
    const Case cases[] {
        { ExtInputPanel::micGainText (0.001), "-inf dB" },
        { ExtInputPanel::micGainText (0.0), "-inf dB" },
        { ExtInputPanel::micGainText (0.5), "-6.0 dB" },
        { ExtInputPanel::micGainText (1.0), "+0.0 dB" },
        { ExtInputPanel::micGainText (2.5), "+8.0 dB" },
        { ExtInputPanel::percentText (0.339), "33%" },
        { ExtInputPanel::percentText (0.5), "50%" },
        { ExtInputPanel::echoTimeText (375.9), "375 ms" },
        { ExtInputPanel::echoTimeText (1500.0), "1.50 s" },
        { ExtInputPanel::thresholdText (0.02), "-34 dB" },
        { ExtInputPanel::thresholdText (0.005), "-46 dB" },
        { ExtInputPanel::thresholdText (0.3), "-10 dB" },
        { ExtInputPanel::frequencyText (120.0), "120 Hz" },
        { ExtInputPanel::frequencyText (40.4), "40 Hz" },
        { ExtInputPanel::peakText (0.0009f), "-- dB" },
        { ExtInputPanel::peakText (0.5f), "-6.0 dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.text, c.expected);

    // The knobs and dials show them.
    auto& p = panel();
    // The synchronous notification runs the dial's listeners before setValue returns, so the label
    // and the engine can be read on the next lines.
    p.echoTimeKnob->slider.setValue (1500.0, juce::sendNotificationSync);
    EXPECT_EQ (p.echoTimeKnob->valueLabel.getText(), "1.50 s");
    EXPECT_FLOAT_EQ (h->micEcho.delayMs.load(), 1500.0f);
    p.echoLevelKnob->slider.setValue (0.339, juce::sendNotificationSync);
    EXPECT_EQ (p.echoLevelKnob->valueLabel.getText(), "33%");
    p.micGainSlider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (p.micGainSlider.getTextFromValue (0.5), "-6.0 dB");
    EXPECT_FLOAT_EQ (h->inputs.micGain.load(), 0.5f);
    p.line1GainSlider.setValue (3.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (h->inputs.line1Gain.load(), 3.0f);
    // A line's gain reads as a plain factor with two decimals, unlike the mic's, which reads in
    // decibels.
    EXPECT_EQ (p.line1GainSlider.getTextFromValue (3.0), "3.00");
}

TEST_F (ExtInputPanelBasics, HighPassStagesTheButterworthDesign)
{
    struct Case
    {
        double hz;
        float b0, b1, b2, a1, a2;
    };
    // Second-order high-pass coefficients scaled so that a0 is 1, for 48 kHz. At 120 Hz, K = tan
    // (pi * 120 / 48000) = 0.007854 and b0 = 1 / (1 + sqrt (2) * K + K * K) = 0.988954; b1 is -2 *
    // b0 and b2 equals b0.
    const Case cases[] {
        { 120.0, 0.988954f, -1.977908f, 0.988954f, -1.977786f, 0.978031f },
        { 40.0, 0.996304f, -1.992609f, 0.996304f, -1.992595f, 0.992623f },
    };
    auto& p = panel();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        // Moves the dial away silently first: a JUCE slider set to the value it already has
        // notifies nobody, so a dial already standing at this frequency would stage no design.
        p.hpfSlider.setValue (c.hz + 7.0, juce::dontSendNotification);
        p.hpfSlider.setValue (c.hz, juce::sendNotificationSync);
        ExternalInputs::HighPassCoefficients k {};
        // Taking the design also empties the slot, so the next case cannot pass on a leftover.
        ASSERT_TRUE (h->inputs.hpfPending.tryTake (k));
        const float expected[] { c.b0, c.b1, c.b2, c.a1, c.a2 };
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR (k[(size_t) i], expected[i], 2.0e-6f) << i;
        EXPECT_FLOAT_EQ (h->inputs.hpfHz.load(), (float) c.hz);
    }
}

//==============================================================================
// How switching an input meets the device, the system's microphone gate and
// the performer's other inputs.
TEST_F (ExtInputPanelBasics, DevicePolicy)
{
    enum class Step { none, micOn, line1OffAgain };
    struct Case
    {
        const char* what;
        const char* device;      // nullptr: none chosen
        MicrophoneAccess access;
        // The answer given if the panel has to ask for access. It is true in every row, so the
        // undecided row ends with the device open.
        bool grant;
        Step extra;              // what happens after LINE 1 ON
        bool lineOn, open, running; // right after the press and the extra step
        // Read after messages have been pumped, when a pending answer about the microphone has
        // come in.
        bool openAfterAnswer;
        // Calls to onInputDeviceEvent by the end of the row; only denied access expects one.
        int alerts;
        // Whether the panel puts up its own notice: a device that fails to open does this, denied
        // access does not.
        bool notice;
    };
    // Rows differ in when the line gives up. A broken device or denied access leaves it off right
    // after the press, while an undecided permission leaves it on with the device still closed,
    // and the device opens once the answer is in.
    const Case cases[] {
        { "no device", nullptr, MicrophoneAccess::authorised, true, Step::none, false, false, false, false, 0, false },
        { "opens", "Fake Stereo", MicrophoneAccess::authorised, true, Step::none, true, true, true, true, 0, false },
        { "off alone closes", "Fake Stereo", MicrophoneAccess::authorised, true, Step::line1OffAgain, false, false,
          false, false, 0, false },
        { "mic keeps it", "Fake Stereo", MicrophoneAccess::authorised, true, Step::micOn, false, true, true, true, 0,
          false },
        { "broken", "Fake Broken", MicrophoneAccess::authorised, true, Step::none, false, false, false, false, 0, true },
        { "denied", "Fake Stereo", MicrophoneAccess::denied, true, Step::none, false, false, false, false, 1, false },
        { "undecided", "Fake Stereo", MicrophoneAccess::notDetermined, true, Step::none, true, false, false, true, 0,
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Lives until the end of the loop body, so an answer delivered by the pumping below still
        // falls under this row's access setting.
        vxm::platform::ScopedMicrophoneAccess access (c.access, c.grant);
        // Clears what the row before left behind: the panel, the three input flags, the open
        // device and its stored name. The panel() call below then builds a new one over an engine
        // with nothing chosen.
        panelPtr.reset();
        h.prepare (48000.0, 256);
        for (auto* flag : { &h->inputs.micOn, &h->inputs.line1On, &h->inputs.line2On })
            flag->store (false);
        h->inputCapture.closeDevice();
        h->inputs.inputDeviceName = {};
        int alerts = 0;
        h->onInputDeviceEvent = [&] { ++alerts; };

        auto& p = panel();
        if (c.device != nullptr)
            chooseDevice (c.device);
        EXPECT_FALSE (isOpen()) << "choosing alone opens nothing";

        // The line becomes available only with an open device; the test
        // presses it as a performer would once it is.
        p.line1OnButton.setEnabled (true);
        pressButton (p.line1OnButton);
        if (c.extra == Step::micOn)
        {
            pressButton (p.micOnButton);
            ASSERT_TRUE (h->inputs.micOn.load());
            pressButton (p.line1OnButton);
        }
        else if (c.extra == Step::line1OffAgain)
        {
            ASSERT_TRUE (isOpen());
            pressButton (p.line1OnButton);
        }

        EXPECT_EQ (h->inputs.line1On.load(), c.lineOn);
        EXPECT_EQ (p.line1OnButton.getToggleState(), c.lineOn) << "the button shows the engine's flag";
        EXPECT_EQ (isOpen(), c.open);
        EXPECT_EQ (h->inputs.inputRunning.load(), c.running);
        EXPECT_EQ (p.deviceNotice.isNotEmpty(), c.notice);
        if (c.notice)
        {
            EXPECT_TRUE (p.deviceNotice.contains (c.device)) << "the notice names the device";
            // Lays the panel out again so that the notice's area can be read; it has to start
            // below the device box.
            p.resized();
            EXPECT_FALSE (p.deviceNoticeArea.isEmpty());
            EXPECT_GT (p.deviceNoticeArea.getY(), (float) p.deviceBox.getBottom() - 1.0f);
        }

        // Lets the answer to an undecided permission arrive. In the other rows the columns before
        // and after agree, so nothing may change here.
        pumpFor (20);
        EXPECT_EQ (isOpen(), c.openAfterAnswer);
        EXPECT_EQ (h->inputs.inputRunning.load(), c.openAfterAnswer);
        EXPECT_EQ (alerts, c.alerts);
    }
}

TEST_F (ExtInputPanelBasics, ANoticeGoesOnceAnInputOpens)
{
    auto& p = panel();
    chooseDevice ("Fake Broken");
    pressButton (p.micOnButton);
    EXPECT_FALSE (h->inputs.micOn.load());
    EXPECT_FALSE (p.micOnButton.getToggleState());
    EXPECT_TRUE (p.deviceNotice.contains ("Fake Broken"));

    p.setMode (1);
    // The notice pushes the card down, so this position is the measure for the check that the card
    // moves up again once the notice has gone.
    const float cardTopWithNotice = p.micCard.getY();
    chooseDevice ("Fake Stereo");
    pressButton (p.micOnButton);
    EXPECT_TRUE (h->inputs.micOn.load());
    EXPECT_TRUE (p.deviceNotice.isEmpty());
    EXPECT_LT (p.micCard.getY(), cardTopWithNotice);
}

TEST_F (ExtInputPanelBasics, ANewInterfaceShowsAtTheNextOpening)
{
    auto& p = panel();
    const int before = p.deviceBox.getNumItems();
    EXPECT_EQ (before, 5);
    chooseDevice ("Fake Eight");

    // The device list is asked again at each opening; the choice stays.
    p.deviceNames.clear();
    // Names and box are emptied by hand, so the entries and the chosen name can only come back
    // through refreshDeviceList(). Clearing without a notification keeps this from counting as a
    // choice by the user.
    p.deviceBox.clear (juce::dontSendNotification);
    p.refreshDeviceList();
    EXPECT_EQ (p.deviceBox.getNumItems(), before);
    EXPECT_EQ (p.deviceBox.getText(), "Fake Eight");
    EXPECT_EQ (p.deviceBox.getTextWhenNothingSelected(), "NO INPUT DEVICE");
}

//==============================================================================
TEST_F (ExtInputPanelBasics, InfHoldsTheEchoWithItsGlides)
{
    auto& p = panel();
    auto& echo = h->micEcho;

    // Holding sets a short glide of 0.05 and letting go a long one of 2.2, but the long one is
    // written only if the echo really was holding.
    pressButton (p.infButton);
    EXPECT_TRUE (echo.hold.load());
    EXPECT_FLOAT_EQ (echo.feedbackGlide.load(), 0.05f);

    pressButton (p.infButton);
    EXPECT_FALSE (echo.hold.load());
    EXPECT_FLOAT_EQ (echo.feedbackGlide.load(), 2.2f);

    // Off while the echo was not holding keeps the glide.
    echo.feedbackGlide.store (0.7f);
    // Lights the button without telling the panel, so the button is on while echo.hold is off. The
    // press that follows is then a release with nothing to release.
    p.infButton.setToggleState (true, juce::dontSendNotification);
    pressButton (p.infButton);
    EXPECT_FALSE (echo.hold.load());
    EXPECT_FLOAT_EQ (echo.feedbackGlide.load(), 0.7f);

    // The timer shows a hold set elsewhere.
    echo.hold.store (true);
    tick();
    EXPECT_TRUE (p.infButton.getToggleState());
}

TEST_F (ExtInputPanelBasics, TapTempoOnThePanelClock)
{
    auto& p = panel();
    p.tapAt (10000.0);
    p.tapAt (10500.0);
    p.tapAt (11000.0);
    EXPECT_FLOAT_EQ (h->micEcho.delayMs.load(), 500.0f);
    // The new gap of 700 ms is averaged half and half with the running 500, which gives 600; a
    // plain mean of the three gaps would give 567.
    p.tapAt (11700.0);
    EXPECT_FLOAT_EQ (h->micEcho.delayMs.load(), 600.0f);
    EXPECT_EQ (p.echoTimeKnob->valueLabel.getText(), "600 ms");

    // Too slow or too quick: nothing changes and the average starts again.
    p.tapAt (14700.0);
    EXPECT_FLOAT_EQ (h->micEcho.delayMs.load(), 600.0f);
    p.tapAt (14790.0);
    EXPECT_FLOAT_EQ (h->micEcho.delayMs.load(), 600.0f);
    EXPECT_DOUBLE_EQ (p.tapAverageMs, 0.0);
    // The average was cleared, so this gap counts alone. 2500 ms is still accepted as a tempo, but
    // the delay written for it stops at 2000.
    p.tapAt (17290.0);
    EXPECT_FLOAT_EQ (h->micEcho.delayMs.load(), 2000.0f);

    // TAP itself reads the panel's clock.
    clockMs = 50000.0;
    // Far more than any accepted gap has passed since the tap at 17290, so this press only starts
    // a new count and the next one, 400 ms on, sets the delay.
    pressButton (p.tapButton);
    clockMs += 400.0;
    pressButton (p.tapButton);
    EXPECT_FLOAT_EQ (h->micEcho.delayMs.load(), 400.0f);
}

TEST_F (ExtInputPanelBasics, SensitivityWhileFeedbackKillIsOffIsStoredUnlit)
{
    auto& p = panel();
    juce::TextButton* buttons[] { &p.fbLowButton, &p.fbMedButton, &p.fbHighButton };
    for (int s = 0; s < 3; ++s)
    {
        SCOPED_TRACE (s);
        // With the kill switched off a press still stores the sensitivity in both engine and
        // panel, but all three buttons stay unlit and faded to 0.4.
        pressButton (*buttons[s]);
        EXPECT_EQ (h->feedbackKiller.mode.load(), s);
        EXPECT_EQ (p.fbSensitivity, s);
        for (auto* b : buttons)
        {
            EXPECT_FALSE (b->getToggleState());
            EXPECT_NEAR (HalvaneLookAndFeel::fadeOf (*b), 0.4f, 0.01f);
        }
    }

    // The loop ended on index 2, so switching the kill on must light the third button alone and
    // lift the fade from all three.
    pressButton (p.fbKillButton);
    EXPECT_TRUE (h->feedbackKiller.enabled.load());
    EXPECT_TRUE (p.fbHighButton.getToggleState());
    EXPECT_FALSE (p.fbLowButton.getToggleState() || p.fbMedButton.getToggleState());
    for (auto* b : buttons)
        EXPECT_FLOAT_EQ (HalvaneLookAndFeel::fadeOf (*b), 1.0f);
}

TEST_F (ExtInputPanelBasics, TogglesWriteTheEngine)
{
    auto& p = panel();
    auto& in = h->inputs;
    pressButton (p.muteButton);
    EXPECT_TRUE (in.micMute.load());
    pressButton (p.gateButton);
    EXPECT_TRUE (in.gateOn.load());
    // The gate's state is mirrored in a property of its threshold dial, which has to follow a
    // press here and a tick at the end of the test.
    EXPECT_FALSE ((bool) p.gateThresholdSlider.getProperties()["ringDimmed"]);
    pressButton (p.hpfButton);
    EXPECT_TRUE (in.hpfOn.load());
    pressButton (p.reverbButton);
    EXPECT_TRUE (in.micReverbSendOn.load());
    p.reverbLevelKnob->slider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (in.micReverbSend.load(), 0.5f);
    p.gateThresholdSlider.setValue (0.1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (in.gateThreshold.load(), 0.1f);
    p.echoFeedbackKnob->slider.setValue (0.9, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (h->micEcho.feedback.load(), 0.9f);

    // Flags changed elsewhere show at the next tick.
    in.gateOn.store (false);
    in.micMute.store (false);
    tick();
    EXPECT_FALSE (p.gateButton.getToggleState());
    EXPECT_FALSE (p.muteButton.getToggleState());
    EXPECT_TRUE ((bool) p.gateThresholdSlider.getProperties()["ringDimmed"]);
}

//==============================================================================
TEST_F (ExtInputPanelBasics, StereoInterfaceFillsTheChannelBoxes)
{
    auto& p = panel();
    tick();
    for (auto* box : { &p.micChannelBox, &p.line1LeftBox, &p.line1RightBox, &p.line2LeftBox, &p.line2RightBox })
    {
        EXPECT_EQ (box->getNumItems(), 0);
        EXPECT_FALSE (box->isEnabled());
    }
    EXPECT_FALSE (p.line1Available || p.line2Available);

    chooseDevice ("Fake Stereo");
    pressButton (p.micOnButton);
    ASSERT_TRUE (isOpen());
    tick();

    EXPECT_EQ (p.line1LeftBox.getText(), "L Input 1");
    EXPECT_EQ (p.line1RightBox.getText(), "R Input 2");
    EXPECT_EQ (p.line1LeftBox.getItemText (1), "L Input 2");
    EXPECT_EQ (p.line2LeftBox.getSelectedId(), 0);
    EXPECT_EQ (p.line2RightBox.getSelectedId(), 0);
    EXPECT_EQ (p.line2LeftBox.getText(), "");
    EXPECT_EQ (p.micChannelBox.getText(), "Input 1");
    EXPECT_EQ (p.micChannelBox.getNumItems(), 2);
    EXPECT_TRUE (p.line1Available);
    EXPECT_TRUE (p.line1OnButton.isEnabled());
    EXPECT_FALSE (p.line2Available);
    EXPECT_FALSE (p.line2OnButton.isEnabled());
    EXPECT_FALSE (p.line2GainSlider.isEnabled());

    p.setMode (2);
    EXPECT_TRUE (p.line1NoticeArea.isEmpty());
    EXPECT_FALSE (p.line2NoticeArea.isEmpty()) << "\"Needs a 3+ channel interface\"";

    // A pick on the second channel goes to the engine.
    p.micChannelBox.setSelectedId (2, juce::sendNotificationSync);
    // Item ids start at 1, because a JUCE combo box keeps 0 for no selection, while the engine
    // counts channels from 0: id 2 is channel 1.
    EXPECT_EQ (h->inputs.micChannel.load(), 1);
}

TEST_F (ExtInputPanelBasics, FromEightToStereoWithLine2On)
{
    auto& p = panel();
    chooseDevice ("Fake Eight");
    pressButton (p.micOnButton);
    p.setMode (2);
    tick();
    ASSERT_TRUE (p.line2Available);
    pressButton (p.line2OnButton);
    ASSERT_TRUE (h->inputs.line2On.load());
    EXPECT_FALSE ((bool) p.line2GainSlider.getProperties()["ringDimmed"]);

    chooseDevice ("Fake Stereo");
    tick();
    EXPECT_FALSE (p.line2Available);
    EXPECT_FALSE (p.line2OnButton.isEnabled());
    EXPECT_FALSE (p.line2GainSlider.isEnabled());
    EXPECT_TRUE ((bool) p.line2GainSlider.getProperties()["ringDimmed"]);
    EXPECT_FALSE (p.line2NoticeArea.isEmpty());
    EXPECT_TRUE (h->inputs.line2On.load()) << "the engine keeps line 2 on";
    EXPECT_EQ (h->inputs.line2LeftChannel.load(), 2) << "the pick stays stored";
}

//==============================================================================
TEST_F (ExtInputPanelBasics, MeterSegmentsAndPeakColours)
{
    // 0.5, 1.0 and 2.0 lie 6 dB apart and light 18, 21 and 24 segments, so a segment is worth 2
    // dB. On that scale 0.004, about -48 dB, would come out at -3 and is held at 0.
    const std::pair<float, int> segments[] { { 1.0f, 21 }, { 0.5f, 18 }, { 2.0f, 24 }, { 0.004f, 0 }, { 0.0f, 0 } };
    for (auto [level, lit] : segments)
        EXPECT_EQ (ExtInputPanel::litSegments (level), lit) << level;

    // 17 and 18 stand on either side of the change from green to amber; 22 and 24 are samples from
    // the two bands above.
    EXPECT_EQ (ExtInputPanel::segmentColour (17), juce::Colour (0xff3cb43c));
    EXPECT_EQ (ExtInputPanel::segmentColour (18), juce::Colour (0xffcc9020));
    EXPECT_EQ (ExtInputPanel::segmentColour (22), juce::Colour (0xffd06028));
    EXPECT_EQ (ExtInputPanel::segmentColour (24), juce::Colour (0xffdd3030));

    EXPECT_EQ (ExtInputPanel::peakColour (0.95f, true, true), juce::Colour (0xffcc2020));
    EXPECT_EQ (ExtInputPanel::peakColour (0.7f, true, true), juce::Colour (0xffff9800));
    // A moderate level takes its colour from the two flags: green with both set, one grey without
    // the second argument's flag and a lighter grey without the third's. At 0.95 the red stays
    // even with the last flag off.
    EXPECT_EQ (ExtInputPanel::peakColour (0.5f, true, true), juce::Colour (vxm::look::palette.green));
    EXPECT_EQ (ExtInputPanel::peakColour (0.5f, false, true), juce::Colour (0xff666666));
    EXPECT_EQ (ExtInputPanel::peakColour (0.95f, true, false), juce::Colour (0xffcc2020));
    EXPECT_EQ (ExtInputPanel::peakColour (0.5f, true, false), juce::Colour (0xffaaaaaa));
}

TEST_F (ExtInputPanelBasics, MeterBallistics)
{
    auto& p = panel();
    h->inputs.micLevel.store (0.5f);
    tick();
    EXPECT_FLOAT_EQ (p.micLevel, 0.5f) << "a rise shows at once";
    h->inputs.micLevel.store (0.0f);
    // The fall is exponential with a time constant of 0.13 s: exp (-0.016 / 0.13) is 0.884, and
    // 0.5 times that is 0.442.
    tick (16.0);
    EXPECT_NEAR (p.micLevel, 0.442f, 0.001f);

    // A long gap falls as 0.1 s at most.
    p.micLevel = 1.0f;
    // Taken in full, 250 ms would leave 0.146; counted as 0.1 s it leaves 0.463.
    tick (250.0);
    EXPECT_NEAR (p.micLevel, std::exp (-0.1 / 0.13), 1.0e-4);

    p.micLevel = 1.0f;
    int ticks = 0;
    // An exponential fall gets no lower than ever smaller fractions, so the panel has to snap to 0
    // at some point. 1.2 s corresponds to a level of about 0.0001, or some 75 ticks; the limit of
    // 200 ends the loop if the snap never comes.
    while (p.micLevel > 0.0f && ticks < 200)
    {
        tick (16.0);
        ++ticks;
    }
    EXPECT_NEAR (ticks * 0.016, 1.2, 0.05);
}

// The engine no longer writes a switched-off line's peaks; the meter must still fall dark.
TEST_F (ExtInputPanelBasics, ALineSwitchedOffFallsDark)
{
    auto& p = panel();
    chooseDevice ("Fake Stereo");
    pressButton (p.micOnButton);
    tick();
    pressButton (p.line1OnButton);
    ASSERT_TRUE (h->inputs.line1On.load());

    const auto tone = makeSine (440.0, 48000.0, 48000, 0.5f);
    renderWithInput (h, *type.current, tone, 4800);
    tick();
    EXPECT_GT (p.line1LevelLeft, 0.2f);

    pressButton (p.line1OnButton);
    ASSERT_FALSE (h->inputs.line1On.load());
    ASSERT_TRUE (isOpen()) << "the mic keeps the device open";
    // The tone keeps arriving while the line is off, so the engine's level has to decay in spite
    // of it. Each round also ticks, because the panel's own meter falls tick by tick, and it must
    // end at exactly 0.
    for (int i = 0; i < 100; ++i)
    {
        renderWithInput (h, *type.current, tone, 256);
        tick();
    }
    EXPECT_LT (h->inputs.line1LevelLeft.load(), 0.001f);
    EXPECT_EQ (p.line1LevelLeft, 0.0f);
    EXPECT_EQ (p.line1LevelRight, 0.0f);
}

//==============================================================================
TEST_F (ExtInputPanelBasics, LayoutOfTheThreeModes)
{
    auto& p = panel();
    p.setSize (300, 720);
    p.setMode (1);
    EXPECT_EQ (p.micCard.getY(), 88.0f);
    EXPECT_EQ (p.micCard.getBottom(), 632.0f);
    EXPECT_TRUE (p.line1Card.isEmpty() && p.line2Card.isEmpty());
    EXPECT_EQ (p.deviceBox.getY(), 48);
    // The tops within the mic section are measured from its card, which starts at 88.
    EXPECT_EQ (p.dynamicsTop, 88 + 15);
    EXPECT_EQ (p.fxTop, 88 + 179);
    EXPECT_EQ (p.micInputTop, 88 + 334);
    EXPECT_EQ (p.micChannelBox.getY(), 88 + 510);
    EXPECT_TRUE (p.micGainSlider.isVisible());
    EXPECT_FALSE (p.line1OnButton.isVisible());

    p.setSize (300, 820);
    p.setMode (2);
    EXPECT_TRUE (p.micCard.isEmpty());
    // A section that is not shown gets its top set back to 0, so no position from mode 1 survives
    // the change.
    EXPECT_EQ (p.dynamicsTop, 0);
    EXPECT_EQ (p.line1Card.getY(), 88.0f);
    EXPECT_EQ (p.line1Card.getBottom(), 424.0f) << "unavailable: the notice below";
    EXPECT_EQ (p.line2Card.getY(), 436.0f);
    EXPECT_EQ (p.line1InputTop, 88 + 87);
    EXPECT_EQ (p.line1InputBottom, 88 + 218);
    EXPECT_FALSE (p.micGainSlider.isVisible());
    EXPECT_TRUE (p.line2OnButton.isVisible());

    // Set by hand and laid out again. Without the notice the card is 96 shorter, ending at 328
    // instead of 424, and the second card moves up from 436 to 340, still 12 below it.
    p.line1Available = true;
    p.resized();
    EXPECT_EQ (p.line1Card.getBottom(), 328.0f);
    EXPECT_EQ (p.line2Card.getY(), 340.0f);
    EXPECT_EQ (p.line1OnButton.getBounds(), juce::Rectangle<int> (28, 88 + 22, 110, 22));

    // A mic section 440 wide.
    p.setSize (468, 720);
    p.setMode (1);
    // Margins of 14 on both sides leave 440 of the 468.
    const int x0 = 14;
    // Each button is centred in its column. This column starts 26 in and is 122 wide, so a button
    // of 74 has 24 spare on either side and lands at 14 + 26 + 24 = 64.
    EXPECT_EQ (p.fbKillButton.getX(), x0 + 26 + (122 - 74) / 2);
    EXPECT_EQ (p.hpfButton.getX(), x0 + 158 + (122 - 60) / 2);
    EXPECT_EQ (p.gateButton.getX(), x0 + 290 + (124 - 60) / 2);
    // The knobs are 92 wide at a pitch of 100, which puts the reverb's, the fourth in the row, 300
    // further right.
    EXPECT_EQ (p.echoLevelKnob->getBounds(), juce::Rectangle<int> (x0 + 24, 88 + 198, 92, 94));
    EXPECT_EQ (p.reverbLevelKnob->getX(), x0 + 24 + 3 * 100);
    EXPECT_EQ (p.micHeadingArea.getX(), (float) (x0 + 86));
    EXPECT_EQ (p.micOnButton.getBounds(), juce::Rectangle<int> (x0 + 80, 88 + 348 + 16 + 9, 56, 56));

    // Both sections side by side.
    p.setSize (700, 600);
    p.setMode (0);
    // Three gaps of 14 leave 658 of the 700, so each section gets 329.
    EXPECT_EQ (p.micCard.getWidth(), 329.0f);
    EXPECT_EQ (p.line1Card.getX(), 14.0f + 329.0f + 14.0f);
    EXPECT_TRUE (p.line2Card.isEmpty());
}

namespace
{
// Records the areas a component is asked to draw again.
class RepaintSpy : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++whole;
        // False makes JUCE stop the repaint here: it is counted but not passed on to the parent.
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return false;
    }
    void releaseResources() override {}

    // Full repaints carry no rectangle, so they are counted apart from the areas.
    int whole = 0;
    juce::RectangleList<int> areas;
};
} // namespace

// The panel redraws every 16 ms: a quiet tick draws nothing, a moving meter
// only its own strip.
TEST_F (ExtInputPanelBasics, TheTimerRepaintsOnlyWhatMoved)
{
    auto& p = panel();
    p.setVisible (true);
    p.setMode (1);
    // Two ticks let the panel settle, so that changes left over from opening it are not taken for
    // the quiet tick's.
    tick();
    tick();

    auto* spy = new RepaintSpy();
    // The component takes ownership of the spy, so the plain pointer is good only until the image
    // is replaced at the end of the test.
    p.setCachedComponentImage (spy);
    // Attaching the image asks for a repaint itself, so the record is cleared before the tick that
    // counts.
    spy->whole = 0;
    spy->areas.clear();
    tick();
    EXPECT_EQ (spy->whole, 0);
    EXPECT_TRUE (spy->areas.isEmpty());

    h->inputs.micLevel.store (0.5f);
    tick();
    EXPECT_EQ (spy->whole, 0);
    ASSERT_FALSE (spy->areas.isEmpty());
    const auto bounds = spy->areas.getBounds();
    // The meter and its read-out, and the two pixels around them that hold their edges.
    EXPECT_TRUE (p.micMeterArea.getSmallestIntegerContainer().getUnion (p.micPeakArea.getSmallestIntegerContainer())
                     .expanded (2).contains (bounds));
    p.setCachedComponentImage (nullptr);
}
