#include "dsp/DeckPhaser.h"

#include "dsp/FastMath.h"

#include <cmath>

void DeckPhaser::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    lfoPhase = 0.0f;
    feedback = 0.0f;
    mix = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        for (int s = 0; s < 8; ++s)
            xState[c][s] = yState[c][s] = 0.0f;
        fbSample[c] = prevOut[c] = leakState[c] = 0.0f;
    }
}

namespace
{
// The all-pass coefficient for an LFO phase: the sweep spans 200 Hz to
// 200 x 2^4.13 Hz on a sine.
float coefficientAt (float phase, float fs) noexcept
{
    if (phase >= 1.0f)
        phase -= 1.0f;
    float f = 200.0f * std::exp2 (4.13f * (0.5f + 0.5f * std::sin (6.2832f * phase)));
    f = juce::jlimit (20.0f, 18000.0f, f);
    const float t = std::tan (juce::MathConstants<float>::pi * f / fs);
    return juce::jlimit (-0.95f, 0.95f, (t - 1.0f) / (t + 1.0f));
}

// The LFO moves the coefficients smoothly (3 Hz at most): they are worked out
// exactly every few samples and followed in straight lines between.
constexpr int coefficientStep = 8;
} // namespace

void DeckPhaser::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const float target = (on.load() || hold.load()) ? 1.0f : 0.0f;
    if (target == 0.0f && mix <= 0.0001f)
    {
        mix = 0.0f;
        return;
    }

    const float fs = (float) sampleRate;
    const float increment = juce::jlimit (0.1f, 3.0f, rate.load()) / fs;
    const float fadeStep = 1.0f / (0.04f * fs);
    const int n = (int) block.getNumSamples();
    const int numChannels = juce::jmin (2, (int) block.getNumChannels());
    float* io[2] = { numChannels > 0 ? block.getChannelPointer (0) : nullptr,
                     numChannels > 1 ? block.getChannelPointer (1) : nullptr };

    float from[2] {}, to[2] {};
    for (int i = 0; i < n; ++i)
    {
        mix = mix < target ? juce::jmin (target, mix + fadeStep) : juce::jmax (target, mix - fadeStep);

        // The right side runs a quarter cycle ahead of the left.
        const int within = i % coefficientStep;
        if (within == 0)
        {
            const float ahead = lfoPhase + (float) coefficientStep * increment;
            for (int side = 0; side < 2; ++side)
            {
                const float offset = side == 0 ? 0.0f : 0.25f;
                from[side] = i == 0 ? coefficientAt (lfoPhase + offset, fs) : to[side];
                to[side] = coefficientAt (ahead - std::floor (ahead) + offset, fs);
            }
        }
        const float along = (float) within / (float) coefficientStep;

        lfoPhase += increment;
        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;

        feedback += (0.72f - feedback) * 0.001f;
        const float wet = mix * 0.45f;
        const float dry = 1.0f - wet;

        for (int c = 0; c < numChannels; ++c)
        {
            const float a = from[c] + (to[c] - from[c]) * along;
            const float input = io[c][i];
            float u = input + feedback * fbSample[c];
            // Each sample runs through all eight stages and back round the
            // feedback: the part of a stage that waits on its input comes last.
            for (int s = 0; s < 8; ++s)
            {
                const float y = (xState[c][s] - a * yState[c][s]) + a * u;
                xState[c][s] = u;
                yState[c][s] = y;
                u = y;
            }
            leakState[c] = leakState[c] * 0.999f + (u - prevOut[c]);
            prevOut[c] = u;
            fbSample[c] = vxm::fastTanh (leakState[c]);
            io[c][i] = input * dry + u * wet;
        }
    }
}
