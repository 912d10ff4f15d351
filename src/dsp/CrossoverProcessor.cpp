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
} // namespace

//==============================================================================
CrossoverProcessor::CrossoverProcessor()
{
    std::array<Filter, 4>* groups[6] = { &lowPass1, &highPass1, &lowPass2, &highPass2, &lowPass3, &highPass3 };
    for (size_t g = 0; g < 6; ++g)
    {
        // One second-order coefficient object per group, so that in-place
        // updates reach all four sections and never change their order.
        sharedCoefficients[g] = new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        for (auto& f : *groups[g])
        {
            f.coefficients = sharedCoefficients[g];
            f.reset();
        }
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
    iirStaging.stage (set);
}

void CrossoverProcessor::applyPendingCoefficients() noexcept
{
    iirStaging.tryConsume ([this] (const IIRSet& set)
    {
        for (size_t g = 0; g < 6; ++g)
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
    for (auto* group : { &lowPass1, &highPass1, &lowPass2, &highPass2, &lowPass3, &highPass3 })
        for (auto& f : *group)
            f.reset();

    workBuffer.setSize (2, maxBlock);
    sumBuffer.setSize (2, maxBlock);
    gainCurves.setSize (numBands, maxBlock);
    vxm::touchAndClear (workBuffer);
    vxm::touchAndClear (sumBuffer);
    vxm::touchAndClear (gainCurves);

    updateIIRCoefficients();
    iirStaging.consume ([this] (const IIRSet& set)
    {
        for (size_t g = 0; g < 6; ++g)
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

    // Without kernels ever loaded the engines would pass the input undelayed:
    // stay in IIR mode until a design has succeeded.
    firReady.store (firReady.load() || designed);
}

//==============================================================================
void CrossoverProcessor::process (float* const* channels, int numChannels, int startSample, int numSamples) noexcept
{
    applyPendingCoefficients();

    const int chans = juce::jmin (2, numChannels);
    if (channels == nullptr || chans <= 0 || numSamples <= 0 || maxBlock <= 0)
        return;
    if (clearHistoryRequest.exchange (false))
        for (auto* group : { &lowPass1, &highPass1, &lowPass2, &highPass2, &lowPass3, &highPass3 })
            for (auto& f : *group)
                f.reset();

    // The scratch buffers hold one prepared block: longer ones are split.
    for (int done = 0; done < numSamples;)
    {
        const int n = juce::jmin (maxBlock, numSamples - done);
        processChunk (channels, chans, startSample + done, n);
        done += n;
    }
}

void CrossoverProcessor::processChunk (float* const* channels, int numChannels, int start, int n) noexcept
{
    if (firMode.load() && firReady.load())
        processLinearPhase (channels, numChannels, start, n);
    else
        processIIR (channels, numChannels, start, n);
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

void CrossoverProcessor::processLinearPhase (float* const* channels, int numChannels, int start, int n) noexcept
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

    const bool steady = computeGainCurves (n);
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

    updateMeters (numChannels, n);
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

void CrossoverProcessor::processIIR (float* const* channels, int numChannels, int start, int n) noexcept
{
    bool flat = true;
    for (size_t b = 0; b < (size_t) numBands; ++b)
        flat = flat && std::abs (bandGainDb[b].load()) <= bypassThresholdDb && ! bandKill[b].load() && ! bandSolo[b].load();

    float* work = workBuffer.getWritePointer (0);

    if (flat)
    {
        // The block passes untouched; only the SUB sections keep running.
        for (auto& g : bandGain)
            g *= bypassDecay;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            juce::FloatVectorOperations::copy (work, channels[ch] + start, n);
            runSections (lowPass1, ch, work, n);
        }
        for (auto& level : bandLevel)
            level.store (level.load() * 0.85f);
        return;
    }

    computeGainCurves (n);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* in = channels[ch] + start;
        float* sum = sumBuffer.getWritePointer (ch);
        juce::FloatVectorOperations::clear (sum, n);

        // SUB - BASS + MID - HIGH: the alternating signs are this mode's colour.
        juce::FloatVectorOperations::copy (work, in, n);
        runSections (lowPass1, ch, work, n);
        juce::FloatVectorOperations::addWithMultiply (sum, work, gainCurves.getReadPointer (0), n);

        juce::FloatVectorOperations::copy (work, in, n);
        runSections (highPass1, ch, work, n);
        runSections (lowPass2, ch, work, n);
        juce::FloatVectorOperations::subtractWithMultiply (sum, work, gainCurves.getReadPointer (1), n);

        juce::FloatVectorOperations::copy (work, in, n);
        runSections (highPass2, ch, work, n);
        runSections (lowPass3, ch, work, n);
        juce::FloatVectorOperations::addWithMultiply (sum, work, gainCurves.getReadPointer (2), n);

        juce::FloatVectorOperations::copy (work, in, n);
        runSections (highPass3, ch, work, n);
        juce::FloatVectorOperations::subtractWithMultiply (sum, work, gainCurves.getReadPointer (3), n);

        juce::FloatVectorOperations::copy (channels[ch] + start, sum, n);
    }

    updateMeters (numChannels, n);
}
