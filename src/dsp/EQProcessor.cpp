#include "dsp/EQProcessor.h"

#include <cmath>
#include <utility>

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;

constexpr float flatThresholdDb = 0.05f;
constexpr float graphicQ = 4.3f;

// Second order from the start, so that later in-place writes never change
// the filter's order (which would reallocate its state).
void makeIdentityBiquad (juce::dsp::IIR::Filter<float>& f)
{
    f.coefficients = new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    f.reset();
}

void setCoefficients (juce::dsp::IIR::Filter<float>& f, const std::array<float, 5>& c) noexcept
{
    auto* raw = f.coefficients->getRawCoefficients();
    for (size_t i = 0; i < 5; ++i)
        raw[i] = c[i];
}

// Cookbook biquad in float, normalised by a0.
std::array<float, 5> designBand (juce::int32 type, float freqHz, float gainDb, float q, double sampleRate) noexcept
{
    const float fs = (float) sampleRate;
    const float f = juce::jmax (2.0f, juce::jmin (juce::jmax (freqHz, 20.0f), 0.45f * fs));
    const float w = juce::MathConstants<float>::twoPi * f / fs;
    const float cosw = std::cos (w);
    const float sinw = std::sin (w);

    const float A = std::sqrt (std::pow (10.0f, juce::jmax (EQProcessor::lowestGainDb, gainDb) / 20.0f));

    float b0, b1, b2, a0, a1, a2;
    if (type == EqBand::lowShelf || type == EqBand::highShelf)
    {
        const float k = std::sqrt (A) * sinw / q;
        const float sign = type == EqBand::lowShelf ? 1.0f : -1.0f;
        b0 = A * ((A + 1.0f) - sign * (A - 1.0f) * cosw + k);
        b1 = sign * 2.0f * A * ((A - 1.0f) - sign * (A + 1.0f) * cosw);
        b2 = A * ((A + 1.0f) - sign * (A - 1.0f) * cosw - k);
        a0 = (A + 1.0f) + sign * (A - 1.0f) * cosw + k;
        a1 = -sign * 2.0f * ((A - 1.0f) + sign * (A + 1.0f) * cosw);
        a2 = (A + 1.0f) + sign * (A - 1.0f) * cosw - k;
    }
    else
    {
        const float alpha = sinw / (2.0f * q);
        b0 = 1.0f + alpha * A;
        b1 = -2.0f * cosw;
        b2 = 1.0f - alpha * A;
        a0 = 1.0f + alpha / A;
        a1 = -2.0f * cosw;
        a2 = 1.0f - alpha / A;
    }

    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}
} // namespace

//==============================================================================
template <size_t Size>
EQProcessor::Bank<Size>::Bank()
{
    for (auto& f : filters)
        makeIdentityBiquad (f);
}

template struct EQProcessor::Bank<(size_t) EQProcessor::numParametric>;
template struct EQProcessor::Bank<(size_t) EQProcessor::numGraphic>;

EQProcessor::EQProcessor()
{
    struct Default { juce::int32 type; float freq; float q; };
    static constexpr Default defaults[numParametric] = {
        { EqBand::lowShelf, 40.0f, 0.707f },   { EqBand::peak, 70.0f, 0.9f },
        { EqBand::peak, 120.0f, 0.707f },      { EqBand::peak, 180.0f, 0.707f },
        { EqBand::peak, 700.0f, 0.707f },      { EqBand::peak, 2000.0f, 0.707f },
        { EqBand::peak, 6000.0f, 0.707f },     { EqBand::highShelf, 12000.0f, 0.707f },
    };
    for (int b = 0; b < numParametric; ++b)
        bands[(size_t) b] = { defaults[b].type, defaults[b].freq, 0.0f, defaults[b].q, true };
}

//==============================================================================
void EQProcessor::makeParametricCoefficients (int band)
{
    if (! juce::isPositiveAndBelow (band, numParametric))
        return;
    const auto& b = bands[(size_t) band];
    stageSlot (band, designBand (b.type, b.freqHz, b.gainDb, b.q, sampleRate));
    active[(size_t) band].store (b.enabled && std::abs (b.gainDb) >= flatThresholdDb);
}

void EQProcessor::makeGraphicCoefficients (int band)
{
    if (! juce::isPositiveAndBelow (band, numGraphic))
        return;
    const float gainDb = graphicGains[(size_t) band];
    const float f = juce::jmin (graphicEqFrequencies[(size_t) band], 0.45f * (float) sampleRate);
    stageSlot (numParametric + band, designBand (EqBand::peak, f, gainDb, graphicQ, sampleRate));
    active[(size_t) (numParametric + band)].store (std::abs (gainDb) >= flatThresholdDb);
}

void EQProcessor::stageSlot (int slot, const std::array<float, 5>& coefficients) noexcept
{
    staging.update ([&] (Staged& s)
    {
        s.coefficients[(size_t) slot] = coefficients;
        s.dirty[(size_t) slot] = true;
    });
}

void EQProcessor::applyPendingCoefficients (bool wait) noexcept
{
    auto copy = [this] (Staged& s) { copyStagedCoefficients (s); };
    if (wait)
        staging.consume (copy);
    else
        staging.tryConsume (copy);
}

void EQProcessor::copyStagedCoefficients (Staged& s) noexcept
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (! std::exchange (s.dirty[(size_t) slot], false))
            continue;
        const auto& c = s.coefficients[(size_t) slot];
        if (slot < numParametric)
        {
            setCoefficients (parametricL.filters[(size_t) slot], c);
            setCoefficients (parametricR.filters[(size_t) slot], c);
        }
        else
        {
            setCoefficients (graphicL.filters[(size_t) (slot - numParametric)], c);
            setCoefficients (graphicR.filters[(size_t) (slot - numParametric)], c);
        }
    }
}

//==============================================================================
void EQProcessor::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;

    static constexpr std::array<float, 5> identity { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    for (auto* bank : { &parametricL.filters, &parametricR.filters })
        for (auto& f : *bank)
        {
            setCoefficients (f, identity);
            f.reset();
        }
    for (auto* bank : { &graphicL.filters, &graphicR.filters })
        for (auto& f : *bank)
        {
            setCoefficients (f, identity);
            f.reset();
        }

    for (int b = 0; b < numParametric; ++b)
        makeParametricCoefficients (b);
    for (int b = 0; b < numGraphic; ++b)
        makeGraphicCoefficients (b);

    applyPendingCoefficients (true);
}

void EQProcessor::process (float* const* channels, int numChannels, int startSample, int numSamples) noexcept
{
    if (channels == nullptr || numSamples <= 0 || numChannels <= 0)
        return;

    const bool stereo = numChannels >= 2;
    auto run = [&] (juce::dsp::IIR::Filter<float>& filter, int ch)
    {
        juce::dsp::AudioBlock<float> block (channels + ch, 1, (size_t) startSample, (size_t) numSamples);
        filter.process (juce::dsp::ProcessContextReplacing<float> (block));
    };

    for (int b = 0; b < numParametric; ++b)
    {
        if (! active[(size_t) b].load())
            continue;
        run (parametricL.filters[(size_t) b], 0);
        if (stereo)
            run (parametricR.filters[(size_t) b], 1);
    }

    for (int b = 0; b < numGraphic; ++b)
    {
        if (! active[(size_t) (numParametric + b)].load())
            continue;
        run (graphicL.filters[(size_t) b], 0);
        if (stereo)
            run (graphicR.filters[(size_t) b], 1);
    }
}
