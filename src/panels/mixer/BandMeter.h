#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The level meter of one crossover band: a row of segments on a -48..+6 dB
// scale with a held peak, tinted while the band is killed or soloed. Its own
// 16 ms timer smooths the level the owner feeds it.
class BandMeter : public juce::Component, public juce::Timer
{
public:
    BandMeter();
    ~BandMeter() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // 0..1 on the meter's scale for a linear level.
    static float scaleFraction (float linear) noexcept;
    // Segments across an inner width iw.
    static int segmentCount (float innerWidth) noexcept;

    float level = 0.0f;         // displayed, linear
    float peak = 0.0f;          // held, linear
    float target = 0.0f;        // newest input, written by the owner
    float peakHoldLeft = 0.0f;  // seconds
    double lastTickMs = 0.0;    // 0: no tick yet
    bool killed = false, soloed = false;

    // Milliseconds; tests set their own clock.
    std::function<double()> clockMs;
    // Repaints the meter asked for itself.
    int selfRepaints = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandMeter)
};
