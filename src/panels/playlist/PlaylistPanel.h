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
class PlaylistPanel : public juce::Component,
                      public juce::TableListBoxModel,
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

    AutoButton autoButton;
    juce::TextButton play1Button { "PLAY 1" }, play2Button { "PLAY 2" }, load1Button { "LOAD 1" }, load2Button { "LOAD 2" }, cueButton { "CUE" }, cueStopButton { "CUE STOP" };
    juce::TableListBox table;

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

    // Analysis jobs queued and not yet come back (for tests and the bench).
    int analysisOutstanding() const noexcept { return outstanding; }
    const vxm::playlist::AnalysisQueue& analysisQueue() const noexcept { return *queue; }

    //==========================================================================
    void resized() override;
    void paint (juce::Graphics&) override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    void cellDoubleClicked (int row, int column, const juce::MouseEvent&) override;
    void deleteKeyPressed (int lastRowSelected) override;

private:
    AudioFilePlayer& deck1;
    AudioFilePlayer& deck2;
    AudioFilePlayer& playerFor (int deck) noexcept { return deck == 0 ? deck1 : deck2; }
    std::array<juce::TextButton*, 7> buttons() noexcept
    {
        return { &autoButton, &play1Button, &play2Button, &load1Button, &load2Button, &cueButton, &cueStopButton };
    }

    int indexOfPath (const juce::String& path) const;
    juce::Colour rowColour (int row, bool selected) const;
    void queueAnalysis (std::vector<vxm::playlist::AnalysisJob> jobs);
    void dropAnalysis();
    void applyAnalysis (std::vector<vxm::playlist::AnalysisResult> batch);
    void listChanged();
    void completeLoad (bool ok, const juce::String& path, int deck, bool play);
    void scrollToAndSelect (int index);
    void askToReplace (int index, int deck, bool play);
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
