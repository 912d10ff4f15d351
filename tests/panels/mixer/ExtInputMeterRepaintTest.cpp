#include "panels/mixer/ExtInputPanelTestSupport.h"
#include "support/IncrementalScreen.h"

#include <cmath>

using namespace vxm::test;

namespace
{
using ExtInputMeterRepaint = InputPanelTest;
} // namespace

// The MIC meter moves 60 times a second: its ticks ask for the meter and its
// read-out alone, and what they leave on screen is what a full paint shows.
TEST_F (ExtInputMeterRepaint, MicMeterTicksRepaintTheMeterAloneAndLeaveNoStalePixels)
{
    auto& p = panel();
    p.setVisible (true);
    p.setMode (ExtInputPanel::micPage);
    h->inputs.micOn.store (true);
    for (int i = 0; i < 3; ++i)
        tick();
    ASSERT_FALSE (p.micMeterArea.isEmpty());
    IncrementalScreen screen (p, juce::Colour (vxm::look::palette.bg));

    const auto meterColumn = p.micMeterArea.getUnion (p.micPeakArea).getSmallestIntegerContainer().expanded (2);
    double phase = 0.0;
    for (int step = 0; step < 120; ++step)
    {
        phase += 0.21;
        h->inputs.micLevel.store ((float) (0.4 + 0.3 * std::sin (phase)));
        tick();
        const auto asked = screen.update();
        EXPECT_TRUE (asked.isEmpty() || meterColumn.contains (asked.getBounds())) << asked.getBounds().toString() << " vs " << meterColumn.toString();
        juce::Point<int> at;
        ASSERT_EQ (screen.compareWithFresh (&at, 2), 0) << "stale at " << at.toString() << " after step " << step;
    }
}

namespace
{
// The panel as the drawer holds it, with its own paints counted.
struct CountingPanel : ExtInputPanel
{
    using ExtInputPanel::ExtInputPanel;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        ExtInputPanel::paint (g);
    }
    int paints = 0;
};

struct Holder : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

// Pixels where two pictures differ by more than the tolerance.
int differing (const juce::Image& a, const juce::Image& b, juce::Point<int>& first, int tolerance = 2)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto far = [tolerance] (int u, int v) { return std::abs (u - v) > tolerance; };
            if (far (p.getRed(), q.getRed()) || far (p.getGreen(), q.getGreen()) || far (p.getBlue(), q.getBlue()))
                if (n++ == 0)
                    first = { x, y };
        }
    return n;
}

// The panel drawn whole now, past its kept picture.
juce::Image drawnAnew (ExtInputPanel& p)
{
    juce::Image image (juce::Image::ARGB, p.getWidth(), p.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    p.paintEntireComponent (g, true);
    return image;
}

class ExtInputKeptPicture : public InputPanelTest
{
protected:
    ExtInputKeptPicture()
    {
        panelPtr = std::make_unique<CountingPanel> (*h);
        panelPtr->stopTimer();
        panelPtr->clock = [this] { return clockMs; };
        panelPtr->setSize (300, 820);
        panelPtr->setMode (ExtInputPanel::micPage);
        holder.setSize (300, 820);
        holder.setVisible (true);
        holder.addAndMakeVisible (*panelPtr);
        h->inputs.micOn.store (true);
        for (int i = 0; i < 3; ++i)
            tick();
    }

    CountingPanel& counted() { return static_cast<CountingPanel&> (*panelPtr); }

    Holder holder;
};
} // namespace

// Under the drawer the decks repaint all the time: the window's paints there
// copy the panel's picture, and draw the panel only where it changed.
TEST_F (ExtInputKeptPicture, PaintsOverThePanelCopyItsPictureAndDrawOnlyWhatChanged)
{
    IncrementalScreen screen (holder, juce::Colours::black);
    auto& p = counted();
    const int first = p.paints;
    EXPECT_GE (first, 1);

    // A neighbour's repaint reaching over the panel.
    holder.repaint();
    EXPECT_FALSE (screen.update().isEmpty());
    EXPECT_EQ (p.paints, first) << "the panel was drawn again though nothing in it changed";
    juce::Point<int> at;
    EXPECT_EQ (differing (screen.screen, drawnAnew (p), at), 0) << at.toString();

    // The meter moves: the panel is drawn again, but only around the meter.
    h->inputs.micLevel.store (0.7f);
    tick();
    const auto asked = screen.update();
    EXPECT_GT (p.paints, first);
    const auto meterColumn = p.micMeterArea.getUnion (p.micPeakArea).getSmallestIntegerContainer().expanded (2);
    EXPECT_TRUE (meterColumn.contains (asked.getBounds())) << asked.getBounds().toString();
    EXPECT_EQ (differing (screen.screen, drawnAnew (p), at), 0) << at.toString();
}

// Ticks, the engine's flags and a dial move the panel's content; a theme
// change repaints only the window. What the window keeps is what the panel
// draws anew, after every step.
TEST_F (ExtInputKeptPicture, WhatTheWindowKeepsIsWhatThePanelDrawsAfterEveryChange)
{
    IncrementalScreen screen (holder, juce::Colours::black);
    auto& p = counted();
    double phase = 0.0;
    for (int step = 0; step < 90; ++step)
    {
        phase += 0.21;
        h->inputs.micLevel.store ((float) (0.4 + 0.3 * std::sin (phase)));
        if (step == 20)
            h->inputs.gateOn.store (true);
        if (step == 40)
            p.hpfSlider.setValue (300.0, juce::sendNotificationSync);
        if (step == 50)
            p.echoTimeKnob->slider.setValue (900.0, juce::sendNotificationSync);
        if (step == 60)
            h->inputs.micOn.store (false);
        if (step == 70)
        {
            // As the THEME menu does it: the palette changes and the window repaints.
            HalvaneLookAndFeel::setTheme ((int) UiTheme::creamWhite);
            holder.repaint();
        }
        tick();
        screen.update();
        juce::Point<int> at;
        ASSERT_EQ (differing (screen.screen, drawnAnew (p), at), 0) << "stale at " << at.toString() << " after step " << step;
    }
}
