#include "dsp/DeckPhaser.h"

#include "dsp/FastMath.h"

#include <cmath>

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

// The all-pass coefficient for an LFO phase: the sweep spans 200 Hz to
// 200 x 2^4.13 Hz on a sine.
float coefficientAt (float phase, float fs) noexcept
{
    if (phase >= 1.0f)
        phase -= 1.0f;
    float f = 200.0f * std::exp2 (4.13f * (0.5f + 0.5f * std::sin (6.2832f * phase)));
    f = juce::jlimit (20.0f, 18000.0f, f);
    const float t = std::tan (juce::MathConstants<float>::pi * f / fs);
    return juce::jlimit (-0.95f, 0.95f, (t - 1.0f) / (t + 1.0f));
}

// The LFO moves the coefficients smoothly (3 Hz at most): they are worked out
// exactly every few samples and followed in straight lines between.
constexpr int coefficientStep = 8;
// Steps whose coefficients are worked out ahead of the samples in one go, so
// the library calls stay out of the per-sample loop.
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
        // last multiply-add waits on this sample's input, not eight of them.
        Pair b[8], power[8];
        b[0] = st.x0 - a * st.y[0];
        power[0] = a;
        for (int s = 1; s < 8; ++s)
        {
            b[s] = (st.y[s - 1] - a * st.y[s]) + a * b[s - 1];
            power[s] = power[s - 1] * a;
        }
        const Pair u0 = input + st.feedback * st.fb;
        st.x0 = u0;
        for (int s = 0; s < 8; ++s)
            st.y[s] = b[s] + power[s] * u0;
        const Pair u = st.y[7];
        st.leak = st.leak * 0.999f + (u - st.prev);
        st.prev = u;
        st.fb = vxm::fastTanhLanes (st.leak);
        const Pair out = input * dry + u * wet;
        left[i] = out[0];
        if (stereo)
            right[i] = out[1];
    }
}
} // namespace

void DeckPhaser::process (juce::dsp::AudioBlock<float> block) noexcept
{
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

    Pair from {}, ends[stepsAhead];
    for (int segment = 0; segment < n; segment += coefficientStep * stepsAhead)
    {
        const int segmentLength = juce::jmin (coefficientStep * stepsAhead, n - segment);
        const int steps = (segmentLength + coefficientStep - 1) / coefficientStep;

        // The LFO first: each step's end coefficients, and the phase moved
        // on sample by sample as before.
        for (int k = 0; k < steps; ++k)
        {
            if (segment == 0 && k == 0)
                from = Pair { coefficientAt (lfoPhase, fs), coefficientAt (lfoPhase + 0.25f, fs) };
            const float ahead = lfoPhase + (float) coefficientStep * increment;
            const float wrapped = ahead - std::floor (ahead);
            ends[k] = Pair { coefficientAt (wrapped, fs), coefficientAt (wrapped + 0.25f, fs) };
            const int len = juce::jmin (coefficientStep, segmentLength - k * coefficientStep);
            for (int w = 0; w < len; ++w)
            {
                lfoPhase += increment;
                if (lfoPhase >= 1.0f)
                    lfoPhase -= 1.0f;
            }
        }

        for (int k = 0; k < steps; ++k)
        {
            const int start = segment + k * coefficientStep;
            const int len = juce::jmin (coefficientStep, n - start);
            if (numChannels == 2)
                runStep<true> (st, left, right, start, len, from, ends[k], target, fadeStep);
            else if (numChannels == 1)
                runStep<false> (st, left, nullptr, start, len, from, ends[k], target, fadeStep);
            else
                for (int w = 0; w < len; ++w)
                {
                    st.mix = st.mix < target ? juce::jmin (target, st.mix + fadeStep) : juce::jmax (target, st.mix - fadeStep);
                    st.feedback += (0.72f - st.feedback) * 0.001f;
                }
            from = ends[k];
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
