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

bool update (const std::function<void (juce::XmlElement&)>& edit)
{
    auto xml = read();
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> ("VexmoorSettings");
    if (edit)
        edit (*xml);
    return writeFileAtomically (file(), toDocumentText (*xml));
}
} // namespace vxm::settings
