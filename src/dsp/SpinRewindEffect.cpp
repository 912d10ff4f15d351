/*
 * Records audio into a ring and, on request, replaces the output with that recording read
 * backwards at a falling speed. The message thread only sets atomic flags; the audio thread fixes
 * the read position at its next capture or process call, then moves it until the speed is
 * negligible. Recording goes on during the spin, and the effect returns to idle by itself.
 */
#include "dsp/SpinRewindEffect.h"

#include <cmath>

void SpinRewindEffect::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    const int length = juce::jmax (1, (int) (30.0 * sampleRate));
    ring.setSize (2, length);
    vxm::touchAndClear (ring);
    writePos = 0;
    readPos = 0.0;
    speed = 1.0;
    // Per-sample factors for time constants of 0.32 s and 0.08 s. Falling from 8 to 0.008 is a
    // factor of 1000, or about 6.9 time constants: roughly 2.2 s held and 0.55 s released.
    heldDecay = std::exp (-1.0 / (0.32 * sampleRate));
    releasedDecay = std::exp (-1.0 / (0.08 * sampleRate));
    startTaken = false;
    state.store (0);
    ringLength.store (length);
}

void SpinRewindEffect::capture (const float* const* channels, int numChannels, int numSamples) noexcept
{
    const int length = ringLength.load (std::memory_order_relaxed);
    if (length <= 0 || numSamples <= 0)
        return;
    // The newest sample lies one behind the write position; adding length - 1 keeps the index from
    // going negative, so a write position of 0 gives length - 1.
    if (! startTaken && state.load() != 0)
        takeStart ((writePos + length - 1) % length);
    const int chans = juce::jmin (numChannels, 2);
    for (int ch = 0; ch < chans; ++ch)
    {
        int pos = writePos;
        int done = 0;
        while (done < numSamples)
        {
            // A block that crosses the end of the ring is copied in pieces, the next one starting
            // at index 0.
            const int chunk = juce::jmin (numSamples - done, length - pos);
            ring.copyFrom (ch, pos, channels[ch] + done, chunk);
            done += chunk;
            pos = (pos + chunk) % length;
        }
    }
    writePos = (int) ((writePos + (juce::int64) numSamples) % length);
}

bool SpinRewindEffect::start() noexcept
{
    // Before the first preparation there is no ring to read backwards from.
    if (ringLength.load() <= 0)
        return false;
    if (state.load() != 0)
        return true;
    // Both flags are cleared before the state is set, so the audio thread cannot begin a spin with
    // a release left from an earlier one.
    released.store (false);
    finished.store (false);
    // The audio thread takes the read position from its own write position.
    state.store (1);
    return true;
}

void SpinRewindEffect::takeStart (int newest) noexcept
{
    readPos = (double) newest;
    speed = -startSpeed;
    startTaken = true;
}

void SpinRewindEffect::process (juce::dsp::AudioBlock<float> block) noexcept
{
    if (state.load() == 0)
        return;

    const int length = ringLength.load (std::memory_order_relaxed);
    const int n = (int) block.getNumSamples();
    const int numChannels = juce::jmin ((int) block.getNumChannels(), ring.getNumChannels());
    if (length <= 0)
        return;

    // Started after this block's capture: this block was played before the press.
    if (! startTaken)
        takeStart ((writePos + length - 1) % length);

    // Chosen once per block, so a release during a block takes effect in the next.
    const double decay = released.load() ? releasedDecay : heldDecay;
    const double fadeSpeed = 0.08 * startSpeed;
    const float* rings[2] = { ring.getReadPointer (0), ring.getReadPointer (1) };

    for (int i = 0; i < n; ++i)
    {
        speed *= decay;
        if (std::abs (speed) < 0.008)
        {
            speed = 0.0;
            // The rest of the block still holds the incoming signal, so it is silenced from this
            // sample on.
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::clear (block.getChannelPointer ((size_t) ch) + i, n - i);
            startTaken = false;
            // Set before the state returns to 0: start() leaves the flag alone until then, so a
            // new start cannot have its clear overwritten here.
            finished.store (true);
            state.store (0);
            return;
        }

        // Read, then move: the first sample out is the newest one captured.
        // The position is kept in [0, length); only a tiny negative one
        // brought up by adding the length can round to the length itself.
        const int whole = (int) readPos;
        const int i0 = whole < length ? whole : 0;
        const int i1 = i0 + 1 < length ? i0 + 1 : 0;
        const double frac = readPos - (double) (int) readPos;
        const double a = std::abs (speed);
        // Full level above a speed of 0.64, then a raised cosine: 0.32 gives a gain of 0.5, and
        // the level is almost zero when the spin ends.
        const double gain = a > fadeSpeed ? 1.0
                                          : 0.5 * (1.0 - std::cos (juce::MathConstants<double>::pi * a / fadeSpeed));
        for (int ch = 0; ch < numChannels; ++ch)
            block.getChannelPointer ((size_t) ch)[i] = (float) (((double) rings[ch][i1] * frac + (double) rings[ch][i0] * (1.0 - frac)) * gain);

        readPos += speed;
        while (readPos >= (double) length)
            readPos -= (double) length;
        while (readPos < 0.0)
            readPos += (double) length;
    }
}
