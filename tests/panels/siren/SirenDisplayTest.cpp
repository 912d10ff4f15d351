/*
 * Checks the siren panel's scope, display menu, assign flash, layouts and repaint requests. The
 * tests write the synth's live values, call timerCallback by hand and read the panel's members. A
 * tick moves the histories and asks for repaints, setSize lays the controls out, and painting
 * updates the scope's menu area and ends the flash. A test of those last two therefore takes a
 * snapshot, whose image it throws away, before it looks.
 */
#include "SirenPanelTestSupport.h"

using namespace vxm::test;

TEST_F (SirenPanelTest, GateOnResetsTheHistoriesAndSoundingTicksScroll)
{
    auto& s = synth();
    // Neither value is what a reset leaves, so old entries that survive the gate's start are
    // noticed.
    panel->pitchHistory.fill (0.7f);
    panel->levelHistory.fill (0.2f);
    s.gate = true;
    s.displayPitch = 330.0f; // pitch 220 Hz, 24 semitones: 330 Hz is a sixth of the way up
    s.displayLevel = 0.5f;
    panel->timerCallback();
    for (int k = 0; k < SirenPanel::historyLength - 1; ++k)
    {
        ASSERT_FLOAT_EQ (panel->pitchHistory[(size_t) k], 0.0f) << k;
        ASSERT_FLOAT_EQ (panel->levelHistory[(size_t) k], 1.0f) << k;
    }
    // 24 semitones above 220 Hz is 880 Hz, so the newest entry is 110 / 660, about 0.167. New
    // values enter at the back.
    EXPECT_NEAR (panel->pitchHistory.back(), (330.0 - 220.0) / (880.0 - 220.0), 1.0e-5);
    EXPECT_FLOAT_EQ (panel->levelHistory.back(), 0.5f);
    EXPECT_GT (panel->animPhase, 0.0f);

    // Out-of-range live values go in clamped.
    s.displayPitch = 1.0e9f;
    // NaN fails every comparison and would slip through a plain range check; it has to arrive as
    // 0.
    s.displayLevel = std::numeric_limits<float>::quiet_NaN();
    panel->timerCallback();
    EXPECT_FLOAT_EQ (panel->pitchHistory.back(), 1.0f);
    EXPECT_FLOAT_EQ (panel->levelHistory.back(), 0.0f);
    // The entry of the tick before has moved one place towards the front, unchanged.
    EXPECT_NEAR (panel->pitchHistory[SirenPanel::historyLength - 2], (330.0 - 220.0) / 660.0, 1.0e-5);

    // Depth 0: every position is 0.
    s.modDepth = 0.0f;
    // The range from lowest to highest pitch is now 0 wide, so the position must come out as 0 and
    // not from a division by it. displayPitch is still 1.0e9 here.
    panel->timerCallback();
    EXPECT_FLOAT_EQ (panel->pitchHistory.back(), 0.0f);

    // Silent: the histories and the phase freeze.
    s.gate = false;
    // The gate alone does not make the siren silent: a level above 0 counts as a tail still
    // sounding.
    s.displayLevel = 0.0f;
    const auto frozen = panel->pitchHistory;
    const auto phase = panel->animPhase;
    panel->timerCallback();
    EXPECT_EQ (panel->pitchHistory, frozen);
    EXPECT_FLOAT_EQ (panel->animPhase, phase);
}

TEST_F (SirenPanelTest, ModeMenuOffersFiveModesAndMapsTheirIds)
{
    const auto menu = panel->makeDisplayMenu();
    std::vector<std::pair<int, juce::String>> items;
    bool separator = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            separator = true;
        else
            items.emplace_back (item.itemID, item.text);
        // Separators have the id 0 and carry no tick. The new panel's mode is ticked, here id 3.
        if (item.itemID != 0)
        {
            EXPECT_EQ (item.isTicked, item.itemID == 3) << item.itemID;
        }
    }
    EXPECT_TRUE (separator);
    const std::vector<std::pair<int, juce::String>> expected {
        { 1, "Pitch over time" }, { 2, "Scrolling waveform" }, { 3, "Split: wave + pitch" },
        { 5, "Note ladder" }, { 4, "Classic (original)" } };
    EXPECT_EQ (items, expected);

    // Ids and modes do not run in step: 1 to 3 lie one above their mode, 4 and 5 equal it, and no
    // id gives mode 3. The mode cannot be had by subtracting one.
    const std::pair<int, int> cases[] = { { 1, 0 }, { 2, 1 }, { 3, 2 }, { 4, 4 }, { 5, 5 } };
    for (auto [id, mode] : cases)
    {
        panel->applyDisplayMenuResult (id);
        EXPECT_EQ ((int) panel->displayMode, mode) << id;
    }
    // A JUCE menu returns 0 when closed without a choice; the mode of the last case must stay.
    panel->applyDisplayMenuResult (0); // dismissed
    EXPECT_EQ (panel->displayMode, SirenDisplayMode::noteLadder);
}

TEST_F (SirenPanelTest, ScopeMenuAreaExistsOnlyInTheExpandedPanel)
{
    expand();
    (void) panel->createComponentSnapshot (panel->getLocalBounds());
    EXPECT_FALSE (panel->scopeMenuArea.isEmpty());
    // Tests the horizontal place alone, since the centre's y is replaced by the top of the
    // display.
    EXPECT_TRUE (panel->displayBounds.contains (panel->scopeMenuArea.getCentre().withY (panel->displayBounds.getY())));

    // The collapse click, then the first compact paint empties it.
    panel->mouseDown (mouseOn (*panel, { (float) panel->getWidth() - 20.0f, 10.0f }));
    EXPECT_FALSE (panel->expanded);
    EXPECT_EQ (collapseCalls, 1);
    // The click flips the flag and calls back; the new height is set from outside, here by the
    // test.
    panel->setSize (1200, 38);
    (void) panel->createComponentSnapshot (panel->getLocalBounds());
    EXPECT_TRUE (panel->scopeMenuArea.isEmpty());

    panel->mouseDown (mouseOn (*panel, { (float) panel->getWidth() - 20.0f, 19.0f }));
    EXPECT_TRUE (panel->expanded);
    EXPECT_EQ (collapseCalls, 2);
}

// Fault mended: the flash's remaining time is a signed difference.
TEST_F (SirenPanelTest, AssignFlashEndsAtTheFirstExpandedPaintAfterItsTimeAlsoAcrossAWrap)
{
    expand();
    // The second start lies 700 ms before the clock's highest value, so start + 1499 wraps round
    // to 798 while the flash still runs.
    for (juce::uint32 start : { 1000u, 0xffffffffu - 700u })
    {
        juce::uint32 now = start;
        panel->millisecondClock = [&now] { return now; };
        panel->startAssignFlash (2);
        EXPECT_EQ (panel->lastAssignedSlot, 2);

        now = start + 1499u;
        (void) panel->createComponentSnapshot (panel->getLocalBounds());
        EXPECT_EQ (panel->lastAssignedSlot, 2) << start;

        // The flash lasts 1500 ms: at 1499 the slot is still marked, at 1500 the paint clears it
        // to -1.
        now = start + 1500u;
        (void) panel->createComponentSnapshot (panel->getLocalBounds());
        EXPECT_EQ (panel->lastAssignedSlot, -1) << start;
    }
    // From 0xfffffff0 it is 16 steps to 0 and 5 more, so 21 remain; swapped, the time is 21 past.
    EXPECT_EQ (SirenPanel::flashRemaining (5u, 0xfffffff0u), 21);
    EXPECT_EQ (SirenPanel::flashRemaining (0xfffffff0u, 5u), -21);

    // The compact strip neither draws nor ends the flash.
    juce::uint32 now = 50000u;
    panel->millisecondClock = [&now] { return now; };
    panel->startAssignFlash (0);
    panel->expanded = false;
    panel->setSize (1200, 38);
    now += 5000u;
    (void) panel->createComponentSnapshot (panel->getLocalBounds());
    EXPECT_EQ (panel->lastAssignedSlot, 0);
}

TEST_F (SirenPanelTest, ExpandedLayoutPerEngine)
{
    // VX 2 below 112 px of content: 28 px TRIGGER and HOLD.
    panel->switchEngine (DubSirenSynth::engineVx2);
    // 140 less 44 for margins and header leaves 96 px of content. HOLD starts 34 px below
    // TRIGGER's top, its 28 px and a gap of 6.
    expand (1200, 140);
    EXPECT_EQ (panel->triggerButton.getHeight(), 28);
    EXPECT_EQ (panel->holdButton.getHeight(), 28);
    EXPECT_EQ (panel->holdButton.getY(), panel->triggerButton.getY() + 34);

    expand (1200, 270);
    // m is 226, the height of the content, which starts at 6 + 22 + 10 = 38. Half of m - 56 would
    // be 85, so TRIGGER stops at 56.
    const int m = 270 - 12 - 22 - 10;
    EXPECT_EQ (panel->triggerButton.getHeight(), juce::jmin ((m - 56) / 2, 56));
    EXPECT_EQ (panel->retrigButton.getHeight(), 24);
    EXPECT_EQ (panel->manualButton.getWidth(), 48);
    EXPECT_EQ (panel->effectsCardBounds.getWidth(), 224);
    EXPECT_EQ (panel->oscCardBounds.getX(), 6);
    EXPECT_FALSE (panel->lfoCardBounds.isEmpty());
    EXPECT_FALSE (panel->delayCardBounds.isEmpty());
    EXPECT_TRUE (panel->compactScopeBounds.isEmpty());
    EXPECT_EQ (panel->waveButtons[0]->getY(), 6 + 22 + 10 + 36);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (panel->slotButtons[(size_t) k].getWidth(), 48) << k;

    // VX 1: TRIGGER and HOLD share the column; the transistor panel covers both voice cards.
    panel->switchEngine (DubSirenSynth::engineVx1);
    EXPECT_EQ (panel->triggerButton.getHeight(), (int) (0.56 * m));
    EXPECT_EQ (panel->holdButton.getBottom(), 6 + 22 + 10 + m);
    EXPECT_FALSE (panel->retrigButton.isVisible());
    const auto cover = panel->oscCardBounds.getUnion (panel->lfoCardBounds);
    // withTop keeps the bottom edge, so the cover grows 7 px upwards.
    EXPECT_EQ (panel->transistorPanel->getBounds(), cover.withTop (cover.getY() - 7));
}

TEST_F (SirenPanelTest, CompactLayoutAndItsScopeCard)
{
    panel->setSize (1200, 38);
    EXPECT_TRUE (panel->displayBounds.isEmpty());
    EXPECT_TRUE (panel->oscCardBounds.isEmpty());
    EXPECT_TRUE (panel->echoStrip->getBounds().isEmpty());
    EXPECT_TRUE (panel->spinButton.getBounds().isEmpty());
    EXPECT_EQ (panel->triggerButton.getWidth(), 72);
    EXPECT_EQ (panel->triggerButton.getY(), 7);
    EXPECT_EQ (panel->holdButton.getWidth(), 52);
    EXPECT_FALSE (panel->compactScopeBounds.isEmpty());
    EXPECT_LT (panel->compactScopeBounds.getRight(), panel->presetButton.getX());
    EXPECT_GE (panel->compactScopeBounds.getX(), 110);

    // The gap before the preset button grows with the width.
    const int before = panel->presetButton.getX();
    panel->setSize (1400, 38);
    EXPECT_EQ (panel->presetButton.getX(), before + 200);

    // No room for a card; too small to be laid out or painted.
    panel->setSize (420, 38);
    EXPECT_TRUE (panel->compactScopeBounds.isEmpty());
    const auto trigger = panel->triggerButton.getBounds();
    panel->setSize (19, 38);
    // At 19 px wide the layout is left alone and the bounds from 420 px remain.
    EXPECT_EQ (panel->triggerButton.getBounds(), trigger);
    panel->setSize (7, 7);
    EXPECT_NO_FATAL_FAILURE ((void) panel->createComponentSnapshot (panel->getLocalBounds()));
}

// A silent siren whose settings stand still asks no repaint from its ticks;
// a change the scope shows, a sounding siren or a new display mode does.
TEST_F (SirenPanelTest, SilentTicksWithNothingChangedAskNoRepaint)
{
    // JUCE sends a component's repaint requests through its cached image, so this one counts them.
    // True lets the request go on.
    struct Counter : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++asked; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++asked; return true; }
        void releaseResources() override {}
        int asked = 0;
    };

    for (const bool wide : { false, true })
    {
        if (wide)
            expand();
        auto& s = synth();
        s.gate = false;
        s.displayLevel = 0.0f;
        // JUCE drops the repaints of a hidden component, and the count would stay 0 for the wrong
        // reason.
        panel->setVisible (true);
        auto* counter = new Counter();
        // The panel owns the counter from here on. Setting nullptr at the end of the round deletes
        // it, so it must not be read after that.
        panel->setCachedComponentImage (counter);
        const auto ticks = [&] (int n)
        {
            counter->asked = 0;
            for (int i = 0; i < n; ++i)
                panel->timerCallback();
            return counter->asked;
        };

        // Uncounted ticks let the panel take in the state just set, so that the next twenty find
        // nothing new.
        ticks (2);
        EXPECT_EQ (ticks (20), 0) << (wide ? "expanded" : "compact") << ": nothing changed";

        s.modDepth = s.modDepth.load() + 3.0f;   // the idle picture shows the depth
        EXPECT_EQ (ticks (1), 1);
        EXPECT_EQ (ticks (5), 0);
        s.lfoWave = (s.lfoWave.load() + 1) % 4;
        EXPECT_EQ (ticks (1), 1);

        s.displayLevel = 0.2f;                   // a tail still sounding moves
        EXPECT_EQ (ticks (5), 5);
        s.displayLevel = 0.0f;
        ticks (1);
        EXPECT_EQ (ticks (5), 0);

        counter->asked = 0;
        // The panel is the same in both rounds, so the ids differ: choosing 1 again in the second
        // round would change no mode.
        panel->applyDisplayMenuResult (wide ? 2 : 1);
        EXPECT_GT (counter->asked, 0) << "a new display mode";
        ticks (1);
        EXPECT_EQ (ticks (5), 0);
        panel->setCachedComponentImage (nullptr);
    }
}
