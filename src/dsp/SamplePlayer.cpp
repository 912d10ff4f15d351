#include "dsp/SamplePlayer.h"

#include "dsp/AudioFileGuard.h"
#include "platform/M4aAudioFormat.h"

#include <cmath>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

namespace
{
constexpr double tailMs = 3.0;

float heldRate (float rate) noexcept
{
    return std::isfinite (rate) ? juce::jlimit (SamplePlayer::minRate, SamplePlayer::maxRate, rate) : 1.0f;
}

using Doubles = double __attribute__ ((vector_size (32)));
using Ints = int __attribute__ ((vector_size (16)));
using Floats = float __attribute__ ((vector_size (16)));

float heldGain (float gain) noexcept
{
    return std::isfinite (gain) ? juce::jlimit (0.0f, 1.0f, gain) : 0.0f;
}

// Rate conversion: zero crossings of the sinc on each side, the Kaiser
// window's shape, where the pass band ends as a share of the lower Nyquist
// frequency, and the kernel table's points per input sample.
constexpr int sincZeroCrossings = 24;
constexpr double kaiserBeta = 7.0, passShare = 0.9;
constexpr int tablePointsPerSample = 512;

double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50 && term > 1.0e-12 * sum; ++k)
    {
        const double h = x / (2.0 * k);
        term *= h * h;
        sum += term;
    }
    return sum;
}
} // namespace

//==============================================================================
int SamplePad::getLength() const noexcept
{
    const auto* s = sample.get();
    return s != nullptr ? s->getNumSamples() : 0;
}

void SamplePad::setGain (float newGain) noexcept { gain.store (heldGain (newGain)); }
void SamplePad::setRate (float newRate) noexcept { rate.store (heldRate (newRate)); }

//==============================================================================
SamplePlayer::SamplePlayer()
{
    formatManager.registerBasicFormats();
    vxm::registerPlatformFormats (formatManager);   // ".m4a" and ".mp4" pads
    setSampleRate (44100.0);
}

void SamplePlayer::setSampleRate (double newSampleRate)
{
    sampleRate.store (newSampleRate);
    tailLength.store (juce::jmax (1, vxm::rampLengthSamples (tailMs, newSampleRate)));
    for (size_t k = 0; k < (size_t) numPads; ++k)
        convertPad (k, newSampleRate);
}

void SamplePlayer::convertPad (size_t k, double newRate)
{
    auto& source = sources[k];
    auto& pad = pads[k];
    if (source.fileRate <= 0.0 || source.playedRate == newRate || ! (newRate > 0.0))
        return;

    // Back at the file's own rate the pad plays the file's audio itself.
    if (source.audio != nullptr && newRate == source.fileRate)
    {
        pad.sample.replace (std::move (source.audio));
        source.playedRate = newRate;
        return;
    }

    std::unique_ptr<juce::AudioBuffer<float>> converted;
    try
    {
        // The pad played the file's own audio: it is kept for later changes.
        if (source.audio == nullptr)
        {
            const auto* own = pad.sample.get();
            if (own == nullptr)
                return;
            source.audio = std::make_unique<juce::AudioBuffer<float>> (*own);
        }
        converted = convertRate (*source.audio, source.fileRate, newRate);
    }
    catch (const std::bad_alloc&)
    {
    }
    // Without memory for it the pad keeps what it had.
    if (converted == nullptr)
        return;

    // The old buffer is freed here once the audio thread has left it; that
    // thread moves a playing pad's position to the new length.
    pad.sample.replace (std::move (converted));
    source.playedRate = newRate;
}

std::unique_ptr<juce::AudioBuffer<float>> SamplePlayer::convertRate (const juce::AudioBuffer<float>& audio,
                                                                     double fromRate, double toRate)
{
    const int channels = audio.getNumChannels();
    const int inLength = audio.getNumSamples();
    if (! (fromRate > 0.0) || ! (toRate > 0.0) || channels <= 0)
        return nullptr;
    const double ratio = toRate / fromRate;
    const auto outLength = (juce::int64) std::llround ((double) inLength * ratio);
    if (! vxm::audiofile::fitsInMemory (juce::jmax ((juce::int64) 1, outLength), channels, vxm::audiofile::padBytes))
        return nullptr;

    auto out = std::make_unique<juce::AudioBuffer<float>> (channels, (int) outLength);
    if (outLength == 0)
        return out;

    // The kernel in input samples: a sinc cut at passShare of the lower
    // Nyquist frequency, windowed to halfWidth on each side, tabulated once.
    const double cutoff = passShare * juce::jmin (1.0, ratio);
    const double halfWidth = sincZeroCrossings / cutoff;
    const int tableSize = (int) std::ceil (halfWidth * tablePointsPerSample) + 2;
    std::vector<float> table ((size_t) tableSize, 0.0f);
    const double pi = juce::MathConstants<double>::pi;
    const double windowScale = 1.0 / besselI0 (kaiserBeta);
    for (int i = 0; i < tableSize; ++i)
    {
        const double x = (double) i / tablePointsPerSample;
        if (x >= halfWidth)
            break;
        const double u = x / halfWidth;
        const double sinc = x == 0.0 ? 1.0 : std::sin (pi * cutoff * x) / (pi * cutoff * x);
        table[(size_t) i] = (float) (cutoff * sinc * besselI0 (kaiserBeta * std::sqrt (1.0 - u * u)) * windowScale);
    }

    // The normalised weights of the 2 x reach input samples around a point
    // frac past an input sample, from the one reach - 1 before it.
    const int reach = (int) std::ceil (halfWidth);
    const int taps = 2 * reach;
    auto fillWeights = [&] (double frac, float* w)
    {
        double sum = 0.0;
        for (int t = 0; t < taps; ++t)
        {
            const double at = std::abs (frac + reach - 1 - t) * tablePointsPerSample;
            const auto i0 = (int) at;
            w[t] = i0 + 1 < tableSize ? table[(size_t) i0] + (float) (at - i0) * (table[(size_t) i0 + 1] - table[(size_t) i0])
                                      : 0.0f;
            sum += w[t];
        }
        // Unit gain at 0 Hz for every fraction.
        const float norm = sum > 0.0 ? (float) (1.0 / sum) : 0.0f;
        for (int t = 0; t < taps; ++t)
            w[t] *= norm;
    };

    // Whole rates repeat their fractions: each one's weights are worked out
    // once. Where they hardly repeat, every output sample works out its own.
    const auto wholeFrom = (juce::int64) std::llround (fromRate), wholeTo = (juce::int64) std::llround (toRate);
    const bool whole = (double) wholeFrom == fromRate && (double) wholeTo == toRate;
    const juce::int64 step = whole ? std::gcd (wholeFrom, wholeTo) : 1;
    const juce::int64 phases = whole ? wholeTo / step : 0;
    std::vector<float> bank;
    if (whole && phases * taps <= ((juce::int64) 1 << 22))
    {
        bank.resize ((size_t) (phases * taps));
        for (juce::int64 q = 0; q < phases; ++q)
            fillWeights ((double) (q * step) / (double) wholeTo, bank.data() + q * taps);
    }
    std::vector<float> own ((size_t) taps);

    const float* const* in = audio.getArrayOfReadPointers();
    auto* const* dest = out->getArrayOfWritePointers();
    for (juce::int64 j = 0; j < outLength; ++j)
    {
        // Where this output sample falls in the input, from the rates alone
        // so that no error builds up along the sample.
        juce::int64 centre;
        const float* w;
        if (! bank.empty())
        {
            const juce::int64 position = j * wholeFrom;
            centre = position / wholeTo;
            w = bank.data() + (position % wholeTo) / step * taps;
        }
        else
        {
            const double x = (double) j * fromRate / toRate;
            centre = (juce::int64) std::floor (x);
            fillWeights (x - (double) centre, own.data());
            w = own.data();
        }
        const juce::int64 first = centre - reach + 1;
        const int from = (int) juce::jmax ((juce::int64) 0, first);
        const int to = (int) juce::jmin ((juce::int64) inLength, first + taps);
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* src = in[ch];
            float acc = 0.0f;
            for (int k = from; k < to; ++k)
                acc += w[k - first] * src[k];
            dest[ch][j] = acc;
        }
    }
    // The filter can ring a little past the file's own peaks.
    for (int ch = 0; ch < channels; ++ch)
        vxm::audiofile::makeFiniteAndBounded (dest[ch], (int) outLength);
    return out;
}

bool SamplePlayer::loadFile (int padIndex, const juce::File& file)
{
    namespace af = vxm::audiofile;
    if (padIndex < 0 || padIndex >= numPads)
        return false;

    // A pad holds a sample, not a track: a file cut short, a header promising
    // more than the file holds, or more audio than a pad's memory is refused
    // before any of it is allocated.
    auto reader = af::openReader (formatManager, file);
    if (reader == nullptr)
        return false;
    const auto length = reader->lengthInSamples;
    const int channels = (int) reader->numChannels;
    if (af::framesTheFileHolds (*reader, file.getSize()) < length || ! af::fitsInMemory (length, channels, af::padBytes))
        return false;

    // The new sample is read in full before the pad is touched, so a failed
    // read leaves the pad as it was.
    std::unique_ptr<juce::AudioBuffer<float>> fresh;
    try
    {
        fresh = std::make_unique<juce::AudioBuffer<float>> (channels, (int) length);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    if (! af::readInto (*reader, *fresh, length))
        return false;
    const double fileRate = reader->sampleRate;
    reader.reset();

    // The pad plays at the device's rate; the file's own audio is kept for
    // the next rate change.
    const double deviceRate = sampleRate.load();
    std::unique_ptr<juce::AudioBuffer<float>> own;
    if (fileRate != deviceRate)
    {
        std::unique_ptr<juce::AudioBuffer<float>> converted;
        try
        {
            converted = convertRate (*fresh, fileRate, deviceRate);
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        if (converted == nullptr)
            return false;
        own = std::move (fresh);
        fresh = std::move (converted);
    }

    auto& pad = pads[(size_t) padIndex];
    pad.startRequest.store (false);
    pad.playing.store (false);
    pad.loaded.store (false);
    // Publishes the new sample and frees the old one here once the audio
    // thread has left the pad; it skips the pad from then on until loaded.
    pad.sample.replace (std::move (fresh));
    auto& source = sources[(size_t) padIndex];
    source.audio = std::move (own);
    source.fileRate = fileRate;
    source.playedRate = deviceRate;
    pad.name = file.getFileNameWithoutExtension();
    pad.path = file.getFullPathName();
    pad.position.store (0);
    pad.generation.fetch_add (1);
    pad.loaded.store (true);
    return true;
}

void SamplePlayer::startPad (int padIndex)
{
    if (padIndex < 0 || padIndex >= numPads)
        return;
    auto& pad = pads[(size_t) padIndex];
    if (! pad.loaded.load())
        return;
    // The audio thread takes the request at its next block and restarts from
    // 0, so a press is never lost to a block that is just ending the pad.
    // Request last: a load clearing both in between leaves the request, which
    // then starts the new sample.
    pad.playing.store (true);
    pad.startRequest.store (true);
}

void SamplePlayer::stopPad (int padIndex)
{
    if (padIndex < 0 || padIndex >= numPads)
        return;
    auto& pad = pads[(size_t) padIndex];
    pad.startRequest.store (false);
    pad.playing.store (false);
}

void SamplePlayer::clearPad (int padIndex)
{
    if (padIndex < 0 || padIndex >= numPads)
        return;
    auto& pad = pads[(size_t) padIndex];
    pad.startRequest.store (false);
    pad.playing.store (false);
    pad.loaded.store (false);
    // A block still inside the pad would store its position after ours.
    pad.sample.waitUntilReleased();
    pad.position.store (0);
    pad.generation.fetch_add (1);
    pad.name = "---";
    pad.path = {};
    sources[(size_t) padIndex] = {};
}

//==============================================================================
bool SamplePlayer::anyPlaying() const noexcept
{
    for (size_t k = 0; k < (size_t) numPads; ++k)
    {
        const auto& pad = pads[k];
        if (voices[k].active.load (std::memory_order_relaxed)
            || (pad.loaded.load() && (pad.playing.load() || pad.startRequest.load())))
            return true;
    }
    return false;
}

void SamplePlayer::renderBlock (juce::AudioBuffer<float>& bus, int numSamples) noexcept
{
    const int chans = bus.getNumChannels();
    const int n = chans > 0 ? juce::jmin (numSamples, bus.getNumSamples()) : numSamples;
    if (n <= 0)
        return;
    for (int c = 0; c < chans; ++c)
        bus.clear (c, 0, n);

    const float master = volume.load();
    for (size_t k = 0; k < (size_t) numPads; ++k)
    {
        auto& pad = pads[k];
        auto& voice = voices[k];

        // Busy first, then the flags: a load that cleared them before this
        // point is seen here, and one that clears them later waits for exit().
        const auto* sample = pad.sample.enter();
        const bool ready = sample != nullptr && sample->getNumSamples() > 0 && sample->getNumChannels() > 0
                           && pad.loaded.load();
        int sounded = 0;
        bool reachedEnd = false;
        if (ready)
        {
            const auto generation = pad.generation.load();
            if (generation != voice.generation && voice.sounding)
            {
                beginTail (voice);
                voice.sounding = false;
            }
            const int length = sample->getNumSamples();
            // The same sample at a new rate: the same moment of it, counted
            // in the new rate's samples.
            if (generation == voice.generation && length != voice.sampleLength && voice.sampleLength > 0)
                pad.position.store ((juce::int32) ((juce::int64) juce::jmax (0, pad.position.load()) * length / voice.sampleLength));
            voice.sampleLength = length;
            voice.generation = generation;

            // A pad starts only through a press, always from 0; playing alone
            // may be a press still on its way.
            bool play = voice.sounding && pad.playing.load();
            // Read first: a swap on every pad every block costs more than the pads.
            if (pad.startRequest.load (std::memory_order_relaxed) && pad.startRequest.exchange (false))
            {
                if (voice.sounding)
                    beginTail (voice);
                voice.sounding = false;
                pad.position.store (0);
                pad.playing.store (true);
                play = true;
            }
            if (play)
            {
                sounded = playPad (pad, voice, *sample, bus, n, master);
                reachedEnd = sounded < n;
            }
        }
        pad.sample.exit();

        const bool cutOff = ! reachedEnd && sounded == 0 && voice.sounding;
        if (cutOff)
            beginTail (voice);
        renderTail (voice, bus, 0, sounded);
        if (reachedEnd && (voice.sounding || sounded > 0))
            beginTail (voice);
        renderTail (voice, bus, sounded, n);

        voice.sounding = sounded > 0 && ! reachedEnd;
        voice.active.store (voice.sounding || voice.tailLeft > 0, std::memory_order_relaxed);
    }
}

int SamplePlayer::playPad (SamplePad& pad, Voice& voice, const juce::AudioBuffer<float>& sample,
                           juce::AudioBuffer<float>& bus, int numSamples, float master) noexcept
{
    const int length = sample.getNumSamples();
    const int sourceChannels = sample.getNumChannels();
    const int chans = bus.getNumChannels();
    const auto* const* source = sample.getArrayOfReadPointers();
    auto* const* out = chans > 0 ? bus.getArrayOfWritePointers() : nullptr;
    const double rate = heldRate (pad.rate.load());
    const float gain = heldGain (pad.gain.load());
    const bool loop = pad.loop.load();

    juce::int32 pos = juce::jmax (0, pad.position.load());
    int i = 0;
    if (rate == 1.0)
    {
        // At its own rate a pad reads straight runs: the blend with the next
        // sample has weight 0, so the sample itself is the value.
        while (i < numSamples)
        {
            if (pos >= length)
            {
                if (! loop)
                    break;
                pos = 0;
            }
            const int run = juce::jmin (numSamples - i, length - pos);
            for (int c = 0; c < chans; ++c)
            {
                const float* s = source[c < sourceChannels ? c : 0] + pos;
                float* o = out[c] + i;
                for (int k = 0; k < run; ++k)
                    o[k] += gain * s[k] * master;
                if (c < tailChannels)
                    voice.last[c] = gain * s[run - 1] * master;
            }
            i += run;
            pos += run;
        }
        pad.position.store (pos);
        if (i < numSamples)
            pad.playing.store (false);
        return i;
    }

    // Read positions first, then each channel in one tight loop.
    constexpr int chunk = 256;
    int first[chunk], second[chunk];
    float fraction[chunk];
    while (i < numSamples)
    {
        const int n = juce::jmin (chunk, numSamples - i);
        int m = 0;
        while (m < n)
        {
            if (pos >= length)
            {
                if (! loop)
                    break;
                pos = 0;
            }
            // A run of positions before the sample's end.
            const int run = juce::jmin (n - m, length - pos);
            int k = 0;
            // Four at a time where the read positions fit 32 bits (truncation
            // then gives what the 64-bit one gives): x, its whole part, the
            // wrap into the sample and the fraction, as below.
            if (rate * (double) (pos + run) < 2147483647.0)
            {
                const Ints lengths = Ints {} + length;
                for (; k + 4 <= run; k += 4)
                {
                    const int p = pos + k;
                    const Doubles x = rate * Doubles { (double) p, (double) (p + 1), (double) (p + 2), (double) (p + 3) };
                    const Ints whole = __builtin_convertvector (x, Ints);
                    Ints wrapped = whole;
                    // whole stays below maxRate times length: three subtractions at most.
                    for (int r = 0; r < 3; ++r)
                        wrapped -= (wrapped >= lengths) & lengths;
                    const Ints next = wrapped + 1;
                    const Ints following = next < lengths ? next : Ints {};
                    const Floats part = __builtin_convertvector (x - __builtin_convertvector (whole, Doubles), Floats);
                    std::memcpy (first + m + k, &wrapped, sizeof wrapped);
                    std::memcpy (second + m + k, &following, sizeof following);
                    std::memcpy (fraction + m + k, &part, sizeof part);
                }
            }
            for (; k < run; ++k)
            {
                const int p = pos + k;
                const double x = rate * (double) p;
                const auto whole = (juce::int64) x;
                // whole stays below maxRate times length: a few subtractions
                // stand in for the division.
                auto wrapped = whole;
                while (wrapped >= length)
                    wrapped -= length;
                const int i0 = (int) wrapped;
                first[m + k] = i0;
                second[m + k] = i0 + 1 < length ? i0 + 1 : 0;
                fraction[m + k] = (float) (x - (double) whole);
            }
            m += run;
            pos += run;
        }

        for (int c = 0; c < chans; ++c)
        {
            const float* s = source[c < sourceChannels ? c : 0];
            float* o = out[c] + i;
            for (int k = 0; k < m; ++k)
                o[k] += gain * (s[first[k]] + (s[second[k]] - s[first[k]]) * fraction[k]) * master;
            if (c < tailChannels && m > 0)
                voice.last[c] = gain * (s[first[m - 1]] + (s[second[m - 1]] - s[first[m - 1]]) * fraction[m - 1]) * master;
        }

        i += m;
        if (m < n)
            break;
    }
    pad.position.store (pos);
    if (i < numSamples)
        pad.playing.store (false);
    return i;
}

void SamplePlayer::beginTail (Voice& voice) const noexcept
{
    const int length = tailLength.load();
    for (int c = 0; c < tailChannels; ++c)
    {
        // A tail still fading carries on under the new one.
        const float fading = voice.tailLeft > 0 ? voice.tail[c] * (float) voice.tailLeft / (float) voice.tailLength : 0.0f;
        voice.tail[c] = fading + voice.last[c];
        voice.last[c] = 0.0f;
    }
    voice.tailLength = length;
    voice.tailLeft = length;
}

void SamplePlayer::renderTail (Voice& voice, juce::AudioBuffer<float>& bus, int from, int to) const noexcept
{
    const int chans = juce::jmin (bus.getNumChannels(), tailChannels);
    if (voice.tailLeft <= 0 || from >= to)
        return;
    auto* const* out = chans > 0 ? bus.getArrayOfWritePointers() : nullptr;
    const float step = 1.0f / (float) voice.tailLength;
    for (int i = from; i < to && voice.tailLeft > 0; ++i)
    {
        --voice.tailLeft;
        const float g = (float) voice.tailLeft * step;
        for (int c = 0; c < chans; ++c)
            out[c][i] += voice.tail[c] * g;
    }
}
