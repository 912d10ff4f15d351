#include "engine/AudioEngine.h"
#include "support/Fixtures.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

// With a JACK server running, a small JACK client plays a tone; the engine's
// input device captures it through JACK and the engine, on its own JACK
// output device, plays it as line 1. What the engine puts out is recorded.
using namespace vxm::test;

namespace
{
class ToneClient
{
public:
    explicit ToneClient (double hz) : frequency (hz)
    {
        jack_status_t status {};
        client = jack_client_open ("VexmoorTone", JackNoStartServer, &status);
        if (client == nullptr)
            return;
        rate = (double) jack_get_sample_rate (client);
        for (auto* name : { "out_1", "out_2" })
            ports.push_back (jack_port_register (client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
        jack_set_process_callback (client, &ToneClient::process, this);
        jack_set_xrun_callback (client, [] (void* self) { static_cast<ToneClient*> (self)->xruns++; return 0; }, this);
        jack_activate (client);
    }

    ~ToneClient()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }

    bool ok() const noexcept { return client != nullptr; }
    juce::String name() const { return jack_get_client_name (client); }

private:
    static int process (jack_nframes_t n, void* self)
    {
        auto& t = *static_cast<ToneClient*> (self);
        for (size_t p = 0; p < t.ports.size(); ++p)
        {
            auto* out = static_cast<float*> (jack_port_get_buffer (t.ports[p], n));
            for (jack_nframes_t i = 0; i < n; ++i)
                out[i] = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * t.frequency * (double) (t.frame + i) / t.rate);
        }
        t.frame += n;
        return 0;
    }

    double frequency, rate = 48000.0;
    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> ports;
    juce::int64 frame = 0;
public:
    std::atomic<int> xruns { 0 };
};

// Plays the engine through its source player and keeps what it puts out.
class Tap : public juce::AudioIODeviceCallback
{
public:
    Tap (AudioEngine& e, int capacity) : recording ((size_t) capacity) { player.setSource (&e); }
    ~Tap() override { player.setSource (nullptr); }

    void audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out, int numOut, int n,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        player.audioDeviceIOCallbackWithContext (in, numIn, out, numOut, n, context);
        const int at = written.load();
        const int m = juce::jmin (n, (int) recording.size() - at);
        if (numOut > 0 && out[0] != nullptr && m > 0)
            std::copy (out[0], out[0] + m, recording.begin() + at);
        written.store (at + juce::jmax (0, m));
    }
    void audioDeviceAboutToStart (juce::AudioIODevice* d) override { player.audioDeviceAboutToStart (d); }
    void audioDeviceStopped() override { player.audioDeviceStopped(); }

    std::vector<float> recording;
    std::atomic<int> written { 0 };

private:
    juce::AudioSourcePlayer player;
};
} // namespace

TEST (InputDevice, JackCaptureReachesTheEngineWithoutGaps)
{
    ToneClient tone (1000.0);
    if (! tone.ok())
        VXM_SKIP_OR_FAIL_IN_CI ("no JACK server");

    auto engine = std::make_unique<AudioEngine>();
    engine->deviceManager.initialise (0, 2, nullptr, true);
    auto* output = engine->deviceManager.getCurrentAudioDevice();
    if (output == nullptr || output->getTypeName() != "JACK")
        VXM_SKIP_OR_FAIL_IN_CI ("no JACK output device");
    const double rate = output->getCurrentSampleRate();
    const int period = juce::jmax (1, output->getCurrentBufferSizeSamples());

    Tap tap (*engine, (int) (rate * 8));
    engine->deviceManager.addAudioCallback (&tap);

    ASSERT_TRUE (engine->inputCapture.getInputDeviceNames().contains (tone.name()));
    engine->selectInputDevice (tone.name());
    engine->setLine1Enabled (true);
    ASSERT_TRUE (engine->inputCapture.isOpen.load());
    EXPECT_TRUE (engine->inputs.inputRunning.load());

    // The JACK device learns of its connections through the message loop, as
    // in the program, and restarts the capture once when they show.
    auto pump = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); };
    for (int waited = 0; engine->inputCapture.getNumActiveChannels() < 2 && waited < 5000; waited += 20)
        pump();
    const int activeChannels = engine->inputCapture.getNumActiveChannels();
    const int settledAt = tap.written.load();

    const int wanted = juce::jmin ((int) tap.recording.size(), settledAt + (int) (rate * 3));
    for (int waited = 0; tap.written.load() < wanted && waited < 10000; waited += 20)
        pump();

    // Overruns reach every client through JACK's notifications, a little late.
    for (int i = 0; i < 10; ++i)
        pump();
    auto* capture = engine->inputCapture.captureDeviceManager.getCurrentAudioDevice();
    const int xruns = juce::jmax (tone.xruns.load(), output->getXRunCount(),
                                  capture != nullptr ? capture->getXRunCount() : 0);

    // A server too loaded to keep its cycles may also show the device only
    // one of its two connections.
    if (xruns == 0)
        EXPECT_EQ (activeChannels, 2);
    else
        EXPECT_GE (activeChannels, 1) << xruns << " driver overruns";

    engine->deviceManager.removeAudioCallback (&tap);
    engine->setLine1Enabled (false);
    engine->deviceManager.closeAudioDevice();
    EXPECT_FALSE (engine->inputCapture.isOpen.load());

    const int written = tap.written.load();
    ASSERT_GT (written - settledAt, (int) rate * 2);
    int start = settledAt;
    while (start < written && std::abs (tap.recording[(size_t) start]) < 0.05f)
        ++start;
    ASSERT_LT (start, written - (int) rate);

    // Breaks in the tone: runs of silence, or jumps no 1 kHz sine makes.
    const float maxStep = 1.1f * juce::MathConstants<float>::twoPi * 1000.0f * 0.3f / (float) rate;
    std::vector<int> breaks;
    int quiet = 0;
    for (int i = start + 1; i < written; ++i)
    {
        const float x = tap.recording[(size_t) i];
        quiet = std::abs (x) < 0.01f ? quiet + 1 : 0;
        if (quiet == 4 || std::abs (x - tap.recording[(size_t) i - 1]) > maxStep)
            breaks.push_back (i);
    }

    // A loaded machine makes the dummy driver miss cycles, or the capture
    // client come a cycle late (the ring runs dry) or stall (its backlog is
    // dropped); only those may break the tone, and only a few of them.
    const int stalls = engine->inputCapture.underruns.load() + engine->inputCapture.resyncs.load();
    const auto counts = std::to_string (xruns) + " driver overruns, " + std::to_string (engine->inputCapture.underruns.load())
                      + " capture underruns, " + std::to_string (engine->inputCapture.resyncs.load()) + " resyncs";
    EXPECT_LE (stalls, 4) << counts;
    if (xruns + stalls == 0)
        EXPECT_TRUE (breaks.empty()) << breaks.size() << " breaks, the first at " << breaks.front() - start;
    else
    {
        // One missed cycle breaks the tone up to three times (the jump into
        // the gap, its silence, the jump out): the breaks within two periods
        // of an event's first are that event.
        int events = 0, eventStart = -4 * period;
        for (const int b : breaks)
            if (b - eventStart > 2 * period)
            {
                ++events;
                eventStart = b;
            }
        EXPECT_LE (events, 2 * (xruns + stalls)) << breaks.size() << " breaks in " << events << " events, " << counts;
    }

    // The longest unbroken stretch is the tone, at its pitch.
    breaks.insert (breaks.begin(), start);
    breaks.push_back (written);
    int from = start, longest = 0;
    for (size_t b = 1; b < breaks.size(); ++b)
        if (breaks[b] - breaks[b - 1] > longest)
        {
            longest = breaks[b] - breaks[b - 1];
            from = breaks[b - 1];
        }
    ASSERT_GT (longest, (int) rate / 4);
    juce::AudioBuffer<float> heard (1, longest - 64);
    heard.copyFrom (0, 0, tap.recording.data() + from + 32, heard.getNumSamples());
    // A lost driver cycle can also shift the phase without a visible step.
    EXPECT_NEAR (estimateFrequency (heard, 0, rate), 1000.0, xruns == 0 ? 1.0 : 10.0);
    EXPECT_EQ (engine->inputCapture.droppedDeviceBlocks.load(), 0);
}
