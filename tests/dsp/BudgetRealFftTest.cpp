#include "dsp/RealFft.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <utility>
#include <vector>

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

// The crossover keeps only the newest part of each inverse: that part must be
// the whole inverse's samples bit for bit, from any first sample, odd or even,
// with nothing written past it. Sizes below and above the wide-vector stages.
TEST (BudgetRealFft, PartOfTheInverseIsTheWholeOnesSamples)
{
    for (int n : { 4, 16, 64, 128, 512, 1024 })
    {
        vxm::RealFft fft;
        fft.prepare (n);
        const auto noise = vxm::test::makeNoise (n, 0.5f, 1, 3 * n);
        std::vector<float> spectrum ((size_t) (n + 2)), scratch ((size_t) (2 * n)), whole ((size_t) n);
        fft.forward (noise.getReadPointer (0), spectrum.data(), scratch.data());
        fft.inverse (spectrum.data(), whole.data(), scratch.data());

        const std::pair<int, int> parts[] = { { 0, n }, { n / 2, n / 2 }, { 1, n - 1 }, { n / 2 + 3, n / 2 - 3 },
                                              { n - 1, 1 }, { 3, 1 }, { 2, n / 2 + 1 }, { n / 2, 0 } };
        for (auto [first, count] : parts)
        {
            if (count < 0 || first + count > n)
                continue; // the smallest size has no room for it
            SCOPED_TRACE (testing::Message() << "n " << n << " first " << first << " count " << count);
            const float untouched = -123.0f;
            std::vector<float> part ((size_t) n + 1, untouched);
            fft.inverse (spectrum.data(), part.data(), first, count, scratch.data());
            for (int t = 0; t < count; ++t)
                ASSERT_EQ (part[(size_t) t], whole[(size_t) (first + t)]) << t;
            for (size_t t = (size_t) count; t < part.size(); ++t)
                ASSERT_EQ (part[t], untouched) << t;
        }
    }
}
