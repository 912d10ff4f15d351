#pragma once

#include "dsp/DubSirenSynth.h"
#include "engine/AudioEngine.h"
#include "panels/effects/EffectPresetBar.h"
#include "look/KnobComponent.h"
#include "look/PanelDrawing.h"
#include "panels/siren/MiniDelayControls.h"
#include "dsp/SirenSlot.h"
#include "panels/siren/ZembloPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The pictures the siren's scope can show (3 is not used).
enum class SirenDisplayMode : int
{
    pitchOverTime = 0,
    scrollingWaveform = 1,
    splitWavePitch = 2,
    classic = 4,
    noteLadder = 5
};

// The dub siren's panel: plays the siren (TRIGGER, HOLD), throws its echo
// (SPIN), sets its sends and level, switches between the VX 2 voice and the
// VX 1 transistor engine and shows what the siren does. It writes the synth's
// fields on the message thread and reports to its owner only through the
// on... members. Message thread only.
class SirenPanel : public juce::Component, public juce::Timer
{
public:
    SirenPanel (DubSirenSynth& synth, AudioEngine& engine);
    ~SirenPanel() override;

    //==========================================================================
    // Filled by the owner; an empty member is skipped.
    std::function<void()> onCollapseToggled;
    std::function<void (float)> onDelaySendChanged;
    std::function<void (float)> onReverbSendChanged;
    std::function<void (int)> onSlotAssigned;

    //==========================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    // Every 50 ms: the scope's histories, the HOLD un-latch, a repaint.
    void timerCallback() override;

    // Shows the current engine's controls and lights its button.
    void updateEngineView();
    // The engine buttons: 0 "VX 2", 1 "VX 1".
    void switchEngine (int newEngine);
    // The name of the current row of the engine in use on the preset button;
    // no name while no row is current (-1).
    void updatePresetName();
    // After the voice was set from outside (a session, a slot): each engine's
    // current row becomes the factory row whose values the voice holds, or
    // none, and the preset button names the one of the engine in use.
    void showPresetInForce();
    // Applies VX 1 factory row (rows outside the table are ignored).
    void loadTransistorPreset (int row);
    // Applies VX 2 factory row (rows outside the table are ignored); the
    // preset index and name are the caller's.
    void applyFactoryPreset (int row);
    // The arrows: the next (delta > 0) or previous row of the engine in use.
    void stepPreset (int delta);
    // INIT: VX 2 row 0, index and name kept.
    void resetToInit();

    //==========================================================================
    // Quick slots S1..S4 (k = 0..3; other k are ignored).
    void storeSlot (int k);
    // An unassigned slot, and without force the current one, are left alone.
    // The preset button then names the factory row the slot's sound is, if any.
    void recallSlot (int k, bool force);
    // The four start-up sounds.
    void initDefaultSlots();

    //==========================================================================
    // The MIDI and key bridge: ids beginning "siren_", values 0..1.
    void handleMidiButton (const juce::String& id, bool pressed);
    void setMidiValue (const juce::String& id, float value);
    // False when the id has no value on the engine in use.
    bool getMidiValue (const juce::String& id, float& out) const;
    // A knob set to a proportion of its travel (skew included), as if moved.
    void setKnobNormalised (KnobComponent* knob, float proportion);
    bool getKnobNormalised (KnobComponent* knob, float& out) const;
    // Every siren control placed on what the synth and the engine hold.
    void syncControlsFromSynth();

    //==========================================================================
    // The PRESET menu: items 1-3, the factory submenu (VX 1 rows from
    // transistorBaseId, VX 2 rows from factoryBaseId), then the saved files.
    static constexpr int factoryBaseId = 700, transistorBaseId = 900, savedBaseId = 100, deleteBaseId = 600;
    // The menu as it would open now; listed gets the files it names.
    juce::PopupMenu buildPresetMenu (juce::Array<juce::File>& listed);
    void showPresetMenu();
    // listed: the files of the menu the id came from.
    void handlePresetMenuResult (int id, const juce::Array<juce::File>& listed);
    void openSaveChooser();
    void openLoadChooser();
    void confirmDeletePreset (const juce::File& file);

    // Preset files (".vxsiren"): the VX 2 voice and the two sends.
    // Saves the synth's VX 2 values and the send knobs under the siren's extension.
    void writePresetFile (const juce::File& file);
    // LOAD: the voice's core values and the sends; the rest stays.
    void readPresetFile (const juce::File& file);
    // The menu's reader: every value of the file.
    void readSavedPreset (const juce::File& file);
    // LFO destination from PITCH and AMP.
    void updateModDestination();

    // Starts the green flash on a slot button and the "ASSIGNED" toast.
    void startAssignFlash (int slot);

    // The scope's mode menu and what its result does.
    juce::PopupMenu makeDisplayMenu() const;
    void applyDisplayMenuResult (int id);
    void showDisplayMenu();

    //==========================================================================
    class WaveButton : public juce::Component
    {
    public:
        WaveButton (int shape, juce::Colour accent);
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        const int shape;
        bool selected = false;
        std::function<void()> onClick;
        juce::Colour accent;
    };

    //==========================================================================
    DubSirenSynth& synth;
    AudioEngine& engine;

    bool expanded = false;
    bool holdLatched = false;
    // SPIN is held down, by the mouse or a controller.
    bool spinHeld = false;
    double savedDelaySend = 1.0;
    double savedReverbSend = 0.75;
    int savedMode = -1;

    // Preset bookkeeping.
    int currentPresetIndex = 0;
    int transistorPresetIndex = 0;
    juce::String currentPresetName;

    // Frame controls.
    juce::TextButton triggerButton { "TRIGGER" }, holdButton { "HOLD" }, spinButton { "SPIN" };
    juce::TextButton delaySendButton { "DELAY" }, reverbSendButton { "REVERB" };
    std::unique_ptr<KnobComponent> delaySendKnob, reverbSendKnob, outputKnob;
    juce::Label outputLabel;
    juce::TextButton transistorEngineButton { "VX 1" }, classicEngineButton { "VX 2" };

    // VX 2 voice controls.
    std::unique_ptr<KnobComponent> pitchKnob, rateKnob, depthKnob, toneKnob, glideKnob, decayKnob, wobRateKnob, wobbleKnob;
    std::array<std::unique_ptr<WaveButton>, 5> waveButtons;
    std::array<std::unique_ptr<WaveButton>, 4> lfoWaveButtons;
    juce::TextButton modPitchButton { "PITCH" }, modAmpButton { "AMP" }, retrigButton { "RE-TRIGGER" },
        manualButton { "MAN" }, bendButton { "BEND" };

    // Preset bar and quick slots.
    std::array<SirenSlot, 4> slots;
    int currentSlot = -1;
    std::array<juce::TextButton, 4> slotButtons;
    juce::TextButton saveButton { "SAVE" }, loadButton { "LOAD" }, initButton { "INIT" }, presetButton { "PRESET" };
    vxm::StepArrowButton prevPresetButton { false }, nextPresetButton { true };
    std::unique_ptr<vxm::presets::PresetChooser> presetChooser;

    std::unique_ptr<MiniDelayControls> echoStrip;
    std::unique_ptr<ZembloPanel> transistorPanel;

    // Layout.
    juce::Rectangle<int> oscCardBounds, lfoCardBounds, delayCardBounds, effectsCardBounds;
    juce::Rectangle<int> displayBounds, compactScopeBounds, scopeMenuArea;

    // Slot-assignment flash.
    int lastAssignedSlot = -1;
    juce::uint32 assignFlashUntil = 0;
    // The millisecond counter the flash runs on (tests give their own).
    std::function<juce::uint32()> millisecondClock = [] { return juce::Time::getMillisecondCounter(); };

    // Display.
    static constexpr int historyLength = 256;
    SirenDisplayMode displayMode = SirenDisplayMode::splitWavePitch;

    // What the last whole repaint showed; the timer repaints the whole panel
    // only when one of these changed, and otherwise just the scope.
    struct Painted
    {
        bool valid = false, gate = false, hold = false, expanded = false, flash = false;
        int engine = -1;
        SirenDisplayMode mode = SirenDisplayMode::splitWavePitch;
    };
    Painted painted;
    void repaintWhatMoved (bool gateOn);
    // What the scope drew from: a silent scope whose inputs did not change
    // draws nothing new, so it is not repainted.
    std::vector<float> scopeInputs() const;
    std::vector<float> paintedScope;
    std::array<float, historyLength> pitchHistory {};
    std::array<float, historyLength> levelHistory {};
    float animPhase = 0.0f;
    bool wasGateOn = false;

    // Milliseconds left of a flash ending at until; negative once past, also
    // across a wrap of the counter.
    static int flashRemaining (juce::uint32 until, juce::uint32 now) noexcept
    {
        return (int) (juce::int32) (until - now);
    }

    // Gated, or its release still audible.
    bool isSirenSounding() const noexcept;

private:
    struct ViewState
    {
        float depthNorm = 0.0f, depthFrac = 0.0f, rate = 0.0f, pulseWidth = 0.47f;
        int lfoShape = 0, oscShape = 0;
        bool vx1 = false, pitchFlag = true, ampFlag = false;
    };

    void buildFrameControls();
    void buildVoiceControls();
    void buildFrameKnobs();
    void buildPresetBar();
    void configureKnob (KnobComponent&, const juce::String& id, const juce::String& tooltip);

    void triggerPressed();
    void triggerReleased();
    void holdClicked();
    void spinPressed();
    void spinReleased();
    void sendToggleClicked (juce::TextButton&, KnobComponent&, double& saved);
    void selectWave (int shape);
    void selectLfoWave (int shape);
    void manualClicked();
    void setPresetCaption (const juce::String& name);
    void storeEngine (int newEngine);
    // The engine switch of presets and slots: the gate and HOLD are left alone.
    void changeEngine (int newEngine);
    // A knob placed without notification, its text refreshed.
    static void placeKnob (KnobComponent* knob, double value);
    // A knob moved as if by hand (its handler runs), its text refreshed.
    static void moveKnob (KnobComponent* knob, double value);
    void showWaveButtons (int wave, bool withShape, bool sub);
    void showLfoWaveButtons (int lfoWave);
    void showModDestination (int flags);
    // A preset file's name on the preset button.
    void showPresetFileName (const juce::File& file);
    // Places a level knob on the synth's volume, without notification.
    void showVolume (KnobComponent* knob);

    void layoutCompact (int W, int H);
    void layoutExpanded (int W, int H);

    // Display.
    void tickDisplay();
    ViewState makeViewState() const;
    void paintCard (juce::Graphics&, juce::Rectangle<int>, const juce::String& caption, juce::Colour outline) const;
    void paintDisplayFrame (juce::Graphics&) const;
    void paintDisplay (juce::Graphics&);
    void paintCompactScope (juce::Graphics&) const;
    void paintLeds (juce::Graphics&, bool gateOn) const;
    void paintGlow (juce::Graphics&, bool gateOn) const;
    void paintAssignFlash (juce::Graphics&);

    void drawPitchTrace (juce::Graphics&, juce::Rectangle<float>, const ViewState&, bool labels, bool compact = false) const;
    void drawScrollingWave (juce::Graphics&, juce::Rectangle<float>, const ViewState&) const;
    void drawWaveStrip (juce::Graphics&, juce::Rectangle<float>, const ViewState&) const;
    void drawClassicScope (juce::Graphics&, juce::Rectangle<float>, const ViewState&) const;
    void drawNoteLadder (juce::Graphics&, juce::Rectangle<float>, const ViewState&) const;
    void drawIdleModulation (juce::Graphics&, juce::Rectangle<float>, const ViewState&) const;
    void drawIdleWave (juce::Graphics&, juce::Rectangle<float>, const ViewState&) const;
    void drawCompactWave (juce::Graphics&, juce::Rectangle<float>, float depth, int lfoShape, int wave, float speed) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SirenPanel)
};
