/*
 * Checks that an input's level meters fall once that input is no longer processed. Each case
 * builds a fresh engine on the fake eight-channel device, switches the mic and both lines on,
 * feeds a tone until the meters show it, then stops one input and renders on. The stopped input's
 * meters must drop below 0.001 while one that still runs stays above 0.2.
 */
#include "engine/InputTestSupport.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

using namespace vxm::test;

// A meter whose input stops being processed must fall dark, also while
// another input keeps the device running.
TEST (InputMeterDecay, EveryPeakNotProcessedFalls)
{
    enum class Off { mic, line1, line2Picks };
    struct Case
    {
        const char* what;
        Off off;
    };
    const Case cases[] { { "mic off, line on", Off::mic },
                         { "line 1 off, mic on", Off::line1 },
                         { "line 2 beyond the device", Off::line2Picks } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EngineHarness h;
        auto& type = installFakeInputs (h->inputCapture.captureDeviceManager);
        auto& in = h->inputs;
        h->selectInputDevice ("Fake Eight");
        h->setMicEnabled (true);
        h->setLine1Enabled (true);
        h->setLine2Enabled (true);
        ASSERT_TRUE (h->inputCapture.isOpen.load());

        const auto tone = makeSine (440.0, 48000.0, 48000, 0.5f);
        juce::AudioBuffer<float> eight (8, tone.getNumSamples());
        // The same tone sits on all eight channels, so the meters rise whichever channels the
        // inputs pick.
        for (int ch = 0; ch < 8; ++ch)
            eight.copyFrom (ch, 0, tone, 0, 0, tone.getNumSamples());
        renderWithInput (h, *type.current, eight, 9600);
        ASSERT_GT (in.micLevel.load(), 0.2f);
        ASSERT_GT (in.line1LevelLeft.load(), 0.2f);
        ASSERT_GT (in.line2LevelRight.load(), 0.2f);

        // The mic has one meter to watch and a line three; entries left null are skipped in the
        // check below.
        std::atomic<float>* falling[3] {};
        switch (c.off)
        {
            case Off::mic:
                h->setMicEnabled (false);
                falling[0] = &in.micLevel;
                break;
            case Off::line1:
                h->setLine1Enabled (false);
                falling[0] = &in.line1Level;
                falling[1] = &in.line1LevelLeft;
                falling[2] = &in.line1LevelRight;
                break;
            case Off::line2Picks:
                in.line2LeftChannel.store (9);
                falling[0] = &in.line2Level;
                falling[1] = &in.line2LevelLeft;
                falling[2] = &in.line2LevelRight;
                break;
        }
        // The next line dereferences type.current, which is null once the device is destroyed, so
        // a closed device must end the test here.
        ASSERT_TRUE (h->inputCapture.isOpen.load());
        renderWithInput (h, *type.current, eight, 256 * 100);
        for (auto* meter : falling)
            if (meter != nullptr)
                EXPECT_LT (meter->load(), 1.0e-3f);
        // What still runs keeps its meter.
        EXPECT_GT (c.off == Off::mic ? in.line1LevelLeft.load() : in.micLevel.load(), 0.2f);
    }
}
