/*
 * Starts and stops a master recorder and a set of three stem recorders, and passes on their
 * errors. The two kinds start separately, each at the rate its caller hands in, while the stems
 * start as a set or not at all.
 */
#include "engine/AudioEngine.h"

// What the REC button asks of the engine.

juce::File AudioEngine::stemFile (const juce::File& chosenFile, int stem)
{
    static const char* const suffixes[] = { "_Master.wav", "_Mic.wav", "_LineIn.wav" };
    // Choosing Set.wav with stem 1 gives Set_Mic.wav in the same folder; an index outside 0 to 2
    // is clamped to stay inside the table.
    return chosenFile.getSiblingFile (chosenFile.getFileNameWithoutExtension() + suffixes[juce::jlimit (0, 2, stem)]);
}

double AudioEngine::recordingSampleRate() const
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
        if (device->getCurrentSampleRate() > 0.0)
            return device->getCurrentSampleRate();
    // Reached with no open device or one reporting a rate of zero.
    return 48000.0;
}

bool AudioEngine::startMasterRecording (const juce::File& file, int splitMegabytes, double rate)
{
    // A radio stream is not ours to record.
    if (radioMode.load())
        return false;
    return masterRecorder.start (file.getFullPathName(), splitMegabytes, rate);
}

bool AudioEngine::anyStemRecording() const noexcept
{
    for (const auto& r : stemRecorders)
        if (r.isRecording())
            return true;
    return false;
}

bool AudioEngine::startStemRecording (const juce::File& chosenFile, double rate)
{
    if (anyStemRecording())
        return false;

    bool allStarted = true;
    // start() stands left of && so that an earlier failure does not skip the remaining stems.
    for (int i = 0; i < 3; ++i)
        allStarted = stemRecorders[i].start (stemFile (chosenFile, i).getFullPathName(), 0, rate) && allStarted;

    // One failed stem also stops those that did start.
    if (! allStarted)
        stopStemRecorders();
    return allStarted;
}

void AudioEngine::stopMasterRecording()
{
    masterRecorder.stop();
}

void AudioEngine::stopStemRecorders()
{
    for (auto& r : stemRecorders)
        r.stop();
}

void AudioEngine::stopAllRecorders()
{
    stopMasterRecording();
    stopStemRecorders();
}

juce::String AudioEngine::recorderFailure() const
{
    // A master failure hides any stem failure; an empty string means none failed.
    if (masterRecorder.hasFailed())
        return masterRecorder.getErrorMessage();
    for (const auto& r : stemRecorders)
        if (r.hasFailed())
            return r.getErrorMessage();
    return {};
}
