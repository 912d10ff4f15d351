/*
 * Tests the radio from the menu choice to the rendered sound, including failing stations and the
 * handover to the next one. A choice goes through RadioControl, which starts the streamer; the
 * streamer's thread opens a source and fills a ring, while the heartbeat, called by hand with a
 * clock the tests move, notices failures and makes scheduled switches. Stations, clock and source
 * opener are replaced before the first start, and streaming must have ended before the fakes are
 * destroyed. Other tests use local HTTP servers, render on a second thread while stations change,
 * and draw pictures for a person to look at.
 */
#include "engine/RadioTestSupport.h"
#include "main/FakeCueOutputs.h"
#include "main/FakeRadioStations.h"
#include "look/ThemePalette.h"
#include "panels/deck/DeckTestSupport.h"
#include "persistence/SettingsFile.h"
#include "support/UiTestSupport.h"
#include "support/RealtimeGuard.h"

#include <atomic>
#include <thread>

using namespace vxm::test;

namespace
{
// The main component with stations the test controls; the heartbeat is
// driven by hand with the test's clock.
class Radio : public MainFixture
{
protected:
    Radio()
    {
        auto& r = main->getRadioControl();
        // Each row holds address, name, web page and marquee text. The number in a fake address
        // comes back as the sample value and in the title: 0.1 gives "Title 0.1".
        r.stations = { RadioStation { "fake://0.1", "Zero", "http://zero.example/", "m0" },
                       RadioStation { "fake://0.2", "One", "http://one.example/support", "m1" },
                       RadioStation { "fake://0.3", "Two", "http://two.example/", "m2" } };
        // Time stands still until a test adds to now, so delays of several seconds are passed
        // without waiting.
        r.clock = [this] { return now; };
        engine().radio.openSource = fakes.opener();
    }

    ~Radio() override
    {
        // The order matters: a thread held in a fake cannot end until it is released, so the
        // release comes before the stop. The wait has to happen in this body, because fakes is a
        // member of this class and is destroyed before the base class's component, whose threads
        // may still be using it.
        fakes.release = true;
        main->stopRadio();
        EXPECT_TRUE (engine().radio.stopStreaming (5000));
    }

    RadioStreamer& streamer() { return engine().radio; }
    RadioControl& control() { return main->getRadioControl(); }
    juce::TextButton& radioButton() { return main->getRadioButton(); }

    struct Item
    {
        int id;
        juce::String text;
        bool enabled, ticked, separator;
    };
    // Builds the menu without showing it and flattens it into plain values, separators included,
    // so that positions can be compared.
    std::vector<Item> menuItems()
    {
        std::vector<Item> items;
        const auto menu = main->buildRadioMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& i = it.getItem();
            items.push_back ({ i.itemID, i.text, i.isEnabled, i.isTicked, i.isSeparator });
        }
        return items;
    }

    // Takes what the ring holds, as the audio thread would.
    std::vector<float> drainRing()
    {
        std::vector<float> left;
        // Empties the ring as it reads, and keeps the left channel, which is enough to tell the
        // stations apart by value.
        RadioStreamer::Frame f;
        while (streamer().ring.pop (f))
            left.push_back (f.left);
        return left;
    }

    FakeRadioStations fakes;
    double now = 1.0e6;
};
} // namespace

TEST_F (Radio, MenuTicksTheCurrentStationWhileOnAndStopIsOnlyEnabledThen)
{
    // Takes the index of the station that should be ticked, or -1 for radio off. With -1 no index
    // matches, so nothing is ticked and the stop item is disabled.
    auto expectMenu = [&] (int tickedStation)
    {
        const auto items = menuItems();
        ASSERT_EQ (items.size(), 5u);
        const char* names[] = { "Zero", "One", "Two" };
        for (int k = 0; k < 3; ++k)
        {
            SCOPED_TRACE (names[k]);
            // Ids are the station index plus one, since a dismissed menu reports 0. With three
            // stations they are 1 to 3, and the stop item has 9.
            EXPECT_EQ (items[(size_t) k].id, k + 1);
            EXPECT_EQ (items[(size_t) k].text, names[k]);
            EXPECT_TRUE (items[(size_t) k].enabled);
            EXPECT_EQ (items[(size_t) k].ticked, k == tickedStation);
        }
        EXPECT_TRUE (items[3].separator);
        EXPECT_EQ (items[4].id, 9);
        EXPECT_EQ (items[4].text, "Stop Radio");
        EXPECT_EQ (items[4].enabled, tickedStation >= 0);
        EXPECT_FALSE (items[4].ticked);
    };

    EXPECT_TRUE (radioButton().isVisible());
    EXPECT_EQ (radioButton().getButtonText(), "RADIO");
    expectMenu (-1);

    // The last two ids are the same: choosing the station that is already on keeps it on and does
    // not toggle it off.
    for (const int id : { 2, 3, 1, 1 })
    {
        SCOPED_TRACE (id);
        main->radioMenuChosen (id);
        EXPECT_TRUE (control().radioOn);
        EXPECT_EQ (control().radioStation, id - 1);
        EXPECT_TRUE (engine().radioMode.load());
        EXPECT_TRUE (deck (0).radioMode);
        EXPECT_EQ (deck (0).stationName, control().station (id - 1).name);
        EXPECT_EQ (deck (0).stationWebPage, control().station (id - 1).webPage);
        EXPECT_TRUE (radioButton().getToggleState());
        EXPECT_EQ (radioButton().getButtonText(), "RADIO ON");
        EXPECT_EQ (radioButton().findColour (juce::TextButton::textColourOnId), juce::Colour (0xff44ff44));
        EXPECT_EQ (radioButton().findColour (juce::TextButton::buttonOnColourId), juce::Colour (vxm::look::palette.green));
        expectMenu (id - 1);
    }
    // The title arrives from the streamer's thread, so the test waits for audio first. The loop
    // ended on id 1, hence station 0 and its title.
    ASSERT_TRUE (waitFor ([&] { return streamer().audioStarted.load(); }, 5000));
    EXPECT_EQ (streamer().getStatusText(), "Title 0.1");

    // Dismissed or unknown: nothing.
    for (const int id : { 0, 4, 8, 10 })
    {
        main->radioMenuChosen (id);
        EXPECT_TRUE (control().radioOn) << id;
        EXPECT_EQ (control().radioStation, 0);
    }

    main->radioMenuChosen (9);
    // Stopping has to undo the state in all the places a start set it: control, engine, deck and
    // button.
    EXPECT_FALSE (control().radioOn);
    EXPECT_FALSE (engine().radioMode.load());
    EXPECT_FALSE (deck (0).radioMode);
    EXPECT_FALSE (radioButton().getToggleState());
    EXPECT_EQ (radioButton().getButtonText(), "RADIO");
    EXPECT_FALSE (streamer().isThreadRunning());
    expectMenu (-1);
}

// Fault: a switch waited for the old thread and, when it had not ended,
// started nothing. Now the new station plays at once and the old thread's
// late audio, flags and texts are dropped.
TEST_F (Radio, ASwitchNeverWaitsForAStuckThreadAndNothingOfItArrivesLater)
{
    for (const bool stuckInOpen : { true, false })
    {
        SCOPED_TRACE (stuckInOpen ? "stuck while opening" : "stuck in a read");
        // The round before left the fakes released, and a released fake would not hold the thread.
        fakes.release = false;
        // The sign marks where a sample came from: the old station delivers negative values and
        // the new one 0.25.
        control().stations[0].streamUrl = "fake://-0.9";
        control().stations[1].streamUrl = "fake://0.25";

        if (stuckInOpen)
            fakes.hangInOpen = true;
        main->startRadioStation (0);
        if (! stuckInOpen)
        {
            // For the second case the old station has to be playing before it gets stuck, so that
            // it has already set its flags and delivered audio.
            ASSERT_TRUE (waitFor ([&] { return streamer().audioStarted.load(); }, 5000));
            fakes.hangInRead = true;
        }
        // Without this wait the switch could come before the thread is stuck, and the test would
        // pass without trying anything.
        ASSERT_TRUE (waitFor ([&] { return fakes.hanging.load(); }, 5000));

        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        main->startRadioStation (1);
        // The bound is generous for a call that does not wait, yet short enough to expose one that
        // waits for the old thread.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - t0, 1000.0) << "returns at once";
        EXPECT_TRUE (fakes.hanging.load()) << "the old thread is still stuck";
        // The old thread lives on beside the new one until it is released.
        EXPECT_EQ (streamer().runningThreads(), 2);

        ASSERT_TRUE (waitFor ([&] { return streamer().audioStarted.load(); }, 5000)) << "the new station plays";
        EXPECT_TRUE (streamer().connected.load());
        EXPECT_EQ (streamer().getStatusText(), "Title 0.25");

        // The old thread wakes up and delivers.
        fakes.release = true;
        // Once the count is down to one the old thread has ended, so anything it could still have
        // done would show in the checks below.
        ASSERT_TRUE (waitFor ([&] { return streamer().runningThreads() == 1; }, 5000));
        EXPECT_EQ (streamer().getStatusText(), "Title 0.25");
        EXPECT_TRUE (streamer().connected.load());
        EXPECT_TRUE (streamer().audioStarted.load());
        EXPECT_FALSE (streamer().failed.load());

        const auto frames = drainRing();
        ASSERT_FALSE (frames.empty());
        int fromOld = 0;
        // One negative sample is enough to fail. In the read case this also covers what the old
        // station had delivered before the switch.
        for (const auto v : frames)
            fromOld += v < 0.0f ? 1 : 0;
        EXPECT_EQ (fromOld, 0);
        EXPECT_FLOAT_EQ (frames.back(), 0.25f);

        main->stopRadio();
    }
}

// The same switch against real HTTP servers on this machine.
TEST_F (Radio, SwitchingBetweenLocalServersPlaysTheNewStation)
{
    auto station = [] (const juce::String& name, double hz)
    {
        IcyServer::Options o;
        // Two seconds of sine at 44100 Hz, 88200 frames, encoded as MP3; loop lets the server go
        // on beyond that for as long as the test listens.
        o.body = encodeRadioAudio (RadioCodec::mp3, makeSine (hz, 44100.0, 2 * 44100, 0.3f), 44100);
        // The station name in this header is what the status text shows later, which tells the two
        // servers apart.
        o.headerLines = { "icy-name: " + name };
        o.loop = true;
        return o;
    };
    IcyServer a (station ("Server A", 441.0)), b (station ("Server B", 882.0));
    ASSERT_TRUE (a.start());
    ASSERT_TRUE (b.start());
    // Replaces the opener set by the fixture, so it has to come before the first station is
    // chosen.
    engine().radio.openSource = RadioStreamer::networkOpener();
    control().stations[0].streamUrl = a.url();
    control().stations[1].streamUrl = b.url();

    main->radioMenuChosen (1);
    ASSERT_TRUE (waitFor ([&] { return streamer().audioStarted.load(); }, 10000));
    EXPECT_EQ (streamer().getStatusText(), "Server A");
    main->radioMenuChosen (2);
    // The switch must clear the flag at once. If it stayed set from the first server, the wait
    // below would be over before the second one had played.
    EXPECT_FALSE (streamer().audioStarted.load());
    ASSERT_TRUE (waitFor ([&] { return streamer().audioStarted.load(); }, 10000));
    EXPECT_EQ (streamer().getStatusText(), "Server B");
    // The sine has a peak of 0.3, so 0.05 is passed by real sound and not by silence.
    EXPECT_GT (renderPeak (0.5), 0.05f);
}

TEST_F (Radio, AStationStartedDuringAMasterTakeEndsItAndStopsBothDecks)
{
    FakeFileChooser chooser;
    FakeDialogs dialogs;
    // Ten seconds each, far longer than what is rendered here, so a deck that stops has been
    // stopped and has not just reached its end.
    const auto a = tone ("a.wav", 220.0, 10.0), b = tone ("b.wav", 330.0, 10.0);

    for (const bool vinyl : { false, true })
    {
        SCOPED_TRACE (vinyl ? "vinyl stop" : "fade");
        // The choice is held twice, in the component and in the engine, and both have to agree.
        main->vinylStopMode = vinyl;
        engine().vinylStopMode.store (vinyl);
        for (int d = 0; d < 2; ++d)
        {
            ASSERT_TRUE (engine().deckPlayer (d).loadFile (d == 0 ? a : b));
            engine().deckPlayer (d).play();
        }

        const auto take = MainComponent::recordingsFolder().getChildFile (vinyl ? "vinyl.wav" : "fade.wav");
        auto& rec = main->getRecButton();
        rec.setBounds (0, 0, 80, 30);
        pressOn (rec);
        // Recording starts in steps: the button opens the file chooser, the chosen file brings a
        // question, and the take runs after its answer.
        ASSERT_FALSE (chooser.opened.empty());
        ASSERT_TRUE (chooser.choose ({ take }));
        ASSERT_TRUE (dialogs.answer ("Single File"));
        ASSERT_TRUE (engine().masterRecorder.isRecording());
        renderPeak (0.3);
        // Remembered before the station starts, so the later comparison shows whether ending the
        // take added a box.
        const auto boxes = dialogs.shown.size();

        main->radioMenuChosen (3);
        EXPECT_FALSE (engine().masterRecorder.isRecording());
        EXPECT_FALSE (rec.getToggleState());
        EXPECT_EQ (dialogs.shown.size(), boxes) << "no summary";
        EXPECT_TRUE (control().radioOn);
        EXPECT_EQ (control().radioStation, 2);

        // The take is a whole file that plays.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (take));
        ASSERT_NE (reader, nullptr);
        // About 0.3 seconds were rendered into the take, so a file longer than 0.2 seconds has
        // kept most of it.
        EXPECT_GT (reader->lengthInSamples, (juce::int64) (0.2 * rate));
        juce::AudioBuffer<float> heard (2, (int) reader->lengthInSamples);
        reader->read (&heard, 0, heard.getNumSamples(), 0, true, true);
        EXPECT_GT (heard.getMagnitude (0, 0, heard.getNumSamples()), 0.05f);

        // Both decks stop, each in the chosen way: a tape stop, or a fade.
        for (int d = 0; d < 2; ++d)
            EXPECT_EQ (engine().stopActive[d].load(), vinyl) << d;
        // The fade moves on with the audio, so each poll renders another 0.01 seconds until both
        // players have stopped.
        if (! vinyl)
            EXPECT_TRUE (pumpMessagesUntil ([&]
            {
                renderPeak (0.01);
                return ! engine().deckPlayer (0).isPlaying() && ! engine().deckPlayer (1).isPlaying();
            }));
        main->stopRadio();
        // The same engine serves both rounds, so the decks are brought to rest before the next
        // one.
        for (int d = 0; d < 2; ++d)
        {
            engine().deckPlayer (d).stop();
            engine().stopActive[d].store (false);
        }
    }
}

TEST_F (Radio, AfterStopRadioAScheduledSwitchIsNotMade)
{
    control().stations[0].streamUrl = "http://127.0.0.1:" + juce::String (IcyServer::closedPort()) + "/";
    main->startRadioStation (0);
    // Set by hand, so the test need not wait for the streamer to find the port closed.
    streamer().failed.store (true);
    now += 7000.0;
    // This heartbeat turns the failure into a scheduled switch, which is the state the stop below
    // has to cancel.
    main->heartbeat();
    ASSERT_TRUE (control().radioSwitchPending);
    EXPECT_EQ (deck (0).titleLabel.getText(), "STATION UNAVAILABLE");

    main->stopRadio();
    EXPECT_FALSE (control().radioSwitchPending);
    // Counted after the stop, so any later opening of a source can be put down to the cancelled
    // switch.
    const int opens = fakes.opens.load();
    // The steps add up to 26500 ms after the stop. The first, 6500 ms, is already enough for a
    // scheduled switch to be made, as the next test shows.
    for (const double later : { 6500.0, 20000.0 })
    {
        now += later;
        main->heartbeat();
        EXPECT_FALSE (control().radioOn);
        EXPECT_FALSE (engine().radioMode.load());
        EXPECT_FALSE (deck (0).radioMode);
    }
    EXPECT_EQ (fakes.opens.load(), opens);
    EXPECT_EQ (streamer().runningThreads() <= 1, true);
}

// The third built-in station has no stream address: it is unavailable at
// once, nothing goes to the network, and the failover moves to station 0.
TEST_F (Radio, AStationWithoutAnAddressIsUnavailableAtOnceAndHandsOverToStationZero)
{
    const auto& builtIn = builtInRadioStations();
    EXPECT_EQ (builtIn[0].streamUrl, "http://alphaboys-live.streamguys1.com/alphaboys.mp3");
    EXPECT_EQ (builtIn[0].webPage, "https://alphaboysschoolradio.com/");
    EXPECT_EQ (builtIn[1].streamUrl, "https://streams.radio.co/s1df61e0af/listen");
    EXPECT_EQ (builtIn[1].webPage, "https://realrootsradio.net/");
    EXPECT_TRUE (builtIn[2].streamUrl.isEmpty());
    EXPECT_EQ (builtIn[2].name, "Scratch Radio");
    for (const auto& row : builtIn)
    {
        EXPECT_TRUE (row.marquee.startsWith (">>  You are listening to " + row.name));
        EXPECT_TRUE (row.marquee.endsWith ("24/7 Live          "));
    }

    control().stations = builtIn;
    // No heartbeat follows before the checks, so the failure has to be settled within this call.
    main->radioMenuChosen (3);
    EXPECT_EQ (fakes.opens.load(), 0) << "no network attempt";
    EXPECT_EQ (streamer().runningThreads(), 0);
    EXPECT_TRUE (control().radioSwitchPending);
    // The next station is found round the ring: from index 2 of three stations, (2 + 1) mod 3
    // gives 0.
    EXPECT_EQ (control().radioSwitchStation, 0);
    EXPECT_EQ (deck (0).titleLabel.getText(), "STATION UNAVAILABLE");
    // The message names both the station that failed and the one that comes next.
    EXPECT_EQ (deck (0).streamTitle, stationUnavailableMessage ("Scratch Radio", "Alpha Boys School Radio"));

    // Passes the delay before the switch; the heartbeat then makes it.
    now += 6500.0;
    main->heartbeat();
    EXPECT_FALSE (control().radioSwitchPending);
    EXPECT_EQ (control().radioStation, 0);
    EXPECT_EQ (deck (0).titleLabel.getText(), "Alpha Boys School Radio");
    // Exactly one opening, the one for station 0, shows that the station without an address did
    // not reach the opener.
    ASSERT_TRUE (waitFor ([&] { return fakes.opens.load() == 1; }, 2000));
}

// With no station reachable the radio hands over round the ring. While a
// station fails, deck 1's marquee runs the failure sentence alone (never
// "You are listening to" before it), in every way deck 1 can be redrawn; a
// station that plays again brings its own marquee back.
TEST_F (Radio, WhileAStationFailsTheMarqueeRunsTheFailureSentenceAlone)
{
    LookStateGuard look;
    control().stations = builtInRadioStations();
    // These addresses are not empty, so the streamer does try them and fails on its own thread,
    // unlike the third station, which fails before any attempt.
    control().stations[0].streamUrl = "nowhere://alpha";
    control().stations[1].streamUrl = "nowhere://roots";
    auto& display = *deck (0).waveform;

    // Checks the deck while station failed is down and station next is due. Both indices go into
    // the sentence, so announcing the wrong successor would also be found.
    const auto expectFailing = [&] (int failed, int next)
    {
        const auto sentence = stationUnavailableMessage (control().station (failed).name, control().station (next).name);
        EXPECT_TRUE (control().radioSwitchPending);
        EXPECT_EQ (display.marqueeShown(), sentence);
        EXPECT_TRUE (display.radioMode) << "the LIVE view stays";
        EXPECT_EQ (display.radioTitle, sentence);
        EXPECT_EQ (display.supportName, control().station (failed).name);
        EXPECT_EQ (deck (0).titleLabel.getText(), "STATION UNAVAILABLE");
    };
    const auto failAfterGrace = [&]
    {
        // The failure is waited for in real time and the grace period is passed on the test's
        // clock; the heartbeat then declares the station unavailable. The extra 100 ms step
        // clearly over the limit.
        ASSERT_TRUE (waitFor ([&] { return streamer().failed.load(); }, 5000));
        now += RadioControl::graceMs + 100.0;
        main->heartbeat();
    };

    main->radioMenuChosen (2);
    // Until the grace period is over the chosen station shows its own marquee, even though it
    // cannot be reached.
    EXPECT_EQ (display.marqueeShown(), control().station (1).marquee);
    failAfterGrace();
    expectFailing (1, 2);

    // Deck 1 laid out again meanwhile (one deck or two) says the same.
    main->applyDeckLayout();
    expectFailing (1, 2);

    // Scratch Radio, without an address, fails the moment it is handed over.
    now += RadioControl::switchDelayMs;
    main->heartbeat();
    EXPECT_EQ (control().radioStation, 2);
    // One heartbeat both made the switch and found the new station unavailable, so the next delay
    // runs from here.
    expectFailing (2, 0);

    // Alpha Boys is tried and fails too; by then Real Roots is back.
    now += RadioControl::switchDelayMs;
    main->heartbeat();
    EXPECT_EQ (control().radioStation, 0);
    EXPECT_FALSE (control().radioSwitchPending);
    EXPECT_EQ (display.marqueeShown(), control().station (0).marquee);
    // Changed while station 0 is still being tried, so the address is good by the time the ring
    // comes back to station 1.
    control().stations[1].streamUrl = "fake://0.2";
    failAfterGrace();
    expectFailing (0, 1);

    // How a performer sees it, on a dark and a light theme, small and large.
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getChildFile ("main-images");
    const std::pair<int, const char*> themes[] { { UiTheme::defaultDark, "dark" }, { UiTheme::creamWhite, "cream" } };
    // Two themes in two sizes make four pictures, each named after its theme and width.
    for (auto [theme, name] : themes)
        for (auto [w, h] : { std::pair { 1152, 648 }, std::pair { 1440, 800 } })
        {
            HalvaneLookAndFeel::setTheme (theme);
            main->setSize (w, h);
            writePng (main->createComponentSnapshot (main->getLocalBounds()), folder,
                      juce::String ("radio-unavailable-") + name + "-" + juce::String (w));
        }

    now += RadioControl::switchDelayMs;
    main->heartbeat();
    EXPECT_EQ (control().radioStation, 1);
    ASSERT_TRUE (waitFor ([&] { return streamer().audioStarted.load(); }, 5000));
    // The streamer's title reaches the deck through the heartbeat, so a few are given after the
    // audio has started.
    for (int i = 0; i < 3; ++i)
    {
        now += 100.0;
        main->heartbeat();
    }
    EXPECT_EQ (deck (0).streamTitle, "Title 0.2");
    EXPECT_EQ (display.marqueeShown(), control().station (1).marquee);
    EXPECT_TRUE (display.marqueeShown().startsWith (">>  You are listening to Real Roots Radio"));
}

// The audio thread renders on while stations and cue devices change on the
// message thread: it neither allocates nor locks.
TEST_F (Radio, AudioThreadStaysRealTimeWhileStationsAndCueDevicesChange)
{
    // The second list names the device that fails, so the test also covers a cue change that does
    // not succeed.
    installFakeCueOutputs (engine().cueOutput.outputDevices, { "Cue A", "Cue B", "Cue Broken" }, { "Cue Broken" });
    const juce::StringArray names { "Cue A", "Cue B", "Cue Broken" };
    FakeDialogs dialogs;
    engine().setCueMode (2);
    engine().setCueDeck (0, true);
    main->startRadioStation (0);
    // The render thread should find a playing station from its first block, not an empty ring.
    ASSERT_TRUE (waitFor ([&] { return streamer().audioStarted.load(); }, 5000));
    renderPeak (0.1);

    std::atomic<bool> done { false };
    // Written on the render thread and read on this one; the totals are read after the join.
    std::atomic<size_t> allocations { 0 }, locks { 0 }, blocks { 0 };
    std::thread audio ([&]
    {
        // Allocated before the guard starts and freed after it ends, so the buffer's own memory is
        // not counted against the engine.
        juce::AudioBuffer<float> out (2, block);
        {
            RealtimeGuard guard;
            while (! done.load())
            {
                out.clear();
                engine().getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, block));
                ++blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
            // Read while the guard still exists, because the inner scope ends right after.
            allocations = guard.allocations();
            locks = guard.locks();
        }
    });

    for (int round = 0; round < 3; ++round)
    {
        // Goes through all stations, a stop and a start from the stopped state. The short sleeps
        // let blocks be rendered between the changes without waiting for a station to be ready.
        for (int id : { 2, 3, 1, 9, 2 })
        {
            main->radioMenuChosen (id);
            juce::Thread::sleep (30);
        }
        for (int id : { 1, 3, 2 })
        {
            main->cueDeviceChosen (id, names);
            juce::Thread::sleep (20);
        }
    }
    // Zero counts would mean little if rendering had stalled, so the thread must get through more
    // blocks after the last change.
    const auto renderedBefore = blocks.load();
    juce::Thread::sleep (100);
    done = true;
    audio.join();

    EXPECT_GT (blocks.load(), renderedBefore);
    EXPECT_EQ (allocations.load(), 0u);
    EXPECT_EQ (locks.load(), 0u);
}

//==============================================================================
namespace
{
// A JUCE popup menu is a desktop component of its own, named "menu". Returns the first visible
// one, or null if no menu is open.
juce::Component* findMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && c->getName() == "menu")
            return c;
    return nullptr;
}

// The main component as its window shows it, with an open menu drawn where
// it stands on the screen.
juce::Image windowWithMenu (juce::Component& main, juce::Component& menu)
{
    // The image covers both rectangles, since a menu may reach beyond the window. A window of 1200
    // by 800 at 0, 0 and a menu of 200 by 300 at 1100, 50 give an image of 1300 by 800.
    const auto all = main.getScreenBounds().getUnion (menu.getScreenBounds());
    juce::Image image (juce::Image::ARGB, all.getWidth(), all.getHeight(), true);
    juce::Graphics g (image);
    // Screen positions are made relative to the image's corner, which keeps them right when the
    // menu starts left of or above the window.
    const auto mainAt = main.getScreenPosition() - all.getPosition();
    const auto menuAt = menu.getScreenPosition() - all.getPosition();
    g.drawImageAt (main.createComponentSnapshot (main.getLocalBounds()), mainAt.x, mainAt.y);
    g.drawImageAt (menu.createComponentSnapshot (menu.getLocalBounds()), menuAt.x, menuAt.y);
    return image;
}

} // namespace

// The RADIO menu opened at its button over deck 1 in the radio view, for a
// person to look at in a dark and a light theme.
TEST (RadioMenuOnScreen, MenuOpenOverDeckOneInTheRadioView)
{
    TempHome home;
    LookStateGuard look;
    for (const auto* theme : { "dark", "cream-white" })
    {
        SCOPED_TRACE (theme);
        // Set before the component is built, so it is created with the theme in place.
        useScreenshotTheme (theme);
        FakeRadioStations fakes;
        auto main = std::make_unique<MainComponent>();
        main->getEngine().prepareToPlay (256, 48000.0);
        main->getEngine().radio.openSource = fakes.opener();
        auto& r = main->getRadioControl();
        r.stations = builtInRadioStations();
        // The built-in texts are kept for the picture, while the address leads to the fake, so no
        // network is needed.
        r.stations[1].streamUrl = "fake://0.2";

        main->setTopLeftPosition (0, 0);
        // The menu is placed in screen coordinates, so the component needs a real window before
        // its button is pressed.
        main->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        main->setVisible (true);
        vxm::test::bringToFront (*main);

        main->radioMenuChosen (2);
        ASSERT_TRUE (waitFor ([&] { return main->getEngine().radio.audioStarted.load(); }, 5000));
        // The heartbeat is not called by hand here; messages have to be pumped for the title to
        // reach the deck.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return main->getDeck1Panel()->streamTitle == "Title 0.2"; }));
        pumpMessages (100);

        // The support link's text reads on its dark pill in every theme.
        {
            auto& display = *main->getDeck1Panel()->waveform;
            const auto link = display.createComponentSnapshot (display.getLocalBounds())
                                  .getClippedImage (display.getLinkBounds().reduced (16, 6));
            // Counts the bright pixels inside the link, with its edges trimmed by 16 and 6 so the
            // surroundings do not count. Light text on the dark pill has to give more than 40.
            int light = 0;
            for (int y = 0; y < link.getHeight(); ++y)
                for (int x = 0; x < link.getWidth(); ++x)
                    light += link.getPixelAt (x, y).getPerceivedBrightness() > 0.6f ? 1 : 0;
            EXPECT_GT (light, 40) << "link text";
        }

        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition ({ 1.0f, 1.0f });
        juce::Component* menu = nullptr;
        // A popup can close again when its window loses the focus, so opening is tried up to five
        // times. Each try first closes what is left, so two menus do not pile up.
        for (int attempt = 0; attempt < 5 && menu == nullptr; ++attempt)
        {
            juce::PopupMenu::dismissAllActiveMenus();
            pumpMessages (30);
            main->toFront (true);
            pumpMessages (20);
            pressOn (main->getRadioButton());
            menu = findMenuWindow();
        }
        ASSERT_NE (menu, nullptr);
        // Allows 120 pixels of difference, as the menu may be shifted to fit the screen.
        EXPECT_NEAR (menu->getScreenX(), main->getRadioButton().getScreenX(), 120);
        const auto image = windowWithMenu (*main, *menu);
        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getParentDirectory().getChildFile ("main-images");
        writePng (image, folder, juce::String ("radio-menu-") + theme);

        juce::PopupMenu::dismissAllActiveMenus();
        // The result of a dismissed menu arrives by message, so it has to be delivered before the
        // checks can show that it changed nothing.
        pumpMessages (50);
        EXPECT_TRUE (main->getRadioControl().radioOn) << "dismissed: nothing changes";
        EXPECT_EQ (main->getRadioControl().radioStation, 1);
        main->stopRadio();
        // A held thread could not end, so the fakes are released before the wait, and the
        // component goes last, once its streamer has stopped.
        fakes.release = true;
        EXPECT_TRUE (main->getEngine().radio.stopStreaming (5000));
        main = nullptr;
    }
}
