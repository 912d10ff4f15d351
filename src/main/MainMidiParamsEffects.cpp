/*
 * Registers the controller rows of the one delay and the one reverb that both decks share. A value
 * passes a finite-number check, is scaled into the parameter's range and stored in the processor;
 * where filters depend on it they are recomputed, and the panel is refreshed last because it reads
 * the processor. Getters run the same scale backwards, and rows that act only on a press return 0.
 * Repeated rows come from small factories that take pointers to members, so a new row of a known
 * kind is one more line.
 */
#include "main/MainComponent.h"

#include <cmath>
#include <functional>

// Delay and reverb rows. Most write the processor and then bring the panel in
// line without notification; TIME, SYNC and the presets go through the delay
// panel, and the reverb's BOING, filter and Q knobs through the reverb panel.

namespace
{
using vxm::midi::onOff;
using vxm::midi::clamp01;

// Feedback glides of the hold: quick into it, slow back out of it.
constexpr float holdGlide = 0.05f, releaseGlide = 2.2f;
} // namespace

// The factories below capture add by reference, which holds only because they are called before
// this function returns. The lambdas handed to the mapper live on and must own copies of what they
// use.
void MainComponent::registerEffectMidiParams()
{
    juce::Component::SafePointer<MainComponent> safe (this);
    auto& mapper = midiMapper;

    // Nothing that is not a number reaches a processor from these rows.
    const auto add = [&mapper] (const char* id, const char* name, std::function<void (float)> setter,
                                std::function<float()> getter, bool toggle, bool momentary)
    {
        // The check wraps the setter once for all rows here. It matters because juce::jlimit
        // passes NaN through: its comparisons are false for NaN, so the clamps in the setters
        // would not stop it.
        mapper.registerParam (id, name,
            [setter] (float x)
            {
                if (std::isfinite (x))
                    setter (x);
            },
            std::move (getter), toggle, momentary);
    };

    //==========================================================================
    // Delay
    const auto delayOf = [safe]() -> DelayProcessor* { return safe == nullptr ? nullptr : &safe->engine.mainDelay; };
    // The panel is looked up apart from the processor, so rows that write the processor still work
    // while there is no panel.
    const auto delayPanelOf = [safe]() -> DelayPanel* { return safe == nullptr ? nullptr : safe->delayPanel.get(); };
    const auto refreshDelayPanel = [delayPanelOf]
    {
        if (auto* p = delayPanelOf())
            p->updateFromProcessor();
    };
    // Both decks' delay knobs show the time or the feedback, as each is set.
    const auto resyncDeckKnobs = [safe]
    {
        if (safe == nullptr)
            return;
        // The list is built on each call, so a deck panel created after registration is included
        // and a missing one is skipped.
        for (auto* deck : { safe->deck1Panel.get(), safe->deck2Panel.get() })
            if (deck != nullptr)
                deck->showDelayInForce();
    };
    // Makes a getter from a plain read of the processor, adding the null check in one place; with
    // the main component gone it returns 0.
    const auto delayField = [delayOf] (std::function<float (const DelayProcessor&)> read)
    {
        return [delayOf, read] { auto* d = delayOf(); return d == nullptr ? 0.0f : read (*d); };
    };

    add ("delay_feedback", "Delay Feedback",
        [delayOf, refreshDelayPanel, resyncDeckKnobs] (float x)
        {
            if (auto* d = delayOf())
            {
                // Feedback runs from 0 to 1.15, so 0.5 sets 0.575 and the getter divides it back.
                // It is set before both refreshes, because they show what is in force.
                d->setFeedback (1.15f * x);
                refreshDelayPanel();
                resyncDeckKnobs();
            }
        },
        delayField ([] (const DelayProcessor& d) { return d.feedback.load() / 1.15f; }), false, false);

    const auto timeSlider = [delayPanelOf]() -> juce::Slider*
    {
        auto* p = delayPanelOf();
        return p == nullptr || p->timeKnob == nullptr ? nullptr : &p->timeKnob->slider;
    };
    // Setter and getter both use the slider's own mapping between position and value, so equal
    // controller steps are equal knob steps even where the milliseconds are skewed. The getter
    // reads the knob, so without a delay panel this row does nothing and returns 0.
    add ("delay_time", "Delay Time",
        [timeSlider, resyncDeckKnobs] (float x)
        {
            auto* slider = timeSlider();
            if (slider == nullptr)
                return;
            // The knob's own travel: skewed milliseconds, or whole divisions in sync.
            slider->setValue (slider->proportionOfLengthToValue (juce::jlimit (0.0, 1.0, (double) x)),
                              juce::sendNotificationSync);
            // The notification above is synchronous, so the knob's handler has already run when
            // the deck knobs are brought up to date.
            resyncDeckKnobs();
        },
        [timeSlider]
        {
            auto* slider = timeSlider();
            return slider == nullptr ? 0.0f : clamp01 ((float) slider->valueToProportionOfLength (slider->getValue()));
        },
        false, false);

    // SYNC changes the TIME knob's layout with the mode, as the panel's own
    // switch does, so the knob never holds milliseconds read as a division.
    add ("delay_sync", "Delay SYNC (BPM)",
        [delayPanelOf] (float x)
        {
            auto* p = delayPanelOf();
            const bool on = x > 0.5f;
            // The mode is set only when it differs, so a repeated value does not lay the knob out
            // again.
            if (p != nullptr && p->isSyncMode() != on)
                p->setTimeSyncMode (on);
        },
        [delayPanelOf] { auto* p = delayPanelOf(); return p == nullptr ? 0.0f : onOff (p->isSyncMode()); },
        true, false);

    add ("delay_tone", "Delay Tone (Damp)",
        [delayOf, refreshDelayPanel] (float x)
        {
            if (auto* d = delayOf())
            {
                // updateToneFilter takes no argument, so the new damping has to be in place before
                // it is called.
                d->damp.store (juce::jlimit (0.0f, 1.0f, x));
                d->updateToneFilter();
                refreshDelayPanel();
            }
        },
        delayField ([] (const DelayProcessor& d) { return clamp01 (d.damp.load()); }), false, false);

    // The tape character: stored alone, no control is refreshed.
    struct Tape
    {
        const char* id;
        const char* name;
        std::atomic<float> DelayProcessor::*field;
        // The ends of the range in the field's own unit; a controller value of 0 gives low and 1
        // gives high.
        float low, high;
    };
    // Each row is mapped linearly between its two limits. For the tape low-pass, 0.5 gives 1000 +
    // 0.5 * 19000 = 10500, and the getter returns (10500 - 1000) / 19000 = 0.5. High must differ
    // from low, as the getter divides by the span.
    const Tape tape[] {
        { "delay_wow_rate", "Delay Wow Rate", &DelayProcessor::wowRate, 0.0f, 3.0f },
        { "delay_wow_depth", "Delay Wow Depth", &DelayProcessor::wowDepth, 0.0f, 2.0f },
        { "delay_flutter_rate", "Delay Flutter Rate", &DelayProcessor::flutterRate, 0.0f, 15.0f },
        { "delay_flutter_depth", "Delay Flutter Depth", &DelayProcessor::flutterDepth, 0.0f, 0.5f },
        { "delay_saturation", "Delay Saturation", &DelayProcessor::saturation, 0.0f, 4.0f },
        { "delay_tape_lp", "Delay Tape LP", &DelayProcessor::tapeLPFreq, 1000.0f, 20000.0f },
        { "delay_sh_rate", "Delay S&H Rate", &DelayProcessor::sandHRate, 0.1f, 20.0f },
        { "delay_sh_depth", "Delay S&H Depth", &DelayProcessor::sandHDepth, 0.0f, 500.0f },
    };
    for (const auto& row : tape)
    {
        // Copied out of the row because the table is a local array, gone by the time a controller
        // moves.
        const auto field = row.field;
        const float low = row.low, span = row.high - row.low;
        const bool lowPass = field == &DelayProcessor::tapeLPFreq;
        add (row.id, row.name,
            [delayOf, field, low, span, lowPass] (float x)
            {
                if (auto* d = delayOf())
                {
                    (d->*field).store (juce::jlimit (low, low + span, low + span * x));
                    // Of the eight fields only this one is followed by a filter update; for the
                    // others the store is the whole change.
                    if (lowPass)
                        d->updateBandFilters();
                }
            },
            [delayOf, field, low, span]
            {
                auto* d = delayOf();
                return d == nullptr ? 0.0f : clamp01 (((d->*field).load() - low) / span);
            },
            false, false);
    }

    // Builds one band switch from a pointer to its flag. The store, the filter update and the
    // refresh must keep this order, since the later two work from the flags.
    const auto delayBand = [&add, safe, delayOf, refreshDelayPanel] (const char* id, const char* name,
                                                                     std::atomic<bool> DelayProcessor::*flag)
    {
        add (id, name,
            [safe, delayOf, refreshDelayPanel, flag] (float x)
            {
                auto* d = delayOf();
                if (d == nullptr)
                    return;
                (d->*flag).store (x > 0.5f);
                d->updateBandFilter();
                refreshDelayPanel();
                // All three flags are read back and passed on, not just the one that changed, so
                // the receiver gets the complete set. The pointer needs no check of its own: a
                // delay was found, which means the main component exists.
                safe->echoBandsFromDelayPanel (d->bandLow.load(), d->bandMid.load(), d->bandTop.load());
            },
            [delayOf, flag] { auto* d = delayOf(); return d == nullptr ? 0.0f : onOff ((d->*flag).load()); },
            true, false);
    };
    delayBand ("delay_band_low", "Delay Band LOW", &DelayProcessor::bandLow);
    delayBand ("delay_band_mid", "Delay Band MID", &DelayProcessor::bandMid);
    delayBand ("delay_band_top", "Delay Band HIGH", &DelayProcessor::bandTop);

    // For levels that are already 0..1 in the processor: the value is clamped and stored without
    // scaling, and the getter returns it as it is.
    const auto delayLevel = [&add, delayOf, refreshDelayPanel] (const char* id, const char* name,
                                                                std::atomic<float> DelayProcessor::*field)
    {
        add (id, name,
            [delayOf, refreshDelayPanel, field] (float x)
            {
                if (auto* d = delayOf())
                {
                    (d->*field).store (juce::jlimit (0.0f, 1.0f, x));
                    refreshDelayPanel();
                }
            },
            [delayOf, field] { auto* d = delayOf(); return d == nullptr ? 0.0f : (d->*field).load(); },
            false, false);
    };
    delayLevel ("delay_mix", "Delay Mix", &DelayProcessor::mix);
    delayLevel ("delay_output", "Delay Output", &DelayProcessor::output);

    add ("delay_tap", "Delay Tap Tempo",
        [safe] (float x)
        {
            // Only a press counts as a tap. Taking the release too would double the number of taps
            // and upset the tempo.
            if (safe == nullptr || x <= 0.5f)
                return;
            // The test clock, when one is given, times the taps as well.
            const double now = safe->msClock ? (double) safe->msClock() : juce::Time::getMillisecondCounterHiRes();
            // The tap is entered before the label is updated, so the label can show the tempo it
            // leads to. Tapping works without a delay panel; only the label is skipped.
            safe->engine.bpmSync.tapAt (now);
            if (safe->delayPanel != nullptr)
                safe->delayPanel->updateBpmLabel();
        },
        [] { return 0.0f; }, false, true);

    // Steps by delta on the press and ignores the release, so one push moves one preset.
    const auto presetStep = [&add, delayPanelOf] (const char* id, const char* name, int delta)
    {
        add (id, name,
            [delayPanelOf, delta] (float x)
            {
                if (auto* p = delayPanelOf(); p != nullptr && x > 0.5f)
                    p->stepPreset (delta);
            },
            [] { return 0.0f; }, false, true);
    };
    presetStep ("delay_preset_prev", "Delay Preset Prev", -1);
    presetStep ("delay_preset_next", "Delay Preset Next", 1);

    add ("delay_on", "Delay On/Off",
        [delayOf, refreshDelayPanel] (float x)
        {
            if (auto* d = delayOf())
            {
                d->enabled.store (x > 0.5f);
                refreshDelayPanel();
            }
        },
        delayField ([] (const DelayProcessor& d) { return onOff (d.enabled.load()); }), true, false);

    // A press stores the quick glide and then the hold; a release stores the slow glide and then
    // clears it. If a release comes with no hold on, the glide in force is left as it is.
    add ("delay_hold", "Delay Hold (DUB IT)",
        [safe] (float x)
        {
            if (safe == nullptr)
                return;
            auto& d = safe->engine.mainDelay;
            const bool on = x > 0.5f;
            // The glide goes first, so the audio thread never sees the new
            // hold with the old glide; a release without a hold keeps it.
            if (on)
                d.feedbackGlide.store (holdGlide);
            else if (d.hold.load())
                d.feedbackGlide.store (releaseGlide);
            d.hold.store (on);
            // Both decks' knobs change mode, because the hold belongs to the delay they share.
            for (auto* deck : { safe->deck1Panel.get(), safe->deck2Panel.get() })
                if (deck != nullptr)
                    deck->setIntensityKnobMode (on);
        },
        delayField ([] (const DelayProcessor& d) { return onOff (d.hold.load()); }), true, false);

    //==========================================================================
    // Reverb
    const auto reverbOf = [safe]() -> ReverbProcessor* { return safe == nullptr ? nullptr : &safe->engine.reverb; };
    const auto reverbPanelOf = [safe]() -> ReverbPanel* { return safe == nullptr ? nullptr : safe->reverbPanel.get(); };
    const auto refreshReverbPanel = [reverbPanelOf]
    {
        if (auto* p = reverbPanelOf())
            p->updateFromProcessor();
    };

    // Knobs moved with the handler a message-loop turn later; the getter
    // reads the knob, which has moved at once.
    const auto reverbKnob = [&add, reverbPanelOf] (const char* id, const char* name,
                                                   std::unique_ptr<KnobComponent> ReverbPanel::*knob, float low,
                                                   float span, float fallback)
    {
        // Either the panel or the knob may be missing; both cases give null, so the setter does
        // nothing and the getter returns the fallback.
        const auto sliderOf = [reverbPanelOf, knob]() -> juce::Slider*
        {
            auto* p = reverbPanelOf();
            return p == nullptr || (p->*knob) == nullptr ? nullptr : &(p->*knob)->slider;
        };
        add (id, name,
            [sliderOf, low, span] (float x)
            {
                // The value is not clamped here; a JUCE slider holds what it is given to its own
                // range.
                if (auto* s = sliderOf())
                    s->setValue (low + span * x, juce::sendNotificationAsync);
            },
            [sliderOf, low, span, fallback]
            {
                // For the send filter, with low -1 and span 2, a knob at 0.5 reads (0.5 + 1) / 2 =
                // 0.75. The fallback is already in 0..1 and is returned unscaled.
                auto* s = sliderOf();
                return s == nullptr ? fallback : (float) ((s->getValue() - low) / span);
            },
            false, false);
    };
    reverbKnob ("reverb_disp", "Reverb BOING (dispersion)", &ReverbPanel::boingKnob, 0.0f, 0.9f, 0.0f);
    // The range is centred on zero, so its fallback is 0.5, the middle position; the knobs above
    // and below it fall back to their lowest position.
    reverbKnob ("reverb_filt", "Reverb Send Filter", &ReverbPanel::filterKnob, -1.0f, 2.0f, 0.5f);
    reverbKnob ("reverb_filt_q", "Reverb Send Filter Q", &ReverbPanel::qKnob, 0.1f, 9.9f, 0.0f);

    add ("reverb_filt_step", "Reverb Filter STEP",
        [reverbPanelOf] (float x)
        {
            auto* p = reverbPanelOf();
            const bool on = x > 0.5f;
            // The synchronous notification runs the button's handler at once, and only on a real
            // change, so a repeated value does not run it again.
            if (p != nullptr && p->stepButton.getToggleState() != on)
                p->stepButton.setToggleState (on, juce::sendNotificationSync);
        },
        [reverbPanelOf] { auto* p = reverbPanelOf(); return p == nullptr ? 0.0f : onOff (p->stepButton.getToggleState()); },
        true, false);

    const auto reverbBand = [&add, reverbOf, refreshReverbPanel] (const char* id, const char* name,
                                                                  std::atomic<bool> ReverbProcessor::*flag)
    {
        add (id, name,
            [reverbOf, refreshReverbPanel, flag] (float x)
            {
                if (auto* r = reverbOf())
                {
                    (r->*flag).store (x > 0.5f);
                    // Works from the stored flags, so it has to follow the store; the panel is
                    // refreshed once the bands are applied.
                    r->applyInputBands();
                    refreshReverbPanel();
                }
            },
            [reverbOf, flag] { auto* r = reverbOf(); return r == nullptr ? 0.0f : onOff ((r->*flag).load()); },
            true, false);
    };
    reverbBand ("reverb_band_low", "Reverb Band LOW", &ReverbProcessor::bandLow);
    reverbBand ("reverb_band_mid", "Reverb Band MID", &ReverbProcessor::bandMid);
    reverbBand ("reverb_band_top", "Reverb Band HIGH", &ReverbProcessor::bandTop);

    // Stored as given (the processor keeps its working values in range);
    // the getters read what was stored.
    const auto reverbValue = [&add, reverbOf, refreshReverbPanel] (const char* id, const char* name,
                                                                   void (ReverbProcessor::*set) (float),
                                                                   std::atomic<float> ReverbProcessor::*stored)
    {
        // The setter goes through the processor's own method, not straight into the atomic, so
        // whatever that method derives from the value is updated with it. The set and stored
        // pointers must name the same parameter, or the row would read back another one.
        add (id, name,
            [reverbOf, refreshReverbPanel, set] (float x)
            {
                if (auto* r = reverbOf())
                {
                    (r->*set) (x);
                    refreshReverbPanel();
                }
            },
            [reverbOf, stored] { auto* r = reverbOf(); return r == nullptr ? 0.0f : (r->*stored).load(); },
            false, false);
    };
    reverbValue ("reverb_mix", "Reverb MIX (wet return)", &ReverbProcessor::setWetLevel, &ReverbProcessor::wetLevel);
    reverbValue ("reverb_room", "Reverb DECAY", &ReverbProcessor::setRoomSize, &ReverbProcessor::roomSize);
    reverbValue ("reverb_damp", "Reverb TONE (inverted damping)", &ReverbProcessor::setDamping, &ReverbProcessor::damping);
    reverbValue ("reverb_width", "Reverb WIDTH", &ReverbProcessor::setWidth, &ReverbProcessor::width);
    reverbValue ("reverb_dwell", "Reverb DWELL (drive)", &ReverbProcessor::setDwell, &ReverbProcessor::dwell);

    add ("reverb_crash", "Reverb CRASH (strike the tank)",
        [reverbOf] (float x)
        {
            auto* r = reverbOf();
            // Strikes on the press only. As values up to 0.5 are dropped, the factor starts just
            // above 0.6 + 1.8 * 0.5 = 1.5 and rises with the press. The strength is read from the
            // processor at each strike, so a changed setting counts from the next one.
            if (r == nullptr || x <= 0.5f)
                return;
            // A full press is the panel's CRASH: 2.4 times the crash strength.
            r->strike (r->crashGain.load() * (0.6f + 1.8f * juce::jlimit (0.0f, 1.0f, x)));
        },
        [] { return 0.0f; }, false, true);

    add ("reverb_on", "Reverb On/Off",
        [reverbOf, refreshReverbPanel] (float x)
        {
            if (auto* r = reverbOf())
            {
                // Only the flag changes here; the reverb's other settings keep their values while
                // it is off.
                r->enabled.store (x > 0.5f);
                refreshReverbPanel();
            }
        },
        [reverbOf] { auto* r = reverbOf(); return r == nullptr ? 0.0f : onOff (r->enabled.load()); }, true, false);
}
