/*
 * Runs the radio against local servers that send false sample rates, close early, flood it with
 * headers or put control characters into names and titles. An IcyServer is set up through its
 * Options and started, then a Stream is opened directly, or a LiveRadio or RadioStreamer connects
 * with its own thread. The tests wait on the streamer's flags and on the server's connection
 * count, then check the status text, that the thread survives, and that stopping takes less than a
 * second. The last test needs no server and calls the text functions directly.
 */
#include "engine/RadioTestSupport.h"
#include "engine/LiveRadio.h"
#include "engine/RadioStreamer.h"
#include "platform/RadioLibrary.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

using vxm::test::IcyServer;
using vxm::test::RadioCodec;
using vxm::test::waitFor;

// Servers that misbehave on purpose, all on 127.0.0.1: what the radio does
// must be an error it shows or audio it plays, never a thread that is gone.
namespace
{
using vxm::test::LiveRadio;
using vxm::test::encodedTone;
using vxm::test::icyNameOf;

juce::MemoryBlock vorbisClaiming (juce::uint32 rate)
{
    // The audio is encoded normally and only the claimed rate is changed afterwards, so the rate
    // is the one thing wrong with the stream.
    auto ogg = encodedTone (RadioCodec::vorbis, 4.0);
    vxm::test::setOggVorbisRate (ogg, rate);
    return ogg;
}

double stopMilliseconds (RadioStreamer& r)
{
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    // The limit passed here is well above the one second the tests allow, so a slow stop shows up
    // as a long time.
    r.stopStreaming (5000);
    return juce::Time::getMillisecondCounterHiRes() - t0;
}
} // namespace

//==============================================================================
TEST (RadioBadServer, StreamRatesOutsideWhatIsPlayedAreAStreamError)
{
    struct Case
    {
        juce::uint32 rate;
        bool plays;
    };
    // 1 Hz asked for 1.58 GB of output buffer; 768 kHz overflowed its size.
    const Case cases[] { { 1, false }, { 768000, false }, { 4000, false }, { 400000, false }, { 32000, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((juce::int64) c.rate) + " Hz");
        IcyServer::Options o;
        o.body = vorbisClaiming (c.rate);
        o.contentType = vxm::test::contentTypeFor (RadioCodec::vorbis);
        // Repeats the body, so a refusal cannot come from the stream simply running out.
        o.loop = true;
        IcyServer server (o);
        ASSERT_TRUE (server.start());

        // The layer: refused as a stream it cannot decode, or opened at the rate it claims.
        auto error = vxm::radio::Error::none;
        const vxm::radio::Settings quick { 5000, 5000 };
        auto stream = vxm::radio::Stream::open (server.url().toStdString(), quick, {}, error);
        if (c.plays)
        {
            ASSERT_NE (stream, nullptr);
            EXPECT_EQ (stream->getSampleRate(), (int) c.rate);
            // Closes this connection before the streamer opens its own.
            stream.reset();
        }
        else
        {
            EXPECT_EQ (stream, nullptr);
            EXPECT_EQ (error, vxm::radio::Error::format);
        }

        // The streamer: shows the failure and goes on trying, or plays.
        LiveRadio live (server.url(), 300);
        if (c.plays)
        {
            EXPECT_TRUE (waitFor ([&] { return live->audioStarted.load(); }, 10000)) << live->getStatusText();
            EXPECT_FALSE (live->failed.load());
        }
        else
        {
            ASSERT_TRUE (waitFor ([&] { return live->failed.load(); }, 5000)) << live->getStatusText();
            // Counted only after the failure has shown, so a higher number means a new attempt and
            // not the one that failed.
            const int seen = server.connections();
            EXPECT_TRUE (waitFor ([&] { return server.connections() > seen; }, 5000)) << "still retrying";
            EXPECT_FALSE (live->connected.load());
            EXPECT_EQ (live->ring.availableToRead(), 0u);
            const auto status = live->getStatusText();
            // The thread keeps moving between waiting and connecting, so either text may be
            // showing at this moment.
            EXPECT_TRUE (status == "Retrying..." || status == "Connecting...") << status;
        }
        EXPECT_TRUE (live->isThreadRunning());
        EXPECT_LT (stopMilliseconds (*live.radio), 1000.0);
    }
}

//==============================================================================
TEST (RadioBadServer, AServerThatClosesEarlyIsRetriedWithGrowingPauses)
{
    IcyServer::Options o;
    o.body = encodedTone (RadioCodec::mp3, 0.3); // a little audio, then the server closes
    IcyServer server (o);
    ASSERT_TRUE (server.start());

    LiveRadio live (server.url());
    // A fixed stretch of time rather than a wait for a condition, because the number of
    // connections within it is what gets checked.
    juce::Thread::sleep (4000);
    // Taken before the stop, so the list covers just the time the radio was left running.
    const auto times = server.connectionTimes();
    EXPECT_TRUE (live->isThreadRunning());
    EXPECT_FALSE (live->failed.load()) << "an ended stream is no failed station";
    EXPECT_LT (stopMilliseconds (*live.radio), 1000.0);

    // Reopened at once the first time, then after pauses that grow
    // (it was 1687 connections in 4 s).
    ASSERT_GE (times.size(), 4u);
    EXPECT_LE (times.size(), 8u);
    double previous = 0.0;
    // Starts at the third connection, since the second may follow the first at once. With previous
    // at 0 the first gap only has to reach 200 ms; after a gap of 300 ms the next must last at
    // least 450 ms.
    for (size_t i = 2; i < times.size(); ++i)
    {
        const auto gap = times[i] - times[i - 1];
        EXPECT_GE (gap, 200.0) << "connection " << i;
        EXPECT_GE (gap, previous * 1.5) << "connection " << i;
        previous = gap;
    }
}

//==============================================================================
TEST (RadioBadServer, StopIsPromptWhileAMegabyteOfHeadersArrives)
{
    // Long lines, and short ones, whose list the network layer builds the slowest.
    for (const int lineBytes : { 96, 14 })
    {
        SCOPED_TRACE (juce::String (lineBytes) + "-byte header lines");
        IcyServer::Options o;
        o.body = encodedTone (RadioCodec::mp3, 4.0);
        o.loop = true;
        // Adds lines until their nominal size reaches 1 MiB: 10923 lines at 96 bytes, 74899 at 14.
        // The casts keep the product in size_t.
        for (int i = 0; (size_t) i * (size_t) lineBytes < (size_t) 1 << 20; ++i)
            o.headerLines.add (lineBytes > 14 ? "icy-x" + juce::String (i) + ": " + juce::String (std::string (80, 'x'))
                                              : "icy-" + juce::String (i) + ": x");
        IcyServer server (o);
        ASSERT_TRUE (server.start());

        // Spreads the stop over different moments, from just after the connection to well into the
        // transfer of the headers.
        for (const int delayMs : { 0, 20, 100, 300, 700, 1500 })
        {
            SCOPED_TRACE (juce::String (delayMs) + " ms after the connection");
            // Read before the radio exists, so the wait below ends on this radio's own connection
            // and not on one from an earlier round.
            const int before = server.connections();
            LiveRadio live (server.url());
            ASSERT_TRUE (waitFor ([&] { return server.connections() > before; }, 10000));
            juce::Thread::sleep (delayMs);
            EXPECT_LT (stopMilliseconds (*live.radio), 1000.0);
            // A quick return alone would not show that the thread has ended.
            EXPECT_FALSE (live->isThreadRunning());
        }

        // The layer takes no such header: once it has arrived, or at the
        // opening deadline, the station is refused.
        auto error = vxm::radio::Error::none;
        EXPECT_EQ (vxm::radio::Stream::open (server.url().toStdString(), { 3000, 3000 }, {}, error), nullptr);
        EXPECT_TRUE (error == vxm::radio::Error::connect || error == vxm::radio::Error::timeout);

        // Left alone, the radio shows the error; its thread goes on.
        auto radio = std::make_unique<RadioStreamer>();
        radio->prepare (48000.0);
        // Set before startStreaming, so the first attempt already uses the shorter deadline and
        // fails well within the 10 s wait.
        radio->connectTimeoutMs = 3000;
        radio->setStation (server.url(), "", "Station Name");
        radio->startStreaming();
        EXPECT_TRUE (waitFor ([&] { return radio->failed.load(); }, 10000)) << radio->getStatusText();
        EXPECT_FALSE (radio->audioStarted.load());
        EXPECT_TRUE (radio->isThreadRunning());
        EXPECT_LT (stopMilliseconds (*radio), 1000.0);
    }
}

//==============================================================================
TEST (RadioBadServer, NamesAndTitlesShowReadableUtf8WithoutControlCharacters)
{
    IcyServer::Options o;
    o.body = encodedTone (RadioCodec::mp3, 8.0);
    o.loop = true;
    // The literal is split after \xa1 and \x07 because the next letters, d and D, are hex digits
    // and would be read as part of the escape.
    o.headerLines = { juce::String::fromUTF8 ("icy-name:  R\xc3\xa1" "dio \x07" "Dub\x1b  ") };
    // The expected title shows the rules together: the bell, escape and delete characters vanish,
    // and the space, CR and LF left in the middle become one space.
    o.metadata = { { 0, "StreamTitle='Caf\xc3\xa9\x07 \x1b\r\nDub Session\x7f';StreamUrl='';" } };
    IcyServer server (o);
    ASSERT_TRUE (server.start());

    LiveRadio live (server.url());
    ASSERT_TRUE (waitFor ([&] { return live->connected.load(); }, 5000)) << live->getStatusText();
    EXPECT_EQ (icyNameOf (*live.radio), juce::String::fromUTF8 ("R\xc3\xa1" "dio Dub"));
    const auto title = juce::String::fromUTF8 ("Caf\xc3\xa9 Dub Session");
    // The title comes with the stream's metadata and may arrive after connected is set, so it is
    // waited for.
    EXPECT_TRUE (waitFor ([&] { return live->getStatusText() == title; }, 10000)) << live->getStatusText();
}

TEST (RadioBadServer, TitleTextTable)
{
    // bytes passes raw server bytes through fromBytes, which has to choose the encoding, while
    // utf8 builds a string whose encoding is already known.
    const auto bytes = [] (const std::string& b) { return RadioStreamer::fromBytes (b); };
    const auto utf8 = [] (const char* t) { return juce::String::fromUTF8 (t); };
    struct Case
    {
        juce::String in, out;
    };
    // Only control characters are taken out, so an escape sequence leaves its printable part:
    // \x1b[0m becomes [0m. Line breaks and tabs count as white space, runs of it shrink to one
    // space, and the ends are trimmed. Input that is not valid UTF-8 as a whole is read as
    // Latin-1, even if part of it would decode.
    const Case cases[] {
        { bytes ("Caf\xc3\xa9 \xe2\x80\x94 Dub"), utf8 ("Caf\xc3\xa9 \xe2\x80\x94 Dub") },   // UTF-8
        { bytes ("Caf\xe9 \xb4"), utf8 ("Caf\xc3\xa9 \xc2\xb4") },                          // not UTF-8: Latin-1
        { bytes ("\xc3\xa9\xc3"), utf8 ("\xc3\x83\xc2\xa9\xc3\x83") },                      // cut UTF-8 is Latin-1
        { bytes ("\xc0\xaf"), utf8 ("\xc3\x80\xc2\xaf") },                                  // overlong: Latin-1
        { bytes ("A\x07" "B\x1b[0m\x7f" "C"), "AB[0mC" },
        { bytes ("  one\r\n\ttwo  "), "one two" },
        { bytes ("x\xc2\x85y\xc2\x9b"), "xy" },                                             // C1 controls in UTF-8
        { utf8 ("line\xe2\x80\xa8" "break"), "linebreak" },
        { bytes ("\x01\x02\x03"), "" },
        { utf8 ("already \xe2\x99\xab"), utf8 ("already \xe2\x99\xab") },
    };
    for (const auto& c : cases)
        EXPECT_EQ (RadioStreamer::readableText (c.in), c.out) << c.in;

    // A 4000-character title is cut for the deck.
    auto owned = std::make_unique<RadioStreamer>();
    auto& radio = *owned;
    // The title has 4001 characters, the first of them two bytes long. The limit checked below
    // includes the three dots.
    radio.parseStreamTitle (bytes ("StreamTitle='\xc3\xa9" + std::string (4000, 'x') + "';"));
    const auto shown = radio.getStatusText();
    EXPECT_LE (shown.length(), RadioStreamer::maxShownLength);
    EXPECT_TRUE (shown.endsWith ("...")) << shown;

    // Control characters only: no title, the status stays.
    radio.parseStreamTitle ("StreamTitle='\x07\x1b';");
    // Nothing readable is left of the second title, so the shortened one from before must still be
    // showing.
    EXPECT_EQ (radio.getStatusText(), shown);

    // The escape, bell and trailing CR go, but the printable ]0; between them stays.
    radio.parseHeaderTags ({ "icy-name: \x1b]0;Evil\x07 FM\r" });
    // icyName is read directly here, so the streamer's lock is held for the comparison.
    const juce::ScopedLock hold (radio.lock);
    EXPECT_EQ (radio.icyName, "]0;Evil FM");
}
