/*
 * Follows MIDI messages from an input thread to the setters. A test sends through the fake device
 * from a separate thread, which leaves the messages queued, and then runs the message loop to have
 * them applied. Some tests arm or cancel a learn or destroy the mapper between the two steps, to
 * show which queued events still count.
 */
#include "midi/MidiTestSupport.h"

#include <thread>

using namespace vxm::test;

namespace
{
// Messages from a thread of their own, as a device's input thread sends them;
// returns once all were handed to the mapper.
void sendFromThread (FakeMidiDevices& devices, const juce::String& input, std::vector<juce::MidiMessage> messages)
{
    std::thread midi ([&]
    {
        for (const auto& m : messages)
            devices.send (input, m);
    });
    // The lambda holds references to this function's arguments, so the thread has to end before
    // the function returns.
    midi.join();
}

std::vector<juce::MidiMessage> controllers (int channel, int number, std::initializer_list<int> values)
{
    std::vector<juce::MidiMessage> list;
    // Channels here count from 0 and JUCE's from 1, so a channel of 0 builds messages for JUCE
    // channel 1.
    for (int v : values)
        list.push_back (juce::MidiMessage::controllerEvent (channel + 1, number, v));
    return list;
}
} // namespace

class MidiMapperThread : public MapperFixture
{
protected:
    MidiMapperThread()
    {
        // The input has to exist before openDevices, which connects the mapper to it.
        devices.addInput ("Pad Controller MIDI In");
        mapper->openDevices();
    }
    void send (std::vector<juce::MidiMessage> list) { sendFromThread (devices, "Pad Controller MIDI In", std::move (list)); }
};

TEST_F (MidiMapperThread, MessagesReachTheirSettersOnTheMessageThread)
{
    map (0, 7, "d1_vol", 2);
    map (0, 128 + 36, "d1_playstop");
    std::vector<juce::MidiMessage> list = controllers (0, 7, { 0, 127 });
    list.push_back (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100));
    list.push_back (juce::MidiMessage::pitchWheel (1, 9000));          // ignored
    list.push_back (juce::MidiMessage::programChange (1, 7));          // ignored
    send (list);
    EXPECT_TRUE (sets ("d1_vol").empty()) << "nothing runs on the MIDI thread";
    runPostedEvents();
    EXPECT_EQ (sets ("d1_vol"), (std::vector<float> { 0.0f, 1.0f }));
    EXPECT_EQ (sets ("d1_playstop"), std::vector<float> { 1.0f });
}

TEST_F (MidiMapperThread, EventsFromBeforeALearnWasArmedCannotCompleteIt)
{
    map (0, 7, "d1_vol", 2);
    send (controllers (0, 7, { 100, 110 }));
    mapper->beginMidiLearn ("d2_vol");
    // Both events were queued before beginMidiLearn, so they neither complete the learn nor move
    // d1_vol through its existing mapping.
    runPostedEvents();
    EXPECT_TRUE (mapper->learning) << "still waiting";
    EXPECT_TRUE (sets ("d1_vol").empty()) << "nor applied";

    send (controllers (0, 9, { 50 }));
    runPostedEvents();
    EXPECT_FALSE (mapper->learning);
    EXPECT_EQ (mapper->mappings.at (MidiMapping::keyFor (0, 9)).param, "d2_vol");
}

TEST_F (MidiMapperThread, EventsQueuedBehindTheCompletingOneAreDropped)
{
    mapper->beginMidiLearn ("d1_vol");
    // The first event completes the learn when the loop runs. The other two were queued while it
    // was still armed, and must not turn into volume jumps.
    send (controllers (0, 7, { 100, 20, 90 }));
    runPostedEvents();
    EXPECT_EQ (mapper->mappings.size(), 1u);
    EXPECT_TRUE (sets ("d1_vol").empty()) << "not applied to the new mapping";
}

TEST_F (MidiMapperThread, EventsFromBeforeACancelAreDropped)
{
    mapper->beginMidiLearn ("d1_vol");
    send (controllers (0, 7, { 100 }));
    mapper->cancelMidiLearn();
    runPostedEvents();
    EXPECT_TRUE (mapper->mappings.empty());
}

TEST_F (MidiMapperThread, EventsQueuedWhenTheMapperGoesTouchNothing)
{
    map (0, 7, "d1_vol", 2);
    send (controllers (0, 7, { 100, 127 }));
    mapper.reset();
    EXPECT_FALSE (devices.isOpen ("Pad Controller MIDI In")) << "inputs stop with the mapper";
    // The queued events now run without a mapper, and must not reach the setter.
    runPostedEvents();
    EXPECT_TRUE (sets ("d1_vol").empty());
}
