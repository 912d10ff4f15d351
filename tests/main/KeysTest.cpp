/*
 * Drives the main component with key presses and checks which ones it keeps. The fixture passes
 * each press to main->keyPressed and records the compact-mode and key-learned callbacks in
 * vectors, so a test sees both the return value and the effects. Order decides the outcome: an
 * armed learn that has a target takes the key first, even Ctrl+Shift+C. Otherwise Ctrl+Shift+C
 * turns compact mode on, an assigned key is consumed, and other keys return false so they can go
 * on.
 */
#include "panels/deck/DeckTestSupport.h"

#include <gtest/gtest.h>

using namespace vxm::test;

namespace
{
class Keys : public MainFixture
{
protected:
    // MainFixture, the base, is built first, so main exists before the reference below is bound
    // and these callbacks are set.
    Keys()
    {
        main->onCompactModeChanged = [this] (bool compact) { compactCalls.push_back (compact); };
        keys.onKeyLearned = [this] (const juce::String& parameter, int code) { learned.push_back ({ parameter, code }); };
    }

    bool press (const juce::KeyPress& key) { return main->keyPressed (key, main.get()); }

    // Sets the learn state directly, without clicking a control; an empty target leaves learning
    // armed with nothing to assign.
    void arm (const juce::String& target)
    {
        keys.keyLearnArmed = true;
        keys.keyLearnTarget = target;
    }

    // commandModifier is Ctrl on Linux and Windows but Cmd on macOS.
    static constexpr int ctrl = juce::ModifierKeys::commandModifier;
    static constexpr int shift = juce::ModifierKeys::shiftModifier;

    MidiMapper& keys = main->getMidiMapper();
    std::vector<bool> compactCalls;
    std::vector<std::pair<juce::String, int>> learned;
};
} // namespace

TEST_F (Keys, LearnAssignsTheLowerCaseKeyAndMovesIt)
{
    struct Case
    {
        const char* what;
        juce::KeyPress key;
        std::map<int, juce::String> before;
        int code;
    };
    const Case cases[] {
        { "Shift+Q", juce::KeyPress ('Q', shift, 0), {}, 'q' },
        { "q moves from deck 2 play", juce::KeyPress ('q'), { { 'q', "deck2_play" }, { 'w', "deck1_stop" } }, 'q' },
        { "the parameter's old key goes", juce::KeyPress ('E'), { { 'x', "deck1_play" } }, 'e' },
        { "Ctrl+Shift+C while learning", juce::KeyPress ('C', ctrl | shift, 0), {}, 'c' },
        { "a non-letter stays as it is", juce::KeyPress (juce::KeyPress::F5Key), {}, juce::KeyPress::F5Key },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The cases share one component, so what a round checks is reset first. A timer left
        // running or an old learned entry would otherwise decide the next round.
        keys.keyMappings = c.before;
        keys.keyDownStates.clear();
        keys.stopTimer();
        learned.clear();
        compactCalls.clear();
        arm ("deck1_play");

        EXPECT_TRUE (press (c.key));

        // The expected map is built from the rule: a parameter has one key and a key has one
        // parameter. With q on deck2_play and w on deck1_stop, learning q gives q to deck1_play
        // and leaves w; with x on deck1_play, learning E leaves just e.
        auto expected = c.before;
        for (auto it = expected.begin(); it != expected.end();)
            it = it->second == "deck1_play" ? expected.erase (it) : std::next (it);
        expected[c.code] = "deck1_play";
        EXPECT_EQ (keys.keyMappings, expected);
        EXPECT_EQ (keys.keyDownStates.count (c.code), 1u) << "the learning press is not seen as a new press";
        EXPECT_FALSE (keys.keyLearnArmed);
        EXPECT_TRUE (keys.keyLearnTarget.isEmpty());
        EXPECT_TRUE (keys.isTimerRunning()) << "the key polling runs";
        ASSERT_EQ (learned.size(), 1u);
        EXPECT_EQ (learned[0], std::make_pair (juce::String ("deck1_play"), c.code));
        EXPECT_TRUE (compactCalls.empty()) << "learning takes the key before any shortcut";
    }
}

TEST_F (Keys, ShortcutsAssignedKeysAndWhatPassesOn)
{
    keys.keyMappings = { { 'x', "deck1_play" } };

    struct Case
    {
        const char* what;
        juce::KeyPress key;
        bool consumed;
        bool compact;
    };
    // The shortcut needs exactly Ctrl and Shift, so adding Alt or dropping Shift lets the key
    // pass. An assigned key matches in either case and with modifiers held.
    const Case cases[] {
        { "Ctrl+Shift+C", juce::KeyPress ('C', ctrl | shift, 0), true, true },
        { "Ctrl+Shift+c", juce::KeyPress ('c', ctrl | shift, 0), true, true },
        { "Ctrl+C", juce::KeyPress ('C', ctrl, 0), false, false },
        { "Ctrl+Alt+Shift+C", juce::KeyPress ('C', ctrl | shift | juce::ModifierKeys::altModifier, 0), false, false },
        { "Escape", juce::KeyPress (juce::KeyPress::escapeKey), false, false },
        { "an unassigned letter", juce::KeyPress ('z'), false, false },
        { "an assigned key", juce::KeyPress ('X'), true, false },
        { "an assigned key with modifiers", juce::KeyPress ('x', ctrl | shift, 0), true, false },
        { "a code below the characters", juce::KeyPress (-5, ctrl | shift, 0), false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        compactCalls.clear();
        EXPECT_EQ (press (c.key), c.consumed);
        EXPECT_EQ (compactCalls, c.compact ? std::vector<bool> { true } : std::vector<bool> {});
    }
    EXPECT_EQ (keys.keyMappings, (std::map<int, juce::String> { { 'x', "deck1_play" } })) << "no key was learned";

    // Keys reach the handler from the window, wherever the focus is inside it.
    main->addToDesktop (0);
    compactCalls.clear();
    ASSERT_NE (main->getPeer(), nullptr);
    // addToDesktop gave the component the peer this needs; the press now takes the window's route
    // instead of a direct call.
    EXPECT_TRUE (main->getPeer()->handleKeyPress (juce::KeyPress ('C', ctrl | shift, 0)));
    EXPECT_EQ (compactCalls, std::vector<bool> { true });
    main->removeFromDesktop();

    // Ctrl+C is kept only once c drives a parameter.
    keys.keyMappings['c'] = "deck2_play";
    // The same press returned false in the table above, while c had no parameter.
    EXPECT_TRUE (press (juce::KeyPress ('C', ctrl, 0)));

    // With no key assigned only the shortcuts are ours.
    keys.keyMappings.clear();
    EXPECT_FALSE (press (juce::KeyPress ('x')));
    EXPECT_TRUE (press (juce::KeyPress ('C', ctrl | shift, 0)));
    EXPECT_FALSE (main->isInterestedInFileDrag ({ "/tmp/a.wav" })) << "drops wait for the playlist";
}

TEST_F (Keys, LearnWithoutATargetEndsAndPassesTheKeyOn)
{
    keys.keyMappings = { { 'q', "deck1_play" } };
    arm ({});

    // The press ends learning, then counts as an ordinary key; z is unassigned, so it is not
    // consumed.
    EXPECT_FALSE (press (juce::KeyPress ('z')));
    EXPECT_FALSE (keys.keyLearnArmed);
    EXPECT_EQ (keys.keyMappings.size(), 1u);
    EXPECT_TRUE (learned.empty());

    // The shortcuts work again at once.
    EXPECT_TRUE (press (juce::KeyPress ('C', ctrl | shift, 0)));
    EXPECT_EQ (compactCalls, std::vector<bool> { true });
}
