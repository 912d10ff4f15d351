#pragma once

#include "dsp/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

// Automatic feedback suppression for the microphone: watches the signal with
// a 1024-point FFT every 256 samples, puts narrow notches (Q 30) on peaks that
// stand far above the mean and keep coming back, and soft-limits the result.
class FeedbackKiller
{
public:
    static constexpr int fftOrder = 10;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int hopSize = 256;
    static constexpr int numNotches = 6;
    static constexpr int holdSamples = 61440;

    struct Notch
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;
        float frequency = 0.0f;
        float target = 0.0f; // depth the slot moves towards, 0 or 1
        float depth = 0.0f;  // share of the notched signal; below 0.001 skipped
        int holdCounter = 0; // samples since the last trigger
        double sampleRate = 48000.0;
    };

    FeedbackKiller();

    std::atomic<bool> enabled { false };
    std::atomic<int> mode { 1 }; // 0 LOW, 1 MEDIUM, 2 HIGH

    // Before the audio callback runs; clears every notch and the analysis.
    void prepare (double newSampleRate);
    bool isReady() const noexcept { return fft.size() == fftSize; }

    // A second-order section (b0, b1, b2, a1, a2, then its two states) that
    // runs on the samples just before the notches, inside their pass, so its
    // chain of steps overlaps theirs. Gives the same samples as running it
    // alone over the block first, states included.
    struct LeadSection
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;
    };

    // Audio thread: processes a block of the microphone in place, after the
    // lead section where one is given.
    void process (float* samples, int numSamples, LeadSection* lead = nullptr) noexcept;

    static float ratioForMode (int mode) noexcept;
    static float ceilingForMode (int mode) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    float getBinHz() const noexcept { return binHz; }
    // First and last FFT bin searched for howls.
    int getLowestBin() const noexcept { return scanLow; }
    int getHighestBin() const noexcept { return scanHigh; }
    const Notch& getNotch (int index) const noexcept { return notches[(size_t) index]; }

private:
    // The lead, where given, runs on samples [leadFrom, leadTo) of the run
    // and leaves them in filtered; leadFrom is 0 or 1, leadTo at most
    // numSamples + 1 (a sample already filtered passes it unchanged).
    struct LeadRun
    {
        LeadSection* section = nullptr;
        int from = 0, to = 0;
        float* filtered = nullptr;
    };
    void runNotches (float* samples, int numSamples, float ceiling, const LeadRun& lead) noexcept;
    void runAllSlots (float* samples, int numSamples, float ceiling, const LeadRun& lead) noexcept;
    void remember (const float* samples, int count) noexcept;
    template <int numActive>
    void runNotches (float* samples, int numSamples, float ceiling, Notch* const* active) noexcept;
    void analyse (float ratio) noexcept;
    void trigger (float frequency) noexcept;
    static void design (Notch& n, float frequency) noexcept;

    double sampleRate = 48000.0;
    float binHz = 48000.0f / (float) fftSize;
    int scanLow = 3, scanHigh = 168;

    vxm::RealFft fft;
    std::array<float, fftSize> history {};
    std::array<float, fftSize> fftData {};
    std::array<float, fftSize + 2> spectrum {}; // real parts, then imaginary parts
    std::array<float, 2 * fftSize> fftScratch {};
    std::array<float, fftSize / 2 + 1> power {};
    std::array<float, fftSize> window {};
    std::array<int, fftSize / 2 + 1> peakCount {};
    int historyPos = 0;
    int hopCounter = 0;
    std::array<Notch, numNotches> notches {};
    float outputEnvelope = 0.0f;
};
