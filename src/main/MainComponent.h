#pragma once

#include "engine/AudioEngine.h"
#include "engine/RadioControl.h"
#include "look/HalvaneLookAndFeel.h"
#include "main/DrawStyleHost.h"
#include "main/DubGestures.h"
#include "main/PlaylistDrawer.h"
#include "main/SettingsDrawer.h"
#include "midi/MidiMapper.h"
#include "midi/MidiMappingWindow.h"
#include "panels/deck/DeckContainer.h"
#include "panels/deck/PlayerPanel.h"
#include "panels/deck/SamplePadPanel.h"
#include "panels/effects/DelayPanel.h"
#include "panels/effects/EQPanel.h"
#include "panels/effects/ReverbPanel.h"
#include "panels/mixer/CrossoverPanel.h"
#include "panels/mixer/MasterLimiterPanel.h"
#include "panels/playlist/PlaylistPanel.h"
#include "panels/siren/SirenPanel.h"
#include "persistence/UserFile.h"
#include "platform/WebLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class AudioSettingsWindow;
class CompactPlayerComponent;
class PlaylistPanel;

// Sets every button in a component tree to act on the mouse press.
void markButtonsRecursively (juce::Component& root);

// The main window's content: owns the engine and every panel, builds them in
// one fixed order, applies the stored look and connects each panel to the
// engine objects it controls.
class MainComponent : public juce::Component,
                      public juce::DragAndDropContainer,
                      public juce::FileDragAndDropTarget,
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
    // The window's gradients, and what the header draws over them.
    void paintBackground (juce::Graphics&);
    void paintHeader (juce::Graphics&);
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
    CompactLayout getCompactLayout() const noexcept;
    bool isCompactMode() const noexcept { return compactMode; }
    // Null until compact mode is first entered; then kept until this component goes.
    CompactPlayerComponent* getCompactPlayer() const noexcept { return compactPlayer.get(); }
    // The playlist the compact player borrows; its owner sets it. While it is
    // null the compact player's LIST stays hidden.
    PlaylistPanel* playlistForCompact = nullptr;
    bool isPlaylistInCompact() const noexcept { return playlistInCompact; }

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
    CrossoverPanel* getCrossoverPanel() const noexcept { return crossoverPanel.get(); }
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

    // The audio output's state (MainHeartbeat.cpp): one banner over the
    // window, naming the device, while the output is lost and for a few
    // seconds after it came back; a new state replaces the last one.
    const juce::String& getOutputBannerTitle() const noexcept { return outputBannerTitle; }
    const juce::String& getOutputBannerText() const noexcept { return outputBannerText; }
    juce::Rectangle<int> getOutputBannerArea() const;
    static constexpr juce::uint32 outputBackShownMs = 6000;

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

    // Deck effect wiring (MainEffects.cpp): the decks' effect, siren slot,
    // pad and rewind hooks and the delay panel's mirrors of them.

    // Gate off, a fresh voice, then the gate on again: the siren starts over.
    void restartSiren();
    // How long a stored siren slot flashes on the decks.
    static constexpr juce::uint32 slotFlashMs = 1100;

    // Radio, cue and deck hooks (MainRadio.cpp, MainCue.cpp, MainDeckHooks.cpp)
    // The RADIO menu built from the current state: ids 1-3 start their
    // station, 9 stops the radio; its answer goes to radioMenuChosen.
    juce::PopupMenu buildRadioMenu() const;
    void radioMenuChosen (int id);
    // The cue combo's change handler.
    void cueModeChanged();
    // The output devices of the cue's device type as a menu (ids 1..N), or the
    // "No Devices" box; the answer goes to cueDeviceChosen with the names shown.
    void showCueDevicePicker();
    void cueDeviceChosen (int id, const juce::StringArray& names);
    // CUE DEV's caption for a device: up to 14 characters whole, else 12 and "..".
    static juce::String cueDeviceCaption (const juce::String& deviceName);
    juce::TextButton& getRadioButton() noexcept { return radioButton; }
    juce::TextButton& getCueDeviceButton() noexcept { return cueDeviceButton; }
    juce::ComboBox& getCueModeCombo() noexcept { return cueModeCombo; }
    static const juce::String microphoneAlertTitle, microphoneAlertText;

private:
    void wireRadioAndCue();
    void wireDeckHooks();
    void selectDeck (int deck);
    void showMicrophoneAlert();
    // End of the radio, cue and deck hooks.


private:
    void wireDeckEffects();
    void deckDelayTimeChanged (int deck, float ms);
    void deckDelayFeedbackChanged (int deck, float value);
    void delayPanelFeedbackChanged (float value);
    void echoBandsFromDeck();
    void echoBandsFromDelayPanel (bool low, bool mid, bool high);
    void sirenSlotPressed (int slot);
    void sirenSlotStored (int slot);
    void padDelaySendToggled (int deck, bool on);

    void timerCallback() override;
    void wireTransport();
    void recClicked();
    void startRecordingFlow();
    void stopRecordingFlow (bool withSummary);
    void showRecordingTime (bool shown);
    void recordingChosen (int flow, juce::File file);
    void confirmReplacing (int flow, const juce::File& file, int splitMegabytes, bool stems,
                           const juce::Array<juce::File>& existing);
    void startRecordingAfterChecks (int flow, const juce::File& file, int splitMegabytes, bool stems);
    void recordingStartFailed();
    void showRecordingSummary();
    void checkRecorderFailure();
    void updateRecordingTime();
    void updateOutputStatus();
    void paintOutputBanner (juce::Graphics&);
    // The summary's words about output lost during the take; empty when none was.
    juce::String recordingLossSummary() const;
    void updateLimiterIndicator();
    void updateRadioDisplay();
    void runStationFailover();
    // Deck 1 while the radio's station has failed and the next is waiting.
    void showStationUnavailable();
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
    // The gradients as last drawn, and the theme they were drawn in.
    juce::Image background;
    ThemePalette backgroundPalette {};
    // The frames the header draws behind its button groups and RADIO, where
    // its buttons now stand; empty where a frame is not drawn.
    std::array<juce::Rectangle<float>, 4> headerFrames() const;
    // Places every child for the current size and state (resized's work).
    void layOut();
    LogoLink logoLink;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    std::unique_ptr<PlayerPanel> deck1Panel, deck2Panel;
    std::unique_ptr<DeckContainer> deckContainer;
    std::unique_ptr<EQPanel> eqPanel;
    std::unique_ptr<ReverbPanel> reverbPanel;
    std::unique_ptr<DelayPanel> delayPanel;
    std::unique_ptr<CrossoverPanel> crossoverPanel;
    std::unique_ptr<SirenPanel> sirenPanel;

    //==============================================================================
    // Pads and panel hooks (MainPads.cpp, MainPanelHooks.cpp)
public:
    SamplePadPanel* getSamplePadPanel() const noexcept { return samplePadPanel.get(); }
    // Writes "sample_pads.xml" from the pad bank; a failed write keeps the old
    // file, and so does one that could not be read and could not be set aside.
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

    std::unique_ptr<PlaylistPanel> playlistPanel;
    // Created on the first switch to the compact player (MainCompact.cpp).
    std::unique_ptr<CompactPlayerComponent> compactPlayer;
    void createCompactPlayer();
    void compactPrevious();
    void compactFilesDropped (const juce::StringArray& files);
    void showCompactSirenMenu();
    void lendPlaylistToCompact (bool show);

    bool compactMode = false;
    bool playlistInCompact = false;

    // Header buttons are built here; the header places them and gives them
    // their actions.
    juce::TextButton playlistButton { "PLAYLIST" }, masterButton { "MASTER" }, initButton { "INIT" };

    bool limiterActive = false, limiterHard = false;
    int activeDeck = 0;
    // Collapsible rows: [0] delay and reverb, [1] EQ, [2] sample pads and siren, [3] crossover.
    std::array<bool, 4> sectionExpanded { false, false, false, false };
    // The row opened last, which stays when rows give way to the decks, and
    // which closed rows show their strip (false: it gave its room away).
    int lastOpenedRow = -1;
    std::array<bool, 4> rowStripShown { true, true, true, true };
    int rowHeight (int row) const;
    int rowsHeight() const;
    void fitRowsBesideDecks (int bodyHeight);
    bool playlistInDrawer = false;

    juce::TextButton popOutButton { "^" };
    // drawStylePanel: created when first opened.
    std::unique_ptr<PlaylistDrawer> playlistDrawer; // after the panel it hosts, so it goes first

    juce::TextButton settingsButton { "SETTINGS" }, midiLearnButton { "MIDI LEARN" }, keyAssignButton { "KEY ASSIGN" },
        micButton { "MIC" }, lineButton { "LINE" }, themeButton { "THEME" }, oneDeckButton { "1 DECK" },
        twoDecksButton { "2 DECKS" }, vinylStopButton { "VINYL STOP MODE" };
    juce::ComboBox cueModeCombo;
    juce::TextButton cueDeviceButton { "CUE DEV" }, extInButton { "EXT IN" }, recButton { "REC" };
    juce::Label recTimeLabel;
    juce::TextButton radioButton { "RADIO" }, audioSetupButton { "AUDIO SETUP" }, sessionButton { "SESSION" };
    // After the engine, so it is gone (and off the device manager) before the engine goes.
    std::unique_ptr<AudioSettingsWindow> audioSettingsWindow;
    // midiEditorWindow: created when first opened.

    // Radio state: on, station, start time and the scheduled failover.
    RadioControl radio { engine };

public:
    bool singleDeckView = true;
    bool vinylStopMode = false;

private:
    int stopSpeed = 1;
    bool stopDelayOn = true, rewindDelayOn = true;
    bool firstDeck1LoadDone = false;

    // DUB IT and THROW (MainDubGestures.cpp): both decks' gestures share one
    // sequence counter and one reverb snapshot, kept by dubGestures.
public:
    void runDubSequence (bool on, bool deck1);
    void reverbThrow (bool down);
    DubGestures& getDubGestures() noexcept { return *dubGestures; }

private:
    void wireDubGestures();
    std::unique_ptr<DubGestures> dubGestures;
    // End of DUB IT and THROW.

    int lastBetweenTracksSlot = -1;

    // The MIDI and key mappings (MainMidiParams.cpp): every controllable
    // parameter registered, the mapping file loaded, devices opened later.
public:
    MidiMapper& getMidiMapper() noexcept { return midiMapper; }
    // "midi_mappings.xml" in the application-data folder.
    static juce::File getMidiMappingsFile();
    // Writes the mappings; without force nothing is written while there are
    // none. A failed write keeps the old file, and so does one that could
    // not be read and could not be set aside.
    void saveMidiMappings (bool force);
    // Why a mapping file that is there cannot be read; empty when it can.
    static juce::String mappingFileProblem (const juce::File&);
    // When the MIDI devices are first opened after start-up, and again.
    static constexpr int midiFirstOpenMs = 1500, midiSecondOpenMs = 2000;

    // MIDI learn and key assign (MainMidiLearn.cpp): the two header modes,
    // the learn click, the completions, the learn menus and the audit.
    class LearnMouseListener : public juce::MouseListener
    {
    public:
        explicit LearnMouseListener (MainComponent& m) : owner (&m) {}
        void mouseDown (const juce::MouseEvent&) override;

    private:
        MainComponent* owner;
    };
    // A press on c while a learn mode is on.
    void learnClickOn (juce::Component* c);
    // The parameter a control stands for: the learnable map, then its
    // "midiParam" property, then a parameter-like component ID; up through
    // its parents. Empty when none.
    juce::String getMidiParamForComponent (const juce::Component* c) const;
    static juce::String formatParamLabel (const juce::String& id);
    void rebuildLearnableControlMap();
    // The map's pieces: one deck's eleven controls, and each panel's control
    // under a short name (null for a name the panel does not know).
    void mapDeckControls (PlayerPanel* panel, const juce::String& prefix);
    static juce::Component* findDelayControl (DelayPanel&, const juce::String& name);
    static juce::Component* findReverbControl (ReverbPanel&, const juce::String& name);
    static juce::Component* findEqControl (EQPanel&, const juce::String& name);
    static juce::Component* findLimiterControl (MasterLimiterPanel&, const juce::String& name);
    const std::map<juce::Component*, juce::String>& getLearnableControls() const noexcept { return learnableControls; }
    bool isMidiLearnActive() const noexcept { return midiLearnActive; }
    bool isKeyAssignActive() const noexcept { return keyAssignActive; }
    const juce::String& getLearnMessage() const noexcept { return learnMessage; }
    juce::Component* getLearnFlashComponent() const noexcept { return learnFlashComponent.getComponent(); }
    LearnMouseListener* getLearnMouseListener() const noexcept { return learnMouseListener.get(); }
    juce::TextButton& getMidiLearnButton() noexcept { return midiLearnButton; }
    juce::TextButton& getKeyAssignButton() noexcept { return keyAssignButton; }

    // The learn menus: items numbered 1..N over the category submenus, ids
    // holding the parameter of each number.
    struct LearnMenu
    {
        juce::PopupMenu menu;
        juce::StringArray ids;
    };
    LearnMenu buildMidiLearnMenu();
    LearnMenu buildKeyLearnMenu() const;
    void showMidiLearnMenu();
    void showKeyLearnMenu();
    void midiLearnMenuChosen (int result, const juce::StringArray& ids);
    void keyLearnMenuChosen (int result, const juce::StringArray& ids);
    // The second pop-up of a mapped parameter: 1 re-learn, 2 clear.
    void mappedMidiParamChosen (const juce::String& param, int choice);
    void mappedKeyParamChosen (const juce::String& param, int choice);
    // Shows a learn pop-up; tests replace it to read the menu and answer.
    std::function<void (juce::PopupMenu, juce::Component* anchor, std::function<void (int)>)> showLearnPopup;
    static constexpr int clearAllItem = 9000, refreshDevicesItem = 9001, auditItem = 9002;
    // Writes the audit report and shows its summary; returns the file
    // written, or a missing file when nothing could be written.
    juce::File runMidiAudit();
    // The SETTINGS menu's MIDI and key items; false for any other id.
    bool midiSettingsChosen (int id);
    void addMidiSettingsMenus (juce::PopupMenu&) const;
    // The "MIDI Mappings" window (MainMidiMappingWindow.cpp): made on first use, then shown again.
    void showMidiMappingEditor();
    MidiMappingWindow* getMidiMappingWindow() const noexcept { return mappingWindow.get(); }

private:
    void setUpMidiLearn();
    void midiLearnButtonClicked();
    void keyAssignButtonClicked();
    void paintLearnBadges (juce::Graphics&);
    std::unique_ptr<LearnMouseListener> learnMouseListener;
    void removeGlobalMouseListener (juce::MouseListener&);

    void setUpMidi();
    void registerMidiParams();
    void registerDeckMidiParams();
    void registerMasterMidiParams();
    void registerSirenMidiParams();
    void registerEffectMidiParams();
    void registerMixerMidiParams();
    // Tests take a panel out of the registry's reach to see each row's fallback.
    friend class RegistryPanelAbsence;
    // Tests take panels away to see what the rows do without them.
    friend struct RegistryPanelAccess;
    MidiMapper midiMapper;
    // After the mapper: its editor reads the mapper until it goes.
    std::unique_ptr<MidiMappingWindow> mappingWindow;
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
    // The engine's output losses when the take started, and where in the take
    // the first one came (seconds; below 0: none yet).
    int recordingLossesBefore = 0;
    double recordingLostSecondsBefore = 0.0, recordingFirstLossAt = -1.0;

    // The audio output banner.
    int seenOutputEvents = 0;
    bool outputBannerLost = false;
    juce::String outputBannerTitle, outputBannerText;
    juce::uint32 outputBannerUntilMs = 0;
    int extInputDrawerMode = 1;

    // REC's flow: the open save dialog, and which start an answer belongs to.
    vxm::platform::FileChooserService::Handle recChooser;
    bool recDialogPending = false;
    int recFlow = 0;



    //==============================================================================
    // Drawers, menus, keys and quitting
    // (MainDrawers.cpp, MainMenus.cpp, MainKeys.cpp, MainQuit.cpp)
public:
    // The master drawer (limiter panel) and the external-input drawer (mic
    // and line panel): made on first use, then kept. Requests within 250 ms
    // of a click that dismissed a drawer are dropped.
    void toggleMasterDrawer();
    // mode 1: microphone, 2: line input. Closes the drawer when it is open in that mode.
    void openSettingsDrawer (int mode, const juce::String& title, int height);
    // MIC, LINE, EXT IN and the decks' MIC SET and LINE SET open the input
    // panel; after each press they show whether the drawer is open and how.
    void wireExtInputDrawer();
    void showExtInputDrawerState();
    SettingsDrawer* getMasterDrawer() const noexcept { return masterDrawer.get(); }
    // The limiter panel in the master drawer; null until the drawer is first opened.
    MasterLimiterPanel* getLimiterPanel() const noexcept { return limiterPanelView; }
    SettingsDrawer* getExtInputDrawer() const noexcept { return extInputDrawer.get(); }
    int getExtInputDrawerMode() const noexcept { return extInputDrawerMode; }
    juce::uint32 getLastDrawerDismissMs() const noexcept { return lastDrawerDismissMs; }
    static constexpr juce::uint32 drawerGuardMs = 250;

    // The drawers' contents, made each time a drawer opens.
    std::function<std::unique_ptr<juce::Component>()> makeMasterDrawerContent, makeExtInputDrawerContent;
    // Puts the external-input content into mode 1 (microphone) or 2 (line).
    std::function<void (juce::Component&, int mode)> switchExtInputMode;

    // Closes an open drawer on any press outside it.
    class DrawerDismissListener : public juce::MouseListener
    {
    public:
        explicit DrawerDismissListener (MainComponent& m) : owner (m) {}
        void mouseDown (const juce::MouseEvent&) override;
        // The same, for a press at a point on the screen.
        void pressedAt (juce::Point<int> screenPosition);

    private:
        MainComponent& owner;
    };
    DrawerDismissListener* getDrawerDismissListener() const noexcept { return drawerDismissListener.get(); }
    // Global mouse listeners our main components have on the desktop right now.
    static int liveGlobalMouseListeners() noexcept;

    // The header menus, built from the state at the moment, shown attached to
    // their buttons; each chosen id goes to its handler.
    juce::PopupMenu buildSettingsMenu() const;
    juce::PopupMenu buildThemeMenu() const;
    juce::PopupMenu buildAudioMenu() const;
    void settingsMenuChosen (int id);
    void themeMenuChosen (int id);
    void audioMenuChosen (int id);
    void showSettingsMenu();
    void showThemeMenu();
    void showAudioMenu();
    // "Audio Device Settings...": the one Audio Settings window, made on first
    // use on the engine's device manager, then shown and brought to the front.
    void showAudioSettingsWindow();
    AudioSettingsWindow* getAudioSettingsWindow() const noexcept { return audioSettingsWindow.get(); }
    // The vinyl stop / rewind delay knobs in a call-out pointing at the
    // button whose menu asked for them.
    void showVinylDelaySettings();
    // The tape-stop rate (speed lost per second) of stop speed 0..2.
    static double stopRateFor (int speed) noexcept;
    int getStopSpeed() const noexcept { return stopSpeed; }
    bool isStopDelayOn() const noexcept { return stopDelayOn; }
    bool isRewindDelayOn() const noexcept { return rewindDelayOn; }
    int getRecordingMode() const noexcept { return recordingMode; }
    DrawStyleHost& getDrawStyleHost() noexcept { return drawStyleHost; }

    // True when the key is ours: a pending key assignment, Ctrl+Shift+C,
    // Ctrl+Q or an assigned key.
    bool keyPressed (const juce::KeyPress&, juce::Component* originator);
    using juce::Component::keyPressed;
    // Letters in lower case; every other code as it is.
    static int normaliseKeyCode (int code) noexcept;
    // Ctrl+Q: the window's quit request.
    std::function<void()> onQuitRequested;

    // Dropped audio files go to the playlist (MainPlaylist.cpp).
    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray&, int x, int y) override;

    // The playlist in the window and in its drawer (MainPlaylist.cpp).
    void popOutPlaylist();
    void popOutButtonPressed();
    PlaylistPanel* getPlaylistPanel() const noexcept { return playlistPanel.get(); }
    PlaylistDrawer* getPlaylistDrawer() const noexcept { return playlistDrawer.get(); }
    juce::TextButton& getPlaylistButton() noexcept { return playlistButton; }
    juce::TextButton& getPopOutButton() noexcept { return popOutButton; }
    int getLastBetweenTracksSlot() const noexcept { return lastBetweenTracksSlot; }
    // Closes the open playlist drawer on a press outside it.
    class PlaylistDismissListener : public juce::MouseListener
    {
    public:
        explicit PlaylistDismissListener (MainComponent& m) : owner (&m) {}
        void mouseDown (const juce::MouseEvent&) override;
        // The same, for a press at a point on the screen on a component.
        void pressedAt (juce::Point<int> screenPosition, juce::Component* pressed);

    private:
        MainComponent* owner;
    };
    PlaylistDismissListener* getPlaylistDismissListener() const noexcept { return playlistDismissListener.get(); }

    // The session save dialog, filled by the session work: it reports
    // whether a session file was written, or why the write failed (empty
    // when the performer cancelled). While it is empty quitting is immediate.
    struct SessionSaveResult
    {
        bool written = false;
        juce::String failure;
    };
    std::function<void (std::function<void (SessionSaveResult)>)> saveSessionDialog;
    // Asks whether to save before quitting; quit ends the message loop.
    void promptSaveSessionThenQuit (std::function<void()> quit);
    bool isQuitPromptOpen() const noexcept { return quitPromptOpen; }
    // Leaves the last session and checks the settings file can take the
    // device; one line for each that could not be written, with why.
    juce::StringArray writeFilesAtQuit();

private:
    void setUpDrawersMenusAndKeys();
    juce::uint32 nowMs() const;
    void addGlobalMouseListener (juce::MouseListener&);
    void removeGlobalMouseListeners();
    void ensureDismissListener();
    SettingsDrawer& makeDrawer (std::unique_ptr<SettingsDrawer>&, juce::Component& content, int height);
    void showMenu (juce::PopupMenu, juce::Button& anchor, void (MainComponent::*handler) (int));
    void setVinylStopModeFromMenu();
    void setStopSpeed (int speed);
    void setWaveformChoice (bool mono, int colourIndex);
    void selectCueMode (int comboId);

    class KeyForwarder : public juce::KeyListener
    {
    public:
        explicit KeyForwarder (MainComponent& m) : owner (m) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component* c) override { return owner.keyPressed (key, c); }

    private:
        MainComponent& owner;
    };

    std::unique_ptr<DrawerDismissListener> drawerDismissListener;
    std::unique_ptr<PlaylistDismissListener> playlistDismissListener;
    void wirePlaylist();
    void playlistDrawerClosed();
    // Puts a popped-out playlist back in the window at once, its drawer left to close.
    void returnPlaylistFromDrawer();
    void stopDeckForPlaylist (int deck);
    void playlistLoadIntoDeck1 (const juce::File& file, bool fromDrop);
    void playlistTrackLoaded (const juce::File& file, int deck);
    void takePlaylistTempo (const juce::File& file);
    std::vector<juce::MouseListener*> globalMouseListeners;
    std::unique_ptr<juce::Component> masterDrawerContent, extInputContent;
    std::unique_ptr<SettingsDrawer> masterDrawer, extInputDrawer;
    MasterLimiterPanel* limiterPanelView = nullptr;
    DrawStyleHost drawStyleHost { *this };
    KeyForwarder keyForwarder { *this };
    // The header button whose menu is open or was opened last.
    juce::Component::SafePointer<juce::Component> menuAnchor;
    // End of drawers, menus, keys and quitting.

    //==============================================================================
    // Sessions and the reset (MainSession.cpp, MainReset.cpp)
public:
    static juce::File getSessionsFolder();
    static juce::File getLastSessionFile();
    static juce::File getRecentSessionsFile();
    static juce::StringArray loadRecentSessions();
    static void addToRecentSessions (const juce::String& path);
    // Builds the session in memory and writes it and its mapping file once
    // each; empty when both were written, else why not (the old files stay).
    juce::String saveSessionToFile (const juce::File& target);
    // Checks the file first: a refused file changes nothing but the echo flag
    // and returns false with the reason.
    bool loadSessionFromFile (const juce::File& file, juce::String* why = nullptr);
    void openSaveSessionDialog (std::function<void (SessionSaveResult)> done);
    void loadSessionDialog();
    juce::PopupMenu buildSessionMenu();
    void sessionMenuChosen (int id);
    void showSessionMenu();
    // "last_session.vxm": written at each normal quit, kept out of the recent
    // list; never over an earlier one that could not be read.
    juce::String writeLastSession();
    // The program's own files (settings, pads, mappings, last session) that
    // are there but cannot be read, each set aside before anything writes a
    // new one. Run by the application before anything reads them.
    static std::vector<vxm::SetAside> setAsideUnreadableFiles();
    // One message naming each such file, why, and where it is now.
    static void reportFilesSetAside (const std::vector<vxm::SetAside>&, juce::Component* associated);
    void confirmReset();
    void resetToDefaults();
    void resetDeckPanel (PlayerPanel&);
    void refreshDeckPanelFromEngine (PlayerPanel&);
    // The playlist panel a session saves and restores (none while empty).
    std::function<PlaylistPanel*()> sessionPlaylist;
    // The mapping document text for "_midi.xml", and its application on load;
    // the MIDI mapper fills both. Empty: an empty "VexmoorMidi" is written and
    // a loaded one is ignored.
    std::function<juce::String()> sessionMappingsXml;
    std::function<void (const juce::XmlElement&)> applySessionMappings;

private:
    void setUpSessions();
    juce::String writeSessionFiles (const juce::File& target, bool withRecent);
    void refreshAfterSessionLoad();
    void refreshEffectPanels();
    juce::StringArray sessionMenuRecent;
    vxm::platform::FileChooserService::Handle sessionChooser;
    // End of sessions.

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
