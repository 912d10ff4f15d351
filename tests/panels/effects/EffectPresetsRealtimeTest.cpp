#include "panels/effects/DelayPanel.h"
#include "panels/effects/EffectPanelTestSupport.h"
#include "panels/effects/PresetTestSupport.h"
#include "panels/effects/ReverbPanel.h"
#include "support/EngineHarness.h"
#include "support/RealtimeRender.h"

#include <atomic>
#include <thread>

using namespace vxm::test;

namespace
{
// Renders the engine on its own thread, counting what the guard sees, while
// drive works the message thread; then checks the audio thread stayed clean.
void renderWhile (EngineHarness& h, const std::function<void (int round)>& drive, int rounds)
{
    const auto run = renderOnAudioThreadWhile (h, [&]
    {
        for (int round = 0; round < rounds; ++round)
        {
            drive (round);
            pump (10);
        }
    });
    expectAudioThreadClean (run);
    EXPECT_TRUE (run.finite);
}

juce::File put (const juce::String& name, const juce::String& xml)
{
    return writeText (vxm::presetFolder().getChildFile (name), xml);
}
} // namespace

using EffectPresetsRealtime = LookTest;

// Rows, INIT, saved and loaded files (hostile ones too) applied on the message
// thread while the engine renders: the audio thread neither allocates, frees
// nor locks, and nothing it plays turns non-finite.
TEST_F (EffectPresetsRealtime, AudioThreadStaysCleanWhilePresetsAndFilesApply)
{
    TempHome home;
    EngineHarness h (48000.0, 256);
    auto& e = *h;
    DelayPanel delayPanel (e.mainDelay, e.bpmSync);
    ReverbPanel reverbPanel (e.reverb);
    e.reverb.deck1SendOn.store (true);
    e.mainDelay.send1.store (true);

    const juce::File reverbFiles[] = {
        put ("r1.vxverb", "<ReverbPreset room=\"50\" damp=\"-9\" wet=\"50\" width=\"nan\" dispersion=\"inf\" "
                          "dwell=\"3\" outFiltEnabled=\"1\" outFiltHighPass=\"1\" outFiltCutoff=\"1e9\" "
                          "outFiltResonance=\"0\"/>"),
        put ("r2.vxverb", "<reverbpreset outFiltEnabled=\"1\" outFiltCutoff=\"-5\" outFiltResonance=\"nan\"/>"),
        put ("r3.vxverb", "<ReverbPreset/>"),
    };
    const juce::File delayFiles[] = {
        put ("d1.vxdelay", "<DelayPreset delayMs=\"1e12\" feedback=\"inf\" mix=\"99\" output=\"-inf\" hpFreq=\"0\" "
                           "tapeLPFreq=\"1e9\" saturation=\"nan\" sandHOn=\"1\" sandHDepth=\"1e9\" division=\"-4\"/>"),
        put ("d2.vxdelay", "<DelayPreset delayMs=\"0\" feedback=\"-3\" flutterDepth=\"9\" wowDepth=\"9\"/>"),
        put ("d3.vxdelay", "<DelayPreset/>"),
    };
    juce::Array<juce::File> none;

    renderWhile (h, [&] (int round)
    {
        delayPanel.stepPreset (round % 2 == 0 ? 1 : -1);
        reverbPanel.stepPreset (1);
        delayPanel.handlePresetMenuResult (800 + round % 12, none);
        reverbPanel.handlePresetMenuResult (10 + round % 5, none);
        reverbPanel.readPresetFile (reverbFiles[round % 3]);
        reverbPanel.readSavedPreset (reverbFiles[(round + 1) % 3]);
        delayPanel.readPresetFile (delayFiles[round % 3]);
        delayPanel.readSavedPreset (delayFiles[(round + 1) % 3]);
        if (round % 4 == 0)
        {
            reverbPanel.resetToInit();
            delayPanel.resetToInit();
            reverbPanel.handlePresetMenuResult (3, none);
            delayPanel.handlePresetMenuResult (3, none);
        }
        if (round % 5 == 0)
        {
            reverbPanel.writePresetFile (vxm::presetFolder().getChildFile ("saved.vxverb"));
            delayPanel.writePresetFile (vxm::presetFolder().getChildFile ("saved.vxdelay"));
        }
        // Whatever was applied, the fields the audio thread reads are in range.
        EXPECT_LE (e.reverb.wetLevel.load(), 1.0f);
        EXPECT_LE (e.reverb.roomSize.load(), 1.0f);
        EXPECT_LE (e.mainDelay.feedback.load(), 1.15f);
        EXPECT_LE (e.mainDelay.delayMs.load(), 2000.0f);
        EXPECT_TRUE (std::isfinite (e.mainDelay.saturation.load()));
    }, 40);

    EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
}
