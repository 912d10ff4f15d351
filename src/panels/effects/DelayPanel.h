#pragma once

#include "dsp/BpmSync.h"
#include "dsp/DelayProcessor.h"
#include "look/KnobComponent.h"
#include "look/PanelDrawing.h"
#include "look/VUMeter.h"
#include "panels/effects/DelayTempoReadout.h"
#include "panels/effects/EffectPresetBar.h"

#include "panels/effects/RowRepaint.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The main tape delay's strip: DELAY, five knobs, an output meter, tap tempo
// with its read-out, the MS/SYNC switch for the TIME knob, the input bands
// and the TAPE CHARACTER call-out. Collapsed it is one line with a level
// strip and a summary. Message thread only.
class DelayPanel : public juce::Component, public vxm::presets::PresetBarParts, private juce::Timer
{
public:
    DelayPanel (DelayProcessor&, BpmSync&);
    ~DelayPanel() override;

    // The two-position lever that puts TIME in milliseconds or note divisions.
    class DelayTimeModeSwitch : public juce::Component
    {
    public:
        DelayTimeModeSwitch();
        ~DelayTimeModeSwitch() override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        bool sync = false;
        std::function<void (bool)> onChange;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayTimeModeSwitch)
    };

    std::function<float()> getOutputLevel;
    std::function<void()> onCollapseToggled;
    std::function<void (float)> onFeedbackChanged;
    // After the panel set the delay's time or feedback other than by its
    // FEEDBACK knob: TIME, a tempo, a preset, INIT or a preset file.
    std::function<void()> onTimeOrFeedbackSet;
    std::function<void()> onTempoDetectRequest;
    std::function<void (bool, bool, bool)> onBandsChanged;
    bool expanded = false;

    void updateFromProcessor();
    void updateSyncedDelayTime();
    void setTimeSyncMode (bool sync);
    // The owner calls this when a tempo detection has ended.
    void updateBpmLabel();
    // A tap of TAP at a time on the millisecond clock.
    void tapAt (double nowMs);

    bool isSyncMode() const noexcept { return readout.syncMode; }
    bool isTempoRequestPending() const noexcept { return tempoRequestPending; }

    // "TIME 375ms  •  FB 31%  •  WET 100%"
    juce::String summaryText() const;
    static int litSegments (float level) noexcept;

    // Texts of the 19 note divisions, "1/1" .. "1/32 T".
    static const juce::StringArray& delaySyncDivisionNames();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    // Presets: twelve factory rows, INIT and ".vxdelay" files.
    struct FactoryPreset
    {
        const char* name;
        float delayMs, feedback, mix, damp, output;
    };
    static constexpr int numFactoryPresets = 12;
    static const FactoryPreset factoryPresets[numFactoryPresets];
    static constexpr const char* presetExtension = "vxdelay";
    static constexpr int factoryBaseId = 800, savedBaseId = 100, deleteBaseId = 600;

    // Also reached by the parameter registry.
    void loadFactoryPreset (int row);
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
    void timerCallback() override;
    void setKnobQuietly (KnobComponent&, double value);
    // The five knob values and the note division a preset file sets.
    void applyCoreValues (float delayMs, float feedback, float mix, float damp, float output, int division);
    void showPresetName (const juce::String& name, bool shortened);
    void timeKnobMoved();
    void reportTimeOrFeedbackSet();
    void setBand (juce::TextButton&, std::atomic<bool>&);
    void setEnabledLook();
    void stylePresetBar();
    void layoutExpanded();
    void requestTempo();
    // Knob titles and read-out in the current theme's ink.
    void inkForTheme();

    DelayProcessor& processor;
    BpmSync& tempo;
    DelayTempoReadout readout;
    bool tempoRequestPending = false;
    juce::uint32 inkedPanelColour = 0;
    vxm::effects::RowRepaint rowRepaint;
    juce::Rectangle<int> outputCaption;

public:
    // Reached by the owner's control map and by the tests.
    std::unique_ptr<KnobComponent> timeKnob, feedbackKnob, wetKnob, toneKnob, outputKnob;
    VUMeter outputMeter;
    juce::TextButton onButton { "DELAY" };
    juce::TextButton infButton { "INF" }, sandHButton { "S+H" }, send1Button { "SEND 1" }, send2Button { "SEND 2" };
    juce::TextButton tapeCharacterButton { "TAPE CHARACTER" };
    juce::TextButton bandLowButton { "LOW" }, bandMidButton { "MID" }, bandTopButton { "HIGH" };
    juce::TextButton tapButton { "TAP" };
    juce::TextButton syncButton { "SYNC" };
    DelayTimeModeSwitch timeModeSwitch;
    juce::Label bpmLabel;
    juce::ComboBox divisionBox;
    juce::ToggleButton dotButton { "DOT" };

private:
    // The dialog of the last SAVE or LOAD, kept while it is open.

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayPanel)
};
