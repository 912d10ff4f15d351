#include "app/MainWindow.h"
#include "app/WelcomeScreen.h"
#include "look/HalvaneLookAndFeel.h"
#include "main/MainComponent.h"
#include "main/SettingsDrawer.h"
#include "support/Fixtures.h"
#include "support/ProcStat.h"
#include "support/RealtimeThread.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <typeinfo>
#include <ctime>
#include <pthread.h>
#include <unistd.h>
#include <string>
#include <thread>

// What the main window costs while a performer plays: the window at
// 1440 x 800 on screen (run under scripts/with-display), both decks playing,
// every row open and a drawer open, for 20 s of the message loop. The engine
// is driven by a thread of its own in 256-frame blocks (WINDOW_COST_BLOCK) at the pace of a 48 kHz
// device. Two lighter scenes (10 s each) show what the rows and drawer cost
// and what playing costs, and an idle one (10 s) what the window costs while
// nothing happens: start-up state, nothing loaded, nothing playing. Scene 6
// is the compact player at its own size with deck 1 playing and the siren's
// trace running. Scene 7 is the start-up chooser as the program shows it
// while it waits for a choice: alone in the window at the window's size, over
// the window's black, faded in as the program fades it, with the
// program's look-and-feel; the main component the program prepares behind it is
// not built, and no audio runs (the audio counters are absent). The counters:
//   msg_cpu_of_core     message-thread CPU seconds per second of wall time
//   repaints_per_s      window paints per second
//   repainted_mpx_per_s megapixels of window repainted per second
//   x_server_cpu_of_core  the X server's CPU seconds per second of wall time
//                       (the process holding the display's socket; absent
//                       when it cannot be found)
//   audio_worst_us      the worst block time while the window runs
//   audio_worst_cpu_us  the worst block's CPU time (without waits for a core)
//   audio_mean_us       the mean block time
//   audio_worst_of_deadline  audio_worst_us over the block's length
//   audio_worst_at_s    when the worst block came, in seconds of audio
//   audio_realtime_thread  1 when the audio thread ran at SCHED_FIFO 80
// The audio thread's block is 256 frames, or WINDOW_COST_BLOCK. The worst
// block's longest stage, and a refused real-time priority, go to stderr.
// With WINDOW_COST_PAINTERS set, each scene also lists what its paints covered.
//   audio_blocks, audio_blocks_over_quarter  blocks rendered, and those that
//                       took more than a quarter of their length
namespace juce
{
// The framework's own step of its message loop (juce_events).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double rate = 48000.0;
int blockFrames()
{
    const char* v = std::getenv ("WINDOW_COST_BLOCK");
    const int b = v != nullptr ? std::atoi (v) : 0;
    return b >= 16 && b <= 4096 ? b : 256;
}
const int block = blockFrames();
constexpr int windowSeconds = 20;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// The CPU seconds (user and system) a process has used, from /proc; negative when unreadable.
double processCpuSeconds (int pid)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/stat");
    std::string stat;
    std::getline (in, stat);
    const auto ticks = vxm::bench::cpuTicksOfStatLine (stat);
    return ticks < 0 ? -1.0 : (double) ticks / (double) sysconf (_SC_CLK_TCK);
}

// The process id of the X server behind DISPLAY: the process that holds the
// display's listening socket; 0 when there is none to find.
int xServerPid()
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || display[0] != ':')
        return 0;
    const auto number = juce::String (display + 1).upToFirstOccurrenceOf (".", false, false);
    if (number.isEmpty() || ! number.containsOnly ("0123456789"))
        return 0;

    // The socket's inode, from the system's list of local sockets.
    const std::string path = "/tmp/.X11-unix/X" + number.toStdString();
    std::string inode;
    {
        std::ifstream in ("/proc/net/unix");
        std::string line;
        while (inode.empty() && std::getline (in, line))
        {
            const auto fields = juce::StringArray::fromTokens (juce::String (line), " ", "");
            if (fields.size() >= 8 && (fields[7] == juce::String (path) || fields[7] == juce::String ("@" + path)))
                inode = fields[6].toStdString();
        }
    }
    if (inode.empty())
        return 0;

    const std::string link = "socket:[" + inode + "]";
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator ("/proc", error))
    {
        const auto name = process.path().filename().string();
        if (name.find_first_not_of ("0123456789") != std::string::npos)
            continue;
        std::error_code fdError;
        for (const auto& fd : std::filesystem::directory_iterator (process.path() / "fd", fdError))
        {
            std::error_code linkError;
            if (std::filesystem::read_symlink (fd.path(), linkError).string() == link)
                return std::stoi (name);
        }
    }
    return 0;
}

// Times the X server's CPU over a stretch of wall time.
class XServerClock
{
public:
    XServerClock() : pid (xServerPid()), start (pid > 0 ? processCpuSeconds (pid) : -1.0) {}

    // Sets x_server_cpu_of_core when the server's figures could be read.
    void report (benchmark::State& state, double wallSeconds) const
    {
        const double end = pid > 0 ? processCpuSeconds (pid) : -1.0;
        if (start >= 0.0 && end >= start && wallSeconds > 0.0)
            state.counters["x_server_cpu_of_core"] = (end - start) / wallSeconds;
    }

private:
    int pid;
    double start;
};

// Runs the message loop for a while as the program's own loop runs it:
// asleep until a message comes. (runDispatchLoopUntil wakes every
// millisecond to look, which alone costs an idle window a few per cent.)
void runMessageLoopFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    juce::Timer::callAfterDelay (ms, [] {});
    while (juce::Time::getMillisecondCounter() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// The window's content: the main component, with every paint of the window counted.
class CountingHost : public juce::Component
{
public:
    void paintOverChildren (juce::Graphics& g) override
    {
        ++paints;
        const auto clip = g.getClipBounds();
        pixels += (double) clip.getWidth() * clip.getHeight();
        if (auto* c = getComponentAt (clip.getCentre()))
        {
            // The smallest component that holds the whole repainted area.
            while (c != this && c->getParentComponent() != nullptr
                   && ! getLocalArea (c, c->getLocalBounds()).contains (clip))
                c = c->getParentComponent();
            painter[describe (*c)] += 1;
        }
    }

    static juce::String describe (juce::Component& c)
    {
        juce::String name = typeid (c).name();
        if (c.getName().isNotEmpty())
            name << " \"" << c.getName() << "\"";
        if (c.getComponentID().isNotEmpty())
            name << " #" << c.getComponentID();
        return name;
    }

    // What the paints covered, by the smallest component holding each.
    juce::String topPainters (int count) const
    {
        std::vector<std::pair<int, juce::String>> sorted;
        for (const auto& [name, n] : painter)
            sorted.emplace_back (n, name);
        std::sort (sorted.rbegin(), sorted.rend());
        juce::String out;
        for (int i = 0; i < count && i < (int) sorted.size(); ++i)
            out << "  " << sorted[(size_t) i].first << "  " << sorted[(size_t) i].second << "\n";
        return out;
    }

    // Set for a window whose own background shows (the chooser's scene).
    void paint (juce::Graphics& g) override
    {
        if (isOpaque())
            g.fillAll (background);
    }

    int paints = 0;
    double pixels = 0.0;
    std::map<juce::String, int> painter;
    juce::Colour background { 0xff000000 };
};

// For WINDOW_COST_PAINTERS: sits in every component's cached-image slot,
// paints as usual and counts the repaints asked of its component (a child's
// repaint also counts for each parent, so the leaves show who asks).
class RepaintCounter : public juce::CachedComponentImage
{
public:
    RepaintCounter (juce::Component& c, std::map<juce::String, std::pair<int, double>>& t) : owner (c), tally (t) {}
    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override { return note (owner.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override { return note (area); }
    void releaseResources() override {}

    // The components own what they are given.
    static void attach (juce::Component& c, std::map<juce::String, std::pair<int, double>>& t,
                        std::vector<RepaintCounter*>& keep)
    {
        if (c.getCachedComponentImage() == nullptr)
        {
            keep.push_back (new RepaintCounter (c, t));
            c.setCachedComponentImage (keep.back());
        }
        for (auto* child : c.getChildren())
            attach (*child, t, keep);
    }

    static void detach (juce::Component& c, const std::vector<RepaintCounter*>& keep)
    {
        for (auto* k : keep)
            if (c.getCachedComponentImage() == k)
                c.setCachedComponentImage (nullptr);
        for (auto* child : c.getChildren())
            detach (*child, keep);
    }

private:
    bool note (const juce::Rectangle<int>& area)
    {
        auto name = CountingHost::describe (owner);
        if (auto* parent = owner.getParentComponent())
            name << " in " << CountingHost::describe (*parent);
        auto& entry = tally[name];
        ++entry.first;
        entry.second += (double) area.getWidth() * area.getHeight();
        return true;
    }

    juce::Component& owner;
    std::map<juce::String, std::pair<int, double>>& tally;
};

// A drawer with something in it, as the settings drawer shows its menus.
class DrawerContent : public juce::Component
{
public:
    DrawerContent()
    {
        for (int i = 0; i < 8; ++i)
        {
            auto* b = buttons.add (new juce::TextButton ("OPTION " + juce::String (i + 1)));
            b->setClickingTogglesState (true);
            addAndMakeVisible (b);
        }
    }

    void resized() override
    {
        auto r = getLocalBounds().reduced (10);
        for (auto* b : buttons)
            b->setBounds (r.removeFromTop (34).reduced (0, 3));
    }

    juce::OwnedArray<juce::TextButton> buttons;
};

// Plays the engine in real time: one block of "block" frames at a 48 kHz pace.
class AudioPacer
{
public:
    explicit AudioPacer (AudioEngine& e) : engine (e), buffer (2, block)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioPacer() { stop(); }

    // The figures are read after this.
    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    double worstSeconds() const { return worst; }
    // The worst block's CPU time: without the time the thread waited for a core.
    double worstCpuSeconds() const { return worstCpu; }
    bool isRealtime() const { return realtime; }
    double meanSeconds() const { return blocks > 0 ? total / blocks : 0.0; }
    double worstAtSeconds() const { return (double) worstAt * block / rate; }
    const StageClock& worstStages() const { return worstClock; }
    const std::string& notRealtimeBecause() const { return why; }
    long blocksOverQuarter() const { return overQuarter; }
    long blocksRendered() const { return blocks; }

private:
    void run()
    {
        using Clock = std::chrono::steady_clock;
        // As a device's callback thread runs, where the system allows it.
        realtime = vxm::bench::makeThisThreadRealtime (80, why);
        vxm::bench::touchStack();
        engine.stageClock = &clock;
        const auto period = std::chrono::duration<double> (block / rate);
        auto next = Clock::now();
        while (running)
        {
            buffer.clear();
            clock.reset();
            const auto start = Clock::now();
            const double cpuStart = threadCpuSeconds();
            engine.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, block));
            const double took = std::chrono::duration<double> (Clock::now() - start).count();
            if (took > worst)
            {
                worst = took;
                worstAt = blocks;
                worstClock = clock;
            }
            if (took > 0.25 * period.count())
                ++overQuarter;
            worstCpu = std::max (worstCpu, threadCpuSeconds() - cpuStart);
            total += took;
            ++blocks;
            next += std::chrono::duration_cast<Clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
        engine.stageClock = nullptr;
    }

    AudioEngine& engine;
    juce::AudioBuffer<float> buffer;
    std::atomic<bool> running { true };
    std::thread thread;
    double worst = 0.0, worstCpu = 0.0, total = 0.0;
    bool realtime = false;
    long blocks = 0, overQuarter = 0, worstAt = 0;
    StageClock clock, worstClock;
    std::string why;
};

void listPaintersOf (int scene, const CountingHost& host, const std::map<juce::String, std::pair<int, double>>& tally)
{
    std::cerr << "scene " << scene << ", window paints by what they covered:\n" << host.topPainters (12);
    std::vector<std::pair<int, juce::String>> sorted;
    for (const auto& [name, entry] : tally)
        sorted.emplace_back (entry.first, name + "  (" + juce::String (entry.second / 1.0e6, 2) + " Mpx)");
    std::sort (sorted.rbegin(), sorted.rend());
    std::cerr << "repaints asked, by component:\n";
    for (size_t i = 0; i < sorted.size() && i < 60; ++i)
        std::cerr << "  " << sorted[i].first << "  " << sorted[i].second << "\n";
}

// The measured run: the message thread's CPU, the window's paints and the X
// server's CPU while run() turns the message loop; with WINDOW_COST_PAINTERS
// set, what the paints covered and who asked for them.
void measureWindow (benchmark::State& state, int scene, CountingHost& host, juce::Component& root,
                    const std::function<void()>& run)
{
    const bool listPainters = std::getenv ("WINDOW_COST_PAINTERS") != nullptr;
    std::map<juce::String, std::pair<int, double>> tally;
    std::vector<RepaintCounter*> counters;
    if (listPainters)
        RepaintCounter::attach (root, tally, counters);

    for (auto _ : state)
    {
        host.paints = 0;
        host.pixels = 0.0;
        host.painter.clear();
        const double cpu0 = threadCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        const XServerClock xServer;
        run();
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wall0).count();
        const double cpu = threadCpuSeconds() - cpu0;
        state.SetIterationTime (wall);
        state.counters["msg_cpu_of_core"] = cpu / wall;
        state.counters["repaints_per_s"] = host.paints / wall;
        state.counters["repainted_mpx_per_s"] = host.pixels / wall / 1.0e6;
        xServer.report (state, wall);
    }
    if (listPainters)
    {
        listPaintersOf (scene, host, tally);
        RepaintCounter::detach (root, counters);
    }
}

// Scene 7: the start-up chooser while it waits for a choice.
void chooserCost (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        state.SkipWithError ("no display: run under scripts/with-display");
        return;
    }
    HalvaneLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    {
        // The window's black under the chooser, as the program's window has it.
        CountingHost host;
        host.setOpaque (true);
        host.setSize (1440, 800);
        WelcomeScreen chooser;
        host.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        host.setVisible (true);
        host.addAndMakeVisible (chooser);
        chooser.setBounds (host.getLocalBounds());
        juce::Desktop::getInstance().getAnimator().fadeIn (&chooser, MainWindow::welcomeFadeInMs);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3000);

        measureWindow (state, 7, host, chooser, [] { runMessageLoopFor (windowSeconds / 2 * 1000); });
        state.counters["chooser_alpha"] = chooser.getAlpha();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// What is on: 0 everything (the figure that counts), 1 the decks alone
// (rows closed, no drawer), 2 everything open but the decks stopped, 3 the
// window as it starts, idle, 4 as 0 with the MIC drawer (the input panel, its
// mic meter moving) in place of the settings drawer, 5 the playlist drawer open
// on 500 tracks with both decks playing, 6 the compact player, 7 the start-up
// chooser.
// At 800 px the window fits one open row at a time (opening another closes
// the rest), so "every row open" is each row open in turn for a third of the
// time: delay and reverb, EQ, siren and pads.
void windowCost (benchmark::State& state)
{
    const int scene = (int) state.range (0);
    if (scene == 7)
    {
        chooserCost (state);
        return;
    }
    const bool idle = scene == 3;
    const bool compact = scene == 6;
    juce::ScopedJuceInitialiser_GUI juce;
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        state.SkipWithError ("no display: run under scripts/with-display");
        return;
    }

    vxm::test::TempHome home;
    vxm::test::TempFolder folder;
    const auto track1 = folder.file ("one.wav"), track2 = folder.file ("two.wav");
    vxm::test::writeAudioFile (track1, vxm::test::makeNoise ((int) (rate * 60), 0.3f, 2, 3), rate, 16);
    vxm::test::writeAudioFile (track2, vxm::test::makeSine (110.0, rate, (int) (rate * 60), 0.4f), rate, 16);

    CountingHost host;
    MainComponent main;
    host.setSize (1440, 800);
    main.setBounds (host.getLocalBounds());
    host.addAndMakeVisible (main);

    SettingsDrawer drawer;
    DrawerContent content;
    if (! idle && scene != 5 && ! compact)
    {
        main.addAndMakeVisible (drawer);
        drawer.setTitle ("SETTINGS");
        drawer.setContent (&content, 320);
    }

    host.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    host.setVisible (true);

    auto& engine = main.getEngine();
    engine.prepareToPlay (block, rate);
    auto openOnly = [&main] (int open)
    {
        for (int row = 0; row < 4; ++row)
            main.setSectionExpanded (row, row == open);
    };
    if (! idle)
    {
        engine.exclusivePlay.store (false);
        main.singleDeckView = false;
        main.applyDeckLayout();
        openOnly (scene == 1 || scene == 5 || compact ? -1 : 2);
        if (scene == 5)
        {
            // Short files under 500 names: the list, not the analysis, is measured.
            const auto shortTrack = vxm::test::makeSine (220.0, rate, (int) (rate * 2), 0.3f);
            juce::StringArray paths;
            for (int i = 0; i < 500; ++i)
            {
                const auto f = folder.file ("track " + juce::String (i).paddedLeft ('0', 3) + ".wav");
                vxm::test::writeAudioFile (f, shortTrack, rate, 16);
                paths.add (f.getFullPathName());
            }
            main.getPlaylistPanel()->addFiles (paths);
            for (int i = 0; i < 1200 && main.getPlaylistPanel()->analysing; ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }
        main.loadIntoDeck (0, track1);
        main.loadIntoDeck (1, track2);
    }
    if (compact)
    {
        // The window shrinks to the player as the program's window does.
        main.onCompactModeChanged = [&host, &main] (bool on)
        {
            if (on)
                host.setSize (MainWindow::compactWidth, MainWindow::compactHeight (main.getCompactLayout()));
            main.setBounds (host.getLocalBounds());
        };
        main.setCompactMode (true);
    }

    AudioPacer pacer (engine);
    // Loads, waveform analysis and the drawer's slide settle first.
    auto* mm = juce::MessageManager::getInstance();
    for (int i = 0; i < 100 && ! idle && ! (engine.deckPlayer (0).isLoaded() && engine.deckPlayer (1).isLoaded()); ++i)
        mm->runDispatchLoopUntil (50);
    if (scene == 0 || scene == 1 || scene == 4 || scene == 5)
    {
        main.startDeck (0);
        main.startDeck (1);
    }
    // A live microphone's level, as the engine would publish it.
    struct MicLevel : juce::Timer
    {
        explicit MicLevel (AudioEngine& e) : engine (e) {}
        void timerCallback() override
        {
            phase += 0.21;
            engine.inputs.micLevel.store ((float) (0.4 + 0.3 * std::sin (phase)));
        }
        AudioEngine& engine;
        double phase = 0.0;
    } micLevel (engine);

    if (scene == 4)
    {
        main.openSettingsDrawer (1, "MIC SETTINGS", 720);
        micLevel.startTimer (20);
    }
    else if (scene == 5)
    {
        main.popOutPlaylist();
    }
    else if (compact)
    {
        main.startDeck (0);
        engine.siren.trigger();
    }
    else if (scene == 0 || scene == 2)
    {
        drawer.openDrawer();
    }
    mm->runDispatchLoopUntil (3000);

    measureWindow (state, scene, host, main,
                   [&]
                   {
                       const int seconds = scene == 0 ? windowSeconds : windowSeconds / 2;
                       for (int row = 0; row < 3; ++row)
                       {
                           if (scene == 0 || scene == 2 || scene == 4)
                               openOnly (row);
                           runMessageLoopFor (seconds * 1000 / 3);
                       }
                   });
    pacer.stop();
    if (! pacer.isRealtime())
        std::cerr << "audio thread at normal priority: real-time priority not allowed (" << pacer.notRealtimeBecause()
                  << ")\n";
    {
        const auto& st = pacer.worstStages();
        const int longest = st.longestStage();
        std::cerr << "scene " << scene << ", block " << block << ": worst audio block " << pacer.worstSeconds() * 1.0e6
                  << " us at " << pacer.worstAtSeconds() << " s, longest stage " << StageClock::name (longest) << " "
                  << st.stageSeconds (longest) * 1.0e6 << " us\n";
    }
    state.counters["audio_worst_at_s"] = pacer.worstAtSeconds();
    state.counters["audio_worst_us"] = pacer.worstSeconds() * 1.0e6;
    state.counters["audio_worst_cpu_us"] = pacer.worstCpuSeconds() * 1.0e6;
    state.counters["audio_realtime_thread"] = pacer.isRealtime() ? 1 : 0;
    state.counters["audio_blocks"] = (double) pacer.blocksRendered();
    state.counters["audio_blocks_over_quarter"] = (double) pacer.blocksOverQuarter();
    state.counters["audio_mean_us"] = pacer.meanSeconds() * 1.0e6;
    state.counters["audio_worst_of_deadline"] = pacer.worstSeconds() / (block / rate);
    state.counters["decks_playing"] = (engine.deckPlayer (0).isPlaying() ? 1 : 0) + (engine.deckPlayer (1).isPlaying() ? 1 : 0);
    auto* micDrawer = main.getExtInputDrawer();
    auto* playlistDrawer = main.getPlaylistDrawer();
    state.counters["drawer_open"] = (drawer.isOpen() && drawer.isShowing())
                                            || (micDrawer != nullptr && micDrawer->isOpen() && micDrawer->isShowing())
                                            || (playlistDrawer != nullptr && playlistDrawer->isOpen() && playlistDrawer->isShowing())
                                        ? 1
                                        : 0;
    if (scene == 5)
        state.counters["playlist_tracks"] = main.getPlaylistPanel()->getNumTracks();
    micLevel.stopTimer();
}

const bool registered = []
{
    benchmark::RegisterBenchmark ("WindowCost/1440x800", windowCost)
        ->ArgName ("scene")->Arg (0)->Arg (1)->Arg (2)->Arg (3)->Arg (4)->Arg (5)->Arg (6)->Arg (7)
        ->UseManualTime()->Iterations (1)->Unit (benchmark::kSecond);
    return true;
}();
} // namespace
