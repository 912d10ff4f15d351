#pragma once

#include <array>
#include <cmath>
#include <cstddef>

// The eight cutoffs of the stepped filter: the reverb's output filter and the
// deck filters jump between these instead of sweeping.
inline constexpr std::array<float, 8> steppedFilterCutoffs { 50.0f, 120.0f, 330.0f, 1030.0f,
                                                             2200.0f, 3300.0f, 4700.0f, 8100.0f };

// Index of the step nearest to hz on a log scale (the ear's distance).
inline int nearestSteppedCutoffIndex (float hz) noexcept
{
    if (! (hz > 0.0f))
        return 0;
    int best = 0;
    float bestDistance = std::abs (std::log (hz / steppedFilterCutoffs[0]));
    for (std::size_t i = 1; i < steppedFilterCutoffs.size(); ++i)
    {
        const float d = std::abs (std::log (hz / steppedFilterCutoffs[i]));
        if (d < bestDistance)
        {
            bestDistance = d;
            best = (int) i;
        }
    }
    return best;
}
