/*
 * Measures a track's tempo and key in a single read and names the key. measureTempoAndKey passes
 * each mono block to both the energy frames and Chroma, whose twelve pitch strengths keyFromChroma
 * matches against a major and a minor profile at each root. TrackAnalyser::analyse does this on
 * its worker, with a reader opened there, and passes the finished result to the caller's callback.
 */
#include "dsp/TrackAnalysis.h"

#include "dsp/AudioFileGuard.h"
#include "dsp/TempoEstimate.h"

#include <new>

namespace vxm
{
namespace
{
constexpr double referencePitch[12] = { 261.63, 277.18, 293.66, 311.13, 329.63, 349.23,
                                        369.99, 392.0, 415.3, 440.0, 466.16, 493.88 };
// Both profiles are indexed by semitones above the root, not by pitch class.
constexpr double majorProfile[12] = { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 };
constexpr double minorProfile[12] = { 6.33, 2.68, 3.52, 5.38, 2.6, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 };
const char* const pitchNames[12] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
const char* const otherSpellings[12] = { "C", "Db", "D", "D#", "E", "F", "Gb", "G", "G#", "A", "A#", "B" };

// Goertzel filters at each pitch class's reference and the octaves either
// side, run over the first samples of a stream.
class Chroma
{
public:
    // Frequencies above 0.45 of the sample rate are left out, so count can be below 36: at 2000 Hz
    // the limit is 900 Hz and the upper B, 987.76 Hz, gets no filter. Each filter keeps its pitch
    // class because its position in the array does not tell it.
    Chroma (double sampleRate, juce::int64 samplesToUse) : remaining (samplesToUse)
    {
        for (int p = 0; p < 12; ++p)
            for (double factor : { 0.5, 1.0, 2.0 })
            {
                const double f = referencePitch[p] * factor;
                if (f >= 20.0 && f <= 0.45 * sampleRate)
                    filters[(size_t) count++] = { p, 2.0 * std::cos (juce::MathConstants<double>::twoPi * f / sampleRate) };
            }
    }

    // Filter state carries over between calls, so the block size does not change the analysis.
    // Once remaining reaches 0, n is 0 and further blocks leave the state as it was.
    void add (const float* mono, int num) noexcept
    {
        const int n = (int) juce::jmin ((juce::int64) num, remaining);
        remaining -= n;
        // Four filters side by side: each one's recursion is a chain of
        // dependent steps, so running several at once keeps the CPU busy.
        for (int k = 0; k < count; k += lanes)
        {
            double c[lanes], s1[lanes], s2[lanes];
            for (int j = 0; j < lanes; ++j)
            {
                // The last group may be short, so spare lanes repeat the last filter to stay
                // within the filled entries. With 34 filters, the group at 32 loads 32, 33, 33,
                // 33, and the write-back below stores just the first two.
                const auto& g = filters[(size_t) juce::jmin (k + j, count - 1)];
                c[j] = g.coeff;
                s1[j] = g.s1;
                s2[j] = g.s2;
            }
            for (int i = 0; i < n; ++i)
            {
                const double x = mono[i];
                for (int j = 0; j < lanes; ++j)
                {
                    const double s = x + c[j] * s1[j] - s2[j];
                    s2[j] = s1[j];
                    s1[j] = s;
                }
            }
            for (int j = 0; j < lanes && k + j < count; ++j)
            {
                filters[(size_t) (k + j)].s1 = s1[j];
                filters[(size_t) (k + j)].s2 = s2[j];
            }
        }
    }

    std::array<double, 12> result() const noexcept
    {
        std::array<double, 12> chroma {};
        for (int k = 0; k < count; ++k)
        {
            const auto& g = filters[(size_t) k];
            // This is the filter's squared magnitude, summed over the octaves of a pitch class;
            // abs keeps a rounding error from making it negative.
            chroma[(size_t) g.pitchClass] += std::abs (g.s1 * g.s1 + g.s2 * g.s2 - g.coeff * g.s1 * g.s2);
        }
        double largest = 0.0;
        for (auto v : chroma)
            largest = juce::jmax (largest, v);
        // Silence leaves all twelve values at 0 instead of dividing by zero.
        if (largest > 0.0)
            for (auto& v : chroma)
                v /= largest;
        return chroma;
    }

private:
    struct Filter
    {
        int pitchClass = 0;
        double coeff = 0.0, s1 = 0.0, s2 = 0.0;
    };
    static constexpr int lanes = 4;
    std::array<Filter, 36> filters {};
    int count = 0;
    juce::int64 remaining;
};
} // namespace

// Rotates the chroma so that each root in turn meets profile entry 0. For A minor r is 9, and i =
// 3 wraps to index 0, so C is weighted by 5.38. An all-zero chroma yields key 0, as its score of 0
// beats the starting -1.
int keyFromChroma (const std::array<double, 12>& chroma) noexcept
{
    int key = 0;
    double best = -1.0;
    for (int r = 0; r < 12; ++r)
    {
        double major = 0.0, minor = 0.0;
        for (int i = 0; i < 12; ++i)
        {
            major += chroma[(size_t) ((r + i) % 12)] * majorProfile[i];
            minor += chroma[(size_t) ((r + i) % 12)] * minorProfile[i];
        }
        if (major > best)
            key = r;
        // best still holds the earlier roots' score here, so minor has to beat this root's major
        // as well. Updating best before these two tests would stop either from succeeding.
        if (minor > juce::jmax (best, major))
            key = r + 12;
        best = juce::jmax (best, major, minor);
    }
    return key;
}

juce::String keyName (int keyIndex)
{
    if (keyIndex < 0 || keyIndex > 23)
        return "--";
    return juce::String (pitchNames[keyIndex % 12]) + (keyIndex >= 12 ? "m" : "");
}

juce::String keyNameAsStored (const juce::String& stored, int keyIndex)
{
    if (keyIndex < 0 || keyIndex > 23)
        return keyName (keyIndex);
    const juce::String other = juce::String (otherSpellings[keyIndex % 12]) + (keyIndex >= 12 ? "m" : "");
    // For keyIndex 15 a stored "D#m" is kept, while "Ebm" and unrelated text both come out as
    // "Ebm".
    return stored == other ? stored : keyName (keyIndex);
}

TempoAndKey measureTempoAndKey (juce::AudioFormatReader* reader)
{
    using namespace vxm::tempo;
    if (reader == nullptr || reader->lengthInSamples < 1024)
        return {};
    // The work grows with the rate (the lag search with its square): a header
    // declaring a rate the program does not play gets no estimate.
    if (! audiofile::isPlayable (*reader))
        return {};
    const double fs = reader->sampleRate;

    // Out of memory gives no estimate rather than ending the program.
    try
    {
        const auto n = leadingSamples (*reader, 30.0);
        EnergyFrames energy (n);
        // Chroma stops by its own count, so one pass serves both lengths: at 44100 Hz a long file
        // gives 1323000 samples to the energy and the first 441000 to the key.
        Chroma chroma (fs, juce::jmin (n, leadingSamples (*reader, 10.0)));
        // A read that fails midway discards what was gathered so far, so no estimate rests on part
        // of the range.
        if (! readMono (*reader, n, [&] (const float* mono, int count)
                        {
                            energy.add (mono, count);
                            chroma.add (mono, count);
                        }))
            return {};

        TempoAndKey found;
        found.bpm = tempoFromEnergy (energy.get(), lagRange (fs, n));
        found.keyIndex = keyFromChroma (chroma.result());
        return found;
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

void TrackAnalyser::analyse (const juce::File& file, std::function<void (const TrackAnalysis&)> onDone)
{
    // A local reference lets the job capture the format manager itself rather than this; the file
    // is captured by value, so the caller's object may go away.
    auto& formatsToUse = formats;
    worker.run<TrackAnalysis> (
        [file, &formatsToUse]
        {
            TrackAnalysis result;
            auto reader = audiofile::openReader (formatsToUse, file);
            // A null reader leaves both texts at "--", so a file that cannot be opened still
            // reaches onDone.
            analyseTrack (result, reader.get());
            return result;
        },
        [onDone = std::move (onDone)] (TrackAnalysis result)
        {
            // Calling an empty std::function would throw.
            if (onDone)
                onDone (result);
        });
}
} // namespace vxm
