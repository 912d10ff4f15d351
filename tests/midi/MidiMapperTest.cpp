/*
 * Drives the mapper with controller and note messages and checks what reaches the parameter
 * setters. Each test puts mappings in the table, by hand or through a learn, sends values and
 * compares the list of calls the fixture records per parameter. The fixture's setters also store
 * the value that its getters return, so modes that build on the current value can be followed over
 * several messages. Covered are key layout, channel priority, learning, modes, scaling, soft
 * takeover and the entries that drive both decks.
 */
#include "midi/MidiTestSupport.h"

using namespace vxm::test;

using MidiMapperTable = MapperFixture;

// The key is (channel + 1) * 256 + number, with notes stored as 128 + note. Channels count from 0,
// so note 60 on the first channel gives 256 + 188 = 444. Any channel is -1, which leaves the bare
// number and keeps those keys below 256.
TEST_F (MidiMapperTable, LearnedMappingsSitUnderTheirMapKeys)
{
    struct Case
    {
        const char* what;
        int channel, number, key;
    };
    const Case cases[] {
        { "CC 7 on MIDI channel 1", 0, 7, 263 },
        { "note 60 on MIDI channel 1", 0, 60 + 128, 444 },
        { "CC 7 on MIDI channel 16", 15, 7, 16 * 256 + 7 },
        { "note 36 on MIDI channel 1", 0, 36 + 128, 420 },
    };
    for (const auto& c : cases)
    {
        // The learn must be the sole source of the mapping, as begin() below is taken to be the
        // new one.
        mapper->mappings.clear();
        mapper->beginMidiLearn ("d1_pitch");
        cc (c.channel, c.number, 100);
        ASSERT_EQ (mapper->mappings.size(), 1u) << c.what;
        const auto& [key, m] = *mapper->mappings.begin();
        EXPECT_EQ (key, c.key) << c.what;
        EXPECT_EQ (m.channel, c.channel) << c.what;
        EXPECT_EQ (m.number, c.number) << c.what;
    }
    EXPECT_EQ (MidiMapping::keyFor (-1, 7), 7) << "any channel";
}

// A message looks for the mapping of its own channel first and falls back to the any-channel one.
// It drives one of the two, so the first message leaves d1_vol alone.
TEST_F (MidiMapperTable, AChannelMappingWinsOverAnyChannel)
{
    map (-1, 7, "d1_vol", 2);
    map (0, 7, "d2_vol", 2);
    cc (0, 7, 127);
    cc (3, 7, 127);
    EXPECT_EQ (sets ("d2_vol"), std::vector<float> { 1.0f }) << "its own channel";
    EXPECT_EQ (sets ("d1_vol"), std::vector<float> { 1.0f }) << "every other channel";
    cc (0, 8, 127);
    EXPECT_EQ (sets ("d1_vol").size(), 1u) << "no mapping: nothing";
}

TEST_F (MidiMapperTable, LearnWaitsForAValueAndStoresAutoOnItsChannel)
{
    std::vector<std::tuple<juce::String, int, int>> learned;
    mapper->onMidiLearned = [&] (const juce::String& p, int n, int ch) { learned.emplace_back (p, n, ch); };
    map (0, 20, "d1_vol").mode = 2;                 // the target's other mappings go
    map (-1, 21, "d1_vol");
    map (2, 7, "d2_vol");                            // a taken key moves
    // Set by hand, so that the check below shows completion clearing it.
    mapper->learnArmed = true;

    // The generation rises by one when a learn starts and by one when it ends, here to before + 2.
    const int before = mapper->learnGeneration.load();
    mapper->beginMidiLearn ("d1_vol");
    EXPECT_EQ (mapper->learnGeneration.load(), before + 1);

    note (2, 60, 0);                                  // note off / velocity 0
    cc (2, 7, 0);                                     // controller 0
    EXPECT_TRUE (mapper->learning) << "still waiting";
    cc (2, 7, 1);                                     // the first value of 1 or more

    EXPECT_FALSE (mapper->learning);
    EXPECT_FALSE (mapper->learnArmed);
    EXPECT_TRUE (mapper->learnTarget.isEmpty());
    EXPECT_EQ (mapper->learnGeneration.load(), before + 2);
    // Three mappings existed. The two of d1_vol go because the target keeps just its new control,
    // and the one of d2_vol goes because its key, 3 * 256 + 7 = 775, is taken over.
    ASSERT_EQ (mapper->mappings.size(), 1u);
    const auto& m = mapper->mappings.at (MidiMapping::keyFor (2, 7));
    EXPECT_EQ (m.param, "d1_vol");
    EXPECT_EQ (m.channel, 2);
    EXPECT_EQ (m.mode, -1);
    EXPECT_FLOAT_EQ (m.rangeMin, 0.0f);
    EXPECT_FLOAT_EQ (m.rangeMax, 1.0f);
    EXPECT_TRUE (sets ("d1_vol").empty()) << "the completing message is not applied";
    EXPECT_TRUE (sets ("d2_vol").empty());
    ASSERT_EQ (learned.size(), 1u);
    EXPECT_EQ (learned[0], std::make_tuple (juce::String ("d1_vol"), 7, 2));

    cc (2, 7, 127);
    EXPECT_EQ (sets ("d1_vol"), std::vector<float> { 1.0f }) << "applied once learned";
}

TEST_F (MidiMapperTable, LearnArmsOnlyForRegisteredParametersAndCancels)
{
    const int before = mapper->learnGeneration.load();
    mapper->beginMidiLearn ("not_registered");
    EXPECT_FALSE (mapper->learning);
    // A refused learn must leave the generation as it was, since nothing began.
    EXPECT_EQ (mapper->learnGeneration.load(), before);

    mapper->beginMidiLearn ("d1_vol");
    mapper->learnArmed = true;
    mapper->cancelMidiLearn();
    EXPECT_FALSE (mapper->learning);
    EXPECT_FALSE (mapper->learnArmed);
    EXPECT_TRUE (mapper->learnTarget.isEmpty());
    // Cancelling counts as an end, so starting and cancelling add one each.
    EXPECT_EQ (mapper->learnGeneration.load(), before + 2);
    cc (0, 7, 100);
    EXPECT_TRUE (mapper->mappings.empty());
}

// Mode numbers are -1 Auto, 0 Toggle, 1 Hold, 2 Direct, 3 Trigger, 4 Relative and 5 Latch. The
// edge modes treat values above 63 as pressed and act when that state changes. In Relative one
// step is 0.02 and the distance from 64 gives the steps near the centre: from 0.5, 65 adds one
// step for 0.52, 66 adds two for 0.56, and 62 takes two away. Small values such as 1 count up and
// 127 counts down by one; 56 counts up far enough to be held at 1.
TEST_F (MidiMapperTable, ModesActOnTheirEdges)
{
    struct Case
    {
        const char* what;
        juce::String param;
        int mode, number;
        float start;
        std::vector<int> values;
        std::vector<float> expected;
    };
    const Case cases[] {
        { "Hold on a CC: 0 to 100 sets 1, more above 63 nothing, 100 to 10 sets 0", "d1_vol", 1, 7, 0.0f,
          { 0, 100, 90, 64, 10, 5 }, { 1.0f, 0.0f } },
        { "Auto on a momentary entry is Hold", "d1_rewind", -1, 7, 0.0f, { 100, 127, 63 }, { 1.0f, 0.0f } },
        { "Toggle on a note flips on each note on, not on note off", "d1_vol", 0, 128 + 36, 0.0f,
          { 100, 0, 100, 0 }, { 1.0f, 0.0f } },
        { "Auto on a toggle entry is Toggle", "d1_playstop", -1, 128 + 36, 1.0f, { 100, 0 }, { 0.0f } },
        { "Latch flips on both edges", "d1_vol", 5, 128 + 36, 0.0f, { 100, 0, 100, 0 }, { 1.0f, 0.0f, 1.0f, 0.0f } },
        { "Trigger sends its value on a press", "d1_vol", 3, 7, 0.0f, { 100, 0, 70 }, { 1.0f, 1.0f } },
        { "Direct on a note: velocity scaled, note off nothing", "d1_vol", 2, 128 + 36, 0.0f, { 127, 0 }, { 1.0f } },
        { "a mode above 5 is Direct", "d1_vol", 9, 7, 0.0f, { 0, 127 }, { 0.0f, 1.0f } },
        { "Relative: 65, 66, 1 up; 63, 62, 127 down; 64, 0 nothing", "d1_vol", 4, 7, 0.5f,
          { 65, 66, 1, 63, 62, 127, 64, 0 }, { 0.52f, 0.56f, 0.58f, 0.56f, 0.52f, 0.5f } },
        { "Relative 56 ends at 1", "d1_vol", 4, 7, 0.0f, { 56 }, { 1.0f } },
    };
    for (const auto& c : cases)
    {
        mapper->mappings.clear();
        // Values and recorded calls outlive a case, so both are reset. Toggle, Latch and Relative
        // start from this value: play at 1 flips to 0.
        values[c.param].value = c.start;
        values[c.param].sets.clear();
        map (0, c.number, c.param, c.mode);
        for (int v : c.values)
            cc (0, c.number, v);
        const auto& got = sets (c.param);
        // Must stop here on a mismatch, because the loop below indexes both lists by the same
        // count.
        ASSERT_EQ (got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR (got[i], c.expected[i], 1.0e-5f) << c.what << " #" << i;
    }
}

TEST_F (MidiMapperTable, DirectScalesThroughRangeAndInversion)
{
    // A reference to the stored mapping, so the edits below apply from the next message on.
    auto& m = map (0, 7, "d1_vol", 2);
    m.rangeMin = 0.2f;
    m.rangeMax = 0.6f;
    cc (0, 7, 64);
    cc (0, 7, 127);
    m.invert = true;
    cc (0, 7, 127);
    cc (0, 7, 0);
    m.invert = false;
    m.rangeMin = -3.0f;       // held to 0..1 before the setter
    m.rangeMax = 7.0f;
    cc (0, 7, 127);
    m.rangeMin = std::numeric_limits<float>::quiet_NaN();
    cc (0, 7, 64);
    // Six messages, five results: 64 gives 0.2 + 0.4 * 64 / 127, about 0.402, then 127 gives 0.6.
    // Inversion swaps the ends, so 127 gives 0.2 and 0 gives 0.6. The range up to 7 is held to 1,
    // and the last message, with a range start that is no number, is dropped.
    const std::vector<float> expected { 0.2f + 0.4f * 64.0f / 127.0f, 0.6f, 0.2f, 0.6f, 1.0f };
    ASSERT_EQ (sets ("d1_vol").size(), expected.size()) << "a value that is no number never reaches the setter";
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (sets ("d1_vol")[i], expected[i], 1.0e-6f) << i;
}

TEST_F (MidiMapperTable, NonFiniteGetterReadsAsZero)
{
    map (0, 7, "d1_vol", 4);
    values["d1_vol"].value = std::numeric_limits<float>::quiet_NaN();
    cc (0, 7, 65);
    ASSERT_EQ (sets ("d1_vol").size(), 1u);
    // One step of 0.02 up from 0. Without the substitution the sum would be no number either, and
    // the control could not move the parameter again.
    EXPECT_NEAR (sets ("d1_vol")[0], 0.02f, 1.0e-6f);
}

TEST_F (MidiMapperTable, SoftTakeoverWaitsForTheControlToMeetTheParameter)
{
    auto& m = map (0, 7, "d1_vol", 2);
    m.softTakeover = true;
    values["d1_vol"].value = 0.5f;

    // The control climbs 0.1, 0.2, ...: nothing until it reaches 0.5.
    for (int v : { 13, 25, 38, 51 })
        cc (0, 7, v);
    EXPECT_TRUE (sets ("d1_vol").empty());
    // 64 / 127 is about 0.504 and the message before was about 0.402, so the control has passed
    // 0.5 between the two.
    cc (0, 7, 64);
    ASSERT_EQ (sets ("d1_vol").size(), 1u) << "the first message at or past the parameter sets it";
    EXPECT_NEAR (values["d1_vol"].value, 64.0f / 127.0f, 1.0e-6f);
    cc (0, 7, 76);
    EXPECT_EQ (sets ("d1_vol").size(), 2u) << "then the control drives it";

    // A screen move within 0.02 keeps the pickup; beyond it drops it.
    values["d1_vol"].value += 0.015f;
    cc (0, 7, 80);
    EXPECT_EQ (sets ("d1_vol").size(), 3u);
    // The control last set about 0.63, so this is far beyond the 0.02 allowed. The next positions
    // are about 0.709 and 0.315, both above 0.2; the last, about 0.157, lies on the other side and
    // picks up again.
    values["d1_vol"].value = 0.2f;
    cc (0, 7, 90);
    EXPECT_EQ (sets ("d1_vol").size(), 3u) << "only the position is recorded";
    cc (0, 7, 40);
    EXPECT_EQ (sets ("d1_vol").size(), 3u) << "not yet crossed 0.2";
    cc (0, 7, 20);
    EXPECT_EQ (sets ("d1_vol").size(), 4u) << "crossed the parameter";
}

TEST_F (MidiMapperTable, UnregisteredParametersStayMappedAndDoNothing)
{
    map (0, 7, "nobody_home", 2);
    cc (0, 7, 100);
    // The mapping must survive a message it cannot deliver.
    EXPECT_EQ (mapper->mappings.size(), 1u);
}

TEST_F (MidiMapperTable, BothDeckEntriesDriveDeckOneThenDeckTwo)
{
    std::vector<juce::String> order;
    mapper->registerParam ("d1_cue", "Deck 1 Cue", [&] (float) { order.push_back ("d1"); }, {}, true, false);
    mapper->registerParam ("d2_cue", "Deck 2 Cue", [&] (float) { order.push_back ("d2"); }, {}, true, false);
    mapper->registerParam ("d1_only", "Deck 1 Only", {}, {}, false, false);
    // Runs after the registrations above because it pairs what is in the table by then: a d1_
    // entry gets a both_ entry if a d2_ entry with the same ending exists. The name and the toggle
    // flag follow deck 1.
    mapper->registerBothDeckParams();

    ASSERT_EQ (mapper->params.count ("both_vol"), 1u);
    const auto& both = mapper->params.at ("both_vol");
    EXPECT_EQ (both.name, "Both Decks Volume");
    both.setter (0.25f);
    EXPECT_EQ (sets ("d1_vol"), std::vector<float> { 0.25f });
    EXPECT_EQ (sets ("d2_vol"), std::vector<float> { 0.25f });
    values["d1_vol"].value = 0.7f;
    values["d2_vol"].value = 0.1f;
    EXPECT_FLOAT_EQ (both.getter(), 0.7f) << "deck 1 stands for both";

    const auto& cue = mapper->params.at ("both_cue");
    cue.setter (1.0f);
    EXPECT_EQ (order, (std::vector<juce::String> { "d1", "d2" }));
    EXPECT_TRUE (cue.isToggle);
    EXPECT_EQ (mapper->params.at ("both_playstop").name, "Both Decks Play/Stop");
    EXPECT_EQ (mapper->params.count ("both_rewind"), 0u) << "no deck 2 rewind registered";
    EXPECT_EQ (mapper->params.count ("both_only"), 0u);
}
