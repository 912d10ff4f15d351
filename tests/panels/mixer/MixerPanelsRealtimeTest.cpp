/*
 * Drives both mixer panels through 30 rounds of changes while the engine renders, then judges the
 * audio thread by the record in run. The steps use differing periods, so settings meet in changing
 * combinations. The engine is declared before the panels that refer to it and so outlives them.
 */
#include "panels/mixer/CrossoverPanel.h"
#include "panels/mixer/CrossoverSettings.h"
#include "panels/mixer/MasterLimiterPanel.h"
#include "panels/mixer/MixerTestSupport.h"
#include "support/RealtimeRender.h"

using namespace vxm::test;
using MixerPanelsRealtime = LookTest;

// The engine renders on its own thread while the message thread works every
// control of the crossover panel and the limiter panel: the audio thread
// neither allocates, frees nor locks, and its output stays finite.
TEST_F (MixerPanelsRealtime, AudioThreadStaysCleanWhilePanelsAreDriven)
{
    EngineHarness h (48000.0, 256);
    auto& e = *h;
    CrossoverPanel xover (e.crossover);
    MasterLimiterPanel limiter (e);
    xover.setSize (1000, 140);

    const auto run = renderOnAudioThreadWhile (h, [&]
    {
        for (int round = 0; round < 30; ++round)
        {
            // Runs from 0 to 1 in ten steps, round 9 giving 9 / 9, so the sliders reach both ends
            // of their travel.
            const double t = (round % 10) / 9.0;
            xover.expanded = round % 2 == 0;
            xover.resized();
            for (int i = 0; i < 4; ++i)
            {
                // Adding i staggers the bands: in round 1 band 2 gets the kill click and band 3
                // the solo click.
                auto& b = xover.bands[(size_t) i];
                b.gainSlider->setValue (-24.0 * t, juce::sendNotificationSync);
                if ((round + i) % 3 == 0)
                    click (*b.killButton);
                if ((round + i) % 4 == 0)
                    click (*b.soloButton);
                if ((round + i) % 5 == 0)
                    click (xover.collapsedKillButtons[(size_t) i]);
            }
            xover.exclusiveSolo = round % 3 != 0;
            xover.linkAdjacent = round % 4 == 0;
            xover.splitFields[(size_t) (round % 3)].setText (juce::String (60 + round * 137), juce::sendNotificationSync);
            {
                // Built and destroyed within each round, so opening and closing the settings also
                // happens during rendering.
                CrossoverSettingsContent settings (xover);
                click (round % 6 < 3 ? settings.firButton : settings.iirButton);
                click (settings.linkButton);
                click (settings.exclusiveButton);
                // Splits may arrive out of order: round 29 enters 4033 for split 2 above, then
                // 6219 for split 0 here.
                settings.splitEditors[(size_t) ((round + 1) % 3)].setText (juce::String (100 + round * 211),
                                                                           juce::sendNotificationSync);
            }
            xover.refreshFromProcessor();

            // All four knobs sit at the same fraction of their own range, from minimum at t = 0 to
            // maximum at t = 1.
            for (auto* k : { &limiter.masterSlider, &limiter.ceilingSlider, &limiter.attackSlider, &limiter.releaseSlider })
                k->setValue (k->getMinimum() + (k->getMaximum() - k->getMinimum()) * t, juce::sendNotificationSync);
            click (round % 3 == 0 ? limiter.softButton : round % 3 == 1 ? limiter.mediumButton : limiter.hardButton);
            if (round % 4 == 0)
                click (limiter.limiterButton);
            if (round % 5 == 0)
                click (limiter.resetButton);
            limiter.refreshFromEngine();

            pumpMessages (20);   // the timers run too
        }
    });
    expectAudioThreadClean (run);
    EXPECT_TRUE (run.finite);
}
