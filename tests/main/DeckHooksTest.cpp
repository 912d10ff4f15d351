/*
 * Presses the decks and calls their hooks inside a whole MainComponent, then checks what arrives
 * in the engine, on the other deck or in a dialog. Control runs both ways: a press or hook changes
 * engine state at once, while a change made in the engine reaches the buttons later, through a
 * timer, so those tests pump messages before they look. Microphone state is shared by both decks,
 * whereas selection belongs to one deck at a time. Fakes replace the permission layer, the radio
 * streams and the opening of web pages.
 */
#include "main/FakeRadioStations.h"
#include "panels/deck/DeckTestSupport.h"
#include "platform/MicrophonePermission.h"
#include "support/UiTestSupport.h"

#include <limits>

using namespace vxm::test;

namespace
{
// Counts the repaints a component asks for, without a window. The
// component owns it; detach() removes and deletes it.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    // The component takes ownership of the new counter, so the reference is valid until detach()
    // or the component's end.
    static RepaintCounter& attach (juce::Component& c)
    {
        auto* counter = new RepaintCounter();
        c.setCachedComponentImage (counter);
        return *counter;
    }
    static void detach (juce::Component& c) { c.setCachedComponentImage (nullptr); }

    void paint (juce::Graphics&) override {}
    // Returning true lets JUCE carry the repaint on to the parent as usual; the counter watches
    // without swallowing anything.
    bool invalidateAll() override { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}

    // Full and partial repaints add to the same number, and one change may cause several, so tests
    // ask for at least one.
    int count = 0;
};

class DeckHooks : public MainFixture
{
protected:
    // A press on a deck's own surface, away from its controls.
    void pressDeck (int d)
    {
        auto& panel = deck (d);
        // The event goes straight to the panel's handler without a hit test, so the point alone
        // tells the panel that no control was meant.
        panel.mouseDown (mouseAt (panel, { 2.0f, 2.0f }));
        panel.mouseUp (mouseAt (panel, { 2.0f, 2.0f }));
    }
};
} // namespace

TEST_F (DeckHooks, DeckOneVolumeSetsTheRadioLevelWithinZeroToOne)
{
    ASSERT_TRUE (deck (0).onVolumeChanged != nullptr);
    EXPECT_TRUE (deck (1).onVolumeChanged == nullptr) << "deck 2's level is its own";

    // Each pair is the level given and the level stored. Finite values are limited to 0..1, so 1.2
    // becomes 1; NaN and infinity both become 0, so a broken value silences the radio and never
    // plays it at full level.
    const std::pair<float, float> cases[] = { { 1.2f, 1.0f }, { -0.1f, 0.0f }, { 0.5f, 0.5f }, { 1.0f, 1.0f },
                                              { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                                              { std::numeric_limits<float>::infinity(), 0.0f } };
    for (const auto& [given, stored] : cases)
    {
        deck (0).onVolumeChanged (given);
        EXPECT_EQ (engine().radioVolume.load(), stored) << given;
    }
}

TEST_F (DeckHooks, ClickingADeckMakesItActiveAndRepaintsBoth)
{
    // Both decks are laid out side by side, so each can be pressed and repainted.
    main->singleDeckView = false;
    main->applyDeckLayout();
    EXPECT_EQ (main->getActiveDeck(), 0);
    EXPECT_TRUE (deck (0).selected);
    EXPECT_FALSE (deck (1).selected);

    // Deck 0 starts active, so deck 1 is pressed first. That way both presses change the selection
    // and both decks have a reason to repaint.
    for (const int d : { 1, 0 })
    {
        SCOPED_TRACE (d);
        // New counters in each round start at zero, so repaints from the round before cannot
        // satisfy the checks.
        auto& one = RepaintCounter::attach (deck (0));
        auto& two = RepaintCounter::attach (deck (1));
        pressDeck (d);
        EXPECT_EQ (main->getActiveDeck(), d);
        EXPECT_EQ (deck (0).selected, d == 0);
        EXPECT_EQ (deck (1).selected, d == 1);
        EXPECT_GE (one.count, 1);
        EXPECT_GE (two.count, 1);
        RepaintCounter::detach (deck (0));
        RepaintCounter::detach (deck (1));
    }
}

TEST_F (DeckHooks, MicOnAndMuteAreShownAndDriveTheEngine)
{
    for (int d = 0; d < 2; ++d)
    {
        SCOPED_TRACE (d);
        auto& panel = deck (d);
        EXPECT_TRUE (panel.micOnButton.isVisible());
        EXPECT_TRUE (panel.micMuteButton.isVisible());
        EXPECT_TRUE (panel.micSettingsButton.isVisible()) << "it opens the mic drawer";
        EXPECT_TRUE (panel.lineSettingsButton.isVisible()) << "it opens the line drawer";

        // Both panels act on the one engine flag. The second press clears it again, so the next
        // deck starts unmuted.
        pressOn (panel.micMuteButton);
        EXPECT_TRUE (engine().inputs.micMute.load());
        EXPECT_TRUE (panel.isMicMuted());
        pressOn (panel.micMuteButton);
        EXPECT_FALSE (engine().inputs.micMute.load());
        EXPECT_FALSE (panel.isMicMuted());
    }

    // The timer mirrors the engine into both decks' buttons.
    engine().inputs.micMute.store (true);
    engine().inputs.micOn.store (true);
    // This reads the engine's state and is right at once; the button's toggle state lags until the
    // timer has run.
    EXPECT_TRUE (deck (1).isMicOn());
    pumpMessagesUntil ([&] { return deck (0).micMuteButton.getToggleState() && deck (1).micOnButton.getToggleState(); });
    EXPECT_TRUE (deck (0).micMuteButton.getToggleState());
    EXPECT_TRUE (deck (1).micOnButton.getToggleState());
    engine().inputs.micOn.store (false);
    engine().inputs.micMute.store (false);
}

// The permission layer refuses: MIC ON shows the alert, async, with what
// applies on Linux in its second paragraph.
TEST_F (DeckHooks, ARefusedMicrophoneShowsTheAlertAsync)
{
    FakeDialogs dialogs;
    // The refusal applies while this object is in scope.
    vxm::platform::ScopedMicrophoneAccess refused (vxm::platform::MicrophoneAccess::denied, false);
    engine().inputs.inputDeviceName = "Some Interface";

    pressOn (deck (1).micOnButton);
    EXPECT_TRUE (dialogs.shown.empty()) << "shown later, never from inside the click";
    // The alert comes through the message loop, so it has to be pumped before there is a box to
    // read.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! dialogs.shown.empty(); }));
    ASSERT_EQ (dialogs.shown.size(), 1u);
    const auto& box = dialogs.shown[0].box;
    EXPECT_EQ (box.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (box.title, "Microphone access is off");
    const auto paragraphs = juce::StringArray::fromTokens (box.message, "\n", "");
    // Splitting at each newline keeps empty parts, so two paragraphs with a blank line between
    // them give three entries.
    ASSERT_EQ (paragraphs.size(), 3);
    EXPECT_EQ (paragraphs[0], "Vexmoor can't use the mic or line input because microphone access is turned off.");
    EXPECT_TRUE (paragraphs[1].isEmpty());
    EXPECT_TRUE (paragraphs[2].contains ("audio")) << paragraphs[2];
    EXPECT_TRUE (paragraphs[2].contains ("other program")) << paragraphs[2];
    // That wording belongs to macOS and would mislead a Linux user.
    EXPECT_FALSE (box.message.contains ("System Settings"));
    EXPECT_EQ (box.buttons, juce::StringArray ({ "OK" }));
    EXPECT_TRUE (dialogs.answer ("OK"));
    // The refused press must not leave the mic switched on behind the alert.
    EXPECT_FALSE (engine().inputs.micOn.load());
}

TEST_F (DeckHooks, FilesTheEngineLoadsAreNamedOnTheirDecks)
{
    const auto a = tone ("engine-a.wav"), b = tone ("engine-b.wav");
    // Called directly, in the engine's place. The index is the deck, and the deck shows the file
    // name without its folder.
    engine().onDeckFileLoaded[0] (a);
    engine().onDeckFileLoaded[1] (b);
    EXPECT_EQ (deck (0).loadedName, "engine-a.wav");
    EXPECT_EQ (deck (1).loadedName, "engine-b.wav");
}

// Fault: a radio-mode click on deck 1's display opened station 0's page
// whatever played. It opens the page of the station that plays.
TEST_F (DeckHooks, ARadioClickOnTheDisplayOpensThePageOfTheStationThatPlays)
{
    FakeRadioStations fakes;
    // Installed before a station starts, so the fake addresses never reach the network.
    engine().radio.openSource = fakes.opener();
    auto& r = main->getRadioControl();
    // Station 1 has a query in its page address to show that the address is passed on unaltered.
    r.stations = { RadioStation { "fake://0.1", "Zero", "https://zero.example/", "m0" },
                   RadioStation { "fake://0.2", "One", "https://one.example/give?x=1", "m1" },
                   RadioStation { "fake://0.3", "Two", "https://two.example/", "m2" } };
    juce::StringArray opened;
    auto& panel = deck (0);
    // Records the address in place of opening a browser; true reports that it was opened.
    panel.waveform->openAddress = [&] (const juce::String& address)
    {
        opened.add (address);
        return true;
    };
    // The display's bounds are in the deck's coordinates, so this centre can be used for presses
    // on the deck itself.
    const auto centre = panel.waveform->getBounds().getCentre().toFloat();

    main->startRadioStation (1);
    // While the radio plays, the display lets presses through to the deck, which then decides what
    // to open. Without that the handler called below would never see a real click.
    EXPECT_EQ (panel.getComponentAt (centre.toInt()), &panel) << "the press reaches the deck";
    panel.mouseDown (mouseAt (panel, centre));
    EXPECT_EQ (opened, juce::StringArray ({ "https://one.example/give?x=1" }));

    // The station changes without a stop in between, so the page has to follow the current station
    // and not the first one started.
    main->startRadioStation (2);
    panel.mouseDown (mouseAt (panel, centre));
    EXPECT_EQ (opened.size(), 2);
    EXPECT_EQ (opened[1], "https://two.example/");

    // Off the display, or with the radio off, the press selects the deck only.
    panel.mouseDown (mouseAt (panel, { 2.0f, 2.0f }));
    main->stopRadio();
    EXPECT_NE (panel.getComponentAt (centre.toInt()), &panel) << "the display takes its own presses again";
    panel.mouseDown (mouseAt (panel, centre));
    EXPECT_EQ (opened.size(), 2);
    // The fakes are local and go before the fixture's engine does, so streaming has to end while
    // they still exist.
    fakes.release = true;
    EXPECT_TRUE (engine().radio.stopStreaming (5000));
}
