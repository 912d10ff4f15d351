#pragma once

#include "engine/AudioEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The content of the "MASTER / LIMITER" drawer: master volume, the limiter's
// ceiling, attack, release and switch, three modes and a reset, with the
// output meters, peak hold and the gain reduction. Message thread only.
class MasterLimiterPanel : public juce::Component, public juce::Timer
{
public:
    // A dotted knob whose typed values are plain numbers in its own units:
    // text without a finite leading number leaves the knob as it was.
    class Knob : public juce::Slider
    {
    public:
        Knob();
        double getValueFromText (const juce::String&) override;
        juce::String getTextFromValue (double) override;
        void lookAndFeelChanged() override;
        // Shows the read-out in the look's colour for the fixed dark screen.
        void markValueBox();
        std::function<juce::String (double)> format;
    };

    explicit MasterLimiterPanel (AudioEngine&);
    ~MasterLimiterPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Every knob and switch from the engine, and the mode whose values run
    // lit, no other.
    void refreshFromEngine();

    struct Mode
    {
        float ceiling, attackMs, releaseMs;
    };
    static constexpr Mode softMode { 0.944f, 10.0f, 400.0f }, mediumMode { 0.891f, 3.0f, 200.0f },
                          hardMode { 0.794f, 0.5f, 60.0f }, resetValues { 0.977f, 1.0f, 200.0f };

    // Value texts of the knobs.
    static juce::String masterText (double);
    static juce::String ceilingText (double);
    static juce::String attackText (double);
    static juce::String releaseText (double);
    // The peak readout's text and colour for a held peak.
    static juce::String peakText (float peak);
    static juce::Colour peakColour (float peak);

    // Meter geometry for a panel height.
    struct MeterGeometry
    {
        int top, bottom, height, segments;
        float segmentHeight;
    };
    static MeterGeometry meterGeometry (int panelHeight) noexcept;

    juce::Rectangle<int> masterKnobArea, ceilingScreen, attackScreen, releaseScreen;
    int dividerY = 0;

    AudioEngine& engine;
    MasterLimiter& limiter;

    Knob masterSlider, ceilingSlider, attackSlider, releaseSlider;
    juce::Label masterLabel, ceilingLabel, attackLabel, releaseLabel;
    juce::TextButton resetButton { "RESET" }, limiterButton { "LIMITER" }, softButton { "SOFT" },
        mediumButton { "MEDIUM" }, hardButton { "HARD" };

    float outLevelLeft = 0.0f, outLevelRight = 0.0f;
    float grMeterLevel = 0.0f;
    float grReadout = 0.0f;
    float outHoldLeft = 0.0f, outHoldRight = 0.0f;
    int outHoldTicksLeft = 0, outHoldTicksRight = 0;

    // Repaints of the meter strip the timer asked for, counted.
    int meterRepaints = 0;

private:
    void modeClicked (juce::TextButton& clicked, const Mode& mode);
    void modesOff();
    void showModeInForce();
    void writeRelease (float ms);
    void drawMeter (juce::Graphics&, int x, float level, float hold, const MeterGeometry&) const;

    // What the meter strip shows, to repaint it only when that changes.
    struct Shown
    {
        // Lit segments, hold segments (-1: none), readouts in tenths of a dB.
        int litLeft = -1, litRight = -1, holdLeft = -2, holdRight = -2, grLit = -1, peakTenths = 1, grTenths = 1;
        juce::uint32 peakColour = 0;
        bool operator== (const Shown& o) const
        {
            return litLeft == o.litLeft && litRight == o.litRight && holdLeft == o.holdLeft && holdRight == o.holdRight
                && grLit == o.grLit && peakTenths == o.peakTenths && grTenths == o.grTenths && peakColour == o.peakColour;
        }
        bool operator!= (const Shown& o) const { return ! operator== (o); }
    };
    Shown shownNow() const;
    Shown shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterLimiterPanel)
};
