#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// Resonant low-pass / high-pass sweep of a deck; the reverb's return filter is
// one too. Cutoff and resonance glide towards their targets in 16-sample steps.
class FilterSweepEffect
{
public:
    FilterSweepEffect();

    juce::dsp::IIR::Filter<float> filterLeft, filterRight;
    std::atomic<float> cutoffHz { 20000.0f };
    std::atomic<float> q { 0.707f };
    float currentCutoff = 20000.0f; // audio thread
    float currentQ = 0.707f;        // audio thread
    double sampleRate = 44100.0;
    std::atomic<bool> enabled { false };
    std::atomic<bool> highpass { false };
    std::atomic<bool> coeffsDirty { false };
    std::atomic<bool> resetState { false };
    std::atomic<float> targetCutoff { 20000.0f };
    std::atomic<float> targetQ { 0.707f };

    void prepare (const juce::dsp::ProcessSpec& setup);
    void process (juce::dsp::AudioBlock<float> block) noexcept;
    // Two decks' sweeps side by side in one pass, each sounding exactly as its
    // own process would.
    static void processPair (FilterSweepEffect& a, juce::dsp::AudioBlock<float> blockA, FilterSweepEffect& b,
                             juce::dsp::AudioBlock<float> blockB) noexcept;

    // Message thread: write the shown value and the target together; with
    // jump the next block starts at the new value instead of gliding.
    void setCutoff (float hz, bool jump = false) noexcept;
    void setResonance (float newQ, bool jump = false) noexcept;

    static constexpr int stepLength = 16;

private:
    void design (float cutoff, float resonance, bool isHighpass) noexcept;
    // Takes the block's targets and pending jumps; false while off.
    bool startBlock() noexcept;
    template <int decks>
    static void render (FilterSweepEffect* const* fx, const juce::dsp::AudioBlock<float>* blocks) noexcept;
    void clearState() noexcept;

    // The filters hold the coefficients; the render steps this state inline
    // (left s1, s2, right s1, s2), as the filters' own per-sample step does.
    float state[4] {};
    // The targets taken at the start of the block being rendered.
    float blockCutoff = 20000.0f, blockQ = 0.707f;
    bool blockHighpass = false;
    // What the coefficients were last worked out from: a settled glide asks
    // for the same ones step after step.
    bool designedValid = false;
    float designedCutoff = 0.0f, designedQ = 0.0f;
    bool designedHighpass = false;
    double designedRate = 0.0;

    juce::dsp::IIR::Coefficients<float>::Ptr coefficients;
};
