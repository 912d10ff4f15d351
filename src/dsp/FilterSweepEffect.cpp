#include "dsp/FilterSweepEffect.h"

// The eight-value soft limit runs only inside functions built for the wider
// registers; the note about how such vectors would be passed elsewhere does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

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
    designedValid = false;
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
    if (designedValid && cutoff == designedCutoff && resonance == designedQ && isHighpass == designedHighpass
        && sampleRate == designedRate)
        return;
    designedValid = true;
    designedCutoff = cutoff;
    designedQ = resonance;
    designedHighpass = isHighpass;
    designedRate = sampleRate;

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

    // Read before swapping: most blocks have neither a jump nor a reset.
    if (coeffsDirty.load (std::memory_order_relaxed) && coeffsDirty.exchange (false))
    {
        currentCutoff = blockCutoff;
        currentQ = blockQ;
        if (sampleRate > 0.0)
            design (currentCutoff, currentQ, blockHighpass);
    }

    if (resetState.load (std::memory_order_relaxed) && resetState.exchange (false))
        clearState();
    return true;
}

namespace
{
using Lanes = float __attribute__ ((vector_size (16)));
using LaneInts = int __attribute__ ((vector_size (16)));

// Samples per pass through the lane buffer: whole steps.
constexpr int passLength = 256;
static_assert (passLength % FilterSweepEffect::stepLength == 0);

// The output's scale and soft limit for four values, as the one-sample path
// does them. Where every lane's scale is 1 the division would leave the
// values as they are (a result of arithmetic is never subnormal here).
[[gnu::always_inline]] inline void shape (float* at, Lanes divisor, bool scaled) noexcept
{
    Lanes v;
    std::memcpy (&v, at, sizeof (v));
    v = vxm::fastTanhLanes (scaled ? v / divisor : v);
    std::memcpy (at, &v, sizeof (v));
}

// The channels into the lane buffer, sample by sample: lanes values each
// (left and right of each deck), zeros for a missing channel.
template <int lanes>
void gather (float* const* io, int from, int count, float* buf) noexcept
{
    int i = 0;
    const bool every = io[0] != nullptr && io[1] != nullptr && (lanes == 2 || (io[2] != nullptr && io[3] != nullptr));
    if (every)
    {
        for (; i + 4 <= count; i += 4)
        {
            Lanes a, b;
            std::memcpy (&a, io[0] + from + i, sizeof (a));
            std::memcpy (&b, io[1] + from + i, sizeof (b));
            const Lanes abLow = __builtin_shuffle (a, b, LaneInts { 0, 4, 1, 5 });
            const Lanes abHigh = __builtin_shuffle (a, b, LaneInts { 2, 6, 3, 7 });
            if constexpr (lanes == 2)
            {
                std::memcpy (buf + 2 * i, &abLow, sizeof (abLow));
                std::memcpy (buf + 2 * i + 4, &abHigh, sizeof (abHigh));
            }
            else
            {
                Lanes c, d;
                std::memcpy (&c, io[2] + from + i, sizeof (c));
                std::memcpy (&d, io[3] + from + i, sizeof (d));
                const Lanes cdLow = __builtin_shuffle (c, d, LaneInts { 0, 4, 1, 5 });
                const Lanes cdHigh = __builtin_shuffle (c, d, LaneInts { 2, 6, 3, 7 });
                const Lanes rows[4] = { __builtin_shuffle (abLow, cdLow, LaneInts { 0, 1, 4, 5 }),
                                        __builtin_shuffle (abLow, cdLow, LaneInts { 2, 3, 6, 7 }),
                                        __builtin_shuffle (abHigh, cdHigh, LaneInts { 0, 1, 4, 5 }),
                                        __builtin_shuffle (abHigh, cdHigh, LaneInts { 2, 3, 6, 7 }) };
                std::memcpy (buf + 4 * i, rows, sizeof (rows));
            }
        }
    }
    for (; i < count; ++i)
        for (int l = 0; l < lanes; ++l)
            buf[lanes * i + l] = io[l] != nullptr ? io[l][from + i] : 0.0f;
}

// The lane buffer back into the channels that exist.
template <int lanes>
void scatter (const float* buf, int from, int count, float* const* io) noexcept
{
    int i = 0;
    const bool every = io[0] != nullptr && io[1] != nullptr && (lanes == 2 || (io[2] != nullptr && io[3] != nullptr));
    if (every)
    {
        for (; i + 4 <= count; i += 4)
        {
            if constexpr (lanes == 2)
            {
                Lanes low, high;
                std::memcpy (&low, buf + 2 * i, sizeof (low));
                std::memcpy (&high, buf + 2 * i + 4, sizeof (high));
                const Lanes a = __builtin_shuffle (low, high, LaneInts { 0, 2, 4, 6 });
                const Lanes b = __builtin_shuffle (low, high, LaneInts { 1, 3, 5, 7 });
                std::memcpy (io[0] + from + i, &a, sizeof (a));
                std::memcpy (io[1] + from + i, &b, sizeof (b));
            }
            else
            {
                Lanes r[4];
                std::memcpy (r, buf + 4 * i, sizeof (r));
                const Lanes low01 = __builtin_shuffle (r[0], r[1], LaneInts { 0, 4, 1, 5 });
                const Lanes high01 = __builtin_shuffle (r[0], r[1], LaneInts { 2, 6, 3, 7 });
                const Lanes low23 = __builtin_shuffle (r[2], r[3], LaneInts { 0, 4, 1, 5 });
                const Lanes high23 = __builtin_shuffle (r[2], r[3], LaneInts { 2, 6, 3, 7 });
                const Lanes channels[4] = { __builtin_shuffle (low01, low23, LaneInts { 0, 1, 4, 5 }),
                                            __builtin_shuffle (low01, low23, LaneInts { 2, 3, 6, 7 }),
                                            __builtin_shuffle (high01, high23, LaneInts { 0, 1, 4, 5 }),
                                            __builtin_shuffle (high01, high23, LaneInts { 2, 3, 6, 7 }) };
                for (int l = 0; l < 4; ++l)
                    std::memcpy (io[l] + from + i, channels + l, sizeof (Lanes));
            }
        }
    }
    for (; i < count; ++i)
        for (int l = 0; l < lanes; ++l)
            if (io[l] != nullptr)
                io[l][from + i] = buf[lanes * i + l];
}

// One step's coefficients, each deck's in its lanes, and the scale of its
// output with each sample's lanes repeated across the register.
struct StepCoefficients
{
    Lanes c0, c1, c2, c3, c4, divisor;
    bool scaled;
};

using Eight = float __attribute__ ((vector_size (32)));

// shape for eight values at once (the wider registers only).
[[gnu::always_inline]] inline void shapeEight (float* at, Lanes divisor, bool scaled) noexcept
{
    Eight v;
    std::memcpy (&v, at, sizeof (v));
    const Eight d = __builtin_shufflevector (divisor, divisor, 0, 1, 2, 3, 0, 1, 2, 3);
    v = vxm::fastTanhLanes (scaled ? v / d : v);
    std::memcpy (at, &v, sizeof (v));
}

// The recursion over a pass's steps in the lane buffer, each step's scale and
// soft limit following a step behind, interleaved with the next step's
// recursion so that they fill the time it waits.
template <int lanes, bool wide>
[[gnu::always_inline]] inline void runPassOver (float* buf, int count, const StepCoefficients* coefficients, Lanes& s1In,
                                                Lanes& s2In) noexcept
{
    constexpr int step = FilterSweepEffect::stepLength;
    constexpr int stepValues = step * lanes;
    constexpr int width = wide ? 8 : 4;
    constexpr int shapesPerStep = stepValues / width;
    const auto shapeStep = [] (float* at, const StepCoefficients& c, int i)
    {
        if constexpr (wide)
            shapeEight (at + width * i, c.divisor, c.scaled);
        else
            shape (at + width * i, c.divisor, c.scaled);
    };
    Lanes s1 = s1In, s2 = s2In;
    const int steps = (count + step - 1) / step;
    for (int k = 0; k < steps; ++k)
    {
        const int len = juce::jmin (step, count - k * step);
        const StepCoefficients& c = coefficients[k];
        float* at = buf + k * stepValues;
        const auto recursion = [&] (int i)
        {
            // One deck's pair moves as one 64-bit word (the upper lanes
            // zero), so that no load waits on two smaller stores.
            using Word = double __attribute__ ((vector_size (16)));
            Lanes x;
            if constexpr (lanes == 4)
            {
                std::memcpy (&x, at + i * lanes, sizeof (x));
            }
            else
            {
                double pair;
                std::memcpy (&pair, at + i * lanes, sizeof (pair));
                x = (Lanes) Word { pair, 0.0 };
            }
            const Lanes y = (c.c0 * x) + s1;
            s1 = (c.c1 * x) - (c.c3 * y) + s2;
            s2 = (c.c2 * x) - (c.c4 * y);
            if constexpr (lanes == 4)
            {
                std::memcpy (at + i * lanes, &y, sizeof (y));
            }
            else
            {
                const double pair = ((Word) y)[0];
                std::memcpy (at + i * lanes, &pair, sizeof (pair));
            }
        };
        if (k > 0 && len == step)
        {
            for (int i = 0; i < step; ++i)
            {
                recursion (i);
                if (i < shapesPerStep)
                    shapeStep (at - stepValues, coefficients[k - 1], i);
            }
        }
        else
        {
            for (int i = 0; i < len; ++i)
                recursion (i);
            if (k > 0)
                for (int i = 0; i < shapesPerStep; ++i)
                    shapeStep (at - stepValues, coefficients[k - 1], i);
        }
    }
    if (steps > 0)
        for (int i = 0; i < shapesPerStep; ++i)
            shapeStep (buf + (steps - 1) * stepValues, coefficients[steps - 1], i);
    s1In = s1;
    s2In = s2;
}

template <int lanes>
void runPassNarrow (float* buf, int count, const StepCoefficients* coefficients, Lanes& s1, Lanes& s2) noexcept
{
    runPassOver<lanes, false> (buf, count, coefficients, s1, s2);
}

// The same samples with the scale and soft limit eight values at a time
// (without fused multiply-adds, so every value rounds as before).
template <int lanes>
__attribute__ ((target ("avx2"))) void runPassWide (float* buf, int count, const StepCoefficients* coefficients, Lanes& s1,
                                                    Lanes& s2) noexcept
{
    runPassOver<lanes, true> (buf, count, coefficients, s1, s2);
}

const bool wideVectors = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
} // namespace

// Both channels run side by side in one register, and a second deck's beside
// them, over a buffer holding each sample's lanes together. The scale and
// soft limit, which nothing feeds back from, follow a step behind, four
// values at a time, so that they fill the time the recursion waits.
template <int decks>
void FilterSweepEffect::render (FilterSweepEffect* const* fx, const juce::dsp::AudioBlock<float>* blocks) noexcept
{
    constexpr int lanes = 2 * decks;
    constexpr int stepValues = stepLength * lanes;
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
    alignas (32) float buf[(size_t) (passLength * lanes)];

    for (int pass = 0; pass < n; pass += passLength)
    {
        const int count = juce::jmin (passLength, n - pass);
        const int steps = (count + stepLength - 1) / stepLength;
        gather<lanes> (io, pass, count, buf);
        for (int i = count * lanes; i < steps * stepValues; ++i)
            buf[i] = 0.0f;

        // Each step's coefficients first, then the samples.
        StepCoefficients coefficients[passLength / stepLength];
        for (int k = 0; k < steps; ++k)
        {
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
            auto& step = coefficients[k];
            step = StepCoefficients { c0, c1, c2, c3, c4, decks == 2 ? compensation : __builtin_shuffle (compensation, LaneInts { 0, 1, 0, 1 }), false };
            for (int l = 0; l < 4; ++l)
                step.scaled = step.scaled || step.divisor[l] != 1.0f;
        }
        if (wideVectors)
            runPassWide<lanes> (buf, count, coefficients, s1, s2);
        else
            runPassNarrow<lanes> (buf, count, coefficients, s1, s2);

        scatter<lanes> (buf, pass, count, io);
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
