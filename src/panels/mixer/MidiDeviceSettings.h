#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// What the audio settings window shows and changes of MIDI: the devices there
// are and which inputs are switched on, and the device manager's default MIDI
// output. The program's one is over the system's MIDI lists; tests script one.
class MidiDeviceSettings
{
public:
    virtual ~MidiDeviceSettings() = default;

    // Name and identifier of each device, in the system's order.
    virtual juce::Array<juce::MidiDeviceInfo> availableInputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> availableOutputs() = 0;

    virtual bool isInputEnabled (const juce::String& identifier) = 0;
    virtual void setInputEnabled (const juce::String& identifier, bool enabled) = 0;

    // Empty: none.
    virtual juce::String defaultOutput() = 0;
    virtual void setDefaultOutput (const juce::String& identifier) = 0;

    // The system's MIDI lists: inputs switched on and off as "settings.xml"
    // keeps them, the default output in the device manager.
    static std::unique_ptr<MidiDeviceSettings> forDeviceManager (juce::AudioDeviceManager&);
};

// The MIDI inputs the performer switched off, kept in "settings.xml" as the
// attribute "midiInputsOff". Every input counts as on until switched off, so a
// new controller plays at once. Message thread.
namespace vxm::midiInputs
{
inline constexpr const char* attribute = "midiInputsOff";
// What the attribute may hold, so the settings file stays well within the
// size its reader accepts: an identifier longer than this once written (each
// byte but letters, digits and a few marks takes three characters) cannot be
// switched off, nor more inputs than this.
inline constexpr int maxWrittenLength = 600;
inline constexpr int maxSwitchedOff = 32;

// The identifiers switched off in a settings root (none for null).
juce::StringArray switchedOff (const juce::XmlElement* settings);
juce::String toAttribute (const juce::StringArray& identifiers);
// Whether an identifier can be kept as switched off at all.
bool canBeKept (const juce::String& identifier);

// Whether the input is switched on according to "settings.xml".
bool isSwitchedOn (const juce::String& identifier);
// Stores the choice; false (and nothing stored) when the file cannot be
// written or the choice is beyond what may be kept.
bool setSwitchedOn (const juce::String& identifier, bool on);
} // namespace vxm::midiInputs
