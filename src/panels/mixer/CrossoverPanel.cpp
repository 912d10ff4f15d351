/*
 * Edits the gain, kill and solo of four crossover bands and the split frequencies between them, in
 * an expanded or a collapsed layout. User actions run a handler that writes to the processor; a 33
 * ms timer reads flags and levels back, so changes made elsewhere show up too. Painting takes the
 * flags from the buttons, not from the processor, so the buttons have to be in step before a
 * repaint. Both layouts use the same child components, and the ones a layout leaves out get empty
 * bounds, which other methods test as a sign that they are not shown.
 */
#include "panels/mixer/CrossoverPanel.h"

#include "look/CallOutContent.h"
#include "look/Contrast.h"
#include "look/HalvaneLookAndFeel.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"
#include "panels/mixer/CrossoverSettings.h"
#include "panels/mixer/NumberText.h"

#include <cmath>

namespace
{
constexpr int crossoverTimerMs = 33;
constexpr float minSplitHz = 20.0f, maxSplitHz = 20000.0f;

using vxm::look::withAlphaByte;

juce::String dbText (double v)
{
    return juce::String (v, 1) + " dB";
}

// The cast drops the fraction and does not round: 999.9 reads "999".
juce::String wholeNumber (float hz)
{
    return juce::String ((juce::int64) hz);
}

using vxm::look::setNoNotify;
} // namespace

CrossoverPanel::CrossoverPanel (CrossoverProcessor& p)
    : processor (p)
{
    const auto& palette = vxm::look::palette;
    // The callback dereferences the band controls created below. Timer callbacks come through the
    // message thread, so with the panel built there the first one waits until this constructor is
    // done.
    startTimer (crossoverTimerMs);

    for (auto& m : meters)
        addAndMakeVisible (m);

    // The processor has no switch of its own: it always runs.

    for (int i = 0; i < CrossoverProcessor::numBands; ++i)
    {
        auto& b = bands[(size_t) i];
        const juce::String name (crossoverBandNames[(size_t) i]);
        const auto index = juce::String (i);

        b.gainSlider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        auto& s = *b.gainSlider;
        // An interval of 0 makes the fader continuous. Its top is 0 dB, so a band can be cut but
        // not raised.
        s.setRange (-24.0, 0.0, 0.0);
        s.setValue (0.0, juce::dontSendNotification);
        s.setDoubleClickReturnValue (true, 0.0);
        s.setComponentID ("xoverFader");
        s.getProperties().set ("midiParam", "xover_gain_" + index);
        // The lambda takes i by value, since the loop variable is gone when it runs.
        s.onValueChange = [this, i] { onGainChanged (i); };
        addAndMakeVisible (s);

        b.gainLabel = std::make_unique<juce::Label> ("gl" + index, "0.0 dB");
        auto& gl = *b.gainLabel;
        gl.setJustificationType (juce::Justification::centred);
        gl.setFont (sans (9.5f, juce::Font::bold));
        gl.setColour (juce::Label::textColourId, juce::Colour (palette.text));
        gl.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        gl.setComponentID ("valueLabel");
        // The fader, this value label and the name label carry the same id, for band 0
        // "xover_gain_0", so all three stand for one parameter.
        gl.getProperties().set ("midiParam", "xover_gain_" + index);
        // In the expanded layout this label overlaps the name label, so it lets the mouse through
        // to what lies beneath.
        gl.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (gl);

        b.killButton = std::make_unique<juce::TextButton> ("KILL");
        b.killButton->setClickingTogglesState (true);
        b.killButton->setComponentID ("xover_kill_" + index);
        b.killButton->getProperties().set ("midiParam", "xover_kill_" + index);
        b.killButton->onClick = [this, i] { onKillClicked (i); };
        addAndMakeVisible (*b.killButton);

        b.soloButton = std::make_unique<juce::TextButton> ("SOLO");
        b.soloButton->setClickingTogglesState (true);
        b.soloButton->setComponentID ("xover_solo_" + index);
        b.soloButton->getProperties().set ("midiParam", "xover_solo_" + index);
        b.soloButton->onClick = [this, i] { onSoloClicked (i); };
        addAndMakeVisible (*b.soloButton);

        b.killButton->setTooltip ("Kill " + name + " band");
        b.soloButton->setTooltip ("Solo " + name + " band");

        b.nameLabel = std::make_unique<juce::Label> ("nm" + index, name);
        b.nameLabel->setJustificationType (juce::Justification::centred);
        b.nameLabel->setFont (juce::Font ("Helvetica Neue", 12.0f, juce::Font::bold));
        b.nameLabel->setColour (juce::Label::textColourId, juce::Colour (palette.text));
        b.nameLabel->getProperties().set ("midiParam", "xover_gain_" + index);
        b.nameLabel->getProperties().set (HalvaneLookAndFeel::onPanelProperty, true);
        addAndMakeVisible (*b.nameLabel);

        b.rangeLabel = std::make_unique<juce::Label> ("fr" + index, rangeTexts[(size_t) i]);
        b.rangeLabel->setJustificationType (juce::Justification::centredLeft);
        b.rangeLabel->setFont (sans (8.0f, juce::Font::plain));
        b.rangeLabel->setColour (juce::Label::textColourId, juce::Colour (palette.textdim));
        b.rangeLabel->getProperties().set (HalvaneLookAndFeel::onPanelProperty, true);
        b.rangeLabel->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*b.rangeLabel);
    }

    for (int i = 0; i < CrossoverProcessor::numBands; ++i)
    {
        // In the collapsed layout this button covers a whole cell. It has no text because
        // paintCollapsed draws the face, and it carries the same id as the band's KILL button, as
        // both switch one flag.
        auto& c = collapsedKillButtons[(size_t) i];
        c.setButtonText ({});
        c.setClickingTogglesState (true);
        c.setComponentID ("xoverCollapsedKill");
        c.getProperties().set ("midiParam", "xover_kill_" + juce::String (i));
        c.onClick = [this, i] { onCollapsedKillClicked (i); };
        addAndMakeVisible (c);
    }

    // Opens the settings on the press, without waiting for the release.
    settingsButton.setTriggeredOnMouseDown (true);
    settingsButton.setColour (juce::TextButton::buttonColourId, juce::Colour (palette.border));
    settingsButton.setColour (juce::TextButton::textColourOffId, juce::Colour (palette.text));
    settingsButton.onClick = [this] { showSettingsDialog(); };
    addAndMakeVisible (settingsButton);

    for (int k = 0; k < CrossoverProcessor::numSplits; ++k)
    {
        auto& f = splitFields[(size_t) k];
        f.setText (wholeNumber (processor.splitHz[(size_t) k]), juce::dontSendNotification);
        f.onTextChange = [this, k] { onSplitFrequencyEdited (k); };
        addAndMakeVisible (f);
    }
}

// Pop-over content that belongs to another panel is left open, which is why its panel pointer is
// compared first.
CrossoverPanel::~CrossoverPanel()
{
    stopTimer();
    // An open pop-over of ours goes with the panel.
    if (auto* content = vxm::look::findOpenCallOutContent<CrossoverSettingsContent>())
        if (content->panel == this)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (content->getParentComponent()))
                box->dismiss();
}

//==============================================================================
juce::String CrossoverPanel::formatFrequency (float hz)
{
    // Below 1 kHz the fraction is dropped: 850.7 gives "850".
    if (hz < 1000.0f)
        return wholeNumber (hz);
    // One decimal, rounded: 2500 gives "2.5k", and 9999 gives "10.0k" because the range is chosen
    // before rounding.
    if (hz < 10000.0f)
        return juce::String (hz / 1000.0f, 1) + "k";
    // From 10 kHz up the decimals are cut off, not rounded: 12500 gives "12k".
    return wholeNumber (hz / 1000.0f) + "k";
}

float CrossoverPanel::parseSplitText (const juce::String& text)
{
    // No finite number at the start ("abc", "nan") reads as 0, which the
    // clamp turns into the lowest split.
    const auto v = vxm::leadingFiniteNumber (text).value_or (0.0);
    // The inner limit works on the double, so the cast to float stays in range even for a value
    // like 1e300, which ends up as 20000. An entry of 5 becomes 20.
    return juce::jlimit (minSplitHz, maxSplitHz, (float) juce::jlimit (-1.0e9, 1.0e9, v));
}

juce::String CrossoverPanel::rangeText (int band, const juce::String& dash) const
{
    const auto& f = processor.splitHz;
    // Band i lies between splits i - 1 and i; the outer bands have no split on their far side and
    // use the ends of the range. With splits of 200 and 2500 Hz around it, band 1 reads "200 -
    // 2.5k Hz" when the dash is " - ".
    const float lo = band == 0 ? 20.0f : f[(size_t) band - 1];
    const float hi = band == 3 ? 20000.0f : f[(size_t) band];
    return formatFrequency (lo) + dash + formatFrequency (hi) + " Hz";
}

//==============================================================================
void CrossoverPanel::onGainChanged (int i)
{
    // Gain goes to the processor in dB, not as a factor. Unlike kill and solo it is not passed on
    // to the linked partner.
    auto& b = bands[(size_t) i];
    const double v = b.gainSlider->getValue();
    processor.bandGainDb[(size_t) i].store ((float) v);
    b.gainLabel->setText (dbText (v), juce::dontSendNotification);
}

// Expects the band's own KILL button to show the new state already, since it is the one control of
// band i that is not set here. Switching kill on clears solo; switching it off leaves solo as it
// is.
void CrossoverPanel::applyKill (int i, bool on)
{
    auto& b = bands[(size_t) i];
    if (on)
    {
        // Solo goes off before kill goes on, so a reader between the two stores finds neither flag
        // set rather than both.
        setNoNotify (*b.soloButton, false);
        processor.bandSolo[(size_t) i].store (false);
    }
    processor.bandKill[(size_t) i].store (on);
    setNoNotify (collapsedKillButtons[(size_t) i], on);

    if (linkAdjacent)
    {
        // The partner takes the same state, on or off, whatever it had before. It is written
        // directly and not through a nested applyKill, which would look up a partner again.
        const int p = adjacentBandPartner[(size_t) i];
        auto& pb = bands[(size_t) p];
        setNoNotify (*pb.killButton, on);
        setNoNotify (collapsedKillButtons[(size_t) p], on);
        if (on)
        {
            setNoNotify (*pb.soloButton, false);
            processor.bandSolo[(size_t) p].store (false);
        }
        processor.bandKill[(size_t) p].store (on);
    }
    repaint();
}

void CrossoverPanel::onKillClicked (int i)
{
    applyKill (i, bands[(size_t) i].killButton->getToggleState());
}

void CrossoverPanel::onCollapsedKillClicked (int i)
{
    // The click has already toggled the collapsed button. The state is copied to the KILL button
    // first because applyKill does not set it and painting reads it from there.
    const bool on = collapsedKillButtons[(size_t) i].getToggleState();
    setNoNotify (*bands[(size_t) i].killButton, on);
    applyKill (i, on);
}

// The collapsed kill buttons are not touched here, even where a kill is cleared; the next timer
// tick copies the flags to them.
void CrossoverPanel::onSoloClicked (int i)
{
    auto& b = bands[(size_t) i];
    const bool on = b.soloButton->getToggleState();
    // An exclusive solo lifts the band's own kill and takes solo from the other bands before its
    // own flag is stored. Switching solo off skips this step and changes no other band unless
    // linking is on.
    if (on && exclusiveSolo)
    {
        setNoNotify (*b.killButton, false);
        processor.bandKill[(size_t) i].store (false);
        for (int j = 0; j < CrossoverProcessor::numBands; ++j)
            if (j != i)
            {
                setNoNotify (*bands[(size_t) j].soloButton, false);
                processor.bandSolo[(size_t) j].store (false);
            }
    }
    processor.bandSolo[(size_t) i].store (on);

    if (linkAdjacent)
    {
        // This has to follow the exclusive step, which clears the partner's solo along with the
        // rest. If bands 0 and 1 are partners, soloing 0 first clears 1, 2 and 3 and then sets 1
        // again, so the pair plays together.
        const int p = adjacentBandPartner[(size_t) i];
        auto& pb = bands[(size_t) p];
        setNoNotify (*pb.soloButton, on);
        if (on)
        {
            setNoNotify (*pb.killButton, false);
            processor.bandKill[(size_t) p].store (false);
        }
        processor.bandSolo[(size_t) p].store (on);
    }
    repaint();
}

void CrossoverPanel::onSplitFrequencyEdited (int k)
{
    if (! juce::isPositiveAndBelow (k, CrossoverProcessor::numSplits))
        return;
    auto& field = splitFields[(size_t) k];
    const float w = parseSplitText (field.getText());
    // Shows the value after limiting, so "5" turns into "20". Sending no notification keeps this
    // from calling the handler again. The field drops the fraction, while w keeps it: 250.7 shows
    // as 250 and is passed on as 250.7.
    field.setText (wholeNumber (w), juce::dontSendNotification);
    // The processor is told before the callback, so a listener acts after the change. It receives
    // the limited w, not a value read back.
    processor.setSplitFrequency (k, w);
    if (onSplitFrequencyChanged)
        onSplitFrequencyChanged (k, w);
}

void CrossoverPanel::refreshFromProcessor()
{
    // The timer copies flags and levels but not gains, so a gain that was changed in the processor
    // reaches the fader through this call. No notification is sent, or onGainChanged would write
    // the value straight back.
    for (int i = 0; i < CrossoverProcessor::numBands; ++i)
    {
        auto& b = bands[(size_t) i];
        const float db = processor.bandGainDb[(size_t) i].load();
        b.gainSlider->setValue (db, juce::dontSendNotification);
        b.gainLabel->setText (dbText (db), juce::dontSendNotification);
        setNoNotify (*b.killButton, processor.bandKill[(size_t) i].load());
        setNoNotify (*b.soloButton, processor.bandSolo[(size_t) i].load());
    }
    repaint();
}

//==============================================================================
juce::Rectangle<int> CrossoverPanel::glyphArea() const
{
    const int w = getWidth(), h = getHeight();
    // Expanded, the glyph stays near the top; collapsed, it is centred, so a height of 40 puts it
    // at y = 7. The box ends 6 px from the right edge.
    const int top = expanded ? 6 : (h - 26) / 2;
    return { w - 30, top, 24, 26 };
}

void CrossoverPanel::mouseDown (const juce::MouseEvent& e)
{
    if (! glyphArea().contains (e.getPosition()))
        return;
    // The flag flips before the callback so that the owner can size the panel for the new state.
    // The explicit resized() is needed because JUCE calls it by itself only when the size changes,
    // and the layout has to switch even if it does not.
    expanded = ! expanded;
    if (onExpandedChanged)
        onExpandedChanged();
    resized();
    repaint();
}

void CrossoverPanel::timerCallback()
{
    for (int i = 0; i < CrossoverProcessor::numBands; ++i)
    {
        auto& b = bands[(size_t) i];
        auto& m = meters[(size_t) i];
        // Hands the newest level to the meter, which smooths it on its own timer; the glow and the
        // collapsed cells use that smoothed level.
        m.target = processor.bandLevel[(size_t) i].load();

        const bool k = processor.bandKill[(size_t) i].load();
        const bool s = processor.bandSolo[(size_t) i].load();
        // Has to be worked out before the buttons are overwritten below, or the difference would
        // be lost and the column not redrawn.
        const bool stateChanged = b.killButton->getToggleState() != k || b.soloButton->getToggleState() != s;
        setNoNotify (*b.killButton, k);
        setNoNotify (collapsedKillButtons[(size_t) i], k);
        setNoNotify (*b.soloButton, s);

        // The meter redraws its own level; here only a changed tint.
        if (m.killed != k || m.soloed != s)
        {
            m.killed = k;
            m.soloed = s;
            m.repaint();
        }

        // A width of zero means the caption is not laid out, so no text is built for it. This
        // check is also how a moved split reaches a visible caption.
        if (b.rangeLabel->getWidth() > 0)
        {
            const auto text = rangeText (i, " - ");
            if (b.rangeLabel->getText() != text)
                b.rangeLabel->setText (text, juce::dontSendNotification);
        }

        if (expanded && stateChanged)
        {
            // The band's colour bar, glow and backings follow its flags.
            const int bw = (getWidth() - 40) / 4;
            // Covers one band column: with a width of 440 a column is 100 px wide, and band 2
            // spans 206 to 306.
            repaint (6 + i * bw, 0, bw, getHeight());
        }
    }

    if (expanded)
    {
        // Only a glow that visibly changed is redrawn.
        const int bw = (getWidth() - 40) / 4;
        for (int i = 0; i < CrossoverProcessor::numBands; ++i)
        {
            const float l = juce::jlimit (0.0f, 1.0f, meters[(size_t) i].level);
            const bool killed = bands[(size_t) i].killButton->getToggleState();
            // The alpha that paintExpanded uses, as a whole number: a level of 0.5 gives 70.
            // Comparing these steps skips level changes too small to alter the colour. Both
            // formulas, and the strip repainted below, have to stay the same as in paintExpanded.
            const int glow = killed || l <= 0.02f ? 0 : juce::roundToInt (l * 0.55f * 255.0f);
            if (glow != shownGlow[(size_t) i])
            {
                shownGlow[(size_t) i] = glow;
                repaint ((int) (6.0f + (float) (i * bw) + 1.0f), 30, bw - 2, 16);
            }
        }
        return;
    }

    // Collapsed: a cell is redrawn only when what its face shows changed.
    const int h = getHeight();
    const int H8 = juce::jmax (h, 8) - 8;
    const auto area = cellsArea();
    const int cw = area.getWidth();
    for (int i = 0; i < CrossoverProcessor::numBands; ++i)
    {
        const auto now = cellState (i);
        auto& shown = shownCells[(size_t) i];
        // The gain was rounded to one decimal in cellState, so moving from -3.31 to -3.34 changes
        // nothing here and the cell is left alone.
        if (now.killed != shown.killed || now.soloed != shown.soloed || now.hover != shown.hover
            || now.litSegments != shown.litSegments || std::abs (now.gain - shown.gain) > 0.0f)
        {
            // Stored even when the cell is too narrow to draw, so the same change is not found
            // again on the next tick.
            shown = now;
            if (cw > 4)
            {
                // The drawn cell is cw - 4 wide; this adds 1 px on each side for the soft edge of
                // its outline.
                repaint (area.getX() + i * cw - 1, 3, cw - 2, H8 + 2);
                ++timerRepaints;
            }
        }
    }
}

juce::Rectangle<int> CrossoverPanel::cellsArea() const
{
    // Keeps 120 px on the left for the title and 40 px on the right for the glyph, and splits the
    // rest in four. A width of 608 gives a pitch of 110 and a first cell at x = 124. In a narrow
    // panel the pitch falls to 0, which callers have to expect. The height is left at 0 and must
    // not be used.
    const int W8 = juce::jmax (getWidth(), 8) - 8;
    const int t = juce::jmin (W8, 120);
    const int rest = W8 - t;
    const int cw = (rest - juce::jmin (rest, 40)) / 4;
    return { t + 4, 4, cw, 0 };   // x of the first cell, the cell pitch
}

int CrossoverPanel::litSegmentsFor (int band) const
{
    const int cellW = cellsArea().getWidth() - 4;
    // Mirrors the condition under which paintCollapsed draws the meter. With no meter the count
    // stays 0, so a changing level causes no repaint.
    if (getHeight() < 26 || (float) cellW - 16.0f <= 8.0f)
        return 0;
    const float l = bands[(size_t) band].killButton->getToggleState() ? 0.0f : meters[(size_t) band].level;
    // Has to match the segment count and the lit test in paintCollapsed. A cell 106 px wide has a
    // 90 px track and 12 segments, and a level of 0.5 lights 6. The level is used linearly here,
    // not on BandMeter's dB scale.
    const int n = juce::jmax ((int) (((float) cellW - 16.0f + 0.6f) / 7.6f + 0.5f), 6);
    int lit = 0;
    while (lit < n && l * (float) n > (float) lit)
        ++lit;
    return lit;
}

CrossoverPanel::CellState CrossoverPanel::cellState (int band) const
{
    // Holds what the timer compares to decide on a redraw. Anything new that paintCollapsed shows
    // must be added here and to that comparison, or it will go stale on screen.
    const auto& b = bands[(size_t) band];
    CellState c;
    c.killed = b.killButton->getToggleState();
    c.soloed = b.soloButton->getToggleState();
    c.hover = collapsedKillButtons[(size_t) band].isMouseOver (false);
    // What the face shows: the gain to one decimal.
    c.gain = (float) juce::roundToInt (b.gainSlider->getValue() * 10.0) / 10.0f;
    c.litSegments = litSegmentsFor (band);
    return c;
}

//==============================================================================
void CrossoverPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // Below this size the children keep the bounds they had.
    if (w < 20 || h < 20)
        return;

    if (expanded)
    {
        for (auto& c : collapsedKillButtons)
            c.setBounds ({});
        // At a height of 200 the fader spans y 68 to 136, the meter 148 to 158 and the buttons 163
        // to 187.
        const int W = w - 12, H = h - 12;
        const int hh = juce::jmin (H, 22);
        const int g = juce::jmin (H - hh, 4);
        // Comes to (w - 40) / 4 at usual widths, the column width that paintExpanded and the timer
        // work out for themselves. Change all of them together, or the painted columns drift away
        // from the controls.
        const int bw = (W - juce::jmin (W, 28)) / 4;
        settingsButton.setBounds (w - 100, 4, 64, 18);
        for (auto& f : splitFields)
            f.setBounds ({});

        for (int i = 0; i < CrossoverProcessor::numBands; ++i)
        {
            auto& b = bands[(size_t) i];
            // Controls sit 8 px inside each edge of their column, which starts at 6 + i * bw.
            const int x = 14 + i * bw, cw = juce::jmax (bw - 16, 0);
            const auto colour = juce::Colour (bandColours[(size_t) i]);

            b.nameLabel->setBounds (x, hh + 14, cw, 14);
            b.nameLabel->setJustificationType (juce::Justification::centred);
            b.nameLabel->setFont (juce::Font ("Helvetica Neue", 11.0f, juce::Font::bold).withExtraKerningFactor (0.05f));
            b.nameLabel->setColour (juce::Label::textColourId, colour);

            b.rangeLabel->setText (rangeText (i, juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x93 "))),
                                   juce::dontSendNotification);
            b.rangeLabel->setBounds (x, hh + 28, cw, 13);
            b.rangeLabel->setJustificationType (juce::Justification::centred);
            b.rangeLabel->setFont (sans (10.0f, juce::Font::plain));
            // The band's hue, lifted where a theme's panel needs it when drawn.
            b.rangeLabel->setColour (juce::Label::textColourId, withAlphaByte (bandColours[(size_t) i], 0xd9));
            b.rangeLabel->getProperties().set (HalvaneLookAndFeel::captionHueProperty, true);

            // KILL takes 60% of the width, then come a 6 px gap and SOLO with the rest. For bw =
            // 100 that is 46 + 6 + 32 = 84, exactly cw.
            const int kw = (int) ((float) (bw - 22) * 0.6f);
            b.killButton->setBounds (x, H - g - 21, juce::jmax (kw, 0), 24);
            b.soloButton->setBounds (x + kw + 6, H - g - 21, juce::jmax ((bw - 22) - kw, 0), 24);

            b.gainSlider->setColour (juce::Slider::thumbColourId, juce::Colour (bandThumbColours[(size_t) i]));
            // A short panel still gets a fader 14 px high rather than a negative height.
            const int fh0 = H - hh - g - 94;
            b.gainSlider->setBounds (x, hh + 46, cw, fh0 < 15 ? 14 : fh0);

            b.gainLabel->setBounds (x + bw - 64, hh + 14, 46, 13);
            b.gainLabel->setJustificationType (juce::Justification::centred);
            b.gainLabel->setFont (sans (9.5f, juce::Font::bold));
            b.gainLabel->setComponentID ("valueLabel");

            meters[(size_t) i].setBounds (x, H - g - 36, cw, 10);
        }
        return;
    }

    // Empty bounds take these controls off the screen without changing their visible flag, and
    // give the zero widths that the timer and paintExpanded test.
    for (auto& b : bands)
        for (juce::Component* c : { (juce::Component*) b.gainSlider.get(), (juce::Component*) b.killButton.get(),
                                    (juce::Component*) b.soloButton.get(), (juce::Component*) b.rangeLabel.get(),
                                    (juce::Component*) b.nameLabel.get(), (juce::Component*) b.gainLabel.get() })
            c->setBounds ({});
    for (auto& m : meters)
        m.setBounds ({});
    settingsButton.setBounds ({});
    for (auto& f : splitFields)
        f.setBounds ({});

    const int H8 = juce::jmax (h, 8) - 8;
    const auto area = cellsArea();
    const int cw = area.getWidth();
    for (int k = 0; k < CrossoverProcessor::numBands; ++k)
    {
        auto& c = collapsedKillButtons[(size_t) k];
        // The button has the same rectangle as the painted cell, so a click anywhere on the face
        // toggles kill.
        c.setBounds (area.getX() + k * cw, 4, juce::jmax (cw - 4, 0), H8);
        setNoNotify (c, bands[(size_t) k].killButton->getToggleState());
    }
}

//==============================================================================
void CrossoverPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w < 4 || h < 4)
        return;
    const auto& palette = vxm::look::palette;

    // The order matters: the panel goes first, then stripes, title and bands, and the glyph last
    // so that nothing painted here covers it.
    SectionPanelStyle style;
    style.title = {};
    style.expanded = expanded;
    style.accentColour = juce::Colour (palette.accent);
    style.showHeaderStrip = false;
    drawSectionPanel (g, *this, style);

    if (h >= 17)
    {
        // Four stripes share the height less 8 px: at h = 40 each is 8 px high, from y = 4 to 36.
        const float q = (float) juce::jmax (h - 8, 1) / 4.0f;
        for (int k = 0; k < 4; ++k)
        {
            g.setColour (withAlphaByte (bandThumbColours[(size_t) k], 0xcc));
            g.fillRoundedRectangle (1.0f, 4.0f + (float) k * q, 3.0f, q, 0.5f);
        }
    }

    g.setColour (juce::Colour (palette.text));
    g.setFont (getSectionTitleFont());
    g.drawText ("4 WAY XOVER", juce::Rectangle<int> (12, 4, 220, 22), juce::Justification::centredLeft, true);

    if (expanded)
        paintExpanded (g);
    else
        paintCollapsed (g);

    drawCollapseGlyph (g, *this, style);
}

void CrossoverPanel::paintExpanded (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto& palette = vxm::look::palette;
    const int bw = (w - 40) / 4;

    for (int i = 0; i < CrossoverProcessor::numBands; ++i)
    {
        // JUCE paints children after their parent, so what is drawn here for the labels and
        // buttons lies behind them as their backing.
        const auto& b = bands[(size_t) i];
        const float x0 = 6.0f + (float) (i * bw);
        const auto rgb = bandThumbColours[(size_t) i];
        const bool killed = b.killButton->getToggleState(), soloed = b.soloButton->getToggleState();

        g.setColour (withAlphaByte (rgb, killed ? 0x4c : 0xff));
        g.fillRect (x0 + 1.0f, 26.0f, (float) bw - 2.0f, 4.0f);

        if (! killed)
        {
            const float l = juce::jlimit (0.0f, 1.0f, meters[(size_t) i].level);
            if (l > 0.02f)
            {
                const auto a = (juce::uint8) juce::roundToInt (l * 0.55f * 255.0f);
                // The gradient runs to y = 50 but the fill stops at 46, so the glow ends with a
                // fifth of its strength left. The 16 px height equals the strip that the timer
                // repaints.
                g.setGradientFill (juce::ColourGradient (withAlphaByte (rgb, a), 0.0f, 30.0f, withAlphaByte (rgb, 0), 0.0f,
                                                         50.0f, false));
                g.fillRect ((int) (x0 + 1.0f), 30, bw - 2, 16);
            }
        }

        if (soloed)
        {
            g.setColour (withAlphaByte (rgb, 0x59));
            g.drawRect (x0 + 1.0f, 26.0f, (float) bw - 2.0f, (float) h - 30.0f, 1.5f);
        }

        // Dividers stand between columns, so the first column has none on its left.
        if (i > 0)
        {
            g.setColour (juce::Colour (0x80000000));
            g.fillRect ((int) x0, 28, 1, h - 32);
            g.setColour (withAlphaByte (palette.border, 0x26));
            g.fillRect ((int) x0 + 1, 28, 1, h - 32);
        }

        // An empty label would otherwise leave a stray outline at the origin.
        if (b.gainLabel->getWidth() > 0)
        {
            const auto r = b.gainLabel->getBounds().toFloat();
            const float corner = r.getHeight() * 0.4f;
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff050402), 0.0f, r.getY(), juce::Colour (0xff0e0a04),
                                                     0.0f, r.getBottom(), false));
            g.fillRoundedRectangle (r, corner);
            g.setColour (withAlphaByte (rgb, 0x80));
            g.drawRoundedRectangle (r.getX() + 0.4f, r.getY() + 0.4f, juce::jmax (r.getWidth() - 0.8f, 0.0f),
                                    juce::jmax (r.getHeight() - 0.8f, 0.0f), corner, 0.8f);
        }

        if (b.killButton->getWidth() > 0)
        {
            // Draws one button's plate: a gradient by state, a gloss over the top 35% and a dark
            // outline.
            auto backing = [&g] (juce::Rectangle<float> r, bool on, juce::uint32 top, juce::uint32 bottom,
                                 juce::uint32 offTop, juce::uint32 offBottom, juce::uint32 gloss)
            {
                g.setGradientFill (juce::ColourGradient (juce::Colour (on ? top : offTop), 0.0f, r.getY(),
                                                         juce::Colour (on ? bottom : offBottom), 0.0f, r.getBottom(), false));
                g.fillRoundedRectangle (r, 4.0f);
                g.setColour (juce::Colour (on ? gloss : 0x0fffffffu));
                g.fillRoundedRectangle (r.getX() + 1.5f, r.getY() + 1.0f, juce::jmax (r.getWidth() - 3.0f, 0.0f),
                                        r.getHeight() * 0.35f, 3.0f);
                g.setColour (juce::Colour (0xff020604));
                g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                                        juce::jmax (r.getHeight() - 1.0f, 0.0f), 4.0f, 0.8f);
            };
            backing (b.killButton->getBounds().toFloat(), killed, 0x80cc2020, 0x2ecc2020, 0xff1a0908, 0xff0a0504, 0x26ffffff);
            backing (b.soloButton->getBounds().toFloat(), soloed, 0x8cff9800, 0x2eff9800, 0xff1a1408, 0xff0a0805, 0x2effffff);
        }
    }
}

void CrossoverPanel::paintCollapsed (juce::Graphics& g)
{
    const int h = getHeight();
    const auto& palette = vxm::look::palette;
    const int H8 = juce::jmax (h, 8) - 8;
    const auto area = cellsArea();
    const int cw = area.getWidth();
    // The pitch includes a 4 px gap. A pitch of 4 or less leaves no cell to draw.
    const float cellW = (float) (cw - 4);
    if (cellW <= 0.0f)
        return;

    for (int k = 0; k < CrossoverProcessor::numBands; ++k)
    {
        const auto& b = bands[(size_t) k];
        const float x = (float) (area.getX() + k * cw);
        const auto rgb = bandColours[(size_t) k];
        const bool killed = b.killButton->getToggleState(), soloed = b.soloButton->getToggleState();
        const double v = b.gainSlider->getValue();
        const bool hover = collapsedKillButtons[(size_t) k].isMouseOver (false);
        const juce::Rectangle<float> cell (x, 4.0f, cellW, (float) H8);

        g.setGradientFill (juce::ColourGradient (juce::Colour (hover ? 0xff1a1612 : 0xff0e0c0a), 0.0f, 4.0f,
                                                 juce::Colour (hover ? 0xff0e0a06 : 0xff020604), 0.0f, 4.0f + (float) H8, false));
        g.fillRoundedRectangle (cell, 3.5f);

        g.setColour (withAlphaByte (rgb, killed ? 0x4c : 0xe0));
        g.fillRoundedRectangle (x, 4.0f, cellW, 3.5f, 2.0f);

        // Kill wins over solo when both flags are set, here in the tint and below in the text.
        if (killed)
        {
            g.setColour (juce::Colour (0x2ecc2020));
            g.fillRoundedRectangle (cell, 3.5f);
        }
        else if (soloed)
        {
            g.setColour (juce::Colour (0x2eff9800));
            g.fillRoundedRectangle (cell, 3.5f);
        }
        const float outlineAlpha = killed || soloed ? 0.6f : hover ? 0.5f : 0.25f;
        g.setColour (juce::Colour (rgb).withAlpha (outlineAlpha));
        g.drawRoundedRectangle (x + 0.5f, 4.5f, juce::jmax (cellW - 1.0f, 0.0f), juce::jmax ((float) H8 - 1.0f, 0.0f), 3.5f,
                                hover ? 1.0f : 0.8f);

        g.setFont (juce::Font ("Helvetica Neue", 11.0f, juce::Font::bold));
        g.setColour (withAlphaByte (rgb, killed ? 0x73 : 0xf2));
        g.drawText (crossoverBandNames[(size_t) k], juce::Rectangle<int> ((int) (x + 10.0f), 4, 60, H8),
                    juce::Justification::centredLeft, true);

        g.setFont (sans (9.5f, juce::Font::bold));
        juce::String state;
        if (killed)
        {
            g.setColour (juce::Colour (0xffcc2020));
            state = "KILL";
        }
        else if (soloed)
        {
            g.setColour (juce::Colour (0xffff9800));
            state = "SOLO";
        }
        else
        {
            // The theme's text on the fixed dark cell face, kept readable.
            g.setColour (vxm::look::readableOn (juce::Colour (palette.text), juce::Colour (0xff0e0c0a),
                                                vxm::look::bodyContrast, juce::Colour (vxm::look::lightOnDarkText)));
            // Gains within 0.05 of zero get a plain "0 dB"; -0.04 would otherwise show as a
            // rounded zero with a decimal.
            state = std::abs (v) < 0.05 ? juce::String ("0 dB") : dbText (v);
        }
        // The text box ends 8 px inside the cell's right edge, in line with the end of the meter
        // track.
        g.drawText (state, juce::Rectangle<int> ((int) (x + cellW) - 68, 4, 60, H8), juce::Justification::centredRight,
                    true);

        if (h >= 26 && cellW - 16.0f > 8.0f)
        {
            // A killed band shows an empty track at once instead of waiting for the meter to fall.
            const float l = killed ? 0.0f : meters[(size_t) k].level;
            const float trackW = cellW - 16.0f, y = (float) H8 - 3.0f;
            g.setColour (juce::Colour (0xff020604));
            g.fillRoundedRectangle (x + 8.0f, y, trackW, 4.0f, 1.5f);
            const int n = juce::jmax ((int) ((trackW + 0.6f) / 7.6f + 0.5f), 6);
            // Segments and their 0.6 px gaps fill the track exactly: 90 px with 12 segments gives
            // 6.95 px each.
            const float sw = (trackW - (float) (n - 1) * 0.6f) / (float) n;
            for (int s = 0; s < n; ++s)
            {
                const bool lit = l * (float) n > (float) s;
                // The minimum of 6 segments keeps the divisor above zero. With 12 segments, 0 to 9
                // are green when lit, 10 is orange at 0.91 and 11 is red at 1.
                const float f = (float) s / (float) (n - 1);
                g.setColour (lit ? juce::Colour (f > 0.95f ? 0xffcc2020 : f > 0.85f ? 0xffff9800 : palette.green)
                                 : juce::Colour (0x991a1612));
                g.fillRect (x + 8.0f + (float) s * (sw + 0.6f), y, juce::jmax (sw, 1.0f), 4.0f);
            }
        }
    }
}
