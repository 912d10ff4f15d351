#include "panels/mixer/ExtInputPanelTestSupport.h"

#include <cmath>
#include <limits>

using namespace vxm::test;

using ExtInputPanelHostile = InputPanelTest;

// Engine fields a broken session or a stray writer left out of range or not
// numbers: the panel shows sane values, writes nothing when it opens, and
// what it writes later is clamped.
TEST_F (ExtInputPanelHostile, OutOfRangeAndNonNumbersInTheEngine)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    auto& in = h->inputs;
    in.micGain.store (nan);
    in.micDelaySend.store (7.0f);
    in.micReverbSend.store (-inf);
    in.gateThreshold.store (inf);
    in.hpfHz.store (nan);
    in.line1Gain.store (-3.0f);
    h->micEcho.delayMs.store (nan);
    h->micEcho.feedback.store (inf);
    h->feedbackKiller.mode.store (9);
    in.micChannel.store (99);
    in.line1LeftChannel.store (-3);
    in.line2RightChannel.store (1 << 30);

    auto& p = panel();
    EXPECT_TRUE (std::isnan (in.micGain.load())) << "opening writes nothing";
    EXPECT_EQ (p.fbSensitivity, 2);
    for (auto* s : { &p.micGainSlider, &p.gateThresholdSlider, &p.hpfSlider, &p.line1GainSlider,
                     &p.echoTimeKnob->slider, &p.echoFeedbackKnob->slider, &p.echoLevelKnob->slider,
                     &p.reverbLevelKnob->slider })
    {
        EXPECT_TRUE (std::isfinite (s->getValue()));
        EXPECT_GE (s->getValue(), s->getMinimum());
        EXPECT_LE (s->getValue(), s->getMaximum());
    }
    EXPECT_FALSE (p.micGainSlider.getTextFromValue (p.micGainSlider.getValue()).containsIgnoreCase ("nan"));

    // Peaks that are not numbers show as silence.
    in.micLevel.store (nan);
    in.line1LevelLeft.store (inf);
    chooseDevice ("Fake Stereo");
    pressButton (p.micOnButton);
    tick();
    EXPECT_EQ (p.micLevel, 0.0f);
    EXPECT_EQ (p.line1LevelLeft, 0.0f);
    EXPECT_FALSE (ExtInputPanel::peakText (p.micLevel).containsIgnoreCase ("nan"));

    // Picks beyond the device: nothing selected, the lines unavailable, the picks kept.
    EXPECT_EQ (p.micChannelBox.getSelectedId(), 0);
    EXPECT_EQ (p.line1LeftBox.getSelectedId(), 0);
    EXPECT_FALSE (p.line1Available);
    EXPECT_FALSE (p.line2Available);
    EXPECT_EQ (in.micChannel.load(), 99);

    // What the controls write is clamped.
    p.micGainSlider.setValue (9.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (in.micGain.load(), 4.0f);
    p.echoLevelKnob->slider.setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (in.micDelaySend.load(), 0.25f);
    p.hpfSlider.setValue (5000.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (in.hpfHz.load(), 400.0f);

    // Drawn in every mode without trouble.
    for (int mode : { 0, 1, 2 })
    {
        p.setMode (mode);
        juce::Image image (juce::Image::ARGB, p.getWidth(), p.getHeight(), true);
        juce::Graphics g (image);
        p.paintEntireComponent (g, true);
    }

    // A panel squeezed to nothing lays out without negative sizes.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (20, 30), juce::Point<int> (60, 2000) })
    {
        p.setSize (size.x, size.y);
        for (int mode : { 0, 1, 2 })
        {
            p.setMode (mode);
            for (auto* c : p.getChildren())
                EXPECT_GE (juce::jmin (c->getWidth(), c->getHeight()), 0);
            EXPECT_GE (p.micCard.getHeight(), 0.0f);
        }
    }
}
