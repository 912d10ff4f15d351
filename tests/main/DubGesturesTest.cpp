#include "main/DubGestures.h"
#include "panels/deck/DeckTestSupport.h"
#include "support/EngineHarness.h"
#include "support/RealtimeRender.h"

#include <limits>
#include <vector>

using namespace vxm::test;

namespace
{
// A clock the test moves by hand: actions run when it passes their time, in
// order of time and then of scheduling.
class ManualScheduler : public DubScheduler
{
public:
    void after (int ms, std::function<void()> action) override
    {
        pending.push_back ({ now + juce::jmax (0, ms), next++, std::move (action) });
    }

    void advance (int ms)
    {
        const int end = now + ms;
        for (;;)
        {
            auto due = pending.end();
            for (auto it = pending.begin(); it != pending.end(); ++it)
                if (it->time <= end && (due == pending.end() || it->time < due->time
                                        || (it->time == due->time && it->order < due->order)))
                    due = it;
            if (due == pending.end())
                break;
            now = due->time;
            auto action = std::move (due->action);
            pending.erase (due);
            action();
        }
        now = end;
    }

    std::size_t pendingCount() const noexcept { return pending.size(); }

    int now = 0;

private:
    struct Entry
    {
        int time, order;
        std::function<void()> action;
    };
    std::vector<Entry> pending;
    int next = 0;
};

constexpr int mid = 2, high = 3;

// The main component with its gestures on a clock the test moves.
class DubGesturesTest : public MainFixture
{
protected:
    DubGesturesTest()
    {
        auto owned = std::make_unique<ManualScheduler>();
        clock = owned.get();
        main->getDubGestures().setScheduler (std::move (owned));
    }

    DelayProcessor& delay() { return engine().mainDelay; }
    ReverbProcessor& reverb() { return engine().reverb; }
    bool killed (int band) { return engine().crossover.bandKill[(size_t) band].load(); }
    bool midAndHighKilled() { return killed (mid) && killed (high); }
    bool infinite() { return delay().hold.load(); }

    ManualScheduler* clock = nullptr;
};

//==============================================================================
// DUB IT

// The kill comes one echo after the press (at least 100 ms, the time
// truncated), INF 3 ms later; the other bands and the deck's own KILL and
// INF buttons stay as they were.
TEST_F (DubGesturesTest, DubItKillsAfterOneEchoAndFreezesThreeMillisecondsLater)
{
    struct Row
    {
        float delayMs;
        int killAfterMs;
    };
    const Row rows[] = { { 50.0f, 100 }, { 375.0f, 375 }, { 1999.9f, 1999 }, { 1.0f, 100 }, { 100.9f, 100 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.delayMs);
        delay().setTime (row.delayMs);
        delay().feedbackGlide.store (0.7f);

        deck (0).onDub (true);
        EXPECT_TRUE (delay().send1.load());
        EXPECT_FALSE (delay().send2.load());

        clock->advance (row.killAfterMs - 1);
        EXPECT_FALSE (killed (mid));
        EXPECT_FALSE (killed (high));

        clock->advance (1);
        EXPECT_TRUE (midAndHighKilled());
        EXPECT_FALSE (killed (0));
        EXPECT_FALSE (killed (1));
        EXPECT_FALSE (infinite());

        clock->advance (2);
        EXPECT_FALSE (infinite());
        clock->advance (1);
        EXPECT_TRUE (infinite());
        EXPECT_FLOAT_EQ (delay().feedbackGlide.load(), 0.05f);
        EXPECT_EQ (clock->pendingCount(), 0u);

        EXPECT_FALSE (deck (0).killButton.getToggleState());
        EXPECT_FALSE (deck (0).infiniteButton.getToggleState());

        // Back to idle for the next row.
        deck (0).onDub (false);
        clock->advance (100);
        EXPECT_FALSE (midAndHighKilled());
        EXPECT_FALSE (infinite());
        EXPECT_FALSE (delay().send1.load());
    }
}

// Deck 2 uses its own send and knob; the send knob goes to full with an
// asynchronous notification and stays there when DUB IT is switched off.
TEST_F (DubGesturesTest, DubItTurnsTheDecksSendOnAtFullAndOffLeavesTheKnob)
{
    delay().setTime (375.0f);
    auto& knob = deck (1).delaySendKnob->slider;
    knob.setValue (0.25, juce::dontSendNotification);

    deck (1).onDub (true);
    EXPECT_TRUE (delay().send2.load());
    EXPECT_FALSE (delay().send1.load());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return knob.getValue() == 1.0; }));
    EXPECT_EQ (deck (1).delaySendKnob->valueLabel.getText(), "100%");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return delay().send2Level.load() == 1.0f; })) << "the send level follows its knob";
    EXPECT_DOUBLE_EQ (deck (0).delaySendKnob->slider.getValue(), 1.0);

    clock->advance (400);
    deck (1).onDub (false);
    EXPECT_FALSE (delay().send2.load());
    clock->advance (100);
    pumpMessages (20);
    EXPECT_DOUBLE_EQ (knob.getValue(), 1.0);
}

// Off 50 ms after on: the kill never comes. 30 ms after the release INF is
// cleared (the glide only changes when INF was on), 30 ms later MID and
// HIGH come back.
TEST_F (DubGesturesTest, DubItOffUnwindsInTimedSteps)
{
    struct Row
    {
        const char* name;
        int onForMs;
        bool killedAtRelease, infiniteAtRelease;
        float glideAfter;
    };
    const Row rows[] = { { "released before the kill", 50, false, false, 0.7f },
                         { "released while frozen", 500, true, true, 2.2f } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        delay().setTime (375.0f);
        delay().feedbackGlide.store (0.7f);

        main->runDubSequence (true, true);
        clock->advance (row.onForMs);
        EXPECT_FLOAT_EQ (delay().feedbackGlide.load(), row.infiniteAtRelease ? 0.05f : 0.7f);
        EXPECT_EQ (midAndHighKilled(), row.killedAtRelease);
        EXPECT_EQ (infinite(), row.infiniteAtRelease);

        main->runDubSequence (false, true);
        EXPECT_FALSE (delay().send1.load());
        clock->advance (29);
        EXPECT_EQ (infinite(), row.infiniteAtRelease);
        EXPECT_EQ (midAndHighKilled(), row.killedAtRelease);

        clock->advance (1);
        EXPECT_FALSE (infinite());
        EXPECT_FLOAT_EQ (delay().feedbackGlide.load(), row.glideAfter);
        EXPECT_EQ (midAndHighKilled(), row.killedAtRelease);

        clock->advance (29);
        EXPECT_EQ (midAndHighKilled(), row.killedAtRelease);
        clock->advance (1);
        EXPECT_FALSE (killed (mid));
        EXPECT_FALSE (killed (high));

        // Nothing of the first press is still waiting.
        clock->advance (3000);
        EXPECT_FALSE (midAndHighKilled());
        EXPECT_FALSE (infinite());
        EXPECT_EQ (clock->pendingCount(), 0u);
    }
}

// One counter for both decks: deck 2's press abandons deck 1's kill, and
// the kill and INF follow deck 2's timing; both sends stay on.
TEST_F (DubGesturesTest, DeckTwosDubItCancelsDeckOnesPendingSteps)
{
    delay().setTime (375.0f);
    deck (0).onDub (true);
    clock->advance (200);
    deck (1).onDub (true);

    clock->advance (374); // t = 574: deck 1's kill (t = 375) did nothing
    EXPECT_FALSE (killed (mid));
    EXPECT_FALSE (killed (high));
    clock->advance (1);
    EXPECT_TRUE (midAndHighKilled());
    EXPECT_FALSE (infinite());
    clock->advance (3);
    EXPECT_TRUE (infinite());
    EXPECT_TRUE (delay().send1.load());
    EXPECT_TRUE (delay().send2.load());

    // Switching deck 1 off unwinds the shared kill and INF; deck 2's send
    // stays on.
    deck (0).onDub (false);
    clock->advance (60);
    EXPECT_FALSE (midAndHighKilled());
    EXPECT_FALSE (infinite());
    EXPECT_TRUE (delay().send2.load());
}

// A newer press abandons the release steps of an older one: the kill and INF
// stay as the newer sequence sets them.
TEST_F (DubGesturesTest, PressDuringTheReleaseAbandonsTheReleaseSteps)
{
    delay().setTime (375.0f);
    main->runDubSequence (true, true);
    clock->advance (400);
    ASSERT_TRUE (infinite());

    main->runDubSequence (false, true);
    clock->advance (10);
    main->runDubSequence (true, true);
    clock->advance (300);
    EXPECT_TRUE (infinite());
    EXPECT_TRUE (midAndHighKilled());
    EXPECT_TRUE (delay().send1.load());
}

// A delay time that is not a number waits the shortest time.
TEST_F (DubGesturesTest, DubItWithoutAUsableDelayTimeWaitsTheMinimum)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -5.0f })
    {
        SCOPED_TRACE (bad);
        delay().delayMs.store (bad);
        main->runDubSequence (true, false);
        clock->advance (99);
        EXPECT_FALSE (midAndHighKilled());
        clock->advance (1);
        EXPECT_TRUE (midAndHighKilled());
        main->runDubSequence (false, false);
        clock->advance (100);
    }
}

//==============================================================================
// THROW

struct ReverbState
{
    float wet;
    bool throwing, on1, on2;
    float level1, level2;

    bool operator== (const ReverbState& o) const
    {
        return wet == o.wet && throwing == o.throwing && on1 == o.on1 && on2 == o.on2 && level1 == o.level1
               && level2 == o.level2;
    }
};

std::ostream& operator<< (std::ostream& os, const ReverbState& s)
{
    return os << "wet " << s.wet << (s.throwing ? " throwing" : "") << ", send 1 " << (s.on1 ? "on " : "off ")
              << s.level1 << ", send 2 " << (s.on2 ? "on " : "off ") << s.level2;
}

class ThrowTest : public DubGesturesTest
{
protected:
    ReverbState state()
    {
        auto& r = reverb();
        return { r.wetLevel.load(), r.throwActive.load(), r.deck1SendOn.load(), r.deck2SendOn.load(),
                 r.deck1Send.load(), r.deck2Send.load() };
    }

    void setState (const ReverbState& s)
    {
        auto& r = reverb();
        r.wetLevel.store (s.wet);
        r.throwActive.store (s.throwing);
        r.deck1SendOn.store (s.on1);
        r.deck2SendOn.store (s.on2);
        r.deck1Send.store (s.level1);
        r.deck2Send.store (s.level2);
    }

    bool heldState() // both sends on at 0.3, the wash on, wet at least 0.7
    {
        const auto s = state();
        return s.throwing && s.on1 && s.on2 && s.level1 == 0.3f && s.level2 == 0.3f && s.wet >= 0.7f;
    }

    double mixShown() { return main->getReverbPanel()->mixKnob->slider.getValue(); }

    // The reverb output as the tail watcher reads it.
    void output (float level) { reverb().returnLevel.store (level); }
};

// A press raises the wet level to 0.7 (a higher one is kept), sends both
// decks at 0.3 and shows it on the reverb panel.
TEST_F (ThrowTest, PressRaisesTheWetLevelAndSendsBothDecks)
{
    struct Row
    {
        float wet, held;
    };
    for (const auto& row : { Row { 0.5f, 0.7f }, Row { 0.9f, 0.9f }, Row { 0.7f, 0.7f }, Row { 0.0f, 0.7f } })
    {
        SCOPED_TRACE (row.wet);
        setState ({ row.wet, false, false, true, 0.8f, 0.6f });
        deck (0).onThrow (true);
        EXPECT_EQ (state(), (ReverbState { row.held, true, true, true, 0.3f, 0.3f }));
        EXPECT_NEAR (mixShown(), row.held, 1.0e-6);
        EXPECT_TRUE (main->getReverbPanel()->send1Button.getToggleState());

        deck (0).onThrow (false);
        output (0.0f);
        clock->advance (600);
        EXPECT_EQ (state(), (ReverbState { row.wet, false, false, true, 0.8f, 0.6f }));
    }
}

// The release gives the sends back at once and the wet level on the fourth
// consecutive quiet 150 ms tick; a loud tick (0.003 counts as loud) or an
// output that is not a number starts the count again.
TEST_F (ThrowTest, ReleaseRestoresSendsAtOnceAndTheWetLevelWhenTheTailIsQuiet)
{
    const ReverbState before { 0.5f, false, false, false, 0.8f, 0.2f };
    setState (before);
    deck (1).onThrow (true);
    deck (1).onThrow (false);

    auto afterRelease = before;
    afterRelease.wet = 0.7f;
    EXPECT_EQ (state(), afterRelease);
    EXPECT_NEAR (mixShown(), 0.7, 1.0e-6);
    EXPECT_FALSE (main->getReverbPanel()->send1Button.getToggleState());

    // Output per tick, and whether the wet level is back after it.
    struct Tick
    {
        float level;
        bool restored;
    };
    const Tick ticks[] = { { 0.001f, false }, { 0.0f, false }, { 0.003f, false }, { 0.0029f, false },
                           { 0.0f, false }, { std::numeric_limits<float>::quiet_NaN(), false },
                           { 0.0f, false }, { 0.0f, false }, { 0.0f, false }, { 0.002f, true } };
    int n = 0;
    for (const auto& t : ticks)
    {
        SCOPED_TRACE (++n);
        output (t.level);
        clock->advance (149);
        EXPECT_FLOAT_EQ (reverb().wetLevel.load(), 0.7f);
        clock->advance (1);
        EXPECT_FLOAT_EQ (reverb().wetLevel.load(), t.restored ? 0.5f : 0.7f);
    }
    EXPECT_EQ (state(), before);
    EXPECT_NEAR (mixShown(), 0.5, 1.0e-6);
    EXPECT_EQ (main->getDubGestures().getTailWatcher(), nullptr);
    EXPECT_EQ (clock->pendingCount(), 0u);
}

// At the earliest 600 ms after the release.
TEST_F (ThrowTest, AQuietTailGivesTheWetLevelBackAfterSixHundredMilliseconds)
{
    setState ({ 0.45f, false, true, false, 1.0f, 1.0f });
    output (0.0f);
    main->reverbThrow (true);
    main->reverbThrow (false);
    clock->advance (599);
    EXPECT_FLOAT_EQ (reverb().wetLevel.load(), 0.7f);
    clock->advance (1);
    EXPECT_FLOAT_EQ (reverb().wetLevel.load(), 0.45f);
}

// Presses (P) and releases (R) in any overlap leave the reverb as it was
// before the first press: a release without a hold does nothing, only the
// last of overlapping holds restores, and a press while a tail is watched
// keeps the wet level that watch was to restore. While any THROW is held the
// reverb stays thrown.
TEST_F (ThrowTest, OverlappingOrUnpairedPressesLeaveTheStateAsBefore)
{
    struct Row
    {
        const char* name;
        const char* events; // P press, R release, w a quiet 300 ms
    };
    const Row rows[] = {
        { "release without a press", "R" },
        { "two releases after one press", "PRR" },
        { "overlapping holds on both decks", "PPRR" },
        { "overlapping holds, a stray release at the end", "PPRRR" },
        { "a new press while the tail is watched", "PRwPwwwwwR" },
        { "a new overlapping hold while the tail is watched", "PRwPPwRwwwR" },
    };
    const ReverbState before { 0.5f, false, true, false, 0.8f, 0.2f };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        setState (before);
        output (0.0f);
        int holds = 0;
        for (const char* e = row.events; *e != 0; ++e)
        {
            SCOPED_TRACE (e - row.events);
            if (*e == 'P')
            {
                main->reverbThrow (true);
                ++holds;
            }
            else if (*e == 'R')
            {
                main->reverbThrow (false);
                holds = juce::jmax (0, holds - 1);
            }
            else
            {
                clock->advance (300);
            }
            EXPECT_EQ (main->getDubGestures().getThrowHolds(), holds);
            if (holds > 0)
                EXPECT_TRUE (heldState()) << state();
        }

        // While the last tail is watched the sends are already back.
        auto sendsBack = before;
        sendsBack.wet = state().wet;
        EXPECT_EQ (state(), sendsBack);

        clock->advance (600);
        EXPECT_EQ (state(), before);
        EXPECT_EQ (main->getDubGestures().getTailWatcher(), nullptr);
        EXPECT_EQ (clock->pendingCount(), 0u);
    }
}

// Values the processor should never hold are not carried back: a send level
// above 1 comes back limited, a wet level that is not a number as the
// start-up level.
TEST_F (ThrowTest, OutOfRangeValuesAreNotGivenBack)
{
    setState ({ std::numeric_limits<float>::quiet_NaN(), false, true, true, 1.7f,
                std::numeric_limits<float>::infinity() });
    output (0.0f);
    main->reverbThrow (true);
    EXPECT_FLOAT_EQ (reverb().wetLevel.load(), 0.7f);
    main->reverbThrow (false);
    clock->advance (600);
    EXPECT_EQ (state(), (ReverbState { 0.45f, false, true, true, 1.0f, 1.0f }));
}

//==============================================================================
// Lifetime and the real clock

// The framework's timers: an action runs no earlier than asked, and not at
// all once its scheduler is gone.
TEST (TimerDubScheduler, RunsNoEarlierThanAskedAndNeverAfterItIsGone)
{
    int runs = 0;
    juce::uint32 ranAt = 0;
    const auto start = juce::Time::getMillisecondCounter();
    {
        TimerDubScheduler scheduler;
        scheduler.after (40, [&]
        {
            ++runs;
            ranAt = juce::Time::getMillisecondCounter();
        });
        EXPECT_TRUE (pumpMessagesUntil ([&] { return runs == 1; }));
        EXPECT_GE (ranAt - start, 40u);

        scheduler.after (20, [&] { ++runs; });
    }
    pumpMessages (120);
    EXPECT_EQ (runs, 1);
}

using DubGesturesRealClock = MainFixture;

// The deck callbacks reach the gestures on the real timers.
TEST_F (DubGesturesRealClock, DeckCallbacksRunDubIt)
{
    engine().mainDelay.setTime (50.0f);
    deck (1).onDub (true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return engine().mainDelay.hold.load(); }));
    EXPECT_TRUE (engine().crossover.bandKill[(size_t) mid].load());
    EXPECT_TRUE (engine().crossover.bandKill[(size_t) high].load());
    deck (1).onDub (false);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! engine().crossover.bandKill[(size_t) high].load(); }));
    EXPECT_FALSE (engine().mainDelay.hold.load());
}

//==============================================================================
using DubGesturesRealtime = LookTest;

// The engine renders on its own thread while DUB IT and THROW run through
// every step on both decks: the audio thread neither allocates, frees nor
// locks, and its output stays finite.
TEST_F (DubGesturesRealtime, AudioThreadStaysCleanWhileGesturesRun)
{
    EngineHarness h (48000.0, 256);
    TempFolder folder;
    ASSERT_TRUE (playOnDeck1 (h, folder, makeSine (330.0, 48000.0, 48000 * 4, 0.5f)));
    ReverbPanel reverbPanel (h->reverb);
    auto owned = std::make_unique<ManualScheduler>();
    auto* clock = owned.get();
    DubGestures gestures (*h, nullptr, nullptr, &reverbPanel, std::move (owned));
    h->mainDelay.setTime (120.0f);

    const auto run = renderOnAudioThreadWhile (h, [&]
    {
        for (int round = 0; round < 12; ++round)
        {
            const bool deck1 = (round % 2) == 0;
            gestures.runDubSequence (true, deck1);
            gestures.reverbThrow (true);
            for (int step = 0; step < 10; ++step)
            {
                clock->advance (20);
                pumpMessages (2);
            }
            gestures.reverbThrow (false);
            gestures.runDubSequence (false, deck1);
            for (int step = 0; step < 10; ++step)
            {
                clock->advance (40);
                pumpMessages (2);
            }
        }
    });
    expectAudioThreadClean (run);
    EXPECT_TRUE (run.finite);
}
} // namespace
