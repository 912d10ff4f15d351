#include "engine/InputCaptureManager.h"

#include "platform/MicrophonePermission.h"

#include <cmath>
#include <cstring>

namespace
{
// Largest share by which a block is read faster or slower to follow drift.
constexpr double maxCorrection = 0.005;
// Fill error, in frames, that is left alone.
constexpr double fillDeadBand = 8.0;
// Smoothing of the fill reading and the time the correction takes, seconds.
constexpr double fillSmoothing = 0.2;
constexpr double correctionTime = 2.0;
// How long the fill is watched after a start before it is held, seconds.
constexpr double settleTime = 1.0;
// Frames queued beyond one device block and one engine block.
constexpr int safetyFrames = 32;
// Device blocks added to the queue, at most, after the device came late.
constexpr int maxExtraBlocks = 4;
} // namespace

InputCaptureManager::InputCaptureManager()
    : ring ((size_t) ringFrames),
      staging (numCaptureChannels, stagingFrames)
{
    staging.clear();
}

InputCaptureManager::~InputCaptureManager()
{
    masterReference.clear();
    detach();
    onRunning = nullptr;
    onEvent = nullptr;
}

//==============================================================================
bool InputCaptureManager::startDevice (const juce::String& name)
{
    using vxm::platform::MicrophoneAccess;
    deviceName = name;

    switch (vxm::platform::getMicrophoneAccess())
    {
        case MicrophoneAccess::authorised:
        {
            const bool ok = openDevice (deviceName);
            if (onRunning)
                onRunning (ok);
            return ok;
        }

        case MicrophoneAccess::restricted:
        case MicrophoneAccess::denied:
            if (onEvent)
                onEvent();
            return false;

        case MicrophoneAccess::notDetermined:
        default:
            break;
    }

    // One question at a time; the answer opens whatever device is chosen then.
    if (requestPending)
        return true;
    requestPending = true;
    const int generation = requestGeneration;
    juce::WeakReference<InputCaptureManager> self (this);
    vxm::platform::requestMicrophoneAccess ([self, generation] (bool granted)
    {
        auto* m = self.get();
        if (m == nullptr)
            return;
        m->requestPending = false;
        if (! granted)
        {
            if (m->onEvent)
                m->onEvent();
            return;
        }
        // Every input was switched off while the question was open.
        if (generation != m->requestGeneration)
            return;
        const bool ok = m->openDevice (m->deviceName);
        if (m->onRunning)
            m->onRunning (ok);
    });
    return true;
}

bool InputCaptureManager::openDevice (const juce::String& name)
{
    if (isOpen.load())
        detach();

    if (! initialised)
    {
        captureDeviceManager.initialise (numCaptureChannels, 0, nullptr, true);
        initialised = true;
    }

    auto setup = captureDeviceManager.getAudioDeviceSetup();
    setup.inputDeviceName = name;
    setup.outputDeviceName = {};
    setup.inputChannels.clear();
    setup.inputChannels.setRange (0, numCaptureChannels, true);
    setup.useDefaultInputChannels = false;
    setup.outputChannels.clear();
    setup.useDefaultOutputChannels = false;
    const double rate = sampleRate.load();
    setup.sampleRate = rate > 0.0 ? rate : 0.0;
    setup.bufferSize = 512;

    const auto error = captureDeviceManager.setAudioDeviceSetup (setup, true);
    auto* device = captureDeviceManager.getCurrentAudioDevice();
    // An empty name "succeeds" with no device at all, and a device without
    // inputs has nothing to give.
    if (error.isNotEmpty() || device == nullptr || device->getActiveInputChannels().isZero())
    {
        if (device != nullptr)
            captureDeviceManager.closeAudioDevice();
        return false;
    }

    captureDeviceManager.addAudioCallback (this);
    isOpen.store (true);
    return true;
}

void InputCaptureManager::closeDevice()
{
    ++requestGeneration;
    detach();
}

void InputCaptureManager::detach()
{
    captureDeviceManager.removeAudioCallback (this);
    // Release the interface when no input needs it.
    if (initialised)
        captureDeviceManager.closeAudioDevice();
    isOpen.store (false);
    newData.store (false);
    activeChannels.store (0);
}

juce::StringArray InputCaptureManager::getInputDeviceNames()
{
    if (! initialised)
    {
        captureDeviceManager.initialise (0, 0, nullptr, true);
        initialised = true;
    }

    const auto& types = captureDeviceManager.getAvailableDeviceTypes();
    if (types.isEmpty())
        return {};

    auto* type = types.getFirst();
    for (auto* t : types)
        if (t->getTypeName() == captureDeviceManager.getCurrentAudioDeviceType())
            type = t;

    type->scanForDevices();
    return type->getDeviceNames (true);
}

void InputCaptureManager::prepareBuffers (int numSamples)
{
    const int block = juce::jmax (1, numSamples / 4);
    pulled.setSize (numCaptureChannels, block);
    pulled.clear();
    pulledFrames = 0;
    extraFrames = 0;
    resetReader();
}

//==============================================================================
void InputCaptureManager::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr)
    {
        deviceRate.store (device->getCurrentSampleRate());
        deviceBlock.store (device->getCurrentBufferSizeSamples());
        activeChannels.store (juce::jmin (numCaptureChannels, device->getActiveInputChannels().countNumberOfSetBits()));
    }
    newData.store (false);
    // The reader drops what the last run left in the ring.
    framesBeforeStart.store (framesPushed.load());
    streamGeneration.fetch_add (1);
}

void InputCaptureManager::audioDeviceStopped()
{
    newData.store (false);
}

void InputCaptureManager::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                            float* const* outputs, int numOutputs,
                                                            int numSamples,
                                                            const juce::AudioIODeviceCallbackContext&)
{
    for (int ch = 0; ch < numOutputs; ++ch)
        if (outputs != nullptr && outputs[ch] != nullptr)
            juce::FloatVectorOperations::clear (outputs[ch], numSamples);

    if (inputs == nullptr || numInputs <= 0 || numSamples <= 0)
        return;

    // A block that does not fit whole is dropped whole.
    if ((size_t) numSamples > ring.availableToWrite())
    {
        droppedDeviceBlocks.fetch_add (1);
        return;
    }

    const int chans = juce::jmin (numInputs, numCaptureChannels);
    for (int done = 0; done < numSamples;)
    {
        const int m = juce::jmin (chunkFrames, numSamples - done);
        for (int i = 0; i < m; ++i)
        {
            auto& f = pushScratch[(size_t) i];
            for (int ch = 0; ch < numCaptureChannels; ++ch)
                f.s[ch] = (ch < chans && inputs[ch] != nullptr) ? inputs[ch][done + i] : 0.0f;
            // A mono interface feeds both of the first two channels.
            if (numInputs == 1)
                f.s[1] = f.s[0];
        }
        ring.push (pushScratch.data(), (size_t) m);
        done += m;
    }
    framesPushed.fetch_add ((juce::uint64) numSamples);

    newData.store (true);
}

//==============================================================================
void InputCaptureManager::resetReader() noexcept
{
    stagedFrames = 0;
    priming = true;
    fillAverage = fillSetpoint = 0.0;
    settleSamples = 0.0;
    for (auto& interpolator : interpolators)
        interpolator.reset();
}

void InputCaptureManager::discardRing (size_t count) noexcept
{
    while (count > 0)
    {
        const auto got = ring.pop (popScratch.data(), juce::jmin (count, (size_t) chunkFrames));
        if (got == 0)
            return;
        framesPopped += got;
        count -= got;
    }
}

int InputCaptureManager::topUpStaging (int wanted, int channels) noexcept
{
    while (stagedFrames < wanted)
    {
        const int room = juce::jmin (chunkFrames, wanted - stagedFrames);
        const int got = (int) ring.pop (popScratch.data(), (size_t) room);
        if (got == 0)
            break;
        framesPopped += (juce::uint64) got;
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* dst = staging.getWritePointer (ch, stagedFrames);
            for (int i = 0; i < got; ++i)
                dst[i] = popScratch[(size_t) i].s[ch];
        }
        stagedFrames += got;
    }
    return stagedFrames;
}

int InputCaptureManager::pullBlock (int numSamples) noexcept
{
    pulledFrames = 0;
    if (numSamples <= 0 || numSamples > pulled.getNumSamples() || ! newData.load())
        return 0;

    const auto generation = streamGeneration.load();
    if (generation != seenGeneration)
    {
        seenGeneration = generation;
        const auto stale = framesBeforeStart.load();
        if (stale > framesPopped)
            discardRing ((size_t) (stale - framesPopped));
        extraFrames = 0;
        resetReader();
    }

    // Only the channels the device has are resampled (a mono one fills two).
    const int active = activeChannels.load();
    const int channels = active <= 0 ? numCaptureChannels : juce::jlimit (2, numCaptureChannels, active);

    const double engineRate = sampleRate.load();
    const double inputRate = deviceRate.load() > 0.0 ? deviceRate.load() : engineRate;
    const double base = (engineRate > 0.0 && inputRate > 0.0) ? inputRate / engineRate : 1.0;
    if (base < 0.125 || base > 8.0)
        return 0;
    const double rate = engineRate > 0.0 ? engineRate : 48000.0;

    // Most frames one block can use, and the fill that absorbs one device
    // block arriving just after the engine asked.
    const int most = (int) std::ceil (base * (1.0 + maxCorrection) * numSamples) + 2;
    if (most > stagingFrames)
        return 0;
    const int deviceFrames = juce::jmax (1, deviceBlock.load());
    const int target = deviceFrames + most + safetyFrames + extraFrames;
    const int backlog = target + 4 * (deviceFrames + most);

    auto dropOldest = [this, channels] (int count)
    {
        const int fromStaging = juce::jmin (count, stagedFrames);
        if (fromStaging > 0)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                auto* d = staging.getWritePointer (ch);
                std::memmove (d, d + fromStaging, sizeof (float) * (size_t) (stagedFrames - fromStaging));
            }
            stagedFrames -= fromStaging;
        }
        discardRing ((size_t) (count - fromStaging));
    };

    int fill = (int) ring.availableToRead() + stagedFrames;
    if (priming)
    {
        if (fill < target)
            return 0;
        dropOldest (fill - target);
        fill = target;
        priming = false;
        fillAverage = fillSetpoint = target;
        settleSamples = 0.0;
        for (auto& interpolator : interpolators)
            interpolator.reset();
    }
    else if (fill > backlog)
    {
        // The engine stalled while the device went on: drop the backlog.
        dropOldest (fill - target);
        fill = target;
        fillAverage = fillSetpoint = target;
        settleSamples = 0.0;
        resyncs.fetch_add (1);
    }

    const double alpha = juce::jmin (1.0, numSamples / (fillSmoothing * rate));
    fillAverage += alpha * ((double) fill - fillAverage);
    double correction = 0.0;
    if (settleSamples < settleTime * rate)
    {
        settleSamples += numSamples;
        fillSetpoint = fillAverage;
    }
    else
    {
        const double error = fillAverage - fillSetpoint;
        if (std::abs (error) > fillDeadBand)
            correction = juce::jlimit (-maxCorrection, maxCorrection,
                                       (error - std::copysign (fillDeadBand, error)) / (correctionTime * rate));
    }
    const double ratio = base * (1.0 + correction);

    const int needed = (int) std::ceil (ratio * numSamples) + 1;
    if (topUpStaging (needed + 1, channels) < needed)
    {
        // The device came late: keep a block more in hand from now on.
        underruns.fetch_add (1);
        extraFrames = juce::jmin (extraFrames + deviceFrames, maxExtraBlocks * deviceFrames);
        resetReader();
        return 0;
    }

    int used = 0;
    for (int ch = 0; ch < channels; ++ch)
        used = interpolators[ch].process (ratio, staging.getReadPointer (ch), pulled.getWritePointer (ch),
                                          numSamples, stagedFrames, 0);
    for (int ch = channels; ch < numCaptureChannels; ++ch)
        pulled.clear (ch, 0, numSamples);

    used = juce::jlimit (0, stagedFrames, used);
    if (used > 0 && used < stagedFrames)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* d = staging.getWritePointer (ch);
            std::memmove (d, d + used, sizeof (float) * (size_t) (stagedFrames - used));
        }
    }
    stagedFrames -= used;

    pulledFrames = numSamples;
    return numSamples;
}

bool InputCaptureManager::readChannel (int channel, float* destination, int numSamples) noexcept
{
    if (! newData.load() || destination == nullptr || numSamples <= 0)
        return false;

    if (channel < 0 || channel >= numCaptureChannels)
    {
        juce::FloatVectorOperations::clear (destination, numSamples);
        return false;
    }

    const int n = juce::jmin (pulledFrames, numSamples, pulled.getNumSamples());
    if (n <= 0)
        return false;

    juce::FloatVectorOperations::copy (destination, pulled.getReadPointer (channel), n);
    if (n < numSamples)
        juce::FloatVectorOperations::clear (destination + n, numSamples - n);
    return true;
}
