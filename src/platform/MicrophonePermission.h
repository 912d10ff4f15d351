#pragma once

#include <functional>

// The system's permission to record from microphones. Linux has no such gate,
// so access is authorised there; tests may stand in any status to drive the
// other paths.
namespace vxm::platform
{
enum class MicrophoneAccess
{
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorised = 3
};

MicrophoneAccess getMicrophoneAccess();

// Asks the performer for access. The answer always arrives later, on the
// message thread; a stand-in status becomes authorised or denied with it.
void requestMicrophoneAccess (std::function<void (bool granted)> answer);

// Stands in a status, and the answer a request gets, for the scope.
class ScopedMicrophoneAccess
{
public:
    ScopedMicrophoneAccess (MicrophoneAccess status, bool grantRequests);
    ~ScopedMicrophoneAccess();

    ScopedMicrophoneAccess (const ScopedMicrophoneAccess&) = delete;
    ScopedMicrophoneAccess& operator= (const ScopedMicrophoneAccess&) = delete;

    // How many requests were made while this stand-in was active.
    int requests() const noexcept;
};
} // namespace vxm::platform
