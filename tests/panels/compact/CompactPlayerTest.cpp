/*
 * Exercises the compact player against a real engine: its layout, pads, kills, radio menu, EQ
 * presets, background colour, screen texts and drags. Button clicks are posted, so the message
 * loop is pumped before the result is read, and engine changes reach the controls at the next
 * tick. Tests of saved state destroy the main component and build another, or reload the settings.
 * Clocks, the file chooser and the folder opener are replaced where the outcome would depend on
 * the desktop.
 */
#include "panels/compact/CompactTestSupport.h"

#include "panels/effects/EQPanel.h"
#include "panels/playlist/PlaylistPanel.h"
#include "persistence/PresetFolder.h"
#include "persistence/SettingsFile.h"
#include "platform/FolderReveal.h"

using namespace vxm::test;

namespace
{
class CompactPlayer : public CompactFixture
{
};

// Builds a single click at p on c. The press is recorded at the same place and time, so no event
// counts as dragged on its own.
juce::MouseEvent eventAt (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods, 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &c, &c, now, p.toFloat(), now, 1, false);
}
} // namespace

//==============================================================================
// Sections, heights and layout

TEST_F (CompactPlayer, SectionButtonAsksForEachHeightOfTheRule)
{
    std::vector<int> asked;
    player->onHeightChanged = [&] (int h) { asked.push_back (h); };

    player->sectionButton.triggerClick();
    // triggerClick only posts the click; without the pump the callback would not have run before
    // the next toggle.
    pumpMessages (20);
    player->toggleSection();
    // Opening the section adds 117 to the basic 278, and the playlist adds 240, so both together
    // give 635.
    EXPECT_EQ (asked, (std::vector<int> { 395, 278 }));
    EXPECT_EQ (CompactPlayerComponent::heightFor (true, true), 635);
    EXPECT_EQ (CompactPlayerComponent::heightFor (false, true), 518);

    PlaylistPanel playlist (engine().deck1Player, engine().deck2Player);
    const int rowHeight = playlist.table.getRowHeight(), headerHeight = playlist.table.getHeaderHeight();
    asked.clear();
    player->setPlaylistPanel (&playlist);
    EXPECT_EQ (playlist.table.getRowHeight(), 22);
    EXPECT_EQ (playlist.table.getHeaderHeight(), 0);
    player->toggleSection();
    player->toggleSection();
    // The player changes the look of a table it does not own, so removing the panel has to put
    // back the row height and header that were noted before.
    player->setPlaylistPanel (nullptr);
    // The section is closed when the playlist arrives: 278 + 240 = 518. Opening gives 635, closing
    // 518 again, and taking the playlist away returns to 278.
    EXPECT_EQ (asked, (std::vector<int> { 518, 635, 518, 278 }));
    EXPECT_FALSE (playlist.embeddedInCompactPlayer);
    EXPECT_EQ (playlist.table.getRowHeight(), rowHeight);
    EXPECT_EQ (playlist.table.getHeaderHeight(), headerHeight);
    EXPECT_TRUE (playlist.table.getHeader().isVisible());
}

TEST_F (CompactPlayer, SectionControlsShowOnlyWithTheSection)
{
    for (auto* b : player->killButtons)
        EXPECT_FALSE (b->isVisible());
    EXPECT_FALSE (player->killLinkSwitch.isVisible());
    EXPECT_TRUE (player->eqButton.isVisible());
    player->toggleSection();
    for (auto* b : player->padButtons)
        EXPECT_TRUE (b->isVisible());
    EXPECT_TRUE (player->killLinkSwitch.isVisible());
    EXPECT_TRUE (player->sectionButton.getToggleState());
}

TEST_F (CompactPlayer, LayoutAtTheNormalWidthMatchesTheTable)
{
    player->toggleSection();
    PlaylistPanel playlist (engine().deck1Player, engine().deck2Player);
    player->setPlaylistPanel (&playlist);
    // The table below is written for this size, the height with section and playlist both open.
    player->setSize (470, 635);

    struct Row
    {
        juce::Component* c;
        juce::Rectangle<int> r;
    };
    const std::vector<Row> rows {
        { &player->expandButton, { 287, 7, 118, 18 } },    { &player->alwaysOnTopButton, { 411, 7, 28, 18 } },
        { &player->minimiseButton, { 445, 4, 22, 24 } },   { &player->radioButton, { 10, 133, 48, 26 } },
        { &player->playlistButton, { 62, 133, 38, 26 } },  { &player->previousButton, { 104, 133, 28, 26 } },
        { &player->playButton, { 135, 133, 44, 26 } },     { &player->nextButton, { 182, 133, 28, 26 } },
        { &player->rewindButton, { 214, 133, 62, 26 } },   { &player->dubButton, { 10, 188, 107, 24 } },
        { &player->phaseButton, { 124, 188, 107, 24 } },   { &player->throwButton, { 238, 188, 107, 24 } },
        { &player->sirenButton, { 352, 188, 107, 24 } },   { &player->eqButton, { 10, 217, 40, 20 } },
        { &player->eqPreviousArrow, { 400, 217, 24, 20 } }, { &player->eqNextArrow, { 426, 217, 24, 20 } },
        { &player->sirenMenuButton, { 436, 249, 24, 20 } }, { &player->killLinkSwitch, { 233, 324, 62, 18 } },
        { &playlist, { 4, 399, 462, 232 } } };
    for (const auto& row : rows)
        EXPECT_EQ (row.c->getBounds(), row.r) << row.c->getName() << " " << row.c->getBounds().toString();

    EXPECT_EQ (player->getScreenArea(), juce::Rectangle<int> (10, 38, 416, 84));
    EXPECT_EQ (player->getMeterArea(), juce::Rectangle<int> (434, 43, 22, 76));
    EXPECT_EQ (player->getTraceArea(), juce::Rectangle<int> (282, 133, 178, 26));
    EXPECT_EQ (player->getVolumeBarArea(), juce::Rectangle<int> (70, 170, 390, 10));
    EXPECT_EQ (player->getPresetBoxArea(), juce::Rectangle<int> (56, 216, 338, 22));
    // Four kills of 108 with gaps of 6 fill the 450 between the side margins. Eight pads of 52
    // with gaps of 4 take 444, so 6 are left over at the right.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (player->killButtons[i]->getBounds(), juce::Rectangle<int> (10 + 114 * i, 292, 108, 24));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (player->padButtons[i]->getBounds(), juce::Rectangle<int> (10 + 56 * i, 363, 52, 26));
    EXPECT_EQ (player->sectionButton.getY(), 246);
    EXPECT_EQ (player->sectionButton.getHeight(), 26);

    // At the smallest height the bottom row is two pixels shorter.
    player->setPlaylistPanel (nullptr);
    player->toggleSection();
    player->setSize (470, 278);
    EXPECT_EQ (player->sirenMenuButton.getBounds(), juce::Rectangle<int> (436, 249, 24, 18));
    EXPECT_EQ (player->sectionButton.getHeight(), 24);
}

TEST_F (CompactPlayer, AWiderWindowWidensTheRowsByTheirDivisions)
{
    player->toggleSection();
    player->setSize (570, 395);
    // Margins and gaps are taken off before the division and the remainder is dropped: (550 - 21)
    // / 4 is 132. At the normal width of 470 the same formulas give 107, 108 and 52, as in the
    // table of the test above.
    EXPECT_EQ (player->dubButton.getWidth(), (550 - 21) / 4);
    EXPECT_EQ (player->killButtons[0]->getWidth(), (570 - 38) / 4);
    EXPECT_EQ (player->padButtons[0]->getWidth(), (570 - 48) / 8);
    EXPECT_EQ (player->killLinkSwitch.getX(), (570 - 120) / 2 + 58);
    EXPECT_EQ (player->getScreenArea().getWidth(), 516);
}

//==============================================================================
// Controls

TEST_F (CompactPlayer, PadMenuShowsTheVolumeAndMarksTheNearestLevel)
{
    const auto sample = writeTrack ("kick.wav", 0.5);
    ASSERT_TRUE (engine().samplePlayer.loadFile (2, sample));
    // At 80% the title shows the gain, but none of the levels 10 to 13 carries the mark.
    engine().samplePlayer.pads[2].setGain (0.8f);

    auto menu = player->buildPadMenu (2);
    EXPECT_EQ (textOf (menu, 1), "Load Sample...");
    EXPECT_EQ (textOf (menu, 2), "Clear Pad");
    EXPECT_EQ (textOf (menu, 3), "Show in Folder");
    EXPECT_TRUE (itemOf (menu, 3)->isEnabled);
    bool titled80 = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        titled80 |= it.getItem().subMenu != nullptr && it.getItem().text == "Volume: 80%";
    EXPECT_TRUE (titled80);
    for (int id = 10; id <= 13; ++id)
        EXPECT_FALSE (textOf (menu, id).contains ("(*)")) << id;

    // Id 12 sets the gain to 75%. The menu holds the state from when it was built, so it has to be
    // built again to show the change.
    player->padMenuChosen (2, 12, sample.getFullPathName());
    menu = player->buildPadMenu (2);
    EXPECT_EQ (textOf (menu, 12), "75% (*)");
    bool titled75 = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        titled75 |= it.getItem().text == "Volume: 75%";
    EXPECT_TRUE (titled75);

    // Show in Folder opens the sample's folder, never a shell.
    juce::File revealed;
    vxm::platform::ScopedFolderOpener opener ([&] (const juce::File& f) { revealed = f; return true; });
    player->padMenuChosen (2, 3, sample.getFullPathName());
    EXPECT_EQ (revealed, sample.getParentDirectory());
}

TEST_F (CompactPlayer, EmptyPadOpensTheChooserOnCtrlClickAndTheLoadIsSaved)
{
    FakeFileChooser chooser;
    vxm::platform::ScopedFileChooserService scope (chooser);
    // The player used here is the one the main component provides in compact mode, not the
    // fixture's own, so the load passes through the main component's wiring.
    main->setCompactMode (true);
    auto* cp = main->getCompactPlayer();
    ASSERT_NE (cp, nullptr);
    cp->toggleSection();

    auto& pad = *cp->padButtons[4];
    // Ctrl with the left button counts as the context click, and on an empty pad that leads
    // straight to the chooser. Pad 4 is the fifth, so the title says E.
    pad.mouseDown (eventAt (pad, { 5, 5 }, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier)));
    ASSERT_EQ (chooser.opened.size(), 1u);
    EXPECT_EQ (chooser.opened.back().request.kind, vxm::platform::FileChooserService::Kind::padSample);
    EXPECT_EQ (chooser.opened.back().request.title, "Load Sample for Pad E");

    const auto sample = writeTrack ("snare.wav", 0.4);
    ASSERT_TRUE (chooser.choose ({ sample }));
    EXPECT_TRUE (engine().samplePlayer.pads[4].loaded.load());
    EXPECT_EQ (deck (0).padButtons[4].sampleName, "snare");

    // The change outlives the program: a new main component loads it back.
    main.reset();
    // The old component has to be gone before this line: an assignment alone would build the new
    // one while the old one still existed.
    main = std::make_unique<MainComponent>();
    EXPECT_TRUE (main->getEngine().samplePlayer.pads[4].loaded.load());
    EXPECT_EQ (main->getEngine().samplePlayer.pads[4].path, sample.getFullPathName());
}

TEST_F (CompactPlayer, ClearingAPadGoesThroughTheBankAndIsSaved)
{
    main->setCompactMode (true);
    auto* cp = main->getCompactPlayer();
    const auto sample = writeTrack ("hat.wav", 0.3);
    cp->loadPadFile (1, sample);
    ASSERT_TRUE (engine().samplePlayer.pads[1].loaded.load());
    cp->padMenuChosen (1, 2, sample.getFullPathName());
    EXPECT_FALSE (engine().samplePlayer.pads[1].loaded.load());

    main.reset();
    main = std::make_unique<MainComponent>();
    // If clearing changed only the running engine, the sample would come back here from the state
    // saved at the load.
    EXPECT_FALSE (main->getEngine().samplePlayer.pads[1].loaded.load());
}

TEST_F (CompactPlayer, LinkedKillsMovePairsAndThePartnerLightsAtTheNextTick)
{
    struct Case
    {
        int band;
        bool linked;
        std::array<bool, 4> killed;
    };
    // Linked bands go in pairs, 0 with 1 and 2 with 3, and either one moves both. The unlinked
    // case must leave band 0 alone.
    const Case cases[] { { 0, true, { true, true, false, false } }, { 3, true, { false, false, true, true } },
                         { 1, false, { false, true, false, false } }, { 2, true, { false, false, true, true } } };
    for (const auto& c : cases)
    {
        for (auto& k : engine().crossover.bandKill)
            k.store (false);
        // Brings the buttons back in line with the cleared kills. A button still lit from the case
        // before would be switched off by the click instead of on.
        player->tick();
        player->killLinkSwitch.setToggleState (c.linked, juce::dontSendNotification);
        player->killButtons[c.band]->triggerClick();
        pumpMessages (10);
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ (engine().crossover.bandKill[(size_t) b].load(), c.killed[(size_t) b]) << c.band << " " << b;
        // The click writes both kills into the engine, but the partner's button is lit from there
        // by the tick.
        player->tick();
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ (player->killButtons[b]->getToggleState(), c.killed[(size_t) b]);
    }
}

// Menu ids 1 to 3 are stations 0 to 2, and id 9 is stop, which is enabled here in radio mode and
// not outside it. The tick comes from playingStation, with -1 for none, so the station name has no
// say in it.
TEST_F (CompactPlayer, RadioMenuTicksTheStationPlayingNotANameMatch)
{
    int playing = -1;
    player->playingStation = [&] { return playing; };
    auto menu = player->buildRadioMenu();
    EXPECT_FALSE (itemOf (menu, 9)->isEnabled);
    for (int id = 1; id <= 3; ++id)
        EXPECT_FALSE (itemOf (menu, id)->isTicked);

    engine().radioMode.store (true);
    {
        // The radio's texts are written under this lock; the braces release it before the menu is
        // built.
        const juce::ScopedLock sl (engine().radio.lock);
        // A name that holds another station's word ticks nothing by itself.
        engine().radio.stationName = "Real Roots Alpha Scratch";
    }
    playing = 2;
    menu = player->buildRadioMenu();
    EXPECT_TRUE (itemOf (menu, 9)->isEnabled);
    EXPECT_FALSE (itemOf (menu, 1)->isTicked);
    EXPECT_FALSE (itemOf (menu, 2)->isTicked);
    EXPECT_TRUE (itemOf (menu, 3)->isTicked);
    engine().radioMode.store (false);

    int station = -1;
    bool stopped = false;
    player->onRadioStation = [&] (int s) { station = s; };
    player->onRadioStop = [&] { stopped = true; };
    player->radioMenuChosen (2);
    player->radioMenuChosen (9);
    // 0 is what JUCE returns for a menu closed without a choice, and must not count as a station.
    player->radioMenuChosen (0);
    EXPECT_EQ (station, 1);
    EXPECT_TRUE (stopped);
}

TEST_F (CompactPlayer, HoldButtonsReachTheSirenAndDeckOnesPanel)
{
    auto& panel = deck (0);
    std::vector<bool> throws;
    panel.onThrow = [&] (bool down) { throws.push_back (down); };
    pressOn (player->throwButton);
    EXPECT_EQ (throws, (std::vector<bool> { true, false }));
    EXPECT_FALSE (panel.throwButton.getToggleState());

    std::vector<bool> dubs;
    panel.onDub = [&] (bool on) { dubs.push_back (on); };
    // Unlike throw, dub latches: the first click switches it on and the second switches it off.
    player->dubButton.triggerClick();
    pumpMessages (10);
    EXPECT_TRUE (panel.dubButton.getToggleState());
    player->dubButton.triggerClick();
    pumpMessages (10);
    EXPECT_EQ (dubs, (std::vector<bool> { true, false }));

    // The siren's gate is open only while the button is held, so press and release are sent
    // separately and the gate is read after each.
    player->sirenButton.mouseDown (eventAt (player->sirenButton, { 3, 3 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_TRUE (engine().siren.gate.load());
    EXPECT_TRUE (player->sirenButton.getToggleState());
    player->sirenButton.mouseUp (eventAt (player->sirenButton, { 3, 3 }, {}));
    EXPECT_FALSE (engine().siren.gate.load());
    EXPECT_FALSE (player->sirenButton.getToggleState());
}

//==============================================================================
// EQ presets

TEST_F (CompactPlayer, PresetListHoldsTheFactoryRowsThenTheUserFiles)
{
    // The list is made when the player is built, so the fixture's player goes and a new one is
    // built after the files are written.
    player.reset();
    auto writePreset = [] (const juce::String& name, const juce::String& attrs)
    {
        vxm::presetFolder().createDirectory();
        const auto f = vxm::presetFolder().getChildFile (name + ".eqpreset");
        f.replaceWithText ("<EQPreset " + attrs + "/>");
        return f;
    };
    writePreset ("aa warm", "mode=\"graphic\" g5=\"6\"");
    const auto gone = writePreset ("bb gone", "gain0=\"3\"");
    player = std::make_unique<CompactPlayerComponent> (engine(), &deck (0));
    player->setSize (470, 278);

    const auto& list = player->getEqPresets();
    // 14 parametric and 16 graphic factory rows come first, then the two files.
    ASSERT_EQ (list.size(), 32u);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (list[(size_t) i].kind, 0);
    for (int i = 14; i < 30; ++i)
        EXPECT_EQ (list[(size_t) i].kind, 1);
    EXPECT_EQ (list[30].name, "AA WARM");
    EXPECT_EQ (list[31].name, "BB GONE");

    int refreshed = 0;
    player->onEqChanged = [&] { ++refreshed; };
    engine().eq.enabled.store (false);
    // With nothing chosen yet, stepping forward selects index 0. Applying a preset also switches
    // the EQ on and calls onEqChanged once.
    player->eqNextArrow.triggerClick();
    pumpMessages (10);
    EXPECT_EQ (player->getEqPresetIndex(), 0);
    EXPECT_EQ (player->getEqPresetName(), juce::String (EQPanel::parametricFactoryPresets[0].name).toUpperCase());
    EXPECT_TRUE (engine().eq.enabled.load());
    EXPECT_EQ (refreshed, 1);

    // A file deleted since the list was made moves the index and keeps the shown name.
    ASSERT_TRUE (gone.deleteFile());
    // Stepping back from 0 wraps to 31, the deleted file. Nothing is applied there, yet the index
    // has moved, so the next step back reaches 30 instead of trying the same file again.
    player->stepEqPreset (-1);
    EXPECT_EQ (player->getEqPresetIndex(), 31);
    EXPECT_EQ (player->getEqPresetName(), juce::String (EQPanel::parametricFactoryPresets[0].name).toUpperCase());
    EXPECT_EQ (refreshed, 1);

    player->stepEqPreset (-1);
    EXPECT_EQ (player->getEqPresetName(), "AA WARM");
    EXPECT_TRUE (engine().eq.graphicMode);
    EXPECT_FLOAT_EQ (engine().eq.graphicGains[5], 6.0f);
    // A graphic band that the file does not mention is set to 0.
    EXPECT_FLOAT_EQ (engine().eq.graphicGains[4], 0.0f);

    const auto menu = player->buildEqPresetMenu();
    EXPECT_TRUE (itemOf (menu, 31)->isTicked);
    juce::StringArray subs;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr)
            subs.add (it.getItem().text);
    EXPECT_EQ (subs, juce::StringArray ({ "Parametric", "Graphic", "User Presets" }));
}

TEST_F (CompactPlayer, FromTheStartTheLeftArrowAppliesTheLastEntry)
{
    // The start position is before the first entry. Going back from it wraps to 29, the last of
    // the 30 factory rows, and a step forward from there returns to 0.
    player->eqPreviousArrow.triggerClick();
    pumpMessages (10);
    const auto& list = player->getEqPresets();
    ASSERT_EQ (list.size(), 30u);
    EXPECT_EQ (player->getEqPresetIndex(), 29);
    EXPECT_EQ (player->getEqPresetName(), list.back().name);
    EXPECT_TRUE (engine().eq.graphicMode);
    player->stepEqPreset (1);
    EXPECT_EQ (player->getEqPresetIndex(), 0);
}

TEST_F (CompactPlayer, ParametricFileReadsItsOnFlags)
{
    vxm::presetFolder().createDirectory();
    vxm::presetFolder().getChildFile ("mix.eqpreset")
        .replaceWithText ("<EQPreset gain3=\"12\" en3=\"0\" gain4=\"0.04\" en5=\" yes\" gain5=\"4\"/>");
    player = std::make_unique<CompactPlayerComponent> (engine(), &deck (0));
    // Stepping back from the start lands on the last entry, which is the user file just written.
    player->stepEqPreset (-1);
    const auto& eq = engine().eq;
    EXPECT_FALSE (eq.graphicMode);
    // Band 3 is off because en3 is 0, whatever its gain. Band 4 is on, but a gain of 0.04 is too
    // small to make it active. The text " yes" counts as on, and band 0 has no flag at all and is
    // on as well.
    EXPECT_FALSE (eq.bands[3].enabled);
    EXPECT_FALSE (eq.isBandActive (3));
    EXPECT_TRUE (eq.bands[4].enabled);
    EXPECT_FALSE (eq.isBandActive (4));
    EXPECT_TRUE (eq.bands[5].enabled);
    EXPECT_TRUE (eq.isBandActive (5));
    EXPECT_TRUE (eq.bands[0].enabled);
}

//==============================================================================
// Background colour

TEST_F (CompactPlayer, StudioBlueIsSavedKeepingTheRestOfTheSettings)
{
    // Holds two attributes and a child that have nothing to do with the background; the save has
    // to leave them as they are.
    writeSettingsFile ("<VexmoorSettings uiTheme=\"Carbon\" volume=\"3\"><Extra a=\"1\"/></VexmoorSettings>");
    player->bgMenuChosen (2);
    EXPECT_EQ (vxm::compact::compactBackgroundColour, 0xff0a0f1au);
    const auto xml = juce::parseXML (vxm::settings::file());
    ASSERT_NE (xml, nullptr);
    // The colour is stored as a signed 32-bit number: 0xff0a0f1a is 4278849306, and minus
    // 4294967296 that is -16117990.
    EXPECT_EQ (xml->getStringAttribute ("compactBg"), "-16117990");
    EXPECT_EQ (xml->getStringAttribute ("uiTheme"), "Carbon");
    EXPECT_EQ (xml->getStringAttribute ("volume"), "3");
    EXPECT_NE (xml->getChildByName ("Extra"), nullptr);

    const auto menu = player->buildBgMenu();
    for (int id = 1; id <= 7; ++id)
        EXPECT_EQ (itemOf (menu, id)->isTicked, id == 2) << id;

    // Read back at the next start.
    vxm::compact::compactBackgroundColour = vxm::compact::defaultBackground;
    // The colour is a global, so it was put back to the default first; otherwise the value left in
    // memory would pass for a loaded one.
    vxm::compact::loadCompactBackground();
    EXPECT_EQ (vxm::compact::compactBackgroundColour, 0xff0a0f1au);
}

TEST_F (CompactPlayer, StoredBackgroundTextsAreReadOpaqueOrAsTheDefault)
{
    struct Case
    {
        const char* text;
        juce::uint32 expected;
    };
    // Alpha is forced to ff, so 123, which is 0x7b, gives 0xff00007b. 4294967295 still fits 32
    // bits and reads as opaque white, while 99999999999 does not fit and gives the default.
    // -15329770 is the default 0xff161616 itself.
    const Case cases[] { { "-16117990", 0xff0a0f1a }, { "-725798", 0xfff4ecda }, { "x", 0xff161616 },
                         { "", 0xff161616 }, { "123", 0xff00007b }, { "99999999999", 0xff161616 },
                         { "  -15329770abc", 0xff161616 }, { "4294967295", 0xffffffff } };
    for (const auto& c : cases)
        EXPECT_EQ (vxm::compact::parseStoredBackground (c.text), c.expected) << c.text;

    writeSettingsFile ("<VexmoorSettings uiTheme=\"Carbon\"/>");
    // Starts from another colour, so a load that changed nothing when the attribute is missing
    // would fail.
    vxm::compact::compactBackgroundColour = 0xff0a0f1a;
    vxm::compact::loadCompactBackground();
    EXPECT_EQ (vxm::compact::compactBackgroundColour, 0xff161616u);
}

TEST_F (CompactPlayer, ACustomColourIsStoredOpaqueAndAClosedPlayerHearsNothing)
{
    player->bgMenuChosen (7);
    pumpMessages (50);
    auto* selector = player->getOpenColourSelector();
    ASSERT_NE (selector, nullptr);
    selector->setCurrentColour (juce::Colour (0xff2040c0), juce::sendNotificationSync);
    const auto stored = vxm::compact::compactBackgroundColour;
    EXPECT_EQ (stored >> 24, 0xffu);
    // Compared with what the selector reports, not with the colour passed in, so the check covers
    // the way from the selector to the global.
    EXPECT_EQ (stored, selector->getCurrentColour().withAlpha ((juce::uint8) 0xff).getARGB());
    const auto xml = juce::parseXML (vxm::settings::file());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("compactBg"), (int) stored);

    // The selector outlives the player: its changes reach no one.
    juce::Component::SafePointer<juce::ColourSelector> open (selector);
    player.reset();
    // The SafePointer turns null if the selector is deleted, so this shows that it outlived the
    // player and can still send a change.
    ASSERT_NE (open.getComponent(), nullptr);
    open->setCurrentColour (juce::Colour (0xff00ff00), juce::sendNotificationSync);
    EXPECT_EQ (vxm::compact::compactBackgroundColour, stored);
    // The box goes away through the message loop, so the pump at the end lets it close before the
    // next test.
    if (auto* box = open->findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
    pumpMessages (50);
}

//==============================================================================
// Tick, texts, seeking, drops

TEST_F (CompactPlayer, TickShowsTheFileTimeAndProgress)
{
    player->tick();
    EXPECT_EQ (player->getTitleText(), "No file loaded");
    EXPECT_TRUE (player->getStatusLine().isEmpty());
    EXPECT_TRUE (player->getTimeText().isEmpty());

    const auto track = writeTrack ("Dub Plate.wav", 180.0);
    ASSERT_TRUE (engine().deck1Player.loadFile (track));
    // 62.4 of 180 seconds shows as 01:02 of 03:00, and as a progress of about 0.347.
    engine().deck1Player.setPosition (62.4);
    renderPeak (0.02);
    player->tick();
    EXPECT_EQ (player->getTitleText(), "Dub Plate");
    EXPECT_EQ (player->getStatusLine(), "Dub Plate.wav");
    EXPECT_TRUE (player->getTimeText().startsWith ("01:02 / 03:00")) << player->getTimeText();
    EXPECT_NEAR (player->getProgress(), 62.4 / 180.0, 0.01);

    // Seconds are cut, not rounded, minutes run past 59 without an hour field, and a negative time
    // shows as zero.
    EXPECT_EQ (CompactPlayerComponent::formatMinutesSeconds (75.9), "01:15");
    EXPECT_EQ (CompactPlayerComponent::formatMinutesSeconds (3725.0), "62:05");
    EXPECT_EQ (CompactPlayerComponent::formatMinutesSeconds (-3.0), "00:00");
}

TEST_F (CompactPlayer, RadioTextsAndTheFailoverMessageForSixAndAHalfSeconds)
{
    double now = 1000.0;
    player->hiResClock = [&] { return now; };
    engine().radioMode.store (true);
    {
        const juce::ScopedLock sl (engine().radio.lock);
        engine().radio.stationName = "Real Roots Radio";
        engine().radio.statusText = "Connecting...";
    }
    player->tick();
    EXPECT_EQ (player->getTitleText(), "Connecting...");
    EXPECT_EQ (player->getStatusLine(), "ON AIR  -  Real Roots Radio");
    EXPECT_TRUE (player->radioButton.getToggleState());
    EXPECT_EQ (player->previousButton.getTooltip(), "Previous radio station");

    player->timedStatusText = "Real Roots Radio unavailable - switching to Scratch Radio";
    // The message ends at 7500 on the replaced clock. The tick at 7400 still shows it; after the
    // ticks at 7500 the radio's own texts are back.
    player->timedStatusUntilMs = now + 6500.0;
    now += 6400.0;
    player->tick();
    EXPECT_EQ (player->getTitleText(), player->timedStatusText);
    EXPECT_EQ (player->getStatusLine(), "RADIO  -  SWITCHING STATION");
    now += 100.0;
    player->tick();
    player->tick();
    EXPECT_EQ (player->getTitleText(), "Connecting...");
    EXPECT_EQ (player->getStatusLine(), "ON AIR  -  Real Roots Radio");

    engine().radioMode.store (false);
    player->tick();
    EXPECT_EQ (player->nextButton.getTooltip(), "Next track");
}

TEST_F (CompactPlayer, OnlyATooWideTitleScrollsAndOnlyWhilePlaying)
{
    player->setSize (470, 278);
    engine().radioMode.store (true);
    {
        const juce::ScopedLock sl (engine().radio.lock);
        engine().radio.statusText = "Short";
    }
    player->tick();
    player->tick();
    const float shortOffset = player->getMarqueeOffset();
    EXPECT_GT (shortOffset, 0.0f);   // the marquee counts on; paint keeps a fitting title still

    juce::Image image (juce::Image::ARGB, 470, 278, true);
    {
        juce::Graphics g (image);
        player->paintEntireComponent (g, false);
    }
    // The title row lies at y = 38 + 32 = 70, and the pixel 12 in from the screen's left edge is
    // at x = 22. It must look the same after another tick, although the offset has moved on.
    const auto titleRowY = player->getScreenArea().getY() + 7 + 13 + 3 + 9;
    const auto before = image.getPixelAt (player->getScreenArea().getX() + 12, titleRowY);
    player->tick();
    {
        juce::Graphics g (image);
        player->paintEntireComponent (g, false);
    }
    EXPECT_EQ (image.getPixelAt (player->getScreenArea().getX() + 12, titleRowY), before);

    {
        const juce::ScopedLock sl (engine().radio.lock);
        engine().radio.statusText = juce::String::repeatedString ("A very long stream title ", 4);
    }
    player->tick();
    // 0.85 is a single step: the new title sent the offset back to 0 and the same tick moved it
    // on.
    EXPECT_EQ (player->getMarqueeOffset(), 0.85f);
    engine().radioMode.store (false);
    player->tick();   // a stopped file: the title changes and rests
    player->tick();
    EXPECT_EQ (player->getMarqueeOffset(), 0.0f);
}

TEST_F (CompactPlayer, SirenTraceStartsAtTheMiddleAndFollowsThePitch)
{
    auto& siren = engine().siren;
    // A depth of 12 semitones above 200 Hz reaches up to 400. 300 lies at (300 - 200) / 200 = 0.5
    // of that span, which is drawn as 0, and 400 lies at 1, which is drawn as 0.5.
    siren.pitch.store (200.0f);
    siren.modDepth.store (12.0f);
    siren.displayPitch.store (300.0f);
    siren.gate.store (true);
    player->tick();
    EXPECT_TRUE (player->isSirenTraceActive());
    EXPECT_FLOAT_EQ (player->getSirenTrace()[0], 0.0f);
    EXPECT_FLOAT_EQ (player->getSirenTrace().back(), 0.0f);   // halfway up the octave
    siren.displayPitch.store (400.0f);
    player->tick();
    EXPECT_FLOAT_EQ (player->getSirenTrace().back(), 0.5f);
    EXPECT_FLOAT_EQ (player->getSirenTrace()[418], 0.0f);

    siren.gate.store (false);
    siren.displayLevel.store (0.0f);
    player->tick();
    EXPECT_FALSE (player->isSirenTraceActive());
    // With the gate shut and the level at 0 the newest point falls to the bottom, although
    // displayPitch still says 400.
    EXPECT_FLOAT_EQ (player->getSirenTrace().back(), -0.5f);
}

TEST_F (CompactPlayer, AutoAdvanceFiresOnceAtTheEndAndNeverAfterThePlayerIsGone)
{
    const auto track = writeTrack ("end.wav", 3.0);
    ASSERT_TRUE (engine().deck1Player.loadFile (track));
    player->setVisible (true); // only a player on show moves the set on
    int advanced = 0;
    player->onNext = [&] { ++advanced; };
    // Half a second is left. One tick sees the deck playing, then a full second is rendered across
    // the end, and the next tick finds it stopped there.
    engine().deck1Player.setPosition (2.5);
    engine().deck1Player.play();
    renderPeak (0.02);
    player->tick();
    renderPeak (1.0);   // runs past the end and stops
    ASSERT_FALSE (engine().deck1Player.isPlaying());
    player->tick();
    player->tick();
    pumpMessagesUntil ([&] { return advanced > 0; }, 1000);
    // The second tick and these 300 ms give a repeated call the time to show up.
    pumpMessages (300);
    EXPECT_EQ (advanced, 1);

    // The same ending with the player destroyed before the delayed call.
    engine().deck1Player.setPosition (2.5);
    engine().deck1Player.play();
    renderPeak (0.02);
    player->tick();
    renderPeak (1.0);
    player->tick();
    // The advance comes with a delay after the tick that saw the end. The player is destroyed
    // before it is due, and the call must then do nothing.
    player.reset();
    pumpMessages (400);
    EXPECT_EQ (advanced, 1);
}

TEST_F (CompactPlayer, SeekAndVolumeDragsFollowTheMouse)
{
    const auto track = writeTrack ("seek.wav", 20.0);
    ASSERT_TRUE (engine().deck1Player.loadFile (track));
    // Painted once before the seek bar area is read, which must not be empty for the clicks below.
    juce::Image image (juce::Image::ARGB, 470, 278, true);
    {
        juce::Graphics g (image);
        player->paintEntireComponent (g, false);
    }
    const auto bar = player->getSeekBarArea();
    ASSERT_FALSE (bar.isEmpty());
    player->mouseDown (eventAt (*player, { bar.getX() + bar.getWidth() / 4, bar.getCentreY() }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_NEAR (player->getProgress(), 0.25f, 0.01f);
    // The deck has not moved yet, and a tick during the drag must not pull the bar back to its
    // position.
    player->tick();
    EXPECT_NEAR (player->getProgress(), 0.25f, 0.01f);
    // The seek uses the release position, not the press: half of 20 seconds is 10.
    player->mouseUp (eventAt (*player, { bar.getX() + bar.getWidth() / 2, bar.getCentreY() }, {}));
    renderPeak (0.02);
    EXPECT_NEAR (engine().deck1Player.getCurrentPosition(), 10.0, 0.2);

    const auto vol = player->getVolumeBarArea();
    // The volume bar also takes a press 4 pixels above itself. Dragging 40 pixels beyond its right
    // end holds the volume at 1.
    player->mouseDown (eventAt (*player, { vol.getX() + vol.getWidth() / 2, vol.getY() - 4 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    player->mouseDrag (eventAt (*player, { vol.getRight() + 40, vol.getY() }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_FLOAT_EQ (engine().masterVolume.load(), 1.0f);
    player->mouseDrag (eventAt (*player, { vol.getX() + vol.getWidth() / 5, vol.getY() }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_NEAR (engine().masterVolume.load(), 0.2f, 0.01f);
    player->mouseUp (eventAt (*player, { 0, 0 }, {}));
}

TEST_F (CompactPlayer, DragHighlightOnlyForAudioAndItTimesOut)
{
    juce::uint32 now = 10000;
    player->msClock = [&] { return now; };
    EXPECT_FALSE (player->isInterestedInFileDrag ({}));
    EXPECT_FALSE (player->isInterestedInFileDrag ({ "/tmp/notes.txt", "/tmp/folder" }));
    // One audio file in the list is enough, and the case of its extension does not matter.
    EXPECT_TRUE (player->isInterestedInFileDrag ({ "/tmp/notes.txt", "/tmp/TRACK.FLAC" }));

    juce::StringArray passed;
    player->onFilesDropped = [&] (const juce::StringArray& f) { passed = f; };
    player->fileDragEnter ({ "/tmp/a.wav" }, 1, 1);
    EXPECT_TRUE (player->isDropHighlighted());
    // The highlight is still lit 1400 ms after the drag entered and out at 1600. No exit event is
    // sent, so the tick alone has to clear it.
    now += 1400;
    player->tick();
    EXPECT_TRUE (player->isDropHighlighted());
    now += 200;
    player->tick();
    EXPECT_FALSE (player->isDropHighlighted());

    // The whole list is passed on, the text file included; nothing is filtered at this point.
    player->filesDropped ({ "/tmp/a.wav", "/tmp/b.txt" }, 1, 1);
    EXPECT_EQ (passed, juce::StringArray ({ "/tmp/a.wav", "/tmp/b.txt" }));
}

TEST_F (CompactPlayer, TickLightsPlayingPadsAndDimsEmptyOnes)
{
    ASSERT_TRUE (engine().samplePlayer.loadFile (0, writeTrack ("dub.wav", 0.5)));
    engine().samplePlayer.pads[0].playing.store (true);
    player->tick();
    EXPECT_TRUE (player->padButtons[0]->getToggleState());
    EXPECT_EQ (player->padButtons[0]->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff1a5a2a));
    EXPECT_TRUE (player->isPadShownLoaded (0));
    EXPECT_FALSE (player->isPadShownLoaded (1));
    EXPECT_FALSE (player->padButtons[1]->getToggleState());

    // A click on an empty pad does nothing; on a loaded one it starts from the top.
    player->padPressed (1);
    EXPECT_FALSE (engine().samplePlayer.pads[1].startRequest.load());
    player->padPressed (0);
    EXPECT_TRUE (engine().samplePlayer.pads[0].startRequest.load() || engine().samplePlayer.pads[0].playing.load());
}
