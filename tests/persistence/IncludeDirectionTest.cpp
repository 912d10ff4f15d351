#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <map>

// Includes run downwards only: the lower floors never reach up to what is
// built on them, so the session format, for one, reads only the plain types
// beside the processors and never a panel.
namespace
{
juce::File sourceRoot()
{
    return juce::File (VEXMOOR_TEST_DATA_DIR).getParentDirectory().getParentDirectory().getChildFile ("src");
}

// The program's own includes of every source below a folder, as "file: include".
juce::StringArray includesBelow (const juce::String& folder)
{
    juce::StringArray found;
    const auto root = sourceRoot();
    for (const auto& f : root.getChildFile (folder).findChildFiles (juce::File::findFiles, true, "*.h;*.cpp"))
    {
        juce::StringArray lines;
        lines.addLines (f.loadFileAsString());
        for (const auto& line : lines)
            if (line.trimStart().startsWith ("#include \""))
                found.add (f.getRelativePathFrom (root) + ": "
                           + line.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false));
    }
    return found;
}
} // namespace

TEST (IncludeDirection, LowerFloorsNeverIncludeWhatIsBuiltOnThem)
{
    // The floors each folder may reach; persistence's session format reads
    // the engine's and the processors' plain types, and its file helpers the look.
    const std::map<juce::String, juce::StringArray> mayInclude {
        { "platform", { "platform" } },
        { "dsp", { "dsp", "platform" } },
        { "engine", { "engine", "dsp", "platform" } },
        { "look", { "look", "platform" } },
        { "persistence", { "persistence", "engine", "dsp", "look", "platform" } },
    };
    ASSERT_TRUE (sourceRoot().getChildFile ("persistence").isDirectory()) << sourceRoot().getFullPathName();

    for (const auto& [folder, allowed] : mayInclude)
    {
        const auto includes = includesBelow (folder);
        EXPECT_FALSE (includes.isEmpty()) << folder;
        for (const auto& entry : includes)
        {
            const auto included = entry.fromFirstOccurrenceOf (": ", false, false);
            // A bare name is a sibling in the same folder.
            if (! included.containsChar ('/'))
                continue;
            EXPECT_TRUE (allowed.contains (included.upToFirstOccurrenceOf ("/", false, false))) << entry;
        }
    }
}
