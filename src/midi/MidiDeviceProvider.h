#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <vector>

// Where MIDI inputs and outputs come from. The program lists and opens the
// system's devices through JUCE; tests put in scripted devices with
// ScopedMidiDeviceProvider and feed them from their own threads.
class MidiDeviceProvider
{
public:
    struct Device
    {
        juce::String name, identifier;
    };

    // An open input: it calls its callback on its own thread between start and stop.
    class Input
    {
    public:
        explicit Input (Device d) : device (std::move (d)) {}
        virtual ~Input() = default;
        virtual void start() = 0;
        // Returns once the callback can no longer be called.
        virtual void stop() = 0;
        const Device device;
    };

    // An open output: messages go out at once.
    class Output
    {
    public:
        explicit Output (Device d) : device (std::move (d)) {}
        virtual ~Output() = default;
        virtual void sendMessageNow (const juce::MidiMessage&) = 0;
        const Device device;
    };

    virtual ~MidiDeviceProvider() = default;

    virtual std::vector<Device> availableInputs() = 0;
    virtual std::vector<Device> availableOutputs() = 0;
    // Null when the device cannot be opened.
    virtual std::unique_ptr<Input> openInput (const Device&, juce::MidiInputCallback&) = 0;
    virtual std::unique_ptr<Output> openOutput (const Device&) = 0;

    // The provider in use: the one a test installed, else the system's devices.
    static MidiDeviceProvider& current();
};

// The system's MIDI devices through JUCE (on Linux the ALSA sequencer; without
// one both lists are empty).
class JuceMidiDeviceProvider final : public MidiDeviceProvider
{
public:
    std::vector<Device> availableInputs() override;
    std::vector<Device> availableOutputs() override;
    std::unique_ptr<Input> openInput (const Device&, juce::MidiInputCallback&) override;
    std::unique_ptr<Output> openOutput (const Device&) override;
};

// Installs a provider for the scope, for tests.
class ScopedMidiDeviceProvider
{
public:
    explicit ScopedMidiDeviceProvider (MidiDeviceProvider&);
    ~ScopedMidiDeviceProvider();

    ScopedMidiDeviceProvider (const ScopedMidiDeviceProvider&) = delete;
    ScopedMidiDeviceProvider& operator= (const ScopedMidiDeviceProvider&) = delete;

private:
    MidiDeviceProvider* previous;
};
