#include "engine/AudioEngine.h"

#include "engine/RadioStations.h"

namespace
{
using Block = juce::dsp::AudioBlock<float>;

int upToTwo (const juce::AudioBuffer<float>& b) noexcept { return juce::jmin (2, b.getNumChannels()); }

Block regionBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    return Block (buffer.getArrayOfWritePointers(), (size_t) upToTwo (buffer), (size_t) startSample, (size_t) numSamples);
}

Block busBlock (juce::AudioBuffer<float>& bus, int numSamples) noexcept
{
    return Block (bus.getArrayOfWritePointers(), (size_t) bus.getNumChannels(), 0, (size_t) numSamples);
}

// Adds src (from sample 0) x gain into dst at dstStart, up to two channels.
void addBus (juce::AudioBuffer<float>& dst, int dstStart, const juce::AudioBuffer<float>& src, int numSamples, float gain = 1.0f) noexcept
{
    const int chans = juce::jmin (upToTwo (dst), src.getNumChannels());
    for (int ch = 0; ch < chans; ++ch)
        dst.addFrom (ch, dstStart, src, ch, 0, numSamples, gain);
}

// Adds the region (from regionStart) x gain into bus at sample 0, up to two channels.
void addRegionToBus (juce::AudioBuffer<float>& bus, const juce::AudioBuffer<float>& region, int regionStart, int numSamples, float gain) noexcept
{
    const int chans = juce::jmin (upToTwo (region), bus.getNumChannels());
    for (int ch = 0; ch < chans; ++ch)
        bus.addFrom (ch, 0, region, ch, regionStart, numSamples, gain);
}

// One gain-scaled source of a send bus: both channels from start.
struct SendTerm
{
    const juce::AudioBuffer<float>* source;
    int start;
    float gain;
};

// Builds a two-channel bus from stereo sources with the samples that clear()
// and then one addFrom() per term give, without clearing first: the first
// term that counts is copied scaled, later ones are added, zero gains and
// clear sources add nothing, and a bus with no term is cleared.
void buildStereoBus (juce::AudioBuffer<float>& bus, const SendTerm* terms, int numTerms, int n) noexcept
{
    bool written = false;
    for (int t = 0; t < numTerms; ++t)
    {
        const auto& term = terms[t];
        if (term.gain == 0.0f || term.source->hasBeenCleared())
            continue;
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* d = bus.getWritePointer (ch);
            const auto* src = term.source->getReadPointer (ch, term.start);
            if (written)
                juce::FloatVectorOperations::addWithMultiply (d, src, term.gain, n);
            else
                juce::FloatVectorOperations::copyWithMultiply (d, src, term.gain, n);
        }
        written = true;
    }
    if (! written)
        bus.clear();
}

bool isStereo (const juce::AudioBuffer<float>& b) noexcept { return b.getNumChannels() >= 2; }

float channelPeak (const juce::AudioBuffer<float>& b, int ch, int start, int n) noexcept
{
    return b.getMagnitude (ch, start, n);
}

void settleDeckRequests (AudioEngine& e)
{
    // No block runs to finish what the decks are asked meanwhile, and there
    // is no sound to fade or slow down: a pause, stop or jump, and a tape
    // stop, take effect at once, as their last block would leave them, and
    // the decks show it.
    for (auto* player : { &e.deck1Player, &e.deck2Player, &e.cuePreviewPlayer })
        if (player->pendingAction.load() != AudioFilePlayer::none)
            player->prepareToPlay (e.getPreparedBlockSize(), e.sampleRate);

    for (int d = 0; d < 2; ++d)
    {
        if (e.stopCountdown[d].exchange (0) > 0)
        {
            e.stopActive[d].store (false);
            e.tapeStop[d].reset();
            e.deckPlayer (d).stopHold.store (true);
            e.stopFinished[d].store (true);
        }
        if (e.tapeStopPending[d].exchange (false))
        {
            e.stopActive[d].store (false);
            e.tapeStop[d].reset();
            e.deckPlayer (d).pauseHold.store (true);
            if (e.loadAfterStop[d].exchange (false))
                e.loadNextRequest[d].store (true);
        }
    }
}
} // namespace

//==============================================================================
AudioEngine::AudioEngine()
    : juce::AudioAppComponent (ownDeviceManager)
{
    {
        const auto& first = builtInRadioStations()[0];
        radio.setStation (first.streamUrl, first.webPage, first.name);
    }

    inputCapture.onRunning = [this] (bool running) { inputs.inputRunning.store (running); };
    inputCapture.onEvent = [this]
    {
        if (onInputDeviceEvent)
            onInputDeviceEvent();
    };

    deviceReopener.isDeviceOpen = [this] { return outputRuns(); };
    deviceReopener.openDefaultDevice = [this] { reopenOutput(); };
    deviceReopener.onWatch = [this] { checkOutput(); };
}

AudioEngine::~AudioEngine()
{
    deviceReopener.cancel();
    deviceManager.removeChangeListener (this);
    deviceManager.removeAudioCallback (&sourcePlayer);
    sourcePlayer.setSource (nullptr);
    shutdownAudio();
    deviceManager.closeAudioDevice();
}

//==============================================================================
void AudioEngine::prepareToPlay (int samplesPerBlockExpected, double newSampleRate)
{
    const int B = juce::jmax (1, samplesPerBlockExpected);
    const double R = newSampleRate > 0.0 ? newSampleRate : 44100.0;

    // 1
    sampleRate = R;
    inputCapture.sampleRate.store (juce::jmax (newSampleRate, 0.0));

    // 2
    deck1Player.prepareToPlay (B, R);
    deck2Player.prepareToPlay (B, R);
    cuePreviewPlayer.prepareToPlay (B, R);

    // 3
    eq.prepare (R);
    eq.applyPendingCoefficients (true);

    // 4, 5 (the return filter is prepared inside)
    reverb.prepare (R, B);

    // 6
    mainDelay.prepare (R);
    vinylDelay.prepare (R);
    vinylDelay.setTime (375.0f);
    vinylDelay.feedbackGlide.store (0.05f);
    vinylDelay.setFeedback (0.31f);
    vinylDelay.mix.store (1.0f);
    vinylDelay.damp.store (0.0f);
    vinylDelay.updateToneFilter();
    vinylDelay.output.store (1.0f);
    vinylDelay.bandLow.store (false);
    vinylDelay.bandMid.store (true);
    vinylDelay.bandTop.store (true);
    vinylDelay.updateBandFilter();
    vinylDelay.enabled.store (true);

    // 7
    samplePlayer.setSampleRate (R);

    // 8
    crossover.prepare (R, B);

    // 9
    siren.prepare (R);

    // 10
    radio.prepare (R);

    // 11
    const juce::dsp::ProcessSpec deckSpec { R, (juce::uint32) B, 2 };
    for (int d = 0; d < 2; ++d)
    {
        tapeStop[d].prepare (R);
        filterSweep[d].prepare (deckSpec);
        phaser[d].prepare (R);
        spinRewind[d].prepare (R);
    }

    // 12
    feedbackKiller.prepare (R);

    // 13
    sirenEcho.prepare (R);
    micEcho.prepare (R);
    prepareMicHighPass (R, B);

    // 14
    if (! inputs.sessionLoaded)
    {
        sirenEcho.enabled.store (true);
        sirenEcho.setFeedback (0.62f);
        sirenEcho.mix.store (0.85f);
        sirenEcho.setTime (juce::jlimit (330.0f, 2000.0f, 0.75f * mainDelay.delayMs.load()));

        micEcho.enabled.store (false);
        micEcho.setTime (375.0f);
        micEcho.setFeedback (0.3f);
        micEcho.mix.store (0.85f);
    }

    // 15
    for (auto* bus : { &deck2Buffer, &sirenBuffer, &padBuffer, &inputs.micEchoBuffer,
                       &cueBuffer, &delaySendBuffer, &reverbSendBuffer, &delayReturnBuffer, &previewBuffer })
    {
        bus->setSize (2, B);
        vxm::touchAndClear (*bus);
    }

    // 16
    cueOutput.prepareEngine (R, B);

    // 17
    for (auto* bus : { &inputs.micBuffer, &inputs.micStemBuffer, &inputs.line1Buffer, &inputs.line2Buffer })
    {
        bus->setSize (2, B);
        vxm::touchAndClear (*bus);
    }
    inputCapture.prepareBuffers (4 * B);

    // 18
    limiter.prepare (R);

    // 19
    const int gainRampLength = (int) std::floor (0.02 * R);
    vxm::prepareRamp (masterGainRamp, gainRampLength, masterVolume.load());

    // 20
    vxm::prepareRamp (inputs.micGainRamp, gainRampLength, inputs.micGain.load());
    // The sends start where their switches put them, so a switched-off send
    // does not fade out after every device start.
    vxm::prepareRamp (inputs.micDelaySendRamp, gainRampLength, inputs.micDelaySendOn.load() ? inputs.micDelaySend.load() : 0.0f);
    vxm::prepareRamp (inputs.micReverbSendRamp, gainRampLength, inputs.micReverbSendOn.load() ? inputs.micReverbSend.load() : 0.0f);
    vxm::prepareRamp (inputs.line1GainRamp, gainRampLength, inputs.line1Gain.load());
    vxm::prepareRamp (inputs.line2GainRamp, gainRampLength, inputs.line2Gain.load());

    preparedBlockSize = B;
    prepared = true;
}

void AudioEngine::releaseResources()
{
    deck1Player.releaseResources();
    deck2Player.releaseResources();
    cuePreviewPlayer.releaseResources();
}

//==============================================================================
void AudioEngine::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &deviceManager)
        return;
    rememberRunningOutput();
    checkOutput();
    if (! outputLost)
        deviceReopener.deviceChanged();
}

void AudioEngine::openDefaultDevice()
{
    if (deviceManager.getCurrentAudioDevice() != nullptr)
        return;
    deviceManager.initialise (0, 2, nullptr, true, {}, nullptr);
}

//==============================================================================
bool AudioEngine::outputRuns()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}

void AudioEngine::rememberRunningOutput()
{
    if (! outputRuns())
        return;
    auto* device = deviceManager.getCurrentAudioDevice();
    const double rate = device->getCurrentSampleRate();
    const int size = device->getCurrentBufferSizeSamples();
    // A device whose server went away reads 0 for both: never take those.
    if (! (std::isfinite (rate) && rate > 0.0) || size <= 0)
        return;

    lastOutput.type = device->getTypeName();
    lastOutput.name = device->getName();
    lastOutput.setup = deviceManager.getAudioDeviceSetup();
    lastOutput.setup.sampleRate = rate;
    lastOutput.setup.bufferSize = size;

    juce::StringArray pair;
    const auto names = device->getOutputChannelNames();
    const auto active = device->getActiveOutputChannels();
    for (int i = 0; i < names.size(); ++i)
        if (active[i])
            pair.add (names[i]);
    if (pair.isEmpty())
        pair.addArray (names, 0, 2);
    lastOutput.channels = pair.joinIntoString (" + ");
}

int AudioEngine::stallLimitMs() const noexcept
{
    const auto& setup = lastOutput.setup;
    const double blockMs = setup.sampleRate > 0.0 ? 1000.0 * setup.bufferSize / setup.sampleRate : 0.0;
    return juce::jmax (2000, (int) (4.0 * blockMs));
}

void AudioEngine::watchOutput()
{
    seenBlocks = blocksRendered.load();
    lastBlockMs = juce::Time::getMillisecondCounter();
    rememberRunningOutput();
    deviceReopener.watch();
}

void AudioEngine::checkOutput()
{
    const auto now = juce::Time::getMillisecondCounter();
    const auto blocks = blocksRendered.load();
    const bool rendering = blocks != seenBlocks;
    if (rendering)
    {
        seenBlocks = blocks;
        lastBlockMs = now;
    }
    const bool stalled = deviceReopener.isWatching() && (juce::int32) (now - lastBlockMs) > stallLimitMs();

    if (outputLost && prepared && ! outputRuns())
        settleDeckRequests (*this);

    if (outputRuns())
    {
        if (outputLost)
        {
            // Back once sound flows again, not merely once a device opened.
            if (blocks != blocksAtLoss)
            {
                rememberRunningOutput();
                lostMsBefore += (double) (juce::int32) (now - lostSinceMs);
                outputLost = false;
                ++outputEvents;
                deviceReopener.deviceChanged();
                deviceManager.sendChangeMessage();
            }
            else if (stalled)
            {
                // Opened but silent: try again.
                deviceManager.closeAudioDevice();
                deviceReopener.startRetrying();
            }
            return;
        }
        if (stalled)
            outputStopped (lastBlockMs);
        return;
    }

    // A device that is still there but no longer runs stopped under us; one
    // that is gone was closed (or failed to open) on purpose, and is re-opened
    // without a word, as ever.
    if (! outputLost && deviceManager.getCurrentAudioDevice() != nullptr && lastOutput.name.isNotEmpty())
        outputStopped (now);
}

void AudioEngine::outputStopped (juce::uint32 sinceMs)
{
    outputLost = true;
    ++outputEvents;
    ++outputLosses;
    lostSinceMs = sinceMs;
    lostDevice = lastOutput;
    blocksAtLoss = blocksRendered.load();

    // A dead device stays current until closed, and a device manager keeps a
    // current device as it is: closed, the next attempt opens a fresh one.
    deviceManager.closeAudioDevice();
    silenceMeters();
    deviceReopener.startRetrying();
    // The watch is what sees the blocks come back.
    deviceReopener.watch();
    // Every view of the device shows the loss.
    deviceManager.sendChangeMessage();
}

void AudioEngine::silenceMeters() noexcept
{
    // No block runs now: what the meters last read is not playing.
    for (auto* meter : { &outputLevelLeft, &outputLevelRight, &delayMeter, &reverbMeter, &radioDisplayLevel,
                         &deckLevel[0], &deckLevel[1], &deckLevelLeft[0], &deckLevelLeft[1], &deckLevelRight[0],
                         &deckLevelRight[1] })
        meter->store (0.0f);
    for (auto* player : { &deck1Player, &deck2Player, &cuePreviewPlayer })
    {
        player->level.store (0.0f);
        player->levelLeft.store (0.0f);
        player->levelRight.store (0.0f);
    }
    limiter.gainReduction.store (0.0f);
}

double AudioEngine::getOutputLostSeconds() const
{
    double ms = lostMsBefore;
    if (outputLost)
        ms += (double) (juce::int32) (juce::Time::getMillisecondCounter() - lostSinceMs);
    return ms / 1000.0;
}

void AudioEngine::reopenOutput()
{
    if (outputRuns())
        return;

    // Nothing has run yet, or the performer moved to another kind of device:
    // the default device, as at start.
    if (lastOutput.name.isEmpty() || deviceManager.getCurrentAudioDeviceType() != lastOutput.type)
    {
        if (deviceManager.getCurrentAudioDevice() != nullptr)
            deviceManager.closeAudioDevice();
        openDefaultDevice();
        return;
    }

    deviceManager.closeAudioDevice();
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return;
    // A server started again lists its devices anew.
    type->scanForDevices();
    const auto names = type->getDeviceNames (false);
    if (names.isEmpty())
        return;

    // The device that ran, as it ran; else the kind's default device. Never
    // a device of another kind: that could take the interface a server
    // needs to start again.
    auto setup = lastOutput.setup;
    if (! names.contains (setup.outputDeviceName))
    {
        setup.outputDeviceName = names[juce::jlimit (0, names.size() - 1, type->getDefaultDeviceIndex (false))];
        setup.useDefaultOutputChannels = true;
    }
    if (setup.inputDeviceName.isNotEmpty() && ! type->getDeviceNames (true).contains (setup.inputDeviceName))
        setup.inputDeviceName = {};
    deviceManager.setAudioDeviceSetup (setup, false);
    // Blocks must come from here on, or the device counts as stalled again.
    lastBlockMs = juce::Time::getMillisecondCounter();
}

//==============================================================================
void AudioEngine::getNextAudioBlock (const juce::AudioSourceChannelInfo& region)
{
    juce::ScopedNoDenormals noDenormals;
    blocksRendered.fetch_add (1, std::memory_order_relaxed);

    if (region.buffer == nullptr || region.numSamples <= 0)
        return;

    if (! prepared)
    {
        region.clearActiveBufferRegion();
        return;
    }

    // The buses hold exactly the prepared length: render longer blocks in pieces.
    int done = 0;
    while (done < region.numSamples)
    {
        const int n = juce::jmin (preparedBlockSize, region.numSamples - done);
        renderBlock (*region.buffer, region.startSample + done, n);
        done += n;
    }
}

void AudioEngine::renderBlock (juce::AudioBuffer<float>& buffer, int start, int n)
{
    const int chans = upToTwo (buffer);
    auto region = regionBlock (buffer, start, n);

    // Send levels for this block.
    const float d1Delay = mainDelay.send1.load() ? mainDelay.send1Level.load() : 0.0f;
    const float d2Delay = mainDelay.send2.load() ? mainDelay.send2Level.load() : 0.0f;
    const float d1Verb = reverb.deck1SendOn.load() ? reverb.deck1Send.load() : 0.0f;
    const float d2Verb = reverb.deck2SendOn.load() ? reverb.deck2Send.load() : 0.0f;
    const bool anyDelaySend = d1Delay > 0.0f || d2Delay > 0.0f;
    const bool anyReverbSend = d1Verb > 0.0f || d2Verb > 0.0f;
    const float largestReverbSend = juce::jmax (d1Verb, d2Verb);
    auto* const clock = stageClock;
    if (clock != nullptr)
        clock->start();

    // 1. Inputs
    readInputs (n);
    if (clock != nullptr)
        clock->mark (StageClock::inputs);

    // 2. Clear the output region
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, start, n);

    // 3. Deck 1 source
    if (radioMode.load())
    {
        renderRadioDeck (buffer, start, n);
        // The file player runs on unheard while it still plays, so a fade-out
        // asked for when the radio took over completes and the deck stops.
        // Deck 2's bus is free until deck 2 renders below.
        if (deck1Player.isPlaying())
        {
            deck2Buffer.clear();
            deck1Player.getNextAudioBlock (juce::AudioSourceChannelInfo (&deck2Buffer, 0, n));
        }
    }
    else
    {
        radioDisplayLevel.store (0.0f);
        deck1Player.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, start, n));
    }

    // 4. Line inputs pass through deck 1's effects
    addLinesToDeck1 (buffer, start, n);

    // 5. Deck-1 capture for the spin-back
    {
        const float* ptrs[2] = { nullptr, nullptr };
        for (int ch = 0; ch < chans; ++ch)
            ptrs[ch] = buffer.getReadPointer (ch, start);
        spinRewind[0].capture (ptrs, chans, n);
    }

    if (clock != nullptr)
        clock->mark (StageClock::deck1);

    // 6., 7. Deck 2's source, then both decks' effects. Their filter sweeps
    // and phasers run side by side in one pass each (the deck-2 figure holds
    // both decks' effects), then each deck's stop and spin-back. Deck 1's
    // effects write through the region's pointers, which leave the buffer's
    // clear flag as the source stages set it: a flag left set would make the
    // adds and copies below skip deck 1 or copy over it.
    deck2Buffer.clear();
    deck2Player.getNextAudioBlock (juce::AudioSourceChannelInfo (&deck2Buffer, 0, n));
    spinRewind[1].capture (deck2Buffer.getArrayOfReadPointers(), deck2Buffer.getNumChannels(), n);
    {
        auto d2 = busBlock (deck2Buffer, n);
        FilterSweepEffect::processPair (filterSweep[0], region, filterSweep[1], d2);
        DeckPhaser::processPair (phaser[0], region, phaser[1], d2);
        tapeStop[0].process (region);
        spinRewind[0].process (region);
        buffer.setNotClear();
        tapeStop[1].process (d2);
        spinRewind[1].process (d2);
        deck2Buffer.setNotClear();
    }
    if (clock != nullptr)
        clock->mark (StageClock::deck2);

    // 8. Cue bus
    const bool previewWanted = cuePreview.load() && cuePreviewPlayer.isLoaded();
    const bool cueDeck1 = cueDeck[0].load();
    const bool cueDeck2 = cueDeck[1].load();
    const bool cueActive = cueMode.load() != 0 && (cueDeck1 || cueDeck2 || previewWanted);
    // Stereo throughout (the usual case): the buses are written in place of
    // a clear followed by adds, and both sends and the deck mix share a pass.
    const bool stereo = chans == 2 && isStereo (deck2Buffer) && isStereo (cueBuffer) && isStereo (previewBuffer)
                        && isStereo (delaySendBuffer) && isStereo (reverbSendBuffer);
    if (cueActive)
    {
        const float level = cueLevel.load();
        if (previewWanted)
        {
            previewBuffer.clear();
            cuePreviewPlayer.getNextAudioBlock (juce::AudioSourceChannelInfo (&previewBuffer, 0, n));
        }
        if (stereo)
        {
            const SendTerm terms[] = { { &buffer, start, cueDeck1 ? level : 0.0f },
                                       { &deck2Buffer, 0, cueDeck2 ? level : 0.0f },
                                       { &previewBuffer, 0, previewWanted ? level : 0.0f } };
            buildStereoBus (cueBuffer, terms, 3, n);
        }
        else
        {
            cueBuffer.clear();
            if (level != 0.0f)
            {
                if (cueDeck1)
                    addRegionToBus (cueBuffer, buffer, start, n, level);
                if (cueDeck2)
                    addBus (cueBuffer, 0, deck2Buffer, n, level);
                if (previewWanted)
                    addBus (cueBuffer, 0, previewBuffer, n, level);
            }
        }
    }
    else
    {
        cueBuffer.clear();
    }

    if (stereo && d1Delay > 0.0f && d2Delay > 0.0f && d1Verb > 0.0f && d2Verb > 0.0f)
    {
        // 9., 10., 11. Both decks feed both sends: one pass per channel, with
        // each sum formed in the same order as the separate adds.
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* a = buffer.getWritePointer (ch, start);
            const auto* b = deck2Buffer.getReadPointer (ch);
            auto* ds = delaySendBuffer.getWritePointer (ch);
            auto* rs = reverbSendBuffer.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
            {
                const float x = a[i];
                const float y = b[i];
                ds[i] = x * d1Delay + y * d2Delay;
                rs[i] = x * d1Verb + y * d2Verb;
                a[i] = x + y;
            }
        }
    }
    else if (stereo)
    {
        if (anyDelaySend)
        {
            const SendTerm terms[] = { { &buffer, start, d1Delay > 0.0f ? d1Delay : 0.0f },
                                       { &deck2Buffer, 0, d2Delay > 0.0f ? d2Delay : 0.0f } };
            buildStereoBus (delaySendBuffer, terms, 2, n);
        }
        if (anyReverbSend)
        {
            const SendTerm terms[] = { { &buffer, start, d1Verb > 0.0f ? d1Verb : 0.0f },
                                       { &deck2Buffer, 0, d2Verb > 0.0f ? d2Verb : 0.0f } };
            buildStereoBus (reverbSendBuffer, terms, 2, n);
        }
        addBus (buffer, start, deck2Buffer, n);
    }
    else
    {
        // 9. Delay send bus
        if (anyDelaySend)
        {
            delaySendBuffer.clear();
            if (d1Delay > 0.0f)
                addRegionToBus (delaySendBuffer, buffer, start, n, d1Delay);
            if (d2Delay > 0.0f)
                addBus (delaySendBuffer, 0, deck2Buffer, n, d2Delay);
        }

        // 10. Reverb send bus
        if (anyReverbSend)
        {
            reverbSendBuffer.clear();
            if (d1Verb > 0.0f)
                addRegionToBus (reverbSendBuffer, buffer, start, n, d1Verb);
            if (d2Verb > 0.0f)
                addBus (reverbSendBuffer, 0, deck2Buffer, n, d2Verb);
        }

        // 11. Deck mix
        addBus (buffer, start, deck2Buffer, n);
    }
    if (clock != nullptr)
        clock->mark (StageClock::cue);

    // 12. Crossover and kills
    crossover.process (buffer.getArrayOfWritePointers(), chans, start, n);
    if (crossover.allBandsKilled())
        for (int ch = 0; ch < chans; ++ch)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (ch, start), n);
    // The deck sends were taken before the crossover: they wait as long as
    // the deck mix did in it, so echoes and the reverb follow the dry sound
    // by their own times in either mode.
    crossover.delayLikeOutput (0, anyDelaySend ? delaySendBuffer.getArrayOfWritePointers() : nullptr,
                               delaySendBuffer.getNumChannels(), n);
    crossover.delayLikeOutput (1, anyReverbSend ? reverbSendBuffer.getArrayOfWritePointers() : nullptr,
                               reverbSendBuffer.getNumChannels(), n);
    if (clock != nullptr)
        clock->mark (StageClock::crossover);

    // 13. Main delay input from the deck sends
    if (anyDelaySend)
        mainDelay.processInput (busBlock (delaySendBuffer, n), true, 1.0f);

    // 14. Vinyl-stop echo input: the whole deck mix while a deck stops or spins back
    {
        bool feeds = false;
        for (int d = 0; d < 2; ++d)
            feeds = feeds || (stopActive[d].load() && stopDelayOn.load()) || (spinActive[d].load() && rewindDelayOn.load());
        if (feeds)
            vinylDelay.processInput (region, false, 1.0f);
    }
    if (clock != nullptr)
        clock->mark (StageClock::delayInputs);

    // 15. Sample pads
    if (samplePlayer.anyPlaying())
    {
        padBuffer.clear();
        samplePlayer.renderBlock (padBuffer, n);
        mainDelay.processInput (busBlock (padBuffer, n), false, padDelaySend.load());
        if (anyReverbSend)
            reverb.addToInput (padBuffer, n, largestReverbSend);
        addBus (buffer, start, padBuffer, n);
    }
    if (clock != nullptr)
        clock->mark (StageClock::pads);

    // 16. Dub siren
    if (siren.isSounding())
    {
        // A siren that renders writes the whole bus; one that fell silent leaves it.
        if (! siren.renderBlock (sirenBuffer, n))
            sirenBuffer.clear();
        const float verbSend = sirenReverbSend.load();
        if (verbSend > 0.01f)
            reverb.addToInput (sirenBuffer, n, verbSend);
        addBus (buffer, start, sirenBuffer, n);
        sirenEcho.takeTapeCharacterFrom (mainDelay);
        // The echo only reads its input: it takes the siren's bus as it is.
        if (sirenEcho.enabled.load())
            sirenEcho.processInput (busBlock (sirenBuffer, n), false, sirenDelaySend.load());
    }
    if (clock != nullptr)
        clock->mark (StageClock::siren);

    // 17. Master EQ
    if (eq.enabled.load())
    {
        eq.applyPendingCoefficients (false);
        eq.process (buffer.getArrayOfWritePointers(), chans, start, n);
    }
    if (clock != nullptr)
        clock->mark (StageClock::eq);

    // 18. Microphone final stage
    finishMicrophone (buffer, start, n);
    if (clock != nullptr)
        clock->mark (StageClock::mic);

    // 19. Delay returns
    if (anyReverbSend)
        for (int ch = 0; ch < chans; ++ch)
            delayReturnBuffer.copyFrom (ch, 0, buffer, ch, start, n);
    {
        // The three returns in one pass; their wets add main, vinyl, siren echo.
        DelayProcessor* const returns[] = { &mainDelay, &vinylDelay, &sirenEcho };
        DelayProcessor::processInOrder (returns, sirenEcho.enabled.load() ? 3 : 2, region);
    }
    // The echoes add through the region's pointers too.
    buffer.setNotClear();
    delayMeter.store (juce::jlimit (0.0f, 1.0f, mainDelay.meter.load()));
    if (clock != nullptr)
        clock->mark (StageClock::delays);

    // 20. Reverb input: deck sends, and what the delays added in this block
    if (anyReverbSend)
    {
        for (int ch = 0; ch < chans; ++ch)
        {
            auto* d = delayReturnBuffer.getWritePointer (ch);
            juce::FloatVectorOperations::subtract (d, buffer.getReadPointer (ch, start), d, n);
        }
        reverb.addToInput (reverbSendBuffer, n, 1.0f);
        reverb.addToInput (delayReturnBuffer, n, largestReverbSend);
    }

    // 21. Reverb stage
    reverb.processStage (buffer.getArrayOfWritePointers(), chans, start, n);
    reverbMeter.store (juce::jlimit (0.0f, 1.0f, reverb.returnLevel.load()));
    if (clock != nullptr)
        clock->mark (StageClock::reverb);

    // 22. Deck stop and spin-back bookkeeping
    updateDeckControl (n);

    // 23. Master gain
    applyMasterGain (buffer, start, n);

    // 24. Deck meters
    {
        const float g = masterGainRamp.getCurrentValue();
        AudioFilePlayer* players[2] = { &deck1Player, &deck2Player };
        for (int d = 0; d < 2; ++d)
        {
            deckLevel[d].store (players[d]->level.load() * g);
            deckLevelLeft[d].store (players[d]->levelLeft.load() * g);
            deckLevelRight[d].store (players[d]->levelRight.load() * g);
        }
    }
    if (clock != nullptr)
        clock->mark (StageClock::master);

    // 25. Limiter
    limiter.process (buffer.getWritePointer (0, start), chans > 1 ? buffer.getWritePointer (1, start) : nullptr, n);
    if (clock != nullptr)
        clock->mark (StageClock::limiter);

    // 26. Recorders
    pushRecorders (buffer, start, n);
    if (clock != nullptr)
        clock->mark (StageClock::recorders);

    // 27. Cue output
    routeCueOutput (buffer, start, n, cueActive);

    // 28. Output meters
    outputLevelLeft.store (channelPeak (buffer, 0, start, n));
    outputLevelRight.store (channelPeak (buffer, chans > 1 ? 1 : 0, start, n));
    if (clock != nullptr)
        clock->mark (StageClock::cueOutput);
}

//==============================================================================
void AudioEngine::applyMasterGain (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    const float target = masterVolume.load();
    if (target != masterGainRamp.getTargetValue())
        masterGainRamp.setTargetValue (target);

    const int numChannels = buffer.getNumChannels();
    if (masterGainRamp.isSmoothing())
    {
        // The ramp's steps once into a short table, then each channel in one
        // vector multiply.
        // The steps run on a local copy so its value stays in a register
        // rather than going back to memory between table writes.
        auto ramp = masterGainRamp;
        float gains[256];
        for (int done = 0; done < n; done += 256)
        {
            const int m = juce::jmin (256, n - done);
            for (int i = 0; i < m; ++i)
                gains[i] = ramp.getNextValue();
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch, start + done), gains, m);
        }
        masterGainRamp = ramp;
        return;
    }

    const float g = masterGainRamp.getCurrentValue();
    if (g == 1.0f)
        return;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        if (g == 0.0f)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (ch, start), n);
        else
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch, start), g, n);
    }
}

void AudioEngine::pushRecorders (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    const float* master[2] = { buffer.getReadPointer (0, start),
                               buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0, start) };

    if (masterRecorder.isRecording())
        masterRecorder.pushBlock (master, n);

    if (stemRecorders[0].isRecording())
        stemRecorders[0].pushBlock (master, n);
    if (stemRecorders[1].isRecording())
        stemRecorders[1].pushBlock (inputs.micStemBuffer.getArrayOfReadPointers(), n);
    if (stemRecorders[2].isRecording())
        stemRecorders[2].pushBlock (inputs.line1Buffer.getArrayOfReadPointers(), n);
}

void AudioEngine::routeCueOutput (juce::AudioBuffer<float>& buffer, int start, int n, bool cueActive) noexcept
{
    if (n > cueBuffer.getNumSamples())
        return;

    const int mode = cueMode.load();
    if (mode == 2)
    {
        // An inactive cue bus is silent, which keeps the device's queue steady.
        if (cueOutput.isOpen())
            cueOutput.pushBlock (cueBuffer, n);
        return;
    }

    if (mode == 1 && cueActive && buffer.getNumChannels() >= 2)
    {
        auto* left = buffer.getWritePointer (0, start);
        auto* right = buffer.getWritePointer (1, start);
        const auto* cueL = cueBuffer.getReadPointer (0);
        const auto* cueR = cueBuffer.getReadPointer (1);
        for (int i = 0; i < n; ++i)
        {
            left[i] = 0.5f * (left[i] + right[i]);
            right[i] = 0.5f * (cueL[i] + cueR[i]);
        }
    }
}
