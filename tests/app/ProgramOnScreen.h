#pragma once

// What every test of the real program on screen stands on: a pointer on the
// display, the test's JACK server, and a home and a folder of its own, with
// the program set to play through that server. Without them the test is
// skipped, or failed under CI. (Files that include this include
// app/XClient.h themselves, so the build keeps them out of its batches.)

#include "app/EndToEndSupport.h"
#include "app/XClient.h"
#include "support/Fixtures.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

namespace vxm::test::e2e
{
class ProgramOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto why = whyProgramCannotRun (x.canClick(), jack); why.isNotEmpty())
            VXM_SKIP_OR_FAIL_IN_CI (why);
        writeJackSettings (jack);
    }

    vxm::test::XClient x;
    const vxm::test::JackDevice jack = vxm::test::probeJackDevice();
    vxm::test::TempHome home;
    vxm::test::TempFolder work;
};
} // namespace vxm::test::e2e
