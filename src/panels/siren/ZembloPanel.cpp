/*
 * Shows the VX 1 siren controls and passes their changes straight to the synth, which holds the
 * sound's state. Knob handlers store values, route cells store an index, and the four hold buttons
 * raise a flag on press and drop it on release. In the other direction, refreshFromSynth loads the
 * stored values into the knobs without running their handlers, and updateRouteCells lights the
 * matching cell. The layout step keeps the two section boxes that painting later draws, so box
 * positions are worked out in one place.
 */
#include "panels/siren/ZembloPanel.h"

#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"
#include "panels/siren/SirenColours.h"

#include <cmath>

namespace
{
using vxm::look::skewForMid;
using vxm::siren::lifted;
} // namespace

// Knobs are created first because the skew and ID steps below dereference them. Building the panel
// stores nothing in the synth: the defaults match the CLASSIC WAIL row, and refreshFromSynth is
// what brings the knobs to the stored sound.
ZembloPanel::ZembloPanel (DubSirenSynth& s) : synth (s)
{
    makeKnob (frequencyKnob, "FREQUENCY", 40.0, 2200.0, 250.0, "Hz", [this] (double v) { synth.transistorPitch.store ((float) v); });
    makeKnob (depthKnob, "DEPTH", 0.0, 44.0, 17.5, "st", [this] (double v) { synth.transistorDepth.store ((float) v); });
    makeKnob (speedKnob, "SPEED", 0.03, 30.0, 1.23, "Hz", [this] (double v) { synth.transistorRate.store ((float) v); });
    makeKnob (toneKnob, "TONE", 500.0, 8000.0, 4000.0, "Hz", [this] (double v) { synth.transistorTone.store ((float) v); });
    makeKnob (volumeKnob, "VOLUME", 0.0, 1.0, 0.7, {}, [this] (double v) { synth.volume.store (juce::jlimit (0.0f, 1.0f, (float) v)); });
    // Moving either knob stores both times. The pointers are read when the handler runs, so it can
    // be defined before the knobs exist, but must not run until both do.
    const auto chargeAndFall = [this] (double)
    {
        synth.transistorCharge.store ((float) chargeKnob->slider.getValue());
        synth.transistorFall.store ((float) fallKnob->slider.getValue());
    };
    makeKnob (chargeKnob, "CHARGE", 5.0, 12000.0, 100.0, "ms", chargeAndFall);
    makeKnob (fallKnob, "FALL", 5.0, 12000.0, 440.0, "ms", chargeAndFall);
    makeKnob (shapeKnob, "SHAPE", 0.08, 0.97, 0.47, {}, [this] (double v) { synth.transistorShape.store ((float) v); });
    makeKnob (decayKnob, "DECAY", 0.01, 5.0, 0.3, "s", [this] (double v) { synth.decay.store (juce::jlimit (0.01f, 5.0f, (float) v)); });
    makeKnob (driveKnob, "DRIVE", 1.0, 8.0, 4.0, {}, [this] (double v) { synth.transistorDrive.store ((float) v); });

    frequencyKnob->slider.setSkewFactor (skewForMid (40.0, 2200.0, 400.0));
    speedKnob->slider.setSkewFactor (skewForMid (0.03, 30.0, 2.0));
    chargeKnob->slider.setSkewFactor (skewForMid (5.0, 12000.0, 300.0));
    fallKnob->slider.setSkewFactor (skewForMid (5.0, 12000.0, 300.0));

    const std::pair<KnobComponent*, const char*> ids[] = {
        { frequencyKnob.get(), "siren_pitch" }, { depthKnob.get(), "siren_mod_depth" }, { speedKnob.get(), "siren_rate" },
        { toneKnob.get(), "siren_tone" },       { volumeKnob.get(), "siren_volume" },    { chargeKnob.get(), "siren_charge" },
        { fallKnob.get(), "siren_fall" },       { shapeKnob.get(), "siren_shape" },      { decayKnob.get(), "siren_decay" },
        { driveKnob.get(), "siren_drive" } };
    for (auto [knob, id] : ids)
        knob->setComponentID (id);

    int index = 0;
    for (const char* text : { "OFF", "SQ", "TRI", "BOTH" })
    {
        auto cell = std::make_unique<RouteCell> (text);
        cell->setComponentID ("siren_route");
        // The index is captured by value, so each cell keeps its own route number, 0 to 3, in the
        // order of the texts. The store comes first because updateRouteCells reads the route back
        // from the synth.
        cell->onClick = [this, index]
        {
            synth.transistorRoute.store (index);
            updateRouteCells();
        };
        addAndMakeVisible (*cell);
        // Moving the unique_ptr leaves the cell at the same address, so the child added above
        // stays valid as the vector grows.
        routeCells.push_back (std::move (cell));
        ++index;
    }

    struct Hold { juce::TextButton* button; const char* id; const char* tip; };
    const Hold holds[] = {
        { &fastButton, "siren_wailf", "Hold: fast manual wail -- sounds while held" },
        { &slowButton, "siren_wails", "Hold: slow manual wail -- sounds while held" },
        { &riseButton, "siren_rise", "Hold: ride the pitch up an octave, release to glide back" },
        { &diveButton, "siren_dive", "Hold: dive the pitch down an octave, release to glide back" } };
    for (const auto& h : holds)
    {
        h.button->setComponentID (h.id);
        // A hold needs both the press and the release, so the buttons do not latch; this panel
        // listens to their mouse events and sets the flags itself.
        h.button->setClickingTogglesState (false);
        h.button->setTooltip (h.tip);
        h.button->addMouseListener (this, false);
        addAndMakeVisible (*h.button);
    }

    updateRouteCells();
}

// The buttons hold a plain pointer to the panel as their listener, so it is taken off before the
// members are destroyed.
ZembloPanel::~ZembloPanel()
{
    for (auto* b : { &fastButton, &slowButton, &riseButton, &diveButton })
        b->removeMouseListener (this);
}

// Creates the knob in the caller's slot, which keeps ownership, and replaces whatever the slot
// held. The child is added to the panel here but gets its place in resized().
void ZembloPanel::makeKnob (std::unique_ptr<KnobComponent>& slot, const juce::String& caption, double minimum,
                            double maximum, double defaultValue, const juce::String& suffix,
                            std::function<void (double)> onValue)
{
    slot = std::make_unique<KnobComponent> (caption, minimum, maximum, defaultValue, suffix);
    auto* knob = slot.get();
    knob->applyDotsStyle (juce::Colour (0x00000000));
    vxm::siren::titleOnDarkCard (*knob);
    knob->titleOnTop = true;
    knob->resized();
    addAndMakeVisible (*knob);
    // The handler lives in the knob's own slider, so the raw pointer it captures lasts as long as
    // it can be called. It is installed after construction, so the default value does not reach
    // the synth.
    knob->slider.onValueChange = [knob, onValue = std::move (onValue)]
    {
        onValue (knob->slider.getValue());
        knob->updateValueLabel();
    };
}

//==============================================================================
void ZembloPanel::refreshFromSynth()
{
    // The clamp affects the display alone: a stored pitch of 2500 Hz puts the knob at 2200 while
    // the synth keeps 2500.
    const auto place = [] (KnobComponent& knob, float value)
    {
        // A value the knob cannot show leaves the knob where it is.
        if (std::isfinite (value))
            knob.slider.setValue (juce::jlimit (knob.slider.getMinimum(), knob.slider.getMaximum(), (double) value),
                                  juce::dontSendNotification);
    };
    place (*frequencyKnob, synth.transistorPitch.load());
    place (*depthKnob, synth.transistorDepth.load());
    place (*speedKnob, synth.transistorRate.load());
    // Silent placement matters here. With notification, CHARGE would run the shared handler and
    // store FALL's old position before the next line could load the new one.
    place (*chargeKnob, synth.transistorCharge.load());
    place (*fallKnob, synth.transistorFall.load());
    place (*shapeKnob, synth.transistorShape.load());
    place (*toneKnob, synth.transistorTone.load());
    place (*decayKnob, synth.decay.load());
    place (*volumeKnob, synth.volume.load());
    place (*driveKnob, synth.transistorDrive.load());

    // The slider handlers normally refresh the labels, but silent placement skips them, so it is
    // done by hand.
    for (auto* k : { frequencyKnob.get(), depthKnob.get(), speedKnob.get(), toneKnob.get(), volumeKnob.get(),
                     chargeKnob.get(), fallKnob.get(), shapeKnob.get(), decayKnob.get(), driveKnob.get() })
        k->updateValueLabel();

    updateRouteCells();
}

// Lights the cell for the synth's route, so clicks and loaded sounds go through the same path. An
// out-of-range route such as 7 lights the last cell, BOTH, and the stored number is left alone.
void ZembloPanel::updateRouteCells()
{
    const int r = juce::jlimit (0, 3, synth.transistorRoute.load());
    for (int i = 0; i < (int) routeCells.size(); ++i)
    {
        routeCells[(size_t) i]->selected = i == r;
        routeCells[(size_t) i]->repaint();
    }
}

// Maps a button to the synth flag it holds. The panel's own mouse events arrive at the same
// handlers, and null makes them do nothing.
std::atomic<bool>* ZembloPanel::flagFor (const juce::Component* c) noexcept
{
    if (c == &fastButton) return &synth.fastWailHeld;
    if (c == &slowButton) return &synth.slowWailHeld;
    if (c == &riseButton) return &synth.riseHeld;
    if (c == &diveButton) return &synth.diveHeld;
    return nullptr;
}

// Called for the panel and, through addMouseListener, for the hold buttons; eventComponent tells
// which one was pressed.
void ZembloPanel::mouseDown (const juce::MouseEvent& e)
{
    if (auto* flag = flagFor (e.eventComponent))
        flag->store (true);
}

// JUCE sends the release to the component that took the press, even when the pointer has left it,
// so dragging off a button still ends its hold.
void ZembloPanel::mouseUp (const juce::MouseEvent& e)
{
    if (auto* flag = flagFor (e.eventComponent))
        flag->store (false);
}

//==============================================================================
void ZembloPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int band = juce::jmin (16, H);
    juce::ignoreUnused (band);
    const int contentX = 10, contentY = 20;
    const int contentW = juce::jmax (0, W - 20), contentH = juce::jmax (0, H - 4 - contentY);

    // The right column takes up to 170 px, 10 of them a gutter beside the knobs. At 700 by 260,
    // colW is 160 and colX is 530.
    const int colOuter = juce::jmin (170, contentW);
    const int colW = juce::jmax (0, colOuter - 10);
    const int colX = contentX + contentW - colW;

    // Four route slots share the column less 6 px at each side: (160 - 12) / 4 = 37. The floor of
    // 32 on c keeps the cells' height when the column is narrow.
    const int p = juce::jmax (0, (colW - 12) / 4);
    const int c = juce::jmax (32, p);

    const int sweepH = juce::jmin (contentH, c + 21);
    sweepBounds = { colX, 27, colW, juce::jmax (0, sweepH - 7) };

    const int rowStart = colX + 6 + ((colW - 12) - 4 * p) / 2;
    for (int i = 0; i < (int) routeCells.size(); ++i)
    {
        const int slotX = rowStart + i * p;
        // Each cell is 4 px narrower than its slot, 33 px for a slot of 37; slots under 5 px give
        // zero instead of a negative width.
        const int cellW = p < 5 ? 0 : p - 4;
        routeCells[(size_t) i]->setBounds (slotX + 2, 37, cellW, juce::jmax (0, c - 6));
    }

    const int afterSweep = 27 + sweepH;
    const int bottom = contentY + contentH;
    // The gap shrinks to nothing when the sweep box uses up the height. Otherwise the boxes end up
    // 13 px apart, 7 from the box height and 6 from here, which leaves room for the PERFORM tag.
    const int gap = juce::jmin (6, juce::jmax (0, bottom - afterSweep));
    const int perfY = afterSweep + gap;
    performBounds = { colX, perfY, colW, juce::jmax (0, bottom - perfY) };

    const int b = juce::jmax (0, (colW - 18) / 2);
    const int boxH = performBounds.getHeight();
    // The outer limit wins over the 22 px minimum in a short box: for a height of 30, max(22, 4)
    // is 22, then min(14, 22) gives 14. The second row is cut at the box bottom, leaving it 2 px.
    const int bh = juce::jmax (0, juce::jmin (boxH - 16, juce::jmax (22, (boxH - 22) / 2)));
    const int row1 = perfY + 8, row2 = row1 + bh + 6;
    const int row2H = juce::jmax (0, juce::jmin (bh, performBounds.getBottom() - row2));
    fastButton.setBounds (colX + 6, row1, b, bh);
    slowButton.setBounds (colX + 6 + b + 6, row1, b, bh);
    riseButton.setBounds (colX + 6, row2, b, row2H);
    diveButton.setBounds (colX + 6 + b + 6, row2, b, row2H);

    const int L = contentW - colOuter;
    // Five knobs share the space left of the column, up to 92 px each, and x0 centres them. With L
    // = 510, k is 92 and x0 is 35.
    const int k = juce::jmin (92, juce::jmax (1, L / 5));
    const int kh = juce::jmax (0, juce::jmin (94, (juce::jmax (H - 16, 8) - 22) / 2));
    const int x0 = 10 + (L - 5 * k) / 2;
    KnobComponent* row1Knobs[] = { frequencyKnob.get(), depthKnob.get(), speedKnob.get(), toneKnob.get(), volumeKnob.get() };
    KnobComponent* row2Knobs[] = { chargeKnob.get(), fallKnob.get(), shapeKnob.get(), driveKnob.get(), decayKnob.get() };
    for (int i = 0; i < 5; ++i)
    {
        // The upper row hangs from the top and the lower one stands on the bottom edge, so spare
        // height opens between them. At H = 260 they span 20 to 114 and 162 to 256.
        row1Knobs[i]->setBounds (x0 + i * k, 20, k, kh);
        row2Knobs[i]->setBounds (x0 + i * k, H - 4 - kh, k, kh);
    }
}

//==============================================================================
void ZembloPanel::paint (juce::Graphics& g)
{
    const auto& palette = vxm::look::palette;
    const int W = getWidth(), H = getHeight();
    const auto text = juce::Colour (palette.text);

    // The body starts at 7, half the badge's height of 14, so the badge sits astride the top
    // border. It is painted later to cover the line.
    const auto body = juce::Rectangle<float> (0.0f, 7.0f, (float) W, (float) juce::jmax (0, H - 7));
    g.setColour (juce::Colour (0xff020604));
    g.fillRoundedRectangle (body, 4.0f);
    g.setColour (text.withAlpha ((juce::uint8) 0x47));
    g.drawRoundedRectangle (body.reduced (0.5f), 4.0f, 1.0f);

    const auto badgeFont = uiFont (10.0f, juce::Font::bold);
    const int badgeW = (int) badgeFont.getStringWidthFloat ("VX 1") + 16;
    const auto badge = juce::Rectangle<float> (12.0f, 0.0f, (float) badgeW, 14.0f);
    g.setColour (juce::Colour (palette.panel));
    g.fillRoundedRectangle (badge, 3.5f);
    g.setColour (juce::Colour (0xb2aaaaaa));
    g.drawRoundedRectangle (badge, 3.5f, 0.9f);
    g.setColour (text);
    g.setFont (badgeFont);
    g.drawText ("VX 1", badge, juce::Justification::centred, false);

    drawSection (g, "SWEEP", sweepBounds);
    drawSection (g, "PERFORM", performBounds);
}

// Draws one titled box from the bounds resized() worked out. The tag starts 7 px above the box, so
// it spans 20 to 33 for the sweep box at 27 and ends before the route cells at 37.
void ZembloPanel::drawSection (juce::Graphics& g, const juce::String& title, juce::Rectangle<int> box) const
{
    // Without this an empty box would still show its tag, whose size comes from the title.
    if (box.getWidth() < 1 || box.getHeight() < 1)
        return;
    const auto& palette = vxm::look::palette;
    const auto text = juce::Colour (palette.text);
    const auto r = box.toFloat();
    g.setColour (juce::Colour (0xff010402));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (text.withAlpha ((juce::uint8) 0x38));
    g.drawRoundedRectangle (r.reduced (0.5f), 4.0f, 1.0f);

    const auto font = uiFont (9.0f, juce::Font::bold);
    const auto tag = juce::Rectangle<float> (r.getX() + 10.0f, r.getY() - 7.0f, font.getStringWidthFloat (title) + 14.0f, 13.0f);
    g.setColour (juce::Colour (palette.panel));
    g.fillRoundedRectangle (tag, 3.0f);
    g.setColour (juce::Colour (0x8caaaaaa));
    g.drawRoundedRectangle (tag, 3.0f, 0.8f);
    g.setColour (text.withAlpha ((juce::uint8) 0xd9));
    g.setFont (font);
    g.drawText (title, tag, juce::Justification::centred, false);
}

//==============================================================================
ZembloPanel::RouteCell::RouteCell (const juce::String& text)
    : label (text), accent (vxm::look::palette.knobRing)
{
}

// Acts on the press, not the release. The check is needed because calling an empty std::function
// throws.
void ZembloPanel::RouteCell::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

// Paints from back to front: glow, base, lit face or hover outline, then the black border and the
// label, which must stay on top.
void ZembloPanel::RouteCell::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto body = juce::Rectangle<float> (1.5f, 1.5f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f));
    const juce::Colour acc (accent);

    if (selected)
    {
        g.setColour (acc.withAlpha ((juce::uint8) 0x1a));
        // Each corner radius is the body's 2.5 plus the growth, as in 4.8 + 2.5 = 7.3, which keeps
        // the outlines parallel. The translucent layers overlap, so the glow is strongest near the
        // body.
        for (auto [grow, corner] : { std::pair { 4.8f, 7.3f }, { 3.2f, 5.7f }, { 1.6f, 4.1f } })
            g.fillRoundedRectangle (body.expanded (grow), corner);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (selected ? 0xff1e1c1a : 0xff1c1814), 0.0f, body.getY(),
                                             juce::Colour (selected ? 0xff141210 : 0xff120f0a), 0.0f, body.getBottom(), false));
    g.fillRoundedRectangle (body, 2.5f);

    // The radial gradient's radius is 0.65 of the body width, so a zero width would put both its
    // points in one place.
    if (selected && body.getWidth() > 0.0f)
    {
        juce::ColourGradient face (lifted (acc, 2.1f), body.getCentreX(), body.getCentreY(),
                                   acc.withMultipliedBrightness (0.28f), body.getCentreX() + 0.65f * body.getWidth(),
                                   body.getCentreY(), true);
        face.addColour (0.55, acc.withMultipliedBrightness (0.8f));
        g.setGradientFill (face);
        g.fillRoundedRectangle (body, 2.5f);

        {
            // The saved state limits the rounded clip to this block; the highlight and border
            // after it are drawn unclipped by it.
            juce::Graphics::ScopedSaveState saved (g);
            juce::Path clip;
            clip.addRoundedRectangle (body, 2.5f);
            g.reduceClipRegion (clip);
            g.setColour (juce::Colour (0x18000000));
            // Darkens one pixel row in two, starting at y = 2; a cell 31 px high gets 15 lines,
            // the last at 30.
            for (float y = 2.0f; y < h; y += 2.0f)
                g.fillRect (0.0f, y, w, 1.0f);
        }
        g.setColour (lifted (acc, 1.6f).withAlpha ((juce::uint8) 0x8c));
        g.drawLine (3.5f, 2.7f, body.getRight() - 2.0f, 2.7f, 1.1f);
    }
    else if (isMouseOver())
    {
        g.setColour (acc.withAlpha ((juce::uint8) 0x38));
        g.drawRoundedRectangle (body, 2.5f, 0.8f);
    }

    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (2.0f, 2.0f, juce::jmax (0.0f, body.getWidth() - 1.0f), juce::jmax (0.0f, body.getHeight() - 1.0f), 2.5f, 1.0f);
    // Dark text is used on the lit face and light text on the dark one, so the label stays
    // readable in both states.
    g.setColour (selected ? juce::Colour (0xff141008) : vxm::siren::textOnDark().withAlpha ((juce::uint8) 0xbf));
    g.setFont (uiFont (11.0f, juce::Font::bold));
    g.drawText (label, getLocalBounds(), juce::Justification::centred, false);
}
