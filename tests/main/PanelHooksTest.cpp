/*
 * Drives the callbacks that the main window gives its side panels and checks what each one
 * changes: which rows stand open, the engine's echo and crossover settings, the siren sends, and
 * the saved pad list. The tests set a panel's state and call its hook, or call the main component
 * directly, then read the result back from the panels or from the engine's atomics. Most tables of
 * cases run on one window without resetting the engine, so a case's expected values include what
 * earlier cases left behind.
 */
#include "panels/deck/DeckTestSupport.h"
#include "panels/effects/EffectPanelTestSupport.h"
#include "persistence/SamplePadFile.h"

#include <limits>

using namespace vxm::test;

namespace
{
// NaN is false in every ordered comparison, so a range clamp cannot be counted on to stop it. The
// tables below expect such a value to leave the last good setting in place.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Opens and closes rows as a user would and reads the outcome in two places, the main component's
// flags and the panels' own.
class PanelHooks : public MainFixture
{
protected:
    // A panel's header click: its flag flips, then it reports.
    void clickHeader (int row, bool open)
    {
        // Rows 0 and 2 hold two panels each, but only one of the pair is touched here. The partner
        // has to be moved by the main component, which rows() then checks.
        auto& m = *main;
        switch (row)
        {
            case 0:
                m.getDelayPanel()->expanded = open;
                m.getDelayPanel()->onCollapseToggled();
                break;
            case 1:
                m.getEqPanel()->expanded = open;
                m.getEqPanel()->onCollapseToggled();
                break;
            case 2:
                m.getSirenPanel()->expanded = open;
                m.getSirenPanel()->onCollapseToggled();
                break;
            default:
                // The crossover panel joins later; its hook comes to the same rule.
                m.toggleSection (3, open);
                break;
        }
    }

    // Each row as the flags say, checked against what every panel shows.
    std::array<bool, 4> rows()
    {
        // EXPECT is used since gtest's ASSERT macros cannot return from a function that has a
        // result. Row 3 has no panel to compare, so only its flag is handed back.
        auto& m = *main;
        const auto& flags = m.getSectionExpanded();
        EXPECT_EQ (m.getDelayPanel()->expanded, flags[0]);
        EXPECT_EQ (m.getReverbPanel()->expanded, flags[0]);
        EXPECT_EQ (m.getEqPanel()->expanded, flags[1]);
        EXPECT_EQ (m.getSamplePadPanel()->expanded, flags[2]);
        EXPECT_EQ (m.getSirenPanel()->expanded, flags[2]);
        return flags;
    }
};
} // namespace

//==============================================================================
TEST_F (PanelHooks, OpeningARowThatDoesNotFitClosesTheOthers)
{
    // The steps of a case build on each other: each expected array is the state the next step
    // starts from.
    struct Step { int row; bool open; std::array<bool, 4> after; };
    struct Case { const char* what; int height; std::vector<Step> steps; };
    // The limit is the window height less 432, so 1200 gives 768 and 943 gives 511, one short of
    // the 512 that two open rows need. By the totals noted here, opening the EQ adds 188 (324 to
    // 512), the siren row 200 (512 to 712) and the fourth row 100 (712 to 812).
    const Case cases[] = {
        // Limit 368: delay/reverb alone is 324; with the EQ 512.
        { "800 px: the EQ closes delay and reverb", 800,
          { { 0, true, { true, false, false, false } }, { 1, true, { false, true, false, false } } } },
        // Limit 768: three rows make 712, the fourth 812.
        { "1200 px: the fourth closes the first three", 1200,
          { { 0, true, { true, false, false, false } }, { 1, true, { true, true, false, false } },
            { 2, true, { true, true, true, false } }, { 3, true, { false, false, false, true } } } },
        // Closing changes no other row; reopening a row that fits keeps the rest.
        { "1200 px: closing leaves the others", 1200,
          { { 1, true, { false, true, false, false } }, { 2, true, { false, true, true, false } },
            { 1, false, { false, false, true, false } }, { 3, true, { false, false, true, true } } } },
        // Exactly at the limit still fits: 200 + 232 + 40 + 40 = 512 = 944 - 432.
        { "944 px: a sum equal to the limit fits", 944,
          { { 0, true, { true, false, false, false } }, { 1, true, { true, true, false, false } } } },
        { "943 px: one pixel less does not", 943,
          { { 0, true, { true, false, false, false } }, { 1, true, { false, true, false, false } } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The window is shared by all cases, so rows left open by the last one are closed first;
        // they would otherwise count towards the sum.
        for (int row = 0; row < 4; ++row)
            main->setSectionExpanded (row, false);
        main->setSize (1440, c.height);
        for (const auto& step : c.steps)
        {
            SCOPED_TRACE (juce::String (step.row) + (step.open ? " opens" : " closes"));
            clickHeader (step.row, step.open);
            EXPECT_EQ (rows(), step.after);
        }
    }
}

TEST_F (PanelHooks, PartnersOpenAndCloseTogether)
{
    auto& m = *main;
    m.setSize (1440, 1200);

    // The reverb reports through onExpandedChanged, the delay through onCollapseToggled; both have
    // to end in the same row change.
    auto& reverb = *m.getReverbPanel();
    reverb.expanded = true;
    reverb.onExpandedChanged();
    EXPECT_EQ (rows(), (std::array<bool, 4> { true, false, false, false }));
    EXPECT_TRUE (m.getDelayPanel()->expanded);
    reverb.expanded = false;
    reverb.onExpandedChanged();
    EXPECT_EQ (rows(), (std::array<bool, 4> { false, false, false, false }));

    // Row 0 is left open from here on, which is why the later check after the pad press expects it
    // to be true.
    m.getDelayPanel()->expanded = true;
    m.getDelayPanel()->onCollapseToggled();
    EXPECT_TRUE (reverb.expanded);

    // The sample pad panel's own toggle opens the siren with it.
    auto& pads = *m.getSamplePadPanel();
    // The size puts the press at (380, 20) near the right end of the header, half-way down its 40
    // pixels.
    pads.setSize (400, 40);
    pressAt (pads, 380, 20);
    EXPECT_TRUE (pads.expanded);
    EXPECT_EQ (rows(), (std::array<bool, 4> { true, false, true, false }));
    // The height shows that the layout ran as well, not just that the flag changed.
    EXPECT_EQ (m.getSirenPanel()->getHeight(), 240);
    m.getSirenPanel()->expanded = false;
    m.getSirenPanel()->onCollapseToggled();
    EXPECT_FALSE (pads.expanded);
    // A row opened by its partner at 800 px still closes the others.
    m.setSize (1440, 800);
    pressAt (pads, 380, 20);
    EXPECT_EQ (rows(), (std::array<bool, 4> { false, false, true, false }));

    // Out-of-range rows do nothing.
    m.toggleSection (4, true);
    m.toggleSection (-1, true);
    EXPECT_EQ (rows(), (std::array<bool, 4> { false, false, true, false }));
}

//==============================================================================
TEST_F (PanelHooks, OnlyTheSecondAndThirdSplitsMoveTheEchoBands)
{
    // The crossover has three splits and the echo two: split 1 sets the echo's low split and split
    // 2 its high one.
    auto& delay = engine().mainDelay;
    // At start the bands split where the crossover does.
    EXPECT_FLOAT_EQ (delay.bandSplitLow.load(), engine().crossover.splitHz[1]);
    EXPECT_FLOAT_EQ (delay.bandSplitHigh.load(), engine().crossover.splitHz[2]);

    struct Case { int index; float hz; float low, high; };
    // The cases run in order and keep what came before, so the 350 set by the third is still
    // expected in the last. Infinity is dropped like NaN and not held to 20000: the high split
    // stays at 3000.
    const Case cases[] = {
        { 0, 60.0f, 200.0f, 4500.0f },      // SUB/BASS: no echo band there
        { 1, 15.0f, 20.0f, 4500.0f },       // held to 20 Hz
        { 1, 350.0f, 350.0f, 4500.0f },
        { 2, 25000.0f, 350.0f, 20000.0f },  // held to 20 kHz
        { 2, 3000.0f, 350.0f, 3000.0f },
        { 3, 100.0f, 350.0f, 3000.0f },     // no such split
        { -1, 100.0f, 350.0f, 3000.0f },
        { 1, notANumber, 350.0f, 3000.0f },        // no number: nothing
        { 2, std::numeric_limits<float>::infinity(), 350.0f, 3000.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + " at " + juce::String (c.hz));
        main->crossoverSplitChanged (c.index, c.hz);
        EXPECT_FLOAT_EQ (delay.bandSplitLow.load(), c.low);
        EXPECT_FLOAT_EQ (delay.bandSplitHigh.load(), c.high);
    }

}

TEST_F (PanelHooks, EqTrimsReachTheCrossoverHeldToItsGainRange)
{
    auto& gains = engine().crossover.bandGainDb;
    auto& eq = *main->getEqPanel();
    // Goes through the panel's own hook and leaves -6 in band 2, which every row of the table
    // below expects to find there.
    eq.onTrimChanged (2, -6.0f);
    EXPECT_FLOAT_EQ (gains[2].load(), -6.0f);

    struct Case { int band; float db; std::array<float, 4> after; };
    // Gains are held to -24 to +12 dB: 40 becomes 12 and -90 becomes -24. All four bands are
    // compared each time, so a trim landing in a neighbouring band is noticed too.
    const Case cases[] = {
        { 4, 3.0f, { 0.0f, 0.0f, -6.0f, 0.0f } },     // no band 4: no gain changes
        { -1, 3.0f, { 0.0f, 0.0f, -6.0f, 0.0f } },
        { 0, 6.0f, { 6.0f, 0.0f, -6.0f, 0.0f } },
        { 1, 40.0f, { 6.0f, 12.0f, -6.0f, 0.0f } },   // from a file: held to +12
        { 3, -90.0f, { 6.0f, 12.0f, -6.0f, -24.0f } },
        { 2, notANumber, { 6.0f, 12.0f, -6.0f, -24.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.band) + " at " + juce::String (c.db));
        main->crossoverTrimChanged (c.band, c.db);
        for (size_t b = 0; b < 4; ++b)
            EXPECT_FLOAT_EQ (gains[b].load(), c.after[b]) << b;
    }

    // The knob itself reaches the crossover.
    eq.trimKnobs[3]->slider.setValue (-3.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (gains[3].load(), -3.0f);
}

TEST_F (PanelHooks, SirenSendsReachTheEngineHeldToZeroToOne)
{
    auto& siren = *main->getSirenPanel();
    struct Case { float value, delay, reverb; };
    // The 0.25 before the NaN lies away from both ends, so a NaN turned into 0 or 1 would be
    // noticed.
    const Case cases[] = { { 0.4f, 0.4f, 0.4f }, { 1.7f, 1.0f, 1.0f }, { -0.3f, 0.0f, 0.0f },
                           { 0.25f, 0.25f, 0.25f }, { notANumber, 0.25f, 0.25f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        siren.onDelaySendChanged (c.value);
        siren.onReverbSendChanged (c.value);
        EXPECT_FLOAT_EQ (engine().sirenDelaySend.load(), c.delay);
        EXPECT_FLOAT_EQ (engine().sirenReverbSend.load(), c.reverb);
    }
}

TEST_F (PanelHooks, MetersReadTheEngineAndThePadPanelSavesItsPads)
{
    // Two different levels, so that meters wired to each other's source would fail.
    engine().delayMeter.store (0.37f);
    engine().reverbMeter.store (0.61f);
    EXPECT_FLOAT_EQ (main->getDelayPanel()->getOutputLevel(), 0.37f);
    EXPECT_FLOAT_EQ (main->getReverbPanel()->getMeterLevel(), 0.61f);

    const auto file = tone ("Horn.wav");
    ASSERT_TRUE (engine().samplePlayer.loadFile (4, file));
    // No file may exist yet, otherwise the entry read below could have come from an earlier save
    // and not from the hook.
    ASSERT_FALSE (MainComponent::getSamplePadsFile().exists());
    main->getSamplePadPanel()->onPadsChanged();
    const auto entries = vxm::samplepads::read (MainComponent::getSamplePadsFile());
    // One entry is expected for one loaded pad: empty pads are not written, and the entry carries
    // its own index.
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].index, 4);
    EXPECT_EQ (entries[0].file, file);
}
