#include "dsp/CrossoverProcessor.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;

constexpr float bypassThresholdDb = 0.05f;
constexpr float silentBelowDb = -23.5f;
// Close enough to the target that the one-pole may stop: -120 dB.
constexpr float rampSnap = 1.0e-6f;

void writeSection (Coefficients& c, const std::array<float, 5>& s) noexcept
{
    auto* raw = c.getRawCoefficients();
    for (size_t i = 0; i < 5; ++i)
        raw[i] = s[i];
}

// Second-order Butterworth sections (Q = 1/sqrt 2), in float.
std::array<float, 5> lowPassSection (float f, double sampleRate) noexcept
{
    const float sqrt2 = juce::MathConstants<float>::sqrt2;
    const float n = 1.0f / std::tan (juce::MathConstants<float>::pi * f / (float) sampleRate);
    const float c = 1.0f / (1.0f + sqrt2 * n + n * n);
    return { c, 2.0f * c, c, 2.0f * c * (1.0f - n * n), c * (1.0f - sqrt2 * n + n * n) };
}

std::array<float, 5> highPassSection (float f, double sampleRate) noexcept
{
    const float sqrt2 = juce::MathConstants<float>::sqrt2;
    const float t = std::tan (juce::MathConstants<float>::pi * f / (float) sampleRate);
    const float c = 1.0f / (1.0f + sqrt2 * t + t * t);
    return { c, -2.0f * c, c, 2.0f * c * (t * t - 1.0f), c * (1.0f - sqrt2 * t + t * t) };
}

// The second-order all-pass that a Linkwitz-Riley pair at f sums to: the
// Butterworth poles over their mirror image. A branch that does not split at
// f passes through it, so that every band reaches the sum in the same phase.
std::array<float, 5> allPassSection (float f, double sampleRate) noexcept
{
    const auto lp = lowPassSection (f, sampleRate);
    return { lp[4], lp[3], 1.0f, lp[3], lp[4] };
}
} // namespace

//==============================================================================
CrossoverProcessor::CrossoverProcessor()
{
    std::array<Filter, 4>* groups[6] = { &lowPass1, &highPass1, &lowPass2, &highPass2, &lowPass3, &highPass3 };
    std::array<Filter, 2>* allPasses[2] = { &allPass1, &allPass2 };
    for (size_t g = 0; g < (size_t) numSections; ++g)
    {
        // One second-order coefficient object per group, so that in-place
        // updates reach all its sections and never change their order.
        sharedCoefficients[g] = new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        auto assign = [this, g] (Filter& f)
        {
            f.coefficients = sharedCoefficients[g];
            f.reset();
        };
        if (g < 6)
            std::for_each (groups[g]->begin(), groups[g]->end(), assign);
        else
            std::for_each (allPasses[g - 6]->begin(), allPasses[g - 6]->end(), assign);
    }
}

CrossoverProcessor::~CrossoverProcessor() = default;

bool CrossoverProcessor::allBandsKilled() const noexcept
{
    for (auto& k : bandKill)
        if (! k.load())
            return false;
    return true;
}

//==============================================================================
void CrossoverProcessor::setSplitFrequency (int index, float hz)
{
    if (! juce::isPositiveAndBelow (index, numSplits))
        return;
    splitHz[(size_t) index] = juce::jlimit (20.0f, 20000.0f, hz);
    updateIIRCoefficients();
    if (firReady.load())
        designFIR();
}

void CrossoverProcessor::updateIIRCoefficients()
{
    IIRSet set;
    for (size_t j = 0; j < (size_t) numSplits; ++j)
    {
        set[2 * j] = lowPassSection (splitHz[j], sampleRate);
        set[2 * j + 1] = highPassSection (splitHz[j], sampleRate);
    }
    set[6] = allPassSection (splitHz[0], sampleRate);
    set[7] = allPassSection (splitHz[1], sampleRate);
    iirStaging.stage (set);
}

void CrossoverProcessor::applyPendingCoefficients() noexcept
{
    iirStaging.tryConsume ([this] (const IIRSet& set)
    {
        for (size_t g = 0; g < (size_t) numSections; ++g)
            writeSection (*sharedCoefficients[g], set[g]);
    });
}

//==============================================================================
void CrossoverProcessor::designLowPassKernel (float splitFrequency, double rate, float* taps) noexcept
{
    const float a = 2.0f * splitFrequency / (float) rate;
    const double pi = juce::MathConstants<double>::pi;
    double sum = 0.0;

    for (int n = 0; n < firTaps; ++n)
    {
        const int m = n - firDelay;
        const double h = m == 0 ? (double) a : std::sin (pi * (double) a * m) / (pi * m);
        const double x = (double) n / (double) (firTaps - 1);
        const double w = 0.35875 - 0.48829 * std::cos (2.0 * pi * x) + 0.14128 * std::cos (4.0 * pi * x)
                         - 0.01168 * std::cos (6.0 * pi * x);
        taps[n] = (float) (h * w);
        sum += h * w;
    }

    if (sum > 0.0)
        juce::FloatVectorOperations::multiply (taps, (float) (1.0 / sum), firTaps);
}

bool CrossoverProcessor::designFIR()
{
    std::array<std::vector<float>, numSplits> taps;
    try
    {
        for (size_t j = 0; j < (size_t) numSplits; ++j)
        {
            taps[j].resize ((size_t) firTaps);
            designLowPassKernel (splitHz[j], sampleRate, taps[j].data());
        }
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return lowPasses.stageKernels ({ taps[0].data(), taps[1].data(), taps[2].data() });
}

//==============================================================================
void CrossoverProcessor::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    maxBlock = juce::jmax (1, blockSize);
    rampStep = (float) (1.0 - std::exp (-1.0 / (0.002 * sampleRate)));
    bypassDecay = (float) std::exp (-1.0 / (0.05 * sampleRate));

    static constexpr std::array<float, 5> passThrough { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    for (auto& c : sharedCoefficients)
        writeSection (*c, passThrough);
    resetIIRHistory();

    // Three work channels for the IIR splits: what lies below a split, what
    // lies above it, and one band.
    workBuffer.setSize (3, maxBlock);
    sumBuffer.setSize (2, maxBlock);
    gainCurves.setSize (numBands, maxBlock);
    iirOutput.setSize (2, maxBlock);
    mixCurve.setSize (1, maxBlock);
    for (auto* b : { &workBuffer, &sumBuffer, &gainCurves, &iirOutput, &mixCurve })
        vxm::touchAndClear (*b);

    updateIIRCoefficients();
    iirStaging.consume ([this] (const IIRSet& set)
    {
        for (size_t g = 0; g < (size_t) numSections; ++g)
            writeSection (*sharedCoefficients[g], set[g]);
    });

    // The kernels go in at once, so the first block already splits.
    lowPasses.prepare (sampleRate, maxBlock, firTaps);
    const bool designed = designFIR();
    if (designed)
        lowPasses.installStagedNow();

    for (auto& b : firBuffer)
    {
        b.setSize (2, maxBlock);
        vxm::touchAndClear (b);
    }

    dryDelay.setSize (2, juce::nextPowerOfTwo (maxBlock + firDelay + 8));
    vxm::touchAndClear (dryDelay);
    dryWriteIndex = 0;
    for (size_t bus = 0; bus < (size_t) numAlignedBuses; ++bus)
    {
        alignRing[bus].setSize (2, dryDelay.getNumSamples());
        vxm::touchAndClear (alignRing[bus]);
        alignWrite[bus] = 0;
        alignSilent[bus] = alignRing[bus].getNumSamples();
    }

    // Without kernels ever loaded the engines would pass the input undelayed:
    // stay in IIR mode until a design has succeeded.
    firReady.store (firReady.load() || designed);

    // The device starts in the chosen mode, with nothing to fade from.
    towardLinearPhase = firMode.load() && firReady.load();
    modeMix = towardLinearPhase ? 1.0f : 0.0f;
    modeStep = 1.0f / (float) juce::jmax (1, vxm::rampLengthSamples (modeFadeMs, sampleRate));
    warmLeft = 0;
    lastMix = towardLinearPhase ? ModeMix::linearPhase : ModeMix::iir;
    lastMixLength = 0;
}

//==============================================================================
void CrossoverProcessor::process (float* const* channels, int numChannels, int startSample, int numSamples) noexcept
{
    applyPendingCoefficients();

    const int chans = juce::jmin (2, numChannels);
    if (channels == nullptr || chans <= 0 || numSamples <= 0 || maxBlock <= 0)
        return;
    if (clearHistoryRequest.exchange (false))
        resetIIRHistory();

    // The scratch buffers hold one prepared block: longer ones are split.
    for (int done = 0; done < numSamples;)
    {
        const int n = juce::jmin (maxBlock, numSamples - done);
        processChunk (channels, chans, startSample + done, n);
        done += n;
    }
}

void CrossoverProcessor::resetIIRHistory() noexcept
{
    for (auto* group : { &lowPass1, &highPass1, &lowPass2, &highPass2, &lowPass3, &highPass3 })
        for (auto& f : *group)
            f.reset();
    for (auto* group : { &allPass1, &allPass2 })
        for (auto& f : *group)
            f.reset();
}

void CrossoverProcessor::beginModeSwitch (bool toLinearPhase) noexcept
{
    towardLinearPhase = toLinearPhase;
    // A path that sat idle holds old audio (the kernels' history, the dry
    // ring, the IIR sections): it runs unheard until that has passed. One
    // that is still part of a fade is warm already.
    const bool fromIdle = modeMix == (toLinearPhase ? 0.0f : 1.0f);
    warmLeft = fromIdle ? juce::jmax (lowPasses.settlingLength(), firTaps) : 0;
    if (fromIdle && ! toLinearPhase)
        resetIIRHistory();
}

void CrossoverProcessor::processChunk (float* const* channels, int numChannels, int start, int n) noexcept
{
    const bool wantLinearPhase = firMode.load() && firReady.load();
    if (wantLinearPhase != towardLinearPhase)
        beginModeSwitch (wantLinearPhase);

    const bool runLinearPhase = towardLinearPhase || modeMix > 0.0f;
    const bool runIIR = ! towardLinearPhase || modeMix < 1.0f;
    const bool unity = iirAtUnity();
    lastMixLength = n;

    if (! runLinearPhase)
    {
        lastMix = ModeMix::iir;
        if (unity)
        {
            // The block passes untouched; the SUB path keeps running.
            for (auto& g : bandGain)
                g *= bypassDecay;
            runIIRBypass (channels, numChannels, start, n);
            for (auto& level : bandLevel)
                level.store (level.load() * 0.85f);
            return;
        }
        computeGainCurves (n);
        processIIRBands (channels, numChannels, start, n);
        updateMeters (numChannels, n);
        return;
    }

    const bool steady = computeGainCurves (n);
    if (! runIIR)
    {
        lastMix = ModeMix::linearPhase;
        processLinearPhase (channels, numChannels, start, n, steady);
        updateMeters (numChannels, n);
        return;
    }

    // Both paths, the IIR one on a copy of the input, blended sample by
    // sample as the mix moves.
    lastMix = ModeMix::blend;
    float* iir[2] = { iirOutput.getWritePointer (0), iirOutput.getWritePointer (1) };
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::copy (iir[ch], channels[ch] + start, n);
    if (unity)
        runIIRBypass (iir, numChannels, 0, n);
    else
        processIIRBands (iir, numChannels, 0, n);
    processLinearPhase (channels, numChannels, start, n, steady);

    float* curve = mixCurve.getWritePointer (0);
    const float target = towardLinearPhase ? 1.0f : 0.0f;
    for (int i = 0; i < n; ++i)
    {
        if (warmLeft > 0)
            --warmLeft;
        else if (modeMix != target)
            modeMix = towardLinearPhase ? juce::jmin (1.0f, modeMix + modeStep) : juce::jmax (0.0f, modeMix - modeStep);
        curve[i] = modeMix;
    }
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* out = channels[ch] + start;
        float* sum = sumBuffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            sum[i] = iir[ch][i] + curve[i] * (out[i] - iir[ch][i]);
        juce::FloatVectorOperations::copy (out, sum, n);
    }
    updateMeters (numChannels, n);
}

void CrossoverProcessor::delayLikeOutput (int bus, float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! juce::isPositiveAndBelow (bus, numAlignedBuses) || lastMix == ModeMix::iir || numSamples <= 0)
        return;
    auto& ring = alignRing[(size_t) bus];
    const int size = ring.getNumSamples();
    if (size <= 0)
        return;
    const int n = juce::jmin (numSamples, size - firDelay - 1);
    const int mask = size - 1;
    const int w = alignWrite[(size_t) bus];
    alignWrite[(size_t) bus] = (w + n) & mask;

    const int chans = channels != nullptr ? juce::jmin (2, numChannels) : 0;
    if (chans <= 0)
    {
        // Silence goes in too, so a bus that comes back starts clean; a
        // ring that holds nothing but silence is left as it is.
        if (alignSilent[(size_t) bus] >= size)
            return;
        for (int ch = 0; ch < 2; ++ch)
        {
            float* r = ring.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
                r[(w + i) & mask] = 0.0f;
        }
        alignSilent[(size_t) bus] += n;
        return;
    }
    alignSilent[(size_t) bus] = 0;

    const float* curve = mixCurve.getReadPointer (0);
    const int curveLength = juce::jmax (1, juce::jmin (lastMixLength, mixCurve.getNumSamples()));
    for (int ch = 0; ch < chans; ++ch)
    {
        float* r = ring.getWritePointer (ch);
        float* x = channels[ch];
        for (int i = 0; i < n; ++i)
        {
            const float in = x[i];
            r[(w + i) & mask] = in;
            const float delayed = r[(w + i - firDelay) & mask];
            if (lastMix == ModeMix::linearPhase)
                x[i] = delayed;
            else
                x[i] = in + curve[juce::jmin (i, curveLength - 1)] * (delayed - in);
        }
    }
}

bool CrossoverProcessor::computeGainCurves (int n) noexcept
{
    bool steady = true;
    bool anySolo = false;
    for (auto& s : bandSolo)
        anySolo = anySolo || s.load();

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const float db = bandGainDb[b].load();
        const bool passes = ! bandKill[b].load() && (! anySolo || bandSolo[b].load());
        if (! (db == lastGainDb[b]))
        {
            lastGainDb[b] = db;
            lastGain[b] = std::pow (10.0f, db * 0.05f);
        }
        const float target = passes && db > silentBelowDb ? lastGain[b] : 0.0f;

        float g = bandGain[b];
        auto* curve = gainCurves.getWritePointer ((int) b);
        if (g == target)
        {
            juce::FloatVectorOperations::fill (curve, target, n);
            continue;
        }
        steady = false;
        const float k = rampStep;
        for (int i = 0; i < n; ++i)
        {
            // In float the step near the target rounds to nothing a little
            // above the snap distance: a step that no longer moves lands too.
            const float next = g + (target - g) * k;
            if (next == g || std::abs (target - next) < rampSnap)
            {
                // Landed: each later step from the target gives it again.
                // A branch here keeps the test off the steps' serial chain.
                std::fill (curve + i, curve + n, target);
                g = target;
                break;
            }
            g = next;
            curve[i] = g;
        }
        bandGain[b] = g;
    }
    return steady;
}

void CrossoverProcessor::updateMeters (int numChannels, int n) noexcept
{
    float peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
        peak = juce::jmax (peak, sumBuffer.getMagnitude (ch, 0, n));

    for (size_t b = 0; b < (size_t) numBands; ++b)
        bandLevel[b].store (bandGain[b] < 0.001f ? bandLevel[b].load() * 0.85f : peak);
}

void CrossoverProcessor::processLinearPhase (float* const* channels, int numChannels, int start, int n, bool steady) noexcept
{
    // The dry path, delayed to line up with the kernels' 511 samples.
    // The ring holds a block and the delay besides, so the whole block goes
    // in before the delayed one comes out, each in at most two pieces.
    const int size = dryDelay.getNumSamples();
    const int mask = size - 1;
    const int w = dryWriteIndex;
    const int r = (w - firDelay) & mask;
    const int writeFirst = juce::jmin (n, size - w), readFirst = juce::jmin (n, size - r);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* in = channels[ch] + start;
        float* ring = dryDelay.getWritePointer (ch);
        float* delayed = workBuffer.getWritePointer (ch);
        std::copy (in, in + writeFirst, ring + w);
        std::copy (in + writeFirst, in + n, ring);
        std::copy (ring + r, ring + r + readFirst, delayed);
        std::copy (ring, ring + (n - readFirst), delayed + readFirst);
    }
    dryWriteIndex = (w + n) & mask;

    const float* input[2] = { channels[0] + start, numChannels > 1 ? channels[1] + start : nullptr };

    // LP1 g0 + (LP2 - LP1) g1 + (LP3 - LP2) g2 + (dry - LP3) g3, gathered per
    // kernel so that equal gains cancel exactly and unity returns the dry path.
    if (steady)
    {
        // Gains that hold still weight the low-passes before their one
        // inverse transform.
        const float g0 = gainCurves.getSample (0, 0), g1 = gainCurves.getSample (1, 0);
        const float g2 = gainCurves.getSample (2, 0), g3 = gainCurves.getSample (3, 0);
        float* lowPassSum[2] = { firBuffer[0].getWritePointer (0), firBuffer[0].getWritePointer (1) };
        lowPasses.processWeighted (input, numChannels, n, { g0 - g1, g1 - g2, g2 - g3 }, lowPassSum);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* dry = workBuffer.getReadPointer (ch);
            float* sum = sumBuffer.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
                sum[i] = dry[i] * g3 + lowPassSum[ch][i];
            juce::FloatVectorOperations::copy (channels[ch] + start, sum, n);
        }
    }
    else
    {
        float* const* lowPass[numSplits] = { firBuffer[0].getArrayOfWritePointers(), firBuffer[1].getArrayOfWritePointers(),
                                             firBuffer[2].getArrayOfWritePointers() };
        lowPasses.processSeparately (input, numChannels, n, lowPass);

        const float* g0 = gainCurves.getReadPointer (0);
        const float* g1 = gainCurves.getReadPointer (1);
        const float* g2 = gainCurves.getReadPointer (2);
        const float* g3 = gainCurves.getReadPointer (3);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* lp1 = firBuffer[0].getReadPointer (ch);
            const float* lp2 = firBuffer[1].getReadPointer (ch);
            const float* lp3 = firBuffer[2].getReadPointer (ch);
            const float* dry = workBuffer.getReadPointer (ch);
            float* sum = sumBuffer.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
                sum[i] = dry[i] * g3[i] + lp3[i] * (g2[i] - g3[i]) + lp2[i] * (g1[i] - g2[i]) + lp1[i] * (g0[i] - g1[i]);
            juce::FloatVectorOperations::copy (channels[ch] + start, sum, n);
        }
    }
}

void CrossoverProcessor::runSections (std::array<Filter, 4>& group, int channel, float* data, int n) noexcept
{
    float* ptrs[1] = { data };
    juce::dsp::AudioBlock<float> block (ptrs, 1, (size_t) n);
    juce::dsp::ProcessContextReplacing<float> context (block);
    const size_t first = channel == 0 ? 0 : 2;
    group[first].process (context);
    group[first + 1].process (context);
}

void CrossoverProcessor::runAllPass (std::array<Filter, 2>& group, int channel, float* data, int n) noexcept
{
    float* ptrs[1] = { data };
    juce::dsp::AudioBlock<float> block (ptrs, 1, (size_t) n);
    juce::dsp::ProcessContextReplacing<float> context (block);
    group[channel == 0 ? 0 : 1].process (context);
}

bool CrossoverProcessor::iirAtUnity() const noexcept
{
    for (size_t b = 0; b < (size_t) numBands; ++b)
        if (std::abs (bandGainDb[b].load()) > bypassThresholdDb || bandKill[b].load() || bandSolo[b].load())
            return false;
    return true;
}

void CrossoverProcessor::runIIRBypass (float* const* channels, int numChannels, int start, int n) noexcept
{
    // The SUB band's sections keep their state on the input; the result is not heard.
    float* work = workBuffer.getWritePointer (0);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        juce::FloatVectorOperations::copy (work, channels[ch] + start, n);
        runSections (lowPass3, ch, work, n);
        runSections (lowPass2, ch, work, n);
        runSections (lowPass1, ch, work, n);
    }
}

void CrossoverProcessor::processIIRBands (float* const* channels, int numChannels, int start, int n) noexcept
{
    // Split 3 first, then split 2 on what lies below it, then split 1. What
    // was split off above a split also passes that split's all-pass (HIGH
    // the one of split 2, MID and HIGH together the one of split 1), so the
    // four bands add up in phase to an all-pass of the input and one band's
    // gain leaves the others alone. MID and HIGH keep only their own edges.
    float* rest = workBuffer.getWritePointer (0);
    float* upper = workBuffer.getWritePointer (1);
    float* band = workBuffer.getWritePointer (2);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* in = channels[ch] + start;
        float* sum = sumBuffer.getWritePointer (ch);

        juce::FloatVectorOperations::copy (band, in, n);
        runSections (highPass3, ch, band, n);
        runAllPass (allPass2, ch, band, n);
        juce::FloatVectorOperations::multiply (upper, band, gainCurves.getReadPointer (3), n);

        juce::FloatVectorOperations::copy (rest, in, n);
        runSections (lowPass3, ch, rest, n);
        juce::FloatVectorOperations::copy (band, rest, n);
        runSections (highPass2, ch, band, n);
        juce::FloatVectorOperations::addWithMultiply (upper, band, gainCurves.getReadPointer (2), n);
        runAllPass (allPass1, ch, upper, n);

        runSections (lowPass2, ch, rest, n);
        juce::FloatVectorOperations::copy (band, rest, n);
        runSections (lowPass1, ch, band, n);
        juce::FloatVectorOperations::multiply (sum, band, gainCurves.getReadPointer (0), n);
        runSections (highPass1, ch, rest, n);
        juce::FloatVectorOperations::addWithMultiply (sum, rest, gainCurves.getReadPointer (1), n);
        juce::FloatVectorOperations::add (sum, upper, n);

        juce::FloatVectorOperations::copy (channels[ch] + start, sum, n);
    }
}
