#pragma once

#include "support/XErrors.h"

#include "look/HalvaneLookAndFeel.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <memory>

namespace vxm::test
{
// Saves every process-wide look setting and the learn state, and restores
// them (and the framework's default look-and-feel) at the end of the scope.
class LookStateGuard
{
public:
    LookStateGuard()
        : palette (vxm::look::palette), customPalette (vxm::look::customThemePalette),
          themeId (vxm::look::currentThemeId), customLoaded (vxm::look::customPaletteLoaded),
          amber (vxm::look::knobRingAmber), mono (vxm::look::waveformMono),
          monoColour (vxm::look::waveformMonoColour)
    {
    }

    ~LookStateGuard()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        vxm::look::palette = palette;
        vxm::look::customThemePalette = customPalette;
        vxm::look::currentThemeId = themeId;
        vxm::look::customPaletteLoaded = customLoaded;
        vxm::look::knobRingAmber = amber;
        vxm::look::waveformMono = mono;
        vxm::look::waveformMonoColour = monoColour;
        LearnOverlayState::midiLearnActive = false;
        LearnOverlayState::keyAssignActive = false;
        LearnOverlayState::pickedComponent = nullptr;
        LearnOverlayState::isMidiMapped = nullptr;
        LearnOverlayState::isKeyMapped = nullptr;
    }

    // Back to the state of a freshly started process.
    static void resetToStartup()
    {
        vxm::look::palette = vxm::look::startupPalette;
        vxm::look::customThemePalette = {};
        vxm::look::currentThemeId = 0;
        vxm::look::customPaletteLoaded = false;
        vxm::look::knobRingAmber = false;
        vxm::look::waveformMono = false;
        vxm::look::waveformMonoColour = 0xffe08040;
    }

private:
    ThemePalette palette, customPalette;
    int themeId;
    bool customLoaded, amber, mono;
    juce::uint32 monoColour;
};

// A fresh process look with our look-and-feel installed as the default.
class LookTest : public ::testing::Test
{
protected:
    LookTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&laf);
    }

    ~LookTest() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    LookStateGuard guard;
    // Reset before the look-and-feel is built, so it starts from the start-up palette.
    bool freshState = (LookStateGuard::resetToStartup(), true);
    HalvaneLookAndFeel laf;
};

// A rendered control with a margin around it, so outlines drawn outside the
// control's bounds can be probed too.
// Runs the message loop for about ms.
inline void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// The opaque ground the tests paint on.
inline const juce::Colour background (0xff405060);

// A text button with a component id and a caption, at a size.
inline std::unique_ptr<juce::TextButton> makeButton (const juce::String& id, const juce::String& caption,
                                                     int w = 80, int h = 30)
{
    auto b = std::make_unique<juce::TextButton> (caption);
    b->setComponentID (id);
    b->setSize (w, h);
    return b;
}

// The sum of the three channels.
inline int brightness (juce::Colour c)
{
    return c.getRed() + c.getGreen() + c.getBlue();
}

struct Rendered
{
    juce::Image image;
    int margin = 0;

    juce::Colour at (int x, int y) const { return image.getPixelAt (x + margin, y + margin); }
};

// Where the tests leave their images for a person to look at.
inline juce::File imageFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory().getChildFile ("look-images");
}

inline void saveImage (const juce::Image& image, const juce::String& name)
{
    const auto folder = imageFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile (juce::File::createLegalFileName (name) + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

// Paints a text button's body and caption as the framework does, over an
// opaque background (or a transparent one, to read caption ink exactly).
inline Rendered renderButton (juce::LookAndFeel& laf, juce::TextButton& button, bool highlighted, bool down,
                              int margin = 0, juce::Colour ground = background,
                              bool bodyOnly = false, bool captionOnly = false)
{
    Rendered r;
    r.margin = margin;
    r.image = juce::Image (juce::Image::ARGB, button.getWidth() + 2 * margin, button.getHeight() + 2 * margin, true);
    juce::Graphics g (r.image);
    g.fillAll (ground);
    g.setOrigin (margin, margin);
    if (! captionOnly)
        laf.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), highlighted, down);
    if (! bodyOnly)
        laf.drawButtonText (g, button, highlighted, down);
    return r;
}

// The caption alone on a transparent image: fully covered pixels carry the
// caption colour exactly.
inline juce::Image renderCaption (juce::LookAndFeel& laf, juce::TextButton& button, bool highlighted = false,
                                  bool down = false)
{
    return renderButton (laf, button, highlighted, down, 0, juce::Colours::transparentBlack, false, true).image;
}

// The colour of the most opaque pixel: the ink a caption was drawn in.
inline juce::Colour strongestInk (const juce::Image& image)
{
    juce::Colour best (0x00000000);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getAlpha() > best.getAlpha())
                best = c;
        }
    return best;
}

// Bounds of every pixel with any ink.
inline juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    juce::Rectangle<int> bounds;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                const juce::Rectangle<int> px (x, y, 1, 1);
                bounds = any ? bounds.getUnion (px) : px;
                any = true;
            }
    return bounds;
}

// The two themes every picture is taken in.
inline const std::pair<int, const char*> pictureThemes[] = { { UiTheme::defaultDark, "dark" },
                                                             { UiTheme::creamWhite, "cream" } };

// Channels within a tolerance (unpremultiplying rounds a little).
inline ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (close (actual.getAlpha(), expected.getAlpha()) && close (actual.getRed(), expected.getRed())
        && close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}
} // namespace vxm::test
