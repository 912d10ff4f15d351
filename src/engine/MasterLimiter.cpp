#include "engine/MasterLimiter.h"

#include <cmath>
#include <limits>

void MasterLimiter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    const int n = juce::jmax (8, (int) std::ceil (sampleRate * 0.003));
    lookahead = n;

    delayLeft.assign ((size_t) n, 0.0f);
    delayRight.assign ((size_t) n, 0.0f);
    gainRing.assign ((size_t) n, 1.0f);
    minValues.assign ((size_t) n + 1, 1.0f);
    minIndices.assign ((size_t) n + 1, 0);

    writePos = 0;
    window = 1;
    minCount = 0;
    sampleCounter = 0;
    envelope = 1.0;
    minHead = 0;
    windowSum = 1.0;

    releaseCoef.store ((float) std::exp (-1.0 / (releaseMs.load() * sampleRate * 0.001)));
}

void MasterLimiter::setReleaseMs (float ms) noexcept
{
    const float clamped = juce::jlimit (10.0f, 1000.0f, ms);
    releaseMs.store (clamped);
    releaseCoef.store ((float) std::exp (-1.0 / (clamped * sampleRate * 0.001)));
}

namespace
{
// Written as a comparison so that NaN fails it too.
inline float finiteOrSilence (float v) noexcept
{
    return std::abs (v) <= std::numeric_limits<float>::max() ? v : 0.0f;
}
} // namespace

void MasterLimiter::process (float* left, float* right, int numSamples) noexcept
{
    const int n = lookahead;
    if (n < 1 || left == nullptr)
        return;

    const float limit = ceiling.load (std::memory_order_relaxed);
    const bool on = enabled.load (std::memory_order_relaxed);
    const double coef = releaseCoef.load (std::memory_order_relaxed);
    const float attack = attackMs.load (std::memory_order_relaxed);

    // 1. Smoothing window length; its running sum is rebuilt when it changes.
    int w = (int) std::lround (attack * (sampleRate * 0.001));
    w = w > 0 ? juce::jmin (w, n) : 1;
    if (w != window)
    {
        window = w;
        double sum = 0.0;
        for (int k = 1; k <= w; ++k)
            sum += gainRing[(size_t) ((writePos - k + n) % n)];
        windowSum = sum;
    }

    const int capacity = n + 1;
    int pos = writePos;
    int head = minHead;
    int count = minCount;
    double sum = windowSum;
    double env = envelope;

    float inPeakBlock = 0.0f, outPeakBlock = 0.0f, reductionBlock = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        // A NaN or an infinity is no sound: it enters as silence, so neither
        // the output nor the delay lines, the envelope or the sum ever hold one.
        const float x = finiteOrSilence (left[i]);
        const float y = right != nullptr ? finiteOrSilence (right[i]) : x;

        const float peak = juce::jmax (std::abs (x), std::abs (y));
        const float g = (on && peak > limit) ? limit / peak : 1.0f;

        // Sliding minimum over N + 1 samples: this one and the N in the delay
        // line, so the gain that meets the sample leaving the line has seen it.
        if (count > 0 && minIndices[(size_t) head] < sampleCounter - n)
        {
            head = head + 1 == capacity ? 0 : head + 1;
            --count;
        }
        // Indices wrap by one subtraction: head and count stay below capacity.
        const auto wrapped = [capacity] (int at) { return at >= capacity ? at - capacity : at; };
        while (count > 0 && minValues[(size_t) wrapped (head + count - 1)] >= g)
            --count;
        const int tail = wrapped (head + count);
        minValues[(size_t) tail] = g;
        minIndices[(size_t) tail] = sampleCounter;
        ++count;
        ++sampleCounter;
        const float m = minValues[(size_t) head];

        // Instant attack, one-pole release, in double: in float the release
        // step near unity falls below one ulp and stalls short of m.
        if ((double) m < env)
            env = m;
        else
            env = env * coef + (1.0 - coef) * m;

        // Moving average over the last W envelope values.
        const float stored = (float) env;
        const int leaving = pos - w < 0 ? pos - w + n : pos - w;
        sum += (double) stored - (double) gainRing[(size_t) leaving];
        gainRing[(size_t) pos] = stored;
        const float gain = juce::jlimit (0.0f, 1.0f, (float) (sum / w));

        float outL = delayLeft[(size_t) pos] * gain;
        delayLeft[(size_t) pos] = x;
        // Rounding in the gain must not lift a sample over a brick wall.
        if (on)
            outL = juce::jlimit (-limit, limit, outL);
        left[i] = outL;
        float outPeak = std::abs (outL);

        if (right != nullptr)
        {
            float outR = delayRight[(size_t) pos] * gain;
            delayRight[(size_t) pos] = y;
            if (on)
                outR = juce::jlimit (-limit, limit, outR);
            right[i] = outR;
            outPeak = juce::jmax (outPeak, std::abs (outR));
        }

        inPeakBlock = juce::jmax (inPeakBlock, peak);
        outPeakBlock = juce::jmax (outPeakBlock, outPeak);
        reductionBlock = juce::jmax (reductionBlock, 1.0f - gain);

        pos = pos + 1 == n ? 0 : pos + 1;
    }

    writePos = pos;
    minHead = head;
    minCount = count;
    windowSum = sum;
    envelope = env;

    gainReduction.store (reductionBlock);
    inputPeak.store (inPeakBlock);
    outputPeak.store (outPeakBlock);
}
