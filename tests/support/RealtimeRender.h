#pragma once

#include "support/EngineHarness.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <functional>
#include <thread>

namespace vxm::test
{
// What the guard saw on the audio thread while the message thread worked.
struct RealtimeRun
{
    std::size_t allocations = 0, frees = 0, locks = 0, blocks = 0;
    bool finite = true;
};

// Renders one block to get first-block preparation out of the way, then
// renders the engine on its own thread under a RealtimeGuard while work runs
// here on the message thread. Once work returns, the audio thread renders 20
// more blocks to catch up with the last writes before it is stopped. The
// renderer is an EngineHarness or anything else whose renderBlock() renders
// one block and returns it.
template <typename Renderer>
RealtimeRun renderOnAudioThreadWhile (Renderer& h, const std::function<void()>& work)
{
    h.renderBlock();

    std::atomic<bool> stop { false };
    std::atomic<std::size_t> allocations { 0 }, frees { 0 }, locks { 0 }, blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio ([&]
    {
        while (! stop.load())
        {
            RealtimeGuard guard;
            const auto& out = h.renderBlock();
            allocations += guard.allocations();
            frees += guard.frees();
            locks += guard.locks();
            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    if (! std::isfinite (out.getSample (ch, i)))
                        finite = false;
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    work();

    const auto seen = blocks.load();
    while (blocks.load() < seen + 20)
        std::this_thread::yield();
    stop = true;
    audio.join();

    return { allocations.load(), frees.load(), locks.load(), blocks.load(), finite.load() };
}

// The audio thread rendered enough blocks and neither allocated, freed nor locked.
inline void expectAudioThreadClean (const RealtimeRun& run)
{
    EXPECT_GT (run.blocks, 40u);
    EXPECT_EQ (run.allocations, 0u);
    EXPECT_EQ (run.frees, 0u);
    EXPECT_EQ (run.locks, 0u);
}
} // namespace vxm::test
