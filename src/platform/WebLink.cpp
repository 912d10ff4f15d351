/*
 * Trims the text, splits it at the first "://" and checks scheme, host and characters; when all
 * pass, the opener gets the trimmed text and its result is returned.
 */
#include "platform/WebLink.h"

#include "platform/DesktopOpener.h"

namespace vxm::platform
{
namespace
{
bool isPlainUrlCharacter (juce::juce_wchar c) noexcept
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // Enough for real addresses with query strings; no quotes, $, backticks,
    // brackets, backslashes or spaces.
    return juce::String ("-._~:/?#@&+,;=%").containsChar (c);
}
} // namespace

bool isWebAddress (const juce::String& address)
{
    const auto text = address.trim();
    const auto schemeEnd = text.indexOf ("://");
    if (schemeEnd < 0)
        return false;

    const auto scheme = text.substring (0, schemeEnd).toLowerCase();
    if (scheme != "http" && scheme != "https")
        return false;

    const auto rest = text.substring (schemeEnd + 3);
    const auto host = rest.upToFirstOccurrenceOf ("/", false, false)
                          .upToFirstOccurrenceOf ("?", false, false)
                          .upToFirstOccurrenceOf ("#", false, false);
    if (host.isEmpty() || host.startsWithChar ('-'))
        return false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isPlainUrlCharacter (*p))
            return false;
    return true;
}

bool openWebAddress (const juce::String& address)
{
    if (! isWebAddress (address))
        return false;

    // The check trims its own copy, so outer spaces it let pass are removed here.
    return launchDesktopOpener (address.trim());
}
} // namespace vxm::platform
