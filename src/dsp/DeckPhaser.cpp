#include "dsp/DeckPhaser.h"

#include "dsp/FastMath.h"

#include <algorithm>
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

// Four LFO points at a time worked out in double, or eight where the
// processor has the widest registers.
using Floats = float __attribute__ ((vector_size (16)));
using Doubles = double __attribute__ ((vector_size (32)));
using Floats8 = float __attribute__ ((vector_size (32)));
using Doubles8 = double __attribute__ ((vector_size (64)));

// Sine and cosine as Taylor series: on |x| <= pi the tail is below 1e-12, so
// rounded to float they give what the float library calls give.
// (Results go out through references: wide vectors passed by value would
// depend on the instruction set the callers were built for.) Each works on
// G vectors side by side, so that their chains of steps overlap.
template <int G, typename D>
[[gnu::always_inline]] inline void sineSeries (const D* x, D* result) noexcept
{
    D x2[std::size_t (G)], h[std::size_t (G)];
    for (int g = 0; g < G; ++g)
    {
        x2[g] = x[g] * x[g];
        h[g] = D {} + 1.0;
    }
#pragma GCC unroll 16
    for (int k = 23; k >= 3; k -= 2)
        for (int g = 0; g < G; ++g)
            h[g] = 1.0 - x2[g] * (1.0 / (double) (k * (k - 1))) * h[g];
    for (int g = 0; g < G; ++g)
        result[g] = x[g] * h[g];
}

template <int G, typename D>
[[gnu::always_inline]] inline void cosineSeries (const D* x, D* result) noexcept
{
    D x2[std::size_t (G)], h[std::size_t (G)];
    for (int g = 0; g < G; ++g)
    {
        x2[g] = x[g] * x[g];
        h[g] = D {} + 1.0;
    }
#pragma GCC unroll 16
    for (int k = 24; k >= 2; k -= 2)
        for (int g = 0; g < G; ++g)
            h[g] = 1.0 - x2[g] * (1.0 / (double) (k * (k - 1))) * h[g];
    for (int g = 0; g < G; ++g)
        result[g] = h[g];
}

// 2^v for v in [0, 4.13]: e^(v ln2 / 4) by its series, squared twice.
template <int G, typename D>
[[gnu::always_inline]] inline void powerOfTwo (const D* v, D* result) noexcept
{
    D x[std::size_t (G)], sum[std::size_t (G)];
    for (int g = 0; g < G; ++g)
    {
        x[g] = v[g] * (0.69314718055994531 / 4.0);
        sum[g] = D {} + 1.0;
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

template <typename F>
[[gnu::always_inline]] inline F limit (float low, float high, F v) noexcept
{
    v = v < low ? F {} + low : v;
    return high < v ? F {} + high : v;
}

// The all-pass coefficients for G vectors of LFO phases, in place, each
// point with its own sample rate: the sweep spans 200 Hz to 200 x 2^4.13 Hz
// on a sine. Each step rounds to float where the float library functions would.
template <int G, typename F, typename D>
[[gnu::always_inline]] inline void coefficientsOver (float* phases, const float* rates) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int width = (int) (sizeof (F) / sizeof (float));
    D wide[std::size_t (G)], sine[std::size_t (G)], cosine[std::size_t (G)];
    for (int g = 0; g < G; ++g)
    {
        F phase;
        std::memcpy (&phase, phases + g * width, sizeof (phase));
        phase = phase >= 1.0f ? phase - 1.0f : phase;
        // sin x = -sin (x - pi), with x - pi inside the series' range.
        wide[g] = __builtin_convertvector (6.2832f * phase, D) - pi;
    }
    sineSeries<G> (wide, sine);
    for (int g = 0; g < G; ++g)
    {
        const F octaves = 4.13f * (0.5f + 0.5f * __builtin_convertvector (-sine[g], F));
        sine[g] = __builtin_convertvector (octaves, D);
    }
    powerOfTwo<G> (sine, wide);
    for (int g = 0; g < G; ++g)
    {
        F fs;
        std::memcpy (&fs, rates + g * width, sizeof (fs));
        const F f = limit (20.0f, 18000.0f, 200.0f * __builtin_convertvector (wide[g], F));
        wide[g] = __builtin_convertvector (juce::MathConstants<float>::pi * f / fs, D);
    }
    sineSeries<G> (wide, sine);
    cosineSeries<G> (wide, cosine);
    for (int g = 0; g < G; ++g)
    {
        const F t = __builtin_convertvector (sine[g] / cosine[g], F);
        const F a = limit (-0.95f, 0.95f, (t - 1.0f) / (t + 1.0f));
        std::memcpy (phases + g * width, &a, sizeof (a));
    }
}

template <int G, int maxG, typename F, typename D>
[[gnu::always_inline]] inline void coefficientsBatch (int g, float* phases, const float* rates) noexcept
{
    if constexpr (G <= maxG)
    {
        if (g == G)
            coefficientsOver<G, F, D> (phases, rates);
        else
            coefficientsBatch<G + 1, maxG, F, D> (g, phases, rates);
    }
}

// Every point in batches of at most maxG vectors, the batches as even as
// they can be: each batch's series are chains of steps, so a short batch
// left over costs nearly as long as a full one.
template <int maxG, typename F, typename D>
[[gnu::always_inline]] inline void coefficientsOverAll (float* phases, const float* rates, int vectors) noexcept
{
    constexpr int width = (int) (sizeof (F) / sizeof (float));
    while (vectors > 0)
    {
        const int batches = (vectors + maxG - 1) / maxG;
        const int g = (vectors + batches - 1) / batches;
        coefficientsBatch<1, maxG, F, D> (g, phases, rates);
        phases += g * width;
        rates += g * width;
        vectors -= g;
    }
}

void coefficientsNarrow (float* phases, const float* rates, int count) noexcept
{
    coefficientsOverAll<2, Floats, Doubles> (phases, rates, (count + 3) / 4);
}

// The same where the processor has the wider registers: each double vector
// is one instruction instead of two. Without fused multiply-adds, so every
// lane rounds as before.
__attribute__ ((target ("avx2"))) void coefficientsWide (float* phases, const float* rates, int count) noexcept
{
    coefficientsOverAll<4, Floats, Doubles> (phases, rates, (count + 3) / 4);
}

// Eight points to a vector where the widest registers exist; contraction
// into fused multiply-adds stays off, as they would round differently.
__attribute__ ((target ("avx512f"), optimize ("fp-contract=off"))) void coefficientsWidest (float* phases, const float* rates,
                                                                                          int count) noexcept
{
    coefficientsOverAll<5, Floats8, Doubles8> (phases, rates, (count + 7) / 8);
}

const bool wideVectors = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

const bool widestVectors = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") != 0;
}();

// The coefficients for count points in place; the buffers hold whole vectors
// of eight past count.
void coefficientsAt (float* phases, const float* rates, int count) noexcept
{
    if (widestVectors)
        coefficientsWidest (phases, rates, count);
    else if (wideVectors)
        coefficientsWide (phases, rates, count);
    else
        coefficientsNarrow (phases, rates, count);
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
int segmentPhases (DeckPhaser* const* p, const float* increments, float* const* points, int segment,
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
    // Both decks' points one after the other, so that they fill whole
    // vectors, with each point's sample rate beside it; room for a vector's
    // worth past the last.
    constexpr int mostPoints = 2 * (stepsAhead + 1);
    alignas (32) float points[2 * mostPoints + 8];
    alignas (32) float rates[2 * mostPoints + 8];
    for (int segment = 0; segment < n; segment += coefficientStep * stepsAhead)
    {
        const int segmentLength = juce::jmin (coefficientStep * stepsAhead, n - segment);
        const int steps = (segmentLength + coefficientStep - 1) / coefficientStep;
        // Both decks' phases first, then all their coefficients in one go.
        const int perDeck = 2 * steps + (segment == 0 ? 2 : 0);
        float* const deckPoints[2] = { points, points + perDeck };
        const int count = segmentPhases<decks> (p, increments, deckPoints, segment, segmentLength, steps);
        const int total = decks * count;
        for (int d = 0; d < decks; ++d)
            std::fill (rates + d * count, rates + (d + 1) * count, (float) p[d]->sampleRate);
        for (int i = total; i < total + 8; ++i)
        {
            points[i] = 0.0f;
            rates[i] = rates[0];
        }
        coefficientsAt (points, rates, total);
        const float* ends[2] = {};
        for (int d = 0; d < decks; ++d)
            ends[d] = deckPoints[d] + (segment == 0 ? 2 : 0);
        if (segment == 0)
            for (int d = 0; d < decks; ++d)
            {
                from[2 * d] = deckPoints[d][0];
                from[2 * d + 1] = deckPoints[d][1];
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
