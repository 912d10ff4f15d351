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

void FilterSweepEffect::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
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

void FilterSweepEffect::process (juce::dsp::AudioBlock<float> block) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    if (! enabled.load())
        return;

    const float cutoffTarget = targetCutoff.load();
    const float qTarget = targetQ.load();
    const bool isHighpass = highpass.load();
    const bool canDesign = sampleRate > 0.0;

    if (coeffsDirty.exchange (false))
    {
        currentCutoff = cutoffTarget;
        currentQ = qTarget;
        if (canDesign)
            design (currentCutoff, currentQ, isHighpass);
    }

    if (resetState.exchange (false))
        clearState();

    const int n = (int) block.getNumSamples();
    const size_t numChannels = block.getNumChannels();
    if (numChannels == 0)
        return;
    float* left = block.getChannelPointer (0);
    float* right = numChannels > 1 ? block.getChannelPointer (1) : nullptr;

    const float* c = coefficients->getRawCoefficients();
    // Both channels run side by side in one register; the soft limit, which
    // nothing feeds back from, goes over four samples at a time afterwards.
    using Lanes = float __attribute__ ((vector_size (16)));
    Lanes s1 { state[0], state[2] }, s2 { state[1], state[3] };
    alignas (16) float shapedLeft[stepLength], shapedRight[stepLength];

    for (int start = 0; start < n; start += stepLength)
    {
        const int len = juce::jmin (stepLength, n - start);
        currentCutoff = juce::jlimit (38.0f, 20000.0f, currentCutoff + 0.4f * (cutoffTarget - currentCutoff));
        currentQ = juce::jlimit (0.1f, 10.0f, currentQ + 0.4f * (qTarget - currentQ));
        if (canDesign)
            design (currentCutoff, currentQ, isHighpass);
        const float compensation = juce::jmax (1.0f, std::sqrt (currentQ * 0.5f));
        const float c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4];

        for (int i = 0; i < len; ++i)
        {
            const Lanes x { left[start + i], right != nullptr ? right[start + i] : 0.0f };
            const Lanes y = (c0 * x) + s1;
            s1 = (c1 * x) - (c3 * y) + s2;
            s2 = (c2 * x) - (c4 * y);
            const Lanes scaled = y / compensation;
            shapedLeft[i] = scaled[0];
            shapedRight[i] = scaled[1];
        }
        for (int i = len; i < stepLength; ++i)
            shapedLeft[i] = shapedRight[i] = 0.0f;

        for (int i = 0; i < stepLength; i += 4)
        {
            Lanes l, r;
            std::memcpy (&l, shapedLeft + i, sizeof (l));
            std::memcpy (&r, shapedRight + i, sizeof (r));
            l = vxm::fastTanhLanes (l);
            r = vxm::fastTanhLanes (r);
            std::memcpy (shapedLeft + i, &l, sizeof (l));
            std::memcpy (shapedRight + i, &r, sizeof (r));
        }
        juce::FloatVectorOperations::copy (left + start, shapedLeft, len);
        if (right != nullptr)
            juce::FloatVectorOperations::copy (right + start, shapedRight, len);
    }

    state[0] = s1[0];
    state[1] = s2[0];
    if (right != nullptr)
    {
        state[2] = s1[1];
        state[3] = s2[1];
    }
}
