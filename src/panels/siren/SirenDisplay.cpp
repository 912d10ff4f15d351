/*
 * Animates and draws the siren's scope, in a full and a compact size. tickDisplay is the step that
 * moves things on: it advances animPhase and pushes the newest pitch and level into two histories,
 * but only while the siren sounds. Painting reads those and the synth's atomic values, mostly
 * gathered into a ViewState, and picks a picture by displayMode and by whether there is sound. The
 * menu functions change displayMode, and the menu opens at the badge area that paintDisplay stored
 * last.
 */
#include "panels/siren/SirenPanel.h"

#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"
#include "panels/siren/SirenTables.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

juce::Colour green (juce::uint8 alpha)
{
    return juce::Colour (vxm::look::palette.green).withAlpha (alpha);
}

float wrap2 (float p) noexcept
{
    // fmod keeps the sign of its argument, so a negative phase is moved up by one cycle: -0.5
    // becomes 1.5.
    const float r = std::fmod (p, 2.0f);
    return r < 0.0f ? r + 2.0f : r;
}

float wrap1 (float q) noexcept
{
    const float r = std::fmod (q, 1.0f);
    return r < 0.0f ? r + 1.0f : r;
}

// LFO curve over one cycle p in [0, 2), 0..1.
float lfoCurve (int shape, float p) noexcept
{
    // A cycle is 2 long, not 1, so callers multiply their cycle count by 2. At p = 0.5 the sine
    // gives 1, the triangle 0.5, the ramp 0.25 and the pulse 1. Any shape outside 0..2 draws as
    // the pulse.
    switch (shape)
    {
        case 0: return 0.5f + 0.5f * std::sin (pi * p);
        case 1: return p < 1.0f ? p : 2.0f - p;
        case 2: return p / 2.0f;
        default: return p < 1.0f ? 1.0f : 0.0f;
    }
}

// Oscillator curve over one cycle q in [0, 1), -1..1.
float oscCurve (int wave, float q) noexcept
{
    // The triangle starts at its lowest point: -1 at q = 0, 1 at q = 0.5 and back towards -1.
    // Waves outside 0..2 draw as a square.
    switch (wave)
    {
        case 0: return std::sin (2.0f * pi * q);
        case 1: return q < 0.5f ? 4.0f * q - 1.0f : 3.0f - 4.0f * q;
        case 2: return 2.0f * q - 1.0f;
        default: return q < 0.5f ? 1.0f : -1.0f;
    }
}

// The VX 1 capacitor's charge and fall over one cycle.
float chargeCurve (float w, float q) noexcept
{
    // Each part starts at full size and decays by exp(-4.5), to about 0.011, by its end: the first
    // from 1 over the width w, the second from -1 over the rest. The floor of 0.02 keeps the
    // divisor above zero when w is 0 or 1.
    if (q < w)
        return std::exp (-4.5f * q / juce::jmax (w, 0.02f));
    return -std::exp (-4.5f * (q - w) / juce::jmax (1.0f - w, 0.02f));
}

float history (const std::array<float, SirenPanel::historyLength>& h, int k) noexcept
{
    // k is not checked and must be below historyLength. A value that is not finite becomes 0, so
    // that no NaN gets into a path.
    const float v = h[(size_t) k];
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

using vxm::look::finiteOr;

// Adds a point, with a vertical edge first where a pulse LFO jumps.
void addPoint (juce::Path& path, bool first, float x, float y, bool verticalEdges, float& lastY)
{
    if (first)
        path.startNewSubPath (x, y);
    else
    {
        // Goes across at the old height first, then straight up or down. A jump from y 10 to y 40
        // at x 5 adds (5, 10) and then (5, 40), where a single line would slant over the pixel.
        // lastY belongs to the caller and must be kept for the whole path.
        if (verticalEdges && std::abs (y - lastY) > 0.5f)
            path.lineTo (x, lastY);
        path.lineTo (x, y);
    }
    lastY = y;
}

void strokeTwice (juce::Graphics& g, const juce::Path& p, juce::Colour wide, float wideWidth, juce::Colour thin, float thinWidth)
{
    // The wide, fainter stroke goes down first as a glow, so the thin line stays sharp on top of
    // it.
    g.setColour (wide);
    g.strokePath (p, juce::PathStrokeType (wideWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (thin);
    g.strokePath (p, juce::PathStrokeType (thinWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void dot (juce::Graphics& g, float x, float y, float diameter, juce::Colour c)
{
    g.setColour (c);
    g.fillEllipse (x - diameter / 2.0f, y - diameter / 2.0f, diameter, diameter);
}
} // namespace

//==============================================================================
void SirenPanel::tickDisplay()
{
    const bool gateOn = synth.gate.load();
    const bool sounding = isSirenSounding();
    const float rate = finiteOr (synth.modRate.load(), 0.0f);

    if (sounding)
    {
        // The phase moves faster with the modulation rate: at a rate of 4 a tick adds 0.8 / 20 =
        // 0.04, so a full round takes 25 ticks.
        animPhase += (0.6f + 0.05f * rate) / 20.0f;
        // Written as "not below 1" so that a NaN also enters the branch, where finiteOr sets it
        // back to 0.
        if (! (animPhase < 1.0f) || animPhase < 0.0f)
            animPhase = wrap1 (finiteOr (animPhase, 0.0f));
    }

    // On the gate's rising edge the old trace is wiped, so a new note does not start with the tail
    // of the last one. Pitch restarts at the base and level at full.
    if (gateOn && ! wasGateOn)
    {
        pitchHistory.fill (0.0f);
        levelHistory.fill (1.0f);
    }
    wasGateOn = gateOn;

    const double base = juce::jmax ((double) finiteOr (synth.pitch.load(), 20.0f), 20.0);
    // The depth is in semitones, so 12 gives a ratio of 2, one octave above the base.
    const double ratio = std::pow (2.0, (double) finiteOr (synth.modDepth.load(), 0.0f) / 12.0);
    double position = 0.0;
    // The place of the current pitch between base and top, measured in Hz: with a base of 440 and
    // a depth of 12, 660 Hz gives (660 - 440) / (880 - 440) = 0.5. If the top is not more than 0.5
    // Hz above the base, the position stays 0 and the division by almost nothing is avoided.
    if (sounding && ratio * base > base + 0.5)
    {
        position = ((double) synth.displayPitch.load (std::memory_order_relaxed) - base) / (ratio * base - base);
        position = std::isfinite (position) ? juce::jlimit (0.0, 1.0, position) : 0.0;
    }

    if (sounding)
    {
        // Moves both histories one place towards the front, dropping the oldest value, and writes
        // the newest at the back. Copying forwards is valid on the same array because the target
        // starts before the source. The two must shift together, as the same index is read as the
        // same moment in both.
        std::copy (pitchHistory.begin() + 1, pitchHistory.end(), pitchHistory.begin());
        std::copy (levelHistory.begin() + 1, levelHistory.end(), levelHistory.begin());
        pitchHistory.back() = (float) position;
        const float level = synth.displayLevel.load (std::memory_order_relaxed);
        levelHistory.back() = std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;
    }
}

//==============================================================================
juce::PopupMenu SirenPanel::makeDisplayMenu() const
{
    juce::PopupMenu menu;
    // The ids are not in menu order: "Note ladder" is 5 although it is listed before 4. They are
    // tied to the modes array in applyDisplayMenuResult, so an id may only change together with
    // its place there.
    const auto item = [this, &menu] (int id, const char* text, SirenDisplayMode mode)
    { menu.addItem (id, text, true, displayMode == mode); };
    item (1, "Pitch over time", SirenDisplayMode::pitchOverTime);
    item (2, "Scrolling waveform", SirenDisplayMode::scrollingWaveform);
    item (3, "Split: wave + pitch", SirenDisplayMode::splitWavePitch);
    item (5, "Note ladder", SirenDisplayMode::noteLadder);
    menu.addSeparator();
    item (4, "Classic (original)", SirenDisplayMode::classic);
    return menu;
}

void SirenPanel::applyDisplayMenuResult (int id)
{
    constexpr SirenDisplayMode modes[] = { SirenDisplayMode::pitchOverTime, SirenDisplayMode::scrollingWaveform,
                                           SirenDisplayMode::splitWavePitch, SirenDisplayMode::classic,
                                           SirenDisplayMode::noteLadder };
    // A menu closed without a choice reports 0, which leaves the mode alone. Otherwise id - 1 is
    // the index, so 4 selects classic and 5 the note ladder.
    if (id < 1 || id > 5)
        return;
    displayMode = modes[id - 1];
    repaint();
}

void SirenPanel::showDisplayMenu()
{
    const auto area = localAreaToGlobal (scopeMenuArea);
    // The menu is asynchronous and the panel may be deleted while it is open; the safe pointer
    // then turns null and the result is dropped.
    juce::Component::SafePointer<SirenPanel> safe (this);
    makeDisplayMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (area),
                                     [safe] (int result)
                                     {
                                         if (safe != nullptr)
                                             safe->applyDisplayMenuResult (result);
                                     });
}

//==============================================================================
SirenPanel::ViewState SirenPanel::makeViewState() const
{
    ViewState v;
    v.vx1 = synth.engine.load() == DubSirenSynth::engineVx1;
    const bool tremolo = synth.tremRate.load() > 0.01f && synth.tremDepth.load() > 0.01f;
    if (v.vx1)
    {
        // This engine's depth is measured against 44 and the other's against 48, so 22 here and 24
        // there both fill half the height.
        v.depthNorm = v.depthFrac = juce::jlimit (0.0f, 1.0f, finiteOr (synth.transistorDepth.load(), 0.0f) / 44.0f);
        v.rate = finiteOr (synth.transistorRate.load(), 0.0f);
        // Only two curves are used for this engine: the triangle on route 2 and the pulse on the
        // others. oscShape is left unset because the drawing code uses chargeCurve with pulseWidth
        // when vx1 is true.
        v.lfoShape = synth.transistorRoute.load() == 2 ? 1 : 3;
        v.pulseWidth = juce::jlimit (0.0f, 1.0f, finiteOr (synth.transistorShape.load(), 0.47f));
        v.pitchFlag = true;
        v.ampFlag = false;
    }
    else
    {
        const float depth = finiteOr (synth.modDepth.load(), 0.0f);
        // depthNorm is clamped because it scales heights, which must stay inside the screen.
        // depthFrac is not clamped, as it only sets how many cycles a wave shows.
        v.depthNorm = juce::jlimit (0.0f, 1.0f, depth / 48.0f);
        v.depthFrac = depth / 48.0f;
        v.rate = finiteOr (synth.modRate.load(), 0.0f);
        v.lfoShape = juce::jlimit (0, 3, synth.lfoWave.load());
        v.oscShape = juce::jlimit (0, 3, synth.wave.load());
        const int destFlags = synth.modDestFlags.load();
        v.pitchFlag = (destFlags & DubSirenSynth::destPitch) != 0;
        // An audible tremolo counts as amplitude modulation even when the LFO is not routed there.
        v.ampFlag = (destFlags & DubSirenSynth::destAmp) != 0 || tremolo;
    }
    // With no destination at all the pitch is shown, so the pitch trace always has a line and a
    // cursor value to draw.
    if (! v.pitchFlag && ! v.ampFlag)
        v.pitchFlag = true;
    return v;
}

void SirenPanel::paintDisplayFrame (juce::Graphics& g) const
{
    if (displayBounds.isEmpty())
        return;
    // The frame lies 2 px outside the screen on each side, so the screen's own fill leaves its
    // edge visible.
    const auto frame = displayBounds.toFloat().expanded (2.0f);
    g.setColour (juce::Colour (0xff020604));
    g.fillRoundedRectangle (frame, 4.0f);
    g.setColour (juce::Colour (0x664a9080));
    g.drawRoundedRectangle (frame, 4.0f, 1.0f);
}

void SirenPanel::paintDisplay (juce::Graphics& g)
{
    const auto& palette = vxm::look::palette;
    const float x = (float) displayBounds.getX(), y = (float) displayBounds.getY();
    const float w = (float) displayBounds.getWidth(), h = (float) displayBounds.getHeight();
    const float H = (float) getHeight();
    const auto screen = displayBounds.toFloat();

    // 2. Divider.
    if (x > 20.0f)
    {
        g.setColour (juce::Colour (0xb2000000));
        g.fillRect (x - 5.0f, 0.08f * H, 1.5f, 0.84f * H);
        g.setColour (juce::Colour (0x1ae8dcc8));
        g.fillRect (x - 3.5f, 0.08f * H, 0.8f, 0.84f * H);
    }

    // 3. - 4. A screen of 20 px or less keeps its frame and overlay but has
    // no room for a grid or a picture.
    if (w > 20.0f)
    {
        g.setColour (juce::Colour (0xff050805));
        g.fillRoundedRectangle (screen, 3.0f);
        g.setColour (juce::Colour (0xcc1a1208));
        g.drawRoundedRectangle (screen.reduced (0.5f), 3.0f, 0.8f);
        g.setColour (juce::Colour (0x4c001a00));
        g.fillRoundedRectangle (screen.reduced (1.0f), 2.5f);

        const auto hLine = [&] (float yy, juce::uint32 c)
        {
            g.setColour (juce::Colour (c));
            g.fillRect (std::floor (x + 2.0f), std::floor (y + yy), w - 4.0f, 1.0f);
        };
        hLine (h / 2.0f, 0x2e00aa44);
        hLine (h / 4.0f, 0x1400aa44);
        hLine (3.0f * h / 4.0f, 0x1400aa44);
        for (int k = 1; k <= 5; ++k)
        {
            g.setColour (juce::Colour (k == 3 ? 0x2e00aa44 : 0x1400aa44));
            g.fillRect (std::floor (x + w * (float) k / 6.0f), std::floor (y + 2.0f), 1.0f, h - 4.0f);
        }

        const auto view = makeViewState();
        // Sounding pictures use nearly the whole screen, while idle ones get a wider margin. The
        // heights and the idle width are held at 0 or more, and the drawing functions return early
        // when less than a pixel is left.
        const auto area = juce::Rectangle<float> (x + 2.0f, y + 4.0f, w - 4.0f, juce::jmax (0.0f, h - 8.0f));
        const auto idle = juce::Rectangle<float> (x + 6.0f, y + 5.0f, juce::jmax (0.0f, w - 12.0f), juce::jmax (0.0f, h - 10.0f));
        const bool sounding = isSirenSounding();
        switch (displayMode)
        {
            case SirenDisplayMode::pitchOverTime:
                if (sounding) drawPitchTrace (g, area, view, true); else drawIdleModulation (g, idle, view);
                break;
            case SirenDisplayMode::scrollingWaveform:
                if (sounding) drawScrollingWave (g, area, view); else drawIdleWave (g, idle, view);
                break;
            case SirenDisplayMode::classic:
                if (sounding) drawClassicScope (g, area, view); else drawIdleWave (g, idle, view);
                break;
            case SirenDisplayMode::noteLadder:
                if (sounding) drawNoteLadder (g, area, view); else drawIdleModulation (g, idle, view);
                break;
            case SirenDisplayMode::splitWavePitch:
            default:
                if (sounding)
                {
                    // The wave strip gets 30 percent less 2 px and the trace starts 4 px below it,
                    // with the dividing line between them. For a height of 100 that is a strip of
                    // 28, a line at 30 and a trace from 32 that is 68 high.
                    const float A = area.getHeight();
                    const float S = juce::jmax (0.3f * A - 2.0f, 0.0f);
                    drawWaveStrip (g, area.withHeight (S), view);
                    drawPitchTrace (g, juce::Rectangle<float> (area.getX(), area.getY() + S + 4.0f, area.getWidth(),
                                                               juce::jmax (A - S - 4.0f, 0.0f)),
                                    view, false);
                    g.setColour (juce::Colour (0x404a9080));
                    g.fillRect (area.getX(), area.getY() + S + 2.0f, area.getWidth(), 1.0f);
                    g.setColour (juce::Colour (0x29bff0e0));
                    g.fillRect (area.getRight() - 1.0f, area.getY(), 1.0f, A);
                }
                else
                {
                    const float A = idle.getHeight();
                    drawIdleWave (g, idle.withHeight (juce::jmax (0.0f, juce::jmin (A, 0.3f * A - 2.0f))), view);
                }
                break;
        }
    }

    // 5. Overlay.
    {
        // The clip keeps the scan lines and the shading inside the screen. It must end with this
        // block, because the badge that follows sticks out 7 px above the screen and would be cut
        // off.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (displayBounds);
        g.setColour (juce::Colour (0x1a000000));
        for (float yy = y; yy < y + h; yy += 3.0f)
            g.fillRect (x, yy, w, 1.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x55000000), 0.0f, y, juce::Colour (0x00000000), 0.0f, y + 0.35f * h, false));
        g.fillRect (screen);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x55000000), 0.0f, y + h, juce::Colour (0x00000000), 0.0f, y + h - 0.35f * h, false));
        g.fillRect (screen);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x186fc7b0), screen.getCentreX(), screen.getCentreY(),
                                                 juce::Colour (0x006fc7b0), x, y, true));
        g.fillRect (screen);
    }

    // 6. Badge.
    {
        const auto font = uiFont (10.0f, juce::Font::bold);
        const float tw = font.getStringWidthFloat ("SCOPE");
        // Leaves 25 px beyond the text for the arrow and the side margins, but never gets wider
        // than the screen.
        const float bw = juce::jmin (tw + 25.0f, w);
        const int left = (int) (x - 2.0f + (w + 4.0f - bw) / 2.0f);
        const int top = (int) (y - 7.0f);
        const auto badge = juce::Rectangle<int> (left, top, (int) bw, 13);
        g.setColour (juce::Colour (palette.panel));
        g.fillRoundedRectangle (badge.toFloat(), 3.5f);
        g.setColour (juce::Colour (0x994a9080));
        g.drawRoundedRectangle (badge.toFloat(), 3.5f, 0.9f);
        // Text and arrow are centred as one group with 10 px reserved for the arrow. With a text
        // 35 px wide the badge is 60 px, the text starts 7.5 px in and the arrow is centred at
        // 47.5 px.
        const float textLeft = (float) left + (bw - tw - 10.0f) / 2.0f;
        g.setColour (juce::Colour (palette.green));
        g.setFont (font);
        g.drawText ("SCOPE", juce::Rectangle<float> (textLeft, (float) top, tw, 13.0f), juce::Justification::centredLeft, false);
        const float a = textLeft + tw + 5.0f;
        juce::Path tri;
        tri.addTriangle (a - 3.0f, (float) top + 4.5f, a + 3.0f, (float) top + 4.5f, a, (float) top + 9.0f);
        g.fillPath (tri);
        // showDisplayMenu places its menu by this area, so it is refreshed on each paint and
        // follows a change of size.
        scopeMenuArea = badge;
    }
}

//==============================================================================
void SirenPanel::drawPitchTrace (juce::Graphics& g, juce::Rectangle<float> area, const ViewState& v, bool labels,
                                 bool compact) const
{
    const float left = area.getX(), top = area.getY(), width = area.getWidth(), height = area.getHeight();
    const float bottom = area.getBottom(), right = area.getRight();
    // Besides skipping an invisible picture, this keeps n at 1 or more for the division below.
    if (width < 1.0f || height < 1.0f)
        return;
    const int n = (int) width;

    g.setColour (juce::Colour (0x1a00aa44));
    g.fillRect (left, top, width, 1.0f);
    g.fillRect (left, bottom - 1.0f, width, 1.0f);

    // The graph stands for loudness only when amplitude is the sole destination; with both, pitch
    // decides the labels and the cursor.
    const bool loudness = v.ampFlag && ! v.pitchFlag;
    if (labels)
    {
        // The reference curve keeps at least a quarter of the height, so it can still be seen at a
        // small depth. It stands still and shows two LFO cycles, since 4 * i / n covers two
        // lengths of 2.
        const float amp = loudness ? 1.0f : juce::jmax (v.depthNorm, 0.25f);
        juce::Path ref;
        float lastY = 0.0f;
        for (int i = 0; i < n; ++i)
            addPoint (ref, i == 0, left + (float) i, bottom - lfoCurve (v.lfoShape, wrap2 (4.0f * (float) i / (float) n)) * amp * height,
                      v.lfoShape == 3, lastY);
        g.setColour (juce::Colour (0x8c8fe0c8));
        g.strokePath (ref, juce::PathStrokeType (1.4f));
    }

    // Spreads the history over the width, oldest at the left, with index 255 on the right edge.
    // The 255 is a literal and does not follow historyLength.
    const auto xAt = [&] (int k) { return left + (float) k / 255.0f * width; };
    if (v.ampFlag)
    {
        juce::Path fill, line;
        // The fill starts and ends on the bottom edge so that it closes into an area, while the
        // outline is a separate path and gets no stroke along the bottom or sides.
        fill.startNewSubPath (left, bottom);
        for (int k = 0; k < historyLength; ++k)
        {
            const float yy = bottom - history (levelHistory, k) * height;
            fill.lineTo (xAt (k), yy);
            if (k == 0) line.startNewSubPath (xAt (k), yy); else line.lineTo (xAt (k), yy);
        }
        fill.lineTo (right, bottom);
        fill.closeSubPath();
        g.setColour (green (compact ? 0x1f : 0x2e));
        g.fillPath (fill);
        g.setColour (green (compact ? 0xd9 : 0xe6));
        g.strokePath (line, juce::PathStrokeType (compact ? 1.1f : 1.3f));
    }
    if (v.pitchFlag)
    {
        juce::Path line;
        for (int k = 0; k < historyLength; ++k)
        {
            const float yy = bottom - history (pitchHistory, k) * height;
            if (k == 0) line.startNewSubPath (xAt (k), yy); else line.lineTo (xAt (k), yy);
        }
        strokeTwice (g, line, green (0x26), 3.0f, green (0xf2), 1.5f);
    }

    const float cursorX = compact ? right - 1.0f : right;
    // The dot marks the newest value, at the end of the line it belongs to: the pitch trace if
    // there is one, otherwise the level.
    const float cv = v.pitchFlag ? history (pitchHistory, historyLength - 1) : history (levelHistory, historyLength - 1);
    g.setColour (juce::Colour (0x1affffff));
    g.fillRect (cursorX, top, 1.0f, height);
    dot (g, cursorX, bottom - cv * height, compact ? 8.0f : 10.0f, juce::Colour (0x666fc7b0));
    dot (g, cursorX, bottom - cv * height, compact ? 5.0f : 6.0f, juce::Colour (0xffbff0e0));

    if (labels)
    {
        g.setFont (uiFont (8.0f, juce::Font::bold));
        g.setColour (green (0x73));
        g.drawText (loudness ? "LOUD" : "HIGH", juce::Rectangle<float> (left + 2.0f, top - 1.0f, 44.0f, 10.0f),
                    juce::Justification::centredLeft, false);
        g.setColour (green (0x59));
        g.drawText (loudness ? "QUIET" : "LOW", juce::Rectangle<float> (left + 2.0f, bottom - 9.0f, 44.0f, 10.0f),
                    juce::Justification::centredLeft, false);
    }
}

void SirenPanel::drawScrollingWave (juce::Graphics& g, juce::Rectangle<float> area, const ViewState& v) const
{
    const int n = (int) area.getWidth();
    if (n < 1 || area.getHeight() < 1.0f)
        return;
    const float left = area.getX(), bottom = area.getBottom(), h = area.getHeight(), centre = area.getCentreY();
    // The number of LFO cycles across the screen: a rate of 5 gives 0.5 + 2 = 2.5, and the limits
    // keep between 1 and 4 in view.
    const float s = juce::jlimit (1.0f, 4.0f, 0.5f + 0.4f * v.rate);

    juce::Path lfo;
    for (int i = 0; i < n; ++i)
    {
        const float p = wrap2 (2.0f * s * ((float) i / (float) n + animPhase));
        const float yy = bottom - lfoCurve (v.lfoShape, p) * v.depthNorm * 0.95f * h;
        if (i == 0) lfo.startNewSubPath (left, yy); else lfo.lineTo (left + (float) i, yy);
    }
    g.setColour (juce::Colour (0x4c6fc7b0));
    g.strokePath (lfo, juce::PathStrokeType (1.1f));

    juce::Path osc;
    // The picture shows 4 oscillator cycles without modulation and 10 at full depth; half depth
    // gives 6 * 0.5 + 4 = 7. Dividing by n turns that into the phase step per pixel.
    const float step = (6.0f * v.depthFrac + 4.0f) / (float) n;
    float q = animPhase * s;
    for (int i = 0; i < n; ++i, q += step)
    {
        const float qq = wrap1 (q);
        const float o = v.vx1 ? chargeCurve (v.pulseWidth, qq) : oscCurve (v.oscShape, qq);
        const float yy = centre - o * 0.42f * h;
        if (i == 0) osc.startNewSubPath (left, yy); else osc.lineTo (left + (float) i, yy);
    }
    strokeTwice (g, osc, green (0x26), 3.0f, green (0xe6), 1.3f);
}

void SirenPanel::drawWaveStrip (juce::Graphics& g, juce::Rectangle<float> area, const ViewState& v) const
{
    const int n = (int) area.getWidth();
    if (n < 1 || area.getHeight() < 1.0f)
        return;
    const float left = area.getX(), h = area.getHeight(), centre = area.getCentreY();

    juce::Path osc;
    const float step = (6.0f * v.depthFrac + 4.0f) / (float) n;
    // animPhase is added unscaled here and in the LFO below, so its wrap from 1 to 0 is exactly
    // one whole cycle of each curve and the picture scrolls on without a jump.
    float q = animPhase;
    for (int i = 0; i < n; ++i, q += step)
    {
        const float qq = wrap1 (q);
        const float o = v.vx1 ? chargeCurve (v.pulseWidth, qq) : oscCurve (v.oscShape, qq);
        const float yy = centre - o * 0.42f * h;
        if (i == 0) osc.startNewSubPath (left, yy); else osc.lineTo (left + (float) i, yy);
    }
    strokeTwice (g, osc, green (0x24), 3.0f, green (0xe0), 1.2f);

    juce::Path lfo;
    float lastY = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float p = wrap2 (2.0f * (2.0f * (float) i / (float) n + animPhase));
        // Shifts the curve from 0..1 to -1..1 so it swings around the strip's centre over the
        // wave. The 0.4 minimum keeps it visible at a small depth.
        const float value = (2.0f * lfoCurve (v.lfoShape, p) - 1.0f) * juce::jmax (v.depthNorm, 0.4f);
        addPoint (lfo, i == 0, left + (float) i, centre - value * 0.4f * h, v.lfoShape == 3, lastY);
    }
    strokeTwice (g, lfo, juce::Colour (0x293a9aaa), 3.0f, juce::Colour (0xf23a9aaa), 1.5f);
}

void SirenPanel::drawClassicScope (juce::Graphics& g, juce::Rectangle<float> area, const ViewState& v) const
{
    // Leaves 2 px free on each side, hence the 4 here and the offset added to left.
    const int n = (int) area.getWidth() - 4;
    if (n < 1 || area.getHeight() < 1.0f)
        return;
    const float left = area.getX() + 2.0f, bottom = area.getBottom(), h = area.getHeight(), centre = area.getCentreY();

    const float s = juce::jlimit (1.0f, 3.0f, 0.5f + 0.3f * v.rate);
    juce::Path lfo;
    float lastY = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float p = wrap2 (2.0f * s * ((float) i / (float) n + animPhase));
        addPoint (lfo, i == 0, left + (float) i,
                  (bottom - 3.0f) - lfoCurve (v.lfoShape, p) * juce::jmax (v.depthNorm, 0.15f) * 0.85f * h,
                  v.lfoShape == 3, lastY);
    }
    g.setColour (juce::Colour (0x4c6fc7b0));
    g.strokePath (lfo, juce::PathStrokeType (1.2f));

    // A rate of 5 puts 2 + 2 = 4 oscillator cycles on the screen, against 0.5 + 1.5 = 2 cycles of
    // the LFO curve above.
    const float c = juce::jlimit (3.0f, 8.0f, 2.0f + 0.4f * v.rate);
    // Asks the synth's flag directly because v.ampFlag is also true for a tremolo alone, and that
    // must not shrink the wave here.
    const bool ampLfo = ! v.vx1 && (synth.modDestFlags.load() & DubSirenSynth::destAmp) != 0;
    juce::Path osc;
    for (int i = 0; i < n; ++i)
    {
        const float q = wrap1 (c * ((float) i / (float) n + animPhase));
        // The wave's height follows the depth, so at depth 0 it is a flat line on the centre. With
        // the LFO on amplitude, the second half of each cycle is cut to a fifth.
        float o = (v.vx1 ? chargeCurve (v.pulseWidth, q) : oscCurve (v.oscShape, q)) * v.depthNorm;
        if (ampLfo && q >= 0.5f)
            o *= 0.2f;
        const float yy = centre - o * 0.42f * h;
        if (i == 0) osc.startNewSubPath (left, yy); else osc.lineTo (left + (float) i, yy);
    }
    strokeTwice (g, osc, green (0x1f), 3.5f, green (0xbf), 1.2f);
}

void SirenPanel::drawNoteLadder (juce::Graphics& g, juce::Rectangle<float> area, const ViewState& v) const
{
    const float left = area.getX(), right = area.getRight(), bottom = area.getBottom(), h = area.getHeight();
    if (area.getWidth() < 1.0f || h < 1.0f)
        return;

    // The floor of 20 keeps the logarithm's argument above zero, whatever the synth reports.
    const float f = juce::jmax (finiteOr (v.vx1 ? synth.transistorPitch.load() : synth.pitch.load(), 20.0f), 20.0f);
    const float span = juce::jlimit (1.0f, 48.0f, finiteOr (v.vx1 ? synth.transistorDepth.load() : synth.modDepth.load(), 1.0f));
    // Converts Hz to a MIDI note number, where 440 Hz is 69 and an octave is 12. For 220 Hz with a
    // span of 12, b is 57 and topNote 69, so the ladder runs from 56 to 70 with a spare rung at
    // each end.
    const float b = 12.0f * std::log2 (f / 440.0f) + 69.0f;
    const float topNote = b + span;
    const int lo = (int) std::floor (b) - 1;
    const int hi = (int) std::ceil (topNote) + 1;
    const float range = (float) juce::jmax (hi - lo, 2);
    const auto yOf = [&] (float m) { return bottom - (m - (float) lo) / range * h; };

    g.setFont (uiFont (7.5f));
    for (int m = lo; m <= hi; ++m)
    {
        const float yy = std::floor (yOf ((float) m));
        // The pitch class, kept in 0..11 even for a negative m. 0 is C, which gets a stronger
        // line, and 9 is A; only these two are named, so the labels do not crowd.
        const int pc = ((m % 12) + 12) % 12;
        g.setColour (juce::Colour (pc == 0 ? 0x474a9080 : 0x1a4a9080));
        g.fillRect (left, yy, area.getWidth(), 1.0f);
        if (pc == 0 || pc == 9)
        {
            g.setColour (juce::Colour (0x8c6fc7b0));
            g.drawText (vxm::siren::noteNameForNote (m), juce::Rectangle<float> (left + 2.0f, yy, 30.0f, 10.0f),
                        juce::Justification::centredLeft, false);
        }
    }
    g.setColour (green (0x4c));
    g.fillRect (left, yOf (b), area.getWidth(), 1.0f);
    g.fillRect (left, yOf (topNote), area.getWidth(), 1.0f);

    juce::Path trace;
    for (int k = 0; k < historyLength; ++k)
    {
        const float xx = left + (float) k / 255.0f * area.getWidth();
        // The history holds 0..1, which is stretched over the span: 0 lands on the base line and 1
        // on the top line drawn above.
        const float yy = yOf (b + history (pitchHistory, k) * span);
        if (k == 0) trace.startNewSubPath (xx, yy); else trace.lineTo (xx, yy);
    }
    strokeTwice (g, trace, green (0x26), 3.0f, green (0xf2), 1.6f);

    const float c = b + history (pitchHistory, historyLength - 1) * span;
    g.setColour (juce::Colour (0x1affffff));
    g.fillRect (right, area.getY(), 1.0f, h);
    dot (g, right, yOf (c), 10.0f, juce::Colour (0x666fc7b0));
    dot (g, right, yOf (c), 6.0f, juce::Colour (0xffbff0e0));

    g.setFont (uiFont (9.0f, juce::Font::bold));
    g.setColour (green (0xe6));
    // c lies between rungs during a sweep, so the label names the nearest note: 63.6 is shown as
    // note 64.
    g.drawText (vxm::siren::noteNameForNote ((int) std::lround (c)),
                juce::Rectangle<float> (right - 34.0f, yOf (c) - 12.0f, 32.0f, 10.0f), juce::Justification::centredRight, false);
}

void SirenPanel::drawIdleModulation (juce::Graphics& g, juce::Rectangle<float> area, const ViewState& v) const
{
    if (area.getWidth() < 1.0f || area.getHeight() < 1.0f)
        return;
    // At least 8 points are used, so a very narrow area still gets a recognisable curve; x is
    // scaled by width / n to stay inside it. animPhase is not used, so the idle picture stands
    // still.
    const int n = juce::jmax ((int) area.getWidth(), 8);
    const float amp = (v.ampFlag && ! v.pitchFlag) ? 1.0f : juce::jmax (v.depthNorm, 0.3f);
    juce::Path p;
    float lastY = 0.0f;
    for (int i = 0; i < n; ++i)
        addPoint (p, i == 0, area.getX() + (float) i * area.getWidth() / (float) n,
                  area.getBottom() - lfoCurve (v.lfoShape, wrap2 (4.0f * (float) i / (float) n)) * amp * area.getHeight(),
                  v.lfoShape == 3, lastY);
    strokeTwice (g, p, juce::Colour (0x4c6fc7b0), 1.1f, green (0x8c), 1.5f);
}

void SirenPanel::drawIdleWave (juce::Graphics& g, juce::Rectangle<float> area, const ViewState& v) const
{
    if (area.getWidth() < 1.0f || area.getHeight() < 1.0f)
        return;
    const int n = juce::jmax ((int) area.getWidth(), 8);
    const float dx = area.getWidth() / (float) n;
    const float h = area.getHeight(), centre = area.getCentreY();

    juce::Path lfo;
    for (int i = 0; i < n; ++i)
    {
        const float yy = area.getBottom() - juce::jmax (v.depthNorm, 0.15f) * lfoCurve (v.lfoShape, wrap2 (4.0f * (float) i / (float) n)) * 0.9f * h;
        if (i == 0) lfo.startNewSubPath (area.getX(), yy); else lfo.lineTo (area.getX() + (float) i * dx, yy);
    }
    g.setColour (juce::Colour (0x406fc7b0));
    g.strokePath (lfo, juce::PathStrokeType (1.0f));

    juce::Path osc;
    // Runs up to and including n so that the line reaches the right edge. The wave shows three
    // cycles whatever the settings, and no animPhase, since it is only a sample of the chosen
    // shape.
    for (int i = 0; i <= n; ++i)
    {
        const float q = wrap1 (3.0f * (float) i / (float) n);
        const float o = v.vx1 ? chargeCurve (v.pulseWidth, q) : oscCurve (v.oscShape, q);
        const float yy = centre - o * 0.4f * h;
        if (i == 0) osc.startNewSubPath (area.getX(), yy); else osc.lineTo (area.getX() + (float) i * dx, yy);
    }
    strokeTwice (g, osc, green (0x26), 3.0f, green (0xe6), 1.4f);
}

//==============================================================================
void SirenPanel::paintCompactScope (juce::Graphics& g) const
{
    if (compactScopeBounds.isEmpty())
        return;
    const auto card = compactScopeBounds.toFloat();
    g.setColour (juce::Colour (0xff020604));
    g.fillRoundedRectangle (card, 4.0f);
    g.setColour (juce::Colour (0x664a9080));
    g.drawRoundedRectangle (card.reduced (0.5f), 4.0f, 1.0f);

    // Without sound only the empty card is left, unlike the full display, which shows an idle
    // picture.
    if (! isSirenSounding())
        return;

    const float depth = juce::jlimit (0.0f, 1.0f, finiteOr (synth.modDepth.load(), 0.0f) / 48.0f);
    const float tremRate = finiteOr (synth.tremRate.load(), 0.0f), tremDepth = finiteOr (synth.tremDepth.load(), 0.0f);
    const bool tremolo = tremRate > 0.01f && tremDepth > 0.01f;
    const float speed = juce::jlimit (1.0f, 4.0f, 0.5f + 0.4f * finiteOr (synth.modRate.load(), 0.0f));
    const float x = card.getX(), y = card.getY(), w = card.getWidth(), h = card.getHeight(), middle = card.getCentreY();

    // With neither pitch depth nor tremolo there is nothing to plot, so a faint centre line is
    // drawn whose alpha moves between 0.20 and 0.24 with animPhase.
    if (depth <= 0.01f && ! tremolo)
    {
        g.setColour (juce::Colour (vxm::look::palette.green).withAlpha (0.22f + 0.02f * std::sin (31.0f * animPhase)));
        g.fillRect (x + 2.0f, std::floor (middle), w - 4.0f, 1.0f);
        return;
    }
    if (depth <= 0.01f && tremolo)
    {
        const int n = (int) w - 4;
        if (n < 1)
            return;
        // Tremolo alone is drawn as a square wave; a rate of 10 gives 6 cycles across the card.
        const float c = juce::jlimit (3.0f, 10.0f, 0.6f * tremRate);
        // The low level drops with the tremolo depth: at 0 it sits on the middle of the card, at
        // 0.5 halfway down to the bottom edge and at 1 on it.
        const float low = middle + (card.getBottom() - middle) * juce::jlimit (0.0f, 1.0f, tremDepth);
        juce::Path p;
        float lastY = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const float q = wrap1 (c * (float) i / (float) n + animPhase);
            addPoint (p, i == 0, x + 2.0f + (float) i, q < 0.5f ? y + 0.12f * h : low, true, lastY);
        }
        strokeTwice (g, p, green (0x1a), 2.5f, green (0xb2), 1.0f);
        return;
    }

    const auto inner = card.reduced (2.0f);
    if (displayMode == SirenDisplayMode::scrollingWaveform || displayMode == SirenDisplayMode::classic)
    {
        drawCompactWave (g, inner, depth, juce::jlimit (0, 3, synth.lfoWave.load()), juce::jlimit (0, 3, synth.wave.load()), speed);
    }
    else
    {
        // Only the fields for depth, shape and destinations are filled in. That is enough because
        // drawPitchTrace does not read the rate, the oscillator shape or the pulse width; a change
        // there that does must fill them in here as well.
        ViewState v;
        const int destFlags = synth.modDestFlags.load();
        v.depthNorm = v.depthFrac = depth;
        v.lfoShape = juce::jlimit (0, 3, synth.lfoWave.load());
        v.pitchFlag = (destFlags & DubSirenSynth::destPitch) != 0;
        v.ampFlag = (destFlags & DubSirenSynth::destAmp) != 0 || tremolo;
        if (! v.pitchFlag && ! v.ampFlag)
            v.pitchFlag = true;
        drawPitchTrace (g, inner, v, false, true);
    }
}

void SirenPanel::drawCompactWave (juce::Graphics& g, juce::Rectangle<float> area, float depth, int lfoShape, int wave,
                                  float speed) const
{
    const int n = (int) area.getWidth();
    if (n < 1 || area.getHeight() < 1.0f)
        return;
    const float left = area.getX(), h = area.getHeight(), centre = area.getCentreY();

    juce::Path lfo;
    float lastY = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // speed multiplies only the position across the card and not animPhase, so the curve still
        // moves by one whole cycle per round and does not jump when the phase wraps.
        const float p = wrap2 (2.0f * (speed * (float) i / (float) n + animPhase));
        addPoint (lfo, i == 0, left + (float) i, centre - (2.0f * lfoCurve (lfoShape, p) - 1.0f) * juce::jmax (depth, 0.4f) * 0.4f * h,
                  lfoShape == 3, lastY);
    }
    g.setColour (juce::Colour (0xf23a9aaa));
    g.strokePath (lfo, juce::PathStrokeType (1.2f));

    // The engine and pulse width are read here rather than passed in; for the VX 1 engine the wave
    // argument has no effect.
    const bool vx1 = synth.engine.load() == DubSirenSynth::engineVx1;
    const float width = juce::jlimit (0.0f, 1.0f, finiteOr (synth.transistorShape.load(), 0.47f));
    juce::Path osc;
    const float step = (6.0f * depth + 4.0f) / (float) n;
    float q = animPhase;
    for (int i = 0; i < n; ++i, q += step)
    {
        const float qq = wrap1 (q);
        const float o = vx1 ? chargeCurve (width, qq) : oscCurve (wave, qq);
        const float yy = centre - o * 0.42f * h;
        if (i == 0) osc.startNewSubPath (left, yy); else osc.lineTo (left + (float) i, yy);
    }
    strokeTwice (g, osc, green (0x24), 2.5f, green (0xe6), 1.2f);
}
