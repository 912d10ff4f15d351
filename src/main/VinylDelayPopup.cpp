/*
 * Shows a DelayProcessor's settings as a row of knobs built from one table of titles, ranges,
 * fields and fallbacks. The constructor loads each field into its knob; after that a moved knob
 * goes through write() to the processor and refreshes its own label. The knobs hold the processor
 * by reference, so it must outlive the popup.
 */
#include "main/VinylDelayPopup.h"

#include "look/CallOutContent.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"
#include "panels/effects/EffectPanelInk.h"

#include <cmath>

namespace
{
struct KnobRow
{
    const char* title;
    double minimum, maximum;
    std::atomic<float> DelayProcessor::*field;
    float fallback;   // shown when the processor holds no number
};

const KnobRow knobRows[VinylDelayPopup::numKnobs] = {
    { "RATE ms", 1.0, 2000.0, &DelayProcessor::delayMs, 375.0f },
    { "FEEDBACK", 0.0, 0.98, &DelayProcessor::feedback, 0.31f },
    { "WET", 0.0, 1.0, &DelayProcessor::mix, 1.0f },
    { "TONE", 0.0, 1.0, &DelayProcessor::damp, 0.0f },
    { "OUTPUT", 0.0, 1.0, &DelayProcessor::output, 1.0f },
};
// Indices into knobRows, so both must keep the same order: write() chooses its setter by them and
// the constructor its skew.
enum { rate, feedback, wet, tone, output };

void write (DelayProcessor& processor, int knob, double value)
{
    const auto& row = knobRows[knob];
    // A value that is not finite is replaced before the clamp, which would not reliably catch it.
    const auto v = (float) juce::jlimit (row.minimum, row.maximum, std::isfinite (value) ? value : (double) row.fallback);
    switch (knob)
    {
        // Rate and feedback go through the processor's setters, and tone is followed by a filter
        // update; wet and output are plain stores to the field named in the table.
        case rate:     processor.setTime (v); break;
        case feedback: processor.setFeedback (v); break;
        case tone:     processor.damp.store (v); processor.updateToneFilter(); break;
        default:       (processor.*(row.field)).store (v); break;
    }
}
} // namespace

VinylDelayPopup::VinylDelayPopup (DelayProcessor& processor)
{
    for (int i = 0; i < numKnobs; ++i)
    {
        const auto& row = knobRows[i];
        // A stored value outside the range (or not a number) opens at the nearest end.
        const float stored = (processor.*(row.field)).load();
        const double current = juce::jlimit (row.minimum, row.maximum, (double) (std::isfinite (stored) ? stored : row.fallback));

        auto knob = std::make_unique<KnobComponent> (row.title, row.minimum, row.maximum, current);
        if (i == rate)
        {
            // Puts 400 ms at the middle of the travel, where an even scale would have about 1000,
            // and so gives short times more room.
            knob->slider.setSkewFactorFromMidPoint (400.0);
            knob->slider.setValue (current, juce::dontSendNotification);
        }
        knob->applyDotsStyle (juce::Colour());
        vxm::effects::inkKnobTitle (*knob);
        knob->titleOnTop = true;
        knob->updateValueLabel();

        // The raw pointer stays good after the move below, which moves ownership and not the knob.
        // The callback belongs to the knob's own slider, so it goes when the knob goes.
        auto* k = knob.get();
        k->slider.onValueChange = [&processor, i, k]
        {
            write (processor, i, k->slider.getValue());
            k->updateValueLabel();
        };
        addAndMakeVisible (*knob);
        knobs[(size_t) i] = std::move (knob);
    }

    titleLabel.setText ("VINYL STOP / REWIND DELAY", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (uiTypefaceName(), 9.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (vxm::look::palette.accent));
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setBorderSize ({});
    addAndMakeVisible (titleLabel);

    setSize (width, height);
}

VinylDelayPopup::~VinylDelayPopup() = default;

void VinylDelayPopup::resized()
{
    // Columns of 96 with knobs 88 wide: the fifth spans x 396 to 484 of the 520.
    for (int i = 0; i < numKnobs; ++i)
        knobs[(size_t) i]->setBounds (12 + 96 * i, 4, 88, 95);
    titleLabel.setBounds (0, 104, 520, 14);
}

void VinylDelayPopup::launch (DelayProcessor& processor, juce::Component& anchor)
{
    // With no parent given, the call-out goes on the desktop, hence the anchor's screen bounds.
    juce::CallOutBox::launchAsynchronously (std::make_unique<VinylDelayPopup> (processor), anchor.getScreenBounds(),
                                            nullptr);
}

VinylDelayPopup* VinylDelayPopup::findOpen()
{
    return vxm::look::findOpenCallOutContent<VinylDelayPopup>();
}
