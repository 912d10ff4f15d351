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

// Reads the file (an empty root when it cannot be used), lets edit change it,
// and writes it back through a temporary sibling. A file that exists but
// cannot be used is first renamed "settings.unreadable.xml" (or a numbered
// variant); when that fails nothing is written.
bool update (const std::function<void (juce::XmlElement&)>& edit);

// The XML text as every persistence file is written: default header, lines
// wrapped at 60, "\r\n" line ends.
juce::String toDocumentText (const juce::XmlElement& xml);
} // namespace vxm::settings
