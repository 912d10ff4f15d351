/*
 * Opens, switches and closes the two side drawers of a MainComponent, one for the master panel and
 * one shared by mic and line. The fixture replaces the clock and the drawer contents, so the 250
 * ms guards are tested to the millisecond and each test can inspect the panel a drawer hosts. Both
 * times come from that clock: when a drawer opened, which protects it from the click that opened
 * it, and when a press outside last closed one, which stops the same click from opening it again.
 * Tests call arrive() to finish a slide before checking bounds or visibility.
 */
#include "panels/deck/DeckTestSupport.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace vxm::test;

namespace
{
// Stands in for the mixer panels the drawers will host.
struct StandInPanel : public juce::Component
{
    StandInPanel()
    {
        title.setText ("STAND-IN CONTENT", juce::dontSendNotification);
        title.setColour (juce::Label::textColourId, juce::Colour (0xffe8dcc8));
        addAndMakeVisible (title);
        addAndMakeVisible (button);
    }
    void resized() override
    {
        title.setBounds (20, 20, 260, 24);
        button.setBounds (20, 60, 120, 28);
        // Counts layouts, so a test can tell that a switch laid the content out again even if its
        // bounds stayed the same.
        ++layouts;
    }
    juce::Label title;
    juce::TextButton button { "BUTTON" };
    // Written through switchExtInputMode: 1 for the mic, 2 for the line.
    int mode = 0;
    int layouts = 0;
};

class Drawers : public MainFixture
{
protected:
    Drawers()
    {
        main->setSize (1200, 800);
        // The clock and the content makers are set before a drawer is opened, because a drawer is
        // built on first use and then kept.
        main->msClock = [this] { return clockMs; };
        main->makeMasterDrawerContent = [this]
        {
            auto p = std::make_unique<StandInPanel>();
            // The drawer will own the panel; this plain pointer is taken before ownership moves on
            // and is for looking only.
            master = p.get();
            return p;
        };
        main->makeExtInputDrawerContent = [this]
        {
            auto p = std::make_unique<StandInPanel>();
            extInput = p.get();
            return p;
        };
        main->switchExtInputMode = [] (juce::Component& c, int mode) { dynamic_cast<StandInPanel&> (c).mode = mode; };
    }


    bool toggled (const char* caption) { return dynamic_cast<juce::Button*> (main->getHeaderControl (caption))->getToggleState(); }
    void setToggle (const char* caption, bool on)
    {
        // No notification is sent, so setting the light does not also operate the drawer.
        dynamic_cast<juce::Button*> (main->getHeaderControl (caption))->setToggleState (on, juce::dontSendNotification);
    }

    // This acts as a toggle: it opens a closed drawer, switches one that shows the other mode, and
    // closes one that already shows this mode. The last number is the content height.
    void openMic() { main->openSettingsDrawer (1, "MIC SETTINGS", 720); }
    void openLine() { main->openSettingsDrawer (2, "LINE SETTINGS", 820); }
    // A press somewhere on the screen, as the desktop hands it to the listener.
    void pressAt (juce::Point<int> p) { main->getDrawerDismissListener()->pressedAt (p); }

    // Starts far from zero because a dismissal time of 0 means that none is pending.
    juce::uint32 clockMs = 1000000;
    // Null until the drawer is first opened, as is extInput.
    StandInPanel* master = nullptr;
    StandInPanel* extInput = nullptr;
};
} // namespace

TEST_F (Drawers, MasterDrawerIsBuiltOnceAndSlidesInAndOut)
{
    EXPECT_EQ (main->getMasterDrawer(), nullptr) << "made on first use";
    // Lit by hand so that the end of the slide-out has something to switch off.
    setToggle ("MASTER", true);

    main->toggleMasterDrawer();
    auto* drawer = main->getMasterDrawer();
    ASSERT_NE (drawer, nullptr);
    ASSERT_NE (master, nullptr);
    EXPECT_EQ (drawer->getParentComponent(), main.get());
    EXPECT_EQ (drawer->content, master);
    EXPECT_EQ (drawer->drawerWidth, 502);
    EXPECT_EQ (drawer->contentHeight, 600);
    EXPECT_TRUE (drawer->fitHeightToContent);
    EXPECT_FALSE (drawer->showHeader || drawer->showAutoHide);
    EXPECT_EQ (drawer->titleLabel.getText(), "MASTER / LIMITER");
    EXPECT_TRUE (master->button.getTriggeredOnMouseDown()) << "buttons in a drawer act on the press";
    EXPECT_TRUE (drawer->isOpen() && drawer->isVisible());
    EXPECT_EQ (drawer->openedAtMs, clockMs);

    arrive (*drawer);
    // The drawer sits at the right edge, x = 1200 - 502 = 698, and is as tall as its content, not
    // the window.
    EXPECT_EQ (drawer->getBounds(), juce::Rectangle<int> (1200 - 502, 0, 502, 600));
    EXPECT_EQ (master->getHeight(), 600);

    clockMs += 1000;
    main->toggleMasterDrawer();
    EXPECT_FALSE (drawer->isOpen());
    EXPECT_TRUE (toggled ("MASTER")) << "until the slide-out ends";
    // Closing only starts the slide; the drawer is hidden and its button goes dark when the slide
    // ends.
    arrive (*drawer);
    EXPECT_FALSE (drawer->isVisible());
    EXPECT_FALSE (toggled ("MASTER"));

    clockMs += 1000;
    main->toggleMasterDrawer();
    EXPECT_EQ (main->getMasterDrawer(), drawer) << "kept, not rebuilt";
    EXPECT_TRUE (drawer->isOpen());
}

TEST_F (Drawers, MicAndLineShareOneDrawerAndSwitchInPlace)
{
    openMic();
    auto* drawer = main->getExtInputDrawer();
    ASSERT_NE (drawer, nullptr);
    ASSERT_NE (extInput, nullptr);
    EXPECT_EQ (main->getExtInputDrawerMode(), 1);
    EXPECT_EQ (extInput->mode, 1);
    EXPECT_EQ (drawer->titleLabel.getText(), "MIC SETTINGS");
    EXPECT_EQ (drawer->contentHeight, 720);
    EXPECT_FALSE (drawer->showHeader);
    EXPECT_TRUE (toggled ("EXT IN") && toggled ("MIC") && ! toggled ("LINE"));
    arrive (*drawer);
    EXPECT_EQ (drawer->getBounds(), juce::Rectangle<int> (900, 0, 300, 800)) << "300 wide, the parent's height";
    // The content asked for 720 but is stretched to the drawer's 800.
    EXPECT_EQ (extInput->getHeight(), 800);

    // LINE while the mic is shown: the same drawer switches without closing.
    clockMs += 1000;
    const int layoutsBefore = extInput->layouts;
    openLine();
    EXPECT_TRUE (drawer->isOpen());
    // Still fully open: the switch changes the content without sliding out and in again.
    EXPECT_FLOAT_EQ (drawer->openFraction, 1.0f);
    EXPECT_EQ (main->getExtInputDrawerMode(), 2);
    EXPECT_EQ (extInput->mode, 2);
    EXPECT_GT (extInput->layouts, layoutsBefore);
    EXPECT_EQ (drawer->titleLabel.getText(), "LINE SETTINGS");
    EXPECT_EQ (drawer->contentHeight, 820);
    // The line content is taller than the 800 of the drawer, so it keeps its 820.
    EXPECT_EQ (extInput->getHeight(), 820);
    EXPECT_TRUE (toggled ("EXT IN") && ! toggled ("MIC") && toggled ("LINE"));

    // And back to the mic in place.
    clockMs += 1000;
    openMic();
    EXPECT_TRUE (drawer->isOpen());
    EXPECT_EQ (extInput->mode, 1);
    EXPECT_TRUE (toggled ("MIC") && ! toggled ("LINE"));

    // MIC again closes it; MIC goes off when the slide-out ends.
    clockMs += 1000;
    openMic();
    EXPECT_FALSE (drawer->isOpen());
    // EXT IN goes dark at the request itself, before the slide has run.
    EXPECT_FALSE (toggled ("EXT IN"));
    EXPECT_TRUE (toggled ("MIC"));
    arrive (*drawer);
    EXPECT_FALSE (toggled ("MIC") || toggled ("LINE") || toggled ("EXT IN"));
    EXPECT_FALSE (drawer->isVisible());
}

TEST_F (Drawers, ClickOutsideClosesAndTheGuardsKeepOneClickFromActingTwice)
{
    main->toggleMasterDrawer();
    auto* drawer = main->getMasterDrawer();
    arrive (*drawer);
    // The master drawer starts at x = 698, so x = 100 lies well outside it.
    const juce::Point<int> outside (100, 400), inside = drawer->getScreenBounds().getCentre();

    // The click that opened it does not close it.
    clockMs += 249;
    // At 249 ms after opening the press still falls within the guard.
    pressAt (outside);
    EXPECT_TRUE (drawer->isOpen());

    // The guard is over at 250 ms, so from here the position of a press decides, not its time.
    clockMs += 1;
    pressAt (inside);
    EXPECT_TRUE (drawer->isOpen()) << "a press inside keeps it";

    // Through the listener's own mouse path, from a child's coordinates.
    auto& deck = *main->getDeck1Panel();
    // The listener hears presses from any child, in that child's coordinates, and has to convert
    // them back. A deck stands in for such a child.
    const auto onDeck = deck.getLocalPoint (main.get(), outside).toFloat();
    main->getDrawerDismissListener()->mouseDown (mouseAt (deck, onDeck));
    EXPECT_FALSE (drawer->isOpen());
    EXPECT_EQ (main->getLastDrawerDismissMs(), clockMs);

    // A request arriving within 250 ms of that (a mouse-up control) is dropped once.
    clockMs += 249;
    // Only 249 ms after the dismissal this counts as the same click. It is ignored and the time is
    // reset to 0, so the next request works although the clock has not moved.
    main->toggleMasterDrawer();
    EXPECT_FALSE (drawer->isOpen());
    EXPECT_EQ (main->getLastDrawerDismissMs(), 0u);
    main->toggleMasterDrawer();
    EXPECT_TRUE (drawer->isOpen()) << "the next request acts";

    // The same guard for the mic and line drawer.
    clockMs += 1000;
    pressAt (outside);
    EXPECT_FALSE (drawer->isOpen());
    clockMs += 100;
    // The dismissal was on the master drawer, yet it holds back the mic drawer too: both share one
    // dismissal time. That drawer may not even exist yet, hence the null check.
    openMic();
    EXPECT_FALSE (main->getExtInputDrawer() != nullptr && main->getExtInputDrawer()->isOpen());
    clockMs += 250;
    openMic();
    EXPECT_TRUE (main->getExtInputDrawer()->isOpen());
}

TEST_F (Drawers, MasterWhileTheMicDrawerIsOpenSwapsThem)
{
    openMic();
    auto* mic = main->getExtInputDrawer();
    arrive (*mic);

    // The press on MASTER acts first, then reaches the listener.
    clockMs += 1000;
    main->toggleMasterDrawer();
    // The point lies outside both drawers. The mic drawer closes, while the master drawer, opened
    // at this very moment, is covered by its opening guard.
    pressAt ({ 200, 20 });
    EXPECT_TRUE (main->getMasterDrawer()->isOpen());
    EXPECT_FALSE (mic->isOpen());
    EXPECT_EQ (main->getLastDrawerDismissMs(), clockMs);
}

TEST_F (Drawers, OpenDrawerScreenshots)
{
    const std::pair<int, const char*> themes[] = { { UiTheme::defaultDark, "dark" }, { UiTheme::creamWhite, "cream" } };
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getChildFile ("main-images");
    for (auto [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        HalvaneLookAndFeel::setTheme (theme);
        main->repaint();
        auto* drawer = main->getExtInputDrawer();
        // On the second theme the drawer is still open, and another openMic() would close it.
        if (drawer == nullptr || ! drawer->isOpen())
        {
            clockMs += 1000;
            openMic();
            drawer = main->getExtInputDrawer();
        }
        arrive (*drawer);
        // The slide must be finished, or the pixel read below might miss the drawer, which covers
        // x from 900 to 1200.
        ASSERT_EQ (drawer->getX(), 900);
        const auto image = main->createComponentSnapshot (main->getLocalBounds());
        // The drawer's own dark body, whatever the theme.
        EXPECT_EQ (image.getPixelAt (1150, 700), juce::Colour (0xff15110d));
        writePng (image, folder, juce::String ("drawer-open-") + name);
    }
}
