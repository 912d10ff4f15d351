#pragma once

#include "dsp/SamplePlayer.h"
#include "look/VUMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The main view of the eight sample pads A-H: a 4 x 2 grid, CLEAR ALL, the
// pads' master volume and a level display. Closed, only its header line shows.
// Loads and clears go to the engine's pad bank at once; the owner is told
// through the on... members so it can refresh its other pad views and save.
class SamplePadPanel : public juce::Component, public juce::FileDragAndDropTarget, public juce::Timer
{
public:
    // One pad of the grid.
    class PadButton : public juce::Component, public juce::SettableTooltipClient,
                      public juce::FileDragAndDropTarget
    {
    public:
        PadButton();
        ~PadButton() override;

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

        bool isInterestedInFileDrag (const juce::StringArray& files) override;
        void fileDragEnter (const juce::StringArray& files, int x, int y) override;
        void fileDragExit (const juce::StringArray& files) override;
        void filesDropped (const juce::StringArray& files, int x, int y) override;

        // The caption says whether the panel treats the pad as loaded.
        bool isLoaded() const { return sampleName != "---"; }

        // The right-click menu: 1 "Load Sample...", 2 "Clear Pad".
        juce::PopupMenu createMenu() const;
        // What a menu result does; 0 (dismissed) and unknown ids do nothing.
        void handleMenuResult (int result);

        // Lights the pad; each call ends its own light 120 ms later.
        void flash();

        int padIndex = 0;
        bool flashing = false;
        bool playing = false;
        float masterVolume = 0.8f;
        juce::String sampleName { "---" };
        std::function<void (int pad)> onPadClicked;
        std::function<void (int pad)> onLoadRequested;
        std::function<void (int pad)> onClearRequested;
        std::function<void (int pad, const juce::File&)> onFileDropped;
        bool dropHover = false;
        std::function<void()> onDragActivity;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (PadButton)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadButton)
    };

    static constexpr int numPads = SamplePlayer::numPads;
    static constexpr int timerPeriodMs = 66;
    static constexpr int flashMs = 120;

    // What the owner's chooser for a pad shows.
    static constexpr const char* chooserTitle = "Load Sample";
    static constexpr const char* chooserPatterns = "*.wav;*.aif;*.aiff;*.mp3;*.flac;*.ogg";

    explicit SamplePadPanel (SamplePlayer&);
    ~SamplePadPanel() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void timerCallback() override;

    // Every caption from the pad bank: the sample's name when loaded, else "---".
    void refreshSamplePadCaptions();

    // Loads a file into a pad of the bank. On success the caption follows and
    // the owner hears of it; a missing file, a folder or a file the bank
    // cannot read changes nothing. The owner's chooser ends here.
    bool loadPadFile (int pad, const juce::File&);

    // Empties a pad of the bank (it fades out if it was sounding).
    void clearPad (int pad);
    // CLEAR ALL: empties every pad of the bank.
    void clearAllPads();

    // Accepted by every drop onto the panel and its pads.
    static bool isAcceptedAudioFile (const juce::String& path);

    bool expanded = false;
    // After the +/- toggle: the owner gives the row its other height.
    std::function<void()> onExpandedChanged;
    // After a load or a clear through this panel: the owner saves the pad file.
    std::function<void()> onPadsChanged;
    // After a load or a clear through this panel: the owner refreshes every
    // other view of the pads (the decks' pad buttons).
    std::function<void()> onPadViewsChanged;
    // An empty pad was clicked or "Load Sample..." chosen: the owner opens a
    // chooser (chooserTitle, chooserPatterns) and passes the file to loadPadFile.
    std::function<void (int pad)> onPadLoadRequest;
    bool dragHover = false;

    SamplePlayer& samplePlayer;
    std::array<PadButton, numPads> pads;
    juce::TextButton clearAllButton { "CLEAR ALL" };
    juce::Slider masterVolumeSlider;
    VUMeter meter;

private:
    void padClicked (int pad);
    void padsChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePadPanel)
};
