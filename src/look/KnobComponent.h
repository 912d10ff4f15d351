#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

// A rotary control with a title and an editable value label. Panels that
// replace slider.onValueChange call updateValueLabel at the end of their own
// handler, and after setting the value without notification.
class KnobComponent : public juce::Component
{
public:
    KnobComponent (const juce::String& title, double minimum, double maximum, double defaultValue,
                   const juce::String& suffix = {});
    ~KnobComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Rewrites the value text from the slider's value.
    void updateValueLabel();

    // The dotted ring in a colour (0x00000000: the palette's knobRing).
    void applyDotsStyle (juce::Colour thumb);

    // Whether the knob's section is switched on; an inactive knob dims.
    void setDimmed (bool active);

    // The value text for a value, with an optional unit.
    static juce::String formatValue (double value, const juce::String& suffix);

    // What an edit of the value label asks for: the number the text starts
    // with, or nothing when the text should leave the value alone.
    static std::optional<double> parseEdit (const juce::String& text);

    juce::Label titleLabel, valueLabel;
    bool titleOnTop = false;
    juce::Slider slider;
    juce::String suffix;
    std::function<juce::String (double)> formatter;

private:
    void editorShown();
    void valueEdited();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobComponent)
};

std::unique_ptr<KnobComponent> makeKnobWithTitle (const char* title, double minimum, double maximum, double defaultValue);
std::unique_ptr<KnobComponent> makeKnobUntitled (double minimum, double maximum, float defaultValue);

namespace vxm::look
{
// A knob's formatter for a 0..1 value in whole percent, truncated. The value
// is read as the decimal it was set from, so 0.58 (or the float 0.58f) reads
// 58% and not 57%.
inline juce::String percentText (double v)
{
    return juce::String ((int) (std::round (v * 1.0e6) / 1.0e4)) + "%";
}

// The skew factor that puts mid at the centre of a knob's travel.
inline double skewForMid (double minimum, double maximum, double mid)
{
    return std::log (0.5) / std::log ((mid - minimum) / (maximum - minimum));
}
} // namespace vxm::look
