#include "main/MainComponent.h"
#include "main/registry/RegistryRows.h"
#include "panels/deck/DeckTestSupport.h"

using namespace vxm::test;

namespace
{
std::vector<RegistryRow> allRows()
{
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
        ASSERT_NE (it, params.end()) << row.id;
        EXPECT_EQ (it->second.name, juce::String (row.name)) << row.id;
        EXPECT_EQ (it->second.isToggle, row.toggle) << row.id;
        EXPECT_EQ (it->second.isMomentary, row.momentary) << row.id;
        EXPECT_FALSE (row.toggle && row.momentary) << row.id;
    }
}

// How many rows each family has, and how many of them are switches or held.
TEST_F (RegistryTable, MixerFamiliesCountAsTheirTable)
{
    struct Family
    {
        const char* prefix;
        int total, toggles, momentary;
    };
    const Family families[] {
        { "eq_", 64, 9, 0 },  { "limiter_", 7, 4, 0 }, { "mic_", 3, 2, 0 },
        { "sample_", 10, 8, 0 }, { "pl_", 12, 11, 0 }, { "view_", 3, 3, 0 },
    };
    for (const auto& f : families)
    {
        SCOPED_TRACE (f.prefix);
        int total = 0, toggles = 0, momentary = 0, written = 0;
        for (const auto& [id, e] : main.getMidiMapper().params)
            if (id.startsWith (f.prefix))
            {
                ++total;
                toggles += e.isToggle ? 1 : 0;
                momentary += e.isMomentary ? 1 : 0;
            }
        for (const auto& row : mixerRegistryRows())
            written += juce::String (row.id).startsWith (f.prefix) ? 1 : 0;
        EXPECT_EQ (total, f.total);
        EXPECT_EQ (toggles, f.toggles);
        EXPECT_EQ (momentary, f.momentary);
        EXPECT_EQ (written, f.total);
    }
}
