#include "midi/MidiMapper.h"
#include "midi/MidiMappingEditor.h"
#include "persistence/AppFolders.h"
#include "persistence/SettingsFile.h"
#include "support/FakeMidiDevices.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <thread>

// What a controller costs: 300 mappings, control changes from a thread of
// their own as a device's input thread sends them, and the 16 ms light tick.
namespace juce
{
// The event loop's own step: dispatches one message, sleeping in poll until
// one arrives, as the program's loop does (the test loop polls each 1 ms).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int mappingCount = 300;

struct Rig
{
    juce::ScopedJuceInitialiser_GUI juce;
    vxm::test::FakeMidiDevices devices;
    MidiMapper mapper { &devices };
    std::vector<float> values = std::vector<float> (mappingCount, 0.0f);
    std::function<void (int)> onSet;

    Rig()
    {
        devices.addInput ("Bench Controller In");
        devices.addOutput ("Bench Controller Out");
        for (int i = 0; i < mappingCount; ++i)
        {
            const auto id = "p" + juce::String (i);
            mapper.registerParam (id, id,
                [this, i] (float v)
                {
                    values[(size_t) i] = v;
                    if (onSet)
                        onSet (i);
                },
                [this, i] { return values[(size_t) i]; }, false, false);
            auto& m = mapper.mappings[MidiMapping::keyFor (i / 100, i % 100)];
            m.channel = i / 100;
            m.number = i % 100;
            m.param = id;
            m.mode = 2;
        }
        mapper.openDevices();
        mapper.stopTimer(); // the bench ticks by hand
    }

    static juce::MidiMessage messageFor (int k)
    {
        const int i = k % mappingCount;
        return juce::MidiMessage::controllerEvent (i / 100 + 1, i % 100, k % 128);
    }
};

double nowUs()
{
    return juce::Time::getMillisecondCounterHiRes() * 1000.0;
}
} // namespace

// A thread sends control changes paced at the MIDI wire's rate (about one a
// millisecond); each is timed from the send to its setter on the message
// thread. Also the input thread's own cost per message (parse and post).
static void BM_MidiPostToSetter (benchmark::State& state)
{
    Rig rig;
    const int perRound = (int) state.range (0);
    std::vector<double> sentAt ((size_t) perRound);
    double latencySum = 0.0, latencyWorst = 0.0, threadNs = 0.0;
    std::int64_t received = 0, sent = 0;
    int next = 0;
    rig.onSet = [&] (int)
    {
        const double l = nowUs() - sentAt[(size_t) next++];
        latencySum += l;
        latencyWorst = std::max (latencyWorst, l);
        ++received;
    };

    for (auto _ : state)
    {
        next = 0;
        std::atomic<double> threadTime { 0.0 };
        std::thread midi ([&]
        {
            double spent = 0.0;
            for (int k = 0; k < perRound; ++k)
            {
                const auto m = Rig::messageFor (k);
                sentAt[(size_t) k] = nowUs();
                const auto t0 = std::chrono::steady_clock::now();
                rig.devices.send ("Bench Controller In", m);
                spent += (double) std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - t0).count();
                std::this_thread::sleep_until (t0 + std::chrono::microseconds (1000));
            }
            threadTime = spent;
        });
        while (next < perRound)
            juce::dispatchNextMessageOnSystemQueue (false);
        midi.join();
        threadNs += threadTime.load();
        sent += perRound;
    }

    state.counters["mean_latency_us"] = received > 0 ? latencySum / (double) received : 0.0;
    state.counters["worst_latency_us"] = latencyWorst;
    state.counters["thread_ns_per_msg"] = sent > 0 ? threadNs / (double) sent : 0.0;
    state.SetItemsProcessed (received);
}
BENCHMARK (BM_MidiPostToSetter)->Arg (1000)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

// The message thread's share alone: lookup, mode and setter for one message.
static void BM_MidiApplyEvent (benchmark::State& state)
{
    Rig rig;
    int k = 0;
    for (auto _ : state)
    {
        const int i = k % mappingCount;
        rig.mapper.applyMidiEvent (i % 100, i / 100, k % 128, rig.mapper.learnGeneration.load());
        ++k;
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_MidiApplyEvent);

// One 16 ms tick with all 300 lit and every value changed since the last:
// 300 getter reads and 300 light messages.
static void BM_MidiLightTickAllChanging (benchmark::State& state)
{
    Rig rig;
    int round = 0;
    for (auto _ : state)
    {
        ++round;
        for (int i = 0; i < mappingCount; ++i)
            rig.values[(size_t) i] = (float) ((i + round) % 128) / 127.0f;
        rig.mapper.timerCallback();
        state.PauseTiming();
        rig.devices.sent.clear();
        state.ResumeTiming();
    }
    state.counters["tick_period_us"] = MidiMapper::tickMs * 1000.0;
}
BENCHMARK (BM_MidiLightTickAllChanging)->Unit (benchmark::kMicrosecond);

// The mapping editor's 125 ms tick with 300 mappings and nothing changed: the
// signature built over all of them and compared. It runs while the window is
// hidden too, so it is paid all the time once the editor was opened.
static void BM_MidiEditorTick (benchmark::State& state)
{
    Rig rig;
    MidiMappingEditor editor (rig.mapper, [] {});
    editor.setSize (MidiMappingEditor::defaultWidth, MidiMappingEditor::defaultHeight);
    for (auto _ : state)
        editor.timerCallback();
    state.counters["rows"] = editor.getNumRows();
    state.counters["tick_period_ms"] = MidiMappingEditor::tickMs;
}
BENCHMARK (BM_MidiEditorTick)->Unit (benchmark::kMicrosecond);

// What a tick that found a change costs afterwards: all 300 rows made again.
static void BM_MidiEditorRebuild (benchmark::State& state)
{
    Rig rig;
    MidiMappingEditor editor (rig.mapper, [] {});
    editor.setSize (MidiMappingEditor::defaultWidth, MidiMappingEditor::defaultHeight);
    for (auto _ : state)
        editor.rebuild();
    state.counters["rows"] = editor.getNumRows();
}
BENCHMARK (BM_MidiEditorRebuild)->Unit (benchmark::kMillisecond);

// One forced save of 300 mappings as every row edit makes it (a range bar
// dragged saves on every value): the document built, its text made and
// written through a temporary file renamed over the old one.
static void BM_MidiEditorForcedSave (benchmark::State& state)
{
    Rig rig;
    const auto folder = juce::File::createTempFile ("vexmoor-bench-mappings");
    folder.createDirectory();
    const auto target = folder.getChildFile ("midi_mappings.xml");
    juce::int64 bytes = 0;
    for (auto _ : state)
    {
        juce::XmlElement root ("VexmoorMidi");
        rig.mapper.appendMappingsXml (root);
        if (! vxm::writeFileAtomically (target, vxm::settings::toDocumentText (root)))
            state.SkipWithError ("the mapping file could not be written");
    }
    bytes = target.getSize();
    folder.deleteRecursively();
    state.counters["file_bytes"] = (double) bytes;
}
BENCHMARK (BM_MidiEditorForcedSave)->Unit (benchmark::kMicrosecond);
