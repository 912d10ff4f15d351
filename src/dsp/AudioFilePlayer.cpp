#include "dsp/AudioFilePlayer.h"

#include "platform/M4aAudioFormat.h"

namespace
{
constexpr int readAheadSamples = 32768;
constexpr int timerIntervalMs = 5;
} // namespace

AudioFilePlayer::AudioFilePlayer()
{
    formatManager.registerBasicFormats();
    vxm::registerPlatformFormats (formatManager);
    transport.addChangeListener (this);
    readAheadThread.startThread();
}

AudioFilePlayer::~AudioFilePlayer()
{
    stopTimer();
    // A worker still making a reader uses formatManager: let it finish.
    while (activeLoads.load() > 0)
        juce::Thread::sleep (1);
    transport.removeChangeListener (this);
    transport.setSource (nullptr);
    readerSource.reset();
    readAheadThread.stopThread (500);
}

double AudioFilePlayer::ratioForPitch (float percent) noexcept
{
    return juce::jlimit (0.0, maxRatio, 1.0 + (double) percent / 100.0);
}

//==============================================================================
void AudioFilePlayer::prepareToPlay (int samplesPerBlock, double sampleRate)
{
    const int block = juce::jmax (1, samplesPerBlock);
    transport.prepareToPlay (block, sampleRate);
    // Prepared at ratio 1 so the transport keeps the device rate, but for
    // blocks long enough that a raised pitch never makes it grow its buffer.
    resampler.setResamplingRatio (1.0);
    lastRatio = 1.0;
    resampler.prepareToPlay ((int) std::ceil (block * maxRatio), sampleRate);

    volumeRampLength = vxm::rampLengthSamples (20.0, sampleRate);
    fadeLength = vxm::rampLengthSamples (8.0, sampleRate);
    vxm::prepareRamp (volumeRamp, volumeRampLength, volume.load());
    vxm::prepareRamp (fadeIn, fadeLength, 1.0f);
    vxm::prepareRamp (fadeOut, fadeLength, 1.0f);
    pendingAction.store (none);
}

void AudioFilePlayer::releaseResources()
{
    resampler.releaseResources();
    transport.releaseResources();
}

//==============================================================================
void AudioFilePlayer::postFadeRequest (int fadeOutCommand, bool restartIn) noexcept
{
    int current = fadeRequests.load();
    for (;;)
    {
        int next = current;
        if (fadeOutCommand != 0)
            next = (next & ~fadeOutMask) | fadeOutCommand;
        if (restartIn)
            next |= fadeInRestart;
        if (fadeRequests.compare_exchange_weak (current, next))
            return;
    }
}

void AudioFilePlayer::applyFadeRequests() noexcept
{
    const int r = fadeRequests.exchange (0);
    if (r == 0)
        return;
    const int outCommand = r & fadeOutMask;
    if (outCommand == fadeOutReset)
    {
        fadeOut.setCurrentAndTargetValue (1.0f);
    }
    else if (outCommand == fadeOutStart && fadeOut.getTargetValue() != 0.0f)
    {
        if (fadeLength < 1)
            fadeOut.setCurrentAndTargetValue (0.0f);
        else
            fadeOut.setTargetValue (0.0f);
    }
    if ((r & fadeInRestart) != 0)
    {
        fadeIn.setCurrentAndTargetValue (0.0f);
        if (fadeLength < 1)
            fadeIn.setCurrentAndTargetValue (1.0f);
        else
            fadeIn.setTargetValue (1.0f);
    }
}

void AudioFilePlayer::completeAction (juce::int32 action) noexcept
{
    // The message thread may cancel or replace the action meanwhile (play,
    // setPosition): the hold is raised first and taken back if it lost.
    juce::int32 expected = action;
    switch (action)
    {
        case stopAction:
            stopHold.store (true);
            if (pendingAction.compare_exchange_strong (expected, none))
                stopDone.store (true);
            else
                stopHold.store (false);
            break;

        case pauseAction:
            pauseHold.store (true);
            if (pendingAction.compare_exchange_strong (expected, none))
                fadeOut.setCurrentAndTargetValue (1.0f);
            else
                pauseHold.store (false);
            break;

        case jumpAction:
            if (pendingAction.compare_exchange_strong (expected, none))
                seekDone.store (true);
            break;

        default:
            break;
    }
}

void AudioFilePlayer::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    juce::ScopedNoDenormals noDenormals;

    // Holds are read before the fade requests: a play() posts its fade-in
    // before it releases the holds, so a block that sees them released also
    // sees the fade-in.
    const bool silent = ! loaded.load() || isHeld() || ! transport.isPlaying();
    applyFadeRequests();

    auto& buffer = *info.buffer;
    const int numChannels = buffer.getNumChannels();
    const int start = info.startSample;
    const int n = info.numSamples;

    if (silent || n <= 0)
    {
        info.clearActiveBufferRegion();
        level.store (0.0f);
        levelLeft.store (0.0f);
        levelRight.store (0.0f);
        return;
    }

    const double ratio = ratioForPitch (pitchPercent.load());
    if (ratio != lastRatio)
    {
        resampler.setResamplingRatio (ratio);
        lastRatio = ratio;
    }
    resampler.getNextAudioBlock (info);

    const float v = volume.load();
    if (v != volumeRamp.getTargetValue())
        volumeRamp.setTargetValue (v);

    const float trim = trimGain.load();
    auto* const* data = buffer.getArrayOfWritePointers();

    if (! volumeRamp.isSmoothing() && ! fadeIn.isSmoothing())
    {
        const float gain = trim * volumeRamp.getCurrentValue() * fadeIn.getCurrentValue();
        if (gain == 0.0f)
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::clear (data[ch] + start, n);
        else if (gain != 1.0f)
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::multiply (data[ch] + start, gain, n);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = volumeRamp.getNextValue() * fadeIn.getNextValue() * trim;
            for (int ch = 0; ch < numChannels; ++ch)
                data[ch][start + i] *= g;
        }
    }

    const juce::int32 action = pendingAction.load();
    if (action != none || fadeOut.getCurrentValue() < 1.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = fadeOut.getNextValue();
            for (int ch = 0; ch < numChannels; ++ch)
                data[ch][start + i] *= g;
        }
    }
    // Acts only once the fade-out has really run: an action whose fade request
    // has not been applied yet waits for the next block.
    if (action != none && fadeOut.getTargetValue() == 0.0f && ! fadeOut.isSmoothing())
        completeAction (action);

    const float l = numChannels > 0 ? buffer.getMagnitude (0, start, n) : 0.0f;
    const float r = numChannels > 1 ? buffer.getMagnitude (1, start, n) : l;
    levelLeft.store (l);
    levelRight.store (r);
    level.store (juce::jmax (l, r));
}

//==============================================================================
void AudioFilePlayer::startFadeOut() noexcept
{
    postFadeRequest (fadeOutStart, false);
}

void AudioFilePlayer::restartFadeIn() noexcept
{
    postFadeRequest (0, true);
}

void AudioFilePlayer::play()
{
    // A stop that finished just now is completed here, so the timer cannot
    // rewind a deck that already plays again.
    if (stopDone.exchange (false))
    {
        transport.setPosition (0.0);
        postFadeRequest (fadeOutReset, false);
    }

    juce::int32 action = pendingAction.load();
    bool cancelled = false;
    while ((action == pauseAction || action == stopAction) && ! cancelled)
        cancelled = pendingAction.compare_exchange_weak (action, none);

    postFadeRequest (cancelled ? fadeOutReset : 0, true);
    pauseHold.store (false);
    stopHold.store (false);

    if (loaded.load() && ! transport.isPlaying() && readerSource != nullptr)
        transport.start();
}

void AudioFilePlayer::pause()
{
    if (isHeld() || ! transport.isPlaying())
    {
        pauseHold.store (true);
        return;
    }
    startFadeOut();
    pendingAction.store (pauseAction);
    startTimer (timerIntervalMs);
}

void AudioFilePlayer::stop()
{
    if (isHeld() || ! transport.isPlaying())
    {
        stopHold.store (true);
        transport.setPosition (0.0); // skipped by the transport before preparation
        return;
    }
    startFadeOut();
    pendingAction.store (stopAction);
    startTimer (timerIntervalMs);
}

void AudioFilePlayer::setPosition (double seconds)
{
    if (isHeld() || ! transport.isPlaying())
    {
        transport.setPosition (seconds);
        return;
    }
    seekTarget.store (seconds);
    startFadeOut();
    pendingAction.store (jumpAction);
    startTimer (timerIntervalMs);
}

void AudioFilePlayer::timerCallback()
{
    if (stopDone.exchange (false))
    {
        transport.setPosition (0.0);
        postFadeRequest (fadeOutReset, false);
        if (onChange)
            onChange();
    }

    if (seekDone.exchange (false))
    {
        transport.setPosition (seekTarget.load());
        postFadeRequest (fadeOutReset, true);
        if (onChange)
            onChange();
    }

    if (pendingAction.load() == none && ! stopDone.load() && ! seekDone.load())
        stopTimer();
}

void AudioFilePlayer::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &transport && onChange)
        onChange();
}

//==============================================================================
bool AudioFilePlayer::loadFile (const juce::File& file)
{
    // The reader comes first: a file that cannot be read leaves the deck as it was.
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (file.existsAsFile())
        reader.reset (formatManager.createReaderFor (file));
    if (reader == nullptr)
        return false;
    install (std::move (reader), file);
    return true;
}

void AudioFilePlayer::loadFileAsync (const juce::File& file, std::function<void (bool)> onDone)
{
    const juce::int32 generation = ++loadGeneration;
    juce::WeakReference<AudioFilePlayer> weak (this);

    ++activeLoads;
    const bool launched = juce::Thread::launch ([this, weak, generation, file, onDone]
    {
        auto reader = std::make_shared<std::unique_ptr<juce::AudioFormatReader>>();
        if (file.existsAsFile())
            reader->reset (formatManager.createReaderFor (file));

        juce::MessageManager::callAsync ([weak, generation, file, onDone, reader]
        {
            auto* self = weak.get();
            if (self == nullptr || generation != self->loadGeneration.load())
                return; // superseded: the reader goes with this closure
            if (*reader == nullptr)
            {
                if (onDone)
                    onDone (false);
                return;
            }
            self->install (std::move (*reader), file);
            if (onDone)
                onDone (true);
        });
        --activeLoads;
    });

    if (! launched)
    {
        --activeLoads;
        if (onDone)
            onDone (false);
    }
}

void AudioFilePlayer::install (std::unique_ptr<juce::AudioFormatReader> reader, const juce::File& file)
{
    // Stopping waits for the audio thread to notice; only a deck it still pulls
    // can notice, a held one would keep the message thread waiting.
    if (transport.isPlaying() && loaded.load() && ! isHeld())
        transport.stop();
    transport.setSource (nullptr);
    readerSource.reset();

    const double fileRate = reader->sampleRate;
    readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    readerSource->setLooping (false);
    transport.setSource (readerSource.get(), readAheadSamples, &readAheadThread, fileRate, 2);
    transport.setPosition (0.0);

    currentFile = file;
    pendingAction.store (none);
    stopDone.store (false);
    seekDone.store (false);
    postFadeRequest (fadeOutReset, false);
    stopHold.store (false);
    pauseHold.store (false);
    loaded.store (true);
    thumbnail.setSource (new juce::FileInputSource (file));

    if (onChange)
        onChange();
}

void AudioFilePlayer::unload()
{
    loaded.store (false);
    pendingAction.store (none);
    stopDone.store (false);
    seekDone.store (false);
    stopHold.store (true);
    pauseHold.store (true);
    level.store (0.0f);
    levelLeft.store (0.0f);
    levelRight.store (0.0f);

    // The render no longer pulls the transport, so detach without waiting.
    transport.setSource (nullptr);
    readerSource.reset();
    thumbnail.clear();
    currentFile = juce::File();

    if (onChange)
        onChange();
}
