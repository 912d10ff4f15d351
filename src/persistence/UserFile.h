#pragma once

#include "platform/BoundedFile.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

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

// A file of the program's own that is there but cannot be used: it is never
// written over. It is renamed "<name>.unreadable<ext>" (numbered when that
// is taken) in its own folder, which keeps it whole even when it may not be
// read; when even that fails it stays where it is.
struct SetAside
{
    juce::File file;        // where it was found
    juce::String why;       // why it cannot be used
    juce::File copy;        // where it is now; none when it stayed
    juce::String notMoved;  // why it stayed

    bool moved() const { return copy != juce::File(); }
};

// Why a file that is there cannot be used; empty when it can.
using FileCheck = std::function<juce::String (const juce::File&)>;

// Renames the file aside, for the reason given.
SetAside setAside (const juce::File&, const juce::String& why);

// Sets the file aside when it is there (not a folder) and check finds it
// unusable; nothing for a missing or usable file.
std::optional<SetAside> setAsideIfUnusable (const juce::File&, const FileCheck& check);

// For a writer about to replace the file: true when nothing of the
// performer's would be lost, as it is missing, usable or was set aside now.
bool readyToReplace (const juce::File&, const FileCheck& check);
} // namespace vxm
