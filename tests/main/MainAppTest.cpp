/*
 * Starts the real application and checks that a mouse press on deck 1's play button does nothing
 * until the start-up delay has passed. The same click is sent twice through the window's peer,
 * once before and once after the delay, and both the button and the engine's player are read after
 * each. Times count from before the application is built, so the early press must come soon enough
 * to mean anything.
 */
#include "app/StartupTestSupport.h"

using vxm::test::RunningApp;

namespace
{
// Both flags are needed: with the second one off, the component's children would get no clicks.
bool intercepts (juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self && children;
}

template <typename Predicate>
bool pumpUntil (Predicate done, int maxMs)
{
    // The condition is tested before the time limit, so it is tried at least once, even with a
    // maxMs of 0.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) maxMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        vxm::test::pumpMessages (5);
    }
    return true;
}

// A left press and release at a component's centre, delivered through the
// window's peer as the X server would deliver it.
void clickThroughWindow (juce::Component& window, juce::Component& target, juce::int64 startMs)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    // The target can lie deep in the tree, so its centre is converted to the window's coordinates,
    // which the peer works in.
    const auto pos = window.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    const auto touch = juce::MouseInputSource::InputSourceType::mouse;
    peer->handleMouseEvent (touch, pos, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, 0.0f, startMs);
    // No button in the modifiers makes this the release, stamped 30 ms after the press.
    peer->handleMouseEvent (touch, pos, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0.0f,
                            startMs + 30);
}
} // namespace

// The real application: FULL CONTROL shows deck 1, clicks wait 2500 ms.
TEST (MainApp, FullControlShowsDeckOneAndClicksWaitForTheStartUp)
{
    const auto started = juce::Time::getMillisecondCounter();
    RunningApp running;
    auto& window = *running.window();
    running.choose ("FULL CONTROL");
    vxm::test::pumpMessages (100);

    auto* main = window.getMainComponent();
    ASSERT_NE (main, nullptr);
    auto& deck1 = *main->getDeck1Panel();
    EXPECT_TRUE (deck1.isShowing());
    EXPECT_FALSE (main->getDeck2Panel()->isShowing());
    EXPECT_TRUE (deck1.playButton.isShowing());

    // Something to play, loaded without the mouse.
    vxm::test::TempFolder folder;
    const auto track = folder.file ("start-up.wav");
    ASSERT_TRUE (vxm::test::writeAudioFile (track, vxm::test::makeSine (440.0, 48000.0, 96000), 48000.0));
    deck1.loadFile (track);
    ASSERT_TRUE (pumpUntil ([&] { return deck1.loadedName == "start-up.wav"; }, 3000));

    // With a delay of 2500 ms, the press must start within 2200 ms. A slower machine stops here
    // instead of failing the checks below for the wrong reason.
    ASSERT_LT (juce::Time::getMillisecondCounter() - started, (juce::uint32) MainComponent::clickDelayMs - 300)
        << "the machine is too slow to press before the delay";
    clickThroughWindow (window, deck1.playButton, juce::Time::currentTimeMillis());
    vxm::test::pumpMessages (50);
    EXPECT_FALSE (deck1.playButton.getToggleState()) << "a press in the first 2500 ms does nothing";
    EXPECT_FALSE (main->getEngine().deck1Player.isRunning());

    // Waits for the component itself to let clicks through, so the second click cannot come too
    // early; the next line then checks that this was not before the delay.
    ASSERT_TRUE (pumpUntil ([&] { return intercepts (*main); }, 6000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, (juce::uint32) MainComponent::clickDelayMs);
    clickThroughWindow (window, deck1.playButton, juce::Time::currentTimeMillis());
    vxm::test::pumpMessages (50);
    EXPECT_TRUE (deck1.playButton.getToggleState()) << "after 2500 ms the press plays";
    EXPECT_TRUE (main->getEngine().deck1Player.isRunning());

    vxm::test::saveScreenshot (running.snapshot(), "full-control-deck-1");
}
