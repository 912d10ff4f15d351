/*
 * Renders the panel to images in a dark and a light theme and counts green pixels to tell whether
 * a scope trace was drawn. No audio runs: the synth's display values are written by hand, and the
 * panel's timer callback is called to take them into its histories. Gate and level therefore have
 * to be cleared by hand before an idle picture. A second test makes the screen too narrow for a
 * trace and expects no green there.
 */
#include "SirenPanelTestSupport.h"

#include <cmath>

using namespace vxm::test;

namespace
{
// A few seconds of a sweeping siren fed into the histories.
void feedSweep (SirenPanel& panel, DubSirenSynth& synth, int ticks)
{
    synth.gate = true;
    for (int t = 0; t < ticks; ++t)
    {
        // Swings between 0 and 1 with a period of about 25 ticks, so 40 ticks hold roughly one and
        // a half sweeps.
        const float u = 0.5f + 0.5f * std::sin (0.25f * (float) t);
        // The depth counts in semitones: with a depth of 12 the pitch moves from its base at u = 0
        // to double that at u = 1.
        synth.displayPitch = synth.pitch.load() * std::exp2 (u * synth.modDepth.load() / 12.0f);
        synth.displayLevel = 0.6f + 0.3f * u;
        panel.timerCallback();
    }
}

int countGreenish (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Green has to beat red by more than 40, which rules out greys and white in the light
            // theme. Blue is not looked at, so cyan counts as well.
            n += (c.getGreen() > c.getRed() + 40 && c.getGreen() > 90) ? 1 : 0;
        }
    return n;
}
} // namespace

// The compact strip and both expanded views in the dark and the light theme.
TEST_F (SirenPanelTest, ScreenshotsOfTheStripAndBothExpandedViews)
{
    for (const auto& [theme, name] : { std::pair { 0, "dark" }, std::pair { 5, "cream" } })
    {
        HalvaneLookAndFeel::setTheme (theme);
        build();

        panel->setSize (1200, 38);
        saveSirenImage (panel->createComponentSnapshot (panel->getLocalBounds()), juce::String ("siren-compact-") + name);
        feedSweep (*panel, synth(), 40);
        panel->switchEngine (DubSirenSynth::engineVx2);
        synth().gate = true;
        const auto compact = panel->createComponentSnapshot (panel->getLocalBounds());
        saveSirenImage (compact, juce::String ("siren-compact-sounding-") + name);
        EXPECT_GT (countGreenish (compact, panel->compactScopeBounds), 20) << name;
        // Ends the fed sound so that the VX 1 and idle pictures are not drawn as sounding.
        synth().gate = false;
        synth().displayLevel = 0.0f;

        panel->switchEngine (DubSirenSynth::engineVx1);
        expand (1200, 270);
        saveSirenImage (panel->createComponentSnapshot (panel->getLocalBounds()), juce::String ("siren-vx1-") + name);

        panel->switchEngine (DubSirenSynth::engineVx2);
        saveSirenImage (panel->createComponentSnapshot (panel->getLocalBounds()), juce::String ("siren-vx2-idle-") + name);

        feedSweep (*panel, synth(), 120);
        panel->startAssignFlash (1);
        const auto sounding = panel->createComponentSnapshot (panel->getLocalBounds());
        saveSirenImage (sounding, juce::String ("siren-vx2-sounding-") + name);
        EXPECT_GT (countGreenish (sounding, panel->displayBounds), 100) << name;

        for (int id : { 1, 2, 4, 5 })
        {
            panel->applyDisplayMenuResult (id);
            // Cropped to the screen and 8 pixels around it, so the whole picture can be counted
            // without green from the rest of the panel.
            const auto shot = panel->createComponentSnapshot (panel->displayBounds.expanded (8));
            saveSirenImage (shot, juce::String ("siren-scope-") + juce::String (id) + "-" + name);
            EXPECT_GT (countGreenish (shot, shot.getBounds()), 50) << name << " " << id;
        }
        synth().gate = false;
        synth().displayLevel = 0.0f;
        panel->applyDisplayMenuResult (3);
    }
}

// A narrow screen keeps its frame, overlay and badge, with neither grid nor picture.
TEST_F (SirenPanelTest, ScreenOfTwentyPixelsOrLessHasNoPicture)
{
    panel->switchEngine (DubSirenSynth::engineVx2);
    expand (100, 200);
    ASSERT_FALSE (panel->displayBounds.isEmpty());
    // Checks the condition under test first: if the layout ever gave a wider screen, the test
    // would stop here and not blame the drawing.
    ASSERT_LE (panel->displayBounds.getWidth(), 20);
    feedSweep (*panel, synth(), 30);
    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    // Thirty ticks were fed, so there is history to draw and a count of zero means it was left
    // out. The top eight rows are not counted.
    EXPECT_EQ (countGreenish (image, panel->displayBounds.withTrimmedTop (8)), 0);
    EXPECT_FALSE (panel->scopeMenuArea.isEmpty());
}
