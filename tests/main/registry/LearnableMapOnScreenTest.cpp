#include "app/StartupTestSupport.h"
#include "look/LookTestSupport.h"
#include "support/FakeMidiDevices.h"
#include "support/Requirements.h"
#include "support/FakeServices.h"

#include <cstdlib>
#include <thread>

// Xlib's macros stay out of every header above.
#include "app/XClient.h"

#include <X11/keysym.h>

// The program started in this process as the framework starts it, its
// learn modes worked with the real pointer and keyboard (XTest) and a
// scripted controller that sends from a thread of its own.

using namespace vxm::test;

namespace
{
template <typename Predicate>
bool waitUntil (Predicate done, int maxMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) maxMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (10);
    }
    return true;
}
} // namespace

class RegistryLearnOnScreen : public ::testing::Test
{
protected:
    RegistryLearnOnScreen()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        devices.addInput ("Dub Desk MIDI In");
        app = std::make_unique<RunningApp>();
    }

    ~RegistryLearnOnScreen() override
    {
        if (app != nullptr)
            app->shutdown();
        app.reset();
        LearnOverlayState::midiLearnActive = LearnOverlayState::keyAssignActive = false;
        LearnOverlayState::pickedComponent = nullptr;
        pumpMessages (20);
    }

    MainComponent& main() { return *app->window()->getMainComponent(); }

    // A left click with the real pointer at the middle of a control.
    void clickOn (juce::Component& c)
    {
        const auto centre = c.getScreenBounds().getCentre();
        x.click (0, centre.x, centre.y);
        pumpMessages (150);
    }

    // Clicks until what the click should do has happened: the server may
    // still be busy with the previous gesture. False after three tries.
    template <typename Predicate>
    bool clickUntil (juce::Component& c, Predicate done)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            clickOn (c);
            if (waitUntil (done, 1000))
                return true;
        }
        return false;
    }

    void holdKey (unsigned long keysym)
    {
        x.setKey (keysym, true);
        pumpMessages (120);
        x.setKey (keysym, false);
        pumpMessages (120);
    }

    void sendFromController (const juce::MidiMessage& m)
    {
        std::thread midi ([&] { devices.send ("Dub Desk MIDI In", m); });
        midi.join();
        pumpMessages (30);
    }

    void snapshot (const juce::String& name)
    {
        pumpMessages (60);
        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getParentDirectory().getChildFile ("registry-images");
        writePng (main().createComponentSnapshot (main().getLocalBounds()), folder, name);
    }

    LookStateGuard look;
    FakeMidiDevices devices;
    ScopedMidiDeviceProvider scope { devices };
    FakeDialogs dialogs;
    std::unique_ptr<RunningApp> app;
    XClient x;
};

TEST_F (RegistryLearnOnScreen, LearnTheReverbQAndAssignAKeyToTwoDecks)
{
    if (! x.canClick())
    {
        if (std::getenv ("CI") != nullptr)
            FAIL() << "no XTest library (libxtst6) to click with";
        VXM_SKIP_OR_FAIL_IN_CI ("no XTest library (libxtst6) to click with");
    }
    app->choose ("FULL CONTROL");
    auto& window = *app->window();
    bringToFront (window);
    // The window takes clicks a moment after it starts.
    ASSERT_TRUE (waitUntil ([&]
    {
        bool self = false, children = false;
        main().getInterceptsMouseClicks (self, children);
        return self && children;
    }, 6000));
    pumpMessages (100);
    main().setSectionExpanded (0, true); // the delay and reverb row open
    main().getMidiMapper().openDevices();
    pumpMessages (200);
    ASSERT_TRUE (devices.isOpen ("Dub Desk MIDI In"));

    auto& mapper = main().getMidiMapper();
    auto& q = *main().getReverbPanel()->qKnob;
    ASSERT_TRUE (q.isShowing());

    // MIDI LEARN, then a click on the reverb's filter Q knob.
    ASSERT_TRUE (clickUntil (main().getMidiLearnButton(), [&] { return main().isMidiLearnActive(); }));
    ASSERT_TRUE (clickUntil (q, [&] { return LearnOverlayState::pickedComponent.getComponent() == &q; }));
    EXPECT_EQ (main().getMidiParamForComponent (&q.slider), "reverb_filt_q");
    EXPECT_EQ (main().getLearnableControls().size(), 136u) << "every panel but the unopened limiter";

    ASSERT_EQ (mapper.params.count ("reverb_filt_q"), 1u);
    EXPECT_EQ (mapper.learnTarget, "reverb_filt_q");
    sendFromController (juce::MidiMessage::controllerEvent (1, 21, 30));
    ASSERT_TRUE (waitUntil ([&] { return mapper.mappings.count (MidiMapping::keyFor (0, 21)) == 1; }));
    EXPECT_EQ (mapper.mappings.at (MidiMapping::keyFor (0, 21)).param, "reverb_filt_q");
    EXPECT_TRUE (LearnOverlayState::isMidiMapped (&q));

    // Learn mode with its highlights, in the dark theme and in "Cream White".
    HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);
    snapshot ("learn-mode-dark");
    HalvaneLookAndFeel::setTheme (UiTheme::creamWhite);
    snapshot ("learn-mode-cream");
    HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);

    sendFromController (juce::MidiMessage::controllerEvent (1, 21, 127));
    EXPECT_TRUE (waitUntil ([&] { return q.slider.getValue() >= q.slider.getMaximum() - 0.01; }))
        << "the controller moves the knob: " << q.slider.getValue();
    sendFromController (juce::MidiMessage::controllerEvent (1, 21, 0));
    EXPECT_TRUE (waitUntil ([&] { return q.slider.getValue() <= q.slider.getMinimum() + 0.01; }))
        << q.slider.getValue();

    // KEY ASSIGN, a click on "2 DECKS", a key: that key now switches the view.
    auto& twoDecks = *main().getHeaderControl ("2 DECKS");
    ASSERT_TRUE (main().singleDeckView);
    ASSERT_TRUE (clickUntil (main().getKeyAssignButton(), [&] { return main().isKeyAssignActive(); }));
    ASSERT_TRUE (clickUntil (twoDecks, [&] { return mapper.keyLearnArmed; }));
    EXPECT_EQ (mapper.keyLearnTarget, "view_2decks");
    holdKey (XK_k);
    ASSERT_TRUE (waitUntil ([&] { return mapper.keyMappings.count ('k') == 1; }));
    EXPECT_EQ (mapper.keyMappings.at ('k'), "view_2decks");
    EXPECT_TRUE (LearnOverlayState::isKeyMapped (&twoDecks));
    snapshot ("key-assign-mode-dark");
    HalvaneLookAndFeel::setTheme (UiTheme::creamWhite);
    snapshot ("key-assign-mode-cream");
    HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);

    ASSERT_TRUE (clickUntil (main().getKeyAssignButton(), [&] { return ! main().isKeyAssignActive(); }));
    // The click on "2 DECKS" was a click as well; back to one deck first.
    ASSERT_TRUE (clickUntil (*main().getHeaderControl ("1 DECK"), [&] { return main().singleDeckView; }));
    holdKey (XK_k);
    EXPECT_TRUE (waitUntil ([&] { return ! main().singleDeckView; })) << "the key switches to two decks";
    EXPECT_TRUE (main().getDeck2Panel()->isShowing());
    EXPECT_TRUE (dynamic_cast<juce::Button&> (twoDecks).getToggleState());
}
