#include "dsp/RealFft.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

// The shared real transform against a plain DFT, and back again, at every
// size the crossover and the feedback killer use and at the smallest.
TEST (BudgetRealFft, MatchesTheDiscreteTransformAndInvertsIt)
{
    for (int n : { 4, 64, 512, 1024, 2048 })
    {
        SCOPED_TRACE (n);
        vxm::RealFft fft;
        fft.prepare (n);
        ASSERT_EQ (fft.size(), n);

        const auto noise = vxm::test::makeNoise (n, 0.5f, 1, n);
        const float* x = noise.getReadPointer (0);
        std::vector<float> spectrum ((size_t) (n + 2)), scratch ((size_t) (2 * n)), back ((size_t) n);
        fft.forward (x, spectrum.data(), scratch.data());

        double worst = 0.0;
        for (int k = 0; k <= n / 2; ++k)
        {
            std::complex<double> want;
            for (int t = 0; t < n; ++t)
                want += (double) x[t] * std::polar (1.0, -juce::MathConstants<double>::twoPi * k * t / n);
            const std::complex<double> got (spectrum[(size_t) k], spectrum[(size_t) (n / 2 + 1 + k)]);
            worst = juce::jmax (worst, std::abs (got - want));
        }
        EXPECT_LT (worst, 2.0e-5 * std::sqrt ((double) n));

        fft.inverse (spectrum.data(), back.data(), scratch.data());
        for (int t = 0; t < n; ++t)
            ASSERT_NEAR (back[(size_t) t], x[t], 1.0e-6f) << t;
    }
}
