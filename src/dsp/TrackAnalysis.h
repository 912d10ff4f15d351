#pragma once

#include "dsp/BackgroundWorker.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cmath>
#include <functional>

// Tempo and key of a track for the playlist's BPM and Key columns. The
// measuring runs on any thread; it shares nothing with the audio thread.
namespace vxm
{
// What one pass over a file found: tempo 0 and key -1 mean none.
struct TempoAndKey
{
    double bpm = 0.0;
    int keyIndex = -1; // 0..11 major C..B, 12..23 the minor keys of the same roots
};

// Tempo from the first 30 s (folded into 70..170) and key from the first 10 s.
// Nothing for a missing reader, under 1024 samples, a failed read or buffers
// that cannot be had; no tempo for silence.
TempoAndKey measureTempoAndKey (juce::AudioFormatReader* reader);

// The key from a normalised chroma: the best of the major and minor profiles
// over the twelve roots (earlier roots, then major, win ties).
int keyFromChroma (const std::array<double, 12>& chroma) noexcept;

// "C" .. "B", followed by "m" for a minor key; "--" for none.
juce::String keyName (int keyIndex);

// A stored key text as it is when it names keyIndex in either spelling ("D#"
// or "Eb"); anything else gives way to keyName.
juce::String keyNameAsStored (const juce::String& stored, int keyIndex);

// Fills a track record's bpm, bpmText, keyText and keyIndex. Both texts are
// "--" when there is no estimate; then the numbers stay as they were.
template <typename Track>
void analyseTrack (Track& track, juce::AudioFormatReader* reader)
{
    const auto found = measureTempoAndKey (reader);
    track.bpmText = "--";
    track.keyText = "--";
    if (found.bpm > 0.0)
    {
        track.bpm = (float) found.bpm;
        track.bpmText = juce::String ((int) std::lround (found.bpm));
    }
    if (found.keyIndex >= 0)
    {
        track.keyIndex = found.keyIndex;
        track.keyText = keyName (found.keyIndex);
    }
}

// The four fields analyseTrack writes, for callers without a track record.
struct TrackAnalysis
{
    float bpm = 0.0f;
    juce::String bpmText { "--" };
    juce::String keyText { "--" };
    juce::int32 keyIndex = 0;
};

// Analyses files one after another on a worker thread and hands each result
// to the message thread; results still on their way when the analyser is
// destroyed are dropped. formats must outlive the analyser.
class TrackAnalyser
{
public:
    explicit TrackAnalyser (juce::AudioFormatManager& formatsToUse) : formats (formatsToUse) {}

    void analyse (const juce::File& file, std::function<void (const TrackAnalysis&)> onDone);

private:
    juce::AudioFormatManager& formats;
    BackgroundWorker worker;

    JUCE_DECLARE_NON_COPYABLE (TrackAnalyser)
};
} // namespace vxm
