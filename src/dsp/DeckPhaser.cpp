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
// depend on the instruction set the callers were built for.) Each works on
// G vectors side by side, so that their chains of steps overlap.
template <int G>
[[gnu::always_inline]] inline void sineSeries (const Doubles* x, Doubles* result) noexcept
{
    Doubles x2[std::size_t (G)], h[std::size_t (G)];
    for (int g = 0; g < G; ++g)
    {
        x2[g] = x[g] * x[g];
        h[g] = Doubles {} + 1.0;
    }
#pragma GCC unroll 16
    for (int k = 23; k >= 3; k -= 2)
        for (int g = 0; g < G; ++g)
            h[g] = 1.0 - x2[g] * (1.0 / (double) (k * (k - 1))) * h[g];
    for (int g = 0; g < G; ++g)
        result[g] = x[g] * h[g];
}

template <int G>
[[gnu::always_inline]] inline void cosineSeries (const Doubles* x, Doubles* result) noexcept
{
    Doubles x2[std::size_t (G)], h[std::size_t (G)];
    for (int g = 0; g < G; ++g)
    {
        x2[g] = x[g] * x[g];
        h[g] = Doubles {} + 1.0;
    }
#pragma GCC unroll 16
    for (int k = 24; k >= 2; k -= 2)
        for (int g = 0; g < G; ++g)
            h[g] = 1.0 - x2[g] * (1.0 / (double) (k * (k - 1))) * h[g];
    for (int g = 0; g < G; ++g)
        result[g] = h[g];
}

// 2^v for v in [0, 4.13]: e^(v ln2 / 4) by its series, squared twice.
template <int G>
[[gnu::always_inline]] inline void powerOfTwo (const Doubles* v, Doubles* result) noexcept
{
    Doubles x[std::size_t (G)], sum[std::size_t (G)];
    for (int g = 0; g < G; ++g)
    {
        x[g] = v[g] * (0.69314718055994531 / 4.0);
        sum[g] = Doubles {} + 1.0;
    }
#pragma GCC unroll 16
    for (int k = 14; k >= 1; --k)
        for (int g = 0; g < G; ++g)
            sum[g] = 1.0 + sum[g] * x[g] * (1.0 / (double) k);
    for (int g = 0; g < G; ++g)
    {
        sum[g] *= sum[g];
        result[g] = sum[g] * sum[g];
    }
}

[[gnu::always_inline]] inline Floats limit (float low, float high, Floats v) noexcept
{
    v = v < low ? Floats {} + low : v;
    return high < v ? Floats {} + high : v;
}

// Four LFO phases, in place, that share a sample rate.
struct Group
{
    float* phases;
    float fs;
};

// The all-pass coefficients for G groups of LFO phases, in place: the sweep
// spans 200 Hz to 200 x 2^4.13 Hz on a sine. Each step rounds to float where
// the float library functions would.
template <int G>
[[gnu::always_inline]] inline void coefficientsOver (const Group* groups) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    Doubles wide[std::size_t (G)], sine[std::size_t (G)], cosine[std::size_t (G)];
    for (int g = 0; g < G; ++g)
    {
        Floats phase;
        std::memcpy (&phase, groups[g].phases, sizeof (phase));
        phase = phase >= 1.0f ? phase - 1.0f : phase;
        // sin x = -sin (x - pi), with x - pi inside the series' range.
        wide[g] = __builtin_convertvector (6.2832f * phase, Doubles) - pi;
    }
    sineSeries<G> (wide, sine);
    for (int g = 0; g < G; ++g)
    {
        const Floats octaves = 4.13f * (0.5f + 0.5f * __builtin_convertvector (-sine[g], Floats));
        sine[g] = __builtin_convertvector (octaves, Doubles);
    }
    powerOfTwo<G> (sine, wide);
    for (int g = 0; g < G; ++g)
    {
        const Floats f = limit (20.0f, 18000.0f, 200.0f * __builtin_convertvector (wide[g], Floats));
        wide[g] = __builtin_convertvector (juce::MathConstants<float>::pi * f / groups[g].fs, Doubles);
    }
    sineSeries<G> (wide, sine);
    cosineSeries<G> (wide, cosine);
    for (int g = 0; g < G; ++g)
    {
        const Floats t = __builtin_convertvector (sine[g] / cosine[g], Floats);
        const Floats a = limit (-0.95f, 0.95f, (t - 1.0f) / (t + 1.0f));
        std::memcpy (groups[g].phases, &a, sizeof (a));
    }
}

template <int G>
[[gnu::always_inline]] inline void coefficientsOverAll (const Group* groups, int count) noexcept
{
    int j = 0;
    for (; j + G <= count; j += G)
        coefficientsOver<G> (groups + j);
    for (; j < count; ++j)
        coefficientsOver<1> (groups + j);
}

void coefficientsNarrow (const Group* groups, int count) noexcept { coefficientsOverAll<2> (groups, count); }

// The same where the processor has the wider registers: each double vector
// is one instruction instead of two. Without fused multiply-adds, so every
// lane rounds as before.
__attribute__ ((target ("avx2"))) void coefficientsWide (const Group* groups, int count) noexcept
{
    coefficientsOverAll<4> (groups, count);
}

const bool wideVectors = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

void coefficientsAt (const Group* groups, int count) noexcept
{
    if (wideVectors)
        coefficientsWide (groups, count);
    else
        coefficientsNarrow (groups, count);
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
    // One bit per lane, read in one step rather than lane by lane.
    const auto small = (Pair) ((decltype (leak < leak)) leak & 0x7fffffff) < 0.3f;
    const int bits = __builtin_ia32_movmskps ((Pair) small);
    const bool first = (bits & 3) == 3;
    if constexpr (decks == 1)
        return first ? vxm::tanhSeriesLanes (leak) : vxm::fastTanhLanes (leak);
    else
    {
        const bool second = (bits & 12) == 12;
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
// Steady: every fade has reached its target and the feedback has settled,
// so both stay as they are for the whole block.
template <int decks, bool everyChannel, bool steady>
void runStep (Lanes& st, float* const* io, int start, int len, Pair from, Pair to) noexcept
{
    Pair wet = st.mix * 0.45f;
    Pair dry = 1.0f - wet;
    for (int w = 0; w < len; ++w)
    {
        const int i = start + w;
        const float along = (float) w / (float) coefficientStep;
        if constexpr (! steady)
        {
            st.mix = fadeTowards (st.mix, st.target, st.fadeStep);
            st.feedback += (0.72f - st.feedback) * 0.001f;
            wet = st.mix * 0.45f;
            dry = 1.0f - wet;
        }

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

// The decks' LFOs over one segment of steps: the phases at each step's end
// (and at the block's start), the phases moved on sample by sample (the
// decks' chains of additions side by side), left and right next to each
// other. Gives how many points each deck has; their coefficients follow.
template <int decks>
int segmentPhases (DeckPhaser* const* p, const float* increments, float (*points)[2 * (stepsAhead + 1) + 2], int segment,
                   int segmentLength, int steps) noexcept
{
    int count = 0;
    float phase[std::size_t (decks)];
    for (int d = 0; d < decks; ++d)
    {
        phase[d] = p[d]->lfoPhase;
        if (segment == 0)
        {
            points[d][0] = phase[d];
            points[d][1] = phase[d] + 0.25f;
        }
    }
    if (segment == 0)
        count = 2;
    for (int k = 0; k < steps; ++k)
    {
        for (int d = 0; d < decks; ++d)
        {
            const float ahead = phase[d] + (float) coefficientStep * increments[d];
            const float wrapped = ahead - std::floor (ahead);
            points[d][count] = wrapped;
            points[d][count + 1] = wrapped + 0.25f;
        }
        count += 2;
        const int len = juce::jmin (coefficientStep, segmentLength - k * coefficientStep);
        for (int w = 0; w < len; ++w)
            for (int d = 0; d < decks; ++d)
            {
                phase[d] += increments[d];
                if (phase[d] >= 1.0f)
                    phase[d] -= 1.0f;
            }
    }
    for (int d = 0; d < decks; ++d)
        p[d]->lfoPhase = phase[d];
    return count;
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
    bool steady = true;
    for (int l = 0; l < 2 * decks; ++l)
        steady = steady && st.mix[l] == st.target[l] && st.feedback[l] + (0.72f - st.feedback[l]) * 0.001f == st.feedback[l];

    Pair from {};
    alignas (16) float points[2][2 * (stepsAhead + 1) + 2] {};
    for (int segment = 0; segment < n; segment += coefficientStep * stepsAhead)
    {
        const int segmentLength = juce::jmin (coefficientStep * stepsAhead, n - segment);
        const int steps = (segmentLength + coefficientStep - 1) / coefficientStep;
        // Both decks' phases first, then all their coefficients in one go.
        const float* ends[2] = {};
        Group groups[2 * ((2 * (stepsAhead + 1) + 3) / 4)];
        int groupCount = 0;
        const int count = segmentPhases<decks> (p, increments, points, segment, segmentLength, steps);
        for (int d = 0; d < decks; ++d)
        {
            for (int i = 0; i < count; i += 4)
                groups[groupCount++] = Group { points[d] + i, (float) p[d]->sampleRate };
            ends[d] = points[d] + (segment == 0 ? 2 : 0);
        }
        coefficientsAt (groups, groupCount);
        if (segment == 0)
            for (int d = 0; d < decks; ++d)
            {
                from[2 * d] = points[d][0];
                from[2 * d + 1] = points[d][1];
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
            if (everyChannel && steady)
                runStep<decks, true, true> (st, io, start, len, from, to);
            else if (everyChannel)
                runStep<decks, true, false> (st, io, start, len, from, to);
            else if (steady)
                runStep<decks, false, true> (st, io, start, len, from, to);
            else
                runStep<decks, false, false> (st, io, start, len, from, to);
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
