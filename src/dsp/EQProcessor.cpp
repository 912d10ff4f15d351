#include "dsp/EQProcessor.h"

#include <cmath>
#include <type_traits>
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

using Quad = float __attribute__ ((vector_size (16)));
using Lanes = int __attribute__ ((vector_size (16)));

// Band b of the chain works on sample t - b at step t, with two bands (left
// and right each) in one vector: no filter step within a step waits on
// another, so the chain's latency stops setting the pace. Each lane still
// does exactly the arithmetic of its own filter.
void runStereoCascade (float* left, float* right, int n, const float* (*coeffs)[2], float (*state)[4],
                       int count) noexcept
{
    constexpr int maxVectors = (EQProcessor::numSlots + 1) / 2;
    const int vectors = (count + 1) / 2;
    // An odd count is padded with an identity band (1, 0, 0, 0, 0).
    const int depth = 2 * vectors;
    Quad c[maxVectors][5], s1[maxVectors], s2[maxVectors], y[maxVectors];
    Lanes band[maxVectors];
    for (int v = 0; v < vectors; ++v)
    {
        const int a = 2 * v, b = 2 * v + 1;
        const bool real = b < count;
        for (int k = 0; k < 5; ++k)
        {
            const float pad = k == 0 ? 1.0f : 0.0f;
            c[v][k] = Quad { coeffs[a][0][k], coeffs[a][1][k], real ? coeffs[b][0][k] : pad, real ? coeffs[b][1][k] : pad };
        }
        s1[v] = Quad { state[a][0], state[a][2], real ? state[b][0] : 0.0f, real ? state[b][2] : 0.0f };
        s2[v] = Quad { state[a][1], state[a][3], real ? state[b][1] : 0.0f, real ? state[b][3] : 0.0f };
        y[v] = Quad {};
        band[v] = Lanes { a, a, b, b };
    }

    // Each vector takes the previous step's outputs of the band before each
    // of its lanes; the first band takes the new input sample.
    auto run = [&] (int t, auto masked) noexcept
    {
        for (int v = vectors - 1; v >= 0; --v)
        {
            Quad before;
            if (v > 0)
                before = y[v - 1];
            else
                before = t < n ? Quad { 0.0f, 0.0f, left[t], right[t] } : Quad {};
            const Quad x = __builtin_shuffle (before, y[v], Lanes { 2, 3, 4, 5 });
            const Quad out = (x * c[v][0]) + s1[v];
            const Quad next1 = (x * c[v][1]) - (out * c[v][3]) + s2[v];
            const Quad next2 = (x * c[v][2]) - (out * c[v][4]);
            y[v] = out;
            if constexpr (decltype (masked)::value)
            {
                // Outside the block a band's lane keeps its state.
                const Lanes d = t - band[v];
                const Lanes on = (d >= 0) & (d < n);
                s1[v] = (Quad) (((Lanes) next1 & on) | ((Lanes) s1[v] & ~on));
                s2[v] = (Quad) (((Lanes) next2 & on) | ((Lanes) s2[v] & ~on));
            }
            else
            {
                s1[v] = next1;
                s2[v] = next2;
            }
        }
        const int done = t - (depth - 1);
        if (done >= 0 && done < n)
        {
            left[done] = y[vectors - 1][2];
            right[done] = y[vectors - 1][3];
        }
    };

    using Masked = std::true_type;
    using Full = std::false_type;
    const int steps = n + depth - 1;
    const int fullFrom = depth - 1, fullTo = n; // every band inside the block
    int t = 0;
    for (; t < juce::jmin (fullFrom, steps); ++t)
        run (t, Masked {});
    for (; t < fullTo; ++t)
        run (t, Full {});
    for (; t < steps; ++t)
        run (t, Masked {});

    for (int v = 0; v < vectors; ++v)
    {
        const int a = 2 * v, b = 2 * v + 1;
        state[a][0] = s1[v][0];
        state[a][1] = s2[v][0];
        state[a][2] = s1[v][1];
        state[a][3] = s2[v][1];
        if (b < count)
        {
            state[b][0] = s1[v][2];
            state[b][1] = s2[v][2];
            state[b][2] = s1[v][3];
            state[b][3] = s2[v][3];
        }
    }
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
    for (auto& h : history)
        h.fill (0.0f);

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

    // The active bands in order, parametric then graphic. Running them all
    // within one pass over the samples keeps many independent filter steps
    // in flight, where a band at a time waits on each sample's result.
    const float* coeffs[numSlots][2];
    float state[numSlots][4];
    int slots[numSlots];
    int count = 0;
    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (! active[(size_t) slot].load())
            continue;
        auto& left = slot < numParametric ? parametricL.filters[(size_t) slot] : graphicL.filters[(size_t) (slot - numParametric)];
        auto& right = slot < numParametric ? parametricR.filters[(size_t) slot] : graphicR.filters[(size_t) (slot - numParametric)];
        coeffs[count][0] = left.coefficients->getRawCoefficients();
        coeffs[count][1] = right.coefficients->getRawCoefficients();
        for (size_t k = 0; k < 4; ++k)
            state[count][k] = history[(size_t) slot][k];
        slots[count++] = slot;
    }
    if (count == 0)
        return;

    // Transposed direct form II, as the filters' own block processing does.
    auto step = [] (float x, const float* c, float& s1, float& s2) noexcept
    {
        const float y = (x * c[0]) + s1;
        s1 = (x * c[1]) - (y * c[3]) + s2;
        s2 = (x * c[2]) - (y * c[4]);
        return y;
    };

    float* left = channels[0] + startSample;
    float* right = numChannels >= 2 ? channels[1] + startSample : nullptr;
    if (right != nullptr)
        runStereoCascade (left, right, numSamples, coeffs, state, count);
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            float l = left[i];
            for (int b = 0; b < count; ++b)
                l = step (l, coeffs[b][0], state[b][0], state[b][1]);
            left[i] = l;
        }
    }

    // Like the filters, the state is snapped to zero at the end of each block.
    const int used = right != nullptr ? 4 : 2;
    for (int b = 0; b < count; ++b)
        for (int k = 0; k < used; ++k)
        {
            juce::dsp::util::snapToZero (state[b][k]);
            history[(size_t) slots[b]][(size_t) k] = state[b][k];
        }
}
