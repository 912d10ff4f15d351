#include "dsp/EQProcessor.h"

#include <cmath>
#include <cstring>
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

template <int Width> struct Lanes;
template <> struct Lanes<4>
{
    using Float = float __attribute__ ((vector_size (16)));
    using Int = int __attribute__ ((vector_size (16)));
};
template <> struct Lanes<8>
{
    using Float = float __attribute__ ((vector_size (32)));
    using Int = int __attribute__ ((vector_size (32)));
};

// Band b of the chain works on sample t - b at step t, with Width / 2 bands
// (left and right each) in one vector: no filter step within a step waits on
// another, so the chain's latency stops setting the pace. Each lane still
// does exactly the arithmetic of its own filter.
// One step of a vector of bands' biquads (transposed direct form II). Masked,
// a lane outside its band's stretch of the block keeps its state.
template <bool masked, typename Float, typename Int>
inline __attribute__ ((always_inline)) void biquadLanes (Float x, const Float (&c)[5], Float& s1, Float& s2, Float& y,
                                                          Int band, int t, int n) noexcept
{
    const Float out = (x * c[0]) + s1;
    const Float next1 = (x * c[1]) - (out * c[3]) + s2;
    const Float next2 = (x * c[2]) - (out * c[4]);
    y = out;
    if constexpr (masked)
    {
        const Int d = t - band;
        const Int on = (d >= 0) & (d < n);
        s1 = (Float) (((Int) next1 & on) | ((Int) s1 & ~on));
        s2 = (Float) (((Int) next2 & on) | ((Int) s2 & ~on));
    }
    else
    {
        s1 = next1;
        s2 = next2;
    }
}

// Runs a band chain whose last vector's output trails its input by depth - 1
// steps: the first steps fill it, the middle ones write a sample each, the
// last ones drain it.
template <typename Chain>
inline __attribute__ ((always_inline)) void drivePipeline (Chain& chain, float* left, float* right, int n, int depth, int last) noexcept
{
    constexpr int width = Chain::width;
    const int steps = n + depth - 1;
    int t = 0;
    for (; t < juce::jmin (depth - 1, steps); ++t)
        chain.template step<true> (left, right, t, n);
    for (; t < n; ++t)
    {
        chain.template step<false> (left, right, t, n);
        left[t - depth + 1] = chain.y[last][width - 2];
        right[t - depth + 1] = chain.y[last][width - 1];
    }
    for (; t < steps; ++t)
    {
        chain.template step<true> (left, right, t, n);
        const int done = t - (depth - 1);
        if (done >= 0)
        {
            left[done] = chain.y[last][width - 2];
            right[done] = chain.y[last][width - 1];
        }
    }
}

template <int Width>
struct Cascade
{
    static constexpr int width = Width;
    using Float = typename Lanes<Width>::Float;
    using Int = typename Lanes<Width>::Int;
    static constexpr int bandsPerVector = Width / 2;
    static constexpr size_t maxVectors = (size_t) ((EQProcessor::numSlots + bandsPerVector - 1) / bandsPerVector);

    Float c[maxVectors][5], s1[maxVectors], s2[maxVectors], y[maxVectors];
    Int band[maxVectors];
    int vectors = 0;

    template <bool masked>
    inline __attribute__ ((always_inline)) void step (const float* left, const float* right, int t, int n) noexcept
    {
        for (int v = vectors - 1; v >= 0; --v)
        {
            // While the chain fills and drains, a vector none of whose bands
            // has a sample at this step is skipped: what it would compute
            // feeds only bands that have none either.
            if (masked && (t < v * bandsPerVector || t - (v * bandsPerVector + bandsPerVector - 1) >= n))
                continue;
            Float before {};
            if (v > 0)
                before = y[v - 1];
            else if (t < n)
            {
                before[Width - 2] = left[t];
                before[Width - 1] = right[t];
            }
            // The band before each lane, one step back; the first band's
            // lanes take the new input.
            Float x;
            if constexpr (Width == 4)
                x = __builtin_shuffle (before, y[v], Int { 2, 3, 4, 5 });
            else
                x = __builtin_shuffle (before, y[v], Int { 6, 7, 8, 9, 10, 11, 12, 13 });
            biquadLanes<masked> (x, c[v], s1[v], s2[v], y[v], band[v], t, n);
        }
    }

    inline __attribute__ ((always_inline)) void run (float* left, float* right, int n, const float* (*coeffs)[2],
                                                     float (*state)[4], int count) noexcept
    {
        vectors = (count + bandsPerVector - 1) / bandsPerVector;
        // Missing bands at the end are identities (1, 0, 0, 0, 0).
        const int depth = vectors * bandsPerVector;
        for (int v = 0; v < vectors; ++v)
        {
            for (int k = 0; k < 5; ++k)
                c[v][k] = Float {};
            s1[v] = s2[v] = y[v] = Float {};
            for (int l = 0; l < Width; ++l)
            {
                const int b = v * bandsPerVector + l / 2, ch = l % 2;
                band[v][l] = b;
                if (b >= count)
                {
                    c[v][0][l] = 1.0f;
                    continue;
                }
                for (int k = 0; k < 5; ++k)
                    c[v][k][l] = coeffs[b][ch][k];
                s1[v][l] = state[b][2 * ch];
                s2[v][l] = state[b][2 * ch + 1];
            }
        }

        drivePipeline (*this, left, right, n, depth, vectors - 1);

        for (int v = 0; v < vectors; ++v)
            for (int l = 0; l < Width; ++l)
            {
                const int b = v * bandsPerVector + l / 2, ch = l % 2;
                if (b < count)
                {
                    state[b][2 * ch] = s1[v][l];
                    state[b][2 * ch + 1] = s2[v][l];
                }
            }
    }
};

void runStereoCascade (float* left, float* right, int n, const float* (*coeffs)[2], float (*state)[4], int count) noexcept
{
    Cascade<4> cascade;
    cascade.run (left, right, n, coeffs, state, count);
}

// The same pipeline over a few vectors only, whose state then stays in
// registers; the chain runs as several such groups one after another, each
// over the whole block in place. Lane pair j of vector v holds band
// j * Vectors + v, so a band's input sits in the same lanes of the vector
// before and only the first vector needs a shuffle. Every lane does the same
// arithmetic as in Cascade, so the samples are the same.
template <int Width, int Vectors>
struct CascadeGroup
{
    static constexpr int width = Width;
    using Float = typename Lanes<Width>::Float;
    using Int = typename Lanes<Width>::Int;
    static constexpr int bandsPerVector = Width / 2;
    static constexpr int depth = Vectors * bandsPerVector;

    static constexpr size_t vectorCount = (size_t) Vectors;
    Float c[vectorCount][5], s1[vectorCount], s2[vectorCount], y[vectorCount];
    Int band[vectorCount];

    template <bool masked>
    inline __attribute__ ((always_inline)) void step (const float* left, const float* right, int t, int n) noexcept
    {
        // The last vector's outputs one step back feed the first vector.
        const Float lastBefore = y[Vectors - 1];
#pragma GCC unroll 8
        for (int v = Vectors - 1; v >= 0; --v)
        {
            if (masked && (t < v || t - ((bandsPerVector - 1) * Vectors + v) >= n))
                continue;
            Float x;
            if (v > 0)
                x = y[v - 1];
            else
            {
                Float before {};
                if (t < n)
                {
                    before[Width - 2] = left[t];
                    before[Width - 1] = right[t];
                }
                if constexpr (Width == 4)
                    x = __builtin_shuffle (before, lastBefore, Int { 2, 3, 4, 5 });
                else
                    x = __builtin_shuffle (before, lastBefore, Int { 6, 7, 8, 9, 10, 11, 12, 13 });
            }
            biquadLanes<masked> (x, c[v], s1[v], s2[v], y[v], band[v], t, n);
        }
    }
};

// A group run on lanes packed beforehand, whose states it updates in place,
// snapped to zero as the filters leave theirs; lanes without a band keep a
// zero state, so every block starts them as a fresh identity.
template <int Vectors>
struct PackedGroup : CascadeGroup<8, Vectors>
{
    using Base = CascadeGroup<8, Vectors>;
    using typename Base::Float;
    using typename Base::Int;

    inline __attribute__ ((always_inline)) void run (float* left, float* right, int n, EQProcessor::WideLanes* lanes) noexcept
    {
#pragma GCC unroll 8
        for (int v = 0; v < Vectors; ++v)
        {
            auto& p = lanes[v];
            for (int k = 0; k < 5; ++k)
                std::memcpy (&this->c[v][k], p.c[k], sizeof (Float));
            std::memcpy (&this->s1[v], p.s1, sizeof (Float));
            std::memcpy (&this->s2[v], p.s2, sizeof (Float));
            std::memcpy (&this->band[v], p.band, sizeof (Int));
            this->y[v] = Float {};
        }

        drivePipeline (*this, left, right, n, Base::depth, Vectors - 1);

        const Float below = Float {} - 1.0e-8f, above = Float {} + 1.0e-8f;
#pragma GCC unroll 8
        for (int v = 0; v < Vectors; ++v)
        {
            auto& p = lanes[v];
            Int real;
            std::memcpy (&real, p.real, sizeof (Int));
            const Float a = this->s1[v], b = this->s2[v];
            const Float first = (Float) ((Int) a & (real & ((a < below) | (a > above))));
            const Float second = (Float) ((Int) b & (real & ((b < below) | (b > above))));
            std::memcpy (p.s1, &first, sizeof (Float));
            std::memcpy (p.s2, &second, sizeof (Float));
        }
    }
};

template <int Vectors>
__attribute__ ((target ("avx2"))) void runPackedGroup (float* left, float* right, int n, EQProcessor::WideLanes* lanes) noexcept
{
    PackedGroup<Vectors> group;
    group.run (left, right, n, lanes);
}

// Five vectors' state (15 registers) is what sixteen registers hold: the
// chain runs as groups of up to five wide vectors.
constexpr int wideBandsPerVector = 4, wideGroupVectors = 5;

template <typename Fn>
inline void forEachWideGroup (int count, Fn&& fn) noexcept
{
    int vectors = (count + wideBandsPerVector - 1) / wideBandsPerVector;
    int first = 0, firstVector = 0;
    while (vectors > 0)
    {
        const int size = vectors > wideGroupVectors ? wideGroupVectors : vectors;
        fn (size, first, firstVector);
        first += size * wideBandsPerVector;
        firstVector += size;
        vectors -= size;
    }
}

void runPackedChain (float* left, float* right, int n, EQProcessor::WideLanes* lanes, int count) noexcept
{
    forEachWideGroup (count, [&] (int size, int, int firstVector)
    {
        auto* at = lanes + firstVector;
        switch (size)
        {
            case 1: runPackedGroup<1> (left, right, n, at); break;
            case 2: runPackedGroup<2> (left, right, n, at); break;
            case 3: runPackedGroup<3> (left, right, n, at); break;
            case 4: runPackedGroup<4> (left, right, n, at); break;
            default: runPackedGroup<5> (left, right, n, at); break;
        }
    });
}

const bool wideVectors = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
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
        coefficientsMoved = true;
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
    packedValid = false;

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
    if (clearHistoryRequest.exchange (false))
    {
        for (auto& h : history)
            h.fill (0.0f);
        packedValid = false;
    }

    const bool stereo = numChannels >= 2;
    if (wideVectors && stereo)
    {
        juce::uint64 mask = 0;
        for (int slot = 0; slot < numSlots; ++slot)
            if (active[(size_t) slot].load())
                mask |= juce::uint64 { 1 } << slot;
        if (packedValid && mask == packedMask && ! coefficientsMoved)
        {
            runPackedChain (channels[0] + startSample, channels[1] + startSample, numSamples, packed.data(), packedCount);
            return;
        }
    }
    if (packedValid)
        unpackChain();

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
    {
        if (wideVectors)
        {
            packChain (coeffs, slots, count);
            runPackedChain (left, right, numSamples, packed.data(), count);
            return;
        }
        runStereoCascade (left, right, numSamples, coeffs, state, count);
    }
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

void EQProcessor::packChain (const float* (*coeffs)[2], const int* slots, int count) noexcept
{
    // Lane pair j of vector v in a group holds band j * size + v; lanes past
    // the last band are identities.
    forEachWideGroup (count, [&] (int size, int first, int firstVector)
    {
        for (int v = 0; v < size; ++v)
        {
            auto& p = packed[(size_t) (firstVector + v)];
            for (int l = 0; l < 8; ++l)
            {
                const int local = (l / 2) * size + v, b = first + local, ch = l % 2;
                p.band[l] = local;
                p.real[l] = b < count ? -1 : 0;
                for (int k = 0; k < 5; ++k)
                    p.c[k][l] = b < count ? coeffs[b][ch][k] : (k == 0 ? 1.0f : 0.0f);
                p.s1[l] = b < count ? history[(size_t) slots[b]][(size_t) (2 * ch)] : 0.0f;
                p.s2[l] = b < count ? history[(size_t) slots[b]][(size_t) (2 * ch + 1)] : 0.0f;
            }
        }
    });
    packedCount = count;
    packedMask = 0;
    for (int b = 0; b < count; ++b)
    {
        packedSlots[(size_t) b] = slots[b];
        packedMask |= juce::uint64 { 1 } << slots[b];
    }
    coefficientsMoved = false;
    packedValid = true;
}

void EQProcessor::unpackChain() noexcept
{
    forEachWideGroup (packedCount, [&] (int size, int first, int firstVector)
    {
        for (int v = 0; v < size; ++v)
        {
            const auto& p = packed[(size_t) (firstVector + v)];
            for (int l = 0; l < 8; ++l)
            {
                const int b = first + (l / 2) * size + v, ch = l % 2;
                if (b >= packedCount)
                    continue;
                history[(size_t) packedSlots[(size_t) b]][(size_t) (2 * ch)] = p.s1[l];
                history[(size_t) packedSlots[(size_t) b]][(size_t) (2 * ch + 1)] = p.s2[l];
            }
        }
    });
    packedValid = false;
}
