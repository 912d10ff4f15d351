/*
 * Checks the siren's VX 2 engine from its sweeps, glide and waveforms to its filter and its wide
 * sample loops. Pitch tables go through expectPitches, which starts a fresh voice per case from
 * cleanVx2, adds the case's settings, triggers, records and measures the frequency around one
 * moment. Other tests read displayPitch between renders, compare levels and harmonics in the
 * recording, or drive the filter directly without a voice. Settings go in before the trigger, and
 * the times in the tables count from it. The width switch used by the last test is shared by the
 * whole class, so that test has to put it back.
 */
#include "dsp/SirenTestSupport.h"

#include <gtest/gtest.h>

using namespace vxm::test::siren;

namespace
{
// A steady, clean VX 2 voice: sine, no glide, no wobble, bright filter.
void cleanVx2 (DubSirenSynth& s)
{
    s.wave = 0;
    s.porta = 0.0f;
    s.lfo2Depth = 0.0f;
    s.tone = 1.0f;
    s.pitch = 300.0f;
    // Twelve semitones double the pitch, so a full sweep runs from 300 to 600 Hz.
    s.modDepth = 12.0f;
    s.modRate = 1.0f;
    s.decay = 0.3f;
}

// The measurement spans time - window to time + window in seconds. A moving pitch needs a short
// window, centred where its average equals the expected value.
struct PitchCase
{
    const char* label;
    std::function<void (DubSirenSynth&)> settings;
    double time, window, expectedHz;
};

void expectPitches (const std::vector<PitchCase>& cases)
{
    for (const auto& c : cases)
    {
        DubSirenSynth s;
        // cleanVx2 runs first so that the case can override any of its values.
        setUp (s, DubSirenSynth::engineVx2, [&] (DubSirenSynth& x) { cleanVx2 (x); c.settings (x); });
        s.trigger();
        Recorder r (s);
        r.seconds (c.time + c.window);
        EXPECT_NEAR (frequencyIn (r, c.time - c.window, c.time + c.window), c.expectedHz, c.expectedHz * 0.01)
            << c.label << " at " << c.time << " s";
    }
}
} // namespace

// Pitch 300 Hz, depth 12 semitones (span 2), modRate 1: the sweep LFO's phase
// equals the time in seconds, one cycle every 2 s.
TEST (SirenVx2, SweepModesSetThePitch)
{
    // The defaults choose the pulse LFO routed to pitch, which makes the LFO modes jump between
    // 300 and 600 Hz. The ramps are linear in hertz: 0.25 s into the falling one, three quarters
    // of the 300 Hz span remain, giving 525 Hz. The one-shot rise squares its progress, so halfway
    // it has covered only a quarter and stands at 375 Hz.
    const auto mode = [] (int m, int lfoShape = 3, int flags = DubSirenSynth::destPitch)
    {
        return [=] (DubSirenSynth& s)
        {
            s.mode = m;
            s.lfoWave = lfoShape;
            s.modDestFlags = flags;
        };
    };
    expectPitches ({
        { "LFO mode 2, pulse high", mode (2), 0.5, 0.02, 600.0 },
        { "LFO mode 2, pulse low", mode (2), 1.5, 0.02, 300.0 },
        { "LFO mode 3", mode (3), 0.5, 0.02, 600.0 },
        { "LFO without the pitch destination", mode (2, 3, DubSirenSynth::destAmp), 0.5, 0.02, 300.0 },
        { "falling ramp, first half", mode (4), 0.25, 0.01, 525.0 },
        { "falling ramp, later", mode (4), 0.75, 0.01, 375.0 },
        { "falling ramp, second half rests", mode (4), 1.5, 0.02, 300.0 },
        { "rising ramp, first half", mode (5), 0.25, 0.01, 375.0 },
        { "rising ramp, later", mode (5), 0.75, 0.01, 525.0 },
        { "rising ramp, second half rests", mode (5), 1.5, 0.02, 300.0 },
        { "one-shot rise, halfway in time", mode (7), 1.0, 0.01, 375.0 },
        { "one-shot rise holds the top", mode (7), 3.0, 0.02, 600.0 },
        { "manual, bend held", [] (DubSirenSynth& s) { s.mode = 1; s.bendHeld = true; }, 0.5, 0.02, 600.0 },
        { "manual, bend released", [] (DubSirenSynth& s) { s.mode = 1; }, 0.5, 0.02, 300.0 },
        { "unknown mode plays steady", mode (9), 0.5, 0.02, 300.0 },
        { "depth 0 steadies the LFO", [] (DubSirenSynth& s) { s.mode = 2; s.lfoWave = 3; s.modDepth = 0.0f; }, 0.5, 0.02, 300.0 },
        { "depth 0 steadies the rise", [] (DubSirenSynth& s) { s.mode = 7; s.modDepth = 0.0f; }, 1.0, 0.02, 300.0 },
    });
}

TEST (SirenVx2, BendSlewsOver120ms)
{
    DubSirenSynth s;
    setUp (s, DubSirenSynth::engineVx2, [] (DubSirenSynth& x) { cleanVx2 (x); x.mode = 1; });
    s.trigger();
    Recorder r (s);
    r.seconds (0.2);
    s.bendHeld = true;
    r.seconds (0.06); // halfway up the slew
    r.seconds (0.14);
    // The bend began at 0.2 s, so at 0.26 s it is halfway and the pitch is 300 * 1.5 = 450 Hz. The
    // window is centred there, because the pitch is still climbing through it. The slew ends at
    // 0.32 s, just before the next window opens.
    EXPECT_NEAR (frequencyIn (r, 0.25, 0.27), 450.0, 450.0 * 0.015);
    EXPECT_NEAR (frequencyIn (r, 0.33, 0.4), 600.0, 6.0);
}

// The LFO only raises the pitch: its bottom is the set 300 Hz and its top 600 Hz. The sine starts
// at its middle and the triangle and saw at their bottom, so the same moment gives different
// pitches: at 0.5 s the sine is at 600 Hz, the triangle at 450 Hz and the saw at 375 Hz.
TEST (SirenVx2, LfoShapesRatesAndStartPhase)
{
    // The start phase runs from 0 to 2 for a whole cycle. Phase 2 is therefore the same point as
    // 0, and 7 must be limited to it: wrapping 7 round would give 1 and start in the low half, at
    // 300 Hz.
    const auto lfo = [] (int shape, float rateValue = 1.0f, float startPhase = 0.0f)
    {
        return [=] (DubSirenSynth& s)
        {
            s.mode = 2;
            s.lfoWave = shape;
            s.modRate = rateValue;
            s.lfoStartPh = startPhase;
        };
    };
    expectPitches ({
        { "sine at its top", lfo (0), 0.5, 0.01, 600.0 },
        { "sine at its middle", lfo (0), 1.0, 0.005, 450.0 },
        { "sine at its bottom", lfo (0), 1.5, 0.01, 300.0 },
        { "triangle rising", lfo (1), 0.5, 0.01, 450.0 },
        { "triangle at its top", lfo (1), 1.0, 0.005, 600.0 },
        { "triangle falling", lfo (1), 1.5, 0.01, 450.0 },
        { "saw, first quarter", lfo (2), 0.5, 0.01, 375.0 },
        { "saw, third quarter", lfo (2), 1.5, 0.01, 525.0 },
        { "unknown shape plays sine", lfo (7), 0.5, 0.01, 600.0 },
        { "rate 4: high for 1/4 s", lfo (3, 4.0f), 0.125, 0.05, 600.0 },
        { "rate 4: low next", lfo (3, 4.0f), 0.375, 0.05, 300.0 },
        { "rate 4: high again after 2/rate s", lfo (3, 4.0f), 0.625, 0.05, 600.0 },
        { "start phase 1 begins in the low half", lfo (3, 1.0f, 1.0f), 0.5, 0.02, 300.0 },
        { "start phase beyond 2 is taken as 2", lfo (3, 1.0f, 7.0f), 0.5, 0.02, 600.0 },
    });
}

TEST (SirenVx2, StepSequenceIgnoresPitchAndDepth)
{
    // Step pitches in hertz, played in this order and then repeated from the first.
    const double table[] = { 519, 689, 848, 432, 300, 735, 832, 496 };
    DubSirenSynth s;
    // modRate 4: a new step every 48000 / 8 = 6000 samples.
    setUp (s, DubSirenSynth::engineVx2, [] (DubSirenSynth& x) { cleanVx2 (x); x.mode = 6; x.modRate = 4.0f; x.pitch = 1000.0f; x.modDepth = 48.0f; });
    s.trigger();
    // Blocks of one sample let displayPitch be read after any single sample, so a step that
    // changes one sample early or late is caught.
    Recorder r (s, 1);
    r.render (6000);
    EXPECT_NEAR (s.displayPitch.load(), table[0], 0.1) << "last sample of step 0";
    r.render (1);
    EXPECT_NEAR (s.displayPitch.load(), table[1], 0.1) << "first sample of step 1";
    // Completes nine steps of 6000 samples, 6001 of which are already rendered. The ninth step
    // shows the table starting over.
    r.render (9 * 6000 - 6001);

    // Each window leaves 10 ms free at both ends of its 125 ms step, so the jumps stay out of the
    // measurement.
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR (frequencyIn (r, k * 0.125 + 0.01, k * 0.125 + 0.115), table[k % 8], table[k % 8] * 0.01) << "step " << k;
}

TEST (SirenVx2, OneShotRiseReachesTheTopAtTwoSeconds)
{
    DubSirenSynth s;
    setUp (s, DubSirenSynth::engineVx2, [] (DubSirenSynth& x) { cleanVx2 (x); x.mode = 7; x.modDepth = 24.0f; });
    s.trigger();
    Recorder r (s, 1);
    // Depth 24 multiplies the pitch by 4, a span of 3 over the base. At 1 s, u is 0.5 and the
    // pitch 300 * (1 + 0.25 * 3) = 525 Hz; at 1.95 s it is about 1155.6 Hz. From 2 s on, jmin
    // holds u at 1.
    const auto expected = [] (double seconds) { const double u = juce::jmin (1.0, seconds / 2.0); return 300.0 * (1.0 + u * u * 3.0); };

    // The drift wobbles the shown pitch by less than 1e-4.
    r.render (48000);
    EXPECT_NEAR (s.displayPitch.load(), expected (1.0), expected (1.0) * 1.0e-4);
    r.render (45600);
    EXPECT_NEAR (s.displayPitch.load(), expected (1.95), expected (1.95) * 1.0e-4);
    // The rise must still be on its way here, not have jumped to the top early.
    EXPECT_LT (s.displayPitch.load(), 1190.0f);
    r.render (2400);
    EXPECT_NEAR (s.displayPitch.load(), 1200.0, 0.12) << "the top at sample 96000";
    r.render (96000);
    EXPECT_NEAR (s.displayPitch.load(), 1200.0, 0.12) << "held until a restart";
    EXPECT_NEAR (frequencyIn (r, 2.0, 4.0), 1200.0, 1.0);
}

// The wobble is even in semitones, not in hertz: 12 up doubles 1000 Hz to 2000 and 12 down halves
// it to 500.
TEST (SirenVx2, WobbleBendsAroundThePitchAtItsRate)
{
    const auto wobble = [] (bool on, float depth)
    {
        return [=] (DubSirenSynth& s)
        {
            // Depth 0 stops the main sweep, so any movement left comes from the wobble.
            s.modDepth = 0.0f;
            s.pitch = 1000.0f;
            s.lfo2On = on;
            s.lfo2Rate = 2.0f;
            s.lfo2Depth = depth;
        };
    };
    // Rate 2: the wobble peaks at 1/8 s and dips at 3/8 s of each 1/2 s.
    expectPitches ({
        { "wobble up", wobble (true, 12.0f), 0.125, 0.004, 2000.0 },
        { "wobble down", wobble (true, 12.0f), 0.375, 0.004, 500.0 },
        { "next cycle up", wobble (true, 12.0f), 0.625, 0.004, 2000.0 },
        { "depth 0 is off", wobble (true, 0.0f), 0.125, 0.01, 1000.0 },
        { "switched off", wobble (false, 12.0f), 0.125, 0.01, 1000.0 },
    });
}

// The glide follows the pitch after the LFO has moved it, so it also rounds off the pulse's edges.
// It closes the gap exponentially in hertz: one time constant after the drop, 300 * e^-1 = 110 Hz
// are left and the pitch is about 410 Hz.
TEST (SirenVx2, GlideFollowsItsTimeConstant)
{
    // Pulse LFO at rate 1 drops the target from 600 to 300 Hz at 1 s.
    expectPitches ({
        { "glide 0.1 s, one time constant after the drop", [] (DubSirenSynth& s) { s.mode = 2; s.lfoWave = 3; s.porta = 0.1f; }, 1.1, 0.004, 300.0 + 300.0 * std::exp (-1.0) },
        { "glide 0.1 s, settled", [] (DubSirenSynth& s) { s.mode = 2; s.lfoWave = 3; s.porta = 0.1f; }, 1.8, 0.02, 300.0 },
        { "no glide at 0.001 s", [] (DubSirenSynth& s) { s.mode = 2; s.lfoWave = 3; s.porta = 0.001f; }, 1.02, 0.01, 300.0 },
    });
}

TEST (SirenVx2, EachWaveShapePlaysThePitch)
{
    for (int shape : { 0, 1, 2, 3 })
        for (float hz : { 60.0f, 300.0f, 2000.0f })
        {
            DubSirenSynth s;
            setUp (s, DubSirenSynth::engineVx2, [&] (DubSirenSynth& x) { cleanVx2 (x); x.wave = shape; x.modDepth = 0.0f; x.pitch = hz; });
            s.trigger();
            Recorder r (s);
            r.seconds (0.5);
            EXPECT_NEAR (frequencyIn (r, 0.1, 0.5), hz, hz * 0.005) << "wave " << shape << " at " << hz << " Hz";
            // The level check keeps a nearly silent wave from passing on its frequency alone.
            EXPECT_GT (rmsIn (r, 0.1, 0.5), 0.05f) << "wave " << shape;
        }
}

// With a light drive the oscillator's own mix shows through: the second and
// third harmonics relative to the fundamental tell the shapes apart.
TEST (SirenVx2, EachWaveShapeHasItsHarmonics)
{
    struct Case
    {
        // Harmonic levels are fractions of the fundamental, which cancels the overall loudness. An
        // unknown wave plays as pulse, whereas an unknown lfoWave plays as sine.
        int shape;
        double h2Low, h2High, h3Low, h3High;
    };
    const Case cases[] = {
        { 0, 0.0, 0.06, 0.0, 0.04 },   // sine: only faint added harmonics
        { 1, 0.0, 0.05, 0.08, 0.14 },  // triangle: odd harmonics at 1/9
        { 2, 0.2, 0.45, 0.2, 0.45 },   // saw: every harmonic
        { 3, 0.0, 0.05, 0.28, 0.45 },  // pulse: strong odd harmonics
        { 11, 0.0, 0.05, 0.28, 0.45 }, // any other value plays as pulse
    };
    for (const auto& c : cases)
    {
        DubSirenSynth s;
        setUp (s, DubSirenSynth::engineVx2, [&] (DubSirenSynth& x) { cleanVx2 (x); x.wave = c.shape; x.modDepth = 0.0f; x.pitch = 200.0f; x.drive = 0.3f; });
        s.trigger();
        Recorder r (s);
        r.seconds (0.5);
        const double h1 = toneLevel (r, 200.0, 0.1, 0.5);
        const double h2 = toneLevel (r, 400.0, 0.1, 0.5) / h1, h3 = toneLevel (r, 600.0, 0.1, 0.5) / h1;
        EXPECT_TRUE (h2 >= c.h2Low && h2 <= c.h2High) << "wave " << c.shape << ": second harmonic " << h2;
        EXPECT_TRUE (h3 >= c.h3Low && h3 <= c.h3High) << "wave " << c.shape << ": third harmonic " << h3;
    }
}

TEST (SirenVx2, SubOscillatorSitsAnOctaveBelow)
{
    // Index 0 holds the levels with the sub switched off, index 1 with it on.
    double sub[2] = {}, fundamental[2] = {};
    for (int on = 0; on < 2; ++on)
    {
        DubSirenSynth s;
        setUp (s, DubSirenSynth::engineVx2, [&] (DubSirenSynth& x) { cleanVx2 (x); x.modDepth = 0.0f; x.subOn = on == 1; x.drive = 0.5f; });
        s.trigger();
        Recorder r (s);
        r.seconds (0.6);
        sub[on] = toneLevel (r, 150.0, 0.1, 0.5);
        fundamental[on] = toneLevel (r, 300.0, 0.1, 0.5);
    }
    // Switching the sub off lowers it and does not remove it, so the ratio is finite: 0.35 / 0.12
    // is about 2.9.
    EXPECT_NEAR (sub[1] / sub[0], 0.35 / 0.12, 0.4);
    EXPECT_NEAR (fundamental[1] / fundamental[0], 1.0, 0.1);
}

TEST (SirenVx2, ToneAndFilterModulationBrighten)
{
    const auto brightness = [] (const Recorder& r, double t0, double t1)
    {
        // 4500 Hz is the 15th harmonic of the 300 Hz saw. Dividing by the fundamental leaves the
        // filter's tilt and not the loudness.
        return toneLevel (r, 4500.0, t0, t1) / toneLevel (r, 300.0, t0, t1);
    };
    double previous = 0.0;
    for (float toneValue : { 0.0f, 0.5f, 1.0f })
    {
        DubSirenSynth s;
        setUp (s, DubSirenSynth::engineVx2, [&] (DubSirenSynth& x) { cleanVx2 (x); x.wave = 2; x.modDepth = 0.0f; x.tone = toneValue; });
        s.trigger();
        Recorder r (s);
        r.seconds (0.5);
        const double b = brightness (r, 0.1, 0.5);
        // The first pass compares with zero and only asks for some brightness; each later one must
        // gain more than half again.
        EXPECT_GT (b, previous * 1.5) << "tone " << toneValue;
        previous = b;
    }

    // Filter destination with a pulse LFO: open in the first half, closed in the second.
    DubSirenSynth s;
    // modDepth 0 holds the pitch still but must not switch off the filter modulation. Tone 0.3
    // leaves the filter room to open.
    setUp (s, DubSirenSynth::engineVx2, [] (DubSirenSynth& x) { cleanVx2 (x); x.wave = 2; x.tone = 0.3f; x.modDepth = 0.0f; x.lfoWave = 3; x.modDestFlags = DubSirenSynth::destFilter; });
    s.trigger();
    Recorder r (s);
    r.seconds (2.0);
    EXPECT_GT (brightness (r, 0.2, 0.9), 2.0 * brightness (r, 1.2, 1.9));
}

TEST (SirenVx2, TremoloAndAmplitudeModulation)
{
    // The tremolo takes its shape from lfoWave, and with the pulse its low level is 1 - depth. At
    // 4 Hz a cycle lasts 0.25 s, so the halves are centred on 0.0625 and 0.1875 s. The amplitude
    // destination works the other way round: the level drops to 0.2 while the LFO is high, in the
    // first second, and recovers in the next.
    struct Case
    {
        const char* label;
        float tremRate, tremDepth;
        int flags, lfoShape;
        double high, low, ratio; // window centres and the expected low / high level
    };
    const Case cases[] = {
        { "square tremolo 4 Hz, depth 0.5", 4.0f, 0.5f, 0, 3, 0.0625, 0.1875, 0.5 },
        { "square tremolo 10 Hz, depth 0.9", 10.0f, 0.9f, 0, 3, 0.125, 0.175, 0.1 },
        { "amplitude destination, pulse LFO", 0.0f, 0.0f, DubSirenSynth::destAmp, 3, 1.5, 0.5, 0.2 },
        { "tremolo wins over the amplitude destination", 4.0f, 0.5f, DubSirenSynth::destAmp, 3, 0.0625, 0.1875, 0.5 },
        { "depth 0.01 is off", 4.0f, 0.01f, 0, 3, 0.0625, 0.1875, 1.0 },
    };
    for (const auto& c : cases)
    {
        DubSirenSynth s;
        setUp (s, DubSirenSynth::engineVx2, [&] (DubSirenSynth& x)
               {
                   cleanVx2 (x);
                   x.modDepth = 0.0f;
                   x.tremRate = c.tremRate;
                   x.tremDepth = c.tremDepth;
                   x.modDestFlags = c.flags;
                   x.lfoWave = c.lfoShape;
               });
        s.trigger();
        Recorder r (s);
        r.seconds (2.0);
        // Half-windows of 20 ms: six cycles of 300 Hz and past the 300 Hz smoothing.
        const double level = rmsIn (r, c.low - 0.02, c.low + 0.02) / rmsIn (r, c.high - 0.02, c.high + 0.02);
        EXPECT_NEAR (level, c.ratio, 0.03) << c.label;
    }
}

// The filter turned unstable for g^2 + 2gq > 4 and then sat on its state
// clamp with a tone at half the sample rate.
TEST (SirenVx2Filter, StaysStableAtTheTopOfItsRange)
{
    using Svf = DubSirenSynth::StateVariableFilter;

    // Where it was stable, the gain is left alone.
    for (float q : { 0.1f, 1.0f, 1.9f, 2.5f })
        for (float g : { 0.0001f, 0.1f, 0.5f, 0.7f })
            if (g * g + 2.0f * g * q < 3.9f)
                EXPECT_EQ (Svf::stableGain (g, q), g) << g << ", " << q;

    // An impulse dies away at every cutoff and damping the voice can ask for.
    for (double fs : { 22050.0, 44100.0, 48000.0, 96000.0 })
        for (double cutoff : { 20.0, 1000.0, 6200.0, 18600.0 })
            for (double damping : { 0.0, 0.2, 1.0, 2.0, 3.5 })
            {
                const float q = Svf::dampingFor (damping);
                // The largest stable gain depends on the damping, so q has to be worked out first.
                // The 18600 Hz cutoff lies above half of the 22050 Hz rate, so the gain must stay
                // usable there too.
                const float g = Svf::stableGain (Svf::gainFor (cutoff, fs), q);
                Svf svf;
                float tail = 0.0f;
                const int n = (int) fs;
                for (int i = 0; i < n; ++i)
                {
                    const float y = svf.process (i == 0 ? 1.0f : 0.0f, g, q);
                    // Only the last samples of a full second count, by which time the ringing has
                    // to be gone.
                    if (i > n - 100)
                        tail = juce::jmax (tail, std::abs (y));
                }
                EXPECT_LT (tail, 1.0e-3f) << fs << " Hz, cutoff " << cutoff << ", damping " << damping;
            }
}

TEST (SirenVx2Filter, BrightToneAt44kPlaysThePitchNotAParasiticTone)
{
    // The pulse LFO stays high for the first second, so with the filter destination the measured
    // stretch has the filter at its most open.
    for (int flags : { DubSirenSynth::destPitch, DubSirenSynth::destPitch | DubSirenSynth::destFilter })
    {
        const double fs = 44100.0;
        DubSirenSynth s;
        setUp (s, DubSirenSynth::engineVx2, [&] (DubSirenSynth& x) { cleanVx2 (x); x.wave = 3; x.tone = 1.0f; x.modDepth = 0.0f; x.lfoWave = 3; x.modDestFlags = flags; }, fs);
        s.trigger();
        Recorder r (s);
        r.render ((int) fs);
        EXPECT_NEAR (frequencyIn (r, 0.2, 0.9, fs), 300.0, 3.0) << "flags " << flags;
        // The level limit catches a filter stuck on its clamp even where the frequency count looks
        // right.
        EXPECT_LT (rmsIn (r, 0.2, 0.9, fs), 0.3f) << "flags " << flags;
    }
}

// Where the processor has wide registers the waveform and drive run four
// samples at a time; they must give exactly the plain passes' samples for
// every wave, with the harmonics switching off and on across the sweep, odd
// block lengths, a moving filter and both sample rates.
TEST (SirenVx2, WideAndPlainPassesGiveTheSameSamples)
{
    struct Case
    {
        int wave;
        bool sub;
        int flags;
        double fs;
    };
    const Case cases[] = {
        { 0, false, DubSirenSynth::destPitch, 48000.0 },
        { 1, true, DubSirenSynth::destPitch | DubSirenSynth::destFilter, 48000.0 },
        { 2, false, DubSirenSynth::destPitch | DubSirenSynth::destAmp, 44100.0 },
        { 3, true, DubSirenSynth::destPitch, 44100.0 },
        { 3, false, DubSirenSynth::destFilter, 48000.0 },
    };
    for (const auto& c : cases)
    {
        const auto settings = [&] (DubSirenSynth& s)
        {
            s.wave = c.wave;
            s.subOn = c.sub;
            s.modDestFlags = c.flags;
            // Sweeps across fs / 6 and fs / 4, where the harmonics drop out.
            s.pitch = 2000.0f;
            // Thirty semitones multiply 2000 Hz by about 5.66, to 11314 Hz. That passes fs / 4 at
            // 44.1 kHz (11025 Hz) but not at 48 kHz (12000 Hz), where only the wobble can carry it
            // over.
            s.modDepth = 30.0f;
            s.modRate = 3.0f;
            s.drive = 6.0f;
            s.lfo2Depth = 1.5f;
        };
        juce::AudioBuffer<float> rendered[2];
        for (int wide = 0; wide < 2; ++wide)
        {
            // The switch is set before the voice is built, so the whole rendering runs with one
            // width.
            DubSirenSynth::allowWideVectors (wide == 1);
            DubSirenSynth s;
            setUp (s, DubSirenSynth::engineVx2, settings, c.fs);
            s.trigger();
            // 131 is 32 groups of four and three samples over, so a full block also exercises the
            // leftover samples.
            Recorder r (s, 131);
            r.render (samplesFor (0.7, c.fs));
            // Closing the gate brings the release into the comparison.
            s.gate = false;
            r.render (samplesFor (0.2, c.fs));
            rendered[wide] = r.buffer();
        }
        // Restored before the assertions, because a failing ASSERT leaves the test at once and
        // would hand the plain setting on to later tests.
        DubSirenSynth::allowWideVectors (true);

        ASSERT_EQ (rendered[0].getNumSamples(), rendered[1].getNumSamples());
        for (int i = 0; i < rendered[0].getNumSamples(); ++i)
            ASSERT_EQ (rendered[0].getSample (0, i), rendered[1].getSample (0, i)) << "wave " << c.wave << " sample " << i;
        // Two silent renderings would also match, so the signal has to be audible.
        EXPECT_GT (rendered[0].getMagnitude (0, 0, rendered[0].getNumSamples()), 0.05f) << "wave " << c.wave;
    }
}
