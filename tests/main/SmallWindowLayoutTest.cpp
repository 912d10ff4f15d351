#include "look/ThemePalette.h"
#include "panels/deck/DeckTestSupport.h"
#include "panels/siren/MiniDelayControls.h"
#include "persistence/SettingsFile.h"
#include "support/UiTestSupport.h"

#include <cmath>
#include <typeinfo>

using namespace vxm::test;

// The full window opens at 90 % of the screen's work area, at most 1440 x 800:
// on the screens performers carry it is smaller. At every such size, in both
// deck views, with each row open, the playlist shown and each drawer open,
// every control keeps a size that reads, lies inside its parent and the
// window, and covers no other.

namespace
{
// The least a deck's waveform and its pads may have to read and be hit.
constexpr int smallestWaveformHeight = 48, smallestPadWidth = 24, smallestPadHeight = 16;

juce::String describe (const juce::Component& c)
{
    juce::String d (typeid (c).name());
    if (auto* b = dynamic_cast<const juce::Button*> (&c))
        d << " \"" << b->getButtonText() << "\"";
    else if (auto* l = dynamic_cast<const juce::Label*> (&c))
        d << " \"" << l->getText() << "\"";
    if (c.getName().isNotEmpty())
        d << " named " << c.getName();
    if (c.getComponentID().isNotEmpty())
        d << " id " << c.getComponentID();
    if (auto* p = c.getParentComponent())
        d << " in " << typeid (*p).name();
    return d << " at " << c.getBounds().toString();
}

// Shown as far as the main component goes (the tests' window is not on a desktop).
bool shownIn (const juce::Component& c, const juce::Component& root)
{
    for (auto* p = &c; p != &root; p = p->getParentComponent())
        if (p == nullptr || ! p->isVisible() || p->getAlpha() <= 0.0f)
            return false;
    return true;
}

bool isDrawer (const juce::Component& c)
{
    return dynamic_cast<const SettingsDrawer*> (&c) != nullptr || dynamic_cast<const PlaylistDrawer*> (&c) != nullptr;
}

// What the layout lays over another on purpose.
bool meantToOverlap (const juce::Component& a, const juce::Component& b)
{
    auto either = [&] (auto test) { return test (a, b) || test (b, a); };
    return either ([] (const juce::Component& x, const juce::Component& y)
    {
        // A drawer slides in over the window.
        if (isDrawer (x))
            return true;
        // The deck's title line runs under LOAD and CLEAR; the pitch read-out
        // sits on the fader's foot.
        if (auto* deck = dynamic_cast<const PlayerPanel*> (x.getParentComponent()))
            return (&x == &deck->titleLabel && (&y == &deck->loadButton || &y == &deck->clearButton))
                || (&x == &deck->pitchSlider && &y == &deck->pitchValueLabel);
        // The drop zone lies over the empty list it invites files into.
        if (auto* list = dynamic_cast<const PlaylistPanel*> (x.getParentComponent()))
            return &x == &list->dropZone && &y == &list->table;
        return false;
    }) || either ([] (const juce::Component& x, const juce::Component& y)
    {
        // The delay intensity's caption is as wide as its word, wider than its
        // column; it draws no box, only the word between the send switches.
        auto* deck = dynamic_cast<const PlayerPanel*> (x.getParentComponent());
        if (deck != nullptr)
            return &x == &deck->intensityTitleButton
                && (&y == &deck->delaySendButton || &y == &deck->phaserButton || &y == &deck->reverbSendButton);
        // The delay's MS/SYNC lever is thrown over the TIME knob's left edge.
        auto* delay = dynamic_cast<const DelayPanel*> (x.getParentComponent());
        return delay != nullptr && &x == &delay->timeModeSwitch && dynamic_cast<const KnobComponent*> (&y) != nullptr;
    });
}

// Where a control draws, in its parent's coordinates: a label its text, a knob
// or the siren's echo strip what their parts draw (they draw nothing
// themselves), anything else its bounds.
void drawnAreas (const juce::Component& c, juce::RectangleList<int>& out, juce::Point<int> offset = {})
{
    const auto bounds = c.getBounds() + offset;
    if (auto* label = dynamic_cast<const juce::Label*> (&c))
    {
        if (label->getText().isEmpty())
            return;
        const auto font = const_cast<juce::Label*> (label)->getLookAndFeel().getLabelFont (*const_cast<juce::Label*> (label));
        const auto area = label->getBorderSize().subtractedFrom (bounds);
        const juce::Rectangle<int> text (0, 0, (int) std::ceil (font.getStringWidthFloat (label->getText())),
                                         (int) std::ceil (font.getHeight()));
        out.add (label->getJustificationType().appliedToRectangle (text, area).getIntersection (bounds));
        return;
    }
    if (dynamic_cast<const KnobComponent*> (&c) != nullptr || dynamic_cast<const MiniDelayControls*> (&c) != nullptr)
    {
        for (auto* child : c.getChildren())
            if (child->isVisible() && ! child->getBounds().isEmpty())
                drawnAreas (*child, out, bounds.getPosition());
        return;
    }
    out.add (bounds);
}

bool drawnOverlap (const juce::Component& a, const juce::Component& b)
{
    juce::RectangleList<int> areasOfA, areasOfB;
    drawnAreas (a, areasOfA);
    drawnAreas (b, areasOfB);
    for (const auto& r : areasOfA)
        if (areasOfB.intersects (r))
            return true;
    return false;
}

// A viewport's content is as tall as it needs and scrolls.
bool scrolledContent (const juce::Component& c)
{
    auto* holder = c.getParentComponent();
    auto* viewport = holder != nullptr ? dynamic_cast<const juce::Viewport*> (holder->getParentComponent()) : nullptr;
    return viewport != nullptr && viewport->getViewedComponent() == &c;
}

struct LayoutAudit
{
    MainComponent& m;
    juce::StringArray faults;

    void fault (const juce::String& what, const juce::Component& c) { faults.add (what + ": " + describe (c)); }

    // A child wholly outside its parent is clipped away: nothing of it shows
    // (the delay's MS/SYNC switch keeps its place under the collapsed panel).
    std::vector<juce::Component*> shownChildren (juce::Component& parent)
    {
        std::vector<juce::Component*> shown;
        for (auto* c : parent.getChildren())
            if (shownIn (*c, m) && ! c->getBounds().isEmpty()
                && (parent.getLocalBounds().intersects (c->getBounds()) || scrolledContent (*c)))
                shown.push_back (c);
        return shown;
    }

    void leavesOf (juce::Component& c, std::vector<juce::Component*>& out)
    {
        const auto children = shownChildren (c);
        if (children.empty())
            out.push_back (&c);
        for (auto* child : children)
            leavesOf (*child, out);
    }

    // c lies in its parent; while no viewport scrolls it, in the window too.
    void walk (juce::Component& parent, bool inWindow)
    {
        const auto children = shownChildren (parent);
        for (auto* c : children)
        {
            if (! parent.getLocalBounds().contains (c->getBounds()) && ! scrolledContent (*c))
                fault ("outside its parent", *c);
            if (inWindow && ! m.getLocalBounds().contains (m.getLocalArea (&parent, c->getBounds())))
                fault ("cut by the window's edge", *c);
            if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && (b->getWidth() < 12 || b->getHeight() < 12))
                fault ("a button too small to read and hit", *c);
            if (auto* s = dynamic_cast<juce::Slider*> (c); s != nullptr && juce::jmax (s->getWidth(), s->getHeight()) < 20)
                fault ("a control too small to hit", *c);
            // A list's rows and column header are the framework's.
            if (dynamic_cast<juce::ListBox*> (c) == nullptr)
                walk (*c, inWindow && dynamic_cast<juce::Viewport*> (c) == nullptr);
        }

        for (size_t i = 0; i < children.size(); ++i)
            for (size_t j = i + 1; j < children.size(); ++j)
            {
                auto& a = *children[i];
                auto& b = *children[j];
                if (! a.getBounds().intersects (b.getBounds()) || meantToOverlap (a, b))
                    continue;
                if (&parent != &m && ! drawnOverlap (a, b))
                    continue;
                // "^" keeps to the playlist's top edge, over a row that takes the
                // room there: it may lie on the row, not on one of its controls.
                if (&parent == &m && (&a == m.getHeaderControl ("^") || &b == m.getHeaderControl ("^")))
                {
                    auto& button = &a == m.getHeaderControl ("^") ? a : b;
                    auto& under = &button == &a ? b : a;
                    std::vector<juce::Component*> leaves;
                    leavesOf (under, leaves);
                    for (auto* leaf : leaves)
                    {
                        juce::RectangleList<int> drawn;
                        drawnAreas (*leaf, drawn, m.getLocalPoint (leaf->getParentComponent(), juce::Point<int>()));
                        if (leaf != &under && drawn.intersects (button.getBounds()))
                            fault ("\"^\" covers", *leaf);
                    }
                    continue;
                }
                fault ("overlaps " + describe (b), a);
            }
    }

    void decks()
    {
        for (auto* deck : { m.getDeck1Panel(), m.getDeck2Panel() })
        {
            if (! shownIn (*deck, m))
                continue;
            if (deck->waveform->getHeight() < smallestWaveformHeight || deck->waveform->getWidth() < 100)
                fault ("a waveform too small to draw", *deck->waveform);
            for (auto& pad : deck->padButtons)
                if (pad.getWidth() < smallestPadWidth || pad.getHeight() < smallestPadHeight)
                    fault ("a pad too small to read and hit", pad);
        }
    }

    juce::StringArray run()
    {
        faults.clear();
        decks();
        walk (m, true);
        return faults;
    }
};



struct WindowSize
{
    int w, h;
};

// From a 1280 x 720 screen to the full layout, the three named ones among them.
const WindowSize windowSizes[] {
    { 1152, 648 }, { 1229, 691 }, { 1279, 720 }, { 1200, 675 }, { 1260, 700 }, { 1296, 729 },
    { 1340, 754 }, { 1438, 775 }, { 1296, 787 }, { 1440, 720 }, { 1152, 800 }, { 1440, 800 },
};

class SmallWindow : public MainFixture
{
protected:
    void showView (bool single)
    {
        main->singleDeckView = single;
        main->applyDeckLayout();
    }

    void closeRows()
    {
        for (int row = 0; row < 4; ++row)
            main->setSectionExpanded (row, false);
    }

    void expectNoFaults (const juce::String& step)
    {
        const auto faults = LayoutAudit { *main }.run();
        EXPECT_TRUE (faults.isEmpty()) << step << ":\n" << faults.joinIntoString ("\n");
    }
};
} // namespace

TEST_F (SmallWindow, EveryViewRowAndDrawerFitsAtEverySizeTheWindowOpensAt)
{
    auto& m = *main;
    for (const auto size : windowSizes)
        for (const bool single : { true, false })
        {
            const juce::String where = juce::String (size.w) + " x " + juce::String (size.h)
                                     + (single ? ", one deck" : ", two decks");
            m.setSize (size.w, size.h);
            showView (single);
            closeRows();
            expectNoFaults (where + ", rows closed");

            for (int row = 0; row < 4; ++row)
            {
                closeRows();
                m.toggleSection (row, true);
                EXPECT_TRUE (m.getSectionExpanded()[(size_t) row]) << where << ": row " << row << " opens";
                expectNoFaults (where + ", row " + juce::String (row) + " open");
            }
            closeRows();

            m.popOutPlaylist();
            arrive (*m.getPlaylistDrawer());
            expectNoFaults (where + ", playlist drawer");
            m.popOutPlaylist();
            arrive (*m.getPlaylistDrawer());
            ASSERT_FALSE (m.isPlaylistInDrawer());

            m.toggleMasterDrawer();
            arrive (*m.getMasterDrawer());
            expectNoFaults (where + ", master drawer");
            m.toggleMasterDrawer();
            arrive (*m.getMasterDrawer());

            for (const auto& [mode, title, height] : { std::tuple { 1, "MIC SETTINGS", 720 },
                                                       std::tuple { 2, "LINE SETTINGS", 820 } })
            {
                m.openSettingsDrawer (mode, title, height);
                arrive (*m.getExtInputDrawer());
                expectNoFaults (where + ", " + title);
                m.openSettingsDrawer (mode, title, height);
                arrive (*m.getExtInputDrawer());
            }
        }
}

// A row that does not fit beside the decks at their smallest: the closed
// rows' strips make room, the EQ's on top last; rows opened in a larger
// window close when it is made smaller again, the last one staying.
TEST_F (SmallWindow, RowsGiveWayToTheDecks)
{
    auto& m = *main;
    auto decksWhole = [&m]
    {
        return m.getDeck1Panel()->waveform->getHeight() >= smallestWaveformHeight
            && m.getDeck1Panel()->sendBox.getHeight() == 138;
    };
    struct Case
    {
        WindowSize size;
        int row;
        bool eq, siren, fx, crossover;   // which rows keep a place
    };
    const Case cases[] {
        { { 1152, 648 }, 1, true, false, false, true },
        { { 1152, 648 }, 2, true, true, false, false },
        { { 1152, 648 }, 0, true, false, true, true },
        { { 1229, 691 }, 1, true, true, false, true },
        { { 1279, 720 }, 2, true, true, false, true },
        { { 1279, 720 }, 1, true, true, true, true },
        { { 1440, 800 }, 2, true, true, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.size.w) + " x " + juce::String (c.size.h) + ", row " + juce::String (c.row));
        m.setSize (c.size.w, c.size.h);
        closeRows();
        m.toggleSection (c.row, true);
        EXPECT_TRUE (m.getSectionExpanded()[(size_t) c.row]);
        EXPECT_TRUE (decksWhole());
        EXPECT_EQ (! m.getEqPanel()->getBounds().isEmpty(), c.eq);
        EXPECT_EQ (! m.getSirenPanel()->getBounds().isEmpty(), c.siren);
        EXPECT_EQ (! m.getDelayPanel()->getBounds().isEmpty(), c.fx);
        EXPECT_EQ (! m.getReverbPanel()->getBounds().isEmpty(), c.fx);
        EXPECT_EQ (! m.getCrossoverPanel()->getBounds().isEmpty(), c.crossover);
        // The rows fill the body's foot.
        int foot = 0;
        for (auto* row : std::initializer_list<juce::Component*> { m.getEqPanel(), m.getSirenPanel(), m.getDelayPanel(),
                                                                 m.getCrossoverPanel() })
            foot = juce::jmax (foot, row->getBottom());
        EXPECT_EQ (foot, c.size.h - 8);
    }

    // Closing the open row gives every strip its place back.
    m.setSize (1152, 648);
    m.toggleSection (1, true);
    m.toggleSection (1, false);
    for (auto* panel : std::initializer_list<juce::Component*> { m.getEqPanel(), m.getSirenPanel(), m.getDelayPanel(),
                                                                 m.getCrossoverPanel() })
        EXPECT_EQ (panel->getHeight(), 40);

    // Rows opened in a tall window; made small again, the earlier ones close.
    m.setSize (1440, 1200);
    closeRows();
    m.toggleSection (3, true);
    m.toggleSection (1, true);
    ASSERT_TRUE (m.getSectionExpanded()[3] && m.getSectionExpanded()[1]);
    m.setSize (1229, 691);
    EXPECT_TRUE (m.getSectionExpanded()[1]);
    EXPECT_FALSE (m.getSectionExpanded()[3]);
    EXPECT_FALSE (m.getCrossoverPanel()->expanded);
    EXPECT_TRUE (decksWhole());
}

// Where the window leaves the playlist no room for its list, it shows its
// strip; its "+" then opens the list in the drawer.
TEST_F (SmallWindow, APlaylistWithoutRoomForItsListShowsItsStripAndOpensInTheDrawer)
{
    auto& m = *main;
    auto& list = *m.getPlaylistPanel();
    m.setSize (1279, 720);
    showView (true);
    closeRows();
    ASSERT_TRUE (list.isVisible());
    EXPECT_TRUE (list.expanded);
    EXPECT_EQ (list.getHeight(), 32);
    EXPECT_TRUE (list.table.getBounds().isEmpty());

    pressAt (list, list.getWidth() - 18, list.getHeight() / 2);
    ASSERT_TRUE (m.isPlaylistInDrawer());
    arrive (*m.getPlaylistDrawer());
    EXPECT_FALSE (list.table.getBounds().isEmpty());

    // Back in a window with room, the list shows in the layout again.
    m.popOutPlaylist();
    arrive (*m.getPlaylistDrawer());
    ASSERT_FALSE (m.isPlaylistInDrawer());
    m.setSize (1440, 800);
    EXPECT_GT (list.getHeight(), 32);
    EXPECT_TRUE (list.getLocalBounds().contains (list.table.getBounds()));
}

// The theme is read when the panels are built, so each theme gets its own
// main component. Tracks are loaded so that the waveforms draw.
TEST (SmallWindowLook, ScreenshotsAtTheSmallSizesInBothViewsInDarkAndCreamWhite)
{
    TempHome home;
    TempFolder folder;
    LookStateGuard look;
    const auto one = folder.file ("Night Dub.wav"), two = folder.file ("Rockers Version.wav");
    writeAudioFile (one, makeSine (110.0, 48000.0, 8 * 48000), 48000.0);
    writeAudioFile (two, makeNoise (8 * 48000, 0.4f), 48000.0);
    const auto images = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getChildFile ("main-images");

    for (const auto* themeName : { "dark", "cream-white" })
    {
        SCOPED_TRACE (themeName);
        useScreenshotTheme (themeName);

        auto m = std::make_unique<MainComponent>();
        m->getEngine().prepareToPlay (256, 48000.0);
        m->getPlaylistPanel()->addFiles ({ one.getFullPathName(), two.getFullPathName() });
        loadBothDecksForScreenshots (*m, one, two);

        for (const auto size : { WindowSize { 1152, 648 }, WindowSize { 1229, 691 }, WindowSize { 1279, 720 } })
            for (const bool single : { true, false })
            {
                m->setSize (size.w, size.h);
                m->singleDeckView = single;
                m->applyDeckLayout();
                const auto name = juce::String (size.w) + "x" + juce::String (size.h) + (single ? "-one-deck-" : "-two-decks-");
                for (int row = 0; row < 4; ++row)
                    m->setSectionExpanded (row, false);
                writePng (m->createComponentSnapshot (m->getLocalBounds()), images, "small-" + name + "rows-closed-" + themeName);
                m->toggleSection (1, true);
                writePng (m->createComponentSnapshot (m->getLocalBounds()), images, "small-" + name + "eq-open-" + themeName);
                m->toggleSection (1, false);
                m->popOutPlaylist();
                arrive (*m->getPlaylistDrawer());
                writePng (m->createComponentSnapshot (m->getLocalBounds()), images, "small-" + name + "playlist-drawer-" + themeName);
                m->popOutPlaylist();
                arrive (*m->getPlaylistDrawer());
            }
        m.reset();
    }
}
