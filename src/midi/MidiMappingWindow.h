#pragma once

#include "midi/MidiMappingEditor.h"

#include <memory>

// The "MIDI Mappings" window: resizable, close button only; closing hides it,
// so the next opening finds the same editor with its rows and preset.
class MidiMappingWindow : public juce::DocumentWindow
{
public:
    // Built centred on the screen at the editor's size and shown.
    MidiMappingWindow (MidiMapper&, std::function<void()> onMappingsChanged);
    ~MidiMappingWindow() override;

    void closeButtonPressed() override;

    MidiMappingEditor& getEditor() noexcept { return *editor; }

    std::unique_ptr<MidiMappingEditor> editor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMappingWindow)
};
