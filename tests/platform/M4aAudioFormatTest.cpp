/*
 * Encodes a known sine as AAC or ALAC, opens the file through a format manager as any track would
 * be, and compares the decoded samples with the source. The file is first read whole and checked
 * against the source; that reading then serves as the reference for the jumps, so coding loss does
 * not count against seeking. A second test gives the same opening path empty, false and truncated
 * files and expects no reader.
 */
#include "platform/M4aAudioFormat.h"
#include "support/CompressedFixtures.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

using namespace vxm::test;

namespace
{
struct M4aCase
{
    Codec codec;
    double rate;
    int channels;
    // Not zero even for lossless ALAC, which stores integers, so the float source is rounded on
    // the way in.
    float tolerance;  // largest sample error after decoding
    int lengthSlack;  // AAC files give their length to within a frame
    float seekTolerance; // AAC's decoder state after a jump differs slightly
    const char* name;
};

// GoogleTest finds this by argument type and prints the name instead of the struct's raw bytes.
void PrintTo (const M4aCase& c, std::ostream* os) { *os << c.name; }

// The range may run past the end of the file; the test of the tail depends on that.
juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader, juce::int64 start, int num)
{
    juce::AudioBuffer<float> b ((int) reader.numChannels, num);
    reader.read (&b, 0, num, start, true, true);
    return b;
}

// Compares only the channels both buffers have, so a missing channel goes unseen here and the
// count needs its own check. The caller keeps both ranges inside their buffers.
float largestDifference (const juce::AudioBuffer<float>& a, int aStart, const juce::AudioBuffer<float>& b, int bStart, int num)
{
    float worst = 0.0f;
    for (int ch = 0; ch < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++ch)
        for (int i = 0; i < num; ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (ch, aStart + i) - b.getSample (ch, bStart + i)));
    return worst;
}

// The reader outlives the local manager. A null result means that no registered format could open
// the file.
std::unique_ptr<juce::AudioFormatReader> openWithManager (const juce::File& file)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    vxm::registerPlatformFormats (manager);
    return std::unique_ptr<juce::AudioFormatReader> (manager.createReaderFor (file));
}
} // namespace

class M4aRoundTrip : public ::testing::TestWithParam<M4aCase>
{
};

// Decoded audio starts where the source started (no encoder priming left in),
// has the source's length, rate and channels, and survives seeking.
TEST_P (M4aRoundTrip, DecodesAlignedAudioOfTheRightLengthAndSeeks)
{
    const auto param = GetParam();
    TempFolder temp;
    const auto file = temp.file (param.codec == Codec::aac ? "tone.m4a" : "lossless.mp4");
    // The odd 777 keeps the length off a frame boundary: 44100 * 2 + 777 = 88977, which is 86 AAC
    // frames of 1024 and 913 samples more. A length counted in whole frames would show.
    const int length = (int) param.rate * 2 + 777;
    auto source = makeSine (440.0, param.rate, length, 0.5f, param.channels);
    if (param.channels == 2)
        source.applyGain (1, 0, length, 0.5f); // tell the channels apart
    ASSERT_TRUE (writeCompressedFile (file, source, param.rate, param.codec));

    auto reader = openWithManager (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatName(), "M4A file");
    EXPECT_EQ (reader->sampleRate, param.rate);
    EXPECT_EQ ((int) reader->numChannels, param.channels);
    EXPECT_NEAR ((double) reader->lengthInSamples, (double) length, (double) param.lengthSlack);

    const auto whole = readAll (*reader, 0, length);
    // Leaves out the first 2048 samples and the last 3952, where a lossy codec has no full
    // neighbouring frames to work from.
    EXPECT_LT (largestDifference (whole, 2048, source, 2048, length - 6000), param.tolerance);

    // Jumps backwards and forwards give the same samples as reading straight through.
    for (juce::int64 start : { (juce::int64) length / 2, (juce::int64) 1000, (juce::int64) length - 3000, (juce::int64) 0 })
    {
        const auto part = readAll (*reader, start, 2000);
        // ALAC's tolerance is exactly zero, so the comparison has to allow equality.
        EXPECT_LE (largestDifference (part, 0, whole, (int) start, 2000), param.seekTolerance) << "from " << start;
    }

    // Past the end there is silence, not the codec's padding.
    const auto tail = readAll (*reader, reader->lengthInSamples - 100, 400);
    EXPECT_EQ (tail.getMagnitude (0, 100, 300), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (M4a, M4aRoundTrip,
                          ::testing::Values (M4aCase { Codec::aac, 44100.0, 2, 0.05f, 1024, 0.005f, "AacStereo44k" },
                                             M4aCase { Codec::aac, 48000.0, 1, 0.05f, 1024, 0.005f, "AacMono48k" },
                                             M4aCase { Codec::alac, 44100.0, 2, 1.0e-4f, 0, 0.0f, "AlacStereo44k" },
                                             M4aCase { Codec::alac, 48000.0, 1, 1.0e-4f, 0, 0.0f, "AlacMono48k" }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (M4aBadInput, FilesThatAreNotReadableMpeg4AudioGiveNoReader)
{
    TempFolder temp;
    const auto good = temp.file ("good.m4a");
    ASSERT_TRUE (writeCompressedFile (good, makeSine (440.0, 44100.0, 44100), 44100.0, Codec::aac));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));

    const auto empty = temp.file ("empty.m4a");
    ASSERT_TRUE (empty.create());
    const auto text = temp.file ("text.m4a");
    ASSERT_TRUE (text.replaceWithText ("this is not a track"));
    const auto cut = temp.file ("cut.m4a");
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() / 2));
    // The manager picks formats by file extension, so WAV data under this name is never offered to
    // the WAV reader.
    const auto wav = temp.file ("really.mp4");
    ASSERT_TRUE (writeAudioFile (temp.file ("x.wav"), makeSine (440.0, 44100.0, 4410), 44100.0));
    ASSERT_TRUE (temp.file ("x.wav").copyFileTo (wav));

    for (const auto& f : { empty, text, cut, wav })
        EXPECT_EQ (openWithManager (f), nullptr) << f.getFileName();

    // A stream the caller keeps is left to the caller when opening fails.
    vxm::M4aAudioFormat format;
    juce::MemoryInputStream stream ("nothing here", 12, false);
    // False leaves the stream with the caller on failure. This one is on the stack, so deleting it
    // would be an error.
    EXPECT_EQ (format.createReaderFor (&stream, false), nullptr);
}
