#include "panels/deck/DeckTestSupport.h"
#include "panels/mixer/MixerTestSupport.h"
#include "panels/playlist/PlaylistPanel.h"
#include "panels/siren/SirenTables.h"
#include "persistence/AppFolders.h"
#include "persistence/SessionFile.h"
#include "persistence/SettingsFile.h"
#include "support/FilePermissions.h"


using namespace vxm::test;

namespace
{
// The performer's roads: the SESSION menu's dialogs, the reset's question and
// the MASTER drawer.
class SessionRoads : public MainFixture
{
protected:
    // The file must already end in .vxm: a save changes other names, and the check looks for
    // exactly the file passed in.
    void saveThroughMenu (const juce::File& f)
    {
        FakeFileChooser chooser;
        main->sessionMenuChosen (1);
        ASSERT_TRUE (chooser.choose ({ f }));
        ASSERT_TRUE (f.existsAsFile());
    }
    // A load that works shows no dialog. If one appears, its message becomes the failure text.
    void loadThroughMenu (const juce::File& f)
    {
        FakeFileChooser chooser;
        FakeDialogs dialogs;
        main->sessionMenuChosen (2);
        ASSERT_TRUE (chooser.choose ({ f }));
        ASSERT_TRUE (dialogs.shown.empty()) << dialogs.shown.back().box.message;
    }
    void resetThroughMenu()
    {
        FakeDialogs dialogs;
        main->sessionMenuChosen (3);
        ASSERT_TRUE (dialogs.answer ("Reset Everything"));
    }

    // The toggle runs only while there is no panel yet, so a second call returns the same drawer
    // without toggling it again.
    MasterLimiterPanel& openMasterDrawer()
    {
        if (main->getLimiterPanel() == nullptr)
            main->toggleMasterDrawer();
        return *main->getLimiterPanel();
    }
    // Goes through the knob's own formatting, so the tests compare what is read on the screen,
    // rounding included.
    static juce::String shownText (MasterLimiterPanel::Knob& k) { return k.getTextFromValue (k.getValue()); }
    // Gives the names of the lit buttons with a space between them. An empty text means that none
    // is lit, and two lit at once would not equal a single name.
    static juce::String litModes (MasterLimiterPanel& p)
    {
        juce::StringArray lit;
        for (auto* b : { &p.softButton, &p.mediumButton, &p.hardButton })
            if (b->getToggleState())
                lit.add (b->getButtonText());
        return lit.joinIntoString (" ");
    }
};

class Sessions : public SessionRoads
{
protected:
    // The hooks give main this fixture's playlist and mapping text when it saves, and keep the
    // mapping XML that a load hands over. They belong to this one main; another MainComponent
    // would not have them.
    Sessions()
    {
        main->sessionPlaylist = [this] { return &playlist; };
        main->sessionMappingsXml = [this] { return mappingText; };
        main->applySessionMappings = [this] (const juce::XmlElement& xml) { appliedMappings = xml.toString(); };
    }

    ~Sessions() override
    {
        playlist.clearTracks();
    }

    // Every value a session carries, away from its default.
    void setEverything (const juce::File& track, const juce::File& pad)
    {
        auto& e = engine();
        e.masterVolume.store (0.6f);
        e.mainDelay.setTime (500.0f);
        e.mainDelay.setFeedback (0.5f);
        e.mainDelay.mix.store (0.7f);
        e.mainDelay.sandHRate.store (3.0f);
        e.mainDelay.bandLow.store (true);
        e.mainDelay.saturation.store (2.5f);
        e.vinylDelay.setTime (250.0f);
        e.reverb.setRoomSize (0.4f);
        e.reverb.setDwell (0.6f);
        e.reverb.bandTop.store (false);
        e.eq.graphicGains[3] = 4.5f;
        e.eq.bands[2].gainDb = -3.0f;
        e.eq.bands[2].q = 2.0f;
        e.crossover.bandGainDb[1].store (-6.0f);
        e.crossover.bandKill[2].store (true);
        e.crossover.setSplitFrequency (0, 120.0f);
        e.siren.pitch.store (440.0f);
        e.siren.mode.store (4);
        e.siren.dubFxOn.store (true);
        e.siren.transistorRoute.store (3);
        e.sirenDelaySend.store (0.25f);
        e.inputs.micGain.store (1.5f);
        e.inputs.micChannel.store (1);
        e.inputs.hpfHz.store (200.0f);
        e.micEcho.setTime (600.0f);
        e.phaser[1].on.store (true);
        e.phaser[1].rate.store (1.5f);
        e.feedbackKiller.mode.store (2);
        e.limiter.setReleaseMs (300.0f);
        e.cueMode.store (1);
        e.cueDeck[1].store (true);
        e.cueLevel.store (0.4f);
        ASSERT_TRUE (e.samplePlayer.loadFile (2, pad));
        e.samplePlayer.pads[2].setGain (0.5f);
        e.samplePlayer.pads[2].loop.store (true);
        ASSERT_TRUE (e.deck1Player.loadFile (track));
        e.deck1Player.looping.store (true);
        e.deck1Player.volume.store (0.8f);
        e.deck1Player.pitchPercent.store (-3.5f);
        e.filterSweep[0].enabled.store (true);
        e.filterSweep[0].setCutoff (800.0f, true);
        e.mainDelay.send2Level.store (0.3f);
        e.exclusivePlay.store (false);

        auto& slots = main->getSirenPanel()->slots;
        // Slots 1 and 3 alone stay assigned, so a session saved from here names two slots. Tests
        // that need all of them assign the others themselves.
        for (auto& s : slots)
            s.assigned = false;
        slots[1].assigned = true;
        slots[1].pitch = 333.0f;
        slots[3].assigned = true;
        slots[3].mode = 5;

        mappingText = "<VexmoorMidi><Mapping param=\"d1_play\" cc=\"7\"/></VexmoorMidi>";
    }

    // A deck goes on loading after the session load has returned, so messages are pumped for up to
    // 5000 ms until its file is there.
    bool waitForDeck (int deck)
    {
        return pumpMessagesUntil ([&] { return engine().deckPlayer (deck).isLoaded(); }, 5000);
    }


    // Holds references to the engine's two players. As a member of the derived fixture it is built
    // after the base has made the engine.
    PlaylistPanel playlist { engine().deck1Player, engine().deck2Player };
    juce::String mappingText;
    juce::String appliedMappings;
};
} // namespace

TEST_F (Sessions, RoundTripThroughAResetRestoresEverythingAndSavesTheSameBytes)
{
    const auto track = tone ("track.wav"), pad = tone ("pad.wav", 880.0, 0.5);
    setEverything (track, pad);
    // Every slot is assigned, as always from start-up on, and the master
    // and the ceiling sit at the ends of their knobs.
    for (auto& s : main->getSirenPanel()->slots)
        s.assigned = true;
    engine().masterVolume.store (1.0f);
    engine().limiter.ceiling.store (0.5f);
    // Added as c, a, b, so a list sorted by path would be noticed. Row 1, marked as played below,
    // is a.wav.
    const auto c = tone ("c.wav"), a = tone ("a.wav"), b = tone ("b.wav");
    playlist.addFiles ({ c.getFullPathName(), a.getFullPathName(), b.getFullPathName() }, true);
    playlist.tracks[1].played = true;
    playlist.autoPlay = true;

    const auto first = folder.file ("one.vxm"), second = folder.file ("two.vxm");
    ASSERT_EQ (main->saveSessionToFile (first), "");
    ASSERT_TRUE (vxm::session::mappingFileFor (first).existsAsFile());

    // Without the reset in between, a load that restored nothing would still pass, as the old
    // values would simply be saved again.
    main->resetToDefaults();
    EXPECT_FALSE (engine().deck1Player.isLoaded());
    EXPECT_EQ (playlist.getNumTracks(), 0);

    ASSERT_TRUE (main->loadSessionFromFile (first));
    // The second save has to wait for the deck, whose file and settings are part of the bytes
    // compared.
    ASSERT_TRUE (waitForDeck (0));
    EXPECT_TRUE (appliedMappings.contains ("d1_play"));
    ASSERT_EQ (playlist.getNumTracks(), 3);
    // The saved order, not one sorted by path.
    EXPECT_EQ (playlist.tracks[0].path, c.getFullPathName());
    EXPECT_EQ (playlist.tracks[1].path, a.getFullPathName());
    EXPECT_EQ (playlist.tracks[2].path, b.getFullPathName());
    EXPECT_TRUE (playlist.tracks[1].played);
    EXPECT_FALSE (playlist.tracks[0].played);
    EXPECT_TRUE (engine().deck1Player.looping.load());

    ASSERT_EQ (main->saveSessionToFile (second), "");
    // Comparing whole files covers the values that have no check of their own above, but only if
    // both the save and the load know them.
    EXPECT_EQ (first.loadFileAsString(), second.loadFileAsString());
}

TEST_F (Sessions, DocumentOrderAndTwoAssignedSlots)
{
    setEverything (tone ("t.wav"), tone ("p.wav", 880.0, 0.5));
    const auto file = folder.file ("order.vxm");
    ASSERT_EQ (main->saveSessionToFile (file), "");
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // Pins the two ends of the root's attributes: version comes first and inputDevice last.
    EXPECT_EQ (xml->getAttributeName (0), "version");
    EXPECT_EQ (xml->getAttributeName (xml->getNumAttributes() - 1), "inputDevice");
    // The order is part of the format tested here. A new element has to be added to this list at
    // the place where the save writes it.
    const juce::StringArray expected { "Master", "Delay", "VinylDelay", "Reverb", "EQ", "Crossover", "Siren", "Mic",
                                       "Phaser", "FeedbackKiller", "Limiter", "Samples", "Decks", "Cue", "DeckSlots",
                                       "Playlist", "VinylSettings" };
    juce::StringArray tags;
    for (auto* e : xml->getChildIterator())
        tags.add (e->getTagName());
    EXPECT_EQ (tags, expected);
    EXPECT_EQ (xml->getChildByName ("DeckSlots")->getNumChildElements(), 2);

    // Loading changes only the two slots the file names.
    auto& slots = main->getSirenPanel()->slots;
    for (auto& s : slots)
    {
        // 999 marks a slot as untouched. After the load it is still in slots 0 and 2, while slot 1
        // has the file's 333 and slot 3 its mode 5.
        s = SirenSlot {};
        s.assigned = true;
        s.pitch = 999.0f;
    }
    ASSERT_TRUE (main->loadSessionFromFile (file));
    EXPECT_FLOAT_EQ (slots[0].pitch, 999.0f);
    EXPECT_FLOAT_EQ (slots[1].pitch, 333.0f);
    EXPECT_EQ (slots[3].mode, 5);
    EXPECT_FLOAT_EQ (slots[2].pitch, 999.0f);
}

TEST_F (Sessions, SaveDialogNamesTheFileAndWritesBothFiles)
{
    FakeFileChooser chooser;
    struct Case
    {
        const char* chosen;
        const char* written;
    };
    // A missing extension is added, a different one is replaced, and .VXM in capitals is taken as
    // it is.
    const Case cases[] { { "live", "live.vxm" }, { "set.txt", "set.vxm" }, { "LOUD.VXM", "LOUD.VXM" } };
    for (const auto& c : cases)
    {
        bool called = false, written = false;
        // The callback runs inside choose(), so both flags can be read right after it.
        main->saveSessionDialog ([&] (MainComponent::SessionSaveResult r) { called = true; written = r.written; });
        ASSERT_FALSE (chooser.opened.empty());
        const auto& req = chooser.opened.back().request;
        EXPECT_EQ (req.title, "Save Session");
        EXPECT_TRUE (req.saving);
        EXPECT_EQ (req.patterns, "*.vxm");
        EXPECT_EQ (req.initialFileOrFolder.getFileName(),
                   vxm::session::proposedName (juce::Time::getCurrentTime()));
        ASSERT_TRUE (chooser.choose ({ folder.file (c.chosen) }));
        EXPECT_TRUE (called && written) << c.chosen;
        const auto target = folder.file (c.written);
        EXPECT_TRUE (target.existsAsFile()) << c.written;
        EXPECT_TRUE (vxm::session::mappingFileFor (target).existsAsFile()) << c.written;
        // The newest session stands first in the recent list, under the name really written and
        // not the one typed.
        EXPECT_EQ (MainComponent::loadRecentSessions()[0], target.getFullPathName());
    }
    // juce::Time counts months from 0, so the 2 is March and shows as 03.
    EXPECT_TRUE (vxm::session::proposedName (juce::Time (2026, 2, 9, 21, 5)).startsWith ("Session 2026-03-09 21-05"));

    // Cancelled: nothing written, the callback hears false.
    bool called = false, written = true;
    main->saveSessionDialog ([&] (MainComponent::SessionSaveResult r) { called = true; written = r.written; });
    ASSERT_TRUE (chooser.cancel());
    EXPECT_TRUE (called);
    EXPECT_FALSE (written);
}

TEST_F (Sessions, FailedWriteIsReportedKeepsOldFilesAndSkipsTheRecentList)
{
    // A folder that cannot exist (a file stands where it would be): no
    // permission trick, so it fails for every user.
    const auto blocker = folder.file ("blocker");
    blocker.replaceWithText ("x");
    const auto target = blocker.getChildFile ("set.vxm");
    // The save returns its error as text; an empty text means success.
    EXPECT_NE (main->saveSessionToFile (target), "");
    EXPECT_FALSE (target.exists());
    EXPECT_FALSE (MainComponent::loadRecentSessions().contains (target.getFullPathName()));

    // A mapping file that cannot be replaced (a folder in its place) fails the save too.
    const auto good = folder.file ("good.vxm");
    // A plain save into this folder works, so the failure below comes from the mapping file's
    // place alone.
    ASSERT_EQ (main->saveSessionToFile (good), "");
    const auto mapping = vxm::session::mappingFileFor (folder.file ("stuck.vxm"));
    ASSERT_TRUE (mapping.createDirectory());
    // With something inside, the folder cannot be removed by a plain delete, so the save cannot
    // clear its own way.
    mapping.getChildFile ("inside").replaceWithText ("x");
    EXPECT_NE (main->saveSessionToFile (folder.file ("stuck.vxm")), "");
    EXPECT_TRUE (mapping.isDirectory());
    // The session file must not be left behind without its mapping file: either both are there or
    // neither is.
    EXPECT_FALSE (folder.file ("stuck.vxm").exists());

    // Through the menu's save, the performer is told.
    FakeFileChooser chooser;
    FakeDialogs dialogs;
    main->sessionMenuChosen (1);
    ASSERT_TRUE (chooser.choose ({ blocker.getChildFile ("other.vxm") }));
    ASSERT_FALSE (dialogs.shown.empty());
    EXPECT_EQ (dialogs.shown.back().box.title, "Session Not Saved");
    EXPECT_FALSE (MainComponent::loadRecentSessions().contains (blocker.getChildFile ("other.vxm").getFullPathName()));
}

// A last session that cannot be read when it is loaded, or when a quit is
// about to write a new one, is kept whole under a name of its own first.
TEST_F (Sessions, ALastSessionThatCannotBeReadIsKeptBeforeANewOneIsWritten)
{
    struct Case
    {
        const char* what;
        juce::String text;
        // unreadable takes away the file's permissions; loadedFirst tries the menu's load before
        // the new session is written. Without loadedFirst, the write itself has to find the bad
        // file and keep it.
        bool unreadable, loadedFirst;
    };
    const Case cases[] {
        { "damaged, loaded", "<VexmoorSession><Master gain=", false, true },
        { "unreadable, loaded", "<VexmoorSession/>", true, true },
        { "another root, written over", "<Playlist/>", false, false },
        { "unreadable, written over", "<VexmoorSession/>", true, false },
    };
    const auto last = MainComponent::getLastSessionFile();
    const auto copy = last.getSiblingFile ("last_session.unreadable.vxm");
    PermissionsApply permissions;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Removes the copy of the case before, so the one found below was made in this round.
        copy.deleteFile();
        last.getParentDirectory().createDirectory();
        ASSERT_TRUE (last.replaceWithText (c.text));
        if (c.unreadable)
            ASSERT_EQ (::chmod (last.getFullPathName().toRawUTF8(), 0), 0);

        FakeDialogs dialogs;
        if (c.loadedFirst)
        {
            main->sessionMenuChosen (4);
            ASSERT_EQ (dialogs.shown.size(), 1u);
            EXPECT_EQ (dialogs.shown[0].box.title, "Session Not Loaded");
            EXPECT_TRUE (dialogs.shown[0].box.message.contains ("kept, whole, as " + copy.getFullPathName()))
                << dialogs.shown[0].box.message;
        }
        // When a load has already failed, the copy exists by now, and this write must leave it as
        // it is.
        ASSERT_EQ (main->writeLastSession(), "");
        EXPECT_TRUE (main->loadSessionFromFile (last)) << "the new one";
        ASSERT_TRUE (copy.existsAsFile());
        // The copy may still have the original's mode 0, so it is made readable before its text is
        // compared.
        ASSERT_EQ (::chmod (copy.getFullPathName().toRawUTF8(), 0644), 0);
        EXPECT_EQ (copy.loadFileAsString(), c.text);
    }
}

TEST_F (Sessions, RefusedFileChangesNothingButTheEchoFlag)
{
    const auto good = folder.file ("good.vxm");
    ASSERT_EQ (main->saveSessionToFile (good), "");
    // These values differ from what the refused files carry: 0.3 against a gain of 1, off against
    // exclusivePlay 1, one track against an empty playlist. If part of such a file were applied,
    // one of them would change.
    engine().masterVolume.store (0.3f);
    engine().exclusivePlay.store (false);
    playlist.addFiles ({ tone ("keep.wav").getFullPathName() });

    struct Case
    {
        const char* name;
        juce::String text;
    };
    const Case cases[] {
        { "foreign.vxm", "<Other><Master gain=\"1\"/><VinylSettings exclusivePlay=\"1\"/><Playlist/></Other>" },
        { "lower.vxm", "<vexmoorsession><Master gain=\"1\"/></vexmoorsession>" },
        { "broken.vxm", "<VexmoorSession><Master gain=\"1\"" },
        { "empty.vxm", "" },
    };
    for (const auto& c : cases)
    {
        const auto f = folder.file (c.name);
        f.replaceWithText (c.text);
        // Cleared for each case, because the flag must be set by the load even when the file is
        // refused.
        engine().inputs.sessionLoaded = false;
        juce::String why;
        EXPECT_FALSE (main->loadSessionFromFile (f, &why)) << c.name;
        EXPECT_NE (why, "") << c.name;
        EXPECT_TRUE (engine().inputs.sessionLoaded) << c.name;
        EXPECT_FLOAT_EQ (engine().masterVolume.load(), 0.3f) << c.name;
        EXPECT_FALSE (engine().exclusivePlay.load()) << c.name;
        EXPECT_EQ (playlist.getNumTracks(), 1) << c.name;
        EXPECT_FALSE (MainComponent::loadRecentSessions().contains (f.getFullPathName())) << c.name;
    }

    // The older root is a session too.
    const auto old = folder.file ("old.vxm");
    old.replaceWithText ("<VexmoorPreset><Master gain=\"0.5\"/></VexmoorPreset>");
    EXPECT_TRUE (main->loadSessionFromFile (old));
    EXPECT_FLOAT_EQ (engine().masterVolume.load(), 0.5f);
}

// There are two sets of defaults: what a load takes for an attribute left out, and what a reset
// sets. Room size, for one, is 0.5 after the load and 0.75 after the reset. Merging the two would
// change how a session with gaps in it sounds.
TEST_F (Sessions, EmptyElementsLoadTheirDefaultsNotTheResetsOnes)
{
    const auto f = folder.file ("empty-elements.vxm");
    // The tags are written in another case than a save uses, and the elements are still found.
    f.replaceWithText ("<VexmoorSession><reverb/><SIREN/><delay/></VexmoorSession>");
    ASSERT_TRUE (main->loadSessionFromFile (f));
    auto& e = engine();
    EXPECT_FLOAT_EQ (e.reverb.roomSize.load(), 0.5f);
    EXPECT_FLOAT_EQ (e.reverb.damping.load(), 0.5f);
    EXPECT_FLOAT_EQ (e.reverb.wetLevel.load(), 0.33f);
    EXPECT_FLOAT_EQ (e.reverb.width.load(), 0.9f);
    EXPECT_EQ (e.siren.mode.load(), 0);
    EXPECT_EQ (e.siren.engine.load(), 1);
    EXPECT_FLOAT_EQ (e.mainDelay.sandHRate.load(), 2.0f);
    EXPECT_FLOAT_EQ (e.mainDelay.sandHDepth.load(), 100.0f);

    main->resetToDefaults();
    EXPECT_FLOAT_EQ (e.reverb.roomSize.load(), 0.75f);
    EXPECT_FLOAT_EQ (e.reverb.damping.load(), 0.3f);
    EXPECT_FLOAT_EQ (e.reverb.wetLevel.load(), 0.45f);
    EXPECT_EQ (e.siren.mode.load(), 2);
    EXPECT_FLOAT_EQ (e.mainDelay.sandHRate.load(), 0.1f);
    EXPECT_FLOAT_EQ (e.mainDelay.sandHDepth.load(), 0.0f);
}

TEST_F (Sessions, ResetShowsFirstLaunchValuesAndKeepsOtherSettings)
{
    // One setting that the reset takes back, the theme, and two that it must leave as they are.
    vxm::settings::update ([] (juce::XmlElement& x)
    {
        x.setAttribute ("uiTheme", "Carbon");
        x.setAttribute ("compactBg", -15329770);
        x.setAttribute ("audioOutputDevice", "Card");
    });
    ASSERT_TRUE (engine().samplePlayer.loadFile (0, tone ("pad.wav", 880.0, 0.3)));
    // Puts the pad into the pads file, so the empty file at the end shows that the reset rewrites
    // it on disk.
    main->saveSamplePads();
    engine().deck1Player.volume.store (0.3f);
    engine().deck1Player.trimGain.store (2.0f);
    engine().crossover.setSplitFrequency (1, 700.0f);
    main->singleDeckView = false;
    main->setSectionExpanded (1, true);
    playlist.autoPlay = true;

    FakeDialogs dialogs;
    // Cancel comes first and must change nothing; the same question is then asked again and agreed
    // to.
    main->confirmReset();
    ASSERT_FALSE (dialogs.shown.empty());
    EXPECT_EQ (dialogs.shown.back().box.title, "Reset to Defaults?");
    ASSERT_TRUE (dialogs.answer ("Cancel"));
    EXPECT_FLOAT_EQ (engine().deck1Player.volume.load(), 0.3f);
    main->confirmReset();
    ASSERT_TRUE (dialogs.answer ("Reset Everything"));

    // The filter histories are cleared by the audio thread, not from here.
    EXPECT_TRUE (engine().eq.clearHistoryRequest.load());
    EXPECT_TRUE (engine().crossover.clearHistoryRequest.load());
    renderPeak (0.05);
    EXPECT_FALSE (engine().eq.clearHistoryRequest.load());
    EXPECT_FALSE (engine().crossover.clearHistoryRequest.load());

    // The texts are compared exactly: the volume label has a space before its number, the trim
    // label has none.
    EXPECT_EQ (deck (0).volumeValueLabel.getText(), " 0.0 dB");
    EXPECT_EQ (deck (0).trimValueLabel.getText(), "0.0 dB");
    EXPECT_FLOAT_EQ (engine().crossover.splitHz[0], 90.0f);
    // This split was moved to 700 above; the other two were left alone.
    EXPECT_FLOAT_EQ (engine().crossover.splitHz[1], 200.0f);
    EXPECT_FLOAT_EQ (engine().crossover.splitHz[2], 4500.0f);
    // The siren plays the first factory row, "ROOTS WAIL".
    EXPECT_FLOAT_EQ (engine().siren.pitch.load(), 220.0f);
    EXPECT_FLOAT_EQ (engine().siren.modRate.load(), 1.5f);
    EXPECT_TRUE (main->singleDeckView);
    EXPECT_FALSE (main->getSectionExpanded()[1]);
    EXPECT_FALSE (playlist.autoPlay);
    EXPECT_EQ (main->getActiveDeck(), 0);
    // The name of a pad that holds no sample.
    EXPECT_EQ (engine().samplePlayer.pads[0].name, "---");
    const auto pads = juce::parseXML (MainComponent::getSamplePadsFile());
    ASSERT_NE (pads, nullptr);
    EXPECT_EQ (pads->getNumChildElements(), 0);

    const auto settings = vxm::settings::read();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getStringAttribute ("uiTheme"), "Black");
    EXPECT_EQ (settings->getIntAttribute ("compactBg"), -15329770);
    EXPECT_EQ (settings->getStringAttribute ("audioOutputDevice"), "Card");
}

// The playlist's buttons show what runs: a session saved with AUTO on comes
// back through the SESSION menu with AUTO lit; a reset leaves AUTO and BIG
// unlit, normal rows and the playlist open.
TEST_F (Sessions, PlaylistButtonsShowAutoPlayAndRowsAfterLoadAndReset)
{
    playlist.setPoppedOut (true);
    // Gives the table room, so that the bounds checked at the end can tell whether it was laid out
    // again.
    playlist.setSize (900, 400);
    pressOn (playlist.autoButton);
    ASSERT_TRUE (playlist.autoPlay);
    const auto set = folder.file ("Auto Set.vxm");
    saveThroughMenu (set);
    // AUTO is off before the load, so the lit button can only come from the file.
    pressOn (playlist.autoButton);
    ASSERT_FALSE (playlist.autoPlay);

    loadThroughMenu (set);
    EXPECT_TRUE (playlist.autoPlay);
    EXPECT_TRUE (playlist.autoButton.getToggleState());

    pressOn (playlist.bigButton);
    ASSERT_TRUE (playlist.bigRows);
    ASSERT_EQ (playlist.table.getRowHeight(), 60);
    // Folds the playlist in, because the reset has to open it again as well as bring the rows from
    // 60 back to 30.
    playlist.toggleExpanded();
    ASSERT_FALSE (playlist.expanded);
    resetThroughMenu();
    EXPECT_FALSE (playlist.autoPlay);
    EXPECT_FALSE (playlist.autoButton.getToggleState());
    EXPECT_FALSE (playlist.bigRows);
    EXPECT_FALSE (playlist.bigButton.getToggleState());
    EXPECT_EQ (playlist.table.getRowHeight(), 30);
    EXPECT_TRUE (playlist.expanded);
    EXPECT_FALSE (playlist.table.getBounds().isEmpty());
}

TEST_F (Sessions, SessionMenuListsRecentSessionsAndLoadsOne)
{
    // Turns a menu into plain texts: "-" for a separator, and " (off)" after an item that cannot
    // be chosen. The title row counts as an item too.
    auto items = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            texts.add (item.isSeparator ? "-" : item.text + (item.isEnabled ? "" : " (off)"));
        }
        return texts;
    };
    // No last session exists yet, so its item is there but off, and with no recent sessions their
    // submenu is missing.
    EXPECT_EQ (items (main->buildSessionMenu()).joinIntoString ("|"),
               (juce::StringArray { "SESSION", "Save Session...", "Load Session...", "-", "Load Last Session (off)",
                                    "-", "Reset to Defaults" }).joinIntoString ("|"));

    const auto live = folder.file ("Live Set.vxm");
    ASSERT_EQ (main->saveSessionToFile (live), "");
    ASSERT_EQ (main->writeLastSession(), "");
    // The last session has its own menu item and stays out of the recent list.
    EXPECT_FALSE (MainComponent::loadRecentSessions().contains (MainComponent::getLastSessionFile().getFullPathName()));
    const auto menu = main->buildSessionMenu();
    const auto texts = items (menu);
    EXPECT_TRUE (texts.contains ("Load Last Session"));
    EXPECT_TRUE (texts.contains ("Recent Sessions"));
    bool found = false;
    // The true makes the iterator go into submenus, where the recent sessions are. The item shows
    // the file's name without .vxm.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == 100)
            found = it.getItem().text == "Live Set";
    EXPECT_TRUE (found);

    // Moved away from the saved 1.0, so the check below proves that item 100 loaded the file.
    engine().masterVolume.store (0.2f);
    main->sessionMenuChosen (100);
    EXPECT_FLOAT_EQ (engine().masterVolume.load(), 1.0f);
}

//==============================================================================
// What the screen shows after a load or a reset.

TEST_F (Sessions, LoadAndResetShowTheLimiterThatRunsAndLightOnlyItsMode)
{
    // The drawer stays open through the whole test, so the load and the reset have to refresh a
    // panel that already exists.
    auto& panel = openMasterDrawer();
    click (panel.hardButton);
    // The synchronous notification passes the value on at once, so the engine has it before the
    // save.
    panel.masterSlider.setValue (0.5, juce::sendNotificationSync);
    ASSERT_EQ (litModes (panel), "HARD");
    const auto hard = folder.file ("hard.vxm");
    saveThroughMenu (hard);

    resetThroughMenu();
    EXPECT_EQ (shownText (panel.ceilingSlider), "-0.2 dB");
    EXPECT_EQ (shownText (panel.attackSlider), "0.5 ms");
    EXPECT_EQ (shownText (panel.releaseSlider), "100 ms");
    EXPECT_DOUBLE_EQ (panel.masterSlider.getValue(), 1.0);
    // HARD was lit before the reset, so its light has to go out when the limiter's values no
    // longer match it.
    EXPECT_EQ (litModes (panel), "") << "HARD no longer runs";

    loadThroughMenu (hard);
    EXPECT_EQ (shownText (panel.ceilingSlider), "-2.0 dB");
    EXPECT_EQ (shownText (panel.attackSlider), "0.5 ms");
    EXPECT_EQ (shownText (panel.releaseSlider), "60 ms");
    EXPECT_DOUBLE_EQ (panel.masterSlider.getValue(), 0.5);
    EXPECT_EQ (litModes (panel), "HARD");

    // A ceiling a hair away from HARD's reads the same on the knob, but it is
    // not HARD.
    const auto near = folder.file ("near.vxm");
    // 20 * log10(0.7941) is about -2.0025 dB, which the knob rounds to -2.0. The mode must
    // therefore be judged by the limiter's value and not by the text shown.
    near.replaceWithText ("<VexmoorSession><Limiter ceiling=\"0.7941\" attackMs=\"0.5\" releaseMs=\"60\"/></VexmoorSession>");
    loadThroughMenu (near);
    EXPECT_EQ (shownText (panel.ceilingSlider), "-2.0 dB");
    EXPECT_EQ (litModes (panel), "");
    loadThroughMenu (hard);
    EXPECT_EQ (litModes (panel), "HARD");
}

// A drawer first opened after the load lights the mode too, in both themes.
TEST_F (SessionRoads, MasterDrawerFirstOpenedAfterALoadLightsTheModeThatRuns)
{
    click (openMasterDrawer().hardButton);
    const auto hard = folder.file ("hard.vxm");
    saveThroughMenu (hard);
    for (auto [theme, name] : pictureThemes)
    {
        SCOPED_TRACE (name);
        // The old component goes before the new one is made. With the assignment alone, both would
        // exist for a moment.
        main.reset();
        main = std::make_unique<MainComponent>();
        main->getEngine().prepareToPlay (block, rate);
        HalvaneLookAndFeel::setTheme (theme);
        // The load comes before the drawer's first opening, so the panel has to find the mode by
        // itself when it is built.
        loadThroughMenu (hard);
        auto& fresh = openMasterDrawer();
        EXPECT_EQ (litModes (fresh), "HARD");
        EXPECT_EQ (shownText (fresh.ceilingSlider), "-2.0 dB");
        auto* drawer = main->getMasterDrawer();
        // Moves the opening animation on by hand, at most 200 ticks, so the picture shows the
        // drawer at its end position.
        for (int i = 0; i < 200 && drawer->isAnimating(); ++i)
            drawer->tick();
        saveMixerImage (drawer->createComponentSnapshot (drawer->getLocalBounds(), true, 1.0f),
                        juce::String ("master-drawer-after-session-") + name);
    }
}

// After a load the button shows a row's name only if the siren still has that row's values; one
// moved pitch leaves it empty.
TEST_F (Sessions, SirenPresetBoxNamesOnlyTheRowThatSounds)
{
    auto& siren = *main->getSirenPanel();
    struct Case
    {
        const char* what;
        int menuId;
        float pitchAfter; // 0: as the row left it
        const char* shown;
    };
    const Case cases[] {
        { "a VX 2 row", SirenPanel::factoryBaseId + 2, 0.0f, "LASER" },
        { "a VX 1 row", SirenPanel::transistorBaseId + 2, 0.0f, "BELLS TWO" },
        { "a row with its pitch moved", SirenPanel::factoryBaseId + 2, 333.0f, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        siren.handlePresetMenuResult (c.menuId, {});
        // A moved pitch is written straight to the engine, after the row has been chosen and
        // before the session is saved.
        if (c.pitchAfter > 0.0f)
            engine().siren.pitch.store (c.pitchAfter);
        const auto f = folder.file (juce::String (c.menuId) + ".vxm");
        saveThroughMenu (f);
        resetThroughMenu();
        // The reset puts a real name on the button, so even the empty text expected after the load
        // is a change that the load made.
        ASSERT_EQ (siren.presetButton.getButtonText(), "ROOTS WAIL");
        loadThroughMenu (f);
        EXPECT_EQ (siren.presetButton.getButtonText(), c.shown);
    }

    // No row sounds on VX 2: switching away and back names none either, while
    // VX 1 still holds the row the second case gave it.
    siren.switchEngine (DubSirenSynth::engineVx1);
    EXPECT_EQ (siren.presetButton.getButtonText(), "BELLS TWO");
    siren.switchEngine (DubSirenSynth::engineVx2);
    EXPECT_EQ (siren.presetButton.getButtonText(), "");
}

// The deck's filter knob tells what it does under the lock a load or a reset
// gives it, as under one pressed by hand.
TEST_F (Sessions, DeckFilterTooltipFollowsTheLockALoadOrAResetGives)
{
    auto& d = deck (0);
    pressOn (d.filterOnButton);
    pressOn (d.filterHighPassButton);
    // Sets the cutoff under the lock with a synchronous notification, so the tooltip is up to date
    // when it is read below.
    d.filterCutoffKnob->slider.setValue (0.0, juce::sendNotificationSync);
    ASSERT_TRUE (engine().filterSweep[0].enabled.load() && engine().filterSweep[0].highpass.load());
    const auto locked = d.filterCutoffKnob->slider.getTooltip();
    ASSERT_TRUE (locked.contains ("HP lock")) << locked;
    const auto f = folder.file ("hp.vxm");
    saveThroughMenu (f);

    resetThroughMenu();
    // The reset takes the lock off and changes the tooltip, so the load has to bring the earlier
    // text back word for word.
    EXPECT_TRUE (d.filterCutoffKnob->slider.getTooltip().contains ("MORPH"));
    loadThroughMenu (f);
    EXPECT_EQ (d.filterCutoffKnob->slider.getTooltip(), locked);
}

// Nothing is set up first, so this covers the plainest session: the one saved straight after
// start-up, with its four slots.
TEST_F (Sessions, FreshProgramHasItsFourSlotsAndItsSessionComesBackWhole)
{
    for (const auto& s : main->getSirenPanel()->slots)
        EXPECT_TRUE (s.assigned);

    const auto first = folder.file ("start.vxm"), second = folder.file ("again.vxm");
    saveThroughMenu (first);
    const auto xml = juce::parseXML (first);
    ASSERT_NE (xml, nullptr);
    ASSERT_NE (xml->getChildByName ("DeckSlots"), nullptr);
    EXPECT_EQ (xml->getChildByName ("DeckSlots")->getNumChildElements(), 4);

    resetThroughMenu();
    loadThroughMenu (first);
    saveThroughMenu (second);
    EXPECT_EQ (second.loadFileAsString(), first.loadFileAsString());
}

// A load holds the master to 0 to 1 and the ceiling to 0.5 to 1. A gain of 2 becomes 1, a gain of
// -1 becomes 0, and a ceiling of 0.1 becomes 0.5. Without this, the engine could run at a value
// that its knob cannot show.
TEST_F (Sessions, ValuesPastWhatTheKnobsReachAreHeldToThem)
{
    struct Case
    {
        const char* gain;
        const char* ceiling;
        float master, limit;
    };
    const Case cases[] {
        { "2", "0.1", 1.0f, 0.5f },
        { "1.5", "0.3", 1.0f, 0.5f },
        { "-1", "2", 0.0f, 1.0f },
        { "0.25", "0.7", 0.25f, 0.7f },
    };
    // One panel serves all the cases, so its knobs have to follow each load.
    auto& panel = openMasterDrawer();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.gain) + " " + c.ceiling);
        const auto f = folder.file ("wild.vxm");
        f.replaceWithText (juce::String ("<VexmoorSession><Master gain=\"") + c.gain + "\"/><Limiter ceiling=\"" + c.ceiling
                           + "\"/></VexmoorSession>");
        loadThroughMenu (f);
        EXPECT_FLOAT_EQ (engine().masterVolume.load(), c.master);
        EXPECT_FLOAT_EQ (engine().limiter.ceiling.load(), c.limit);
        // The knobs reach what runs.
        EXPECT_FLOAT_EQ ((float) panel.masterSlider.getValue(), c.master);
        EXPECT_FLOAT_EQ ((float) panel.ceilingSlider.getValue(), c.limit);

        // Saved, reset, loaded and saved: the same bytes.
        const auto one = folder.file ("one.vxm"), two = folder.file ("two.vxm");
        // The value held at the load is now the session's own, so saving and loading it once more
        // must not move it.
        saveThroughMenu (one);
        resetThroughMenu();
        loadThroughMenu (one);
        saveThroughMenu (two);
        EXPECT_EQ (two.loadFileAsString(), one.loadFileAsString());
    }
}

// A save writes the paths it knows without asking whether the files are there, and a load skips
// the ones it cannot find. Dropping missing files at the save would lose them for good once the
// drive is back.
TEST_F (Sessions, FilesMissingAtTheSaveKeepTheirPlaceUntilTheyAreBack)
{
    const auto a = tone ("a.wav"), b = tone ("b.wav"), c = tone ("c.wav"), d = tone ("d.wav");
    playlist.addFiles ({ a.getFullPathName(), b.getFullPathName(), c.getFullPathName() }, true);
    ASSERT_TRUE (engine().deck1Player.loadFile (d));

    // The drive that holds b and d is away while the set is saved.
    const auto away = folder.file ("away");
    ASSERT_TRUE (away.createDirectory());
    // Moving the file away makes its path empty, as an unplugged drive would; b is a playlist row
    // and d is on the deck.
    ASSERT_TRUE (b.moveFileTo (away.getChildFile ("b.wav")));
    ASSERT_TRUE (d.moveFileTo (away.getChildFile ("d.wav")));
    const auto set = folder.file ("set.vxm");
    saveThroughMenu (set);
    const auto xml = juce::parseXML (set);
    ASSERT_NE (xml, nullptr);
    juce::StringArray rows;
    for (auto* t : xml->getChildByName ("Playlist")->getChildIterator())
        rows.add (t->getStringAttribute ("path"));
    EXPECT_EQ (rows, (juce::StringArray { a.getFullPathName(), b.getFullPathName(), c.getFullPathName() }));
    // Child 0 of Decks is the first deck, which still names d although the file has gone.
    EXPECT_EQ (xml->getChildByName ("Decks")->getChildElement (0)->getStringAttribute ("path"), d.getFullPathName());

    // Loaded while it is still away, what is missing is skipped.
    resetThroughMenu();
    // The helper accepts no dialog, so missing files must be passed over without a message.
    loadThroughMenu (set);
    EXPECT_EQ (playlist.getNumTracks(), 2);
    // Decks load after the call has returned, so a late load is given 200 ms to show itself before
    // the deck is taken as empty.
    pumpMessages (200);
    EXPECT_FALSE (engine().deck1Player.isLoaded());

    // Back again, the whole set comes back.
    ASSERT_TRUE (away.getChildFile ("b.wav").moveFileTo (b));
    ASSERT_TRUE (away.getChildFile ("d.wav").moveFileTo (d));
    resetThroughMenu();
    loadThroughMenu (set);
    ASSERT_EQ (playlist.getNumTracks(), 3);
    // b is back between a and c, in the row it had before it went missing.
    EXPECT_EQ (playlist.tracks[1].path, b.getFullPathName());
    ASSERT_TRUE (waitForDeck (0));
    EXPECT_EQ (engine().deck1Player.getCurrentFile(), d);
}
