// The siren's PRESET menu and its file dialogs, on the shared preset bar.
#include "panels/siren/SirenPanel.h"

#include "panels/effects/EffectPresetBar.h"
#include "panels/siren/SirenPresetFile.h"
#include "panels/siren/SirenTables.h"
#include "persistence/PresetFolder.h"

// Fills listed as well as the menu. Saved items are identified by their position in that array, so
// the caller must pass the same array on to handlePresetMenuResult.
juce::PopupMenu SirenPanel::buildPresetMenu (juce::Array<juce::File>& listed)
{
    using namespace vxm::siren;
    juce::PopupMenu menu;
    vxm::presets::addBarItems (menu);

    // The current row of the engine in use is ticked.
    const bool vx1 = synth.engine.load() == DubSirenSynth::engineVx1;
    // Both engines' rows are offered whichever is playing. An index of -1, meaning no row matches,
    // ticks nothing.
    juce::PopupMenu factory;
    factory.addSectionHeader ("VX 1");
    for (int i = 0; i < numTransistorPresets; ++i)
        factory.addItem (transistorBaseId + i, transistorPresets[i].name, true, vx1 && i == transistorPresetIndex);
    factory.addSeparator();
    factory.addSectionHeader ("VX 2");
    for (int i = 0; i < numSirenFactoryPresets; ++i)
        factory.addItem (factoryBaseId + i, sirenFactoryPresets[i].name, true, ! vx1 && i == currentPresetIndex);
    menu.addSubMenu ("Factory Presets", factory);

    listed = vxm::listPresetFiles (presetExtension);
    vxm::presets::addSavedPresets (menu, listed, savedBaseId, deleteBaseId);
    return menu;
}

void SirenPanel::showPresetMenu()
{
    juce::Array<juce::File> listed;
    auto menu = buildPresetMenu (listed);
    // The menu answers after this function has returned and the panel may be gone by then; the
    // safe pointer then reads null and the choice is dropped.
    juce::Component::SafePointer<SirenPanel> safe (this);
    // The files as listed now: the ids keep their meaning while the menu is open.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetButton), [safe, listed] (int id)
    {
        if (auto* panel = safe.getComponent())
            panel->handlePresetMenuResult (id, listed);
    });
}

void SirenPanel::handlePresetMenuResult (int id, const juce::Array<juce::File>& listed)
{
    using namespace vxm::siren;
    // The shared dispatcher decides what an id means and calls back into these actions, which
    // capture this and are used within this call.
    vxm::presets::MenuActions actions;
    // Runs the button's own handler so that menu and button act alike. The handler must be
    // assigned, as calling an empty std::function throws.
    actions.save = [this] { saveButton.onClick(); };
    actions.load = [this] { loadButton.onClick(); };
    // Item 3 is VX 1's first row, unlike INIT, and clears the name.
    actions.init = [this]
    {
        // The name is cleared after the load, so the box ends up empty whatever the load put
        // there.
        loadTransistorPreset (0);
        currentPresetName.clear();
        vxm::presets::showPresetCaption (presetButton, {});
    };
    actions.factory = [this] (int menuId)
    {
        // The id minus its base is the row: transistorBaseId + 2 loads row 2. The upper bound is
        // exclusive, and an id in neither range returns false as not handled.
        if (menuId >= transistorBaseId && menuId < transistorBaseId + numTransistorPresets)
        {
            loadTransistorPreset (menuId - transistorBaseId);
            return true;
        }
        if (menuId >= factoryBaseId && menuId < factoryBaseId + numSirenFactoryPresets)
        {
            applyFactoryPreset (menuId - factoryBaseId);
            // applyFactoryPreset does not record the row, so it is set here for the menu tick and
            // for stepping.
            currentPresetIndex = menuId - factoryBaseId;
            return true;
        }
        return false;
    };
    // A file picked from the menu restores the whole voice, including decay, level and mode. The
    // load dialog goes through readPresetFile, which leaves those alone.
    actions.readSaved = [this] (const juce::File& f) { readSavedPreset (f); };
    actions.remove = [this] (const juce::File& f) { confirmDeletePreset (f); };
    vxm::presets::dispatchMenuResult (id, listed, savedBaseId, deleteBaseId, actions);
}

void SirenPanel::openSaveChooser()
{
    // Kept in a member so that the chooser outlives this function while the dialog is open.
    presetChooser = vxm::presets::makeChooser ({ "Save Siren Preset", vxm::presetFolder(),
                                                 juce::String ("*.") + vxm::siren::presetExtension, true });
    juce::Component::SafePointer<SirenPanel> safe (this);
    presetChooser->launch ([safe] (const juce::File& f)
    {
        if (auto* panel = safe.getComponent(); panel != nullptr && f != juce::File())
            panel->writePresetFile (f);
    });
}

void SirenPanel::openLoadChooser()
{
    presetChooser = vxm::presets::makeChooser ({ "Load Siren Preset", vxm::presetFolder(),
                                                 juce::String ("*.") + vxm::siren::presetExtension, false });
    juce::Component::SafePointer<SirenPanel> safe (this);
    presetChooser->launch ([safe] (const juce::File& f)
    {
        // An empty file stands for a cancelled dialog and changes nothing.
        if (auto* panel = safe.getComponent(); panel != nullptr && f != juce::File())
            panel->readPresetFile (f);
    });
}

void SirenPanel::confirmDeletePreset (const juce::File& file)
{
    vxm::presets::confirmDeletePreset (file);
}
