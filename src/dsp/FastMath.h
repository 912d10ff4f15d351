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
} // namespace vxm
