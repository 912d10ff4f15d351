/*
 * Builds the same list of controller rows for each of the two decks, pairing a setter that turns
 * 0..1 into the control's own unit with a getter that turns the present state back into 0..1. Some
 * setters move a panel control and leave the work to its handler, others write the engine's
 * atomics and then bring the panel in line, and the play and stop rows call the engine directly.
 * The rows share nothing but a SafePointer to the main component, through which engine and panel
 * are reached on each call. Because setters touch JUCE sliders and buttons, they belong on the
 * message thread.
 */
#include "main/MainComponent.h"

#include <cmath>

// Deck rows, "d1_" and "d2_"; the mapper adds the "both_" rows from them.
// Panels are looked up when a row runs: a deck panel that is not there skips
// the panel's part, and what is stored directly is still stored.

namespace
{
// Q runs from 0.1 to 10.0, and the span is the difference between the two, so a change to one of
// these needs a change to the others. A controller value of 0.5 gives 0.5 * 9.9 + 0.1 = 5.05.
constexpr float minQ = 0.1f, qSpan = 9.9f, maxQ = 10.0f;
// Trim covers -12 to +12 dB around unity. The ceiling of 4.0 lies just above +12 dB, which is a
// gain of about 3.98, so it only bites on values beyond 1.
constexpr float trimSpanDb = 24.0f, trimHalfDb = 12.0f, maxTrimGain = 4.0f;
constexpr float pitchSpan = 36.0f, pitchHalf = 18.0f;
constexpr float minPhaserRate = 0.1f, phaserSpan = 2.9f;

using vxm::midi::onOff;

// A toggle of the panel moved as a click moves it, only when it differs.
void clickTo (juce::Button& button, bool on)
{
    // The synchronous notification means the button's handler has finished before this returns, so
    // a getter called straight afterwards sees the state the handler left.
    if (button.getToggleState() != on)
        button.setToggleState (on, juce::sendNotificationSync);
}

// A button lit or dark without its handler, shown at once.
void showLit (juce::Button& button, bool on)
{
    // Callers write the engine or call the panel's hook themselves, so letting the button notify
    // as well would run the action twice.
    button.setToggleState (on, juce::dontSendNotification);
    button.repaint();
}

// Turns 0..1 into a linear gain by way of decibels: 0.5 gives 0 dB and a gain of 1, 0.75 gives +6
// dB and about 2, and 0 gives -12 dB and about 0.25.
float trimGainFor (float x) noexcept
{
    const float db = (x - 0.5f) * trimSpanDb;
    const float gain = db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
    return juce::jlimit (0.0f, maxTrimGain, gain);
}

// The inverse of trimGainFor: a gain of 1 is 0 dB and reads (0 + 12) / 24 = 0.5.
float trimValueOf (float gain) noexcept
{
    // Written as a negated comparison so that NaN also lands here. It also keeps zero and negative
    // gains away from the logarithm.
    if (! (gain >= 0.0001f))
        return 0.0f;
    return (juce::jmax (20.0f * std::log10 (gain), -100.0f) + trimHalfDb) / trimSpanDb;
}
} // namespace

// The row lambdas outlive this call and the loop, so whatever they need (safe, d and small helpers
// such as panelOf) is captured by copy.
void MainComponent::registerDeckMidiParams()
{
    // Turns null when the main component is deleted, so a row called after that finds null instead
    // of a dangling pointer.
    juce::Component::SafePointer<MainComponent> safe (this);
    auto& mapper = midiMapper;

    for (int d = 0; d < 2; ++d)
    {
        // Prefix and suffix together form the identifier, so "vol" is registered as "d1_vol" and
        // "d2_vol". A suffix therefore has to be unique within the deck's list.
        const juce::String prefix = d == 0 ? "d1_" : "d2_";
        const juce::String deckName = d == 0 ? "Deck 1 " : "Deck 2 ";
        // Captures by reference because it is used only within this pass of the loop. It must not
        // be copied into a row, as the prefix and name it refers to are gone by then.
        const auto add = [&] (const char* suffix, const char* name, std::function<void (float)> setter,
                              std::function<float()> getter, bool toggle, bool momentary)
        {
            mapper.registerParam (prefix + suffix, deckName + name, std::move (setter), std::move (getter), toggle,
                                  momentary);
        };

        const auto panelOf = [safe, d]() -> PlayerPanel*
        {
            return safe == nullptr ? nullptr : (d == 0 ? safe->deck1Panel.get() : safe->deck2Panel.get());
        };
        // A panel control's value, or what the row reads without it.
        const auto knobValue = [panelOf] (std::unique_ptr<KnobComponent> PlayerPanel::*knob, float fallback)
        {
            // The panel can exist without the knob, so both are checked. The fallback is in the
            // knob's own units, not 0..1: the filter row passes 0, which it then reads as (0 + 1)
            // / 2 = 0.5, the centre.
            auto* p = panelOf();
            return p != nullptr && (p->*knob) != nullptr ? (float) (p->*knob)->slider.getValue() : fallback;
        };
        // The generic parameter accepts a pointer to a member of whatever button type the panel
        // uses. Without a panel the button reads as dark.
        const auto buttonLit = [panelOf] (auto button)
        {
            auto* p = panelOf();
            return onOff (p != nullptr && (p->*button).getToggleState());
        };
        // Plays: the transport runs, no pause or stop holds it and no stop is under way.
        const auto playing = [safe, d]
        {
            // A deck that is still spinning down counts as not playing, so an "on" during the
            // spin-down starts it again and an "off" does nothing.
            return safe != nullptr && safe->engine.deckPlayer (d).isPlaying() && ! safe->engine.stopActive[d].load();
        };

        //======================================================================
        // Level

        add ("vol", "Volume",
            [panelOf] (float x)
            {
                // The fader's range holds the value to 0..1.
                if (auto* p = panelOf())
                    p->volumeSlider.setValue (x, juce::sendNotificationAsync);
            },
            [safe, d] { return safe == nullptr ? 0.0f : safe->engine.deckPlayer (d).volume.load(); },
            false, false);

        add ("trim", "Trim",
            [safe, d, panelOf] (float x)
            {
                if (safe == nullptr)
                    return;
                // The gain is linear while the knob is in decibels: a value of 0.75 stores a gain
                // of about 2 and moves the knob to 0.75 * 24 - 12 = 6.
                safe->engine.deckPlayer (d).trimGain.store (trimGainFor (x));
                if (auto* p = panelOf(); p != nullptr && p->trimKnob != nullptr)
                    p->trimKnob->slider.setValue (x * trimSpanDb - trimHalfDb, juce::sendNotificationAsync);
            },
            [safe, d] { return safe == nullptr ? 0.0f : trimValueOf (safe->engine.deckPlayer (d).trimGain.load()); },
            false, false);

        // The slider runs from -18 to +18, with 0.5 at zero. A value of 0.75 sets it to 9; the
        // engine then holds -9, which the getter turns back into (18 + 9) / 36 = 0.75.
        add ("pitch", "Pitch/Tempo",
            [panelOf] (float x)
            {
                if (auto* p = panelOf())
                    p->pitchSlider.setValue (x * pitchSpan - pitchHalf, juce::sendNotificationSync);
            },
            [safe, d]
            {
                // The stored pitch is the slider's value negated.
                const float percent = safe == nullptr ? 0.0f : safe->engine.deckPlayer (d).pitchPercent.load();
                return juce::jlimit (0.0f, 1.0f, (pitchHalf - percent) / pitchSpan);
            },
            false, false);

        //======================================================================
        // Transport

        add ("playstop", "Play/Stop",
            [safe, d, playing] (float x)
            {
                if (safe == nullptr)
                    return;
                // The request is compared with what the deck is really doing, so a repeated "on"
                // does not restart a playing deck and an "off" on a stopped one has no effect.
                const bool on = x > 0.5f, now = playing();
                if (on && ! now)
                {
                    if (d == 0)
                        safe->engine.playDeck1();
                    else
                        safe->engine.playDeck2();
                }
                else if (! on && now)
                {
                    // PLAY's own stop without its radio and cue steps.
                    if (safe->vinylStopMode)
                        safe->engine.startTapeStop (d);
                    else
                        safe->engine.deckPlayer (d).pause();
                }
            },
            [playing] { return onOff (playing()); },
            true, false);

        // Only the press acts; the release arrives as a low value and is ignored.
        add ("tape_stop", "Vinyl Stop",
            [safe, d] (float x)
            {
                if (safe != nullptr && x > 0.5f)
                    safe->engine.startTapeStop (d);
            },
            [] { return 0.0f; }, // every press stops again
            true, false);

        // Press and release each light the button first and then call the matching hook. The
        // getter asks the engine and not the button, so it reads on for as long as the engine's
        // rewind state is not zero.
        add ("rewind", "Rewind",
            [panelOf] (float x)
            {
                auto* p = panelOf();
                if (p == nullptr)
                    return;
                const bool on = x > 0.5f;
                showLit (p->rewindButton, on);
                const auto& hook = on ? p->onRewindStart : p->onRewindStop;
                if (hook)
                    hook();
            },
            [safe, d] { return onOff (safe != nullptr && safe->engine.spinRewind[d].state.load() != 0); },
            false, true);

        // Runs the button's own click handler, so a controller does what a mouse click does. The
        // handler is tested first because calling an empty std::function throws. There is no
        // lasting state to report, so the getter returns 0.
        add ("restart", "Restart",
            [panelOf] (float x)
            {
                if (auto* p = panelOf(); p != nullptr && x > 0.5f && p->restartButton.onClick)
                    p->restartButton.onClick();
            },
            [] { return 0.0f; },
            false, true);

        add ("next", "Next Track",
            [panelOf] (float x)
            {
                if (auto* p = panelOf(); p != nullptr && x > 0.5f && p->nextButton.onClick)
                    p->nextButton.onClick();
            },
            [] { return 0.0f; },
            false, true);

        add ("cue", "Cue",
            [panelOf] (float x)
            {
                if (auto* p = panelOf())
                    clickTo (p->cueButton, x > 0.5f);
            },
            [buttonLit] { return buttonLit (&PlayerPanel::cueButton); },
            true, false);

        add ("loop", "Loop",
            [safe, d] (float x)
            {
                if (safe == nullptr)
                    return;
                auto& player = safe->engine.deckPlayer (d);
                // Looping can only be changed on a loaded deck, and the getter applies the same
                // condition: an empty deck reads off even if its flag is still set.
                if (player.isLoaded())
                    player.looping.store (x > 0.5f);
            },
            [safe, d]
            {
                if (safe == nullptr)
                    return 0.0f;
                auto& player = safe->engine.deckPlayer (d);
                return onOff (player.isLoaded() && player.looping.load());
            },
            true, false);

        //======================================================================
        // Filter

        add ("filter", "Filter Cutoff",
            [panelOf] (float x)
            {
                // The knob runs from -1 to 1 with the centre at 0, so 0, 0.5 and 1 become -1, 0
                // and 1. The getter reads this knob, not the engine.
                if (auto* p = panelOf(); p != nullptr && p->filterCutoffKnob != nullptr)
                    p->filterCutoffKnob->slider.setValue (2.0f * x - 1.0f, juce::sendNotificationSync);
            },
            [knobValue] { return (knobValue (&PlayerPanel::filterCutoffKnob, 0.0f) + 1.0f) / 2.0f; },
            false, false);

        add ("filter_q", "Filter Q",
            [safe, d, panelOf] (float x)
            {
                if (safe == nullptr)
                    return;
                const float q = juce::jlimit (minQ, maxQ, x * qSpan + minQ);
                auto& filter = safe->engine.filterSweep[d];
                // The present and the target value are set together so that they agree at once;
                // the getter reads the target.
                filter.q.store (q);
                filter.targetQ.store (q);
                if (auto* p = panelOf(); p != nullptr && p->filterResonanceKnob != nullptr)
                    p->filterResonanceKnob->slider.setValue (x * qSpan + minQ, juce::sendNotificationAsync);
            },
            [safe, d] { return safe == nullptr ? 0.0f : (safe->engine.filterSweep[d].targetQ.load() - minQ) / qSpan; },
            false, false);

        // One maker for the four filter buttons, given a pointer to the panel's member. The
        // pointer is copied into the row and resolved against the panel of the moment.
        const auto filterButton = [&] (const char* suffix, const char* name, juce::TextButton PlayerPanel::*button)
        {
            add (suffix, name,
                [panelOf, button] (float x)
                {
                    if (auto* p = panelOf())
                        clickTo (p->*button, x > 0.5f);
                },
                [buttonLit, button] { return buttonLit (button); },
                true, false);
        };
        // These rows go through the buttons' handlers, so what a click changes elsewhere is
        // changed here too.
        filterButton ("filter_on", "Filter On/Off", &PlayerPanel::filterOnButton);
        filterButton ("filter_step", "Filter STEP", &PlayerPanel::filterStepButton);
        filterButton ("filter_lp", "Filter LP Lock", &PlayerPanel::filterLowPassButton);
        filterButton ("filter_hp", "Filter HP Lock", &PlayerPanel::filterHighPassButton);

        //======================================================================
        // Sends

        add ("delay_send", "Delay Level",
            [safe, d, panelOf] (float x)
            {
                if (safe == nullptr)
                    return;
                // One delay serves both decks; the deck number only picks which send level is
                // written.
                auto& delay = safe->engine.mainDelay;
                (d == 0 ? delay.send1Level : delay.send2Level).store (juce::jlimit (0.0f, 1.0f, x));
                if (auto* p = panelOf(); p != nullptr && p->delaySendKnob != nullptr)
                    p->delaySendKnob->slider.setValue (x, juce::sendNotificationAsync);
            },
            [safe, d]
            {
                if (safe == nullptr)
                    return 0.0f;
                auto& delay = safe->engine.mainDelay;
                return (d == 0 ? delay.send1Level : delay.send2Level).load();
            },
            false, false);

        add ("reverb_send", "Reverb Level",
            [safe, d, panelOf] (float x)
            {
                if (safe == nullptr)
                    return;
                auto& reverb = safe->engine.reverb;
                (d == 0 ? reverb.deck1Send : reverb.deck2Send).store (juce::jlimit (0.0f, 1.0f, x));
                if (auto* p = panelOf(); p != nullptr && p->reverbSendKnob != nullptr)
                    p->reverbSendKnob->slider.setValue (x, juce::sendNotificationAsync);
            },
            [safe, d]
            {
                if (safe == nullptr)
                    return 0.0f;
                auto& reverb = safe->engine.reverb;
                return (d == 0 ? reverb.deck1Send : reverb.deck2Send).load();
            },
            false, false);

        add ("delay_on", "Delay Send On/Off",
            [safe, d, panelOf] (float x)
            {
                if (safe == nullptr)
                    return;
                // The switch is a flag of its own beside the send level, so turning the send off
                // and on again leaves the level as it was.
                const bool on = x > 0.5f;
                auto& delay = safe->engine.mainDelay;
                (d == 0 ? delay.send1 : delay.send2).store (on);
                if (auto* p = panelOf())
                {
                    // Lit without its handler, since the flag has been written above.
                    showLit (p->delaySendButton, on);
                    if (p->delaySendKnob != nullptr)
                        p->delaySendKnob->setDimmed (on);
                }
            },
            [safe, d]
            {
                if (safe == nullptr)
                    return 0.0f;
                auto& delay = safe->engine.mainDelay;
                return onOff ((d == 0 ? delay.send1 : delay.send2).load());
            },
            true, false);

        add ("reverb_on", "Reverb Send On/Off",
            [safe, d, panelOf] (float x)
            {
                if (safe == nullptr)
                    return;
                const bool on = x > 0.5f;
                auto& reverb = safe->engine.reverb;
                (d == 0 ? reverb.deck1SendOn : reverb.deck2SendOn).store (on);
                if (auto* p = panelOf())
                {
                    showLit (p->reverbSendButton, on);
                    if (p->reverbSendKnob != nullptr)
                        p->reverbSendKnob->setDimmed (on);
                }
            },
            [safe, d]
            {
                if (safe == nullptr)
                    return 0.0f;
                auto& reverb = safe->engine.reverb;
                return onOff ((d == 0 ? reverb.deck1SendOn : reverb.deck2SendOn).load());
            },
            true, false);

        //======================================================================
        // Phaser and the dub gestures

        add ("phaser", "Phaser On/Off",
            [safe, d, panelOf] (float x)
            {
                if (safe == nullptr)
                    return;
                const bool on = x > 0.5f;
                safe->engine.phaser[d].on.store (on);
                if (auto* p = panelOf())
                {
                    p->phaserButton.setToggleState (on, juce::dontSendNotification);
                    if (p->phaserRateKnob != nullptr)
                        p->phaserRateKnob->setDimmed (on);
                }
            },
            [safe, d] { return onOff (safe != nullptr && safe->engine.phaser[d].on.load()); },
            true, false);

        // Rates run from 0.1 to 3.0, so 0.5 sets the knob to 0.5 * 2.9 + 0.1 = 1.55. The getter
        // reads the engine's rate and limits the result to 0..1.
        add ("phaser_rate", "Phaser Rate",
            [panelOf] (float x)
            {
                if (auto* p = panelOf(); p != nullptr && p->phaserRateKnob != nullptr)
                    p->phaserRateKnob->slider.setValue (x * phaserSpan + minPhaserRate, juce::sendNotificationSync);
            },
            [safe, d]
            {
                const float rate = safe == nullptr ? minPhaserRate : safe->engine.phaser[d].rate.load();
                return juce::jlimit (0.0f, 1.0f, (rate - minPhaserRate) / phaserSpan);
            },
            false, false);

        add ("dub", "DUB IT",
            [panelOf] (float x)
            {
                auto* p = panelOf();
                if (p == nullptr)
                    return;
                const bool on = x > 0.5f;
                // The lamp and the knob mode change before the hook runs, so the hook finds the
                // panel already in its new state.
                showLit (p->dubButton, on);
                p->setIntensityKnobMode (on);
                if (p->onDub)
                    p->onDub (on);
            },
            [buttonLit] { return buttonLit (&PlayerPanel::dubButton); },
            true, false);

        // THROW and PHASE as their own press and release; a release of a
        // button that is not held does nothing, as with the mouse.
        add ("throw", "Throw",
            [panelOf] (float x)
            {
                auto* p = panelOf();
                const bool on = x > 0.5f;
                // Only the release is filtered: a second press while the button is lit still calls
                // the hook again.
                if (p == nullptr || (! on && ! p->throwButton.getToggleState()))
                    return;
                showLit (p->throwButton, on);
                if (p->onThrow)
                    p->onThrow (on);
            },
            [buttonLit] { return buttonLit (&PlayerPanel::throwButton); },
            false, true);

        add ("phase", "Phase (momentary)",
            [panelOf] (float x)
            {
                auto* p = panelOf();
                const bool on = x > 0.5f;
                if (p == nullptr || (! on && ! p->phaserHoldButton.getToggleState()))
                    return;
                showLit (p->phaserHoldButton, on);
                // Called by hand, because lighting the button sends no notification.
                if (p->phaserHoldButton.onPressChange)
                    p->phaserHoldButton.onPressChange (on);
            },
            [buttonLit] { return buttonLit (&PlayerPanel::phaserHoldButton); },
            false, true);
    }
}
