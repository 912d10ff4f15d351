#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The preset folder the EQ, reverb, delay and siren panels share, and the
// steps every preset file goes through on its way in and out.
namespace vxm
{
// "Presets" inside the program's data folder (which follows HOME, so a test
// that moves HOME moves this too).
juce::File presetFolder();

// The files "*.<extension>" directly in the preset folder, sorted by full path
// ignoring case. Creates the folder when it is missing; an empty or
// unreadable folder gives an empty list.
juce::Array<juce::File> listPresetFiles (const juce::String& extension);

// Preset files are a few kilobytes; anything far larger is not one of ours and
// is never read whole on the message thread.
inline constexpr juce::int64 maxPresetFileBytes = 256 * 1024;

// The file's XML, or null when it is missing, too large, not XML, or its root
// is not rootName (ignoring case).
std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file, const juce::String& rootName);

// A number attribute; missing, infinite and NaN values all give the fallback.
// Text that is no number reads as 0, as the framework reads it.
double presetNumber (const juce::XmlElement& xml, const juce::String& name, double fallback);

// Writes the document (standard header, lines wrapped at 60, "\r\n") through
// a temporary sibling. False when the file was not replaced.
bool writePresetXml (const juce::File& file, const juce::XmlElement& xml);
} // namespace vxm
