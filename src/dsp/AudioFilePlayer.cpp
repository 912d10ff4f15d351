#include "dsp/AudioFilePlayer.h"

#include "dsp/AudioFileGuard.h"
#include "dsp/Interpolation.h"

#include "platform/M4aAudioFormat.h"

#include <cstring>
#include <new>

namespace
{
constexpr int actionIntervalMs = 5;
constexpr int watchIntervalMs = 50;
// How often a looping track may come round within one block.
constexpr int maxLoopRounds = 16;
constexpr juce::int64 decodePartFrames = AudioFilePlayer::decodePartFrames;
} // namespace

AudioFilePlayer::AudioFilePlayer()
{
    formatManager.registerBasicFormats();
    vxm::registerPlatformFormats (formatManager);
}

AudioFilePlayer::~AudioFilePlayer()
{
    stopTimer();
    closing.store (true);
    if (shownTrack != nullptr)
        shownTrack->abandoned.store (true);
    // A worker still decoding uses formatManager: let it finish.
    while (activeLoads.load() > 0)
        juce::Thread::sleep (1);
}

double AudioFilePlayer::ratioForPitch (float percent) noexcept
{
    return juce::jmax (0.0, 1.0 + (double) percent / 100.0);
}

//==============================================================================
void AudioFilePlayer::prepareToPlay (int, double sampleRate)
{
    deviceRate.store (sampleRate);
    vxm::prepareRamp (volumeRamp, vxm::rampLengthSamples (20.0, sampleRate), volume.load());
    fadeLength = vxm::rampLengthSamples (8.0, sampleRate);
    vxm::prepareRamp (fadeIn, fadeLength, 1.0f);
    vxm::prepareRamp (fadeOut, fadeLength, 1.0f);
    // A pause, stop or jump asked while no device rendered has no sound left
    // to fade: it takes effect now. Dropped, its fade-out would hold the deck
    // silent while it runs on.
    if (const auto action = pendingAction.load(); action != none)
    {
        fadeRequests.fetch_and (~fadeOutMask);
        completeAction (action);
    }
}

void AudioFilePlayer::releaseResources()
{
    // The decoded track stays: nothing here is tied to the device.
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
    // Most blocks carry no request: a read is far cheaper than a swap.
    if (fadeRequests.load (std::memory_order_relaxed) == 0)
        return;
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
    const bool silent = ! loaded.load() || isHeld() || ! running.load();
    applyFadeRequests();

    auto& buffer = *info.buffer;
    const int numChannels = buffer.getNumChannels();
    const int start = info.startSample;
    const int n = info.numSamples;
    auto* const* data = buffer.getArrayOfWritePointers();

    const Installed* holder = track.enter();
    const Track* t = holder != nullptr ? holder->track.get() : nullptr;
    const double outRate = deviceRate.load();
    if (silent || t == nullptr || n <= 0 || outRate <= 0.0)
    {
        track.exit();
        // Through the pointers, not the buffer: a clear over a whole buffer
        // marks it clear, and the caller's deck effects write into it after
        // this through pointers of their own; the mix would then copy over
        // them instead of adding to them.
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::clear (data[ch] + start, juce::jmax (0, n));
        level.store (0.0f);
        levelLeft.store (0.0f);
        levelRight.store (0.0f);
        return;
    }

    // Varispeed: file rate to device rate, times the pitch ratio.
    const double step = t->sampleRate / outRate * ratioForPitch (pitchPercent.load());
    // A track still decoding plays up to what is ready and waits there; one
    // that is finished ends where its decoded frames end.
    const bool finished = t->finished.load (std::memory_order_acquire);
    const int length = (int) juce::jmin ((juce::int64) t->audio.getNumSamples(), t->ready.load (std::memory_order_acquire));
    const int trackChannels = t->audio.getNumChannels();
    const int outChannels = juce::jmin (2, numChannels);
    auto startFixed = positionFixed.load();
    double pos = (double) startFixed / positionScale;

    // Renders up to count samples from pos at offset; returns how many the
    // track still had (the margin covers the rounding of the summed steps).
    const auto renderRun = [&] (int offset, int count, double from)
    {
        int produced = 0;
        if (from + step * (double) count + 3.0 < (double) length)
            produced = count;
        else
            for (double p = from; produced < count && p < (double) length; p += step)
                ++produced;

        // Away from the track's ends every neighbour exists: both channels
        // are read in one pass without checks.
        if (outChannels == 2 && produced > 0 && from >= 1.0 && from + step * (double) produced + 3.0 < (double) length)
        {
            const float* srcL = t->audio.getReadPointer (0);
            const float* srcR = t->audio.getReadPointer (juce::jmin (1, trackChannels - 1));
            float* outL = data[0] + offset;
            float* outR = data[1] + offset;
            // The read positions first, stepped as before; then the curves four
            // samples at a time, each lane doing the one-sample arithmetic.
            using Four = float __attribute__ ((vector_size (16)));
            using Index = int __attribute__ ((vector_size (16)));
            constexpr int chunk = 64;
            int at[chunk];
            alignas (16) float fracs[chunk];
            double p = from;
            for (int done = 0; done < produced; done += chunk)
            {
                const int len = juce::jmin (chunk, produced - done);
                for (int i = 0; i < len; ++i, p += step)
                {
                    const int k = (int) p;
                    at[i] = k;
                    fracs[i] = (float) (p - (double) k);
                }
                int i = 0;
                for (; i + 4 <= len; i += 4)
                {
                    Four frac;
                    std::memcpy (&frac, fracs + i, sizeof (frac));
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        const float* src = ch == 0 ? srcL : srcR;
                        // Each sample's four neighbours in one load, turned
                        // into one register per neighbour.
                        Four rows[4];
                        for (int l = 0; l < 4; ++l)
                            std::memcpy (rows + l, src + at[i + l] - 1, sizeof (Four));
                        const Four low01 = __builtin_shuffle (rows[0], rows[1], Index { 0, 4, 1, 5 });
                        const Four high01 = __builtin_shuffle (rows[0], rows[1], Index { 2, 6, 3, 7 });
                        const Four low23 = __builtin_shuffle (rows[2], rows[3], Index { 0, 4, 1, 5 });
                        const Four high23 = __builtin_shuffle (rows[2], rows[3], Index { 2, 6, 3, 7 });
                        const Four ym1 = __builtin_shuffle (low01, low23, Index { 0, 1, 4, 5 });
                        const Four y0 = __builtin_shuffle (low01, low23, Index { 2, 3, 6, 7 });
                        const Four y1 = __builtin_shuffle (high01, high23, Index { 0, 1, 4, 5 });
                        const Four y2 = __builtin_shuffle (high01, high23, Index { 2, 3, 6, 7 });
                        const Four c1 = 0.5f * (y1 - ym1);
                        const Four c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
                        const Four c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
                        const Four y = ((c3 * frac + c2) * frac + c1) * frac + y0;
                        std::memcpy ((ch == 0 ? outL : outR) + done + i, &y, sizeof (y));
                    }
                }
                for (; i < len; ++i)
                {
                    const int k = at[i];
                    outL[done + i] = vxm::catmullRom (srcL[k - 1], srcL[k], srcL[k + 1], srcL[k + 2], fracs[i]);
                    outR[done + i] = vxm::catmullRom (srcR[k - 1], srcR[k], srcR[k + 1], srcR[k + 2], fracs[i]);
                }
            }
        }
        else
        {
            for (int ch = 0; ch < outChannels; ++ch)
            {
                const float* src = t->audio.getReadPointer (juce::jmin (ch, trackChannels - 1));
                auto at = [src, length] (int k) { return k >= 0 && k < length ? src[k] : 0.0f; };
                double p = from;
                for (int i = 0; i < produced; ++i, p += step)
                {
                    const int k = (int) p;
                    data[ch][offset + i] = vxm::catmullRom (at (k - 1), src[k], at (k + 1), at (k + 2), (float) (p - (double) k));
                }
            }
        }
        return produced;
    };

    // A looping track goes on from its start within the same block, so the
    // seam has no gap; a very short one may come round several times.
    int done = renderRun (start, n, pos);
    // A jump past what is decoded waits where it was asked until that part is
    // there, instead of being pulled back to the decoded edge.
    if (done > 0 || finished)
        pos = juce::jmin ((double) length, pos + step * done);
    // Sound that comes back after a wait for the decoder fades in, as a start does.
    if (done > 0 && waitedForDecoder && fadeLength > 0)
    {
        fadeIn.setCurrentAndTargetValue (0.0f);
        fadeIn.setTargetValue (1.0f);
    }
    waitedForDecoder = done < n && ! finished;
    for (int rounds = 0; done < n && finished && length > 0 && looping.load() && rounds < maxLoopRounds; ++rounds)
    {
        const int more = renderRun (start + done, n - done, 0.0);
        if (more <= 0)
            break;
        done += more;
        pos = juce::jmin ((double) length, step * more);
    }
    for (int ch = 0; ch < numChannels; ++ch)
        if (ch >= 2 || done < n)
            juce::FloatVectorOperations::clear (data[ch] + start + (ch >= 2 ? 0 : done), ch >= 2 ? n : n - done);

    // A loop that ran out of rounds starts over at the next block.
    const double newPos = done < n && finished && looping.load() ? 0.0 : pos;
    // A jump made meanwhile on the message thread wins over this advance.
    positionFixed.compare_exchange_strong (startFixed, (juce::int64) (newPos * positionScale));
    if (done < n && finished && ! looping.load())
    {
        running.store (false);
        endReached.store (true);
    }
    track.exit();

    const float v = volume.load();
    if (v != volumeRamp.getTargetValue())
        volumeRamp.setTargetValue (v);
    const float trim = trimGain.load();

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
    levelLeft.store (l, std::memory_order_relaxed);
    levelRight.store (r, std::memory_order_relaxed);
    level.store (juce::jmax (l, r), std::memory_order_relaxed);
}

//==============================================================================
double AudioFilePlayer::getCurrentPosition() const noexcept
{
    const double rate = trackRate.load();
    return rate > 0.0 ? (double) positionFixed.load() / positionScale / rate : 0.0;
}

double AudioFilePlayer::getLengthInSeconds() const noexcept
{
    const double rate = trackRate.load();
    return rate > 0.0 ? (double) trackLength.load() / rate : 0.0;
}

void AudioFilePlayer::setPositionNow (double seconds) noexcept
{
    // Like a transport that has not been prepared, nothing moves before a device runs.
    const double rate = trackRate.load();
    if (deviceRate.load() <= 0.0 || rate <= 0.0)
        return;
    const double samples = juce::jlimit (0.0, (double) trackLength.load(), seconds * rate);
    positionFixed.store ((juce::int64) (samples * positionScale));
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
        setPositionNow (0.0);
        postFadeRequest (fadeOutReset, false);
    }

    juce::int32 action = pendingAction.load();
    bool cancelled = false;
    while ((action == pauseAction || action == stopAction) && ! cancelled)
        cancelled = pendingAction.compare_exchange_weak (action, none);

    postFadeRequest (cancelled ? fadeOutReset : 0, true);
    pauseHold.store (false);
    stopHold.store (false);

    if (loaded.load() && ! running.load())
    {
        endReached.store (false);
        running.store (true);
        if (! isTimerRunning())
            startTimer (watchIntervalMs);
        if (onChange)
            onChange();
    }
}

void AudioFilePlayer::pause()
{
    if (isHeld() || ! running.load())
    {
        pauseHold.store (true);
        return;
    }
    postFadeRequest (fadeOutStart, false);
    pendingAction.store (pauseAction);
    startTimer (actionIntervalMs);
}

void AudioFilePlayer::stop()
{
    if (isHeld() || ! running.load())
    {
        stopHold.store (true);
        setPositionNow (0.0);
        return;
    }
    postFadeRequest (fadeOutStart, false);
    pendingAction.store (stopAction);
    startTimer (actionIntervalMs);
}

void AudioFilePlayer::setPosition (double seconds)
{
    if (isHeld() || ! running.load())
    {
        setPositionNow (seconds);
        return;
    }
    seekTarget.store (seconds);
    postFadeRequest (fadeOutStart, false);
    pendingAction.store (jumpAction);
    startTimer (actionIntervalMs);
}

void AudioFilePlayer::timerCallback()
{
    if (stopDone.exchange (false))
    {
        setPositionNow (0.0);
        postFadeRequest (fadeOutReset, false);
        if (onChange)
            onChange();
    }

    if (seekDone.exchange (false))
    {
        setPositionNow (seekTarget.load());
        postFadeRequest (fadeOutReset, true);
        if (onChange)
            onChange();
    }

    // The end of the track is noticed here: the audio thread only flags it.
    if (endReached.exchange (false) && onChange)
        onChange();

    if (pendingAction.load() != none || stopDone.load() || seekDone.load())
        return;
    if (running.load())
    {
        if (getTimerInterval() != watchIntervalMs)
            startTimer (watchIntervalMs);
    }
    else
    {
        stopTimer();
    }
}

//==============================================================================
std::unique_ptr<AudioFilePlayer::Track> AudioFilePlayer::decode (juce::AudioFormatManager& formats, const juce::File& file)
{
    namespace af = vxm::audiofile;
    auto reader = af::openReader (formats, file);
    if (reader == nullptr)
        return nullptr;

    // A cut raw file plays what is there rather than what its header
    // promised; a compressed header promising more than the file could hold
    // is refused, as is a track the deck's memory cannot take, before any of
    // it is allocated.
    const auto length = af::framesTheFileHolds (*reader, file.getSize());
    if (length <= 0 || ! af::fitsInMemory (length, 2, af::deckBytes))
        return nullptr;

    try
    {
        auto t = std::make_unique<Track>();
        t->audio.setSize (2, (int) length);
        if (! af::readInto (*reader, t->audio, length))
            return nullptr;
        t->sampleRate = reader->sampleRate;
        t->sourceChannels = (int) juce::jlimit (1u, 2u, reader->numChannels);
        t->ready.store (length);
        t->finished.store (true);
        return t;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

bool AudioFilePlayer::loadFile (const juce::File& file)
{
    // The track is decoded first: a file that cannot be read leaves the deck as it was.
    auto newTrack = decode (formatManager, file);
    if (newTrack == nullptr)
        return false;
    ++loadGeneration; // a load still on its way is superseded
    install (std::shared_ptr<Track> (std::move (newTrack)), file, false);
    return true;
}

namespace
{
// Opens a file and decodes its first part into a track sized for all of it;
// nullptr when the file is refused or that part cannot be read. The reader
// stays open for the rest.
std::shared_ptr<AudioFilePlayer::Track> decodeFirstPart (juce::AudioFormatManager& formats, const juce::File& file,
                                                         std::unique_ptr<juce::AudioFormatReader>& reader)
{
    namespace af = vxm::audiofile;
    reader = af::openReader (formats, file);
    if (reader == nullptr)
        return nullptr;
    const auto length = af::framesTheFileHolds (*reader, file.getSize());
    if (length <= 0 || ! af::fitsInMemory (length, 2, af::deckBytes))
        return nullptr;

    try
    {
        auto t = std::make_shared<AudioFilePlayer::Track>();
        t->audio.setSize (2, (int) length);
        const auto first = juce::jmin (length, decodePartFrames);
        if (! af::readRange (*reader, t->audio, 0, first))
            return nullptr;
        t->sampleRate = reader->sampleRate;
        t->sourceChannels = (int) juce::jlimit (1u, 2u, reader->numChannels);
        t->ready.store (first, std::memory_order_release);
        if (first == length)
            t->finished.store (true, std::memory_order_release);
        return t;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
} // namespace

void AudioFilePlayer::loadFileAsync (const juce::File& file, std::function<void (bool)> onDone)
{
    const juce::int32 generation = ++loadGeneration;
    juce::WeakReference<AudioFilePlayer> weak (this);

    ++activeLoads;
    const bool launched = juce::Thread::launch ([this, weak, generation, file, onDone]
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        auto first = decodeFirstPart (formatManager, file, reader);

        juce::MessageManager::callAsync ([weak, generation, file, onDone, first]
        {
            auto* self = weak.get();
            if (self == nullptr || generation != self->loadGeneration.load())
            {
                // Superseded: no deck will play it.
                if (first != nullptr)
                    first->abandoned.store (true);
                return;
            }
            if (first == nullptr)
            {
                if (onDone)
                    onDone (false);
                return;
            }
            self->install (first, file, true);
            if (onDone)
                onDone (true);
        });

        if (first != nullptr && ! first->finished.load())
            decodeRest (first, std::move (reader), weak);
        --activeLoads;
    });

    if (! launched)
    {
        --activeLoads;
        if (onDone)
            onDone (false);
    }
}

void AudioFilePlayer::decodeRest (std::shared_ptr<Track> t, std::unique_ptr<juce::AudioFormatReader> reader,
                                  juce::WeakReference<AudioFilePlayer> weak)
{
    const auto length = (juce::int64) t->audio.getNumSamples();
    auto done = t->ready.load();
    while (done < length && ! t->abandoned.load() && ! closing.load())
    {
        const auto n = juce::jmin (decodePartFrames, length - done);
        // A part that cannot be read ends the track where the good audio ends.
        if (! vxm::audiofile::readRange (*reader, t->audio, done, n))
            break;
        const auto from = done;
        done += n;
        t->ready.store (done, std::memory_order_release);
        juce::MessageManager::callAsync ([weak, t, from, done]
        {
            auto* self = weak.get();
            if (self != nullptr && self->shownTrack == t)
                self->addDecodedToThumbnail (*t, from, done);
        });
    }
    t->finished.store (true, std::memory_order_release);
    if (done < length)
    {
        juce::MessageManager::callAsync ([weak, t]
        {
            auto* self = weak.get();
            if (self != nullptr && self->shownTrack == t)
            {
                self->trackLength.store (t->ready.load());
                if (self->onChange)
                    self->onChange();
            }
        });
    }
}

void AudioFilePlayer::addDecodedToThumbnail (const Track& t, juce::int64 from, juce::int64 to)
{
    if (to > from)
        thumbnail.addBlock (from, t.audio, (int) from, (int) (to - from));
}

juce::int64 AudioFilePlayer::getDecodedFrames() const noexcept
{
    return shownTrack != nullptr ? shownTrack->ready.load() : 0;
}

bool AudioFilePlayer::isFullyDecoded() const noexcept
{
    return shownTrack != nullptr && shownTrack->finished.load();
}

void AudioFilePlayer::install (std::shared_ptr<Track> newTrack, const juce::File& file, bool thumbnailFromTrack)
{
    running.store (false);
    const double rate = newTrack->sampleRate;
    const bool finished = newTrack->finished.load (std::memory_order_acquire);
    const juce::int64 length = finished ? newTrack->ready.load() : (juce::int64) newTrack->audio.getNumSamples();
    if (shownTrack != nullptr)
        shownTrack->abandoned.store (true);
    shownTrack = newTrack;
    track.replace (std::make_unique<Installed> (Installed { newTrack })); // waits until the audio thread has let go of the old one
    trackRate.store (rate);
    trackLength.store (length);
    positionFixed.store (0);

    currentFile = file;
    looping.store (false);
    pendingAction.store (none);
    stopDone.store (false);
    seekDone.store (false);
    endReached.store (false);
    postFadeRequest (fadeOutReset, false);
    stopHold.store (false);
    pauseHold.store (false);
    loaded.store (true);
    if (thumbnailFromTrack)
    {
        // The waveform is drawn from the decoded audio as it comes, not by a
        // second decode of the file.
        thumbnail.reset (newTrack->sourceChannels, rate, length);
        addDecodedToThumbnail (*newTrack, 0, newTrack->ready.load());
    }
    else
    {
        thumbnail.setSource (new juce::FileInputSource (file));
    }

    if (onChange)
        onChange();
}

void AudioFilePlayer::unload()
{
    ++loadGeneration; // a load still on its way is not shown after the eject
    loaded.store (false);
    looping.store (false);
    running.store (false);
    pendingAction.store (none);
    stopDone.store (false);
    seekDone.store (false);
    stopHold.store (true);
    pauseHold.store (true);
    level.store (0.0f);
    levelLeft.store (0.0f);
    levelRight.store (0.0f);

    if (shownTrack != nullptr)
        shownTrack->abandoned.store (true);
    track.replace (nullptr);
    shownTrack = nullptr;
    trackRate.store (0.0);
    trackLength.store (0);
    positionFixed.store (0);
    thumbnail.clear();
    currentFile = juce::File();

    if (onChange)
        onChange();
}
