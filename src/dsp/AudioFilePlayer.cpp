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
    if (reader == nullptr)
        return false;
    const double rate = reader->sampleRate;
    auto source = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    transport.stop();
    transport.setSource (source.get(), 0, nullptr, rate);
    readerSource = std::move (source);
    currentFile = file;
    loaded.store (true);
    return true;
}

void AudioFilePlayer::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (! loaded.load())
    {
        info.clearActiveBufferRegion();
        level.store (0.0f);
        levelLeft.store (0.0f);
        levelRight.store (0.0f);
        return;
    }

    transport.getNextAudioBlock (info);
    const float gain = volume.load() * trimGain.load();
    for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
        info.buffer->applyGain (ch, info.startSample, info.numSamples, gain);

    const int chans = info.buffer->getNumChannels();
    const float l = chans > 0 ? info.buffer->getMagnitude (0, info.startSample, info.numSamples) : 0.0f;
    const float r = chans > 1 ? info.buffer->getMagnitude (1, info.startSample, info.numSamples) : l;
    levelLeft.store (l);
    levelRight.store (r);
    level.store (juce::jmax (l, r));
}

void AudioFilePlayer::play() { transport.start(); }
void AudioFilePlayer::pause() { transport.stop(); }
void AudioFilePlayer::stop()
{
    transport.stop();
    transport.setPosition (0.0);
}
