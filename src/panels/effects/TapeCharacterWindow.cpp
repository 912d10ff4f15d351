/*
 * Builds the tape call-out from one table whose rows give a knob its title, its range and the
 * processor field it edits. The constructor reads the fields once to set the knobs; after that
 * values flow one way, from a moved knob into its atomic field. The knob callbacks keep a
 * reference to the processor, so the processor must outlive the window.
 */
#include "panels/effects/TapeCharacterWindow.h"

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
    float minimum, maximum;
    // A pointer to member, joined to a processor with .* so that one loop can serve all the rows.
    std::atomic<float> DelayProcessor::*field;
    float fallback;
};

// The order counts: a row's index picks its place in resized, four to a line, and headLowPass
// names one row by index.
const KnobRow knobRows[TapeCharacterWindow::numKnobs] = {
    { "WOW RATE", 0.0f, 3.0f, &DelayProcessor::wowRate, 0.5f },
    { "WOW DEPTH", 0.0f, 2.0f, &DelayProcessor::wowDepth, 0.4f },
    { "FLUTTER RATE", 0.0f, 15.0f, &DelayProcessor::flutterRate, 6.0f },
    { "FLUTTER DEPTH", 0.0f, 0.5f, &DelayProcessor::flutterDepth, 0.08f },
    { "DRIVE", 0.0f, 4.0f, &DelayProcessor::saturation, 1.5f },
    { "HEAD LP", 1000.0f, 20000.0f, &DelayProcessor::tapeLPFreq, 4500.0f },
    { "S+H RATE", 0.1f, 20.0f, &DelayProcessor::sandHRate, 2.0f },
    { "S+H DEPTH", 0.0f, 500.0f, &DelayProcessor::sandHDepth, 100.0f },
};
// Must follow the HEAD LP row if the table is reordered.
constexpr int headLowPass = 5;
} // namespace

TapeCharacterWindow::TapeCharacterWindow (DelayProcessor& processor)
{
    const auto& palette = vxm::look::palette;
    const auto mono = juce::Font::getDefaultMonospacedFontName();

    titleLabel.setText ("TAPE CHARACTER", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (uiTypefaceName(), 13.0f, juce::Font::bold));
    modulationLabel.setText ("MODULATION", juce::dontSendNotification);
    saturationLabel.setText ("SATURATION / FILTER", juce::dontSendNotification);
    for (auto* l : { &modulationLabel, &saturationLabel })
        l->setFont (juce::Font (mono, 9.0f, juce::Font::bold));
    for (auto* l : { &titleLabel, &modulationLabel, &saturationLabel })
    {
        l->setColour (juce::Label::textColourId, juce::Colour (palette.text));
        l->setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (*l);
    }

    for (int i = 0; i < numKnobs; ++i)
    {
        const auto& row = knobRows[i];
        auto& field = processor.*(row.field);
        // A stored value outside the range (or not a number) opens at the nearest end.
        float current = field.load();
        // The finite test comes first because clamping cannot catch NaN, whose comparisons are all
        // false. For HEAD LP a stored 30000 opens at 20000, while NaN or infinity opens at the
        // fallback, 4500.
        current = juce::jlimit (row.minimum, row.maximum, std::isfinite (current) ? current : row.fallback);

        auto knob = std::make_unique<KnobComponent> (row.title, row.minimum, row.maximum, current);
        if (i == headLowPass)
        {
            // Puts 5000 at the middle of the travel, so 1000 to 5000 gets half of it.
            knob->slider.setSkewFactorFromMidPoint (5000.0);
            knob->slider.setValue (current, juce::dontSendNotification);
        }
        knob->applyDotsStyle (juce::Colour());
        vxm::effects::inkKnobTitle (*knob);
        knob->titleOnTop = true;
        knob->updateValueLabel();

        // The unique_ptr moves into knobs below, so the callback takes the raw pointer. It stays
        // valid because the callback lives in that knob's own slider.
        auto* k = knob.get();
        k->slider.onValueChange = [&processor, i, k]
        {
            const auto& s = knobRows[i];
            (processor.*(s.field)).store (juce::jlimit (s.minimum, s.maximum, (float) k->slider.getValue()));
            // The new cutoff is stored before the filters are updated from the processor.
            if (i == headLowPass)
                processor.updateBandFilters();
            k->updateValueLabel();
        };
        addAndMakeVisible (*knob);
        knobs[(size_t) i] = std::move (knob);
    }

    setSize (width, height);
}

TapeCharacterWindow::~TapeCharacterWindow() = default;

void TapeCharacterWindow::resized()
{
    titleLabel.setBounds (0, 0, 600, 22);
    modulationLabel.setBounds (0, 26, 600, 14);
    saturationLabel.setBounds (0, 126, 600, 14);
    // Index 6, for example, lands in column 2 of the lower line, at x 296 and y 140.
    for (int i = 0; i < numKnobs; ++i)
        knobs[(size_t) i]->setBounds ((i % 4) * 148, i < 4 ? 40 : 140, 148, 80);
}

void TapeCharacterWindow::launch (DelayProcessor& processor, juce::Component& button)
{
    juce::CallOutBox::launchAsynchronously (std::make_unique<TapeCharacterWindow> (processor), button.getScreenBounds(),
                                            nullptr);
}

TapeCharacterWindow* TapeCharacterWindow::findOpen()
{
    return vxm::look::findOpenCallOutContent<TapeCharacterWindow>();
}
