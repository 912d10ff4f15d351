/*
 * Places the input panel's controls and paints the cards, frames, meters, read-outs and notices
 * around them. resized() clears the stored rectangles and then cuts rows off the top of the space
 * for the sections that the mode asks for. Child components get their bounds at once, while the
 * painted parts are kept as rectangles for paint(). paint() takes an empty rectangle, or a top of
 * zero, to mean that the part is not on show. A change of mode, line availability or device notice
 * therefore needs resized() to run again, whereas levels and toggle states are read while painting
 * and need just a repaint.
 */
#include "panels/mixer/ExtInputPanel.h"

#include "look/Contrast.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"

#include <cmath>

// Layout and painting of the input panel.

namespace
{
using RectI = juce::Rectangle<int>;
using RectF = juce::Rectangle<float>;

RectF toF (RectI r)
{
    return r.toFloat();
}

// Greys and hues made for a dark card, kept where they read on the theme's.
juce::Colour readable (juce::Colour c, juce::Colour ground)
{
    return vxm::look::readableOn (c, ground, vxm::look::captionContrast, juce::Colour (vxm::look::palette.text));
}

// Pushes the colour towards black on a light ground and towards white on a dark one, until it
// reaches the given contrast ratio. Callers that want a part to stay dim pass a lower ratio than
// the default.
juce::Colour lifted (juce::Colour c, juce::Colour ground, double ratio = vxm::look::captionContrast)
{
    const bool light = ground.getPerceivedBrightness() > 0.5f;
    return vxm::look::liftedOn (c, ground, ratio, light ? juce::Colours::black : juce::Colours::white);
}

// The ground behind the cards is fixed and does not follow the theme, so text drawn straight on it
// must be checked against this colour and not against the palette's panel.
constexpr juce::uint32 groundColour = 0xff141414;
// The row is taken just when there is a notice, and it then moves everything below the device row
// down by 18.
constexpr int noticeRowHeight = 18;
} // namespace

//==============================================================================
void ExtInputPanel::resized()
{
    // 1.
    micCard = line1Card = line2Card = {};
    // A layout pass fills in just the sections of its mode, so a rectangle left over from an
    // earlier mode would still be painted if it were not cleared here.
    micMeterArea = micPeakArea = {};
    line1MeterLeftArea = line1MeterRightArea = line1PeakArea = line1NoticeArea = {};
    line2MeterLeftArea = line2MeterRightArea = line2PeakArea = line2NoticeArea = {};
    fxDividerX = 0.0f;
    threshScreen = threshCaption = freqScreen = freqCaption = {};
    gainHeadingArea = micHeadingArea = {};
    dynamicsTop = fxTop = micInputTop = 0;
    line1InputTop = line1InputBottom = line2InputTop = line2InputBottom = 0;
    deviceNoticeArea = {};

    const int W = getWidth(), H = getHeight();
    // 2., 3.
    auto inner = RectI (0, 0, W, H).reduced (14);
    inner.removeFromTop (34);

    // 4.
    auto row = inner.removeFromTop (26);
    // inner still has its full width here because only its top was cut, so the label takes up to
    // 96 and the device box gets whatever remains of the row.
    deviceLabel.setBounds (row.removeFromLeft (juce::jmin (inner.getWidth(), 96)));
    deviceBox.setBounds (row);
    // A device that would not open is named under its row.
    if (deviceNotice.isNotEmpty())
        deviceNoticeArea = toF (inner.removeFromTop (noticeRowHeight));

    // 5.
    inner.removeFromTop (14);
    auto S = inner;

    // 6.
    if (mode == micPage)
    {
        const int b = layoutMicSection (S);
        // On a page of its own the card ends where the layout says its content ends. The left edge
        // of 14 is the same inset that reduced (14) gave the area.
        micCard = RectF (14.0f, (float) S.getY(), (float) S.getWidth(), (float) juce::jmax (0, b - S.getY()));
    }
    else if (mode == linePage)
    {
        const int b1 = layoutLineSection (S, 1);
        line1Card = RectF (14.0f, (float) S.getY(), (float) S.getWidth(), (float) juce::jmax (0, b1 - S.getY()));
        auto R = S;
        R.removeFromTop (b1 - S.getY() + 12);
        const int b2 = layoutLineSection (R, 2);
        line2Card = RectF (14.0f, (float) R.getY(), (float) R.getWidth(), (float) juce::jmax (0, b2 - R.getY()));
    }
    else
    {
        // The 42 is the two outer margins of 14 plus the gap of 14 between the columns. A width of
        // 600 gives columns of 279, at 14 to 293 and at 307 to 586.
        const int c = (juce::jmax (W, 28) - 42) / 2;
        auto rest = S;
        const auto micArea = rest.removeFromLeft (juce::jmin (S.getWidth(), c));
        rest.removeFromLeft (14);
        const auto lineArea = rest.removeFromLeft (juce::jmin (rest.getWidth(), c));
        // Side by side, both cards fill the height of the panel, so the bottoms returned by the
        // two layout calls are not used.
        micCard = toF (micArea);
        line1Card = toF (lineArea);
        layoutMicSection (micArea);
        layoutLineSection (lineArea, 1);
    }
}

// Returns the y just below the section, 12 past the channel row. With enough height the rows add
// up to 544: 12 of them come from the shift before the FX row and 12 from this last margin, which
// is why 24 is held back from the area at the start. In less height removeFromTop hands out what
// is left, so the lower rows shrink to nothing while the tops keep their order.
int ExtInputPanel::layoutMicSection (juce::Rectangle<int> area)
{
    const int x0 = area.getX(), y0 = area.getY(), w = area.getWidth();
    auto rows = RectI (x0, y0, w, juce::jmax (0, area.getHeight() - 24));

    // Empty bounds keep the label off the panel whatever its visible flag says. The other labels
    // given empty bounds in these layouts work the same way.
    micChannelLabel.setBounds ({});
    rows.removeFromTop (8);
    rows.removeFromTop (2);

    // Dynamics: feedback killer, high-pass, gate.
    const auto dyn = rows.removeFromTop (148);
    dynamicsTop = dyn.getY() + 5;
    {
        const int t = dyn.getY();
        const int wide = juce::jmax (w, 52);
        // The 72 is two margins of 26 and two gaps of 10. A width of 300 gives three columns of
        // 76, and the third takes the rest of the row, so pixels lost to the division end up
        // there.
        const int c3 = (wide - 72) / 3;
        auto cols = RectI (x0 + 26, t, wide - 52, dyn.getHeight());
        const auto col1 = cols.removeFromLeft (juce::jmin (wide - 52, c3));
        cols.removeFromLeft (10);
        const auto col2 = cols.removeFromLeft (juce::jmin (cols.getWidth(), c3));
        cols.removeFromLeft (10);
        const auto col3 = cols;

        auto inside = dyn;
        inside.removeFromTop (20);
        const auto strip = inside.removeFromTop (22);
        const auto inStrip = [&strip] (RectI col, int bw)
        {
            return RectI (col.getX() + (col.getWidth() - bw) / 2, strip.getY(), bw, strip.getHeight());
        };
        fbKillButton.setBounds (inStrip (col1, juce::jmin (c3, 74)));
        hpfButton.setBounds (inStrip (col2, juce::jmin (c3, 60)));
        gateButton.setBounds (inStrip (col3, juce::jmin (c3, 60)));
        fbKillLabel.setBounds ({});
        autoNotchLabel.setBounds ({});

        inside.removeFromTop (4);
        const int restTop = inside.getY();
        const int rest = juce::jmax (0, dyn.getHeight() - 42);

        // Three buttons with two gaps of 6 share what the heading and button strip leave. At the
        // full height of 148, rest is 106, so bh is capped at 20 and the stack of 72 starts 17
        // below restTop. With a row of 84, rest is 42 and each button shrinks to 10.
        const int bh = juce::jmax (0, juce::jmin ((rest - 12) / 3, 20));
        const int stackTop = restTop + (rest - (3 * bh + 12)) / 2;
        const int bw = juce::jmin (col1.getWidth(), 74);
        int y = stackTop;
        for (auto* b : { &fbLowButton, &fbMedButton, &fbHighButton })
        {
            b->setBounds (col1.getX() + (col1.getWidth() - bw) / 2, y, bw, bh);
            y += bh + 6;
        }

        // Stacks a caption of 11, a dial of 58, a gap of 2 and a screen of 15 in the column. The
        // slider is placed now, while the caption and screen are handed back through the
        // references for drawValueReadout to paint. These heights are fixed and do not shrink with
        // the row.
        const auto dial = [&] (RectI col, juce::Slider& s, RectF& caption, RectF& screen)
        {
            caption = RectF ((float) col.getX(), (float) restTop, (float) col.getWidth(), 11.0f);
            s.setBounds (col.getX() + (col.getWidth() - 58) / 2, restTop + 11, 58, 58);
            const int sw = juce::jmin (c3, 56);
            screen = RectF ((float) (col.getX() + (col.getWidth() - sw) / 2), (float) (restTop + 11 + 58 + 2),
                            (float) sw, 15.0f);
        };
        dial (col2, hpfSlider, freqCaption, freqScreen);
        dial (col3, gateThresholdSlider, threshCaption, threshScreen);
    }

    rows.removeFromTop (14);
    // This line is both the bottom of the DYNAMICS frame and the top of the FX frame, so moving it
    // resizes both.
    fxTop = rows.getY() + 7;
    rows.removeFromTop (14);
    // The echo row sits 12 lower without taking from the shared height.
    rows = rows.translated (0, 12);

    // FX: echo level, time, feedback, reverb level.
    const auto fx = rows.removeFromTop (128);
    {
        const int f = fx.getY(), fh = fx.getHeight();
        const int wide = juce::jmax (w, 44);
        // The 68 is two margins of 22 and three gaps of 8. A width of 300 gives knobs of 58 with
        // nothing to spare. A width of 500 would give 108, which is capped at 92, and first then
        // moves in by half of the spare 64 to keep the four centred.
        const int k = (wide - 68) / 4;
        const int kw = juce::jmax (0, juce::jmin (k, 92));
        const int kh = juce::jmin (fh, 94);
        const int first = x0 + 22 + (wide - 4 * kw - 68) / 2;
        // The pointers are used without a check, so the four knobs must exist before the panel is
        // given a size that lays out the mic section.
        KnobComponent* knobs[] { echoLevelKnob.get(), echoTimeKnob.get(), echoFeedbackKnob.get(), reverbLevelKnob.get() };
        int colX[4];
        for (int i = 0; i < 4; ++i)
        {
            colX[i] = first + i * (kw + 8);
            knobs[i]->setBounds (colX[i], f, kw, kh);
        }
        const int bw = juce::jmax (0, juce::jmin (k, 60));
        const auto on = [&] (int i) { return colX[i] + kw / 2 - bw / 2; };
        // DELAY and REVERB lie over the top 16 pixels of the echo level and reverb level knobs'
        // bounds. The order of the child components therefore decides which of the two is drawn in
        // front and gets the clicks.
        delayButton.setBounds (on (0), f, bw, 16);
        reverbButton.setBounds (on (3), f, bw, 16);
        const int under = f + kh + juce::jmin (fh - kh, 6);
        tapButton.setBounds (on (1), under, bw, 20);
        infButton.setBounds (on (2), under, bw, 20);
        // Half of the gap of 8 before the reverb column, so the rule falls midway between the
        // feedback and reverb knobs.
        fxDividerX = (float) (colX[3] - 4);
    }

    rows.removeFromTop (12);
    micInputTop = rows.getY() - 4;
    rows.removeFromTop (10);

    // Input: ON and MUTE, the gain dial, the meter.
    const auto input = rows.removeFromTop (154);
    {
        // 268 is the sum of the columns cut below: buttons 44, gap 14, gain 158, gap 14 and meter
        // 38. Changing one of them means changing this sum too. A wider card centres the block.
        const int cw = juce::jmax (0, juce::jmin (w - 28, 268));
        const int xi = x0 + 14 + (w - 28 - cw) / 2;
        const int ic = input.getY() + 16;
        const int ch = juce::jmax (0, input.getHeight() - 16);
        micGainLabel.setBounds ({});

        auto content = RectI (xi, ic, cw, ch);
        const auto buttons = content.removeFromLeft (juce::jmax (0, juce::jmin (w - 28, 44)));
        // The buttons are 56 wide in a column of 44, so they stick out by 6 on both sides. The 120
        // is two buttons and the gap of 8 between them, which is also where the step of 64 to MUTE
        // comes from.
        micOnButton.setBounds (xi - (56 - 44) / 2, ic + (ch - 120) / 2, 56, 56);
        muteButton.setBounds (micOnButton.getBounds().translated (0, 64));
        juce::ignoreUnused (buttons);

        content.removeFromLeft (14);
        // In a narrow drawer the dial gives way, so the meter keeps its column.
        const int gainWidth = juce::jlimit (0, 158, juce::jmax (content.getWidth() - 52, juce::jmin (content.getWidth(), 138)));
        // With 210 left the gain column is 158, and with 200 it is 148, which leaves 52 for the
        // gap and the meter. Below 190 the column holds at 138 and the meter narrows instead,
        // until at 152 it has no width at all.
        const auto gain = content.removeFromLeft (juce::jmin (content.getWidth(), gainWidth));
        const int dial = juce::jmin (138, gain.getWidth());
        micGainSlider.setBounds (gain.getX() + (gain.getWidth() - dial) / 2, ic + (138 - dial) / 2, dial, dial);

        content.removeFromLeft (14);
        const auto meter = content.removeFromLeft (juce::jmin (content.getWidth(), 38));
        // Without width both rectangles stay empty, as resized() left them, and paint() then
        // leaves out the meter, its heading and the peak text together.
        if (meter.getWidth() > 0)
        {
            // The read-out may spread over the gap beside the meter column.
            micPeakArea = RectF ((float) (meter.getX() - 10), (float) (ic + ch - 14), (float) (meter.getWidth() + 20),
                                 14.0f);
            micMeterArea = RectF ((float) (meter.getX() + (meter.getWidth() - 24) / 2), (float) ic, 24.0f,
                                  (float) juce::jmax (0, ch - 14));
        }
        // The headings use the 16 pixels that ic leaves free at the top of the input row.
        micHeadingArea = RectF ((float) xi, (float) (ic - 14), 44.0f, 12.0f);
        gainHeadingArea = RectF ((float) gain.getX(), (float) (ic - 14), (float) gain.getWidth(), 12.0f);
    }

    rows.removeFromTop (8);
    const auto channelRow = rows.removeFromTop (22);
    const int bw = juce::jmax (0, juce::jmin (w - 28, 200));
    micChannelBox.setBounds (x0 + 14 + (w - 28 - bw) / 2, channelRow.getY(), bw, channelRow.getHeight());
    return channelRow.getBottom() + 12;
}

int ExtInputPanel::layoutLineSection (juce::Rectangle<int> area, int line)
{
    const bool first = line == 1;
    auto& status = first ? line1StatusLabel : line2StatusLabel;
    auto& onButton = first ? line1OnButton : line2OnButton;
    auto& leftBox = first ? line1LeftBox : line2LeftBox;
    auto& rightBox = first ? line1RightBox : line2RightBox;
    auto& gainLabel = first ? line1GainLabel : line2GainLabel;
    auto& gain = first ? line1GainSlider : line2GainSlider;
    auto& meterLeft = first ? line1MeterLeftArea : line2MeterLeftArea;
    auto& meterRight = first ? line1MeterRightArea : line2MeterRightArea;
    auto& peak = first ? line1PeakArea : line2PeakArea;
    auto& notice = first ? line1NoticeArea : line2NoticeArea;
    auto& inputTop = first ? line1InputTop : line2InputTop;
    auto& inputBottom = first ? line1InputBottom : line2InputBottom;
    const bool available = first ? line1Available : line2Available;

    const int x = area.getX(), y = area.getY(), w = area.getWidth();
    const int wide = juce::jmax (w, 28);
    const int wInner = wide - 28;
    auto rows = RectI (x + 14, y + 14, wInner, juce::jmax (area.getHeight(), 28) - 28);

    status.setBounds ({});
    rows.removeFromTop (8);
    const auto onRow = rows.removeFromTop (22);
    onButton.setBounds (onRow.getX(), onRow.getY(), juce::jmin (wInner, 110), onRow.getHeight());

    rows.removeFromTop (10);
    auto channelRow = rows.removeFromTop (22);
    // The 36 is two margins of 14 and the gap of 8. At a width of 301 the left box gets 132 and
    // the right one 133, since it takes the rest of the row.
    const int lw = juce::jmin (wInner, (wide - 36) / 2);
    leftBox.setBounds (channelRow.removeFromLeft (lw));
    channelRow.removeFromLeft (juce::jmin (wInner - lw, 8));
    rightBox.setBounds (channelRow);

    rows.removeFromTop (16);
    inputTop = rows.getY() - 5;
    rows.removeFromTop (6);

    const auto input = rows.removeFromTop (116);
    {
        // Gain and meters form a block of 196, centred in the card, with 14 free at both ends: the
        // label starts at 14 and the right meter ends at 182. The dial, from 24 to 108, shares its
        // centre with the label above it.
        const int o = (wide - 196) / 2;
        const int top = input.getY();
        gainLabel.setBounds (x + o + 14, top, 104, juce::jmin (12, input.getHeight()));
        const int meterTop = top + 16;
        const int meterHeight = juce::jmax (0, juce::jmin (input.getHeight() - 16, 84));
        gain.setBounds (x + o + 24, meterTop, 84, 84);
        meterLeft = RectF ((float) (x + o + 136), (float) meterTop, 20.0f, (float) meterHeight);
        meterRight = RectF ((float) (x + o + 162), (float) meterTop, 20.0f, (float) meterHeight);
        // As wide as both meters with the gap of 6 between them, since one read-out serves the two
        // channels.
        peak = RectF ((float) (x + o + 136), (float) (meterTop + meterHeight + 2), 46.0f, 14.0f);
    }

    rows.removeFromTop (8);
    inputBottom = rows.getY() - 4;
    rows.removeFromTop (6);

    const auto noticeRow = rows.removeFromTop (available ? 0 : 96);
    // The row gives the notice its top, but the notice keeps a height of 96 even where the row was
    // cut short. An available line gets an empty rectangle, which stops the notice from being
    // drawn.
    notice = available ? RectF() : RectF ((float) (x + 14), (float) noticeRow.getY(), (float) wInner, 96.0f);
    return noticeRow.getBottom() + 12;
}

//==============================================================================
void ExtInputPanel::paint (juce::Graphics& g)
{
    refreshInk();
    // The gain dials' value boxes sit on dark screens: they read as knob
    // value labels (their boxes are made again when the look changes).
    for (auto* s : { &micGainSlider, &line1GainSlider, &line2GainSlider })
        for (auto* child : s->getChildren())
            if (dynamic_cast<juce::Label*> (child) != nullptr && child->getComponentID() != "valueLabel")
                child->setComponentID ("valueLabel");

    const auto& p = vxm::look::palette;
    const auto panel = juce::Colour (p.panel);

    // 1., 2.
    g.fillAll (juce::Colour (groundColour));
    for (auto card : { micCard, line1Card })
        if (card.getWidth() >= 4.0f && card.getHeight() >= 4.0f)
        {
            g.setColour (panel);
            g.fillRoundedRectangle (card, 6.0f);
        }

    if (! deviceNoticeArea.isEmpty())
    {
        g.setColour (lifted (juce::Colour (0xffff9800), juce::Colour (groundColour)));
        g.setFont (uiFont (11.0f, juce::Font::bold));
        g.drawText (deviceNotice, deviceNoticeArea.withTrimmedLeft (2.0f), juce::Justification::centredLeft, true);
    }

    const auto titleGrey = readable (juce::Colour (0xffaaaaaa), panel);

    // 3., 4. The mic's frames and the rule between echo and reverb.
    if (dynamicsTop > 0)
    {
        const float left = micCard.getX() + 7.0f, right = micCard.getRight() - 7.0f;
        // Neighbouring frames share an edge, so they are drawn from top to bottom. Each title then
        // covers the edge of the frame above it; in the reverse order that edge would run through
        // the title.
        drawGroupBox (g, left, right, (float) dynamicsTop, (float) fxTop, "DYNAMICS", titleGrey);
        drawGroupBox (g, left, right, (float) fxTop, (float) micInputTop, "FX", titleGrey);
        drawGroupBox (g, left, right, (float) micInputTop, (float) ((int) micCard.getBottom() - 6), "INPUT", titleGrey);

        if (fxDividerX > 0.0f)
        {
            g.setColour (juce::Colour (p.border).withAlpha ((juce::uint8) 0x80));
            // The rule stops 8 short of the frame at both ends, hence the 16 taken off its height.
            g.fillRect (fxDividerX - 0.5f, (float) fxTop + 8.0f, 1.0f, (float) (micInputTop - fxTop - 16));
        }

        // 5.
        drawValueReadout (g, "THRESH", thresholdText (gateThresholdSlider.getValue()), threshCaption, threshScreen,
                          gateButton.getToggleState());
        // The value comes from the slider at the time of painting, and the button's state decides
        // whether it is shown lit or grey.
        drawValueReadout (g, "FREQ", frequencyText (hpfSlider.getValue()), freqCaption, freqScreen,
                          hpfButton.getToggleState());
    }

    // 7. Headings.
    const auto dim = readable (juce::Colour (p.textdim), panel);
    g.setFont (uiFont (10.0f, juce::Font::bold));
    g.setColour (dim);
    if (! micMeterArea.isEmpty())
        g.drawText ("METER", RectF (micMeterArea.getX() - 6.0f, micMeterArea.getY() - 14.0f,
                                    micMeterArea.getWidth() + 12.0f, 12.0f),
                    juce::Justification::centred, true);
    if (! gainHeadingArea.isEmpty())
        g.drawText ("GAIN", gainHeadingArea, juce::Justification::centred, true);
    if (! micHeadingArea.isEmpty())
        g.drawText ("MIC", micHeadingArea, juce::Justification::centred, true);

    // 8., 9.
    if (! micMeterArea.isEmpty())
        drawMeter (g, micMeterArea, micLevel);
    // drawPeakText sets no font of its own, so its caller has to. It is set again here because
    // drawMeter has used the same graphics context in between.
    g.setFont (uiFont (10.0f, juce::Font::bold));
    drawPeakText (g, micPeakArea, micLevel, micOnButton.getToggleState(), true, panel);

    // 10.
    if (! micCard.isEmpty())
    {
        const auto b = micGainSlider.getBounds().toFloat();
        // A small screen behind the dial's value text, at the bottom centre of the slider. The
        // slider is a child and paints after its parent, so its text lands on top.
        drawPanelBackground (g, RectF (b.getCentreX() - 25.0f, b.getBottom() - 14.0f, 50.0f, 14.0f), 4.0f, 1.0f);
    }

    drawLineSection (g, 1);
    if (! line2Card.isEmpty())
        drawLineSection (g, 2);
}

void ExtInputPanel::drawLineSection (juce::Graphics& g, int line)
{
    const auto& p = vxm::look::palette;
    const auto panel = juce::Colour (p.panel);
    const bool first = line == 1;
    const auto card = first ? line1Card : line2Card;
    const auto meterLeft = first ? line1MeterLeftArea : line2MeterLeftArea;
    const auto meterRight = first ? line1MeterRightArea : line2MeterRightArea;
    const auto peak = first ? line1PeakArea : line2PeakArea;
    const auto notice = first ? line1NoticeArea : line2NoticeArea;
    const int top = first ? line1InputTop : line2InputTop;
    const int bottom = first ? line1InputBottom : line2InputBottom;
    const bool available = first ? line1Available : line2Available;
    const bool on = (first ? line1OnButton : line2OnButton).getToggleState();
    const float left = first ? line1LevelLeft : line2LevelLeft;
    const float right = first ? line1LevelRight : line2LevelRight;
    auto& gain = first ? line1GainSlider : line2GainSlider;

    if (! first && card.getWidth() >= 4.0f && card.getHeight() >= 4.0f)
    {
        g.setColour (panel);
        g.fillRoundedRectangle (card, 6.0f);
    }

    if (! card.isEmpty())
    {
        const auto b = gain.getBounds().toFloat();
        drawPanelBackground (g, RectF (b.getCentreX() - 25.0f, b.getBottom() - 14.0f, 50.0f, 14.0f), 4.0f, 1.0f);
    }

    if (top > 0 && top < bottom && ! card.isEmpty())
        drawGroupBox (g, card.getX() + 7.0f, card.getRight() - 7.0f, (float) top, (float) bottom, "INPUT",
                      readable (juce::Colour (0xffaaaaaa), panel));

    // Line 1's input is shaded while it has no channels; what lies on the
    // shade is drawn after it, in colours that read there.
    auto ground = panel;
    if (first && ! available && bottom > 0)
    {
        g.setColour (juce::Colour (unavailableShade));
        // Starts 90 below the card's top, just under the frame's title line at 87, and ends 2
        // above the frame's bottom. With that bottom at 218 the shade is 126 tall. The nested jmax
        // calls keep the height from going negative in a card that is too short.
        g.fillRect (card.getX() + 8.0f, card.getY() + 90.0f, juce::jmax (card.getWidth() - 16.0f, 0.0f),
                    juce::jmax (juce::jmax ((float) bottom - 2.0f, card.getY()) - card.getY() - 90.0f, 0.0f));
        // Later text is checked against the colour it really lies on, the panel with the shade
        // blended over it.
        ground = panel.overlaidWith (juce::Colour (unavailableShade));
    }

    if (! meterLeft.isEmpty())
    {
        g.setFont (uiFont (9.5f, juce::Font::bold));
        // Without channels the small letters stay dim: lifted only as far as they read.
        g.setColour (available ? readable (juce::Colour (0xbfaaaaaa), ground)
                               : lifted (juce::Colour (0x59aaaaaa), ground,
                                         vxm::look::captionContrast * vxm::look::smallTextAllowance));
        for (auto [m, letter] : { std::pair { meterLeft, "L" }, std::pair { meterRight, "R" } })
            g.drawText (letter, RectF (m.getX() - 2.0f, m.getY() - 12.0f, m.getWidth() + 4.0f, 10.0f).toNearestInt(),
                        juce::Justification::centred, true);
    }

    // An unavailable line still shows its meters, but with no segment lit, whatever level was last
    // stored.
    if (! meterLeft.isEmpty())
        drawMeter (g, meterLeft, available ? left : 0.0f);
    if (! meterRight.isEmpty())
        drawMeter (g, meterRight, available ? right : 0.0f);

    g.setFont (uiFont (10.0f, juce::Font::bold));
    // The louder channel sets the read-out. It counts as active only if the line has channels and
    // is switched on.
    drawPeakText (g, peak, juce::jmax (left, right), available && on, false, ground);

    if (! available && ! notice.isEmpty())
    {
        if (first)
            drawNotice (g, notice, "No audio interface detected", "Connect an interface to enable stereo line input.");
        else
            drawNotice (g, notice, "Needs a 3+ channel interface", "Connect a multichannel device to use Line 2.");
    }
}

//==============================================================================
void ExtInputPanel::drawGroupBox (juce::Graphics& g, float left, float right, float top, float bottom,
                                  const juce::String& title, juce::Colour titleColour)
{
    const auto& p = vxm::look::palette;
    g.setColour (juce::Colour (p.border).withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (left, top, right - left, bottom - top, 5.0f, 1.0f);

    const auto font = uiFont (9.5f, juce::Font::bold);
    const float tw = font.getStringWidthFloat (title);
    // The band reaches 6 above the frame's top line and 7 below it, with 6 spare on both sides of
    // the text. Filling it in the panel colour breaks the line behind the title, so this works
    // only on a ground of that colour.
    const RectF band ((float) ((int) left + 12), top - 6.0f, tw + 12.0f, 13.0f);
    g.setColour (juce::Colour (p.panel));
    g.fillRect (band);
    g.setFont (font);
    g.setColour (titleColour);
    g.drawText (title, band, juce::Justification::centred, true);
}

void ExtInputPanel::drawValueReadout (juce::Graphics& g, const juce::String& caption, const juce::String& value,
                                      juce::Rectangle<float> captionBox, juce::Rectangle<float> screenBox, bool on)
{
    // A meter's 16 ms repaint need not lay out text elsewhere.
    if (screenBox.isEmpty() || ! g.clipRegionIntersects (screenBox.getUnion (captionBox).getSmallestIntegerContainer()))
        return;
    const auto& p = vxm::look::palette;
    g.setFont (uiFont (9.0f, juce::Font::bold));
    g.setColour (readable (juce::Colour (p.textdim), juce::Colour (p.panel)));
    g.drawText (caption, captionBox.toNearestInt(), juce::Justification::centred, true);

    drawPanelBackground (g, screenBox, 0.3f * screenBox.getHeight(), 1.0f);
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.0f, juce::Font::bold));
    // When on, the theme's text colour is checked against the value field it lies on, not against
    // the card. When off, a fixed grey is used with no such check.
    g.setColour (on ? vxm::look::readableOn (juce::Colour (p.text), juce::Colour (vxm::look::valueFieldColour),
                                             vxm::look::bodyContrast, juce::Colour (vxm::look::lightOnDarkText))
                    : juce::Colour (0xff6a6258));
    g.drawText (value, screenBox, juce::Justification::centred, true);
}

void ExtInputPanel::drawPeakText (juce::Graphics& g, juce::Rectangle<float> box, float level, bool active, bool isMic,
                                  juce::Colour ground)
{
    if (box.isEmpty() || ! g.clipRegionIntersects (box.getSmallestIntegerContainer()))
        return;
    // An idle read-out's grey is lifted only as far as it reads: it stays dim.
    const auto c = peakColour (level, active, isMic);
    // Only an active grey, with saturation below 0.1, goes through readable(). Coloured levels and
    // idle read-outs are lifted, and both ways measure against the ground the caller passes, which
    // may be the shaded one.
    g.setColour (active && c.getSaturation() < 0.1f ? readable (c, ground) : lifted (c, ground));
    g.drawText (peakText (level), box.toNearestInt(), juce::Justification::centred, true);
}

void ExtInputPanel::drawMeter (juce::Graphics& g, juce::Rectangle<float> area, float level)
{
    if (! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;
    g.setColour (juce::Colour (0xff020604));
    g.fillRoundedRectangle (area, 3.0f);

    const int lit = litSegments (level);
    // The 34.5 is the 23 gaps of 1.5 between 24 segments. A line meter of 84 gives segments of
    // about 2.06 and the mic's 124 about 3.73. At a height of 34.5 or less there is no room for
    // segments and just the dark ground is drawn.
    const float s = (area.getHeight() - 34.5f) / 24.0f;
    if (s <= 0.0f)
        return;
    for (int i = 0; i < 24; ++i)
    {
        // Drawing runs from the top while segments are numbered from the bottom. With 3 lit, k is
        // 3, 2 and 1 at i = 21, 22 and 23, the lowest three.
        const int k = 24 - i;
        const RectF seg (area.getX() + 2.0f, area.getY() + (float) i * (s + 1.5f), area.getWidth() - 4.0f, s);
        if (lit >= k)
        {
            drawPillButton (g, segmentColour (k), seg);
        }
        else
        {
            g.setColour (juce::Colour (0xff12100b));
            g.fillRect (seg);
        }
    }
}

void ExtInputPanel::drawNotice (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title,
                                const juce::String& line)
{
    if (! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;
    const auto& p = vxm::look::palette;
    const auto shrunk = RectF (area.getX() + 18.0f, area.getY() + 14.0f, juce::jmax (0.0f, area.getWidth() - 36.0f),
                               juce::jmax (0.0f, area.getHeight() - 28.0f));
    auto A = shrunk;
    // The cap takes effect only for areas taller than 118; the 96 set by the line layout leaves a
    // box of 68.
    if (A.getHeight() > 90.0f)
        A = A.withSizeKeepingCentre (A.getWidth(), 90.0f);

    const auto ground = juce::Colour (p.panel2);
    g.setColour (ground);
    g.fillRoundedRectangle (A, 6.0f);
    g.setColour (juce::Colour (p.border));
    g.drawRoundedRectangle (A.reduced (0.5f), 6.0f, 1.0f);

    auto text = RectF (A.getX() + 14.0f, A.getY() + 10.0f, juce::jmax (0.0f, A.getWidth() - 28.0f),
                       juce::jmax (0.0f, A.getHeight() - 20.0f));
    g.setFont (uiFont (12.5f, juce::Font::bold));
    g.setColour (lifted (juce::Colour (0xffff9800), ground));
    // jmin keeps the cuts within the text area, so a box that is too low ends up with an empty
    // rest and not a negative one.
    g.drawText (title, text.removeFromTop (juce::jmin (text.getHeight(), 18.0f)), juce::Justification::centred, true);
    text.removeFromTop (juce::jmin (text.getHeight(), 4.0f));
    // The second line may take two rows: a narrow drawer would cut it short.
    g.setFont (uiFont (11.0f));
    g.setColour (readable (juce::Colour (0xffaaaaaa), ground));
    // In a box of 68 the text area is 48, and the title of 18 and the gap of 4 leave exactly 26,
    // just enough for two rows. Any loss of height above would drop this to one row. The scale of
    // 1.0 keeps the letters from being squeezed to fit.
    g.drawFittedText (line, text.toNearestInt(), juce::Justification::centredTop, text.getHeight() >= 26.0f ? 2 : 1,
                      1.0f);
}
