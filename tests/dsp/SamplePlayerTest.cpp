/*
 * Plays generated audio through SamplePlayer pads and checks what comes out against values worked
 * out from the source buffers. The fixture writes each signal to a temporary file, a pad loads it,
 * and render pulls blocks into one long buffer whose samples, fades and silence are then measured
 * beside the pad's own flags and position. Tests that use one pad for several cases stop or clear
 * it and render on until its fade has died, since the leftover would add to the next case. Two
 * tests render on the test's thread while other threads load, trigger or change the rate, and
 * count allocations and locks there.
 */
#include "dsp/SamplePlayer.h"
#include "support/Fixtures.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <thread>

using vxm::test::TempFolder;

namespace
{
// The fixture opens the player at this rate and writes files at it unless told otherwise, so such
// a file plays back sample for sample.
constexpr double deviceRate = 48000.0;
// What a pad at its initial settings does to a sample: 0.5 in the file comes out as 0.32.
constexpr float gainTimesVolume = 0.8f * 0.8f;

// A signal whose every sample differs from its neighbours, so a read from
// the wrong place shows.
juce::AudioBuffer<float> makeDistinct (int numSamples, int numChannels)
{
    // The i % 7 part keeps the sine from being a plain smooth curve, and the offset of ch radians
    // makes the channels differ, so swapped channels show as well. Values stay within 0.56 of
    // zero.
    juce::AudioBuffer<float> b (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, 0.5f * (float) std::sin (0.37 * i + ch) + 0.01f * (float) (i % 7));
    return b;
}

// Whole periods of a sine: starts, ends, loops and wraps are all smooth, so
// any step in the output is the player's own.
juce::AudioBuffer<float> makeWholeSine (double hz, int periods, float amplitude = 0.5f)
{
    // 100 Hz for 20 periods gives 480 * 20 = 9600 samples. The periods are whole only as far as
    // the rounding allows, so choose a frequency that divides the rate well.
    const int n = (int) std::lround (deviceRate / hz * periods);
    return vxm::test::makeSine (hz, deviceRate, n, amplitude, 2);
}

// Renders as the engine does: only while a pad needs rendering.
juce::AudioBuffer<float> render (SamplePlayer& player, int numSamples, int block = 256)
{
    // The bus is cleared before each block, so a block in which nothing plays is copied as silence
    // instead of repeating the one before.
    juce::AudioBuffer<float> all (2, numSamples), bus (2, block);
    all.clear();
    for (int done = 0; done < numSamples; done += block)
    {
        // The last block is cut to fit: 1256 samples in blocks of 128 end with one of 104.
        const int n = juce::jmin (block, numSamples - done);
        bus.clear();
        if (player.anyPlaying())
            player.renderBlock (bus, n);
        for (int ch = 0; ch < 2; ++ch)
            all.copyFrom (ch, done, bus, ch, 0, n);
    }
    return all;
}

// Holds one player and one folder per test; GoogleTest builds a new fixture for each test, so no
// pad state passes between them.
class SamplePlayerTest : public ::testing::Test
{
protected:
    SamplePlayerTest() { player.setSampleRate (deviceRate); }

    juce::File write (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate = deviceRate)
    {
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns a file. A failed write is reported here and the test goes on.
        auto f = temp.file (name);
        EXPECT_TRUE (vxm::test::writeAudioFile (f, audio, rate, 32));
        return f;
    }

    // Declared before the player, so it is destroyed after it: the folder outlives whatever the
    // player does with its files.
    TempFolder temp;
    SamplePlayer player;
};
} // namespace

// Pins down the read rule: output sample i reads the file at i * rate, wrapped at the length, and
// a one-shot pad ends after as many output samples as the file has, at any of these rates.
TEST_F (SamplePlayerTest, PlaysTheSampleExactlyAtItsRate)
{
    static constexpr int length = 1000;
    const auto stereo = makeDistinct (length, 2);
    const auto mono = makeDistinct (length, 1);
    const float* const s[2] = { stereo.getReadPointer (0), stereo.getReadPointer (1) };
    const float* m = mono.getReadPointer (0);
    auto lerp = [] (const float* s, int i0, int i1, float f) { return s[i0] + (s[i1] - s[i0]) * f; };

    // expected gives the file's value for an output sample before gain and volume; the loop below
    // applies those two in the same order for each case. At rate 0.5, sample 3 lies halfway
    // between s[1] and s[2]; at rate 2, sample 600 reads 1200 % 1000 = 200.
    struct Case
    {
        const char* what;
        bool monoFile;
        float rate;
        bool loop;
        int outputLength;   // samples the pad sounds
        bool stillPlaying;
        std::function<float (int channel, int i)> expected;
    };
    const Case cases[] = {
        { "one-shot", false, 1.0f, false, length, false, [&] (int ch, int i) { return s[ch][i]; } },
        { "mono on both channels", true, 1.0f, false, length, false, [&] (int, int i) { return m[i]; } },
        // Twice the speed runs the sample twice: the read wraps in the second half.
        { "rate 2", false, 2.0f, false, length, false,
          [&] (int ch, int i) { return s[ch][(2 * i) % length]; } },
        // Half the speed stops after half the sample, midway samples interpolated.
        { "rate 0.5", false, 0.5f, false, length, false,
          [&] (int ch, int i) { return lerp (s[ch], i / 2, i / 2 + 1, (i % 2) * 0.5f); } },
        { "loop", false, 1.0f, true, 3 * length + 200, true,
          [&] (int ch, int i) { return s[ch][i % length]; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (player.loadFile (3, write ("pad.wav", c.monoFile ? mono : stereo)));
        auto& pad = player.pads[3];
        // Rate and loop are both set in every case, so none depends on what the case before left
        // in the pad.
        pad.setRate (c.rate);
        pad.loop.store (c.loop);
        player.startPad (3);

        // The extra 256 samples carry a one-shot pad past its end. With blocks of 128 that end
        // falls inside a block, 104 samples into the one that starts at 896.
        const auto out = render (player, c.outputLength + 256, 128);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.outputLength; ++i)
                ASSERT_FLOAT_EQ (out.getSample (ch, i), 0.8f * c.expected (ch, i) * 0.8f) << "ch " << ch << " i " << i;
        EXPECT_EQ (pad.playing.load(), c.stillPlaying);
        if (! c.stillPlaying)
        {
            // Position counts output samples, not the place read in the file: at rate 0.5 only
            // half the file has been read, yet it still stands at 1000.
            EXPECT_EQ (pad.position.load(), length);
        }
        player.stopPad (3);
        render (player, 1024);
        EXPECT_FALSE (player.anyPlaying());
    }
}

// The fade begins from the pad's last output value, so the end of a sample that does not finish at
// zero makes no click.
TEST_F (SamplePlayerTest, PadEndsWithAShortFadeOfItsLastValueThenSilence)
{
    constexpr int length = 1000;
    const auto audio = makeDistinct (length, 2);
    ASSERT_TRUE (player.loadFile (0, write ("a.wav", audio)));
    player.startPad (0);
    const auto out = render (player, 4096);

    const float last = gainTimesVolume * audio.getSample (0, length - 1);
    // Makes sure there is something to fade. The last value here is about -0.25, which is why the
    // loop compares sizes and signs rather than plain values.
    ASSERT_GT (std::abs (last), 0.05f);
    const int tail = vxm::rampLengthSamples (3.0, deviceRate);
    // Starts with the step from the pad's last sample to the first of the fade. The sign is
    // checked on the earlier sample of each pair, so the fade's final sample, which may be zero,
    // is not held to it.
    for (int i = 0; i < tail; ++i)
    {
        ASSERT_LE (std::abs (out.getSample (0, length + i)), std::abs (out.getSample (0, length + i - 1))) << i;
        ASSERT_EQ (std::signbit (out.getSample (0, length + i - 1)), std::signbit (last)) << i;
    }
    // Exact zero is asked for: once the fade is over nothing may be added to the bus, not even a
    // very small remainder.
    EXPECT_EQ (vxm::test::peak (out, 0, length + tail), 0.0f);
    EXPECT_EQ (vxm::test::peak (out, 1, length + tail), 0.0f);
    EXPECT_FALSE (player.anyPlaying());
}

// Each case cuts the pad between two blocks at a moment when its output is near 0.58 (0.9 * 0.64),
// so a cut without a fade would show as a step of that size.
TEST_F (SamplePlayerTest, CuttingASoundingPadFadesInsteadOfClicking)
{
    const auto loud = makeWholeSine (100.0, 20, 0.9f);
    const auto other = makeWholeSine (150.0, 20, 0.9f);
    const auto otherFile = write ("other.wav", other);
    const int tail = vxm::rampLengthSamples (3.0, deviceRate);

    struct Case
    {
        const char* what;
        std::function<void()> act;
        bool soundsAfter;
    };
    // The actions run later, through references to the fixture and locals. The ASSERT in the load
    // case leaves only its lambda, so the test goes on to the checks below even when that load
    // fails.
    const Case cases[] = {
        { "stop", [&] { player.stopPad (5); }, false },
        { "clear", [&] { player.clearPad (5); }, false },
        { "load", [&] { ASSERT_TRUE (player.loadFile (5, otherFile)); }, false },
        { "press again", [&] { player.startPad (5); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (player.loadFile (5, write ("loud.wav", loud)));
        player.startPad (5);
        // 100 Hz: 2040 samples in, the sine stands near its peak.
        const auto before = render (player, 2040, 120);
        ASSERT_GT (std::abs (before.getSample (0, 2039)), 0.4f);

        c.act();
        const auto after = render (player, 2048, 120);

        // The step at the cut lies between two buffers, where largestStep on either would miss it,
        // so the samples on both sides are put next to each other.
        juce::AudioBuffer<float> joined (2, 2);
        for (int ch = 0; ch < 2; ++ch)
        {
            joined.setSample (ch, 0, before.getSample (ch, 2039));
            joined.setSample (ch, 1, after.getSample (ch, 0));
        }
        EXPECT_LT (vxm::test::largestStep (joined, 0), 0.01f);
        EXPECT_LT (vxm::test::largestStep (after, 0), 0.02f);
        if (c.soundsAfter)
        {
            // Pressing again fades the old sound while the sample starts over: the position counts
            // the 2048 samples since the press, not the 2040 before it.
            EXPECT_GT (vxm::test::peak (after, 0, tail), 0.3f);
            EXPECT_EQ (player.pads[5].position.load(), 2048);
        }
        else
        {
            EXPECT_EQ (vxm::test::peak (after, 0, tail), 0.0f);
            EXPECT_FALSE (player.pads[5].playing.load());
        }
        // Gives the fade time to end, so the next case starts from silence and its steps are its
        // own.
        player.clearPad (5);
        render (player, 512);
    }
}

// Follows one pad through empty, loaded, sounding, reloaded and cleared. The reference taken here
// is used to the end, so loading and clearing must change the pad in place.
TEST_F (SamplePlayerTest, LoadAndClearSetThePadRecord)
{
    auto& pad = player.pads[2];
    EXPECT_EQ (pad.name, "---");
    EXPECT_FALSE (pad.loaded.load());

    // Starting an empty pad does nothing.
    player.startPad (2);
    EXPECT_FALSE (player.anyPlaying());

    const auto f = write ("Dub Horn.wav", makeDistinct (3000, 2));
    ASSERT_TRUE (player.loadFile (2, f));
    // The pad is named after the file without its extension, while path keeps the full path.
    EXPECT_EQ (pad.name, "Dub Horn");
    EXPECT_EQ (pad.path, f.getFullPathName());
    EXPECT_EQ (pad.getLength(), 3000);
    EXPECT_TRUE (pad.loaded.load());
    EXPECT_FALSE (pad.playing.load());

    player.startPad (2);
    render (player, 1000);
    EXPECT_EQ (pad.position.load(), 1000);

    // A load into a sounding pad stops it and starts it over at 0.
    ASSERT_TRUE (player.loadFile (2, f));
    EXPECT_FALSE (pad.playing.load());
    EXPECT_EQ (pad.position.load(), 0);

    player.startPad (2);
    render (player, 500);
    player.clearPad (2);
    EXPECT_FALSE (pad.loaded.load());
    EXPECT_FALSE (pad.playing.load());
    EXPECT_EQ (pad.position.load(), 0);
    EXPECT_EQ (pad.name, "---");
    EXPECT_TRUE (pad.path.isEmpty());
    // The pad is empty by now, but its fade still has to be rendered before anyPlaying can be
    // expected to turn false.
    render (player, 512);
    EXPECT_FALSE (player.anyPlaying());
}

// A load that fails must be refused before anything in the pad changes: the old sample, name and
// path stay and the sound goes on.
TEST_F (SamplePlayerTest, BadFilesAndPadNumbersLeaveThePadAsItWas)
{
    const auto good = write ("good.wav", makeWholeSine (200.0, 100));
    ASSERT_TRUE (player.loadFile (0, good));
    auto& pad = player.pads[0];
    pad.loop.store (true);
    player.startPad (0);
    render (player, 256);
    // Kept for comparing addresses only. An equal pointer shows that the pad holds the very same
    // sample object, not a reloaded copy.
    const auto* sampleBefore = pad.sample.get();

    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));
    const auto cutShort = temp.file ("cut.wav");
    // Keeps the start of the file, whose header still announces the full length, and drops about
    // 40 percent of the data behind it.
    cutShort.replaceWithData (bytes.getData(), bytes.getSize() * 6 / 10);
    const auto headerOnly = temp.file ("header.wav");
    // Even a plain WAV header takes 44 bytes, so 30 end inside it.
    headerOnly.replaceWithData (bytes.getData(), 30);
    const auto text = temp.file ("notes.wav");
    text.replaceWithText ("not audio at all");
    // With loop on, an empty sample would take a modulo by zero.
    const auto empty = write ("empty.wav", juce::AudioBuffer<float> (2, 0));

    struct Case
    {
        const char* what;
        int pad;
        juce::File file;
    };
    // The last two name a file that loads well, so only the pad number, one step outside either
    // end of the range, can be the reason for refusing.
    const Case cases[] = {
        { "missing", 0, temp.file ("missing.wav") },
        { "empty", 0, empty },
        { "cut short", 0, cutShort },
        { "cut inside the header", 0, headerOnly },
        { "not audio", 0, text },
        { "a folder", 0, temp.get() },
        { "pad 8", 8, good },
        { "pad -1", -1, good },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (player.loadFile (c.pad, c.file));
        EXPECT_EQ (pad.sample.get(), sampleBefore);
        EXPECT_EQ (pad.name, "good");
        EXPECT_EQ (pad.path, good.getFullPathName());
        EXPECT_TRUE (pad.loaded.load());
        EXPECT_TRUE (pad.playing.load());
        // 512 samples hold more than two of the 240-sample periods at 200 Hz, so a crest of 0.32
        // falls into every case's render and the 0.2 limit does not depend on where the pad
        // stands.
        const auto out = render (player, 512);
        EXPECT_GT (vxm::test::peak (out, 0), 0.2f);
        EXPECT_FALSE (vxm::test::hasNonFinite (out));
    }
}

// Time must pass for the pads even when there is nowhere to write. The buffer has no samples
// either, so the count passed in decides how far they move: 600, then the 400 left, and the
// position stops at 1000 rather than 1200.
TEST_F (SamplePlayerTest, NoOutputChannelsStillAdvancesAndEndsPads)
{
    ASSERT_TRUE (player.loadFile (1, write ("a.wav", makeDistinct (1000, 2))));
    player.startPad (1);
    juce::AudioBuffer<float> none (0, 0);
    player.renderBlock (none, 600);
    EXPECT_EQ (player.pads[1].position.load(), 600);
    player.renderBlock (none, 600);
    EXPECT_FALSE (player.pads[1].playing.load());
    EXPECT_EQ (player.pads[1].position.load(), 1000);
}

TEST_F (SamplePlayerTest, LoadingAndTriggeringFromTwoThreadsWhileRenderingStaysCleanAndRealtimeSafe)
{
    // Low tones move little from sample to sample, which leaves room between their own steps and
    // the step of a pad cut off without a fade.
    juce::File files[4];
    const double hz[4] = { 60.0, 80.0, 100.0, 120.0 };
    for (int k = 0; k < 4; ++k)
        files[k] = write ("s" + juce::String (k) + ".wav", makeWholeSine (hz[k], 12));
    for (int p = 0; p < SamplePlayer::numPads; ++p)
        ASSERT_TRUE (player.loadFile (p, files[p % 4]));

    std::atomic<bool> done { false };
    // Only loads that succeed are counted, so files that fail to open cannot satisfy the checks at
    // the end.
    std::atomic<int> loads { 0 }, presses { 0 };

    // Loads and clears belong to one thread (the message thread in the program).
    std::thread loader ([&]
    {
        // A fixed seed repeats this thread's choices from run to run; how they fall between the
        // other threads' work still varies.
        juce::Random random (3);
        while (! done.load())
        {
            const int p = random.nextInt (SamplePlayer::numPads);
            if (random.nextInt (10) == 0)
                player.clearPad (p);
            else if (player.loadFile (p, files[random.nextInt (4)]))
                ++loads;
        }
    });
    std::thread trigger ([&]
    {
        juce::Random random (5);
        while (! done.load())
        {
            const int p = random.nextInt (SamplePlayer::numPads);
            // Two of the four values fall to default, so about half the turns start a pad, often
            // one that is already sounding.
            switch (random.nextInt (4))
            {
                case 0: player.stopPad (p); break;
                case 1: player.pads[(size_t) p].loop.store (random.nextBool()); break;
                default: player.startPad (p); ++presses; break;
            }
            std::this_thread::yield();
        }
    });

    juce::AudioBuffer<float> bus (2, 256);
    // Kept across blocks, so a step between the last sample of one block and the first of the next
    // is measured too.
    float previous[2] = { 0.0f, 0.0f };
    float largestStep = 0.0f, largestPeak = 0.0f;
    bool finite = true;
    int blocks = 0;
    // Runs until all three sides have done enough, however loaded the
    // machine is (a time limit alone left the other threads too few turns).
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // After 30 seconds it gives up whatever the counts are, and the checks after the joins then
    // report what fell short. Otherwise a second must have passed and each side must have done its
    // share.
    auto enough = [&]
    {
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        return elapsed > 30000.0
            || (elapsed > 1000.0 && loads.load() > 50 && presses.load() > 1000 && blocks > 1000);
    };
    {
        // The bus exists already and the measuring uses plain locals, so the loop has no need of
        // its own to allocate. Starting and joining the threads stay outside the guard's scope.
        vxm::test::RealtimeGuard guard;
        while (! enough())
        {
            bus.clear();
            if (player.anyPlaying())
                player.renderBlock (bus, 256);
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* s = bus.getReadPointer (ch);
                for (int i = 0; i < 256; ++i)
                {
                    finite = finite && std::isfinite (s[i]);
                    largestStep = juce::jmax (largestStep, std::abs (s[i] - previous[ch]));
                    largestPeak = juce::jmax (largestPeak, std::abs (s[i]));
                    previous[ch] = s[i];
                }
            }
            ++blocks;
        }
        EXPECT_EQ (guard.allocations(), 0u);
        EXPECT_EQ (guard.locks(), 0u);
    }
    // Both threads use locals of this test and must be joined before it returns. An ASSERT between
    // their start and this point could return early and destroy a running std::thread, which ends
    // the program; hence EXPECT above.
    done.store (true);
    loader.join();
    trigger.join();

    EXPECT_GT (loads.load(), 50);
    EXPECT_GT (presses.load(), 1000);
    EXPECT_GT (blocks, 1000);
    EXPECT_TRUE (finite);
    // Each pad gives at most 0.32 (0.5 at 0.64) plus a fading tail of as much;
    // a cut pad would step by up to 0.32, while the sines and tails of all
    // eight together move by under 0.06 per sample.
    EXPECT_LE (largestPeak, 8 * 0.64f + 0.01f);
    // Shows that pads really sounded; silence would pass the other limits.
    EXPECT_GT (largestPeak, 0.3f);
    EXPECT_LT (largestStep, 0.08f);
}

// Checks that the result depends neither on how the output is cut into blocks nor on how often a
// read passes the end of the sample.
TEST_F (SamplePlayerTest, LoopedReadsFollowTheRateAtAnyBlockSize)
{
    // Short, so reads at high rates wrap several times; blocks both shorter
    // and longer than the player's internal run of positions.
    static constexpr int length = 333;
    const auto stereo = makeDistinct (length, 2);
    ASSERT_TRUE (player.loadFile (0, write ("loop.wav", stereo)));
    auto& pad = player.pads[0];
    pad.loop.store (true);

    for (const float rate : { 0.25f, 0.75f, 1.0f, 1.5f, 3.7f, 4.0f })
        for (const int block : { 61, 1000 })
        {
            SCOPED_TRACE (testing::Message() << "rate " << rate << ", block " << block);
            pad.setRate (rate);
            // Puts the position back to 0, which the expected values count from.
            player.startPad (0);
            const auto out = render (player, 2500, block);
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* s = stereo.getReadPointer (ch);
                for (int i = 0; i < 2500; ++i)
                {
                    // The position wraps at the length first and is scaled by the rate afterwards.
                    // At rate 3.7, output 400 is position 67, which reads 247.9: nine tenths of
                    // the way from s[247] to s[248]. At rate 0.75 the loop goes back to 0 after
                    // reading only about three quarters of the sample.
                    const double x = (double) rate * (double) (i % length);
                    const auto whole = (juce::int64) x;
                    // The read itself wraps as well: position 332 at rate 3.7 is about 1228.4,
                    // three lengths on, so i0 is 229. Past the last sample, i1 is 0 and the value
                    // is interpolated across the loop point.
                    const int i0 = (int) (whole % length), i1 = (i0 + 1) % length;
                    const float frac = (float) (x - (double) whole);
                    const float expected = 0.8f * (s[i0] + (s[i1] - s[i0]) * frac) * 0.8f;
                    ASSERT_FLOAT_EQ (out.getSample (ch, i), expected) << "ch " << ch << " i " << i;
                }
            }
            // The fade of this run would otherwise be added to the first samples of the next and
            // break the exact comparison.
            player.stopPad (0);
            render (player, 1024);
        }
}

//==============================================================================
namespace
{
// A tone written at fileRate for a given time; the pad plays it on a device
// at deviceRate.
struct ToneFile
{
    double hz, fileRate, seconds;
};

// The sample count comes from the file's own rate: 0.5 seconds at 44100 make 22050 samples.
juce::AudioBuffer<float> makeTone (const ToneFile& t)
{
    return vxm::test::makeSine (t.hz, t.fileRate, (int) std::lround (t.seconds * t.fileRate), 0.5f, 2);
}

// Amplitude and phase of one frequency over [start, start + length) of a channel.
std::complex<double> toneAt (const juce::AudioBuffer<float>& b, int start, int length, double hz, double rate)
{
    // Turns the tone back to a standstill and averages it. A real sine leaves half its amplitude
    // there, hence the factor 2. The other half cancels only over whole cycles, so length must
    // hold a whole number of them. The phase counts from the start of the buffer, not from start.
    std::complex<double> acc;
    for (int i = 0; i < length; ++i)
        acc += (double) b.getSample (0, start + i) * std::polar (1.0, -juce::MathConstants<double>::twoPi * hz * (start + i) / rate);
    return 2.0 * acc / (double) length;
}

// Where the tone ends: its last crest (the fade after a pad's end never
// reaches that high).
int soundingLength (const juce::AudioBuffer<float>& b, float level)
{
    // Searches from the back and returns a count, or 0 if nothing reaches nine tenths of level.
    // The last crest comes somewhat before the true end, so callers allow for up to a period.
    for (int i = b.getNumSamples(); --i >= 0;)
        if (std::abs (b.getSample (0, i)) > 0.9f * level)
            return i + 1;
    return 0;
}
} // namespace

// Pitch, level, length and purity are measured apart, since a conversion between rates can get one
// right and another wrong.
TEST_F (SamplePlayerTest, AFileAtAnotherRatePlaysAtItsOwnPitchAndLength)
{
    struct Case
    {
        ToneFile tone;
        // Stands apart from the constant of the same name, which plays no part in this test.
        double deviceRate;
    };
    const Case cases[] = {
        { { 3000.0, 44100.0, 0.5 }, 48000.0 }, { { 3000.0, 48000.0, 0.5 }, 44100.0 },
        { { 3000.0, 44100.0, 0.5 }, 44100.0 }, { { 3000.0, 48000.0, 0.5 }, 48000.0 },
        // Far apart: a low-rate file on a fast device, a fast file on a slow one.
        { { 440.0, 22050.0, 0.5 }, 96000.0 }, { { 5000.0, 96000.0, 0.5 }, 44100.0 },
    };
    const float level = 0.5f * gainTimesVolume;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tone.hz) + " Hz at " + juce::String (c.tone.fileRate) + " on a "
                      + juce::String (c.deviceRate) + " device");
        player.setSampleRate (c.deviceRate);
        ASSERT_TRUE (player.loadFile (0, write ("tone.wav", makeTone (c.tone), c.tone.fileRate)));
        player.startPad (0);
        // A tenth of a second more than the tone lasts, so its end lies inside the buffer and can
        // be found.
        const auto out = render (player, (int) (c.deviceRate * (c.tone.seconds + 0.1)));

        const double expectedLength = c.tone.seconds * c.deviceRate;
        EXPECT_NEAR (soundingLength (out, level), expectedLength, c.deviceRate / c.tone.hz + 64.0);

        // The tone is measured over whole cycles away from the ends: its own
        // pitch, its own level, and nothing else besides.
        const int start = (int) (0.1 * c.deviceRate);
        // Whole cycles in about a quarter of a second: 3000 Hz at 48000 gives 750 cycles of 16
        // samples, 12000 in all. Starting at 0.1 seconds, the window ends well before the tone
        // does at 0.5.
        const int window = (int) std::lround (std::floor (0.25 * c.tone.hz) * c.deviceRate / c.tone.hz);
        juce::AudioBuffer<float> middle (1, window);
        middle.copyFrom (0, 0, out, 0, start, window);
        EXPECT_NEAR (vxm::test::estimateFrequency (middle, 0, c.deviceRate), c.tone.hz, c.tone.hz * 0.001);
        const auto tone = toneAt (out, start, window, c.tone.hz, c.deviceRate);
        EXPECT_NEAR (std::abs (tone), level, level * 0.01);
        // Subtracts the tone as toneAt found it and takes the RMS of what is left, so noise,
        // harmonics and aliases all count. The limit is a thousandth of the level, 0.00032.
        double residual = 0.0;
        for (int i = 0; i < window; ++i)
        {
            // Counts from sample 0 of out, as toneAt does; counting from start would shift the
            // fitted tone against the real one.
            const double phase = juce::MathConstants<double>::twoPi * c.tone.hz * (start + i) / c.deviceRate;
            const double fitted = std::abs (tone) * std::cos (phase + std::arg (tone));
            residual += std::pow (out.getSample (0, start + i) - fitted, 2.0);
        }
        EXPECT_LT (std::sqrt (residual / window), level * 0.001) << "more than the tone: distortion or aliasing";
        player.clearPad (0);
        render (player, 512);
    }
}

TEST_F (SamplePlayerTest, ARateChangeWhileAPadPlaysGoesOnFromTheSameMoment)
{
    // The device stops, opens at the new rate and plays on: the tone keeps
    // its pitch at each rate and the whole plays for the file's length.
    const ToneFile t { 1000.0, 44100.0, 1.0 };
    player.setSampleRate (48000.0);
    ASSERT_TRUE (player.loadFile (2, write ("tone.wav", makeTone (t), t.fileRate)));
    player.startPad (2);
    const auto before = render (player, 12000);
    player.setSampleRate (44100.0);
    // A full second, longer than the 0.75 seconds left to play, so the end can be found.
    const auto after = render (player, 44100);

    juce::AudioBuffer<float> steady (1, 8820);
    // Begins a tenth of a second after the change and covers 200 cycles, so the pitch is measured
    // on the steady tone.
    steady.copyFrom (0, 0, after, 0, 4410, 8820);
    EXPECT_NEAR (vxm::test::estimateFrequency (steady, 0, 44100.0), 1000.0, 1.0);
    // A quarter of a second went by at 48 kHz; three quarters are left.
    EXPECT_NEAR (soundingLength (after, 0.5f * gainTimesVolume), 0.75 * 44100.0, 50.0);
    // The same moment of the tone, give or take a sample of either rate.
    const float lastBefore = before.getSample (0, 11999), firstAfter = after.getSample (0, 0);
    // The most the tone moves in one sample, about 0.046 at this level. Two of them are allowed,
    // as the place may be rounded at either rate.
    const float oneStep = (float) (juce::MathConstants<double>::twoPi * 1000.0 / 44100.0) * 0.5f * gainTimesVolume;
    EXPECT_LT (std::abs (firstAfter - lastBefore), 2.0f * oneStep);
}

TEST_F (SamplePlayerTest, RateChangesDuringRenderingSwapBuffersWithoutTheAudioThreadFreeingOrLocking)
{
    // Rate changes normally come with the callback stopped; even between two
    // blocks of a running one the swap must leave the audio thread alone.
    for (int p = 0; p < SamplePlayer::numPads; ++p)
    {
        // Files at two rates, so at any device rate at least half the pads play a file whose rate
        // differs from it.
        const ToneFile t { 200.0 + 50.0 * p, p % 2 == 0 ? 44100.0 : 48000.0, 2.0 };
        ASSERT_TRUE (player.loadFile (p, write ("s" + juce::String (p) + ".wav", makeTone (t), t.fileRate)));
        // Looping keeps the pads sounding for as long as the thread runs, so one found stopped at
        // the end was stopped by a rate change.
        player.pads[(size_t) p].loop.store (true);
        player.startPad (p);
    }

    std::atomic<bool> done { false };
    std::atomic<int> changes { 0 };
    std::thread device ([&]
    {
        const double rates[] = { 44100.0, 96000.0, 48000.0, 22050.0 };
        for (int k = 0; k < 12; ++k)
        {
            player.setSampleRate (rates[k % 4]);
            ++changes;
        }
        done.store (true);
    });

    juce::AudioBuffer<float> bus (2, 256);
    std::size_t allocations = 0, frees = 0, locks = 0;
    bool finite = true;
    int blocks = 0;
    // Runs at least 100 blocks even if the rate changes finish first, and goes on until the last
    // of them is done.
    while (! done.load() || blocks < 100)
    {
        // A new guard for each block; its counts are added up before it goes out of scope.
        vxm::test::RealtimeGuard guard;
        player.renderBlock (bus, 256);
        allocations += guard.allocations();
        frees += guard.frees();
        locks += guard.locks();
        finite = finite && ! vxm::test::hasNonFinite (bus);
        ++blocks;
    }
    device.join();

    EXPECT_EQ (changes.load(), 12);
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (frees, 0u);
    EXPECT_EQ (locks, 0u);
    EXPECT_TRUE (finite);
    for (int p = 0; p < SamplePlayer::numPads; ++p)
        EXPECT_TRUE (player.pads[(size_t) p].playing.load()) << "pad " << p;
}
