#pragma once

#include "look/LookTestSupport.h"
#include "panels/effects/EQPanel.h"
#include "support/UiTestSupport.h"

#include <complex>
#include <memory>

namespace vxm::test
{
inline void pumpEq (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// A press and release, as the mouse gives them.
inline void clickButton (juce::Button& b)
{
    const auto e = mouseAt (b, b.getLocalBounds().getCentre().toFloat());
    auto& c = static_cast<juce::Component&> (b);
    c.mouseDown (e);
    c.mouseUp (e);
}

// Types text into a label's editor and leaves it with the text kept.
inline void typeInto (juce::Label& label, const juce::String& text)
{
    label.showEditor();
    if (auto* editor = label.getCurrentTextEditor())
    {
        editor->setText (text, false);
        label.hideEditor (false);
    }
    else
    {
        ADD_FAILURE() << "no editor for " << label.getName();
    }
}

// The panel on screen (so its buttons act) over a processor prepared at 48 kHz.
class EQPanelTest : public LookTest
{
protected:
    EQPanelTest()
    {
        eq.prepare (48000.0);
        panel = std::make_unique<EQPanel> (eq);
        panel->setSize (812, 240);
        panel->addToDesktop (0);
        panel->setVisible (true);
    }

    ~EQPanelTest() override
    {
        panel.reset();
    }

    void expand (bool graphic = false)
    {
        panel->expanded = true;
        if (graphic)
            panel->graphicClicked();
        else
            panel->parametricClicked();
    }

    EQProcessor eq;
    std::unique_ptr<EQPanel> panel;
};

// Level in dB of a sine at f through the processor, measured over the last
// half of two seconds so the filters have settled.
inline double eqGainDbAt (EQProcessor& eq, double f, double rate = 48000.0)
{
    const int second = (int) rate;
    juce::AudioBuffer<float> b (2, 2 * second);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * f * i / rate));
    for (int start = 0; start < b.getNumSamples(); start += 512)
    {
        eq.applyPendingCoefficients (false);
        eq.process (b.getArrayOfWritePointers(), 2, start, juce::jmin (512, b.getNumSamples() - start));
    }
    std::complex<double> acc;
    for (int i = second; i < 2 * second; ++i)
        acc += (double) b.getSample (0, i) * std::polar (1.0, -juce::MathConstants<double>::twoPi * f * i / rate);
    return juce::Decibels::gainToDecibels (2.0 * std::abs (acc) / second / 0.25, -200.0);
}
} // namespace vxm::test
