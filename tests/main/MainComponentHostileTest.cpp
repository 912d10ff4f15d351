#include "look/LookTestSupport.h"
#include "main/MainComponent.h"
#include "support/Fixtures.h"
#include "support/PlayerHelpers.h"

#include <gtest/gtest.h>

using namespace vxm::test;

// Under the sanitizers: a deferred action reaching a deleted component would
// show as a use after free.
TEST (HostileMainComponent, DeletedBeforeTheClickDelayTheDeferredActionsDoNothing)
{
    TempHome home;
    LookStateGuard look;
    juce::Component::SafePointer<PlayerPanel> deck;
    {
        auto main = std::make_unique<MainComponent>();
        deck = main->getDeck1Panel();
        pumpMessages (100);
    }
    EXPECT_EQ (deck.getComponent(), nullptr);
    // The focus grab, the tooltip delay and the click release all fire now.
    pumpMessages (MainComponent::clickDelayMs + 300);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
}

