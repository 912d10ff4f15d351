#include "support/GraphStages.h"
#include "support/RealtimeThread.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <iostream>

// The whole callback with every stage working and parameters moving, at
// 48 kHz in blocks of 64, 256 and 1024, then each stage alone from the same
// scene. Time is the callback's wall time per rendered span; the counters:
//   samples_per_s   samples rendered per second of CPU
//   rtf             seconds of audio per second of CPU
//   mean_us         mean block time
//   worst_us        worst block time (wall clock)
//   deadline_us     the block's length in time
//   worst_of_deadline  worst_us / deadline_us
//   worst_at_s      when the worst block came, in seconds of audio
//   worst_cpu_us    the worst block's CPU time
//   page_faults     pages the thread mapped in the timed blocks
//   realtime_thread 1 when the rendering thread ran at SCHED_FIFO 80
namespace
{
using namespace vxm::bench;

constexpr double rate = 48000.0;
constexpr double seconds = 10.0;
constexpr int blockSizes[] = { 64, 256, 1024 };

void report (benchmark::State& state, const RenderMeter& m)
{
    state.SetIterationTime (m.meanBlockSeconds() * (double) m.blocksRendered());
    state.counters["samples_per_s"] = m.samplesPerSecond();
    state.counters["rtf"] = m.realTimeFactor();
    state.counters["mean_us"] = m.meanBlockSeconds() * 1.0e6;
    state.counters["worst_us"] = m.worstBlockSeconds() * 1.0e6;
    state.counters["deadline_us"] = m.deadlineSeconds() * 1.0e6;
    state.counters["worst_of_deadline"] = m.worstOfDeadline();
    state.counters["worst_at_s"] = m.worstBlockAtSeconds();
    state.counters["worst_cpu_us"] = m.worstBlockCpuSeconds() * 1.0e6;
    state.counters["page_faults"] = (double) m.pageFaults();
    state.counters["meter_us"] = RenderMeter::probeCpuSeconds() * 1.0e6;
}

void fullGraph (benchmark::State& state, int block)
{
    juce::ScopedJuceInitialiser_GUI juce;
    vxm::test::FullGraphScene scene (rate, block);
    // As a device's callback thread runs, where the system allows it.
    const ScopedRealtime realtime (80);
    if (! realtime.isRealtime())
        std::cerr << "real-time priority not allowed (" << realtime.refusedBecause() << "): normal priority\n";
    for (auto _ : state)
        report (state, renderFullGraph (scene, seconds));
    state.counters["realtime_thread"] = realtime.isRealtime() ? 1 : 0;
}

void oneStage (benchmark::State& state, const Stage& stage, int block)
{
    juce::ScopedJuceInitialiser_GUI juce;
    vxm::test::FullGraphScene scene (rate, block);
    const ScopedRealtime realtime (80);
    for (auto _ : state)
        report (state, renderStage (scene, stage, seconds));
    state.counters["realtime_thread"] = realtime.isRealtime() ? 1 : 0;
}

const bool registered = []
{
    for (int block : blockSizes)
        benchmark::RegisterBenchmark (("FullGraph/" + std::to_string (block)).c_str(), fullGraph, block)
            ->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
    for (const auto& stage : graphStages())
        for (int block : blockSizes)
            benchmark::RegisterBenchmark (("Stage/" + stage.name + "/" + std::to_string (block)).c_str(), oneStage, stage, block)
                ->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
    return true;
}();
} // namespace
