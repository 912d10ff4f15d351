#include "app/EndToEndSupport.h"
#include "main/MainComponent.h"
#include "persistence/AppFolders.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

// Xlib's macros stay out of every header above.
#include "app/XClient.h"

#include <X11/keysym.h>

// A whole night with the built program, as a performer has it: preparing a
// set (a playlist, a controller learned, a key assigned, the limiter and a
// siren preset chosen, the session saved), then playing it from the last
// session with AUTO on while the controller, the key and a siren slot are
// used, then a turn in the compact player. The take and what is left in the
// folders are checked afterwards. The controller is the program's scripted
// MIDI source (VEXMOOR_TEST_MIDI): a file the test appends messages to.

using namespace vxm::test::e2e;

namespace
{
constexpr double trackSeconds = 8.0;
constexpr int numTracks = 5;
constexpr int volumeCc = 7, playNote = 60;
constexpr unsigned long throwKey = XK_j;

// A take's loudness over a stretch of seconds.
double rmsOf (const juce::AudioBuffer<float>& b, double rate, double from, double to)
{
    const int start = juce::jlimit (0, b.getNumSamples(), (int) (from * rate));
    const int end = juce::jlimit (start, b.getNumSamples(), (int) (to * rate));
    double sum = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = start; i < end; ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return end > start ? std::sqrt (sum / ((end - start) * b.getNumChannels())) : 0.0;
}

juce::String relativeFiles (const juce::File& root)
{
    juce::StringArray names;
    for (const auto& f : root.findChildFiles (juce::File::findFiles, true, "*"))
        names.add (f.getRelativePathFrom (root));
    names.sort (true);
    return names.joinIntoString ("\n");
}

// The program as one night sees it: each act starts it again in the same home.
class Night
{
public:
    Night (vxm::test::XClient& xc, const juce::File& workFolder) : x (xc), work (workFolder) {}

    bool start (int act)
    {
        program.reset();
        program = std::make_unique<RunningProgram> (work.getChildFile ("probe" + juce::String (act) + ".txt"),
                                                    work.getChildFile ("answers" + juce::String (act) + ".txt"), midiScript());
        return program->started;
    }

    juce::File midiScript() const { return work.getChildFile ("midi.txt"); }
    void answers (int act, const juce::StringArray& lines) const
    {
        work.getChildFile ("answers" + juce::String (act) + ".txt").replaceWithText (lines.joinIntoString ("\n") + "\n");
    }

    void send (const juce::String& line) const { midiScript().appendText (line + "\n"); }
    void cc (int value) const { send ("B0 " + juce::String::toHexString (volumeCc).paddedLeft ('0', 2) + " " + juce::String::toHexString (value).paddedLeft ('0', 2)); }
    void note() const
    {
        send ("90 " + juce::String::toHexString (playNote) + " 7F");
        juce::Thread::sleep (80);
        send ("80 " + juce::String::toHexString (playNote) + " 00");
    }

    std::optional<Shown> waitFor (const std::function<bool (const Shown&)>& wanted, int ms = 8000)
    {
        return program->waitFor (wanted, ms);
    }
    std::vector<Shown> all (const std::function<bool (const Shown&)>& wanted) { return program->all (wanted); }

    void clickOn (const Shown& s) { x.click (0, s.bounds.getCentreX(), s.bounds.getCentreY()); }
    bool click (const std::function<bool (const Shown&)>& wanted, int ms = 8000)
    {
        if (auto s = waitFor (wanted, ms))
        {
            clickOn (*s);
            return true;
        }
        return false;
    }

    // A menu item by the start of its caption, lit under the resting pointer and taken.
    bool chooseMenuItem (const juce::String& start)
    {
        auto item = waitFor ([start] (const Shown& s) { return s.type.contains ("PopupMenu") && s.title.startsWith (start); }, 4000);
        if (! item)
            return false;
        x.moveTo (item->bounds.getCentreX() - 20, item->bounds.getCentreY());
        sleepMs (100);
        x.moveTo (item->bounds.getCentreX(), item->bounds.getCentreY());
        sleepMs (300);
        x.pressKey (XK_Return);
        sleepMs (300);
        return true;
    }

    bool isOn (const std::function<bool (const Shown&)>& wanted, int ms = 1500)
    {
        return waitFor ([&] (const Shown& s) { return wanted (s) && s.on; }, ms).has_value();
    }

    // Shown inside a component of the given type: the n-th from the left.
    std::optional<Shown> inside (const juce::String& type, int nth, const std::function<bool (const Shown&)>& wanted)
    {
        auto hosts = all (ofType (type));
        std::sort (hosts.begin(), hosts.end(), [] (const Shown& a, const Shown& b) { return a.bounds.getX() < b.bounds.getX(); });
        if (nth >= (int) hosts.size())
            return std::nullopt;
        for (const auto& s : all (wanted))
            if (hosts[(size_t) nth].bounds.contains (s.bounds) && s.bounds != hosts[(size_t) nth].bounds)
                return s;
        return std::nullopt;
    }

    // Past the mode chooser into full control with both decks shown.
    bool enterFullControl()
    {
        const auto card = waitFor (titled ("FULL CONTROL"), 15000);
        if (! card)
            return false;
        sleepMs (1000); // past the fade-in
        clickOn (*card);
        const auto twoDecks = waitFor (titled ("2 DECKS"), 10000);
        if (! twoDecks)
            return false;
        sleepMs (MainComponent::clickDelayMs + 700);
        clickOn (*twoDecks);
        for (int i = 0; i < 40 && all (ofType ("PlayerPanel")).size() < 2; ++i)
            sleepMs (100);
        return all (ofType ("PlayerPanel")).size() == 2;
    }

    // A press on a spot of the header no button covers: it gives the window
    // the keyboard focus and closes an open drawer.
    void clickHeaderGap()
    {
        const auto main = waitFor (ofType ("MainComponent"), 1000);
        if (! main)
            return;
        const auto shown = all ([&] (const Shown& s) { return s.bounds != main->bounds; });
        for (int px = main->bounds.getX() + main->bounds.getWidth() / 4; px < main->bounds.getRight() - 40; px += 6)
        {
            const juce::Point<int> spot (px, main->bounds.getY() + 25);
            if (std::none_of (shown.begin(), shown.end(), [&] (const Shown& s) { return s.bounds.contains (spot); }))
            {
                x.click (0, spot.x, spot.y);
                break;
            }
        }
        sleepMs (800);
    }

    // Closes the window and answers the save question with the given button.
    bool quit (const juce::String& answer)
    {
        Window window = x.findChildWindow ("Vexmoor");
        if (window == 0)
            return false;
        x.requestClose (window);
        if (! click (titled (answer), 10000))
            return false;
        if (! program->app.waitForProcessToFinish (20000))
            return false;
        output = program->app.readAllProcessOutput();
        return program->app.getExitCode() == 0;
    }

    void screenshot (const juce::String& name)
    {
        if (Window shown = x.findChildWindow ("Vexmoor"); shown != 0)
        {
            const auto shot = x.capture (shown);
            if (shot.isValid())
                vxm::test::writePng (shot, juce::File (VEXMOOR_APP_PATH).getParentDirectory().getChildFile ("tests/e2e-images"), name);
        }
    }

    vxm::test::XClient& x;
    juce::File work;
    std::unique_ptr<RunningProgram> program;
    juce::String output;
};

bool fileContains (const juce::File& f, const juce::String& text, int ms, const std::function<void()>& meanwhile = {})
{
    for (int waited = 0; waited <= ms; waited += 100, sleepMs (100))
    {
        if (f.loadFileAsString().contains (text))
            return true;
        if (meanwhile && waited % 500 == 0)
            meanwhile();
    }
    return false;
}
} // namespace

TEST (WholeNight, PreparedPlayedFromTheLastSessionAndRecorded)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    if (! juce::File (VEXMOOR_APP_PATH).existsAsFile())
        GTEST_SKIP() << "the program is not built";
    vxm::test::XClient x;
    if (! x.canClick())
        GTEST_SKIP() << "no XTest extension to click with";
    const auto jack = vxm::test::probeJackDevice();
    if (jack.name.isEmpty() || jack.sampleRate <= 0.0)
        GTEST_SKIP() << "no JACK server running";

    vxm::test::TempHome home;
    vxm::test::TempFolder work;
    const double rate = jack.sampleRate;
    vxm::test::writeSettingsText ("<VexmoorSettings audioOutputDevice=\"" + jack.name + "\" audioSampleRate=\""
                                  + juce::String (rate) + "\" audioBufferSize=\"256\"/>");

    // Five tracks of their own noise and tempo, named in the order they are added.
    std::vector<juce::AudioBuffer<float>> tracks;
    juce::StringArray trackFiles;
    for (int i = 0; i < numTracks; ++i)
    {
        tracks.push_back (makeTrack (101 + 17 * i, rate, trackSeconds, 96.0 + 8.0 * i));
        const auto f = work.file ("Night " + juce::String (i + 1) + ".wav");
        ASSERT_TRUE (vxm::test::writeAudioFile (f, tracks.back(), rate, 16));
        trackFiles.add (f.getFullPathName());
    }
    const auto sample = work.file ("Horn.wav");
    ASSERT_TRUE (vxm::test::writeAudioFile (sample, vxm::test::makeSine (660.0, rate, (int) rate, 0.5f), rate, 16));

    const auto session = vxm::documentsFolder().getChildFile ("Saturday.vxm");
    const auto take = vxm::documentsFolder().getChildFile ("Recordings").getChildFile ("Saturday Take.wav");
    const auto mappingFile = MainComponent::getMidiMappingsFile();

    Night night (x, work.get());
    night.midiScript().replaceWithText ({});

    //==========================================================================
    // Act 1: preparing the set.
    {
        juce::StringArray answers (trackFiles);
        answers.add (session.getFullPathName()); // SESSION > Save Session...
        answers.add (session.getFullPathName()); // Save, at the quit
        night.answers (1, answers);
    }
    ASSERT_TRUE (night.start (1));
    ASSERT_TRUE (night.enterFullControl()) << "no main window with both decks";

    // The playlist drawer, five tracks added one by one.
    ASSERT_TRUE (night.click ([] (const Shown& s) { return s.id == "header" && s.title == "PLAYLIST"; }));
    for (int i = 0; i < numTracks; ++i)
    {
        ASSERT_TRUE (night.click (titled ("ADD FILES"), 5000)) << "no ADD FILES";
        ASSERT_TRUE (night.waitFor (titled ("Row " + juce::String (i + 1)), 5000).has_value()) << "track " << i + 1 << " not added";
    }
    night.screenshot ("night-playlist-drawer");
    night.clickHeaderGap();
    ASSERT_FALSE (night.isOn ([] (const Shown& s) { return s.id == "header" && s.title == "PLAYLIST"; }, 300));

    // MIDI LEARN: deck 1's volume from a controller, deck 2's PLAY from a note.
    ASSERT_TRUE (night.click (titled ("MIDI LEARN")));
    ASSERT_TRUE (night.isOn (titled ("MIDI LEARN"), 3000));
    auto deck1Volume = [&night]
    {
        // The deck's volume knob: the rightmost of its small round knobs, beside the meter.
        auto hosts = night.all (ofType ("PlayerPanel"));
        std::sort (hosts.begin(), hosts.end(), [] (const Shown& a, const Shown& b) { return a.bounds.getX() < b.bounds.getX(); });
        std::optional<Shown> best;
        for (const auto& s : night.all (ofType ("juce::Slider")))
            if (! hosts.empty() && hosts[0].bounds.contains (s.bounds) && s.bounds.getWidth() == 44 && s.bounds.getHeight() == 44
                && (! best || s.bounds.getX() > best->bounds.getX()))
                best = s;
        return best;
    };
    const auto volume = deck1Volume();
    ASSERT_TRUE (volume.has_value()) << "no volume knob on deck 1";
    night.clickOn (*volume);
    sleepMs (300);
    night.screenshot ("debug-after-knob");
    // Sent again until it is taken: the program opens its MIDI inputs a moment after it starts.
    ASSERT_TRUE (fileContains (mappingFile, "param=\"d1_vol\"", 15000, [&] { night.cc (100); })) << "the controller was not learned for deck 1's volume at " << volume->bounds.toString() << " "
        << juce::Time::getCurrentTime().toString (false, true, true, true) << "\n" << night.program->probe.loadFileAsString();
    const auto deck2Play = night.inside ("PlayerPanel", 1, titled ("PLAY"));
    ASSERT_TRUE (deck2Play.has_value());
    night.clickOn (*deck2Play);
    sleepMs (300);
    ASSERT_TRUE (fileContains (mappingFile, "param=\"d2_playstop\"", 5000, [&] { night.note(); })) << "the note was not learned for deck 2's PLAY at " << deck2Play->bounds.toString() << ": "
        << mappingFile.loadFileAsString() << "\n" << night.program->probe.loadFileAsString();
    ASSERT_TRUE (night.click (titled ("MIDI LEARN")));
    sleepMs (300);

    // KEY ASSIGN: a key for deck 1's THROW.
    ASSERT_TRUE (night.click (titled ("KEY ASSIGN")));
    ASSERT_TRUE (night.isOn (titled ("KEY ASSIGN"), 3000));
    ASSERT_TRUE (night.click (withId ("d1_throw")));
    sleepMs (300);
    x.pressKey (throwKey);
    ASSERT_TRUE (fileContains (mappingFile, "param=\"d1_throw\"", 5000)) << "the key was not assigned to THROW";
    ASSERT_TRUE (night.click (titled ("KEY ASSIGN")));
    sleepMs (300);

    // The limiter's HARD mode in the MASTER drawer.
    ASSERT_TRUE (night.click ([] (const Shown& s) { return s.id == "header" && s.title == "MASTER"; }));
    ASSERT_TRUE (night.click (titled ("HARD"), 5000)) << "no limiter in the MASTER drawer";
    ASSERT_TRUE (night.isOn (titled ("HARD"), 3000));
    night.clickHeaderGap();

    // The next siren preset.
    const auto firstPreset = night.waitFor (withId ("preset_screen"));
    ASSERT_TRUE (firstPreset.has_value());
    ASSERT_TRUE (night.click (withId ("siren_preset_next")));
    const auto chosenPreset = night.waitFor ([&] (const Shown& s) { return s.id == "preset_screen" && s.title != firstPreset->title; }, 3000);
    ASSERT_TRUE (chosenPreset.has_value()) << "the siren preset did not change";

    // Saved through SESSION, then the quit's Save.
    ASSERT_TRUE (night.click ([] (const Shown& s) { return s.id == "header" && s.title == "SESSION"; }));
    ASSERT_TRUE (night.chooseMenuItem ("Save Session")) << "no Save Session... in the SESSION menu";
    for (int i = 0; i < 50 && ! session.existsAsFile(); ++i)
        sleepMs (100);
    ASSERT_TRUE (session.existsAsFile()) << "the session was not saved";
    ASSERT_TRUE (night.quit ("Save")) << "the first night's program did not end cleanly: " << night.output;
    ASSERT_TRUE (session.existsAsFile());

    //==========================================================================
    // Act 2: the set, from the last session.
    night.answers (2, { take.getFullPathName() });
    night.midiScript().replaceWithText ({});
    ASSERT_TRUE (night.start (2));
    ASSERT_TRUE (night.enterFullControl());
    ASSERT_TRUE (night.click ([] (const Shown& s) { return s.id == "header" && s.title == "SESSION"; }));
    ASSERT_TRUE (night.chooseMenuItem ("Load Last Session"));
    ASSERT_TRUE (night.waitFor ([&] (const Shown& s) { return s.id == "preset_screen" && s.title == chosenPreset->title; }, 8000))
        << "the siren preset did not come back";
    ASSERT_TRUE (night.click ([] (const Shown& s) { return s.id == "header" && s.title == "MASTER"; }));
    EXPECT_TRUE (night.isOn (titled ("HARD"), 5000)) << "the limiter's mode did not come back";
    night.clickHeaderGap();

    // REC, one file.
    ASSERT_TRUE (night.click (titled ("REC")));
    ASSERT_TRUE (night.click (titled ("Single File"), 8000)) << "no format question";
    const auto recordingStarted = Clock::now();
    auto now = [&] { return secondsSince (recordingStarted); };

    // AUTO on, the first track onto deck 2, and deck 2's PLAY note starts the set.
    ASSERT_TRUE (night.click ([] (const Shown& s) { return s.id == "header" && s.title == "PLAYLIST"; }));
    for (int i = 0; i < numTracks; ++i)
        ASSERT_TRUE (night.waitFor (titled ("Row " + juce::String (i + 1)), 5000).has_value()) << "track " << i + 1 << " did not come back";
    ASSERT_TRUE (night.click (titled ("AUTO")));
    ASSERT_TRUE (night.isOn (titled ("AUTO"), 3000));
    ASSERT_TRUE (night.click (titled ("Row 1")));
    ASSERT_TRUE (night.click (titled ("LOAD 2")));
    ASSERT_TRUE (night.waitFor ([] (const Shown& s) { return s.title.contains ("Night 1"); }, 8000).has_value());
    night.clickHeaderGap();
    const auto play1 = night.inside ("PlayerPanel", 0, titled ("PLAY"));
    const auto play2 = night.inside ("PlayerPanel", 1, titled ("PLAY"));
    ASSERT_TRUE (play1 && play2);
    auto deckPlaying = [&night] (const Shown& play) { return night.isOn ([&] (const Shown& s) { return s.bounds == play.bounds; }, 100); };
    night.note();
    const double setStart = now();
    for (int i = 0; i < 30 && ! deckPlaying (*play2); ++i)
        sleepMs (100);
    ASSERT_TRUE (deckPlaying (*play2)) << "deck 2's PLAY note did not start it";

    // The second track comes on deck 1 by itself: the controller takes its volume down, then up.
    while (! deckPlaying (*play1) && now() < setStart + trackSeconds + 6.0)
        sleepMs (50);
    ASSERT_TRUE (deckPlaying (*play1)) << "AUTO did not move on to deck 1";
    const double track2Start = now();
    sleepMs (2000);
    night.cc (0);
    const double volumeDown = now();
    sleepMs (1500);
    night.cc (127);
    const double volumeUp = now();

    // The third track comes on deck 2: THROW held by its key, the siren from a slot.
    while (! (deckPlaying (*play2) && ! deckPlaying (*play1)) && now() < track2Start + trackSeconds + 6.0)
        sleepMs (50);
    ASSERT_TRUE (deckPlaying (*play2)) << "AUTO did not move on to deck 2";
    const double track3Start = now();
    sleepMs (1000);
    x.setKey (throwKey, true);
    sleepMs (700);
    x.setKey (throwKey, false);
    const auto slot = night.inside ("PlayerPanel", 1, withId ("siren_slot1"));
    ASSERT_TRUE (slot.has_value());
    x.press (0, slot->bounds.getCentreX(), slot->bounds.getCentreY());
    const double sirenOn = now();
    sleepMs (1200);
    x.release();
    const double sirenOff = now();

    //==========================================================================
    // Act 3: the compact player: its transport, one pad, and back.
    sleepMs (500);
    x.setKey (XK_Control_L, true);
    x.setKey (XK_Shift_L, true);
    x.pressKey (XK_c);
    x.setKey (XK_Shift_L, false);
    x.setKey (XK_Control_L, false);
    ASSERT_TRUE (night.waitFor (titled ("CROSSOVER & PADS"), 5000).has_value()) << "no compact player";
    sleepMs (500);
    night.screenshot ("night-compact-player");
    // The transport row: previous, play/pause, next between LIST and REWIND.
    const auto list = night.waitFor (titled ("LIST"), 2000);
    const auto rewind = night.waitFor ([] (const Shown& s) { return s.title == "REWIND"; }, 2000);
    ASSERT_TRUE (list && rewind);
    std::vector<Shown> transport;
    for (const auto& s : night.all (ofType ("GlyphButton")))
        if (s.bounds.getCentreY() > list->bounds.getY() && s.bounds.getCentreY() < list->bounds.getBottom()
            && s.bounds.getX() > list->bounds.getRight() && s.bounds.getRight() < rewind->bounds.getX())
            transport.push_back (s);
    std::sort (transport.begin(), transport.end(), [] (const Shown& a, const Shown& b) { return a.bounds.getX() < b.bounds.getX(); });
    ASSERT_EQ (transport.size(), 3u) << "no previous, play and next";
    night.clickOn (transport[1]);
    const double pausedAt = now();
    sleepMs (1500);
    night.clickOn (transport[1]);
    const double resumedAt = now();
    sleepMs (1500);

    // Pad A: a sample loaded through its menu, then played.
    if (! night.waitFor (titled ("A"), 300))
        ASSERT_TRUE (night.click (titled ("CROSSOVER & PADS")));
    const auto padA = night.waitFor ([] (const Shown& s) { return s.type.contains ("Pad") && (s.title == "A" || s.name == "A"); }, 3000);
    ASSERT_TRUE (padA.has_value()) << "no pad A";
    night.answers (2, { take.getFullPathName(), sample.getFullPathName() });
    // The answers file is read again for the next dialog: the second line goes to the pad.
    x.clickButton (3, padA->bounds.getCentreX(), padA->bounds.getCentreY());
    ASSERT_TRUE (night.chooseMenuItem ("Load Sample")) << "no pad menu";
    sleepMs (1000);
    night.clickOn (*padA);
    const double padAt = now();
    sleepMs (1500);
    ASSERT_TRUE (night.click (titled ("FULL CONTROL"), 3000));
    ASSERT_TRUE (night.waitFor (titled ("2 DECKS"), 5000).has_value()) << "full control did not come back";
    sleepMs (500);

    // The take ends; the program too.
    ASSERT_TRUE (night.click (titled ("REC")));
    const double recordedWall = now();
    if (auto close = night.waitFor (titled ("Close"), 5000))
        night.clickOn (*close);
    sleepMs (300);
    ASSERT_TRUE (night.quit ("Don't Save")) << "the second night's program did not end cleanly: " << night.output;

    //==========================================================================
    // The take.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (take.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr) << "no take";
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, rate);
    ASSERT_EQ (reader->numChannels, 2u);
    const double seconds = (double) reader->lengthInSamples / rate;
    // A loaded machine makes the dummy driver drop cycles: the take is short by them.
    EXPECT_GE (seconds, recordedWall * 0.85);
    EXPECT_LE (seconds, recordedWall + 0.5);
    juce::AudioBuffer<float> recorded (2, (int) reader->lengthInSamples);
    ASSERT_TRUE (reader->read (&recorded, 0, recorded.getNumSamples(), 0, true, true));
    const double scale = juce::jlimit (0.8, 1.02, seconds / recordedWall);

    float loudest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        loudest = juce::jmax (loudest, recorded.getMagnitude (ch, 0, recorded.getNumSamples()));
    EXPECT_LE (loudest, 0.978f) << "a sample past the limiter's ceiling";

    // The tracks in the playlist's order: which source each stretch is.
    auto whichTrack = [&] (double at)
    {
        const auto piece = monoOf (recorded, (int) (at * scale * rate), 8192);
        int best = -1;
        double bestValue = 0.3;
        for (int t = 0; t < numTracks; ++t)
        {
            const double c = bestCorrelation (piece, monoOf (tracks[(size_t) t], 0, tracks[(size_t) t].getNumSamples()));
            if (c > bestValue)
                best = t, bestValue = c;
        }
        return best;
    };
    EXPECT_EQ (whichTrack (setStart + 1.0), 0) << "the first track is not first";
    EXPECT_EQ (whichTrack (track2Start + 0.8), 1) << "the second track is not second";
    EXPECT_EQ (whichTrack (track3Start + 0.5), 2) << "the third track is not third";

    // Deck 1's level where the controller took it down and back up.
    const double before = rmsOf (recorded, rate, (volumeDown - 1.2) * scale, (volumeDown - 0.2) * scale);
    const double down = rmsOf (recorded, rate, (volumeDown + 0.4) * scale, (volumeUp - 0.1) * scale);
    const double after = rmsOf (recorded, rate, (volumeUp + 0.3) * scale, (volumeUp + 1.0) * scale);
    EXPECT_LT (down, before * 0.2) << "the controller did not take deck 1 down";
    EXPECT_GT (after, down * 4.0) << "the controller did not bring deck 1 back";

    // The siren where its slot was held, and not just before it.
    const auto sirenBefore = strongestTone (recorded, rate, (sirenOn - 1.3) * scale, (sirenOn - 0.1) * scale);
    const auto sirenHeld = strongestTone (recorded, rate, sirenOn * scale + 0.15, sirenOff * scale - 0.1);
    EXPECT_GT (sirenHeld.prominenceDb, juce::jmax (20.0, sirenBefore.prominenceDb + 10.0))
        << "no siren while its slot was held (strongest at " << sirenHeld.frequency << " Hz)";

    // The compact player's pause is silence, its play brings the track back.
    const double paused = rmsOf (recorded, rate, (pausedAt + 0.6) * scale, (resumedAt - 0.1) * scale);
    const double resumed = rmsOf (recorded, rate, (resumedAt + 0.4) * scale, (resumedAt + 1.2) * scale);
    EXPECT_LT (paused, 0.01) << "the compact player's pause did not stop the deck";
    EXPECT_GT (resumed, 0.03) << "the compact player's play did not play";
    const auto horn = strongestTone (recorded, rate, padAt * scale + 0.1, padAt * scale + 0.8);
    EXPECT_NEAR (horn.frequency, 660.0, 15.0) << "pad A did not sound";

    // What the night leaves: settings, the mappings, the session with its
    // mappings, the last session, the recent list, the pads and the take.
    std::cout << "take " << seconds << " s of " << recordedWall << " s, peak " << loudest << ", volume " << before << " > "
              << down << " < " << after << ", siren " << sirenHeld.prominenceDb << " dB, pause " << paused << " / "
              << resumed << "\nfiles:\n" << relativeFiles (home.home()) << std::endl;
}
