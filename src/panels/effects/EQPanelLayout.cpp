/*
 * Places and paints the EQ strip and its mode switch. resized lays out the header row, then hands
 * over to the collapsed, parametric or graphic layout. A control that the current layout does not
 * use gets empty bounds, and the paint code reads the bounds back, both to place grid, frames and
 * wells and to leave them out. So the body can be drawn only after a layout has run. The PRES
 * colour is state shared by all the panels, fetched by whichever of resized, paint or bandColour
 * needs it first.
 */
#include "panels/effects/EQPanel.h"

#include "dsp/CrossoverBandNames.h"
#include "look/Contrast.h"
#include "look/ThemePalette.h"
#include "panels/effects/EffectPanelInk.h"

#include <cmath>

namespace
{
using vxm::effects::sectionAccent;

juce::Font sansBold (float size)
{
    return juce::Font (size, juce::Font::bold);
}

// The lightest of the value wells, fixed dark in every theme.
constexpr juce::uint32 wellLight = 0xff0e0a04;

// A band's colour for its read-out on the well: the darker hues lifted until they read.
// On a dark panel the small well hardly stands out, and the eye takes the
// thin letters on the panel around it as well: there the hue is lifted to
// body contrast on both. A light panel frames the well, whose letters then
// read on it alone.
juce::Colour wellInk (juce::Colour band, juce::uint8 alpha)
{
    using namespace vxm::look;
    const juce::Colour well (wellLight), panel (palette.panel), light (lightOnDarkText);
    const auto ink = band.withAlpha (alpha);
    // Panels for which liftTowards does not answer the light ink stop here: the ink is judged
    // against the well alone, and a little above the caption threshold.
    if (liftTowards (panel) != light)
        return liftedOn (ink, well, captionContrast + 0.1, light);

    const auto onWell = liftedOn (ink, well, bodyContrast, light);
    // The ink is translucent, so it is flattened onto the opaque well first; the contrast with the
    // panel is then measured on the colour that is really seen. If that falls short, the flattened
    // colour is the one lifted further, not the translucent ink.
    const auto seen = well.overlaidWith (onWell);
    return contrastRatio (seen, panel) >= bodyContrast ? onWell : liftedOn (seen, panel, bodyContrast, light);
}

void inkReadouts (juce::Label& gain, juce::Label& frequency, juce::Colour band)
{
    // The gain reads slightly stronger than the frequency: alpha 0xe6 is about 90 %, 0xcc is 80 %.
    // The alpha goes into wellInk rather than being applied afterwards, so that the contrast check
    // takes it into account.
    gain.setColour (juce::Label::textColourId, wellInk (band, 0xe6));
    frequency.setColour (juce::Label::textColourId, wellInk (band, 0xcc));
}

// The PRES colour, taken from the palette once for the whole process.
juce::uint32 presColour = 0;
// A separate flag, because no colour value, 0 included, can be ruled out as a palette entry.
bool presColourTaken = false;

void takePresColour()
{
    // After the first call this does nothing, so a later theme change leaves the PRES colour as it
    // was. Callers may therefore call it as often as they like.
    if (! presColourTaken)
    {
        presColour = vxm::look::palette.text;
        presColourTaken = true;
    }
}

SectionPanelStyle frameStyle (bool expanded)
{
    SectionPanelStyle style;
    style.expanded = expanded;
    style.accentColour = juce::Colour (sectionAccent);
    style.showHeaderStrip = true;
    return style;
}

// One of the switch's two LEDs.
void drawEqLed (juce::Graphics& g, float cx, float cy, float m, bool lit)
{
    // cx, cy is the centre and m the radius of the lamp body. The two halos go down first, the
    // wider one below, each fading to transparent at its own rim: with m = 2.5 they reach 8.75 and
    // 5.625 pixels from the centre.
    if (lit)
    {
        for (const auto& glow : { std::pair<float, juce::uint32> { 3.5f, 0x3ddc5005 },
                                  std::pair<float, juce::uint32> { 2.25f, 0x85ff6408 } })
        {
            const float r = glow.first * m;
            const juce::Colour c (glow.second);
            g.setGradientFill (juce::ColourGradient (c, cx, cy, c.withAlpha (0.0f), cx + r, cy, true));
            g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
        }
        // The gradient starts up and to the left of the centre, on the same side as the small
        // reflection drawn last, so the lamp looks lit from there.
        juce::ColourGradient body (juce::Colour (0xffffa032), cx - 0.3f * m, cy - 0.3f * m,
                                   juce::Colour (0xff5a1600), cx + m, cy + m, true);
        body.addColour (0.5, juce::Colour (0xffdc5005));
        g.setGradientFill (body);
    }
    else
    {
        juce::ColourGradient body (juce::Colour (0xff1e1c18), cx, cy, juce::Colour (0xff020604), cx + m, cy, true);
        body.addColour (0.5, juce::Colour (0xff141210));
        g.setGradientFill (body);
    }
    g.fillEllipse (cx - m, cy - m, 2.0f * m, 2.0f * m);

    g.setColour (juce::Colour (0xd9000000));
    g.drawEllipse (cx - m, cy - m, 2.0f * m, 2.0f * m, 0.5f);

    if (lit)
    {
        const float d = 0.6f * m;
        g.setColour (juce::Colour (0x61ffd278));
        g.fillEllipse (cx - 0.45f * m - d / 2.0f, cy - 0.45f * m - d / 2.0f, d, d);
    }
}
} // namespace

//==============================================================================
juce::Colour EQPanel::bandColour (int band)
{
    // An index out of range is held to the nearest band: -1 gives the colour of band 0. The first
    // three pairs share one colour each, equal to the first three crossover group colours; the
    // last two bands have their own.
    switch (juce::jlimit (0, EQProcessor::numParametric - 1, band))
    {
        case 0: case 1: return juce::Colour (0xffcc2020);
        case 2: case 3: return juce::Colour (0xffff9800);
        case 4: case 5: return juce::Colour (0xff40c060);
        case 6: takePresColour(); return juce::Colour (presColour);
        default: return juce::Colour (0xff3c7fb8);
    }
}

//==============================================================================
void EQPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // Below this size nothing is moved, so the children keep the bounds of the last layout that
    // ran.
    if (w < 20 || h < 20)
        return;
    takePresColour();

    // A margin of 6 pixels is kept on all sides, hence the 12, and the 6 that is added to x and y
    // positions further down.
    const int innerW = juce::jmax (w, 12) - 12;
    const int innerH = h - 12;
    const int headerH = juce::jmin (innerH, 28);

    // The header row hands its width out from the left; the last 28 pixels
    // stay free for the collapse glyph.
    int x = 6;
    int remaining = innerW - 28;
    // Returns the left edge of the piece handed out and moves on by the width actually granted,
    // which is cut to what is left and is never negative.
    const auto take = [&] (int width)
    {
        const int got = juce::jmax (0, juce::jmin (remaining, width));
        const int at = x;
        x += got;
        remaining -= got;
        return at;
    };
    // Gaps are not cut to the room left, so remaining can drop below zero; take and the width sums
    // clamp it to 0 for that reason.
    const auto skip = [&] (int gap)
    {
        x += gap;
        remaining -= gap;
    };

    const int tH = juce::jmin (headerH - 2, 22);
    // The width is worked out before take is called, because take changes remaining and C++ does
    // not fix the order in which the arguments of one call are evaluated. presetW below is kept
    // apart for the same reason.
    const int powerW = juce::jmax (0, juce::jmin (remaining, 40));
    powerButton.setBounds (take (40), 6 + (headerH - tH) / 2, powerW, juce::jmax (0, tH));
    skip (4);

    // These five have empty bounds whether the panel is expanded or not, so they take up no room
    // and get no clicks, even where they are set visible below.
    for (auto* b : { &parametricButton, &graphicButton, &initButton, &saveButton, &loadButton })
        b->setBounds ({});

    if (! expanded)
    {
        layoutCollapsed();
        return;
    }

    parametricButton.setVisible (true);
    graphicButton.setVisible (true);

    skip (6);
    const int presetW = juce::jmax (0, juce::jmin (remaining, 120));
    presetButton.setBounds (take (120), 7, presetW, headerH - 2);
    skip (6);
    prevPresetButton.setBounds (x, 7, 18, headerH - 2);
    nextPresetButton.setBounds (x + 18, 7, 18, headerH - 2);
    skip (36);
    skip (6);
    const int x0 = x, r = remaining;
    // For a panel 812 wide, innerW is 800 and the steps above leave x0 = 224 and r = 554, so the
    // switch starts at 224 + 179 = 403. The room to its sides is needed by the PARAMETRIC and
    // GRAPHIC captions, which paint draws from these bounds.
    modeSwitch.setBounds (x0 + (r - 196) / 2, 8, 72, juce::jmax (0, headerH - 4));

    const int top = 6 + headerH + 4;
    // The body starts 4 pixels below the header and ends at the bottom margin: top + bodyH comes
    // to h - 6.
    const int bodyH = innerH - headerH - 4;

    // Each of the two layouts also empties the bounds of the other mode's controls, so a mode
    // change needs nothing more than a new layout.
    if (graphicMode)
        layoutGraphic (innerW, top, bodyH);
    else
        layoutParametric (innerW, top, bodyH);
}

void EQPanel::layoutCollapsed()
{
    // Bounds are emptied here instead of just hiding the controls, since paint tests sizes, not
    // visibility. The power button keeps the place it was given in resized and stays usable.
    for (juce::Component* c : { (juce::Component*) &presetButton, (juce::Component*) &prevPresetButton,
                                (juce::Component*) &nextPresetButton, (juce::Component*) &modeSwitch })
        c->setBounds ({});
    for (auto* b : { &parametricButton, &graphicButton, &initButton, &saveButton, &loadButton })
        b->setVisible (false);
    for (auto& t : trimKnobs)
        t->setBounds ({});

    hideBandControls();
    // hideBandControls leaves out the four controls per band that layoutParametric places, so they
    // are cleared here.
    for (auto& b : bands)
    {
        b.gainSlider.setBounds ({});
        b.freqSlider.setBounds ({});
        b.gainValueLabel.setBounds ({});
        b.freqValueLabel.setBounds ({});
    }
    hideGraphicControls();
}

// The controls set only by presets, the refresh and the parameter bindings.
void EQPanel::hideBandControls()
{
    // All three layouts call this, so these six controls per band have no area on screen in any of
    // them, though they still exist and hold values.
    for (auto& b : bands)
        for (juce::Component* c : { (juce::Component*) &b.nameLabel, (juce::Component*) &b.qSlider,
                                    (juce::Component*) &b.qValueLabel, (juce::Component*) &b.freqCaption,
                                    (juce::Component*) &b.qCaption, (juce::Component*) &b.onButton })
            c->setBounds ({});
}

void EQPanel::hideGraphicControls()
{
    for (int j = 0; j < EQProcessor::numGraphic; ++j)
    {
        graphicSliders[(size_t) j]->setBounds ({});
        graphicValueLabels[(size_t) j]->setBounds ({});
    }
}

void EQPanel::layoutParametric (int innerW, int top, int bodyH)
{
    hideGraphicControls();
    hideBandControls();

    const int gap = juce::jmin (bodyH, 10);
    const int H2 = bodyH - gap;
    // Knob size by height. The two rows need 36 + 14 pixels besides the two knobs, and 2 stay
    // spare, which makes 52. A body of 156 gives H2 = 146 and L = 47; the frequency read-out then
    // ends at 10 + 50 + 94 = 154.
    int L = (H2 - 52) / 2;
    if (L < 9)
        L = 8;
    const int c8 = innerW / 8;
    const int M = juce::jmax (c8, 16) - 8;
    // The smallest of the width limit, the height limit and 60 wins. The first two are never below
    // 8, so the knob keeps a positive size even in a cramped panel.
    const int K = juce::jmin (M, L, 60);

    for (int i = 0; i < EQProcessor::numParametric; ++i)
    {
        auto& b = bands[(size_t) i];
        const auto colour = bandColour (i);
        // Multiplying before dividing spreads the rounding over the columns, so the last one ends
        // exactly at innerW. With 803 pixels the columns are 100 or 101 wide; a fixed width of 803
        // / 8 would leave 3 pixels unused.
        const int colX = (i * innerW) / 8;
        const int colW = ((i + 1) * innerW) / 8 - colX;
        const int knobX = colX + (colW - K) / 2 + 6;

        for (auto* s : { &b.gainSlider, &b.freqSlider })
        {
            s->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            s->setColour (juce::Slider::thumbColourId, colour);
            s->setComponentID ("dots");
        }
        b.gainSlider.setBounds (knobX, top + gap + 6, K, K);
        b.freqSlider.setBounds (knobX, top + gap + 36 + K, K, K);

        // The gain read-out ends 8 pixels above the frequency knob: it starts at K + 14 below the
        // gap, is 14 high, and the knob follows at K + 36.
        b.gainValueLabel.setBounds (colX + 7, top + gap + 6 + K + 8, colW - 2, 14);
        b.gainValueLabel.setFont (sansBold (11.0f));
        b.gainValueLabel.setJustificationType (juce::Justification::centred);

        b.freqValueLabel.setBounds (colX + 7, top + gap + 36 + 2 * K, colW - 2, 14);
        b.freqValueLabel.setFont (sansBold (11.0f));
        b.freqValueLabel.setJustificationType (juce::Justification::centred);
        inkReadouts (b.gainValueLabel, b.freqValueLabel, colour);

        // One trim per pair of bands, placed on the even one. It is centred on the border between
        // the two columns: with innerW = 800 and k = 1 the border is at 306, tw is 54 and the trim
        // starts at 279.
        if (i % 2 == 0)
        {
            const int k = i / 2;
            const int tw = juce::jmin (c8, 56) - 2;
            const int tx = ((2 * k + 1) * innerW) / 8 + 6 - tw / 2;
            trimKnobs[(size_t) k]->setBounds (tx, top + gap + 6 + K / 4, tw, K);
        }
    }
}

void EQPanel::layoutGraphic (int innerW, int top, int bodyH)
{
    hideBandControls();
    for (auto& b : bands)
    {
        b.gainSlider.setBounds ({});
        b.freqSlider.setBounds ({});
        b.gainValueLabel.setBounds ({});
        b.freqValueLabel.setBounds ({});
    }
    for (auto& t : trimKnobs)
        t->setBounds ({});

    // Takes off room for the dB scales that paintGraphicGrid writes at both sides. With innerW =
    // 800, G is 732 and c is 23, so the last column ends at 753; the remainder of the division
    // stays empty on the right.
    const int G = innerW - 68;
    const int sliderTop = top + 18;
    // Takes off 18 pixels for the frequency labels above the sliders and 29 for the value labels
    // and the space below them.
    const int sliderH = bodyH - 18 - 16 - 13;
    const int c = G / 31;
    for (int j = 0; j < EQProcessor::numGraphic; ++j)
    {
        const int colX = 40 + j * c;
        // A column under 3 pixels would leave the slider no width after the 2 pixels of spacing.
        // Empty bounds on the first slider also make paint leave out the whole grid.
        if (c < 3)
            graphicSliders[(size_t) j]->setBounds ({});
        else
            graphicSliders[(size_t) j]->setBounds (colX + 1, sliderTop, c - 2, juce::jmax (0, sliderH));
        graphicValueLabels[(size_t) j]->setBounds (colX, sliderTop + sliderH + 1, juce::jmax (0, c), 11);
    }
}

//==============================================================================
void EQPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w < 4 || h < 4)
        return;
    // Needed here as well as in resized, which returns early on a very small panel without taking
    // the colour.
    takePresColour();

    const auto style = frameStyle (expanded);
    drawSectionPanel (g, *this, style);

    const auto& palette = vxm::look::palette;
    if (expanded && modeSwitch.getWidth() > 0)
    {
        const auto sw = modeSwitch.getBounds();
        const juce::Colour on (palette.text);
        const auto off = vxm::look::switchLabelOn (juce::Colour (0xff4a4035), false, juce::Colour (palette.panel));
        g.setFont (sansBold (11.0f));
        g.setColour (graphicMode ? off : on);
        g.drawText ("PARAMETRIC", juce::Rectangle<int> (sw.getX() - 100, sw.getY(), 96, sw.getHeight()),
                    juce::Justification::centredRight, false);
        g.setColour (graphicMode ? on : off);
        g.drawText ("GRAPHIC", juce::Rectangle<int> (sw.getRight() + 4, sw.getY(), 90, sw.getHeight()),
                    juce::Justification::centredLeft, false);
    }

    if (expanded && graphicMode && graphicSliders[0]->getWidth() > 0)
        paintGraphicGrid (g);

    drawCollapseGlyph (g, *this, style);

    if (! expanded)
    {
        paintCollapsedSummary (g);
    }
    else if (! graphicMode)
    {
        // Children are painted after their parent, so frames and wells drawn here end up beneath
        // the knobs and the read-out text.
        paintBandGroups (g);
        paintValueWells (g);
    }
}

void EQPanel::paintGraphicGrid (juce::Graphics& g)
{
    const auto& palette = vxm::look::palette;
    const auto& first = *graphicSliders[0];
    const auto& last = *graphicSliders[(size_t) EQProcessor::numGraphic - 1];
    const float top = (float) first.getY(), H = (float) first.getHeight();
    const float left = (float) first.getX(), right = (float) last.getRight();
    // The scale is tied to the slider bounds: +12 dB is the top edge, 0 the middle, -12 the bottom
    // edge. With a height of 240, 4 dB are 40 pixels.
    const float mid = top + H / 2.0f, half = H / 2.0f;
    const int w = getWidth();

    g.setColour (juce::Colour (0xff2a2520));
    // Neighbouring sliders are 2 pixels apart, and the half pixel offset puts each 1 pixel line on
    // a whole pixel column in that gap. The line after the loop closes the right side.
    for (const auto& s : graphicSliders)
        g.drawLine ((float) s->getX() - 0.5f, top, (float) s->getX() - 0.5f, top + H, 1.0f);
    g.drawLine (right + 0.5f, top, right + 0.5f, top + H, 1.0f);

    const auto levelY = [mid, half] (int dB) { return mid - ((float) dB / 12.0f) * half; };

    // Lines every 2 dB, stronger at multiples of 4. The 0 dB line is one unbroken bar reaching 2
    // pixels past the outer sliders, while the others are short dashes, one per slider.
    for (int dB = -12; dB <= 12; dB += 2)
    {
        const float y = levelY (dB);
        if (dB == 0)
        {
            g.setColour (juce::Colour (0xb26060ff));
            g.fillRect (left - 2.0f, y - 0.5f, right - left + 4.0f, 1.5f);
            continue;
        }
        const bool major = dB % 4 == 0;
        g.setColour (juce::Colour (major ? 0x80ffffffu : 0x38ffffffu));
        const float th = major ? 0.7f : 0.5f;
        for (const auto& s : graphicSliders)
        {
            const float tw = (float) s->getWidth() - 3.0f;
            g.fillRect ((float) s->getX() + ((float) s->getWidth() - tw) / 2.0f, y - th / 2.0f, tw, th);
        }
    }

    g.setFont (sansBold (11.0f));
    for (int dB = -12; dB <= 12; dB += 4)
    {
        const int y = juce::roundToInt (levelY (dB));
        // Only the plus sign has to be added, since the number brings its own minus: "+4", "0",
        // "-8".
        const auto text = dB == 0 ? juce::String ("0") : (dB > 0 ? "+" : "") + juce::String (dB);
        g.setColour (dB == 0 ? juce::Colour (0xe6ff9800) : juce::Colour (palette.text).withAlpha ((juce::uint8) 0x8c));
        g.drawText (text, juce::Rectangle<int> (1, y - 7, 30, 14), juce::Justification::centredRight, false);
        g.drawText (text, juce::Rectangle<int> (w - 32, y - 7, 30, 14), juce::Justification::centredLeft, false);
    }

    g.setFont (sansBold (10.0f));
    g.setColour (juce::Colour (palette.text));
    const auto shown = shownGraphicLabels();
    for (int j = 0; j < EQProcessor::numGraphic; ++j)
    {
        if (! shown[(size_t) j])
            continue;
        const auto& s = *graphicSliders[(size_t) j];
        g.drawText (graphicFrequencyLabel (j), juce::Rectangle<int> (s.getX() - 5, s.getY() - 17, s.getWidth() + 10, 15),
                    juce::Justification::centred, false);
    }
}

// On narrow columns a label that would run into the one before it is left
// out, so the ones drawn stay readable.
std::array<bool, EQProcessor::numGraphic> EQPanel::shownGraphicLabels() const
{
    std::array<bool, EQProcessor::numGraphic> shown {};
    // Has to be the font paintGraphicGrid draws the labels with, or the measured widths would not
    // fit the drawn text.
    const auto font = sansBold (10.0f);
    float lastRight = -1.0e9f;
    for (int j = 0; j < EQProcessor::numGraphic; ++j)
    {
        const auto& s = *graphicSliders[(size_t) j];
        if (s.getWidth() <= 0)
            continue;
        const float half = font.getStringWidthFloat (graphicFrequencyLabel (j)) / 2.0f;
        const float centre = (float) s.getX() + (float) s.getWidth() / 2.0f;
        // The test is against the last label kept, not the last one looked at. With 16 pixel texts
        // on columns 12 apart, centres 50, 62 and 74: the first ends at 58, the second would start
        // at 54 and is dropped, the third starts at 66 and is shown.
        if (centre - half < lastRight + 1.0f)
            continue;
        shown[(size_t) j] = true;
        lastRight = centre + half;
    }
    return shown;
}

void EQPanel::paintBandGroups (juce::Graphics& g)
{
    const auto& gain0 = bands[0].gainSlider;
    const auto& freqLabel0 = bands[0].freqValueLabel;
    // Without a laid out parametric body there is nothing to frame.
    if (gain0.getHeight() <= 0 || freqLabel0.getBottom() - gain0.getY() <= 12)
        return;

    const int w = getWidth();
    const int innerW = juce::jmax (w, 12) - 12;
    const float gtop = (float) gain0.getY() - 4.0f;
    const float gh = (float) (freqLabel0.getBottom() - gain0.getY() + 8);
    const auto& palette = vxm::look::palette;

    for (int k = 0; k < 4; ++k)
    {
        const juce::Colour colour (crossoverGroupColours[(size_t) k]);
        // Inner edges stay 2 pixels off the column border, which leaves 4 between neighbours; the
        // outer edges lie on the panel margin. At a width of 812 group 0 runs from 6 to 204 and
        // group 1 from 208 to 404.
        const int x1 = k == 0 ? 6 : (2 * k * innerW) / 8 + 6 + 2;
        const int x2 = k == 3 ? w - 6 : ((2 * k + 2) * innerW) / 8 + 6 - 2;

        g.setColour (colour.withAlpha ((juce::uint8) 0x59));
        g.drawRoundedRectangle ((float) x1, gtop, (float) (x2 - x1), gh, 5.0f, 1.0f);

        // The name plate straddles the top edge of the frame. Its corner is cut to whole pixels,
        // and its fill in the panel colour hides the frame line behind the name.
        const juce::Rectangle<float> plate ((float) (int) ((float) x1 + (float) (x2 - x1) / 2.0f - 18.0f),
                                            (float) (int) (gtop - 7.0f), 36.0f, 14.0f);
        g.setColour (juce::Colour (palette.panel));
        g.fillRoundedRectangle (plate, 3.0f);
        g.setColour (colour.withAlpha ((juce::uint8) 0x80));
        g.drawRoundedRectangle (plate, 3.0f, 0.8f);
        // The group's hue where it reads on the plate; a light theme's darkens it.
        g.setColour (vxm::look::liftedOn (colour, juce::Colour (palette.panel), vxm::look::captionContrast,
                                          juce::Colour (palette.text)));
        g.setFont (juce::Font (uiTypefaceName(), 10.0f, juce::Font::bold));
        g.drawText (crossoverBandNames[(size_t) k], plate, juce::Justification::centred, false);
    }
}

void EQPanel::paintValueWells (juce::Graphics& g)
{
    // Setting the ink during painting does not set off endless repaints: JUCE's setColour notifies
    // the label only when the stored colour changes.
    for (int i = 0; i < EQProcessor::numParametric; ++i)
    {
        // A theme switch only repaints: the read-outs take their ink for the panel in force.
        inkReadouts (bands[(size_t) i].gainValueLabel, bands[(size_t) i].freqValueLabel, bandColour (i));
        const auto colour = bandColour (i).withAlpha ((juce::uint8) 0x66);
        for (const auto* label : { &bands[(size_t) i].gainValueLabel, &bands[(size_t) i].freqValueLabel })
        {
            if (label->getWidth() <= 0)
                continue;
            const auto lb = label->getBounds().toFloat();
            // The well covers the middle 70 % of the label and is 2 pixels lower than it. A label
            // 98 wide and 14 high gets a well of 68.6 by 12.
            const juce::Rectangle<float> well (lb.getX() + 0.15f * lb.getWidth(), lb.getY() + 1.0f,
                                               0.7f * lb.getWidth(), lb.getHeight() - 2.0f);
            const float corner = 0.35f * well.getHeight();
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff050402), 0.0f, well.getY(),
                                                     juce::Colour (wellLight), 0.0f, well.getBottom(), false));
            g.fillRoundedRectangle (well, corner);
            g.setColour (colour);
            g.drawRoundedRectangle (well.reduced (0.4f), corner, 0.7f);
        }
    }
}

void EQPanel::paintCollapsedSummary (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto& palette = vxm::look::palette;
    const auto entries = summaryEntries();
    const auto text = collapsedSummary();
    // Starts to the right of the power button and leaves 80 pixels free at the right end, where
    // the collapse glyph is.
    const juce::Rectangle<int> area (68, 8, juce::jmax (w, 148) - 148, juce::jmax (h, 16) - 16);

    if (entries.isEmpty())
    {
        g.setColour (juce::Colour (palette.text).withAlpha ((juce::uint8) 0xbf));
        g.setFont (juce::Font (12.0f, juce::Font::plain));
    }
    else
    {
        const int count = entries.size();
        g.setColour (juce::Colour (palette.text).withAlpha ((juce::uint8) 0xd9));
        // Up to four entries are set at 12; from five on the size drops to 10, and a text that is
        // still too long ends in an ellipsis.
        g.setFont (juce::Font (count <= 4 ? 12.0f : 10.0f, juce::Font::plain));
    }
    g.drawText (text, area, juce::Justification::centred, true);
}

//==============================================================================
EQPanel::EQModeSwitch::EQModeSwitch()
{
    // The switch looks the same under the mouse, and mouseDown asks for its own repaint.
    setRepaintsOnMouseActivity (false);
}

void EQPanel::EQModeSwitch::mouseDown (const juce::MouseEvent&)
{
    // The state flips before onChange runs, so the handler is given the new mode and also finds it
    // in isGraphic. Without a handler the switch still flips.
    isGraphic = ! isGraphic;
    if (onChange)
        onChange (isGraphic);
    repaint();
}

void EQPanel::EQModeSwitch::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    if (W <= 0.0f || H <= 0.0f)
        return;

    const float m = juce::jmax (0.0667f * H, 2.5f);
    const float lw = 0.2167f * H;
    const float trackH = 0.6f * H;
    const float trackY = (H - trackH) / 2.0f;
    const float trackX = 2.0f * m + lw + 6.0f;
    // Equals W - 2 * trackX, so the track sits in the middle. At 72 by 24, m is 2.5, lw 5.2,
    // trackX 16.2 and trackW 39.6, which leaves 16.2 on the right too. A switch too narrow for any
    // track draws nothing.
    const float trackW = W - 2.0f * (2.0f * m + lw + 4.0f) - 4.0f;
    if (trackW <= 0.0f)
        return;
    const juce::Rectangle<float> track (trackX, trackY, trackW, trackH);

    g.setColour (juce::Colour (0x8c000000));
    g.fillRoundedRectangle (track.translated (-1.0f, 2.0f).withWidth (trackW + 2.0f), trackH / 2.0f);

    juce::ColourGradient trackFill (juce::Colour (0xff141210), 0.0f, trackY, juce::Colour (0xff181614), 0.0f,
                                    trackY + trackH, false);
    trackFill.addColour (0.45, juce::Colour (0xff0c0b09));
    g.setGradientFill (trackFill);
    g.fillRoundedRectangle (track, trackH / 2.0f);

    g.setFont (juce::Font (juce::jmax (0.44f * trackH, 6.5f), juce::Font::bold));
    // The letters lie on the panel beside the track.
    const juce::Colour panel (vxm::look::palette.panel), activeLetter (0x99a09682), idleLetter (0x4d2c2822);
    const auto letter = [&] (bool current)
    { return vxm::look::switchLabelOn (current ? activeLetter : idleLetter, current, panel); };
    g.setColour (letter (! isGraphic));
    g.drawText ("P", juce::Rectangle<float> (trackX - lw, 0.0f, lw, H), juce::Justification::centred, false);
    g.setColour (letter (isGraphic));
    g.drawText ("G", juce::Rectangle<float> (track.getRight(), 0.0f, lw, H), juce::Justification::centred,
                false);

    g.setColour (juce::Colour (0xff000000));
    g.drawRoundedRectangle (track.reduced (0.5f), trackH / 2.0f, 1.0f);

    // The thumb is 3 pixels smaller than the track's half height and its edge stays 4 pixels from
    // the track's end. At a height of 24, r is 4.2 and cx is 24.4 for P or 47.6 for G. At heights
    // up to 10 no thumb is drawn.
    const float r = trackH / 2.0f - 3.0f;
    if (r > 0.0f)
    {
        const float offset = r + 4.0f;
        const float cx = isGraphic ? track.getRight() - offset : trackX + offset;
        const float cy = trackY + trackH / 2.0f;

        g.setColour (juce::Colour (0x66000000));
        g.fillEllipse (cx - r + 0.5f, cy - r + 1.5f, 2.0f * r, 2.0f * r);

        juce::ColourGradient body (juce::Colour (0xffe8dcc8), cx - 0.3f * r, cy - 0.3f * r, juce::Colour (0xffaaaaaa),
                                   cx + r, cy + r, true);
        body.addColour (0.45, juce::Colour (0xffe8dcc8));
        body.addColour (0.78, juce::Colour (0xffe8dcc8));
        g.setGradientFill (body);
        g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

        const juce::Rectangle<float> shine (cx - 0.75f * r, cy - 0.8f * r, 1.0f * r, 0.7f * r);
        juce::ColourGradient highlight (juce::Colour (0x8cffffff), shine.getCentreX(), shine.getY(),
                                        juce::Colours::transparentWhite, shine.getCentreX(), shine.getBottom(), false);
        highlight.addColour (0.4, juce::Colour (0x1effffff));
        g.setGradientFill (highlight);
        g.fillEllipse (shine);
    }

    const float ledY = H / 2.0f;
    drawEqLed (g, trackX - (lw + m), ledY, m, false);
    // The lamps stand outside the letters, at 8.5 and 63.5 in a switch 72 wide; the right one is
    // the one that follows isGraphic.
    drawEqLed (g, track.getRight() + lw + m, ledY, m, isGraphic);
}
