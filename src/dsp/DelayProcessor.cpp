#include "dsp/DelayProcessor.h"

#include "dsp/FastMath.h"

#include <cmath>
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

inline void fillRamp (vxm::LinearRamp& ramp, float* values, int n) noexcept
{
    if (! ramp.isSmoothing())
        std::fill (values, values + n, ramp.getTargetValue());
    else
        for (int i = 0; i < n; ++i)
            values[i] = ramp.getNextValue();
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
    mix.store (juce::jlimit (0.0f, 1.0f, main.mix.load()));
    output.store (juce::jlimit (0.0f, 1.0f, main.output.load()));
    damp.store (juce::jlimit (0.0f, 1.0f, main.damp.load()));
    wowRate.store (juce::jlimit (0.0f, 3.0f, main.wowRate.load()));
    wowDepth.store (juce::jlimit (0.0f, 2.0f, main.wowDepth.load()));
    flutterRate.store (juce::jlimit (0.0f, 15.0f, main.flutterRate.load()));
    flutterDepth.store (juce::jlimit (0.0f, 0.5f, main.flutterDepth.load()));
    saturation.store (juce::jlimit (0.0f, 4.0f, main.saturation.load()));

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
        hpFreq.store (hz);
        hpOn.store (main.hpOn.load());
        if (hz != liveHz[highPass])
            applyDesign (highPass, designHighPass (hz, fs), hz);
    }
}

//==============================================================================
DelayProcessor::TapeMotion::TapeMotion (const DelayProcessor& owner, double fs) noexcept
{
    const double wowStep = owner.wowRate.load() / fs;
    const double flutterStep = owner.flutterRate.load() / fs;
    const vxm::SineSteps wow (twoPi * owner.wowPhase, twoPi * wowStep);
    const vxm::SineSteps flutter (twoPi * owner.flutterPhase, twoPi * flutterStep);
    phase = Duo { owner.wowPhase, owner.flutterPhase };
    step = Duo { wowStep, flutterStep };
    depth = Duo { fs * 0.001 * owner.wowDepth.load(), fs * 0.001 * owner.flutterDepth.load() };
    c = Duo { wow.c, flutter.c };
    s = Duo { wow.s, flutter.s };
    stepC = Duo { wow.stepC, flutter.stepC };
    stepS = Duo { wow.stepS, flutter.stepS };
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

void DelayProcessor::process (juce::dsp::AudioBlock<float> io) noexcept
{
    if (! enabled.load() || delayLines.getNumSamples() != lineLength)
        return;

    juce::ScopedNoDenormals noDenormals;
    applyPendingDesigns();

    const double fs = sampleRate.load();
    const int n = (int) io.getNumSamples();
    const int chans = (int) io.getNumChannels();
    float* outL = chans > 0 ? io.getChannelPointer (0) : nullptr;
    float* outR = chans > 1 ? io.getChannelPointer (1) : nullptr;

    // 1. A new glide length stops the ramp where it is, then walks on from there.
    const float glide = feedbackGlide.load();
    if (glide != lastGlide)
    {
        const float current = feedbackRamp.getCurrentValue();
        vxm::prepareRamp (feedbackRamp, (int) std::floor (glide * fs), current);
        lastGlide = glide;
    }

    // 2., 3. Targets for this block.
    const bool holding = hold.load();
    startRamp (feedbackRamp, holding ? 1.0f : feedback.load());
    startRamp (inputGainRamp, holding ? 0.0f : 1.0f);
    startRamp (mixRamp, mix.load());
    startRamp (outputRamp, output.load());
    const float wetGain = holding ? 0.85f : 1.0f;

    const bool sandH = sandHOn.load();
    const double sandHStep = sandHRate.load() / fs;
    const float sandHDepthMs = sandHDepth.load();
    const float baseMs = delayMs.load();
    const int targetSamples = targetDelaySamples.load();
    const float drive = saturation.load();
    const bool saturate = drive > 0.01f && ! holding;
    const bool toneOn = damp.load() > 0.01f;

    float* lineL = delayLines.getWritePointer (0);
    float* lineR = delayLines.getWritePointer (1);
    float* inL = inputBuffer.getWritePointer (0);
    float* inR = inputBuffer.getWritePointer (1);
    const double L = lineLength;

    // A line of silence with nothing coming in and its filters at rest adds
    // nothing and stays silent: only the head moves on.
    const bool quiet = skipWhenSilent && silentRun >= lineLength && inputSilent (writePos, n) && filtersAtRest();
    rested = quiet;

    // The block's state lives in locals and goes back at the end.
    TapeMotion motion (*this, fs);
    auto bandPair = PairBiquad::of (filterL[band], filterR[band]);
    auto cutPair = PairBiquad::of (filterL[lowCut], filterR[lowCut]);
    auto tonePair = PairBiquad::of (filterL[tone], filterR[tone]);
    double smoothed = smoothedDelaySamples;
    double holdPhase = sandHPhase;

    float mixes[chunkLength], outputs[chunkLength], feedbacks[chunkLength], gains[chunkLength];
    float wetL[chunkLength], wetR[chunkLength];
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

    auto startChunk = [&] (int done, int len)
    {
        fillRamp (mixRamp, mixes, len);
        fillRamp (outputRamp, outputs, len);
        fillRamp (feedbackRamp, feedbacks, len);
        fillRamp (inputGainRamp, gains, len);

        hot = false;
        if (! holding)
            for (int j = 0; j < len; ++j)
                hot = hot || feedbacks[j] > 0.99f;

        writeL = lineL + writePos;
        writeR = lineR + writePos;
        feedL = inL + writePos;
        feedR = inR + writePos;
        dryL = outL != nullptr ? outL + done : nullptr;
        dryR = outR != nullptr ? outR + done : nullptr;
    };

    // Feedback into the line and wet out, several samples at a time.
    auto finishRun = [&] (int start, int end)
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
        float runPeak = runAcross (start, end, hot, feedBack);
        if (runPeak > 1.2f)
            runPeak = runAcross (start, end, false, clipWet);
        runAcross (start, end, false, addWet);
        blockPeak = juce::jmax (blockPeak, runPeak);
    };

    int i1 = 0;
    float frac = 0.0f;
    auto locate = [&] (int position)
    {
        const double excursion = motion.next();

        int sandHSamples = 0;
        if (sandH)
        {
            holdPhase += sandHStep;
            if (holdPhase >= 1.0)
            {
                holdPhase -= 1.0;
                sandHValue = random.nextFloat();
                const float t = juce::jlimit (1.0f, 2000.0f, sandHDepthMs * 2.0f * (sandHValue - 0.5f) + baseMs);
                sandHDelaySamples.store (clampDelaySamples (t), std::memory_order_relaxed);
            }
            sandHSamples = sandHDelaySamples.load (std::memory_order_relaxed);
        }

        const double glideTarget = sandH ? (double) sandHSamples : (double) targetSamples;
        const double diff = glideTarget - smoothed;
        if (std::abs (diff) < glideSnap)
            smoothed = glideTarget;
        else
            smoothed += diff * glideCoefficient;
        const double delay = sandH ? (double) sandHSamples : smoothed;

        const double r = wrapToLine (position - delay - excursion, L);
        int i0 = (int) r;
        if (i0 >= lineLength)
            i0 = 0;
        i1 = i0 + 1 == lineLength ? 0 : i0 + 1;
        frac = juce::jlimit (0.0f, 1.0f, (float) (r - i0));
        return i0;
    };

    auto take = [&] (int j, int i0)
    {
        // The tape filters, left and right side by side.
        const Pair p0 { lineL[i0], lineR[i0] }, p1 { lineL[i1], lineR[i1] };
        const Pair x = p0 + frac * (p1 - p0);
        Pair y = cutPair.process (bandPair.process (x));
        // The tone filter always runs so that switching it in starts from a
        // warm state instead of a jump.
        const Pair toned = tonePair.process (y);
        if (toneOn)
            y = toned;
        if (holding)
            y = x + 0.25f * (y - x);
        wetL[j] = y[0];
        wetR[j] = y[1];
    };

    if (quiet)
    {
        // The same steps of the head, ramps and write position, no tape.
        auto nothing = [] (int, int) {};
        renderInRuns (n, startChunk, locate, nothing, nothing);
    }
    else
    {
        renderInRuns (n, startChunk, locate, take, finishRun);
        for (int k = 0; k < 4; ++k)
            written = juce::jmax (written, writtenQuad[k]);
        // Once a whole line's length of silence has been written, the line
        // holds nothing else.
        silentRun = written == 0.0f ? juce::jmin (lineLength, silentRun + n) : 0;
    }

    motion.handBack (*this);
    bandPair.storeTo (filterL[band], filterR[band]);
    cutPair.storeTo (filterL[lowCut], filterR[lowCut]);
    tonePair.storeTo (filterL[tone], filterR[tone]);
    smoothedDelaySamples = smoothed;
    sandHPhase = holdPhase;

    meter.store (0.85f * meter.load() + 0.15f * blockPeak);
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

    renderInRuns (n, startChunk, locate, take, finishRun);

    motion.handBack (*this);
    bandPair.storeTo (filterL[band], filterR[band]);
    cutPair.storeTo (filterL[lowCut], filterR[lowCut]);

    // Back on the plain path once the release has arrived.
    if (! holding && ! feedbackRamp.isSmoothing() && ! inputGainRamp.isSmoothing())
        echoHoldGlide = false;
}
