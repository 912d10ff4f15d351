#include "app/AudioStartup.h"
#include "app/StartupTestSupport.h"
#include "panels/deck/DeckTestSupport.h"
#include "panels/mixer/AudioSettingsTestSupport.h"
#include "panels/compact/CompactPlayerComponent.h"
#include "panels/mixer/AudioSettingsWindow.h"
#include "persistence/SettingsFile.h"
#include "support/Requirements.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <spawn.h>
#include <sys/types.h>

extern char** environ;

using namespace vxm::test;

namespace
{
juce::File imageFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("main-images");
}

std::unique_ptr<juce::AudioFormatReader> readTake (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::FileInputStream (file), true));
}

float takeRms (juce::AudioFormatReader& reader, juce::int64 from, int frames)
{
    juce::AudioBuffer<float> b (2, frames);
    b.clear();
    reader.read (&b, 0, frames, from, true, true);
    return rms (b, 0);
}

//==============================================================================
// The main component on a scripted output ("Desk") that runs its callback
// only when the test renders, started as the window starts its audio.
class OutputLossShell : public MainFixture
{
protected:
    OutputLossShell()
    {
        auto owned = std::make_unique<ScriptedDeviceType> (std::vector<ScriptedDeviceLayout> {
            { "Desk", { "Main L", "Main R" }, { 44100.0, 48000.0 }, { 256, 512 } } });
        type = owned.get();
        engine().deviceManager.addAudioDeviceType (std::move (owned));
        juce::XmlElement settings ("VexmoorSettings");
        settings.setAttribute ("audioOutputDevice", "Desk");
        settings.setAttribute ("audioSampleRate", 44100.0);
        settings.setAttribute ("audioBufferSize", 256);
        startEngineAudio (engine(), &settings);
        main->msClock = [this] { return ms; };
        render (0.1);
        pumpMessages (50);
    }

    ~OutputLossShell() override { engine().stopAllRecorders(); }

    ScriptedDevice* device() { return dynamic_cast<ScriptedDevice*> (engine().deviceManager.getCurrentAudioDevice()); }

    void render (double seconds)
    {
        if (auto* d = device())
            d->render ((int) (seconds * 44100.0), 256);
    }

    void shoot (juce::Component& c, const juce::String& name)
    {
        EXPECT_TRUE (writePng (c.createComponentSnapshot (c.getLocalBounds()), imageFolder(), name).existsAsFile());
    }

    ScriptedDeviceType* type = nullptr;
    juce::uint32 ms = 100000;
    FakeFileChooser chooser;
    FakeDialogs dialogs;
};
} // namespace

// The output goes while a take runs: the window names it at once, the
// settings window shows it as it ran and can pick it again, the banner says
// when it is back, and the summary says for how long it was away and where.
TEST_F (OutputLossShell, TheWindowNamesTheLostOutputAndTheSummarySaysHowLongItWasAway)
{
    const auto take = MainComponent::recordingsFolder().getChildFile ("take.wav");
    pressOn (main->getRecButton());
    ASSERT_TRUE (chooser.choose ({ take }));
    ASSERT_TRUE (dialogs.answer ("Single File"));
    ASSERT_TRUE (engine().masterRecorder.isRecording());
    render (1.5);
    pumpMessages (200); // the take's writer catches up, as in real time
    EXPECT_TRUE (main->getOutputBannerTitle().isEmpty());

    // It stops under the engine, as a device does when its server shuts down.
    type->outputs[0].openError = "The device is gone";
    device()->close();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return main->getOutputBannerTitle() == "AUDIO OUTPUT LOST"; }));
    EXPECT_EQ (main->getOutputBannerText(), "\"Desk\" (Scripted) stopped. Trying to open it again: the decks and "
                                            "the recording go on when it is back.");

    main->showAudioSettingsWindow();
    auto& s = main->getAudioSettingsWindow()->getSettings();
    EXPECT_EQ (s.outputDeviceBox.getText(), "Desk");
    EXPECT_EQ (s.outputChannelsBox.getText(), "Main L + Main R");
    EXPECT_EQ (s.sampleRateBox.getText(), "44100 Hz");
    EXPECT_EQ (s.bufferSizeBox.getText(), "256 samples  (5.8 ms)");
    for (auto* box : { &s.outputChannelsBox, &s.sampleRateBox, &s.bufferSizeBox })
        EXPECT_FALSE (box->isEnabled()) << "nothing to set them on";
    EXPECT_EQ (s.errorLabel.getText(), "\"Desk\" stopped. Trying to open it again; pick it or another device to try now.");
    s.testButton.onClick();
    EXPECT_EQ (s.errorLabel.getText(), "No output device runs: there is nothing to play the test tone on.");

    for (auto [theme, name] : { std::pair { (int) UiTheme::defaultDark, "dark" },
                                std::pair { (int) UiTheme::creamWhite, "cream" } })
    {
        HalvaneLookAndFeel::setTheme (theme);
        s.rebuildFromDevice();
        shoot (s, juce::String ("audio-settings-output-lost-") + name);
        for (auto [w, h] : { std::pair { 1440, 800 }, std::pair { 1152, 648 } })
        {
            main->setSize (w, h);
            shoot (*main, "output-lost-banner-" + juce::String (w) + "-" + name);
        }
        // Over the compact player too, at its window's size.
        main->setCompactMode (true);
        main->setSize (470, main->getCompactPlayer()->heightRule());
        shoot (*main, juce::String ("output-lost-banner-compact-") + name);
        main->setCompactMode (false);
        main->setSize (1152, 648);
    }
    HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);

    // Picked again while it is away: why it does not open.
    s.outputDeviceBox.onChange();
    EXPECT_EQ (s.getErrorText(), "Could not open \"Desk\": The device is gone");
    juce::Thread::sleep (2200);

    // Picked once it can open: it runs again as it ran, and the banner says so.
    type->outputs[0].openError = {};
    s.outputDeviceBox.onChange();
    EXPECT_TRUE (s.getErrorText().isEmpty());
    ASSERT_NE (device(), nullptr);
    EXPECT_EQ (device()->getCurrentSampleRate(), 44100.0);
    EXPECT_EQ (device()->getCurrentBufferSizeSamples(), 256);
    render (0.5);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return main->getOutputBannerTitle() == "AUDIO OUTPUT BACK"; }));
    EXPECT_EQ (main->getOutputBannerText(), "Playing through \"Desk\" (Scripted) again.");
    EXPECT_TRUE (s.sampleRateBox.isEnabled());
    EXPECT_TRUE (s.errorLabel.getText().isEmpty());
    for (auto [theme, name] : { std::pair { (int) UiTheme::defaultDark, "dark" },
                                std::pair { (int) UiTheme::creamWhite, "cream" } })
    {
        HalvaneLookAndFeel::setTheme (theme);
        shoot (*main, juce::String ("output-back-banner-1152-") + name);
    }
    HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);

    // The take goes on and is kept; its summary tells of the gap.
    render (1.0);
    pressOn (main->getRecButton());
    ASSERT_FALSE (dialogs.shown.empty());
    const auto& box = dialogs.shown.back().box;
    EXPECT_EQ (box.title, "Recording Saved");
    const juce::String opening = "Saved: take.wav\n\nThe audio output was lost at 00:01 of the take for ";
    EXPECT_TRUE (box.message.startsWith (opening)) << box.message;
    const auto seconds = box.message.fromFirstOccurrenceOf (opening, false, false).upToFirstOccurrenceOf (" ", false, false);
    EXPECT_GE (seconds.getIntValue(), 2) << box.message;
    EXPECT_TRUE (box.message.contains (" seconds. The file holds what played before and after, joined where the "
                                       "output was lost.\n\nLocation:\n"))
        << box.message;
    auto reader = readTake (take);
    ASSERT_NE (reader, nullptr);
    EXPECT_NEAR ((double) reader->lengthInSamples / 44100.0, 3.0, 0.05) << "what played before and after";

    // The word about it being back goes after a while.
    ms += MainComponent::outputBackShownMs;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return main->getOutputBannerTitle().isEmpty(); }));
}

//==============================================================================
namespace
{
// The test run's own JACK server (scripts/lib/jack.sh): stopped and started
// again under its name, by its command line, with its process id kept in the
// file jack.sh reads when it stops the server at the end.
class TestJackServer
{
public:
    static bool known()
    {
        for (const char* name : { "JACK_DEFAULT_SERVER", "VEXMOOR_JACK_COMMAND", "VEXMOOR_JACK_PIDFILE", "VEXMOOR_JACK_LOG" })
            if (std::getenv (name) == nullptr)
                return false;
        return true;
    }

    static bool running() { return isOurs (currentPid()); }

    static bool stop (int signal)
    {
        const int pid = currentPid();
        if (! isOurs (pid) || ::kill (pid, signal) != 0)
            return false;
        for (int i = 0; i < 200 && isOurs (pid); ++i)
            juce::Thread::sleep (25);
        return ! isOurs (pid);
    }

    static bool start()
    {
        auto words = juce::StringArray::fromTokens (juce::String (std::getenv ("VEXMOOR_JACK_COMMAND")), " ", {});
        words.removeEmptyStrings();
        std::vector<std::string> args;
        for (const auto& w : words)
            args.push_back (w.toStdString());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        // Its own session, writing to the run's log: it outlives this test.
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init (&files);
        posix_spawn_file_actions_addopen (&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&files, 1, std::getenv ("VEXMOOR_JACK_LOG"), O_WRONLY | O_APPEND | O_CREAT, 0644);
        posix_spawn_file_actions_adddup2 (&files, 1, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);
        pid_t pid = 0;
        const int failed = posix_spawnp (&pid, argv[0], &files, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy (&files);
        posix_spawnattr_destroy (&attributes);
        if (failed != 0)
            return false;
        juce::File (std::getenv ("VEXMOOR_JACK_PIDFILE")).replaceWithText (juce::String ((int) pid) + "\n", false, false, "\n");

        for (int i = 0; i < 100; ++i)
        {
            if (probeJackDevice().name.isNotEmpty())
                return true;
            juce::Thread::sleep (200);
        }
        return false;
    }

private:
    static int currentPid()
    {
        return juce::File (std::getenv ("VEXMOOR_JACK_PIDFILE")).loadFileAsString().trim().getIntValue();
    }

    // A live process running this run's server and nothing else.
    static bool isOurs (int pid)
    {
        if (pid <= 0)
            return false;
        // /proc files tell no size: read them to their end.
        std::ifstream in ("/proc/" + std::to_string (pid) + "/cmdline", std::ios::binary);
        std::string cmdline ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        std::replace (cmdline.begin(), cmdline.end(), '\0', ' ');
        const auto words = juce::StringArray::fromTokens (juce::String (cmdline), " ", {});
        const int at = words.indexOf ("--name");
        return at >= 0 && words[at + 1] == juce::String (std::getenv ("JACK_DEFAULT_SERVER"));
    }
};

// Whatever the test ends with, the next tests find the server running.
struct ServerLeftRunning
{
    ~ServerLeftRunning()
    {
        if (! TestJackServer::running())
            TestJackServer::start();
    }
};

// What the server's port list says our client's outputs feed.
juce::String portConnections()
{
    juce::ChildProcess lsp;
    if (! lsp.start (juce::StringArray { "jack_lsp", "-c" }))
        return {};
    return lsp.readAllProcessOutput();
}

bool feeds (const juce::String& connections, const juce::String& port, const juce::String& destination)
{
    auto lines = juce::StringArray::fromLines (connections);
    const int at = lines.indexOf (port);
    for (int i = at + 1; at >= 0 && i < lines.size() && lines[i].startsWithChar (' '); ++i)
        if (lines[i].trim() == destination)
            return true;
    return false;
}
} // namespace

// The server goes (killed, as when it crashes) while deck 1 plays and REC
// runs, and is started again: the window says so and reconnects by itself, the
// program's ports are back on the server, the deck, REC's clock and the
// recording go on, PLAY works, and the summary says the output was lost. Then
// it goes again (shut down) and the program quits meanwhile: the settings keep
// the rate and buffer size the device ran at.
TEST (AudioOutputLoss, TheServerStoppedAndStartedAgainWhileADeckPlaysAndRecRuns)
{
    const auto jack = probeJackDevice();
    if (jack.name.isEmpty() || ! TestJackServer::known() || ! TestJackServer::running())
        VXM_SKIP_OR_FAIL_IN_CI ("no JACK server of the test run's own to stop and start again (scripts/with-jack)");
    ServerLeftRunning keepServer;

    TempHome home;
    TempFolder folder;
    LookStateGuard look;
    FakeFileChooser chooser;
    FakeDialogs dialogs;
    vxm::test::writeSettingsText ("<VexmoorSettings audioOutputDevice=\"" + jack.name + "\" audioSampleRate=\""
                                  + juce::String (jack.sampleRate) + "\" audioBufferSize=\"256\"/>");
    const auto track = folder.file ("tone.wav");
    ASSERT_TRUE (writeAudioFile (track, makeSine (440.0, jack.sampleRate, (int) (60 * jack.sampleRate), 0.5f), jack.sampleRate));

    auto main = std::make_unique<MainComponent>();
    auto& engine = main->getEngine();
    startEngineAudio (engine, vxm::settings::read().get());
    ASSERT_NE (engine.deviceManager.getCurrentAudioDevice(), nullptr);

    auto& deck = *main->getDeck1Panel();
    auto& player = engine.deck1Player;
    ASSERT_TRUE (player.loadFile (track));
    pressOn (deck.playButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return engine.outputLevelLeft.load() > 0.2f; }, 5000)) << "the deck is heard";

    const auto take = MainComponent::recordingsFolder().getChildFile ("night.wav");
    pressOn (main->getRecButton());
    ASSERT_TRUE (chooser.choose ({ take }));
    ASSERT_TRUE (dialogs.answer ("Single File"));
    auto& recorder = engine.masterRecorder;
    ASSERT_TRUE (recorder.isRecording());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return recorder.totalFrames.load() > (juce::int64) (1.2 * jack.sampleRate); }, 5000));

    // The server dies.
    const int keptBefore = KeepingDeviceType::keptDeviceCount();
    ASSERT_TRUE (TestJackServer::stop (SIGKILL));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return main->getOutputBannerTitle() == "AUDIO OUTPUT LOST"; }, 3000));
    EXPECT_EQ (KeepingDeviceType::keptDeviceCount(), keptBefore + 1)
        << "the dead device is kept: the JACK library calls it back after the program let it go";
    EXPECT_TRUE (main->getOutputBannerText().startsWith ("\"" + jack.name + "\" (JACK) stopped.")) << main->getOutputBannerText();
    EXPECT_EQ (engine.outputLevelLeft.load(), 0.0f) << "nothing is heard: the meters say so";
    pumpMessages (300);
    const auto framesAtLoss = recorder.totalFrames.load();
    const double positionAtLoss = player.getCurrentPosition();
    const auto clockAtLoss = main->getRecTimeLabel().getText();
    pumpMessages (1200);
    EXPECT_EQ (recorder.totalFrames.load(), framesAtLoss);
    EXPECT_NEAR (player.getCurrentPosition(), positionAtLoss, 0.01);
    EXPECT_TRUE (player.isPlaying()) << "the deck goes on from where it was once the output is back";
    EXPECT_TRUE (deck.playButton.getToggleState());
    // PLAY meanwhile stops the deck at once (no sound to slow down) and
    // starts it again, though no block runs.
    pressOn (deck.playButton);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! player.isPlaying() && ! deck.playButton.getToggleState(); }, 2000));
    pressOn (deck.playButton);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return player.isPlaying() && deck.playButton.getToggleState(); }, 2000));

    // It is started again under its name: the program finds it by itself.
    ASSERT_TRUE (TestJackServer::start());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return main->getOutputBannerTitle() == "AUDIO OUTPUT BACK"; }, 10000));
    EXPECT_EQ (main->getOutputBannerText(), "Playing through \"" + jack.name + "\" (JACK) again.");
    const auto ports = portConnections();
    EXPECT_TRUE (feeds (ports, "JUCEJack:out_1", jack.name + ":playback_1")) << ports;
    EXPECT_TRUE (feeds (ports, "JUCEJack:out_2", jack.name + ":playback_2")) << ports;

    EXPECT_TRUE (pumpMessagesUntil ([&] { return engine.outputLevelLeft.load() > 0.2f; }, 3000)) << "heard again";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return player.getCurrentPosition() > positionAtLoss + 0.5; }, 3000));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return main->getRecTimeLabel().getText() != clockAtLoss; }, 3000))
        << "REC's clock goes on";

    // PLAY pauses and starts the deck again.
    pressOn (deck.playButton);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! player.isPlaying() && ! deck.playButton.getToggleState(); }, 2000));
    const double paused = player.getCurrentPosition();
    pressOn (deck.playButton);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return player.getCurrentPosition() > paused + 0.3; }, 3000));
    EXPECT_TRUE (deck.playButton.getToggleState());

    pressOn (main->getRecButton());
    ASSERT_FALSE (dialogs.shown.empty());
    const auto summary = dialogs.shown.back().box;
    EXPECT_EQ (summary.title, "Recording Saved");
    EXPECT_TRUE (summary.message.startsWith ("Saved: night.wav\n\nThe audio output was lost at 00:01 of the take for "))
        << summary.message;
    EXPECT_TRUE (summary.message.contains ("joined where the output was lost.")) << summary.message;

    // The take holds the deck before the gap and after it.
    auto reader = readTake (take);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, jack.sampleRate);
    const int half = (int) (0.5 * jack.sampleRate);
    ASSERT_GT (reader->lengthInSamples, framesAtLoss + 2 * half);
    EXPECT_GT (takeRms (*reader, framesAtLoss - 2 * half, half), 0.2f) << "before the gap";
    EXPECT_GT (takeRms (*reader, framesAtLoss + half / 5, half), 0.2f) << "sound again after the gap";

    // Shut down this time, and the program quits before it is back.
    ASSERT_TRUE (TestJackServer::stop (SIGTERM));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return main->getOutputBannerTitle() == "AUDIO OUTPUT LOST"; }, 3000));
    main.reset();
    const auto settings = vxm::settings::read();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getStringAttribute ("audioOutputDevice"), jack.name);
    EXPECT_EQ (settings->getDoubleAttribute ("audioSampleRate"), jack.sampleRate) << "never a rate no device ran";
    EXPECT_EQ (settings->getIntAttribute ("audioBufferSize"), jack.bufferSize) << "never a size no device ran";

    ASSERT_TRUE (TestJackServer::start());
    EXPECT_FALSE (probeJackDevice().name.isEmpty()) << "the next tests find the server running";
}
