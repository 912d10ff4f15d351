/*
 * Saves which sample each pad holds and gives back the entries that can still be loaded. Writing
 * skips empty pads and replaces the file whole. read and problem open the source through the same
 * bounded reader and root test; read answers a failure with an empty list, so the reason has to be
 * asked from problem.
 */
#include "persistence/SamplePadFile.h"
#include "persistence/UserFile.h"

#include "persistence/AppFolders.h"
#include "persistence/SettingsFile.h"

namespace vxm::samplepads
{
namespace
{
constexpr const char* rootTag = "VexmoorSamplePads";
// Bounded like the settings file: a pipe, a huge or deep file is never parsed.
constexpr XmlBounds bounds { 64 * 1024, 64, 8, 256 };
} // namespace

juce::File file()
{
    return appDataFolder().getChildFile ("sample_pads.xml");
}

juce::String toText (const PadPaths& paths)
{
    juce::XmlElement root (rootTag);
    for (int i = 0; i < numPads; ++i)
    {
        const auto& path = paths[(size_t) i];
        if (path.isEmpty())
            continue;
        auto* pad = root.createNewChildElement ("Pad");
        // The pad's own number is stored, so gaps survive: samples on pads 0 and 3 give index 0
        // and 3, not 0 and 1.
        pad->setAttribute ("index", i);
        pad->setAttribute ("path", path);
    }
    return vxm::settings::toDocumentText (root);
}

bool write (const juce::File& target, const PadPaths& paths)
{
    return writeFileAtomically (target, toText (paths));
}

juce::String problem (const juce::File& source)
{
    juce::String why;
    const auto xml = readBoundedXml (source, bounds, why);
    if (xml != nullptr && xml->getTagName() != rootTag)
        return "It is not a sample-pad file of Vexmoor.";
    return xml != nullptr ? juce::String() : why;
}

int parseIndex (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    juce::int64 value = 0;
    bool anyDigit = false;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        anyDigit = true;
        value = value * 10 + (*p - '0');
        if (value > 1000000)   // far past any pad; stop before it could overflow
            return -1;
        ++p;
    }
    if (! anyDigit)
        return -1;
    // "-0" gives 0 and "-2" gives -1, so a negative number never names a pad.
    return negative ? (value == 0 ? 0 : -1) : (int) value;
}

std::vector<Entry> read (const juce::File& source)
{
    std::vector<Entry> entries;
    juce::String why;
    const auto xml = readBoundedXml (source, bounds, why);
    if (xml == nullptr || xml->getTagName() != rootTag)
        return entries;

    for (const auto* element : xml->getChildIterator())
    {
        // A missing index becomes -1, which the range test below drops.
        const int index = element->hasAttribute ("index") ? parseIndex (element->getStringAttribute ("index")) : -1;
        const auto path = element->getStringAttribute ("path");
        // The path is tested before a File is built from it, as juce::File expects an absolute
        // path.
        if (index < 0 || index >= numPads || path.isEmpty() || ! juce::File::isAbsolutePath (path))
            continue;
        const juce::File sample (path);
        // A sample that has since gone is passed over, and the other pads still load.
        if (sample.existsAsFile())
            entries.push_back ({ index, sample });
    }
    return entries;
}
} // namespace vxm::samplepads
