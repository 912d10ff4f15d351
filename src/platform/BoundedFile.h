#pragma once

#include <juce_core/juce_core.h>

// Files a performer hands us are read with a size bound, opened without
// waiting so a pipe or device in their place cannot hold the caller.
namespace vxm
{
enum class BoundedRead
{
    loaded,
    missing,    // nothing there
    unreadable, // there, but cannot be opened or read
    folder,     // a folder in its place
    notRegular, // a pipe, device or socket
    tooLarge    // beyond the bound, or grown past it while being read
};

// The whole text of a regular file of at most maxBytes.
BoundedRead readBoundedFile (const juce::File&, juce::int64 maxBytes, juce::String& text);
} // namespace vxm
