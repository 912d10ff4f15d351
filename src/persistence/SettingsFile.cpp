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

namespace
{
// Moves an unusable file to the first free "<name>.unreadable[-n]" sibling;
// false when it could not be moved.
bool keepAside (const juce::File& unusable)
{
    auto aside = unusable.getSiblingFile (unusable.getFileName() + ".unreadable");
    for (int n = 2; aside.exists(); ++n)
        aside = unusable.getSiblingFile (unusable.getFileName() + ".unreadable-" + juce::String (n));
    return unusable.moveFileTo (aside);
}
} // namespace

bool update (const std::function<void (juce::XmlElement&)>& edit)
{
    auto xml = read();
    if (xml == nullptr)
    {
        // A damaged or foreign file is the performer's data: move it out of
        // the way rather than write over it, and never write when that fails.
        const auto f = file();
        if (f.existsAsFile() && ! keepAside (f))
            return false;
        xml = std::make_unique<juce::XmlElement> ("VexmoorSettings");
    }
    if (edit)
        edit (*xml);
    return writeFileAtomically (file(), toDocumentText (*xml));
}
} // namespace vxm::settings
