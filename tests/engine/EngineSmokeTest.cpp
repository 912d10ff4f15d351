/*
 * Requires exact zeros on channel 0 of a fresh harness's first block.
 */
#include "support/EngineHarness.h"

#include <gtest/gtest.h>

TEST (EngineSmoke, RendersSilenceWhenIdle)
{
    vxm::test::EngineHarness h;
    const auto& out = h.renderBlock();
    EXPECT_EQ (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f);
}
