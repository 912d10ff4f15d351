#pragma once

#include "dsp/Realtime.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

// The dub siren: one parameter block for two voices, "VX 2" (engine 0, a
// multi-wave siren) and "VX 1" (engine 1, a transistor siren model), with the
// release envelope and output stage both share.
//
// Parameters are atomics written on the message thread and read by the audio
// thread once per block. Everything else is render state owned by the audio
// thread; trigger() only posts a request that the render carries out.
class DubSirenSynth
{
public:
    static constexpr int engineVx2 = 0;
    static constexpr int engineVx1 = 1;
    static constexpr int vx1SubBlock = 256;

    // Bits of modDestFlags.
    static constexpr int destPitch = 1, destFilter = 2, destAmp = 4;

    //==========================================================================
    std::atomic<bool> gate { false };

    // VX 2
    std::atomic<int> wave { 3 };           // 0 sine, 1 triangle, 2 saw, other pulse
    std::atomic<int> modDestFlags { destPitch };
    std::atomic<int> mode { 2 };           // sweep mode 1..7, other: steady
    std::atomic<float> pitch { 280.0f };   // Hz, 30..3000
    std::atomic<float> volume { 0.7f };    // 0..1, both engines
    std::atomic<float> modRate { 0.5f };   // one sweep cycle every 2 / modRate s
    std::atomic<float> modDepth { 24.0f }; // semitones, 0..48
    std::atomic<float> tone { 0.5f };      // 0..1
    std::atomic<float> drive { 2.8f };
    std::atomic<float> porta { 0.08f };    // glide time constant, s
    std::atomic<float> tremRate { 0.0f };  // Hz, 0..30
    std::atomic<float> tremDepth { 0.0f }; // 0..1
    std::atomic<float> decay { 0.3f };     // release, s, 0.01..5, both engines
    std::atomic<bool> subOn { false };
    std::atomic<int> lfoWave { 0 };        // 0 sine, 1 triangle, 2 saw, 3 pulse
    std::atomic<bool> lfo2On { true };
    std::atomic<float> lfo2Rate { 5.0f };  // Hz, 0.1..30
    std::atomic<float> lfo2Depth { 0.0f }; // semitones, 0..12
    std::atomic<bool> lfoRetrig { true };
    std::atomic<float> lfoStartPh { 0.0f }; // half cycles, 0..2
    std::atomic<bool> bendHeld { false };
    // Kept with the siren's state for sessions and the reset; nothing sounds by it.
    std::atomic<bool> dubFxOn { false };
    std::atomic<int> engine { engineVx1 };

    // VX 1
    std::atomic<float> transistorPitch { 250.0f };  // Hz, 40..2200
    std::atomic<float> transistorDepth { 17.5f };   // semitones, 0..44
    std::atomic<float> transistorRate { 1.23f };    // Hz, 0.03..30
    std::atomic<float> transistorCharge { 100.0f }; // ms, 5..12000
    std::atomic<float> transistorFall { 440.0f };   // ms, 5..12000
    std::atomic<float> transistorShape { 0.5f };    // pulse width, 0.08..0.97
    std::atomic<float> transistorTone { 4000.0f };  // Hz, 500..8000
    std::atomic<float> transistorDrive { 4.0f };    // 1..8, the DRIVE knob's start value
    std::atomic<float> transistorLevel { 0.8f };
    std::atomic<float> wailSpan { 24.0f };          // semitones
    std::atomic<int> transistorRoute { 2 };         // 0 OFF, 1 SQ, 2 TRI, 3 BOTH
    std::atomic<bool> fastWailHeld { false }, slowWailHeld { false }, riseHeld { false }, diveHeld { false };

    // Written by the render; the panel clears sounding on an engine switch.
    std::atomic<bool> sounding { false };
    std::atomic<bool> retrigger { false };

    // For the siren panel's displays.
    std::atomic<float> displayPitch { 0.0f };
    std::atomic<float> displayLevel { 0.0f };

    // Audio thread only.
    float envelope = 0.0f;

    //==========================================================================
    DubSirenSynth() = default;
    DubSirenSynth (const DubSirenSynth&) = delete;
    DubSirenSynth& operator= (const DubSirenSynth&) = delete;

    // Message thread: opens the gate. When it was closed, asks the render to
    // restart the modulation (with lfoRetrig) and to treat it as a gate-on edge.
    void trigger() noexcept;

    // Message thread: asks the render to start the sweep from its beginning
    // (LFO phase 0, the mode 7 rise from the bottom); the gate is not touched.
    void restartSweep() noexcept;

    // Message thread: asks the render to start the voice afresh before a
    // note-on: every phase and the envelope from 0, the glide on pitch, the
    // step sequence and the rise from their beginnings; the gate is not touched.
    void restartVoice() noexcept;

    // Before the audio thread runs.
    void prepare (double newSampleRate);

    bool isSounding() const noexcept { return gate.load() || envelope > silenceLevel; }

    // Audio thread: writes numSamples into every channel of bus and returns
    // true; leaves the bus alone and returns false while the siren is silent.
    bool renderBlock (juce::AudioBuffer<float>& bus, int numSamples) noexcept;

    // Output stage: levels beyond 0.95 bend into 0.95..1.0.
    static float softClip (float y) noexcept;

    // Where the processor has wider vector registers the VX 2 voice uses
    // them; tests turn that off to compare with the plain passes.
    static void allowWideVectors (bool allowed) noexcept;

    // The VX 2 voice's state-variable low-pass.
    struct StateVariableFilter
    {
        float band = 0.0f, low = 0.0f;

        // Keeps g^2 + 2 g q below 4, where the filter would turn unstable;
        // g is returned unchanged wherever it was already stable.
        static float stableGain (float g, float q) noexcept
        {
            // The loop turns unstable once g^2 + 2 g q reaches 4; keep a small
            // margin so a pole never sits on the unit circle.
            constexpr float limit = 3.96f;
            if (g * g + 2.0f * g * q <= limit)
                return g;
            return std::sqrt (q * q + limit) - q;
        }
        // g = 2 sin(pi fc / fs), q = damping; both as the filter will use them.
        static float gainFor (double cutoff, double sampleRate) noexcept;
        static float dampingFor (double damping) noexcept;

        float process (float x, float g, float q) noexcept
        {
            const float newBand = band + g * (x - low - q * band);
            const float newLow = low + g * newBand;
            band = juce::jlimit (-4.0f, 4.0f, newBand);
            low = juce::jlimit (-4.0f, 4.0f, newLow);
            return newLow;
        }
        void reset() noexcept { band = low = 0.0f; }
    };

private:
    static constexpr float silenceLevel = 0.00001f;
    static constexpr std::uint32_t requestGateOpened = 1, requestRestart = 2, requestSweepRestart = 4,
                                   requestVoiceRestart = 8;

    void takeRequests() noexcept;
    void renderVx2 (juce::AudioBuffer<float>& bus, int numSamples) noexcept;
    void renderVx1 (juce::AudioBuffer<float>& bus, int numSamples) noexcept;
    void renderVx1SubBlock (int numSamples) noexcept;
    void prepareVx1();

    std::atomic<std::uint32_t> requests { 0 };
    bool gateOpenedThisBlock = false;

    double sampleRate = 44100.0;

    // A value that takes a library call, kept while its input holds.
    struct Kept
    {
        double key = std::numeric_limits<double>::quiet_NaN();
        double value = 0.0;

        template <typename Make>
        double get (double input, Make&& make) noexcept
        {
            if (! (input == key))
            {
                key = input;
                value = make (input);
            }
            return value;
        }
    };

    // VX 2
    double oscPhase = 0.0, subPhase = 0.0, tremPhase = 0.0;
    double lfoPhase = 0.0, lfo2Phase = 0.0;
    StateVariableFilter svf;
    float ampMod = 1.0f;
    float bendPos = 0.0f;
    double glidePitch = 280.0;
    int stepIndex = 0, stepCounter = 0;
    double risePos = 0.0;
    bool riseDone = false;
    // Per-block values of the library's functions, recomputed only when
    // their knob moves; k300 depends on the rate alone.
    Kept spanKept, glideKept, lfoStepCos, lfoStepSin, wobbleStepCos, wobbleStepSin;
    double toneKey = std::numeric_limits<double>::quiet_NaN();
    float fixedG = 0.0f, fixedQ = 0.0f, fixedStableG = 0.0f;
    float k300 = 0.0f;

    // VX 1
    struct Vx1
    {
        double sampleRate = 44100.0;
        vxm::LinearRamp pitch, depth, rate, shape, level, drive, wailSpan, tone;
        double lfoPhase = 0.0, oscPhase = 0.0;
        double capacitor = 0.0, square = 0.0, wail = 0.0, activity = 0.0, chop = 1.0, riseDive = 0.0;
        bool hysteresisHigh = false;
        double low200 = 0.0, high450 = 0.0, previousDrive = 0.0, toneState = 0.0, low7k = 0.0;
        bool lastWailFast = true;
        bool wasActive = false;
        double lastPitch = 0.0;
        bool gateSeen = false;

        // Coefficients that depend on the rate only.
        double a200 = 0.0, a450 = 0.0, a6 = 0.0;
        double squareCoef = 0.0, fastCoef = 0.0, slowCoef = 0.0, riseCoef = 0.0, chopCoef = 0.0, coef7k = 0.0;
        // Per-block exponentials, kept while their knob holds.
        Kept chargeKept, depthKept, wailKept, toneKept;

        float block[vx1SubBlock] {};
    } vx1;
};
