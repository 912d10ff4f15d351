/*
 * Exercises a panel of eight sample pads against a real sample bank, checking layout, playing,
 * loading, clearing, file drops and painting. The tests call mouse, drag and timer handlers
 * directly and then read the state of the panel and the bank, so the message loop is pumped only
 * where something has to happen later. Bank and panel are separate: a sample loaded straight into
 * the bank needs refreshSamplePadCaptions before its name shows, and a pad started there lights up
 * at the next timerCallback. The owner's part is played by callbacks that count or record calls.
 * The last test runs the same actions while an engine renders on another thread.
 */
#include "panels/deck/SamplePadPanel.h"
#include "panels/effects/EffectPanelTestSupport.h"
#include "persistence/SamplePadFile.h"
#include "support/EngineHarness.h"
#include "support/Fixtures.h"
#include "support/RealtimeRender.h"

#include <atomic>
#include <thread>

using namespace vxm::test;

namespace
{
// Used for the test tones as well as the bank, so 24000 samples last half a second.
constexpr double rate = 48000.0;

// Builds a single, undragged press. The component is both the target and the originator, so the
// position is in its own coordinates.
juce::MouseEvent pressWith (juce::Component& c, juce::Point<float> where, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), where, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, where, now, 1,
                             false);
}

// Calling mouseDown directly skips hit testing, so a press reaches a component even when it has no
// size or is not on screen.
void leftPress (juce::Component& c)
{
    c.mouseDown (pressWith (c, c.getLocalBounds().getCentre().toFloat(), juce::ModifierKeys::leftButtonModifier));
}

// The right button makes this a popup-menu press on every platform, with no need for the
// ctrl-click that macOS also accepts.
void rightPress (juce::Component& c)
{
    c.mouseDown (pressWith (c, c.getLocalBounds().getCentre().toFloat(), juce::ModifierKeys::rightButtonModifier));
}

struct MenuItem
{
    int id;
    juce::String text;
    bool ticked;
};

// Copies the entries out, so a test can inspect the menu without showing it. A separator would be
// listed too, so a check on the size also rules out stray ones.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    // The iterator starts before the first entry, so next() has to succeed before getItem() may be
    // called. It does not go into submenus by default.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isTicked });
    return items;
}

// Each test gets a new fixture, hence an empty bank and its own folder. Panels are made inside the
// tests, because some of them need the bank filled or its volume changed first.
class SamplePadPanelTest : public LookTest
{
protected:
    SamplePadPanelTest()
    {
        // The theme is shared by the whole process and one test switches it, so it is set again
        // for every test; the colour checks rely on it.
        HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);
        player.setSampleRate (rate);
    }

    // A short tone saved as an audio file of the given name.
    juce::File sample (const juce::String& name, int samples = 24000)
    {
        const auto f = temp.file (name);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so cannot be
        // used in a function that returns one.
        EXPECT_TRUE (writeAudioFile (f, makeSine (440.0, rate, samples, 0.5f), rate, 24));
        return f;
    }

    void loadInto (SamplePlayer& bank, int pad, const juce::String& name)
    {
        // A failure here leaves only this helper, not the calling test, which then runs on with
        // the pad empty.
        ASSERT_TRUE (bank.loadFile (pad, sample (name)));
    }

    // Declared before the bank and therefore destroyed after it, so the folder outlives the player
    // that loaded files from it.
    TempFolder temp;
    SamplePlayer player;
};
} // namespace

//==============================================================================
TEST_F (SamplePadPanelTest, OpenLayoutAt400By200)
{
    SamplePadPanel panel (player);
    // The layout depends on this flag and runs from setSize, so the flag has to be set first.
    panel.expanded = true;
    panel.setSize (400, 200);

    EXPECT_EQ (panel.clearAllButton.getBounds(), juce::Rectangle<int> (294, 6, 72, 22));
    EXPECT_EQ (panel.masterVolumeSlider.getBounds(), juce::Rectangle<int> (358, 28, 20, 166));
    EXPECT_EQ (panel.meter.getBounds(), juce::Rectangle<int> (380, 28, 14, 166));
    // Columns are 87 apart: a pad 83 wide plus a gap of 4. The last one ends at 269 + 83 = 352, 6
    // short of the volume slider. The rows use the same gap: 34 + 77 + 4 = 115.
    const int xs[] = { 8, 95, 182, 269 };
    for (int k = 0; k < 8; ++k)
    {
        SCOPED_TRACE (k);
        // Pads run left to right and then down, so pad 5 is in column 1 of the lower row, at 95,
        // 115.
        EXPECT_EQ (panel.pads[(size_t) k].getBounds(), juce::Rectangle<int> (xs[k % 4], k < 4 ? 34 : 115, 83, 77));
        EXPECT_EQ (panel.pads[(size_t) k].padIndex, k);
    }
}

TEST_F (SamplePadPanelTest, ClosedLayoutAndTheToggle)
{
    SamplePadPanel panel (player);
    int toggles = 0;
    panel.onExpandedChanged = [&] { ++toggles; };
    panel.setSize (400, 40);

    EXPECT_EQ (panel.clearAllButton.getBounds(), juce::Rectangle<int> (294, 6, 72, 22));
    // A closed panel gives its pads empty bounds, so they can be neither seen nor clicked.
    for (auto& pad : panel.pads)
        EXPECT_TRUE (pad.getBounds().isEmpty());
    EXPECT_TRUE (panel.masterVolumeSlider.getBounds().isEmpty());
    EXPECT_TRUE (panel.meter.getBounds().isEmpty());

    // The toggle answers 370 <= x < 394 and 7 <= y < 33 while closed.
    struct Press { int x, y; bool toggles; };
    // Each edge is tried with the last point outside and the first inside, or the reverse, which
    // catches a bound that is off by one. The final point is in the middle of the strip and must
    // not toggle.
    const Press presses[] = { { 369, 20, false }, { 370, 20, true }, { 393, 20, true }, { 394, 20, false },
                              { 380, 6, false }, { 380, 7, true }, { 380, 32, true }, { 380, 33, false },
                              { 200, 20, false } };
    for (const auto& p : presses)
    {
        SCOPED_TRACE (juce::String (p.x) + "," + juce::String (p.y));
        // A press that hits leaves the panel open, so it is closed again to give every point the
        // same start.
        panel.expanded = false;
        const int before = toggles;
        pressAt (panel, p.x, p.y);
        EXPECT_EQ (panel.expanded, p.toggles);
        EXPECT_EQ (toggles - before, p.toggles ? 1 : 0);
    }

    // Open, at 400 x 200, the toggle sits at the top: y 6..31.
    panel.expanded = false;
    pressAt (panel, 380, 20);
    ASSERT_TRUE (panel.expanded);
    panel.setSize (400, 200);
    EXPECT_FALSE (panel.pads[0].getBounds().isEmpty());
    // This point is in the toggle's column but far below it, so x alone must not decide.
    pressAt (panel, 380, 100);
    EXPECT_TRUE (panel.expanded);
    // The size stays 400 x 200 here, so the pads can lose their bounds only if the toggle itself
    // runs the layout again.
    pressAt (panel, 380, 10);
    EXPECT_FALSE (panel.expanded);
    EXPECT_TRUE (panel.pads[0].getBounds().isEmpty());
}

TEST_F (SamplePadPanelTest, TinyPanelLaysOutAndPaintsNothing)
{
    SamplePadPanel panel (player);
    panel.expanded = true;
    panel.setSize (19, 200);
    EXPECT_TRUE (panel.clearAllButton.getBounds().isEmpty());
    // The image starts out fully transparent, so an alpha of 0 after painting means that nothing
    // was drawn at that point.
    juce::Image image (juce::Image::ARGB, 19, 200, true);
    juce::Graphics g (image);
    panel.paint (g);
    EXPECT_EQ (image.getPixelAt (10, 100).getAlpha(), 0);
}

//==============================================================================
TEST_F (SamplePadPanelTest, WhileAPadPlaysTheMeterShowsItsShareOfTheSlider)
{
    loadInto (player, 2, "hit.wav");
    SamplePadPanel panel (player);
    panel.expanded = true;
    panel.setSize (400, 200);
    panel.refreshSamplePadCaptions();

    // A tick with nothing playing gives the idle state that the later checks are compared with.
    panel.timerCallback();
    EXPECT_EQ (panel.masterVolumeSlider.getComponentID(), "padVolSlider");
    EXPECT_EQ (panel.meter.levelL.load(), 0.0f);

    // The synchronous notification runs the slider's listeners before setValue returns, so the
    // bank's volume can be read on the next line.
    panel.masterVolumeSlider.setValue (0.6, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (player.volume.load(), 0.6f);
    leftPress (panel.pads[2]);
    ASSERT_TRUE (player.pads[2].playing.load());
    // The press has started the pad in the bank; the slider's ID and the meter follow on a tick,
    // called by hand because this test does not run the message loop.
    panel.timerCallback();
    EXPECT_EQ (panel.masterVolumeSlider.getComponentID(), "padVolSliderPlaying");
    // No audio has been rendered, so the level is not measured from sound: it is 0.85 times the
    // slider, here 0.51 on both channels.
    EXPECT_FLOAT_EQ (panel.meter.levelL.load(), 0.85f * 0.6f);
    EXPECT_FLOAT_EQ (panel.meter.levelR.load(), 0.85f * 0.6f);
    EXPECT_TRUE (panel.pads[2].playing);
    for (auto& pad : panel.pads)
        EXPECT_FLOAT_EQ (pad.masterVolume, 0.6f);   // every bar follows the slider

    player.stopPad (2);
    panel.timerCallback();
    EXPECT_EQ (panel.masterVolumeSlider.getComponentID(), "padVolSlider");
    EXPECT_EQ (panel.meter.levelL.load(), 0.0f);
    EXPECT_FALSE (panel.pads[2].playing);

    // A pad played from elsewhere (a deck) lights the panel too, even after CLEAR ALL's captions.
    panel.pads[5].sampleName = "---";
    loadInto (player, 5, "deck.wav");
    player.startPad (5);
    panel.timerCallback();
    EXPECT_EQ (panel.masterVolumeSlider.getComponentID(), "padVolSliderPlaying");
    EXPECT_TRUE (panel.pads[5].playing);
}

TEST_F (SamplePadPanelTest, TheSliderStartsAt80PercentWithoutWritingTheBank)
{
    // Differs from the slider's starting value, so a panel that read the bank's volume or wrote
    // its own to it would be caught.
    player.volume.store (0.3f);
    SamplePadPanel panel (player);
    EXPECT_DOUBLE_EQ (panel.masterVolumeSlider.getValue(), 0.8);
    EXPECT_FLOAT_EQ (player.volume.load(), 0.3f);
    EXPECT_EQ (panel.masterVolumeSlider.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (panel.masterVolumeSlider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (panel.masterVolumeSlider.getTooltip(), "Master volume for all sample pads.");
    EXPECT_TRUE (panel.isTimerRunning());
    // About 15 ticks a second, running from construction without the panel being shown.
    EXPECT_EQ (panel.getTimerInterval(), 66);
}

//==============================================================================
TEST_F (SamplePadPanelTest, ClickingPlaysALoadedPadAndFlashesIt)
{
    loadInto (player, 0, "kick.wav");
    SamplePadPanel panel (player);
    panel.expanded = true;
    panel.setSize (400, 200);
    panel.refreshSamplePadCaptions();
    std::vector<int> loadRequests;
    panel.onPadLoadRequest = [&] (int p) { loadRequests.push_back (p); };

    auto& pad = panel.pads[0];
    EXPECT_EQ (pad.sampleName, "kick");
    // The flash starts inside the press, but it can only end while messages are being handled,
    // hence the pumping below.
    leftPress (pad);
    EXPECT_TRUE (player.pads[0].playing.load());
    EXPECT_TRUE (player.pads[0].startRequest.load());   // restarted from 0 by the audio thread
    EXPECT_TRUE (pad.flashing);
    // The flash ends by itself (120 ms; a loaded machine may take longer to get there).
    for (int waited = 0; pad.flashing && waited < 3000; waited += 20)
        pump (20);
    EXPECT_FALSE (pad.flashing);
    EXPECT_TRUE (loadRequests.empty());

    // An empty pad asks the owner for a file instead.
    leftPress (panel.pads[6]);
    EXPECT_EQ (loadRequests, std::vector<int> { 6 });
    EXPECT_FALSE (panel.pads[6].flashing);
    EXPECT_FALSE (player.pads[6].playing.load());

    // The flash of a pad that is gone ends quietly.
    {
        SamplePadPanel other (player);
        other.refreshSamplePadCaptions();
        leftPress (other.pads[0]);
    }
    // Longer than the 120 ms flash, so whatever the destroyed panel left pending comes due here
    // and must not touch the pad.
    pump (200);
}

TEST_F (SamplePadPanelTest, PadMenuLoadsOrClearsThroughTheBank)
{
    loadInto (player, 3, "snare.wav");
    SamplePadPanel panel (player);
    panel.expanded = true;
    panel.setSize (400, 200);
    panel.refreshSamplePadCaptions();
    int saves = 0, refreshes = 0;
    std::vector<int> loadRequests;
    panel.onPadsChanged = [&] { ++saves; };
    panel.onPadViewsChanged = [&] { ++refreshes; };
    panel.onPadLoadRequest = [&] (int p) { loadRequests.push_back (p); };

    auto& pad = panel.pads[3];
    // Building the menu is separate from showing it, so its entries can be checked without a
    // window.
    const auto items = itemsOf (pad.createMenu());
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].id, 1);
    EXPECT_EQ (items[0].text, "Load Sample...");
    EXPECT_EQ (items[1].id, 2);
    EXPECT_EQ (items[1].text, "Clear Pad");
    // The tooltip promises what the menu does and nothing more.
    EXPECT_EQ (pad.getTooltip(),
               "Sample pad - click to play (an empty pad asks for a sample); right-click to load or clear its sample.");

    // JUCE reports 0 when a menu is dismissed without a choice, and 7 is an id this menu does not
    // have. Neither may change anything.
    pad.handleMenuResult (0);
    pad.handleMenuResult (7);
    EXPECT_EQ (saves, 0);
    EXPECT_TRUE (loadRequests.empty());
    EXPECT_EQ (pad.sampleName, "snare");

    pad.handleMenuResult (1);
    EXPECT_EQ (loadRequests, std::vector<int> { 3 });

    // Started first, so that clearing has to stop a playing pad as well as empty it.
    player.startPad (3);
    pad.handleMenuResult (2);
    EXPECT_EQ (pad.sampleName, "---");
    EXPECT_FALSE (player.pads[3].loaded.load());
    EXPECT_FALSE (player.pads[3].playing.load());
    EXPECT_EQ (player.pads[3].path, "");
    EXPECT_EQ (saves, 1);
    EXPECT_EQ (refreshes, 1);
    // Captions are read back from the bank, so a clear that changed only the text would show
    // "snare" again here.
    panel.refreshSamplePadCaptions();
    EXPECT_EQ (pad.sampleName, "---");   // it does not come back

    // The right button opens the menu itself, asynchronously.
    panel.addToDesktop (0);
    panel.setVisible (true);
    // Closes any menu left open earlier, so that the true result below can only come from this
    // press.
    juce::PopupMenu::dismissAllActiveMenus();
    rightPress (panel.pads[1]);
    // Looked at straight away: the window manager may take focus and close it.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // The menu's result arrives through the message loop, so it needs time to be delivered before
    // the count is checked. The one request is still the earlier one for pad 3.
    pump (50);
    EXPECT_TRUE (loadRequests.size() == 1u);   // a dismissed menu does nothing
    panel.removeFromDesktop();
}

TEST_F (SamplePadPanelTest, LoadStepUpdatesTheCaptionAndReportsOnlyOnSuccess)
{
    SamplePadPanel panel (player);
    int saves = 0, refreshes = 0;
    panel.onPadsChanged = [&] { ++saves; };
    panel.onPadViewsChanged = [&] { ++refreshes; };

    // The extension is an accepted one, so this file can be refused only for its contents.
    const auto text = temp.file ("notes.wav");
    text.replaceWithText ("not audio");
    struct Case { const char* what; int pad; juce::File file; };
    // The last two cases use real audio files, which leaves the pad number as the only reason to
    // fail. Valid numbers are 0 to 7.
    const Case failures[] = {
        { "missing file", 1, temp.file ("gone.wav") },
        { "folder", 1, temp.get() },
        { "not audio", 1, text },
        { "no file", 1, juce::File() },
        { "pad out of range", 8, sample ("a.wav") },
        { "negative pad", -1, sample ("b.wav") },
    };
    for (const auto& c : failures)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (panel.loadPadFile (c.pad, c.file));
        EXPECT_EQ (panel.pads[1].sampleName, "---");
    }
    EXPECT_EQ (saves, 0);
    EXPECT_EQ (refreshes, 0);

    // Only the extension is dropped for the caption; the space in the name stays.
    EXPECT_TRUE (panel.loadPadFile (1, sample ("dub horn.aiff")));
    EXPECT_EQ (panel.pads[1].sampleName, "dub horn");
    EXPECT_TRUE (player.pads[1].loaded.load());
    EXPECT_EQ (saves, 1);
    EXPECT_EQ (refreshes, 1);

    // The chooser the owner opens offers no ".m4a", which can still be dropped.
    EXPECT_EQ (juce::String (SamplePadPanel::chooserPatterns), "*.wav;*.aif;*.aiff;*.mp3;*.flac;*.ogg");
    EXPECT_EQ (juce::String (SamplePadPanel::chooserTitle), "Load Sample");
    EXPECT_TRUE (SamplePadPanel::isAcceptedAudioFile ("/x/tune.M4A"));
}

//==============================================================================
TEST_F (SamplePadPanelTest, ClearAllSilencesPlayingPadsAndKeepsThemEmpty)
{
    loadInto (player, 0, "one.wav");
    loadInto (player, 4, "two.wav");
    loadInto (player, 6, "three.wav");
    SamplePadPanel panel (player);
    panel.expanded = true;
    panel.setSize (400, 200);
    panel.refreshSamplePadCaptions();
    // The owner saves the pads as the bank holds them.
    const auto padFile = temp.file ("sample_pads.xml");
    // Enters only loaded pads, so the number of entries in the file equals the number of pads
    // holding a sample.
    const auto save = [&]
    {
        vxm::samplepads::PadPaths paths;
        for (int k = 0; k < 8; ++k)
            if (player.pads[(size_t) k].loaded.load())
                paths[(size_t) k] = player.pads[(size_t) k].path;
        ASSERT_TRUE (vxm::samplepads::write (padFile, paths));
    };
    save();
    ASSERT_EQ (vxm::samplepads::read (padFile).size(), 3u);
    int saves = 0, refreshes = 0;
    // Saves the bank as it is at the moment of the callback. If the panel reported before
    // clearing, the old paths would be written again and the check on the file would fail.
    panel.onPadsChanged = [&] { ++saves; save(); };
    panel.onPadViewsChanged = [&] { ++refreshes; };

    leftPress (panel.pads[0]);
    leftPress (panel.pads[4]);
    juce::AudioBuffer<float> bus (2, 512);
    // Rendering a block first means the pads are really sounding when they are cleared, not merely
    // marked as started.
    player.renderBlock (bus, 512);
    ASSERT_GT (bus.getMagnitude (0, 512), 0.1f);   // both sound

    EXPECT_EQ (panel.clearAllButton.getTooltip(), "Clear all sample pads (removes every loaded sample).");
    leftPress (panel.clearAllButton);   // acts on the press

    for (int k = 0; k < 8; ++k)
    {
        EXPECT_FALSE (player.pads[(size_t) k].loaded.load());
        EXPECT_FALSE (player.pads[(size_t) k].playing.load());
        EXPECT_EQ (panel.pads[(size_t) k].sampleName, "---");
    }
    EXPECT_EQ (saves, 1);
    EXPECT_EQ (refreshes, 1);
    EXPECT_EQ (juce::parseXML (padFile)->getNumChildElements(), 0);   // rewritten without them

    // A short fade, then silence.
    player.renderBlock (bus, 512);
    // With the block above this makes nine blocks, 4608 samples or 96 ms. The tones last half a
    // second, so the silence comes from the clearing and not from reaching their end.
    for (int i = 0; i < 8; ++i)
        player.renderBlock (bus, 512);
    EXPECT_EQ (bus.getMagnitude (0, 512), 0.0f);
    EXPECT_FALSE (player.anyPlaying());

    panel.refreshSamplePadCaptions();
    for (auto& pad : panel.pads)
        EXPECT_EQ (pad.sampleName, "---");
    panel.timerCallback();
    EXPECT_EQ (panel.masterVolumeSlider.getComponentID(), "padVolSlider");
    EXPECT_EQ (panel.meter.levelL.load(), 0.0f);

    // A click on a cleared pad asks for a file rather than playing the old one.
    std::vector<int> loadRequests;
    panel.onPadLoadRequest = [&] (int p) { loadRequests.push_back (p); };
    leftPress (panel.pads[0]);
    EXPECT_EQ (loadRequests, std::vector<int> { 0 });
    EXPECT_FALSE (player.pads[0].playing.load());
}

//==============================================================================
TEST_F (SamplePadPanelTest, DropsOnThePanelFillTheLowestEmptyPad)
{
    SamplePadPanel panel (player);
    panel.expanded = true;
    panel.setSize (400, 200);
    int saves = 0;
    panel.onPadsChanged = [&] { ++saves; };

    // Loaded behind the panel's back, with no caption refresh, so the search for an empty pad has
    // to look at the bank and not at the captions.
    loadInto (player, 0, "zero.wav");
    loadInto (player, 1, "one.wav");
    const auto notes = temp.file ("notes.txt");
    notes.replaceWithText ("text");
    // The text file comes first and must be skipped. The first accepted file is then take.WAV,
    // whose capitals also show that the extension is compared without regard to case.
    const juce::StringArray dropped { notes.getFullPathName(), sample ("take.WAV").getFullPathName(),
                                      sample ("loop.ogg").getFullPathName() };

    // One accepted file among the others is enough for the panel to take an interest in the drag.
    EXPECT_TRUE (panel.isInterestedInFileDrag (dropped));
    EXPECT_FALSE (panel.isInterestedInFileDrag ({ notes.getFullPathName(), "/x/a.mp4" }));
    panel.fileDragEnter (dropped, 10, 10);
    EXPECT_TRUE (panel.dragHover);
    panel.filesDropped (dropped, 300, 150);   // the position plays no part
    EXPECT_FALSE (panel.dragHover);
    EXPECT_EQ (player.pads[2].name, "take");
    EXPECT_EQ (panel.pads[2].sampleName, "take");
    EXPECT_FALSE (player.pads[3].loaded.load());   // loop.ogg is not used
    EXPECT_EQ (saves, 1);

    // With every pad full, pad A is replaced.
    for (int k = 3; k < 8; ++k)
        loadInto (player, k, "p" + juce::String (k) + ".wav");
    panel.filesDropped ({ sample ("fresh.flac").getFullPathName() }, 0, 0);
    EXPECT_EQ (player.pads[0].name, "fresh");
    EXPECT_EQ (panel.pads[0].sampleName, "fresh");

    // Nothing accepted: only the highlight goes.
    panel.fileDragEnter (dropped, 0, 0);
    panel.filesDropped ({ notes.getFullPathName() }, 0, 0);
    EXPECT_FALSE (panel.dragHover);
    // One save for each of the two drops that loaded a sample; the direct loads into the bank do
    // not report.
    EXPECT_EQ (saves, 2);
}

TEST_F (SamplePadPanelTest, DropsOnAPadLoadThatPad)
{
    SamplePadPanel panel (player);
    panel.expanded = true;
    panel.setSize (400, 200);
    int repaintsAsked = 0;
    auto& pad = panel.pads[5];
    // The panel has already installed its own handler, so that one is kept and called from the
    // counting one instead of being replaced.
    const auto wrapped = pad.onDragActivity;
    pad.onDragActivity = [&] { ++repaintsAsked; wrapped(); };

    // The first accepted file wins here as well. Its double extension shows that only the last
    // part is removed, giving "bass.mp3".
    const juce::StringArray files { "/x/readme.txt", sample ("bass.mp3.wav").getFullPathName(),
                                    sample ("other.wav").getFullPathName() };
    EXPECT_TRUE (pad.isInterestedInFileDrag (files));
    EXPECT_FALSE (pad.isInterestedInFileDrag ({ "/x/readme.txt" }));
    pad.fileDragEnter (files, 1, 1);
    EXPECT_TRUE (pad.dropHover);
    pad.fileDragExit (files);
    EXPECT_FALSE (pad.dropHover);
    pad.fileDragEnter (files, 1, 1);
    pad.filesDropped (files, 1, 1);
    EXPECT_FALSE (pad.dropHover);
    // Enter, exit, enter and drop each report once.
    EXPECT_EQ (repaintsAsked, 4);
    EXPECT_EQ (player.pads[5].name, "bass.mp3");
    EXPECT_EQ (pad.sampleName, "bass.mp3");
    // Pad 0 is the lowest empty one, so the panel's own rule would have filled it; a drop on a pad
    // must not follow that rule.
    EXPECT_FALSE (player.pads[0].loaded.load());
}

//==============================================================================
TEST_F (SamplePadPanelTest, PaintsPadsByState)
{
    loadInto (player, 0, "loaded.wav");
    loadInto (player, 1, "playing.wav");
    SamplePadPanel panel (player);
    panel.expanded = true;
    panel.setSize (400, 200);
    panel.refreshSamplePadCaptions();
    player.startPad (1);
    // The pad was started in the bank, so a tick is needed before the snapshot for the panel to
    // paint it as playing.
    panel.timerCallback();

    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    const auto& palette = vxm::look::palette;
    // Samples one point inside the pad, 12 right and 30 down from its corner. The snapshot covers
    // the whole panel at scale 1, so panel coordinates are also image coordinates.
    const auto bodyAt = [&] (int k) { return image.getPixelAt (panel.pads[(size_t) k].getX() + 12,
                                                               panel.pads[(size_t) k].getY() + 30); };
    // Loaded: panel2 brightened (the gloss is faint); empty: the panel colour; playing: red.
    EXPECT_TRUE (near (bodyAt (0), juce::Colour (palette.panel2).brighter (0.1f), 16));
    EXPECT_TRUE (near (bodyAt (2), juce::Colour (palette.panel), 3));
    // Checked by channel and not against one exact colour, which leaves room for shading on the
    // playing pad.
    const auto red = bodyAt (1);
    EXPECT_GT (red.getRed(), 150);
    EXPECT_LT (red.getGreen(), 100);
}

TEST_F (SamplePadPanelTest, Screenshots)
{
    const std::pair<int, const char*> themes[] = { { UiTheme::defaultDark, "dark" }, { UiTheme::creamWhite, "cream" } };
    for (auto [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        HalvaneLookAndFeel::setTheme (theme);
        // A new bank for each theme, so the second round does not begin with the pads of the
        // first.
        SamplePlayer bank;
        bank.setSampleRate (rate);
        loadInto (bank, 0, "Kick Drum.wav");
        loadInto (bank, 1, "Rewind Horn Long Name Sample.wav");
        loadInto (bank, 5, "Gunshot.wav");
        SamplePadPanel panel (bank);
        panel.setSize (400, 40);
        snapshot (panel, juce::String ("sample-pads-closed-") + name);

        panel.expanded = true;
        panel.setSize (400, 200);
        panel.refreshSamplePadCaptions();
        bank.startPad (1);
        panel.timerCallback();
        // Set by hand and not by a press, so the picture does not depend on catching the short
        // flash in time.
        panel.pads[0].flashing = true;
        const auto open = snapshot (panel, juce::String ("sample-pads-open-") + name);
        panel.pads[0].flashing = false;
        panel.pads[6].dropHover = true;
        snapshot (panel, juce::String ("sample-pads-drop-") + name);
        panel.pads[6].dropHover = false;
        // The title is legible on the panel in both themes.
        int titleInk = 0;
        const auto panelColour = juce::Colour (vxm::look::palette.panel);
        // Covers 90 x 18 = 1620 pixels. Each comparison adds 1 when the brightness differs from
        // the panel colour by more than 0.4, so the sum counts clearly visible pixels.
        for (int y = 8; y < 26; ++y)
            for (int x = 10; x < 100; ++x)
                titleInk += std::abs (open.getPixelAt (x + 8, y + 8).getBrightness() - panelColour.getBrightness()) > 0.4f;
        EXPECT_GT (titleInk, 60);
        bank.stopPad (1);
    }
}

//==============================================================================
// The engine renders on its own thread while the panel plays, loads, clears
// and clears all: the audio thread neither allocates, frees nor locks.
TEST_F (SamplePadPanelTest, AudioThreadStaysCleanWhilePadsAreCleared)
{
    EngineHarness h (rate, 256);
    auto& e = *h;
    // Uses the engine's own bank and not the fixture's player, since that is the one the rendering
    // thread reads.
    SamplePadPanel panel (e.samplePlayer);
    panel.expanded = true;
    panel.setSize (400, 200);
    // One second long, so a pad cleared a few milliseconds after its start is normally still
    // sounding. Both are written before rendering begins.
    const auto a = sample ("a.wav", 48000), b = sample ("b.wav", 48000);

    const auto run = renderOnAudioThreadWhile (h, [&]
    {
        for (int round = 0; round < 20; ++round)
        {
            // Loaded anew in every round because the round before emptied these pads, and a press
            // on an empty pad would only ask for a file.
            panel.loadPadFile (0, a);
            panel.loadPadFile (3, b);
            panel.loadPadFile (7, a);
            for (int k : { 0, 3, 7 })
                leftPress (panel.pads[(size_t) k]);
            pump (5);
            // Steps through 0, 0.25, 0.5, 0.75 and 1, so the volume also changes while the pads
            // sound.
            panel.masterVolumeSlider.setValue ((round % 5) / 4.0, juce::sendNotificationSync);
            panel.timerCallback();
            // Even rounds clear through the button and odd ones through each pad's menu, so both
            // ways of removing a sample run ten times against the rendering thread.
            if (round % 2 == 0)
                leftPress (panel.clearAllButton);
            else
                for (int k : { 0, 3, 7 })
                    panel.pads[(size_t) k].handleMenuResult (2);
            pump (5);
        }
    });
    expectAudioThreadClean (run);
}
