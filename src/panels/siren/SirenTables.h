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

// The VX 2 factory rows' names, in menu order (the rows themselves come with
// the factory presets).
inline constexpr const char* sirenFactoryPresetNames[] { "ROOTS WAIL" };
inline constexpr int numSirenFactoryPresetNames = (int) (sizeof (sirenFactoryPresetNames) / sizeof (sirenFactoryPresetNames[0]));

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
};
inline constexpr int numTransistorPresets = (int) (sizeof (transistorPresets) / sizeof (transistorPresets[0]));
} // namespace vxm::siren
