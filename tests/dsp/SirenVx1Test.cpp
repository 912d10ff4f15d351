/*
 * Checks the pitch and loudness of the siren's VX 1 engine against values worked out by hand. Two
 * table tests go through expectVx1Pitches, which builds a fresh voice for each case, plays in
 * timed control changes and measures the recorded frequency around one moment. The chop and
 * relaxation tests record for themselves: one compares the level in open and closed windows, the
 * other times successive climbs of the pitch. The expected numbers assume slowSweep's settings, so
 * a change there has to be carried into the tables and capacitorAt.
 */
#include "dsp/SirenTestSupport.h"

#include <gtest/gtest.h>

using namespace vxm::test::siren;

namespace
{
// FREQUENCY 200 Hz, DEPTH 12 (the sweep doubles the pitch), SPEED 0.25 Hz (the
// square is high for the first 2 s), CHARGE 400 ms, FALL 800 ms.
void slowSweep (DubSirenSynth& s)
{
    s.transistorPitch = 200.0f;
    s.transistorDepth = 12.0f;
    s.transistorRate = 0.25f;
    s.transistorCharge = 400.0f;
    s.transistorFall = 800.0f;
    s.transistorTone = 2000.0f;
    // Route 2 sweeps by the capacitor alone, so a case that changes nothing tests the charge and
    // fall curve.
    s.transistorRoute = 2;
    s.transistorDrive = 1.0f;
}

struct Event
{
    double time;
    std::function<void (DubSirenSynth&)> action;
};

// The frequency is measured from time - window to time + window, so window must not exceed time,
// and it has to stay short where the pitch is still moving.
struct Vx1PitchCase
{
    const char* label;
    std::function<void (DubSirenSynth&)> settings;
    std::vector<Event> events; // in time order
    double time, window, expectedHz;
};

void expectVx1Pitches (const std::vector<Vx1PitchCase>& cases)
{
    for (const auto& c : cases)
    {
        DubSirenSynth s;
        // The case's settings run after slowSweep so that they override its values.
        setUp (s, DubSirenSynth::engineVx1, [&] (DubSirenSynth& x) { slowSweep (x); c.settings (x); });
        s.trigger();
        Recorder r (s);
        for (const auto& e : c.events)
        {
            // Renders just the samples still missing before the event. An event at 0.0 renders
            // nothing and acts before the first sample; events out of order would ask for a
            // negative count.
            r.render (samplesFor (e.time) - r.size());
            e.action (s);
        }
        r.render (samplesFor (c.time + c.window) - r.size());
        EXPECT_NEAR (frequencyIn (r, c.time - c.window, c.time + c.window), c.expectedHz, c.expectedHz * 0.012)
            << c.label << " at " << c.time << " s";
    }
}

const auto none = [] (DubSirenSynth&) {};
// Route 0 leaves the pitch alone, 1 follows the square, 2 the capacitor and 3 the mean of the two.
const auto route = [] (int r) { return [r] (DubSirenSynth& s) { s.transistorRoute = r; }; };

// The capacitor charges toward the square with CHARGE as its time constant
// and then falls linearly over FALL once the square drops at 2 s.
double capacitorAt (double t)
{
    // The charge ends short of full, at 1 - e^-5 = 0.993, and the fall starts from there. At 2.4 s
    // it has lost 0.4 / 0.8, which leaves 0.493 and a pitch of 200 * 1.493 = 298.7 Hz. This holds
    // for the first 4 s cycle.
    const double atDrop = 1.0 - std::exp (-2.0 / 0.4);
    return t < 2.0 ? 1.0 - std::exp (-t / 0.4) : juce::jmax (0.0, atDrop - (t - 2.0) / 0.8);
}
} // namespace

TEST (SirenVx1, ChargeFallAndRoutesSweepThePitch)
{
    expectVx1Pitches ({
        { "TRI, one charge time in", none, {}, 0.4, 0.01, 200.0 * (1.0 + capacitorAt (0.4)) },
        { "TRI, three charge times in", none, {}, 1.2, 0.01, 200.0 * (1.0 + capacitorAt (1.2)) },
        { "TRI, halfway down the fall", none, {}, 2.4, 0.01, 200.0 * (1.0 + capacitorAt (2.4)) },
        { "TRI, fall complete", none, {}, 2.9, 0.02, 200.0 },
        { "short fall", [] (DubSirenSynth& s) { s.transistorFall = 200.0f; }, {}, 2.1, 0.01, 200.0 * (1.0 + (1.0 - std::exp (-5.0)) - 0.5) },
        { "OFF, no sweep", route (0), {}, 1.0, 0.02, 200.0 },
        { "SQ, high half", route (1), {}, 1.0, 0.02, 400.0 },
        { "SQ, low half", route (1), {}, 2.4, 0.02, 200.0 },
        { "BOTH, high half", route (3), {}, 1.0, 0.01, 200.0 * (1.0 + 0.5 * (capacitorAt (1.0) + 1.0)) },
        { "BOTH, low half", route (3), {}, 2.4, 0.01, 200.0 * (1.0 + 0.5 * capacitorAt (2.4)) },
        { "DEPTH 24 spans two octaves", [] (DubSirenSynth& s) { s.transistorRoute = 1; s.transistorDepth = 24.0f; }, {}, 1.0, 0.02, 800.0 },
    });
}

// The wails move the pitch linearly in hertz, as 200 * (1 + 3x), while RISE moves it in octaves,
// as 200 * 2^x. One time constant gives x = 0.632: about 579 Hz for a wail and 310 Hz for RISE.
TEST (SirenVx1, WailRiseAndDive)
{
    const auto fast = [] (bool on) { return [on] (DubSirenSynth& s) { s.fastWailHeld = on; }; };
    const auto slow = [] (bool on) { return [on] (DubSirenSynth& s) { s.slowWailHeld = on; }; };
    const auto steady = [] (DubSirenSynth& s) { s.transistorRoute = 0; s.transistorPitch = 200.0f; };
    // Four seconds of SLOW reach only 0.878 of the span, so the release starts there. After 0.3 s
    // of the 0.65 s fall, 0.417 is left: 200 * (1 + 3 * 0.417) = 450 Hz.
    const double slowHeld = 1.0 - std::exp (-4.0 / 1.9);
    // Route OFF at 200 Hz; the wail span of 24 semitones quadruples the pitch.
    expectVx1Pitches ({
        { "FAST covers 63 % in 0.09 s", [=] (DubSirenSynth& s) { steady (s); s.fastWailHeld = true; }, {}, 0.09, 0.004, 200.0 * (1.0 + 3.0 * (1.0 - std::exp (-1.0))) },
        { "FAST held reaches the span", [=] (DubSirenSynth& s) { steady (s); s.fastWailHeld = true; }, {}, 0.9, 0.02, 800.0 },
        { "FAST released: halfway back after 0.13 s", steady, { { 0.0, fast (true) }, { 1.0, fast (false) } }, 1.13, 0.005, 500.0 },
        { "FAST released: home after 0.26 s", steady, { { 0.0, fast (true) }, { 1.0, fast (false) } }, 1.3, 0.02, 200.0 },
        { "SLOW covers 63 % in 1.9 s", [=] (DubSirenSynth& s) { steady (s); s.slowWailHeld = true; }, {}, 1.9, 0.01, 200.0 * (1.0 + 3.0 * (1.0 - std::exp (-1.0))) },
        { "SLOW released falls over 0.65 s", steady, { { 0.0, slow (true) }, { 4.0, slow (false) } }, 4.3, 0.01, 200.0 * (1.0 + 3.0 * (slowHeld - 0.3 / 0.65)) },
        { "RISE, one time constant", [=] (DubSirenSynth& s) { steady (s); s.riseHeld = true; }, {}, 0.18, 0.005, 200.0 * std::exp2 (1.0 - std::exp (-1.0)) },
        { "RISE held: an octave up", [=] (DubSirenSynth& s) { steady (s); s.riseHeld = true; }, {}, 1.5, 0.02, 400.0 },
        { "DIVE held: an octave down", [=] (DubSirenSynth& s) { steady (s); s.diveHeld = true; }, {}, 1.5, 0.04, 100.0 },
        { "RISE wins over DIVE", [=] (DubSirenSynth& s) { steady (s); s.riseHeld = true; s.diveHeld = true; }, {}, 1.5, 0.02, 400.0 },
        { "very high settings stop at 7500 Hz", [] (DubSirenSynth& s)
          {
              // Depth 44 alone multiplies the pitch by about 12.7 at full sweep, so the limit is
              // what sets the result.
              s.transistorPitch = 2200.0f;
              s.transistorDepth = 44.0f;
              s.transistorRoute = 3;
              s.transistorTone = 8000.0f;
              s.fastWailHeld = true;
              s.riseHeld = true;
          },
          {}, 1.0, 0.05, 7500.0 },
    });
}

TEST (SirenVx1, ChopModeGatesTheToneAtSpeedAndShape)
{
    struct Case
    {
        // The on and off windows keep clear of the switching edges. SHAPE 0.25 opens the first
        // 0.125 s, so it is measured at 0.02 to 0.1 s and 0.15 to 0.45 s.
        float shape;
        double on0, on1, off0, off1;
    };
    // SPEED 2 Hz: one chop cycle every 0.5 s, open for SHAPE of it.
    for (const auto& c : { Case { 0.5f, 0.05, 0.2, 0.3, 0.45 }, Case { 0.25f, 0.02, 0.1, 0.15, 0.45 }, Case { 0.9f, 0.05, 0.4, 0.46, 0.49 } })
    {
        DubSirenSynth s;
        setUp (s, DubSirenSynth::engineVx1, [&] (DubSirenSynth& x)
               {
                   slowSweep (x);
                   x.transistorRoute = 1;
                   // At a tenth of a semitone the square is expected to gate the level while the
                   // pitch stays within 2 Hz of 200.
                   x.transistorDepth = 0.1f;
                   x.transistorRate = 2.0f;
                   x.transistorShape = c.shape;
               });
        s.trigger();
        Recorder r (s);
        r.seconds (0.5);
        // A closed chop still lets a twentieth of the level through, so the ratio is not zero.
        EXPECT_NEAR (rmsIn (r, c.off0, c.off1) / rmsIn (r, c.on0, c.on1), 0.05, 0.01) << "shape " << c.shape;
        EXPECT_NEAR (frequencyIn (r, c.on0, c.on1), 200.0, 2.0) << "shape " << c.shape;
    }
}

TEST (SirenVx1, RelaxationSweepFollowsChargeAndFallNotSpeed)
{
    struct Case
    {
        float charge, fall, speed;
    };
    // The first two cases differ only in SPEED and must give the same period.
    for (const auto& c : { Case { 50.0f, 200.0f, 0.1f }, Case { 50.0f, 200.0f, 0.03f }, Case { 100.0f, 400.0f, 0.05f } })
    {
        DubSirenSynth s;
        setUp (s, DubSirenSynth::engineVx1, [&] (DubSirenSynth& x)
               {
                   slowSweep (x);
                   x.transistorPitch = 1000.0f;
                   x.transistorTone = 8000.0f;
                   x.transistorCharge = c.charge;
                   x.transistorFall = c.fall;
                   x.transistorRate = c.speed;
               });
        s.trigger();
        Recorder r (s);
        r.seconds (4.0);

        // Times at which the pitch climbs through 1500 Hz (capacitor at one half).
        std::vector<double> rises;
        double previous = 0.0;
        for (double t = 0.0; t < 4.0; t += 0.002)
        {
            const double f = frequencyIn (r, t, t + 0.004);
            // The test on previous above zero keeps the first window from counting as a climb.
            if (previous > 0.0 && previous < 1500.0 && f >= 1500.0)
                rises.push_back (t);
            previous = f;
        }
        ASSERT_GE (rises.size(), 3u);
        const double period = (rises.back() - rises.front()) / (double) (rises.size() - 1);
        // The capacitor swings between 0.015 and 0.985. Charging across that takes CHARGE *
        // ln(0.985 / 0.015), the linear fall 0.97 of FALL: for 50 and 200 ms, 0.209 + 0.194 =
        // 0.403 s.
        const double expected = c.charge / 1000.0 * std::log (0.985 / 0.015) + 0.97 * c.fall / 1000.0;
        EXPECT_NEAR (period, expected, expected * 0.02) << "charge " << c.charge << ", speed " << c.speed;
    }
}
