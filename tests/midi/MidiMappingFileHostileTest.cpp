/*
 * Drives the MIDI mapping reader with out-of-range numbers, reals that are not finite and files
 * that are not mapping documents. The first two tests parse text with parseMappingText, load the
 * result into the fixture's mapper and look at the stored mappings or at the values a setter
 * received. The last test works on real files through readMappingFile, where a null result means
 * that nothing was read.
 */
#include "midi/MidiMappingFile.h"
#include "midi/MidiTestSupport.h"
#include "support/Fixtures.h"

#include <sys/stat.h>

using namespace vxm::test;

using HostileMidiMappingFile = MapperFixture;

// Numbers outside the ranges are refused or held, so nothing aliases another
// mapping's key or hands a setter a value that is not a number.
TEST_F (HostileMidiMappingFile, ValuesOutsideTheirRangesAreSkippedOrHeld)
{
    struct Case
    {
        const char* what;
        const char* attributes;
        bool stored;
        int key;
        float rangeMin, rangeMax, triggerValue;
    };
    // The expected key is (channel + 1) * 256 + number, so cc 7 on channel 0 gives 263 and cc 255
    // gives 511, the last key of that channel. A cc of 300 with ch -1 would give 300, which is
    // also 256 + 44, the key of controller 44 on channel 0. A real that is not finite as a float
    // leaves its field at the default of 0, 1 or 1.
    const Case cases[] {
        { "cc 300 would answer CC 44 on channel 1", "cc=\"300\" ch=\"-1\"", false, 0, 0, 1, 1 },
        { "cc 256", "cc=\"256\" ch=\"0\"", false, 0, 0, 1, 1 },
        { "cc 255 is the highest note", "cc=\"255\" ch=\"0\"", true, 511, 0, 1, 1 },
        { "channel 16", "cc=\"7\" ch=\"16\"", false, 0, 0, 1, 1 },
        { "channel -2", "cc=\"7\" ch=\"-2\"", false, 0, 0, 1, 1 },
        { "a huge channel would overflow the key", "cc=\"7\" ch=\"99999999999999999999\"", false, 0, 0, 1, 1 },
        { "a huge negative cc", "cc=\"-99999999999999999999\" ch=\"0\"", false, 0, 0, 1, 1 },
        { "1e39 is no single-precision number", "cc=\"7\" ch=\"0\" rmin=\"1e39\" rmax=\"-1e39\" sval=\"1e39\"", true,
          263, 0, 1, 1 },
        { "nan and inf", "cc=\"7\" ch=\"0\" rmin=\"nan\" rmax=\"inf\" sval=\"-inf\"", true, 263, 0, 1, 1 },
        { "finite reals are held to 0..1", "cc=\"7\" ch=\"0\" rmin=\"-0.5\" rmax=\"3\" sval=\"0.25\"", true, 263, 0,
          1, 0.25f },
        { "a range written reversed stays reversed", "cc=\"7\" ch=\"0\" rmin=\"0.9\" rmax=\"0.1\"", true, 263, 0.9f,
          0.1f, 1 },
    };
    for (const auto& c : cases)
    {
        auto xml = vxm::midi::parseMappingText (juce::String ("<VexmoorMidi><MidiMappings><Map param=\"d1_vol\" ")
                                                + c.attributes + "/></MidiMappings></VexmoorMidi>");
        ASSERT_NE (xml, nullptr) << c.what;
        mapper->loadMappingsXml (*xml);
        // Each load replaces what the case before left behind: the refused channel 16 follows the
        // stored cc 255 and must leave no mapping at all.
        ASSERT_EQ (mapper->mappings.size(), c.stored ? 1u : 0u) << c.what;
        if (! c.stored)
            continue;
        const auto& [key, m] = *mapper->mappings.begin();
        EXPECT_EQ (key, c.key) << c.what;
        EXPECT_FLOAT_EQ (m.rangeMin, c.rangeMin) << c.what;
        EXPECT_FLOAT_EQ (m.rangeMax, c.rangeMax) << c.what;
        EXPECT_FLOAT_EQ (m.triggerValue, c.triggerValue) << c.what;
    }

    // cc 300 on any channel never answers controller 44.
    values["d1_vol"].sets.clear();
    cc (0, 44, 127);
    EXPECT_TRUE (sets ("d1_vol").empty());
}

// 1e39 is above the largest float, about 3.4e38. The mapping is still kept, and each of the three
// messages must reach the setter with a finite value from 0 to 1.
TEST_F (HostileMidiMappingFile, ANonFiniteSetterValueNeverArrives)
{
    auto xml = vxm::midi::parseMappingText ("<VexmoorMidi><MidiMappings><Map cc=\"7\" ch=\"0\" param=\"d1_vol\" "
                                            "mode=\"2\" rmin=\"1e39\" rmax=\"1e39\"/></MidiMappings></VexmoorMidi>");
    ASSERT_NE (xml, nullptr);
    mapper->loadMappingsXml (*xml);
    for (int v : { 0, 64, 127 })
        cc (0, 7, v);
    // The count is asserted first, because the loop below would pass on an empty list.
    ASSERT_EQ (sets ("d1_vol").size(), 3u);
    for (float v : sets ("d1_vol"))
        EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << v;
}

// The file is read whole into memory first: no external entity, no pipe and
// nothing oversized ever reaches the parser.
TEST (HostileMidiMappingFileRead, FilesThatAreNoMappingDocumentReadAsNone)
{
    TempFolder folder;
    const auto secret = folder.file ("secret.txt");
    secret.replaceWithText ("the other file");
    const auto good = "<VexmoorMidi><MidiMappings><Map cc=\"7\" ch=\"0\" param=\"d1_vol\"/></MidiMappings></VexmoorMidi>";

    struct Case
    {
        const char* what;
        juce::String text;
    };
    // The first three texts carry the right root name, so the refusal has to come from the
    // document type in front of it.
    const Case cases[] {
        { "an external entity",
          "<?xml version=\"1.0\"?><!DOCTYPE VexmoorMidi [<!ENTITY x SYSTEM \"file://" + secret.getFullPathName()
              + "\">]><VexmoorMidi><MidiMappings><Map cc=\"7\" param=\"&x;\"/></MidiMappings></VexmoorMidi>" },
        { "an internal entity that grows", "<!DOCTYPE VexmoorMidi [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
                                           "<VexmoorMidi/>" },
        { "a document type in lower case", "<!doctype VexmoorMidi><VexmoorMidi/>" },
        { "nesting deeper than a mapping file", juce::String::repeatedString ("<a>", 5000) + "<VexmoorMidi/>" },
        { "not XML", "not xml at all" },
        { "another root", "<VexmoorSettings/>" },
    };
    for (const auto& c : cases)
    {
        const auto f = folder.file ("midi_mappings.xml");
        f.replaceWithText (c.text);
        EXPECT_EQ (vxm::midi::readMappingFile (f), nullptr) << c.what;
    }

    const auto f = folder.file ("midi_mappings.xml");
    f.replaceWithText (good);
    EXPECT_NE (vxm::midi::readMappingFile (f), nullptr) << "a plain file still reads";

    // Beyond the size bound.
    f.replaceWithText (juce::String (good) + juce::String::repeatedString ("<!-- padding -->", 300000));
    // The padding is 300000 comments of 16 bytes, about 4.8 million bytes behind a document that
    // reads well on its own, so the size is the reason for the refusal. This check fails if the
    // limit is raised beyond that.
    EXPECT_GT (f.getSize(), vxm::midi::maxFileBytes);
    EXPECT_EQ (vxm::midi::readMappingFile (f), nullptr) << "too large";

    // A folder and a pipe in its place: no wait, no result.
    const auto dir = folder.file ("folder.xml");
    dir.createDirectory();
    EXPECT_EQ (vxm::midi::readMappingFile (dir), nullptr);
    const auto fifo = folder.file ("fifo.xml");
    // Opening a pipe for reading normally blocks until a writer appears, and none does here, so a
    // reader that opened it plainly would hang the test.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (vxm::midi::readMappingFile (fifo), nullptr);
}
