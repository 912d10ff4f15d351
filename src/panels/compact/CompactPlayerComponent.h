#pragma once

#include "engine/AudioEngine.h"
#include "panels/compact/CompactWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class PlayerPanel;
class PlaylistPanel;

// The small always-on-top face of the program: deck 1 (file or radio), deck
// 1's dub gestures, the siren, master EQ presets, the crossover kills, the
// sample pads and, when asked, the playlist. Message thread only; it reads
// the engine every 41 ms and reaches its owner only through the on... members.
class CompactPlayerComponent : public juce::Component,
                               public juce::FileDragAndDropTarget,
                               public juce::ChangeListener,
                               private juce::Timer
{
public:
    // A pad button; a right press (or Ctrl+click) asks for its menu.
    class SamplePadButton : public juce::TextButton
    {
    public:
        int padIndex = 0;
        std::function<void (int)> onRightClick;
        void mouseDown (const juce::MouseEvent&) override;
    };

    struct EqPresetEntry
    {
        int kind = 0;   // 0 parametric row, 1 graphic row, 2 user file
        int index = -1;
        juce::File file;
        juce::String name;
    };

    CompactPlayerComponent (AudioEngine&, PlayerPanel* deck1Panel);
    ~CompactPlayerComponent() override;

    std::function<void()> onExpand;
    std::function<void (bool)> onPlaylistToggle;
    std::function<void (int)> onRadioStation;
    std::function<void()> onRadioStop;
    std::function<void()> onEqChanged;
    std::function<void()> onMinimise;
    std::function<void (bool)> onAlwaysOnTop;
    std::function<void (int)> onHeightChanged;
    std::function<void()> onPrevious, onNext, onRewindStart, onRewindEnd, onSirenMenu;
    std::function<void (const juce::StringArray&)> onFilesDropped;
    // A pad was loaded or cleared here: the owner refreshes its pad views and saves the pads.
    std::function<void()> onPadsChanged;
    // The station deck 1 plays (0..2), or -1 with the radio off; and the station names.
    std::function<int()> playingStation;
    juce::StringArray stationNames { "Alpha Boys School Radio", "Real Roots Radio", "Scratch Radio" };

    // The header logo: the image with its emblem and wordmark crops.
    void setLogo (const juce::Image&, juce::Rectangle<int> emblem, juce::Rectangle<int> wordmark);

    void setPlaylistPanel (PlaylistPanel*);
    PlaylistPanel* getPlaylistPanel() const noexcept { return playlistPanel; }
    void updateSectionVisibility();
    // 278, plus 117 with the crossover-and-pads section, plus 240 with the playlist.
    int heightRule() const noexcept;
    static int heightFor (bool section, bool playlist) noexcept;
    // The "CROSSOVER & PADS" press.
    void toggleSection();
    bool isSectionShown() const noexcept { return sectionShown; }
    bool isPlaylistShown() const noexcept { return playlistShown; }
    // Sets the section flag and the button without asking for a height (the owner's re-entry).
    void applySectionToggles();
    // "TOP" shows whether the window it is in stays on top (at every entry,
    // after its click and at every tick).
    void showWindowOnTop();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void fileDragEnter (const juce::StringArray&, int, int) override;
    void fileDragMove (const juce::StringArray&, int, int) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray&, int, int) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Controls (tests press them).
    HoldTextButton expandButton { "FULL CONTROL" };
    juce::TextButton radioButton { "RADIO" }, playlistButton { "LIST" }, sectionButton { "CROSSOVER & PADS" };
    GlyphButton sirenMenuButton, minimiseButton, previousButton, playButton, nextButton;
    juce::TextButton alwaysOnTopButton { "TOP" };
    HoldTextButton rewindButton { "REWIND" };
    juce::TextButton dubButton { "DUB IT" };
    HoldTextButton throwButton { "THROW" }, phaseButton { "PHASE" }, sirenButton { "SIREN" };
    VintageSwitch killLinkSwitch;
    juce::OwnedArray<juce::TextButton> killButtons;
    juce::OwnedArray<SamplePadButton> padButtons;
    PresetArrow eqPreviousArrow { true }, eqNextArrow { false };
    juce::TextButton eqButton { "EQ" };

    // Actions, as the controls call them.
    void showRadioMenu();
    juce::PopupMenu buildRadioMenu() const;
    void radioMenuChosen (int id);
    void playPausePressed();
    void killPressed (int band);
    void padPressed (int pad);
    void handlePadRightClick (int pad);
    juce::PopupMenu buildPadMenu (int pad) const;
    void padMenuChosen (int pad, int id, const juce::String& path);
    void loadSampleForPad (int pad);
    void loadPadFile (int pad, const juce::File&);

    // EQ presets.
    void refreshEqPresets();
    void stepEqPreset (int delta);
    // False when nothing was applied (a file that cannot be read).
    bool applyEqPreset (const EqPresetEntry&);
    juce::PopupMenu buildEqPresetMenu();
    void eqPresetMenuChosen (int result);
    void showEqPresetMenu();
    const std::vector<EqPresetEntry>& getEqPresets() const noexcept { return eqPresets; }
    int getEqPresetIndex() const noexcept { return eqPresetIndex; }
    const juce::String& getEqPresetName() const noexcept { return eqPresetName; }

    // Background colour.
    juce::PopupMenu buildBgMenu() const;
    void bgMenuChosen (int id);
    void showBgMenu();
    juce::ColourSelector* getOpenColourSelector() const noexcept { return colourSelector.getComponent(); }

    // The 41 ms tick (tests call it); the timed status text the shell hands in.
    void tick();
    juce::String timedStatusText;
    double timedStatusUntilMs = 0.0;
    std::function<double()> hiResClock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    std::function<juce::uint32()> msClock = [] { return juce::Time::getMillisecondCounter(); };
    static constexpr int tickMs = 41;
    static constexpr int autoAdvanceDelayMs = 200;

    static juce::String formatMinutesSeconds (double seconds);

    // What the tick and paint show.
    const juce::String& getTitleText() const noexcept { return titleText; }
    const juce::String& getStatusLine() const noexcept { return statusLine; }
    const juce::String& getTimeText() const noexcept { return timeText; }
    float getMarqueeOffset() const noexcept { return marqueeOffset; }
    float getProgress() const noexcept { return progress; }
    const std::array<float, 420>& getSirenTrace() const noexcept { return sirenTrace; }
    bool isSirenTraceActive() const noexcept { return sirenTraceActive; }
    bool isDropHighlighted() const noexcept { return dropHighlight; }
    bool isPadShownLoaded (int pad) const noexcept { return pad >= 0 && pad < 8 && padLoaded[(size_t) pad]; }
    juce::Rectangle<int> getScreenArea() const noexcept { return screenArea; }
    juce::Rectangle<int> getTraceArea() const noexcept { return traceArea; }
    juce::Rectangle<int> getPresetBoxArea() const noexcept { return presetBoxArea; }
    juce::Rectangle<int> getVolumeBarArea() const noexcept { return volumeBarArea; }
    juce::Rectangle<int> getSeekBarArea() const noexcept { return seekBarArea; }
    juce::Rectangle<int> getMeterArea() const noexcept { return meterArea; }

private:
    void timerCallback() override { tick(); }
    bool deckPlaying() const noexcept;
    void seekTo (float x);
    void setVolumeFrom (float x);
    void updateTexts();
    void drawLedMeter (juce::Graphics&, juce::Rectangle<int>, float level) const;
    void drawSectionTitle (juce::Graphics&, const juce::String&, int y) const;
    void drawSectionRule (juce::Graphics&, int y) const;
    void paintScreen (juce::Graphics&);
    // Whether the deck's file is there, asked of the disk once per path.
    bool deckFileExists (const juce::File&);

    juce::uint32 dropHighlightTimeMs = 0;
    juce::Image logoImage;
    juce::Rectangle<int> logoEmblem, logoWordmark;
    AudioEngine& engine;
    PlayerPanel* deckPanel = nullptr;

    bool tooltipsForRadio = false;
    std::shared_ptr<void> padFileChooser;

    std::vector<EqPresetEntry> eqPresets;
    int eqPresetIndex = -1;
    juce::String eqPresetName;

    juce::Rectangle<int> presetBoxArea, screenArea, meterArea, seekBarArea, volumeLabelArea, volumeBarArea, traceArea;

    std::array<float, 420> sirenTrace {};
    bool sirenTraceActive = false, wasPlaying = false, radioActive = false, seeking = false, draggingVolume = false,
         dropHighlight = false;
    float meterLevel = 0.0f, progress = 0.0f, marqueeOffset = 0.0f;
    juce::String titleText, statusLine, timeText;

    // Which pads hold a sample, as last painted: a lit rule under each.
    std::array<bool, 8> padLoaded {};
    juce::String existsCachePath;
    bool existsCacheResult = false;

    PlaylistPanel* playlistPanel = nullptr;
    int savedHeaderHeight = 28, savedRowHeight = 30;
    int sectionTop = 278, playlistTop = 278;
    bool sectionShown = false, playlistShown = false;

    juce::Component::SafePointer<juce::ColourSelector> colourSelector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompactPlayerComponent)
};
