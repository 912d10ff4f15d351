/*
 * Places the main window's controls and panels, and paints what the window draws itself:
 * background, header and the overlays above its children. resized() runs layOut(), which sizes the
 * header from measured captions, has fitRowsBesideDecks() close or hide rows until the decks fit,
 * and then stacks decks, playlist and rows. sectionExpanded and rowStripShown hold the result of
 * that fit, and rowHeight() and rowsHeight() are computed from them, so heights are read only
 * after it. Painting takes the frames from the buttons' current bounds and the logo from the same
 * computeLayout() that places its link, so both follow the layout.
 */
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"
#include "look/WaveformLogo.h"
#include "main/MainComponent.h"
#include "panels/compact/CompactPlayerComponent.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int headerHeightMax = 52;
// Height beyond this goes to the playlist, not to the decks.
constexpr int deckHeightMax = 395;
// Pixels that must be left under the decks and their gap for the playlist to be shown at all.
constexpr int playlistMinRest = 60;

// The rows below the decks, [0] delay and reverb, [1] EQ, [2] siren, [3]
// crossover: their heights open and closed, and the gap between two.
constexpr std::array<int, 4> rowOpenLayoutHeight { 170, 220, 240, 140 };
constexpr int rowClosedLayoutHeight = 40, rowGap = 4;
// Closed rows whose strips make room for an open one, in turn. The EQ's
// strip, the top row, stays longest: the playlist's "^" keeps to the top of
// the rows, over the EQ's free right end.
constexpr std::array<int, 4> stripGiveWayOrder { 0, 2, 3, 1 };

using vxm::look::withAlpha;
using vxm::look::withAlphaByte;

// The bundled face through our look-and-feel, so caption widths never depend
// on the fonts a machine has installed.
juce::Font pinnedFont (juce::LookAndFeel& lf, const juce::String& name, float height, int style)
{
    const juce::Font request (name, height, style);
    // A Font made from a typeface starts at JUCE's default height, so the wanted one is applied
    // again. Without a typeface the plain request is used.
    if (auto face = lf.getTypefaceForFont (request))
        return juce::Font (face).withHeight (height);
    return request;
}
} // namespace

juce::Image MainComponent::makeHeaderLogo()
{
    // The record from the landed logo in the icon area, the name in the
    // wordmark area; white on transparent, tinted when painted.
    juce::Image image (juce::Image::ARGB, 1000, 400, true);
    juce::Graphics g (image);
    // These areas must agree with the fractions in computeLayout, which cuts the same two parts
    // out again: 1000 * 0.0851 gives x 85, and 400 * 0.561 gives height 224.
    const juce::Rectangle<float> icon (85.0f, 80.0f, 295.0f, 224.0f), wordmark (474.0f, 133.0f, 479.0f, 133.0f);
    const auto record = vxm::look::decodeLogo();
    if (record.isValid())
        g.drawImage (record, icon, juce::RectanglePlacement::centred);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ("Helvetica Neue", 118.0f, juce::Font::bold).withExtraKerningFactor (0.06f));
    g.drawFittedText ("VEXMOOR", wordmark.toNearestInt(), juce::Justification::centredLeft, 1, 0.6f);
    return image;
}

// Turns an image into two source cut-outs and their places in the header. A 1000 x 400 image gives
// an icon of 295 x 224 drawn 36 x 28 at x 16, and a wordmark of 479 x 133 drawn 115 x 32 at x 60,
// so the bounds end at x 175. An invalid image leaves valid false, which callers test before using
// the rest.
MainComponent::LogoLayout MainComponent::computeLayout (const juce::Image& logo)
{
    LogoLayout l;
    if (! logo.isValid())
        return l;

    const int iw = logo.getWidth(), ih = logo.getHeight();
    l.iconSource = { (int) (iw * 0.0851), (int) (ih * 0.202), (int) (iw * 0.295), (int) (ih * 0.561) };
    l.wordmarkSource = { (int) (iw * 0.4743), (int) (ih * 0.334), (int) (iw * 0.4792), (int) (ih * 0.334) };

    // A height below 1 would divide by zero in the scaling, so it counts as 1.
    const int d1 = l.iconSource.getHeight() < 2 ? 1 : l.iconSource.getHeight();
    l.iconDest = { 16, 12, l.iconSource.getWidth() * 28 / d1, 28 };
    const int d2 = l.wordmarkSource.getHeight() < 2 ? 1 : l.wordmarkSource.getHeight();
    l.wordmarkDest = { l.iconDest.getWidth() + 24, 10, l.wordmarkSource.getWidth() * 32 / d2, 32 };

    if (l.wordmarkDest.getWidth() <= 0 || l.wordmarkDest.getHeight() <= 0)
        l.bounds = l.iconDest;
    else if (l.iconDest.getWidth() <= 0)
        l.bounds = l.wordmarkDest;
    else
        l.bounds = l.iconDest.getUnion (l.wordmarkDest);
    l.valid = true;
    return l;
}

std::array<juce::Rectangle<float>, 4> MainComponent::headerFrames() const
{
    // A group's frame spans the members that are shown, so a group whose
    // buttons wait for their actions leaves no empty frame.
    auto groupFrame = [] (std::initializer_list<const juce::Component*> members)
    {
        // First and last go by the order of the list, not by position, so each group must be
        // listed from left to right as layOut places it.
        const juce::Component *first = nullptr, *last = nullptr;
        for (auto* c : members)
            if (c->isVisible() && c->getWidth() > 0)
            {
                if (first == nullptr)
                    first = c;
                last = c;
            }
        // A member at x 0 or less has not been given a place in the header, so its group gets no
        // frame.
        if (first == nullptr || first->getX() <= 0)
            return juce::Rectangle<float>();
        const int span = last->getRight() - first->getX();
        if (span <= 0)
            return juce::Rectangle<float>();
        // The frame reaches 5 px beyond the buttons on each side. In a full 52 px header the
        // buttons span y 15 to 37, which leaves 6 px above and below inside the frame's 9 to 43.
        return juce::Rectangle<float> ((float) first->getX() - 5.0f, 9.0f, (float) span + 10.0f, 34.0f);
    };
    std::array<juce::Rectangle<float>, 4> frames {
        groupFrame ({ &settingsButton, &midiLearnButton, &keyAssignButton, &micButton, &lineButton }),
        groupFrame ({ &oneDeckButton, &twoDecksButton, &playlistButton, &masterButton }),
        groupFrame ({ &recButton, &recTimeLabel, &sessionButton }),
        {}
    };
    // RADIO's frame keeps its own index because paintHeader draws it differently from the first
    // three.
    if (radioButton.isVisible() && radioButton.getWidth() > 0)
        frames[3] = { (float) radioButton.getX() - 5.0f, 9.0f, (float) radioButton.getWidth() + 10.0f, 34.0f };
    return frames;
}

void MainComponent::resized()
{
    // The frames are painted by this component, not by the buttons: wherever
    // the layout moves one, its old and its new place are drawn again.
    const auto before = headerFrames();
    layOut();
    const auto after = headerFrames();
    // The outline is stroked along the frame's edge and so reaches slightly outside it; the extra
    // pixel covers that.
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i])
            for (const auto& frame : { before[i], after[i] })
                if (! frame.isEmpty())
                    repaint (frame.getSmallestIntegerContainer().expanded (1));
}

void MainComponent::layOut()
{
    const int W = getWidth(), H = getHeight();

    const auto logo = computeLayout (logoImage);
    // Empty bounds take the link out of reach where no logo is laid out.
    logoLink.setBounds (logo.valid && ! compactMode ? logo.bounds : juce::Rectangle<int>());

    // The compact player covers everything; nothing else is laid out.
    if (compactMode && compactPlayer != nullptr)
    {
        compactPlayer->setBounds (getLocalBounds());
        return;
    }

    // Header metrics.
    const int hh = juce::jmin (H, headerHeightMax);
    // The limits keep each part from going negative in a tiny window. From 52 px of height up, bh
    // is 30, and the buttons start at y 15 and are 22 high.
    const int pt = juce::jmin (H, 11);
    const int pb = juce::jmin (hh - pt, 11);
    const int bh = hh - pt - pb;
    const int by = pt + 4, bhh = juce::jmax (bh, 8) - 8;
    const int lm = juce::jmin (W, 14);
    const int rm = juce::jmin (W - lm, 14);
    int ls = juce::jmin (W - lm - rm, 200);

    const auto captionFont = pinnedFont (lookAndFeel, "Helvetica Neue",
                                         juce::jlimit (9.0f, 12.0f, 0.55f * (float) bh), juce::Font::bold);
    auto cw = [&] (const juce::String& text) { return (int) captionFont.getStringWidthFloat (text) + 24; };
    const int settingsW = cw ("SETTINGS"), micW = cw ("MIC"), lineW = cw ("LINE");

    const bool timeShown = recTimeLabel.isVisible() && recTimeLabel.getText().isNotEmpty();
    // Width of the last group: REC, the time and SESSION end at 106 + 70 = 176, or at 51 + 70 =
    // 121 without the time.
    const int tail = timeShown ? 176 : 121;
    int radioW = 100;
    // The width left over is shared by four gaps: before each of the three groups and before
    // RADIO. The 465 is the fixed part of the first two groups, 182 around the measured captions
    // plus 283, so it must change with the offsets used below.
    auto gapFor = [&] { return (W - rm - radioW - (lm + ls) - (settingsW + micW + lineW) - 465 - tail) / 4; };
    // Below 10 px the groups' frames would run into each other: on a narrow
    // window the room beside the wordmark goes first, then RADIO narrows.
    if (const int short10 = 10 - gapFor(); short10 > 0 && logo.valid)
        ls = juce::jmin (ls, juce::jmax (logo.bounds.getRight() + 10 - lm, ls - 4 * short10));
    // Each missing pixel per gap costs four in total. With a gap of 4 the step above cuts ls from
    // 200 to 176, which brings the gap to 10 and leaves RADIO alone; only if that step runs into
    // the wordmark does RADIO shrink, down to 80.
    if (const int short10 = 10 - gapFor(); short10 > 0)
        radioW = juce::jmax (80, radioW - 4 * short10);
    const int radioX = W - rm - radioW;
    const int g = juce::jmax (10, gapFor());

    auto place = [&] (juce::Component& c, int x, int w) { c.setBounds (x, by, w, bhh); };
    const int x0 = lm + ls + g;
    place (settingsButton, x0, settingsW);
    const int s = x0 + settingsW;
    place (midiLearnButton, s + 5, 78);
    place (keyAssignButton, s + 88, 84);
    place (micButton, s + 177, micW);
    place (lineButton, s + micW + 182, lineW);
    const int a = lineButton.getRight() + g;
    place (oneDeckButton, a, 60);
    place (twoDecksButton, a + 65, 68);
    place (playlistButton, a + 138, 68);
    place (masterButton, a + 211, 72);
    const int r = a + 283 + g;
    place (recButton, r, 46);
    if (timeShown)
    {
        place (recTimeLabel, r + 49, 52);
        place (sessionButton, r + 106, 70);
    }
    else
    {
        // The unshown label still gets its place, which overlaps SESSION's. Once the time is to
        // show, the header must be laid out again so that SESSION moves right.
        recTimeLabel.setBounds (r + 49, by, 52, bhh);
        place (sessionButton, r + 51, 70);
    }
    place (radioButton, radioX, radioW);

    // Reached through menus and drawers: no place in the header.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &audioSetupButton, &themeButton, &initButton, &cueDeviceButton, &extInButton, &vinylStopButton,
             &cueModeCombo })
        c->setBounds ({});

    // Body.
    const int bw = juce::jmax (W, 16) - 16;
    const int bhb = juce::jmax (H - hh, 16) - 16;
    const int y0 = hh + 8;

    // Has to come before the heights are read, because it may close rows or hide their strips.
    fitRowsBesideDecks (bhb);
    // The rows stand at the bottom and the decks get what is above. In an 800 px window bhb is
    // 732; four closed strips take 4 * 40 + 3 * 4 = 172, leaving 560, so the rows run from y 620
    // to 792.
    const int sections = juce::jmin (bhb, rowsHeight());
    const int deckArea = bhb - sections;

    int y = y0 + deckArea;
    int remaining = sections;
    // Hands out the next row from the top down and moves y past it and its gap. Heights are cut to
    // what remains, so rows that no longer fit come out shorter or empty.
    auto takeRow = [&] (int row)
    {
        // A closed row whose strip gave way takes no room and no gap.
        const int height = rowHeight (row);
        if (height == 0)
            return std::pair<int, int> { y, 0 };
        const int h = juce::jmin (remaining, height);
        const int top = y;
        remaining -= h;
        y += h;
        const int gap = juce::jmin (remaining, rowGap);
        remaining -= gap;
        y += gap;
        return std::pair<int, int> { top, h };
    };
    auto placeRow = [] (juce::Component& panel, int x, int width, std::pair<int, int> row)
    {
        panel.setBounds (row.second > 0 ? juce::Rectangle<int> (x, row.first, width, row.second) : juce::Rectangle<int>());
    };

    // The calls must follow the order on screen, which is not the index order, since each one
    // moves y for the next.
    placeRow (*eqPanel, 8, bw, takeRow (1));
    placeRow (*sirenPanel, 8, bw, takeRow (2));
    // Taken once for both panels, because they share a row; a second call would use up another
    // row's height.
    const auto fxRow = takeRow (0);
    // An odd width stays covered: with bw 1001 the delay gets 498 from x 8 and the reverb 501 from
    // x 508, so 2 px lie between them and the right edge is still 1009.
    placeRow (*delayPanel, 8, juce::jmax (bw / 2, 2) - 2, fxRow);
    placeRow (*reverbPanel, 8 + bw / 2, bw - bw / 2, fxRow);
    placeRow (*crossoverPanel, 8, bw, takeRow (3));

    // Decks, then the playlist's rest.
    const int deckH = juce::jmin (deckArea, deckHeightMax);
    deckContainer->setBounds (8, y0, bw, deckH);
    int rest = deckArea - deckH;
    const int gap = juce::jmin (rest, 4);
    rest -= gap;
    const int playlistTop = y0 + deckH + gap;

    // With less than its minimum rest the playlist is hidden.
    const bool inDrawer = playlistInDrawer;
    if (playlistPanel != nullptr && ! inDrawer)
    {
        if (rest >= playlistMinRest)
        {
            // Too short for its list, it takes its collapsed form.
            const bool list = playlistPanel->expanded && rest >= playlistPanel->smallestListHeight();
            playlistPanel->setBounds (8, playlistTop, bw, list ? rest : 32);
            playlistPanel->setVisible (true);
        }
        else
        {
            // The 32 px collapsed form would fit in less than the minimum, but below it the panel
            // is taken away altogether.
            playlistPanel->setBounds ({});
            playlistPanel->setVisible (false);
        }
    }
    const juce::String caption = inDrawer ? "v" : "^";
    // Its right edge lies 12 px from the window's edge while the playlist is in the drawer, and 40
    // px when it sits inside the playlist's top line.
    popOutButton.setBounds (juce::jmax (W, 16) - (inDrawer ? 38 : 66), playlistTop + 2, 26, 26);
    if (popOutButton.getButtonText() != caption)
    {
        popOutButton.setButtonText (caption);
        popOutButton.repaint();
    }
    // It overlaps the panels beneath it, so it has to lie in front to be seen and clicked; false
    // leaves the keyboard focus where it is.
    popOutButton.toFront (false);
}

// An open row counts with its open height whatever rowStripShown says; 0 means a closed row whose
// strip is hidden.
int MainComponent::rowHeight (int row) const
{
    const auto r = (size_t) row;
    return sectionExpanded[r] ? rowOpenLayoutHeight[r] : rowStripShown[r] ? rowClosedLayoutHeight : 0;
}

int MainComponent::rowsHeight() const
{
    int sum = 0, shown = 0;
    for (int row = 0; row < 4; ++row)
        if (const int h = rowHeight (row); h > 0)
        {
            sum += h;
            ++shown;
        }
    // Gaps count only between shown rows: one open EQ and three strips give 220 + 120 + 12 = 352.
    // With no row shown the limit keeps the sum at 0 instead of -4.
    return sum + rowGap * juce::jmax (0, shown - 1);
}

void MainComponent::fitRowsBesideDecks (int bodyHeight)
{
    // The decks keep the height they need to be drawn whole. Where the rows
    // leave them less (a short window, or one made smaller after rows were
    // opened), the rows give way: other open rows close, as opening a row
    // that does not fit closes them; then closed rows' strips make room for
    // the open one until it is closed; last, on a window too short even for
    // that, the open row closes too.
    rowStripShown.fill (true);
    // All strips were just brought back, so a window made taller regains them. Rows closed by an
    // earlier fit are not reopened here.
    const int decks = DeckContainer::smallestHeight();
    // Measured anew at each call, so every step below sees what the previous one freed and the
    // loops stop changing rows once the decks fit.
    auto fits = [&] { return bodyHeight - rowsHeight() >= decks; };
    auto openRows = [this] { return (int) std::count (sectionExpanded.begin(), sectionExpanded.end(), true); };

    // The row opened last is spared, and one row stays open. If the decks needed 300 of a 700 px
    // body with EQ and siren open, the rows would take 552; closing the EQ brings them to 372 and
    // leaves 328, so the siren stays open.
    for (int row : { 1, 2, 0, 3 })
        if (! fits() && sectionExpanded[(size_t) row] && row != lastOpenedRow && openRows() > 1)
            setRowOpen (row, false);
    // Each hidden strip frees 44 px, its own 40 and a gap, as long as another row is still shown.
    for (int row : stripGiveWayOrder)
        if (! fits() && ! sectionExpanded[(size_t) row])
            rowStripShown[(size_t) row] = false;
    if (fits())
        return;

    for (int row = 0; row < 4; ++row)
        if (sectionExpanded[(size_t) row])
            setRowOpen (row, false);
    // The strips were hidden for the sake of a row that is now closed, so they all return and are
    // hidden again only as far as still needed.
    rowStripShown.fill (true);
    for (int row : stripGiveWayOrder)
        if (! fits())
            rowStripShown[(size_t) row] = false;
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    if (W <= 0 || H <= 0)
        return;
    const auto& p = vxm::look::palette;

    // The window's gradients never move: drawn once for a size and a theme,
    // then copied, as a deck's every tick repaints a little of them.
    if (background.getWidth() != W || background.getHeight() != H || backgroundPalette != p)
    {
        // The image is not cleared on creation because paintBackground first fills it completely
        // with opaque colours.
        background = juce::Image (juce::Image::RGB, W, H, false);
        juce::Graphics bg (background);
        paintBackground (bg);
        backgroundPalette = p;
    }
    g.drawImageAt (background, 0, 0);

    // The rest lies in the header.
    auto header = juce::Rectangle<int> (0, 0, W, juce::jmax (juce::jmin (H, headerHeightMax), 44));
    // At least 44 px high, as the group frames reach down to y 43 whatever the window's height. A
    // repaint that misses this area ends after copying the background.
    header = header.getUnion (recButton.getBounds()).getUnion (radioButton.getBounds());
    if (! g.clipRegionIntersects (header))
        return;
    paintHeader (g);
}

void MainComponent::paintBackground (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const auto& p = vxm::look::palette;
    const float w = (float) W;
    const float hh = (float) juce::jmin (H, headerHeightMax);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0f0d0b), 0.0f, 0.0f, juce::Colour (0xff020604), 0.0f,
                                             (float) H, false));
    g.fillAll();

    g.setGradientFill (juce::ColourGradient (juce::Colour (p.panel), 0.0f, 0.0f, juce::Colour (p.bg), 0.0f, hh, false));
    g.fillRect (0.0f, 0.0f, w, hh);

    // A glow that fades out over the 5 px from just above the header's lower edge, so it reaches
    // into the body.
    g.setGradientFill (juce::ColourGradient (withAlphaByte (p.border, 0x80), 0.0f, hh - 1.0f,
                                             withAlphaByte (p.border, 0x00), 0.0f, hh + 4.0f, false));
    g.fillRect (0.0f, hh - 1.0f, w, 5.0f);
    g.setColour (withAlphaByte (p.border, 0x59));
    g.fillRect (0.0f, hh - 0.5f, w, 0.5f);
    g.setColour (juce::Colour (0x08ffffff));
    g.fillRect (0.0f, 0.0f, w, 1.0f);
}

void MainComponent::paintHeader (juce::Graphics& g)
{
    const auto& p = vxm::look::palette;

    const auto frames = headerFrames();
    for (size_t i = 0; i < 3; ++i)
        if (! frames[i].isEmpty())
        {
            // The same value as recTimeField in MainHeader.cpp, against which the time's colour is
            // judged; change both together.
            g.setColour (juce::Colour (0x1aaaaaaa));
            g.fillRoundedRectangle (frames[i], 4.0f);
            g.setColour (juce::Colour (0x38aaaaaa));
            g.drawRoundedRectangle (frames[i], 4.0f, 0.8f);
        }

    if (! frames[3].isEmpty())
    {
        if (radio.radioOn)
        {
            g.setColour (withAlphaByte (p.green, 0x1a));
            g.fillRoundedRectangle (frames[3], 4.0f);
        }
        else
        {
            g.setColour (withAlphaByte (p.green, 0x2e));
            g.drawRoundedRectangle (frames[3], 4.0f, 0.8f);
        }
    }

    const auto logo = computeLayout (logoImage);
    if (logo.valid)
    {
        // White on a dark header; on a light theme's header the theme's text colour.
        const bool lightHeader = juce::Colour (p.panel).getPerceivedBrightness() > 0.5f;
        g.setColour (lightHeader ? juce::Colour (p.text) : juce::Colours::white);
        auto drawPart = [&] (juce::Rectangle<int> src, juce::Rectangle<int> dst)
        {
            // Also keeps the scale below from dividing by zero.
            if (src.isEmpty() || dst.isEmpty())
                return;
            // The smaller ratio keeps the proportions: a 295 x 224 icon in 36 x 28 is scaled by 36
            // / 295, becomes about 27.3 high and is centred in the spare height.
            const float scale = juce::jmin ((float) dst.getWidth() / (float) src.getWidth(),
                                            (float) dst.getHeight() / (float) src.getHeight());
            const float dw = (float) src.getWidth() * scale, dh = (float) src.getHeight() * scale;
            const float dx = (float) dst.getX() + ((float) dst.getWidth() - dw) / 2.0f;
            const float dy = (float) dst.getY() + ((float) dst.getHeight() - dh) / 2.0f;
            // The final true uses the image's alpha as a mask for the current colour, which is how
            // the white logo takes the theme's text colour.
            g.drawImage (logoImage, juce::roundToInt (dx), juce::roundToInt (dy), juce::roundToInt (dw),
                         juce::roundToInt (dh), src.getX(), src.getY(), src.getWidth(), src.getHeight(), true);
        };
        drawPart (logo.iconSource, logo.iconDest);
        drawPart (logo.wordmarkSource, logo.wordmarkDest);
    }

    if (recButton.isVisible() && recButton.getToggleState())
    {
        // Swings between 0.2 and 1.0 about once a second, so the dot never vanishes completely. cx
        // and cy below are the dot's top left corner, not its centre.
        const float pulse = (float) std::sin (juce::Time::getMillisecondCounterHiRes() * 0.006) * 0.4f + 0.6f;
        const float cx = (float) recButton.getX() + 6.0f;
        const float cy = (float) recButton.getY() + (float) recButton.getHeight() / 2.0f - 3.0f;
        g.setColour (withAlpha (0xcc2020, 0.4f * pulse));
        g.fillEllipse (cx - 2.0f, cy - 2.0f, 10.0f, 10.0f);
        g.setColour (withAlpha (0xcc2020, pulse));
        g.fillEllipse (cx, cy, 6.0f, 6.0f);
    }

    if (radioButton.isVisible() && radioButton.getToggleState())
    {
        // Runs from 0 to 1 at half the speed of the recording lamp; the halo fades out fully while
        // the dot keeps at least 0.6.
        const float q = (float) std::sin ((double) juce::Time::getMillisecondCounter() * 0.003) * 0.5f + 0.5f;
        const float cx = (float) radioButton.getX() + 7.0f;
        const float cy = (float) radioButton.getY() + (float) radioButton.getHeight() / 2.0f - 3.0f;
        g.setColour (withAlpha (0x22dd44, 0.5f * q));
        g.fillEllipse (cx - 2.0f, cy - 2.0f, 10.0f, 10.0f);
        g.setColour (withAlpha (p.green, 0.4f * q + 0.6f));
        g.fillEllipse (cx, cy, 6.0f, 6.0f);
    }
}

void MainComponent::paintOverChildren (juce::Graphics& g)
{
    const auto now = juce::Time::getMillisecondCounter();
    const int W = getWidth(), H = getHeight();

    if (learnFlashComponent != nullptr)
    {
        if (now < learnFlashUntilMs)
        {
            if (learnFlashComponent->isShowing())
            {
                // The bounds are relative to the control's parent, so they are converted to this
                // window's coordinates first.
                const auto r = getLocalArea (learnFlashComponent->getParentComponent(),
                                             learnFlashComponent->getBounds()).toFloat();
                // Full strength until 550 ms before the end, then a linear fade: with 275 ms left,
                // k is 0.5.
                const float k = juce::jmin ((float) (learnFlashUntilMs - now) / 550.0f, 1.0f);
                const float a = (((float) std::sin ((double) now * 0.03) * 0.5f + 0.5f) * 0.55f + 0.45f) * k;
                const juce::Rectangle<float> box (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                                                  juce::jmax (r.getHeight() - 1.0f, 0.0f));
                g.setColour (withAlpha (0x22dd66, 0.2f * a));
                g.fillRoundedRectangle (box, 5.0f);
                g.setColour (withAlpha (0x22dd66, a));
                g.drawRoundedRectangle (box, 5.0f, 3.0f);
            }
        }
        else
        {
            learnFlashComponent = nullptr;
        }
    }

    if (learnMessage.isNotEmpty())
    {
        if (learnMessageUntilMs <= now)
        {
            learnMessage.clear();
        }
        else
        {
            const float k = juce::jmin ((float) (learnMessageUntilMs - now) / 400.0f, 1.0f);
            const juce::Font font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::bold);
            // At least 156 + 44 = 200 px wide, so short messages get a box of the same size.
            const int boxW = juce::jmax ((int) font.getStringWidthFloat (learnMessage), 156) + 44;
            const juce::Rectangle<int> box ((W - boxW) / 2, H - 72, boxW, 34);
            g.setColour (withAlpha (0x0e1a0e, 0.92f * k));
            g.fillRoundedRectangle (box.toFloat(), 8.0f);
            g.setColour (withAlpha (0x22dd66, 0.9f * k));
            g.drawRoundedRectangle (box.toFloat(), 8.0f, 1.5f);
            g.setColour (withAlpha (0xffffff, k));
            g.setFont (font);
            g.drawText (learnMessage, box, juce::Justification::centred, false);
        }
    }

    // Comes before the return below, so the banner shows outside the learn modes too.
    paintOutputBanner (g);

    if (! (midiLearnActive || keyAssignActive))
        return;

    paintLearnBadges (g);

    if (auto* target = LearnOverlayState::pickedComponent.getComponent(); target != nullptr && target->isShowing())
    {
        const auto r = getLocalArea (target->getParentComponent(), target->getBounds()).toFloat();
        // Pulses between 0.15 and 0.85, and both rings round the picked control scale with it.
        const float p = (float) std::sin (juce::Time::getMillisecondCounterHiRes() * 0.006) * 0.35f + 0.5f;
        g.setColour (withAlpha (0xff3344, 0.85f * p));
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                                juce::jmax (r.getHeight() - 1.0f, 0.0f), 5.0f, 2.5f);
        g.setColour (withAlpha (0xff3344, 0.25f * p));
        g.drawRoundedRectangle (r.getX() - 3.0f, r.getY() - 3.0f, juce::jmax (r.getWidth() + 6.0f, 0.0f),
                                juce::jmax (r.getHeight() + 6.0f, 0.0f), 7.5f, 1.5f);
    }
}

// A click on the window itself takes the keyboard focus from the child that held it.
void MainComponent::mouseDown (const juce::MouseEvent&)
{
    grabKeyboardFocus();
}
