/*
 * Checks the window-size arithmetic against tables of inputs and expected results, without opening
 * a window. One test feeds made-up displays to the choice of starting size, the other feeds
 * section flags to the compact height. A failing row names itself in its message.
 */
#include "app/MainWindow.h"

#include <gtest/gtest.h>

namespace
{
juce::Displays::Display display (bool isMain, juce::Rectangle<int> work)
{
    juce::Displays::Display d {};
    d.isMain = isMain;
    d.totalArea = work;
    d.userArea = work;
    d.scale = 1.0;
    d.dpi = 96.0;
    return d;
}
} // namespace

TEST (MainWindowSize, InitialSizeFromTheMainDisplaysWorkArea)
{
    struct Case
    {
        const char* what;
        juce::Array<juce::Displays::Display> displays;
        juce::Point<int> size;
    };
    // Expected sizes are nine tenths of the work area, rounded down and capped at 1440 by 800: a
    // height of 875 gives 787, while 1024 gives 921 and so 800. With no main display the size is
    // 1280 by 720.
    const Case cases[] {
        { "laptop", { display (true, { 0, 25, 1440, 875 }) }, { 1296, 787 } },
        { "large", { display (true, { 0, 0, 2560, 1415 }) }, { 1440, 800 } },
        { "only the height caps", { display (true, { 0, 0, 1280, 1024 }) }, { 1152, 800 } },
        { "small", { display (true, { 0, 0, 1024, 600 }) }, { 921, 540 } },
        { "main is the second", { display (false, { 0, 0, 800, 600 }), display (true, { 800, 0, 1600, 900 }) }, { 1440, 800 } },
        { "first main wins", { display (true, { 0, 0, 1000, 700 }), display (true, { 1000, 0, 1600, 900 }) }, { 900, 630 } },
        { "none marked main", { display (false, { 0, 0, 2560, 1440 }) }, { 1280, 720 } },
        { "no displays", {}, { 1280, 720 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MainWindow::initialSize (c.displays), c.size) << c.what;
}

TEST (MainWindowSize, CompactHeightFollowsTheCompactPlayersSections)
{
    struct Case { MainComponent::CompactLayout layout; int height; };
    // The pads add 117 to the base of 278 and the playlist adds 240, so both together give 635.
    const Case cases[] {
        { { false, true, true }, 278 },   // no compact player yet
        { { true, false, false }, 278 },
        { { true, true, false }, 395 },
        { { true, false, true }, 518 },
        { { true, true, true }, 635 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MainWindow::compactHeight (c.layout), c.height)
            << c.layout.hasPlayer << c.layout.crossoverPadsShown << c.layout.playlistShown;
}
