#include "app/StartupTestSupport.h"
#include "app/WelcomeScreen.h"

namespace
{
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> pos, juce::Point<int> downPos)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(), {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, downPos.toFloat(), now, 1, false);
}
} // namespace

TEST (WelcomeTiming, QuoteRotationFadeAndHeading)
{
    struct Case { int ticks; int quote; float fade; };
    const Case cases[] {
        { 0, 0, 0.0f }, { 12, 0, 0.48f }, { 25, 0, 1.0f }, { 125, 0, 1.0f }, { 126, 0, 0.96f },
        { 149, 0, 0.04f }, { 150, 1, 0.0f }, { 175, 1, 1.0f }, { 1349, 8, 0.04f }, { 1350, 0, 0.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (WelcomeScreen::quoteIndexAt (c.ticks), c.quote) << c.ticks;
        EXPECT_NEAR (WelcomeScreen::quoteFadeAt (c.ticks), c.fade, 1e-6f) << c.ticks;
    }

    EXPECT_NEAR (WelcomeScreen::headingAlphaAt (0), 0.272f, 1e-6f);
    EXPECT_NEAR (WelcomeScreen::headingAlphaAt (20), 0.384f, 1e-6f);
    EXPECT_NEAR (WelcomeScreen::headingAlphaAt (40), 0.496f, 1e-6f);
    EXPECT_NEAR (WelcomeScreen::headingAlphaAt (100000), 0.496f, 1e-6f);
}

TEST (WelcomeLayout, CardsShareTheirBottomEdgeAndCentre)
{
    struct Case { int w, h; juce::Rectangle<int> full, compact; };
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
    chooser.mouseUp (mouseAt (chooser, inside, inside));
    EXPECT_EQ (opened[0], WelcomeScreen::newsPageAddress);
}

TEST (WelcomePaint, DrawsLogoCardsAndVersionOverBlack)
{
    vxm::test::TempHome home;
    HalvaneLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    {
        WelcomeScreen chooser;
        chooser.setAlpha (1.0f);
        chooser.setSize (1152, 800);
        const auto image = chooser.createComponentSnapshot (chooser.getLocalBounds());

        // Corners stay dark; the logo's emblem and the card frames carry colour.
        EXPECT_LT (image.getPixelAt (2, 2).getBrightness(), 0.05f);
        EXPECT_GT (image.getPixelAt (576, 40 + 140).getBrightness(), 0.2f) << "logo centre";
        const auto fullFrame = image.getPixelAt (340 + 126, 536 + 132 - 1);
        const auto compactFrame = image.getPixelAt (622 + 95, 562 + 106 - 1);
        EXPECT_GT (fullFrame.getRed(), fullFrame.getGreen());
        EXPECT_GT (compactFrame.getGreen(), compactFrame.getRed());

        vxm::test::saveScreenshot (image, "chooser-alone");
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
