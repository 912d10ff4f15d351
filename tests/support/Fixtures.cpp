/*
 * Makes audio signals in memory, writes them to disk and measures rendered buffers, and gives
 * tests throwaway folders. Signal content is repeatable, since even the noise comes from a seeded
 * generator. TempHome builds on TempFolder and changes the environment of the whole process, not
 * just the calling thread.
 */
#include "support/Fixtures.h"

#include <atomic>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

namespace vxm::test
{
juce::AudioBuffer<float> makeSine (double frequency, double sampleRate, int numSamples, float amplitude, int numChannels)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        // Phase comes from the sample index rather than a running sum, so rounding errors don't
        // build up over long buffers.
        const auto v = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        for (int ch = 0; ch < numChannels; ++ch)
            b.setSample (ch, i, v);
    }
    return b;
}

juce::AudioBuffer<float> makeNoise (int numSamples, float amplitude, int numChannels, int seed)
{
    // The same seed gives the same samples. One generator fills the channels in turn, so they
    // differ from each other.
    juce::Random r (seed);
    juce::AudioBuffer<float> b (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, amplitude * (r.nextFloat() * 2.0f - 1.0f));
    return b;
}

juce::AudioBuffer<float> makeSilence (int numSamples, int numChannels)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    // A new AudioBuffer's samples are uninitialised, so silence has to be written.
    b.clear();
    return b;
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitsPerSample)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
        return false;

    // FileOutputStream appends to an existing file, which would leave the old audio in front of
    // the new.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    const bool lossy = file.hasFileExtension ("ogg");
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), lossy ? 16 : bitsPerSample, {}, lossy ? 5 : 0));
    if (writer == nullptr)
        return false;
    // A created writer owns the stream, so the unique_ptr must let go or it would be deleted
    // twice. On failure above, the unique_ptr still frees it.
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

float peak (const juce::AudioBuffer<float>& b, int channel, int start, int num)
{
    // A negative count means up to the end: start 100 in a 480-sample buffer measures 380 samples.
    if (num < 0)
        num = b.getNumSamples() - start;
    return b.getMagnitude (channel, start, num);
}

float rms (const juce::AudioBuffer<float>& b, int channel, int start, int num)
{
    if (num < 0)
        num = b.getNumSamples() - start;
    return b.getRMSLevel (channel, start, num);
}

bool hasNonFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return true;
    return false;
}

float largestStep (const juce::AudioBuffer<float>& b, int channel)
{
    float worst = 0.0f;
    for (int i = 1; i < b.getNumSamples(); ++i)
        worst = juce::jmax (worst, std::abs (b.getSample (channel, i) - b.getSample (channel, i - 1)));
    return worst;
}

double estimateFrequency (const juce::AudioBuffer<float>& b, int channel, double sampleRate)
{
    int crossings = 0;
    int first = -1, last = -1;
    for (int i = 1; i < b.getNumSamples(); ++i)
    {
        const float a = b.getSample (channel, i - 1), c = b.getSample (channel, i);
        // Counts upward crossings only, one per cycle for a plain tone; a sample of exactly zero
        // counts as below.
        if (a <= 0.0f && c > 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // Crossings enclose one cycle fewer than their number: 11 of them spanning 480 samples at
    // 48000 Hz give 10 * 48000 / 480 = 1000 Hz. Two or more crossings guarantee a non-zero span.
    return (crossings - 1) * sampleRate / (double) (last - first);
}

TempFolder::TempFolder()
{
    // Tests run in parallel processes: the name must be unique per process,
    // and mkdir (which fails on an existing folder) decides the race.
    static std::atomic<int> counter { 0 };
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    juce::Random random;
    for (;;)
    {
        folder = base.getChildFile ("vexmoor-test-" + juce::String (getpid()) + "-" + juce::String (++counter) + "-"
                                    + juce::String::toHexString (random.nextInt()));
        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0)
            break;
    }
}

TempFolder::~TempFolder() { folder.deleteRecursively(); }

TempHome::TempHome()
{
    // Copied before setenv, which may invalidate the pointer. hadHome tells an unset HOME from an
    // empty one.
    if (const char* h = std::getenv ("HOME"))
    {
        hadHome = true;
        oldHome = h;
    }
    setenv ("HOME", temp.get().getFullPathName().toRawUTF8(), 1);
    // If set, these would take precedence over HOME for programs following the XDG rules.
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DATA_HOME");
}

// Runs before the temp member is destroyed, so HOME has stopped pointing at the folder by the time
// it is deleted.
TempHome::~TempHome()
{
    if (hadHome)
        setenv ("HOME", oldHome.toRawUTF8(), 1);
    else
        unsetenv ("HOME");
}
} // namespace vxm::test
