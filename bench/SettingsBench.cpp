#include "persistence/LookSettings.h"
#include "persistence/SettingsFile.h"
#include "support/Fixtures.h"

#include <benchmark/benchmark.h>

#include <string>

// What a start spends on the settings file: the main component's look and the
// deferred audio start each read it once.
namespace
{
void writeSettings (const std::string& bytes)
{
    auto f = vxm::settings::file();
    f.getParentDirectory().createDirectory();
    f.replaceWithData (bytes.data(), bytes.size());
}

std::string withAttributes (int count)
{
    std::string s = "<VexmoorSettings uiTheme=\"Carbon\"";
    for (int i = 0; i < count; ++i)
        s += " a" + std::to_string (i) + "=\"1\"";
    return s + "/>";
}
} // namespace

// The most a file may hold and still be read: the attribute limit.
static void BM_SettingsReadLargestAccepted (benchmark::State& state)
{
    vxm::test::TempHome home;
    writeSettings (withAttributes (vxm::settings::maxAttributes - 1));
    for (auto _ : state)
        benchmark::DoNotOptimize (vxm::settings::read());
}
BENCHMARK (BM_SettingsReadLargestAccepted);

// 200000 attributes (about 2.4 MB): refused unread and set aside. Each round
// writes the file again, so the figure includes that write.
static void BM_SettingsStartOnManyAttributes (benchmark::State& state)
{
    vxm::test::TempHome home;
    const auto text = withAttributes (200000);
    for (auto _ : state)
    {
        writeSettings (text);
        vxm::settings::restoreLook();
        benchmark::DoNotOptimize (vxm::settings::read());
        state.PauseTiming();
        for (auto& f : vxm::settings::file().getParentDirectory().findChildFiles (juce::File::findFiles, false, "settings.unreadable*"))
            f.deleteFile();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_SettingsStartOnManyAttributes)->Unit (benchmark::kMillisecond);
