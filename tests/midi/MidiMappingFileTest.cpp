/*
 * Checks the XML form of the mappings in both directions: what appendMappingsXml writes from the
 * mapper, and what loadMappingsXml makes of parsed text. The fixture fills the mapper either
 * through a learn or by writing entries straight into its tables, and the parse helper builds
 * documents for the reading tests. Loading replaces both the MIDI and the key tables.
 */
#include "midi/MidiMappingFile.h"
#include "midi/MidiTestSupport.h"

using namespace vxm::test;

namespace
{
// Puts an element on one line without the XML header, so that it can be compared with a literal,
// attribute order included.
juce::String singleLine (const juce::XmlElement& e)
{
    return e.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& body)
{
    return vxm::midi::parseMappingText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body);
}
} // namespace

using MidiMappingFile = MapperFixture;

TEST_F (MidiMappingFile, ALearnedControllerIsWrittenWithEveryField)
{
    mapper->beginMidiLearn ("d1_pitch");
    // The message carries the current learn generation, so it completes the learn armed above and
    // creates a mapping with the default mode, range and trigger value.
    cc (0, 7, 100);
    juce::XmlElement root ("VexmoorMidi");
    mapper->appendMappingsXml (root);

    ASSERT_EQ (root.getNumChildElements(), 2);
    EXPECT_EQ (root.getChildElement (0)->getTagName(), "MidiMappings");
    EXPECT_EQ (root.getChildElement (1)->getTagName(), "KeyMappings") << "written also when empty";
    EXPECT_EQ (singleLine (*root.getChildElement (0)->getChildElement (0)),
               "<Map cc=\"7\" ch=\"0\" param=\"d1_pitch\" mode=\"-1\" inv=\"0\" rmin=\"0.0\" rmax=\"1.0\" sval=\"1.0\" st=\"0\"/>");
}

TEST_F (MidiMappingFile, RoundTripKeepsEveryStoredField)
{
    auto& a = map (0, 128 + 36, "d1_playstop", 0);
    a.invert = true;
    a.triggerValue = 0.8f;
    auto& b = map (-1, 7, "d1_vol", 2);
    b.rangeMin = 0.25f;
    b.rangeMax = 0.5f;
    b.softTakeover = true;
    b.pickedUp = true;                   // run-time state is not saved
    // A parameter name that was not registered must survive the trip as well. The test registers
    // none on the second mapper below, so loading cannot depend on the registry.
    map (15, 127, "not_registered", 5);
    mapper->keyMappings = { { 'q', "d1_rewind" }, { juce::KeyPress::F5Key, "d1_playstop" } };

    juce::XmlElement root ("VexmoorMidi");
    mapper->appendMappingsXml (root);
    const auto text = root.toString();
    EXPECT_TRUE (text.contains ("cc=\"164\" ch=\"0\"")) << "a note is written as note + 128";
    // 0.8f is not exactly 0.8; widened to double it prints as 0.800000011920929, which is enough
    // digits for the exact comparisons below.
    EXPECT_TRUE (text.contains ("sval=\"0.800000011920929\""));

    MidiMapper other (&devices);
    auto parsed = vxm::midi::parseMappingText (text);
    ASSERT_NE (parsed, nullptr);
    other.loadMappingsXml (*parsed);

    ASSERT_EQ (other.mappings.size(), 3u);
    for (const auto& [key, m] : mapper->mappings)
    {
        ASSERT_EQ (other.mappings.count (key), 1u) << key;
        const auto& o = other.mappings.at (key);
        EXPECT_EQ (o.channel, m.channel);
        EXPECT_EQ (o.number, m.number);
        EXPECT_EQ (o.param, m.param);
        EXPECT_EQ (o.mode, m.mode);
        EXPECT_EQ (o.invert, m.invert);
        EXPECT_EQ (o.rangeMin, m.rangeMin);
        EXPECT_EQ (o.rangeMax, m.rangeMax);
        EXPECT_EQ (o.triggerValue, m.triggerValue);
        EXPECT_EQ (o.softTakeover, m.softTakeover);
        EXPECT_FALSE (o.pickedUp);
    }
    // 420 is (0 + 1) * 256 + 164 for the note on channel 0, and 7 is (-1 + 1) * 256 + 7 for
    // channel -1.
    EXPECT_EQ (other.mappings.count (420), 1u);
    EXPECT_EQ (other.mappings.count (7), 1u);
    EXPECT_EQ (other.keyMappings, mapper->keyMappings);
    EXPECT_TRUE (other.isTimerRunning()) << "key mappings start the polling";
}

TEST_F (MidiMappingFile, ReaderRules)
{
    struct Case
    {
        const char* what;
        const char* body;
        std::map<int, juce::String> mappings;
        std::map<int, juce::String> keys;
    };
    // A missing ch reads as -1 and adds nothing to the key, so " 12x" becomes cc 12 under key 12
    // and "abc" becomes cc 0 under key 0. Zero is valid as a controller number but not as a key
    // code. In the case with CH in capitals the attribute is not found, which gives key 7 instead
    // of 1031.
    const Case cases[] {
        { "container tags in any case",
          "<VexmoorMidi><midimappings><Map cc=\"7\" ch=\"0\" param=\"a\"/></midimappings>"
          "<KEYMAPPINGS><Key code=\"113\" param=\"b\"/></KEYMAPPINGS></VexmoorMidi>",
          { { 263, "a" } }, { { 113, "b" } } },
        { "a later duplicate wins, the same param under two keys stays twice",
          "<VexmoorMidi><MidiMappings><Map cc=\"7\" ch=\"0\" param=\"a\"/><Map cc=\"7\" ch=\"0\" param=\"b\"/>"
          "<Map cc=\"8\" ch=\"0\" param=\"b\"/></MidiMappings></VexmoorMidi>",
          { { 263, "b" }, { 264, "b" } }, {} },
        { "cc -5, no cc, no param and key code 0 are skipped; letters read as 0",
          "<VexmoorMidi><MidiMappings><Map cc=\"-5\" param=\"a\"/><Map ch=\"1\" param=\"a\"/><Map cc=\"9\"/>"
          "<Map cc=\"abc\" param=\"c\"/><Other cc=\" 12x\" param=\"d\"/></MidiMappings>"
          "<KeyMappings><Key code=\"0\" param=\"a\"/><Key code=\"120\"/><Whatever code=\"121\" param=\"e\"/></KeyMappings>"
          "</VexmoorMidi>",
          { { 0, "c" }, { 12, "d" } }, { { 121, "e" } } },
        { "attribute names are matched exactly",
          "<VexmoorMidi><MidiMappings><Map CC=\"7\" param=\"a\"/><Map cc=\"7\" CH=\"3\" param=\"b\"/></MidiMappings>"
          "</VexmoorMidi>",
          { { 7, "b" } }, {} },
        { "only the first container counts",
          "<VexmoorMidi><MidiMappings/><MidiMappings><Map cc=\"1\" param=\"a\"/></MidiMappings></VexmoorMidi>", {}, {} },
    };
    for (const auto& c : cases)
    {
        // Old entries are put in before each load, so a reader that merged instead of replacing
        // would show them in the result.
        mapper->keyMappings = { { 'z', "old" } };
        map (0, 99, "old");
        auto xml = parse (c.body);
        ASSERT_NE (xml, nullptr) << c.what;
        mapper->loadMappingsXml (*xml);
        std::map<int, juce::String> got;
        for (const auto& [key, m] : mapper->mappings)
            got[key] = m.param;
        EXPECT_EQ (got, c.mappings) << c.what;
        EXPECT_EQ (mapper->keyMappings, c.keys) << c.what << ": no KeyMappings clears the keys";
    }
}

// The root name is compared with its case, and an element left open is no document.
TEST_F (MidiMappingFile, OnlyAVexmoorMidiRootIsAMappingDocument)
{
    EXPECT_NE (parse ("<VexmoorMidi/>"), nullptr);
    EXPECT_EQ (parse ("<vexmoormidi/>"), nullptr);
    EXPECT_EQ (parse ("<VexmoorSettings/>"), nullptr);
    EXPECT_EQ (parse ("<VexmoorMidi>"), nullptr);
    EXPECT_EQ (vxm::midi::readMappingFile (juce::File ("/no/such/folder/midi_mappings.xml")), nullptr);
}
