/*
 * Checks that factory rows, INIT, preset files and menu results reach both the EQ processor and
 * the panel's controls. A change enters through a button, a menu id or a file. The tests then read
 * the processor's fields next to the sliders, toggles and preset text, so a change that reaches
 * just one side fails. One preset index serves both the parametric and the graphic table, which
 * makes the mode at the moment of a step decisive. Preset files go to a temporary home, and button
 * clicks need the message loop pumped before their effect can be read.
 */
#include "panels/effects/EQPanelTestSupport.h"
#include "panels/effects/PresetTestSupport.h"
#include "support/EngineHarness.h"
#include "support/RealtimeRender.h"

#include <atomic>
#include <thread>

using namespace vxm::test;

namespace
{
class EQPresets : public EQPanelTest
{
protected:
    // This body runs before home and the base fixture are destroyed, so alerts are closed while
    // both still exist.
    ~EQPresets() override { closeAlerts(); }

    // Writes one self-closing element into the preset folder. The attributes are pasted in as they
    // stand, so a caller supplies its own quoting. The file name without its extension later
    // serves as the preset's shown name.
    juce::File preset (const juce::String& name, const juce::String& attributes, const juce::String& root = "EQPreset")
    {
        return writeText (vxm::presetFolder().getChildFile (name), "<" + root + " " + attributes + "/>");
    }

    // Reads the slider, not the processor, so a test can tell that the control followed the gain.
    float graphicGain (int j) const { return (float) panel->graphicSliders[(size_t) j]->getValue(); }

    TempHome home;
};
} // namespace

TEST_F (EQPresets, ArrowsStepTheTableOfTheModeShown)
{
    expand (true);
    // triggerClick posts its click as a message, so nothing has changed until the queue is pumped.
    panel->nextPresetButton.triggerClick();
    pumpEq (20);
    EXPECT_EQ (panel->currentPresetIndex, 1);
    EXPECT_EQ (panel->currentPresetName, "Soundsystem (Dub Heavy)");
    // The name is longer than sixteen characters, so the button shows its first fourteen and two
    // dots, while currentPresetName keeps it whole.
    EXPECT_EQ (panel->presetButton.getButtonText(), "Soundsystem (D..");
    EXPECT_FLOAT_EQ (eq.graphicGains[0], 3.0f);
    EXPECT_FLOAT_EQ (eq.graphicGains[10], -1.0f);
    EXPECT_FLOAT_EQ (graphicGain (2), 5.0f);
    // Graphic bands come after the parametric ones in this numbering, so graphic band j is asked
    // for as numParametric + j.
    EXPECT_TRUE (eq.isBandActive (EQProcessor::numParametric + 0));

    // A second panel on the same processor has not stepped yet. One step back wraps to the last of
    // the sixteen graphic rows, index 15.
    EQPanel fresh (eq);
    fresh.graphicClicked();
    fresh.stepPreset (-1);
    EXPECT_EQ (fresh.currentPresetIndex, 15);
    EXPECT_EQ (fresh.currentPresetName, "Late Night Mellow");

    // Parametric row 13, then GRAPHIC: the next arrow takes graphic row 14.
    panel->handlePresetMenuResult (863, {});
    // Id 863 is parametric row 863 - 850 = 13. Choosing it leaves graphic mode in the panel, the
    // processor and the toggle together.
    EXPECT_FALSE (panel->graphicMode);
    EXPECT_FALSE (eq.graphicMode);
    EXPECT_TRUE (panel->parametricButton.getToggleState());
    EXPECT_EQ (panel->currentPresetName, "Crystal Top");
    EXPECT_FLOAT_EQ (eq.bands[7].freqHz, 15000.0f);
    EXPECT_FLOAT_EQ (eq.bands[7].gainDb, 4.0f);
    EXPECT_FLOAT_EQ (eq.bands[1].q, 0.9f);
    panel->graphicClicked();
    // Row 13 is the last of the fourteen parametric rows, so reaching 14 shows that the step is
    // measured against the graphic table, chosen by the mode now shown.
    panel->stepPreset (1);
    EXPECT_TRUE (panel->graphicMode);
    EXPECT_EQ (panel->currentPresetIndex, 14);
    EXPECT_EQ (panel->currentPresetName, "Dance Hall Air");

    // The first argument picks the graphic table. Its rows end at 15 and the parametric ones at
    // 13, so both calls are one past the end and must leave the index at 14.
    panel->applyFactoryPreset (true, 16);
    panel->applyFactoryPreset (false, 14);
    EXPECT_EQ (panel->currentPresetIndex, 14);
}

TEST_F (EQPresets, AParametricRowSwitchesEveryBandOn)
{
    expand();
    // The synchronous notification runs the button's handler before the next line reads the
    // processor.
    panel->bands[3].onButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (eq.bands[3].enabled);
    // Id 851 is parametric row 1. A row sets gain and Q and also switches the band back on, or a
    // band turned off earlier would leave a hole in the curve.
    panel->handlePresetMenuResult (851, {});
    EXPECT_TRUE (panel->bands[3].onButton.getToggleState());
    EXPECT_TRUE (eq.bands[3].enabled);
    EXPECT_FLOAT_EQ (eq.bands[3].gainDb, -1.5f);
    EXPECT_FLOAT_EQ (eq.bands[3].q, 1.2f);
    EXPECT_TRUE (eq.isBandActive (3));
}

TEST_F (EQPresets, InitWorksInTheModeItFinds)
{
    expand (true);
    panel->applyFactoryPreset (true, 3);
    panel->powerButton.setToggleState (false, juce::sendNotificationSync);
    // Written straight to the processor as a marker: INIT in graphic mode must leave the
    // parametric bands alone.
    eq.bands[2].gainDb = 5.0f;
    panel->initButton.triggerClick();
    pumpEq (20);
    for (int j = 0; j < EQProcessor::numGraphic; ++j)
        EXPECT_EQ (eq.graphicGains[(size_t) j], 0.0f);
    EXPECT_EQ (panel->graphicValueLabels[4]->getText(), "0.0");
    EXPECT_FALSE (eq.enabled.load()) << "INIT in GRAPHIC leaves a switched-off EQ off";
    EXPECT_FLOAT_EQ (eq.bands[2].gainDb, 5.0f);
    // INIT clears the shown name but keeps the row index, so the button falls back to its plain
    // caption while the index stays at 3.
    EXPECT_EQ (panel->presetButton.getButtonText(), "PRESET");
    EXPECT_EQ (panel->currentPresetIndex, 3);

    // A parametric row also changes the mode, so the reset below takes the other branch. That
    // branch restores gain, frequency and Q and turns the EQ on again, unlike the graphic one.
    panel->applyFactoryPreset (false, 6);
    panel->powerButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (panel->getAlpha(), 0.4f);
    // Menu id 3 is the reset entry.
    panel->handlePresetMenuResult (3, {});
    for (int i = 0; i < EQProcessor::numParametric; ++i)
    {
        EXPECT_EQ (eq.bands[(size_t) i].gainDb, 0.0f);
        EXPECT_FLOAT_EQ (eq.bands[(size_t) i].freqHz, parametricBandTable[(size_t) i].defaultHz);
        EXPECT_FLOAT_EQ (eq.bands[(size_t) i].q, 0.707f);
    }
    EXPECT_EQ (panel->bands[0].gainValueLabel.getText(), "+0.0 dB");
    EXPECT_TRUE (eq.enabled.load());
    EXPECT_TRUE (panel->powerButton.getToggleState());
    EXPECT_EQ (panel->getAlpha(), 1.0f);
    EXPECT_EQ (panel->currentPresetName, "");
}

TEST_F (EQPresets, TheModeIsGraphicOnlyWhenSpelledExactly)
{
    expand();
    // Parametric row 1 puts band 0 at +3 dB, a value the graphic file below must not disturb.
    panel->applyFactoryPreset (false, 1);
    panel->readPresetFile (preset ("g.eqpreset", "mode=\"graphic\" g0=\"4\" g30=\"-6.5\""));
    EXPECT_TRUE (panel->graphicMode);
    EXPECT_TRUE (eq.graphicMode);
    EXPECT_TRUE (panel->graphicButton.getToggleState());
    EXPECT_FLOAT_EQ (eq.graphicGains[0], 4.0f);
    EXPECT_FLOAT_EQ (eq.graphicGains[30], -6.5f);
    // The file has no g15, and a missing graphic gain reads as 0 dB.
    EXPECT_FLOAT_EQ (eq.graphicGains[15], 0.0f);
    EXPECT_FLOAT_EQ (eq.bands[0].gainDb, 3.0f) << "a graphic file leaves the parametric bands";
    EXPECT_EQ (panel->presetButton.getButtonText(), "g");

    // The comparison is case-sensitive, and a spelling other than "graphic", or no mode at all, is
    // taken as parametric.
    for (auto* mode : { "mode=\"Graphic\"", "mode=\"GRAPHIC\"", "" })
    {
        SCOPED_TRACE (mode);
        // Each pass starts from graphic mode, otherwise the switch to parametric could not be seen
        // after the first.
        panel->graphicClicked();
        panel->readPresetFile (preset ("p.eqpreset", juce::String (mode) + " g0=\"4\" gain0=\"2\""));
        EXPECT_FALSE (panel->graphicMode);
        EXPECT_FALSE (eq.graphicMode);
        // The file carries both g0 and gain0; in parametric mode gain0 is the one that counts,
        // giving 2 and not 4.
        EXPECT_FLOAT_EQ (eq.bands[0].gainDb, 2.0f);
        EXPECT_FLOAT_EQ (eq.bands[1].gainDb, 0.0f);
    }
}

TEST_F (EQPresets, LoadReadsEveryBandAttributeAndTheMenuOnlyGainAndFrequency)
{
    expand();
    // Q is set in the processor and on the slider alike, so the two agree before the file is read.
    eq.bands[3].q = 2.0f;
    panel->bands[3].qSlider.setValue (2.0, juce::sendNotificationSync);
    const auto f = preset ("band3.eqpreset", "mode=\"parametric\" gain3=\"6\" freq3=\"150\" q3=\"4\" en3=\"0\"");

    // The saved-preset path takes gain and frequency only. The file's q3 of 4 and en3 of 0 are
    // passed over, so Q stays 2 and the band stays on.
    panel->readSavedPreset (f);
    EXPECT_FLOAT_EQ (eq.bands[3].gainDb, 6.0f);
    EXPECT_FLOAT_EQ (eq.bands[3].freqHz, 150.0f);
    EXPECT_FLOAT_EQ (eq.bands[3].q, 2.0f);
    EXPECT_TRUE (eq.bands[3].enabled);
    EXPECT_TRUE (panel->bands[3].onButton.getToggleState());
    EXPECT_NEAR (panel->bands[3].qSlider.getValue(), 2.0, 1e-9);
    // Without freq attributes each band keeps its frequency.
    EXPECT_FLOAT_EQ (eq.bands[5].freqHz, 2200.0f);

    // The Load path takes the same file whole, so Q becomes 4 and the band goes off.
    panel->readPresetFile (f);
    EXPECT_FLOAT_EQ (eq.bands[3].q, 4.0f);
    EXPECT_NEAR (panel->bands[3].qSlider.getValue(), 4.0, 1e-9);
    EXPECT_FALSE (eq.bands[3].enabled);
    EXPECT_FALSE (panel->bands[3].onButton.getToggleState());
    // A gain of 6 dB does not make the band active while it is switched off.
    EXPECT_FALSE (eq.isBandActive (3));
    EXPECT_FLOAT_EQ (eq.bands[4].q, 0.707f) << "a missing q reads 0.707";
    EXPECT_TRUE (eq.bands[4].enabled) << "a missing en reads on";
    // A file is not a factory row, so the index is set to -1.
    EXPECT_EQ (panel->currentPresetIndex, -1);
}

TEST_F (EQPresets, FileValuesAreHeldToTheControlRanges)
{
    expand();
    panel->readPresetFile (preset ("wild.eqpreset", "gain0=\"50\" freq0=\"1e6\" q0=\"0\" gain1=\"nan\" freq1=\"inf\" "
                                                    "q1=\"-inf\" gain2=\"-99\" freq2=\"1\" q2=\"1000\""));
    // Finite values are clamped to each control's own range: gain 50 becomes 12, and Q 0 becomes
    // 0.1. The frequency 1e6 drops to band 0's upper limit of 90, while band 2's 1 rises to its
    // lower limit, also 90.
    EXPECT_FLOAT_EQ (eq.bands[0].gainDb, 12.0f);
    EXPECT_FLOAT_EQ (eq.bands[0].freqHz, 90.0f);
    EXPECT_FLOAT_EQ (eq.bands[0].q, 0.1f);
    // Values that are not finite are not clamped but treated as absent, so a NaN gain gives 0 dB
    // and an infinite Q gives 0.707.
    EXPECT_FLOAT_EQ (eq.bands[1].gainDb, 0.0f);
    EXPECT_FLOAT_EQ (eq.bands[1].freqHz, 52.0f) << "infinite reads as missing: the knob's value";
    EXPECT_FLOAT_EQ (eq.bands[1].q, 0.707f);
    EXPECT_FLOAT_EQ (eq.bands[2].gainDb, -12.0f);
    EXPECT_FLOAT_EQ (eq.bands[2].freqHz, 90.0f);
    EXPECT_FLOAT_EQ (eq.bands[2].q, 10.0f);

    // The saved-preset path holds graphic gains to the same limits: 40 becomes 12, and the two
    // non-finite values become 0.
    panel->readSavedPreset (preset ("wildg.eqpreset", "mode=\"graphic\" g3=\"40\" g4=\"-inf\" g5=\"nan\""));
    EXPECT_FLOAT_EQ (eq.graphicGains[3], 12.0f);
    EXPECT_FLOAT_EQ (eq.graphicGains[4], 0.0f);
    EXPECT_FLOAT_EQ (eq.graphicGains[5], 0.0f);
}

TEST_F (EQPresets, OnlyEqFilesAreRead)
{
    expand();
    // Gives band 0 a known +3 dB and the panel a name, so that a rejected file can be seen to have
    // changed neither.
    panel->applyFactoryPreset (false, 1);
    panel->readPresetFile (preset ("reverb.eqpreset", "room=\"0.5\"", "ReverbPreset"));
    panel->readSavedPreset (preset ("delay.eqpreset", "delayMs=\"300\"", "DelayPreset"));
    panel->readPresetFile (writeText (vxm::presetFolder().getChildFile ("junk.eqpreset"), "junk"));
    EXPECT_FLOAT_EQ (eq.bands[0].gainDb, 3.0f) << "a foreign file flattens nothing";
    EXPECT_EQ (panel->currentPresetName, "Soundsystem Master");

    // The root element's name is matched without regard to case, unlike the value of mode.
    panel->readPresetFile (preset ("lower.eqpreset", "gain0=\"-2\"", "eqpreset"));
    EXPECT_FLOAT_EQ (eq.bands[0].gainDb, -2.0f);
}

TEST_F (EQPresets, SaveThenLoadRestoresEachFormat)
{
    // Graphic.
    expand (true);
    // Each band gets its own gain, from -12 dB at band 0 to 10.5 dB at band 30, so swapped or
    // shifted bands would show.
    for (int j = 0; j < EQProcessor::numGraphic; ++j)
        panel->graphicSliders[(size_t) j]->setValue (-12.0 + 0.75 * j, juce::sendNotificationSync);
    const auto g = vxm::presetFolder().getChildFile ("graphic.eqpreset");
    panel->writePresetFile (g);
    auto xml = juce::parseXML (g);
    ASSERT_NE (xml, nullptr);
    // One mode attribute and 31 gains make 32, which puts g30 at index 31.
    EXPECT_EQ (xml->getNumAttributes(), 32);
    EXPECT_EQ (xml->getAttributeName (0), "mode");
    EXPECT_EQ (xml->getStringAttribute ("mode"), "graphic");
    EXPECT_EQ (xml->getAttributeName (31), "g30");

    // Parametric, with one band off.
    panel->parametricClicked();
    for (int i = 0; i < EQProcessor::numParametric; ++i)
    {
        auto& b = panel->bands[(size_t) i];
        b.gainSlider.setValue (-6.0 + i, juce::sendNotificationSync);
        // Frequency ranges differ from band to band, so the value is offset from the slider's own
        // minimum.
        b.freqSlider.setValue (b.freqSlider.getMinimum() + 5.0 + i, juce::sendNotificationSync);
        b.qSlider.setValue (0.5 + 0.25 * i, juce::sendNotificationSync);
    }
    panel->bands[6].onButton.setToggleState (false, juce::sendNotificationSync);
    const auto p = vxm::presetFolder().getChildFile ("parametric.eqpreset");
    panel->writePresetFile (p);
    xml = juce::parseXML (p);
    ASSERT_NE (xml, nullptr);
    juce::StringArray names;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        names.add (xml->getAttributeName (i));
    // The order is part of the check: mode first, then gain, freq, q and en for each band in turn.
    juce::StringArray expected { "mode" };
    for (int i = 0; i < EQProcessor::numParametric; ++i)
        for (auto* a : { "gain", "freq", "q", "en" })
            expected.add (a + juce::String (i));
    EXPECT_EQ (names, expected);
    EXPECT_EQ (xml->getStringAttribute ("en6"), "0");

    // A separate processor and panel do the loading, so values left in the first pair cannot make
    // the test pass.
    EQProcessor other;
    other.prepare (48000.0);
    EQPanel otherPanel (other);
    otherPanel.readPresetFile (g);
    EXPECT_TRUE (other.graphicMode);
    for (int j = 0; j < EQProcessor::numGraphic; ++j)
        EXPECT_FLOAT_EQ (other.graphicGains[(size_t) j], (float) (-12.0 + 0.75 * j));
    // Loaded after the graphic file, so it also has to bring the panel back to parametric mode.
    otherPanel.readPresetFile (p);
    EXPECT_FALSE (other.graphicMode);
    for (int i = 0; i < EQProcessor::numParametric; ++i)
    {
        // Compared with the first processor, not with the formulas above, because that is what the
        // sliders actually passed on.
        EXPECT_FLOAT_EQ (other.bands[(size_t) i].gainDb, eq.bands[(size_t) i].gainDb);
        EXPECT_FLOAT_EQ (other.bands[(size_t) i].freqHz, eq.bands[(size_t) i].freqHz);
        EXPECT_FLOAT_EQ (other.bands[(size_t) i].q, eq.bands[(size_t) i].q);
        EXPECT_EQ (other.bands[(size_t) i].enabled, i != 6);
    }
    EXPECT_EQ (otherPanel.currentPresetName, "parametric");
}

TEST_F (EQPresets, MenuHasBothFactoryTablesAndTheChoosers)
{
    ScriptedChoosers choosers;
    preset ("Mine.eqpreset", "gain0=\"1\"");
    juce::Array<juce::File> listed;
    const auto menu = panel->buildPresetMenu (listed);
    // Flattens the menu to one string: a dash is a separator, brackets a header, braces a submenu,
    // and the rest an id and its text.
    juce::StringArray shape;
    for (const auto& l : linesOf (menu))
        shape.add (l.separator ? "-" : l.header ? "[" + l.text + "]" : l.submenu ? "{" + l.text + "}"
                                                                                 : juce::String (l.id) + " " + l.text);
    EXPECT_EQ (shape.joinIntoString ("|"), "1 Save Preset...|2 Load Preset...|-|3 Reset to Default (INIT)|-|"
                                           "{Factory: Parametric}|{Factory: Graphic}|-|[Saved Presets]|100 Mine|-|"
                                           "{Delete Preset}");
    // Parametric rows start at id 850 and graphic rows at 800, so the last ones are 863 and 815.
    const auto parametric = linesOf (*submenuOf (menu, "Factory: Parametric"));
    const auto graphic = linesOf (*submenuOf (menu, "Factory: Graphic"));
    ASSERT_EQ (parametric.size(), 14u);
    ASSERT_EQ (graphic.size(), 16u);
    EXPECT_EQ (parametric[0].id, 850);
    EXPECT_EQ (parametric[13].text, "Crystal Top");
    EXPECT_EQ (graphic[15].id, 815);
    EXPECT_EQ (graphic[12].text, "Velnor Stack");
    for (const auto& l : parametric)
        EXPECT_FALSE (l.ticked);
    EXPECT_EQ (linesOf (*submenuOf (menu, "Delete Preset"))[0].id, 600);

    // Saved files count from 100, so this id picks listed[0]. The array must be the one filled
    // when the menu was built.
    panel->handlePresetMenuResult (100, listed);
    EXPECT_FLOAT_EQ (eq.bands[0].gainDb, 1.0f);
    EXPECT_EQ (panel->presetButton.getButtonText(), "Mine");

    // The chosen name ends in .txt, and the save replaces that with .eqpreset.
    choosers.answer = vxm::presetFolder().getChildFile ("Saved As.txt");
    panel->handlePresetMenuResult (1, listed);
    pumpEq (50);
    ASSERT_EQ (choosers.made.size(), 1u);
    EXPECT_EQ (choosers.made[0].request.title, "Save EQ Preset");
    EXPECT_EQ (choosers.made[0].request.pattern, "*.eqpreset");
    EXPECT_TRUE (vxm::presetFolder().getChildFile ("Saved As.eqpreset").existsAsFile());

    choosers.answer = vxm::presetFolder().getChildFile ("Mine.eqpreset");
    panel->loadButton.triggerClick();
    pumpEq (50);
    ASSERT_EQ (choosers.made.size(), 2u);
    EXPECT_EQ (choosers.made[1].request.title, "Load EQ Preset");
    EXPECT_FALSE (choosers.made[1].request.saving);
}

TEST_F (EQPresets, MenuOnScreen)
{
    const std::pair<int, const char*> themes[] = { { UiTheme::defaultDark, "dark" }, { UiTheme::creamWhite, "cream" } };
    preset ("Sunday Session.eqpreset", "");
    for (auto [theme, name] : themes)
    {
        // The theme is set before the panel is built, so the panel is constructed under it.
        HalvaneLookAndFeel::setTheme (theme);
        EQPanel shown (eq);
        shown.expanded = true;
        shown.setBounds (40, 40, 812, 240);
        // The panel needs a desktop window, since isShowing is false without one.
        shown.addToDesktop (0);
        shown.setVisible (true);
        shown.applyFactoryPreset (true, 12);
        pumpEq (50);
        ASSERT_TRUE (shown.presetButton.isShowing());
        clickButton (shown.presetButton);
        auto* window = findMenuWindow();
        ASSERT_NE (window, nullptr);
        const auto image = window->createComponentSnapshot (window->getLocalBounds());
        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getParentDirectory().getChildFile ("panels-images");
        folder.createDirectory();
        const auto file = folder.getChildFile (juce::String ("eq-preset-menu-") + name + ".png");
        // FileOutputStream appends to an existing file, so an image from an earlier run has to go
        // first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        // Dismissed and pumped away so the next theme's search cannot find this menu.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpEq (100);

        const auto bar = shown.createComponentSnapshot (shown.getLocalBounds());
        const auto barFile = folder.getChildFile (juce::String ("eq-preset-bar-") + name + ".png");
        barFile.deleteFile();
        juce::FileOutputStream barOut (barFile);
        juce::PNGImageFormat().writeImageToStream (bar, barOut);
    }
}

// Rows, INIT and files applied on the message thread while the engine
// renders: the audio thread neither allocates, frees nor locks.
TEST_F (EQPresets, AudioThreadStaysCleanWhilePresetsApply)
{
    EngineHarness h (48000.0, 256);
    EQPanel eqPanel (h->eq);
    // The files are written before rendering starts. Their infinite, NaN and out-of-range values
    // exercise the clamping during playback.
    const juce::File files[] = {
        preset ("a.eqpreset", "mode=\"graphic\" g0=\"inf\" g5=\"40\" g9=\"-40\""),
        preset ("b.eqpreset", "gain0=\"99\" q0=\"0\" freq0=\"nan\" en1=\"0\" q3=\"-5\""),
        preset ("c.eqpreset", ""),
    };

    const auto run = renderOnAudioThreadWhile (h, [&]
    {
        for (int round = 0; round < 40; ++round)
        {
            eqPanel.stepPreset (round % 3 == 0 ? -1 : 1);
            // The remainders keep each id inside its table. Even rounds take graphic rows and odd
            // rounds parametric ones, so the mode keeps changing: round 14 gives 814, round 15
            // gives 851.
            eqPanel.handlePresetMenuResult (round % 2 == 0 ? 800 + round % 16 : 850 + round % 14, {});
            eqPanel.readPresetFile (files[round % 3]);
            eqPanel.readSavedPreset (files[(round + 1) % 3]);
            if (round % 4 == 0)
                eqPanel.resetToInit();
            // Checked after each round's changes, so a value out of range is caught in the round
            // that let it through.
            for (const auto& band : h->eq.bands)
                EXPECT_TRUE (band.q >= 0.1f && band.q <= 10.0f && std::abs (band.gainDb) <= 12.0f);
            pumpEq (10);
        }
    });
    expectAudioThreadClean (run);
    EXPECT_TRUE (run.finite);
}
