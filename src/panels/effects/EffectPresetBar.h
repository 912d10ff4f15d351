#pragma once

#include "look/PanelDrawing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// What the preset bars of the EQ, reverb, delay and siren panels share: the
// shown-name rule, the fixed part of the PRESET menu and its result ids, the
// file dialogs, the delete question and the save with its checks. Each panel
// keeps its own buttons and decides what a preset means to it.
namespace vxm::presets
{
// Up to 16 characters whole, longer names as their first 14 and "..".
juce::String presetDisplayName (const juce::String& name);

// The PRESET button's caption for a name ("PRESET" when it is empty); the
// button repaints only when the text changes.
void showPresetCaption (juce::TextButton&, const juce::String& name);

// Items 1 "Save Preset...", 2 "Load Preset...", 3 "Reset to Default (INIT)".
enum MenuId { saveItem = 1, loadItem = 2, initItem = 3 };
void addBarItems (juce::PopupMenu&);

// With files: a separator, "Saved Presets", one item per file (savedBase + i),
// a separator and the "Delete Preset" submenu (deleteBase + i). Nothing
// without files.
void addSavedPresets (juce::PopupMenu&, const juce::Array<juce::File>& files, int savedBase, int deleteBase);

// What a chosen id asks for, tested in the bar's order: items 1 to 3, the
// panel's factory ids, the saved range, the delete range.
struct MenuActions
{
    std::function<void()> save, load, init;
    // Applies the row when the id is one of the panel's factory ids.
    std::function<bool (int id)> factory;
    std::function<void (const juce::File&)> readSaved, remove;
};
void dispatchMenuResult (int id, const juce::Array<juce::File>& files, int savedBase, int deleteBase,
                         const MenuActions&);

// Actions whose items 1 to 3 press the bar's SAVE, LOAD and INIT buttons.
MenuActions barButtonActions (juce::Button& save, juce::Button& load, juce::Button& init);

// Opens the PRESET menu under its button; onResult gets the chosen id and the
// files the menu listed, unless owner has gone by then.
void showPresetMenu (juce::Component& owner, juce::Component& presetButton, juce::PopupMenu menu,
                     const juce::Array<juce::File>& listed,
                     std::function<void (int id, const juce::Array<juce::File>& listed)> onResult);

// One open or save dialog, held by its panel until the next replaces it.
class PresetChooser
{
public:
    virtual ~PresetChooser() = default;
    // onChosen gets the chosen file, or an empty File when cancelled.
    virtual void launch (std::function<void (const juce::File&)> onChosen) = 0;
};

struct ChooserRequest
{
    juce::String title;
    juce::File folder;
    juce::String pattern;
    bool saving = false;
};

// Makes the dialogs; the native one unless a test has put its own in place.
using ChooserFactory = std::function<std::unique_ptr<PresetChooser> (const ChooserRequest&)>;
ChooserFactory& chooserFactory();
std::unique_ptr<PresetChooser> makeChooser (const ChooserRequest&);

// The SAVE or LOAD dialog of a panel: "*.extension" files in the preset folder.
// The chooser is kept in holder; onChosen runs only for a chosen file and only
// while owner still exists.
void launchPresetChooser (std::unique_ptr<PresetChooser>& holder, juce::Component& owner, const juce::String& title,
                          const juce::String& extension, bool saving,
                          std::function<void (const juce::File&)> onChosen);

// The title of the alerts the bar raises.
inline const char* const deleteAlertTitle = "Delete Preset";
inline const char* const replaceAlertTitle = "Replace Preset";
inline const char* const saveFailedAlertTitle = "Preset Not Saved";

// The delete question: Delete "name"?
juce::String deleteQuestion (const juce::File&);

// Asks (asynchronously) whether to delete the file and deletes it on "Delete".
void confirmDeletePreset (const juce::File&);

// Saves a preset the dialog returned: the panel's extension replaces the
// chosen one; when that renamed file already exists the user is asked first;
// the file is written through a temporary sibling, and a failure is told in a
// message box. xml is built before any question, so it holds the values of the
// moment SAVE was answered.
void savePresetFile (const juce::File& chosen, const juce::String& extension, std::unique_ptr<juce::XmlElement> xml);

// The flag rule of preset files: true when the first character after leading
// white space is 1, t, T, y or Y.
bool presetFlag (const juce::XmlElement&, const juce::String& name, bool fallback);

// The bar's buttons and what it remembers, the same in every effect panel;
// each panel derives from this so the names stay its own.
class PresetBarParts
{
public:
    juce::TextButton saveButton { "SAVE" }, loadButton { "LOAD" }, initButton { "INIT" };
    juce::TextButton presetButton { "PRESET" };
    vxm::StepArrowButton prevPresetButton { false }, nextPresetButton { true };
    int currentPresetIndex = -1;
    juce::String currentPresetName;

protected:
    std::unique_ptr<PresetChooser> presetChooser;
};
} // namespace vxm::presets
