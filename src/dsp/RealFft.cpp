#include "dsp/RealFft.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>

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

inline Quad reversed4 (Quad q) noexcept { return __builtin_shuffle (q, Lanes { 3, 2, 1, 0 }); }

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
inline void butterfly (T& ar, T& ai, T& br, T& bi, T wr, T s) noexcept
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

template <bool inverted>
void RealFft::complexTransform (float* __restrict re, float* __restrict im) const noexcept
{
    // The stages from span 4 on, two at a time where two remain: each pass
    // does the same butterflies as two single-stage passes, in half the
    // loads and stores.
    const int n = half;
    int span = 4, at = 3;
    for (; 2 * span < n; at += 3 * span, span *= 4)
    {
        const float* w1r = cosines.data() + at;
        const float* w1i = sines.data() + at;
        const float* w2r = cosines.data() + at + span;
        const float* w2i = sines.data() + at + span;
        for (int start = 0; start < n; start += 4 * span)
        {
            float* r = re + start;
            float* i = im + start;
            for (int j = 0; j < span; j += 4)
            {
                Quad ar = load (r + j), ai = load (i + j);
                Quad br = load (r + j + span), bi = load (i + j + span);
                Quad cr = load (r + j + 2 * span), ci = load (i + j + 2 * span);
                Quad dr = load (r + j + 3 * span), di = load (i + j + 3 * span);
                const Quad wr = load (w1r + j), ws = inverted ? -load (w1i + j) : load (w1i + j);
                butterfly (ar, ai, br, bi, wr, ws);
                butterfly (cr, ci, dr, di, wr, ws);
                const Quad vr = load (w2r + j), vs = inverted ? -load (w2i + j) : load (w2i + j);
                const Quad ur = load (w2r + j + span), us = inverted ? -load (w2i + j + span) : load (w2i + j + span);
                butterfly (ar, ai, cr, ci, vr, vs);
                butterfly (br, bi, dr, di, ur, us);
                store (r + j, ar); store (i + j, ai);
                store (r + j + span, br); store (i + j + span, bi);
                store (r + j + 2 * span, cr); store (i + j + 2 * span, ci);
                store (r + j + 3 * span, dr); store (i + j + 3 * span, di);
            }
        }
    }
    if (span < n)
    {
        const float* wr = cosines.data() + at;
        const float* wi = sines.data() + at;
        for (int start = 0; start < n; start += 2 * span)
            for (int j = 0; j < span; j += 4)
            {
                float* r = re + start + j;
                float* i = im + start + j;
                Quad ar = load (r), ai = load (i), br = load (r + span), bi = load (i + span);
                butterfly (ar, ai, br, bi, load (wr + j), inverted ? -load (wi + j) : load (wi + j));
                store (r, ar); store (i, ai);
                store (r + span, br); store (i + span, bi);
            }
    }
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
    int k = 1;
    for (; k + 3 < P; k += 4)
    {
        const Quad ar = load (fr + k), ai = load (fi + k);
        const Quad br = reversed4 (load (fr + P - k - 3)), bi = reversed4 (load (fi + P - k - 3));
        const Quad eRe = 0.5f * (ar + br);
        const Quad eIm = 0.5f * (ai - bi);
        const Quad oRe = 0.5f * (ai + bi);
        const Quad oIm = -0.5f * (ar - br);
        const Quad wr = load (tr + k), wi = load (ti + k);
        store (re + k, eRe + wr * oRe - wi * oIm);
        store (im + k, eIm + wr * oIm + wi * oRe);
    }
    for (; k < P; ++k)
        unpack (k, k, P - k);
    unpack (P, 0, 0);
}

void RealFft::inverse (const float* spectrum, float* time, float* scratch) const noexcept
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
    int k = 0;
    for (; k + 3 < P; k += 4)
    {
        // Even half e = (X[k] + conj X[P-k]) / 2, odd half o = (X[k] - conj X[P-k]) / 2 conj W^k.
        const Quad aRe = load (re + k), aIm = load (im + k);
        const Quad bRe = reversed4 (load (re + P - k - 3)), bIm = -reversed4 (load (im + P - k - 3));
        const Quad eRe = 0.5f * (aRe + bRe), eIm = 0.5f * (aIm + bIm);
        const Quad dRe = 0.5f * (aRe - bRe), dIm = 0.5f * (aIm - bIm);
        const Quad wr = load (tr + k), wi = load (ti + k);
        const Quad oRe = dRe * wr + dIm * wi;
        const Quad oIm = dIm * wr - dRe * wi;
        store (fr + k, eRe - oIm);
        store (fi + k, eIm + oRe);
    }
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

    const float scale = 1.0f / (float) P;
    k = 0;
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
} // namespace vxm
