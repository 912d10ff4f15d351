#pragma once

#include "look/LookTestSupport.h"
#include "look/ThemePalette.h"
#include "support/PlayerHelpers.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace vxm::test
{
// A mouse press on a control (buttons here act on the press), then its release.
inline void click (juce::Component& c)
{
    const auto e = mouseAt (c, c.getLocalBounds().getCentre().toFloat());
    if (auto* b = dynamic_cast<juce::Button*> (&c))
        b->setTriggeredOnMouseDown (true);
    c.mouseDown (e);
    c.mouseUp (e);
}

inline juce::File mixerImageFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory().getChildFile ("mixer-images");
}

inline void saveMixerImage (const juce::Image& image, const juce::String& name)
{
    writePng (image, mixerImageFolder(), name);
}

// The editable label a slider shows its value in.
inline juce::Label* valueBoxOf (juce::Slider& s)
{
    for (auto* child : s.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            return l;
    return nullptr;
}

// Text typed into a slider's value box and confirmed.
inline void typeInto (juce::Slider& s, const juce::String& text)
{
    if (auto* box = valueBoxOf (s))
        box->setText (text, juce::sendNotificationSync);
}
} // namespace vxm::test
