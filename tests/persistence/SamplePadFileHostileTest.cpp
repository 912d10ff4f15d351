/*
 * Feeds the pad file reader broken markup, extreme indexes, an overlong path and random bytes. For
 * the broken documents it does not fix how many entries come back, only that each one names a pad
 * in range and an existing file; the random bytes must give none.
 */
#include "persistence/SamplePadFile.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

// Pad files as a damaged disk or another program may leave them: the reader
// loads nothing it cannot trust and never reads out of bounds.
TEST (HostileSamplePadFile, DamagedFilesLoadNothingUntrusted)
{
    vxm::test::TempFolder temp;
    const auto good = temp.file ("good.wav");
    ASSERT_TRUE (vxm::test::writeAudioFile (good, vxm::test::makeSine (440.0, 48000.0, 480), 48000.0));
    // The path leads to a real audio file, so in the index cases the index is the only reason to
    // reject the entry.
    const auto path = good.getFullPathName();

    juce::String deep;
    for (int i = 0; i < 2000; ++i)
        deep << "<a>";
    juce::MemoryBlock noise (4096);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    juce::Random random (7);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);

    const juce::String bodies[] = {
        "<VexmoorSamplePads><Pad index=\"" + juce::String::repeatedString ("9", 5000) + "\" path=\"" + path + "\"/></VexmoorSamplePads>",
        "<VexmoorSamplePads><Pad index=\"-" + juce::String::repeatedString ("9", 5000) + "\" path=\"" + path + "\"/></VexmoorSamplePads>",
        "<VexmoorSamplePads><Pad index=\"2\" path=\"" + juce::String::repeatedString ("/x", 20000) + "\"/></VexmoorSamplePads>",
        "<VexmoorSamplePads>" + deep,
        "<VexmoorSamplePads><Pad index=\"1\" path=\"" + path + "\"",
        "\xef\xbb\xbf<VexmoorSamplePads><Pad index=\"\xff\xfe\" path=\"" + path + "\"/></VexmoorSamplePads>",
    };
    for (const auto& body : bodies)
    {
        const auto f = temp.file ("sample_pads.xml");
        f.replaceWithText (body);
        // An empty list passes too; the checks bind whatever entries the reader does return.
        for (const auto& entry : vxm::samplepads::read (f))
        {
            EXPECT_GE (entry.index, 0);
            EXPECT_LT (entry.index, vxm::samplepads::numPads);
            EXPECT_TRUE (entry.file.existsAsFile());
        }
    }

    const auto f = temp.file ("noise.xml");
    f.replaceWithData (noise.getData(), noise.getSize());
    EXPECT_TRUE (vxm::samplepads::read (f).empty());
}
