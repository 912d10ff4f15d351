#pragma once

#include "engine/AudioEngine.h"
#include "engine/RadioControl.h"
#include "look/HalvaneLookAndFeel.h"
#include "panels/deck/DeckContainer.h"
#include "panels/deck/PlayerPanel.h"
#include "panels/deck/SamplePadPanel.h"
#include "panels/effects/DelayPanel.h"
#include "panels/effects/EQPanel.h"
#include "panels/effects/ReverbPanel.h"
#include "panels/siren/SirenPanel.h"
#include "platform/WebLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>

// Sets every button in a component tree to act on the mouse press.
void markButtonsRecursively (juce::Component& root);

// The main window's content: owns the engine and every panel, builds them in
// one fixed order, applies the stored look and connects each panel to the
// engine objects it controls.
class MainComponent : public juce::Component,
                      public juce::DragAndDropContainer,
                      private juce::Timer
{
public:
    // Over the logo in the header; reports a press.
    class LogoLink : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        std::function<void()> onClick;
        void mouseDown (const juce::MouseEvent&) override
        {
            if (onClick)
                onClick();
        }
    };

    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    // Where the header logo's icon and wordmark come from in the logo image
    // and where they are drawn; invalid without an image.
    struct LogoLayout
    {
        juce::Rectangle<int> iconSource, wordmarkSource, iconDest, wordmarkDest, bounds;
        bool valid = false;
    };
    static LogoLayout computeLayout (const juce::Image& logo);
    // The header logo: the record icon and the wordmark in their areas.
    static juce::Image makeHeaderLogo();

    // The product's web page behind the logo; empty: the logo opens nothing.
    static juce::String productWebAddress();
    // The logo's tooltip: the version, then the web address when there is one.
    static juce::String logoTooltip();
    // Opens a web address; tests replace it.
    static inline std::function<bool (const juce::String&)> openWebPage = [] (const juce::String& address)
    {
        return vxm::platform::openWebAddress (address);
    };

    // Pre-listen of a playlist track on the cue bus; start false, an empty
    // path or a missing file stops the preview.
    void cuePreview (const juce::File& file, bool start);

    // A deck's CUE switched: only one deck is pre-listened at a time.
    void deckCueChanged (int deckIndex, bool on);

    // Shows one deck or both from singleDeckView, and puts deck 1 into or out
    // of the radio view to match the radio.
    void applyDeckLayout();

    // Filled by the window: resizes it between full control and the compact player.
    std::function<void (bool)> onCompactModeChanged;
    void setCompactMode (bool compact);

    // What the compact window's height follows: whether a compact player
    // exists and which of its optional sections it shows.
    struct CompactLayout
    {
        bool hasPlayer = false;
        bool crossoverPadsShown = false;
        bool playlistShown = false;
    };
    CompactLayout getCompactLayout() const noexcept { return {}; }

    AudioEngine& getEngine() noexcept { return engine; }
    PlayerPanel* getDeck1Panel() const noexcept { return deck1Panel.get(); }
    PlayerPanel* getDeck2Panel() const noexcept { return deck2Panel.get(); }
    DeckContainer* getDeckContainer() const noexcept { return deckContainer.get(); }
    RadioControl& getRadioControl() noexcept { return radio; }
    const std::array<bool, 4>& getSectionExpanded() const noexcept { return sectionExpanded; }
    // Opens or closes a row as it is (no fitting rule) and lays out again:
    // [0] delay and reverb, [1] EQ, [2] sample pads and siren, [3] crossover.
    void setSectionExpanded (int row, bool open);
    bool isPlaylistInDrawer() const noexcept { return playlistInDrawer; }
    int getActiveDeck() const noexcept { return activeDeck; }
    const juce::TextButton& getOneDeckButton() const noexcept { return oneDeckButton; }
    const juce::TextButton& getVinylStopButton() const noexcept { return vinylStopButton; }
    EQPanel* getEqPanel() const noexcept { return eqPanel.get(); }
    ReverbPanel* getReverbPanel() const noexcept { return reverbPanel.get(); }
    DelayPanel* getDelayPanel() const noexcept { return delayPanel.get(); }
    SirenPanel* getSirenPanel() const noexcept { return sirenPanel.get(); }
    const LogoLink& getLogoLink() const noexcept { return logoLink; }
    const juce::Image& getLogoImage() const noexcept { return logoImage; }

    // A header control by its caption ("REC", "1 DECK", ...); the time label
    // is "recTime", the cue combo "cueMode". nullptr for anything else.
    juce::Component* getHeaderControl (const juce::String& caption) noexcept;

    // "sample_pads.xml" in the application-data folder.
    static juce::File getSamplePadsFile();

    // Start-up timings.
    static constexpr int clickDelayMs = 2500;
    static constexpr int focusDelayMs = 300;
    static constexpr int tooltipDelayMs = 600;
    static constexpr int heartbeatPeriodMs = 100;

    //==============================================================================
    // Deck transport and loading (MainTransport.cpp)
    void startDeck (int deck);
    void stopDeck (int deck);
    void nextOnDeck (int deck);
    void previousStation();
    void requestLoad (int deck, const juce::File& file);
    void loadIntoDeck (int deck, const juce::File& file);
    void deckLoadedFile (int deck, const juce::File& file);
    void startRadioStation (int index);
    void stopRadio();

    // The heartbeat's steps, in order (MainHeartbeat.cpp). The timer calls
    // it every 100 ms; tests call it with their own clock in msClock.
    void heartbeat();
    std::function<juce::uint32()> msClock;
    // Repaints of the whole window the heartbeat asked for, counted, and the
    // limiter lamp repaints of each deck with the last area.
    int heartbeatRepaints = 0;
    std::array<int, 2> limiterRepaints { 0, 0 };
    std::array<juce::Rectangle<int>, 2> lastLimiterRepaint;
    // The lamp grown by 28 px within the panel; the whole panel while the lamp has no size.
    static juce::Rectangle<int> limiterRepaintArea (const PlayerPanel&);

    // REC (MainRecording.cpp)
    juce::TextButton& getRecButton() noexcept { return recButton; }
    const juce::Label& getRecTimeLabel() const noexcept { return recTimeLabel; }
    const juce::String& getRecordingFile() const noexcept { return recordingFile; }
    bool isRecordingDialogPending() const noexcept { return recDialogPending; }
    void setRecordingMode (int mode) noexcept { recordingMode = juce::jlimit (0, 1, mode); }
    static juce::File recordingsFolder();
    static juce::String suggestedRecordingName (const juce::Time&);
    static constexpr juce::uint32 recMasterColour = 0xffcc2020, recStemColour = 0xffff9800;

    bool isFirstDeck1LoadDone() const noexcept { return firstDeck1LoadDone; }

private:
    void timerCallback() override;
    void wireTransport();
    void recClicked();
    void startRecordingFlow();
    void stopRecordingFlow (bool withSummary);
    void recordingChosen (int flow, juce::File file);
    void confirmReplacing (int flow, const juce::File& file, int splitMegabytes, bool stems,
                           const juce::Array<juce::File>& existing);
    void startRecordingAfterChecks (int flow, const juce::File& file, int splitMegabytes, bool stems);
    void recordingStartFailed();
    void showRecordingSummary();
    void checkRecorderFailure();
    void updateRecordingTime();
    void updateLimiterIndicator();
    void updateRadioDisplay();
    void runStationFailover();
    void loadSavedSamplePads();
    void wireEffectPanels();
    void wireDecks();
    void wireEngine();
    void scheduleDeferredActions();
    void setUpHeader();

    // First member: every child painted during construction already finds it,
    // and it outlives them all.
    HalvaneLookAndFeel lookAndFeel;
    AudioEngine engine;

    juce::Image logoImage;
    LogoLink logoLink;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    std::unique_ptr<PlayerPanel> deck1Panel, deck2Panel;
    std::unique_ptr<DeckContainer> deckContainer;
    std::unique_ptr<EQPanel> eqPanel;
    std::unique_ptr<ReverbPanel> reverbPanel;
    std::unique_ptr<DelayPanel> delayPanel;
    // crossoverPanel: joins here as its code arrives.
    std::unique_ptr<SirenPanel> sirenPanel;

    //==============================================================================
    // Pads and panel hooks (MainPads.cpp, MainPanelHooks.cpp)
public:
    SamplePadPanel* getSamplePadPanel() const noexcept { return samplePadPanel.get(); }
    // Writes "sample_pads.xml" from the pad bank; a failed write keeps the old file.
    void saveSamplePads();
    // Every view of the pads from the bank: both decks' buttons and the panel's captions.
    void refreshPadViews();
    // A deck's pad hooks: the chooser "Load sample for pad A".."H", a load
    // (refresh every view, then save) and a clear (the bank fades the pad out).
    void choosePadSample (int pad);
    void loadPadSample (int pad, const juce::File& file);
    void clearPadSample (int pad);
    // A panel's header opened or closed its row (0 delay and reverb, 1 EQ,
    // 2 sample pads and siren, 3 crossover): the partner follows, and a row
    // that does not fit the window closes the others.
    void toggleSection (int row, bool expandedNow);
    // The crossover's BASS/MID (1) and MID/HIGH (2) splits move the echo bands.
    void crossoverSplitChanged (int index, float hz);
    // An EQ panel trim of a crossover band, in dB.
    void crossoverTrimChanged (int band, float db);
    // The window height kept for everything but the rows, and each row's height open and closed.
    static constexpr int rowReserve = 432;
    static constexpr std::array<int, 4> rowOpenHeight { 200, 232, 240, 140 };
    static constexpr std::array<int, 4> rowClosedHeight { 32, 44, 40, 40 };

private:
    void wirePads();
    void wirePanelHooks();
    void setRowOpen (int row, bool open);
    std::unique_ptr<SamplePadPanel> samplePadPanel;
    // The open pad chooser, alive until it answers.
    vxm::platform::FileChooserService::Handle padChooser;
    // End of pads and panel hooks.

    // playlistPanel: joins here with the playlist.
    // compactPlayer: created on the first switch to the compact player.

    bool compactMode = false;
    bool playlistInCompact = false;

    // Header buttons are built here; the header places them and gives them
    // their actions.
    juce::TextButton playlistButton { "PLAYLIST" }, masterButton { "MASTER" }, initButton { "INIT" };

    bool limiterActive = false, limiterHard = false;
    int activeDeck = 0;
    // Collapsible rows: [0] delay and reverb, [1] EQ, [2] sample pads and siren, [3] crossover.
    std::array<bool, 4> sectionExpanded { false, false, false, false };
    bool playlistInDrawer = false;

    juce::TextButton popOutButton { "^" };
    // playlistDrawer, drawStylePanel: created when first opened.

    juce::TextButton settingsButton { "SETTINGS" }, midiLearnButton { "MIDI LEARN" }, keyAssignButton { "KEY ASSIGN" },
        micButton { "MIC" }, lineButton { "LINE" }, themeButton { "THEME" }, oneDeckButton { "1 DECK" },
        twoDecksButton { "2 DECKS" }, vinylStopButton { "VINYL STOP MODE" };
    juce::ComboBox cueModeCombo;
    juce::TextButton cueDeviceButton { "CUE DEV" }, extInButton { "EXT IN" }, recButton { "REC" };
    juce::Label recTimeLabel;
    juce::TextButton radioButton { "RADIO" }, audioSetupButton { "AUDIO SETUP" }, sessionButton { "SESSION" };
    // audioSettingsWindow, midiEditorWindow: created when first opened.

    // Radio state: on, station, start time and the scheduled failover.
    RadioControl radio { engine };

public:
    bool singleDeckView = true;
    bool vinylStopMode = false;

private:
    int stopSpeed = 1;
    bool stopDelayOn = true, rewindDelayOn = true;
    bool firstDeck1LoadDone = false;

    struct ThrowSnapshot
    {
        float wetLevel = 0.45f;
        bool sendOn[2] { false, false };
        float sendLevel[2] { 1.0f, 1.0f };
    };
    ThrowSnapshot throwSnapshot;
    int lastBetweenTracksSlot = -1;

    // midiMapper: the MIDI and key mappings join here.
    bool midiLearnActive = false, keyAssignActive = false;
    juce::Component::SafePointer<juce::Component> learnFlashComponent;
    juce::uint32 learnFlashUntilMs = 0;
    juce::String learnMessage;
    juce::uint32 learnMessageUntilMs = 0;
    std::map<juce::Component*, juce::String> learnableControls;
    // learnMouseListener, playlistDismissListener, drawerDismissListener: made on first use.
    juce::uint32 lastDrawerDismissMs = 0;
    bool quitPromptOpen = false;
    // extInputPanel, extInputDrawer, masterDrawer, limiterPanel, limiterPanelView: made on first use.
    int recordingMode = 0;
    juce::String recordingFile;
    bool recordingSplit = false, recordingStems = false;
    int extInputDrawerMode = 1;

    // REC's flow: the open save dialog, and which start an answer belongs to.
    vxm::platform::FileChooserService::Handle recChooser;
    bool recDialogPending = false;
    int recFlow = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
