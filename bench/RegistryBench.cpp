#include "main/MainComponent.h"
#include "support/Fixtures.h"

#include <benchmark/benchmark.h>

// The controller lights read every registered getter once each 16 ms tick.
// One iteration is one such sweep over the whole registry, with every panel
// present (master drawer and playlist drawer opened, a selected playlist).
// Counter: getters, how many the sweep read.
static void BM_RegistryLightSweep (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    vxm::test::TempHome home;
    vxm::test::TempFolder folder;
    constexpr double rate = 44100.0;
    const auto track = folder.file ("track.wav");
    vxm::test::writeAudioFile (track, vxm::test::makeSine (220.0, rate, (int) rate, 0.4f), rate, 16);

    MainComponent main;
    main.toggleMasterDrawer();
    main.popOutPlaylist();
    if (auto* playlist = main.getPlaylistPanel())
    {
        playlist->addFiles ({ track.getFullPathName() });
        playlist->table.selectRow (0);
    }

    std::vector<const std::function<float()>*> getters;
    for (const auto& [id, entry] : main.getMidiMapper().params)
        if (entry.getter)
            getters.push_back (&entry.getter);

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const auto* getter : getters)
            sum += (*getter)();
        benchmark::DoNotOptimize (sum);
    }
    state.counters["getters"] = (double) getters.size();
}
BENCHMARK (BM_RegistryLightSweep)->Unit (benchmark::kMicrosecond);
