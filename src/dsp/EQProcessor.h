#pragma once

#include "dsp/Realtime.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

// Third-octave centres of the graphic section, shared with the EQ panel and
// the parameter registry.
inline constexpr std::array<float, 31> graphicEqFrequencies {
    20.0f, 25.0f, 31.5f, 40.0f, 50.0f, 63.0f, 80.0f, 100.0f, 125.0f, 160.0f, 200.0f,
    250.0f, 315.0f, 400.0f, 500.0f, 630.0f, 800.0f, 1000.0f, 1250.0f, 1600.0f, 2000.0f,
    2500.0f, 3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f, 10000.0f, 12500.0f, 16000.0f, 20000.0f
};

struct EqBand
{
    enum Type : juce::int32 { lowShelf = 0, peak = 1, highShelf = 2 };

    juce::int32 type = peak;
    float freqHz = 1000.0f;
    float gainDb = 0.0f;
    float q = 0.707f;
    bool enabled = true;
};

// Master EQ: an 8-band parametric section (low shelf, six peaks, high shelf)
// and a 31-band graphic section. The message thread designs each band's
// biquad and stages it; the audio thread takes staged coefficients with a
// single try per block and runs only the bands that change the sound.
class EQProcessor
{
public:
    static constexpr int numParametric = 8;
    static constexpr int numGraphic = 31;
    static constexpr int numSlots = numParametric + numGraphic;

    template <size_t Size>
    struct Bank
    {
        Bank();
        std::array<juce::dsp::IIR::Filter<float>, Size> filters;
    };
    using ParametricBank = Bank<(size_t) numParametric>;
    using GraphicBank = Bank<(size_t) numGraphic>;

    EQProcessor();

    // Message thread: design the band's biquad from its settings and stage it.
    void makeParametricCoefficients (int band);
    void makeGraphicCoefficients (int band);

    // Moves staged coefficients into the filters. The audio thread passes
    // wait = false and keeps the old curve when the staging flag is busy.
    void applyPendingCoefficients (bool wait) noexcept;

    // Callback still stopped: rate, identity filters, the whole curve applied.
    void prepare (double newSampleRate);

    // Audio thread: the active bands over the master block, in place.
    void process (float* const* channels, int numChannels, int startSample, int numSamples) noexcept;

    bool isBandActive (int slot) const noexcept { return active[(size_t) slot].load(); }

    std::array<EqBand, numParametric> bands;
    ParametricBank parametricL, parametricR;
    std::array<float, numGraphic> graphicGains {};
    GraphicBank graphicL, graphicR;
    bool graphicMode = false;

    // b0, b1, b2, a1, a2 (normalised) per slot, with the slots not yet taken.
    struct Staged
    {
        std::array<std::array<float, 5>, numSlots> coefficients {};
        std::array<bool, numSlots> dirty {};
    };
    vxm::TryOnceHandOver<Staged> staging;

    std::array<std::atomic<bool>, numSlots> active {};
    double sampleRate = 44100.0;
    std::atomic<bool> enabled { true };
    // Set by the message thread; the audio thread, which owns the filter
    // histories, clears them at its next block.
    std::atomic<bool> clearHistoryRequest { false };

    // Gains at or below -100 dB would divide by zero in the design: the
    // deepest cut is held here instead.
    static constexpr float lowestGainDb = -60.0f;

    // One wide vector of the stereo chain: four bands, left and right, with
    // their coefficients and states; -1 in real where the lane holds a band.
    struct WideLanes
    {
        float c[5][8];
        float s1[8], s2[8];
        int band[8], real[8];
    };
    static constexpr int maxWideVectors = (numSlots + 3) / 4;

private:
    // The filters keep their coefficients; the cascade runs every band on
    // both channels sample by sample, with its own state per slot:
    // left s1, s2, right s1, s2.
    std::array<std::array<float, 4>, numSlots> history {};

    // The active chain stays packed into the wide lanes from block to block
    // while the active bands and their coefficients stay: gathering them is
    // most of a short block's cost. While packed, the lanes hold the states
    // and history is brought up to date when the chain is unpacked.
    std::array<WideLanes, (size_t) maxWideVectors> packed {};
    std::array<int, numSlots> packedSlots {};
    int packedCount = 0;
    juce::uint64 packedMask = 0;
    bool packedValid = false;
    bool coefficientsMoved = true;

    void packChain (const float* (*coeffs)[2], const int* slots, int count) noexcept;
    void unpackChain() noexcept;

    void stageSlot (int slot, const std::array<float, 5>& coefficients) noexcept;
    void copyStagedCoefficients (Staged& staged) noexcept;

    JUCE_DECLARE_NON_COPYABLE (EQProcessor)
};
