/*
 * Runs the streamer and the stream library against a loopback IcyServer, so real bytes cross a
 * socket and are decoded on the radio thread. A test shapes the server through its Options before
 * starting it, then waits on the streamer's flags and status text, because the thread sets them at
 * its own pace. Points in the audio are given in seconds and turned into byte offsets, which is
 * how stalls and titles are placed. The stop tests bring the thread into a given state and time
 * how long it takes to leave it.
 */
#include "engine/RadioTestSupport.h"
#include "engine/LiveRadio.h"
#include "engine/RadioStreamer.h"
#include "platform/RadioLibrary.h"
#include "support/EngineHarness.h"
#include "support/Fixtures.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <set>

using vxm::test::IcyServer;
using vxm::test::RadioCodec;
using vxm::test::waitFor;

namespace
{
using vxm::test::encodedTone;
using vxm::test::LiveRadio;
using vxm::test::icyNameOf;
// Odd case and extra spaces on purpose: the tests expect "Dub Test FM", so the lookup has to
// ignore case and trim.
const juce::String stationHeader ("ICY-NAME:   Dub Test FM  ");

// A plain proportion, so it is as exact as the bit rate is even. One second of a six-second body
// is a sixth of its bytes.
size_t bytesFor (const juce::MemoryBlock& body, double seconds, double bodySeconds)
{
    return (size_t) ((double) body.getSize() * seconds / bodySeconds);
}

// Ignores case, so a second copy of a header in another spelling is counted too. The search moves
// on by one character, and a text without the part gives 0.
int countOf (const juce::String& text, const juce::String& part)
{
    int n = 0;
    for (int at = text.indexOfIgnoreCase (part); at >= 0; at = text.indexOfIgnoreCase (at + 1, part))
        ++n;
    return n;
}

// Each row varies more than the codec: the AAC row also covers mono input and the "ICY 200 OK"
// status line.
struct CodecCase
{
    RadioCodec codec;
    int channels;
    bool icyStatusLine;
    const char* label;
};

// GoogleTest finds this by the argument's namespace, so it must stay in the same one as CodecCase.
// Without it a failure would print the raw bytes of the struct.
void PrintTo (const CodecCase& c, std::ostream* os) { *os << c.label; }

class RadioCodecs : public ::testing::TestWithParam<CodecCase>
{
};
} // namespace

//==============================================================================
TEST_P (RadioCodecs, PlaysWithTheStationNameThenFollowsTheTitles)
{
    const auto& c = GetParam();
    const double seconds = 50.0; // more than the ring takes and the test reads: no end here
    IcyServer::Options o;
    o.body = encodedTone (c.codec, seconds, c.channels);
    o.contentType = vxm::test::contentTypeFor (c.codec);
    o.headerLines = { stationHeader, "icy-genre: dub" };
    o.icyStatusLine = c.icyStatusLine;
    // Offsets count audio bytes. The title due at 0 goes out with the first metadata block, which
    // follows one full interval of audio, and the second one about 8 s in.
    o.metadata = { { 0, "StreamTitle='  First Song  ';StreamUrl='';" },
                   { bytesFor (o.body, 8.0, seconds), "StreamTitle='Second Song';" } };
    IcyServer server (o);
    ASSERT_TRUE (server.start());

    LiveRadio live (server.url());
    ASSERT_TRUE (waitFor ([&] { return live->audioStarted.load(); }, 10000)) << live->getStatusText();
    EXPECT_TRUE (live->connected.load());
    EXPECT_FALSE (live->failed.load());
    EXPECT_EQ (icyNameOf (*live.radio), "Dub Test FM");
    const auto shown = live->getStatusText();
    // Both texts are right: it depends on whether the thread has already read the first title at
    // this moment.
    EXPECT_TRUE (shown == "Dub Test FM" || shown == "First Song") << shown;

    // The header is sent once, as a header of its own.
    const auto request = server.lastRequest();
    EXPECT_EQ (countOf (request, "Icy-MetaData: 1\r\n"), 1) << request;
    EXPECT_TRUE (request.startsWith ("GET /stream HTTP/1.1\r\n")) << request;

    // 441 Hz at 44.1 kHz arrives in the ring at 48 kHz with its pitch and level.
    ASSERT_GE (live->ring.availableToRead(), (size_t) 3 * 48000);
    std::vector<RadioStreamer::Frame> frames (3 * 48000);
    live->ring.pop (frames.data(), frames.size());
    // Only the third second is judged, frames 96000 to 143999, which keeps the codec's start-up
    // out of the measurement.
    juce::AudioBuffer<float> got (2, 48000);
    for (int i = 0; i < 48000; ++i)
    {
        got.setSample (0, i, frames[(size_t) (i + 96000)].left);
        got.setSample (1, i, frames[(size_t) (i + 96000)].right);
    }
    EXPECT_NEAR (vxm::test::estimateFrequency (got, 0, 48000.0), 441.0, 2.0);
    // A sine of amplitude 0.5 has an RMS of about 0.354. Checking both sides also shows that the
    // mono stream reaches left and right at full level.
    EXPECT_NEAR (vxm::test::rms (got, 0), 0.5 / std::sqrt (2.0), 0.03);
    EXPECT_NEAR (vxm::test::rms (got, 1), 0.5 / std::sqrt (2.0), 0.03);
    EXPECT_FALSE (vxm::test::hasNonFinite (got));

    EXPECT_TRUE (waitFor ([&] { return live->getStatusText() == "Second Song"; }, 10000)) << live->getStatusText();
}

// The label becomes the end of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P (Radio, RadioCodecs,
                          ::testing::Values (CodecCase { RadioCodec::mp3, 2, false, "Mp3" },
                                             CodecCase { RadioCodec::aac, 1, true, "AacMonoIcyStatus" },
                                             CodecCase { RadioCodec::vorbis, 2, false, "OggVorbis" }),
                          [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
TEST (RadioStream, OpensOnTheFirstSecondWithoutALongProbe)
{
    // Only 1 s of audio is ever sent: opening must not wait for more, whether
    // the server names the format or not.
    const double seconds = 6.0;
    const auto body = encodedTone (RadioCodec::mp3, seconds);
    // The second type says nothing about the format, so the format has to be found from the bytes
    // themselves.
    for (const char* type : { "audio/mpeg", "application/octet-stream" })
    {
        SCOPED_TRACE (type);
        IcyServer::Options o;
        o.body = body;
        o.contentType = type;
        // The stall is not released in this test. An opening that asked for more than this sixth
        // of the body would run into the timeout.
        o.stallAfter = bytesFor (body, 1.0, seconds);
        IcyServer server (o);
        ASSERT_TRUE (server.start());

        LiveRadio live (server.url());
        EXPECT_TRUE (waitFor ([&] { return live->connected.load(); }, 3000)) << live->getStatusText();
        // Confirms that the server kept to the limit, so the connection really was made from the
        // first second alone.
        EXPECT_LE (server.audioBytesSent(), o.stallAfter);
        // The server sends no icy-name line, so the name shown is the one the client side was
        // given.
        EXPECT_EQ (live->getStatusText(), "Station Name");
    }
}

// The stall at 2 s cuts the test in two. First the buffer stays below the 3 s the deck waits for,
// then releasing the stall lets it fill and the deck play.
TEST (RadioStream, DeckStaysSilentUntilThreeSecondsAreBuffered)
{
    const double seconds = 4.0;
    IcyServer::Options o;
    o.body = encodedTone (RadioCodec::mp3, seconds, 2, 0.25f);
    o.loop = true; // a stream that never ends while the deck plays
    o.stallAfter = bytesFor (o.body, 2.0, seconds);
    IcyServer server (o);
    ASSERT_TRUE (server.start());

    vxm::test::EngineHarness h (48000.0, 256);
    auto& radio = h->radio;
    radio.setStation (server.url(), "", "Station Name");
    h->radioMode.store (true);
    radio.startStreaming();

    // About 2 s arrive, and the deck plays nothing of them.
    ASSERT_TRUE (waitFor ([&] { return radio.ring.availableToRead() > (size_t) 48000; }, 5000));
    // The wait above ends after one second of audio. This pause lets the rest up to the stall
    // arrive, so the silence is checked with the buffer as full as it gets.
    juce::Thread::sleep (100);
    for (int block = 0; block < 50; ++block)
        ASSERT_EQ (h.renderBlock().getMagnitude (0, 256), 0.0f);
    EXPECT_FALSE (radio.audioStarted.load());

    server.releaseStall();
    ASSERT_TRUE (waitFor ([&] { return radio.audioStarted.load(); }, 5000));
    EXPECT_GE (radio.ring.availableToRead(), (size_t) 3 * 48000 - 256);

    // Created only now, so the setup is not counted. The counts are read straight after the loop,
    // before stopStreaming does its own work.
    vxm::test::RealtimeGuard guard;
    float lastRms = 0.0f;
    // 400 blocks of 256 frames are about 2.1 s, so the last block is measured well after the
    // start.
    for (int block = 0; block < 400; ++block)
        lastRms = h.renderBlock().getRMSLevel (0, 0, 256);
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);

    // The auto gain is read after the loop, close to the block it is compared with. With a gain of
    // 1 the result would be 0.7 * 0.25 / 1.414, about 0.124.
    const double expected = 0.7 * h->radioAutoGain.load() * 0.25 / std::sqrt (2.0);
    EXPECT_NEAR (lastRms, expected, expected * 0.1);
    radio.stopStreaming();
}

TEST (RadioStream, ReconnectsAtOnceWhenTheStreamEnds)
{
    IcyServer::Options o;
    // Without loop the server closes the connection once the body is sent, so each connection
    // carries one second.
    o.body = encodedTone (RadioCodec::mp3, 1.0);
    IcyServer server (o);
    ASSERT_TRUE (server.start());

    LiveRadio live (server.url());
    // Each connection ends after 1 s of audio; a 3 s retry pause would allow one.
    EXPECT_TRUE (waitFor ([&] { return server.connections() >= 4; }, 2500)) << server.connections();
    // A stream that merely ends is not counted as a failure, and failed is the flag that makes the
    // control give a station up after 6 s.
    EXPECT_FALSE (live->failed.load());
}

TEST (RadioStream, RetriesWhileTheServerIsDownAndReconnectsWhenItReturns)
{
    IcyServer::Options o;
    o.body = encodedTone (RadioCodec::mp3, 4.0);
    o.loop = true;
    o.headerLines = { stationHeader };
    // Held by pointer so that it can be destroyed in mid-stream. The options stay behind for the
    // second server.
    auto server = std::make_unique<IcyServer> (o);
    ASSERT_TRUE (server->start());
    const int port = server->port();

    LiveRadio live (server->url(), 300);
    ASSERT_TRUE (waitFor ([&] { return live->audioStarted.load(); }, 5000));

    // The destructor also closes the listening socket, so new attempts are refused and not left
    // waiting.
    server.reset(); // the server goes away mid-stream
    EXPECT_TRUE (waitFor ([&] { return live->getStatusText() == "Retrying..."; }, 5000)) << live->getStatusText();
    EXPECT_TRUE (live->failed.load());
    EXPECT_FALSE (live->connected.load());

    IcyServer back (o);
    // The same port as before, because the streamer keeps trying the address it was given.
    ASSERT_TRUE (back.start (port));
    // Both flags are needed: connected is set before enough audio is buffered, so on its own it
    // would not show that the station plays again.
    EXPECT_TRUE (waitFor ([&] { return live->audioStarted.load() && live->connected.load(); }, 5000));
    EXPECT_EQ (live->getStatusText(), "Dub Test FM");
}

TEST (RadioStream, HostileMetadataChangesNothing)
{
    const double seconds = 45.0;
    IcyServer::Options o;
    o.body = encodedTone (RadioCodec::mp3, seconds);
    o.headerLines = { stationHeader };
    // Titles are looked at on opening and on every 201st read (about 18.7 s
    // of this stream): the blocks at 0, 10 and 30 s are the ones seen there.
    o.metaInterval = 1024;
    // A block's length byte counts units of 16, so 255 * 16 = 4080 bytes is the longest possible.
    // The unclosed title fills it exactly: 13 characters of marker and 4067 of text. The entries
    // lie seconds apart, so each gets a block of its own.
    o.metadata = {
        { 0, std::string (4080, 'A') },                                     // longest block, no marker, no padding
        { bytesFor (o.body, 4.0, seconds), "StreamTitle='';StreamTitle='  ';" },
        { bytesFor (o.body, 6.0, seconds), std::string ("StreamTitle='\x01\xff") + '\0' + "hidden';" },
        { bytesFor (o.body, 10.0, seconds), "StreamTitle='" + std::string (4067, 'x') }, // never closed
        { bytesFor (o.body, 30.0, seconds), "StreamTitle='Safe';" },
    };
    IcyServer server (o);
    ASSERT_TRUE (server.start());

    LiveRadio live (server.url());
    std::set<juce::String> seen;
    // The condition also collects: waitFor calls it about every 2 ms, and each status text it
    // meets goes into the set. A wrong title that stayed up for a moment is caught even if "Safe"
    // replaces it later.
    EXPECT_TRUE (waitFor ([&]
    {
        seen.insert (live->getStatusText());
        return live->getStatusText() == "Safe";
    }, 15000));
    for (auto& s : seen)
        EXPECT_TRUE (s.isEmpty() || s == "Connecting..." || s == "Buffering..." || s == "Dub Test FM" || s == "Safe")
            << s.substring (0, 40) << " (" << s.length() << " characters)";
    // Odd blocks must not disturb the audio between them either.
    EXPECT_TRUE (live->audioStarted.load());
}

//==============================================================================
TEST (RadioLibrary, RefusesUnsafeAddressesWithoutConnecting)
{
    // The server is there to count: an address that got as far as the network would show up in
    // connections().
    IcyServer::Options o;
    o.body = encodedTone (RadioCodec::mp3, 2.0);
    IcyServer server (o);
    ASSERT_TRUE (server.start());
    const auto base = server.url ("/").toStdString();
    const auto hostPort = "127.0.0.1:" + std::to_string (server.port());

    // Two kinds of refusal: control characters inside an otherwise good http address, and
    // addresses without a usable scheme or host.
    const std::string refused[] = {
        base + "\r\nX-Injected: 1",
        base + "\nIcy-MetaData: 1",
        base + "a\rb",
        std::string ("http://") + hostPort + "/\x7f",
        "file:///etc/hostname",
        "ftp://" + hostPort + "/",
        "tcp://" + hostPort,
        "tls://" + hostPort,
        "rtsp://" + hostPort + "/",
        "http://",
        "",
    };
    for (const auto& url : refused)
    {
        // Line breaks are spelled out so that the trace stays on one line.
        SCOPED_TRACE (juce::String (url).replace ("\r", "\\r").replace ("\n", "\\n"));
        // Set afresh for each address, so an error left by the one before cannot pass for this
        // one's.
        auto error = vxm::radio::Error::none;
        EXPECT_EQ (vxm::radio::Stream::open (url, {}, {}, error), nullptr);
        EXPECT_EQ (error, vxm::radio::Error::address);
    }
    EXPECT_EQ (server.connections(), 0);

    // Upper-case schemes are fine.
    auto error = vxm::radio::Error::none;
    auto ok = vxm::radio::Stream::open ("HTTP://" + hostPort + "/ok", {}, {}, error);
    EXPECT_NE (ok, nullptr);
    EXPECT_EQ (error, vxm::radio::Error::none);
}

TEST (RadioLibrary, ARedirectCannotOpenALocalFile)
{
    vxm::test::TempFolder temp;
    const auto mp3 = temp.file ("local.mp3");
    const auto body = encodedTone (RadioCodec::mp3, 2.0);
    // The file exists and holds playable MP3, so a failed open cannot be put down to a missing or
    // broken target.
    ASSERT_TRUE (mp3.replaceWithData (body.getData(), body.getSize()));

    IcyServer::Options o;
    o.redirectTo = "file://" + mp3.getFullPathName();
    IcyServer server (o);
    ASSERT_TRUE (server.start());

    auto error = vxm::radio::Error::none;
    const vxm::radio::Settings quick { 2000, 2000 };
    EXPECT_EQ (vxm::radio::Stream::open (server.url().toStdString(), quick, {}, error), nullptr);
    EXPECT_NE (error, vxm::radio::Error::none);
    // One connection means the redirect was fetched and the refusal came while following it.
    EXPECT_EQ (server.connections(), 1);
}

// The same refusal as in the library test, seen from the streamer: it ends in failed and
// "Retrying...", as with a server that is down, so failover handles both alike.
TEST (RadioStream, RefusedAddressFailsTheStation)
{
    IcyServer::Options o;
    o.body = encodedTone (RadioCodec::mp3, 2.0);
    IcyServer server (o);
    ASSERT_TRUE (server.start());

    LiveRadio live (server.url() + "\r\nX-Injected: 1");
    EXPECT_TRUE (waitFor ([&] { return live->failed.load(); }, 2000));
    EXPECT_EQ (live->getStatusText(), "Retrying...");
    EXPECT_EQ (server.connections(), 0);
}

//==============================================================================
TEST (RadioStop, ReturnsPromptlyInEveryState)
{
    const double seconds = 6.0;
    const auto body = encodedTone (RadioCodec::mp3, seconds);

    struct StopCase
    {
        const char* state;
        bool neverAnswer;
        size_t stallAfter;
        bool loop;
    };
    // A stallAfter of 0 means no stall. The rows hold the thread at three different waits: for the
    // reply, for more audio, and for room in the ring.
    const StopCase cases[] = {
        { "connecting", true, 0, false },
        { "buffering", false, bytesFor (body, 1.0, seconds), false },
        { "playing", false, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        IcyServer::Options o;
        o.body = body;
        o.neverAnswer = c.neverAnswer;
        o.stallAfter = c.stallAfter;
        o.loop = c.loop;
        IcyServer server (o);
        ASSERT_TRUE (server.start());

        LiveRadio live (server.url());
        if (c.neverAnswer)
        {
            // A stored request means the server has read it to the end, so the client has nothing
            // left to do but wait for the reply.
            ASSERT_TRUE (waitFor ([&] { return server.connections() == 1 && server.lastRequest().isNotEmpty(); }, 2000));
            juce::Thread::sleep (200);
            EXPECT_EQ (live->getStatusText(), "Connecting...");
        }
        else if (c.stallAfter > 0)
        {
            ASSERT_TRUE (waitFor ([&] { return live->connected.load(); }, 3000));
            juce::Thread::sleep (200);
            // One second is below the 3 s needed, so the stream is connected but not yet playing.
            EXPECT_FALSE (live->audioStarted.load());
        }
        else
        {
            // Playing, with the ring full: the thread waits for the audio thread.
            ASSERT_TRUE (waitFor ([&] { return live->ring.availableToWrite() < (size_t) 2 * 48000; }, 10000));
        }

        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        // 5000 ms is the limit handed to the stop. The check below asks for far less, so a stop
        // that merely runs out its limit fails.
        EXPECT_TRUE (live->stopStreaming (5000));
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - t0, 1000.0);
        EXPECT_FALSE (live->isThreadRunning());
        EXPECT_FALSE (live->connected.load());
        EXPECT_FALSE (live->failed.load()); // our own stop is no failure of the station
    }
}

// There is no stopStreaming call here: destruction alone has to break off the wait for the server
// and end the thread.
TEST (RadioStop, DestroyingTheStreamerWhileConnectingIsPrompt)
{
    IcyServer::Options o;
    o.neverAnswer = true;
    IcyServer server (o);
    ASSERT_TRUE (server.start());

    auto live = std::make_unique<LiveRadio> (server.url());
    ASSERT_TRUE (waitFor ([&] { return server.connections() == 1; }, 2000));
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    live.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - t0, 1000.0);
}
