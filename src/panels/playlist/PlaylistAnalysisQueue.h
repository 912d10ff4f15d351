#pragma once

#include "dsp/TrackAnalysis.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vxm::playlist
{
// A file the playlist wants measured, and analysed when analyse is set.
struct AnalysisJob
{
    juce::String path;
    bool analyse = true;
};

// What the worker found for one path. A length result comes for every job
// first; an analysis result follows for readable files whose job asked for it.
struct AnalysisResult
{
    enum class Kind { length, analysis };
    juce::String path;
    Kind kind = Kind::length;
    bool readable = false;     // length: a reader opened and the file holds audio
    bool analysisFollows = false;
    double seconds = 0.0;
    TrackAnalysis analysis;    // analysis: tempo and key, "--" for none
};

// Measures playlist files on a thread of its own: the lengths of everything
// queued first, then tempo and key in queue order. Results go to the message
// thread in batches (at most every batchMs while work remains, and at once
// when the queue runs dry). Clearing drops queued work and any result not yet
// delivered; after destruction nothing is delivered.
class AnalysisQueue : private juce::Thread
{
public:
    using Deliver = std::function<void (std::vector<AnalysisResult>)>;

    static constexpr int batchMs = 100;

    explicit AnalysisQueue (Deliver onBatch);
    // Drops the queue and waits only for the file in hand.
    ~AnalysisQueue() override;

    // Message thread.
    void add (std::vector<AnalysisJob> jobs);
    void clear();

    // Files measured or analysed since construction (for tests and the bench).
    int filesOpened() const noexcept { return opened.load(); }

private:
    void run() override;
    void post (std::vector<AnalysisResult> batch, int generation);

    struct Shared
    {
        std::atomic<bool> alive { true };
        std::atomic<int> generation { 0 };
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    Deliver deliver;

    std::mutex lock;
    std::deque<AnalysisJob> lengths, analyses;
    std::atomic<int> opened { 0 };

    // Worker only.
    juce::AudioFormatManager formats;

    JUCE_DECLARE_NON_COPYABLE (AnalysisQueue)
};
} // namespace vxm::playlist
