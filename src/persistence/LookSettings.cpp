#include "persistence/LookSettings.h"

#include "look/HalvaneLookAndFeel.h"
#include "persistence/SettingsFile.h"

#include <limits>
#include <optional>

namespace vxm::settings
{
namespace
{
// A colour stored as a 32-bit decimal, read as integers are (leading blanks,
// a sign, the digits up to the first other character). Text without digits,
// a number beyond 32 bits or a colour with no opacity gives nothing: the
// waveform must never turn invisible through a damaged file.
std::optional<juce::uint32> storedColour (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    juce::int64 value = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        if (++digits > 10)
            return std::nullopt;
        value = value * 10 + (*p - '0');
    }
    if (digits == 0)
        return std::nullopt;
    if (negative)
        value = -value;
    if (value < (juce::int64) std::numeric_limits<juce::int32>::min() || value > (juce::int64) 0xffffffffu)
        return std::nullopt;

    const auto colour = (juce::uint32) value;
    if ((colour >> 24) == 0)
        return std::nullopt;
    return colour;
}
} // namespace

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
    look::waveformMonoColour = storedColour (xml->getStringAttribute ("waveformMonoColour")).value_or (0xffe08040u);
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
