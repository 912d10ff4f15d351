#include "dsp/AudioFilePlayer.h"

AudioFilePlayer::AudioFilePlayer()
{
    formatManager.registerBasicFormats();
}

AudioFilePlayer::~AudioFilePlayer()
{
    transport.setSource (nullptr);
}

void AudioFilePlayer::prepareToPlay (int samplesPerBlock, double sampleRate)
{
    transport.prepareToPlay (samplesPerBlock, sampleRate);
}

void AudioFilePlayer::releaseResources()
{
    transport.releaseResources();
}

bool AudioFilePlayer::loadFile (const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return false;
    auto data = std::make_unique<juce::AudioBuffer<float>> (2, (int) reader->lengthInSamples);
    reader->read (data.get(), 0, (int) reader->lengthInSamples, 0, true, true);
    playing.store (false);
    position.store (0);
    audio.replace (std::move (data));
    currentFile = file;
    loaded.store (true);
    return true;
}

void AudioFilePlayer::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    info.clearActiveBufferRegion();
    auto* data = audio.enter();
    if (data != nullptr && playing.load())
    {
        const auto pos = position.load();
        const int n = (int) juce::jmin ((juce::int64) info.numSamples, (juce::int64) data->getNumSamples() - pos);
        const float gain = volume.load() * trimGain.load();
        for (int ch = 0; ch < juce::jmin (2, info.buffer->getNumChannels()); ++ch)
            if (n > 0)
            {
                info.buffer->copyFrom (ch, info.startSample, *data, ch, (int) pos, n);
                info.buffer->applyGain (ch, info.startSample, n, gain);
            }
        position.store (pos + juce::jmax (0, n));
        if (n < info.numSamples)
            playing.store (false);
    }
    audio.exit();

    const int chans = info.buffer->getNumChannels();
    const float l = chans > 0 ? info.buffer->getMagnitude (0, info.startSample, info.numSamples) : 0.0f;
    const float r = chans > 1 ? info.buffer->getMagnitude (1, info.startSample, info.numSamples) : l;
    levelLeft.store (l);
    levelRight.store (r);
    level.store (juce::jmax (l, r));
}

void AudioFilePlayer::play() { playing.store (loaded.load()); }
void AudioFilePlayer::pause() { playing.store (false); }
void AudioFilePlayer::stop()
{
    playing.store (false);
    position.store (0);
}
