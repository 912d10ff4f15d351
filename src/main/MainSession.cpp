/*
 * Saves and restores a session as two files: one for the engine, siren slots, playlist and vinyl
 * settings, and one beside it for the MIDI and key mappings. Every save ends in writeSessionFiles,
 * which returns an empty string on success and otherwise a sentence to show. Every load goes
 * through loadSessionFromFile, which fills the engine and panels and then has
 * refreshAfterSessionLoad bring the controls into line. The playlist and mappings are reached
 * through callbacks set in setUpSessions; until it has run, both are left out of saves and loads.
 * At start, setAsideUnreadableFiles checks the program's own files and reportFilesSetAside tells
 * the user what was lost.
 */
#include "main/MainComponent.h"
#include "midi/MidiMappingFile.h"
#include "panels/playlist/PlaylistPanel.h"
#include "persistence/AppFolders.h"
#include "persistence/SamplePadFile.h"
#include "persistence/SessionFile.h"
#include "persistence/SettingsFile.h"
#include "platform/DialogService.h"
#include "platform/FileChooserService.h"

using vxm::platform::FileChooserService;

// The folder is created on each call, so the choosers have somewhere to open even on a first run.
// The result of the creation is not looked at here; writeSessionFiles checks the target's folder
// itself.
juce::File MainComponent::getSessionsFolder()
{
    auto folder = vxm::documentsFolder().getChildFile ("Sessions");
    folder.createDirectory();
    return folder;
}

juce::File MainComponent::getLastSessionFile()
{
    return vxm::documentsFolder().getChildFile ("last_session.vxm");
}

juce::File MainComponent::getRecentSessionsFile()
{
    return vxm::documentsFolder().getChildFile ("recent_sessions.txt");
}

juce::StringArray MainComponent::loadRecentSessions()
{
    return vxm::session::readRecent (getRecentSessionsFile());
}

void MainComponent::addToRecentSessions (const juce::String& path)
{
    vxm::session::addRecent (getRecentSessionsFile(), path);
}

void MainComponent::setUpSessions()
{
    saveSessionDialog = [this] (std::function<void (SessionSaveResult)> done) { openSaveSessionDialog (std::move (done)); };
    sessionButton.onClick = [this] { showSessionMenu(); };
    initButton.onClick = [this] { confirmReset(); };

    // A session carries the playlist and, beside it, the MIDI and key mappings.
    sessionPlaylist = [this] { return playlistPanel.get(); };
    // The mappings travel as document text, which writeSessionFiles parses again before it writes
    // them to their own file.
    sessionMappingsXml = [this]
    {
        juce::XmlElement root (vxm::midi::rootTag);
        midiMapper.appendMappingsXml (root);
        return vxm::settings::toDocumentText (root);
    };
    applySessionMappings = [this] (const juce::XmlElement& root) { midiMapper.loadMappingsXml (root); };
}

// Works in three stages: build both documents, check the folder and the two paths, then write. The
// session file goes first, so a message about the mapping file means the new session is already on
// disk.
juce::String MainComponent::writeSessionFiles (const juce::File& target, bool withRecent)
{
    // Built whole in memory, then each file written once: a failed write
    // leaves the previous file as it was.
    auto root = vxm::session::writeEngine (engine);
    // Without a siren panel four default slots are written in place of the panel's own.
    // addChildElement takes ownership of the element, hence the release().
    std::array<SirenSlot, 4> noSlots {};
    root->addChildElement (vxm::session::slotsToXml (sirenPanel != nullptr ? sirenPanel->slots : noSlots).release());

    // With no playlist to ask, no "Playlist" element is written, and a later load of that file
    // leaves the current list alone.
    if (auto* list = sessionPlaylist ? sessionPlaylist() : nullptr)
    {
        auto* x = root->createNewChildElement ("Playlist");
        x->setAttribute ("autoPlay", list->autoPlay ? 1 : 0);
        x->setAttribute ("autoSiren", list->sirenBetweenTracks ? 1 : 0);
        // A track missing now (a drive not mounted) keeps its row: the load
        // skips what is still missing then.
        for (const auto& t : list->tracks)
        {
            // A row without a path could not be found again on load, so it is left out.
            if (t.path.isEmpty())
                continue;
            auto* e = x->createNewChildElement ("Track");
            e->setAttribute ("path", t.path);
            e->setAttribute ("played", t.played ? 1 : 0);
        }
    }

    // These values come from several owners: this component, the engine's atomics, the radio and
    // the two deck panels. loadSessionFromFile hands them back to the same places.
    vxm::session::Vinyl v;
    v.stopMode = vinylStopMode;
    v.exclusivePlay = engine.exclusivePlay.load();
    v.stopSpeed = stopSpeed;
    v.stopDelayOn = stopDelayOn;
    v.rewindDelayOn = rewindDelayOn;
    v.radioStation = radio.radioStation;
    // A deck panel that does not exist counts as having its filter step mode off.
    v.filterStep1 = deck1Panel != nullptr && deck1Panel->filterStepMode;
    v.filterStep2 = deck2Panel != nullptr && deck2Panel->filterStepMode;
    root->addChildElement (vxm::session::vinylToXml (v).release());

    std::unique_ptr<juce::XmlElement> mappings;
    // parseXML returns null for text it cannot parse, and the test below then supplies an empty
    // root. A mapping file is therefore written with every session, and its root tag is the one
    // loadSessionFromFile insists on.
    if (sessionMappingsXml)
        mappings = juce::parseXML (sessionMappingsXml());
    if (mappings == nullptr || mappings->getTagName() != "VexmoorMidi")
        mappings = std::make_unique<juce::XmlElement> ("VexmoorMidi");

    // The folder must exist before its write access can be tested further down, so it is created
    // here if need be.
    if (! target.getParentDirectory().isDirectory() && ! target.getParentDirectory().createDirectory())
        return "The folder " + target.getParentDirectory().getFullPathName() + " cannot be created.";
    const auto mapFile = vxm::session::mappingFileFor (target);
    // Checked before either file is touched, so a save that cannot finish
    // leaves both earlier files as they were.
    for (const auto& f : { target, mapFile })
        if (f.isDirectory())
            return "A folder stands where " + f.getFullPathName() + " would go.";
    // Asked before the first write, so a read-only folder gets its own message and neither file is
    // attempted.
    if (! target.getParentDirectory().hasWriteAccess())
        return "The folder " + target.getParentDirectory().getFullPathName() + " is read-only.";
    juce::String why;
    // The reason is filled in by the failed write and becomes part of the sentence returned.
    if (! vxm::writeFileAtomically (target, vxm::settings::toDocumentText (*root), &why))
        return "The file " + target.getFullPathName() + " cannot be written: " + why + ".";
    if (! vxm::writeFileAtomically (mapFile, vxm::settings::toDocumentText (*mappings), &why))
        return "The mapping file " + mapFile.getFullPathName() + " cannot be written: " + why + ".";
    // Reached only when both files are written, so a failed save never enters the recent list.
    // writeLastSession passes false because that file has its own menu item.
    if (withRecent)
        addToRecentSessions (target.getFullPathName());
    // Empty means success: openSaveSessionDialog sets result.written from exactly this.
    return {};
}

juce::String MainComponent::saveSessionToFile (const juce::File& target)
{
    return writeSessionFiles (target, true);
}

// Returns the same kind of text as writeSessionFiles: empty when the last session was written,
// otherwise why it was not.
juce::String MainComponent::writeLastSession()
{
    const auto file = getLastSessionFile();
    // A value comes back only when the existing file is unusable. If it was moved away, the path
    // is free and the save goes on; if it could not be moved, the save stops here, so the
    // unreadable file is not overwritten.
    if (const auto aside = vxm::setAsideIfUnusable (file, vxm::session::problem); aside && ! aside->moved())
        return "The earlier " + file.getFullPathName() + " could not be read and could not be set aside ("
               + aside->notMoved + "), so it was left as it was.";
    return writeSessionFiles (file, false);
}

//==============================================================================
// The program's own files at start

namespace
{
// What the performer finds missing when the file could not be read, and
// what is not kept while it stays where it is.
struct FileLoss
{
    // The first is a full sentence of its own. The second is a clause that reportFilesSetAside
    // puts after a colon and closes with a full stop, so it starts in lower case and has no end
    // mark.
    juce::String now, whileKept;
};

// Files are told apart by path, and whatever matches none of the three tests gets the settings
// text. A file added to the list in setAsideUnreadableFiles needs a branch here, or its loss is
// described as lost settings.
FileLoss lossOf (const juce::File& file)
{
    if (file == MainComponent::getSamplePadsFile())
        return { "The sample pads start empty.", "pads loaded now are not kept for the next start" };
    if (file == MainComponent::getMidiMappingsFile())
        return { "The MIDI and key mappings start empty.", "mappings learnt now are not kept" };
    if (file == MainComponent::getLastSessionFile())
        return { "\"Load Last Session\" cannot bring it back.", "this run is not kept as the last session" };
    return { "Vexmoor starts with its default settings.", "settings changed now are not kept" };
}
} // namespace

// Returns one entry for each file found unusable, whether or not it could be moved. An empty
// result means there is nothing to report.
std::vector<vxm::SetAside> MainComponent::setAsideUnreadableFiles()
{
    // Each file is paired with the check that knows its format. The order here is also the order
    // of the paragraphs in the report.
    const std::pair<juce::File, vxm::FileCheck> files[] {
        { vxm::settings::file(), [] (const juce::File& f) { return vxm::settings::problem (f); } },
        { getSamplePadsFile(), vxm::samplepads::problem },
        { getMidiMappingsFile(), mappingFileProblem },
        { getLastSessionFile(), vxm::session::problem },
    };
    std::vector<vxm::SetAside> found;
    // A file that passes its check yields no value and is skipped.
    for (const auto& [file, check] : files)
        if (auto aside = vxm::setAsideIfUnusable (file, check))
            found.push_back (*aside);
    return found;
}

// Gathers all the losses into one box, so several bad files do not raise several dialogs at start.
void MainComponent::reportFilesSetAside (const std::vector<vxm::SetAside>& files, juce::Component* associated)
{
    if (files.empty())
        return;
    juce::StringArray parts;
    for (const auto& f : files)
    {
        const auto loss = lossOf (f.file);
        auto text = f.file.getFileName() + ": " + f.why + " " + loss.now + "\n";
        // The two outcomes need different words: a moved file can be found under its new name,
        // while one that stayed blocks later saves to its path, and the user is told what that
        // costs.
        if (f.moved())
            text += "It was kept, whole, as " + f.copy.getFullPathName() + ".";
        else
            text += "It could not be set aside (" + f.notMoved + "), so it stays as it is and Vexmoor will not "
                    "write over it: " + loss.whileKept + ".";
        parts.add (text);
    }
    auto box = vxm::platform::DialogService::message (juce::MessageBoxIconType::WarningIcon,
                                                     files.size() == 1 ? "A File Could Not Be Read"
                                                                       : "Files Could Not Be Read",
                                                     parts.joinIntoString ("\n\n"));
    box.associated = associated;
    // The box only informs, so the button pressed makes no difference.
    vxm::platform::DialogService::current().show (box, [] (int) {});
}

// Hands the outcome to done when one is given, and the caller then does the reporting. With an
// empty done, as from the session menu, a failure is shown in a box here.
void MainComponent::openSaveSessionDialog (std::function<void (SessionSaveResult)> done)
{
    FileChooserService::Request request;
    request.kind = FileChooserService::Kind::session;
    request.title = "Save Session";
    request.initialFileOrFolder = getSessionsFolder().getChildFile (vxm::session::proposedName (juce::Time::getCurrentTime()));
    request.patterns = "*.vxm";
    request.saving = true;
    request.warnAboutOverwriting = true;

    // The chooser answers later, when this component may be gone. In that case the callback
    // returns at once and done is not called either.
    juce::Component::SafePointer<MainComponent> safe (this);
    sessionChooser = FileChooserService::browseFor (request, [safe, done] (const juce::Array<juce::File>& files)
    {
        if (safe == nullptr)
            return;
        // If the chooser is cancelled the list of files is empty and this result goes on with its
        // defaults: nothing saved and no failure text, so no warning appears.
        SessionSaveResult result;
        if (! files.isEmpty() && files[0].getFullPathName().isNotEmpty())
        {
            result.failure = safe->saveSessionToFile (vxm::session::withSessionExtension (files[0]));
            result.written = result.failure.isEmpty();
        }
        // Tested before the warning below, so one failure is not reported twice.
        if (done)
        {
            done (result);
            return;
        }
        if (result.failure.isNotEmpty())
        {
            auto box = vxm::platform::DialogService::message (juce::MessageBoxIconType::WarningIcon, "Session Not Saved",
                                                             result.failure);
            box.associated = safe.getComponent();
            vxm::platform::DialogService::current().show (box, [] (int) {});
        }
    });
}

// Unlike the save dialog this reports to no caller: a good load shows itself in the refreshed
// controls, a failed one in a warning.
void MainComponent::loadSessionDialog()
{
    FileChooserService::Request request;
    request.kind = FileChooserService::Kind::session;
    request.title = "Load Session";
    request.initialFileOrFolder = getSessionsFolder();
    request.patterns = "*.vxm";

    juce::Component::SafePointer<MainComponent> safe (this);
    sessionChooser = FileChooserService::browseFor (request, [safe] (const juce::Array<juce::File>& files)
    {
        // Cancelling, or picking something that is not a regular file, ends quietly without a
        // message.
        if (safe == nullptr || files.isEmpty() || ! vxm::isRegularFile (files[0]))
            return;
        juce::String why;
        if (! safe->loadSessionFromFile (files[0], &why))
        {
            auto box = vxm::platform::DialogService::message (juce::MessageBoxIconType::WarningIcon, "Session Not Loaded",
                                                             files[0].getFileName() + ": " + why);
            box.associated = safe.getComponent();
            vxm::platform::DialogService::current().show (box, [] (int) {});
        }
    });
}

// Returns false only when the file is missing or its document cannot be read, with the reason in
// why unless that is null. After that point the load succeeds, and each part absent from the
// document leaves the matching state as it is.
bool MainComponent::loadSessionFromFile (const juce::File& file, juce::String* why)
{
    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
    {
        if (why != nullptr)
            *why = "The file does not exist.";
        return false;
    }

    // The echoes count as configured once a load has been tried.
    engine.inputs.sessionLoaded = true;

    // The whole document is read before the engine is touched, so an unreadable file leaves the
    // sound, playlist and mappings as they were.
    juce::String reason;
    auto root = vxm::session::readDocument (file, reason);
    if (root == nullptr)
    {
        if (why != nullptr)
            *why = reason;
        return false;
    }

    vxm::session::readEngine (engine, *root);

    // The mapping file is optional. If it is missing, unreadable or has another root tag, the
    // current mappings stay and the session still loads.
    const auto mapFile = vxm::session::mappingFileFor (file);
    if (applySessionMappings && vxm::isRegularFile (mapFile))
    {
        if (auto map = vxm::midi::readMappingFile (mapFile))
            if (map->getTagName() == "VexmoorMidi")
                applySessionMappings (*map);
    }

    // The slots are filled in place inside the panel, so without a panel they are passed over.
    if (auto* x = vxm::session::child (*root, "DeckSlots"); x != nullptr && sirenPanel != nullptr)
        vxm::session::slotsFromXml (*x, sirenPanel->slots);

    if (auto* list = sessionPlaylist ? sessionPlaylist() : nullptr)
        if (auto* x = vxm::session::child (*root, "Playlist"))
        {
            // A missing "autoPlay" reads as off and a missing "autoSiren" as on.
            list->setAutoPlay (vxm::session::flag (*x, "autoPlay", false));
            list->sirenBetweenTracks = vxm::session::flag (*x, "autoSiren", true);
            // Cleared before the paths are looked at, so a session whose tracks are all missing
            // leaves an empty list, not the previous one.
            list->clearTracks();
            juce::StringArray paths;
            std::vector<juce::String> played;
            for (const auto* t : x->getChildIterator())
            {
                // juce::File expects an absolute path, so a relative or empty one is turned away
                // before a File is made from it.
                const auto path = t->getStringAttribute ("path");
                if (juce::File::isAbsolutePath (path) && vxm::isRegularFile (juce::File (path)))
                    paths.add (path);
                // The mark is noted even for a track that was not found. It then matches no row
                // below and has no effect.
                if (vxm::session::flag (*t, "played", false))
                    played.push_back (path);
            }
            // The saved order comes back, not a sorted one.
            if (! paths.isEmpty())
                list->addFiles (paths, true);
            // The marks are set in a second pass because the rows exist only once addFiles has
            // run.
            for (const auto& p : played)
                for (auto& t : list->tracks)
                    if (t.path == p)
                    {
                        t.played = true;
                        break;
                    }
            list->repaint();
        }

    if (auto* x = vxm::session::child (*root, "VinylSettings"))
    {
        // Several of these settings live twice, as a member here and as an atomic in the engine.
        // Both are set below, or the controls and the sound would disagree.
        const auto v = vxm::session::vinylFromXml (*x);
        engine.exclusivePlay.store (v.exclusivePlay);
        stopDelayOn = v.stopDelayOn;
        rewindDelayOn = v.rewindDelayOn;
        radio.radioStation = v.radioStation;
        for (auto* panel : { deck1Panel.get(), deck2Panel.get() })
            if (panel != nullptr)
            {
                // The mode is set before updateFilterKnobStep is called. The button changes
                // without a notification, so its click handler does not run as if the user had
                // pressed it.
                panel->filterStepMode = panel == deck1Panel.get() ? v.filterStep1 : v.filterStep2;
                panel->filterStepButton.setToggleState (panel->filterStepMode, juce::dontSendNotification);
                panel->updateFilterKnobStep();
            }
        setStopSpeed (v.stopSpeed);
        engine.stopDelayOn.store (stopDelayOn);
        engine.rewindDelayOn.store (rewindDelayOn);
        vinylStopMode = v.stopMode;
        vinylStopButton.setToggleState (vinylStopMode, juce::dontSendNotification);
        engine.vinylStopMode.store (vinylStopMode);
    }

    addToRecentSessions (file.getFullPathName());
    // Comes last, because it reads back what the steps above have stored.
    refreshAfterSessionLoad();
    return true;
}

// The effect rows and the MASTER drawer show what the engine now holds.
void MainComponent::refreshEffectPanels()
{
    if (limiterPanelView != nullptr)
        limiterPanelView->refreshFromEngine();
    if (delayPanel != nullptr)
        delayPanel->updateFromProcessor();
    for (auto* deck : { deck1Panel.get(), deck2Panel.get() })
        if (deck != nullptr)
            deck->showDelayInForce();
    if (reverbPanel != nullptr)
        reverbPanel->updateFromProcessor();
    if (eqPanel != nullptr)
        eqPanel->updateFromProcessor();
    if (crossoverPanel != nullptr)
        crossoverPanel->refreshFromProcessor();
}

// Controls are set from the engine without notifications; otherwise a button's handler could act
// on the engine while it is only being shown.
void MainComponent::refreshAfterSessionLoad()
{
    refreshEffectPanels();
    if (sirenPanel != nullptr)
    {
        sirenPanel->syncControlsFromSynth();
        sirenPanel->showPresetInForce();
    }

    // The echo bands belong to the one main delay, so they are read once and shown alike on both
    // decks and on the delay panel.
    const bool low = engine.mainDelay.bandLow.load(), mid = engine.mainDelay.bandMid.load(), top = engine.mainDelay.bandTop.load();
    for (int d = 0; d < 2; ++d)
    {
        auto* panel = d == 0 ? deck1Panel.get() : deck2Panel.get();
        if (panel == nullptr)
            continue;
        refreshDeckPanelFromEngine (*panel);
        const bool on = engine.phaser[d].on.load();
        panel->phaserButton.setToggleState (on, juce::dontSendNotification);
        // The rate knob is dimmed to 0.4 while its phaser is off, and touched only when its alpha
        // differs from the wanted one.
        if (panel->phaserRateKnob != nullptr && panel->phaserRateKnob->getAlpha() != (on ? 1.0f : 0.4f))
            panel->phaserRateKnob->setAlpha (on ? 1.0f : 0.4f);
        panel->echoLowButton.setToggleState (low, juce::dontSendNotification);
        panel->echoMidButton.setToggleState (mid, juce::dontSendNotification);
        panel->echoHighButton.setToggleState (top, juce::dontSendNotification);
        panel->cueButton.setToggleState (engine.cueDeck[d].load(), juce::dontSendNotification);
    }
    if (delayPanel != nullptr)
    {
        delayPanel->bandLowButton.setToggleState (low, juce::dontSendNotification);
        delayPanel->bandMidButton.setToggleState (mid, juce::dontSendNotification);
        delayPanel->bandTopButton.setToggleState (top, juce::dontSendNotification);
    }
    const int mode = engine.cueMode.load();
    // Combo box ids start at 1, since JUCE keeps 0 for no selection. Mode 0 becomes id 1, mode 1
    // becomes id 2, and every other mode becomes id 3.
    cueModeCombo.setSelectedId (mode == 0 ? 1 : mode == 1 ? 2 : 3, juce::dontSendNotification);
    resized();
    repaint();
}

// The ids given here are the ones sessionMenuChosen tests, so the two must change together. Recent
// sessions take 100 and up, clear of the fixed items.
juce::PopupMenu MainComponent::buildSessionMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("SESSION");
    menu.addItem (1, "Save Session...");
    menu.addItem (2, "Load Session...");
    menu.addSeparator();
    // Greyed out while there is no last session file to load.
    menu.addItem (4, "Load Last Session", vxm::isRegularFile (getLastSessionFile()));
    menu.addSeparator();
    // Kept in a member so that the id chosen later points into the same list the menu was built
    // from, even if the file has changed since.
    sessionMenuRecent = loadRecentSessions();
    if (! sessionMenuRecent.isEmpty())
    {
        juce::PopupMenu recent;
        // The third entry has i = 2 and id 102, and sessionMenuChosen takes 100 off again to reach
        // index 2.
        for (int i = 0; i < juce::jmin (vxm::session::maxRecent, sessionMenuRecent.size()); ++i)
            recent.addItem (100 + i, juce::File (sessionMenuRecent[i]).getFileNameWithoutExtension());
        menu.addSubMenu ("Recent Sessions", recent);
        menu.addSeparator();
    }
    menu.addItem (3, "Reset to Defaults");
    return menu;
}

void MainComponent::showSessionMenu()
{
    showMenu (buildSessionMenu(), sessionButton, &MainComponent::sessionMenuChosen);
}

// An id that fits no branch, such as 0, leaves chosen empty and nothing happens.
void MainComponent::sessionMenuChosen (int id)
{
    // Only the last session and the recent entries set this; they share the load and the error
    // report below, while the other items do their work in their own branch.
    juce::File chosen;
    if (id == 1)
        openSaveSessionDialog ({});
    else if (id == 2)
        loadSessionDialog();
    else if (id == 3)
        confirmReset();
    else if (id == 4)
        chosen = getLastSessionFile();
    else if (id >= 100 && id < 200 && id - 100 < sessionMenuRecent.size())
        chosen = juce::File (sessionMenuRecent[id - 100]);

    // A recent session may have been deleted or its drive removed since it was listed; it is then
    // passed over without a message.
    if (chosen != juce::File() && vxm::isRegularFile (chosen))
    {
        juce::String why;
        if (! loadSessionFromFile (chosen, &why))
        {
            auto text = chosen.getFileName() + ": " + why;
            // The next quit writes a new last session: the one that failed
            // goes aside first, or stays and is not written over.
            if (id == 4)
            {
                // The reason for the failed load goes along, and the outcome is added to the same
                // box, so the user learns in one place where the file now is.
                const auto aside = vxm::setAside (chosen, why);
                text += aside.moved() ? "\n\nIt was kept, whole, as " + aside.copy.getFullPathName() + "."
                                      : "\n\nIt could not be set aside (" + aside.notMoved + "), so it stays as it is "
                                        "and Vexmoor will not write over it.";
            }
            auto box = vxm::platform::DialogService::message (juce::MessageBoxIconType::WarningIcon, "Session Not Loaded",
                                                             text);
            box.associated = this;
            vxm::platform::DialogService::current().show (box, [] (int) {});
        }
    }
}
