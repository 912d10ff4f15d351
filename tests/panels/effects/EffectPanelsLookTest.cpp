#include "panels/effects/DelayPanel.h"
#include "panels/effects/EffectPanelTestSupport.h"
#include "panels/effects/ReverbPanel.h"
#include "panels/effects/TapeCharacterWindow.h"

using namespace vxm::test;
using EffectPanelsLook = LookTest;

namespace
{
// Pixels that differ clearly from the panel colour inside an area: something drew there.
int inkIn (const juce::Image& image, juce::Rectangle<int> area)
{
    const juce::Colour panelColour (vxm::look::palette.panel);
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x + 8, y + 8);   // snapshots carry an 8 px margin
            n += std::abs (c.getBrightness() - panelColour.getBrightness()) > 0.2f ? 1 : 0;
        }
    return n;
}
} // namespace

// Both faces of both panels and the tape character call-out, in a dark and a
// light theme. The panels are built after the theme is set, as the program
// builds them after reading its settings.
TEST_F (EffectPanelsLook, BothFacesOfEachPanelAndTheCallOut)
{
    for (auto [theme, name] : pictureThemes)
    {
        SCOPED_TRACE (name);
        HalvaneLookAndFeel::setTheme (theme);
        const juce::String suffix = juce::String ("-") + name;

        DelayProcessor delay;
        delay.prepare (48000.0);
        BpmSync tempo;
        tempo.bpm = 120.0;
        DelayPanel delayPanel (delay, tempo);
        delayPanel.getOutputLevel = [] { return 0.25f; };
        delayPanel.setSize (600, 38);
        const auto delayCollapsed = snapshot (delayPanel, "delay-collapsed" + suffix);
        EXPECT_GT (inkIn (delayCollapsed, { 432, 16, 112, 6 }), 20);   // the level strip
        EXPECT_GT (inkIn (delayCollapsed, { 150, 10, 250, 18 }), 50);  // the summary
        EXPECT_EQ (inkIn (delayCollapsed, { 424, 8, 8, 22 }), 0);       // ... which stops short of the strip

        delayPanel.expanded = true;
        delayPanel.setSize (600, 170);
        delayPanel.updateBpmLabel();
        const auto delayExpanded = snapshot (delayPanel, "delay-expanded" + suffix);
        EXPECT_GT (inkIn (delayExpanded, { 182, 38, 80, 14 }), 20);    // "INPUT FILTER"
        EXPECT_GT (inkIn (delayExpanded, { 32, 64, 29, 86 }), 200);    // the MS/SYNC lever
        delayPanel.setTimeSyncMode (true);
        press (delayPanel.send1Button);
        snapshot (delayPanel, "delay-expanded-sync" + suffix);
        press (delayPanel.onButton);
        snapshot (delayPanel, "delay-expanded-off" + suffix);

        ReverbProcessor reverb;
        reverb.prepare (48000.0, 256);
        ReverbPanel reverbPanel (reverb);
        reverbPanel.getMeterLevel = [] { return 0.3f; };
        reverbPanel.setSize (600, 38);
        const auto reverbCollapsed = snapshot (reverbPanel, "reverb-collapsed" + suffix);
        EXPECT_GT (inkIn (reverbCollapsed, { 432, 16, 112, 6 }), 20);
        EXPECT_EQ (inkIn (reverbCollapsed, { 424, 8, 8, 22 }), 0);
        reverbPanel.expanded = true;
        for (int width : { 600, 760 })
        {
            reverbPanel.setSize (width, 170);
            snapshot (reverbPanel, "reverb-expanded-" + juce::String (width) + suffix);
        }
        reverbPanel.filterKnob->slider.setValue (-0.5, juce::sendNotificationSync);
        const auto reverbFiltered = snapshot (reverbPanel, "reverb-expanded-filtered" + suffix);
        EXPECT_EQ (reverbPanel.filterValueLabel.getText(), "2.2k LP");
        EXPECT_GT (inkIn (reverbFiltered, reverbPanel.filterValueLabel.getBounds()), 10);

        TapeCharacterWindow window (delay);
        snapshot (window, "tape-character" + suffix);
        // The call-out itself, as the button opens it.
        delayPanel.addToDesktop (0);
        delayPanel.setVisible (true);
        // Looked at straight away: the window manager may take focus and close it.
        press (delayPanel.tapeCharacterButton);
        auto* open = TapeCharacterWindow::findOpen();
        ASSERT_NE (open, nullptr);
        auto* box = open->findParentComponentOfClass<juce::CallOutBox>();
        ASSERT_NE (box, nullptr);
        snapshot (*box, "tape-character-callout" + suffix);
        box->dismiss();
        pump (100);
        EXPECT_EQ (TapeCharacterWindow::findOpen(), nullptr);
        delayPanel.removeFromDesktop();
    }
}
