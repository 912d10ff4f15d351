/*
 * Compares the live registry with the handwritten rows in both directions, so a row that is added,
 * dropped, renamed or given another flag fails here. It also checks the counts for each prefix,
 * that the rows for both decks mirror deck 1, and that reading the siren and effect rows is cheap.
 * Adding a row means updating its written table, its family's counts and the totals.
 */
#include "main/MainComponent.h"
#include "main/registry/RegistryRows.h"
#include "panels/deck/DeckTestSupport.h"
#include "support/RealtimeGuard.h"

#include <algorithm>

using namespace vxm::test;

namespace
{
std::vector<RegistryRow> allRows()
{
    // Joined by value, but the copies share their text pointers with the tables they come from.
    std::vector<RegistryRow> all;
    for (const auto* rows : { &deckRegistryRows(), &masterRegistryRows(), &sirenRegistryRows(), &effectRegistryRows(),
                              &mixerRegistryRows() })
        all.insert (all.end(), rows->begin(), rows->end());
    return all;
}
} // namespace

class RegistryTable : public ::testing::Test
{
protected:
    // The home and the look guard are declared before the component, so they are in place while it
    // is built and until it is gone.
    TempHome home;
    LookStateGuard look;
    MainComponent main;
};

TEST_F (RegistryTable, EveryWrittenRowIsRegisteredWithItsNameAndFlags)
{
    const auto& params = main.getMidiMapper().params;
    for (const auto& row : allRows())
    {
        const auto it = params.find (row.id);
        // Has to be an ASSERT: the checks below dereference the iterator, which is not valid when
        // the identifier is missing.
        ASSERT_NE (it, params.end()) << row.id;
        // The names are decoded as UTF-8, since JUCE's plain constructor expects ASCII only.
        EXPECT_EQ (it->second.name, juce::String::fromUTF8 (row.name)) << row.id;
        EXPECT_EQ (it->second.isToggle, row.toggle) << row.id;
        EXPECT_EQ (it->second.isMomentary, row.momentary) << row.id;
        EXPECT_FALSE (row.toggle && row.momentary) << row.id;
    }
}

// How many rows each family has, and how many of them are switches or held.
TEST_F (RegistryTable, EachFamilyHasItsCountsAndFlags)
{
    struct Family
    {
        const char* prefix;
        int ids, toggles, momentary;
    };
    // The family counts add up to the totals checked further down: 282 rows, 111 toggles and 34
    // momentary ones.
    const Family families[] {
        { "master_", 1, 0, 0 }, { "xover_", 20, 9, 0 }, { "d1_", 25, 12, 5 }, { "d2_", 25, 12, 5 }, { "both_", 25, 12, 5 },
        { "eq_", 64, 9, 0 },    { "limiter_", 7, 4, 0 }, { "mic_", 3, 2, 0 },  { "sample_", 10, 8, 0 },
        { "pl_", 12, 11, 0 },   { "view_", 3, 3, 0 },    { "siren_", 51, 18, 15 }, { "delay_", 22, 6, 3 },
        { "reverb_", 14, 5, 1 },
    };
    const auto& params = main.getMidiMapper().params;
    for (const auto& f : families)
    {
        SCOPED_TRACE (f.prefix);
        int ids = 0, toggles = 0, momentary = 0;
        for (const auto& [id, e] : params)
            if (id.startsWith (f.prefix))
            {
                ++ids;
                toggles += e.isToggle ? 1 : 0;
                momentary += e.isMomentary ? 1 : 0;
            }
        EXPECT_EQ (ids, f.ids);
        EXPECT_EQ (toggles, f.toggles);
        EXPECT_EQ (momentary, f.momentary);
    }
    for (const auto& [id, e] : params)
    {
        EXPECT_FALSE (e.isToggle && e.isMomentary) << id;
        // An empty std::function throws when called, so a row without a setter or a getter would
        // fail only once a controller used it.
        EXPECT_TRUE (e.setter && e.getter) << id;
        EXPECT_TRUE (id.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789_")) << id;
    }
}

// A "both_" row must exist when "d1_" and "d2_" share the same ending, and must not when deck 2
// lacks it. For "both_pitch" the ending is "pitch", left after cutting 5 characters, or 3 from
// "d1_pitch".
TEST_F (RegistryTable, BothDeckRowsExistExactlyForTwinDeckRowsAndCopyDeckOne)
{
    const auto& params = main.getMidiMapper().params;
    int both = 0;
    for (const auto& [id, e] : params)
    {
        if (id.startsWith ("both_"))
        {
            ++both;
            EXPECT_EQ (params.count ("d1_" + id.substring (5)), 1u) << id;
            continue;
        }
        if (! id.startsWith ("d1_"))
            continue;
        const auto rest = id.substring (3);
        const bool twin = params.count ("d2_" + rest) == 1;
        const auto it = params.find ("both_" + rest);
        // Stops the test on a mismatch, so a twin found here always has a valid iterator for the
        // comparisons below.
        ASSERT_EQ (it != params.end(), twin) << id;
        if (! twin)
            continue;
        EXPECT_EQ (it->second.name, "Both Decks " + e.name.replace ("Deck 1 ", "")) << id;
        EXPECT_EQ (it->second.isToggle, e.isToggle) << id;
        EXPECT_EQ (it->second.isMomentary, e.isMomentary) << id;
        // One light cannot show two decks, so the shared row reads deck 1.
        EXPECT_EQ (it->second.getter(), e.getter()) << id;
    }
    EXPECT_EQ (both, 25);
    EXPECT_EQ (params.at ("both_phase").name, "Both Decks Phase (momentary)");
    EXPECT_EQ (params.at ("both_pitch").name, "Both Decks Pitch/Tempo");
}

// Every identifier a mapping file may name, and nothing else: the written
// rows are the whole registry.
TEST_F (RegistryTable, TheWrittenRowsAreTheWholeRegistry)
{
    const auto& params = main.getMidiMapper().params;
    const auto rows = allRows();
    int toggles = 0, momentary = 0;
    for (const auto& row : rows)
    {
        toggles += row.toggle ? 1 : 0;
        momentary += row.momentary ? 1 : 0;
    }
    EXPECT_EQ (rows.size(), 282u);
    EXPECT_EQ (toggles, 111);
    EXPECT_EQ (momentary, 34);
    // The remainder, 282 - 111 - 34, are rows with neither flag.
    EXPECT_EQ ((int) rows.size() - toggles - momentary, 137);

    // The name is captured as id = id because a structured binding cannot be captured directly
    // before C++20.
    for (const auto& [id, entry] : params)
        EXPECT_TRUE (std::any_of (rows.begin(), rows.end(), [&id = id] (const RegistryRow& r) { return id == r.id; }))
            << id << " is registered but not in the written rows";
    // Catches an identifier written twice, which the searches in both directions would miss: the
    // registry holds it once, the rows twice.
    EXPECT_EQ (params.size(), rows.size());
}

// The controller lights read every getter each 16 ms: on the message thread,
// but never at the price of an allocation or a lock.
TEST_F (RegistryTable, SirenDelayAndReverbGettersNeitherAllocateNorLock)
{
    auto& params = main.getMidiMapper().params;
    // The getters are looked up before the guard exists, because growing this vector allocates and
    // would be counted.
    std::vector<const std::function<float()>*> getters;
    for (const auto* rows : { &sirenRegistryRows(), &effectRegistryRows() })
        for (const auto& row : *rows)
            getters.push_back (&params.at (row.id).getter);

    for (const char* engine : { "siren_engine", "siren_engine2" })
    {
        SCOPED_TRACE (engine);
        // Getters may take another path on each engine, so both are measured. The switch itself
        // comes before the guard, as a setter is free to allocate.
        params.at (engine).setter (1.0f);
        float sum = 0.0f;
        vxm::test::RealtimeGuard guard;
        // Adding up the results uses every value read, and one that is not finite would show in
        // the sum.
        for (const auto* getter : getters)
            sum += (*getter)();
        EXPECT_EQ (guard.allocations(), 0u);
        EXPECT_EQ (guard.locks(), 0u);
        EXPECT_TRUE (std::isfinite (sum));
    }
}
