#include "main/MainComponent.h"
#include "panels/playlist/PlaylistPanel.h"
#include "support/Fixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <unistd.h>

// Saving and loading a whole session whose playlist lists 500 tracks (one
// short WAV hard-linked under 500 names), with a track on deck 1 and a pad.
// The counters, message-thread wall time per call:
//   save_ms  saveSessionToFile: the document built and both files written
//   load_ms  loadSessionFromFile: checked, parsed, applied, playlist refilled
//            (the deck's decode and the tracks' analysis go on in the background)
namespace
{
constexpr double rate = 44100.0;
constexpr int numTracks = 500;

double msSince (std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t).count();
}
} // namespace

static void BM_SessionSaveAndLoadWith500Tracks (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    vxm::test::TempHome home;
    vxm::test::TempFolder folder;
    const auto original = folder.file ("original.wav");
    vxm::test::writeAudioFile (original, vxm::test::makeSine (220.0, rate, (int) rate * 2, 0.4f), rate, 16);
    juce::StringArray paths;
    for (int i = 0; i < numTracks; ++i)
    {
        const auto link = folder.file (juce::String::formatted ("Tune %03d.wav", i));
        ::link (original.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8());
        paths.add (link.getFullPathName());
    }

    MainComponent main;
    PlaylistPanel playlist (main.getEngine().deck1Player, main.getEngine().deck2Player);
    main.sessionPlaylist = [&] { return &playlist; };
    playlist.addFiles (paths, true);
    main.getEngine().deck1Player.loadFile (original);
    main.getEngine().samplePlayer.loadFile (0, original);

    const auto file = folder.file ("bench.vxm");
    double save = 0.0, load = 0.0;
    int runs = 0;
    for (auto _ : state)
    {
        auto t = std::chrono::steady_clock::now();
        const auto failure = main.saveSessionToFile (file);
        save += msSince (t);
        if (failure.isNotEmpty())
        {
            state.SkipWithError (failure.toRawUTF8());
            break;
        }
        t = std::chrono::steady_clock::now();
        main.loadSessionFromFile (file);
        load += msSince (t);
        ++runs;
        // Let the background decode and analysis settle between rounds.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    }
    if (runs > 0)
    {
        state.counters["save_ms"] = save / runs;
        state.counters["load_ms"] = load / runs;
    }
    playlist.clearTracks();
}
BENCHMARK (BM_SessionSaveAndLoadWith500Tracks)->Unit (benchmark::kMillisecond)->Iterations (5);
