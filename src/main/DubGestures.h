#pragma once

#include "engine/AudioEngine.h"
#include "panels/deck/PlayerPanel.h"
#include "panels/effects/ReverbPanel.h"

#include <functional>
#include <memory>

// Runs actions later on the message thread. Tests replace it with a clock
// they move by hand.
class DubScheduler
{
public:
    virtual ~DubScheduler() = default;
    // Runs action after at least ms milliseconds; nothing runs once the
    // scheduler is gone.
    virtual void after (int ms, std::function<void()> action) = 0;
};

// The framework's one-shot timers, checked against a deadline because they
// can fire early by as long as their thread last slept.
class TimerDubScheduler : public DubScheduler
{
public:
    void after (int ms, std::function<void()> action) override;

private:
    static void post (juce::uint32 deadlineMs, std::weak_ptr<bool> alive, std::function<void()> action);

    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

// The two one-button dub gestures of the decks, on the engine objects both
// decks share. DUB IT throws a deck into the tape delay, then kills MID and
// HIGH and freezes the loop; switched off it unwinds in timed steps. THROW,
// while held, washes both decks into the spring reverb; on release the sends
// come back at once and the wet level once the tail has died away.
// Message thread only.
class DubGestures
{
public:
    // The panels may be null; a gesture then skips their refresh.
    DubGestures (AudioEngine& engine, PlayerPanel* deck1, PlayerPanel* deck2, ReverbPanel* reverbPanel,
                 std::unique_ptr<DubScheduler> scheduler = std::make_unique<TimerDubScheduler>());

    // DUB IT switched on or off on deck 1 (deck1 true) or deck 2. Every call
    // abandons the steps still pending from any earlier call.
    void runDubSequence (bool on, bool deck1);
    // THROW pressed (down) or released on either deck.
    void reverbThrow (bool down);

    // Replaces the scheduler; steps pending on the old one never run.
    void setScheduler (std::unique_ptr<DubScheduler> replacement);

    // The reverb state a THROW release gives back.
    struct ThrowSnapshot
    {
        float wetLevel = 0.45f;
        bool sendOn[2] { false, false };
        float sendLevel[2] { 1.0f, 1.0f };
    };

    // Waits for the reverb tail to die away after a release, then gives the
    // wet level back.
    struct TailWatcher
    {
        float savedWetLevel = 0.45f;
        int quietTicks = 0;
    };

    static constexpr int minDubWaitMs = 100;
    static constexpr int infiniteAfterKillMs = 3;
    static constexpr int releaseStepMs = 30;
    static constexpr int tailTickMs = 150;
    static constexpr int quietTicksToRestore = 4;
    static constexpr float quietOutputLevel = 0.003f;
    static constexpr float throwWetLevel = 0.7f;
    static constexpr float throwSendLevel = 0.3f;

    int getThrowHolds() const noexcept { return throwHolds; }
    // The running tail watch; null when none is running.
    const TailWatcher* getTailWatcher() const noexcept { return tailWatcher.get(); }

private:
    void killStep (int generation);
    void infiniteStep (int generation);
    void releaseInfiniteStep (int generation);
    void unkillStep (int generation);

    void pressThrow();
    void releaseThrow();
    void tailTick (int watch);
    void refreshReverbPanel();

    AudioEngine& engine;
    PlayerPanel* deckPanels[2];
    ReverbPanel* reverbPanel;
    std::unique_ptr<DubScheduler> scheduler;

    // One counter for both decks: only the latest call's steps act.
    int dubGeneration = 0;

    ThrowSnapshot throwSnapshot;
    // THROW buttons held at the moment, over both decks.
    int throwHolds = 0;
    std::unique_ptr<TailWatcher> tailWatcher;
    // Ticks of an abandoned watch find a newer number and stop.
    int tailWatch = 0;

    JUCE_DECLARE_NON_COPYABLE (DubGestures)
};
