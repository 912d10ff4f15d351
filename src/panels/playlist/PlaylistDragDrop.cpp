/*
 * Turns drags into playlist changes: dropped files are added, and a dropped row moves to the gap
 * marked by the drop line. A row drag travels as text, a prefix, the track index, a colon and the
 * path, of which the drop here reads back only the index. Both the line and the drop find their
 * row through rowAt, so they agree, and its -1, no row, means the end of the list.
 */
#include "panels/playlist/PlaylistPanel.h"

#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"

// Files dragged in from the desktop, rows dragged out to the decks, and rows
// dragged within the table to reorder the list.

namespace
{
using vxm::look::colourOf;
} // namespace

bool PlaylistPanel::isAcceptedAudioPath (const juce::String& path)
{
    static const juce::StringArray accepted { ".wav", ".aif", ".aiff", ".mp3", ".flac", ".ogg", ".m4a" };
    // Judges by name alone, in any letter case, so "A.WAV" passes; the file is not opened.
    return accepted.contains (juce::File (path).getFileExtension().toLowerCase());
}

bool PlaylistPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One playable file is enough to accept the drag; filesDropped then hands the whole list to
    // addFiles.
    for (const auto& f : files)
        if (isAcceptedAudioPath (f))
            return true;
    return false;
}

void PlaylistPanel::fileDragEnter (const juce::StringArray&, int, int)
{
    fileDragHover = true;
    // Enter and move both stamp the time. The tick ends the hover when no stamp has come for
    // staleHoverMs, which covers a drag that ends without an exit.
    lastFileDragTime = clock();
    repaint();
}

void PlaylistPanel::fileDragMove (const juce::StringArray&, int, int)
{
    fileDragHover = true;
    lastFileDragTime = clock();
}

void PlaylistPanel::fileDragExit (const juce::StringArray&)
{
    fileDragHover = false;
    repaint();
}

void PlaylistPanel::filesDropped (const juce::StringArray& files, int, int)
{
    fileDragHover = false;
    addFiles (files);
    if (! expanded)
    {
        expanded = true;
        juce::Component::SafePointer<PlaylistPanel> safe (this);
        if (onExpandedChanged)
            onExpandedChanged();
        if (safe == nullptr)
            return;
        resized();
    }
    repaint();
}

//==============================================================================
juce::var PlaylistPanel::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    if (rows.isEmpty())
        return {};
    // Only the first selected row is dragged, and it is named by its place in tracks, which
    // differs from its row while a search filters the table.
    const int index = trackForRow (rows[0]);
    if (index < 0)
        return {};
    return juce::String (rowDragPrefix) + juce::String (index) + ":" + tracks[(size_t) index].path;
}

bool PlaylistPanel::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString().startsWith (rowDragPrefix);
}

int PlaylistPanel::rowAt (juce::Point<int> panelPoint)
{
    const auto p = table.getLocalPoint (this, panelPoint);
    if (p.x < 0 || p.x >= table.getWidth())
        return -1;
    // At least 1, so the division below cannot be by zero.
    const int rowH = juce::jmax (1, table.getRowHeight());
    const int scroll = table.getViewport() != nullptr ? table.getViewport()->getViewPositionY() : 0;
    const int y = p.y + scroll - table.getHeaderHeight() - table.getOutlineThickness();
    // Needed before the division, which rounds toward zero: -5 / 30 gives 0 and would pass for the
    // first row.
    if (y < 0)
        return -1;
    const int row = y / rowH;
    return row >= 0 && row < getNumRows() ? row : -1;
}

void PlaylistPanel::itemDragMove (const SourceDetails& details)
{
    const int row = rowAt (details.localPosition);
    const int insert = row >= 0 ? row : (int) tracks.size();
    if (insert != dropInsertRow)
    {
        dropInsertRow = insert;
        repaint();
    }
}

void PlaylistPanel::itemDragExit (const SourceDetails&)
{
    dropInsertRow = -1;
    repaint();
}

void PlaylistPanel::itemDropped (const SourceDetails& details)
{
    dropInsertRow = -1;
    repaint();
    const auto description = details.description.toString();
    // With a filter on, rows do not stand for places in the full list, so there is no clear place
    // to move to.
    if (filterActive || ! description.startsWith (rowDragPrefix))
        return;
    const int n = (int) tracks.size();
    // Leading digits only; a sign, a gap or nothing reads as no row to move.
    const auto digits = description.substring (juce::String (rowDragPrefix).length()).initialSectionContainingOnly ("0123456789");
    // Nine digits at most always fit an int.
    if (digits.isEmpty() || digits.length() > 9)
        return;
    const int s = digits.getIntValue();
    if (s < 0 || s >= n)
        return;
    const int under = rowAt (details.localPosition);
    const int T = under >= 0 ? under : n;
    if (T == s)
        return;
    // T is a gap in the old list. Taking out an earlier row shifts that gap up by one: moving B
    // (1) to gap 4 in A B C D E gives t = 3 and A C D B E.
    const int t = s < T ? T - 1 : T;

    auto moved = std::move (tracks[(size_t) s]);
    tracks.erase (tracks.begin() + s);
    tracks.insert (tracks.begin() + t, std::move (moved));

    // Keeps currentIndex on the same track. In that move C goes from 2 to 1 and E stays at 4;
    // moving D (3) to gap 1 instead pushes B from 1 to 2. An index of -1 fits no case and stays.
    if (currentIndex == s)
        currentIndex = t;
    else if (s < T && currentIndex > s && currentIndex < T)
        --currentIndex;
    else if (T <= currentIndex && currentIndex < s)
        ++currentIndex;

    table.updateContent();
    table.selectRow (t);
    table.scrollToEnsureRowIsOnscreen (t);
    repaint();
}

void PlaylistPanel::paintDropLine (juce::Graphics& g)
{
    if (dropInsertRow < 0 || ! expanded)
        return;
    const auto accent = colourOf (vxm::look::palette.accent);
    const int scroll = table.getViewport() != nullptr ? table.getViewport()->getViewPositionY() : 0;
    // The reverse of rowAt: with rows of 30, a header of 28, no outline and a scroll of 60, gap 4
    // lies 28 + 120 - 60 = 88 below the table's top.
    const float y = (float) (table.getY() + table.getOutlineThickness() + table.getHeaderHeight()
                             + dropInsertRow * table.getRowHeight() - scroll);
    const float W = (float) getWidth();
    g.setColour (accent.withAlpha ((juce::uint8) 0x1f));
    g.fillRect (4.0f, y - 12.0f, W - 8.0f, 24.0f);
    g.setColour (accent);
    g.fillRect (4.0f, y - 2.0f, W - 8.0f, 4.0f);
    // Shrinks each channel's distance from 255 to make a paler core for the line: 0 becomes 73 and
    // 255 stays, so nothing overflows.
    auto lift = [] (juce::uint8 c) { return (juce::uint8) (255 - (int) ((255 - c) / 1.4)); };
    g.setColour (juce::Colour (lift (accent.getRed()), lift (accent.getGreen()), lift (accent.getBlue()), accent.getAlpha()));
    g.fillRect (4.0f, y - 1.0f, W - 8.0f, 2.0f);
    g.setColour (colourOf (0xffaaaaaa));
    juce::Path arrows;
    arrows.addTriangle (4.0f, y - 6.0f, 4.0f, y + 6.0f, 12.0f, y);
    arrows.addTriangle (W - 4.0f, y - 6.0f, W - 4.0f, y + 6.0f, W - 12.0f, y);
    g.fillPath (arrows);
}
