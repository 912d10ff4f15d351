#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The mapping document ("VexmoorMidi"): "midi_mappings.xml", session mapping
// files, presets and exports are all read here.
namespace vxm::midi
{
constexpr const char* rootTag = "VexmoorMidi";

// A mapping document is a few hundred short elements, three levels deep: a
// file beyond these bounds is not one and is never parsed.
constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;
constexpr int maxNesting = 8;

// True when the text declares no document type (whose entities could reach
// other files or expand without end) and nests no deeper than maxNesting.
bool isSafeDocumentText (const juce::String& text);

// The document element of a mapping file, or null when the file is missing,
// not a regular file, too large, unreadable, unsafe, unparsable or has
// another root than exactly "VexmoorMidi". Never waits on a pipe.
std::unique_ptr<juce::XmlElement> readMappingFile (const juce::File&);

// Parses text under the same rules.
std::unique_ptr<juce::XmlElement> parseMappingText (const juce::String& text);

// The leading integer of an attribute in the manner of atoi, saturated to the
// int range instead of overflowing; def when the attribute is missing.
int readInt (const juce::XmlElement&, const char* name, int def);
} // namespace vxm::midi
