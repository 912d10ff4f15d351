#pragma once

#include "app/StartupTestSupport.h"
#include "look/LookTestSupport.h"
#include "platform/DialogService.h"

namespace vxm::test
{
// Draws a box as the program shows it (the look's alert window) in the dark
// and Cream White themes, into the start-up screenshots folder as
// name-dark.png and name-cream.png.
inline void saveAlertPictures (const vxm::platform::DialogService::Box& box, const juce::String& name)
{
    const auto palette = vxm::look::palette;
    const int themeId = vxm::look::currentThemeId;
    for (const auto& [theme, themeName] : pictureThemes)
    {
        HalvaneLookAndFeel::setTheme (theme);
        HalvaneLookAndFeel laf;
        std::unique_ptr<juce::AlertWindow> alert (laf.createAlertWindow (box.title, box.message, box.buttons[0],
                                                                        box.buttons[1], box.buttons[2], box.icon,
                                                                        box.buttons.size(), nullptr));
        alert->setLookAndFeel (&laf);
        saveScreenshot (alert->createComponentSnapshot (alert->getLocalBounds(), true, 1.0f), name + "-" + themeName);
        alert->setLookAndFeel (nullptr);
    }
    vxm::look::palette = palette;
    vxm::look::currentThemeId = themeId;
}
} // namespace vxm::test
