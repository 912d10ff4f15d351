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
      staging ((size_t) (stagingFrames + historyFrames))
{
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
    // inputs has nothing to give. A JACK device may report its connections a
    // moment after the open (it restarts us when they show), so its channel
    // names count, not the channels active so far.
    if (error.isNotEmpty() || device == nullptr
        || (device->getActiveInputChannels().isZero() && device->getInputChannelNames().isEmpty()))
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
    pulledBlock.assign ((size_t) block, Frame {});
    pulled = nullptr;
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
namespace
{
// Eight channels of one frame side by side.
using Lanes = float __attribute__ ((vector_size (32)));
} // namespace

void InputCaptureManager::resetReader() noexcept
{
    stagedFrames = 0;
    readPos = historyFrames;
    priming = true;
    fillAverage = fillSetpoint = 0.0;
    settleSamples = 0.0;
    resetResampler();
}

void InputCaptureManager::resetResampler() noexcept
{
    // A fresh resampler has looked back on silence.
    std::fill (staging.begin() + (readPos - historyFrames), staging.begin() + readPos, Frame {});
    subSamplePos = 1.0;
}

void InputCaptureManager::discardRing (size_t count) noexcept
{
    while (count > 0)
    {
        const auto got = ring.popWith (count, [] (const Frame*, size_t, size_t) {});
        if (got == 0)
            return;
        framesPopped += got;
        count -= got;
    }
}

void InputCaptureManager::compactStaging (int wanted) noexcept
{
    // Moving the few frames in hand back to the start now and then is cheaper
    // than shifting them every block.
    if (readPos <= compactAfter && readPos + wanted <= (int) staging.size())
        return;
    std::memmove (staging.data(), staging.data() + (readPos - historyFrames),
                  sizeof (Frame) * (size_t) (historyFrames + stagedFrames));
    readPos = historyFrames;
}

int InputCaptureManager::topUpStaging (int wanted) noexcept
{
    compactStaging (wanted);
    while (stagedFrames < wanted)
    {
        const int got = (int) ring.pop (staging.data() + readPos + stagedFrames, (size_t) (wanted - stagedFrames));
        if (got == 0)
            break;
        framesPopped += (juce::uint64) got;
        stagedFrames += got;
    }
    return stagedFrames;
}

int InputCaptureManager::resampleFrames (double ratio, double& position, const Frame* window, Frame* output,
                                         int numOutput) noexcept
{
    auto pos = position;
    int k = 0;
    for (int i = 0; i < numOutput; ++i)
    {
        while (pos >= 1.0)
        {
            ++k;
            pos -= 1.0;
        }

        // The weights depend on the position only, so all channels share them.
        const float offset = (float) pos;
        float c[5];
        for (int t = 0; t < 5; ++t)
        {
            c[t] = 1.0f;
            for (int j = 0; j < 5; ++j)
                if (j != t)
                    c[t] *= ((float) (j - 2) - offset) * (1.0f / (float) (j - t));
        }

        Lanes sum, x;
        std::memcpy (&x, window[k].s, sizeof (x));
        sum = c[0] * x;
        for (int t = 1; t < 5; ++t)
        {
            std::memcpy (&x, window[k + t].s, sizeof (x));
            sum += c[t] * x;
        }
        std::memcpy (output[i].s, &sum, sizeof (sum));

        pos += ratio;
    }
    position = pos;
    return k;
}

int InputCaptureManager::resample (double ratio, int numSamples) noexcept
{
    // At the same rate and on the input's own frames the window's middle
    // frame comes out unchanged, so the block is read where it lies.
    if (ratio == 1.0 && subSamplePos == 1.0)
    {
        pulled = staging.data() + readPos - 2;
        return numSamples;
    }

    pulled = pulledBlock.data();
    return resampleFrames (ratio, subSamplePos, staging.data() + readPos - historyFrames, pulledBlock.data(),
                           numSamples);
}

int InputCaptureManager::pullBlock (int numSamples) noexcept
{
    pulledFrames = 0;
    if (numSamples <= 0 || numSamples > (int) pulledBlock.size() || ! newData.load())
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

    // Only the channels the device has carry sound (a mono one fills two).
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

    auto dropOldest = [this] (int count)
    {
        const int fromStaging = juce::jmin (count, stagedFrames);
        if (fromStaging > 0)
        {
            // The resampler keeps looking back on the frames it last used.
            std::memmove (staging.data() + readPos + fromStaging - historyFrames,
                          staging.data() + readPos - historyFrames, sizeof (Frame) * (size_t) historyFrames);
            readPos += fromStaging;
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
        resetResampler();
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
    if (topUpStaging (needed + 1) < needed)
    {
        // The device came late: keep a block more in hand from now on.
        underruns.fetch_add (1);
        extraFrames = juce::jmin (extraFrames + deviceFrames, maxExtraBlocks * deviceFrames);
        resetReader();
        return 0;
    }

    // The position never runs more than one frame past the block's span, so
    // needed frames always cover it.
    int used = resample (ratio, numSamples);
    jassert (used <= stagedFrames);
    used = juce::jlimit (0, stagedFrames, used);
    readPos += used;
    stagedFrames -= used;

    pulledChannels = channels;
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

    const int n = juce::jmin (pulledFrames, numSamples);
    if (n <= 0 || pulled == nullptr)
        return false;

    if (channel < pulledChannels)
    {
        for (int i = 0; i < n; ++i)
            destination[i] = pulled[i].s[channel];
    }
    else
    {
        juce::FloatVectorOperations::clear (destination, n);
    }
    if (n < numSamples)
        juce::FloatVectorOperations::clear (destination + n, numSamples - n);
    return true;
}
