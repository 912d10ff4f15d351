#include "engine/InputTestSupport.h"
#include "panels/deck/DeckTestSupport.h"
#include "panels/mixer/ExtInputPanel.h"
#include "support/UiTestSupport.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

using namespace vxm::test;

namespace
{
class ExtInputDrawer : public MainFixture
{
protected:
    ExtInputDrawer()
    {
        main->setSize (1200, 800);
        main->msClock = [this] { return clockMs; };
    }

    static void arrive (SettingsDrawer& d)
    {
        for (int i = 0; i < 200 && d.isAnimating(); ++i)
            d.tick();
    }

    juce::Button& header (const char* caption) { return dynamic_cast<juce::Button&> (*main->getHeaderControl (caption)); }
    bool lit (const char* caption) { return header (caption).getToggleState(); }

    ExtInputPanel* panel()
    {
        auto* d = main->getExtInputDrawer();
        return d != nullptr ? dynamic_cast<ExtInputPanel*> (d->content) : nullptr;
    }
    bool drawerOpen() { return main->getExtInputDrawer() != nullptr && main->getExtInputDrawer()->isOpen(); }

    void press (juce::Component& c)
    {
        clockMs += 1000;
        pressOn (c);
    }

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
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->mode, ExtInputPanel::micPage);
    EXPECT_TRUE (p->micGainSlider.isVisible());
    EXPECT_FALSE (p->line1OnButton.isVisible());
    EXPECT_TRUE (drawerOpen());
    EXPECT_EQ (main->getExtInputDrawer()->titleLabel.getText(), "MIC SETTINGS");
    EXPECT_TRUE (lit ("MIC") && ! lit ("LINE") && lit ("EXT IN"));
    EXPECT_GE (p->getHeight(), 720);

    // LINE switches the same panel in place.
    press (header ("LINE"));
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
    main->getDrawerDismissListener()->pressedAt ({ 100, 400 });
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
        arrive (*main->getExtInputDrawer());
    }
}

// The opening lists the devices again: one plugged in since shows up.
TEST_F (ExtInputDrawer, EachOpeningListsTheDevicesAgain)
{
    press (header ("MIC"));
    auto* p = panel();
    ASSERT_NE (p, nullptr);
    press (header ("MIC"));
    arrive (*main->getExtInputDrawer());

    installFakeInputs (engine().inputCapture.captureDeviceManager);
    press (header ("MIC"));
    EXPECT_TRUE (p->deviceNames.contains ("Fake Eight"));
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
    p->deviceBox.setSelectedId (p->deviceNames.indexOf ("Fake Stereo") + 1, juce::sendNotificationSync);
    pressOn (p->micOnButton);
    ASSERT_TRUE (engine().inputs.micOn.load());
    pressOn (p->gateButton);
    pressOn (p->delayButton);
    pressOn (p->fbKillButton);
    engine().inputs.micLevel.store (0.7f);
    p->timerCallback();

    for (auto [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        HalvaneLookAndFeel::setTheme (theme);
        for (int mode : { 1, 2 })
        {
            if (p->mode != mode || ! drawerOpen())
                press (header (mode == 1 ? "MIC" : "LINE"));
            ASSERT_TRUE (drawerOpen());
            arrive (*main->getExtInputDrawer());
            main->repaint();
            const auto image = main->createComponentSnapshot (main->getLocalBounds());
            const auto drawn = p->createComponentSnapshot (p->getLocalBounds());
            writePng (image, folder, juce::String ("ext-input-") + (mode == 1 ? "mic-" : "line-") + name);
            writePng (drawn, folder, juce::String ("ext-input-panel-") + (mode == 1 ? "mic-" : "line-") + name);

            // The card is the theme's panel colour; the ground stays dark.
            EXPECT_EQ (drawn.getPixelAt (4, 200), juce::Colour (0xff141414));
            EXPECT_EQ (drawn.getPixelAt (20, 92), juce::Colour (vxm::look::palette.panel));
        }
    }
}

// Through the header with the machine's JACK server: MIC opens the panel, the
// JACK device and ON open the capture device and fill the channel boxes, and
// LINE switches the page in place; MIC SET and LINE SET do the same.
using ExtInputDrawerJack = ExtInputDrawer;

TEST_F (ExtInputDrawerJack, MicOnTheJackDeviceFillsTheChannels)
{
    for (int opener = 0; opener < 2; ++opener)
    {
        SCOPED_TRACE (opener == 0 ? "header" : "deck");
        auto& micOpener = opener == 0 ? header ("MIC") : static_cast<juce::Button&> (deck (0).micSettingsButton);
        auto& lineOpener = opener == 0 ? header ("LINE") : static_cast<juce::Button&> (deck (0).lineSettingsButton);

        press (micOpener);
        auto* p = panel();
        ASSERT_NE (p, nullptr);
        ASSERT_TRUE (drawerOpen());
        if (engine().inputCapture.captureDeviceManager.getCurrentAudioDeviceType() != "JACK"
            || p->deviceNames.isEmpty())
            VXM_SKIP_OR_FAIL_IN_CI ("no JACK input devices");

        const int index = juce::jmax (0, p->deviceNames.indexOf ("system"));
        p->deviceBox.setSelectedId (index + 1, juce::sendNotificationSync);
        pressOn (p->micOnButton);
        ASSERT_TRUE (engine().inputs.micOn.load());
        ASSERT_TRUE (engine().inputCapture.isOpen.load());

        // The panel's own timer finds the device's channels.
        for (int waited = 0; p->micChannelBox.getNumItems() == 0 && waited < 5000; waited += 20)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_GT (p->micChannelBox.getNumItems(), 0);
        EXPECT_EQ (p->micChannelBox.getText(), "Input 1");
        EXPECT_TRUE (p->micChannelBox.isEnabled());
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
        pressOn (p->micOnButton);
        EXPECT_FALSE (engine().inputCapture.isOpen.load());
        press (micOpener);
        EXPECT_FALSE (drawerOpen());
        arrive (*main->getExtInputDrawer());
    }
}
