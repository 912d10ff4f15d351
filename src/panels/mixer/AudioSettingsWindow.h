#pragma once

#include "look/ThemePalette.h"
#include "panels/mixer/MidiDeviceSettings.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The content of the Audio Settings window: the main device manager's output
// and input device, output pair, rate and buffer size, the MIDI inputs and
// the MIDI output, and TEST. It listens to the device manager and rebuilds
// every list on each change, so it always shows what is really open.
class CustomAudioSettings : public juce::Component,
                            public juce::ChangeListener,
                            private juce::AsyncUpdater
{
public:
    static constexpr int contentWidth = 560, contentHeight = 552;
    static constexpr int rowHeight = 26;

    // MIDI through the system's lists; inputs switched on and off as
    // "settings.xml" keeps them, which the MIDI mapper follows.
    explicit CustomAudioSettings (juce::AudioDeviceManager&);
    // MIDI through the given settings, which must outlive this.
    CustomAudioSettings (juce::AudioDeviceManager&, MidiDeviceSettings&);
    ~CustomAudioSettings() override;

    // One MIDI input's switch: its text is its name; a click toggles it.
    class MidiToggleRow : public juce::Button
    {
    public:
        explicit MidiToggleRow (const juce::String& caption);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    void rebuildFromDevice();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // After a MIDI input was switched on or off.
    std::function<void()> onMidiInputsChanged;

    // An output that stopped under its owner and is not back yet: its name,
    // and the channel pair, rate and buffer size it last ran with.
    struct LostOutput
    {
        juce::String name, channels;
        double sampleRate = 0.0;
        int bufferSize = 0;
    };
    // Filled by the owner; an empty name (or no function): nothing is lost.
    // The lists show the lost device as it ran until one runs again.
    std::function<LostOutput()> lostOutput;

    // Why the last change of the device setup failed; empty after one that worked.
    const juce::String& getErrorText() const noexcept { return errorText; }

    // The window's background: bg set off by 0.08.
    static juce::Colour backgroundColour();
    // The lists' and the MIDI panel's field: bg darkened by 0.3.
    static juce::Colour fieldColour();

    juce::AudioDeviceManager& deviceManager;

    juce::Label outputDeviceLabel, inputDeviceLabel, outputChannelsLabel, sampleRateLabel, bufferSizeLabel,
        midiInputsLabel, midiOutputLabel;
    juce::ComboBox outputDeviceBox, inputDeviceBox, outputChannelsBox, sampleRateBox, bufferSizeBox, midiOutputBox;
    juce::TextButton testButton { "TEST" };
    juce::Viewport midiInputsViewport;
    juce::Component midiInputsHolder;
    juce::OwnedArray<MidiToggleRow> midiRows;
    juce::StringArray midiOutputIds;
    juce::Label errorLabel;

    int numOutputChannels = 2;
    int separatorY = 0;

private:
    CustomAudioSettings (juce::AudioDeviceManager&, std::unique_ptr<MidiDeviceSettings> own, MidiDeviceSettings* external);

    void applyDeviceSelection();
    void applyOutputPair();
    void applyRateAndBufferSelection();
    void applyMidiOutput();
    void playTestSound();
    // Applies a setup; a failure is shown under the lists, naming the device.
    void applySetup (const juce::AudioDeviceManager::AudioDeviceSetup&);
    void showError (const juce::String& deviceName, const juce::String& error);

    void applyThemeColours();
    void rebuildDeviceLists();
    void showLostOutput (const LostOutput&);
    void rebuildMidiInputs();
    void rebuildMidiOutputs();
    void layoutMidiRows();
    void handleAsyncUpdate() override;

    // The palette the children's colours were taken from.
    ThemePalette coloursFrom {};
    std::unique_ptr<MidiDeviceSettings> ownMidi;
    MidiDeviceSettings& midi;
    juce::String errorText;
    bool lostShown = false;
    // The lost device's item when its type no longer lists it.
    static constexpr int lostItemId = 10000;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomAudioSettings)
};

// The floating "Audio Settings" tool window: fixed size, always on top, close
// button only; closing hides it.
class AudioSettingsWindow : public juce::DocumentWindow
{
public:
    // Built centred on the screen and shown.
    explicit AudioSettingsWindow (juce::AudioDeviceManager&);
    AudioSettingsWindow (juce::AudioDeviceManager&, std::unique_ptr<MidiDeviceSettings>);
    ~AudioSettingsWindow() override;

    void closeButtonPressed() override;
    void paintOverChildren (juce::Graphics&) override;

    CustomAudioSettings& getSettings() noexcept { return *content; }

private:
    std::unique_ptr<MidiDeviceSettings> midi;
    std::unique_ptr<CustomAudioSettings> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettingsWindow)
};
