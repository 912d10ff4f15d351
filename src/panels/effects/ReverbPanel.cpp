/*
 * Drives a spring-reverb section: its widgets write settings into a ReverbProcessor, and the panel
 * lays itself out, paints itself and handles presets. A user's move travels from a widget callback
 * to the processor, while presets, INIT and refreshes write the processor first and then move the
 * widgets silently, so no callback writes the values a second time. The output filter is the
 * exception: its cutoff is worked out from the dial position together with the three mode buttons,
 * so the buttons must be set before the dial is read. A timer polls the state that can change
 * without a click here and feeds the repaint tracker. TONE is stored as its complement, damping,
 * and each path between dial and processor has to convert it.
 */
#include "panels/effects/ReverbPanel.h"

#include "dsp/SteppedFilter.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"
#include "panels/effects/EffectPanelInk.h"
#include "persistence/PresetFolder.h"

#include <cmath>
#include <tuple>
#include <utility>

namespace
{
using vxm::effects::sectionAccent;
using vxm::look::finiteOr;

// Half-way cases go to the even neighbour.
int roundHalfEven (double x) noexcept
{
    // Relies on the default floating-point rounding mode: 0.5 gives 0, 1.5 gives 2 and 2.5 gives
    // 2. Plain lround would send 0.5 to 1, which would move the point where the filter dial leaves
    // OPEN. The argument must be finite and fit an int.
    return (int) std::nearbyint (x);
}

juce::Font sansFont (float height, int style)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, style);
}

// Sets only the look and behaviour of the button. The starting state is applied without
// notification, so onClick does not run, and a caller that needs the processor to agree has to
// write the flag itself, as is done for the power button.
void makeToggle (juce::TextButton& b, bool state, bool onMouseDown)
{
    b.setClickingTogglesState (true);
    b.setToggleState (state, juce::dontSendNotification);
    b.setTriggeredOnMouseDown (onMouseDown);
}
} // namespace

//==============================================================================
ReverbPanel::ReverbPanel (ReverbProcessor& p)
    : processor (p)
{
    const auto& palette = vxm::look::palette;

    for (auto* b : { &powerButton, &freezeButton, &send1Button, &send2Button, &bandLowButton, &bandMidButton,
                     &bandTopButton, &saveButton, &loadButton, &initButton, &presetButton })
        addAndMakeVisible (*b);
    addAndMakeVisible (prevPresetButton);
    addAndMakeVisible (nextPresetButton);
    for (auto* l : { &filterValueLabel, &filterTitleLabel, &qTitleLabel, &qValueLabel })
        addAndMakeVisible (*l);
    addAndMakeVisible (outputMeter);
    outputMeter.segmentPitch = 5.0f;

    // Preset bar: INIT, SAVE and LOAD have no room of their own and are reached
    // through the PRESET menu, which runs their very actions.
    presetButton.setComponentID ("preset_screen");
    presetButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff020604));
    presetButton.setColour (juce::TextButton::textColourOffId, juce::Colour (palette.green));
    presetButton.setTriggeredOnMouseDown (true);
    presetButton.setTooltip ("Browse and select a built-in reverb preset.");
    for (auto* arrow : { &prevPresetButton, &nextPresetButton })
    {
        arrow->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0f0b05));
        arrow->setColour (juce::TextButton::textColourOffId, juce::Colour (palette.text));
    }
    prevPresetButton.setTooltip ("Previous preset");
    nextPresetButton.setTooltip ("Next preset");
    saveButton.setTooltip ("Save the current reverb settings as a preset file.");
    loadButton.setTooltip ("Load a reverb preset from a file.");
    initButton.setTooltip ("Reset the reverb to its default (init) settings.");
    for (auto* b : { &saveButton, &loadButton, &initButton })
        b->setTriggeredOnMouseDown (true);
    presetButton.onClick = [this] { showPresetMenu(); };
    prevPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };
    saveButton.onClick = [this] { openSaveChooser(); };
    loadButton.onClick = [this] { openLoadChooser(); };
    initButton.onClick = [this] { resetToInit(); };

    // About 15 ticks a second. Starting it before the knobs exist is harmless, because JUCE
    // delivers timer callbacks on the message thread and the constructor has to return there
    // first.
    startTimer (66);

    powerButton.setComponentID ("reverb_on");
    makeToggle (powerButton, true, true);
    // Brings the processor in line with the button, whose initial state was set without running
    // onClick.
    processor.enabled.exchange (true);
    powerButton.onClick = [this] { setPowered (powerButton.getToggleState()); };

    freezeButton.setComponentID ("reverb_freeze");
    makeToggle (freezeButton, false, true);
    freezeButton.onClick = [this] { processor.freeze.store (freezeButton.getToggleState()); };
    makeToggle (send1Button, false, true);
    send1Button.onClick = [this] { processor.deck1SendOn.exchange (send1Button.getToggleState()); repaint(); };
    makeToggle (send2Button, false, true);
    send2Button.onClick = [this] { processor.deck2SendOn.exchange (send2Button.getToggleState()); repaint(); };
    makeToggle (bandLowButton, false, true);
    bandLowButton.onClick = [this] { setBand (bandLowButton, processor.bandLow); };
    makeToggle (bandMidButton, true, true);
    bandMidButton.onClick = [this] { setBand (bandMidButton, processor.bandMid); };
    makeToggle (bandTopButton, true, true);
    bandTopButton.onClick = [this] { setBand (bandTopButton, processor.bandTop); };

    // The callback is attached after the knob has been built with its default, so constructing it
    // sends nothing to the processor through this lambda. The same holds for the other tank knobs;
    // the startup preset at the end of the constructor supplies the real values.
    addTankKnob (decayKnob, "DECAY", 0.75, "Decay - how long the tank rings, from a short splash to a long wash.")
        .slider.onValueChange = [this]
    {
        processor.setRoomSize (juce::jlimit (0.0f, 1.0f, (float) decayKnob->slider.getValue()));
        decayKnob->updateValueLabel();
    };
    addTankKnob (toneKnob, "TONE", 0.7, "Tone - low is the dark, gooey valve tank; high is a brighter modern spring.")
        .slider.onValueChange = [this]
    {
        // The dial shows tone but the processor holds damping, its complement: TONE 0.7 becomes
        // damping 0.3. Code that moves this knob or stores a preset has to make the same
        // conversion.
        processor.setDamping (1.0f - juce::jlimit (0.0f, 1.0f, (float) toneKnob->slider.getValue()));
        toneKnob->updateValueLabel();
    };
    addTankKnob (mixKnob, "MIX", 0.45, "Mix - the wet return level from the spring tank.").slider.onValueChange = [this]
    {
        processor.setWetLevel (juce::jlimit (0.0f, 1.0f, (float) mixKnob->slider.getValue()));
        mixKnob->updateValueLabel();
    };
    addTankKnob (widthKnob, "WIDTH", 0.9, "Stereo width of the reverb tail - low = narrow/mono, high = wide.")
        .slider.onValueChange = [this]
    {
        processor.setWidth (juce::jlimit (0.0f, 1.0f, (float) widthKnob->slider.getValue()));
        widthKnob->updateValueLabel();
    };
    auto& boing = addTankKnob (boingKnob, "BOING", 0.0,
                               "Spring dispersion - the metallic chirp / 'boing' of the Tolvar spring tank");
    // The range stops at 0.9, the same ceiling writeTankValues() applies, so the callback below
    // can pass the slider value on without clamping it again.
    boing.slider.setRange (0.0, 0.9, 0.0);
    boing.slider.setValue (juce::jlimit (0.0f, 0.9f, finiteOr (processor.dispersion, 0.62f)), juce::dontSendNotification);
    // Double-click returns to the clamped dispersion the processor had when the panel was built.
    // The value is taken before the startup preset is applied further down, so it does not follow
    // that preset.
    boing.slider.setDoubleClickReturnValue (true, boing.slider.getValue());
    // Shows the position as a fraction of the dial's travel, not the raw dispersion: 0.45 reads
    // 0.50 and the full 0.9 reads 1.00.
    boing.formatter = [] (double v) { return juce::String (v / 0.9, 2); };
    boing.slider.onValueChange = [this]
    {
        processor.setDispersion ((float) boingKnob->slider.getValue());
        boingKnob->updateValueLabel();
    };
    addTankKnob (dwellKnob, "DWELL", 0.35, "Drive into the tank - clean through to filthy. The dub knob.")
        .slider.onValueChange = [this]
    {
        processor.setDwell ((float) dwellKnob->slider.getValue());
        dwellKnob->updateValueLabel();
    };

    addAndMakeVisible (crashButton);
    crashButton.getProperties().set ("midiParam", "reverb_crash");
    crashButton.setTriggeredOnMouseDown (true);
    crashButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffcf4418));
    crashButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffcf6418));
    crashButton.setTooltip ("Strike the tank - the dub reverb crash.");
    crashButton.onClick = [this] { processor.strike (2.4f * processor.crashGain.load()); };

    for (auto* b : { &morphButton, &lowPassButton, &highPassButton })
    {
        addAndMakeVisible (*b);
        // MORPH starts lit and the other two dark. Nothing ties the three together as a radio
        // group; the mode methods below switch the others off by hand.
        makeToggle (*b, b == &morphButton, true);
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0f0b05));
        b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (palette.accent));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (palette.accent));
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff000000));
    }
    morphButton.onClick = [this] { modeMorph(); };
    lowPassButton.onClick = [this] { modeLowPass(); };
    highPassButton.onClick = [this] { modeHighPass(); };
    addAndMakeVisible (stepButton);
    makeToggle (stepButton, true, false);
    stepButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff6ed080));
    stepButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff0a140a));
    stepButton.onClick = [this]
    {
        // Changing the interval can snap the dial to a new position, and it does so silently, so
        // the filter has to be applied again afterwards to follow it.
        updateFilterKnobStep();
        applyOutputFilter();
    };

    filterKnob = std::make_unique<KnobComponent> (juce::String(), -1.0, 1.0, 0.0);
    qKnob = std::make_unique<KnobComponent> (juce::String(), 0.1, 10.0, 0.707);
    for (auto* k : { filterKnob.get(), qKnob.get() })
    {
        addAndMakeVisible (*k);
        k->applyDotsStyle (juce::Colour());
        // The knobs' own labels are hidden because the panel places separate labels for the filter
        // and Q read-outs, which it has to update itself.
        k->titleLabel.setVisible (false);
        k->valueLabel.setVisible (false);
    }
    filterKnob->slider.setDoubleClickReturnValue (true, 0.0);
    filterKnob->formatter = [this] (double v)
    {
        // The same dial position means different cutoffs in the three modes, so the formatter
        // looks at the mode buttons each time it runs.
        return filterValueText (filterCutoffFromKnob (v, lowPassButton.getToggleState(), highPassButton.getToggleState()));
    };
    filterKnob->slider.onValueChange = [this] { applyOutputFilter(); };
    // Needs both the knob and the step button to exist already. STEP is lit and MORPH is the mode
    // here, so the dial starts with an interval of 0.125.
    updateFilterKnobStep();

    // Puts Q 1.5 at the middle of the travel, so the gentle settings, 0.707 among them, get half
    // the dial instead of a small corner of a 0.1 to 10 range.
    qKnob->slider.setSkewFactorFromMidPoint (1.5);
    qKnob->slider.setDoubleClickReturnValue (true, 0.707);
    qKnob->formatter = [] (double v) { return juce::String (v, 2); };
    qKnob->slider.onValueChange = [this]
    {
        const auto v = qKnob->slider.getValue();
        processor.returnFilter.setResonance (juce::jlimit (0.1f, 10.0f, (float) v));
        qValueLabel.setText (juce::String (v, 2), juce::dontSendNotification);
        qKnob->updateValueLabel();
    };

    powerButton.setTooltip ("Enable/disable the spring reverb effect");
    freezeButton.setTooltip ("Freeze - hold the current reverb tail indefinitely (infinite sustain).");
    send1Button.setTooltip ("Send Deck 1 into the reverb.");
    send2Button.setTooltip ("Send Deck 2 into the reverb.");
    bandLowButton.setTooltip ("Send the LOW crossover band into the reverb.");
    bandMidButton.setTooltip ("Send the MID crossover band into the reverb.");
    bandTopButton.setTooltip ("Send the HIGH crossover band into the reverb.");
    filterKnob->slider.setTooltip ("Output filter frequency - sweeps the reverb tone filter (low-pass on the left, "
                                   "high-pass on the right in MORPH mode).");
    qKnob->slider.setTooltip ("Output filter Q: 0.1=flat, 0.707=Butterworth, 10=resonant");
    stepButton.setTooltip ("Stepped filter - jump between fixed filter points instead of a smooth sweep.");
    morphButton.setTooltip ("Output filter MORPH mode - one knob sweeps from low-pass through to high-pass.");
    lowPassButton.setTooltip ("Output filter low-pass mode.");
    highPassButton.setTooltip ("Output filter high-pass mode.");

    processor.returnFilter.setResonance (0.707f);

    filterValueLabel.setText ("OPEN", juce::dontSendNotification);
    filterValueLabel.setComponentID ("valueLabel");
    filterTitleLabel.setText ("OUTPUT FILTER", juce::dontSendNotification);
    qTitleLabel.setText ("Q", juce::dontSendNotification);
    qValueLabel.setText ("0.71", juce::dontSendNotification);
    qValueLabel.setComponentID ("valueLabel");
    qTitleLabel.setFont (sansFont (10.0f, juce::Font::bold));
    qTitleLabel.setColour (juce::Label::textColourId, juce::Colour (palette.text));
    for (auto* l : { &filterValueLabel, &qValueLabel })
    {
        l->setFont (sansFont (10.0f, juce::Font::plain));
        l->setColour (juce::Label::textColourId, juce::Colour (0xfff2ecdc));
    }
    filterTitleLabel.setFont (juce::Font (uiTypefaceName(), 10.0f, juce::Font::bold));
    filterTitleLabel.setColour (juce::Label::textColourId, juce::Colour (palette.text).withAlpha ((juce::uint8) 0xd9));
    for (auto* l : { &filterValueLabel, &filterTitleLabel, &qTitleLabel, &qValueLabel })
    {
        l->setJustificationType (juce::Justification::centred);
        l->setBorderSize ({});
        l->setMinimumHorizontalScale (1.0f);
    }

    // The dial starts at the centre in MORPH mode, which means open, and the label above already
    // says so.
    processor.returnFilter.enabled.store (false);
    processor.returnFilter.setResonance (0.707f);

    // Starts on the second factory row, "ONE SPRING", with no name shown.
    applyFactoryPresetToProcessor (1);
    // Must use the same row as the call before it: one call sets the processor and the other only
    // moves the dials. The index stored next is where the arrows start from, so the first press of
    // the next arrow goes to row 2.
    setKnobsFromFactoryPreset (1);
    currentPresetIndex = 1;
    inkForTheme();
}

// Applies the colours that depend on the theme and remembers which panel colour they were chosen
// for. timerCallback() compares that colour with the live palette to notice a theme change, so the
// record has to be renewed on each run.
void ReverbPanel::inkForTheme()
{
    const auto& palette = vxm::look::palette;
    inkedPanelColour = palette.panel;
    for (auto* k : { decayKnob.get(), toneKnob.get(), mixKnob.get(), widthKnob.get(), boingKnob.get(), dwellKnob.get() })
        vxm::effects::inkKnobTitle (*k);
    qTitleLabel.setColour (juce::Label::textColourId, juce::Colour (palette.text));
    filterTitleLabel.setColour (juce::Label::textColourId, juce::Colour (palette.text).withAlpha ((juce::uint8) 0xd9));
}

ReverbPanel::~ReverbPanel()
{
    // Ends the callbacks before the knobs and labels that timerCallback() uses are destroyed.
    stopTimer();
}

// Fills the caller's pointer and returns a reference to the same knob, so the caller can attach
// onValueChange in one expression. The panel member keeps ownership, and the reference lasts until
// that member is reset. The range is 0 to 1 unless the caller changes it, as BOING does.
KnobComponent& ReverbPanel::addTankKnob (std::unique_ptr<KnobComponent>& knob, const char* title, double defaultValue,
                                         const char* tooltip)
{
    knob = std::make_unique<KnobComponent> (title, 0.0, 1.0, defaultValue);
    addAndMakeVisible (*knob);
    knob->applyDotsStyle (juce::Colour());
    knob->slider.setTooltip (tooltip);
    return *knob;
}

//==============================================================================
ReverbPanel::FilterSetting ReverbPanel::filterCutoffFromKnob (double v, bool lowPassMode, bool highPassMode)
{
    // A non-finite position is treated as the centre, which keeps NaN out of the integer
    // conversion and the table index below.
    if (! std::isfinite (v))
        v = 0.0;

    const auto lowPassAt = [] (int n) -> FilterSetting
    {
        if (n <= 0)
            return { 20000.0f, false, false };
        // Low-pass walks the table from its end: n = 1 picks index 7 and n = 8 picks index 0. The
        // early return for n <= 0 and the callers' upper limit of 8 keep the index within 0 to 7.
        return { steppedFilterCutoffs[(size_t) (8 - n)], false, true };
    };
    const auto highPassAt = [] (int n) -> FilterSetting
    {
        if (n <= 0)
            return { 38.0f, true, false };
        // High-pass walks the table from its start: n = 1 picks index 0 and n = 8 picks index 7.
        return { steppedFilterCutoffs[(size_t) (n - 1)], true, true };
    };

    // In low-pass mode the whole travel is one sweep that is open at the right end. At v = 0.5, (1
    // - 0.5) / 2 = 0.25 and 8 x 0.25 = 2, which is table index 6; v = -1 gives n = 8 and index 0.
    if (lowPassMode)
        return lowPassAt (juce::jmin (roundHalfEven (8.0 * juce::jlimit (0.0, 1.0, (1.0 - v) / 2.0)), 8));
    // The mirror image, open at the left end: v = -0.5 gives 8 x 0.25 = 2 and table index 1, while
    // v = 1 gives n = 8 and index 7.
    if (highPassMode)
        return highPassAt (juce::jmin (roundHalfEven (8.0 * juce::jlimit (0.0, 1.0, (v + 1.0) / 2.0)), 8));

    // MORPH is open at the centre, with low-pass to the left and high-pass to the right. Each half
    // holds eight steps of 0.125: v = -0.5 gives n = 4 and low-pass index 4, v = 0.125 gives n = 1
    // and high-pass index 0. Positions just outside this dead zone can still round to n = 0: v =
    // 0.05 gives 0.4, which is open too.
    if (std::abs (v) < 0.03)
        return { 20000.0f, false, false };
    if (v < 0.0)
        return lowPassAt (juce::jmin (roundHalfEven (-8.0 * v), 8));
    return highPassAt (juce::jmin (roundHalfEven (8.0 * v), 8));
}

juce::String ReverbPanel::filterValueText (const FilterSetting& s)
{
    if (! s.active)
        return "OPEN";
    // Examples: 2500 with low-pass reads "2.5k LP", and 500 with high-pass reads "500 Hz HP".
    // Below 1000 the fraction is cut off, not rounded.
    juce::String text = s.cutoff >= 1000.0f ? juce::String (s.cutoff / 1000.0f, 1) + "k"
                                            : juce::String ((int) s.cutoff) + " Hz";
    return text + (s.highPass ? " HP" : " LP");
}

// Carries the dial and mode buttons over to the processor's filter and refreshes both read-outs.
// Silent changes to the dial or buttons do not reach the filter until this is called.
void ReverbPanel::applyOutputFilter()
{
    auto& rf = processor.returnFilter;
    const auto s = filterCutoffFromKnob (filterKnob->slider.getValue(), lowPassButton.getToggleState(),
                                         highPassButton.getToggleState());
    if (s.active)
    {
        const bool step = stepButton.getToggleState();
        // exchange() sets the new type and returns the old one in a single step. The filter's
        // memory is cleared only when the type really changes, because what it holds came from the
        // other kind of filter.
        const bool wasHighPass = rf.highpass.exchange (s.highPass);
        if (wasHighPass != s.highPass)
            rf.resetState.store (true);
        rf.setCutoff (juce::jlimit (38.0f, 20000.0f, s.cutoff), step);
        // True only on the change from off to on. While the filter is already running, a dial move
        // must not clear its state.
        if (! rf.enabled.exchange (true))
        {
            // Switched in: start at the new corner rather than glide from an old one.
            rf.coeffsDirty.store (true);
            rf.resetState.store (true);
        }
    }
    else
    {
        // Only the switch is turned off; type and cutoff keep their last values. That is why
        // switching in again asks for fresh coefficients and a reset.
        rf.enabled.store (false);
    }

    filterKnob->updateValueLabel();
    filterValueLabel.setText (filterValueText (s), juce::dontSendNotification);
}

void ReverbPanel::updateFilterKnobStep()
{
    double interval = 0.0;
    if (stepButton.getToggleState())
        interval = lowPassButton.getToggleState() || highPassButton.getToggleState() ? 0.25 : 0.125;
    const auto value = filterKnob->slider.getValue();
    filterKnob->slider.setRange (-1.0, 1.0, interval);
    // Setting the value again snaps it to the new grid, for example 0.3 to 0.25 at an interval of
    // 0.125. No callback runs, so a caller that wants the filter to follow must call
    // applyOutputFilter().
    filterKnob->slider.setValue (value, juce::dontSendNotification);
}

void ReverbPanel::modeMorph()
{
    // Clicking MORPH while it is lit turns it dark without lighting another mode. The dial and
    // filter are then left alone, and the dial still reads as MORPH because LP and HP are both
    // off.
    if (morphButton.getToggleState())
    {
        lowPassButton.setToggleState (false, juce::dontSendNotification);
        highPassButton.setToggleState (false, juce::dontSendNotification);
        processor.returnFilter.enabled.store (false);
        filterKnob->slider.setValue (0.0, juce::dontSendNotification);
    }
    updateFilterKnobStep();
}

// Entering the mode parks the dial at its open end with the filter switched off, so nothing is cut
// until the dial is moved. Clicking the lit button again leaves the mode and falls back to MORPH.
void ReverbPanel::modeLowPass()
{
    auto& rf = processor.returnFilter;
    if (lowPassButton.getToggleState())
    {
        highPassButton.setToggleState (false, juce::dontSendNotification);
        morphButton.setToggleState (false, juce::dontSendNotification);
        // The type is set in advance, while the filter is about to be off, so the first dial move
        // finds it already right and applyOutputFilter() sees no change of type.
        if (rf.highpass.exchange (false))
            rf.resetState.store (true);
        // In low-pass mode 1.0 is the open end; in MORPH, used in the branch below, open is 0.0.
        // Leaving the dial where it was would give it a different meaning in the new mode.
        filterKnob->slider.setValue (1.0, juce::dontSendNotification);
    }
    else
    {
        morphButton.setToggleState (true, juce::dontSendNotification);
        filterKnob->slider.setValue (0.0, juce::dontSendNotification);
    }
    rf.enabled.store (false);
    updateFilterKnobStep();
}

// Mirrors modeLowPass(): the open end is -1.0 here, and a second click returns to MORPH with the
// dial at the centre.
void ReverbPanel::modeHighPass()
{
    auto& rf = processor.returnFilter;
    if (highPassButton.getToggleState())
    {
        lowPassButton.setToggleState (false, juce::dontSendNotification);
        morphButton.setToggleState (false, juce::dontSendNotification);
        if (! rf.highpass.exchange (true))
            rf.resetState.store (true);
        filterKnob->slider.setValue (-1.0, juce::dontSendNotification);
    }
    else
    {
        morphButton.setToggleState (true, juce::dontSendNotification);
        filterKnob->slider.setValue (0.0, juce::dontSendNotification);
    }
    rf.enabled.store (false);
    updateFilterKnobStep();
}

void ReverbPanel::setBand (juce::TextButton& button, std::atomic<bool>& flag)
{
    // The flag has to be stored first, since applyInputBands() is given no argument that could
    // tell it the new state.
    flag.exchange (button.getToggleState());
    processor.applyInputBands();
}

void ReverbPanel::setPowered (bool on)
{
    processor.enabled.exchange (on);
    // Dims the whole panel, child widgets included, but leaves it usable. Code that changes the
    // power state without a click sets the alpha itself, as updateFromProcessor() and
    // resetToInit() do.
    setAlpha (on ? 1.0f : 0.4f);
}

//==============================================================================
void ReverbPanel::updateFromProcessor()
{
    auto& p = processor;
    const auto set = [] (KnobComponent& k, float v, float fallback)
    {
        k.slider.setValue ((double) finiteOr (v, fallback), juce::dontSendNotification);
        k.updateValueLabel();
    };
    // The fallbacks used for non-finite values are those of the "ONE SPRING" factory row. For TONE
    // the fallback is on the dial's scale, since the damping has already been inverted when it is
    // checked.
    set (*decayKnob, p.roomSize.load(), 0.7f);
    set (*toneKnob, 1.0f - p.damping.load(), 0.82f);
    set (*mixKnob, p.wetLevel.load(), 0.45f);
    set (*widthKnob, p.width.load(), 0.65f);
    set (*boingKnob, p.dispersion, 0.83f);
    set (*dwellKnob, p.dwell.load(), 0.3f);

    send1Button.setToggleState (p.deck1SendOn.load(), juce::dontSendNotification);
    send2Button.setToggleState (p.deck2SendOn.load(), juce::dontSendNotification);
    bandLowButton.setToggleState (p.bandLow.load(), juce::dontSendNotification);
    bandMidButton.setToggleState (p.bandMid.load(), juce::dontSendNotification);
    bandTopButton.setToggleState (p.bandTop.load(), juce::dontSendNotification);
    powerButton.setToggleState (p.enabled.load(), juce::dontSendNotification);
    setAlpha (p.enabled.load() ? 1.0f : 0.4f);

    auto& rf = p.returnFilter;
    const float q = juce::jlimit (0.1f, 10.0f, finiteOr (rf.q.load(), 0.707f));
    qKnob->slider.setValue (q, juce::dontSendNotification);
    qKnob->updateValueLabel();
    qValueLabel.setText (juce::String (q, 2), juce::dontSendNotification);

    const float cutoff = rf.cutoffHz.load();
    // A filter that is on but has a non-finite cutoff takes the other branch, which switches it
    // off and shows it as open.
    if (rf.enabled.load() && std::isfinite (cutoff))
    {
        // Put the dial on the step nearest the stored corner, so refreshing
        // again lands on the same step.
        const int i = nearestSteppedCutoffIndex (juce::jlimit (38.0f, 20000.0f, cutoff));
        const bool hp = rf.highpass.load();
        // The mode buttons come first because both updateFilterKnobStep() and applyOutputFilter()
        // read them. A running filter is shown in HP or LP mode, never MORPH, whichever mode it
        // was set in.
        highPassButton.setToggleState (hp, juce::dontSendNotification);
        lowPassButton.setToggleState (! hp, juce::dontSendNotification);
        morphButton.setToggleState (false, juce::dontSendNotification);
        updateFilterKnobStep();
        // The inverse of filterCutoffFromKnob(). High-pass with i = 1 gives -1 + 2/4 = -0.5, which
        // reads back as n = 2 and index 1. Low-pass with i = 6 gives 1 - 2/4 = 0.5, which reads
        // back as n = 2 and index 6. These positions are multiples of 0.25, so the LP and HP
        // detents leave them as they are.
        filterKnob->slider.setValue (hp ? -1.0 + (i + 1) / 4.0 : 1.0 - (8 - i) / 4.0, juce::dontSendNotification);
        applyOutputFilter();
    }
    else
    {
        rf.enabled.store (false);
        morphButton.setToggleState (true, juce::dontSendNotification);
        lowPassButton.setToggleState (false, juce::dontSendNotification);
        highPassButton.setToggleState (false, juce::dontSendNotification);
        updateFilterKnobStep();
        filterKnob->slider.setValue (0.0, juce::dontSendNotification);
        filterKnob->updateValueLabel();
        filterValueLabel.setText ("OPEN", juce::dontSendNotification);
    }
    repaint();
}

void ReverbPanel::timerCallback()
{
    // The palette is compared by its panel colour alone, so a theme change that keeps that colour
    // goes unnoticed here. Invalidating the tracker makes it forget what it last saw.
    if (vxm::look::palette.panel != inkedPanelColour)
    {
        inkForTheme();
        rowRepaint.invalidate();
    }
    // The send flags are polled so that changes made elsewhere show up on the buttons, whose state
    // also decides how paint() draws the section.
    send1Button.setToggleState (processor.deck1SendOn.load(), juce::dontSendNotification);
    send2Button.setToggleState (processor.deck2SendOn.load(), juce::dontSendNotification);
    const float level = getMeterLevel ? getMeterLevel() : 0.0f;
    outputMeter.levelL.store (level);
    outputMeter.levelR.store (level);
    // Passes on what the painted row depends on: sends, expanded state, lit LED count and summary.
    // The summary is left empty while expanded because paint() draws it only when collapsed, and a
    // value change would otherwise count as a difference for no visible reason.
    rowRepaint.update (*this, send1Button.getToggleState() || send2Button.getToggleState(), expanded,
                       litLeds (level), expanded ? juce::String() : summaryText());
}

void ReverbPanel::mouseDown (const juce::MouseEvent& e)
{
    const int w = getWidth(), h = getHeight();
    // The clickable box for the collapse glyph is 24 by 26 pixels near the right edge. It sits at
    // the top when expanded and is centred vertically when collapsed: a height of 40 puts it at y
    // = 7.
    const int top = expanded ? 6 : (h - 26) / 2;
    const auto p = e.getPosition();
    if (p.x >= w - 30 && p.x < w - 6 && p.y >= top && p.y < top + 26)
    {
        expanded = ! expanded;
        // The owner is told first, so it can give the panel a new height. resized() is then called
        // directly, because JUCE calls it only when the size changes and the children must be laid
        // out for the new state either way.
        if (onExpandedChanged)
            onExpandedChanged();
        resized();
        repaint();
    }
}

//==============================================================================
juce::String ReverbPanel::summaryText() const
{
    // Cuts off the fraction, so 0.456 shows as 45%, and shows 0 for a non-finite value. DAMP is
    // the stored damping, so it runs opposite to the TONE dial. The escaped bytes are a UTF-8
    // bullet.
    const auto percent = [] (float v) { return juce::String ((int) (100.0f * finiteOr (v, 0.0f))); };
    return "DECAY " + percent (processor.roomSize.load()) + "%  \xe2\x80\xa2  DAMP " + percent (processor.damping.load())
           + "%  \xe2\x80\xa2  WET " + percent (processor.wetLevel.load()) + "%";
}

int ReverbPanel::litLeds (float level) noexcept
{
    // The level is scaled by 2.5 before clamping, so the row is full from 0.4 upwards; 0.1 lights
    // 3 of the 12 and 0.2 lights 6. paint() and timerCallback() share this so that the count being
    // tracked is the count being drawn.
    return (int) std::lround (12.0f * juce::jlimit (0.0f, 1.0f, 2.5f * finiteOr (level, 0.0f)));
}

void ReverbPanel::resized()
{
    // Below this size the children keep their previous bounds.
    if (getWidth() < 20 || getHeight() < 20)
        return;
    if (expanded)
        layoutExpanded();
    else
        layoutCollapsed();
}

void ReverbPanel::layoutCollapsed()
{
    // Empty bounds hide a child without touching its visibility flag, so expanding again only
    // needs new bounds. Only the power button is given a place in the collapsed row.
    for (auto* c : getChildren())
        c->setBounds ({});
    const int a = getWidth() - 12, r = juce::jmin (getHeight() - 12, 26);
    powerButton.setBounds (6, 7, juce::jmax (0, juce::jmin (a - 28, 80)), juce::jmax (0, r - 2));
    outputCaption = divider = inputFilterCaption = {};
}

// Places everything from the panel's size, top to bottom: header, send bands with CRASH, then the
// knob row with the filter column and meter at its right. Captions and the divider are only
// rectangles stored here for paint(), so they have to be worked out alongside the widgets they
// belong to.
void ReverbPanel::layoutExpanded()
{
    // Children that are not placed below stay empty, and so neither show nor take clicks.
    for (auto* c : getChildren())
        c->setBounds ({});

    const int w = getWidth(), h = getHeight();
    const int a = w - 12, r = juce::jmin (h - 12, 26);
    const int headerH = juce::jmax (0, r - 2);
    const int powerW = juce::jmax (0, juce::jmin (a - 28, 80));
    powerButton.setBounds (6, 7, powerW, headerH);

    // PRESET and the arrows share what is left before the glyph; the gaps give way first.
    const int headerEnd = w - 6 - 28;
    int x = 6 + powerW + 10;
    // PRESET is served before the arrows. At a width of 200, headerEnd is 166 and x is 96, so
    // PRESET gets 70 and the gap and both arrows get 0. The limits also turn a negative remainder
    // into 0.
    const int presetW = juce::jlimit (0, 120, headerEnd - x);
    presetButton.setBounds (x, 7, presetW, headerH);
    x += presetW + juce::jlimit (0, 6, headerEnd - x - presetW);
    const int arrowW = juce::jlimit (0, 18, (headerEnd - x) / 2);
    prevPresetButton.setBounds (x, 7, arrowW, headerH);
    nextPresetButton.setBounds (x + arrowW, 7, arrowW, headerH);

    // Row 2: send bands and CRASH.
    const int row2Y = 6 + r + 2;
    const int bottom = h - 6;
    const int rh = juce::jlimit (0, 22, bottom - row2Y);
    // Takes 72 pixels off the right for the output meter. The three band buttons span 3 x 38 + 2 x
    // 2 = 118 and are centred in the rest; CRASH follows 12 pixels after them, and the caption
    // ends 4 pixels before LOW.
    const int k = a - 72;
    const int c = (k - 118) / 2;
    const int by = row2Y + (rh - 18) / 2;
    bandLowButton.setBounds (c + 6, by, 38, 18);
    bandMidButton.setBounds (c + 46, by, 38, 18);
    bandTopButton.setBounds (c + 86, by, 38, 18);
    crashButton.setBounds (c + 136, by, 58, 18);
    inputFilterCaption = { c + 6 - 4 - 88, by, 88, 18 };

    // Knob row.
    const int gap = 4;
    const int row2Bottom = row2Y + rh;
    // Seven equal columns, six for the tank knobs and one for the filter, with 40 pixels held back
    // because the Q labels reach 22 pixels past the last column. At a width of 600, k is 516 and e
    // is 68.
    const int e = juce::jmax (0, (k - 40) / 7);
    filterTitleLabel.setBounds (6 * e - 9, row2Y, e + 70, 20);
    const int left = juce::jmax (0, bottom - row2Bottom);
    // The dial takes the smallest of 66, the column less 12, and the height left after the gap and
    // 32 pixels for the rest of the knob component. It never goes below 20, so in a very small
    // panel it can run past the space available.
    const int dial = juce::jmax (20, juce::jmin (66, e - 12, left - gap - 32));
    const int yk = row2Bottom + gap + 4;
    KnobComponent* tank[] = { decayKnob.get(), toneKnob.get(), mixKnob.get(), widthKnob.get(), boingKnob.get(), dwellKnob.get() };
    for (int i = 0; i < 6; ++i)
    {
        tank[i]->titleOnTop = false;
        tank[i]->setBounds (6 + i * e + (e - dial) / 2, yk, dial, dial + 32);
        tank[i]->slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    }

    // Filter column.
    const int colX = 6 * e + 6, colRight = colX + e;
    const int stepW = makeUiFont ("STEP", 20) + 16;
    stepButton.setBounds (colX + (e - stepW) / 2, row2Bottom + gap, stepW, 20);
    stepButton.toFront (false);
    // The Q dial and its labels straddle the column's right edge; the cutoff
    // read-out and its dial keep to the part of the column left of them, so
    // the two read-outs and the two dials never overlap.
    const int qLeft = colRight - 18;
    const int cutoffW = juce::jmax (20, qLeft - 4 - colX);
    const int side = juce::jmax (20, juce::jmin (dial - 7, e - 4));
    filterKnob->setBounds (colX + (cutoffW - side) / 2, row2Bottom + gap + 26 + (dial - 7 - side) / 2, side, side);
    // The labels are hidden, so the slider may fill the component. This comes after setBounds(),
    // which runs the knob's own resized() when the size changes and could place the slider
    // differently.
    filterKnob->slider.setBounds (filterKnob->getLocalBounds());
    // The bottom edge of the tank knobs, shared by the two read-outs, the divider and the meter.
    // The Q dial starts 47 above it: 15 for its read-out, a gap of 4 and its own 28.
    const int bottomLine = yk + dial + 32;
    filterValueLabel.setBounds (colX, bottomLine - 15, cutoffW, 15);
    qKnob->setBounds (qLeft + 6, bottomLine - 47, 28, 28);
    qKnob->slider.setBounds (qKnob->getLocalBounds());
    qTitleLabel.setBounds (colRight - 18, bottomLine - 47 - 20, 40, 20);
    qValueLabel.setBounds (colRight - 18, bottomLine - 15, 40, 15);

    // The meter begins where its 14-pixel caption ends and finishes on the same bottom line: the
    // top is 18 below row2Bottom + gap instead of 4, and the height is dial + 18 instead of dial +
    // 32.
    outputMeter.setBounds (w - 72, row2Bottom + gap + 18, 52, dial + 18);
    outputCaption = { w - 72, yk, 52, 14 };
    divider = { 6 * e + 3, yk, 1, dial + 32 };
}

//==============================================================================
void ReverbPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w < 4 || h < 4)
        return;
    const auto& palette = vxm::look::palette;

    SectionPanelStyle style;
    style.expanded = expanded;
    // Either send lights the section; the power button does not enter into it, as power is shown
    // by the panel's alpha.
    style.active = send1Button.getToggleState() || send2Button.getToggleState();
    style.accentColour = juce::Colour (sectionAccent);
    style.showHeaderStrip = true;
    drawSectionPanel (g, *this, style);
    drawCollapseGlyph (g, *this, style);

    if (! expanded)
    {
        const float cy = (float) h / 2.0f;
        g.setColour (juce::Colour (0xff030403));
        g.fillRoundedRectangle ((float) w - 168.0f, cy - 2.5f, 112.0f, 5.0f, 2.0f);
        const int lit = litLeds (getMeterLevel ? getMeterLevel() : 0.0f);
        // Swings the lit LEDs' alpha between 0.4 and 1.0 about every 785 ms. It is taken from the
        // clock, so no animation state has to be kept between paints.
        const float pulse = 0.7f + 0.3f * (float) std::sin (0.008 * juce::Time::getMillisecondCounterHiRes());
        for (int i = 0; i < 12; ++i)
        {
            const float f = (float) i / 12.0f;
            // With f = i / 12, LEDs 0 to 8 are green, 9 and 10 (0.75 and 0.83) amber, and 11
            // (0.92) red. Unlit ones keep their colour at a quarter of the alpha.
            const juce::Colour c (f > 0.88f ? 0xffd06028 : f > 0.72f ? 0xffcc9020 : 0xff3cb43c);
            g.setColour (c.withAlpha (i < lit ? pulse : 0.25f));
            g.fillRoundedRectangle ((float) w - 167.0f + 9.0f * (float) i, cy - 1.5f, 7.0f, 3.0f, 0.8f);
        }
        g.setFont (sansFont (12.0f, juce::Font::plain));
        g.setColour (juce::Colour (palette.text).withAlpha ((juce::uint8) 0xd9));
        // The readout stops short of the LED strip, so a long line never runs under it.
        g.drawText (summaryText(), juce::Rectangle<int> (110, 0, juce::jmax (0, w - 176 - 110), h),
                    juce::Justification::centred, true);
        return;
    }

    // Leaves the caption out when the meter is too small to carry it.
    if (outputMeter.getWidth() >= 5 && outputMeter.getHeight() >= 9)
    {
        auto font = sansFont (7.5f, juce::Font::bold);
        font.setExtraKerningFactor (0.14f);
        g.setFont (font);
        g.setColour (vxm::effects::captionInk (juce::Colour (0xcc999999)));
        g.drawText ("OUTPUT", outputCaption, juce::Justification::centred, false);
    }

    if (! divider.isEmpty())
    {
        const auto d = divider.toFloat();
        juce::ColourGradient gradient (juce::Colour (0x00f0e6d0), d.getX(), d.getY(), juce::Colour (0x00f0e6d0), d.getX(),
                                       d.getBottom(), false);
        // Both ends are the same colour at zero alpha, so the line fades out at top and bottom
        // without a shift in hue.
        gradient.addColour (0.5, juce::Colour (0x4cf0e6d0));
        g.setGradientFill (gradient);
        g.fillRect (d);
    }

    for (auto* l : { &filterValueLabel, &qValueLabel })
        if (! l->getBounds().isEmpty())
        {
            const auto area = l->getBounds().toFloat();
            // Drawn here, behind the labels: JUCE paints children after their parent, so the text
            // lands on top of this background.
            drawPanelBackground (g, area, 0.08f * area.getWidth(), 1.5f);
        }

    if (bandLowButton.getWidth() > 0)
    {
        g.setFont (sansFont (10.0f, juce::Font::bold));
        g.setColour (vxm::effects::captionInk (juce::Colour (0xbfaaaaaa)));
        g.drawText ("INPUT FILTER", inputFilterCaption, juce::Justification::centredRight, false);
    }
}

//==============================================================================
const ReverbPanel::FactoryPreset ReverbPanel::factoryPresets[numFactoryPresets] = {
    { "WATERHOUSE", 0.62, 0.75, 0.45, 0.5, 0.63, 0.35 },
    { "ONE SPRING", 0.7, 0.82, 0.45, 0.65, 0.83, 0.3 },
    { "BLACK ARK SPLASH", 0.45, 0.45, 0.5, 0.5, 0.5, 0.45 },
    { "TIGHT TANK", 0.35, 0.35, 0.35, 0.35, 0.27, 0.15 },
    { "CRASH READY", 0.8, 0.7, 0.55, 0.6, 0.72, 0.75 },
};

// The common way into the processor for factory rows and preset files. It expects damping, not
// tone, and six adjacent doubles will compile in any order, so check the order at each call. It
// does not move the knobs.
void ReverbPanel::writeTankValues (double room, double damp, double wet, double width, double dispersion, double dwell)
{
    // Held to the knobs' ranges before any field: the processor keeps room,
    // damp, wet and width as given, and a wet of 50 would be +34 dB.
    const auto unit = [] (double v) { return juce::jlimit (0.0f, 1.0f, (float) v); };
    processor.setRoomSize (unit (room));
    processor.setDamping (unit (damp));
    processor.setWetLevel (unit (wet));
    processor.setWidth (unit (width));
    // Dispersion has its own ceiling of 0.9, the top of the BOING dial; a stored 1.0 becomes 0.9.
    processor.setDispersion (juce::jlimit (0.0f, 0.9f, (float) dispersion));
    processor.setDwell (unit (dwell));
}

// For values the processor already has. The silent set skips onValueChange, which is also what
// normally refreshes the value label, so the label is updated by hand.
void ReverbPanel::setTankKnob (KnobComponent& knob, double value)
{
    knob.slider.setValue (value, juce::dontSendNotification);
    knob.updateValueLabel();
}

void ReverbPanel::showPresetName (const juce::String& name)
{
    currentPresetName = name;
    vxm::presets::showPresetCaption (presetButton, name);
}

// A factory row covers the six tank values only, so sends, bands, power and the output filter stay
// as they are. A row outside the table changes nothing. Pair it with setKnobsFromFactoryPreset()
// for the same row, or the dials and the sound will disagree.
void ReverbPanel::applyFactoryPresetToProcessor (int row)
{
    if (row < 0 || row >= numFactoryPresets)
        return;
    const auto& r = factoryPresets[row];
    // The table stores tone, so it is inverted here: tone 0.82 becomes damping 0.18. The knob
    // version of this method uses the tone as it stands.
    writeTankValues (r.room, 1.0 - r.tone, r.wet, r.width, r.dispersion, r.dwell);
}

void ReverbPanel::setKnobsFromFactoryPreset (int row)
{
    if (row < 0 || row >= numFactoryPresets)
        return;
    const auto& r = factoryPresets[row];
    setTankKnob (*decayKnob, r.room);
    setTankKnob (*toneKnob, r.tone);
    setTankKnob (*mixKnob, r.wet);
    setTankKnob (*widthKnob, r.width);
    setTankKnob (*boingKnob, r.dispersion);
    setTankKnob (*dwellKnob, r.dwell);
}

void ReverbPanel::stepPreset (int delta)
{
    // The remainder of a negative number is negative in C++, hence the second addition: from row 0
    // a step of -1 gives (-1 + 5) % 5 = 4. From row 4 a step of 1 wraps to 0. A negative current
    // index counts as row 0.
    const int row = ((juce::jmax (currentPresetIndex, 0) + delta) % numFactoryPresets + numFactoryPresets)
                    % numFactoryPresets;
    currentPresetIndex = row;
    applyFactoryPresetToProcessor (row);
    setKnobsFromFactoryPreset (row);
    showPresetName (factoryPresets[row].name);
}

void ReverbPanel::resetToInit()
{
    auto& p = processor;
    p.setRoomSize (0.75f);
    // Matches the 0.7 given to the TONE knob below. The processor values and the knob values in
    // this method are separate literals and have to be changed together.
    p.setDamping (0.3f);
    p.setWetLevel (0.45f);
    p.setWidth (0.9f);
    p.setDispersion (0.62f);
    p.deck1SendOn.exchange (false);
    p.deck2SendOn.exchange (false);
    for (auto [flag, on] : { std::pair<std::atomic<bool>*, bool> { &p.bandLow, false }, { &p.bandMid, true },
                             { &p.bandTop, true } })
    {
        flag->exchange (on);
        // Run after each flag, as setBand() does for a single click.
        p.applyInputBands();
    }

    setTankKnob (*decayKnob, 0.75);
    setTankKnob (*toneKnob, 0.7);
    setTankKnob (*mixKnob, 0.45);
    setTankKnob (*widthKnob, 0.9);
    setTankKnob (*boingKnob, 0.62);
    // The buttons show what the processor now does.
    send1Button.setToggleState (false, juce::dontSendNotification);
    send2Button.setToggleState (false, juce::dontSendNotification);
    bandLowButton.setToggleState (false, juce::dontSendNotification);
    bandMidButton.setToggleState (true, juce::dontSendNotification);
    bandTopButton.setToggleState (true, juce::dontSendNotification);

    // Set silently like the buttons above, so setPowered() does not run; the flag and the panel's
    // alpha are set directly instead.
    powerButton.setToggleState (true, juce::dontSendNotification);
    p.enabled.exchange (true);
    setAlpha (1.0f);
    repaint();
}

// Fills listed with the preset files as they were found for this menu. Ids for saved and delete
// entries are made from that list, so the same list must be used to interpret the result; listing
// the folder afresh could pair an id with another file.
juce::PopupMenu ReverbPanel::buildPresetMenu (juce::Array<juce::File>& listed)
{
    juce::PopupMenu menu;
    vxm::presets::addBarItems (menu);
    juce::PopupMenu factory;
    for (int i = 0; i < numFactoryPresets; ++i)
        factory.addItem (factoryBaseId + i, factoryPresets[i].name, true, i == currentPresetIndex);
    menu.addSubMenu ("Factory Presets", factory);
    listed = vxm::listPresetFiles (presetExtension);
    vxm::presets::addSavedPresets (menu, listed, savedBaseId, deleteBaseId);
    return menu;
}

void ReverbPanel::showPresetMenu()
{
    juce::Array<juce::File> listed;
    auto menu = buildPresetMenu (listed);
    vxm::presets::showPresetMenu (*this, presetButton, menu, listed,
                                  [this] (int id, const juce::Array<juce::File>& files) { handlePresetMenuResult (id, files); });
}

void ReverbPanel::handlePresetMenuResult (int id, const juce::Array<juce::File>& listed)
{
    // Starts from the actions of the three bar buttons, so the menu and the buttons run the same
    // code, and then fills in or replaces what this panel handles itself.
    auto actions = vxm::presets::barButtonActions (saveButton, loadButton, initButton);
    // Replaces the plain button action so that the preset name is cleared as well; resetToInit()
    // leaves the name alone.
    actions.init = [this]
    {
        initButton.onClick();
        showPresetName ({});
    };
    actions.factory = [this] (int menuId)
    {
        const int row = menuId - factoryBaseId;
        // An id that does not map to a table row is reported as not handled, and nothing is
        // changed.
        if (row < 0 || row >= numFactoryPresets)
            return false;
        currentPresetIndex = row;
        applyFactoryPresetToProcessor (row);
        setKnobsFromFactoryPreset (row);
        return true;
    };
    actions.readSaved = [this] (const juce::File& f) { readSavedPreset (f); };
    actions.remove = [this] (const juce::File& f) { confirmDeletePreset (f); };
    vxm::presets::dispatchMenuResult (id, listed, savedBaseId, deleteBaseId, actions);
}

void ReverbPanel::openSaveChooser()
{
    // The chooser is kept in a member, not a local, and is shared with openLoadChooser(). The flag
    // after the extension is what separates saving (true) from loading (false).
    vxm::presets::launchPresetChooser (presetChooser, *this, "Save Reverb Preset", presetExtension, true,
                                       [this] (const juce::File& f) { writePresetFile (f); });
}

void ReverbPanel::openLoadChooser()
{
    vxm::presets::launchPresetChooser (presetChooser, *this, "Load Reverb Preset", presetExtension, false,
                                       [this] (const juce::File& f) { readPresetFile (f); });
}

// Saves what the processor holds, not what the dials show. Damping is stored rather than tone, and
// flags are written as 1 or 0. The deck sends and freeze are not part of a preset file. Attribute
// names have to stay in step with readPresetFile() and readTankValues().
void ReverbPanel::writePresetFile (const juce::File& chosen)
{
    auto& p = processor;
    auto& rf = p.returnFilter;
    auto xml = std::make_unique<juce::XmlElement> ("ReverbPreset");
    xml->setAttribute ("room", (double) p.roomSize.load());
    xml->setAttribute ("damp", (double) p.damping.load());
    xml->setAttribute ("wet", (double) p.wetLevel.load());
    xml->setAttribute ("width", (double) p.width.load());
    xml->setAttribute ("dispersion", (double) p.dispersion);
    xml->setAttribute ("dwell", (double) p.dwell.load());
    xml->setAttribute ("bandLow", p.bandLow.load() ? 1 : 0);
    xml->setAttribute ("bandMid", p.bandMid.load() ? 1 : 0);
    xml->setAttribute ("bandTop", p.bandTop.load() ? 1 : 0);
    xml->setAttribute ("enabled", p.enabled.load() ? 1 : 0);
    xml->setAttribute ("outFiltEnabled", rf.enabled.load() ? 1 : 0);
    xml->setAttribute ("outFiltHighPass", rf.highpass.load() ? 1 : 0);
    xml->setAttribute ("outFiltCutoff", (double) rf.cutoffHz.load());
    xml->setAttribute ("outFiltResonance", (double) rf.q.load());
    vxm::presets::savePresetFile (chosen, presetExtension, std::move (xml));
}

namespace
{
// Holds damping, not tone, and lists its fields in the order writeTankValues() takes them.
struct TankValues
{
    double room, damp, wet, width, dispersion, dwell;
};

TankValues readTankValues (const juce::XmlElement& xml)
{
    return { vxm::presetNumber (xml, "room", 0.75), vxm::presetNumber (xml, "damp", 0.3),
             vxm::presetNumber (xml, "wet", 0.45),  vxm::presetNumber (xml, "width", 0.9),
             vxm::presetNumber (xml, "dispersion", 0.62), vxm::presetNumber (xml, "dwell", 0.35) };
}
} // namespace

// Loads a complete preset: tank values, bands, power and output filter. Everything goes to the
// processor first, and updateFromProcessor() then reads it back, so the widgets show the values
// after clamping. A file that yields no XML leaves everything untouched, the shown name included.
void ReverbPanel::readPresetFile (const juce::File& file)
{
    const auto xml = vxm::readPresetXml (file, "ReverbPreset");
    if (xml == nullptr)
        return;
    auto& p = processor;
    const auto v = readTankValues (*xml);
    writeTankValues (v.room, v.damp, v.wet, v.width, v.dispersion, v.dwell);

    for (auto [name, flag, fallback] : { std::tuple<const char*, std::atomic<bool>*, bool> { "bandLow", &p.bandLow, false },
                                         { "bandMid", &p.bandMid, true }, { "bandTop", &p.bandTop, true } })
    {
        flag->exchange (vxm::presets::presetFlag (*xml, name, fallback));
        p.applyInputBands();
    }
    p.enabled.exchange (vxm::presets::presetFlag (*xml, "enabled", true));

    auto& rf = p.returnFilter;
    const bool filterOn = vxm::presets::presetFlag (*xml, "outFiltEnabled", false);
    const bool highPass = vxm::presets::presetFlag (*xml, "outFiltHighPass", false);
    const float cutoff = juce::jlimit (38.0f, 20000.0f, (float) vxm::presetNumber (*xml, "outFiltCutoff", 20000.0));
    const float resonance = juce::jlimit (0.1f, 10.0f, (float) vxm::presetNumber (*xml, "outFiltResonance", 0.707));
    // The exchange stands first so that it runs whatever filterOn is. The body is reached only
    // when the filter goes from off to on, the same condition applyOutputFilter() uses.
    if (! rf.enabled.exchange (filterOn) && filterOn)
    {
        rf.coeffsDirty.store (true);
        rf.resetState.store (true);
    }
    if (rf.highpass.exchange (highPass) != highPass)
        rf.resetState.store (true);
    // The exact cutoff does not last if the filter is on: updateFromProcessor() below moves it to
    // the nearest table point so that the dial can show it.
    rf.setCutoff (cutoff, true);
    rf.setResonance (resonance);

    updateFromProcessor();
    showPresetName (file.getFileNameWithoutExtension());
}

// Handles a file picked from the preset menu and takes only its six tank values. Bands, power and
// the output filter stay as they are, unlike in readPresetFile(), which also applies those.
void ReverbPanel::readSavedPreset (const juce::File& file)
{
    const auto xml = vxm::readPresetXml (file, "ReverbPreset");
    if (xml == nullptr)
        return;
    const auto v = readTankValues (*xml);
    writeTankValues (v.room, v.damp, v.wet, v.width, v.dispersion, v.dwell);
    // The knobs show what the processor took.
    setTankKnob (*dwellKnob, processor.dwell.load());
    setTankKnob (*decayKnob, processor.roomSize.load());
    setTankKnob (*boingKnob, processor.dispersion);
    setTankKnob (*toneKnob, 1.0f - processor.damping.load());
    setTankKnob (*mixKnob, processor.wetLevel.load());
    setTankKnob (*widthKnob, processor.width.load());
    showPresetName (file.getFileNameWithoutExtension());
}

// Only the file is handed over. The knobs, the processor and the shown name are not changed here,
// even if this preset is the one in use.
void ReverbPanel::confirmDeletePreset (const juce::File& file)
{
    vxm::presets::confirmDeletePreset (file);
}
