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
[[gnu::always_inline]] inline void sineSeries (const Doubles& x, Doubles& result) noexcept
{
    const Doubles x2 = x * x;
    Doubles h = Doubles {} + 1.0;
#pragma GCC unroll 16
    for (int k = 23; k >= 3; k -= 2)
        h = 1.0 - x2 * (1.0 / (double) (k * (k - 1))) * h;
    result = x * h;
}

[[gnu::always_inline]] inline void cosineSeries (const Doubles& x, Doubles& result) noexcept
{
    const Doubles x2 = x * x;
    Doubles h = Doubles {} + 1.0;
#pragma GCC unroll 16
    for (int k = 24; k >= 2; k -= 2)
        h = 1.0 - x2 * (1.0 / (double) (k * (k - 1))) * h;
    result = h;
}

// 2^v for v in [0, 4.13]: e^(v ln2 / 4) by its series, squared twice.
[[gnu::always_inline]] inline void powerOfTwo (const Doubles& v, Doubles& result) noexcept
{
    const Doubles x = v * (0.69314718055994531 / 4.0);
    Doubles sum = Doubles {} + 1.0;
#pragma GCC unroll 16
    for (int k = 14; k >= 1; --k)
        sum = 1.0 + sum * x * (1.0 / (double) k);
    sum *= sum;
    result = sum * sum;
}

[[gnu::always_inline]] inline Floats limit (float low, float high, Floats v) noexcept
{
    v = v < low ? Floats {} + low : v;
    return high < v ? Floats {} + high : v;
}

// The all-pass coefficients for LFO phases, in place, four at a time (count
// rounded up): the sweep spans 200 Hz to 200 x 2^4.13 Hz on a sine. Each step
// rounds to float where the float library functions would.
[[gnu::always_inline]] inline void coefficientsOver (float* phases, int count, float fs) noexcept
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

void coefficientsNarrow (float* phases, int count, float fs) noexcept { coefficientsOver (phases, count, fs); }

// The same where the processor has the wider registers: each double vector
// is one instruction instead of two. Without fused multiply-adds, so every
// lane rounds as before.
__attribute__ ((target ("avx2"))) void coefficientsWide (float* phases, int count, float fs) noexcept
{
    coefficientsOver (phases, count, fs);
}

const bool wideVectors = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

void coefficientsAt (float* phases, int count, float fs) noexcept
{
    if (wideVectors)
        coefficientsWide (phases, count, fs);
    else
        coefficientsNarrow (phases, count, fs);
}

// The LFO moves the coefficients smoothly (3 Hz at most): they are worked out
// exactly every few samples and followed in straight lines between.
constexpr int coefficientStep = 8;
// Steps whose coefficients are worked out ahead of the samples in one go.
constexpr int stepsAhead = 64;

// Everything the per-sample loop carries, in registers rather than members
// the output pointers might alias. One deck takes lanes 0 and 1 (left,
// right); a second deck run beside it takes lanes 2 and 3. Its fade and
// feedback are per lane, so each deck's lanes do exactly its own arithmetic.
struct Lanes
{
    Pair y[8], x0, fb, prev, leak, mix, feedback, target, fadeStep;
};

// The fade towards the target: jmin (target, mix + step) on the way up,
// jmax (target, mix - step) on the way down, lane by lane.
inline Pair fadeTowards (Pair mix, Pair target, Pair step) noexcept
{
    const Pair up = mix + step, down = mix - step;
    const Pair rising = up < target ? up : target;
    const Pair falling = target < down ? down : target;
    return mix < target ? rising : falling;
}

// The feedback's soft limit; while a deck's leak stays small the series alone
// does, chosen deck by deck as a deck alone chooses.
template <int decks>
inline Pair limitFeedback (Pair leak) noexcept
{
    const auto small = (Pair) ((decltype (leak < leak)) leak & 0x7fffffff) < 0.3f;
    const bool first = small[0] != 0 && small[1] != 0;
    if constexpr (decks == 1)
        return first ? vxm::tanhSeriesLanes (leak) : vxm::fastTanhLanes (leak);
    else
    {
        const bool second = small[2] != 0 && small[3] != 0;
        if (first && second)
            return vxm::tanhSeriesLanes (leak);
        if (! first && ! second)
            return vxm::fastTanhLanes (leak);
        const Pair series = vxm::tanhSeriesLanes (leak), full = vxm::fastTanhLanes (leak);
        return first ? Pair { series[0], series[1], full[2], full[3] } : Pair { full[0], full[1], series[2], series[3] };
    }
}

// One run of samples sharing a pair of coefficient end points. The right side
// runs a quarter cycle ahead of the left. io holds left and right of each
// deck (null where a deck has no such channel).
template <int decks, bool everyChannel>
void runStep (Lanes& st, float* const* io, int start, int len, Pair from, Pair to) noexcept
{
    for (int w = 0; w < len; ++w)
    {
        const int i = start + w;
        st.mix = fadeTowards (st.mix, st.target, st.fadeStep);
        const float along = (float) w / (float) coefficientStep;
        st.feedback += (0.72f - st.feedback) * 0.001f;
        const Pair wet = st.mix * 0.45f;
        const Pair dry = 1.0f - wet;

        const Pair a = from + (to - from) * along;
        Pair input {};
        for (int l = 0; l < 2 * decks; ++l)
            if (everyChannel || io[l] != nullptr)
                input[l] = io[l][i];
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
        st.fb = limitFeedback<decks> (st.leak);
        const Pair out = input * dry + u * wet;
        for (int l = 0; l < 2 * decks; ++l)
            if (everyChannel || io[l] != nullptr)
                io[l][i] = out[l];
    }
}

// A deck's LFO over one segment of steps: the phases at each step's end (and
// at the block's start), the phase moved on sample by sample; then their
// coefficients, left and right side by side. Gives the steps' end points.
const float* segmentCoefficients (DeckPhaser& p, float increment, float* points, int segment, int segmentLength,
                                  int steps) noexcept
{
    const float fs = (float) p.sampleRate;
    int count = 0;
    if (segment == 0)
    {
        points[count++] = p.lfoPhase;
        points[count++] = p.lfoPhase + 0.25f;
    }
    for (int k = 0; k < steps; ++k)
    {
        const float ahead = p.lfoPhase + (float) coefficientStep * increment;
        const float wrapped = ahead - std::floor (ahead);
        points[count++] = wrapped;
        points[count++] = wrapped + 0.25f;
        const int len = juce::jmin (coefficientStep, segmentLength - k * coefficientStep);
        for (int w = 0; w < len; ++w)
        {
            p.lfoPhase += increment;
            if (p.lfoPhase >= 1.0f)
                p.lfoPhase -= 1.0f;
        }
    }
    coefficientsAt (points, count, fs);
    return points + (segment == 0 ? 2 : 0);
}

// Whether the phaser sounds this block; a silent one is left as it is.
bool sounds (DeckPhaser& p) noexcept
{
    const float target = (p.on.load() || p.hold.load()) ? 1.0f : 0.0f;
    if (target == 0.0f && p.mix <= 0.0001f)
    {
        p.mix = 0.0f;
        return false;
    }
    return true;
}

// The state of up to two decks into lanes and back.
void loadLanes (Lanes& st, DeckPhaser* const* p, int decks) noexcept
{
    st = Lanes {};
    for (int d = 0; d < decks; ++d)
    {
        const DeckPhaser& q = *p[d];
        const float fs = (float) q.sampleRate;
        for (int c = 0; c < 2; ++c)
        {
            const int l = 2 * d + c;
            for (int s = 0; s < 8; ++s)
                st.y[s][l] = q.yState[c][s];
            st.x0[l] = q.xState[c][0];
            st.fb[l] = q.fbSample[c];
            st.prev[l] = q.prevOut[c];
            st.leak[l] = q.leakState[c];
            st.mix[l] = q.mix;
            st.feedback[l] = q.feedback;
            st.target[l] = (q.on.load() || q.hold.load()) ? 1.0f : 0.0f;
            st.fadeStep[l] = 1.0f / (0.04f * fs);
        }
    }
}

void storeLanes (const Lanes& st, DeckPhaser* const* p, const int* channels, int decks) noexcept
{
    for (int d = 0; d < decks; ++d)
    {
        DeckPhaser& q = *p[d];
        q.mix = st.mix[2 * d];
        q.feedback = st.feedback[2 * d];
        for (int c = 0; c < channels[d]; ++c)
        {
            const int l = 2 * d + c;
            q.xState[c][0] = st.x0[l];
            for (int s = 0; s < 8; ++s)
            {
                q.yState[c][s] = st.y[s][l];
                if (s > 0)
                    q.xState[c][s] = st.y[s - 1][l];
            }
            q.fbSample[c] = st.fb[l];
            q.prevOut[c] = st.prev[l];
            q.leakState[c] = st.leak[l];
        }
    }
}

// One deck, or two decks of the same block length side by side.
template <int decks>
void render (DeckPhaser* const* p, const juce::dsp::AudioBlock<float>* blocks) noexcept
{
    const int n = (int) blocks[0].getNumSamples();
    int channels[2] = {};
    float* io[4] = {};
    for (int d = 0; d < decks; ++d)
    {
        channels[d] = juce::jmin (2, (int) blocks[d].getNumChannels());
        for (int c = 0; c < channels[d]; ++c)
            io[2 * d + c] = blocks[d].getChannelPointer ((size_t) c);
    }

    bool everyChannel = true;
    float increments[2] = {};
    for (int d = 0; d < decks; ++d)
    {
        everyChannel = everyChannel && channels[d] == 2;
        increments[d] = juce::jlimit (0.1f, 3.0f, p[d]->rate.load()) / (float) p[d]->sampleRate;
    }

    Lanes st;
    loadLanes (st, p, decks);

    Pair from {};
    float points[2][2 * (stepsAhead + 1) + 2] {};
    for (int segment = 0; segment < n; segment += coefficientStep * stepsAhead)
    {
        const int segmentLength = juce::jmin (coefficientStep * stepsAhead, n - segment);
        const int steps = (segmentLength + coefficientStep - 1) / coefficientStep;
        const float* ends[2] = {};
        for (int d = 0; d < decks; ++d)
        {
            ends[d] = segmentCoefficients (*p[d], increments[d], points[d], segment, segmentLength, steps);
            if (segment == 0)
            {
                from[2 * d] = points[d][0];
                from[2 * d + 1] = points[d][1];
            }
        }

        for (int k = 0; k < steps; ++k)
        {
            const int start = segment + k * coefficientStep;
            const int len = juce::jmin (coefficientStep, n - start);
            Pair to {};
            for (int d = 0; d < decks; ++d)
            {
                to[2 * d] = ends[d][2 * k];
                to[2 * d + 1] = ends[d][2 * k + 1];
            }
            if (everyChannel)
                runStep<decks, true> (st, io, start, len, from, to);
            else
                runStep<decks, false> (st, io, start, len, from, to);
            from = to;
        }
    }

    storeLanes (st, p, channels, decks);
}
} // namespace

void DeckPhaser::process (juce::dsp::AudioBlock<float> block) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    if (! sounds (*this))
        return;
    DeckPhaser* self[1] = { this };
    render<1> (self, &block);
}

void DeckPhaser::processPair (DeckPhaser& a, juce::dsp::AudioBlock<float> blockA, DeckPhaser& b,
                              juce::dsp::AudioBlock<float> blockB) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    const bool soundsA = sounds (a), soundsB = sounds (b);
    if (soundsA && soundsB && blockA.getNumSamples() == blockB.getNumSamples())
    {
        DeckPhaser* both[2] = { &a, &b };
        const juce::dsp::AudioBlock<float> blocks[2] = { blockA, blockB };
        render<2> (both, blocks);
        return;
    }
    if (soundsA)
        a.process (blockA);
    if (soundsB)
        b.process (blockB);
}
