#pragma once

#include "dsp/EQProcessor.h"
#include "look/KnobComponent.h"
#include "look/PanelDrawing.h"
#include "dsp/EQBandTable.h"
#include "panels/effects/EffectPresetBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The master EQ strip of the mixer column: eight parametric bands or the
// 31-band graphic bank, the EQ on/off, four crossover trims and the collapse
// glyph. Writes the processor's fields on the message thread as controls
// move; updateFromProcessor brings the controls back after anything else has
// changed the processor.
class EQPanel : public juce::Component, public vxm::presets::PresetBarParts
{
public:
    explicit EQPanel (EQProcessor&);
    ~EQPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    // Sets every control from the processor without running a handler. Values
    // outside the controls' ranges are held to them in the processor first.
    void updateFromProcessor();

    // The two-position PARAMETRIC / GRAPHIC switch; any press flips it.
    class EQModeSwitch : public juce::Component
    {
    public:
        EQModeSwitch();
        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

        bool isGraphic = false;
        std::function<void (bool)> onChange;
    };

    struct BandControls
    {
        juce::Slider gainSlider, freqSlider, qSlider;
        juce::Label nameLabel, gainValueLabel, freqValueLabel, qValueLabel, freqCaption, qCaption;
        juce::ToggleButton onButton;
    };

    // Texts the panel shows.
    static juce::String formatGainDb (double v);        // "+3.5 dB", "0.0 dB"
    static juce::String frequencyText (double hz);      // "32 Hz", "2.2 kHz"
    static juce::String qText (double q);               // "0.71"
    static juce::String graphicValueText (double v);    // "+0.0", "-3.5"
    static juce::String trimText (double v);            // "+0.0 dB", "-4.5 dB"
    static juce::String graphicFrequencyLabel (int slot); // "31", "1.6K", "12K"

    // What a typed value reads as: its leading number, else 0. A value that
    // is not finite reads as 0 too, so it never reaches a field.
    static double parseValueText (const juce::String& text);

    // One colour per parametric band; PRES takes the palette's text colour
    // the first time any EQ panel is laid out or painted and keeps it.
    static juce::Colour bandColour (int band);
    static constexpr std::array<juce::uint32, 4> crossoverGroupColours { 0xffcc2020, 0xffff9800, 0xff40c060,
                                                                         0xff80b0e0 };

    // The handlers of the two mode buttons (the switch calls them as well).
    void parametricClicked();
    void graphicClicked();

    // Which graphic frequency labels have room to be drawn.
    std::array<bool, EQProcessor::numGraphic> shownGraphicLabels() const;

    // The one-line summary of the collapsed panel: the bands not at 0 dB, of
    // the bank shown first, then of the other, which plays as well ("FLAT"
    // when none is).
    juce::String collapsedSummary() const;

    bool expanded = false;
    std::function<void()> onCollapseToggled;

    // Presets: 16 graphic and 14 parametric factory rows, INIT per mode and
    // "eqpreset" files.
    struct GraphicFactoryPreset
    {
        const char* name;
        std::array<float, EQProcessor::numGraphic> gains;
    };
    struct ParametricFactoryPreset
    {
        struct Band
        {
            float freqHz, gainDb, q;
        };
        const char* name;
        std::array<Band, EQProcessor::numParametric> bands;
    };
    static constexpr int numGraphicPresets = 16, numParametricPresets = 14;
    static const GraphicFactoryPreset graphicFactoryPresets[numGraphicPresets];
    static const ParametricFactoryPreset parametricFactoryPresets[numParametricPresets];
    static constexpr const char* presetExtension = "eqpreset";
    static constexpr int graphicBaseId = 800, parametricBaseId = 850, savedBaseId = 100, deleteBaseId = 600;

    void applyFactoryPreset (bool graphic, int row);
    void stepPreset (int delta);
    void resetToInit();
    // The PRESET menu as it would open now, with the files it lists.
    juce::PopupMenu buildPresetMenu (juce::Array<juce::File>& listed);
    void showPresetMenu();
    void handlePresetMenuResult (int id, const juce::Array<juce::File>& listed);
    void openSaveChooser();
    void openLoadChooser();
    void writePresetFile (const juce::File&);
    void readPresetFile (const juce::File&);
    void readSavedPreset (const juce::File&);
    void confirmDeletePreset (const juce::File&);

private:
    EQProcessor& processor;

public:
    juce::TextButton parametricButton { "PARAMETRIC" }, graphicButton { "GRAPHIC" };
    std::array<std::unique_ptr<KnobComponent>, 4> trimKnobs;
    std::function<void (int, float)> onTrimChanged;
    EQModeSwitch modeSwitch;
    bool graphicMode = false;

    std::array<BandControls, EQProcessor::numParametric> bands;
    juce::ToggleButton powerButton { "EQ" };
    std::array<std::unique_ptr<juce::Slider>, EQProcessor::numGraphic> graphicSliders;
    std::array<std::unique_ptr<juce::Label>, EQProcessor::numGraphic> graphicValueLabels;
    // The dialog of the last SAVE or LOAD, kept while it is open.

private:
    void buildPresetBar();
    // Both file readers; the menu's leaves Q and the band switches alone.
    void readEqFile (const juce::File&, bool everyAttribute);
    void showMode (bool graphic);
    void showPresetName (const juce::String&);

    void buildBand (int i);
    void buildTrim (int k);
    void buildGraphicSlot (int j);
    void pushValuesToProcessor();

    void bandGainChanged (int i);
    void bandFreqChanged (int i);
    void bandQChanged (int i);
    void bandOnClicked (int i);
    void graphicSliderChanged (int j);
    void powerClicked();
    void setGraphicMode (bool graphic);
    void applyPowerDimming();

    static void makeValueLabel (juce::Label&, const juce::String& name, const juce::String& text);
    static void makeCaptionLabel (juce::Label&, const juce::String& name, const juce::String& text);
    static void styleEditor (juce::Label&);
    static void editedInto (juce::Label&, juce::Slider&);

    void layoutCollapsed();
    void layoutParametric (int innerW, int top, int bodyH);
    void layoutGraphic (int innerW, int top, int bodyH);
    void hideBandControls();
    void hideGraphicControls();

    void paintGraphicGrid (juce::Graphics&);
    void paintBandGroups (juce::Graphics&);
    void paintValueWells (juce::Graphics&);
    void paintCollapsedSummary (juce::Graphics&);
    // The summary's entries, one per band listed.
    juce::StringArray summaryEntries() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQPanel)
};
