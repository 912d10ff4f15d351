#include "platform/MicrophonePermission.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace vxm::platform
{
namespace
{
// Message thread only, apart from the atomics.
struct StandIn
{
    std::atomic<bool> active { false };
    std::atomic<int> status { (int) MicrophoneAccess::authorised };
    std::atomic<bool> grant { true };
    std::atomic<int> requests { 0 };
};

StandIn& standIn()
{
    static StandIn s;
    return s;
}
} // namespace

MicrophoneAccess getMicrophoneAccess()
{
    auto& s = standIn();
    if (s.active.load())
        return (MicrophoneAccess) s.status.load();
    return MicrophoneAccess::authorised;
}

void requestMicrophoneAccess (std::function<void (bool granted)> answer)
{
    auto& s = standIn();
    bool granted = true;
    if (s.active.load())
    {
        s.requests.fetch_add (1);
        granted = s.grant.load();
    }

    juce::MessageManager::callAsync ([granted, answer = std::move (answer)]
    {
        // active is read again because the scope may have ended since the request: status is then
        // left alone, while the answer still gets the value settled earlier.
        auto& st = standIn();
        if (st.active.load())
            st.status.store ((int) (granted ? MicrophoneAccess::authorised : MicrophoneAccess::denied));
        if (answer)
            answer (granted);
    });
}

ScopedMicrophoneAccess::ScopedMicrophoneAccess (MicrophoneAccess status, bool grantRequests)
{
    auto& s = standIn();
    s.status.store ((int) status);
    s.grant.store (grantRequests);
    s.requests.store (0);
    s.active.store (true);
}

ScopedMicrophoneAccess::~ScopedMicrophoneAccess()
{
    standIn().active.store (false);
}

int ScopedMicrophoneAccess::requests() const noexcept
{
    return standIn().requests.load();
}
} // namespace vxm::platform
