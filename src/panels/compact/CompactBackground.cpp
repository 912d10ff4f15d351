/*
 * Converts the background colour between its ARGB value and the decimal text in the settings file.
 * Opaque colours lie above the signed range, so they are stored as negative numbers and wrapped
 * back on reading.
 */
#include "panels/compact/CompactBackground.h"

#include "persistence/SettingsFile.h"

namespace vxm::compact
{
juce::uint32 parseStoredBackground (const juce::String& text) noexcept
{
    auto t = text.trimStart();
    bool negative = false;
    if (t.startsWithChar ('-') || t.startsWithChar ('+'))
    {
        negative = t[0] == '-';
        t = t.substring (1);
    }
    const auto digits = t.initialSectionContainingOnly ("0123456789");
    // Eleven digits fit easily into 64 bits, so the range test below sees the true value.
    if (digits.isEmpty() || digits.length() > 11)
        return defaultBackground;
    const auto magnitude = digits.getLargeIntValue();
    const auto value = negative ? -magnitude : magnitude;
    if (value < (juce::int64) std::numeric_limits<juce::int32>::min()
        || value > (juce::int64) std::numeric_limits<juce::uint32>::max())
        return defaultBackground;
    // A stored colour is painted on an opaque face.
    return (juce::uint32) (value & 0xffffffff) | 0xff000000u;
}

void loadCompactBackground()
{
    const auto xml = vxm::settings::read();
    if (xml == nullptr)
        return;
    compactBackgroundColour = xml->hasAttribute ("compactBg")
                                  ? parseStoredBackground (xml->getStringAttribute ("compactBg"))
                                  : defaultBackground;
}

bool saveCompactBackground()
{
    const auto stored = (int) (juce::int32) compactBackgroundColour;
    return vxm::settings::update ([stored] (juce::XmlElement& root) { root.setAttribute ("compactBg", stored); });
}
} // namespace vxm::compact
