/*
 * Turns a list of tracks into a playlist document and back. Writing goes from the entries through
 * toText to an atomic replace. Reading passes its gates in a fixed order, bounded load,
 * plain-document check, XML parse and root tag, and the first that fails ends it with a reason in
 * the result. After that, single elements are judged leniently: an unusable one is skipped or
 * marked for analysis, and the rest still load.
 */
#include "persistence/PlaylistFile.h"

#include "platform/BoundedFile.h"
#include "persistence/AppFolders.h"
#include "persistence/SettingsFile.h"

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace vxm::playlistfile
{
namespace
{
constexpr const char* rootTag = "VexmoorPlaylist";
constexpr const char* audioExtensions[] = { ".wav", ".aif", ".aiff", ".mp3", ".flac", ".ogg", ".m4a" };
constexpr int maxNesting = 4; // the root, its tracks, and room for a stray level

// The leading decimal integer of an attribute; -1 without digits or when it is
// far beyond any key.
int parseSmallInt (const juce::String& text)
{
    // Accepts " +7b" as 7 and "-0" as 0, while "-3" gives -1, since no key is negative.
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');
    int value = 0;
    bool anyDigit = false;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        anyDigit = true;
        value = value * 10 + (*p - '0');
        // Tested after each digit, so value is at most 100000 before the next multiplication and
        // int cannot overflow.
        if (value > 100000)
            return -1;
        ++p;
    }
    if (! anyDigit || (negative && value != 0))
        return -1;
    return value;
}

// Reads at most maxFileBytes of a regular file.
bool loadText (const juce::File& f, juce::String& text, juce::String& error)
{
    switch (readBoundedFile (f, maxFileBytes, text))
    {
        case BoundedRead::loaded: return true;
        case BoundedRead::missing: error = "the file does not exist"; break;
        case BoundedRead::unreadable: error = "the file cannot be read"; break;
        case BoundedRead::folder:
        case BoundedRead::notRegular: error = "it is not a regular file"; break;
        case BoundedRead::tooLarge: error = "it is too large to be a playlist"; break;
    }
    return false;
}
} // namespace

bool hasAudioExtension (const juce::File& file)
{
    const auto ext = file.getFileExtension().toLowerCase();
    for (auto* e : audioExtensions)
        if (ext == e)
            return true;
    return false;
}

bool isListable (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info {};
    // stat() follows links, so a link to a WAV file passes, while a pipe named x.wav or a dangling
    // link fails.
    return path.isNotEmpty() && hasAudioExtension (file) && ::stat (path.toRawUTF8(), &info) == 0
           && S_ISREG (info.st_mode);
}

juce::String toText (const std::vector<Entry>& entries)
{
    juce::XmlElement root (rootTag);
    root.setAttribute ("version", 1);
    for (const auto& e : entries)
    {
        auto* track = root.createNewChildElement ("Track");
        track->setAttribute ("path", e.path);
        track->setAttribute ("bpm", (double) e.bpm);
        track->setAttribute ("key", e.key);
        track->setAttribute ("keyIndex", e.keyIndex);
        // Only where it is set: files of earlier versions have no such attribute.
        if (e.unplayable)
            track->setAttribute ("unplayable", 1);
    }
    return vxm::settings::toDocumentText (root);
}

bool write (const juce::File& target, const std::vector<Entry>& entries)
{
    return writeFileAtomically (target, toText (entries));
}

juce::File withPlaylistExtension (const juce::File& chosen)
{
    if (chosen.getFileExtension().equalsIgnoreCase (extension))
        return chosen;
    // Both "mix" and "mix.txt" become "mix.vxmpl".
    return chosen.withFileExtension ("vxmpl");
}

bool isPlainDocument (const juce::String& text)
{
    // Stands for no limit in two of the four bounds, leaving the size and nesting limits in force.
    constexpr int any = std::numeric_limits<int>::max();
    return xmlWithinBounds (text, { maxFileBytes, any, maxNesting, any });
}

ReadResult read (const juce::File& source)
{
    ReadResult result;
    juce::String text;
    if (! loadText (source, text, result.error))
        return result;
    // Must come before parseXML, so that a refused text never reaches the parser.
    if (! isPlainDocument (text))
    {
        result.error = "it declares a document type or nests too deep, which a playlist never does";
        return result;
    }
    const auto xml = juce::parseXML (text);
    if (xml == nullptr)
    {
        result.error = "it is not an XML document";
        return result;
    }
    if (xml->getTagName() != rootTag)
    {
        result.error = "it is not a Vexmoor playlist";
        return result;
    }

    const auto folder = source.getParentDirectory();
    for (const auto* element : xml->getChildIterator())
    {
        if (element->getTagName() != "Track")
            continue;
        const auto stored = element->getStringAttribute ("path");
        if (stored.isEmpty())
            continue;
        Entry e;
        // For /music/set.vxmpl, "a/x.wav" becomes /music/a/x.wav. The file itself is not looked
        // for, so an entry whose track has gone is kept.
        e.path = juce::File::isAbsolutePath (stored) ? juce::File (stored).getFullPathName()
                                                     : folder.getChildFile (stored).getFullPathName();
        // A missing or non-numeric tempo reads as 0 and fails the range test below.
        const double bpm = element->getStringAttribute ("bpm").getDoubleValue();
        const bool bpmOk = std::isfinite (bpm) && bpm > 0.0 && bpm <= 999.0;
        e.bpm = bpmOk ? (float) bpm : 0.0f;
        e.key = element->getStringAttribute ("key");
        const int keyIndex = element->hasAttribute ("keyIndex") ? parseSmallInt (element->getStringAttribute ("keyIndex")) : -1;
        const bool keyOk = keyIndex >= 0 && keyIndex <= 23;
        e.keyIndex = keyOk ? keyIndex : 0;
        // Each value is judged alone: bpm 128 with keyIndex 24 keeps the 128, sets keyIndex to 0
        // and asks for analysis.
        e.needsAnalysis = ! (bpmOk && keyOk);
        e.unplayable = element->getStringAttribute ("unplayable").trim() == "1";
        result.entries.push_back (std::move (e));
    }
    // Set even when no entry was usable: a playlist without tracks is still a valid one.
    result.ok = true;
    return result;
}
} // namespace vxm::playlistfile
