#include "engine/MasterLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// Four samples at once in the passes that need no order; each lane does the
// scalar code's arithmetic (comparisons and selects in its order), and a
// maximum comes out the same whatever order it is taken in.
using Floats = float __attribute__ ((vector_size (16)));
using FloatPair = float __attribute__ ((vector_size (8)));
using Doubles = double __attribute__ ((vector_size (16)));
using Ints = int __attribute__ ((vector_size (16)));

inline Floats loadFloats (const float* p) noexcept
{
    Floats v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void storeFloats (float* p, Floats v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

inline Floats absLanes (Floats v) noexcept
{
    return (Floats) ((Ints) v & 0x7fffffff);
}

inline Floats finiteOrSilenceLanes (Floats v) noexcept
{
    return absLanes (v) <= std::numeric_limits<float>::max() ? v : Floats {};
}

// juce::jmax and juce::jlimit, lane by lane.
inline Floats maxLanes (Floats a, Floats b) noexcept
{
    return a < b ? b : a;
}

inline Floats limitLanes (Floats lo, Floats hi, Floats v) noexcept
{
    return v < lo ? lo : (hi < v ? hi : v);
}

inline float largestLane (Floats v) noexcept
{
    return juce::jmax (juce::jmax (v[0], v[1]), juce::jmax (v[2], v[3]));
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

    // Three passes per chunk: the input's peaks and gains (independent per
    // sample), the envelope's serial chain, then the delay lines and output
    // (independent again). Each sample sees the same arithmetic as in one pass.
    constexpr int chunk = 64;
    float xs[chunk], ys[chunk], targets[chunk];
    const bool restStable = 1.0 * coef + (1.0 - coef) * (double) 1.0f == 1.0;
    double sums[chunk];
    const double windowLength = (double) w;

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int m = juce::jmin (chunk, numSamples - start);
        const float* inL = left + start;
        const float* inR = right != nullptr ? right + start : nullptr;

        {
            const Floats limitV = Floats {} + limit, one = Floats {} + 1.0f;
            const Ints onV = Ints {} + (on ? -1 : 0);
            Floats inPeakV {};
            int i = 0;
            for (; i + 4 <= m; i += 4)
            {
                const Floats x = finiteOrSilenceLanes (loadFloats (inL + i));
                const Floats y = inR != nullptr ? finiteOrSilenceLanes (loadFloats (inR + i)) : x;
                storeFloats (xs + i, x);
                storeFloats (ys + i, y);
                const Floats peak = maxLanes (absLanes (x), absLanes (y));
                const Ints over = onV & (peak > limitV);
                const Floats ratio = limitV / (over ? peak : one);
                storeFloats (targets + i, over ? ratio : one);
                inPeakV = maxLanes (inPeakV, peak);
            }
            inPeakBlock = juce::jmax (inPeakBlock, largestLane (inPeakV));
            for (; i < m; ++i)
            {
                // A NaN or an infinity is no sound: it enters as silence, so neither
                // the output nor the delay lines, the envelope or the sum ever hold one.
                const float x = finiteOrSilence (inL[i]);
                const float y = inR != nullptr ? finiteOrSilence (inR[i]) : x;
                xs[i] = x;
                ys[i] = y;

                const float peak = juce::jmax (std::abs (x), std::abs (y));
                const bool over = on && peak > limit;
                const float ratio = limit / (over ? peak : 1.0f);
                targets[i] = over ? ratio : 1.0f;
                inPeakBlock = juce::jmax (inPeakBlock, peak);
            }
        }

        // At rest (the envelope, the window's minimum and every gain in the
        // ring exactly 1, and a release step from 1 giving 1 again) a sample
        // under the ceiling changes nothing but the minimum's index.
        bool rest = restStable && env == 1.0 && count == 1 && minValues[(size_t) head] == 1.0f
                    && std::all_of (gainRing.begin(), gainRing.end(), [] (float v) { return v == 1.0f; });

        for (int i = 0, slot = pos; i < m; ++i, slot = slot + 1 == n ? 0 : slot + 1)
        {
            const float g = targets[i];
            if (rest && g == 1.0f)
            {
                minIndices[(size_t) head] = sampleCounter++;
                sums[i] = sum;
                continue;
            }
            rest = false;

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
            const float mv = minValues[(size_t) head];

            // Instant attack, one-pole release, in double: in float the release
            // step near unity falls below one ulp and stalls short of m.
            if ((double) mv < env)
                env = mv;
            else
                env = env * coef + (1.0 - coef) * mv;

            // Moving average over the last W envelope values.
            const float stored = (float) env;
            const int leaving = slot - w < 0 ? slot - w + n : slot - w;
            sum += (double) stored - (double) gainRing[(size_t) leaving];
            gainRing[(size_t) slot] = stored;
            sums[i] = sum;
        }

        // The delay lines in runs that do not wrap. Rounding in the gain must
        // not lift a sample over a brick wall: when on, outputs are held to
        // the ceiling (off, the infinite bounds leave them alone).
        const float lo = on ? -limit : -std::numeric_limits<float>::infinity();
        const float hi = on ? limit : std::numeric_limits<float>::infinity();
        const Floats loV = Floats {} + lo, hiV = Floats {} + hi, zero {}, one = Floats {} + 1.0f;
        Floats outPeakV {}, reductionV {};
        float* outL = left + start;
        float* outR = right != nullptr ? right + start : nullptr;
        for (int i = 0; i < m;)
        {
            const int run = juce::jmin (m - i, n - pos);
            float* lineL = delayLeft.data() + pos;
            float* lineR = delayRight.data() + pos;
            int k = 0;
            for (; k + 4 <= run; k += 4)
            {
                const int j = i + k;
                const Doubles early = Doubles { sums[j], sums[j + 1] } / windowLength;
                const Doubles late = Doubles { sums[j + 2], sums[j + 3] } / windowLength;
                const FloatPair e = __builtin_convertvector (early, FloatPair), l2 = __builtin_convertvector (late, FloatPair);
                const Floats gain = limitLanes (zero, one, Floats { e[0], e[1], l2[0], l2[1] });

                const Floats l = limitLanes (loV, hiV, loadFloats (lineL + k) * gain);
                storeFloats (lineL + k, loadFloats (xs + j));
                storeFloats (outL + j, l);
                Floats outPeak = absLanes (l);
                if (outR != nullptr)
                {
                    const Floats r = limitLanes (loV, hiV, loadFloats (lineR + k) * gain);
                    storeFloats (lineR + k, loadFloats (ys + j));
                    storeFloats (outR + j, r);
                    outPeak = maxLanes (outPeak, absLanes (r));
                }
                outPeakV = maxLanes (outPeakV, outPeak);
                reductionV = maxLanes (reductionV, one - gain);
            }
            for (; k < run; ++k)
            {
                const int j = i + k;
                const float gain = juce::jlimit (0.0f, 1.0f, (float) (sums[j] / windowLength));

                const float l = juce::jlimit (lo, hi, lineL[k] * gain);
                lineL[k] = xs[j];
                outL[j] = l;
                float outPeak = std::abs (l);
                if (outR != nullptr)
                {
                    const float r = juce::jlimit (lo, hi, lineR[k] * gain);
                    lineR[k] = ys[j];
                    outR[j] = r;
                    outPeak = juce::jmax (outPeak, std::abs (r));
                }
                outPeakBlock = juce::jmax (outPeakBlock, outPeak);
                reductionBlock = juce::jmax (reductionBlock, 1.0f - gain);
            }
            i += run;
            pos += run;
            if (pos == n)
                pos = 0;
        }
        outPeakBlock = juce::jmax (outPeakBlock, largestLane (outPeakV));
        reductionBlock = juce::jmax (reductionBlock, largestLane (reductionV));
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
