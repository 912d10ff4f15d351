#pragma once

#include "look/LookTestSupport.h"
#include "panels/effects/EffectPresetBar.h"
#include "persistence/PresetFolder.h"
#include "support/FakeServices.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace vxm::test
{
inline void runMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Puts a scripted dialog in place of the native one for the scope: every
// chooser a panel makes is recorded and answers with the next file given.
class ScriptedChoosers
{
public:
    struct Made
    {
        vxm::presets::ChooserRequest request;
    };

    ScriptedChoosers()
    {
        vxm::presets::chooserFactory() = [this] (const vxm::presets::ChooserRequest& r)
        {
            made.push_back ({ r });
            return std::make_unique<Chooser> (*this);
        };
    }

    ~ScriptedChoosers() { vxm::presets::chooserFactory() = nullptr; }

    // What the next dialog returns (an empty File: cancelled).
    juce::File answer;
    std::vector<Made> made;

private:
    // A fresh run for the dialogs' remembered folders, put back at the end.
    FakeFileChooser unusedService;
    vxm::platform::ScopedFileChooserService freshRun { unusedService };

    struct Chooser final : vxm::presets::PresetChooser
    {
        explicit Chooser (ScriptedChoosers& o) : owner (o) {}
        void launch (std::function<void (const juce::File&)> onChosen) override
        {
            // Answered later on the message thread, as a real dialog is.
            const auto file = owner.answer;
            juce::MessageManager::callAsync ([onChosen, file] { onChosen (file); });
        }
        ScriptedChoosers& owner;
    };
};

inline juce::AlertWindow* findAlert (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* a = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (a->isVisible() && a->getName() == title)
                return a;
    return nullptr;
}

inline juce::Component* findMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && c->getName() == "menu")
            return c;
    return nullptr;
}

inline juce::TextButton* alertButton (juce::AlertWindow& alert, const juce::String& caption)
{
    for (auto* child : alert.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == caption)
            return b;
    return nullptr;
}

// Answers an open alert by one of its buttons, as a click does.
inline bool answerAlert (const juce::String& title, const juce::String& caption)
{
    runMessages (150);
    auto* alert = findAlert (title);
    if (alert == nullptr)
        return false;
    auto* b = alertButton (*alert, caption);
    if (b == nullptr)
        return false;
    b->triggerClick();
    runMessages (150);
    return findAlert (title) == nullptr;
}

// Top-level items of a menu: id 0 for separators and headers, -1 for submenus.
struct MenuLine
{
    int id;
    juce::String text;
    bool ticked, separator, header, submenu;
};

inline std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back ({ item.itemID, item.text, item.isTicked, item.isSeparator, item.isSectionHeader,
                           item.subMenu != nullptr });
    }
    return lines;
}

inline const juce::PopupMenu* submenuOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().subMenu.get();
    return nullptr;
}

inline juce::File writeText (const juce::File& f, const juce::String& text)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithText (text);
    return f;
}

// Closes whatever alert a failing test left open, so the next starts clean.
inline void closeAlerts()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* a = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            a->exitModalState (0);
    juce::PopupMenu::dismissAllActiveMenus();
    runMessages (100);
}
} // namespace vxm::test
