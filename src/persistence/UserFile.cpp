#include "persistence/UserFile.h"

#include "platform/BoundedFile.h"

#include <sys/stat.h>

namespace vxm
{
bool isRegularFile (const juce::File& f)
{
    struct stat info {};
    return f.getFullPathName().isNotEmpty() && ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool xmlWithinBounds (const juce::String& text, const XmlBounds& bounds)
{
    int markup = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '<' && ++markup > bounds.maxMarkup)
            return false;

    int depth = 0, attributes = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (p.getAndAdvance() != '<')
            continue;
        const auto next = *p;
        if (next == '!')
        {
            // Comments and character data only: a document type may declare
            // entities that expand without end.
            if (! (p.compareUpTo (juce::CharPointer_ASCII ("!--"), 3) == 0
                   || p.compareUpTo (juce::CharPointer_ASCII ("![CDATA["), 8) == 0))
                return false;
            continue;
        }
        if (next == '?')
            continue;
        if (next == '/')
        {
            depth = juce::jmax (0, depth - 1);
            continue;
        }
        ++depth;
        juce::juce_wchar quote = 0, last = 0;
        while (! p.isEmpty())
        {
            const auto c = p.getAndAdvance();
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
                last = c;
                continue;
            }
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '=' && ++attributes > bounds.maxAttributes)
                return false;
            else if (c == '>')
            {
                if (last == '/')
                    --depth;
                break;
            }
            last = c;
        }
        if (depth > bounds.maxNesting)
            return false;
    }
    return true;
}

bool readBoundedText (const juce::File& f, juce::int64 maxBytes, juce::String& text, juce::String& why)
{
    switch (readBoundedFile (f, maxBytes, text))
    {
        case BoundedRead::loaded: return true;
        case BoundedRead::missing: why = "The file does not exist."; break;
        case BoundedRead::unreadable: why = "The file cannot be read."; break;
        case BoundedRead::folder:
        case BoundedRead::notRegular: why = "It is not a regular file."; break;
        case BoundedRead::tooLarge: why = "The file is far too large."; break;
    }
    return false;
}

std::unique_ptr<juce::XmlElement> readBoundedXml (const juce::File& f, const XmlBounds& bounds, juce::String& why)
{
    juce::String text;
    if (! readBoundedText (f, bounds.maxBytes, text, why))
        return nullptr;
    if (! xmlWithinBounds (text, bounds))
    {
        why = "The file is not one Vexmoor writes (too many or too deeply nested elements, or a document type).";
        return nullptr;
    }
    auto xml = juce::parseXML (text);
    if (xml == nullptr)
        why = "The file is not readable XML.";
    return xml;
}
} // namespace vxm
