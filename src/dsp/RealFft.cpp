#include "dsp/RealFft.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace vxm
{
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

template <bool inverted>
void RealFft::complexTransform (const float* inRe, const float* inIm, float* __restrict outRe,
                                float* __restrict outIm) const noexcept
{
    const int n = half;
    for (int i = 0; i < n; ++i)
    {
        outRe[i] = inRe[reversed[(size_t) i]];
        outIm[i] = inIm[reversed[(size_t) i]];
    }

    for (int span = 1, at = 0; span < n; at += span, span *= 2)
    {
        const float* __restrict wr = cosines.data() + at;
        const float* __restrict wi = sines.data() + at;
        for (int start = 0; start < n; start += 2 * span)
        {
            float* __restrict ar = outRe + start;
            float* __restrict ai = outIm + start;
            float* __restrict br = outRe + start + span;
            float* __restrict bi = outIm + start + span;
            for (int j = 0; j < span; ++j)
            {
                const float s = inverted ? -wi[j] : wi[j];
                const float tr = br[j] * wr[j] - bi[j] * s;
                const float ti = br[j] * s + bi[j] * wr[j];
                br[j] = ar[j] - tr;
                bi[j] = ai[j] - ti;
                ar[j] += tr;
                ai[j] += ti;
            }
        }
    }
}

void RealFft::forward (const float* time, float* spectrum, float* scratch) const noexcept
{
    // Even samples in as real parts, odd ones as imaginary parts; the two
    // half spectra are taken apart again with the twiddles W^k.
    const int P = half;
    float* zr = scratch;
    float* zi = scratch + P;
    float* fr = scratch + 2 * P;
    float* fi = scratch + 3 * P;
    for (int k = 0; k < P; ++k)
    {
        zr[k] = time[2 * k];
        zi[k] = time[2 * k + 1];
    }
    complexTransform<false> (zr, zi, fr, fi);

    float* re = spectrum;
    float* im = spectrum + P + 1;
    for (int k = 0; k <= P; ++k)
    {
        const int a = k == P ? 0 : k, b = k == 0 ? 0 : P - k;
        // Even half e = (z + conj m) / 2, odd half o = (z - conj m) / 2i.
        const float eRe = 0.5f * (fr[a] + fr[b]);
        const float eIm = 0.5f * (fi[a] - fi[b]);
        const float oRe = 0.5f * (fi[a] + fi[b]);
        const float oIm = -0.5f * (fr[a] - fr[b]);
        re[k] = eRe + twiddleRe[(size_t) k] * oRe - twiddleIm[(size_t) k] * oIm;
        im[k] = eIm + twiddleRe[(size_t) k] * oIm + twiddleIm[(size_t) k] * oRe;
    }
}

void RealFft::inverse (const float* spectrum, float* time, float* scratch) const noexcept
{
    const int P = half;
    const float* re = spectrum;
    const float* im = spectrum + P + 1;
    float* zr = scratch;
    float* zi = scratch + P;
    float* fr = scratch + 2 * P;
    float* fi = scratch + 3 * P;
    for (int k = 0; k < P; ++k)
    {
        // Even half e = (X[k] + conj X[P-k]) / 2, odd half o = (X[k] - conj X[P-k]) / 2 conj W^k.
        const float aRe = re[k], aIm = im[k];
        const float bRe = re[P - k], bIm = -im[P - k];
        const float eRe = 0.5f * (aRe + bRe), eIm = 0.5f * (aIm + bIm);
        const float dRe = 0.5f * (aRe - bRe), dIm = 0.5f * (aIm - bIm);
        const float oRe = dRe * twiddleRe[(size_t) k] + dIm * twiddleIm[(size_t) k];
        const float oIm = dIm * twiddleRe[(size_t) k] - dRe * twiddleIm[(size_t) k];
        zr[k] = eRe - oIm;
        zi[k] = eIm + oRe;
    }
    complexTransform<true> (zr, zi, fr, fi);
    const float scale = 1.0f / (float) P;
    for (int k = 0; k < P; ++k)
    {
        time[2 * k] = fr[k] * scale;
        time[2 * k + 1] = fi[k] * scale;
    }
}
} // namespace vxm
