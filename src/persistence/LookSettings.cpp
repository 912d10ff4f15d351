#include "persistence/LookSettings.h"

#include "look/HalvaneLookAndFeel.h"
#include "persistence/SettingsFile.h"

namespace vxm::settings
{
void restoreLook()
{
    const auto xml = read();
    if (xml == nullptr)
    {
        HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);
        return;
    }

    const auto id = UiTheme::fromSettingsValue (xml->getStringAttribute ("uiTheme", "Black"));
    if (id == UiTheme::custom)
        HalvaneLookAndFeel::setCustomPalette (xml->getStringAttribute ("customPalette"));
    HalvaneLookAndFeel::setTheme (id);

    look::knobRingAmber = xml->getIntAttribute ("knobRingAmber") != 0;
    look::waveformMono = xml->getIntAttribute ("waveformMono") != 0;
    look::waveformMonoColour = (juce::uint32) xml->getIntAttribute ("waveformMonoColour", (int) 0xffe08040u);
}

bool storeTheme (int themeId)
{
    const auto value = UiTheme::settingsValue (themeId);
    if (value.isEmpty())
        return false;

    // A custom palette never filled is the palette on screen.
    if (themeId == UiTheme::custom && ! look::customPaletteLoaded)
        HalvaneLookAndFeel::copyPaletteToCustom();

    return update ([&] (juce::XmlElement& xml)
    {
        xml.setAttribute ("uiTheme", value);
        if (themeId == UiTheme::custom)
            xml.setAttribute ("customPalette", look::customThemePalette.toText());
    });
}

bool storeKnobRingAmber()
{
    return update ([] (juce::XmlElement& xml)
    {
        xml.setAttribute ("knobRingAmber", look::knobRingAmber ? 1 : 0);
    });
}

bool storeWaveformColour()
{
    return update ([] (juce::XmlElement& xml)
    {
        xml.setAttribute ("waveformMono", look::waveformMono ? 1 : 0);
        // Stored as a signed 32-bit number, as every reader expects.
        xml.setAttribute ("waveformMonoColour", (int) look::waveformMonoColour);
    });
}
} // namespace vxm::settings
