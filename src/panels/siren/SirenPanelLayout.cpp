/*
 * Places the siren panel's controls for its two views, collapsed and expanded, and draws what lies
 * behind and over them. A resize first puts the engine buttons at the right edge; the layout for
 * the current view then measures its header row from them, so that order matters. The layouts
 * leave their results in the card, display and scope rectangles and in the controls' own bounds,
 * which painting reads back; an empty rectangle there means the thing is not drawn. Cards and glow
 * are painted before the child components, LEDs and the slot flash after them. The gate, the HOLD
 * latch and the last assigned slot decide what is lit.
 */
#include "panels/siren/SirenPanel.h"

#include "look/HalvaneLookAndFeel.h"
#include "look/LearnOverlayState.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"
#include "panels/siren/SirenColours.h"

#include <cmath>

namespace
{
using vxm::siren::lifted;

using vxm::look::withAlphaByte;

// Takes up to want px from a row running left to right; what is left shrinks.
struct Row
{
    // x is the next free pixel and moves with each take; right is the end of the row and stays put
    // while taking.
    int x, right;
    int take (int want)
    {
        // The inner jmax keeps the upper limit at zero or more once the row is used up, so a take
        // then gives width 0 and leaves x where it is.
        const int w = juce::jlimit (0, juce::jmax (0, right - x), want);
        const int at = x;
        x += w;
        return at;
    }
    // The width the next take of the same size will use. It has to be asked before that take,
    // because taking moves x and shrinks what is left.
    int width (int want) const { return juce::jlimit (0, juce::jmax (0, right - x), want); }
};
} // namespace

//==============================================================================
void SirenPanel::resized()
{
    // Below 20 px either way nothing is moved and the previous bounds stay. Past this check the
    // header height is at least 8, since H - 12 cannot be less.
    const int W = getWidth(), H = getHeight();
    if (W < 20 || H < 20)
        return;

    // Emptied before either layout runs: the expanded one places all four again, while the
    // collapsed one has no room for them, and without this they would stay where the expanded view
    // had them.
    for (juce::Component* c : { static_cast<juce::Component*> (&spinButton), static_cast<juce::Component*> (&delaySendButton),
                                static_cast<juce::Component*> (&reverbSendButton), static_cast<juce::Component*> (&outputLabel) })
        c->setBounds ({});

    // A margin of 6 px on each side.
    const int innerW = juce::jmax (W, 12) - 12;
    const int headerH = juce::jmin (H - 12, expanded ? 22 : 26);
    const int rowY = 6;

    // Engine buttons from the right, after the collapse glyph's room.
    int right = 6 + innerW - 28;
    // Hands out room from right to left, the mirror of Row. The button is drawn 1 px smaller on
    // each side than its share. At W = 1400 right starts at 1366, so the first button gets 1326 to
    // 1366 and has its x at 1327; after the gap of 3 the second gets 1283 to 1323 and has its x at
    // 1284.
    const auto fromRight = [&right] (juce::Component& c, int w, int gap, int y, int h)
    {
        const int width = juce::jlimit (0, juce::jmax (0, right - 6), w);
        right -= width;
        c.setBounds (juce::Rectangle<int> (right, y, width, h).reduced (1));
        right -= gap;
    };
    fromRight (classicEngineButton, 40, 3, rowY, headerH);
    fromRight (transistorEngineButton, 40, 4, rowY, headerH);

    // Neither layout gives these three a place, so they take no room in either view.
    for (auto* b : { &saveButton, &loadButton, &initButton })
        b->setBounds ({});

    if (expanded)
        layoutExpanded (W, H);
    else
        layoutCompact (W, H);
}

// One header row only: title, scope, then the preset and play buttons pushed to the right against
// the engine buttons. Everything that belongs to the expanded view gets empty bounds, which hides
// it without touching its visibility flag.
void SirenPanel::layoutCompact (int W, int H)
{
    const int headerH = juce::jmin (H - 12, 26);
    const int rowY = 6;
    // The 1 undoes the inset the engine button was given, the 4 is the gap before it. With that
    // button's x at 1284 the row ends at 1279.
    const int rowRight = juce::jmax (6, transistorEngineButton.getX() - 1 - 4);
    Row row { 6, rowRight };

    row.take (110);
    // Skips the spare room so that the buttons end near the right. They need 262 px together with
    // their gaps, and 270 leaves 8 px free after HOLD. At W = 1400 the row stands at 116 after the
    // title, 893 px are skipped and the preset button starts at 1009. On a narrow panel nothing is
    // skipped and the last buttons shrink first.
    row.take (juce::jmax (row.right - row.x - 270, 0));
    const auto place = [&] (juce::Component& c, int want)
    {
        const int w = row.width (want);
        const int x = row.take (want);
        c.setBounds (juce::Rectangle<int> (x, rowY, w, headerH).reduced (w > 2 ? 1 : 0));
        // A share of 2 px or less would vanish under the inset, so the control is emptied instead.
        // The scope below relies on this: a preset button of width 0 tells it to use its fallback
        // position.
        if (w <= 2)
            c.setBounds ({});
    };
    place (presetButton, 92);
    row.take (2);
    place (prevPresetButton, 16);
    place (nextPresetButton, 16);
    row.take (8);
    {
        const int w = row.width (72);
        triggerButton.setBounds (row.take (72), 7, w, juce::jmax (0, headerH - 2));
    }
    row.take (4);
    {
        const int w = row.width (52);
        holdButton.setBounds (row.take (52), 7, w, juce::jmax (0, headerH - 2));
    }

    for (auto& b : slotButtons)
        b.setBounds ({});
    for (auto* k : { pitchKnob.get(), rateKnob.get(), depthKnob.get(), toneKnob.get(), glideKnob.get(), decayKnob.get(),
                     wobRateKnob.get(), wobbleKnob.get(), delaySendKnob.get(), reverbSendKnob.get(), outputKnob.get() })
        k->setBounds ({});
    for (auto& b : waveButtons)
        b->setBounds ({});
    for (auto& b : lfoWaveButtons)
        b->setBounds ({});
    for (auto* b : { &modPitchButton, &modAmpButton, &retrigButton, &manualButton, &bendButton, &spinButton })
        b->setBounds ({});
    echoStrip->setBounds ({});
    transistorPanel->setBounds ({});

    oscCardBounds = lfoCardBounds = delayCardBounds = effectsCardBounds = {};
    displayBounds = {};

    // The preset button's share starts 1 px left of its bounds. The scope may use the stretch from
    // 110 to 6 px before that point, and takes 80 % of its width, centred. With p = 1009 the
    // stretch is 893 wide, the scope 714, starting at 199.
    const int p = presetButton.getWidth() > 0 ? presetButton.getX() - 1 : W - 240;
    const int l = p - 116;
    const int A = (int) (0.8 * l);
    // Too narrow to show a curve: the scope is left empty.
    if (A < 21)
    {
        compactScopeBounds = {};
    }
    else
    {
        // The height follows the same rule: 80 % of the panel less 2 px at top and bottom,
        // centred.
        const int R = (int) (0.8 * (H - 4));
        compactScopeBounds = { 110 + (l - A) / 2, 2 + ((H - 4) - R) / 2, A, R };
    }
}

// Header row first, then the content from the outside in: display at the right, performance column
// and EFFECTS card to its left, and the three remaining cards from the left in what is left over.
// Each step lowers content.right, so moving one block shifts all those placed after it.
void SirenPanel::layoutExpanded (int W, int H)
{
    const int headerH = juce::jmin (H - 12, 22);
    const int rowY = 6;
    // As in the collapsed row: the engine button's inset undone, then a gap of 4.
    const int rowRight = juce::jmax (6, transistorEngineButton.getX() - 1 - 4);
    Row row { 6, rowRight };

    row.take (100);
    const auto place = [&] (juce::Component& c, int want)
    {
        const int w = row.width (want);
        const int x = row.take (want);
        c.setBounds (w > 2 ? juce::Rectangle<int> (x, rowY, w, headerH).reduced (1) : juce::Rectangle<int>());
    };
    place (presetButton, 130);
    row.take (6);
    place (prevPresetButton, 18);
    place (nextPresetButton, 18);
    row.take (8);
    {
        // Four slots of 50 px with gaps of 4 make 212. The first three are cut off at the end of
        // the area and the fourth takes the rest: with only 150 px the third is 42 wide and the
        // fourth gets none.
        const int areaW = row.width (212);
        const int x0 = row.take (212);
        for (int k = 0; k < 4; ++k)
        {
            const int x = x0 + k * 54;
            const int w = k < 3 ? juce::jlimit (0, juce::jmax (0, x0 + areaW - x), 50) : juce::jmax (0, x0 + areaW - x);
            slotButtons[(size_t) k].setBounds (w > 2 ? juce::Rectangle<int> (x, rowY, w, headerH).reduced (1)
                                                     : juce::Rectangle<int>());
        }
    }

    // Content.
    const int m0 = H - 12 - headerH;
    // The gap under the header gives way before the height can turn negative. At H = 300 the
    // content starts at y0 = 38 and is m = 256 high, ending 6 px above the panel's lower edge.
    const int gap0 = juce::jmin (m0, 10);
    const int y0 = 6 + headerH + gap0;
    const int m = juce::jmax (0, m0 - gap0);
    const int e = W - 12;

    // The display's column is 22 % of the inner width. At W = 1400 that is 305, the display runs
    // from 1091 to 1392, and the content to its left ends at 1085.
    const int l = juce::jmin ((int) (0.22 * e), e);
    {
        // Less than 5 px counts as no display at all; paint() then skips it.
        const int dw = l - 4 < 5 ? 0 : l - 4;
        displayBounds = { W - l - 4, y0 + 2, dw, juce::jmax (0, m - 4) };
    }

    Row content { 6, W - l - 4 };
    content.right = juce::jmax (6, W - l - 4 - 6);

    // Performance column, right to left from the display.
    const int perfW = juce::jlimit (0, juce::jmax (0, content.right - content.x), 100);
    const int perfX = content.right - perfW;
    content.right = perfX;
    // The engine decides how this column is divided, so a change of engine needs a new layout. The
    // knobs and cards further down are placed alike for both engines.
    const bool vx1 = synth.engine.load() == DubSirenSynth::engineVx1;
    if (vx1)
    {
        // With VX 1 there are just two buttons: TRIGGER takes 56 % of the height and HOLD the rest
        // down to the cards' lower edge.
        const int th = (int) (0.56 * m);
        triggerButton.setBounds (perfX, y0, perfW, th);
        holdButton.setBounds (perfX, y0 + th + 6, perfW, juce::jmax (0, y0 + m - (y0 + th + 6)));
        for (auto* b : { &retrigButton, &manualButton, &bendButton })
            b->setBounds ({});
    }
    else
    {
        // Both formulas give 28 at m = 112, so the buttons do not jump there. They grow with the
        // height up to 56, reached at m = 168; until then MAN and BEND stay at about 16 px, and
        // beyond it they take the extra height.
        const int b = m < 112 ? 28 : juce::jmin ((m - 56) / 2, 56);
        triggerButton.setBounds (perfX, y0, perfW, b);
        holdButton.setBounds (perfX, y0 + b + 6, perfW, b);
        retrigButton.setBounds (perfX, y0 + 2 * b + 10, perfW, 24);
        const int half = juce::jmax (0, (perfW - 4) / 2);
        const int top = y0 + 2 * b + 38;
        // Ends level with the display, which is why displayBounds must be set before this column.
        // The minimum of 14 wins on a low panel, even past the display's edge.
        const int hh = juce::jmax (14, displayBounds.getBottom() - top);
        manualButton.setBounds (perfX, top, half, hh);
        bendButton.setBounds (perfX + half + 4, top, half, hh);
    }

    // EFFECTS card, right to left from the performance column.
    content.right = juce::jmax (content.x, content.right - 6);
    const int effW = juce::jlimit (0, juce::jmax (0, content.right - content.x), 224);
    effectsCardBounds = { content.right - effW, y0, effW, m };
    content.right -= effW;
    {
        const int cx = effectsCardBounds.getX();
        // Three equal columns: 24 is the 8 px padding on both sides plus two gaps of 4. A card of
        // 224 gives columns of 66.
        const int c = (juce::jmax (effW, 16) - 24) / 3;
        const int A2 = juce::jmax (m, 34);
        // Button and knob are treated as one block of at most 142 px, counting 26 above it for the
        // card's caption and 8 below. A taller card centres the block: at m = 256 it moves down by
        // v = 57 and the knobs are 84 high.
        const int B = juce::jmin (A2, 142);
        const int v = (A2 - B) / 2 < 2 ? 0 : (A2 - B) / 2;
        const auto column = [&] (int i) { return cx + 8 + i * (c + 4); };
        const auto centred = [&] (juce::Component& comp, int i, const juce::String& caption)
        {
            const int w = juce::jmin (makeUiFont (caption, 20), c - 2);
            comp.setBounds (column (i) + (c - w) / 2, y0 + 26 + v, juce::jmax (0, w), 20);
        };
        centred (delaySendButton, 0, "DELAY");
        centred (reverbSendButton, 1, "REVERB");
        outputLabel.setBounds (column (2), y0 + 26 + v, c, 20);
        const int kh = juce::jmax (0, B - 58);
        delaySendKnob->setBounds (column (0), y0 + 50 + v, c, kh);
        reverbSendKnob->setBounds (column (1), y0 + 50 + v, c, kh);
        outputKnob->setBounds (column (2), y0 + 50 + v, c, kh);
    }
    content.right = juce::jmax (content.x, content.right - 6);

    // OSCILLATOR, LFO and DELAY cards from the left.
    const int u = juce::jmax (0, content.right - content.x);
    // The 140 stands for the DELAY card's 120 and the two gaps of 10. Of the rest the oscillator
    // gets 52 % and the LFO the remainder. With u = 743 that is 313 and 290, and 313 + 10 + 290 +
    // 10 + 120 fills u exactly.
    const int D = juce::jmax (0, juce::jmin (u, (int) (0.52 * (u - 140))));
    oscCardBounds = { 6, y0, D, m };
    int x = 6 + D + juce::jmin (10, juce::jmax (0, u - D));
    // The remaining width is worked out anew after each card and gap, so on a narrow panel a later
    // card shrinks to nothing instead of running into EFFECTS.
    int left = juce::jmax (0, content.right - x);
    const int D2 = juce::jmax (0, juce::jmin (left, u - (int) (0.52 * (u - 140)) - 140));
    lfoCardBounds = { x, y0, D2, m };
    x += D2;
    left = juce::jmax (0, content.right - x);
    x += juce::jmin (10, left);
    left = juce::jmax (0, content.right - x);
    const int D3 = juce::jmin (left, 120);
    delayCardBounds = { x, y0, D3, m };

    if (D <= 0) oscCardBounds = {};
    if (D2 <= 0) lfoCardBounds = {};
    if (D3 <= 0) delayCardBounds = {};

    // DELAY card: the echo strip, with SPIN on its ON button's place.
    {
        const int A2 = juce::jmax (m, 34);
        echoStrip->setBounds (delayCardBounds.getX() + 8, y0 + 26, juce::jmax (D3, 16) - 16, A2 - 34);
        // The ON button is hidden but still laid out by the strip, since its place is needed for
        // SPIN.
        echoStrip->onButton.setVisible (false);
        // Must follow the strip's setBounds, which lays out its children when the size changes.
        // The ON button's bounds count from the strip's corner, so the strip's position is added
        // to get panel coordinates.
        spinButton.setBounds (echoStrip->onButton.getBounds() + echoStrip->getPosition());
    }

    // Knob rows of the two voice cards.
    const int G = juce::jmax (m, 44) - 44;
    const int g1 = juce::jmin (G, 26);
    const int g2 = juce::jmin (G - g1, 4);
    const int G2 = G - g1 - g2;
    const int kh = juce::jmin (G2, 90);
    const int knobTop = y0 + 36 + g1 + g2 + (G2 - kh) / 2;

    {
        // Five buttons 31 apart are 152 wide, 168 with the padding; wider cards centre the row. At
        // D = 313 it moves 72 px to the right.
        const int shift = D >= 170 ? (D - 168) / 2 : 0;
        for (int i = 0; i < 5; ++i)
            waveButtons[(size_t) i]->setBounds (oscCardBounds.getX() + 8 + shift + i * 31, y0 + 36, 28, 26);
        const int kw = juce::jmin ((juce::jmax (D, 16) - 16) / 4, 88);
        const int start = oscCardBounds.getX() + 8 + ((D - 16) - 4 * kw) / 2;
        KnobComponent* knobs[] = { pitchKnob.get(), glideKnob.get(), toneKnob.get(), decayKnob.get() };
        for (int i = 0; i < 4; ++i)
            knobs[i]->setBounds (start + i * kw, knobTop, kw, juce::jmax (0, kh));
    }
    {
        // The same centring for a longer row: four shapes and the two destination buttons span 218
        // px, 234 with padding.
        const int shift = D2 >= 236 ? (D2 - 234) / 2 : 0;
        const int rowX = lfoCardBounds.getX() + 8 + shift;
        for (int i = 0; i < 4; ++i)
            lfoWaveButtons[(size_t) i]->setBounds (rowX + i * 31, y0 + 36, 28, 26);
        modPitchButton.setBounds (rowX + 131, y0 + 36, 42, 26);
        modAmpButton.setBounds (rowX + 176, y0 + 36, 42, 26);
        const int kw = juce::jmin ((juce::jmax (D2, 16) - 16) / 4, 88);
        const int start = lfoCardBounds.getX() + 8 + ((D2 - 16) - 4 * kw) / 2;
        KnobComponent* knobs[] = { rateKnob.get(), depthKnob.get(), wobRateKnob.get(), wobbleKnob.get() };
        for (int i = 0; i < 4; ++i)
            knobs[i]->setBounds (start + i * kw, knobTop, kw, juce::jmax (0, kh));
    }

    {
        // The VX 1 panel lies over the OSCILLATOR and LFO cards, or over the one that has any
        // width.
        auto cover = oscCardBounds.isEmpty() ? lfoCardBounds
                   : lfoCardBounds.isEmpty() ? oscCardBounds
                                             : oscCardBounds.getUnion (lfoCardBounds);
        // Raised by 7 px because the caption badges stick out that far above the cards; the lower
        // edge stays.
        if (! cover.isEmpty())
            cover = cover.withTop (cover.getY() - 7);
        transistorPanel->setBounds (cover);
        // Stacked above the voice controls that share this area; false means it does not take the
        // keyboard focus.
        transistorPanel->toFront (false);
    }

    compactScopeBounds = {};
}

//==============================================================================
void SirenPanel::paintCard (juce::Graphics& g, juce::Rectangle<int> card, const juce::String& caption,
                            juce::Colour outline) const
{
    const auto& palette = vxm::look::palette;
    const auto r = card.toFloat();
    g.setColour (juce::Colour (0xff020604));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (r.reduced (0.5f), 4.0f, 1.0f);

    const auto font = uiFont (10.0f, juce::Font::bold);
    const float tw = font.getStringWidthFloat (caption);
    // The badge is 14 high and centred on the card's top edge, so half of it lies outside the
    // card, in the gap below the header.
    const auto badge = juce::Rectangle<float> (r.getX() + 12.0f, r.getY() - 7.0f, tw + 16.0f, 14.0f);
    g.setColour (juce::Colour (palette.panel));
    g.fillRoundedRectangle (badge, 3.5f);
    g.setColour (juce::Colour (0xb2aaaaaa));
    g.drawRoundedRectangle (badge, 3.5f, 0.9f);
    g.setColour (juce::Colour (palette.text));
    g.setFont (font);
    g.drawText (caption, badge, juce::Justification::centred, false);
}

// Draws from back to front: background, accent bar, title, cards, then the scope of the current
// view. Since it runs before the children are painted, nothing here can cover a button or a knob.
void SirenPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w < 8 || h < 8)
        return;

    const auto& palette = vxm::look::palette;
    // Read once, so that border, accent bar and glow agree within one picture even if the gate
    // changes meanwhile.
    const bool gateOn = synth.gate.load();
    const auto fw = (float) w, fh = (float) h;

    // 1. - 3.
    g.setGradientFill (juce::ColourGradient (juce::Colour (palette.panel2), 0.0f, 0.0f, juce::Colour (palette.bg), 0.0f, fh, false));
    g.fillRoundedRectangle (0.0f, 0.0f, fw, fh, 5.0f);
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (getLocalBounds());
        g.setColour (juce::Colour (0x07000000));
        // Every second row is darkened slightly, which gives the fine scan lines.
        for (int y = 0; y < h; y += 2)
            g.fillRect (0, y, w, 1);
    }
    g.setColour (juce::Colour (palette.border));
    g.drawRoundedRectangle (0.5f, 0.5f, fw - 1.0f, fh - 1.0f, 5.0f, 1.0f);
    if (gateOn)
    {
        g.setColour (withAlphaByte (palette.green, 0x40));
        g.drawRoundedRectangle (1.0f, 1.0f, fw - 2.0f, fh - 2.0f, 5.0f, 1.5f);
    }

    // 4. Accent bar.
    {
        // The gate brightens the bar; the lower end keeps 40 % of the upper end's opacity in both
        // states.
        const float a = gateOn ? 0.85f : 0.3f;
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe5201c).withAlpha (a), 0.0f, 6.0f,
                                                 juce::Colour (0xff7a0e0a).withAlpha (0.4f * a), 0.0f, fh - 6.0f, false));
        g.fillRoundedRectangle (2.0f, 6.0f, 4.0f, juce::jmax (0.0f, fh - 12.0f), 2.0f);
    }

    // 5. Title.
    g.setColour (juce::Colour (palette.text));
    g.setFont (getSectionTitleFont());
    g.drawText ("DUB SIREN", juce::Rectangle<int> (12, 4, 130, 22), juce::Justification::centredLeft, false);

    // 6., 7. Cards and the display frame.
    if (expanded)
    {
        const bool vx1 = synth.engine.load() == DubSirenSynth::engineVx1;
        const auto cardOutline = withAlphaByte (palette.text, 0x47);
        // With VX 1 these two cards are not drawn, as the engine's own panel takes their place.
        if (! vx1 && ! oscCardBounds.isEmpty())
        {
            paintCard (g, oscCardBounds, "OSCILLATOR", cardOutline);
            if (! waveButtons[0]->getBounds().isEmpty())
            {
                const auto first = waveButtons[0]->getBounds();
                const int rightEdge = waveButtons[4] != nullptr ? waveButtons[4]->getRight() : first.getRight() + 120;
                g.setFont (uiFont (8.5f, juce::Font::bold));
                g.setColour (vxm::siren::textOnDark().withAlpha ((juce::uint8) 0x4c));
                g.drawText ("WAVE SHAPE", juce::Rectangle<int> (first.getX(), first.getY() - 13, rightEdge - first.getX(), 12),
                            juce::Justification::centred, false);
                g.setColour (vxm::siren::textOnDark().withAlpha ((juce::uint8) 0x1a));
                g.fillRect (oscCardBounds.getX() + 8, first.getBottom() + 3, juce::jmax (0, oscCardBounds.getWidth() - 16), 1);
            }
        }
        if (! vx1 && ! lfoCardBounds.isEmpty())
        {
            paintCard (g, lfoCardBounds, "LFO", juce::Colour (0x994a9080));
            if (! lfoWaveButtons[0]->getBounds().isEmpty())
            {
                const auto first = lfoWaveButtons[0]->getBounds();
                g.setFont (uiFont (8.5f, juce::Font::bold));
                g.setColour (juce::Colour (0xb24a9080));
                g.drawText ("WAVE", juce::Rectangle<int> (first.getX(), first.getY() - 13,
                                                          lfoWaveButtons[3]->getRight() - first.getX(), 12),
                            juce::Justification::centred, false);
                g.drawText ("MODULATES", juce::Rectangle<int> (modPitchButton.getX(), first.getY() - 13,
                                                               modAmpButton.getRight() - modPitchButton.getX(), 12),
                            juce::Justification::centred, false);
                g.setColour (juce::Colour (0x264a9080));
                g.fillRect (lfoCardBounds.getX() + 8, first.getBottom() + 3, juce::jmax (0, lfoCardBounds.getWidth() - 16), 1);
            }
        }
        if (! delayCardBounds.isEmpty())
            paintCard (g, delayCardBounds, "DELAY", cardOutline);
        if (! effectsCardBounds.isEmpty())
            paintCard (g, effectsCardBounds, "EFFECTS", cardOutline);

        paintDisplayFrame (g);
    }

    // 8. Collapse glyph.
    SectionPanelStyle style;
    style.expanded = expanded;
    drawCollapseGlyph (g, *this, style);

    // 9.
    if (! expanded)
    {
        // No full display is drawn in this view, so its menu area is emptied rather than left at
        // an earlier value.
        scopeMenuArea = {};
        paintCompactScope (g);
        return;
    }
    if (displayBounds.isEmpty())
        scopeMenuArea = {};
    else
        paintDisplay (g);

    // 11. The glow sits behind the knobs.
    paintGlow (g, gateOn);
}

void SirenPanel::paintOverChildren (juce::Graphics& g)
{
    // The LEDs and the slot flash go over the buttons they belong to.
    if (! expanded || getWidth() < 8 || getHeight() < 8)
        return;
    paintLeds (g, synth.gate.load());
    paintAssignFlash (g);
}

// TRIGGER's light follows the gate and HOLD's follows the latch, so a siren gated by something
// other than the button lights TRIGGER too.
void SirenPanel::paintLeds (juce::Graphics& g, bool gateOn) const
{
    const auto& palette = vxm::look::palette;
    const auto led = [&g] (const juce::Rectangle<int>& b, juce::Colour fill, juce::Colour highlight, juce::Colour ring)
    {
        // The light sits in the button's top right corner. A transparent highlight or ring, which
        // is what {} gives, is skipped.
        const float cx = (float) b.getRight() - 10.0f, cy = (float) b.getY() + 8.0f;
        g.setColour (fill);
        g.fillEllipse (cx - 4.5f, cy - 4.5f, 9.0f, 9.0f);
        if (! highlight.isTransparent())
        {
            g.setColour (highlight);
            g.fillEllipse (cx - 1.8f, cy - 0.9f - 1.8f, 3.6f, 3.6f);
        }
        if (! ring.isTransparent())
        {
            g.setColour (ring);
            g.drawEllipse (cx - 4.5f, cy - 4.5f, 9.0f, 9.0f, 0.7f);
        }
    };

    if (! triggerButton.getBounds().isEmpty())
    {
        if (gateOn)
            led (triggerButton.getBounds(), juce::Colour (0xffff6644), juce::Colour (0xe6ffccaa), {});
        else
            led (triggerButton.getBounds(), juce::Colour (0xff3a1810), {}, juce::Colour (0x66cc2020));
    }
    if (! holdButton.getBounds().isEmpty())
    {
        g.setColour (withAlphaByte (palette.border, 0x80));
        g.drawRoundedRectangle (holdButton.getBounds().toFloat().reduced (0.5f), 4.0f, 1.0f);
        if (holdLatched)
            led (holdButton.getBounds(), juce::Colour (0xffff9800), juce::Colour (0xe6ffe0b0), {});
        else
            led (holdButton.getBounds(), juce::Colour (0xff2a2010), {}, withAlphaByte (palette.border, 0x66));
    }

}

// Puts a faint warm light around the knobs while the gate is on. Knobs that are hidden or have no
// room are passed over.
void SirenPanel::paintGlow (juce::Graphics& g, bool gateOn) const
{
    if (! gateOn)
        return;
    const auto glow = [&g] (const KnobComponent* k, juce::uint32 inner, juce::uint32 outer)
    {
        if (k == nullptr || ! k->isVisible() || k->getWidth() < 10)
            return;
        const auto b = k->getBounds().toFloat();
        const float gw = 1.1f * b.getWidth(), gh = 1.1f * b.getHeight();
        // A radial gradient whose radius is half the knob's height. The outer colour has alpha 0,
        // so the light has died out there and the wider ellipse shows no edge.
        g.setGradientFill (juce::ColourGradient (juce::Colour (inner), b.getCentreX(), b.getCentreY(),
                                                 juce::Colour (outer), b.getCentreX(), b.getBottom(), true));
        g.fillEllipse (b.getCentreX() - gw / 2.0f, b.getY(), gw, gh);
    };
    for (auto* k : { pitchKnob.get(), rateKnob.get(), depthKnob.get(), toneKnob.get() })
        glow (k, 0x13ff9800, 0x00ff8800);
    for (auto* k : { delaySendKnob.get(), reverbSendKnob.get(), outputKnob.get() })
        glow (k, 0x15ff9800, 0x00d49a1e);
}

// Draws the flash and also ends it: once the time is up it resets lastAssignedSlot, and later
// calls return at once. That is why it is not const.
void SirenPanel::paintAssignFlash (juce::Graphics& g)
{
    if (lastAssignedSlot < 0)
        return;
    const auto now = millisecondClock();
    const int r = flashRemaining (assignFlashUntil, now);
    if (r <= 0)
    {
        lastAssignedSlot = -1;
        return;
    }

    const auto green = juce::Colour (0xff22dd66);
    const auto& slot = slotButtons[(size_t) juce::jlimit (0, 3, lastAssignedSlot)];
    if (slot.isVisible() && slot.getWidth() >= 5)
    {
        // Fades in a straight line over the last 1500 ms while pulsing between 45 and 100 % about
        // every 350 ms. With 750 ms left the peak is 0.5.
        const float a = juce::jmin ((float) r / 1500.0f, 1.0f)
                      * (0.45f + 0.55f * (0.5f + 0.5f * std::sin (0.018f * (float) now)));
        const auto b = slot.getBounds().toFloat().reduced (0.5f);
        g.setColour (green.withAlpha (0.25f * a));
        g.fillRoundedRectangle (b, 4.0f);
        g.setColour (green.withAlpha (a));
        g.drawRoundedRectangle (b, 4.0f, 2.5f);
    }

    const juce::String text = "S" + juce::String (lastAssignedSlot + 1) + "  ASSIGNED";
    const juce::Font font (juce::Font::getDefaultSansSerifFontName(), 13.0f, juce::Font::bold);
    const float bw = juce::jmax (font.getStringWidthFloat (text), 86.0f) + 34.0f;
    const auto box = juce::Rectangle<float> (((float) getWidth() - bw) / 2.0f, (float) getHeight() - 38.0f, bw, 28.0f);
    // The toast does not pulse; it stays at full strength until 350 ms are left. It appears even
    // when the slot button is too narrow to flash.
    const float f = juce::jmin ((float) r / 350.0f, 1.0f);
    g.setColour (juce::Colour (0xff0e1a0e).withAlpha (0.92f * f));
    g.fillRoundedRectangle (box, 7.0f);
    g.setColour (green.withAlpha (0.9f * f));
    g.drawRoundedRectangle (box, 7.0f, 1.5f);
    g.setColour (juce::Colours::white.withAlpha (f));
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, false);
}

//==============================================================================
void SirenPanel::WaveButton::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (w < 4.0f || h < 4.0f)
        return;
    // Inset so that the outlines stay within the component.
    const auto b = juce::Rectangle<float> (1.5f, 1.5f, w - 3.0f, h - 3.0f);
    const float cx = b.getCentreX(), cy = b.getCentreY();

    g.setGradientFill (juce::ColourGradient (juce::Colour (selected ? 0xff1e1c1a : 0xff1c1814), 0.0f, b.getY(),
                                             juce::Colour (selected ? 0xff141210 : 0xff120f0a), 0.0f, b.getBottom(), false));
    g.fillRoundedRectangle (b, 2.5f);

    if (! selected)
    {
        // Stays current because mouseEnter and mouseExit each ask for a repaint.
        const bool over = isMouseOver();
        g.setGradientFill (juce::ColourGradient (juce::Colour (over ? 0xff2a261e : 0xff221e18), 0.0f, b.getY(),
                                                 juce::Colour (over ? 0xff1c180e : 0xff18140c), 0.0f, b.getBottom(), false));
        g.fillRoundedRectangle (b, 2.5f);
        g.setColour (accent.withAlpha ((juce::uint8) 0x38));
        g.drawRoundedRectangle (b, 2.5f, 0.8f);
    }
    else
    {
        juce::ColourGradient face (lifted (accent, 2.1f), cx, cy, accent.withMultipliedBrightness (0.28f),
                                   cx + 0.65f * (w - 3.0f), cy, true);
        face.addColour (0.55, accent.withMultipliedBrightness (0.8f));
        g.setGradientFill (face);
        g.fillRoundedRectangle (b, 2.5f);
        {
            juce::Graphics::ScopedSaveState saved (g);
            // The scan lines are plain rectangles; the clip keeps them inside the rounded corners,
            // and the saved state lifts it again afterwards.
            juce::Path clip;
            clip.addRoundedRectangle (b, 2.5f);
            g.reduceClipRegion (clip);
            g.setColour (juce::Colour (0x18000000));
            for (float y = 2.0f; y < h; y += 2.0f)
                g.fillRect (0.0f, y, w, 1.0f);
        }
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x22ffc864), 0.0f, b.getY(), juce::Colour (0x00000000), 0.0f, cy, false));
        g.fillRoundedRectangle (b, 2.5f);
    }

    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (2.0f, 2.0f, w - 4.0f, h - 4.0f, 2.5f, 1.0f);

    const float hw = 0.32f * (w - 3.0f), A = 0.28f * (h - 3.0f);
    const float x0 = cx - hw, x1 = cx + hw;
    juce::Path icon;
    if (shape == 0 || shape == 4)
    {
        // Shape 4 is the sine again, but flatter and set lower, which makes room for its "-1"
        // caption.
        const float amp = shape == 4 ? 0.55f * A : A;
        const float mid = shape == 4 ? cy + 0.25f * A : cy;
        for (int i = 0; i <= 96; ++i)
        {
            const float t = (float) i / 96.0f;
            // Screen y grows downwards, so the sine is subtracted to make the curve rise first.
            const juce::Point<float> p (x0 + 2.0f * hw * t, mid - amp * std::sin (juce::MathConstants<float>::twoPi * t));
            if (i == 0) icon.startNewSubPath (p); else icon.lineTo (p);
        }
    }
    else if (shape == 1)
    {
        icon.startNewSubPath (x0, cy);
        icon.lineTo (x0 + 0.5f * hw, cy - A);
        icon.lineTo (x0 + 1.5f * hw, cy + A);
        icon.lineTo (x1, cy);
    }
    else if (shape == 2)
    {
        icon.startNewSubPath (x0, cy + A);
        icon.lineTo (cx, cy - A);
        icon.lineTo (cx, cy + A);
        icon.lineTo (x1, cy - A);
    }
    else
    {
        // Shape 3, and any value not handled above, draws a pulse that is high for 0.75 of 2
        // half-widths, or 37.5 % of the period.
        icon.startNewSubPath (x0, cy + A);
        icon.lineTo (x0, cy - A);
        icon.lineTo (x0 + 0.75f * hw, cy - A);
        icon.lineTo (x0 + 0.75f * hw, cy + A);
        icon.lineTo (x1, cy + A);
        icon.lineTo (x1, cy - A);
    }

    const float stroke = selected ? 1.7f : 1.1f;
    const auto strokeType = [] (float width)
    { return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded); };
    const auto iconColour = selected ? juce::Colour (0xff000000) : juce::Colour (0xffaaaaaa);
    if (selected)
    {
        // A stroke 1.6 px wider goes underneath, leaving an accent fringe of 0.8 px on both sides
        // of the black line.
        g.setColour (accent.withAlpha ((juce::uint8) 0x59));
        g.strokePath (icon, strokeType (stroke + 1.6f));
    }
    g.setColour (iconColour);
    g.strokePath (icon, strokeType (stroke));

    if (shape == 4)
    {
        g.setFont (uiFont (8.0f, juce::Font::bold));
        // Uses the icon's colour, which is still set from the stroke above.
        g.drawText ("-1", juce::Rectangle<float> (b.getRight() - 14.0f, b.getBottom() - 10.0f, 12.0f, 9.0f),
                    juce::Justification::centredRight, false);
    }

    if (HalvaneLookAndFeel::shouldHighlightForLearn (this, false))
    {
        // Swings between 0.10 and 0.80 roughly once a second; the colour tells MIDI learn from the
        // other learn state.
        const float p = 0.45f + 0.35f * std::sin (0.006f * (float) juce::Time::getMillisecondCounterHiRes());
        const auto c = juce::Colour (LearnOverlayState::midiLearnActive ? 0xff00aaffu : 0xffaa44ffu);
        g.setColour (c.withAlpha (0.5f * p));
        g.drawRoundedRectangle (b, 2.5f, 2.0f);
        g.setColour (c.withAlpha (0.18f * p));
        g.drawRoundedRectangle (-1.0f, -1.0f, w + 2.0f, h + 2.0f, 5.0f, 1.5f);
    }
}
