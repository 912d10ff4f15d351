#pragma once

#include "look/LookTestSupport.h"
#include "panels/siren/SirenPanel.h"
#include "support/EngineHarness.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vxm::test
{
inline juce::MouseEvent mouseOn (juce::Component& c, juce::Point<float> at)
{
    return mouseAt (c, at);
}

inline juce::MouseEvent mouseOn (juce::Component& c)
{
    return mouseOn (c, c.getLocalBounds().getCentre().toFloat());
}

// A press on a control as the framework delivers it: to the control, then to
// every component listening to it.
inline void pressOn (juce::Component& c, juce::Component* listener = nullptr)
{
    const auto e = mouseOn (c);
    c.mouseDown (e);
    if (listener != nullptr)
        listener->mouseDown (e);
}

inline void releaseOn (juce::Component& c, juce::Component* listener = nullptr)
{
    const auto e = mouseOn (c);
    c.mouseUp (e);
    if (listener != nullptr)
        listener->mouseUp (e);
}

inline juce::File sirenImageFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory().getChildFile ("siren-images");
}

inline void saveSirenImage (const juce::Image& image, const juce::String& name)
{
    writePng (image, sirenImageFolder(), name);
}

// An engine prepared at 48 kHz with a siren panel on it, the owner's closures
// filled as the main component fills them, and every call recorded.
class SirenPanelTest : public LookTest
{
protected:
    SirenPanelTest() { build(); }

    void build()
    {
        panel.reset();
        panel = std::make_unique<SirenPanel> (harness->siren, *harness);
        panel->onDelaySendChanged = [this] (float v)
        {
            delaySends.push_back (v);
            harness->sirenDelaySend.store (v);
        };
        panel->onReverbSendChanged = [this] (float v)
        {
            reverbSends.push_back (v);
            harness->sirenReverbSend.store (v);
        };
        panel->onCollapseToggled = [this] { ++collapseCalls; };
        panel->onSlotAssigned = [this] (int k) { slotsAssigned.push_back (k); };
        panel->setSize (1200, 270);
    }

    void expand (int w = 1200, int h = 270)
    {
        panel->expanded = true;
        panel->setSize (w, h);
        panel->resized();
    }

    DubSirenSynth& synth() { return harness->siren; }
    DelayProcessor& echo() { return harness->sirenEcho; }

    EngineHarness harness { 48000.0, 256 };
    std::unique_ptr<SirenPanel> panel;
    std::vector<float> delaySends, reverbSends;
    std::vector<int> slotsAssigned;
    int collapseCalls = 0;
};
} // namespace vxm::test
