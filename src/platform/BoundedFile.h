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

// What a document may hold before the parser sees it.
struct XmlBounds
{
    juce::int64 maxBytes = 64 * 1024;
    int maxMarkup = 64;      // '<' characters
    int maxNesting = 8;      // the root is level 1
    int maxAttributes = 256;
};

// True when the text stays within the bounds and declares no document type
// (whose entities could expand without end); comments and character data pass.
bool xmlWithinBounds (const juce::String& text, const XmlBounds&);

// The whole text of a regular file of at most maxBytes.
BoundedRead readBoundedFile (const juce::File&, juce::int64 maxBytes, juce::String& text);
} // namespace vxm
