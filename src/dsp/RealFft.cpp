#include "dsp/RealFft.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>

// The wide vector helpers are always inlined into their wide callers, so no
// call passes those vectors: the ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vxm
{
namespace
{
using Quad = float __attribute__ ((vector_size (16)));
using Lanes = int __attribute__ ((vector_size (16)));

// The callers' arrays need not be 16-byte aligned.
inline Quad load (const float* p) noexcept
{
    Quad q;
    std::memcpy (&q, p, sizeof (q));
    return q;
}

inline void store (float* p, Quad q) noexcept { std::memcpy (p, &q, sizeof (q)); }


// Row j of the 4 x 4 block whose columns are a, b, c, d goes to rows[j].
inline void transposeStore (Quad a, Quad b, Quad c, Quad d, float* const* rows) noexcept
{
    const Quad ab01 = __builtin_shuffle (a, b, Lanes { 0, 4, 1, 5 });
    const Quad ab23 = __builtin_shuffle (a, b, Lanes { 2, 6, 3, 7 });
    const Quad cd01 = __builtin_shuffle (c, d, Lanes { 0, 4, 1, 5 });
    const Quad cd23 = __builtin_shuffle (c, d, Lanes { 2, 6, 3, 7 });
    store (rows[0], __builtin_shuffle (ab01, cd01, Lanes { 0, 1, 4, 5 }));
    store (rows[1], __builtin_shuffle (ab01, cd01, Lanes { 2, 3, 6, 7 }));
    store (rows[2], __builtin_shuffle (ab23, cd23, Lanes { 0, 1, 4, 5 }));
    store (rows[3], __builtin_shuffle (ab23, cd23, Lanes { 2, 3, 6, 7 }));
}

// Samples of a real signal as complex points: even ones real, odd ones imaginary.
struct Interleaved
{
    const float* time;
    void fetch (int i, float& r, float& im) const noexcept
    {
        r = time[2 * i];
        im = time[2 * i + 1];
    }
    void fetch4 (int i, Quad& r, Quad& im) const noexcept
    {
        const Quad lo = load (time + 2 * i), hi = load (time + 2 * i + 4);
        r = __builtin_shuffle (lo, hi, Lanes { 0, 2, 4, 6 });
        im = __builtin_shuffle (lo, hi, Lanes { 1, 3, 5, 7 });
    }
};

struct Split
{
    const float* re;
    const float* im;
    void fetch (int i, float& r, float& m) const noexcept
    {
        r = re[i];
        m = im[i];
    }
    void fetch4 (int i, Quad& r, Quad& m) const noexcept
    {
        r = load (re + i);
        m = load (im + i);
    }
};

// One radix-2 butterfly with twiddle (wr, s); the same arithmetic for
// scalars and for four butterflies side by side.
template <typename T>
inline __attribute__ ((always_inline)) void butterfly (T& ar, T& ai, T& br, T& bi, T wr, T s) noexcept
{
    const T tr = br * wr - bi * s;
    const T ti = br * s + bi * wr;
    br = ar - tr;
    bi = ai - ti;
    ar += tr;
    ai += ti;
}
} // namespace

void RealFft::prepare (int numPoints)
{
    points = juce::jmax (4, juce::nextPowerOfTwo (numPoints));
    half = points / 2;

    int bits = 0;
    while ((1 << bits) < half)
        ++bits;
    reversed.assign ((size_t) half, 0);
    for (int i = 0; i < half; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        reversed[(size_t) i] = r;
    }

    cosines.assign ((size_t) half, 0.0f);
    sines.assign ((size_t) half, 0.0f);
    for (int span = 1, at = 0; span < half; span *= 2)
        for (int j = 0; j < span; ++j, ++at)
        {
            const double angle = -juce::MathConstants<double>::pi * j / span;
            cosines[(size_t) at] = (float) std::cos (angle);
            sines[(size_t) at] = (float) std::sin (angle);
        }

    twiddleRe.assign ((size_t) half + 1, 0.0f);
    twiddleIm.assign ((size_t) half + 1, 0.0f);
    for (int k = 0; k <= half; ++k)
    {
        const double angle = -juce::MathConstants<double>::twoPi * k / points;
        twiddleRe[(size_t) k] = (float) std::cos (angle);
        twiddleIm[(size_t) k] = (float) std::sin (angle);
    }
}

template <bool inverted, typename Source>
void RealFft::firstStages (const Source& source, float* __restrict re, float* __restrict im) const noexcept
{
    const int n = half;
    const auto sign = [] (float s) { return inverted ? -s : s; };
    const float w1r = cosines[0], w1i = sign (sines[0]);
    if (n < 4)
    {
        for (int i = 0; i < n; ++i)
            source.fetch (reversed[(size_t) i], re[i], im[i]);
        butterfly (re[0], im[0], re[1], im[1], w1r, w1i);
        return;
    }

    const float w2r0 = cosines[1], w2i0 = sign (sines[1]);
    const float w2r1 = cosines[2], w2i1 = sign (sines[2]);
    const int quarter = n / 4;
    if (quarter < 4)
    {
        for (int g = 0; g < n; g += 4)
        {
            float r0, i0, r1, i1, r2, i2, r3, i3;
            source.fetch (reversed[(size_t) g], r0, i0);
            source.fetch (reversed[(size_t) g + 1], r1, i1);
            source.fetch (reversed[(size_t) g + 2], r2, i2);
            source.fetch (reversed[(size_t) g + 3], r3, i3);
            butterfly (r0, i0, r1, i1, w1r, w1i);
            butterfly (r2, i2, r3, i3, w1r, w1i);
            butterfly (r0, i0, r2, i2, w2r0, w2i0);
            butterfly (r1, i1, r3, i3, w2r1, w2i1);
            re[g] = r0; im[g] = i0;
            re[g + 1] = r1; im[g + 1] = i1;
            re[g + 2] = r2; im[g + 2] = i2;
            re[g + 3] = r3; im[g + 3] = i3;
        }
        return;
    }

    // Element e of the group at g comes from reversed[g] + r(e) n/4, r
    // reversing two bits; the four groups whose sources lie side by side
    // go through together, one lane each, and are turned back into rows.
    const auto splat = [] (float w) { return Quad { w, w, w, w }; };
    const Quad v1r = splat (w1r), v1i = splat (w1i);
    const Quad v2r0 = splat (w2r0), v2i0 = splat (w2i0);
    const Quad v2r1 = splat (w2r1), v2i1 = splat (w2i1);
    for (int m = 0; m < quarter; m += 4)
    {
        Quad r0, i0, r1, i1, r2, i2, r3, i3;
        source.fetch4 (m, r0, i0);
        source.fetch4 (m + 2 * quarter, r1, i1);
        source.fetch4 (m + quarter, r2, i2);
        source.fetch4 (m + 3 * quarter, r3, i3);
        butterfly (r0, i0, r1, i1, v1r, v1i);
        butterfly (r2, i2, r3, i3, v1r, v1i);
        butterfly (r0, i0, r2, i2, v2r0, v2i0);
        butterfly (r1, i1, r3, i3, v2r1, v2i1);

        const int g = reversed[(size_t) m];
        float* rowRe[4] = { re + g, re + g + 2 * quarter, re + g + quarter, re + g + 3 * quarter };
        float* rowIm[4] = { im + g, im + g + 2 * quarter, im + g + quarter, im + g + 3 * quarter };
        transposeStore (r0, r1, r2, r3, rowRe);
        transposeStore (i0, i1, i2, i3, rowIm);
    }
}

namespace
{
using Octo = float __attribute__ ((vector_size (32)));

template <typename V>
inline __attribute__ ((always_inline)) V loadV (const float* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

template <typename V>
inline __attribute__ ((always_inline)) void storeV (float* p, V v) noexcept { std::memcpy (p, &v, sizeof (v)); }

// Two stages at once (spans span and 2 span): the same butterflies as two
// single-stage passes, in half the loads and stores. Any vector width gives
// every element the same arithmetic.
template <typename V, bool inverted>
inline __attribute__ ((always_inline)) void doublePass (float* __restrict re, float* __restrict im, int n, int span,
                                                         const float* w1r, const float* w1i, const float* w2r,
                                                         const float* w2i) noexcept
{
    constexpr int width = (int) (sizeof (V) / sizeof (float));
    for (int start = 0; start < n; start += 4 * span)
    {
        float* r = re + start;
        float* i = im + start;
        for (int j = 0; j < span; j += width)
        {
            V ar = loadV<V> (r + j), ai = loadV<V> (i + j);
            V br = loadV<V> (r + j + span), bi = loadV<V> (i + j + span);
            V cr = loadV<V> (r + j + 2 * span), ci = loadV<V> (i + j + 2 * span);
            V dr = loadV<V> (r + j + 3 * span), di = loadV<V> (i + j + 3 * span);
            const V wr = loadV<V> (w1r + j), ws = inverted ? -loadV<V> (w1i + j) : loadV<V> (w1i + j);
            butterfly (ar, ai, br, bi, wr, ws);
            butterfly (cr, ci, dr, di, wr, ws);
            const V vr = loadV<V> (w2r + j), vs = inverted ? -loadV<V> (w2i + j) : loadV<V> (w2i + j);
            const V ur = loadV<V> (w2r + j + span);
            const V us = inverted ? -loadV<V> (w2i + j + span) : loadV<V> (w2i + j + span);
            butterfly (ar, ai, cr, ci, vr, vs);
            butterfly (br, bi, dr, di, ur, us);
            storeV (r + j, ar); storeV (i + j, ai);
            storeV (r + j + span, br); storeV (i + j + span, bi);
            storeV (r + j + 2 * span, cr); storeV (i + j + 2 * span, ci);
            storeV (r + j + 3 * span, dr); storeV (i + j + 3 * span, di);
        }
    }
}

// The stages from span on (a multiple of the vector width), two at a time
// where two remain; at is the first twiddle of span's stage.
template <typename V, bool inverted>
inline __attribute__ ((always_inline)) void passesFrom (float* __restrict re, float* __restrict im, int n, int span, int at,
                                                         const float* cosines, const float* sines) noexcept
{
    constexpr int width = (int) (sizeof (V) / sizeof (float));
    for (; 2 * span < n; at += 3 * span, span *= 4)
        doublePass<V, inverted> (re, im, n, span, cosines + at, sines + at, cosines + at + span, sines + at + span);
    if (span < n)
    {
        const float* wr = cosines + at;
        const float* wi = sines + at;
        for (int start = 0; start < n; start += 2 * span)
            for (int j = 0; j < span; j += width)
            {
                float* r = re + start + j;
                float* i = im + start + j;
                V ar = loadV<V> (r), ai = loadV<V> (i), br = loadV<V> (r + span), bi = loadV<V> (i + span);
                butterfly (ar, ai, br, bi, loadV<V> (wr + j), inverted ? -loadV<V> (wi + j) : loadV<V> (wi + j));
                storeV (r, ar); storeV (i, ai);
                storeV (r + span, br); storeV (i + span, bi);
            }
    }
}

// Eight butterflies at once where the processor has the wider registers;
// without fused multiply-adds, so every element rounds as in the plain path.
template <bool inverted>
__attribute__ ((target ("avx2"))) void passesFromWide (float* re, float* im, int n, int span, int at,
                                                      const float* cosines, const float* sines) noexcept
{
    passesFrom<Octo, inverted> (re, im, n, span, at, cosines, sines);
}

template <typename V>
inline __attribute__ ((always_inline)) V reversedV (V v) noexcept
{
    using Ints = decltype (v < v);
    if constexpr (sizeof (V) == 32)
        return __builtin_shuffle (v, Ints { 7, 6, 5, 4, 3, 2, 1, 0 });
    else
        return __builtin_shuffle (v, Ints { 3, 2, 1, 0 });
}

// The forward transform's split of the two half spectra for bins k on, a
// vector at a time while whole vectors fit below P; returns the next bin.
template <typename V>
inline __attribute__ ((always_inline)) int unpackBins (const float* __restrict fr, const float* __restrict fi,
                                                        float* __restrict re, float* __restrict im, const float* tr,
                                                        const float* ti, int P, int k) noexcept
{
    constexpr int width = (int) (sizeof (V) / sizeof (float));
    for (; k + width - 1 < P; k += width)
    {
        const V ar = loadV<V> (fr + k), ai = loadV<V> (fi + k);
        const V br = reversedV (loadV<V> (fr + P - k - (width - 1))), bi = reversedV (loadV<V> (fi + P - k - (width - 1)));
        const V eRe = 0.5f * (ar + br);
        const V eIm = 0.5f * (ai - bi);
        const V oRe = 0.5f * (ai + bi);
        const V oIm = -0.5f * (ar - br);
        const V wr = loadV<V> (tr + k), wi = loadV<V> (ti + k);
        storeV (re + k, eRe + wr * oRe - wi * oIm);
        storeV (im + k, eIm + wr * oIm + wi * oRe);
    }
    return k;
}

// The inverse's joining of the two half spectra for points k on, likewise.
template <typename V>
inline __attribute__ ((always_inline)) int joinBins (const float* __restrict re, const float* __restrict im,
                                                      float* __restrict fr, float* __restrict fi, const float* tr,
                                                      const float* ti, int P, int k) noexcept
{
    constexpr int width = (int) (sizeof (V) / sizeof (float));
    for (; k + width - 1 < P; k += width)
    {
        // Even half e = (X[k] + conj X[P-k]) / 2, odd half o = (X[k] - conj X[P-k]) / 2 conj W^k.
        const V aRe = loadV<V> (re + k), aIm = loadV<V> (im + k);
        const V bRe = reversedV (loadV<V> (re + P - k - (width - 1)));
        const V bIm = -reversedV (loadV<V> (im + P - k - (width - 1)));
        const V eRe = 0.5f * (aRe + bRe), eIm = 0.5f * (aIm + bIm);
        const V dRe = 0.5f * (aRe - bRe), dIm = 0.5f * (aIm - bIm);
        const V wr = loadV<V> (tr + k), wi = loadV<V> (ti + k);
        const V oRe = dRe * wr + dIm * wi;
        const V oIm = dIm * wr - dRe * wi;
        storeV (fr + k, eRe - oIm);
        storeV (fi + k, eIm + oRe);
    }
    return k;
}

__attribute__ ((target ("avx2"))) int unpackBinsWide (const float* fr, const float* fi, float* re, float* im,
                                                     const float* tr, const float* ti, int P, int k) noexcept
{
    return unpackBins<Octo> (fr, fi, re, im, tr, ti, P, k);
}

__attribute__ ((target ("avx2"))) int joinBinsWide (const float* re, const float* im, float* fr, float* fi,
                                                   const float* tr, const float* ti, int P, int k) noexcept
{
    return joinBins<Octo> (re, im, fr, fi, tr, ti, P, k);
}

const bool wideVectors = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
} // namespace

template <bool inverted>
void RealFft::complexTransform (float* __restrict re, float* __restrict im) const noexcept
{
    // The stages from span 4 on; firstStages did spans 1 and 2.
    const int n = half;
    if (wideVectors && n >= 32)
    {
        // Spans 4 and 8 in fours, the rest in eights.
        doublePass<Quad, inverted> (re, im, n, 4, cosines.data() + 3, sines.data() + 3, cosines.data() + 7,
                                    sines.data() + 7);
        passesFromWide<inverted> (re, im, n, 16, 15, cosines.data(), sines.data());
        return;
    }
    passesFrom<Quad, inverted> (re, im, n, 4, 3, cosines.data(), sines.data());
}

void RealFft::forward (const float* time, float* spectrum, float* scratch) const noexcept
{
    // Even samples in as real parts, odd ones as imaginary parts; the two
    // half spectra are taken apart again with the twiddles W^k.
    const int P = half;
    float* __restrict fr = scratch;
    float* __restrict fi = scratch + P;
    firstStages<false> (Interleaved { time }, fr, fi);
    complexTransform<false> (fr, fi);

    float* __restrict re = spectrum;
    float* __restrict im = spectrum + P + 1;
    const float* tr = twiddleRe.data();
    const float* ti = twiddleIm.data();
    // Even half e = (z + conj m) / 2, odd half o = (z - conj m) / 2i, with
    // z = bin a and m = bin b of the complex transform.
    const auto unpack = [&] (int k, int a, int b)
    {
        const float eRe = 0.5f * (fr[a] + fr[b]);
        const float eIm = 0.5f * (fi[a] - fi[b]);
        const float oRe = 0.5f * (fi[a] + fi[b]);
        const float oIm = -0.5f * (fr[a] - fr[b]);
        re[k] = eRe + tr[k] * oRe - ti[k] * oIm;
        im[k] = eIm + tr[k] * oIm + ti[k] * oRe;
    };
    unpack (0, 0, 0);
    // Every bin has the same arithmetic whatever the vector width.
    int k = wideVectors ? unpackBinsWide (fr, fi, re, im, tr, ti, P, 1) : 1;
    k = unpackBins<Quad> (fr, fi, re, im, tr, ti, P, k);
    for (; k < P; ++k)
        unpack (k, k, P - k);
    unpack (P, 0, 0);
}

void RealFft::inverseInScratch (const float* spectrum, float* scratch) const noexcept
{
    const int P = half;
    const float* __restrict re = spectrum;
    const float* __restrict im = spectrum + P + 1;
    float* __restrict zr = scratch;
    float* __restrict zi = scratch + P;
    float* __restrict fr = scratch + 2 * P;
    float* __restrict fi = scratch + 3 * P;
    const float* tr = twiddleRe.data();
    const float* ti = twiddleIm.data();
    int k = wideVectors ? joinBinsWide (re, im, fr, fi, tr, ti, P, 0) : 0;
    k = joinBins<Quad> (re, im, fr, fi, tr, ti, P, k);
    for (; k < P; ++k)
    {
        const float aRe = re[k], aIm = im[k];
        const float bRe = re[P - k], bIm = -im[P - k];
        const float eRe = 0.5f * (aRe + bRe), eIm = 0.5f * (aIm + bIm);
        const float dRe = 0.5f * (aRe - bRe), dIm = 0.5f * (aIm - bIm);
        const float oRe = dRe * tr[k] + dIm * ti[k];
        const float oIm = dIm * tr[k] - dRe * ti[k];
        fr[k] = eRe - oIm;
        fi[k] = eIm + oRe;
    }

    firstStages<true> (Split { fr, fi }, zr, zi);
    complexTransform<true> (zr, zi);
}

void RealFft::inverse (const float* spectrum, float* time, float* scratch) const noexcept
{
    inverseInScratch (spectrum, scratch);
    const int P = half;
    const float* __restrict zr = scratch;
    const float* __restrict zi = scratch + P;
    int k = 0;
    const float scale = 1.0f / (float) P;
    for (; k + 3 < P; k += 4)
    {
        const Quad r = load (zr + k) * scale, i = load (zi + k) * scale;
        store (time + 2 * k, __builtin_shuffle (r, i, Lanes { 0, 4, 1, 5 }));
        store (time + 2 * k + 4, __builtin_shuffle (r, i, Lanes { 2, 6, 3, 7 }));
    }
    for (; k < P; ++k)
    {
        time[2 * k] = zr[k] * scale;
        time[2 * k + 1] = zi[k] * scale;
    }
}

void RealFft::inverse (const float* spectrum, float* out, int first, int count, float* scratch) const noexcept
{
    inverseInScratch (spectrum, scratch);
    const int P = half;
    const float* __restrict zr = scratch;
    const float* __restrict zi = scratch + P;
    const float scale = 1.0f / (float) P;
    // Sample t is the real part of point t / 2 when t is even, else its
    // imaginary part, each scaled as in the whole inverse.
    int t = first;
    const int end = first + count;
    if (t < end && (t & 1) != 0)
    {
        out[0] = zi[t / 2] * scale;
        ++t;
    }
    for (; t + 7 < end; t += 8)
    {
        const int k = t / 2;
        const Quad r = load (zr + k) * scale, i = load (zi + k) * scale;
        store (out + (t - first), __builtin_shuffle (r, i, Lanes { 0, 4, 1, 5 }));
        store (out + (t - first) + 4, __builtin_shuffle (r, i, Lanes { 2, 6, 3, 7 }));
    }
    for (; t < end; ++t)
        out[t - first] = ((t & 1) == 0 ? zr[t / 2] : zi[t / 2]) * scale;
}
} // namespace vxm
