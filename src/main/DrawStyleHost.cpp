/*
 * Keeps at most one colour editor, held as a child of the owner. toggle() creates or destroys it,
 * and the editor reports back through two callbacks. A colour change refreshes the whole window,
 * while finishing closes the editor from a later message.
 */
#include "main/DrawStyleHost.h"

#include "look/ThemePalette.h"
#include "persistence/LookSettings.h"

DrawStyleHost::DrawStyleHost (juce::Component& ownerComponent) : owner (ownerComponent) {}

DrawStyleHost::~DrawStyleHost() = default;

void DrawStyleHost::toggle()
{
    if (panel != nullptr)
    {
        panel.reset();
        return;
    }

    panel = std::make_unique<DrawStylePanel> ([this] { changed(); }, [this] { done(); });
    owner.addAndMakeVisible (*panel);
    panel->setBounds ((owner.getWidth() - 520) / 2, (owner.getHeight() - 620) / 2, 520, 620);
    panel->toFront (true);
}

void DrawStyleHost::recolourDotsSliders (juce::Component* c)
{
    if (c == nullptr)
        return;
    // The slider holds its own copy of the colour, so a repaint alone would still draw the old
    // ring.
    if (auto* slider = dynamic_cast<juce::Slider*> (c); slider != nullptr && slider->getComponentID() == "dots")
        slider->setColour (juce::Slider::thumbColourId, juce::Colour (vxm::look::palette.knobRing));
    for (auto* child : c->getChildren())
        recolourDotsSliders (child);
}

void DrawStyleHost::changed()
{
    auto* top = owner.getTopLevelComponent();
    recolourDotsSliders (top);
    top->repaint();
    owner.repaint();
}

void DrawStyleHost::done()
{
    if (vxm::look::currentThemeId == UiTheme::custom)
        vxm::settings::storeTheme (UiTheme::custom);

    // Not from inside the button's own click: close once it has returned.
    juce::MessageManager::callAsync ([host = juce::WeakReference<DrawStyleHost> (this),
                                      closing = juce::Component::SafePointer<DrawStylePanel> (panel.get())]
    {
        // Closes only the editor that was clicked: if toggle() has since removed or replaced it,
        // this does nothing.
        if (host != nullptr && closing != nullptr && host->panel.get() == closing.getComponent())
            host->panel.reset();
    });
}
