/*
 * Remembers which MIDI inputs are switched off as one space-separated attribute in the settings
 * file; an input not listed there counts as on. Device lists and the default output go straight to
 * JUCE, while the input switches read or update the file on each call. Identifiers are escaped on
 * the way in and unescaped after splitting, so one that contains spaces survives the round trip.
 */
#include "panels/mixer/MidiDeviceSettings.h"

#include "persistence/SettingsFile.h"

namespace
{
// Keeps a reference, so the device manager must outlive this object.
class SystemMidiSettings : public MidiDeviceSettings
{
public:
    explicit SystemMidiSettings (juce::AudioDeviceManager& m) : manager (m) {}

    juce::Array<juce::MidiDeviceInfo> availableInputs() override { return juce::MidiInput::getAvailableDevices(); }
    juce::Array<juce::MidiDeviceInfo> availableOutputs() override { return juce::MidiOutput::getAvailableDevices(); }

    bool isInputEnabled (const juce::String& identifier) override { return vxm::midiInputs::isSwitchedOn (identifier); }
    void setInputEnabled (const juce::String& identifier, bool enabled) override
    {
        vxm::midiInputs::setSwitchedOn (identifier, enabled);
    }

    juce::String defaultOutput() override { return manager.getDefaultMidiOutputIdentifier(); }
    void setDefaultOutput (const juce::String& identifier) override { manager.setDefaultMidiOutputDevice (identifier); }

private:
    juce::AudioDeviceManager& manager;
};

// Identifiers are kept apart by spaces: every byte that could be taken for
// one, or for markup, is written as %XX.
juce::String escape (const juce::String& identifier)
{
    juce::String out;
    for (auto p = identifier.toRawUTF8(); *p != 0; ++p)
    {
        // Without the unsigned cast, a byte above 127 could turn negative and print as eight hex
        // digits instead of two.
        const auto byte = (unsigned char) *p;
        // "A B" becomes "A%20B". A plus sign is escaped too, because removeEscapeChars would turn
        // a bare one into a space.
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
                        || juce::String ("-_.:/#@()[]").containsChar ((juce::juce_wchar) byte);
        if (plain)
            out << (char) byte;
        else
            out << '%' << juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
    }
    return out;
}
} // namespace

std::unique_ptr<MidiDeviceSettings> MidiDeviceSettings::forDeviceManager (juce::AudioDeviceManager& manager)
{
    return std::make_unique<SystemMidiSettings> (manager);
}

namespace vxm::midiInputs
{
juce::StringArray switchedOff (const juce::XmlElement* settings)
{
    juce::StringArray ids;
    // No settings means nothing is switched off.
    if (settings == nullptr)
        return ids;
    for (const auto& token : juce::StringArray::fromTokens (settings->getStringAttribute (attribute), " ", {}))
    {
        if (token.isEmpty())
            continue;
        // Skipped rather than cut short, since a shortened identifier would name a different
        // device.
        if (token.length() > maxWrittenLength)
            continue;
        const auto id = juce::URL::removeEscapeChars (token);
        if (id.isNotEmpty())
            ids.addIfNotAlreadyThere (id);
        if (ids.size() >= maxSwitchedOff)
            break;
    }
    return ids;
}

juce::String toAttribute (const juce::StringArray& identifiers)
{
    juce::StringArray tokens;
    for (const auto& id : identifiers)
        tokens.add (escape (id));
    return tokens.joinIntoString (" ");
}

bool canBeKept (const juce::String& identifier)
{
    // The escaped form is measured because switchedOff checks tokens before decoding them; a space
    // counts as three characters.
    return identifier.isNotEmpty() && escape (identifier).length() <= maxWrittenLength;
}

bool isSwitchedOn (const juce::String& identifier)
{
    const auto xml = vxm::settings::read();
    return ! switchedOff (xml.get()).contains (identifier);
}

bool setSwitchedOn (const juce::String& identifier, bool on)
{
    // Such an identifier can never be listed as off, so it is on already: asking for on succeeds
    // and asking for off fails.
    if (! canBeKept (identifier))
        return on;

    bool kept = true;
    const bool written = vxm::settings::update ([&] (juce::XmlElement& xml)
    {
        auto off = switchedOff (&xml);
        if (on)
            off.removeString (identifier);
        else if (! off.contains (identifier))
        {
            if (off.size() >= maxSwitchedOff)
            {
                // A further entry would be dropped on the next read, so the file's list stays as
                // it is and the caller gets false.
                kept = false;
                return;
            }
            off.add (identifier);
        }

        // An empty list leaves no attribute behind.
        if (off.isEmpty())
            xml.removeAttribute (attribute);
        else
            xml.setAttribute (attribute, toAttribute (off));
    });
    return written && kept;
}
} // namespace vxm::midiInputs
