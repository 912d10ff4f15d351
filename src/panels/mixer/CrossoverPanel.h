#pragma once

#include "dsp/CrossoverProcessor.h"
#include "panels/mixer/BandMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The main window's section for the master four-band crossover: per band a
// gain fader, KILL, SOLO, name, range, gain and a meter; SETTINGS opens the
// split and rule pop-over. Collapsed it is a header strip with one kill cell
// per band. It writes the processor's fields directly (message thread).
class CrossoverPanel : public juce::Component, public juce::Timer
{
public:
    explicit CrossoverPanel (CrossoverProcessor&);
    ~CrossoverPanel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // The controls back in line with the processor, nothing notified.
    void refreshFromProcessor();
    static juce::String formatFrequency (float hz);
    // The split's text read as a frequency: a text without a finite leading
    // number counts as 0, the result held to 20..20000 Hz.
    static float parseSplitText (const juce::String& text);
    // The band range text for band i from the processor's splits.
    juce::String rangeText (int band, const juce::String& dash) const;

    void onGainChanged (int band);
    void onKillClicked (int band);
    void onSoloClicked (int band);
    void onCollapsedKillClicked (int band);
    void onSplitFrequencyEdited (int split);
    // Opens the settings pop-over at the SETTINGS button; returns at once.
    void showSettingsDialog();

    // Where the view-toggle glyph takes presses.
    juce::Rectangle<int> glyphArea() const;

    bool expanded = false;
    std::function<void()> onExpandedChanged;
    std::function<void (int splitIndex, float hz)> onSplitFrequencyChanged;

    CrossoverProcessor& processor;

    struct BandControls
    {
        std::unique_ptr<juce::Slider> gainSlider;
        std::unique_ptr<juce::TextButton> killButton, soloButton;
        std::unique_ptr<juce::Label> rangeLabel, nameLabel, gainLabel;
    };
    std::array<BandControls, CrossoverProcessor::numBands> bands;
    std::array<BandMeter, CrossoverProcessor::numBands> meters;
    std::array<juce::TextButton, CrossoverProcessor::numBands> collapsedKillButtons;
    juce::TextButton settingsButton { "SETTINGS" };
    std::array<juce::Label, CrossoverProcessor::numSplits> splitFields;

    bool exclusiveSolo = true;
    bool linkAdjacent = false;

    static constexpr std::array<const char*, 4> rangeTexts { "20-90 Hz", "90-200 Hz", "200-4.5k", "4.5k-20k" };
    static constexpr std::array<int, 4> adjacentBandPartner { 1, 0, 3, 2 };
    static constexpr std::array<juce::uint32, 4> bandColours { 0xffe04630, 0xffefa403, 0xff50a850, 0xff3c7fb8 };
    static constexpr std::array<juce::uint32, 4> bandThumbColours { 0xffbc3721, 0xffefa403, 0xff409440, 0xff2c6ba4 };

    // Whole-panel repaints the timer asked for (collapsed view), counted.
    int timerRepaints = 0;

private:
    void applyKill (int band, bool on);
    void paintExpanded (juce::Graphics&);
    void paintCollapsed (juce::Graphics&);
    // The collapsed cells' areas and the inputs their faces show.
    juce::Rectangle<int> cellsArea() const;
    struct CellState
    {
        bool killed = false, soloed = false, hover = false;
        float gain = 0.0f;
        int litSegments = 0;
    };
    std::array<CellState, 4> shownCells;
    std::array<int, 4> shownGlow {};
    CellState cellState (int band) const;
    int litSegmentsFor (int band) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrossoverPanel)
};
