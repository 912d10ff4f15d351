/*
 * Checks the parts of the streamer that need no network: title and header parsing, the resampler
 * and the ring. No radio thread is started, so each test plays every role itself and the results
 * are exact. The parsers are judged by the text the streamer then holds, the resampler and the
 * ring by the samples and counts that come out.
 */
#include "engine/RadioStreamer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// The planted status "Before" tells a title that was left alone from one that was emptied. The
// address is not contacted, as nothing starts streaming.
std::unique_ptr<RadioStreamer> makeStreamer()
{
    auto r = std::make_unique<RadioStreamer>();
    r->setStation ("http://127.0.0.1:9/", "", "Station Name");
    // statusText is guarded by this lock. hold is declared after r, so it lets go while the
    // streamer still exists.
    const juce::ScopedLock hold (r->lock);
    r->statusText = "Before";
    return r;
}

struct TitleCase
{
    const char* metadata;
    juce::String expected;
};
} // namespace

// The title runs from the first marker to the first "';" after it and is then trimmed. That is why
// a second marker inside a title is kept as text, and why a quote without a semicolon behind it
// does not end anything.
TEST (RadioTitle, TakesTheTitleOutOfMetadata)
{
    const juce::String longTitle = juce::String::repeatedString ("x", 4000);
    const TitleCase cases[] = {
        { "StreamTitle='Song';", "Song" },
        { "StreamTitle='  X  ';StreamUrl='http://example';", "X" },
        { "StreamUrl='u';StreamTitle='After Url';", "After Url" },
        { "StreamTitle='Bob's Song';", "Bob's Song" },           // a lone quote is part of the title
        { "StreamTitle='Rock \\'n\\' Roll';", "Rock \\'n\\' Roll" }, // no escapes: backslashes stay
        { "StreamTitle='A';B';", "A" },                         // the first "';" ends it
        { "StreamTitle='StreamTitle='inner';", "StreamTitle='inner" },
        { "StreamTitle='';", "Before" },                        // empty: unchanged
        { "StreamTitle='   ';", "Before" },                     // blank: unchanged
        { "StreamTitle='no end", "Before" },                    // missing "';": unchanged
        { "StreamTitle='no end'", "Before" },
        { "streamtitle='lower';", "Before" },                   // marker is case-sensitive
        { "Title='x';", "Before" },
        { "", "Before" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.metadata);
        // A new streamer for each case, so the title of one row cannot pass for the result of the
        // next.
        auto r = makeStreamer();
        r->parseStreamTitle (c.metadata);
        EXPECT_EQ (r->getStatusText(), c.expected);
    }

    auto r = makeStreamer();
    // The dots count towards the limit: maxShownLength - 3 letters and three dots make exactly
    // maxShownLength.
    r->parseStreamTitle ("StreamTitle='" + longTitle + "';");
    // Cut for the deck.
    EXPECT_EQ (r->getStatusText(), longTitle.substring (0, RadioStreamer::maxShownLength - 3) + "...");
}

TEST (RadioTitle, BytesAreTakenOneByOne)
{
    // Latin-1 bytes and invalid UTF-8 become code points 128..255; a NUL ends the text.
    const std::string bytes = std::string ("StreamTitle='Caf\xe9 \xff\xfe';") + '\0' + "tail";
    auto r = makeStreamer();
    r->parseStreamTitle (RadioStreamer::fromBytes (bytes));
    const auto status = r->getStatusText();
    // "Caf", the byte e9, a space and the bytes ff and fe: seven characters, one for each byte. A
    // UTF-8 decoder would have merged or replaced some of them.
    ASSERT_EQ (status.length(), 7);
    EXPECT_EQ (status[3], (juce::juce_wchar) 0xe9);
    EXPECT_EQ (status[5], (juce::juce_wchar) 0xff);
    EXPECT_EQ (status[6], (juce::juce_wchar) 0xfe);
    // The status alone could not show this, since the title ends before the NUL anyway. Here the
    // converted text itself is checked.
    EXPECT_FALSE (RadioStreamer::fromBytes (bytes).contains ("tail"));
}

// The name is looked for at the start of a line, in any case, and trimmed. A later match replaces
// the earlier one, and lines without a match leave it as it was.
TEST (RadioHeaders, FindsTheStationNameInAnyCase)
{
    auto r = makeStreamer();
    r->parseHeaderTags ({ "icy-genre: dub", "Content-Type: audio/mpeg", "ICY-NAME:   Dub FM   " });
    EXPECT_EQ (r->icyName, "Dub FM");

    // No space after the colon this time, and a byte above 127, which is taken as the code point
    // of the same value.
    r->parseHeaderTags ({ "Icy-Name:Later \xe9" });
    EXPECT_EQ (r->icyName, juce::String ("Later ") + juce::String::charToString (0xe9));

    r->parseHeaderTags ({ "icy-nam: short", "x-icy-name: not at the start" });
    EXPECT_EQ (r->icyName, juce::String ("Later ") + juce::String::charToString (0xe9));
}

//==============================================================================
TEST (RadioResampler, ConvertsFortyFourOneToFortyEight)
{
    // The distance, in input samples, from one output to the next. Below 1 it makes more frames
    // than it takes.
    const double step = 44100.0 / 48000.0;
    EXPECT_DOUBLE_EQ (step, 0.91875);

    std::vector<float> input (4096 * 2);
    // 4096 / 0.91875 is about 4458.2 frames for each read. The 16 spare ones leave room for the
    // fraction carried from read to read.
    std::vector<RadioStreamer::Frame> out ((size_t) (4096 / step) + 16);
    RadioStreamer::Resampler rs;
    rs.reset();

    int total = 0;
    double phase = 0.0;
    std::vector<float> left;
    for (int read = 0; read < 8; ++read)
    {
        for (int i = 0; i < 4096; ++i)
        {
            const auto v = (float) std::sin (phase);
            phase += juce::MathConstants<double>::twoPi * 1000.0 / 44100.0;
            input[(size_t) i * 2] = v;
            // The right side is the left one negated, so swapped or mixed channels show at once.
            input[(size_t) i * 2 + 1] = -v;
        }
        const int made = rs.process (input.data(), 4096, 2, step, out.data(), (int) out.size());
        // The first read is left out because it also has to fill the history and so gives fewer
        // frames. The others give 4458 or 4459, as the fraction adds up.
        if (read > 0)
            EXPECT_NEAR (made, 4458, 1) << "read " << read;
        for (int i = 0; i < made; ++i)
        {
            EXPECT_FLOAT_EQ (out[(size_t) i].right, -out[(size_t) i].left);
            left.push_back (out[(size_t) i].left);
        }
        total += made;
    }
    // Three input samples go into the history: (32768 - 3) / 0.91875 is about 35662.6 frames.
    EXPECT_NEAR (total, (8 * 4096 - 3) / step, 2.0);

    // The 1 kHz tone keeps its pitch and runs on smoothly across reads: each
    // output must match the ideal sine at its own time (two inputs behind).
    double worst = 0.0;
    for (size_t k = 0; k < left.size(); ++k)
    {
        // The first output lies on input sample 1. Output 100, for example, lies at 1 + 91.875 =
        // 92.875.
        const double t = 1.0 + (double) k * step; // in input samples
        const double ideal = std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t / 44100.0);
        worst = std::max (worst, std::abs (ideal - left[k]));
    }
    // The tone moves by up to 0.14 between neighbouring inputs, so a sample lost or repeated
    // between two reads would go far over this bound.
    EXPECT_LT (worst, 0.01);
}

TEST (RadioResampler, EqualRatesPassSamplesThroughTwoBehind)
{
    RadioStreamer::Resampler rs;
    rs.reset();
    std::vector<float> mono (64);
    // A ramp, so each value occurs once and a shift by a single sample cannot go unnoticed.
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = (float) i * 0.01f - 0.3f;
    std::vector<RadioStreamer::Frame> out (100);

    // Split over two reads: the history carries over.
    int made = rs.process (mono.data(), 10, 1, 1.0, out.data(), 100);
    // Goes on behind the frames already made, with the room reduced to match. The history inside
    // rs joins sample 9 to sample 10.
    made += rs.process (mono.data() + 10, 54, 1, 1.0, out.data() + made, 100 - made);
    // 64 inputs less the three that fill the history. The last output, number 60, is input 61, so
    // inputs 62 and 63 are still waiting: two behind.
    ASSERT_EQ (made, 61);
    for (int k = 0; k < made; ++k)
    {
        EXPECT_FLOAT_EQ (out[(size_t) k].left, mono[(size_t) k + 1]);
        EXPECT_FLOAT_EQ (out[(size_t) k].right, out[(size_t) k].left); // mono on both sides
    }
}

//==============================================================================
TEST (RadioRing, AResetIsCarriedOutByTheReader)
{
    // The test plays writer and reader in turn on one thread, which makes the counts after each
    // step exact.
    vxm::SpscRing<int> ring (15);
    const int stale[] = { 1, 2, 3, 4, 5, 6 };
    ring.push (stale, 6);
    int got[16] {};
    ASSERT_EQ (ring.pop (got, 2), 2u);

    // The writer asks for a reset and goes on writing; the reader skips only the old items.
    ring.discardWritten();
    // Four of the six items are still unread here. They vanish from the readable count at once,
    // but 15 - 4 = 11 shows that they still take up room.
    EXPECT_EQ (ring.availableToRead(), 0u);
    EXPECT_EQ (ring.availableToWrite(), 11u); // stale items keep their slots until skipped
    const int fresh[] = { 7, 8, 9 };
    ring.push (fresh, 3);
    EXPECT_EQ (ring.availableToRead(), 3u);
    // This pop asks for more than there is and gets the three new items. It also moves past the
    // stale ones, which is what brings the free room back to 15.
    ASSERT_EQ (ring.pop (got, 16), 3u);
    EXPECT_EQ (got[0], 7);
    EXPECT_EQ (got[2], 9);
    EXPECT_EQ (ring.availableToWrite(), 15u);

    // Again and again across the wrap-around.
    for (int round = 0; round < 5; ++round)
    {
        const int more[] = { 10, 11, 12, 13, 14, 15, 16 };
        ring.push (more, 7);
        ring.discardWritten();
        ring.push (more, 2);
        // Both pushes begin with 10 and 11, so the count is the real proof: had the discard been
        // lost, nine items would come out and not two. Nine items a round also take the positions
        // past the end of the ring.
        ASSERT_EQ (ring.pop (got, 16), 2u);
        EXPECT_EQ (got[0], 10);
        EXPECT_EQ (got[1], 11);
        EXPECT_EQ (ring.availableToRead(), 0u);
    }
}
