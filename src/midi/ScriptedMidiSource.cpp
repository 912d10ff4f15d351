/*
 * Plays MIDI from a text file that grows while the program runs. openInput hands out an input
 * whose thread looks at the file about every 2 ms, starting from the size it had at start, and
 * cuts the new text into lines. Each line that parseLine accepts goes to the callback on that
 * thread, so the callback must outlive the input. stop clears the running flag and joins the
 * thread.
 */
#include "midi/ScriptedMidiSource.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
class ScriptedInput final : public MidiDeviceProvider::Input
{
public:
    ScriptedInput (MidiDeviceProvider::Device d, juce::File f, juce::MidiInputCallback& c)
        : Input (std::move (d)), script (std::move (f)), callback (c) {}
    // The thread uses this object's members, so it has to end before they are destroyed.
    ~ScriptedInput() override { stop(); }

    void start() override
    {
        // Assigning over a joinable std::thread would terminate the program, so a second start
        // does nothing.
        if (reader.joinable())
            return;
        // Set before the thread exists, since follow leaves its loop as soon as it reads false.
        running = true;
        // Like a device, it plays what comes after it was opened.
        const auto from = script.getSize();
        reader = std::thread ([this, from] { follow (from); });
    }

    void stop() override
    {
        running = false;
        if (reader.joinable())
            reader.join();
    }

private:
    // Reads the lines added since the last look; a part line waits for its end.
    void follow (juce::int64 offset)
    {
        juce::String pending;
        while (running)
        {
            if (script.getSize() > offset)
            {
                juce::FileInputStream in (script);
                if (in.openedOk() && in.setPosition (offset))
                {
                    juce::MemoryBlock added;
                    // Reads at most 65536 bytes a look; offset moves by what was really read, so
                    // the rest waits for the next pass.
                    in.readIntoMemoryBlock (added, std::min<juce::int64> (in.getTotalLength() - offset, 1 << 16));
                    offset += (juce::int64) added.getSize();
                    pending += added.toString();
                    for (int end = pending.indexOfChar ('\n'); end >= 0; end = pending.indexOfChar ('\n'))
                    {
                        juce::MidiMessage m;
                        if (ScriptedMidiSource::parseLine (pending.substring (0, end), m))
                        {
                            m.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
                            callback.handleIncomingMidiMessage (nullptr, m);
                        }
                        pending = pending.substring (end + 1);
                    }
                    if (pending.length() > 256)
                        pending.clear();
                }
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    const juce::File script;
    juce::MidiInputCallback& callback;
    std::atomic<bool> running { false };
    std::thread reader;
};
} // namespace

ScriptedMidiSource::ScriptedMidiSource (juce::File f) : script (std::move (f)) {}

std::vector<MidiDeviceProvider::Device> ScriptedMidiSource::availableInputs()
{
    return { { deviceName, deviceName } };
}

std::unique_ptr<MidiDeviceProvider::Input> ScriptedMidiSource::openInput (const Device& d, juce::MidiInputCallback& c)
{
    if (d.identifier != deviceName)
        return nullptr;
    return std::make_unique<ScriptedInput> (d, script, c);
}

bool ScriptedMidiSource::parseLine (const juce::String& line, juce::MidiMessage& message)
{
    // trim also takes off the carriage return of a CRLF line. Two spaces in a row give an empty
    // token, which the loop refuses.
    const auto tokens = juce::StringArray::fromTokens (line.trim(), " ", {});
    if (tokens.isEmpty() || tokens.size() > 3)
        return false;
    juce::uint8 bytes[3] {};
    for (int i = 0; i < tokens.size(); ++i)
    {
        const auto& t = tokens[i];
        if (t.isEmpty() || t.length() > 2 || ! t.containsOnly ("0123456789abcdefABCDEF"))
            return false;
        bytes[i] = (juce::uint8) t.getHexValue32();
    }
    // Channel messages only, of their own length, data bytes under 0x80.
    if (bytes[0] < 0x80 || bytes[0] >= 0xf0 || juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]) != tokens.size())
        return false;
    for (int i = 1; i < tokens.size(); ++i)
        if (bytes[i] >= 0x80)
            return false;
    message = juce::MidiMessage (bytes, tokens.size());
    return true;
}

MidiDeviceProvider* ScriptedMidiSource::fromEnvironment()
{
    // Built on the first call only; the static keeps ownership of the pointer returned.
    static std::unique_ptr<MidiDeviceProvider> scripted = [] () -> std::unique_ptr<MidiDeviceProvider>
    {
        const auto path = juce::SystemStats::getEnvironmentVariable ("VEXMOOR_TEST_MIDI", {});
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            return {};
        return std::make_unique<ScriptedMidiSource> (juce::File (path));
    }();
    return scripted.get();
}
