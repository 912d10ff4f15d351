#include "app/EndToEndSupport.h"
#include "app/ProgramOnScreen.h"
#include "main/MainComponent.h"
#include "persistence/AppFolders.h"

#include "support/Requirements.h"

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

// The quietest (or loudest) stretch of a given length inside a span: where
// the take's timeline drifts from the wall clock (cycles dropped under load),
// the span still holds it.
double stretchOf (const juce::AudioBuffer<float>& b, double rate, double from, double to, double length, bool loudest)
{
    double found = rmsOf (b, rate, from, from + length);
    for (double t = from + 0.05; t + length <= to; t += 0.05)
    {
        const double r = rmsOf (b, rate, t, t + length);
        found = loudest ? std::max (found, r) : std::min (found, r);
    }
    return found;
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

    // The hand leaves the window after each click, so no tooltip opens where the next click lands.
    void clickOn (const Shown& s)
    {
        x.click (0, s.bounds.getCentreX(), s.bounds.getCentreY());
        sleepMs (80);
        x.moveTo (3, 1077);
    }
    // Clicked once it stands still: drawers and rows slide into place.
    bool click (const std::function<bool (const Shown&)>& wanted, int ms = 8000)
    {
        const auto start = Clock::now();
        std::optional<Shown> s;
        while (secondsSince (start) * 1000.0 < ms)
        {
            s = waitFor (wanted, 300);
            if (! s)
                continue;
            sleepMs (250);
            const auto bounds = s->bounds;
            if (waitFor ([&] (const Shown& t) { return wanted (t) && t.bounds == bounds; }, 100))
            {
                clickOn (*s);
                return true;
            }
        }
        return false;
    }

    // Clicks until what the click should bring about shows: a press the
    // window missed is pressed again, as a performer would.
    bool clickUntil (const std::function<bool (const Shown&)>& wanted, const std::function<bool()>& done, int tries = 3)
    {
        for (int i = 0; i < tries; ++i)
        {
            if (! click (wanted))
                return false;
            for (int waited = 0; waited < 2500; waited += 100, sleepMs (100))
                if (done())
                    return true;
        }
        return false;
    }
    bool shows (const std::function<bool (const Shown&)>& wanted) { return waitFor (wanted, 1).has_value(); }
    bool lit (const std::function<bool (const Shown&)>& wanted, bool on = true)
    {
        return waitFor ([&] (const Shown& s) { return wanted (s) && s.on == on; }, 1).has_value();
    }
    static bool isHeader (const Shown& s, const juce::String& title) { return s.id == "header" && s.title == title; }
    static std::function<bool (const Shown&)> header (const juce::String& title)
    {
        return [title] (const Shown& s) { return isHeader (s, title); };
    }
    static std::function<bool (const Shown&)> menuItem (const juce::String& start)
    {
        return [start] (const Shown& s) { return s.type.contains ("PopupMenu") && s.title.startsWith (start); };
    }
    // A header menu opened (again if need be) and one of its items taken.
    bool fromMenu (const juce::String& button, const juce::String& item)
    {
        for (int i = 0; i < 5; ++i)
        {
            // Hovered first, then pressed, as a hand does.
            if (auto b = waitFor (header (button), 2000))
                x.moveTo (b->bounds.getCentreX(), b->bounds.getCentreY());
            sleepMs (200);
            if (clickUntil (header (button), [&] { return shows (menuItem (item)); }, 1))
                return chooseMenuItem (item);
            // Whatever took the press (a menu, a drawer) goes first.
            x.pressKey (XK_Escape);
            sleepMs (300);
        }
        screenshot ("night-failed-" + button);
        return false;
    }
    bool setLit (const std::function<bool (const Shown&)>& wanted, bool on)
    {
        if (lit (wanted, on) || clickUntil (wanted, [&] { return lit (wanted, on); }))
            return true;
        keepFailure ("switch");
        return false;
    }
    // What the screen and the probe showed when a step failed.
    void keepFailure (const juce::String& step)
    {
        screenshot ("night-failed-" + step);
        program->probe.copyFileTo (juce::File (VEXMOOR_APP_PATH).getParentDirectory().getChildFile ("tests/e2e-images/night-failed-" + step + ".txt"));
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
        window = x.findChildWindow ("Vexmoor");
        return clickUntil (titled ("2 DECKS"), [&] { return all (ofType ("PlayerPanel")).size() == 2; });
    }

    // A press on a spot of the header no button covers: it gives the window
    // the keyboard focus and closes an open drawer.
    void clickHeaderGap()
    {
        if (const auto spot = bareHeaderSpot (*program))
            x.click (0, spot->x, spot->y);
        sleepMs (800);
    }

    // Until no drawer shows: a press outside one closes it.
    bool closeDrawers()
    {
        auto anyDrawer = [] (const Shown& s) { return s.type.contains ("Drawer") && s.bounds.getWidth() > 8; };
        for (int i = 0; i < 5; ++i)
        {
            if (all (anyDrawer).empty())
                return true;
            clickHeaderGap();
        }
        if (all (anyDrawer).empty())
            return true;
        keepFailure ("drawers");
        return false;
    }

    // Closes the window and answers the save question with the given button.
    bool quit (const juce::String& answer)
    {
        // The compact player's switch may have given the window a new id.
        if (auto titledWindow = x.findChildWindow ("Vexmoor"); titledWindow != 0)
            window = titledWindow;
        if (window == 0)
        {
            output = "no window";
            return false;
        }
        bool asked = false;
        for (int i = 0; i < 3 && ! asked; ++i)
        {
            x.requestClose (window);
            asked = waitFor (titled (answer), 4000).has_value();
        }
        if (! asked || ! click (titled (answer), 4000))
        {
            output = "no \"" + answer + "\" in the question";
            keepFailure ("quit");
            return false;
        }
        if (! program->app.waitForProcessToFinish (20000))
        {
            output = "still running";
            return false;
        }
        output = program->app.readAllProcessOutput();
        return program->app.getExitCode() == 0;
    }

    // The window as the screen shows it; the compact player's window has no title.
    void screenshot (const juce::String& name)
    {
        auto area = waitFor (ofType ("MainComponent"), 500);
        if (auto compact = waitFor (ofType ("CompactPlayerComponent"), 1); compact && ! shows (titled ("2 DECKS")))
            area = compact;
        const auto shot = x.capture (x.rootWindow());
        if (area && shot.isValid())
            vxm::test::writePng (shot.getClippedImage (area->bounds),
                                 juce::File (VEXMOOR_APP_PATH).getParentDirectory().getChildFile ("tests/e2e-images"), name);
    }

    vxm::test::XClient& x;
    juce::File work;
    std::unique_ptr<RunningProgram> program;
    juce::String output;
    Window window = 0;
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

using WholeNight = ProgramOnScreen;

TEST_F (WholeNight, PreparedPlayedFromTheLastSessionAndRecorded)
{
    const double rate = jack.sampleRate;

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
        juce::StringArray answers;
        answers.add (trackFiles.joinIntoString ("\t")); // ADD FILES, all five at once
        answers.add (session.getFullPathName()); // SESSION > Save Session...
        answers.add (session.getFullPathName()); // Save, at the quit
        night.answers (1, answers);
    }
    ASSERT_TRUE (night.start (1));
    ASSERT_TRUE (night.enterFullControl()) << "no main window with both decks";

    // Five tracks at once through the window's playlist (its drawer takes
    // drops alone), then the drawer with them.
    ASSERT_TRUE (night.clickUntil (titled ("ADD FILES"), [&] { return night.shows (titled ("Row " + juce::String (numTracks))); }, 2))
        << "the tracks were not added";
    sleepMs (1500); // their analysis
    ASSERT_TRUE (night.clickUntil (Night::header ("PLAYLIST"), [&] { return night.shows (ofType ("PlaylistDrawer")); }))
        << "no playlist drawer";
    sleepMs (800);
    night.screenshot ("night-playlist-drawer");
    ASSERT_TRUE (night.closeDrawers());

    // MIDI LEARN: deck 1's volume from a controller, deck 2's PLAY from a note.
    ASSERT_TRUE (night.setLit (titled ("MIDI LEARN"), true));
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
    // A pick the window missed is picked again, as a performer would.
    auto learn = [&] (const Shown& control, const juce::String& id, const std::function<void()>& send)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            sleepMs (500);
            night.clickOn (control);
            sleepMs (300);
            // Sent again until it is taken: the program opens its MIDI inputs a moment after it starts.
            if (fileContains (mappingFile, "param=\"" + id + "\"", 5000, send))
                return true;
        }
        return false;
    };
    ASSERT_TRUE (learn (*volume, "d1_vol", [&] { night.cc (100); })) << "the controller was not learned for deck 1's volume";
    const auto deck2Play = night.inside ("PlayerPanel", 1, titled ("PLAY"));
    ASSERT_TRUE (deck2Play.has_value());
    ASSERT_TRUE (learn (*deck2Play, "d2_playstop", [&] { night.note(); })) << "the note was not learned for deck 2's PLAY";
    ASSERT_TRUE (night.setLit (titled ("MIDI LEARN"), false));

    // KEY ASSIGN: a key for deck 1's THROW.
    ASSERT_TRUE (night.setLit (titled ("KEY ASSIGN"), true));
    const auto throwButton = night.waitFor (withId ("d1_throw"));
    ASSERT_TRUE (throwButton.has_value());
    ASSERT_TRUE (learn (*throwButton, "d1_throw", [&] { x.pressKey (throwKey); })) << "the key was not assigned to THROW";
    ASSERT_TRUE (night.setLit (titled ("KEY ASSIGN"), false));

    // The limiter's HARD mode in the MASTER drawer.
    ASSERT_TRUE (night.clickUntil (Night::header ("MASTER"), [&] { return night.shows (titled ("HARD")); }))
        << "no limiter in the MASTER drawer";
    ASSERT_TRUE (night.setLit (titled ("HARD"), true));
    ASSERT_TRUE (night.closeDrawers());

    // The next siren preset.
    const auto firstPreset = night.waitFor (withId ("preset_screen"));
    ASSERT_TRUE (firstPreset.has_value());
    const auto otherPreset = [&] (const Shown& s) { return s.id == "preset_screen" && s.title != firstPreset->title; };
    ASSERT_TRUE (night.clickUntil (withId ("siren_preset_next"), [&] { return night.shows (otherPreset); }))
        << "the siren preset did not change";

    // Saved through SESSION, then the quit's Save.
    ASSERT_TRUE (night.fromMenu ("SESSION", "Save Session")) << "no Save Session... in the SESSION menu";
    for (int i = 0; i < 50 && ! session.existsAsFile(); ++i)
        sleepMs (100);
    ASSERT_TRUE (session.existsAsFile()) << "the session was not saved";
    ASSERT_TRUE (night.quit ("Save")) << "the first night's program did not end cleanly: " << night.output;
    ASSERT_TRUE (session.existsAsFile());

    //==========================================================================
    // Act 2: the set, from the last session. The program's own mapping file
    // goes, so the mappings can come back only with the session.
    ASSERT_TRUE (mappingFile.deleteFile());
    const auto check = work.file ("Check.vxm");
    night.answers (2, { check.getFullPathName(), take.getFullPathName() });
    night.midiScript().replaceWithText ({});
    ASSERT_TRUE (night.start (2));
    ASSERT_TRUE (night.enterFullControl());
    ASSERT_TRUE (night.fromMenu ("SESSION", "Load Last Session"));
    // The siren as the session left it: saved again at once, its voice is the same.
    ASSERT_TRUE (night.fromMenu ("SESSION", "Save Session"));
    for (int i = 0; i < 50 && ! check.existsAsFile(); ++i)
        sleepMs (100);
    const auto sirenOf = [] (const juce::File& f)
    {
        const auto xml = juce::XmlDocument::parse (f);
        const auto* siren = xml != nullptr ? xml->getChildByName ("Siren") : nullptr;
        return siren != nullptr ? siren->toString() : juce::String();
    };
    EXPECT_TRUE (sirenOf (session).isNotEmpty());
    EXPECT_EQ (sirenOf (check), sirenOf (session)) << "the siren preset did not come back";
    // HARD's ceiling, attack and release came back with the limiter.
    const auto limiterOf = [] (const juce::File& f)
    {
        const auto xml = juce::XmlDocument::parse (f);
        const auto* limiter = xml != nullptr ? xml->getChildByName ("Limiter") : nullptr;
        return limiter != nullptr ? limiter->toString() : juce::String();
    };
    EXPECT_TRUE (limiterOf (session).contains ("ceiling=\"0.79")) << limiterOf (session);
    EXPECT_EQ (limiterOf (check), limiterOf (session)) << "the limiter's mode did not come back";
    // REC, one file.
    ASSERT_TRUE (night.clickUntil (titled ("REC"), [&] { return night.shows (titled ("Single File")); })) << "no format question";
    ASSERT_TRUE (night.click (titled ("Single File"), 8000));
    const auto recordingStarted = Clock::now();
    auto now = [&] { return secondsSince (recordingStarted); };

    // AUTO on, the first track onto deck 2, and deck 2's PLAY note starts the set.
    ASSERT_TRUE (night.clickUntil (Night::header ("PLAYLIST"), [&] { return night.shows (ofType ("PlaylistDrawer")); }));
    for (int i = 0; i < numTracks; ++i)
        ASSERT_TRUE (night.waitFor (titled ("Row " + juce::String (i + 1)), 5000).has_value()) << "track " << i + 1 << " did not come back";
    ASSERT_TRUE (night.setLit (titled ("AUTO"), true));
    ASSERT_TRUE (night.click (titled ("Row 1")));
    sleepMs (300);
    ASSERT_TRUE (night.clickUntil (titled ("LOAD 2"), [&] { return night.shows ([] (const Shown& s) { return s.title.contains ("Night 1"); }); }))
        << "the first track did not load on deck 2";
    ASSERT_TRUE (night.closeDrawers());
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

    // The fourth track comes on deck 1, the deck the compact player drives.
    while (! (deckPlaying (*play1) && ! deckPlaying (*play2)) && now() < track3Start + trackSeconds + 6.0)
        sleepMs (50);
    ASSERT_TRUE (deckPlaying (*play1)) << "AUTO did not move on to the fourth track";
    const double track4Start = now();

    //==========================================================================
    // Act 3: the compact player: its transport, one pad, and back.
    sleepMs (1000);
    // The chord goes where the keyboard focus is: a press on the header's gap gives it to the window.
    bool compact = false;
    for (int i = 0; i < 3 && ! compact; ++i)
    {
        night.clickHeaderGap();
        x.setKey (XK_Control_L, true);
        x.setKey (XK_Shift_L, true);
        x.pressKey (XK_c);
        x.setKey (XK_Shift_L, false);
        x.setKey (XK_Control_L, false);
        compact = night.waitFor (titled ("CROSSOVER & PADS"), 3000).has_value();
    }
    ASSERT_TRUE (compact) << "no compact player";
    sleepMs (500);
    night.screenshot ("night-compact-player");
    // The transport row: previous, play/pause, next between LIST and REWIND.
    const auto list = night.inside ("CompactPlayerComponent", 0, titled ("LIST"));
    const auto rewind = night.inside ("CompactPlayerComponent", 0, titled ("REWIND"));
    ASSERT_TRUE (list && rewind);
    std::vector<Shown> transport;
    for (const auto& s : night.all ([] (const Shown& t) { return t.type.endsWith ("GlyphButton"); }))
        if (s.bounds.getCentreY() > list->bounds.getY() && s.bounds.getCentreY() < list->bounds.getBottom()
            && s.bounds.getX() > list->bounds.getRight() && s.bounds.getRight() < rewind->bounds.getX())
            transport.push_back (s);
    std::sort (transport.begin(), transport.end(), [] (const Shown& a, const Shown& b) { return a.bounds.getX() < b.bounds.getX(); });
    ASSERT_EQ (transport.size(), 3u) << "no previous, play and next\n" << night.program->probe.loadFileAsString();
    night.clickOn (transport[1]);
    const double pausedAt = now();
    sleepMs (3000);
    night.clickOn (transport[1]);
    const double resumedAt = now();
    sleepMs (1500);

    // Pad A: a sample loaded through its menu, then played.
    const auto isPadA = [] (const Shown& s) { return s.type.contains ("Pad") && (s.title == "A" || s.name == "A"); };
    if (! night.inside ("CompactPlayerComponent", 0, isPadA))
        ASSERT_TRUE (night.clickUntil (titled ("CROSSOVER & PADS"), [&] { return night.inside ("CompactPlayerComponent", 0, isPadA).has_value(); }));
    const auto padA = night.inside ("CompactPlayerComponent", 0, isPadA);
    ASSERT_TRUE (padA.has_value()) << "no pad A";
    night.answers (2, { check.getFullPathName(), take.getFullPathName(), sample.getFullPathName() });
    // The answers file is read again for each dialog: the third line goes to the pad.
    bool padMenu = false;
    for (int i = 0; i < 4 && ! padMenu; ++i)
    {
        // A right press, or Ctrl and a click.
        x.moveTo (padA->bounds.getCentreX(), padA->bounds.getCentreY());
        sleepMs (200);
        if (i % 2 == 0)
        {
            x.clickButton (3, padA->bounds.getCentreX(), padA->bounds.getCentreY());
        }
        else
        {
            x.setKey (XK_Control_L, true);
            night.clickOn (*padA);
            x.setKey (XK_Control_L, false);
        }
        padMenu = night.waitFor (Night::menuItem ("Load Sample"), 2500).has_value();
    }
    ASSERT_TRUE (padMenu && night.chooseMenuItem ("Load Sample")) << "no pad menu at " << padA->bounds.toString() << "\n"
                                                                  << night.program->probe.loadFileAsString();
    sleepMs (1000);
    night.clickOn (*padA);
    const double padAt = now();
    sleepMs (1500);
    ASSERT_TRUE (night.clickUntil (titled ("FULL CONTROL"), [&] { return night.shows (titled ("2 DECKS")); }))
        << "full control did not come back";
    sleepMs (500);

    // The take ends; the program too.
    ASSERT_TRUE (night.clickUntil (titled ("REC"), [&] { return night.shows (titled ("Close")); })) << "the recording did not stop";
    const double recordedWall = now();
    night.click (titled ("Close"), 3000);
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
    EXPECT_LE (loudest, 0.80f) << "a sample past the HARD limiter's ceiling";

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
    EXPECT_EQ (whichTrack (track4Start + 0.5), 3) << "the fourth track is not fourth";

    // Deck 1's level where the controller took it down and back up.
    const double before = rmsOf (recorded, rate, (volumeDown - 1.2) * scale, (volumeDown - 0.2) * scale);
    const double down = stretchOf (recorded, rate, (volumeDown + 0.2) * scale, (volumeUp + 0.2) * scale, 0.5, false);
    const double after = rmsOf (recorded, rate, (volumeUp + 0.3) * scale, (volumeUp + 1.0) * scale);
    EXPECT_LT (down, before * 0.2) << "the controller did not take deck 1 down";
    EXPECT_GT (after, down * 4.0) << "the controller did not bring deck 1 back";

    // The siren where its slot was held, and not just before it.
    const auto sirenBefore = strongestTone (recorded, rate, (sirenOn - 1.3) * scale, (sirenOn - 0.1) * scale);
    const auto sirenHeld = strongestTone (recorded, rate, sirenOn * scale + 0.15, sirenOff * scale - 0.1);
    EXPECT_GT (sirenHeld.prominenceDb, juce::jmax (20.0, sirenBefore.prominenceDb + 10.0))
        << "no siren while its slot was held (strongest at " << sirenHeld.frequency << " Hz)";

    // The compact player's pause is silence, its play brings the track back.
    // (A stop may slow down as a record does, and the echoes fade after it.)
    const double playing = rmsOf (recorded, rate, (pausedAt - 1.0) * scale, (pausedAt - 0.1) * scale);
    const double paused = stretchOf (recorded, rate, (pausedAt + 0.5) * scale, (resumedAt + 0.2) * scale, 0.5, false);
    const double resumed = stretchOf (recorded, rate, (resumedAt + 0.2) * scale, (resumedAt + 1.5) * scale, 0.5, true);
    EXPECT_LT (paused, playing * 0.1) << "the compact player's pause did not stop the deck";
    EXPECT_GT (resumed, playing * 0.5) << "the compact player's play did not play";
    const auto horn = strongestTone (recorded, rate, padAt * scale + 0.1, padAt * scale + 0.8);
    EXPECT_NEAR (horn.frequency, 660.0, 15.0) << "pad A did not sound";

    // What the night leaves: settings, the mappings, the session with its
    // mappings, the last session, the recent list, the pads and the take.
    std::cout << "take " << seconds << " s of " << recordedWall << " s, peak " << loudest << ", volume " << before << " > "
              << down << " < " << after << ", siren " << sirenHeld.prominenceDb << " dB, compact " << playing << " > " << paused << " < "
              << resumed << std::endl;
    // The program's own folders hold what a performer would expect, and nothing else.
    // (Its own mapping file went before the second act; a session's load does not write it.)
    EXPECT_EQ (relativeFiles (vxm::appDataFolder()), "sample_pads.xml\nsettings.xml");
    EXPECT_EQ (relativeFiles (vxm::documentsFolder()),
               "last_session.vxm\nlast_session_midi.xml\nrecent_sessions.txt\nRecordings/Saturday Take.wav\n"
               "Saturday.vxm\nSaturday_midi.xml");
}
