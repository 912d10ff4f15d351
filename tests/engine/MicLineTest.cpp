/*
 * Plays known signals through a fake capture device into the engine and checks what the microphone
 * and the two line inputs add to the output, the stem and the meters. A rig installs the fake
 * device, and each test sets the input controls, renders while the device delivers, and reads the
 * settled end of the result. Levels are compared with the soft clip 0.85 * tanh (1.2 * x) for the
 * mic and with plain gain for the lines. Two tests look at the callback itself: changing the
 * filter while it runs, and rendering without allocations or locks.
 */
#include "engine/InputTestSupport.h"
#include "support/Fixtures.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace vxm::test;

namespace
{
struct MicRig
{
    // The fake device type has to be installed before a device is selected by name. The
    // initialiser uses h, which works because h is declared before type: members are built in
    // order of declaration.
    explicit MicRig (const char* device = "Fake Stereo")
        : type (installFakeInputs (h->inputCapture.captureDeviceManager))
    {
        h->selectInputDevice (device);
    }

    // Renders seconds of output while the device delivers source.
    juce::AudioBuffer<float> play (const juce::AudioBuffer<float>& source, double seconds)
    {
        return renderWithInput (h, *type.current, source, (int) (seconds * h.sampleRate()));
    }

    EngineHarness h;
    FakeCaptureType& type;
};

// One channel per device channel, each a constant.
juce::AudioBuffer<float> constants (std::initializer_list<float> values, int numSamples)
{
    juce::AudioBuffer<float> b ((int) values.size(), numSamples);
    int ch = 0;
    for (float v : values)
    {
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, v);
        ++ch;
    }
    return b;
}

// The last sample is read because gates, filters and gain changes have settled by then.
float last (const juce::AudioBuffer<float>& b, int ch) { return b.getSample (ch, b.getNumSamples() - 1); }

float tailRms (const juce::AudioBuffer<float>& b, int ch, int length)
{
    return rms (b, ch, b.getNumSamples() - length, length);
}
} // namespace

// The gated case: 0.01 is half the threshold, so g = 0.5 and the signal is scaled by g squared,
// 0.25; the output is 0.85 * tanh (0.003) = 0.00255. At 0.05 the gate is open and the signal
// passes whole. The input is on device channel 0 alone, yet both outputs carry it.
TEST (Mic, GateAndSoftClip)
{
    struct Case
    {
        bool gateOn;
        float threshold, input, gain, expected;
    };
    const Case cases[] = {
        // Envelope 0.01 against 0.02: g = 0.5, the signal is scaled by 0.25.
        { true, 0.02f, 0.01f, 1.0f, 0.85f * std::tanh (1.2f * 0.01f * 0.25f) },
        { true, 0.02f, 0.05f, 1.0f, 0.85f * std::tanh (1.2f * 0.05f) },
        { false, 0.02f, 1.0f, 1.0f, 0.7086f },
        { false, 0.02f, 1.0f, 4.0f, 0.85f * std::tanh (4.8f) }, // never above 0.85
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.input) + (c.gateOn ? " gated" : ""));
        MicRig r;
        auto& in = r.h->inputs;
        in.gateOn.store (c.gateOn);
        in.gateThreshold.store (c.threshold);
        in.micGain.store (c.gain);
        r.h->setMicEnabled (true);
        const auto out = r.play (constants ({ c.input, 0.0f }, 48000), 0.5);
        EXPECT_NEAR (last (out, 0), c.expected, 0.01f * c.expected + 1.0e-5f);
        EXPECT_NEAR (last (out, 1), c.expected, 0.01f * c.expected + 1.0e-5f);
        EXPECT_LE (peak (out, 0), 0.85f);
    }
}

TEST (Mic, TheStemKeepsTheMicBeforeMuteGateAndClip)
{
    MicRig r;
    auto& in = r.h->inputs;
    in.micGain.store (2.0f);
    in.gateOn.store (true);
    in.gateThreshold.store (0.9f);
    in.micMute.store (true);
    r.h->setMicEnabled (true);

    const auto out = r.play (constants ({ 0.6f, 0.0f }, 48000), 0.3);
    EXPECT_EQ (peak (out, 0), 0.0f); // nothing of a muted mic reaches the master
    // 0.6 at a gain of 2 is 1.2. The soft clip never goes above 0.85, so this value can only have
    // been taken before it.
    EXPECT_NEAR (in.micStemBuffer.getSample (0, 10), 1.2f, 1.0e-5f);
    EXPECT_NEAR (in.micStemBuffer.getSample (1, 10), 1.2f, 1.0e-5f);
    EXPECT_NEAR (in.micLevel.load(), 1.2f, 1.0e-5f);

    in.micMute.store (false);
    const auto heard = r.play (constants ({ 0.6f, 0.0f }, 48000), 0.3);
    EXPECT_GT (last (heard, 0), 0.1f);
    EXPECT_LT (last (heard, 0), 0.85f);
    EXPECT_NEAR (in.micStemBuffer.getSample (0, 10), 1.2f, 1.0e-5f);
}

TEST (Mic, ChannelPickOutsideTheDeviceIsSilent)
{
    MicRig r;
    auto& in = r.h->inputs;
    r.h->setMicEnabled (true);
    const auto source = constants ({ 0.1f, 0.2f }, 48000);

    in.micChannel.store (1);
    EXPECT_NEAR (last (r.play (source, 0.2), 0), 0.85f * std::tanh (1.2f * 0.2f), 1.0e-4f);
    // 5 and 8 lie past the two channels of this device and -1 lies before the first. Such a pick
    // has to give silence, not a read outside the buffer.
    for (int channel : { 5, 8, -1 })
    {
        in.micChannel.store (channel);
        EXPECT_EQ (last (r.play (source, 0.2), 0), 0.0f) << channel;
    }
}

TEST (Mic, HighPassFollowsItsCutoff)
{
    MicRig r;
    auto& in = r.h->inputs;
    r.h->setMicEnabled (true);
    // Output level in dB against an unfiltered mic, so 0 means passed whole. For small signals the
    // soft clip is a gain of 0.85 * 1.2, and 0.05 is small enough for that. The last 9600 samples
    // are 0.2 s, six full cycles at 30 Hz, which keeps the RMS steady.
    auto level = [&] (double hz)
    {
        const auto out = r.play (makeSine (hz, 48000.0, 48000, 0.05f), 0.5);
        return juce::Decibels::gainToDecibels (tailRms (out, 0, 9600) / (0.85f * 1.2f * 0.05f / std::sqrt (2.0f)));
    };

    EXPECT_NEAR (level (30.0), 0.0f, 0.3f); // off
    in.hpfOn.store (true);
    EXPECT_LT (level (30.0), -20.0f);       // 120 Hz by default
    EXPECT_NEAR (level (1000.0), 0.0f, 0.3f);

    r.h->setMicHighPassHz (400.0f);
    // One octave below the cutoff a second-order Butterworth high-pass passes 0.25 / sqrt (1.0625)
    // = 0.2425, which is -12.3 dB.
    EXPECT_NEAR (level (200.0), -12.3f, 0.5f);
    r.h->setMicHighPassHz (10.0f); // held at 40 Hz
    EXPECT_NEAR (in.hpfHz.load(), 40.0f, 1.0e-6f);
    EXPECT_NEAR (level (200.0), 0.0f, 0.3f);
}

TEST (Mic, HighPassChangesWhileTheCallbackRuns)
{
    // New cutoffs are copied into the filter's own coefficients between
    // blocks; the object the callback uses is never replaced.
    MicRig r;
    r.h->inputs.hpfOn.store (true);
    r.h->setMicEnabled (true);
    // The address is kept to compare at the end: a setter that swapped the object would show here
    // even if the audio stayed finite.
    const auto* coefficients = r.h->inputs.micHighPass.coefficients.get();

    std::atomic<bool> stop { false }, finite { true };
    std::thread audio ([&]
    {
        const auto source = makeNoise (512, 0.5f, 2);
        juce::AudioBuffer<float> out (2, 256);
        while (! stop.load())
        {
            // One delivery of 512 feeds two blocks of 256, so the device neither runs ahead nor
            // falls behind.
            r.type.current->deliver (source, 0, 512);
            for (int b = 0; b < 2; ++b)
            {
                out.clear();
                r.h->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 256));
                // The result goes into an atomic flag that the test thread checks once the audio
                // thread has been joined.
                if (hasNonFinite (out))
                    finite.store (false);
            }
        }
    });
    juce::Random random (3);
    for (int i = 0; i < 5000; ++i)
        r.h->setMicHighPassHz (40.0f + 360.0f * random.nextFloat());
    stop.store (true);
    audio.join();

    EXPECT_TRUE (finite.load());
    EXPECT_EQ (r.h->inputs.micHighPass.coefficients.get(), coefficients);
}

// 375 ms at 48000 Hz are 18000 samples. Only the distance between click and echo is measured, so a
// delay common to both does not matter.
TEST (Mic, EchoReturnsAfter375Milliseconds)
{
    MicRig r;
    auto& in = r.h->inputs;
    r.h->micEcho.enabled.store (true);
    // The echo takes the main delay's tape: hold the tape steady.
    r.h->mainDelay.wowDepth.store (0.0f);
    // Wow and flutter would shift the repeat in time and the five samples of tolerance would not
    // hold.
    r.h->mainDelay.flutterDepth.store (0.0f);
    in.micDelaySendOn.store (true);
    in.micDelaySend.store (1.0f);
    r.h->setMicEnabled (true);

    juce::AudioBuffer<float> click (2, 48000);
    click.clear();
    click.setSample (0, 4800, 0.5f);

    // Where the click and its first repeat land in the output.
    auto listen = [&] (float& echoLevel)
    {
        const auto out = r.play (click, 1.0);
        int direct = 0;
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (std::abs (out.getSample (0, i)) > std::abs (out.getSample (0, direct)))
                direct = i;
        // The echo is the largest sample between 17000 and 19000 after the click. The search
        // starts well past the click, which would otherwise win.
        int echo = direct + 17000;
        for (int i = direct + 17000; i < juce::jmin (direct + 19000, out.getNumSamples()); ++i)
            if (std::abs (out.getSample (0, i)) > std::abs (out.getSample (0, echo)))
                echo = i;
        echoLevel = std::abs (out.getSample (0, echo));
        return echo - direct;
    };

    float level = 0.0f;
    EXPECT_NEAR (listen (level), 18000, 5);
    EXPECT_GT (level, 0.05f);

    // The echo is heard only through the DELAY send.
    in.micDelaySendOn.store (false);
    // With the send off the search still returns a position, so only the level it finds is
    // meaningful.
    listen (level);
    EXPECT_LT (level, 1.0e-4f);
}

//==============================================================================
TEST (Line, PassesThroughDeck1)
{
    MicRig r;
    auto& in = r.h->inputs;
    in.line1Gain.store (2.0f);
    r.h->setLine1Enabled (true);
    juce::AudioBuffer<float> source (2, 48000);
    // The sides differ in pitch and level, so a swap or a mix of the two would show.
    source.copyFrom (0, 0, makeSine (500.0, 48000.0, 48000, 0.1f), 0, 0, 48000);
    source.copyFrom (1, 0, makeSine (700.0, 48000.0, 48000, 0.2f), 0, 0, 48000);

    auto out = r.play (source, 0.5);
    EXPECT_NEAR (tailRms (out, 0, 4800), 0.2f / std::sqrt (2.0f), 0.002f);
    EXPECT_NEAR (tailRms (out, 1, 4800), 0.4f / std::sqrt (2.0f), 0.004f);
    EXPECT_NEAR (in.line1LevelLeft.load(), 0.2f, 0.01f);
    EXPECT_NEAR (in.line1LevelRight.load(), 0.4f, 0.01f);
    // The single meter follows the louder side: 0.4 from the right, where an average would read
    // 0.3.
    EXPECT_NEAR (in.line1Level.load(), 0.4f, 0.01f);

    // Deck 1's filter shapes the line: a 300 Hz low-pass takes both tones
    // down, the higher one further.
    auto& filter = r.h->filterSweep[0];
    filter.setCutoff (300.0f, true);
    filter.enabled.store (true);
    out = r.play (source, 0.3);
    EXPECT_LT (tailRms (out, 0, 4800), 0.5f * 0.2f / std::sqrt (2.0f));
    EXPECT_LT (tailRms (out, 1, 4800), 0.25f * 0.4f / std::sqrt (2.0f));
    filter.enabled.store (false);

    // Deck 1's cue hears the line (split cue: the cue on the right).
    r.h->cueMode.store (1);
    r.h->cueDeck[0].store (true);
    out = r.play (source, 0.3);
    EXPECT_GT (tailRms (out, 1, 4800), 0.05f);

    // The mic joins after the decks: deck 1's cue does not hear it.
    r.h->setLine1Enabled (false);
    // With the line off, deck 1 carries nothing and the cue on the right must be exactly zero,
    // while the master on the left still has the mic.
    r.h->setMicEnabled (true);
    out = r.play (source, 0.3);
    EXPECT_EQ (tailRms (out, 1, 4800), 0.0f);
    EXPECT_GT (tailRms (out, 0, 4800), 0.01f);
}

TEST (Line, ChannelPicksAgainstTheDevice)
{
    // A pick past the last channel drops the whole line, while a pick of -1 silences just its own
    // side.
    struct Case
    {
        const char* device;
        int line, left, right;
        float expectLeft, expectRight; // -1: the line is skipped
    };
    // Device channel c carries 0.1 x (c + 1).
    const Case cases[] = {
        { "Fake Stereo", 1, 0, 1, 0.1f, 0.2f },
        { "Fake Stereo", 1, 1, 0, 0.2f, 0.1f },
        { "Fake Stereo", 2, 2, 3, -1.0f, -1.0f }, // two channels: line 2 has none
        { "Fake Stereo", 1, 9, 1, -1.0f, -1.0f },
        { "Fake Stereo", 1, -1, 1, 0.0f, 0.2f },
        { "Fake Mono", 1, 0, 1, 0.1f, 0.1f },    // the one channel feeds both sides
        { "Fake Eight", 2, 2, 3, 0.3f, 0.4f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.device) + " line " + juce::String (c.line) + " " + juce::String (c.left) + "/" + juce::String (c.right));
        MicRig r (c.device);
        auto& in = r.h->inputs;
        auto& meter = c.line == 1 ? in.line1Level : in.line2Level;
        // Starting from 0.5 makes the fall visible: a meter left untouched would fail the check
        // for a skipped line.
        meter.store (0.5f);
        (c.line == 1 ? in.line1LeftChannel : in.line2LeftChannel).store (c.left);
        (c.line == 1 ? in.line1RightChannel : in.line2RightChannel).store (c.right);
        if (c.line == 1)
            r.h->setLine1Enabled (true);
        else
            r.h->setLine2Enabled (true);

        const auto out = r.play (constants ({ 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f }, 48000), 0.2);
        if (c.expectLeft < 0.0f)
        {
            EXPECT_EQ (peak (out, 0) + peak (out, 1), 0.0f);
            EXPECT_LT (meter.load(), 0.01f); // a skipped line's meter falls dark
        }
        else
        {
            EXPECT_NEAR (last (out, 0), c.expectLeft, 1.0e-5f);
            EXPECT_NEAR (last (out, 1), c.expectRight, 1.0e-5f);
        }
    }
}

TEST (Line, MetersFallWhenEverythingIsOff)
{
    EngineHarness h;
    h->inputs.micLevel.store (1.0f);
    h->inputs.line2Level.store (1.0f);
    h->inputs.line1LevelLeft.store (0.7f);
    h.renderBlock();
    h.renderBlock();
    // Each block multiplies an idle meter by 0.9, so after two blocks 1.0 reads 0.81 and 0.7 reads
    // 0.567.
    EXPECT_NEAR (h->inputs.micLevel.load(), 0.81f, 1.0e-6f);
    EXPECT_NEAR (h->inputs.line2Level.load(), 0.81f, 1.0e-6f);
    // Each side of a line falls as well.
    EXPECT_NEAR (h->inputs.line1LevelLeft.load(), 0.567f, 1.0e-6f);
}

//==============================================================================
TEST (MicChain, RendersWithoutAllocatingOrLocking)
{
    MicRig r ("Fake Eight");
    auto& in = r.h->inputs;
    in.gateOn.store (true);
    in.hpfOn.store (true);
    in.micDelaySendOn.store (true);
    in.micDelaySend.store (0.7f);
    in.micReverbSendOn.store (true);
    in.micReverbSend.store (0.5f);
    r.h->feedbackKiller.enabled.store (true);
    r.h->micEcho.enabled.store (true);
    r.h->setMicEnabled (true);
    r.h->setLine1Enabled (true);
    r.h->setLine2Enabled (true);
    r.h->setMicHighPassHz (200.0f);

    const auto source = makeNoise (48000, 0.3f, 8);
    auto& device = *r.type.current;
    std::size_t allocations = 0, locks = 0;
    int delivered = 0;
    for (int b = 0; b < 100; ++b)
    {
        // The device's own thread runs outside the guard.
        while (delivered < (b + 3) * 256)
        {
            device.deliver (source, delivered, 512);
            delivered += 512;
        }
        // The gain flips between 2 and 1 every second block, so rendering right after a gain
        // change is counted too.
        if (b % 2 == 0)
            in.micGain.store (b % 4 == 0 ? 2.0f : 1.0f);
        RealtimeGuard guard;
        r.h.renderBlock();
        allocations += guard.allocations();
        locks += guard.locks();
    }
    EXPECT_GT (in.micLevel.load(), 0.0f); // the mic was flowing
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
}
