#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// For the end-to-end test of the built program: when VEXMOOR_TEST_PROBE names
// a file, every shown component of every window is written there, one a line,
// a few times a second while it changes, so the test knows where to click:
//   x y width height <tab> class <tab> component ID <tab> name <tab> title <tab> on
// (screen pixels; the title is what a screen reader hears, the text of a
// button, label or menu item; "on" is 1 for a button that is toggled on).
// Without the variable nothing is made.
class TestProbe : private juce::Timer
{
public:
    static std::unique_ptr<TestProbe> createIfRequested();

    explicit TestProbe (juce::File target);
    ~TestProbe() override;

    // Every shown component of every window, in the format above.
    static juce::String describeScreen();

private:
    void timerCallback() override;

    juce::File file;
    juce::String lastWritten;
};
