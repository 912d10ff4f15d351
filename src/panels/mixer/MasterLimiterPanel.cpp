/*
 * Knobs and buttons write straight into the engine's and limiter's shared values, while a timer on
 * the message thread reads the levels back for the meters. Each tick smooths the levels into
 * member fields, reduces them to a snapshot of what would be visible, and asks for a repaint of
 * the left strip when that snapshot differs from the last. Painting works from the same fields
 * through the same helper functions, so a change to how the strip is drawn has to be matched in
 * the snapshot. Values pulled from the engine or set by a mode reach the knobs silently, since a
 * knob's change callback writes to the limiter and clears the lit mode.
 */
#include "panels/mixer/MasterLimiterPanel.h"

#include "look/Contrast.h"
#include "look/HalvaneLookAndFeel.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"
#include "panels/mixer/NumberText.h"

#include <cmath>
#include <limits>
#include <utility>

namespace
{
// The decay factors in timerCallback apply once per tick, so changing this interval also changes
// how fast the meters fall.
constexpr int limiterTimerMs = 33;
// Anything that moves with the levels has to stay left of this x, because the timer repaints no
// further.
constexpr int stripWidth = 148;
// 30 ticks of 33 ms hold a peak for about one second.
constexpr int holdTicks = 30;

juce::Font mono (float size)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), size, juce::Font::bold);
}

float dbOf (float linear)
{
    // log10 of 0 is minus infinity; the floor turns it into -100.
    return juce::jmax (20.0f * std::log10 (linear), -100.0f);
}

// The meter's lit amount for a linear level, in segments.
float litAmount (float level, int n)
{
    // The negated test also catches NaN, which fails any comparison. The threshold is about -88
    // dB, well below the meter's bottom.
    if (! (level >= 0.00004f))
        return 0.0f;
    // The scale spans 54 dB, from -48 to +6. Level 1.0 is 0 dB, so with 40 segments it gives 48 *
    // 40 / 54 = 35.6.
    return (juce::jlimit (-48.0f, 6.0f, dbOf (level)) + 48.0f) * (float) n / 54.0f;
}

int holdIndex (float hold, int n)
{
    // -1 means no mark. A hold between this threshold (-80 dB) and -48 dB still marks the bottom
    // segment.
    if (! (hold > 0.0001f))
        return -1;
    // +6 dB gives exactly n, one past the last segment, hence the upper limit. Level 1.0 with 40
    // segments gives index 35, the topmost of the 36 that litCount reports for it.
    return juce::jlimit (0, n - 1, (int) ((juce::jlimit (-48.0f, 6.0f, dbOf (hold)) + 48.0f) * (float) n / 54.0f));
}

int litCount (float amount, int n)
{
    int lit = 0;
    // Rounds up, so a partly reached segment counts as lit: 35.6 gives 36. drawMeter uses the same
    // strict comparison, which keeps this count equal to what is drawn.
    while (lit < n && amount > (float) lit)
        ++lit;
    return lit;
}

int grLitCount (float level, int n)
{
    return (int) std::nearbyint ((float) n * juce::jlimit (0.0f, 1.0f, level));
}

float grDb (float readout)
{
    // The readout is the fraction of gain taken away: 0.5 leaves half, about -6 dB. A readout of 1
    // stops at -80 dB instead of minus infinity.
    return juce::jmax (20.0f * std::log10 (juce::jmax (0.0001f, 1.0f - readout)), -100.0f);
}

using vxm::look::setNoNotify;
} // namespace

//==============================================================================
MasterLimiterPanel::Knob::Knob()
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow)
{
    setComponentID ("dots");
}

double MasterLimiterPanel::Knob::getValueFromText (const juce::String& text)
{
    // "nan", "inf" or a stray letter would reach the limiter as NaN or as a
    // muting 0: such text changes nothing.
    if (const auto v = vxm::leadingFiniteNumber (text))
        return juce::jlimit (getMinimum(), getMaximum(), *v);
    return getValue();
}

juce::String MasterLimiterPanel::Knob::getTextFromValue (double v)
{
    // Calling an empty std::function throws, so a knob without a format falls back to the slider's
    // own text.
    return format ? format (v) : juce::Slider::getTextFromValue (v);
}

void MasterLimiterPanel::Knob::lookAndFeelChanged()
{
    // The base class builds a new value box here, so the mark has to be set afterwards or it would
    // be lost with the old label.
    juce::Slider::lookAndFeelChanged();
    markValueBox();
}

void MasterLimiterPanel::Knob::markValueBox()
{
    // Slider gives no access to its value box, so it is found among the children by type.
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            label->setComponentID ("valueLabel");
}

//==============================================================================
juce::String MasterLimiterPanel::masterText (double v)
{
    // The knob moves in steps of 0.001, so of its positions just 0 falls below this; the next one
    // reads -60.0 dB.
    if (v < 0.0001)
        return "-inf dB";
    return juce::String (20.0 * std::log10 (v), 1) + " dB";
}

juce::String MasterLimiterPanel::ceilingText (double v)
{
    // The knob's lowest value, 0.5, reads -6.0 dB; the floor keeps the logarithm finite for a
    // value outside the knob's range.
    return juce::String (20.0 * std::log10 (juce::jmax (v, 0.0001)), 1) + " dB";
}

juce::String MasterLimiterPanel::attackText (double v)
{
    return juce::String (v, 1) + " ms";
}

juce::String MasterLimiterPanel::releaseText (double v)
{
    // The cast drops any fraction, which costs nothing for a knob that moves in whole
    // milliseconds.
    return juce::String ((juce::int64) v) + " ms";
}

juce::String MasterLimiterPanel::peakText (float pk)
{
    // Same threshold and NaN handling as litAmount, so the text turns to -inf where the bar is
    // dark.
    if (! (pk >= 0.00004f))
        return "-inf dB";
    return juce::String (20.0f * std::log10 (pk), 1) + " dB";
}

juce::Colour MasterLimiterPanel::peakColour (float pk)
{
    // The limits apply to the unrounded level: a peak of 0.5 is -6.02 dB, so it reads "-6.0 dB"
    // yet is still green. This is why the snapshot keeps the colour beside the rounded number.
    const float db = 20.0f * std::log10 (juce::jmax (pk, 0.00004f));
    if (db >= -0.5f)
        return juce::Colour (0xffff4030);
    if (db >= -6.0f)
        return juce::Colour (0xffeebb44);
    return juce::Colour (vxm::look::palette.green);
}

MasterLimiterPanel::MeterGeometry MasterLimiterPanel::meterGeometry (int H) noexcept
{
    // At a height of 600 the meter runs from y 60 to 564, 504 px, which makes 63 segments of 7 px
    // with a 1 px gap each.
    MeterGeometry m {};
    m.top = 60;
    m.bottom = H - 36;
    m.height = m.bottom - 60;
    int n = juce::jmin (m.height / 8, 96);
    // Also covers a height of zero or less, so n is at least 40 and the divisions by n here and by
    // n - 1 in the drawing code are valid.
    if (n <= 40)
        n = 40;
    m.segments = n;
    m.segmentHeight = juce::jmax ((float) (m.height - n) / (float) n, 1.0f);
    return m;
}

//==============================================================================
MasterLimiterPanel::MasterLimiterPanel (AudioEngine& e)
    : engine (e), limiter (e.limiter)
{
    const auto& palette = vxm::look::palette;

    struct KnobRow
    {
        Knob& knob;
        juce::Label& label;
        const char* caption;
        // value is what the engine holds now, reset is the double-click value, and mid is the
        // value at half travel, with 0 for a linear knob.
        double low, high, step, value, reset, mid;
        int boxW, boxH;
        const char* param;
        const char* tooltip;
        juce::String (*format) (double);
    };
    const KnobRow rows[] {
        { masterSlider, masterLabel, "MASTER", 0.0, 1.0, 0.001, (double) engine.masterVolume.load(), 1.0, 0.0, 100, 20,
          "master_gain",
          "Master output gain applied to the whole mix before the limiter. 0 dB = unity (double-click); this control attenuates only.",
          &masterText },
        { ceilingSlider, ceilingLabel, "CEILING", 0.5, 1.0, 0.001, (double) limiter.ceiling.load(), 0.977, 0.0, 80, 18,
          "limiter_ceiling",
          "Output ceiling - the highest peak level the limiter lets through. 1.0 = 0 dBFS (full scale); lower leaves headroom.",
          &ceilingText },
        { attackSlider, attackLabel, "ATTACK", 0.1, 50.0, 0.1, (double) limiter.attackMs.load(), 1.0, 2.0, 80, 18,
          "limiter_attack",
          "Limiter attack (0.1-50 ms) - how quickly it clamps a peak. Shorter catches transients harder but can dull punch.",
          &attackText },
        { releaseSlider, releaseLabel, "RELEASE", 10.0, 1000.0, 1.0, (double) limiter.releaseMs.load(), 100.0, 100.0, 80,
          18, "limiter_release",
          "Limiter release (10-1000 ms) - how quickly gain recovers after a peak. Longer is smoother but can pump.",
          &releaseText },
    };
    for (const auto& r : rows)
    {
        auto& k = r.knob;
        // Set before the value, so that texts made from here on use this knob's format.
        k.format = r.format;
        k.setRange (r.low, r.high, r.step);
        // The skew is worked out from the current range, so it must follow setRange. RELEASE then
        // has 100 ms at half travel, where a linear knob would have 505.
        if (r.mid > 0.0)
            k.setSkewFactorFromMidPoint (r.mid);
        k.setDoubleClickReturnValue (true, r.reset);
        k.setTextBoxStyle (juce::Slider::TextBoxBelow, false, r.boxW, r.boxH);
        k.setTextBoxIsEditable (true);
        k.setColour (juce::Slider::thumbColourId, juce::Colour (palette.knobRing));
        k.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (palette.knobRing));
        k.setColour (juce::Slider::textBoxTextColourId, juce::Colour (palette.text));
        k.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        k.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
        // A NaN or infinite engine value shows as the reset value. The change callbacks are
        // attached after this loop, so building the panel writes nothing back to the engine.
        k.setValue (std::isfinite (r.value) ? r.value : r.reset, juce::dontSendNotification);
        k.setTooltip (r.tooltip);
        // The knob and its caption carry the same key.
        k.getProperties().set ("midiParam", r.param);
        k.markValueBox();
        // setValue leaves the text alone when the value has not changed, so the box is rewritten
        // here with the new format in any case.
        k.updateText();
        addAndMakeVisible (k);

        r.label.setText (r.caption, juce::dontSendNotification);
        r.label.setFont (sans (11.0f, juce::Font::bold));
        r.label.setJustificationType (juce::Justification::centred);
        r.label.setColour (juce::Label::textColourId, juce::Colour (palette.text));
        // On the panel: the theme in use when drawn, should it change while the drawer is kept.
        r.label.getProperties().set (HalvaneLookAndFeel::onPanelProperty, true);
        r.label.getProperties().set ("midiParam", r.param);
        // Clicks on the caption fall through to the panel beneath.
        r.label.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (r.label);
    }

    // Master volume is not part of a mode, so unlike the three callbacks below this one leaves the
    // mode buttons alone.
    masterSlider.onValueChange = [this]
    {
        engine.masterVolume.store (juce::jlimit (0.0f, 1.0f, (float) masterSlider.getValue()));
    };
    // Moving this knob by hand departs from the mode's values, so no mode may stay lit. The same
    // goes for attack and release.
    ceilingSlider.onValueChange = [this]
    {
        limiter.ceiling.store (juce::jlimit (0.5f, 1.0f, (float) ceilingSlider.getValue()));
        modesOff();
    };
    attackSlider.onValueChange = [this]
    {
        limiter.setAttackMs ((float) attackSlider.getValue());
        modesOff();
    };
    releaseSlider.onValueChange = [this]
    {
        writeRelease ((float) releaseSlider.getValue());
        modesOff();
    };

    struct ButtonRow
    {
        juce::TextButton& button;
        const char* id;
        const char* param;
        const char* tooltip;
    };
    // RESET has no id and therefore does not toggle: it acts once per press and never stays lit.
    const ButtonRow buttons[] {
        { resetButton, nullptr, nullptr, "Reset ceiling, attack and release to their default values." },
        { limiterButton, "lim_enable", "limiter_on", "Turn the limiter on or off" },
        { softButton, "lim_soft", "limiter_soft", "Transparent/musical - gentle limiting" },
        { mediumButton, "lim_medium", "limiter_medium", "Balanced - standard limiting" },
        { hardButton, "lim_hard", "limiter_hard", "Loud/aggressive - maximum loudness" },
    };
    for (const auto& b : buttons)
    {
        b.button.setTriggeredOnMouseDown (true);
        b.button.setWantsKeyboardFocus (false);
        b.button.setMouseClickGrabsKeyboardFocus (false);
        b.button.setTooltip (b.tooltip);
        if (b.id != nullptr)
        {
            b.button.setComponentID (b.id);
            // The button flips its state before onClick runs, so the handlers below read the new
            // state, and modeClicked depends on that order.
            b.button.setClickingTogglesState (true);
        }
        if (b.param != nullptr)
            b.button.getProperties().set ("midiParam", b.param);
        addAndMakeVisible (b.button);
    }
    resetButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0c0c0a));
    resetButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffdcdad0));

    limiterButton.setToggleState (limiter.enabled.load(), juce::dontSendNotification);
    // Lights a mode at once if the limiter already runs with its values.
    showModeInForce();
    limiterButton.onClick = [this] { limiter.enabled.store (limiterButton.getToggleState()); };
    softButton.onClick = [this] { modeClicked (softButton, softMode); };
    mediumButton.onClick = [this] { modeClicked (mediumButton, mediumMode); };
    hardButton.onClick = [this] { modeClicked (hardButton, hardMode); };
    resetButton.onClick = [this]
    {
        // The notifications reach the knobs' callbacks later on the message thread, and those
        // write the limiter. A knob already at its reset value sends none. Master volume and the
        // limiter switch are left as they are.
        ceilingSlider.setValue (resetValues.ceiling, juce::sendNotificationAsync);
        attackSlider.setValue (resetValues.attackMs, juce::sendNotificationAsync);
        releaseSlider.setValue (resetValues.releaseMs, juce::sendNotificationAsync);
        modesOff();
    };

    setWantsKeyboardFocus (false);
    // Calls resized, so the layout exists before the first tick or paint.
    setSize (480, 600);
    startTimer (limiterTimerMs);
}

MasterLimiterPanel::~MasterLimiterPanel()
{
    // No tick may arrive while the members are being destroyed.
    stopTimer();
}

void MasterLimiterPanel::writeRelease (float ms)
{
    // The one route for release times, shared by the knob and the modes.
    limiter.setReleaseMs (ms);
}

void MasterLimiterPanel::modesOff()
{
    for (auto* b : { &softButton, &mediumButton, &hardButton })
        setNoNotify (*b, false);
}

void MasterLimiterPanel::showModeInForce()
{
    // Exact float equality: a mode's values come back from a session file
    // bit for bit, and anything else is not that mode.
    const float ceiling = limiter.ceiling.load(), attack = limiter.attackMs.load(), release = limiter.releaseMs.load();
    const std::pair<juce::TextButton*, const Mode*> modes[] { { &softButton, &softMode },
                                                              { &mediumButton, &mediumMode },
                                                              { &hardButton, &hardMode } };
    // The three ceilings differ, so at most one mode can match. A NaN in the limiter equals
    // nothing and leaves all three dark.
    for (const auto& [button, mode] : modes)
        setNoNotify (*button, ceiling == mode->ceiling && attack == mode->attackMs && release == mode->releaseMs);
}

void MasterLimiterPanel::modeClicked (juce::TextButton& clicked, const Mode& mode)
{
    // A lit mode stays lit and is not applied again.
    if (! clicked.getToggleState())
    {
        clicked.setToggleState (true, juce::dontSendNotification);
        return;
    }
    for (auto* b : { &softButton, &mediumButton, &hardButton })
        if (b != &clicked)
            setNoNotify (*b, false);

    // Silent on purpose: a notification would run the knob's callback, whose modesOff would clear
    // the mode just lit.
    ceilingSlider.setValue (mode.ceiling, juce::dontSendNotification);
    attackSlider.setValue (mode.attackMs, juce::dontSendNotification);
    releaseSlider.setValue (mode.releaseMs, juce::dontSendNotification);

    // With the knobs silent, the limiter has to be written here. It gets the mode's own floats
    // rather than knob values rounded to a step, which the exact comparison in showModeInForce
    // relies on.
    limiter.ceiling.store (mode.ceiling);
    limiter.setAttackMs (mode.attackMs);
    writeRelease (mode.releaseMs);
}

void MasterLimiterPanel::refreshFromEngine()
{
    // A non-finite engine value is replaced on the knob alone; the engine keeps what it has. Since
    // the knobs are set silently, reading the state back cannot write to the engine or clear a
    // mode.
    auto finiteOr = [] (float v, double fallback) { return std::isfinite (v) ? (double) v : fallback; };
    masterSlider.setValue (finiteOr (engine.masterVolume.load(), 1.0), juce::dontSendNotification);
    ceilingSlider.setValue (finiteOr (limiter.ceiling.load(), resetValues.ceiling), juce::dontSendNotification);
    attackSlider.setValue (finiteOr (limiter.attackMs.load(), resetValues.attackMs), juce::dontSendNotification);
    releaseSlider.setValue (finiteOr (limiter.releaseMs.load(), resetValues.releaseMs), juce::dontSendNotification);
    setNoNotify (limiterButton, limiter.enabled.load());
    if (limiterButton.getButtonText() != "LIMITER")
    {
        limiterButton.setButtonText ("LIMITER");
        limiterButton.repaint();
    }
    showModeInForce();
}

//==============================================================================
void MasterLimiterPanel::timerCallback()
{
    // Infinity has to be stopped here: multiplied by 0.85 it stays infinite, and the meter would
    // never fall again.
    auto finite = [] (float v) { return std::isfinite (v) ? juce::jmax (0.0f, v) : 0.0f; };
    const float peakL = finite (engine.outputLevelLeft.load()), peakR = finite (engine.outputLevelRight.load());
    // A rise shows at once, while a fall loses 15 % per tick, about 1.4 dB: 1.0 goes to 0.85, then
    // 0.72, then 0.61.
    outLevelLeft = juce::jmax (outLevelLeft * 0.85f, peakL);
    outLevelRight = juce::jmax (outLevelRight * 0.85f, peakR);

    // The hold follows the smoothed level of each side.
    auto hold = [] (float level, float& value, int& ticks)
    {
        // An equal level also restarts the hold, so a steady tone keeps its mark in place.
        if (level >= value)
        {
            value = level;
            ticks = holdTicks;
        }
        else
        {
            // The count starts at 30, so the mark stands still for 29 ticks and from the 30th
            // sinks by 5 % a tick, about 0.45 dB, until the level meets it again.
            const int before = ticks--;
            if (before <= 1)
                value *= 0.95f;
        }
    };
    hold (outLevelLeft, outHoldLeft, outHoldTicksLeft);
    hold (outLevelRight, outHoldRight, outHoldTicksRight);

    const float g = finite (limiter.gainReduction.load());
    // The bar is full at 18 dB of reduction. A g of 0.5 is -6.02 dB, and divided by -18 that gives
    // 0.33, or 21 of 63 segments.
    const float grFrac = juce::jlimit (0.0f, 1.0f, 20.0f * std::log10 (juce::jmax (0.0001f, 1.0f - g)) / -18.0f);
    // The bar decays as a fraction of its dB scale and the number as a linear gain fraction, each
    // at its own rate, so the two do not fall in step.
    grMeterLevel = juce::jmax (grMeterLevel * 0.9f, grFrac);
    grReadout = juce::jmax (grReadout * 0.92f, g);

    // Only the meter strip moves, and only when what it shows changed.
    const auto now = shownNow();
    // Changes too small to move a segment or a tenth of a dB cost no repaint. The starting hold
    // index of -2 is one that holdIndex cannot return, so the first tick repaints.
    if (now != shown)
    {
        shown = now;
        ++meterRepaints;
        repaint (0, 0, stripWidth, getHeight());
    }
}

MasterLimiterPanel::Shown MasterLimiterPanel::shownNow() const
{
    // Uses the same height and helpers as paint. A level-dependent item added to the strip needs a
    // field in Shown, or it would go stale on screen.
    const auto m = meterGeometry (getHeight());
    const int n = m.segments;
    Shown s;
    s.litLeft = litCount (litAmount (outLevelLeft, n), n);
    s.litRight = litCount (litAmount (outLevelRight, n), n);
    s.holdLeft = holdIndex (outHoldLeft, n);
    s.holdRight = holdIndex (outHoldRight, n);
    s.grLit = grLitCount (grMeterLevel, n);
    const float pk = juce::jmax (outHoldLeft, outHoldRight);
    // Silence gets a value no real level can produce. Otherwise 200 * log10 gives tenths of a dB:
    // 0.5 becomes -60.
    s.peakTenths = pk < 0.00004f ? std::numeric_limits<int>::min() : juce::roundToInt (200.0f * std::log10 (pk));
    s.peakColour = peakColour (pk).getARGB();
    // The threshold must equal the one paint uses for its "0.0 dB" text.
    s.grTenths = grReadout < 0.0008f ? 0 : juce::roundToInt (10.0f * grDb (grReadout));
    return s;
}

//==============================================================================
void MasterLimiterPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    limiterButton.setBounds (156, 28, 110, 30);
    resetButton.setBounds (W - 78, 28, 64, 30);

    // The three modes share the width right of the strip with 8 px gaps: at 480 wide, c is 98 and
    // they start at 156, 262 and 368, ending 14 px from the edge.
    const int c = (W - 186) / 3;
    softButton.setBounds (156, 76, juce::jmax (c, 0), 30);
    mediumButton.setBounds (164 + c, 76, juce::jmax (c, 0), 30);
    hardButton.setBounds (172 + 2 * c, 76, juce::jmax (c, 0), 30);

    // d is a column's width, e centres the 64 px knob in it, f is the width of the value screen
    // and g centres that: 103, 19, 72 and 15 at a panel width of 480.
    const int d = (W - 170) / 3, e = (d - 64) / 2, f = juce::jmin (d, 82) - 10, g = (d - f) / 2;
    juce::Label* labels[] { &ceilingLabel, &attackLabel, &releaseLabel };
    Knob* knobs[] { &ceilingSlider, &attackSlider, &releaseSlider };
    juce::Rectangle<int>* screens[] { &ceilingScreen, &attackScreen, &releaseScreen };
    for (int k = 0; k < 3; ++k)
    {
        labels[k]->setBounds (156 + k * d, 132, juce::jmax (d, 0), 14);
        knobs[k]->setBounds (156 + k * d + e, 148, 64, 78);
        *screens[k] = juce::Rectangle<int> (156 + k * d + g, 208, juce::jmax (f, 0), 18);
    }

    // A height below 412 is laid out as 412. K is the knob's diameter and T the shift that centres
    // the master group: at 600 they are 169 and 65.
    const int Hp = juce::jmax (H, 412);
    const int K = juce::jlimit (108, 169, Hp - 326);
    const int T = juce::jmax ((Hp - K - 300) / 2, 0);
    masterLabel.setBounds (156, T + 236, juce::jmax (W - 170, 0), 16);
    masterSlider.setBounds (156 + (W - 170 - K) / 2, T + 254, K, K + 20);
    masterKnobArea = masterSlider.getBounds();
    // Midway between the small knobs' bottom at 226 and the master caption's top at T + 236.
    dividerY = (T + 462) / 2;
}

void MasterLimiterPanel::drawMeter (juce::Graphics& g, int x, float level, float hold, const MeterGeometry& m) const
{
    const int n = m.segments;
    const float s = m.segmentHeight, B = (float) m.bottom;
    g.setColour (juce::Colour (0xff020604));
    g.fillRoundedRectangle ((float) x, 60.0f, 24.0f, (float) m.height, 2.0f);

    // Segments are stacked upwards from the bottom, each taking its height plus a 1 px gap.
    const float lit = litAmount (level, n);
    for (int i = 0; i < n; ++i)
    {
        const juce::Rectangle<float> r ((float) x + 1.0f, B - (float) (i + 1) * (s + 1.0f), 22.0f, s);
        const float f = (float) i / (float) (n - 1);
        // Colours go by position, not by dB. With 63 segments, level 1.0 lights indices 0 to 55
        // and tops out in the second highest band; the highest starts at index 59, about +2.6 dB.
        const juce::uint32 c = f > 0.95f ? 0xffdd3030 : f > 0.88f ? 0xffd06028 : f > 0.72f ? 0xffcc9020 : 0xff3cb43c;
        if (lit > (float) i)
        {
            drawPillButton (g, juce::Colour (c), r);
        }
        else
        {
            g.setColour (juce::Colour (0xff12100b));
            g.fillRect (r);
        }
    }

    const int k = holdIndex (hold, n);
    if (k >= 0)
    {
        const float f = (float) k / (float) (n - 1);
        // Each choice has the same alpha; the theme's green brings its own, so that byte is
        // replaced.
        g.setColour (f > 0.95f ? juce::Colour (0xd9cc2020)
                               : f > 0.72f ? juce::Colour (0xd9eebb44)
                                           : juce::Colour ((vxm::look::palette.green & 0x00ffffffu) | 0xd9000000u));
        g.fillRect (juce::Rectangle<float> ((float) x + 1.0f, B - (float) (k + 1) * (s + 1.0f), 22.0f, s));
    }
}

void MasterLimiterPanel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    // Nothing to draw, and the geometry below needs a real size.
    if (W <= 0 || H <= 0)
        return;
    const auto& palette = vxm::look::palette;
    const auto panel = juce::Colour (palette.panel);

    g.fillAll (panel);
    const auto strip = juce::Colour::fromRGBA ((juce::uint8) (panel.getRed() * 2 / 3), (juce::uint8) (panel.getGreen() * 2 / 3),
                                               (juce::uint8) (panel.getBlue() * 2 / 3), panel.getAlpha());
    g.setColour (strip);
    g.fillRect (0, 0, stripWidth, H);
    g.setColour (juce::Colour (0xff3a3228));
    g.fillRect (stripWidth, 0, 1, H);
    // Zero until resized has run.
    if (dividerY > 0)
    {
        g.setColour (juce::Colour (0xff7b766f));
        g.fillRect (160, dividerY, W - 174, 1);
    }

    // Child components paint after their parent, so the knobs' transparent text boxes show these
    // screens behind their values.
    for (const auto* screen : { &ceilingScreen, &attackScreen, &releaseScreen })
        if (! screen->isEmpty())
            drawPanelBackground (g, screen->toFloat(), 0.08f * (float) screen->getWidth(), 1.5f);
    if (! masterKnobArea.isEmpty())
    {
        const auto& k = masterKnobArea;
        // The screen covers the lowest 20 px of the knob's bounds, the height of its text box, and
        // is at most 110 px wide.
        const int m = juce::jmin (k.getWidth(), 110);
        const juce::Rectangle<float> r ((float) (k.getX() + k.getWidth() / 2 - m / 2), (float) (k.getBottom() - 20),
                                        (float) m, 20.0f);
        drawPanelBackground (g, r, 0.06f * (float) m, 1.5f);
    }

    const auto m = meterGeometry (H);
    // At a height of 96 or less there is no room for the meters, and the scale and readouts are
    // left out with them.
    if (m.height <= 0)
        return;
    drawMeter (g, 18, outLevelLeft, outHoldLeft, m);
    drawMeter (g, 71, outLevelRight, outHoldRight, m);

    const int n = m.segments;
    const float s = m.segmentHeight, B = (float) m.bottom;
    g.setColour (juce::Colour (0xff020604));
    g.fillRoundedRectangle (107.0f, 60.0f, 20.0f, (float) m.height, 2.0f);
    const int L = grLitCount (grMeterLevel, n);
    // Reduction grows downwards from the top, opposite to the level meters. Colours change at
    // about 8 and 14 dB on the 18 dB scale.
    for (int i = 0; i < n; ++i)
    {
        const float f = (float) i / (float) (n - 1);
        g.setColour (i < L ? juce::Colour (f < 0.45f ? 0xffbb8010 : f < 0.78f ? 0xffcc5818 : 0xffcc2020)
                           : juce::Colour (0xff0e1208));
        g.fillRect (juce::Rectangle<float> (108.0f, 60.0f + (float) i * (s + 1.0f), 18.0f, s));
    }

    // Scale and headings sit on the strip, whose shade follows the theme.
    using namespace vxm::look;
    const auto scaleInk = readableOn (juce::Colour (0xd1aaaaaa), strip, captionContrast, juce::Colour (palette.text));
    const auto tickInk = readableOn (juce::Colour (0x8cbbbbbb), strip, 1.5, juce::Colour (palette.text));
    const auto headingInk = readableOn (juce::Colours::white, strip, captionContrast, juce::Colour (palette.text));
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 8.0f, juce::Font::bold));
    for (int dB : { 0, -6, -12, -18, -24, -36, -48 })
    {
        // Uses litAmount's mapping of 54 dB onto n segments, so a change of range has to be made
        // in both places. At a height of 600 the 0 dB mark lands at y 112 and the -48 mark in the
        // bottom segment.
        const float yc = B - (s + 1.0f) * (float) (dB + 48) * (float) n / 54.0f - s / 2.0f;
        g.setColour (tickInk);
        g.fillRect (43.0f, (float) (int) yc, 2.5f, 1.0f);
        g.fillRect (68.5f, (float) (int) yc, 2.5f, 1.0f);
        g.setColour (scaleInk);
        g.drawText (juce::String (dB), juce::Rectangle<int> (40, (int) yc - 5, 34, 11), juce::Justification::centred, false);
    }

    g.setColour (headingInk);
    g.setFont (sans (10.0f, juce::Font::bold));
    g.drawText ("L", juce::Rectangle<int> (16, 44, 28, 14), juce::Justification::centred, false);
    g.drawText ("R", juce::Rectangle<int> (69, 44, 28, 14), juce::Justification::centred, false);
    g.drawText ("GR", juce::Rectangle<int> (105, 44, 24, 14), juce::Justification::centred, false);

    drawPanelBackground (g, { 16.0f, 6.0f, 81.0f, 16.0f }, 4.05f, 1.5f);
    // The louder side's hold supplies both number and colour, just as in shownNow.
    const float pk = juce::jmax (outHoldLeft, outHoldRight);
    g.setFont (mono (11.0f));
    g.setColour (peakColour (pk));
    g.drawText (peakText (pk), juce::Rectangle<int> (16, 6, 81, 16), juce::Justification::centred, false);

    // Ends at x 145, still inside the strip that the timer repaints.
    drawPanelBackground (g, { 89.0f, B + 4.0f, 56.0f, 16.0f }, 3.36f, 1.5f);
    g.setColour (juce::Colour (0xffe0a030));
    const auto grText = grReadout < 0.0008f ? juce::String ("0.0 dB") : juce::String (grDb (grReadout), 1) + " dB";
    g.drawText (grText, juce::Rectangle<int> (89, (int) (B + 4.0f), 56, 16), juce::Justification::centred, false);
}
