/*
 * Builds a knob out of a slider, a title and a value label, and keeps the label's text in step
 * with the slider. A drag runs onValueChange, which rewrites the label; an edit goes through
 * parseEdit, is limited to the slider's range and set on the slider, and the label is then written
 * back from there. The slider is thus the one holder of the value, and text that gives no number
 * is simply replaced. The layout depends on the width of the label's text, so an edit also runs
 * resized.
 */
#include "look/KnobComponent.h"

#include "look/HalvaneLookAndFeel.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"

#include <cmath>

namespace
{
juce::Font valueFont()
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::bold);
}

bool isDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

// The decimal number a text starts with (after white space): sign, digits,
// fraction and exponent. Words such as "inf" or "nan" are not numbers here.
juce::String leadingNumber (const juce::String& text)
{
    const auto s = text.trimStart();
    int i = 0;
    const int n = s.length();
    const auto digitsFrom = [&s, n] (int from)
    {
        while (from < n && isDigit (s[from]))
            ++from;
        return from;
    };

    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    const int intStart = i;
    i = digitsFrom (i);
    bool anyDigit = i > intStart;

    if (i < n && s[i] == '.')
    {
        // Digits on either side of the point will do: "5." and ".5" both pass, while a lone "."
        // gives an empty string.
        const int fracEnd = digitsFrom (i + 1);
        anyDigit = anyDigit || fracEnd > i + 1;
        i = fracEnd;
    }

    if (! anyDigit)
        return {};

    // An exponent counts only when digits follow it: "2e3" is taken whole, but "2e" ends at "2".
    if (i < n && (s[i] == 'e' || s[i] == 'E'))
    {
        int j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-'))
            ++j;
        const int expEnd = digitsFrom (j);
        if (expEnd > j)
            i = expEnd;
    }

    return s.substring (0, i);
}
} // namespace

//==============================================================================
KnobComponent::KnobComponent (const juce::String& title, double minimum, double maximum, double defaultValue,
                              const juce::String& unit)
    : suffix (unit)
{
    const auto& palette = vxm::look::palette;

    addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Interval 0 means no snapping to steps. The range has to be set before the value, because
    // setValue limits to the range in force.
    slider.setRange (minimum, maximum, 0.0);
    slider.setValue (defaultValue, juce::dontSendNotification);
    slider.setDoubleClickReturnValue (true, defaultValue);

    addAndMakeVisible (titleLabel);
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (palette.text).withAlpha ((juce::uint8) 0xd9));
    titleLabel.setFont (juce::Font (uiTypefaceName(), 10.0f, juce::Font::bold));
    titleLabel.getProperties().set (HalvaneLookAndFeel::onPanelProperty, true);

    addAndMakeVisible (valueLabel);
    valueLabel.setComponentID ("valueLabel");
    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setColour (juce::Label::textColourId, juce::Colour (palette.text));
    valueLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    valueLabel.setFont (valueFont());
    // A double click opens the editor, and losing the focus keeps the edit instead of discarding
    // it.
    valueLabel.setEditable (false, true, false);

    valueLabel.onEditorShow = [this] { editorShown(); };
    valueLabel.onTextChange = [this] { valueEdited(); };
    // Whatever happened in the editor, the label ends on the slider's value.
    valueLabel.onEditorHide = [this] { updateValueLabel(); };
    slider.onValueChange = [this] { updateValueLabel(); };

    updateValueLabel();
}

KnobComponent::~KnobComponent() = default;

//==============================================================================
juce::String KnobComponent::formatValue (double v, const juce::String& unit)
{
    juce::String text;
    // The magnitude picks the form, so negative values follow the same steps: 1234 reads "1.2k",
    // 12.9 is cut to "12" and 0.5 reads "0.50".
    if (std::abs (v) >= 1000.0)
        text = juce::String (v / 1000.0, 1) + "k";
    else if (std::abs (v) >= 10.0)
        text = juce::String ((int) v);
    else
        text = juce::String (v, 2);

    if (unit.isNotEmpty())
        text << " " << unit;
    return text;
}

std::optional<double> KnobComponent::parseEdit (const juce::String& text)
{
    const auto number = leadingNumber (text);
    const auto x = number.isEmpty() ? 0.0 : number.getDoubleValue();

    // A 0.0 here may also mean that no number was found, so zero is accepted only from a text made
    // of 0 and . alone: "0.00" sets 0, while "abc" leaves the value as it is.
    if (x != 0.0)
        return x;
    if (text.containsOnly ("0."))
        return 0.0;
    return std::nullopt;
}

void KnobComponent::updateValueLabel()
{
    const auto v = slider.getValue();
    // Sent without notification, because onTextChange leads to valueEdited, which calls this
    // method again.
    valueLabel.setText (formatter ? formatter (v) : formatValue (v, suffix), juce::dontSendNotification);
}

void KnobComponent::editorShown()
{
    auto* editor = valueLabel.getCurrentTextEditor();
    if (editor == nullptr)
        return;

    editor->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff020604));
    editor->setColour (juce::TextEditor::textColourId, juce::Colour (0xffff9800));
    editor->setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff3a2d14));
    // The editor starts from the plain number, not from the label's text: parseEdit would read a
    // shown "1.2k" as 1.2.
    editor->setText (juce::String (slider.getValue(), 4), false);
    editor->selectAll();
}

void KnobComponent::valueEdited()
{
    // The synchronous notification runs onValueChange before setValue returns, so a handler's work
    // is done by the time the label is rewritten below.
    if (const auto x = parseEdit (valueLabel.getText()))
        slider.setValue (juce::jlimit (slider.getMinimum(), slider.getMaximum(), *x), juce::sendNotificationSync);

    updateValueLabel();
    resized();
    repaint();
}

//==============================================================================
void KnobComponent::applyDotsStyle (juce::Colour thumb)
{
    slider.setComponentID ("dots");
    // The colour is copied at the call, so a later change of palette reaches the slider only
    // through another call.
    slider.setColour (juce::Slider::thumbColourId,
                      thumb.getARGB() == 0 ? juce::Colour (vxm::look::palette.knobRing) : thumb);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe8dcc8));
    valueLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe8dcc8));
    repaint();
}

// A dimmed knob's title and read-out fade, but no further than they still read.
constexpr float dimmedLabelAlpha = 0.62f;

void KnobComponent::setDimmed (bool active)
{
    // The fade is carried by the labels and the ring's flag; a component alpha below 1 would
    // multiply with it.
    if (getAlpha() < 1.0f)
        setAlpha (1.0f);

    // Owners call this on every tick: a knob already so is not drawn again.
    const float labelAlpha = active ? 1.0f : dimmedLabelAlpha;
    // Void until the first call. Read as a bool it would pass for "not dimmed", so the test below
    // checks isVoid first and lets that call write the property.
    const auto& shown = slider.getProperties()["ringDimmed"];
    // (alpha is kept in steps of 1/255)
    const auto near = [labelAlpha] (float a) { return std::abs (a - labelAlpha) < 0.01f; };
    if (! shown.isVoid() && (bool) shown == ! active && near (titleLabel.getAlpha()) && near (valueLabel.getAlpha()))
        return;

    slider.getProperties().set ("ringDimmed", ! active);
    titleLabel.setAlpha (labelAlpha);
    valueLabel.setAlpha (labelAlpha);
    slider.repaint();
    repaint();
}

//==============================================================================
void KnobComponent::resized()
{
    // Shares out the height, with r as what is left. For 60 x 80 with the title below: the title
    // takes 13 (y 67 to 80), the value 15 (y 52 to 67), a gap 2, and the slider gets a 50 pixel
    // square at y 0.
    const int w = getWidth(), h = getHeight();
    if (w < 8 || h < 8)
        return;

    const int t = juce::jmin (13, h);
    int r = h - t;
    int y0 = 0;

    if (! titleOnTop)
    {
        titleLabel.setBounds (0, h - t, w, t);
    }
    else
    {
        titleLabel.setBounds (0, 0, w, t);
        // With the title on top everything else moves down by 17: in the same 60 x 80 the slider
        // is 46 wide at y 17 and the value sits at y 65.
        const int gap = juce::jmin (4, r);
        y0 = t + gap;
        r -= gap;
    }

    const int vh = juce::jmin (15, r);
    r -= vh;

    const auto text = valueLabel.getText();
    int vw;
    if (text.isEmpty())
    {
        vw = juce::jmin (w, 50);
    }
    else
    {
        // The 18 is room beside the text. The label is as wide as its text needs, up to the knob's
        // full width.
        const int n = (int) std::ceil (valueFont().getStringWidthFloat (text)) + 18;
        vw = n > 19 ? juce::jmin (w, n) : 20;
    }
    valueLabel.setBounds ((w - vw) / 2, y0 + r, vw, 15);

    r -= juce::jmin (2, r);
    // Space beyond 72 is left empty around the slider, which stays centred: 100 x 100 left over
    // puts it 14 in from each side.
    const int s = juce::jlimit (8, 72, juce::jmin (r, w));
    slider.setBounds ((w - s) / 2, y0 + (r - s) / 2, s, s);
}

void KnobComponent::paint (juce::Graphics& g)
{
    if (! valueLabel.isVisible() || valueLabel.getWidth() <= 0)
        return;

    const auto area = valueLabel.getBounds().toFloat();
    // Children paint over their parent, and the label's own background is transparent, so this
    // panel shows behind the text.
    drawPanelBackground (g, area, 0.08f * area.getWidth(), 1.5f);
}

//==============================================================================
std::unique_ptr<KnobComponent> makeKnobWithTitle (const char* title, double minimum, double maximum, double defaultValue)
{
    return std::make_unique<KnobComponent> (title, minimum, maximum, defaultValue, juce::String());
}

std::unique_ptr<KnobComponent> makeKnobUntitled (double minimum, double maximum, float defaultValue)
{
    // Widening keeps the float's error: 0.58f arrives as about 0.57999998, which percentText
    // rounds away before it truncates.
    return std::make_unique<KnobComponent> (juce::String(), minimum, maximum, (double) defaultValue, juce::String());
}
