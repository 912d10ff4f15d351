#include "engine/FeedbackKiller.h"

#include <cmath>
#include <cstring>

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

    // The analysis sees the input up to and including its hop's sample, and
    // what it finds applies from that sample on; the notches run in between.
    int notchFrom = 0;
    for (int pos = 0; pos < numSamples;)
    {
        const int len = juce::jmin (numSamples - pos, hopSize - hopCounter);
        const int first = juce::jmin (len, fftSize - historyPos);
        std::copy (samples + pos, samples + pos + first, history.begin() + historyPos);
        std::copy (samples + pos + first, samples + pos + len, history.begin());
        historyPos = (historyPos + len) & (fftSize - 1);
        pos += len;
        hopCounter += len;
        if (hopCounter < hopSize)
            break;

        hopCounter = 0;
        runNotches (samples + notchFrom, pos - 1 - notchFrom, ceiling);
        notchFrom = pos - 1;
        analyse (ratio);
    }
    runNotches (samples + notchFrom, numSamples - notchFrom, ceiling);
}

void FeedbackKiller::runNotches (float* samples, int numSamples, float ceiling) noexcept
{
    if (numSamples <= 0)
        return;

    // A slot that is silent now stays silent until the next analysis.
    Notch* active[numNotches] {};
    int count = 0;
    for (auto& n : notches)
        if (n.depth >= 0.001f)
            active[count++] = &n;

    // With most slots on, running all six side by side in vectors is cheaper
    // than the active ones one by one.
    if (count >= 4)
    {
        runAllSlots (samples, numSamples, ceiling);
        return;
    }

    switch (count)
    {
        case 0: runNotches<0> (samples, numSamples, ceiling, active); break;
        case 1: runNotches<1> (samples, numSamples, ceiling, active); break;
        case 2: runNotches<2> (samples, numSamples, ceiling, active); break;
        default: runNotches<3> (samples, numSamples, ceiling, active); break;
    }
}

template <int numActive>
void FeedbackKiller::runNotches (float* x, int numSamples, float ceiling, Notch* const* active) noexcept
{
    // The notches and the limiter form a chain; stage k works on sample t - k
    // at step t, so the stages of one step do not wait on each other.
    constexpr auto lanes = (size_t) (numActive > 0 ? numActive : 1);
    Notch n[lanes];
    float carry[lanes] {};
    for (int k = 0; k < numActive; ++k)
        n[k] = *active[k];
    float envelope = outputEnvelope;

    auto limit = [&envelope, ceiling] (float y)
    {
        const float e = std::abs (y);
        envelope = envelope < e ? e : e + 0.9999f * (envelope - e);
        return envelope > ceiling ? y * (ceiling / envelope) : y;
    };
    auto notch = [] (Notch& s, float in)
    {
        if (s.depth < 0.001f)
            return in;
        s.depth += s.depth < s.target ? 0.0015f : -0.000003f;
        s.depth = juce::jlimit (0.0f, 1.0f, s.depth);
        const float v = s.b0 * in + s.z1;
        s.z1 = s.b1 * in - s.a1 * v + s.z2;
        s.z2 = s.b2 * in - s.a2 * v;
        // The hold runs out before the sample leaves, so notches do release.
        if (s.target > 0.5f && s.holdCounter++ >= holdSamples - 1)
            s.target = 0.0f;
        return in + (v - in) * s.depth;
    };
    // One step; edge steps leave out the stages whose sample lies outside.
    auto step = [&] (int t, auto edges)
    {
        constexpr bool checked = decltype (edges)::value;
        if (const int i = t - numActive; ! checked || (i >= 0 && i < numSamples))
            x[i] = limit (numActive > 0 ? carry[lanes - 1] : x[i]);
        for (int k = numActive - 1; k >= 0; --k)
            if (const int i = t - k; ! checked || (i >= 0 && i < numSamples))
                carry[k] = notch (n[k], k == 0 ? x[i] : carry[k > 0 ? k - 1 : 0]);
    };

    const int steps = numSamples + numActive;
    const int firstFull = numActive, lastFull = juce::jmax (numActive, numSamples);
    int t = 0;
    for (; t < juce::jmin (firstFull, steps); ++t)
        step (t, std::true_type {});
    for (; t < lastFull; ++t)
        step (t, std::false_type {});
    for (; t < steps; ++t)
        step (t, std::true_type {});

    for (int k = 0; k < numActive; ++k)
        *active[k] = n[k];
    outputEnvelope = envelope;
}

namespace
{
using Four = float __attribute__ ((vector_size (16)));
using FourInts = int __attribute__ ((vector_size (16)));
} // namespace

void FeedbackKiller::runAllSlots (float* x, int numSamples, float ceiling) noexcept
{
    float envelope = outputEnvelope;
    auto limit = [&envelope, ceiling] (float y)
    {
        const float e = std::abs (y);
        envelope = envelope < e ? e : e + 0.9999f * (envelope - e);
        return envelope > ceiling ? y * (ceiling / envelope) : y;
    };

    // The six slots run side by side in two groups of four lanes, slot k on
    // sample t - k at step t: each lane takes what the lane before it gave one
    // step earlier, so no lane waits on another within a step. A lane does
    // exactly its slot's arithmetic; a silent slot passes its input on.
    constexpr int lanes = 8, lastSlot = numNotches - 1;
    static_assert (numNotches <= lanes);
    float c[5][lanes] {}, z1[lanes] {}, z2[lanes] {}, depth[lanes] {}, target[lanes] {};
    int hold[lanes] {};
    for (int k = 0; k < numNotches; ++k)
    {
        const auto& n = notches[(size_t) k];
        c[0][k] = n.b0;
        c[1][k] = n.b1;
        c[2][k] = n.b2;
        c[3][k] = n.a1;
        c[4][k] = n.a2;
        z1[k] = n.z1;
        z2[k] = n.z2;
        depth[k] = n.depth;
        target[k] = n.target;
        hold[k] = n.holdCounter;
    }

    Four b0[2], b1[2], b2[2], a1[2], a2[2], s1[2], s2[2], d[2], goal[2], carry[2] {};
    FourInts held[2];
    for (int h = 0; h < 2; ++h)
    {
        std::memcpy (&b0[h], c[0] + 4 * h, sizeof (Four));
        std::memcpy (&b1[h], c[1] + 4 * h, sizeof (Four));
        std::memcpy (&b2[h], c[2] + 4 * h, sizeof (Four));
        std::memcpy (&a1[h], c[3] + 4 * h, sizeof (Four));
        std::memcpy (&a2[h], c[4] + 4 * h, sizeof (Four));
        std::memcpy (&s1[h], z1 + 4 * h, sizeof (Four));
        std::memcpy (&s2[h], z2 + 4 * h, sizeof (Four));
        std::memcpy (&d[h], depth + 4 * h, sizeof (Four));
        std::memcpy (&goal[h], target + 4 * h, sizeof (Four));
        std::memcpy (&held[h], hold + 4 * h, sizeof (FourInts));
    }

    const FourInts laneIndex[2] = { { 0, 1, 2, 3 }, { 4, 5, 6, 7 } };
    const FourInts end = FourInts {} + numSamples, lastHeld = FourInts {} + (holdSamples - 1);
    const Four zero {}, one = zero + 1.0f, up = zero + 0.0015f, down = zero - 0.000003f;
    const Four silent = zero + 0.001f, half = zero + 0.5f;

    for (int t = 0; t < numSamples + lastSlot; ++t)
    {
        const Four fresh { t < numSamples ? x[t] : 0.0f };
        const Four in[2] = { __builtin_shuffle (carry[0], fresh, FourInts { 4, 0, 1, 2 }),
                             __builtin_shuffle (carry[1], carry[0], FourInts { 7, 0, 1, 2 }) };
        for (int h = 0; h < 2; ++h)
        {
            const FourInts i = t - laneIndex[h];
            const FourInts on = (i >= 0) & (i < end) & (d[h] >= silent);
            Four dn = d[h] + (d[h] < goal[h] ? up : down);
            dn = dn < zero ? zero : (one < dn ? one : dn);
            const Four v = b0[h] * in[h] + s1[h];
            const Four n1 = b1[h] * in[h] - a1[h] * v + s2[h];
            const Four n2 = b2[h] * in[h] - a2[h] * v;
            const Four y = in[h] + (v - in[h]) * dn;
            // The hold runs out before the sample leaves, so notches do release.
            const FourInts holding = on & (goal[h] > half);
            const FourInts expired = holding & (held[h] >= lastHeld);
            held[h] -= holding;
            goal[h] = expired ? zero : goal[h];
            d[h] = on ? dn : d[h];
            s1[h] = on ? n1 : s1[h];
            s2[h] = on ? n2 : s2[h];
            carry[h] = on ? y : in[h];
        }
        if (const int i = t - lastSlot; i >= 0)
            x[i] = limit (carry[lastSlot / 4][lastSlot % 4]);
    }

    for (int h = 0; h < 2; ++h)
    {
        std::memcpy (z1 + 4 * h, &s1[h], sizeof (Four));
        std::memcpy (z2 + 4 * h, &s2[h], sizeof (Four));
        std::memcpy (depth + 4 * h, &d[h], sizeof (Four));
        std::memcpy (target + 4 * h, &goal[h], sizeof (Four));
        std::memcpy (hold + 4 * h, &held[h], sizeof (FourInts));
    }
    for (int k = 0; k < numNotches; ++k)
    {
        auto& n = notches[(size_t) k];
        n.z1 = z1[k];
        n.z2 = z2[k];
        n.depth = depth[k];
        n.target = target[k];
        n.holdCounter = hold[k];
    }
    outputEnvelope = envelope;
}

void FeedbackKiller::analyse (float ratio) noexcept
{
    // The oldest sample sits at historyPos.
    const int older = fftSize - historyPos;
    for (int k = 0; k < older; ++k)
        fftData[(size_t) k] = history[(size_t) (historyPos + k)] * window[(size_t) k];
    for (int k = older; k < fftSize; ++k)
        fftData[(size_t) k] = history[(size_t) (k - older)] * window[(size_t) k];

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
