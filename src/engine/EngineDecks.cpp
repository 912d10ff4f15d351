#include "engine/AudioEngine.h"

// Deck start and stop control. Minimal form: starting a deck starts its player.

void AudioEngine::playDeck1()
{
    deck1Player.play();
}

void AudioEngine::playDeck2()
{
    deck2Player.play();
}

void AudioEngine::updateDeckControl (int) noexcept
{
}
