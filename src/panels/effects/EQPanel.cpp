/*
 * Connects the knobs, sliders and labels of a parametric and a graphic equaliser bank to one
 * EQProcessor. A moved control writes its processor field, has that band's coefficients rebuilt
 * and rewrites its read-out; text typed into a read-out goes through the control and so takes the
 * same path. The constructor builds the controls and then pushes their values out, while
 * updateFromProcessor() carries values the other way without firing the handlers. The crossover
 * trims are handed to a callback rather than written to the processor here.
 */
#include "panels/effects/EQPanel.h"

#include "dsp/CrossoverBandNames.h"
#include "look/ThemePalette.h"

#include <cmath>

namespace
{
// Shared by the two mode buttons, so that switching one on switches the other off. JUCE applies a
// group among children of the same parent, so another set of radio buttons placed directly in this
// panel needs a different number.
constexpr int modeRadioGroup = 99;

juce::String wholeHz (float hz)
{
    return juce::String (juce::roundToInt (hz));
}

// The top of a frequency control's range: kilohertz from the MID bands up.
juce::String maxFrequencyText (int band, float hz)
{
    return band >= 4 ? juce::String (hz / 1000.0f, 1) + " kHz" : wholeHz (hz) + " Hz";
}
} // namespace

//==============================================================================
EQPanel::EQPanel (EQProcessor& eq)
    : processor (eq)
{
    powerButton.setTooltip ("Enable/disable the parametric equaliser");
    powerButton.setClickingTogglesState (true);
    powerButton.setTriggeredOnMouseDown (true);
    powerButton.setToggleState (true, juce::dontSendNotification);
    powerButton.onClick = [this] { powerClicked(); };
    addAndMakeVisible (powerButton);

    parametricButton.setTooltip ("Parametric EQ mode.");
    graphicButton.setTooltip ("Graphic EQ mode.");
    initButton.setTooltip ("Reset the EQ to flat.");
    saveButton.setTooltip ("Save the current EQ as a preset.");
    loadButton.setTooltip ("Load an EQ preset from disk.");
    presetButton.setTooltip ("EQ preset menu.");
    prevPresetButton.setTooltip ("Previous preset");
    nextPresetButton.setTooltip ("Next preset");

    // The bands and the graphic slots must be built before the push at the end of the constructor,
    // which reads their sliders and follows the graphic slider pointers without a null check.
    for (int i = 0; i < EQProcessor::numParametric; ++i)
        buildBand (i);

    for (auto* b : { &parametricButton, &graphicButton })
    {
        b->setClickingTogglesState (true);
        b->setTriggeredOnMouseDown (true);
        b->setRadioGroupId (modeRadioGroup);
        addAndMakeVisible (*b);
    }
    parametricButton.setToggleState (true, juce::dontSendNotification);
    parametricButton.onClick = [this] { parametricClicked(); };
    graphicButton.onClick = [this] { graphicClicked(); };

    // The lever and the two buttons end in the same pair of methods, so the mode changes in one
    // place, setGraphicMode().
    modeSwitch.onChange = [this] (bool graphic)
    {
        if (graphic)
            graphicClicked();
        else
            parametricClicked();
    };
    addAndMakeVisible (modeSwitch);

    for (int k = 0; k < (int) trimKnobs.size(); ++k)
        buildTrim (k);

    for (int j = 0; j < EQProcessor::numGraphic; ++j)
        buildGraphicSlot (j);

    buildPresetBar();

    // The processor starts from its own band values; the panel's are put in
    // effect at once, so what the panel shows is what plays.
    pushValuesToProcessor();
}

EQPanel::~EQPanel() = default;

// Sets up one parametric band from its row in the table. Starting values are set silently and
// before the handlers are attached, so nothing reaches the processor until pushValuesToProcessor()
// runs.
void EQPanel::buildBand (int i)
{
    auto& b = bands[(size_t) i];
    const auto& info = parametricBandTable[(size_t) i];
    const juce::String name (info.name);
    const auto index = juce::String (i);

    for (auto* s : { &b.gainSlider, &b.freqSlider, &b.qSlider })
    {
        s->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        addAndMakeVisible (*s);
    }

    // An interval of 0 makes the slider continuous, so values between the displayed tenths are
    // kept and passed on.
    b.gainSlider.setRange (eqRange::minGainDb, eqRange::maxGainDb, 0.0);
    b.gainSlider.setValue (0.0, juce::dontSendNotification);
    b.gainSlider.setDoubleClickReturnValue (true, 0.0);
    b.gainSlider.setTooltip (name + " gain (-12 to +12 dB). Double-click to reset to 0.");
    b.gainSlider.onValueChange = [this, i] { bandGainChanged (i); };

    b.freqSlider.setRange (info.minHz, info.maxHz, 0.0);
    // Puts midHz at the middle of the knob's travel. The skew is worked out from the current
    // range, so this has to come after setRange().
    b.freqSlider.setSkewFactorFromMidPoint (info.midHz);
    b.freqSlider.setValue (juce::jlimit (info.minHz, info.maxHz, info.defaultHz), juce::dontSendNotification);
    b.freqSlider.setDoubleClickReturnValue (true, info.defaultHz);
    b.freqSlider.setTooltip (name + " center frequency (" + wholeHz (info.minHz) + " Hz - "
                             + maxFrequencyText (i, info.maxHz) + ")");
    b.freqSlider.onValueChange = [this, i] { bandFreqChanged (i); };

    b.qSlider.setRange (eqRange::minQ, eqRange::maxQ, 0.0);
    b.qSlider.setValue (eqRange::defaultQ, juce::dontSendNotification);
    b.qSlider.setDoubleClickReturnValue (true, eqRange::defaultQ);
    b.qSlider.setTooltip (name + " bandwidth (Q). Low Q = wide/gentle, high Q = narrow/surgical.");
    b.qSlider.onValueChange = [this, i] { bandQChanged (i); };

    b.nameLabel.setComponentID ("bn" + index);
    b.nameLabel.setName ("bn" + index);
    b.nameLabel.setText (name, juce::dontSendNotification);
    b.nameLabel.setJustificationType (juce::Justification::centred);
    b.nameLabel.setFont (juce::Font (uiTypefaceName(), 11.0f, juce::Font::bold));
    b.nameLabel.setColour (juce::Label::textColourId, juce::Colour (vxm::look::palette.accent));
    addAndMakeVisible (b.nameLabel);

    makeValueLabel (b.gainValueLabel, "gv" + index, "+0.0 dB");
    makeValueLabel (b.freqValueLabel, "fv" + index, frequencyText (b.freqSlider.getValue()));
    makeValueLabel (b.qValueLabel, "qv" + index, "0.71");
    // These handlers hold a reference to the band's element in bands, so the elements must stay
    // where they are for as long as the labels can be edited.
    b.gainValueLabel.onTextChange = [this, &b] { editedInto (b.gainValueLabel, b.gainSlider); };
    b.freqValueLabel.onTextChange = [this, &b] { editedInto (b.freqValueLabel, b.freqSlider); };
    b.qValueLabel.onTextChange = [this, &b] { editedInto (b.qValueLabel, b.qSlider); };
    for (auto* l : { &b.gainValueLabel, &b.freqValueLabel, &b.qValueLabel })
        addAndMakeVisible (*l);

    makeCaptionLabel (b.freqCaption, "fl" + index, "FREQ");
    makeCaptionLabel (b.qCaption, "ql" + index, "Q");
    addAndMakeVisible (b.freqCaption);
    addAndMakeVisible (b.qCaption);

    b.onButton.setClickingTogglesState (true);
    b.onButton.setToggleState (true, juce::dontSendNotification);
    // Zero alpha hides the button's own drawing but not the button: it stays visible as far as
    // JUCE is concerned and still receives clicks. Using setVisible (false) instead would stop the
    // band from being switched by mouse.
    b.onButton.setAlpha (0.0f);
    b.onButton.onClick = [this, i] { bandOnClicked (i); };
    addAndMakeVisible (b.onButton);
}

// Builds one crossover trim knob. The index k picks both the band name and the slot in trimKnobs,
// and is passed to onTrimChanged with the new value, so the order of the two arrays has to agree.
void EQPanel::buildTrim (int k)
{
    auto knob = std::make_unique<KnobComponent> (juce::String(), eqRange::minGainDb, eqRange::maxGainDb, 0.0,
                                                 juce::String());
    const auto id = "xover_trim_" + juce::String (k);
    knob->setComponentID (id);
    knob->slider.setComponentID (id);
    knob->slider.setTooltip (juce::String ("XOver ") + crossoverBandNames[(size_t) k]
                             + " trim: +/-12 dB. Double-click to reset.");
    knob->formatter = [] (double v) { return trimText (v); };
    // The read-out sits on a dark well in every theme, so it keeps light ink
    // rather than the palette's text colour.
    knob->valueLabel.setComponentID ("trimValue");
    knob->valueLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe8dcc8));
    // The handler needs a pointer that outlives the local unique_ptr. Moving the owner into
    // trimKnobs leaves the knob at the same address, so raw stays valid as long as that slot keeps
    // it.
    auto* raw = knob.get();
    raw->slider.onValueChange = [this, raw, k]
    {
        raw->updateValueLabel();
        if (onTrimChanged)
            onTrimChanged (k, (float) raw->slider.getValue());
    };
    // The formatter was attached after the knob was constructed, so the read-out is refreshed once
    // by hand to show the starting value in the trim format.
    raw->updateValueLabel();
    addAndMakeVisible (*raw);
    trimKnobs[(size_t) k] = std::move (knob);
}

// Builds one column of the graphic bank, a vertical slider with an editable read-out. Both are
// moved into their arrays at the end, which leaves the raw pointers held by the edit handler
// valid.
void EQPanel::buildGraphicSlot (int j)
{
    auto slider = std::make_unique<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider->setRange (eqRange::minGainDb, eqRange::maxGainDb, 0.0);
    slider->setValue (0.0, juce::dontSendNotification);
    slider->setDoubleClickReturnValue (true, 0.0);
    slider->onValueChange = [this, j] { graphicSliderChanged (j); };
    addAndMakeVisible (*slider);

    auto label = std::make_unique<juce::Label>();
    makeValueLabel (*label, {}, "0.0");
    // Has to follow makeValueLabel(), which sets the larger 11 point font used by the parametric
    // read-outs.
    label->setFont (juce::Font (9.0f, juce::Font::plain));
    // Columns can be narrow: the text takes the whole width and may squeeze.
    label->setBorderSize (juce::BorderSize<int> (0));
    label->setMinimumHorizontalScale (0.7f);
    auto* l = label.get();
    auto* s = slider.get();
    l->onTextChange = [this, l, s] { editedInto (*l, *s); };
    addAndMakeVisible (*l);

    graphicSliders[(size_t) j] = std::move (slider);
    graphicValueLabels[(size_t) j] = std::move (label);
}

// Copies the panel's whole state to the processor, both banks included, whichever is shown. Each
// band's fields are written before its coefficients are rebuilt, and the power state is stored
// last, after the bands are in place.
void EQPanel::pushValuesToProcessor()
{
    for (int i = 0; i < EQProcessor::numParametric; ++i)
    {
        auto& band = processor.bands[(size_t) i];
        const auto& b = bands[(size_t) i];
        band.gainDb = (float) b.gainSlider.getValue();
        band.freqHz = (float) b.freqSlider.getValue();
        band.q = (float) b.qSlider.getValue();
        band.enabled = b.onButton.getToggleState();
        processor.makeParametricCoefficients (i);
    }
    for (int j = 0; j < EQProcessor::numGraphic; ++j)
    {
        processor.graphicGains[(size_t) j] = (float) graphicSliders[(size_t) j]->getValue();
        processor.makeGraphicCoefficients (j);
    }
    processor.graphicMode = graphicMode;
    processor.enabled.store (powerButton.getToggleState());
}

//==============================================================================
void EQPanel::makeValueLabel (juce::Label& l, const juce::String& name, const juce::String& text)
{
    l.setName (name);
    l.setComponentID (name);
    l.setText (text, juce::dontSendNotification);
    l.setJustificationType (juce::Justification::centred);
    l.setFont (juce::Font (11.0f, juce::Font::plain));
    l.setColour (juce::Label::textColourId, juce::Colour (vxm::look::palette.text));
    l.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff020604));
    l.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xff3a2d14));
    // A single click does nothing and a double click opens the editor. The last argument keeps
    // what was typed when the editor loses focus, so clicking elsewhere commits the text as Return
    // does.
    l.setEditable (false, true, false);
    l.onEditorShow = [&l] { styleEditor (l); };
}

void EQPanel::makeCaptionLabel (juce::Label& l, const juce::String& name, const juce::String& text)
{
    l.setName (name);
    l.setComponentID (name);
    l.setText (text, juce::dontSendNotification);
    l.setJustificationType (juce::Justification::centred);
    l.setFont (juce::Font (uiTypefaceName(), 9.0f, juce::Font::plain));
    l.setColour (juce::Label::textColourId, juce::Colour (vxm::look::palette.textdim));
}

void EQPanel::styleEditor (juce::Label& l)
{
    auto* editor = l.getCurrentTextEditor();
    // The label returns null when no editor is open, so a call at another moment is harmless.
    if (editor == nullptr)
        return;
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff020604));
    editor->setColour (juce::TextEditor::textColourId, juce::Colour (0xffff9800));
    editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff3a2d14));
    editor->setColour (juce::TextEditor::highlightColourId, juce::Colour (0x40d49a1e));
    editor->selectAll();
}

// A typed value moves its control as if dragged there. When the value is
// already there nothing runs and the typed text stays until the value changes.
void EQPanel::editedInto (juce::Label& label, juce::Slider& slider)
{
    // Out-of-range entries stop at the nearest end: on a -12 to +12 dB gain, typing 20 gives 12.
    // The notification is synchronous, so the slider's handler has already updated the processor
    // and replaced the typed text with "+12.0 dB" when setValue() returns.
    const auto v = juce::jlimit (slider.getMinimum(), slider.getMaximum(), parseValueText (label.getText()));
    slider.setValue (v, juce::sendNotificationSync);
}

double EQPanel::parseValueText (const juce::String& text)
{
    // Text that yields no number counts as 0, which editedInto() then holds to the control's
    // range: a gain goes to 0 dB, while a frequency goes to its lowest value.
    const auto v = KnobComponent::parseEdit (text).value_or (0.0);
    // An infinity or NaN must be caught here, because NaN fails both comparisons in jlimit() and
    // would pass through to the slider.
    return std::isfinite (v) ? v : 0.0;
}

//==============================================================================
juce::String EQPanel::formatGainDb (double v)
{
    // Only values above zero get a plus, so exactly 0 reads "0.0 dB". The graphic and trim texts
    // differ here and show zero as "+0.0".
    return (v > 0.0 ? "+" : "") + juce::String (v, 1) + " dB";
}

juce::String EQPanel::frequencyText (double hz)
{
    // The unit is chosen before rounding, so 999.6 reads "1000 Hz" while 2500 reads "2.5 kHz".
    if (std::abs (hz) >= 1000.0)
        return juce::String (hz / 1000.0, 1) + " kHz";
    return juce::String (juce::roundToInt (hz)) + " Hz";
}

juce::String EQPanel::qText (double q)
{
    return juce::String (q, 2);
}

juce::String EQPanel::graphicValueText (double v)
{
    return (v < 0.0 ? "" : "+") + juce::String (v, 1);
}

juce::String EQPanel::trimText (double v)
{
    return (v >= 0.0 ? "+" : "") + juce::String (v, 1) + " dB";
}

// Whole hertz below 1 kHz ("31" for 31.5); kilohertz above, with the tenths
// cut (not rounded) as the hertz are, so 1250 reads "1.2K" and 3150 "3.1K".
juce::String EQPanel::graphicFrequencyLabel (int slot)
{
    const int hz = (int) graphicEqFrequencies[(size_t) juce::jlimit (0, EQProcessor::numGraphic - 1, slot)];
    if (hz < 1000)
        return juce::String (hz);
    // Tenths are shown only below 10 kHz and only when the remainder is not zero: 2000 reads "2K"
    // and 12500 reads "12K". The slot is held to the table's ends above, so an index outside it
    // gives the first or last label.
    if (hz < 10000 && hz % 1000 >= 1)
        return juce::String (hz / 1000) + "." + juce::String ((hz % 1000) / 100) + "K";
    return juce::String (hz / 1000) + "K";
}

//==============================================================================
void EQPanel::bandGainChanged (int i)
{
    auto& b = bands[(size_t) i];
    const auto v = b.gainSlider.getValue();
    processor.bands[(size_t) i].gainDb = (float) v;
    processor.makeParametricCoefficients (i);
    // Silent, because a notification would call the label's onTextChange and send the rounded text
    // back through editedInto(), replacing the exact slider value with the displayed one. The
    // other read-outs are set silently for the same reason.
    b.gainValueLabel.setText (formatGainDb (v), juce::dontSendNotification);
}

void EQPanel::bandFreqChanged (int i)
{
    auto& b = bands[(size_t) i];
    const auto v = b.freqSlider.getValue();
    processor.bands[(size_t) i].freqHz = (float) v;
    processor.makeParametricCoefficients (i);
    b.freqValueLabel.setText (frequencyText (v), juce::dontSendNotification);
}

void EQPanel::bandQChanged (int i)
{
    auto& b = bands[(size_t) i];
    const auto v = b.qSlider.getValue();
    processor.bands[(size_t) i].q = (float) v;
    processor.makeParametricCoefficients (i);
    b.qValueLabel.setText (qText (v), juce::dontSendNotification);
}

void EQPanel::bandOnClicked (int i)
{
    auto& band = processor.bands[(size_t) i];
    const bool on = bands[(size_t) i].onButton.getToggleState();
    band.enabled = on;
    // Switching a band leaves its coefficients alone and only decides whether it runs. A band that
    // is on but within 0.05 dB of flat stays inactive: at 0.03 dB, enabled becomes true and active
    // false.
    processor.active[(size_t) i].store (on && std::abs (band.gainDb) >= 0.05f);
    repaint();
}

void EQPanel::graphicSliderChanged (int j)
{
    const auto v = graphicSliders[(size_t) j]->getValue();
    processor.graphicGains[(size_t) j] = (float) v;
    processor.makeGraphicCoefficients (j);
    graphicValueLabels[(size_t) j]->setText (graphicValueText (v), juce::dontSendNotification);
    repaint();
}

void EQPanel::powerClicked()
{
    processor.enabled.store (powerButton.getToggleState());
    applyPowerDimming();
}

void EQPanel::applyPowerDimming()
{
    // Alpha applies to the child components too, so the whole panel fades. It does not disable
    // them, and the controls can still be moved while the power is off.
    setAlpha (powerButton.getToggleState() ? 1.0f : 0.4f);
}

void EQPanel::parametricClicked()
{
    setGraphicMode (false);
}

void EQPanel::graphicClicked()
{
    setGraphicMode (true);
}

// Every mode change made from the panel comes through here, so the panel, the processor and the
// switch agree on the mode.
void EQPanel::setGraphicMode (bool graphic)
{
    graphicMode = graphic;
    processor.graphicMode = graphic;
    // The switch shows the face whichever way it was chosen.
    modeSwitch.isGraphic = graphic;
    modeSwitch.repaint();
    // Called directly because the panel's bounds have not changed, and JUCE would not lay out the
    // children again by itself.
    resized();
    repaint();
}

//==============================================================================
void EQPanel::mouseDown (const juce::MouseEvent& e)
{
    const int w = getWidth(), h = getHeight();
    const int x = e.getPosition().x, y = e.getPosition().y;
    // The collapse arrow's area is 24 pixels wide and 26 high, ending 6 pixels from the right
    // edge. It sits 6 pixels from the top when expanded and is centred when collapsed: a height of
    // 40 puts it at rows 7 to 32.
    const int y0 = expanded ? 6 : (h - 26) / 2;
    if (x < w - 30 || x >= w - 6 || y < y0 || y >= y0 + 26)
        return;

    // Flipped before the callback, so the owner reads the new state when it sizes the panel. The
    // layout then runs once more afterwards, which covers an owner that left the bounds as they
    // were.
    expanded = ! expanded;
    if (onCollapseToggled)
        onCollapseToggled();
    resized();
    repaint();
}

// Brings the controls in line after the processor's values were changed from elsewhere. The
// setters are silent, so no handler writes back or rebuilds coefficients, and each read-out
// therefore has to be set here next to its control.
void EQPanel::updateFromProcessor()
{
    // Comes first, so that the controls and read-outs below are filled from the fields as this
    // call leaves them.
    clampEqProcessorFields (processor);

    const bool graphic = processor.graphicMode;
    // Compared before graphicMode is overwritten, since a new layout is needed only when the mode
    // differs.
    const bool modeChanged = graphic != graphicMode;
    graphicMode = graphic;
    modeSwitch.isGraphic = graphic;
    modeSwitch.repaint();
    if (modeChanged)
        resized();

    for (int i = 0; i < EQProcessor::numParametric; ++i)
    {
        auto& b = bands[(size_t) i];
        const auto& band = processor.bands[(size_t) i];
        b.gainSlider.setValue (band.gainDb, juce::dontSendNotification);
        b.gainValueLabel.setText (formatGainDb (band.gainDb), juce::dontSendNotification);
        b.freqSlider.setValue (band.freqHz, juce::dontSendNotification);
        b.freqValueLabel.setText (frequencyText (band.freqHz), juce::dontSendNotification);
        b.qSlider.setValue (band.q, juce::dontSendNotification);
        b.qValueLabel.setText (qText (band.q), juce::dontSendNotification);
        b.onButton.setToggleState (band.enabled, juce::dontSendNotification);
    }

    for (int j = 0; j < EQProcessor::numGraphic; ++j)
    {
        const float v = processor.graphicGains[(size_t) j];
        graphicSliders[(size_t) j]->setValue (v, juce::dontSendNotification);
        graphicValueLabels[(size_t) j]->setText (graphicValueText (v), juce::dontSendNotification);
    }

    powerButton.setToggleState (processor.enabled.load(), juce::dontSendNotification);
    applyPowerDimming();
    repaint();
}

// Lists the bands that are away from flat, as name and gain, such as "1K +3.0". It reads the
// processor rather than the sliders, so it is right even before updateFromProcessor() has run.
juce::StringArray EQPanel::summaryEntries() const
{
    const auto entry = [] (const juce::String& name, float db)
    {
        return name + " " + (db >= 0.0f ? "+" : "") + juce::String (db, 1);
    };
    juce::StringArray parametric, graphic;
    for (int i = 0; i < EQProcessor::numParametric; ++i)
    {
        const auto& band = processor.bands[(size_t) i];
        // A parametric band must be switched on as well as at least 0.1 dB from flat, so one that
        // is off at +6 dB is left out. Graphic bands have no such switch and are judged by gain
        // alone.
        if (band.enabled && std::abs (band.gainDb) >= 0.1f)
            parametric.add (entry (parametricBandTable[(size_t) i].name, band.gainDb));
    }
    // A graphic band is listed once its own label reads other than 0.0,
    // which is also where the processor starts to run it.
    for (int j = 0; j < EQProcessor::numGraphic; ++j)
        if (const float db = processor.graphicGains[(size_t) j]; std::abs (db) >= 0.05f)
            graphic.add (entry (graphicFrequencyLabel (j), db));

    // Both banks play whichever is shown: the one shown comes first.
    auto& first = processor.graphicMode ? graphic : parametric;
    first.addArray (processor.graphicMode ? parametric : graphic);
    // The return type is a value, so the list is copied out and the reference to a local does not
    // escape.
    return first;
}

juce::String EQPanel::collapsedSummary() const
{
    const auto entries = summaryEntries();
    // FLAT means that neither bank has a band to list, not just the bank on show.
    return entries.isEmpty() ? juce::String ("FLAT") : entries.joinIntoString ("   ");
}
