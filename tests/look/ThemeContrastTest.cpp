// Text contrast in every theme, measured on rendered pixels: each text is
// drawn once with and once without its ink, and the pixel that changed most
// is compared with what lay under it (WCAG contrast ratio).

#include "look/LookTestSupport.h"

#include "look/Contrast.h"
#include "look/KnobComponent.h"
#include "panels/deck/PlayerPanel.h"
#include "support/EngineHarness.h"

#include <iomanip>
#include <map>
#include <tuple>
#include <iostream>
#include <vector>

using vxm::test::LookTest;

namespace
{
constexpr double body = 4.5, caption = 3.0;

// The strongest contrast any changed pixel of the area has against the
// pixel under it: the ink of fully covered text against its background.
struct Ink
{
    juce::Colour text, background;
    double ratio = 1.0;
};

Ink measureInk (const juce::Image& withText, const juce::Image& withoutText, juce::Rectangle<int> area)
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

// For a flat background that cannot be drawn without its text (the alert
// box): the most common colour is the background, the pixel furthest from it the ink.
Ink measureOnFlat (const juce::Image& image, juce::Rectangle<int> area)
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

juce::Image opaqueImage (int w, int h, juce::Colour fill)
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
};

std::vector<DrawnText> groupGlyphs (const std::vector<GlyphNotingContext::Glyph>& glyphs)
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
        }
        else
        {
            texts.push_back ({ juce::String::charToString (g.character), g.bounds, g.font.getHeight() });
        }
        last = &g;
    }
    return texts;
}

struct ThemeCase
{
    const char* name;
    int id;
    // For the custom rows: the theme the palette was made from, and a change to it.
    int customFrom = -1;
    juce::uint32 customAccent = 0;
};

const ThemeCase themeCases[] {
    { "Black", 0 }, { "Studio Blue", 1 }, { "Carbon", 2 }, { "Sunset Dub", 3 }, { "Walnut Gold", 4 },
    { "Cream White", 5 },
    { "Custom from Cream White", UiTheme::custom, 5, 0xff3060c0 },
    { "Custom from Black", UiTheme::custom, 0, 0xff40c0ff },
};

// Keys of every colour source: palette text and green, fixed colours, the
// transport keys, and greys that were faint even on the dark themes.
const char* const keyCaptions[] { "DELAY", "TIME", "PLAY", "LOOP", "CUE", "KILL", "SOLO", "REC", "MUTE",
                                  "RESTART", "Srn1", "MIC", "TAP", "+", "NEXT", "STEP", "LIST", "SOFT", "RESET" };
const char* const ledCaptions[] { "THROW", "DUB IT", "PHASE", "SPIN" };

struct Row
{
    juce::String theme, element;
    double ratio, needed;
};
} // namespace

class ThemeContrast : public LookTest
{
protected:
    std::vector<Row> rows;
    // One sheet per theme, for a person to look at.
    juce::Image sheet;
    int sheetX = 0, sheetY = 0, rowHeight = 0;

    void check (const ThemeCase& t, const juce::String& element, const Ink& ink, double needed,
                const juce::String& where = {})
    {
        rows.push_back ({ t.name, element, ink.ratio, needed });
        EXPECT_GE (ink.ratio, needed) << t.name << ": " << element << " text " << ink.text.toDisplayString (true)
                                      << " on " << ink.background.toDisplayString (true) << where;
    }

    void place (const juce::Image& image)
    {
        if (sheetX + image.getWidth() > sheet.getWidth())
        {
            sheetX = 0;
            sheetY += rowHeight + 8;
            rowHeight = 0;
        }
        juce::Graphics (sheet).drawImageAt (image, sheetX, sheetY);
        sheetX += image.getWidth() + 8;
        rowHeight = juce::jmax (rowHeight, image.getHeight());
    }

    static void applyTheme (const ThemeCase& t)
    {
        if (t.customFrom >= 0)
        {
            HalvaneLookAndFeel::setTheme (t.customFrom);
            HalvaneLookAndFeel::copyPaletteToCustom();
            vxm::look::customThemePalette.accent = t.customAccent;
        }
        HalvaneLookAndFeel::setTheme (t.id);
    }

    void alerts (const ThemeCase& t)
    {
        const auto& p = vxm::look::palette;
        std::unique_ptr<juce::AlertWindow> titled (laf.createAlertWindow (
            "Delete the recording?", {}, "OK", "Cancel", {}, juce::MessageBoxIconType::NoIcon, 2, nullptr));
        std::unique_ptr<juce::AlertWindow> message (laf.createAlertWindow (
            {}, "The take has not been saved and will be lost when the program quits.", "OK", "Cancel", {},
            juce::MessageBoxIconType::NoIcon, 2, nullptr));

        for (auto* alert : { titled.get(), message.get() })
        {
            const auto shot = alert->createComponentSnapshot (alert->getLocalBounds());
            place (shot);

            int buttonsTop = alert->getHeight();
            for (auto* child : alert->getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (child))
                    buttonsTop = juce::jmin (buttonsTop, b->getY());
            const auto textArea = juce::Rectangle<int> (0, 0, alert->getWidth(), buttonsTop).reduced (6);
            check (t, alert == titled.get() ? "alert title" : "alert message", measureOnFlat (shot, textArea), body);
        }

        for (auto* child : titled->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
                for (const bool highlighted : { false, true })
                {
                    const auto full = vxm::test::renderButton (laf, *b, highlighted, false, 0, juce::Colour (p.panel));
                    const auto bare = vxm::test::renderButton (laf, *b, highlighted, false, 0, juce::Colour (p.panel), true);
                    check (t, "alert button " + b->getButtonText() + (highlighted ? " (hover)" : ""),
                           measureInk (full.image, bare.image, b->getLocalBounds()), caption);
                    if (! highlighted)
                        place (full.image);
                }
    }

    void knobs (const ThemeCase& t)
    {
        const auto& p = vxm::look::palette;
        for (const bool dotted : { false, true })
        {
            KnobComponent knob ("DECAY", 0.0, 10.0, 2.5, "s");
            if (dotted)
                knob.applyDotsStyle (juce::Colour (0x00000000));
            knob.setSize (64, 90);

            const auto render = [&]
            {
                auto image = opaqueImage (knob.getWidth(), knob.getHeight(), juce::Colour (p.panel));
                juce::Graphics g (image);
                knob.paintEntireComponent (g, false);
                return image;
            };

            const auto full = render();
            place (full);
            const auto value = knob.valueLabel.getText();
            knob.valueLabel.setText ({}, juce::dontSendNotification);
            const auto noValue = render();
            knob.valueLabel.setText (value, juce::dontSendNotification);
            knob.titleLabel.setText ({}, juce::dontSendNotification);
            const auto noTitle = render();

            const juce::String kind (dotted ? "dotted knob " : "knob ");
            check (t, kind + "value", measureInk (full, noValue, knob.valueLabel.getBounds()), body);
            check (t, kind + "title", measureInk (full, noTitle, knob.titleLabel.getBounds()), caption);
        }
    }

    void keys (const ThemeCase& t, const char* const* captions, size_t count, const char* kind, const juce::String& id)
    {
        for (size_t i = 0; i < count; ++i)
            for (const bool lit : { false, true })
            {
                juce::TextButton b (captions[i]);
                b.setComponentID (id);
                b.setSize (80, 30);
                b.setToggleState (lit, juce::dontSendNotification);
                const auto under = juce::Colour (vxm::look::palette.panel);
                const auto full = vxm::test::renderButton (laf, b, false, false, 0, under);
                const auto bare = vxm::test::renderButton (laf, b, false, false, 0, under, true);
                check (t, juce::String (kind) + " " + captions[i] + (lit ? " lit" : " unlit"),
                       measureInk (full.image, bare.image, b.getLocalBounds()), caption);
                place (full.image);
            }
    }

    // Every text a deck draws, measured on the deck as painted: with its
    // delay and reverb sends off (their captions dimmed) and on, on a deck
    // built in the theme and on one built in the start-up theme before the
    // switch. Read-outs count as body text, the rest as captions.
    void deck (const ThemeCase& t, PlayerPanel& startedIn, vxm::test::EngineHarness& h)
    {
        PlayerPanel builtIn (h->deck2Player, "DECK 2", h->mainDelay, h->reverb, h->tapeStop[1], h->spinRewind[1],
                             h->filterSweep[1]);
        for (auto* panel : { &startedIn, &builtIn })
        {
            panel->setSize (714, 560);
            for (const bool sendsOn : { false, true })
            {
                setSends (*panel, sendsOn);
                // A theme switch repaints; the deck's tick follows within 33 ms.
                static_cast<juce::Timer&> (*panel).timerCallback();
                const auto full = renderGlyphs (*panel, true);
                const auto bare = renderGlyphs (*panel, false);
                const juce::String state = juce::String (panel == &builtIn ? "deck built in theme" : "deck after switch")
                                         + (sendsOn ? ", sends on" : ", sends off");
                for (const auto& text : groupGlyphs (full.second))
                {
                    const bool readOut = isReadOut (*panel, text.bounds);
                    check (t, state + ": \"" + text.text + "\"", measureInk (full.first, bare.first, text.bounds),
                           readOut ? body : caption, " at " + text.bounds.toString());
                }
                if (panel == &builtIn)
                    vxm::test::saveImage (full.first, juce::String ("contrast-") + t.name + "-deck-sends-" + (sendsOn ? "on" : "off"));
            }
            setSends (*panel, false);
        }
    }

    static void setSends (PlayerPanel& panel, bool on)
    {
        for (auto* b : { &panel.delaySendButton, &panel.reverbSendButton })
            if (b->getToggleState() != on)
            {
                b->setToggleState (on, juce::dontSendNotification);
                b->onClick();
            }
    }

    static std::pair<juce::Image, std::vector<GlyphNotingContext::Glyph>> renderGlyphs (juce::Component& c, bool withText)
    {
        auto image = opaqueImage (c.getWidth(), c.getHeight(), juce::Colour (vxm::look::palette.bg));
        GlyphNotingContext context (image, withText);
        {
            juce::Graphics g (context);
            c.paintEntireComponent (g, false);
        }
        return { image, std::move (context.glyphs) };
    }

    // Value and time read-outs, and the track title.
    static bool isReadOut (PlayerPanel& panel, juce::Rectangle<int> area)
    {
        // The deepest visible component under the text's centre, clicks or not.
        juce::Component* c = &panel;
        auto point = area.getCentre();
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
        if (auto* label = dynamic_cast<juce::Label*> (c))
            return label->getComponentID() == "valueLabel" || label == &panel.titleLabel
                || label == &panel.remainingTimeLabel || label == &panel.totalTimeLabel;
        return false;
    }

    void menus (const ThemeCase& t)
    {
        const int w = 240, itemH = 24;
        const auto background = [&]
        {
            juce::Image image (juce::Image::ARGB, w, itemH, true);
            juce::Graphics g (image);
            laf.drawPopupMenuBackground (g, w, itemH);
            return image;
        };

        auto menu = opaqueImage (w, 4 * itemH, juce::Colours::black);
        juce::Graphics sheetGraphics (menu);
        laf.drawPopupMenuBackground (sheetGraphics, w, 4 * itemH);

        struct Item { const char* element; bool header, highlighted; const char* shortcut; };
        const Item items[] { { "menu header", true, false, nullptr }, { "menu item", false, false, nullptr },
                             { "menu item (highlighted)", false, true, nullptr },
                             { "menu shortcut", false, false, "Ctrl+S" } };
        int y = 0;
        for (const auto& item : items)
        {
            auto full = background(), bare = background();
            {
                juce::Graphics g (full), gb (bare);
                const juce::Rectangle<int> area (0, 0, w, itemH);
                if (item.header)
                {
                    laf.drawPopupMenuSectionHeader (g, area, "DECK 1");
                }
                else
                {
                    const juce::String text (item.shortcut != nullptr ? "" : "Load Track...");
                    const juce::String keys (item.shortcut != nullptr ? item.shortcut : "");
                    laf.drawPopupMenuItem (g, area, false, true, item.highlighted, false, false, text, keys, nullptr, nullptr);
                    laf.drawPopupMenuItem (gb, area, false, true, item.highlighted, false, false, {}, {}, nullptr, nullptr);
                }
            }
            check (t, item.element, measureInk (full, bare, full.getBounds()), body);
            sheetGraphics.setOpacity (1.0f);
            sheetGraphics.drawImageAt (full, 0, y);
            y += itemH;
        }
        place (menu);
        vxm::test::saveImage (menu.rescaled (2 * w, 8 * itemH), juce::String ("contrast-") + t.name + "-menu-2x");
    }
};

TEST_F (ThemeContrast, EveryTextReadsInEveryTheme)
{
    vxm::test::EngineHarness h;
    PlayerPanel startedIn (h->deck1Player, "DECK 1", h->mainDelay, h->reverb, h->tapeStop[0], h->spinRewind[0],
                           h->filterSweep[0]);
    for (const auto& t : themeCases)
    {
        applyTheme (t);
        sheet = opaqueImage (900, 760, juce::Colour (vxm::look::palette.bg));
        sheetX = sheetY = rowHeight = 0;

        alerts (t);
        knobs (t);
        menus (t);
        keys (t, keyCaptions, std::size (keyCaptions), "key", {});
        keys (t, ledCaptions, std::size (ledCaptions), "LED", {});
        deck (t, startedIn, h);

        vxm::test::saveImage (sheet, juce::String ("contrast-") + t.name);
    }

    // The table, for the record.
    std::cout << std::left << std::setw (26) << "theme" << std::setw (60) << "element" << "ratio  needed\n";
    for (const auto& r : rows)
        std::cout << std::setw (26) << r.theme << std::setw (60) << r.element << std::fixed << std::setprecision (2)
                  << std::setw (7) << r.ratio << r.needed << (r.ratio < r.needed ? "  LOW" : "") << "\n";
}

// The colour helper keeps what reads and moves only what does not.
TEST (ThemeContrastHelper, KeepsReadableColoursAndMendsTheRest)
{
    using namespace vxm::look;
    EXPECT_NEAR (contrastRatio (juce::Colours::black, juce::Colours::white), 21.0, 0.01);
    EXPECT_NEAR (contrastRatio (juce::Colours::white, juce::Colours::white), 1.0, 0.001);
    // A translucent colour counts as blended on its background.
    EXPECT_NEAR (contrastRatio (juce::Colour (0x00ffffff), juce::Colours::black), 1.0, 0.001);

    const juce::Colour dark (0xff221e18), cream (0xffe8dbbf), brown (0xff2a2013), light (lightOnDarkText);
    EXPECT_EQ (readableOn (juce::Colour (0xffffb41f), dark, captionContrast, light), juce::Colour (0xffffb41f));
    // What does not read takes the fallback: the palette's text on a panel,
    // the fixed light colour on a dark field.
    EXPECT_EQ (readableOn (brown, dark, captionContrast, light), light);
    EXPECT_EQ (readableOn (juce::Colour (0xebe8dcc8), cream, bodyContrast, brown), brown);
    // A coloured caption keeps its hue: it is lifted only as far as it needs.
    const juce::Colour red (0x94cc2020);
    const auto lifted = liftedOn (red, dark, captionContrast, light);
    EXPECT_GE (contrastRatio (lifted, dark), captionContrast);
    EXPECT_LT (contrastRatio (lifted, dark), captionContrast + 0.6);
    EXPECT_GT (lifted.getRed(), lifted.getGreen() + 40);
    // A fallback that cannot reach it either goes on towards black or white.
    for (const auto background : { juce::Colour (0xff777777), juce::Colour (0xff303030), juce::Colour (0xffd0d0d0) })
    {
        const auto mended = readableOn (juce::Colour (0xff808080), background, bodyContrast, juce::Colour (0xff888888));
        EXPECT_GE (contrastRatio (mended, background), bodyContrast) << background.toDisplayString (true);
        EXPECT_EQ (mended.getAlpha(), 0xff);
    }
}
