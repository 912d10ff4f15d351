#include "main/MainComponent.h"

// SETTINGS > MIDI > "View / Edit Mappings...": the mapping window, made on
// first use and kept (hidden when closed) until the main component goes.
void MainComponent::showMidiMappingEditor()
{
    if (midiMapper.inputs.empty())
        midiMapper.openDevices();

    if (mappingWindow == nullptr)
        mappingWindow = std::make_unique<MidiMappingWindow> (midiMapper, [this] { saveMidiMappings (true); });

    mappingWindow->setVisible (true);
    mappingWindow->toFront (true);
}
