#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vxm::look
{
// The bundled typeface that stands in for a font name the interface uses
// ("Helvetica Neue", "Georgia", the framework's default sans-serif, serif and
// monospaced names), so text measures the same on every machine; null for
// other names or when the program was built without its fonts.
juce::Typeface::Ptr embeddedTypefaceFor (const juce::Font& font);
} // namespace vxm::look
