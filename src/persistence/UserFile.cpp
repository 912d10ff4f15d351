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
