#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Playlist files (".vxmpl", root "VexmoorPlaylist"): each entry's path, tempo
// and key, so a loaded list needs no new analysis for tracks that had one.
namespace vxm::playlistfile
{
constexpr const char* extension = ".vxmpl";

// What a playlist file may hold before it is parsed: many thousand entries
// fit; beyond this it is not a playlist.
constexpr juce::int64 maxFileBytes = 8 * 1024 * 1024;

// The audio files a playlist lists, by extension (letter case ignored).
bool hasAudioExtension (const juce::File& file);

// A regular file (after links) with an audio extension: pipes, devices and
// folders never get into a list.
bool isListable (const juce::File& file);

// One "Track" element.
struct Entry
{
    juce::String path;
    float bpm = 0.0f;
    juce::String key;
    int keyIndex = 0;
    // Set on reading when the stored tempo or key cannot be trusted.
    bool needsAnalysis = false;
    // Marked "BAD": it could not be loaded when it was tried.
    bool unplayable = false;
};

// The document: "VexmoorPlaylist" (version 1) with one "Track" (path, bpm,
// key, keyIndex, and unplayable="1" on a track marked so) per entry in order,
// as every persistence file is written.
juce::String toText (const std::vector<Entry>& entries);

// Writes through a temporary sibling renamed over the target; false when
// nothing changed on disk.
bool write (const juce::File& target, const std::vector<Entry>& entries);

// The name a save takes: ".vxmpl" added, or put in place of another extension;
// a name that already ends in it (any letter case) stays.
juce::File withPlaylistExtension (const juce::File& chosen);

struct ReadResult
{
    bool ok = false;
    juce::String error; // why the file could not be used, for the performer
    std::vector<Entry> entries;
};

// Reads a playlist. A file that is not a regular file, is larger than
// maxFileBytes, declares a document type, is not XML or has another root
// (letter case counts) gives ok false and a reason. Entries keep document
// order; relative paths resolve against the playlist's folder. Entries with
// an empty path are dropped; a tempo counts when finite and 0 < bpm <= 999
// and a key index when 0..23, else the entry needs analysis.
ReadResult read (const juce::File& source);

// True when text declares no document type and nests no deeper than a
// playlist can: a document type may pull in other files or expand entities.
bool isPlainDocument (const juce::String& text);
} // namespace vxm::playlistfile
