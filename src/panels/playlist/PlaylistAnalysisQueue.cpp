/*
 * Works through playlist files on a worker thread fed by two queues, lengths before analyses, and
 * hands the findings to the message thread in batches. A job that wants analysis passes through
 * twice: it is measured first and, if readable, moved to the back of the analysis queue. The
 * generation number ties both sides together: clear() raises it, the worker notes it with each job
 * it takes, and a batch posted under an older number is dropped on delivery. Both queues are
 * touched only under the lock, while files are read and results delivered outside it.
 */
#include "panels/playlist/PlaylistAnalysisQueue.h"

#include "dsp/AudioFileGuard.h"
#include "platform/M4aAudioFormat.h"

namespace vxm::playlist
{
AnalysisQueue::AnalysisQueue (Deliver onBatch) : juce::Thread ("Playlist analysis"), deliver (std::move (onBatch))
{
    formats.registerBasicFormats();
    vxm::registerPlatformFormats (formats);
}

AnalysisQueue::~AnalysisQueue()
{
    // Comes before the wait below, because the worker may still post the file in hand while it is
    // being stopped. That message then finds alive false and does not touch the dead queue.
    shared->alive.store (false);
    {
        const std::lock_guard<std::mutex> guard (lock);
        lengths.clear();
        analyses.clear();
    }
    signalThreadShouldExit();
    notify();
    // A negative time waits without limit; with a time limit JUCE would kill the thread by force,
    // perhaps in the middle of a read.
    stopThread (-1);
}

void AnalysisQueue::add (std::vector<AnalysisJob> jobs)
{
    if (jobs.empty())
        return;
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (auto& j : jobs)
            lengths.push_back (std::move (j));
    }
    if (! isThreadRunning())
        startThread();
    // The event remembers a signal, so jobs added between the worker's look at the queues and its
    // wait still wake it.
    notify();
}

void AnalysisQueue::clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    // Raised under the lock the worker holds while taking a job, so a job and its number always
    // belong to the same list.
    ++shared->generation;
    lengths.clear();
    analyses.clear();
}

void AnalysisQueue::post (std::vector<AnalysisResult> batch, int generation)
{
    if (batch.empty())
        return;
    // The message shares ownership of the flags, so it can read them even after the queue is gone;
    // self may be used only once alive has been checked.
    auto state = shared;
    auto* self = this;
    juce::MessageManager::callAsync ([state, self, generation, batch = std::move (batch)]() mutable
    {
        // alive is cleared on the message thread before the queue goes, so a
        // batch that runs here still has its queue.
        if (! state->alive.load() || state->generation.load() != generation)
            return;
        if (self->deliver)
            self->deliver (std::move (batch));
    });
}

void AnalysisQueue::run()
{
    std::vector<AnalysisResult> batch;
    int batchGeneration = shared->generation.load();
    auto lastPost = juce::Time::getMillisecondCounter();

    while (! threadShouldExit())
    {
        AnalysisJob job;
        bool measuring = false, found = false;
        int generation = 0;
        {
            const std::lock_guard<std::mutex> guard (lock);
            generation = shared->generation.load();
            if (! lengths.empty())
            {
                job = std::move (lengths.front());
                lengths.pop_front();
                measuring = found = true;
            }
            else if (! analyses.empty())
            {
                job = std::move (analyses.front());
                analyses.pop_front();
                found = true;
            }
        }

        if (generation != batchGeneration)
        {
            batch.clear(); // cleared meanwhile: nobody wants these
            batchGeneration = generation;
        }

        if (! found)
        {
            post (std::move (batch), batchGeneration);
            batch = {};
            wait (-1);
            // Without this the time asleep would count as overdue, and the first result of new
            // work would be sent alone.
            lastPost = juce::Time::getMillisecondCounter();
            continue;
        }

        AnalysisResult result;
        result.path = job.path;
        ++opened;
        auto reader = audiofile::openReader (formats, juce::File (job.path));
        if (measuring)
        {
            result.kind = AnalysisResult::Kind::length;
            if (reader != nullptr)
            {
                const auto frames = audiofile::framesTheFileHolds (*reader, juce::File (job.path).getSize());
                if (frames > 0)
                {
                    result.readable = true;
                    // For example, 441000 frames at 44100 Hz give 10 seconds.
                    result.seconds = (double) frames / reader->sampleRate;
                }
            }
            if (result.readable && job.analyse)
            {
                const std::lock_guard<std::mutex> guard (lock);
                // The file was read without the lock, so clear() may have come meanwhile; queuing
                // the analysis then would put a file of the old list into the new one.
                if (shared->generation.load() == generation)
                {
                    result.analysisFollows = true;
                    analyses.push_back (std::move (job));
                }
            }
        }
        else
        {
            result.kind = AnalysisResult::Kind::analysis;
            analyseTrack (result.analysis, reader.get());
        }
        reader.reset();
        batch.push_back (std::move (result));

        bool dry = false;
        {
            const std::lock_guard<std::mutex> guard (lock);
            dry = lengths.empty() && analyses.empty();
        }
        const auto now = juce::Time::getMillisecondCounter();
        // Unsigned subtraction stays right when the millisecond counter wraps: from 4294967290 to
        // 100 is 106 ms, which is due.
        if (dry || now - lastPost >= (juce::uint32) batchMs)
        {
            post (std::move (batch), batchGeneration);
            batch = {};
            lastPost = now;
        }
    }
}
} // namespace vxm::playlist
