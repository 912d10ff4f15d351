#include "app/EndToEndSupport.h"
#include "app/ProgramOnScreen.h"
#include "persistence/AppFolders.h"

#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

// Xlib's macros stay out of every header above.
#include "app/XClient.h"

#include <X11/keysym.h>

// The built program played as a performer plays it: started from nothing,
// two generated tracks loaded and playing, the dub gestures and the siren
// during a master recording, then closed. The take is checked afterwards.
// The program is watched through its test probe (VEXMOOR_TEST_PROBE: every
// shown component and where it is) and its file dialogs are answered from a
// file (VEXMOOR_TEST_CHOOSER); everything else goes through the real pointer.

using namespace vxm::test::e2e;

using EndToEnd = ProgramOnScreen;

TEST_F (EndToEnd, PerformanceIsRecordedAndTheProgramEndsCleanly)
{
    const double rate = jack.sampleRate;

    const auto track1 = makeTrack (11, rate, 40.0, 120.0);
    const auto track2 = makeTrack (29, rate, 40.0, 126.0);
    const auto file1 = work.file ("Deep Roots.wav"), file2 = work.file ("Iron Dub.wav");
    ASSERT_TRUE (vxm::test::writeAudioFile (file1, track1, rate, 16));
    ASSERT_TRUE (vxm::test::writeAudioFile (file2, track2, rate, 16));

    const auto recordings = vxm::documentsFolder().getChildFile ("Recordings");
    const auto take = recordings.getChildFile ("Session Take.wav");
    const auto answers = work.file ("answers.txt");
    answers.replaceWithText (file1.getFullPathName() + "\n" + file2.getFullPathName() + "\n"
                             + take.getFullPathName() + "\n");

    RunningProgram program (work.file ("probe.txt"), answers);
    ASSERT_TRUE (program.started);

    // The hand leaves the window after each click, so no tooltip opens where the next click lands.
    auto clickOn = [&] (const Shown& s)
    {
        x.click (0, s.bounds.getCentreX(), s.bounds.getCentreY());
        sleepMs (80);
        x.moveTo (3, 1077);
    };
    // The collapse button in a row's top right corner.
    auto clickRowToggle = [&] (const Shown& row)
    {
        const auto& b = row.bounds;
        x.click (0, b.getRight() - 18, b.getY() + (b.getHeight() - 26) / 2 + 13);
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

    auto loadButtons = [&]
    {
        std::vector<Shown> found;
        // The decks' own; the playlist has a LOAD of its own.
        for (int i = 0; i < 40 && found.size() < 2; ++i, sleepMs (100))
        {
            const auto decks = program.all (ofType ("PlayerPanel"));
            found = program.all ([&] (const Shown& s)
            {
                return titled ("LOAD") (s)
                       && std::any_of (decks.begin(), decks.end(), [&] (const Shown& d) { return d.bounds.contains (s.bounds); });
            });
        }
        std::sort (found.begin(), found.end(), [] (const Shown& a, const Shown& b) { return a.bounds.getX() < b.bounds.getX(); });
        return found;
    };
    auto loads = loadButtons();
    ASSERT_EQ (loads.size(), 2u) << "both decks shown";

    // Each LOAD takes the next answer from the file; a press the window
    // missed (no dialog, so no answer taken) is pressed again.
    auto loadOn = [&] (const Shown& load, const juce::String& title)
    {
        for (int i = 0; i < 2; ++i)
        {
            clickOn (load);
            if (program.waitFor ([&] (const Shown& s) { return s.title.contains (title); }, 6000))
                return true;
        }
        return false;
    };
    ASSERT_TRUE (loadOn (loads[0], "Deep Roots")) << "deck 1 did not load";
    ASSERT_TRUE (loadOn (loads[1], "Iron Dub")) << "deck 2 did not load";

    // Both decks at once: exclusive play off in the settings menu; with it on
    // the second PLAY would stop the first deck. The menu is opened again
    // until its tick shows the item off.
    auto menuItem = [] (const juce::String& start)
    {
        return [start] (const Shown& s) { return s.type.contains ("PopupMenu") && s.title.startsWith (start); };
    };
    // Until the probe's list shows no menu: a list written before a menu
    // closed would still place its items.
    auto closeMenus = [&]
    {
        auto isMenu = [] (const Shown& s) { return s.type.contains ("PopupMenu"); };
        for (int i = 0; i < 40 && ! program.all (isMenu).empty(); ++i)
        {
            if (i % 10 == 0)
                x.click (0, 3, 1075);
            sleepMs (100);
        }
    };
    bool exclusiveOff = false;
    for (int attempt = 0; attempt < 4 && ! exclusiveOff; ++attempt)
    {
        closeMenus();
        // A menu acts only while the program has the keyboard focus: a click
        // on the header's empty middle gives it.
        if (auto main = program.waitFor (ofType ("MainComponent"), 1000))
        {
            // A spot of the header that no button covers.
            const auto shown = program.all ([&] (const Shown& s) { return s.bounds != main->bounds; });
            for (int px = main->bounds.getX() + main->bounds.getWidth() / 4; px < main->bounds.getRight() - 40; px += 6)
            {
                const juce::Point<int> spot (px, main->bounds.getY() + 25);
                if (std::none_of (shown.begin(), shown.end(), [&] (const Shown& s) { return s.bounds.contains (spot); }))
                {
                    x.click (0, spot.x, spot.y);
                    break;
                }
            }
            sleepMs (300);
        }
        // The header's SETTINGS, the topmost (the crossover row has one too).
        auto settingsButtons = program.all (titled ("SETTINGS"));
        std::sort (settingsButtons.begin(), settingsButtons.end(),
                   [] (const Shown& a, const Shown& b) { return a.bounds.getY() < b.bounds.getY(); });
        if (! settingsButtons.empty())
        {
            clickOn (settingsButtons.front());
            if (auto audio = program.waitFor (menuItem ("Audio"), 3000))
            {
                // A submenu opens under the resting pointer.
                x.moveTo (audio->bounds.getCentreX() - 20, audio->bounds.getCentreY());
                sleepMs (100);
                x.moveTo (audio->bounds.getCentreX(), audio->bounds.getCentreY());
                if (auto item = program.waitFor (menuItem ("Exclusive Play"), 3000))
                {
                    sleepMs (300);
                    if (item->on)
                    {
                        // Lit under the resting pointer, then taken with Return.
                        x.moveTo (item->bounds.getCentreX() - 20, item->bounds.getCentreY());
                        sleepMs (100);
                        x.moveTo (item->bounds.getCentreX(), item->bounds.getCentreY());
                        sleepMs (300);
                        x.pressKey (XK_Return);
                        sleepMs (300);
                    }
                    else
                        exclusiveOff = true;
                }
            }
        }
    }
    closeMenus();
    ASSERT_TRUE (exclusiveOff) << "\"Exclusive Play\" under SETTINGS > Audio could not be switched off";

    auto plays = program.all (titled ("PLAY"));
    std::sort (plays.begin(), plays.end(), [] (const Shown& a, const Shown& b) { return a.bounds.getX() < b.bounds.getX(); });
    ASSERT_EQ (plays.size(), 2u);
    // PLAY lights while its deck plays; a press the window missed is pressed again.
    auto playingAt = [&] (const Shown& play)
    {
        return program.waitFor ([&play] (const Shown& s) { return s.bounds == play.bounds && s.on; }, 1500).has_value();
    };
    for (int i = 0; i < 3 && ! playingAt (plays[0]); ++i)
        clickOn (plays[0]);
    for (int i = 0; i < 3 && ! playingAt (plays[1]); ++i)
        clickOn (plays[1]);
    sleepMs (500);
    ASSERT_TRUE (playingAt (plays[0])) << "deck 1 stopped when deck 2 started";
    ASSERT_TRUE (playingAt (plays[1])) << "deck 2 does not play";

    // The delay row, then the siren row (which may close the delay row to fit).
    if (auto delayRow = program.waitFor (ofType ("DelayPanel"), 2000))
        clickRowToggle (*delayRow);
    ASSERT_TRUE (program.waitFor (withId ("delay_tap"), 3000).has_value()) << "the delay row did not open";
    if (auto sirenRow = program.waitFor (ofType ("SirenPanel"), 2000))
        clickRowToggle (*sirenRow);
    const auto trigger = program.waitFor (withId ("siren_trigger"), 3000);
    ASSERT_TRUE (trigger.has_value()) << "the siren row did not open";

    // The window as it plays, for a person to look at (and for the README).
    sleepMs (500);
    if (Window shown = x.findChildWindow ("Vexmoor"); shown != 0)
    {
        const auto shot = x.capture (shown);
        if (shot.isValid())
            vxm::test::writePng (shot, juce::File (VEXMOOR_APP_PATH).getParentDirectory().getChildFile ("tests/e2e-images"),
                                 "main-window-two-decks");
    }

    // REC: the save dialog takes the take's name from the answers, then the format question.
    const auto rec = program.waitFor (titled ("REC"), 2000);
    ASSERT_TRUE (rec.has_value());
    clickOn (*rec);
    const auto single = program.waitFor (titled ("Single File"), 8000);
    ASSERT_TRUE (single.has_value()) << "no format question";
    clickOn (*single);
    const auto recordingStarted = Clock::now();
    ASSERT_TRUE (program.waitFor ([] (const Shown& s) { return s.type == "juce::Label" && s.title.startsWith ("00:0"); }, 3000)
                     .has_value())
        << "the recording did not start";

    // Plain playing first, for the decks' correlation.
    sleepMs (2000);
    const bool dubShown = program.waitFor (withId ("d1_dub"), 200).has_value();
    if (dubShown)
        clickOn (*program.waitFor (withId ("d1_dub"), 200));
    sleepMs (1000);

    // The siren while TRIGGER is held.
    const auto triggerNow = program.waitFor (withId ("siren_trigger"), 1000);
    ASSERT_TRUE (triggerNow.has_value());
    x.press (0, triggerNow->bounds.getCentreX(), triggerNow->bounds.getCentreY());
    const double holdStart = secondsSince (recordingStarted);
    sleepMs (1000);
    x.release();
    const double holdEnd = secondsSince (recordingStarted);

    const bool throwShown = program.waitFor (withId ("d1_throw"), 200).has_value();
    if (throwShown)
    {
        const auto throwButton = program.waitFor (withId ("d1_throw"), 200);
        x.press (0, throwButton->bounds.getCentreX(), throwButton->bounds.getCentreY());
        sleepMs (800);
        x.release();
    }

    while (secondsSince (recordingStarted) < 10.0)
        sleepMs (10);
    clickOn (*program.waitFor (titled ("REC"), 1000));
    const double recordedWall = secondsSince (recordingStarted);
    const auto close = program.waitFor (titled ("Close"), 5000);
    ASSERT_TRUE (close.has_value()) << "no recording summary";
    clickOn (*close);
    sleepMs (300);

    Window window = x.findChildWindow ("Vexmoor");
    ASSERT_NE (window, 0u);
    x.requestClose (window);
    // Closing asks whether to save the session first.
    if (auto dontSave = program.waitFor (titled ("Don't Save"), 10000))
        clickOn (*dontSave);
    const bool ended = program.app.waitForProcessToFinish (15000);
    ASSERT_TRUE (ended) << "still running after the close button";
    const auto output = program.app.readAllProcessOutput();
    EXPECT_EQ (program.app.getExitCode(), 0u) << output;
    EXPECT_FALSE (output.containsIgnoreCase ("leak")) << output;

    // The take, and nothing else beside it.
    const auto beside = recordings.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    ASSERT_EQ (beside.size(), 1) << "stray files beside the take";
    ASSERT_EQ (beside[0], take);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (take.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr) << "not a WAV file";
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, rate);
    ASSERT_EQ (reader->numChannels, 2u);
    const double seconds = (double) reader->lengthInSamples / rate;
    // About ten seconds. A loaded machine makes the dummy driver drop cycles,
    // and the take is short by them (up to a tenth seen with every core busy).
    EXPECT_GE (seconds, 8.0);
    EXPECT_LE (seconds, 10.5);
    juce::AudioBuffer<float> recorded (2, (int) reader->lengthInSamples);
    ASSERT_TRUE (reader->read (&recorded, 0, recorded.getNumSamples(), 0, true, true));
    ASSERT_GT (recorded.getNumSamples(), (int) (rate * 5.0)) << "the take is (nearly) empty";

    // Never past the limiter's ceiling, and not silent.
    float loudest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        loudest = juce::jmax (loudest, recorded.getMagnitude (ch, 0, recorded.getNumSamples()));
    EXPECT_LE (loudest, 0.978f) << "a sample past the limiter's ceiling";
    EXPECT_GT (vxm::test::rms (recorded, 0), 0.01f) << "the take is silent";

    // Both decks in the master, before the gestures changed the sound.
    const auto piece = monoOf (recorded, (int) (0.4 * rate), 16384);
    const double deck1 = bestCorrelation (piece, monoOf (track1, 0, track1.getNumSamples()));
    const double deck2 = bestCorrelation (piece, monoOf (track2, 0, track2.getNumSamples()));
    EXPECT_GT (deck1, 0.3) << "deck 1 is not in the master";
    EXPECT_GT (deck2, 0.3) << "deck 2 is not in the master";

    // The siren's pitch stands out of the noise while TRIGGER is held, and not
    // before. Times on the take's own clock, which dropped cycles make shorter.
    const double scale = juce::jlimit (0.8, 1.05, seconds / recordedWall);
    const auto before = strongestTone (recorded, rate, 0.3, 1.9 * scale);
    const auto held = strongestTone (recorded, rate, holdStart * scale + 0.15, holdEnd * scale - 0.1);
    EXPECT_LT (before.prominenceDb, 18.0) << "a tone before the siren, at " << before.frequency << " Hz";
    EXPECT_GT (held.prominenceDb, juce::jmax (20.0, before.prominenceDb + 10.0))
        << "no siren while TRIGGER was held (strongest at " << held.frequency << " Hz)";

    std::cout << "take " << seconds << " s, peak " << loudest << ", deck correlation " << deck1 << " / " << deck2
              << ", siren " << held.frequency << " Hz at " << held.prominenceDb << " dB over the noise (before: "
              << before.prominenceDb << " dB); DUB IT " << (dubShown ? "pressed" : "not shown") << ", THROW "
              << (throwShown ? "pressed" : "not shown") << std::endl;
}
