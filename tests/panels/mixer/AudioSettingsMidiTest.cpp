/*
 * Checks the MIDI part of the audio settings content: first against scripted device lists, then
 * against the program's own settings kept in the settings file. In the scripted tests a case fills
 * rig.midi, opens the rig, which builds the content, and then clicks rows or picks outputs and
 * reads back both the controls and the calls the script recorded. Row changes arrive through the
 * message loop, so messages have to be pumped between a click and the check of the rebuilt rows.
 * The pixel helpers at the top tell a dimmed row from a live one by its painted text.
 */
#include "panels/mixer/AudioSettingsTestSupport.h"
#include "panels/deck/DeckTestSupport.h"
#include "persistence/SettingsFile.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

using namespace vxm::test;

namespace
{
// The colour farthest from the background among the pixels of an area: the
// full-strength ink of text drawn there.
juce::Colour strongestInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    // An empty area returns the background itself, which then fails a comparison with a text
    // colour.
    juce::Colour ink = background;
    // Starting at -1 lets the first pixel win even at distance 0; after that only a strictly
    // larger distance replaces it, so the first of equal pixels is kept.
    int best = -1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const int d = std::abs (c.getRed() - background.getRed()) + std::abs (c.getGreen() - background.getGreen())
                          + std::abs (c.getBlue() - background.getBlue());
            if (d > best)
            {
                best = d;
                ink = c;
            }
        }
    return ink;
}

// Compares channel by channel, so the tolerance is not a total: with 14, a colour may be off by 14
// in red, green and blue at once. Alpha is not compared.
bool closeTo (juce::Colour a, juce::Colour b, int tolerance = 14)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

juce::Image paintRow (juce::Component& row, juce::Colour background)
{
    // The image takes the row's size, so the row needs its bounds before this is called. The
    // background is filled in first because translucent text has to blend with the same colour
    // that strongestInk measures against.
    juce::Image image (juce::Image::ARGB, row.getWidth(), row.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (background);
    row.paintEntireComponent (g, false);
    return image;
}

class AudioSettingsMidi : public ::testing::Test
{
protected:
    AudioSettingsMidi()
    {
        // The look and feel and the device lists are in place before a test calls rig.open(),
        // which creates the components. "in-pads" has no entry in the enabled map and therefore
        // reads as off. The two outputs share one name, so only their identifiers can tell them
        // apart.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        rig.midi.inputs = { midiDevice ("Pad Controller", "in-pads"), midiDevice ("Keys", "in-keys") };
        rig.midi.enabled = { { "in-keys", true } };
        rig.midi.outputs = { midiDevice ("Lights", "out-a"), midiDevice ("Lights", "out-b") };
        rig.midi.chosenOutput = "out-b";
    }

    CustomAudioSettings& settings() { return *rig.settings; }

    // Members are destroyed in reverse order: the rig and its components go first, then the look
    // and feel they draw with, and the guard last.
    LookStateGuard look;
    HalvaneLookAndFeel lookAndFeel;
    ScriptedRig rig { { { "Desk" } } };
};
} // namespace

TEST_F (AudioSettingsMidi, ARowPerInputWithItsState)
{
    rig.open();
    auto& s = settings();
    // Rows follow the order of the scripted inputs: index 0 is "in-pads", which is off, and index
    // 1 is "in-keys", which is on.
    ASSERT_EQ (s.midiRows.size(), 2);
    EXPECT_EQ (s.midiRows[0]->getButtonText(), "Pad Controller");
    EXPECT_EQ (s.midiRows[0]->getName(), "Pad Controller");
    EXPECT_FALSE (s.midiRows[0]->getToggleState());
    EXPECT_EQ (s.midiRows[1]->getButtonText(), "Keys");
    EXPECT_TRUE (s.midiRows[1]->getToggleState());
    for (auto* row : s.midiRows)
    {
        EXPECT_TRUE (row->isEnabled());
        EXPECT_EQ (row->getParentComponent(), &s.midiInputsHolder);
        EXPECT_EQ (row->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    }
}

TEST_F (AudioSettingsMidi, AClickSwitchesTheInputAndTheRebuiltRowShowsWhatTheSettingsHold)
{
    rig.open();
    int changes = 0;
    settings().onMidiInputsChanged = [&] { ++changes; };

    // The switch and the callback have happened by the time the click returns, but the rows are
    // refreshed later, on the message loop. Rows are looked up again through settings() after each
    // pump because a rebuild can replace the objects.
    pressOn (*settings().midiRows[0]);
    ASSERT_EQ (rig.midi.switches.size(), 1u);
    EXPECT_EQ (rig.midi.switches[0], std::make_pair (juce::String ("in-pads"), true));
    EXPECT_EQ (changes, 1) << "the mapper hears of the switch";
    pumpMessages (20);
    ASSERT_EQ (settings().midiRows.size(), 2);
    EXPECT_TRUE (settings().midiRows[0]->getToggleState());

    pressOn (*settings().midiRows[1]);
    EXPECT_EQ (rig.midi.switches.back(), std::make_pair (juce::String ("in-keys"), false));
    EXPECT_EQ (changes, 2);
    pumpMessages (20);
    EXPECT_FALSE (settings().midiRows[1]->getToggleState());

    // A switch the device does not take: the row goes back to what it reports.
    rig.midi.refusesSwitches = true;
    // The input is off at this point. The click lights the row, the refused switch leaves the
    // scripted state at off, and the refresh puts the row back to match it.
    pressOn (*settings().midiRows[1]);
    EXPECT_TRUE (settings().midiRows[1]->getToggleState()) << "the click itself toggles";
    pumpMessages (20);
    EXPECT_FALSE (settings().midiRows[1]->getToggleState());
}

TEST_F (AudioSettingsMidi, WithoutInputsOneDimRowThatAClickDoesNotChange)
{
    rig.midi.inputs.clear();
    rig.open();
    auto& s = settings();
    // The row needs a real width here, since it is painted into an image further down.
    s.setBounds (0, 0, CustomAudioSettings::contentWidth, CustomAudioSettings::contentHeight);
    ASSERT_EQ (s.midiRows.size(), 1);
    auto& row = *s.midiRows[0];
    EXPECT_EQ (row.getButtonText(), "(no MIDI inputs found)");
    EXPECT_FALSE (row.isEnabled());

    // The recorded switches stay empty as well, so the placeholder row never reaches the device
    // settings with a made-up identifier.
    pressOn (row);
    pumpMessages (20);
    EXPECT_FALSE (s.midiRows[0]->getToggleState());
    EXPECT_TRUE (rig.midi.switches.empty());

    for (int theme : { (int) UiTheme::defaultDark, (int) UiTheme::creamWhite })
    {
        SCOPED_TRACE (theme);
        // The theme is set before the palette and the field colour are read. The same row is
        // painted under both themes, so its colour has to follow a theme change without being
        // rebuilt.
        HalvaneLookAndFeel::setTheme (theme);
        const auto& p = vxm::look::palette;
        const auto field = CustomAudioSettings::fieldColour();
        // Only the text is sampled: the area starts at x 30 and ends 2 pixels before the right
        // edge, so ink further left cannot be taken for text.
        const auto textArea = juce::Rectangle<int> (30, 2, s.midiRows[0]->getWidth() - 32, 22);
        EXPECT_TRUE (closeTo (strongestInk (paintRow (*s.midiRows[0], field), textArea, field), juce::Colour (p.textdim)));

        // A live row is in the text colour.
        ScriptedRig live { { { "Desk" } } };
        // This input has no entry in the enabled map and is off, so the test compares an available
        // row with the placeholder and not a lit row with an unlit one.
        live.midi.inputs = { midiDevice ("Keys", "k") };
        live.open();
        live.settings->setBounds (s.getBounds());
        const auto ink = strongestInk (paintRow (*live.settings->midiRows[0], field), textArea, field);
        EXPECT_TRUE (closeTo (ink, juce::Colour (p.text).withAlpha (0.9f), 30) || closeTo (ink, juce::Colour (p.text), 30))
            << ink.toDisplayString (true);
    }
}

TEST_F (AudioSettingsMidi, TheDefaultOutputIsSelectedByItsIdentifier)
{
    rig.open();
    auto& s = settings();
    EXPECT_EQ (itemTexts (s.midiOutputBox), juce::StringArray ({ "<< none >>", "Lights", "Lights" }));
    // Item ids are the index in midiOutputIds plus one, as a combo box uses id 0 for no selection:
    // "out-b" at index 2 has id 3.
    EXPECT_EQ (s.midiOutputBox.getSelectedId(), 3) << "the second of two outputs of one name";
    EXPECT_EQ (s.midiOutputIds, juce::StringArray ({ "", "out-a", "out-b" }));

    // The synchronous notification runs the change handler before the next line reads the recorded
    // choices. Id 2 leads to index 1, "out-a".
    s.midiOutputBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (rig.midi.outputChoices, std::vector<juce::String> { "out-a" });
    s.midiOutputBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (rig.midi.outputChoices.back(), "") << "<< none >>: an empty identifier";

    // An identifier nobody has: << none >>.
    rig.midi.chosenOutput = "gone";
    // The list is read again from the scripted settings, and an unknown identifier falls back to
    // the first item instead of leaving the box without a selection.
    s.rebuildFromDevice();
    EXPECT_EQ (s.midiOutputBox.getSelectedId(), 1);
}

//==============================================================================
// The program's own MIDI settings: the system's lists (empty on a machine
// without a MIDI system), the switches kept in the settings file.
TEST (AudioSettingsMidiSystem, SwitchesAreKeptInTheSettingsFile)
{
    TempHome home;
    juce::AudioDeviceManager manager;
    auto midi = MidiDeviceSettings::forDeviceManager (manager);

    EXPECT_TRUE (midi->isInputEnabled ("hw:1")) << "every input counts as on until switched off";
    midi->setInputEnabled ("hw:1", false);
    // Quotes, angle brackets and a percent sign have to come back unchanged from the XML file, or
    // the lookup for this identifier would miss.
    midi->setInputEnabled ("Pad \"2\" <left> 50%", false);
    EXPECT_FALSE (midi->isInputEnabled ("hw:1"));
    EXPECT_FALSE (vxm::midiInputs::isSwitchedOn ("Pad \"2\" <left> 50%"));
    EXPECT_TRUE (vxm::midiInputs::isSwitchedOn ("hw:2"));

    // Switching one input on takes out its own entry only; the other stays off until it is
    // switched on too.
    midi->setInputEnabled ("hw:1", true);
    EXPECT_TRUE (vxm::midiInputs::isSwitchedOn ("hw:1"));
    EXPECT_FALSE (vxm::midiInputs::isSwitchedOn ("Pad \"2\" <left> 50%"));
    midi->setInputEnabled ("Pad \"2\" <left> 50%", true);
    const auto xml = vxm::settings::read();
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute (vxm::midiInputs::attribute)) << "nothing switched off, nothing kept";

    // With the system's (here empty) lists the window shows the dim row.
    CustomAudioSettings s (manager);
    // The count depends on the machine: an empty system list still gives one row, the placeholder,
    // hence the minimum of 1.
    ASSERT_EQ (s.midiRows.size(), juce::jmax (1, juce::MidiInput::getAvailableDevices().size()));
    EXPECT_EQ (itemTexts (s.midiOutputBox)[0], "<< none >>");
}

TEST (AudioSettingsMidiSystem, OtherSettingsSurviveAndTheChoiceOutlivesTheProgram)
{
    TempHome home;
    vxm::settings::update ([] (juce::XmlElement& xml)
    {
        xml.setAttribute ("uiTheme", "Carbon");
        xml.setAttribute ("audioSampleRate", 48000);
    });

    // The literal is split because a hex escape takes in as many hex digits as follow it, and the
    // "be" of the next part would be read as more of them.
    const juce::String pad (juce::CharPointer_UTF8 ("\xc3\x9c" "berPad 1"));
    EXPECT_TRUE (vxm::midiInputs::setSwitchedOn (pad, false));
    EXPECT_TRUE (vxm::midiInputs::setSwitchedOn ("hw:3", false));
    EXPECT_TRUE (vxm::midiInputs::setSwitchedOn ("hw:3", false)) << "twice is once";

    // Both attributes were written before the switches, so each switch has to change the stored
    // settings and not write a new set. The list keeps the order of switching off, with "hw:3" in
    // it once.
    const auto xml = vxm::settings::read();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("uiTheme"), "Carbon");
    EXPECT_EQ (xml->getIntAttribute ("audioSampleRate"), 48000);
    EXPECT_EQ (vxm::midiInputs::switchedOff (xml.get()), juce::StringArray (pad, "hw:3"));
    EXPECT_FALSE (vxm::midiInputs::isSwitchedOn (pad));
    // Identifiers are matched whole: dropping the last two characters leaves a prefix of a
    // switched-off one, and that still counts as on.
    EXPECT_TRUE (vxm::midiInputs::isSwitchedOn (pad.dropLastCharacters (2)));
    EXPECT_TRUE (vxm::midiInputs::isSwitchedOn ({}));
}
