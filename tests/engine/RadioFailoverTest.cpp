/*
 * Drives station failover through timerTick. The control reads its time from a plain number, so a
 * minute can pass at once, while the streamer's thread runs in real time against loopback servers.
 * A tick judges both, so each test first waits for the thread to reach a state, then moves the
 * number and ticks. A tick that gives a station up stops the stream and books a switch, and a
 * later tick carries the switch out.
 */
#include "engine/RadioControl.h"
#include "engine/RadioTestSupport.h"
#include "support/EngineHarness.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

using vxm::test::closedUrl;
using vxm::test::IcyServer;
using vxm::test::RadioCodec;
using vxm::test::waitFor;
using Tick = RadioControl::TickResult;

namespace
{
// The body repeats without end, so the station cannot run dry while a test moves the clock. An
// amplitude of 0 gives a station that sends valid MP3 frames with nothing audible in them.
IcyServer::Options loopingStation (const juce::String& name, float amplitude)
{
    const auto tone = vxm::test::makeSine (441.0, 44100.0, 2 * 44100, amplitude);
    IcyServer::Options o;
    o.body = vxm::test::encodeRadioAudio (RadioCodec::mp3, tone, 44100);
    o.headerLines = { "icy-name: " + name };
    o.loop = true;
    return o;
}

// The engine and the shell's radio control, with time in the test's hands.
struct Shell
{
    // Both callbacks hold the address of this object, so a Shell must stay where it was built.
    Shell()
    {
        control.clock = [this] { return now; };
        control.onStopDecks = [this] { ++deckStops; };
    }

    // Must come before startRadioStation, which picks from this list. The names are fixed so that
    // the tests can write out the expected status texts and messages.
    void setStations (const juce::String& a, const juce::String& b, const juce::String& c)
    {
        control.stations = { RadioStation { a, "Zero", "page0", "m0" }, RadioStation { b, "One", "page1", "m1" },
                             RadioStation { c, "Two", "page2", "m2" } };
    }

    RadioStreamer& radio() { return h->radio; }

    vxm::test::EngineHarness h { 48000.0, 256 };
    // Declared after h because it is built from the engine inside it. Members are destroyed in
    // reverse order, so the control goes while the engine still exists.
    RadioControl control { *h };
    double now = 100000.0;
    int deckStops = 0;
};
} // namespace

TEST (RadioFailover, RefusedStationIsLeftAfterTheGracePeriodForTheNext)
{
    IcyServer one (loopingStation ("Station One FM", 0.3f));
    ASSERT_TRUE (one.start());
    Shell s;
    // Only station 1 has a server behind it. A switch to either of the others could not reach
    // audioStarted further down.
    s.setStations (closedUrl(), one.url(), closedUrl());

    s.control.startRadioStation (0);
    const double t0 = s.now;
    EXPECT_TRUE (s.control.radioOn);
    EXPECT_TRUE (s.h->radioMode.load());
    EXPECT_EQ (s.deckStops, 1);
    EXPECT_EQ (s.radio().stationName, "Zero");
    // The refusal comes from the radio thread in real time. Ticking before failed is set would
    // find nothing to act on, whatever the clock says.
    ASSERT_TRUE (waitFor ([&] { return s.radio().failed.load(); }, 3000));
    EXPECT_EQ (s.radio().getStatusText(), "Retrying...");

    // Never in the first 6 s.
    s.now = t0 + 5999.0;
    EXPECT_EQ (s.control.timerTick(), Tick::nothing);
    // The limit is inclusive: 5999 ms does nothing, 6000 ms gives the station up.
    s.now = t0 + 6000.0;
    EXPECT_EQ (s.control.timerTick(), Tick::stationFailed);
    EXPECT_TRUE (s.control.radioSwitchPending);
    EXPECT_EQ (s.control.radioSwitchStation, 1);
    // The failing tick comes at 6000 ms and the switch is due 6500 ms after it, hence 12500. The
    // stream is taken down at once, so thread and radio mode are already off during the gap.
    EXPECT_DOUBLE_EQ (s.control.radioSwitchAtMs, t0 + 12500.0);
    EXPECT_FALSE (s.h->radioMode.load());
    EXPECT_FALSE (s.radio().isThreadRunning());
    EXPECT_FALSE (s.radio().failed.load());

    // The switch is made 6.5 s later, and the next station plays.
    s.now = t0 + 12499.0;
    EXPECT_EQ (s.control.timerTick(), Tick::nothing);
    s.now = t0 + 12500.0;
    EXPECT_EQ (s.control.timerTick(), Tick::stationStarted);
    EXPECT_EQ (s.control.radioStation, 1);
    // The start time moves to the moment of the switch, so the new station gets a grace period of
    // its own.
    EXPECT_DOUBLE_EQ (s.control.radioStartMs, s.now);
    EXPECT_FALSE (s.control.radioSwitchPending);
    EXPECT_TRUE (s.h->radioMode.load());
    ASSERT_TRUE (waitFor ([&] { return s.radio().audioStarted.load(); }, 5000));
    EXPECT_EQ (s.radio().getStatusText(), "Station One FM");
    // A sine of amplitude 0.3 has an RMS of about 0.21 before the deck's gain. The low bound of
    // 0.05 only tells sound from silence.
    EXPECT_GT (s.h.render (4800).getRMSLevel (0, 0, 4800), 0.05f);

    s.now += 60000.0;
    EXPECT_EQ (s.control.timerTick(), Tick::nothing); // a playing station stays

    s.control.stopRadio();
    EXPECT_FALSE (s.control.radioOn);
    EXPECT_EQ (s.control.radioStation, 0);
    EXPECT_FALSE (s.h->radioMode.load());
    EXPECT_FALSE (s.radio().isThreadRunning());
    EXPECT_FALSE (s.radio().connected.load());
}

TEST (RadioFailover, LastStationWrapsToTheFirstAndStoppingCancelsASwitch)
{
    Shell s;
    s.setStations (closedUrl(), closedUrl(), closedUrl());

    s.control.startRadioStation (7); // clamped
    EXPECT_EQ (s.control.radioStation, 2);
    EXPECT_EQ (s.radio().stationName, "Two");
    ASSERT_TRUE (waitFor ([&] { return s.radio().failed.load(); }, 3000));
    // The clock has not moved since the start, so this lands exactly on the 6 s limit.
    s.now += 6000.0;
    EXPECT_EQ (s.control.timerTick(), Tick::stationFailed);
    EXPECT_EQ (s.control.radioSwitchStation, 0);
    EXPECT_EQ (stationUnavailableMessage (s.control.station (2).name, s.control.station (0).name),
              "Two is currently unavailable. We will automatically switch you to Zero. We apologize for the inconvenience.");
    EXPECT_EQ (stationUnavailableShortMessage ("Two", "Zero"), "Two unavailable - switching to Zero");

    // The switch would be due 6.5 s after the failed tick. Going 10 s on passes that point, so a
    // tick that does nothing shows the booking is gone.
    s.control.stopRadio();
    s.now += 10000.0;
    EXPECT_EQ (s.control.timerTick(), Tick::nothing);
    EXPECT_FALSE (s.radio().isThreadRunning());
    EXPECT_FALSE (s.h->radioMode.load());

    s.control.startRadioStation (-3);
    EXPECT_EQ (s.control.radioStation, 0);
    s.control.stopRadio();
}

// A silent server leaves the stream neither connected nor failed, so the 6 s rule does not apply
// and the longer limit decides. That one is exclusive: 25000 ms still waits, 25001 ms gives up.
TEST (RadioFailover, ServerThatNeverAnswersIsLeftAfterTwentyFiveSeconds)
{
    IcyServer::Options o;
    o.neverAnswer = true;
    IcyServer silentServer (o);
    ASSERT_TRUE (silentServer.start());
    Shell s;
    s.setStations (silentServer.url(), closedUrl(), closedUrl());

    s.control.startRadioStation (0);
    const double t0 = s.now;
    ASSERT_TRUE (waitFor ([&] { return silentServer.connections() == 1; }, 2000));
    EXPECT_EQ (s.radio().getStatusText(), "Connecting...");

    for (const double at : { 6100.0, 15000.0, 25000.0 })
    {
        s.now = t0 + at;
        EXPECT_EQ (s.control.timerTick(), Tick::nothing) << at;
    }
    s.now = t0 + 25001.0;
    // Real time this time, since the question is how long the tick itself blocks while it ends a
    // thread that is waiting for an answer.
    const auto t = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (s.control.timerTick(), Tick::stationFailed);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - t, 1000.0); // the stop broke off the wait
    EXPECT_EQ (s.control.radioSwitchStation, 1);
    s.control.stopRadio();
}

TEST (RadioFailover, FifteenSecondsOfSilenceMoveToTheNextStation)
{
    IcyServer silence (loopingStation ("Quiet FM", 0.0f));
    ASSERT_TRUE (silence.start());
    Shell s;
    s.setStations (silence.url(), closedUrl(), closedUrl());

    s.control.startRadioStation (0);
    const double t0 = s.now;
    ASSERT_TRUE (waitFor ([&] { return s.radio().audioStarted.load(); }, 5000));
    // Past the 6 s grace period, and then held there. The 15 s of silence therefore cannot come
    // from this clock.
    s.now = t0 + 7000.0;

    const int blocksPerTick = 19; // about 100 ms at 256 frames
    while (s.radio().silenceSeconds.load() < 14.9f)
    {
        for (int b = 0; b < blocksPerTick; ++b)
            s.h.renderBlock();
        ASSERT_EQ (s.control.timerTick(), Tick::nothing) << s.radio().silenceSeconds.load();
        // Keep the ring fed: the radio thread runs on its own.
        ASSERT_TRUE (waitFor ([&] { return s.radio().ring.availableToRead() > (size_t) (blocksPerTick * 256); }, 2000));
    }
    // The last tenth of a second goes block by block, about 5.3 ms each, so the tick comes right
    // after the count reaches 15.
    while (s.radio().silenceSeconds.load() < 15.0f)
        s.h.renderBlock();
    EXPECT_EQ (s.control.timerTick(), Tick::stationFailed);
    EXPECT_EQ (s.control.radioSwitchStation, 1);
    s.control.stopRadio();
}
