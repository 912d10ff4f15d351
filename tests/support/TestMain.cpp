/*
 * Runs the GoogleTest suite inside an initialised JUCE.
 */
#include "support/XErrors.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstring>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Listing the tests needs no framework.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--gtest_list_tests") == 0)
            return RUN_ALL_TESTS();

    // Lives until main returns, so JUCE stays up through the whole test run.
    juce::ScopedJuceInitialiser_GUI juce;
    vxm::test::tolerateXErrors();
    return RUN_ALL_TESTS();
}
