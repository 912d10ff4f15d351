/*
 * Checks the main window's header and the panel rows below it: where the controls sit, how they
 * look and what they do. Controls are looked up by caption through getHeaderControl, and positions
 * are compared with sums worked out here from the same gap rule. That rule shares the free width
 * among four gaps, so a wider caption or a visible recording time moves the groups after it. Other
 * tests press the buttons and read the engine, compare repainted pixels with a fresh paint, and
 * open panel rows to see which ones have to close.
 */
#include "look/EmbeddedFonts.h"
#include "panels/deck/DeckTestSupport.h"
#include "support/IncrementalScreen.h"
#include "support/UiTestSupport.h"

using namespace vxm::test;

namespace
{
// The caption width from the bundled face alone: what every machine measures.
int bundledCaptionWidth (const juce::String& text)
{
    // The bundled face is used directly, so fonts installed on the machine cannot change the
    // result. The text width is cut to whole pixels before the padding is added: 55.7 would give
    // 55 + 24 = 79.
    const juce::Font request ("Helvetica Neue", 12.0f, juce::Font::bold);
    auto face = vxm::look::embeddedTypefaceFor (request);
    EXPECT_NE (face, nullptr);
    return (int) juce::Font (face).withHeight (12.0f).getStringWidthFloat (text) + 24;
}

juce::Rectangle<int> boundsOf (MainComponent& m, const juce::String& caption)
{
    // A missing control fails the test but gives an empty rectangle, so the remaining checks still
    // run without reading a null pointer.
    auto* c = m.getHeaderControl (caption);
    EXPECT_NE (c, nullptr) << caption;
    return c != nullptr ? c->getBounds() : juce::Rectangle<int>();
}

// Counts clicks that are announced to listeners; a toggle changed without notification does not
// reach it.
struct CountingListener : juce::Button::Listener
{
    int clicks = 0;
    void buttonClicked (juce::Button*) override { ++clicks; }
};
} // namespace

using MainHeader = MainFixture;

TEST_F (MainHeader, ButtonsSitInOneRowWithTheirWidthsAndGaps)
{
    auto& m = *main;
    ASSERT_EQ (m.getWidth(), 1440);

    // These widths are fixed numbers, unlike SETTINGS, MIC and LINE, whose widths follow their
    // text.
    const std::pair<const char*, int> widths[] {
        { "MIDI LEARN", 78 }, { "KEY ASSIGN", 84 }, { "1 DECK", 60 }, { "2 DECKS", 68 }, { "PLAYLIST", 68 },
        { "MASTER", 72 },     { "REC", 46 },        { "SESSION", 70 }, { "RADIO", 100 },
    };
    for (const auto& [caption, width] : widths)
    {
        SCOPED_TRACE (caption);
        const auto b = boundsOf (m, caption);
        EXPECT_EQ (b.getY(), 15);
        EXPECT_EQ (b.getHeight(), 22);
        EXPECT_EQ (b.getWidth(), width);
    }

    // Caption widths come from the bundled face, whatever fonts the machine has.
    const int settingsW = bundledCaptionWidth ("SETTINGS"), micW = bundledCaptionWidth ("MIC"),
              lineW = bundledCaptionWidth ("LINE");
    EXPECT_EQ (boundsOf (m, "SETTINGS").getWidth(), settingsW);
    EXPECT_EQ (boundsOf (m, "MIC").getWidth(), micW);
    EXPECT_EQ (boundsOf (m, "LINE").getWidth(), lineW);

    // The gap rule, with the time label hidden (tail 121).
    const int radioX = 1440 - 14 - 100;
    // The space left of RADIO, less the fixed parts, is shared by four gaps. 214 is the margin of
    // 14 plus 200 before the first gap, 465 is the two middle groups without their measured
    // captions (182 + 283), and 121 is REC 46, a space of 5 and SESSION 70. With captions of 226
    // together, g would be (1326 - 214 - 226 - 465 - 121) / 4 = 75. The gap does not go below 10.
    const int g = juce::jmax (10, (radioX - 214 - (settingsW + micW + lineW) - 465 - 121) / 4);
    EXPECT_GE (g, 10);
    EXPECT_EQ (boundsOf (m, "RADIO").getX(), radioX);
    const int x0 = 14 + 200 + g;
    EXPECT_EQ (boundsOf (m, "SETTINGS").getX(), x0);
    // The right edge of SETTINGS. The offsets after it add up widths and spaces of 5: 88 is 5 + 78
    // + 5, and 177 is 88 + 84 + 5. LINE follows MIC's measured width, at 177 + micW + 5.
    const int s = x0 + settingsW;
    EXPECT_EQ (boundsOf (m, "MIDI LEARN").getX(), s + 5);
    EXPECT_EQ (boundsOf (m, "KEY ASSIGN").getX(), s + 88);
    EXPECT_EQ (boundsOf (m, "MIC").getX(), s + 177);
    EXPECT_EQ (boundsOf (m, "LINE").getX(), s + micW + 182);
    // The view group starts one gap after LINE. Its offsets are again widths plus 5: 65 is 60 + 5,
    // 138 is 65 + 68 + 5, and 211 is 138 + 68 + 5. MASTER ends at 211 + 72 = 283.
    const int a = boundsOf (m, "LINE").getRight() + g;
    EXPECT_EQ (boundsOf (m, "1 DECK").getX(), a);
    EXPECT_EQ (boundsOf (m, "2 DECKS").getX(), a + 65);
    EXPECT_EQ (boundsOf (m, "PLAYLIST").getX(), a + 138);
    EXPECT_EQ (boundsOf (m, "MASTER").getX(), a + 211);
    const int r = a + 283 + g;
    EXPECT_EQ (boundsOf (m, "REC").getX(), r);
    EXPECT_EQ (boundsOf (m, "SESSION").getX(), r + 51);
    // Holds the fourth gap, between SESSION and RADIO, to at least 10 as well.
    EXPECT_LE (boundsOf (m, "SESSION").getRight() + 10, radioX);

    // Reached through menus and drawers: no place in the header.
    for (const auto* caption : { "AUDIO SETUP", "THEME", "INIT", "CUE DEV", "EXT IN", "VINYL STOP MODE", "cueMode" })
        EXPECT_TRUE (boundsOf (m, caption).isEmpty()) << caption;

    // A running recording's time label widens the tail; the time label sits after REC.
    auto& time = *m.getHeaderControl ("recTime");
    static_cast<juce::Label&> (time).setText ("00:12", juce::dontSendNotification);
    time.setVisible (true);
    // Showing the label does not move the other controls by itself, so the layout is run by hand.
    m.resized();
    // The tail is now 176: REC 46, a space of 3, the label's 52, a space of 5 and SESSION 70. Each
    // gap therefore gives up about a quarter of the extra 55 pixels.
    const int g2 = juce::jmax (10, (radioX - 214 - (settingsW + micW + lineW) - 465 - 176) / 4);
    const int r2 = boundsOf (m, "LINE").getRight() + g2 + 283 + g2;
    // 49 is REC's 46 plus 3, and SESSION follows the label at 49 + 52 + 5 = 106.
    EXPECT_EQ (time.getBounds(), juce::Rectangle<int> (r2 + 49, 15, 52, 22));
    EXPECT_EQ (boundsOf (m, "SESSION").getX(), r2 + 106);
}

// The running time widens the header's last group and narrows the gaps, so
// REC on and off move every group's frame. What the repaints leave on screen
// must be what a fresh paint of the header shows: in both deck views, and
// after a theme change while recording.
TEST_F (MainHeader, RecOnAndOffLeaveTheHeaderAsAFreshPaintShowsIt)
{
    auto& m = *main;
    FakeFileChooser chooser;
    FakeDialogs dialogs;
    auto& rec = m.getRecButton();
    m.setVisible (true);
    // Keeps a picture that changes through the component's repaints, to be held against one
    // painted in full. It is made after the component is visible.
    IncrementalScreen screen (m, juce::Colours::black);
    const int header = 52;
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getChildFile ("main-images");

    // Brings the picture up to date, paints a fresh one and compares the header's 52 rows. A frame
    // left at its old place shows as pixels that differ.
    auto expectNoStalePixels = [&] (const juce::String& step)
    {
        screen.update();
        const auto fresh = screen.fresh();
        // The recording dot pulses with the clock: REC's own area is left out.
        // A few levels of difference are anti-aliasing cut at a repaint's edge;
        // a frame left behind differs by ten and more.
        const auto dot = rec.getBounds();
        // Colours count as different when any one channel is more than 4 levels apart.
        auto far = [] (juce::Colour a, juce::Colour b)
        {
            return std::abs (a.getRed() - b.getRed()) > 4 || std::abs (a.getGreen() - b.getGreen()) > 4
                || std::abs (a.getBlue() - b.getBlue()) > 4;
        };
        int stale = 0;
        juce::Point<int> first;
        // Every stale pixel is counted, but its position is kept just for the first, so that a
        // failure says where to look.
        for (int y = 0; y < header; ++y)
            for (int x = 0; x < m.getWidth(); ++x)
                if (! dot.contains (x, y) && far (fresh.getPixelAt (x, y), screen.screen.getPixelAt (x, y)) && stale++ == 0)
                    first = { x, y };
        EXPECT_EQ (stale, 0) << step << ": first stale pixel at " << first.toString();
    };
    auto saveHeader = [&] (const juce::String& name)
    {
        writePng (screen.screen.getClippedImage ({ 0, 0, m.getWidth(), header }), folder, name);
    };

    // One deck comes first and stays dark. The two-deck round changes to Cream White on the way,
    // and nothing changes it back, which is why the file names below depend on the view.
    for (const auto* view : { "1 DECK", "2 DECKS" })
    {
        const juce::String viewName (view[0] == '1' ? "one-deck" : "two-decks");
        SCOPED_TRACE (view);
        pressOn (*m.getHeaderControl (view));
        expectNoStalePixels ("view");

        // Removes the take of the previous round, so that choosing the same name again meets no
        // existing file.
        MainComponent::recordingsFolder().deleteRecursively();
        pressOn (rec);
        // Starting a recording takes three steps in this order: press REC, choose a file, then
        // answer how to record. The time label must be visible before the header is compared.
        ASSERT_TRUE (chooser.choose ({ MainComponent::recordingsFolder().getChildFile ("take.wav") }));
        ASSERT_TRUE (dialogs.answer ("Single File"));
        ASSERT_TRUE (m.getRecTimeLabel().isVisible());
        expectNoStalePixels ("REC on");
        saveHeader ("header-rec-on-" + viewName + "-dark");

        // Cream White tried out while the take runs, then REC off in it.
        if (viewName == "two-decks")
        {
            m.settingsMenuChosen (407);
            expectNoStalePixels ("theme while recording");
            saveHeader ("header-rec-on-" + viewName + "-cream");
        }

        // REC now stops the take and the label goes, so the groups move back and the places they
        // leave have to be repainted.
        pressOn (rec);
        ASSERT_FALSE (m.getRecTimeLabel().isVisible());
        expectNoStalePixels ("REC off");
        saveHeader ("header-rec-off-" + viewName + (viewName == "two-decks" ? "-cream" : "-dark"));
    }
}

TEST_F (MainHeader, ANarrowWindowKeepsTheGapsAndTheButtonWidths)
{
    auto& m = *main;
    m.setSize (900, 800);
    // RADIO is 80 wide here and starts at 806. The rule then has 806 - 214 - 465 - 121 = 6 pixels
    // even before the three measured captions are taken off, so the gaps fall back to their
    // minimum of 10.
    const auto line = boundsOf (m, "LINE"), one = boundsOf (m, "1 DECK"), rec = boundsOf (m, "REC");
    EXPECT_EQ (one.getX() - line.getRight(), 10);
    EXPECT_EQ (rec.getX() - boundsOf (m, "MASTER").getRight(), 10);
    EXPECT_EQ (one.getWidth(), 60);
    // RADIO gives up what it can spare to the groups.
    EXPECT_EQ (boundsOf (m, "RADIO"), juce::Rectangle<int> (900 - 14 - 80, boundsOf (m, "REC").getY(), 80,
                                                            boundsOf (m, "REC").getHeight()));
}

TEST_F (MainHeader, ControlsCarryTheirCaptionsIdsTooltipsColoursAndOrder)
{
    auto& m = *main;
    // One row for each control, listed in child order. toggles and tooltip are compared for
    // buttons, a combo box has just its tooltip compared, and the label recTime neither, so its
    // empty text is not checked.
    struct Row
    {
        const char* caption;
        bool headerId;
        bool toggles;
        const char* tooltip;
    };
    const Row rows[] {
        { "PLAYLIST", true, false, "Show/hide the playlist panel" },
        { "MASTER", true, false, "Show/hide the master output panel (stereo VU meters + master gain)" },
        { "RADIO", true, false, "Switch Deck 1 to internet radio streaming mode" },
        { "AUDIO SETUP", true, false, "Audio device settings" },
        { "THEME", true, false, "UI colour theme" },
        { "SESSION", true, false, "Save/Load complete app session (EQ, Crossover, Siren, FX, etc.)" },
        { "INIT", false, false, "Reset everything to factory defaults (loaded tracks, samples, all settings)" },
        { "^", false, false, "Slide the playlist out into a drawer at the right, or back into the window." },
        { "SETTINGS", true, false, "Settings: Audio, MIDI, Key Assignments, Theme" },
        { "MIDI LEARN", true, true, "MIDI Learn: press, then click any knob or button to assign a controller" },
        { "KEY ASSIGN", true, true, "Key Assign: press, click any button, then press a keyboard key to assign it" },
        { "MIC", true, true, "Microphone / External Input settings" },
        { "LINE", true, true, "Line / stereo input settings" },
        { "1 DECK", true, true, "Single deck mode - full width player" },
        { "2 DECKS", true, true, "Two deck mode - side-by-side players for mixing" },
        { "VINYL STOP MODE", false, true, "Vinyl stop mode: STOP button plays a vinyl deceleration effect" },
        { "cueMode", false, false, "Cue mode: how the cue / pre-listen bus is routed." },
        { "EXT IN", false, true, "Open the external input panel (mic / line settings)." },
        { "REC", true, true, "Record master output to WAV file (click for options)" },
        { "recTime", false, false, "" },
        { "CUE DEV", false, false, "Choose the cue / pre-listen output device." },
    };

    // Starts below any valid index, so the first control passes. After that each index must be
    // greater than the one before, and a control added to the header needs its row at the matching
    // place.
    int lastIndex = -1;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.caption);
        auto* c = m.getHeaderControl (row.caption);
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (c->getComponentID() == "header", row.headerId);
        // "^" is brought to the front by every layout.
        if (juce::String (row.caption) != "^")
        {
            const int index = m.getIndexOfChildComponent (c);
            EXPECT_GT (index, lastIndex) << "child order";
            lastIndex = index;
        }
        // The lookup returns a plain component, so its kind is found by casting.
        if (auto* b = dynamic_cast<juce::Button*> (c))
        {
            EXPECT_EQ (b->getClickingTogglesState(), row.toggles);
            EXPECT_EQ (b->getTooltip(), row.tooltip);
        }
        if (auto* combo = dynamic_cast<juce::ComboBox*> (c))
            EXPECT_EQ (combo->getTooltip(), row.tooltip);
    }
    EXPECT_GT (m.getIndexOfChildComponent (const_cast<MainComponent::LogoLink*> (&m.getLogoLink())), lastIndex)
        << "the logo link is the last child";

    // Sharing a group makes JUCE switch one button off when the other goes on, which keeps exactly
    // one view marked once one is chosen.
    EXPECT_EQ (static_cast<juce::Button*> (m.getHeaderControl ("1 DECK"))->getRadioGroupId(), 77);
    EXPECT_EQ (static_cast<juce::Button*> (m.getHeaderControl ("2 DECKS"))->getRadioGroupId(), 77);
    EXPECT_EQ (m.getHeaderControl ("PLAYLIST")->getProperties()["midiParam"].toString(), "view_playlist");
    EXPECT_EQ (m.getHeaderControl ("1 DECK")->getProperties()["midiParam"].toString(), "view_1deck");
    EXPECT_EQ (m.getHeaderControl ("2 DECKS")->getProperties()["midiParam"].toString(), "view_2decks");

    // REC's colours; its text-on follows the theme of the start.
    auto& rec = *m.getHeaderControl ("REC");
    EXPECT_EQ (rec.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffcc2020));
    EXPECT_EQ (rec.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffaa4444));
    EXPECT_EQ (rec.findColour (juce::TextButton::textColourOnId), juce::Colour (vxm::look::palette.text));
    EXPECT_EQ (m.getHeaderControl ("SESSION")->findColour (juce::TextButton::textColourOffId), juce::Colour (0xffff9800));
    EXPECT_EQ (m.getHeaderControl ("RADIO")->findColour (juce::TextButton::textColourOnId), juce::Colour (0xff000000));

    auto& time = static_cast<juce::Label&> (*m.getHeaderControl ("recTime"));
    EXPECT_FALSE (time.isVisible());
    EXPECT_EQ (time.findColour (juce::Label::textColourId), juce::Colour (0xffcc2020));
    EXPECT_FLOAT_EQ (time.getFont().getHeight(), 10.0f);
    EXPECT_TRUE (time.getFont().isBold());

    // What acts now is shown; what acts with later work is in place but hidden.
    for (const auto* caption : { "1 DECK", "2 DECKS", "REC", "SETTINGS", "RADIO", "MASTER", "MIC", "LINE", "MIDI LEARN",
                                "KEY ASSIGN", "PLAYLIST", "^", "SESSION", "INIT" })
        EXPECT_TRUE (m.getHeaderControl (caption)->isVisible()) << caption;
    // isVisible reads just the component's own flag. INIT passes above although the row test finds
    // its bounds empty, while EXT IN has the flag itself off.
    for (const auto* caption : { "EXT IN" })
        EXPECT_FALSE (m.getHeaderControl (caption)->isVisible()) << caption;
}

TEST_F (MainHeader, StartStateViewSwitchesAndVinylStop)
{
    auto& m = *main;
    auto& one = static_cast<juce::Button&> (*m.getHeaderControl ("1 DECK"));
    auto& two = static_cast<juce::Button&> (*m.getHeaderControl ("2 DECKS"));
    auto& vinyl = static_cast<juce::Button&> (*m.getHeaderControl ("VINYL STOP MODE"));
    auto& combo = static_cast<juce::ComboBox&> (*m.getHeaderControl ("cueMode"));

    EXPECT_TRUE (one.getToggleState());
    EXPECT_FALSE (two.getToggleState());
    EXPECT_TRUE (vinyl.getToggleState());
    EXPECT_TRUE (engine().vinylStopMode.load());
    EXPECT_EQ (combo.getText(), "CUE OFF");
    ASSERT_EQ (combo.getNumItems(), 3);
    EXPECT_EQ (combo.getItemText (1), "SPLIT L/R");
    EXPECT_EQ (combo.getItemText (2), "EXT DEVICE");
    EXPECT_FALSE (engine().cueDeck[0].load() || engine().cueDeck[1].load());

    auto& cue1 = deck (0).cueButton;
    EXPECT_TRUE (cue1.getBounds().isEmpty()) << "one deck: deck 1 has no CUE";

    // One press has to change the view flag, the partner button and the layout, which then gives
    // deck 1's CUE a place.
    pressOn (two);
    EXPECT_FALSE (m.singleDeckView);
    EXPECT_FALSE (one.getToggleState());
    EXPECT_TRUE (cue1.isVisible());
    EXPECT_FALSE (cue1.getBounds().isEmpty()) << "two decks show deck 1's CUE";
    EXPECT_TRUE (deck (1).isVisible());

    pressOn (one);
    EXPECT_TRUE (m.singleDeckView);
    EXPECT_TRUE (cue1.getBounds().isEmpty());
    pressOn (one);   // already on: stays on, the view is applied again
    EXPECT_TRUE (one.getToggleState());
    EXPECT_TRUE (m.singleDeckView);

    // The component's flag and the engine's atomic must follow the button together, since the
    // audio side reads its own copy.
    pressOn (vinyl);
    EXPECT_FALSE (m.vinylStopMode);
    EXPECT_FALSE (engine().vinylStopMode.load());
    pressOn (vinyl);
    EXPECT_TRUE (engine().vinylStopMode.load());
}

TEST_F (MainHeader, OnlyOneDeckIsCuedAndTheOtherIsClearedSilently)
{
    auto& m = *main;
    // In the one-deck view deck 1's CUE has no place, so both decks are shown before the buttons
    // are pressed.
    m.singleDeckView = false;
    m.applyDeckLayout();
    auto& cue1 = deck (0).cueButton;
    auto& cue2 = deck (1).cueButton;

    pressOn (cue1);
    EXPECT_TRUE (engine().cueDeck[0].load());
    // Attached after deck 1 was cued, so it counts just what the press on deck 2 causes. A click
    // announced here would run deck 1's own handling again.
    CountingListener deck1Clicks;
    cue1.addListener (&deck1Clicks);

    pressOn (cue2);
    EXPECT_TRUE (engine().cueDeck[1].load());
    EXPECT_FALSE (engine().cueDeck[0].load());
    EXPECT_FALSE (cue1.getToggleState());
    EXPECT_EQ (deck1Clicks.clicks, 0) << "un-cued without notification";

    // Unlike the view buttons, a cued deck can be switched off by its own button, which leaves
    // neither deck cued.
    pressOn (cue2);
    EXPECT_FALSE (engine().cueDeck[0].load() || engine().cueDeck[1].load()) << "both may be off";
    // The listener is a local and the button outlives it, so it has to be taken off before the
    // test ends.
    cue1.removeListener (&deck1Clicks);
}

TEST_F (MainHeader, CuePreviewPlaysAFileAndStopsForAnEmptyOrMissingPath)
{
    auto& m = *main;
    auto& preview = engine().cuePreviewPlayer;
    // Above the range on purpose, to see the level limited to 1.0 when the preview takes it over.
    engine().cueLevel.store (1.7f);
    m.cuePreview (tone ("preview.wav"), true);
    // The preview begins some time after the call, so messages are pumped until the engine's flag
    // goes up.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return engine().cuePreview.load(); }));
    EXPECT_TRUE (preview.isPlaying());
    EXPECT_FLOAT_EQ (preview.volume.load(), 1.0f) << "the cue level is clamped";

    m.cuePreview (juce::File(), true);
    EXPECT_FALSE (engine().cuePreview.load());
    // Stopping sets both holds on the player and leaves the file in place.
    EXPECT_TRUE (preview.stopHold.load() && preview.pauseHold.load());
    EXPECT_TRUE (preview.isLoaded()) << "stopping does not unload";

    // The empty path has just cleared this flag. It is raised by hand so that the next check shows
    // the missing file clearing it.
    engine().cuePreview.store (true);
    m.cuePreview (folder.file ("gone.wav"), true);
    EXPECT_FALSE (engine().cuePreview.load()) << "a missing file stops the preview";
}

TEST_F (MainHeader, LogoLinkIsInertWithoutAWebAddress)
{
    auto& m = *main;
    int opened = 0;
    // The hook is static and shared by every MainComponent, so the original is kept here and put
    // back at the end.
    const auto saved = MainComponent::openWebPage;
    MainComponent::openWebPage = [&] (const juce::String&) { ++opened; return true; };

    // The rest of the test depends on this: with an address, the click would be expected to open a
    // page.
    ASSERT_TRUE (MainComponent::productWebAddress().isEmpty());
    EXPECT_EQ (const_cast<MainComponent::LogoLink&> (m.getLogoLink()).getTooltip(), "Vexmoor v1.3.10");
    ASSERT_TRUE (m.getLogoLink().onClick != nullptr);
    m.getLogoLink().onClick();
    EXPECT_EQ (opened, 0);

    // It lies over the painted logo.
    const auto layout = MainComponent::computeLayout (m.getLogoImage());
    ASSERT_TRUE (layout.valid);
    EXPECT_EQ (m.getLogoLink().getBounds(), layout.bounds);
    MainComponent::openWebPage = saved;
}

TEST (MainLogo, LayoutTakesTheIconAndWordmarkAreasOfTheImage)
{
    EXPECT_FALSE (MainComponent::computeLayout ({}).valid);

    const juce::Image image (juce::Image::ARGB, 1000, 400, true);
    // The source areas scale with the image: 295 of 1000 across and 224 of 400 down for the icon.
    // Each part is then drawn at a fixed height with its width following: 28 * 295 / 224 gives 36,
    // and 32 * 479 / 133 gives 115. The wordmark starts 8 pixels after the icon, at 16 + 36 + 8 =
    // 60, and bounds encloses both parts.
    const auto l = MainComponent::computeLayout (image);
    ASSERT_TRUE (l.valid);
    EXPECT_EQ (l.iconSource, juce::Rectangle<int> (85, 80, 295, 224));
    EXPECT_EQ (l.wordmarkSource, juce::Rectangle<int> (474, 133, 479, 133));
    EXPECT_EQ (l.iconDest, juce::Rectangle<int> (16, 12, 36, 28));
    EXPECT_EQ (l.wordmarkDest, juce::Rectangle<int> (60, 10, 115, 32));
    EXPECT_EQ (l.bounds, juce::Rectangle<int> (16, 10, 159, 32));

    // A sliver of an image: divisors of 1 and only what has a size.
    const juce::Image thin (juce::Image::ARGB, 1000, 3, true);
    // At a height of 3 the source areas are about a pixel high or less. The fixed height still
    // holds, and the wordmark still starts at 16 plus the icon's width plus 8.
    const auto t = MainComponent::computeLayout (thin);
    EXPECT_EQ (t.iconDest.getHeight(), 28);
    EXPECT_EQ (t.wordmarkDest.getX(), t.iconDest.getWidth() + 24);
}

TEST_F (MainHeader, BodyRowsFollowTheOpenSections)
{
    auto& m = *main;
    struct Case
    {
        std::array<bool, 4> open;   // delay/reverb, EQ, siren, crossover
        int eq, siren, fx;
    };
    // Each case opens one row at most, so none has to close for lack of space and the heights
    // stand for themselves. The crossover's own height is worked out in the loop.
    const Case cases[] {
        { { false, false, false, false }, 40, 40, 40 },
        { { false, true, false, false }, 220, 40, 40 },
        { { false, false, true, false }, 40, 240, 40 },
        { { true, false, false, false }, 40, 40, 170 },
        { { false, false, false, true }, 40, 40, 40 },
    };
    const int W = m.getWidth(), H = m.getHeight();
    // The header takes 52 and a margin of 8 runs round the body, so an 800-pixel window leaves
    // 732, starting at y 60.
    const int bw = W - 16, bhb = H - 52 - 16, y0 = 60;
    for (const auto& c : cases)
    {
        for (int row = 0; row < 4; ++row)
            m.setSectionExpanded (row, c.open[(size_t) row]);
        const int xover = c.open[3] ? 140 : 40;
        // Four rows with three spaces of 4 between them. All closed they take 4 * 40 + 12 = 172,
        // leaving 560 for the decks; with the EQ open they take 352, leaving 380.
        const int sections = c.eq + c.siren + c.fx + xover + 12;
        const int deckArea = bhb - sections;
        SCOPED_TRACE (sections);

        const int top = y0 + deckArea;
        EXPECT_EQ (m.getEqPanel()->getBounds(), juce::Rectangle<int> (8, top, bw, c.eq));
        EXPECT_EQ (m.getSirenPanel()->getBounds(), juce::Rectangle<int> (8, top + c.eq + 4, bw, c.siren));
        const int fxTop = top + c.eq + 4 + c.siren + 4;
        // Delay and reverb share one row. With bw at 1424 the delay covers x 8 to 718 and the
        // reverb 720 to 1432, 2 pixels apart.
        EXPECT_EQ (m.getDelayPanel()->getBounds(), juce::Rectangle<int> (8, fxTop, bw / 2 - 2, c.fx));
        EXPECT_EQ (m.getReverbPanel()->getBounds(), juce::Rectangle<int> (8 + bw / 2, fxTop, bw - bw / 2, c.fx));
        EXPECT_EQ (m.getCrossoverPanel()->getBounds(), juce::Rectangle<int> (8, fxTop + c.fx + 4, bw, xover));
        // The decks stop at 395, so of 560 pixels the remaining 165 are not theirs, while an area
        // of 380 goes to them whole.
        EXPECT_EQ (m.getDeckContainer()->getBounds(), juce::Rectangle<int> (8, y0, bw, juce::jmin (deckArea, 395)));
    }

    // Decks at their 395 maximum: the playlist's rest is under 60 px, "^" sits at its top.
    for (int row = 0; row < 4; ++row)
        m.setSectionExpanded (row, false);
    m.setSize (W, 680);
    // 172 is the height of the four closed rows with their spaces. The result is 440, so the rest
    // below the decks is 440 - 395 - 4 = 41.
    const int deckArea = 680 - 52 - 16 - 172;
    ASSERT_GT (deckArea, 395);
    ASSERT_LT (deckArea - 395 - 4, 60);
    auto& popOut = *m.getHeaderControl ("^");
    EXPECT_EQ (popOut.getBounds(), juce::Rectangle<int> (W - 66, y0 + 395 + 4 + 2, 26, 26));
    EXPECT_EQ (static_cast<juce::Button&> (popOut).getButtonText(), "^");
    EXPECT_FALSE (m.isPlaylistInDrawer());
}

// Rows opened one after another in a 787-pixel window (body 719) leave the
// decks what they need to be drawn whole: the rows opened earlier close.
TEST_F (MainHeader, AllRowsOpenedInA787PixelWindowLeaveTheDecksWhole)
{
    auto& m = *main;
    m.setSize (1440, 787);
    for (int row = 0; row < 4; ++row)
        m.setSectionExpanded (row, true);
    EXPECT_GE (deck (0).waveform->getHeight(), 48);
    EXPECT_EQ (deck (0).sendBox.getHeight(), 138);
    EXPECT_EQ (m.getSectionExpanded(), (std::array<bool, 4> { false, false, false, true }));
    // The open row starts at 639 and ends at 779, which keeps the bottom margin of 8.
    EXPECT_EQ (m.getCrossoverPanel()->getBounds(), juce::Rectangle<int> (8, 787 - 8 - 140, 1440 - 16, 140));
    EXPECT_EQ (m.getEqPanel()->getHeight(), 40);
}

TEST_F (MainHeader, OpeningARowThatDoesNotFitClosesTheOthers)
{
    auto& m = *main;
    auto& eq = *m.getEqPanel();
    auto& siren = *m.getSirenPanel();
    // The panel's flag is set before its callback is called, because the main component reads the
    // flag there to learn the new state.
    eq.expanded = true;
    eq.onCollapseToggled();
    EXPECT_TRUE (m.getSectionExpanded()[1]);
    EXPECT_EQ (eq.getHeight(), 220);

    siren.expanded = true;
    // The rows would need 540 where 368 are free, so the EQ closes. The siren alone needs 240 + 3
    // * 40 = 360 and fits. Both the stored state and the EQ panel's own flag must change, or the
    // two would disagree.
    siren.onCollapseToggled();   // 220 + 240 + 80 > 800 - 432
    EXPECT_TRUE (m.getSectionExpanded()[2]);
    EXPECT_FALSE (m.getSectionExpanded()[1]);
    EXPECT_FALSE (eq.expanded);
    EXPECT_EQ (siren.getHeight(), 240);

    // The delay and reverb panels open and close together.
    auto& reverb = *m.getReverbPanel();
    reverb.expanded = false;
    // Closes the siren first, so that the row opened next does not compete with it for height.
    siren.expanded = false;
    siren.onCollapseToggled();
    reverb.expanded = true;
    // The reverb reports through another callback than the EQ and siren; the delay beside it must
    // take over the flag, and the shared row grows to 170.
    reverb.onExpandedChanged();
    EXPECT_TRUE (m.getDelayPanel()->expanded);
    EXPECT_EQ (m.getDelayPanel()->getHeight(), 170);
}

TEST_F (MainHeader, ABackgroundPressTakesTheKeyboardFocus)
{
    auto& m = *main;
    // Keyboard focus needs a real window, so the component is put on the desktop for this test.
    m.addToDesktop (0);
    m.setVisible (true);
    pumpMessages (50);
    // Puts the focus on a child first, so the press on the background has something to take it
    // from.
    deck (0).playButton.grabKeyboardFocus();
    pressOn (m);
    // With false, the focus must be on the component itself; a focused child would not count.
    EXPECT_TRUE (m.hasKeyboardFocus (false));
    m.removeFromDesktop();
}
