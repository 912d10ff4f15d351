/*
 * Builds the settings pop-over and launches it from the panel. Opening copies the panel's split
 * texts, solo and link rules and filter mode into the controls without notifying. From then on
 * data flows outward only: a split edit goes through the panel's own split label, the rule buttons
 * set the panel's flags, and the quality buttons store the processor's mode. The handlers check
 * the safe pointer before they touch the panel, because the box lives on its own and can outlast
 * it.
 */
#include "panels/mixer/CrossoverSettings.h"

#include "look/HalvaneLookAndFeel.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"
#include "panels/mixer/CrossoverPanel.h"

namespace
{
constexpr std::array<const char*, 3> splitTitleTexts { "SUB / BASS", "BASS / MID", "MID / HIGH" };
constexpr std::array<const char*, 3> splitHintTexts { "Hz  (e.g. 90)", "Hz  (e.g. 200)", "Hz  (e.g. 4500)" };

using vxm::look::withAlphaByte;

// Text on the pop-over's themed background: kept readable by the look.
void caption (juce::Component& parent, juce::Label& label, const juce::String& text, juce::Font font,
              juce::Justification just, juce::Colour colour, juce::Rectangle<int> bounds)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setJustificationType (just);
    label.setColour (juce::Label::textColourId, colour);
    // Marks the label for the look, which reads this property when it draws text on a themed
    // ground.
    label.getProperties().set (HalvaneLookAndFeel::onPanelProperty, true);
    // A caption takes no mouse presses, so it can't steal a click meant for something under it.
    label.setInterceptsMouseClicks (false, false);
    label.setBounds (bounds);
    parent.addAndMakeVisible (label);
}
} // namespace

// Lays the pop-over out top to bottom at fixed coordinates: split frequencies, band rules, filter
// quality, footer. States are set silently and before the handlers are attached, so building it
// writes nothing back to the panel.
CrossoverSettingsContent::CrossoverSettingsContent (CrossoverPanel& p)
    : panel (&p)
{
    const auto& palette = vxm::look::palette;
    const auto text = juce::Colour (palette.text);
    const auto& colours = CrossoverPanel::bandColours;

    caption (*this, title, "CROSSOVER FREQUENCIES", sans (15.0f, juce::Font::bold), juce::Justification::centred, text,
             { 0, 4, 420, 18 });

    for (int k = 0; k < 3; ++k)
    {
        // Columns start at 0, 140 and 280. An editor is 132 wide, so neighbours keep an 8 pixel
        // gap and the last one ends at 412, inside the width of 420.
        const int x = 140 * k;
        caption (*this, splitTitles[(size_t) k], splitTitleTexts[(size_t) k], sans (13.0f, juce::Font::bold),
                 juce::Justification::centredLeft, juce::Colour (colours[(size_t) k]), { x, 22, 136, 16 });

        auto& e = splitEditors[(size_t) k];
        e.setName ("fe" + juce::String (k));
        e.setText (p.splitFields[(size_t) k].getText(), juce::dontSendNotification);
        e.setFont (sans (22.0f, juce::Font::bold));
        e.setJustificationType (juce::Justification::centred);
        // One click or a double click starts editing. The last argument keeps the typed text when
        // focus is lost, so clicking elsewhere commits the edit instead of dropping it.
        e.setEditable (true, true, false);
        e.setColour (juce::Label::backgroundColourId, juce::Colour (0xff020604));
        // Split k lies between bands k and k + 1: the digits take the upper band's colour, the
        // caption and outline the lower one's. For k = 2 that reads colour 3, the last of the
        // four.
        e.setColour (juce::Label::textColourId, juce::Colour (colours[(size_t) k + 1]));
        e.setColour (juce::Label::textWhenEditingColourId, juce::Colour (colours[(size_t) k + 1]));
        e.setColour (juce::Label::outlineColourId, withAlphaByte (colours[(size_t) k], 0x66));
        e.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff0f0c04));
        e.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (colours[(size_t) k]));
        e.setBounds (x, 40, 132, 40);
        // The edit is passed on as a synchronous change of the panel's own label, so the label's
        // change handling runs just as for text typed there. k is captured by value because the
        // loop variable is gone when this runs.
        e.onTextChange = [this, k]
        {
            if (panel != nullptr)
                panel->splitFields[(size_t) k].setText (splitEditors[(size_t) k].getText(), juce::sendNotificationSync);
        };
        addAndMakeVisible (e);

        caption (*this, splitHints[(size_t) k], splitHintTexts[(size_t) k], sans (13.0f, juce::Font::plain),
                 juce::Justification::centred, juce::Colour (0xff6a5030), { x, 84, 132, 16 });
    }

    caption (*this, rulesTitle, "KILL & SOLO BEHAVIOUR", sans (15.0f, juce::Font::bold), juce::Justification::centred,
             text, { 0, 104, 420, 18 });

    auto toggle = [this] (juce::TextButton& b, const char* id, const char* tip, bool on, juce::Rectangle<int> bounds)
    {
        b.setClickingTogglesState (true);
        b.setComponentID (id);
        b.setTooltip (tip);
        b.setToggleState (on, juce::dontSendNotification);
        b.setTriggeredOnMouseDown (true);
        b.setBounds (bounds);
        addAndMakeVisible (b);
    };
    toggle (exclusiveButton, "xover_dlg_solo", "Only one band can solo at a time", p.exclusiveSolo, { 0, 128, 206, 26 });
    toggle (linkButton, "xover_dlg_link", "Link SUB+BASS and MID+HIGH bands", p.linkAdjacent, { 214, 128, 206, 26 });
    exclusiveButton.onClick = [this]
    {
        if (panel != nullptr)
            panel->exclusiveSolo = exclusiveButton.getToggleState();
    };
    linkButton.onClick = [this]
    {
        if (panel != nullptr)
            panel->linkAdjacent = linkButton.getToggleState();
    };

    caption (*this, qualityTitle, "FILTER QUALITY", sans (15.0f, juce::Font::bold), juce::Justification::centred, text,
             { 0, 162, 420, 18 });

    // The two quality buttons show one flag, so they start with opposite states and exactly one is
    // lit.
    const bool fir = p.processor.firMode.load();
    firButton.setRadioGroupId (qualityRadioGroup, juce::dontSendNotification);
    iirButton.setRadioGroupId (qualityRadioGroup, juce::dontSendNotification);
    toggle (firButton, "xover_dlg_fir", "Linear-phase FIR - pristine transients, ~10ms latency, ~3% CPU", fir,
            { 0, 184, 206, 26 });
    toggle (iirButton, "xover_dlg_iir", "IIR LR4 - classic crossover, zero latency, <1% CPU. Use on older machines.",
            ! fir, { 214, 184, 206, 26 });
    // Both quality handlers store a fixed value instead of reading the toggle state, so the result
    // doesn't hang on when the radio group switches the other button off.
    firButton.onClick = [this]
    {
        if (panel != nullptr)
            panel->processor.firMode.store (true);
    };
    iirButton.onClick = [this]
    {
        if (panel != nullptr)
            panel->processor.firMode.store (false);
    };

    caption (*this, footer,
             "FIR: ~10ms latency, preserves transients perfectly (recommended).\n"
             "IIR: classic crossover sound, near-zero latency - use on older machines.",
             sans (11.0f, juce::Font::plain), juce::Justification::topLeft, juce::Colour (0xff888877), { 0, 216, 420, 66 });

    // The call-out box takes its size from the content, so the size must be set before the content
    // is launched.
    setSize (width, height);
}

CrossoverSettingsContent::~CrossoverSettingsContent() = default;

void CrossoverPanel::showSettingsDialog()
{
    auto content = std::make_unique<CrossoverSettingsContent> (*this);
    // With no parent component given, the box needs screen coordinates. If the button isn't on
    // screen, a one pixel area at the panel's centre is what the box points to.
    const auto area = settingsButton.isShowing() ? settingsButton.getScreenBounds()
                                                 : getScreenBounds().withSizeKeepingCentre (1, 1);
    // The box takes ownership of the content and deletes it when dismissed, so nothing here may
    // keep a pointer to it.
    juce::CallOutBox::launchAsynchronously (std::move (content), area, nullptr);
}
