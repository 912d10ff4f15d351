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
