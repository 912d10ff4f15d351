/*
 * Converts between frequencies, MIDI notes and note names, and turns factory rows into values held
 * to the voice's ranges. The frequency helpers share 12 * log2(f / 440) + 69 and treat non-finite
 * input as 1 Hz. Each call works from its arguments and the constant tables, so no call order
 * matters.
 */
#include "panels/siren/SirenTables.h"

#include <cmath>
#include <cstring>

namespace vxm::siren
{
juce::String noteNameForNote (int note)
{
    const int n = juce::jlimit (0, 127, note);
    // Note 57 gives 57 % 12 = 9, "A", and 57 / 12 - 1 = 3, hence "A3".
    return juce::String (noteNames[(size_t) (n % 12)]) + juce::String (n / 12 - 1);
}

juce::String noteNameForFrequency (double hz)
{
    const double f = std::isfinite (hz) ? juce::jmax (hz, 1.0) : 1.0;
    return noteNameForNote ((int) std::lround (12.0 * std::log2 (f / 440.0) + 69.0));
}

double snapToSemitone (double hz) noexcept
{
    const double f = std::isfinite (hz) ? juce::jmax (hz, 1.0) : 1.0;
    // std::round takes halves away from zero.
    const double n = std::round (12.0 * std::log2 (f / 440.0) + 69.0);
    return 440.0 * std::exp2 ((n - 69.0) / 12.0);
}

Vx2Values storedValues (const SirenFactoryPreset& r) noexcept
{
    // Finiteness is checked before lround, whose result for NaN is unspecified. LASER's depth of
    // 42 becomes 24.
    const int depth = std::isfinite (r.modDepth) ? juce::jlimit (0, maxDepthStep, (int) std::lround (r.modDepth)) : 0;
    // Snapping comes before the clamp: DEEP's 150 Hz is nearest to note 50 and becomes about
    // 146.83 Hz.
    return { (float) juce::jlimit (30.0, 3000.0, snapToSemitone (r.pitch)),
             r.modRate > 0.0f ? juce::jmin (r.modRate, 30.0f) : 0.01f,
             (float) depth,
             juce::jmin (r.tone, 1.0f),
             r.porta,
             juce::jmin (r.tremRate, 30.0f),
             juce::jmin (r.tremDepth, 1.0f) };
}

TransistorValues storedValues (const TransistorPreset& r) noexcept
{
    return { juce::jlimit (0, 3, r.route),
             juce::jlimit (40.0f, 2200.0f, r.pitch),
             juce::jlimit (0.0f, 44.0f, r.depth),
             juce::jlimit (0.03f, 30.0f, r.rate),
             juce::jlimit (5.0f, 12000.0f, r.charge),
             juce::jlimit (5.0f, 12000.0f, r.fall),
             juce::jlimit (0.08f, 0.97f, r.shape),
             juce::jlimit (500.0f, 8000.0f, r.tone),
             4.0f,
             juce::jlimit (0.0f, 1.0f, r.volume) };
}

int findSirenFactoryPreset (const char* name, int fallback) noexcept
{
    // HIGH WARBLE stands twice in the table; the search returns index 5.
    for (int i = 0; i < numSirenFactoryPresets; ++i)
        if (std::strcmp (sirenFactoryPresets[i].name, name) == 0)
            return i;
    return fallback;
}

int findTransistorPreset (const char* name, int fallback) noexcept
{
    for (int i = 0; i < numTransistorPresets; ++i)
        if (std::strcmp (transistorPresets[i].name, name) == 0)
            return i;
    return fallback;
}
} // namespace vxm::siren
