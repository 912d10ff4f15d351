/*
 * The cue output is driven from both its ends: pushBlock stands for the engine and
 * audioDeviceIOCallbackWithContext for the sound device, with CueOutputManager queuing and
 * resampling in between. The resampler tests run both ends on one thread with computed clocks,
 * preparing both before any audio moves, so each run is repeatable. The engine tests render
 * through EngineHarness to check split mode, the external device and real-time behaviour. The last
 * test plays through real JACK devices and is skipped, or fails in CI, when there is no server.
 */
#include "engine/CueOutputManager.h"
#include "support/EngineHarness.h"
#include "support/Requirements.h"
#include "support/Fixtures.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using vxm::test::TempFolder;

namespace
{
// Drives the cue manager offline: the engine pushes blocks of a sine on its
// clock, the device pulls blocks on its own, in time order.
struct CueRun
{
    // The test table fills these fields by position, so their order matters.
    double engineRate = 48000.0;
    int engineBlock = 256;
    double deviceRate = 48000.0;
    int deviceBlock = 256;
    double drift = 0.0; // how much faster the engine's clock runs
    double seconds = 10.0;
};

// Left carries the sine and right its negative. The result holds all that the device pulled,
// including the silence before the cue starts.
juce::AudioBuffer<float> runCue (CueOutputManager& cue, const CueRun& run, double frequency = 1000.0,
                                 float amplitude = 0.5f)
{
    cue.prepareEngine (run.engineRate, run.engineBlock);
    cue.prepareDevice (run.deviceRate, run.deviceBlock);

    // Only whole device blocks are pulled: 10 s at 48 kHz in blocks of 333 is 1441 blocks, or
    // 479853 samples.
    const int deviceBlocks = (int) (run.seconds * run.deviceRate / run.deviceBlock);
    juce::AudioBuffer<float> out (2, deviceBlocks * run.deviceBlock);
    juce::AudioBuffer<float> block (2, run.engineBlock);
    // A faster engine clock shortens the time between pushes: with a drift of 0.0005, 256 samples
    // at 48 kHz take about 5.331 ms instead of 5.333 ms.
    const double enginePeriod = run.engineBlock / (run.engineRate * (1.0 + run.drift));
    const double devicePeriod = run.deviceBlock / run.deviceRate;

    // The phase comes from this running count, so the sine has no jump between blocks and no error
    // builds up over a long run.
    juce::int64 engineSample = 0;
    int pushed = 0, pulled = 0;
    while (pulled < deviceBlocks)
    {
        // The side whose next block is due first goes next, and a tie goes to the engine, so a
        // push always comes before the first pull. With 512 at 44.1 kHz against 480 at 48 kHz the
        // periods are 11.61 and 10 ms: push at 0, pull at 0, pull at 10, push at 11.61.
        if (pushed * enginePeriod <= pulled * devicePeriod)
        {
            for (int i = 0; i < run.engineBlock; ++i, ++engineSample)
            {
                // Uses the nominal rate without the drift. A fast engine clock therefore has to
                // show at the device as a higher pitch, 1000.5 Hz for a drift of 0.0005.
                const auto v = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency
                                                             * (double) engineSample / run.engineRate);
                block.setSample (0, i, v);
                block.setSample (1, i, -v);
            }
            cue.pushBlock (block, run.engineBlock);
            ++pushed;
        }
        else
        {
            // The device writes straight into the result, one block after the other.
            float* outs[2] = { out.getWritePointer (0, pulled * run.deviceBlock),
                               out.getWritePointer (1, pulled * run.deviceBlock) };
            cue.audioDeviceIOCallbackWithContext (nullptr, 0, outs, 2, run.deviceBlock, {});
            ++pulled;
        }
    }
    return out;
}

// Looks for the first sample of the left channel that is not exactly 0 and gives -1 for silence. A
// sine starts at 0, so its onset is found one sample late.
int firstSound (const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample (0, i) != 0.0f)
            return i;
    return -1;
}

// The smallest RMS over 5 ms windows: a gap shows as a silent window.
float quietestWindow (const juce::AudioBuffer<float>& b, int start, int end, double rate)
{
    // 240 samples at 48 kHz, five whole periods of a 1 kHz sine, so the RMS of an unbroken tone
    // hardly varies between windows. A rest shorter than a window is left out, and a range without
    // a full window gives 1.
    const int w = (int) (0.005 * rate);
    float lowest = 1.0f;
    for (int i = start; i + w <= end; i += w)
        lowest = juce::jmin (lowest, vxm::test::rms (b, 0, i, w));
    return lowest;
}

// Copies the samples. The range must lie within the source.
juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& b, int start, int num)
{
    juce::AudioBuffer<float> s (b.getNumChannels(), num);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        s.copyFrom (ch, 0, b, ch, start, num);
    return s;
}
} // namespace

//==============================================================================
TEST (CueResampler, PlaysAtThePitchOfTheEngineWithoutGapsAcrossRatesBlocksAndDrift)
{
    // Equal clocks come first, then rate changes up and down, an odd block size, and drift both
    // ways. In the 60 s runs the clocks part by 1440 samples, more than the largest block used, so
    // drift has time to show.
    const CueRun runs[] = {
        { 48000.0, 256, 48000.0, 256, 0.0, 10.0 },
        { 44100.0, 512, 48000.0, 480, 0.0, 10.0 },
        { 48000.0, 256, 44100.0, 1024, 0.0, 10.0 },
        { 96000.0, 128, 48000.0, 333, 0.0, 10.0 },
        { 48000.0, 256, 48000.0, 1024, 0.0005, 60.0 },
        { 48000.0, 1024, 48000.0, 64, -0.0005, 60.0 },
    };
    for (const auto& run : runs)
    {
        SCOPED_TRACE (juce::String (run.engineRate) + "/" + juce::String (run.engineBlock) + " -> "
                      + juce::String (run.deviceRate) + "/" + juce::String (run.deviceBlock) + " drift "
                      + juce::String (run.drift));
        CueOutputManager cue;
        // Unity gain keeps the amplitude at 0.5, on which the limits below are based.
        cue.gain.store (1.0f);
        const auto out = runCue (cue, run);

        const int start = firstSound (out);
        ASSERT_GE (start, 0);
        EXPECT_LT (start, (int) (0.1 * run.deviceRate)); // starts within 100 ms
        EXPECT_EQ (cue.underruns.load(), 0u);
        EXPECT_EQ (cue.overruns.load(), 0u);

        const int end = out.getNumSamples();
        // An unbroken sine has an RMS of about 0.354. A window falls below 0.3 once some 28
        // percent of it is silent, so a gap of about 1.4 ms within one window is caught. The first
        // 64 samples are left out to keep the onset from counting.
        EXPECT_GT (quietestWindow (out, start + 64, end, run.deviceRate), 0.3f);
        // Pitch and level are taken at the end of the run, where errors that grow with time would
        // be largest.
        const auto lastSecond = slice (out, end - (int) run.deviceRate, (int) run.deviceRate);
        EXPECT_NEAR (vxm::test::estimateFrequency (lastSecond, 0, run.deviceRate), 1000.0 * (1.0 + run.drift), 2.0);
        // No click: no step larger than the sine's own steepest one.
        const double steepest = 0.5 * juce::MathConstants<double>::twoPi * 1000.0 * (1.0 + run.drift) / run.deviceRate;
        // At 48 kHz the steepest step is about 0.065. The 5 percent margin leaves room for small
        // resampling errors but not for a jump between blocks.
        EXPECT_LT (vxm::test::largestStep (slice (out, start + 64, end - start - 64), 0), steepest * 1.05);
        EXPECT_NEAR (vxm::test::rms (lastSecond, 0), 0.5 / std::sqrt (2.0), 0.01);
    }
}

TEST (CueResampler, EqualClocksCopyTheCueExactlyTimesTheGain)
{
    CueOutputManager cue;
    cue.gain.store (0.8f);
    const auto noise = vxm::test::makeNoise (48000, 0.5f, 2, 3);
    cue.prepareEngine (48000.0, 256);
    // One device block is two engine blocks, so two pushes before each pull keep supply and demand
    // equal.
    cue.prepareDevice (48000.0, 512);

    juce::AudioBuffer<float> out (2, 48000);
    juce::AudioBuffer<float> block (2, 256);
    int pushed = 0;
    for (int d = 0; d + 512 <= out.getNumSamples(); d += 512)
    {
        for (int k = 0; k < 2 && pushed + 256 <= noise.getNumSamples(); ++k, pushed += 256)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, noise, ch, pushed, 256);
            cue.pushBlock (block, 256);
        }
        float* outs[2] = { out.getWritePointer (0, d), out.getWritePointer (1, d) };
        cue.audioDeviceIOCallbackWithContext (nullptr, 0, outs, 2, 512, {});
    }

    // The noise starts at once, so the first sample that is not 0 marks the delay through the
    // queue. It must be above 0, as the output begins with silence.
    const int delay = firstSound (out);
    ASSERT_GT (delay, 0);
    // 93 pulls fill 47616 samples, so 40000 stays well within what was played. Exact equality
    // means that equal rates must pass the samples on without interpolating, whatever the delay.
    for (int i = delay; i < 40000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (out.getSample (ch, i), 0.8f * noise.getSample (ch, i - delay)) << i;
    EXPECT_EQ (cue.underruns.load(), 0u);
}

TEST (CueResampler, SilentUntilFedAndAfterTheEngineStops)
{
    CueOutputManager cue;
    cue.prepareEngine (48000.0, 256);
    cue.prepareDevice (48000.0, 256);
    juce::AudioBuffer<float> out (3, 256);
    auto pull = [&] (int numOutputs)
    {
        out.clear();
        // Filled with a level other than 0, so silence afterwards can only come from the callback
        // clearing the channels.
        for (int ch = 0; ch < 3; ++ch)
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.25f, 256);
        cue.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), numOutputs, 256, {});
        // Peaks are never negative, so the sum is 0 only if all the channels asked for are silent.
        float sum = 0.0f;
        for (int ch = 0; ch < numOutputs; ++ch)
            sum += out.getMagnitude (ch, 0, 256);
        return sum;
    };

    // Nothing queued: every output channel cleared, also with one channel.
    EXPECT_EQ (pull (3), 0.0f);
    EXPECT_EQ (pull (1), 0.0f);

    const auto tone = vxm::test::makeSine (1000.0, 48000.0, 256, 0.5f);
    // Six blocks go in before any is pulled, so playback has a reserve to start from.
    for (int i = 0; i < 6; ++i)
        cue.pushBlock (tone, 256);
    float heard = 0.0f;
    for (int i = 0; i < 8; ++i)
        heard += pull (2);
    EXPECT_GT (heard, 0.0f);

    // The engine stops: the queue runs dry once and the device falls silent.
    for (int i = 0; i < 20; ++i)
        pull (2);
    // Running dry counts once and not again for each silent block after it. The pulls before the
    // first push count nothing either, or the total would be higher.
    EXPECT_EQ (cue.underruns.load(), 1u);
    EXPECT_EQ (pull (2), 0.0f);
}

//==============================================================================
namespace
{
// Left a sine, right silent: the fold to mono shows.
juce::AudioBuffer<float> leftOnlySine (double rate)
{
    // One second of tone. Folding it to mono halves the level, as the silent right side is
    // averaged in.
    auto b = vxm::test::makeSine (440.0, rate, (int) rate, 0.4f);
    b.clear (1, 0, b.getNumSamples());
    return b;
}
} // namespace

TEST (CueEngine, SplitPutsMonoMasterLeftAndMonoCueRightWhileRecordingsStayStereo)
{
    TempFolder tmp;
    vxm::test::EngineHarness h (48000, 256);
    ASSERT_TRUE (vxm::test::playOnDeck1 (h, tmp, leftOnlySine (48000)));
    // The call returns false although the mode is taken, as the split flag on the next line shows.
    EXPECT_FALSE (h->setCueMode (1));
    EXPECT_TRUE (h->splitMode.load());
    // Decks count from 0 here, so this cues deck 1.
    h->setCueDeck (0, true);
    // Started before the first block is rendered, so sample i of the file belongs to sample i of
    // the output. The comparison below depends on this.
    ASSERT_TRUE (h->masterRecorder.start (tmp.file ("set.wav").getFullPathName(), 0, 48000.0));

    const int blocks = 40;
    juce::AudioBuffer<float> out (2, blocks * 256), cue (2, blocks * 256);
    for (int b = 0; b < blocks; ++b)
    {
        const auto& block = h.renderBlock();
        for (int ch = 0; ch < 2; ++ch)
        {
            out.copyFrom (ch, b * 256, block, ch, 0, 256);
            // Copied after each render, while the buffer still belongs to the block just made.
            cue.copyFrom (ch, b * 256, h->cueBuffer, ch, 0, 256);
        }
    }
    // The file has to be finished before it is read back.
    h->masterRecorder.stop();

    juce::AudioBuffer<float> rec (2, out.getNumSamples());
    {
        juce::WavAudioFormat wav;
        // The reader takes over the stream, and the final true has the stream deleted if the file
        // cannot be opened as WAV.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (tmp.file ("set.wav").createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        // Equal lengths mean that no block was lost, so both can be compared with the same index.
        ASSERT_EQ ((int) reader->lengthInSamples, out.getNumSamples());
        reader->read (&rec, 0, rec.getNumSamples(), 0, true, true);
    }

    // The recording holds the stereo master: sound left, none right.
    EXPECT_GT (vxm::test::rms (rec, 0), 0.2f);
    EXPECT_LT (vxm::test::rms (rec, 1), 1.0e-4f);
    // Left is the mono master, right the mono cue.
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        // The master has been through a file and back, hence the small tolerance. The cue comes
        // straight from the engine's buffer and must match exactly.
        ASSERT_NEAR (out.getSample (0, i), 0.5f * (rec.getSample (0, i) + rec.getSample (1, i)), 1.0e-6f) << i;
        ASSERT_EQ (out.getSample (1, i), 0.5f * (cue.getSample (0, i) + cue.getSample (1, i))) << i;
    }
    // ... and the cue is deck 1 at the cue level 0.8.
    const float deckMonoRms = 0.5f * 0.4f / std::sqrt (2.0f);
    // Half of 0.4 as an RMS is about 0.141, and 0.8 of that is 0.113. The first 4800 samples are
    // skipped to leave the start of playback out.
    EXPECT_NEAR (vxm::test::rms (out, 1, 4800), 0.8f * deckMonoRms, 0.01f);
}

TEST (CueEngine, ExtDeviceCarriesTheCueIndependentOfTheMasterAndSilenceWhenNothingIsCued)
{
    TempFolder tmp;
    vxm::test::EngineHarness h (48000, 256);
    ASSERT_TRUE (vxm::test::playOnDeck1 (h, tmp, leftOnlySine (48000)));
    h->cueOutput.prepareDevice (48000.0, 256);
    h->cueOutput.open.store (true); // as if a device had been opened
    EXPECT_FALSE (h->setCueMode (2));
    EXPECT_FALSE (h->splitMode.load());
    // With the master at 0, anything heard on the device must have come by the cue path.
    h->masterVolume.store (0.0f);

    juce::AudioBuffer<float> device (2, 256);
    // Each block is rendered before the device pulls, so the queue is always fed first. The result
    // pairs what the device played with what the main output played.
    auto renderAndPull = [&] (int blocks)
    {
        juce::AudioBuffer<float> heard (2, blocks * 256), main (2, blocks * 256);
        for (int b = 0; b < blocks; ++b)
        {
            const auto& block = h.renderBlock();
            for (int ch = 0; ch < 2; ++ch)
                main.copyFrom (ch, b * 256, block, ch, 0, 256);
            h->cueOutput.audioDeviceIOCallbackWithContext (nullptr, 0, device.getArrayOfWritePointers(), 2, 256, {});
            for (int ch = 0; ch < 2; ++ch)
                heard.copyFrom (ch, b * 256, device, ch, 0, 256);
        }
        return std::make_pair (heard, main);
    };

    // Deck 2 goes first, so that cueing deck 1 has something to clear.
    h->setCueDeck (1, true);
    h->setCueDeck (0, true); // cueing deck 1 clears deck 2
    EXPECT_FALSE (h->cueDeck[1].load());
    auto [heard, main] = renderAndPull (60);
    EXPECT_EQ (main.getMagnitude (0, 4800, main.getNumSamples() - 4800), 0.0f); // master turned down
    // Device gain 0.8 x cue level 0.8 x the deck's left channel; stereo as cued.
    EXPECT_NEAR (vxm::test::rms (heard, 0, 4800), 0.8f * 0.8f * 0.4f / std::sqrt (2.0f), 0.01f);
    // The right side stays silent, so the device gets the cue in stereo and not folded to mono as
    // in split mode.
    EXPECT_LT (vxm::test::rms (heard, 1, 4800), 1.0e-6f);

    // The flag is cleared while the deck still has tone left: both renders take 100 blocks, or
    // 25600 of its 48000 samples. The silence below thus comes from the cue being off.
    h->cueDeck[0].store (false);
    auto [quiet, unused] = renderAndPull (40);
    // What was already queued may still play out during the first 4800 samples.
    EXPECT_EQ (quiet.getMagnitude (0, 4800, quiet.getNumSamples() - 4800), 0.0f);

}

TEST (CueEngine, QueuingForTheDeviceTakesNothingFromTheAudioThread)
{
    vxm::test::EngineHarness h (48000, 256);
    h->cueOutput.prepareDevice (48000.0, 256);
    h->cueOutput.open.store (true);
    h->setCueMode (2);
    h->setCueDeck (0, true);
    // One block goes ahead of the guard, so that work done only the first time is not counted.
    h.renderBlock();

    // Rendering and queuing 20 blocks must neither allocate nor lock, since the engine does this
    // on the audio thread, where waiting would cause dropouts.
    vxm::test::RealtimeGuard guard;
    for (int b = 0; b < 20; ++b)
        h.renderBlock();
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}

//==============================================================================
namespace
{
// Keeps what the cue device played, for the test thread to read.
class TappedCue : public CueOutputManager
{
public:
    // Room for 2 s of one channel at 48 kHz, so the test thread may fall behind for a while.
    TappedCue() : heard (96000) {}
    // Stop the device before the tap goes away.
    ~TappedCue() override { outputDevices.closeAudioDevice(); }

    void audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out, int numOut,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& c) override
    {
        // The base class fills the output first, so the tap gets just what the device plays, gain
        // included.
        CueOutputManager::audioDeviceIOCallbackWithContext (in, numIn, out, numOut, numSamples, c);
        if (numOut > 0 && out[0] != nullptr)
            heard.push (out[0], (size_t) numSamples);
    }

    // The device callback is the one writer and the test thread the one reader, as a ring of this
    // kind requires.
    vxm::SpscRing<float> heard;
};

// Stands in for the main device: a second client playing a sine into the cue.
class SineIntoCue : public juce::AudioIODeviceCallback
{
public:
    explicit SineIntoCue (CueOutputManager& c) : cue (c) {}

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        rate = device->getCurrentSampleRate();
        // Twice the device's block size, reserved before the callbacks start, so the audio thread
        // need not allocate.
        block.setSize (2, juce::jmax (1, device->getCurrentBufferSizeSamples()) * 2);
    }
    void audioDeviceStopped() override {}

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* out, int numOut, int n,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        // This client stays silent on its own outputs; its sine goes to the cue alone.
        for (int ch = 0; ch < numOut; ++ch)
            if (out[ch] != nullptr)
                juce::FloatVectorOperations::clear (out[ch], n);
        // A block larger than the reserve is skipped whole, and the phase stays where it was.
        if (n > block.getNumSamples())
            return;
        for (int i = 0; i < n; ++i)
        {
            const auto v = 0.5f * (float) std::sin (phase);
            block.setSample (0, i, v);
            block.setSample (1, i, v);
            // The phase carries on from block to block and is wrapped at a full turn, which keeps
            // it small and its precision even.
            phase = std::fmod (phase + juce::MathConstants<double>::twoPi * 997.0 / rate, juce::MathConstants<double>::twoPi);
        }
        cue.pushBlock (block, n);
    }

    // Held by reference, so the cue must outlive this client.
    CueOutputManager& cue;
    juce::AudioBuffer<float> block;
    double rate = 48000.0;
    double phase = 0.0;
};
} // namespace

TEST (CueDevice, ASecondJackClientAtTheEngineRatePlaysTheCueWithoutGaps)
{
    // Declared so that the engine side stops first and the cue last.
    TappedCue cue;
    SineIntoCue source (cue);
    juce::AudioDeviceManager engineSide;
    engineSide.initialise (0, 2, nullptr, false);
    engineSide.setCurrentAudioDeviceType ("JACK", true);
    auto* engineDevice = engineSide.getCurrentAudioDevice();
    if (engineDevice == nullptr || engineSide.getCurrentAudioDeviceType() != "JACK")
        VXM_SKIP_OR_FAIL_IN_CI ("no JACK server");

    cue.initialiseOnce();
    cue.outputDevices.setCurrentAudioDeviceType ("JACK", true);
    const auto names = cue.getOutputDeviceNames();
    ASSERT_FALSE (names.isEmpty());

    // An unknown name gives an error text and leaves the cue closed, and a proper open must still
    // work afterwards.
    EXPECT_TRUE (cue.openDevice ("No Such Device").isNotEmpty());
    EXPECT_FALSE (cue.isOpen());

    const double rate = engineDevice->getCurrentSampleRate();
    // The engine side is prepared before the device opens, so the engine's rate is known when the
    // device starts to pull.
    cue.prepareEngine (rate, engineDevice->getCurrentBufferSizeSamples());
    ASSERT_EQ (cue.openDevice (names[0]), juce::String());
    ASSERT_TRUE (cue.isOpen());
    ASSERT_NE (cue.outputDevices.getCurrentAudioDevice(), nullptr);
    // Equal rates, so the cue should come through at its own pitch.
    EXPECT_EQ (cue.outputDevices.getCurrentAudioDevice()->getCurrentSampleRate(), rate);
    // Attached last: the sine only starts once the cue device is open to play it.
    engineSide.addAudioCallback (&source);

    // Wait for sound, then take 0.5 s of what the cue device played.
    std::vector<float> heard;
    const int wanted = (int) (0.5 * rate);
    // A deadline, so that a device that never plays fails the test instead of hanging it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (8);
    float chunk[1024];
    while ((int) heard.size() < wanted && std::chrono::steady_clock::now() < until)
    {
        const auto n = cue.heard.pop (chunk, 1024);
        // Zeros are dropped only until the first sound. Later ones are kept, as they are the gaps
        // this test looks for.
        for (size_t i = 0; i < n; ++i)
            if (! heard.empty() || chunk[i] != 0.0f)
                heard.push_back (chunk[i]);
        // JACK devices learn of their connections through the message loop.
        if (n == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    // Read before anything is closed, so that stopping the engine side cannot add underruns to the
    // count.
    const auto underruns = cue.underruns.load();
    // Cycles a loaded machine made the dummy driver miss reach both clients.
    const int xruns = juce::jmax (engineDevice->getXRunCount(),
                                  cue.outputDevices.getCurrentAudioDevice()->getXRunCount());
    // The source is detached before its device closes, and both happen before the checks, which
    // may leave the test early.
    engineSide.removeAudioCallback (&source);
    engineSide.closeAudioDevice();

    ASSERT_GE ((int) heard.size(), wanted);
    juce::AudioBuffer<float> b (1, wanted);
    b.copyFrom (0, 0, heard.data(), wanted);
    // The strict checks for gaps and clicks apply only if neither client missed a cycle.
    if (xruns == 0)
    {
        EXPECT_EQ (underruns, 0u);
        // The amplitude is the cue's gain of 0.8 times the sine's 0.5. At 48 kHz the steepest step
        // is about 0.052.
        const double steepest = 0.8 * 0.5 * juce::MathConstants<double>::twoPi * 997.0 / rate;
        EXPECT_LT (vxm::test::largestStep (b, 0), steepest * 1.05);
        // The unbroken tone has an RMS of about 0.283, so a window has to be about half silent to
        // fall below 0.2.
        EXPECT_GT (quietestWindow (b, 64, wanted, rate), 0.2f);
    }
    else
    {
        // With driver overruns a few gaps are allowed, at most two for each.
        EXPECT_LE (underruns, 2u * (unsigned) xruns) << xruns << " driver overruns";
    }
    // The pitch must hold in either case, with a tolerance for short gaps.
    EXPECT_NEAR (vxm::test::estimateFrequency (b, 0, rate), 997.0, 3.0);
}
