#include "panels/siren/SirenTables.h"

#include <cmath>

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
} // namespace vxm::siren
