#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <optional>

namespace vxm
{
// The finite number a text starts with (after spaces, an optional sign,
// digits with an optional fraction and exponent); the rest of the text is
// ignored. Empty for text that does not start with one, and for "nan",
// "inf" or a number too large for a double.
inline std::optional<double> leadingFiniteNumber (const juce::String& text)
{
    const auto t = text.trimStart();
    auto p = t.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    if (*p == '.')
        ++p;
    if (! juce::CharacterFunctions::isDigit (*p))
        return std::nullopt;
    const double v = t.getDoubleValue();
    if (! std::isfinite (v))
        return std::nullopt;
    return v;
}
} // namespace vxm
