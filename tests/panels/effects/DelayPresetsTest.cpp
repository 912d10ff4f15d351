/*
 * Checks how DelayPanel steps through factory presets, writes and reads preset files, and acts on
 * its preset menu. Files are written to the preset folder, read back through the panel, and
 * compared with the values that reach the DelayProcessor and the controls. Two readers are
 * involved: readPresetFile() restores a whole file, while readSavedPreset(), used for the menu's
 * saved entries, takes six values and has defaults of its own. Menu results are ids that only make
 * sense together with the file list filled when the menu was built. Choosers are scripted, so no
 * dialog waits for a person.
 */
#include "panels/effects/DelayPanel.h"
#include "panels/effects/EffectPanelTestSupport.h"
#include "panels/effects/PresetTestSupport.h"

using namespace vxm::test;

namespace
{
// The panel has a default initialiser, so it is built before the constructor body prepares the
// processor and sets 120 BPM.
class DelayPresets : public LookTest
{
protected:
    DelayPresets()
    {
        delay.prepare (48000.0);
        tempo.bpm = 120.0;
    }
    // Runs while the members still exist, so open alerts are closed before the panel goes.
    ~DelayPresets() override { closeAlerts(); }

    // Writes a one-element XML file and returns it. The attribute text goes in verbatim, so
    // callers supply the quotes themselves, and another root name makes a file the readers should
    // refuse.
    juce::File preset (const juce::String& name, const juce::String& attributes,
                       const juce::String& root = "DelayPreset")
    {
        return writeText (vxm::presetFolder().getChildFile (name), "<" + root + " " + attributes + "/>");
    }

    // Declared first, so it is set up before the panel is built and is taken down after it.
    TempHome home;
    DelayProcessor delay;
    BpmSync tempo;
    std::unique_ptr<DelayPanel> panel = std::make_unique<DelayPanel> (delay, tempo);
};

// The order is part of the file format as tested: the names are compared as one joined string, so
// a new attribute in the writer needs a place here too.
const char* const allAttributes = "delayMs,feedback,mix,damp,output,division,hpFreq,hpOn,sandHOn,sandHRate,sandHDepth,"
                                  "bandLow,bandMid,bandTop,send1,send2,enabled,wowRate,wowDepth,flutterRate,"
                                  "flutterDepth,saturation,tapeLPFreq";
} // namespace

TEST_F (DelayPresets, ArrowsStepTheTwelveRowsFromRowZero)
{
    EXPECT_EQ (panel->currentPresetIndex, -1);
    // triggerClick() posts a message instead of calling the handler, so the queue has to run
    // before the result can be checked.
    panel->nextPresetButton.triggerClick();
    pump (20);
    // No preset is chosen at -1, but stepping counts from row 0: next gives 0 + 1 = 1, and row 0
    // is passed over on the first click.
    EXPECT_EQ (panel->currentPresetIndex, 1);
    EXPECT_EQ (panel->presetButton.getButtonText(), "1/8 DUB");
    EXPECT_FLOAT_EQ (delay.delayMs.load(), 214.0f);
    EXPECT_FLOAT_EQ (delay.feedback.load(), 0.45f);
    EXPECT_FLOAT_EQ (delay.mix.load(), 0.5f);
    EXPECT_FLOAT_EQ (delay.damp.load(), 0.4f);
    EXPECT_FLOAT_EQ (delay.output.load(), 1.0f);
    EXPECT_NEAR (panel->timeKnob->slider.getValue(), 214.0, 1e-9);
    // The processor holds floats and the slider a double. 0.4 picks up a tiny error on the way,
    // hence the wider tolerance; 214 is exact in both.
    EXPECT_NEAR (panel->toneKnob->slider.getValue(), 0.4, 1e-6);

    // A second panel on the same processor has its own index, which starts at -1 again. Stepping
    // back from row 0 wraps to 11, and one step forward wraps to 0.
    DelayPanel fresh (delay, tempo);
    fresh.prevPresetButton.triggerClick();
    pump (20);
    EXPECT_EQ (fresh.currentPresetIndex, 11);
    EXPECT_EQ (fresh.currentPresetName, "SIREN TAIL");
    fresh.stepPreset (1);
    EXPECT_EQ (fresh.currentPresetIndex, 0);
    EXPECT_EQ (fresh.presetButton.getButtonText(), "SLAPBACK");

    // A factory row sets its five values only.
    delay.sandHOn.store (true);
    delay.send1.store (true);
    fresh.loadFactoryPreset (10);
    EXPECT_FLOAT_EQ (delay.output.load(), 0.9f);
    EXPECT_TRUE (delay.sandHOn.load());
    EXPECT_TRUE (delay.send1.load());
    // Row numbers run from 0 to 11. One past each end must be ignored and leave row 10 selected.
    fresh.loadFactoryPreset (12);
    fresh.loadFactoryPreset (-1);
    EXPECT_EQ (fresh.currentPresetIndex, 10);
    EXPECT_EQ (fresh.prevPresetButton.getProperties()["midiParam"].toString(), "delay_preset_prev");
    EXPECT_EQ (fresh.nextPresetButton.getProperties()["midiParam"].toString(), "delay_preset_next");
}

TEST_F (DelayPresets, InitClearsTheNameAndKeepsTheIndex)
{
    // Moves values, division, a send and the power button away from their defaults first, so that
    // each check after INIT shows a real reset.
    panel->loadFactoryPreset (4);
    panel->setTimeSyncMode (false);
    panel->divisionBox.setSelectedId (3, juce::dontSendNotification);
    delay.send2.store (true);
    panel->onButton.setToggleState (false, juce::sendNotificationSync);
    juce::Array<juce::File> none;
    // Id 3 is the INIT entry. It doesn't touch the file list, so an empty one will do.
    panel->handlePresetMenuResult (3, none);
    EXPECT_EQ (panel->presetButton.getButtonText(), "PRESET");
    EXPECT_TRUE (panel->currentPresetName.isEmpty());
    EXPECT_EQ (panel->currentPresetIndex, 4);
    EXPECT_FLOAT_EQ (delay.delayMs.load(), 375.0f);
    EXPECT_FLOAT_EQ (delay.feedback.load(), 0.31f);
    EXPECT_NEAR (panel->timeKnob->slider.getValue(), 375.0, 1e-9);
    EXPECT_NEAR (panel->feedbackKnob->slider.getValue(), 0.31, 1e-6);
    EXPECT_EQ (panel->divisionBox.getSelectedId(), 12);
    EXPECT_TRUE (panel->onButton.getToggleState());
    EXPECT_TRUE (delay.enabled.load());
    EXPECT_FALSE (panel->send2Button.getToggleState());
    EXPECT_EQ (panel->getAlpha(), 1.0f);

    // Because INIT kept index 4, the next arrow goes on to 5 instead of starting over from row 0.
    panel->nextPresetButton.triggerClick();
    pump (20);
    EXPECT_EQ (panel->currentPresetIndex, 5);
}

TEST_F (DelayPresets, TheFileHoldsTwentyThreeAttributesInOrder)
{
    // The name is given without an extension; the writer adds "vxdelay", and the file is looked up
    // under that name below.
    const auto f = vxm::presetFolder().getChildFile ("order");
    panel->writePresetFile (f);
    const auto written = juce::parseXML (f.withFileExtension ("vxdelay"));
    // parseXML() returns null for a missing or broken file. ASSERT ends the test there, before the
    // pointer is used.
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getTagName(), "DelayPreset");
    juce::StringArray names;
    for (int i = 0; i < written->getNumAttributes(); ++i)
        names.add (written->getAttributeName (i));
    EXPECT_EQ (names.joinIntoString (","), allAttributes);
    // 0.31 is stored as a float and written with the digits of a double, which exposes the nearest
    // float value. The text still reads back to the same float.
    EXPECT_EQ (written->getStringAttribute ("feedback"), "0.3100000023841858");
    EXPECT_EQ (written->getStringAttribute ("delayMs"), "375.0");
    EXPECT_EQ (written->getStringAttribute ("division"), "12");
    EXPECT_EQ (written->getStringAttribute ("enabled"), "1");
    EXPECT_EQ (written->getStringAttribute ("send1"), "0");
}

TEST_F (DelayPresets, AnEmptyRootGivesEachReadersDefaults)
{
    const auto f = preset ("empty.vxdelay", "");
    // Values are moved off their defaults, so a reader that merely skipped missing attributes
    // would be caught.
    delay.setTime (900.0f);
    delay.bandLow.store (true);
    delay.enabled.store (false);
    panel->readPresetFile (f);
    pump (50);
    EXPECT_FLOAT_EQ (delay.delayMs.load(), 375.0f);
    EXPECT_FLOAT_EQ (delay.feedback.load(), 0.31f);
    EXPECT_FLOAT_EQ (delay.mix.load(), 1.0f);
    EXPECT_FLOAT_EQ (delay.damp.load(), 0.0f);
    EXPECT_FLOAT_EQ (delay.output.load(), 1.0f);
    EXPECT_EQ (panel->divisionBox.getSelectedId(), 12);
    EXPECT_TRUE (delay.enabled.load());
    EXPECT_FALSE (delay.bandLow.load());
    EXPECT_TRUE (delay.bandMid.load());
    EXPECT_TRUE (delay.bandTop.load());
    EXPECT_EQ (panel->presetButton.getButtonText(), "empty");

    delay.setTime (900.0f);
    delay.mix.store (0.9f);
    delay.bandLow.store (true);
    delay.enabled.store (false);
    delay.wowRate.store (2.5f);
    // The same empty file through the menu's reader gives other defaults: feedback 0.314 instead
    // of 0.31, mix 0.4 instead of 1, division 8 instead of 12. The two sets must not be merged
    // without changing what old files sound like.
    panel->readSavedPreset (f);
    pump (50);
    EXPECT_FLOAT_EQ (delay.delayMs.load(), 375.0f);
    EXPECT_FLOAT_EQ (delay.feedback.load(), 0.314f);
    EXPECT_FLOAT_EQ (delay.mix.load(), 0.4f);
    EXPECT_FLOAT_EQ (delay.damp.load(), 0.0f);
    EXPECT_FLOAT_EQ (delay.output.load(), 1.0f);
    EXPECT_EQ (panel->divisionBox.getSelectedId(), 8);
    EXPECT_TRUE (delay.bandLow.load()) << "the menu reads six values only";
    EXPECT_FALSE (delay.enabled.load());
    EXPECT_FLOAT_EQ (delay.wowRate.load(), 2.5f);
    EXPECT_NEAR (panel->wetKnob->slider.getValue(), 0.4, 1e-6);
}

TEST_F (DelayPresets, SaveThenLoadRestoresEveryValue)
{
    auto& d = delay;
    d.setTime (612.0f);
    d.setFeedback (0.77f);
    d.mix.store (0.66f);
    d.damp.store (0.35f);
    d.output.store (0.8f);
    panel->divisionBox.setSelectedId (5, juce::dontSendNotification);
    d.bandLow.store (true);
    d.bandMid.store (false);
    d.bandTop.store (true);
    // The band flags are stored directly, so the filter has to be updated by hand once the three
    // are set; hpFreq and hpOn are compared after the load.
    d.updateBandFilter();
    d.sandHOn.store (true);
    d.sandHRate.store (7.5f);
    d.sandHDepth.store (240.0f);
    d.send1.store (true);
    d.send2.store (false);
    d.enabled.store (false);
    d.wowRate.store (1.25f);
    d.wowDepth.store (1.5f);
    d.flutterRate.store (11.0f);
    d.flutterDepth.store (0.3f);
    d.saturation.store (3.1f);
    d.tapeLPFreq.store (9000.0f);

    const auto f = vxm::presetFolder().getChildFile ("all.vxdelay");
    panel->writePresetFile (f);

    // A separate processor makes sure that the values can have come only through the file. It is
    // declared before its panel and so outlives it.
    DelayProcessor o;
    o.prepare (48000.0);
    DelayPanel other (o, tempo);
    other.readPresetFile (f);
    pump (50);
    EXPECT_FLOAT_EQ (o.delayMs.load(), 612.0f);
    EXPECT_FLOAT_EQ (o.feedback.load(), 0.77f);
    EXPECT_FLOAT_EQ (o.mix.load(), 0.66f);
    EXPECT_FLOAT_EQ (o.damp.load(), 0.35f);
    EXPECT_FLOAT_EQ (o.output.load(), 0.8f);
    EXPECT_EQ (other.divisionBox.getSelectedId(), 5);
    EXPECT_FLOAT_EQ (o.hpFreq.load(), d.hpFreq.load());
    EXPECT_EQ (o.hpOn.load(), d.hpOn.load());
    EXPECT_TRUE (o.sandHOn.load());
    EXPECT_FLOAT_EQ (o.sandHRate.load(), 7.5f);
    EXPECT_FLOAT_EQ (o.sandHDepth.load(), 240.0f);
    EXPECT_TRUE (o.bandLow.load());
    EXPECT_FALSE (o.bandMid.load());
    EXPECT_TRUE (o.bandTop.load());
    EXPECT_TRUE (o.send1.load());
    EXPECT_FALSE (o.send2.load());
    EXPECT_FALSE (o.enabled.load());
    EXPECT_FLOAT_EQ (o.wowRate.load(), 1.25f);
    EXPECT_FLOAT_EQ (o.wowDepth.load(), 1.5f);
    EXPECT_FLOAT_EQ (o.flutterRate.load(), 11.0f);
    EXPECT_FLOAT_EQ (o.flutterDepth.load(), 0.3f);
    EXPECT_FLOAT_EQ (o.saturation.load(), 3.1f);
    EXPECT_FLOAT_EQ (o.tapeLPFreq.load(), 9000.0f);
    // The controls have to follow the loaded values too, not just the processor.
    EXPECT_TRUE (other.sandHButton.getToggleState());
    EXPECT_FALSE (other.onButton.getToggleState());
    EXPECT_NEAR (other.feedbackKnob->slider.getValue(), 0.77, 1e-6);
    EXPECT_EQ (other.currentPresetName, "all");
}

TEST_F (DelayPresets, FileValuesAreHeldToTheirRanges)
{
    // Finite values out of range go to the nearest limit: 1e9 ms becomes 2000, feedback 9 becomes
    // 1.15 and division 40 becomes 19. A NaN has no nearest limit and falls back to the default,
    // as with wowDepth at 0.4.
    panel->readPresetFile (preset ("wild.vxdelay",
                                   "delayMs=\"1e9\" feedback=\"9\" mix=\"50\" damp=\"-2\" output=\"inf\" division=\"40\" "
                                   "hpFreq=\"1\" sandHRate=\"0\" sandHDepth=\"9999\" wowRate=\"-1\" wowDepth=\"nan\" "
                                   "flutterRate=\"99\" flutterDepth=\"7\" saturation=\"-inf\" tapeLPFreq=\"5\""));
    pump (50);
    EXPECT_FLOAT_EQ (delay.delayMs.load(), 2000.0f);
    EXPECT_FLOAT_EQ (delay.feedback.load(), 1.15f);
    EXPECT_FLOAT_EQ (delay.mix.load(), 1.0f);
    EXPECT_FLOAT_EQ (delay.damp.load(), 0.0f);
    EXPECT_FLOAT_EQ (delay.output.load(), 1.0f);
    EXPECT_EQ (panel->divisionBox.getSelectedId(), 19);
    EXPECT_FLOAT_EQ (delay.sandHRate.load(), 0.1f);
    EXPECT_FLOAT_EQ (delay.sandHDepth.load(), 500.0f);
    EXPECT_FLOAT_EQ (delay.wowRate.load(), 0.0f);
    EXPECT_FLOAT_EQ (delay.wowDepth.load(), 0.4f);
    EXPECT_FLOAT_EQ (delay.flutterRate.load(), 15.0f);
    EXPECT_FLOAT_EQ (delay.flutterDepth.load(), 0.5f);
    EXPECT_FLOAT_EQ (delay.saturation.load(), 1.5f);
    EXPECT_FLOAT_EQ (delay.tapeLPFreq.load(), 1000.0f);

    // An infinity counts as no number here: feedback "-inf" gives the default 0.314, not a lower
    // limit. A finite -4 for mix is still held to 0.
    panel->readSavedPreset (preset ("wild2.vxdelay", "delayMs=\"nan\" feedback=\"-inf\" mix=\"-4\" output=\"3\""));
    EXPECT_FLOAT_EQ (delay.delayMs.load(), 375.0f);
    EXPECT_FLOAT_EQ (delay.feedback.load(), 0.314f);
    EXPECT_FLOAT_EQ (delay.mix.load(), 0.0f);
    EXPECT_FLOAT_EQ (delay.output.load(), 1.0f);

    // "division" through LOAD is the text's leading integer.
    panel->readPresetFile (preset ("div.vxdelay", "division=\"7 beats\""));
    EXPECT_EQ (panel->divisionBox.getSelectedId(), 7);
    // Other roots are ignored; a lower-case root is read.
    panel->readPresetFile (preset ("reverb.vxdelay", "delayMs=\"50\"", "ReverbPreset"));
    // 375 was left by the file before, which had no delayMs and so gave the default. Had the
    // reverb file been read, this would be 50.
    EXPECT_FLOAT_EQ (delay.delayMs.load(), 375.0f);
    panel->readPresetFile (preset ("lower.vxdelay", "delayMs=\"50\"", "delaypreset"));
    EXPECT_FLOAT_EQ (delay.delayMs.load(), 50.0f);
}

TEST_F (DelayPresets, LongNamesAreShortenedOnTheButton)
{
    // Nineteen characters are cut to fourteen plus two dots, sixteen in total. The full name is
    // kept in currentPresetName; only the button text is shortened.
    panel->readPresetFile (preset ("Nineteen Characters.vxdelay", ""));
    EXPECT_EQ (panel->currentPresetName, "Nineteen Characters");
    EXPECT_EQ (panel->presetButton.getButtonText(), "Nineteen Chara..");
    // Exactly sixteen characters still fit, so this name is the longest that stays whole.
    panel->readSavedPreset (preset ("Sixteen Chars OK.vxdelay", ""));
    EXPECT_EQ (panel->presetButton.getButtonText(), "Sixteen Chars OK");
}

TEST_F (DelayPresets, MenuReachesTheChoosersAndTheCapturedFiles)
{
    ScriptedChoosers choosers;
    // Written in the order b, A; the menu has to list A first, so the order of creation doesn't
    // count.
    preset ("b.vxdelay", "delayMs=\"222\"");
    preset ("A.vxdelay", "delayMs=\"111\"");
    juce::Array<juce::File> listed;
    const auto menu = panel->buildPresetMenu (listed);
    ASSERT_EQ (listed.size(), 2);

    const auto lines = linesOf (menu);
    // Turns each menu line into a short token: "-" for a separator, [..] for a header, {..} for a
    // submenu, otherwise the id and the text. The whole menu can then be compared as one string.
    juce::StringArray shape;
    for (const auto& l : lines)
        shape.add (l.separator ? "-" : l.header ? "[" + l.text + "]" : l.submenu ? "{" + l.text + "}"
                                                                                 : juce::String (l.id) + " " + l.text);
    EXPECT_EQ (shape.joinIntoString ("|"), "1 Save Preset...|2 Load Preset...|-|3 Reset to Default (INIT)|-|"
                                           "{Factory Presets}|-|[Saved Presets]|100 A|101 b|-|{Delete Preset}");
    const auto factory = linesOf (*submenuOf (menu, "Factory Presets"));
    ASSERT_EQ (factory.size(), 12u);
    // Each group counts from its own base: saved presets from 100, deletions from 600, factory
    // rows from 800. The offset is the index into the list, so 601 and 101 both mean "b".
    EXPECT_EQ (factory[0].id, 800);
    EXPECT_EQ (factory[11].id, 811);
    EXPECT_EQ (factory[11].text, "SIREN TAIL");
    const auto deletes = linesOf (*submenuOf (menu, "Delete Preset"));
    ASSERT_EQ (deletes.size(), 2u);
    EXPECT_EQ (deletes[1].id, 601);
    EXPECT_EQ (deletes[1].text, "b");

    // The result is read against the list taken with the menu.
    listed[0].deleteFile();
    panel->handlePresetMenuResult (100, listed);
    EXPECT_EQ (panel->presetButton.getButtonText(), "PRESET") << "a vanished file is ignored";
    panel->handlePresetMenuResult (101, listed);
    EXPECT_FLOAT_EQ (delay.delayMs.load(), 222.0f);
    panel->handlePresetMenuResult (805, listed);
    EXPECT_EQ (panel->currentPresetName, "SPACE DUB");
    // 102 is one past the two listed files, and 0 is what a popup menu returns when it is
    // dismissed. Neither may change the preset.
    panel->handlePresetMenuResult (102, listed);
    panel->handlePresetMenuResult (0, listed);
    EXPECT_EQ (panel->currentPresetName, "SPACE DUB");

    // The answer is set before the chooser opens, because the scripted chooser replies with
    // whatever is stored there.
    choosers.answer = vxm::presetFolder().getChildFile ("b.vxdelay");
    panel->handlePresetMenuResult (2, listed);
    pump (50);
    ASSERT_EQ (choosers.made.size(), 1u);
    EXPECT_EQ (choosers.made[0].request.title, "Load Delay Preset");
    EXPECT_EQ (choosers.made[0].request.pattern, "*.vxdelay");
    EXPECT_EQ (panel->currentPresetName, "b");
    // The chosen ".txt" extension is replaced, not kept, so the saved file matches the "*.vxdelay"
    // pattern that LOAD offers.
    choosers.answer = vxm::presetFolder().getChildFile ("new.txt");
    press (panel->saveButton);
    pump (50);
    EXPECT_EQ (choosers.made[1].request.title, "Save Delay Preset");
    EXPECT_TRUE (vxm::presetFolder().getChildFile ("new.vxdelay").existsAsFile());
}
