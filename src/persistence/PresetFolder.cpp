/*
 * Lists, reads and writes XML presets in one shared folder. Reading refuses a file step by step,
 * by size, by parse and by root name, and hands the caller ownership of the document or null.
 * Writing goes through the atomic replace, so a failed save leaves the earlier preset in place.
 */
#include "persistence/PresetFolder.h"

#include "persistence/AppFolders.h"
#include "persistence/SettingsFile.h"

#include <cmath>

namespace vxm
{
juce::File presetFolder()
{
    return appDataFolder().getChildFile ("Presets");
}

juce::Array<juce::File> listPresetFiles (const juce::String& extension)
{
    const auto folder = presetFolder();
    // Listing creates the folder, so a first run gets an empty list; a folder that cannot be made
    // ends the same way.
    if (! folder.isDirectory() && ! folder.createDirectory())
        return {};

    // The extension in any letter case: the wildcard alone is case-sensitive here.
    juce::Array<juce::File> files;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (f.getFileExtension().equalsIgnoreCase ("." + extension))
            files.add (f);
    struct ByPathIgnoringCase
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            // Negative, zero or positive, as the array's sort expects.
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        }
    } order;
    files.sort (order);
    return files;
}

std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file, const juce::String& rootName)
{
    if (! file.existsAsFile() || file.getSize() > maxPresetFileBytes)
        return nullptr;

    // Read once and check the length of what was read: the file may have grown
    // since its size was asked.
    juce::MemoryBlock data;
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return nullptr;
        // Asks for one byte past the limit: 262144 bytes pass, while 262145 show that the file is
        // too large without reading the rest.
        if (in.readIntoMemoryBlock (data, maxPresetFileBytes + 1) > (size_t) maxPresetFileBytes)
            return nullptr;
    }
    auto xml = juce::parseXML (data.toString());
    if (xml == nullptr)
        return nullptr;
    // An empty rootName accepts any root.
    if (rootName.isNotEmpty() && ! xml->getTagName().equalsIgnoreCase (rootName))
        return nullptr;
    return xml;
}

double presetNumber (const juce::XmlElement& xml, const juce::String& name, double fallback)
{
    if (! xml.hasAttribute (name))
        return fallback;
    const double v = xml.getDoubleAttribute (name, fallback);
    return std::isfinite (v) ? v : fallback;
}

bool writePresetXml (const juce::File& file, const juce::XmlElement& xml)
{
    return writeFileAtomically (file, settings::toDocumentText (xml));
}
} // namespace vxm
