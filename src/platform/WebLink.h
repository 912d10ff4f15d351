#pragma once

#include <juce_core/juce_core.h>

namespace vxm::platform
{
// An http or https address with a host, made only of plain URL characters
// (no spaces, quotes, dollar signs, brackets or backslashes).
bool isWebAddress (const juce::String& address);

// Opens a web address in the desktop's browser. The address goes to the
// opener as one argument, never through a shell; anything that is not a web
// address is refused and nothing runs.
bool openWebAddress (const juce::String& address);
} // namespace vxm::platform
