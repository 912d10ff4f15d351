/*
 * Loads, checks and rewrites the program's settings document, settings.xml in the application data
 * folder. A read goes through loadText, which sorts the outcome into a Load value before the
 * parser runs, so text beyond the bounds is never parsed. update builds on read and uses problem
 * to decide whether a file that gave no document must be renamed before a fresh root replaces it.
 * Nothing is cached: each call goes back to the disk.
 */
#include "persistence/SettingsFile.h"

#include "platform/BoundedFile.h"
#include "persistence/AppFolders.h"
#include "persistence/UserFile.h"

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

// readBoundedFile enforces the byte limit, isWithinBounds the markup limits. A folder counts as
// missing, so read leaves it where it is.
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
} // namespace

juce::String problem (const juce::File& f)
{
    if (! f.exists() || f.isDirectory())
        return {};
    juce::String why;
    const auto xml = readBoundedXml (f, { maxFileBytes, maxMarkup, maxNesting, maxAttributes }, why);
    if (xml != nullptr && ! xml->getTagName().equalsIgnoreCase ("VexmoorSettings"))
        return "It is not a Vexmoor settings file.";
    return xml != nullptr ? juce::String() : why;
}

std::unique_ptr<juce::XmlElement> read()
{
    juce::String text;
    switch (loadText (file(), text))
    {
        case Load::missing:
        case Load::unreadable:
            return nullptr;
        case Load::refused:
            setAside (file(), {});
            return nullptr;
        case Load::loaded:
            break;
    }

    auto xml = juce::parseXML (text);
    // Broken XML or a foreign root stays on disk here; update renames it just before writing.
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

bool update (const std::function<void (juce::XmlElement&)>& edit, juce::String* why)
{
    auto xml = read();
    if (xml == nullptr)
    {
        // When read has already moved a refused file, nothing is left to set aside and the write
        // goes on. It stops only if a file is there, problem rejects it and the rename failed.
        if (const auto aside = setAsideIfUnusable (file(), problem);
            aside.has_value() && ! aside->moved())
        {
            if (why != nullptr)
                *why = "it could not be read and could not be set aside (" + aside->notMoved + "), so it was left as it was";
            return false;
        }
        xml = std::make_unique<juce::XmlElement> ("VexmoorSettings");
    }
    if (edit)
        edit (*xml);
    return writeFileAtomically (file(), toDocumentText (*xml), why);
}
} // namespace vxm::settings
