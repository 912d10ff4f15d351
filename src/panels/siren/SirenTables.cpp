#include "panels/siren/SirenTables.h"

#include <cmath>
#include <cstring>

namespace vxm::siren
{
juce::String noteNameForNote (int note)
{
    const int n = juce::jlimit (0, 127, note);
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

int findSirenFactoryPreset (const char* name, int fallback) noexcept
{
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
