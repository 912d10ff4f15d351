/*
 * Gives the MIDI tests a mapper without real hardware or a desktop. Each registered parameter
 * writes into a Param record, so a test can see the last value and every call in order. Messages
 * enter either directly through cc and note, or through the scripted devices, in which case they
 * wait in the message queue until runPostedEvents.
 */
#pragma once

#include "midi/MidiMapper.h"
#include "support/FakeMidiDevices.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <set>

namespace vxm::test
{
// Posted MIDI events run here: the message loop until nothing is left.
inline void runPostedEvents()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

// The mapper alone, on scripted devices, with a registry of plain values and
// the desktop answered by the test: keys held, foreground, text focus, clock.
class MapperFixture : public ::testing::Test
{
protected:
    struct Param
    {
        float value = 0.0f;
        std::vector<float> sets;
    };

    MapperFixture()
    {
        mapper = std::make_unique<MidiMapper> (&devices);
        // These callbacks read the fixture's fields when they are called, so a test changes keys,
        // focus or clock just by assigning to them.
        mapper->environment.isKeyDown = [this] (int code) { return keysDown.count (code) > 0; };
        mapper->environment.isForeground = [this] { return foreground; };
        mapper->environment.isTextFieldFocused = [this] { return textFocused; };
        mapper->environment.nowMs = [this] { return nowMs; };
        add ("d1_vol", "Deck 1 Volume", false, false);
        add ("d2_vol", "Deck 2 Volume", false, false);
        add ("d1_playstop", "Deck 1 Play/Stop", true, false);
        add ("d2_playstop", "Deck 2 Play/Stop", true, false);
        add ("d1_rewind", "Deck 1 Rewind", false, true);
        add ("d1_pitch", "Deck 1 Pitch/Tempo", false, false);
        add ("master_gain", "Master Gain", false, false);
    }

    ~MapperFixture() override
    {
        // The mapper goes first and the events it left in the queue run afterwards, while the
        // parameter records that the setters write to still exist.
        mapper.reset();
        runPostedEvents();
    }

    void add (const juce::String& id, const juce::String& name, bool toggle, bool momentary)
    {
        // The callbacks keep a reference into the map, which stays valid because std::map does not
        // move its elements when others are added.
        auto& p = values[id];
        mapper->registerParam (id, name,
            [&p] (float v)
            {
                p.value = v;
                p.sets.push_back (v);
            },
            [&p] { return p.value; }, toggle, momentary);
    }

    MidiMapping& map (int channel, int number, const juce::String& param, int mode = -1)
    {
        auto& m = mapper->mappings[MidiMapping::keyFor (channel, number)];
        // An entry already under this key is reset to its defaults. The numbers are not checked
        // here, unlike in the file reader.
        m = MidiMapping();
        m.channel = channel;
        m.number = number;
        m.param = param;
        m.mode = mode;
        return m;
    }

    // A message as it reaches the message thread.
    void cc (int channel, int number, int value) { mapper->applyMidiEvent (number, channel, value, mapper->learnGeneration.load()); }
    void note (int channel, int note, int velocity) { cc (channel, note + 128, velocity); }

    // An unknown id creates an empty record, so a misspelt name looks like a parameter that was
    // never set.
    std::vector<float>& sets (const juce::String& id) { return values[id].sets; }

    FakeMidiDevices devices;
    std::map<juce::String, Param> values;
    std::set<int> keysDown;
    bool foreground = true, textFocused = false;
    double nowMs = 1000.0;
    std::unique_ptr<MidiMapper> mapper;
};
} // namespace vxm::test
