#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// "settings.xml" (root "VexmoorSettings"): read whole, changed, written back whole.
namespace vxm::settings
{
juce::File file();

// What a settings file may hold before it is parsed at all. The program writes
// one flat element of a few short attributes; a file far beyond these is not
// ours, and a deep one would overflow the stack of the XML parser.
constexpr juce::int64 maxFileBytes = 64 * 1024;
constexpr int maxMarkup = 64;      // '<' characters: elements, comments, the declaration
constexpr int maxNesting = 8;      // the root is level 1
constexpr int maxAttributes = 256;

// True when text stays within the bounds above and declares no document type
// (whose entities could expand without end).
bool isWithinBounds (const juce::String& text);

// Why a settings file that is there cannot be used; empty when it can, or
// when there is none (or a folder in its place).
juce::String problem (const juce::File& = file());

// The parsed settings, or null when the file is missing, a folder, unreadable
// or has another root. A file that is not a regular file, or is beyond the
// bounds above, is not parsed: it is renamed "settings.unreadable.xml" (or a
// numbered variant) at once, so every later start finds no such file.
std::unique_ptr<juce::XmlElement> read();

// Reads the file (an empty root when it cannot be used), lets edit change it,
// and writes it back through a temporary sibling. A file that exists but
// cannot be used is first renamed "settings.unreadable.xml" (or a numbered
// variant); when that fails nothing is written. On failure why, when given,
// says what stood in the way.
bool update (const std::function<void (juce::XmlElement&)>& edit, juce::String* why = nullptr);

// The XML text as every persistence file is written: default header, lines
// wrapped at 60, "\r\n" line ends.
juce::String toDocumentText (const juce::XmlElement& xml);
} // namespace vxm::settings
