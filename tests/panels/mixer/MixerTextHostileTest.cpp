#include "panels/mixer/CrossoverPanel.h"
#include "panels/mixer/MasterLimiterPanel.h"
#include "panels/mixer/MixerTestSupport.h"
#include "support/EngineHarness.h"

#include <cmath>

using namespace vxm::test;

namespace
{
class HostileMixerText : public LookTest
{
protected:
    EngineHarness harness { 48000.0, 256 };
};
} // namespace

// Split texts without a finite leading number read as 0, so the lowest split:
// NaN or infinity never reach the filters.
TEST_F (HostileMixerText, SplitTextsNeverReachTheFiltersAsNonNumbers)
{
    auto& xover = harness->crossover;
    CrossoverPanel panel (xover);
    const char* texts[] { "nan", "NaN", "-nan", "inf", "-inf", "infinity", "1e999", "-1e999", "", "   ", "abc",
                          "\x01\x02", "--5", "+-3", ".", "e5", "0x1F", "\xe2\x80\x93" "5" };
    int k = 0;
    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        panel.splitFields[(size_t) k].setText ("1000", juce::sendNotificationSync);
        panel.splitFields[(size_t) k].setText (juce::String (juce::CharPointer_UTF8 (text)), juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (xover.splitHz[(size_t) k], 20.0f);
        EXPECT_EQ (panel.splitFields[(size_t) k].getText(), "20");
        k = (k + 1) % 3;
    }

    // A long run of digits is a finite number: held to the top.
    panel.splitFields[0].setText (juce::String::repeatedString ("9", 300), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (xover.splitHz[0], 20000.0f);

    // The mix still sounds.
    const auto& out = harness.renderBlock();
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
}

// Typed knob values are plain numbers: text that is none leaves the knob and
// the engine as they were; numbers are held to the knob's range.
TEST_F (HostileMixerText, TypedLimiterValuesThatAreNoNumbersChangeNothing)
{
    auto& e = *harness;
    MasterLimiterPanel panel (e);
    panel.stopTimer();

    struct Knob
    {
        juce::Slider& slider;
        std::atomic<float>& field;
        double start;
        float floor;   // where "-6" lands
    };
    const Knob knobs[] {
        { panel.masterSlider, e.masterVolume, 0.8, 0.0f },
        { panel.ceilingSlider, e.limiter.ceiling, 0.9, 0.5f },
        { panel.attackSlider, e.limiter.attackMs, 5.0, 0.1f },
        { panel.releaseSlider, e.limiter.releaseMs, 300.0, 10.0f },
    };
    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.slider.getProperties()["midiParam"].toString());
        k.slider.setValue (k.start, juce::sendNotificationSync);
        const float before = k.field.load();
        for (const auto* text : { "nan", "x", "inf", "-inf", "NaN dB", "1e999", "", "dB", "\xe2\x88\x9e" })
        {
            typeInto (k.slider, juce::String (juce::CharPointer_UTF8 (text)));
            EXPECT_DOUBLE_EQ (k.slider.getValue(), k.start) << text;
            EXPECT_FLOAT_EQ (k.field.load(), before) << text;
        }
        typeInto (k.slider, "-6");
        EXPECT_FLOAT_EQ (k.field.load(), k.floor);
        EXPECT_TRUE (std::isfinite (e.limiter.releaseCoef.load()));
    }

    // A value with its unit reads as the number.
    typeInto (panel.releaseSlider, "250 ms");
    EXPECT_FLOAT_EQ (e.limiter.releaseMs.load(), 250.0f);
}
