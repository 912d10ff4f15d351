/*
 * Works the input panel hard while the engine renders on another thread, and also paints it to
 * image files. In the first test every round sweeps dials, presses buttons, ticks the timer and
 * now and then swaps the device; the finished run is judged afterwards. The second test builds a
 * fresh panel for each theme and writes one picture per mode.
 */
#include "panels/mixer/ExtInputPanelTestSupport.h"
#include "support/RealtimeRender.h"

using namespace vxm::test;

using ExtInputPanelRealtime = InputPanelTest;

// The engine renders on its own thread while the message thread works every
// control of the panel, opens and closes the fake interface and lets the
// panel's timer run: the audio thread neither allocates, frees nor locks.
TEST_F (ExtInputPanelRealtime, AudioThreadStaysCleanWhileEveryControlIsDriven)
{
    auto& p = panel();
    p.setMode (0);
    const auto tone = makeSine (440.0, 48000.0, 4096, 0.4f);
    juce::AudioBuffer<float> eight (8, tone.getNumSamples());
    for (int ch = 0; ch < 8; ++ch)
        eight.copyFrom (ch, 0, tone, 0, 0, tone.getNumSamples());

    const auto run = renderOnAudioThreadWhile (h, [&]
    {
        chooseDevice ("Fake Eight");
        const auto sweep = [] (juce::Slider& s, double t)
        {
            s.setValue (s.getMinimum() + (s.getMaximum() - s.getMinimum()) * t, juce::sendNotificationSync);
        };
        for (int round = 0; round < 30; ++round)
        {
            // Steps through 0, 1/6 and so on up to 1, then starts over, so both ends of each range
            // are reached: round 6 gives 1 and round 7 gives 0.
            const double t = (round % 7) / 6.0;
            for (auto* s : { &p.micGainSlider, &p.gateThresholdSlider, &p.hpfSlider, &p.line1GainSlider,
                             &p.line2GainSlider })
                sweep (*s, t);
            for (auto* k : { p.echoTimeKnob.get(), p.echoFeedbackKnob.get(), p.echoLevelKnob.get(),
                             p.reverbLevelKnob.get() })
                sweep (k->slider, 1.0 - t);
            // Even rounds press all eleven buttons, odd rounds only INF and TAP.
            for (auto* b : { &p.micOnButton, &p.muteButton, &p.gateButton, &p.hpfButton, &p.fbKillButton,
                             &p.fbLowButton, &p.fbHighButton, &p.infButton, &p.delayButton, &p.reverbButton,
                             &p.tapButton })
                if (round % 2 == 0 || b == &p.infButton || b == &p.tapButton)
                    pressButton (*b);
            if (! h->inputs.micOn.load())
                pressButton (p.micOnButton);
            tick();
            pressButton (p.line1OnButton);
            pressButton (p.line2OnButton);
            // Rounds 0, 10 and 20 pick the stereo interface, rounds 5, 15 and 25 the eight-channel
            // one.
            if (round % 5 == 0)
                chooseDevice (round % 10 == 0 ? "Fake Stereo" : "Fake Eight");
            p.micChannelBox.setSelectedId (1 + round % 2, juce::sendNotificationSync);
            if (type.current != nullptr)
                type.current->deliver (eight, 0, 512);
            clockMs += 40.0;
            tick();
            pumpFor (5);
        }
        // A press toggles, so only lit buttons are pressed: the run ends with all three inputs
        // off.
        for (auto* b : { &p.micOnButton, &p.line1OnButton, &p.line2OnButton })
            if (b->getToggleState())
                pressButton (*b);
    });
    expectAudioThreadClean (run);
    EXPECT_TRUE (run.finite);
}

// The panel in both modes for a person to look at, without the window.
TEST_F (ExtInputPanelRealtime, PanelPictures)
{
    const std::pair<int, const char*> themes[] = { { UiTheme::defaultDark, "dark" },
                                                   { UiTheme::creamWhite, "cream" } };
    for (auto [theme, name] : themes)
    {
        HalvaneLookAndFeel::setTheme (theme);
        // The old panel has to go first, so that panel() builds a new one under the theme just
        // set.
        panelPtr.reset();
        auto& p = panel();
        for (int mode : { 0, 1, 2 })
        {
            // Mode 0 puts two sections side by side and needs the width; mode 2 stacks two line
            // cards and needs the height.
            p.setSize (mode == 0 ? 700 : 300, mode == 2 ? 820 : 720);
            p.setMode (mode);
            tick();
            writePng (p.createComponentSnapshot (p.getLocalBounds()), inputImageFolder(),
                      juce::String ("ext-input-mode") + juce::String (mode) + "-no-device-" + name);
        }
    }
}
