#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

// "sample_pads.xml" (root "VexmoorSamplePads"): the file of each loaded pad,
// rewritten after every change of a pad's sample and read once at start-up.
namespace vxm::samplepads
{
constexpr int numPads = 8;

// The sample path of each pad A..H; empty for a pad with no sample.
using PadPaths = std::array<juce::String, numPads>;

// One usable entry of the file: a pad 0..7 and an existing audio file.
struct Entry
{
    int index = -1;
    juce::File file;
};

// "sample_pads.xml" in the application-data folder; creates nothing.
juce::File file();

// The document: one "Pad" (index, path) for each pad with a path, in pad order.
juce::String toText (const PadPaths& paths);

// Writes the document through a temporary sibling renamed over the target;
// false when nothing changed on disk.
bool write (const juce::File& target, const PadPaths& paths);

// The entries to load, in document order: those with an index 0..7, a
// non-empty absolute path and a file (not a folder) at it. A later entry for
// a pad loads over an earlier one. Nothing for a missing, unreadable or
// foreign file (the root's letter case counts).
std::vector<Entry> read (const juce::File& source);

// Why a file that is there cannot be read as a pad file (it cannot be
// opened, is damaged or has another root); empty when it can.
juce::String problem (const juce::File& source);

// The leading decimal integer of an attribute (white space, an optional
// sign, digits up to the first other character); -1 when there are no digits
// or the number is far too large to be a pad.
int parseIndex (const juce::String& text);
} // namespace vxm::samplepads
