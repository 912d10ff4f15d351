#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vxm
{
// One background thread for short analysis jobs whose results go back to the
// message thread. A result that arrives after its worker is destroyed is
// dropped, so it never reaches an owner that has gone. The thread starts with
// the first job.
class BackgroundWorker
{
public:
    BackgroundWorker() = default;

    // Message thread: drops queued jobs and waits for the running one.
    ~BackgroundWorker()
    {
        alive->store (false);
        if (pool != nullptr)
            pool->removeAllJobs (true, -1);
    }

    // Runs work() on the worker, then deliver (result) on the message thread
    // while this worker still exists.
    template <typename Result>
    void run (std::function<Result()> work, std::function<void (Result)> deliver)
    {
        if (pool == nullptr)
            pool = std::make_unique<juce::ThreadPool> (1);

        auto token = alive;
        pool->addJob ([token, work = std::move (work), deliver = std::move (deliver)]
        {
            if (! token->load())
                return;
            Result result = work();
            juce::MessageManager::callAsync ([token, deliver, result]
            {
                if (token->load())
                    deliver (result);
            });
        });
    }

private:
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    std::unique_ptr<juce::ThreadPool> pool;

    JUCE_DECLARE_NON_COPYABLE (BackgroundWorker)
};
} // namespace vxm
