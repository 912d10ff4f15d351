#pragma once

#include "midi/MidiMappingEditor.h"
#include "midi/MidiTestSupport.h"
#include "support/Fixtures.h"
#include "support/PlayerHelpers.h"

#include <memory>

namespace vxm::test
{
// A press and release delivered straight to a component, as the mouse would.
inline void pressAndRelease (juce::Component& c)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto at = c.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    c.mouseDown (juce::MouseEvent (source, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                                   0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, false));
    c.mouseUp (juce::MouseEvent (source, at, juce::ModifierKeys(), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now,
                                 1, false));
}

// The mapper of MapperFixture with an editor on it, in a temporary home; each
// change the editor reports is counted.
class EditorFixture : public MapperFixture
{
protected:
    ~EditorFixture() override
    {
        editor.reset();
        runPostedEvents();
    }

    MidiMappingEditor& open()
    {
        editor = std::make_unique<MidiMappingEditor> (*mapper, [this] { ++changes; });
        editor->setSize (MidiMappingEditor::defaultWidth, MidiMappingEditor::defaultHeight);
        return *editor;
    }

    // The rows as they are shown, top to bottom.
    std::vector<MidiMappingEditor::Row*> rows() const
    {
        std::vector<MidiMappingEditor::Row*> all;
        for (int i = 0; i < editor->getNumRows(); ++i)
            all.push_back (editor->getRow (i));
        return all;
    }

    MidiMappingEditor::Row* rowOf (int mapKey) const
    {
        for (auto* r : rows())
            if (! r->view.isKey && r->view.mapKey == mapKey)
                return r;
        return nullptr;
    }

    TempHome home;
    std::unique_ptr<MidiMappingEditor> editor;
    int changes = 0;
};
} // namespace vxm::test
