#include "main/MainComponent.h"

#include <cmath>

// What the decks' effect, siren slot, pad and rewind controls do to the
// engine, and how the three views of the one main delay (both decks' intensity
// knobs and band buttons, the delay panel) are kept in step. Mirrors are set
// without notification, so none of them reports back.

namespace
{
// The crossover bands KILL drops.
constexpr int midBand = 2, highBand = 3;
// Feedback glides of INF: quick into the hold, slow back out of it.
constexpr float holdGlide = 0.05f, releaseGlide = 2.2f;
constexpr float minPhaserRate = 0.1f, maxPhaserRate = 3.0f;
// The pad send a deck without its knob restores.
constexpr float defaultPadDelaySend = 0.5f;

// A value the delay holds as a float, read back as the decimal it was set
// from: 0.9 must not show as 89 % on a knob that truncates its percent.
double asSet (float value)
{
    return std::round ((double) value * 1.0e6) / 1.0e6;
}

void setKnobSilently (KnobComponent& knob, double value)
{
    knob.slider.setValue (value, juce::dontSendNotification);
    knob.updateValueLabel();
}

void setButtonSilently (juce::Button& button, bool on)
{
    button.setToggleState (on, juce::dontSendNotification);
}
} // namespace

void MainComponent::wireDeckEffects()
{
    juce::Component::SafePointer<MainComponent> safe (this);

    for (int d = 0; d < 2; ++d)
    {
        auto& panel = d == 0 ? *deck1Panel : *deck2Panel;

        panel.onRewindStart = [safe, d]
        {
            if (safe != nullptr)
                safe->engine.startSpinBack (d);
        };
        panel.onRewindStop = [safe, d]
        {
            if (safe != nullptr)
                safe->engine.releaseSpinBack (d);
        };

        panel.onKill = [safe] (bool on)
        {
            if (safe == nullptr)
                return;
            safe->engine.crossover.bandKill[midBand].store (on);
            safe->engine.crossover.bandKill[highBand].store (on);
        };
        panel.onInfinite = [safe] (bool on)
        {
            if (safe == nullptr)
                return;
            auto& delay = safe->engine.mainDelay;
            // The glide goes first, so the audio thread never sees the new
            // hold with the old glide; switching off an open loop keeps it.
            if (on)
                delay.feedbackGlide.store (holdGlide);
            else if (delay.hold.load())
                delay.feedbackGlide.store (releaseGlide);
            delay.hold.store (on);
        };

        panel.onDelayTimeChanged = [safe, d] (float ms)
        {
            if (safe != nullptr)
                safe->deckDelayTimeChanged (d, ms);
        };
        panel.onDelayFeedbackChanged = [safe, d] (float value)
        {
            if (safe != nullptr)
                safe->deckDelayFeedbackChanged (d, value);
        };
        panel.onEchoBandsChanged = [safe]
        {
            if (safe != nullptr)
                safe->echoBandsFromDeck();
        };

        panel.onPhaserEnabled = [safe, d] (bool on)
        {
            if (safe != nullptr)
                safe->engine.phaser[d].on.store (on);
        };
        panel.onPhaserHold = [safe, d] (bool on)
        {
            if (safe != nullptr)
                safe->engine.phaser[d].hold.store (on);
        };
        panel.onPhaserRate = [safe, d] (float hz)
        {
            if (safe != nullptr && std::isfinite (hz))
                safe->engine.phaser[d].rate.store (juce::jlimit (minPhaserRate, maxPhaserRate, hz));
        };

        panel.onSirenSlotPress = [safe] (int slot)
        {
            if (safe != nullptr)
                safe->sirenSlotPressed (slot);
        };
        panel.onSirenSlotRelease = [safe] (int)
        {
            if (safe != nullptr)
                safe->engine.siren.gate.store (false);
        };
        panel.onSirenSlotConfigure = [safe] (int slot)
        {
            if (safe != nullptr && safe->sirenPanel != nullptr)
                safe->sirenPanel->storeSlot (slot);
        };

        panel.onPadPlay = [safe] (int pad)
        {
            // An empty pad or one beyond the eight is left alone by the player.
            if (safe != nullptr)
                safe->engine.samplePlayer.startPad (pad);
        };
        panel.onPadMasterVolume = [safe] (float v)
        {
            if (safe != nullptr && std::isfinite (v))
                safe->engine.samplePlayer.volume.store (juce::jlimit (0.0f, 1.0f, v));
        };
        panel.onPadDelaySend = [safe] (float v)
        {
            if (safe != nullptr && std::isfinite (v))
                safe->engine.padDelaySend.store (juce::jlimit (0.0f, 1.0f, v));
        };
        panel.onPadDelaySendToggle = [safe, d] (bool on)
        {
            if (safe != nullptr)
                safe->padDelaySendToggled (d, on);
        };

        panel.getDeckLevelLeft = [safe, d]
        {
            return safe != nullptr ? safe->engine.deckLevelLeft[d].load() : 0.0f;
        };
        panel.getDeckLevelRight = [safe, d]
        {
            return safe != nullptr ? safe->engine.deckLevelRight[d].load() : 0.0f;
        };
    }

    delayPanel->onFeedbackChanged = [safe] (float value)
    {
        if (safe != nullptr)
            safe->delayPanelFeedbackChanged (value);
    };
    // A preset, INIT, a file, TIME or a tempo: both decks' knobs show what the delay now runs.
    delayPanel->onTimeOrFeedbackSet = [safe]
    {
        if (safe == nullptr)
            return;
        for (auto* panel : { safe->deck1Panel.get(), safe->deck2Panel.get() })
            if (panel != nullptr)
                panel->showDelayInForce();
    };
    delayPanel->onBandsChanged = [safe] (bool low, bool mid, bool high)
    {
        if (safe != nullptr)
            safe->echoBandsFromDelayPanel (low, mid, high);
    };
    sirenPanel->onSlotAssigned = [safe] (int slot)
    {
        if (safe != nullptr)
            safe->sirenSlotStored (slot);
    };
}

//==============================================================================
// The main delay's three views

void MainComponent::deckDelayTimeChanged (int deck, float ms)
{
    if (! std::isfinite (ms))
        return;
    auto& delay = engine.mainDelay;
    delay.setTime (ms);
    // The mirrors show the time the delay took, which it may have limited.
    const double applied = asSet (delay.delayMs.load());

    if (auto* other = deck == 0 ? deck2Panel.get() : deck1Panel.get())
        other->showDelayInForce();
    // In SYNC the panel's TIME knob holds a note division, not milliseconds.
    if (delayPanel != nullptr && delayPanel->timeKnob != nullptr && ! delayPanel->isSyncMode())
        setKnobSilently (*delayPanel->timeKnob, applied);
}

void MainComponent::deckDelayFeedbackChanged (int deck, float value)
{
    if (! std::isfinite (value))
        return;
    auto& delay = engine.mainDelay;
    delay.setFeedback (value);
    const double applied = asSet (delay.feedback.load());

    if (auto* other = deck == 0 ? deck2Panel.get() : deck1Panel.get())
        other->showDelayInForce();
    if (delayPanel != nullptr && delayPanel->feedbackKnob != nullptr)
        setKnobSilently (*delayPanel->feedbackKnob, applied);
}

void MainComponent::delayPanelFeedbackChanged (float value)
{
    if (! std::isfinite (value))
        return;
    auto& delay = engine.mainDelay;
    delay.setFeedback (value);
    const double applied = asSet (delay.feedback.load());

    for (auto* panel : { deck1Panel.get(), deck2Panel.get() })
        if (panel != nullptr)
            panel->showDelayInForce();
    if (delayPanel != nullptr && delayPanel->feedbackKnob != nullptr)
        setKnobSilently (*delayPanel->feedbackKnob, applied);
}

void MainComponent::echoBandsFromDeck()
{
    if (delayPanel == nullptr)
        return;
    const auto& delay = engine.mainDelay;
    setButtonSilently (delayPanel->bandLowButton, delay.bandLow.load());
    setButtonSilently (delayPanel->bandMidButton, delay.bandMid.load());
    setButtonSilently (delayPanel->bandTopButton, delay.bandTop.load());
}

void MainComponent::echoBandsFromDelayPanel (bool low, bool mid, bool high)
{
    for (auto* panel : { deck1Panel.get(), deck2Panel.get() })
    {
        if (panel == nullptr)
            continue;
        setButtonSilently (panel->echoLowButton, low);
        setButtonSilently (panel->echoMidButton, mid);
        setButtonSilently (panel->echoHighButton, high);
    }
}

//==============================================================================
// Siren slots

void MainComponent::restartSiren()
{
    auto& siren = engine.siren;
    siren.gate.store (false);
    // A request the render takes at its next block, before the trigger's own.
    siren.restartVoice();
    siren.trigger();
}

void MainComponent::sirenSlotPressed (int slot)
{
    if (sirenPanel != nullptr)
    {
        const bool assigned = slot >= 0 && slot < (int) sirenPanel->slots.size()
                              && sirenPanel->slots[(size_t) slot].assigned;
        if (assigned)
        {
            sirenPanel->recallSlot (slot, false);
        }
        else
        {
            sirenPanel->applyFactoryPreset (slot == 0 ? 1 : 2);
            sirenPanel->showPresetInForce();
        }
    }
    // Every press starts the voice afresh, also while it sounds.
    restartSiren();
}

void MainComponent::sirenSlotStored (int slot)
{
    if (slot < 0 || slot > 3)
        return;
    const auto until = juce::Time::getMillisecondCounter() + slotFlashMs;
    for (auto* panel : { deck1Panel.get(), deck2Panel.get() })
    {
        if (panel == nullptr)
            continue;
        panel->slotFlashIndex = slot;
        panel->slotFlashUntilMs = until;
        panel->repaint();
    }
}

//==============================================================================
// Pads

void MainComponent::padDelaySendToggled (int deck, bool on)
{
    float level = 0.0f;
    if (on)
    {
        auto* panel = deck == 0 ? deck1Panel.get() : deck2Panel.get();
        level = panel != nullptr && panel->padDelaySendKnob != nullptr
                    ? (float) panel->padDelaySendKnob->slider.getValue()
                    : defaultPadDelaySend;
    }
    // Off is a send of nothing; there is no separate switch.
    engine.padDelaySend.store (juce::jlimit (0.0f, 1.0f, level));
}
