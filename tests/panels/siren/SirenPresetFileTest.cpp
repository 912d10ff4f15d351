/*
 * Checks siren preset files at two levels: the functions that turn values into XML attributes and
 * back, and the panel's calls that save and load such files. Values are written as they stand and
 * bounded when read, so a damaged or foreign file is handled on the reading side, and an empty
 * optional means that nothing usable was found. The panel has two ways of reading: readSavedPreset
 * restores the VX 2 voice with its decay, LFO shape and mode, while the panel's readPresetFile,
 * not to be confused with the free function, takes over only part of it.
 */
#include "panels/siren/SirenPresetFile.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

using namespace vxm::siren;

namespace
{
// Malformed text and a refused root both come back as an empty optional, so a test cannot tell
// them apart here. currentMode is the mode used when the text has none.
std::optional<SirenPresetValues> parse (const juce::String& xml, int currentMode = 2)
{
    const auto e = juce::parseXML (xml);
    return e == nullptr ? std::nullopt : readPresetXml (*e, currentMode);
}
} // namespace

TEST (SirenPresetFile, WritesTheRootAndItsAttributesInOrder)
{
    vxm::test::TempFolder folder;
    SirenPresetValues v;
    // Below the lower limit of 30 on purpose, to show that writing does not clamp.
    v.pitch = 3.0f;
    v.subOn = true;
    v.lfo2On = false;
    v.delaySend = 0.35f;
    const auto file = folder.file ("Mine.vxsiren");
    ASSERT_TRUE (writePresetFile (file, v));

    const auto text = file.loadFileAsString();
    // The declaration and the CRLF line ends are checked on the raw text, since they are no longer
    // visible once the file is parsed.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n"));
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "SirenPreset");
    EXPECT_EQ (xml->getNumChildElements(), 0);

    const juce::StringArray order { "pitch", "modRate", "modDepth", "tone", "porta", "decay", "volume", "modDestFlags",
                                    "mode", "wave", "subOn", "lfoWave", "tremRate", "tremDepth", "lfo2On", "lfo2Rate",
                                    "lfo2Depth", "lfoRetrig", "lfoStartPh", "dly", "rvb" };
    // Attributes are compared by position below, so the count has to match first. A new attribute
    // must be added to this list at the place where it is written.
    ASSERT_EQ (xml->getNumAttributes(), order.size());
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), order[i]) << i;

    // Floats keep a decimal point even when whole, and flags are written as 1 or 0.
    EXPECT_EQ (xml->getStringAttribute ("pitch"), "3.0");
    EXPECT_EQ (xml->getStringAttribute ("subOn"), "1");
    EXPECT_EQ (xml->getStringAttribute ("lfo2On"), "0");
    EXPECT_EQ (xml->getStringAttribute ("wave"), "3");

    // Read back, every value as written.
    const auto back = readPresetFile (file, 5);
    ASSERT_TRUE (back.has_value());
    EXPECT_FLOAT_EQ (back->pitch, 30.0f); // below the range on writing, clamped on reading
    EXPECT_FLOAT_EQ (back->delaySend, 0.35f);
    EXPECT_TRUE (back->subOn);
    EXPECT_FALSE (back->lfo2On);
    // The reader was given 5 as the current mode, but the file holds one of its own, and that
    // takes precedence.
    EXPECT_EQ (back->mode, 2);
}

TEST (SirenPresetFile, ValuesFromOtherProgramsAreBounded)
{
    const auto v = parse ("<SirenPreset wave=\"7\" modRate=\"0\" pitch=\"10\" porta=\"9\" modDestFlags=\"0\""
                          " mode=\"40\" lfoWave=\"-2\" dly=\"50\" rvb=\"-3\" decay=\"100\" lfo2Rate=\"0\"/>");
    ASSERT_TRUE (v.has_value());
    EXPECT_EQ (v->wave, 3);
    // The lower limits of both LFO rates lie above zero, 0.01 here and 0.1 for the second LFO.
    EXPECT_FLOAT_EQ (v->modRate, 0.01f);
    EXPECT_FLOAT_EQ (v->pitch, 30.0f);
    EXPECT_FLOAT_EQ (v->porta, 0.5f);
    // Flags of 0 would leave the LFO without a target, so they become 1, which is pitch.
    EXPECT_EQ (v->modDestFlags, 1);
    EXPECT_EQ (v->mode, 7);
    EXPECT_EQ (v->lfoWave, 0);
    EXPECT_FLOAT_EQ (v->delaySend, 1.0f);
    EXPECT_FLOAT_EQ (v->reverbSend, 0.0f);
    EXPECT_FLOAT_EQ (v->decay, 5.0f);
    EXPECT_FLOAT_EQ (v->lfo2Rate, 0.1f);

    // Not a number: the default, never the clamp of a NaN or an infinity.
    const auto h = parse ("<SirenPreset pitch=\"nan\" modRate=\"inf\" tone=\"-inf\" dly=\"nan\" rvb=\"inf\""
                          " modDepth=\"NaN\" modDestFlags=\"13\"/>");
    ASSERT_TRUE (h.has_value());
    EXPECT_FLOAT_EQ (h->pitch, 280.0f);
    EXPECT_FLOAT_EQ (h->modRate, 0.5f);
    EXPECT_FLOAT_EQ (h->tone, 0.5f);
    EXPECT_FLOAT_EQ (h->delaySend, 0.0f);
    // Shows the difference from a clamp: infinity limited to the range would give a full send of
    // 1, whereas the default is 0.
    EXPECT_FLOAT_EQ (h->reverbSend, 0.0f);
    EXPECT_FLOAT_EQ (h->modDepth, 24.0f);
    // 13 is 8 + 4 + 1. The 8 is dropped, and pitch and amp remain.
    EXPECT_EQ (h->modDestFlags, 5);
}

TEST (SirenPresetFile, RootNameAndDefaults)
{
    // Any case of the root; missing values take their defaults, the mode the current one.
    const auto lower = parse ("<sirenpreset/>", 6);
    ASSERT_TRUE (lower.has_value());
    const SirenPresetValues d;
    EXPECT_FLOAT_EQ (lower->pitch, d.pitch);
    EXPECT_EQ (lower->wave, 3);
    // The one value here that comes from the caller and not from the struct's defaults.
    EXPECT_EQ (lower->mode, 6);
    EXPECT_TRUE (lower->lfo2On);
    EXPECT_TRUE (lower->lfoRetrig);

    EXPECT_FALSE (parse ("<DelayPreset pitch=\"300\"/>").has_value());
    // A flag can also be a word, even with a space in front, and the root is matched in capitals
    // too.
    EXPECT_TRUE (parse ("<SIRENPRESET subOn=\" yes\"/>")->subOn);

    vxm::test::TempFolder folder;
    const auto junk = folder.file ("junk.vxsiren");
    junk.replaceWithText ("not xml at all");
    EXPECT_FALSE (readPresetFile (junk, 2).has_value());
    EXPECT_FALSE (readPresetFile (folder.file ("missing.vxsiren"), 2).has_value());
    // A folder is refused like a missing file: the result is empty, not a preset full of defaults.
    EXPECT_FALSE (readPresetFile (folder.get(), 2).has_value());
}

//==============================================================================
#include "SirenPanelTestSupport.h"

using vxm::test::SirenPanelTest;

namespace
{
// Takes raw text, so tests can store content the writer would not produce. An existing file of
// that name is replaced.
juce::File writeText (const vxm::test::TempFolder& folder, const juce::String& name, const juce::String& xml)
{
    const auto f = folder.file (name);
    f.replaceWithText (xml);
    return f;
}
} // namespace

// Saved from VX 1: the VX 2 values and the send knobs only; reading it back
// leaves the engine and the VX 1 voice alone.
TEST_F (SirenPanelTest, SavedFileRoundTripsTheVx2VoiceAndSends)
{
    vxm::test::TempFolder folder;
    panel->switchEngine (DubSirenSynth::engineVx2);
    panel->applyFactoryPreset (35); // MID STEPPER: flags 5
    panel->reverbSendKnob->slider.setValue (0.3, juce::sendNotificationSync);
    // Set on the synth after the row was applied, so finding 2.5 in the file shows that live
    // values are saved, not the row's.
    synth().lfo2Depth = 2.5f;
    panel->switchEngine (DubSirenSynth::engineVx1);
    // The extension given is replaced, not added to. Saving also leaves the displayed preset name
    // alone.
    panel->writePresetFile (folder.file ("Stepper.txt"));
    ASSERT_TRUE (folder.file ("Stepper.vxsiren").existsAsFile());
    EXPECT_FALSE (folder.file ("Stepper.txt").existsAsFile());
    EXPECT_EQ (panel->presetButton.getButtonText(), "CLASSIC WAIL");

    const auto xml = juce::parseXML (folder.file ("Stepper.vxsiren"));
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute ("engine"));
    EXPECT_FALSE (xml->hasAttribute ("transistorPitch"));

    // Row 0 and the 321 Hz below overwrite the saved state, so that matching values later can only
    // come from the file.
    panel->applyFactoryPreset (0);
    panel->switchEngine (DubSirenSynth::engineVx1);
    synth().transistorPitch = 321.0f;
    // Drops the sends recorded so far. The comparison below then also proves that reading the file
    // sends the level exactly once.
    reverbSends.clear();
    panel->readSavedPreset (folder.file ("Stepper.vxsiren"));

    auto& s = synth();
    EXPECT_EQ (s.engine.load(), DubSirenSynth::engineVx1);
    EXPECT_FLOAT_EQ (s.transistorPitch.load(), 321.0f);
    EXPECT_NEAR (s.pitch.load(), 440.0f, 0.01f);
    EXPECT_FLOAT_EQ (s.modRate.load(), 3.15f);
    EXPECT_FLOAT_EQ (s.decay.load(), 1.1f);
    EXPECT_FLOAT_EQ (s.lfo2Depth.load(), 2.5f);
    EXPECT_EQ (s.modDestFlags.load(), 5);
    EXPECT_EQ (reverbSends, std::vector<float> { 0.3f });
    EXPECT_EQ (panel->currentPresetName, "Stepper");
    EXPECT_EQ (panel->presetButton.getButtonText(), "Stepper");
    // -1 means that no factory row is selected.
    EXPECT_EQ (panel->currentPresetIndex, -1);

    // Fault mended: flags 5 from a file light both targets.
    EXPECT_TRUE (panel->modPitchButton.getToggleState());
    EXPECT_TRUE (panel->modAmpButton.getToggleState());
    EXPECT_DOUBLE_EQ (panel->reverbSendKnob->slider.getValue(), (double) 0.3f);
}

// Values other programs wrote reach the synth and the engine bounded.
TEST_F (SirenPanelTest, FileValuesAreBoundedBeforeTheSynthAndEngine)
{
    vxm::test::TempFolder folder;
    const auto f = writeText (folder, "Wild.vxsiren",
                              "<sirenpreset wave=\"7\" modRate=\"0\" pitch=\"10\" dly=\"50\" rvb=\"nan\" porta=\"9\""
                              " modDestFlags=\"-8\" mode=\"0\" lfoWave=\"12\" volume=\"inf\"/>");
    // The file does contain a mode, 0, so it is raised to the lowest value, 1, and this 5 must not
    // survive.
    synth().mode = 5;
    panel->readSavedPreset (f);
    auto& s = synth();
    EXPECT_EQ (s.wave.load(), 3);
    EXPECT_FLOAT_EQ (s.modRate.load(), 0.01f);
    EXPECT_FLOAT_EQ (s.pitch.load(), 30.0f);
    EXPECT_FLOAT_EQ (s.porta.load(), 0.5f);
    // -8 has its three lowest bits clear, so no target is left and pitch is used.
    EXPECT_EQ (s.modDestFlags.load(), 1);
    EXPECT_EQ (s.mode.load(), 1);
    EXPECT_EQ (s.lfoWave.load(), 3);
    EXPECT_FLOAT_EQ (s.volume.load(), 0.7f);
    // The owner is told once, and with the bounded level: 50 arrives as 1.
    EXPECT_EQ (delaySends, std::vector<float> { 1.0f });
    EXPECT_EQ (reverbSends, std::vector<float> { 0.0f });
    EXPECT_FLOAT_EQ (harness->sirenDelaySend.load(), 1.0f);
    EXPECT_EQ (panel->presetButton.getButtonText(), "Wild");

    // A file without "mode" keeps the sweep mode.
    s.mode = 6;
    panel->readSavedPreset (writeText (folder, "NoMode.vxsiren", "<SirenPreset/>"));
    EXPECT_EQ (s.mode.load(), 6);
}

// LOAD reads the voice's core and the sends; decay, the LFO shape and the
// mode stay.
TEST_F (SirenPanelTest, LoadLeavesDecayAndTheLfoShapeAlone)
{
    vxm::test::TempFolder folder;
    const auto f = writeText (folder, "Twenty character nam.preset",
                              "<SirenPreset pitch=\"330\" lfoWave=\"2\" decay=\"4\" mode=\"6\" wave=\"1\" modDepth=\"7\""
                              " dly=\"0.25\" volume=\"0.1\" subOn=\"1\"/>");
    auto& s = synth();
    // Each of these differs from the value in the file, so anything read by mistake would show.
    // The level of 0.1 and the sub flag in the file are ignored as well.
    s.lfoWave = 1;
    s.decay = 0.5f;
    s.mode = 3;
    s.volume = 0.6f;
    panel->switchEngine (DubSirenSynth::engineVx2);
    panel->readPresetFile (f);
    EXPECT_FLOAT_EQ (s.pitch.load(), 330.0f);
    EXPECT_EQ (s.wave.load(), 1);
    EXPECT_FLOAT_EQ (s.modDepth.load(), 7.0f);
    EXPECT_EQ (s.lfoWave.load(), 1);
    EXPECT_FLOAT_EQ (s.decay.load(), 0.5f);
    EXPECT_EQ (s.mode.load(), 3);
    EXPECT_FLOAT_EQ (s.volume.load(), 0.6f);
    EXPECT_FALSE (s.subOn.load());
    EXPECT_EQ (delaySends, std::vector<float> { 0.25f });
    EXPECT_EQ (panel->currentPresetName, "Twenty character nam");
    // The full name has 20 characters. The button shows the first 14 followed by two dots, while
    // currentPresetName keeps all of it.
    EXPECT_EQ (panel->presetButton.getButtonText(), "Twenty charact..");
    EXPECT_EQ (panel->currentPresetIndex, -1);
    // 330 Hz is closest to step 8, E4, at about 329.6 Hz. The knob moves there without writing
    // that step's frequency back, as the synth still holds 330.
    EXPECT_DOUBLE_EQ (panel->pitchKnob->slider.getValue(), 8.0);

    // A wrong root or an unreadable file changes nothing.
    panel->readPresetFile (writeText (folder, "Other.vxsiren", "<DelayPreset pitch=\"900\"/>"));
    panel->readSavedPreset (writeText (folder, "Broken.vxsiren", "just some text"));
    EXPECT_FLOAT_EQ (s.pitch.load(), 330.0f);
    EXPECT_EQ (panel->currentPresetName, "Twenty character nam");

    // A factory row afterwards shows its whole name.
    panel->applyFactoryPreset (34);
    // At 17 characters this name is longer than the 14 a file's name keeps on the button.
    EXPECT_EQ (panel->presetButton.getButtonText(), "MID TWO-TONE FAST");
}
