#include "dsp/FastMath.h"
#include "dsp/FilterSweepEffect.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

// The sweep runs both channels side by side and limits four samples at a
// time; per 16-sample step it must give what the library's biquad with the
// same coefficients, then the one-sample soft limit, give.
TEST (BudgetDeckFilter, MatchesTheBiquadThenTheSoftLimitSampleBySample)
{
    constexpr double rate = 48000.0;
    constexpr int step = FilterSweepEffect::stepLength;
    const auto input = vxm::test::makeNoise (step * 600, 0.8f, 2, 5);

    for (bool highpass : { false, true })
    {
        SCOPED_TRACE (highpass);
        FilterSweepEffect f;
        f.highpass.store (highpass);
        f.setResonance (6.0f);
        f.setCutoff (400.0f);
        f.prepare ({ rate, 256, 2 });
        f.enabled.store (true);
        juce::dsp::IIR::Filter<float> reference[2];
        for (auto& r : reference)
            r.coefficients = f.filterLeft.coefficients;

        auto out = input;
        float worst = 0.0f;
        for (int k = 0; k < input.getNumSamples() / step; ++k)
        {
            if (k % 50 == 0)
                f.setCutoff (k % 100 == 0 ? 5000.0f : 120.0f);
            const int channels = k % 7 == 3 ? 1 : 2;
            float* io[2] = { out.getWritePointer (0, k * step), out.getWritePointer (1, k * step) };
            f.process (juce::dsp::AudioBlock<float> (io, (size_t) channels, (size_t) step));

            const float compensation = juce::jmax (1.0f, std::sqrt (f.currentQ * 0.5f));
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < step; ++i)
                {
                    const float want = vxm::fastTanh (reference[ch].processSample (input.getSample (ch, k * step + i)) / compensation);
                    worst = juce::jmax (worst, std::abs (out.getSample (ch, k * step + i) - want));
                }
            if (channels == 1)
                for (int i = 0; i < step; ++i)
                    ASSERT_EQ (out.getSample (1, k * step + i), input.getSample (1, k * step + i));
        }
        EXPECT_LT (worst, 1.0e-6f);
    }
}
