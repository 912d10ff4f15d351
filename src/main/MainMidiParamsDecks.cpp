#include "main/MainComponent.h"

// Deck rows, "d1_" and "d2_"; the mapper adds the "both_" rows from them.

void MainComponent::registerDeckMidiParams()
{
    juce::Component::SafePointer<MainComponent> safe (this);
    auto& mapper = midiMapper;

    for (int d = 0; d < 2; ++d)
    {
        const juce::String prefix = d == 0 ? "d1_" : "d2_";
        const juce::String deckName = d == 0 ? "Deck 1 " : "Deck 2 ";
        const auto panelOf = [safe, d]() -> PlayerPanel*
        {
            return safe == nullptr ? nullptr : (d == 0 ? safe->deck1Panel.get() : safe->deck2Panel.get());
        };
        const auto playing = [safe, d]
        {
            return safe != nullptr && safe->engine.deckPlayer (d).isPlaying() && ! safe->engine.stopActive[d].load();
        };

        mapper.registerParam (prefix + "vol", deckName + "Volume",
            [panelOf] (float x)
            {
                // The slider's range holds the value to 0..1.
                if (auto* p = panelOf())
                    p->volumeSlider.setValue (x, juce::sendNotificationAsync);
            },
            [safe, d] { return safe == nullptr ? 0.0f : safe->engine.deckPlayer (d).volume.load(); },
            false, false);

        mapper.registerParam (prefix + "playstop", deckName + "Play/Stop",
            [safe, d, playing] (float x)
            {
                if (safe == nullptr)
                    return;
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
                    if (safe->vinylStopMode)
                        safe->engine.startTapeStop (d);
                    else
                        safe->engine.deckPlayer (d).pause();
                }
            },
            [playing] { return playing() ? 1.0f : 0.0f; },
            true, false);

        mapper.registerParam (prefix + "rewind", deckName + "Rewind",
            [panelOf] (float x)
            {
                auto* p = panelOf();
                if (p == nullptr)
                    return;
                const bool on = x > 0.5f;
                p->rewindButton.setToggleState (on, juce::dontSendNotification);
                p->rewindButton.repaint();
                const auto& hook = on ? p->onRewindStart : p->onRewindStop;
                if (hook)
                    hook();
            },
            [safe, d] { return safe != nullptr && safe->engine.spinRewind[d].state.load() != 0 ? 1.0f : 0.0f; },
            false, true);

        mapper.registerParam (prefix + "phaser", deckName + "Phaser On/Off",
            [safe, d, panelOf] (float x)
            {
                if (safe == nullptr)
                    return;
                const bool on = x > 0.5f;
                safe->engine.phaser[d].on.store (on);
                if (auto* p = panelOf())
                {
                    p->phaserButton.setToggleState (on, juce::dontSendNotification);
                    p->phaserRateKnob->setDimmed (on);
                }
            },
            [safe, d] { return safe != nullptr && safe->engine.phaser[d].on.load() ? 1.0f : 0.0f; },
            true, false);

        mapper.registerParam (prefix + "pitch", deckName + "Pitch/Tempo",
            [panelOf] (float x)
            {
                if (auto* p = panelOf())
                    p->pitchSlider.setValue (x * 36.0f - 18.0f, juce::sendNotificationSync);
            },
            [safe, d]
            {
                // The stored pitch is the slider's value negated.
                const float percent = safe == nullptr ? 0.0f : safe->engine.deckPlayer (d).pitchPercent.load();
                return juce::jlimit (0.0f, 1.0f, (18.0f - percent) / 36.0f);
            },
            false, false);
    }
}
