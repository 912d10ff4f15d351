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

// fastTanh for every lane of a float vector at once without a branch or a
// library call, within 4e-7 of it (relative): the same series near zero,
// exp(2|x|) from a polynomial beyond.
template <typename Lanes>
inline Lanes fastTanhLanes (Lanes x) noexcept
{
    using Ints = decltype (x < x);
    const int signBit = (int) 0x80000000u;
    const Lanes a = (Lanes) ((Ints) x & ~signBit);
    // Polynomials split in halves (Estrin) so fewer steps wait on each other.
    const Lanes x2 = x * x;
    const Lanes x4 = x2 * x2;
    const Lanes poly = (-1.0f / 3.0f + x2 * (2.0f / 15.0f)) + x4 * ((-17.0f / 315.0f + x2 * (62.0f / 2835.0f)) + x4 * (-1382.0f / 155925.0f));
    const Lanes series = x + (x * x2) * poly;

    // exp(z) = 2^k exp(r), |r| <= ln 2 / 2; past z = 18 tanh rounds to 1.
    const Lanes clamped = a < 9.0f ? a : Lanes {} + 9.0f;
    const Lanes z = 2.0f * clamped;
    // Adding 1.5 x 2^23 rounds to a whole number and leaves it in the low bits.
    const Lanes shifted = clamped * (2.0f * 1.44269504f) + 12582912.0f;
    const Lanes kf = shifted - 12582912.0f;
    const Ints k = (Ints) shifted - 0x4b400000;
    const Lanes r = (z - kf * 0.693145751953125f) - kf * 1.42860677e-6f;
    const Lanes r2 = r * r;
    const Lanes p = ((1.0f + r) + r2 * (0.5f + r * (1.0f / 6.0f)))
                    + (r2 * r2) * ((1.0f / 24.0f + r * (1.0f / 120.0f)) + r2 * (1.0f / 720.0f + r * (1.0f / 5040.0f)));
    const Lanes e = p * (Lanes) ((k + 127) << 23);
    const Lanes far = (Lanes) ((Ints) ((e - 1.0f) / (e + 1.0f)) | ((Ints) x & signBit));
    return a < 0.3f ? series : far;
}

inline FloatPair fastTanh (FloatPair x) noexcept
{
    return fastTanhLanes (x);
}
} // namespace vxm
