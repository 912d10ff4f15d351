#include "engine/AudioEngine.h"

// Deck start, stop and spin-back control: the message-thread requests and the
// audio thread's per-block bookkeeping that raises the completion flags.

void AudioEngine::playDeck1()
{
    playDeck (0);
}

void AudioEngine::playDeck2()
{
    playDeck (1);
}

void AudioEngine::playDeck (int deck)
{
    const int other = 1 - deck;

    // Every stop of this deck, requested or timed, is cancelled at once.
    tapeStop[deck].requestReset();
    stopActive[deck].store (false);
    tapeStopPending[deck].store (false);
    loadAfterStop[deck].store (false);
    stopCountdown[deck].store (0);

    auto& otherPlayer = deckPlayer (other);
    if (exclusivePlay.load() && otherPlayer.isPlaying())
    {
        if (vinylStopMode.load())
        {
            tapeStop[other].arm();
            stopActive[other].store (true);
            stopCountdown[other].store ((juce::int32) (sampleRate * 1.6));
        }
        else
        {
            otherPlayer.pause();
        }
    }

    deckPlayer (deck).play();
}

void AudioEngine::startTapeStop (int deck)
{
    stopActive[deck].store (true);
    tapeStop[deck].arm();
    tapeStopPending[deck].store (true);
}

void AudioEngine::loadAfterTapeStop (int deck, const juce::File& file)
{
    pendingFile[deck] = file;
    pendingGeneration[deck] = deckPlayer (deck).loadGeneration.load();
    loadAfterStop[deck].store (true);
    startTapeStop (deck);
}

bool AudioEngine::startSpinBack (int deck)
{
    // Nothing would ever end a spin-back that cannot start and release the deck.
    // The effect is started before the player is held: a block that the
    // player renders silent is always one the spin-back knows came after the press.
    if (! spinRewind[deck].start())
        return false;
    spinActive[deck].store (true);
    deckPlayer (deck).spinHold.store (true);
    return true;
}

void AudioEngine::releaseSpinBack (int deck)
{
    spinRewind[deck].release();
}

void AudioEngine::updateDeckControl (int numSamples) noexcept
{
    // The message thread may cancel a countdown or a pending stop meanwhile
    // (a deck started again): each is claimed with one atomic step.
    for (int d = 0; d < 2; ++d)
    {
        auto remaining = stopCountdown[d].load();
        while (remaining > 0)
        {
            if (remaining <= numSamples)
            {
                if (stopCountdown[d].compare_exchange_weak (remaining, 0))
                {
                    stopActive[d].store (false);
                    tapeStop[d].reset();
                    deckPlayer (d).stopHold.store (true);
                    stopFinished[d].store (true);
                    break;
                }
            }
            else if (stopCountdown[d].compare_exchange_weak (remaining, remaining - numSamples))
            {
                break;
            }
        }
    }

    for (int d = 0; d < 2; ++d)
    {
        if (! tapeStopPending[d].load() || ! tapeStop[d].stopped.load() || ! tapeStopPending[d].exchange (false))
            continue;

        stopActive[d].store (false);
        tapeStop[d].reset();
        // The deck stays silent where it stopped; a queued file replaces it
        // at the shell's next tick, without the old track coming back first.
        deckPlayer (d).pauseHold.store (true);
        if (loadAfterStop[d].exchange (false))
            loadNextRequest[d].store (true);
    }

    for (int d = 0; d < 2; ++d)
    {
        if (spinRewind[d].finished.load (std::memory_order_relaxed) && spinRewind[d].finished.exchange (false))
        {
            spinActive[d].store (false);
            spinFinished[d].store (true);
        }
    }
}
