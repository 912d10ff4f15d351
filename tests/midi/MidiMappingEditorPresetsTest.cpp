/*
 * Checks how the mapping editor stores, lists, loads, deletes, exports and imports whole mapping
 * sets. Tests write small XML documents into the presets folder or a temporary folder, open the
 * editor, and drive it through its buttons or the methods behind them. Results are read from the
 * mapper, the selected index and label, the files on disk and the fixture's change counter.
 * Dialogs, prompts and file choosers are fakes that hold each request until the test answers it,
 * so an operation finishes inside accept(), choose() or answer(), not in the call that began it.
 * Preset indexes follow the editor's sorted file list.
 */
#include "midi/MappingEditorTestSupport.h"
#include "midi/MidiMappingFile.h"
#include "persistence/AppFolders.h"
#include "platform/FolderReveal.h"
#include "support/FakeServices.h"

using namespace vxm::test;

namespace
{
// A mapping document with one CC mapping of d1_vol and, optionally, a key.
juce::String documentWith (int cc, bool withKey = false)
{
    // Channel 0 is the first MIDI channel and mode -1 is Auto. The CC number is the one thing that
    // differs between documents, so it tells which of them was loaded.
    juce::String text = "<?xml version=\"1.0\"?>\n<VexmoorMidi><MidiMappings><Map cc=\"" + juce::String (cc)
                      + "\" ch=\"0\" param=\"d1_vol\" mode=\"-1\"/></MidiMappings>";
    // Code 113 is 'q', the key the tests look up. Without a key the whole KeyMappings element is
    // absent, not empty.
    if (withKey)
        text << "<KeyMappings><Key code=\"113\" param=\"d1_playstop\"/></KeyMappings>";
    return text + "</VexmoorMidi>";
}

// One item of a flattened menu. The submenu field holds the title of the submenu the item sits in
// and is empty at the top level.
struct MenuLine
{
    juce::String text;
    int id;
    bool separator, ticked;
    juce::String submenu;
};

// Walks the menu depth first and puts a submenu's items where the submenu stood. The submenu's own
// entry is not listed; its title is passed down and lands in each inner line.
std::vector<MenuLine> linesOf (const juce::PopupMenu& menu, const juce::String& submenu = {})
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
        {
            const auto inner = linesOf (*item.subMenu, item.text);
            lines.insert (lines.end(), inner.begin(), inner.end());
        }
        else
        {
            lines.push_back ({ item.text, item.itemID, item.isSeparator, item.isTicked, submenu });
        }
    }
    return lines;
}
} // namespace

// Adds to the editor fixture the fakes that catch its dialogs, file choosers and prompts, and a
// folder outside the presets for export and import.
class MappingPresets : public EditorFixture
{
protected:
    juce::File presets() const { return MidiMappingEditor::getPresetsFolder(); }
    // Writes a file into the presets folder. Call it before open(), or call refreshPresetList()
    // afterwards as the menu test does, so that the editor's list includes it.
    juce::File preset (const juce::String& name, const juce::String& text)
    {
        const auto f = presets().getChildFile (name);
        f.replaceWithText (text);
        return f;
    }
    // Gives -1 for no mapping as well as for several, so a matching number also proves that the
    // earlier mappings were replaced and not added to.
    int ccOfOnlyMapping() const
    {
        return mapper->mappings.size() == 1 ? mapper->mappings.begin()->second.number : -1;
    }
    juce::StringArray presetNames() const
    {
        juce::StringArray names;
        for (const auto& f : editor->getPresetFiles())
            names.add (f.getFileName());
        return names;
    }

    FakeDialogs dialogs;
    FakeFileChooser chooser;
    FakeTextPrompts prompts;
    TempFolder folder;
};

TEST_F (MappingPresets, FolderSitsBesideTheMappingFileAndListsOnlyXmlFilesInIt)
{
    EXPECT_EQ (presets(), vxm::appDataFolder().getChildFile ("MidiPresets"));
    // The folder exists already, before the editor is opened or a preset written.
    EXPECT_TRUE (presets().isDirectory());
    // Keeps the test inside the temporary home, away from the user's own presets.
    EXPECT_TRUE (presets().getFullPathName().startsWith (home.home().getFullPathName()));
    preset ("Live.xml", documentWith (1));
    preset ("dub set.xml", documentWith (2));
    preset ("notes.txt", "x");
    presets().getChildFile ("old").createDirectory();
    presets().getChildFile ("old/inner.xml").replaceWithText (documentWith (3));
    // A folder whose name ends in .xml passes a check of the name alone, so the listing has to
    // look for files.
    presets().getChildFile ("folder.xml").createDirectory();
    open();
    // Sorted without regard to case: by character code 'L' (76) would come before 'd' (100).
    EXPECT_EQ (presetNames().joinIntoString ("|"), "dub set.xml|Live.xml");
}

// The list is "dub set" (index 0, CC 2) and "Live" (index 1, CC 1). The steps go from -1 to 0, 1,
// 0 and 1 again.
TEST_F (MappingPresets, ArrowsLoadAndWrapRoundBothWays)
{
    preset ("Live.xml", documentWith (1));
    preset ("dub set.xml", documentWith (2));
    auto& e = open();
    EXPECT_EQ (e.getSelectedPreset(), -1);
    EXPECT_EQ (e.getPresetLabel(), "select preset");

    pressAndRelease (e.getNextPresetButton());
    EXPECT_EQ (e.getSelectedPreset(), 0);
    EXPECT_EQ (e.getPresetLabel(), "dub set");
    EXPECT_EQ (ccOfOnlyMapping(), 2);
    EXPECT_EQ (e.getNumRows(), 1);
    // A load counts as one change, however many mappings it replaces.
    EXPECT_EQ (changes, 1);
    e.stepPreset (1);
    EXPECT_EQ (e.getPresetLabel(), "Live");
    e.stepPreset (1);
    EXPECT_EQ (e.getPresetLabel(), "dub set") << "wraps from the last to the first";
    e.stepPreset (-1);
    EXPECT_EQ (e.getPresetLabel(), "Live") << "and from the first to the last";

    // From no selection the left arrow takes the last.
    auto& fresh = open();
    // No selection needs its own case here: -1 - 1 is -2, which wrapped over two presets gives 0,
    // "dub set", and not the last.
    pressAndRelease (fresh.getPrevPresetButton());
    EXPECT_EQ (fresh.getPresetLabel(), "Live");
    EXPECT_EQ (ccOfOnlyMapping(), 1);
}

// With an empty list there is no count to wrap by, so a step has to end before it touches the
// selection, the mappings or the change counter.
TEST_F (MappingPresets, ArrowsWithoutPresetsLeaveTheSelectorEmpty)
{
    map (0, 7, "d1_vol");
    auto& e = open();
    e.stepPreset (1);
    e.stepPreset (-1);
    EXPECT_EQ (e.getSelectedPreset(), -1);
    EXPECT_EQ (e.getPresetLabel(), "select preset");
    EXPECT_EQ (mapper->mappings.size(), 1u);
    EXPECT_EQ (changes, 0);
}

TEST_F (MappingPresets, AnUnreadablePresetIsNamedAndChangesNothing)
{
    // Breaks off before its closing tags, so it does not parse. session.xml below does parse but
    // has a different root element; both must be refused.
    preset ("bad.xml", "<VexmoorMidi><MidiMappings>");
    preset ("Good.xml", documentWith (4));
    preset ("session.xml", "<?xml version=\"1.0\"?><VexmoorSession/>");
    map (0, 7, "d1_vol");
    auto& e = open();

    // The list is bad.xml, Good.xml, session.xml, so the first step tries index 0. The selection
    // may move only after a successful read, hence still -1.
    e.stepPreset (1);
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].box.title, "Preset Not Loaded");
    EXPECT_TRUE (dialogs.shown[0].box.message.contains ("\"bad.xml\""));
    EXPECT_EQ (e.getSelectedPreset(), -1);
    EXPECT_EQ (e.getPresetLabel(), "select preset");
    EXPECT_EQ (ccOfOnlyMapping(), 7);
    EXPECT_EQ (changes, 0);

    // Gives the next failure a selection and mappings to preserve.
    ASSERT_TRUE (e.loadPreset (1));
    EXPECT_EQ (e.getPresetLabel(), "Good");
    e.stepPreset (1);   // onto session.xml, another root
    EXPECT_EQ (dialogs.shown.size(), 2u);
    EXPECT_EQ (e.getSelectedPreset(), 1);
    EXPECT_EQ (e.getPresetLabel(), "Good");
    EXPECT_EQ (ccOfOnlyMapping(), 4);
    // The one change is the load of Good.xml; neither failed step reported any.
    EXPECT_EQ (changes, 1);
}

TEST_F (MappingPresets, LoadingAPresetWithoutKeysLeavesNone)
{
    preset ("Keys.xml", documentWith (5, true));
    preset ("NoKeys.xml", documentWith (6));
    // Neither preset holds this key, so it must be gone after the first load: a load replaces the
    // key set and does not merge into it.
    mapper->keyMappings['w'] = "d1_rewind";
    auto& e = open();
    ASSERT_TRUE (e.loadPreset (0));
    EXPECT_EQ (mapper->keyMappings.size(), 1u);
    EXPECT_EQ (mapper->keyMappings.count ('q'), 1u);
    ASSERT_TRUE (e.loadPreset (1));
    EXPECT_TRUE (mapper->keyMappings.empty());
    EXPECT_EQ (e.getNumRows(), 1);
}

TEST_F (MappingPresets, SaveAsksForANameCleansItAndSelectsThePreset)
{
    map (0, 7, "d1_vol");
    auto& e = open();
    pressAndRelease (e.getSaveButton());
    ASSERT_EQ (prompts.shown.size(), 1u);
    // Refers into the fake's list of prompts, so it is read before another prompt is raised.
    const auto& p = prompts.shown[0].prompt;
    EXPECT_EQ (p.title, "Save MIDI Preset");
    EXPECT_EQ (p.message, "Name this mapping preset:");
    EXPECT_EQ (p.initialText, "My Mapping");
    EXPECT_EQ (p.okButton, "Save");
    EXPECT_EQ (p.cancelButton, "Cancel");
    EXPECT_EQ (p.buttonComponentId, "plainDialog");

    // Blanks at both ends are trimmed and ':' and '/' are dropped, while the inner blank stays: "
    // my: set/b  " becomes "my setb".
    ASSERT_TRUE (prompts.accept ("  my: set/b  "));
    const auto written = presets().getChildFile ("my setb.xml");
    ASSERT_TRUE (written.existsAsFile());
    auto xml = vxm::midi::readMappingFile (written);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (written.loadFileAsString().contains ("param=\"d1_vol\""));
    EXPECT_EQ (e.getPresetLabel(), "my setb");
    // The list was read again after the write, otherwise the index could not point to the new
    // file.
    EXPECT_EQ (e.getPresetFiles()[e.getSelectedPreset()], written);
    EXPECT_EQ (changes, 0) << "the mappings themselves did not change";

    // The same name again overwrites silently and selects it.
    map (0, 9, "d1_pitch");
    // Now two mappings are in the set, and finding d1_pitch in the file proves it was written
    // afresh.
    e.saveCurrentAsPreset();
    ASSERT_TRUE (prompts.accept ("my setb"));
    EXPECT_TRUE (written.loadFileAsString().contains ("d1_pitch"));
    EXPECT_EQ (presetNames().size(), 1);
    EXPECT_EQ (e.getSelectedPreset(), 0);
    EXPECT_TRUE (dialogs.shown.empty());

    // Blank names and Cancel save nothing.
    e.saveCurrentAsPreset();
    ASSERT_TRUE (prompts.accept ("   "));
    e.saveCurrentAsPreset();
    ASSERT_TRUE (prompts.cancel());
    e.saveCurrentAsPreset();
    // Not blank as typed, but nothing is left once both characters are dropped, so the check for
    // an empty name has to come after the cleaning.
    ASSERT_TRUE (prompts.accept (":/"));
    EXPECT_EQ (presetNames().size(), 1);
}

// The two names differ in case alone, so this needs a file system that keeps them apart. A search
// that ignores case could select live.xml in place of the file just written.
TEST_F (MappingPresets, TheSavedPresetIsFoundByItsExactName)
{
    preset ("live.xml", documentWith (1));
    map (0, 7, "d1_vol");
    auto& e = open();
    e.saveCurrentAsPreset();
    ASSERT_TRUE (prompts.accept ("Live"));
    ASSERT_EQ (presetNames().size(), 2);
    ASSERT_GE (e.getSelectedPreset(), 0);
    EXPECT_EQ (e.getPresetFiles()[e.getSelectedPreset()].getFileName(), "Live.xml");
    // The older preset still has CC 1, so saving did not write into it.
    EXPECT_TRUE (presets().getChildFile ("live.xml").loadFileAsString().contains ("cc=\"1\""));
}

TEST_F (MappingPresets, AFailedPresetWriteIsReportedAndKeepsTheOldFile)
{
    map (0, 7, "d1_vol");
    // A folder in the place of the target file makes the write fail without touching permissions.
    // Being a folder it is not listed either, so the selection stays at -1.
    presets().getChildFile ("Stuck.xml").createDirectory();
    auto& e = open();
    e.saveCurrentAsPreset();
    ASSERT_TRUE (prompts.accept ("Stuck"));
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].box.title, "Preset Not Saved");
    EXPECT_TRUE (dialogs.shown[0].box.message.contains ("Stuck"));
    EXPECT_EQ (e.getSelectedPreset(), -1);
    EXPECT_TRUE (presets().getChildFile ("Stuck.xml").isDirectory());
}

TEST_F (MappingPresets, MenuWithoutPresetsAndWithThem)
{
    auto& e = open();
    auto lines = linesOf (e.buildPresetMenu());
    // Without presets the load and delete submenus are left out, together with the second
    // separator.
    ASSERT_EQ (lines.size(), 3u);
    EXPECT_EQ (lines[0].text, "Save current as...");
    EXPECT_EQ (lines[0].id, 1);
    EXPECT_TRUE (lines[1].separator);
    EXPECT_EQ (lines[2].text, "Reveal presets folder");
    EXPECT_EQ (lines[2].id, 2);

    preset ("Live.xml", documentWith (1));
    preset ("dub set.xml", documentWith (2));
    // These files came after open(), so the list has to be read again before an index can be used.
    e.refreshPresetList();
    ASSERT_TRUE (e.loadPreset (1));
    lines = linesOf (e.buildPresetMenu());
    juce::StringArray shown;
    // Each line becomes submenu/text id, with * for a tick and - for a separator, so one
    // comparison covers order, ids and nesting.
    for (const auto& l : lines)
        shown.add (l.separator ? juce::String ("-")
                               : l.submenu + "/" + l.text + " " + juce::String (l.id) + (l.ticked ? "*" : ""));
    EXPECT_EQ (shown.joinIntoString ("|"),
               "/Save current as... 1|-|Load preset/dub set 100|Load preset/Live 101*|Delete preset/dub set 1000|"
               "Delete preset/Live 1001|-|/Reveal presets folder 2");

    // Load items are numbered from 100 and delete items from 1000 by list index, so 100 is index
    // 0, "dub set".
    e.presetMenuChosen (100);
    EXPECT_EQ (e.getPresetLabel(), "dub set");
    // 0 is what a menu gives when it is dismissed, and must change nothing.
    e.presetMenuChosen (0);
    EXPECT_EQ (e.getPresetLabel(), "dub set");
}

TEST_F (MappingPresets, DeletingTheSelectedPresetKeepsTheMappings)
{
    preset ("Live.xml", documentWith (1));
    auto& e = open();
    e.stepPreset (1);
    ASSERT_EQ (e.getPresetLabel(), "Live");
    // The base id alone means index 0, here the one preset. The file goes at once, with no dialog
    // to answer.
    e.presetMenuChosen (MidiMappingEditor::deleteItemBase);
    EXPECT_FALSE (presets().getChildFile ("Live.xml").exists());
    EXPECT_EQ (e.getSelectedPreset(), -1);
    EXPECT_EQ (e.getPresetLabel(), "select preset");
    // The loaded mappings belong to the mapper and outlive the file they came from.
    EXPECT_EQ (ccOfOnlyMapping(), 1);
    EXPECT_TRUE (e.getPresetFiles().isEmpty());
}

TEST_F (MappingPresets, RevealOpensTheFolderOrSaysWhereItIs)
{
    juce::File opened;
    bool opens = true;
    // Stands in for the system's file browser while in scope. The captured flag is what the editor
    // gets back as success or failure, so changing it later switches the outcome.
    vxm::platform::ScopedFolderOpener opener ([&] (const juce::File& f)
    {
        opened = f;
        return opens;
    });
    auto& e = open();
    // Removed after open(), so revealing has to make the folder again.
    presets().deleteRecursively();
    e.presetMenuChosen (MidiMappingEditor::revealItem);
    EXPECT_EQ (opened, presets());
    EXPECT_TRUE (opened.isDirectory()) << "made before it is shown";
    EXPECT_TRUE (dialogs.shown.empty());

    opens = false;
    e.presetMenuChosen (MidiMappingEditor::revealItem);
    ASSERT_EQ (dialogs.shown.size(), 1u);
    // When the folder cannot be opened, the message gives the full path so that the user can go
    // there by hand.
    EXPECT_TRUE (dialogs.shown[0].box.message.contains (presets().getFullPathName()));
}

TEST_F (MappingPresets, ExportAddsXmlOnlyWithoutAnExtensionAndAsksBeforeReplacing)
{
    map (0, 7, "d1_vol");
    auto& e = open();
    pressAndRelease (e.getExportButton());
    ASSERT_EQ (chooser.opened.size(), 1u);
    const auto& r = chooser.opened[0].request;
    EXPECT_EQ (r.title, "Export MIDI Mapping");
    EXPECT_TRUE (r.saving);
    EXPECT_TRUE (r.warnAboutOverwriting);
    EXPECT_EQ (r.patterns, "*.xml");
    EXPECT_EQ (r.initialFileOrFolder.getFileName(), "Vexmoor Mapping.xml");

    // The name has no extension, so .xml is added and no plain "set" is written. "set.map" below
    // has one and is kept as it is.
    ASSERT_TRUE (chooser.choose ({ folder.file ("set") }));
    EXPECT_FALSE (folder.file ("set").exists());
    ASSERT_TRUE (folder.file ("set.xml").existsAsFile());
    EXPECT_NE (vxm::midi::readMappingFile (folder.file ("set.xml")), nullptr);

    e.exportMappings();
    ASSERT_TRUE (chooser.choose ({ folder.file ("set.map") }));
    EXPECT_TRUE (folder.file ("set.map").existsAsFile());
    EXPECT_TRUE (dialogs.shown.empty());

    // "set" again: the dialog warned about "set", not about the "set.xml" it becomes.
    folder.file ("set.xml").replaceWithText ("keep me");
    e.exportMappings();
    ASSERT_TRUE (chooser.choose ({ folder.file ("set") }));
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_TRUE (dialogs.shown[0].box.message.contains ("set.xml"));
    // The file is written after the answer, so Cancel leaves the old contents untouched.
    ASSERT_TRUE (dialogs.answer ("Cancel"));
    EXPECT_EQ (folder.file ("set.xml").loadFileAsString(), "keep me");
    e.exportMappings();
    ASSERT_TRUE (chooser.choose ({ folder.file ("set") }));
    ASSERT_TRUE (dialogs.answer ("Replace"));
    EXPECT_TRUE (folder.file ("set.xml").loadFileAsString().contains ("d1_vol"));
    // An export is a copy to elsewhere: it selects no preset and reports no change to the
    // mappings.
    EXPECT_EQ (e.getSelectedPreset(), -1);
    EXPECT_EQ (changes, 0);
}

TEST_F (MappingPresets, AnExportThatCannotBeWrittenIsReported)
{
    map (0, 7, "d1_vol");
    // An ordinary file used as if it were a folder, so nothing can be created beneath it.
    const auto blocker = folder.file ("blocker");
    blocker.replaceWithText ("x");
    auto& e = open();
    e.exportMappings();
    ASSERT_TRUE (chooser.choose ({ blocker.getChildFile ("out.xml") }));
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].box.title, "Mapping Not Exported");
    EXPECT_EQ (blocker.loadFileAsString(), "x");
}

TEST_F (MappingPresets, ImportReplacesTheSetOrNamesAFileItCannotRead)
{
    preset ("Live.xml", documentWith (1));
    auto& e = open();
    e.stepPreset (1);
    ASSERT_EQ (e.getSelectedPreset(), 0);
    mapper->keyMappings['w'] = "d1_rewind";
    // The preset load above has already counted, so later checks compare with this value.
    const int before = changes;

    // A session file changes nothing.
    const auto session = folder.file ("gig.vxm");
    // Well-formed XML with another root: the refusal has to come from the root element, before the
    // current set is cleared.
    session.replaceWithText ("<?xml version=\"1.0\"?>\n<VexmoorSession version=\"1\"/>");
    pressAndRelease (e.getImportButton());
    ASSERT_EQ (chooser.opened.size(), 1u);
    EXPECT_EQ (chooser.opened[0].request.title, "Import MIDI Mapping");
    EXPECT_FALSE (chooser.opened[0].request.saving);
    ASSERT_TRUE (chooser.choose ({ session }));
    EXPECT_EQ (ccOfOnlyMapping(), 1);
    EXPECT_EQ (mapper->keyMappings.size(), 1u);
    EXPECT_EQ (e.getSelectedPreset(), 0);
    EXPECT_EQ (changes, before);
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_TRUE (dialogs.shown[0].box.message.contains ("gig.vxm"));

    const auto good = folder.file ("friend.xml");
    good.replaceWithText (documentWith (8, true));
    e.importMappings();
    ASSERT_TRUE (chooser.choose ({ good }));
    EXPECT_EQ (ccOfOnlyMapping(), 8);
    EXPECT_EQ (mapper->keyMappings.at ('q'), "d1_playstop");
    // The set no longer comes from "Live", so the selection is dropped, unlike after the refused
    // file.
    EXPECT_EQ (e.getSelectedPreset(), -1);
    EXPECT_EQ (changes, before + 1);
    // One CC row and one key row; the earlier 'w' key is gone with the rest of the old set.
    EXPECT_EQ (e.getNumRows(), 2);

    // Cancelled, or a folder: nothing.
    e.importMappings();
    ASSERT_TRUE (chooser.cancel());
    e.importMappings();
    ASSERT_TRUE (chooser.choose ({ folder.get() }));
    EXPECT_EQ (changes, before + 1);
}

TEST_F (MappingPresets, ClearAllAsksThenRemovesTheMidiRowsOnly)
{
    preset ("Live.xml", documentWith (1));
    auto& e = open();
    ASSERT_TRUE (e.loadPreset (0));
    map (0, 7, "d1_vol");
    mapper->keyMappings['w'] = "d1_rewind";
    // The mapper was changed directly, so the rows have to be made to follow.
    e.rebuild();
    const int rowsBefore = e.getNumRows();
    // CC 1 from the preset, the added CC 7 and the 'w' key.
    ASSERT_EQ (rowsBefore, 3);

    pressAndRelease (e.getClearAllButton());
    ASSERT_EQ (dialogs.shown.size(), 1u);
    // Refers into the fake's list and is read before confirmClearAll() shows another box.
    const auto& box = dialogs.shown[0].box;
    EXPECT_EQ (box.title, "Clear all MIDI mappings?");
    EXPECT_EQ (box.message, "This removes every MIDI assignment. Key assignments are not affected.");
    EXPECT_EQ (box.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (box.associated, &e);
    const int before = changes;
    ASSERT_TRUE (dialogs.answer ("Cancel"));
    EXPECT_EQ (e.getNumRows(), rowsBefore);
    EXPECT_EQ (changes, before);

    // The method behind the button, called directly for the second round.
    e.confirmClearAll();
    ASSERT_TRUE (dialogs.answer ("OK"));
    EXPECT_TRUE (mapper->mappings.empty());
    ASSERT_EQ (e.getNumRows(), 1);
    EXPECT_TRUE (e.getRow (0)->view.isKey);
    EXPECT_EQ (changes, before + 1);
    EXPECT_EQ (e.getPresetLabel(), "Live") << "the preset selection stays";
}
