/*
 * Checks the behaviour expected of both siren engines: envelope timing, output limits, click-free
 * gate edges, clamped settings, restarts and allocation-free rendering. A test usually writes the
 * synth's public fields through setUp, which then prepares it, calls trigger() to open the gate
 * and lets a Recorder pull audio out block by block. Clearing the gate field starts the release,
 * but the envelope only moves while blocks are rendered, so each change is followed by more
 * rendering before anything is measured. The measuring helpers take times from the start of the
 * recording, which is why the tests keep track of how much has been rendered.
 */
#include "dsp/SirenTestSupport.h"
#include "support/Fixtures.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

using namespace vxm::test::siren;

namespace
{
// Sets fields of both voices, so one function serves the loops that switch engines. Zero depth and
// route OFF hold the pitch still, which lets level measurements follow the envelope alone.
void steadySine (DubSirenSynth& s)
{
    s.wave = 0;
    s.modDepth = 0.0f;
    s.porta = 0.0f;
    s.tone = 0.3f;
    s.transistorRoute = 0;
    s.transistorTone = 1000.0f;
    s.transistorPitch = 200.0f;
}
} // namespace

// Follows one attack and one release per case, reading the envelope field at the halfway points
// and the audio for the level and the end of the sound. Decay is the release time in seconds,
// limited to 0.01 to 5: the cases with 0 and -1 expect 0.01, and the one with 20 expects 5.
TEST (SirenEnvelope, AttackAndReleaseTimes)
{
    struct Case
    {
        int engine;
        float decay;
        double attack, release; // seconds
    };
    const Case cases[] = {
        { DubSirenSynth::engineVx2, 0.3f, 0.008, 0.3 },
        { DubSirenSynth::engineVx2, 0.0f, 0.008, 0.01 },
        { DubSirenSynth::engineVx2, -1.0f, 0.008, 0.01 },
        { DubSirenSynth::engineVx2, 20.0f, 0.008, 5.0 },
        { DubSirenSynth::engineVx1, 0.3f, 0.004, 0.3 },
        { DubSirenSynth::engineVx1, 0.0f, 0.004, 0.01 },
        { DubSirenSynth::engineVx1, 2.0f, 0.004, 2.0 },
    };
    for (const auto& c : cases)
    {
        DubSirenSynth s;
        setUp (s, c.engine, [&] (DubSirenSynth& x) { steadySine (x); x.decay = c.decay; });
        s.trigger();
        Recorder r (s, 1);
        // For the 8 ms attack this is 192 samples at 48 kHz, for the 4 ms attack 96.
        r.render (samplesFor (c.attack / 2.0));
        EXPECT_NEAR (s.envelope, 0.5f, 0.01f) << "engine " << c.engine << ": half the attack";
        // Subtracting r.size() renders up to a point in time rather than for a duration, so the
        // rounding of the first half cannot add up: 384 - 192 = 192 samples for 8 ms.
        r.render (samplesFor (c.attack) - r.size());
        EXPECT_NEAR (s.envelope, 1.0f, 1.0e-4f) << "engine " << c.engine << ": attack done";

        r.render (samplesFor (0.5) - r.size());
        // Level of the fully open envelope, measured long after the attack; the halfway level
        // below is divided by it.
        const float held = rmsIn (r, 0.3, 0.5);
        s.gate = false;
        r.render (samplesFor (c.release / 2.0));
        EXPECT_NEAR (s.envelope, 0.5f, 0.01f) << "engine " << c.engine << ", decay " << c.decay;
        // The window spans a tenth of the release. At 0.3 s that is 30 ms, or six cycles of the
        // 200 Hz tone set for VX 1; at 0.01 s it would be 1 ms, less than one cycle, and the RMS
        // would depend on the phase.
        if (c.release >= 0.3)
            EXPECT_NEAR (rmsIn (r, 0.5 + c.release * 0.45, 0.5 + c.release * 0.55) / held, 0.5, 0.05)
                << "engine " << c.engine << ", decay " << c.decay << ": level halfway through the release";

        // The 2000 extra samples, about 42 ms, run past the widest tolerance below (12 ms for a 5
        // s release), so a sound that ends late is still caught.
        r.render (samplesFor (c.release / 2.0) + 2000);
        // Adding 1 turns the index of the last non-zero sample into the time at which silence
        // begins.
        const double silentFrom = (lastNonZero (r) + 1) / sirenRate;
        // The float envelope's rounding may end a long release a few ms early.
        EXPECT_NEAR (silentFrom, 0.5 + c.release, 0.002 + 0.002 * c.release) << "engine " << c.engine << ", decay " << c.decay;
        EXPECT_FALSE (s.isSounding());
    }
}

// Lets the sound die, then checks that both state queries report it and that a later render leaves
// the bus untouched.
TEST (SirenEnvelope, SilentSirenLeavesTheBusAloneAndStopsSounding)
{
    for (int engine : { DubSirenSynth::engineVx2, DubSirenSynth::engineVx1 })
    {
        DubSirenSynth s;
        setUp (s, engine, steadySine);
        s.decay = 0.05f;
        s.trigger();
        Recorder r (s);
        r.seconds (0.1);
        // While the gate is held, the sounding flag is expected to be set for VX 1 only. After the
        // release it must be false for both engines, as must isSounding().
        EXPECT_EQ (s.sounding.load(), engine == DubSirenSynth::engineVx1);
        s.gate = false;
        r.seconds (0.1);
        EXPECT_FALSE (s.isSounding());
        EXPECT_FALSE (s.sounding.load());

        // The wail and rise buttons alone make no sound once the envelope has died.
        s.fastWailHeld = true;
        s.riseHeld = true;
        juce::AudioBuffer<float> bus (2, 256);
        bus.clear();
        // A lone marker on channel 0 shows whether the silent synth adds to, scales or clears what
        // is already on the bus.
        bus.setSample (0, 10, 0.25f);
        s.renderBlock (bus, 256);
        EXPECT_EQ (bus.getSample (0, 10), 0.25f) << "engine " << engine;
        EXPECT_EQ (bus.getMagnitude (1, 0, 256), 0.0f);
    }
}

TEST (SirenOutput, SoftClipBendsLoudSamplesIntoTheLastTwentieth)
{
    struct Case
    {
        // Equal bounds demand an exact result, so samples up to 0.95 in size must pass unchanged.
        // Above that the output is squeezed between 0.95 and 1: 1.2 must land between 0.985 and
        // 0.99, and 50 no higher than 1.
        float in, low, high;
    };
    for (const auto& c : { Case { 0.0f, 0.0f, 0.0f }, Case { 0.5f, 0.5f, 0.5f }, Case { 0.95f, 0.95f, 0.95f }, Case { -0.95f, -0.95f, -0.95f },
                           Case { 1.0f, 0.95f, 0.96f }, Case { 1.2f, 0.985f, 0.99f }, Case { 50.0f, 0.999f, 1.0f }, Case { -50.0f, -1.0f, -0.999f } })
    {
        const float y = DubSirenSynth::softClip (c.in);
        EXPECT_GE (y, c.low) << c.in;
        EXPECT_LE (y, c.high) << c.in;
    }
    // Starts below the lowest possible output of -1, so the first comparison passes. The sweep
    // then covers the joins at -0.95 and 0.95, where a mismatch between straight and bent parts
    // would show as a drop.
    float previous = -2.0f;
    for (float x = -3.0f; x <= 3.0f; x += 0.001f)
    {
        const float y = DubSirenSynth::softClip (x);
        EXPECT_GE (y, previous) << "rises with its input at " << x;
        previous = y;
    }
}

// A click is a jump between neighbouring samples larger than the waveform makes by itself. The
// gate opens at 0.05 s, is retriggered at 0.45 s and closes at 0.85 s, and each edge is compared
// with the held sound between 0.2 and 0.4 s.
TEST (SirenOutput, NoClicksAtGateEdgesOrRetrigger)
{
    for (int engine : { DubSirenSynth::engineVx2, DubSirenSynth::engineVx1 })
    {
        DubSirenSynth s;
        // The assignments after steadySine override its zero glide, depth and route, so the pitch
        // is moving when the edges arrive.
        setUp (s, engine, [] (DubSirenSynth& x) { steadySine (x); x.porta = 0.08f; x.mode = 2; x.modDepth = 12.0f; x.transistorRoute = 2; });
        s.decay = 0.05f;
        Recorder r (s);
        r.seconds (0.05);
        s.trigger();
        r.seconds (0.4);
        // A TRIGGER press while sounding: gate off, then on, between two blocks.
        s.gate = false;
        s.trigger();
        r.seconds (0.4);
        s.gate = false;
        r.seconds (0.2);

        const float steady = largestStepIn (r, 0.2, 0.4);
        // With a silent recording every step would be 0 and the comparisons below would pass
        // without testing anything.
        ASSERT_GT (steady, 0.0f);
        EXPECT_LE (largestStepIn (r, 0.0, 0.1), steady * 1.1f) << "gate on, engine " << engine;
        EXPECT_LE (largestStepIn (r, 0.44, 0.5), steady * 1.1f) << "retrigger, engine " << engine;
        EXPECT_LE (largestStepIn (r, 0.84, 1.05), steady * 1.1f) << "release, engine " << engine;
    }
}

// Every parameter at its limits, past them, and in random mixes, on both
// engines and at several rates: finite, never beyond 1.0, same on both channels.
TEST (SirenOutput, BoundedAndFiniteAtEveryExtreme)
{
    // The fixed seed gives the same draws on every run, so the round number in a failure message
    // identifies the settings. Adding, removing or reordering a draw changes all the later ones.
    juce::Random random (20240517);
    // Returns either limit exactly, a value up to one span below lo, or one inside the range. For
    // 30 to 3000 the span is 2970, so the third choice reaches down to about -2940.
    const auto pick = [&] (float lo, float hi)
    {
        const float span = hi - lo;
        switch (random.nextInt (4))
        {
            case 0: return lo;
            case 1: return hi;
            case 2: return lo - span * random.nextFloat();
            default: return lo + span * random.nextFloat();
        }
    };

    for (int round = 0; round < 240; ++round)
    {
        const double fs = round % 3 == 0 ? 44100.0 : (round % 3 == 1 ? 48000.0 : 96000.0);
        DubSirenSynth s;
        const auto randomise = [&] (DubSirenSynth& x)
        {
            x.engine = random.nextInt (3);
            // The upper end of a range passed to nextInt is excluded, so this draws -1 to 5.
            x.wave = random.nextInt ({ -1, 6 });
            x.mode = random.nextInt ({ -1, 10 });
            x.lfoWave = random.nextInt ({ -1, 6 });
            x.modDestFlags = random.nextInt (8);
            x.pitch = pick (30.0f, 3000.0f);
            // The added 1 moves the draw to between about 0 and 2, so this field also goes past
            // its upper limit of 1.
            x.volume = pick (0.0f, 1.0f) + 1.0f;
            x.modRate = pick (0.01f, 30.0f);
            x.modDepth = pick (0.0f, 48.0f);
            x.tone = pick (0.0f, 1.0f);
            x.drive = pick (0.0f, 10.0f);
            x.porta = pick (0.0f, 2.0f);
            x.tremRate = pick (0.0f, 30.0f);
            x.tremDepth = pick (0.0f, 1.0f);
            x.decay = pick (0.01f, 5.0f);
            x.subOn = random.nextBool();
            x.lfo2On = random.nextBool();
            x.lfo2Rate = pick (0.1f, 30.0f);
            x.lfo2Depth = pick (0.0f, 12.0f);
            x.lfoRetrig = random.nextBool();
            x.lfoStartPh = pick (0.0f, 2.0f);
            x.bendHeld = random.nextBool();
            x.transistorPitch = pick (40.0f, 2200.0f);
            x.transistorDepth = pick (0.0f, 44.0f);
            x.transistorRate = pick (0.03f, 30.0f);
            x.transistorCharge = pick (5.0f, 12000.0f);
            x.transistorFall = pick (5.0f, 12000.0f);
            x.transistorShape = pick (0.08f, 0.97f);
            x.transistorTone = pick (500.0f, 8000.0f);
            x.transistorDrive = pick (1.0f, 8.0f);
            x.transistorRoute = random.nextInt ({ -1, 5 });
            x.fastWailHeld = random.nextBool();
            x.slowWailHeld = random.nextBool();
            x.riseHeld = random.nextBool();
            x.diveHeld = random.nextBool();
        };
        randomise (s);
        s.prepare (fs);
        s.trigger();
        Recorder r (s, 512);
        r.render ((int) (fs * 0.06));
        // The second draw lands while the gate is open and without a new prepare, so engine, wave
        // and all the rest may jump in the middle of a sound.
        randomise (s);
        r.render ((int) (fs * 0.06));
        s.gate = false;
        r.render ((int) (fs * 0.02));

        const auto& out = r.buffer();
        // Checked ahead of the peak, because a peak search built on comparisons can pass over a
        // NaN.
        ASSERT_FALSE (vxm::test::hasNonFinite (out)) << "round " << round;
        ASSERT_LE (out.getMagnitude (0, 0, out.getNumSamples()), 1.0f) << "round " << round;
        ASSERT_EQ (r.maxChannelMismatch, 0.0f) << "round " << round;
    }
}

// Values outside a field's range play exactly as the nearest value inside it.
TEST (SirenOutput, OutOfRangeValuesPlayAsTheirLimits)
{
    struct Case
    {
        const char* label;
        int engine;
        std::function<void (DubSirenSynth&)> outside, inside;
    };
    // Most pairs set one field past its limit and at its limit. A fall of 0.001 ms is about 0.05
    // of a sample at 48 kHz, so it also completes within one sample.
    const Case cases[] = {
        { "wave 7 plays pulse", 0, [] (DubSirenSynth& s) { s.wave = 7; }, [] (DubSirenSynth& s) { s.wave = 3; } },
        { "wave -1 plays pulse", 0, [] (DubSirenSynth& s) { s.wave = -1; }, [] (DubSirenSynth& s) { s.wave = 3; } },
        { "LFO shape 5 plays sine", 0, [] (DubSirenSynth& s) { s.lfoWave = 5; }, [] (DubSirenSynth& s) { s.lfoWave = 0; } },
        { "mode 12 plays steady", 0, [] (DubSirenSynth& s) { s.mode = 12; }, [] (DubSirenSynth& s) { s.mode = 2; s.modDepth = 0.0f; } },
        { "engine 5 plays VX 2", 0, [] (DubSirenSynth& s) { s.engine = 5; }, [] (DubSirenSynth& s) { s.engine = 0; } },
        { "decay 0 acts as 0.01 s", 0, [] (DubSirenSynth& s) { s.decay = 0.0f; }, [] (DubSirenSynth& s) { s.decay = 0.01f; } },
        { "pitch 5000 plays 3000", 0, [] (DubSirenSynth& s) { s.pitch = 5000.0f; }, [] (DubSirenSynth& s) { s.pitch = 3000.0f; } },
        { "depth 60 plays 48", 0, [] (DubSirenSynth& s) { s.modDepth = 60.0f; }, [] (DubSirenSynth& s) { s.modDepth = 48.0f; } },
        { "volume 3 plays 1", 0, [] (DubSirenSynth& s) { s.volume = 3.0f; }, [] (DubSirenSynth& s) { s.volume = 1.0f; } },
        { "tone -1 plays 0", 0, [] (DubSirenSynth& s) { s.tone = -1.0f; }, [] (DubSirenSynth& s) { s.tone = 0.0f; } },
        { "modRate 0 plays 0.01", 0, [] (DubSirenSynth& s) { s.modRate = 0.0f; }, [] (DubSirenSynth& s) { s.modRate = 0.01f; } },
        { "drive 0.5 plays 1", 1, [] (DubSirenSynth& s) { s.transistorDrive = 0.5f; }, [] (DubSirenSynth& s) { s.transistorDrive = 1.0f; } },
        { "drive 20 plays 8", 1, [] (DubSirenSynth& s) { s.transistorDrive = 20.0f; }, [] (DubSirenSynth& s) { s.transistorDrive = 8.0f; } },
        { "route 9 plays BOTH", 1, [] (DubSirenSynth& s) { s.transistorRoute = 9; }, [] (DubSirenSynth& s) { s.transistorRoute = 3; } },
        { "route -2 plays OFF", 1, [] (DubSirenSynth& s) { s.transistorRoute = -2; }, [] (DubSirenSynth& s) { s.transistorRoute = 0; } },
        { "charge 0 ms acts as 1 ms", 1, [] (DubSirenSynth& s) { s.transistorCharge = 0.0f; }, [] (DubSirenSynth& s) { s.transistorCharge = 1.0f; } },
        { "fall 0 ms falls in one sample", 1, [] (DubSirenSynth& s) { s.transistorFall = 0.0f; }, [] (DubSirenSynth& s) { s.transistorFall = 0.001f; } },
        { "decay 0 acts as 0.01 s on VX 1", 1, [] (DubSirenSynth& s) { s.decay = 0.0f; }, [] (DubSirenSynth& s) { s.decay = 0.01f; } },
        { "FREQUENCY 9000 plays 2200", 1, [] (DubSirenSynth& s) { s.transistorPitch = 9000.0f; }, [] (DubSirenSynth& s) { s.transistorPitch = 2200.0f; } },
        { "SHAPE 2 plays 0.97", 1, [] (DubSirenSynth& s) { s.transistorShape = 2.0f; }, [] (DubSirenSynth& s) { s.transistorShape = 0.97f; } },
    };
    for (const auto& c : cases)
    {
        const auto play = [&] (const std::function<void (DubSirenSynth&)>& settings)
        {
            auto s = std::make_unique<DubSirenSynth>();
            // The case's own settings run last and can replace these shared ones, as the route
            // cases do. setUp also writes the engine before calling this function, so the case
            // with engine 5 takes effect.
            setUp (*s, c.engine, [&] (DubSirenSynth& x) { x.transistorRate = 4.0f; x.transistorRoute = 3; x.modRate = 4.0f; settings (x); });
            s->trigger();
            Recorder r (*s);
            r.seconds (0.3);
            s->gate = false;
            r.seconds (0.1);
            return juce::AudioBuffer<float> (r.buffer());
        };
        const auto a = play (c.outside), b = play (c.inside);
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
        float worst = 0.0f;
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (0, i) - b.getSample (0, i)));
        // Exact equality is intended: a clamped value must follow the same arithmetic as the limit
        // itself.
        EXPECT_EQ (worst, 0.0f) << c.label;
        // Guards against a pair that matches only because both renders are silent.
        EXPECT_GT (a.getMagnitude (0, 0, a.getNumSamples()), 0.01f) << c.label;
    }
}

// Reads the pitch after a second trigger to tell whether the sweep started over. The depth of 24
// semitones is two octaves, hence 300 Hz at the bottom and 1200 Hz at the top.
TEST (SirenTrigger, RestartIsCarriedOutByTheRender)
{
    // Mode 7 sits at its top (1200 Hz) after 2 s; a restart sends it back to 300 Hz.
    struct Case
    {
        const char* label;
        bool retrig, releaseFirst;
        double expectedHz;
    };
    const Case cases[] = {
        { "re-press with RE-TRIGGER restarts the rise", true, true, 300.0 },
        { "re-press without RE-TRIGGER runs on", false, true, 1200.0 },
        { "trigger while the gate is open changes nothing", true, false, 1200.0 },
    };
    for (const auto& c : cases)
    {
        DubSirenSynth s;
        setUp (s, DubSirenSynth::engineVx2, [&] (DubSirenSynth& x) { steadySine (x); x.mode = 7; x.modDepth = 24.0f; x.pitch = 300.0f; x.lfoRetrig = c.retrig; });
        // Replaces the case's value for the first trigger, so every case begins its rise in the
        // same way; the case's value returns just before the second trigger.
        s.lfoRetrig = true;
        s.trigger();
        Recorder r (s);
        r.seconds (2.2);
        s.lfoRetrig = c.retrig;
        if (c.releaseFirst)
        {
            s.gate = false;
            // Rendering with the gate closed lets the synth see the release, so the next trigger
            // counts as a new press.
            r.seconds (0.05);
        }
        s.trigger();
        r.seconds (0.1);
        // Uses the last 70 ms of the 100 ms rendered since the trigger, about 21 cycles at 300 Hz,
        // and skips the first 30 ms.
        EXPECT_NEAR (frequencyIn (r, r.size() / sirenRate - 0.07, r.size() / sirenRate), c.expectedHz, c.expectedHz * 0.02) << c.label;
    }
}

TEST (SirenTrigger, Vx1RestartsItsSweepOnEveryNewGate)
{
    // Route TRI: the pitch climbs from 200 toward 400 Hz over CHARGE after each restart.
    const auto settings = [] (DubSirenSynth& s)
    {
        s.transistorPitch = 200.0f;
        s.transistorDepth = 12.0f;
        s.transistorRate = 0.25f;
        s.transistorCharge = 400.0f;
        s.transistorRoute = 2;
        s.decay = 0.5f;
    };
    // The second pass closes and reopens the gate with no render in between, so no block ever sees
    // it closed, yet the sweep must still restart.
    for (bool seenClosed : { true, false })
    {
        DubSirenSynth s;
        setUp (s, DubSirenSynth::engineVx1, settings);
        s.trigger();
        Recorder r (s);
        r.seconds (1.5);
        s.gate = false;
        if (seenClosed)
            r.seconds (0.02);
        s.trigger();
        const double from = r.size() / sirenRate;
        r.seconds (0.05);
        // The expected pitch is taken at the window's middle, 25 ms after the restart: 1 -
        // exp(-0.025 / 0.4) is 0.061, giving about 212 Hz. By the same formula a sweep still
        // climbing from the first trigger would be near 395 Hz after 1.5 s, far outside the 4 Hz
        // tolerance.
        EXPECT_NEAR (frequencyIn (r, from + 0.01, from + 0.04), 200.0 * (1.0 + (1.0 - std::exp (-0.025 / 0.4))), 4.0)
            << (seenClosed ? "gate seen closed" : "closed and reopened between two blocks");
    }
}

TEST (SirenRealtime, NoAllocationOrLockWhileTriggeringHoldingAndReleasing)
{
    for (int engine : { DubSirenSynth::engineVx2, DubSirenSynth::engineVx1 })
    {
        DubSirenSynth s;
        setUp (s, engine, [] (DubSirenSynth& x) { x.lfo2Depth = 3.0f; x.tremRate = 5.0f; x.tremDepth = 0.5f; x.modDestFlags = 7; });
        s.decay = 0.05f;
        juce::AudioBuffer<float> bus (2, 512);

        // Created after prepare and the bus, because setting those up may allocate; only the calls
        // a running audio thread would make come after it.
        vxm::test::RealtimeGuard guard;
        const auto renderFor = [&] (int blocks)
        {
            for (int i = 0; i < blocks; ++i)
            {
                bus.clear();
                s.renderBlock (bus, 512);
            }
        };
        s.trigger();
        renderFor (20);
        s.fastWailHeld = true;
        s.riseHeld = true;
        // Moves the pitch field of each engine during the sound, so a change of setting is covered
        // as well as steady playing.
        s.transistorPitch = 900.0f;
        s.pitch = 900.0f;
        renderFor (20);
        s.gate = false;
        // Reopens the gate before any block has seen it closed, which covers the restart path too.
        s.trigger();
        renderFor (5);
        s.gate = false;
        // 20 blocks of 512 are 10240 samples, well beyond the 2400 of the 0.05 s release, so the
        // siren must have gone quiet by the final check.
        renderFor (20);
        EXPECT_EQ (guard.allocations(), 0u) << "engine " << engine;
        EXPECT_EQ (guard.locks(), 0u) << "engine " << engine;
        EXPECT_FALSE (s.isSounding());
    }
}
