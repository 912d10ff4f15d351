#include "persistence/SettingsFile.h"

#include "persistence/AppFolders.h"

namespace vxm::settings
{
juce::File file()
{
    return appDataFolder().getChildFile ("settings.xml");
}

std::unique_ptr<juce::XmlElement> read()
{
    const auto f = file();
    if (! f.existsAsFile())
        return nullptr;
    auto xml = juce::parseXML (f);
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

// A file that is there but cannot be used is renamed, not overwritten, so
// whatever it held can still be recovered by hand.
static bool keepUnusableFileAside()
{
    const auto f = file();
    if (! f.existsAsFile())
        return true;
    return f.moveFileTo (f.getParentDirectory().getNonexistentChildFile ("settings.unreadable", ".xml", false));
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
