#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <vector>

namespace vxm::test
{
// A component's picture as a window keeps it: one full paint, then after each
// step only the areas it asked to repaint (its own and its children's, as the
// framework passes them up) are painted again over what was there. A repaint
// area that is too small leaves stale pixels, which compareWithFresh finds.
class IncrementalScreen
{
public:
    // The component is painted over the backdrop, as over its parent.
    IncrementalScreen (juce::Component& c, juce::Colour backdropColour)
        : component (c), backdrop (backdropColour)
    {
        component.setCachedComponentImage (new Recorder (*this));
        // Installing the recorder asks for a full repaint: that one is the fresh paint.
        pending.clear();
        screen = fresh();
    }

    ~IncrementalScreen() { component.setCachedComponentImage (nullptr); }

    // Paints what was asked since the last call and returns it.
    juce::RectangleList<int> update()
    {
        auto asked = pending;
        pending.clear();
        asked.clipTo (component.getLocalBounds());
        juce::Graphics g (screen);
        for (const auto& r : asked)
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (r);
            paintInto (g);
        }
        return asked;
    }

    // The component painted whole, now.
    juce::Image fresh()
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
        juce::Graphics g (image);
        paintInto (g);
        return image;
    }

    // Pixels where the kept picture differs from a fresh paint (and the first
    // of them). A tolerance forgives anti-aliasing that a clip edge across a
    // shape shades a level differently; stale content differs by far more.
    int compareWithFresh (juce::Point<int>* firstDifference = nullptr, int tolerance = 0)
    {
        const auto now = fresh();
        int differing = 0;
        for (int y = 0; y < now.getHeight(); ++y)
            for (int x = 0; x < now.getWidth(); ++x)
                if (differs (now.getPixelAt (x, y), screen.getPixelAt (x, y), tolerance))
                {
                    if (differing++ == 0 && firstDifference != nullptr)
                        *firstDifference = { x, y };
                }
        return differing;
    }

    static double pixelsOf (const juce::RectangleList<int>& list)
    {
        double n = 0.0;
        for (const auto& r : list)
            n += (double) r.getWidth() * r.getHeight();
        return n;
    }

    juce::Image screen;

private:
    static bool differs (juce::Colour a, juce::Colour b, int tolerance)
    {
        const auto far = [tolerance] (int u, int v) { return std::abs (u - v) > tolerance; };
        return far (a.getRed(), b.getRed()) || far (a.getGreen(), b.getGreen()) || far (a.getBlue(), b.getBlue())
            || far (a.getAlpha(), b.getAlpha());
    }

    void paintInto (juce::Graphics& g)
    {
        g.fillAll (backdrop);
        component.paintEntireComponent (g, true);
    }

    struct Recorder : juce::CachedComponentImage
    {
        explicit Recorder (IncrementalScreen& s) : owner (s) {}
        void paint (juce::Graphics& g) override { owner.component.paintEntireComponent (g, false); }
        bool invalidateAll() override { return invalidate (owner.component.getLocalBounds()); }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            owner.pending.add (area);
            return false;
        }
        void releaseResources() override {}
        IncrementalScreen& owner;
    };

    juce::Component& component;
    juce::Colour backdrop;
    juce::RectangleList<int> pending;
};
} // namespace vxm::test
