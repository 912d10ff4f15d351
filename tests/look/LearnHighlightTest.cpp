/*
 * Checks when a control is highlighted in a learn mode, how the highlight pulses and which colour
 * it takes. The tests write the static fields of LearnOverlayState, call static functions of
 * HalvaneLookAndFeel and compare the answers, so nothing is painted. The fixture's guard clears
 * those fields after each test, which lets a test set just the ones it needs. The pulse test
 * touches no shared state and runs without the fixture.
 */
#include "look/LookTestSupport.h"

#include <cmath>

using vxm::test::LookTest;
using LearnHighlight = LookTest;

namespace
{
// A control inside a panel inside a window-like root.
struct Tree
{
    // Members are destroyed in reverse order, so the control goes before the panel and root that
    // hold it.
    juce::Component root, panel;
    juce::TextButton control { "CUE" };

    Tree()
    {
        root.setSize (200, 100);
        root.addAndMakeVisible (panel);
        panel.setBounds (0, 0, 200, 100);
        panel.addAndMakeVisible (control);
        control.setBounds (10, 10, 80, 30);
    }
};
} // namespace

TEST_F (LearnHighlight, Predicate)
{
    enum Picked { none, self, parent, other };
    // unset installs no mapping test at all, while yes and no install one with a fixed answer.
    enum Mapped { unset, yes, no };

    struct Case
    {
        bool midi, key, midiOnly;
        const char* panelId;
        Picked picked;
        Mapped midiMapped, keyMapped;
        bool expected;
    };

    // The last two rows have both modes on. A key mapping alone, then a MIDI mapping alone, is
    // enough to stop the highlight, so neither mode's test hides the other's.
    const Case cases[] {
        { false, false, false, "",              none,   unset, unset, false },  // no learn mode
        { true,  false, false, "",              none,   unset, unset, true },
        { false, true,  false, "",              none,   unset, unset, true },
        { false, true,  true,  "",              none,   unset, unset, false },  // sliders only in MIDI learn
        { true,  false, true,  "",              none,   unset, unset, true },
        { true,  false, false, "preset_screen", none,   unset, unset, false },
        { true,  false, false, "",              self,   unset, unset, false },
        { true,  false, false, "",              parent, unset, unset, false },
        { true,  false, false, "",              other,  unset, unset, true },
        { true,  false, false, "",              none,   yes,   unset, false },
        { true,  false, false, "",              none,   no,    yes,   true },   // key mappings count only in key assign
        { false, true,  false, "",              none,   yes,   no,    true },
        { false, true,  false, "",              none,   no,    yes,   false },
        { true,  true,  true,  "",              none,   no,    yes,   false },  // key assign on: its test applies
        { true,  true,  false, "",              none,   yes,   no,    false },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        Tree t;
        juce::Component elsewhere;
        // The id goes on the parent, so the "preset_screen" row shows that a control is ruled out
        // by the panel it sits in.
        t.panel.setComponentID (c.panelId);

        LearnOverlayState::midiLearnActive = c.midi;
        LearnOverlayState::keyAssignActive = c.key;
        LearnOverlayState::pickedComponent = c.picked == self ? static_cast<juce::Component*> (&t.control)
                                           : c.picked == parent ? &t.panel
                                           : c.picked == other ? &elsewhere : nullptr;

        // The return type is spelled out because one branch gives nullptr and the other a closure,
        // which can't be deduced to one type.
        const auto test = [] (Mapped m) -> LearnOverlayState::MappedTest
        {
            if (m == unset)
                return nullptr;
            return [m] (const juce::Component*) { return m == yes; };
        };
        LearnOverlayState::isMidiMapped = test (c.midiMapped);
        LearnOverlayState::isKeyMapped = test (c.keyMapped);

        EXPECT_EQ (HalvaneLookAndFeel::shouldHighlightForLearn (&t.control, c.midiOnly), c.expected) << "case " << i;
        // Cleared while the tree and elsewhere are still alive, so the next row starts without a
        // pick.
        LearnOverlayState::pickedComponent = nullptr;
    }
}

TEST_F (LearnHighlight, PredicatesSeeTheControlItself)
{
    Tree t;
    const juce::Component* asked = nullptr;
    LearnOverlayState::midiLearnActive = true;
    LearnOverlayState::isMidiMapped = [&asked] (const juce::Component* c) { asked = c; return false; };

    EXPECT_TRUE (HalvaneLookAndFeel::shouldHighlightForLearn (&t.control, false));
    // asked started as null, so equality proves both that the test was called and that it got the
    // control, not its panel.
    EXPECT_EQ (asked, &t.control);
    EXPECT_FALSE (HalvaneLookAndFeel::shouldHighlightForLearn (nullptr, false));
}

TEST_F (LearnHighlight, DeletedPickedControlNoLongerBlocksOthers)
{
    Tree t;
    LearnOverlayState::midiLearnActive = true;
    {
        // Dies at the inner brace while still picked; the reference must then read as null and
        // count as no pick.
        auto gone = std::make_unique<juce::Component>();
        LearnOverlayState::pickedComponent = gone.get();
    }
    EXPECT_EQ (LearnOverlayState::pickedComponent.getComponent(), nullptr);
    EXPECT_TRUE (HalvaneLookAndFeel::shouldHighlightForLearn (&t.control, false));
}

TEST (LearnPulse, RunsBetweenTenthAndEightTenthsAboutOncePerSecond)
{
    // The start values lie beyond the expected limits, so samples replace them. The 2100
    // one-millisecond steps cover two periods of about 1047.2 ms (2094.4 ms).
    float lo = 1.0f, hi = 0.0f;
    for (int ms = 0; ms < 2100; ++ms)
    {
        const auto p = HalvaneLookAndFeel::learnPulse (ms);
        lo = juce::jmin (lo, p);
        hi = juce::jmax (hi, p);
    }
    EXPECT_NEAR (lo, 0.1f, 1.0e-3f);
    EXPECT_NEAR (hi, 0.8f, 1.0e-3f);

    const double period = 2.0 * juce::MathConstants<double>::pi / 0.006;
    EXPECT_NEAR (HalvaneLookAndFeel::learnPulse (1000.0), HalvaneLookAndFeel::learnPulse (1000.0 + period), 1.0e-3f);
    // 0.45 is the midpoint of 0.1 and 0.8, so the pulse starts halfway.
    EXPECT_NEAR (HalvaneLookAndFeel::learnPulse (0.0), 0.45f, 1.0e-6f);
}

TEST_F (LearnHighlight, LearnColourFollowsTheMode)
{
    LearnOverlayState::keyAssignActive = true;
    EXPECT_EQ (HalvaneLookAndFeel::learnColour(), juce::Colour (0x00aa44ff));
    // Key assign stays on here, so this shows that the MIDI colour wins when both modes are
    // active. Both colours have a zero alpha byte and need an alpha before they can show.
    LearnOverlayState::midiLearnActive = true;
    EXPECT_EQ (HalvaneLookAndFeel::learnColour(), juce::Colour (0x0000aaff));
}
