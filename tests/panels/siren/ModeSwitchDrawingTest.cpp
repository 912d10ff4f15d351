#include "look/ModeSwitch.h"
#include "SirenPanelTestSupport.h"

using namespace vxm::test;

namespace
{
int whitePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += near (image.getPixelAt (x, y), juce::Colours::white, 8) ? 1 : 0;
    return n;
}
class ModeSwitchDrawing : public LookTest
{
};
} // namespace

// Only the active side's caption is drawn in white.
TEST_F (ModeSwitchDrawing, OnlyTheActiveSidesLabelIsWhite)
{
    for (bool right : { false, true })
    {
        juce::Image image (juce::Image::ARGB, 80, 32, true);
        {
            juce::Graphics g (image);
            vxm::drawModeSwitch (g, right, 80.0f, 32.0f);
        }
        saveSirenImage (image, right ? "mode-switch-sync" : "mode-switch-ms");
        // The caption row (the lever's metal below is light but not white).
        const juce::Rectangle<int> leftHalf (0, 0, 40, 9), rightHalf (40, 0, 40, 9);
        EXPECT_GT (whitePixels (image, right ? rightHalf : leftHalf), 5) << right;
        EXPECT_EQ (whitePixels (image, right ? leftHalf : rightHalf), 0) << right;
    }

    // Tiny: the switch keeps its minimum parts and draws past the bounds without failing.
    juce::Image tiny (juce::Image::ARGB, 3, 3, true);
    juce::Graphics g (tiny);
    vxm::drawModeSwitch (g, true, 3.0f, 3.0f);
}
