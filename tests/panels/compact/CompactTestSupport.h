#pragma once

#include "panels/compact/CompactBackground.h"
#include "panels/compact/CompactPlayerComponent.h"
#include "panels/deck/DeckTestSupport.h"
#include "persistence/SettingsFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace vxm::test
{
// A compact player of its own on the main component's engine and deck 1,
// laid out at the normal width; the background colour is put back afterwards.
class CompactFixture : public MainFixture
{
protected:
    CompactFixture()
    {
        vxm::compact::compactBackgroundColour = vxm::compact::defaultBackground;
        player = std::make_unique<CompactPlayerComponent> (engine(), main->getDeck1Panel());
        player->setSize (470, 278);
    }

    ~CompactFixture() override
    {
        player.reset();
        vxm::compact::compactBackgroundColour = vxm::compact::defaultBackground;
    }

    // A generated track of the given length on disk.
    juce::File writeTrack (const juce::String& name, double seconds)
    {
        const auto file = folder.file (name);
        writeAudioFile (file, makeSine (220.0, rate, (int) (rate * seconds), 0.3f), rate, 16);
        return file;
    }

    static void writeSettingsFile (const juce::String& text)
    {
        auto f = vxm::settings::file();
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
    }

    static juce::String textOf (const juce::PopupMenu& menu, int id)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().text;
        return {};
    }

    static const juce::PopupMenu::Item* itemOf (const juce::PopupMenu& menu, int id)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID == id)
                return &it.getItem();
        return nullptr;
    }

    std::unique_ptr<CompactPlayerComponent> player;
};
} // namespace vxm::test
