/*
 * Draws the track table and handles what is done on its rows: filtering, sorting, the context
 * menu, keys and reordering. The table speaks in row numbers while tracks is addressed by index,
 * and the two differ during a search, so painting and clicks go through trackForRow and the
 * filteredRows that rebuildFilteredRows fills. Code that reorders tracks must carry currentIndex
 * along: sorting finds it again by path, moving adjusts it with each swap. Painting has a normal
 * and a large style, chosen by bigRows, and takes a row's state from the flags in its entry, not
 * from the players.
 */
#include "panels/playlist/PlaylistPanel.h"

#include "look/Contrast.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"

#include <algorithm>
#include <numeric>

// The table: painting in both styles, the search filter, sorting, the row
// menu, the space bar and Move Up / Move Down.

namespace
{
// Ids start at 1 because the JUCE header does not accept 0 as a column id. They are not the order
// on screen: buildTable adds Status second.
enum Column { numberColumn = 1, nameColumn, bpmColumn, keyColumn, durationColumn, statusColumn };

using vxm::look::colourOf;

// The check mark as strokes: the embedded fonts have no U+2713.
void drawCheck (juce::Graphics& g, juce::Point<float> centre, float size)
{
    juce::Path tick;
    tick.startNewSubPath (centre.x - size * 0.5f, centre.y);
    tick.lineTo (centre.x - size * 0.15f, centre.y + size * 0.35f);
    tick.lineTo (centre.x + size * 0.5f, centre.y - size * 0.4f);
    g.strokePath (tick, juce::PathStrokeType (juce::jmax (1.5f, size * 0.18f), juce::PathStrokeType::curved,
                                              juce::PathStrokeType::rounded));
}

// The status of a row AUTO could not load.
const juce::String unplayableMark ("BAD");

// The search in rebuildFilteredRows uses this same text, so it matches what the row shows even for
// an entry without a name.
juce::String displayName (const PlaylistTrack& t)
{
    return t.name.isNotEmpty() ? t.name : juce::File (t.path).getFileNameWithoutExtension();
}
} // namespace

void PlaylistPanel::applyPaletteColours()
{
    const auto& p = vxm::look::palette;
    auto& header = table.getHeader();
    header.setColour (juce::TableHeaderComponent::backgroundColourId, colourOf (p.panel2));
    header.setColour (juce::TableHeaderComponent::textColourId, colourOf (p.text));
    header.setColour (juce::TableHeaderComponent::outlineColourId, colourOf (p.border));
    table.setColour (juce::ListBox::backgroundColourId, colourOf (p.bg));
    // While embedded, the outline colour is left as it stands, so a theme change does not bring
    // the border colour back.
    if (! embeddedInCompactPlayer)
        table.setColour (juce::ListBox::outlineColourId, colourOf (p.border));
    // The box stays dark on every theme, so its text must read on dark.
    const auto boxBackground = colourOf (0xff0e0e0c);
    searchBox.setColour (juce::TextEditor::textColourId,
                         vxm::look::readableOn (colourOf (p.text), boxBackground, vxm::look::bodyContrast,
                                                juce::Colour (0xffe8dcc8)));
    // In a JUCE text editor a new text colour applies to text entered later; what is already in
    // the box has to be recoloured separately.
    searchBox.applyColourToAllText (searchBox.findColour (juce::TextEditor::textColourId));
    searchBox.setColour (juce::TextEditor::outlineColourId, colourOf (p.border));
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, colourOf (p.accent));
    searchBox.setColour (juce::CaretComponent::caretColourId, colourOf (p.accent));
}

void PlaylistPanel::lookAndFeelChanged()
{
    applyPaletteColours();
    // The cast gives the braced list a single element type; with an AutoButton pointer among the
    // others the loop would not compile.
    for (auto* b : { &addFilesButton, &clearButton, &load1Button, &load2Button, &removeButton,
                     (juce::TextButton*) &autoButton, &saveButton, &loadButton, &fileMenuButton, &bigButton,
                     &nextTuneButton, &playNextButton, &s1Button, &rewindButton })
    {
        // These three keep the text colour they have been given while the panel sits in the
        // compact player.
        if (embeddedInCompactPlayer && (b == &addFilesButton || b == &saveButton || b == &loadButton))
            continue;
        auto text = colourOf (vxm::look::palette.text);
        // A dark body of its own keeps light text in a light theme.
        if (b->isColourSpecified (juce::TextButton::buttonColourId))
            text = vxm::look::readableOn (text, b->findColour (juce::TextButton::buttonColourId),
                                          vxm::look::bodyContrast, juce::Colour (0xffe8dcc8));
        b->setColour (juce::TextButton::textColourOffId, text);
    }
    repaint();
}

void PlaylistPanel::buildTable()
{
    const auto& p = vxm::look::palette;
    auto& header = table.getHeader();
    const int columnFlags = juce::TableHeaderComponent::defaultFlags;
    // The numbers are the starting width, then the smallest and the largest width the column may
    // take.
    header.addColumn ("#", numberColumn, 30, 30, 60, columnFlags);
    header.addColumn ("Status", statusColumn, 58, 46, 90, columnFlags);
    header.addColumn ("Name", nameColumn, 300, 100, 9999, columnFlags);
    header.addColumn ("BPM", bpmColumn, 56, 40, 120, columnFlags);
    header.addColumn ("Key", keyColumn, 50, 30, 100, columnFlags);
    header.addColumn ("Duration", durationColumn, 72, 50, 150, columnFlags);
    // JUCE's own stretching would resize the columns together; fitNameColumn gives the spare width
    // to Name alone.
    header.setStretchToFitActive (false);
    header.setColour (juce::TableHeaderComponent::backgroundColourId, colourOf (p.panel2));
    header.setColour (juce::TableHeaderComponent::textColourId, colourOf (p.text));
    header.setColour (juce::TableHeaderComponent::outlineColourId, colourOf (p.border));
    table.setModel (this);
    table.setMultipleSelectionEnabled (true);
    // Rows are selected on release, so a press that turns into a drag does not change the
    // selection first.
    table.setRowSelectedOnMouseDown (false);
    table.setRowHeight (30);
    table.setColour (juce::ListBox::backgroundColourId, colourOf (p.bg));
    restoreTableOutline();
    addAndMakeVisible (table);
}

void PlaylistPanel::restoreTableOutline()
{
    table.setOutlineThickness (1);
    table.setColour (juce::ListBox::outlineColourId, colourOf (vxm::look::palette.border));
}

void PlaylistPanel::resetColumnWidths()
{
    auto& header = table.getHeader();
    // Large rows need room for the played badge.
    const int number = bigRows ? 60 : 30;
    header.setColumnWidth (numberColumn, number);
    header.setColumnWidth (statusColumn, 58);
    header.setColumnWidth (bpmColumn, 56);
    header.setColumnWidth (keyColumn, 50);
    header.setColumnWidth (durationColumn, 72);
    // Comes last because it hands Name what the widths set above leave over.
    fitNameColumn();
}

void PlaylistPanel::fitNameColumn()
{
    auto& header = table.getHeader();
    // A hidden Name column has no width to fit, and the other columns keep theirs.
    if (! header.isColumnVisible (nameColumn))
        return;
    // The rows' width inside the outline, less the vertical scroll bar when
    // the rows need one: a column past it would be cut and scroll sideways.
    const int outline = table.getOutlineThickness();
    const int rowsHeight = getNumRows() * table.getRowHeight();
    const bool scrolls = rowsHeight > table.getHeight() - table.getHeaderHeight() - 2 * outline;
    const int room = table.getWidth() - 2 * outline - (scrolls ? table.getViewport()->getScrollBarThickness() : 0);
    const int others = header.getTotalWidth() - header.getColumnWidth (nameColumn);
    // With the normal widths the other columns take 30 + 58 + 56 + 50 + 72 = 266 px. A table 600
    // px wide with a 1 px outline and no scroll bar has room for 598, so Name gets 332. At 300 px
    // wide only 32 would be left; the minimum of 100 applies and the table scrolls sideways.
    header.setColumnWidth (nameColumn, juce::jmax (room - others, 100));
}

//==============================================================================
int PlaylistPanel::trackForRow (int row) const
{
    // Without a filter, row and index are the same number. With one, filteredRows of { 2, 7 }
    // turns row 1 into track 7. The range check at the end serves both cases, and also stops a
    // filtered index that points past a list that has become shorter.
    int index = row;
    if (filterActive)
    {
        if (row < 0 || row >= (int) filteredRows.size())
            return -1;
        index = filteredRows[(size_t) row];
    }
    return index >= 0 && index < (int) tracks.size() ? index : -1;
}

int PlaylistPanel::rowForTrack (int index) const
{
    if (index < 0 || index >= (int) tracks.size())
        return -1;
    if (! filterActive)
        return index;
    // The reverse of trackForRow: the position in filteredRows is the row. With { 2, 7 }, track 7
    // gives row 1 and track 3 gives -1.
    const auto found = std::find (filteredRows.begin(), filteredRows.end(), index);
    return found == filteredRows.end() ? -1 : (int) (found - filteredRows.begin());
}

int PlaylistPanel::getNumRows()
{
    return filterActive ? (int) filteredRows.size() : (int) tracks.size();
}

void PlaylistPanel::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    const int index = trackForRow (row);
    // JUCE may ask for rows beyond the last entry; trackForRow gives -1 for those and they stay
    // unpainted.
    if (width <= 0 || height <= 0 || index < 0)
        return;
    const auto& t = tracks[(size_t) index];
    if (bigRows)
    {
        paintRowLarge (g, t, width, height, selected);
        return;
    }
    const auto& p = vxm::look::palette;
    if (selected)
    {
        g.fillAll (colourOf (0xff808080));
    }
    else
    {
        if (t.deckPlaying)
        {
            g.fillAll (colourOf (0x993a0808));
            g.setColour (colourOf (0x99cc2020));
            g.drawRect (0, 0, width, height, 1);
        }
        else
        {
            // The stripe follows the track's index, not its row, so during a search tracks 1 and 3
            // can sit next to each other in the same shade. The status cell repeats this choice to
            // find its background; the two must stay alike.
            g.fillAll (colourOf (index % 2 == 1 ? p.panel2 : p.panel));
        }
        // The layers build on one another: the base fill, then this accent at 15 of 255, about 6
        // percent, then the tint of a played track. Filling the base later would cover them.
        // Selected rows skip the layers and show plain grey.
        if (t.onDeck)
            g.fillAll (colourOf (p.accent).withAlpha ((juce::uint8) 0x0f));
        if (t.played && ! t.deckPlaying)
            g.fillAll (colourOf (0x38000000));
    }
    g.setColour (colourOf (p.border).withAlpha ((juce::uint8) 0x4c));
    g.drawLine (0.0f, (float) height - 0.5f, (float) width, (float) height - 0.5f, 0.5f);
}

void PlaylistPanel::paintRowLarge (juce::Graphics& g, const PlaylistTrack& t, int width, int height, bool selected)
{
    // The first state that applies wins: selected, then playing, then played. Unlike the normal
    // style there are no stripes and no fill for a track that is merely on a deck.
    g.fillAll (colourOf (selected ? 0xffff9800 : t.deckPlaying ? 0xff3a0808 : t.played ? 0xff161310 : 0xff020604));
    g.setColour (colourOf (0xff2a2a2a));
    g.fillRect (0, height - 1, width, 1);
}

void PlaylistPanel::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected)
{
    const int index = trackForRow (row);
    if (index < 0)
        return;
    const auto& t = tracks[(size_t) index];
    if (bigRows)
    {
        paintCellLarge (g, t, index, column, width, height, selected);
        return;
    }
    const auto& p = vxm::look::palette;
    // The first state that applies wins, so a played track that is on a deck shows the accent and
    // not the dimmed text. The second ink, below, serves the tempo and key columns, whose colour
    // does not follow the deck or played state.
    const auto ink = selected ? colourOf (0xff111111)
                   : t.deckPlaying ? colourOf (0xffcc2020)
                   : t.onDeck ? colourOf (p.accent)
                   : t.played ? colourOf (p.textdim)
                              : colourOf (p.text);
    const auto plain = selected ? colourOf (0xff111111) : colourOf (p.text);

    switch (column)
    {
        case numberColumn:
            g.setFont (uiFont (13.0f, juce::Font::bold));
            if (t.deckPlaying)
            {
                g.setColour (colourOf (p.green));
                g.drawText (">", 0, 0, width, height, juce::Justification::centred);
            }
            else if (t.played)
            {
                g.setColour (colourOf (0xff666666));
                drawCheck (g, { width * 0.5f, height * 0.5f }, 9.0f);
            }
            else
            {
                g.setColour (ink);
                // Counts from the track's place in the list, so a search leaves gaps: tracks at
                // index 2 and 7 show 3 and 8, not 1 and 2.
                g.drawText (juce::String (index + 1), 0, 0, width, height, juce::Justification::centred);
            }
            break;
        case nameColumn:
        {
            // A played track loses its strike while it is playing again.
            const bool struck = t.played && ! t.deckPlaying;
            const auto font = uiFont (14.0f);
            g.setFont (font);
            g.setColour (selected ? colourOf (0xff111111)
                         : struck ? colourOf (p.textdim).withAlpha ((juce::uint8) 0x8c)
                                  : ink);
            const auto name = displayName (t);
            g.drawText (name, 4, 0, juce::jmax (width - 8, 1), height, juce::Justification::centredLeft, true);
            if (struck)
            {
                // The line is as long as the name, but ends with the text area when the name is
                // cut off: a 400 px name in a 300 px column is struck for 292 px.
                const float w = juce::jmin ((float) font.getStringWidthFloat (name), (float) (width - 8));
                g.setColour (colourOf (0xb2666666));
                g.drawLine (4.0f, height * 0.5f, 4.0f + w, height * 0.5f, 1.0f);
            }
            break;
        }
        case bpmColumn:
            g.setFont (uiFont (14.0f));
            g.setColour (plain);
            // Leaves a 10 px margin on the right; the jmax keeps the text area at least 1 px wide
            // in a very narrow column. The duration column does the same with 6 px.
            g.drawText (t.bpmText, 0, 0, juce::jmax (width, 11) - 10, height, juce::Justification::centredRight, true);
            break;
        case keyColumn:
            g.setFont (uiFont (14.0f));
            g.setColour (plain);
            g.drawText (t.keyText, 0, 0, width, height, juce::Justification::centred, true);
            break;
        case durationColumn:
            g.setFont (uiFont (13.0f));
            g.setColour (selected ? colourOf (0xff111111) : colourOf (p.textdim));
            g.drawText (t.durationText, 0, 0, juce::jmax (width, 7) - 6, height, juce::Justification::centredRight, true);
            break;
        case statusColumn:
        {
            // On no deck the cell stays empty unless the entry is marked unplayable. An entry that
            // is on a deck shows the deck even if that mark is set.
            if (t.deck < 0)
            {
                if (t.unplayable)
                {
                    // Must be the same stripe that paintRowBackground fills, because the red is
                    // adjusted to be legible against it.
                    const auto stripe = colourOf (index % 2 == 1 ? p.panel2 : p.panel);
                    g.setColour (selected ? colourOf (0xff111111)
                                          : vxm::look::liftedOn (colourOf (p.red), stripe, vxm::look::captionContrast,
                                                                 colourOf (p.text)));
                    g.setFont (sans (12.0f, true));
                    g.drawText (unplayableMark, 6, 0, juce::jmax (width - 6, 5) - 4, height,
                                juce::Justification::centredLeft, false);
                }
                break;
            }
            const auto colour = selected ? colourOf (0xff111111)
                              : t.deckPlaying ? colourOf (0xff33dd77)
                              : t.pausedOnDeck ? colourOf (0xffff9800)
                                               : colourOf (0xffffd24a);
            g.setColour (colour);
            const float c = height * 0.5f;
            // The deck text starts here when there is no symbol. A playing triangle or the two
            // pause bars push it to 20, so it does not run into them; a deck that is loaded but
            // neither playing nor paused shows the text alone.
            int x = 6;
            if (t.deckPlaying)
            {
                juce::Path tri;
                tri.addTriangle (6.0f, c - 5.0f, 6.0f, c + 5.0f, 15.0f, c);
                g.fillPath (tri);
                x = 20;
            }
            else if (t.pausedOnDeck)
            {
                g.fillRect (6.0f, c - 5.0f, 3.0f, 10.0f);
                g.fillRect (11.0f, c - 5.0f, 3.0f, 10.0f);
                x = 20;
            }
            g.setFont (uiFont (12.0f, juce::Font::bold));
            g.drawText (t.deck == 0 ? "D1" : "D2", x, 0, juce::jmax (width - x, 5) - 4, height,
                        juce::Justification::centredLeft, false);
            break;
        }
        default:
            break;
    }
}

void PlaylistPanel::paintCellLarge (juce::Graphics& g, const PlaylistTrack& t, int index, int column, int width,
                                    int height, bool selected)
{
    // Playing is told apart even on a selected row here, whereas the normal style gives selected
    // rows one ink. This is the default colour; the badge, duration and status cells set their
    // own.
    const auto ink = selected ? colourOf (t.deckPlaying ? 0xffff2222 : 0xff0a0a0a)
                   : colourOf (t.deckPlaying ? 0xffff3333 : t.onDeck ? 0xffffd24a : t.played ? 0xffaaaaaa : 0xff44ee88);
    g.setColour (ink);
    switch (column)
    {
        case numberColumn:
            if (t.played && ! t.deckPlaying)
            {
                // 20 px high and centred in the row, with 2 px free at either side: the 60 px
                // column that resetColumnWidths sets for large rows gives a badge of 56 px.
                const juce::Rectangle<float> badge (2.0f, height * 0.5f - 10.0f, (float) width - 4.0f, 20.0f);
                g.setColour (colourOf (selected ? 0xff6a5a20 : 0xff3a2e08));
                g.fillRoundedRectangle (badge, 3.0f);
                g.setColour (colourOf (selected ? 0xff0a0a0a : 0xffff9800));
                const auto font = uiFont (12.0f, juce::Font::bold);
                g.setFont (font);
                const float textW = font.getStringWidthFloat ("PLYD");
                // Centres mark and text as one group. With a text 30 px wide the group is 42 px
                // and starts 21 px left of the badge's centre. The mark, 8 px wide around left +
                // 4, fills the first 8 px, and 4 px of gap remain before the text at left + 12.
                const float left = badge.getCentreX() - (textW + 12.0f) * 0.5f;
                drawCheck (g, { left + 4.0f, badge.getCentreY() }, 8.0f);
                g.drawText ("PLYD", juce::Rectangle<float> (left + 12.0f, badge.getY(), textW + 2.0f, badge.getHeight()),
                            juce::Justification::centredLeft, false);
            }
            else
            {
                g.setFont (uiFont (24.0f, juce::Font::bold));
                g.drawText (t.deckPlaying ? ">" : juce::String (index + 1), 0, 0, width, height,
                            juce::Justification::centred, true);
            }
            break;
        case nameColumn:
            g.setFont (uiFont (30.0f, juce::Font::bold));
            // Margins of 10 px on the left and 6 px on the right; a column of 17 px or less still
            // gets a text area 1 px wide.
            g.drawText (displayName (t), 10, 0, juce::jmax (width, 17) - 16, height, juce::Justification::centredLeft, true);
            break;
        case bpmColumn:
        case keyColumn:
            g.setFont (uiFont (26.0f, juce::Font::bold));
            g.drawText (column == bpmColumn ? t.bpmText : t.keyText, 0, 0, width, height, juce::Justification::centred, true);
            break;
        case durationColumn:
            g.setFont (uiFont (24.0f));
            g.setColour (colourOf (selected ? 0xff2a2a2a : 0xffb0b0b0));
            g.drawText (t.durationText, 0, 0, juce::jmax (width, 11) - 10, height, juce::Justification::centredRight, true);
            break;
        case statusColumn:
        {
            if (t.deck < 0)
            {
                if (t.unplayable)
                {
                    g.setColour (colourOf (selected ? 0xff0a0a0a : 0xffff4444));
                    g.setFont (sans (20.0f, true));
                    g.drawText (unplayableMark, 8, 0, juce::jmax (width - 8, 5) - 4, height,
                                juce::Justification::centredLeft, false);
                }
                break;
            }
            g.setColour (colourOf (t.deckPlaying ? 0xff44ff66 : t.pausedOnDeck ? 0xffff9800 : 0xffffd24a));
            const float c = height * 0.5f;
            // The same scheme as in the normal style with larger symbols: the text moves from 8 to
            // 28 to clear a triangle that ends at 21 or bars that end at 19.
            int x = 8;
            if (t.deckPlaying)
            {
                juce::Path tri;
                tri.addTriangle (8.0f, c - 8.0f, 8.0f, c + 8.0f, 21.0f, c);
                g.fillPath (tri);
                x = 28;
            }
            else if (t.pausedOnDeck)
            {
                g.fillRect (8.0f, c - 8.0f, 4.0f, 16.0f);
                g.fillRect (15.0f, c - 8.0f, 4.0f, 16.0f);
                x = 28;
            }
            g.setFont (uiFont (20.0f, juce::Font::bold));
            g.drawText (t.deck == 0 ? "D1" : "D2", x, 0, juce::jmax (width - x, 5) - 4, height,
                        juce::Justification::centredLeft, false);
            break;
        }
        default:
            break;
    }
}

//==============================================================================
void PlaylistPanel::rebuildFilteredRows()
{
    // Reads the search box afresh, so callers need not pass the text. Trimming makes a box with
    // nothing but spaces count as no search, and the rows then equal the list again.
    filterText = searchBox.getText().trim();
    filterActive = filterText.isNotEmpty();
    filteredRows.clear();
    if (filterActive)
    {
        // Lower-casing both sides makes the search ignore case. Matches are collected in list
        // order, so the rows keep the order of the tracks.
        const auto pattern = filterText.toLowerCase();
        for (size_t i = 0; i < tracks.size(); ++i)
            if (displayName (tracks[i]).toLowerCase().contains (pattern))
                filteredRows.push_back ((int) i);
    }
    table.updateContent();
    // Fewer or more rows may take the scroll bar away or bring it.
    if (expanded && ! embeddedInCompactPlayer)
        fitNameColumn();
    table.repaint();
}

// Reorders the tracks themselves and not just their display, so the playing order changes with it
// and the previous order is not kept.
void PlaylistPanel::sortOrderChanged (int columnId, bool forwards)
{
    const size_t n = tracks.size();
    if (n < 2)
        return;
    // currentIndex is a position and means nothing once the entries move, so the path is
    // remembered and looked up again afterwards.
    const juce::String currentPath = currentIndex >= 0 && currentIndex < (int) n ? tracks[(size_t) currentIndex].path
                                                                                 : juce::String();
    // Indices are sorted in place of the entries, which then move once at the end. The comparison
    // reads tracks, so the list has to stay untouched while the sort runs.
    std::vector<size_t> order (n);
    std::iota (order.begin(), order.end(), (size_t) 0);
    auto before = [&] (size_t ai, size_t bi)
    {
        const auto& a = tracks[ai];
        const auto& b = tracks[bi];
        switch (columnId)
        {
            case nameColumn:
            {
                const int c = a.name.compareIgnoreCase (b.name);
                // Descending uses the opposite strict comparison, not the negation of ascending:
                // equal entries must compare false both ways for std::stable_sort, and thereby
                // keep their present order in either direction.
                return forwards ? c < 0 : c > 0;
            }
            case bpmColumn: return forwards ? a.bpm < b.bpm : a.bpm > b.bpm;
            case keyColumn: return forwards ? a.keyIndex < b.keyIndex : a.keyIndex > b.keyIndex;
            case durationColumn:
                return forwards ? a.durationSeconds < b.durationSeconds : a.durationSeconds > b.durationSeconds;
            // The number and status columns have no sort key. No entry comes before another, and
            // the stable sort leaves the list as it is.
            default: return false;
        }
    };
    std::stable_sort (order.begin(), order.end(), before);

    std::vector<PlaylistTrack> sorted;
    sorted.reserve (n);
    // Each index occurs once in order, so no entry is moved from twice.
    for (auto i : order)
        sorted.push_back (std::move (tracks[i]));
    tracks = std::move (sorted);

    // Paths are the entries' identity and are compared exactly.
    currentIndex = currentPath.isEmpty() ? -1 : indexOfPath (currentPath);
    table.updateContent();
    // The filtered rows still hold the old positions and would show the wrong tracks.
    if (filterActive)
        rebuildFilteredRows();
    table.repaint();
    repaint();
}

//==============================================================================
juce::PopupMenu PlaylistPanel::buildRowMenu (int s) const
{
    const auto selected = table.getSelectedRows();
    // Both ends of the selection as row numbers; they decide whether there is room to move up or
    // down.
    const int first = selected.isEmpty() ? -1 : selected[0];
    const int last = selected.isEmpty() ? -1 : selected[selected.size() - 1];
    const int rows = filterActive ? (int) filteredRows.size() : (int) tracks.size();

    juce::PopupMenu menu;
    // Loading and previewing work on a single track, so they are left out when several rows are
    // selected.
    if (s <= 1)
    {
        menu.addItem (1, "Load to Deck 1");
        menu.addItem (2, "Load to Deck 2");
        menu.addSeparator();
        menu.addItem (4, "Cue Preview");
        menu.addSeparator();
    }
    // Neighbouring rows need not be neighbours in the list during a search, so moving is switched
    // off then; moveSelectedTracks refuses it as well. With five rows and rows 0 and 3 selected,
    // Move Up is greyed out and Move Down is offered.
    menu.addItem (5, "Move Up", s >= 1 && first > 0 && ! filterActive);
    menu.addItem (6, "Move Down", s >= 1 && last >= 0 && last < rows - 1 && ! filterActive);
    menu.addSeparator();
    menu.addItem (3, s < 2 ? juce::String ("Remove") : "Remove " + juce::String (s) + " tracks");
    menu.addSeparator();
    menu.addItem (7, "Add Files...");
    menu.addItem (8, "Clear Playlist", ! tracks.empty());
    return menu;
}

void PlaylistPanel::rowMenuChosen (int id, int track)
{
    // The menu answers later, and the list may have become shorter by then, so the index is
    // checked again. The ids must match those in buildRowMenu; 0, for a menu closed without a
    // choice, falls through to the default. Remove and the two moves work on the table's selection
    // instead of this index.
    const bool valid = track >= 0 && track < (int) tracks.size();
    switch (id)
    {
        case 1: if (valid) loadToDeck (track, 0, false); break;
        case 2: if (valid) loadToDeck (track, 1, false); break;
        case 3: removeSelectedTracks(); break;
        case 4:
            if (valid && onCuePreview)
            {
                onCuePreview (juce::File (tracks[(size_t) track].path), true);
                // Set without a notification, so the button shows the preview without its own
                // click handling starting a second action.
                cueButton.setToggleState (true, juce::dontSendNotification);
            }
            break;
        case 5: moveSelectedTracks (-1); break;
        case 6: moveSelectedTracks (1); break;
        case 7: chooseFilesToAdd(); break;
        case 8: clearTracks(); break;
        default: break;
    }
}

void PlaylistPanel::cellClicked (int row, int, const juce::MouseEvent& e)
{
    if (! (e.mods.isPopupMenu() || e.mods.isCtrlDown()))
        return;
    if (row < 0 || row >= getNumRows())
        return;
    const int track = trackForRow (row);
    if (track < 0)
        return;
    // A click on a row outside the selection makes that row the selection. Inside it, the
    // selection stays, so the menu can act on several tracks.
    if (! table.isRowSelected (row))
    {
        table.selectRow (row);
        table.scrollToEnsureRowIsOnscreen (row);
    }
    // The menu's answer comes after this method has returned, and the panel may be gone by then;
    // the safe pointer is null in that case.
    juce::Component::SafePointer<PlaylistPanel> safe (this);
    buildRowMenu (table.getNumSelectedRows()).showMenuAsync (juce::PopupMenu::Options(), [safe, track] (int id)
    {
        if (safe != nullptr)
            safe->rowMenuChosen (id, track);
    });
}

void PlaylistPanel::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    const int index = trackForRow (row);
    if (index < 0)
        return;
    // A callback, when set, replaces the default action on deck 1 completely.
    if (onRowDoubleClicked)
    {
        onRowDoubleClicked (juce::File (tracks[(size_t) index].path));
        return;
    }
    loadToDeck (index, 0, false);
    if (onPlayDeck1)
        onPlayDeck1();
    else
        deck1.play();
}

void PlaylistPanel::deleteKeyPressed (int)
{
    // Ignores the row passed in: the whole selection is removed.
    removeSelectedTracks();
}

//==============================================================================
bool PlaylistPanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Space with a modifier and other keys return false, so JUCE can offer them to the parent
    // components.
    if (key.getKeyCode() != juce::KeyPress::spaceKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown()
        || mods.isCommandDown())
        return false;
    spacePressed();
    return true;
}

void PlaylistPanel::spacePressed()
{
    const bool p1 = deck1.isPlaying(), p2 = deck2.isPlaying();
    if (p1 || p2)
    {
        // Remembers which deck the next press starts again. If both are playing, both stop and
        // deck 1 is remembered; deck 2 is remembered when it was playing alone.
        if (p1)
        {
            lastPausedDeck = 0;
            if (onStopDeck1) onStopDeck1(); else deck1.stop();
        }
        else
        {
            lastPausedDeck = 1;
        }
        if (p2)
        {
            if (onStopDeck2) onStopDeck2(); else deck2.stop();
        }
        return;
    }
    // With both decks silent, the first that applies is started: the deck last paused here, the
    // deck of the current track, or the first selected track, loaded to deck 1.
    if (lastPausedDeck == 1)
        deck2.play();
    else if (lastPausedDeck == 0)
        deck1.play();
    else if (currentIndex >= 0)
        (currentDeck != 0 ? deck2 : deck1).play();
    else if (table.getNumSelectedRows() > 0)
    {
        const int index = trackForRow (table.getSelectedRow (0));
        if (index >= 0)
            loadToDeck (index, 0, true);
    }
}

void PlaylistPanel::moveSelectedTracks (int delta)
{
    if (filterActive || (delta != -1 && delta != 1) || table.getNumSelectedRows() == 0)
        return;
    std::vector<int> selected;
    const auto rows = table.getSelectedRows();
    // Rows can be used as track indices here because the check above rules out an active search.
    for (int k = 0; k < rows.size(); ++k)
        if (rows[k] >= 0 && rows[k] < (int) tracks.size())
            selected.push_back (rows[k]);
    if (selected.empty())
        return;
    std::sort (selected.begin(), selected.end());
    const int n = (int) tracks.size();

    // Swaps two neighbours and lets currentIndex follow its track, whether that is the selected
    // one or the one it trades places with.
    auto swapAt = [this] (int i, int j)
    {
        std::swap (tracks[(size_t) i], tracks[(size_t) j]);
        if (currentIndex == i)
            currentIndex = j;
        else if (currentIndex == j)
            currentIndex = i;
    };
    if (delta < 0)
    {
        // If the topmost selected track cannot go up, nothing moves, so the selected tracks keep
        // their distances from one another.
        if (selected.front() <= 0)
            return;
        // Upwards works from the top. Moving 2 and 3 in A B C D gives A C B D, then A C D B: both
        // selected tracks rise by one and B ends up below them.
        for (int i : selected)
            swapAt (i, i - 1);
    }
    else
    {
        if (selected.back() >= n - 1)
            return;
        // Downwards has to work from the bottom. Moving 1 and 2 in A B C D gives A B D C, then A D
        // B C. From the top, the first swap would put B at index 2 and the second would carry it
        // on to 3, leaving C behind.
        for (auto it = selected.rbegin(); it != selected.rend(); ++it)
            swapAt (*it, *it + 1);
    }
    juce::SparseSet<int> moved;
    // The end of a range is exclusive: index 3 moved down gives { 4, 5 }, which is row 4 alone.
    for (int i : selected)
        moved.addRange ({ i + delta, i + delta + 1 });
    table.updateContent();
    // The selection travels with the tracks, so choosing the same move again carries the same
    // tracks further.
    table.setSelectedRows (moved, juce::sendNotification);
    table.repaint();
    repaint();
}
