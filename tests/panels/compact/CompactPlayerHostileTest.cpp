/*
 * Feeds the compact player with damaged presets, indices outside its lists, files that cannot be
 * loaded and a settings file of another kind. Presets are written to the preset folder before the
 * player is built, and then chosen by menu id. The checks read the engine's EQ, kills and pads
 * directly, and the EQ is also run over a sine to see that its output stays finite.
 */
#include "panels/compact/CompactTestSupport.h"

#include "persistence/PresetFolder.h"

using namespace vxm::test;

namespace
{
class CompactPlayerHostile : public CompactFixture
{
protected:
    void writePreset (const juce::String& name, const juce::String& text)
    {
        vxm::presetFolder().createDirectory();
        vxm::presetFolder().getChildFile (name + ".eqpreset").replaceWithText (text);
    }

    // The master EQ over a loud sine: every sample finite.
    bool eqOutputFinite()
    {
        engine().eq.prepare (rate);
        auto buffer = makeSine (1000.0, rate, 4096, 0.9f);
        engine().eq.process (buffer.getArrayOfWritePointers(), 2, 0, buffer.getNumSamples());
        return ! hasNonFinite (buffer);
    }
};
} // namespace

TEST_F (CompactPlayerHostile, PresetFileValuesAreHeldToTheControlRanges)
{
    struct Case
    {
        const char* name;
        const char* text;
    };
    const Case cases[] { { "q zero", "<EQPreset q0=\"0\" gain0=\"12\" freq0=\"100\"/>" },
                         { "nan", "<EQPreset q1=\"nan\" gain1=\"inf\" freq1=\"-inf\" gain2=\"1e39\"/>" },
                         { "huge", "<EQPreset freq3=\"1e12\" q3=\"1e9\" gain3=\"-1e9\"/>" },
                         { "graphic", "<EQPreset mode=\"graphic\" g0=\"nan\" g1=\"1e30\" g2=\"-1e30\"/>" } };
    for (const auto& c : cases)
        writePreset (c.name, c.text);
    player = std::make_unique<CompactPlayerComponent> (engine(), &deck (0));

    const auto& list = player->getEqPresets();
    // Indices 0 to 29 are the factory presets, so the written files start at 30. Menu ids are one
    // higher than indices, as JUCE returns 0 for a menu closed without a choice.
    for (size_t i = 30; i < list.size(); ++i)
    {
        player->eqPresetMenuChosen ((int) i + 1);
        EXPECT_EQ (player->getEqPresetName(), list[i].name);
        for (const auto& b : engine().eq.bands)
        {
            EXPECT_TRUE (std::isfinite (b.q) && b.q > 0.0f) << list[i].name;
            EXPECT_TRUE (std::isfinite (b.gainDb) && std::isfinite (b.freqHz) && b.freqHz > 0.0f) << list[i].name;
        }
        for (const auto g : engine().eq.graphicGains)
            EXPECT_TRUE (std::isfinite (g) && std::abs (g) <= 60.0f) << list[i].name;
        EXPECT_TRUE (eqOutputFinite()) << list[i].name;
    }
}

TEST_F (CompactPlayerHostile, UnreadablePresetFilesApplyNothing)
{
    writePreset ("broken", "gain0=6 not markup at all");
    writePreset ("other root", "<SirenPreset gain0=\"6\"/>");
    writePreset ("empty", "");
    player = std::make_unique<CompactPlayerComponent> (engine(), &deck (0));
    engine().eq.enabled.store (false);
    const auto before = engine().eq.bands[0].gainDb;
    int refreshed = 0;
    player->onEqChanged = [&] { ++refreshed; };
    // Ids 31 to 33 are the three user files at indices 30 to 32. Choosing one moves the index even
    // if the file cannot be read, while the EQ, the shown name and the callback stay untouched.
    for (int r = 31; r <= 33; ++r)
    {
        player->eqPresetMenuChosen (r);
        EXPECT_EQ (player->getEqPresetIndex(), r - 1);
    }
    EXPECT_FALSE (engine().eq.enabled.load());
    EXPECT_EQ (engine().eq.bands[0].gainDb, before);
    EXPECT_EQ (refreshed, 0);
    EXPECT_EQ (player->getEqPresetName(), "");
    // Ids outside the list leave the index where the last choice put it.
    player->eqPresetMenuChosen (999);
    player->eqPresetMenuChosen (-3);
    EXPECT_EQ (player->getEqPresetIndex(), 32);
}

TEST_F (CompactPlayerHostile, OutOfRangeIndicesWriteNothing)
{
    // Pads run from 0 to 7 and kill bands from 0 to 3, so 8 and 4 are the first indices past the
    // end. Action 2 is the one that clears a pad.
    for (const int pad : { -1, 8, 1000 })
    {
        player->padPressed (pad);
        player->padMenuChosen (pad, 2, {});
        player->handlePadRightClick (pad);
        player->loadSampleForPad (pad);
    }
    player->killPressed (-1);
    player->killPressed (4);
    for (const auto& k : engine().crossover.bandKill)
        EXPECT_FALSE (k.load());
}

TEST_F (CompactPlayerHostile, AMissingOrFolderPadFileChangesNothing)
{
    player->loadPadFile (0, folder.file ("missing.wav"));
    player->loadPadFile (0, folder.get());
    player->loadPadFile (0, juce::File());
    EXPECT_FALSE (engine().samplePlayer.pads[0].loaded.load());
}

TEST_F (CompactPlayerHostile, ASettingsFileOfAnotherKindIsKeptAsideNotWiped)
{
    writeSettingsFile ("<SomethingElse keep=\"1\"/>");
    // Choosing a colour saves the settings. The existing file has a foreign root, so its content
    // has to be found under another name afterwards.
    player->bgMenuChosen (3);
    EXPECT_EQ (vxm::compact::compactBackgroundColour, 0xff0c0d0fu);
    const auto aside = vxm::settings::file().getSiblingFile ("settings.unreadable.xml");
    EXPECT_TRUE (aside.existsAsFile());
    EXPECT_TRUE (aside.loadFileAsString().contains ("SomethingElse"));
}
