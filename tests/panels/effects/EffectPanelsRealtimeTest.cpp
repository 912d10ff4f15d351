/*
 * Stresses the delay and reverb panels against a running engine. The panels and the tape window
 * are bound to the engine's own processors, so each knob or button handled on the message thread
 * changes state that the render thread is using. Forty rounds sweep the knobs, press buttons and
 * pump the message loop, and the verdict on the audio thread is read once rendering has ended.
 */
#include "panels/effects/DelayPanel.h"
#include "panels/effects/EffectPanelTestSupport.h"
#include "panels/effects/ReverbPanel.h"
#include "panels/effects/TapeCharacterWindow.h"
#include "support/EngineHarness.h"
#include "support/RealtimeRender.h"

#include <atomic>
#include <thread>

using namespace vxm::test;
using EffectPanelsRealtime = LookTest;

// The engine renders on its own thread while the message thread works every
// control of both panels and the tape character knobs: the audio thread
// neither allocates, frees nor locks, and its output stays finite.
TEST_F (EffectPanelsRealtime, AudioThreadStaysCleanWhilePanelsAreDriven)
{
    EngineHarness h (48000.0, 256);
    auto& e = *h;
    DelayPanel delayPanel (e.mainDelay, e.bpmSync);
    ReverbPanel reverbPanel (e.reverb);
    // The meters are read through atomic loads, as the render thread may be updating them.
    delayPanel.getOutputLevel = [&e] { return e.delayMeter.load(); };
    reverbPanel.getMeterLevel = [&e] { return e.reverbMeter.load(); };
    delayPanel.expanded = reverbPanel.expanded = true;
    delayPanel.setSize (600, 170);
    reverbPanel.setSize (760, 170);
    TapeCharacterWindow tape (e.mainDelay);
    e.reverb.deck1SendOn.store (true);
    e.mainDelay.send1.store (true);

    const auto run = renderOnAudioThreadWhile (h, [&]
    {
        // Maps t from 0 to 1 onto the knob's own range and notifies synchronously, so the handler
        // has run when the call returns.
        const auto sweep = [] (KnobComponent& k, double t)
        {
            const auto& s = k.slider;
            k.slider.setValue (s.getMinimum() + (s.getMaximum() - s.getMinimum()) * t, juce::sendNotificationSync);
        };

        e.bpmSync.bpm = 120.0;
        for (int round = 0; round < 40; ++round)
        {
            // Runs from 0 to 1 in ten steps, so rounds 0 and 9 hit the exact ends of each range;
            // forty rounds make four passes.
            const double t = (round % 10) / 9.0;
            for (auto* k : { delayPanel.timeKnob.get(), delayPanel.feedbackKnob.get(), delayPanel.wetKnob.get(),
                             delayPanel.toneKnob.get(), delayPanel.outputKnob.get() })
                sweep (*k, t);
            for (auto* k : { reverbPanel.decayKnob.get(), reverbPanel.toneKnob.get(), reverbPanel.mixKnob.get(),
                             reverbPanel.widthKnob.get(), reverbPanel.boingKnob.get(), reverbPanel.dwellKnob.get(),
                             reverbPanel.filterKnob.get(), reverbPanel.qKnob.get() })
                sweep (*k, t);
            // The tape knobs go the opposite way, so their high settings meet low settings on the
            // panels.
            for (auto& k : tape.knobs)
                sweep (*k, 1.0 - t);

            // The buttons differ in type, so they are cast to one base for the list. They are
            // pressed every third round, except the sync button, which is pressed in each one.
            for (juce::Component* b : { (juce::Component*) &delayPanel.bandLowButton, (juce::Component*) &delayPanel.bandMidButton,
                                        (juce::Component*) &delayPanel.infButton, (juce::Component*) &delayPanel.sandHButton,
                                        (juce::Component*) &delayPanel.dotButton, (juce::Component*) &delayPanel.syncButton,
                                        (juce::Component*) &reverbPanel.bandLowButton, (juce::Component*) &reverbPanel.bandTopButton,
                                        (juce::Component*) &reverbPanel.stepButton, (juce::Component*) &reverbPanel.freezeButton })
                if (round % 3 == 0 || b == &delayPanel.syncButton)
                    press (*b);
            // Alternates the two filter types while the filter and Q knobs are also moving.
            press (round % 2 == 0 ? reverbPanel.highPassButton : reverbPanel.lowPassButton);
            if (round % 4 == 0)
                press (reverbPanel.crashButton);
            if (round % 5 == 0)
            {
                press (delayPanel.timeModeSwitch);
                // The tap time is passed in, so successive taps are 5000 apart however fast the
                // rounds run.
                delayPanel.tapAt (1000.0 * round);
                delayPanel.updateFromProcessor();
                reverbPanel.updateFromProcessor();
            }
            pump (20);   // the panels' timers run too
        }
    });
    expectAudioThreadClean (run);
    EXPECT_TRUE (run.finite);
}
