#pragma once

#include <juce_core/juce_core.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vxm::test
{
// Root reads and writes past every permission: for the scope, the calling
// thread (the tests' message thread) gives up the two capabilities that let
// it, so a file or folder without permission fails for it as for any
// performer. Other threads keep theirs; an ordinary user has nothing to give.
class PermissionsApply
{
public:
    PermissionsApply()
    {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall (SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = { saved[0], saved[1] };
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active = ::syscall (SYS_capset, &header, lowered) == 0;
    }

    ~PermissionsApply()
    {
        if (active)
            ::syscall (SYS_capset, &header, saved);
    }

    PermissionsApply (const PermissionsApply&) = delete;
    PermissionsApply& operator= (const PermissionsApply&) = delete;

private:
    __user_cap_header_struct header {};
    __user_cap_data_struct saved[2] {};
    bool active = false;
};

// Sets a file's or folder's mode for the scope, and puts the old one back.
class ScopedMode
{
public:
    ScopedMode (const juce::File& f, mode_t mode) : path (f.getFullPathName())
    {
        struct stat info {};
        if (::stat (path.toRawUTF8(), &info) == 0 && ::chmod (path.toRawUTF8(), mode) == 0)
            old = info.st_mode & 07777;
    }
    ~ScopedMode() { restore(); }

    void restore()
    {
        if (old >= 0)
            ::chmod (path.toRawUTF8(), (mode_t) old);
        old = -1;
    }

    ScopedMode (const ScopedMode&) = delete;
    ScopedMode& operator= (const ScopedMode&) = delete;

private:
    juce::String path;
    int old = -1;
};
} // namespace vxm::test
