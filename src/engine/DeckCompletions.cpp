#include "engine/DeckCompletions.h"

#include "engine/AudioEngine.h"

namespace vxm
{
void completeDeckOperations (AudioEngine& engine, DeckLoadFailed onLoadFailed)
{
    for (int d = 0; d < 2; ++d)
        if (engine.stopFinished[d].exchange (false))
            engine.deckPlayer (d).stop(); // held, so it rewinds at once

    for (int d = 0; d < 2; ++d)
    {
        if (! engine.loadNextRequest[d].exchange (false))
            continue;
        // A file given to the deck since it was queued (or an eject) wins.
        if (engine.deckPlayer (d).loadGeneration.load() != engine.pendingGeneration[d])
            continue;
        const juce::File file = engine.pendingFile[d];
        // Whole tracks are decoded, so never here on the message thread; the
        // completion comes back to it, and a newer load on the deck wins.
        juce::WeakReference<AudioFilePlayer> weak (&engine.deckPlayer (d));
        auto* hooks = &engine.onDeckFileLoaded[(size_t) d];
        engine.deckPlayer (d).loadFileAsync (file, [weak, hooks, d, file, onLoadFailed] (bool ok)
        {
            auto* player = weak.get();
            if (player == nullptr)
                return;
            if (! ok)
            {
                if (onLoadFailed)
                    onLoadFailed (d, file);
                return;
            }
            player->play();
            if (*hooks)
                (*hooks) (file);
        });
    }

    for (int d = 0; d < 2; ++d)
    {
        if (! engine.spinFinished[d].exchange (false))
            continue;
        auto& player = engine.deckPlayer (d);
        player.setPosition (0.0);
        // The fade-in is asked for before the hold goes, so the deck rises
        // from silence rather than starting at full level.
        if (player.spinHold.load())
            player.restartFadeIn();
        player.spinHold.store (false);
        player.play();
    }
}
} // namespace vxm
