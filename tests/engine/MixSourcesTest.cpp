/*
 * Plays one source of the mix at a time through a fresh engine and checks that it is loud enough
 * on a chosen master channel. A table of Source entries says how to start the source, what to do
 * to it after a while, and which window of the output to measure. MixRig owns the rendering and,
 * ahead of a callback, feeds the fake input device and the radio ring with as many frames as that
 * callback will use. The test runs the whole table at three block sizes: start, render playFirst,
 * press, render again, then measure only the end of that second render.
 */
#include "engine/InputTestSupport.h"
#include "support/DeviceRender.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace vxm::test;

namespace
{
constexpr double rate = 48000.0;
// RMS of a sine with amplitude 0.5, about 0.354. The table's limits are fractions of it, so 0.9f *
// toneRms asks for about 0.318.
constexpr float toneRms = 0.5f / 1.41421356f;

// One source of the mix switched on alone, then perhaps something done to it
// ("the press"), and where on the master it must show.
struct Source
{
    const char* name;
    std::function<void (AudioEngine&)> start;
    // May be empty. The test checks before calling, since calling an empty std::function throws.
    std::function<void (AudioEngine&)> press;
    double from, length; // seconds after the press
    int channel;         // master channel looked at
    float minimumRms;
    double playFirst = 0.5; // seconds before the press: a spin-back reads back that far
};

class MixRig
{
public:
    explicit MixRig (int block)
        : r (rate, block),
          inputType (installFakeInputs (r->inputCapture.captureDeviceManager)),
          inputAudio (8, (int) (3 * rate))
    {
        // Every input channel carries its own tone.
        for (int ch = 0; ch < 8; ++ch)
        {
            // Channel 0 carries 600 Hz, channel 4 1000 Hz and channel 7 1300 Hz, all at amplitude
            // 0.5, so their levels compare with toneRms.
            const auto tone = makeSine (600.0 + 100.0 * ch, rate, inputAudio.getNumSamples(), 0.5f, 1);
            inputAudio.copyFrom (ch, 0, tone, 0, 0, inputAudio.getNumSamples());
        }
        // The lambda keeps this, so a rig must stay where it was built; a copy would go on feeding
        // the first one.
        r.beforeCallback = [this] (int n)
        {
            if (auto* device = inputType.current)
            {
                // Starts over before a block would run past the end. With 1024 frames, 140 blocks
                // fit into the 144000 samples and the last 640 are skipped.
                if (inputRead + n > inputAudio.getNumSamples())
                    inputRead = 0;
                device->deliver (inputAudio, inputRead, n);
                inputRead += n;
            }
            if (r->radioMode.load())
                pushRadio (n);
        };
    }

    void pushRadio (int frames)
    {
        std::vector<RadioStreamer::Frame> f ((size_t) frames);
        for (auto& frame : f)
        {
            // radioFrames counts on across calls, so the sine has no phase jump where one push
            // ends and the next begins.
            const auto v = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * radioFrames++ / rate);
            frame = { v, v };
        }
        r->radio.ring.push (f.data(), f.size());
    }

    // Must stay declared before inputType: members are initialised in this order, and
    // installFakeInputs needs the engine inside r.
    DeviceRender r;
    FakeCaptureType& inputType;
    juce::AudioBuffer<float> inputAudio;
    int inputRead = 0;
    juce::int64 radioFrames = 0;
};
} // namespace

// Each source of the mix alone, rendered as the output device renders (whole
// device buffers through the engine's source player), shows on the master.
TEST (MixSources, EachSourceAloneReachesTheMasterInWholeDeviceBuffers)
{
    TempFolder folder;
    // Four seconds outlast the longest entries, which play for 2 s and are then measured until
    // 0.85 s after the press.
    ASSERT_TRUE (writeAudioFile (folder.file ("tone.wav"), makeSine (1000.0, rate, (int) (4 * rate)), rate, 24));
    const auto tone = [&folder] { return folder.file ("tone.wav"); };
    auto playDeck = [tone] (AudioEngine& e, int deck)
    {
        // ASSERT_TRUE leaves only this lambda. After a failed load the deck is not started and the
        // test itself carries on to the level check.
        ASSERT_TRUE (e.deckPlayer (deck).loadFile (tone()));
        deck == 0 ? e.playDeck1() : e.playDeck2();
    };
    auto deck1 = [playDeck] (AudioEngine& e) { playDeck (e, 0); };
    auto deck2 = [playDeck] (AudioEngine& e) { playDeck (e, 1); };
    // The press for the effect returns: with the deck held, what is measured afterwards is what
    // the delay or reverb still gives back.
    auto silenceDeck1 = [] (AudioEngine& e) { e.deck1Player.stopHold.store (true); };

    const Source sources[] = {
        { "deck 1", deck1, {}, 0.0, 0.3, 0, 0.9f * toneRms },
        { "deck 2", deck2, {}, 0.0, 0.3, 0, 0.9f * toneRms },
        { "deck 1 spin-back", deck1, [] (AudioEngine& e) { e.startSpinBack (0); }, 0.01, 0.3, 0, 0.9f * toneRms, 2.0 },
        { "deck 2 spin-back", deck2, [] (AudioEngine& e) { e.startSpinBack (1); }, 0.01, 0.3, 0, 0.9f * toneRms, 2.0 },
        { "deck 1 tape stop", deck1, [] (AudioEngine& e) { e.startTapeStop (0); }, 0.0, 0.3, 0, 0.4f * toneRms },
        { "deck 1 spin-back on the split cue",
          [deck1] (AudioEngine& e)
          {
              deck1 (e);
              e.setCueDeck (0, true);
              e.setCueMode (1);
          },
          [] (AudioEngine& e) { e.startSpinBack (0); }, 0.01, 0.3, 1, 0.7f * toneRms, 2.0 },
        { "deck 1 spin-back echoed by the main delay",
          [deck1] (AudioEngine& e)
          {
              deck1 (e);
              // Turned off so that it cannot supply the echo this entry expects from the main
              // delay. The vinyl echo entry below leaves the setting alone.
              e.rewindDelayOn.store (false);
          },
          [] (AudioEngine& e)
          {
              // The send is opened before the spin-back starts, so the delay receives it from its
              // first block. Start and release follow each other with no rendering between them.
              e.mainDelay.send1.store (true);
              e.startSpinBack (0);
              e.releaseSpinBack (0);
          },
          0.6, 0.25, 0, 0.03f, 2.0 },
        { "deck 1 spin-back echoed by the vinyl echo", deck1,
          [] (AudioEngine& e)
          {
              e.startSpinBack (0);
              e.releaseSpinBack (0);
          },
          0.6, 0.25, 0, 0.03f, 2.0 },
        { "main delay return",
          [deck1] (AudioEngine& e)
          {
              deck1 (e);
              // The send is on from the start, so the delay takes in half a second of tone before
              // the deck is silenced.
              e.mainDelay.send1.store (true);
          },
          silenceDeck1, 0.05, 0.25, 0, 0.1f },
        { "reverb return",
          [deck1] (AudioEngine& e)
          {
              deck1 (e);
              e.reverb.deck1SendOn.store (true);
          },
          silenceDeck1, 0.02, 0.25, 0, 0.05f },
        { "cue preview on the split cue",
          [tone] (AudioEngine& e)
          {
              ASSERT_TRUE (e.cuePreviewPlayer.loadFile (tone()));
              e.cuePreviewPlayer.play();
              e.cuePreview.store (true);
              e.setCueMode (1);
          },
          {}, 0.0, 0.3, 1, 0.7f * toneRms },
        { "siren", [] (AudioEngine& e) { e.siren.trigger(); }, {}, 0.0, 0.3, 0, 0.1f },
        { "sample pad",
          [tone] (AudioEngine& e)
          {
              ASSERT_TRUE (e.samplePlayer.loadFile (0, tone()));
              e.samplePlayer.pads[0].loop.store (true);
              e.samplePlayer.startPad (0);
          },
          {}, 0.0, 0.3, 0, 0.3f * toneRms },
        { "microphone",
          [] (AudioEngine& e)
          {
              e.selectInputDevice ("Fake Eight");
              e.inputs.micChannel.store (4);
              e.setMicEnabled (true);
          },
          {}, 0.0, 0.3, 0, 0.3f * toneRms },
        { "line 1 through deck 1",
          [] (AudioEngine& e)
          {
              e.selectInputDevice ("Fake Eight");
              e.setLine1Enabled (true);
          },
          {}, 0.0, 0.3, 0, 0.9f * toneRms },
        { "line 2 through deck 1",
          [] (AudioEngine& e)
          {
              e.selectInputDevice ("Fake Eight");
              e.setLine2Enabled (true);
          },
          {}, 0.0, 0.3, 1, 0.9f * toneRms },
        { "radio on deck 1",
          [] (AudioEngine& e)
          {
              // No stream is opened here, so the flag is set by hand; the radio deck stays silent
              // without it. The limit of 0.6 leaves room for the 0.7 the deck applies to radio
              // frames.
              e.radio.audioStarted.store (true);
              e.radioMode.store (true);
          },
          {}, 0.0, 0.3, 0, 0.6f * toneRms },
    };

    for (int block : { 64, 256, 1024 })
    {
        for (const auto& source : sources)
        {
            SCOPED_TRACE (juce::String (source.name) + ", block " + juce::String (block));
            // A new engine for every entry and block size, so no tail, send or cue setting carries
            // over from the entry before.
            MixRig rig (block);
            auto& e = rig.r.engine();
            // Gives the ring a lead of 9600 frames before the first callback. The entry is
            // recognised by its name, so a renamed one would lose the lead.
            if (juce::String (source.name).contains ("radio"))
                rig.pushRadio ((int) (0.2 * rate));
            source.start (e);
            rig.r.renderSeconds (source.playFirst);
            if (source.press)
                source.press (e);
            // The linear-phase crossover and the limiter delay the decks.
            const int from = (int) (source.from * rate) + CrossoverProcessor::firDelay + e.limiter.getLookahead();
            const int length = (int) (source.length * rate);
            // Rendered in one piece, though only the last length frames are measured. For an echo
            // entry the window opens 28800 frames after the press, plus the two delays.
            const auto out = rig.r.render (from + length);
            EXPECT_GT (rms (out, source.channel, from, length), source.minimumRms);
            EXPECT_FALSE (hasNonFinite (out));
            // Covers the whole render, including the part before the measured window, but only
            // channel 0.
            EXPECT_LE (peak (out, 0), e.limiter.ceiling.load());
        }
    }
}
