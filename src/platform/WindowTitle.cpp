/*
 * On Linux and BSD, writes the title straight to the native peer, leaving the component's own name
 * unchanged; elsewhere does nothing.
 */
#include "platform/WindowTitle.h"

namespace vxm::platform
{
void showWindowTitle (juce::Component& window, const juce::String& programName)
{
#if JUCE_LINUX || JUCE_BSD
    if (auto* peer = window.getPeer(); peer != nullptr && window.isOnDesktop())
        peer->setTitle (window.getName().isNotEmpty() ? window.getName() : programName);
#else
    juce::ignoreUnused (window, programName);
#endif
}
} // namespace vxm::platform
