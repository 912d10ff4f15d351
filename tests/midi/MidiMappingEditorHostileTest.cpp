/*
 * Feeds the mapping editor damaged or oversized presets, imports with impossible values and preset
 * names that contain paths. Files go into the presets folder of a temporary home, and fake
 * dialogs, chooser and prompts answer in place of the user. The tests then check that bad
 * documents leave the mappings alone, that odd values end up within range and that saved presets
 * land in their folder.
 */
#include "midi/MappingEditorTestSupport.h"
#include "support/FakeServices.h"

#include <sys/stat.h>

using namespace vxm::test;

// Presets and imports that are not what they claim, and preset names that try
// to leave the presets folder.
class MappingEditorHostile : public EditorFixture
{
protected:
    FakeDialogs dialogs;
    FakeFileChooser chooser;
    FakeTextPrompts prompts;
};

TEST_F (MappingEditorHostile, PresetsThatAreNoMappingDocumentsChangeNothing)
{
    // The letters a to e only label the five files: one with a document type and an entity, one
    // with 50 elements left open, an empty one, one above 5 MB (80 blocks of 65536 characters) and
    // a named pipe.
    const auto folder = MidiMappingEditor::getPresetsFolder();
    const juce::String entity = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]>"
                                "<VexmoorMidi><MidiMappings><Map cc=\"1\" ch=\"0\" param=\"&a;\"/></MidiMappings></VexmoorMidi>";
    juce::String deep = "<VexmoorMidi>";
    for (int i = 0; i < 50; ++i)
        deep << "<a>";
    folder.getChildFile ("a entity.xml").replaceWithText (entity);
    folder.getChildFile ("b deep.xml").replaceWithText (deep);
    folder.getChildFile ("c empty.xml").replaceWithText ({});
    {
        // The inner scope closes the stream, so the file is complete on disk before the editor
        // reads it.
        juce::FileOutputStream big (folder.getChildFile ("d huge.xml"));
        big.writeText ("<VexmoorMidi>", false, false, nullptr);
        const juce::String padding = juce::String::repeatedString (" ", 1 << 16);
        for (int i = 0; i < 80; ++i)
            big.writeText (padding, false, false, nullptr);
        big.writeText ("</VexmoorMidi>", false, false, nullptr);
    }
    // Opening a pipe for reading blocks until a writer appears, and none does here, so an attempt
    // to read it would hang the test.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("e pipe.xml").getFullPathName().toRawUTF8(), 0600), 0);

    map (0, 7, "d1_vol");
    auto& e = open();
    e.refreshPresetList();
    ASSERT_EQ (e.getPresetFiles().size(), 5);
    for (int i = 0; i < e.getPresetFiles().size(); ++i)
    {
        SCOPED_TRACE (e.getPresetFiles()[i].getFileName());
        EXPECT_FALSE (e.loadPreset (i));
        EXPECT_EQ (e.getSelectedPreset(), -1);
        ASSERT_EQ (mapper->mappings.size(), 1u);
        EXPECT_EQ (mapper->mappings.begin()->second.param, "d1_vol");
    }
    EXPECT_EQ (dialogs.shown.size(), 5u) << "each named, the pipe not waited on";
    EXPECT_EQ (changes, 0);

    // The pipe offered as an import is not waited on.
    e.importMappings();
    ASSERT_TRUE (chooser.choose ({ folder.getChildFile ("e pipe.xml") }));
    EXPECT_EQ (mapper->mappings.size(), 1u);
}

TEST_F (MappingEditorHostile, ValuesOutOfRangeInAnImportAreHeldToTheirRanges)
{
    TempFolder folder;
    const auto file = folder.file ("odd.xml");
    file.replaceWithText ("<VexmoorMidi><MidiMappings>"
                          "<Map cc=\"5\" ch=\"0\" param=\"d1_vol\" mode=\"99\" rmin=\"nan\" rmax=\"7\" sval=\"-inf\"/>"
                          "<Map cc=\"900\" ch=\"0\" param=\"d1_vol\"/>"
                          "<Map cc=\"6\" ch=\"40\" param=\"d1_vol\"/>"
                          "</MidiMappings></VexmoorMidi>");
    auto& e = open();
    e.importMappings();
    ASSERT_TRUE (chooser.choose ({ file }));
    // Controller 900 and channel 40 have no place in the key layout, so those two entries are
    // dropped; the first is kept with its values corrected.
    ASSERT_EQ (mapper->mappings.size(), 1u);
    const auto& m = mapper->mappings.begin()->second;
    EXPECT_EQ (m.mode, 2);
    // A value that is no number fails both comparisons, so this also catches the "nan" of rmin
    // getting through.
    for (float v : { m.rangeMin, m.rangeMax, m.triggerValue })
    {
        EXPECT_GE (v, 0.0f);
        EXPECT_LE (v, 1.0f);
    }
    ASSERT_EQ (e.getNumRows(), 1);
    // The slider shows percent: the imported 7 is held to 1, shown as 100.
    EXPECT_DOUBLE_EQ (e.getRow (0)->maxSlider.getValue(), 100.0);
}

TEST_F (MappingEditorHostile, PresetNamesStayInsideThePresetsFolder)
{
    map (0, 7, "d1_vol");
    auto& e = open();
    const auto folder = MidiMappingEditor::getPresetsFolder();
    const juce::StringArray names { "../../escape", "/etc/passwd", "..", "a\\b",
                                    juce::String::fromUTF8 ("d\xc3\xbc" "b \xe2\x99\xab") };
    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        e.saveCurrentAsPreset();
        // The 300 added letters push each name past the 128 kept, so path characters and length
        // are tested together.
        ASSERT_TRUE (prompts.accept (name + juce::String::repeatedString ("x", 300)));
    }
    for (const auto& f : folder.getParentDirectory().findChildFiles (juce::File::findFiles, true, "*"))
        if (f.getFileName().contains ("escape") || f.getFileName().contains ("passwd"))
            EXPECT_EQ (f.getParentDirectory(), folder) << f.getFullPathName();
    e.refreshPresetList();
    // Five names must give five files here: one written elsewhere, or two names reduced to the
    // same file, would make the count fall short.
    EXPECT_EQ (e.getPresetFiles().size(), 5);
    for (const auto& f : e.getPresetFiles())
        EXPECT_LE (f.getFileNameWithoutExtension().length(), 128);
}
