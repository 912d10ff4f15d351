/*
 * Drives the master, band, split and kill rows by identifier and compares up to three views of
 * each: the value stored in the engine, the control on a panel and the row's own getter. Some rows
 * store through a panel control's handler and others store directly, which shows once a panel is
 * taken away. The later tests walk the on/off rows at 0.5 and check that identifiers match
 * exactly.
 */
#include "main/registry/RegistryTestSupport.h"

#include <cmath>

using namespace vxm::test;

namespace
{
class RegistryMaster : public RegistryFixture
{
protected:
    CrossoverProcessor& crossover() { return engine().crossover; }
    // The pointer is dereferenced unchecked, so neither this nor band() may be used while the
    // crossover panel is absent; crossover() still works then.
    CrossoverPanel& crossoverPanel() { return *main->getCrossoverPanel(); }
    CrossoverPanel::BandControls& band (int i) { return crossoverPanel().bands[(size_t) i]; }
};
} // namespace

TEST_F (RegistryMaster, MasterGainIsHeldToItsRangeAndTheOpenLimiterKnobFollows)
{
    set ("master_gain", 1.5f);
    EXPECT_EQ (engine().masterVolume.load(), 1.0f);
    set ("master_gain", -0.2f);
    EXPECT_EQ (engine().masterVolume.load(), 0.0f);
    EXPECT_EQ (main->getLimiterPanel(), nullptr) << "the drawer was never opened: only the gain is stored";

    set ("master_gain", 0.4f);
    EXPECT_FLOAT_EQ (get ("master_gain"), 0.4f);

    // Toggling the drawer creates the limiter panel. From here on the same row has a slider to
    // move as well as a gain to store.
    main->toggleMasterDrawer();
    auto* limiter = main->getLimiterPanel();
    ASSERT_NE (limiter, nullptr);
    set ("master_gain", 0.7f);
    EXPECT_NEAR (limiter->masterSlider.getValue(), 0.7, 1.0e-6);
    EXPECT_FLOAT_EQ (engine().masterVolume.load(), 0.7f);
}

TEST_F (RegistryMaster, BandGainsGoThroughTheFadersAndTrimsReachPastThem)
{
    // The row's 0..1 covers the fader's -24..0 dB, so 0 lands on the bottom and 1 on the top.
    set ("xover_gain_2", 0.0f);
    EXPECT_EQ (band (2).gainSlider->getValue(), -24.0);
    EXPECT_EQ (crossover().bandGainDb[2].load(), -24.0f) << "the fader's handler stored it";
    set ("xover_gain_2", 1.0f);
    EXPECT_EQ (band (2).gainSlider->getValue(), 0.0);
    EXPECT_EQ (get ("xover_gain_2"), 1.0f);
    set ("xover_gain_1", 2.0f);
    EXPECT_EQ (band (1).gainSlider->getValue(), 0.0) << "held to 0..1 first";

    // SUB's trim on the EQ panel: +12 dB, past the fader's -24..0.
    set ("xover_trim_0", 1.0f);
    turn();
    auto& trim = main->getEqPanel()->trimKnobs[0]->slider;
    EXPECT_EQ (trim.getValue(), 12.0);
    EXPECT_EQ (crossover().bandGainDb[0].load(), 12.0f);
    EXPECT_EQ (get ("xover_trim_0"), 1.0f);
    EXPECT_EQ (band (0).gainSlider->getValue(), 0.0) << "the fader shows at most 0 dB";
    EXPECT_EQ (get ("xover_gain_0"), 1.0f);

    // A trim runs evenly from -12 to +12 dB: -12 + 24 * 0.25 = -6.
    set ("xover_trim_3", 0.25f);
    turn();
    EXPECT_EQ (crossover().bandGainDb[3].load(), -6.0f);
    EXPECT_FLOAT_EQ (get ("xover_trim_3"), 0.25f);
}

TEST_F (RegistryMaster, KillsAndSolosStoreExactlyWhatTheyNameAndThePanelShowsIt)
{
    // BASS soloed, then killed: both stay, unlike a click on the panel's KILL.
    set ("xover_solo_1", 1.0f);
    set ("xover_kill_1", 1.0f);
    EXPECT_TRUE (crossover().bandKill[1].load());
    EXPECT_TRUE (crossover().bandSolo[1].load());
    EXPECT_TRUE (band (1).killButton->getToggleState());
    EXPECT_TRUE (band (1).soloButton->getToggleState());
    EXPECT_EQ (get ("xover_kill_1"), 1.0f);
    EXPECT_EQ (get ("xover_solo_1"), 1.0f);

    // A second solo leaves the first: no exclusive solo here.
    set ("xover_solo_3", 1.0f);
    EXPECT_TRUE (crossover().bandSolo[1].load());
    EXPECT_TRUE (crossover().bandSolo[3].load());

    // Linked bands are not moved either.
    crossoverPanel().linkAdjacent = true;
    // With linking on, a kill of band 2 could carry over to band 3, so band 3 is the one to look
    // at.
    set ("xover_kill_2", 1.0f);
    EXPECT_FALSE (crossover().bandKill[3].load());
    set ("xover_kill_2", 0.0f);
    EXPECT_EQ (get ("xover_kill_2"), 0.0f);
}

TEST_F (RegistryMaster, DeckKillLightsBothDecksAndKillsMidAndHigh)
{
    set ("xover_kill_mh", 1.0f);
    EXPECT_TRUE (deck (0).killButton.getToggleState());
    EXPECT_TRUE (deck (1).killButton.getToggleState());
    EXPECT_TRUE (crossover().bandKill[2].load());
    EXPECT_TRUE (crossover().bandKill[3].load());
    EXPECT_FALSE (crossover().bandKill[0].load());
    EXPECT_FALSE (crossover().bandKill[1].load());
    EXPECT_TRUE (band (2).killButton->getToggleState());
    EXPECT_EQ (get ("xover_kill_mh"), 1.0f);

    set ("xover_kill_mh", 0.0f);
    EXPECT_FALSE (deck (0).killButton.getToggleState());
    EXPECT_FALSE (deck (1).killButton.getToggleState());
    EXPECT_FALSE (crossover().bandKill[2].load());
    EXPECT_FALSE (crossover().bandKill[3].load());
    EXPECT_EQ (get ("xover_kill_mh"), 0.0f);

    // Only one of the two killed reads off.
    crossover().bandKill[2].store (true);
    // The kill is stored in the engine directly, past the row, which leaves band 2 killed and band
    // 3 open. The getter needs both.
    EXPECT_EQ (get ("xover_kill_mh"), 0.0f);
}

TEST_F (RegistryMaster, SplitsFollowTheirLogMapsAndMayCross)
{
    struct Case
    {
        const char* id;
        float x;
        float hz;
    };
    // Defaults first: 90, 200 and 4500 Hz.
    EXPECT_NEAR (get ("xover_freq_0"), std::log (90.0f / 40.0f) / std::log (10.0f), 1.0e-4f);
    // Each split covers one decade on a log scale: 40..400, 200..2000 and 800..8000 Hz. The
    // default of 90 Hz therefore reads ln(2.25) / ln(10), about 0.352, and 200 Hz sits at the very
    // bottom of its range.
    EXPECT_NEAR (get ("xover_freq_1"), 0.0f, 1.0e-6f);
    EXPECT_NEAR (get ("xover_freq_2"), std::log (4500.0f / 800.0f) / std::log (10.0f), 1.0e-4f);

    const Case cases[] {
        { "xover_freq_1", 0.5f, 200.0f * std::sqrt (10.0f) },
        { "xover_freq_1", 0.0f, 200.0f },
        { "xover_freq_0", 0.0f, 40.0f },
        { "xover_freq_0", 1.0f, 400.0f }, // above the BASS/MID split of 200 Hz, and left so
        { "xover_freq_2", 1.0f, 8000.0f },
        { "xover_freq_2", 0.0f, 800.0f },
    };
    // The cases run in order and leave their splits behind: 400, 200 and 800 Hz at the end. The
    // two checks after the loop rely on that, so a new case belongs before the last one for its
    // split.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.x));
        set (c.id, c.x);
        const int i = juce::String (c.id).getTrailingIntValue();
        EXPECT_NEAR (crossover().splitHz[(size_t) i], c.hz, c.hz * 1.0e-4f);
        EXPECT_NEAR (get (c.id), c.x, 1.0e-4f);
        // The field shows whole hertz with the fraction cut off: 632.46 Hz appears as 632.
        EXPECT_EQ (crossoverPanel().splitFields[(size_t) i].getText(), juce::String ((juce::int64) crossover().splitHz[(size_t) i]));
    }
    EXPECT_GT (crossover().splitHz[0], crossover().splitHz[1]) << "the splits are not put in order";
    EXPECT_NEAR (engine().mainDelay.bandSplitHigh.load(), 800.0f, 0.1f) << "the echo bands follow the MID/HIGH split";
}

TEST_F (RegistryMaster, WithoutTheCrossoverOrEqPanelTheRowsStoreAndReadTheirFallbacks)
{
    {
        // The block's scope matters: the crossover panel has to be back before the next block
        // reads its fader through band (1).
        RegistryPanelAbsence absent (*main, RegistryPanelAbsence::crossover);
        // The gain row writes through the fader alone, so without it the band keeps its 0 dB and
        // the getter falls back to 0. The kill, solo and split rows below reach the processor
        // regardless.
        set ("xover_gain_0", 0.0f);
        EXPECT_EQ (crossover().bandGainDb[0].load(), 0.0f) << "a fader that is not there moves nothing";
        EXPECT_EQ (get ("xover_gain_0"), 0.0f);
        set ("xover_kill_0", 1.0f);
        set ("xover_solo_0", 1.0f);
        set ("xover_freq_1", 1.0f);
        set ("xover_kill_mh", 1.0f);
        EXPECT_TRUE (crossover().bandKill[0].load());
        EXPECT_TRUE (crossover().bandSolo[0].load());
        EXPECT_EQ (crossover().splitHz[1], 2000.0f);
        EXPECT_TRUE (crossover().bandKill[3].load());
        EXPECT_TRUE (deck (1).killButton.getToggleState());
    }
    {
        RegistryPanelAbsence absent (*main, RegistryPanelAbsence::eq);
        set ("xover_trim_1", 0.75f);
        EXPECT_EQ (crossover().bandGainDb[1].load(), 6.0f) << "stored directly";
        // The stored 6 dB would read as 0.75. The getter takes its value from the knob, and
        // without one it gives the middle, 0.5.
        EXPECT_EQ (get ("xover_trim_1"), 0.5f);
        EXPECT_EQ (band (1).gainSlider->getValue(), 0.0) << "the crossover panel shows it, up to its 0 dB";
    }
    {
        RegistryPanelAbsence one (*main, RegistryPanelAbsence::deck1);
        RegistryPanelAbsence two (*main, RegistryPanelAbsence::deck2);
        // The first block left this kill on, so switching it off here is a real change, made with
        // neither deck panel there to light.
        set ("xover_kill_mh", 0.0f);
        EXPECT_FALSE (crossover().bandKill[2].load());
        EXPECT_FALSE (crossover().bandKill[3].load());
    }
}

TEST_F (RegistryMaster, EveryOnOffRowOfDecksMasterAndCrossoverTakesHalfAsOff)
{
    for (int d = 0; d < 2; ++d)
        ASSERT_TRUE (loadNow (d, "deck" + juce::String (d) + ".wav"));
    engine().exclusivePlay.store (false);

    // After on, 0.5 must leave each row where 0 leaves it.
    // A released spin-back runs out on its own first.
    const auto settle = [this] (const juce::String& id)
    {
        turn();
        renderPeak (0.1);
        // The cap of 40 passes, about 4 s of audio, ends the wait for a rewind row that is still
        // held on and so does not drop to 0 by itself.
        for (int i = 0; id.endsWith ("rewind") && get (id) != 0.0f && i < 40; ++i)
            renderPeak (0.1);
    };
    int walked = 0;
    for (const auto& [id, e] : mapper().params)
    {
        const bool ours = id.startsWith ("d1_") || id.startsWith ("d2_") || id.startsWith ("both_")
                       || id.startsWith ("xover_") || id.startsWith ("master_");
        if (! ours || ! (e.isToggle || e.isMomentary))
            continue;
        SCOPED_TRACE (id);
        ++walked;
        set (id, 1.0f);
        settle (id);
        set (id, 0.0f);
        settle (id);
        // The reference is taken after a full on and off, so the 0.5 below starts from the same
        // history as the 0 did.
        const float off = get (id);
        set (id, 1.0f);
        settle (id);
        set (id, 0.5f);
        // This comes before settle, which would let a spin-back run out and hide a rewind button
        // that 0.5 had left lit.
        EXPECT_FALSE (deck (0).rewindButton.getToggleState() || deck (1).rewindButton.getToggleState());
        settle (id);
        EXPECT_EQ (get (id), off);
        EXPECT_EQ (off, 0.0f);
    }
    // That makes 60 rows. Without the count, a prefix that matched nothing would let the loop pass
    // unnoticed; adding or removing a switch row under these prefixes changes it.
    EXPECT_EQ (walked, 3 * 17 + 9);
}

TEST_F (RegistryMaster, IdentifiersAreExactAndLetterCaseCounts)
{
    // The last entry differs from a real identifier by one trailing space, which is enough to
    // miss.
    for (const char* id : { "D1_VOL", "d1_Vol", "Master_Gain", "XOVER_KILL_MH", "Both_Cue", "xover_Gain_0", "d1_vol " })
        EXPECT_EQ (mapper().params.count (id), 0u) << id;

    // A mapping whose identifier differs only in case drives nothing.
    MidiMapping m;
    m.channel = 0;
    m.number = 7;
    m.param = "MASTER_GAIN";
    m.mode = 2;
    mapper().mappings[MidiMapping::keyFor (0, 7)] = m;
    // A gain of 0.8 lies away from both ends of the range, so a write of 0 or 1 would show.
    engine().masterVolume.store (0.8f);
    mapper().applyMidiEvent (7, 0, 0, mapper().learnGeneration.load());
    EXPECT_EQ (engine().masterVolume.load(), 0.8f);
}
