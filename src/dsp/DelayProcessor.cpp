#include "dsp/DelayProcessor.h"

#include "dsp/FastMath.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace
{
constexpr float pi = 3.1415927f;
constexpr float butterworthDamping = 1.4144272f;
constexpr float bandDamping = 1.6666666f;
constexpr double twoPi = 6.283185;
constexpr double glideCoefficient = 0.0008;
// Within this many samples the glide lands on its target.
constexpr double glideSnap = 0.001;

// Soft clipper: a rational tanh shape, flat beyond +-4.
inline float softClip (float v) noexcept
{
    if (v > 4.0f)
        return 1.0f;
    if (v < -4.0f)
        return -1.0f;
    const float v2 = v * v;
    return v * (v2 + 27.0f) / (9.0f * v2 + 27.0f);
}

inline float clampCutoff (float hz, double fs) noexcept
{
    return juce::jlimit (1.0f, (float) (0.45 * fs), hz);
}

inline float wetClip (float u) noexcept
{
    if (u > 1.2f)
        return 1.2f + 0.15f * softClip ((u - 1.2f) * 3.0f);
    if (u < -1.2f)
        return -1.2f + 0.15f * softClip ((u + 1.2f) * 3.0f);
    return u;
}

inline float echoWetClip (float u) noexcept
{
    if (u > 1.2f)
        return 1.2f + 0.15f * std::tanh ((u - 1.2f) * 3.0f);
    if (u < -1.2f)
        return -1.2f + 0.15f * std::tanh ((u + 1.2f) * 3.0f);
    return u;
}

inline void startRamp (vxm::LinearRamp& ramp, float target) noexcept
{
    if (target != ramp.getTargetValue())
        ramp.setTargetValue (target);
}

// Left and right side by side, or four samples of one channel: each lane does
// exactly the arithmetic of the one-sample code.
using Pair = float __attribute__ ((vector_size (8)));
using Quad = float __attribute__ ((vector_size (16)));

// Samples rendered from one set of read positions; bounds the stack arrays.
constexpr int chunkLength = 256;

// Four floats at any float's address; typed, so that the compiler knows
// what they can alias.
using QuadAt = float __attribute__ ((vector_size (16), aligned (4)));

template <typename V>
inline V loadV (const float* p) noexcept
{
    if constexpr (std::is_same_v<V, float>)
        return *p;
    else
        return *reinterpret_cast<const QuadAt*> (p);
}

template <typename V>
inline void storeV (float* p, V v) noexcept
{
    if constexpr (std::is_same_v<V, float>)
        *p = v;
    else
        *reinterpret_cast<QuadAt*> (p) = v;
}

inline Quad splat (float x) noexcept { return Quad {} + x; }

// a > b ? a : b and a < b ? a : b lane by lane, which is what the processor's
// minimum and maximum instructions do.
inline Quad greaterOf (Quad a, Quad b) noexcept
{
#if defined(__SSE__)
    return _mm_max_ps (a, b);
#else
    return a > b ? a : b;
#endif
}

inline Quad lesserOf (Quad a, Quad b) noexcept
{
#if defined(__SSE__)
    return _mm_min_ps (a, b);
#else
    return a < b ? a : b;
#endif
}

inline float absV (float v) noexcept { return std::abs (v); }

inline Quad absV (Quad v) noexcept
{
    using Bits = int __attribute__ ((vector_size (16)));
    return (Quad) ((Bits) v & 0x7fffffff);
}

inline float maxV (float a, float b) noexcept { return juce::jmax (a, b); }
inline Quad maxV (Quad a, Quad b) noexcept { return greaterOf (a, b); }
inline float clampV (float v, float lo, float hi) noexcept { return juce::jlimit (lo, hi, v); }

// As jlimit: below lo gives lo, above hi gives hi, anything else (NaN too) itself.
inline Quad clampV (Quad v, float lo, float hi) noexcept
{
    return lesserOf (splat (hi), greaterOf (splat (lo), v));
}
inline float softClipV (float v) noexcept { return softClip (v); }

inline Quad softClipV (Quad v) noexcept
{
    const Quad v2 = v * v;
    const Quad shaped = v * (v2 + 27.0f) / (9.0f * v2 + 27.0f);
    return v > 4.0f ? splat (1.0f) : (v < -4.0f ? splat (-1.0f) : shaped);
}

inline float wetClipV (float u) noexcept { return wetClip (u); }

inline Quad wetClipV (Quad u) noexcept
{
    const Quad over = u > 1.2f ? (u - 1.2f) * 3.0f : (u + 1.2f) * 3.0f;
    const Quad knee = 0.15f * softClipV (over);
    return u > 1.2f ? 1.2f + knee : (u < -1.2f ? -1.2f + knee : u);
}

// The feedback path after the tape filters: saturation, then the hold's soft
// ceiling, the soft limit above unity or the hard limit.
inline float tapeFeedback (float y, float fb, float a, float drive, bool saturate, bool holding) noexcept
{
    float s = fb * y;
    if (saturate && a > 0.01f)
        s = softClip (s * drive) / drive;
    if (holding)
    {
        const float mag = std::abs (s);
        if (mag > 0.75f)
            return std::copysign (0.75f + 0.2f * softClip ((mag - 0.75f) / 0.2f), s);
        return s;
    }
    if (fb > 0.99f)
        return 0.92f * std::tanh (s / 0.92f);
    return juce::jlimit (-0.98f, 0.98f, s);
}

// The same for four samples whose feedback is at most 0.99 unless holding.
inline Quad tapeFeedback (Quad y, Quad fb, Quad a, float drive, bool saturate, bool holding) noexcept
{
    Quad s = fb * y;
    if (holding)
    {
        const Quad mag = absV (s);
        const Quad ceiling = 0.75f + 0.2f * softClipV ((mag - 0.75f) / 0.2f);
        return mag > 0.75f ? (s < 0.0f ? -ceiling : ceiling) : s;
    }
    if (saturate)
        s = a > 0.01f ? softClipV (s * drive) / drive : s;
    return clampV (s, -0.98f, 0.98f);
}

// Eight samples of one channel: the four-sample arithmetic, lane by lane,
// for the processors with the wider registers.
using Oct = float __attribute__ ((vector_size (32)));
using OctMask = int __attribute__ ((vector_size (32)));

#define VXM_WIDE __attribute__ ((target ("avx2"), always_inline)) inline
VXM_WIDE Oct absV (Oct v) noexcept { return (Oct) ((OctMask) v & 0x7fffffff); }
// As the processor's maximum and minimum: the second value unless the first
// is greater (smaller).
VXM_WIDE Oct maxV (Oct a, Oct b) noexcept { return a > b ? a : b; }

VXM_WIDE Oct clampV (Oct v, float lo, float hi) noexcept
{
    const Oct low = Oct {} + lo, high = Oct {} + hi;
    const Oct raised = low > v ? low : v;
    return high < raised ? high : raised;
}

VXM_WIDE Oct softClipV (Oct v) noexcept
{
    const Oct v2 = v * v;
    const Oct shaped = v * (v2 + 27.0f) / (9.0f * v2 + 27.0f);
    return v > 4.0f ? Oct {} + 1.0f : (v < -4.0f ? Oct {} - 1.0f : shaped);
}

VXM_WIDE Oct tapeFeedback (Oct y, Oct fb, Oct a, float drive, bool saturate, bool holding) noexcept
{
    Oct s = fb * y;
    if (holding)
    {
        const Oct mag = absV (s);
        const Oct ceiling = 0.75f + 0.2f * softClipV ((mag - 0.75f) / 0.2f);
        return mag > 0.75f ? (s < 0.0f ? -ceiling : ceiling) : s;
    }
    if (saturate)
        s = a > 0.01f ? softClipV (s * drive) / drive : s;
    return clampV (s, -0.98f, 0.98f);
}

VXM_WIDE Oct loadOct (const float* p) noexcept
{
    Oct v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

VXM_WIDE void storeOct (float* p, Oct v) noexcept { std::memcpy (p, &v, sizeof (v)); }
#undef VXM_WIDE

// What a run's feedback pass reads and writes.
struct FeedbackRun
{
    const float* feedbacks;
    const float* gains;
    const float* mixes;
    const float* outputs;
    float* wetL;
    float* wetR;
    float* feedL;
    float* feedR;
    float* writeL;
    float* writeR;
    float wetGain, drive;
    bool saturate, holding;
};

// The feedback pass eight samples at a time from start while whole vectors
// fit; gives where it stopped, the largest wet and the largest written value.
// Without fused multiply-adds, so every lane rounds as before.
__attribute__ ((target ("avx2"))) int feedBackWide (const FeedbackRun& r, int start, int end, float& wetPeak,
                                                    float& writtenPeak) noexcept
{
    Oct peak {}, written {};
    int j = start;
    for (; j + 8 <= end; j += 8)
    {
        const Oct fb = loadOct (r.feedbacks + j), a = loadOct (r.gains + j);
        const Oct g = loadOct (r.mixes + j) * loadOct (r.outputs + j) * r.wetGain;
        const Oct yL = loadOct (r.wetL + j), yR = loadOct (r.wetR + j);
        const Oct sL = tapeFeedback (yL, fb, a, r.drive, r.saturate, r.holding);
        const Oct sR = tapeFeedback (yR, fb, a, r.drive, r.saturate, r.holding);
        const Oct toL = clampV (loadOct (r.feedL + j) * a + sL, -1.5f, 1.5f);
        const Oct toR = clampV (loadOct (r.feedR + j) * a + sR, -1.5f, 1.5f);
        storeOct (r.writeL + j, toL);
        storeOct (r.writeR + j, toR);
        written = maxV (written, maxV (absV (toL), absV (toR)));
        storeOct (r.feedL + j, Oct {});
        storeOct (r.feedR + j, Oct {});
        const Oct uL = g * yL, uR = g * yR;
        storeOct (r.wetL + j, uL);
        storeOct (r.wetR + j, uR);
        peak = maxV (peak, maxV (absV (uL), absV (uR)));
    }
    for (int k = 0; k < 8; ++k)
    {
        wetPeak = juce::jmax (wetPeak, peak[k]);
        writtenPeak = juce::jmax (writtenPeak, written[k]);
    }
    return j;
}

const bool wideFeedback = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

// A biquad pair over shared coefficients with its state in registers for a block.
struct PairBiquad
{
    Pair c0, c1, c2, c3, c4, s1, s2;

    template <typename Filter>
    static PairBiquad of (const Filter& l, const Filter& r) noexcept
    {
        return { Pair { l.c[0], r.c[0] }, Pair { l.c[1], r.c[1] }, Pair { l.c[2], r.c[2] },
                 Pair { l.c[3], r.c[3] }, Pair { l.c[4], r.c[4] }, Pair { l.s1, r.s1 }, Pair { l.s2, r.s2 } };
    }

    template <typename Filter>
    void storeTo (Filter& l, Filter& r) const noexcept
    {
        l.s1 = s1[0];
        l.s2 = s2[0];
        r.s1 = s1[1];
        r.s2 = s2[1];
    }

    Pair process (Pair x) noexcept
    {
        const Pair y = (c0 * x) + s1;
        s1 = (c1 * x) - (c3 * y) + s2;
        s2 = (c2 * x) - (c4 * y);
        return y;
    }
};

// Calls fn (Quad, j) on four samples at a time and fn (float, j) on the rest
// (on all of them when scalarOnly); returns the largest value fn gave.
template <typename Fn>
inline float runAcross (int start, int end, bool scalarOnly, Fn&& fn) noexcept
{
    Quad quadPeak {};
    float peak = 0.0f;
    int j = start;
    if (! scalarOnly)
        for (; j + 4 <= end; j += 4)
            quadPeak = maxV (quadPeak, fn (Quad {}, j));
    for (; j < end; ++j)
        peak = maxV (peak, fn (0.0f, j));
    for (int k = 0; k < 4; ++k)
        peak = juce::jmax (peak, quadPeak[k]);
    return peak;
}

inline double wrapToLine (double r, double L) noexcept
{
    while (r < 0.0)
        r += L;
    while (r >= L)
        r -= L;
    return r;
}

// Whether any of the n values is above limit, four at a time.
inline bool anyAbove (const float* values, int n, float limit) noexcept
{
    using Bits = int __attribute__ ((vector_size (16)));
    Bits above {};
    int j = 0;
    for (; j + 4 <= n; j += 4)
        above |= loadV<Quad> (values + j) > limit;
    bool any = (above[0] | above[1] | above[2] | above[3]) != 0;
    for (; j < n; ++j)
        any = any || values[j] > limit;
    return any;
}

inline void fillRamp (vxm::LinearRamp& ramp, float* values, int n) noexcept
{
    if (! ramp.isSmoothing())
        std::fill (values, values + n, ramp.getTargetValue());
    else
    {
        // A copy walks in registers; the ramp's own fields would be stored
        // back after every value, as they might alias the values.
        auto walk = ramp;
        for (int i = 0; i < n; ++i)
            values[i] = walk.getNextValue();
        ramp = walk;
    }
}

} // namespace

//==============================================================================
DelayProcessor::Biquad DelayProcessor::designHighPass (float hz, double fs) noexcept
{
    const float K = std::tan (pi * clampCutoff (hz, fs) / (float) fs);
    const float n = 1.0f / (1.0f + butterworthDamping * K + K * K);
    return { n, -2.0f * n, n, 2.0f * (K * K - 1.0f) * n, (1.0f - butterworthDamping * K + K * K) * n };
}

DelayProcessor::Biquad DelayProcessor::designLowPass (float hz, float c, double fs) noexcept
{
    const float K = 1.0f / std::tan (pi * clampCutoff (hz, fs) / (float) fs);
    const float n = 1.0f / (1.0f + c * K + K * K);
    return { n, 2.0f * n, n, 2.0f * (1.0f - K * K) * n, (1.0f - c * K + K * K) * n };
}

DelayProcessor::Biquad DelayProcessor::designLowCut (double fs) noexcept
{
    const float K = std::tan (pi * clampCutoff (80.0f, fs) / (float) fs);
    const float n = 1.0f / (1.0f + 2.0f * K + K * K);
    return { n, -2.0f * n, n, 2.0f * (K * K - 1.0f) * n, (1.0f - 2.0f * K + K * K) * n };
}

//==============================================================================
DelayProcessor::DelayProcessor()
{
    // One coefficient object per pair, made here and only ever edited in
    // place by the audio thread, so nothing is allocated or freed later.
    for (int s = 0; s < numSlots; ++s)
    {
        coefficients[s] = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        filterL[s].c = coefficients[s]->getRawCoefficients();
        filterR[s].c = coefficients[s]->getRawCoefficients();
        filterL[s].reset();
        filterR[s].reset();
    }
}

int DelayProcessor::clampDelaySamples (double ms) const noexcept
{
    // The line length follows from the rate, so the message thread never
    // reads the audio thread's copy of it.
    const double fs = sampleRate.load();
    const double samples = ms * 0.001 * fs;
    if (! (samples > 0.0))
        return 1;
    return (int) juce::jlimit (1.0, (double) juce::jmax (1, (int) (fs * 4.0) - 1), samples);
}

void DelayProcessor::prepare (double newSampleRate)
{
    if (! (newSampleRate > 0.0))
        return;

    sampleRate.store (newSampleRate);
    lineLength = juce::jmax (2, (int) (newSampleRate * 4.0));
    delayLines.setSize (2, lineLength);
    inputBuffer.setSize (2, lineLength);
    vxm::touchAndClear (delayLines);
    vxm::touchAndClear (inputBuffer);
    writePos = 0;
    silentRun = 0;
    wowPhase = flutterPhase = 0.0;
    sandHPhase = 0.0;
    sandHValue = 0.5f;

    const int delay = clampDelaySamples (delayMs.load());
    targetDelaySamples.store (delay);
    sandHDelaySamples.store (delay);
    smoothedDelaySamples = delay;

    vxm::prepareRamp (feedbackRamp, (int) std::floor (newSampleRate * 0.05), feedback.load());
    lastGlide = 0.05f;
    vxm::prepareRamp (inputGainRamp, vxm::rampLengthSamples (10.0, newSampleRate), 1.0f);
    vxm::prepareRamp (mixRamp, vxm::rampLengthSamples (20.0, newSampleRate), mix.load());
    vxm::prepareRamp (outputRamp, vxm::rampLengthSamples (20.0, newSampleRate), output.load());

    updateHighPass();
    updateLowPass();
    updateToneFilter();
    updateBandFilters();
    applyPendingDesigns();

    for (int s = 0; s < numSlots; ++s)
    {
        filterL[s].reset();
        filterR[s].reset();
    }
}

//==============================================================================
void DelayProcessor::stageDesign (Slot s, const Biquad& design, float hz) noexcept
{
    designs.update ([&] (Designs& d)
    {
        d.slot[s] = design;
        d.hz[s] = hz;
        ++d.generation[s];
    });
}

void DelayProcessor::applyPendingDesigns() noexcept
{
    if (! designs.tryTake (taken))
        return;
    for (int s = 0; s < numSlots; ++s)
    {
        if (taken.generation[s] != appliedGeneration[s])
        {
            appliedGeneration[s] = taken.generation[s];
            applyDesign ((Slot) s, taken.slot[s], taken.hz[s]);
        }
    }
}

void DelayProcessor::applyDesign (Slot s, const Biquad& d, float hz) noexcept
{
    auto* raw = coefficients[s]->getRawCoefficients();
    raw[0] = d.b0;
    raw[1] = d.b1;
    raw[2] = d.b2;
    raw[3] = d.a1;
    raw[4] = d.a2;
    liveHz[s] = hz;
}

void DelayProcessor::updateHighPass()
{
    const double fs = sampleRate.load();
    if (fs > 0.0)
        stageDesign (highPass, designHighPass (hpFreq.load(), fs), hpFreq.load());
}

void DelayProcessor::updateLowPass()
{
    const double fs = sampleRate.load();
    if (fs > 0.0)
        stageDesign (lowPass, designLowPass (lpFreq.load(), butterworthDamping, fs), lpFreq.load());
}

void DelayProcessor::updateToneFilter()
{
    const double fs = sampleRate.load();
    if (fs > 0.0)
        stageDesign (tone, designLowPass (tapeLPFreq.load(), butterworthDamping, fs), tapeLPFreq.load());
}

void DelayProcessor::updateBandFilters()
{
    const double fs = sampleRate.load();
    if (fs > 0.0)
    {
        stageDesign (band, designLowPass (tapeLPFreq.load(), bandDamping, fs), tapeLPFreq.load());
        stageDesign (lowCut, designLowCut (fs), 80.0f);
    }
}

void DelayProcessor::updateBandFilter()
{
    const bool L = bandLow.load(), M = bandMid.load(), H = bandTop.load();
    const float splitLow = bandSplitLow.load(), splitHigh = bandSplitHigh.load();

    bool highOn = false, lowOn = false;
    float highHz = hpFreq.load(), lowHz = lpFreq.load();

    if (L)
    {
        // With LOW on, HIGH decides whether anything is cut at the top.
        if (! H)
        {
            lowOn = true;
            lowHz = M ? splitHigh : splitLow;
        }
    }
    else if (M)
    {
        highOn = true;
        highHz = splitLow;
        if (! H)
        {
            lowOn = true;
            lowHz = splitHigh;
        }
    }
    else
    {
        highOn = true;
        highHz = H ? splitHigh : 20000.0f;
    }

    hpFreq.store (highHz);
    lpFreq.store (lowHz);
    hpOn.store (highOn);
    lpOn.store (lowOn);
    updateHighPass();
    updateLowPass();
}

//==============================================================================
void DelayProcessor::setTime (float ms)
{
    delayMs.store (juce::jlimit (1.0f, 2000.0f, ms));
    const int samples = clampDelaySamples (delayMs.load());
    targetDelaySamples.store (samples);
    sandHDelaySamples.store (samples);
}

void DelayProcessor::setFeedback (float f)
{
    feedback.store (juce::jlimit (0.0f, 1.15f, f));
    feedbackGlide.store (0.05f);
}

void DelayProcessor::setHold (bool on)
{
    // The glide is stored first so the audio thread never sees the new hold
    // state with the old glide.
    feedbackGlide.store (on ? 0.05f : 2.2f);
    hold.store (on);
}

void DelayProcessor::resetToDefaults()
{
    setTime (375.0f);
    setFeedback (0.31f);
    mix.store (1.0f);
    damp.store (0.0f);
    updateToneFilter();
    output.store (1.0f);
    send1.store (false);
    send2.store (false);
    bandLow.store (false);
    updateBandFilter();
    bandMid.store (true);
    updateBandFilter();
    bandTop.store (true);
    updateBandFilter();
    if (hold.load())
        feedbackGlide.store (2.2f);
    hold.store (false);
    sandHOn.store (false);
    sandHDelaySamples.store (targetDelaySamples.load());
    enabled.store (true);
    saturation.store (1.5f);
    tapeLPFreq.store (4500.0f);
    updateBandFilters();
    sandHRate.store (0.1f);
    sandHDepth.store (0.0f);
}

void DelayProcessor::takeTapeCharacterFrom (const DelayProcessor& main, bool withInputHighPass) noexcept
{
    // Plain stores: only this thread renders with them, and a fenced store
    // each costs more than the rest of the copy.
    constexpr auto relaxed = std::memory_order_relaxed;
    mix.store (juce::jlimit (0.0f, 1.0f, main.mix.load()), relaxed);
    output.store (juce::jlimit (0.0f, 1.0f, main.output.load()), relaxed);
    damp.store (juce::jlimit (0.0f, 1.0f, main.damp.load()), relaxed);
    wowRate.store (juce::jlimit (0.0f, 3.0f, main.wowRate.load()), relaxed);
    wowDepth.store (juce::jlimit (0.0f, 2.0f, main.wowDepth.load()), relaxed);
    flutterRate.store (juce::jlimit (0.0f, 15.0f, main.flutterRate.load()), relaxed);
    flutterDepth.store (juce::jlimit (0.0f, 0.5f, main.flutterDepth.load()), relaxed);
    saturation.store (juce::jlimit (0.0f, 4.0f, main.saturation.load()), relaxed);

    const double fs = sampleRate.load();
    if (! (fs > 0.0))
        return;

    // Designed here on the audio thread, into the pair's own coefficient
    // object, and only when the cutoff moved: no allocation, no hand-over.
    applyPendingDesigns();
    const float toneHz = tapeLPFreq.load();
    if (toneHz != liveHz[tone])
        applyDesign (tone, designLowPass (toneHz, butterworthDamping, fs), toneHz);

    if (withInputHighPass)
    {
        const float hz = juce::jlimit (20.0f, 8000.0f, main.hpFreq.load());
        hpFreq.store (hz, std::memory_order_relaxed);
        hpOn.store (main.hpOn.load(), std::memory_order_relaxed);
        if (hz != liveHz[highPass])
            applyDesign (highPass, designHighPass (hz, fs), hz);
    }
}

//==============================================================================
DelayProcessor::TapeMotion::TapeMotion (DelayProcessor& owner, double fs) noexcept
{
    // The rotation of vxm::SineSteps, its step's cosine and sine kept from
    // block to block while the angle stays the same.
    const double wowStep = owner.wowRate.load() / fs;
    const double flutterStep = owner.flutterRate.load() / fs;
    const double stepAngles[2] = { twoPi * wowStep, twoPi * flutterStep };
    for (int k = 0; k < 2; ++k)
    {
        if (! (stepAngles[k] == owner.stepAngle[k]))
        {
            owner.stepAngle[k] = stepAngles[k];
            owner.stepCos[k] = std::cos (stepAngles[k]);
            owner.stepSin[k] = std::sin (stepAngles[k]);
        }
    }
    const double wowStart = twoPi * owner.wowPhase, flutterStart = twoPi * owner.flutterPhase;
    phase = Duo { owner.wowPhase, owner.flutterPhase };
    step = Duo { wowStep, flutterStep };
    depth = Duo { fs * 0.001 * owner.wowDepth.load(), fs * 0.001 * owner.flutterDepth.load() };
    c = Duo { std::cos (wowStart), std::cos (flutterStart) };
    s = Duo { std::sin (wowStart), std::sin (flutterStart) };
    stepC = Duo { owner.stepCos[0], owner.stepCos[1] };
    stepS = Duo { owner.stepSin[0], owner.stepSin[1] };
}

//==============================================================================
void DelayProcessor::processInput (juce::dsp::AudioBlock<float> source, bool filtered, float level) noexcept
{
    const int n = (int) source.getNumSamples();
    if (! (level > 0.0f) || ! enabled.load() || n == 0 || delayLines.getNumSamples() != lineLength)
        return;
    const int chans = (int) source.getNumChannels();
    if (chans == 0)
        return;

    if (filtered)
        applyPendingDesigns();

    const float* srcL = source.getChannelPointer (0);
    const float* srcR = chans > 1 ? source.getChannelPointer (1) : srcL;
    float* inL = inputBuffer.getWritePointer (0);
    float* inR = inputBuffer.getWritePointer (1);
    const bool useHigh = filtered && hpOn.load();
    const bool useLow = filtered && lpOn.load();
    auto high = PairBiquad::of (filterL[highPass], filterR[highPass]);
    auto low = PairBiquad::of (filterL[lowPass], filterR[lowPass]);

    int k = writePos;
    for (int done = 0; done < n;)
    {
        // Up to the end of the line, so the stretch is contiguous.
        const int len = juce::jmin (n - done, lineLength - k);
        const float* sL = srcL + done;
        const float* sR = srcR + done;
        float* dL = inL + k;
        float* dR = inR + k;
        if (useHigh || useLow)
        {
            for (int j = 0; j < len; ++j)
            {
                Pair x { sL[j] * level, sR[j] * level };
                if (useHigh)
                    x = high.process (x);
                if (useLow)
                    x = low.process (x);
                dL[j] += juce::jlimit (-1.0f, 1.0f, x[0]);
                dR[j] += juce::jlimit (-1.0f, 1.0f, x[1]);
            }
        }
        else
        {
            int j = 0;
            for (; j + 4 <= len; j += 4)
            {
                storeV (dL + j, loadV<Quad> (dL + j) + clampV (loadV<Quad> (sL + j) * level, -1.0f, 1.0f));
                storeV (dR + j, loadV<Quad> (dR + j) + clampV (loadV<Quad> (sR + j) * level, -1.0f, 1.0f));
            }
            for (; j < len; ++j)
            {
                dL[j] += juce::jlimit (-1.0f, 1.0f, sL[j] * level);
                dR[j] += juce::jlimit (-1.0f, 1.0f, sR[j] * level);
            }
        }
        done += len;
        k += len;
        if (k == lineLength)
            k = 0;
    }

    if (useHigh)
        high.storeTo (filterL[highPass], filterR[highPass]);
    if (useLow)
        low.storeTo (filterL[lowPass], filterR[lowPass]);
}

bool DelayProcessor::filtersAtRest() noexcept
{
    // A filter left with nothing going in can circle for ever just above the
    // smallest normal float (some 760 dB down): that counts as rest, and is
    // then made an exact one.
    constexpr float restBelow = 1.0e-30f;
    for (auto slot : { band, lowCut, tone })
        for (const auto* f : { &filterL[slot], &filterR[slot] })
            if (! (std::abs (f->s1) < restBelow && std::abs (f->s2) < restBelow))
                return false;
    for (auto slot : { band, lowCut, tone })
    {
        filterL[slot].reset();
        filterR[slot].reset();
    }
    return true;
}

bool DelayProcessor::inputSilent (int from, int n) const noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* in = inputBuffer.getReadPointer (ch);
        for (int done = 0, k = from; done < n;)
        {
            const int len = juce::jmin (n - done, lineLength - k);
            const auto range = juce::FloatVectorOperations::findMinAndMax (in + k, len);
            if (range.getStart() != 0.0f || range.getEnd() != 0.0f)
                return false;
            done += len;
            k = k + len == lineLength ? 0 : k + len;
        }
    }
    return true;
}

void DelayProcessor::prefetchNextBlock (int readFrom) const noexcept
{
    // 128 samples from each start, one request per cache line (16 floats),
    // up to the line's end.
    constexpr int ahead = 128, step = 16;
    const auto ask = [this] (const float* channel, int from, auto write)
    {
        const int to = juce::jmin (from + ahead, lineLength);
        for (int k = from; k < to; k += step)
            __builtin_prefetch (channel + k, decltype (write)::value, 3);
    };
    if (writePos < 0 || writePos >= lineLength || readFrom < 0 || readFrom >= lineLength)
        return;
    for (int ch = 0; ch < 2; ++ch)
    {
        ask (inputBuffer.getReadPointer (ch), writePos, std::true_type {});
        ask (delayLines.getReadPointer (ch), writePos, std::true_type {});
        ask (delayLines.getReadPointer (ch), readFrom, std::false_type {});
    }
}

template <typename StartChunk, typename Locate, typename Take, typename FinishRun>
void DelayProcessor::renderInRuns (int n, StartChunk& startChunk, Locate& locate, Take& take, FinishRun& finishRun) noexcept
{
    for (int done = 0; done < n;)
    {
        // A chunk never wraps the line, so its writes are contiguous.
        const int len = juce::jmin (n - done, chunkLength, lineLength - writePos);
        startChunk (done, len);

        int runStart = 0;
        for (int j = 0; j < len; ++j)
        {
            const int position = writePos + j;
            const int i0 = locate (position);
            // A sample that would read what its run has written starts a new run.
            const int back = position >= i0 ? position - i0 : position - i0 + lineLength;
            if (j > runStart && back >= 1 && back <= j - runStart + 1)
            {
                finishRun (runStart, j);
                runStart = j;
            }
            take (j, i0);
        }
        finishRun (runStart, len);

        done += len;
        writePos += len;
        if (writePos == lineLength)
            writePos = 0;
    }
}

namespace
{
using Doubles = double __attribute__ ((vector_size (32)));
using Ints = int __attribute__ ((vector_size (16)));

// Where the glide has landed and nothing samples and holds, the delay is the
// same for every sample: the head's reads four at a time, each lane the
// arithmetic of the one-sample code, for as long as one turn of the line's
// wrap is enough. Gives how many samples it located.
// With perSample, delays holds each sample's delay and delay is not used.
template <bool perSample = false>
[[gnu::always_inline]] inline int locateSettledOver (const double* excursions, int len, int writePos, double delay,
                                                    int lineLength, int* at0, int* at1, float* fracs, bool& splits,
                                                    const double* delays = nullptr) noexcept
{
    const double L = lineLength;
    const Ints lanes { 0, 1, 2, 3 };
    Ints reachBack {};
    int j = 0;
    for (; j + 4 <= len; j += 4)
    {
        const Ints position = lanes + (writePos + j);
        Doubles excursion;
        std::memcpy (&excursion, excursions + j, sizeof (excursion));
        Doubles r0;
        if constexpr (perSample)
        {
            Doubles delayOf;
            std::memcpy (&delayOf, delays + j, sizeof (delayOf));
            r0 = __builtin_convertvector (position, Doubles) - delayOf - excursion;
        }
        else
        {
            r0 = __builtin_convertvector (position, Doubles) - delay - excursion;
        }
        const Doubles r1 = r0 < 0.0 ? r0 + L : r0;
        const Doubles r = r1 >= L ? r1 - L : r1;
        const auto outside = (r < 0.0) | (r >= L);
        if ((outside[0] | outside[1] | outside[2] | outside[3]) != 0)
            break;

        Ints i0 = __builtin_convertvector (r, Ints);
        i0 = i0 >= lineLength ? Ints {} : i0;
        const Ints i1 = i0 + 1 == lineLength ? Ints {} : i0 + 1;
        Quad frac = __builtin_convertvector (r - __builtin_convertvector (i0, Doubles), Quad);
        frac = frac < 0.0f ? Quad {} : frac;
        frac = 1.0f < frac ? Quad {} + 1.0f : frac;
        std::memcpy (at0 + j, &i0, sizeof (i0));
        std::memcpy (at1 + j, &i1, sizeof (i1));
        std::memcpy (fracs + j, &frac, sizeof (frac));

        const Ints back = position >= i0 ? position - i0 : position - i0 + lineLength;
        const Ints k = lanes + j;
        reachBack |= (k > 0) & (back >= 1) & (back <= k + 1);
    }
    splits = splits || (reachBack[0] | reachBack[1] | reachBack[2] | reachBack[3]) != 0;
    return j;
}

int locateSettledNarrow (const double* excursions, int len, int writePos, double delay, int lineLength, int* at0, int* at1,
                         float* fracs, bool& splits) noexcept
{
    return locateSettledOver (excursions, len, writePos, delay, lineLength, at0, at1, fracs, splits);
}

// Without fused multiply-adds, so every lane rounds as before.
__attribute__ ((target ("avx2"))) int locateSettledWide (const double* excursions, int len, int writePos, double delay,
                                                         int lineLength, int* at0, int* at1, float* fracs, bool& splits) noexcept
{
    return locateSettledOver (excursions, len, writePos, delay, lineLength, at0, at1, fracs, splits);
}

// The same where each sample has its own delay: a head that glides or
// samples and holds.
int locateMovingNarrow (const double* excursions, const double* delays, int len, int writePos, int lineLength, int* at0,
                        int* at1, float* fracs, bool& splits) noexcept
{
    return locateSettledOver<true> (excursions, len, writePos, 0.0, lineLength, at0, at1, fracs, splits, delays);
}

__attribute__ ((target ("avx2"))) int locateMovingWide (const double* excursions, const double* delays, int len, int writePos,
                                                        int lineLength, int* at0, int* at1, float* fracs, bool& splits) noexcept
{
    return locateSettledOver<true> (excursions, len, writePos, 0.0, lineLength, at0, at1, fracs, splits, delays);
}

const bool wideDoubles = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
} // namespace

//==============================================================================
// One block of process (): its settings and state in one place, so that
// several delays can step through a block side by side.
struct DelayProcessor::Render
{
    Render (DelayProcessor& owner, juce::dsp::AudioBlock<float> io) noexcept
        : d (owner),
          fs (owner.sampleRate.load()),
          motion (owner, fs)
    {
        d.applyPendingDesigns();

        n = (int) io.getNumSamples();
        const int chans = (int) io.getNumChannels();
        outL = chans > 0 ? io.getChannelPointer (0) : nullptr;
        outR = chans > 1 ? io.getChannelPointer (1) : nullptr;

        // 1. A new glide length stops the ramp where it is, then walks on from there.
        const float glide = d.feedbackGlide.load();
        if (glide != d.lastGlide)
        {
            const float current = d.feedbackRamp.getCurrentValue();
            vxm::prepareRamp (d.feedbackRamp, (int) std::floor (glide * fs), current);
            d.lastGlide = glide;
        }

        // 2., 3. Targets for this block.
        holding = d.hold.load();
        startRamp (d.feedbackRamp, holding ? 1.0f : d.feedback.load());
        startRamp (d.inputGainRamp, holding ? 0.0f : 1.0f);
        startRamp (d.mixRamp, d.mix.load());
        startRamp (d.outputRamp, d.output.load());
        wetGain = holding ? 0.85f : 1.0f;

        sandH = d.sandHOn.load();
        sandHStep = d.sandHRate.load() / fs;
        sandHDepthMs = d.sandHDepth.load();
        baseMs = d.delayMs.load();
        targetSamples = d.targetDelaySamples.load();
        drive = d.saturation.load();
        saturate = drive > 0.01f && ! holding;
        toneOn = d.damp.load() > 0.01f;

        lineL = d.delayLines.getWritePointer (0);
        lineR = d.delayLines.getWritePointer (1);
        inL = d.inputBuffer.getWritePointer (0);
        inR = d.inputBuffer.getWritePointer (1);
        L = d.lineLength;

        // A line of silence with nothing coming in and its filters at rest adds
        // nothing and stays silent: only the head moves on.
        quiet = d.skipWhenSilent && d.silentRun >= d.lineLength && d.inputSilent (d.writePos, n) && d.filtersAtRest();
        d.rested = quiet;

        // The block's state lives here and goes back at the end.
        bandPair = PairBiquad::of (d.filterL[band], d.filterR[band]);
        cutPair = PairBiquad::of (d.filterL[lowCut], d.filterR[lowCut]);
        tonePair = PairBiquad::of (d.filterL[tone], d.filterR[tone]);
        smoothed = d.smoothedDelaySamples;
        holdPhase = d.sandHPhase;
    }

    void startChunk (int done, int len) noexcept
    {
        fillRamp (d.mixRamp, mixes, len);
        fillRamp (d.outputRamp, outputs, len);
        fillRamp (d.feedbackRamp, feedbacks, len);
        fillRamp (d.inputGainRamp, gains, len);

        hot = ! holding && anyAbove (feedbacks, len, 0.99f);

        const int writePos = d.writePos;
        writeL = lineL + writePos;
        writeR = lineR + writePos;
        feedL = inL + writePos;
        feedR = inR + writePos;
        dryL = outL != nullptr ? outL + done : nullptr;
        dryR = outR != nullptr ? outR + done : nullptr;
    }

    // Feedback into the line and wet out, several samples at a time.
    void finishRun (int start, int end) noexcept
    {
        // The wet replaces the filtered signal in place, unclipped first.
        auto feedBack = [&] (auto zero, int j)
        {
            using V = decltype (zero);
            const V fb = loadV<V> (feedbacks + j), a = loadV<V> (gains + j);
            const V g = loadV<V> (mixes + j) * loadV<V> (outputs + j) * wetGain;
            const V yL = loadV<V> (wetL + j), yR = loadV<V> (wetR + j);
            const V sL = tapeFeedback (yL, fb, a, drive, saturate, holding);
            const V sR = tapeFeedback (yR, fb, a, drive, saturate, holding);
            const V toL = clampV (loadV<V> (feedL + j) * a + sL, -1.5f, 1.5f);
            const V toR = clampV (loadV<V> (feedR + j) * a + sR, -1.5f, 1.5f);
            storeV (writeL + j, toL);
            storeV (writeR + j, toR);
            if constexpr (std::is_same_v<V, float>)
                written = maxV (written, maxV (absV (toL), absV (toR)));
            else
                writtenQuad = maxV (writtenQuad, maxV (absV (toL), absV (toR)));
            storeV (feedL + j, V {});
            storeV (feedR + j, V {});
            const V uL = g * yL, uR = g * yR;
            storeV (wetL + j, uL);
            storeV (wetR + j, uR);
            return maxV (absV (uL), absV (uR));
        };
        // The wet's knee above 1.2 is rarely reached; it runs only then.
        auto clipWet = [&] (auto zero, int j)
        {
            using V = decltype (zero);
            const V uL = wetClipV (loadV<V> (wetL + j)), uR = wetClipV (loadV<V> (wetR + j));
            storeV (wetL + j, uL);
            storeV (wetR + j, uR);
            return maxV (absV (uL), absV (uR));
        };
        auto addWet = [&] (auto zero, int j)
        {
            using V = decltype (zero);
            if (dryL != nullptr)
                storeV (dryL + j, loadV<V> (dryL + j) + loadV<V> (wetL + j));
            if (dryR != nullptr)
                storeV (dryR + j, loadV<V> (dryR + j) + loadV<V> (wetR + j));
            return V {};
        };
        float runPeak = 0.0f;
        int from = start;
        if (wideFeedback && d.feedbackEightAtATime && ! hot)
            from = feedBackWide ({ feedbacks, gains, mixes, outputs, wetL, wetR, feedL, feedR, writeL, writeR, wetGain,
                                   drive, saturate, holding },
                                 start, end, runPeak, written);
        runPeak = juce::jmax (runPeak, runAcross (from, end, hot, feedBack));
        if (runPeak > 1.2f)
            runPeak = runAcross (start, end, false, clipWet);
        runAcross (start, end, false, addWet);
        blockPeak = juce::jmax (blockPeak, runPeak);
    }

    // The wow and flutter of a chunk's len samples, ahead of locateChunk.
    void moveTape (int len) noexcept
    {
        TapeMotion m = motion;
        for (int k = 0; k < len; ++k)
            excursions[k] = m.next();
        motion = m;
    }

    // moveTape () of three delays in one loop: each one's steps wait on its
    // previous step, so side by side they overlap.
    static void moveTapes (Render& a, Render& b, Render& c, int len) noexcept
    {
        TapeMotion ma = a.motion, mb = b.motion, mc = c.motion;
        for (int k = 0; k < len; ++k)
        {
            a.excursions[k] = ma.next();
            b.excursions[k] = mb.next();
            c.excursions[k] = mc.next();
        }
        a.motion = ma;
        b.motion = mb;
        c.motion = mc;
    }

    // The read positions of a chunk's len samples ahead of its tape, from the
    // excursions moveTape () left; whether any of them reads what the chunk
    // itself writes. The head's state is kept in locals through the chunk.
    // A quiet line reads nothing, so only its head moves on.
    bool locateChunk (int len) noexcept
    {
        double glided = smoothed, phase = holdPhase;
        const int lineLength = d.lineLength, writePos = d.writePos;
        bool splits = false;
        int j = 0;
        if (d.settledReadsAhead && ! sandH && glided == (double) targetSamples && quiet)
        {
            j = len;
        }
        else if (d.settledReadsAhead && ! sandH && glided == (double) targetSamples)
        {
            // The glide stays where it landed: the reads four at a time, the
            // rest one by one below.
            j = wideDoubles ? locateSettledWide (excursions, len, writePos, glided, lineLength, at0, at1, fracs, splits)
                            : locateSettledNarrow (excursions, len, writePos, glided, lineLength, at0, at1, fracs, splits);
            for (; j < len; ++j)
            {
                const int position = writePos + j;
                const double r = wrapToLine (position - glided - excursions[j], L);
                int i0 = (int) r;
                if (i0 >= lineLength)
                    i0 = 0;
                at0[j] = i0;
                at1[j] = i0 + 1 == lineLength ? 0 : i0 + 1;
                fracs[j] = juce::jlimit (0.0f, 1.0f, (float) (r - i0));
                const int back = position >= i0 ? position - i0 : position - i0 + lineLength;
                splits = splits || (j > 0 && back >= 1 && back <= j + 1);
            }
        }
        // A head that glides or samples and holds: each sample's delay first,
        // then the reads four at a time as above, the rest one by one.
        double delays[chunkLength];
        const int from = j;
        for (; j < len; ++j)
        {
            int sandHSamples = 0;
            if (sandH)
            {
                phase += sandHStep;
                if (phase >= 1.0)
                {
                    phase -= 1.0;
                    d.sandHValue = d.random.nextFloat();
                    const float t = juce::jlimit (1.0f, 2000.0f, sandHDepthMs * 2.0f * (d.sandHValue - 0.5f) + baseMs);
                    d.sandHDelaySamples.store (d.clampDelaySamples (t), std::memory_order_relaxed);
                }
                sandHSamples = d.sandHDelaySamples.load (std::memory_order_relaxed);
            }

            const double glideTarget = sandH ? (double) sandHSamples : (double) targetSamples;
            const double diff = glideTarget - glided;
            if (std::abs (diff) < glideSnap)
                glided = glideTarget;
            else
                glided += diff * glideCoefficient;
            delays[j] = sandH ? (double) sandHSamples : glided;
        }
        j = from;
        if (quiet)
            j = len;
        else if (d.settledReadsAhead && j == 0)
            j = wideDoubles ? locateMovingWide (excursions, delays, len, writePos, lineLength, at0, at1, fracs, splits)
                            : locateMovingNarrow (excursions, delays, len, writePos, lineLength, at0, at1, fracs, splits);
        for (; j < len; ++j)
        {
            const int position = writePos + j;
            const double r = wrapToLine (position - delays[j] - excursions[j], L);
            int i0 = (int) r;
            if (i0 >= lineLength)
                i0 = 0;
            at0[j] = i0;
            at1[j] = i0 + 1 == lineLength ? 0 : i0 + 1;
            fracs[j] = juce::jlimit (0.0f, 1.0f, (float) (r - i0));

            // A sample that would read what the chunk has written before it.
            const int back = position >= i0 ? position - i0 : position - i0 + lineLength;
            splits = splits || (j > 0 && back >= 1 && back <= j + 1);
        }
        smoothed = glided;
        holdPhase = phase;
        return splits;
    }

    // One sample through the tape filters, left and right side by side.
    static void takeOne (const float* lineL, const float* lineR, int i0, int i1, float t, PairBiquad& band,
                         PairBiquad& cut, PairBiquad& tone, bool toneOn, bool holding, float& outL, float& outR) noexcept
    {
        const Pair p0 { lineL[i0], lineR[i0] }, p1 { lineL[i1], lineR[i1] };
        const Pair x = p0 + t * (p1 - p0);
        Pair y = cut.process (band.process (x));
        // The tone filter always runs so that switching it in starts from a
        // warm state instead of a jump.
        const Pair toned = tone.process (y);
        if (toneOn)
            y = toned;
        if (holding)
            y = x + 0.25f * (y - x);
        outL = y[0];
        outR = y[1];
    }

    // A located chunk's tape in runs: a run ends before the first sample
    // whose read would touch what the run itself writes.
    void runChunk (int len) noexcept
    {
        PairBiquad bandLocal = bandPair, cutLocal = cutPair, toneLocal = tonePair;
        const int writePos = d.writePos, lineLength = d.lineLength;
        int runStart = 0;
        for (int j = 0; j < len; ++j)
        {
            const int position = writePos + j;
            const int i0 = at0[j];
            const int back = position >= i0 ? position - i0 : position - i0 + lineLength;
            if (j > runStart && back >= 1 && back <= j - runStart + 1)
            {
                finishRun (runStart, j);
                runStart = j;
            }
            takeOne (lineL, lineR, i0, at1[j], fracs[j], bandLocal, cutLocal, toneLocal, toneOn, holding, wetL[j], wetR[j]);
        }
        finishRun (runStart, len);
        bandPair = bandLocal;
        cutPair = cutLocal;
        tonePair = toneLocal;
    }

    // A located chunk's reads when none of them touches the chunk's writes.
    void takeChunk (int len) noexcept
    {
        PairBiquad bandLocal = bandPair, cutLocal = cutPair, toneLocal = tonePair;
        for (int j = 0; j < len; ++j)
            takeOne (lineL, lineR, at0[j], at1[j], fracs[j], bandLocal, cutLocal, toneLocal, toneOn, holding, wetL[j], wetR[j]);
        bandPair = bandLocal;
        cutPair = cutLocal;
        tonePair = toneLocal;
    }

    // The whole block on its own, chunk by chunk; a chunk never wraps the
    // line, so its writes are contiguous.
    void renderAlone() noexcept
    {
        for (int done = 0; done < n;)
        {
            const int len = juce::jmin (n - done, chunkLength, d.lineLength - d.writePos);
            startChunk (done, len);
            moveTape (len);
            locateChunk (len);
            // A resting line only moves its head, ramps and write position on.
            if (! quiet)
                runChunk (len);
            advance (len);
            done += len;
        }
    }

    void advance (int len) noexcept
    {
        d.writePos += len;
        if (d.writePos == d.lineLength)
            d.writePos = 0;
    }

    void finish() noexcept
    {
        if (! quiet)
        {
            for (int k = 0; k < 4; ++k)
                written = juce::jmax (written, writtenQuad[k]);
            // Once a whole line's length of silence has been written, the line
            // holds nothing else.
            d.silentRun = written == 0.0f ? juce::jmin (d.lineLength, d.silentRun + n) : 0;
        }

        motion.handBack (d);
        bandPair.storeTo (d.filterL[band], d.filterR[band]);
        cutPair.storeTo (d.filterL[lowCut], d.filterR[lowCut]);
        tonePair.storeTo (d.filterL[tone], d.filterR[tone]);
        d.smoothedDelaySamples = smoothed;
        d.sandHPhase = holdPhase;

        d.meter.store (0.85f * d.meter.load() + 0.15f * blockPeak, std::memory_order_relaxed);

        // The next block's reads start about one delay behind its writes,
        // less the wow's reach.
        if (! quiet)
        {
            const int back = smoothed >= 0.0 && smoothed < L ? (int) smoothed : 0;
            d.prefetchNextBlock (((d.writePos - back - 64) % d.lineLength + d.lineLength) % d.lineLength);
        }
    }

    DelayProcessor& d;
    const double fs;
    TapeMotion motion;
    int n = 0;
    float* outL = nullptr;
    float* outR = nullptr;

    bool holding = false, sandH = false, saturate = false, toneOn = false, quiet = false;
    float wetGain = 1.0f, sandHDepthMs = 0.0f, baseMs = 0.0f, drive = 0.0f;
    double sandHStep = 0.0, L = 1.0;
    int targetSamples = 1;

    float* lineL = nullptr;
    float* lineR = nullptr;
    float* inL = nullptr;
    float* inR = nullptr;

    PairBiquad bandPair {}, cutPair {}, tonePair {};
    double smoothed = 1.0, holdPhase = 0.0;

    float mixes[chunkLength], outputs[chunkLength], feedbacks[chunkLength], gains[chunkLength];
    float wetL[chunkLength], wetR[chunkLength];
    // A located chunk's reads.
    int at0[chunkLength], at1[chunkLength];
    float fracs[chunkLength];
    double excursions[chunkLength];

    float blockPeak = 0.0f;
    // The largest value written to the line in this block.
    Quad writtenQuad {};
    float written = 0.0f;

    float* writeL = nullptr;
    float* writeR = nullptr;
    float* feedL = nullptr;
    float* feedR = nullptr;
    float* dryL = nullptr;
    float* dryR = nullptr;
    bool hot = false;
};

namespace
{
// Up to three delays' tape filters side by side in one register: left and
// right of each, lane by lane the arithmetic of Render::take.
struct WideTake
{
    const float* lineL;
    const float* lineR;
    const int* at0;
    const int* at1;
    const float* fracs;
    float* wetL;
    float* wetR;
    PairBiquad* filters[3]; // band, low cut, tone
    bool toneOn, holding;
};

struct OctBiquad
{
    Oct c0, c1, c2, c3, c4, s1, s2;
};

__attribute__ ((target ("avx2"), always_inline)) inline Oct stepOf (OctBiquad& f, Oct x) noexcept
{
    const Oct y = (f.c0 * x) + f.s1;
    f.s1 = (f.c1 * x) - (f.c3 * y) + f.s2;
    f.s2 = (f.c2 * x) - (f.c4 * y);
    return y;
}

// Without fused multiply-adds, so every lane rounds as the pair code does.
__attribute__ ((target ("avx2"))) void takeWide (const WideTake* delays, int len) noexcept
{
    // Each field's three pairs straight into registers: no zeroed table in
    // memory to be read back wide.
    OctBiquad f[3];
    for (int s = 0; s < 3; ++s)
    {
        const PairBiquad &p = *delays[0].filters[s], &q = *delays[1].filters[s], &r = *delays[2].filters[s];
        const auto side = [] (Pair a, Pair b, Pair c) { return Oct { a[0], a[1], b[0], b[1], c[0], c[1], 0.0f, 0.0f }; };
        f[s] = { side (p.c0, q.c0, r.c0), side (p.c1, q.c1, r.c1), side (p.c2, q.c2, r.c2), side (p.c3, q.c3, r.c3),
                 side (p.c4, q.c4, r.c4), side (p.s1, q.s1, r.s1), side (p.s2, q.s2, r.s2) };
    }
    const OctMask toneMask { -(int) delays[0].toneOn, -(int) delays[0].toneOn, -(int) delays[1].toneOn,
                             -(int) delays[1].toneOn, -(int) delays[2].toneOn, -(int) delays[2].toneOn, 0, 0 };
    const OctMask holdMask { -(int) delays[0].holding, -(int) delays[0].holding, -(int) delays[1].holding,
                             -(int) delays[1].holding, -(int) delays[2].holding, -(int) delays[2].holding, 0, 0 };

    const WideTake a = delays[0], b = delays[1], c = delays[2];
    for (int j = 0; j < len; ++j)
    {
        const int a0 = a.at0[j], a1 = a.at1[j], b0 = b.at0[j], b1 = b.at1[j], c0 = c.at0[j], c1 = c.at1[j];
        const Oct p0 { a.lineL[a0], a.lineR[a0], b.lineL[b0], b.lineR[b0], c.lineL[c0], c.lineR[c0], 0.0f, 0.0f };
        const Oct p1 { a.lineL[a1], a.lineR[a1], b.lineL[b1], b.lineR[b1], c.lineL[c1], c.lineR[c1], 0.0f, 0.0f };
        const float ta = a.fracs[j], tb = b.fracs[j], tc = c.fracs[j];
        const Oct t { ta, ta, tb, tb, tc, tc, 0.0f, 0.0f };
        const Oct x = p0 + t * (p1 - p0);
        Oct y = stepOf (f[1], stepOf (f[0], x));
        const Oct toned = stepOf (f[2], y);
        y = toneMask ? toned : y;
        const Oct held = x + 0.25f * (y - x);
        y = holdMask ? held : y;
        a.wetL[j] = y[0];
        a.wetR[j] = y[1];
        b.wetL[j] = y[2];
        b.wetR[j] = y[3];
        c.wetL[j] = y[4];
        c.wetR[j] = y[5];
    }

    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 3; ++k)
        {
            PairBiquad& p = *delays[k].filters[s];
            p.s1 = Pair { f[s].s1[2 * k], f[s].s1[2 * k + 1] };
            p.s2 = Pair { f[s].s2[2 * k], f[s].s2[2 * k + 1] };
        }
}

const bool wideVectors = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
} // namespace

void DelayProcessor::process (juce::dsp::AudioBlock<float> io) noexcept
{
    if (! enabled.load() || delayLines.getNumSamples() != lineLength)
        return;

    juce::ScopedNoDenormals noDenormals;
    Render render (*this, io);
    render.renderAlone();
    render.finish();
}

void DelayProcessor::processInOrder (DelayProcessor* const* delays, int count, juce::dsp::AudioBlock<float> io, bool sideBySide) noexcept
{
    constexpr int most = 3;
    count = juce::jlimit (0, most, count);
    juce::ScopedNoDenormals noDenormals;

    // Each delay's block starts as process () would start it; none of them
    // reads another's state, only the sum in io needs the order kept.
    std::optional<Render> renders[most];
    int live = 0, rendering = 0;
    for (int k = 0; k < count; ++k)
    {
        auto* delay = delays[k];
        if (delay == nullptr || ! delay->enabled.load() || delay->delayLines.getNumSamples() != delay->lineLength)
            continue;
        renders[live].emplace (*delay, io);
        rendering += renders[live]->quiet ? 0 : 1;
        ++live;
    }

    if (rendering < 2 || ! sideBySide || ! wideVectors)
    {
        for (int k = 0; k < live; ++k)
        {
            renders[k]->renderAlone();
            renders[k]->finish();
        }
        return;
    }

    // Chunks end where any of the lines wraps; where a delay's reads would
    // touch its own chunk, it takes that chunk alone, in runs.
    const int n = (int) io.getNumSamples();
    PairBiquad spare[3] {};
    float spareL[chunkLength], spareR[chunkLength];
    for (int done = 0; done < n;)
    {
        int len = juce::jmin (n - done, chunkLength);
        for (int k = 0; k < live; ++k)
            len = juce::jmin (len, renders[k]->d.lineLength - renders[k]->d.writePos);

        bool alone[most] {};
        WideTake side[most];
        int together = 0;
        if (live == 3)
            Render::moveTapes (*renders[0], *renders[1], *renders[2], len);
        else
            for (int k = 0; k < live; ++k)
                renders[k]->moveTape (len);
        for (int k = 0; k < live; ++k)
        {
            auto& r = *renders[k];
            r.startChunk (done, len);
            alone[k] = r.locateChunk (len);
            if (! r.quiet && ! alone[k])
                side[together++] = { r.lineL, r.lineR, r.at0, r.at1, r.fracs, r.wetL, r.wetR,
                                     { &r.bandPair, &r.cutPair, &r.tonePair }, r.toneOn, r.holding };
        }
        if (together == 1)
        {
            for (int k = 0; k < live; ++k)
                if (! renders[k]->quiet && ! alone[k])
                    renders[k]->takeChunk (len);
        }
        else if (together > 1)
        {
            // An empty lane repeats the first delay's reads into spares.
            for (int k = together; k < most; ++k)
            {
                for (int s = 0; s < 3; ++s)
                    spare[s] = *side[0].filters[s];
                side[k] = side[0];
                side[k].wetL = spareL;
                side[k].wetR = spareR;
                side[k].filters[0] = &spare[0];
                side[k].filters[1] = &spare[1];
                side[k].filters[2] = &spare[2];
            }
            takeWide (side, len);
        }

        for (int k = 0; k < live; ++k)
        {
            auto& r = *renders[k];
            if (alone[k] && ! r.quiet)
                r.runChunk (len);
            else if (! r.quiet)
                r.finishRun (0, len);
            r.advance (len);
        }
        done += len;
    }

    for (int k = 0; k < live; ++k)
        renders[k]->finish();
}

//==============================================================================
void DelayProcessor::renderEcho (const juce::AudioBuffer<float>& mic, juce::AudioBuffer<float>& echoOut, int numSamples) noexcept
{
    if (! enabled.load() || delayLines.getNumSamples() != lineLength || numSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    applyPendingDesigns();
    silentRun = 0;

    const int n = juce::jmin (numSamples, echoOut.getNumSamples());
    // The first two channels are written whole below.
    for (int ch = 2; ch < echoOut.getNumChannels(); ++ch)
        echoOut.clear (ch, 0, n);

    const double fs = sampleRate.load();
    const float fb = juce::jlimit (0.0f, 1.15f, feedback.load());

    // INF: the loop glides to feedback 1 and shuts its input over the glide
    // time, and back again when released; otherwise the feedback is the
    // stored value at once.
    const float glide = feedbackGlide.load();
    if (glide != lastGlide)
    {
        vxm::prepareRamp (feedbackRamp, (int) std::floor (glide * fs), feedbackRamp.getCurrentValue());
        lastGlide = glide;
    }
    const bool holding = hold.load();
    if (holding)
        echoHoldGlide = true;
    if (echoHoldGlide)
    {
        startRamp (feedbackRamp, holding ? 1.0f : fb);
        startRamp (inputGainRamp, holding ? 0.0f : 1.0f);
    }
    else
    {
        feedbackRamp.setCurrentAndTargetValue (fb);
        inputGainRamp.setCurrentAndTargetValue (1.0f);
    }
    const bool gliding = echoHoldGlide;
    float fbOf[chunkLength], gainOf[chunkLength];

    int D = (int) ((float) fs * delayMs.load() * 0.001f);
    D = D > 0 ? juce::jmin (D, lineLength - 1) : 1;
    const float drive = saturation.load();
    const bool saturate = drive > 0.01f;
    const float norm = saturate ? softClip (drive) : 1.0f;
    const bool hot = fb > 0.99f;
    const float m = mix.load(), o = output.load();

    const int micChans = mic.getNumChannels();
    const int micLength = mic.getNumSamples();
    const float* micL = micChans > 0 ? mic.getReadPointer (0) : nullptr;
    const float* micR = micChans > 1 ? mic.getReadPointer (1) : micL;
    float* outL = echoOut.getNumChannels() > 0 ? echoOut.getWritePointer (0) : nullptr;
    float* outR = echoOut.getNumChannels() > 1 ? echoOut.getWritePointer (1) : nullptr;
    float* lineL = delayLines.getWritePointer (0);
    float* lineR = delayLines.getWritePointer (1);
    const double L = lineLength;

    TapeMotion motion (*this, fs);
    auto bandPair = PairBiquad::of (filterL[band], filterR[band]);
    auto cutPair = PairBiquad::of (filterL[lowCut], filterR[lowCut]);

    float wetL[chunkLength], wetR[chunkLength], micInL[chunkLength], micInR[chunkLength];

    // The feedback path: saturation, then the soft limit above unity.
    auto feedbackOf = [fb, drive, norm, saturate, hot] (auto y) noexcept
    {
        auto s = fb * y;
        if (saturate)
            s = softClipV (s * drive) / norm;
        if constexpr (std::is_same_v<decltype (s), float>)
            if (hot)
                return 0.92f * std::tanh (s / 0.92f);
        return clampV (s, -0.98f, 0.98f);
    };

    float* writeL = nullptr;
    float* writeR = nullptr;
    float* wetOutL = nullptr;
    float* wetOutR = nullptr;

    auto startChunk = [&] (int done, int len)
    {
        // 0.8 x mic, silence past its end.
        const int avail = micL != nullptr ? juce::jlimit (0, len, micLength - done) : 0;
        for (int j = 0; j < avail; ++j)
        {
            micInL[j] = juce::jlimit (-1.0f, 1.0f, 0.8f * micL[done + j]);
            micInR[j] = juce::jlimit (-1.0f, 1.0f, 0.8f * micR[done + j]);
        }
        for (int j = avail; j < len; ++j)
            micInL[j] = micInR[j] = 0.0f;

        if (gliding)
            for (int j = 0; j < len; ++j)
            {
                fbOf[j] = feedbackRamp.getNextValue();
                gainOf[j] = inputGainRamp.getNextValue();
                micInL[j] *= gainOf[j];
                micInR[j] *= gainOf[j];
            }

        writeL = lineL + writePos;
        writeR = lineR + writePos;
        wetOutL = outL != nullptr ? outL + done : nullptr;
        wetOutR = outR != nullptr ? outR + done : nullptr;
    };

    // One sample of the loop while INF holds or lets go: the feedback of that
    // sample, the hold's soft ceiling instead of the saturation.
    auto glidingFeedback = [holding, drive, norm, saturate] (float y, float f) noexcept
    {
        float s = f * y;
        if (holding)
        {
            const float mag = std::abs (s);
            return mag > 0.75f ? std::copysign (0.75f + 0.2f * softClip ((mag - 0.75f) / 0.2f), s) : s;
        }
        if (saturate)
            s = softClip (s * drive) / norm;
        if (f > 0.99f)
            return 0.92f * std::tanh (s / 0.92f);
        return juce::jlimit (-0.98f, 0.98f, s);
    };

    auto finishRun = [&] (int start, int end)
    {
        if (gliding)
        {
            for (int k = start; k < end; ++k)
            {
                writeL[k] = juce::jlimit (-1.5f, 1.5f, glidingFeedback (wetL[k], fbOf[k]) + micInL[k]);
                writeR[k] = juce::jlimit (-1.5f, 1.5f, glidingFeedback (wetR[k], fbOf[k]) + micInR[k]);
                if (wetOutL != nullptr)
                    wetOutL[k] = echoWetClip (wetL[k] * m * o);
                if (wetOutR != nullptr)
                    wetOutR[k] = echoWetClip (wetR[k] * m * o);
            }
            return;
        }

        auto feedBack = [&] (auto zero, int j)
        {
            using V = decltype (zero);
            const V yL = loadV<V> (wetL + j), yR = loadV<V> (wetR + j);
            storeV (writeL + j, clampV (feedbackOf (yL) + loadV<V> (micInL + j), -1.5f, 1.5f));
            storeV (writeR + j, clampV (feedbackOf (yR) + loadV<V> (micInR + j), -1.5f, 1.5f));
            // Plain wet first; the rare samples past the knee are redone below.
            const V uL = yL * m * o, uR = yR * m * o;
            if (wetOutL != nullptr)
                storeV (wetOutL + j, uL);
            if (wetOutR != nullptr)
                storeV (wetOutR + j, uR);
            return maxV (absV (uL), absV (uR));
        };

        if (runAcross (start, end, hot, feedBack) > 1.2f)
            for (int k = start; k < end; ++k)
            {
                if (wetOutL != nullptr)
                    wetOutL[k] = echoWetClip (wetL[k] * m * o);
                if (wetOutR != nullptr)
                    wetOutR[k] = echoWetClip (wetR[k] * m * o);
            }
    };

    int i1 = 0;
    float t = 0.0f;
    auto locate = [&] (int position)
    {
        const double r = wrapToLine (position - D - motion.next(), L);
        const int i0 = ((int) r) % lineLength;
        i1 = i0 + 1 == lineLength ? 0 : i0 + 1;
        t = juce::jlimit (0.0f, 1.0f, (float) (r - (int) r));
        return i0;
    };

    auto take = [&] (int j, int i0)
    {
        const Pair x = (1.0f - t) * Pair { lineL[i0], lineR[i0] } + t * Pair { lineL[i1], lineR[i1] };
        const Pair y = cutPair.process (bandPair.process (x));
        wetL[j] = y[0];
        wetR[j] = y[1];
    };

    if (! settledReadsAhead)
    {
        renderInRuns (n, startChunk, locate, take, finishRun);
    }
    else
    {
        // The delay never glides here: each chunk's reads are worked out
        // ahead, four at a time, then taken in runs as renderInRuns cuts them.
        double excursions[chunkLength];
        int at0[chunkLength], at1[chunkLength];
        float fracs[chunkLength];
        for (int done = 0; done < n;)
        {
            const int len = juce::jmin (n - done, chunkLength, lineLength - writePos);
            startChunk (done, len);

            for (int j = 0; j < len; ++j)
                excursions[j] = motion.next();
            bool splits = false;
            int j = wideDoubles ? locateSettledWide (excursions, len, writePos, (double) D, lineLength, at0, at1, fracs, splits)
                                : locateSettledNarrow (excursions, len, writePos, (double) D, lineLength, at0, at1, fracs, splits);
            for (; j < len; ++j)
            {
                const double r = wrapToLine (writePos + j - D - excursions[j], L);
                at0[j] = ((int) r) % lineLength;
                at1[j] = at0[j] + 1 == lineLength ? 0 : at0[j] + 1;
                fracs[j] = juce::jlimit (0.0f, 1.0f, (float) (r - (int) r));
            }

            int runStart = 0;
            for (j = 0; j < len; ++j)
            {
                const int position = writePos + j;
                const int i0 = at0[j];
                const int back = position >= i0 ? position - i0 : position - i0 + lineLength;
                if (j > runStart && back >= 1 && back <= j - runStart + 1)
                {
                    finishRun (runStart, j);
                    runStart = j;
                }
                i1 = at1[j];
                t = fracs[j];
                take (j, i0);
            }
            finishRun (runStart, len);

            done += len;
            writePos += len;
            if (writePos == lineLength)
                writePos = 0;
        }
    }

    motion.handBack (*this);
    bandPair.storeTo (filterL[band], filterR[band]);
    cutPair.storeTo (filterL[lowCut], filterR[lowCut]);

    prefetchNextBlock (((writePos - D - 64) % lineLength + lineLength) % lineLength);

    // Back on the plain path once the release has arrived.
    if (! holding && ! feedbackRamp.isSmoothing() && ! inputGainRamp.isSmoothing())
        echoHoldGlide = false;
}
