#include "engine/CueOutputManager.h"
#include "engine/SessionRecorder.h"

#include <benchmark/benchmark.h>

// Audio-thread cost of queuing one 256-frame block for a running recording.
// Each run stays below the queue's two seconds, so no block is dropped.
static void recorderPushBlock (benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("vexmoor-bench", "", false);
    folder.createDirectory();

    juce::AudioBuffer<float> block (2, 256);
    for (int i = 0; i < 256; ++i)
        for (int ch = 0; ch < 2; ++ch)
            block.setSample (ch, i, 0.001f * (float) (i - 128));

    SessionRecorder rec;
    if (! rec.start (folder.getChildFile ("bench.wav").getFullPathName(), 0, 48000.0))
    {
        state.SkipWithError (rec.getErrorMessage().toRawUTF8());
        return;
    }
    for (auto _ : state)
        rec.pushBlock (block.getArrayOfReadPointers(), 256);
    rec.stop();
    folder.deleteRecursively();
    state.SetItemsProcessed (state.iterations() * 256);
}
BENCHMARK (recorderPushBlock)->Iterations (360)->Repetitions (30)->ReportAggregatesOnly (true);

// Cue hand-over: the engine queues a 256-frame block, the device plays one.
static void cueBlockRoundTrip (benchmark::State& state)
{
    CueOutputManager cue;
    cue.prepareEngine (48000.0, 256);
    cue.prepareDevice (44100.0, 256);
    juce::AudioBuffer<float> block (2, 256), out (2, 256);
    for (int i = 0; i < 256; ++i)
        for (int ch = 0; ch < 2; ++ch)
            block.setSample (ch, i, 0.001f * (float) (i - 128));

    for (int i = 0; i < 16; ++i)
        cue.pushBlock (block, 256);
    for (auto _ : state)
    {
        cue.pushBlock (block, 256);
        cue.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2, 235, {});
        benchmark::DoNotOptimize (out.getReadPointer (0)[0]);
    }
    state.SetItemsProcessed (state.iterations() * 256);
}
BENCHMARK (cueBlockRoundTrip);
