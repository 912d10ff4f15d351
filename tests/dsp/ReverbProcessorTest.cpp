/*
 * Tests the spring reverb from one tank up to the whole stage. Sound enters through addToInput,
 * which sums it on inputBus and raises hasInput; processStage then takes the bus, folds and
 * filters it into monoInput, runs the two tanks and adds their return to the output. Many checks
 * read those inner fields directly, so they depend on the state left by the last block. Settings
 * such as width shape the tanks in prepare and are therefore made before it, while freeze, throw
 * and strike are changed between runs.
 */
#include "dsp/ReverbProcessor.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

using vxm::test::makeNoise;
using vxm::test::makeSine;
using vxm::test::peak;
using vxm::test::rms;
using Tank = ReverbProcessor::SpringTank;

namespace
{
// Also the largest block the reverbs are prepared for; addToInput refuses longer ones.
constexpr int blockSize = 256;

// Feeds input (silence past its end) through the reverb's input bus and stage
// in blocks; returns what the stage added to a silent master.
juce::AudioBuffer<float> run (ReverbProcessor& r, const juce::AudioBuffer<float>& input, int numSamples, int outChannels = 2)
{
    juce::AudioBuffer<float> out (outChannels, numSamples);
    out.clear();
    juce::AudioBuffer<float> in (2, blockSize);
    for (int done = 0; done < numSamples; done += blockSize)
    {
        const int n = juce::jmin (blockSize, numSamples - done);
        // Clamped to 0 once the input has run out. With 9600 samples of input, the block at 9472
        // gets the last 128 and the one at 9728 gets none. An empty buffer gives 0 throughout, so
        // only the tail is heard.
        const int avail = juce::jlimit (0, n, input.getNumSamples() - done);
        if (avail > 0)
        {
            // n samples are sent even when fewer are available, so the rest of the block must be
            // silence and not the previous block's sound.
            in.clear();
            for (int ch = 0; ch < juce::jmin (2, input.getNumChannels()); ++ch)
                in.copyFrom (ch, 0, input, ch, done, avail);
            r.addToInput (in, n, 1.0f);
        }
        // Runs without input too, since the springs have to go on ringing.
        r.processStage (out.getArrayOfWritePointers(), outChannels, done, n);
    }
    return out;
}

void prepared (ReverbProcessor& r, double rate = 48000.0)
{
    r.prepare (rate, blockSize);
}

// Steps a tank with a constant setting; input is an impulse at 0 when asked.
std::vector<float> stepTank (Tank& t, int numSamples, bool withImpulse, float feedback = 0.85f)
{
    // The tank keeps its state between calls, so a second call would go on from where the first
    // ended.
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = t.processSample (withImpulse && i == 0 ? 1.0f : 0.0f, 1.0f, feedback, 0.5f, 4000.0f);
    return out;
}

// Level of length samples from start; the window must lie inside v.
float windowRms (const std::vector<float>& v, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double) v[(size_t) i] * v[(size_t) i];
    return (float) std::sqrt (sum / length);
}
} // namespace

//==============================================================================
TEST (SpringTankTest, PrepareSizesTheLoopForTheRate)
{
    Tank t;
    t.prepare (80, 8, 1u, 44100.0, 0.05432);
    // 0.05432 s * 44100 = 2395.512 samples. The modulation swings by 13.23 samples (0.3 ms), so
    // the longest read reaches back 2408.742, and a line of 2457 leaves about 48 to spare.
    EXPECT_NEAR (t.baseDelay, 2395.512f, 0.001f);
    EXPECT_NEAR (t.modulationDepth, 13.23f, 0.0001f);
    EXPECT_EQ (t.lineLength, 2457);
    EXPECT_EQ ((int) t.line.size(), 2457);
}

TEST (SpringTankTest, StageCountAndLengthAreClamped)
{
    struct Case
    {
        int stages, delay, activeStages, length;
    };
    // Stages are held to 1-128 and their delay to 1-24. The last stage is checked as well, because
    // it gets the length even when only one stage is active.
    for (auto c : { Case { 0, 0, 1, 1 }, Case { 1, 1, 1, 1 }, Case { 80, 8, 80, 8 }, Case { 200, 30, 128, 24 } })
    {
        SCOPED_TRACE (c.stages);
        Tank t;
        t.prepare (c.stages, c.delay, 7u, 48000.0, 0.05);
        EXPECT_EQ (t.activeStages, c.activeStages);
        EXPECT_EQ (t.stages[0].length, c.length);
        EXPECT_EQ (t.stages[Tank::maxStages - 1].length, c.length);
    }
}

TEST (SpringTankTest, SilenceStaysSilentAndATailOnlyDecays)
{
    // With neither input nor a strike the output must be exactly zero, so both extremes are
    // checked.
    Tank quiet;
    quiet.prepare (80, 9, 3u, 48000.0, 0.055);
    const auto silent = stepTank (quiet, 48000, false);
    EXPECT_EQ (*std::max_element (silent.begin(), silent.end()), 0.0f);
    EXPECT_EQ (*std::min_element (silent.begin(), silent.end()), 0.0f);

    Tank t;
    t.prepare (80, 9, 3u, 48000.0, 0.055);
    const auto tail = stepTank (t, 48000 * 3, true);
    // A loop of 0.055 s is 2640 samples, so a window of 4800 spans more than one trip round it and
    // does not fall between two echoes. Comparison starts at window 3, after the first trips have
    // built up, and the last window ends at 144000, the end of the tail.
    const int window = 4800;
    float previous = windowRms (tail, 3 * window, window);
    EXPECT_GT (previous, 0.0f);
    for (int k = 4; k < 30; ++k)
    {
        const float now = windowRms (tail, k * window, window);
        EXPECT_LT (now, previous) << "window " << k;
        previous = now;
    }
}

TEST (SpringTankTest, StrikeRingsThenDies)
{
    Tank t;
    t.prepare (80, 9, 3u, 48000.0, 0.055);
    // Sets the strike's state by hand, so the tank sounds without any input.
    t.thumpEnvelope = 1.0f;
    t.rattleEnvelope = 1.0f;
    t.strikeLevel = 2.4f;
    const auto out = stepTank (t, 48000 * 2, false, 0.75f);
    const float start = windowRms (out, 0, 4800);
    EXPECT_GT (start, 0.005f);
    // From 1.5 s on the ring must be under 1 % of its start, 40 dB down.
    EXPECT_LT (windowRms (out, 72000, 4800), start * 0.01f);
    EXPECT_LT (t.thumpEnvelope, 0.000001f);
}

TEST (SpringTankTest, SeedsAndDelaysGiveDifferentTails)
{
    // Both the seed and the loop time differ, as they do between a left and a right spring; the
    // test does not tell which of the two makes the difference.
    Tank a, b;
    a.prepare (80, 9, 0x9E3779B9u, 48000.0, 0.0543);
    b.prepare (80, 9, 0x85EBCA6Bu, 48000.0, 0.0577);
    const auto ta = stepTank (a, 24000, true);
    const auto tb = stepTank (b, 24000, true);
    double diff = 0.0;
    for (size_t i = 0; i < ta.size(); ++i)
        diff += std::abs (ta[i] - tb[i]);
    EXPECT_GT (diff / (double) ta.size(), 1.0e-4);
}

//==============================================================================
TEST (ReverbProcessorTest, SectionDelayAndLoopsFollowTheRate)
{
    struct Case
    {
        double rate;
        int stageDelay;
    };
    // The delays follow 8 samples at 44.1 kHz, scaled and rounded: 48000 gives 8.7 and so 9, 96000
    // gives 17.4 and so 17. From 176400 on the result (32) passes the limit of 24 and is held
    // there.
    for (auto c : { Case { 22050.0, 4 }, Case { 44100.0, 8 }, Case { 48000.0, 9 }, Case { 96000.0, 17 },
                    Case { 176400.0, 24 }, Case { 192000.0, 24 } })
    {
        SCOPED_TRACE (c.rate);
        ReverbProcessor r;
        r.prepare (c.rate, blockSize);
        EXPECT_EQ (r.stageDelay, c.stageDelay);
        EXPECT_EQ (r.tankLeft.stages[0].length, c.stageDelay);
        EXPECT_EQ (r.tankLeft.activeStages, 80);
        // The loops lie 3 % either side of 56 ms at the starting width: 56 * 0.97 = 54.32 and 56 *
        // 1.03 = 57.68.
        EXPECT_NEAR (1000.0 * r.tankLeft.baseDelay / c.rate, 54.32, 0.001);
        EXPECT_NEAR (1000.0 * r.tankRight.baseDelay / c.rate, 57.68, 0.001);
    }

    // Width moves the loop spread, taken at the next prepare.
    ReverbProcessor r;
    r.setWidth (0.0f);
    r.prepare (44100.0, blockSize);
    // At width 0 the spread is 2 %, which puts the left loop at 54.88 ms.
    EXPECT_NEAR (1000.0 * r.tankLeft.baseDelay / 44100.0, 56.0 * 0.98, 0.001);
}

TEST (ReverbProcessorTest, InputBandTable)
{
    struct Case
    {
        bool low, mid, top;
        bool hpOn;
        float hpHz;
        bool lpOn;
        float lpHz;
        bool muted;
    };
    // A frequency that is not named keeps its start value (200 / 4000).
    const Case cases[] = {
        { false, false, false, false, 200.0f, false, 4000.0f, true },
        { false, false, true, true, 4000.0f, false, 4000.0f, false },
        { false, true, false, true, 200.0f, true, 4000.0f, false },
        { false, true, true, true, 200.0f, false, 4000.0f, false },
        { true, false, false, false, 200.0f, true, 200.0f, false },
        { true, false, true, false, 200.0f, false, 4000.0f, false },
        { true, true, false, false, 200.0f, true, 4000.0f, false },
        { true, true, true, false, 200.0f, false, 4000.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.low) + juce::String ((int) c.mid) + juce::String ((int) c.top));
        ReverbProcessor r;
        r.bandLow.store (c.low);
        r.bandMid.store (c.mid);
        r.bandTop.store (c.top);
        // Turns the three switches into filter settings; storing the switches alone does not.
        r.applyInputBands();
        EXPECT_EQ (r.inputHighPassOn.load(), c.hpOn);
        EXPECT_EQ (r.inputHighPassHz.load(), c.hpHz);
        EXPECT_EQ (r.inputLowPassOn.load(), c.lpOn);
        EXPECT_EQ (r.inputLowPassHz.load(), c.lpHz);
        EXPECT_EQ (r.inputMuted.load(), c.muted);
    }
}

TEST (ReverbProcessorTest, BandSwitchesShapeTheTankInput)
{
    struct Case
    {
        bool low, mid, top;
        double hz;
        bool passes;
    };
    const Case cases[] = {
        { false, true, true, 60.0, false },   { false, true, true, 2000.0, true },
        { true, false, false, 60.0, true },   { true, false, false, 2000.0, false },
        { false, false, true, 1000.0, false }, { false, false, true, 12000.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.low) + juce::String ((int) c.mid) + juce::String ((int) c.top) + " " + juce::String (c.hz));
        ReverbProcessor r;
        r.bandLow.store (c.low);
        r.bandMid.store (c.mid);
        r.bandTop.store (c.top);
        r.applyInputBands();
        prepared (r);
        run (r, makeSine (c.hz, 48000.0, 24000, 0.5f), 24000);
        // monoInput still holds the last block after filtering. It is compared with the 0.354 RMS
        // of the unfiltered 0.5 sine. The slopes are gentle: a one-pole high-pass at 200 Hz still
        // passes about 0.29 of a 60 Hz tone, hence a limit of 0.4 and not something near zero.
        const float ratio = rms (r.monoInput, 0, 0, blockSize) / (0.5f / std::sqrt (2.0f));
        if (c.passes)
            EXPECT_GT (ratio, 0.8f);
        else
            EXPECT_LT (ratio, 0.4f);
    }

    // LOW and HIGH without MID: untouched; nothing at all: silence.
    for (bool low : { true, false })
    {
        ReverbProcessor r;
        r.bandLow.store (low);
        r.bandMid.store (false);
        r.bandTop.store (low);
        r.applyInputBands();
        prepared (r);
        juce::AudioBuffer<float> in (2, blockSize);
        in.clear();
        in.setSample (0, 10, 0.6f);
        in.setSample (1, 10, 0.2f);
        run (r, in, blockSize);
        // The fold is the mean of both channels, (0.6 + 0.2) / 2 = 0.4. A filter would smear this
        // single sample over the ones after it, so the zeros that follow show that none ran.
        EXPECT_FLOAT_EQ (r.monoInput.getSample (0, 10), low ? 0.4f : 0.0f);
        EXPECT_EQ (r.monoInput.getMagnitude (0, 11, blockSize - 11), 0.0f);
    }
}

// The input's high-pass runs where the springs read their input while they
// are unfrozen, and over the span before them otherwise: either way the return
// must be exactly that of the same filter ahead of an unfiltered reverb, with
// held and moving controls, a strike, the freeze coming and going and uneven
// blocks.
TEST (ReverbProcessorTest, InputHighPassMatchesTheSameFilterAheadOfTheBus)
{
    constexpr double rate = 48000.0;
    ReverbProcessor filtering, plain;
    // MID and HIGH are on from the start, so adding LOW opens all bands and leaves this reverb
    // without an input filter.
    plain.bandLow.store (true);
    plain.applyInputBands();
    ASSERT_TRUE (filtering.inputHighPassOn.load());
    ASSERT_FALSE (plain.inputHighPassOn.load() || plain.inputLowPassOn.load() || plain.inputMuted.load());
    for (auto* r : { &filtering, &plain })
        r->prepare (rate, blockSize);

    // 1 - 6.2832 * 200 / 48000 = 0.9738. The rounded 6.2832 and the cast to float have to match
    // the reverb's own, because the outputs are compared for exact equality.
    const float pole = juce::jlimit (0.0f, 0.9999f, (float) (1.0 - 6.2832 * filtering.inputHighPassHz.load() / rate));
    // Carried across blocks and rounds; resetting it would break the match at the next block.
    float state = 0.0f;

    enum class Move { none, dwell, freezeOn, freezeOff, strike, room };
    struct Step
    {
        int samples;
        Move move;
    };
    // One round is 2385 samples, so six rounds use 14310 of the 48000 noise samples. The freeze
    // spans two blocks, 456 samples, which covers both entering and leaving it. The lengths of 1,
    // 37 and 255 test blocks shorter than the prepared size.
    const Step steps[] = {
        { 256, Move::none },     { 100, Move::none },   { 256, Move::dwell },  { 37, Move::none },
        { 256, Move::strike },   { 256, Move::freezeOn }, { 200, Move::none }, { 256, Move::freezeOff },
        { 256, Move::room },     { 1, Move::dwell },    { 256, Move::none },   { 255, Move::none },
    };
    const auto noise = makeNoise (48000, 0.5f, 2, 11);
    juce::AudioBuffer<float> in (2, blockSize), filtered (2, blockSize), outA (2, blockSize), outB (2, blockSize);
    int at = 0;
    for (int round = 0; round < 6; ++round)
    {
        for (const auto& step : steps)
        {
            SCOPED_TRACE (juce::String (round) + " at " + juce::String (at));
            const int n = step.samples;
            for (auto* r : { &filtering, &plain })
            {
                switch (step.move)
                {
                    // The value depends on the round, so the control really moves again each time.
                    case Move::dwell: r->setDwell (0.2f + 0.1f * (float) round); break;
                    case Move::freezeOn: r->freeze.store (true); break;
                    case Move::freezeOff: r->freeze.store (false); break;
                    case Move::strike: r->strike (0.8f); break;
                    case Move::room: r->setRoomSize (0.7f + 0.04f * (float) round); break;
                    case Move::none: break;
                }
            }
            for (int i = 0; i < n; ++i)
            {
                const float l = noise.getSample (0, at + i), rgt = noise.getSample (1, at + i);
                in.setSample (0, i, l);
                in.setSample (1, i, rgt);
                // The same arithmetic as the reverb's own filter.
                const float mono = (l + rgt) * 0.5f;
                const float s = pole * state + mono;
                // Same value on both channels: the plain reverb's fold, (x + x) * 0.5, gives back
                // exactly x.
                filtered.setSample (0, i, s - state);
                filtered.setSample (1, i, s - state);
                state = s;
            }
            at += n;
            outA.clear();
            outB.clear();
            filtering.addToInput (in, n, 1.0f);
            filtering.processStage (outA.getArrayOfWritePointers(), 2, 0, n);
            plain.addToInput (filtered, n, 1.0f);
            plain.processStage (outB.getArrayOfWritePointers(), 2, 0, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (outA.getSample (ch, i), outB.getSample (ch, i)) << "channel " << ch << " sample " << i;
        }
    }
    // Two silent outputs would also have matched, so the last block (255 samples) must contain
    // sound.
    EXPECT_GT (outA.getMagnitude (0, 0, 255), 0.0f);
}

TEST (ReverbProcessorTest, MutedInputLetsTheTailRingOut)
{
    ReverbProcessor r;
    prepared (r);
    run (r, makeNoise (9600, 0.5f), 9600);
    r.bandMid.store (false);
    r.bandTop.store (false);
    r.applyInputBands();
    // Fresh noise goes on arriving after the bands are shut. If it leaked in, it would feed the
    // springs and the tail would not fall.
    const auto out = run (r, makeNoise (48000, 0.5f, 2, 9), 48000);
    EXPECT_EQ (r.monoInput.getMagnitude (0, 0, blockSize), 0.0f);
    const float early = rms (out, 0, 0, 4800);
    EXPECT_GT (early, 0.001f);
    EXPECT_LT (rms (out, 0, 43200, 4800), early);
}

TEST (ReverbProcessorTest, AddToInputIgnoresTinyGainsAndOverlongBlocks)
{
    ReverbProcessor r;
    prepared (r);
    const auto src = makeNoise (blockSize * 2, 0.5f);
    r.addToInput (src, blockSize, 0.0005f);
    EXPECT_FALSE (r.hasInput.load());
    // Twice the prepared size: the block is refused whole, not cut to fit.
    r.addToInput (src, blockSize * 2, 1.0f);
    EXPECT_FALSE (r.hasInput.load());

    r.addToInput (src, blockSize, 0.5f);
    r.addToInput (src, blockSize, 0.25f);
    EXPECT_TRUE (r.hasInput.load());
    // Sends add up on the bus until the stage takes them: 0.5 + 0.25 = 0.75 of the source.
    EXPECT_FLOAT_EQ (r.inputBus.getSample (1, 7), 0.75f * src.getSample (1, 7));

    // The stage consumes the bus.
    juce::AudioBuffer<float> out (2, blockSize);
    out.clear();
    r.processStage (out.getArrayOfWritePointers(), 2, 0, blockSize);
    EXPECT_FALSE (r.hasInput.load());
    EXPECT_EQ (r.inputBus.getMagnitude (0, blockSize), 0.0f);
}

TEST (ReverbProcessorTest, ThrowWashIsLouderAndFadesSlowlyAfterRelease)
{
    const auto noise = makeNoise (48000, 0.3f);
    ReverbProcessor plain, thrown;
    prepared (plain);
    prepared (thrown);
    thrown.throwActive.store (true);
    const auto a = run (plain, noise, 48000);
    const auto b = run (thrown, noise, 48000);
    // Measured from half a second on, once both tails have built up.
    EXPECT_GT (rms (b, 0, 24000), rms (a, 0, 24000) * 1.2f);
    EXPECT_GT (thrown.throwMix, 0.99f);

    thrown.throwActive.store (false);
    // 49 whole blocks, about 261 ms and one time constant of the release, so the mix should have
    // dropped from 1 to about 0.37.
    run (thrown, {}, 12544);
    EXPECT_NEAR (thrown.throwMix, std::exp (-1.0f), 0.05f);
    const auto tail = run (thrown, {}, 48000 * 3);
    EXPECT_LT (thrown.throwMix, 0.01f);
    EXPECT_LT (rms (tail, 0, 48000 * 2), rms (tail, 0, 0, 4800) * 0.1f);
}

TEST (ReverbProcessorTest, ThrowRisesWithinAFewHundredSamples)
{
    ReverbProcessor r;
    prepared (r);
    r.throwActive.store (true);
    // The mix moves even without input. Passing 0.85 in 512 samples means, for an exponential
    // rise, a time constant below 270 samples, against some 12500 on release.
    run (r, {}, 512);
    EXPECT_GT (r.throwMix, 0.85f);
}

TEST (ReverbProcessorTest, CrashIsAudibleThenDecays)
{
    ReverbProcessor r;
    prepared (r);
    r.strike (2.4f);
    // No input is given, so all that is heard comes from the strike.
    const auto out = run (r, {}, 48000 * 3);
    const float start = rms (out, 0, 0, 9600);
    EXPECT_GT (start, 0.01f);
    EXPECT_GT (rms (out, 1, 0, 9600), 0.01f);
    EXPECT_LT (rms (out, 0, 48000 * 2, 9600), start * 0.05f);
    EXPECT_FALSE (vxm::test::hasNonFinite (out));
}

TEST (ReverbProcessorTest, DisabledReverbAddsNothingKeepsItsMeterAndSavesTheStrike)
{
    ReverbProcessor r;
    prepared (r);
    run (r, makeNoise (9600, 0.5f), 9600);
    const float meter = r.returnLevel.load();
    EXPECT_GT (meter, 0.0f);

    r.enabled.store (false);
    r.strike (2.4f);
    // While off, the stage must still not leave input waiting on the bus, or old sound would burst
    // out when it is switched on. The meter keeps its last value.
    const auto off = run (r, makeNoise (9600, 0.5f), 48000);
    EXPECT_EQ (peak (off, 0), 0.0f);
    EXPECT_EQ (r.returnLevel.load(), meter);
    EXPECT_FALSE (r.hasInput.load());

    // The tail left in the springs and the strike sound once it is back on.
    r.enabled.store (true);
    const auto on = run (r, {}, 9600);
    EXPECT_GT (rms (on, 0, 0, 4800), 0.005f);
}

TEST (ReverbProcessorTest, FreezeHoldsTheTailAndIgnoresInput)
{
    const auto noise = makeNoise (24000, 0.4f);
    ReverbProcessor normal, frozen;
    // Both get the same long room and the same noise, so they differ only in the freeze that
    // follows.
    for (auto* r : { &normal, &frozen })
    {
        r->setRoomSize (0.9f);
        prepared (*r);
        run (*r, noise, 24000);
    }
    frozen.freeze.store (true);
    const auto a = run (normal, {}, 48000 * 4);
    const auto b = run (frozen, makeNoise (48000 * 4, 0.8f, 2, 5), 48000 * 4);

    // The first 4800 samples are left out so the freeze can take hold before the level is noted.
    // The held tail may then drift between half and one and a half times that level over almost
    // four seconds.
    const float heldStart = rms (b, 0, 4800, 4800);
    const float heldEnd = rms (b, 0, 48000 * 4 - 4800, 4800);
    EXPECT_GT (heldEnd, heldStart * 0.5f);
    EXPECT_LT (heldEnd, heldStart * 1.5f) << "new input must not pile in";
    EXPECT_LT (rms (a, 0, 48000 * 4 - 4800, 4800), rms (a, 0, 4800, 4800) * 0.05f);

    // Released, the tail decays again.
    frozen.freeze.store (false);
    const auto after = run (frozen, {}, 48000 * 4);
    EXPECT_LT (rms (after, 0, 48000 * 4 - 4800, 4800), heldEnd * 0.05f);
}

TEST (ReverbProcessorTest, WidthZeroIsMonoAndAMonoMasterGetsTheFold)
{
    const auto noise = makeNoise (9600, 0.4f);
    ReverbProcessor r;
    r.setWidth (0.0f);
    prepared (r);
    // The loops keep a 2 % spread at width 0, so equal channels have to come from how the returns
    // are mixed, not from equal springs.
    const auto out = run (r, noise, 9600);
    EXPECT_GT (rms (out, 0), 0.001f);
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << i;

    ReverbProcessor stereo, mono;
    prepared (stereo);
    prepared (mono);
    const auto s = run (stereo, noise, 9600);
    // With a single output channel the stage adds half the sum of both sides, so neither spring is
    // lost.
    const auto m = run (mono, noise, 9600, 1);
    for (int i = 0; i < 9600; i += 37)
        ASSERT_NEAR (m.getSample (0, i), 0.5f * (s.getSample (0, i) + s.getSample (1, i)), 1.0e-6f) << i;
}

TEST (ReverbProcessorTest, SettersLimitTheirAmounts)
{
    ReverbProcessor r;
    r.setRoomSize (1.5f);
    r.setDamping (1.2f);
    r.setWidth (2.0f);
    r.setDispersion (1.0f);
    r.setDwell (-1.0f);
    // The raw room size and width are kept as given, and the limits apply to the amounts derived
    // from them. Dwell is limited in the stored value itself. Tone runs against damping, so
    // damping past 1 ends at 0, and full dispersion becomes 0.9.
    EXPECT_EQ (r.roomSize.load(), 1.5f);
    EXPECT_EQ (r.decayAmount.load(), 1.0f);
    EXPECT_EQ (r.toneAmount.load(), 0.0f);
    EXPECT_EQ (r.width.load(), 2.0f);
    EXPECT_EQ (r.widthAmount.load(), 1.0f);
    EXPECT_NEAR (r.tankSpread.load(), 0.04, 1.0e-9);
    EXPECT_FLOAT_EQ (r.dispersion, 0.9f);
    EXPECT_EQ (r.dispersionAmount.load(), 1.0f);
    EXPECT_EQ (r.dwell.load(), 0.0f);
}

TEST (ReverbProcessorTest, WetLevelChangeRampsWithoutAJump)
{
    ReverbProcessor r;
    prepared (r);
    run (r, makeNoise (24000, 0.4f), 24000);
    r.setWetLevel (0.0f);
    // The springs are full and noise still comes in, so silence here can only come from the wet
    // gain.
    const auto out = run (r, makeNoise (9600, 0.4f, 2, 3), 9600);
    // 15 ms ramp: still sounding half way, silent after.
    EXPECT_GT (rms (out, 0, 0, 256), 0.001f);
    // 15 ms at 48 kHz is 720 samples. From there on the gain must be exactly zero, not merely
    // small.
    EXPECT_EQ (peak (out, 0, 720), 0.0f);
}
