// Damaged and lying audio files through the deck, the pad and the track
// analysis. Every file is made here, most of them byte by byte, so a header
// can say what no encoder would write. Each one is refused or plays finite,
// bounded audio, quickly, without the memory its header asks for.
#include "dsp/AudioFileGuard.h"
#include "dsp/AudioFilePlayer.h"
#include "dsp/SamplePlayer.h"
#include "dsp/TrackAnalysis.h"
#include "support/CompressedFixtures.h"
#include "support/Fixtures.h"
#include "support/PlayerHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <future>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vxm::test;
namespace af = vxm::audiofile;

namespace
{
using Bytes = std::vector<juce::uint8>;

// Growth of the process's peak resident memory that any one load may show.
// Each refused file is refused before its audio is allocated; the files that
// play are small. The limits themselves (a deck 4 GiB, a pad 256 MiB) are
// met by the sparse files below, which would need more.
constexpr juce::int64 memoryBoundBytes = (juce::int64) 64 << 20;

// Sanitizer builds run several times slower.
double timeLimitSeconds() { return std::getenv ("VEXMOOR_SANITIZED") != nullptr ? 5.0 : 1.0; }
// Beyond this a load counts as hung.
constexpr auto hangLimit = std::chrono::seconds (20);

struct ByteWriter
{
    Bytes bytes;

    void tag (const char* fourCC) { bytes.insert (bytes.end(), fourCC, fourCC + 4); }
    void le16 (int v) { for (int i = 0; i < 2; ++i) bytes.push_back ((juce::uint8) ((juce::uint32) v >> (8 * i))); }
    void le32 (juce::uint32 v) { for (int i = 0; i < 4; ++i) bytes.push_back ((juce::uint8) (v >> (8 * i))); }
    void be16 (int v) { for (int i = 1; i >= 0; --i) bytes.push_back ((juce::uint8) ((juce::uint32) v >> (8 * i))); }
    void be32 (juce::uint32 v) { for (int i = 3; i >= 0; --i) bytes.push_back ((juce::uint8) (v >> (8 * i))); }
    void be64 (juce::uint64 v) { for (int i = 7; i >= 0; --i) bytes.push_back ((juce::uint8) (v >> (8 * i))); }
    void append (const Bytes& more) { bytes.insert (bytes.end(), more.begin(), more.end()); }

    // AIFF rates are 80-bit extended floats.
    void extended (double value)
    {
        int exponent = 0;
        const double mantissa = std::frexp (value, &exponent); // value = mantissa * 2^exponent, 0.5 <= mantissa < 1
        be16 (16383 + exponent - 1);
        be64 ((juce::uint64) std::ldexp (mantissa, 64));
    }
};

// A WAV file: tag 1 integer PCM, 3 float. dataBytes is what the data chunk
// claims; payload is what follows it.
Bytes wav (int formatTag, int channels, juce::uint32 rate, int bits, const Bytes& payload,
           juce::int64 dataBytes = -1)
{
    const auto claimed = dataBytes < 0 ? (juce::uint32) payload.size() : (juce::uint32) dataBytes;
    const int blockAlign = channels * bits / 8;
    ByteWriter w;
    w.tag ("RIFF");
    w.le32 ((juce::uint32) juce::jmin ((juce::uint64) 0xffffffff, 36 + (juce::uint64) claimed));
    w.tag ("WAVE");
    w.tag ("fmt ");
    w.le32 (16);
    w.le16 (formatTag);
    w.le16 (channels);
    w.le32 (rate);
    w.le32 (rate * (juce::uint32) blockAlign);
    w.le16 (blockAlign);
    w.le16 (bits);
    w.tag ("data");
    w.le32 (claimed);
    w.append (payload);
    return w.bytes;
}

Bytes aiff (int channels, juce::uint32 frames, int bits, double rate, const Bytes& payload)
{
    ByteWriter w;
    w.tag ("FORM");
    w.be32 ((juce::uint32) (4 + 26 + 16 + payload.size()));
    w.tag ("AIFF");
    w.tag ("COMM");
    w.be32 (18);
    w.be16 (channels);
    w.be32 (frames);
    w.be16 (bits);
    w.extended (rate);
    w.tag ("SSND");
    w.be32 ((juce::uint32) (8 + payload.size()));
    w.be32 (0);
    w.be32 (0);
    w.append (payload);
    return w.bytes;
}

Bytes randomBytes (size_t n, int seed = 3)
{
    juce::Random r (seed);
    Bytes b (n);
    for (auto& x : b)
        x = (juce::uint8) r.nextInt (256);
    return b;
}

// Stereo float samples of a 441 Hz sine at 0.5, with one sample replaced.
Bytes floatSine (int frames, float oddSample)
{
    Bytes b;
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            float v = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / 48000.0);
            if (i == frames / 2)
                v = oddSample;
            juce::uint32 bits;
            std::memcpy (&bits, &v, 4);
            for (int k = 0; k < 4; ++k)
                b.push_back ((juce::uint8) (bits >> (8 * k)));
        }
    return b;
}

bool writeBytes (const juce::File& file, const Bytes& bytes)
{
    return file.replaceWithData (bytes.data(), bytes.size());
}

// A file holding header and then zeros up to totalBytes, without using the disk for them.
bool writeSparse (const juce::File& file, const Bytes& header, juce::int64 totalBytes)
{
    return writeBytes (file, header) && ::truncate (file.getFullPathName().toRawUTF8(), (off_t) totalBytes) == 0;
}

// Rewrites a FLAC file's STREAMINFO: rate in Hz (0 keeps it) and total frames.
bool patchFlac (const juce::File& file, juce::uint32 rate, juce::uint64 totalFrames)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() < 26 || std::memcmp (data.getData(), "fLaC", 4) != 0)
        return false;
    auto* p = static_cast<juce::uint8*> (data.getData()) + 18;
    juce::uint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    if (rate != 0)
        v = (v & ~(0xfffffULL << 44)) | ((juce::uint64) rate << 44);
    v = (v & ~0xfffffffffULL) | (totalFrames & 0xfffffffffULL);
    for (int i = 7; i >= 0; --i, v >>= 8)
        p[i] = (juce::uint8) v;
    return file.replaceWithData (data.getData(), data.getSize());
}

// Makes an MPEG-4 file claim a huge duration: every "mdhd" box and every
// entry of every "stts" (sample-to-time) table.
bool patchMp4Duration (const juce::File& file, juce::uint32 duration, juce::uint32 sampleDelta)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return false;
    auto* p = static_cast<juce::uint8*> (data.getData());
    const auto size = data.getSize();
    auto put = [p] (size_t at, juce::uint32 v)
    {
        for (int k = 0; k < 4; ++k)
            p[at + (size_t) k] = (juce::uint8) (v >> (8 * (3 - k)));
    };
    auto get = [p] (size_t at) { return (juce::uint32) p[at] << 24 | (juce::uint32) p[at + 1] << 16 | (juce::uint32) p[at + 2] << 8 | p[at + 3]; };
    bool found = false;
    for (size_t i = 0; i + 28 < size; ++i)
    {
        if (std::memcmp (p + i, "mdhd", 4) == 0 && p[i + 4] == 0)
            put (i + 20, duration);
        if (std::memcmp (p + i, "stts", 4) == 0)
        {
            const auto entries = get (i + 8);
            for (juce::uint32 e = 0; e < entries && i + 16 + 8 * (size_t) e + 4 <= size; ++e)
                put (i + 16 + 8 * (size_t) e, sampleDelta);
            found = entries > 0;
        }
    }
    return found && file.replaceWithData (data.getData(), size);
}

bool cutInHalf (const juce::File& file)
{
    juce::MemoryBlock data;
    return file.loadFileAsData (data) && file.replaceWithData (data.getData(), data.getSize() / 2);
}

juce::int64 statusKilobytes (const char* field)
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf (field, false, false).upToFirstOccurrenceOf ("\n", false, false);
    return line.retainCharacters ("0123456789").getLargeIntValue();
}

// Peak resident memory from now on: the peak is reset to the current size.
struct PeakMemory
{
    bool available = false;
    juce::int64 startKb = 0;

    PeakMemory()
    {
        startKb = statusKilobytes ("VmRSS:");
        available = juce::File ("/proc/self/clear_refs").replaceWithText ("5") && startKb > 0;
    }
    juce::int64 growthBytes() const { return (statusKilobytes ("VmHWM:") - startKb) * 1024; }
};

enum class Expect
{
    refused,
    plays,
    either,
    skip // too big to decode in a test, though within that target's memory
};

const char* describe (Expect e)
{
    switch (e)
    {
        case Expect::refused: return "refused";
        case Expect::plays: return "plays";
        case Expect::either: return "refused or plays";
        case Expect::skip: return "skipped";
    }
    return "";
}

struct Case
{
    juce::String name;
    std::function<bool (const juce::File&)> make;
    Expect deck, pad;
};

// Runs work on a thread of its own; true when it ended in time. A pipe that
// blocked the work is opened from the other end so the thread can end.
bool finishesInTime (std::function<void()> work, const juce::File& file, double& seconds)
{
    const auto start = std::chrono::steady_clock::now();
    auto done = std::async (std::launch::async, std::move (work));
    const bool inTime = done.wait_for (hangLimit) == std::future_status::ready;
    seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    if (! inTime)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close (fd);
    }
    done.wait();
    return inTime;
}

std::vector<Case> makeCases()
{
    std::vector<Case> cases;
    auto bytes = [] (Bytes b) { return [b] (const juce::File& f) { return writeBytes (f, b); }; };
    const int frames = 4800;

    // Float samples that are not audio.
    for (auto [what, value] : { std::pair<const char*, float> { "NaN", std::numeric_limits<float>::quiet_NaN() },
                                { "+Inf", std::numeric_limits<float>::infinity() },
                                { "-Inf", -std::numeric_limits<float>::infinity() },
                                { "1e30", 1.0e30f } })
        cases.push_back ({ juce::String ("float WAV with one ") + what + " sample",
                           bytes (wav (3, 2, 48000, 32, floatSine (frames, value))), Expect::plays, Expect::plays });
    // Marked float, but integer-sized: the reader would read bit patterns as
    // floats, noise far over full scale.
    for (int bits : { 16, 24 })
        cases.push_back ({ "WAV marked float with " + juce::String (bits) + " bits",
                           bytes (wav (3, 2, 48000, bits, randomBytes ((size_t) (frames * 2 * bits / 8)))),
                           Expect::refused, Expect::refused });

    // Depths no reader decodes: silence or a frame of no bytes.
    for (int bits : { 1, 4, 12 })
        cases.push_back ({ juce::String (bits) + "-bit WAV", bytes (wav (1, 1, 48000, bits, randomBytes (9600))),
                           Expect::refused, Expect::refused });
    for (int bits = 1; bits <= 7; ++bits)
        cases.push_back ({ "mono AIFF of " + juce::String (bits) + " bits",
                           bytes (aiff (1, 9600, bits, 48000.0, randomBytes (9600))), Expect::refused, Expect::refused });
    cases.push_back ({ "33-bit AIFF", bytes (aiff (2, 1000, 33, 48000.0, randomBytes (9000))), Expect::refused,
                       Expect::refused });

    // Frames larger than the readers read in one pass.
    cases.push_back ({ "WAV of 2048 channels of 24 bits", bytes (wav (1, 2048, 48000, 24, randomBytes (2048 * 3 * 8))),
                       Expect::refused, Expect::refused });
    cases.push_back ({ "WAV of 32767 channels", bytes (wav (1, 32767, 48000, 16, randomBytes (32767 * 2 * 2))),
                       Expect::refused, Expect::refused });
    cases.push_back ({ "AIFF of 2048 channels of 24 bits", bytes (aiff (2048, 8, 24, 48000.0, randomBytes (2048 * 3 * 8))),
                       Expect::refused, Expect::refused });
    cases.push_back ({ "AIFF of 32767 channels", bytes (aiff (32767, 2, 16, 48000.0, randomBytes (32767 * 2 * 2))),
                       Expect::refused, Expect::refused });
    cases.push_back ({ "WAV of 65 channels", bytes (wav (1, 65, 48000, 16, randomBytes (65 * 2 * 100))),
                       Expect::refused, Expect::refused });

    // Rates no device plays; the analysis would search for hours.
    for (juce::uint32 rate : { 0u, 1u, 4000u, 768000u, 10000000u, 100000000u })
        cases.push_back ({ "WAV at " + juce::String (rate) + " Hz", bytes (wav (1, 2, rate, 16, randomBytes (4 * 4800))),
                           Expect::refused, Expect::refused });
    cases.push_back ({ "AIFF at 1 GHz", bytes (aiff (2, 4800, 16, 1.0e9, randomBytes (4 * 4800))), Expect::refused,
                       Expect::refused });

    // Lengths that lie.
    cases.push_back ({ "WAV whose data chunk claims 4 GB",
                       bytes (wav (1, 2, 48000, 16, randomBytes (4 * 4800), 0xfffffff0)), Expect::plays, Expect::refused });
    cases.push_back ({ "FLAC claiming 400 million frames",
                       [] (const juce::File& f)
                       {
                           return writeAudioFile (f, makeSine (441.0, 44100.0, 4410), 44100.0, 16)
                                  && patchFlac (f, 0, 400000000);
                       },
                       Expect::refused, Expect::refused });
    cases.push_back ({ "FLAC claiming 2 billion frames at 192 kHz",
                       [] (const juce::File& f)
                       {
                           return writeAudioFile (f, makeSine (441.0, 44100.0, 4410), 44100.0, 16)
                                  && patchFlac (f, 192000, 2000000000);
                       },
                       Expect::refused, Expect::refused });
    cases.push_back ({ "FLAC at 1 MHz",
                       [] (const juce::File& f)
                       {
                           return writeAudioFile (f, makeSine (441.0, 44100.0, 4410), 44100.0, 16)
                                  && patchFlac (f, 1000000, 4410);
                       },
                       Expect::refused, Expect::refused });
    // FFmpeg takes the length from the packets it finds, whatever the boxes
    // say: deck and pad alike read the tenth of a second that is really there.
    cases.push_back ({ "M4A whose boxes claim 2 billion frames",
                       [] (const juce::File& f)
                       {
                           return writeCompressedFile (f, makeSine (441.0, 44100.0, 4410), 44100.0, Codec::alac)
                                  && patchMp4Duration (f, 0x7fffffff, 0x10000000);
                       },
                       Expect::either, Expect::either });
    // Real bytes, but more than a pad (sparse: 70 MB of 8-bit mono) or a
    // deck (600 MB) holds once decoded to float.
    cases.push_back ({ "WAV larger than a pad holds",
                       [] (const juce::File& f)
                       {
                           const juce::uint32 data = 70u << 20;
                           return writeSparse (f, wav (1, 1, 48000, 8, {}, data), 44 + (juce::int64) data);
                       },
                       Expect::skip, Expect::refused });
    cases.push_back ({ "WAV larger than a deck holds",
                       [] (const juce::File& f)
                       {
                           const juce::uint32 data = 600u << 20;
                           return writeSparse (f, wav (1, 1, 48000, 8, {}, data), 44 + (juce::int64) data);
                       },
                       Expect::refused, Expect::refused });

    // Not a regular file.
    cases.push_back ({ "named pipe", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; },
                       Expect::refused, Expect::refused });
    cases.push_back ({ "folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); }, Expect::refused,
                       Expect::refused });
    cases.push_back ({ "empty file", [] (const juce::File& f) { return f.create().wasOk(); }, Expect::refused,
                       Expect::refused });

    // What held before: cut and damaged compressed files.
    const std::pair<const char*, std::function<bool (const juce::File&)>> encoders[] = {
        { "FLAC", [] (const juce::File& f) { return writeAudioFile (f, makeSine (441.0, 44100.0, 44100), 44100.0, 16); } },
        { "Ogg", [] (const juce::File& f) { return writeAudioFile (f, makeSine (441.0, 44100.0, 44100), 44100.0); } },
        { "MP3", [] (const juce::File& f) { return writeCompressedFile (f, makeSine (441.0, 44100.0, 44100), 44100.0, Codec::mp3); } },
        { "M4A", [] (const juce::File& f) { return writeCompressedFile (f, makeSine (441.0, 44100.0, 44100), 44100.0, Codec::aac); } },
    };
    for (const auto& [what, encode] : encoders)
        cases.push_back ({ juce::String ("cut ") + what, [encode = encode] (const juce::File& f) { return encode (f) && cutInHalf (f); },
                           Expect::either, Expect::either });
    cases.push_back ({ "text named M4A", bytes (randomBytes (3000, 9)), Expect::refused, Expect::refused });
    return cases;
}

juce::String extensionFor (const juce::String& name)
{
    if (name.contains ("AIFF"))
        return ".aiff";
    if (name.contains ("FLAC"))
        return ".flac";
    if (name.contains ("Ogg"))
        return ".ogg";
    if (name.contains ("MP3"))
        return ".mp3";
    if (name.contains ("M4A"))
        return ".m4a";
    return ".wav";
}

void checkOutcome (Expect expected, bool loaded, const juce::String& target)
{
    if (expected == Expect::refused)
        EXPECT_FALSE (loaded) << target << " should refuse it";
    if (expected == Expect::plays)
        EXPECT_TRUE (loaded) << target << " should play it";
}

void checkPlayed (const juce::AudioBuffer<float>& out, float ceiling, const juce::String& target)
{
    EXPECT_FALSE (hasNonFinite (out)) << target;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        EXPECT_LE (peak (out, ch), ceiling) << target;
}
} // namespace

TEST (HostileAudioFiles, DamagedAndLyingFilesAreRefusedOrPlayFiniteAudioQuicklyInBoundedMemory)
{
    TempFolder temp;
    const double limit = timeLimitSeconds();
    AudioFilePlayer deck;
    deck.prepareToPlay (256, 48000.0);
    SamplePlayer pads;
    pads.setSampleRate (48000.0);
    // The deck's reader can interpolate between extreme neighbours a little past them.
    const float deckCeiling = af::peakLimit * 1.3f;
    const float padCeiling = af::peakLimit;

    int index = 0;
    for (const auto& c : makeCases())
    {
        SCOPED_TRACE (c.name.toStdString());
        const auto file = temp.file ("case" + juce::String (index++) + extensionFor (c.name));
        ASSERT_TRUE (c.make (file)) << "could not make the fixture";

        // Deck: the asynchronous load the panels use, then a quarter second of playing.
        if (c.deck != Expect::skip)
        {
            PeakMemory memory;
            std::promise<bool> answered;
            auto answer = answered.get_future();
            const auto start = std::chrono::steady_clock::now();
            deck.loadFileAsync (file, [&answered] (bool ok) { answered.set_value (ok); });
            const bool inTime = pumpMessagesUntil ([&] { return answer.wait_for (std::chrono::seconds (0)) == std::future_status::ready; },
                                                   (int) std::chrono::milliseconds (hangLimit).count());
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            if (! inTime)
            {
                const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close (fd);
                pumpMessagesUntil ([&] { return answer.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }, 60000);
            }
            ASSERT_TRUE (inTime) << "the deck's load hung";
            EXPECT_LT (seconds, limit) << "deck";
            const bool loaded = answer.get();
            checkOutcome (c.deck, loaded, "the deck");
            if (loaded)
            {
                deck.play();
                checkPlayed (renderPlayer (deck, 12000), deckCeiling, "deck");
                deck.unload();
            }
            if (memory.available)
                EXPECT_LE (memory.growthBytes(), memoryBoundBytes) << "deck";
        }

        // Pad: the synchronous load, on a thread of its own so a hang shows.
        if (c.pad != Expect::skip)
        {
            PeakMemory memory;
            bool loaded = false;
            double seconds = 0.0;
            ASSERT_TRUE (finishesInTime ([&] { loaded = pads.loadFile (0, file); }, file, seconds)) << "the pad's load hung";
            EXPECT_LT (seconds, limit) << "pad";
            checkOutcome (c.pad, loaded, "the pad");
            if (loaded)
            {
                pads.startPad (0);
                juce::AudioBuffer<float> bus (2, 512), all (2, 12 * 512);
                for (int b = 0; b < 12; ++b)
                {
                    pads.renderBlock (bus, 512);
                    for (int ch = 0; ch < 2; ++ch)
                        all.copyFrom (ch, b * 512, bus, ch, 0, 512);
                }
                checkPlayed (all, padCeiling, "pad");
                pads.clearPad (0);
            }
            if (memory.available)
                EXPECT_LE (memory.growthBytes(), memoryBoundBytes) << "pad";
        }

        // Analysis: the playlist's worker, and the measurement itself given
        // whatever reader the formats make of a regular file.
        {
            PeakMemory memory;
            bool answered = false;
            const auto start = std::chrono::steady_clock::now();
            {
                vxm::TrackAnalyser analyser (deck.formatManager);
                analyser.analyse (file, [&answered] (const vxm::TrackAnalysis&) { answered = true; });
                const bool inTime = pumpMessagesUntil ([&] { return answered; }, (int) std::chrono::milliseconds (hangLimit).count());
                if (! inTime)
                {
                    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0)
                        ::close (fd);
                }
                EXPECT_TRUE (inTime) << "the analysis hung";
            }
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            EXPECT_LT (seconds, limit) << "analysis";

            if (af::isRegularFile (file))
            {
                std::unique_ptr<juce::AudioFormatReader> raw (deck.formatManager.createReaderFor (file));
                double measured = 0.0;
                ASSERT_TRUE (finishesInTime ([&] { vxm::measureTempoAndKey (raw.get()); }, file, measured))
                    << "the measurement hung";
                EXPECT_LT (measured, limit) << "measurement";
            }
            if (memory.available)
                EXPECT_LE (memory.growthBytes(), memoryBoundBytes) << "analysis";
        }
    }
}

TEST (HostileAudioFiles, NonFiniteAndHugeSamplesBecomeZeroAndThePeakLimit)
{
    float samples[] = { 0.25f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), 1.0e30f, -3.5e6f, -0.5f, 3.9f };
    af::makeFiniteAndBounded (samples, (int) std::size (samples));
    const float expected[] = { 0.25f, 0.0f, 0.0f, 0.0f, af::peakLimit, -af::peakLimit, -0.5f, 3.9f };
    for (size_t i = 0; i < std::size (samples); ++i)
        EXPECT_EQ (samples[i], expected[i]) << i;
}

// The float files keep their music around the bad sample: only it is replaced.
TEST (HostileAudioFiles, AFloatFileWithOneBadSampleKeepsTheRest)
{
    TempFolder temp;
    const auto file = temp.file ("nan.wav");
    ASSERT_TRUE (writeBytes (file, wav (3, 2, 48000, 32, floatSine (4800, std::numeric_limits<float>::quiet_NaN()))));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto track = AudioFilePlayer::decode (formats, file);
    ASSERT_NE (track, nullptr);
    ASSERT_EQ (track->audio.getNumSamples(), 4800);
    EXPECT_EQ (track->audio.getSample (0, 2400), 0.0f);
    EXPECT_FLOAT_EQ (track->audio.getSample (1, 2401),
                     0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * 2401 / 48000.0));
    EXPECT_NEAR (peak (track->audio, 0), 0.5f, 1.0e-3f);

    SamplePlayer pads;
    ASSERT_TRUE (pads.loadFile (0, file));
    const auto* sample = pads.pads[0].sample.get();
    EXPECT_FALSE (hasNonFinite (*sample));
    EXPECT_NEAR (peak (*sample, 1), 0.5f, 1.0e-3f);
}

// The limits by memory, not by duration: the same frames pass or not by rate
// and channel count, and a pad holds far less than a deck.
TEST (HostileAudioFiles, MemoryLimitsCountBytesNotSeconds)
{
    const juce::int64 deckFrames = af::deckBytes / 8;
    EXPECT_TRUE (af::fitsInMemory (deckFrames, 2, af::deckBytes));
    EXPECT_FALSE (af::fitsInMemory (deckFrames + 1, 2, af::deckBytes));
    EXPECT_FALSE (af::fitsInMemory ((juce::int64) 3 * 3600 * 192000, 2, af::deckBytes));
    EXPECT_FALSE (af::fitsInMemory ((juce::int64) (3 * 3600 + 1) * 44100, 2, af::padBytes));
    EXPECT_TRUE (af::fitsInMemory ((juce::int64) 10 * 60 * 48000, 2, af::padBytes));
    EXPECT_FALSE (af::fitsInMemory ((juce::int64) 10 * 60 * 48000, 64, af::padBytes));
    EXPECT_FALSE (af::fitsInMemory (0, 2, af::padBytes));
}
