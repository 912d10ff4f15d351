#pragma once

#include "engine/InputTestSupport.h"
#include "look/LookTestSupport.h"
#include "panels/mixer/ExtInputPanel.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace vxm::test
{
inline void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// A press as the mouse gives it; the panel's buttons act on the press.
inline void pressButton (juce::Component& c)
{
    const auto e = mouseAt (c, c.getLocalBounds().getCentre().toFloat());
    c.mouseDown (e);
    c.mouseUp (e);
}

inline juce::File inputImageFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory().getChildFile ("panels-images");
}

// An engine whose input device manager offers the fake interfaces, and the
// panel on it (made on demand, so a test can set the engine up first). The
// panel's clock is the test's.
class InputPanelTest : public LookTest
{
protected:
    InputPanelTest() : type (installFakeInputs (h->inputCapture.captureDeviceManager)) {}
    ~InputPanelTest() override { panelPtr.reset(); }

    ExtInputPanel& panel()
    {
        if (panelPtr == nullptr)
        {
            panelPtr = std::make_unique<ExtInputPanel> (*h);
            panelPtr->stopTimer(); // ticks come from the test
            panelPtr->clock = [this] { return clockMs; };
            panelPtr->setSize (300, 820);
        }
        return *panelPtr;
    }

    // One timer tick, 16 ms after the last.
    void tick (double ms = 16.0)
    {
        clockMs += ms;
        panel().timerCallback();
    }

    void chooseDevice (const juce::String& name)
    {
        auto& p = panel();
        p.refreshDeviceList();
        const int index = p.deviceNames.indexOf (name);
        ASSERT_GE (index, 0) << name;
        p.deviceBox.setSelectedId (index + 1, juce::sendNotificationSync);
    }

    bool isOpen() { return h->inputCapture.isOpen.load(); }

    EngineHarness h { 48000.0, 256 };
    FakeCaptureType& type;
    double clockMs = 100000.0;
    std::unique_ptr<ExtInputPanel> panelPtr;
};
} // namespace vxm::test
