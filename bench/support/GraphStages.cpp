#include "support/GraphStages.h"

#include <chrono>
#include <thread>

namespace vxm::bench
{
namespace
{
// A device's callback thread sleeps between callbacks; a render flat out on
// a real-time thread would be stopped by the kernel's real-time throttling
// (for tens of milliseconds at a time) and starve the recorders' writers.
// Untimed rests keep it well below that share.
class Rests
{
public:
    void afterBlock()
    {
        const auto now = Clock::now();
        if (now - since < std::chrono::milliseconds (40))
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (4));
        since = Clock::now();
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point since = Clock::now();
};

// The first blocks are rendered untimed: a device's first callbacks come
// long before anything is played, and they meet each stage's code and data
// for the first time (code pages mapped, caches and translations cold).
constexpr double leadInSeconds = 0.05;

template <typename Render>
void timeBlock (RenderMeter& meter, juce::int64 done, int block, Render&& render)
{
    if ((double) done >= leadInSeconds * meter.sampleRate())
    {
        meter.begin();
        render();
        meter.end (block);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    render();
    meter.leadIn (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(), block);
}

using Block = juce::dsp::AudioBlock<float>;
using vxm::test::FullGraphScene;

Block blockOf (juce::AudioBuffer<float>& io, int n)
{
    return Block (io.getArrayOfWritePointers(), 2, 0, (size_t) n);
}

void runDeck (FullGraphScene& s, int d, juce::AudioBuffer<float>& io, int n)
{
    auto& e = s.engine();
    io.clear();
    e.deckPlayer (d).getNextAudioBlock (juce::AudioSourceChannelInfo (&io, 0, n));
    e.spinRewind[d].capture (io.getArrayOfReadPointers(), 2, n);
    auto b = blockOf (io, n);
    e.filterSweep[d].process (b);
    e.phaser[d].process (b);
    e.tapeStop[d].process (b);
    e.spinRewind[d].process (b);
}

// Both decks as the graph renders them: their filter sweeps and phasers side
// by side in one pass each. Deck 2 goes through the engine's own deck-2 bus.
void runDecks (FullGraphScene& s, juce::AudioBuffer<float>& io, int n)
{
    auto& e = s.engine();
    auto& two = e.deck2Buffer;
    juce::AudioBuffer<float>* bufs[2] = { &io, &two };
    for (int d = 0; d < 2; ++d)
    {
        auto& buf = *bufs[d];
        buf.clear();
        e.deckPlayer (d).getNextAudioBlock (juce::AudioSourceChannelInfo (&buf, 0, n));
        e.spinRewind[d].capture (buf.getArrayOfReadPointers(), 2, n);
    }
    auto b1 = blockOf (io, n), b2 = blockOf (two, n);
    FilterSweepEffect::processPair (e.filterSweep[0], b1, e.filterSweep[1], b2);
    DeckPhaser::processPair (e.phaser[0], b1, e.phaser[1], b2);
    e.tapeStop[0].process (b1);
    e.spinRewind[0].process (b1);
    e.tapeStop[1].process (b2);
    e.spinRewind[1].process (b2);
}
} // namespace

const std::vector<Stage>& graphStages()
{
    static const std::vector<Stage> stages {
        { "deck1", [] (FullGraphScene& s, juce::AudioBuffer<float>& io, int n) { runDeck (s, 0, io, n); } },
        { "deck2", [] (FullGraphScene& s, juce::AudioBuffer<float>& io, int n) { runDeck (s, 1, io, n); } },
        // Both decks together, as the graph runs them (not part of the sum).
        { "decks", runDecks },
        { "cuePreview", [] (FullGraphScene& s, juce::AudioBuffer<float>& io, int n)
          {
              io.clear();
              s.engine().cuePreviewPlayer.getNextAudioBlock (juce::AudioSourceChannelInfo (&io, 0, n));
          } },
        { "crossover", [] (FullGraphScene& s, juce::AudioBuffer<float>& io, int n)
          { s.engine().crossover.process (io.getArrayOfWritePointers(), 2, 0, n); } },
        { "eq", [] (FullGraphScene& s, juce::AudioBuffer<float>& io, int n)
          {
              auto& eq = s.engine().eq;
              eq.applyPendingCoefficients (false);
              eq.process (io.getArrayOfWritePointers(), 2, 0, n);
          } },
        // The vinyl echo is fed only during stops in the graph; here always.
        { "delays", [] (FullGraphScene& s, juce::AudioBuffer<float>& io, int n)
          {
              auto& e = s.engine();
              auto b = blockOf (io, n);
              e.mainDelay.processInput (b, true, 1.0f);
              e.vinylDelay.processInput (b, false, 1.0f);
              e.sirenEcho.takeTapeCharacterFrom (e.mainDelay);
              e.sirenEcho.processInput (b, false, 0.5f);
              DelayProcessor* const returns[] = { &e.mainDelay, &e.vinylDelay, &e.sirenEcho };
              DelayProcessor::processInOrder (returns, 3, b);
          } },
        { "reverb", [] (FullGraphScene& s, juce::AudioBuffer<float>& io, int n)
          {
              auto& r = s.engine().reverb;
              r.addToInput (io, n, 0.4f);
              r.processStage (io.getArrayOfWritePointers(), 2, 0, n);
          } },
        { "siren", [] (FullGraphScene& s, juce::AudioBuffer<float>& io, int n) { s.engine().siren.renderBlock (io, n); } },
        { "pads", [] (FullGraphScene& s, juce::AudioBuffer<float>& io, int n) { s.engine().samplePlayer.renderBlock (io, n); } },
        // The microphone's costly parts: feedback killer and echo.
        { "mic", [] (FullGraphScene& s, juce::AudioBuffer<float>& io, int n)
          {
              auto& e = s.engine();
              e.feedbackKiller.process (io.getWritePointer (0), n);
              io.copyFrom (1, 0, io, 0, 0, n);
              e.micEcho.takeTapeCharacterFrom (e.mainDelay, true);
              e.micEcho.renderEcho (io, e.inputs.micEchoBuffer, n);
          } },
        { "limiter", [] (FullGraphScene& s, juce::AudioBuffer<float>& io, int n)
          { s.engine().limiter.process (io.getWritePointer (0), io.getWritePointer (1), n); } },
        { "recorders", [] (FullGraphScene& s, juce::AudioBuffer<float>& io, int n)
          {
              auto& e = s.engine();
              e.masterRecorder.pushBlock (io.getArrayOfReadPointers(), n);
              for (auto& r : e.stemRecorders)
                  r.pushBlock (io.getArrayOfReadPointers(), n);
          } },
    };
    return stages;
}

RenderMeter renderFullGraph (FullGraphScene& scene, double seconds, const BlockSink& sink)
{
    const int block = scene.blockSize();
    RenderMeter meter (scene.sampleRate(), block);
    StageClock clock;
    scene.engine().stageClock = &clock;
    meter.watchStages (&clock);
    juce::AudioBuffer<float> out (2, block);
    const auto total = (juce::int64) (seconds * scene.sampleRate());
    Rests rests;
    for (juce::int64 done = 0; done < total; done += block)
    {
        scene.moveParameters (done);
        scene.deliverInput (block);
        out.clear();
        timeBlock (meter, done, block, [&] { scene.renderBlock (out, block); });
        if (sink)
            sink (out, block);
        rests.afterBlock();
    }
    scene.engine().stageClock = nullptr;
    meter.watchStages (nullptr);
    return meter;
}

RenderMeter renderStage (FullGraphScene& scene, const Stage& stage, double seconds, const BlockSink& sink)
{
    const int block = scene.blockSize();
    RenderMeter meter (scene.sampleRate(), block);
    const auto source = vxm::test::makeNoise ((int) scene.sampleRate(), 0.4f, 2, 7);
    juce::AudioBuffer<float> io (2, block);
    const auto total = (juce::int64) (seconds * scene.sampleRate());
    int read = 0;
    Rests rests;
    for (juce::int64 done = 0; done < total; done += block)
    {
        scene.moveParameters (done);
        if (read + block > source.getNumSamples())
            read = 0;
        for (int ch = 0; ch < 2; ++ch)
            io.copyFrom (ch, 0, source, ch, read, block);
        read += block;
        timeBlock (meter, done, block, [&] { stage.run (scene, io, block); });
        if (sink)
            sink (io, block);
        rests.afterBlock();
    }
    return meter;
}
} // namespace vxm::bench
