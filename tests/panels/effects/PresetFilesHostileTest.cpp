// Preset files come from anywhere: damaged, foreign, binary or enormous ones
// are read by every panel without a crash, and nothing they hold reaches a
// processor out of range.

#include "panels/effects/DelayPanel.h"
#include "panels/effects/EQPanel.h"
#include "panels/effects/PresetTestSupport.h"
#include "panels/effects/ReverbPanel.h"

#include <cmath>

using namespace vxm::test;
using HostilePresetFiles = LookTest;

// One processor and panel of each kind serve the whole list, so values left by one file are still
// there when the next is read. The range checks therefore run after each file, not once at the
// end.
TEST_F (HostilePresetFiles, EveryReaderSurvivesDamagedFiles)
{
    TempHome home;
    const auto dir = vxm::presetFolder();
    juce::Array<juce::File> files;
    const auto add = [&] (const juce::String& name, const juce::String& text) { files.add (writeText (dir.getChildFile (name), text)); };

    add ("empty", "");
    add ("truncated", "<ReverbPreset room=\"0.5\" wet=\"0.");
    add ("unclosed", "<DelayPreset delayMs=\"300\"><x>");
    add ("nested", "<EQPreset><EQPreset><EQPreset/></EQPreset></EQPreset>");
    add ("entity", "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\">]><ReverbPreset room=\"&a;&a;&a;\"/>");
    // 1e308 is a finite double but overflows a float, and 1e-320 is too small for a float and
    // turns to zero, so a range check made on the wrong side of the conversion shows up here.
    add ("numbers", "<DelayPreset delayMs=\"1e308\" feedback=\"-1e308\" mix=\"0x7f\" division=\"99999999999999999999\" "
                    "damp=\"1e-320\" output=\"--1\" tapeLPFreq=\"  \"/>");
    add ("eq", "<EQPreset mode=\"parametric\" gain0=\"1e308\" freq0=\"-1e308\" q0=\"1e-320\" en0=\"\" g0=\"nan\"/>");
    add ("eqg", "<EQPreset mode=\"graphic\" g0=\"1e308\" g30=\"-1e308\" g31=\"5\" g-1=\"5\"/>");
    add ("reverb", "<ReverbPreset room=\"1e308\" damp=\"-1e308\" outFiltCutoff=\"nan\" outFiltResonance=\"1e-320\" "
                   "dispersion=\"-0\"/>");
    // Two thousand tags opened and none closed: a parser that recurses per level is taken deep
    // before it meets the missing ends.
    juce::String deep;
    for (int i = 0; i < 2000; ++i)
        deep << "<a>";
    add ("deep", deep);
    juce::MemoryBlock binary;
    // The fixed seed gives the same bytes on each run, so a failure can be repeated. The appends
    // only bring the block to 4096 bytes; the random fill then overwrites them.
    juce::Random random (7);
    for (int i = 0; i < 4096; ++i)
        binary.append (&i, 1);
    random.fillBitsRandomly (binary.getData(), binary.getSize());
    files.add (dir.getChildFile ("binary"));
    files.getLast().replaceWithData (binary.getData(), binary.getSize());
    juce::String big ("<DelayPreset delayMs=\"300\" pad=\"");
    // The padding counts the opening text too, so the file ends just over four times the limit.
    // Its XML is well formed with a usable delay, which leaves its size as the one ground for
    // refusing it.
    big = big.paddedRight ('x', (int) vxm::maxPresetFileBytes * 4) + "\"/>";
    add ("big", big);
    files.add (dir);   // a folder
    files.add (dir.getChildFile ("missing"));

    ReverbProcessor reverb;
    ReverbPanel reverbPanel (reverb);
    DelayProcessor delay;
    delay.prepare (48000.0);
    BpmSync tempo;
    DelayPanel delayPanel (delay, tempo);
    EQProcessor eq;
    eq.prepare (48000.0);
    EQPanel eqPanel (eq);

    for (const auto& f : files)
    {
        SCOPED_TRACE (f.getFileName());
        reverbPanel.readPresetFile (f);
        reverbPanel.readSavedPreset (f);
        delayPanel.readPresetFile (f);
        delayPanel.readSavedPreset (f);
        eqPanel.readPresetFile (f);
        eqPanel.readSavedPreset (f);
        runMessages (5);

        // Both bounds are written as comparisons that must hold, so a NaN fails as well: any
        // ordered comparison with it is false.
        EXPECT_TRUE (reverb.roomSize.load() >= 0.0f && reverb.roomSize.load() <= 1.0f);
        EXPECT_TRUE (reverb.damping.load() >= 0.0f && reverb.damping.load() <= 1.0f);
        EXPECT_TRUE (reverb.returnFilter.cutoffHz.load() >= 38.0f && reverb.returnFilter.cutoffHz.load() <= 20000.0f);
        EXPECT_TRUE (reverb.returnFilter.q.load() >= 0.1f && reverb.returnFilter.q.load() <= 10.0f);
        EXPECT_TRUE (delay.delayMs.load() >= 1.0f && delay.delayMs.load() <= 2000.0f);
        EXPECT_TRUE (delay.mix.load() >= 0.0f && delay.mix.load() <= 1.0f);
        EXPECT_TRUE (delay.tapeLPFreq.load() >= 1000.0f && delay.tapeLPFreq.load() <= 20000.0f);
        EXPECT_TRUE (delayPanel.divisionBox.getSelectedId() >= 1 && delayPanel.divisionBox.getSelectedId() <= 19);
        // The band frequency is checked for being finite and not for a range; gain and Q have
        // limits here.
        for (const auto& band : eq.bands)
            EXPECT_TRUE (std::abs (band.gainDb) <= 12.0f && band.q >= 0.1f && band.q <= 10.0f && std::isfinite (band.freqHz));
        for (auto g : eq.graphicGains)
            EXPECT_TRUE (std::abs (g) <= 12.0f);
    }
    EXPECT_NE (delayPanel.currentPresetName, "big") << "an oversized file is never read";
}
