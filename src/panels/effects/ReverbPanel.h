#pragma once

#include "dsp/ReverbProcessor.h"
#include "look/KnobComponent.h"
#include "look/PanelDrawing.h"
#include "look/VUMeter.h"
#include "panels/effects/EffectPresetBar.h"

#include "panels/effects/RowRepaint.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The spring reverb's strip: a one-line bar (power, LED meter, readout) or the
// full panel (send bands, CRASH, six tank knobs, the stepped output filter and
// an output meter). Every control writes the engine's reverb on the message
// thread; updateFromProcessor sets the controls back after something else
// changed it.
class ReverbPanel : public juce::Component, public vxm::presets::PresetBarParts, private juce::Timer
{
public:
    explicit ReverbPanel (ReverbProcessor&);
    ~ReverbPanel() override;

    // The reverb return's level, 0..1; empty reads as 0.
    std::function<float()> getMeterLevel;
    // Called after expanded flipped.
    std::function<void()> onExpandedChanged;
    bool expanded = false;

    // Sets every control from the processor without notification and applies
    // the output filter again.
    void updateFromProcessor();

    // What the filter dial asks of the return filter.
    struct FilterSetting
    {
        float cutoff = 20000.0f;
        bool highPass = false;
        bool active = false;
    };
    static FilterSetting filterCutoffFromKnob (double value, bool lowPassMode, bool highPassMode);
    // "OPEN", "50 Hz HP", "1.0k LP", ...
    static juce::String filterValueText (const FilterSetting&);

    void applyOutputFilter();
    void updateFilterKnobStep();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    // Presets: five factory rows, INIT and ".vxverb" files.
    struct FactoryPreset
    {
        const char* name;
        double room, tone, wet, width, dispersion, dwell;
    };
    static constexpr int numFactoryPresets = 5;
    static const FactoryPreset factoryPresets[numFactoryPresets];
    static constexpr const char* presetExtension = "vxverb";
    static constexpr int factoryBaseId = 10, savedBaseId = 200, deleteBaseId = 700;

    void applyFactoryPresetToProcessor (int row);
    void setKnobsFromFactoryPreset (int row);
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

    // The collapsed bar's readout: "DECAY 70%  •  DAMP 18%  •  WET 45%".
    juce::String summaryText() const;
    // LEDs of the collapsed bar lit at a level.
    static int litLeds (float level) noexcept;

private:
    void timerCallback() override;

    ReverbProcessor& processor;

public:
    // Reached by the owner's MIDI-learn lookup and by the tests.
    juce::TextButton powerButton { "REVERB" }, freezeButton { "FREEZE" };
    juce::TextButton send1Button { "SEND 1" }, send2Button { "SEND 2" };
    juce::TextButton bandLowButton { "LOW" }, bandMidButton { "MID" }, bandTopButton { "HIGH" };

    std::unique_ptr<KnobComponent> decayKnob, toneKnob, mixKnob, widthKnob, boingKnob, dwellKnob;
    juce::TextButton crashButton { "CRASH" };
    std::unique_ptr<KnobComponent> filterKnob, qKnob;
    juce::TextButton morphButton { "MORPH" }, lowPassButton { "LP" }, highPassButton { "HP" };
    juce::TextButton stepButton { "STEP" };
    juce::Label filterValueLabel, filterTitleLabel, qTitleLabel, qValueLabel;
    VUMeter outputMeter;

private:
    void setBand (juce::TextButton&, std::atomic<bool>& flag);
    void setPowered (bool on);
    void modeMorph();
    void modeLowPass();
    void modeHighPass();
    // Knob titles and captions in the current theme's ink.
    void inkForTheme();
    void layoutCollapsed();
    void layoutExpanded();
    KnobComponent& addTankKnob (std::unique_ptr<KnobComponent>&, const char* title, double defaultValue,
                                const char* tooltip);

    juce::Rectangle<int> outputCaption, divider, inputFilterCaption;
    juce::uint32 inkedPanelColour = 0;
    vxm::effects::RowRepaint rowRepaint;
    // Writes the six tank values with their file or row ranges held.
    void writeTankValues (double room, double damp, double wet, double width, double dispersion, double dwell);
    void setTankKnob (KnobComponent&, double value);
    void showPresetName (const juce::String&);

    // The dialog of the last SAVE or LOAD, kept while it is open.

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbPanel)
};
