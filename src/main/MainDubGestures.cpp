#include "main/MainComponent.h"

// DUB IT and THROW: both decks report their gestures here.

void MainComponent::wireDubGestures()
{
    dubGestures = std::make_unique<DubGestures> (engine, deck1Panel.get(), deck2Panel.get(), reverbPanel.get());

    deck1Panel->onDub = [this] (bool on) { runDubSequence (on, true); };
    deck2Panel->onDub = [this] (bool on) { runDubSequence (on, false); };
    // The second DUB has no action of its own.
    for (auto* deck : { deck1Panel.get(), deck2Panel.get() })
        deck->onThrow = [this] (bool down) { reverbThrow (down); };
}

void MainComponent::runDubSequence (bool on, bool deck1)
{
    dubGestures->runDubSequence (on, deck1);
}

void MainComponent::reverbThrow (bool down)
{
    dubGestures->reverbThrow (down);
}
