#include "app/EndToEndSupport.h"
#include "app/ProgramOnScreen.h"
#include "platform/M4aAudioFormat.h"
#include "support/CompressedFixtures.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

#include <unistd.h>

// Xlib's macros stay out of every header above.
#include "app/XClient.h"

// A one-hour MP3 on a deck of the built program: LOAD, then PLAY as soon as
// the deck shows the track. A performer must hear its first seconds at once,
// not after the whole hour is decoded.

using namespace vxm::test::e2e;

namespace
{
constexpr double fileRate = 44100.0;
constexpr double trackSeconds = 3600.0;

// "-59:58.3" as seconds; nothing when the text is no remaining time.
std::optional<double> remainingSeconds (const juce::String& text)
{
    const auto t = text.trim();
    if (! t.startsWithChar ('-') || ! t.containsChar (':'))
        return std::nullopt;
    const auto minutes = t.substring (1).upToFirstOccurrenceOf (":", false, false);
    const auto secs = t.fromFirstOccurrenceOf (":", false, false);
    if (! minutes.containsOnly ("0123456789") || ! secs.containsOnly ("0123456789."))
        return std::nullopt;
    return minutes.getIntValue() * 60.0 + secs.getDoubleValue();
}

// Deck 1's title line: "DECK 1   |   name   |   -59:59.9" once a track is loaded.
struct DeckTitle
{
    juce::String name;
    std::optional<double> remaining;
};

std::optional<DeckTitle> deck1Title (const std::vector<Shown>& shown)
{
    for (const auto& s : shown)
        if (! s.bounds.isEmpty() && s.type == "juce::Label" && s.title.startsWith ("DECK 1"))
        {
            const auto parts = juce::StringArray::fromTokens (s.title, "|", {});
            if (parts.size() < 3)
                return DeckTitle { {}, std::nullopt };
            return DeckTitle { parts[1].trim(), remainingSeconds (parts[parts.size() - 1]) };
        }
    return std::nullopt;
}
} // namespace

using LongTrackOnScreen = ProgramOnScreen;

TEST_F (LongTrackOnScreen, AnHourLongMp3PlaysWithinTwoSecondsOfLoad)
{

    const auto fixtureStart = Clock::now();
    const auto track = work.file ("Long Night Dub.mp3");
    if (! vxm::test::writeLongMp3 (track, work.file ("piece.mp3"), makeTrack (7, fileRate, 30.0, 124.0), fileRate,
                                   trackSeconds))
        VXM_SKIP_OR_FAIL_IN_CI ("no MP3 encoder to make the track with");
    // The same file under a second name, for a LOAD press the window missed:
    // the title then tells which press loaded it.
    const auto again = work.file ("Long Night Version.mp3");
    if (::link (track.getFullPathName().toRawUTF8(), again.getFullPathName().toRawUTF8()) != 0)
    {
        ASSERT_TRUE (track.copyFileTo (again));
    }
    const double fixtureSeconds = secondsSince (fixtureStart);

    // The reader takes it for an hour.
    {
        juce::AudioFormatManager formats;
        vxm::registerPlatformFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (track));
        ASSERT_NE (reader, nullptr);
        EXPECT_NEAR ((double) reader->lengthInSamples / reader->sampleRate, trackSeconds, 30.0);
    }

    const auto answers = work.file ("answers.txt");
    answers.replaceWithText (track.getFullPathName() + "\n" + again.getFullPathName() + "\n");
    RunningProgram program (work.file ("probe.txt"), answers);
    ASSERT_TRUE (program.started);

    auto clickOn = [&] (const Shown& s)
    {
        x.click (0, s.bounds.getCentreX(), s.bounds.getCentreY());
        sleepMs (80);
        x.moveTo (3, 1077);
    };

    const auto card = program.waitFor (titled ("FULL CONTROL"), 15000);
    ASSERT_TRUE (card.has_value()) << "no mode chooser";
    sleepMs (1000); // past the fade-in
    clickOn (*card);
    const auto twoDecks = program.waitFor (titled ("2 DECKS"), 10000);
    ASSERT_TRUE (twoDecks.has_value()) << "no main window";
    // Clicks are ignored for a moment after the main window appears.
    sleepMs (MainComponent::clickDelayMs + 700);
    clickOn (*twoDecks);

    // Deck 1 is the left deck; its LOAD and PLAY lie inside it (the playlist has a LOAD of its own).
    std::optional<Shown> deck, load, play;
    for (int i = 0; i < 40 && ! (load && play); ++i, sleepMs (100))
    {
        auto decks = program.all (ofType ("PlayerPanel"));
        if (decks.size() < 2)
            continue;
        std::sort (decks.begin(), decks.end(), [] (const Shown& a, const Shown& b) { return a.bounds.getX() < b.bounds.getX(); });
        deck = decks.front();
        auto inDeck = [&] (const juce::String& title)
        {
            return program.waitFor ([&] (const Shown& s) { return titled (title) (s) && deck->bounds.contains (s.bounds); }, 0);
        };
        load = inDeck ("LOAD");
        play = inDeck ("PLAY");
    }
    ASSERT_TRUE (load && play) << "deck 1's LOAD and PLAY are not shown";

    // LOAD, then PLAY the moment the deck names the track; the deck plays once
    // PLAY is lit and its remaining time runs down. Times count from the LOAD
    // press whose answer the deck shows.
    const auto firstClick = Clock::now();
    auto secondClick = firstClick;
    clickOn (*load);
    auto loadClick = firstClick;
    bool pressedAgain = false;
    std::optional<double> shownAt, playingAt, firstRemaining, remainingAtPlay;
    int playPresses = 0;
    bool everLit = false;
    auto lastPlayPress = Clock::now();
    juce::String loadedName;
    while (secondsSince (firstClick) < 12.0 && program.app.isRunning())
    {
        const auto shown = readProbe (program.probe);
        const auto title = deck1Title (shown);
        const bool named = title && (title->name == "Long Night Dub" || title->name == "Long Night Version");
        if (! named)
        {
            if (! pressedAgain && secondsSince (firstClick) > 5.0)
            {
                pressedAgain = true;
                secondClick = Clock::now();
                clickOn (*load);
            }
            sleepMs (20);
            continue;
        }
        if (! shownAt)
        {
            loadClick = title->name == "Long Night Version" ? secondClick : firstClick;
            shownAt = secondsSince (loadClick);
            loadedName = title->name;
            firstRemaining = title->remaining;
        }
        const bool lit = std::any_of (shown.begin(), shown.end(), [&] (const Shown& s) { return s.bounds == play->bounds && s.on; });
        everLit = everLit || lit;
        // PLAY toggles: pressed again only when the first press surely went astray.
        if (! everLit && playPresses < 3 && (playPresses == 0 || secondsSince (lastPlayPress) > 1.5))
        {
            clickOn (*play);
            ++playPresses;
            lastPlayPress = Clock::now();
        }
        if (lit && title->remaining)
        {
            if (! remainingAtPlay)
                remainingAtPlay = title->remaining;
            else if (*title->remaining < *remainingAtPlay)
            {
                playingAt = secondsSince (loadClick);
                break;
            }
        }
        sleepMs (20);
    }

    ASSERT_TRUE (shownAt.has_value()) << "deck 1 never showed the track";
    ASSERT_TRUE (firstRemaining.has_value()) << "no remaining time on deck 1";
    EXPECT_NEAR (*firstRemaining, trackSeconds, 30.0) << "the deck does not take the track for an hour";
    ASSERT_TRUE (playingAt.has_value()) << "deck 1 did not play within 12 s of LOAD (shown after " << *shownAt << " s, "
                                        << playPresses << " PLAY presses)";
    std::cout << "fixture " << fixtureSeconds << " s; deck shows " << *firstRemaining << " s to go; LOAD to shown "
              << *shownAt << " s, to playing " << *playingAt << " s (" << playPresses << " PLAY press" << (playPresses == 1 ? "" : "es")
              << (loadedName == "Long Night Version" ? ", the first LOAD press missed" : "") << ")" << std::endl;
    EXPECT_LE (*playingAt, 2.0) << "the hour-long track was not playing within 2 s of LOAD";

    // It goes on playing while the rest is decoded.
    sleepMs (1000);
    const auto later = deck1Title (readProbe (program.probe));
    ASSERT_TRUE (later && later->remaining);
    EXPECT_LT (*later->remaining, *remainingAtPlay - 0.5) << "deck 1 stalled after its start";
    EXPECT_TRUE (program.waitFor ([&] (const Shown& s) { return s.bounds == play->bounds && s.on; }, 500).has_value())
        << "deck 1 stopped";

    // The deck as it plays the long track, for a person to look at.
    if (Window window = x.findChildWindow ("Vexmoor"); window != 0)
    {
        const auto shot = x.capture (window);
        if (shot.isValid())
            vxm::test::writePng (shot, juce::File (VEXMOOR_APP_PATH).getParentDirectory().getChildFile ("tests/e2e-images"),
                                 "long-track-playing");
    }
}
