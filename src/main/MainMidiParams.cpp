#include "main/MainComponent.h"

#include "midi/MidiMappingFile.h"
#include "panels/mixer/MidiDeviceSettings.h"
#include "persistence/AppFolders.h"
#include "persistence/SettingsFile.h"
#include "persistence/UserFile.h"

// The parameter registry: what a controller or a key can move, by identifier.
// Setters take 0..1, getters return 0..1; decks are looked up at call time.

void MainComponent::registerMidiParams()
{
    // Each family in its own file; "both_" rows need every deck row first.
    registerDeckMidiParams();
    registerMasterMidiParams();
    registerSirenMidiParams();
    registerEffectMidiParams();
    registerMixerMidiParams();
    midiMapper.registerBothDeckParams();
}

juce::File MainComponent::getMidiMappingsFile()
{
    return vxm::appDataFolder().getChildFile ("midi_mappings.xml");
}

void MainComponent::saveMidiMappings (bool force)
{
    juce::XmlElement root (vxm::midi::rootTag);
    midiMapper.appendMappingsXml (root);

    bool empty = true;
    for (auto* child : root.getChildIterator())
        empty = empty && child->getNumChildElements() == 0;
    if (empty && ! force)
        return;

    // The old file stays until the new one has replaced it whole; one that
    // could not be read is set aside first, or left alone.
    const auto file = getMidiMappingsFile();
    if (vxm::readyToReplace (file, mappingFileProblem))
        vxm::writeFileAtomically (file, vxm::settings::toDocumentText (root));
}

juce::String MainComponent::mappingFileProblem (const juce::File& file)
{
    juce::String text, why;
    if (! vxm::readBoundedText (file, vxm::midi::maxFileBytes, text, why))
        return why;
    if (vxm::midi::parseMappingText (text) == nullptr)
        return "The file is damaged or is not a mapping file of Vexmoor.";
    return {};
}

void MainComponent::setUpMidi()
{
    registerMidiParams();

    if (auto xml = vxm::midi::readMappingFile (getMidiMappingsFile()))
        midiMapper.loadMappingsXml (*xml);

    setUpMidiLearn();

    // Inputs switched off in the Audio Settings window stay closed.
    midiMapper.isInputEnabled = [] (const juce::String& identifier) { return vxm::midiInputs::isSwitchedOn (identifier); };

    // Devices open late, then once more for those that were slow to appear.
    juce::Component::SafePointer<MainComponent> safe (this);
    juce::Timer::callAfterDelay (midiFirstOpenMs, [safe]
    {
        if (safe == nullptr)
            return;
        safe->midiMapper.openDevices();
        juce::Timer::callAfterDelay (midiSecondOpenMs, [safe]
        {
            if (safe != nullptr)
                safe->midiMapper.openDevices();
        });
    });
}
