#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// "settings.xml" (root "VexmoorSettings"): read whole, changed, written back whole.
namespace vxm::settings
{
juce::File file();

// The parsed settings, or null when the file is missing, a folder, unreadable
// or has another root.
std::unique_ptr<juce::XmlElement> read();

// Reads the file, lets edit change it, and writes it back through a temporary
// sibling. A file that cannot be used (not XML, another root) is first moved
// aside as "settings.xml.unreadable" (then "-2", "-3", ...) and a new root is
// written in its place.
bool update (const std::function<void (juce::XmlElement&)>& edit);

// The XML text as every persistence file is written: default header, lines
// wrapped at 60, "\r\n" line ends.
juce::String toDocumentText (const juce::XmlElement& xml);
} // namespace vxm::settings
