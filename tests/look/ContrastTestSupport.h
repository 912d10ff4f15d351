#pragma once

// Text contrast measured on rendered pixels: each text is drawn once with and
// once without its ink, and the pixel that changed most is compared with what
// lay under it (WCAG contrast ratio). Shared by the contrast tests.

#include "look/LookTestSupport.h"

#include "look/Contrast.h"

#include <algorithm>
#include <map>
#include <vector>

namespace vxm::test
{
inline constexpr double bodyRatio = 4.5, captionRatio = 3.0;

// The strongest contrast any changed pixel of the area has against the
// pixel under it: the ink of fully covered text against its background.
struct Ink
{
    juce::Colour text, background;
    double ratio = 1.0;
};

inline Ink measureInk (const juce::Image& withText, const juce::Image& withoutText, juce::Rectangle<int> area)
{
    Ink best;
    area = area.getIntersection (withText.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto t = withText.getPixelAt (x, y), b = withoutText.getPixelAt (x, y);
            if (t == b)
                continue;
            const auto ratio = vxm::look::contrastRatio (t, b);
            if (ratio > best.ratio)
                best = { t, b, ratio };
        }
    return best;
}

// A text reads when its letters do, not when one pixel does: each letter's
// ink is its strongest pixel against what lies under that pixel, and the
// text reads as its middle letter. (Small letters rarely cover a whole pixel:
// one stem that does would otherwise carry a caption whose other letters stay
// faint, and one thin mark must not sink a word.)
inline Ink middleLetter (std::vector<Ink> inks)
{
    if (inks.empty())
        return {};
    std::sort (inks.begin(), inks.end(), [] (const Ink& a, const Ink& b) { return a.ratio < b.ratio; });
    return inks[(inks.size() - 1) / 2];
}

inline Ink measureLetters (const juce::Image& withText, const juce::Image& withoutText,
                           const std::vector<juce::Rectangle<int>>& letters)
{
    std::vector<Ink> inks;
    for (const auto& letter : letters)
        if (const auto ink = measureInk (withText, withoutText, letter); ink.ratio > 1.0)
            inks.push_back (ink);
    return middleLetter (std::move (inks));
}

// The same letters' ink against a colour seen around them rather than under
// them (a small dark well's read-out against the panel the well sits in).
inline Ink measureLettersAgainst (const juce::Image& withText, const juce::Image& withoutText,
                                  const std::vector<juce::Rectangle<int>>& letters, juce::Colour around)
{
    std::vector<Ink> inks;
    for (const auto& letter : letters)
        if (const auto ink = measureInk (withText, withoutText, letter); ink.ratio > 1.0)
            inks.push_back ({ ink.text, around, vxm::look::contrastRatio (ink.text, around) });
    return middleLetter (std::move (inks));
}

// For a flat background that cannot be drawn without its text (the alert
// box): the most common colour is the background, the pixel furthest from it the ink.
inline Ink measureOnFlat (const juce::Image& image, juce::Rectangle<int> area)
{
    std::map<juce::uint32, int> counts;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    juce::uint32 mode = 0;
    int most = -1;
    for (const auto& [argb, n] : counts)
        if (n > most)
            most = n, mode = argb;

    Ink best;
    best.background = juce::Colour (mode);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const auto ratio = vxm::look::contrastRatio (c, best.background);
            if (ratio > best.ratio)
                best = { c, best.background, ratio };
        }
    return best;
}

inline juce::Image opaqueImage (int w, int h, juce::Colour fill)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics (image).fillAll (fill);
    return image;
}

// Paints through the software renderer, noting each glyph drawn with its
// bounds on the image; with text off it paints everything but the glyphs.
// So every text is found, whoever paints it: a child label, a button's
// look-and-feel or a parent's own paint().
class GlyphNotingContext final : public juce::LowLevelGraphicsContext
{
public:
    struct Glyph
    {
        juce::Rectangle<int> bounds;
        juce::juce_wchar character = 0;
        juce::Font font;
        juce::Colour colour;
        float baseline = 0.0f;
    };

    GlyphNotingContext (const juce::Image& image, bool withText) : inner (image), text (withText) {}

    std::vector<Glyph> glyphs;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> o) override
    {
        transform = juce::AffineTransform::translation (o).followedBy (transform);
        inner.setOrigin (o);
    }
    void addTransform (const juce::AffineTransform& t) override
    {
        transform = t.followedBy (transform);
        inner.addTransform (t);
    }
    float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle (const juce::Rectangle<int>& r) override { return inner.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return inner.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { inner.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { inner.clipToImageAlpha (i, t); }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
    bool isClipEmpty() const override { return inner.isClipEmpty(); }
    void saveState() override { saved.push_back (transform); inner.saveState(); }
    void restoreState() override { pop(); inner.restoreState(); }
    void beginTransparencyLayer (float opacity) override { saved.push_back (transform); inner.beginTransparencyLayer (opacity); }
    void endTransparencyLayer() override { pop(); inner.endTransparencyLayer(); }
    void setFill (const juce::FillType& f) override { fill = f; inner.setFill (f); }
    void setOpacity (float o) override { inner.setOpacity (o); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality (q); }
    void fillRect (const juce::Rectangle<int>& r, bool replace) override { inner.fillRect (r, replace); }
    void fillRect (const juce::Rectangle<float>& r) override { inner.fillRect (r); }
    void fillRectList (const juce::RectangleList<float>& r) override { inner.fillRectList (r); }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.fillPath (p, t); }
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override { inner.drawImage (i, t); }
    void drawLine (const juce::Line<float>& l) override { inner.drawLine (l); }
    void setFont (const juce::Font& f) override { inner.setFont (f); }
    const juce::Font& getFont() override { return inner.getFont(); }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto& font = inner.getFont();
        juce::Path outline;
        if (auto typeface = font.getTypefacePtr())
            typeface->getOutlineForGlyph (glyphNumber, outline);
        const auto h = font.getHeight();
        const auto toImage = juce::AffineTransform::scale (h * font.getHorizontalScale(), h).followedBy (t).followedBy (transform);
        const auto clip = inner.getClipBounds().toFloat().transformedBy (transform);
        const auto bounds = outline.getBoundsTransformed (toImage).expanded (1.5f).getIntersection (clip).getSmallestIntegerContainer();
        if (! bounds.isEmpty())
        {
            float x = 0.0f, y = 0.0f;
            t.followedBy (transform).transformPoint (x, y);
            glyphs.push_back ({ bounds, characterOf (font, glyphNumber), font, fill.colour, y });
        }
        if (text)
            inner.drawGlyph (glyphNumber, t);
    }

private:
    void pop()
    {
        if (! saved.empty())
        {
            transform = saved.back();
            saved.pop_back();
        }
    }

    // The printable character a glyph shows, for naming the texts.
    static juce::juce_wchar characterOf (const juce::Font& font, int glyph)
    {
        static std::map<juce::String, std::map<int, juce::juce_wchar>> known;
        auto typeface = font.getTypefacePtr();
        if (typeface == nullptr)
            return '?';
        auto& table = known[typeface->getName() + "/" + typeface->getStyle()];
        if (table.empty())
            for (juce::juce_wchar c = 33; c < 127; ++c)
            {
                juce::Array<int> glyphs;
                juce::Array<float> offsets;
                typeface->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
                if (glyphs.size() == 1 && table.count (glyphs[0]) == 0)
                    table[glyphs[0]] = c;
            }
        const auto it = table.find (glyph);
        return it != table.end() ? it->second : '?';
    }

    juce::LowLevelGraphicsSoftwareRenderer inner;
    bool text;
    juce::AffineTransform transform;
    std::vector<juce::AffineTransform> saved;
    juce::FillType fill;
};

// A text as drawn: glyphs in one run of one font, colour and baseline.
struct DrawnText
{
    juce::String text;
    juce::Rectangle<int> bounds;
    float height = 0.0f;
    juce::Colour colour;
    std::vector<juce::Rectangle<int>> glyphs;
};

inline std::vector<DrawnText> groupGlyphs (const std::vector<GlyphNotingContext::Glyph>& glyphs)
{
    std::vector<DrawnText> texts;
    const GlyphNotingContext::Glyph* last = nullptr;
    for (const auto& g : glyphs)
    {
        const bool sameRun = last != nullptr && g.font == last->font && g.colour == last->colour
                          && std::abs (g.baseline - last->baseline) < 0.5f
                          && g.bounds.getX() >= last->bounds.getX() - 1
                          && g.bounds.getX() - last->bounds.getRight() < (int) g.font.getHeight();
        if (sameRun)
        {
            auto& t = texts.back();
            if (g.bounds.getX() - last->bounds.getRight() > (int) (0.2f * g.font.getHeight()))
                t.text << " ";
            t.text << juce::String::charToString (g.character);
            t.bounds = t.bounds.getUnion (g.bounds);
            t.glyphs.push_back (g.bounds);
        }
        else
        {
            texts.push_back ({ juce::String::charToString (g.character), g.bounds, g.font.getHeight(), g.colour, { g.bounds } });
        }
        last = &g;
    }
    return texts;
}

// Paints a component as a whole into an image over an opaque ground, noting
// every glyph; with text off the glyphs are left out.
inline std::pair<juce::Image, std::vector<GlyphNotingContext::Glyph>> renderGlyphs (juce::Component& c, bool withText,
                                                                                   juce::Colour ground)
{
    auto image = opaqueImage (c.getWidth(), c.getHeight(), ground);
    GlyphNotingContext context (image, withText);
    {
        juce::Graphics g (context);
        c.paintEntireComponent (g, false);
    }
    return { image, std::move (context.glyphs) };
}

// The deepest visible component under a point of root, clicks or not.
inline juce::Component* deepestAt (juce::Component& root, juce::Point<int> point)
{
    juce::Component* c = &root;
    for (bool deeper = true; deeper;)
    {
        deeper = false;
        for (int i = c->getNumChildComponents(); --i >= 0;)
            if (auto* child = c->getChildComponent (i); child->isVisible() && child->getBounds().contains (point))
            {
                point -= child->getPosition();
                c = child;
                deeper = true;
                break;
            }
    }
    return c;
}

struct ThemeCase
{
    const char* name;
    int id;
    // For the custom rows: the theme the palette was made from, and a change
    // to it; without one, the custom palette as a fresh start makes it.
    int customFrom = -1;
    juce::uint32 customAccent = 0;
};

inline const ThemeCase themeCases[] {
    { "Black", 0 }, { "Studio Blue", 1 }, { "Carbon", 2 }, { "Sunset Dub", 3 }, { "Walnut Gold", 4 },
    { "Cream White", 5 },
    { "Custom at its default", UiTheme::custom },
    { "Custom from Cream White", UiTheme::custom, 5, 0xff3060c0 },
    { "Custom from Black", UiTheme::custom, 0, 0xff40c0ff },
};

inline void applyTheme (const ThemeCase& t)
{
    if (t.customFrom >= 0)
    {
        HalvaneLookAndFeel::setTheme (t.customFrom);
        HalvaneLookAndFeel::copyPaletteToCustom();
        vxm::look::customThemePalette.accent = t.customAccent;
    }
    else if (t.id == UiTheme::custom)
    {
        vxm::look::palette = vxm::look::startupPalette;
        vxm::look::customPaletteLoaded = false;
    }
    HalvaneLookAndFeel::setTheme (t.id);
}
} // namespace vxm::test
