/*
 * Runs the whole application once per theme, loads one track into both decks and switches between
 * the one-deck and two-deck views. Each view is checked for the panels it shows and saved as a
 * screenshot. The theme comes from the settings text given at the start, so each theme needs its
 * own run.
 */
#include "app/StartupTestSupport.h"
#include "look/ThemePalette.h"

using namespace vxm::test;

//==============================================================================
// The real application in the one- and two-deck views, dark and Cream White.
TEST (MainAppLayout, ScreenshotsOfOneAndTwoDecksInDarkAndCreamWhite)
{
    for (const auto& [themeName, settings] :
         { std::pair { "dark", juce::String() },
           std::pair { "cream-white", "<VexmoorSettings uiTheme=\"Custom\" customPalette=\""
                                          + UiTheme::palette (UiTheme::creamWhite).toText() + "\"/>" } })
    {
        SCOPED_TRACE (themeName);
        // Declared before the application, so it is destroyed after it.
        TempHome home;
        RunningApp running (settings);
        running.choose ("FULL CONTROL");
        pumpMessages (200);
        auto* main = running.window()->getMainComponent();
        ASSERT_NE (main, nullptr);

        TempFolder folder;
        const auto track = folder.file ("Night Dub.take.wav");
        ASSERT_TRUE (writeAudioFile (track, makeSine (110.0, 48000.0, 8 * 48000), 48000.0));
        main->getDeck1Panel()->loadFile (track);
        main->getDeck2Panel()->loadFile (track);
        // The name appears some time after loadFile, so messages are pumped in steps of 10 ms, for
        // about 3 s at most.
        for (int waited = 0; waited < 3000 && (main->getDeck1Panel()->loadedName.isEmpty()
                                               || main->getDeck2Panel()->loadedName.isEmpty()); waited += 10)
            pumpMessages (10);
        ASSERT_TRUE (main->getDeck2Panel()->loadedName.isNotEmpty());
        pumpMessages (600);

        main->singleDeckView = true;
        main->applyDeckLayout();
        pumpMessages (100);
        EXPECT_TRUE (main->getDeck1Panel()->isShowing());
        EXPECT_FALSE (main->getDeck2Panel()->isShowing());
        EXPECT_TRUE (main->getEqPanel()->isShowing());
        EXPECT_TRUE (main->getSirenPanel()->isShowing());
        // The track has 8 * 48000 frames at 48 kHz and has not been played, so 8.0 s remain. Just
        // the last extension is dropped from the name: ".take" stays.
        EXPECT_EQ (main->getDeck1Panel()->titleLabel.getText(), "DECK 1   |   Night Dub.take   |   -00:08.0");
        saveScreenshot (running.snapshot(), juce::String ("main-layout-one-deck-") + themeName);

        main->singleDeckView = false;
        main->applyDeckLayout();
        pumpMessages (100);
        EXPECT_TRUE (main->getDeck2Panel()->isShowing());
        saveScreenshot (running.snapshot(), juce::String ("main-layout-two-decks-") + themeName);
    }
}
