#include "dsp/TapeStopEffect.h"

#include "dsp/Realtime.h"

#include <cmath>

void TapeStopEffect::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    ring.setSize (2, juce::jmax (1, (int) (4.0 * sampleRate)));
    vxm::touchAndClear (ring);
    clearAhead = 0;
    writePos = 0;
    readPos = 0.0;
    speed = 1.0;
    requests.store (0);
    stopping.store (false);
    stopped.store (false);
}

void TapeStopEffect::arm() noexcept
{
    requests.fetch_or (armBit);
}

void TapeStopEffect::requestReset() noexcept
{
    // A reset drops an arm requested before it; one requested after it survives.
    requests.store (resetBit);
}

void TapeStopEffect::reset() noexcept
{
    speed = 1.0;
    stopping.store (false);
    stopped.store (false);
    // What the stop plays back is only ever read at or behind the write head
    // (and one position past it), so silencing ahead of the head reads as a
    // cleared ring.
    clearAhead = ring.getNumSamples() - 1;
    writePos = 0;
    readPos = 0.0;
}

void TapeStopEffect::applyRequests() noexcept
{
    // Most blocks carry no request: a read is far cheaper than a swap.
    if (requests.load (std::memory_order_relaxed) == 0)
        return;
    const int r = requests.exchange (0);
    if ((r & resetBit) != 0)
        reset();
    if ((r & armBit) != 0)
    {
        speed = juce::jmax (0.01, speed);
        stopped.store (false);
        stopping.store (true);
    }
}

float TapeStopEffect::gainForSpeed (double s) noexcept
{
    const float a = std::abs ((float) s);
    if (a <= 0.0f)
        return 0.0f;
    // Below 0.15 a raised cosine scaled to meet the linear part, so the level
    // keeps falling with the speed instead of jumping back to full.
    constexpr float knee = 0.15f;
    if (a < knee)
        return knee * 0.5f * (1.0f - std::cos (juce::MathConstants<float>::pi * a / knee));
    return juce::jmin (1.0f, a);
}

void TapeStopEffect::process (juce::dsp::AudioBlock<float> block) noexcept
{
    applyRequests();

    const int length = ring.getNumSamples();
    const int numChannels = juce::jmin ((int) block.getNumChannels(), ring.getNumChannels());
    const int n = (int) block.getNumSamples();
    if (length <= 0 || numChannels <= 0 || n <= 0)
        return;

    float* io[2] = { block.getChannelPointer (0), numChannels > 1 ? block.getChannelPointer (1) : nullptr };
    float* rings[2] = { ring.getWritePointer (0), ring.getWritePointer (1) };
    bool isStopping = stopping.load();

    // Running at full speed one step behind the write head, each sample reads
    // back just what was written, and standing still reads at no level: the
    // block is only recorded, in runs, and passed through or silenced.
    const bool passing = speed == 1.0 && readPos == (double) writePos;
    if (! isStopping && (passing || speed == 0.0))
    {
        for (int done = 0; done < n;)
        {
            const int run = juce::jmin (n - done, length - writePos);
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::copy (rings[ch] + writePos, io[ch] + done, run);
            writePos += run;
            if (writePos >= length)
                writePos = 0;
            done += run;
        }
        if (clearAhead > 0)
        {
            // Of the positions cleared one ahead as the head moved, only the
            // one past the last write is left unwritten.
            const int cleared = juce::jmin (clearAhead, n);
            if (cleared == n)
                for (int ch = 0; ch < ring.getNumChannels(); ++ch)
                    ring.getWritePointer (ch)[writePos] = 0.0f;
            clearAhead -= cleared;
        }
        if (passing)
            readPos = (double) writePos;
        else
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::clear (io[ch], n);
        return;
    }
    const double step = speedFactor.load() / sampleRate;

    for (int i = 0; i < n; ++i)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            rings[ch][writePos] = io[ch][i];
        if (++writePos >= length)
            writePos = 0;
        if (clearAhead > 0)
        {
            for (int ch = 0; ch < ring.getNumChannels(); ++ch)
                ring.getWritePointer (ch)[writePos] = 0.0f;
            --clearAhead;
        }

        if (isStopping)
        {
            speed -= step;
            if (speed <= 0.0)
            {
                speed = 0.0;
                isStopping = false;
                stopping.store (false);
                stopped.store (true);
            }
        }

        // The read position is kept within [0, length) (the speed never goes
        // below zero), so no remainder needs taking here.
        const int whole = (int) readPos;
        const int i0 = whole < length ? whole : 0;
        const int i1 = i0 + 1 < length ? i0 + 1 : 0;
        const double frac = readPos - (double) whole;
        const float gain = gainForSpeed (speed);
        for (int ch = 0; ch < numChannels; ++ch)
            io[ch][i] = (float) ((double) rings[ch][i1] * frac + (double) rings[ch][i0] * (1.0 - frac)) * gain;

        readPos += speed;
        while (readPos >= (double) length)
            readPos -= (double) length;
        while (readPos < 0.0)
            readPos += (double) length;
    }
}
