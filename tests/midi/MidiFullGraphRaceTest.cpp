// Named for the thread-sanitizer build, which compiles the race checks only.
#include "midi/MidiTestSupport.h"

#include <atomic>
#include <thread>

using namespace vxm::test;

// An input thread sends controller changes while the message thread applies
// them, arms, completes and cancels learns and reopens the input: the thread touches nothing but
// the generation, the token and the message queue.
TEST (FullGraphRace, MidiInputThreadWhileTheMessageThreadLearnsAndApplies)
{
    FakeMidiDevices devices;
    devices.addInput ("Pad Controller MIDI In");
    std::vector<float> sets;
    auto mapper = std::make_unique<MidiMapper> (&devices);
    mapper->registerParam ("d1_vol", "Deck 1 Volume", [&] (float v) { sets.push_back (v); }, [] { return 0.0f; },
                           false, false);
    mapper->registerParam ("d2_vol", "Deck 2 Volume", [&] (float v) { sets.push_back (v); }, [] { return 0.0f; },
                           false, false);
    mapper->openDevices();
    auto& m = mapper->mappings[MidiMapping::keyFor (0, 7)];
    m.channel = 0;
    m.number = 7;
    m.param = "d1_vol";
    m.mode = 2;

    std::atomic<bool> done { false };
    std::thread midi ([&]
    {
        for (int i = 0; i < 2000; ++i)
            devices.send ("Pad Controller MIDI In", juce::MidiMessage::controllerEvent (1, 7, i % 128));
        done = true;
    });

    int rounds = 0;
    while (! done.load() || rounds < 3)
    {
        ++rounds;
        if (rounds % 3 == 0)
            mapper->beginMidiLearn ("d2_vol");
        else if (rounds % 3 == 1)
            mapper->cancelMidiLearn();
        if (rounds % 7 == 0)
            mapper->openDevices(); // the input stops and reopens under the thread
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    midi.join();

    // The mapper goes while events may still be queued.
    mapper.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    for (float v : sets)
        EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << v;
}
