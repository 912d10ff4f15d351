#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

// A vertical stereo meter from -48 to +6 dB. The owner writes linear peak
// levels; the meter animates them on its own timer with time-based
// ballistics, so a late tick does not slow the fall.
class VUMeter : public juce::Component, public juce::Timer
{
public:
    VUMeter();
    ~VUMeter() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Milliseconds on a steady counter; the high-resolution counter unless a
    // test puts its own clock in.
    using Clock = std::function<double()>;
    void setClock (Clock);

    // The segment position (0..n) a linear level reaches on n segments.
    static float segmentPosition (float level, int numSegments) noexcept;

    // Segments shown at an inner height (the component's height less 4).
    int segmentCount (int innerHeight) const noexcept;

    std::atomic<float> levelL { 0.0f }, levelR { 0.0f };
    float displayL = 0.0f, displayR = 0.0f;
    float segmentPitch = 0.0f;   // 0.5 or less: 40 segments
    float peakL = 0.0f, peakR = 0.0f;
    float holdL = 0.0f, holdR = 0.0f;
    double lastTickMs = 0.0;

    // What a channel shows: lit segments and the peak's segment (-1: none).
    struct Shown
    {
        int lit = 0, peak = -1;
        bool operator== (const Shown& o) const noexcept { return lit == o.lit && peak == o.peak; }
        bool operator!= (const Shown& o) const noexcept { return ! operator== (o); }
    };
    Shown shownFor (float display, float peak) const noexcept;

    // The area that holds segments first..last (inclusive) of a bar (0 left, 1 right).
    juce::Rectangle<int> segmentArea (int bar, int first, int last) const noexcept;

private:
    // The geometry paint and the repaint areas share.
    struct Layout
    {
        bool valid = false;
        float iw = 0, ih = 0, sw = 0, bw = 0, sx = 0, q = 0, ph = 0, b = 0;
        int n = 0;
        float barX (int bar) const noexcept { return bar == 0 ? 2.0f : iw + 2.0f - bw; }
    };
    Layout layout() const noexcept;
    void repaintChanges (int bar, Shown before, Shown after);

    Clock clock;
    Shown shown[2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUMeter)
};
