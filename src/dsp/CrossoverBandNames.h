#pragma once

#include <array>

// The four crossover bands, low to high: the crossover, the EQ panel's trims
// and the parameter registry name them from this one table.
inline constexpr std::array<const char*, 4> crossoverBandNames { "SUB", "BASS", "MID", "HIGH" };
