#include "look/LookTestSupport.h"

#include "look/VUMeter.h"
#include "support/IncrementalScreen.h"

#include <cmath>

namespace
{
// A meter on a clock the test moves by hand.
class VUMeterTest : public vxm::test::LookTest
{
protected:
    VUMeterTest()
    {
        meter.stopTimer();
        meter.setClock ([this] { return nowMs; });
    }

    // One tick dtMs after the previous one.
    void tick (double dtMs)
    {
        nowMs += dtMs;
        meter.timerCallback();
    }

    void input (float level)
    {
        meter.levelL = level;
        meter.levelR = level;
    }

    double nowMs = 5000.0;
    VUMeter meter;
};

using VUMeterBallistics = VUMeterTest;
using VUMeterPaint = VUMeterTest;

const juce::Colour unlitSegment (0xff12100b);

// 60 x 204: inner height 200, 40 segments of 4 px at a 5 px pitch, bottom at
// y 202; the left bar's segments span x 3 to 10, the scale starts at x 12.
juce::Rectangle<int> segmentBounds (int i)
{
    return { 3, 202 - (i + 1) * 5, 7, 4 };
}

enum class Band { unlit, green, amber, orange, red, other };

// Sampled low in the segment, where its gradient keeps the hue.
Band bandOf (const juce::Image& image, int i)
{
    const auto c = image.getPixelAt (5, segmentBounds (i).getBottom() - 1);
    if (c == unlitSegment)
        return Band::unlit;
    const auto ratio = (float) c.getGreen() / (float) juce::jmax (1, (int) c.getRed());
    if (ratio > 1.5f) return Band::green;
    if (ratio > 0.6f) return Band::amber;
    if (ratio > 0.35f) return Band::orange;
    if (ratio > 0.1f) return Band::red;
    return Band::other;
}
} // namespace

TEST_F (VUMeterBallistics, FallRiseAndPeakHold)
{
    // A 1.0 burst, then silence, on 10 ms ticks.
    input (1.0f);
    tick (10.0);
    EXPECT_EQ (meter.displayL, 1.0f);
    EXPECT_EQ (meter.peakL, 1.0f);
    input (0.0f);

    for (int i = 0; i < 13; ++i)
        tick (10.0);
    EXPECT_NEAR (meter.displayL, std::exp (-1.0f), 0.002f);   // 0.37 after 0.13 s
    EXPECT_EQ (meter.displayR, meter.displayL);

    // The peak holds for 0.5 s from the burst ...
    for (int i = 0; i < 36; ++i)
        tick (10.0);
    EXPECT_EQ (meter.peakL, 1.0f);

    // ... then falls to 0.37 over each further 0.4 s.
    for (int i = 0; i < 2 + 40; ++i)
        tick (10.0);
    EXPECT_NEAR (meter.peakL, std::exp (-1.0f), 0.03f);
    for (int i = 0; i < 40; ++i)
        tick (10.0);
    EXPECT_NEAR (meter.peakL, std::exp (-2.0f), 0.02f);

    // Both fall to exactly zero once below 0.0001.
    for (int i = 0; i < 400; ++i)
        tick (10.0);
    EXPECT_EQ (meter.displayL, 0.0f);
    EXPECT_EQ (meter.peakL, 0.0f);

    // Rising is instant.
    input (0.5f);
    tick (10.0);
    EXPECT_EQ (meter.displayL, 0.5f);
}

TEST_F (VUMeterBallistics, TimeStepIsMeasuredAndLimited)
{
    // The fall over one tick tells the dt the meter used.
    const auto fallAfter = [this] (double gapMs, bool firstTick)
    {
        if (firstTick)
            meter.lastTickMs = 0.0;
        meter.displayL = 1.0f;
        input (0.0f);
        tick (gapMs);
        return meter.displayL;
    };
    const auto expected = [] (float dt) { return std::exp (-dt / 0.13f); };

    tick (0.0);
    EXPECT_NEAR (fallAfter (50.0, true), expected (1.0f / 60.0f), 1e-5f);   // no previous tick
    EXPECT_NEAR (fallAfter (50.0, false), expected (0.05f), 1e-5f);
    EXPECT_NEAR (fallAfter (500.0, false), expected (0.1f), 1e-5f);
    EXPECT_NEAR (fallAfter (0.2, false), expected (0.001f), 1e-5f);
    EXPECT_NEAR (fallAfter (0.0, false), expected (0.001f), 1e-5f);
}

TEST_F (VUMeterBallistics, TinyAndBadLevels)
{
    // A level below 0.0001 reaches the display as nothing.
    input (0.00003f);
    tick (16.0);
    EXPECT_EQ (meter.displayL, 0.0f);

    // One NaN from a source must not freeze the meter.
    input (1.0f);
    tick (16.0);
    input (std::numeric_limits<float>::quiet_NaN());
    tick (16.0);
    EXPECT_FALSE (std::isnan (meter.displayL));
    EXPECT_FALSE (std::isnan (meter.peakL));
    input (0.8f);
    tick (16.0);
    input (0.0f);
    for (int i = 0; i < 200; ++i)
        tick (16.0);
    EXPECT_EQ (meter.displayL, 0.0f);
}

TEST_F (VUMeterPaint, SegmentPositions)
{
    struct Case { float level; int segments; float position; };
    const Case cases[] {
        { 1.0f, 40, 40.0f * 48.0f / 54.0f },   // 0 dBFS: 36 segments lit
        { 2.0f, 40, 40.0f },                   // +6 dB fills the bar
        { 8.0f, 40, 40.0f },
        { 0.003981f, 40, 0.0f },               // -48 dB
        { 0.00003f, 40, 0.0f },
        { 0.0f, 40, 0.0f },
        { 0.5f, 20, (20.0f * std::log10 (0.5f) + 48.0f) * 20.0f / 54.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (VUMeter::segmentPosition (c.level, c.segments), c.position, 0.01f) << c.level;

    struct Count { float pitch; int innerHeight; int segments; };
    const Count counts[] { { 0.0f, 100, 40 }, { 0.5f, 100, 40 }, { 5.0f, 100, 20 }, { 100.0f, 100, 4 }, { 1.0f, 100, 40 } };
    for (const auto& c : counts)
    {
        meter.segmentPitch = c.pitch;
        EXPECT_EQ (meter.segmentCount (c.innerHeight), c.segments) << c.pitch;
    }
}

TEST_F (VUMeterPaint, ZeroDbfsLightsThirtySixSegmentsInBands)
{
    meter.setSize (60, 204);
    const auto paint = [this] (const juce::String& name)
    {
        const auto image = meter.createComponentSnapshot (meter.getLocalBounds(), false);
        vxm::test::saveImage (image, "vu-" + name);
        return image;
    };

    meter.displayL = 1.0f;
    meter.peakL = 1.0f;
    const auto zero = paint ("0dbfs");
    int lit = 0;
    for (int i = 0; i < 40; ++i)
        if (bandOf (zero, i) != Band::unlit)
            ++lit;
    EXPECT_EQ (lit, 36);
    for (int i = 36; i < 40; ++i)
        EXPECT_EQ (bandOf (zero, i), Band::unlit) << i;

    // Above +6 dB: every segment, in its colour band.
    meter.displayL = 4.0f;
    meter.peakL = 0.0f;
    const auto full = paint ("full");
    for (int i = 0; i < 40; ++i)
    {
        const auto expected = i <= 28 ? Band::green : i <= 34 ? Band::amber : i <= 37 ? Band::orange : Band::red;
        EXPECT_EQ (bandOf (full, i), expected) << i;
    }

    // The right bar follows its own channel.
    EXPECT_EQ (full.getPixelAt (55, segmentBounds (0).getBottom() - 1), unlitSegment);
}

TEST_F (VUMeterPaint, PeakMarker)
{
    meter.setSize (60, 204);
    struct Case { float peak; int segment; juce::uint32 colour; };
    const Case cases[] { { 1.0f, 35, 0xffeebb44 }, { 4.0f, 39, 0xffcc2020 }, { 0.05f, 16, 0 } };

    for (const auto& c : cases)
    {
        meter.peakL = c.peak;
        const auto image = meter.createComponentSnapshot (meter.getLocalBounds(), false);
        vxm::test::saveImage (image, "vu-peak-" + juce::String (c.peak));
        const auto expected = (c.colour != 0 ? juce::Colour (c.colour) : juce::Colour (vxm::look::palette.green))
                                  .withAlpha ((juce::uint8) 0xd9);
        const auto centre = segmentBounds (c.segment).getCentre();
        EXPECT_TRUE (vxm::test::near (image.getPixelAt (centre.x, centre.y), unlitSegment.overlaidWith (expected)))
            << c.peak;
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y + 5), unlitSegment) << c.peak;
    }
}

TEST_F (VUMeterPaint, ScaleAndTooSmallMeters)
{
    meter.setSize (60, 204);
    meter.displayL = meter.displayR = 1.0f;
    const auto image = meter.createComponentSnapshot (meter.getLocalBounds(), false);

    // The 0 dB mark's tick on the scale column, level with 35.6 segments (y 22).
    EXPECT_GT (image.getPixelAt (12, 22).getAlpha(), 0x60);
    EXPECT_EQ (image.getPixelAt (12, 19).getAlpha(), 0);

    for (const auto size : { juce::Point<int> (3, 100), juce::Point<int> (60, 19), juce::Point<int> (5, 100), juce::Point<int> (60, 23) })
    {
        meter.setSize (size.x, size.y);
        const auto tiny = meter.createComponentSnapshot (meter.getLocalBounds(), false);
        EXPECT_TRUE (vxm::test::inkBounds (tiny).isEmpty()) << size.x << " x " << size.y;
    }
}

// Ticks repaint only the segments that change, and what they leave on screen
// is what a full paint shows.
TEST_F (VUMeterPaint, TicksRepaintOnlyChangedSegmentsAndLeaveNoStalePixels)
{
    meter.setSize (60, 204);
    meter.setVisible (true);
    vxm::test::IncrementalScreen screen (meter, juce::Colour (vxm::look::palette.panel));

    juce::Random random (7);
    for (int step = 0; step < 400; ++step)
    {
        // Bursts, falls, a slow swell and noise: every kind of change a tick makes.
        const float level = step % 97 == 0 ? 1.5f
                          : step < 150    ? 0.0f
                          : step < 250    ? (float) (step - 150) / 100.0f
                                          : random.nextFloat() * 0.8f;
        meter.levelL = level;
        meter.levelR = level * 0.5f;
        tick (16.0);
        screen.update();
        juce::Point<int> at;
        ASSERT_EQ (screen.compareWithFresh (&at), 0) << "stale at " << at.x << ", " << at.y << " after step " << step;
    }

    // A steady level asks for nothing; one more lit segment asks for that
    // segment alone, in its own bar's column.
    meter.levelL = meter.levelR = 0.0f;
    for (int i = 0; i < 400; ++i)
        tick (16.0);
    screen.update();
    tick (16.0);
    EXPECT_TRUE (screen.update().isEmpty());

    meter.levelL = std::pow (10.0f, (-48.0f + 54.0f * 0.5f / 40.0f) / 20.0f);   // half a segment
    tick (16.0);
    const auto asked = screen.update();
    ASSERT_FALSE (asked.isEmpty());
    const auto bounds = asked.getBounds();
    EXPECT_TRUE (segmentBounds (0).expanded (2, 1).contains (bounds)) << bounds.toString();
    EXPECT_EQ (screen.compareWithFresh(), 0);
}
