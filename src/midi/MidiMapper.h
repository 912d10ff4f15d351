#pragma once

#include "midi/MidiDeviceProvider.h"
#include "midi/MidiKeyTables.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

// One controller or note on a channel driving one parameter.
struct MidiMapping
{
    int channel = -1;              // 0..15, or -1 for any channel
    int number = -1;               // controller 0..127, or note + 128
    juce::String param;
    int mode = -1;                 // -1 Auto, 0 Toggle, 1 Hold, 2 Direct, 3 Trigger, 4 Relative, 5 Latch
    bool invert = false;
    float rangeMin = 0.0f;
    float rangeMax = 1.0f;
    float triggerValue = 1.0f;
    bool softTakeover = false;

    // Run-time state, never saved.
    bool pickedUp = false;
    bool hasPrevInput = false;
    float prevInput = 0.0f;
    float lastSetValue = 0.0f;
    bool hasEdgeState = false;
    bool lastOn = false;

    static int keyFor (int channel, int number) noexcept { return (channel + 1) * 256 + number; }

    // A source as the performer reads it everywhere: "CC 7  Ch 1",
    // "Note 36  Ch 10" or "Note 60  Ch Any" (channels counted from 1).
    static juce::String sourceName (int number, int channel);
};

// The one way MIDI controllers and computer keys change the program's
// parameters: the registry of parameters, the MIDI and key mappings, MIDI
// learn, the open devices, the controller lights and the key polling.
// Everything but handleIncomingMidiMessage runs on the message thread.
class MidiMapper : public juce::MidiInputCallback,
                   public juce::Timer,
                   public MidiKeyTables
{
public:
    struct ParamEntry
    {
        juce::String name;
        std::function<void (float)> setter;
        std::function<float()> getter;
        bool isToggle = false;
        bool isMomentary = false;
    };

    // One row of the mapping editor: a MIDI mapping or a key assignment, with
    // what the registry says of its parameter.
    struct MappingView
    {
        // A key row's mapKey: no MIDI mapping has it, not even an any-channel CC 0.
        static constexpr int noMapKey = -2;

        int mapKey = noMapKey;
        int channel = -1;
        int number = -1;
        bool isNote = false;
        juce::String param;
        juce::String displayName;
        bool isButton = false;
        bool isRegistered = false;
        int mode = -1;
        int effectiveMode = 2;
        bool invert = false;
        float rangeMin = 0.0f, rangeMax = 1.0f;
        float triggerValue = 1.0f;
        bool softTakeover = false;
        bool isKey = false;
        int keyCode = 0;
    };

    MappingView viewOfMapping (int mapKey, const MidiMapping&) const;
    MappingView viewOfKey (int keyCode, const juce::String& param) const;
    // The mode a stored mode acts as for a parameter (Auto resolved by its kind).
    int effectiveModeFor (const juce::String& param, int storedMode) const;

    // What the mapper asks of the desktop; tests answer for it.
    struct Environment
    {
        std::function<bool (int keyCode)> isKeyDown;
        std::function<bool()> isForeground;
        std::function<bool()> isTextFieldFocused;
        std::function<double()> nowMs;
    };

    // Devices come from provider, or from MidiDeviceProvider::current() when null.
    explicit MidiMapper (MidiDeviceProvider* provider = nullptr);
    ~MidiMapper() override;

    // Stops everything that could still call in: the timer and every device.
    // Queued MIDI events do nothing afterwards. The destructor does it too.
    void shutDown();

    std::function<void (const juce::String& paramId, int number, int channel)> onMidiLearned;

    std::map<juce::String, ParamEntry> params;
    std::map<int, MidiMapping> mappings;
    std::map<juce::String, int> lastSent;
    std::map<juce::String, double> lastNoteOnMs;
    std::vector<std::unique_ptr<MidiDeviceProvider::Input>> inputs;
    std::vector<std::unique_ptr<MidiDeviceProvider::Output>> outputs;
    bool learning = false;
    bool learnArmed = false;
    juce::String learnTarget;
    std::atomic<int> learnGeneration { 0 };
    std::shared_ptr<std::atomic<bool>> aliveToken = std::make_shared<std::atomic<bool>> (true);

    Environment environment;

    // Whether an input (by identifier) may be opened; empty, or true, counts as on.
    std::function<bool (const juce::String& identifier)> isInputEnabled;

    //==============================================================================
    // Registry (start-up)
    void registerParam (const juce::String& id, const juce::String& name, std::function<void (float)> setter,
                        std::function<float()> getter, bool isToggle, bool isMomentary);
    // "both_" twins of every "d1_" entry that has a "d2_" partner.
    void registerBothDeckParams();

    // MIDI thread: parses and posts to the message thread.
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double) override {}

    // The posted event's body.
    void applyMidiEvent (int number, int channel, int value, int generation);

    // Learning
    void beginMidiLearn (const juce::String& id);
    void cancelMidiLearn();
    void beginKeyLearn (const juce::String& id);
    void completeKeyLearn (int keyCode);
    void startKeyPolling() override;

    //==============================================================================
    // Devices and lights
    void openDevices();
    void openOutputs();
    // Closes the open inputs now switched off, opens those switched on, and
    // pairs the outputs with the inputs open afterwards.
    void refreshInputs();
    static juce::String normaliseDeviceName (const juce::String& name);
    void sendFeedback (const juce::String& param, int value);
    void sendNoteFeedback (int channel, int note, int velocity);
    // The 16 ms tick: lights, then keys. Tests call it directly.
    void timerCallback() override;
    static constexpr int tickMs = 16;
    static constexpr double noteLightHoldMs = 150.0;

    //==============================================================================
    // Mapping file content
    void appendMappingsXml (juce::XmlElement& parent) const;
    void loadMappingsXml (const juce::XmlElement& root);

private:
    MidiDeviceProvider& devices();
    bool inputEnabled (const juce::String& identifier) const;
    void openInput (const MidiDeviceProvider::Device&);
    void completeMidiLearn (int number, int channel, int value);
    void applyMapping (MidiMapping&, const ParamEntry&, int value);
    void softTakeover (MidiMapping&, const ParamEntry&, float y);
    void tickLights();
    void sendLight (const MidiMapping&, int value);
    void tickKeys();

    MidiDeviceProvider* provider = nullptr;
    bool shutDownDone = false;
    std::unordered_set<juce::String> seenThisTick;

    JUCE_DECLARE_NON_COPYABLE (MidiMapper)
};

// Registry values shared by the rows the main component registers.
namespace vxm::midi
{
// A switch as a getter reports it.
inline float onOff (bool on) noexcept
{
    return on ? 1.0f : 0.0f;
}

// A stored value as a getter reports it: 0..1, not a number as 0.
inline float clamp01 (float v) noexcept
{
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}
} // namespace vxm::midi
