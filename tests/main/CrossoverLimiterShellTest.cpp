/*
 * Drives the crossover row, the deck kill buttons and the master drawer through the main component
 * and checks that panels, engine and layout agree. The panels are views of engine state: edits are
 * written to the engine, and other changes show up when a timer callback or a main component hook
 * makes the panel read again. Four rows share the height left by the decks, so opening one can
 * close others. The drawer has three switches, MASTER and the limiter lamp of each deck, which all
 * act on one lasting drawer and panel.
 */
#include "look/CallOutContent.h"
#include "panels/deck/DeckTestSupport.h"
#include "panels/mixer/MixerTestSupport.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace vxm::test;

namespace
{
// Tests reach the panels through main each time and do not keep them, so the accessors stay right
// if main is replaced.
class CrossoverLimiterShell : public MainFixture
{
protected:
    CrossoverLimiterShell()
    {
        main->setSize (1440, 800);
        // The component reads its time from clockMs, so time between clicks passes when a test
        // calls later() and not with the real clock.
        main->msClock = [this] { return clockMs; };
    }

    CrossoverPanel& xover() { return *main->getCrossoverPanel(); }
    juce::Button& masterButton() { return *dynamic_cast<juce::Button*> (main->getHeaderControl ("MASTER")); }

    // A press on the glyph of the crossover's header.
    void pressXoverGlyph()
    {
        // Two pixels inside the glyph's corner, so the press follows the glyph wherever the layout
        // puts it.
        const auto glyph = xover().glyphArea();
        pressAt (xover(), glyph.getX() + 2, glyph.getY() + 2);
    }


    // Time passes between the performer's clicks.
    void later() { clockMs += 1000; }

    juce::uint32 clockMs = 1000000;
};
} // namespace

TEST_F (CrossoverLimiterShell, TheCrossoverSitsCollapsedInItsRowAndOpensIt)
{
    auto& m = *main;
    ASSERT_NE (m.getCrossoverPanel(), nullptr);
    EXPECT_EQ (xover().getParentComponent(), &m);
    EXPECT_TRUE (xover().isVisible());
    EXPECT_FALSE (xover().expanded);
    // Built after the pad panel: it lies above it, below the siren.
    EXPECT_GT (m.getIndexOfChildComponent (&xover()), m.getIndexOfChildComponent (m.getSamplePadPanel()));
    EXPECT_LT (m.getIndexOfChildComponent (&xover()), m.getIndexOfChildComponent (m.getSirenPanel()));

    // Eight pixels of margin on either side leave 1424 of the 1440.
    const int bw = 1440 - 16;
    const auto delay = m.getDelayPanel()->getBounds();
    EXPECT_EQ (xover().getBounds(), juce::Rectangle<int> (8, delay.getBottom() + 4, bw, 40));

    pressXoverGlyph();
    EXPECT_TRUE (xover().expanded);
    EXPECT_TRUE (m.getSectionExpanded()[3]);
    EXPECT_EQ (xover().getHeight(), 140);
    // The per-band controls have an area once the row is open; the collapsed row shows its own
    // small kill buttons.
    EXPECT_FALSE (xover().bands[0].killButton->getBounds().isEmpty());

    pressXoverGlyph();
    EXPECT_FALSE (m.getSectionExpanded()[3]);
    EXPECT_EQ (xover().getHeight(), 40);

    // The whole window's layout: with every row opened in turn the decks keep
    // their room, the earlier rows close and the crossover, opened last, is whole.
    m.setSize (1440, 787);
    for (int row = 0; row < 4; ++row)
        m.setSectionExpanded (row, true);
    // The last row opened gets its full 140 pixels even at this lower height, because the earlier
    // ones gave way.
    EXPECT_EQ (xover().getHeight(), 140);
    EXPECT_TRUE (xover().expanded);
}

TEST_F (CrossoverLimiterShell, At1200PixelsOpeningAllFourRowsInTurnClosesTheFirstThree)
{
    auto& m = *main;
    m.setSize (1440, 1200);
    auto& eq = *m.getEqPanel();
    // Sets the flag and then calls the hook, in the order of a click on the panel's own header.
    // The hook makes the main component lay out the row.
    eq.expanded = true;
    eq.onCollapseToggled();
    auto& delay = *m.getDelayPanel();
    delay.expanded = true;
    delay.onCollapseToggled();
    auto& pads = *m.getSamplePadPanel();
    pads.expanded = true;
    pads.onExpandedChanged();
    // 200 + 232 + 240 = 672 fits into the 768 pixels left beside the decks, so three rows stay
    // open together.
    EXPECT_EQ (m.getSectionExpanded(), (std::array<bool, 4> { true, true, true, false }));

    pressXoverGlyph();   // 200 + 232 + 240 + 140 > 1200 - 432
    // With the crossover the sum is 812, more than 768. Closing the first row alone would bring it
    // down to 612, yet all the earlier rows close. Reverb and siren follow the rows of delay and
    // pads.
    EXPECT_EQ (m.getSectionExpanded(), (std::array<bool, 4> { false, false, false, true }));
    EXPECT_FALSE (eq.expanded);
    EXPECT_FALSE (delay.expanded);
    EXPECT_FALSE (m.getReverbPanel()->expanded);
    EXPECT_FALSE (pads.expanded);
    EXPECT_FALSE (m.getSirenPanel()->expanded);
    EXPECT_TRUE (xover().expanded);

    // Opening another row that does not fit closes the crossover's.
    m.setSize (1440, 700);
    // At 700 there are 268 pixels for the rows, and 200 + 140 = 340 does not fit, so the row
    // opened last wins again.
    eq.expanded = true;
    eq.onCollapseToggled();
    EXPECT_FALSE (xover().expanded);
    EXPECT_FALSE (m.getSectionExpanded()[3]);
}

TEST_F (CrossoverLimiterShell, SplitEditsMoveTheEchoBandsAndTrimsShowOnThePanel)
{
    auto& delay = engine().mainDelay;
    // Read before any edit, so the check on the first split compares against the real starting
    // values.
    const float low = delay.bandSplitLow.load(), high = delay.bandSplitHigh.load();

    xover().splitFields[0].setText ("120", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine().crossover.splitHz[0], 120.0f);
    EXPECT_FLOAT_EQ (delay.bandSplitLow.load(), low) << "SUB/BASS leaves the echo bands";
    EXPECT_FLOAT_EQ (delay.bandSplitHigh.load(), high);

    // 15 Hz lies below the echo's range and arrives there as 20.
    xover().splitFields[1].setText ("15", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (delay.bandSplitLow.load(), 20.0f);
    xover().splitFields[2].setText ("6000", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (delay.bandSplitHigh.load(), 6000.0f);

    // An EQ trim of +6 dB shows on the band's label; any band refreshes.
    main->crossoverTrimChanged (1, 6.0f);
    EXPECT_EQ (xover().bands[1].gainLabel->getText(), "6.0 dB");
    // Written to the engine without telling the panel. The trim change on band 4 then makes the
    // panel read every band again, which lights band 0.
    engine().crossover.bandKill[0].store (true);
    main->crossoverTrimChanged (4, 3.0f);
    EXPECT_TRUE (xover().bands[0].killButton->getToggleState());
    // Through the EQ panel's own knob.
    main->getEqPanel()->trimKnobs[2]->slider.setValue (-3.0, juce::sendNotificationSync);
    EXPECT_EQ (xover().bands[2].gainLabel->getText(), "-3.0 dB");
}

TEST_F (CrossoverLimiterShell, ADecksKillLightsMidAndHighWithinATick)
{
    auto& kill = deck (0).killButton;
    click (kill);
    ASSERT_TRUE (engine().crossover.bandKill[2].load());
    // Called by hand in place of waiting for the timer. The deck's button wrote to the engine, and
    // this is where the panel picks it up.
    xover().timerCallback();
    EXPECT_TRUE (xover().bands[2].killButton->getToggleState());
    EXPECT_TRUE (xover().bands[3].killButton->getToggleState());
    EXPECT_TRUE (xover().collapsedKillButtons[2].getToggleState());
    EXPECT_FALSE (xover().bands[1].killButton->getToggleState());
}

TEST_F (CrossoverLimiterShell, MasterAndEitherLampOpenAndCloseTheMasterDrawer)
{
    auto& m = *main;
    EXPECT_TRUE (masterButton().isVisible());
    // The button does not toggle itself on a click; its lit state is set from the drawer, so it
    // stays right when a deck lamp moves the drawer.
    EXPECT_FALSE (masterButton().getClickingTogglesState());
    EXPECT_EQ (m.getLimiterPanel(), nullptr) << "made on first opening";

    // Set before the first opening, so the newly made panel has to take its knob position from the
    // engine.
    engine().masterVolume.store (0.4f);
    click (masterButton());
    auto* drawer = m.getMasterDrawer();
    ASSERT_NE (drawer, nullptr);
    auto* panel = m.getLimiterPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (drawer->content, panel);
    EXPECT_TRUE (drawer->isOpen());
    EXPECT_TRUE (masterButton().getToggleState()) << "lit while open";
    EXPECT_DOUBLE_EQ (panel->masterSlider.getValue(), 0.4);
    // Finishes the slide, since width and position are final only once the drawer has arrived.
    arrive (*drawer);
    EXPECT_EQ (drawer->getWidth(), 502);
    EXPECT_EQ (drawer->getX(), m.getWidth() - 502);
    EXPECT_TRUE (panel->softButton.getTriggeredOnMouseDown());

    // Each row presses one switch and names the state that must follow, so the rows depend on
    // their order: every press reverses what the one before left.
    struct Step
    {
        const char* who;
        std::function<void()> press;
        bool openAfter;
    };
    const Step steps[] {
        { "MASTER closes", [&] { click (masterButton()); }, false },
        { "deck 1 lamp opens", [&] { deck (0).onLimiterClicked(); }, true },
        { "deck 2 lamp closes", [&] { deck (1).onLimiterClicked(); }, false },
        { "deck 2 lamp opens", [&] { deck (1).onLimiterClicked(); }, true },
        { "MASTER closes again", [&] { click (masterButton()); }, false },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.who);
        // Moves the clock on by a second, so the press counts as a new click and not as part of
        // the one before.
        later();
        engine().masterVolume.store (0.25f);
        s.press();
        arrive (*drawer);
        EXPECT_EQ (drawer->isOpen(), s.openAfter);
        EXPECT_EQ (drawer->isVisible(), s.openAfter);
        EXPECT_EQ (masterButton().getToggleState(), s.openAfter);
        EXPECT_EQ (m.getMasterDrawer(), drawer) << "kept";
        EXPECT_EQ (m.getLimiterPanel(), panel);
        // Each toggle sets the MASTER knob from the engine, silently.
        EXPECT_DOUBLE_EQ (panel->masterSlider.getValue(), 0.25);
    }
}

// The master drawer as it slides in, in a dark theme and in Cream White.
TEST_F (CrossoverLimiterShell, MasterDrawerPictures)
{
    // The theme is shared by the whole process, so the guard puts it back for later tests, also
    // when an ASSERT ends this one early.
    LookStateGuard lookGuard;
    for (auto [theme, name] : pictureThemes)
    {
        SCOPED_TRACE (name);
        main.reset();
        main = std::make_unique<MainComponent>();
        // The fresh component brings its own engine, which has to be prepared again with the
        // test's block size and rate.
        main->getEngine().prepareToPlay (block, rate);
        main->setSize (1440, 800);
        HalvaneLookAndFeel::setTheme (theme);
        main->toggleMasterDrawer();
        auto* drawer = main->getMasterDrawer();
        ASSERT_NE (drawer, nullptr);
        arrive (*drawer);
        main->getEngine().outputLevelLeft.store (0.6f);
        main->getEngine().outputLevelRight.store (0.5f);
        // The levels are written by hand because no audio runs here, and the timer callback
        // carries them to the meters before the picture is taken.
        main->getLimiterPanel()->timerCallback();
        saveMixerImage (drawer->createComponentSnapshot (drawer->getLocalBounds(), true, 1.0f),
                        juce::String ("master-drawer-") + name);

        main->setSectionExpanded (3, true);
        // The lowest 300 of the 800 pixels, where the opened crossover row lies.
        saveMixerImage (main->createComponentSnapshot ({ 0, 500, 1440, 300 }, true, 1.0f),
                        juce::String ("main-crossover-row-") + name);
        HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);
    }
}
