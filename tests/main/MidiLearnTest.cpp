/*
 * Drives the main component's MIDI LEARN and KEY ASSIGN modes from the button press to the saved
 * mapping file. A click goes first to the window's learn listener and then to the control, a fake
 * controller or a key press supplies the source, and the tests read the result from the mapper's
 * maps, the learn message and the overlay state. Menus are either built and flattened into lines,
 * or caught by a hook that keeps the callback so that a test can make the choice itself. The
 * overlay state is static and outlives each component, so the fixture resets it after every test.
 */
#include "midi/MidiMappingFile.h"
#include "panels/deck/DeckTestSupport.h"
#include "persistence/AppFolders.h"
#include "support/FakeMidiDevices.h"
#include "support/FakeServices.h"
#include "support/UiTestSupport.h"

#include <thread>

using namespace vxm::test;

namespace
{
struct MenuLine
{
    // submenu is empty for an item at the top level. For deeper nesting it holds only the
    // innermost caption, not the whole path.
    juce::String submenu, text;
    // The item ID that a choice reports. Parameter entries count from 1, because JUCE uses 0 for a
    // menu dismissed without a choice.
    int id;
};

// Every item of a menu, submenus flattened in menu order.
std::vector<MenuLine> itemsOf (const juce::PopupMenu& menu, const juce::String& submenu = {})
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
        {
            // The recursion passes the caption down, so the inner items carry it and the submenu
            // item itself adds no line.
            const auto inner = itemsOf (*item.subMenu, item.text);
            lines.insert (lines.end(), inner.begin(), inner.end());
        }
        else if (! item.isSeparator && ! item.isSectionHeader)
        {
            // Separators and headings are dropped, so a line's index counts only real entries. The
            // tests depend on this when they use an index into a menu's ids as an index into the
            // lines.
            lines.push_back ({ submenu, item.text, item.itemID });
        }
    }
    return lines;
}

// Looks at the top level only, in menu order, so the result can be compared with an expected list
// including its order.
juce::StringArray submenusOf (const juce::PopupMenu& menu)
{
    juce::StringArray captions;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr)
            captions.add (it.getItem().text);
    return captions;
}
} // namespace

// The program's main component with a scripted controller and no mapping file.
class MidiLearn : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 256;

    // The order matters: the fake input has to exist before openDevices, and the popup hook has to
    // be in place before a test makes a menu choice.
    MidiLearn()
    {
        // Nothing left open by earlier tests may block the buttons.
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (20);
        devices.addInput ("Pad Controller MIDI In");
        main = std::make_unique<MainComponent>();
        main->getEngine().prepareToPlay (block, rate);
        // Stands in for showing the menu. The menu, its anchor and the callback are stored, and a
        // test later calls done with the ID that a user would have picked.
        main->showLearnPopup = [this] (juce::PopupMenu menu, juce::Component* anchor, std::function<void (int)> done)
        {
            popups.push_back ({ std::move (menu), anchor, std::move (done) });
        };
        mapper().openDevices();
        // Taken with the component built and both modes off, so that a higher count later means
        // the learn listener has been added.
        baseListeners = MainComponent::liveGlobalMouseListeners();
    }

    ~MidiLearn() override
    {
        // The component goes first, while the fake devices and the other fixture members still
        // exist. The static flags are cleared after it, since they would otherwise carry a lit
        // mode into the next test.
        main.reset();
        LearnOverlayState::midiLearnActive = LearnOverlayState::keyAssignActive = false;
        LearnOverlayState::pickedComponent = nullptr;
        pumpMessages (20);
    }

    MidiMapper& mapper() { return main->getMidiMapper(); }
    PlayerPanel& deck1() { return *main->getDeck1Panel(); }

    // A press on c as the window's global listener and c itself see it.
    void click (juce::Component& c)
    {
        // The listener sees the press before the control does, and only while it is registered.
        // With both modes off this is a plain press on c.
        if (main->getLearnMouseListener() != nullptr && learnListenerRegistered())
            main->getLearnMouseListener()->mouseDown (mouseAt (c, c.getLocalBounds().getCentre().toFloat()));
        pressOn (c);
    }

    // Counts listeners instead of asking the component, so it also notices one left behind after a
    // mode ends.
    bool learnListenerRegistered() const { return MainComponent::liveGlobalMouseListeners() > baseListeners; }

    void sendFromController (const juce::MidiMessage& m)
    {
        // The message arrives on a thread other than the message thread, so the handover between
        // the two is part of what is tested. The join must come before the return because the
        // lambda holds m by reference.
        std::thread midi ([&] { devices.send ("Pad Controller MIDI In", m); });
        midi.join();
        pumpMessages (20);
    }

    // One menu the component wanted to show. The anchor is null when the menu was not tied to a
    // button.
    struct Popup
    {
        juce::PopupMenu menu;
        juce::Component* anchor;
        std::function<void (int)> done;
    };

    // Members are built from top to bottom: the temporary home and the device provider are in
    // force before the constructor body creates main. scope refers to devices and so has to follow
    // it.
    TempHome home;
    LookStateGuard look;
    FakeMidiDevices devices;
    ScopedMidiDeviceProvider scope { devices };
    FakeDialogs dialogs;
    std::unique_ptr<MainComponent> main;
    // The listener count with no learn mode on, which learnListenerRegistered compares against.
    int baseListeners = 0;
    std::vector<Popup> popups;
};

// Follows one learn from end to end: arm by click, ignore messages that do not count, complete,
// then check the map, the message, the flash, the file and the overlay. The mode stays on
// afterwards, so several controls can be learned in a row.
TEST_F (MidiLearn, ClickPitchThenAControllerMapsItFlashesSavesAndKeepsLearning)
{
    auto& pitch = deck1().pitchSlider;
    pressOn (main->getMidiLearnButton());
    ASSERT_TRUE (main->isMidiLearnActive());
    ASSERT_TRUE (learnListenerRegistered());
    click (pitch);
    EXPECT_TRUE (mapper().learning);
    EXPECT_EQ (mapper().learnTarget, "d1_pitch");
    EXPECT_EQ (LearnOverlayState::pickedComponent.getComponent(), &pitch);

    sendFromController (juce::MidiMessage::noteOff (1, 60));
    // Same controller number as the message that succeeds below, but with value 0, so only the
    // value can make the difference.
    sendFromController (juce::MidiMessage::controllerEvent (1, 7, 0));
    EXPECT_TRUE (mapper().mappings.empty()) << "a note off and a zero value complete nothing";
    EXPECT_TRUE (mapper().learning);

    // 1 is the smallest value that is not zero, and it is enough to complete the learn.
    sendFromController (juce::MidiMessage::controllerEvent (1, 7, 1));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return mapper().mappings.count (MidiMapping::keyFor (0, 7)) == 1; }));
    // Keys count channels from 0 while messages and labels count from 1: channel 1 with CC 7 is
    // stored under keyFor (0, 7) and shown as "CC 7  Ch 1".
    EXPECT_EQ (mapper().mappings.at (MidiMapping::keyFor (0, 7)).param, "d1_pitch");
    EXPECT_EQ (main->getLearnMessage(), "DECK 1 PITCH  ->  CC 7  Ch 1");
    EXPECT_EQ (main->getLearnFlashComponent(), &pitch);
    EXPECT_TRUE (MainComponent::getMidiMappingsFile().loadFileAsString().contains ("param=\"d1_pitch\""));
    EXPECT_TRUE (main->isMidiLearnActive());
    EXPECT_TRUE (main->getMidiLearnButton().getToggleState());
    EXPECT_TRUE (mapper().learnArmed) << "the next click arms again";
    EXPECT_TRUE (LearnOverlayState::isMidiMapped (&pitch)) << "the badge and the lost highlight follow";
    // A mapped control is no longer highlighted as a candidate, while the still unmapped volume
    // slider is. This lets the user see what is left to learn.
    EXPECT_FALSE (HalvaneLookAndFeel::shouldHighlightForLearn (&pitch, false));
    EXPECT_TRUE (HalvaneLookAndFeel::shouldHighlightForLearn (&deck1().volumeSlider, false));

    // The mode is still on, but no learn is waiting after the first one completed. The same
    // controller therefore acts on its new mapping instead of being learned again.
    sendFromController (juce::MidiMessage::controllerEvent (1, 7, 127));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return pitch.getValue() > 17.0; })) << "the next CC moves the pitch";
}

// What was learned reads the same in the learn box, the mapping editor and
// the MIDI Learn menu: a note as a note, the channel counted from 1.
TEST_F (MidiLearn, ALearnedSourceIsNamedAsTheEditorNamesIt)
{
    struct Case
    {
        juce::MidiMessage message;
        const char* source;
    };
    // The cases take the ends of the ranges: notes 0 and 127, channels 1 and 16, controller 0, and
    // velocity 1 as the weakest note on.
    const Case cases[] {
        { juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), "Note 36  Ch 1" },
        { juce::MidiMessage::noteOn (10, 0, (juce::uint8) 1), "Note 0  Ch 10" },
        { juce::MidiMessage::noteOn (16, 127, (juce::uint8) 127), "Note 127  Ch 16" },
        { juce::MidiMessage::controllerEvent (1, 7, 1), "CC 7  Ch 1" },
        { juce::MidiMessage::controllerEvent (16, 0, 64), "CC 0  Ch 16" },
    };
    pressOn (main->getMidiLearnButton());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source);
        // Without the clear, the mapping of the previous case would satisfy the wait for one
        // mapping before the new message had been handled.
        mapper().mappings.clear();
        click (deck1().playButton);
        ASSERT_EQ (mapper().learnTarget, "d1_playstop");
        sendFromController (c.message);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return mapper().mappings.size() == 1; }));

        EXPECT_EQ (main->getLearnMessage(), juce::String ("DECK 1 PLAYSTOP  ->  ") + c.source);

        MidiMappingEditor editor (mapper(), [] {});
        ASSERT_EQ (editor.getNumRows(), 1);
        EXPECT_EQ (editor.getRow (0)->sourceText(), c.source);

        // The text in brackets is put in when the menu is built, so each case needs a fresh menu.
        // The parameter entries come first and in the order of ids, hence the shared index.
        const auto built = main->buildMidiLearnMenu();
        const auto lines = itemsOf (built.menu);
        EXPECT_EQ (lines[(size_t) built.ids.indexOf ("d1_playstop")].text, juce::String ("Deck 1 Play/Stop  [") + c.source + "]");
    }

    // A mapping for any channel, from a file or the editor, never reads as channel 0.
    mapper().mappings.clear();
    // Channel -1 means any channel. Notes are stored 128 above their number, apart from the
    // controllers: 164 - 128 = 36, which the menu shows as Note 36.
    mapper().mappings[MidiMapping::keyFor (-1, 164)] = MidiMapping { -1, 164, "d1_playstop" };
    const auto built = main->buildMidiLearnMenu();
    EXPECT_EQ (itemsOf (built.menu)[(size_t) built.ids.indexOf ("d1_playstop")].text,
               "Deck 1 Play/Stop  [Note 36  Ch Any]");
}

// The steps run on one component and each starts from the state the last one left. The table
// therefore covers turning each mode on and off as well as switching directly in both directions,
// and the two modes are never on together.
TEST_F (MidiLearn, ModeTable)
{
    auto& midi = main->getMidiLearnButton();
    auto& keys = main->getKeyAssignButton();
    struct Step
    {
        const char* what;
        juce::Button* press;
        bool midiOn, keyOn, listener;
    };
    const Step steps[] {
        { "MIDI LEARN on", &midi, true, false, true },
        { "MIDI LEARN off", &midi, false, false, false },
        { "KEY ASSIGN on", &keys, false, true, true },
        { "KEY ASSIGN off", &keys, false, false, false },
        { "MIDI LEARN on again", &midi, true, false, true },
        { "KEY ASSIGN takes over", &keys, false, true, true },
        { "MIDI LEARN takes over", &midi, true, false, true },
        { "MIDI LEARN off at last", &midi, false, false, false },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        pressOn (*s.press);
        EXPECT_EQ (main->isMidiLearnActive(), s.midiOn);
        EXPECT_EQ (main->isKeyAssignActive(), s.keyOn);
        EXPECT_EQ (midi.getToggleState(), s.midiOn);
        EXPECT_EQ (keys.getToggleState(), s.keyOn);
        EXPECT_EQ (LearnOverlayState::midiLearnActive, s.midiOn);
        EXPECT_EQ (LearnOverlayState::keyAssignActive, s.keyOn);
        EXPECT_EQ (learnListenerRegistered(), s.listener);
        // The on colour belongs to the mode, so it must equal the mode's own colour exactly when
        // the mode is on.
        EXPECT_EQ (midi.findColour (juce::TextButton::buttonOnColourId) == juce::Colour (0xff2288ee), s.midiOn);
        EXPECT_EQ (keys.findColour (juce::TextButton::buttonOnColourId) == juce::Colour (0xffaa44ff), s.keyOn);
        EXPECT_FALSE (mapper().learning) << "switching modes arms nothing";
    }

    // Teardown takes the listener off the desktop.
    pressOn (midi);
    ASSERT_TRUE (learnListenerRegistered());
    // The mode is still on here, so the component's destruction has to remove the listener by
    // itself.
    main.reset();
    EXPECT_EQ (MainComponent::liveGlobalMouseListeners(), baseListeners) << "gone with the window";
}

TEST_F (MidiLearn, ButtonsNeverArmASecondClickRetargetsAndOffDropsTheLearn)
{
    // An existing mapping for CC 7 on channel 1. It must still be the only one at the end, which
    // shows that the dropped learn took nothing.
    mapper().mappings[MidiMapping::keyFor (0, 7)] = MidiMapping { 0, 7, "d1_vol" };
    pressOn (main->getMidiLearnButton());
    // The listener is called directly because click would also press the buttons and so switch the
    // modes.
    for (auto* b : { &main->getMidiLearnButton(), &main->getKeyAssignButton() })
        main->getLearnMouseListener()->mouseDown (mouseAt (*b, b->getLocalBounds().getCentre().toFloat()));
    EXPECT_FALSE (mapper().learning) << "the learn buttons never arm";
    EXPECT_TRUE (main->isMidiLearnActive());

    // A control without a parameter, or with an unregistered one, arms nothing.
    juce::TextButton stray ("STRAY"), ghost ("GHOST");
    // The prefix looks like a real parameter's, but no parameter of this name is registered. The
    // lookup has to check the registration, not only that an ID is set.
    ghost.setComponentID ("xover_ghost");
    main->addAndMakeVisible (stray);
    main->addAndMakeVisible (ghost);
    click (stray);
    click (ghost);
    EXPECT_FALSE (mapper().learning);

    click (deck1().pitchSlider);
    // Remembered before the click, because the test needs a change of state and not a particular
    // one.
    const bool phaserWas = deck1().phaserButton.getToggleState();
    click (deck1().phaserButton);
    EXPECT_EQ (mapper().learnTarget, "d1_phaser") << "a second click retargets";
    EXPECT_NE (deck1().phaserButton.getToggleState(), phaserWas) << "the click still reaches the control";

    // MIDI LEARN off while the learn waits: the controller acts on its mapping.
    pressOn (main->getMidiLearnButton());
    EXPECT_FALSE (mapper().learning);
    sendFromController (juce::MidiMessage::controllerEvent (1, 7, 64));
    // 64 of 127 is about 0.504, and the slider may be off by 0.02.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return std::abs (deck1().volumeSlider.getValue() - 64.0 / 127.0) < 0.02; }));
    EXPECT_EQ (mapper().mappings.size(), 1u);
}

// Keys suit only controls that switch or trigger. A click on a slider still marks it as picked but
// leaves nothing armed, so the next key is not used up by it.
TEST_F (MidiLearn, KeyAssign)
{
    pressOn (main->getKeyAssignButton());
    click (deck1().pitchSlider);
    EXPECT_FALSE (mapper().keyLearnArmed) << "a continuous knob gets no key";
    EXPECT_EQ (LearnOverlayState::pickedComponent.getComponent(), &deck1().pitchSlider);

    click (deck1().phaserButton);
    ASSERT_TRUE (mapper().keyLearnArmed);
    EXPECT_TRUE (main->keyPressed (juce::KeyPress ('A', juce::ModifierKeys::shiftModifier, 'A'), main.get()));
    // Shift+A is stored as the plain lower-case 'a', while the message shows it as KEY A. Both
    // forms of the letter thus share one assignment.
    EXPECT_EQ (mapper().keyMappings, (std::map<int, juce::String> { { 'a', "d1_phaser" } }));
    EXPECT_TRUE (main->getLearnMessage().endsWith ("KEY A")) << main->getLearnMessage();
    EXPECT_EQ (main->getLearnMessage(), "DECK 1 PHASER  ->  KEY A");
    EXPECT_EQ (main->getLearnFlashComponent(), &deck1().phaserButton);
    EXPECT_TRUE (MainComponent::getMidiMappingsFile().loadFileAsString().contains ("param=\"d1_phaser\""));
    EXPECT_TRUE (LearnOverlayState::isKeyMapped (&deck1().phaserButton));

    // Escape while armed is the assignment.
    click (deck1().rewindButton);
    // While an assignment is armed, Escape is a key like any other and does not cancel it.
    EXPECT_TRUE (main->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), main.get()));
    EXPECT_EQ (mapper().keyMappings.at (juce::KeyPress::escapeKey), "d1_rewind");

    // A key taken from another parameter moves.
    click (deck1().playButton);
    EXPECT_TRUE (main->keyPressed (juce::KeyPress ('a'), main.get()));
    EXPECT_EQ (mapper().keyMappings.at ('a'), "d1_playstop");
    // Two entries remain, Escape for rewind and 'a' for play. Taking 'a' over replaced the
    // phaser's entry instead of adding a third.
    EXPECT_EQ (mapper().keyMappings.size(), 2u);
}

// An armed key would otherwise swallow the next key press long after the mode had ended. Both ways
// out of KEY ASSIGN are covered, by its own button and by switching to MIDI LEARN.
TEST_F (MidiLearn, AKeyAssignmentArmedByAClickGoesWithTheMode)
{
    struct Case
    {
        const char* what;
        bool viaMidiLearn;
    };
    for (const Case c : { Case { "KEY ASSIGN off", false }, Case { "MIDI LEARN on", true } })
    {
        SCOPED_TRACE (c.what);
        pressOn (main->getKeyAssignButton());
        click (deck1().phaserButton);
        ASSERT_TRUE (mapper().keyLearnArmed);
        pressOn (c.viaMidiLearn ? main->getMidiLearnButton() : main->getKeyAssignButton());
        EXPECT_FALSE (mapper().keyLearnArmed);
        EXPECT_TRUE (mapper().keyLearnTarget.isEmpty());
        EXPECT_FALSE (main->keyPressed (juce::KeyPress ('z'), main.get())) << "the next key is no assignment";
        EXPECT_TRUE (mapper().keyMappings.empty());
        // Switching to MIDI LEARN left that mode on. It is turned off so that the menu part below
        // starts with no mode active.
        if (c.viaMidiLearn)
            pressOn (main->getMidiLearnButton());
    }

    // The Key Assign menu's lit button cancels the same way.
    const auto built = main->buildKeyLearnMenu();
    // An entry's ID is its index in ids plus one, so the same ids that came with the menu must be
    // handed back with the choice.
    main->keyLearnMenuChosen (built.ids.indexOf ("d1_phaser") + 1, built.ids);
    ASSERT_TRUE (mapper().keyLearnArmed);
    ASSERT_TRUE (main->getKeyAssignButton().getToggleState());
    // Arming from the menu lights the button without entering the mode. One press then has to
    // cancel the armed key, not switch the mode on.
    EXPECT_FALSE (main->isKeyAssignActive());
    pressOn (main->getKeyAssignButton());
    EXPECT_FALSE (mapper().keyLearnArmed);
}

// The prefix is spelled out and underscores become spaces: "pl_sel_up" reads PLAYLIST SEL UP.
// "limiterx" has no underscore, yet its X is set apart.
TEST_F (MidiLearn, LabelsOfParameters)
{
    const std::pair<const char*, const char*> cases[] {
        { "d1_filter_step", "DECK 1 FILTER STEP" }, { "eq_on", "EQ ON" },       { "both_pitch", "BOTH PITCH" },
        { "limiter_ceiling", "LIMITER CEILING" },    { "limiterx", "LIMITER X" }, { "pl_sel_up", "PLAYLIST SEL UP" },
        { "d2_vol", "DECK 2 VOL" },                   { "siren_trigger", "SIREN TRIGGER" },
    };
    for (const auto& [id, label] : cases)
        EXPECT_EQ (MainComponent::formatParamLabel (id), label) << id;
}

TEST_F (MidiLearn, MidiLearnMenu)
{
    // Its prefix belongs to none of the categories below, so the Other submenu is sure to exist
    // whatever else is registered.
    mapper().registerParam ("eq_test", "EQ Test", [] (float) {}, [] { return 0.0f; }, false, false);
    mapper().mappings[MidiMapping::keyFor (0, 7)] = MidiMapping { 0, 7, "d1_vol" };
    // 188 is note 60, since notes start at 128: 188 - 128 = 60.
    mapper().mappings[MidiMapping::keyFor (0, 188)] = MidiMapping { 0, 188, "d1_playstop" };
    // d2_vol gets two sources on purpose. The menu can show only one, and clearing from the menu
    // must leave the second alone.
    mapper().mappings[MidiMapping::keyFor (-1, 9)] = MidiMapping { -1, 9, "d2_vol" };
    mapper().mappings[MidiMapping::keyFor (3, 10)] = MidiMapping { 3, 10, "d2_vol" };

    auto built = main->buildMidiLearnMenu();
    // A submenu for each category with registered entries, in a fixed order.
    const std::pair<const char*, juce::StringArray> categories[] {
        { "Deck 1", { "d1_" } },          { "Deck 2", { "d2_" } },
        { "Both Decks", { "both_" } },    { "Crossover", { "xover_" } },
        { "Effects", { "delay_", "reverb_", "limiter_" } },
        { "Siren", { "siren_" } },        { "Mic / Master", { "mic_", "master_" } },
        { "Sample Pads", { "sample_" } }, { "Playlist", { "pl_" } },
    };
    juce::StringArray expectedSubmenus;
    for (const auto& [caption, prefixes] : categories)
    {
        // The expected captions are worked out from the registered parameters, so a category
        // without any is left out here just as in the menu. One matching prefix is enough for
        // Effects, which has three.
        bool any = false;
        for (const auto& [id, entry] : mapper().params)
            for (const auto& prefix : prefixes)
                any = any || id.startsWith (prefix);
        if (any)
            expectedSubmenus.add (caption);
    }
    expectedSubmenus.add ("Other");
    EXPECT_TRUE (expectedSubmenus.contains ("Deck 1") && expectedSubmenus.contains ("Siren"));
    EXPECT_EQ (submenusOf (built.menu), expectedSubmenus);
    const auto lines = itemsOf (built.menu);
    // Three commands follow the parameter entries: clear, refresh and audit. They have no
    // counterpart in ids, which is why the checks below count them from the end.
    ASSERT_EQ ((int) lines.size(), built.ids.size() + 3);
    for (int i = 0; i < built.ids.size(); ++i)
    {
        EXPECT_EQ (lines[(size_t) i].id, i + 1);
        EXPECT_TRUE (lines[(size_t) i].text.startsWith (mapper().params.at (built.ids[i]).name));
    }
    const auto textOf = [&] (const char* id) { return lines[(size_t) built.ids.indexOf (id)].text; };
    EXPECT_EQ (textOf ("d1_vol"), "Deck 1 Volume  [CC 7  Ch 1]");
    EXPECT_EQ (textOf ("d1_playstop"), "Deck 1 Play/Stop  [Note 60  Ch 1]");
    EXPECT_EQ (textOf ("d2_vol"), "Deck 2 Volume  [CC 9  Ch Any]") << "the first mapping, any channel";
    EXPECT_EQ (textOf ("d1_pitch"), "Deck 1 Pitch/Tempo");
    EXPECT_EQ (lines[(size_t) built.ids.size() - 1].submenu, "Other");
    EXPECT_EQ (lines[(size_t) built.ids.indexOf ("eq_test")].submenu, "Other");
    EXPECT_EQ (lines[lines.size() - 3].id, 9000);
    EXPECT_EQ (lines[lines.size() - 3].text, "Clear All Mappings");
    EXPECT_EQ (lines[lines.size() - 2].text, "Refresh MIDI Devices");
    EXPECT_EQ (lines[lines.size() - 1].text, "Run MIDI Audit (dev) -> Desktop");

    // An unmapped entry arms and lights MIDI LEARN, the mode stays off.
    main->midiLearnMenuChosen (built.ids.indexOf ("d1_pitch") + 1, built.ids);
    EXPECT_TRUE (mapper().learning);
    EXPECT_EQ (mapper().learnTarget, "d1_pitch");
    EXPECT_TRUE (main->getMidiLearnButton().getToggleState());
    EXPECT_FALSE (main->isMidiLearnActive());
    pressOn (main->getMidiLearnButton());
    EXPECT_FALSE (mapper().learning) << "the next press turns it off and drops the learn";

    // A mapped entry asks; "Clear mapping" removes the first and writes it even when none is left.
    main->midiLearnMenuChosen (built.ids.indexOf ("d2_vol") + 1, built.ids);
    ASSERT_EQ (popups.size(), 1u);
    EXPECT_EQ (popups[0].anchor, nullptr);
    const auto second = itemsOf (popups[0].menu);
    ASSERT_EQ (second.size(), 2u);
    EXPECT_EQ (second[0].text, "Re-learn");
    EXPECT_EQ (second[1].text, "Clear mapping");
    // 2 is the choice "Clear mapping". Only the mapping shown in the menu goes; the one on the
    // stored channel 3 stays.
    popups[0].done (2);
    EXPECT_EQ (mapper().mappings.count (MidiMapping::keyFor (-1, 9)), 0u);
    EXPECT_EQ (mapper().mappings.count (MidiMapping::keyFor (3, 10)), 1u);

    mapper().mappings.erase (MidiMapping::keyFor (0, 188));
    mapper().mappings.erase (MidiMapping::keyFor (3, 10));
    // d1_vol is now the last mapping, and it is saved first. If the clear below skipped the write
    // because the map had become empty, the old entry would still be found in the file.
    main->saveMidiMappings (true);
    main->mappedMidiParamChosen ("d1_vol", 2);
    EXPECT_TRUE (mapper().mappings.empty());
    EXPECT_FALSE (MainComponent::getMidiMappingsFile().loadFileAsString().contains ("d1_vol"))
        << "the cleared mapping does not come back at the next start";

    // 9000 keeps the keys and writes.
    mapper().mappings[MidiMapping::keyFor (0, 7)] = MidiMapping { 0, 7, "d1_vol" };
    // Keys and MIDI mappings share one file, so clearing the mappings has to write the keys back
    // with the rest.
    mapper().keyMappings['p'] = "d1_playstop";
    main->saveMidiMappings (false);
    main->midiLearnMenuChosen (9000, built.ids);
    EXPECT_TRUE (mapper().mappings.empty());
    EXPECT_EQ (mapper().keyMappings.size(), 1u);
    const auto text = MainComponent::getMidiMappingsFile().loadFileAsString();
    EXPECT_FALSE (text.contains ("d1_vol"));
    EXPECT_TRUE (text.contains ("d1_playstop"));

    // 9001 reopens the devices later, not at once.
    const int opens = devices.inputState ("Pad Controller MIDI In").opens;
    main->midiLearnMenuChosen (9001, built.ids);
    // The count must not have moved when the call returns; the reopening happens only once
    // messages are pumped.
    EXPECT_EQ (devices.inputState ("Pad Controller MIDI In").opens, opens);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return devices.inputState ("Pad Controller MIDI In").opens > opens; }));
}

// The same menu rules seen from the keyboard side. Only toggles and momentary parameters are
// offered, and the clear command uses ID 9000 here too, so the handler a choice goes to decides
// which map is emptied.
TEST_F (MidiLearn, KeyAssignMenu)
{
    // Two keys lead to one parameter. The menu names only Q, yet clearing must remove both, unlike
    // a MIDI clear, which takes a single mapping.
    mapper().keyMappings['q'] = "d1_phaser";
    mapper().keyMappings['z'] = "d1_phaser";
    auto built = main->buildKeyLearnMenu();
    const auto lines = itemsOf (built.menu);
    for (const auto& id : built.ids)
    {
        const auto& entry = mapper().params.at (id);
        EXPECT_TRUE (entry.isToggle || entry.isMomentary) << id;
    }
    EXPECT_TRUE (built.ids.contains ("both_phaser"));
    EXPECT_FALSE (built.ids.contains ("d1_vol"));
    EXPECT_EQ (lines[(size_t) built.ids.indexOf ("d1_phaser")].text, "Deck 1 Phaser On/Off  [Key: Q]");
    EXPECT_EQ (lines.back().id, 9000);
    EXPECT_EQ (lines.back().text, "Clear All Key Assignments");

    // "Clear key" removes both keys and writes even when none is left.
    main->keyLearnMenuChosen (built.ids.indexOf ("d1_phaser") + 1, built.ids);
    ASSERT_EQ (popups.size(), 1u);
    EXPECT_EQ (itemsOf (popups[0].menu)[0].text, "Re-assign");
    EXPECT_EQ (itemsOf (popups[0].menu)[1].text, "Clear key");
    // Saved while both keys are set, so their absence from the file later proves that the clear
    // wrote it again.
    main->saveMidiMappings (true);
    popups[0].done (2);
    EXPECT_TRUE (mapper().keyMappings.empty());
    EXPECT_FALSE (MainComponent::getMidiMappingsFile().loadFileAsString().contains ("d1_phaser"));

    // 9000 keeps the MIDI mappings.
    mapper().keyMappings['q'] = "d1_phaser";
    mapper().mappings[MidiMapping::keyFor (0, 7)] = MidiMapping { 0, 7, "d1_vol" };
    main->keyLearnMenuChosen (9000, built.ids);
    EXPECT_TRUE (mapper().keyMappings.empty());
    EXPECT_EQ (mapper().mappings.size(), 1u);
    const auto text = MainComponent::getMidiMappingsFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("d1_vol"));
    EXPECT_FALSE (text.contains ("d1_phaser"));
}

TEST_F (MidiLearn, SettingsMenuMidiAndKeyItems)
{
    const auto lines = itemsOf (main->buildSettingsMenu());
    // Joins submenu and text so that one comparison covers where an item sits as well as how it
    // reads. An ID not in the menu gives an empty string and fails the comparison.
    const auto find = [&] (int id) -> juce::String
    {
        for (const auto& l : lines)
            if (l.id == id)
                return l.submenu + "/" + l.text;
        return {};
    };
    EXPECT_EQ (find (200), "MIDI/Assign a Control (MIDI Learn)...");
    EXPECT_EQ (find (201), "MIDI/View / Edit Mappings...");
    EXPECT_EQ (find (202), "MIDI/Refresh MIDI Devices");
    EXPECT_EQ (find (205), "MIDI/Resend MIDI State (Relight LEDs)");
    EXPECT_EQ (find (203), "MIDI/Clear All Mappings");
    EXPECT_EQ (find (301), "Key Assignments/View / Edit Assignments...");
    EXPECT_EQ (find (302), "Key Assignments/Clear All Assignments");

    mapper().mappings[MidiMapping::keyFor (0, 7)] = MidiMapping { 0, 7, "d1_vol" };
    mapper().keyMappings['q'] = "d1_phaser";
    // The two clear items must not touch each other's map: 203 leaves the key in place, and 302
    // then removes it.
    main->settingsMenuChosen (203);
    EXPECT_TRUE (mapper().mappings.empty());
    EXPECT_EQ (mapper().keyMappings.size(), 1u);
    main->settingsMenuChosen (302);
    EXPECT_TRUE (mapper().keyMappings.empty());
    // Clearing everything leaves a written file behind instead of deleting it.
    EXPECT_TRUE (MainComponent::getMidiMappingsFile().existsAsFile());

    // Refreshing the devices waits 100 ms.
    const int opens = devices.inputState ("Pad Controller MIDI In").opens;
    main->settingsMenuChosen (202);
    EXPECT_EQ (devices.inputState ("Pad Controller MIDI In").opens, opens);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return devices.inputState ("Pad Controller MIDI In").opens > opens; }));

    main->settingsMenuChosen (200);
    ASSERT_EQ (popups.size(), 1u);
    // From the settings menu the popup hangs on the button of its mode, whereas the question about
    // a mapped entry has no anchor.
    EXPECT_EQ (popups[0].anchor, &main->getMidiLearnButton());
    main->settingsMenuChosen (301);
    ASSERT_EQ (popups.size(), 2u);
    EXPECT_EQ (popups[1].anchor, &main->getKeyAssignButton());
}

// Plants one control for each finding the report should make, then checks its text, its line ends,
// the totals in the box and the choice of folder. The order is fixed: the first part needs a home
// without a Desktop, the second creates one, and the last takes both places away.
TEST_F (MidiLearn, AuditReport)
{
    juce::Slider twin, noring, other;
    // A control can name its parameter by this property as well as by its component ID. Together
    // with the deck's own volume control it makes d1_vol resolve twice.
    twin.getProperties().set ("midiParam", "d1_vol");
    noring.setComponentID ("noring");
    // Differs from the ignored ID by one letter, which shows that the ID must match in full and
    // not just at its start.
    other.setComponentID ("noringX");
    other.setBounds (3, 4, 50, 60);
    juce::TextButton ghost ("GHOST");
    ghost.setComponentID ("xover_ghost");
    for (juce::Component* c : { (juce::Component*) &twin, (juce::Component*) &noring, (juce::Component*) &other,
                                (juce::Component*) &ghost })
        main->addChildComponent (c);

    const auto written = main->runMidiAudit();
    ASSERT_TRUE (written.existsAsFile()) << "the documents folder stands in for a missing Desktop";
    EXPECT_EQ (written, vxm::documentsFolder().getChildFile ("VXM_MIDI_Audit.txt"));
    const auto text = written.loadFileAsString();
    EXPECT_FALSE (text.endsWith ("\r\n"));
    // Split at the line feed only, which leaves the carriage return on each line for the check.
    // The last piece has none because the report does not end with a line break, so the loop stops
    // before it.
    auto crlf = juce::StringArray::fromTokens (text, "\n", "");
    for (int i = 0; i < crlf.size() - 1; ++i)
        EXPECT_TRUE (crlf[i].endsWith ("\r")) << i;

    const auto all = juce::StringArray::fromLines (text);
    EXPECT_EQ (all[0], "VEXMOOR - MIDI Learn Audit");
    EXPECT_TRUE (all[2].startsWith ("Registered params: " + juce::String ((int) mapper().params.size())));
    EXPECT_TRUE (all.contains ("   master_gain   (Master Gain)"));
    EXPECT_TRUE (all.contains ("   xover_ghost"));
    EXPECT_TRUE (all.contains ("   d1_vol  x2"));
    EXPECT_TRUE (all.contains ("   Slider  id=noringX  @ 3 4 50 60"));
    // The space after the ID keeps the reported noringX from matching.
    EXPECT_FALSE (text.contains ("id=noring ")) << "an ignored ID is left out";
    EXPECT_FALSE (text.contains ("MIDI LEARN"));
    EXPECT_FALSE (text.contains ("KEY ASSIGN"));

    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].box.title, "MIDI Audit complete");
    EXPECT_TRUE (dialogs.shown[0].box.message.startsWith ("Report written to:\n" + written.getFullPathName()));
    // The box counts the entries of A, B and C.
    std::map<char, int> entries;
    // The letter of the current section, or 0 before the first heading, so that indented lines in
    // the header are not counted.
    char section = 0;
    for (const auto& line : all)
    {
        if (line.startsWith ("== "))
            section = (char) line[3];
        else if (section != 0 && line.startsWith ("   ") && line != "   (none)")
            ++entries[section];
    }
    EXPECT_TRUE (dialogs.shown[0].box.message.endsWith ("\n\nA (menu-only): " + juce::String (entries['A'])
                                                        + "\nB (dead ids): " + juce::String (entries['B'])
                                                        + "\nC (unmapped controls): " + juce::String (entries['C'])))
        << dialogs.shown[0].box.message;
    EXPECT_TRUE (all.contains ("== D. ids resolved from MORE THAN ONE control (informational) =="));

    // With a Desktop the report goes there.
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    ASSERT_TRUE (desktop.createDirectory());
    EXPECT_EQ (main->runMidiAudit(), desktop.getChildFile ("VXM_MIDI_Audit.txt"));

    // Nowhere to write: the box says so.
    ASSERT_TRUE (desktop.deleteRecursively());
    ASSERT_TRUE (vxm::documentsFolder().deleteRecursively());
    // Creates a plain file where the folder was, so the report cannot be written inside it. With
    // the Desktop gone too, both destinations fail.
    ASSERT_TRUE (vxm::documentsFolder().create());
    EXPECT_EQ (main->runMidiAudit(), juce::File());
    EXPECT_TRUE (dialogs.shown.back().box.message.startsWith ("The report could not be written."));
    EXPECT_FALSE (dialogs.shown.back().box.message.contains ("Report written to"));
}

// Screenshots of the learn modes in a real window.
class MidiLearnOnScreen : public MidiLearn
{
};

// Writes two pictures for each theme and compares none of them. The assertions only make sure that
// the learn has completed before the picture is taken.
TEST_F (MidiLearnOnScreen, LearnModesInDarkAndCream)
{
    main->setSize (1400, 900);
    // Style flags 0 give a bare desktop window. The component needs one of its own here because
    // the fixture never shows it.
    main->addToDesktop (0);
    main->setVisible (true);
    mapper().mappings[MidiMapping::keyFor (0, 7)] = MidiMapping { 0, 7, "d1_vol" };
    mapper().keyMappings['p'] = "d1_playstop";

    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getChildFile ("main-images");
    const std::pair<int, const char*> themes[] { { UiTheme::defaultDark, "dark" }, { UiTheme::creamWhite, "cream" } };
    for (auto [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        HalvaneLookAndFeel::setTheme (theme);
        pressOn (main->getMidiLearnButton());
        click (deck1().playButton);
        sendFromController (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return main->getLearnMessage().isNotEmpty(); }));
        // A second control is picked after the first learn has completed, so the picture shows a
        // finished mapping and a waiting one together.
        click (deck1().phaserButton);
        writePng (main->createComponentSnapshot (main->getLocalBounds()), folder,
                  juce::String ("midi-learn-") + name);

        // Pressed with MIDI LEARN still on, so the modes switch directly. The press after the
        // second picture then ends KEY ASSIGN.
        pressOn (main->getKeyAssignButton());
        click (deck1().rewindButton);
        main->keyPressed (juce::KeyPress ('r'), main.get());
        click (deck1().phaserButton);
        writePng (main->createComponentSnapshot (main->getLocalBounds()), folder,
                  juce::String ("key-assign-") + name);
        pressOn (main->getKeyAssignButton());
        // Removes what this round learned, note 36 on channel 10 as keyFor (9, 164) and the R key,
        // so that the next theme starts from the same two mappings.
        mapper().mappings.erase (MidiMapping::keyFor (9, 164));
        mapper().keyMappings.erase ('r');
    }
    main->removeFromDesktop();
}
