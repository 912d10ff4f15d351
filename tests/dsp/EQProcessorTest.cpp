/*
 * Checks the EQ by ear level and by exact samples. Gains are written straight into the bands or
 * graphicGains, a make call designs the coefficients, applyPendingCoefficients picks them up on
 * the audio side, and process filters the buffer in place. That order matters: a design that has
 * not been picked up leaves the sound as it was. The response tests measure levels with sines, the
 * bypass tests compare samples bit for bit, and the staging tests look at the hand-over between
 * designer and audio.
 */
#include "dsp/EQProcessor.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <complex>

using vxm::test::makeNoise;
using vxm::test::makeSine;

namespace
{
// Filters b in place, asking for pending coefficients ahead of each block as a host callback
// would. The last block takes what is left: 96000 samples in blocks of 512 give 187 full blocks
// and one of 256.
void processInBlocks (EQProcessor& eq, juce::AudioBuffer<float>& b, int block = 512)
{
    for (int start = 0; start < b.getNumSamples(); start += block)
    {
        eq.applyPendingCoefficients (false);
        eq.process (b.getArrayOfWritePointers(), b.getNumChannels(), start, juce::jmin (block, b.getNumSamples() - start));
    }
}

// Level in dB of a sine at f after the EQ, over one second of whole cycles
// once the filters have settled.
double gainDbAt (EQProcessor& eq, double f, double rate)
{
    // The first second only lets the filters settle; the sums below start at sample second. Whole
    // cycles need f to be a whole number of Hz, which holds for the frequencies in the table.
    const int second = (int) rate;
    auto b = makeSine (f, rate, 2 * second, 0.25f);
    processInBlocks (eq, b);
    std::complex<double> acc[2];
    // Correlates with a rotating phasor at f, so the filter's phase shift does not matter. A sine
    // of amplitude A adds up to A * second / 2 in magnitude; at 48 kHz an output of 0.5 gives
    // 12000, which becomes 2 * 12000 / 48000 / 0.25 = 2, or 6 dB.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = second; i < 2 * second; ++i)
            acc[ch] += (double) b.getSample (ch, i) * std::polar (1.0, -juce::MathConstants<double>::twoPi * f * i / rate);
    EXPECT_NEAR (std::abs (acc[0]), std::abs (acc[1]), 1.0e-3 * std::abs (acc[0])) << "channels differ";
    return juce::Decibels::gainToDecibels (2.0 * std::abs (acc[0]) / second / 0.25, -200.0);
}

// Bit-exact comparison over the size of a, so b must be at least as large.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;
    return true;
}
} // namespace

TEST (EQResponse, LevelAtTheBandMatchesItsGain)
{
    struct Case
    {
        const char* name;
        double rate;
        int slot;          // 0-7 parametric, 8-38 graphic
        juce::int32 type;
        float freq, gainDb, q;
        double measureHz, expectedDb;
    };
    // A shelf reaches half its dB gain at its corner, hence 3 for 6 and -4 for -8. Frequencies out
    // of range are measured where the design holds them: 0.45 * 48000 = 21600, 0.45 * 44100 =
    // 19845, and 20 Hz at the bottom. Graphic rows leave freq and q at 0 because only their gain
    // is used.
    const Case cases[] = {
        { "peak boost", 48000, 4, EqBand::peak, 700, 6, 0.707f, 700, 6 },
        { "peak cut", 48000, 5, EqBand::peak, 2000, -9, 0.707f, 2000, -9 },
        { "narrow low peak", 44100, 1, EqBand::peak, 70, 12, 0.9f, 70, 12 },
        { "low shelf midpoint", 48000, 0, EqBand::lowShelf, 200, 6, 0.707f, 200, 3 },
        { "high shelf midpoint", 48000, 7, EqBand::highShelf, 5000, -8, 0.707f, 5000, -4 },
        { "graphic 1 kHz", 48000, 8 + 17, EqBand::peak, 0, 9, 0, 1000, 9 },
        { "graphic 40 Hz", 44100, 8 + 3, EqBand::peak, 0, -12, 0, 40, -12 },
        { "peak above 0.45 fs", 48000, 6, EqBand::peak, 30000, 6, 0.707f, 21600, 6 },
        { "peak below 20 Hz", 48000, 1, EqBand::peak, 5, 6, 0.707f, 20, 6 },
        { "graphic 20 kHz at 44.1 kHz", 44100, 8 + 30, EqBand::peak, 0, 6, 0, 19845, 6 },
        // The design divides by the gain: the deepest cuts are held at -60 dB.
        { "cut of -100 dB", 48000, 4, EqBand::peak, 700, -100, 0.707f, 700, -60 },
        { "cut of -1000 dB", 48000, 0, EqBand::lowShelf, 1000, -1000, 0.707f, 20, -60 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EQProcessor eq;
        eq.prepare (c.rate);
        if (c.slot < EQProcessor::numParametric)
        {
            auto& band = eq.bands[(size_t) c.slot];
            band.type = c.type;
            band.freqHz = c.freq;
            band.gainDb = c.gainDb;
            band.q = c.q;
            eq.makeParametricCoefficients (c.slot);
        }
        else
        {
            eq.graphicGains[(size_t) (c.slot - 8)] = c.gainDb;
            eq.makeGraphicCoefficients (c.slot - 8);
        }
        // At -60 dB only 0.00025 of the 0.25 sine is left, so the deep cuts get a wider tolerance.
        const double tolerance = c.expectedDb <= -60 ? 0.5 : 0.1;
        EXPECT_NEAR (gainDbAt (eq, c.measureHz, c.rate), c.expectedDb, tolerance);
    }
}

TEST (EQResponse, FlatOrSwitchedOffBandsAreNotProcessed)
{
    struct Case
    {
        const char* name;
        int slot;
        float gainDb;
        bool bandOn;
        bool processed;
    };
    // The limit is 0.05 dB in either direction: 0.04 and -0.049 are skipped, 0.05 and -0.05 are
    // filtered. A band that is switched off is skipped whatever its gain.
    const Case cases[] = {
        { "parametric at 0.04 dB", 4, 0.04f, true, false },
        { "parametric at -0.049 dB", 2, -0.049f, true, false },
        { "parametric switched off", 5, 6.0f, false, false },
        { "graphic at 0.04 dB", 8 + 20, 0.04f, true, false },
        { "parametric at 0.05 dB", 4, 0.05f, true, true },
        { "graphic at -0.05 dB", 8 + 20, -0.05f, true, true },
    };
    const auto input = makeNoise (4096, 0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EQProcessor eq;
        eq.prepare (48000.0);
        if (c.slot < EQProcessor::numParametric)
        {
            eq.bands[(size_t) c.slot].gainDb = c.gainDb;
            eq.bands[(size_t) c.slot].enabled = c.bandOn;
            eq.makeParametricCoefficients (c.slot);
        }
        else
        {
            eq.graphicGains[(size_t) (c.slot - 8)] = c.gainDb;
            eq.makeGraphicCoefficients (c.slot - 8);
        }
        EXPECT_EQ (eq.isBandActive (c.slot), c.processed);
        auto out = input;
        processInBlocks (eq, out);
        // Bit equality shows the filter was really left out, since even a nearly flat one would
        // round some samples. It also needs the untouched bands of a new EQ to be inactive.
        EXPECT_EQ (identical (out, input), ! c.processed);
    }
}

TEST (EQStaging, FirstBlockAfterPrepareAlreadyUsesTheCurve)
{
    EQProcessor eq;
    eq.bands[4].gainDb = 12.0f; // set before preparation, no design call
    // Ten bands above the 1 kHz one at index 17, so its cut must not pull the 700 Hz tone out of
    // the 0.3 dB tolerance.
    eq.graphicGains[27] = -12.0f;
    eq.prepare (48000.0);

    // One block of 4800 samples: the 700 Hz tone is up by 12 dB after its
    // first few cycles.
    auto b = makeSine (700.0, 48000.0, 4800, 0.1f);
    eq.applyPendingCoefficients (false);
    eq.process (b.getArrayOfWritePointers(), 2, 0, 4800);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (vxm::test::peak (b, 0, 2400) / 0.1f), 12.0f, 0.3f);
}

TEST (EQStaging, ABlockThatFindsTheFlagBusyKeepsTheOldCurve)
{
    EQProcessor eq;
    // Prepared while flat, so the old curve passes the input unchanged and can be recognised by
    // exact comparison.
    eq.prepare (48000.0);
    const auto input = makeSine (700.0, 48000.0, 4800, 0.1f);

    eq.bands[4].gainDb = 12.0f;
    eq.makeParametricCoefficients (4);

    // While the writer holds the flag, the audio side's one try fails.
    auto during = input;
    // update runs the lambda while it holds the flag, which makes the collision certain without a
    // second thread.
    eq.staging.update ([&] (EQProcessor::Staged&)
    {
        eq.applyPendingCoefficients (false);
        eq.process (during.getArrayOfWritePointers(), 2, 0, 4800);
    });
    EXPECT_TRUE (identical (during, input));

    auto after = input;
    // The design missed above is still pending, so the next try takes it without another make
    // call.
    eq.applyPendingCoefficients (false);
    eq.process (after.getArrayOfWritePointers(), 2, 0, 4800);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (vxm::test::peak (after, 0, 2400) / 0.1f), 12.0f, 0.3f);
}

TEST (EQResponse, AllBandsAtFullCutOrBoostStayFinite)
{
    // -1000 dB is an amplitude of 1e-50, too small for a float, so it tests the floor on cuts; 12
    // dB on all bands at once tests the boosts that pile up where neighbours overlap.
    for (float gain : { -1000.0f, -100.0f, 12.0f })
    {
        SCOPED_TRACE (gain);
        EQProcessor eq;
        eq.prepare (44100.0);
        for (int b = 0; b < EQProcessor::numParametric; ++b)
        {
            eq.bands[(size_t) b].gainDb = gain;
            eq.makeParametricCoefficients (b);
        }
        for (int b = 0; b < EQProcessor::numGraphic; ++b)
        {
            eq.graphicGains[(size_t) b] = gain;
            eq.makeGraphicCoefficients (b);
        }
        auto out = makeNoise (44100, 0.5f);
        processInBlocks (eq, out);
        EXPECT_FALSE (vxm::test::hasNonFinite (out));
    }
}
