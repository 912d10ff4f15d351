#pragma once

#include "panels/playlist/PlaylistAnalysisQueue.h"
#include "panels/playlist/PlaylistTrack.h"

#include "dsp/AudioFilePlayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The playlist: an ordered list of audio files that the performer loads onto
// the two decks, previews on the cue output, or lets play one after another.
// Files are measured and analysed on a worker; the list shows "..." until
// their results come back. Message thread only.
// Shown over an empty list; every mouse event goes through to the panel.
class PlaylistDropZone : public juce::Component
{
public:
    PlaylistDropZone() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override;
    // The table's column header over the zone's top: the zone draws below it.
    int headerHeight = 0;
};

class PlaylistPanel : public juce::Component,
                      public juce::TableListBoxModel,
                      public juce::DragAndDropContainer,
                      public juce::DragAndDropTarget,
                      public juce::FileDragAndDropTarget,
                      private juce::Timer
{
public:
    PlaylistPanel (AudioFilePlayer& deck1Player, AudioFilePlayer& deck2Player);
    ~PlaylistPanel() override;

    //==========================================================================
    // The list
    // keepOrder: in the order given (a session's saved order), else sorted by path.
    void addFiles (const juce::StringArray& paths, bool keepOrder = false);
    void removeSelectedTracks();
    void clearTracks();
    PlaylistTrack getEntry (int index) const;
    juce::String getTrackPath (int index) const;
    void markTrackLoaded (const juce::String& path, int deck);
    int getNumTracks() const noexcept { return (int) tracks.size(); }
    // Refreshes every entry's deck flags from the two players.
    void updateDeckStatus();

    // The entry of the first selected row; -1 when none.
    int getSelectedTrack() const;

    //==========================================================================
    // Loading to decks (deck 0 is deck 1, anything else deck 2)
    void loadToDeck (int index, int deck, bool play);
    void loadToDeckUnconfirmed (int index, int deck, bool play);
    // AUTO on or off, with its button and frame showing it (the button's own
    // press, a session, a reset).
    void setAutoPlay (bool on);
    // 40+ mode on or off, with the BIG button and the row height.
    void setBigRows (bool on);
    void loadNextTrack (int deck);
    void loadNextToIdleDeck();
    void dropSelectedToDeck1();

    //==========================================================================
    // Playlist files
    void savePlaylist();
    void loadPlaylist();
    // What the choosers end in; false (with a box naming the file and why)
    // when the file could not be written or read. A failed load leaves the
    // list as it was.
    bool savePlaylistTo (const juce::File& file);
    bool loadPlaylistFrom (const juce::File& file);

    //==========================================================================
    // Callbacks the main component fills
    std::function<void()> onPlayDeck1, onPlayDeck2, onStopDeck1, onStopDeck2, onPlayNext;
    std::function<void (const juce::File&)> onRowDoubleClicked, onDropToDeck1;
    std::function<void (const juce::File&, int deck)> onTrackLoaded;
    std::function<void (float bpm)> onBpmKnown;
    std::function<void (const juce::File&, bool start)> onCuePreview;
    std::function<void()> onSirenHoldStart, onSirenHoldStop;
    std::function<void()> onSirenBetweenTracksStart, onSirenBetweenTracksStop;
    std::function<void()> onRewindHoldStart, onRewindHoldStop;

    //==========================================================================
    // State (the session code reads and writes the list, autoPlay,
    // sirenBetweenTracks, currentIndex and each entry's played directly)
    std::vector<PlaylistTrack> tracks;
    juce::int32 currentIndex = -1;
    juce::int32 currentDeck = -1;
    bool autoPlay = false;
    bool sirenBetweenTracks = true;
    bool analysing = false;
    bool fileDragHover = false;
    juce::uint32 lastFileDragTime = 0;
    bool poppedOut = false;
    bool bigRows = false;
    bool embeddedInCompactPlayer = false;
    bool* vinylStopModeFlag = nullptr;

    bool deck1WasPlaying = false, deck2WasPlaying = false;
    bool deck1Ending = false, deck2Ending = false;
    bool sirenFired = false;
    juce::int32 autoLoadCooldown = 0;
    // AUTO went off by itself: no entry of the list could be loaded.
    bool autoGaveUp = false;

    // The millisecond counter the tick measures the drag highlight with.
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    // Keeps the open file chooser alive until it ends or the next replaces it.
    std::shared_ptr<void> activeChooser;

    //==========================================================================
    // Controls (their places and look join with the panel's buttons)
    // AUTO: a toggle whose right-button press opens its options instead.
    class AutoButton : public juce::TextButton
    {
    public:
        AutoButton() : juce::TextButton ("AUTO") {}
        std::function<void()> onOptions;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
    };

    juce::TextButton addFilesButton { "ADD FILES" }, clearButton { "CLEAR" }, load1Button { "LOAD 1" },
        play1Button { "PLAY" }, dropButton { "DROP" }, load2Button { "LOAD 2" }, play2Button { "PLAY" },
        removeButton { "REMOVE" };
    AutoButton autoButton;
    juce::TextButton saveButton { "SAVE" }, loadButton { "LOAD" }, fileMenuButton { "FILE v" }, cueButton { "CUE" },
        cueStopButton { "CUE STOP" }, bigButton { "40+" }, nextTuneButton { "NEXT TUNE" }, playNextButton { "PLAY" },
        s1Button { "S1" }, rewindButton { "REWIND" };
    juce::TextEditor searchBox;
    juce::Label nowPlayingLabel, remainingLabel, totalLabel; // "np", "tr", "td"
    PlaylistDropZone dropZone;
    juce::TableListBox table;

    // The nineteen buttons in the order they are made.
    std::array<juce::TextButton*, 19> allButtons() noexcept
    {
        return { &addFilesButton, &clearButton, &load1Button, &play1Button, &dropButton, &load2Button, &play2Button,
                 &removeButton, &autoButton, &saveButton, &loadButton, &fileMenuButton, &cueButton, &cueStopButton,
                 &bigButton, &nextTuneButton, &playNextButton, &s1Button, &rewindButton };
    }

    //==========================================================================
    // Look and layout
    bool expanded = true;
    std::function<void()> onExpandedChanged;
    // The height that shows the list in the window: the header row, the
    // search box, the column header and one row. Shorter, an expanded panel
    // takes its collapsed form, and its glyph asks for the list again.
    int smallestListHeight() const;
    bool showsList() const;
    std::vector<juce::Line<float>> separatorLines;
    juce::Rectangle<int> statusBarArea;
    int lastScrolledRow = -1;
    // The status bar's text as last drawn: a tick that changes it repaints the bar.
    juce::String shownStatusText;
    double totalSeconds = 0.0;
    // How many times the deck status asked the table to repaint rows.
    int deckRepaintsAsked = 0;

    void setPoppedOut (bool popped);
    // The compact player's hosting: header hidden, 22 px rows, three buttons.
    void setEmbeddedInCompactPlayer (bool embedded);
    void updateTrackCountLabel();
    juce::String statusText() const;
    // The glyph's press: expands or collapses.
    void toggleExpanded();
    void showFileMenu();
    juce::PopupMenu buildFileMenu() const;
    void fileMenuChosen (int id);
    void chooseFilesToAdd();

    //==========================================================================
    // Search, sort, menu, keys
    juce::String filterText;
    bool filterActive = false;
    std::vector<int> filteredRows;
    int lastPausedDeck = -1;

    void rebuildFilteredRows();
    // The track a table row stands for; -1 when none.
    int trackForRow (int row) const;
    // The table row that shows a track; -1 when the search hides it.
    int rowForTrack (int index) const;
    void moveSelectedTracks (int delta);
    juce::PopupMenu buildRowMenu (int selectedCount) const;
    void rowMenuChosen (int id, int track);
    bool keyPressed (const juce::KeyPress&) override;

    void sortOrderChanged (int columnId, bool forwards) override;
    void cellClicked (int row, int column, const juce::MouseEvent&) override;

    //==========================================================================
    // Drags and drops
    int dropInsertRow = -1;
    static constexpr const char* rowDragPrefix = "PlaylistRow:";
    static bool isAcceptedAudioPath (const juce::String& path);
    // The table row under a point in the panel; -1 when none.
    int rowAt (juce::Point<int> panelPoint);

    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void fileDragEnter (const juce::StringArray&, int, int) override;
    void fileDragMove (const juce::StringArray&, int, int) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray&, int, int) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // AUTO's right-button menu, and what choosing in it does.
    void showAutoPlayOptions();
    juce::PopupMenu buildAutoPlayOptions() const;
    void autoPlayOptionChosen (int itemId);
    // Whether the between-tracks siren is sounding now.
    bool isBetweenTracksSirenOpen() const noexcept { return sirenOpen; }

    // The tick: every 100 ms from construction on.
    void timerCallback() override;
    // Ends the ticks, so a test can tick by hand.
    void stopTicks() { stopTimer(); }

    static constexpr int tickMs = 100, staleHoverMs = 1500, cooldownTicks = 8;
    static constexpr double minAutoSeconds = 2.0, minManualSeconds = 0.1, sirenSeconds = 1.5, endSeconds = 1.0;

    // "m:ss" of whole seconds; an hour and more keeps counting minutes.
    static juce::String formatDuration (double seconds);
    // The BPM column's text of a tempo above 0: the nearest whole number.
    static juce::String tempoText (float bpm);

    // Analysis jobs queued and not yet come back (for tests and the bench).
    int analysisOutstanding() const noexcept { return outstanding; }
    const vxm::playlist::AnalysisQueue& analysisQueue() const noexcept { return *queue; }

    //==========================================================================
    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    // A theme change: the table, its header and the search box take the new palette.
    void lookAndFeelChanged() override;
    void applyPaletteColours();
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    void cellDoubleClicked (int row, int column, const juce::MouseEvent&) override;
    void deleteKeyPressed (int lastRowSelected) override;

private:
    AudioFilePlayer& deck1;
    AudioFilePlayer& deck2;
    AudioFilePlayer& playerFor (int deck) noexcept { return deck == 0 ? deck1 : deck2; }
    void buildControls();
    void buildTable();
    void layoutCollapsed();
    void layoutEmbedded();
    void layoutOneRow();
    void layoutPoppedOut();
    void layoutLower (juce::Rectangle<int> inner, int top);
    void resetColumnWidths();
    void fitNameColumn();
    void restoreTableOutline();
    void paintRowLarge (juce::Graphics&, const PlaylistTrack&, int width, int height, bool selected);
    void paintCellLarge (juce::Graphics&, const PlaylistTrack&, int index, int column, int width, int height, bool selected);
    void paintDropLine (juce::Graphics&);
    void spacePressed();
    int rowSeparatorX = -1;

    int indexOfPath (const juce::String& path) const;
    juce::Colour rowColour (int row, bool selected) const;
    void queueAnalysis (std::vector<vxm::playlist::AnalysisJob> jobs);
    void dropAnalysis();
    void applyAnalysis (std::vector<vxm::playlist::AnalysisResult> batch);
    void listChanged();
    // Who asked for a load. A load by hand that fails changes nothing; AUTO and
    // NEXT TUNE mark an entry they cannot load and go on to the next one,
    // carrying how many more may be tried, so a failing list is gone round once.
    struct LoadRun
    {
        enum class By { hand, autoPlay, nextTune };
        By by = By::hand;
        int triesLeft = 0;
    };
    void loadGuarded (int index, int deck, bool play, LoadRun run);
    void startLoad (int index, int deck, bool play, LoadRun run);
    void completeLoad (bool ok, const juce::String& path, int deck, bool play, LoadRun run);
    void nextLoadFailed (const juce::String& path, int deck, bool play, LoadRun run);
    void scrollToAndSelect (int index);
    void askToReplace (int index, int deck, bool play, LoadRun run);
    void saveChosen (const juce::File& chosen);
    void showFileProblem (const juce::String& title, const juce::File& file, const juce::String& why);

    void closeBetweenTracksSiren();
    void openBetweenTracksSiren();
    bool nearEnd (AudioFilePlayer&, double seconds) const;
    void handleEnd (int deckThatEnded);

    void playToggled (int deck);
    void cueToggled();
    void cueStopped();

    bool sirenOpen = false;
    int outstanding = 0;
    std::unique_ptr<vxm::playlist::AnalysisQueue> queue;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PlaylistPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistPanel)
};
