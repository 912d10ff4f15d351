#pragma once

#include "panels/playlist/PlaylistPanel.h"

#include "support/CompressedFixtures.h"
#include "support/FakeServices.h"
#include "support/Fixtures.h"
#include "support/PlayerHelpers.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vxm::test
{
constexpr double playlistRate = 48000.0;
// One tick of the panel's timer in samples at playlistRate.
constexpr int tickSamples = 4800;

// A WAV (or, by extension, AIFF / FLAC / OGG) of seconds of a tone with a beat.
inline juce::File writeTrack (const TempFolder& folder, const juce::String& name, double seconds)
{
    const int n = juce::jmax (1, (int) std::lround (seconds * playlistRate));
    juce::AudioBuffer<float> b (2, n);
    const double beat = 60.0 / 120.0 * playlistRate;
    for (int i = 0; i < n; ++i)
    {
        const double inBeat = std::fmod ((double) i, beat) / playlistRate;
        const float v = (float) (0.6 * std::exp (-inBeat / 0.05) * std::sin (2.0 * 3.14159265 * 60.0 * inBeat)
                                 + 0.1 * std::sin (2.0 * 3.14159265 * 440.0 * i / playlistRate));
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }
    const auto f = folder.file (name);
    EXPECT_TRUE (writeAudioFile (f, b, playlistRate, 16)) << name;
    return f;
}

// A left press and release in the middle of a control.
inline void pressButton (juce::Component& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto at = c.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                              juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1,
                              false);
    c.mouseDown (e);
    c.mouseUp (e.withNewPosition (at));
}

// Bytes no reader decodes, under an audio name.
inline juce::File writeUndecodable (const TempFolder& folder, const juce::String& name)
{
    const auto f = folder.file (name);
    juce::MemoryBlock junk (4096);
    juce::Random r (7);
    r.fillBitsRandomly (junk.getData(), junk.getSize());
    f.replaceWithData (junk.getData(), junk.getSize());
    return f;
}

// Two real deck players at 48 kHz, driven by rendered blocks, and a panel on
// them whose timer is stopped so a test ticks it by hand.
class PlaylistFixture : public ::testing::Test
{
protected:
    PlaylistFixture()
    {
        deck1.prepareToPlay (256, playlistRate);
        deck2.prepareToPlay (256, playlistRate);
        panel = std::make_unique<PlaylistPanel> (deck1, deck2);
        panel->stopTicks();
        // Popped out, so every button is on show and answers a press.
        panel->setPoppedOut (true);
        panel->setSize (800, 300);
    }

    ~PlaylistFixture() override
    {
        panel.reset();
        pumpMessages (20);
    }

    void add (std::initializer_list<juce::File> files)
    {
        juce::StringArray paths;
        for (auto& f : files)
            paths.add (f.getFullPathName());
        panel->addFiles (paths);
    }

    bool waitForAnalysis (int maxMs = 20000)
    {
        return pumpMessagesUntil ([this] { return ! panel->analysing; }, maxMs);
    }

    juce::StringArray names() const
    {
        juce::StringArray n;
        for (auto& t : panel->tracks)
            n.add (juce::File (t.path).getFileName());
        return n;
    }

    // Renders both decks for one tick's worth of audio, then ticks the panel.
    void tick()
    {
        renderPlayer (deck1, tickSamples);
        renderPlayer (deck2, tickSamples);
        panel->timerCallback();
    }

    // Loads a file into a deck at once and starts it.
    void playOn (AudioFilePlayer& deck, const juce::File& file)
    {
        ASSERT_TRUE (deck.loadFile (file));
        deck.play();
    }

    TempFolder folder;
    AudioFilePlayer deck1, deck2;
    std::unique_ptr<PlaylistPanel> panel;
};
} // namespace vxm::test
