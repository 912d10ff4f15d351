#pragma once

#include "platform/BoundedFile.h"

#include <juce_core/juce_core.h>

#include <memory>

// Files a performer hands us (sessions, mappings, lists) are read with
// bounds: regular files only, opened without waiting, limited in size and
// nesting before the parser sees them, no document type.
namespace vxm
{

// True for an existing regular file (not a folder, pipe or device).
bool isRegularFile (const juce::File&);

// The whole text of a regular file of at most maxBytes, read without
// blocking; false with the reason otherwise.
bool readBoundedText (const juce::File&, juce::int64 maxBytes, juce::String& text, juce::String& why);

// The parsed document, or null with the reason.
std::unique_ptr<juce::XmlElement> readBoundedXml (const juce::File&, const XmlBounds&, juce::String& why);
} // namespace vxm
