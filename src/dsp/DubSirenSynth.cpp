/*
 * Renders a siren voice into an audio bus, one block at a time, with one of two voices chosen by
 * the engine setting. renderBlock first takes the restart requests that other calls left as bits,
 * then hands the block to renderVx2, an LFO-swept oscillator with drive and filter, or renderVx1,
 * a pulse oscillator steered by a simulated capacitor. Both write the first channel, copy it to
 * the rest, and share one envelope and the display values. prepare must run before rendering,
 * since it sets the sample rate and the coefficients derived from it. The maths helpers at the top
 * come in one-, two- and four-lane forms, so that a chunk can be split between them freely.
 */
#include "dsp/DubSirenSynth.h"

#include "dsp/FastMath.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Tan h of the drive offset, so silence stays at zero.
constexpr double driveOffset = 0.12;
constexpr double driveOffsetTanh = 0.11942729;

// The step sequence of sweep mode 6, in Hz.
constexpr double stepTable[8] = { 519.0, 689.0, 848.0, 432.0, 300.0, 735.0, 832.0, 496.0 };

// Reads a parameter once and holds it within its range, so the code that follows can divide by it
// or index with it without further checks.
template <typename T>
T load (const std::atomic<T>& field, T lo, T hi) noexcept
{
    return juce::jlimit (lo, hi, field.load());
}

// The floor keeps the result non-negative for negative input too: -0.2 gives 0.8. The pulse's
// falling edge relies on that when the phase is still below the pulse width.
double frac (double x) noexcept { return x - std::floor (x); }

// Polynomial band-limiting residual for a unit step at phase 0.
double polyBlep (double v, double dt) noexcept
{
    // A zero step would divide by zero below, and a phase that stands still has no edge to smooth.
    if (dt <= 0.0)
        return 0.0;
    // The first sample after the wrap: the residual climbs from -1 at v = 0 to 0 at v = dt.
    // Subtracted from a saw 2v - 1, which starts at -1, it makes the first value 0.
    if (v < dt)
    {
        const double u = v / dt;
        return u + u - u * u - 1.0;
    }
    // The last sample before the wrap: the residual climbs from 0 to 1. The saw's end value of 1
    // is thereby pulled to 0 as well, so both sides of the jump meet in the middle.
    if (v > 1.0 - dt)
    {
        const double u = (v - 1.0) / dt;
        return u * u + u + u + 1.0;
    }
    return 0.0;
}

// A straight line up or down, clamped at both ends, so a release arrives at exactly 0 and does not
// creep towards it.
void stepEnvelope (float& env, bool gateOn, float up, float down) noexcept
{
    env = gateOn ? juce::jmin (1.0f, env + up) : juce::jmax (0.0f, env - down);
}

// The step is sized for a fall from full level: 0.5 s at 48 kHz gives 1/24000 a sample. A release
// that starts at half level is therefore over in half the time. The lower limit keeps the divisor
// above zero.
float releaseStep (float decaySeconds, double fs) noexcept
{
    return (float) (1.0 / ((double) juce::jlimit (0.01f, 5.0f, decaySeconds) * fs));
}

// softClip leaves everything within +-0.95 alone; most samples are.
float clipOutput (float y) noexcept
{
    return std::abs (y) <= 0.95f ? y : DubSirenSynth::softClip (y);
}

// Two-lane vectors, the compiler's own SIMD types.
using DoublePair = double __attribute__ ((vector_size (16)));
using BitsPair = std::uint64_t __attribute__ ((vector_size (16)));
using IndexPair = std::int64_t __attribute__ ((vector_size (16)));

// sin and cos of 2 pi x for x in [0, 1]: series on the quarter turn around
// the nearest multiple of pi / 2, within an ulp or so of the library's values
// but inline and in short chains, so several samples can be in flight at once.
inline void sinCosOfTurn (double x, double& s, double& c) noexcept
{
    // Split x into the nearest quarter turn q and a rest r of at most pi / 4 either way. For x =
    // 0.3, quarters is 1.2, q is 1 and r is 0.314; case 1 then gives s = cos r = 0.951 and c =
    // -sin r = -0.309. Adding 0.5 and truncating rounds correctly only for x that is not negative.
    const double quarters = 4.0 * x;
    const int q = (int) (quarters + 0.5);
    const double r = (quarters - (double) q) * (pi * 0.5);
    const double u = r * r, u2 = u * u, u4 = u2 * u2;
    // Through r^15 and r^16: the next terms lie below 5e-17 at pi / 4.
    const double sp = (-1.0 / 6.0 + u * (1.0 / 120.0)) + u2 * (-1.0 / 5040.0 + u * (1.0 / 362880.0))
                      + u4 * ((-1.0 / 39916800.0 + u * (1.0 / 6227020800.0)) + u2 * (-1.0 / 1307674368000.0));
    const double cp = (-0.5 + u * (1.0 / 24.0)) + u2 * (-1.0 / 720.0 + u * (1.0 / 40320.0))
                      + u4 * ((-1.0 / 3628800.0 + u * (1.0 / 479001600.0)) + u2 * (-1.0 / 87178291200.0 + u * (1.0 / 20922789888000.0)));
    const double sr = r + r * u * sp;
    const double cr = 1.0 + u * cp;
    // Near x = 1 the rounding gives q = 4, which the mask folds back to the first quarter.
    switch (q & 3)
    {
        case 0: s = sr; c = cr; break;
        case 1: s = cr; c = -sr; break;
        case 2: s = -sr; c = -cr; break;
        default: s = -cr; c = sr; break;
    }
}

// sinCosOfTurn for two values at once, with the same results.
inline void sinCosOfTurnPair (DoublePair x, DoublePair& s, DoublePair& c) noexcept
{
    const DoublePair quarters = 4.0 * x;
    const auto q = __builtin_convertvector (quarters + 0.5, IndexPair);
    const DoublePair r = (quarters - __builtin_convertvector (q, DoublePair)) * (pi * 0.5);
    const DoublePair u = r * r, u2 = u * u, u4 = u2 * u2;
    const DoublePair sp = (-1.0 / 6.0 + u * (1.0 / 120.0)) + u2 * (-1.0 / 5040.0 + u * (1.0 / 362880.0))
                          + u4 * ((-1.0 / 39916800.0 + u * (1.0 / 6227020800.0)) + u2 * (-1.0 / 1307674368000.0));
    const DoublePair cp = (-0.5 + u * (1.0 / 24.0)) + u2 * (-1.0 / 720.0 + u * (1.0 / 40320.0))
                          + u4 * ((-1.0 / 3628800.0 + u * (1.0 / 479001600.0)) + u2 * (-1.0 / 87178291200.0 + u * (1.0 / 20922789888000.0)));
    const DoublePair sr = r + r * u * sp;
    const DoublePair cr = 1.0 + u * cp;
    // The switch of the scalar form as selects: odd quarters swap sine and cosine, quarters 2 and
    // 3 negate the sine, quarters 1 and 2 negate the cosine. Both lanes can then sit in different
    // quarters.
    const auto odd = (q & 1) != 0;
    const DoublePair s0 = odd ? cr : sr, c0 = odd ? sr : cr;
    s = (q & 2) != 0 ? -s0 : s0;
    c = ((q + 1) & 2) != 0 ? -c0 : c0;
}

// Entry k is 2^(k / 16), so entry 8 is the square root of 2. The low four bits of n pick the entry
// and the higher bits become the power of two.
constexpr double sixteenthPowersOfTwo[16] = { 1.0, 1.0442737824274138, 1.0905077326652577, 1.1387886347566916,
                                              1.189207115002721, 1.241857812073484, 1.2968395546510096, 1.3542555469368927,
                                              1.4142135623730951, 1.4768261459394993, 1.5422108254079407, 1.6104903319492543,
                                              1.681792830507429, 1.7562521603732995, 1.8340080864093424, 1.9152065613971474 };

// e^y for 0 <= y <= 40, within an ulp or two: 2^(n / 16) from a table and
// powers of two, times a short series on the small rest.
inline double expOfNonNegative (double y) noexcept
{
    constexpr double log2e = 1.4426950408889634074;
    // ln 2 / 16 in two parts; the first has trailing zeros, so n times it is exact.
    constexpr double stepHi = 6.93147180369123816490e-01 / 16.0, stepLo = 1.90821492927058770002e-10 / 16.0;
    // n counts sixteenths of an octave, rounded to nearest. For y = 1 it is 23 and r is 0.0036: n
    // >> 4 gives a factor of 2, entry 7 gives 1.3543, and the series gives 1.0036, whose product
    // is 2.71828.
    const int n = (int) (y * (16.0 * log2e) + 0.5);
    const double r = (y - n * stepHi) - n * stepLo;
    // |r| <= ln 2 / 32: through r^7 the rest lies below 2e-18.
    const double r2 = r * r, r4 = r2 * r2;
    const double p = ((1.0 + r) + r2 * (1.0 / 2.0 + r * (1.0 / 6.0)))
                     + r4 * ((1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0 + r * (1.0 / 5040.0)));
    // Builds 2^(n >> 4) directly as a double by placing the biased exponent above the 52 mantissa
    // bits. With y up to 40, n stays at or below 923 and the power at or below 57, far from the
    // exponent's limits.
    const auto bits = (std::uint64_t) ((n >> 4) + 1023) << 52;
    double scale;
    // Copying the bytes is the defined way to reinterpret the bits; a pointer cast would break the
    // aliasing rules.
    std::memcpy (&scale, &bits, sizeof scale);
    return p * (sixteenthPowersOfTwo[n & 15] * scale);
}

// tanh from one exponential, within a few units of the last place in
// absolute terms.
inline double tanhOf (double x) noexcept
{
    // Beyond 20 the quotient is 1 in double.
    const double a = std::abs (x);
    // The test is negated so that NaN comes in here as well and is returned unchanged. It also
    // keeps the exponential's argument below the 40 it is made for.
    if (! (a < 20.0))
        return a == a ? std::copysign (1.0, x) : x;
    // tanh |x| is (e^2a - 1) / (e^2a + 1), and the sign is put back afterwards. Working on the
    // magnitude gives exact odd symmetry, and x = 0 gives e = 1 and so exactly 0.
    const double e = expOfNonNegative (2.0 * a);
    return std::copysign ((e - 1.0) / (e + 1.0), x);
}

// tanhOf for two values at once: the same operations in the same order, so
// the same results, in two-lane vectors.
inline DoublePair tanhOfPair (DoublePair x) noexcept
{
    constexpr std::uint64_t signBit = 0x8000000000000000ull;
    const auto xBits = (BitsPair) x;
    const auto absolute = (DoublePair) (xBits & ~signBit);
    // Lanes cannot return early, so large inputs are held at 20, where e^40 is so big that adding
    // or subtracting 1 is lost and the quotient is exactly 1. NaN fails the comparison and becomes
    // 20 too, which keeps the conversion to an integer in range; the last line restores it.
    const DoublePair a = absolute < 20.0 ? absolute : DoublePair { 20.0, 20.0 };
    const DoublePair y = 2.0 * a;

    constexpr double log2e = 1.4426950408889634074;
    constexpr double stepHi = 6.93147180369123816490e-01 / 16.0, stepLo = 1.90821492927058770002e-10 / 16.0;
    const DoublePair scaled = y * (16.0 * log2e) + 0.5;
    const auto n = __builtin_convertvector (scaled, IndexPair);
    const auto nd = __builtin_convertvector (n, DoublePair);
    const DoublePair r = (y - nd * stepHi) - nd * stepLo;
    const DoublePair r2 = r * r, r4 = r2 * r2;
    const DoublePair p = ((1.0 + r) + r2 * (1.0 / 2.0 + r * (1.0 / 6.0)))
                         + r4 * ((1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0 + r * (1.0 / 5040.0)));
    const auto bits = (((BitsPair) n >> 4) + 1023u) << 52;
    const DoublePair table { sixteenthPowersOfTwo[n[0] & 15], sixteenthPowersOfTwo[n[1] & 15] };
    const DoublePair e = p * (table * (DoublePair) bits);
    const DoublePair t = (e - 1.0) / (e + 1.0);
    // Takes the magnitude from t and the sign bit from x, which does the job of copysign in both
    // lanes.
    const auto result = (DoublePair) (((BitsPair) t & ~signBit) | (xBits & signBit));
    return x == x ? result : x;
}

// Four lanes where the processor has the wider registers: sinCosOfTurnPair
// and tanhOfPair with the same operations per lane (without fused
// multiply-adds), so the same results. Lane indices go through 32-bit
// conversions, exact for the small whole numbers they hold.
using DoubleQuad = double __attribute__ ((vector_size (32)));
using BitsQuad = std::uint64_t __attribute__ ((vector_size (32)));
using IndexQuad = std::int64_t __attribute__ ((vector_size (32)));
using Index32Quad = std::int32_t __attribute__ ((vector_size (16)));

// The attribute lets the compiler use AVX2 instructions here whatever the rest of the program is
// built for. A processor without them would stop on an illegal instruction, so callers must have
// checked for them first.
__attribute__ ((target ("avx2"))) inline void sinCosOfTurnQuad (DoubleQuad x, DoubleQuad& s, DoubleQuad& c) noexcept
{
    const DoubleQuad quarters = 4.0 * x;
    const auto q32 = __builtin_convertvector (quarters + 0.5, Index32Quad);
    const auto q = __builtin_convertvector (q32, IndexQuad);
    const DoubleQuad r = (quarters - __builtin_convertvector (q32, DoubleQuad)) * (pi * 0.5);
    const DoubleQuad u = r * r, u2 = u * u, u4 = u2 * u2;
    const DoubleQuad sp = (-1.0 / 6.0 + u * (1.0 / 120.0)) + u2 * (-1.0 / 5040.0 + u * (1.0 / 362880.0))
                          + u4 * ((-1.0 / 39916800.0 + u * (1.0 / 6227020800.0)) + u2 * (-1.0 / 1307674368000.0));
    const DoubleQuad cp = (-0.5 + u * (1.0 / 24.0)) + u2 * (-1.0 / 720.0 + u * (1.0 / 40320.0))
                          + u4 * ((-1.0 / 3628800.0 + u * (1.0 / 479001600.0)) + u2 * (-1.0 / 87178291200.0 + u * (1.0 / 20922789888000.0)));
    const DoubleQuad sr = r + r * u * sp;
    const DoubleQuad cr = 1.0 + u * cp;
    const auto odd = (q & 1) != 0;
    const DoubleQuad s0 = odd ? cr : sr, c0 = odd ? sr : cr;
    s = (q & 2) != 0 ? -s0 : s0;
    c = ((q + 1) & 2) != 0 ? -c0 : c0;
}

__attribute__ ((target ("avx2"))) inline DoubleQuad tanhOfQuad (DoubleQuad x) noexcept
{
    constexpr std::uint64_t signBit = 0x8000000000000000ull;
    const auto xBits = (BitsQuad) x;
    const auto absolute = (DoubleQuad) (xBits & ~signBit);
    const DoubleQuad a = absolute < 20.0 ? absolute : DoubleQuad { 20.0, 20.0, 20.0, 20.0 };
    const DoubleQuad y = 2.0 * a;

    constexpr double log2e = 1.4426950408889634074;
    constexpr double stepHi = 6.93147180369123816490e-01 / 16.0, stepLo = 1.90821492927058770002e-10 / 16.0;
    const DoubleQuad scaled = y * (16.0 * log2e) + 0.5;
    const auto n32 = __builtin_convertvector (scaled, Index32Quad);
    const auto n = __builtin_convertvector (n32, IndexQuad);
    const auto nd = __builtin_convertvector (n32, DoubleQuad);
    const DoubleQuad r = (y - nd * stepHi) - nd * stepLo;
    const DoubleQuad r2 = r * r, r4 = r2 * r2;
    const DoubleQuad p = ((1.0 + r) + r2 * (1.0 / 2.0 + r * (1.0 / 6.0)))
                         + r4 * ((1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0 + r * (1.0 / 5040.0)));
    const auto bits = (((BitsQuad) n >> 4) + 1023u) << 52;
    const DoubleQuad table { sixteenthPowersOfTwo[n32[0] & 15], sixteenthPowersOfTwo[n32[1] & 15],
                             sixteenthPowersOfTwo[n32[2] & 15], sixteenthPowersOfTwo[n32[3] & 15] };
    const DoubleQuad e = p * (table * (DoubleQuad) bits);
    const DoubleQuad t = (e - 1.0) / (e + 1.0);
    const auto result = (DoubleQuad) (((BitsQuad) t & ~signBit) | (xBits & signBit));
    return x == x ? result : x;
}

__attribute__ ((target ("avx2"))) inline DoubleQuad floorQuad (DoubleQuad x) noexcept
{
    return __builtin_ia32_roundpd256 (x, 0x09); // toward minus infinity, no inexact flag
}

__attribute__ ((target ("avx2"))) inline DoubleQuad loadQuad (const double* p) noexcept
{
    // The arrays read here are plain doubles with no promise of 32-byte alignment; the copy makes
    // an unaligned load legal.
    DoubleQuad v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

// The waveform and drive of a chunk's first count / 4 * 4 samples, four at a
// time: the scalar passes' arithmetic lane by lane, branches turned into
// selects between values each computed as there. Returns how many it did.
__attribute__ ((target ("avx2"))) int drivenWide (const double* oscAt, const double* subAt, const double* dtAt,
                                                 const bool* h2At, const bool* h3At, int count, int waveNow,
                                                 double subLevel, double driveGain, float* driven) noexcept
{
    const DoubleQuad zero {}, one = zero + 1.0;
    int k = 0;
    // Stops at the last full group of four: a count of 62 is done up to 60, and the caller
    // finishes the other two samples with the narrower forms.
    for (; k + 3 < count; k += 4)
    {
        const DoubleQuad t = loadQuad (oscAt + k);
        const DoubleQuad edge = t < 0.05 ? t * 40.0 - 1.0 : (t < 0.5 ? one : (t < 0.55 ? 1.0 - (t - 0.5) * 40.0 : -one));

        DoubleQuad subSine, subCosine;
        sinCosOfTurnQuad (loadQuad (subAt + k), subSine, subCosine);
        const DoubleQuad s1 = 2.0 * subSine * subCosine, c1 = 1.0 - 2.0 * subSine * subSine;
        // The flags are widened to whole lanes, so that comparing them with zero yields the
        // full-width masks a select needs.
        const IndexQuad withH2 { h2At[k], h2At[k + 1], h2At[k + 2], h2At[k + 3] };
        const IndexQuad withH3 { h3At[k], h3At[k + 1], h3At[k + 2], h3At[k + 3] };
        const DoubleQuad h2 = withH2 != 0 ? 0.12 * (2.0 * s1 * c1) : zero;
        const DoubleQuad h3 = withH3 != 0 ? 0.08 * (s1 * (3.0 - 4.0 * s1 * s1)) : zero;
        const DoubleQuad sub = subSine * subLevel;

        DoubleQuad sum;
        switch (waveNow)
        {
            case 0:
                sum = 0.75 * s1 + 0.2 * h2 + 0.1 * h3 + 0.3 * sub;
                break;
            case 1:
            {
                const DoubleQuad folded = 2.0 * (t - floorQuad (t + 0.5));
                const DoubleQuad magnitude = (DoubleQuad) ((BitsQuad) folded & ~0x8000000000000000ull);
                sum = 0.7 * (2.0 * magnitude - 1.0) + 0.1 * h2 + 0.2 * sub;
                break;
            }
            case 2:
            {
                const DoubleQuad shifted = t + 0.5;
                const DoubleQuad v = shifted - floorQuad (shifted);
                const DoubleQuad dt = loadQuad (dtAt + k);
                // polyBlep (v, dt), both of its ends computed and the right one taken.
                const DoubleQuad rise = v / dt, fall = (v - 1.0) / dt;
                const DoubleQuad atRise = rise + rise - rise * rise - 1.0;
                const DoubleQuad atFall = fall * fall + fall + fall + 1.0;
                const DoubleQuad blep = dt <= 0.0 ? zero : (v < dt ? atRise : (v > 1.0 - dt ? atFall : zero));
                const DoubleQuad saw = 2.0 * v - 1.0 - blep;
                sum = 0.5 * saw + 0.15 * edge + 0.15 * h3 + 0.2 * sub;
                break;
            }
            default:
                sum = 0.6 * edge + 0.1 * h2 + 0.42 * h3 + sub;
                break;
        }

        const DoubleQuad drivenSum = tanhOfQuad (sum * driveGain + driveOffset);
        for (int l = 0; l < 4; ++l)
            driven[k + l] = (float) ((drivenSum[l] - driveOffsetTanh) * 0.6);
    }
    return k;
}

// Runs as a static initialiser, which may come before the runtime has filled in its processor
// data; the explicit init call makes the query valid at that point.
const bool wideVectorsPresent = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
// One switch for all instances in the process. The render reads it once a block, so a change takes
// effect at the next block and not in the middle of one.
std::atomic<bool> wideVectorsAllowed { true };

// The drive stage of the transistor voice sees the same two levels for all
// but the few samples next to an edge: their tanh is kept, not recomputed.
struct PlateauTanh
{
    // NaN compares unequal to everything, so the first value to reach each slot is computed and
    // not taken from the cache.
    double in[2] { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN() };
    double out[2] {};

    double operator() (double x) noexcept
    {
        // The sign of x picks the slot: the pulse's high and low plateaus lie on either side of
        // zero and so do not evict each other. A sample on a smoothed edge overwrites the slot of
        // its sign, and the next plateau sample computes that one again.
        const int k = x > 0.0 ? 1 : 0;
        if (x != in[k])
        {
            in[k] = x;
            out[k] = tanhOf (x);
        }
        return out[k];
    }
};

// The filter's g = 2 sin (pi fc / fs) with the limits gainFor puts on it,
// but without a library sine where the clamp decides or a series suffices.
float modulatedGain (double cutoff, double piOverFs) noexcept
{
    // Called once a sample while the LFO moves the filter. The same cutoff limits as in gainFor
    // apply, so the two agree apart from the series' small error.
    const double w = juce::jlimit (20.0, 16000.0, cutoff) * piOverFs;
    double g;
    if (w <= 0.5)
    {
        // Series through w^13: its error stays below 1e-13 here.
        const double w2 = w * w;
        g = 2.0 * w * (1.0 - w2 * (1.0 / 6.0) * (1.0 - w2 * (1.0 / 20.0) * (1.0 - w2 * (1.0 / 42.0) * (1.0 - w2 * (1.0 / 72.0) * (1.0 - w2 * (1.0 / 110.0) * (1.0 - w2 * (1.0 / 156.0)))))));
    }
    else if (w <= pi - 0.5)
    {
        // At w = 0.5, 2 sin w is 0.959, and the sine is symmetric about pi / 2, so the whole
        // middle range ends at the upper limit of 0.85.
        g = 0.85; // 2 sin w lies above 0.85 throughout
    }
    else
    {
        // With the cutoff held at 16 kHz this is reached only for sample rates below about 19 kHz.
        g = 2.0 * std::sin (w);
    }
    return (float) juce::jlimit (0.0001, 0.85, g);
}

// Starts at channel 1, so a mono bus copies nothing. Must come after the first channel is
// complete.
void copyToOtherChannels (juce::AudioBuffer<float>& bus, int numSamples) noexcept
{
    for (int ch = 1; ch < bus.getNumChannels(); ++ch)
        bus.copyFrom (ch, 0, bus, 0, 0, numSamples);
}
} // namespace

//==============================================================================
void DubSirenSynth::allowWideVectors (bool allowed) noexcept
{
    wideVectorsAllowed.store (allowed);
}

// Above the knee at 0.95 the excess is squeezed into the last 0.05: y = 1.2 gives 0.95 + 0.05 x
// tanh (1) = 0.988. The curve meets the straight part without a jump in level, and the outer
// limits stop rounding from passing full scale.
float DubSirenSynth::softClip (float y) noexcept
{
    if (y > 0.95f)
        return juce::jmin (1.0f, 0.95f + 0.05f * std::tanh (4.0f * (y - 0.95f)));
    if (y < -0.95f)
        return juce::jmax (-1.0f, -0.95f + 0.05f * std::tanh (4.0f * (y + 0.95f)));
    return y;
}

float DubSirenSynth::StateVariableFilter::gainFor (double cutoff, double fs) noexcept
{
    // At 48 kHz a cutoff of 1000 Hz gives 2 sin (0.0654) = 0.131. The upper limit of 0.85 is met
    // at about 6.7 kHz there, so higher cutoffs no longer open the filter further.
    const double g = 2.0 * std::sin (pi * juce::jlimit (20.0, 16000.0, cutoff) / fs);
    return (float) juce::jlimit (0.0001, 0.85, g);
}

float DubSirenSynth::StateVariableFilter::dampingFor (double damping) noexcept
{
    return (float) juce::jlimit (0.1, 2.5, damping);
}

//==============================================================================
void DubSirenSynth::trigger() noexcept
{
    // Only the message thread writes the gate, so its old value is stable here.
    if (! gate.load())
        requests.fetch_or (requestGateOpened | (lfoRetrig.load() ? requestRestart : 0u));
    // A second trigger while the gate is open adds no request, so a held voice keeps its sweep. On
    // a fresh press the gate bit goes out in any case, and the restart bit only when lfoRetrig is
    // on.
    gate.store (true);
}

void DubSirenSynth::restartSweep() noexcept
{
    // Only a bit is set here; the phases belong to the render and change when it next takes the
    // requests. Several calls before that merge into one restart.
    requests.fetch_or (requestSweepRestart);
}

void DubSirenSynth::restartVoice() noexcept
{
    requests.fetch_or (requestVoiceRestart);
}

void DubSirenSynth::prepare (double newSampleRate)
{
    // A rate of zero or less would put a zero or negative divisor into the coefficients, so 44100
    // stands in for it.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    oscPhase = lfoPhase = subPhase = 0.0;
    svf.reset();
    // Start the glide on the current pitch, so the first note does not slide in from an old one.
    glidePitch = load (pitch, 30.0f, 3000.0f);
    // Some of these caches, such as the glide's, are keyed by the parameter alone while their
    // value also depends on the sample rate. Without the reset a changed rate would go on using
    // the old coefficients.
    spanKept = glideKept = lfoStepCos = lfoStepSin = wobbleStepCos = wobbleStepSin = Kept {};
    // NaN matches no tone setting, so the next block has to design the fixed filter for the new
    // rate.
    toneKey = std::numeric_limits<double>::quiet_NaN();
    // One-pole step for smoothing gain changes at 300 Hz: about 0.0385 a sample at 48 kHz.
    k300 = (float) (1.0 - std::exp (-twoPi * 300.0 / sampleRate));
    prepareVx1();
}

void DubSirenSynth::takeRequests() noexcept
{
    // Most blocks carry no request: a read is far cheaper than a swap.
    const auto taken = requests.load (std::memory_order_relaxed) != 0 ? requests.exchange (0) : 0u;
    // Set afresh in every call, so it holds for this block only and a press is counted once.
    gateOpenedThisBlock = (taken & requestGateOpened) != 0;
    // First, so a trigger taken in the same block still starts its LFO from lfoStartPh.
    if ((taken & requestVoiceRestart) != 0)
    {
        // A full restart: the phases and the envelope go to zero together, so the waveform's jump
        // is hidden by an envelope that starts again from silence.
        oscPhase = subPhase = lfoPhase = lfo2Phase = tremPhase = 0.0;
        envelope = 0.0f;
        ampMod = 1.0f;
        glidePitch = load (pitch, 30.0f, 3000.0f);
        stepIndex = stepCounter = 0;
        risePos = 0.0;
        riseDone = false;
        vx1.oscPhase = 0.0;
        // The transistor voice clears its own LFO, capacitor, square and wail when it sees this
        // flag in its next sub-block.
        retrigger.store (true);
    }
    // Before a trigger's restart, which starts from lfoStartPh and so wins.
    if ((taken & requestSweepRestart) != 0)
    {
        // Puts back the sweep alone. Oscillator, envelope and glide run on, so the sounding tone
        // has no break.
        lfoPhase = 0.0;
        risePos = 0.0;
        riseDone = false;
    }
    if ((taken & requestRestart) != 0)
    {
        // The LFO phase runs from 0 to 2 for one cycle, hence the range. The oscillator phase and
        // the envelope stay as they are, so a press during a release continues the waveform
        // without a jump.
        lfoPhase = load (lfoStartPh, 0.0f, 2.0f);
        lfo2Phase = 0.0;
        tremPhase = 0.0;
        stepIndex = stepCounter = 0;
        risePos = 0.0;
        riseDone = false;
        glidePitch = load (pitch, 30.0f, 3000.0f);
    }
}

// Returns true only when it has written the samples. On false the bus still holds whatever it held
// before, so the caller must not use its contents as siren sound.
bool DubSirenSynth::renderBlock (juce::AudioBuffer<float>& bus, int numSamples) noexcept
{
    // Filters and smoothers that decay towards zero reach denormal numbers, which many processors
    // handle very slowly.
    juce::ScopedNoDenormals noDenormals;

    numSamples = juce::jmin (numSamples, bus.getNumSamples());
    if (numSamples <= 0 || bus.getNumChannels() == 0)
        return false;

    // Taken before the silence check, so requests do not pile up while nothing sounds.
    takeRequests();
    if (! isSounding())
        return false;

    // Both voices write every sample of the first channel and copy it to
    // the others, so the bus needs no clearing first.
    if (engine.load() == engineVx1)
        renderVx1 (bus, numSamples);
    else
        renderVx2 (bus, numSamples);
    return true;
}

//==============================================================================
void DubSirenSynth::renderVx2 (juce::AudioBuffer<float>& bus, int numSamples) noexcept
{
    const double fs = sampleRate;
    // The gate and the parameters are read once here, so one block sees a single consistent set
    // even while another thread changes them.
    const bool gateOn = gate.load();

    const int waveNow = wave.load();
    const int flags = modDestFlags.load();
    const int modeNow = mode.load();
    const int lfoShape = lfoWave.load();
    const double basePitch = load (pitch, 30.0f, 3000.0f);
    const float level = load (volume, 0.0f, 1.0f) * 0.5f;
    const double rate = load (modRate, 0.01f, 30.0f);
    const double depth = load (modDepth, 0.0f, 48.0f);
    const double toneNow = load (tone, 0.0f, 1.0f);
    const double driveGain = drive.load();
    const double glideTime = porta.load();
    const double tremHz = load (tremRate, 0.0f, 30.0f);
    const float tremAmount = load (tremDepth, 0.0f, 1.0f);
    const double subLevel = subOn.load() ? 0.35 : 0.12;
    const bool wobbleRuns = lfo2On.load();
    const double wobbleHz = load (lfo2Rate, 0.1f, 30.0f);
    const double wobbleDepth = load (lfo2Depth, 0.0f, 12.0f);
    const bool bend = bendHeld.load();

    // A full attack takes 8 ms, which is 384 samples at 48 kHz.
    const float attack = (float) (1.0 / (0.008 * fs));
    const float release = releaseStep (decay.load(), fs);
    // Semitones to a frequency ratio: a depth of 12 gives a span of 2, so top lies an octave above
    // the base pitch.
    const double span = spanKept.get (depth, [] (double d) { return std::exp2 (d / 12.0); });
    const double top = span * basePitch;
    // Samples per note of the step sequence: a rate of 2 at 48 kHz gives 12000. The lower limit
    // keeps the counter's target at one sample or more.
    const int stepLength = juce::jmax (1, (int) (fs / (2.0 * rate)));
    const bool wobble = wobbleRuns && wobbleDepth > 0.001;
    const bool glides = glideTime > 0.001;
    // After glideTime seconds the pitch has covered about 63 % of the way to a fixed target. Very
    // short times skip the smoothing, which also avoids dividing by zero.
    const double glideCoef = glides ? glideKept.get (glideTime, [fs] (double t) { return 1.0 - std::exp (-1.0 / (t * fs)); }) : 1.0;
    const float bendStep = (float) (1.0 / (0.12 * fs));
    const bool tremolo = tremHz > 0.01 && tremAmount > 0.01f;
    // The tremolo takes the gain for itself; the LFO moves the amplitude only while the tremolo is
    // off.
    const bool ampLfo = ! tremolo && (flags & destAmp) != 0;
    const bool filterMod = (flags & destFilter) != 0;
    // Multiplying by these in place of dividing keeps divisions out of the
    // per-sample chain; the results differ only in the last bit.
    const double invFs = 1.0 / fs, piOverFs = pi / fs;
    // The two LFO phases run from 0 to 2 and the tremolo's from 0 to 1. A rate of 2 therefore
    // takes a whole second per LFO cycle, while the wobble's extra factor of 2 makes its rate true
    // cycles a second.
    const double lfoStep = rate * invFs, wobbleStep = 2.0 * wobbleHz * invFs, tremStep = tremHz * invFs;

    const double fc = toneNow * toneNow * 6000.0 + 200.0;
    const double damping = toneNow * 1.8 + 0.2;
    // Written as a negated equality so that the NaN left by prepare counts as a change. While the
    // tone stays put, the sines of the design are not worked out again.
    if (! (toneNow == toneKey))
    {
        toneKey = toneNow;
        fixedG = StateVariableFilter::gainFor (fc, fs);
        fixedQ = StateVariableFilter::dampingFor (damping);
        fixedStableG = StateVariableFilter::stableGain (fixedG, fixedQ);
    }

    const bool wideVectors = wideVectorsPresent && wideVectorsAllowed.load (std::memory_order_relaxed);
    float* out = bus.getWritePointer (0);
    double f = 0.0;
    // The sine LFOs by rotation: their rates hold for the block. A step's
    // cosine and sine are kept while its rate holds; the wobble's are set
    // up only while it sounds.
    const auto rotation = [] (double startAngle, double stepAngle, Kept& stepCos, Kept& stepSin)
    {
        vxm::SineSteps steps (0.0, 0.0);
        steps.c = std::cos (startAngle);
        steps.s = std::sin (startAngle);
        steps.stepC = stepCos.get (stepAngle, [] (double a) { return std::cos (a); });
        steps.stepS = stepSin.get (stepAngle, [] (double a) { return std::sin (a); });
        return steps;
    };
    // The start angle comes from the phase in each block, so rounding in the rotation cannot build
    // up beyond one block. A phase of 0 to 2 times pi is one full turn.
    vxm::SineSteps lfoSine = rotation (pi * lfoPhase, pi * (rate / fs), lfoStepCos, lfoStepSin);
    vxm::SineSteps wobbleSine (0.0, 0.0);
    if (wobble)
        wobbleSine = rotation (pi * lfo2Phase, pi * (2.0 * wobbleHz / fs), wobbleStepCos, wobbleStepSin);

    // Per chunk: the phases and modulation (a short serial chain), then the
    // waveform and drive (independent per sample, so their sines and tanh run
    // several at a time). The filter and gains (serial again) run one chunk
    // behind, in the same loop as the next chunk's phases: two independent
    // chains side by side, each sample with exactly its own arithmetic.
    constexpr int chunk = 64;
    double oscAt[chunk], subAt[chunk], dtAt[chunk], sumAt[chunk];
    // Two copies of what the delayed filter reads: phases and drive fill one side while the filter
    // empties the other. The arrays above are used up within their own chunk and need one copy.
    double lfoAt[2][chunk];
    float ampAt[2][chunk], driven[2][chunk];
    bool h2At[chunk], h3At[chunk];

    double lfoAngle = lfoPhase, wobbleAngle = lfo2Phase, osc = oscPhase, subOsc = subPhase;
    double glide = glidePitch, trem = tremPhase;
    float amp = ampMod, env = envelope;
    auto filter = svf;

    int prev = 1, prevStart = 0, prevLength = 0;
    // One pass more than there are chunks, for the last chunk's filter.
    for (int start = 0; start < numSamples || prevLength > 0; start += chunk)
    {
        // For 100 samples the passes are: phases for 64 and no filter, phases for 36 and filter
        // for 64, then no phases and filter for 36. The third leaves prevLength at 0, which ends
        // the loop.
        const int cur = 1 - prev;
        const int n = juce::jmax (0, juce::jmin (chunk, numSamples - start));

        const auto phasesAt = [&] (int i) noexcept __attribute__ ((always_inline))
        {
            lfoAngle += lfoStep;
            if (lfoAngle >= 2.0)
                lfoAngle -= 2.0;
            const double lfoSineNow = lfoSine.next();
            // The phase moves on whenever the wobble is switched on, even at a depth too small to
            // hear, so it is in the right place when the depth comes back up.
            if (wobbleRuns)
            {
                wobbleAngle += wobbleStep;
                if (wobbleAngle >= 2.0)
                    wobbleAngle -= 2.0;
            }

            double lfo;
            // All shapes stay between 0 and 1, which the pitch, filter and gain formulas count on.
            // At a phase of 0.5 the square gives 1, the ramp 0.25, the triangle 0.5 and the sine
            // 1.
            switch (lfoShape)
            {
                case 3: lfo = lfoAngle < 1.0 ? 1.0 : 0.0; break;
                case 2: lfo = lfoAngle * 0.5; break;
                case 1: lfo = lfoAngle < 1.0 ? lfoAngle : 2.0 - lfoAngle; break;
                default: lfo = 0.5 + 0.5 * lfoSineNow; break;
            }

            // Moves in a straight line in Hz, not in semitones: from 400 Hz with a span of 2, u =
            // 0.5 gives 600 Hz.
            const auto swept = [&] (double u) { return basePitch * (1.0 + u * (span - 1.0)); };
            double target = basePitch;
            switch (modeNow)
            {
                case 1:
                    // Travels the full range in 0.12 s and back at the same speed, from wherever
                    // it is when the button changes.
                    bendPos = bend ? juce::jmin (1.0f, bendPos + bendStep) : juce::jmax (0.0f, bendPos - bendStep);
                    target = swept (bendPos);
                    break;
                case 2:
                case 3:
                    if ((flags & destPitch) != 0)
                        target = swept (lfo);
                    break;
                case 4:
                    // The sweep falls from the top during the first half of the cycle and rests on
                    // the base pitch for the second. Mode 5 does the same rising.
                    if (lfoAngle < 1.0)
                        target = swept (1.0 - lfoAngle);
                    break;
                case 5:
                    if (lfoAngle < 1.0)
                        target = swept (lfoAngle);
                    break;
                case 6:
                    target = stepTable[stepIndex];
                    // Tested with >= because the rate can rise between blocks and leave the
                    // counter already past the new, shorter length.
                    if (++stepCounter >= stepLength)
                    {
                        stepCounter = 0;
                        stepIndex = (stepIndex + 1) % 8;
                    }
                    break;
                case 7:
                    if (! riseDone)
                    {
                        risePos += 1.0 / (2.0 * fs);
                        // Summing the step leaves a rounding residue: land on 1 at exactly 2 s.
                        if (risePos >= 1.0 - 1.0e-9)
                        {
                            risePos = 1.0;
                            riseDone = true;
                        }
                        // Squaring makes the rise start slowly: after one of the two seconds u is
                        // 0.25, so a 400 Hz base with a span of 2 has reached 500 Hz.
                        target = swept (risePos * risePos);
                    }
                    else
                    {
                        target = top;
                    }
                    break;
                default:
                    break;
            }

            // Applied as a ratio on top of the mode's pitch, in semitones: a depth of 12 swings an
            // octave each way. It comes before the glide, so the glide smooths the wobble as well.
            if (wobble)
                target *= std::exp2 (wobbleSine.next() * wobbleDepth / 12.0);

            // Without a glide the value still follows the target, so turning the glide on later
            // starts from the pitch being heard.
            if (glides)
                glide += glideCoef * (target - glide);
            else
                glide = target;

            // The drift's angle stays below 0.02: four terms of the series are
            // the sine to double precision.
            const double drift = 0.007 * subOsc + 0.013 * osc;
            const double drift2 = drift * drift;
            const double driftSine = drift + drift * drift2 * (-1.0 / 6.0 + drift2 * (1.0 / 120.0 - drift2 * (1.0 / 5040.0)));
            f = juce::jlimit (20.0, 16000.0, glide + glide * 0.003 * driftSine);

            // Store the phases before they advance, so the later passes see the ones this sample
            // starts from.
            oscAt[i] = osc;
            subAt[i] = subOsc;
            const double dt = f * invFs;
            dtAt[i] = dt;
            // A partial at or above half the sample rate would fold back as a false tone. At 48
            // kHz the second harmonic is dropped from 12 kHz and the third from 8 kHz.
            h2At[i] = fs * 0.5 > 2.0 * f;
            h3At[i] = fs * 0.5 > 3.0 * f;
            lfoAt[cur][i] = lfo;

            if (tremolo)
            {
                trem += tremStep;
                if (trem >= 1.0)
                    trem -= 1.0;
                ampAt[cur][i] = trem < 0.5 ? 1.0f : 1.0f - tremAmount;
            }

            osc += dt;
            if (osc >= 1.0)
                osc -= 1.0;
            subOsc += 0.5 * dt;
            if (subOsc >= 1.0)
                subOsc -= 1.0;
        };
        const auto filterAt = [&] (int i) noexcept __attribute__ ((always_inline))
        {
            // Works on the previous chunk's side of the arrays, whose drive pass is finished; the
            // current side has no drive values yet.
            const double lfo = lfoAt[prev][i];
            float g = fixedStableG, q = fixedQ;
            if (filterMod)
            {
                // The LFO raises the damping together with the cutoff, which reaches three times
                // fc at its top. The damping goes first because the stable gain depends on it.
                q = StateVariableFilter::dampingFor (damping + 1.5 * lfo);
                g = StateVariableFilter::stableGain (modulatedGain (fc * (1.0 + 2.0 * lfo), piOverFs), q);
            }

            // A target of 1 lets the gain glide back to normal once neither tremolo nor LFO drives
            // it. The one-pole step below rounds off the tremolo's square edges, which would
            // click.
            float a = 1.0f;
            if (tremolo)
                a = ampAt[prev][i];
            else if (ampLfo)
                a = (float) (1.0 - 0.8 * lfo);
            amp += (a - amp) * k300;

            const float voice = filter.process (driven[prev][i], g, q);

            stepEnvelope (env, gateOn, attack, release);
            out[prevStart + i] = clipOutput (voice * level * env * amp);
        };

        // A moving filter's per-sample design is work enough to fill the
        // phases' waits on its own; the loops are then kept apart.
        const int both = filterMod ? 0 : juce::jmin (n, prevLength);
        for (int j = 0; j < both; ++j)
        {
            phasesAt (j);
            filterAt (j);
        }
        for (int j = both; j < n; ++j)
            phasesAt (j);
        for (int j = both; j < prevLength; ++j)
            filterAt (j);

        // The wide path does what it can; the passes below do the rest.
        const int wideDone = wideVectors ? drivenWide (oscAt, subAt, dtAt, h2At, h3At, n, waveNow, subLevel, driveGain, driven[cur]) : 0;

        double subSines[chunk], subCosines[chunk];
        {
            // Goes on where the wide path stopped: of 7 samples, four are done wide, two as a pair
            // and one alone. With no wide path it starts at 0.
            int k = wideDone;
            for (; k + 1 < n; k += 2)
            {
                DoublePair ps, pc;
                sinCosOfTurnPair (DoublePair { subAt[k], subAt[k + 1] }, ps, pc);
                subSines[k] = ps[0];
                subSines[k + 1] = ps[1];
                subCosines[k] = pc[0];
                subCosines[k + 1] = pc[1];
            }
            if (k < n)
                sinCosOfTurn (subAt[k], subSines[k], subCosines[k]);
        }

        for (int i = wideDone; i < n; ++i)
        {
            const double t = oscAt[i];
            // A square with sloped edges: it climbs from -1 to 1 over the first twentieth of the
            // cycle and falls over the twentieth after the middle, crossing 0 at t = 0.025 and
            // 0.525. drivenWide must keep the same breakpoints.
            double edge;
            if (t < 0.05)
                edge = t * 40.0 - 1.0;
            else if (t < 0.5)
                edge = 1.0;
            else if (t < 0.55)
                edge = 1.0 - (t - 0.5) * 40.0;
            else
                edge = -1.0;
            // The sub runs at half the phase from the same increments, so twice
            // its angle is the fundamental's: one sine and cosine give all
            // three partials.
            const double subSine = subSines[i], subCosine = subCosines[i];
            // Double-angle formulas turn the sub into the fundamental. The next two lines go on in
            // the same way: 2 s c is the second harmonic and s (3 - 4 s^2) the third.
            const double s1 = 2.0 * subSine * subCosine, c1 = 1.0 - 2.0 * subSine * subSine;
            const double h2 = h2At[i] ? 0.12 * (2.0 * s1 * c1) : 0.0;
            const double h3 = h3At[i] ? 0.08 * (s1 * (3.0 - 4.0 * s1 * s1)) : 0.0;
            const double sub = subSine * subLevel;

            double sum;
            switch (waveNow)
            {
                case 0:
                    sum = 0.75 * s1 + 0.2 * h2 + 0.1 * h3 + 0.3 * sub;
                    break;
                case 1:
                    // A triangle: -1 at t = 0, 1 at t = 0.5.
                    sum = 0.7 * (2.0 * std::abs (2.0 * (t - std::floor (t + 0.5))) - 1.0) + 0.1 * h2 + 0.2 * sub;
                    break;
                case 2:
                {
                    // Shifted by half a cycle, so the saw's jump comes at t = 0.5, where the edge
                    // shape begins to fall.
                    const double v = frac (t + 0.5);
                    const double saw = 2.0 * v - 1.0 - polyBlep (v, dtAt[i]);
                    sum = 0.5 * saw + 0.15 * edge + 0.15 * h3 + 0.2 * sub;
                    break;
                }
                default:
                    sum = 0.6 * edge + 0.1 * h2 + 0.42 * h3 + sub;
                    break;
            }

            // The offset makes the tanh uneven. A silent sum gives tanh (0.12), which the later
            // subtraction takes back to 0, while the loud extremes end at about 0.53 and -0.67
            // after the scaling by 0.6.
            sumAt[i] = sum * driveGain + driveOffset;
        }

        int k = wideDone;
        for (; k + 1 < n; k += 2)
        {
            const auto t = tanhOfPair (DoublePair { sumAt[k], sumAt[k + 1] });
            driven[cur][k] = (float) ((t[0] - driveOffsetTanh) * 0.6);
            driven[cur][k + 1] = (float) ((t[1] - driveOffsetTanh) * 0.6);
        }
        if (k < n)
            driven[cur][k] = (float) ((tanhOf (sumAt[k]) - driveOffsetTanh) * 0.6);

        // The chunk just driven becomes the one the next pass filters.
        prev = cur;
        prevStart = start;
        prevLength = n;
    }
    lfoPhase = lfoAngle;
    lfo2Phase = wobbleAngle;
    oscPhase = osc;
    subPhase = subOsc;
    glidePitch = glide;
    tremPhase = trem;
    ampMod = amp;
    envelope = env;
    svf = filter;

    copyToOtherChannels (bus, numSamples);
    // f is the pitch of the block's last sample, drift included.
    displayPitch.store ((float) f, std::memory_order_relaxed);
    displayLevel.store (envelope * ampMod, std::memory_order_relaxed);
}

//==============================================================================
void DubSirenSynth::prepareVx1()
{
    auto& v = vx1;
    const double fs = sampleRate;
    v.sampleRate = fs;

    // Most controls glide over 15 ms and the tone over 30 ms, each starting from its present
    // setting so that nothing sweeps in at the start.
    const int fast = vxm::rampLengthSamples (15.0, fs);
    vxm::prepareRamp (v.pitch, fast, load (transistorPitch, 40.0f, 2200.0f));
    vxm::prepareRamp (v.depth, fast, load (transistorDepth, 0.0f, 44.0f));
    vxm::prepareRamp (v.rate, fast, load (transistorRate, 0.03f, 30.0f));
    vxm::prepareRamp (v.shape, fast, load (transistorShape, 0.08f, 0.97f));
    vxm::prepareRamp (v.level, fast, transistorLevel.load());
    vxm::prepareRamp (v.drive, fast, load (transistorDrive, 1.0f, 8.0f));
    vxm::prepareRamp (v.wailSpan, fast, wailSpan.load());
    vxm::prepareRamp (v.tone, vxm::rampLengthSamples (30.0, fs), load (transistorTone, 500.0f, 8000.0f));

    // Two forms of one-pole coefficient: 1 - exp is the share moved towards the input, while a450
    // and a6, the plain exp, are the share kept. The render formulas differ accordingly, so the
    // forms are not interchangeable.
    v.a200 = 1.0 - std::exp (-twoPi * 200.0 / fs);
    v.a450 = std::exp (-twoPi * 450.0 / fs);
    v.a6 = std::exp (-1.0 / (0.006 * fs));
    v.squareCoef = 1.0 - std::exp (-1.0 / (0.012 * fs));
    v.fastCoef = 1.0 - std::exp (-1.0 / (0.09 * fs));
    v.slowCoef = 1.0 - std::exp (-1.0 / (1.9 * fs));
    v.riseCoef = 1.0 - std::exp (-1.0 / (0.18 * fs));
    v.chopCoef = 1.0 - std::exp (-1.0 / (0.0015 * fs));
    v.coef7k = 1.0 - std::exp (-twoPi * 7000.0 / fs);
    // The charge and tone values depend on the sample rate but are looked up by their parameter
    // alone, so they must not outlive a rate change.
    v.chargeKept = v.depthKept = v.wailKept = v.toneKept = Kept {};

    v.lfoPhase = v.oscPhase = 0.0;
    v.capacitor = v.square = v.wail = v.activity = v.riseDive = 0.0;
    v.low200 = v.high450 = v.previousDrive = v.toneState = v.low7k = 0.0;
    v.chop = 1.0;
    v.hysteresisHigh = false;
    v.lastWailFast = true;
    // Makes the first active sub-block count as a new start.
    v.wasActive = false;
}

void DubSirenSynth::renderVx1 (juce::AudioBuffer<float>& bus, int numSamples) noexcept
{
    const bool gateOn = gate.load();
    // A press the render never saw closed still counts as a new gate.
    if (gateOn && (! vx1.gateSeen || gateOpenedThisBlock))
        retrigger.store (true);
    vx1.gateSeen = gateOn;
    // Stored before the sub-blocks run, because they read it to decide whether the voice is
    // active.
    sounding.store (gateOn || envelope > 0.0001f);

    const float attack = (float) (1.0 / (0.004 * vx1.sampleRate));
    const float release = releaseStep (decay.load(), vx1.sampleRate);
    const float level = load (volume, 0.0f, 1.0f) * 0.5f;

    float* out = bus.getWritePointer (0);
    // Short pieces, each of which reads the controls again, so held buttons and moved settings act
    // within a long block.
    for (int done = 0; done < numSamples; done += vx1SubBlock)
    {
        const int n = juce::jmin (vx1SubBlock, numSamples - done);
        renderVx1SubBlock (n);
        float env = envelope;
        for (int i = 0; i < n; ++i)
        {
            stepEnvelope (env, gateOn, attack, release);
            out[done + i] = clipOutput (vx1.block[i] * level * env);
        }
        envelope = env;
    }

    // The release may end inside this block, and no block follows a silent one.
    if (! gateOn && envelope <= 0.0001f)
        sounding.store (false);

    copyToOtherChannels (bus, numSamples);
    displayPitch.store ((float) vx1.lastPitch, std::memory_order_relaxed);
    displayLevel.store (envelope, std::memory_order_relaxed);
}

void DubSirenSynth::renderVx1SubBlock (int numSamples) noexcept
{
    auto& v = vx1;
    const double fs = v.sampleRate;
    // Leaves silence in the block if the rate check below returns early.
    juce::FloatVectorOperations::clear (v.block, numSamples);
    if (fs <= 0.0)
        return;

    const float depthField = load (transistorDepth, 0.0f, 44.0f);
    const float rateField = load (transistorRate, 0.03f, 30.0f);
    v.pitch.setTargetValue (load (transistorPitch, 40.0f, 2200.0f));
    v.depth.setTargetValue (depthField);
    v.rate.setTargetValue (rateField);
    v.shape.setTargetValue (load (transistorShape, 0.08f, 0.97f));
    v.level.setTargetValue (transistorLevel.load());
    v.drive.setTargetValue (load (transistorDrive, 1.0f, 8.0f));
    v.wailSpan.setTargetValue (wailSpan.load());
    v.tone.setTargetValue (load (transistorTone, 500.0f, 8000.0f));

    // The plain read spares the costlier swap in the usual case. The swap then clears the flag, so
    // one request restarts the LFO once.
    if (retrigger.load (std::memory_order_relaxed) && retrigger.exchange (false))
        v.lfoPhase = v.capacitor = v.square = v.wail = 0.0;

    const bool fast = fastWailHeld.load(), slow = slowWailHeld.load();
    const bool rise = riseHeld.load(), dive = diveHeld.load();
    const bool active = fast || slow || rise || dive || sounding.load();
    // Any button or the gate waking an idle voice restarts the LFO, but the wail keeps its level
    // and carries on from there.
    if (active && ! v.wasActive)
        v.lfoPhase = v.capacitor = v.square = 0.0;
    v.wasActive = active;

    const double chargeK = v.chargeKept.get ((double) transistorCharge.load(), [fs] (double ms)
                                             { return std::exp (-1.0 / (juce::jmax (ms / 1000.0, 0.001) * fs)); });
    // The capacitor discharges in a straight line: a fall of 500 ms at 48 kHz takes 1/24000 a
    // sample. The limit allows at most a full drop in one sample.
    const double fallStep = 1.0 / juce::jmax (1.0, (double) transistorFall.load() / 1000.0 * fs);
    const int route = load (transistorRoute, 0, 3);
    // With almost no depth the square would hardly move the pitch, so on this route it switches
    // the loudness instead.
    const bool chopMode = route == 1 && depthField < 0.25f;
    const bool relaxation = route == 2 && rateField <= 0.1f;
    // Rise wins if both are held. The value is in octaves, since it goes through exp2 further
    // down.
    const double riseTarget = rise ? 1.0 : (dive ? -1.0 : 0.0);
    const double activityTarget = active ? 1.0 : 0.0;

    // Per-sample exponentials only while their ramp moves; between moves the
    // block's first ones are kept.
    const auto semitoneFactor = [] (double st) { return std::exp2 (st / 12.0) - 1.0; };
    // Kept as ratio minus one, so factors can be added: 12 semitones give 1.0, and full modulation
    // then doubles the pitch.
    double depthFactor = v.depthKept.get ((double) v.depth.getCurrentValue(), semitoneFactor);
    double wailFactor = v.wailKept.get ((double) v.wailSpan.getCurrentValue(), semitoneFactor);
    double toneCoef = v.toneKept.get ((double) v.tone.getCurrentValue(), [fs] (double hz) { return 1.0 - std::exp (-twoPi * hz / fs); });

    // The state in locals while the loop runs, so it stays in registers.
    double sweepPhase = v.lfoPhase, pulsePhase = v.oscPhase, capacitor = v.capacitor, square = v.square, wail = v.wail;
    double activity = v.activity, chop = v.chop, riseDive = v.riseDive;
    double low200 = v.low200, high450 = v.high450, previousDrive = v.previousDrive, toneState = v.toneState, low7k = v.low7k;
    bool hysteresisHigh = v.hysteresisHigh, lastWailFast = v.lastWailFast;
    const double a200 = v.a200, a450 = v.a450, a6 = v.a6, squareCoef = v.squareCoef, fastCoef = v.fastCoef;
    const double slowCoef = v.slowCoef, riseCoef = v.riseCoef, chopCoef = v.chopCoef, coef7k = v.coef7k;
    auto pitchRamp = v.pitch, rateRamp = v.rate, shapeRamp = v.shape, levelRamp = v.level, driveRamp = v.drive;
    auto depthRamp = v.depth, wailSpanRamp = v.wailSpan, toneRamp = v.tone;
    float* const block = v.block;

    PlateauTanh driveStage;
    double drivenAt[vx1SubBlock], chopGainAt[vx1SubBlock];
    const double invFs = 1.0 / fs;
    const double wailFallFast = 1.0 / (0.26 * fs), wailFallSlow = 1.0 / (0.65 * fs);
    double f = v.lastPitch;
    for (int i = 0; i < numSamples; ++i)
    {
        const double P = pitchRamp.getNextValue();
        const double R = rateRamp.getNextValue();
        const double H = shapeRamp.getNextValue();
        const double DR = driveRamp.getNextValue();
        if (depthRamp.isSmoothing())
            depthFactor = std::exp2 ((double) depthRamp.getNextValue() / 12.0) - 1.0;
        if (wailSpanRamp.isSmoothing())
            wailFactor = std::exp2 ((double) wailSpanRamp.getNextValue() / 12.0) - 1.0;

        sweepPhase += R * invFs;
        if (sweepPhase >= 1.0)
            sweepPhase -= 1.0;

        double q;
        // Here the capacitor makes its own oscillation: it charges until 0.985, discharges until
        // 0.015, and between the two keeps its direction. The period follows from the charge and
        // fall times, not from the rate.
        if (relaxation)
        {
            if (capacitor > 0.985)
                hysteresisHigh = true;
            else if (capacitor < 0.015)
                hysteresisHigh = false;
            q = hysteresisHigh ? 0.0 : 1.0;
        }
        else
        {
            q = sweepPhase < 0.5 ? 1.0 : 0.0;
        }

        // Charging slows down as it nears q, discharging is linear and stops at q, so it cannot
        // undershoot.
        if (q > capacitor)
            capacitor += (q - capacitor) * (1.0 - chargeK);
        else
            capacitor = juce::jmax (capacitor - fallStep, q);

        square += (q - square) * squareCoef;

        double m = 0.0;
        switch (route)
        {
            case 1: m = chopMode ? 0.0 : square; break;
            case 2: m = capacitor; break;
            case 3: m = 0.5 * (capacitor + square); break;
            default: break;
        }

        if (fast)
        {
            // The fast button wins over the slow one. Which one came last is remembered, because
            // it sets the speed of the fall after release: 0.26 s or 0.65 s from full.
            wail += (1.0 - wail) * fastCoef;
            lastWailFast = true;
        }
        else if (slow)
        {
            wail += (1.0 - wail) * slowCoef;
            lastWailFast = false;
        }
        else
        {
            wail = juce::jmax (0.0, wail - (lastWailFast ? wailFallFast : wailFallSlow));
        }

        // Sweep and wail add up as shares of the base pitch: 400 Hz with a factor of 1.0 and m =
        // 0.5 gives 600 Hz.
        f = P * (1.0 + m * depthFactor + wail * wailFactor);

        riseDive += (riseTarget - riseDive) * riseCoef;
        // The smoothed value approaches zero without quite landing; below this threshold the pitch
        // would change by less than 0.01 %, so the exponential is left out.
        if (std::abs (riseDive) > 0.0001)
            f *= std::exp2 (riseDive);

        // On the modulated routes the pulse narrows by up to 0.18 as the modulation falls, so the
        // timbre moves with the pitch. The limits below keep the pulse from vanishing or filling
        // the cycle.
        double pw = route != 0 ? H - 0.18 * (1.0 - m) : H;
        if (chopMode)
            pw = 0.47;
        pw = juce::jlimit (0.08, 0.92, pw);
        // In chop mode H sets how much of the LFO cycle is open. The step after it smooths the
        // switching over 1.5 ms against clicks.
        const double chopTarget = sweepPhase < H ? 1.0 : 0.0;
        chop += (chopTarget - chop) * chopCoef;

        // The ceiling applies after all modulation, so stacked wail, rise and depth cannot push
        // the pitch past it.
        f = juce::jlimit (20.0, 7500.0, f);
        const double dt = f * invFs;
        pulsePhase += dt;
        if (pulsePhase >= 1.0)
            pulsePhase -= 1.0;

        const double x = pulsePhase;
        // The residual at phase 0 softens the rising edge and the one shifted by pw, subtracted,
        // the falling edge. Right after the wrap this gives 1 - 1 = 0 and right at pw it gives -1
        // + 1 = 0, the middle of each jump.
        const double pulse = (pw > x ? 1.0 : -1.0) + polyBlep (x, dt) - polyBlep (frac (x - pw), dt);

        // The offset makes the plateaus uneven, 0.87 and -0.73 before the gain. With DR between 1
        // and 8 the gain runs from 7 to 49, deep into the tanh.
        drivenAt[i] = driveStage ((pulse * 0.8 + 0.07) * (DR * 6.0 + 1.0));
        chopGainAt[i] = chopMode ? 0.05 + 0.95 * chop : 1.0;
    }

    // The tone filters, the activity and the level: serial chains of their
    // own, in a second pass that keeps them in registers.
    for (int i = 0; i < numSamples; ++i)
    {
        const double LV = levelRamp.getNextValue();
        if (toneRamp.isSmoothing())
            toneCoef = 1.0 - std::exp (-twoPi * (double) toneRamp.getNextValue() / fs);
        const double y = drivenAt[i];

        low200 += (y - low200) * a200;
        // A one-pole high-pass: it keeps a share of its last output and adds the input's change.
        // Mixed with the 200 Hz low-pass, it leaves the range between the two corners weaker.
        high450 = a450 * high450 + (y - previousDrive);
        previousDrive = y;
        const double body = 0.8 * low200 + high450;

        toneState += (body - toneState) * toneCoef;
        low7k += (toneState - low7k) * coef7k;

        // Fades the voice in and out over a few milliseconds, so buttons pressed without the gate
        // start and stop without a click.
        activity = activityTarget + (activity - activityTarget) * a6;

        block[i] = (float) (LV * low7k * activity * chopGainAt[i]);
    }
    // Every local taken above has to go back, the ramps included; one left out would fall back to
    // its old value in the next sub-block and be heard as a jump.
    v.lfoPhase = sweepPhase;
    v.oscPhase = pulsePhase;
    v.capacitor = capacitor;
    v.square = square;
    v.wail = wail;
    v.activity = activity;
    v.chop = chop;
    v.riseDive = riseDive;
    v.low200 = low200;
    v.high450 = high450;
    v.previousDrive = previousDrive;
    v.toneState = toneState;
    v.low7k = low7k;
    v.hysteresisHigh = hysteresisHigh;
    v.lastWailFast = lastWailFast;
    v.pitch = pitchRamp;
    v.rate = rateRamp;
    v.shape = shapeRamp;
    v.level = levelRamp;
    v.drive = driveRamp;
    v.depth = depthRamp;
    v.wailSpan = wailSpanRamp;
    v.tone = toneRamp;
    v.lastPitch = f;
}
