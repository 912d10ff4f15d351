/*
 * Checks how the mapper opens MIDI devices, lights controllers and polls the computer keyboard,
 * mostly against fake devices, a fake clock and a fake set of held keys. Device tests fill the
 * fake lists, call openDevices or refreshInputs and look at what is open. Light tests change
 * parameter values, run the timer callback by hand and compare the bytes sent. Key tests drive the
 * same callback, since one timer serves both lights and keys. The last test uses the devices of
 * the machine itself.
 */
#include "midi/MidiTestSupport.h"

using namespace vxm::test;

namespace
{
// Keeps the order in which the mapper holds its outputs, so comparisons with an expected list
// check the order too.
juce::StringArray namesOf (const std::vector<std::unique_ptr<MidiDeviceProvider::Output>>& outputs)
{
    juce::StringArray names;
    for (const auto& o : outputs)
        names.add (o->device.name);
    return names;
}
} // namespace

// Pairing rests on this form: letter case, brackets, outer spaces and the words for direction or
// port go, while digits stay so that a second port remains distinct. "MIDIIN2 (Pad Ctrl)" and
// "MIDIOUT2 (Pad Ctrl)" both become "2 pad ctrl" and so match. A name made of nothing but such
// words ends up empty.
TEST (MidiDeviceNames, NormalisedFormsPairInputsWithOutputs)
{
    struct Case
    {
        const char* name;
        const char* normalised;
    };
    const Case cases[] {
        { "Pad Controller MIDI In", "pad controller midi" },
        { "Pad Controller MIDI Out", "pad controller midi" },
        { "MIDIIN2 (Pad Ctrl)", "2 pad ctrl" },
        { "MIDIOUT2 (Pad Ctrl)", "2 pad ctrl" },
        { "Mixer Port 1", "mixer 1" },
        { "  [Input]  ", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MidiMapper::normaliseDeviceName (c.name), c.normalised) << c.name;
}

using MidiDevices = MapperFixture;

// An equal normalised name pairs first; failing that, one name containing the other pairs if a
// single output qualifies. "Mixer In" becomes "mixer", found in "midi mixer" alone, so it pairs.
// "MIDI In" becomes "midi", found in both "usb midi" and "midi mixer", so it opens neither.
TEST_F (MidiDevices, OutputsOpenOnlyForTheirController)
{
    struct Case
    {
        const char* what;
        juce::StringArray inputs, outputs, opened;
    };
    const Case cases[] {
        { "same name but In and Out", { "Pad Controller MIDI In" }, { "Pad Controller MIDI Out", "Other Synth" },
          { "Pad Controller MIDI Out" } },
        { "MIDIIN2 and MIDIOUT2", { "MIDIIN2 (Pad Ctrl)" }, { "MIDIOUT2 (Pad Ctrl)" }, { "MIDIOUT2 (Pad Ctrl)" } },
        { "software synthesizers in any letter case", { "Apple DLS Synth In", "GS WAVETABLE Thing" },
          { "apple DLS Synth", "Microsoft GS Wavetable Synth", "Gs Wavetable Thing", "MIDI Mapper" }, {} },
        { "a loop-back port stays an input only", { "Midi Through Port-0" }, { "Midi Through Port-0" }, {} },
        { "an exact match wins over containing", { "Midi Mixer In" }, { "USB MIDI Out", "Midi Mixer Out" },
          { "Midi Mixer Out" } },
        { "a bare name that several outputs contain pairs with none", { "MIDI In" },
          { "USB MIDI Out", "Midi Mixer Out" }, {} },
        { "containing pairs when it finds exactly one", { "Mixer In" }, { "Midi Mixer Out", "Drum Pad Out" },
          { "Midi Mixer Out" } },
        { "an output with no input stays shut", {}, { "Pad Controller MIDI Out" }, {} },
    };
    for (const auto& c : cases)
    {
        // One mapper serves all the cases, so openDevices must also drop what the case before had
        // opened; the last case, with no input, relies on that.
        devices.inputList.clear();
        devices.outputList.clear();
        for (const auto& n : c.inputs)
            devices.addInput (n);
        for (const auto& n : c.outputs)
            devices.addOutput (n);
        mapper->openDevices();
        EXPECT_EQ ((int) mapper->inputs.size(), c.inputs.size()) << c.what << ": every input opens";
        EXPECT_EQ (namesOf (mapper->outputs), c.opened) << c.what;
    }
}

TEST_F (MidiDevices, SwitchedOffInputsCloseAndTheirOutputsFollow)
{
    devices.addInput ("Pad Controller MIDI In");
    devices.addInput ("Midi Mixer In");
    devices.addOutput ("Pad Controller MIDI Out");
    devices.addOutput ("Midi Mixer Out");
    // The filter is asked about device identifiers, which carry the "in:" prefix here, not about
    // display names. The lambda below holds this list by reference, so later edits count at the
    // next refresh.
    juce::StringArray off { "in:Midi Mixer In" };
    mapper->isInputEnabled = [&] (const juce::String& id) { return ! off.contains (id); };

    mapper->openDevices();
    EXPECT_TRUE (devices.isOpen ("Pad Controller MIDI In"));
    EXPECT_FALSE (devices.isOpen ("Midi Mixer In"));
    EXPECT_EQ (namesOf (mapper->outputs), juce::StringArray { "Pad Controller MIDI Out" });

    off = { "in:Pad Controller MIDI In" };
    // A refresh closes what is now off and opens what is now on, and the outputs are paired anew
    // from the inputs left open.
    mapper->refreshInputs();
    EXPECT_FALSE (devices.isOpen ("Pad Controller MIDI In"));
    EXPECT_TRUE (devices.isOpen ("Midi Mixer In"));
    EXPECT_EQ (devices.inputState ("Midi Mixer In").opens, 1);
    EXPECT_EQ (namesOf (mapper->outputs), juce::StringArray { "Midi Mixer Out" });

    off.clear();
    mapper->refreshInputs();
    EXPECT_EQ (devices.inputState ("Midi Mixer In").opens, 1) << "an input left on is not reopened";
    EXPECT_EQ (mapper->inputs.size(), 2u);
    EXPECT_EQ (mapper->outputs.size(), 2u);

    // A full openDevices starts over, so the input that was already open has to open again and now
    // fails; the other one still does.
    devices.broken.add ("in:Pad Controller MIDI In");
    mapper->openDevices();
    EXPECT_EQ (mapper->inputs.size(), 1u) << "a device that does not open is skipped";
}

//==============================================================================
class MidiLights : public MapperFixture
{
protected:
    // Devices are listed but not opened, so a test can prepare mappings and values before the
    // first send.
    MidiLights()
    {
        devices.addInput ("Pad Controller MIDI In");
        devices.addOutput ("Pad Controller MIDI Out");
    }

    juce::StringArray sent() { return bytesOf (devices.sent["Pad Controller MIDI Out"]); }
    void clearSent() { devices.sent["Pad Controller MIDI Out"].clear(); }
    // Runs one timer step directly, so the tests depend on neither real time nor the message loop.
    void tick() { mapper->timerCallback(); }
};

TEST_F (MidiLights, OpeningSendsTheWholeStateAndStartsTheTick)
{
    map (2, 7, "d1_vol");
    map (-1, 8, "d2_vol");
    values["d1_vol"].value = 0.5f;     // 63.5 rounds to the even 64
    // Held to 1 before scaling, so it goes out as 127, hex 7F. The mapping has key 8 and the one
    // for channel 2 has key 3 * 256 + 7 = 775, which puts this message first.
    values["d2_vol"].value = 1.2f;
    EXPECT_FALSE (mapper->isTimerRunning());
    mapper->openDevices();
    EXPECT_TRUE (mapper->isTimerRunning());
    EXPECT_EQ (sent(), (juce::StringArray { "B0087F", "B20740" }))
        << "ascending map key: any channel first, on channel byte 0";
}

TEST_F (MidiLights, TickSendsChangesOnceAndOnlyTheLowestKey)
{
    mapper->openDevices();
    map (2, 7, "d1_vol");
    map (3, 9, "d1_vol");               // a second mapping of the same parameter
    map (0, 128 + 36, "d1_playstop");
    values["d1_vol"].value = -0.3f;
    values["d1_playstop"].value = 1.0f;

    tick();
    // The note has key 256 + 164 = 420 and the controller 775, so the note leads. A lit note is
    // sent with velocity 3F, and -0.3 is held to 0. The first tick sends that 0 as well, because
    // nothing has gone out for the mapping yet. The second mapping of d1_vol, key 1033, stays
    // silent.
    EXPECT_EQ (sent(), (juce::StringArray { "90243F", "B20700" }));
    clearSent();
    tick();
    EXPECT_TRUE (sent().isEmpty()) << "no repeats";

    values["d1_vol"].value = 1.0f;
    tick();
    EXPECT_EQ (sent(), juce::StringArray { "B2077F" });
}

// A short press could end before the light is noticed, so a note light outlives its value. The
// limit itself counts as over: 1149.9 is still lit, 1150.0 sends the note off.
TEST_F (MidiLights, NoteLightStaysLitFor150MsAfterItsLastLitTick)
{
    mapper->openDevices();
    map (12, 128 + 60, "d1_rewind");
    map (12, 5, "d1_vol");
    values["d1_rewind"].value = 1.0f;
    tick();
    EXPECT_EQ (sent(), (juce::StringArray { "BC0500", "9C3C3F" }));
    clearSent();

    values["d1_rewind"].value = 0.0f;   // released 30 ms into the press
    for (double t : { 1016.0, 1100.0, 1149.9 })
    {
        nowMs = t;
        tick();
    }
    EXPECT_TRUE (sent().isEmpty()) << "still lit";
    nowMs = 1150.0;
    tick();
    EXPECT_EQ (sent(), juce::StringArray { "8C3C00" });

    clearSent();
    values["d1_vol"].value = 1.0f;
    tick();
    EXPECT_EQ (sent(), juce::StringArray { "BC057F" }) << "a controller light goes at the next tick";
}

TEST_F (MidiLights, LightsPauseWhileALearnWaits)
{
    mapper->openDevices();
    map (0, 7, "d1_vol");
    tick();
    clearSent();
    // Changed just before the pause and sent by the last tick, which shows that a change met
    // during a learn is delayed, not lost.
    values["d1_vol"].value = 1.0f;
    mapper->beginMidiLearn ("d2_vol");
    tick();
    EXPECT_TRUE (sent().isEmpty()) << "MIDI learn waiting";
    mapper->cancelMidiLearn();
    mapper->beginKeyLearn ("d1_playstop");
    tick();
    EXPECT_TRUE (sent().isEmpty()) << "key assignment waiting";
    mapper->keyLearnArmed = false;
    tick();
    EXPECT_EQ (sent(), juce::StringArray { "B0077F" });
}

TEST_F (MidiLights, LoadingMappingsRelightsThem)
{
    mapper->openDevices();
    values["d2_vol"].value = 1.0f;
    juce::XmlElement root ("VexmoorMidi");
    root.createNewChildElement ("MidiMappings")->createNewChildElement ("Map")->setAttribute ("cc", 3);
    // The Map element is looked up again because setAttribute returns nothing to chain a second
    // call on.
    root.getChildByName ("MidiMappings")->getChildElement (0)->setAttribute ("param", "d2_vol");
    mapper->loadMappingsXml (root);
    // No tick has run, so loading itself must send the lights.
    EXPECT_EQ (sent(), juce::StringArray { "B0037F" });
}

//==============================================================================
using MidiKeys = MapperFixture;

// A poll acts on the difference from the poll before. The first sets rewind to 1 and flips play to
// 1, the second sees no change, the third releases rewind to 0 and leaves play alone, and the
// fourth flips play back to 0. The key mapped to an unregistered parameter is passed over.
TEST_F (MidiKeys, MomentaryFollowsTheKeyToggleFlipsOnDownOnly)
{
    mapper->keyMappings = { { 'r', "d1_rewind" }, { 'p', "d1_playstop" }, { 'v', "d1_vol" }, { 'x', "unknown" } };
    const auto tickWith = [&] (std::set<int> down)
    {
        keysDown = std::move (down);
        mapper->timerCallback();
    };
    tickWith ({ 'r', 'p', 'v', 'x' });
    tickWith ({ 'r', 'p', 'v', 'x' });
    tickWith ({});
    tickWith ({ 'p' });
    EXPECT_EQ (sets ("d1_rewind"), (std::vector<float> { 1.0f, 0.0f }));
    EXPECT_EQ (sets ("d1_playstop"), (std::vector<float> { 1.0f, 0.0f }));
    EXPECT_TRUE (sets ("d1_vol").empty()) << "continuous parameters get nothing from keys";
}

TEST_F (MidiKeys, NothingInTheBackgroundOrWithATextFieldFocused)
{
    mapper->keyMappings = { { 'p', "d1_playstop" } };
    keysDown = { 'p' };
    foreground = false;
    mapper->timerCallback();
    foreground = true;
    textFocused = true;
    mapper->timerCallback();
    EXPECT_TRUE (sets ("d1_playstop").empty());
    textFocused = false;
    // The key has been held throughout, so this counts as a press only because the blocked polls
    // did not record it as down.
    mapper->timerCallback();
    EXPECT_EQ (sets ("d1_playstop"), std::vector<float> { 1.0f });
}

TEST_F (MidiKeys, KeyLearnAssignsLowerCaseAndStartsPolling)
{
    std::vector<std::pair<juce::String, int>> learned;
    mapper->onKeyLearned = [&] (const juce::String& p, int code) { learned.emplace_back (p, code); };
    mapper->keyMappings = { { 'q', "d1_rewind" }, { 'z', "d1_playstop" } };

    mapper->beginKeyLearn ("d1_vol");
    EXPECT_FALSE (mapper->keyLearnArmed) << "continuous parameters cannot get keys";

    mapper->beginKeyLearn ("d1_playstop");
    ASSERT_TRUE (mapper->keyLearnArmed);
    // Still held when the learn completes, as a real key would be; the next poll must find it
    // recorded as down or it would toggle play at once.
    keysDown = { 'q' };
    mapper->completeKeyLearn ('Q');
    EXPECT_EQ (mapper->keyMappings, (std::map<int, juce::String> { { 'q', "d1_playstop" } }))
        << "the key moves, the old key of the parameter goes";
    EXPECT_TRUE (mapper->keyDownStates['q']) << "the assigning press does not act";
    EXPECT_FALSE (mapper->keyLearnArmed);
    EXPECT_TRUE (mapper->isTimerRunning());
    ASSERT_EQ (learned.size(), 1u);
    EXPECT_EQ (learned[0], std::make_pair (juce::String ("d1_playstop"), (int) 'q'));

    mapper->timerCallback();
    EXPECT_TRUE (sets ("d1_playstop").empty());
}

// The system's devices, whatever this machine has (without an ALSA sequencer
// nothing): listing and opening them neither fails nor waits.
TEST (MidiSystemDevices, ListsAndOpensWhatTheSystemHas)
{
    MidiMapper mapper;
    mapper.openDevices();
    // At most as many, not equal, because a device that refuses to open is left out.
    EXPECT_EQ (mapper.inputs.size() <= JuceMidiDeviceProvider().availableInputs().size(), true);
    mapper.shutDown();
    EXPECT_TRUE (mapper.inputs.empty());
    EXPECT_TRUE (mapper.outputs.empty());
    mapper.openDevices();
    EXPECT_TRUE (mapper.inputs.empty()) << "nothing opens once shut down";
}
