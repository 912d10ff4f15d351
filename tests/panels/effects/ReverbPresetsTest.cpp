/*
 * Takes reverb presets through factory rows, menu picks, INIT, files and dialogs, and checks the
 * panel and its processor after each. A file has two ways in: readPresetFile() also takes the band
 * flags, power and output filter, while readSavedPreset() sets the tank alone; both hold values to
 * their ranges. Menu results go to handlePresetMenuResult() with the list that buildPresetMenu()
 * filled. Clicks, alerts and dialogs finish later on the message thread, so the tests run the
 * message loop before they look at the outcome.
 */
#include "panels/effects/EffectPanelTestSupport.h"
#include "panels/effects/PresetTestSupport.h"
#include "panels/effects/ReverbPanel.h"

using namespace vxm::test;

namespace
{
class ReverbPresets : public LookTest
{
protected:
    // The member initialisers run before this body, so here the panel exists before the processor
    // is prepared. The start values have to survive that, which the first test checks.
    ReverbPresets() { reverb.prepare (48000.0, 256); }
    // Alerts are closed while the panel and the temporary home still exist, because the destructor
    // body runs before the members are destroyed.
    ~ReverbPresets() override { closeAlerts(); }

    // Writes a file holding a single element. The attributes are pasted in as they are, so a
    // caller can pass damaged values, and another root name makes a foreign preset.
    juce::File preset (const juce::String& name, const juce::String& attributes,
                       const juce::String& root = "ReverbPreset")
    {
        return writeText (vxm::presetFolder().getChildFile (name), "<" + root + " " + attributes + "/>");
    }

    TempHome home;
    // The order matters: the panel's initialiser uses the processor, and the panel must also be
    // destroyed before it.
    ReverbProcessor reverb;
    std::unique_ptr<ReverbPanel> panel = std::make_unique<ReverbPanel> (reverb);
};

struct Knobs
{
    double decay, tone, mix, width, boing, dwell;
};

Knobs knobsOf (const ReverbPanel& p)
{
    return { p.decayKnob->slider.getValue(), p.toneKnob->slider.getValue(), p.mixKnob->slider.getValue(),
             p.widthKnob->slider.getValue(), p.boingKnob->slider.getValue(), p.dwellKnob->slider.getValue() };
}

// Knob values come from floats, so 0.45 arrives as a double that is off by about 1e-8; the
// tolerance accepts that but no real change.
void expectKnobs (const ReverbPanel& p, Knobs k)
{
    const auto v = knobsOf (p);
    EXPECT_NEAR (v.decay, k.decay, 1e-6);
    EXPECT_NEAR (v.tone, k.tone, 1e-6);
    EXPECT_NEAR (v.mix, k.mix, 1e-6);
    EXPECT_NEAR (v.width, k.width, 1e-6);
    EXPECT_NEAR (v.boing, k.boing, 1e-6);
    EXPECT_NEAR (v.dwell, k.dwell, 1e-6);
}
} // namespace

TEST_F (ReverbPresets, StartsOnOneSpringAndStepsFromIt)
{
    expectKnobs (*panel, { 0.7, 0.82, 0.45, 0.65, 0.83, 0.3 });
    EXPECT_FLOAT_EQ (reverb.damping.load(), 0.18f);
    EXPECT_EQ (panel->currentPresetIndex, 1);
    EXPECT_EQ (panel->presetButton.getButtonText(), "PRESET");
    EXPECT_TRUE (panel->currentPresetName.isEmpty());

    // triggerClick() only posts the click. Without running the message loop the index would still
    // be 1.
    panel->nextPresetButton.triggerClick();
    pump (20);
    EXPECT_EQ (panel->currentPresetIndex, 2);
    EXPECT_EQ (panel->presetButton.getButtonText(), "BLACK ARK SPLASH");
    expectKnobs (*panel, { 0.45, 0.45, 0.5, 0.5, 0.5, 0.45 });
    EXPECT_FLOAT_EQ (reverb.roomSize.load(), 0.45f);
    // BLACK ARK SPLASH has a tone of 0.45, which reaches the processor as a damping of 1 - 0.45 =
    // 0.55.
    EXPECT_FLOAT_EQ (reverb.damping.load(), 0.55f);

    // The preset index belongs to the panel and not to the processor: a second panel starts on row
    // 1 again, although the first has moved to row 2, and so steps back to row 0.
    ReverbPanel fresh (reverb);
    fresh.prevPresetButton.triggerClick();
    pump (20);
    EXPECT_EQ (fresh.currentPresetIndex, 0);
    EXPECT_EQ (fresh.currentPresetName, "WATERHOUSE");
    expectKnobs (fresh, { 0.62, 0.75, 0.45, 0.5, 0.63, 0.35 });

    // From row 0 the previous arrow wraps to the last row.
    fresh.stepPreset (-1);
    EXPECT_EQ (fresh.currentPresetIndex, 4);
    EXPECT_EQ (fresh.currentPresetName, "CRASH READY");
}

TEST_F (ReverbPresets, MenuFactoryPickTicksItsRowAndKeepsTheCaption)
{
    juce::Array<juce::File> listed;
    auto menu = panel->buildPresetMenu (listed);
    // The pointer refers to a submenu inside the local menu and is good only as long as that menu
    // isn't replaced.
    const auto* factory = submenuOf (menu, "Factory Presets");
    ASSERT_NE (factory, nullptr);
    auto rows = linesOf (*factory);
    ASSERT_EQ (rows.size(), 5u);
    for (int i = 0; i < 5; ++i)
    {
        // A factory item's id is 10 plus its row, so the pick of 13 below means row 3.
        EXPECT_EQ (rows[(size_t) i].id, 10 + i);
        EXPECT_EQ (rows[(size_t) i].text, ReverbPanel::factoryPresets[i].name);
        EXPECT_EQ (rows[(size_t) i].ticked, i == 1);
    }

    panel->stepPreset (1);   // caption "BLACK ARK SPLASH"
    panel->handlePresetMenuResult (13, listed);
    // A pick from the menu changes the index and the knobs but not the caption, unlike the arrows.
    // After it the button still names row 2 while row 3 is loaded.
    EXPECT_EQ (panel->currentPresetIndex, 3);
    EXPECT_EQ (panel->presetButton.getButtonText(), "BLACK ARK SPLASH");
    expectKnobs (*panel, { 0.35, 0.35, 0.35, 0.35, 0.27, 0.15 });
    EXPECT_NEAR (reverb.dwell.load(), 0.15f, 1e-6);

    menu = panel->buildPresetMenu (listed);
    // The submenu is looked up again, since the earlier pointer belonged to the menu that was just
    // overwritten.
    rows = linesOf (*submenuOf (menu, "Factory Presets"));
    EXPECT_TRUE (rows[3].ticked);
    EXPECT_FALSE (rows[1].ticked);
}

TEST_F (ReverbPresets, InitButtonKeepsTheCaptionAndItemThreeClearsIt)
{
    // Everything INIT might touch is first moved away from its initial value, so each check below
    // sees a real change or a value that was deliberately kept.
    panel->stepPreset (1);
    reverb.deck1SendOn.store (true);
    reverb.bandLow.store (true);
    panel->powerButton.setToggleState (false, juce::sendNotificationSync);
    reverb.setDwell (0.9f);

    press (panel->initButton);
    EXPECT_EQ (panel->presetButton.getButtonText(), "BLACK ARK SPLASH");
    EXPECT_EQ (panel->currentPresetIndex, 2);
    // The tolerance is finer than a float's rounding: 0.7f widened to double is off by about
    // 1.2e-8 and would fail. The knob has to be set from a double.
    EXPECT_NEAR (panel->toneKnob->slider.getValue(), 0.7, 1e-9);
    EXPECT_FLOAT_EQ (reverb.damping.load(), 0.3f);
    EXPECT_FLOAT_EQ (reverb.roomSize.load(), 0.75f);
    EXPECT_FLOAT_EQ (reverb.width.load(), 0.9f);
    EXPECT_FLOAT_EQ (reverb.dispersion, 0.62f);
    EXPECT_FLOAT_EQ (reverb.dwell.load(), 0.9f) << "dwell is left alone";
    EXPECT_FALSE (reverb.deck1SendOn.load());
    EXPECT_FALSE (reverb.bandLow.load());
    EXPECT_FALSE (panel->bandLowButton.getToggleState());
    EXPECT_TRUE (reverb.enabled.load());
    EXPECT_TRUE (panel->powerButton.getToggleState());
    EXPECT_EQ (panel->getAlpha(), 1.0f);

    juce::Array<juce::File> none;
    // Menu item 3 also clears the name and the caption, but the index stays, so the arrows go on
    // from row 2.
    panel->handlePresetMenuResult (3, none);
    EXPECT_EQ (panel->presetButton.getButtonText(), "PRESET");
    EXPECT_TRUE (panel->currentPresetName.isEmpty());
    EXPECT_EQ (panel->currentPresetIndex, 2);
}

TEST_F (ReverbPresets, FileValuesAreHeldToTheirRangesBeforeAnyField)
{
    // The expected values after a read. The dispersion target is the held dispersion divided by
    // its maximum of 0.9, so 0.62 gives about 0.689.
    struct Case
    {
        const char* attributes;
        float room, damp, wet, width, dispersion, dispersionTarget, dwell;
    };
    // Too large or too small a number goes to the nearer end, such as wet 50 to 1 and damp -3 to
    // 0. A value that isn't finite takes the default instead: room "inf" gives 0.75 and not 1. A
    // missing attribute takes its default too.
    const Case cases[] = {
        { "dispersion=\"1.0\"", 0.75f, 0.3f, 0.45f, 0.9f, 0.9f, 1.0f, 0.35f },
        { "wet=\"50\" room=\"7\" damp=\"-3\" width=\"9\" dwell=\"4\"", 1.0f, 0.0f, 1.0f, 1.0f, 0.62f, 0.62f / 0.9f, 1.0f },
        { "wet=\"nan\" room=\"inf\" damp=\"-inf\" width=\"NaN\" dispersion=\"nan\" dwell=\"inf\"", 0.75f, 0.3f, 0.45f,
          0.9f, 0.62f, 0.62f / 0.9f, 0.35f },
    };
    // The processor keeps its state between cases, so a default has to be written and not just
    // left alone: the room of 1.0 from the second case must return to 0.75 in the third.
    for (const auto& c : cases)
        for (bool viaMenu : { false, true })
        {
            SCOPED_TRACE (juce::String (c.attributes) + (viaMenu ? " (menu)" : " (LOAD)"));
            const auto f = preset ("case.vxverb", c.attributes);
            if (viaMenu)
                panel->readSavedPreset (f);
            else
                panel->readPresetFile (f);
            EXPECT_FLOAT_EQ (reverb.roomSize.load(), c.room);
            // The decay amount is set along with the room size and has to match the held value,
            // not the raw one from the file.
            EXPECT_FLOAT_EQ (reverb.decayAmount.load(), c.room);
            EXPECT_FLOAT_EQ (reverb.damping.load(), c.damp);
            EXPECT_FLOAT_EQ (reverb.wetLevel.load(), c.wet);
            EXPECT_FLOAT_EQ (reverb.width.load(), c.width);
            EXPECT_FLOAT_EQ (reverb.dispersion, c.dispersion);
            EXPECT_FLOAT_EQ (reverb.dispersionAmount.load(), c.dispersionTarget);
            EXPECT_FLOAT_EQ (reverb.dwell.load(), c.dwell);
            EXPECT_EQ (panel->currentPresetName, "case");
        }

    // Saving a clamped dispersion writes what the processor holds.
    panel->readPresetFile (preset ("disp.vxverb", "dispersion=\"1.0\""));
    panel->writePresetFile (vxm::presetFolder().getChildFile ("again.vxverb"));
    const auto again = juce::parseXML (vxm::presetFolder().getChildFile ("again.vxverb"));
    ASSERT_NE (again, nullptr);
    EXPECT_FLOAT_EQ ((float) again->getDoubleAttribute ("dispersion"), 0.9f);
}

TEST_F (ReverbPresets, LoadReadsFlagsAndTheOutputFilter)
{
    // The bands start as the opposite of what a file without these attributes means, which is low
    // off with mid and top on. A reader that skipped missing flags would fail.
    reverb.bandLow.store (true);
    reverb.bandMid.store (false);
    reverb.bandTop.store (false);
    panel->readPresetFile (preset ("x.vxverb", "outFiltCutoff=\"10\" outFiltResonance=\"50\""));
    EXPECT_FALSE (reverb.bandLow.load());
    EXPECT_TRUE (reverb.bandMid.load());
    EXPECT_TRUE (reverb.bandTop.load());
    EXPECT_TRUE (panel->bandMidButton.getToggleState());
    EXPECT_FALSE (reverb.inputMuted.load());
    // 10 Hz is held to the lower limit of 38 Hz and a resonance of 50 to 10. The targets must
    // match, or the filter would move on to another value later.
    EXPECT_FLOAT_EQ (reverb.returnFilter.cutoffHz.load(), 38.0f);
    EXPECT_FLOAT_EQ (reverb.returnFilter.targetCutoff.load(), 38.0f);
    EXPECT_FLOAT_EQ (reverb.returnFilter.q.load(), 10.0f);
    EXPECT_FLOAT_EQ (reverb.returnFilter.targetQ.load(), 10.0f);
    EXPECT_TRUE (reverb.enabled.load());

    // "no" and "0" read as false, while " yes" with its leading space still reads as true. A
    // resonance of 0 is raised to the lower limit of 0.1.
    panel->readPresetFile (preset ("y.vxverb", "enabled=\"no\" bandLow=\" yes\" bandTop=\"0\" outFiltResonance=\"0\""));
    EXPECT_FALSE (reverb.enabled.load());
    EXPECT_FALSE (panel->powerButton.getToggleState());
    EXPECT_TRUE (reverb.bandLow.load());
    EXPECT_FALSE (reverb.bandTop.load());
    EXPECT_FLOAT_EQ (reverb.returnFilter.q.load(), 0.1f);

    // A lower-case root is read; another root or no XML changes nothing.
    panel->readPresetFile (preset ("lower.vxverb", "wet=\"0.2\"", "reverbpreset"));
    EXPECT_FLOAT_EQ (reverb.wetLevel.load(), 0.2f);
    EXPECT_EQ (panel->currentPresetName, "lower");
    // Both rejected files leave the wet level and the name from the last good one, so a file is
    // checked before anything from it is applied.
    panel->readPresetFile (preset ("delay.vxverb", "wet=\"0.9\"", "DelayPreset"));
    panel->readSavedPreset (writeText (vxm::presetFolder().getChildFile ("junk.vxverb"), "not xml"));
    EXPECT_FLOAT_EQ (reverb.wetLevel.load(), 0.2f);
    EXPECT_EQ (panel->currentPresetName, "lower");
}

TEST_F (ReverbPresets, MenuReaderSetsTheTankOnlyAndShowsTheName)
{
    // Low band, resonance and power are set to values that differ from the file's, which shows
    // that this reader passes over them.
    reverb.bandLow.store (true);
    reverb.returnFilter.setResonance (3.0f);
    panel->readSavedPreset (preset ("A Very Long Preset Name.vxverb",
                                    "damp=\"0.2\" bandLow=\"0\" outFiltResonance=\"0.5\" enabled=\"0\""));
    EXPECT_NEAR (panel->toneKnob->slider.getValue(), 0.8, 1e-6);
    EXPECT_TRUE (reverb.bandLow.load());
    EXPECT_TRUE (reverb.enabled.load());
    EXPECT_FLOAT_EQ (reverb.returnFilter.q.load(), 3.0f);
    EXPECT_EQ (panel->currentPresetName, "A Very Long Preset Name");
    // The caption is cut to 14 characters plus two dots, 16 in all, the length of "BLACK ARK
    // SPLASH", which is shown whole. The full name is kept separately.
    EXPECT_EQ (panel->presetButton.getButtonText(), "A Very Long Pr..");
    EXPECT_EQ (panel->currentPresetIndex, 1);
}

TEST_F (ReverbPresets, SaveThenLoadRestoresEveryValue)
{
    // The values and flags differ from the defaults of a read, so an attribute that got lost on
    // the way would show up as its default.
    auto& rf = reverb.returnFilter;
    reverb.setRoomSize (0.33f);
    reverb.setDamping (0.44f);
    reverb.setWetLevel (0.55f);
    reverb.setWidth (0.21f);
    reverb.setDispersion (0.4f);
    reverb.setDwell (0.66f);
    reverb.bandLow.store (true);
    reverb.bandMid.store (false);
    reverb.bandTop.store (true);
    reverb.enabled.store (false);
    rf.enabled.store (true);
    rf.highpass.store (true);
    // 330 Hz is a cutoff the dial itself produces. A corner between steps would be moved to the
    // nearest one by a panel refresh and would not come back exactly.
    rf.setCutoff (330.0f);
    rf.setResonance (2.5f);

    const auto f = vxm::presetFolder().getChildFile ("all.vxverb");
    panel->writePresetFile (f);
    const auto written = juce::parseXML (f);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getTagName(), "ReverbPreset");
    juce::StringArray names;
    for (int i = 0; i < written->getNumAttributes(); ++i)
        names.add (written->getAttributeName (i));
    // The attribute names and their order are fixed here as the file's format; renaming or moving
    // one fails this check.
    EXPECT_EQ (names.joinIntoString (","), "room,damp,wet,width,dispersion,dwell,bandLow,bandMid,bandTop,enabled,"
                                           "outFiltEnabled,outFiltHighPass,outFiltCutoff,outFiltResonance");
    EXPECT_TRUE (f.loadFileAsString().contains ("\r\n"));

    // A new processor and panel read the file, so nothing left over from the saving side can make
    // the checks pass.
    ReverbProcessor other;
    other.prepare (48000.0, 256);
    ReverbPanel otherPanel (other);
    otherPanel.readPresetFile (f);
    EXPECT_FLOAT_EQ (other.roomSize.load(), 0.33f);
    EXPECT_FLOAT_EQ (other.damping.load(), 0.44f);
    EXPECT_FLOAT_EQ (other.wetLevel.load(), 0.55f);
    EXPECT_FLOAT_EQ (other.width.load(), 0.21f);
    EXPECT_FLOAT_EQ (other.dispersion, 0.4f);
    EXPECT_FLOAT_EQ (other.dwell.load(), 0.66f);
    EXPECT_TRUE (other.bandLow.load());
    EXPECT_FALSE (other.bandMid.load());
    EXPECT_TRUE (other.bandTop.load());
    EXPECT_FALSE (other.enabled.load());
    EXPECT_TRUE (other.returnFilter.enabled.load());
    EXPECT_TRUE (other.returnFilter.highpass.load());
    EXPECT_FLOAT_EQ (other.returnFilter.cutoffHz.load(), 330.0f);
    EXPECT_FLOAT_EQ (other.returnFilter.q.load(), 2.5f);
    EXPECT_TRUE (otherPanel.highPassButton.getToggleState());
    EXPECT_EQ (otherPanel.currentPresetName, "all");
}

TEST_F (ReverbPresets, SavingUnderAnotherExtensionAsksBeforeReplacing)
{
    const auto dir = vxm::presetFolder();
    dir.createDirectory();
    // The extension is replaced and not added to: "MyPreset.txt" becomes "MyPreset.vxverb", and no
    // file appears under the chosen name.
    panel->writePresetFile (dir.getChildFile ("MyPreset.txt"));
    EXPECT_TRUE (dir.getChildFile ("MyPreset.vxverb").existsAsFile());
    EXPECT_FALSE (dir.getChildFile ("MyPreset.txt").exists());
    EXPECT_EQ (findAlert (vxm::presets::replaceAlertTitle), nullptr) << "nothing to replace, nothing asked";
    EXPECT_EQ (panel->presetButton.getButtonText(), "PRESET") << "saving changes no caption";

    // Now the renamed target exists: Cancel keeps it, Replace writes.
    reverb.setWetLevel (0.2f);
    // The call returns before the question is answered, so the write has to wait for the alert.
    // After Cancel the file still holds the 0.45 of the first save, although the processor is at
    // 0.2.
    panel->writePresetFile (dir.getChildFile ("MyPreset.txt"));
    ASSERT_TRUE (answerAlert (vxm::presets::replaceAlertTitle, "Cancel"));
    EXPECT_FLOAT_EQ ((float) juce::parseXML (dir.getChildFile ("MyPreset.vxverb"))->getDoubleAttribute ("wet"), 0.45f);

    panel->writePresetFile (dir.getChildFile ("MyPreset.txt"));
    ASSERT_TRUE (answerAlert (vxm::presets::replaceAlertTitle, "Replace"));
    EXPECT_FLOAT_EQ ((float) juce::parseXML (dir.getChildFile ("MyPreset.vxverb"))->getDoubleAttribute ("wet"), 0.2f);
    EXPECT_FALSE (dir.getChildFile ("MyPreset.txt").exists());
    // No temporary file may stay beside the preset once the replacement is done.
    EXPECT_FALSE (dir.getChildFile ("MyPreset.vxverb.tmp").exists());
}

TEST_F (ReverbPresets, AFailedSaveIsReported)
{
    // The chosen folder is a file: nothing can be written under it.
    const auto blocker = writeText (home.home().getChildFile ("blocker"), "x");
    panel->writePresetFile (blocker.getChildFile ("Name.vxverb"));
    // The answer succeeds only if the alert was shown, so this one line proves that the failure
    // was reported and that OK closes it.
    ASSERT_TRUE (answerAlert (vxm::presets::saveFailedAlertTitle, "OK"));
}

TEST_F (ReverbPresets, ChoosersRunWhatTheButtonsAndMenuItemsRun)
{
    // While this object lives, the panel's dialogs are recorded and answered by the script; its
    // destructor clears the factory again.
    ScriptedChoosers choosers;
    const auto dir = vxm::presetFolder();

    // The chosen name has no extension, so the save has to add it to reach "Chosen.vxverb".
    choosers.answer = dir.getChildFile ("Chosen");
    press (panel->saveButton);
    pump (50);
    // The count is asserted before the entry is used, since reading past the end of the vector
    // would be undefined. The pump above lets the posted answer arrive.
    ASSERT_EQ (choosers.made.size(), 1u);
    EXPECT_EQ (choosers.made[0].request.title, "Save Reverb Preset");
    EXPECT_EQ (choosers.made[0].request.folder, dir);
    EXPECT_EQ (choosers.made[0].request.pattern, "*.vxverb");
    EXPECT_TRUE (choosers.made[0].request.saving);
    EXPECT_TRUE (dir.getChildFile ("Chosen.vxverb").existsAsFile());

    preset ("Loaded.vxverb", "wet=\"0.1\"");
    choosers.answer = dir.getChildFile ("Loaded.vxverb");
    juce::Array<juce::File> listed;
    // Item 2 loads and item 1 saves. Both are fixed ids that refer to no listed file, so the empty
    // list is enough.
    panel->handlePresetMenuResult (2, listed);
    pump (50);
    ASSERT_EQ (choosers.made.size(), 2u);
    EXPECT_EQ (choosers.made[1].request.title, "Load Reverb Preset");
    EXPECT_FALSE (choosers.made[1].request.saving);
    EXPECT_FLOAT_EQ (reverb.wetLevel.load(), 0.1f);
    EXPECT_EQ (panel->presetButton.getButtonText(), "Loaded");

    // A cancelled dialog does nothing.
    choosers.answer = juce::File();
    panel->handlePresetMenuResult (1, listed);
    press (panel->loadButton);
    pump (50);
    // The two cancelled dialogs were still opened and recorded, which makes four. The folder keeps
    // its two files, "Chosen" and "Loaded", and the caption does not change.
    EXPECT_EQ (choosers.made.size(), 4u);
    EXPECT_EQ (vxm::listPresetFiles ("vxverb").size(), 2);
    EXPECT_EQ (panel->presetButton.getButtonText(), "Loaded");
}

TEST_F (ReverbPresets, ADialogOpensWhereTheLastPresetWasChosen)
{
    ScriptedChoosers choosers;
    // A folder other than the preset folder, so a remembered place can be told from the default
    // one.
    const auto elsewhere = home.home().getChildFile ("Shared Presets");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto shared = writeText (elsewhere.getChildFile ("Hall.vxverb"), "<ReverbPreset wet=\"0.2\"/>");

    choosers.answer = shared;
    press (panel->loadButton);
    pump (50);
    ASSERT_EQ (choosers.made.size(), 1u);
    // Nothing has been chosen yet, so the first dialog opens in the preset folder.
    EXPECT_EQ (choosers.made[0].request.folder, vxm::presetFolder());
    EXPECT_FLOAT_EQ (reverb.wetLevel.load(), 0.2f);

    choosers.answer = juce::File();
    // The folder is recorded when the dialog is made, so a cancelled one is enough. Loading and
    // saving share the memory: the file was loaded, yet the save dialog opens where it lay.
    press (panel->saveButton);
    pump (50);
    ASSERT_EQ (choosers.made.size(), 2u);
    EXPECT_EQ (choosers.made[1].request.folder, elsewhere);
}
