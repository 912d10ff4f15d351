/*
 * Moves whole mapping sets between the mapper and files. Loading a preset and importing follow one
 * path: read the file, replace the mapper's set, tell the owner, rebuild the rows; a file that
 * cannot be read stops at the first step and changes nothing. Saving a preset and exporting share
 * one writer. The selection is an index into presetFiles, so the list is refreshed before a menu
 * is built or an arrow steps. Prompts and dialogs answer through callbacks, which check that the
 * editor still exists before touching it.
 */
#include "midi/MidiMappingEditor.h"

#include "look/ThemePalette.h"
#include "midi/MidiMappingFile.h"
#include "persistence/AppFolders.h"
#include "persistence/SettingsFile.h"
#include "platform/DialogService.h"
#include "platform/FolderReveal.h"
#include "platform/TextPromptService.h"

#include <algorithm>

// The preset bar of the mapping editor: named mapping sets in "MidiPresets",
// export and import of single files, and CLEAR ALL. Every file goes through
// the mapping file's reader and the atomic writer. Message thread only.

namespace
{
using Dialogs = vxm::platform::DialogService;

// Load and delete ids of one menu must never meet.
constexpr int maxMenuPresets = MidiMappingEditor::deleteItemBase - MidiMappingEditor::loadItemBase;

juce::File documentsRoot()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}
} // namespace

// Creates the folder on each call, so callers can list it or write into it straight away.
juce::File MidiMappingEditor::getPresetsFolder()
{
    const auto folder = vxm::appDataFolder().getChildFile ("MidiPresets");
    folder.createDirectory();
    return folder;
}

// An index outside the list yields an empty name, because the array then returns a default File.
juce::String MidiMappingEditor::presetDisplayName (int index) const
{
    return presetFiles[index].getFileNameWithoutExtension();
}

// Reads the folder again and sorts by name regardless of case; these positions are what the
// selection and the menu ids refer to.
void MidiMappingEditor::refreshPresetList()
{
    presetFiles = getPresetsFolder().findChildFiles (juce::File::findFiles, false, "*.xml");
    std::sort (presetFiles.begin(), presetFiles.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileName().compareIgnoreCase (b.getFileName()) < 0;
    });
    // With the selection at 4 and only three files left it moves to 2; with none left it becomes
    // -1.
    if (selectedPreset >= presetFiles.size())
        selectedPreset = presetFiles.size() - 1;
    // Without a selection the label stays as it is, so a caller that clears the selection sets the
    // label itself.
    if (selectedPreset >= 0)
        presetLabel = presetDisplayName (selectedPreset);
    repaint();
}

void MidiMappingEditor::stepPreset (int direction)
{
    refreshPresetList();
    const int n = presetFiles.size();
    if (n == 0)
    {
        selectedPreset = -1;
        repaint();
        return;
    }
    // With nothing selected, left starts at the last preset and right at the first. Otherwise the
    // step wraps: of 4 presets, 0 and -1 give (-1 % 4 + 4) % 4 = 3, and 3 and +1 give 0. The added
    // n is needed because % keeps the negative sign.
    const int next = selectedPreset < 0 ? (direction < 0 ? n - 1 : 0) : ((selectedPreset + direction) % n + n) % n;
    // The selection moves only when the preset could be loaded.
    loadPreset (next);
}

bool MidiMappingEditor::loadPreset (int index)
{
    if (index < 0 || index >= presetFiles.size())
        return false;
    const auto file = presetFiles[index];
    // Read completely before anything is touched, so a failure can return with the old set still
    // in force.
    auto xml = vxm::midi::readMappingFile (file);
    if (xml == nullptr)
    {
        tellFailure ("Preset Not Loaded", "\"" + file.getFileName()
                                              + "\" is not a MIDI mapping preset that can be read.\n"
                                                "The current mappings are unchanged.");
        return false;
    }
    // The mapper comes first: the owner saves what it holds, and the rows are rebuilt from it.
    mapper.loadMappingsXml (*xml);
    onMappingsChanged();
    selectedPreset = index;
    presetLabel = presetDisplayName (index);
    rebuild();
    return true;
}

bool MidiMappingEditor::writeCurrentSet (const juce::File& file) const
{
    // The root must carry the name the reader insists on, or the written file could not be loaded
    // again.
    juce::XmlElement root (vxm::midi::rootTag);
    mapper.appendMappingsXml (root);
    return vxm::writeFileAtomically (file, vxm::settings::toDocumentText (root));
}

void MidiMappingEditor::saveCurrentAsPreset()
{
    vxm::platform::TextPromptService::Prompt prompt;
    prompt.title = "Save MIDI Preset";
    prompt.message = "Name this mapping preset:";
    prompt.initialText = "My Mapping";
    prompt.fieldName = "name";
    prompt.okButton = "Save";
    prompt.cancelButton = "Cancel";
    prompt.buttonComponentId = "plainDialog";
    prompt.buttonTextColour = juce::Colour (vxm::look::palette.text);

    // The editor may be closed while the prompt is open; the safe pointer then turns null.
    juce::Component::SafePointer<MidiMappingEditor> safe (this);
    vxm::platform::TextPromptService::current().prompt (prompt, [safe] (bool accepted, const juce::String& text)
    {
        if (! accepted || safe == nullptr)
            return;
        auto name = text.trim();
        if (name.isEmpty())
            return;
        name = juce::File::createLegalFileName (name);
        if (name.isEmpty())
            return;

        auto& editor = *safe;
        const auto folder = getPresetsFolder();
        // The extension is what lets refreshPresetList find the file.
        const auto file = folder.getChildFile (name + ".xml");
        if (! editor.writeCurrentSet (file))
        {
            editor.tellFailure ("Preset Not Saved", "The preset \"" + name + "\" could not be written to\n"
                                                        + folder.getFullPathName());
            return;
        }
        // The new file has no index until the list is read again. The mapper's set is unchanged,
        // so the owner is not notified.
        editor.refreshPresetList();
        // Exactly this file: another whose name differs only in case is another preset.
        for (int i = 0; i < editor.presetFiles.size(); ++i)
            if (editor.presetFiles[i].getFullPathName() == file.getFullPathName())
            {
                editor.selectedPreset = i;
                editor.presetLabel = name;
                break;
            }
        editor.repaint();
    });
}

// Ids encode positions in the list read here: the third preset loads with 102 and is deleted with
// 1002. They hold only as long as presetFiles is not refreshed before the choice is handled.
juce::PopupMenu MidiMappingEditor::buildPresetMenu()
{
    refreshPresetList();
    juce::PopupMenu menu;
    menu.addItem (saveItem, "Save current as...");
    if (! presetFiles.isEmpty())
    {
        menu.addSeparator();
        juce::PopupMenu load, remove;
        // Capped at 900 entries, so the last load id is 999 and stays below the first delete id.
        for (int i = 0; i < juce::jmin (presetFiles.size(), maxMenuPresets); ++i)
        {
            load.addItem (loadItemBase + i, presetDisplayName (i), true, i == selectedPreset);
            remove.addItem (deleteItemBase + i, presetDisplayName (i));
        }
        menu.addSubMenu ("Load preset", load);
        menu.addSubMenu ("Delete preset", remove);
    }
    menu.addSeparator();
    menu.addItem (revealItem, "Reveal presets folder");
    return menu;
}

// Undoes the id encoding, so 1002 deletes index 2. An id outside the known ranges does nothing.
void MidiMappingEditor::presetMenuChosen (int id)
{
    if (id == saveItem)
        saveCurrentAsPreset();
    else if (id == revealItem)
        revealPresetsFolder();
    else if (id >= deleteItemBase && id < deleteItemBase + maxMenuPresets)
        deletePreset (id - deleteItemBase);
    else if (id >= loadItemBase && id < loadItemBase + maxMenuPresets)
        loadPreset (id - loadItemBase);
}

void MidiMappingEditor::showPresetMenu()
{
    auto menu = buildPresetMenu();
    juce::Component::SafePointer<MidiMappingEditor> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (presetBoxBounds)),
                        [safe] (int result)
                        {
                            // 0 means the menu was dismissed without a choice.
                            if (safe != nullptr && result != 0)
                                safe->presetMenuChosen (result);
                        });
}

void MidiMappingEditor::deletePreset (int index)
{
    if (index < 0 || index >= presetFiles.size())
        return;
    presetFiles[index].deleteFile();
    // Cleared before the refresh, which would otherwise put the name of a neighbouring preset in
    // the label. The mappings in use stay as they are.
    selectedPreset = -1;
    presetLabel = "select preset";
    refreshPresetList();
    repaint();
}

void MidiMappingEditor::revealPresetsFolder()
{
    const auto folder = getPresetsFolder();
    // The message gives the path so the user can still find the folder by hand.
    if (! vxm::platform::revealFolder (folder))
        tellFailure ("MIDI Presets Folder", "No file browser could be opened. The MIDI presets are kept in:\n"
                                                + folder.getFullPathName());
}

void MidiMappingEditor::exportMappings()
{
    vxm::platform::FileChooserService::Request request;
    request.title = "Export MIDI Mapping";
    request.initialFileOrFolder = documentsRoot().getChildFile ("Vexmoor Mapping.xml");
    request.patterns = "*.xml";
    request.saving = true;
    request.warnAboutOverwriting = true;

    juce::Component::SafePointer<MidiMappingEditor> safe (this);
    chooser = vxm::platform::FileChooserService::current().browse (request, [safe] (const juce::Array<juce::File>& chosen)
    {
        // A cancelled dialog arrives as an empty list or an empty path.
        if (safe == nullptr || chosen.isEmpty() || chosen.getFirst().getFullPathName().isEmpty())
            return;
        auto file = chosen.getFirst();
        // Any typed extension is kept: "live.txt" is written as it is, while "live" goes on to
        // become "live.xml".
        if (file.getFileExtension().isNotEmpty())
        {
            safe->writeExport (file);
            return;
        }
        // The dialog warned about the name as typed, not about this one.
        file = file.withFileExtension (".xml");
        if (! file.exists())
        {
            safe->writeExport (file);
            return;
        }
        auto box = Dialogs::okCancel (juce::MessageBoxIconType::WarningIcon, "Replace Existing File?",
                                      "\"" + file.getFileName() + "\" already exists in "
                                          + file.getParentDirectory().getFullPathName()
                                          + ".\nDo you want to replace it?",
                                      "Replace", "Cancel");
        box.associated = safe.getComponent();
        // This box answers after the outer callback has returned, so it takes its own copies of
        // the pointer and the file.
        Dialogs::current().show (box, [safe, file] (int result)
        {
            if (result == 1 && safe != nullptr)
                safe->writeExport (file);
        });
    });
}

// Reports only a failure; a successful export shows nothing.
void MidiMappingEditor::writeExport (const juce::File& file)
{
    if (! writeCurrentSet (file))
        tellFailure ("Mapping Not Exported", "The MIDI mappings could not be written to\n" + file.getFullPathName());
}

void MidiMappingEditor::importMappings()
{
    vxm::platform::FileChooserService::Request request;
    request.title = "Import MIDI Mapping";
    request.initialFileOrFolder = documentsRoot();
    request.patterns = "*.xml";

    juce::Component::SafePointer<MidiMappingEditor> safe (this);
    chooser = vxm::platform::FileChooserService::current().browse (request, [safe] (const juce::Array<juce::File>& chosen)
    {
        // Also turns away a folder or a file that has vanished since it was chosen.
        if (safe != nullptr && ! chosen.isEmpty() && chosen.getFirst().existsAsFile())
            safe->importFrom (chosen.getFirst());
    });
}

void MidiMappingEditor::importFrom (const juce::File& file)
{
    auto xml = vxm::midi::readMappingFile (file);
    if (xml == nullptr)
    {
        tellFailure ("Mapping Not Imported", "\"" + file.getFileName()
                                                 + "\" is not a MIDI mapping file that can be read.\n"
                                                   "The current mappings are unchanged.");
        return;
    }
    mapper.loadMappingsXml (*xml);
    onMappingsChanged();
    // An imported set is not tied to a place in the preset list, so the next arrow press starts
    // from the first or last preset.
    selectedPreset = -1;
    rebuild();
}

void MidiMappingEditor::confirmClearAll()
{
    auto box = Dialogs::okCancel (juce::MessageBoxIconType::WarningIcon, "Clear all MIDI mappings?",
                                  "This removes every MIDI assignment. Key assignments are not affected.", "OK",
                                  "Cancel");
    box.associated = this;
    juce::Component::SafePointer<MidiMappingEditor> safe (this);
    Dialogs::current().show (box, [safe] (int result)
    {
        if (result != 1 || safe == nullptr)
            return;
        // Clears this map directly because loading an empty document would remove the key
        // assignments too.
        safe->mapper.mappings.clear();
        safe->onMappingsChanged();
        safe->rebuild();
    });
}

// Passes no callback, since nothing depends on how the message is closed.
void MidiMappingEditor::tellFailure (const juce::String& title, const juce::String& message)
{
    auto box = Dialogs::message (juce::MessageBoxIconType::WarningIcon, title, message);
    box.associated = this;
    Dialogs::current().show (box, {});
}
