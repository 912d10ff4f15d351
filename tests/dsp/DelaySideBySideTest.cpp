/*
 * Renders the same seeded noise through two paths of the delay and demands bit-identical output.
 * The pairs are three delays together against one after another, reads worked out ahead against
 * one at a time, and feedback in eights against fours. Each render builds fresh delays, prepares
 * them, applies the settings and then goes block by block, feeding input before rendering. Since
 * nothing is shared between the two renders but constant case data, a difference comes from the
 * path chosen.
 */
#include "dsp/DelayProcessor.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

// Three delays rendered side by side must give exactly the samples of each
// rendered in turn: the same wets added in the same order, the same state
// left behind.
namespace
{
using Block = juce::dsp::AudioBlock<float>;
// A low rate keeps the lines short, so the renders cross their ends.
constexpr double lowRate = 8000.0;
// This is 5.5 seconds at 8000 Hz. Even the longest delay used below, 31999 samples, leaves about
// 12000 samples in which its echo can be heard.
constexpr int length = 44000;

struct Trio
{
    std::array<DelayProcessor, 3> d;
};

// One scenario for three delays. setUp is called unconditionally and must hold a function, while
// move may be empty. A delay whose fed entry is false is still rendered, but gets no input.
struct Case
{
    const char* name;
    int blockSize;
    std::function<void (Trio&)> setUp;
    // Before each block, with the block's first sample.
    std::function<void (Trio&, int)> move;
    // Which delays get input at all.
    std::array<bool, 3> fed { true, true, true };
};

// The state holds four values per delay after each block, twelve per block in all. Keeping the
// whole history catches a divergence that has healed by the end.
struct Result
{
    juce::AudioBuffer<float> out;
    std::vector<float> state;
};

// Both paths get identical input because the noise seeds are fixed and the delays are new.
Result render (const Case& c, bool sideBySide)
{
    Trio t;
    for (auto& d : t.d)
    {
        d.prepare (lowRate);
        d.updateToneFilter();
        d.updateBandFilter();
    }
    t.d[0].setTime (375.0f);
    t.d[1].setTime (250.0f);
    t.d[2].setTime (500.0f);
    c.setUp (t);

    const auto input = vxm::test::makeNoise (length, 0.6f, 2, 21);
    Result r;
    // The output starts as noise rather than silence, so the wets are added to a signal already
    // there. Float sums depend on their order, so adding the delays in another order can show up
    // in the bits.
    r.out = vxm::test::makeNoise (length, 0.3f, 2, 22);
    juce::AudioBuffer<float> in (2, c.blockSize);
    for (int done = 0; done < length; done += c.blockSize)
    {
        const int n = juce::jmin (c.blockSize, length - done);
        if (c.move)
            c.move (t, done);
        for (int ch = 0; ch < 2; ++ch)
            in.copyFrom (ch, 0, input, ch, done, n);
        // The delays are fed at levels 1.0, 0.8 and 0.6, so swapped inputs would not go unnoticed.
        // The sub-block keeps the last, shorter block from reading old samples: at 256 samples a
        // block it has only 224.
        for (int k = 0; k < 3; ++k)
            if (c.fed[(size_t) k])
                t.d[(size_t) k].processInput (Block (in).getSubBlock (0, (size_t) n), k == 0, 1.0f - 0.2f * (float) k);
        const auto io = Block (r.out).getSubBlock ((size_t) done, (size_t) n);
        if (sideBySide)
        {
            // The array order is the order of the plain loop below, which the exact comparison
            // relies on.
            DelayProcessor* const all[] = { &t.d[0], &t.d[1], &t.d[2] };
            DelayProcessor::processInOrder (all, 3, io);
        }
        else
            for (auto& d : t.d)
                d.process (io);
        for (auto& d : t.d)
            r.state.insert (r.state.end(), { d.meter.load(), d.getCurrentFeedback(), (float) d.getSmoothedDelaySamples(),
                                              d.restedLastBlock() ? 1.0f : 0.0f });
    }
    return r;
}

// Gives the number of channels that differ, from 0 to 2, not a count of samples. The comparison is
// bitwise, so 0.0 and -0.0 differ while NaNs with equal bits match. Both buffers need two channels
// of at least length samples.
int differingSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    int differ = 0;
    for (int ch = 0; ch < 2; ++ch)
        differ += (int) (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) length) != 0);
    return differ;
}

const Case cases[] = {
    { "tone, hot feedback and saturation", 256,
      [] (Trio& t)
      {
          t.d[0].damp.store (0.6f);
          t.d[0].setFeedback (0.8f);
          t.d[1].setFeedback (1.1f);
          t.d[1].saturation.store (3.0f);
          t.d[2].damp.store (0.3f);
          t.d[2].tapeLPFreq.store (1500.0f);
          t.d[2].updateToneFilter();
          t.d[2].updateBandFilters();
      },
      {} },
    { "short times read their own chunk", 256,
      [] (Trio& t)
      {
          // At 8000 Hz, 2 ms is 16 samples and 20 ms is 160, both inside a 256-sample block. The
          // middle delay joins them in the second half, gliding down towards 24 samples.
          t.d[0].setTime (2.0f);
          t.d[0].setFeedback (0.9f);
          t.d[2].setTime (20.0f);
      },
      [] (Trio& t, int at)
      {
          if (at > length / 2)
              t.d[1].setTime (3.0f);
      } },
    // Only the last samples of a chunk reach back into it.
    { "an echo about a chunk long", 256,
      [] (Trio& t)
      {
          // 32 ms is 256 samples, exactly one block, and the small wow moves the reads to either
          // side of that edge.
          t.d[1].setTime (32.0f);
          t.d[1].setFeedback (0.8f);
          t.d[1].wowDepth.store (0.1f);
          t.d[1].flutterDepth.store (0.0f);
      },
      {} },
    { "hold, sample-and-hold and moving times", 100,
      [] (Trio& t)
      {
          t.d[1].sandHOn.store (true);
          t.d[1].sandHRate.store (6.0f);
          t.d[1].sandHDepth.store (200.0f);
          t.d[2].mix.store (0.5f);
      },
      [] (Trio& t, int at)
      {
          // With blocks of 100 the hold covers those starting from 14700 to 29300, so the render
          // includes entering it, staying in it and leaving it.
          t.d[0].setHold (at > length / 3 && at < 2 * length / 3);
          t.d[2].setTime (at < length / 2 ? 700.0f : 90.0f);
          t.d[2].output.store (at < length / 4 ? 1.0f : 0.7f);
      } },
    { "one resting, one switched off for a while", 333,
      [] (Trio& t) { t.d[1].setFeedback (0.0f); },
      [] (Trio& t, int at) { t.d[2].enabled.store (at < 5000 || at > 9000); },
      { true, false, true } },
    { "two of three off, then all", 64,
      [] (Trio& t) { t.d[0].damp.store (0.9f); },
      [] (Trio& t, int at)
      {
          // Blocks of 64 switch the second delay on at sample 20032 and the third at 30016, so
          // one, two and then three delays are active.
          t.d[1].enabled.store (at > 20000);
          t.d[2].enabled.store (at > 30000);
      } },
};
} // namespace

TEST (DelaySideBySide, RendersAsEachInTurn)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto inTurn = render (c, false);
        const auto together = render (c, true);
        EXPECT_EQ (differingSamples (inTurn.out, together.out), 0);
        EXPECT_EQ (inTurn.state, together.state);
    }
}

// A head works out its reads four at a time, settled, gliding or sampling
// and holding; they must be the positions the one-sample code finds, across
// the line's end, for reads that reach around it and for echoes shorter than
// a block.
namespace
{
// One scenario for a single read head. Times given in samples are stored directly, while those in
// milliseconds count 8 samples each at the low rate.
struct HeadCase
{
    const char* name;
    int blockSize;
    // Delay in samples at the start and from the middle on; 0 keeps the time.
    int delaySamples, laterSamples;
    // A depth of 2.0 ms swings the read by 16 samples. Around a one-sample delay that points ahead
    // of the write, and around 31999 samples it points beyond the line.
    float wowDepthMs, flutterDepthMs;
    // Sample and hold around this time when above zero.
    float sandHBaseMs = 0.0f, sandHDepthMs = 0.0f;
};

// The long-jump case holds times 1000 ms either side of 1200 ms, which is 1600 to 17600 samples.
const HeadCase heads[] = {
    { "long echo crossing the line's end", 256, 3000, 0, 0.4f, 0.08f },
    { "echo shorter than a block", 64, 16, 0, 0.4f, 0.08f },
    // Only the last samples of a block reach back into it.
    { "echo about a block long", 256, 256, 0, 0.1f, 0.0f },
    { "one sample, wow pushing ahead of the write", 100, 1, 0, 2.0f, 0.5f },
    { "the whole line back, wow reaching past it", 256, 31999, 0, 2.0f, 0.5f },
    { "gliding from long to short, then settled", 333, 20000, 40, 1.0f, 0.2f },
    { "sampling and holding, long jumps", 256, 3000, 0, 0.4f, 0.08f, 1200.0f, 1000.0f },
    // Held times from 8 to 44 samples: reads land inside the block.
    { "sampling and holding within a block", 200, 100, 0, 0.4f, 0.08f, 3.3f, 2.3f },
};

juce::AudioBuffer<float> renderHead (const HeadCase& c, bool ahead)
{
    DelayProcessor d;
    d.settledReadsAhead = ahead;
    d.prepare (lowRate);
    d.setFeedback (0.7f);
    d.wowDepth.store (c.wowDepthMs);
    d.flutterDepth.store (c.flutterDepthMs);
    d.wowRate.store (2.5f);
    d.flutterRate.store (12.0f);
    // Stored after prepare, so the head glides to this time instead of starting there, and the
    // gliding reads are compared too.
    d.targetDelaySamples.store (c.delaySamples);
    if (c.sandHBaseMs > 0.0f)
    {
        d.delayMs.store (c.sandHBaseMs);
        d.sandHDepth.store (c.sandHDepthMs);
        d.sandHRate.store (25.0f);
        d.sandHOn.store (true);
    }

    const auto input = vxm::test::makeNoise (length, 0.6f, 2, 23);
    juce::AudioBuffer<float> out (2, length), in (2, c.blockSize);
    out.clear();
    for (int done = 0; done < length; done += c.blockSize)
    {
        const int n = juce::jmin (c.blockSize, length - done);
        // For the gliding case, with blocks of 333, the new target first applies at sample 22311.
        if (c.laterSamples > 0 && done >= length / 2)
            d.targetDelaySamples.store (c.laterSamples);
        for (int ch = 0; ch < 2; ++ch)
            in.copyFrom (ch, 0, input, ch, done, n);
        d.processInput (Block (in).getSubBlock (0, (size_t) n), false, 1.0f);
        d.process (Block (out).getSubBlock ((size_t) done, (size_t) n));
    }
    return out;
}
} // namespace

TEST (DelaySideBySide, SettledHeadReadsAsSampleBySample)
{
    for (const auto& c : heads)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (differingSamples (renderHead (c, false), renderHead (c, true)), 0);
    }
}

// The microphone echo's reads, worked out ahead, against the one-sample code.
TEST (DelaySideBySide, MicEchoReadsAsSampleBySample)
{
    struct EchoCase
    {
        const char* name;
        int blockSize;
        float delayMs, wowDepthMs;
    };
    // The delays come to 3200, 16, 256 and 1 samples.
    const EchoCase echoes[] = {
        { "long echo crossing the line's end", 256, 400.0f, 0.4f },
        { "echo shorter than a block", 64, 2.0f, 0.4f },
        { "echo about a block long", 256, 32.0f, 0.1f },
        { "one sample, wow pushing ahead of the write", 100, 0.125f, 2.0f },
    };
    for (const auto& c : echoes)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> outs[2];
        // Pass 0 is the one-sample reference and pass 1 works the reads out ahead; each starts
        // from a new delay and the same noise.
        for (int ahead = 0; ahead < 2; ++ahead)
        {
            DelayProcessor d;
            d.settledReadsAhead = ahead != 0;
            d.prepare (lowRate);
            d.setFeedback (0.8f);
            d.delayMs.store (c.delayMs);
            d.wowDepth.store (c.wowDepthMs);
            d.wowRate.store (2.5f);
            d.flutterRate.store (12.0f);

            const auto mic = vxm::test::makeNoise (length, 0.6f, 2, 24);
            auto& out = outs[ahead];
            // The new storage is not cleared, which is fine because the copies below fill the full
            // length.
            out.setSize (2, length);
            juce::AudioBuffer<float> echo (2, c.blockSize), micBlock (2, c.blockSize);
            for (int done = 0; done < length; done += c.blockSize)
            {
                const int n = juce::jmin (c.blockSize, length - done);
                for (int ch = 0; ch < 2; ++ch)
                    micBlock.copyFrom (ch, 0, mic, ch, done, n);
                d.renderEcho (micBlock, echo, n);
                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, done, echo, ch, 0, n);
            }
        }
        EXPECT_EQ (differingSamples (outs[0], outs[1]), 0);
    }
}

// The feedback pass eight samples at a time against four at a time: runs of
// every length, saturation, the hold's ceiling, the wet's knee, ramps.
TEST (DelaySideBySide, FeedbackEightAtATimeAsFourAtATime)
{
    struct FeedbackCase
    {
        const char* name;
        int blockSize, delaySamples;
        float saturation, inputLevel;
        bool holdInTheMiddle, feedbackMoves;
    };
    // This local array hides the file-level one of the same name. A block of 100 is twelve eights
    // and four samples over, so the wide pass must also handle a remainder.
    const FeedbackCase cases[] = {
        { "saturating, loud, blocks not whole vectors", 100, 3000, 2.5f, 1.0f, false, false },
        { "holding and letting go", 256, 2000, 1.5f, 0.8f, true, false },
        { "no saturation, feedback moving", 64, 1500, 0.0f, 0.7f, false, true },
        // Runs cut at every length by reads inside the block.
        { "echo shorter than a block", 256, 37, 1.5f, 0.6f, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> outs[2];
        for (int wide = 0; wide < 2; ++wide)
        {
            DelayProcessor d;
            d.feedbackEightAtATime = wide != 0;
            d.prepare (lowRate);
            d.setFeedback (0.9f);
            d.saturation.store (c.saturation);
            d.targetDelaySamples.store (c.delaySamples);

            const auto input = vxm::test::makeNoise (length, c.inputLevel, 2, 31);
            auto& out = outs[wide];
            out.setSize (2, length);
            // Needed here, unlike in the microphone test, because process adds to the buffer.
            out.clear();
            juce::AudioBuffer<float> in (2, c.blockSize);
            int block = 0;
            for (int done = 0; done < length; done += c.blockSize, ++block)
            {
                const int n = juce::jmin (c.blockSize, length - done);
                // With blocks of 256 the hold runs from the block at 14848 through the one at
                // 29184, leaving ordinary feedback before and after.
                if (c.holdInTheMiddle)
                    d.setHold (done >= length / 3 && done < 2 * length / 3);
                // The feedback steps through 1.1, 0.4, 0.5, 0.6, 0.7, 0.3, 0.4 and back to 1.1, so
                // it changes between blocks and repeatedly goes above unity.
                if (c.feedbackMoves)
                    d.setFeedback (block % 7 == 0 ? 1.1f : 0.3f + 0.1f * (float) (block % 5));
                for (int ch = 0; ch < 2; ++ch)
                    in.copyFrom (ch, 0, input, ch, done, n);
                d.processInput (Block (in).getSubBlock (0, (size_t) n), false, 1.0f);
                d.process (Block (out).getSubBlock ((size_t) done, (size_t) n));
            }
        }
        EXPECT_EQ (differingSamples (outs[0], outs[1]), 0);
    }
}
