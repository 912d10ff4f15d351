#include "dsp/DeckPhaser.h"

#include "dsp/FastMath.h"

#include <cmath>
#include <cstring>

void DeckPhaser::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    lfoPhase = 0.0f;
    feedback = 0.0f;
    mix = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        for (int s = 0; s < 8; ++s)
            xState[c][s] = yState[c][s] = 0.0f;
        fbSample[c] = prevOut[c] = leakState[c] = 0.0f;
    }
}

namespace
{
// Both sides run side by side in the first two lanes of a register (a full
// one: two-lane vectors make the compiler shuffle them through integer registers).
using Pair = float __attribute__ ((vector_size (16)));

// Four LFO points at a time, worked out in double.
using Floats = float __attribute__ ((vector_size (16)));
using Doubles = double __attribute__ ((vector_size (32)));

// Sine and cosine as Taylor series: on |x| <= pi the tail is below 1e-12, so
// rounded to float they give what the float library calls give.
// (Results go out through references: wide vectors passed by value would
// depend on the instruction set the callers were built for.)
void sineSeries (const Doubles& x, Doubles& result) noexcept
{
    const Doubles x2 = x * x;
    Doubles h = Doubles {} + 1.0;
#pragma GCC unroll 16
    for (int k = 23; k >= 3; k -= 2)
        h = 1.0 - x2 * (1.0 / (double) (k * (k - 1))) * h;
    result = x * h;
}

void cosineSeries (const Doubles& x, Doubles& result) noexcept
{
    const Doubles x2 = x * x;
    Doubles h = Doubles {} + 1.0;
#pragma GCC unroll 16
    for (int k = 24; k >= 2; k -= 2)
        h = 1.0 - x2 * (1.0 / (double) (k * (k - 1))) * h;
    result = h;
}

// 2^v for v in [0, 4.13]: e^(v ln2 / 4) by its series, squared twice.
void powerOfTwo (const Doubles& v, Doubles& result) noexcept
{
    const Doubles x = v * (0.69314718055994531 / 4.0);
    Doubles sum = Doubles {} + 1.0;
#pragma GCC unroll 16
    for (int k = 14; k >= 1; --k)
        sum = 1.0 + sum * x * (1.0 / (double) k);
    sum *= sum;
    result = sum * sum;
}

Floats limit (float low, float high, Floats v) noexcept
{
    v = v < low ? Floats {} + low : v;
    return high < v ? Floats {} + high : v;
}

// The all-pass coefficients for LFO phases, in place, four at a time (count
// rounded up): the sweep spans 200 Hz to 200 x 2^4.13 Hz on a sine. Each step
// rounds to float where the float library functions would.
void coefficientsAt (float* phases, int count, float fs) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    for (int i = 0; i < count; i += 4)
    {
        Floats phase;
        std::memcpy (&phase, phases + i, sizeof (phase));
        phase = phase >= 1.0f ? phase - 1.0f : phase;
        // sin x = -sin (x - pi), with x - pi inside the series' range.
        Doubles wide, sine, cosine;
        sineSeries (__builtin_convertvector (6.2832f * phase, Doubles) - pi, sine);
        const Floats octaves = 4.13f * (0.5f + 0.5f * __builtin_convertvector (-sine, Floats));
        powerOfTwo (__builtin_convertvector (octaves, Doubles), wide);
        const Floats f = limit (20.0f, 18000.0f, 200.0f * __builtin_convertvector (wide, Floats));
        const Doubles angle = __builtin_convertvector (juce::MathConstants<float>::pi * f / fs, Doubles);
        sineSeries (angle, sine);
        cosineSeries (angle, cosine);
        const Floats t = __builtin_convertvector (sine / cosine, Floats);
        const Floats a = limit (-0.95f, 0.95f, (t - 1.0f) / (t + 1.0f));
        std::memcpy (phases + i, &a, sizeof (a));
    }
}

// The LFO moves the coefficients smoothly (3 Hz at most): they are worked out
// exactly every few samples and followed in straight lines between.
constexpr int coefficientStep = 8;
// Steps whose coefficients are worked out ahead of the samples in one go.
constexpr int stepsAhead = 64;

// Everything the per-sample loop carries, in registers rather than members
// the output pointers might alias.
struct Lanes
{
    Pair y[8], x0, fb, prev, leak;
    float mix, feedback;
};

// One run of samples sharing a pair of coefficient end points. The right side
// runs a quarter cycle ahead of the left.
template <bool stereo>
void runStep (Lanes& st, float* left, float* right, int start, int len, Pair from, Pair to, float target, float fadeStep) noexcept
{
    for (int w = 0; w < len; ++w)
    {
        const int i = start + w;
        st.mix = st.mix < target ? juce::jmin (target, st.mix + fadeStep) : juce::jmax (target, st.mix - fadeStep);
        const float along = (float) w / (float) coefficientStep;
        st.feedback += (0.72f - st.feedback) * 0.001f;
        const float wet = st.mix * 0.45f;
        const float dry = 1.0f - wet;

        const Pair a = from + (to - from) * along;
        const Pair input { left[i], stereo ? right[i] : 0.0f, 0.0f, 0.0f };
        // The eight stages in closed form: stage s gives B_s + a^s u, where
        // B_s gathers what the stages held from the sample before. Only the
        // last multiply-add waits on this sample's input, not eight of them,
        // and the last stage's B is summed in pairs so it is ready in time.
        Pair t[8], b[7], power[8];
        t[0] = st.x0 - a * st.y[0];
        for (int s = 1; s < 8; ++s)
            t[s] = st.y[s - 1] - a * st.y[s];
        b[0] = t[0];
        power[0] = a;
        for (int s = 1; s < 7; ++s)
            b[s] = t[s] + a * b[s - 1];
        for (int s = 1; s < 8; ++s)
            power[s] = power[s - 1] * a;
        const Pair last = ((t[7] + a * t[6]) + power[1] * (t[5] + a * t[4]))
                          + power[3] * ((t[3] + a * t[2]) + power[1] * (t[1] + a * t[0]));

        const Pair u0 = input + st.feedback * st.fb;
        st.x0 = u0;
        for (int s = 0; s < 7; ++s)
            st.y[s] = b[s] + power[s] * u0;
        // The feedback reaches the output in one multiply-add.
        const Pair u = (last + power[7] * input) + (power[7] * st.feedback) * st.fb;
        st.y[7] = u;
        st.leak = st.leak * 0.999f + (u - st.prev);
        st.prev = u;
        // The feedback mostly stays small: the series alone does then.
        const auto small = (Pair) ((decltype (st.leak < st.leak)) st.leak & 0x7fffffff) < 0.3f;
        st.fb = small[0] != 0 && small[1] != 0 ? vxm::tanhSeriesLanes (st.leak) : vxm::fastTanhLanes (st.leak);
        const Pair out = input * dry + u * wet;
        left[i] = out[0];
        if (stereo)
            right[i] = out[1];
    }
}
} // namespace

void DeckPhaser::process (juce::dsp::AudioBlock<float> block) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    const float target = (on.load() || hold.load()) ? 1.0f : 0.0f;
    if (target == 0.0f && mix <= 0.0001f)
    {
        mix = 0.0f;
        return;
    }

    const float fs = (float) sampleRate;
    const float increment = juce::jlimit (0.1f, 3.0f, rate.load()) / fs;
    const float fadeStep = 1.0f / (0.04f * fs);
    const int n = (int) block.getNumSamples();
    const int numChannels = juce::jmin (2, (int) block.getNumChannels());
    float* left = numChannels > 0 ? block.getChannelPointer (0) : nullptr;
    float* right = numChannels > 1 ? block.getChannelPointer (1) : nullptr;

    Lanes st;
    for (int s = 0; s < 8; ++s)
        st.y[s] = Pair { yState[0][s], yState[1][s] };
    st.x0 = Pair { xState[0][0], xState[1][0] };
    st.fb = Pair { fbSample[0], fbSample[1] };
    st.prev = Pair { prevOut[0], prevOut[1] };
    st.leak = Pair { leakState[0], leakState[1] };
    st.mix = mix;
    st.feedback = feedback;

    Pair from {};
    float points[2 * (stepsAhead + 1) + 2] {};
    for (int segment = 0; segment < n; segment += coefficientStep * stepsAhead)
    {
        const int segmentLength = juce::jmin (coefficientStep * stepsAhead, n - segment);
        const int steps = (segmentLength + coefficientStep - 1) / coefficientStep;

        // The LFO first: the phases at each step's end (and at the block's
        // start), the phase moved on sample by sample as before; then their
        // coefficients, left and right side by side.
        int count = 0;
        if (segment == 0)
        {
            points[count++] = lfoPhase;
            points[count++] = lfoPhase + 0.25f;
        }
        for (int k = 0; k < steps; ++k)
        {
            const float ahead = lfoPhase + (float) coefficientStep * increment;
            const float wrapped = ahead - std::floor (ahead);
            points[count++] = wrapped;
            points[count++] = wrapped + 0.25f;
            const int len = juce::jmin (coefficientStep, segmentLength - k * coefficientStep);
            for (int w = 0; w < len; ++w)
            {
                lfoPhase += increment;
                if (lfoPhase >= 1.0f)
                    lfoPhase -= 1.0f;
            }
        }
        coefficientsAt (points, count, fs);
        const float* ends = points + (segment == 0 ? 2 : 0);
        if (segment == 0)
            from = Pair { points[0], points[1] };

        for (int k = 0; k < steps; ++k)
        {
            const int start = segment + k * coefficientStep;
            const int len = juce::jmin (coefficientStep, n - start);
            if (numChannels == 2)
                runStep<true> (st, left, right, start, len, from, Pair { ends[2 * k], ends[2 * k + 1] }, target, fadeStep);
            else if (numChannels == 1)
                runStep<false> (st, left, nullptr, start, len, from, Pair { ends[2 * k], ends[2 * k + 1] }, target, fadeStep);
            else
                for (int w = 0; w < len; ++w)
                {
                    st.mix = st.mix < target ? juce::jmin (target, st.mix + fadeStep) : juce::jmax (target, st.mix - fadeStep);
                    st.feedback += (0.72f - st.feedback) * 0.001f;
                }
            from = Pair { ends[2 * k], ends[2 * k + 1] };
        }
    }

    mix = st.mix;
    feedback = st.feedback;
    for (int c = 0; c < numChannels; ++c)
    {
        xState[c][0] = st.x0[c];
        for (int s = 0; s < 8; ++s)
        {
            yState[c][s] = st.y[s][c];
            if (s > 0)
                xState[c][s] = st.y[s - 1][c];
        }
        fbSample[c] = st.fb[c];
        prevOut[c] = st.prev[c];
        leakState[c] = st.leak[c];
    }
}
