#include "look/LookTestSupport.h"

#include "look/KnobComponent.h"

#include <cmath>

using KnobText = vxm::test::LookTest;
using KnobEdit = vxm::test::LookTest;
using KnobLayout = vxm::test::LookTest;
using KnobStyle = vxm::test::LookTest;

namespace
{
// Types into the value label's editor as a performer would and closes it.
void typeIntoValue (KnobComponent& knob, const juce::String& text, bool escape = false)
{
    knob.valueLabel.showEditor();
    auto* editor = knob.valueLabel.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText (text, false);
    knob.valueLabel.hideEditor (escape);
}
} // namespace

TEST_F (KnobText, ValueTexts)
{
    struct Case { double value; const char* suffix; const char* text; };
    const Case cases[] {
        { 1234.5, "Hz", "1.2k Hz" }, { -1234.0, "", "-1.2k" }, { 1000.0, "", "1.0k" }, { 1500.0, "", "1.5k" },
        { 999.99, "", "999" },       { 10.0, "", "10" },       { 99.9, "", "99" },     { -15.7, "", "-15" },
        { 9.999, "", "10.00" },      { 2.0, "", "2.00" },      { 0.0, "", "0.00" },    { -0.5, "", "-0.50" },
        { 350.0, "ms", "350 ms" },
    };

    for (const auto& c : cases)
    {
        KnobComponent knob ("T", -5000.0, 5000.0, c.value, c.suffix);
        EXPECT_EQ (knob.valueLabel.getText(), juce::String (c.text)) << c.value;

        // A value set later without notification shows once the panel asks.
        KnobComponent later ("T", -5000.0, 5000.0, 0.0, c.suffix);
        later.slider.setValue (c.value, juce::dontSendNotification);
        later.updateValueLabel();
        EXPECT_EQ (later.valueLabel.getText(), juce::String (c.text)) << c.value;
    }

    // A formatter alone makes the text, without the suffix.
    KnobComponent knob ("T", 0.0, 1.0, 0.25, "dB");
    knob.formatter = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + "%"; };
    knob.updateValueLabel();
    EXPECT_EQ (knob.valueLabel.getText(), "25%");

    // The knob keeps its own text up to date when its value moves.
    knob.formatter = nullptr;
    knob.slider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (knob.valueLabel.getText(), "0.50 dB");
}

TEST_F (KnobEdit, TypedValues)
{
    struct Case { double minimum, maximum, start; const char* typed; double expected; };
    const Case cases[] {
        { 0.0, 2000.0, 100.0, "5000", 2000.0 },   // limited to the range
        { 0.0, 1.0, 0.5, "-3", 0.0 },
        { 0.0, 100.0, 50.0, "abc", 50.0 },        // not a number: unchanged
        { 0.0, 100.0, 50.0, "0", 0.0 },
        { 10.0, 100.0, 50.0, "0", 10.0 },         // zero below the range gives the minimum
        { 0.0, 100.0, 50.0, "", 0.0 },            // a cleared field means zero
        { 0.0, 100.0, 50.0, "0.00", 0.0 },
        { 0.0, 100.0, 50.0, "0 ms", 50.0 },       // a zero with a unit is not taken
        { 0.0, 2000.0, 100.0, "1.2k", 1.2 },      // the number before any unit
        { 0.0, 2000.0, 100.0, "  350 ms", 350.0 },
        { -10.0, 10.0, 0.0, "-2.5e0dB", -2.5 },
        { 0.0, 100.0, 50.0, "nan", 50.0 },        // words are never numbers
        { 0.0, 100.0, 50.0, "inf", 50.0 },
        { 0.0, 100.0, 50.0, "-infinity", 50.0 },
        { 0.0, 100.0, 50.0, "1e999", 100.0 },     // too large still means the top
        { 0.0, 100.0, 50.0, ".", 0.0 },
    };

    for (const auto& c : cases)
    {
        KnobComponent knob ("T", c.minimum, c.maximum, c.start, "ms");
        knob.setSize (80, 90);
        int handled = 0;
        knob.slider.onValueChange = [&knob, &handled]
        {
            ++handled;
            knob.updateValueLabel();
        };

        typeIntoValue (knob, c.typed);
        EXPECT_DOUBLE_EQ (knob.slider.getValue(), c.expected) << c.typed;
        EXPECT_EQ (handled, c.expected != c.start ? 1 : 0) << c.typed;
        // The label always ends on the formatted value, never the typed text.
        EXPECT_EQ (knob.valueLabel.getText(), KnobComponent::formatValue (c.expected, "ms")) << c.typed;
        EXPECT_TRUE (std::isfinite (knob.slider.getValue())) << c.typed;
    }
}

TEST_F (KnobEdit, EditorLookAndEscape)
{
    KnobComponent knob ("TIME", 0.0, 2000.0, 350.0, "ms");
    knob.setSize (80, 90);
    knob.valueLabel.showEditor();
    auto* editor = knob.valueLabel.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getText(), "350.0000");
    EXPECT_EQ (editor->getHighlightedText(), "350.0000");
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff020604));
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colour (0xffff9800));
    EXPECT_EQ (editor->findColour (juce::TextEditor::outlineColourId), juce::Colour (0xff3a2d14));

    // Escape leaves the value and the text as they were.
    editor->setText ("1500", false);
    knob.valueLabel.hideEditor (true);
    EXPECT_EQ (knob.slider.getValue(), 350.0);
    EXPECT_EQ (knob.valueLabel.getText(), "350 ms");

    // Only a double-click opens the editor; a double-click on the knob returns it to its default.
    EXPECT_FALSE (knob.valueLabel.isEditableOnSingleClick());
    EXPECT_TRUE (knob.valueLabel.isEditableOnDoubleClick());
    EXPECT_TRUE (knob.slider.isDoubleClickReturnEnabled());
    EXPECT_EQ (knob.slider.getDoubleClickReturnValue(), 350.0);
}

TEST_F (KnobLayout, ColumnsAndSizes)
{
    struct Case
    {
        int w, h;
        bool titleOnTop;
        juce::Rectangle<int> title, knob;
        int valueY;
    };
    const Case cases[] {
        { 60, 90, false, { 0, 77, 60, 13 }, { 0, 0, 60, 60 }, 62 },
        { 60, 90, true, { 0, 0, 60, 13 }, { 2, 17, 56, 56 }, 75 },
        { 200, 200, false, { 0, 187, 200, 13 }, { 64, 49, 72, 72 }, 172 },   // the knob stops at 72
        { 30, 20, false, { 0, 7, 30, 13 }, { 11, -4, 8, 8 }, 0 },            // and never shrinks below 8
    };

    for (const auto& c : cases)
    {
        KnobComponent knob ("DRIVE", 0.0, 1.0, 0.5);
        knob.titleOnTop = c.titleOnTop;
        knob.setSize (c.w, c.h);
        EXPECT_EQ (knob.titleLabel.getBounds(), c.title) << c.w << "x" << c.h << " " << c.titleOnTop;
        EXPECT_EQ (knob.slider.getBounds(), c.knob) << c.w << "x" << c.h << " " << c.titleOnTop;
        EXPECT_EQ (knob.valueLabel.getY(), c.valueY) << c.w << "x" << c.h << " " << c.titleOnTop;
        EXPECT_EQ (knob.valueLabel.getHeight(), 15);
        // The value field is centred.
        EXPECT_NEAR (knob.valueLabel.getBounds().getCentreX(), c.w / 2, 1);
    }

    // Too small to lay out: the children stay where they were.
    KnobComponent knob ("DRIVE", 0.0, 1.0, 0.5);
    knob.setSize (60, 90);
    const auto before = knob.slider.getBounds();
    knob.setSize (7, 90);
    EXPECT_EQ (knob.slider.getBounds(), before);
    knob.setSize (60, 7);
    EXPECT_EQ (knob.slider.getBounds(), before);
}

TEST_F (KnobLayout, ValueFieldFollowsItsText)
{
    KnobComponent knob ("FREQ", 0.0, 20000.0, 5.0, "Hz");
    knob.setSize (120, 90);
    const auto narrow = knob.valueLabel.getWidth();

    typeIntoValue (knob, "15000");
    EXPECT_EQ (knob.valueLabel.getText(), "15.0k Hz");
    EXPECT_GT (knob.valueLabel.getWidth(), narrow);
    EXPECT_LE (knob.valueLabel.getWidth(), 120);

    // A field never grows past the knob.
    knob.setSize (40, 90);
    EXPECT_EQ (knob.valueLabel.getBounds().getX(), 0);
    EXPECT_EQ (knob.valueLabel.getWidth(), 40);
}

TEST_F (KnobLayout, RecessedFieldBehindTheValue)
{
    KnobComponent knob ("DRIVE", 0.0, 1.0, 0.5);
    knob.setSize (80, 90);
    const auto image = knob.createComponentSnapshot (knob.getLocalBounds(), false);
    vxm::test::saveImage (image, "knob-component");

    const auto field = knob.valueLabel.getBounds();
    const int inset = (int) std::ceil (0.08f * (float) field.getWidth());
    const auto inside = image.getPixelAt (field.getX() + inset + 2, field.getCentreY());
    EXPECT_EQ (inside.getAlpha(), 0xff);
    EXPECT_LT (inside.getRed(), 0x30);
    EXPECT_EQ (image.getPixelAt (field.getX() + inset - 3, field.getCentreY()).getAlpha(), 0);

    // No field while the value is hidden.
    knob.valueLabel.setVisible (false);
    const auto hidden = knob.createComponentSnapshot (knob.getLocalBounds(), false);
    EXPECT_EQ (hidden.getPixelAt (field.getX() + inset + 2, field.getCentreY()).getAlpha(), 0);
}

TEST_F (KnobStyle, DotsAndDimming)
{
    for (const auto thumb : { juce::Colour (0x00000000), juce::Colour (0xff3080ff) })
    {
        KnobComponent knob ("DRIVE", 0.0, 1.0, 0.5);
        knob.applyDotsStyle (thumb);
        EXPECT_EQ (knob.slider.getComponentID(), "dots");
        EXPECT_EQ (knob.slider.findColour (juce::Slider::thumbColourId),
                   thumb.getARGB() == 0 ? juce::Colour (vxm::look::palette.knobRing) : thumb);
        EXPECT_EQ (knob.titleLabel.findColour (juce::Label::textColourId), juce::Colour (0xffe8dcc8));
        EXPECT_EQ (knob.valueLabel.findColour (juce::Label::textColourId), juce::Colour (0xffe8dcc8));
    }

    KnobComponent knob ("DRIVE", 0.0, 1.0, 0.5);
    EXPECT_EQ (knob.titleLabel.findColour (juce::Label::textColourId),
               juce::Colour (vxm::look::palette.text).withAlpha ((juce::uint8) 0xd9));
    knob.setAlpha (0.5f);

    knob.setDimmed (false);
    EXPECT_EQ (knob.getAlpha(), 1.0f);
    EXPECT_TRUE ((bool) knob.slider.getProperties()["ringDimmed"]);
    EXPECT_NEAR (knob.titleLabel.getAlpha(), 0.62f, 0.005f);
    EXPECT_NEAR (knob.valueLabel.getAlpha(), 0.62f, 0.005f);

    knob.setDimmed (true);
    EXPECT_FALSE ((bool) knob.slider.getProperties()["ringDimmed"]);
    EXPECT_FLOAT_EQ (knob.titleLabel.getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (knob.valueLabel.getAlpha(), 1.0f);

    // The helpers build knobs with an empty suffix.
    const auto titled = makeKnobWithTitle ("MIX", 0.0, 100.0, 25.0);
    EXPECT_EQ (titled->titleLabel.getText(), "MIX");
    EXPECT_EQ (titled->valueLabel.getText(), "25");
    const auto untitled = makeKnobUntitled (0.0, 1.0, 0.25f);
    EXPECT_TRUE (untitled->titleLabel.getText().isEmpty());
    EXPECT_EQ (untitled->valueLabel.getText(), "0.25");
}

// A deck tells its send knobs on every tick whether they are dimmed; only a
// change may ask for the knob to be drawn again.
TEST_F (KnobStyle, DimmingTheSameWayAgainDrawsNothing)
{
    // Counts the repaints asked of a component, and paints as usual.
    struct Counter : juce::CachedComponentImage
    {
        explicit Counter (juce::Component& c) : owner (c) {}
        void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
        bool invalidateAll() override { ++asked; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++asked; return true; }
        void releaseResources() override {}
        juce::Component& owner;
        int asked = 0;
    };

    KnobComponent knob ("SEND", 0.0, 1.0, 0.5, "");
    knob.setSize (60, 80);
    knob.setVisible (true);
    auto* counter = new Counter (knob.slider);   // the slider owns it
    knob.slider.setCachedComponentImage (counter);

    knob.setDimmed (false);
    const int first = counter->asked;
    EXPECT_GT (first, 0) << "the first call draws";
    EXPECT_TRUE ((bool) knob.slider.getProperties()["ringDimmed"]);
    for (int i = 0; i < 5; ++i)
        knob.setDimmed (false);
    EXPECT_EQ (counter->asked, first) << "nothing changed, nothing drawn";

    knob.setDimmed (true);
    EXPECT_GT (counter->asked, first) << "a change draws";
    EXPECT_FALSE ((bool) knob.slider.getProperties()["ringDimmed"]);
    EXPECT_NEAR (knob.titleLabel.getAlpha(), 1.0f, 0.01f);
    knob.slider.setCachedComponentImage (nullptr);
}
