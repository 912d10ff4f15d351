/*
 * Puts JUCE's MIDI devices behind the provider interface and chooses which provider the program
 * gets. An installed provider comes first, then a scripted one from the environment, then the
 * system's devices. The installed one is a bare global pointer with no lock and no ownership, so
 * the provider must outlive its scope.
 */
#include "midi/MidiDeviceProvider.h"
#include "midi/ScriptedMidiSource.h"

namespace
{
MidiDeviceProvider* installed = nullptr;

std::vector<MidiDeviceProvider::Device> fromJuce (const juce::Array<juce::MidiDeviceInfo>& list)
{
    std::vector<MidiDeviceProvider::Device> devices;
    for (const auto& info : list)
        devices.push_back ({ info.name, info.identifier });
    return devices;
}

class JuceInput final : public MidiDeviceProvider::Input
{
public:
    JuceInput (MidiDeviceProvider::Device d, std::unique_ptr<juce::MidiInput> in)
        : Input (std::move (d)), input (std::move (in)) {}
    ~JuceInput() override { input->stop(); }
    void start() override { input->start(); }
    void stop() override { input->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class JuceOutput final : public MidiDeviceProvider::Output
{
public:
    JuceOutput (MidiDeviceProvider::Device d, std::unique_ptr<juce::MidiOutput> out)
        : Output (std::move (d)), output (std::move (out)) {}
    void sendMessageNow (const juce::MidiMessage& m) override { output->sendMessageNow (m); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};
} // namespace

MidiDeviceProvider& MidiDeviceProvider::current()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good.
    static JuceMidiDeviceProvider system;
    if (installed != nullptr)
        return *installed;
    if (auto* scripted = ScriptedMidiSource::fromEnvironment())
        return *scripted;
    return system;
}

std::vector<MidiDeviceProvider::Device> JuceMidiDeviceProvider::availableInputs()
{
    return fromJuce (juce::MidiInput::getAvailableDevices());
}

std::vector<MidiDeviceProvider::Device> JuceMidiDeviceProvider::availableOutputs()
{
    return fromJuce (juce::MidiOutput::getAvailableDevices());
}

std::unique_ptr<MidiDeviceProvider::Input> JuceMidiDeviceProvider::openInput (const Device& d,
                                                                              juce::MidiInputCallback& callback)
{
    // The device is opened but not yet running: messages come after the caller's start(). The
    // callback is held by reference and must outlive the input.
    auto in = juce::MidiInput::openDevice (d.identifier, &callback);
    if (in == nullptr)
        return nullptr;
    return std::make_unique<JuceInput> (d, std::move (in));
}

std::unique_ptr<MidiDeviceProvider::Output> JuceMidiDeviceProvider::openOutput (const Device& d)
{
    auto out = juce::MidiOutput::openDevice (d.identifier);
    if (out == nullptr)
        return nullptr;
    return std::make_unique<JuceOutput> (d, std::move (out));
}

// Remembers what was installed before, so scopes can nest: with B installed inside A, the end of B
// brings A back. They must end in reverse order.
ScopedMidiDeviceProvider::ScopedMidiDeviceProvider (MidiDeviceProvider& provider) : previous (installed)
{
    installed = &provider;
}

ScopedMidiDeviceProvider::~ScopedMidiDeviceProvider()
{
    installed = previous;
}
