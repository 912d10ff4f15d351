#pragma once

#include "look/LookTestSupport.h"
#include "main/MainComponent.h"
#include "persistence/SettingsFile.h"
#include "support/FakeServices.h"
#include "support/Fixtures.h"
#include "support/PlayerHelpers.h"

#include <gtest/gtest.h>

#include <memory>

namespace vxm::test
{
// Each deck given its track, loaded and its bands analysed, so that both
// waveforms draw in a screenshot.
inline void loadBothDecksForScreenshots (MainComponent& m, const juce::File& one, const juce::File& two)
{
    m.getDeck1Panel()->loadFile (one);
    m.getDeck2Panel()->loadFile (two);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return m.getDeck1Panel()->loadedName.isNotEmpty()
                                               && m.getDeck2Panel()->loadedName.isNotEmpty(); }));
    pumpMessages (600);
}

// The settings file a main component's screenshots in one theme start from:
// none for "dark", Cream White's palette as the custom one for "cream-white".
inline void useScreenshotTheme (const juce::String& name)
{
    auto settingsFile = vxm::settings::file();
    settingsFile.getParentDirectory().createDirectory();
    if (name == "dark")
        settingsFile.deleteFile();
    else
        settingsFile.replaceWithText ("<VexmoorSettings uiTheme=\"Custom\" customPalette=\""
                                      + UiTheme::palette (UiTheme::creamWhite).toText() + "\"/>");
}

// A press and release delivered straight to a component, as the mouse would.
inline void pressOn (juce::Component& c, bool rightButton = false)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    const auto mods = rightButton ? juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)
                                  : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent down (source, centre, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, centre, now, 1,
                                 false);
    c.mouseDown (down);
    const juce::MouseEvent up (source, centre, juce::ModifierKeys(), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                               centre, now, 1, false);
    c.mouseUp (up);
}

// The main component with its engine prepared as a device would prepare it,
// rendered by hand; the settings and pad files live in a temporary home.
class MainFixture : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 256;

    MainFixture()
    {
        main = std::make_unique<MainComponent>();
        main->getEngine().prepareToPlay (block, rate);
    }

    ~MainFixture() override
    {
        main.reset();
    }

    AudioEngine& engine() { return main->getEngine(); }
    PlayerPanel& deck (int index) { return index == 0 ? *main->getDeck1Panel() : *main->getDeck2Panel(); }

    // Peak of the engine's output over about the given time.
    float renderPeak (double seconds)
    {
        juce::AudioBuffer<float> out (2, block);
        float loudest = 0.0f;
        for (int done = 0; done < (int) (seconds * rate); done += block)
        {
            out.clear();
            engine().getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, block));
            loudest = juce::jmax (loudest, out.getMagnitude (0, 0, block));
        }
        return loudest;
    }

    // A short stereo tone written into the temporary folder.
    juce::File tone (const juce::String& name, double frequency = 440.0, double seconds = 2.0)
    {
        const auto f = folder.file (name);
        writeAudioFile (f, makeSine (frequency, rate, (int) (seconds * rate), 0.5f), rate);
        return f;
    }

    // A file with a playable name that no reader accepts.
    juce::File corrupt (const juce::String& name)
    {
        const auto f = folder.file (name);
        f.replaceWithText ("this is not audio at all");
        return f;
    }

    // Until the deck shows the file: its name in the deck's title line.
    bool waitForTitle (PlayerPanel& panel, const juce::String& fileName)
    {
        const auto shown = fileName.containsChar ('.') ? fileName.upToLastOccurrenceOf (".", false, false) : fileName;
        return pumpMessagesUntil ([&]
        {
            return panel.loadedName == fileName && panel.titleLabel.getText().contains ("   |   " + shown + "   |   ");
        });
    }

    TempHome home;
    TempFolder folder;
    LookStateGuard look;
    std::unique_ptr<MainComponent> main;
};
} // namespace vxm::test
