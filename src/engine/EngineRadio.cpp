#include "engine/AudioEngine.h"

// Deck 1 in radio mode: plays the radio ring with a fixed gain, a slow
// automatic level gain that only ever raises quiet stations, a level value,
// a silence timer for the station failover and a small scope ring.

namespace
{
constexpr float fixedGain = 0.7f;
constexpr float silenceThreshold = 0.001f;
constexpr float envelopeFall = 0.0008f;
constexpr float autoGainRate = 0.0015f;
constexpr int scopeSize = 512;

float absolutePeak (const float* data, int n) noexcept
{
    if (n < 1)
        return 0.0f;
    const auto range = juce::FloatVectorOperations::findMinAndMax (data, n);
    return juce::jmax (-range.getStart(), range.getEnd());
}
} // namespace

void AudioEngine::renderRadioDeck (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    const int chans = juce::jmin (2, buffer.getNumChannels());
    if (chans < 1)
        return;
    float* const left = buffer.getWritePointer (0, start);
    float* const right = chans > 1 ? buffer.getWritePointer (1, start) : nullptr;
    const double rate = radio.sampleRate.load();

    if (! radio.audioStarted.load())
    {
        for (int ch = 0; ch < chans; ++ch)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (ch, start), numSamples);
        radioWasStarted = false;
    }
    else
    {
        // A new playback counts its silence afresh, whatever a previous one left.
        if (! radioWasStarted)
            radio.silenceSeconds.store (0.0f);
        radioWasStarted = true;

        const int n = (int) radio.ring.popWith ((size_t) numSamples,
                                                [left, right] (const RadioStreamer::Frame* frames, size_t count, size_t offset) noexcept
        {
            for (size_t i = 0; i < count; ++i)
            {
                left[offset + i] = frames[i].left * fixedGain;
                if (right != nullptr)
                    right[offset + i] = frames[i].right * fixedGain;
            }
        });

        // An underrun plays silence for the missing frames and goes on.
        if (n < numSamples)
            for (int ch = 0; ch < chans; ++ch)
                juce::FloatVectorOperations::clear (buffer.getWritePointer (ch, start + n), numSamples - n);

        const float peak = absolutePeak (left, n);
        radio.level.store (0.85f * radio.level.load() + 0.15f * peak);
        if (peak < silenceThreshold)
            radio.silenceSeconds.store (radio.silenceSeconds.load() + (float) (numSamples / rate));
        else
            radio.silenceSeconds.store (0.0f);
    }

    // Automatic level: instant rise, slow fall; quiet stations are raised up to 3x.
    float blockPeak = 0.0f;
    for (int ch = 0; ch < chans; ++ch)
        blockPeak = juce::jmax (blockPeak, absolutePeak (buffer.getReadPointer (ch, start), numSamples));

    float envelope = radioPeakEnvelope.load();
    envelope = blockPeak > envelope ? blockPeak : envelope + (blockPeak - envelope) * envelopeFall;
    radioPeakEnvelope.store (envelope);

    const float target = envelope <= 0.02f ? 1.0f : juce::jlimit (1.0f, 3.0f, 0.7f / envelope);
    float autoGain = radioAutoGain.load();
    autoGain += (target - autoGain) * autoGainRate;
    radioAutoGain.store (autoGain);

    const float g = radioVolume.load() * autoGain;
    if (std::abs (g - 1.0f) > 0.001f)
    {
        for (int ch = 0; ch < chans; ++ch)
        {
            if (g == 0.0f)
                juce::FloatVectorOperations::clear (buffer.getWritePointer (ch, start), numSamples);
            else
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch, start), g, numSamples);
        }
    }

    radioDisplayLevel.store (g * radio.level.load());

    const int stride = juce::jmax (1, numSamples / 32);
    int w = radioScopeWrite.load();
    for (int k = 0; k < numSamples; k += stride)
    {
        radioScope[w % scopeSize].store (left[k], std::memory_order_relaxed);
        ++w;
    }
    radioScopeWrite.store (w % scopeSize);
}

void AudioEngine::copyRadioScope (float* dest512) const noexcept
{
    const int oldest = radioScopeWrite.load();
    for (int i = 0; i < scopeSize; ++i)
        dest512[i] = radioScope[(oldest + i) % scopeSize].load (std::memory_order_relaxed);
}
