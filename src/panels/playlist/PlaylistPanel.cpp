/*
 * Keeps the ordered track list and fills in its measurements. addFiles appends entries with
 * placeholder texts and hands jobs to the analysis queue; the batches come back to applyAnalysis,
 * which matches results to entries by path, because indices may have shifted through removals,
 * sorts or moves meanwhile. outstanding counts jobs still to finish and drives the analysing flag.
 * After entries are added or removed, listChanged brings the filter, count label, table and layout
 * into step, and currentIndex has to be corrected before that.
 */
#include "panels/playlist/PlaylistPanel.h"

#include "look/Contrast.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"
#include "persistence/PlaylistFile.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

// The list itself: adding, measuring, removing, marking, and the table.

namespace
{
// Doubles as a marker: applyAnalysis compares a text with it to tell whether a value is still
// awaited.
const juce::String pending ("...");
} // namespace

PlaylistPanel::PlaylistPanel (AudioFilePlayer& deck1Player, AudioFilePlayer& deck2Player)
    : deck1 (deck1Player), deck2 (deck2Player)
{
    // The callback captures this, so the queue must not outlive the panel; the destructor resets
    // it explicitly.
    queue = std::make_unique<vxm::playlist::AnalysisQueue> ([this] (std::vector<vxm::playlist::AnalysisResult> batch)
    {
        applyAnalysis (std::move (batch));
    });

    buildTable();
    buildControls();

    startTimer (tickMs);
}

PlaylistPanel::~PlaylistPanel()
{
    stopTimer();
    // The table holds a plain pointer to this panel as its model, so it lets go before the panel
    // is taken apart.
    table.setModel (nullptr);
    queue.reset(); // nothing comes back after this
}

//==============================================================================
juce::String PlaylistPanel::formatDuration (double seconds)
{
    if (! std::isfinite (seconds) || seconds < 0.0)
        seconds = 0.0;
    const auto whole = (juce::int64) juce::jmin (seconds, 1.0e12);
    // Fractions of a second are cut, not rounded: 59.9 shows 0:59, and 3725 shows 62:05.
    return juce::String::formatted ("%d:%02d", (int) (whole / 60), (int) (whole % 60));
}

juce::String PlaylistPanel::tempoText (float bpm)
{
    return juce::String ((int) std::lround (bpm));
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
        // Case is ignored first and the exact comparison breaks the tie, so "A.wav" and "a.wav"
        // get a fixed order however they came in.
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
        // insert reports false for a path already in the set, which catches both listed entries
        // and repeats within this call.
        if (! listed.insert (file.getFullPathName()).second)
            continue;

        PlaylistTrack t;
        t.path = file.getFullPathName();
        t.name = file.getFileNameWithoutExtension();
        t.durationText = pending;
        t.bpmText = pending;
        t.keyText = pending;
        tracks.push_back (t);
        jobs.push_back ({ t.path, true });
    }
    listChanged();
    queueAnalysis (std::move (jobs));
    repaint();
}

void PlaylistPanel::queueAnalysis (std::vector<vxm::playlist::AnalysisJob> jobs)
{
    if (jobs.empty())
        return;
    // Counted up per job here and down in applyAnalysis. The size has to be read before the vector
    // is moved away.
    outstanding += (int) jobs.size();
    analysing = true;
    queue->add (std::move (jobs));
}

void PlaylistPanel::dropAnalysis()
{
    queue->clear();
    // Results that still arrive afterwards cannot push this below zero, as applyAnalysis clamps
    // it.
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
        // A job ends with its analysis, or with a length that announces none. It is counted off
        // before the path lookup, so jobs of removed entries count too; otherwise analysing would
        // stay true.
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
                t.durationText = "--:--";
            }
            if (! r.analysisFollows)
            {
                // No analysis will come, so waiting placeholders give way, while a text that
                // already holds a value is kept.
                if (t.bpmText == pending)
                    t.bpmText = "--";
                if (t.keyText == pending)
                    t.keyText = "--";
            }
        }
        else
        {
            const auto& a = r.analysis;
            // The numbers that sorting compares stay as they were when the result has no tempo
            // above 0 or shows "--" as key; the texts are replaced either way.
            if (a.bpm > 0.0f)
                t.bpm = a.bpm;
            if (a.keyText != "--")
                t.keyIndex = a.keyIndex;
            // Shown from the stored tempo, as a playlist file brings it back.
            t.bpmText = a.bpm > 0.0f ? tempoText (a.bpm) : a.bpmText;
            t.keyText = a.keyText;
        }
    }
    analysing = outstanding > 0;
    // The running time grows as lengths come in.
    updateTrackCountLabel();
    table.updateContent();
    table.repaint();
    repaint();
}

void PlaylistPanel::listChanged()
{
    // The filtered rows hold track indices, so they are rebuilt before the table asks for its rows
    // again.
    if (filterActive)
        rebuildFilteredRows();
    updateTrackCountLabel();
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
        const int index = trackForRow (selected[k]);
        if (index >= 0)
            indices.push_back (index);
    }
    // Highest first, so an erase does not shift the indices still to come: of 2 and 5, entry 5
    // goes first and 2 still names the same track.
    std::sort (indices.begin(), indices.end(), std::greater<int>());
    indices.erase (std::unique (indices.begin(), indices.end()), indices.end());

    for (int i : indices)
    {
        // Keeps currentIndex on its track: with 4 current, erasing 5 changes nothing, erasing 2
        // makes it 3, and erasing 4 itself gives -1, which later passes leave alone.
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
    autoGaveUp = false;
    // Waiting jobs are dropped here, whereas removeSelectedTracks lets them run and applyAnalysis
    // discards what no longer has an entry.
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
    // The whole list is walked because the mark must also be taken off the other entries. A path
    // that is not listed leaves currentIndex and currentDeck unchanged.
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        auto& t = tracks[i];
        t.onDeck = t.path == path;
        t.deckPlaying = false;
        if (t.onDeck)
        {
            t.played = true;
            t.unplayable = false;
            currentIndex = (juce::int32) i;
            currentDeck = deck == 0 ? 0 : 1;
        }
    }
    table.repaint();
    updateDeckStatus();
}

int PlaylistPanel::getSelectedTrack() const
{
    return trackForRow (table.getSelectedRow (0));
}

void PlaylistPanel::scrollToAndSelect (int index)
{
    if (index < 0 || index >= (int) tracks.size())
        return;
    const int row = rowForTrack (index);
    if (row < 0)
        return;
    table.scrollToEnsureRowIsOnscreen (row);
    table.selectRow (row);
}

//==============================================================================
void PlaylistPanel::AutoButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        if (onOptions)
            onOptions();
        // The base class is not told of this press, so the button neither goes down nor toggles.
        return;
    }
    juce::TextButton::mouseDown (e);
}

void PlaylistPanel::AutoButton::mouseUp (const juce::MouseEvent& e)
{
    // The release is held back as well, since the base class saw no press to match it.
    if (e.mods.isPopupMenu())
        return;
    juce::TextButton::mouseUp (e);
}

