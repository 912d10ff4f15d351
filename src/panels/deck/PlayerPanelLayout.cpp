/*
 * Places the controls of a deck panel and paints what lies behind and above them. resized() cuts
 * the panel into a title row, level and pitch columns at the right, and a waveform, transport
 * strip and lower band at the left. It also stores rectangles such as sendBox, padArea, separatorX
 * and limiterLampArea, which the paint methods read, so a layout must run before they have
 * anything to draw there. paint() draws boxes, read-out fields and the limiter lamp behind the
 * child components, while paintOverChildren() adds the drop highlight and the siren slot flash on
 * top of them.
 */
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"
#include "panels/deck/PlayerPanel.h"

#include "look/Contrast.h"

namespace
{
constexpr juce::uint32 ink = 0xfff0e6d0;

// Caption width of a deck button (20 px high).
int cw (const juce::String& caption)
{
    return makeUiFont (caption, 20);
}

// Measures the caption the button has at this moment. Widths are taken while resized() runs, so
// after a caption change the layout has to run again for the button to fit.
int cw (const juce::Button& b)
{
    return cw (b.getButtonText());
}

// A knob shown without its title and value: the slider fills it.
void placeBareKnob (KnobComponent* knob, juce::Rectangle<int> bounds)
{
    // Some knobs may not exist, and a null one is skipped. Setting the bounds can run the knob's
    // own resized(), so the slider is stretched afterwards; done earlier, its bounds could be
    // replaced again.
    if (knob == nullptr)
        return;
    knob->setBounds (bounds);
    knob->titleLabel.setVisible (false);
    knob->valueLabel.setVisible (false);
    knob->slider.setBounds (knob->getLocalBounds());
}

// Builds a colour from the low 24 bits of rgb and a separate opacity, ignoring any alpha already
// in rgb. For example, 0xffffff at 0.2 gives 51, or 0x33, and so 0x33ffffff. The clamp matters: an
// alpha of 1.5 would become 382, whose upper bits the shift would drop, leaving a half transparent
// colour instead of a solid one.
juce::Colour alphaOf (juce::uint32 rgb, float alpha)
{
    const auto a = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255 : juce::roundToInt (alpha * 255.0f);
    return juce::Colour ((juce::uint32) ((rgb & 0x00ffffffu) | ((juce::uint32) a << 24)));
}

juce::Font titleFont (float height)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::bold);
}
} // namespace

// Works from the outside in: the title row and the two right-hand columns take their space first,
// and the rest is shared out by the small take helpers, which clip each request to the room left.
// Some later blocks read bounds set by earlier ones, so the order of the blocks matters. With W =
// 800 and H = 300, y1 is 38, R is 256 and L is 694.
void PlayerPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // A panel this small keeps the bounds of its last layout. The check also keeps H - 12 at 8 or
    // more, so the title row has a positive height below.
    if (W < 20 || H < 20)
        return;

    // Title row.
    const int t = juce::jmin (28, H - 12);
    loadButton.setBounds (6, 6, 52, t - 2);
    clearButton.setBounds (62, 6, 52, t - 2);
    // The label spans the full row, including the stretch the two buttons occupy, so its centred
    // text sits in the middle of the panel and not of the space beside the buttons.
    titleLabel.setBounds (6, 6, W - 12, t);
    if (titleLabel.getJustificationType() != juce::Justification::centred)
        titleLabel.setJustificationType (juce::Justification::centred);
    // These two labels get no space, though the timer goes on updating their text. The remaining
    // time appears inside the title instead.
    remainingTimeLabel.setBounds ({});
    totalTimeLabel.setBounds ({});

    const int y1 = 6 + t + juce::jmin (4, juce::jmax (0, H - 6 - t));
    // R is the height under the title row, and y1 + R equals H - 6, which leaves a 6 px margin at
    // the bottom. The lower band relies on this sum.
    const int R = H - 12 - t - 4;

    // Columns from the right: level, pitch, then the left area.
    int rem = juce::jmax (0, W - 12);
    // Each column takes at most what is left in rem, so on a narrow panel the level column is
    // served first and the left area is the first to shrink to nothing. At full size L is W - 106.
    const int levelW = juce::jmin (52, rem);
    rem -= levelW;
    const int levelGap = juce::jmin (6, rem);
    rem -= levelGap;
    const int pitchW = juce::jmin (30, rem);
    rem -= pitchW;
    rem -= juce::jmin (6, rem);
    const int L = rem;
    const int levelX = W - 6 - levelW;
    const int pitchX = levelX - levelGap - pitchW;

    // Level column.
    limiterLampArea = { levelX, y1, 52, 28 };
    levelBox = { levelX, y1 + 32, 52, (H - 6) - (y1 + 32) };
    levelMeter.setBounds (W - 56, y1 + 36, 48, juce::jmax (39, H - 104 - y1) - 19);
    volumeTitleLabel.setBounds (levelX, H - 81, 52, 12);
    volumeSlider.setBounds (W - 54, H - 68, 44, 44);
    volumeValueLabel.setBounds (levelX, H - 22, 52, 12);

    // Waveform over the transport row and the lower band; growth goes to the waveform.
    const int f = R >= 204 ? R - 184 : juce::jmin (R, 20);
    waveform->setBounds (6, y1, L, f);
    const int yT = y1 + f + 10;
    const int yL = yT + 28 + 8;
    const int hL = R - f - 46;

    // Transport strip, from the right end: trim group, CUE; from the left: PLAY .. REWIND.
    transportStrip = { 12, yT + 3, L - 12, 22 };
    const int sy = yT + 3;
    int left = 12, right = transportStrip.getRight();
    // Returns the width granted and moves right, so a caller finds the x of its control in right
    // after the call. A request beyond the room left is cut, down to zero.
    auto takeRight = [&] (int n)
    {
        const int w = juce::jmin (n, juce::jmax (0, right - left));
        right -= w;
        return w;
    };
    // The mirror of takeRight, returning a ready rectangle. Both close in on the same free span,
    // so the groups cannot overlap. Because the right-hand groups are taken first, the buttons at
    // the left lose width first, starting with rewindButton.
    auto takeLeft = [&] (int n)
    {
        const int w = juce::jmin (n, juce::jmax (0, right - left));
        const int x = left;
        left += w;
        return juce::Rectangle<int> (x, sy, w, 22);
    };

    takeRight (18);
    // The trim group is split again from its own left end: 32 for the title, 2 gap, 22 for the
    // knob and 3 gap, which leaves 56 of the 115 px for the value.
    const int groupW = takeRight (115);
    const int gx = right;
    {
        int x = gx, room = groupW;
        auto take = [&] (int n)
        {
            const int w = juce::jmin (n, juce::jmax (0, room));
            const int at = x;
            x += w;
            room -= w;
            return std::pair<int, int> { at, w };
        };
        const auto lab = take (32);
        trimTitleLabel.setBounds (lab.first, sy, lab.second, 22);
        take (2);
        const auto knob = take (22);
        // The knob's width is used for its height as well, so it stays square when the strip runs
        // short. Its bottom edge then moves up, and the pitch column follows it.
        placeBareKnob (trimKnob.get(), { knob.first, sy, knob.second, knob.second });
        take (3);
        trimValueLabel.setBounds (x, sy, juce::jmax (0, room), 22);
    }
    separatorX[2] = gx;
    takeRight (6);
    if (showCueButton)
    {
        const int w = takeRight (44);
        cueButton.setBounds (right, sy, w, 22);
        separatorX[1] = right - 6;
        takeRight (11);
    }
    else
    {
        cueButton.setBounds ({});
        // Zero means no separator: paint() draws only the positions above zero.
        separatorX[1] = 0;
    }

    // The calls must stay in this order, since each one starts where the last ended. With enough
    // room they give x = 12, 56, 88 and 120, and the separator lands at 219.
    playButton.setBounds (takeLeft (40));
    takeLeft (4);
    restartButton.setBounds (takeLeft (28));
    takeLeft (4);
    nextButton.setBounds (takeLeft (28));
    takeLeft (4);
    rewindButton.setBounds (takeLeft (88).withY (yT + 1).withHeight (26));
    separatorX[0] = rewindButton.getRight() + takeLeft (11).getWidth();

    // Pitch column, anchored to the bottom of the TRIM knob.
    {
        const int x0 = pitchX;
        // The trim knob must already be placed here. Ending this column level with it leaves the
        // strip underneath free, and the lower band uses that: it runs on to W - 64, below the
        // pitch controls.
        const int a = trimKnob != nullptr ? trimKnob->getBottom() : y1 + R;
        pitchSlider.setBounds (x0, y1 - 8, 30, juce::jmax (40, a - (y1 - 8) - 49));
        pitchValueLabel.setBounds (x0 - 4, a - 53, 38, 13);
        pitchDownButton.setBounds (x0 + 1, a - 34, 28, 16);
        pitchUpButton.setBounds (x0 + 1, a - 16, 28, 16);
        pitchTitleLabel.setBounds ({});
    }

    // Lower band columns. The phaser column and the siren slots need a wide
    // left area, and give way where they would squeeze the pads below their size.
    const int kw = showCueButton ? 44 : 70;
    const int kh = showCueButton ? 74 : 84;
    // Gives the width of one pad for a given width of the samples area. The two knobs and a gap
    // are taken off first and the rest is split over two pad columns, with 12 px as the least. For
    // 306 px and kw = 44 that is (296 - 98 - 10 - 3) / 2 = 92. The test for the wide layout and
    // the pad placement both use it, so they cannot disagree.
    auto padWidth = [kw] (int samplesWidth)
    {
        const int pwi = juce::jmax (10, samplesWidth) - 10;
        const int g = juce::jmin (2 * kw + 10, pwi);
        const int gap = juce::jmin (10, juce::jmax (0, pwi - g));
        return juce::jmax (12, (pwi - g - gap - 3) / 2);
    };
    bool wide = L >= 500;
    if (wide)
    {
        const int unit = 58 + juce::jmax (0, L - 751) / 9;
        // Where the samples area would start if the phaser and siren columns were shown: four knob
        // columns, the filter and the siren, each with its 6 px gap. With a unit of 58 this is
        // 430. It has to match the takeColumn() calls below, or the test would judge a pad width
        // that the layout does not produce.
        const int samplesX = 6 + 4 * (unit + 6) + (110 + 6) + (46 + 6);
        wide = padWidth (W - 64 - samplesX) >= smallestPadWidth;
    }
    // Above L = 751 each further 9 px widens the knob columns by one pixel, and the samples area
    // gets the rest. L = 850 gives 58 + 99 / 9 = 69.
    const int u = wide ? 58 + juce::jmax (0, L - 751) / 9 : 58;
    const int bandRight = W - 64;
    int x = 6;
    // Hands out columns from left to right and returns position and width. The gap is clipped like
    // the column, so x does not run past bandRight and late columns may come back with zero width.
    auto takeColumn = [&] (int n)
    {
        const int w = juce::jmin (n, juce::jmax (0, bandRight - x));
        const int at = x;
        x += w;
        x += juce::jmin (6, juce::jmax (0, bandRight - x));
        return std::pair<int, int> { at, w };
    };
    const auto col1 = takeColumn (u);
    const auto col2 = takeColumn (u);
    // A column that is left out takes no gap either, so the next one starts at the same x.
    const auto col3 = wide ? takeColumn (u) : std::pair<int, int> { x, 0 };
    const auto col4 = takeColumn (u);
    // Must be read before the filter column is taken, because takeColumn() moves x.
    const int filterRoomBefore = juce::jmax (0, bandRight - x);
    const auto filterCol = takeColumn (110);
    const auto sirenCol = wide ? takeColumn (46) : std::pair<int, int> { x, 0 };
    const int px = x;
    const int pw = bandRight - px;

    sendBox = { 6, yL, col4.first + col4.second - 6, hL };
    filterBox = { filterCol.first, yL, filterCol.second, hL };
    sirenBox = wide ? juce::Rectangle<int> (sirenCol.first, yL, 46, hL) : juce::Rectangle<int>();

    // 108 is the height of a title button, 4 px of gap and an 84 px knob, centred in the band.
    // With hL = 138 the group starts 15 px below the top; in a lower band it starts at the top
    // edge.
    const int cy = yL + juce::jmax (0, (hL - 108) / 2);
    auto centred = [] (std::pair<int, int> col, int w) { return col.first + (col.second - w) / 2; };
    // Knobs keep 70 px whatever the column width. In a 58 px column the offset is -6, so the knob
    // reaches 6 px over each side.
    auto knobIn = [&] (std::pair<int, int> col) { return juce::Rectangle<int> (col.first + (col.second - 70) / 2, cy + 24, 70, 84); };

    {
        const int c = col1.second;
        const int w = juce::jmin (cw (delaySendButton), c - 6);
        delaySendButton.setBounds (col1.first + 8 + (c - w - 4) / 2, cy, w, 20);
        if (delaySendKnob != nullptr)
            delaySendKnob->setBounds (knobIn (col1));
    }
    {
        const int w = cw (intensityTitleButton);
        intensityTitleButton.setBounds (centred (col2, w), cy, w, 20);
        if (intensityKnob != nullptr)
            intensityKnob->setBounds (knobIn (col2));
        const int dw = juce::jmin (cw (dubButton) + 16, col2.second - 2);
        dubButton.setBounds (centred (col2, dw), H - 30, dw, 20);
    }
    if (wide && col3.second >= 11)
    {
        const int w = juce::jmin (cw (phaserButton), col3.second - 6);
        phaserButton.setBounds (centred (col3, w), cy, w, 20);
        if (phaserRateKnob != nullptr)
            phaserRateKnob->setBounds (knobIn (col3));
        const int hw = juce::jmin (cw (phaserHoldButton) + 16, col3.second - 2);
        phaserHoldButton.setBounds (centred (col3, hw), yL + hL - 24, hw, 20);
    }
    else
    {
        // Empty bounds take the phaser controls off the panel without changing their visibility,
        // so the next wide layout only needs to set bounds again.
        phaserButton.setBounds ({});
        phaserHoldButton.setBounds ({});
        if (phaserRateKnob != nullptr)
            phaserRateKnob->setBounds ({});
    }
    {
        const int w = juce::jmin (cw (reverbSendButton), col4.second - 6);
        reverbSendButton.setBounds (centred (col4, w), cy, w, 20);
        if (reverbSendKnob != nullptr)
            reverbSendKnob->setBounds (knobIn (col4));
        const int tw = juce::jmin (cw (throwButton) + 16, col4.second - 2);
        throwButton.setBounds (centred (col4, tw), H - 30, tw, 20);
    }

    // FILTER column.
    {
        const int fx = filterCol.first, fw = filterCol.second, fr = fx + fw;
        // Both buttons are sized by their captions but capped by a share of the column, then
        // reduced to nine tenths. At 110 px the caps are 39 for ON, giving 35, and 66 for STEP,
        // giving 59.
        const int s = juce::jmin ((int) std::floor (fw * 0.6), cw ("STEP") + 18);
        const int o = (int) std::floor (juce::jmin ((int) std::floor (fw * 0.36), cw ("ON") + 6) * 0.9);
        const int sw = (int) std::floor (s * 0.9);
        const int pair = juce::jmin (o + 3 + sw, fw - 2);
        const int pairX = fx + (fw - pair) / 2;
        filterOnButton.setBounds (pairX, cy - 1, o, 20);
        filterStepButton.setBounds (pairX + o + 3, cy - 1, sw, 20);
        filterStepButton.toFront (false);

        // k is the part of the column to the left of the resonance knob. The test at 40 keeps it
        // from going negative. In a full 110 px column k is 70, so k - 4 = 66 falls under the
        // lower limit and the knob is 70 px wide.
        const int k = filterRoomBefore < 40 ? 0 : fw - 40;
        const int d = juce::jlimit (70, 110, juce::jmin ((H - 6) - cy - 40, k - 4));
        placeBareKnob (filterCutoffKnob.get(), { fx + (k - d) / 2, cy + 24, d, d });
        placeBareKnob (filterResonanceKnob.get(), { fr - 35, H - 64, 30, 30 });
        // In a column of 31 px or less the title would start left of the column, so it is tied to
        // the left edge instead.
        if (fx < fr - 31)
            resonanceTitleLabel.setBounds (fr - 31, H - 85, 22, 20);
        else
            resonanceTitleLabel.setBounds (fx + 1, H - 85, juce::jmin (22, fw - 2), 20);
        cutoffLabel.setBounds (fx, H - 30, juce::jmax (0, k), 15);
        resonanceValueLabel.setBounds (juce::jmax (fx + 1, fr - 45), H - 30, 44, 15);
    }

    // SIREN column.
    {
        const auto slots = sirenSlotButtons();
        if (wide)
        {
            // Four slots with three 3 px gaps and a 6 px margin at top and bottom: 138 - 21 = 117,
            // so each slot is 29 px high.
            const int h = juce::jmax (16, (juce::jmax (12, hL) - 21) / 4);
            for (int i = 0; i < 4; ++i)
                slots[(size_t) i]->setBounds (sirenCol.first + 3, yL + 6 + i * (h + 3), 40, h);
        }
        else
        {
            for (int i = 0; i < 4; ++i)
                slots[(size_t) i]->setBounds ({});
        }
    }

    // SAMPLES area.
    padArea = { px, yL, juce::jmax (0, pw), hL };
    {
        const int pwi = juce::jmax (10, pw) - 10;
        const int hh = juce::jmax (10, hL);
        const int g = juce::jmin (2 * kw + 10, pwi);
        const int bw = padWidth (pw);
        // Eight pads stand in two columns and four rows, filled row by row, so index 5 is the
        // right pad of the third row. At hL = 138 a pad is 29 px high and the grid starts 6 px
        // below the top of the area.
        const int bh = juce::jmax (14, (hh - 19) / 4);
        const int top = yL + 5 + (hh - (4 * bh + 9) - 10) / 2;
        for (int i = 0; i < 8; ++i)
            padButtons[(size_t) i].setBounds (px + 5 + (i % 2) * (bw + 3), top + (i / 2) * (bh + 3), bw, bh);

        // The knob pair is placed from the right edge, independently of the pads. The second knob
        // follows 6 px after the first and ends 5 px inside the area.
        const int kx = px + pw - 10 - 2 * kw - 1;
        const int ky = yL + 5 + juce::jmax (0, (hh - kh - 34) / 2);
        const int dw = juce::jmin (cw (padDelaySendButton), kw);
        padDelaySendButton.setBounds (kx + (kw - dw) / 2, ky, dw, 20);
        if (padDelaySendKnob != nullptr)
            padDelaySendKnob->setBounds (kx, ky + 24, kw, kh);
        // The volume knob needs room for both knobs and nearly all of their spacing. With kw = 44
        // that means g of at least 92; below that, only the delay send knob stays.
        if (g >= 2 * kw + 4)
        {
            padVolumeTitleButton.setBounds (kx + kw + 6, ky, kw, 20);
            if (padVolumeKnob != nullptr)
                padVolumeKnob->setBounds (kx + kw + 6, ky + 24, kw, kh);
        }
        else
        {
            padVolumeTitleButton.setBounds ({});
            if (padVolumeKnob != nullptr)
                padVolumeKnob->setBounds ({});
        }
    }

    // Kept working for MIDI and the timer, but given no space.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &micOnButton, &micMuteButton, &micSettingsButton, &lineSettingsButton, &echoLowButton, &echoMidButton,
             &echoHighButton, &killButton, &infiniteButton, &secondDubButton, &delaySendValueLabel,
             &reverbSendValueLabel, &filterMorphButton, &filterLowPassButton, &filterHighPassButton,
             &resonanceLowButton, &resonanceMedButton, &resonanceHighButton, &resonanceLabel, &resonanceSlider })
        c->setBounds ({});
}

//==============================================================================
void PlayerPanel::drawSectionBox (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                                  juce::Colour border, juce::Colour text, bool withBox)
{
    const auto r = area.toFloat();
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;

    if (withBox)
    {
        g.setColour (juce::Colour (sectionBoxFill));
        g.fillRoundedRectangle (r, 4.0f);
        // The cast selects the withAlpha() overload that takes 0 to 255. The other overload
        // expects a fraction from 0 to 1.
        g.setColour (border.withAlpha ((juce::uint8) 0x80));
        // The half pixel inset keeps the stroke inside the area, as a line is drawn centred on its
        // path.
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                                juce::jmax (r.getHeight() - 1.0f, 0.0f), 4.0f, 0.9f);
    }

    // These titles still get the box drawn above, but no caption.
    if (title.isEmpty() || title == "PITCH" || title == "PITCHBTN")
        return;
    const auto font = titleFont (9.5f);
    const float tw = font.getStringWidthFloat (title);
    if (r.getWidth() - 4.0f < tw + 10.0f)
        return;
    // The caption is 11 px high and straddles the top edge, half above it and half below. The
    // patch of panel colour drawn next interrupts the border behind the text.
    const juce::Rectangle<float> tab (r.getX() + 6.0f, r.getY() - 5.5f, tw + 10.0f, 11.0f);
    if (withBox)
    {
        g.setColour (juce::Colour (vxm::look::palette.panel));
        g.fillRect (r.getX() + 7.0f, r.getY() - 5.5f, juce::jmax (tw + 8.0f, 0.0f), 11.0f);
    }
    g.setColour (text.withAlpha ((juce::uint8) 0xd9));
    g.setFont (font);
    g.drawText (title, tab, juce::Justification::centred, false);
}

// Draws strictly from back to front. The read-out fields come after the boxes that would hide
// them, and the deck's drop highlight comes late so that it tints the whole panel.
void PlayerPanel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    if (W < 4 || H < 4)
        return;
    const auto& p = vxm::look::palette;

    g.setColour (juce::Colour (p.panel));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) W, (float) H, 6.0f);

    if (! transportStrip.isEmpty())
    {
        g.setColour (juce::Colour (0x2ef0e6d0));
        for (int x : separatorX)
            if (x > 0)
                g.fillRect ((float) x, (float) transportStrip.getY() + 2.0f, 1.0f,
                            (float) transportStrip.getHeight() - 4.0f);
    }

    // The light ink vanishes on a light theme's panel: titles take the theme's text there.
    const bool lightPanel = juce::Colour (p.panel).getPerceivedBrightness() > 0.5f;
    const auto titleInk = lightPanel ? juce::Colour (p.text) : juce::Colour (ink);
    drawSectionBox (g, sendBox, "SEND", juce::Colour (ink), titleInk, true);
    drawSectionBox (g, filterBox, "FILTER", juce::Colour (ink), titleInk, true);

    drawSectionBox (g, sirenBox, "SIREN", juce::Colour (ink), titleInk, false);

    // Follows the same steps as drawSectionBox(), but the caption takes the theme's text colour on
    // dark panels too, and the border is slightly thicker.
    if (! padArea.isEmpty())
    {
        const auto r = padArea.toFloat();
        g.setColour (juce::Colour (sectionBoxFill));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (juce::Colour (0x80f0e6d0));
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                                juce::jmax (r.getHeight() - 1.0f, 0.0f), 4.0f, 1.0f);
        const auto font = titleFont (9.5f);
        const float tw = font.getStringWidthFloat ("SAMPLES");
        if (r.getWidth() - 4.0f >= tw + 10.0f)
        {
            g.setColour (juce::Colour (p.panel));
            g.fillRect (r.getX() + 7.0f, r.getY() - 5.5f, tw + 8.0f, 11.0f);
            g.setColour (juce::Colour (p.text).withAlpha ((juce::uint8) 0xd9));
            g.setFont (font);
            g.drawText ("SAMPLES", juce::Rectangle<float> (r.getX() + 6.0f, r.getY() - 5.5f, tw + 10.0f, 11.0f),
                        juce::Justification::centred, false);
        }
    }

    if (! levelBox.isEmpty())
    {
        const auto r = levelBox.toFloat();
        g.setColour (juce::Colour (p.bg));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (juce::Colour (0x47f0e6d0));
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                                juce::jmax (r.getHeight() - 1.0f, 0.0f), 4.0f, 1.0f);
    }

    // Read-outs in the light value ink sit on the dark readout field, so they
    // stay readable on a light theme's panel; after the level box, which
    // would cover the volume's.
    for (auto* label : { &cutoffLabel, &resonanceValueLabel, &pitchValueLabel, &trimValueLabel, &volumeValueLabel })
        if (label->isVisible() && label->getWidth() > 0)
        {
            const auto b = label->getBounds().toFloat();
            drawPanelBackground (g, b, b.getWidth() * 0.08f, 1.5f);
        }

    // This highlight stands for a drop on the deck itself. Over the pads it gives way to the one
    // in paintOverChildren(), so the two are not shown together.
    if (dragHover && ! dragOverPads && ! anyPadDropHover())
    {
        g.setColour (juce::Colour (0x26aaaaaa));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) W, (float) H, 6.0f);
        g.setColour (juce::Colour (0xffaaaaaa));
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax ((float) W - 1.0f, 0.0f), juce::jmax ((float) H - 1.0f, 0.0f),
                                6.0f, 2.5f);
    }

    drawLimiterLamp (g);
}

// Draws a round lamp with the caption LIM beside it. Sizes follow the height of the area: 28 px
// gives a radius of about 8, and the text then starts about 25 px from the left edge.
void PlayerPanel::drawLimiterLamp (juce::Graphics& g)
{
    if (limiterLampArea.isEmpty())
        return;
    const auto a = limiterLampArea.toFloat();
    const float r = 0.285f * a.getHeight();
    const float cx = a.getX() + r + 5.0f, cy = a.getY() + a.getHeight() / 2.0f;
    const juce::Rectangle<float> textArea (cx + r + 4.0f, a.getY(), juce::jmax (0.0f, a.getRight() - 2.0f - (cx + r + 4.0f)),
                                           a.getHeight());
    juce::Colour textColour;

    if (! limiterActive)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff252220), cx - 0.3f * r, cy - 0.3f * r,
                                                 juce::Colour (0xff020604), cx + r, cy + r, true));
        g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
        g.setColour (juce::Colour (0xd9000000));
        g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 0.6f);
        g.setColour (juce::Colour (0x0affffff));
        g.fillEllipse (cx - 0.54f * r, cy - 0.56f * r, 0.44f * r, 0.44f * r);
        // Unlit, but still a caption that reads on the theme's panel.
        textColour = vxm::look::liftedOn (juce::Colour (0xff555555), juce::Colour (vxm::look::palette.panel),
                                          vxm::look::captionContrast + 0.1, juce::Colour (vxm::look::palette.text));
    }
    else
    {
        // The glow reaches full strength at a reduction of one sixth. A value of 0.1 gives e = 0.6
        // and gl = 0.82, and gl never drops below 0.55, so an active lamp is visibly lit even at
        // the smallest reduction.
        const float e = juce::jlimit (0.0f, 1.0f, 6.0f * limiterReduction);
        const float gl = 0.45f * e + 0.55f;
        const juce::uint32 glow = limiterHard ? 0xf02805 : 0xe08a10;
        const juce::Colour core (limiterHard ? 0xffffb49c : 0xffffe0a0);
        const juce::Colour middle (limiterHard ? 0xffe01e10 : 0xfff09018);
        const juce::Colour edge (limiterHard ? 0xff500700 : 0xff522a00);
        textColour = juce::Colour (limiterHard ? 0xffff4444 : 0xffffa030);

        auto halo = [&] (float radius, float alpha)
        {
            // The gradient ends in the same hue at zero opacity, so the halo fades out without
            // drifting towards another colour. The halos are drawn before the body, which covers
            // their centres.
            g.setGradientFill (juce::ColourGradient (alphaOf (glow, alpha), cx, cy, alphaOf (glow, 0.0f), cx + radius, cy,
                                                     true));
            g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
        };
        halo (3.0f * r, 0.2f * e + 0.14f);
        halo (1.7f * r, 0.32f * e + 0.26f);

        juce::ColourGradient body (core.withMultipliedBrightness (gl), cx - 0.35f * r, cy - 0.38f * r, edge,
                                   cx + 0.9f * r, cy + 0.95f * r, false);
        body.addColour (0.45, middle.withMultipliedBrightness (0.2f * gl + 0.8f));
        g.setGradientFill (body);
        g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
        g.setColour (juce::Colour (0xb4200400));
        g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 1.0f);
        g.setColour (alphaOf (0xffffff, 0.1f * gl + 0.16f));
        g.fillEllipse (cx - 0.62f * r, cy - 0.68f * r, 0.6f * r, 0.46f * r);
        g.setColour (alphaOf (0xffffff, 0.3f * gl + 0.5f));
        g.fillEllipse (cx - 0.42f * r, cy - 0.48f * r, 0.2f * r, 0.2f * r);
    }

    g.setColour (textColour);
    g.setFont (titleFont (9.0f));
    g.drawText ("LIM", textArea, juce::Justification::centredLeft, true);
}

// The pads and siren slots are child components and would hide anything drawn in paint(), so marks
// that must lie on top of them are drawn here.
void PlayerPanel::paintOverChildren (juce::Graphics& g)
{
    if (dragOverPads || anyPadDropHover())
    {
        const auto r = padArea.toFloat();
        g.setColour (juce::Colour (0x298fe39a));
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (juce::Colour (0xff8fe39a));
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                                juce::jmax (r.getHeight() - 1.0f, 0.0f), 6.0f, 2.5f);
    }

    if (slotFlashIndex < 0)
        return;
    const auto now = juce::Time::getMillisecondCounter();
    // The flash ends during painting: once its time is over the index returns to -1, which stands
    // for no flash. Until then timerCallback() keeps asking for repaints.
    if (now >= slotFlashUntilMs)
    {
        slotFlashIndex = -1;
        return;
    }
    const auto* button = sirenSlotButtons()[(size_t) juce::jlimit (0, 3, (int) slotFlashIndex)];
    // In the narrow layout the slots have empty bounds, so there is nothing to mark.
    if (button->getWidth() < 5)
        return;
    // Full strength until 1100 ms remain, then a straight fade: 550 ms left gives 0.5. The sine
    // below repeats about every 314 ms and moves the strength between 0.45 and 1 before the fade
    // is applied.
    const float fade = juce::jmin (1.0f, (float) (slotFlashUntilMs - now) / 1100.0f);
    const float pulse = (((float) std::sin ((double) now * 0.02) * 0.5f + 0.5f) * 0.55f + 0.45f) * fade;
    const auto b = button->getBounds().toFloat();
    const juce::Rectangle<float> box (b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (b.getWidth() - 1.0f, 0.0f),
                                      juce::jmax (b.getHeight() - 1.0f, 0.0f));
    g.setColour (alphaOf (0x22dd66, 0.3f * pulse));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (alphaOf (0x22dd66, pulse));
    g.drawRoundedRectangle (box, 4.0f, 2.5f);
}
