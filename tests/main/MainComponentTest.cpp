/*
 * Checks the main component without the application around it: its state at the start, the
 * one-deck and two-deck layouts, the themes, the sample pad file, the audio callback and the kept
 * background picture. Tests on MainStart use the fixture's component, while the theme and pad file
 * tests build their own after preparing the settings, because those are read during construction.
 * View changes take two steps, setting singleDeckView and then calling applyDeckLayout. The audio
 * test is the one that runs a second thread, which renders while this thread works the panels.
 */
#include "panels/deck/DeckTestSupport.h"
#include "persistence/AppFolders.h"
#include "persistence/SettingsFile.h"
#include "support/EngineHarness.h"
#include "support/RealtimeGuard.h"

#include <atomic>
#include <thread>

using namespace vxm::test;

namespace
{
// Next to the test program, so the pictures land in the same place whatever the working directory
// is.
juce::File mainImageFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory().getChildFile ("main-images");
}

void saveMainImage (const juce::Image& image, const juce::String& name)
{
    const auto folder = mainImageFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // FileOutputStream appends to a file that exists, so without this a second run would write its
    // picture behind the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

// Visits children before going deeper into each, and leaves out the root itself. Hidden components
// are visited too.
void forEachDescendant (juce::Component& root, const std::function<void (juce::Component&)>& visit)
{
    for (auto* child : root.getChildren())
    {
        visit (*child);
        forEachDescendant (*child, visit);
    }
}
} // namespace

using MainStart = MainFixture;

TEST_F (MainStart, OneDeckViewDeckOneSelectedVinylStopOnRowsCollapsed)
{
    auto& m = *main;
    EXPECT_EQ (m.getWidth(), 1440);
    EXPECT_EQ (m.getHeight(), 800);
    EXPECT_TRUE (m.singleDeckView);
    EXPECT_TRUE (m.getOneDeckButton().getToggleState());
    EXPECT_TRUE (m.getDeckContainer()->singleDeck);
    EXPECT_TRUE (m.getDeckContainer()->isVisible());
    EXPECT_FALSE (m.getDeck2Panel()->isVisible());
    EXPECT_FALSE (m.getDeck1Panel()->showCueButton);
    EXPECT_TRUE (m.getDeck1Panel()->cueButton.getBounds().isEmpty()) << "no place for deck 1's CUE";
    EXPECT_TRUE (m.getDeck1Panel()->selected);
    EXPECT_FALSE (m.getDeck2Panel()->selected);
    EXPECT_EQ (m.getActiveDeck(), 0);

    EXPECT_TRUE (m.vinylStopMode);
    EXPECT_TRUE (m.getVinylStopButton().getToggleState());
    EXPECT_TRUE (engine().vinylStopMode.load()) << "the engine's flag follows";

    for (bool expanded : m.getSectionExpanded())
        EXPECT_FALSE (expanded);

    // Both decks know the pad bank; the echo bands split at the crossover's splits.
    EXPECT_EQ (m.getDeck1Panel()->samplePlayer, &engine().samplePlayer);
    EXPECT_EQ (m.getDeck2Panel()->samplePlayer, &engine().samplePlayer);
    EXPECT_FLOAT_EQ (engine().mainDelay.bandSplitLow.load(), engine().crossover.splitHz[1]);
    EXPECT_FLOAT_EQ (engine().mainDelay.bandSplitHigh.load(), engine().crossover.splitHz[2]);

    // Every button in the tree acts on the press, and clicks wait for the start-up.
    int buttons = 0;
    forEachDescendant (m, [&] (juce::Component& c)
    {
        if (auto* b = dynamic_cast<juce::Button*> (&c))
        {
            ++buttons;
            EXPECT_TRUE (b->getTriggeredOnMouseDown()) << b->getButtonText();
        }
    });
    // Deck 2 is hidden in this view, but the walk ignores visibility, so its forty buttons count
    // as well and the sum is 80.
    int deckButtons = 0;
    forEachDescendant (*m.getDeckContainer(), [&] (juce::Component& c)
    {
        deckButtons += dynamic_cast<juce::Button*> (&c) != nullptr ? 1 : 0;
    });
    EXPECT_EQ (deckButtons, 2 * 40) << "forty buttons on each deck";
    EXPECT_GT (buttons, deckButtons) << "the header and the panel rows too";
    // Both start as true, so the false values checked below must come from the call.
    bool self = true, children = true;
    m.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    // One tooltip window for the whole component.
    int tooltipWindows = 0;
    // Looks at direct children, not the whole tree: the window belongs to the main component
    // itself.
    for (auto* child : m.getChildren())
        tooltipWindows += dynamic_cast<juce::TooltipWindow*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (tooltipWindows, 1);

    // The heartbeat runs; the deck timers run.
    EXPECT_TRUE (m.getDeck1Panel()->isTimerRunning());
}

TEST_F (MainStart, ApplyDeckLayoutSwitchesBetweenOneAndTwoDecks)
{
    auto& m = *main;
    // Setting the flag moves nothing; applyDeckLayout carries it to the container and the panels.
    m.singleDeckView = false;
    m.applyDeckLayout();
    auto& container = *m.getDeckContainer();
    EXPECT_FALSE (container.singleDeck);
    EXPECT_TRUE (m.getDeck2Panel()->isVisible());
    EXPECT_TRUE (m.getDeck1Panel()->showCueButton);
    EXPECT_TRUE (m.getDeck2Panel()->showCueButton);

    const int w = container.getWidth(), h = container.getHeight();
    // With a container 1424 wide, half is 708: deck 1 covers x 4 to 709 and deck 2 starts at 715
    // with a width of 705, ending at 1420. That leaves 4 pixels at each side and 6 between the
    // decks.
    const int half = (w - 8) / 2;
    EXPECT_EQ (m.getDeck1Panel()->getBounds(), juce::Rectangle<int> (4, 4, half - 3, h - 8));
    EXPECT_EQ (m.getDeck2Panel()->getBounds(), juce::Rectangle<int> (half + 7, 4, w - half - 11, h - 8));

    m.singleDeckView = true;
    m.applyDeckLayout();
    EXPECT_FALSE (m.getDeck2Panel()->isVisible());
    EXPECT_EQ (m.getDeck1Panel()->getBounds(), juce::Rectangle<int> (4, 4, w - 8, h - 8));
    EXPECT_FALSE (m.getDeck1Panel()->showCueButton);
}

TEST (DeckContainerLayout, SplitsTheWidthOrGivesDeckOneAll)
{
    LookStateGuard look;
    EngineHarness h;
    PlayerPanel d1 (h->deck1Player, "DECK 1", h->mainDelay, h->reverb, h->tapeStop[0], h->spinRewind[0],
                    h->filterSweep[0]);
    PlayerPanel d2 (h->deck2Player, "DECK 2", h->mainDelay, h->reverb, h->tapeStop[1], h->spinRewind[1],
                    h->filterSweep[1]);
    // The container is given pointers to panels that are owned here; declared after them, it is
    // destroyed first.
    DeckContainer c (&d1, &d2);
    c.setSize (1000, 600);
    EXPECT_EQ (d1.getBounds(), juce::Rectangle<int> (4, 4, 493, 592));
    EXPECT_EQ (d2.getBounds(), juce::Rectangle<int> (503, 4, 493, 592));
    // Half is still (1001 - 8) / 2 = 496, so the odd pixel goes to deck 2: 1001 - 496 - 11 = 494.
    c.setSize (1001, 600);
    EXPECT_EQ (d2.getWidth(), 494);
    c.singleDeck = true;
    // singleDeck is a plain field and the size has not changed, so the layout has to be asked for.
    // Deck 1 then gets 1001 - 8 = 993.
    c.resized();
    EXPECT_EQ (d1.getBounds(), juce::Rectangle<int> (4, 4, 993, 592));
    EXPECT_FALSE (d2.isVisible());
    c.singleDeck = false;
    // The split would give (6 - 8) / 2 - 3 = -4 for deck 1; the widths must end at 0. The new size
    // also brings the changed singleDeck into effect.
    c.setSize (6, 6);
    EXPECT_TRUE (d2.isVisible());
    EXPECT_EQ (d1.getWidth(), 0);
    EXPECT_EQ (d2.getWidth(), 0);
}

// The theme is read once when the panels are built, so each theme gets its
// own main component: dark from no settings, Cream White as a stored palette.
TEST (MainLook, ScreenshotsWithOneAndTwoDecksInDarkAndLightThemes)
{
    TempHome home;
    TempFolder folder;
    LookStateGuard look;
    const auto one = folder.file ("deck-one-track.wav"), two = folder.file ("deck-two-track.wav");
    writeAudioFile (one, makeSine (110.0, 48000.0, 8 * 48000), 48000.0);
    writeAudioFile (two, makeNoise (8 * 48000, 0.4f), 48000.0);

    for (const auto* themeName : { "dark", "cream-white" })
    {
        SCOPED_TRACE (themeName);
        // Must come before the component is built, as the panels take their colours then.
        useScreenshotTheme (themeName);

        auto main = std::make_unique<MainComponent>();
        main->getEngine().prepareToPlay (256, 48000.0);
        loadBothDecksForScreenshots (*main, one, two);

        main->singleDeckView = true;
        main->applyDeckLayout();
        // The snapshot is drawn straight from the component, which needs no window for it.
        const auto oneDeck = main->createComponentSnapshot (main->getLocalBounds());
        saveMainImage (oneDeck, juce::String ("main-one-deck-") + themeName);

        main->singleDeckView = false;
        main->applyDeckLayout();
        const auto twoDecks = main->createComponentSnapshot (main->getLocalBounds());
        saveMainImage (twoDecks, juce::String ("main-two-decks-") + themeName);

        // Each title is written in the theme's text colour, which stands out from the panel.
        const auto text = juce::Colour (vxm::look::palette.text);
        // The colour must come from the palette in use, and the brightness of text and panel, on a
        // scale from 0 to 1, must differ by more than half in both themes.
        EXPECT_EQ (main->getDeck1Panel()->titleLabel.findColour (juce::Label::textColourId), text);
        EXPECT_GT (std::abs (text.getPerceivedBrightness()
                             - juce::Colour (vxm::look::palette.panel).getPerceivedBrightness()), 0.5f);
        main.reset();
    }
}

//==============================================================================
namespace
{
// Gives each test a folder for samples and a way to write the pad file. The file has to be written
// before a MainComponent is made, since the pads are loaded while it is built.
class PadFile : public ::testing::Test
{
protected:
    // An empty index leaves the attribute out. For the path, "-" leaves it out, while an empty
    // string writes an empty attribute, so the two cases can be told apart.
    void writePads (const juce::String& root, const std::vector<std::pair<juce::String, juce::String>>& entries)
    {
        juce::XmlElement xml (root);
        for (const auto& [index, path] : entries)
        {
            auto* e = xml.createNewChildElement ("pad");
            if (index.isNotEmpty())
                e->setAttribute ("index", index);
            if (path != "-")
                e->setAttribute ("path", path);
        }
        const auto file = MainComponent::getSamplePadsFile();
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (xml.toString()));
    }

    juce::File sample (const juce::String& name)
    {
        const auto f = folder.file (name);
        writeAudioFile (f, makeSine (660.0, 48000.0, 4800), 48000.0);
        return f;
    }

    TempHome home;
    TempFolder folder;
    LookStateGuard look;
};
} // namespace

TEST_F (PadFile, OnlyGoodEntriesLoadAndTheLastEntryForAPadWins)
{
    const auto good = sample ("kick.wav");
    const auto first3 = sample ("horn-first.wav");
    const auto second3 = sample ("horn-second.wav");
    // Made and then deleted, so its entry carries a full, well-formed path with no file behind it.
    const auto deleted = sample ("deleted.wav");
    deleted.deleteFile();

    // Pads run from 0 to 7. The entries are written in this order, which matters for pad 3: it is
    // listed twice and the second must win.
    writePads ("VexmoorSamplePads", {
        { "8", good.getFullPathName() },      // no pad 8
        { "-1", good.getFullPathName() },
        { "", good.getFullPathName() },       // no index
        { "1", "" },                           // empty path
        { "2", "-" },                          // no path
        { "4", deleted.getFullPathName() },
        { "5", folder.get().getFullPathName() }, // a folder
        { "6", "relative/kick.wav" },
        { "3", first3.getFullPathName() },
        { "3", second3.getFullPathName() },
        { "0", good.getFullPathName() },
    });

    auto main = std::make_unique<MainComponent>();
    const auto& pads = main->getEngine().samplePlayer.pads;
    EXPECT_TRUE (pads[0].loaded.load());
    EXPECT_TRUE (pads[3].loaded.load());
    EXPECT_EQ (pads[3].path, second3.getFullPathName());

    // Pads 0 and 3 are the ones with a usable entry. The name is the file's without its extension,
    // and "---" stands for an empty pad.
    const juce::String expected[] = { "kick", "---", "---", "horn-second", "---", "---", "---", "---" };
    for (auto* deck : { main->getDeck1Panel(), main->getDeck2Panel() })
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (deck->padButtons[(size_t) i].sampleName, expected[i]) << i;
            EXPECT_EQ (pads[(size_t) i].loaded.load(), expected[i] != "---") << i;
        }

    // A refresh copies names and gains from the pad bank.
    main->getEngine().samplePlayer.pads[3].gain.store (0.25f);
    main->getEngine().samplePlayer.clearPad (0);
    // Each deck's buttons hold their own copies, so the changes made in the bank above show on
    // deck 2 after this call.
    main->getDeck2Panel()->refreshSamplePadButtons();
    EXPECT_FLOAT_EQ (main->getDeck2Panel()->padButtons[3].padVolume, 0.25f);
    EXPECT_EQ (main->getDeck2Panel()->padButtons[0].sampleName, "---");
}

TEST_F (PadFile, ARootInAnotherCaseOrAnUnreadableFileLoadsNothing)
{
    const auto good = sample ("snare.wav");
    // Three files that must give no pads: good entries under a root name in lower case, XML cut
    // off inside an attribute, and no text at all. The sample itself exists, so the file's form is
    // what keeps pad 0 empty.
    for (const auto& text : { juce::String ("<vexmoorsamplepads><pad index=\"0\" path=\"" + good.getFullPathName()
                                            + "\"/></vexmoorsamplepads>"),
                              juce::String ("<VexmoorSamplePads><pad index=\"0\" path=\""),
                              juce::String() })
    {
        const auto file = MainComponent::getSamplePadsFile();
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        // A new component for each text, because the pad file is read during construction.
        auto main = std::make_unique<MainComponent>();
        EXPECT_FALSE (main->getEngine().samplePlayer.pads[0].loaded.load()) << text;
        EXPECT_EQ (main->getDeck1Panel()->padButtons[0].sampleName, "---");
    }
    EXPECT_EQ (MainComponent::getSamplePadsFile(), vxm::appDataFolder().getChildFile ("sample_pads.xml"));
}

//==============================================================================
// The audio thread renders while the message thread loads, plays, seeks,
// restarts, pauses and clears both decks through their panels.
TEST_F (MainStart, AudioThreadTakesNoLockAndAllocatesNothingWhileBothDecksAreDriven)
{
    // These answer the file chooser and the dialogs that the panels open, so that the loads below
    // run without a user.
    FakeFileChooser chooser;
    FakeDialogs dialogs;
    const juce::File tracks[] = { tone ("rt-a.wav", 220.0, 3.0), tone ("rt-b.wav", 330.0, 2.0),
                                  tone ("rt-c.wav", 550.0, 1.0) };

    // Shared by both threads, hence atomic. The audio thread adds to the counts, and this thread
    // reads them after the join.
    std::atomic<bool> running { true };
    std::atomic<std::size_t> allocations { 0 }, frees { 0 }, locks { 0 };
    std::atomic<int> blocks { 0 };
    std::atomic<float> loudest { 0.0f };
    std::thread audio ([&]
    {
        // Allocated before the counting starts and used again for each block, so the buffer adds
        // nothing to the counts.
        juce::AudioBuffer<float> out (2, block);
        // The first blocks settle thread-local state outside the count.
        for (int i = 0; i < 4; ++i)
            engine().getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, block));
        while (running.load())
        {
            out.clear();
            {
                // Lives just around the engine's call: clearing the buffer, measuring the level
                // and sleeping stay outside the count. The results are read before the guard goes.
                RealtimeGuard guard;
                engine().getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, block));
                allocations += guard.allocations();
                frees += guard.frees();
                locks += guard.locks();
            }
            // Loading and then storing loses nothing here, since the audio thread is the one
            // writer.
            loudest.store (juce::jmax (loudest.load(), out.getMagnitude (0, 0, block)));
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    for (int round = 0; round < 3; ++round)
        for (int d = 0; d < 2; ++d)
        {
            auto& p = deck (d);
            auto& player = engine().deckPlayer (d);
            // Round 0 loads a and b, round 1 b and c, round 2 c and a. A deck therefore gets a
            // different file each round, and the wait for its title cannot be met by the previous
            // one.
            const auto& file = tracks[(round + d) % 3];
            // Loading over a playing deck asks for confirmation first, so that path needs an
            // answer as well as a file.
            if (player.isPlaying())
            {
                pressOn (p.loadButton);
                chooser.choose ({ file });
                dialogs.answer ("Load");
            }
            else
            {
                pressOn (p.loadButton);
                chooser.choose ({ file });
            }
            ASSERT_TRUE (waitForTitle (p, file.getFileName()));
            // The button toggles, so pressing it on a deck that already plays would pause it.
            if (! p.playButton.getToggleState())
                pressOn (p.playButton);
            pumpMessages (60);
            p.waveform->onSeek (0.5);
            pumpMessages (40);
            pressOn (p.restartButton);
            pumpMessages (40);
            if (round == 1)
            {
                pressOn (p.playButton);   // pause
                pumpMessages (40);
                pressOn (p.playButton);
            }
            // Clearing waits for the last round, so the earlier rounds leave a track on the deck
            // for the next load to replace.
            if (round == 2)
            {
                p.clearButton.setVisible (true);
                pressOn (p.clearButton);
            }
            pumpMessages (40);
        }

    // The thread uses the engine and the locals above, so it is stopped and joined before the
    // results are read and before they go out of scope.
    running = false;
    audio.join();
    // Zero counts would mean little if the engine had been idle or silent, so enough blocks and an
    // audible level are required first.
    EXPECT_GT (blocks.load(), 50);
    EXPECT_GT (loudest.load(), 0.05f) << "the decks were heard";
    EXPECT_EQ (allocations.load(), 0u);
    EXPECT_EQ (frees.load(), 0u);
    EXPECT_EQ (locks.load(), 0u);
}

// The window's gradients are copied from a picture kept for a size and a
// theme: what the window shows is what drawing them afresh shows, after a
// theme change and a resize as well.
TEST_F (MainStart, KeptBackgroundShowsWhatFreshDrawingShows)
{
    auto& m = *main;
    EXPECT_TRUE (m.isOpaque());
    // With kept set, paint draws the way the window does, from the stored picture. Otherwise the
    // background and header are drawn directly, in the order the picture has to match.
    const auto picture = [&m] (bool kept)
    {
        juce::Image image (juce::Image::ARGB, m.getWidth(), m.getHeight(), true);
        juce::Graphics g (image);
        if (kept)
        {
            m.paint (g);
        }
        else
        {
            m.paintBackground (g);
            m.paintHeader (g);
        }
        return image;
    };
    // Counts the pixels that differ at all, with no tolerance; both pictures must have the same
    // size.
    const auto differing = [] (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); y += 1)
            for (int x = 0; x < a.getWidth(); x += 1)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    };

    const int restoreTheme = vxm::look::currentThemeId;
    // Dark comes twice, with Cream White between, and the size changes on each step. A picture
    // kept for an earlier theme or size would show up as differing pixels.
    for (const int theme : { UiTheme::defaultDark, UiTheme::creamWhite, UiTheme::defaultDark })
        for (const auto size : { juce::Point<int> (1440, 800), juce::Point<int> (1100, 700) })
        {
            SCOPED_TRACE (juce::String (theme) + " " + size.toString());
            HalvaneLookAndFeel::setTheme (theme);
            m.setSize (size.x, size.y);
            EXPECT_EQ (differing (picture (true), picture (false)), 0);
        }
    // The theme is shared by the whole program, so it is put back for the tests that follow.
    HalvaneLookAndFeel::setTheme (restoreTheme);
}
