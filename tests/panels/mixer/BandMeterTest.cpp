/*
 * Drives a level meter by hand and checks its movement over time, its decibel scale and its
 * painting. The fixture stops the meter's timer and replaces its clock, so a test sets target,
 * moves the time on with tickAfter and reads level and peak. The painting tests set level directly
 * and skip the ticks. The meter remembers its previous tick, so the order of ticks within a test
 * matters.
 */
#include "panels/mixer/BandMeter.h"
#include "panels/mixer/MixerTestSupport.h"

#include <cmath>

using namespace vxm::test;

namespace
{
class BandMeterTest : public LookTest
{
protected:
    BandMeterTest()
    {
        meter.stopTimer();   // ticks come from the test, on its own clock
        // The clock reads the fixture's now through this, which is declared before the meter and
        // so outlives it.
        meter.clockMs = [this] { return now; };
    }

    void tickAfter (double ms)
    {
        now += ms;
        meter.timerCallback();
    }

    double now = 1000.0;
    BandMeter meter;
};
} // namespace

// The level falls exponentially with a time constant of 0.13 s, so the level left after one tick
// reveals the time step the meter used. The first-tick rule applies once per meter, so that case
// has to come first. A step of 0.1 s leaves about 0.463, while 5 s uncapped would leave
// practically nothing.
TEST_F (BandMeterTest, DtIsMeasuredAndHeldToItsRange)
{
    // First tick: 1/60 s, whatever the clock says.
    meter.level = 1.0f;
    meter.target = 0.0f;
    tickAfter (0.0);
    const float firstTick = 1.0f - std::exp (-(1.0f / 60.0f) / 0.13f);
    EXPECT_NEAR (meter.level, 1.0f - firstTick, 1e-5f);

    // A gap of seconds counts as 0.1 s.
    meter.level = 1.0f;
    tickAfter (5000.0);
    EXPECT_NEAR (meter.level, std::exp (-0.1f / 0.13f), 1e-5f);

    // A clock that did not move counts as 1 ms.
    meter.level = 1.0f;
    tickAfter (0.0);
    EXPECT_NEAR (meter.level, std::exp (-0.001f / 0.13f), 1e-5f);
}

TEST_F (BandMeterTest, RisesAtOnceFallsSmoothlyAndHoldsItsPeak)
{
    meter.target = 0.8f;
    tickAfter (16.0);
    EXPECT_FLOAT_EQ (meter.level, 0.8f);
    EXPECT_FLOAT_EQ (meter.peak, 0.8f);
    EXPECT_FLOAT_EQ (meter.peakHoldLeft, 0.5f);

    // After 25 ticks of 16 ms the peak has been held for 0.4 s, while the level is down to about
    // 0.8 * exp (-0.4 / 0.13) = 0.037. Ten more ticks make 0.56 s, past the hold of 0.5 s.
    meter.target = 0.0f;
    for (int i = 0; i < 25; ++i)   // 0.4 s: still held
        tickAfter (16.0);
    EXPECT_FLOAT_EQ (meter.peak, 0.8f);
    EXPECT_LT (meter.level, 0.8f * 0.1f);

    for (int i = 0; i < 10; ++i)   // past 0.5 s: falling
        tickAfter (16.0);
    EXPECT_LT (meter.peak, 0.8f);

    // An input equal to the held peak restarts the hold.
    meter.target = meter.peak;
    tickAfter (16.0);
    EXPECT_FLOAT_EQ (meter.peakHoldLeft, 0.5f);

    meter.target = 0.0f;
    // This is 6.4 s of silence. Exponential decay alone would leave a tiny remainder, so exact
    // zeros mean that small values are snapped to 0, and that lets the repaints stop.
    for (int i = 0; i < 400; ++i)
        tickAfter (16.0);
    EXPECT_EQ (meter.level, 0.0f);
    EXPECT_EQ (meter.peak, 0.0f);

    // Nothing moving: no repaints of its own.
    const int before = meter.selfRepaints;
    for (int i = 0; i < 10; ++i)
        tickAfter (16.0);
    EXPECT_EQ (meter.selfRepaints, before);
}

TEST_F (BandMeterTest, ScaleAndSegments)
{
    // The values fit a scale of 54 dB from -48 to +6. A gain of 1 is 0 dB and lands at 48 / 54;
    // 0.0039 is about -48.2 dB and falls below the floor; 2 is just over +6 dB and is held at 1.
    // NaN counts as silence.
    EXPECT_EQ (BandMeter::scaleFraction (0.0f), 0.0f);
    EXPECT_EQ (BandMeter::scaleFraction (0.0039f), 0.0f);
    EXPECT_NEAR (BandMeter::scaleFraction (1.0f), 48.0f / 54.0f, 1e-6f);
    EXPECT_EQ (BandMeter::scaleFraction (2.0f), 1.0f);
    EXPECT_EQ (BandMeter::scaleFraction (100.0f), 1.0f);
    EXPECT_EQ (BandMeter::scaleFraction (std::nanf ("")), 0.0f);

    EXPECT_EQ (BandMeter::segmentCount (10.0f - 3.0f), 8) << "width 10 keeps 8 segments";
    EXPECT_EQ (BandMeter::segmentCount (160.0f - 3.0f), 20);

    // Width 10: 8 segments drawn 1 wide; a full meter lights every one.
    meter.setSize (10, 10);
    meter.level = 2.0f;
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    {
        // The inner block ends the Graphics before the pixels are read.
        juce::Graphics g (image);
        meter.paint (g);
    }
    EXPECT_GT (image.getPixelAt (2, 5).getGreen(), 40);

    // Below 4 px: nothing.
    meter.setSize (3, 10);
    juce::Image tiny (juce::Image::ARGB, 3, 10, true);
    {
        juce::Graphics g (tiny);
        meter.paint (g);
    }
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ (tiny.getPixelAt (x, y).getAlpha(), 0);
}

TEST_F (BandMeterTest, Pictures)
{
    meter.setSize (160, 10);
    const std::pair<float, const char*> levels[] { { 0.0f, "silent" }, { 0.3f, "mid" }, { 1.5f, "hot" } };
    for (const auto& [level, name] : levels)
    {
        // No expectations here: the pictures are saved for looking at. The peak is set a little
        // above the level and held to 2, the top of the scale, so 1.5 gives 1.95.
        meter.level = level;
        meter.peak = juce::jmin (level * 1.3f, 2.0f);
        meter.killed = level == 0.0f;
        juce::Image image (juce::Image::ARGB, 164, 14, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff1a1612));
            g.setOrigin (2, 2);
            meter.paint (g);
        }
        saveMixerImage (image, juce::String ("band-meter-") + name);
    }
}
