#pragma once

#include "engine/StageClock.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <sys/resource.h>

// Times audio callbacks one block at a time: CPU time of the calling thread
// for throughput, wall time for the worst block (a deadline is wall time).
namespace vxm::bench
{
class RenderMeter
{
public:
    RenderMeter (double sampleRate, int blockSize) : rate (sampleRate), block (blockSize) {}

    // The clock the engine marks its stages on (or nullptr).
    void watchStages (StageClock* c) noexcept
    {
        clock = c;
        watched = watched || c != nullptr;
    }

    void begin() noexcept
    {
        if (clock != nullptr)
            clock->reset();
        faultsStart = threadPageFaults (switchesStart);
        cpuStart = threadCpuSeconds();
        wallStart = std::chrono::steady_clock::now();
    }

    void end (int numSamples) noexcept
    {
        const auto wallEnd = std::chrono::steady_clock::now();
        const double cpu = threadCpuSeconds() - cpuStart;
        long switches = 0;
        const long faults = threadPageFaults (switches) - faultsStart;
        switches -= switchesStart;
        faultTotal += faults;
        if (clock != nullptr)
            for (int s = 0; s < StageClock::numStages; ++s)
                stageTotals[(size_t) s] += clock->stageSeconds (s);
        last = std::chrono::duration<double> (wallEnd - wallStart).count();
        cpuTotal += cpu;
        wallTotal += last;
        if (last > worst)
        {
            worst = last;
            worstAt = leadInSamples + samples;
            worstCpu = cpu;
            worstFaults = faults;
            worstSwitches = switches;
            if (clock != nullptr)
                worstStages = *clock;
        }
        samples += numSamples;
        ++blocks;
    }

    // A block rendered before the timed ones (its wall time), kept apart.
    void leadIn (double wallSeconds, int numSamples) noexcept
    {
        leadInWorst = std::max (leadInWorst, wallSeconds);
        leadInSamples += numSamples;
    }
    double leadInWorstSeconds() const noexcept { return leadInWorst; }
    double leadInSeconds() const noexcept { return (double) leadInSamples / rate; }

    double lastBlockSeconds() const noexcept { return last; }
    long long samplesRendered() const noexcept { return samples; }
    long long blocksRendered() const noexcept { return blocks; }

    // Samples rendered per second of CPU time, the meter's own reads taken off.
    double samplesPerSecond() const noexcept
    {
        const double cpu = cpuTotal - (double) blocks * probeCpuSeconds();
        return cpu > 0.0 ? (double) samples / cpu : 0.0;
    }
    // Seconds of audio per second of CPU time.
    double realTimeFactor() const noexcept { return samplesPerSecond() / rate; }
    double meanBlockSeconds() const noexcept { return blocks > 0 ? wallTotal / (double) blocks : 0.0; }
    double worstBlockSeconds() const noexcept { return worst; }
    double deadlineSeconds() const noexcept { return block / rate; }
    double sampleRate() const noexcept { return rate; }
    double worstOfDeadline() const noexcept { return worst / deadlineSeconds(); }
    // The worst block's CPU time: far below its wall time, the thread waited
    // for its core (an interrupt, the host of a virtual machine).
    double worstBlockCpuSeconds() const noexcept { return worstCpu; }
    // Pages the thread mapped (page faults) in the timed blocks, and in the worst.
    long pageFaults() const noexcept { return faultTotal; }
    long worstBlockPageFaults() const noexcept { return worstFaults; }
    // Times the worst block's thread left its core (waits and preemptions the
    // kernel saw; a virtual machine's host taking the core shows none).
    long worstBlockContextSwitches() const noexcept { return worstSwitches; }
    // Seconds of audio rendered before the worst block began.
    double worstBlockAtSeconds() const noexcept { return (double) worstAt / rate; }
    // The worst block's stages (all zero without a clock).
    const StageClock& worstBlockStages() const noexcept { return worstStages; }
    bool hasStages() const noexcept { return watched; }
    // A stage's mean wall time per block, over all the timed blocks.
    double meanStageSeconds (int s) const noexcept
    {
        return blocks > 0 && s >= 0 && s < StageClock::numStages ? stageTotals[(size_t) s] / (double) blocks : 0.0;
    }

    // The CPU time the meter's own clock reads add to each timed block (a
    // thread's CPU clock is a system call, about a microsecond here: some 3%
    // of a 64-frame block); measured once, as the median of empty blocks.
    static double probeCpuSeconds() noexcept
    {
        static const double probe = []
        {
            constexpr int trials = 2001;
            double d[trials];
            for (auto& x : d)
            {
                // The same reads, in the same order, as begin() and end().
                const double a = threadCpuSeconds();
                std::chrono::steady_clock::now();
                std::chrono::steady_clock::now();
                x = threadCpuSeconds() - a;
            }
            std::nth_element (d, d + trials / 2, d + trials);
            return std::max (0.0, d[trials / 2]);
        }();
        return probe;
    }

private:
    static long threadPageFaults (long& contextSwitches) noexcept
    {
        rusage u {};
        getrusage (RUSAGE_THREAD, &u);
        contextSwitches = u.ru_nvcsw + u.ru_nivcsw;
        return u.ru_minflt + u.ru_majflt;
    }

    static double threadCpuSeconds() noexcept
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    double rate;
    int block;
    double cpuStart = 0.0;
    std::chrono::steady_clock::time_point wallStart {};
    double last = 0.0, cpuTotal = 0.0, wallTotal = 0.0, worst = 0.0, worstCpu = 0.0;
    long long samples = 0, blocks = 0, worstAt = 0, leadInSamples = 0;
    double leadInWorst = 0.0;
    long faultsStart = 0, faultTotal = 0, worstFaults = 0, switchesStart = 0, worstSwitches = 0;
    StageClock* clock = nullptr;
    bool watched = false;
    StageClock worstStages;
    std::array<double, StageClock::numStages> stageTotals {};
};
} // namespace vxm::bench
