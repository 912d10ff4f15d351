#include "panels/playlist/PlaylistPanel.h"

#include "look/Contrast.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"
#include "persistence/PlaylistFile.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

// The list itself: adding, measuring, removing, marking, and the table.

namespace
{
enum Column { numberColumn = 1, titleColumn, timeColumn, bpmColumn, keyColumn };
const juce::String pending ("...");

juce::Colour paletteColour (juce::uint32 argb) { return juce::Colour (argb); }
} // namespace

PlaylistPanel::PlaylistPanel (AudioFilePlayer& deck1Player, AudioFilePlayer& deck2Player)
    : deck1 (deck1Player), deck2 (deck2Player)
{
    queue = std::make_unique<vxm::playlist::AnalysisQueue> ([this] (std::vector<vxm::playlist::AnalysisResult> batch)
    {
        applyAnalysis (std::move (batch));
    });

    auto& header = table.getHeader();
    header.addColumn ("#", numberColumn, 36, 30, 60, juce::TableHeaderComponent::notSortable);
    header.addColumn ("TITLE", titleColumn, 260, 80, 2000, juce::TableHeaderComponent::notSortable);
    header.addColumn ("TIME", timeColumn, 64, 50, 100, juce::TableHeaderComponent::notSortable);
    header.addColumn ("BPM", bpmColumn, 52, 40, 80, juce::TableHeaderComponent::notSortable);
    header.addColumn ("KEY", keyColumn, 52, 40, 80, juce::TableHeaderComponent::notSortable);
    header.setStretchToFitActive (true);
    table.setModel (this);
    table.setMultipleSelectionEnabled (true);
    table.setRowHeight (24);
    table.setColour (juce::ListBox::backgroundColourId, paletteColour (vxm::look::palette.panel2));
    addAndMakeVisible (table);

    for (auto* b : { (juce::TextButton*) &autoButton, &play1Button, &play2Button, &cueButton })
    {
        b->setClickingTogglesState (true);
        b->setTriggeredOnMouseDown (true);
    }
    for (auto* b : { &load1Button, &load2Button, &cueStopButton })
        b->setTriggeredOnMouseDown (true);

    autoButton.onClick = [this]
    {
        autoPlay = autoButton.getToggleState();
        if (! autoPlay)
            closeBetweenTracksSiren();
        repaint();
    };
    autoButton.onOptions = [this] { showAutoPlayOptions(); };
    play1Button.onClick = [this] { playToggled (0); };
    play2Button.onClick = [this] { playToggled (1); };
    load1Button.onClick = [this] { loadToDeck (getSelectedTrack(), 0, false); };
    load2Button.onClick = [this] { loadToDeck (getSelectedTrack(), 1, false); };
    cueButton.onClick = [this] { cueToggled(); };
    cueStopButton.onClick = [this] { cueStopped(); };

    for (auto* b : buttons())
        addAndMakeVisible (b);

    startTimer (tickMs);
}

PlaylistPanel::~PlaylistPanel()
{
    stopTimer();
    table.setModel (nullptr);
    queue.reset(); // nothing comes back after this
}

//==============================================================================
juce::String PlaylistPanel::formatDuration (double seconds)
{
    if (! std::isfinite (seconds) || seconds < 0.0)
        seconds = 0.0;
    const auto whole = (juce::int64) juce::jmin (seconds, 1.0e12);
    return juce::String::formatted ("%d:%02d", (int) (whole / 60), (int) (whole % 60));
}

int PlaylistPanel::indexOfPath (const juce::String& path) const
{
    // Linux file names differ by letter case: only an exact match is the same file.
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].path == path)
            return (int) i;
    return -1;
}

void PlaylistPanel::addFiles (const juce::StringArray& paths, bool keepOrder)
{
    auto sorted = paths;
    if (! keepOrder)
        std::stable_sort (sorted.begin(), sorted.end(), [] (const juce::String& a, const juce::String& b)
    {
        const int c = a.compareIgnoreCase (b);
        return c != 0 ? c < 0 : a < b;
    });

    // Hundreds of files may come at once: the listed paths in a set.
    std::unordered_set<juce::String> listed;
    for (const auto& t : tracks)
        listed.insert (t.path);

    std::vector<vxm::playlist::AnalysisJob> jobs;
    for (const auto& path : sorted)
    {
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            continue;
        const juce::File file (path);
        // Regular files with an audio extension only: a pipe would block its
        // reader, and folders are not searched.
        if (! vxm::playlistfile::isListable (file))
            continue;
        if (! listed.insert (file.getFullPathName()).second)
            continue;

        PlaylistTrack t;
        t.path = file.getFullPathName();
        t.name = file.getFileNameWithoutExtension();
        t.durationText = pending;
        t.bpmText = pending;
        t.keyText = pending;
        tracks.push_back (t);
        jobs.push_back ({ t.path, true, false });
    }
    listChanged();
    queueAnalysis (std::move (jobs));
    repaint();
}

void PlaylistPanel::queueAnalysis (std::vector<vxm::playlist::AnalysisJob> jobs)
{
    if (jobs.empty())
        return;
    outstanding += (int) jobs.size();
    analysing = true;
    queue->add (std::move (jobs));
}

void PlaylistPanel::dropAnalysis()
{
    queue->clear();
    outstanding = 0;
    analysing = false;
}

void PlaylistPanel::applyAnalysis (std::vector<vxm::playlist::AnalysisResult> batch)
{
    using Kind = vxm::playlist::AnalysisResult::Kind;
    // A batch can carry hundreds of results: the entries are found through
    // one map, not one search each.
    std::unordered_map<juce::String, size_t> byPath;
    byPath.reserve (tracks.size());
    for (size_t i = tracks.size(); i-- > 0;)
        byPath[tracks[i].path] = i; // the first entry of a path wins
    for (auto& r : batch)
    {
        const bool last = r.kind == Kind::analysis || ! r.analysisFollows;
        if (last)
            outstanding = juce::jmax (0, outstanding - 1);

        const auto found = byPath.find (r.path);
        if (found == byPath.end())
            continue; // removed meanwhile
        auto& t = tracks[found->second];
        if (r.kind == Kind::length)
        {
            if (r.readable)
            {
                t.durationSeconds = r.seconds;
                t.durationText = formatDuration (r.seconds);
            }
            else
            {
                t.durationSeconds = 0.0;
                t.durationText = r.fromPlaylistFile ? juce::String() : juce::String ("--:--");
            }
            if (! r.analysisFollows)
            {
                if (t.bpmText == pending)
                    t.bpmText = "--";
                if (t.keyText == pending)
                    t.keyText = "--";
            }
        }
        else
        {
            const auto& a = r.analysis;
            if (a.bpm > 0.0f)
                t.bpm = a.bpm;
            if (a.keyText != "--")
                t.keyIndex = a.keyIndex;
            t.bpmText = a.bpmText;
            t.keyText = a.keyText;
        }
    }
    analysing = outstanding > 0;
    table.updateContent();
    table.repaint();
    repaint();
}

void PlaylistPanel::listChanged()
{
    table.updateContent();
    table.repaint();
    resized();
}

void PlaylistPanel::removeSelectedTracks()
{
    const auto selected = table.getSelectedRows();
    std::vector<int> indices;
    for (int k = 0; k < selected.size(); ++k)
    {
        const int row = selected[k];
        if (row >= 0 && row < (int) tracks.size())
            indices.push_back (row);
    }
    std::sort (indices.begin(), indices.end(), std::greater<int>());
    indices.erase (std::unique (indices.begin(), indices.end()), indices.end());

    for (int i : indices)
    {
        if (i == currentIndex)
            currentIndex = -1;
        else if (i < currentIndex)
            --currentIndex;
        tracks.erase (tracks.begin() + i);
    }
    table.deselectAllRows();
    listChanged();
    updateDeckStatus();
    repaint();
}

void PlaylistPanel::clearTracks()
{
    tracks.clear();
    currentIndex = -1;
    dropAnalysis();
    table.deselectAllRows();
    listChanged();
    updateDeckStatus();
    repaint();
}

PlaylistTrack PlaylistPanel::getEntry (int index) const
{
    if (index >= 0 && index < (int) tracks.size())
        return tracks[(size_t) index];
    return {};
}

juce::String PlaylistPanel::getTrackPath (int index) const
{
    if (index >= 0 && index < (int) tracks.size())
        return tracks[(size_t) index].path;
    return {};
}

void PlaylistPanel::markTrackLoaded (const juce::String& path, int deck)
{
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        auto& t = tracks[i];
        t.onDeck = t.path == path;
        t.deckPlaying = false;
        if (t.onDeck)
        {
            t.played = true;
            currentIndex = (juce::int32) i;
            currentDeck = deck == 0 ? 0 : 1;
        }
        table.repaintRow ((int) i);
    }
    updateDeckStatus();
}

void PlaylistPanel::updateDeckStatus()
{
    struct DeckState
    {
        bool loaded, playing, paused;
        juce::String path;
    };
    auto stateOf = [] (AudioFilePlayer& p)
    {
        return DeckState { p.isLoaded(), p.isPlaying(), p.getCurrentPosition() > 0.25,
                           p.isLoaded() ? p.getCurrentFile().getFullPathName() : juce::String() };
    };
    const DeckState decks[2] = { stateOf (deck1), stateOf (deck2) };

    bool changed = false;
    for (auto& t : tracks)
    {
        int on = -1;
        for (int d = 0; d < 2 && on < 0; ++d)
            if (decks[d].loaded && t.path == decks[d].path)
                on = d;
        const bool onDeck = on >= 0;
        const bool playing = onDeck && decks[on].playing;
        const bool paused = onDeck && ! playing && decks[on].paused;
        if (t.deck != on || t.onDeck != onDeck || t.deckPlaying != playing || t.pausedOnDeck != paused)
            changed = true;
        t.deck = on;
        t.onDeck = onDeck;
        t.deckPlaying = playing;
        t.pausedOnDeck = paused;
    }
    if (changed)
        table.repaint();
}

int PlaylistPanel::getSelectedTrack() const
{
    const int row = table.getSelectedRow (0);
    return row >= 0 && row < (int) tracks.size() ? row : -1;
}

void PlaylistPanel::scrollToAndSelect (int index)
{
    if (index < 0 || index >= (int) tracks.size())
        return;
    table.scrollToEnsureRowIsOnscreen (index);
    table.selectRow (index);
}

//==============================================================================
void PlaylistPanel::AutoButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        if (onOptions)
            onOptions();
        return;
    }
    juce::TextButton::mouseDown (e);
}

void PlaylistPanel::AutoButton::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    juce::TextButton::mouseUp (e);
}

//==============================================================================
void PlaylistPanel::resized()
{
    auto area = getLocalBounds().reduced (6);
    auto row = area.removeFromTop (28);
    const int gap = 4;
    for (auto* b : buttons())
    {
        const int w = juce::jmax (54, makeUiFont (b->getButtonText(), 28) + 12);
        b->setBounds (row.removeFromLeft (w));
        row.removeFromLeft (gap);
    }
    area.removeFromTop (6);
    table.setBounds (area);
}

void PlaylistPanel::paint (juce::Graphics& g)
{
    g.fillAll (paletteColour (vxm::look::palette.panel));
    table.setColour (juce::ListBox::backgroundColourId, paletteColour (vxm::look::palette.panel2));
    if (analysing)
    {
        g.setColour (paletteColour (vxm::look::palette.textdim));
        g.setFont (juce::Font (uiTypefaceName(), 12.0f, juce::Font::bold));
        g.drawText ("ANALYSING...", getLocalBounds().reduced (8, 6).removeFromTop (28), juce::Justification::centredRight);
    }
}

int PlaylistPanel::getNumRows()
{
    return (int) tracks.size();
}

juce::Colour PlaylistPanel::rowColour (int row, bool selected) const
{
    const auto& p = vxm::look::palette;
    auto colour = paletteColour (row % 2 == 0 ? p.panel2 : p.panel);
    if (row >= 0 && row < (int) tracks.size() && tracks[(size_t) row].onDeck)
        colour = colour.interpolatedWith (paletteColour (p.green), 0.25f);
    if (selected)
        colour = colour.interpolatedWith (paletteColour (p.accent), 0.35f);
    return colour;
}

void PlaylistPanel::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    const auto& p = vxm::look::palette;
    g.fillAll (rowColour (row, selected));
    g.setColour (paletteColour (p.border).withAlpha (0.5f));
    g.fillRect (0, height - 1, width, 1);
}

void PlaylistPanel::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected)
{
    if (row < 0 || row >= (int) tracks.size())
        return;
    const auto& t = tracks[(size_t) row];
    const auto& p = vxm::look::palette;
    juce::String text;
    auto justification = juce::Justification::centredLeft;
    switch (column)
    {
        case numberColumn: text = juce::String (row + 1); justification = juce::Justification::centredRight; break;
        case titleColumn: text = t.name + (t.played ? " PLYD" : ""); break;
        case timeColumn: text = t.durationText; justification = juce::Justification::centredRight; break;
        case bpmColumn: text = t.bpmText; justification = juce::Justification::centred; break;
        case keyColumn: text = t.keyText; justification = juce::Justification::centred; break;
        default: break;
    }
    auto ink = paletteColour (column == titleColumn && ! t.played ? p.text : p.textdim);
    if (t.deckPlaying)
        ink = paletteColour (p.accent);
    g.setColour (vxm::look::readableOn (ink, rowColour (row, selected), vxm::look::bodyContrast, paletteColour (p.text)));
    g.setFont (juce::Font (uiTypefaceName(), 13.0f, column == titleColumn ? juce::Font::bold : juce::Font::plain));
    g.drawText (text, 6, 0, width - 12, height, justification, true);
}

void PlaylistPanel::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    if (row >= 0 && row < (int) tracks.size() && onRowDoubleClicked)
        onRowDoubleClicked (juce::File (tracks[(size_t) row].path));
}

void PlaylistPanel::deleteKeyPressed (int)
{
    removeSelectedTracks();
}
