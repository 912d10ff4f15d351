#include "dsp/Realtime.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace
{
struct FramesCase
{
    size_t capacity;   // items
    size_t channels;
    size_t frames;     // per push
    bool nullSecond;   // second channel pointer null
    bool nullArray;    // the whole array null
};

void PrintTo (const FramesCase& c, std::ostream* os)
{
    *os << c.capacity << " items, " << c.channels << " channels, " << c.frames << " frames"
        << (c.nullSecond ? ", second channel null" : "") << (c.nullArray ? ", no channels" : "");
}

// Pushing frames must interleave exactly as one item at a time would, across
// the wrap (also when a frame straddles it) and with missing channels.
class RingFramesTest : public ::testing::TestWithParam<FramesCase>
{
};

TEST_P (RingFramesTest, InterleavesLikeItemByItemAcrossWraps)
{
    const auto c = GetParam();
    vxm::SpscRing<float> ring (c.capacity);
    std::vector<std::vector<float>> src (c.channels, std::vector<float> (c.frames));
    std::vector<const float*> ptrs (c.channels);

    float next = 1.0f;
    size_t pushedFrames = 0;
    std::vector<float> expected, got;
    for (int round = 0; round < 40; ++round)
    {
        for (size_t ch = 0; ch < c.channels; ++ch)
        {
            for (auto& v : src[ch])
                v = next++;
            ptrs[ch] = (c.nullSecond && ch == 1) ? nullptr : src[ch].data();
        }
        const auto free = ring.availableToWrite() / c.channels;
        const auto want = (size_t) (round % 3 == 0 ? c.frames : c.frames / 2 + 1);
        const auto written = ring.pushFrames (c.nullArray ? nullptr : ptrs.data(), c.channels, want);
        ASSERT_EQ (written, std::min (want, free));
        for (size_t i = 0; i < written; ++i)
            for (size_t ch = 0; ch < c.channels; ++ch)
                expected.push_back (c.nullArray || ptrs[ch] == nullptr ? 0.0f : src[ch][i]);
        pushedFrames += written;

        // Read an uneven share back so the write position keeps moving round.
        std::vector<float> out (ring.availableToRead() * 2 / 3 + (round & 1));
        out.resize (ring.pop (out.data(), out.size()));
        got.insert (got.end(), out.begin(), out.end());
    }
    std::vector<float> rest (ring.availableToRead());
    rest.resize (ring.pop (rest.data(), rest.size()));
    got.insert (got.end(), rest.begin(), rest.end());

    EXPECT_GT (pushedFrames, c.capacity / c.channels);
    EXPECT_EQ (got, expected);
}

INSTANTIATE_TEST_SUITE_P (Layouts, RingFramesTest,
                          ::testing::Values (FramesCase { 74, 2, 16, false, false }, // odd storage: frames straddle the end
                                             FramesCase { 63, 2, 16, false, false }, // even storage
                                             FramesCase { 100, 2, 24, true, false },
                                             FramesCase { 100, 2, 24, false, true },
                                             FramesCase { 49, 1, 9, false, false },
                                             FramesCase { 96, 3, 10, false, false },
                                             FramesCase { 95, 3, 10, true, false }));
} // namespace
