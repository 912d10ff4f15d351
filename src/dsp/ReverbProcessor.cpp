#include "dsp/ReverbProcessor.h"

#include "dsp/FastMath.h"

#include <array>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <type_traits>
#include <utility>

namespace
{
constexpr double twoPi = 6.283185307179586;

// 32-bit xorshift (13, 17, 5) and a value in -1..1 from its low 24 bits.
// Multiplying by the reciprocal gives the same floats as dividing by
// 8388607.5 for every one of the 2^24 inputs, and is cheaper.
inline float nextNoise (std::uint32_t& state) noexcept
{
    constexpr double scale = 1.0 / 8388607.5;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float) ((double) (state & 0xFFFFFFu) * scale - 1.0);
}

inline float onePoleCoefficient (double hz, double rate) noexcept
{
    return (float) (1.0 - std::exp (-twoPi * hz / rate));
}

inline void setRampTarget (vxm::LinearRamp& ramp, float target) noexcept
{
    if (target != ramp.getTargetValue())
        ramp.setTargetValue (target);
}

// n of the ramp's next values, times scale. The ramp is stepped as a local
// copy, which the compiler keeps in registers: dst cannot alias it.
inline void stepRamp (vxm::LinearRamp& ramp, float* dst, int n, float scale) noexcept
{
    auto local = ramp;
    for (int i = 0; i < n; ++i)
        dst[i] = local.getNextValue() * scale;
    ramp = local;
}

// Four lanes of float (and of int): one instruction does four samples.
using Lanes = float __attribute__ ((vector_size (16)));
using LaneInts = std::int32_t __attribute__ ((vector_size (16)));

inline Lanes loadLanes (const float* p) noexcept
{
    Lanes v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void storeLanes (float* p, Lanes v) noexcept { std::memcpy (p, &v, sizeof (v)); }

// One-pole high-pass over a span, its state carried from span to span.
inline void highPassSpan (float* x, int n, float pole, float& state) noexcept
{
    float z = state;
    for (int i = 0; i < n; ++i)
    {
        const float s = pole * z + x[i];
        x[i] = s - z;
        z = s;
    }
    state = z;
}

// The same tanh for one value, so that the sample path matches the blocks.
inline float tanhOne (float x) noexcept
{
    Lanes v = {};
    v[0] = x;
    return vxm::fastTanhLanes (v)[0];
}

// tanh of n values in place, four at a time: no library call and no branch
// per sample. Only for values outside a per-sample loop, where the tiny
// difference from fastTanh cannot build up.
inline void tanhInPlaceNarrow (float* x, int n) noexcept
{
    int j = 0;
    for (; j + 4 <= n; j += 4)
        storeLanes (x + j, vxm::fastTanhLanes (loadLanes (x + j)));
    if (j < n)
    {
        float tail[4] = {};
        std::memcpy (tail, x + j, sizeof (float) * (size_t) (n - j));
        storeLanes (tail, vxm::fastTanhLanes (loadLanes (tail)));
        std::memcpy (x + j, tail, sizeof (float) * (size_t) (n - j));
    }
}

const bool avx2Vectors = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

// The same tanh eight lanes at a time (each lane does the same arithmetic,
// without fused multiply-adds), then the narrow path for what is left.
// The eight-lane tanh is always inlined here (flatten), so no call passes
// wide vectors across code built without them.
__attribute__ ((target ("avx2"), flatten)) void tanhInPlaceWide (float* x, int n) noexcept
{
    using Eight = float __attribute__ ((vector_size (32)));
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        Eight v;
        std::memcpy (&v, x + j, sizeof (v));
        v = vxm::fastTanhLanes (v);
        std::memcpy (x + j, &v, sizeof (v));
    }
    tanhInPlaceNarrow (x + j, n - j);
}

inline void tanhInPlace (float* x, int n) noexcept
{
    if (avx2Vectors)
        tanhInPlaceWide (x, n);
    else
        tanhInPlaceNarrow (x, n);
}

template <typename V>
inline V loadAs (const float* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

template <typename V>
inline void storeAs (float* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

// One vector of the drive's tanh, then its division: the two passes in one.
template <typename V>
inline void tanhDivideStep (float* x, const float* divisors) noexcept
{
    storeAs (x, vxm::fastTanhLanes (loadAs<V> (x)) / loadAs<V> (divisors));
}

// One vector of both wet channels: the saturation, its level and the width,
// each lane as the passes over the span did them.
template <typename V>
inline void shapeWetStep (float* l, float* r, float width) noexcept
{
    const V tl = vxm::fastTanhLanes (loadAs<V> (l)) * 0.75f;
    const V tr = vxm::fastTanhLanes (loadAs<V> (r)) * 0.75f;
    const V mid = (tl + tr) * 0.5f;
    const V side = (tl - tr) * 0.5f * width;
    storeAs (l, mid + side);
    storeAs (r, mid - side);
}

// The last few values, padded to four lanes (divisors with ones).
inline void tanhDivideTail (float* x, const float* divisors, int n) noexcept
{
    float v[4] = {}, d[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    std::memcpy (v, x, sizeof (float) * (size_t) n);
    std::memcpy (d, divisors, sizeof (float) * (size_t) n);
    tanhDivideStep<Lanes> (v, d);
    std::memcpy (x, v, sizeof (float) * (size_t) n);
}

inline void shapeWetTail (float* l, float* r, int n, float width) noexcept
{
    float a[4] = {}, b[4] = {};
    std::memcpy (a, l, sizeof (float) * (size_t) n);
    std::memcpy (b, r, sizeof (float) * (size_t) n);
    shapeWetStep<Lanes> (a, b, width);
    std::memcpy (l, a, sizeof (float) * (size_t) n);
    std::memcpy (r, b, sizeof (float) * (size_t) n);
}

void tanhDivideNarrow (float* x, const float* divisors, int n) noexcept
{
    int j = 0;
    for (; j + 4 <= n; j += 4)
        tanhDivideStep<Lanes> (x + j, divisors + j);
    if (j < n)
        tanhDivideTail (x + j, divisors + j, n - j);
}

void shapeWetNarrow (float* l, float* r, int n, float width) noexcept
{
    int j = 0;
    for (; j + 4 <= n; j += 4)
        shapeWetStep<Lanes> (l + j, r + j, width);
    if (j < n)
        shapeWetTail (l + j, r + j, n - j, width);
}

using Eight = float __attribute__ ((vector_size (32)));

__attribute__ ((target ("avx2"), flatten)) void tanhDivideWide (float* x, const float* divisors, int n) noexcept
{
    int j = 0;
    for (; j + 8 <= n; j += 8)
        tanhDivideStep<Eight> (x + j, divisors + j);
    tanhDivideNarrow (x + j, divisors + j, n - j);
}

__attribute__ ((target ("avx2"), flatten)) void shapeWetWide (float* l, float* r, int n, float width) noexcept
{
    int j = 0;
    for (; j + 8 <= n; j += 8)
        shapeWetStep<Eight> (l + j, r + j, width);
    shapeWetNarrow (l + j, r + j, n - j, width);
}

// tanh of each value divided by its divisor.
inline void tanhDivide (float* x, const float* divisors, int n) noexcept
{
    if (avx2Vectors)
        tanhDivideWide (x, divisors, n);
    else
        tanhDivideNarrow (x, divisors, n);
}

// The tanks' return: saturated, at three quarters, then widened.
inline void shapeWet (float* l, float* r, int n, float width) noexcept
{
    if (avx2Vectors)
        shapeWetWide (l, r, n, width);
    else
        shapeWetNarrow (l, r, n, width);
}
} // namespace

//==============================================================================
ReverbProcessor::SpringTank::SpringTank()
{
    for (auto& s : stages)
    {
        std::fill (std::begin (s.y), std::end (s.y), 0.0f);
        s.length = 1;
    }
    std::fill (std::begin (chirpInput), std::end (chirpInput), 0.0f);
}

void ReverbProcessor::SpringTank::prepare (int numStages, int stageDelay, std::uint32_t seed, double rate, double delaySeconds)
{
    sampleRate = rate;
    activeStages = numStages < 2 ? 1 : juce::jmin (numStages, maxStages);
    const int length = stageDelay < 2 ? 1 : juce::jmin (stageDelay, maxStageDelay);
    for (auto& s : stages)
        s.length = length;

    baseDelay = (float) (delaySeconds * rate);
    modulationDepth = (float) (0.0003 * rate);
    const float ceiling = juce::jmax (-4.0f, std::ceil (baseDelay + 4.0f * modulationDepth));
    lineLength = (int) ceiling + 8;
    line.assign ((size_t) lineLength, 0.0f);
    writeIndex = 0;

    inputLowCoef = onePoleCoefficient (105.0, rate);
    toneCoef = onePoleCoefficient (3500.0, rate);
    hpPole = (float) std::exp (-twoPi * 8.0 / rate);
    hpPrevIn = hpPrevOut = 0.0f;
    modulationSeed = seed;
    modulationCoef = onePoleCoefficient (2.0, rate);
    modulationNoise = 0.0f;

    // 4. Thump band-pass at 240 Hz, Q 1.1, 0 dB peak.
    const double w = twoPi * 240.0 / rate;
    const double alpha = std::sin (w) / 2.2;
    thumpB0 = (float) (alpha / (1.0 + alpha));
    thumpB2 = (float) (-alpha / (1.0 + alpha));
    thumpA1 = (float) (-2.0 * std::cos (w) / (1.0 + alpha));
    thumpA2 = (float) ((1.0 - alpha) / (1.0 + alpha));

    thumpDecay = (float) std::exp (-1.0 / (0.07 * rate));
    rattleDecay = (float) std::exp (-1.0 / (0.02 * rate));
    rattleLow1Coef = onePoleCoefficient (2400.0, rate);
    rattleLow2Coef = onePoleCoefficient (180.0, rate);

    // 6. The strike seed keeps running across prepares.
    thumpEnvelope = rattleEnvelope = strikeLevel = 0.0f;
    rattleLow1 = rattleLow2 = 0.0f;
    thumpX1 = thumpX2 = thumpY1 = thumpY2 = 0.0f;
    for (auto& s : stages)
        std::fill (std::begin (s.y), std::end (s.y), 0.0f);
    std::fill (std::begin (chirpInput), std::end (chirpInput), 0.0f);
    stagePosition = 0;
    std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
    inputLow = toneState = hpPrevIn = 0.0f;
    feedbackSample = 0.0f;

    // A segment reads all its taps before it writes: no tap may reach a
    // sample the segment writes, and the loop reads at least
    // baseDelay - modulationDepth behind.
    longestSegment = juce::jmax (0, (int) std::floor (baseDelay - modulationDepth) - 2);
    lastCutoffHz = lastDrive = std::numeric_limits<float>::quiet_NaN();
}

float ReverbProcessor::SpringTank::toneCoefficientFor (float cutoffHz) noexcept
{
    if (! (cutoffHz == lastCutoffHz))
    {
        toneCoef = (float) (1.0 - std::exp (-twoPi * (double) cutoffHz / sampleRate));
        lastCutoffHz = cutoffHz;
    }
    return toneCoef;
}

// The strike's thump and rattle, one sample; nothing once both have died away.
float ReverbProcessor::SpringTank::nextStrike() noexcept
{
    if (! (thumpEnvelope >= 0.000001f || rattleEnvelope >= 0.000001f))
        return 0.0f;

    const float u1 = nextNoise (strikeSeed);
    const float thump = thumpB0 * u1 + thumpB2 * thumpX2 - thumpA1 * thumpY1 - thumpA2 * thumpY2;
    thumpX2 = thumpX1;
    thumpX1 = u1;
    thumpY2 = thumpY1;
    thumpY1 = thump;
    const float t = thump * thumpEnvelope;
    thumpEnvelope *= thumpDecay;

    const float u2 = nextNoise (strikeSeed);
    rattleLow1 += (u2 - rattleLow1) * rattleLow1Coef;
    rattleLow2 += (rattleLow1 - rattleLow2) * rattleLow2Coef;
    const float r = (rattleLow1 - rattleLow2) * rattleEnvelope;
    rattleEnvelope *= rattleDecay;

    return (t * 3.0f * 0.8f + r * 0.6f) * strikeLevel;
}

float ReverbProcessor::SpringTank::conditionAndExcite (float input, float drive) noexcept
{
    inputLow += (input - inputLow) * inputLowCoef;
    float x = input - inputLow;
    if (! (drive == lastDrive))
    {
        lastDriveTanh = vxm::fastTanh (drive);
        lastDrive = drive;
    }
    x = tanhOne (x * drive) / lastDriveTanh;

    return x + nextStrike();
}

void ReverbProcessor::SpringTank::writeLine (float v) noexcept
{
    toneState += (v - toneState) * toneCoef;
    const float d = toneState - hpPrevIn + hpPole * hpPrevOut;
    hpPrevIn = toneState;
    hpPrevOut = d;

    line[(size_t) writeIndex] = d;
    if (++writeIndex == lineLength)
        writeIndex = 0;
}

float ReverbProcessor::SpringTank::readTap (int w) noexcept
{
    const float u3 = nextNoise (modulationSeed);
    modulationNoise += (u3 - modulationNoise) * modulationCoef;
    const float delay = juce::jlimit (1.0f, (float) (lineLength - 2), modulationNoise * modulationDepth + baseDelay);

    float q = (float) w - delay;
    while (q < 0.0f)
        q += (float) lineLength;
    int i = (int) q;
    if (i >= lineLength)
        i -= lineLength;
    const float f = q - (float) (int) q;
    const int i1 = i + 1 == lineLength ? 0 : i + 1;
    return (1.0f - f) * line[(size_t) i] + f * line[(size_t) i1];
}

float ReverbProcessor::SpringTank::processSample (float input, float drive, float feedback, float dispersion, float cutoffHz) noexcept
{
    toneCoefficientFor (cutoffHz);

    float v = conditionAndExcite (input, drive) + feedbackSample;
    const int p = stagePosition;
    float x = chirpInput[p];
    chirpInput[p] = v;
    for (int k = 0; k < activeStages; ++k)
    {
        auto& s = stages[k];
        const float y = s.y[p];
        const float out = dispersion * v + x - dispersion * y;
        s.y[p] = out;
        x = y;
        v = out;
    }
    stagePosition = p + 1 == stages[0].length ? 0 : p + 1;

    writeLine (v);
    const float tap = readTap (writeIndex);

    feedbackSample = feedback * tap;
    return tap;
}

// Loop-local copies of a tank's state, so that the compiler keeps them in
// registers while it writes sample arrays.
struct ReverbProcessor::SpringTank::TapReader
{
    explicit TapReader (const SpringTank& t) noexcept
        : line (t.line.data()), length (t.lineLength), w (t.writeIndex), upper ((float) (t.lineLength - 2)),
          seed (t.modulationSeed), noise (t.modulationNoise), coef (t.modulationCoef), depth (t.modulationDepth),
          base (t.baseDelay)
    {
    }

    void storeTo (SpringTank& t) const noexcept
    {
        t.modulationSeed = seed;
        t.modulationNoise = noise;
    }

    // readTap's delay for the next write.
    float nextDelay() noexcept
    {
        const float u3 = nextNoise (seed);
        noise += (u3 - noise) * coef;
        return juce::jlimit (1.0f, upper, noise * depth + base);
    }

    // readTap after each of the next n writes, with the delays given: the
    // positions and fractions four at a time, the same arithmetic per lane.
    void read (const float* delays, float* out, int n) noexcept
    {
        const float lengthF = (float) length;
        int j = 0;
        if (n >= 4)
        {
            LaneInts w4 = { w + 1, w + 2, w + 3, w + 4 };
            w4 = w4 >= length ? w4 - length : w4;
            for (; j + 4 <= n; j += 4)
            {
                Lanes q = __builtin_convertvector (w4, Lanes) - loadLanes (delays + j);
                q = q < 0.0f ? q + lengthF : q;
                const LaneInts whole = __builtin_convertvector (q, LaneInts);
                const Lanes f = q - __builtin_convertvector (whole, Lanes);
                const LaneInts i = whole >= length ? whole - length : whole;
                LaneInts i1 = i + 1;
                i1 = i1 == length ? 0 : i1;
                // The delay moves slowly, so the four taps are nearly always
                // neighbours: then two plain loads read the same samples.
                const int i0 = i[0];
                const LaneInts neighbours = LaneInts { 0, 1, 2, 3 } + i0;
                Lanes lo, hi;
                if (i0 + 4 < length && _mm_movemask_ps ((__m128) (i == neighbours)) == 0xF)
                {
                    lo = loadLanes (line + i0);
                    hi = loadLanes (line + i0 + 1);
                }
                else
                {
                    lo = Lanes { line[i[0]], line[i[1]], line[i[2]], line[i[3]] };
                    hi = Lanes { line[i1[0]], line[i1[1]], line[i1[2]], line[i1[3]] };
                }
                storeLanes (out + j, (1.0f - f) * lo + f * hi);
                w4 += 4;
                w4 = w4 >= length ? w4 - length : w4;
            }
            w += j;
            while (w >= length)
                w -= length;
        }
        for (; j < n; ++j)
        {
            if (++w == length)
                w = 0;
            float q = (float) w - delays[j];
            if (q < 0.0f)
                q += lengthF;
            int i = (int) q;
            if (i >= length)
                i -= length;
            const float f = q - (float) (int) q;
            const int i1 = i + 1 == length ? 0 : i + 1;
            out[j] = (1.0f - f) * line[i] + f * line[i1];
        }
    }

    const float* line;
    int length, w;
    float upper;
    std::uint32_t seed;
    float noise, coef, depth, base;
};

namespace
{
// Two tanks' modulation noise side by side in the lanes: each lane steps
// exactly as TapReader::nextDelay (the same integer noise, the same double
// scaling, the same float chain and limits).
struct NoisePair
{
    template <typename Reader>
    NoisePair (const Reader& a, const Reader& b) noexcept
        : seed (_mm_set_epi32 (0, 0, (int) b.seed, (int) a.seed)), noise { a.noise, b.noise, 0.0f, 0.0f },
          coef { a.coef, b.coef, 0.0f, 0.0f }, depth { a.depth, b.depth, 0.0f, 0.0f }, base { a.base, b.base, 0.0f, 0.0f },
          upper { a.upper, b.upper, 1.0f, 1.0f }
    {
    }

    template <typename Reader>
    void storeTo (Reader& a, Reader& b) const noexcept
    {
        a.seed = (std::uint32_t) _mm_cvtsi128_si32 (seed);
        b.seed = (std::uint32_t) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (seed, 1));
        a.noise = noise[0];
        b.noise = noise[1];
    }

    void next (float& delayA, float& delayB) noexcept
    {
        __m128i x = seed;
        x = _mm_xor_si128 (x, _mm_slli_epi32 (x, 13));
        x = _mm_xor_si128 (x, _mm_srli_epi32 (x, 17));
        x = _mm_xor_si128 (x, _mm_slli_epi32 (x, 5));
        seed = x;
        const __m128d scaled = _mm_sub_pd (_mm_mul_pd (_mm_cvtepi32_pd (_mm_and_si128 (x, _mm_set1_epi32 (0xFFFFFF))),
                                                       _mm_set1_pd (1.0 / 8388607.5)),
                                           _mm_set1_pd (1.0));
        const Lanes u = (Lanes) _mm_cvtpd_ps (scaled);
        noise += (u - noise) * coef;
        const Lanes one = Lanes {} + 1.0f;
        Lanes d = noise * depth + base;
        d = d < one ? one : (upper < d ? upper : d);
        delayA = d[0];
        delayB = d[1];
    }

    __m128i seed;
    Lanes noise, coef, depth, base, upper;
};
} // namespace

struct ReverbProcessor::SpringTank::LineWriter
{
    explicit LineWriter (SpringTank& t) noexcept
        : line (t.line.data()), length (t.lineLength), w (t.writeIndex), rate (t.sampleRate), lastCutoff (t.lastCutoffHz),
          toneCoef (t.toneCoef), tone (t.toneState), hpIn (t.hpPrevIn), hpOut (t.hpPrevOut), hpPole (t.hpPole)
    {
    }

    void storeTo (SpringTank& t) const noexcept
    {
        t.writeIndex = w;
        t.lastCutoffHz = lastCutoff;
        t.toneCoef = toneCoef;
        t.toneState = tone;
        t.hpPrevIn = hpIn;
        t.hpPrevOut = hpOut;
    }

    // toneCoefficientFor, then writeLine.
    void put (float v, float cutoffHz) noexcept
    {
        if (! (cutoffHz == lastCutoff))
        {
            toneCoef = (float) (1.0 - std::exp (-twoPi * (double) cutoffHz / rate));
            lastCutoff = cutoffHz;
        }
        tone += (v - tone) * toneCoef;
        const float d = tone - hpIn + hpPole * hpOut;
        hpIn = tone;
        hpOut = d;
        line[w] = d;
        if (++w == length)
            w = 0;
    }

    float* line;
    int length, w;
    double rate;
    float lastCutoff, toneCoef, tone, hpIn, hpOut, hpPole;
};

namespace
{
// The conditioning's per-sample pass: the low cut and the drive before the
// tanh, with the drive's tanh for each sample. `alongside (j)` runs in the
// same loop, so that independent chains overlap.
// Each input sample comes from source (j).
template <typename Source, typename Alongside>
__attribute__ ((always_inline)) inline void conditionPassFrom (Source&& source, const float* drive, float* out,
                                                               float* divisors, int n, float& lowState, float lowCoef,
                                                               float& driveIn, float& driveOut, Alongside&& alongside) noexcept
{
    float low = lowState, lastIn = driveIn, lastOut = driveOut;
    for (int j = 0; j < n; ++j)
    {
        const float in = source (j);
        low += (in - low) * lowCoef;
        const float x = in - low;
        if (! (drive[j] == lastIn))
        {
            lastOut = vxm::fastTanh (drive[j]);
            lastIn = drive[j];
        }
        out[j] = x * drive[j];
        divisors[j] = lastOut;
        alongside (j);
    }
    lowState = low;
    driveIn = lastIn;
    driveOut = lastOut;
}

template <typename Alongside>
__attribute__ ((always_inline)) inline void conditionPass (const float* input, const float* drive, float* out, float* divisors,
                                                           int n, float& lowState, float lowCoef, float& driveIn,
                                                           float& driveOut, Alongside&& alongside) noexcept
{
    conditionPassFrom ([input] (int j) { return input[j]; }, drive, out, divisors, n, lowState, lowCoef, driveIn, driveOut,
                       std::forward<Alongside> (alongside));
}

inline void driveTanh (float* out, const float* divisors, int n) noexcept
{
    tanhDivide (out, divisors, n);
}
} // namespace

void ReverbProcessor::SpringTank::excite (const float* input, const float* drive, float* out, int n) noexcept
{
    float divisors[maxSegment];
    conditionPass (input, drive, out, divisors, n, inputLow, inputLowCoef, lastDrive, lastDriveTanh, [] (int) {});
    driveTanh (out, divisors, n);

    if (! (thumpEnvelope >= 0.000001f || rattleEnvelope >= 0.000001f))
    {
        // The strike adds a zero, which only turns -0 into +0.
        for (int j = 0; j < n; ++j)
            out[j] += 0.0f;
        return;
    }

    for (int j = 0; j < n; ++j)
        out[j] += nextStrike();
}

namespace
{
// Bitwise equality, so that matching NaNs (nothing cached yet) count as equal.
inline bool same (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
} // namespace

bool ReverbProcessor::SpringTank::excitesLike (const SpringTank& o) const noexcept
{
    return same (inputLow, o.inputLow) && same (inputLowCoef, o.inputLowCoef) && same (lastDrive, o.lastDrive)
           && same (lastDriveTanh, o.lastDriveTanh) && same (thumpEnvelope, o.thumpEnvelope)
           && same (rattleEnvelope, o.rattleEnvelope) && same (strikeLevel, o.strikeLevel) && strikeSeed == o.strikeSeed
           && same (thumpB0, o.thumpB0) && same (thumpB2, o.thumpB2) && same (thumpA1, o.thumpA1) && same (thumpA2, o.thumpA2)
           && same (thumpX1, o.thumpX1) && same (thumpX2, o.thumpX2) && same (thumpY1, o.thumpY1) && same (thumpY2, o.thumpY2)
           && same (thumpDecay, o.thumpDecay) && same (rattleDecay, o.rattleDecay) && same (rattleLow1, o.rattleLow1)
           && same (rattleLow1Coef, o.rattleLow1Coef) && same (rattleLow2, o.rattleLow2)
           && same (rattleLow2Coef, o.rattleLow2Coef);
}

void ReverbProcessor::SpringTank::takeExciterFrom (const SpringTank& o) noexcept
{
    inputLow = o.inputLow;
    lastDrive = o.lastDrive;
    lastDriveTanh = o.lastDriveTanh;
    thumpEnvelope = o.thumpEnvelope;
    rattleEnvelope = o.rattleEnvelope;
    strikeSeed = o.strikeSeed;
    thumpX1 = o.thumpX1;
    thumpX2 = o.thumpX2;
    thumpY1 = o.thumpY1;
    thumpY2 = o.thumpY2;
    rattleLow1 = o.rattleLow1;
    rattleLow2 = o.rattleLow2;
}

namespace
{
using Stage = ReverbProcessor::SpringTank::AllpassStage;
constexpr int longestChirp = ReverbProcessor::SpringTank::maxStageDelay;

// The chirps of two tanks over a run of R samples, stage by stage: the run's
// samples are independent within a stage, so they go four at a time, and
// with R known here they stay in registers from stage to stage. A stage's
// past inputs are the past outputs the previous stage just loaded. Each lane
// does exactly the arithmetic of the per-sample path.
template <int R>
void chirpPair (Stage* a, Stage* b, float* inA, float* inB, int numStages, int p, const float* gains, const float* va,
                const float* vb, float* oa, float* ob) noexcept
{
    constexpr int full = R / 4, rest = R % 4;
    constexpr std::size_t vectors = full > 0 ? (std::size_t) full : 1, singles = rest > 0 ? (std::size_t) rest : 1;
    Lanes g4[vectors], a4[vectors], b4[vectors], ax4[vectors], bx4[vectors];
    float g1[singles], a1[singles], b1[singles], ax1[singles], bx1[singles];
    for (int q = 0; q < full; ++q)
    {
        g4[q] = loadLanes (gains + 4 * q);
        a4[q] = loadLanes (va + 4 * q);
        b4[q] = loadLanes (vb + 4 * q);
        ax4[q] = loadLanes (inA + p + 4 * q);
        bx4[q] = loadLanes (inB + p + 4 * q);
        storeLanes (inA + p + 4 * q, a4[q]);
        storeLanes (inB + p + 4 * q, b4[q]);
    }
    for (int t = 0; t < rest; ++t)
    {
        const int j = 4 * full + t;
        g1[t] = gains[j];
        a1[t] = va[j];
        b1[t] = vb[j];
        ax1[t] = inA[p + j];
        bx1[t] = inB[p + j];
        inA[p + j] = a1[t];
        inB[p + j] = b1[t];
    }

    auto stage = [&] (Stage& s, Lanes* v4, Lanes* x4, float* v1, float* x1)
    {
        float* y = s.y + p;
        for (int q = 0; q < full; ++q)
        {
            const Lanes old = loadLanes (y + 4 * q);
            const Lanes o = g4[q] * v4[q] + x4[q] - g4[q] * old;
            storeLanes (y + 4 * q, o);
            x4[q] = old;
            v4[q] = o;
        }
        for (int t = 0; t < rest; ++t)
        {
            const int j = 4 * full + t;
            const float old = y[j];
            const float o = g1[t] * v1[t] + x1[t] - g1[t] * old;
            y[j] = o;
            x1[t] = old;
            v1[t] = o;
        }
    };

    for (int k = 0; k < numStages; ++k)
    {
        stage (a[k], a4, ax4, a1, ax1);
        stage (b[k], b4, bx4, b1, bx1);
    }

    for (int q = 0; q < full; ++q)
    {
        storeLanes (oa + 4 * q, a4[q]);
        storeLanes (ob + 4 * q, b4[q]);
    }
    for (int t = 0; t < rest; ++t)
    {
        oa[4 * full + t] = a1[t];
        ob[4 * full + t] = b1[t];
    }
}

using ChirpPair = void (*) (Stage*, Stage*, float*, float*, int, int, const float*, const float*, const float*, float*,
                            float*);

template <int... R>
constexpr std::array<ChirpPair, sizeof... (R)> makeChirpTable (std::integer_sequence<int, R...>)
{
    return { { &chirpPair<R + 1>... } };
}

// chirpTable[run - 1] renders a run of that many samples.
constexpr auto chirpTable = makeChirpTable (std::make_integer_sequence<int, longestChirp> {});

// Two runs of both tanks in flight: the second run follows the first a few
// stages behind, which is all it waits on. A run of 4 * C samples goes as
// C / 2 vectors of eight samples per tank and, for odd C, one vector with
// four samples of each tank (A's low, B's high). The first run ends at the
// stages' length, so its lanes past the end only touch unused slots; the
// second run's lanes past its end keep the slots as they were. Without fused
// multiply-adds, so every lane rounds as before.
using Wide = float __attribute__ ((vector_size (32)));

// How many stages the second run trails by: its loads overlap the first
// run's stores unevenly, which is slow until those stores have settled.
constexpr int wideLag = 4;

template <int C>
struct WideRun
{
    static constexpr int octets = C / 2, mixed = C % 2;
    static constexpr auto chains = (std::size_t) (2 * octets + mixed);
    // Chains 0 .. octets - 1 are A's, then B's, then the mixed one. The
    // gains stay in memory (read as operands) so that the chains keep the
    // registers.
    const Wide* g;
    Wide v[chains], x[chains];
    int start;
    // For a run shorter than the slots it spans: the lanes it owns (all bits
    // set); the others keep the stage's state.
    const Wide* own = nullptr;
};

__attribute__ ((target ("avx2"), always_inline)) inline Wide loadWide (const float* a, const float* b) noexcept
{
    return (Wide) _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (a)), _mm_loadu_ps (b), 1);
}

__attribute__ ((target ("avx2"), always_inline)) inline void storeWide (float* a, float* b, Wide w) noexcept
{
    _mm_storeu_ps (a, _mm256_castps256_ps128 ((__m256) w));
    _mm_storeu_ps (b, _mm256_extractf128_ps ((__m256) w, 1));
}

__attribute__ ((target ("avx2"), always_inline)) inline Wide loadEight (const float* a) noexcept
{
    return (Wide) _mm256_loadu_ps (a);
}

__attribute__ ((target ("avx2"), always_inline)) inline void storeEight (float* a, Wide w) noexcept
{
    _mm256_storeu_ps (a, (__m256) w);
}

// One all-pass step of chain c, given the stage's past output.
template <int C>
__attribute__ ((target ("avx2"), always_inline)) inline Wide wideStep (WideRun<C>& r, int c, Wide old) noexcept
{
    const Wide o = r.g[c] * r.v[c] + r.x[c] - r.g[c] * old;
    r.x[c] = old;
    r.v[c] = o;
    return o;
}

// The lanes a run owns from o, the rest from old.
__attribute__ ((target ("avx2"), always_inline)) inline Wide ownLanes (Wide old, Wide o, const Wide& own) noexcept
{
    return (Wide) _mm256_blendv_ps ((__m256) old, (__m256) o, (__m256) own);
}

// wideStep, and what the stage keeps.
template <int C, bool Partial>
__attribute__ ((target ("avx2"), always_inline)) inline Wide wideChain (WideRun<C>& r, int c, Wide old) noexcept
{
    const Wide o = wideStep (r, c, old);
    if constexpr (Partial)
        return ownLanes (old, o, r.own[c]);
    else
        return o;
}

template <int C, bool Partial = false>
__attribute__ ((target ("avx2"), always_inline)) inline void wideStage (WideRun<C>& r, Stage& a, Stage& b) noexcept
{
    constexpr int octets = WideRun<C>::octets;
    float* ya = a.y + r.start;
    float* yb = b.y + r.start;
    for (int c = 0; c < octets; ++c)
    {
        storeEight (ya + 8 * c, wideChain<C, Partial> (r, c, loadEight (ya + 8 * c)));
        storeEight (yb + 8 * c, wideChain<C, Partial> (r, octets + c, loadEight (yb + 8 * c)));
    }
    if constexpr (WideRun<C>::mixed != 0)
        storeWide (ya + 8 * octets, yb + 8 * octets,
                   wideChain<C, Partial> (r, 2 * octets, loadWide (ya + 8 * octets, yb + 8 * octets)));
}

// The gains and inputs are read, and the outputs written, 4 * C at a time:
// the lanes past the run read what follows it and write slots that a later
// run (or nothing) overwrites. g holds the chains' gains.
template <int C>
__attribute__ ((target ("avx2"), always_inline)) inline void wideEnter (WideRun<C>& r, Wide* g, int start, const float* gains,
                                                                      const float* va, const float* vb, float* inA,
                                                                      float* inB) noexcept
{
    constexpr int octets = WideRun<C>::octets;
    r.start = start;
    for (int c = 0; c < octets; ++c)
    {
        g[c] = g[octets + c] = loadEight (gains + 8 * c);
        r.v[c] = loadEight (va + 8 * c);
        r.v[octets + c] = loadEight (vb + 8 * c);
        r.x[c] = loadEight (inA + start + 8 * c);
        r.x[octets + c] = loadEight (inB + start + 8 * c);
        storeEight (inA + start + 8 * c, r.own != nullptr ? ownLanes (r.x[c], r.v[c], r.own[c]) : r.v[c]);
        storeEight (inB + start + 8 * c,
                    r.own != nullptr ? ownLanes (r.x[octets + c], r.v[octets + c], r.own[octets + c]) : r.v[octets + c]);
    }
    if constexpr (WideRun<C>::mixed != 0)
    {
        constexpr int m = 2 * octets, at = 8 * octets;
        g[m] = loadWide (gains + at, gains + at);
        r.v[m] = loadWide (va + at, vb + at);
        r.x[m] = loadWide (inA + start + at, inB + start + at);
        storeWide (inA + start + at, inB + start + at, r.own != nullptr ? ownLanes (r.x[m], r.v[m], r.own[m]) : r.v[m]);
    }
    asm volatile ("" : : "r"(g) : "memory");
    r.g = g;
}

template <int C>
__attribute__ ((target ("avx2"), always_inline)) inline void wideLeave (const WideRun<C>& r, float* oa, float* ob) noexcept
{
    constexpr int octets = WideRun<C>::octets;
    for (int c = 0; c < octets; ++c)
    {
        storeEight (oa + 8 * c, r.v[c]);
        storeEight (ob + 8 * c, r.v[octets + c]);
    }
    if constexpr (WideRun<C>::mixed != 0)
        storeWide (oa + 8 * octets, ob + 8 * octets, r.v[2 * octets]);
}

// The lanes a run that ends short fills: the rest keep their stages as they are.
template <int C>
__attribute__ ((target ("avx2"), always_inline)) inline void ownLanes (Wide* own, int run) noexcept
{
    using WideInts = std::int32_t __attribute__ ((vector_size (32)));
    constexpr int octets = WideRun<C>::octets;
    const WideInts lane = { 0, 1, 2, 3, 4, 5, 6, 7 }, mixedLane = { 0, 1, 2, 3, 0, 1, 2, 3 };
    for (int c = 0; c < octets; ++c)
        own[c] = own[octets + c] = (Wide) (lane + 8 * c < run);
    if constexpr (WideRun<C>::mixed != 0)
        own[2 * octets] = (Wide) (mixedLane + 8 * octets < run);
}

// The second run may end short of the stages' length (the last run of a
// block): then only its own lanes change the stages' state.
template <int C, bool Partial>
__attribute__ ((target ("avx2"))) void chirpTwoRunsWide (Stage* a, Stage* b, float* inA, float* inB, int numStages,
                                                         const int* start, const int* runs, const float* const* gains,
                                                         const float* const* va, const float* const* vb, float* const* oa,
                                                         float* const* ob) noexcept
{
    WideRun<C> first, second;
    alignas (32) Wide g[2][WideRun<C>::chains];
    alignas (32) Wide own[WideRun<C>::chains];
    if constexpr (Partial)
    {
        ownLanes<C> (own, runs[1]);
        second.own = own;
    }
    wideEnter (first, g[0], start[0], gains[0], va[0], vb[0], inA, inB);
    for (int k = 0; k < wideLag; ++k)
        wideStage (first, a[k], b[k]);
    wideEnter (second, g[1], start[1], gains[1], va[1], vb[1], inA, inB);
    for (int k = wideLag; k < numStages; ++k)
    {
        wideStage (first, a[k], b[k]);
        wideStage<C, Partial> (second, a[k - wideLag], b[k - wideLag]);
    }
    for (int k = numStages - wideLag; k < numStages; ++k)
        wideStage<C, Partial> (second, a[k], b[k]);
    wideLeave (first, oa[0], ob[0]);
    wideLeave (second, oa[1], ob[1]);
}

const bool wideVectors = avx2Vectors;

// Several runs in flight need more than sixteen vector registers: the wider
// instruction set's thirty-two, and its 512-bit arithmetic (no fused
// multiply-adds).
const bool pairedVectors = []
{
    __builtin_cpu_init();
    return avx2Vectors && __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512vl") != 0;
}();

// Runs run (C, Partial) with the chunk count as a constant, for the counts
// the wide chirps are built for; false for any other.
template <typename Run>
bool withChunks (int chunks, bool partial, Run&& run) noexcept
{
    const auto pick = [&] (auto c)
    {
        if (partial)
            run (c, std::true_type {});
        else
            run (c, std::false_type {});
        return true;
    };
    switch (chunks)
    {
        case 1: return pick (std::integral_constant<int, 1> {});
        case 2: return pick (std::integral_constant<int, 2> {});
        case 3: return pick (std::integral_constant<int, 3> {});
        case 4: return pick (std::integral_constant<int, 4> {});
        default: return false;
    }
}

// Where the processor has the wider registers, tank A's eight samples go in
// a register's low half and B's same eight in its high half, so that one
// instruction steps both tanks, with up to four runs in flight. A run that
// starts at slot 0 and follows a whole run takes that run's outputs from its
// registers a stage behind it, so between them nothing goes through memory:
// only the first run (which may start mid-stage) and the second (which reads
// what the first wrote) load the stages, and only the first and the last
// store them. Without fused multiply-adds, so every lane rounds as before.
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512vl")
#pragma GCC optimize("fp-contract=off")

using Paired = float __attribute__ ((vector_size (64)));

__attribute__ ((always_inline)) inline Paired loadPaired (const float* a, const float* b) noexcept
{
    return __builtin_shufflevector (loadEight (a), loadEight (b), 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

__attribute__ ((always_inline)) inline void storePaired (float* a, float* b, Paired w) noexcept
{
    storeEight (a, __builtin_shufflevector (w, w, 0, 1, 2, 3, 4, 5, 6, 7));
    storeEight (b, __builtin_shufflevector (w, w, 8, 9, 10, 11, 12, 13, 14, 15));
}

// The same eight gains in both halves.
__attribute__ ((always_inline)) inline Paired twiceEight (const float* g) noexcept
{
    const Wide e = loadEight (g);
    return __builtin_shufflevector (e, e, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
}

// A run of 4 * C samples: C / 2 paired registers of eight samples per tank
// and, for odd C, one 256-bit register with four of each (A's low, B's high).
template <int C>
struct PairedRun
{
    static constexpr int pairs = C / 2, mixed = C % 2;
    static constexpr auto slots = (std::size_t) (pairs > 0 ? pairs : 1);
    Paired g[slots], v[slots], x[slots];
    Wide mg, mv, mx;
    // For a run shorter than the slots it spans: the lanes it owns.
    __mmask16 own[slots];
    __mmask8 mixedOwn;
    int start;
};

// One stage of run r. Load: the stage's past outputs come from memory, else
// they are the outputs of the run before, which did this stage a step ago.
// Store: what the stage keeps goes back to memory.
template <bool Load, bool Store, bool Partial, int C>
__attribute__ ((always_inline)) inline void pairedStage (PairedRun<C>& r, const PairedRun<C>& before, Stage& a,
                                                         Stage& b) noexcept
{
    constexpr int pairs = PairedRun<C>::pairs;
    float* ya = a.y + r.start;
    float* yb = b.y + r.start;
    for (int c = 0; c < pairs; ++c)
    {
        Paired old;
        if constexpr (Load)
            old = loadPaired (ya + 8 * c, yb + 8 * c);
        else
            old = before.v[c];
        const Paired o = r.g[c] * r.v[c] + r.x[c] - r.g[c] * old;
        r.x[c] = old;
        r.v[c] = o;
        if constexpr (Store && Partial)
            storePaired (ya + 8 * c, yb + 8 * c, (Paired) _mm512_mask_blend_ps (r.own[c], (__m512) old, (__m512) o));
        else if constexpr (Store)
            storePaired (ya + 8 * c, yb + 8 * c, o);
    }
    if constexpr (PairedRun<C>::mixed != 0)
    {
        constexpr int at = 8 * pairs;
        Wide old;
        if constexpr (Load)
            old = loadWide (ya + at, yb + at);
        else
            old = before.mv;
        const Wide o = r.mg * r.mv + r.mx - r.mg * old;
        r.mx = old;
        r.mv = o;
        if constexpr (Store && Partial)
            storeWide (ya + at, yb + at, (Wide) _mm256_mask_blend_ps (r.mixedOwn, (__m256) old, (__m256) o));
        else if constexpr (Store)
            storeWide (ya + at, yb + at, o);
    }
}

// The gains and inputs, and the chirp inputs the run replaces: from memory
// at xa / xb (which the run overwrites if Store).
template <bool Store, bool Partial, int C>
__attribute__ ((always_inline)) inline void pairedEnter (PairedRun<C>& r, int start, int run, const float* gains,
                                                         const float* va, const float* vb, const float* xa,
                                                         const float* xb, float* inA, float* inB) noexcept
{
    constexpr int pairs = PairedRun<C>::pairs;
    r.start = start;
    for (int c = 0; c < pairs; ++c)
    {
        r.g[c] = twiceEight (gains + 8 * c);
        r.v[c] = loadPaired (va + 8 * c, vb + 8 * c);
        r.x[c] = loadPaired (xa + 8 * c, xb + 8 * c);
        if constexpr (Partial)
        {
            const unsigned bits = (1u << juce::jlimit (0, 8, run - 8 * c)) - 1u;
            r.own[c] = (__mmask16) (bits | bits << 8);
        }
        if constexpr (Store && Partial)
            storePaired (inA + start + 8 * c, inB + start + 8 * c,
                         (Paired) _mm512_mask_blend_ps (r.own[c], (__m512) r.x[c], (__m512) r.v[c]));
        else if constexpr (Store)
            storePaired (inA + start + 8 * c, inB + start + 8 * c, r.v[c]);
    }
    if constexpr (PairedRun<C>::mixed != 0)
    {
        constexpr int at = 8 * pairs;
        r.mg = loadWide (gains + at, gains + at);
        r.mv = loadWide (va + at, vb + at);
        r.mx = loadWide (xa + at, xb + at);
        if constexpr (Partial)
        {
            const unsigned bits = (1u << juce::jlimit (0, 4, run - at)) - 1u;
            r.mixedOwn = (__mmask8) (bits | bits << 4);
        }
        if constexpr (Store && Partial)
            storeWide (inA + start + at, inB + start + at,
                       (Wide) _mm256_mask_blend_ps (r.mixedOwn, (__m256) r.mx, (__m256) r.mv));
        else if constexpr (Store)
            storeWide (inA + start + at, inB + start + at, r.mv);
    }
}

template <int C>
__attribute__ ((always_inline)) inline void pairedLeave (const PairedRun<C>& r, float* oa, float* ob) noexcept
{
    constexpr int pairs = PairedRun<C>::pairs;
    for (int c = 0; c < pairs; ++c)
        storePaired (oa + 8 * c, ob + 8 * c, r.v[c]);
    if constexpr (PairedRun<C>::mixed != 0)
        storeWide (oa + 8 * pairs, ob + 8 * pairs, r.mv);
}

// The step at which run n starts: the second trails the first by wideLag
// stages (it reads the first's stores), each later one the run before by one.
constexpr int pairedEntry (int n) noexcept
{
    return n == 0 ? 0 : wideLag + n - 1;
}

// Calls f for n = 0 up to R - 1, n a constant.
template <typename F, int... N>
__attribute__ ((always_inline)) inline void upRuns (F& f, std::integer_sequence<int, N...>) noexcept
{
    (f (std::integral_constant<int, N> {}), ...);
}

// Calls f for n = R - 1 down to 0, n a constant: a step takes the later runs
// first, so that each reads the outputs its predecessor made the step before.
template <typename F, int... N>
__attribute__ ((always_inline)) inline void downRuns (F& f, std::integer_sequence<int, N...>) noexcept
{
    (f (std::integral_constant<int, (int) sizeof...(N) - 1 - N> {}), ...);
}

// R consecutive runs of both tanks: the first ends at the stages' length,
// the others start at slot 0, all but the last span the stages whole, and
// only the last may end short.
template <int C, int R, bool Partial>
__attribute__ ((noinline)) void chirpPairedRuns (Stage* a, Stage* b, float* inA, float* inB, int numStages,
                                                 const int* start, const int* runs, const float* const* gains,
                                                 const float* const* va, const float* const* vb, float* const* oa,
                                                 float* const* ob) noexcept
{
    static_assert (R >= 2, "at least two runs");
    constexpr int last = R - 1, allIn = pairedEntry (last);
    PairedRun<C> r[(std::size_t) R];
    const auto enter = [&] (auto i)
    {
        constexpr int n = decltype (i)::value;
        constexpr bool fromMemory = n <= 1, store = n == 0 || n == last;
        if constexpr (fromMemory)
            pairedEnter<store, Partial && n == last> (r[n], start[n], runs[n], gains[n], va[n], vb[n], inA + start[n],
                                                      inB + start[n], inA, inB);
        else
            pairedEnter<store, Partial && n == last> (r[n], start[n], runs[n], gains[n], va[n], vb[n], va[n - 1],
                                                      vb[n - 1], inA, inB);
    };
    const auto stage = [&] (auto i, int k)
    {
        constexpr int n = decltype (i)::value;
        pairedStage<n <= 1, n == 0 || n == last, Partial && n == last> (r[n], r[n > 0 ? n - 1 : 0], a[k], b[k]);
    };
    const auto seq = std::make_integer_sequence<int, R> {};

    // Entered in order: the second reads the chirp inputs the first stores.
    upRuns (enter, seq);

    int t = 0;
    const auto someRuns = [&] (auto i)
    {
        constexpr int n = decltype (i)::value;
        const int k = t - pairedEntry (n);
        if (k >= 0 && k < numStages)
            stage (i, k);
    };
    const auto allRuns = [&] (auto i)
    {
        constexpr int n = decltype (i)::value;
        stage (i, t - pairedEntry (n));
    };
    for (; t < allIn; ++t)
        downRuns (someRuns, seq);
    for (; t < numStages; ++t)
        downRuns (allRuns, seq);
    for (; t < numStages + allIn; ++t)
        downRuns (someRuns, seq);

    // In order: each run's vectors reach past its end, into the next run's.
    const auto leave = [&] (auto i) { pairedLeave (r[decltype (i)::value], oa[i], ob[i]); };
    upRuns (leave, seq);
}

#pragma GCC pop_options

bool widestAllowed = true;

// Two to four consecutive runs of both tanks at once, in the paired
// registers, where the processor and the stages' length allow it.
bool chirpPaired (Stage* a, Stage* b, float* inA, float* inB, int numStages, int count, const int* start,
                  const int* runs, const float* const* gains, const float* const* va, const float* const* vb,
                  float* const* oa, float* const* ob) noexcept
{
    int longest = 0;
    for (int i = 0; i < count; ++i)
        longest = juce::jmax (longest, runs[i]);
    const int chunks = (longest + 3) / 4;
    if (! pairedVectors || ! widestAllowed || count < 2 || count > 4 || numStages <= pairedEntry (count - 1)
        || start[0] + 4 * chunks > longestChirp || 4 * chunks > longestChirp)
        return false;
    return withChunks (chunks, runs[count - 1] != a[0].length, [&] (auto c, auto partial)
    {
        constexpr int C = decltype (c)::value;
        constexpr bool P = decltype (partial)::value;
        if (count == 2)
            chirpPairedRuns<C, 2, P> (a, b, inA, inB, numStages, start, runs, gains, va, vb, oa, ob);
        else if (count == 3)
            chirpPairedRuns<C, 3, P> (a, b, inA, inB, numStages, start, runs, gains, va, vb, oa, ob);
        else
            chirpPairedRuns<C, 4, P> (a, b, inA, inB, numStages, start, runs, gains, va, vb, oa, ob);
    });
}

// Two consecutive runs of both tanks at once, where the processor and the
// stages' length allow it.
bool chirpTwoRuns (Stage* a, Stage* b, float* inA, float* inB, int numStages, const int* start, const int* runs,
                   const float* const* gains, const float* const* va, const float* const* vb, float* const* oa,
                   float* const* ob) noexcept
{
    const int length = a[0].length;
    const int chunks = (juce::jmax (runs[0], runs[1]) + 3) / 4;
    if (! wideVectors || numStages <= wideLag || start[0] + runs[0] != length || start[1] + runs[1] > length
        || start[0] + 4 * chunks > longestChirp || start[1] + 4 * chunks > longestChirp)
        return false;
    return withChunks (chunks, start[1] + runs[1] != length, [&] (auto c, auto partial)
    {
        chirpTwoRunsWide<decltype (c)::value, decltype (partial)::value> (a, b, inA, inB, numStages, start, runs, gains, va,
                                                                          vb, oa, ob);
    });
}

// One tank's chirp over a run that stays within its stages' length.
void chirpOne (Stage* stages, float* in, int numStages, int p, const float* g, const float* input, float* v, int run) noexcept
{
    std::copy (input, input + run, v);
    float x[longestChirp];
    for (int j = 0; j < run; ++j)
    {
        x[j] = in[p + j];
        in[p + j] = v[j];
    }
    for (int k = 0; k < numStages; ++k)
    {
        float* __restrict ys = stages[k].y + p;
        for (int j = 0; j < run; ++j)
        {
            const float old = ys[j];
            const float o = g[j] * v[j] + x[j] - g[j] * old;
            ys[j] = o;
            x[j] = old;
            v[j] = o;
        }
    }
}
} // namespace

namespace
{
struct NothingAlongside
{
    int base = 0;
    void operator() (int) noexcept {}

    // The tanks' input as given.
    struct Source
    {
        const float* input;
        float operator() (int j) const noexcept { return input[j]; }
    };
    Source sourceFor (const float* input) const noexcept { return { input }; }
    void keep (const Source&) noexcept {}
};
} // namespace

template <int N, typename Alongside>
void ReverbProcessor::SpringTank::renderSegment (SpringTank* const* t, const float* input, const float* drive,
                                                 const float* feedback, const float* dispersion, const float* cutoffHz,
                                                 float* const* out, int n, Alongside& alongside) noexcept
{
    static_assert (N == 1 || N == 2, "one tank or a pair");
    constexpr auto tanks = (std::size_t) N, longest = (std::size_t) maxSegment;

    // Conditioning and strike, once for tanks in the same state (compared
    // before the first tank moves on).
    float condition[tanks][longest];
    bool shared[tanks] = {};
    for (int m = 1; m < N; ++m)
        shared[m] = t[m]->excitesLike (*t[0]);

    // The taps: none of them reaches a sample this segment writes. The
    // modulation first, its noise stepping in the first tank's conditioning
    // loop (the chains are independent and overlap), then the reads.
    SpringTank& first = *t[0];
    float divisors[longest];
    if constexpr (N == 1)
    {
        TapReader r (first);
        conditionPass (input, drive, condition[0], divisors, n, first.inputLow, first.inputLowCoef, first.lastDrive,
                       first.lastDriveTanh, [&] (int j) { out[0][j] = r.nextDelay(); });
        r.read (out[0], out[0], n);
        r.storeTo (first);
    }
    else
    {
        TapReader a (first), b (*t[1]);
        NoisePair noise (a, b);
        float* outA = out[0];
        float* outB = out[1];
        // The alongside's source may filter the input in place as it goes.
        auto source = alongside.sourceFor (input);
        conditionPassFrom (source, drive, condition[0], divisors, n, first.inputLow, first.inputLowCoef, first.lastDrive,
                           first.lastDriveTanh, [&noise, outA, outB] (int j) { noise.next (outA[j], outB[j]); });
        alongside.keep (source);
        noise.storeTo (a, b);
        a.read (out[0], out[0], n);
        b.read (out[1], out[1], n);
        a.storeTo (first);
        b.storeTo (*t[1]);
    }
    // The rest of excite for the first tank.
    driveTanh (condition[0], divisors, n);
    // Without a strike its zero is added where the all-pass inputs are made.
    const bool addsZero = ! (first.thumpEnvelope >= 0.000001f || first.rattleEnvelope >= 0.000001f);
    if (! addsZero)
    {
        for (int j = 0; j < n; ++j)
            condition[0][j] += first.nextStrike();
    }

    for (int m = 1; m < N; ++m)
    {
        if (shared[m])
            t[m]->takeExciterFrom (first);
        else
            t[m]->excite (input, drive, condition[m], n);
    }

    // All-pass inputs: conditioned input plus the previous sample's feedback.
    // The wide chirp reads and writes whole vectors past a run's end, so the
    // inputs, gains and outputs have room behind them.
    constexpr std::size_t padded = longest + 16;
    alignas (32) float v[tanks][padded];
    alignas (32) float chirped[tanks][padded];
    alignas (32) float gain[padded];
    std::copy (dispersion, dispersion + n, gain);
    std::fill (gain + n, gain + n + 16, 0.0f);
    for (int m = 0; m < N; ++m)
    {
        const float* c = condition[shared[m] ? 0 : m];
        const float* tap = out[m];
        float* vm = v[m];
        float fb = t[m]->feedbackSample;
        // Each sample's feedback is the sample before's: written that way the
        // loops go a vector at a time.
        if (addsZero && (m == 0 || shared[m]))
        {
            vm[0] = (c[0] + 0.0f) + fb;
            for (int j = 1; j < n; ++j)
                vm[j] = (c[j] + 0.0f) + feedback[j - 1] * tap[j - 1];
        }
        else
        {
            vm[0] = c[0] + fb;
            for (int j = 1; j < n; ++j)
                vm[j] = c[j] + feedback[j - 1] * tap[j - 1];
        }
        t[m]->feedbackSample = feedback[n - 1] * tap[n - 1];
        std::fill (vm + n, vm + n + 16, 0.0f);
    }

    // The chirp, in runs that stay within the stages' length.
    const int length = t[0]->stages[0].length;
    int p = t[0]->stagePosition;
    for (int done = 0; done < n;)
    {
        const int run = juce::jmin (n - done, length - p);
        const int nextP = p + run == length ? 0 : p + run;
        if constexpr (N == 2)
        {
            const int second = done + run;
            if (nextP == 0 && second < n)
            {
                // The first run ends at the stages' length; the rest start at
                // slot 0 and span them whole but for the last.
                // More runs in flight than four gave nothing more.
                constexpr int most = 4;
                int start[most] = { p }, runs[most] = { run }, at[most] = { done, second };
                int count = 1;
                for (int end = second; count < most && end < n; ++count)
                {
                    at[count] = end;
                    runs[count] = juce::jmin (n - end, length);
                    end += runs[count];
                }
                const float* gains[most];
                const float* va[most];
                const float* vb[most];
                float* oa[most];
                float* ob[most];
                for (int i = 0; i < count; ++i)
                {
                    gains[i] = gain + at[i];
                    va[i] = v[0] + at[i];
                    vb[i] = v[1] + at[i];
                    oa[i] = chirped[0] + at[i];
                    ob[i] = chirped[1] + at[i];
                }
                if (chirpPaired (t[0]->stages, t[1]->stages, t[0]->chirpInput, t[1]->chirpInput, t[0]->activeStages,
                                 count, start, runs, gains, va, vb, oa, ob))
                {
                    p = runs[count - 1] == length ? 0 : runs[count - 1];
                    done = at[count - 1] + runs[count - 1];
                    continue;
                }
            }
            if (second < n)
            {
                const int start[2] = { p, nextP };
                const int runs[2] = { run, juce::jmin (n - second, length - nextP) };
                const float* gains[2] = { gain + done, gain + second };
                const float* va[2] = { v[0] + done, v[0] + second };
                const float* vb[2] = { v[1] + done, v[1] + second };
                float* oa[2] = { chirped[0] + done, chirped[0] + second };
                float* ob[2] = { chirped[1] + done, chirped[1] + second };
                if (chirpTwoRuns (t[0]->stages, t[1]->stages, t[0]->chirpInput, t[1]->chirpInput, t[0]->activeStages,
                                  start, runs, gains, va, vb, oa, ob))
                {
                    p = nextP + runs[1] == length ? 0 : nextP + runs[1];
                    done = second + runs[1];
                    continue;
                }
            }
            chirpTable[(size_t) (run - 1)] (t[0]->stages, t[1]->stages, t[0]->chirpInput, t[1]->chirpInput,
                                            t[0]->activeStages, p, gain + done, v[0] + done, v[1] + done,
                                            chirped[0] + done, chirped[1] + done);
        }
        else
        {
            chirpOne (t[0]->stages, t[0]->chirpInput, t[0]->activeStages, p, gain + done, v[0] + done, chirped[0] + done,
                      run);
        }
        p = nextP;
        done += run;
    }
    for (int m = 0; m < N; ++m)
        t[m]->stagePosition = p;

    // Tone, offset blocker and the loop line.
    if constexpr (N == 1)
    {
        LineWriter w (*t[0]);
        auto along = alongside;
        for (int j = 0; j < n; ++j)
        {
            w.put (chirped[0][j], cutoffHz[j]);
            along (j);
        }
        alongside = along;
        w.storeTo (*t[0]);
    }
    else
    {
        LineWriter a (*t[0]), b (*t[1]);
        // A local copy, which the compiler keeps in registers.
        auto along = alongside;
        for (int j = 0; j < n; ++j)
        {
            a.put (chirped[0][j], cutoffHz[j]);
            b.put (chirped[1][j], cutoffHz[j]);
            along (j);
        }
        alongside = along;
        a.storeTo (*t[0]);
        b.storeTo (*t[1]);
    }
}

void ReverbProcessor::SpringTank::processBlock (const float* input, const float* drive, const float* feedback,
                                                 const float* dispersion, const float* cutoffHz, float* out, int n) noexcept
{
    if (longestSegment < 1)
    {
        for (int j = 0; j < n; ++j)
            out[j] = processSample (input[j], drive[j], feedback[j], dispersion[j], cutoffHz[j]);
        return;
    }

    SpringTank* self[1] = { this };
    NothingAlongside nothing;
    for (int done = 0; done < n;)
    {
        const int len = juce::jmin (n - done, maxSegment, longestSegment);
        float* o[1] = { out + done };
        renderSegment<1> (self, input + done, drive + done, feedback + done, dispersion + done, cutoffHz + done, o, len,
                          nothing);
        done += len;
    }
}

template <typename Alongside>
void ReverbProcessor::SpringTank::processPairAlongside (SpringTank& a, SpringTank& b, const float* input,
                                                         const float* drive, const float* feedback,
                                                         const float* dispersion, const float* cutoffHz, float* outA,
                                                         float* outB, int n, Alongside& alongside) noexcept
{
    // The two tanks are prepared alike and stepped together; should they
    // ever differ in their stages, each goes its own way.
    if (a.longestSegment < 1 || b.longestSegment < 1 || a.activeStages != b.activeStages
        || a.stages[0].length != b.stages[0].length || a.stagePosition != b.stagePosition)
    {
        alongside.base = 0;
        auto source = alongside.sourceFor (input);
        for (int j = 0; j < n; ++j)
            source (j);
        alongside.keep (source);
        a.processBlock (input, drive, feedback, dispersion, cutoffHz, outA, n);
        b.processBlock (input, drive, feedback, dispersion, cutoffHz, outB, n);
        for (int j = 0; j < n; ++j)
            alongside (j);
        return;
    }

    SpringTank* pair[2] = { &a, &b };
    for (int done = 0; done < n;)
    {
        const int len = juce::jmin (n - done, maxSegment, juce::jmin (a.longestSegment, b.longestSegment));
        float* o[2] = { outA + done, outB + done };
        alongside.base = done;
        renderSegment<2> (pair, input + done, drive + done, feedback + done, dispersion + done, cutoffHz + done, o, len,
                          alongside);
        done += len;
    }
}

void ReverbProcessor::SpringTank::allowWidestVectors (bool allowed) noexcept
{
    widestAllowed = allowed;
}

void ReverbProcessor::SpringTank::processPair (SpringTank& a, SpringTank& b, const float* input, const float* drive,
                                                const float* feedback, const float* dispersion, const float* cutoffHz,
                                                float* outA, float* outB, int n) noexcept
{
    NothingAlongside nothing;
    processPairAlongside (a, b, input, drive, feedback, dispersion, cutoffHz, outA, outB, n, nothing);
}

//==============================================================================
void ReverbProcessor::prepare (double fs, int blockSize)
{
    const int B = juce::jmax (1, blockSize);

    sampleRate = fs;
    wetBuffer.setSize (2, B);
    vxm::touchAndClear (wetBuffer);

    // 2. Presence peak, 1850 Hz, +8 dB, Q 0.72.
    {
        const double rate = fs > 0.0 ? fs : 44100.0;
        const double A = std::pow (10.0, 8.0 / 40.0);
        const double w = twoPi * 1850.0 / rate;
        const double alpha = std::sin (w) / 1.44;
        const double n = 1.0 + alpha / A;
        for (auto* p : { &presenceLeft, &presenceRight })
        {
            p->b0 = (float) ((1.0 + alpha * A) / n);
            p->b1 = p->a1 = (float) (-2.0 * std::cos (w) / n);
            p->b2 = (float) ((1.0 - alpha * A) / n);
            p->a2 = (float) ((1.0 - alpha / A) / n);
            p->x1 = p->x2 = p->y1 = p->y2 = 0.0f;
        }
        throwMix = 0.0f;
    }

    inputBus.setSize (2, B);
    vxm::touchAndClear (inputBus);
    hasInput.store (false);

    tankSampleRate = fs > 0.0 ? fs : 44100.0;
    const int rounded = (int) std::round (tankSampleRate / 5600.0);
    stageDelay = rounded < 2 ? 1 : juce::jmin (rounded, 24);

    const double spread = tankSpread.load();
    tankLeft.prepare (80, stageDelay, 0x9E3779B9u, tankSampleRate, 0.056 * (1.0 - spread));
    tankRight.prepare (80, stageDelay, 0x85EBCA6Bu, tankSampleRate, 0.056 * (1.0 + spread));

    leftBody.coefficient = rightBody.coefficient = onePoleCoefficient (5200.0, tankSampleRate);
    leftLow.coefficient = rightLow.coefficient = onePoleCoefficient (180.0, tankSampleRate);

    const int tankRamp = (int) std::floor (0.02 * tankSampleRate);
    vxm::prepareRamp (dwellRamp, tankRamp, dwell.load());
    vxm::prepareRamp (decayRamp, tankRamp, decayAmount.load());
    vxm::prepareRamp (toneRamp, tankRamp, toneAmount.load());
    vxm::prepareRamp (dispersionRamp, tankRamp, dispersionAmount.load());
    vxm::prepareRamp (freezeRamp, tankRamp, freeze.load() ? 1.0f : 0.0f);

    prepared = true;
    monoInput.setSize (1, B);
    vxm::touchAndClear (monoInput);
    spanScratch.setSize (7, B);
    vxm::touchAndClear (spanScratch);

    vxm::prepareRamp (wetRamp, vxm::rampLengthSamples (15.0, fs), workingWet());

    returnFilter.prepare ({ tankSampleRate, (juce::uint32) B, 2 });
}

//==============================================================================
void ReverbProcessor::addToInput (const juce::AudioBuffer<float>& source, int numSamples, float gain) noexcept
{
    if (gain < 0.001f || numSamples > inputBus.getNumSamples())
        return;
    // The bus's clear flag lets the first add copy; a clear source adds nothing.
    const int chans = juce::jmin (source.getNumChannels(), inputBus.getNumChannels());
    for (int ch = 0; ch < chans; ++ch)
        inputBus.addFrom (ch, 0, source, ch, 0, numSamples, gain);
    hasInput.store (true);
}

namespace
{
// The largest of the channels' maxima and negated minima, in one pass.
float spanPeak (const juce::AudioBuffer<float>& b, int numChannels, int n) noexcept
{
    float peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* x = b.getReadPointer (ch);
        Lanes hi = Lanes {} + x[0], lo = hi;
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const Lanes v = loadLanes (x + i);
            hi = hi < v ? v : hi;
            lo = v < lo ? v : lo;
        }
        float top = juce::jmax (juce::jmax (hi[0], hi[1]), juce::jmax (hi[2], hi[3]));
        float bottom = juce::jmin (juce::jmin (lo[0], lo[1]), juce::jmin (lo[2], lo[3]));
        for (; i < n; ++i)
        {
            top = juce::jmax (top, x[i]);
            bottom = juce::jmin (bottom, x[i]);
        }
        peak = juce::jmax (peak, top, -bottom);
    }
    return peak;
}
} // namespace

void ReverbProcessor::processStage (float* const* channels, int numChannels, int startSample, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    numChannels = juce::jmin (2, numChannels);

    if (enabled.load() && numSamples > 0 && wetBuffer.getNumSamples() > 0)
    {
        float* master[2] = { nullptr, nullptr };
        for (int ch = 0; ch < numChannels; ++ch)
            master[ch] = channels[ch] + startSample;

        // Only the first span can hold input: the bus is one prepared block long.
        const int capacity = wetBuffer.getNumSamples();
        float peak = 0.0f;
        for (int done = 0; done < numSamples; done += capacity)
        {
            float* spanChannels[2] = { master[0] != nullptr ? master[0] + done : nullptr,
                                       master[1] != nullptr ? master[1] + done : nullptr };
            const int len = juce::jmin (capacity, numSamples - done);
            renderSpan (spanChannels, numChannels, 0, len, done == 0);
            peak = juce::jmax (peak, spanPeak (wetBuffer, numChannels, len));
        }
        returnLevel.store (returnLevel.load() * 0.85f + peak * 0.15f);
    }

    if (hasInput.load())
        inputBus.clear();
    hasInput.store (false);
}

void ReverbProcessor::renderSpan (float* const* master, int numChannels, int offset, int n, bool withInput) noexcept
{
    // 3. Mono input.
    float* mono = monoInput.getWritePointer (0);
    const bool fromBus = withInput && hasInput.load();
    const float* busL = inputBus.getReadPointer (0);
    const float* busR = inputBus.getNumChannels() > 1 ? inputBus.getReadPointer (1) : nullptr;
    const int fromBusLength = fromBus ? juce::jmin (n, inputBus.getNumSamples()) : 0;

    const bool throwing = throwActive.load();
    const bool muted = inputMuted.load();
    const bool highOn = inputHighPassOn.load();
    const bool lowOn = inputLowPassOn.load();
    const float throwPole = (float) (1.0 - 565.488 / sampleRate);
    const float highPole = juce::jlimit (0.0f, 0.9999f, (float) (1.0 - 6.2832 * inputHighPassHz.load() / sampleRate));
    const float lowCoef = juce::jlimit (0.0f, 1.0f, (float) (6.2832 * inputLowPassHz.load() / sampleRate));

    if (busR != nullptr)
    {
        for (int i = 0; i < fromBusLength; ++i)
            mono[i] = (busL[i] + busR[i]) * 0.5f;
    }
    else
    {
        juce::FloatVectorOperations::copy (mono, busL, fromBusLength);
    }
    juce::FloatVectorOperations::clear (mono + fromBusLength, n - fromBusLength);

    // While the springs take their input unfrozen, a lone high-pass runs
    // sample by sample where the tanks read it.
    const bool tanksRun = prepared && ! tankLeft.line.empty() && ! tankRight.line.empty();
    if (tanksRun)
    {
        setRampTarget (dwellRamp, dwell.load());
        setRampTarget (decayRamp, decayAmount.load());
        setRampTarget (toneRamp, toneAmount.load());
        setRampTarget (dispersionRamp, dispersionAmount.load());
        setRampTarget (freezeRamp, freeze.load() ? 1.0f : 0.0f);
    }
    const bool unfrozen = ! freezeRamp.isSmoothing() && freezeRamp.getTargetValue() == 0.0f;
    const bool inputFilterAlongside = tanksRun && unfrozen && (throwing || (! muted && highOn && ! lowOn));

    // Each filter runs over the span in turn, its state held locally.
    if (inputFilterAlongside)
    {
        // Filtered as the tanks read it.
    }
    else if (throwing)
    {
        highPassSpan (mono, n, throwPole, throwHighPassState);
    }
    else if (muted)
    {
        juce::FloatVectorOperations::clear (mono, n);
    }
    else
    {
        if (highOn)
        {
            highPassSpan (mono, n, highPole, inputHighPassState);
        }
        if (lowOn)
        {
            float state = inputLowPassState;
            for (int i = 0; i < n; ++i)
            {
                state += (mono[i] - state) * lowCoef;
                mono[i] = state;
            }
            inputLowPassState = state;
        }
    }

    // 4. Tanks.
    float* wetL = wetBuffer.getWritePointer (0);
    float* wetR = wetBuffer.getWritePointer (1);
    if (tanksRun)
    {
        if (strikePending.exchange (false))
        {
            const float level = pendingStrikeLevel.load();
            for (auto* t : { &tankLeft, &tankRight })
            {
                t->thumpEnvelope = 1.0f;
                t->rattleEnvelope = 1.0f;
                t->strikeLevel = level;
            }
        }

        const float frozenCutoff = (float) (0.45 * tankSampleRate);

        float* __restrict inputs = spanScratch.getWritePointer (0);
        float* __restrict drives = spanScratch.getWritePointer (1);
        float* __restrict feedbacks = spanScratch.getWritePointer (2);
        float* __restrict allpasses = spanScratch.getWritePointer (3);
        float* __restrict cutoffs = spanScratch.getWritePointer (4);
        float* __restrict tapsL = spanScratch.getWritePointer (5);
        float* __restrict tapsR = spanScratch.getWritePointer (6);

        // The ramps' values first (a held one fills its target), then the
        // controls from them; the taps' space holds the freeze amounts.
        const auto rampValues = [n] (vxm::LinearRamp& ramp, float* dst)
        {
            if (ramp.isSmoothing())
                stepRamp (ramp, dst, n, 1.0f);
            else
                juce::FloatVectorOperations::fill (dst, ramp.getTargetValue(), n);
        };
        float* __restrict freezes = tapsL;
        const int smoothing = (int) dwellRamp.isSmoothing() + (int) decayRamp.isSmoothing() + (int) toneRamp.isSmoothing()
                              + (int) dispersionRamp.isSmoothing() + (int) freezeRamp.isSmoothing();
        if (smoothing > 1)
        {
            // Several ramps moving: stepped in one loop, so that their chains
            // of additions overlap (a held one returns its target).
            auto dw = dwellRamp, dc = decayRamp, tn = toneRamp, ds = dispersionRamp, fz = freezeRamp;
            for (int i = 0; i < n; ++i)
            {
                drives[i] = dw.getNextValue();
                feedbacks[i] = dc.getNextValue();
                cutoffs[i] = tn.getNextValue();
                allpasses[i] = ds.getNextValue();
                freezes[i] = fz.getNextValue();
            }
            dwellRamp = dw;
            decayRamp = dc;
            toneRamp = tn;
            dispersionRamp = ds;
            freezeRamp = fz;
        }
        else if (smoothing == 1)
        {
            rampValues (dwellRamp, drives);
            rampValues (decayRamp, feedbacks);
            rampValues (toneRamp, cutoffs);
            rampValues (dispersionRamp, allpasses);
            rampValues (freezeRamp, freezes);
        }

        // Unfrozen, the input goes to the tanks as it is.
        const float* tankInput = unfrozen ? mono : inputs;
        if (smoothing == 0)
        {
            // Every control held: each worked out once, as the loop below
            // would for every sample.
            const float fz = freezeRamp.getTargetValue();
            float feedback = 0.55f + 0.42f * decayRamp.getTargetValue();
            feedback += (1.0f - feedback) * fz;
            float cutoff = 2500.0f + 2500.0f * toneRamp.getTargetValue();
            cutoff += (frozenCutoff - cutoff) * fz;
            juce::FloatVectorOperations::fill (drives, 1.0f + 19.0f * dwellRamp.getTargetValue(), n);
            juce::FloatVectorOperations::fill (feedbacks, feedback, n);
            juce::FloatVectorOperations::fill (allpasses, 0.22f + 0.46f * dispersionRamp.getTargetValue(), n);
            juce::FloatVectorOperations::fill (cutoffs, cutoff, n);
            if (! unfrozen)
                for (int i = 0; i < n; ++i)
                    inputs[i] = mono[i] * (1.0f - fz);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                const float fz = freezes[i];
                drives[i] = 1.0f + 19.0f * drives[i];
                float feedback = 0.55f + 0.42f * feedbacks[i];
                feedback += (1.0f - feedback) * fz;
                feedbacks[i] = feedback;
                allpasses[i] = 0.22f + 0.46f * allpasses[i];
                float cutoff = 2500.0f + 2500.0f * cutoffs[i];
                cutoff += (frozenCutoff - cutoff) * fz;
                cutoffs[i] = cutoff;
            }
            if (! unfrozen)
                for (int i = 0; i < n; ++i)
                    inputs[i] = mono[i] * (1.0f - freezes[i]);
        }

        // The body filters over the taps, stepped beside the line's filters.
        struct Body
        {
            const float* tapsL;
            const float* tapsR;
            float* wetL;
            float* wetR;
            float lb, ll, rb, rl, lbc, llc, rbc, rlc;
            int base;
            // The input's high-pass, when it runs here.
            float* mono;
            bool filters;
            float pole, state;

            struct Source
            {
                const float* input;
                float* x;
                bool filters;
                float pole, z;

                float operator() (int j) noexcept
                {
                    if (! filters)
                        return input[j];
                    const float s = pole * z + x[j];
                    const float y = s - z;
                    z = s;
                    x[j] = y;
                    return y;
                }
            };
            Source sourceFor (const float* input) const noexcept { return { input, mono + base, filters, pole, state }; }
            void keep (const Source& s) noexcept { state = s.z; }

            void operator() (int j) noexcept
            {
                const int i = base + j;
                lb += (tapsL[i] - lb) * lbc;
                ll += (lb - ll) * llc;
                rb += (tapsR[i] - rb) * rbc;
                rl += (rb - rl) * rlc;

                wetL[i] = 1.4f * (lb + 0.35f * ll);
                wetR[i] = 1.4f * (rb + 0.35f * rl);
            }
        };
        Body body { tapsL,           tapsR,          wetL,
                    wetR,            leftBody.state, leftLow.state,
                    rightBody.state, rightLow.state, leftBody.coefficient,
                    leftLow.coefficient, rightBody.coefficient, rightLow.coefficient,
                    0,               mono,           inputFilterAlongside,
                    throwing ? throwPole : highPole,
                    throwing ? throwHighPassState : inputHighPassState };
        SpringTank::processPairAlongside (tankLeft, tankRight, tankInput, drives, feedbacks, allpasses, cutoffs, tapsL, tapsR,
                                          n, body);
        if (inputFilterAlongside)
            (throwing ? throwHighPassState : inputHighPassState) = body.state;
        leftBody.state = body.lb;
        leftLow.state = body.ll;
        rightBody.state = body.rb;
        rightLow.state = body.rl;
        // 5. Width and THROW: the width with the saturation over the span,
        // then the serial filters, then the mix and gain.
        shapeWet (wetL, wetR, n, width.load());
    }
    else
    {
        juce::FloatVectorOperations::clear (wetL, n);
        juce::FloatVectorOperations::clear (wetR, n);
        // The width of silence: the same sums the return's width makes.
        const float w = width.load();
        for (int i = 0; i < n; ++i)
        {
            const float mid = (wetL[i] + wetR[i]) * 0.5f;
            const float side = (wetL[i] - wetR[i]) * 0.5f * w;
            wetL[i] = mid + side;
            wetR[i] = mid - side;
        }
    }

    // The presence filter always runs so that THROW starts from its state;
    // its shaping only counts while the wash is mixed in.
    float* __restrict presL = spanScratch.getWritePointer (0);
    float* __restrict presR = spanScratch.getWritePointer (1);
    float* __restrict mixes = spanScratch.getWritePointer (2);
    const float throwTarget = throwing ? 1.0f : 0.0f;
    // The mix only moves towards its target, so its step stays the same.
    const float throwStep = throwTarget > throwMix ? 0.004f : 0.00008f;
    {
        Biquad pl = presenceLeft, pr = presenceRight;
        float mix = throwMix;
        for (int i = 0; i < n; ++i)
        {
            mix += (throwTarget - mix) * throwStep;
            mixes[i] = mix;
            presL[i] = pl.process (wetL[i]);
            presR[i] = pr.process (wetR[i]);
        }
        presenceLeft = pl;
        presenceRight = pr;
        throwMix = mix;
    }
    // The wash's saturation, only when some of it is mixed in.
    if (throwing || mixes[0] != 0.0f || mixes[n - 1] != 0.0f)
    {
        tanhInPlace (presL, n);
        tanhInPlace (presR, n);
    }

    setRampTarget (wetRamp, workingWet());
    float* __restrict gains = spanScratch.getWritePointer (3);
    if (wetRamp.isSmoothing())
        stepRamp (wetRamp, gains, n, 0.6f);
    else
        juce::FloatVectorOperations::fill (gains, wetRamp.getTargetValue() * 0.6f, n);

    // Four samples at a time: each lane takes the wash only where its mix
    // is not zero, as the single samples do.
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const Lanes l1 = loadLanes (wetL + i), r1 = loadLanes (wetR + i), mix = loadLanes (mixes + i);
        const Lanes g = loadLanes (gains + i);
        const auto washed = mix != 0.0f;
        const Lanes l2 = washed ? l1 + (loadLanes (presL + i) - l1) * mix : l1;
        const Lanes r2 = washed ? r1 + (loadLanes (presR + i) - r1) * mix : r1;
        if (numChannels < 2)
        {
            storeLanes (wetL + i, (l2 + r2) * 0.5f * g);
        }
        else
        {
            storeLanes (wetL + i, l2 * g);
            storeLanes (wetR + i, r2 * g);
        }
    }
    for (; i < n; ++i)
    {
        const float l1 = wetL[i], r1 = wetR[i], mix = mixes[i];
        float l2 = l1, r2 = r1;
        if (mix != 0.0f)
        {
            l2 = l1 + (presL[i] - l1) * mix;
            r2 = r1 + (presR[i] - r1) * mix;
        }

        if (numChannels < 2)
        {
            wetL[i] = (l2 + r2) * 0.5f * gains[i];
        }
        else
        {
            wetL[i] = l2 * gains[i];
            wetR[i] = r2 * gains[i];
        }
    }

    // 6. Return filter, then into the master.
    juce::dsp::AudioBlock<float> wet (wetBuffer);
    returnFilter.process (wet.getSubBlock (0, (size_t) n));
    for (int ch = 0; ch < numChannels; ++ch)
        if (master[ch] != nullptr)
            juce::FloatVectorOperations::add (master[ch] + offset, wetBuffer.getReadPointer (ch), n);
}

//==============================================================================
void ReverbProcessor::setRoomSize (float v)
{
    roomSize.store (v);
    decayAmount.store (juce::jlimit (0.0f, 1.0f, v));
}

void ReverbProcessor::setDamping (float v)
{
    damping.store (v);
    toneAmount.store (juce::jlimit (0.0f, 1.0f, 1.0f - v));
}

void ReverbProcessor::setWetLevel (float v)
{
    wetLevel.store (v);
}

void ReverbProcessor::setWidth (float v)
{
    width.store (v);
    widthAmount.store (juce::jlimit (0.0f, 1.0f, v));
    tankSpread.store (0.02 + 0.02 * (double) widthAmount.load());
}

void ReverbProcessor::setDispersion (float v)
{
    dispersion = juce::jlimit (0.0f, 0.9f, v);
    dispersionAmount.store (juce::jlimit (0.0f, 1.0f, dispersion / 0.9f));
}

void ReverbProcessor::setDwell (float v)
{
    dwell.store (juce::jlimit (0.0f, 1.0f, v));
}

void ReverbProcessor::applyInputBands()
{
    const bool L = bandLow.load(), M = bandMid.load(), H = bandTop.load();

    inputMuted.store (! L && ! M && ! H);

    // Without LOW the bottom is cut at 200 Hz (4000 Hz when only HIGH is on).
    inputHighPassOn.store (! L && (M || H));
    if (! L && (M || H))
        inputHighPassHz.store (M ? 200.0f : 4000.0f);

    // Without HIGH the top is cut at 4000 Hz (200 Hz when only LOW is on).
    const bool lowOn = ! H && (L || M);
    inputLowPassOn.store (lowOn);
    if (lowOn)
        inputLowPassHz.store (M ? 4000.0f : 200.0f);
}

void ReverbProcessor::strike (float level)
{
    pendingStrikeLevel.store (level);
    strikePending.store (true);
}
