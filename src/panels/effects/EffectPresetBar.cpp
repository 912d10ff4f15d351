/*
 * Carries a preset from the PRESET menu or a file dialog to the panel that owns it, and a finished
 * XML element to disk. Menu ids are a base plus a position in the file list, so the list shown is
 * kept with the menu and handed back with the result. Menus, dialogs and questions are
 * asynchronous: each call returns at once, and the callbacks that reach a panel first check that
 * it still exists. Dialogs come from a replaceable factory and are wrapped so that the chosen
 * place is remembered.
 */
#include "panels/effects/EffectPresetBar.h"

#include "persistence/PresetFolder.h"
#include "platform/FileChooserService.h"

namespace vxm::presets
{
juce::String presetDisplayName (const juce::String& name)
{
    // String::length counts code points, not bytes.
    if (name.length() <= 16)
        return name;
    // The two dots bring the result to 16 characters, the same as the longest uncut name:
    // "Soundsystem (Dub Heavy)" becomes "Soundsystem (D..".
    return name.substring (0, 14) + "..";
}

void showPresetCaption (juce::TextButton& button, const juce::String& name)
{
    const auto text = name.isEmpty() ? juce::String ("PRESET") : presetDisplayName (name);
    if (button.getButtonText() != text)
        button.setButtonText (text);
}

void addBarItems (juce::PopupMenu& menu)
{
    menu.addItem (saveItem, "Save Preset...");
    menu.addItem (loadItem, "Load Preset...");
    menu.addSeparator();
    menu.addItem (initItem, "Reset to Default (INIT)");
    menu.addSeparator();
}

void addSavedPresets (juce::PopupMenu& menu, const juce::Array<juce::File>& files, int savedBase, int deleteBase)
{
    // Without files there is neither a heading nor an empty delete submenu.
    if (files.isEmpty())
        return;
    menu.addSeparator();
    menu.addSectionHeader ("Saved Presets");
    juce::PopupMenu deleteMenu;
    // One index serves both ids. With three files and bases of 200 and 300, say, the ids are 200
    // to 202 and 300 to 302. The bases must lie at least files.size() apart, or an id in both
    // ranges would load a file when the user asked to delete it.
    for (int i = 0; i < files.size(); ++i)
    {
        const auto name = files[i].getFileNameWithoutExtension();
        menu.addItem (savedBase + i, name);
        deleteMenu.addItem (deleteBase + i, name);
    }
    menu.addSeparator();
    menu.addSubMenu ("Delete Preset", deleteMenu);
}

void dispatchMenuResult (int id, const juce::Array<juce::File>& files, int savedBase, int deleteBase,
                         const MenuActions& a)
{
    // An action a panel leaves empty is skipped, since calling an empty std::function throws.
    const auto run = [] (const std::function<void()>& f)
    {
        if (f)
            f();
    };
    if (id == initItem)
        return run (a.init);
    if (id == loadItem)
        return run (a.load);
    if (id == saveItem)
        return run (a.save);
    // JUCE reports 0 for a menu closed without a choice; it stops here, before a panel's factory
    // function sees it.
    if (id <= 0)
        return;
    // Factory ids win over the file ranges, so they must not overlap them.
    if (a.factory && a.factory (id))
        return;
    // The upper limits come from the list the menu showed, which keeps the array index valid: with
    // three files, savedBase + 3 matches nothing here.
    const int n = files.size();
    if (id >= savedBase && id < savedBase + n)
    {
        if (a.readSaved)
            a.readSaved (files[id - savedBase]);
        return;
    }
    if (id >= deleteBase && id < deleteBase + n)
        if (a.remove)
            a.remove (files[id - deleteBase]);
}

MenuActions barButtonActions (juce::Button& save, juce::Button& load, juce::Button& init)
{
    MenuActions actions;
    // The button is held by reference and must outlive the actions. Its onClick is looked up when
    // the item is chosen, so a handler assigned later still counts, but one must be set by then.
    actions.save = [&save] { save.onClick(); };
    actions.load = [&load] { load.onClick(); };
    actions.init = [&init] { init.onClick(); };
    return actions;
}

void showPresetMenu (juce::Component& owner, juce::Component& presetButton, juce::PopupMenu menu,
                     const juce::Array<juce::File>& listed,
                     std::function<void (int id, const juce::Array<juce::File>& listed)> onResult)
{
    // Turns null if the owner is deleted while the menu is open.
    juce::Component::SafePointer<juce::Component> safe (&owner);
    // The list is copied into the callback, so ids still match their files if the folder changes
    // meanwhile. onResult also receives 0 for a closed menu and is called without a check, so it
    // must not be empty.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetButton),
                        [safe, listed, onResult = std::move (onResult)] (int id)
    {
        if (safe != nullptr)
            onResult (id, listed);
    });
}

//==============================================================================
namespace
{
class NativeChooser final : public PresetChooser
{
public:
    // The last argument asks for the system's own dialog.
    explicit NativeChooser (const ChooserRequest& r)
        : chooser (r.title, r.folder, r.pattern, true), saving (r.saving)
    {
    }

    void launch (std::function<void (const juce::File&)> onChosen) override
    {
        // On Linux nothing asks about replacing a file unless the dialog is told to.
        const int flags = saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                       | juce::FileBrowserComponent::warnAboutOverwriting
                                 : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
        // Returns while the dialog is still open. After a cancel getResult gives an empty File,
        // which is passed on for the caller to recognise.
        chooser.launchAsync (flags, [onChosen] (const juce::FileChooser& fc)
        {
            if (onChosen)
                onChosen (fc.getResult());
        });
    }

private:
    // A member and not a local, because a juce::FileChooser has to live as long as its
    // asynchronous dialog.
    juce::FileChooser chooser;
    const bool saving;
};
} // namespace

ChooserFactory& chooserFactory()
{
    // One factory for the whole program, created on first use and returned by reference so it can
    // be replaced. It starts empty, which makeChooser takes as the native dialog.
    static ChooserFactory factory;
    return factory;
}

namespace
{
// Notes where a preset was chosen, so the next dialog opens there.
class RememberingChooser final : public PresetChooser
{
public:
    explicit RememberingChooser (std::unique_ptr<PresetChooser> d) : dialog (std::move (d)) {}

    void launch (std::function<void (const juce::File&)> onChosen) override
    {
        dialog->launch ([onChosen] (const juce::File& f)
        {
            // A cancelled dialog leaves the remembered place alone.
            if (f != juce::File())
                vxm::platform::FileChooserService::rememberChoice (vxm::platform::FileChooserService::Kind::preset, f);
            if (onChosen)
                onChosen (f);
        });
    }

private:
    std::unique_ptr<PresetChooser> dialog;
};
} // namespace

std::unique_ptr<PresetChooser> makeChooser (const ChooserRequest& asked)
{
    // The first dialog of a run opens the preset folder, later ones where the last preset was chosen.
    auto request = asked;
    if (asked.folder != juce::File())
        asked.folder.createDirectory(); // so the first dialog can open it
    request.folder = vxm::platform::FileChooserService::startFolder (vxm::platform::FileChooserService::Kind::preset,
                                                                      asked.folder);
    auto& f = chooserFactory();
    std::unique_ptr<PresetChooser> dialog = f ? f (request) : std::make_unique<NativeChooser> (request);
    // Dialogs from a custom factory are wrapped too, so their choices are remembered in the same
    // way.
    return std::make_unique<RememberingChooser> (std::move (dialog));
}

void launchPresetChooser (std::unique_ptr<PresetChooser>& holder, juce::Component& owner, const juce::String& title,
                          const juce::String& extension, bool saving,
                          std::function<void (const juce::File&)> onChosen)
{
    // Replacing the holder destroys the previous chooser. The new one is stored before launch
    // because it must outlive this call. The extension is given without its dot.
    holder = makeChooser ({ title, vxm::presetFolder(), "*." + extension, saving });
    juce::Component::SafePointer<juce::Component> safe (&owner);
    holder->launch ([safe, onChosen = std::move (onChosen)] (const juce::File& f)
    {
        if (safe != nullptr && f != juce::File())
            onChosen (f);
    });
}

//==============================================================================
juce::String deleteQuestion (const juce::File& file)
{
    return "Delete \"" + file.getFileNameWithoutExtension() + "\"?";
}

void confirmDeletePreset (const juce::File& file)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (deleteAlertTitle)
                                      .withMessage (deleteQuestion (file))
                                      .withButton ("Delete")
                                      .withButton ("Cancel"),
                                  [file] (int result)
    {
        // 1 is the first button, "Delete"; any other answer keeps the file.
        if (result == 1)
            file.deleteFile();
    });
}

namespace
{
// Shared by the direct save and the confirmed replacement, so a failed write is reported in both.
void writeOrReport (const juce::File& target, const juce::XmlElement& xml)
{
    if (writePresetXml (target, xml))
        return;
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (saveFailedAlertTitle)
                                      .withMessage ("The preset could not be written to \"" + target.getFullPathName()
                                                    + "\".")
                                      .withButton ("OK"),
                                  nullptr);
}
} // namespace

void savePresetFile (const juce::File& chosen, const juce::String& extension, std::unique_ptr<juce::XmlElement> xml)
{
    if (chosen == juce::File() || xml == nullptr)
        return;
    // For example "dub.xml" with the extension "eqpreset" becomes "dub.eqpreset".
    const auto target = chosen.withFileExtension (extension);

    // The dialog only asked about the name it returned; a renamed target that
    // exists is asked about here.
    if (target != chosen && target.exists())
    {
        // The callback is stored in a std::function, which must be copyable, and a lambda holding
        // a unique_ptr is not; shared ownership also keeps the XML alive until the answer.
        std::shared_ptr<juce::XmlElement> held (std::move (xml));
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle (replaceAlertTitle)
                                          .withMessage ("\"" + target.getFileName()
                                                        + "\" already exists. Do you want to replace it?")
                                          .withButton ("Replace")
                                          .withButton ("Cancel"),
                                      [target, held] (int result)
        {
            if (result == 1)
                writeOrReport (target, *held);
        });
        // Writing now depends on the answer, and xml has been moved from.
        return;
    }
    writeOrReport (target, *xml);
}

bool presetFlag (const juce::XmlElement& xml, const juce::String& name, bool fallback)
{
    // The fallback counts for a missing attribute alone: "0" reads as false even when the fallback
    // is true.
    return xml.getBoolAttribute (name, fallback);
}
} // namespace vxm::presets
