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
        EXPECT_EQ (it->second.name, juce::String::fromUTF8 (row.name)) << row.id;
        EXPECT_EQ (it->second.isToggle, row.toggle) << row.id;
        EXPECT_EQ (it->second.isMomentary, row.momentary) << row.id;
        EXPECT_FALSE (row.toggle && row.momentary) << row.id;
    }
}

// What the registry holds of a family, against the family table and the
// rows written here: identifiers, toggles and momentary entries.
struct FamilyCount
{
    const char* prefix;
    const std::vector<RegistryRow>* rows;
    int identifiers, toggles, momentary;
};

TEST_F (RegistryTable, SirenDelayAndReverbFamiliesHoldExactlyTheirRows)
{
    const FamilyCount families[] {
        { "siren_", &sirenRegistryRows(), 51, 18, 15 },
        { "delay_", &effectRegistryRows(), 22, 6, 3 },
        { "reverb_", &effectRegistryRows(), 14, 5, 1 },
    };
    const auto& params = main.getMidiMapper().params;
    for (const auto& family : families)
    {
        SCOPED_TRACE (family.prefix);
        int identifiers = 0, toggles = 0, momentary = 0;
        for (const auto& [id, entry] : params)
        {
            if (! id.startsWith (family.prefix))
                continue;
            ++identifiers;
            toggles += entry.isToggle ? 1 : 0;
            momentary += entry.isMomentary ? 1 : 0;
            const bool written = std::any_of (family.rows->begin(), family.rows->end(),
                                              [&id] (const RegistryRow& r) { return id == r.id; });
            EXPECT_TRUE (written) << id << " is registered but not in the written rows";
        }
        EXPECT_EQ (identifiers, family.identifiers);
        EXPECT_EQ (toggles, family.toggles);
        EXPECT_EQ (momentary, family.momentary);
    }
}

// The controller lights read every getter each 16 ms: on the message thread,
// but never at the price of an allocation or a lock.
TEST_F (RegistryTable, SirenDelayAndReverbGettersNeitherAllocateNorLock)
{
    auto& params = main.getMidiMapper().params;
    std::vector<const std::function<float()>*> getters;
    for (const auto* rows : { &sirenRegistryRows(), &effectRegistryRows() })
        for (const auto& row : *rows)
            getters.push_back (&params.at (row.id).getter);

    for (const char* engine : { "siren_engine", "siren_engine2" })
    {
        SCOPED_TRACE (engine);
        params.at (engine).setter (1.0f);
        float sum = 0.0f;
        vxm::test::RealtimeGuard guard;
        for (const auto* getter : getters)
            sum += (*getter)();
        EXPECT_EQ (guard.allocations(), 0u);
        EXPECT_EQ (guard.locks(), 0u);
        EXPECT_TRUE (std::isfinite (sum));
    }
}
