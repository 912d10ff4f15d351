/*
 * Serves a component's paints from a stored image, drawing again just the parts outside validArea.
 * The invalidate calls only shrink validArea; the drawing waits for the next paint, which fills
 * the gaps, marks the whole bounds valid and copies the image out. A new size, scale or theme
 * empties validArea, so everything is drawn once more.
 */
#include "look/KeptPicture.h"

namespace vxm::look
{
void KeptPicture::paint (juce::Graphics& g)
{
    // Only a raster paint, as the window's, is served from the picture:
    // any other context (one that prints or records) gets the component drawn.
    if (dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()) == nullptr)
    {
        owner.paintEntireComponent (g, false);
        return;
    }
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = owner.getLocalBounds();
    const auto imageBounds = bounds * scale;
    if (imageBounds.isEmpty())
        return;
    if (image.isNull() || image.getBounds() != imageBounds)
    {
        image = juce::Image (owner.isOpaque() ? juce::Image::RGB : juce::Image::ARGB, imageBounds.getWidth(),
                             imageBounds.getHeight(), ! owner.isOpaque());
        validArea.clear();
    }
    // sameLook stores the new theme as it reports the change, so a change is reported once and has
    // to be acted on here.
    if (! sameLook())
        validArea.clear();

    if (! validArea.containsRectangle (bounds))
    {
        if (! owner.isOpaque())
        {
            // Drawing blends over what is there: uncleared, translucent parts would build up on
            // their old pixels.
            juce::RectangleList<int> dirty (bounds);
            dirty.subtract (validArea);
            for (const auto& r : dirty)
                image.clear ((r.toFloat() * scale).getSmallestIntegerContainer());
        }
        juce::Graphics ig (image);
        auto& context = ig.getInternalContext();
        context.addTransform (juce::AffineTransform::scale (scale));
        for (const auto& r : validArea)
            context.excludeClipRectangle (r);
        // True leaves the component's alpha out of the image, as the copy below applies it.
        owner.paintEntireComponent (ig, true);
    }
    validArea = bounds;

    g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
    // The image has whole pixels, so the ratio of the sizes, not 1 / scale, fits it exactly to the
    // bounds.
    g.drawImageTransformed (image,
                            juce::AffineTransform::scale ((float) bounds.getWidth() / (float) imageBounds.getWidth(),
                                                          (float) bounds.getHeight() / (float) imageBounds.getHeight()),
                            false);
}

bool KeptPicture::invalidateAll()
{
    validArea.clear();
    return true;
}

bool KeptPicture::invalidate (const juce::Rectangle<int>& area)
{
    validArea.subtract (area);
    return true;
}

void KeptPicture::releaseResources()
{
    image = {};
    validArea.clear();
}

bool KeptPicture::sameLook()
{
    if (vxm::look::palette == palette && vxm::look::currentThemeId == themeId && vxm::look::knobRingAmber == amber)
        return true;
    palette = vxm::look::palette;
    themeId = vxm::look::currentThemeId;
    amber = vxm::look::knobRingAmber;
    return false;
}
} // namespace vxm::look
