/*
 * Checks the start-up mode chooser: its timing, its layout, its clicks and its painting, all
 * without a window. The painting tests rest on a picture that repaints only the areas the chooser
 * asked for. ScreenCopy gathers those requests, update() paints them, and compare() sets the
 * result against a full paint, so a missing request shows up as stale pixels. After each change
 * update() has to run before the kept image is read. The default look-and-feel and the theme are
 * shared by the whole process, so a test that sets one puts it back.
 */
#include "app/StartupTestSupport.h"
#include "app/WelcomeScreen.h"
#include "look/HalvaneLookAndFeel.h"

#include <cstring>

namespace
{
// Builds a single click with no modifiers and no drag. Press and release positions are separate,
// so a test can press on the link and let go elsewhere.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> pos, juce::Point<int> downPos)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(), {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, downPos.toFloat(), now, 1, false);
}

// Stands in for the window's pixels: keeps what was painted and, as a window
// does, paints again only what the chooser asked to be repainted.
class ScreenCopy : public juce::CachedComponentImage
{
public:
    explicit ScreenCopy (juce::Component& c) : owner (c) {}

    // Passing true skips the chooser's own alpha. paintEntireComponent also goes past the cached
    // image, so this call does not come back into ScreenCopy.
    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, true); }
    bool invalidateAll() override { return invalidate (owner.getLocalBounds()); }
    // JUCE calls this for a repaint() of the chooser or of a child, with the area in the chooser's
    // coordinates. Returning true lets the request travel on as usual.
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        asked.add (area);
        return true;
    }
    void releaseResources() override {}

    // Paints what was asked for since the last call, and tells what that was.
    juce::RectangleList<int> update()
    {
        // A new size throws the old pixels away and marks everything, which also covers the first
        // call, when the image is still null. After a resize, stale pixels can therefore come only
        // from what the chooser itself keeps.
        if (image.getBounds() != owner.getLocalBounds())
        {
            image = juce::Image (juce::Image::RGB, owner.getWidth(), owner.getHeight(), true);
            asked = owner.getLocalBounds();
        }
        // The list is copied and cleared before painting, so a repaint asked for during the paint
        // is kept for the next call.
        const auto painted = asked;
        asked.clear();
        if (! painted.isEmpty())
        {
            juce::Graphics g (image);
            // Pixels outside the requested areas stay as they were. Without this clip every update
            // would be a full paint and a missing request could not be noticed.
            g.reduceClipRegion (painted);
            owner.paintEntireComponent (g, true);
        }
        return painted;
    }

    juce::Image image;

private:
    juce::Component& owner;
    juce::RectangleList<int> asked;
};

// A chooser shown at full strength, its pixels kept by a ScreenCopy.
struct ShownChooser
{
    ShownChooser (int w, int h)
    {
        chooser.setAlpha (1.0f);
        // JUCE drops repaint requests of an invisible component, so without this ScreenCopy would
        // hear of nothing after its first paint.
        chooser.setVisible (true);
        chooser.setSize (w, h);
        chooser.setCachedComponentImage (screen); // the chooser owns it
        screen->update();
    }

    WelcomeScreen chooser;
    ScreenCopy* screen = new ScreenCopy (chooser);
};

// Pixels that differ between two pictures, and the first of them; the whole
// picture when their sizes differ.
struct Difference
{
    int pixels = 0;
    juce::Point<int> first;
};

// Compares raw bytes, so both pictures need the same pixel format as well as the same size.
Difference compare (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return { a.getWidth() * a.getHeight(), {} };
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
    {
        // Equal rows are passed over whole, which keeps the tick-by-tick test affordable at 1152 x
        // 800. The length is pixel stride times width, so padding at the end of a row is left out.
        if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) (pa.pixelStride * a.getWidth())) == 0)
            continue;
        // Rows run from the top and pixels from the left, so the first difference reported is the
        // topmost one, and the leftmost in its row.
        for (int x = 0; x < a.getWidth(); ++x)
            if (std::memcmp (pa.getPixelPointer (x, y), pb.getPixelPointer (x, y), (size_t) pa.pixelStride) != 0)
                if (d.pixels++ == 0)
                    d.first = { x, y };
    }
    return d;
}

// Draws every pixel anew through a snapshot, whatever a ScreenCopy holds, and so gives the picture
// to measure against.
juce::Image fullPaint (WelcomeScreen& c)
{
    return c.createComponentSnapshot (c.getLocalBounds());
}

// A chooser made afresh at a size and tick count, painted whole.
juce::Image freshPaint (int w, int h, int ticks)
{
    // All ticks come before the single paint, so this chooser cannot hold anything drawn for an
    // earlier tick.
    WelcomeScreen fresh;
    fresh.setAlpha (1.0f);
    fresh.setSize (w, h);
    for (int i = 0; i < ticks; ++i)
        fresh.tick();
    return fullPaint (fresh);
}

// Summing is enough because a RectangleList keeps its rectangles from overlapping, so no pixel
// counts twice.
int areaOf (const juce::RectangleList<int>& list)
{
    int n = 0;
    for (const auto& r : list)
        n += r.getWidth() * r.getHeight();
    return n;
}

// The program's look-and-feel, whose fonts the chooser draws with.
struct ProgramLook
{
    // The member is already built when this body runs, and still alive when the destructor clears
    // the default. Declare a ProgramLook ahead of the choosers in a test, so that it outlives
    // them.
    ProgramLook() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~ProgramLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    HalvaneLookAndFeel look;
};
} // namespace

TEST (WelcomeTiming, QuoteRotationFadeAndHeading)
{
    struct Case { int ticks; int quote; float fade; };
    // A quote lasts 150 ticks: 25 to fade in, full until 125, then 25 to fade out. Tick 12 gives
    // 12 / 25 = 0.48 and tick 126 gives 24 / 25 = 0.96. Nine quotes take 1350 ticks, where the
    // first returns.
    const Case cases[] {
        { 0, 0, 0.0f }, { 12, 0, 0.48f }, { 25, 0, 1.0f }, { 125, 0, 1.0f }, { 126, 0, 0.96f },
        { 149, 0, 0.04f }, { 150, 1, 0.0f }, { 175, 1, 1.0f }, { 1349, 8, 0.04f }, { 1350, 0, 0.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (WelcomeScreen::quoteIndexAt (c.ticks), c.quote) << c.ticks;
        EXPECT_NEAR (WelcomeScreen::quoteFadeAt (c.ticks), c.fade, 1e-6f) << c.ticks;
    }

    // The heading gains 0.112 in each 20 ticks and holds its value from tick 40 on.
    EXPECT_NEAR (WelcomeScreen::headingAlphaAt (0), 0.272f, 1e-6f);
    EXPECT_NEAR (WelcomeScreen::headingAlphaAt (20), 0.384f, 1e-6f);
    EXPECT_NEAR (WelcomeScreen::headingAlphaAt (40), 0.496f, 1e-6f);
    EXPECT_NEAR (WelcomeScreen::headingAlphaAt (100000), 0.496f, 1e-6f);
}

TEST (WelcomeLayout, CardsShareTheirBottomEdgeAndCentre)
{
    struct Case { int w, h; juce::Rectangle<int> full, compact; };
    // The cards and the 30-pixel gap between them are centred as one group: 252 + 30 + 190 = 472,
    // and (1152 - 472) / 2 = 340. An odd width rounds down, so 1153 gives 340 too. Width 400 gives
    // -72 / 2 = -36. Both cards end 132 pixels above the bottom edge, as in 536 + 132 = 668 = 800
    // - 132.
    const Case cases[] {
        { 1152, 800, { 340, 536, 252, 132 }, { 622, 562, 190, 106 } },
        { 1153, 787, { 340, 523, 252, 132 }, { 622, 549, 190, 106 } },
        // Narrower than both cards: the full-control card starts left of the edge.
        { 400, 300, { -36, 36, 252, 132 }, { 246, 62, 190, 106 } },
    };
    for (const auto& c : cases)
    {
        WelcomeScreen chooser;
        chooser.setSize (c.w, c.h);
        EXPECT_EQ (vxm::test::findCard (chooser, "FULL CONTROL")->getBounds(), c.full) << c.w;
        EXPECT_EQ (vxm::test::findCard (chooser, "COMPACT PLAYER")->getBounds(), c.compact) << c.w;
    }
}

TEST (WelcomeCards, ReportTheChosenModeAndNothingWithoutAHandler)
{
    WelcomeScreen chooser;
    chooser.setSize (1000, 700);
    EXPECT_EQ (chooser.getAlpha(), 0.0f) << "created transparent for the fade-in";

    auto* full = vxm::test::findCard (chooser, "FULL CONTROL");
    auto* compact = vxm::test::findCard (chooser, "COMPACT PLAYER");
    ASSERT_NE (full, nullptr);
    ASSERT_NE (compact, nullptr);
    EXPECT_EQ (chooser.getIndexOfChildComponent (full), 0);

    // No handler yet: a click is simply ignored.
    full->triggerClick();
    // triggerClick() only posts the click. It has to be delivered before the handler is set, or it
    // would arrive later as an extra choice.
    vxm::test::pumpMessages (20);

    juce::Array<bool> choices;
    chooser.onChoice = [&] (bool compactChosen) { choices.add (compactChosen); };
    full->triggerClick();
    vxm::test::pumpMessages (20);
    compact->triggerClick();
    vxm::test::pumpMessages (20);
    EXPECT_EQ (choices, juce::Array<bool> ({ false, true }));
}

TEST (WelcomeNewsLink, OpensOnReleaseInsideTheLinkAndItsMargin)
{
    vxm::test::TempHome home;
    WelcomeScreen chooser;
    chooser.setSize (1152, 800);
    juce::StringArray opened;
    chooser.openLink = [&] (const juce::URL& url) { opened.add (url.toString (false)); };

    // The link's area is laid out by painting.
    EXPECT_TRUE (chooser.getLinkBounds().isEmpty());
    chooser.createComponentSnapshot (chooser.getLocalBounds());
    const auto link = chooser.getLinkBounds();
    ASSERT_FALSE (link.isEmpty());
    EXPECT_EQ (link.getY(), 800 - 72);
    EXPECT_EQ (link.getHeight(), 18);

    const auto inside = link.getCentre();
    struct Case { juce::Point<int> up; bool opens; };
    // The link's bounds already include the margin. Each case presses at the centre and varies
    // only the release; the last lets go at y = 728 + 18 + 3 = 749.
    const Case cases[] {
        { inside, true },
        { { link.getX() + 1, inside.y }, true },        // in the 4-pixel margin left of the text
        { { link.getRight() - 1, inside.y }, true },    // and right of it
        { { link.getX() - 2, inside.y }, false },
        { { inside.x, link.getBottom() + 3 }, false },  // pressed on the link, released below it
    };
    for (const auto& c : cases)
    {
        opened.clear();
        chooser.mouseUp (mouseAt (chooser, c.up, inside));
        EXPECT_EQ (opened.size(), c.opens ? 1 : 0) << c.up.toString();
    }
    // The last case above opened nothing and left the list empty, so one more click supplies the
    // address to check.
    chooser.mouseUp (mouseAt (chooser, inside, inside));
    EXPECT_EQ (opened[0], WelcomeScreen::newsPageAddress);
}

TEST (WelcomePaint, DrawsLogoCardsAndVersionOverBlack)
{
    vxm::test::TempHome home;
    HalvaneLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    {
        // The inner scope destroys the chooser before the look-and-feel it draws with is taken
        // away.
        WelcomeScreen chooser;
        chooser.setAlpha (1.0f);
        chooser.setSize (1152, 800);
        const auto image = chooser.createComponentSnapshot (chooser.getLocalBounds());

        // Corners stay dark; the logo's emblem and the card frames carry colour.
        EXPECT_LT (image.getPixelAt (2, 2).getBrightness(), 0.05f);
        EXPECT_GT (image.getPixelAt (576, 40 + 140).getBrightness(), 0.2f) << "logo centre";
        // The middle of each card's lowest pixel row, y = 667 for both, lies on its frame: reddish
        // for full control, greenish for the compact player.
        const auto fullFrame = image.getPixelAt (340 + 126, 536 + 132 - 1);
        const auto compactFrame = image.getPixelAt (622 + 95, 562 + 106 - 1);
        EXPECT_GT (fullFrame.getRed(), fullFrame.getGreen());
        EXPECT_GT (compactFrame.getGreen(), compactFrame.getRed());

        vxm::test::saveScreenshot (image, "chooser-alone");
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (WelcomePaint, EveryTickLeavesTheScreenAsAFullPaintWouldAndRepaintsOnlyWhatMoves)
{
    ProgramLook look;
    constexpr int w = 1152, h = 800;
    ShownChooser shown (w, h);
    // Ticked alongside, painted whole every time.
    WelcomeScreen reference;
    reference.setAlpha (1.0f);
    reference.setSize (w, h);

    // The heading's rise, each of the nine quotes in and out, and the first again.
    const int lastTick = WelcomeScreen::ticksPerQuote * WelcomeScreen::numQuotes + 30;
    int ticksThatAsked = 0;
    for (int t = 1; t <= lastTick; ++t)
    {
        shown.chooser.tick();
        reference.tick();
        const auto asked = shown.screen->update();
        ticksThatAsked += asked.isEmpty() ? 0 : 1;

        EXPECT_LT (areaOf (asked), w * h / 4) << "tick " << t << " asked for " << asked.getBounds().toString();
        for (auto* card : shown.chooser.getChildren())
            EXPECT_FALSE (asked.intersects (card->getBounds())) << "tick " << t << " repaints a card";
        // A quote's fade last changes at phase 25 and next at 126, and the heading stops at tick
        // 40. From 41 on, the ticks between those phases should ask for nothing.
        const int phase = t % WelcomeScreen::ticksPerQuote;
        if (t > 40 && phase > 25 && phase <= 125)
            EXPECT_TRUE (asked.isEmpty()) << "tick " << t << ": nothing moves while the quote stands";

        // Stops at the first stale tick, since wrong pixels would probably stay and fail on many
        // later ticks as well.
        const auto d = compare (shown.screen->image, fullPaint (reference));
        ASSERT_EQ (d.pixels, 0) << "tick " << t << ": stale pixels, the first at " << d.first.toString();
    }
    // Guards against a chooser that passes by never moving. Of 1380 ticks, fades change on 450 in
    // the nine full turns and on 25 after them, and the heading alone on 15 more, so about 490
    // against a bound of 460.
    EXPECT_GT (ticksThatAsked, lastTick / 3) << "the quotes and heading still move";

    // Against a chooser that never painted before: the images hold no other moment's text.
    EXPECT_EQ (compare (shown.screen->image, freshPaint (w, h, lastTick)).pixels, 0);
}

TEST (WelcomePaint, ImagesAreRemadeForANewSizeAndTheme)
{
    ProgramLook look;
    constexpr int ticks = 60;
    ShownChooser shown (1152, 800);
    for (int t = 0; t < ticks; ++t)
        shown.chooser.tick();
    shown.screen->update();
    const auto before = shown.screen->image;

    shown.chooser.setSize (1300, 760);
    shown.screen->update();
    auto d = compare (shown.screen->image, freshPaint (1300, 760, ticks));
    EXPECT_EQ (d.pixels, 0) << "after a resize, the first stale pixel at " << d.first.toString();

    // The chooser keeps its own colours: under another theme it still looks
    // as a fresh one does, whatever its images held.
    HalvaneLookAndFeel::setTheme (UiTheme::creamWhite);
    // Asks for a repaint of the whole chooser and tells it and its children that the look changed.
    shown.chooser.sendLookAndFeelChange();
    shown.screen->update();
    // The fresh chooser is painted while the cream theme is still set, so both pictures are made
    // under the same one.
    d = compare (shown.screen->image, freshPaint (1300, 760, ticks));
    // Put back before the check, because the theme is static and would otherwise carry over into
    // later tests.
    HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);
    EXPECT_EQ (d.pixels, 0) << "after a theme change, the first stale pixel at " << d.first.toString();
}

TEST (WelcomePaint, CardsShowHoverAndPressAndRepaintOnlyThemselves)
{
    ProgramLook look;
    ShownChooser shown (1152, 800);
    for (const auto* label : { "FULL CONTROL", "COMPACT PLAYER" })
    {
        auto* card = vxm::test::findCard (shown.chooser, label);
        ASSERT_NE (card, nullptr);
        // A clipped image shares its pixels with the original, so without the copy later updates
        // would alter this picture too.
        const auto plain = shown.screen->image.getClippedImage (card->getBounds()).createCopy();

        struct Step { juce::Button::ButtonState state; bool looksPlain; };
        // The normal state comes last, to show that nothing of the hover or press is left behind.
        for (const auto& step : { Step { juce::Button::buttonOver, false }, Step { juce::Button::buttonDown, false },
                                  Step { juce::Button::buttonNormal, true } })
        {
            card->setState (step.state);
            const auto asked = shown.screen->update();
            // An empty request has its bounds at 0, 0, outside both cards, so a card that asks for
            // no repaint fails here as well.
            EXPECT_TRUE (card->getBounds().contains (asked.getBounds())) << label << " " << step.state;
            EXPECT_EQ (compare (shown.screen->image, fullPaint (shown.chooser)).pixels, 0) << label << " " << step.state;
            const auto now = shown.screen->image.getClippedImage (card->getBounds()).createCopy();
            EXPECT_EQ (compare (now, plain).pixels == 0, step.looksPlain) << label << " " << step.state;
        }
    }
}
