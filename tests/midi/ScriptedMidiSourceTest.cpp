/*
 * Tests a MIDI input that takes its messages from a text file, one message of hex bytes per line.
 * The first test covers the line parser alone. The second opens the source as an input, appends to
 * the file while it runs and collects what arrives at the callback.
 */
#include "midi/ScriptedMidiSource.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

TEST (ScriptedMidiSource, LinesBecomeChannelMessagesAndAnythingElseIsSkipped)
{
    // A line needs a channel status byte and exactly the data bytes that status takes: C5 takes
    // one, B0 and 90 take two. Data bytes end at 7F, so B0 80 00 is refused, and forms such as 0x7
    // or 107 are no hex byte.
    const struct
    {
        const char* line;
        bool ok;
    } cases[] = {
        { "B0 07 40", true }, { "90 3c 7f", true }, { "C5 02", true },    { "b0 07", false },
        { "F0 01 02", false }, { "B0 80 00", false }, { "07 40", false }, { "B0 07 40 00", false },
        { "B0 0x7 40", false }, { "", false },        { "zz", false },    { "B0 107 40", false },
    };
    for (const auto& c : cases)
    {
        juce::MidiMessage m;
        EXPECT_EQ (ScriptedMidiSource::parseLine (c.line, m), c.ok) << c.line;
    }
    juce::MidiMessage m;
    // The low half of B1 is channel 1 counted from 0, which JUCE reports as 2.
    ASSERT_TRUE (ScriptedMidiSource::parseLine ("B1 07 40", m));
    EXPECT_TRUE (m.isControllerOfType (7));
    EXPECT_EQ (m.getChannel(), 2);
    EXPECT_EQ (m.getControllerValue(), 0x40);
}

// Lines appended while the input runs (not those before) arrive on another thread, in order,
// a line written in two parts once it is whole, and nothing after stop.
TEST (ScriptedMidiSource, FollowsTheFileAsItGrowsOnAThreadOfItsOwn)
{
    struct Collect : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
        {
            std::lock_guard<std::mutex> lock (mutex);
            values.push_back (m.getControllerValue());
            // Once true it stays true, so a single callback on the test's thread is enough to fail
            // the last check.
            sameThread = sameThread || std::this_thread::get_id() == testThread;
        }
        std::mutex mutex;
        std::vector<int> values;
        std::thread::id testThread = std::this_thread::get_id();
        bool sameThread = false;
        size_t count()
        {
            std::lock_guard<std::mutex> lock (mutex);
            return values.size();
        }
    } collect;

    vxm::test::TempFolder folder;
    const auto script = folder.file ("midi.txt");
    script.replaceWithText ("B0 07 7F\n");
    ScriptedMidiSource source (script);
    ASSERT_EQ (source.availableInputs().size(), 1u);
    auto input = source.openInput (source.availableInputs().front(), collect);
    ASSERT_NE (input, nullptr);
    input->start();

    auto waitFor = [&] (size_t n)
    {
        // Gives up after 500 waits of 5 ms, about 2.5 seconds, so a lost message fails the test
        // instead of hanging it.
        for (int i = 0; i < 500 && collect.count() < n; ++i)
            juce::Thread::sleep (5);
        return collect.count() >= n;
    };
    script.appendText ("B0 07 01\n");
    ASSERT_TRUE (waitFor (1));
    // The last piece has no line end. With the 3 added later it becomes B0 07 03; taken too early
    // it would lose its last digit.
    script.appendText ("B0 07 02\nnonsense\nB0 07 0");
    juce::Thread::sleep (50);
    EXPECT_EQ (collect.count(), 2u) << "the part line waits";
    script.appendText ("3\n");
    ASSERT_TRUE (waitFor (3));
    input->stop();
    script.appendText ("B0 07 04\n");
    juce::Thread::sleep (50);
    EXPECT_EQ (collect.values, (std::vector<int> { 1, 2, 3 }));
    EXPECT_FALSE (collect.sameThread);
}
