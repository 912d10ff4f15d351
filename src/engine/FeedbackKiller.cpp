#include "engine/FeedbackKiller.h"

#include <cmath>

FeedbackKiller::FeedbackKiller() = default;

float FeedbackKiller::ratioForMode (int m) noexcept
{
    switch (m)
    {
        case 0: return 14.0f;
        case 2: return 6.0f;
        default: return 9.0f;
    }
}

float FeedbackKiller::ceilingForMode (int m) noexcept
{
    switch (m)
    {
        case 0: return 0.95f;
        case 2: return 0.75f;
        default: return 0.85f;
    }
}

void FeedbackKiller::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    binHz = (float) sampleRate * (1.0f / (float) fftSize);
    fft.prepare (fftSize);

    history.fill (0.0f);
    fftData.fill (0.0f);
    power.fill (0.0f);
    peakCount.fill (0);
    // Denominator N - 1: the window is symmetric over the 1024 points.
    for (int n = 0; n < fftSize; ++n)
        window[(size_t) n] = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) n / (float) (fftSize - 1)));

    int lo = (int) (80.0f / binHz);
    if (lo < 2)
        lo = 1;
    const int hi = juce::jmin ((int) (8000.0f / binHz), fftSize / 2 - 1);
    scanLow = lo + 2;
    scanHigh = hi - 2;

    historyPos = 0;
    hopCounter = 0;
    for (auto& n : notches)
    {
        n = Notch {};
        n.sampleRate = sampleRate;
    }
    outputEnvelope = 0.0f;
}

void FeedbackKiller::process (float* samples, int numSamples) noexcept
{
    if (! isReady() || samples == nullptr)
        return;

    const int m = mode.load();
    const float ratio = ratioForMode (m);
    const float ceiling = ceilingForMode (m);
    for (int i = 0; i < numSamples; ++i)
        samples[i] = processSample (samples[i], ratio, ceiling);
}

float FeedbackKiller::processSample (float x, float ratio, float ceiling) noexcept
{
    history[(size_t) historyPos] = x;
    historyPos = (historyPos + 1) & (fftSize - 1);

    if (hopCounter++ >= hopSize - 1)
    {
        hopCounter = 0;
        analyse (ratio);
    }

    for (auto& n : notches)
    {
        if (n.depth < 0.001f)
            continue;
        n.depth += n.depth < n.target ? 0.0015f : -0.000003f;
        n.depth = juce::jlimit (0.0f, 1.0f, n.depth);
        const float v = n.b0 * x + n.z1;
        n.z1 = n.b1 * x - n.a1 * v + n.z2;
        n.z2 = n.b2 * x - n.a2 * v;
        x += (v - x) * n.depth;
    }

    const float e = std::abs (x);
    outputEnvelope = outputEnvelope < e ? e : e + 0.9999f * (outputEnvelope - e);
    if (outputEnvelope > ceiling)
        x *= ceiling / outputEnvelope;

    // The hold runs out before the sample leaves, so notches do release.
    for (auto& n : notches)
        if (n.target > 0.5f && n.holdCounter++ >= holdSamples - 1)
            n.target = 0.0f;

    return x;
}

void FeedbackKiller::analyse (float ratio) noexcept
{
    for (int k = 0; k < fftSize; ++k)
        fftData[(size_t) k] = history[(size_t) ((historyPos + k) & (fftSize - 1))] * window[(size_t) k];

    fft.forward (fftData.data(), spectrum.data(), fftScratch.data());

    float sum = 0.0f;
    for (int k = 1; k < fftSize / 2; ++k)
    {
        const float re = spectrum[(size_t) k];
        const float im = spectrum[(size_t) (fftSize / 2 + 1 + k)];
        power[(size_t) k] = re * re + im * im;
        sum += power[(size_t) k];
    }
    const float mean = sum / (float) (fftSize / 2 - 1);
    if (mean < 1.0e-9f)
        return; // silence: nothing to find, counters keep their values

    const float safeMean = juce::jmax (mean, 1.0e-12f);
    for (int k = scanLow; k <= scanHigh; ++k)
    {
        const float p = power[(size_t) k];
        const bool peak = p > power[(size_t) (k - 1)] && p > power[(size_t) (k + 1)]
                       && p > power[(size_t) (k - 2)] && p > power[(size_t) (k + 2)]
                       && p / safeMean > ratio;
        auto& count = peakCount[(size_t) k];
        if (! peak)
        {
            if (count > 0)
                --count;
            continue;
        }
        const int c = juce::jmin (count, 15);
        count = c + 1;
        if (c >= 3)
            trigger ((float) k * binHz);
    }
}

void FeedbackKiller::trigger (float f) noexcept
{
    for (auto& n : notches)
    {
        if (n.depth > 0.01f && std::abs (n.frequency - f) / f < 0.05f)
        {
            n.target = 1.0f;
            n.holdCounter = 0;
            return;
        }
    }

    for (auto& n : notches)
    {
        if (n.depth < 0.01f && n.target < 0.01f)
        {
            n.frequency = f;
            design (n, f);
            n.target = 1.0f;
            n.depth = 0.01f;
            n.holdCounter = 0;
            return;
        }
    }

    auto* weakest = &notches[0];
    for (auto& n : notches)
        if (n.depth < weakest->depth)
            weakest = &n;
    weakest->frequency = f;
    design (*weakest, f);
    weakest->target = 1.0f;
    weakest->depth = juce::jmax (weakest->depth, 0.01f);
    weakest->holdCounter = 0;
}

void FeedbackKiller::design (Notch& n, float f) noexcept
{
    // Q 30; the filter state is kept so a retuned slot does not click.
    const float w = 6.2831855f * f / (float) n.sampleRate;
    const float alpha = std::sin (w) / 60.0f;
    const float a0 = 1.0f + alpha;
    const float c = -2.0f * std::cos (w) / a0;
    n.b0 = 1.0f / a0;
    n.b1 = c;
    n.b2 = 1.0f / a0;
    n.a1 = c;
    n.a2 = (1.0f - alpha) / a0;
}
