/*
 * Beats the main component's heartbeat by hand and checks what each beat changes: the limiter
 * lamps, the recording time, the repaint count, and the radio's failover from one station to the
 * next. The fixture swaps the component's clocks for its own variables, so a test moves time by
 * assigning a number. A station is started, the streamer is silenced, its flags are set to a
 * wanted state, and a single beat has to draw the conclusion. Since the streamer is silenced again
 * after a tick, flags have to be set anew before the next one.
 */
#include "engine/RadioTestSupport.h"
#include "panels/compact/CompactPlayerComponent.h"
#include "look/LearnOverlayState.h"
#include "look/ThemePalette.h"
#include "persistence/SettingsFile.h"
#include "panels/deck/DeckTestSupport.h"

#include <limits>

using namespace vxm::test;

namespace
{
// The heartbeat driven by hand with the test's clocks; the radio streamer is
// kept still so its flags are the test's.
class Heartbeat : public MainFixture
{
protected:
    Heartbeat()
    {
        // The order of the names matters: the failover test expects index (k + 1) % 3 to give the
        // station that follows.
        auto& r = main->getRadioControl();
        r.stations = { RadioStation { closedUrl(), "Zero", "http://zero.example/", "m0" },
                       RadioStation { closedUrl(), "One", "http://one.example/", "m1" },
                       RadioStation { closedUrl(), "Two", "http://two.example/", "m2" } };
        r.clock = [this] { return now; };
        main->msClock = [this] { return ms; };
    }

    // The component belongs to the base class and outlives this one, so the radio is stopped while
    // the clock variables still exist.
    ~Heartbeat() override { main->stopRadio(); }

    void quietStreamer()
    {
        // Stopping comes before clearing, so whatever the streamer set while it ran does not
        // survive into the test.
        engine().radio.stopStreaming (2000);
        engine().radio.clearState();
    }

    // Takes an absolute time in ms and beats once. The argument is worked out before the
    // assignment, so tickAt (now + 100.0) means 100 ms after the last tick.
    void tickAt (double t)
    {
        now = t;
        main->heartbeat();
        quietStreamer(); // a station the heartbeat started stays silent too
    }

    double now = 1.0e6;
    // No test here moves this clock; radio timing runs on the one above.
    juce::uint32 ms = 5000;
};
} // namespace

// 0.02, 0.05, 0.2, 0.205, 0: untouched, active, hard, untouched (within
// 0.01), inactive; only the lamp grown by 28 px is repainted.
TEST_F (Heartbeat, LimiterIndicatorChangesOnlyWhenVisibleAndRepaintsTheLamp)
{
    // Both decks get the same lamp, so one expected rectangle serves for both.
    for (int d = 0; d < 2; ++d)
    {
        deck (d).setBounds (0, 0, 600, 400);
        deck (d).limiterLampArea = { 100, 10, 40, 14 };
    }
    // Worked out: x 100 - 28 = 72, y 10 - 28 = -18, width 40 + 56 = 96, height 14 + 56 = 70. The
    // panel's top edge cuts off 18 px, leaving y 0 and height 52.
    const juce::Rectangle<int> expected (72, 0, 96, 52); // grown by 28, clipped at the top

    struct Step
    {
        float reduction;
        bool repaints, active, hard;
    };
    // The order matters, because a reading is judged against the one before: 0.205 is only 0.005
    // from 0.2 and paints nothing, while 0 after it does.
    const Step steps[] = { { 0.02f, false, false, false }, { 0.05f, true, true, false }, { 0.2f, true, true, true },
                           { 0.205f, false, true, true }, { 0.0f, true, false, false } };
    // A running total, compared with the component's own counters, so a repaint too many shows at
    // the step that caused it. It ends at 3.
    int repaints = 0;
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.reduction);
        engine().limiter.gainReduction.store (s.reduction);
        main->heartbeat();
        if (s.repaints)
            ++repaints;
        for (int d = 0; d < 2; ++d)
        {
            EXPECT_EQ (main->limiterRepaints[(size_t) d], repaints);
            EXPECT_EQ (deck (d).limiterActive, s.active);
            EXPECT_EQ (deck (d).limiterHard, s.hard);
            // Before the first repaint there is no area to compare.
            if (repaints > 0)
                EXPECT_EQ (main->lastLimiterRepaint[(size_t) d], expected);
        }
        // A step that paints nothing makes no promise about the stored reading, so it is not
        // compared.
        if (s.repaints)
            EXPECT_FLOAT_EQ (deck (0).limiterReduction, s.reduction);
    }
    EXPECT_FLOAT_EQ (deck (0).limiterReduction, 0.0f);

    // A reading that is not a number shows as none.
    engine().limiter.gainReduction.store (std::numeric_limits<float>::quiet_NaN());
    // Comparisons of size with NaN are false, so thresholds alone cannot sort it; the result has
    // to equal that of a zero reading.
    main->heartbeat();
    EXPECT_FALSE (deck (0).limiterActive);
    EXPECT_FLOAT_EQ (deck (0).limiterReduction, 0.0f);

    // A lamp not laid out yet: the whole panel.
    deck (0).limiterLampArea = {};
    // An empty rectangle grown by 28 on each side would still be 56 by 56 px, so the empty case
    // must be told apart before growing.
    EXPECT_EQ (MainComponent::limiterRepaintArea (deck (0)), deck (0).getLocalBounds());
}

TEST_F (Heartbeat, RecordingTimeReadsTheMasterOrTheMasterStem)
{
    auto& master = engine().masterRecorder;
    master.sampleRate = 48000.0;
    // One frame short of 3726 s: the label cuts down to whole seconds, 3725 = 62 * 60 + 5, and
    // does not round up.
    master.totalFrames.store ((juce::int64) 3725 * 48000 + 47999);
    master.recording.store (true);
    main->heartbeat();
    EXPECT_EQ (main->getRecTimeLabel().getText(), "62:05");
    master.totalFrames.store ((juce::int64) 6000 * 48000);
    main->heartbeat();
    EXPECT_EQ (main->getRecTimeLabel().getText(), "100:00") << "minutes do not wrap";
    // Lowered so that the next beat finds only the stem recorder running.
    master.recording.store (false);

    // A stem take: the master stem's own count at its own rate.
    auto& stem = engine().stemRecorders[0];
    // The rate differs from the master's on purpose: 4410000 frames are 100 s at 44100, but would
    // read 01:31 at 48000.
    stem.sampleRate = 44100.0;
    stem.totalFrames.store ((juce::int64) 100 * 44100);
    stem.recording.store (true);
    main->heartbeat();
    EXPECT_EQ (main->getRecTimeLabel().getText(), "01:40");
    stem.recording.store (false);
}

TEST_F (Heartbeat, LearnOverlayKeepsTheWindowRepainting)
{
    const int before = main->heartbeatRepaints;
    main->heartbeat();
    EXPECT_EQ (main->heartbeatRepaints, before);
    LearnOverlayState::keyAssignActive = true;
    main->heartbeat();
    // The flag is static and would outlast this test, so it is lowered straight after the beat and
    // before the check.
    LearnOverlayState::keyAssignActive = false;
    EXPECT_EQ (main->heartbeatRepaints, before + 1);
}

// Never in the first 6 s; then unconnected past 25 s, an error, or 15 s of
// silence after the audio started. Station (k+1) mod 3 follows 6500 ms
// later; until then deck 1 says the station is unavailable.
TEST_F (Heartbeat, FailoverByClockAndStreamerFlags)
{
    struct Case
    {
        const char* what;
        bool connected, failed, audioStarted;
        float silence;
        double failsAfter; // ms; never fails before it
    };
    // The last two would fail at once but for the grace period, so their time is the 6000 ms
    // itself. The silence sits exactly on its 15 s limit, which already counts as failed.
    const Case cases[] = {
        { "never connects", false, false, false, 0.0f, 25000.0 },
        { "error", false, true, false, 0.0f, 6000.0 },
        { "connected and silent", true, false, true, 15.0f, 6000.0 },
    };
    auto& r = main->getRadioControl();

    // With k = 2 the next station wraps round to 0.
    for (int k = 0; k < 3; ++k)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + ", station " + juce::String (k));
            // Puts a round well beyond the deadlines of the one before it.
            now += 100000.0;
            main->startRadioStation (k);
            quietStreamer();
            // The clock has not moved since the start, so this is also the station's starting
            // time.
            const double t0 = now;
            auto& s = engine().radio;

            // Bad news inside the grace period changes nothing.
            s.failed.store (true);
            tickAt (t0 + 5999.0);
            EXPECT_FALSE (r.radioSwitchPending);
            s.failed.store (false);

            s.connected.store (c.connected);
            s.failed.store (c.failed);
            s.audioStarted.store (c.audioStarted);
            s.silenceSeconds.store (c.silence);
            // The two limits differ at the edge: 6000 ms itself already fails, so 5999 is the last
            // good moment, while 25000 ms still passes and 25001 fails.
            const double justBefore = c.failsAfter == 6000.0 ? 5999.0 : c.failsAfter;
            tickAt (t0 + justBefore);
            if (r.radioSwitchPending)
                FAIL() << "failed too early";
            // The tick above cleared the flags, so the same state is set once more.
            s.connected.store (c.connected);
            s.failed.store (c.failed);
            s.audioStarted.store (c.audioStarted);
            s.silenceSeconds.store (c.silence);
            tickAt (t0 + c.failsAfter + (c.failsAfter == 6000.0 ? 0.0 : 1.0));
            ASSERT_TRUE (r.radioSwitchPending);

            const int next = (k + 1) % 3;
            const juce::String names[] = { "Zero", "One", "Two" };
            EXPECT_EQ (deck (0).titleLabel.getText(), "STATION UNAVAILABLE");
            // While waiting, the link still belongs to the failed station, not to the coming one.
            EXPECT_EQ (deck (0).stationWebPage, r.station (k).webPage);
            EXPECT_EQ (deck (0).streamTitle, names[k] + " is currently unavailable. We will automatically switch you to "
                                                 + names[next] + ". We apologize for the inconvenience.");
            EXPECT_FALSE (engine().radioMode.load());

            // The wait counts from the beat that noticed the failure, not from the station's
            // start: 6499 ms still waits and 6500 switches.
            const double failedAt = now;
            tickAt (failedAt + 6499.0);
            EXPECT_TRUE (r.radioSwitchPending);
            EXPECT_EQ (deck (0).titleLabel.getText(), "STATION UNAVAILABLE");
            tickAt (failedAt + 6500.0);
            EXPECT_FALSE (r.radioSwitchPending);
            EXPECT_EQ (r.radioStation, next);
            EXPECT_TRUE (engine().radioMode.load());
            EXPECT_EQ (deck (0).titleLabel.getText(), names[next]);
        }

    // Silence alone, without the audio having started, is not a failure.
    now += 100000.0;
    main->startRadioStation (0);
    quietStreamer();
    // Connected, so the 25 s limit does not apply at 30 s; audioStarted stays as quietStreamer
    // left it, so 20 s of silence does not count either.
    engine().radio.connected.store (true);
    engine().radio.silenceSeconds.store (20.0f);
    tickAt (now + 30000.0);
    EXPECT_FALSE (r.radioSwitchPending);
}

// Deck 1 while a failed station waits for the next, as a performer sees it.
TEST (HeartbeatLook, StationUnavailableScreenshotsInDarkAndLightThemes)
{
    // Declared outside the loop, so both outlive the component made in each round.
    TempHome home;
    LookStateGuard look;
    for (const auto* themeName : { "dark", "cream-white" })
    {
        SCOPED_TRACE (themeName);
        useScreenshotTheme (themeName);

        // Built after the theme is chosen, and anew for each theme.
        auto main = std::make_unique<MainComponent>();
        main->getEngine().prepareToPlay (256, 48000.0);
        auto& r = main->getRadioControl();
        double now = 1.0e6;
        r.clock = [&now] { return now; };
        r.stations = { RadioStation { closedUrl(), "Zero FM", "http://zero.example/", "m0" },
                       RadioStation { closedUrl(), "One FM", "http://one.example/", "m1" },
                       RadioStation { closedUrl(), "Two FM", "http://two.example/", "m2" } };
        main->startRadioStation (1);
        main->getEngine().radio.stopStreaming (2000);
        main->getEngine().radio.clearState();
        // Past the 25 s limit for a station that never connected, so one beat is enough.
        now += 26000.0;
        main->heartbeat();
        ASSERT_EQ (main->getDeck1Panel()->titleLabel.getText(), "STATION UNAVAILABLE");
        EXPECT_EQ (main->getDeck1Panel()->waveform->supportName, "One FM");
        pumpMessages (100);

        const auto image = main->createComponentSnapshot (main->getLocalBounds());
        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getParentDirectory().getChildFile ("main-images");
        folder.createDirectory();
        const auto file = folder.getChildFile (juce::String ("station-unavailable-") + themeName + ".png");
        // A FileOutputStream on an existing file writes at its end, so an older picture has to go
        // first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, out);
        main->stopRadio();
    }
}

// While a station plays, deck 1 follows the stream's title and level; while a
// switch is pending it keeps the unavailable text.
TEST_F (Heartbeat, RadioTitleAndLevelReachDeckOne)
{
    main->startRadioStation (0);
    quietStreamer();
    {
        // The text is guarded by the radio's lock, while the flags and the level are set with
        // store.
        const juce::ScopedLock sl (engine().radio.lock);
        engine().radio.statusText = "King Tubby - Dub Fi Gwan";
    }
    engine().radioDisplayLevel.store (0.4f);
    tickAt (now + 100.0);
    EXPECT_EQ (deck (0).streamTitle, "King Tubby - Dub Fi Gwan");
    EXPECT_FLOAT_EQ (deck (0).radioLevel, 0.4f);

    engine().radio.failed.store (true);
    // 7100 ms after the start, so the grace period is over and the error counts at this beat.
    tickAt (now + 7000.0);
    ASSERT_TRUE (main->getRadioControl().radioSwitchPending);
    {
        const juce::ScopedLock sl (engine().radio.lock);
        engine().radio.statusText = "Another Tune";
    }
    // Only 100 ms into the 6500 ms wait, so the new tune must not replace the message.
    tickAt (now + 100.0);
    EXPECT_TRUE (deck (0).streamTitle.startsWith ("Zero is currently unavailable."));
}

// A failing station tells the compact player too, for six and a half seconds.
TEST_F (Heartbeat, FailoverMessageReachesTheCompactPlayer)
{
    main->setCompactMode (true);
    auto* cp = main->getCompactPlayer();
    ASSERT_NE (cp, nullptr);
    // The compact player times its message on a clock of its own: 50000 + 6500 gives the 56500
    // expected below.
    double hiRes = 50000.0;
    cp->hiResClock = [&] { return hiRes; };
    main->startRadioStation (0);
    quietStreamer();
    tickAt (now + 100.0);
    engine().radio.failed.store (true);
    tickAt (now + 7000.0);
    ASSERT_TRUE (main->getRadioControl().radioSwitchPending);
    EXPECT_TRUE (cp->timedStatusText.startsWith ("Zero unavailable - switching to ")) << cp->timedStatusText;
    EXPECT_DOUBLE_EQ (cp->timedStatusUntilMs, 56500.0);
    cp->tick();
    EXPECT_EQ (cp->getTitleText(), cp->timedStatusText);
    EXPECT_EQ (cp->getStatusLine(), "RADIO  -  SWITCHING STATION");
    // Exactly at the end time the text is gone. The radio's clock has not moved, so it is the
    // player's own tick that clears it.
    hiRes += 6500.0;
    cp->tick();
    EXPECT_TRUE (cp->timedStatusText.isEmpty());
}
