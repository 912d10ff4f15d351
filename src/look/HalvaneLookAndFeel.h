#pragma once

#include "look/LearnOverlayState.h"
#include "look/ThemePalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The one look-and-feel of the application. It holds no state of its own: it
// paints from the process-wide palette and decides each control's style from
// the control's component ID, caption and colours at every paint.
class HalvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    HalvaneLookAndFeel();
    ~HalvaneLookAndFeel() override;

    //==============================================================================
    // Themes

    // Makes a theme current: fills the palette and recolours the default
    // look-and-feel when it is one of ours. Ids outside 0..6 show theme 0 but
    // are kept in currentThemeId. Callers repaint.
    static void setTheme (int id);

    // Fills the custom palette from its text form ("bg:ff0d0d0d;..."); keys
    // the text lacks keep the colours of the current palette. Apply it with
    // setTheme (UiTheme::custom).
    static void setCustomPalette (const juce::String& text);

    // Copies the current palette into the custom palette and marks it loaded.
    static void copyPaletteToCustom();

    //==============================================================================
    // Classification

    static bool isSirenButton (const juce::Button&);
    static juce::Colour sirenLedColour (const juce::Button&);
    static bool isSirenKey (const juce::Button&);
    static bool isLedButton (const juce::Button&);
    static juce::Colour buttonColour (const juce::Button&);   // the LED colour
    static juce::Colour captionColour (const juce::String& caption);
    // The caption colour made readable on a key's dark lamp; keys light in it.
    static juce::Colour keyColour (const juce::String& caption);
    static bool isTransportCaption (const juce::String& caption);
    static bool isMomentaryCaption (const juce::String& caption);

    enum class BodyStyle
    {
        none, alert, sirenLed, sirenKey, led, plainDialog, key, keyScreen, pad, sirenTrigger, rewind
    };

    enum class CaptionStyle
    {
        none, alert, knobTitle, led, sirenLed, sirenKey, plainDialog, header, transportIcon,
        rewind, effect, padLetter, key
    };

    static BodyStyle bodyStyleFor (const juce::Button&);
    static CaptionStyle captionStyleFor (const juce::Button&);

    //==============================================================================
    // Learn highlight

    // True when a learn mode is on and the control still waits for a mapping.
    // Sliders ask with midiOnly true, buttons with false.
    static bool shouldHighlightForLearn (const juce::Component*, bool midiOnly);

    // The outline pair drawn over a control that waits for a mapping.
    enum class LearnOutline { ledKey, pad, key, caption };

    // The pulsing alpha factor at a time in milliseconds (0.1 .. 0.8).
    static float learnPulse (double milliseconds) noexcept;
    // Light blue in MIDI learn, violet in key assign (alpha 0).
    static juce::Colour learnColour() noexcept;
    // Draws the outline pair for a w x h control, pulsing with the clock.
    static void drawLearnOutline (juce::Graphics&, float w, float h, LearnOutline);

    //==============================================================================
    // Buttons

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool highlighted, bool down) override;

    void drawLedButton (juce::Graphics&, juce::Button&, bool lit);
    void drawKeyButton (juce::Graphics&, juce::Button&, bool highlighted, bool down);
    void drawLedCaption (juce::Graphics&, juce::Button&, bool lit);
    void drawKeyCaption (juce::Graphics&, juce::Button&);

    //==============================================================================
    // Alerts, menus, combo boxes, labels, tooltips, window chrome, call-outs

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    // On the dark screen styles the placeholder keeps the box's own colour, readable there.
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

    // Value read-outs ("valueLabel" and slider text boxes) get a fixed font and colour.
    void drawLabel (juce::Graphics&, juce::Label&) override;
    static bool isValueLabel (const juce::Label&);
    // The colour a label's text is drawn in, readable on what lies under it.
    static juce::Colour labelTextColour (const juce::Label&);
    // Set true on a label drawn straight on a themed panel.
    static constexpr const char* onPanelProperty = "textOnPanel";
    // A knob title's caption on a field: the ARGB laid over the palette's
    // panel under it, and whether the caption is dimmed. Its colour is then
    // taken from the theme in use when it is drawn.
    static constexpr const char* captionFieldProperty = "captionField";
    // Set true beside captionFieldProperty or onPanelProperty on a label
    // whose colour means something (a running take's red, a band's hue): its
    // hue is lifted until it reads on the theme in use rather than replaced
    // by the theme's text.
    static constexpr const char* captionHueProperty = "captionKeepsHue";
    static constexpr const char* captionDimmedProperty = "captionDimmed";
    // A faded control (an LED key, a label or a screen box): how far (0..1)
    // it is drawn over what lies under it. Its text fades no further than it
    // still reads where the look knows its ground; 1 or no property draws it
    // in full.
    static constexpr const char* fadeProperty = "inkFade";
    static void setFade (juce::Component&, float fade);
    static float fadeOf (const juce::Component&);
    // What a label's text lies on, where the look knows it: a read-out's
    // dark field, a field laid over the panel, the panel itself, or the
    // dark screen of the box it shows the item of.
    static std::optional<juce::Colour> labelGround (const juce::Label&);
    // The dark screen a "preset_screen" or "line_screen" box is drawn on.
    static std::optional<juce::Colour> screenOf (const juce::Component& box);

    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    static juce::Font tooltipFont();

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int width, int height,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                        int titleBarH, juce::Button* minimiseButton,
                                        juce::Button* maximiseButton, juce::Button* closeButton,
                                        bool positionTitleBarButtonsOnLeft) override;
    static juce::Font windowTitleFont (int titleBarHeight);

    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;

    //==============================================================================
    // Knobs and faders

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    //==============================================================================
    // Fonts

    // The interface font names resolve to the bundled faces.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // "Helvetica Neue" bold at a height with an extra kerning factor.
    static juce::Font captionFont (float height, float kerning);

private:
    // The button's own colour for an id, ignoring its parents, and whether it
    // overrides ours (differs and is not fully transparent).
    juce::Colour ownColour (const juce::Component&, int colourId) const;
    bool overridesColour (const juce::Component&, int colourId) const;

    void drawVerticalFader (juce::Graphics&, float x, float y, float width, float height, float sliderPos,
                            juce::Slider&);
    void drawHorizontalFader (juce::Graphics&, float x, float y, float width, float height, float sliderPos,
                              juce::Slider&);

    void drawAlertButton (juce::Graphics&, juce::Button&, bool highlighted, bool down);
    void drawSirenLedButton (juce::Graphics&, juce::Button&, bool lit);
    void drawSirenKeyButton (juce::Graphics&, juce::Button&, bool highlighted, bool lit);
    void drawPlainDialogButton (juce::Graphics&, juce::Button&, bool highlighted, bool down);
    void drawPadButton (juce::Graphics&, juce::Button&, bool highlighted, bool down);
    void drawSirenTriggerButton (juce::Graphics&, juce::Button&, bool highlighted, bool down);
    void drawRewindButton (juce::Graphics&, juce::Button&, bool lit);

    void drawAlertCaption (juce::Graphics&, juce::Button&);
    void drawKnobTitleCaption (juce::Graphics&, juce::Button&);
    void drawSirenLedCaption (juce::Graphics&, juce::Button&, bool lit);
    void drawSirenKeyCaption (juce::Graphics&, juce::Button&, bool lit);
    void drawPlainDialogCaption (juce::Graphics&, juce::Button&);
    void drawHeaderCaption (juce::Graphics&, juce::Button&);
    void drawTransportIcon (juce::Graphics&, juce::Button&);
    void drawRewindCaption (juce::Graphics&, juce::Button&, bool lit);
    void drawEffectCaption (juce::Graphics&, juce::Button&);
    void drawPadLetterCaption (juce::Graphics&, juce::Button&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvaneLookAndFeel)
};
