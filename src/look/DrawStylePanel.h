#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <vector>

// The custom colour editor: the thirteen palette colours as swatches in four
// groups, a colour selector for a clicked swatch, six buttons that start the
// custom palette from a built-in theme, RESET and DONE. Every change switches
// the application to the custom theme at once; saving is the owner's business
// (onDone).
class DrawStylePanel : public juce::Component,
                       public juce::ChangeListener
{
public:
    // One palette colour with its caption; reports clicks with its index.
    class Swatch : public juce::Component
    {
    public:
        Swatch (const juce::String& label, int index);
        ~Swatch() override;

        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        const juce::String label;
        const int index;
        std::function<void (int)> onClick;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Swatch)
    };

    struct Group
    {
        juce::String name;
        int firstSwatch;
    };

    struct GroupHeader
    {
        juce::String name;
        juce::Rectangle<int> bounds;
    };

    DrawStylePanel (std::function<void()> onChange, std::function<void()> onDone);
    ~DrawStylePanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Opens the colour selector for a palette index beside its swatch.
    void openColourSelector (int index);

    const std::vector<std::unique_ptr<Swatch>>& getSwatches() const noexcept { return swatches; }
    const std::vector<std::unique_ptr<juce::TextButton>>& getPresetButtons() const noexcept { return presetButtons; }
    const std::vector<Group>& getGroups() const noexcept { return groups; }
    const std::vector<GroupHeader>& getGroupHeaders() const noexcept { return groupHeaders; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }
    juce::TextButton& getDoneButton() noexcept { return doneButton; }

    // The current palette colour of an index, opaque black outside 0..12.
    static juce::Colour paletteColour (int index);

private:
    void startFromTheme (int themeId);

    std::function<void()> onChange;
    std::function<void()> onDone;
    std::vector<std::unique_ptr<Swatch>> swatches;
    std::vector<std::unique_ptr<juce::TextButton>> presetButtons;
    std::vector<Group> groups;
    std::vector<GroupHeader> groupHeaders;
    juce::TextButton resetButton { "RESET" };
    juce::TextButton doneButton { "DONE" };

    // Selectors still open in their call-outs: they may outlive the panel,
    // so the panel stops listening and closes them when it goes.
    std::vector<juce::Component::SafePointer<juce::ColourSelector>> openSelectors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawStylePanel)
};
