#pragma once

#include "dsp/CrossoverBandNames.h"
#include "dsp/LinearPhaseBank.h"
#include "dsp/Realtime.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

// Four-band isolator on the master mix (SUB, BASS, MID, HIGH) with band
// gains, kills, solos and band meters. Linear-phase mode: three 1023-tap
// low-pass kernels and a dry path delayed by 511 samples. IIR mode: a tree of
// Linkwitz-Riley splits whose branches are all-pass matched, bypassed while
// every band is at unity. A change of mode warms the idle path up and then
// cross-fades to it.
class CrossoverProcessor
{
public:
    static constexpr int numBands = 4;
    static constexpr int numSplits = 3;
    static constexpr int firTaps = 1023;
    static constexpr int firDelay = 511;
    // Buses taken from the master block before the crossover that delayLikeOutput keeps in step.
    static constexpr int numAlignedBuses = 2;
    static constexpr double modeFadeMs = 20.0;
    static constexpr const auto& bandNames = crossoverBandNames;
    static_assert (crossoverBandNames.size() == (size_t) numBands);

    CrossoverProcessor();
    ~CrossoverProcessor();

    // Callback stopped: filters, kernels and buffers for the rate and the
    // largest block.
    void prepare (double newSampleRate, int blockSize);

    // Audio thread, in place; at most two channels are used.
    void process (float* const* channels, int numChannels, int startSample, int numSamples) noexcept;

    // Audio thread, after process() on a block of the same length: delays a
    // bus (0 .. numAlignedBuses - 1) taken from that block before the
    // crossover as the crossover delayed the block, mode changes included,
    // so what is made from the bus follows the output and not the input.
    // nullptr stands for a silent bus. Each bus keeps its own history.
    void delayLikeOutput (int bus, float* const* channels, int numChannels, int numSamples) noexcept;

    // Message thread: designs the six IIR sections and stages them.
    void updateIIRCoefficients();
    // Audio thread: installs staged IIR sections when the flag is free.
    void applyPendingCoefficients() noexcept;
    // Message thread: designs the three kernels and hands them to the audio
    // thread. Returns false, keeping the kernels in use, when memory for
    // new ones cannot be had.
    bool designFIR();

    // The writer's whole job for a split change.
    void setSplitFrequency (int index, float hz);

    bool allBandsKilled() const noexcept;
    bool isFirReady() const noexcept { return firReady.load(); }

    // Windowed-sinc low-pass at splitHz with unit gain at 0 Hz, symmetric
    // around tap firDelay.
    static void designLowPassKernel (float splitHz, double sampleRate, float* taps) noexcept;

    std::array<float, numSplits> splitHz { 90.0f, 200.0f, 4500.0f };
    std::array<std::atomic<float>, numBands> bandGainDb {};
    std::array<std::atomic<bool>, numBands> bandKill {};
    std::array<std::atomic<bool>, numBands> bandSolo {};
    std::array<std::atomic<float>, numBands> bandLevel {};
    std::atomic<bool> firMode { true };
    // Set by the message thread; the audio thread clears the IIR histories at its next block.
    std::atomic<bool> clearHistoryRequest { false };

private:
    using Filter = juce::dsp::IIR::Filter<float>;
    using Section = std::array<float, 5>;
    // LP1, HP1, LP2, HP2, LP3, HP3, then the all-passes at splits 1 and 2.
    static constexpr int numSections = 8;
    using IIRSet = std::array<Section, numSections>;
    // What the last block's output was made of, for delayLikeOutput.
    enum class ModeMix { iir, linearPhase, blend };

    void processChunk (float* const* channels, int numChannels, int startSample, int numSamples) noexcept;
    void beginModeSwitch (bool toLinearPhase) noexcept;
    void processLinearPhase (float* const* channels, int numChannels, int startSample, int numSamples, bool steady) noexcept;
    bool iirAtUnity() const noexcept;
    void runIIRBypass (float* const* channels, int numChannels, int startSample, int numSamples) noexcept;
    void processIIRBands (float* const* channels, int numChannels, int startSample, int numSamples) noexcept;
    void resetIIRHistory() noexcept;
    // Fills the gain curves; true when every band holds one gain all block.
    bool computeGainCurves (int numSamples) noexcept;
    void updateMeters (int numChannels, int numSamples) noexcept;
    void runSections (std::array<Filter, 4>& group, int channel, float* data, int numSamples) noexcept;
    void runAllPass (std::array<Filter, 2>& group, int channel, float* data, int numSamples) noexcept;

    vxm::TryOnceHandOver<IIRSet> iirStaging;
    std::array<juce::dsp::IIR::Coefficients<float>::Ptr, numSections> sharedCoefficients;
    // Per group: channel 0 first and second section, channel 1 first and second.
    std::array<Filter, 4> lowPass1, highPass1, lowPass2, highPass2, lowPass3, highPass3;
    // One section per channel: the all-passes of splits 1 and 2 for what was split off above them.
    std::array<Filter, 2> allPass1, allPass2;

    std::array<float, numBands> bandGain { 1.0f, 1.0f, 1.0f, 1.0f };
    // Each band's gain in dB when last read and its linear value, so that a
    // gain that holds is not converted again every block.
    std::array<float, numBands> lastGainDb { 0.0f, 0.0f, 0.0f, 0.0f };
    std::array<float, numBands> lastGain { 1.0f, 1.0f, 1.0f, 1.0f };
    double sampleRate = 44100.0;
    int maxBlock = 0;
    float rampStep = 1.0f;     // 1 - k of the 2 ms one-pole
    float bypassDecay = 1.0f;  // per-block fall of the band gains while bypassed

    juce::AudioBuffer<float> workBuffer, sumBuffer, gainCurves;

    // Mode changes. modeMix is the linear-phase output's share (0 IIR, 1
    // linear phase); it waits warmLeft samples while the path it heads for
    // runs unheard, then moves by modeStep a sample.
    float modeMix = 1.0f, modeStep = 1.0f;
    bool towardLinearPhase = true;
    int warmLeft = 0;
    ModeMix lastMix = ModeMix::linearPhase;
    int lastMixLength = 0;
    juce::AudioBuffer<float> iirOutput, mixCurve;
    std::array<juce::AudioBuffer<float>, numAlignedBuses> alignRing;
    std::array<int, numAlignedBuses> alignWrite {}, alignSilent {};

    LinearPhaseBank lowPasses;
    std::array<juce::AudioBuffer<float>, numSplits> firBuffer;
    juce::AudioBuffer<float> dryDelay;
    int dryWriteIndex = 0;
    std::atomic<bool> firReady { false };

    JUCE_DECLARE_NON_COPYABLE (CrossoverProcessor)
};
