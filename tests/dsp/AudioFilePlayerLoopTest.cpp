#include "dsp/AudioFilePlayer.h"
#include "support/Fixtures.h"
#include "support/PlayerHelpers.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

using namespace vxm::test;

namespace
{
constexpr double rate = 48000.0;

// Samples of the left channel from `from` on that are nearly silent.
int quietSamples (const juce::AudioBuffer<float>& b, int from)
{
    int quiet = 0;
    for (int i = from; i < b.getNumSamples(); ++i)
        quiet += std::abs (b.getSample (0, i)) < 0.25f ? 1 : 0;
    return quiet;
}
} // namespace

class FilePlayerLoop : public ::testing::TestWithParam<int>
{
};

// A looping track comes round within the block that reaches its end: no gap
// at the seam, for a track longer than a block and for one much shorter.
TEST_P (FilePlayerLoop, ComesRoundWithoutAGapAndWithoutAllocating)
{
    const int trackLength = GetParam();
    TempFolder temp;
    AudioFilePlayer player;
    player.prepareToPlay (256, rate);
    const auto file = temp.file ("loop.wav");
    ASSERT_TRUE (writeAudioFile (file, makeLevel (trackLength, 0.5f), rate));
    ASSERT_TRUE (player.loadFile (file));
    player.looping.store (true);
    player.play();

    juce::AudioBuffer<float> all (2, 38 * 256), block (2, 256);
    size_t allocations = 0;
    for (int done = 0; done < all.getNumSamples(); done += 256)
    {
        block.clear();
        {
            RealtimeGuard guard;
            player.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 256));
            allocations += guard.allocations();
        }
        for (int ch = 0; ch < 2; ++ch)
            all.copyFrom (ch, done, block, ch, 0, 256);
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (player.isRunning());
    // Past the fade-in only the interpolation at each seam dips.
    const int seams = all.getNumSamples() / trackLength + 1;
    EXPECT_LE (quietSamples (all, 1000), 3 * seams);
    EXPECT_LT (player.getCurrentPosition() * rate, (double) trackLength + 1.0);
}

INSTANTIATE_TEST_SUITE_P (Lengths, FilePlayerLoop, ::testing::Values (2400, 100));

TEST (FilePlayerLoopEnd, WithoutTheLoopATrackEndsAndANewLoadStartsUnlooped)
{
    TempFolder temp;
    AudioFilePlayer player;
    player.prepareToPlay (256, rate);
    const auto file = temp.file ("once.wav");
    ASSERT_TRUE (writeAudioFile (file, makeLevel (2400, 0.5f), rate));
    ASSERT_TRUE (player.loadFile (file));
    player.looping.store (true);
    ASSERT_TRUE (player.loadFile (file));
    EXPECT_FALSE (player.looping.load()) << "every load clears it";
    player.play();
    const auto out = renderPlayer (player, 4800);
    EXPECT_FALSE (player.isRunning());
    EXPECT_EQ (out.getMagnitude (0, 3000, 1800), 0.0f);
}
