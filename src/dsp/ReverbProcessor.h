#pragma once

#include "dsp/FilterSweepEffect.h"
#include "dsp/Realtime.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <vector>

// Master spring reverb: two spring tanks (one per side) fed from one mono
// input bus, shaped, widened, optionally washed by THROW, and returned through
// an output filter into the master.
class ReverbProcessor
{
public:
    //==============================================================================
    // One spring: input conditioning and drive, a strike exciter, a chain of
    // short all-pass sections (the chirp), a tone low-pass, an offset blocker
    // and one modulated feedback loop. Stepped one sample at a time.
    class SpringTank
    {
    public:
        static constexpr int maxStages = 128;
        static constexpr int maxStageDelay = 24;

        // A stage keeps its past outputs; its past inputs are the previous
        // stage's outputs (the first stage's are chirpInput).
        struct AllpassStage
        {
            // Aligned so that a stage's runs of four never straddle a cache line.
            alignas (32) float y[maxStageDelay];
            int length;
        };

        SpringTank();

        // Sizes and clears the unit; never called while it is being stepped.
        void prepare (int numStages, int stageDelay, std::uint32_t seed, double rate, double delaySeconds);
        float processSample (float input, float drive, float feedback, float dispersion, float cutoffHz) noexcept;

        // The same as numSamples calls of processSample, with the controls
        // given per sample, but run a stage at a time over short runs of
        // samples: within a run no stage's output feeds its own input.
        void processBlock (const float* input, const float* drive, const float* feedback, const float* dispersion,
                           const float* cutoffHz, float* out, int numSamples) noexcept;

        // Whether the paired chirp may use the 512-bit registers where the
        // processor has them; off, it takes the path of processors without
        // them (so that tests reach both). Never while tanks are stepped.
        static void allowWidestVectors (bool allowed) noexcept;

        // The same for two tanks fed the same controls (the stage's left and
        // right), their chirps interleaved so that neither waits on itself.
        static void processPair (SpringTank& a, SpringTank& b, const float* input, const float* drive, const float* feedback,
                                 const float* dispersion, const float* cutoffHz, float* outA, float* outB,
                                 int numSamples) noexcept;

        AllpassStage stages[maxStages];
        alignas (32) float chirpInput[maxStageDelay];
        // Every stage has the same length and moves in step with the others.
        int stagePosition = 0;
        std::vector<float> line;
        int writeIndex = 0;
        int lineLength = 0;
        float inputLow = 0.0f;
        float inputLowCoef = 0.5f;
        float toneState = 0.0f;
        float toneCoef = 0.5f;
        float hpPrevIn = 0.0f;
        float hpPrevOut = 0.0f;
        float hpPole = 0.995f;
        std::uint32_t modulationSeed = 1;
        float modulationNoise = 0.0f;
        float modulationCoef = 0.0001f;
        float thumpB0 = 0.0f, thumpB2 = 0.0f, thumpA1 = 0.0f, thumpA2 = 0.0f;
        float thumpX1 = 0.0f, thumpX2 = 0.0f, thumpY1 = 0.0f, thumpY2 = 0.0f;
        float thumpEnvelope = 0.0f;
        float thumpDecay = 0.0f;
        float rattleEnvelope = 0.0f;
        float rattleDecay = 0.0f;
        float strikeLevel = 0.0f;
        std::uint32_t strikeSeed = 22222;
        float rattleLow1 = 0.0f;
        float rattleLow1Coef = 0.5f;
        float rattleLow2 = 0.0f;
        float rattleLow2Coef = 0.5f;
        int activeStages = 64;
        float baseDelay = 2469.0f;
        float modulationDepth = 13.0f;
        float feedbackSample = 0.0f;
        double sampleRate = 44100.0;

    private:
        static constexpr int maxSegment = 256;
        struct TapReader;
        struct LineWriter;

        float toneCoefficientFor (float cutoffHz) noexcept;
        // Input conditioning, drive and strike: the all-pass input before feedback.
        float conditionAndExcite (float input, float drive) noexcept;
        void writeLine (float chirped) noexcept;
        float readTap (int writeIndexAfter) noexcept;

        // conditionAndExcite over a run of samples.
        void excite (const float* input, const float* drive, float* out, int numSamples) noexcept;
        float nextStrike() noexcept;
        // Whether the other tank's conditioning and strike are in the very
        // same state, and taking that state over.
        bool excitesLike (const SpringTank& other) const noexcept;
        void takeExciterFrom (const SpringTank& other) noexcept;

        // numSamples (at most maxSegment and every tank's longestSegment) of
        // N tanks fed the same controls: all taps are read before any sample
        // is written, then the chirp runs a stage at a time.
        // `alongside (j)` runs in the loop that writes the line, once per
        // sample after the taps are read, so that its chains overlap the line's.
        template <int N, typename Alongside>
        static void renderSegment (SpringTank* const* tanks, const float* input, const float* drive, const float* feedback,
                                   const float* dispersion, const float* cutoffHz, float* const* out, int numSamples,
                                   Alongside& alongside) noexcept;

        // processPair, with alongside stepped over the taps (its `base` set
        // to each segment's first sample).
        template <typename Alongside>
        static void processPairAlongside (SpringTank& a, SpringTank& b, const float* input, const float* drive,
                                          const float* feedback, const float* dispersion, const float* cutoffHz,
                                          float* outA, float* outB, int numSamples, Alongside& alongside) noexcept;

        friend class ReverbProcessor;

        // Longest run of samples whose loop taps were all written before the
        // run began (0: one sample at a time).
        int longestSegment = 0;
        // The exponentials depend on controls that rarely move: the last
        // inputs, with their results.
        float lastCutoffHz = 0.0f, lastDrive = 0.0f, lastDriveTanh = 0.0f;
    };

    // One-pole low-pass.
    struct OnePole
    {
        float state = 0.0f;
        float coefficient = 0.5f;
    };

    // Direct form I biquad with its history.
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

        float process (float x) noexcept
        {
            const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    ReverbProcessor() = default;

    //==============================================================================
    void prepare (double newSampleRate, int blockSize);

    // Audio thread: adds source x gain into the input bus (nothing when gain is
    // below 0.001 or the block does not fit).
    void addToInput (const juce::AudioBuffer<float>& source, int numSamples, float gain) noexcept;

    // Audio thread: renders the input bus and adds the filtered return into the
    // master block. The engine has already added every source to the bus.
    void processStage (float* const* channels, int numChannels, int startSample, int numSamples) noexcept;

    // Message thread.
    void setRoomSize (float v);
    void setDamping (float v);
    void setWetLevel (float v);
    void setWidth (float v);
    void setDispersion (float v);
    void setDwell (float v);
    void applyInputBands();
    // Strikes both springs at their next block.
    void strike (float level);

    //==============================================================================
    SpringTank tankLeft, tankRight;
    OnePole leftBody, rightBody;
    OnePole leftLow, rightLow;
    double tankSampleRate = 44100.0;
    bool prepared = false;
    int stageDelay = 5;
    std::atomic<double> tankSpread { 0.03 };
    std::atomic<float> dwell { 0.25f };
    std::atomic<float> dispersionAmount { 0.62f };
    std::atomic<float> decayAmount { 0.55f };
    std::atomic<float> toneAmount { 0.35f };
    std::atomic<float> widthAmount { 0.5f };
    std::atomic<float> crashGain { 1.0f };
    vxm::LinearRamp dwellRamp, decayRamp, toneRamp, dispersionRamp;
    juce::AudioBuffer<float> monoInput;
    float dispersion = 0.62f;
    Biquad presenceLeft, presenceRight;
    float throwMix = 0.0f;
    float throwHighPassState = 0.0f;
    std::atomic<bool> throwActive { false };
    std::atomic<float> returnLevel { 0.0f };
    juce::AudioBuffer<float> wetBuffer;
    double sampleRate = 44100.0;
    std::atomic<float> roomSize { 0.92f };
    std::atomic<float> damping { 0.18f };
    std::atomic<float> wetLevel { 0.8f };
    // The wet level is kept as written; the return plays it within 0..1.
    float workingWet() const noexcept { return juce::jlimit (0.0f, 1.0f, wetLevel.load()); }
    vxm::LinearRamp wetRamp;
    std::atomic<float> width { 1.0f };
    // Holds the tail: the springs stop taking input, the loop gain goes to
    // unity and the tone opens so the held sound barely fades.
    std::atomic<bool> freeze { false };
    std::atomic<bool> enabled { true };
    std::atomic<bool> deck1SendOn { false }, deck2SendOn { false };
    std::atomic<float> deck1Send { 1.0f }, deck2Send { 1.0f };
    juce::AudioBuffer<float> inputBus;
    std::atomic<bool> hasInput { false };
    FilterSweepEffect returnFilter;
    std::atomic<bool> bandLow { false }, bandMid { true }, bandTop { true };
    std::atomic<bool> inputHighPassOn { true }, inputLowPassOn { false };
    std::atomic<float> inputHighPassHz { 200.0f }, inputLowPassHz { 4000.0f };
    std::atomic<bool> inputMuted { false };
    float inputHighPassState = 0.0f, inputLowPassState = 0.0f;

private:
    void renderSpan (float* const* channels, int numChannels, int offset, int numSamples, bool withInput) noexcept;

    vxm::LinearRamp freezeRamp;
    // Per-sample controls and taps of one span: input, drive, feedback,
    // all-pass gain, cutoff, left tap, right tap.
    juce::AudioBuffer<float> spanScratch;
    std::atomic<float> pendingStrikeLevel { 0.0f };
    std::atomic<bool> strikePending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbProcessor)
};
