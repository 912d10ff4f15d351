/*
 * Puts fixed values into a fresh engine for each theme, draws the mixer panels from them and saves
 * the pictures. Timers are stopped and their callbacks called by hand, so a picture depends on the
 * stored values and not on elapsed time. A few checks on texts, sizes and the pop-over's lifetime
 * go along with the drawing; the look itself is not compared with anything.
 */
#include "look/CallOutContent.h"
#include "panels/mixer/CrossoverPanel.h"
#include "panels/mixer/CrossoverSettings.h"
#include "panels/mixer/MasterLimiterPanel.h"
#include "panels/mixer/MixerTestSupport.h"
#include "support/EngineHarness.h"

using namespace vxm::test;
using MixerPanelsLookOnScreen = LookTest;

namespace
{
// Draws the component at its current size with an 8 pixel margin on each side, so 600 x 40 gives a
// 616 x 56 picture. The margin takes the background of the theme set at that moment.
juce::Image snapshot (juce::Component& c, const juce::String& name)
{
    juce::Image image (juce::Image::ARGB, c.getWidth() + 16, c.getHeight() + 16, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (vxm::look::palette.bg));
        g.drawImageAt (c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f), 8, 8);
    }
    saveMixerImage (image, name);
    return image;
}
} // namespace

// The crossover row both ways, its settings pop-over and the master drawer's
// panel, in a dark theme and in Cream White, built after the theme is set as
// the program builds them.
TEST_F (MixerPanelsLookOnScreen, CrossoverBothWaysTheSettingsPopOverAndTheLimiter)
{
    for (auto [theme, name] : pictureThemes)
    {
        SCOPED_TRACE (name);
        HalvaneLookAndFeel::setTheme (theme);
        const juce::String suffix = juce::String ("-") + name;

        EngineHarness harness (48000.0, 256);
        auto& e = *harness;
        CrossoverPanel xover (e.crossover);
        xover.stopTimer();
        e.crossover.bandLevel[0].store (0.6f);
        e.crossover.bandLevel[1].store (0.9f);
        e.crossover.bandLevel[2].store (0.2f);
        e.crossover.bandLevel[3].store (1.2f);
        e.crossover.bandKill[1].store (true);
        e.crossover.bandSolo[3].store (true);
        // The synchronous notification runs the slider's listeners before the callback below
        // refreshes the panel.
        xover.bands[2].gainSlider->setValue (-7.5, juce::sendNotificationSync);
        xover.timerCallback();
        for (auto& m : xover.meters)
        {
            m.stopTimer();
            m.timerCallback();
        }

        xover.setSize (1184, 40);
        snapshot (xover, "crossover-collapsed" + suffix);
        xover.setSize (600, 40);
        snapshot (xover, "crossover-collapsed-600" + suffix);

        // Set directly, not by a click, so it must come before the layout calls that follow.
        xover.expanded = true;
        xover.setSize (1184, 140);
        xover.resized();
        xover.timerCallback();
        const auto expanded = snapshot (xover, "crossover-expanded" + suffix);
        EXPECT_EQ (xover.bands[1].rangeLabel->getText(), "90 - 200 Hz");

        // The pop-over, as SETTINGS opens it; looked at straight away.
        xover.addToDesktop (0);
        xover.setVisible (true);
        click (xover.settingsButton);
        // No messages are pumped after the click, so the content must exist as soon as it returns.
        // A null here ends the whole test, later themes included.
        auto* content = vxm::look::findOpenCallOutContent<CrossoverSettingsContent>();
        ASSERT_NE (content, nullptr);
        EXPECT_EQ (content->getWidth(), 420);
        EXPECT_EQ (content->getHeight(), 296);
        EXPECT_EQ (content->splitEditors[2].getText(), "4500");
        auto* box = content->findParentComponentOfClass<juce::CallOutBox>();
        ASSERT_NE (box, nullptr);
        snapshot (*box, "crossover-settings" + suffix);
        snapshot (*content, "crossover-settings-content" + suffix);
        // dismiss() only posts a message; the box goes while messages are pumped. Neither box nor
        // content may be used after that, so the check searches afresh.
        box->dismiss();
        pumpMessages (100);
        EXPECT_EQ (vxm::look::findOpenCallOutContent<CrossoverSettingsContent>(), nullptr);
        xover.removeFromDesktop();

        MasterLimiterPanel limiter (e);
        limiter.stopTimer();
        limiter.resized();
        e.outputLevelLeft.store (0.7f);
        e.outputLevelRight.store (0.3f);
        e.limiter.gainReduction.store (0.3f);
        for (int i = 0; i < 3; ++i)
            limiter.timerCallback();
        click (limiter.mediumButton);
        snapshot (limiter, "master-limiter" + suffix);
        limiter.setSize (480, 380);
        snapshot (limiter, "master-limiter-short" + suffix);
        juce::ignoreUnused (expanded);
    }
}
