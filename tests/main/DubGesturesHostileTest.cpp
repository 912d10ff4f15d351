#include "look/LookTestSupport.h"
#include "main/MainComponent.h"
#include "support/Fixtures.h"
#include "support/PlayerHelpers.h"

#include <gtest/gtest.h>

using namespace vxm::test;

// Under the sanitizers: a DUB IT step or a tail tick reaching a deleted
// component would show as a use after free.
TEST (HostileDubGestures, StepsPendingOnTheRealTimersDieWithTheMainComponent)
{
    TempHome home;
    LookStateGuard look;
    {
        auto main = std::make_unique<MainComponent>();
        main->getEngine().mainDelay.setTime (120.0f);
        main->runDubSequence (true, true);
        main->runDubSequence (true, false);
        main->reverbThrow (true);
        main->reverbThrow (false);
        pumpMessages (30);
    }
    // The kill, INF and the tail ticks would all have come due by now.
    pumpMessages (500);
    SUCCEED();
}

// A scheduler replaced while steps wait on it takes those steps with it.
TEST (HostileDubGestures, StepsOfAReplacedSchedulerNeverRun)
{
    TempHome home;
    LookStateGuard look;
    auto main = std::make_unique<MainComponent>();
    auto& engine = main->getEngine();
    engine.mainDelay.setTime (50.0f);
    main->runDubSequence (true, true);
    main->getDubGestures().setScheduler (std::make_unique<TimerDubScheduler>());
    pumpMessages (300);
    EXPECT_FALSE (engine.crossover.bandKill[2].load());
    EXPECT_FALSE (engine.mainDelay.hold.load());
}
