#include "persistence/SettingsFile.h"

#include "platform/BoundedFile.h"
#include "persistence/AppFolders.h"

#include <sys/stat.h>

namespace vxm::settings
{
juce::File file()
{
    return appDataFolder().getChildFile ("settings.xml");
}

bool isWithinBounds (const juce::String& text)
{
    return xmlWithinBounds (text, { maxFileBytes, maxMarkup, maxNesting, maxAttributes });
}

namespace
{
enum class Load
{
    missing,    // nothing there
    unreadable, // there, but cannot be opened or read
    refused,    // not a regular file, or beyond the bounds: never parsed
    loaded
};

Load loadText (const juce::File& f, juce::String& text)
{
    switch (readBoundedFile (f, maxFileBytes, text))
    {
        case BoundedRead::loaded: return isWithinBounds (text) ? Load::loaded : Load::refused;
        case BoundedRead::missing:
        case BoundedRead::folder: return Load::missing;
        case BoundedRead::unreadable: return Load::unreadable;
        case BoundedRead::notRegular:
        case BoundedRead::tooLarge: return Load::refused;
    }
    return Load::unreadable;
}

// A file that is there but cannot be used is renamed, not overwritten, so
// whatever it held can still be recovered by hand.
bool keepUnusableFileAside()
{
    const auto f = file();
    if (! f.existsAsFile())
        return true;
    return f.moveFileTo (f.getParentDirectory().getNonexistentChildFile ("settings.unreadable", ".xml", false));
}
} // namespace

std::unique_ptr<juce::XmlElement> read()
{
    juce::String text;
    switch (loadText (file(), text))
    {
        case Load::missing:
        case Load::unreadable:
            return nullptr;
        case Load::refused:
            keepUnusableFileAside();
            return nullptr;
        case Load::loaded:
            break;
    }

    auto xml = juce::parseXML (text);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("VexmoorSettings"))
        return nullptr;
    return xml;
}

juce::String toDocumentText (const juce::XmlElement& xml)
{
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    return xml.toString (format);
}

bool update (const std::function<void (juce::XmlElement&)>& edit)
{
    auto xml = read();
    if (xml == nullptr)
    {
        if (! keepUnusableFileAside())
            return false;
        xml = std::make_unique<juce::XmlElement> ("VexmoorSettings");
    }
    if (edit)
        edit (*xml);
    return writeFileAtomically (file(), toDocumentText (*xml));
}
} // namespace vxm::settings
