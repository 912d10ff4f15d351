#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Small audio fixtures made by the tests themselves.
namespace vxm::test
{
juce::AudioBuffer<float> makeSine (double frequency, double sampleRate, int numSamples,
                                   float amplitude = 0.5f, int numChannels = 2);
juce::AudioBuffer<float> makeNoise (int numSamples, float amplitude = 0.5f, int numChannels = 2, int seed = 1);
juce::AudioBuffer<float> makeSilence (int numSamples, int numChannels = 2);

// Writes a buffer as a WAV (24-bit) or, by extension, AIFF / FLAC / OGG file.
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                     int bitsPerSample = 24);

// Peak and RMS over a range of one channel.
float peak (const juce::AudioBuffer<float>& b, int channel, int start = 0, int num = -1);
float rms (const juce::AudioBuffer<float>& b, int channel, int start = 0, int num = -1);
bool hasNonFinite (const juce::AudioBuffer<float>& b);
// Largest sample-to-sample jump in a channel: a click shows as a large step.
float largestStep (const juce::AudioBuffer<float>& b, int channel);
// Frequency of the strongest zero-crossing rate estimate of a channel.
double estimateFrequency (const juce::AudioBuffer<float>& b, int channel, double sampleRate);

// A temporary folder deleted at the end of the scope.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    const juce::File& get() const noexcept { return folder; }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

// Points HOME (and so the settings and documents folders) at a temporary
// folder for the scope.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    juce::File home() const { return temp.get(); }

private:
    TempFolder temp;
    juce::String oldHome;
    bool hadHome = false;
};
} // namespace vxm::test
