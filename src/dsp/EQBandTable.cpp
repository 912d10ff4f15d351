/*
 * Replaces out-of-range or non-finite EQ settings with usable ones, one value at a time or across
 * a whole processor, where only bands whose values moved have their coefficients redesigned.
 */
#include "dsp/EQBandTable.h"

#include <cmath>

float clampEqGainDb (float db) noexcept
{
    // Infinity counts as missing too, so it gives 0 dB rather than the 12 dB limit.
    return std::isfinite (db) ? juce::jlimit (eqRange::minGainDb, eqRange::maxGainDb, db) : 0.0f;
}

float clampEqFrequency (int band, float hz) noexcept
{
    // An out-of-range index borrows the nearest entry: -1 reads SUB 1, 9 reads AIR.
    const auto& info = parametricBandTable[(size_t) juce::jlimit (0, EQProcessor::numParametric - 1, band)];
    return std::isfinite (hz) ? juce::jlimit (info.minHz, info.maxHz, hz) : info.defaultHz;
}

float clampEqQ (float q) noexcept
{
    return std::isfinite (q) ? juce::jlimit (eqRange::minQ, eqRange::maxQ, q) : eqRange::defaultQ;
}

bool clampEqProcessorFields (EQProcessor& eq)
{
    bool anyChanged = false;

    for (int i = 0; i < EQProcessor::numParametric; ++i)
    {
        auto& band = eq.bands[(size_t) i];
        const float gain = clampEqGainDb (band.gainDb);
        const float freq = clampEqFrequency (i, band.freqHz);
        const float q = clampEqQ (band.q);
        // Compared bit for bit, so a NaN counts as changed.
        if (gain == band.gainDb && freq == band.freqHz && q == band.q)
            continue;
        band.gainDb = gain;
        band.freqHz = freq;
        band.q = q;
        // Reads the band's stored fields, so they must be written first.
        eq.makeParametricCoefficients (i);
        anyChanged = true;
    }

    for (int j = 0; j < EQProcessor::numGraphic; ++j)
    {
        auto& gain = eq.graphicGains[(size_t) j];
        const float held = clampEqGainDb (gain);
        // A NaN gain never equals its replacement 0, so it gets past this test and is rebuilt.
        if (held == gain)
            continue;
        gain = held;
        eq.makeGraphicCoefficients (j);
        anyChanged = true;
    }

    return anyChanged;
}
