#pragma once

#include "dsp/AudioFilePlayer.h"
#include "dsp/DelayProcessor.h"
#include "dsp/FilterSweepEffect.h"
#include "dsp/ReverbProcessor.h"
#include "dsp/SamplePlayer.h"
#include "dsp/SpinRewindEffect.h"
#include "dsp/TapeStopEffect.h"
#include "look/KnobComponent.h"
#include "look/VUMeter.h"
#include "look/WaveformDisplay.h"
#include "platform/FileChooserService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// One deck: transport and loading, sends and dub buttons, filter, phaser,
// siren slots, eight pad buttons, level, trim, pitch, meter, time read-outs,
// the title line and the waveform. It acts on the processors it is lent and
// reports everything else upward through its on... members, which the main
// component fills.
class PlayerPanel : public juce::Component,
                    public juce::FileDragAndDropTarget,
                    public juce::DragAndDropTarget,
                    public juce::Timer
{
public:
    // A siren slot button: a right press goes to onRightClick and never
    // presses the button itself.
    class RightClickTextButton : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;
        std::function<void (const juce::MouseEvent&)> onRightClick;
        void mouseDown (const juce::MouseEvent&) override;
    };

    // Lit while held; reports the press and the release.
    class PhaseActionButton : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;
        std::function<void (bool)> onPressChange;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
    };

    class ThrowButton : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;
        std::function<void (bool)> onPressChange;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
    };

    // One of the deck's eight views of the sample pads: a click plays it, a
    // Ctrl-drag or the wheel sets its volume, a right click opens its menu and
    // an audio file dropped on it loads it. It reports through its on...
    // members, which the deck wires; the deck's timer keeps playing current.
    class SamplePadButton : public juce::Component,
                            public juce::FileDragAndDropTarget,
                            public juce::SettableTooltipClient
    {
    public:
        int padIndex = 0;
        bool playing = false;
        juce::String sampleName { "---" };
        float padVolume = 0.8f;
        std::function<void (int)> onPadClicked;
        std::function<void (int)> onLoadRequested;
        std::function<void (int)> onClearRequested;
        std::function<void (int, float)> onPadVolumeChanged;
        std::function<void (int, juce::File)> onFileDropped;
        std::function<void()> onDragActivity;
        bool dropHover = false;
        bool ctrlDragging = false;

        bool isLoaded() const { return sampleName != "---"; }

        // The volume for a press at x on a button w wide: 0 at 8 px from the
        // left edge, 1 at 8 px from the right one.
        static float volumeAt (float x, int w) noexcept;
        // The sample's name as drawn: without a short extension.
        static juce::String shownName (const juce::String& sampleName);

        // The right-click menu: 1 "Load Sample..."; on a loaded pad also
        // 2 "Clear Pad" and the volume submenu, 10..13 for 25..100 %.
        juce::PopupMenu createMenu() const;
        // What a menu result does; 0 (dismissed) and unknown ids do nothing.
        void handleMenuResult (int result);

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

        bool isInterestedInFileDrag (const juce::StringArray&) override;
        void fileDragEnter (const juce::StringArray&, int, int) override;
        void fileDragMove (const juce::StringArray&, int, int) override;
        void fileDragExit (const juce::StringArray&) override;
        void filesDropped (const juce::StringArray&, int, int) override;

    private:
        void setVolume (float volume);
        void dragActivity();
    };

    // The dark wash of the send, filter and pad boxes.
    static constexpr juce::uint32 sectionBoxFill = 0x80020604;

    PlayerPanel (AudioFilePlayer& player, const juce::String& name, DelayProcessor& delay, ReverbProcessor& reverb,
                 TapeStopEffect& tapeStop, SpinRewindEffect& spinRewind, FilterSweepEffect& filterSweep);
    ~PlayerPanel() override;

    //==============================================================================
    std::function<void()> onLimiterClicked;
    juce::uint32 lastDragMs = 0;

    std::function<void (const juce::File&)> onFileLoaded;
    std::function<void (const juce::File&)> onLoadFileRequest;
    std::function<void (const juce::StringArray&)> onFilesDropped;
    std::function<void()> onSelected;
    std::function<void (float)> onDelayTimeChanged;
    std::function<void (float)> onDelayFeedbackChanged;
    std::function<void (bool)> onPadDelaySendToggle;
    std::function<void()> onRewindStart;
    std::function<void()> onRewindStop;
    std::function<void()> onNext;
    std::function<void()> onRestart;
    std::function<void()> onPlay;
    std::function<void()> onStop;
    std::function<void (bool)> onCueChanged;
    std::function<void (int)> onSirenSlotPress;
    std::function<void (int)> onSirenSlotRelease;
    std::function<void (int)> onSirenSlotConfigure;
    std::function<void (int)> onPadPlay;
    std::function<void (float)> onPadMasterVolume;
    std::function<void (float)> onPadDelaySend;
    std::function<void (bool)> onKill;
    std::function<void (bool)> onInfinite;
    std::function<void (bool)> onThrow;
    std::function<void (bool)> onPhaserEnabled;
    std::function<void()> onEchoBandsChanged;
    std::function<void (bool)> onPhaserHold;
    std::function<void (float)> onPhaserRate;
    std::function<void (bool)> onDub;
    std::function<void (bool)> onSecondDub;
    std::function<void (float)> onVolumeChanged;
    std::function<float()> getDeckLevelLeft;
    std::function<float()> getDeckLevelRight;
    std::function<void (bool)> onMicToggle;
    std::function<void()> onMicSettings;
    std::function<void()> onLineSettings;
    std::function<void (bool)> onMicMute;
    std::function<bool()> isMicOn;
    std::function<bool()> isMicMuted;
    std::function<void (int)> onPadLoadRequest;
    std::function<void (int, juce::File)> onPadFileDropped;
    std::function<void (int)> onPadClear;

    //==============================================================================
    // Loading and radio view (message thread)

    // Loads the file on the player's worker; only the newest load updates the deck.
    void loadFile (const juce::File& file);
    // Shows a file the owner loaded by its own paths; reports nothing.
    void setLoadedFileName (const juce::File& file);
    void setRadioMode (bool on, const juce::String& stationName, const juce::String& webPage,
                       const juce::String& marquee);
    void setStreamTitle (const juce::String& title);

    // The control behind a deck parameter suffix ("vol", "playstop", ...),
    // compared exactly; nullptr for anything else.
    juce::Component* getComponentForMidiParam (const juce::String& suffix);

    // "%02d:%02d.%01d" of minutes, seconds and tenths: 75.37 gives "01:15.3".
    static juce::String formatTime (double seconds);

    // Copies the pad bank's names and gains into the eight pad buttons.
    void refreshSamplePadButtons();

    // Whether a drop holds a file of a kind the deck plays.
    static bool isPlayableAudioPath (const juce::String& path);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void paintOverChildren (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    void timerCallback() override;

    // A framed section with its title tab cut into the top edge.
    static void drawSectionBox (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title,
                                juce::Colour border, juce::Colour text, bool withBox);

    // How long a drag highlight outlives the last drag event.
    static constexpr juce::uint32 dragWatchdogMs = 1500;
    // A playlist row is over the deck now (between its enter and its exit or drop).
    bool rowDragOver = false;
    // Replaced by tests; the deck's sense of now.
    std::function<juce::uint32()> millisecondClock = [] { return juce::Time::getMillisecondCounter(); };

    // Where a playlist row's description keeps its path; empty when it holds none.
    static juce::String pathFromPlaylistRow (const juce::String& description);

    std::array<juce::TextButton*, 4> sirenSlotButtons() noexcept
    {
        return { &sirenSlot1Button, &sirenSlot2Button, &sirenSlot3Button, &sirenSlot4Button };
    }
    bool anyPadDropHover() const noexcept;

    //==============================================================================
    bool limiterActive = false, limiterHard = false;
    float limiterReduction = 0.0f;

    bool radioMode = false;
    float radioLevel = 0.0f;

    juce::String stationName, streamTitle, stationWebPage, marqueeText;

    AudioFilePlayer& player;
    const juce::String deckName;
    juce::String loadedName;

    bool dragHover = false, dragOverPads = false;
    bool selected = false;

    // Laid out by resized, read by paint and the mouse handlers.
    juce::Rectangle<int> padArea, limiterLampArea, sendBox, filterBox, sirenBox, levelBox, transportStrip;
    std::array<int, 3> separatorX { 0, 0, 0 };

    std::unique_ptr<WaveformDisplay> waveform;

    juce::TextButton loadButton { "LOAD" }, clearButton { "CLEAR" }, playButton { "PLAY" },
        restartButton { "RESTART" }, loopButton, cueButton { "CUE" }, micOnButton { "MIC ON" },
        micSettingsButton { "MIC SET" }, lineSettingsButton { "LINE SET" }, micMuteButton { "MUTE" };

    juce::Slider volumeSlider;
    std::unique_ptr<KnobComponent> trimKnob;

    juce::Label trimTitleLabel { {}, "Trim" }, trimValueLabel { {}, "0.0 dB" }, volumeTitleLabel { {}, "VOL" },
        volumeValueLabel { {}, "92%" }, remainingTimeLabel { {}, "00:00.000" },
        totalTimeLabel { {}, "/ 00:00.000" }, titleLabel { {}, "No file loaded" };

    VUMeter levelMeter;

    // Keeps the LOAD dialog open; the next LOAD press replaces it.
    vxm::platform::FileChooserService::Handle fileChooser;

    DelayProcessor& delay;
    ReverbProcessor& reverb;

    juce::TextButton delaySendButton { "DELAY" }, reverbSendButton { "REVERB" };
    std::unique_ptr<KnobComponent> delaySendKnob, reverbSendKnob;
    juce::Label delaySendValueLabel { "dvl", "0%" }, reverbSendValueLabel { "rvl", "0%" };

    juce::TextButton nextButton { "NEXT" }, rewindButton { "REWIND" };
    juce::TextButton echoLowButton { "L" }, echoMidButton { "M" }, echoHighButton { "H" },
        filterLowPassButton { "LP" };

    std::unique_ptr<KnobComponent> phaserRateKnob;
    bool phaserOnBeforeHold = false;

    juce::TextButton filterHighPassButton { "HP" }, filterMorphButton { "MORPH" }, filterStepButton { "STEP" },
        filterOnButton { "ON" };

    bool filterStepMode = false;
    bool filterMorphMode = true;

    std::unique_ptr<KnobComponent> filterCutoffKnob, filterResonanceKnob;
    juce::Label resonanceTitleLabel { {}, "Q" }, resonanceValueLabel { {}, "0.71" };
    std::unique_ptr<KnobComponent> padVolumeKnob, intensityKnob;
    juce::TextButton intensityTitleButton { "RATE" };
    std::unique_ptr<KnobComponent> padDelaySendKnob;
    juce::TextButton padDelaySendButton { "DELAY" }, padVolumeTitleButton { "VOLUME" };
    juce::Slider resonanceSlider;
    juce::Label cutoffLabel { "fcl", "20kHz" }, resonanceLabel { "frl", "Q:0.7" };
    juce::TextButton resonanceLowButton { "LOW" }, resonanceMedButton { "MED" }, resonanceHighButton { "HIGH" };

    TapeStopEffect& tapeStop;
    SpinRewindEffect& spinRewind;
    FilterSweepEffect& filterSweep;

    bool isDeck1 = false;
    bool showCueButton = true;
    // The smallest a deck's waveform and pad buttons may be drawn, and the
    // panel height that keeps the waveform so with the lower band whole.
    static constexpr int smallestWaveformHeight = 48, smallestPadWidth = 24, smallestPadHeight = 16;
    static constexpr int smallestHeight = 12 + 28 + 4 + smallestWaveformHeight + 46 + 138;
    bool intensityTimeMode = false;
    float intensityTimeValue = 375.0f;

    RightClickTextButton sirenSlot1Button { "SRN M" }, sirenSlot2Button { "SRN F" }, sirenSlot3Button { "SRN 3" },
        sirenSlot4Button { "SRN 4" };

    juce::int32 slotFlashIndex = -1;
    juce::uint32 slotFlashUntilMs = 0;

    juce::TextButton killButton { "KILL" }, infiniteButton { "INF" }, phaserButton { "PHASER" };
    PhaseActionButton phaserHoldButton;
    ThrowButton throwButton;
    juce::TextButton dubButton { "DUB" }, secondDubButton { "DUB" };

    std::array<SamplePadButton, 8> padButtons;
    SamplePlayer* samplePlayer = nullptr;

    juce::Label pitchTitleLabel { "ptl", "PITCH" };
    juce::Slider pitchSlider;
    juce::Label pitchValueLabel { "pvl", "0%" };
    juce::TextButton pitchUpButton { "+" }, pitchDownButton { "-" };

    //==============================================================================
    // Filter sweep (message thread)

    // What the filter knob asks of the filter: a cutoff, its type, and
    // whether the filter runs at all (false: bypassed).
    struct FilterCutoff
    {
        float cutoffHz = 20000.0f;
        bool highPass = false;
        bool active = false;
    };
    // The eight cutoffs of STEP mode, low to high.
    static constexpr std::array<float, 8> steppedFilterCutoffs { 50.0f, 120.0f, 330.0f, 1030.0f,
                                                                 2200.0f, 3300.0f, 4700.0f, 8100.0f };
    // The cutoff for a knob value (-1..1) under the LP, HP and STEP buttons.
    FilterCutoff computeFilterCutoff (double knobValue) const;
    // Applies the knob and the buttons to the deck's filter.
    void applyFilterKnob();
    // The knob's step for STEP and the locks, its value snapped to it silently;
    // the filter tooltips follow the buttons.
    void updateFilterKnobStep();

    // The intensity knob edits the delay time (true) or the feedback (false).
    void setIntensityKnobMode (bool timeMode);
    // The intensity knob placed on what the delay runs now, the time in TIME
    // mode and the feedback in FEEDBACK mode, without notification.
    void showDelayInForce();

    // Shows a siren slot's "SET Sn" menu at the slot's button; the default
    // opens it asynchronously, tests replace it.
    std::function<void (const juce::PopupMenu&, juce::Component& target, std::function<void (int)> chosen)>
        showSlotMenu;
    static juce::PopupMenu makeSirenSlotMenu (int slot);

private:
    void setUpTransportButtons();
    void setUpSendButtons();
    void setUpFilterAndPhaser();
    void setUpPads();
    void setUpLevels();
    void setUpPitch();
    void setTooltips();
    void applyDeferredLook();

    // The actions of the deck's own controls (PlayerPanelControls.cpp).
    void wireControls();
    void wireFilterControls();
    void wireSendControls();
    void wireDubAndPhaserControls();
    void wireLevelControls();
    void wirePadAndSlotControls();
    void filterKnobChanged();
    void filterLockClicked (bool lowPass);
    void filterMorphClicked();
    void filterStepClicked();
    void filterOnClicked();
    // The filter's labels full while it is on, faded while it is off.
    void fadeFilterLabels (bool on);
    void delaySendClicked();
    void reverbSendClicked();
    void intensityKnobChanged();
    void echoBandClicked (juce::TextButton&, std::atomic<bool>&);
    void phaseHeld (bool down);
    void volumeChanged();
    void trimChanged();
    void pitchChanged();
    void padDelaySendClicked();
    void showFilterText();
    // What the filter knob and MORPH do under the LP, HP and STEP buttons.
    void updateFilterTooltips();

    void playClicked();
    void restartClicked();
    void clearClicked();
    void loadClicked();
    void askBeforeLoading (const juce::File& file);
    void decideLoad (const juce::File& file);
    void drawLimiterLamp (juce::Graphics&);
    void clearDragHighlights();

    juce::String prefixed (const char* suffix) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayerPanel)
};
