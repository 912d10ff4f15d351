#pragma once

namespace vxm
{
// Four-point cubic (Catmull-Rom) interpolation between y0 and y1 at t in [0, 1).
// The players and both device-rate converters read between samples with it.
inline float catmullRom (float ym1, float y0, float y1, float y2, float t) noexcept
{
    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
    return ((c3 * t + c2) * t + c1) * t + y0;
}
} // namespace vxm
