#include "dsp/FilterSweepEffect.h"

#include "dsp/FastMath.h"

#include <cmath>
#include <cstring>

FilterSweepEffect::FilterSweepEffect()
    : coefficients (new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f))
{
    // Both channels share one coefficient object, rewritten in place.
    filterLeft.coefficients = coefficients;
    filterRight.coefficients = coefficients;
    clearState();
}

void FilterSweepEffect::clearState() noexcept
{
    filterLeft.reset();
    filterRight.reset();
    for (auto& v : state)
        v = 0.0f;
}

void FilterSweepEffect::prepare (const juce::dsp::ProcessSpec& setup)
{
    sampleRate = setup.sampleRate;
    auto* c = coefficients->getRawCoefficients();
    c[0] = 1.0f;
    c[1] = c[2] = c[3] = c[4] = 0.0f;
    clearState();
    currentCutoff = cutoffHz.load();
    currentQ = q.load();
    if (sampleRate > 0.0)
        design (currentCutoff, currentQ, highpass.load());
}

void FilterSweepEffect::setCutoff (float hz, bool jump) noexcept
{
    cutoffHz.store (hz);
    targetCutoff.store (hz);
    if (jump)
        coeffsDirty.store (true);
}

void FilterSweepEffect::setResonance (float newQ, bool jump) noexcept
{
    q.store (newQ);
    targetQ.store (newQ);
    if (jump)
        coeffsDirty.store (true);
}

void FilterSweepEffect::design (float cutoff, float resonance, bool isHighpass) noexcept
{
    // A cutoff at or above half the rate makes the biquad unstable: keep it
    // below 0.45 of the rate (20 kHz at 44.1 kHz would otherwise blow up).
    const float fs = (float) sampleRate;
    const float f = juce::jlimit (1.0f, 0.45f * fs, cutoff);
    const float Q = juce::jmax (0.001f, resonance);
    const float t = std::tan (juce::MathConstants<float>::pi * f / fs);

    float b0, b1, b2, a1, a2;
    if (isHighpass)
    {
        const float n = t;
        const float c = 1.0f / (1.0f + n / Q + n * n);
        b0 = c;
        b1 = -2.0f * c;
        b2 = c;
        a1 = 2.0f * c * (n * n - 1.0f);
        a2 = c * (1.0f - n / Q + n * n);
    }
    else
    {
        const float n = 1.0f / t;
        const float c = 1.0f / (1.0f + n / Q + n * n);
        b0 = c;
        b1 = 2.0f * c;
        b2 = c;
        a1 = 2.0f * c * (1.0f - n * n);
        a2 = c * (1.0f - n / Q + n * n);
    }

    auto* raw = coefficients->getRawCoefficients();
    raw[0] = b0;
    raw[1] = b1;
    raw[2] = b2;
    raw[3] = a1;
    raw[4] = a2;
}

bool FilterSweepEffect::startBlock() noexcept
{
    if (! enabled.load())
        return false;

    blockCutoff = targetCutoff.load();
    blockQ = targetQ.load();
    blockHighpass = highpass.load();

    if (coeffsDirty.exchange (false))
    {
        currentCutoff = blockCutoff;
        currentQ = blockQ;
        if (sampleRate > 0.0)
            design (currentCutoff, currentQ, blockHighpass);
    }

    if (resetState.exchange (false))
        clearState();
    return true;
}

// Both channels run side by side in one register, and a second deck's beside
// them; the soft limit, which nothing feeds back from, goes over four samples
// at a time afterwards.
template <int decks>
void FilterSweepEffect::render (FilterSweepEffect* const* fx, const juce::dsp::AudioBlock<float>* blocks) noexcept
{
    using Lanes = float __attribute__ ((vector_size (16)));
    constexpr int lanes = 2 * decks;
    const int n = (int) blocks[0].getNumSamples();
    float* io[4] = {};
    Lanes s1 {}, s2 {};
    for (int d = 0; d < decks; ++d)
    {
        const size_t channels = blocks[d].getNumChannels();
        io[2 * d] = blocks[d].getChannelPointer (0);
        io[2 * d + 1] = channels > 1 ? blocks[d].getChannelPointer (1) : nullptr;
        s1[2 * d] = fx[d]->state[0];
        s1[2 * d + 1] = fx[d]->state[2];
        s2[2 * d] = fx[d]->state[1];
        s2[2 * d + 1] = fx[d]->state[3];
    }
    alignas (16) float shaped[(size_t) lanes][(size_t) stepLength];

    for (int start = 0; start < n; start += stepLength)
    {
        const int len = juce::jmin (stepLength, n - start);
        Lanes c0 {}, c1 {}, c2 {}, c3 {}, c4 {}, compensation = Lanes {} + 1.0f;
        for (int d = 0; d < decks; ++d)
        {
            auto& f = *fx[d];
            f.currentCutoff = juce::jlimit (38.0f, 20000.0f, f.currentCutoff + 0.4f * (f.blockCutoff - f.currentCutoff));
            f.currentQ = juce::jlimit (0.1f, 10.0f, f.currentQ + 0.4f * (f.blockQ - f.currentQ));
            if (f.sampleRate > 0.0)
                f.design (f.currentCutoff, f.currentQ, f.blockHighpass);
            const float* c = f.coefficients->getRawCoefficients();
            for (int l = 2 * d; l < 2 * d + 2; ++l)
            {
                c0[l] = c[0];
                c1[l] = c[1];
                c2[l] = c[2];
                c3[l] = c[3];
                c4[l] = c[4];
                compensation[l] = juce::jmax (1.0f, std::sqrt (f.currentQ * 0.5f));
            }
        }

        for (int i = 0; i < len; ++i)
        {
            Lanes x {};
            for (int l = 0; l < lanes; ++l)
                x[l] = io[l] != nullptr ? io[l][start + i] : 0.0f;
            const Lanes y = (c0 * x) + s1;
            s1 = (c1 * x) - (c3 * y) + s2;
            s2 = (c2 * x) - (c4 * y);
            const Lanes scaled = y / compensation;
            for (int l = 0; l < lanes; ++l)
                shaped[l][i] = scaled[l];
        }
        for (int l = 0; l < lanes; ++l)
            for (int i = len; i < stepLength; ++i)
                shaped[l][i] = 0.0f;

        for (int l = 0; l < lanes; ++l)
        {
            for (int i = 0; i < stepLength; i += 4)
            {
                Lanes v;
                std::memcpy (&v, shaped[l] + i, sizeof (v));
                v = vxm::fastTanhLanes (v);
                std::memcpy (shaped[l] + i, &v, sizeof (v));
            }
            if (io[l] != nullptr)
                juce::FloatVectorOperations::copy (io[l] + start, shaped[l], len);
        }
    }

    for (int d = 0; d < decks; ++d)
    {
        fx[d]->state[0] = s1[2 * d];
        fx[d]->state[1] = s2[2 * d];
        if (io[2 * d + 1] != nullptr)
        {
            fx[d]->state[2] = s1[2 * d + 1];
            fx[d]->state[3] = s2[2 * d + 1];
        }
    }
}

void FilterSweepEffect::process (juce::dsp::AudioBlock<float> block) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    if (! startBlock() || block.getNumChannels() == 0)
        return;
    FilterSweepEffect* self[1] = { this };
    render<1> (self, &block);
}

void FilterSweepEffect::processPair (FilterSweepEffect& a, juce::dsp::AudioBlock<float> blockA, FilterSweepEffect& b,
                                     juce::dsp::AudioBlock<float> blockB) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    const bool runsA = a.startBlock() && blockA.getNumChannels() > 0;
    const bool runsB = b.startBlock() && blockB.getNumChannels() > 0;
    if (runsA && runsB && blockA.getNumSamples() == blockB.getNumSamples())
    {
        FilterSweepEffect* both[2] = { &a, &b };
        const juce::dsp::AudioBlock<float> blocks[2] = { blockA, blockB };
        render<2> (both, blocks);
        return;
    }
    FilterSweepEffect* one[1] = {};
    if (runsA)
    {
        one[0] = &a;
        render<1> (one, &blockA);
    }
    if (runsB)
    {
        one[0] = &b;
        render<1> (one, &blockB);
    }
}
