#pragma once

#include "dsp/DubSirenSynth.h"
#include "look/KnobComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The VX 1 transistor engine's controls: ten knobs, the modulation route
// cells and the FAST, SLOW, RISE and DIVE gestures. Every value lives in the
// synth. Message thread only.
class ZembloPanel : public juce::Component
{
public:
    explicit ZembloPanel (DubSirenSynth& synth);
    ~ZembloPanel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Places every knob and the route cells on the synth's values, without
    // writing anything back.
    void refreshFromSynth();
    // Lights the cell of the synth's route (clamped to 0..3).
    void updateRouteCells();

    class RouteCell : public juce::Component
    {
    public:
        explicit RouteCell (const juce::String& text);
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        const juce::String label;
        bool selected = false;
        std::function<void()> onClick;
        juce::uint32 accent;
    };

    DubSirenSynth& synth;
    std::unique_ptr<KnobComponent> frequencyKnob, depthKnob, speedKnob, toneKnob, volumeKnob,
        chargeKnob, fallKnob, shapeKnob, decayKnob, driveKnob;
    std::vector<std::unique_ptr<RouteCell>> routeCells;
    juce::Rectangle<int> sweepBounds, performBounds;
    juce::TextButton fastButton { "FAST" }, slowButton { "SLOW" }, riseButton { "RISE" }, diveButton { "DIVE" };

private:
    void makeKnob (std::unique_ptr<KnobComponent>& slot, const juce::String& caption, double minimum, double maximum,
                   double defaultValue, const juce::String& suffix, std::function<void (double)> onValue);
    void drawSection (juce::Graphics&, const juce::String& title, juce::Rectangle<int> box) const;
    std::atomic<bool>* flagFor (const juce::Component*) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZembloPanel)
};
