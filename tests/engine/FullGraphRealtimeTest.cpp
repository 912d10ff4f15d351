#include "support/FullGraphScene.h"
#include "support/PlayerHelpers.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vxm::test;

namespace
{
constexpr double graphRate = 48000.0;

// What the scene is expected to have put to work while a test rendered.
struct StagesSeen
{
    bool tapeStop = false, spinBack = false, siren = false, pads = false, reverb = false, delay = false, splitCue = false;
    bool mic = false, lines = false, radio = false, recording = false;

    void look (AudioEngine& e)
    {
        tapeStop = tapeStop || e.stopActive[1].load();
        spinBack = spinBack || e.spinActive[0].load();
        siren = siren || e.siren.isSounding();
        pads = pads || e.samplePlayer.anyPlaying();
        reverb = reverb || e.reverbMeter.load() > 0.001f;
        delay = delay || e.delayMeter.load() > 0.001f;
        splitCue = splitCue || e.cueMode.load() == 1;
        mic = mic || e.inputs.micLevel.load() > 0.01f;
        lines = lines || (e.inputs.line1Level.load() > 0.01f && e.inputs.line2Level.load() > 0.01f);
        radio = radio || (e.radioMode.load() && e.radioDisplayLevel.load() > 0.01f);
        recording = recording || (e.masterRecorder.totalFrames.load() > 0 && e.stemRecorders[1].totalFrames.load() > 0);
    }

    void expectAll() const
    {
        EXPECT_TRUE (tapeStop);
        EXPECT_TRUE (spinBack);
        EXPECT_TRUE (siren);
        EXPECT_TRUE (pads);
        EXPECT_TRUE (reverb);
        EXPECT_TRUE (delay);
        EXPECT_TRUE (splitCue);
        EXPECT_TRUE (mic);
        EXPECT_TRUE (lines);
        EXPECT_TRUE (radio);
        EXPECT_TRUE (recording);
    }
};
} // namespace

// Every stage at once with the knobs moving, the tape stop and spin-back
// cycling, new crossover kernels and a track swapped in: the callback
// allocates and frees nothing and takes no lock, whatever the block length.
TEST (FullGraphRealtime, NoAllocationOrLockWithEveryStageRunningAndParametersMoving)
{
    struct Case { int block; double seconds; };
    for (const Case c : { Case { 256, 13.0 }, Case { 64, 4.0 }, Case { 1024, 4.0 } })
    {
        SCOPED_TRACE (c.block);
        FullGraphScene scene (graphRate, c.block);
        auto& e = scene.engine();
        juce::AudioBuffer<float> out (2, c.block);
        std::size_t allocations = 0, frees = 0, locks = 0;
        double firstFault = -1.0;
        float loudest = 0.0f;
        bool finite = true;
        StagesSeen seen;

        const auto total = (juce::int64) (c.seconds * graphRate);
        for (juce::int64 done = 0; done < total; done += c.block)
        {
            scene.moveParameters (done);
            scene.deliverInput (c.block);
            out.clear();
            {
                RealtimeGuard guard;
                scene.renderBlock (out, c.block);
                if ((guard.allocations() != 0 || guard.frees() != 0 || guard.locks() != 0) && firstFault < 0.0)
                    firstFault = (double) done / graphRate;
                allocations += guard.allocations();
                frees += guard.frees();
                locks += guard.locks();
            }
            finite = finite && ! hasNonFinite (out);
            loudest = juce::jmax (loudest, out.getMagnitude (0, c.block));
            seen.look (e);
        }

        EXPECT_EQ (allocations, 0u) << "first at " << firstFault << " s";
        EXPECT_EQ (frees, 0u) << "first at " << firstFault << " s";
        EXPECT_EQ (locks, 0u) << "first at " << firstFault << " s";
        EXPECT_TRUE (finite);
        EXPECT_GT (loudest, 0.1f);
        EXPECT_TRUE (e.crossover.isFirReady());
        if (c.seconds > 10.0)
            seen.expectAll();
    }
}

// The device may hand over a block longer than the one prepared: the engine
// renders it in pieces, still without allocating.
TEST (FullGraphRealtime, LongerDeviceBlocksAreRenderedInPiecesWithoutAllocating)
{
    FullGraphScene scene (graphRate, 256);
    juce::AudioBuffer<float> out (2, 1000);
    std::size_t allocations = 0, frees = 0, locks = 0;
    for (juce::int64 done = 0; done < (juce::int64) graphRate; done += 1000)
    {
        scene.moveParameters (done);
        scene.deliverInput (1000);
        out.clear();
        RealtimeGuard guard;
        scene.renderBlock (out, 1000);
        allocations += guard.allocations();
        frees += guard.frees();
        locks += guard.locks();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (frees, 0u);
    EXPECT_EQ (locks, 0u);
    EXPECT_FALSE (hasNonFinite (out));
}

// The program's threads for real: the audio thread renders flat out while the
// message thread moves every parameter, designs coefficients and kernels,
// runs the players' and the shell's timers, feeds the radio and swaps a
// track, and the input device's thread delivers the microphone and lines.
// Built with the thread sanitizer (scripts/test does), any data race between
// them fails the run; without it the test still shows that the hand-overs
// hold together.
TEST (FullGraphRace, MessageThreadWritesParametersWhileAnotherThreadRenders)
{
    constexpr int block = 256;
    FullGraphScene scene (graphRate, block);
    const auto total = (juce::int64) (11.0 * graphRate);
    std::atomic<juce::int64> rendered { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> out (2, block);
        for (juce::int64 done = 0; done < total; done += block)
        {
            out.clear();
            scene.renderBlock (out, block);
            if (hasNonFinite (out))
                finite.store (false);
            rendered.store (done + block);
        }
    });

    // The input device keeps about a block ahead of the engine.
    std::thread device ([&]
    {
        juce::int64 delivered = 0;
        while (rendered.load() < total)
        {
            if (delivered < rendered.load() + 2 * block)
            {
                scene.deliverInput (block);
                delivered += block;
            }
            else
            {
                std::this_thread::yield();
            }
        }
    });

    while (rendered.load() < total)
    {
        scene.moveParameters (rendered.load());
        pumpMessages (1);
    }
    audio.join();
    device.join();

    EXPECT_TRUE (finite.load());
}
