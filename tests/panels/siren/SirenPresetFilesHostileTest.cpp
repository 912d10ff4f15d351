// Siren preset files come from anywhere: damaged, foreign, binary or enormous
// ones are read by both readers without a crash, and nothing they hold reaches
// the synth or the engine's sends out of range.

#include "panels/effects/PresetTestSupport.h"
#include "SirenPanelTestSupport.h"

#include <cmath>

using namespace vxm::test;
using HostileSirenPresetFiles = SirenPanelTest;

TEST_F (HostileSirenPresetFiles, BothReadersSurviveDamagedFiles)
{
    TempHome home;
    const auto dir = vxm::presetFolder();
    juce::Array<juce::File> files;
    const auto add = [&] (const juce::String& name, const juce::String& text) { files.add (writeText (dir.getChildFile (name), text)); };

    add ("empty", "");
    add ("truncated", "<SirenPreset pitch=\"330\" modRate=\"0.");
    add ("nested", "<SirenPreset><SirenPreset><SirenPreset/></SirenPreset></SirenPreset>");
    // Each reference stands for ten ones, so with the entity expanded the pitch would be a number
    // of thirty digits, about 1.1e29. Expanded or not, the pitch has to stay within the limits
    // checked below.
    add ("entity", "<!DOCTYPE x [<!ENTITY a \"1111111111\">]><SirenPreset pitch=\"&a;&a;&a;\"/>");
    // Values that are hard to convert: 1e308 is finite as a double but infinite as a float, 1e-320
    // becomes zero as a float, and the long row of nines does not fit a 64-bit integer.
    add ("numbers", "<SirenPreset pitch=\"1e308\" modRate=\"-1e308\" modDepth=\"0x7f\" mode=\"99999999999999999999\" "
                    "wave=\"-2147483648\" modDestFlags=\"2147483647\" lfoWave=\"nan\" porta=\"1e-320\" decay=\"--1\" "
                    "dly=\"1e308\" rvb=\"-inf\" lfoStartPh=\"  \" lfo2Rate=\"inf\" volume=\"nan\"/>");
    juce::String deep;
    for (int i = 0; i < 2000; ++i)
        deep << "<a>";
    add ("deep", deep);
    juce::MemoryBlock binary (4096);
    // The fixed seed gives the same 4096 bytes on every run, so a failure can be repeated.
    juce::Random (11).fillBitsRandomly (binary.getData(), binary.getSize());
    files.add (dir.getChildFile ("binary"));
    files.getLast().replaceWithData (binary.getData(), binary.getSize());
    juce::String big ("<SirenPreset pitch=\"300\" pad=\"");
    // paddedRight counts the text already there, so the file holds four times maxPresetFileBytes
    // plus the three closing characters. The XML is well formed; only its size is out of the
    // ordinary.
    big = big.paddedRight ('x', (int) vxm::maxPresetFileBytes * 4) + "\"/>";
    add ("big", big);
    files.add (dir);
    files.add (dir.getChildFile ("missing"));

    auto& s = synth();
    const auto inRange = [] (float v, float lo, float hi) { return std::isfinite (v) && v >= lo && v <= hi; };
    for (const auto& f : files)
    {
        // Nothing is reset between files or readers. A file that changes nothing is therefore
        // checked against what earlier ones left, and these bounds do not tell which files were
        // accepted.
        for (const bool menu : { true, false })
        {
            if (menu)
                panel->readSavedPreset (f);
            else
                panel->readPresetFile (f);
            SCOPED_TRACE (f.getFileName() + (menu ? " (menu)" : " (LOAD)"));
            EXPECT_TRUE (inRange (s.pitch.load(), 30.0f, 3000.0f));
            EXPECT_TRUE (inRange (s.modRate.load(), 0.01f, 30.0f));
            EXPECT_TRUE (inRange (s.modDepth.load(), 0.0f, 48.0f));
            EXPECT_TRUE (inRange (s.porta.load(), 0.0f, 0.5f));
            EXPECT_TRUE (inRange (s.decay.load(), 0.01f, 5.0f));
            EXPECT_TRUE (inRange (s.volume.load(), 0.0f, 1.0f));
            EXPECT_TRUE (inRange (s.lfo2Rate.load(), 0.1f, 30.0f));
            EXPECT_TRUE (inRange (s.lfoStartPh.load(), 0.0f, 2.0f));
            EXPECT_GE (s.mode.load(), 1);
            EXPECT_LE (s.mode.load(), 7);
            EXPECT_GE (s.wave.load(), 0);
            EXPECT_LE (s.wave.load(), 3);
            EXPECT_GE (s.lfoWave.load(), 0);
            EXPECT_LE (s.lfoWave.load(), 3);
            // Zero is out of range too: at least one of the three flag bits has to stay set.
            EXPECT_GE (s.modDestFlags.load(), 1);
            EXPECT_LE (s.modDestFlags.load(), 7);
            EXPECT_TRUE (inRange (harness->sirenDelaySend.load(), 0.0f, 1.0f));
            EXPECT_TRUE (inRange (harness->sirenReverbSend.load(), 0.0f, 1.0f));
        }
    }
    // The one file with numbers was read, bounded.
    panel->readSavedPreset (dir.getChildFile ("numbers"));
    // A pitch of 1e308 ends at the upper limit instead of being dropped, and the infinite reverb
    // send ends at its lower one.
    EXPECT_FLOAT_EQ (s.pitch.load(), 3000.0f);
    EXPECT_FLOAT_EQ (harness->sirenDelaySend.load(), 1.0f);
    EXPECT_FLOAT_EQ (harness->sirenReverbSend.load(), 0.0f);
}
