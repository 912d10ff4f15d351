#pragma once

#include "support/FullGraphScene.h"
#include "support/RenderMeter.h"

#include <functional>
#include <string>
#include <vector>

// The full graph and each of its stages, rendered from the same scene so
// that their figures add up to the whole.
namespace vxm::bench
{
// One stage of the callback, run on the scene's own (configured, moving)
// processors. io holds deck-like audio on entry; the stage works in place.
struct Stage
{
    std::string name;
    std::function<void (vxm::test::FullGraphScene&, juce::AudioBuffer<float>& io, int numSamples)> run;
};

const std::vector<Stage>& graphStages();

// Untimed: sees each rendered block, to keep or compare the samples.
using BlockSink = std::function<void (const juce::AudioBuffer<float>& block, int numSamples)>;

// Renders seconds of the full graph in blocks of blockSize, moving the
// parameters between blocks; only the callbacks are timed.
RenderMeter renderFullGraph (vxm::test::FullGraphScene& scene, double seconds, const BlockSink& sink = {});

// The same for one stage, fed the scene's decks' kind of audio.
RenderMeter renderStage (vxm::test::FullGraphScene& scene, const Stage& stage, double seconds, const BlockSink& sink = {});
} // namespace vxm::bench
