// Renders the full mix graph offline (one minute by default) from fixtures it
// writes itself, and prints the callback's figures per block size and per
// stage, so that runs on one machine can be compared.
//
//   vexmoor_render [--seconds S] [--block N]... [--stage-block N] [--no-stages]

#include "support/GraphStages.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

void printRow (const char* label, const vxm::bench::RenderMeter& m)
{
    std::printf ("%-12s %14.0f %10.1f %10.1f %10.1f %11.1f %9.3f\n", label, m.samplesPerSecond(), m.realTimeFactor(),
                 m.meanBlockSeconds() * 1.0e6, m.worstBlockSeconds() * 1.0e6, m.deadlineSeconds() * 1.0e6,
                 m.worstOfDeadline());
}

void printHeader (const char* first)
{
    std::printf ("%-12s %14s %10s %10s %10s %11s %9s\n", first, "samples/s", "rt factor", "mean us", "worst us",
                 "deadline us", "worst/dl");
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 60.0;
    std::vector<int> blocks;
    int stageBlock = 256;
    bool stages = true;

    for (int i = 1; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp (argv[i], "--seconds") == 0 && hasValue)
            seconds = std::atof (argv[++i]);
        else if (std::strcmp (argv[i], "--block") == 0 && hasValue)
            blocks.push_back (std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--stage-block") == 0 && hasValue)
            stageBlock = std::atoi (argv[++i]);
        else if (std::strcmp (argv[i], "--no-stages") == 0)
            stages = false;
        else
        {
            std::fprintf (stderr, "usage: %s [--seconds S] [--block N]... [--stage-block N] [--no-stages]\n", argv[0]);
            return 2;
        }
    }
    if (blocks.empty())
        blocks = { 64, 256, 1024 };
    if (! (seconds > 0.0) || stageBlock < 1)
        return 2;
    for (int b : blocks)
        if (b < 1)
            return 2;

    juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("Full mix graph, %.0f Hz, %.0f s rendered per block size\n", rate, seconds);
    printHeader ("block");
    for (int block : blocks)
    {
        vxm::test::FullGraphScene scene (rate, block);
        const auto m = vxm::bench::renderFullGraph (scene, seconds);
        printRow (juce::String (block).toRawUTF8(), m);
        std::fflush (stdout);
    }

    if (stages)
    {
        std::printf ("\nStages alone, block %d, %.0f s each (share: of the stages' sum)\n", stageBlock, seconds);
        printHeader ("stage");
        std::vector<std::pair<std::string, vxm::bench::RenderMeter>> results;
        double sum = 0.0;
        for (const auto& stage : vxm::bench::graphStages())
        {
            vxm::test::FullGraphScene scene (rate, stageBlock);
            results.emplace_back (stage.name, vxm::bench::renderStage (scene, stage, seconds));
            sum += results.back().second.meanBlockSeconds();
        }
        for (const auto& [name, m] : results)
        {
            const auto label = juce::String (name) + " " + juce::String (juce::roundToInt (100.0 * m.meanBlockSeconds() / sum)) + "%";
            printRow (label.toRawUTF8(), m);
        }
    }
    return 0;
}
