/*
 * Turns the mapper's state into mapping documents and back. Text must pass the bounds check, parse
 * and carry the right root element before a caller gets an element tree, so a rejected file never
 * reaches the mapper. loadMappingsXml then replaces both the MIDI mappings and the key
 * assignments, while appendMappingsXml writes the same two sections under an element the caller
 * owns.
 */
#include "midi/MidiMappingFile.h"

#include "platform/BoundedFile.h"
#include "midi/MidiMapper.h"

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace vxm::midi
{
bool isSafeDocumentText (const juce::String& text)
{
    // Only the size and the nesting are limited; int max leaves the other two limits open.
    constexpr int any = std::numeric_limits<int>::max();
    return xmlWithinBounds (text, { maxFileBytes, any, maxNesting, any });
}

std::unique_ptr<juce::XmlElement> parseMappingText (const juce::String& text)
{
    // Has to run before the parser sees the text, since the parser is what would expand entities.
    if (! isSafeDocumentText (text))
        return nullptr;
    auto xml = juce::XmlDocument::parse (text);
    if (xml == nullptr || xml->getTagName() != rootTag)
        return nullptr;
    return xml;
}

std::unique_ptr<juce::XmlElement> readMappingFile (const juce::File& f)
{
    juce::String text;
    if (readBoundedFile (f, maxFileBytes, text) != BoundedRead::loaded)
        return nullptr;
    return parseMappingText (text);
}

// Text after the digits is ignored: "12abc" gives 12. An attribute that is present but has no
// digits gives 0, not def.
int readInt (const juce::XmlElement& e, const char* name, int def)
{
    if (! e.hasAttribute (name))
        return def;
    auto p = e.getStringAttribute (name).getCharPointer();
    while (p.isWhitespace())
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';
    juce::int64 v = 0;
    while (p.isDigit())
    {
        // Stops at 2147483648, one above int max, so a negated value can still reach int min
        // exactly; the final limit brings a positive one down to 2147483647. Held there, v * 10
        // cannot overflow 64 bits.
        v = juce::jmin ((juce::int64) std::numeric_limits<int>::max() + 1, v * 10 + (p.getAndAdvance() - '0'));
    }
    if (negative)
        v = -v;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), v);
}

namespace
{
// A real field: not finite (also once narrowed) takes its default, the rest
// is held to 0..1, as the program writes it.
float readUnit (const juce::XmlElement& e, const char* name, float def)
{
    if (! e.hasAttribute (name))
        return def;
    // Beyond the single-precision range the narrowing itself would be undefined.
    const double v = e.getStringAttribute (name).getDoubleValue();
    // 1e300 is finite as a double but too large for a float, so it takes the default; 1.7 is
    // merely out of range and becomes 1.
    if (! std::isfinite (v) || std::abs (v) > (double) std::numeric_limits<float>::max())
        return def;
    return juce::jlimit (0.0f, 1.0f, (float) v);
}

const juce::XmlElement* firstChildIgnoringCase (const juce::XmlElement& root, const char* tag)
{
    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}
} // namespace
} // namespace vxm::midi

//==============================================================================
void MidiMapper::appendMappingsXml (juce::XmlElement& parent) const
{
    // Both sections are written even when empty. The map's key is left out because the loader
    // derives it again from channel and number.
    auto* midi = parent.createNewChildElement ("MidiMappings");
    for (const auto& [key, m] : mappings)
    {
        auto* e = midi->createNewChildElement ("Map");
        e->setAttribute ("cc", m.number);
        e->setAttribute ("ch", m.channel);
        e->setAttribute ("param", m.param);
        e->setAttribute ("mode", m.mode);
        e->setAttribute ("inv", m.invert ? 1 : 0);
        e->setAttribute ("rmin", (double) m.rangeMin);
        e->setAttribute ("rmax", (double) m.rangeMax);
        e->setAttribute ("sval", (double) m.triggerValue);
        e->setAttribute ("st", m.softTakeover ? 1 : 0);
    }

    auto* keys = parent.createNewChildElement ("KeyMappings");
    for (const auto& [code, param] : keyMappings)
    {
        auto* e = keys->createNewChildElement ("Key");
        e->setAttribute ("code", code);
        e->setAttribute ("param", param);
    }
}

void MidiMapper::loadMappingsXml (const juce::XmlElement& root)
{
    using namespace vxm::midi;

    // Cleared before the section is looked up, so a document without it leaves no mappings.
    mappings.clear();
    if (const auto* midi = firstChildIgnoringCase (root, "MidiMappings"))
    {
        for (auto* e : midi->getChildIterator())
        {
            MidiMapping m;
            m.number = readInt (*e, "cc", -1);
            // A missing channel becomes -1, which the check below accepts; a missing number also
            // becomes -1 and drops the entry.
            m.channel = readInt (*e, "ch", -1);
            m.param = e->getStringAttribute ("param");
            // Numbers outside the ranges no message can reach, and they would
            // land on another mapping's key.
            if (m.number < 0 || m.number > 255 || m.channel < -1 || m.channel > 15 || m.param.isEmpty())
                continue;
            const int mode = readInt (*e, "mode", -1);
            // For example -5 becomes -1, 3 stays 3 and 7 becomes 2.
            m.mode = mode < 0 ? -1 : (mode > 5 ? 2 : mode); // what any other value acts as
            m.invert = readInt (*e, "inv", 0) != 0;
            m.rangeMin = readUnit (*e, "rmin", 0.0f);
            m.rangeMax = readUnit (*e, "rmax", 1.0f);
            m.triggerValue = readUnit (*e, "sval", 1.0f);
            m.softTakeover = readInt (*e, "st", 0) != 0;
            // When two entries share channel and number, the later one wins.
            mappings[MidiMapping::keyFor (m.channel, m.number)] = m;
        }
    }

    keyMappings.clear();
    keyDownStates.clear();
    if (const auto* keys = firstChildIgnoringCase (root, "KeyMappings"))
    {
        for (auto* e : keys->getChildIterator())
        {
            // 0 stands for a missing or non-numeric code, so such an entry is skipped.
            const int code = readInt (*e, "code", 0);
            const auto param = e->getStringAttribute ("param");
            if (code == 0 || param.isEmpty())
                continue;
            keyMappings[code] = param;
            keyDownStates[code] = false;
        }
    }

    if (! keyMappings.empty())
        startKeyPolling();

    lastSent.clear();
    if (! mappings.empty() && ! outputs.empty())
    {
        // A load after shutdown must not start the timer again, and a running one is left alone.
        if (! isTimerRunning() && ! shutDownDone)
            startTimer (tickMs);
        for (const auto& [key, m] : mappings)
            sendFeedback (m.param, -1);
    }
}
