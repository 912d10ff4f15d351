/*
 * Checks a panel of master gain, limiter controls and output meters against a real engine in a
 * harness. Control tests click buttons or move knobs and then read the engine's atomics; refresh
 * and meter tests go the other way, storing engine values and then calling refreshFromEngine or
 * timerCallback on the panel. The fixture stops the panel's timer, so a meter advances just when a
 * test calls the tick itself. Knob changes sent synchronously can be checked at once, but those
 * made by the reset button arrive through the message queue, which has to be pumped first.
 */
#include "panels/mixer/MasterLimiterPanel.h"
#include "panels/mixer/MixerTestSupport.h"
#include "support/EngineHarness.h"

#include <cmath>
#include <functional>

using namespace vxm::test;

namespace
{
// Fixture holding one engine and one panel built on it. The members are public because the lambdas
// in the knob test reach engine() and limiter() through a plain MasterLimiterPanelTest reference,
// which protected access would refuse.
class MasterLimiterPanelTest : public LookTest
{
public:
    MasterLimiterPanelTest()
    {
        panel = std::make_unique<MasterLimiterPanel> (*harness);
        // A running timer would also fire while pumpMessages runs the queue, adding ticks that the
        // test did not count.
        panel->stopTimer();   // meter ticks come from the test
    }

    AudioEngine& engine() { return *harness; }
    MasterLimiter& limiter() { return harness->limiter; }
    bool anyModeLit() const
    {
        return panel->softButton.getToggleState() || panel->mediumButton.getToggleState()
            || panel->hardButton.getToggleState();
    }
    // Compares the four limiter values that the modes and RESET end up writing, including the
    // coefficient derived from the release time.
    void expectLimiter (float ceiling, float attack, float release)
    {
        EXPECT_FLOAT_EQ (limiter().ceiling.load(), ceiling);
        EXPECT_FLOAT_EQ (limiter().attackMs.load(), attack);
        EXPECT_FLOAT_EQ (limiter().releaseMs.load(), release);
        // The 48000 must stay equal to the harness's sample rate. A release of 400 ms is 19200
        // samples, so the coefficient is exp(-1/19200), about 0.99995.
        EXPECT_FLOAT_EQ (limiter().releaseCoef.load(), (float) std::exp (-1.0 / (release * 48000.0 * 0.001)));
    }

    // Declared before the panel so that it is destroyed after it; the panel is built on this
    // engine and must not outlive it.
    EngineHarness harness { 48000.0, 256 };
    std::unique_ptr<MasterLimiterPanel> panel;
};
} // namespace

TEST_F (MasterLimiterPanelTest, BuiltFromTheEngineWithTheirIdsAndLearnIds)
{
    auto& p = *panel;
    EXPECT_EQ (p.getWidth(), 480);
    EXPECT_EQ (p.getHeight(), 600);
    EXPECT_DOUBLE_EQ (p.masterSlider.getValue(), (double) engine().masterVolume.load());
    EXPECT_NEAR (p.ceilingSlider.getValue(), limiter().ceiling.load(), 1e-6);
    EXPECT_NEAR (p.attackSlider.getValue(), limiter().attackMs.load(), 1e-6);
    EXPECT_NEAR (p.releaseSlider.getValue(), limiter().releaseMs.load(), 1e-6);
    EXPECT_EQ (p.limiterButton.getToggleState(), limiter().enabled.load());
    // The engine's starting values are not those of a mode, so a new panel lights none.
    EXPECT_FALSE (anyModeLit());

    const std::pair<juce::Component*, const char*> learn[] {
        { &p.masterSlider, "master_gain" },    { &p.ceilingSlider, "limiter_ceiling" },
        { &p.attackSlider, "limiter_attack" }, { &p.releaseSlider, "limiter_release" },
        { &p.limiterButton, "limiter_on" },    { &p.softButton, "limiter_soft" },
        { &p.mediumButton, "limiter_medium" }, { &p.hardButton, "limiter_hard" },
    };
    for (const auto& [c, id] : learn)
        EXPECT_EQ (c->getProperties()["midiParam"].toString(), id);
    // Asks whether the property exists, since toString would give the same empty text for a
    // missing one.
    EXPECT_FALSE (p.resetButton.getProperties().contains ("midiParam"));

    EXPECT_EQ (p.limiterButton.getComponentID(), "lim_enable");
    EXPECT_EQ (p.softButton.getComponentID(), "lim_soft");
    EXPECT_EQ (p.mediumButton.getComponentID(), "lim_medium");
    EXPECT_EQ (p.hardButton.getComponentID(), "lim_hard");
    for (auto* b : { &p.resetButton, &p.limiterButton, &p.softButton, &p.mediumButton, &p.hardButton })
    {
        EXPECT_TRUE (b->getTriggeredOnMouseDown());
        EXPECT_FALSE (b->getWantsKeyboardFocus());
    }
    for (auto* k : { &p.masterSlider, &p.ceilingSlider, &p.attackSlider, &p.releaseSlider })
        EXPECT_EQ (k->getComponentID(), "dots");
    // Half of the knob's travel gives 2 ms here and 100 ms on the release knob, which pins the
    // skew of both scales.
    EXPECT_NEAR (p.attackSlider.proportionOfLengthToValue (0.5), 2.0, 1e-6);
    EXPECT_NEAR (p.releaseSlider.proportionOfLengthToValue (0.5), 100.0, 1e-6);
}

TEST_F (MasterLimiterPanelTest, ModesWriteTheirValuesAndALitModeClickChangesNothing)
{
    struct Case
    {
        // A pointer to member, bound to the fixture's panel inside the loop.
        juce::TextButton MasterLimiterPanel::*button;
        float ceiling, attack, release;
        const char* ceilingText;
        const char* releaseText;
    };
    // The ceilings are linear gains and the texts are their decibels: 20 * log10(0.944) is -0.5,
    // 0.891 gives -1.0 and 0.794 gives -2.0.
    const Case cases[] {
        { &MasterLimiterPanel::softButton, 0.944f, 10.0f, 400.0f, "-0.5 dB", "400 ms" },
        { &MasterLimiterPanel::mediumButton, 0.891f, 3.0f, 200.0f, "-1.0 dB", "200 ms" },
        { &MasterLimiterPanel::hardButton, 0.794f, 0.5f, 60.0f, "-2.0 dB", "60 ms" },
    };
    for (const auto& c : cases)
    {
        auto& b = (*panel).*c.button;
        SCOPED_TRACE (b.getButtonText());
        click (b);
        EXPECT_TRUE (b.getToggleState());
        // Counting the lit buttons shows that lighting one mode puts out the one lit by the
        // previous row.
        int lit = 0;
        for (auto* other : { &panel->softButton, &panel->mediumButton, &panel->hardButton })
            lit += other->getToggleState() ? 1 : 0;
        EXPECT_EQ (lit, 1);
        expectLimiter (c.ceiling, c.attack, c.release);
        EXPECT_EQ (panel->ceilingSlider.getTextFromValue (panel->ceilingSlider.getValue()), c.ceilingText);
        EXPECT_EQ (panel->releaseSlider.getTextFromValue (panel->releaseSlider.getValue()), c.releaseText);

        // Clicked again while lit: stays lit, nothing is applied again.
        limiter().ceiling.store (0.7f);
        // 0.7 is not a ceiling of any row, so it survives only if this click does not write the
        // mode's ceiling again.
        click (b);
        EXPECT_TRUE (b.getToggleState());
        EXPECT_FLOAT_EQ (limiter().ceiling.load(), 0.7f);

        // The registry's press of a lit mode changes nothing either.
        b.setToggleState (true, juce::sendNotification);
        EXPECT_FLOAT_EQ (limiter().ceiling.load(), 0.7f);
    }

    // The registry's press of an unlit mode applies it like a click.
    panel->softButton.setToggleState (true, juce::sendNotification);
    // The loop left HARD lit and the ceiling at 0.7, so SOFT is unlit before this press and all
    // its values have to be written.
    expectLimiter (0.944f, 10.0f, 400.0f);
    EXPECT_FALSE (panel->hardButton.getToggleState());
}

TEST_F (MasterLimiterPanelTest, LimiterKnobsUnlightTheModesMasterDoesNot)
{
    struct Case
    {
        MasterLimiterPanel::Knob MasterLimiterPanel::*knob;
        double value;
        bool unlights;
        // Reads back the engine value that the row's knob should have written.
        std::function<float (MasterLimiterPanelTest&)> written;
    };
    const Case cases[] {
        { &MasterLimiterPanel::masterSlider, 0.5, false, [] (auto& t) { return t.engine().masterVolume.load(); } },
        { &MasterLimiterPanel::ceilingSlider, 0.9, true, [] (auto& t) { return t.limiter().ceiling.load(); } },
        { &MasterLimiterPanel::attackSlider, 7.0, true, [] (auto& t) { return t.limiter().attackMs.load(); } },
        { &MasterLimiterPanel::releaseSlider, 333.0, true, [] (auto& t) { return t.limiter().releaseMs.load(); } },
    };
    for (const auto& c : cases)
    {
        // Clicks a mode that is not lit, so there is always a fresh one to put out. The first row
        // lights MEDIUM and the master knob leaves it lit, so the second row clicks SOFT; the
        // ceiling knob puts that out, and the last two rows click MEDIUM again.
        click (panel->mediumButton.getToggleState() ? panel->softButton : panel->mediumButton);
        ASSERT_TRUE (anyModeLit());
        ((*panel).*c.knob).setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (anyModeLit(), ! c.unlights) << c.value;
        EXPECT_FLOAT_EQ (c.written (*this), (float) c.value);
    }
    // The release row runs last, so 333 ms is still in force: 15984 samples at 48 kHz.
    EXPECT_FLOAT_EQ (limiter().releaseCoef.load(), (float) std::exp (-1.0 / (333.0 * 48000.0 * 0.001)));

    // Two clicks cover both directions, and comparing engine with button makes the starting state
    // irrelevant.
    click (panel->limiterButton);
    EXPECT_EQ (limiter().enabled.load(), panel->limiterButton.getToggleState());
    click (panel->limiterButton);
    EXPECT_EQ (limiter().enabled.load(), panel->limiterButton.getToggleState());
}

TEST_F (MasterLimiterPanelTest, ResetWritesOnlyTheKnobsThatMove)
{
    click (panel->hardButton);
    // Moves the knob without telling the panel, so the engine still holds HARD's 0.794 until the
    // next line replaces it. RESET then finds this knob in place, while attack goes from 0.5 to 1
    // and release from 60 to 200.
    panel->ceilingSlider.setValue (0.977, juce::dontSendNotification);
    limiter().ceiling.store (0.6f);   // the knob already shows the reset value
    click (panel->resetButton);
    // The mode goes dark at once, before the knobs' reports have been delivered.
    EXPECT_FALSE (anyModeLit());
    pumpMessages (100);   // the knobs report asynchronously
    EXPECT_FLOAT_EQ (limiter().ceiling.load(), 0.6f) << "not written again";
    EXPECT_FLOAT_EQ (limiter().attackMs.load(), 1.0f);
    EXPECT_FLOAT_EQ (limiter().releaseMs.load(), 200.0f);
    EXPECT_NEAR (panel->ceilingSlider.getValue(), 0.977, 1e-9);

    // From a mode, RESET writes all three.
    click (panel->softButton);
    // SOFT's 0.944, 10 and 400 all differ from the reset values, so all three knobs move. MEDIUM
    // would not do here, as its release is already 200.
    click (panel->resetButton);
    pumpMessages (100);
    expectLimiter (0.977f, 1.0f, 200.0f);
    EXPECT_FALSE (anyModeLit());
}

TEST_F (MasterLimiterPanelTest, RefreshFromEngineShowsWhatRunsAndLightsOnlyTheModeInForce)
{
    click (panel->softButton);
    // Puts the knob out of step with the engine, so the 1.0 expected below can only come from the
    // refresh.
    panel->masterSlider.setValue (0.25, juce::dontSendNotification);
    limiter().ceiling.store (0.8f);
    limiter().setAttackMs (20.0f);
    limiter().setReleaseMs (500.0f);
    limiter().enabled.store (false);
    engine().masterVolume.store (1.0f);
    panel->refreshFromEngine();
    // The float 0.8 widened to double is not exactly 0.8, hence the tolerance; the master's 1.0 is
    // exact in both types.
    EXPECT_NEAR (panel->ceilingSlider.getValue(), 0.8, 1e-6);
    EXPECT_NEAR (panel->attackSlider.getValue(), 20.0, 1e-6);
    EXPECT_NEAR (panel->releaseSlider.getValue(), 500.0, 1e-6);
    EXPECT_FALSE (panel->limiterButton.getToggleState());
    EXPECT_FALSE (anyModeLit()) << "SOFT no longer runs";
    EXPECT_DOUBLE_EQ (panel->masterSlider.getValue(), 1.0);
    EXPECT_EQ (panel->limiterButton.getButtonText(), "LIMITER");

    // A mode lights when all three of its values run, exactly; a panel built
    // then lights it too.
    struct Case
    {
        float ceiling, attack, release;
        // Null means that no mode may be lit.
        juce::TextButton* lit;
    };
    // The first two rows match a mode fully. Each of the last three misses one by a single value:
    // HARD's ceiling by 0.0001, HARD's attack by 0.1 ms, SOFT's release by 1 ms.
    const Case cases[] {
        { 0.891f, 3.0f, 200.0f, &panel->mediumButton },
        { 0.794f, 0.5f, 60.0f, &panel->hardButton },
        { 0.7941f, 0.5f, 60.0f, nullptr },
        { 0.794f, 0.6f, 60.0f, nullptr },
        { 0.944f, 10.0f, 401.0f, nullptr },
    };
    for (const auto& c : cases)
    {
        limiter().ceiling.store (c.ceiling);
        limiter().setAttackMs (c.attack);
        limiter().setReleaseMs (c.release);
        // The same panel serves all rows, so the third also shows that a refresh puts out the HARD
        // button lit by the second.
        panel->refreshFromEngine();
        for (auto* b : { &panel->softButton, &panel->mediumButton, &panel->hardButton })
            EXPECT_EQ (b->getToggleState(), b == c.lit) << b->getButtonText() << " at " << c.ceiling;
        MasterLimiterPanel built (engine());
        EXPECT_EQ (built.hardButton.getToggleState(), c.lit == &panel->hardButton) << c.ceiling;
        EXPECT_EQ (built.mediumButton.getToggleState(), c.lit == &panel->mediumButton) << c.ceiling;
    }
}

TEST_F (MasterLimiterPanelTest, ValueTexts)
{
    EXPECT_EQ (MasterLimiterPanel::masterText (0.0), "-inf dB");
    // 20 * log10(0.0001) is -80, so "-inf" is not yet used at this small gain.
    EXPECT_EQ (MasterLimiterPanel::masterText (0.0001), "-80.0 dB");
    EXPECT_EQ (MasterLimiterPanel::masterText (1.0), "0.0 dB");
    EXPECT_EQ (MasterLimiterPanel::masterText (0.5), "-6.0 dB");
    EXPECT_EQ (MasterLimiterPanel::ceilingText (0.977), "-0.2 dB");
    EXPECT_EQ (MasterLimiterPanel::attackText (0.5), "0.5 ms");
    // The release text drops the fraction instead of rounding to 61.
    EXPECT_EQ (MasterLimiterPanel::releaseText (60.9), "60 ms");

    // Typed text is taken as linear gain, not decibels: 0.5 reaches the engine as it stands and
    // the box then shows it as -6.0 dB.
    typeInto (panel->masterSlider, "0.5");
    EXPECT_FLOAT_EQ (engine().masterVolume.load(), 0.5f);
    EXPECT_EQ (valueBoxOf (panel->masterSlider)->getText(), "-6.0 dB");
}

TEST_F (MasterLimiterPanelTest, LayoutAtItsBuiltSizeAndBelow412)
{
    auto& p = *panel;
    p.resized();
    EXPECT_EQ (p.limiterButton.getBounds(), juce::Rectangle<int> (156, 28, 110, 30));
    EXPECT_EQ (p.resetButton.getBounds(), juce::Rectangle<int> (402, 28, 64, 30));
    // Three buttons of 98 with gaps of 8 fill the 310 pixels from x 156 to 466, the right edge
    // that RESET shares.
    EXPECT_EQ (p.softButton.getBounds(), juce::Rectangle<int> (156, 76, 98, 30));
    EXPECT_EQ (p.mediumButton.getBounds(), juce::Rectangle<int> (262, 76, 98, 30));
    EXPECT_EQ (p.hardButton.getBounds(), juce::Rectangle<int> (368, 76, 98, 30));
    EXPECT_EQ (p.ceilingLabel.getBounds(), juce::Rectangle<int> (156, 132, 103, 14));
    // The 310 pixels split into three columns of 103. A 64 wide knob is centred in its column by
    // (103 - 64) / 2 = 19, and the 72 wide release screen below by 15.
    EXPECT_EQ (p.attackSlider.getBounds(), juce::Rectangle<int> (156 + 103 + 19, 148, 64, 78));
    EXPECT_EQ (p.releaseScreen, juce::Rectangle<int> (156 + 206 + 15, 208, 72, 18));
    EXPECT_EQ (p.masterLabel.getBounds(), juce::Rectangle<int> (156, 65 + 236, 310, 16));
    // The top offset of 65 is (600 - 169 - 300) / 2 rounded down, the same sum as in the short
    // panel case below.
    EXPECT_EQ (p.masterSlider.getBounds(), juce::Rectangle<int> (156 + (310 - 169) / 2, 65 + 254, 169, 189));
    EXPECT_EQ (p.masterKnobArea, p.masterSlider.getBounds());
    EXPECT_EQ (p.dividerY, 263);

    p.setSize (480, 300);
    EXPECT_EQ (p.masterSlider.getWidth(), 108);
    EXPECT_EQ (p.masterSlider.getHeight(), 128);
    // Below 412 the layout computes as if the height were 412: (412 - 108 - 300) / 2 is 2, so the
    // knob starts at 256. The real height of 300 would make that offset negative.
    EXPECT_EQ (p.masterSlider.getY(), (412 - 108 - 300) / 2 + 254);
}

TEST_F (MasterLimiterPanelTest, MetersPeakHoldAndReadouts)
{
    auto& p = *panel;
    engine().outputLevelLeft.store (0.5f);
    engine().outputLevelRight.store (0.25f);
    p.timerCallback();
    EXPECT_FLOAT_EQ (p.outLevelLeft, 0.5f);
    EXPECT_FLOAT_EQ (p.outHoldLeft, 0.5f);
    EXPECT_EQ (p.outHoldTicksLeft, 30);

    engine().outputLevelLeft.store (0.0f);
    engine().outputLevelRight.store (0.0f);
    p.timerCallback();
    // A level rises to its input in one tick but falls by 15 % a tick: 0.5 * 0.85 is 0.425.
    EXPECT_FLOAT_EQ (p.outLevelLeft, 0.425f);
    EXPECT_FLOAT_EQ (p.outHoldLeft, 0.5f) << "held";
    // With the silent tick above, these make 29 of the 30 hold ticks. The next one is the
    // thirtieth, and there the hold drops to 0.5 * 0.95.
    for (int i = 0; i < 28; ++i)
        p.timerCallback();
    EXPECT_FLOAT_EQ (p.outHoldLeft, 0.5f) << "held about a second";
    p.timerCallback();
    EXPECT_FLOAT_EQ (p.outHoldLeft, 0.475f) << "then falls 5 % a tick";

    // 6 dB of steady reduction lights a third of the GR segments.
    limiter().gainReduction.store (1.0f - std::pow (10.0f, -6.0f / 20.0f));
    // The stored reduction is the lost part of the gain, about 0.499 for 6 dB. Five ticks must
    // bring the meter to within 0.0001 of its resting place.
    for (int i = 0; i < 5; ++i)
        p.timerCallback();
    EXPECT_NEAR (p.grMeterLevel, 1.0f / 3.0f, 1e-4f);

    // Peak readout colours.
    EXPECT_EQ (MasterLimiterPanel::peakText (0.0f), "-inf dB");
    EXPECT_EQ (MasterLimiterPanel::peakColour (0.0f), juce::Colour (vxm::look::palette.green));
    EXPECT_EQ (MasterLimiterPanel::peakColour (0.5f), juce::Colour (vxm::look::palette.green));
    // 0.5 is -6.02 dB and 0.502 is -5.99 dB, so the change from green lies between them. The next
    // value, 0.9441, is just above -0.5 dB and already has the top colour.
    EXPECT_EQ (MasterLimiterPanel::peakColour (0.502f), juce::Colour (0xffeebb44));
    EXPECT_EQ (MasterLimiterPanel::peakColour (0.9441f), juce::Colour (0xffff4030));
    EXPECT_EQ (MasterLimiterPanel::peakColour (1.5f), juce::Colour (0xffff4030));

    // Meter geometry at 600 high: 63 segments; a short panel keeps 40, a tall one at most 96.
    EXPECT_EQ (MasterLimiterPanel::meterGeometry (600).segments, 63);
    EXPECT_EQ (MasterLimiterPanel::meterGeometry (300).segments, 40);
    EXPECT_EQ (MasterLimiterPanel::meterGeometry (2000).segments, 96);
}

TEST_F (MasterLimiterPanelTest, TheMeterStripRepaintsOnlyWhenItsPictureChanges)
{
    auto& p = *panel;
    p.timerCallback();
    // The count is taken after one tick, because the first may repaint to show the starting state.
    const int first = p.meterRepaints;
    for (int i = 0; i < 20; ++i)
        p.timerCallback();
    EXPECT_EQ (p.meterRepaints, first) << "silence: nothing moves";
    engine().outputLevelLeft.store (0.8f);
    p.timerCallback();
    // Level and peak hold both jump in this tick, yet the strip repaints once.
    EXPECT_EQ (p.meterRepaints, first + 1);
}
