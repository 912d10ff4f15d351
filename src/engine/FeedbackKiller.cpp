#include "engine/FeedbackKiller.h"

#include <cmath>
#include <cstring>

// The wide lanes stay inside their one wide function: the ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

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

void FeedbackKiller::process (float* samples, int numSamples, LeadSection* lead) noexcept
{
    if (! isReady() || samples == nullptr)
        return;

    const int m = mode.load();
    const float ratio = ratioForMode (m);
    const float ceiling = ceilingForMode (m);

    // The analysis sees the input up to and including its hop's sample, and
    // what it finds applies from that sample on; the notches run in between.
    // A lead section's output reaches the history run by run; it filters the
    // hop's own sample in the run before, which leaves it in place for the next.
    float filtered[hopSize + 1];
    LeadRun run { lead, 0, 0, filtered };
    int notchFrom = 0, leadDone = 0;
    for (int pos = 0; pos < numSamples;)
    {
        const int len = juce::jmin (numSamples - pos, hopSize - hopCounter);
        if (lead == nullptr)
            remember (samples + pos, len);
        pos += len;
        hopCounter += len;
        if (hopCounter < hopSize)
            break;

        hopCounter = 0;
        run.from = leadDone - notchFrom;
        run.to = pos - notchFrom;
        runNotches (samples + notchFrom, pos - 1 - notchFrom, ceiling, run);
        if (lead != nullptr)
        {
            remember (filtered + run.from, run.to - run.from);
            samples[pos - 1] = filtered[run.to - 1];
            leadDone = pos;
        }
        notchFrom = pos - 1;
        analyse (ratio);
    }
    run.from = leadDone - notchFrom;
    run.to = numSamples - notchFrom;
    runNotches (samples + notchFrom, numSamples - notchFrom, ceiling, run);
    if (lead != nullptr)
        remember (filtered + run.from, run.to - run.from);
}

void FeedbackKiller::remember (const float* samples, int count) noexcept
{
    const int first = juce::jmin (count, fftSize - historyPos);
    std::copy (samples, samples + first, history.begin() + historyPos);
    std::copy (samples + first, samples + count, history.begin());
    historyPos = (historyPos + count) & (fftSize - 1);
}

void FeedbackKiller::runNotches (float* samples, int numSamples, float ceiling, const LeadRun& lead) noexcept
{
    // A lead section always runs in the lanes, beside the notches.
    if (lead.section != nullptr)
    {
        if (numSamples > 0 || lead.to > lead.from)
            runAllSlots (samples, juce::jmax (0, numSamples), ceiling, lead);
        return;
    }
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
        runAllSlots (samples, numSamples, ceiling, lead);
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
using Eight = float __attribute__ ((vector_size (32)));
using EightInts = int __attribute__ ((vector_size (32)));

constexpr int lanes = 8, lastLane = FeedbackKiller::numNotches, skew = 2;
static_assert (FeedbackKiller::numNotches + 1 <= lanes);

// Even and odd steps take turns, each carrying its own lanes' last outputs,
// so that two steps' chains overlap.
template <typename Step, typename Carry>
inline __attribute__ ((always_inline)) void stepInPairs (Step& step, Carry& even, Carry& odd, int steps) noexcept
{
    int t = 0;
    for (; t + 1 < steps; t += 2)
    {
        step (t, even);
        step (t + 1, odd);
    }
    if (t < steps)
        step (t, even);
}

// Lane 0 holds the lead section, lanes 1 to 6 the six slots; coefficients
// and state one lane each.
struct SlotLanes
{
    float c[5][lanes] {};
    float z1[lanes] {}, z2[lanes] {}, depth[lanes] {}, target[lanes] {};
    int hold[lanes] {};
    // Samples each lane works on: the lead's span, the notches' run.
    int from[lanes] {}, to[lanes] {};
};

inline __attribute__ ((always_inline)) float limitSample (float y, float& envelope, float ceiling) noexcept
{
    const float e = std::abs (y);
    envelope = envelope < e ? e : e + 0.9999f * (envelope - e);
    return envelope > ceiling ? y * (ceiling / envelope) : y;
}

// The lanes run side by side in two groups of four, lane k on sample t - 2k
// at step t: each lane takes what the lane before it gave two steps earlier,
// so no lane waits on another within a step and the even and odd steps form
// two chains that overlap. A slot's lane does exactly its slot's arithmetic,
// the lead's lane exactly the section's; a silent lane passes its input on.
// The lead's outputs go to filtered as they come.
void runLanesNarrow (SlotLanes& lanesState, float* x, int numSamples, float ceiling, float& envelope,
                     float* filtered) noexcept
{
    auto& st = lanesState;
    // carryEven / carryOdd: what the lanes gave at the last even / odd step.
    Four b0[2], b1[2], b2[2], a1[2], a2[2], s1[2], s2[2], d[2], goal[2], carryEven[2] {}, carryOdd[2] {};
    FourInts held[2], from[2], to[2];
    for (int h = 0; h < 2; ++h)
    {
        std::memcpy (&b0[h], st.c[0] + 4 * h, sizeof (Four));
        std::memcpy (&b1[h], st.c[1] + 4 * h, sizeof (Four));
        std::memcpy (&b2[h], st.c[2] + 4 * h, sizeof (Four));
        std::memcpy (&a1[h], st.c[3] + 4 * h, sizeof (Four));
        std::memcpy (&a2[h], st.c[4] + 4 * h, sizeof (Four));
        std::memcpy (&s1[h], st.z1 + 4 * h, sizeof (Four));
        std::memcpy (&s2[h], st.z2 + 4 * h, sizeof (Four));
        std::memcpy (&d[h], st.depth + 4 * h, sizeof (Four));
        std::memcpy (&goal[h], st.target + 4 * h, sizeof (Four));
        std::memcpy (&held[h], st.hold + 4 * h, sizeof (FourInts));
        std::memcpy (&from[h], st.from + 4 * h, sizeof (FourInts));
        std::memcpy (&to[h], st.to + 4 * h, sizeof (FourInts));
    }

    const FourInts laneIndex[2] = { { 0, 1, 2, 3 }, { 4, 5, 6, 7 } };
    const FourInts laneLag[2] = { skew * laneIndex[0], skew * laneIndex[1] };
    const FourInts leadLane[2] = { { -1, 0, 0, 0 }, {} };
    const FourInts lastHeld = FourInts {} + (FeedbackKiller::holdSamples - 1);
    const Four zero {}, one = zero + 1.0f, up = zero + 0.0015f, down = zero - 0.000003f;
    const Four silent = zero + 0.001f, half = zero + 0.5f;
    const int leadTo = filtered != nullptr ? st.to[0] : 0;
    const int inputs = juce::jmax (numSamples, leadTo);

    // carry holds the lanes' outputs of step t - 2 and takes those of step t.
    auto step = [&] (int t, Four* carry)
    {
        const Four fresh { t < inputs ? x[t] : 0.0f };
        const Four in[2] = { __builtin_shuffle (carry[0], fresh, FourInts { 4, 0, 1, 2 }),
                             __builtin_shuffle (carry[1], carry[0], FourInts { 7, 0, 1, 2 }) };
        for (int h = 0; h < 2; ++h)
        {
            const FourInts i = t - laneLag[h];
            const FourInts on = (i >= from[h]) & (i < to[h]) & (d[h] >= silent);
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
            carry[h] = on ? (leadLane[h] ? v : y) : in[h];
        }
        if (t < leadTo)
            filtered[t] = carry[0][0];
        if (const int i = t - skew * lastLane; i >= 0)
            x[i] = limitSample (carry[lastLane / 4][lastLane % 4], envelope, ceiling);
    };

    stepInPairs (step, carryEven, carryOdd, numSamples + skew * lastLane);

    for (int h = 0; h < 2; ++h)
    {
        std::memcpy (st.z1 + 4 * h, &s1[h], sizeof (Four));
        std::memcpy (st.z2 + 4 * h, &s2[h], sizeof (Four));
        std::memcpy (st.depth + 4 * h, &d[h], sizeof (Four));
        std::memcpy (st.target + 4 * h, &goal[h], sizeof (Four));
        std::memcpy (st.hold + 4 * h, &held[h], sizeof (FourInts));
    }
}

// The same, all eight lanes in one wide register where the processor has
// them; without fused multiply-adds, so every lane rounds as above.
__attribute__ ((target ("avx2"))) void runLanesWide (SlotLanes& st, float* x, int numSamples, float ceiling,
                                                    float& envelope, float* filtered) noexcept
{
    Eight b0, b1, b2, a1, a2, s1, s2, d, goal, carryEven {}, carryOdd {};
    EightInts held, from, to;
    std::memcpy (&b0, st.c[0], sizeof (Eight));
    std::memcpy (&b1, st.c[1], sizeof (Eight));
    std::memcpy (&b2, st.c[2], sizeof (Eight));
    std::memcpy (&a1, st.c[3], sizeof (Eight));
    std::memcpy (&a2, st.c[4], sizeof (Eight));
    std::memcpy (&s1, st.z1, sizeof (Eight));
    std::memcpy (&s2, st.z2, sizeof (Eight));
    std::memcpy (&d, st.depth, sizeof (Eight));
    std::memcpy (&goal, st.target, sizeof (Eight));
    std::memcpy (&held, st.hold, sizeof (EightInts));
    std::memcpy (&from, st.from, sizeof (EightInts));
    std::memcpy (&to, st.to, sizeof (EightInts));

    const EightInts laneLag = skew * EightInts { 0, 1, 2, 3, 4, 5, 6, 7 };
    const EightInts leadLane { -1, 0, 0, 0, 0, 0, 0, 0 };
    const EightInts lastHeld = EightInts {} + (FeedbackKiller::holdSamples - 1);
    const Eight zero {}, one = zero + 1.0f, up = zero + 0.0015f, down = zero - 0.000003f;
    const Eight silent = zero + 0.001f, half = zero + 0.5f;
    const int leadTo = filtered != nullptr ? st.to[0] : 0;
    const int inputs = juce::jmax (numSamples, leadTo);

    auto step = [&] (int t, Eight& carry) __attribute__ ((always_inline))
    {
        const Eight fresh { t < inputs ? x[t] : 0.0f };
        const Eight in = __builtin_shuffle (carry, fresh, EightInts { 8, 0, 1, 2, 3, 4, 5, 6 });
        const EightInts i = t - laneLag;
        const EightInts on = (i >= from) & (i < to) & (d >= silent);
        Eight dn = d + (d < goal ? up : down);
        dn = dn < zero ? zero : (one < dn ? one : dn);
        const Eight v = b0 * in + s1;
        const Eight n1 = b1 * in - a1 * v + s2;
        const Eight n2 = b2 * in - a2 * v;
        const Eight y = in + (v - in) * dn;
        // The hold runs out before the sample leaves, so notches do release.
        const EightInts holding = on & (goal > half);
        const EightInts expired = holding & (held >= lastHeld);
        held -= holding;
        goal = expired ? zero : goal;
        d = on ? dn : d;
        s1 = on ? n1 : s1;
        s2 = on ? n2 : s2;
        carry = on ? (leadLane ? v : y) : in;
        if (t < leadTo)
            filtered[t] = carry[0];
        if (const int k = t - skew * lastLane; k >= 0)
            x[k] = limitSample (carry[lastLane], envelope, ceiling);
    };

    stepInPairs (step, carryEven, carryOdd, numSamples + skew * lastLane);

    std::memcpy (st.z1, &s1, sizeof (Eight));
    std::memcpy (st.z2, &s2, sizeof (Eight));
    std::memcpy (st.depth, &d, sizeof (Eight));
    std::memcpy (st.target, &goal, sizeof (Eight));
    std::memcpy (st.hold, &held, sizeof (EightInts));
}

const bool wideVectors = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
} // namespace

void FeedbackKiller::runAllSlots (float* x, int numSamples, float ceiling, const LeadRun& lead) noexcept
{
    SlotLanes st;
    for (int k = 0; k < numNotches; ++k)
    {
        const auto& n = notches[(size_t) k];
        const int lane = k + 1;
        st.c[0][lane] = n.b0;
        st.c[1][lane] = n.b1;
        st.c[2][lane] = n.b2;
        st.c[3][lane] = n.a1;
        st.c[4][lane] = n.a2;
        st.z1[lane] = n.z1;
        st.z2[lane] = n.z2;
        st.depth[lane] = n.depth;
        st.target[lane] = n.target;
        st.hold[lane] = n.holdCounter;
        st.to[lane] = numSamples;
    }
    // The lead's lane stays on over its span: a run is far shorter than its
    // depth takes to fade below silence, and it never holds.
    float* filtered = nullptr;
    if (auto* s = lead.section)
    {
        st.c[0][0] = s->b0;
        st.c[1][0] = s->b1;
        st.c[2][0] = s->b2;
        st.c[3][0] = s->a1;
        st.c[4][0] = s->a2;
        st.z1[0] = s->z1;
        st.z2[0] = s->z2;
        st.depth[0] = 1.0f;
        st.from[0] = lead.from;
        st.to[0] = lead.to;
        filtered = lead.filtered;
    }

    float envelope = outputEnvelope;
    if (wideVectors)
        runLanesWide (st, x, numSamples, ceiling, envelope, filtered);
    else
        runLanesNarrow (st, x, numSamples, ceiling, envelope, filtered);

    for (int k = 0; k < numNotches; ++k)
    {
        auto& n = notches[(size_t) k];
        const int lane = k + 1;
        n.z1 = st.z1[lane];
        n.z2 = st.z2[lane];
        n.depth = st.depth[lane];
        n.target = st.target[lane];
        n.holdCounter = st.hold[lane];
    }
    if (auto* s = lead.section)
    {
        s->z1 = st.z1[0];
        s->z2 = st.z2[0];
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
    // Every bin's tests first, all at once and without branches (on noise
    // each one is a coin toss a branch would keep guessing wrong), then the
    // counts and triggers in the bins' order.
    std::array<unsigned char, fftSize / 2 + 1> peak;
    for (int k = scanLow; k <= scanHigh; ++k)
    {
        const float p = power[(size_t) k];
        peak[(size_t) k] = (unsigned char) ((p > power[(size_t) (k - 1)]) & (p > power[(size_t) (k + 1)])
                                            & (p > power[(size_t) (k - 2)]) & (p > power[(size_t) (k + 2)])
                                            & (p / safeMean > ratio));
    }
    for (int k = scanLow; k <= scanHigh; ++k)
    {
        auto& count = peakCount[(size_t) k];
        if (peak[(size_t) k] == 0)
        {
            count -= count > 0 ? 1 : 0;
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
