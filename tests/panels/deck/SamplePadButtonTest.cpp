/*
 * Drives the deck's sample pads at two levels. The SamplePadButtonTest fixture holds one bare pad
 * with no engine behind it, sends it hand-made mouse, wheel, drag and menu input, and reads what
 * comes back through its callbacks from Reports. The later tests use PadDeck, a full panel over an
 * engine's sample bank, where files are loaded into the bank first and the buttons then refreshed
 * from it. Painting is judged by sampling pixels of snapshots, and one test opens the real menu on
 * screen.
 */
#include "look/LookTestSupport.h"
#include "panels/deck/PlayerPanel.h"
#include "panels/effects/PresetTestSupport.h"
#include "support/EngineHarness.h"
#include "support/Fixtures.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace vxm::test;
using PadButton = PlayerPanel::SamplePadButton;

namespace
{
// Only x is given, because a pad's volume depends on the horizontal position and the pad's width.
// Pass clicks = 2 for the second press of a double click.
juce::MouseEvent eventAt (juce::Component& c, float x, juce::ModifierKeys mods, int clicks = 1)
{
    return vxm::test::mouseAt (c, x, mods, clicks);
}

// juce keeps keys and mouse buttons in one set of flags, so a Ctrl-drag has to carry both.
const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);

// The braces zero the other fields, leaving a plain vertical movement.
juce::MouseWheelDetails wheel (float deltaY)
{
    juce::MouseWheelDetails w {};
    w.deltaY = deltaY;
    return w;
}

// What the button reports, recorded.
struct Reports
{
    // The callbacks hold the address of this object, so it must not be copied or moved, and the
    // pad must not report once it is gone.
    explicit Reports (PadButton& b)
    {
        b.onPadClicked = [this] (int p) { clicks.push_back (p); };
        b.onLoadRequested = [this] (int p) { loads.push_back (p); };
        b.onClearRequested = [this] (int p) { clears.push_back (p); };
        // Each entry pairs the pad index with the new volume, so the tests can compare order,
        // count and values in one go.
        b.onPadVolumeChanged = [this] (int p, float v) { volumes.push_back ({ p, v }); };
        b.onFileDropped = [this] (int p, juce::File f) { drops.push_back ({ p, f }); };
        b.onDragActivity = [this] { ++dragActivity; };
    }

    std::vector<int> clicks, loads, clears;
    std::vector<std::pair<int, float>> volumes;
    std::vector<std::pair<int, juce::File>> drops;
    int dragActivity = 0;
};

// A copy of the fields the tests need, so it stays valid after the menu it came from is destroyed.
struct MenuEntry
{
    int id;
    juce::String text;
    bool ticked;
    bool isSubmenu;
};

// Lists the top level only: a submenu shows up as one entry with isSubmenu set and has to be
// passed in separately. The iterator stands before the first item until next() is called.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        entries.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isTicked,
                             it.getItem().subMenu != nullptr });
    return entries;
}

class SamplePadButtonTest : public LookTest
{
protected:
    // Index 3 instead of 0, so a callback that forgot to pass the index on would be noticed. The
    // width of 60 is the basis of the x positions used in the volume tests.
    SamplePadButtonTest()
    {
        HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);
        pad.padIndex = 3;
        pad.setSize (60, 40);
    }

    // Only fills in the button's fields, with no file or engine involved. The name is what makes a
    // pad count as loaded: an empty one carries "---", and 0.8 is already the volume of a new pad.
    void load (const juce::String& name = "kick", float volume = 0.8f)
    {
        pad.sampleName = name;
        pad.padVolume = volume;
    }

    // Declared before reports, whose initialiser installs its callbacks on it.
    PadButton pad;
    Reports reports { pad };
};
} // namespace

//==============================================================================
TEST_F (SamplePadButtonTest, VolumeRunsFromEightPixelsInToEightPixelsFromTheRight)
{
    // A pad 60 wide has 44 pixels between its margins, so x = 30 gives 22 / 44 = 0.5 and x = 52
    // gives 1. Positions outside are clamped. Widths 10 and 0 leave nothing between the margins,
    // yet must still give a value from 0 to 1 and not divide by zero.
    struct Case { float x; int w; float volume; };
    const Case cases[] = { { -5.0f, 60, 0.0f }, { 8.0f, 60, 0.0f }, { 30.0f, 60, 0.5f }, { 52.0f, 60, 1.0f },
                           { 70.0f, 60, 1.0f }, { 9.0f, 10, 1.0f }, { 5.0f, 0, 0.0f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (PadButton::volumeAt (c.x, c.w), c.volume) << c.x << " of " << c.w;
}

TEST_F (SamplePadButtonTest, CtrlDragSetsTheVolumeOfALoadedPadOnly)
{
    // An empty pad: Ctrl-press is a plain press, which does nothing.
    pad.mouseDown (eventAt (pad, 40.0f, ctrlLeft));
    // Had the press started a volume drag, x = 52 would have set the volume to 1.
    pad.mouseDrag (eventAt (pad, 52.0f, ctrlLeft));
    EXPECT_FALSE (pad.ctrlDragging);
    EXPECT_FLOAT_EQ (pad.padVolume, 0.8f);
    EXPECT_TRUE (reports.volumes.empty());
    EXPECT_TRUE (reports.clicks.empty());

    load();
    // The press alone already sets the volume, without waiting for a drag. x = 4 lies inside the
    // left margin and so gives 0.
    pad.mouseDown (eventAt (pad, 4.0f, ctrlLeft));
    EXPECT_TRUE (pad.ctrlDragging);
    EXPECT_FLOAT_EQ (pad.padVolume, 0.0f);
    pad.mouseDrag (eventAt (pad, 30.0f, ctrlLeft));
    EXPECT_FLOAT_EQ (pad.padVolume, 0.5f);
    pad.mouseDrag (eventAt (pad, 58.0f, ctrlLeft));
    EXPECT_FLOAT_EQ (pad.padVolume, 1.0f);
    // Ctrl let go: the drag no longer moves it.
    pad.mouseDrag (eventAt (pad, 20.0f, left));
    EXPECT_FLOAT_EQ (pad.padVolume, 1.0f);
    // The release ends the gesture, so the Ctrl-drag after it changes nothing although Ctrl is
    // down again. A new press is needed to start another.
    pad.mouseUp (eventAt (pad, 20.0f, {}));
    EXPECT_FALSE (pad.ctrlDragging);
    pad.mouseDrag (eventAt (pad, 20.0f, ctrlLeft));
    EXPECT_FLOAT_EQ (pad.padVolume, 1.0f);

    // One report for the press and one for each drag that took effect; the ignored drags add none.
    // The three volumes are exact in binary, so comparing floats for equality works here.
    const std::vector<std::pair<int, float>> expected { { 3, 0.0f }, { 3, 0.5f }, { 3, 1.0f } };
    EXPECT_EQ (reports.volumes, expected);
    EXPECT_TRUE (reports.clicks.empty());   // a volume press never plays the pad
}

TEST_F (SamplePadButtonTest, TheWheelMovesTheVolumeOfALoadedPadOnly)
{
    pad.mouseWheelMove (eventAt (pad, 30.0f, {}), wheel (0.2f));
    EXPECT_FLOAT_EQ (pad.padVolume, 0.8f);
    EXPECT_TRUE (reports.volumes.empty());

    load ("kick", 0.5f);
    pad.mouseWheelMove (eventAt (pad, 30.0f, {}), wheel (0.2f));
    EXPECT_FLOAT_EQ (pad.padVolume, 0.6f);
    pad.mouseWheelMove (eventAt (pad, 30.0f, {}), wheel (2.0f));
    EXPECT_FLOAT_EQ (pad.padVolume, 1.0f);
    pad.mouseWheelMove (eventAt (pad, 30.0f, {}), wheel (-4.0f));
    EXPECT_FLOAT_EQ (pad.padVolume, 0.0f);
    // NaN compares false with everything, so a simple range clamp could let it through into the
    // volume. It must change nothing and send no report, which is why only three are counted
    // below.
    pad.mouseWheelMove (eventAt (pad, 30.0f, {}), wheel (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FLOAT_EQ (pad.padVolume, 0.0f);
    ASSERT_EQ (reports.volumes.size(), 3u);
    EXPECT_FLOAT_EQ (reports.volumes[0].second, 0.6f);
}

TEST_F (SamplePadButtonTest, ClicksPlayALoadedPadAndDoubleClicksAskToLoadAnEmptyOne)
{
    // A press on an empty pad reports nothing; only the double click asks for a file.
    pad.mouseDown (eventAt (pad, 30.0f, left));
    pad.mouseDoubleClick (eventAt (pad, 30.0f, left, 2));
    EXPECT_TRUE (reports.clicks.empty());
    EXPECT_EQ (reports.loads, std::vector<int> { 3 });

    load();
    pad.mouseDown (eventAt (pad, 30.0f, left));
    // The second press of a double click arrives as a mouseDown of its own before
    // mouseDoubleClick. A loaded pad therefore plays twice, and the double click must not add a
    // load request on top.
    pad.mouseDown (eventAt (pad, 30.0f, left, 2));
    pad.mouseDoubleClick (eventAt (pad, 30.0f, left, 2));
    EXPECT_EQ (reports.clicks, (std::vector<int> { 3, 3 }));   // once per press, no load
    EXPECT_EQ (reports.loads, std::vector<int> { 3 });
}

//==============================================================================
TEST_F (SamplePadButtonTest, MenuOffersLoadAndOnALoadedPadClearAndVolume)
{
    // createMenu only builds the menu, so its contents can be read without showing anything on
    // screen.
    auto entries = entriesOf (pad.createMenu());
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].id, 1);
    EXPECT_EQ (entries[0].text, "Load Sample...");

    // marked is the id of the volume entry that should carry "(*)", or -1 when none should.
    struct Case { float volume; const char* title; int marked; };
    // A preset is marked when the volume is close to it: 0.74 and 0.76 mark 75%, and 0.29 still
    // marks 25%, but 0.8 is too far from 75%. As a float 0.29 lies slightly below 0.29, so cutting
    // its percentage carelessly would read 28%.
    const Case cases[] = { { 0.8f, "Volume: 80%", -1 }, { 0.74f, "Volume: 74%", 12 }, { 0.76f, "Volume: 76%", 12 },
                           { 0.25f, "Volume: 25%", 10 }, { 1.0f, "Volume: 100%", 13 }, { 0.29f, "Volume: 29%", 10 },
                           { 0.0f, "Volume: 0%", -1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.volume);
        load ("kick", c.volume);
        // Kept in a local because the submenu read further down belongs to it.
        const auto menu = pad.createMenu();
        entries = entriesOf (menu);
        ASSERT_EQ (entries.size(), 3u);
        EXPECT_EQ (entries[1].id, 2);
        EXPECT_EQ (entries[1].text, "Clear Pad");
        EXPECT_TRUE (entries[2].isSubmenu);
        EXPECT_EQ (entries[2].text, c.title);

        // Three calls to next() put the iterator on the third item, the volume submenu.
        juce::PopupMenu::MenuItemIterator it (menu);
        for (int i = 0; i < 3; ++i)
            it.next();
        const auto volumes = entriesOf (*it.getItem().subMenu);
        ASSERT_EQ (volumes.size(), 4u);
        const char* texts[] = { "25%", "50%", "75%", "100%" };
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (volumes[(size_t) i].id, 10 + i);
            // The current volume is marked in the entry's text, never with the menu's own tick.
            EXPECT_FALSE (volumes[(size_t) i].ticked);
            // Ids 10 to 13 stand for 25% to 100%. At volume 0.74 the marked id is 12, so i = 2
            // must read "75% (*)".
            const auto expected = juce::String (texts[i]) + (10 + i == c.marked ? " (*)" : "");
            EXPECT_EQ (volumes[(size_t) i].text, expected);
        }
    }
}

TEST_F (SamplePadButtonTest, MenuResultsLoadClearAndSetTheVolume)
{
    load ("kick", 0.8f);
    pad.playing = true;
    // juce reports 0 when a menu closes without a choice. 99 belongs to no entry, and both must
    // pass without any report.
    pad.handleMenuResult (0);
    pad.handleMenuResult (99);
    EXPECT_TRUE (reports.loads.empty() && reports.clears.empty() && reports.volumes.empty());

    for (int id : { 10, 11, 12, 13 })
        pad.handleMenuResult (id);
    const std::vector<std::pair<int, float>> expected { { 3, 0.25f }, { 3, 0.5f }, { 3, 0.75f }, { 3, 1.0f } };
    EXPECT_EQ (reports.volumes, expected);

    // Load is also offered on a pad that already has a sample, and only asks for a file.
    pad.handleMenuResult (1);
    EXPECT_EQ (reports.loads, std::vector<int> { 3 });

    // Clear turns the button back to its letter at once.
    pad.handleMenuResult (2);
    EXPECT_EQ (reports.clears, std::vector<int> { 3 });
    // The button resets its own name and playing flag along with the report, without waiting for a
    // refresh from the engine; this pad has none.
    EXPECT_EQ (pad.sampleName, "---");
    EXPECT_FALSE (pad.playing);
    EXPECT_FALSE (pad.isLoaded());
}

TEST_F (SamplePadButtonTest, AMenuAnsweredAfterTheButtonIsGoneDoesNothing)
{
    // A pad of its own on the heap, so that it can be destroyed in the middle of the test.
    auto doomed = std::make_unique<PadButton>();
    doomed->setSize (60, 40);
    doomed->sampleName = "kick";
    int clears = 0;
    doomed->onClearRequested = [&] (int) { ++clears; };
    // The pad is put on the desktop and shown, so the menu opens for a component that is really on
    // screen.
    doomed->addToDesktop (0);
    doomed->setVisible (true);
    // Clears away menus left open by earlier tests, so the one closed below is this pad's.
    juce::PopupMenu::dismissAllActiveMenus();
    doomed->mouseDown (eventAt (*doomed, 30.0f, right));
    // The pad goes while its menu is still open. The menu's answer is delivered later from the
    // message loop, so its callback has to find out that the button is gone before touching it.
    doomed.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    runMessages (50);
    EXPECT_EQ (clears, 0);
}

//==============================================================================
TEST_F (SamplePadButtonTest, FileDragsReportActivityAndDropTheFirstPath)
{
    struct Case { const char* path; bool wanted; };
    // Only the last extension counts, in any case: "a.wav.zip" is refused, and so is a file called
    // "wav" with no dot.
    const Case cases[] = { { "/x/a.wav", true }, { "/x/a.MP3", true }, { "/x/a.aif", true }, { "/x/a.aiff", true },
                           { "/x/a.flac", true }, { "/x/a.ogg", true }, { "/x/a.mp4", true }, { "/x/a.M4A", true },
                           { "/x/a.txt", false }, { "/x/wav", false }, { "/x/a.wav.zip", false } };
    for (const auto& c : cases)
        EXPECT_EQ (pad.isInterestedInFileDrag ({ c.path }), c.wanted) << c.path;
    EXPECT_TRUE (pad.isInterestedInFileDrag ({ "/x/notes.txt", "/x/b.wav" }));

    // The first path is one the pad would not want by itself, which matters for the drop below.
    const juce::StringArray files { "/x/notes.txt", "/x/b.wav" };
    pad.fileDragEnter (files, 5, 5);
    EXPECT_TRUE (pad.dropHover);
    pad.fileDragMove (files, 6, 6);
    pad.fileDragMove (files, 7, 7);
    EXPECT_TRUE (pad.dropHover);
    pad.fileDragExit (files);
    EXPECT_FALSE (pad.dropHover);
    // One for entering, two for the moves and one for leaving.
    EXPECT_EQ (reports.dragActivity, 4);
    EXPECT_TRUE (reports.drops.empty());

    pad.fileDragEnter (files, 5, 5);
    pad.filesDropped (files, 5, 5);
    EXPECT_FALSE (pad.dropHover);
    // Entering and dropping add one each to the earlier four. A drop has to clear the highlight
    // itself, as no fileDragExit is sent here.
    EXPECT_EQ (reports.dragActivity, 6);
    // The first path goes on; the loader judges it.
    ASSERT_EQ (reports.drops.size(), 1u);
    EXPECT_EQ (reports.drops[0].first, 3);
    EXPECT_EQ (reports.drops[0].second, juce::File ("/x/notes.txt"));

    // An empty list has no first path to hand on, so no drop is reported.
    pad.filesDropped ({}, 5, 5);
    EXPECT_EQ (reports.drops.size(), 1u);
}

TEST_F (SamplePadButtonTest, ShownNameDropsOnlyAShortExtension)
{
    // Up to four characters after the last dot count as an extension: "x.1234" becomes "x" while
    // "x.12345" stays whole. Only the last one goes, so "a.b.wav" reads "a.b", and a name that
    // begins with its only dot is kept.
    const std::pair<const char*, const char*> cases[] = {
        { "loop.aiff", "loop" }, { "take.backup", "take.backup" }, { ".hidden", ".hidden" },
        { "kick", "kick" },      { "bass.mp3", "bass" },           { "a.b.wav", "a.b" },
        { "dub horn", "dub horn" }, { "x.12345", "x.12345" },     { "x.1234", "x" } };
    for (const auto& [name, shown] : cases)
        EXPECT_EQ (PadButton::shownName (name), shown) << name;
}

//==============================================================================
TEST_F (SamplePadButtonTest, PaintsLetterNameVolumeAndHighlights)
{
    pad.setSize (80, 44);
    // A scale of 1 makes image pixels match component coordinates, so the positions below can be
    // read as places on the pad.
    const auto render = [&] { return pad.createComponentSnapshot (pad.getLocalBounds(), true, 1.0f); };

    // Empty: dark body with a green letter in the middle.
    auto image = render();
    EXPECT_TRUE (near (image.getPixelAt (10, 22), juce::Colour (0xff0c0a09), 3));
    // Counts pixels in the middle that are clearly greener than the body, whose green value is
    // about 10. Counting ink instead of comparing shapes keeps the test independent of the font.
    int letterInk = 0;
    for (int y = 8; y < 36; ++y)
        for (int x = 20; x < 60; ++x)
            letterInk += image.getPixelAt (x, y).getGreen() > 30 ? 1 : 0;
    EXPECT_GT (letterInk, 20);

    // Loaded at half volume: the bar's fill stops near the middle.
    load ("kick", 0.5f);
    image = render();
    // The volume bar lies about eight pixels above the bottom edge. On a pad 80 wide it runs from
    // x = 8 to 72, so half volume ends near 40: x = 12 is filled and x = 60 is not.
    const int barY = 44 - 8;
    EXPECT_TRUE (near (image.getPixelAt (12, barY), juce::Colour (0xff236131), 6));
    EXPECT_TRUE (near (image.getPixelAt (60, barY), juce::Colour (0xff020604), 6));

    // Playing: red body.
    pad.playing = true;
    image = render();
    // Near the top left corner, clear of both the name and the volume bar, so it shows the body
    // colour alone.
    const auto body = image.getPixelAt (6, 8);
    EXPECT_GT (body.getRed(), 110);
    EXPECT_LT (body.getGreen(), 70);

    // Files over it: a green glow.
    pad.playing = false;
    pad.dropHover = true;
    image = render();
    EXPECT_GT (image.getPixelAt (6, 8).getGreen(), 60);

    // Too small to draw.
    pad.setSize (3, 40);
    // Starts fully transparent, so an alpha of 0 after paint means that nothing was drawn at that
    // point.
    juce::Image tiny (juce::Image::ARGB, 3, 40, true);
    {
        juce::Graphics g (tiny);
        pad.paint (g);
    }
    EXPECT_EQ (tiny.getPixelAt (1, 20).getAlpha(), 0);
}

TEST_F (SamplePadButtonTest, LearnModesOutlineThePad)
{
    pad.setSize (80, 44);
    const auto before = pad.createComponentSnapshot (pad.getLocalBounds(), true, 1.0f);
    // This flag is shared by all components, not owned by the pad. It is reset right after the
    // snapshot, before anything is checked, so that later tests do not draw in learn mode.
    LearnOverlayState::midiLearnActive = true;
    const auto learning = pad.createComponentSnapshot (pad.getLocalBounds(), true, 1.0f);
    LearnOverlayState::midiLearnActive = false;
    // The outline runs along the inner edge in light blue.
    EXPECT_GT (learning.getPixelAt (40, 2).getBlue(), before.getPixelAt (40, 2).getBlue() + 8);
}

//==============================================================================
namespace
{
// A deck panel alone on an engine, its pads filled from the engine's bank.
struct PadDeck
{
    // The panel gets its sample bank after construction, and onPadClear is wired here so that a
    // clear asked for on a button reaches the engine.
    PadDeck()
        : panel (harness->deckPlayer (0), "DECK 1", harness->mainDelay, harness->reverb, harness->tapeStop[0],
                 harness->spinRewind[0], harness->filterSweep[0])
    {
        panel.samplePlayer = &harness->samplePlayer;
        panel.onPadClear = [this] (int p) { harness->samplePlayer.clearPad (p); };
    }

    // Writes a real sound file and loads it into the bank, not into the button, so
    // refreshSamplePadButtons has to follow. A failed ASSERT leaves only this helper; the calling
    // test carries on.
    void load (int pad, const juce::String& name)
    {
        const auto f = temp.file (name);
        ASSERT_TRUE (writeAudioFile (f, makeSine (330.0, 48000.0, 24000, 0.5f), 48000.0));
        ASSERT_TRUE (harness->samplePlayer.loadFile (pad, f));
    }

    // First member, so the folder with the sample files outlives the engine that loaded them, and
    // the panel goes before both.
    TempFolder temp;
    EngineHarness harness;
    PlayerPanel panel;
};
} // namespace

// The deck's pad row in the dark and the light theme, with empty, loaded,
// playing and drop-target pads, saved for a person to look at.
TEST_F (SamplePadButtonTest, DeckPadRowScreenshots)
{
    // Two themes and two widths give four passes, each with an engine and panel of its own and two
    // images to save.
    const std::pair<int, const char*> themes[] { { UiTheme::defaultDark, "dark" }, { UiTheme::creamWhite, "cream" } };
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getChildFile ("panels-images");
    for (const auto& [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        HalvaneLookAndFeel::setTheme (theme);
        for (const auto& [width, view] : { std::pair { 1424, "one-deck" }, std::pair { 708, "two-decks" } })
        {
            PadDeck deck;
            deck.load (0, "Kick Drum.wav");
            deck.load (1, "Rewind Horn Long Name Sample.wav");
            deck.load (2, "loop.aiff");
            deck.load (5, "Gunshot.wav");
            // Set in the bank, as the engine holds it. The button must pick it up as padVolume,
            // which is checked below.
            deck.harness->samplePlayer.pads[2].gain.store (0.35f);
            deck.panel.showCueButton = width < 1000;
            deck.panel.setSize (width, 395);
            deck.panel.refreshSamplePadButtons();
            deck.harness->samplePlayer.startPad (1);
            // Called by hand because the message loop does not run here. It carries the state of
            // the pad just started over to the button, which the check of playing depends on.
            deck.panel.timerCallback();
            // Set after the refresh and the timer call, so it is the last change to the pad before
            // the images are taken.
            deck.panel.padButtons[6].dropHover = true;

            auto& pads = deck.panel.padButtons;
            for (auto& pad : pads)
            {
                EXPECT_TRUE (pad.isVisible());
                EXPECT_GE (pad.getWidth(), 12);
                EXPECT_GE (pad.getHeight(), 14);
            }
            EXPECT_TRUE (pads[1].playing);
            // The button holds the name without its extension, although the file was "Kick
            // Drum.wav".
            EXPECT_EQ (pads[0].sampleName, "Kick Drum");
            EXPECT_FLOAT_EQ (pads[2].padVolume, 0.35f);

            auto area = pads[0].getBounds();
            for (auto& pad : pads)
                area = area.getUnion (pad.getBounds());
            // Leaves six pixels of panel around the row, cut off at the panel's edge so the
            // snapshot does not reach outside it.
            area = area.expanded (6).getIntersection (deck.panel.getLocalBounds());
            const auto image = deck.panel.createComponentSnapshot (area, true, 2.0f);
            // Theme and view go into the name, as in "deck-pad-row-one-deck-dark", so no pass
            // overwrites another's image.
            writePng (image, folder, juce::String ("deck-pad-row-") + view + "-" + name);
            const auto whole = deck.panel.createComponentSnapshot (deck.panel.getLocalBounds(), true, 1.0f);
            writePng (whole, folder, juce::String ("deck-with-pads-") + view + "-" + name);
            deck.harness->samplePlayer.stopPad (1);
        }
    }
}

// A right click opens the pad's menu on screen; picking "Clear Pad" with the
// keys as a performer would empties the pad in the bank.
TEST (SamplePadButtonOnScreen, RightClickMenuClearsThePad)
{
    // The look and feel is declared outside the inner block, so the panel and its windows are gone
    // before it stops being the default and is destroyed.
    LookStateGuard guard;
    HalvaneLookAndFeel laf;
    juce::LookAndFeel::setDefaultLookAndFeel (&laf);
    HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);
    {
        PadDeck deck;
        deck.load (4, "Siren Hit.wav");
        deck.panel.setSize (1424, 395);
        deck.panel.refreshSamplePadButtons();
        deck.panel.setTopLeftPosition (20, 20);
        deck.panel.addToDesktop (0);
        deck.panel.setVisible (true);
        vxm::test::bringToFront (deck.panel);
        runMessages (50);

        auto& pad = deck.panel.padButtons[4];
        ASSERT_TRUE (pad.isShowing());
        // Moves the pointer into the corner, because a juce menu highlights the item under the
        // mouse and that would upset the choice made with the keys.
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition ({ 1.0f, 1.0f });
        bool cleared = false;
        // Up to five tries, since losing the focus can close the menu before the choice is made.
        // Each try starts by closing old menus and bringing the panel forward again.
        for (int attempt = 0; attempt < 5 && ! cleared; ++attempt)
        {
            juce::PopupMenu::dismissAllActiveMenus();
            runMessages (50);
            deck.panel.toFront (true);
            runMessages (20);
            pad.mouseDown (eventAt (pad, 10.0f, right));
            // The safe pointer turns null when the menu window is deleted, so the steps below can
            // tell that it has gone.
            juce::Component::SafePointer<juce::Component> menu (findMenuWindow());
            ASSERT_NE (menu.getComponent(), nullptr);
            // The window manager may take the focus and close the menu under us.
            runMessages (50);
            // The first press of Down highlights "Load Sample...", the second "Clear Pad". The
            // pointer is tested before each one, as a key press may also be the moment the menu
            // goes.
            for (int i = 0; i < 2 && menu != nullptr; ++i)
                menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
            if (menu == nullptr)
                continue;
            menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            // The choice is delivered through the message loop, so the test keeps running it in
            // short steps and stops as soon as the pad is empty.
            for (int waited = 0; waited < 1000 && pad.isLoaded(); waited += 10)
                runMessages (10);
            cleared = ! pad.isLoaded();
        }
        EXPECT_TRUE (cleared);
        // The button clears its own name, so only the bank's flag proves that the request went
        // through onPadClear to the engine.
        EXPECT_FALSE (deck.harness->samplePlayer.pads[4].loaded.load());
        EXPECT_EQ (pad.sampleName, "---");
        juce::PopupMenu::dismissAllActiveMenus();
        runMessages (50);
        // Takes the panel off the screen before deck is destroyed at the end of the block.
        deck.panel.removeFromDesktop();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
