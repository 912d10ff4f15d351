#include "main/DubGestures.h"

#include <cmath>

namespace
{
constexpr int midBand = 2, highBand = 3;

std::atomic<bool>& delaySendOn (DelayProcessor& delay, int deck) noexcept
{
    return deck == 0 ? delay.send1 : delay.send2;
}

std::atomic<bool>& reverbSendOn (ReverbProcessor& reverb, int deck) noexcept
{
    return deck == 0 ? reverb.deck1SendOn : reverb.deck2SendOn;
}

std::atomic<float>& reverbSendLevel (ReverbProcessor& reverb, int deck) noexcept
{
    return deck == 0 ? reverb.deck1Send : reverb.deck2Send;
}

float finiteOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}
} // namespace

//==============================================================================
void TimerDubScheduler::after (int ms, std::function<void()> action)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, ms);
    post (deadline, alive, std::move (action));
}

void TimerDubScheduler::post (juce::uint32 deadlineMs, std::weak_ptr<bool> alive, std::function<void()> action)
{
    const auto left = (juce::int32) (deadlineMs - juce::Time::getMillisecondCounter());
    juce::Timer::callAfterDelay (juce::jmax (1, (int) left), [deadlineMs, alive, action = std::move (action)]
    {
        if (alive.expired())
            return;
        if ((juce::int32) (deadlineMs - juce::Time::getMillisecondCounter()) > 0)
            post (deadlineMs, alive, action);
        else
            action();
    });
}

//==============================================================================
DubGestures::DubGestures (AudioEngine& e, PlayerPanel* deck1, PlayerPanel* deck2, ReverbPanel* reverb,
                          std::unique_ptr<DubScheduler> s)
    : engine (e), deckPanels { deck1, deck2 }, reverbPanel (reverb), scheduler (std::move (s))
{
    jassert (scheduler != nullptr);
}

void DubGestures::setScheduler (std::unique_ptr<DubScheduler> replacement)
{
    jassert (replacement != nullptr);
    scheduler = std::move (replacement);
}

//==============================================================================
// DUB IT

void DubGestures::runDubSequence (bool on, bool deck1)
{
    const int generation = ++dubGeneration;
    const int deck = deck1 ? 0 : 1;
    auto& delay = engine.mainDelay;

    if (! on)
    {
        // Only the send goes off: the send level and its knob stay where
        // DUB IT put them.
        delaySendOn (delay, deck).store (false);
        scheduler->after (releaseStepMs, [this, generation] { releaseInfiniteStep (generation); });
        return;
    }

    delaySendOn (delay, deck).store (true);
    // The deck's own knob handler sets the send level and its read-out.
    if (auto* panel = deckPanels[deck]; panel != nullptr && panel->delaySendKnob != nullptr)
        panel->delaySendKnob->slider.setValue (1.0, juce::sendNotificationAsync);

    // One echo's time, so the phrase thrown in comes back once before the kill.
    const float time = delay.delayMs.load();
    const int echoMs = std::isfinite (time) ? (int) juce::jlimit (0.0f, 2000.0f, time) : 0;
    const int wait = juce::jmax (minDubWaitMs, echoMs);
    scheduler->after (wait, [this, generation] { killStep (generation); });
}

void DubGestures::killStep (int generation)
{
    if (generation != dubGeneration)
        return;
    engine.crossover.bandKill[midBand].store (true);
    engine.crossover.bandKill[highBand].store (true);
    scheduler->after (infiniteAfterKillMs, [this, generation] { infiniteStep (generation); });
}

void DubGestures::infiniteStep (int generation)
{
    if (generation != dubGeneration)
        return;
    // The short glide first, so the loop freezes at once.
    engine.mainDelay.feedbackGlide.store (0.05f);
    engine.mainDelay.hold.store (true);
}

void DubGestures::releaseInfiniteStep (int generation)
{
    if (generation != dubGeneration)
        return;
    auto& delay = engine.mainDelay;
    // A frozen loop lets go slowly; an unfrozen one keeps its glide.
    if (delay.hold.load())
        delay.feedbackGlide.store (2.2f);
    delay.hold.store (false);
    scheduler->after (releaseStepMs, [this, generation] { unkillStep (generation); });
}

void DubGestures::unkillStep (int generation)
{
    if (generation != dubGeneration)
        return;
    engine.crossover.bandKill[midBand].store (false);
    engine.crossover.bandKill[highBand].store (false);
}

//==============================================================================
// THROW

void DubGestures::reverbThrow (bool down)
{
    if (down)
        pressThrow();
    else
        releaseThrow();
}

void DubGestures::pressThrow()
{
    auto& reverb = engine.reverb;

    // Only the first of overlapping holds saves the state: a later one would
    // save the thrown state and never give the real one back.
    if (throwHolds == 0)
    {
        // A tail still being watched means the wet level is still raised;
        // the level that watch was to give back is the one to keep.
        const float wet = tailWatcher != nullptr ? tailWatcher->savedWetLevel : reverb.wetLevel.load();
        tailWatcher.reset();
        ++tailWatch;

        const ThrowSnapshot defaults;
        throwSnapshot.wetLevel = juce::jlimit (0.0f, 1.0f, finiteOr (wet, defaults.wetLevel));
        for (int deck = 0; deck < 2; ++deck)
        {
            throwSnapshot.sendOn[deck] = reverbSendOn (reverb, deck).load();
            throwSnapshot.sendLevel[deck] = finiteOr (reverbSendLevel (reverb, deck).load(), defaults.sendLevel[deck]);
        }
    }
    ++throwHolds;

    reverb.wetLevel.store (juce::jmax (throwWetLevel, throwSnapshot.wetLevel));
    reverb.throwActive.store (true);
    for (int deck = 0; deck < 2; ++deck)
    {
        reverbSendOn (reverb, deck).store (true);
        reverbSendLevel (reverb, deck).store (throwSendLevel);
    }
    refreshReverbPanel();
}

void DubGestures::releaseThrow()
{
    // A release without a hold has nothing to give back.
    if (throwHolds == 0)
        return;
    if (--throwHolds > 0)
        return;

    auto& reverb = engine.reverb;
    reverb.throwActive.store (false);
    for (int deck = 0; deck < 2; ++deck)
        reverbSendOn (reverb, deck).store (throwSnapshot.sendOn[deck]);
    for (int deck = 0; deck < 2; ++deck)
        reverbSendLevel (reverb, deck).store (juce::jlimit (0.0f, 1.0f, throwSnapshot.sendLevel[deck]));

    // The wet level stays raised until the tail has died away.
    tailWatcher = std::make_unique<TailWatcher>();
    tailWatcher->savedWetLevel = throwSnapshot.wetLevel;
    const int watch = ++tailWatch;
    scheduler->after (tailTickMs, [this, watch] { tailTick (watch); });

    refreshReverbPanel();
}

void DubGestures::tailTick (int watch)
{
    if (watch != tailWatch || tailWatcher == nullptr)
        return;

    const float output = engine.reverb.returnLevel.load();
    if (output < quietOutputLevel) // false for NaN too
    {
        if (++tailWatcher->quietTicks >= quietTicksToRestore)
        {
            engine.reverb.wetLevel.store (tailWatcher->savedWetLevel);
            tailWatcher.reset();
            refreshReverbPanel();
            return;
        }
    }
    else
    {
        tailWatcher->quietTicks = 0;
    }
    scheduler->after (tailTickMs, [this, watch] { tailTick (watch); });
}

void DubGestures::refreshReverbPanel()
{
    if (reverbPanel != nullptr)
        reverbPanel->updateFromProcessor();
}
