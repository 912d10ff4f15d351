#pragma once

#include "midi/MidiMapper.h"
#include "platform/FileChooserService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The "MIDI Mappings" window's content: one row per MIDI mapping and per key
// assignment, edited in place, with the preset bar (presets, export, import)
// and CLEAR ALL. Every change is reported through onMappingsChanged, which
// the owner answers with a forced save. Message thread only.
class MidiMappingEditor : public juce::Component,
                          private juce::Timer
{
public:
    // The left and right steps of the preset bar: a small dark box with a triangle.
    class MapArrow : public juce::TextButton
    {
    public:
        explicit MapArrow (bool left) : pointsLeft (left) {}
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        const bool pointsLeft;
    };

    // A row's 0..100 % bar. Its read-out sits on the bar's dark well, so it is
    // drawn as a value on a dark field in every theme (the read-out is made
    // again whenever the slider's look changes).
    class ValueBar : public juce::Slider
    {
    public:
        void lookAndFeelChanged() override;
    };

    // One mapping's row: its controls act on the mapping with the row's key.
    class Row : public juce::Component
    {
    public:
        Row (MidiMappingEditor&, const MidiMapper::MappingView&);
        void paint (juce::Graphics&) override;
        void resized() override;

        // INV, ST and the range for Direct, the value for Trigger.
        void updateControlVisibility();
        bool isEditable() const noexcept { return ! view.isKey && view.isRegistered; }
        // "CC 7  Ch 1", "Note 60  Ch Any" or "Key: A".
        juce::String sourceText() const;
        // Outlined: its LEARN was pressed and no controller has answered yet.
        bool isWaitingForLearn() const noexcept { return ! view.isKey && owner.learningKey == view.mapKey; }

        MidiMappingEditor& owner;
        MidiMapper::MappingView view;
        juce::ComboBox modeBox;
        juce::TextButton invButton { "INV" }, softTakeoverButton { "ST" };
        ValueBar minSlider, maxSlider, valueSlider;
        juce::TextButton learnButton { "LEARN" }, deleteButton { "X" };

    private:
        MidiMapping* mapping() const;
        void modeChosen();
        void rangeMoved();
        void learnPressed();
        void deletePressed();

        JUCE_DECLARE_NON_COPYABLE (Row)
    };

    MidiMappingEditor (MidiMapper&, std::function<void()> onMappingsChanged);
    ~MidiMappingEditor() override;

    static constexpr int defaultWidth = 760, defaultHeight = 514;
    static constexpr int rowHeight = 30, minRowWidth = 730, tickMs = 125;

    // Recreates every row from the mapper.
    void rebuild();
    // The same, once the current event has returned; nothing if the editor is gone by then.
    void requestRebuild();
    // What the rows are built from: map keys, sources and parameters, not the modes.
    static juce::String mappingSignature (const MidiMapper&);
    // The 125 ms tick: the end of a row learn, or mappings changed elsewhere.
    void timerCallback() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    //==============================================================================
    // Presets: "MidiPresets" beside the mapping file, one document per preset.
    static juce::File getPresetsFolder();
    void refreshPresetList();
    // -1 the left arrow, +1 the right one.
    void stepPreset (int direction);
    // False (with a message naming the file) when it could not be read; the
    // selection, the label and the mappings then stay as they were.
    bool loadPreset (int index);
    void saveCurrentAsPreset();
    // The selector's menu, and what each of its ids does.
    juce::PopupMenu buildPresetMenu();
    void presetMenuChosen (int id);
    void showPresetMenu();
    void exportMappings();
    void importMappings();
    void confirmClearAll();

    static constexpr int saveItem = 1, revealItem = 2, loadItemBase = 100, deleteItemBase = 1000;

    //==============================================================================
    MidiMapper& getMapper() noexcept { return mapper; }
    int getLearningKey() const noexcept { return learningKey; }
    int getNumRows() const noexcept { return rows.size(); }
    Row* getRow (int index) const noexcept { return rows[index]; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getRowsContainer() noexcept { return rowsContainer; }
    const juce::Array<juce::File>& getPresetFiles() const noexcept { return presetFiles; }
    int getSelectedPreset() const noexcept { return selectedPreset; }
    const juce::String& getPresetLabel() const noexcept { return presetLabel; }
    juce::Rectangle<int> getPresetBoxBounds() const noexcept { return presetBoxBounds; }
    juce::TextButton& getClearAllButton() noexcept { return clearAllButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getExportButton() noexcept { return exportButton; }
    juce::TextButton& getImportButton() noexcept { return importButton; }
    MapArrow& getPrevPresetButton() noexcept { return prevPresetButton; }
    MapArrow& getNextPresetButton() noexcept { return nextPresetButton; }

private:
    juce::String presetDisplayName (int index) const;
    void paintPresetBox (juce::Graphics&);
    void deletePreset (int index);
    void revealPresetsFolder();
    // Writes the current set as a mapping document; false when the file was not replaced.
    bool writeCurrentSet (const juce::File&) const;
    void writeExport (const juce::File&);
    void importFrom (const juce::File&);
    void tellFailure (const juce::String& title, const juce::String& message);

    MidiMapper& mapper;
    std::function<void()> onMappingsChanged;
    int learningKey = -1;
    juce::String lastSignature;
    juce::Viewport viewport;
    juce::Component rowsContainer;
    juce::OwnedArray<Row> rows;
    juce::TextButton clearAllButton { "CLEAR ALL" }, closeButton { "CLOSE" };
    MapArrow prevPresetButton { true }, nextPresetButton { false };
    juce::TextButton saveButton { "SAVE" }, exportButton { "EXPORT" }, importButton { "IMPORT" };
    vxm::platform::FileChooserService::Handle chooser;
    juce::Rectangle<int> presetBoxBounds;
    juce::Array<juce::File> presetFiles;
    int selectedPreset = -1;
    juce::String presetLabel { "select preset" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMappingEditor)
};
