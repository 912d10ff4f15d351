// Renders the full mix graph offline (one minute by default) from fixtures it
// writes itself, and prints the callback's figures per block size and per
// stage, so that runs on one machine can be compared. The rendering thread
// runs at real-time priority where the system allows it (as a device's
// callback thread does), optionally on one core of its own; the worst block
// is printed with when it came and the stage that took longest in it.
//
//   vexmoor_render [--seconds S] [--block N]... [--stage-block N] [--no-stages]
//                  [--cpu N] [--priority P]   (P 0: normal scheduling)
//                  [--dump DIR | --compare DIR]
//
// --dump keeps every render's samples in DIR; --compare renders again and
// prints how far the samples are from those kept, so that a change meant to
// keep the sound can be checked sample for sample.

#include "support/GraphStages.h"
#include "support/RealtimeThread.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Used for building the scenes, for sizing the sample store and for turning sample positions into
// seconds. The kept files carry no rate in their names or contents, so samples dumped at another
// value would be compared as if they matched.
constexpr double rate = 48000.0;

// Prints one line of the table under printHeader, so the field widths here and there must change
// together. A label longer than 12 characters is not cut; it pushes the rest of its row to the
// right.
void printRow (const char* label, const vxm::bench::RenderMeter& m)
{
    std::printf ("%-12s %14.0f %10.1f %10.1f %10.1f %11.1f %9.3f", label, m.samplesPerSecond(), m.realTimeFactor(),
                 m.meanBlockSeconds() * 1.0e6, m.worstBlockSeconds() * 1.0e6, m.deadlineSeconds() * 1.0e6,
                 m.worstOfDeadline());
    std::printf (" %8.2f %9.1f", m.worstBlockAtSeconds(), m.worstBlockCpuSeconds() * 1.0e6);
    // Without stage timings the row simply ends after the CPU figure, and the last column stays
    // empty.
    if (m.hasStages())
    {
        const auto& st = m.worstBlockStages();
        const int s = st.longestStage();
        std::printf ("  %s %.1f us", StageClock::name (s), st.stageSeconds (s) * 1.0e6);
    }
    std::printf ("\n");
}

// Keeps one render's samples, or compares them with those kept before.
class SampleCheck
{
public:
    // A default-constructed folder means neither --dump nor --compare was given: the object stays
    // inactive, and sink() and finish() do nothing. When a kept file can't be loaded, "kept" stays
    // empty and finish() reports it as holding 0 values.
    SampleCheck (const juce::File& folder, bool compare, const juce::String& name, int expectedSamples)
        : comparing (compare), file (folder.getChildFile (name + ".f32"))
    {
        if (folder == juce::File())
            return;
        active = true;
        if (comparing)
        {
            juce::MemoryBlock data;
            if (file.loadFileAsData (data))
                kept.assign ((const float*) data.getData(), (const float*) data.getData() + data.getSize() / sizeof (float));
        }
        // Two values a frame and some room to spare, so that push_back need not move the store
        // while a render of the expected length runs. 60 s at 48 kHz is 2,880,000 frames, so
        // 5,764,096 floats are reserved.
        samples.reserve ((size_t) expectedSamples * 2 + 4096);
    }

    // The returned function holds a pointer to this object, which must therefore outlive the
    // render that calls it.
    vxm::bench::BlockSink sink()
    {
        if (! active)
            return {};
        return [this] (const juce::AudioBuffer<float>& b, int n)
        {
            // Stored frame by frame, left then right. A mono buffer gives its one channel twice,
            // so the stored layout is two values a frame whatever the buffer has.
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    samples.push_back (b.getSample (juce::jmin (ch, b.getNumChannels() - 1), i));
        };
    }

    // Call once the render is over, as it works on everything the sink collected. A dump is the
    // bare floats with no header, so a comparison needs the same block size and length as the dump
    // had.
    void finish (double sampleRate)
    {
        if (! active)
            return;
        if (! comparing)
        {
            file.getParentDirectory().createDirectory();
            file.replaceWithData (samples.data(), samples.size() * sizeof (float));
            return;
        }
        // Renders of different lengths are not compared value by value; only the two counts are
        // printed.
        if (kept.size() != samples.size())
        {
            std::printf ("    samples: %s holds %zu values, this render %zu\n", file.getFileName().toRawUTF8(), kept.size(),
                         samples.size());
            return;
        }
        double worst = 0.0, peak = 0.0;
        // "first" starts past the last index so that the first difference found replaces it
        // through std::min.
        size_t first = kept.size(), at = 0, differing = 0;
        for (size_t i = 0; i < kept.size(); ++i)
        {
            const double d = std::abs ((double) samples[i] - (double) kept[i]);
            peak = std::max (peak, (double) std::abs (kept[i]));
            // NaN is unequal to itself, so two NaNs at the same place are explicitly let through
            // as equal. The test is by value, so 0.0 and -0.0 also count as identical.
            if (samples[i] != kept[i] && ! (std::isnan (samples[i]) && std::isnan (kept[i])))
            {
                ++differing;
                first = std::min (first, i);
            }
            if (! (d <= worst))
                worst = d, at = i;
        }
        // Indices count single values, two to a frame, so they are halved in whole numbers before
        // becoming time: index 96001 is the right channel of frame 48000, which is 1.0000 s at 48
        // kHz.
        if (differing == 0)
            std::printf ("    samples: identical to %s\n", file.getFileName().toRawUTF8());
        else
            std::printf ("    samples: %zu of %zu differ from %s, first at %.4f s; largest difference %.3g "
                         "(at %.4f s, peak %.3g)\n",
                         differing, kept.size(), file.getFileName().toRawUTF8(), (double) (first / 2) / sampleRate, worst,
                         (double) (at / 2) / sampleRate, peak);
    }

private:
    bool active = false, comparing;
    juce::File file;
    // "samples" is this render and "kept" the one read from disk, which is filled only when
    // comparing.
    std::vector<float> samples, kept;
};

void printHeader (const char* first)
{
    std::printf ("%-12s %14s %10s %10s %10s %11s %9s %8s %9s  %s\n", first, "samples/s", "rt factor", "mean us", "worst us",
                 "deadline us", "worst/dl", "worst at", "its cpu us", "longest stage in the worst block");
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 60.0;
    std::vector<int> blocks;
    int stageBlock = 256;
    bool stages = true;
    int cpu = -1;
    int priority = 80;
    juce::File samplesFolder;
    bool comparing = false;

    for (int i = 1; i < argc; ++i)
    {
        // An option that needs a value but comes last matches no branch below, so it ends in the
        // usage message.
        const bool hasValue = i + 1 < argc;
        if (std::strcmp (argv[i], "--seconds") == 0 && hasValue)
            seconds = std::atof (argv[++i]);
        else if (std::strcmp (argv[i], "--block") == 0 && hasValue)
            blocks.push_back (std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--stage-block") == 0 && hasValue)
            stageBlock = std::atoi (argv[++i]);
        else if (std::strcmp (argv[i], "--no-stages") == 0)
            stages = false;
        else if (std::strcmp (argv[i], "--cpu") == 0 && hasValue)
            cpu = std::atoi (argv[++i]);
        else if (std::strcmp (argv[i], "--priority") == 0 && hasValue)
            priority = std::atoi (argv[++i]);
        else if ((std::strcmp (argv[i], "--dump") == 0 || std::strcmp (argv[i], "--compare") == 0) && hasValue)
        {
            // Read before ++i moves on to the folder's name. Both options set the same two
            // variables, so if both are given the last one decides.
            comparing = std::strcmp (argv[i], "--compare") == 0;
            samplesFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        }
        else
        {
            std::fprintf (stderr,
                          "usage: %s [--seconds S] [--block N]... [--stage-block N] [--no-stages] [--cpu N] [--priority P] "
                          "[--dump DIR | --compare DIR]\n",
                          argv[0]);
            return 2;
        }
    }
    if (blocks.empty())
        blocks = { 64, 256, 1024 };
    // Text that is not a number becomes 0 in atof and is refused here. Writing the test as a
    // negated "greater than" refuses NaN too.
    if (! (seconds > 0.0) || stageBlock < 1 || priority < 0 || priority > 99)
        return 2;
    for (int b : blocks)
        if (b < 1)
            return 2;

    juce::ScopedJuceInitialiser_GUI juce;

    std::string why;
    // Stays empty when no core was asked for or pinning failed; buildScene looks at this to know
    // whether it has to move the thread.
    std::optional<vxm::bench::CorePin> core;
    if (cpu >= 0)
    {
        core.emplace (cpu);
        if (core->pin (why))
            std::printf ("Rendering thread kept on core %d, the recorders' writers and the workers off it\n", cpu);
        else
        {
            std::printf ("Rendering thread NOT kept on core %d: %s\n", cpu, why.c_str());
            core.reset();
        }
    }
    // Each scene starts its writer and worker threads: they start off the core.
    const auto buildScene = [&core] (int sceneBlock)
    {
        // A new thread on Linux inherits the affinity of the one that creates it. This thread
        // therefore leaves the core before the scene is built and returns afterwards; building
        // while pinned would put the scene's threads on the core being measured.
        std::string ignored;
        if (core)
            core->away (ignored);
        auto scene = std::make_unique<vxm::test::FullGraphScene> (rate, sceneBlock);
        if (core)
            core->pin (ignored);
        return scene;
    };
    // A refusal doesn't stop the run: the figures are still taken, and the printed line tells
    // which kind of run they came from.
    if (priority > 0)
    {
        if (vxm::bench::makeThisThreadRealtime (priority, why))
            std::printf ("Rendering thread at real-time priority (SCHED_FIFO %d)\n", priority);
        else
            std::printf ("Rendering thread at normal priority: real-time priority not allowed (%s); "
                         "other programs' work counts in the figures\n",
                         why.c_str());
    }
    else
    {
        std::printf ("Rendering thread at normal priority\n");
    }

    vxm::bench::touchStack();

    std::printf ("Full mix graph, %.0f Hz, %.0f s rendered per block size, recorders recording\n", rate, seconds);
    std::printf ("The meter's own clock reads, %.2f us of CPU a block, are not counted in samples/s and rt factor\n",
                 vxm::bench::RenderMeter::probeCpuSeconds() * 1.0e6);
    printHeader ("block");
    for (int block : blocks)
    {
        // A new scene for each block size, so no run starts from the state another left behind.
        const auto scene = buildScene (block);
        // The block size is part of the name, giving "graph-256.f32" for 256, so each size is
        // compared with its own kept file.
        SampleCheck check (samplesFolder, comparing, "graph-" + juce::String (block), (int) (seconds * rate));
        const auto m = vxm::bench::renderFullGraph (*scene, seconds, check.sink());
        printRow (juce::String (block).toRawUTF8(), m);
        if (m.hasStages())
        {
            const auto& st = m.worstBlockStages();
            std::printf ("    worst block's stages (us):");
            // Stages under 1 us are left out, as this list prints whole microseconds. The means
            // below have one decimal, so their limit is 0.05 us, the least that rounds to 0.1.
            for (int s = 0; s < StageClock::numStages; ++s)
                if (st.stageSeconds (s) >= 1.0e-6)
                    std::printf (" %s %.0f", StageClock::name (s), st.stageSeconds (s) * 1.0e6);
            std::printf ("\n    mean stages (us):");
            for (int s = 0; s < StageClock::numStages; ++s)
                if (m.meanStageSeconds (s) >= 0.05e-6)
                    std::printf (" %s %.1f", StageClock::name (s), m.meanStageSeconds (s) * 1.0e6);
            std::printf ("\n");
        }
        std::printf ("    page faults in the timed blocks: %ld (worst block: %ld); the worst block left its core %ld times\n",
                     m.pageFaults(), m.worstBlockPageFaults(), m.worstBlockContextSwitches());
        std::printf ("    the first %.0f ms, rendered untimed (a device's first callbacks): worst block %.1f us\n",
                     m.leadInSeconds() * 1.0e3, m.leadInWorstSeconds() * 1.0e6);
        check.finish (rate);
        // Output sent to a file or pipe is usually held back in a buffer; flushing shows each
        // block size's figures as soon as they are ready.
        std::fflush (stdout);
    }

    if (stages)
    {
        std::printf ("\nStages alone, block %d, %.0f s each (share: of the stages' sum)\n", stageBlock, seconds);
        printHeader ("stage");
        // Rows can't be printed as the stages finish, because each share needs the sum over all of
        // them.
        std::vector<std::pair<std::string, vxm::bench::RenderMeter>> results;
        double sum = 0.0;
        for (const auto& stage : vxm::bench::graphStages())
        {
            const auto scene = buildScene (stageBlock);
            SampleCheck check (samplesFolder, comparing, juce::String (stage.name) + "-" + juce::String (stageBlock),
                               (int) (seconds * rate));
            results.emplace_back (stage.name, vxm::bench::renderStage (*scene, stage, seconds, check.sink()));
            sum += results.back().second.meanBlockSeconds();
            // finish() prints its verdict now while the table comes later, so the stage's name has
            // to go before it.
            if (comparing)
                std::printf ("%s:\n", stage.name.c_str());
            check.finish (rate);
        }
        for (const auto& [name, m] : results)
        {
            // A stage with a mean of 30 us where the sum is 120 us is labelled 25%. Shares are
            // rounded one by one and may not add up to exactly 100.
            const auto label = juce::String (name) + " " + juce::String (juce::roundToInt (100.0 * m.meanBlockSeconds() / sum)) + "%";
            printRow (label.toRawUTF8(), m);
        }
    }
    return 0;
}
