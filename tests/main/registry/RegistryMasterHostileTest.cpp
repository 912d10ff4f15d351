/*
 * Swaps each registered setter for a counter, then sends NaN and both infinities through MIDI
 * mappings to show that the mapper drops them before a setter runs.
 */
#include "main/registry/RegistryTestSupport.h"

#include <limits>

using namespace vxm::test;

namespace
{
class RegistryHostile : public RegistryFixture
{
};
} // namespace

TEST_F (RegistryHostile, NoValueThatIsNotFiniteReachesAnySetterThroughTheMapper)
{
    // Every row of every family, its setter counted, fed through each way
    // the mapper computes a value from a mapping.
    std::map<juce::String, int> calls;
    for (auto& [id, e] : mapper().params)
        e.setter = [&calls, id = id] (float) { ++calls[id]; };

    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };
    int number = 0;
    for (const auto& [id, e] : mapper().params)
    {
        for (float v : bad)
        {
            for (int mode : { 2, 3 })
            {
                MidiMapping m;
                m.channel = 0;
                // The modulo keeps the number in 0..119, so the 121st row uses 0 again. Reuse does
                // no harm because the mappings are cleared before each case.
                m.number = number % 120;
                m.param = id;
                m.mode = mode;
                m.triggerValue = v;
                m.rangeMax = v;
                mapper().mappings.clear();
                mapper().mappings[MidiMapping::keyFor (0, m.number)] = m;
                mapper().applyMidiEvent (m.number, 0, 127, mapper().learnGeneration.load());
                mapper().applyMidiEvent (m.number, 0, 0, mapper().learnGeneration.load());
            }
        }
        ++number;
    }
    for (const auto& [id, n] : calls)
        EXPECT_EQ (n, 0) << id;
    // The counter map gains an entry when a setter runs, so an empty map is the real proof; the
    // loop above names the offenders.
    EXPECT_TRUE (calls.empty());
}
