#include "panels/playlist/PlaylistTestSupport.h"

#include "panels/effects/EffectPanelTestSupport.h"

#include "look/PanelDrawing.h"

using namespace vxm::test;

namespace
{
class PlaylistScreens : public LookTest
{
protected:
    TempFolder folder;
    AudioFilePlayer deck1, deck2;
};
} // namespace

// The list in a dark and a light theme: a track on a deck, a played one, one
// unreadable and one still being analysed. The buttons' places are not final.
TEST_F (PlaylistScreens, TheListInADarkAndALightTheme)
{
    const auto a = writeTrack (folder, "Dub Plate Special.wav", 3.0);
    const auto b = writeTrack (folder, "Rockers Uptown Version.wav", 2.0);
    const auto c = writeUndecodable (folder, "Broken Rip.wav");
    const auto d = writeTrack (folder, "Zion Gate.wav", 1.0);

    for (auto [theme, name] : { std::pair<int, const char*> { UiTheme::defaultDark, "dark" },
                                { UiTheme::creamWhite, "cream" } })
    {
        SCOPED_TRACE (name);
        HalvaneLookAndFeel::setTheme (theme);
        deck1.prepareToPlay (256, playlistRate);
        PlaylistPanel panel (deck1, deck2);
        panel.stopTicks();
        panel.setSize (640, 240);
        panel.addFiles ({ a.getFullPathName(), b.getFullPathName(), c.getFullPathName() });
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.analysing; }, 20000));
        panel.addFiles ({ d.getFullPathName() });
        ASSERT_TRUE (deck1.loadFile (b));
        deck1.play();
        panel.markTrackLoaded (a.getFullPathName(), 0);
        panel.markTrackLoaded (b.getFullPathName(), 0);
        panel.table.selectRow (0);
        panel.timerCallback();
        panel.autoButton.setToggleState (true, juce::dontSendNotification);

        const auto image = snapshot (panel, juce::String ("playlist-") + name);
        EXPECT_TRUE (panel.tracks[2].deckPlaying);
        EXPECT_EQ (panel.tracks[3].bpmText, "...");
        // Every button caption fits its button.
        for (auto* button : { (juce::TextButton*) &panel.autoButton, &panel.play1Button, &panel.play2Button,
                              &panel.load1Button, &panel.load2Button, &panel.cueButton, &panel.cueStopButton })
            EXPECT_LE (makeUiFont (button->getButtonText(), button->getHeight()), button->getWidth())
                << button->getButtonText();
        EXPECT_GT (panel.table.getHeight(), 4 * panel.table.getRowHeight());
        deck1.unload();
        pumpMessagesUntil ([&] { return ! panel.analysing; }, 20000);
    }
}
