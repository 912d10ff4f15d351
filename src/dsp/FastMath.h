#pragma once

#include <cmath>

// Cheaper stand-ins for library functions that processors call per sample,
// accurate to a couple of float steps.
namespace vxm
{
// tanh within 1.5e-7 of the true value (relative), about three times as fast
// as the library's: a short series near zero, (e - 1) / (e + 1) with e = exp(2|x|)
// beyond (exact subtraction, e lies at or above 1.8), and +-1 where float
// cannot tell tanh from it.
inline float fastTanh (float x) noexcept
{
    const float a = std::abs (x);
    if (a < 0.3f)
    {
        const float x2 = x * x;
        return x + x * x2 * (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f + x2 * (62.0f / 2835.0f + x2 * (-1382.0f / 155925.0f)))));
    }
    if (! (a < 9.0f))
        return a == a ? std::copysign (1.0f, x) : x;
    const float e = std::exp (2.0f * a);
    return std::copysign ((e - 1.0f) / (e + 1.0f), x);
}

// sin (start + k x step) for k = 1, 2, ...: a rotation set up once (per block,
// from the exact angle) in place of a sine per sample. In double, a block's
// worth of steps stays within a few units of the last place.
struct SineSteps
{
    double c = 1.0, s = 0.0, stepC = 1.0, stepS = 0.0;

    SineSteps (double startAngle, double stepAngle) noexcept
        : c (std::cos (startAngle)), s (std::sin (startAngle)), stepC (std::cos (stepAngle)), stepS (std::sin (stepAngle))
    {
    }

    double next() noexcept
    {
        const double nextC = c * stepC - s * stepS;
        s = s * stepC + c * stepS;
        c = nextC;
        return s;
    }
};

// Two floats side by side (a stereo pair) in one register.
using FloatPair = float __attribute__ ((vector_size (8)));

// fastTanh's series (its branch below 0.3) for every lane of a float vector,
// split in halves (Estrin) so fewer steps wait on each other.
template <typename Lanes>
inline Lanes tanhSeriesLanes (Lanes x) noexcept
{
    const Lanes x2 = x * x;
    const Lanes x4 = x2 * x2;
    const Lanes poly = (-1.0f / 3.0f + x2 * (2.0f / 15.0f)) + x4 * ((-17.0f / 315.0f + x2 * (62.0f / 2835.0f)) + x4 * (-1382.0f / 155925.0f));
    return x + (x * x2) * poly;
}

// fastTanh for every lane of a float vector at once without a branch or a
// library call, within 4e-7 of it (relative): the same series near zero,
// exp(2|x|) from a polynomial beyond.
template <typename Lanes>
inline Lanes fastTanhLanes (Lanes x) noexcept
{
    using Ints = decltype (x < x);
    const int signBit = (int) 0x80000000u;
    const Lanes a = (Lanes) ((Ints) x & ~signBit);
    const Lanes series = tanhSeriesLanes (x);

    // exp(2a) = 2^w = 2^k 2^f with w = 2a log2(e), k whole, |f| <= 1/2; past
    // a = 9 tanh rounds to 1 (and w is too large for the split).
    const Lanes w = a * (2.0f * 1.44269504f);
    // Adding 1.5 x 2^23 rounds to a whole number and leaves it in the low bits.
    const Lanes shifted = w + 12582912.0f;
    const Lanes kf = shifted - 12582912.0f;
    const Ints k = (Ints) shifted - 0x4b400000;
    const Lanes f = w - kf;
    const Lanes f2 = f * f;
    // 2^f: the series of e^(f ln 2), coefficients (ln 2)^n / n!.
    const Lanes p = ((1.0f + f * 0.693147181f) + f2 * (0.240226507f + f * 0.0555041087f))
                    + (f2 * f2) * ((0.00961812911f + f * 0.00133335581f) + f2 * (1.54035304e-4f + f * 1.52527338e-5f));
    const Lanes e = p * (Lanes) ((k + 127) << 23);
    const Lanes magnitude = a < 9.0f ? (e - 1.0f) / (e + 1.0f) : Lanes {} + 1.0f;
    const Lanes far = (Lanes) ((Ints) magnitude | ((Ints) x & signBit));
    return a < 0.3f ? series : far;
}

inline FloatPair fastTanh (FloatPair x) noexcept
{
    return fastTanhLanes (x);
}
} // namespace vxm
