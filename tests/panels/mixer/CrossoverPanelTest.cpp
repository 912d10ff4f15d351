/*
 * Tests the four-band crossover panel against a real CrossoverProcessor. Clicks, typed split
 * frequencies and fader moves have to reach the processor, while flags changed elsewhere reach the
 * controls through timerCallback, and gain trims through refreshFromProcessor. Tests call both by
 * hand, so what the panel shows may lag behind the processor until then. Other cases pin the
 * collapsed and expanded layouts, how often the timer repaints, and text contrast in the light
 * theme.
 */
#include "panels/mixer/CrossoverPanel.h"
#include "look/Contrast.h"
#include "panels/mixer/MixerTestSupport.h"

#include <cmath>

using namespace vxm::test;

namespace
{
class CrossoverPanelTest : public LookTest
{
protected:
    CrossoverPanelTest()
    {
        panel = std::make_unique<CrossoverPanel> (processor);
        panel->setSize (600, 40);
    }

    // expanded is set before the size, because the layout that runs on the size change reads it.
    void expand()
    {
        panel->expanded = true;
        panel->setSize (760, 140);
        panel->resized();
    }

    juce::TextButton& kill (int i) { return *panel->bands[(size_t) i].killButton; }
    juce::TextButton& solo (int i) { return *panel->bands[(size_t) i].soloButton; }

    // A copy of the flags as plain arrays, so one comparison covers all four bands and a failure
    // shows the whole set.
    struct Flags
    {
        std::array<bool, 4> kill, solo;
    };
    Flags flags() const
    {
        Flags f {};
        for (size_t i = 0; i < 4; ++i)
        {
            f.kill[i] = processor.bandKill[i].load();
            f.solo[i] = processor.bandSolo[i].load();
        }
        return f;
    }
    // The buttons show what the processor holds.
    void expectButtonsMatch()
    {
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (kill (i).getToggleState(), processor.bandKill[(size_t) i].load()) << i;
            EXPECT_EQ (solo (i).getToggleState(), processor.bandSolo[(size_t) i].load()) << i;
        }
    }

    // The processor is declared first because the panel works on it and has to be destroyed before
    // it.
    CrossoverProcessor processor;
    std::unique_ptr<CrossoverPanel> panel;
};
} // namespace

TEST_F (CrossoverPanelTest, ControlsCarryTheirIdsTooltipsAndLearnIds)
{
    auto& p = *panel;
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        const auto n = juce::String (i);
        auto& b = p.bands[(size_t) i];
        EXPECT_EQ (b.gainSlider->getComponentID(), "xoverFader");
        EXPECT_EQ (b.gainSlider->getMinimum(), -24.0);
        EXPECT_EQ (b.gainSlider->getMaximum(), 0.0);
        EXPECT_EQ (b.gainSlider->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (b.killButton->getComponentID(), "xover_kill_" + n);
        EXPECT_EQ (b.soloButton->getComponentID(), "xover_solo_" + n);
        EXPECT_EQ (b.killButton->getTooltip(), "Kill " + juce::String (crossoverBandNames[(size_t) i]) + " band");
        EXPECT_EQ (b.soloButton->getTooltip(), "Solo " + juce::String (crossoverBandNames[(size_t) i]) + " band");
        EXPECT_EQ (b.gainLabel->getText(), "0.0 dB");
        EXPECT_EQ (b.gainLabel->getComponentID(), "valueLabel");
        EXPECT_EQ (b.nameLabel->getText(), crossoverBandNames[(size_t) i]);
        EXPECT_EQ (b.rangeLabel->getText(), CrossoverPanel::rangeTexts[(size_t) i]);
        // The fader, its read-out and the band name carry the same id, so they all stand for one
        // MIDI target. The collapsed cell likewise shares its id with the KILL button of its band.
        EXPECT_EQ (b.gainSlider->getProperties()["midiParam"].toString(), "xover_gain_" + n);
        EXPECT_EQ (b.gainLabel->getProperties()["midiParam"].toString(), "xover_gain_" + n);
        EXPECT_EQ (b.nameLabel->getProperties()["midiParam"].toString(), "xover_gain_" + n);
        EXPECT_EQ (b.killButton->getProperties()["midiParam"].toString(), "xover_kill_" + n);
        EXPECT_EQ (b.soloButton->getProperties()["midiParam"].toString(), "xover_solo_" + n);
        auto& cell = p.collapsedKillButtons[(size_t) i];
        EXPECT_EQ (cell.getComponentID(), "xoverCollapsedKill");
        EXPECT_EQ (cell.getProperties()["midiParam"].toString(), "xover_kill_" + n);
        EXPECT_TRUE (cell.getButtonText().isEmpty());
    }
    EXPECT_TRUE (p.settingsButton.getTriggeredOnMouseDown());
    // These are the splits of an untouched processor. They are shown as whole hertz, not in the
    // short "4.5k" form the range texts use.
    EXPECT_EQ (p.splitFields[0].getText(), "90");
    EXPECT_EQ (p.splitFields[1].getText(), "200");
    EXPECT_EQ (p.splitFields[2].getText(), "4500");
    EXPECT_TRUE (p.exclusiveSolo);
    EXPECT_FALSE (p.linkAdjacent);
    EXPECT_FALSE (p.expanded);
}

// Bands pair up as SUB with BASS and MID with HIGH. Killing a band clears its solo, and with link
// on, the partner is killed and loses its solo too. Releasing a kill leaves the solos alone.
// Exclusive solo clears the other solos and unkills the soloed band, whereas a plain solo leaves
// kills as they are. With both rules on, the pair is soloed together.
TEST_F (CrossoverPanelTest, KillSoloLinkAndExclusiveRules)
{
    enum Rules { none, exclusive, link, both };
    struct Case
    {
        const char* what;
        Rules rules;
        std::array<bool, 4> killBefore, soloBefore;
        bool killClick;   // false: a SOLO click
        int band;
        std::array<bool, 4> killAfter, soloAfter;
    };
    // In the "both rules" row, SOLO HIGH turns on solo 3 and its partner 2 and clears 0 and 1. The
    // kill on MID is lifted because MID is now soloed, but the kill on SUB stays since SUB is
    // outside the pair.
    const Case cases[] {
        { "KILL SUB while soloed, linked: SUB and BASS killed, solos off", link,
          { false, false, false, false }, { true, true, false, false }, true, 0,
          { true, true, false, false }, { false, false, false, false } },
        { "KILL off while linked: the partner goes off, solos stay", link,
          { false, false, true, true }, { true, false, false, false }, true, 3,
          { false, false, false, false }, { true, false, false, false } },
        { "exclusive SOLO MID while MID killed and BASS soloed", exclusive,
          { false, false, true, false }, { false, true, false, false }, false, 2,
          { false, false, false, false }, { false, false, true, false } },
        { "SOLO without exclusive on a killed band: stays killed", none,
          { false, true, false, false }, { true, false, false, false }, false, 1,
          { false, true, false, false }, { true, true, false, false } },
        { "both rules, SOLO HIGH: only HIGH and MID soloed, MID unkilled", both,
          { true, false, true, false }, { true, true, false, false }, false, 3,
          { true, false, false, false }, { false, false, true, true } },
        { "KILL SUB while soloed, not linked: only SUB", exclusive,
          { false, false, false, false }, { true, true, false, false }, true, 0,
          { true, false, false, false }, { false, true, false, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        panel->exclusiveSolo = c.rules == exclusive || c.rules == both;
        panel->linkAdjacent = c.rules == link || c.rules == both;
        for (size_t i = 0; i < 4; ++i)
        {
            // The starting state is written straight into the processor, so nothing in the panel
            // has applied the rules to it. The panel has to be refreshed before the click, because
            // a click toggles the state the button shows.
            processor.bandKill[i].store (c.killBefore[i]);
            processor.bandSolo[i].store (c.soloBefore[i]);
        }
        panel->refreshFromProcessor();
        panel->timerCallback();   // the cells follow at the tick

        click (c.killClick ? kill (c.band) : solo (c.band));

        const auto f = flags();
        EXPECT_EQ (f.kill, c.killAfter);
        EXPECT_EQ (f.solo, c.soloAfter);
        expectButtonsMatch();
        // After a KILL click the collapsed cells have to agree at once, without a tick. After a
        // SOLO click they are not compared, as they may follow only at the next tick.
        for (size_t i = 0; i < 4; ++i)
            if (c.killClick)
                EXPECT_EQ (panel->collapsedKillButtons[i].getToggleState(), c.killAfter[i]) << i;
    }
}

TEST_F (CrossoverPanelTest, ACollapsedCellActsLikeKill)
{
    // The panel already has its size from the fixture, and setSize does nothing for an unchanged
    // size, so the layout is run directly.
    panel->resized();
    panel->linkAdjacent = true;
    click (panel->collapsedKillButtons[2]);
    EXPECT_TRUE (processor.bandKill[2].load());
    EXPECT_TRUE (processor.bandKill[3].load());
    EXPECT_TRUE (kill (2).getToggleState());
    EXPECT_TRUE (panel->collapsedKillButtons[3].getToggleState());
    // The second click releases both bands of the linked pair, just as the KILL button would.
    click (panel->collapsedKillButtons[2]);
    EXPECT_FALSE (processor.bandKill[2].load());
    EXPECT_FALSE (processor.bandKill[3].load());
}

TEST_F (CrossoverPanelTest, SplitEditsAreParsedClampedAndReported)
{
    std::vector<std::pair<int, float>> reported;
    panel->onSplitFrequencyChanged = [&] (int k, float hz) { reported.push_back ({ k, hz }); };

    struct Case
    {
        int split;
        const char* typed;
        float hz;
        const char* shown;
    };
    // Text without a usable number, infinities and overflow end at the lower limit of 20, and
    // large numbers are held to 20000. Trailing text such as " Hz" is ignored. The field shows
    // whole hertz with the fraction cut off, while the processor keeps it: 150.7 is stored and 150
    // is shown. Each split is limited on its own, not against its neighbours: split 1 is at 20000
    // when split 2 goes to 20.
    const Case cases[] {
        { 0, "abc", 20.0f, "20" },
        { 1, "99999", 20000.0f, "20000" },
        { 2, "nan", 20.0f, "20" },
        { 0, "150.7", 150.7f, "150" },
        { 1, "4500 Hz", 4500.0f, "4500" },
        { 2, "-inf", 20.0f, "20" },
        { 0, "1e999", 20.0f, "20" },
        { 1, "15", 20.0f, "20" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        reported.clear();
        panel->splitFields[(size_t) c.split].setText (c.typed, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (processor.splitHz[(size_t) c.split], c.hz);
        EXPECT_TRUE (std::isfinite (processor.splitHz[(size_t) c.split]));
        EXPECT_EQ (panel->splitFields[(size_t) c.split].getText(), c.shown);
        // Exactly one report for each edit: writing the corrected text back into the field must
        // not count as another edit.
        ASSERT_EQ (reported.size(), 1u);
        EXPECT_EQ (reported[0].first, c.split);
        EXPECT_FLOAT_EQ (reported[0].second, c.hz);
    }

    // Retyping the number already shown does nothing.
    reported.clear();
    processor.splitHz[1] = 333.0f;   // as if a MIDI setter moved it meanwhile
    // The field still shows 20 from the last case while the processor holds 333. Confirming the
    // old text must not push 20 over the newer value.
    panel->splitFields[1].setText (panel->splitFields[1].getText(), juce::sendNotificationSync);
    EXPECT_TRUE (reported.empty());
    EXPECT_FLOAT_EQ (processor.splitHz[1], 333.0f);
}

TEST_F (CrossoverPanelTest, FrequencyTexts)
{
    // Below 1000 the fraction is cut off, so 999.9 gives 999. From 1000 up to 10000 there is one
    // rounded decimal, which is why 9999 reads "10.0k", and from 10000 on whole thousands are
    // shown.
    const std::pair<float, const char*> cases[] { { 90.0f, "90" },     { 999.9f, "999" },  { 1000.0f, "1.0k" },
                                                  { 4500.0f, "4.5k" }, { 9999.0f, "10.0k" }, { 10000.0f, "10k" },
                                                  { 20000.0f, "20k" }, { 20.0f, "20" } };
    for (const auto& [hz, text] : cases)
        EXPECT_EQ (CrossoverPanel::formatFrequency (hz), text) << hz;
}

TEST_F (CrossoverPanelTest, GainFaderWritesTheBandAndItsLabel)
{
    auto& s = *panel->bands[2].gainSlider;
    s.setValue (-6.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.bandGainDb[2].load(), -6.0f);
    EXPECT_EQ (panel->bands[2].gainLabel->getText(), "-6.0 dB");
    EXPECT_FLOAT_EQ (processor.bandGainDb[3].load(), 0.0f) << "the partner's gain is not linked";

    // At the floor the band is silent though KILL is not lit.
    s.setValue (-24.0, juce::sendNotificationSync);
    EXPECT_FALSE (kill (2).getToggleState());
    EXPECT_FALSE (processor.bandKill[2].load());

    // The IIR path is chosen before prepare, and the coefficients are calculated before any audio
    // runs through it.
    processor.firMode.store (false);
    processor.prepare (48000.0, 512);
    processor.updateIIRCoefficients();
    // Plays a 1 kHz tone of amplitude 0.5, which lies in MID between the splits at 200 and 4500
    // Hz. Only blocks from 40 on are measured, about 0.43 s in, so the filters and any gain change
    // have settled. The processor keeps its state from one call to the next.
    auto peakOfMidTone = [this]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        float peak = 0.0f;
        double phase = 0.0;
        for (int block = 0; block < 60; ++block)
        {
            for (int i = 0; i < 512; ++i, phase += 1000.0 / 48000.0)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * phase));
            processor.process (buffer.getArrayOfWritePointers(), 2, 0, 512);
            if (block >= 40)
                peak = juce::jmax (peak, buffer.getMagnitude (0, 512));
        }
        return peak;
    };
    // A plain gain of -24 dB would leave about 0.5 * 0.063 = 0.03, so a limit of 0.01 shows that
    // the bottom of the fader mutes the band.
    EXPECT_LT (peakOfMidTone(), 0.01f);
    s.setValue (0.0, juce::sendNotificationSync);
    EXPECT_GT (peakOfMidTone(), 0.3f);
}

TEST_F (CrossoverPanelTest, TimerShowsOutsideFlagsAndRefreshShowsTrims)
{
    expand();
    // A deck's KILL (or DUB IT) writes MID and HIGH.
    processor.bandKill[2].store (true);
    processor.bandKill[3].store (true);
    processor.bandSolo[0].store (true);
    // One tick brings the buttons, the collapsed cells and the meters' killed and soloed marks
    // into line with flags that no click on this panel has set.
    panel->timerCallback();
    EXPECT_TRUE (kill (2).getToggleState());
    EXPECT_TRUE (kill (3).getToggleState());
    EXPECT_TRUE (panel->collapsedKillButtons[3].getToggleState());
    EXPECT_TRUE (solo (0).getToggleState());
    EXPECT_TRUE (panel->meters[2].killed);
    EXPECT_TRUE (panel->meters[0].soloed);

    // An EQ trim beyond the fader's range: the label shows it.
    processor.bandGainDb[1].store (6.0f);
    // The fader ends at 0 dB and stays there, so the label has to take its text from the
    // processor's gain and not from the slider.
    panel->refreshFromProcessor();
    EXPECT_EQ (panel->bands[1].gainLabel->getText(), "6.0 dB");
    EXPECT_EQ (panel->bands[1].gainSlider->getValue(), 0.0);

    processor.bandLevel[0].store (0.7f);
    panel->timerCallback();
    EXPECT_FLOAT_EQ (panel->meters[0].target, 0.7f);
}

TEST_F (CrossoverPanelTest, ExpandedLayoutAt140High)
{
    expand();
    auto& b = panel->bands[1];
    EXPECT_EQ (b.nameLabel->getY(), 36);
    EXPECT_EQ (b.rangeLabel->getY(), 50);
    EXPECT_EQ (b.gainSlider->getY(), 68);
    EXPECT_EQ (b.gainSlider->getHeight(), 14);
    EXPECT_EQ (panel->meters[1].getY(), 88);
    EXPECT_EQ (b.killButton->getY(), 103);
    EXPECT_EQ (b.soloButton->getY(), 103);
    // Each band is (760 - 12 - 28) / 4 = 180 wide, so the second one starts at x 194. KILL takes
    // 0.6 of the remaining 158, which is 94.8 and is cut to 94.
    const int bw = (760 - 12 - 28) / 4;
    EXPECT_EQ (b.nameLabel->getX(), 14 + bw);
    EXPECT_EQ (b.killButton->getWidth(), (int) ((bw - 22) * 0.6f));
    EXPECT_EQ (panel->settingsButton.getBounds(), juce::Rectangle<int> (760 - 100, 4, 64, 18));
    // The controls of the other layout are given empty bounds, so they can neither be seen nor
    // clicked.
    for (auto& c : panel->collapsedKillButtons)
        EXPECT_TRUE (c.getBounds().isEmpty());
    for (auto& f : panel->splitFields)
        EXPECT_TRUE (f.getBounds().isEmpty());

    // The layout's en dash gives way to the timer's hyphen.
    EXPECT_TRUE (b.rangeLabel->getText().contains (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93"))));
    // From the first tick on, the range texts are built from the processor's splits, with the same
    // short form that formatFrequency gives.
    panel->timerCallback();
    EXPECT_EQ (b.rangeLabel->getText(), "90 - 200 Hz");
    EXPECT_EQ (panel->bands[3].rangeLabel->getText(), "4.5k - 20k Hz");
}

TEST_F (CrossoverPanelTest, CollapsedLayoutAndGlyphPresses)
{
    panel->setSize (600, 40);
    panel->resized();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (panel->collapsedKillButtons[(size_t) k].getBounds(), juce::Rectangle<int> (124 + k * 108, 4, 104, 32));
    for (auto& b : panel->bands)
        EXPECT_TRUE (b.killButton->getBounds().isEmpty());
    EXPECT_TRUE (panel->settingsButton.getBounds().isEmpty());
    for (auto& m : panel->meters)
        EXPECT_TRUE (m.getBounds().isEmpty());

    int toggles = 0;
    panel->onExpandedChanged = [&] { ++toggles; };
    // The glyph area is 26 high and centred: it covers y 7 to 32 and begins at x 570. The presses
    // at x 594, y 33 and x 569 fall just outside it, and the one at (570, 7) hits its first
    // corner.
    const int top = (40 - 26) / 2;
    pressAt (*panel, 600 - 6, top + 5);       // right strip: outside
    pressAt (*panel, 600 - 20, top + 26);     // bottom row: outside
    pressAt (*panel, 600 - 31, top + 5);      // left of it
    EXPECT_EQ (toggles, 0);
    EXPECT_FALSE (panel->expanded);
    pressAt (*panel, 600 - 30, top);
    EXPECT_EQ (toggles, 1);
    EXPECT_TRUE (panel->expanded);

    // Too narrow: the cells get no room; too small: layout leaves things be.
    panel->expanded = false;
    // expanded has to be false again before the resize, or the other layout would run. At 150 wide
    // the cells get a width of 0 and not a negative one.
    panel->setSize (150, 40);
    for (auto& c : panel->collapsedKillButtons)
        EXPECT_EQ (c.getWidth(), 0);
    const auto before = panel->collapsedKillButtons[0].getBounds();
    // Below the smallest size the layout returns early, so the cells keep the bounds of the
    // previous size.
    panel->setSize (19, 40);
    EXPECT_EQ (panel->collapsedKillButtons[0].getBounds(), before);
}

TEST_F (CrossoverPanelTest, CollapsedTimerRepaintsOnlyWhatChanged)
{
    panel->setSize (600, 40);
    panel->resized();
    // The first tick may repaint to catch up with the processor, so counting starts after it.
    panel->timerCallback();
    const int first = panel->timerRepaints;
    for (int i = 0; i < 10; ++i)
        panel->timerCallback();
    EXPECT_EQ (panel->timerRepaints, first) << "nothing moved";
    // A changed flag repaints its own cell once and nothing else, which keeps an idle collapsed
    // panel cheap.
    processor.bandKill[1].store (true);
    panel->timerCallback();
    EXPECT_EQ (panel->timerRepaints, first + 1) << "one cell";
}

// In the light theme the band names, ranges and pop-over captions keep
// readable on the panel, and the gain read-outs on their dark backings.
TEST_F (CrossoverPanelTest, CreamWhiteKeepsTheTextsReadable)
{
    // The theme is set before this panel is built and before the palette is read, so the labels
    // and the background they are measured against belong to the same theme.
    HalvaneLookAndFeel::setTheme (UiTheme::creamWhite);
    CrossoverPanel cream (processor);
    cream.expanded = true;
    cream.setSize (760, 140);
    const juce::Colour panelColour (vxm::look::palette.panel);
    for (auto& b : cream.bands)
    {
        // The margin of 0.01 allows for the rounding of colours to 8 bits per channel.
        for (auto* label : { b.nameLabel.get(), b.rangeLabel.get() })
            EXPECT_GE (vxm::look::contrastRatio (HalvaneLookAndFeel::labelTextColour (*label), panelColour),
                       vxm::look::captionContrast - 0.01) << label->getText();
        EXPECT_GE (vxm::look::contrastRatio (HalvaneLookAndFeel::labelTextColour (*b.gainLabel), juce::Colour (0xff0e0a04)),
                   vxm::look::bodyContrast - 0.01);
    }
}
