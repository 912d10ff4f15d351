/*
 * Turns MIDI messages and computer keys into parameter changes, and sends parameter values back to
 * the controllers as lights. An incoming message is reduced to a number, a channel and a value on
 * the thread that delivers it, then posted to the message thread, where it either completes a
 * learn or is looked up and applied. Notes are numbered from 128 and controllers from 0 to 127, so
 * one number tells them apart. One timer polls both the lights and the mapped keys. After
 * shutDown() neither the devices nor the timer start again.
 */
#include "midi/MidiMapper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
// A getter's answer as the mapper uses it: anything not finite reads as 0.
float readValue (const std::function<float()>& getter)
{
    // An empty getter would throw here, so callers test it first.
    const float v = getter();
    return std::isfinite (v) ? v : 0.0f;
}

// Clamped to 0..1; false for a value that is not finite, which no clamp
// would catch on its way to an engine field.
bool clampUnit (float& v) noexcept
{
    if (! std::isfinite (v))
        return false;
    v = juce::jlimit (0.0f, 1.0f, v);
    return true;
}

// The one place a parameter's setter is called: every family's value is
// checked here, so no row needs a check of its own.
void callSetter (const MidiMapper::ParamEntry& entry, float v)
{
    if (entry.setter && clampUnit (v))
        entry.setter (v);
}

int lightValue (float v)
{
    // 0.5 gives 63.5, which becomes 64.
    return (int) std::nearbyint (juce::jlimit (0.0f, 1.0f, v) * 127.0f); // halves to even
}

MidiMapper::Environment juceEnvironment()
{
    // The functions may also be left empty, as the places that use them test them first.
    MidiMapper::Environment e;
    e.isKeyDown = [] (int code) { return juce::KeyPress::isKeyCurrentlyDown (code); };
    e.isForeground = [] { return juce::Process::isForegroundProcess(); };
    e.isTextFieldFocused = []
    {
        return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr;
    };
    e.nowMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
    return e;
}
} // namespace

MidiMapper::MidiMapper (MidiDeviceProvider* p) : environment (juceEnvironment()), provider (p) {}

MidiMapper::~MidiMapper()
{
    shutDown();
}

// The token is cleared first, so events already posted find it false and do nothing. Inputs are
// stopped before they are destroyed. A second call, such as the destructor's after an explicit
// one, ends at the flag.
void MidiMapper::shutDown()
{
    aliveToken->store (false);
    stopTimer();
    if (shutDownDone)
        return;
    shutDownDone = true;
    for (auto& in : inputs)
        in->stop();
    inputs.clear();
    outputs.clear();
}

// A provider given to the constructor wins and must outlive the mapper. Otherwise the current one
// is asked for at each call, so one installed later is seen.
MidiDeviceProvider& MidiMapper::devices()
{
    return provider != nullptr ? *provider : MidiDeviceProvider::current();
}

//==============================================================================
void MidiMapper::registerParam (const juce::String& id, const juce::String& name, std::function<void (float)> setter,
                                std::function<float()> getter, bool isToggle, bool isMomentary)
{
    params[id] = ParamEntry { name, std::move (setter), std::move (getter), isToggle, isMomentary };
}

// Builds a "both_" parameter for each "d1_" parameter that has a "d2_" twin; one without a twin is
// passed over. The setters are copied, so registering a deck's parameter again later does not
// change the combined one until this runs again.
void MidiMapper::registerBothDeckParams()
{
    // Collected first, so that params does not change while it is being walked.
    std::vector<std::pair<juce::String, ParamEntry>> prepared;
    for (const auto& [id, deck1] : params)
    {
        if (! id.startsWith ("d1_"))
            continue;
        const auto rest = id.substring (3);
        const auto twin = params.find ("d2_" + rest);
        if (twin == params.end())
            continue;

        ParamEntry both;
        both.name = "Both Decks " + deck1.name.replace ("Deck 1 ", "");
        both.setter = [first = deck1.setter, second = twin->second.setter] (float v)
        {
            if (first)
                first (v);
            if (second)
                second (v);
        };
        // Deck 1 speaks for both: a toggle flips its state and gives the result to both decks,
        // even if deck 2 stood differently.
        both.getter = deck1.getter;
        both.isToggle = deck1.isToggle;
        both.isMomentary = deck1.isMomentary;
        prepared.emplace_back ("both_" + rest, std::move (both));
    }
    for (auto& [id, entry] : prepared)
        params[id] = std::move (entry);
}

//==============================================================================
void MidiMapper::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    // Shorter messages, such as program changes and clock ticks, have no second data byte to use
    // as a value.
    if (message.getRawDataSize() < 3)
        return;
    const int status = data[0], kind = status & 0xF0, channel = status & 0x0F;
    const int d1 = data[1] & 0x7F, d2 = data[2] & 0x7F;

    int number = 0, value = 0;
    // A note-on with velocity 0 is a note-off in MIDI, so it falls through to the release case
    // below. The bytes 0x90, 60, 100 give number 188, channel 0 and value 100.
    if (kind == 0x90 && d2 > 0)
    {
        number = d1 + 128;
        value = d2;
    }
    else if (kind == 0xB0)
    {
        number = d1;
        value = d2;
    }
    else if (kind == 0x80 || kind == 0x90)
    {
        number = d1 + 128;
        value = 0;
    }
    else
    {
        return;
    }

    // Taken on arrival and compared on delivery, so a message queued before a learn began, ended
    // or was cancelled is dropped. The token is copied into the call, which can then test it
    // before touching the mapper.
    const int generation = learnGeneration.load();
    auto token = aliveToken;
    juce::MessageManager::callAsync ([this, token, number, channel, value, generation]
    {
        if (token->load())
            applyMidiEvent (number, channel, value, generation);
    });
}

void MidiMapper::applyMidiEvent (int number, int channel, int value, int generation)
{
    if (! aliveToken->load() || generation != learnGeneration.load())
        return;

    // While learning, events go to the learn and do not move parameters.
    if (learning && learnTarget.isNotEmpty())
    {
        completeMidiLearn (number, channel, value);
        return;
    }

    // The mapping for this very channel comes first; the bare number as key is the one that serves
    // whatever the channel.
    auto it = mappings.find (MidiMapping::keyFor (channel, number));
    if (it == mappings.end())
        it = mappings.find (number);
    if (it == mappings.end())
        return;

    const auto entry = params.find (it->second.param);
    if (entry == params.end())
        return;
    applyMapping (it->second, entry->second, value);
}

void MidiMapper::completeMidiLearn (int number, int channel, int value)
{
    // A release or a controller at 0 does not complete the learn, which goes on waiting.
    if (value <= 0)
        return;

    const auto target = learnTarget;
    // A parameter keeps one MIDI source, so its earlier mappings go. The assignment below likewise
    // replaces whatever this control was mapped to.
    for (auto it = mappings.begin(); it != mappings.end();)
        it = it->second.param == target ? mappings.erase (it) : std::next (it);

    MidiMapping m;
    m.channel = channel;
    m.number = number;
    m.param = target;
    mappings[MidiMapping::keyFor (channel, number)] = m;

    learning = false;
    learnTarget.clear();
    learnArmed = false;
    // Drops events queued before this point, such as the rest of the knob turn that was just
    // learned.
    ++learnGeneration;

    // Called last, when the learn state is already clear, so the callback may begin another learn.
    // The target is a copy because learnTarget is now empty.
    if (onMidiLearned)
        onMidiLearned (target, number, channel);
}

void MidiMapper::applyMapping (MidiMapping& m, const ParamEntry& entry, int value)
{
    // A note is on from velocity 1, a controller from 64, the upper half of its travel.
    const bool on = m.number >= 128 ? value >= 1 : value >= 64;
    // On the first event there is no earlier state: an on counts as a press, but an off does not
    // count as a release.
    const bool press = on && (! m.hasEdgeState || ! m.lastOn);
    const bool release = ! on && m.hasEdgeState && m.lastOn;
    m.lastOn = on;
    m.hasEdgeState = true;

    // A negative mode follows the parameter: 0 for a toggle, 1 for a momentary one, 2 for the
    // rest. A mode above 5 is treated as 2.
    int mode = m.mode;
    if (mode < 0)
        mode = entry.isToggle ? 0 : (entry.isMomentary ? 1 : 2);
    else if (mode > 5)
        mode = 2;

    const auto set = [&] (float v) { callSetter (entry, v); };
    const auto flip = [&]
    {
        if (entry.setter && entry.getter)
            set (readValue (entry.getter) > 0.5f ? 0.0f : 1.0f);
    };

    // Mode 0 flips on a press, 1 is on while held, 3 sets a stored value on a press, 4 moves in
    // relative steps, and 5 flips on both press and release. Mode 2 falls to the default, which
    // sets an absolute value.
    switch (mode)
    {
        case 0:
            if (press)
                flip();
            break;
        case 1:
            if (press)
                set (1.0f);
            else if (release)
                set (0.0f);
            break;
        case 3:
            if (press)
                set (m.triggerValue);
            break;
        case 4:
        {
            // Reads three ways of sending relative steps. Values near 64 count from it, so 65 is
            // +1 and 63 is -1; 1 to 56 are steps up; 72 and above count back from 128, so 120 is
            // -8 and 127 is -1. 0 and 64 give no move.
            int d = 0;
            if (value >= 57 && value <= 71)
                d = value - 64;
            else if (value >= 1 && value <= 56)
                d = value;
            else if (value >= 72)
                d = value - 128;
            if (d == 0 || ! entry.setter || ! entry.getter)
                break;
            // One step is 0.02 of the range, so 127 lowers the parameter by 0.02, or raises it
            // when inverted. The setter's clamp stops it at 0 and 1.
            const float step = (float) d * 0.02f * (m.invert ? -1.0f : 1.0f);
            set (readValue (entry.getter) + step);
            break;
        }
        case 5:
            if (press || release)
                flip();
            break;
        default:
        {
            // Letting go of a note leaves the value that its velocity set, where 0 would otherwise
            // send the parameter to the end of its range.
            if (m.number >= 128 && value == 0)
                break;
            float x = (float) value / 127.0f;
            if (m.invert)
                x = 1.0f - x;
            // With a range of 0.2 to 0.8, a value of 127 gives 0.8, or 0.2 when inverted.
            float y = m.rangeMin + (m.rangeMax - m.rangeMin) * x;
            if (! clampUnit (y))
                break;
            if (m.softTakeover && m.number <= 127 && entry.getter && entry.setter)
                softTakeover (m, entry, y);
            else
                set (y);
            break;
        }
    }
}

// Keeps a control from making a parameter jump when the two stand apart. Inputs are only
// remembered until one reaches or crosses the current value; from then on the control sets the
// parameter, as long as nothing else moves it by more than the window.
void MidiMapper::softTakeover (MidiMapping& m, const ParamEntry& entry, float y)
{
    constexpr float window = 0.02f;
    const float cur = readValue (entry.getter);
    if (m.pickedUp)
    {
        // The parameter still stands where this control last put it, give or take 0.02 for a
        // setter that rounds.
        if (std::abs (m.lastSetValue - cur) <= window)
        {
            callSetter (entry, y);
            m.lastSetValue = y;
            m.prevInput = y;
        }
        else
        {
            // Moved from elsewhere since this control last set it.
            m.pickedUp = false;
            m.hasPrevInput = true;
            m.prevInput = y;
        }
        return;
    }

    // The product is zero or negative when the last two inputs lie on opposite sides of the
    // current value or one lies on it. With the parameter at 0.5, inputs 0.3 and 0.4 do nothing;
    // 0.55 gives -0.1 * 0.05 and takes over. A first input has nothing to compare with and cannot.
    if (m.hasPrevInput && (m.prevInput - cur) * (y - cur) <= 0.0f)
    {
        m.pickedUp = true;
        m.hasPrevInput = true;
        m.prevInput = y;
        callSetter (entry, y);
        m.lastSetValue = y;
        return;
    }
    m.prevInput = y;
    m.hasPrevInput = true;
}

//==============================================================================
void MidiMapper::beginMidiLearn (const juce::String& id)
{
    // An unknown id leaves a learn already under way as it was.
    if (params.count (id) == 0)
        return;
    learnTarget = id;
    learning = true;
    ++learnGeneration;
}

void MidiMapper::cancelMidiLearn()
{
    learning = false;
    learnArmed = false;
    learnTarget.clear();
    ++learnGeneration;
}

void MidiMapper::beginKeyLearn (const juce::String& id)
{
    const auto it = params.find (id);
    // A key knows only down and up, so only toggles and momentary parameters can have one.
    if (it == params.end() || ! (it->second.isToggle || it->second.isMomentary))
        return;
    keyLearnTarget = id;
    keyLearnArmed = true;
}

void MidiMapper::completeKeyLearn (int keyCode)
{
    if (! keyLearnArmed || keyLearnTarget.isEmpty())
        return;

    const auto target = keyLearnTarget;
    for (auto it = keyMappings.begin(); it != keyMappings.end();)
        it = it->second == target ? keyMappings.erase (it) : std::next (it);

    // Letters are stored in lower case to match the table: 'A', 65, becomes 97.
    const int code = keyCode >= 'A' && keyCode <= 'Z' ? keyCode + 32 : keyCode;
    keyMappings[code] = target;
    // The press that made the assignment does not also act.
    keyDownStates[code] = environment.isKeyDown && environment.isKeyDown (code);
    keyLearnArmed = false;
    keyLearnTarget.clear();
    startKeyPolling();

    if (onKeyLearned)
        onKeyLearned (target, code);
}

void MidiMapper::startKeyPolling()
{
    // The lights use the same timer, so it may be running already.
    if (! shutDownDone && ! isTimerRunning())
        startTimer (tickMs);
}

//==============================================================================
bool MidiMapper::inputEnabled (const juce::String& identifier) const
{
    // With no filter set, all inputs are enabled.
    return ! isInputEnabled || isInputEnabled (identifier);
}

void MidiMapper::openInput (const MidiDeviceProvider::Device& d)
{
    // A device that cannot be opened is passed over, and the others still open.
    if (auto in = devices().openInput (d, *this))
    {
        in->start();
        inputs.push_back (std::move (in));
    }
}

void MidiMapper::openDevices()
{
    if (shutDownDone)
        return;
    for (auto& in : inputs)
        in->stop();
    inputs.clear();

    for (const auto& d : devices().availableInputs())
        if (inputEnabled (d.identifier))
            openInput (d);

    // Comes after the inputs, since outputs are chosen by the names of the inputs that are open.
    openOutputs();
}

// Unlike openDevices(), leaves inputs that are open and still enabled running, so their messages
// are not interrupted.
void MidiMapper::refreshInputs()
{
    if (shutDownDone)
        return;
    for (auto it = inputs.begin(); it != inputs.end();)
    {
        if (inputEnabled ((*it)->device.identifier))
        {
            ++it;
            continue;
        }
        (*it)->stop();
        it = inputs.erase (it);
    }

    for (const auto& d : devices().availableInputs())
    {
        const bool open = std::any_of (inputs.begin(), inputs.end(),
                                       [&] (const auto& in) { return in->device.identifier == d.identifier; });
        if (! open && inputEnabled (d.identifier))
            openInput (d);
    }

    openOutputs();
}

// Reduces a name to what an input and an output of one controller share: "MIDIIN2 (Pad Port)" and
// "MIDIOUT2 (Pad Port)" both become "2 pad". Direction words are dropped only as whole words, and
// a name made of nothing else comes out empty.
juce::String MidiMapper::normaliseDeviceName (const juce::String& name)
{
    auto s = name.toLowerCase();
    for (const char* word : { "midiin", "midiout" })
    {
        const int at = s.indexOf (word);
        if (at >= 0)
            s = s.substring (0, at) + s.substring (at + (int) strlen (word));
    }
    s = s.removeCharacters ("()[]-_:");

    juce::StringArray tokens;
    tokens.addTokens (s, " ", {});
    juce::StringArray kept;
    for (const auto& t : tokens)
    {
        if (t.trim().isEmpty())
            continue;
        if (t == "in" || t == "out" || t == "input" || t == "output" || t == "port")
            continue;
        kept.add (t);
    }
    return kept.joinIntoString (" ");
}

void MidiMapper::openOutputs()
{
    if (shutDownDone)
        return;
    outputs.clear();

    // Outputs that could carry lights: no software synthesizer, and no
    // loop-back port, whose lights would come straight back in as presses.
    const auto available = devices().availableOutputs();
    // A skipped output keeps an empty name, which the pairing below passes over.
    std::vector<juce::String> names (available.size());
    for (size_t i = 0; i < available.size(); ++i)
    {
        const auto lower = available[i].name.toLowerCase();
        bool skip = lower.contains ("midi through");
        for (const char* synth : { "gs wavetable", "midi mapper", "microsoft", "apple dls" })
            skip = skip || lower.contains (synth);
        if (! skip)
            names[i] = normaliseDeviceName (available[i].name);
    }

    // Each input pairs with the outputs of its exact name; failing that, with
    // the one output whose name holds its name or is held in it.
    std::vector<bool> wanted (available.size(), false);
    for (const auto& in : inputs)
    {
        const auto m = normaliseDeviceName (in->device.name);
        if (m.isEmpty())
            continue;
        bool exact = false;
        std::vector<size_t> near;
        for (size_t i = 0; i < available.size(); ++i)
        {
            const auto& n = names[i];
            if (n.isEmpty())
                continue;
            if (n == m)
            {
                // Marked here and opened later, so an output wanted by two inputs is opened once.
                wanted[i] = true;
                exact = true;
            }
            else if (m.contains (n) || n.contains (m))
            {
                near.push_back (i);
            }
        }
        // With two near names, say "pad one" and "pad two" for an input "pad", there is no telling
        // which is meant, so neither is taken.
        if (! exact && near.size() == 1)
            wanted[near.front()] = true;
    }

    for (size_t i = 0; i < available.size(); ++i)
        if (wanted[i])
            if (auto out = devices().openOutput (available[i]))
                outputs.push_back (std::move (out));

    if (outputs.empty())
        return;
    // The outputs are newly opened, so nothing counts as already sent and the next tick lights
    // everything again.
    lastSent.clear();
    if (! isTimerRunning())
        startTimer (tickMs);
    // A value of -1 asks for the parameter's current value.
    for (const auto& [key, m] : mappings)
        sendFeedback (m.param, -1);
}

void MidiMapper::sendFeedback (const juce::String& param, int value)
{
    const MidiMapping* first = nullptr;
    // Lights the first mapping in key order, the same one that tickLights() treats as first.
    for (const auto& [key, m] : mappings)
        if (m.param == param)
        {
            first = &m;
            break;
        }
    if (first == nullptr)
        return;

    const auto entry = params.find (param);
    if (entry == params.end() || ! entry->second.getter)
        return;
    if (value < 0)
        value = lightValue (readValue (entry->second.getter));
    sendLight (*first, value);
}

void MidiMapper::sendLight (const MidiMapping& m, int value)
{
    // A mapping for any channel has a negative one; its light goes out on the first channel.
    const int channel = juce::jlimit (0, 15, m.channel < 0 ? 0 : m.channel);
    if (m.number >= 128)
    {
        // A note light is either on, at velocity 63, or off, however high the value.
        sendNoteFeedback (channel, m.number - 128, value > 0 ? 63 : 0);
        return;
    }
    const int controller = m.number < 1 ? 0 : (m.number & 0x7F);
    // JUCE counts channels from 1, the mapper from 0.
    const auto message = juce::MidiMessage::controllerEvent (channel + 1, controller, juce::jlimit (0, 127, value));
    for (auto& out : outputs)
        out->sendMessageNow (message);
}

void MidiMapper::sendNoteFeedback (int channel, int note, int velocity)
{
    channel = juce::jlimit (0, 15, channel);
    note = juce::jlimit (0, 127, note);
    velocity = juce::jmin (127, velocity);
    const auto message = velocity > 0 ? juce::MidiMessage::noteOn (channel + 1, note, (juce::uint8) velocity)
                                      : juce::MidiMessage::noteOff (channel + 1, note, (juce::uint8) 0);
    for (auto& out : outputs)
        out->sendMessageNow (message);
}

void MidiMapper::timerCallback()
{
    // Lights rest during either kind of learn, and keys during a key learn, so that the key being
    // assigned does not also act.
    if (! outputs.empty() && ! learning && ! keyLearnArmed)
        tickLights();
    if (! keyMappings.empty() && ! keyLearnArmed)
        tickKeys();
}

void MidiMapper::tickLights()
{
    const double now = environment.nowMs ? environment.nowMs() : juce::Time::getMillisecondCounterHiRes();
    seenThisTick.clear();
    for (const auto& [key, m] : mappings)
    {
        const auto entry = params.find (m.param);
        if (entry == params.end() || ! entry->second.getter)
            continue;
        // In key order the first mapping met of a parameter is the one lit.
        const bool first = seenThisTick.insert (m.param).second;
        int v = lightValue (readValue (entry->second.getter));
        // A note light stays on for noteLightHoldMs after its parameter was last seen above 0, so
        // that a short pulse can still be noticed.
        if (m.number >= 128)
        {
            if (v > 0)
                lastNoteOnMs[m.param] = now;
            else if (const auto lit = lastNoteOnMs.find (m.param);
                     lit != lastNoteOnMs.end() && now - lit->second < noteLightHoldMs)
                v = 127;
        }
        // Only a change since the last tick is sent, so a parameter at rest causes no MIDI
        // traffic.
        if (const auto sent = lastSent.find (m.param); sent != lastSent.end())
        {
            if (sent->second == v)
                continue;
            sent->second = v;
        }
        else
        {
            lastSent.emplace (m.param, v);
        }
        if (first)
            sendLight (m, v);
        else
            sendFeedback (m.param, v);
    }
}

void MidiMapper::tickKeys()
{
    // Returns without updating the key states, so a momentary key let go in the meantime still
    // gets its release at the next poll that runs.
    if ((environment.isForeground && ! environment.isForeground())
        || (environment.isTextFieldFocused && environment.isTextFieldFocused()))
        return;

    for (const auto& [code, param] : keyMappings)
    {
        const bool down = environment.isKeyDown && environment.isKeyDown (code);
        const auto was = keyDownStates.find (code);
        // Acts on changes only: a held key does nothing on later ticks, and a toggle flips once
        // per press.
        if (down == (was != keyDownStates.end() && was->second))
            continue;
        keyDownStates[code] = down;

        const auto entry = params.find (param);
        if (entry == params.end())
            continue;
        const auto& e = entry->second;
        // A momentary parameter follows both edges of the key; a toggle flips on the press and
        // ignores the release.
        if (e.isMomentary)
            callSetter (e, down ? 1.0f : 0.0f);
        else if (e.isToggle && down && e.getter)
            callSetter (e, readValue (e.getter) > 0.5f ? 0.0f : 1.0f);
    }
}

//==============================================================================
int MidiMapper::effectiveModeFor (const juce::String& param, int storedMode) const
{
    // Resolves a negative stored mode to the same default that applyMapping() picks; a parameter
    // that is not registered gets 2.
    const auto it = params.find (param);
    if (it == params.end())
        return storedMode >= 0 ? storedMode : 2;
    if (it->second.isToggle)
        return storedMode < 0 ? 0 : storedMode;
    if (storedMode >= 0)
        return storedMode;
    return it->second.isMomentary ? 1 : 2;
}

juce::String MidiMapping::sourceName (int number, int channel)
{
    // Number 188 on channel 0 reads "Note 60  Ch 1"; number 7 on channel -1 reads "CC 7  Ch Any".
    const auto source = number >= 128 ? "Note " + juce::String (number - 128) : "CC " + juce::String (number);
    return source + "  Ch " + (channel < 0 ? juce::String ("Any") : juce::String (channel + 1));
}

MidiMapper::MappingView MidiMapper::viewOfMapping (int mapKey, const MidiMapping& m) const
{
    MappingView v;
    v.mapKey = mapKey;
    v.channel = m.channel;
    v.number = m.number;
    v.isNote = m.number > 127;
    v.param = m.param;
    const auto it = params.find (m.param);
    v.isRegistered = it != params.end();
    // A mapping can name a parameter that is not registered; it is then listed under its id.
    v.displayName = v.isRegistered ? it->second.name : m.param;
    v.isButton = v.isRegistered && (it->second.isToggle || it->second.isMomentary);
    v.mode = m.mode;
    v.effectiveMode = effectiveModeFor (m.param, m.mode);
    v.invert = m.invert;
    v.rangeMin = m.rangeMin;
    v.rangeMax = m.rangeMax;
    v.triggerValue = m.triggerValue;
    v.softTakeover = m.softTakeover;
    return v;
}

MidiMapper::MappingView MidiMapper::viewOfKey (int keyCode, const juce::String& param) const
{
    // The MIDI fields keep their defaults; isKey tells the reader to use keyCode instead.
    MappingView v;
    v.param = param;
    const auto it = params.find (param);
    v.isRegistered = it != params.end();
    v.displayName = v.isRegistered ? it->second.name : param;
    v.isKey = true;
    v.keyCode = keyCode;
    return v;
}
