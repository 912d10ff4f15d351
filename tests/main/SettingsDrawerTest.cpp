#include "main/SettingsDrawer.h"
#include "look/KeptPicture.h"
#include "look/LookTestSupport.h"
#include "panels/effects/EffectPanelTestSupport.h"

#include <cmath>

using namespace vxm::test;

namespace
{
// A mouse event on a component at a point of its own, pressed at another.
juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> where, juce::Point<float> downAt)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), where,
                             juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, 0.0f,
                             0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now, 1, false);
}

// Content with a control 200 px in from its left edge.
struct PlainContent : public juce::Component
{
    PlainContent()
    {
        addAndMakeVisible (child);
        child.setBounds (200, 40, 80, 30);
        addAndMakeVisible (label);
        label.setText ("Content of the drawer", juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setBounds (20, 10, 240, 24);
    }
    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colour (0xff2a2218));
        g.fillRoundedRectangle (getLocalBounds().reduced (12).toFloat(), 6.0f);
    }
    juce::TextButton child { "LEVEL" };
    juce::Label label;
};

class SettingsDrawerTest : public LookTest
{
protected:
    SettingsDrawerTest()
    {
        HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);
        parent.setSize (1000, 600);
        parent.addChildComponent (drawer);
        drawer.setClock ([this] { return clockMs; });
        drawer.setContent (&content, 500);
        drawer.onClose = [this] { ++closes; };
    }

    // Ticks until the animation stops (or a limit), returning the number of ticks.
    int tickUntilIdle (int limit = 200)
    {
        int n = 0;
        while (drawer.isAnimating() && n < limit)
        {
            drawer.tick();
            ++n;
        }
        return n;
    }

    // A press on a component at its own x, then a drag by dx screen pixels.
    void edgeDrag (juce::Component& on, float x, float dx)
    {
        const juce::Point<float> down (x, 100.0f);
        drawer.mouseDown (eventOn (on, down, down));
        // The drawer moves as it widens; the event is given where the mouse is now.
        const auto screenDown = on.localPointToGlobal (down);
        drawer.mouseDrag (eventOn (on, on.getLocalPoint (nullptr, screenDown + juce::Point<float> (dx, 0.0f)), down));
        drawer.mouseUp (eventOn (on, down, down));
    }

    juce::Component parent;
    SettingsDrawer drawer;
    PlainContent content;
    juce::uint32 clockMs = 1000;
    int closes = 0;
};
} // namespace

//==============================================================================
TEST_F (SettingsDrawerTest, OpensAndClosesByEasingAndSnaps)
{
    EXPECT_FALSE (drawer.isVisible());
    EXPECT_EQ (drawer.autoHideButton.getTooltip(), "Auto-hide the drawer after 30 s of no interaction");

    drawer.openDrawer();
    EXPECT_TRUE (drawer.isOpen());
    EXPECT_TRUE (drawer.isVisible());
    EXPECT_TRUE (drawer.isAnimating());
    EXPECT_EQ (drawer.openedAtMs, 1000u);

    // The same steps as the rule, until the fraction is within 0.004 of 1.
    float expected = 0.0f;
    int ticks = 0;
    while (true)
    {
        drawer.tick();
        ++ticks;
        expected += (1.0f - expected) * 0.28f;
        if (1.0f - expected < 0.004f)
        {
            EXPECT_EQ (drawer.openFraction, 1.0f);
            break;
        }
        ASSERT_FLOAT_EQ (drawer.openFraction, expected);
        EXPECT_EQ (drawer.getX(), 1000 - (int) std::lround (expected * 300.0f));
        EXPECT_TRUE (drawer.isAnimating());
    }
    EXPECT_EQ (ticks, 17);
    EXPECT_EQ (drawer.getBounds(), juce::Rectangle<int> (700, 0, 300, 600));
    EXPECT_FALSE (drawer.isAnimating());   // arrived with auto-hide off
    EXPECT_EQ (closes, 0);

    // A close reverses from where the drawer is, mid-way too.
    drawer.closeDrawer();
    drawer.tick();
    EXPECT_FLOAT_EQ (drawer.openFraction, 0.72f);
    drawer.openDrawer();
    drawer.tick();
    EXPECT_FLOAT_EQ (drawer.openFraction, 0.72f + 0.28f * 0.28f);
    drawer.closeDrawer();
    tickUntilIdle();
    EXPECT_EQ (drawer.openFraction, 0.0f);
    EXPECT_FALSE (drawer.isVisible());
    EXPECT_EQ (drawer.getX(), 1000);
    EXPECT_EQ (closes, 1);

    // The real timer runs at 33 ms.
    drawer.openDrawer();
    EXPECT_EQ (SettingsDrawer::timerPeriodMs, 33);
    pump (900);
    EXPECT_EQ (drawer.openFraction, 1.0f);
    EXPECT_FALSE (drawer.isAnimating());
}

TEST_F (SettingsDrawerTest, AutoHideClosesAfter30sIdle)
{
    drawer.openDrawer();
    tickUntilIdle();
    ASSERT_FALSE (drawer.isAnimating());

    // AUTO-HIDE on (it acts on the press) starts the watch.
    clockMs = 5000;
    const juce::Point<float> centre (10.0f, 10.0f);
    static_cast<juce::Component&> (drawer.autoHideButton).mouseDown (eventOn (drawer.autoHideButton, centre, centre));
    ASSERT_TRUE (drawer.autoHideButton.getToggleState());
    EXPECT_EQ (drawer.lastInteractionMs, 5000u);
    EXPECT_TRUE (drawer.isAnimating());

    clockMs = 5000 + 29999;
    drawer.tick();
    EXPECT_TRUE (drawer.isOpen());
    EXPECT_TRUE (drawer.isAnimating());

    // Any touch restarts the wait.
    drawer.mouseWheelMove (eventOn (drawer, centre, centre), {});
    EXPECT_EQ (drawer.lastInteractionMs, 34999u);
    clockMs = 34999 + 29999;
    drawer.tick();
    EXPECT_TRUE (drawer.isOpen());

    clockMs = 34999 + 30000;
    drawer.tick();
    EXPECT_FALSE (drawer.isOpen());
    // It slides out rather than vanishing.
    EXPECT_TRUE (drawer.isVisible());
    EXPECT_EQ (closes, 0);
    drawer.tick();
    EXPECT_LT (drawer.openFraction, 1.0f);
    EXPECT_GT (drawer.openFraction, 0.5f);
    tickUntilIdle();
    EXPECT_FALSE (drawer.isVisible());
    EXPECT_EQ (closes, 1);

    // With the header hidden the button is out of reach, and nothing closes the drawer.
    drawer.setShowHeader (false);
    drawer.autoHideButton.setToggleState (false, juce::dontSendNotification);
    drawer.openDrawer();
    tickUntilIdle();
    clockMs += 100000;
    drawer.tick();
    EXPECT_TRUE (drawer.isOpen());
    EXPECT_FALSE (drawer.autoHideButton.isVisible());
}

TEST_F (SettingsDrawerTest, CloseButtonClosesOnThePress)
{
    drawer.openDrawer();
    tickUntilIdle();
    const juce::Point<float> centre (5.0f, 5.0f);
    static_cast<juce::Component&> (drawer.closeButton).mouseDown (eventOn (drawer.closeButton, centre, centre));
    EXPECT_FALSE (drawer.isOpen());
    EXPECT_EQ (drawer.closeButton.getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xc3\x97")));
    tickUntilIdle();
    EXPECT_EQ (closes, 1);
}

//==============================================================================
TEST_F (SettingsDrawerTest, EdgeDragWidensWithinItsLimits)
{
    drawer.openDrawer();
    tickUntilIdle();

    struct Step { const char* what; float dx; int width; };
    const Step steps[] = {
        { "left by 100", -100.0f, 400 },
        { "right by 40.5 (halves to even)", 40.5f, 360 },
        { "right past the minimum", 200.0f, 300 },
        { "far left, to the parent less 50", -2000.0f, 950 },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        edgeDrag (drawer, 4.0f, s.dx);
        EXPECT_EQ (drawer.drawerWidth, s.width);
        EXPECT_EQ (drawer.getBounds(), juce::Rectangle<int> (1000 - s.width, 0, s.width, 600));
        EXPECT_FALSE (drawer.edgeDragging);
    }

    // A narrow parent: never below 300, whatever the parent allows.
    parent.setSize (320, 600);
    drawer.setDrawerWidth (300);
    edgeDrag (drawer, 2.0f, -100.0f);
    EXPECT_EQ (drawer.drawerWidth, 300);
    edgeDrag (drawer, 2.0f, 100.0f);
    EXPECT_EQ (drawer.drawerWidth, 300);
}

TEST_F (SettingsDrawerTest, EdgeIsJudgedInDrawerCoordinates)
{
    drawer.openDrawer();
    tickUntilIdle();
    ASSERT_EQ (content.child.getX(), 200);

    // A press 5 px into a control that sits 200 px in is no edge.
    edgeDrag (content.child, 5.0f, -100.0f);
    EXPECT_EQ (drawer.drawerWidth, 300);

    // A press 5 px into the content, which starts at the drawer's edge, is.
    edgeDrag (content, 5.0f, -100.0f);
    EXPECT_EQ (drawer.drawerWidth, 400);

    // The same for the cursor.
    const juce::Point<float> p (5.0f, 10.0f);
    drawer.mouseMove (eventOn (content.child, p, p));
    EXPECT_EQ (content.child.getMouseCursor(), juce::MouseCursor());
    drawer.mouseMove (eventOn (content, p, p));
    EXPECT_EQ (content.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    drawer.mouseMove (eventOn (content, { 50.0f, 10.0f }, p));
    EXPECT_EQ (content.getMouseCursor(), juce::MouseCursor());

    // The drawer hears its content's presses: it listens to the whole subtree.
    clockMs = 7777;
    drawer.mouseDown (eventOn (content.child, p, p));
    EXPECT_EQ (drawer.lastInteractionMs, 7777u);
}

//==============================================================================
TEST_F (SettingsDrawerTest, LayoutWithAndWithoutTheHeader)
{
    drawer.openDrawer();
    tickUntilIdle();
    EXPECT_EQ (drawer.closeButton.getBounds(), juce::Rectangle<int> (264, 6, 28, 28));
    EXPECT_EQ (drawer.autoHideButton.getBounds(), juce::Rectangle<int> (170, 6, 88, 28));
    EXPECT_EQ (drawer.titleLabel.getBounds(), juce::Rectangle<int> (8, 6, 154, 28));
    EXPECT_EQ (drawer.viewport.getBounds(), juce::Rectangle<int> (0, 40, 300, 560));
    EXPECT_EQ (content.getHeight(), 560);   // the viewport is taller than the content's 500
    EXPECT_EQ (content.getWidth(), 300);

    drawer.setShowAutoHide (false);
    EXPECT_TRUE (drawer.autoHideButton.getBounds().isEmpty());
    EXPECT_FALSE (drawer.autoHideButton.isVisible());
    EXPECT_EQ (drawer.titleLabel.getBounds(), juce::Rectangle<int> (8, 6, 248, 28));

    drawer.setShowHeader (false);
    EXPECT_TRUE (drawer.titleLabel.getBounds().isEmpty());
    EXPECT_TRUE (drawer.closeButton.getBounds().isEmpty());
    EXPECT_FALSE (drawer.closeButton.isVisible());
    EXPECT_EQ (drawer.viewport.getBounds(), juce::Rectangle<int> (0, 0, 300, 600));

    // Content taller than the view scrolls; its width leaves room for the scroll bar.
    drawer.setContentHeight (900);
    EXPECT_EQ (content.getHeight(), 900);
    EXPECT_EQ (content.getWidth(), drawer.viewport.getMaximumVisibleWidth());
    EXPECT_LT (content.getWidth(), 300);

    // Fit to content: the height follows it, never past the parent.
    drawer.setShowHeader (true);
    drawer.setContentHeight (500);
    drawer.setFitHeightToContent (true);
    EXPECT_EQ (drawer.getHeight(), 540);
    drawer.setShowHeader (false);
    drawer.setFitHeightToContent (true);
    EXPECT_EQ (drawer.getHeight(), 500);
    drawer.setContentHeight (600);
    drawer.setShowHeader (true);
    drawer.setFitHeightToContent (true);
    EXPECT_EQ (drawer.getHeight(), 600);

    // The parent's size carries the drawer along.
    parent.setSize (800, 700);
    EXPECT_EQ (drawer.getBounds(), juce::Rectangle<int> (500, 0, 300, 640));

    drawer.setTitle ("MASTER / LIMITER");
    EXPECT_EQ (drawer.titleLabel.getText(), "MASTER / LIMITER");
}

TEST_F (SettingsDrawerTest, PositionRoundsHalvesAwayFromZero)
{
    drawer.openFraction = 0.5f;
    drawer.setDrawerWidth (301);   // 150.5 -> 151
    EXPECT_EQ (drawer.getX(), 1000 - 151);
    drawer.openFraction = 0.25f;
    drawer.setDrawerWidth (302);   // 75.5 -> 76
    EXPECT_EQ (drawer.getX(), 1000 - 76);

    SettingsDrawer orphan;   // without a parent nothing moves
    orphan.setDrawerWidth (400);
    EXPECT_EQ (orphan.getBounds(), juce::Rectangle<int>());
}

//==============================================================================
TEST_F (SettingsDrawerTest, PaintsItsFrameAndButtons)
{
    drawer.openDrawer();
    tickUntilIdle();
    const auto image = drawer.createComponentSnapshot (drawer.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (near (image.getPixelAt (150, 20), juce::Colour (0xff15110d)));   // the header between title and buttons
    EXPECT_TRUE (near (image.getPixelAt (3, 20), juce::Colour (0xff15110d).interpolatedWith (juce::Colours::black,
                                                                                              0x73 / 255.0f), 4));
    // The light line at the very left edge.
    EXPECT_GT (image.getPixelAt (0, 300).getBrightness(), 0.4f);
    // The separator at y 39, grey over the dark fill.
    EXPECT_GT (image.getPixelAt (150, 39).getBrightness(), image.getPixelAt (150, 37).getBrightness());

    // The button look: dark when off, amber when on.
    DrawerButtonLAF laf;
    juce::TextButton button ("AUTO-HIDE");
    button.setSize (88, 28);
    for (bool on : { false, true })
    {
        button.setToggleState (on, juce::dontSendNotification);
        juce::Image b (juce::Image::ARGB, 88, 28, true);
        juce::Graphics g (b);
        laf.drawButtonBackground (g, button, {}, false, false);
        EXPECT_TRUE (near (b.getPixelAt (44, 4), juce::Colour (on ? 0xff5a4010 : 0xff1e1a14))) << on;
        laf.drawButtonText (g, button, false, false);
    }
}

TEST_F (SettingsDrawerTest, Screenshots)
{
    const std::pair<int, const char*> themes[] = { { UiTheme::defaultDark, "dark" }, { UiTheme::creamWhite, "cream" } };
    for (auto [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        HalvaneLookAndFeel::setTheme (theme);
        juce::Component stage;
        stage.setSize (720, 480);
        SettingsDrawer open;
        stage.addChildComponent (open);
        PlainContent inside;
        open.setContent (&inside, 400);
        open.setTitle ("MIC SETTINGS");
        open.autoHideButton.setToggleState (theme == UiTheme::creamWhite, juce::dontSendNotification);
        open.openDrawer();
        while (open.isAnimating() && open.openFraction < 1.0f)
            open.tick();
        ASSERT_EQ (open.getX(), 420);
        const auto image = snapshot (stage, juce::String ("settings-drawer-") + name);

        // The title is light on the dark header in every theme.
        EXPECT_GT (juce::Colour (open.titleLabel.findColour (juce::Label::textColourId)).getPerceivedBrightness(), 0.6f);
        EXPECT_GT (DrawerButtonLAF::offTextColour().getPerceivedBrightness(), 0.6f);
        (void) image;
    }
}

// While it slides and while it is shown the drawer is copied from a picture
// of itself: each step shows what drawing it afresh shows, a change in its
// content and a new theme included, and hidden it lets the picture go.
TEST_F (SettingsDrawerTest, SlidingShowsWhatAFreshPaintShows)
{
    parent.setOpaque (false);
    const auto picture = [this] { return parent.createComponentSnapshot (parent.getLocalBounds(), false); };
    const auto fresh = [this, &picture]
    {
        // The same window with the drawer drawn in full.
        const bool kept = drawer.getCachedComponentImage() != nullptr;
        drawer.setCachedComponentImage (nullptr);
        auto image = picture();
        if (kept)
            drawer.setCachedComponentImage (new vxm::look::KeptPicture (drawer));
        return image;
    };
    const auto differing = [] (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        // The window's last column cuts through the drawer: a full paint shades
        // the anti-aliasing there by its clip, the picture by the whole drawer.
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth() - 1; ++x)
            {
                // A level either way is the anti-aliasing a clip edge across a
                // shape shades differently; stale content is far off.
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                const auto off = [] (int u, int v) { return std::abs (u - v) > 2; };
                const bool o = off (p.getRed(), q.getRed()) || off (p.getGreen(), q.getGreen()) || off (p.getBlue(), q.getBlue());
                n += o ? 1 : 0;
            }
        return n;
    };

    drawer.openDrawer();
    for (int step = 0; step < 6; ++step)
    {
        drawer.tick();
        ASSERT_NE (drawer.getCachedComponentImage(), nullptr) << "buffered while it slides";
        (void) picture();   // the picture is made
        if (step == 3)
            content.child.setToggleState (! content.child.getToggleState(), juce::dontSendNotification);
        const auto shown = picture();
        EXPECT_EQ (differing (shown, fresh()), 0) << "step " << step;
    }
    tickUntilIdle();
    ASSERT_NE (drawer.getCachedComponentImage(), nullptr) << "kept while it is shown";

    // A theme chosen from the menu repaints the window, not the drawer.
    (void) picture();
    LookStateGuard look;
    HalvaneLookAndFeel::setTheme (UiTheme::creamWhite);
    parent.repaint();
    const auto shown = picture();
    EXPECT_EQ (differing (shown, fresh()), 0) << "a new theme";

    drawer.closeDrawer();
    tickUntilIdle();
    EXPECT_EQ (drawer.getCachedComponentImage(), nullptr) << "let go when hidden";
}
