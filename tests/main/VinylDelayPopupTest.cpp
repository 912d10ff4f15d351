/*
 * Drives the five knobs of a VinylDelayPopup and checks that their values reach the delay's
 * atomics, and that a new popup starts from what those atomics hold. Two tests build the popup
 * directly on the fixture's delay; a third goes through launch and findOpen, with a real window
 * and call-out box. The last one uses the engine's own vinylDelay instead, so that knob writes and
 * rendering run on two threads at once.
 */
#include "main/VinylDelayPopup.h"
#include "panels/effects/EffectPanelTestSupport.h"
#include "support/EngineHarness.h"
#include "support/RealtimeRender.h"

#include <atomic>
#include <limits>
#include <thread>

using namespace vxm::test;

namespace
{
// Repeats until findOpen reports nothing, so more than one open popup is handled and none open is
// a no-op.
void closeOpenCallOuts()
{
    while (auto* popup = VinylDelayPopup::findOpen())
    {
        // dismiss only posts a message to the box. Without the pump below, the box would never get
        // to handle it and the loop would find the same popup again.
        if (auto* box = popup->findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
        pump (50);
    }
}

class VinylDelayPopupTest : public LookTest
{
protected:
    VinylDelayPopupTest()
    {
        HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);
        delay.prepare (48000.0);
    }

    // GoogleTest builds a new fixture for each test, so values written here do not carry over from
    // one test to the next.
    DelayProcessor delay;
};
} // namespace

TEST_F (VinylDelayPopupTest, FiveKnobsWriteTheDelayClamped)
{
    VinylDelayPopup popup (delay);
    ASSERT_EQ (popup.getWidth(), 520);
    ASSERT_EQ (popup.getHeight(), 120);
    EXPECT_EQ (popup.titleLabel.getText(), "VINYL STOP / REWIND DELAY");
    EXPECT_EQ (popup.titleLabel.getBounds(), juce::Rectangle<int> (0, 104, 520, 14));
    EXPECT_EQ (popup.titleLabel.findColour (juce::Label::textColourId), juce::Colour (vxm::look::palette.accent));

    struct Case
    {
        const char* title;
        double lo, hi;
        std::function<float()> read;
    };
    // In the order of popup.knobs, since the loop below pairs the two by index.
    const Case cases[] = {
        { "RATE ms", 1.0, 2000.0, [this] { return delay.delayMs.load(); } },
        { "FEEDBACK", 0.0, 0.98, [this] { return delay.feedback.load(); } },
        { "WET", 0.0, 1.0, [this] { return delay.mix.load(); } },
        { "TONE", 0.0, 1.0, [this] { return delay.damp.load(); } },
        { "OUTPUT", 0.0, 1.0, [this] { return delay.output.load(); } },
    };
    for (int i = 0; i < VinylDelayPopup::numKnobs; ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.title);
        auto& knob = *popup.knobs[(size_t) i];
        EXPECT_EQ (knob.titleLabel.getText(), c.title);
        // Columns are 96 apart and 88 wide, which leaves a gap of 8: the last knob spans x 396 to
        // 484 of the 520. Its foot at y 99 stays above the title line at 104.
        EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (12 + 96 * i, 4, 88, 95));
        EXPECT_TRUE (knob.titleOnTop);
        EXPECT_EQ (knob.slider.getComponentID(), "dots");
        EXPECT_EQ (knob.suffix, "");
        EXPECT_EQ (knob.slider.getMinimum(), c.lo);
        EXPECT_EQ (knob.slider.getMaximum(), c.hi);

        knob.slider.setValue (c.hi, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (c.read(), (float) c.hi);
        // Ends at the low end so that the typed value below has to move the parameter: FEEDBACK
        // goes from 0 to 0.98, which a knob that ignored the text would fail.
        knob.slider.setValue (c.lo, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (c.read(), (float) c.lo);
        // A typed value past the end is held to it.
        knob.valueLabel.setText ("100000", juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (c.read(), (float) c.hi);
        EXPECT_EQ (knob.valueLabel.getText(), KnobComponent::formatValue (c.hi, {}));
    }

    // RATE: 400 ms at the middle of its travel, and the read distance follows at once.
    auto& rate = popup.knobs[0]->slider;
    // The travel is skewed: a linear knob from 1 to 2000 would give 1000.5 at its middle.
    EXPECT_NEAR (rate.proportionOfLengthToValue (0.5), 400.0, 1e-6);
    rate.setValue (rate.proportionOfLengthToValue (0.5), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (delay.delayMs.load(), 400.0f);
    // 400 ms at 48 samples per ms is 19200 samples.
    EXPECT_EQ (delay.targetDelaySamples.load(), 19200);
    EXPECT_EQ (popup.knobs[0]->valueLabel.getText(), "400");
}

TEST_F (VinylDelayPopupTest, OpensWithTheDelaysValuesHeldToTheKnobs)
{
    delay.setTime (250.0f);
    delay.setFeedback (1.1f);   // other controls may go past the popup's 0.98
    // NaN fails every ordered comparison, so a plain range check can let it through; the WET knob
    // is expected to show 1.0 for it.
    delay.mix.store (std::numeric_limits<float>::quiet_NaN());
    delay.damp.store (-3.0f);
    delay.output.store (0.4f);
    VinylDelayPopup popup (delay);
    // 250 and 0.4 lie in range and stay, 1.1 comes down to 0.98 and -3 up to 0. The tolerance
    // below absorbs the float to double rounding of 0.4.
    const double expected[] = { 250.0, 0.98, 1.0, 0.0, 0.4 };
    for (int i = 0; i < VinylDelayPopup::numKnobs; ++i)
        EXPECT_NEAR (popup.knobs[(size_t) i]->slider.getValue(), expected[i], 1e-6) << i;
    // Opening writes nothing.
    EXPECT_FLOAT_EQ (delay.feedback.load(), 1.1f);
    EXPECT_FLOAT_EQ (delay.damp.load(), -3.0f);
}

// The call-out points at the button the caller names (the one whose menu
// asked for it), and each opening shows the delay as it is then.
TEST_F (VinylDelayPopupTest, CallOutPointsAtTheCallersButton)
{
    const std::pair<int, const char*> themes[] = { { UiTheme::defaultDark, "dark" }, { UiTheme::creamWhite, "cream" } };
    for (auto [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        HalvaneLookAndFeel::setTheme (theme);
        juce::Component header;
        header.setSize (900, 300);
        juce::TextButton settings ("SETTINGS"), audioSetup ("AUDIO SETUP");
        settings.setComponentID ("header");
        header.addAndMakeVisible (settings);
        // A call-out aimed at this button would point at the header's top left corner, far from
        // SETTINGS, and fail the position checks below.
        header.addChildComponent (audioSetup);   // hidden, with empty bounds
        settings.setBounds (600, 8, 90, 26);
        header.addToDesktop (0);
        header.setTopLeftPosition (40, 40);
        header.setVisible (true);

        delay.setTime (620.0f);
        // Looked at straight away: the window manager may take focus and close it.
        VinylDelayPopup::launch (delay, settings);
        auto* popup = VinylDelayPopup::findOpen();
        ASSERT_NE (popup, nullptr);
        EXPECT_DOUBLE_EQ (popup->knobs[0]->slider.getValue(), 620.0);
        auto* box = popup->findParentComponentOfClass<juce::CallOutBox>();
        ASSERT_NE (box, nullptr);

        // Below the SETTINGS button, its arrow reaching up to it.
        const auto anchor = settings.getScreenBounds();
        // With the header at 40, 40 the button's bottom is at 74 and its centre at x 685, so the
        // box has to start between y 68 and 80 and span that x. Both rectangles are read from the
        // screen, so the checks hold wherever the header ends up.
        const auto boxBounds = box->getScreenBounds();
        EXPECT_GT (boxBounds.getCentreY(), anchor.getBottom());
        EXPECT_NEAR (boxBounds.getY(), anchor.getBottom(), 6);
        EXPECT_TRUE (boxBounds.getHorizontalRange().contains (anchor.getCentreX()));
        snapshot (*box, juce::String ("vinyl-delay-callout-") + name);

        popup->knobs[1]->slider.setValue (0.5, juce::sendNotificationSync);
        closeOpenCallOuts();
        EXPECT_EQ (VinylDelayPopup::findOpen(), nullptr);
        EXPECT_FLOAT_EQ (delay.feedback.load(), 0.5f);   // kept after closing

        VinylDelayPopup::launch (delay, settings);
        // Looked up again, because the pointer from the first opening went out of date when that
        // call-out closed.
        popup = VinylDelayPopup::findOpen();
        ASSERT_NE (popup, nullptr);
        EXPECT_DOUBLE_EQ (popup->knobs[1]->slider.getValue(), 0.5);
        closeOpenCallOuts();
        header.removeFromDesktop();
    }
}

// The engine renders on its own thread while the popup's knobs move the
// vinyl delay: the audio thread neither allocates, frees nor locks.
TEST_F (VinylDelayPopupTest, AudioThreadStaysCleanWhileKnobsMove)
{
    EngineHarness h (48000.0, 256);
    auto& e = *h;
    VinylDelayPopup popup (e.vinylDelay);
    e.stopDelayOn.store (true);

    const auto run = renderOnAudioThreadWhile (h, [&]
    {
        for (int round = 0; round < 60; ++round)
        {
            // Dividing by 9 makes the ten steps run from 0 to 1 inclusive, so both ends of each
            // range are reached. Sixty rounds give six sweeps, and each new sweep starts with a
            // jump from the top back to the bottom.
            const double t = (round % 10) / 9.0;
            for (auto& knob : popup.knobs)
            {
                const auto& s = knob->slider;
                knob->slider.setValue (s.getMinimum() + (s.getMaximum() - s.getMinimum()) * t, juce::sendNotificationSync);
            }
            pump (3);
        }
    });
    expectAudioThreadClean (run);
}
