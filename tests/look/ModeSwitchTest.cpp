/*
 * Checks a two-position switch both as numbers and as pixels. The layout is first pinned for one
 * size and for tiny sizes, then the painted switch is sampled at points worked out from that same
 * layout, so drawing and layout have to agree. The last test also writes enlarged pictures for
 * viewing.
 */
#include "look/LookTestSupport.h"
#include "look/ModeSwitch.h"
#include "support/UiTestSupport.h"

#include <cmath>

using namespace vxm::test;

namespace
{
using ModeSwitchPainter = LookTest;

float round2 (float v)
{
    return std::round (v * 100.0f) / 100.0f;
}

juce::Image drawn (bool sync, int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff1a1612));
    vxm::drawModeSwitch (g, sync, (float) w, (float) h);
    return image;
}
} // namespace

TEST_F (ModeSwitchPainter, GeometryOfA60By40Switch)
{
    for (bool sync : { false, true })
    {
        const auto m = vxm::modeSwitchGeometry (sync, 60.0f, 40.0f);
        EXPECT_FLOAT_EQ (m.capH, 12.0f);
        EXPECT_FLOAT_EQ (m.avail, 28.0f);
        EXPECT_FLOAT_EQ (round2 (m.bodyH), 20.16f);
        EXPECT_FLOAT_EQ (round2 (m.r), 10.08f);
        EXPECT_FLOAT_EQ (round2 (m.knobR), 7.58f);
        EXPECT_FLOAT_EQ (round2 (m.led), 2.42f);
        EXPECT_NEAR (m.gap, 6.8544f, 1e-4f);
        EXPECT_FLOAT_EQ (round2 (m.side), 14.69f);
        EXPECT_FLOAT_EQ (round2 (m.slotW), 27.61f);
        EXPECT_FLOAT_EQ (round2 (m.bodyX), 16.19f);
        EXPECT_FLOAT_EQ (round2 (m.leverX), sync ? 33.23f : 26.77f);
    }
}

TEST_F (ModeSwitchPainter, TinySizesKeepTheMinimums)
{
    for (const auto& [w, h] : { std::pair { 0.0f, 0.0f }, std::pair { 5.0f, 3.0f }, std::pair { 12.0f, 10.0f } })
    {
        const auto m = vxm::modeSwitchGeometry (false, w, h);
        EXPECT_LE (m.capH, 12.0f);
        // The minimum wins over the given height: at h = 3 the body still gets 12 px or more and
        // so runs past the bounds.
        EXPECT_GE (m.avail, 12.0f);
        EXPECT_GE (m.slotW, 14.0f);
        EXPECT_GE (m.knobR, 3.0f);
        EXPECT_GE (m.led, 2.0f);
        // Drawing past the bounds is allowed and must not fail.
        juce::Image image (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (image);
        vxm::drawModeSwitch (g, true, w, h);
    }
    EXPECT_FLOAT_EQ (vxm::modeSwitchGeometry (false, 200.0f, 100.0f).capH, 12.0f);
}

TEST_F (ModeSwitchPainter, OnlyTheSelectedSideLights)
{
    for (bool sync : { false, true })
    {
        const auto image = drawn (sync, 60, 40);
        const auto m = vxm::modeSwitchGeometry (sync, 60.0f, 40.0f);
        // The lamp centre lies gap + led outside the body: 16.19 - 6.85 - 2.42 = 6.92, cut to
        // pixel 6.
        const auto left = image.getPixelAt ((int) (m.bodyX - m.gap - m.led), (int) m.cy);
        const auto right = image.getPixelAt ((int) (m.bodyRight + m.gap + m.led), (int) m.cy);
        const auto& lit = sync ? right : left;
        const auto& dark = sync ? left : right;
        EXPECT_GT (lit.getRed(), 150) << sync;
        EXPECT_LT (dark.getRed(), 60) << sync;

        // The lever is where the selection puts it: bright metal there.
        const auto lever = image.getPixelAt ((int) m.leverX, (int) m.cy);
        EXPECT_GT (lever.getBrightness(), 0.6f) << sync;
        // The far end of the slot stays dark.
        const float otherX = sync ? m.bodyX + 2.0f : m.bodyRight - 3.0f;
        EXPECT_LT (image.getPixelAt ((int) otherX, (int) m.cy).getBrightness(), 0.3f) << sync;

        writePng (image.rescaled (240, 160), juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                                 .getParentDirectory().getChildFile ("look-images"),
                  sync ? "mode-switch-60x40-sync" : "mode-switch-60x40-ms");
    }
}
