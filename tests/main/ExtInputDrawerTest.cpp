/*
 * Presses header and deck buttons of the main window and checks that the input drawer, the page
 * its panel shows and the lit buttons agree. The fixture puts a hand-moved clock into the window,
 * and press() advances it before it clicks. A button whose page is showing closes the drawer,
 * while the other page's button switches it, so the tests track which page is up before they
 * press. The tests that need a live microphone keep one order: list the devices, select one, then
 * turn the mic on. The later tests also hit-test the controls on screen, render audio through the
 * engine and use a real JACK device.
 */
#include "engine/InputTestSupport.h"
#include "panels/deck/DeckTestSupport.h"
#include "panels/mixer/ExtInputPanel.h"
#include "support/UiTestSupport.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace vxm::test;

namespace
{
// Tests may close and reopen the drawer and keep the panel pointer from the first opening, since
// they rely on the same panel coming back.
class ExtInputDrawer : public MainFixture
{
protected:
    ExtInputDrawer()
    {
        main->setSize (1200, 800);
        // The lambda reads clockMs at each call, so a change to the field counts from the next
        // press on.
        main->msClock = [this] { return clockMs; };
    }


    // The reference cast throws std::bad_cast for a control that is not a button, which fails the
    // test at the lookup.
    juce::Button& header (const char* caption) { return dynamic_cast<juce::Button&> (*main->getHeaderControl (caption)); }
    bool lit (const char* caption) { return header (caption).getToggleState(); }

    // Gives null while there is no drawer, and also when its content is some other component.
    // Tests assert on the result before they use it.
    ExtInputPanel* panel()
    {
        auto* d = main->getExtInputDrawer();
        return d != nullptr ? dynamic_cast<ExtInputPanel*> (d->content) : nullptr;
    }
    bool drawerOpen() { return main->getExtInputDrawer() != nullptr && main->getExtInputDrawer()->isOpen(); }

    // Moves the clock one second first, so the press falls outside the time in which the window
    // drops presses after a dismissal. Code that calls pressOn or onClick directly has to move
    // clockMs itself when that matters.
    void press (juce::Component& c)
    {
        clockMs += 1000;
        pressOn (c);
    }

    // Milliseconds. The first press() in a test happens at 1001000.
    juce::uint32 clockMs = 1000000;
};
} // namespace

TEST_F (ExtInputDrawer, HeaderButtonsOpenTheInputPanelAndShowTheDrawer)
{
    ASSERT_TRUE (header ("MIC").isVisible());
    ASSERT_TRUE (header ("LINE").isVisible());
    EXPECT_FALSE (header ("EXT IN").isVisible()) << "it has no place in the header";

    press (header ("MIC"));
    auto* p = panel();
    // An ASSERT and not an EXPECT, because the lines below dereference p.
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->mode, ExtInputPanel::micPage);
    EXPECT_TRUE (p->micGainSlider.isVisible());
    EXPECT_FALSE (p->line1OnButton.isVisible());
    EXPECT_TRUE (drawerOpen());
    EXPECT_EQ (main->getExtInputDrawer()->titleLabel.getText(), "MIC SETTINGS");
    // EXT IN stands for the drawer as a whole and is lit on either page, while MIC and LINE follow
    // the page.
    EXPECT_TRUE (lit ("MIC") && ! lit ("LINE") && lit ("EXT IN"));
    EXPECT_GE (p->getHeight(), 720);

    // LINE switches the same panel in place.
    press (header ("LINE"));
    // The same pointer shows that the page changed inside the existing panel and no second one was
    // built.
    EXPECT_EQ (panel(), p);
    EXPECT_EQ (p->mode, ExtInputPanel::linePage);
    EXPECT_TRUE (p->line2OnButton.isVisible());
    EXPECT_FALSE (p->micGainSlider.isVisible());
    EXPECT_TRUE (! lit ("MIC") && lit ("LINE") && lit ("EXT IN"));
    EXPECT_GE (p->getHeight(), 820);

    // LINE again closes it, and every button says so at once.
    press (header ("LINE"));
    EXPECT_FALSE (drawerOpen());
    EXPECT_FALSE (lit ("MIC") || lit ("LINE") || lit ("EXT IN"));

    // EXT IN, not shown, opens the mic page when clicked.
    clockMs += 1000;
    // A hidden button cannot be pressed, so its handler is called directly. No click has toggled
    // the button here, so the lit state below has to come from what the handler does.
    header ("EXT IN").onClick();
    EXPECT_TRUE (drawerOpen());
    EXPECT_EQ (p->mode, ExtInputPanel::micPage);
    EXPECT_TRUE (lit ("MIC") && lit ("EXT IN"));
}

TEST_F (ExtInputDrawer, APressTheGuardDropsLeavesTheButtonsAsTheDrawerIs)
{
    press (header ("MIC"));
    auto* drawer = main->getExtInputDrawer();
    arrive (*drawer);

    // An outside press closes the drawer; MIC, pressed right after, is dropped.
    clockMs += 1000;
    // MIC was pressed at 1001000, this dismissal comes at 1002000 and LINE follows at 1002100.
    // Those 100 ms lie inside the guard time, whereas the 1000 ms that press() adds lie beyond it.
    // The point is near the left edge of the 1200 by 800 window and counts as outside the drawer.
    main->getDrawerDismissListener()->pressedAt ({ 100, 400 });
    // isOpen() turns false as soon as closing begins, before the slide-out has ended.
    EXPECT_FALSE (drawer->isOpen());
    clockMs += 100;
    pressOn (header ("LINE"));
    EXPECT_FALSE (drawer->isOpen());
    EXPECT_FALSE (lit ("LINE")) << "the press toggled it; the drawer stayed shut";
    EXPECT_FALSE (lit ("MIC") || lit ("EXT IN"));

    // The slide-out ending later changes nothing.
    arrive (*drawer);
    EXPECT_FALSE (lit ("MIC") || lit ("LINE") || lit ("EXT IN"));
}

TEST_F (ExtInputDrawer, MicSetAndLineSetOnBothDecks)
{
    // Both decks drive the one drawer. The three presses in a pass open it, switch the page and
    // close it again, so the second deck starts from a closed drawer and its first press opens
    // instead of switching.
    for (int d = 0; d < 2; ++d)
    {
        SCOPED_TRACE (d);
        auto& deckPanel = deck (d);
        EXPECT_TRUE (deckPanel.micSettingsButton.isVisible());
        EXPECT_TRUE (deckPanel.lineSettingsButton.isVisible());

        press (deckPanel.micSettingsButton);
        ASSERT_TRUE (drawerOpen());
        EXPECT_EQ (panel()->mode, ExtInputPanel::micPage);
        EXPECT_TRUE (lit ("MIC"));
        EXPECT_TRUE (deckPanel.micSettingsButton.getToggleState());

        press (deckPanel.lineSettingsButton);
        EXPECT_TRUE (drawerOpen());
        EXPECT_EQ (panel()->mode, ExtInputPanel::linePage);
        EXPECT_TRUE (lit ("LINE") && ! lit ("MIC"));
        EXPECT_FALSE (deckPanel.micSettingsButton.getToggleState());
        EXPECT_TRUE (deckPanel.lineSettingsButton.getToggleState());

        press (deckPanel.lineSettingsButton);
        EXPECT_FALSE (drawerOpen());
        EXPECT_FALSE (deckPanel.lineSettingsButton.getToggleState());
        // Lets the slide-out end before the next deck opens the drawer.
        arrive (*main->getExtInputDrawer());
    }
}

// The opening lists the devices again: one plugged in since shows up.
TEST_F (ExtInputDrawer, EachOpeningListsTheDevicesAgain)
{
    press (header ("MIC"));
    auto* p = panel();
    ASSERT_NE (p, nullptr);
    // The second press closes the drawer again. The panel has by now listed the devices without
    // the fakes, so a list kept from the first opening would fail the checks below.
    press (header ("MIC"));
    arrive (*main->getExtInputDrawer());

    installFakeInputs (engine().inputCapture.captureDeviceManager);
    press (header ("MIC"));
    EXPECT_TRUE (p->deviceNames.contains ("Fake Eight"));
    // Item ids are the index in deviceNames plus one, because a juce::ComboBox reserves id 0 for
    // no selection. A missing name gives index -1, hence id 0, and indexOfItemId then returns -1.
    EXPECT_GE (p->deviceBox.indexOfItemId (p->deviceNames.indexOf ("Fake Eight") + 1), 0);
}

TEST_F (ExtInputDrawer, Screenshots)
{
    auto& type = installFakeInputs (engine().inputCapture.captureDeviceManager);
    juce::ignoreUnused (type);
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getChildFile ("main-images");
    const std::pair<int, const char*> themes[] = { { UiTheme::defaultDark, "dark" },
                                                   { UiTheme::creamWhite, "cream" } };

    press (header ("MIC"));
    auto* p = panel();
    ASSERT_NE (p, nullptr);
    p->refreshDeviceList();
    // The synchronous notification runs the box's handler before this call returns, so the device
    // is chosen by the time the mic is turned on.
    p->deviceBox.setSelectedId (p->deviceNames.indexOf ("Fake Stereo") + 1, juce::sendNotificationSync);
    pressOn (p->micOnButton);
    ASSERT_TRUE (engine().inputs.micOn.load());
    pressOn (p->gateButton);
    pressOn (p->delayButton);
    pressOn (p->fbKillButton);
    engine().inputs.micLevel.store (0.7f);
    // Called by hand so that the panel takes in the engine's state, including the level just
    // stored, without waiting for its timer.
    p->timerCallback();

    for (auto [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        HalvaneLookAndFeel::setTheme (theme);
        for (int mode : { 1, 2 })
        {
            // Pressing the button of the page already showing would close the drawer. The dark mic
            // picture therefore needs no press, and the three after it press LINE, MIC and LINE.
            if (p->mode != mode || ! drawerOpen())
                press (header (mode == 1 ? "MIC" : "LINE"));
            ASSERT_TRUE (drawerOpen());
            arrive (*main->getExtInputDrawer());
            main->repaint();
            const auto image = main->createComponentSnapshot (main->getLocalBounds());
            // Taken from the panel itself, so it also holds the rows that are scrolled out of the
            // drawer's view in the window picture.
            const auto drawn = p->createComponentSnapshot (p->getLocalBounds());
            writePng (image, folder, juce::String ("ext-input-") + (mode == 1 ? "mic-" : "line-") + name);
            writePng (drawn, folder, juce::String ("ext-input-panel-") + (mode == 1 ? "mic-" : "line-") + name);

            // The card is the theme's panel colour; the ground stays dark.
            EXPECT_EQ (drawn.getPixelAt (4, 200), juce::Colour (0xff141414));
            // Both points are in panel coordinates: x 4 lies in the margin beside the card and x
            // 20 on the card. The palette is read after setTheme, so the expected colour changes
            // with the theme.
            EXPECT_EQ (drawn.getPixelAt (20, 92), juce::Colour (vxm::look::palette.panel));
        }
    }
}

namespace
{
// Every control of the input panel that shows now: its buttons, dials and
// lists, and each knob's dial and value box.
std::vector<juce::Component*> controlsShown (ExtInputPanel& p)
{
    std::vector<juce::Component*> found;
    const auto add = [&found] (juce::Component& c)
    {
        // The caller trims 2 pixels from each side before it picks its points. A control 5 pixels
        // wide still leaves 1 to press, one of 4 would leave none.
        if (c.isVisible() && c.getWidth() > 4 && c.getHeight() > 4)
            found.push_back (&c);
    };
    for (auto* c : p.getChildren())
    {
        // isVisible() tells a component's own flag and not its parent's, so a hidden knob has to
        // be dropped here or its dial and value box would still be added.
        if (! c->isVisible())
            continue;
        if (auto* knob = dynamic_cast<KnobComponent*> (c))
        {
            add (knob->slider);
            add (knob->valueLabel);
        }
        else if (dynamic_cast<juce::Button*> (c) != nullptr || dynamic_cast<juce::Slider*> (c) != nullptr
                 || dynamic_cast<juce::ComboBox*> (c) != nullptr)
        {
            add (*c);
        }
    }
    return found;
}

// Names a control for failure messages. A knob's parts have no caption, so they are told apart by
// the bounds of the knob that holds them, and anything else falls back on its type name.
juce::String nameOf (const juce::Component& c)
{
    if (auto* b = dynamic_cast<const juce::Button*> (&c))
        return "button " + b->getButtonText();
    if (auto* knob = dynamic_cast<const KnobComponent*> (c.getParentComponent()))
        return "knob at " + knob->getBounds().toString();
    return juce::String (typeid (c).name()) + " at " + c.getBounds().toString();
}
} // namespace

// Fault: DELAY and REVERB lay under their level knobs, which took every
// click. A press anywhere on a control of the drawer, as the window's mouse
// finds the component under it, reaches that control: MIC and LINE, with and
// without an interface.
TEST_F (ExtInputDrawer, EveryControlTakesItsOwnClicks)
{
    // The window as it takes presses once started.
    main->setVisible (true);
    // getComponentAt finds nothing in an invisible component or in one that lets clicks through,
    // so without these two calls each hit test below would come back empty.
    main->setInterceptsMouseClicks (true, true);
    for (const bool withDevice : { false, true })
    {
        SCOPED_TRACE (withDevice ? "with a device" : "without a device");
        press (header ("MIC"));
        auto* p = panel();
        ASSERT_NE (p, nullptr);
        auto* drawer = main->getExtInputDrawer();
        arrive (*drawer);
        if (withDevice)
        {
            installFakeInputs (engine().inputCapture.captureDeviceManager);
            p->refreshDeviceList();
            p->deviceBox.setSelectedId (p->deviceNames.indexOf ("Fake Eight") + 1, juce::sendNotificationSync);
            pressOn (p->micOnButton);
            ASSERT_TRUE (engine().inputs.micOn.load());
            p->timerCallback();
            ASSERT_TRUE (p->line1Available && p->line2Available);
        }

        for (const char* page : { "MIC", "LINE" })
        {
            SCOPED_TRACE (page);
            // The drawer is already on the mic page in the first round, and pressing MIC again
            // would close it.
            if (juce::String (page) == "LINE")
                press (header ("LINE"));
            ASSERT_TRUE (drawerOpen());
            arrive (*drawer);
            const auto controls = controlsShown (*p);
            // A lower bound, so that the loop below cannot pass by having next to nothing to
            // check.
            EXPECT_GE (controls.size(), juce::String (page) == "MIC" ? 20u : 9u);
            for (auto* c : controls)
            {
                SCOPED_TRACE (nameOf (*c));
                // Scrolled into the drawer's view first, as a performer would.
                const auto inPanel = p->getLocalArea (c, c->getLocalBounds());
                // Leaves 40 pixels above the control: one at y 700 scrolls the view to 660, and
                // one at y 10 would give -30, which is held at 0.
                drawer->viewport.setViewPosition (0, juce::jmax (0, inPanel.getY() - 40));
                const auto view = main->getLocalArea (&drawer->viewport, drawer->viewport.getLocalBounds());
                // The centre and four corners, just inside the edge. Right and bottom of a
                // juce::Rectangle lie one past its last pixel, hence the shifts by -1: a 30 by 20
                // control gives r from 2 to 28 across and 2 to 18 down, and its last corner is
                // pressed at 27, 17.
                const auto r = c->getLocalBounds().reduced (2);
                for (auto at : { r.getCentre(), r.getTopLeft(), r.getTopRight().translated (-1, 0),
                                 r.getBottomLeft().translated (0, -1), r.getBottomRight().translated (-1, -1) })
                {
                    const auto point = main->getLocalPoint (c, at);
                    // A point outside the viewport would be missed because of the scrolling, not
                    // because something covers the control, so it stops the test here.
                    ASSERT_TRUE (view.contains (point)) << at.toString();
                    auto* hit = main->getComponentAt (point);
                    // A child of the control counts as a hit too, such as the label inside a combo
                    // box. With no component found both sides are false and the message says
                    // "nothing".
                    EXPECT_TRUE (hit == c || c->isParentOf (hit))
                        << "at " << at.toString() << " the press goes to " << (hit != nullptr ? nameOf (*hit) : "nothing");
                }
            }
        }
        // LINE is the page showing, so this closes the drawer and the next pass can open it with
        // MIC.
        press (header ("LINE"));
        EXPECT_FALSE (drawerOpen());
        arrive (*drawer);
    }
}

// DELAY and REVERB clicked where they are drawn light up, and the microphone
// is heard through them on the master: an echo, and a reverb tail.
TEST_F (ExtInputDrawer, TheMicSendsClickedInTheDrawerAreHeard)
{
    main->setVisible (true);
    main->setInterceptsMouseClicks (true, true);
    auto& type = installFakeInputs (engine().inputCapture.captureDeviceManager);
    press (header ("MIC"));
    auto* p = panel();
    ASSERT_NE (p, nullptr);
    auto* drawer = main->getExtInputDrawer();
    arrive (*drawer);
    p->refreshDeviceList();
    p->deviceBox.setSelectedId (p->deviceNames.indexOf ("Fake Stereo") + 1, juce::sendNotificationSync);
    pressOn (p->micOnButton);
    ASSERT_TRUE (engine().inputs.micOn.load());
    ASSERT_NE (type.current, nullptr);
    // Both levels go up while the sends are still off, so the dry measurement also shows that a
    // raised level alone lets nothing through.
    p->echoLevelKnob->slider.setValue (0.35, juce::sendNotificationSync);
    p->reverbLevelKnob->slider.setValue (0.35, juce::sendNotificationSync);

    // A click where the button is drawn, through the window's component tree.
    const auto clickOn = [&] (juce::Button& b)
    {
        drawer->viewport.setViewPosition (0, juce::jmax (0, p->getLocalArea (&b, b.getLocalBounds()).getY() - 40));
        // Presses whatever lies at the button's centre, not the button itself. If something
        // covered it, the press would land there and the toggle checks in the loop would fail.
        auto* hit = main->getComponentAt (main->getLocalPoint (&b, b.getLocalBounds().getCentre()));
        ASSERT_NE (hit, nullptr);
        pressOn (*hit);
    };

    // A short burst on the mic, then the level of what follows it on the master.
    juce::AudioBuffer<float> burst (2, 96000);
    burst.clear();
    // The fixed seed makes the same noise in each run, so the levels can be compared.
    juce::Random random (7);
    for (int i = 0; i < 2400; ++i)
        for (int ch = 0; ch < 2; ++ch)
            burst.setSample (ch, 4800 + i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    // The burst fills samples 4800 to 7199 and the measurement starts at 14400, 7200 samples
    // later. It covers the remaining 81600 samples of the left channel. The engine is not reset
    // between calls, so what one render leaves ringing carries into the next.
    const auto tailAfterBurst = [&]
    {
        const auto out = renderWithInput (
            [this, buffer = juce::AudioBuffer<float> (2, block)] (int n) mutable -> const juce::AudioBuffer<float>&
            {
                // The buffer belongs to the lambda and is reused for each block, so the reference
                // returned stays valid after the call. The last argument avoids reallocating when
                // the block gets smaller.
                buffer.setSize (2, n, false, false, true);
                buffer.clear();
                engine().getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, n));
                return buffer;
            },
            rate, block, *type.current, burst, 96000);
        // From 150 ms after the burst: the dry mic has long gone.
        return out.getRMSLevel (0, 14400, 96000 - 14400);
    };

    const float dry = tailAfterBurst();
    EXPECT_LT (dry, 1.0e-4f) << "without a send nothing follows the burst";

    struct Step
    {
        const char* what;
        juce::Button* send;
    };
    for (const Step step : { Step { "DELAY", &p->delayButton }, Step { "REVERB", &p->reverbButton } })
    {
        SCOPED_TRACE (step.what);
        clickOn (*step.send);
        EXPECT_TRUE (step.send->getToggleState()) << "the button lights";
        const float tail = tailAfterBurst();
        // The floor keeps a silent dry render from making the limit zero, which the faintest noise
        // would beat. With dry at 0 the tail has to exceed 0.0003.
        EXPECT_GT (tail, 30.0f * juce::jmax (dry, 1.0e-5f)) << "the send is heard after the burst";
        // With the send off again, four more renders run 384000 samples through the engine.
        // Otherwise a lingering echo could be measured as reverb.
        clickOn (*step.send);
        EXPECT_FALSE (step.send->getToggleState());
        // What the send left behind dies away before the next step.
        for (int i = 0; i < 4; ++i)
            tailAfterBurst();
    }
}

// Through the header with the machine's JACK server: MIC opens the panel, the
// JACK device and ON open the capture device and fill the channel boxes, and
// LINE switches the page in place; MIC SET and LINE SET do the same.
using ExtInputDrawerJack = ExtInputDrawer;

// The alias keeps the fixture but gives this test a suite name of its own, so a test filter can
// pick it out.
TEST_F (ExtInputDrawerJack, MicOnTheJackDeviceFillsTheChannels)
{
    for (int opener = 0; opener < 2; ++opener)
    {
        SCOPED_TRACE (opener == 0 ? "header" : "deck");
        // The casts bring both branches to juce::Button&, so the same steps run for either opener.
        auto& micOpener = opener == 0 ? header ("MIC") : static_cast<juce::Button&> (deck (0).micSettingsButton);
        auto& lineOpener = opener == 0 ? header ("LINE") : static_cast<juce::Button&> (deck (0).lineSettingsButton);

        press (micOpener);
        auto* p = panel();
        ASSERT_NE (p, nullptr);
        ASSERT_TRUE (drawerOpen());
        // Checked after opening, since deviceNames is the panel's list and opening fills it.
        if (engine().inputCapture.captureDeviceManager.getCurrentAudioDeviceType() != "JACK"
            || p->deviceNames.isEmpty())
            VXM_SKIP_OR_FAIL_IN_CI ("no JACK input devices");

        // Without a device called "system" indexOf gives -1, and the first device in the list is
        // taken instead.
        const int index = juce::jmax (0, p->deviceNames.indexOf ("system"));
        p->deviceBox.setSelectedId (index + 1, juce::sendNotificationSync);
        pressOn (p->micOnButton);
        ASSERT_TRUE (engine().inputs.micOn.load());
        ASSERT_TRUE (engine().inputCapture.isOpen.load());

        // The panel's own timer finds the device's channels.
        for (int waited = 0; p->micChannelBox.getNumItems() == 0 && waited < 5000; waited += 20)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        // Also reached when the box is still empty after 5000 ms of 20 ms rounds, so a device that
        // reports no channels fails here and does not hang the test.
        EXPECT_GT (p->micChannelBox.getNumItems(), 0);
        EXPECT_EQ (p->micChannelBox.getText(), "Input 1");
        EXPECT_TRUE (p->micChannelBox.isEnabled());
        // A line input needs a left and a right channel, so a mono device skips these checks.
        if (p->lastChannelCount >= 2)
        {
            EXPECT_EQ (p->line1LeftBox.getText(), "L Input 1");
            EXPECT_EQ (p->line1RightBox.getText(), "R Input 2");
            EXPECT_TRUE (p->line1OnButton.isEnabled());
        }

        press (lineOpener);
        EXPECT_TRUE (drawerOpen());
        EXPECT_EQ (p->mode, ExtInputPanel::linePage);
        EXPECT_TRUE (p->line1LeftBox.isVisible());

        press (micOpener);
        EXPECT_EQ (p->mode, ExtInputPanel::micPage);
        // The mic is the one input this test turned on, so turning it off also closes the capture
        // device. The second pass can then open it afresh.
        pressOn (p->micOnButton);
        EXPECT_FALSE (engine().inputCapture.isOpen.load());
        press (micOpener);
        EXPECT_FALSE (drawerOpen());
        arrive (*main->getExtInputDrawer());
    }
}
