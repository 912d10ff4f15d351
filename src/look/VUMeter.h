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

private:
    Clock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUMeter)
};
