#pragma once

#include <array>
#include <chrono>

// Wall time spent in each stage of the audio callback, for the benchmarks
// that trace a slow block back to its stage. The callback marks the end of
// each stage only when a clock is attached; reading the steady clock makes
// no system call.
class StageClock
{
public:
    enum Stage
    {
        inputs,
        deck1,
        deck2,
        cue,
        crossover,
        delayInputs,
        pads,
        siren,
        eq,
        mic,
        delays,
        reverb,
        master,
        limiter,
        recorders,
        cueOutput,
        numStages
    };

    static const char* name (int stage) noexcept
    {
        static constexpr const char* names[numStages] = { "inputs", "deck1",  "deck2",  "cue",    "crossover", "delayInputs",
                                                          "pads",   "siren",  "eq",     "mic",    "delays",    "reverb",
                                                          "master", "limiter", "recorders", "cueOutput" };
        return stage >= 0 && stage < numStages ? names[stage] : "?";
    }

    // Before a callback: clears the sums.
    void reset() noexcept { seconds.fill (0.0); }

    // Audio thread: the stage that just ended, since the last mark or start.
    void start() noexcept { last = Clock::now(); }
    void mark (Stage s) noexcept
    {
        const auto now = Clock::now();
        seconds[(size_t) s] += std::chrono::duration<double> (now - last).count();
        last = now;
    }

    double stageSeconds (int s) const noexcept { return seconds[(size_t) s]; }
    int longestStage() const noexcept
    {
        int best = 0;
        for (int s = 1; s < numStages; ++s)
            if (seconds[(size_t) s] > seconds[(size_t) best])
                best = s;
        return best;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::array<double, numStages> seconds {};
    Clock::time_point last {};
};
