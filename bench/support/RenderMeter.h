#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>

// Times audio callbacks one block at a time: CPU time of the calling thread
// for throughput, wall time for the worst block (a deadline is wall time).
namespace vxm::bench
{
class RenderMeter
{
public:
    RenderMeter (double sampleRate, int blockSize) : rate (sampleRate), block (blockSize) {}

    void begin() noexcept
    {
        cpuStart = threadCpuSeconds();
        wallStart = std::chrono::steady_clock::now();
    }

    void end (int numSamples) noexcept
    {
        const auto wallEnd = std::chrono::steady_clock::now();
        const double cpu = threadCpuSeconds() - cpuStart;
        last = std::chrono::duration<double> (wallEnd - wallStart).count();
        cpuTotal += cpu;
        wallTotal += last;
        worst = std::max (worst, last);
        samples += numSamples;
        ++blocks;
    }

    double lastBlockSeconds() const noexcept { return last; }
    long long samplesRendered() const noexcept { return samples; }
    long long blocksRendered() const noexcept { return blocks; }

    // Samples rendered per second of CPU time.
    double samplesPerSecond() const noexcept { return cpuTotal > 0.0 ? (double) samples / cpuTotal : 0.0; }
    // Seconds of audio per second of CPU time.
    double realTimeFactor() const noexcept { return samplesPerSecond() / rate; }
    double meanBlockSeconds() const noexcept { return blocks > 0 ? wallTotal / (double) blocks : 0.0; }
    double worstBlockSeconds() const noexcept { return worst; }
    double deadlineSeconds() const noexcept { return block / rate; }
    double worstOfDeadline() const noexcept { return worst / deadlineSeconds(); }

private:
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
    double last = 0.0, cpuTotal = 0.0, wallTotal = 0.0, worst = 0.0;
    long long samples = 0, blocks = 0;
};
} // namespace vxm::bench
