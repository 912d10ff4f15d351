#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <cstddef>

// Constant tables of the siren panels.
namespace vxm::siren
{
// The VX 2 PITCH and MOD RATE knobs move over these steps; MOD DEPTH moves
// over whole semitones 0..24.
inline constexpr std::array<float, 12> pitchSteps { 82.41f, 98.0f, 110.0f, 139.0f, 165.0f, 196.0f,
                                                    220.0f, 277.0f, 330.0f, 392.0f, 440.0f, 523.25f };
inline constexpr std::array<float, 12> rateSteps { 0.33f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f,
                                                   3.0f, 4.0f, 6.0f, 8.0f, 12.0f, 16.0f };
inline constexpr int maxDepthStep = 24;

inline constexpr std::array<const char*, 12> noteNames { "C", "C#", "D", "D#", "E", "F",
                                                         "F#", "G", "G#", "A", "A#", "B" };

// "A3" for 220 Hz: the nearest MIDI note's name and octave (note 60 is C4).
juce::String noteNameForFrequency (double hz);
// The name and octave of a MIDI note, clamped to 0..127.
juce::String noteNameForNote (int note);

// The index of the step nearest to value; a tie goes to the lower step.
template <std::size_t N>
int nearestStep (const std::array<float, N>& steps, double value) noexcept
{
    int best = 0;
    for (int i = 1; i < (int) N; ++i)
        if (std::abs ((double) steps[(size_t) i] - value) < std::abs ((double) steps[(size_t) best] - value))
            best = i;
    return best;
}

// The echo strips' note divisions: menu text and length in quarter-note beats.
struct EchoDivision
{
    const char* text;
    double beats;
};

inline constexpr std::array<EchoDivision, 9> echoSyncBeats { {
    { "1/1", 4.0 }, { "1/2", 2.0 }, { "1/2 D", 3.0 }, { "1/4", 1.0 }, { "1/4 D", 1.5 },
    { "1/8", 0.5 }, { "1/8 D", 0.75 }, { "1/16", 0.25 }, { "1/16 D", 0.375 } } };

// One row of the VX 2 factory table.
struct SirenFactoryPreset
{
    const char* name;
    float pitch;      // Hz
    float modRate;    // Hz
    float modDepth;   // semitones
    float tone;       // 0..1
    float porta;      // s
    int mode;         // 1 manual, 2..7 sweeps
    int wave;         // 0 sine, 1 triangle, 2 saw, 3 pulse
    float tremRate;   // Hz
    float tremDepth;  // 0..1
    int modDestFlags; // 1 pitch, 4 amplitude
    int extended;     // 1: decay and subOn apply
    float decay;      // s
    int subOn;
    int lfoWave;      // 0..3, -1 leaves the LFO shape
};

// The VX 2 factory rows, in menu order.
inline constexpr SirenFactoryPreset sirenFactoryPresets[] {
    { "ROOTS WAIL", 220.0f, 1.5f, 18.0f, 0.4f, 0.15f, 2, 0, 0.0f, 0.0f, 1, 0, 0.3f, 0, -1 },
    { "WARBLE", 139.0f, 3.0f, 24.0f, 0.4f, 0.1f, 2, 0, 0.0f, 0.0f, 1, 0, 0.3f, 0, -1 },
    { "LASER", 110.0f, 12.0f, 42.0f, 1.0f, 0.0f, 4, 2, 0.0f, 0.0f, 1, 0, 0.3f, 0, -1 },
    { "MACHINE GUN", 277.0f, 16.0f, 24.0f, 0.4f, 0.0f, 2, 1, 0.0f, 0.0f, 1, 0, 0.3f, 0, -1 },
    { "UK WAIL", 165.0f, 2.0f, 24.0f, 0.6f, 0.12f, 2, 0, 0.0f, 0.0f, 1, 0, 0.3f, 0, -1 },
    { "HIGH WARBLE", 196.0f, 6.0f, 28.0f, 0.6f, 0.05f, 2, 1, 0.0f, 0.0f, 1, 0, 0.3f, 0, -1 },
    { "BRIGHT", 196.0f, 6.0f, 28.0f, 0.8f, 0.05f, 2, 2, 0.0f, 0.0f, 1, 0, 0.3f, 0, -1 },
    { "DEEP", 150.0f, 0.35f, 24.0f, 0.3f, 0.25f, 2, 3, 0.0f, 0.0f, 1, 0, 0.3f, 0, -1 },
    { "MID", 280.0f, 0.5f, 24.0f, 0.38f, 0.08f, 2, 3, 0.0f, 0.0f, 1, 0, 0.3f, 0, -1 },
    { "SHARP", 190.0f, 0.0f, 0.0f, 0.38f, 0.3f, 1, 3, 3.5f, 1.0f, 1, 0, 0.3f, 0, -1 },
    { "GATE", 280.0f, 0.0f, 0.0f, 0.38f, 0.28f, 1, 3, 2.5f, 1.0f, 4, 0, 0.3f, 0, -1 },
    { "DUB", 110.0f, 0.35f, 19.0f, 0.35f, 0.32f, 2, 3, 3.5f, 0.85f, 5, 0, 0.3f, 0, -1 },
    { "AIR RAID", 180.0f, 0.2f, 0.0f, 0.95f, 0.15f, 2, 3, 0.0f, 0.0f, 1, 1, 2.5f, 1, -1 },
    { "STEPPERS", 240.0f, 6.0f, 14.0f, 0.5f, 0.03f, 3, 3, 0.0f, 0.0f, 1, 1, 1.0f, 0, -1 },
    { "WARRIOR", 160.0f, 2.5f, 24.0f, 0.6f, 0.06f, 3, 3, 0.0f, 0.0f, 1, 1, 2.0f, 1, -1 },
    { "RIDDIM", 300.0f, 3.0f, 12.0f, 0.55f, 0.02f, 6, 3, 0.0f, 0.0f, 1, 1, 0.9f, 0, -1 },
    { "RINGER", 600.0f, 12.0f, 3.0f, 0.6f, 0.01f, 3, 3, 0.0f, 0.0f, 1, 1, 0.5f, 0, -1 },
    { "STAB", 500.0f, 1.0f, 12.0f, 0.5f, 0.02f, 4, 3, 0.0f, 0.0f, 1, 1, 0.35f, 0, -1 },
    { "DUBPLATE", 200.0f, 1.4f, 20.0f, 0.6f, 0.05f, 2, 1, 0.0f, 0.0f, 1, 1, 2.0f, 0, -1 },
    { "SELECTOR", 220.0f, 0.7f, 24.0f, 0.65f, 0.06f, 5, 3, 0.0f, 0.0f, 1, 1, 1.8f, 0, -1 },
    { "ALARM", 280.0f, 1.0f, 24.0f, 0.6f, 0.04f, 7, 3, 8.0f, 1.0f, 5, 1, 0.8f, 0, -1 },
    { "GROWLER", 90.0f, 0.4f, 24.0f, 0.45f, 0.2f, 2, 0, 0.0f, 0.0f, 1, 1, 2.5f, 1, -1 },
    { "ZAPPER", 620.0f, 3.0f, 18.0f, 0.55f, 0.02f, 4, 3, 0.0f, 0.0f, 1, 1, 0.45f, 0, -1 },
    { "DEEP WAIL", 198.0f, 1.15f, 8.0f, 0.67f, 0.04f, 2, 0, 0.0f, 0.0f, 1, 1, 1.2f, 0, 1 },
    { "DEEP SLOW WAIL", 206.0f, 0.37f, 10.0f, 0.69f, 0.06f, 2, 0, 0.0f, 0.0f, 1, 1, 1.9f, 0, 2 },
    { "DEEP GLISSANDO", 235.0f, 0.21f, 40.0f, 0.78f, 0.1f, 2, 1, 0.0f, 0.0f, 1, 1, 3.0f, 0, 1 },
    { "DEEP DOTTED WAIL", 188.0f, 0.93f, 8.0f, 0.65f, 0.04f, 2, 0, 0.0f, 0.0f, 5, 1, 1.0f, 0, 1 },
    { "DEEP SWEEP WIDE", 209.0f, 0.8f, 19.0f, 0.64f, 0.08f, 2, 0, 0.0f, 0.0f, 1, 1, 0.9f, 0, 2 },
    { "LOW WAIL", 286.0f, 1.04f, 14.0f, 0.69f, 0.05f, 2, 0, 0.0f, 0.0f, 1, 1, 1.3f, 0, 1 },
    { "LOW WARBLE", 319.0f, 2.28f, 11.0f, 0.72f, 0.03f, 2, 1, 0.0f, 0.0f, 1, 1, 1.25f, 0, 1 },
    { "LOW MACHINE GUN", 258.0f, 0.3f, 15.0f, 0.69f, 0.05f, 2, 0, 20.0f, 0.72f, 1, 1, 3.0f, 0, 1 },
    { "MID WAIL", 417.0f, 1.14f, 8.0f, 0.74f, 0.05f, 2, 1, 0.0f, 0.0f, 1, 1, 0.8f, 0, 1 },
    { "MID WARBLE", 398.0f, 2.58f, 7.0f, 0.74f, 0.03f, 2, 1, 0.0f, 0.0f, 1, 1, 0.8f, 0, 1 },
    { "MID TWO-TONE", 411.0f, 1.35f, 16.0f, 0.74f, 0.01f, 2, 1, 0.0f, 0.0f, 1, 1, 0.7f, 0, 3 },
    { "MID TWO-TONE FAST", 411.0f, 3.4f, 16.0f, 0.77f, 0.01f, 2, 1, 0.0f, 0.0f, 1, 1, 0.7f, 0, 3 },
    { "MID STEPPER", 449.0f, 3.15f, 14.0f, 0.77f, 0.02f, 2, 1, 0.0f, 0.0f, 5, 1, 1.1f, 0, 1 },
    { "MID DOTTED WAIL", 502.0f, 0.58f, 16.0f, 0.81f, 0.05f, 2, 1, 3.4f, 0.85f, 1, 1, 1.2f, 0, 1 },
    { "MID TONE", 410.0f, 0.55f, 0.0f, 0.83f, 0.05f, 2, 2, 0.0f, 0.0f, 1, 1, 1.3f, 0, 0 },
    { "HIGH WAIL", 747.0f, 1.13f, 16.0f, 0.83f, 0.04f, 2, 2, 0.0f, 0.0f, 1, 1, 0.65f, 0, 1 },
    { "HIGH WARBLE", 530.0f, 4.23f, 15.0f, 0.81f, 0.02f, 2, 1, 0.0f, 0.0f, 1, 1, 0.5f, 0, 2 },
    { "HIGH TONE", 713.0f, 2.86f, 0.0f, 0.77f, 0.02f, 2, 1, 0.0f, 0.0f, 4, 1, 0.4f, 0, 3 },
    { "SKY WAIL", 1027.0f, 1.06f, 12.0f, 0.85f, 0.04f, 2, 2, 0.0f, 0.0f, 1, 1, 1.3f, 0, 1 },
    { "SKY DOTTED BEEP", 2184.0f, 2.18f, 0.0f, 0.91f, 0.01f, 2, 2, 0.0f, 0.0f, 4, 1, 0.4f, 0, 3 },
    { "SCRAMBLE", 253.0f, 0.42f, 18.0f, 0.5f, 0.05f, 5, 0, 9.0f, 0.55f, 5, 1, 0.6f, 0, 1 },
    { "CHARGE UP", 390.0f, 2.34f, 6.0f, 0.52f, 0.02f, 5, 0, 0.0f, 0.0f, 1, 1, 0.82f, 0, 1 },
    { "LASER MG", 538.0f, 14.0f, 22.0f, 0.55f, 0.01f, 4, 0, 0.0f, 0.0f, 1, 1, 1.85f, 0, 1 },
    { "LASER SWEEP", 361.0f, 6.44f, 16.0f, 0.55f, 0.02f, 4, 0, 0.0f, 0.0f, 1, 1, 1.5f, 0, 1 },
    { "ZAP SHOT", 361.0f, 6.38f, 16.0f, 0.78f, 0.02f, 4, 1, 0.0f, 0.0f, 1, 1, 2.0f, 0, 1 },
    { "UK CHARGE", 408.0f, 2.49f, 7.0f, 0.5f, 0.02f, 5, 0, 0.0f, 0.0f, 1, 1, 1.3f, 0, 1 },
    { "WARM CHARGE", 130.0f, 0.5f, 7.0f, 0.45f, 0.06f, 1, 0, 0.0f, 0.0f, 1, 1, 0.9f, 1, 1 },
    { "DEEP CHARGE", 90.0f, 0.5f, 12.0f, 0.4f, 0.1f, 1, 0, 0.0f, 0.0f, 1, 1, 1.3f, 1, 1 },
    { "AIRHORN", 160.0f, 0.5f, 0.0f, 0.5f, 0.05f, 1, 0, 0.0f, 0.0f, 1, 1, 2.5f, 1, 1 },
    { "SINE LEAD 1", 220.0f, 0.7f, 5.0f, 0.55f, 0.05f, 2, 0, 0.0f, 0.0f, 1, 1, 1.3f, 0, 1 },
    { "SINE LEAD 2", 330.0f, 1.3f, 7.0f, 0.62f, 0.04f, 2, 0, 0.0f, 0.0f, 1, 1, 1.0f, 0, 0 },
    { "SQUARE LEAD", 240.0f, 1.0f, 7.0f, 0.5f, 0.03f, 2, 3, 0.0f, 0.0f, 1, 1, 1.0f, 0, 1 },
    { "MANUAL SINE", 260.0f, 0.5f, 7.0f, 0.55f, 0.05f, 1, 0, 0.0f, 0.0f, 1, 1, 1.2f, 0, 1 },
    { "LICKSHOT LASER", 300.0f, 7.0f, 20.0f, 0.65f, 0.01f, 4, 1, 0.0f, 0.0f, 1, 1, 1.0f, 0, 1 },
    { "LICKSHOT MG", 360.0f, 16.0f, 18.0f, 0.6f, 0.01f, 4, 1, 16.0f, 0.8f, 5, 1, 0.8f, 0, 1 },
    { "WHEEL UP", 280.0f, 5.0f, 12.0f, 0.6f, 0.02f, 5, 0, 0.0f, 0.0f, 1, 1, 1.0f, 0, 1 },
    { "TWO-TONE 5TH", 300.0f, 2.0f, 7.0f, 0.55f, 0.01f, 2, 0, 0.0f, 0.0f, 1, 1, 1.0f, 0, 3 },
    { "Basic Siren", 220.0f, 1.5f, 18.0f, 0.4f, 0.15f, 2, 0, 0.0f, 0.0f, 1, 0, 0.3f, 0, -1 },
    { "SINE WAIL", 420.0f, 3.0f, 7.0f, 0.55f, 0.05f, 2, 0, 0.0f, 0.0f, 1, 1, 2.5f, 0, 0 },
    { "ZULU", 277.0f, 2.62f, 16.0f, 0.65f, 0.02f, 2, 2, 0.0f, 0.0f, 1, 1, 0.45f, 0, 1 },
};
inline constexpr int numSirenFactoryPresets = (int) (sizeof (sirenFactoryPresets) / sizeof (sirenFactoryPresets[0]));

// One row of the VX 1 factory table.
struct TransistorPreset
{
    const char* name;
    int route;        // 0 OFF, 1 SQ, 2 TRI, 3 BOTH
    float pitch;      // Hz
    float depth;      // semitones
    float rate;       // Hz
    float charge;     // ms
    float fall;       // ms
    float shape;      // pulse width
    float tone;       // Hz
    float volume;     // 0..1
};

// The VX 1 factory rows, in menu order.
inline constexpr TransistorPreset transistorPresets[] {
    { "CLASSIC WAIL", 2, 250.0f, 17.5f, 1.23f, 100.0f, 440.0f, 0.47f, 4000.0f, 0.7f },
    { "BELLS ONE", 1, 255.0f, 5.9f, 7.2f, 20.0f, 20.0f, 0.47f, 4000.0f, 0.62f },
    { "BELLS TWO", 1, 274.0f, 10.3f, 7.2f, 20.0f, 20.0f, 0.47f, 4000.0f, 0.62f },
    { "BELLS THREE", 1, 314.0f, 16.4f, 7.2f, 20.0f, 20.0f, 0.47f, 4200.0f, 0.6f },
    { "SIREN ALARM", 1, 255.0f, 5.9f, 1.45f, 30.0f, 30.0f, 0.47f, 4000.0f, 0.65f },
    { "ALARM FAST", 1, 255.0f, 5.9f, 3.3f, 25.0f, 25.0f, 0.47f, 4000.0f, 0.65f },
    { "DEEP ALARM", 2, 75.0f, 6.5f, 1.46f, 80.0f, 300.0f, 0.47f, 3200.0f, 0.72f },
    { "DEEP PULSER", 1, 92.0f, 0.0f, 3.2f, 10.0f, 10.0f, 0.97f, 3200.0f, 0.72f },
    { "DOT HI", 1, 560.0f, 0.0f, 7.2f, 15.0f, 15.0f, 0.48f, 4600.0f, 0.58f },
    { "DOT MID", 1, 249.0f, 0.0f, 7.2f, 15.0f, 15.0f, 0.48f, 4000.0f, 0.65f },
    { "DOT LOW", 1, 114.0f, 0.0f, 7.2f, 15.0f, 15.0f, 0.44f, 3400.0f, 0.72f },
    { "DIVE", 2, 44.0f, 18.7f, 0.05f, 200.0f, 10400.0f, 0.47f, 3400.0f, 0.7f },
    { "DIP N RISE", 2, 50.0f, 43.5f, 0.05f, 3000.0f, 6000.0f, 0.47f, 3800.0f, 0.66f },
    { "DUB RAY ONE", 0, 183.0f, 0.0f, 0.55f, 100.0f, 300.0f, 0.47f, 3600.0f, 0.7f },
    { "DUB RAY TWO", 0, 405.0f, 0.0f, 0.55f, 100.0f, 300.0f, 0.47f, 4000.0f, 0.66f },
    { "SPECTRE TRAIN", 2, 346.0f, 7.2f, 1.5f, 90.0f, 320.0f, 0.47f, 4000.0f, 0.64f },
    { "SPECTRE LOW", 2, 158.0f, 6.8f, 1.47f, 110.0f, 300.0f, 0.47f, 3500.0f, 0.7f },
    { "SKY RISER", 2, 790.0f, 17.1f, 0.05f, 5000.0f, 3000.0f, 0.47f, 4800.0f, 0.55f },
    { "GROUND RISER", 2, 42.0f, 35.5f, 0.05f, 3500.0f, 3000.0f, 0.47f, 3600.0f, 0.68f },
    { "RED CANNON", 1, 86.0f, 0.0f, 7.2f, 10.0f, 10.0f, 0.95f, 3200.0f, 0.72f },
    { "RAY BLASTER", 2, 155.0f, 4.6f, 3.3f, 40.0f, 100.0f, 0.47f, 3600.0f, 0.68f },
    { "RAY BLASTER 2", 2, 331.0f, 5.7f, 3.25f, 45.0f, 110.0f, 0.47f, 4000.0f, 0.64f },
    { "PULSE WAVE HI", 2, 248.0f, 11.8f, 1.5f, 90.0f, 320.0f, 0.47f, 4000.0f, 0.66f },
    { "PULSE WAVE", 2, 116.0f, 11.1f, 1.47f, 90.0f, 320.0f, 0.47f, 3400.0f, 0.7f },
    { "PURE TONE HI", 0, 311.0f, 0.0f, 0.55f, 100.0f, 300.0f, 0.47f, 4000.0f, 0.66f },
    { "PURE TONE LOW", 0, 254.0f, 0.0f, 0.55f, 100.0f, 300.0f, 0.47f, 3800.0f, 0.68f },
    { "PURE TONE MID", 0, 272.0f, 0.0f, 0.55f, 100.0f, 300.0f, 0.47f, 3900.0f, 0.67f },
};
inline constexpr int numTransistorPresets = (int) (sizeof (transistorPresets) / sizeof (transistorPresets[0]));

static_assert (numSirenFactoryPresets == 63 && numTransistorPresets == 27);

// The first row with exactly this name, or fallback.
int findSirenFactoryPreset (const char* name, int fallback) noexcept;
int findTransistorPreset (const char* name, int fallback) noexcept;

// The equal-tempered frequency nearest to hz (A4 = 440 Hz); the note number
// is rounded half away from zero.
double snapToSemitone (double hz) noexcept;

// What a VX 2 row stores into the voice: the pitch on a semitone, a steady
// row's LFO at its slowest, whole semitones of depth, each value in range.
// The row's mode, wave and destinations go in as they are; every row also
// sets the wobble LFO below.
struct Vx2Values
{
    float pitch, modRate, modDepth, tone, porta, tremRate, tremDepth;
};
Vx2Values storedValues (const SirenFactoryPreset&) noexcept;
inline constexpr float rowWobbleRate = 5.0f, rowWobbleDepth = 0.0f, rowLfoStartPhase = 0.0f;

// What a VX 1 row stores into the voice: each value inside its knob's range
// and the drive at 4.
struct TransistorValues
{
    int route;
    float pitch, depth, rate, charge, fall, shape, tone, drive, volume;
};
TransistorValues storedValues (const TransistorPreset&) noexcept;
} // namespace vxm::siren
