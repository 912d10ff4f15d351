/*
 * Drives one deck panel's controls and then reads what they did to the engine's atomics, to the
 * panel's labels and to the recorded callbacks. A fixture builds the panel on an engine harness
 * under a set theme, and a derived fixture does the same for the second deck. Tests either set
 * toggles silently, to examine the cutoff calculation alone, or press and turn with synchronous
 * notification, so that the effects can be read on the next line. The filter tests share one
 * mapping from knob position and button state to a cutoff. The last two tests need a screen or
 * write image files; the others drive the panel without putting it on the desktop.
 */
#include "look/ThemePalette.h"
#include "panels/deck/DeckTestSupport.h"
#include "support/EngineHarness.h"
#include "support/UiTestSupport.h"

#include <cmath>
#include <vector>

using namespace vxm::test;

namespace
{
// A deck panel alone on an engine's objects, its callbacks recorded.
class DeckControls : public ::testing::Test
{
protected:
    // The index selects this deck's player, tape stop, spin rewind and filter sweep, while the
    // delay and the reverb are single objects shared by the decks. The initialiser list reads h,
    // so h has to stay declared before the panel.
    explicit DeckControls (int index = 0)
        : deckIndex (index),
          panel (h->deckPlayer (index), index == 0 ? "DECK 1" : "DECK 2", h->mainDelay, h->reverb,
                 h->tapeStop[index], h->spinRewind[index], h->filterSweep[index])
    {
        panel.setSize (714, 560);
    }

    FilterSweepEffect& filter() { return h->filterSweep[deckIndex]; }
    DelayProcessor& delay() { return h->mainDelay; }

    // Silent on purpose: no click handler runs, so the locks do not clear each other and the knob
    // keeps its value and interval. That allows states such as LP and HP both on, which pressing
    // the buttons would not leave behind. A test that needs the interval to match calls
    // updateFilterKnobStep() itself.
    void setLocks (bool lp, bool hp, bool step)
    {
        panel.filterLowPassButton.setToggleState (lp, juce::dontSendNotification);
        panel.filterHighPassButton.setToggleState (hp, juce::dontSendNotification);
        panel.filterStepButton.setToggleState (step, juce::dontSendNotification);
    }

    // Moves a knob as a hand would: its change handler runs.
    static void turn (KnobComponent& knob, double value) { knob.slider.setValue (value, juce::sendNotificationSync); }
    // Synchronous like turn(), so the player's volume and the label are already up to date when it
    // returns.
    void setVolume (double v) { panel.volumeSlider.setValue (v, juce::sendNotificationSync); }

    // Members are built in this order and destroyed in reverse. The theme is set before the panel
    // is built, the engine exists before the panel refers to its objects, and the panel is gone
    // before the engine. Reordering these lines breaks that.
    LookStateGuard look;
    // The comma operator runs setTheme as part of member initialisation and then yields true. A
    // call in the constructor body would come too late, after the panel was built.
    bool themed = (HalvaneLookAndFeel::setTheme (UiTheme::defaultDark), true);
    EngineHarness h;
    int deckIndex;
    PlayerPanel panel;
};

class DeckTwoControls : public DeckControls
{
protected:
    DeckTwoControls() : DeckControls (1) {}
};

// One state of the three buttons and one knob position, followed by the cutoff, the type and the
// text they should give.
struct CutoffRow
{
    const char* name;
    bool lp, hp, step;
    // Knob position, from -1 at the counter-clockwise end to +1 at the clockwise end.
    double v;
    // Inactive means open, so the filter would be bypassed. The type is compared on inactive rows
    // too: an HP lock at its open end still answers high-pass.
    bool active, highPass;
    double hz;        // expected cutoff (ignored when inactive unless checkHz)
    const char* text; // nullptr: not checked
};
} // namespace

//==============================================================================
// Filter sweep

TEST_F (DeckControls, FilterKnobMapsToCutoffsAndTexts)
{
    // Ratio of the two ends, 0.0019. The low-pass cutoff is 20000 * down^x, which gives 20000 at x
    // = 0 and 38 at x = 1.
    const double down = 38.0 / 20000.0;
    // In STEP, eight times x is rounded to a whole step and step 0 is open. HP at -0.625 has x =
    // 0.1875, so 1.5 steps, which round to 2 and give 120 Hz; at -0.875 the 0.5 rounds to 0, the
    // even neighbour, and stays open. The asterisk in a text marks a stepped cutoff.
    const CutoffRow rows[] = {
        // Morph, continuous: open around the centre, the sweeps beyond it.
        { "morph -0.02 open", false, false, false, -0.02, false, false, 20000.0, "OPEN" },
        { "morph +0.02 open", false, false, false, 0.02, false, false, 20000.0, "OPEN" },
        { "morph -0.03 low-pass", false, false, false, -0.03, true, false, 20000.0 * std::pow (down, 0.03), nullptr },
        { "morph -1 38 Hz LP", false, false, false, -1.0, true, false, 38.0, "38 Hz LP" },
        { "morph +1 20 kHz HP", false, false, false, 1.0, true, true, 20000.0, "20.0k HP" },
        // Locks, continuous: open below x 0.01.
        { "LP +1 open", true, false, false, 1.0, false, false, 20000.0, "OPEN" },
        { "LP +0.99 (x 0.005) open", true, false, false, 0.99, false, false, 20000.0, "OPEN" },
        { "LP +0.98 (x 0.01) closes", true, false, false, 0.98, true, false, 20000.0 * std::pow (down, 0.01), nullptr },
        { "LP wins over HP", true, true, false, -1.0, true, false, 38.0, nullptr },
        { "HP -1 open", false, true, false, -1.0, false, true, 38.0, "OPEN" },
        { "HP 0 (x 0.5)", false, true, false, 0.0, true, true, 38.0 * std::sqrt (20000.0 / 38.0), nullptr },
        // STEP.
        { "HP step -0.75: 50 Hz", false, true, true, -0.75, true, true, 50.0, "50 Hz HP *" },
        { "HP step -0.875: half step rounds to even, open", false, true, true, -0.875, false, true, 38.0, "OPEN" },
        { "HP step -0.625: 1.5 steps round to 2", false, true, true, -0.625, true, true, 120.0, "120 Hz HP *" },
        { "LP step +0.75: 8.1 kHz", true, false, true, 0.75, true, false, 8100.0, "8.1k LP *" },
        { "LP step -1: 50 Hz", true, false, true, -1.0, true, false, 50.0, "50 Hz LP *" },
        { "morph step +0.125: 50 Hz HP", false, false, true, 0.125, true, true, 50.0, "50 Hz HP *" },
        { "morph step -0.125: 8.1 kHz LP", false, false, true, -0.125, true, false, 8100.0, "8.1k LP *" },
        { "morph step -0.5: 2.2 kHz LP", false, false, true, -0.5, true, false, 2200.0, "2.2k LP *" },
        { "morph step 0 open", false, false, true, 0.0, false, false, 20000.0, "OPEN" },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        setLocks (r.lp, r.hp, r.step);
        // Computes from the position passed in and the current toggles, so the knob itself need
        // not be moved for each row.
        const auto c = panel.computeFilterCutoff (r.v);
        EXPECT_EQ (c.active, r.active);
        EXPECT_EQ (c.highPass, r.highPass);
        // On an open row the cutoff is not compared. The tolerance on the others is relative,
        // because the cutoffs span from 38 to 20000 Hz.
        if (r.active)
            EXPECT_NEAR (c.cutoffHz, r.hz, r.hz * 1.0e-5);
        if (r.text != nullptr)
            EXPECT_EQ (panel.filterCutoffKnob->formatter (r.v), r.text);
    }

    // Every STEP position of a lock, from the open end: HP climbs 50..8100, LP falls 8100..50.
    const std::vector<float> expected { 50, 120, 330, 1030, 2200, 3300, 4700, 8100 };
    for (int n = 1; n <= 8; ++n)
    {
        SCOPED_TRACE (n);
        setLocks (false, true, true);
        // A lock's step is 0.25 of knob travel. HP starts at -1 and climbs, so n = 3 gives -0.25
        // and 330 Hz, which is expected[2].
        auto c = panel.computeFilterCutoff (-1.0 + n * 0.25);
        EXPECT_TRUE (c.active && c.highPass);
        EXPECT_EQ (c.cutoffHz, expected[(size_t) n - 1]);
        setLocks (true, false, true);
        // LP starts at +1 and falls, so n = 3 gives 0.25 and expected[5], 3300 Hz. At n = 8 it
        // reaches -1 and expected[0], 50 Hz.
        c = panel.computeFilterCutoff (1.0 - n * 0.25);
        EXPECT_TRUE (c.active && ! c.highPass);
        EXPECT_EQ (c.cutoffHz, expected[(size_t) (8 - n)]);
    }
    // Comparing the whole array also catches an added or removed entry, which the loop over eight
    // steps could miss.
    EXPECT_EQ (std::vector<float> (PlayerPanel::steppedFilterCutoffs.begin(), PlayerPanel::steppedFilterCutoffs.end()),
               expected);
}

// The travel from -1 to +1 is 2 wide. An interval of 0.125 gives 17 positions in morph, eight on
// either side of the open centre, and 0.25 gives 9 under a lock, which is open at one end and has
// eight steps beyond it.
TEST_F (DeckControls, StepGivesTheKnobNineOrSeventeenPositions)
{
    // A value off the grid goes to the nearest position when STEP comes on: 0.3 is 2.4 intervals
    // of 0.125 and becomes 0.25, while 0.32 is 2.56 intervals and becomes 0.375.
    struct Row { const char* name; bool lp, hp; double before, interval, after; };
    const Row rows[] = {
        { "morph", false, false, 0.3, 0.125, 0.25 },
        { "morph rounds up", false, false, 0.32, 0.125, 0.375 },
        { "LP", true, false, 0.4, 0.25, 0.5 },
        { "HP", false, true, -0.3, 0.25, -0.25 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        setLocks (r.lp, r.hp, false);
        // setLocks runs no handler, so the interval is brought in line by hand. It has to be
        // continuous before the next line, or the starting value would be snapped before STEP is
        // pressed.
        panel.updateFilterKnobStep();
        panel.filterCutoffKnob->slider.setValue (r.before, juce::dontSendNotification);
        pressOn (panel.filterStepButton);
        ASSERT_TRUE (panel.filterStepButton.getToggleState());
        EXPECT_DOUBLE_EQ (panel.filterCutoffKnob->slider.getInterval(), r.interval);
        EXPECT_DOUBLE_EQ (panel.filterCutoffKnob->slider.getValue(), r.after);
        EXPECT_TRUE (panel.filterStepMode);
        // The readout follows at once.
        EXPECT_EQ (panel.cutoffLabel.getText(), panel.filterCutoffKnob->formatter (r.after));

        // An interval of 0 is how a juce::Slider expresses continuous movement.
        pressOn (panel.filterStepButton);
        EXPECT_DOUBLE_EQ (panel.filterCutoffKnob->slider.getInterval(), 0.0);
        EXPECT_FALSE (panel.filterStepMode);
    }
}

// The audio side is told of a change through flags: coeffsDirty asks for new coefficients and
// resetState for cleared filter memories. The steps below follow one filter from bypass through
// both types and back to bypass, so each step depends on the state left by the one before it.
TEST_F (DeckControls, FilterRunsOnlyWhileOnAndJumpsToEachNewCutoff)
{
    auto& f = filter();
    // Off: moving the knob leaves the filter bypassed.
    turn (*panel.filterCutoffKnob, -0.5);
    EXPECT_FALSE (f.enabled.load());

    // The knob was already at -0.5, so switching ON has to apply the position that was ignored
    // while the section was off.
    pressOn (panel.filterOnButton);
    ASSERT_TRUE (panel.filterOnButton.getToggleState());
    EXPECT_TRUE (f.enabled.load());
    EXPECT_FALSE (f.highpass.load());
    // 20000 * 0.0019^0.5 is about 871.8 Hz.
    EXPECT_NEAR (f.cutoffHz.load(), 20000.0 * std::pow (0.0019, 0.5), 0.01);
    // Equal target and current cutoff leave nothing to glide towards, which is what makes the
    // change a jump.
    EXPECT_EQ (f.targetCutoff.load(), f.cutoffHz.load());
    // Out of bypass: a jump with clean memories.
    EXPECT_TRUE (f.coeffsDirty.exchange (false));
    EXPECT_TRUE (f.resetState.exchange (false));
    EXPECT_FALSE ((bool) panel.filterCutoffKnob->slider.getProperties()["ringDimmed"]);
    EXPECT_FLOAT_EQ (panel.cutoffLabel.getAlpha(), 1.0f);

    // Same type: a jump, memories kept; to high-pass: memories cleared.
    turn (*panel.filterCutoffKnob, -0.6);
    EXPECT_TRUE (f.coeffsDirty.exchange (false));
    EXPECT_FALSE (f.resetState.exchange (false));
    // Crossing from low-pass to high-pass in one turn changes the filter type, so the memories of
    // the old type must not carry over.
    turn (*panel.filterCutoffKnob, 0.6);
    EXPECT_TRUE (f.highpass.load());
    EXPECT_TRUE (f.resetState.exchange (false));
    EXPECT_EQ (panel.cutoffLabel.getText(), panel.filterCutoffKnob->valueLabel.getText());
    EXPECT_TRUE (panel.cutoffLabel.getText().endsWith (" HP"));

    // Into the open centre: bypassed, reads OPEN.
    turn (*panel.filterCutoffKnob, 0.01);
    EXPECT_FALSE (f.enabled.load());
    EXPECT_EQ (panel.cutoffLabel.getText(), "OPEN");

    // ON off dims the section; the knob then changes nothing.
    turn (*panel.filterCutoffKnob, 0.6);
    // The knob stands at 0.6, well outside the open centre, so the bypass that follows comes from
    // the button and not from the position.
    pressOn (panel.filterOnButton);
    EXPECT_FALSE (f.enabled.load());
    EXPECT_TRUE ((bool) panel.filterCutoffKnob->slider.getProperties()["ringDimmed"]);
    EXPECT_NEAR (HalvaneLookAndFeel::fadeOf (panel.cutoffLabel), 0.32f, 0.01f);
    EXPECT_NEAR (HalvaneLookAndFeel::fadeOf (panel.resonanceTitleLabel), 0.32f, 0.01f);
    // A position that would be an active low-pass with ON lit; the handler must not bring the
    // filter back.
    turn (*panel.filterCutoffKnob, -0.9);
    EXPECT_FALSE (f.enabled.load());
}

// Changing the lock moves the knob to the new mode's open position: -1 for HP, +1 for LP and 0 for
// morph. The filter therefore stays bypassed at each switch even though ON is lit, and starts when
// the knob leaves that position.
TEST_F (DeckControls, LocksAndMorphLeaveTheFilterOpenAtTheirOpenEnd)
{
    auto& f = filter();
    pressOn (panel.filterOnButton);
    pressOn (panel.filterHighPassButton);
    ASSERT_TRUE (panel.filterHighPassButton.getToggleState());
    EXPECT_FALSE (panel.filterMorphButton.getToggleState());
    EXPECT_FALSE (panel.filterMorphMode);
    EXPECT_DOUBLE_EQ (panel.filterCutoffKnob->slider.getValue(), -1.0);
    // Type and cutoff are written even while bypassed, so they are already right when the knob
    // moves.
    EXPECT_TRUE (f.highpass.load());
    EXPECT_EQ (f.cutoffHz.load(), 38.0f);
    EXPECT_FALSE (f.enabled.load());

    // LP while HP is on: HP and MORPH off, the knob at +1, bypassed until it moves.
    f.resetState.store (false);
    pressOn (panel.filterLowPassButton);
    EXPECT_TRUE (panel.filterLowPassButton.getToggleState());
    EXPECT_FALSE (panel.filterHighPassButton.getToggleState());
    EXPECT_FALSE (panel.filterMorphButton.getToggleState());
    EXPECT_DOUBLE_EQ (panel.filterCutoffKnob->slider.getValue(), 1.0);
    EXPECT_FALSE (f.highpass.load());
    EXPECT_TRUE (f.resetState.load());
    EXPECT_EQ (f.cutoffHz.load(), 20000.0f);
    EXPECT_EQ (f.targetCutoff.load(), 20000.0f);
    EXPECT_FALSE (f.enabled.load());
    EXPECT_EQ (panel.filterCutoffKnob->slider.getComponentID(), "dots");
    EXPECT_EQ (panel.cutoffLabel.getText(), "OPEN");
    // The centre is open in morph but half way through the sweep of a lock, so here it makes the
    // filter run.
    turn (*panel.filterCutoffKnob, 0.0);
    EXPECT_TRUE (f.enabled.load());
    EXPECT_FALSE (f.highpass.load());

    // LP off again: MORPH back, the knob to the centre.
    pressOn (panel.filterLowPassButton);
    EXPECT_FALSE (panel.filterLowPassButton.getToggleState());
    EXPECT_TRUE (panel.filterMorphButton.getToggleState());
    EXPECT_TRUE (panel.filterMorphMode);
    EXPECT_DOUBLE_EQ (panel.filterCutoffKnob->slider.getValue(), 0.0);
    EXPECT_FALSE (f.enabled.load());

    // MORPH (reached by MIDI; never on screen) clears both locks.
    panel.filterHighPassButton.setToggleState (true, juce::dontSendNotification);
    // JUCE notifies only when the toggle state really changes, so MORPH has to be off before it is
    // set with notification. The three silent calls build a locked state that the MORPH handler
    // alone must then undo.
    panel.filterMorphButton.setToggleState (false, juce::dontSendNotification);
    panel.filterCutoffKnob->slider.setValue (-0.5, juce::dontSendNotification);
    panel.filterMorphButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (panel.filterMorphMode);
    EXPECT_FALSE (panel.filterHighPassButton.getToggleState());
    EXPECT_DOUBLE_EQ (panel.filterCutoffKnob->slider.getValue(), 0.0);
}

// The filter tooltips say what the knob does under the buttons in force:
// where it is open and which way it low- or high-passes, read off the knob's
// own texts at both ends of its travel.
TEST_F (DeckControls, FilterTooltipsFollowTheKnob)
{
    // "CCW" and "CW", so that neither direction is found inside the other.
    const auto says = [] (const juce::String& tip, const juce::String& phrase)
    {
        // The longer word goes first: "clockwise" is part of "counter-clockwise", and the other
        // order would leave "counter-CW" behind.
        const auto t = tip.replace ("counter-clockwise", "CCW").replace ("clockwise", "CW");
        // Goes through all the matches, because a phrase that begins with "CW" also matches the
        // tail of "CCW". Such a match is passed over and the search goes on for a standalone one.
        for (int at = t.indexOf (phrase); at >= 0; at = t.indexOf (at + 1, phrase))
            if (! (phrase.startsWith ("CW") && at > 0 && t[at - 1] == 'C'))
                return true;
        return false;
    };
    struct Row
    {
        const char* name;
        juce::Button* press;   // from the row before
    };
    // The presses add up, so the row order matters. Pressing HP in the fifth row releases LP, and
    // pressing HP again in the last row returns to morph with STEP still on from the row before.
    const Row rows[] = {
        { "morph", nullptr },
        { "morph, STEP", &panel.filterStepButton },
        { "LP lock, STEP", &panel.filterLowPassButton },
        { "LP lock", &panel.filterStepButton },
        { "HP lock", &panel.filterHighPassButton },
        { "HP lock, STEP", &panel.filterStepButton },
        { "morph again, STEP", &panel.filterHighPassButton },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        if (r.press != nullptr)
            pressOn (*r.press);
        // Read again in each row, since the press may have replaced the text.
        const auto tip = panel.filterCutoffKnob->slider.getTooltip();
        const auto& text = panel.filterCutoffKnob->formatter;
        // The expectation is taken from the knob's own text at this end. Under an LP lock -1 reads
        // as a low-pass, so the tip must say "CCW low-passes", and +1 reads OPEN, so it must say
        // "open fully CW".
        for (const auto& [end, dir] : { std::pair { -1.0, "CCW" }, std::pair { 1.0, "CW" } })
        {
            const auto shown = text (end);
            SCOPED_TRACE (shown);
            if (shown == "OPEN")
                EXPECT_TRUE (says (tip, juce::String ("open fully ") + dir)) << tip;
            else
                EXPECT_TRUE (says (tip, juce::String (dir) + (shown.contains (" LP") ? " low-passes" : " high-passes")))
                    << tip;
        }
        // Compared in both directions: the phrase has to appear in morph and has to be absent
        // under a lock, whose centre is active. The STEP check below works the same way.
        EXPECT_EQ (text (0.0) == "OPEN", tip.contains ("open at the centre")) << tip;
        EXPECT_EQ (panel.filterStepButton.getToggleState(), tip.contains ("steps")) << tip;
    }

    // The buttons' own tooltips name the same directions.
    EXPECT_TRUE (says (panel.filterMorphButton.getTooltip(), "low-pass (CCW)"));
    EXPECT_TRUE (says (panel.filterMorphButton.getTooltip(), "high-pass (CW)"));
    EXPECT_TRUE (says (panel.filterLowPassButton.getTooltip(), "open fully CW"));
    EXPECT_TRUE (says (panel.filterHighPassButton.getTooltip(), "open fully CCW"));
}

// ON is not pressed in this test, so the writes show that Q does not wait for the filter to be
// running.
TEST_F (DeckControls, ResonanceKnobSetsQWhetherTheFilterIsOnOrNot)
{
    turn (*panel.filterResonanceKnob, 10.0);
    EXPECT_EQ (filter().q.load(), 10.0f);
    // The current and the target Q are written together, so there is no glide between the two.
    EXPECT_EQ (filter().targetQ.load(), 10.0f);
    EXPECT_EQ (panel.resonanceValueLabel.getText(), "10.00");
    turn (*panel.filterResonanceKnob, 0.1);
    EXPECT_FLOAT_EQ (filter().targetQ.load(), 0.1f);
    EXPECT_EQ (panel.resonanceValueLabel.getText(), "0.10");
    EXPECT_EQ (panel.filterResonanceKnob->formatter (2.345), "2.35");
}

//==============================================================================
// Sends, intensity knob and echo bands

TEST_F (DeckTwoControls, SendsWriteTheirOwnDecksElement)
{
    pressOn (panel.delaySendButton);
    EXPECT_TRUE (delay().send2.load());
    EXPECT_FALSE (delay().send1.load());
    EXPECT_FALSE ((bool) panel.delaySendKnob->slider.getProperties()["ringDimmed"]);
    // The intensity knob and the echo bands act on the delay, so they light and dim with this
    // deck's delay send.
    EXPECT_FALSE ((bool) panel.intensityKnob->slider.getProperties()["ringDimmed"]);
    EXPECT_FLOAT_EQ (panel.echoLowButton.getAlpha(), 1.0f);
    EXPECT_EQ (panel.intensityTitleButton.findColour (juce::TextButton::textColourOffId),
               juce::Colour (vxm::look::palette.text));

    turn (*panel.delaySendKnob, 0.42);
    EXPECT_FLOAT_EQ (delay().send2Level.load(), 0.42f);
    // Deck 1's level is still the value it had before the turn.
    EXPECT_FLOAT_EQ (delay().send1Level.load(), 1.0f);
    // The same level is shown twice, as a plain number in the panel's label and as a percentage on
    // the knob.
    EXPECT_EQ (panel.delaySendValueLabel.getText(), "0.42");
    EXPECT_EQ (panel.delaySendKnob->valueLabel.getText(), "42%");

    // Off: both knobs dim, the bands fade, the level stays.
    pressOn (panel.delaySendButton);
    EXPECT_FALSE (delay().send2.load());
    EXPECT_TRUE ((bool) panel.delaySendKnob->slider.getProperties()["ringDimmed"]);
    EXPECT_TRUE ((bool) panel.intensityKnob->slider.getProperties()["ringDimmed"]);
    for (auto* b : { &panel.echoLowButton, &panel.echoMidButton, &panel.echoHighButton })
        EXPECT_NEAR (b->getAlpha(), 0.3f, 0.01f);
    // Switching the send off leaves its level in place, so switching it on again comes back at
    // 0.42.
    EXPECT_FLOAT_EQ (delay().send2Level.load(), 0.42f);
    EXPECT_EQ (panel.intensityTitleButton.findColour (juce::TextButton::textColourOffId),
               juce::Colour (vxm::look::palette.textdim));

    pressOn (panel.reverbSendButton);
    EXPECT_TRUE (h->reverb.deck2SendOn.load());
    EXPECT_FALSE (h->reverb.deck1SendOn.load());
    EXPECT_FALSE ((bool) panel.reverbSendKnob->slider.getProperties()["ringDimmed"]);
    turn (*panel.reverbSendKnob, 0.25);
    EXPECT_FLOAT_EQ (h->reverb.deck2Send.load(), 0.25f);
    EXPECT_EQ (panel.reverbSendValueLabel.getText(), "0.25");
    pressOn (panel.reverbSendButton);
    EXPECT_FALSE (h->reverb.deck2SendOn.load());
    EXPECT_TRUE ((bool) panel.reverbSendKnob->slider.getProperties()["ringDimmed"]);
}

// The knob edits either the feedback or the shared delay's time. In the first row 500 is captured
// on entry, 800 is set meanwhile, and leaving puts 500 back. The other rows call for FEEDBACK
// while already there, so there is no captured time to return.
TEST_F (DeckControls, IntensityKnobModeSwitchesRestoreTheTimeOnlyWhenLeavingTime)
{
    struct Row
    {
        const char* name;
        bool enterTimeFirst;
        float delayTimeBefore, delayTimeWhileIn;
        float expectedAfter;
    };
    // Leaving TIME gives back the time captured on entry; a FEEDBACK knob
    // told FEEDBACK again (registry, compact player, reset) leaves the
    // shared delay's time alone, even a time set elsewhere meanwhile.
    const Row rows[] = {
        { "TIME then FEEDBACK restores the entry time", true, 500.0f, 800.0f, 500.0f },
        { "FEEDBACK while in FEEDBACK keeps the delay's time", false, 900.0f, 900.0f, 900.0f },
        { "FEEDBACK while in FEEDBACK keeps a time set elsewhere", false, 1234.0f, 1234.0f, 1234.0f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        delay().setTime (r.delayTimeBefore);
        if (r.enterTimeFirst)
        {
            panel.setIntensityKnobMode (true);
            // Written straight to the delay and not through the knob; leaving TIME still returns
            // to the captured value.
            delay().setTime (r.delayTimeWhileIn);
        }
        panel.setIntensityKnobMode (false);
        EXPECT_FLOAT_EQ (delay().delayMs.load(), r.expectedAfter);
        EXPECT_FALSE (panel.intensityTimeMode);
        EXPECT_EQ (panel.intensityTitleButton.getButtonText(), "FEEDBACK");
        // The knob's midiParam property has to change with its mode, since the one knob stands for
        // two parameters.
        EXPECT_EQ (panel.intensityKnob->getProperties()["midiParam"].toString(), "delay_feedback");
        EXPECT_DOUBLE_EQ (panel.intensityKnob->slider.getMaximum(), 1.15);
    }
    // The very first FEEDBACK call, before any TIME, keeps 1234 too: the
    // start-up 375 never reaches the delay.
    EXPECT_FLOAT_EQ (delay().delayMs.load(), 1234.0f);

    // TIME: the range, texts and identifier.
    delay().setTime (1500.0f);
    panel.setIntensityKnobMode (true);
    EXPECT_EQ (panel.intensityTitleButton.getButtonText(), "TIME");
    EXPECT_EQ (panel.intensityKnob->getProperties()["midiParam"].toString(), "delay_time");
    EXPECT_DOUBLE_EQ (panel.intensityKnob->slider.getValue(), 1500.0);
    // The text switches to seconds for 1500 but stays in milliseconds for 375.
    EXPECT_EQ (panel.intensityKnob->valueLabel.getText(), "1.50 s");
    EXPECT_EQ (panel.intensityKnob->formatter (375.0), "375 ms");
    EXPECT_FLOAT_EQ (panel.intensityTimeValue, 1500.0f);

    // Below the knob's 20 ms the delay keeps its time until the knob moves.
    panel.setIntensityKnobMode (false);
    // Leaving TIME on the line above has just put the captured 1500 back, so the 8 has to be
    // written after it. On entry the slider limits 8 to its minimum of 20 and must not send that
    // 20 to the delay.
    delay().setTime (8.0f);
    panel.setIntensityKnobMode (true);
    EXPECT_DOUBLE_EQ (panel.intensityKnob->slider.getValue(), 20.0);
    EXPECT_FLOAT_EQ (delay().delayMs.load(), 8.0f);
}

// One knob and two reports: the mode decides whether a turn writes the feedback or the time, and
// the matching callback gets the same value.
TEST_F (DeckControls, IntensityKnobDrivesTheDelayAndReports)
{
    std::vector<float> times, feedbacks;
    panel.onDelayTimeChanged = [&] (float ms) { times.push_back (ms); };
    panel.onDelayFeedbackChanged = [&] (float v) { feedbacks.push_back (v); };

    turn (*panel.intensityKnob, 0.8);
    EXPECT_FLOAT_EQ (delay().feedback.load(), 0.8f);
    EXPECT_FLOAT_EQ (delay().feedbackGlide.load(), 0.05f);
    EXPECT_EQ (feedbacks, std::vector<float> { 0.8f });
    EXPECT_EQ (panel.intensityKnob->valueLabel.getText(), "80%");

    panel.setIntensityKnobMode (true);
    turn (*panel.intensityKnob, 640.0);
    EXPECT_FLOAT_EQ (delay().delayMs.load(), 640.0f);
    EXPECT_EQ (times, std::vector<float> { 640.0f });
    // Neither the mode switch nor the turn in TIME may report a feedback value.
    EXPECT_EQ (feedbacks.size(), 1u);
    EXPECT_EQ (panel.intensityKnob->valueLabel.getText(), "640 ms");
}

// The first press switches the button on and puts the intensity knob into TIME; the second ends
// it. The time goes from 375 to 800 and back to 375.
TEST_F (DeckControls, DubItEditsTheTimeWhileHeldAndGivesItBack)
{
    std::vector<bool> dubs;
    panel.onDub = [&] (bool on) { dubs.push_back (on); };
    delay().setTime (375.0f);

    // Installed before the press, so that a report caused merely by entering TIME would be
    // recorded.
    std::vector<float> times;
    panel.onDelayTimeChanged = [&] (float ms) { times.push_back (ms); };
    pressOn (panel.dubButton);
    EXPECT_TRUE (panel.dubButton.getToggleState());
    EXPECT_TRUE (panel.intensityTimeMode);
    // Entering TIME moves nothing by itself.
    EXPECT_FLOAT_EQ (delay().delayMs.load(), 375.0f);
    EXPECT_DOUBLE_EQ (panel.intensityKnob->slider.getValue(), 375.0);
    EXPECT_TRUE (times.empty());
    turn (*panel.intensityKnob, 800.0);
    EXPECT_FLOAT_EQ (delay().delayMs.load(), 800.0f);

    pressOn (panel.dubButton);
    EXPECT_FALSE (panel.intensityTimeMode);
    EXPECT_EQ (panel.intensityTitleButton.getButtonText(), "FEEDBACK");
    EXPECT_FLOAT_EQ (delay().delayMs.load(), 375.0f);
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the comma inside the braces.
    EXPECT_EQ (dubs, (std::vector<bool> { true, false }));
}

TEST_F (DeckControls, EchoBandsWriteTheDelayAndReport)
{
    int reports = 0;
    bool midSeen = true;
    // The callback reads the delay itself, which tests the order: a listener has to find the new
    // band state already stored.
    panel.onEchoBandsChanged = [&]
    {
        ++reports;
        midSeen = delay().bandMid.load();
    };
    // The first presses switch mid and high off but low on, so the low band starts out disabled
    // and the other two enabled.
    pressOn (panel.echoMidButton);
    EXPECT_FALSE (delay().bandMid.load());
    EXPECT_FALSE (midSeen);   // written before the report
    pressOn (panel.echoLowButton);
    EXPECT_TRUE (delay().bandLow.load());
    pressOn (panel.echoHighButton);
    EXPECT_FALSE (delay().bandTop.load());
    EXPECT_EQ (reports, 3);
}

//==============================================================================
// Dub buttons and the phaser

TEST_F (DeckControls, GestureButtonsReportTheirStates)
{
    juce::StringArray calls;
    // Builds a callback that appends its name with "+" for on and "-" for off. The list is
    // captured by reference and the name by value, so all the callbacks write to one list in call
    // order.
    const auto record = [&calls] (const char* name) { return [&calls, name] (bool on) { calls.add (juce::String (name) + (on ? "+" : "-")); }; };
    panel.onKill = record ("kill");
    panel.onInfinite = record ("inf");
    panel.onSecondDub = record ("dub2");
    panel.onThrow = record ("throw");
    panel.onPhaserEnabled = record ("phaser");
    panel.onPhaserHold = record ("hold");

    pressOn (panel.killButton);
    pressOn (panel.killButton);
    pressOn (panel.infiniteButton);
    pressOn (panel.secondDubButton);
    pressOn (panel.throwButton);
    // KILL is pressed twice and toggles back, while the infinite and second dub buttons stay on
    // after one press. A single press of THROW gives both marks, since it follows the mouse going
    // down and up.
    EXPECT_EQ (calls.joinIntoString (" "), "kill+ kill- inf+ dub2+ throw+ throw-");
    EXPECT_FALSE (panel.throwButton.getToggleState());

    // THROW is lit only while held.
    calls.clear();
    // The press is split into its two halves by hand, because pressOn also releases and the held
    // state could not be seen.
    const auto e = mouseAt (panel.throwButton, { 5.0f, 5.0f });
    panel.throwButton.mouseDown (e);
    EXPECT_TRUE (panel.throwButton.getToggleState());
    EXPECT_EQ (calls.joinIntoString (" "), "throw+");
    panel.throwButton.mouseUp (e);
    EXPECT_FALSE (panel.throwButton.getToggleState());

    // PHASE held while PHASER is off: lit during the hold only, and PHASER's
    // own report never runs.
    calls.clear();
    const auto p = mouseAt (panel.phaserHoldButton, { 5.0f, 5.0f });
    panel.phaserHoldButton.mouseDown (p);
    // The hold borrows PHASER's toggle to show that the effect is running, and the knob's ring
    // lights with it. Releasing has to restore the toggle to what it was before the hold, off here
    // and on in the next part.
    EXPECT_TRUE (panel.phaserButton.getToggleState());
    EXPECT_FALSE ((bool) panel.phaserRateKnob->slider.getProperties()["ringDimmed"]);
    panel.phaserHoldButton.mouseUp (p);
    EXPECT_FALSE (panel.phaserButton.getToggleState());
    EXPECT_TRUE ((bool) panel.phaserRateKnob->slider.getProperties()["ringDimmed"]);
    EXPECT_EQ (calls.joinIntoString (" "), "hold+ hold-");

    // PHASER on then a hold: still on afterwards.
    calls.clear();
    pressOn (panel.phaserButton);
    EXPECT_FALSE ((bool) panel.phaserRateKnob->slider.getProperties()["ringDimmed"]);
    panel.phaserHoldButton.mouseDown (p);
    panel.phaserHoldButton.mouseUp (p);
    EXPECT_TRUE (panel.phaserButton.getToggleState());
    // The hold reports its own two events and no "phaser-", so whoever listens to PHASER is not
    // told that it was switched off.
    EXPECT_EQ (calls.joinIntoString (" "), "phaser+ hold+ hold-");

    float rate = 0.0f;
    panel.onPhaserRate = [&] (float hz) { rate = hz; };
    turn (*panel.phaserRateKnob, 2.5);
    EXPECT_FLOAT_EQ (rate, 2.5f);
    EXPECT_EQ (panel.phaserRateKnob->valueLabel.getText(), "2.5 Hz");
}

//==============================================================================
// Level and pitch

TEST_F (DeckControls, VolumeTrimAndPitchWriteThePlayerAndShowTheirValues)
{
    auto& player = h->deckPlayer (0);
    struct Level { double v; float volume; const char* text; };
    // 20 * log10(0.5) is -6.02 and reads "-6.0 dB". 0.999 is about -0.009 dB and must read " 0.0
    // dB" without a minus sign, and 0 has no logarithm, so it has a text of its own.
    for (const auto& r : { Level { 0.0, 0.0f, "-inf dB" }, Level { 1.0, 1.0f, " 0.0 dB" }, Level { 0.5, 0.5f, "-6.0 dB" },
                           Level { 0.999, 0.999f, " 0.0 dB" }, Level { 0.001, 0.001f, "-60.0 dB" } })
    {
        SCOPED_TRACE (r.text);
        setVolume (r.v);
        EXPECT_FLOAT_EQ (player.volume.load(), r.volume);
        EXPECT_EQ (panel.volumeValueLabel.getText(), r.text);
    }

    struct Trim { double t; float gain; const char* text; };
    // The gain is 10^(dB / 20), so 3.5 dB gives 1.4962. At 0.02 dB the gain still changes, to
    // 1.0023, but the text rounds to zero and drops its plus sign.
    for (const auto& r : { Trim { 12.0, 3.981f, "+12.0 dB" }, Trim { -12.0, 0.2512f, "-12.0 dB" }, Trim { 0.02, 1.0023f, "0.0 dB" },
                           Trim { 3.5, 1.4962f, "+3.5 dB" } })
    {
        SCOPED_TRACE (r.text);
        turn (*panel.trimKnob, r.t);
        EXPECT_NEAR (player.trimGain.load(), r.gain, 0.001f);
        EXPECT_EQ (panel.trimValueLabel.getText(), r.text);
    }

    struct Pitch { double s; float percent; const char* text; };
    // The player gets the negated slider value, so -5 becomes +5 percent. The signs in the texts
    // follow the pitch and not the slider.
    for (const auto& r : { Pitch { -5.0, 5.0f, "+5.0%" }, Pitch { 12.0, -12.0f, "-12%" }, Pitch { 0.0, 0.0f, "0%" },
                           Pitch { -18.0, 18.0f, "+18%" }, Pitch { 2.5, -2.5f, "-2.5%" } })
    {
        SCOPED_TRACE (r.text);
        panel.pitchSlider.setValue (r.s, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (player.pitchPercent.load(), r.percent);
        EXPECT_EQ (panel.pitchValueLabel.getText(), r.text);
    }
    // Texts below the slider's step.
    panel.pitchSlider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (panel.pitchValueLabel.getText(), "0%");

    // "+" lowers the slider by 0.5 and so raises the pitch by 0.5 %.
    pressOn (panel.pitchUpButton);
    EXPECT_DOUBLE_EQ (panel.pitchSlider.getValue(), -0.5);
    EXPECT_FLOAT_EQ (player.pitchPercent.load(), 0.5f);
    EXPECT_EQ (panel.pitchValueLabel.getText(), "+0.5%");
    pressOn (panel.pitchDownButton);
    // From -0.5 the two presses go through 0 to +0.5 on the slider, which is -0.5 percent.
    pressOn (panel.pitchDownButton);
    EXPECT_FLOAT_EQ (player.pitchPercent.load(), -0.5f);
    // The slider's range holds the nudges.
    panel.pitchSlider.setValue (-18.0, juce::sendNotificationSync);
    // The slider is already at its lower limit, so a further nudge leaves the pitch at 18 and not
    // 18.5.
    pressOn (panel.pitchUpButton);
    EXPECT_FLOAT_EQ (player.pitchPercent.load(), 18.0f);

    EXPECT_EQ (panel.pitchSlider.getTooltip(), "Pitch / tempo: shift playback up to +/-18 percent.");
}

// The callback stays silent for 0.7 in ordinary playback; after radioMode is set the next change,
// 0.6, is the single value recorded.
TEST_F (DeckControls, VolumeReachesTheRadioOnlyInRadioMode)
{
    std::vector<float> radio;
    panel.onVolumeChanged = [&] (float v) { radio.push_back (v); };
    setVolume (0.7);
    EXPECT_TRUE (radio.empty());
    panel.radioMode = true;
    setVolume (0.6);
    EXPECT_EQ (radio, std::vector<float> { 0.6f });
}

//==============================================================================
// Pads and siren slots

TEST_F (DeckControls, PadKnobsAndTheDelayToggleReport)
{
    // Both start below the range of the knobs, so a callback that does not run cannot pass for a
    // reported value.
    float master = -1.0f, send = -1.0f;
    std::vector<bool> toggles;
    panel.onPadMasterVolume = [&] (float v) { master = v; };
    panel.onPadDelaySend = [&] (float v) { send = v; };
    panel.onPadDelaySendToggle = [&] (bool on) { toggles.push_back (on); };

    turn (*panel.padVolumeKnob, 0.35);
    EXPECT_FLOAT_EQ (master, 0.35f);
    EXPECT_EQ (panel.padVolumeKnob->valueLabel.getText(), "35%");
    turn (*panel.padDelaySendKnob, 0.6);
    EXPECT_FLOAT_EQ (send, 0.6f);
    EXPECT_EQ (panel.padDelaySendKnob->valueLabel.getText(), "60%");

    pressOn (panel.padDelaySendButton);
    // The first press reports false, so the pad delay send starts switched on. Off both disables
    // and dims its knob, and on has to undo both.
    EXPECT_EQ (toggles, std::vector<bool> { false });
    EXPECT_FALSE (panel.padDelaySendKnob->isEnabled());
    EXPECT_TRUE ((bool) panel.padDelaySendKnob->slider.getProperties()["ringDimmed"]);
    pressOn (panel.padDelaySendButton);
    EXPECT_EQ (toggles, (std::vector<bool> { false, true }));
    EXPECT_TRUE (panel.padDelaySendKnob->isEnabled());
    EXPECT_FALSE ((bool) panel.padDelaySendKnob->slider.getProperties()["ringDimmed"]);

    // A pad's own volume: only for pads 0..7 and once the bank is lent.
    panel.padButtons[3].onPadVolumeChanged (3, 0.2f);
    // With no sample player given to the panel yet, the call has to do nothing, and 0.8 is the
    // gain the pad already had.
    EXPECT_FLOAT_EQ (h->samplePlayer.pads[3].gain.load(), 0.8f);
    panel.samplePlayer = &h->samplePlayer;
    panel.padButtons[3].onPadVolumeChanged (3, 0.2f);
    EXPECT_FLOAT_EQ (h->samplePlayer.pads[3].gain.load(), 0.2f);
    // The pad number in the argument counts, not the button that calls. 8 is one past the last
    // pad, so the value must not reach any gain.
    panel.padButtons[3].onPadVolumeChanged (8, 0.1f);
    for (const auto& pad : h->samplePlayer.pads)
        EXPECT_NE (pad.gain.load(), 0.1f);
}

TEST_F (DeckControls, SirenSlotRightPressOffersItsSetMenu)
{
    // What one menu request carried: its item and id, the component it was aimed at, and the
    // function that takes the user's choice.
    struct Shown { juce::String item; int id; juce::Component* target; std::function<void (int)> chosen; };
    std::vector<Shown> shown;
    // Stands in for the real popup, so no window opens. The choice function is kept, and the test
    // plays the user's answer by calling it later.
    panel.showSlotMenu = [&] (const juce::PopupMenu& menu, juce::Component& target, std::function<void (int)> chosen)
    {
        // The menu is read here, while the reference is valid, and the item's text and id are
        // copied out.
        juce::PopupMenu::MenuItemIterator it (menu);
        int items = 0;
        Shown s { {}, 0, &target, std::move (chosen) };
        while (it.next())
        {
            ++items;
            s.item = it.getItem().text;
            s.id = it.getItem().itemID;
            EXPECT_TRUE (it.getItem().isEnabled);
            EXPECT_FALSE (it.getItem().isTicked);
        }
        EXPECT_EQ (items, 1);
        shown.push_back (std::move (s));
    };
    std::vector<int> configured, pressed;
    panel.onSirenSlotConfigure = [&] (int k) { configured.push_back (k); };
    panel.onSirenSlotPress = [&] (int k) { pressed.push_back (k); };

    // A right press opens the menu and never presses the slot.
    pressOn (panel.sirenSlot2Button, true);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].item, "SET S2");
    EXPECT_EQ (shown[0].id, 1);
    EXPECT_EQ (shown[0].target, &panel.sirenSlot2Button);
    EXPECT_TRUE (pressed.empty());
    // JUCE reports a menu closed without a choice as 0, which is why the real item has id 1.
    shown[0].chosen (0);   // dismissed
    EXPECT_TRUE (configured.empty());
    shown[0].chosen (1);
    // The callback gets a slot index counted from zero, so S2 arrives as 1 and S4 as 3.
    EXPECT_EQ (configured, std::vector<int> { 1 });

    pressOn (panel.sirenSlot4Button, true);
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (shown[1].item, "SET S4");
    shown[1].chosen (1);
    EXPECT_EQ (configured, (std::vector<int> { 1, 3 }));

    // A left press opens nothing here.
    pressOn (panel.sirenSlot1Button);
    EXPECT_EQ (shown.size(), 2u);
}

// Leaves showSlotMenu as the panel sets it up, so the press takes the path to a real popup. It
// needs a desktop window and a running message queue.
TEST_F (DeckControls, SirenSlotMenuOpensOnScreen)
{
    panel.setTopLeftPosition (40, 40);
    panel.addToDesktop (0);
    panel.setVisible (true);
    // Menus close themselves while the program is not in front; the window
    // manager may also take the focus and close one under us: try again.
    bool opened = false;
    for (int attempt = 0; attempt < 5 && ! opened; ++attempt)
    {
        vxm::test::bringToFront (panel);
        pumpMessages (30);
        pressOn (panel.sirenSlot3Button, true);
        pumpMessages (30);
        // Something was open to dismiss: the real menu went up asynchronously.
        opened = juce::PopupMenu::dismissAllActiveMenus();
        // Lets the dismissed menu finish closing before the next attempt or the end of the test.
        pumpMessages (50);
    }
    EXPECT_TRUE (opened);
    panel.removeFromDesktop();
}

//==============================================================================
// A deck with its controls in use, for a person to look at.

TEST (DeckControlsLook, Screenshots)
{
    LookStateGuard look;
    const std::pair<int, const char*> themes[] = { { UiTheme::defaultDark, "dark" }, { UiTheme::creamWhite, "cream" } };
    for (auto [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        HalvaneLookAndFeel::setTheme (theme);
        // Declared outside the inner block so that it outlives the panel and the tooltip window
        // that draw with it.
        HalvaneLookAndFeel lookAndFeel;
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        {
            EngineHarness h;
            PlayerPanel panel (h->deck1Player, "DECK 1", h->mainDelay, h->reverb, h->tapeStop[0], h->spinRewind[0],
                               h->filterSweep[0]);
            panel.setSize (714, 560);
            pumpMessages (80);   // the deferred look

            pressOn (panel.delaySendButton);
            pressOn (panel.reverbSendButton);
            pressOn (panel.filterOnButton);
            pressOn (panel.filterStepButton);
            panel.filterCutoffKnob->slider.setValue (-0.5, juce::sendNotificationSync);
            pressOn (panel.phaserButton);
            pressOn (panel.dubButton);
            // Has to come after the DUB press: in FEEDBACK the knob ends at 1.15, and 1500 fits
            // only the range it has in TIME.
            panel.intensityKnob->slider.setValue (1500.0, juce::sendNotificationSync);
            panel.pitchSlider.setValue (-2.5, juce::sendNotificationSync);
            panel.trimKnob->slider.setValue (3.0, juce::sendNotificationSync);
            panel.slotFlashIndex = 1;
            // 100 seconds ahead, so the flash cannot run out before the snapshot is taken.
            panel.slotFlashUntilMs = juce::Time::getMillisecondCounter() + 100000;

            // In morph with STEP, -0.5 is four steps from the centre. Counted down from 8100 the
            // fourth cutoff is 2200 Hz.
            EXPECT_EQ (panel.cutoffLabel.getText(), "2.2k LP *");
            // The casts give the buttons, sliders and knobs one pointer type, which the braced
            // list needs.
            for (auto* c : { (juce::Component*) &panel.delaySendButton, (juce::Component*) &panel.dubButton,
                             (juce::Component*) &panel.throwButton, (juce::Component*) panel.filterCutoffKnob.get(),
                             (juce::Component*) &panel.sirenSlot1Button, (juce::Component*) &panel.pitchSlider,
                             (juce::Component*) panel.padVolumeKnob.get() })
            {
                EXPECT_TRUE (c->isVisible());
                EXPECT_FALSE (c->getBounds().isEmpty());
            }

            // The images go next to the test program, and the theme's name in the file name keeps
            // the second pass from overwriting the first.
            const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                    .getParentDirectory().getChildFile ("deck-images");
            const auto file = writePng (panel.createComponentSnapshot (panel.getLocalBounds()), folder,
                                        juce::String ("deck-controls-") + name);
            EXPECT_TRUE (file.existsAsFile());

            // The filter knob's tooltip as it pops up.
            juce::TooltipWindow tips (nullptr, 0);
            tips.displayTip ({ 100, 100 }, panel.filterCutoffKnob->slider.getTooltip());
            const auto tipFile = writePng (tips.createComponentSnapshot (tips.getLocalBounds()), folder,
                                           juce::String ("deck-filter-tooltip-") + name);
            EXPECT_TRUE (tipFile.existsAsFile());
        }
        // The default must be cleared before lookAndFeel goes out of scope at the end of this
        // pass, or JUCE would be left pointing at a destroyed object.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
}
