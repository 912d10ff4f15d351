/*
 * Stands in for MIDI hardware behind MidiDeviceProvider. Handles from openInput and openOutput
 * hold only a reference back to state kept in this object, so it must outlive them. An input
 * delivers once openInput has stored the callback and start() has raised the flag; send() then
 * runs that callback on the caller's own thread. Outputs append to one shared map without a lock.
 */
#pragma once

#include "midi/MidiDeviceProvider.h"

#include <map>
#include <ostream>
#include <mutex>
#include <vector>

// Scripted MIDI devices: named inputs a test feeds from any thread, named
// outputs that record every message sent to them.
namespace vxm::test
{
class FakeMidiDevices final : public MidiDeviceProvider
{
public:
    // Kept per input name, not per handle: opening the same name again replaces the callback, and
    // stopping or destroying either handle stops delivery for both.
    struct InputState
    {
        std::mutex lock;
        juce::MidiInputCallback* callback = nullptr;
        bool started = false;
        int opens = 0;
    };

    std::vector<Device> inputList, outputList;
    // Identifiers that refuse to open.
    juce::StringArray broken;

    // The prefix keeps an input and an output of the same name apart in broken, so "Keys" is
    // refused as "in:Keys". send() and isOpen() take the plain "Keys".
    void addInput (const juce::String& name) { inputList.push_back ({ name, "in:" + name }); }
    void addOutput (const juce::String& name) { outputList.push_back ({ name, "out:" + name }); }

    std::vector<Device> availableInputs() override { return inputList; }
    std::vector<Device> availableOutputs() override { return outputList; }

    std::unique_ptr<Input> openInput (const Device& d, juce::MidiInputCallback& callback) override
    {
        if (broken.contains (d.identifier))
            return nullptr;
        auto& state = inputState (d.name);
        {
            const std::lock_guard<std::mutex> g (state.lock);
            state.callback = &callback;
            ++state.opens;
        }
        return std::make_unique<FakeInput> (d, state);
    }

    std::unique_ptr<Output> openOutput (const Device& d) override
    {
        if (broken.contains (d.identifier))
            return nullptr;
        ++outputOpens[d.name];
        return std::make_unique<FakeOutput> (d, *this);
    }

    // Delivers a message as the input's thread would; false when the input is
    // not open and started. Any thread.
    bool send (const juce::String& inputName, const juce::MidiMessage& m)
    {
        auto& state = inputState (inputName);
        // Held throughout the callback, so stop() waits for a delivery in progress and none begins
        // after it returns. The mutex is not recursive: the callback must not start, stop or send
        // to the same input.
        const std::lock_guard<std::mutex> g (state.lock);
        if (! state.started || state.callback == nullptr)
            return false;
        state.callback->handleIncomingMidiMessage (nullptr, m);
        return true;
    }

    bool isOpen (const juce::String& inputName)
    {
        auto& state = inputState (inputName);
        const std::lock_guard<std::mutex> g (state.lock);
        return state.started;
    }

    // Bytes sent to each output by name, message by message (message thread).
    std::map<juce::String, std::vector<juce::MidiMessage>> sent;
    std::map<juce::String, int> outputOpens;

    InputState& inputState (const juce::String& name)
    {
        // Guards only the map. The returned reference stays valid after unlocking because each
        // state lives on the heap and no entry is erased. An unknown name gets a fresh, stopped
        // state, so send() returns false for it.
        const std::lock_guard<std::mutex> g (statesLock);
        auto& s = states[name];
        if (s == nullptr)
            s = std::make_unique<InputState>();
        return *s;
    }

private:
    class FakeInput final : public Input
    {
    public:
        FakeInput (const Device& d, InputState& s) : Input (d), state (s) {}
        ~FakeInput() override { stop(); }
        void start() override
        {
            const std::lock_guard<std::mutex> g (state.lock);
            state.started = true;
        }
        void stop() override
        {
            const std::lock_guard<std::mutex> g (state.lock);
            state.started = false;
        }

    private:
        InputState& state;
    };

    class FakeOutput final : public Output
    {
    public:
        FakeOutput (const Device& d, FakeMidiDevices& owner) : Output (d), devices (owner) {}
        void sendMessageNow (const juce::MidiMessage& m) override { devices.sent[device.name].push_back (m); }

    private:
        FakeMidiDevices& devices;
    };

    std::mutex statesLock;
    std::map<juce::String, std::unique_ptr<InputState>> states;
};

// Message bytes as "B2 07 40" for readable comparisons.
inline juce::String bytesOf (const juce::MidiMessage& m)
{
    return juce::String::toHexString (m.getRawData(), m.getRawDataSize(), 0).toUpperCase();
}

inline juce::StringArray bytesOf (const std::vector<juce::MidiMessage>& list)
{
    juce::StringArray all;
    for (const auto& m : list)
        all.add (bytesOf (m));
    return all;
}
} // namespace vxm::test

namespace juce
{
// Lives in namespace juce because GoogleTest finds PrintTo through argument-dependent lookup on
// StringArray.
inline void PrintTo (const StringArray& a, std::ostream* os)
{
    *os << "{ " << a.joinIntoString (", ") << " }";
}
} // namespace juce
