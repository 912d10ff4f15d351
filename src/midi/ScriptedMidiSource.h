#pragma once

#include "midi/MidiDeviceProvider.h"

// For the end-to-end tests of the built program, which have no MIDI device to
// play (no ALSA sequencer on the test machines): when VEXMOOR_TEST_MIDI names
// a file, the program's only MIDI input is "Vexmoor Test Source", which
// follows that file as it grows from the moment the input is opened. Each line is one message as hex bytes
// ("B0 07 40"); it reaches the program from a thread of its own, as a
// device's messages do. Lines that are no short channel message are skipped.
class ScriptedMidiSource final : public MidiDeviceProvider
{
public:
    explicit ScriptedMidiSource (juce::File script);

    std::vector<Device> availableInputs() override;
    std::vector<Device> availableOutputs() override { return {}; }
    std::unique_ptr<Input> openInput (const Device&, juce::MidiInputCallback&) override;
    std::unique_ptr<Output> openOutput (const Device&) override { return nullptr; }

    static constexpr const char* deviceName = "Vexmoor Test Source";

    // The message a line stands for; false for anything else.
    static bool parseLine (const juce::String& line, juce::MidiMessage& message);

    // The source named by the environment, or null when it is not set.
    static MidiDeviceProvider* fromEnvironment();

private:
    juce::File script;
};
