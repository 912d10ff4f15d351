#include "app/EndToEndSupport.h"
#include "app/ProgramOnScreen.h"
#include "main/MainComponent.h"

#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

// Xlib's macros stay out of every header above.
#include "app/XClient.h"

// AUTO over a set with three unreadable files between two good tracks, in the
// built program as a new performer tries it: tracks added, the playlist
// drawer opened, AUTO on, the first track loaded and started. Both good
// tracks must play, and the three bad rows must be marked in the status column.

using namespace vxm::test::e2e;

namespace
{
constexpr double trackSeconds = 4.0;

class AutoSet
{
public:
    AutoSet (vxm::test::XClient& xc, const juce::File& probe, const juce::File& answers) : x (xc), program (probe, answers) {}

    // Clicked once it stands still: drawers and rows slide into place. The
    // hand then leaves the window, so no tooltip opens where the next click lands.
    bool click (const std::function<bool (const Shown&)>& wanted)
    {
        for (int i = 0; i < 20; ++i)
        {
            const auto s = program.waitFor (wanted, 400);
            if (! s)
                continue;
            sleepMs (250);
            if (program.waitFor ([&] (const Shown& t) { return wanted (t) && t.bounds == s->bounds; }, 100))
            {
                x.click (0, s->bounds.getCentreX(), s->bounds.getCentreY());
                sleepMs (80);
                x.moveTo (3, 1077);
                return true;
            }
        }
        return false;
    }

    // Pressed again when the window missed the press, as a performer would.
    bool clickUntil (const std::function<bool (const Shown&)>& wanted, const std::function<bool (const Shown&)>& shows)
    {
        for (int i = 0; i < 3; ++i)
            if (! click (wanted) || program.waitFor (shows, 2500))
                return program.waitFor (shows, 1).has_value();
        return false;
    }

    vxm::test::XClient& x;
    RunningProgram program;
};

auto header (const juce::String& title)
{
    return [title] (const Shown& s) { return s.id == "header" && s.title == title; };
}

// The playlist's "now playing" label: "|| DECK 1: name" or ">> DECK 2: name".
auto nowPlaying (const juce::String& text)
{
    return [text] (const Shown& s) { return s.type == "juce::Label" && s.name == "np" && s.title == text; };
}

// Pixels of the status column's mark red within a row of the table.
int markedPixels (const juce::Image& shot, const Shown& row)
{
    // "#" is 30 px wide, "Status" the 58 px after it.
    const auto cell = juce::Rectangle<int> (row.bounds.getX() + 30, row.bounds.getY(), 58, row.bounds.getHeight())
                          .getIntersection (shot.getBounds());
    int n = 0;
    for (int py = cell.getY(); py < cell.getBottom(); ++py)
        for (int px = cell.getX(); px < cell.getRight(); ++px)
        {
            const auto c = shot.getPixelAt (px, py);
            n += c.getRed() > 150 && c.getGreen() < 110 && c.getBlue() < 110 ? 1 : 0;
        }
    return n;
}
} // namespace

using AutoPlayOnScreen = ProgramOnScreen;

TEST_F (AutoPlayOnScreen, UnreadableFilesAreMarkedAndTheSetPlaysOn)
{

    // In the list's order (by path): a good track, an empty WAV, noise named
    // FLAC, text named MP3, a good track.
    const auto first = work.file ("1 Good One.wav"), last = work.file ("5 Good Two.wav");
    ASSERT_TRUE (vxm::test::writeAudioFile (first, makeTrack (11, jack.sampleRate, trackSeconds, 100.0), jack.sampleRate, 16));
    ASSERT_TRUE (vxm::test::writeAudioFile (last, makeTrack (23, jack.sampleRate, trackSeconds, 120.0), jack.sampleRate, 16));
    const auto empty = work.file ("2 Empty.wav"), noise = work.file ("3 Noise.flac"), text = work.file ("4 Notes.mp3");
    ASSERT_TRUE (empty.create());
    juce::MemoryBlock junk (8192);
    juce::Random (5).fillBitsRandomly (junk.getData(), junk.getSize());
    ASSERT_TRUE (noise.replaceWithData (junk.getData(), junk.getSize()));
    ASSERT_TRUE (text.replaceWithText ("Side A: dub plates, side B: versions\n"));

    const auto answers = work.file ("answers.txt");
    juce::StringArray added;
    for (const auto& f : { first, empty, noise, text, last })
        added.add (f.getFullPathName());
    answers.replaceWithText (added.joinIntoString ("\t") + "\n");
    AutoSet set (x, work.file ("probe.txt"), answers);
    auto& program = set.program;
    ASSERT_TRUE (program.started);

    const auto card = program.waitFor (titled ("FULL CONTROL"), 15000);
    ASSERT_TRUE (card.has_value()) << "no mode chooser";
    sleepMs (1000); // past the fade-in
    ASSERT_TRUE (set.click (titled ("FULL CONTROL")));
    ASSERT_TRUE (program.waitFor (titled ("2 DECKS"), 10000).has_value()) << "no main window";
    // Clicks are ignored for a moment after the main window appears.
    sleepMs (MainComponent::clickDelayMs + 700);

    ASSERT_TRUE (set.clickUntil (titled ("ADD FILES"), titled ("Row 5"))) << "the five files were not added";
    sleepMs (1000); // their analysis
    ASSERT_TRUE (set.clickUntil (header ("PLAYLIST"), ofType ("PlaylistDrawer"))) << "no playlist drawer";
    ASSERT_TRUE (set.clickUntil (titled ("AUTO"), [] (const Shown& s) { return s.title == "AUTO" && s.on; }))
        << "AUTO did not light";
    ASSERT_TRUE (set.clickUntil (titled ("NEXT TUNE"), nowPlaying ("|| DECK 1: 1 Good One")))
        << "the first track did not load on deck 1";

    // Deck 1's PLAY in the playlist: the left-most of its three.
    const auto panel = program.waitFor (ofType ("PlaylistPanel"), 2000);
    ASSERT_TRUE (panel.has_value());
    auto plays = program.all ([&] (const Shown& s) { return s.title == "PLAY" && panel->bounds.contains (s.bounds); });
    ASSERT_EQ (plays.size(), 3u);
    std::sort (plays.begin(), plays.end(), [] (const Shown& a, const Shown& b) { return a.bounds.getX() < b.bounds.getX(); });
    const auto play1 = plays.front().bounds;
    ASSERT_TRUE (set.clickUntil ([play1] (const Shown& s) { return s.bounds == play1; }, nowPlaying (">> DECK 1: 1 Good One")))
        << "deck 1 did not start";

    // The broken files are skipped: the second good track follows on deck 2.
    const auto secondPlays = program.waitFor (nowPlaying (">> DECK 2: 5 Good Two"), (int) (trackSeconds * 1000.0) + 10000);
    EXPECT_TRUE (secondPlays.has_value()) << "AUTO fell silent after the first track";
    sleepMs (600); // a repaint or two

    const auto shot = x.capture (x.rootWindow());
    ASSERT_TRUE (shot.isValid());
    if (const auto main = program.waitFor (ofType ("MainComponent"), 500))
        vxm::test::writePng (shot.getClippedImage (main->bounds),
                             juce::File (VEXMOOR_APP_PATH).getParentDirectory().getChildFile ("tests/e2e-images"),
                             "auto-play-skips-unreadable");

    for (int row = 1; row <= 5; ++row)
    {
        const auto shown = program.waitFor (titled ("Row " + juce::String (row)), 1000);
        ASSERT_TRUE (shown.has_value()) << "row " << row;
        const bool bad = row >= 2 && row <= 4;
        if (bad)
            EXPECT_GT (markedPixels (shot, *shown), 20) << "row " << row << " is not marked";
        else
            EXPECT_EQ (markedPixels (shot, *shown), 0) << "row " << row << " is marked";
    }
}
