#pragma once

#include "dsp/FastMath.h"
#include "dsp/Realtime.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// Tape delay: a four-second stereo line with a glided delay time, wow and
// flutter, a saturating filtered feedback path, sample-and-hold wobble, an
// infinite hold and band-limited input. The engine runs four of these (main,
// vinyl stop, siren echo, mic echo).
//
// Parameter fields are written by the message thread; each filter change goes
// through its update function, which designs the coefficients there and hands
// them to the audio thread behind a try-once flag.
class DelayProcessor
{
public:
    DelayProcessor();
    ~DelayProcessor() = default;

    // Coefficients of one normalised biquad (a0 = 1).
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    // Designs; cutoffs are held below 0.45 x fs so that no design is unstable.
    static Biquad designHighPass (float hz, double fs) noexcept;
    static Biquad designLowPass (float hz, float damping, double fs) noexcept;
    static Biquad designLowCut (double fs) noexcept;

    //==============================================================================
    void prepare (double newSampleRate);

    // Adds source x level into the line's input at the current write position.
    void processInput (juce::dsp::AudioBlock<float> source, bool filtered, float level) noexcept;
    // Renders one block and adds the wet signal into io.
    void process (juce::dsp::AudioBlock<float> io) noexcept;
    // process () of up to three delays on the same block, their wets added in
    // the order given; with sideBySide their tape filters share the wide
    // registers where the processor has them. The samples are the same.
    static void processInOrder (DelayProcessor* const* delays, int count, juce::dsp::AudioBlock<float> io,
                                bool sideBySide = true) noexcept;

    // The microphone echo's inline render: no input accumulator, no time
    // smoothing, feedback ramps only for the hold; 0.8 x mic is written to the
    // line and the wet goes into echoOut (not added to anything).
    void renderEcho (const juce::AudioBuffer<float>& mic, juce::AudioBuffer<float>& echoOut, int numSamples) noexcept;

    void setTime (float ms);
    // Requests a new feedback; the audio thread ramps to it at its next block.
    void setFeedback (float f);
    // INF on with the short glide, off with the long return.
    void setHold (bool on);
    void resetToDefaults();

    void updateHighPass();
    void updateLowPass();
    void updateToneFilter();
    void updateBandFilters();
    void updateBandFilter();

    // Audio thread: the siren and microphone echoes follow the main delay's
    // tape character each block they render.
    void takeTapeCharacterFrom (const DelayProcessor& main, bool withInputHighPass = false) noexcept;

    // Audio-thread state, read by tests and meters after a block.
    float getCurrentFeedback() const noexcept { return feedbackRamp.getCurrentValue(); }
    float getCurrentInputGain() const noexcept { return inputGainRamp.getCurrentValue(); }
    double getSmoothedDelaySamples() const noexcept { return smoothedDelaySamples; }
    int getLineLength() const noexcept { return lineLength; }
    double getSampleRate() const noexcept { return sampleRate.load(); }

    //==============================================================================
    std::atomic<float> meter { 0.0f };
    std::atomic<float> wowRate { 0.5f };
    std::atomic<float> wowDepth { 0.4f };
    std::atomic<float> flutterRate { 6.0f };
    std::atomic<float> flutterDepth { 0.08f };
    std::atomic<float> saturation { 1.5f };
    std::atomic<float> tapeLPFreq { 4500.0f };
    std::atomic<float> delayMs { 375.0f };
    std::atomic<float> feedback { 0.31f };
    std::atomic<float> feedbackGlide { 0.05f };
    std::atomic<float> mix { 1.0f };
    std::atomic<bool> hold { false };
    std::atomic<bool> sandHOn { false };
    std::atomic<float> sandHRate { 2.0f };
    std::atomic<float> sandHDepth { 100.0f };
    std::atomic<float> damp { 0.0f };
    std::atomic<float> hpFreq { 280.0f };
    std::atomic<bool> hpOn { false };
    std::atomic<float> lpFreq { 20000.0f };
    std::atomic<bool> lpOn { false };
    std::atomic<bool> bandLow { false }, bandMid { true }, bandTop { true };
    std::atomic<float> bandSplitLow { 200.0f };
    std::atomic<float> bandSplitHigh { 4500.0f };
    std::atomic<bool> send1 { false }, send2 { false };
    std::atomic<float> send1Level { 1.0f }, send2Level { 1.0f };
    std::atomic<bool> enabled { true };
    std::atomic<float> output { 1.0f };
    std::atomic<int> targetDelaySamples { 1 };
    std::atomic<int> sandHDelaySamples { 1 };

    // Blocks whose line, input and filters are all silent skip the tape and
    // only move the head on, which sounds the same; off only to compare.
    bool skipWhenSilent = true;
    // A head whose glide has landed works out its reads several at a time,
    // which gives the same positions; off only to compare.
    bool settledReadsAhead = true;
    // The feedback pass takes eight samples at a time where the processor
    // has the wider registers, which gives the same samples; off only to compare.
    bool feedbackEightAtATime = true;
    // Whether the last rendered block was skipped so (for tests).
    bool restedLastBlock() const noexcept { return rested; }

private:
    struct Render;

    // One channel's biquad state over the coefficients its pair shares, in
    // transposed direct form II like the framework's filter, but inline: it
    // runs several times a sample.
    struct Filter
    {
        const float* c = nullptr;
        float s1 = 0.0f, s2 = 0.0f;

        void reset() noexcept { s1 = s2 = 0.0f; }
        float processSample (float x) noexcept
        {
            const float y = (c[0] * x) + s1;
            s1 = (c[1] * x) - (c[3] * y) + s2;
            s2 = (c[2] * x) - (c[4] * y);
            return y;
        }
    };
    using CoefficientsPtr = juce::dsp::IIR::Coefficients<float>::Ptr;

    enum Slot { highPass, lowPass, tone, band, lowCut, numSlots };

    // What the message thread hands over: a design per filter pair and which
    // of them are new.
    struct Designs
    {
        Biquad slot[numSlots];
        float hz[numSlots] {};
        unsigned generation[numSlots] {};
    };

    // Wow and flutter through one block, side by side in the two lanes: the
    // sines by the rotation of vxm::SineSteps from the phases, which move on
    // sample by sample beside them. Kept in locals for the block and handed
    // back at its end.
    struct TapeMotion
    {
        using Duo = double __attribute__ ((vector_size (16)));

        TapeMotion (DelayProcessor& owner, double fs) noexcept;
        void handBack (DelayProcessor& owner) const noexcept
        {
            owner.wowPhase = phase[0];
            owner.flutterPhase = phase[1];
        }

        // The next sample's excursion of the read head, in samples.
        double next() noexcept
        {
            phase += step;
            phase = phase >= 1.0 ? phase - 1.0 : phase;
            const Duo nextC = c * stepC - s * stepS;
            s = s * stepC + c * stepS;
            c = nextC;
            const Duo excursion = depth * s;
            return excursion[0] + excursion[1];
        }

        Duo phase, step, depth, c, s, stepC, stepS;
    };

    // Renders n samples chunk by chunk, each chunk in runs that read all their
    // tape before writing any: a run ends before the first sample whose read
    // would touch what the run itself writes. locate (position) moves the read
    // head and gives its first index, take (j, index) reads and filters,
    // finishRun (start, end) writes the run back.
    template <typename StartChunk, typename Locate, typename Take, typename FinishRun>
    void renderInRuns (int n, StartChunk& startChunk, Locate& locate, Take& take, FinishRun& finishRun) noexcept;

    int clampDelaySamples (double ms) const noexcept;
    bool filtersAtRest() noexcept;
    bool inputSilent (int from, int n) const noexcept;
    // Asks for the lines the next block starts on: where it adds its input,
    // writes its tape and reads at readFrom. They were last touched a line's
    // length ago, and each stream's first misses would otherwise stall it.
    void prefetchNextBlock (int readFrom) const noexcept;
    void stageDesign (Slot s, const Biquad& design, float hz) noexcept;
    void applyPendingDesigns() noexcept;
    void applyDesign (Slot s, const Biquad& design, float hz) noexcept;

    juce::AudioBuffer<float> delayLines, inputBuffer;
    juce::Random random { 1 };

    CoefficientsPtr coefficients[numSlots];
    Filter filterL[numSlots], filterR[numSlots];
    vxm::TryOnceHandOver<Designs> designs;
    Designs taken;                   // audio thread: last hand-over copied in
    unsigned appliedGeneration[numSlots] {};
    float liveHz[numSlots] {};       // cutoff each live pair was designed for

    int writePos = 0;
    int lineLength = 1;
    // Samples in a row written to the line as silence, up to its length.
    int silentRun = 0;
    bool rested = false;
    std::atomic<double> sampleRate { 44100.0 };
    double wowPhase = 0.0, flutterPhase = 0.0;
    // Cosine and sine of the last wow and flutter step angles: the rates
    // seldom move, so they are worked out again only when they do.
    double stepAngle[2] { 0.0, 0.0 }, stepCos[2] { 1.0, 1.0 }, stepSin[2] { 0.0, 0.0 };

    vxm::LinearRamp feedbackRamp, inputGainRamp, mixRamp, outputRamp;
    float lastGlide = 0.05f;
    // The mic echo's inline render: INF holds or is being let go.
    bool echoHoldGlide = false;

    float sandHValue = 0.5f;
    double sandHPhase = 0.0;
    // Kept in double: a float glide stalls samples short of a long target.
    double smoothedDelaySamples = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayProcessor)
};
