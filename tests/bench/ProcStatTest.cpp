// The window-cost bench's reading of a process's CPU time from /proc.

#include "../../bench/support/ProcStat.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using vxm::bench::cpuTicksOfStatLine;

TEST (ProcStat, UserAndSystemTimeCountedAfterTheCommandName)
{
    struct Case
    {
        const char* line;
        long long ticks;
    };
    // Fields 14 and 15 (utime 700, stime 40); reading one field early gives 700.
    const Case cases[] {
        { "1234 (Xvfb) S 1 1234 1234 0 -1 4194560 900 0 5 0 700 40 0 0 20 0 1 0 100 0 0", 740 },
        { "77 (my prog) R 1 77 77 0 -1 0 1 0 5 0 700 40 0 0 20 0 1 0 100 0 0", 740 },
        { "78 (a) b) (c) S 1 78 78 0 -1 0 1 0 5 0 12 3 0 0 20 0 1 0 100 0 0", 15 },
        { "79 () S 1 79 79 0 -1 0 1 0 0 0 0 0 0 0 20 0 1 0 100 0 0", 0 },
        // Unreadable: no name, cut short, or not numbers.
        { "", -1 },
        { "80 Xvfb S 1 80 80 0 -1 0 1 0 5 0 700 40", -1 },
        { "81 (x) S 1 81 81 0 -1 0 1 0 5 0 700", -1 },
        { "82 (x) S 1 82 82 0 -1 0 1 0 5 0 7x0 40 0", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (cpuTicksOfStatLine (c.line), c.ticks) << c.line;
}

// This process's own line reads, and its count does not run backwards.
TEST (ProcStat, ReadsTheLiveLineOfThisProcess)
{
    const auto read = []
    {
        std::ifstream in ("/proc/self/stat");
        std::string line;
        std::getline (in, line);
        return cpuTicksOfStatLine (line);
    };
    const auto before = read();
    ASSERT_GE (before, 0);
    volatile double x = 0.0;
    for (int i = 0; i < 20000000; ++i)
        x = x + 1.0;
    EXPECT_GE (read(), before);
}
