#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The compact player's small buttons: transport and window icons, the EQ
// preset arrows, a lever switch and a text button that reports its hold.

// Icons: 0 previous, 1 play, 2 pause, 3 next, 4 minimise (no plate), 5 siren menu.
class GlyphButton : public juce::Button
{
public:
    GlyphButton();
    int glyph = 1;
    juce::Colour glyphColour;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

class PresetArrow : public juce::TextButton
{
public:
    explicit PresetArrow (bool left = false) : pointsLeft (left) {}
    bool pointsLeft = false;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// A lever switch showing the toggle state.
class VintageSwitch : public juce::Button
{
public:
    VintageSwitch() : juce::Button ("VintageSwitch") {}
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// Lit exactly while held; onHold hears the press (true) and the release (false).
class HoldTextButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    std::function<void (bool)> onHold;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
};
