/*
 * Checks the rows of the mapping editor: their order and texts, which controls show in which mode,
 * and what editing, deleting and learning do to the mapper. Each test fills the mapper, calls
 * open() and works on the rows, which find their mapping by key at the moment of an edit. Edits
 * apply at once and raise the fixture's change counter, whereas a rebuild of the rows is posted
 * and takes place in runPostedEvents(). The editor's timer is called by hand; it compares a
 * signature of the mapper with the last one to notice changes made elsewhere.
 */
#include "midi/MappingEditorTestSupport.h"

#include <thread>

using namespace vxm::test;

namespace
{
// In the order shown, so a comparison checks both the choice and the order of the modes.
juce::Array<int> itemIds (const juce::ComboBox& box)
{
    juce::Array<int> ids;
    for (int i = 0; i < box.getNumItems(); ++i)
        ids.add (box.getItemId (i));
    return ids;
}

// isVisible() reads a component's own flag, so this works although the editor is not on the
// desktop. Counting all children also catches a control added to the row later.
bool onlyDeleteShows (const MidiMappingEditor::Row& r)
{
    int visible = 0;
    for (auto* c : r.getChildren())
        visible += c->isVisible() ? 1 : 0;
    return visible == 1 && r.deleteButton.isVisible();
}
} // namespace

using MappingEditor = EditorFixture;

TEST_F (MappingEditor, RowsListMidiByNameThenKeysWithTheirSources)
{
    map (0, 7, "d1_vol");
    map (-1, 60 + 128, "d1_playstop");
    map (-1, 0, "d1_pitch");
    map (2, 9, "ghost_fx");
    mapper->keyMappings['a'] = "d1_rewind";
    mapper->keyMappings['z'] = "gone_key";
    auto& e = open();

    // Four MIDI rows and two key rows, put in out of order so that the sorting shows.
    ASSERT_EQ (e.getNumRows(), 6);
    juce::StringArray names, sources;
    for (auto* r : rows())
    {
        names.add (r->view.displayName);
        // Channel 0 is shown as Ch 1 and -1 as Any; number 188 is 128 + 60 and so reads Note 60.
        sources.add (r->view.isRegistered ? r->sourceText() : juce::String ("-"));
    }
    EXPECT_EQ (names.joinIntoString ("|"), "Deck 1 Pitch/Tempo|Deck 1 Play/Stop|Deck 1 Volume|ghost_fx|Deck 1 Rewind|gone_key");
    EXPECT_EQ (sources.joinIntoString ("|"), "CC 0  Ch Any|Note 60  Ch Any|CC 7  Ch 1|-|Key: A|-");

    // Unregistered rows and key rows carry only X.
    for (auto* r : rows())
        if (r->view.isKey || ! r->view.isRegistered)
            EXPECT_TRUE (onlyDeleteShows (*r)) << r->view.displayName;
    EXPECT_FALSE (rows()[3]->view.isRegistered);
    EXPECT_TRUE (rows()[4]->view.isKey);
    EXPECT_EQ (rows()[4]->view.keyCode, 'a');
}

// Box ids are the mode plus 2, because a ComboBox uses id 0 for no selection: Auto (-1) is 1,
// Trigger (3) is 5, Relative (4) is 6. Visible controls follow the stored mode even where the box
// does not offer it.
TEST_F (MappingEditor, ModeChoicesAndVisibleControlsFollowTheStoredMode)
{
    struct Case
    {
        const char* param;
        int mode;
        juce::Array<int> ids;
        int selected;     // 0: nothing shown
        bool range, value;
    };
    // On/off parameters and continuous ones are offered different modes; Auto, id 1, is in both
    // lists.
    const juce::Array<int> buttonIds { 1, 2, 3, 5, 7 }, knobIds { 1, 4, 6 };
    const Case cases[] {
        { "d1_playstop", -1, buttonIds, 1, false, false },  // Auto acts as Toggle
        { "d1_playstop", 3, buttonIds, 5, false, true },    // Trigger
        { "d1_playstop", 2, buttonIds, 0, true, false },    // Direct is not offered: no selection, range shows
        { "d1_rewind", -1, buttonIds, 1, false, false },    // Auto acts as Hold
        { "d1_vol", -1, knobIds, 1, true, false },          // Auto acts as Direct
        { "d1_vol", 4, knobIds, 6, false, false },          // Relative
        { "d1_vol", 3, knobIds, 0, false, true },           // Trigger on a knob: no selection, value shows
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.param) + " mode " + juce::String (c.mode));
        // Leaves one mapping for each case, so row 0 is the one under test.
        mapper->mappings.clear();
        map (0, 1, c.param, c.mode);
        auto& e = open();
        ASSERT_EQ (e.getNumRows(), 1);
        auto& r = *e.getRow (0);
        EXPECT_EQ (itemIds (r.modeBox), c.ids);
        EXPECT_EQ (r.modeBox.getSelectedId(), c.selected);
        if (c.selected == 0)
            EXPECT_TRUE (r.modeBox.getText().isEmpty());
        // The casts give the braced list a single element type, which the loop over it needs.
        for (auto* control : { (juce::Component*) &r.minSlider, (juce::Component*) &r.maxSlider,
                               (juce::Component*) &r.invButton, (juce::Component*) &r.softTakeoverButton })
            EXPECT_EQ (control->isVisible(), c.range);
        EXPECT_EQ (r.valueSlider.isVisible(), c.value);
        EXPECT_TRUE (r.learnButton.isVisible());
        EXPECT_TRUE (r.modeBox.isVisible());
    }
}

TEST_F (MappingEditor, EditsChangeTheMappingAndReportEachChange)
{
    // Refers to the entry inside the mapper, so edits made through the row can be read from it
    // directly.
    auto& m = map (0, 7, "d1_vol");
    map (0, 8, "d1_rewind");
    auto& e = open();
    auto& vol = *rowOf (MidiMapping::keyFor (0, 7));

    // A minimum above the maximum is stored as set.
    vol.minSlider.setValue (80.0, juce::sendNotificationSync);
    // Sliders run in percent and the mapping stores fractions, so 80 becomes 0.8. The synchronous
    // notification runs the row's handler before setValue returns.
    vol.maxSlider.setValue (20.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (m.rangeMin, 0.8f);
    EXPECT_FLOAT_EQ (m.rangeMax, 0.2f);
    EXPECT_EQ (changes, 2);

    pressAndRelease (vol.invButton);
    EXPECT_TRUE (m.invert);
    // Set as if the control had already been picked up. Switching soft takeover has to forget
    // this, or the next movement would count as picked up already.
    m.pickedUp = m.hasPrevInput = true;
    pressAndRelease (vol.softTakeoverButton);
    EXPECT_TRUE (m.softTakeover);
    EXPECT_FALSE (m.pickedUp);
    EXPECT_FALSE (m.hasPrevInput);
    EXPECT_EQ (changes, 4);

    // Relative hides the Direct controls; the mode is stored.
    vol.modeBox.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (m.mode, 4);
    EXPECT_FALSE (vol.minSlider.isVisible());
    EXPECT_FALSE (vol.invButton.isVisible());

    // Trigger on a momentary parameter shows the value, which is stored.
    auto& rewind = *rowOf (MidiMapping::keyFor (0, 8));
    rewind.modeBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_TRUE (rewind.valueSlider.isVisible());
    // Shown and stored on the same scale as the range: 35 becomes 0.35.
    rewind.valueSlider.setValue (35.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (mapper->mappings.at (MidiMapping::keyFor (0, 8)).triggerValue, 0.35f);
    // Back to Auto: the controls of what Auto now acts as (Hold), not of the old mode.
    rewind.modeBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (mapper->mappings.at (MidiMapping::keyFor (0, 8)).mode, -1);
    EXPECT_FALSE (rewind.valueSlider.isVisible());
    // Four changes before, then Relative, Trigger, the value and Auto.
    EXPECT_EQ (changes, 8);

    // None of these rebuilt the rows.
    EXPECT_EQ (rowOf (MidiMapping::keyFor (0, 7)), &vol);
    // The tick compares signatures and would post a rebuild if they differed; running the posted
    // events then lets it happen, so an unchanged row address proves that none was posted.
    e.timerCallback();
    runPostedEvents();
    EXPECT_EQ (rowOf (MidiMapping::keyFor (0, 7)), &vol) << "a mode is not part of the signature";
}

TEST_F (MappingEditor, AnEditOfAMappingDeletedMeanwhileChangesNothing)
{
    map (0, 7, "d1_vol");
    open();
    auto& row = *rowOf (MidiMapping::keyFor (0, 7));
    // The rows still show a mapping that is gone. An edit has to look its key up without
    // inserting, or it would bring back an empty entry.
    mapper->mappings.clear();
    row.minSlider.setValue (50.0, juce::sendNotificationSync);
    pressAndRelease (row.invButton);
    row.modeBox.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_TRUE (mapper->mappings.empty());
    EXPECT_EQ (changes, 3) << "the save still runs";
}

TEST_F (MappingEditor, DeletingOneOfThreeRowsOfAParameterLeavesTwo)
{
    map (0, 1, "d1_vol");
    map (0, 2, "d1_vol");
    map (0, 3, "d1_vol");
    mapper->keyMappings['q'] = "d1_playstop";
    // The key is held down while its row is deleted, so its down state has to go along with the
    // mapping.
    mapper->keyDownStates['q'] = true;
    auto& e = open();
    ASSERT_EQ (e.getNumRows(), 4);

    // Rows are told apart by map key, not by parameter, since all three share d1_vol.
    pressAndRelease (rowOf (MidiMapping::keyFor (0, 2))->deleteButton);
    EXPECT_EQ (e.getNumRows(), 4) << "the row goes after its click has returned";
    runPostedEvents();
    ASSERT_EQ (e.getNumRows(), 3);
    EXPECT_EQ (mapper->mappings.count (MidiMapping::keyFor (0, 1)), 1u);
    EXPECT_EQ (mapper->mappings.count (MidiMapping::keyFor (0, 2)), 0u);
    EXPECT_EQ (mapper->mappings.count (MidiMapping::keyFor (0, 3)), 1u);

    // MIDI rows come first, so after the rebuild index 2 is the key row.
    pressAndRelease (e.getRow (2)->deleteButton);
    runPostedEvents();
    EXPECT_TRUE (mapper->keyMappings.empty());
    EXPECT_TRUE (mapper->keyDownStates.empty());
    EXPECT_EQ (mapper->mappings.size(), 2u);
    EXPECT_EQ (changes, 2);
}

TEST_F (MappingEditor, RowLearnWaitsForAControllerThenShowsTheNewOne)
{
    devices.addInput ("Pad In");
    // Opened here because the editor alone stands in this test, without the main component that
    // opens the devices.
    mapper->openDevices();
    map (0, 7, "d1_vol");
    auto& e = open();
    auto& row = *rowOf (MidiMapping::keyFor (0, 7));
    const int generation = mapper->learnGeneration.load();

    pressAndRelease (row.learnButton);
    EXPECT_EQ (row.learnButton.getButtonText(), "WAIT...");
    EXPECT_TRUE (row.learnButton.getToggleState());
    EXPECT_TRUE (mapper->learning);
    EXPECT_EQ (mapper->learnTarget, "d1_vol");
    // Starting to learn moves the counter on by exactly one.
    EXPECT_EQ (mapper->learnGeneration.load(), generation + 1);
    EXPECT_EQ (e.getLearningKey(), MidiMapping::keyFor (0, 7));
    EXPECT_TRUE (row.isWaitingForLearn());

    // Still waiting while nothing has come.
    e.timerCallback();
    runPostedEvents();
    EXPECT_EQ (e.getLearningKey(), MidiMapping::keyFor (0, 7));

    // Sent from another thread, as MIDI input does not arrive on the message thread. The join ends
    // the sending before the wait below begins.
    std::thread midi ([&] { devices.send ("Pad In", juce::MidiMessage::controllerEvent (3, 21, 90)); });
    midi.join();
    // JUCE counts channels from 1 and the mapper from 0, so channel 3 is looked up as 2 and shown
    // as Ch 3 again. A single row means that CC 21 took the place of CC 7.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getLearningKey() == -1 && e.getNumRows() == 1
                                                 && e.getRow (0)->view.mapKey == MidiMapping::keyFor (2, 21); }));
    EXPECT_EQ (e.getRow (0)->sourceText(), "CC 21  Ch 3");
    EXPECT_EQ (e.getRow (0)->learnButton.getButtonText(), "LEARN");
}

// CC 0 on any channel has map key 0, a valid key. So -1 has to mean "not learning", and key rows
// need a map key other than 0, or they would show WAIT... along with it.
TEST_F (MappingEditor, KeyRowsNeverWaitWithAnAnyChannelControllerZero)
{
    map (-1, 0, "d1_vol");
    mapper->keyMappings['a'] = "d1_playstop";
    mapper->keyMappings['b'] = "d1_rewind";
    auto& e = open();
    auto* cc0 = rowOf (0);
    ASSERT_NE (cc0, nullptr);
    pressAndRelease (cc0->learnButton);
    ASSERT_EQ (e.getLearningKey(), 0);
    EXPECT_TRUE (cc0->isWaitingForLearn());
    int waiting = 0;
    for (auto* r : rows())
    {
        waiting += r->isWaitingForLearn() ? 1 : 0;
        if (r->view.isKey)
            EXPECT_NE (r->view.mapKey, 0);
    }
    EXPECT_EQ (waiting, 1);
}

TEST_F (MappingEditor, AMappingLearnedWhileHiddenIsListedWithinOneTick)
{
    auto& e = open();
    EXPECT_FALSE (e.isShowing());
    EXPECT_EQ (e.getNumRows(), 0);
    // Put in without telling the editor, so the tick has to find it, even while the editor is not
    // showing.
    map (0, 7, "d1_vol");
    mapper->keyMappings['k'] = "d1_playstop";
    e.timerCallback();
    runPostedEvents();
    EXPECT_EQ (e.getNumRows(), 2);
}

TEST_F (MappingEditor, SignatureNamesKeysSourcesAndParametersOnly)
{
    EXPECT_EQ (MidiMappingEditor::mappingSignature (*mapper), "|");
    map (-1, 5, "d1_vol", 2).invert = true;
    map (1, 130, "d1_playstop");
    mapper->keyMappings['a'] = "d1_rewind";
    // Each MIDI entry is key:number:channel:parameter, with key (channel + 1) * 256 + number:
    // channel 1 and number 130 give 642. Key 97 is 'a'. Mode 2 and the inversion do not appear, so
    // editing them causes no rebuild that would replace the row in use.
    EXPECT_EQ (MidiMappingEditor::mappingSignature (*mapper), "5:5:-1:d1_vol;642:130:1:d1_playstop;|97=d1_rewind;");
}

TEST_F (MappingEditor, LayoutOfTheBarsColumnsAndRows)
{
    // Three channels with ten controllers each, so all 30 keys differ. At 30 pixels a row they
    // need 900, more than the 390 of the viewport, which forces the vertical bar.
    for (int i = 0; i < 30; ++i)
        map (i / 10, i % 10, "d1_vol");
    auto& e = open();
    ASSERT_EQ (e.getNumRows(), 30);

    // The right edge is 750, ten pixels in from the width of 760; SAVE ends at the same place.
    EXPECT_EQ (e.getCloseButton().getBounds(), juce::Rectangle<int> (660, 482, 90, 24));
    EXPECT_EQ (e.getClearAllButton().getBounds(), juce::Rectangle<int> (562, 482, 90, 24));
    EXPECT_EQ (e.getSaveButton().getBounds(), juce::Rectangle<int> (692, 36, 58, 22));
    EXPECT_EQ (e.getExportButton().getBounds(), juce::Rectangle<int> (622, 36, 64, 22));
    EXPECT_EQ (e.getImportButton().getBounds(), juce::Rectangle<int> (552, 36, 64, 22));
    EXPECT_EQ (e.getNextPresetButton().getBounds(), juce::Rectangle<int> (516, 36, 26, 22));
    EXPECT_EQ (e.getPrevPresetButton().getBounds(), juce::Rectangle<int> (486, 36, 26, 22));
    EXPECT_EQ (e.getPresetBoxBounds(), juce::Rectangle<int> (66, 36, 412, 22));
    EXPECT_EQ (e.getViewport().getBounds(), juce::Rectangle<int> (0, 84, 760, 390));

    auto& row = *e.getRow (1);
    EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (0, 30, e.getRowsContainer().getWidth(), 30));
    EXPECT_GE (e.getRowsContainer().getWidth(), 730);
    EXPECT_TRUE (e.getViewport().isVerticalScrollBarShown());
    EXPECT_FALSE (e.getViewport().isHorizontalScrollBarShown());
    EXPECT_EQ (row.modeBox.getBounds(), juce::Rectangle<int> (286, 4, 96, 22));
    EXPECT_EQ (row.invButton.getBounds(), juce::Rectangle<int> (388, 5, 36, 20));
    EXPECT_EQ (row.softTakeoverButton.getBounds(), juce::Rectangle<int> (430, 5, 40, 20));
    EXPECT_EQ (row.minSlider.getBounds(), juce::Rectangle<int> (476, 5, 71, 20));
    EXPECT_EQ (row.maxSlider.getBounds(), juce::Rectangle<int> (555, 5, 71, 20));
    EXPECT_EQ (row.learnButton.getBounds(), juce::Rectangle<int> (632, 4, 58, 22));
    EXPECT_EQ (row.deleteButton.getBounds(), juce::Rectangle<int> (696, 4, 24, 22));

    // Narrower than a row: the rows keep their width and are cut off, with no horizontal bar.
    e.setSize (600, 300);
    // 730 is the least width of a row: DELETE ends at 720 and ten pixels follow.
    EXPECT_EQ (e.getRowsContainer().getWidth(), 730);
    EXPECT_FALSE (e.getViewport().isHorizontalScrollBarShown());
    // Too small for its bands: nothing gets a negative size.
    e.setSize (100, 50);
    EXPECT_GE (e.getViewport().getHeight(), 0);
    EXPECT_GE (e.getPresetBoxBounds().getWidth(), 0);
}

TEST_F (MappingEditor, ARebuildPostedForAnEditorThatIsGoneDoesNothing)
{
    map (0, 7, "d1_vol");
    auto& e = open();
    // Two rebuilds may be waiting when the editor goes, this one and that of the delete click.
    // Each has to notice that its editor no longer exists.
    e.requestRebuild();
    pressAndRelease (e.getRow (0)->deleteButton);
    editor.reset();
    runPostedEvents();
    // The mapping was removed in the click itself; only the refresh of the rows was left to the
    // posted event.
    EXPECT_TRUE (mapper->mappings.empty());
}
