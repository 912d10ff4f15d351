#include "dsp/DelayProcessor.h"

#include "dsp/FastMath.h"

#include <cmath>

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
    delayLines.clear();
    inputBuffer.clear();
    writePos = 0;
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
    const float* srcR = chans > 1 ? source.getChannelPointer (1) : nullptr;
    float* inL = inputBuffer.getWritePointer (0);
    float* inR = inputBuffer.getWritePointer (1);
    const bool useHigh = filtered && hpOn.load();
    const bool useLow = filtered && lpOn.load();

    int k = writePos;
    for (int j = 0; j < n; ++j)
    {
        float l = srcL[j] * level;
        float r = srcR != nullptr ? srcR[j] * level : l;
        if (useHigh)
        {
            l = filterL[highPass].processSample (l);
            r = filterR[highPass].processSample (r);
        }
        if (useLow)
        {
            l = filterL[lowPass].processSample (l);
            r = filterR[lowPass].processSample (r);
        }
        inL[k] += juce::jlimit (-1.0f, 1.0f, l);
        inR[k] += juce::jlimit (-1.0f, 1.0f, r);
        if (++k == lineLength)
            k = 0;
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

    const double wowStep = wowRate.load() / fs;
    const double flutterStep = flutterRate.load() / fs;
    const double wowSamples = fs * 0.001 * wowDepth.load();
    const double flutterSamples = fs * 0.001 * flutterDepth.load();
    const bool sandH = sandHOn.load();
    const double sandHStep = sandHRate.load() / fs;
    const float sandHDepthMs = sandHDepth.load();
    const float baseMs = delayMs.load();
    const int targetSamples = targetDelaySamples.load();
    const float drive = saturation.load();
    const bool toneOn = damp.load() > 0.01f;

    float* lineL = delayLines.getWritePointer (0);
    float* lineR = delayLines.getWritePointer (1);
    float* inL = inputBuffer.getWritePointer (0);
    float* inR = inputBuffer.getWritePointer (1);
    const double L = lineLength;

    float blockPeak = 0.0f;
    vxm::SineSteps wow (twoPi * wowPhase, twoPi * wowStep), flutter (twoPi * flutterPhase, twoPi * flutterStep);

    for (int i = 0; i < n; ++i)
    {
        const float m = mixRamp.getNextValue();
        const float o = outputRamp.getNextValue();
        const float fb = feedbackRamp.getNextValue();

        wowPhase += wowStep;
        if (wowPhase >= 1.0)
            wowPhase -= 1.0;
        flutterPhase += flutterStep;
        if (flutterPhase >= 1.0)
            flutterPhase -= 1.0;
        const double w = wow.next();
        const double f = flutter.next();

        int sandHSamples = 0;
        if (sandH)
        {
            sandHPhase += sandHStep;
            if (sandHPhase >= 1.0)
            {
                sandHPhase -= 1.0;
                sandHValue = random.nextFloat();
                const float t = juce::jlimit (1.0f, 2000.0f, sandHDepthMs * 2.0f * (sandHValue - 0.5f) + baseMs);
                sandHDelaySamples.store (clampDelaySamples (t), std::memory_order_relaxed);
            }
            sandHSamples = sandHDelaySamples.load (std::memory_order_relaxed);
        }

        const double glideTarget = sandH ? (double) sandHSamples : (double) targetSamples;
        const double diff = glideTarget - smoothedDelaySamples;
        if (std::abs (diff) < glideSnap)
            smoothedDelaySamples = glideTarget;
        else
            smoothedDelaySamples += diff * glideCoefficient;
        const double delay = sandH ? (double) sandHSamples : smoothedDelaySamples;

        double r = writePos - delay - (wowSamples * w + flutterSamples * f);
        while (r < 0.0)
            r += L;
        while (r >= L)
            r -= L;
        int i0 = (int) r;
        if (i0 >= lineLength)
            i0 = 0;
        const int i1 = i0 + 1 == lineLength ? 0 : i0 + 1;
        const float frac = juce::jlimit (0.0f, 1.0f, (float) (r - i0));
        const float xL = lineL[i0] + frac * (lineL[i1] - lineL[i0]);
        const float xR = lineR[i0] + frac * (lineR[i1] - lineR[i0]);

        float yL = filterL[lowCut].processSample (filterL[band].processSample (xL));
        float yR = filterR[lowCut].processSample (filterR[band].processSample (xR));
        // The tone filter always runs so that switching it in starts from a
        // warm state instead of a jump.
        const float toneL = filterL[tone].processSample (yL);
        const float toneR = filterR[tone].processSample (yR);
        if (toneOn)
        {
            yL = toneL;
            yR = toneR;
        }
        if (holding)
        {
            yL = xL + 0.25f * (yL - xL);
            yR = xR + 0.25f * (yR - xR);
        }

        const float a = inputGainRamp.getNextValue();
        float sL = fb * yL, sR = fb * yR;
        if (drive > 0.01f && ! holding && a > 0.01f)
        {
            sL = softClip (sL * drive) / drive;
            sR = softClip (sR * drive) / drive;
        }

        auto limit = [holding, fb] (float s) noexcept
        {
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
        };
        sL = limit (sL);
        sR = limit (sR);

        lineL[writePos] = juce::jlimit (-1.5f, 1.5f, inL[writePos] * a + sL);
        lineR[writePos] = juce::jlimit (-1.5f, 1.5f, inR[writePos] * a + sR);
        inL[writePos] = 0.0f;
        inR[writePos] = 0.0f;

        const float g = m * o * wetGain;
        const float uL = wetClip (g * yL);
        const float uR = wetClip (g * yR);
        if (outL != nullptr)
            outL[i] += uL;
        if (outR != nullptr)
            outR[i] += uR;

        if (++writePos == lineLength)
            writePos = 0;
        blockPeak = juce::jmax (blockPeak, std::abs (uL), std::abs (uR));
    }

    meter.store (0.85f * meter.load() + 0.15f * blockPeak);
}

//==============================================================================
void DelayProcessor::renderEcho (const juce::AudioBuffer<float>& mic, juce::AudioBuffer<float>& echoOut, int numSamples) noexcept
{
    if (! enabled.load() || delayLines.getNumSamples() != lineLength || numSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    applyPendingDesigns();

    const int n = juce::jmin (numSamples, echoOut.getNumSamples());
    echoOut.clear (0, n);

    const double fs = sampleRate.load();
    const float fb = juce::jlimit (0.0f, 1.15f, feedback.load());
    int D = (int) ((float) fs * delayMs.load() * 0.001f);
    D = D > 0 ? juce::jmin (D, lineLength - 1) : 1;
    const float drive = saturation.load();
    const float norm = drive > 0.01f ? softClip (drive) : 1.0f;
    const float m = mix.load(), o = output.load();

    const double wowStep = wowRate.load() / fs;
    const double flutterStep = flutterRate.load() / fs;
    const double wowSamples = fs * 0.001 * wowDepth.load();
    const double flutterSamples = fs * 0.001 * flutterDepth.load();

    const int micChans = mic.getNumChannels();
    const int micLength = mic.getNumSamples();
    const float* micL = micChans > 0 ? mic.getReadPointer (0) : nullptr;
    const float* micR = micChans > 1 ? mic.getReadPointer (1) : micL;
    float* outL = echoOut.getNumChannels() > 0 ? echoOut.getWritePointer (0) : nullptr;
    float* outR = echoOut.getNumChannels() > 1 ? echoOut.getWritePointer (1) : nullptr;
    float* lineL = delayLines.getWritePointer (0);
    float* lineR = delayLines.getWritePointer (1);
    const double L = lineLength;

    vxm::SineSteps wow (twoPi * wowPhase, twoPi * wowStep), flutter (twoPi * flutterPhase, twoPi * flutterStep);
    for (int i = 0; i < n; ++i)
    {
        wowPhase += wowStep;
        if (wowPhase >= 1.0)
            wowPhase -= 1.0;
        flutterPhase += flutterStep;
        if (flutterPhase >= 1.0)
            flutterPhase -= 1.0;
        const double w = wow.next();
        const double f = flutter.next();

        double r = writePos - D - (wowSamples * w + flutterSamples * f);
        while (r < 0.0)
            r += L;
        while (r >= L)
            r -= L;
        const int i0 = ((int) r) % lineLength;
        const int i1 = i0 + 1 == lineLength ? 0 : i0 + 1;
        const float t = juce::jlimit (0.0f, 1.0f, (float) (r - (int) r));
        const float xL = (1.0f - t) * lineL[i0] + t * lineL[i1];
        const float xR = (1.0f - t) * lineR[i0] + t * lineR[i1];

        const float yL = filterL[lowCut].processSample (filterL[band].processSample (xL));
        const float yR = filterR[lowCut].processSample (filterR[band].processSample (xR));

        auto feedbackOf = [fb, drive, norm] (float y) noexcept
        {
            float s = fb * y;
            if (drive > 0.01f)
                s = softClip (s * drive) / norm;
            return fb > 0.99f ? 0.92f * std::tanh (s / 0.92f) : juce::jlimit (-0.98f, 0.98f, s);
        };

        const float inLeft = micL != nullptr && i < micLength ? juce::jlimit (-1.0f, 1.0f, 0.8f * micL[i]) : 0.0f;
        const float inRight = micR != nullptr && i < micLength ? juce::jlimit (-1.0f, 1.0f, 0.8f * micR[i]) : 0.0f;
        lineL[writePos] = juce::jlimit (-1.5f, 1.5f, feedbackOf (yL) + inLeft);
        lineR[writePos] = juce::jlimit (-1.5f, 1.5f, feedbackOf (yR) + inRight);

        if (outL != nullptr)
            outL[i] = echoWetClip (yL * m * o);
        if (outR != nullptr)
            outR[i] = echoWetClip (yR * m * o);

        if (++writePos == lineLength)
            writePos = 0;
    }
}
