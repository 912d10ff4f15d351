/*
 * Shows the mapping editor in a window that keeps it in its own pointer; a press on close hides
 * both and frees neither.
 */
#include "midi/MidiMappingWindow.h"

MidiMappingWindow::MidiMappingWindow (MidiMapper& mapper, std::function<void()> onMappingsChanged)
    : juce::DocumentWindow ("MIDI Mappings", juce::Colour (0xff0f0d0b), juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (false);
    setTitleBarTextCentred (true);
    setResizable (true, false);

    editor = std::make_unique<MidiMappingEditor> (mapper, std::move (onMappingsChanged));
    editor->setSize (MidiMappingEditor::defaultWidth, MidiMappingEditor::defaultHeight);
    setContentNonOwned (editor.get(), true);

    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

MidiMappingWindow::~MidiMappingWindow()
{
    // The base class holds a bare pointer to the editor, so it lets go first.
    clearContentComponent();
    editor.reset();
}

void MidiMappingWindow::closeButtonPressed()
{
    setVisible (false);
}
