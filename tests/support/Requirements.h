#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace vxm::test
{
// CI=true (or 1): the test script promises a JACK server and a display, so a
// test that finds either missing must not pass as skipped.
inline bool runningUnderCi()
{
    const char* ci = std::getenv ("CI");
    return ci != nullptr && (std::strcmp (ci, "true") == 0 || std::strcmp (ci, "1") == 0);
}
} // namespace vxm::test

// Ends a test that cannot reach what it needs (the JACK server, the display,
// a tool the set-up installs): skipped on a performer's machine, failed in CI.
#define VXM_SKIP_OR_FAIL_IN_CI(why)                                                        \
    do                                                                                     \
    {                                                                                      \
        if (vxm::test::runningUnderCi())                                                   \
            GTEST_FAIL() << (why) << " (under CI this is a failure, not a skip)";          \
        else                                                                               \
            GTEST_SKIP() << (why);                                                         \
    } while (false)
