/*
 * Carries the stereo cue from the engine to a second output device that runs on its own clock. The
 * engine side pushes blocks into a ring; the device callback moves them to a small hold buffer and
 * reads that at a fractional position, which converts the rate and absorbs clock drift. Playback
 * waits until a target amount is queued, learns the usual queue level, then steers its speed to
 * stay near it. Only the device side takes audio out of the ring, so the engine asks for a flush
 * through a flag.
 */
#include "engine/CueOutputManager.h"

#include "dsp/Interpolation.h"

namespace
{
// Drift control: the read speed moves at most 0.2 % (about 3.5 cents) from
// the rate ratio, to hold the averaged queue at the level it settled on after
// starting. Within a small band around that level the speed is left alone,
// so steady clocks keep an exact 1:1 copy.
constexpr double maxDeviation = 0.002;
// With this gain the speed limit is reached once the queue sits 20 % of the target outside the
// band, since 0.01 * 0.2 = 0.002.
constexpr double controlGain = 0.01;
constexpr double settleSeconds = 0.5;

} // namespace

CueOutputManager::CueOutputManager()
    : ring ((size_t) ringFrames * 2), hold (2, holdFrames)
{
    restartPlayback();
}

CueOutputManager::~CueOutputManager()
{
    // The callback must be gone before the device closes and the ring and hold buffer are
    // destroyed.
    if (open.exchange (false))
        outputDevices.removeAudioCallback (this);
    outputDevices.closeAudioDevice();
}

//==============================================================================
void CueOutputManager::prepareEngine (double sampleRate, int blockSize)
{
    engineRate.store (sampleRate > 0.0 ? sampleRate : 44100.0);
    engineBlock.store (juce::jmax (1, blockSize));
    // Audio queued at the old rate is of no use any more.
    flushRequested.store (true);
}

void CueOutputManager::initialiseOnce()
{
    if (initialised)
        return;
    // Opens a default output by itself, so it is put off until the cue output is first used.
    outputDevices.initialise (0, 2, nullptr, true);
    initialised = true;
}

juce::StringArray CueOutputManager::getOutputDeviceNames()
{
    initialiseOnce();
    juce::AudioIODeviceType* type = nullptr;
    const auto& types = outputDevices.getAvailableDeviceTypes();
    for (auto* t : types)
        if (t->getTypeName() == outputDevices.getCurrentAudioDeviceType())
            type = t;
    if (type == nullptr && ! types.isEmpty())
        type = types.getFirst();
    if (type == nullptr)
        return {};
    type->scanForDevices();
    return type->getDeviceNames (false);
}

juce::String CueOutputManager::openDevice (const juce::String& outputDeviceName)
{
    initialiseOnce();
    // Detached while the set-up changes; if opening fails, the callback stays detached and open
    // stays false.
    if (open.exchange (false))
        outputDevices.removeAudioCallback (this);

    auto setup = outputDevices.getAudioDeviceSetup();
    setup.outputDeviceName = outputDeviceName;
    setup.inputDeviceName = {};
    // Only a request: the device may settle on another rate, which the callback makes up for
    // through its rate ratio.
    setup.sampleRate = engineRate.load();
    setup.bufferSize = engineBlock.load();
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = true;

    auto error = outputDevices.setAudioDeviceSetup (setup, true);
    if (error.isEmpty() && outputDevices.getCurrentAudioDevice() == nullptr)
        error = "No audio device could be opened.";
    if (error.isNotEmpty())
        return error;

    // Starts the device side through audioDeviceAboutToStart.
    outputDevices.addAudioCallback (this);
    open.store (true);
    return {};
}

//==============================================================================
void CueOutputManager::pushBlock (const juce::AudioBuffer<float>& cue, int numSamples) noexcept
{
    if (cue.getNumChannels() < 2 || numSamples > cue.getNumSamples())
        return;
    ring.pushFrames (cue.getArrayOfReadPointers(), 2, (size_t) juce::jmax (0, numSamples));
}

//==============================================================================
void CueOutputManager::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr)
        prepareDevice (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());
}

void CueOutputManager::prepareDevice (double deviceSampleRate, int deviceBlockSize)
{
    deviceRate = deviceSampleRate > 0.0 ? deviceSampleRate : 44100.0;
    deviceBlock = juce::jmax (1, deviceBlockSize);
    // The ring is emptied right here, before callbacks start, so a pending flush would only throw
    // away newer audio.
    flushRequested.store (false);
    ring.discard (ring.availableToRead());
    restartPlayback();
}

int CueOutputManager::targetFrames (double ratio) const noexcept
{
    const int engine = engineBlock.load();
    const int device = (int) std::ceil (deviceBlock * ratio);
    // Room for either side being a block late plus 10 ms of scheduling jitter.
    const int margin = juce::jmax (engine, device) + (int) (0.01 * engineRate.load());
    // Example before the cap: both sides at 48000 Hz, engine block 512, device block 480, gives
    // 512 + 480 + (512 + 480) = 1984 frames. The cap leaves ring space for the overrun limit of
    // three times the target.
    return juce::jmin (engine + device + margin, ringFrames / 4);
}

int CueOutputManager::getTargetFrames() const noexcept
{
    return targetFrames (engineRate.load() / deviceRate);
}

void CueOutputManager::restartPlayback() noexcept
{
    // One frame of silence before the first sample feeds the interpolator.
    hold.clear();
    holdCount = 1;
    readPos = 1.0;
    primed = false;
}

void CueOutputManager::startSettling() noexcept
{
    settleSum = 0.0;
    settleCount = 0;
    settledFrames = 0;
}

void CueOutputManager::refill() noexcept
{
    // Keeps one frame before the read position, which the interpolator needs. At readPos 510.25,
    // 509 frames go and the position becomes 1.25, still on the same sample.
    const int keep = (int) readPos - 1;
    if (keep > 0)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* d = hold.getWritePointer (ch);
            std::memmove (d, d + keep, sizeof (float) * (size_t) (holdCount - keep));
        }
        holdCount -= keep;
        readPos -= keep;
    }
    float* dest[2] = { hold.getWritePointer (0, holdCount), hold.getWritePointer (1, holdCount) };
    holdCount += (int) ring.popFrames (dest, 2, (size_t) (holdFrames - holdCount));
}

void CueOutputManager::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                         int numOutputs, int numSamples,
                                                         const juce::AudioIODeviceCallbackContext&)
{
    for (int ch = 0; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr)
            juce::FloatVectorOperations::clear (outputs[ch], numSamples);
    if (numOutputs < 2 || outputs[0] == nullptr || outputs[1] == nullptr || numSamples <= 0)
        return;

    if (flushRequested.exchange (false))
    {
        ring.discard (ring.availableToRead());
        restartPlayback();
    }

    const double ratio = engineRate.load() / deviceRate;
    const int target = targetFrames (ratio);
    // Counted in engine frames: the ring counts single samples, two per frame, and the hold part
    // is what has not been played yet.
    double queued = (double) (ring.availableToRead() / 2) + (holdCount - readPos);

    if (! primed)
    {
        if (queued < target)
            return;
        primed = true;
        startSettling();
    }
    else if (queued > 3.0 * target)
    {
        // The device stalled while the engine ran on: drop the oldest audio.
        auto excess = (int) (queued - target);
        // The oldest audio is in the hold buffer, so it is skipped first. Three frames stay ahead
        // so that the interpolator can still read i + 2; the remainder comes out of the ring.
        const int inHold = juce::jmax (0, holdCount - (int) readPos - 3);
        const int fromHold = juce::jmin (excess, inHold);
        readPos += fromHold;
        excess -= fromHold;
        ring.discard ((size_t) excess * 2);
        queued = (double) (ring.availableToRead() / 2) + (holdCount - readPos);
        overruns.fetch_add (1);
        startSettling();
    }

    // Engine frames consumed per device frame: 44100 to 48000 Hz gives 0.91875.
    double step = ratio;
    if (settledFrames < settleSeconds * deviceRate)
    {
        // Learn the level the queue swings around with these block sizes.
        settleSum += queued;
        ++settleCount;
        settledFrames += numSamples;
        setPoint = fillAverage = settleSum / settleCount;
    }
    else
    {
        // About one second of averaging smooths out the block-size sawtooth.
        fillAverage += (queued - fillAverage) * juce::jmin (1.0, numSamples / deviceRate);
        const double band = 8.0 + 0.02 * target;
        const double error = fillAverage - setPoint;
        const double outside = error > band ? error - band : (error < -band ? error + band : 0.0);
        // A queue above the band speeds reading up, one below slows it down. With target 1984 the
        // band is 47.68 frames; an error of 147.68 leaves 100 outside, so the speed rises by about
        // 0.05 %.
        step *= 1.0 + juce::jlimit (-maxDeviation, maxDeviation, controlGain * outside / target);
    }

    const float g = gain.load();
    auto* outL = outputs[0];
    auto* outR = outputs[1];
    const auto* l = hold.getReadPointer (0);
    const auto* r = hold.getReadPointer (1);
    for (int j = 0; j < numSamples; ++j)
    {
        auto i = (int) readPos;
        // Interpolation reads i - 1 to i + 2. The refill shifts frames within the same buffer, so
        // l and r stay valid, but i must be taken again.
        if (i + 2 >= holdCount)
        {
            refill();
            i = (int) readPos;
            if (i + 2 >= holdCount)
            {
                // Ran dry: the rest stays silent until the queue is full again.
                underruns.fetch_add (1);
                restartPlayback();
                return;
            }
        }
        const auto t = (float) (readPos - i);
        outL[j] = g * vxm::catmullRom (l[i - 1], l[i], l[i + 1], l[i + 2], t);
        outR[j] = g * vxm::catmullRom (r[i - 1], r[i], r[i + 1], r[i + 2], t);
        readPos += step;
    }
}
