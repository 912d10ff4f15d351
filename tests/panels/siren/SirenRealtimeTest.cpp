/*
 * Works the controls of both engine views and the echo strip through their sliders, clicks and
 * mouse events while audio blocks are rendered in between. Each control becomes a move that keeps
 * its own counter or held flag; a move runs unguarded and is followed by two guarded blocks. Three
 * rounds over the list give the knobs different positions and let momentary buttons be pressed,
 * released and pressed again. The totals for allocations, frees and locks must end at zero, with
 * sound heard on the way.
 */
#include "SirenPanelTestSupport.h"
#include "support/RealtimeGuard.h"

using namespace vxm::test;

// Every control of the panel driven on the message thread between blocks:
// the audio side allocates, frees and locks nothing.
TEST_F (SirenPanelTest, AudioThreadStaysRealtimeWhileEveryControlIsDriven)
{
    expand();
    std::size_t allocations = 0, frees = 0, locks = 0;
    const auto renderGuarded = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            // Created anew for each block and read before it goes out of scope, so only the
            // rendering is counted and not the move before it.
            RealtimeGuard realtime;
            harness.renderBlock();
            allocations += realtime.allocations();
            frees += realtime.frees();
            locks += realtime.locks();
        }
    };

    std::vector<std::function<void()>> moves;
    // The position is a proportion of the slider's travel, so skewed ranges are covered evenly:
    // 1/6, 2/6 and 3/6 over the three rounds. The synchronous notification makes the change
    // complete before the next block.
    for (auto* k : { panel->pitchKnob.get(), panel->rateKnob.get(), panel->depthKnob.get(), panel->toneKnob.get(),
                     panel->glideKnob.get(), panel->decayKnob.get(), panel->wobRateKnob.get(), panel->wobbleKnob.get(),
                     panel->delaySendKnob.get(), panel->reverbSendKnob.get(), panel->outputKnob.get(),
                     panel->echoStrip->timeKnob.get(), panel->echoStrip->feedbackKnob.get() })
        moves.push_back ([k, i = 0] () mutable
                         { k->slider.setValue (k->slider.proportionOfLengthToValue ((double) (++i % 7) / 6.0),
                                               juce::sendNotificationSync); });
    // The moves keep this plain pointer and those of the controls, so the panel must not be
    // rebuilt while the list is in use.
    auto* z = panel->transistorPanel.get();
    for (auto* k : { z->frequencyKnob.get(), z->depthKnob.get(), z->speedKnob.get(), z->toneKnob.get(), z->volumeKnob.get(),
                     z->chargeKnob.get(), z->fallKnob.get(), z->shapeKnob.get(), z->decayKnob.get(), z->driveKnob.get() })
        moves.push_back ([k, i = 0] () mutable
                         { k->slider.setValue (k->slider.proportionOfLengthToValue ((double) (++i % 5) / 4.0),
                                               juce::sendNotificationSync); });
    for (auto& b : panel->waveButtons)
        moves.push_back ([b = b.get()] { pressOn (*b); });
    for (auto& b : panel->lfoWaveButtons)
        moves.push_back ([b = b.get()] { pressOn (*b); });
    for (auto& c : z->routeCells)
        moves.push_back ([c = c.get()] { pressOn (*c); });
    for (auto* b : { &panel->modPitchButton, &panel->modAmpButton })
        moves.push_back ([b] { b->onClick(); });
    for (auto* b : { &panel->retrigButton, &panel->manualButton, &panel->delaySendButton, &panel->reverbSendButton,
                     &panel->holdButton, &panel->echoStrip->infButton, &panel->echoStrip->syncButton })
        moves.push_back ([b] { b->setToggleState (! b->getToggleState(), juce::sendNotificationSync); });
    moves.push_back ([this] { panel->echoStrip->modeSwitch.mouseDown (mouseOn (panel->echoStrip->modeSwitch)); });
    // Pressed in one round and released in the next, so the other moves in between run while the
    // button is held.
    for (auto* b : { &z->fastButton, &z->slowButton, &z->riseButton, &z->diveButton })
        moves.push_back ([b, z, held = false] () mutable
                         { held = ! held; if (held) pressOn (*b, z); else releaseOn (*b, z); });
    for (auto* b : { &panel->triggerButton, &panel->spinButton, &panel->bendButton })
        moves.push_back ([this, b, held = false] () mutable
                         { held = ! held; if (held) pressOn (*b, panel.get()); else releaseOn (*b, panel.get()); });
    // Two moves rather than one, so blocks are rendered on each engine after its switch.
    moves.push_back ([this] { panel->switchEngine (DubSirenSynth::engineVx2); });
    moves.push_back ([this] { panel->switchEngine (DubSirenSynth::engineVx1); });
    moves.push_back ([this] { panel->loadTransistorPreset (0); });
    // Called by hand to place the timer's work at a fixed point between blocks.
    moves.push_back ([this] { panel->timerCallback(); });

    pressOn (panel->triggerButton, panel.get());
    bool sounded = false;
    for (int round = 0; round < 3; ++round)
        for (auto& move : moves)
        {
            move();
            // Some moves close the gate; triggering again keeps the following blocks from being
            // silent.
            if (! synth().gate.load())
                synth().trigger();
            renderGuarded (2);
            sounded = sounded || synth().isSounding();
        }

    // Without sound the zero counts would say little about the voice code.
    EXPECT_TRUE (sounded);
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (frees, 0u);
    EXPECT_EQ (locks, 0u);
}
