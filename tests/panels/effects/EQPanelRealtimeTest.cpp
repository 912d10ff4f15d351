/*
 * Drives an EQPanel bound to the harness engine's EQ through six rounds of control changes,
 * rendering a 256-sample block between them. The controls sweep across their ranges and also take
 * unreadable text and a zero Q written straight into the processor. The render step applies the
 * pending coefficients before it processes, so each block picks up what the panel has just staged.
 */
#include "panels/effects/EQPanelTestSupport.h"
#include "support/EngineHarness.h"
#include "support/RealtimeGuard.h"

using namespace vxm::test;

// The panel on the engine's own EQ: every control driven on the message
// thread between blocks, and the audio callback neither allocates, frees
// nor locks while it takes the staged bands.
TEST_F (EQPanelTest, AudioThreadStaysFreeOfAllocationsWhileEveryControlMoves)
{
    // The panel's side runs where the program runs it: on the message thread.
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    EngineHarness h (48000.0, 256);
    EQPanel onEngine (h->eq);
    onEngine.setSize (812, 240);
    onEngine.addToDesktop (0);
    onEngine.setVisible (true);
    onEngine.expanded = true;
    std::vector<std::pair<int, float>> trims;
    trims.reserve (4096);
    onEngine.onTrimChanged = [&] (int k, float dB) { trims.emplace_back (k, dB); };

    const auto source = makeNoise (256, 0.3f);
    juce::AudioBuffer<float> noise (2, 256);
    bool finite = true;
    std::size_t allocations = 0, frees = 0, locks = 0;
    int step = 0;

    const auto render = [&]
    {
        // The EQ processes in place, so the source noise is copied in again for each block;
        // otherwise it would keep filtering its own output.
        for (int ch = 0; ch < 2; ++ch)
            noise.copyFrom (ch, 0, source, ch, 0, 256);
        {
            // The guard covers this scope alone, so the input copy, the finite check and the
            // panel's own work are not counted. Its counts are read before it is destroyed.
            RealtimeGuard guard;
            h.renderBlock();
            h->eq.applyPendingCoefficients (false);
            h->eq.process (noise.getArrayOfWritePointers(), 2, 0, 256);
            allocations += guard.allocations();
            frees += guard.frees();
            locks += guard.locks();
        }
        finite = finite && ! hasNonFinite (noise);
        ++step;
    };

    for (int round = 0; round < 6; ++round)
    {
        // t runs 0, 0.2 and so on to 1, so a trim goes -12, -7.2, -2.4, 2.4, 7.2, 12 and changes
        // in every round.
        const double t = round / 5.0;
        for (int i = 0; i < 8; ++i)
        {
            auto& b = onEngine.bands[(size_t) i];
            b.gainSlider.setValue (-12.0 + 24.0 * t, juce::sendNotificationSync);
            render();
            b.freqSlider.setValue (b.freqSlider.proportionOfLengthToValue (t), juce::sendNotificationSync);
            render();
            b.qSlider.setValue (0.1 + 9.9 * t, juce::sendNotificationSync);
            render();
            clickButton (b.onButton);
            render();
            typeInto (b.gainValueLabel, juce::String (6.0 - 12.0 * t));
            render();
            typeInto (b.freqValueLabel, "abc");
            render();
            typeInto (b.qValueLabel, "nan");
            render();
        }
        for (int j = 0; j < 31; ++j)
        {
            onEngine.graphicSliders[(size_t) j]->setValue (12.0 - 24.0 * t, juce::sendNotificationSync);
            render();
            typeInto (*onEngine.graphicValueLabels[(size_t) j], juce::String (-3.0 * t));
            render();
        }
        for (auto& trim : onEngine.trimKnobs)
        {
            trim->slider.setValue (-12.0 + 24.0 * t, juce::sendNotificationSync);
            render();
        }
        clickButton (onEngine.powerButton);
        render();
        onEngine.modeSwitch.mouseDown (mouseAt (onEngine.modeSwitch, { 4.0f, 4.0f }));
        render();
        clickButton (round % 2 == 0 ? onEngine.graphicButton : onEngine.parametricButton);
        render();
        onEngine.mouseDown (mouseAt (onEngine, { (float) onEngine.getWidth() - 20.0f, 10.0f }));
        render();
        onEngine.expanded = true;
        h->eq.bands[3].q = 0.0f;
        onEngine.updateFromProcessor();
        render();
    }

    // One round renders 8 * 7 + 31 * 2 + 4 + 5 = 127 blocks, so six rounds give 762.
    EXPECT_GT (step, 700);
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (frees, 0u);
    EXPECT_EQ (locks, 0u);
    EXPECT_TRUE (finite);
    // Four knobs over six rounds, one report for each move.
    EXPECT_EQ (trims.size(), 24u);
}
