/*
 * Pins down the look of the audio settings content: exact bounds, the height and scrolling of the
 * MIDI rows, colours under several themes, and pictures written to disk. Each test builds a
 * ScriptedRig, fills in its devices and MIDI ports, and opens it before reading the controls. The
 * theme is static state shared by all components, so a test sets it before building the content or
 * repaints afterwards to see the colours follow.
 */
#include "panels/mixer/AudioSettingsTestSupport.h"

#include "look/PanelDrawing.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace vxm::test;

namespace
{
// Gives each test its own look and feel, installed as the default before the test body creates any
// component.
class AudioSettingsLayout : public ::testing::Test
{
protected:
    AudioSettingsLayout() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }

    // The pictures go into a folder beside the test executable, so the place does not depend on
    // the working directory.
    static juce::File imageFolder()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
            .getParentDirectory()
            .getChildFile ("panels-images");
    }

    HalvaneLookAndFeel lookAndFeel;
    // Declared after lookAndFeel and so destroyed before it, while the look and feel still exists.
    LookStateGuard look;
};

using Box = juce::Rectangle<int>;
} // namespace

TEST_F (AudioSettingsLayout, PlacesEveryControlWhereTheTableSays)
{
    ScriptedRig rig ({ { "Desk" } });
    rig.open();
    auto& s = *rig.settings;

    EXPECT_EQ (s.getWidth(), 560);
    EXPECT_EQ (s.getHeight(), 552);
    // Captions end at x 156 and lists start at 172. The full-width ones end at 172 + 364 = 536,
    // which leaves the same margin of 24 on the right as on the left. The output device list is
    // shorter, ending at 458, to leave a gap of 8 before TEST, which ends at 536 too.
    const std::pair<juce::Component*, Box> places[] {
        { &s.outputDeviceLabel, { 24, 24, 132, 30 } },  { &s.outputDeviceBox, { 172, 24, 286, 30 } },
        { &s.testButton, { 466, 24, 70, 30 } },         { &s.outputChannelsLabel, { 24, 68, 132, 30 } },
        { &s.outputChannelsBox, { 172, 68, 364, 30 } }, { &s.sampleRateLabel, { 24, 112, 132, 30 } },
        { &s.sampleRateBox, { 172, 112, 160, 30 } },    { &s.bufferSizeLabel, { 24, 156, 132, 30 } },
        { &s.bufferSizeBox, { 172, 156, 160, 30 } },    { &s.inputDeviceLabel, { 24, 200, 132, 30 } },
        { &s.inputDeviceBox, { 172, 200, 364, 30 } },   { &s.midiInputsLabel, { 24, 262, 132, 30 } },
        { &s.midiInputsViewport, { 172, 262, 364, 116 } }, { &s.midiOutputLabel, { 24, 392, 132, 30 } },
        { &s.midiOutputBox, { 172, 392, 364, 30 } },
    };
    for (const auto& [component, box] : places)
    {
        SCOPED_TRACE (component->getName() + " " + box.toString());
        EXPECT_EQ (component->getBounds(), box);
        EXPECT_TRUE (component->isVisible());
        EXPECT_EQ (component->getParentComponent(), &s);
    }
    // The line runs between the input device row, which ends at 230, and the MIDI rows, which
    // start at 262.
    EXPECT_EQ (s.separatorY, 248);
    // The error line lies under the lists, inside the content.
    EXPECT_GE (s.errorLabel.getY(), s.midiOutputBox.getBottom());
    // The last list ends at 422, so the error text has the space from there to 552.
    EXPECT_LE (s.errorLabel.getBottom(), s.getHeight());

    const std::pair<juce::Label*, const char*> captions[] {
        { &s.outputDeviceLabel, "Output device" }, { &s.inputDeviceLabel, "Input device" },
        { &s.outputChannelsLabel, "Output channels" }, { &s.sampleRateLabel, "Sample rate" },
        { &s.bufferSizeLabel, "Buffer size" }, { &s.midiInputsLabel, "MIDI inputs" }, { &s.midiOutputLabel, "MIDI output" } };
    for (const auto& [label, text] : captions)
    {
        EXPECT_EQ (label->getText(), text);
        EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centredRight));
        EXPECT_EQ (label->getFont().getTypefaceName(), uiTypefaceName());
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), 13.5f);
    }
    EXPECT_EQ (s.midiInputsViewport.getViewedComponent(), &s.midiInputsHolder);
    EXPECT_TRUE (s.midiInputsViewport.isVerticalScrollBarShown());
    EXPECT_FALSE (s.midiInputsViewport.isHorizontalScrollBarShown());
}

TEST_F (AudioSettingsLayout, MidiRowsAre26HighAndScrollWhenTheyDoNotFit)
{
    // The viewport is 116 high: two rows take 52 and fit, seven take 182 and must scroll. The
    // change lies between four rows (104) and five (130).
    const std::pair<int, bool> counts[] { { 2, false }, { 7, true } };
    for (auto [count, scrolls] : counts)
    {
        SCOPED_TRACE (count);
        ScriptedRig rig ({ { "Desk" } });
        for (int i = 0; i < count; ++i)
            rig.midi.inputs.add (midiDevice ("Controller " + juce::String (i + 1), "id" + juce::String (i)));
        // The MIDI inputs are filled in before opening, so the rows are there without waiting for
        // a later update.
        rig.open();
        auto& s = *rig.settings;
        // This width already leaves out a vertical scroll bar that is showing, so the rows are
        // measured against what can be seen.
        const int vw = s.midiInputsViewport.getMaximumVisibleWidth();
        EXPECT_EQ (vw < 364, scrolls) << "the scroll bar takes its width only when needed";
        ASSERT_EQ (s.midiRows.size(), count);
        // Rows start 8 from the left and end 4 before the visible edge: without a scroll bar, 364
        // - 12 = 352 wide.
        for (int i = 0; i < count; ++i)
            EXPECT_EQ (s.midiRows[i]->getBounds(), Box (8, 26 * i, vw - 12, 26)) << i;
        EXPECT_EQ (s.midiInputsHolder.getWidth(), vw);
        // The holder is never lower than the viewport, so two rows still give 116 while seven give
        // 182.
        EXPECT_EQ (s.midiInputsHolder.getHeight(), juce::jmax (26 * count, 116));
    }
}

TEST_F (AudioSettingsLayout, ListsCaptionsAndPanelFollowTheTheme)
{
    // Set before the rig is built, so these first checks need no repaint.
    HalvaneLookAndFeel::setTheme (UiTheme::carbon);
    ScriptedRig rig ({ { "Desk" } });
    rig.open();
    auto& s = *rig.settings;
    const auto& carbon = UiTheme::palette (UiTheme::carbon);
    EXPECT_EQ (s.sampleRateBox.findColour (juce::ComboBox::backgroundColourId), juce::Colour (carbon.bg).darker (0.3f));
    EXPECT_EQ (s.sampleRateBox.findColour (juce::ComboBox::arrowColourId), juce::Colour (carbon.accent));
    EXPECT_EQ (s.sampleRateBox.findColour (juce::ComboBox::outlineColourId), juce::Colour (carbon.border));
    EXPECT_EQ (s.outputDeviceLabel.findColour (juce::Label::textColourId), juce::Colour (carbon.text));

    // Light theme: the background is the bg darkened, a dark one lightens it.
    HalvaneLookAndFeel::setTheme (UiTheme::creamWhite);
    const auto cream = juce::Colour (UiTheme::palette (UiTheme::creamWhite).bg);
    EXPECT_EQ (CustomAudioSettings::backgroundColour(), cream.overlaidWith (juce::Colours::black.withAlpha (0.08f)));
    // Taking the snapshot paints the content, and that paint is what carries the new theme to the
    // lists and captions. The colour checks on them further down must stay after it.
    auto image = s.createComponentSnapshot (s.getLocalBounds());
    // The controls start at 24, so pixel (4, 4) shows bare background.
    EXPECT_EQ (image.getPixelAt (4, 4), CustomAudioSettings::backgroundColour()) << "painted in the theme of now";
    // Alpha 0xcc is 204 of 255, so the line is the border colour at 80 percent over the
    // background.
    const auto separator = CustomAudioSettings::backgroundColour().overlaidWith (
        juce::Colour (UiTheme::palette (UiTheme::creamWhite).border).withAlpha ((juce::uint8) 0xcc));
    // The tolerance of 2 allows for rounding when the half-transparent line is blended into the
    // image.
    EXPECT_NEAR (image.getPixelAt (300, 248).getRed(), separator.getRed(), 2) << "the separator";
    EXPECT_NEAR (image.getPixelAt (300, 248).getBlue(), separator.getBlue(), 2);
    // Kept open across the change, the lists and captions follow at that paint:
    // the start-up theme's light captions would vanish on the cream.
    const auto& creamPalette = UiTheme::palette (UiTheme::creamWhite);
    EXPECT_EQ (s.sampleRateBox.findColour (juce::ComboBox::backgroundColourId), CustomAudioSettings::fieldColour());
    EXPECT_EQ (s.sampleRateBox.findColour (juce::ComboBox::textColourId), juce::Colour (creamPalette.text));
    EXPECT_EQ (s.outputDeviceLabel.findColour (juce::Label::textColourId), juce::Colour (creamPalette.text));

    HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);
    const auto dark = juce::Colour (UiTheme::palette (UiTheme::defaultDark).bg);
    // backgroundColour() is static and works from the current theme, so no paint is needed before
    // this check.
    EXPECT_EQ (CustomAudioSettings::backgroundColour(), dark.overlaidWith (juce::Colours::white.withAlpha (0.08f)));
}

// The content as the performer sees it, with inputs, an output and an error line.
TEST_F (AudioSettingsLayout, Screenshots)
{
    for (auto [theme, name] : { std::pair<int, const char*> { UiTheme::defaultDark, "dark" },
                                std::pair<int, const char*> { UiTheme::creamWhite, "cream" } })
    {
        HalvaneLookAndFeel::setTheme (theme);
        ScriptedDeviceLayout desk { "Studio Desk (USB)", { "Main L", "Main R", "Booth L", "Booth R" } };
        ScriptedDeviceLayout broken { "Broken Interface", {}, {}, {}, "The device does not answer" };
        ScriptedRig rig ({ desk, broken }, { "Built-in Microphone" });
        // The third name is longer than a row, so the picture shows how such a name is cut or
        // squeezed.
        rig.midi.inputs = { midiDevice ("Pad Controller MK2", "a"), midiDevice ("Keys 49", "b"),
                            midiDevice ("A very long controller name that does not fit in the row at all", "c") };
        rig.midi.enabled = { { "a", true } };
        rig.midi.outputs = { midiDevice ("Pad Controller MK2", "o") };
        rig.midi.chosenOutput = "o";
        rig.open ({}, 48000.0, 256);
        auto& s = *rig.settings;
        // Choosing the second device fails and leaves its error text, which the picture needs.
        s.outputDeviceBox.setSelectedId (2, juce::sendNotificationSync);
        auto setup = rig.manager.getAudioDeviceSetup();
        setup.outputDeviceName = "Studio Desk (USB)";
        setup.bufferSize = 256;
        // Desk is reopened through the manager and not through the list, because a change that
        // works in the list would clear the error text.
        rig.manager.setAudioDeviceSetup (setup, true);
        // Rebuilds at once instead of waiting for the manager's change message, so the lists show
        // Desk again in the snapshot.
        s.rebuildFromDevice();
        ASSERT_FALSE (s.getErrorText().isEmpty());
        // The image is not compared with a reference; the test checks the error text and that the
        // file was written.
        const auto file = writePng (s.createComponentSnapshot (s.getLocalBounds()), imageFolder(),
                                    juce::String ("audio-settings-content-") + name);
        EXPECT_TRUE (file.existsAsFile());
    }
}
