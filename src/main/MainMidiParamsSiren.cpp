/*
 * Registers the siren's rows with the MIDI mapper. Most setters pass an id and a value to the
 * siren panel, which moves its own control; where a fallback is given, the synth is written
 * directly while no panel exists. Helper lambdas make each kind of row (switch, knob, echo
 * control, one-shot press, slot) and look the panel up again at each call, as it may be absent.
 * Getters read the panel or the engine, depending on which holds the state wanted. Slot rows go
 * through the main component and show the press on both decks.
 */
#include "main/MainComponent.h"

#include <array>
#include <cmath>

// Siren rows: voice, modulation, echo, engine, gestures, presets and slots.
// Setters hand their own identifier to the siren panel's bridge, which moves
// the matching control; without the panel a few of them write the synth
// directly. Getters run every 16 ms: identifiers are built once here, so
// reading one allocates nothing.

namespace
{
using vxm::midi::clamp01;
using vxm::midi::onOff;
} // namespace

void MainComponent::registerSirenMidiParams()
{
    juce::Component::SafePointer<MainComponent> safe (this);
    // The helpers below hold mapper by reference, which works because they run during this call
    // only. The callbacks they register live on, so those capture copies and must not take a local
    // by reference.
    auto& mapper = midiMapper;

    const auto panelOf = [safe]() -> SirenPanel* { return safe == nullptr ? nullptr : safe->sirenPanel.get(); };
    const auto synthOf = [safe]() -> DubSirenSynth* { return safe == nullptr ? nullptr : &safe->engine.siren; };
    // Null when either the panel or its echo strip is missing, so a caller needs just one test.
    const auto echoOf = [panelOf]() -> MiniDelayControls* { auto* p = panelOf(); return p == nullptr ? nullptr : p->echoStrip.get(); };

    // A switch or gesture of the button bridge; the getter is the row's own.
    const auto button = [&mapper, panelOf] (const char* rawId, const juce::String& name, std::function<float()> getter,
                                            bool toggle, bool momentary, std::function<void (bool)> withoutPanel = {})
    {
        // One string serves as the row's id and as the name handed to the panel, so the two cannot
        // drift apart.
        const juce::String id (rawId);
        mapper.registerParam (id, name,
            [panelOf, id, withoutPanel] (float x)
            {
                // NaN would fail the comparison below and pass for a release, so a value that is
                // not finite is dropped first.
                if (! std::isfinite (x))
                    return;
                // The panel comes first and the fallback runs only in its absence, so a change is
                // not made twice. With no fallback given, the row does nothing until the panel
                // exists.
                if (auto* p = panelOf())
                    p->handleMidiButton (id, x > 0.5f);
                else if (withoutPanel)
                    withoutPanel (x > 0.5f);
            },
            std::move (getter), toggle, momentary);
    };

    // A knob of the value bridge. Without the panel the setter falls back to
    // withoutPanel (when given) and the getter to fallbackGetter.
    const auto value = [&mapper, panelOf] (const char* rawId, const char* name, std::function<void (float)> withoutPanel,
                                           std::function<float()> fallbackGetter, bool bridgeGetter = true)
    {
        const juce::String id (rawId);
        mapper.registerParam (id, name,
            [panelOf, id, withoutPanel] (float x)
            {
                if (! std::isfinite (x))
                    return;
                // x is handed over as received. The fallbacks that write the synth limit it
                // themselves.
                if (auto* p = panelOf())
                    p->setMidiValue (id, x);
                else if (withoutPanel)
                    withoutPanel (x);
            },
            [panelOf, id, fallbackGetter, bridgeGetter]
            {
                // With bridgeGetter false the panel is passed over and the fallback answers even
                // while the panel exists; rows whose value is to come straight from the engine ask
                // for this.
                if (bridgeGetter)
                    if (auto* p = panelOf())
                    {
                        float out = 0.0f;
                        // An id the panel reports no value for reads as 0; the fallback getter is
                        // not tried while the panel exists.
                        return p->getMidiValue (id, out) ? out : 0.0f;
                    }
                // Calling an empty std::function throws, so a missing fallback is turned into 0
                // here.
                return fallbackGetter ? fallbackGetter() : 0.0f;
            },
            false, false);
    };

    const auto fromSynth = [synthOf] (std::function<float (const DubSirenSynth&)> read)
    {
        // The synth is looked up at each read instead of being kept as a pointer, so the row reads
        // 0 once the component is gone.
        return [synthOf, read] { auto* s = synthOf(); return s == nullptr ? 0.0f : read (*s); };
    };
    const auto toSynth = [synthOf] (std::function<void (DubSirenSynth&, float)> write)
    {
        // The counterpart for writing: the value is dropped without error when the component no
        // longer exists.
        return [synthOf, write] (float x) { if (auto* s = synthOf()) write (*s, x); };
    };
    // Reads the gate itself, so the trigger row also lights for a note started by a slot or from
    // the screen.
    const auto gateOpen = fromSynth ([] (const DubSirenSynth& s) { return onOff (s.gate.load()); });
    const auto none = [] { return 0.0f; };

    //==========================================================================
    // Voice, modulation and echo, in the order a mapping editor lists them.
    button ("siren_trigger", "Siren Trigger", gateOpen, false, true,
        [synthOf] (bool on)
        {
            auto* s = synthOf();
            if (s == nullptr)
                return;
            // The press restarts the voice before triggering it; the release does no more than
            // close the gate, which is also what the getter watches.
            if (on)
            {
                s->restartVoice();
                s->trigger();
            }
            else
            {
                s->gate.store (false);
            }
        });

    // Linear in hertz from 30 to 3000: 0.5 gives 30 + 2970 * 0.5 = 1515 Hz. This scale applies
    // without the panel; with it, the panel converts the value in both directions.
    value ("siren_pitch", "Siren Pitch",
        toSynth ([] (DubSirenSynth& s, float x) { s.pitch.store (juce::jlimit (30.0f, 3000.0f, 30.0f + 2970.0f * x)); }),
        fromSynth ([] (const DubSirenSynth& s) { return (s.pitch.load() - 30.0f) / 2970.0f; }));
    // Spans 0.01 to 30, so 0.5 stores 15.005. The offset keeps the rate above zero at the bottom
    // of the travel.
    value ("siren_rate", "Siren Rate",
        toSynth ([] (DubSirenSynth& s, float x) { s.modRate.store (juce::jlimit (0.01f, 30.0f, 0.01f + 29.99f * x)); }),
        fromSynth ([] (const DubSirenSynth& s) { return clamp01 ((s.modRate.load() - 0.01f) / 29.99f); }));
    value ("siren_volume", "Siren Volume",
        toSynth ([] (DubSirenSynth& s, float x) { s.volume.store (juce::jlimit (0.0f, 1.0f, x)); }),
        fromSynth ([] (const DubSirenSynth& s) { return clamp01 (s.volume.load()); }));
    // Spans 0 to 48: a quarter of the travel stores 12, and 12 / 48 reads back as 0.25.
    value ("siren_mod_depth", "Siren Mod Depth",
        toSynth ([] (DubSirenSynth& s, float x) { s.modDepth.store (juce::jlimit (0.0f, 48.0f, 48.0f * x)); }),
        fromSynth ([] (const DubSirenSynth& s) { return clamp01 (s.modDepth.load() / 48.0f); }));
    value ("siren_tone", "Siren Tone",
        toSynth ([] (DubSirenSynth& s, float x) { s.tone.store (juce::jlimit (0.0f, 1.0f, x)); }),
        fromSynth ([] (const DubSirenSynth& s) { return s.tone.load(); }));
    // Spans 0.01 to 5, so 0.5 stores 2.505; the lower limit keeps the decay from reaching zero.
    value ("siren_decay", "Siren Decay",
        toSynth ([] (DubSirenSynth& s, float x) { s.decay.store (juce::jlimit (0.01f, 5.0f, 0.01f + 4.99f * x)); }),
        fromSynth ([] (const DubSirenSynth& s) { return clamp01 ((s.decay.load() - 0.01f) / 4.99f); }));
    // The wobble, glide and wobble rate serve both engines: read from the synth.
    value ("siren_wobble", "Siren Wobble Depth",
        toSynth ([] (DubSirenSynth& s, float x) { s.lfo2Depth.store (juce::jlimit (0.0f, 12.0f, 12.0f * x)); }),
        fromSynth ([] (const DubSirenSynth& s) { return clamp01 (s.lfo2Depth.load() / 12.0f); }), false);

    button ("siren_manual", "Siren Manual Mode",
        [panelOf] { auto* p = panelOf(); return p == nullptr ? 0.0f : onOff (p->manualButton.getToggleState()); },
        true, false,
        [synthOf] (bool on)
        {
            if (auto* s = synthOf())
            {
                // The mode is stored before the sweep restarts, so that the new sweep starts out
                // in the new mode.
                s->mode.store (on ? 1 : 2);
                s->restartSweep();
            }
        });
    // The bend lasts as long as the button is held: the press stores true and the release false,
    // so the row needs both edges.
    button ("siren_bend", "Siren Bend (momentary)",
        fromSynth ([] (const DubSirenSynth& s) { return onOff (s.bendHeld.load()); }), false, true,
        [synthOf] (bool on) { if (auto* s = synthOf()) s->bendHeld.store (on); });
    // No fallback here: without the panel a press does nothing and the row reads 0.
    button ("siren_spin", "Siren Spin (momentary)",
        [panelOf] { auto* p = panelOf(); return p == nullptr ? 0.0f : onOff (p->spinHeld); }, false, true);
    button ("siren_delaysend", "Siren Delay Send",
        [panelOf] { auto* p = panelOf(); return p == nullptr ? 0.0f : onOff (p->delaySendButton.getToggleState()); },
        true, false);
    button ("siren_reverbsend", "Siren Reverb Send",
        [panelOf] { auto* p = panelOf(); return p == nullptr ? 0.0f : onOff (p->reverbSendButton.getToggleState()); },
        true, false);
    button ("siren_sub", "Siren Sub On/Off",
        fromSynth ([] (const DubSirenSynth& s) { return onOff (s.subOn.load()); }), true, false,
        [synthOf] (bool on) { if (auto* s = synthOf()) s->subOn.store (on); });
    button ("siren_hold", "Siren Hold",
        [panelOf] { auto* p = panelOf(); return p == nullptr ? 0.0f : onOff (p->holdButton.getToggleState()); },
        true, false);
    button ("siren_retrig", "Siren LFO Retrig",
        [panelOf] { auto* p = panelOf(); return p == nullptr ? 0.0f : onOff (p->retrigButton.getToggleState()); },
        true, false);

    // The empty braces mean that setting needs the panel, while reading goes to the synth either
    // way. The getter doubles the stored glide: 0.25 reads as 0.5, and anything from 0.5 up reads
    // as 1.
    value ("siren_glide", "Siren Glide", {},
        fromSynth ([] (const DubSirenSynth& s) { return clamp01 (2.0f * s.porta.load()); }), false);
    // Reads a span of 0.1 to 30: a stored 15.05 gives (15.05 - 0.1) / 29.9 = 0.5.
    value ("siren_wob_rate", "Siren Wobble Rate", {},
        fromSynth ([] (const DubSirenSynth& s) { return clamp01 ((s.lfo2Rate.load() - 0.1f) / 29.9f); }), false);
    // The send levels read back what the engine holds.
    value ("siren_dly_send", "Siren Delay Send", {},
        [safe] { return safe == nullptr ? 0.0f : safe->engine.sirenDelaySend.load(); }, false);
    value ("siren_rvb_send", "Siren Reverb Send", {},
        [safe] { return safe == nullptr ? 0.0f : safe->engine.sirenReverbSend.load(); }, false);

    // The siren's echo strip: knobs by proportion of their travel, switches
    // pressed only when they change.
    const auto echoKnob = [&mapper, panelOf] (const char* id, const char* name, bool timeKnob)
    {
        // Finds the knob when the row runs, because neither the panel nor its strip need exist
        // while the rows are being registered.
        const auto knobOf = [panelOf, timeKnob]() -> KnobComponent*
        {
            auto* p = panelOf();
            if (p == nullptr || p->echoStrip == nullptr)
                return nullptr;
            return timeKnob ? p->echoStrip->timeKnob.get() : p->echoStrip->feedbackKnob.get();
        };
        mapper.registerParam (id, name,
            [panelOf, knobOf] (float x)
            {
                if (auto* p = panelOf())
                    p->setKnobNormalised (knobOf(), juce::jlimit (0.0f, 1.0f, x));
            },
            [panelOf, knobOf]
            {
                // Stays 0 when there is no panel; it is passed on only if getKnobNormalised
                // reports success.
                float out = 0.0f;
                auto* p = panelOf();
                return p != nullptr && p->getKnobNormalised (knobOf(), out) ? out : 0.0f;
            },
            false, false);
    };
    echoKnob ("siren_echo_time", "Siren Echo Time", true);
    echoKnob ("siren_echo_fb", "Siren Echo Feedback", false);

    const auto echoSwitch = [&mapper, echoOf] (const char* id, const char* name, bool inf)
    {
        // Returns the base class pointer, so one helper can serve both the INF and the sync
        // button.
        const auto buttonOf = [echoOf, inf]() -> juce::Button*
        {
            auto* e = echoOf();
            return e == nullptr ? nullptr : (inf ? &e->infButton : &e->syncButton);
        };
        mapper.registerParam (id, name,
            [buttonOf] (float x)
            {
                auto* b = buttonOf();
                const bool on = x > 0.5f;
                // For NaN the comparison above has already given false, so without the finite test
                // a lit button would be switched off. The synchronous notification runs the
                // button's handlers within this call.
                if (b != nullptr && std::isfinite (x) && b->getToggleState() != on)
                    b->setToggleState (on, juce::sendNotificationSync);
            },
            [buttonOf] { auto* b = buttonOf(); return b == nullptr ? 0.0f : onOff (b->getToggleState()); },
            true, false);
    };
    echoSwitch ("siren_echo_inf", "Siren Echo INF", true);
    echoSwitch ("siren_echo_sync", "Siren Echo Sync", false);

    // The LFO routing: what the two toggles show, which is what the synth's
    // routing bits hold unless both are off. Without the panel, the bits.
    const auto routing = [panelOf, synthOf] (bool amp)
    {
        // The flag amp picks both the toggle and the routing bit, so the two rows cannot end up
        // reading different targets for panel and synth.
        return [panelOf, synthOf, amp]
        {
            if (auto* p = panelOf())
                return onOff ((amp ? p->modAmpButton : p->modPitchButton).getToggleState());
            auto* s = synthOf();
            const int bit = amp ? DubSirenSynth::destAmp : DubSirenSynth::destPitch;
            // Masking leaves the one bit of this row, so with both routings set both rows are lit.
            return s == nullptr ? 0.0f : onOff ((s->modDestFlags.load() & bit) != 0);
        };
    };
    // The bytes are UTF-8 and have to be marked as such, since juce::String expects plain ASCII
    // from a bare char pointer.
    const juce::String arrow (juce::CharPointer_UTF8 ("\xe2\x86\x92"));
    button ("siren_mod_pitch", "Siren Mod" + arrow + "Pitch", routing (false), true, false);
    button ("siren_mod_amp", "Siren Mod" + arrow + "Amp", routing (true), true, false);

    // The eight shape buttons; a press selects, a release leaves the choice.
    struct Shape
    {
        const char* id;
        const char* name;
        bool lfo;
        // Index into the panel's voice or LFO buttons, as lfo decides; it runs from 0 to 3 within
        // each group.
        int shape;
    };
    static constexpr std::array<Shape, 8> shapes { {
        { "siren_wave_sine", "Siren Wave: Sine", false, 0 },
        { "siren_wave_tri", "Siren Wave: Triangle", false, 1 },
        { "siren_wave_saw", "Siren Wave: Saw", false, 2 },
        { "siren_wave_pulse", "Siren Wave: Pulse", false, 3 },
        { "siren_lfo_sine", "Siren LFO: Sine", true, 0 },
        { "siren_lfo_tri", "Siren LFO: Triangle", true, 1 },
        { "siren_lfo_saw", "Siren LFO: Saw", true, 2 },
        { "siren_lfo_pulse", "Siren LFO: Pulse", true, 3 },
    } };
    for (const auto& row : shapes)
    {
        // This id is also what the panel's button bridge receives, so changing one in the table
        // means changing it there too.
        const juce::String id (row.id);
        const bool lfo = row.lfo;
        const auto index = (size_t) row.shape;
        mapper.registerParam (id, row.name,
            [panelOf, id] (float x)
            {
                // A release is ignored, and NaN fails the comparison as well, so no separate
                // finite test is needed.
                if (auto* p = panelOf(); p != nullptr && x > 0.5f)
                    p->handleMidiButton (id, true);
            },
            [panelOf, lfo, index]
            {
                auto* p = panelOf();
                if (p == nullptr)
                    return 0.0f;
                const auto& b = lfo ? p->lfoWaveButtons[index] : p->waveButtons[index];
                return onOff (b != nullptr && b->selected);
            },
            true, false);
    }

    //==========================================================================
    // Engine, VX 1 voice, hand-ride gestures, preset steps and slots.
    const auto press = [&mapper, panelOf] (const char* rawId, const char* name, std::function<void (SirenPanel&)> act)
    {
        // One-shot rows act on the press alone and read 0, as there is no lasting state to show;
        // the last flag marks them as momentary.
        mapper.registerParam (rawId, name,
            [panelOf, act] (float x)
            {
                if (auto* p = panelOf(); p != nullptr && x > 0.5f)
                    act (*p);
            },
            [] { return 0.0f; }, false, true);
    };
    press ("siren_preset_prev", "Siren Preset Prev", [] (SirenPanel& p) { p.stepPreset (-1); });
    press ("siren_preset_next", "Siren Preset Next", [] (SirenPanel& p) { p.stepPreset (1); });
    // Each engine has a row of its own that passes on a press, so letting go does not switch back;
    // the other row does that.
    press ("siren_engine", "Siren Engine VX 1 (transistor)", [] (SirenPanel& p) { p.handleMidiButton ("siren_engine", true); });
    press ("siren_engine2", "Siren Engine VX 2 (original)", [] (SirenPanel& p) { p.handleMidiButton ("siren_engine2", true); });

    // These four use the button helper and not press, because the panel has to hear the release
    // that ends the gesture. They read 0 and have no fallback.
    button ("siren_wailf", "Siren Wail Fast (hold)", none, false, true);
    button ("siren_wails", "Siren Wail Slow (hold)", none, false, true);
    button ("siren_rise", "Siren Rise / hand-ride up (hold)", none, false, true);
    button ("siren_dive", "Siren Dive / hand-ride down (hold)", none, false, true);

    // VX 1 only: the bridge ignores them on VX 2 and reads them as 0 there.
    value ("siren_route", "Siren Mod Route (VX 1)", {}, none);
    // bridgeGetter keeps its default of true, so the panel answers while it exists; none covers
    // the time without it, when the setter does nothing either.
    value ("siren_drive", "Siren Drive (VX 1)", {}, none);
    value ("siren_charge", "Siren Charge / Rise (VX 1)", {}, none);
    value ("siren_fall", "Siren Fall (VX 1)", {}, none);
    value ("siren_shape", "Siren Shape / Pulse Width (VX 1)", {}, none);

    // A slot press recalls the slot (or its factory sound) and starts the
    // note once; both decks' slot buttons show the press without running
    // their own press, which would start the same voice again.
    const auto registerSirenSlotParam = [&mapper, safe, synthOf] (const char* id, const char* name, int slot)
    {
        mapper.registerParam (id, name,
            [safe, slot] (float x)
            {
                if (safe == nullptr || safe->sirenPanel == nullptr || ! std::isfinite (x))
                    return;
                const bool on = x > 0.5f;
                // The press leaves the recall and the note start to sirenSlotPressed, while the
                // release closes the gate directly and leaves the recalled sound in place.
                if (on)
                    safe->sirenSlotPressed (slot);
                else
                    safe->engine.siren.gate.store (false);
                // Either deck panel may be missing, so each is tested on its own and the other
                // still shows the press.
                for (auto* deck : { safe->deck1Panel.get(), safe->deck2Panel.get() })
                {
                    if (deck == nullptr)
                        continue;
                    auto* b = deck->sirenSlotButtons()[(size_t) slot];
                    b->setToggleState (on, juce::dontSendNotification);
                    b->repaint();
                }
            },
            [synthOf] { auto* s = synthOf(); return s != nullptr && s->gate.load() ? 1.0f : 0.0f; },
            false, true);
    };
    // Ids count from 1 and the slot argument from 0, as it indexes the deck's slot buttons:
    // "siren_slot1" passes 0 and "siren_slot4" passes 3.
    registerSirenSlotParam ("siren_slot1", "Siren Slot 1 (Srn1)", 0);
    registerSirenSlotParam ("siren_slot2", "Siren Slot 2 (Srn2)", 1);
    registerSirenSlotParam ("siren_slot3", "Siren Slot 3 (Srn3)", 2);
    registerSirenSlotParam ("siren_slot4", "Siren Slot 4 (Srn4)", 3);
}
