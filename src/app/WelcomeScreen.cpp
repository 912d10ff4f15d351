/*
 * Paints the mode chooser and reports the chosen card through onChoice. A timer advances one tick
 * counter, from which static functions derive the current quote, its fade and the heading's
 * strength. Painting is split by how often things change: a backdrop image holds the still parts,
 * while the quote and the heading are cropped images drawn at a varying opacity. tick() repaints
 * just the rectangles whose look changed, and paint() draws from the images, which are built on
 * demand. A new size, pixel scale or look-and-feel drops them.
 */
#include "app/WelcomeScreen.h"

#include "app/Version.h"
#include "app/VexmoorLogo.h"

#include <array>
#include <cmath>

namespace
{
struct Quote
{
    const char* text;
    const char* attribution;
};

// numQuotes fixes the length and is also what quoteIndexAt() wraps at. With fewer entries than
// that the rest would hold null pointers, so the constant and the list change together.
const std::array<Quote, WelcomeScreen::numQuotes> quotes { {
    { "The space between the notes is where the music breathes.", "Sound-system saying" },
    { "Take it all out, then give it back bit by bit.", "Mixing-desk wisdom" },
    { "An echo is the room remembering what you played.", "Studio lore" },
    { "Bass is felt before it is heard.", "Dancehall saying" },
    { "Every fader is an instrument.", "The engineer's rule" },
    { "Let the reverb tell the part of the story the vocal left out.", "Dub-plate notes" },
    { "Drop the drums and the whole crowd leans in.", "Selector's advice" },
    { "Tape rolls, the spring splashes, the siren calls: the session is alive.", "Late-night session" },
    { "Play the mix, not the track.", "Sound-system saying" } } };

juce::Font helvetica (float height, int style = juce::Font::plain)
{
    return juce::Font ("Helvetica Neue", height, style);
}

juce::Font georgia (float height, int style)
{
    return juce::Font ("Georgia", height, style);
}

// Puts a text box on whole coordinates, rounding position and size separately: 10.6, 20.2, 33.4,
// 18 becomes 11, 20, 33, 18.
juce::Rectangle<float> rounded (float x, float y, float w, float h)
{
    return juce::Rectangle<float> (x, y, w, h).toNearestInt().toFloat();
}
} // namespace

const char* const WelcomeScreen::newsPageAddress = "https://vexmoor.app/news";

//==============================================================================
WelcomeScreen::ChoiceBtn::ChoiceBtn (const juce::String& label, juce::Colour accentColour, bool withPlayIcon, bool isSecondary)
    : juce::Button (label), accent (accentColour), playIcon (withPlayIcon), secondary (isSecondary)
{
}

void WelcomeScreen::ChoiceBtn::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The face images are sized in physical pixels, so a new scale, as on another display, makes
    // all four stale. The size is not checked here: resized() gives each card a fixed one.
    if (scale != facesScale)
    {
        faces = {};
        facesScale = scale;
    }
    // Hover adds 1 and press adds 2: idle is image 0, hover 1, press 2 and both together 3.
    auto& face = faces[(size_t) ((highlighted ? 1 : 0) + (down ? 2 : 0))];
    if (! face.isValid())
    {
        // Drawn once per state; a hover or press shows the state's image.
        face = juce::Image (juce::Image::ARGB, juce::roundToInt (std::ceil ((float) getWidth() * scale)),
                            juce::roundToInt (std::ceil ((float) getHeight() * scale)), true);
        juce::Graphics faceGraphics (face);
        faceGraphics.addTransform (juce::AffineTransform::scale (scale));
        paintFace (faceGraphics, highlighted, down);
    }
    WelcomeScreen::drawImage (g, face, {}, scale, 1.0f);
}

void WelcomeScreen::ChoiceBtn::paintFace (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // A press outranks a hover, and the secondary card's frame is fainter than the other's only
    // while it is idle.
    const float frameAlpha = down ? 1.0f : highlighted ? 0.9f : secondary ? 0.34f : 0.55f;
    g.setColour (juce::Colour (0xff060605));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setColour (accent.withAlpha (frameAlpha));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 6.0f,
                            highlighted ? 1.7f : secondary ? 1.0f : 1.3f);

    const float iconAlpha = (down || highlighted) ? 1.0f : 0.85f;
    const float cx = 0.5f * w, cy = 0.34f * h;
    const float s = playIcon ? 16.0f : 19.0f;

    if (playIcon)
    {
        juce::Path triangle;
        // With s = 16 the triangle spans 8 left to 13.6 right of the icon's centre and 11.52 above
        // and below it.
        triangle.addTriangle (cx - 0.5f * s, cy - 0.72f * s, cx - 0.5f * s, cy + 0.72f * s, cx + 0.85f * s, cy);
        g.setColour (accent.withAlpha (iconAlpha));
        g.strokePath (triangle, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        juce::Path arc;
        // The angle is 140 degrees to each side of the top, which leaves an 80 degree gap at the
        // bottom, like a rotary knob's scale.
        arc.addCentredArc (cx, cy, s, s, 0.0f, -2.443461f, 2.443461f, true);
        g.setColour (accent.withAlpha (iconAlpha));
        g.strokePath (arc, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        const float r = 0.62f * s;
        juce::Path needle;
        needle.startNewSubPath (cx, cy);
        // The two factors are the sine and cosine of 38 degrees, so the needle points that far
        // clockwise from straight up and ends inside the arc.
        needle.lineTo (cx + 0.6157f * r, cy - 0.7880f * r);
        g.setColour (juce::Colour (0xfff0ebdf).withAlpha (iconAlpha));
        g.strokePath (needle, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const auto label = getButtonText();
    // The first word is drawn in cream and the rest in the accent colour: "OPEN THE DESK" splits
    // into "OPEN" and "THE DESK". A label without a space is drawn wholly in cream.
    const auto first = label.upToFirstOccurrenceOf (" ", false, false);
    const auto rest = label.fromFirstOccurrenceOf (" ", false, false);

    const float size = playIcon ? 15.0f : 19.0f;
    const auto font = helvetica (size, juce::Font::bold).withExtraKerningFactor (0.1f);
    const float w1 = font.getStringWidthFloat (first);
    const float ws = font.getStringWidthFloat (" ");
    const float w2 = font.getStringWidthFloat (rest);
    const float textAlpha = (highlighted || down) ? 1.0f : 0.92f;
    // Both parts and the space between them are measured, so the two separate draws are centred as
    // one line. The 2 extra pixels in each box leave room for rounding.
    const float x0 = 0.5f * w - (w1 + ws + w2) / 2.0f;
    const float y = std::round (0.56f * h);

    g.setFont (font);
    g.setColour (juce::Colour (0xfff0ebdf).withAlpha (textAlpha));
    g.drawText (first, rounded (x0, y, w1 + 2.0f, size + 6.0f), juce::Justification::centredLeft, false);
    g.setColour (accent.withAlpha (textAlpha));
    g.drawText (rest, rounded (x0 + w1 + ws, y, w2 + 2.0f, size + 6.0f), juce::Justification::centredLeft, false);
}

//==============================================================================
WelcomeScreen::WelcomeScreen()
{
    // The flag handed on is true for compact. While nobody has set onChoice, a click does nothing.
    fullControlCard.onClick = [this]
    {
        if (onChoice)
            onChoice (false);
    };
    compactCard.onClick = [this]
    {
        if (onChoice)
            onChoice (true);
    };

    // Holds because the backdrop covers the whole area, so nothing behind the screen needs
    // painting.
    setOpaque (true);
    // The window fades the screen in after adding it. The animator's fadeIn does nothing for a
    // component already visible at full alpha, so the fade depends on starting at zero.
    setAlpha (0.0f);
    startTimer (tickMs);
    logo = vxm::app::logoImage();

    addAndMakeVisible (fullControlCard);
    addAndMakeVisible (compactCard);
}

WelcomeScreen::~WelcomeScreen()
{
    stopTimer();
}

int WelcomeScreen::quoteIndexAt (int tickCount) noexcept
{
    // The division holds one index for ticksPerQuote ticks, and the remainder returns to the first
    // quote after the last. The result is a valid index for tick counts from zero up.
    return (tickCount / ticksPerQuote) % numQuotes;
}

float WelcomeScreen::quoteFadeAt (int tickCount) noexcept
{
    // Ten ticks into a quote the fade is 10 / 25 = 0.4. Phase 0 gives 0, so the change of quote
    // happens while nothing is visible. The fade-out leaves 1.0 without a jump only when
    // ticksPerQuote is 150, so that constant and these phases must change together.
    const int phase = tickCount % ticksPerQuote;
    if (phase < 25)
        return (float) phase / 25.0f;
    if (phase <= 125)
        return 1.0f;
    return (float) (ticksPerQuote - phase) / 25.0f;
}

float WelcomeScreen::headingAlphaAt (int tickCount) noexcept
{
    // Rises from 0.272 at tick 0 through 0.384 at tick 20 to 0.496 at tick 40 and then stays
    // there, after which tick() no longer repaints the heading.
    const float a = juce::jmin ((float) tickCount / 40.0f, 1.0f) * 0.28f + 0.34f;
    return 0.8f * a;
}

void WelcomeScreen::timerCallback()
{
    tick();
}

void WelcomeScreen::tick()
{
    // The counter moves on even while the screen has no size, so the quotes and fades keep their
    // time.
    const int before = ticks++;
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // The quote where it was and where it is, when its look changed; only
    // the fades change it, and a new quote comes in from nothing.
    const int from = quoteIndexAt (before), to = quoteIndexAt (ticks);
    // Comparing floats exactly works here, as the fully shown phase returns the same 1.0 for each
    // tick and so causes no repaint.
    const float fadeFrom = quoteFadeAt (before), fadeTo = quoteFadeAt (ticks);
    if (from != to || fadeFrom != fadeTo)
    {
        juce::Rectangle<int> area;
        // The rectangle is copied because quoteImage() returns a reference to the one cached
        // quote, which a call for another index overwrites. When the quote changes, fadeTo is 0,
        // so just the old quote's area is repainted and the new one is not built yet.
        if (fadeFrom > 0.0f)
            area = quoteImage (from).area;
        if (fadeTo > 0.0f)
            area = area.getUnion (quoteImage (to).area);
        if (! area.isEmpty())
            repaint (area);
    }

    if (headingAlphaAt (before) != headingAlphaAt (ticks))
    {
        const auto area = headingImage().area;
        if (! area.isEmpty())
            repaint (area);
    }
}

void WelcomeScreen::resized()
{
    // 472 is both cards and the 30 gap: 252 + 30 + 190. At 1440 x 800, x is 484 and b is 668. The
    // cards then start at y 536 and 562, and both end at 668.
    const int x = (getWidth() - 472) / 2;
    const int b = (int) ((float) getHeight() - 132.0f);
    fullControlCard.setBounds (x, b - 132, 252, 132);
    compactCard.setBounds (x + 282, b - 106, 190, 106);
    // The images hold positions worked out from the old size.
    dropImages();
}

void WelcomeScreen::lookAndFeelChanged()
{
    // Another look-and-feel may resolve the same font names to other typefaces, so text already
    // drawn can be out of date.
    dropImages();
    repaint();
}

void WelcomeScreen::dropImages()
{
    backdrop = {};
    // An emptied entry must carry a key that is neither a quote's index nor 0. Otherwise
    // quoteImage() and headingImage() would take it for finished and the text would stay away.
    quote = {};
    heading = {};
}

void WelcomeScreen::drawImage (juce::Graphics& g, const juce::Image& image, juce::Point<float> at, float scale,
                               float opacity)
{
    if (! image.isValid() || opacity <= 0.0f)
        return;
    g.setOpacity (opacity);
    // Images are made at the physical scale and shrunk back here, so one image pixel meets one
    // screen pixel. At scale 2 a 252 x 132 card is a 504 x 264 image. The position is in component
    // coordinates and is applied after the shrinking.
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale).translated (at));
}

const juce::Image& WelcomeScreen::backdropImage()
{
    if (! backdrop.isValid() && getWidth() > 0 && getHeight() > 0)
    {
        // The pixels start uncleared, which is allowed because paintBackdrop() first fills
        // everything. Rounding up covers a part pixel at the edge: 1001 wide at 1.25 is 1251.25
        // and becomes 1252. Without a size the image stays invalid and drawImage() skips it.
        backdrop = juce::Image (juce::Image::RGB, juce::roundToInt (std::ceil ((float) getWidth() * imageScale)),
                                juce::roundToInt (std::ceil ((float) getHeight() * imageScale)), false);
        juce::Graphics g (backdrop);
        g.addTransform (juce::AffineTransform::scale (imageScale));
        paintBackdrop (g, (float) getWidth(), (float) getHeight());
    }
    return backdrop;
}

WelcomeScreen::Fading WelcomeScreen::makeFading (juce::Rectangle<int> band,
                                                 const std::function<void (juce::Graphics&)>& draw) const
{
    Fading made;
    const int pw = juce::roundToInt (std::ceil ((float) band.getWidth() * imageScale));
    const int ph = juce::roundToInt (std::ceil ((float) band.getHeight() * imageScale));
    if (pw <= 0 || ph <= 0)
        return made;

    juce::Image drawn (juce::Image::ARGB, pw, ph, true);
    {
        juce::Graphics g (drawn);
        // Moves the band's corner to the image's origin before scaling, so the draw function can
        // go on using the component's own coordinates.
        g.addTransform (juce::AffineTransform::translation ((float) -band.getX(), (float) -band.getY()).scaled (imageScale));
        draw (g);
    }

    // Cut to the pixels the text touched: a tick repaints only those.
    int left = pw, top = ph, right = -1, bottom = -1;
    {
        const juce::Image::BitmapData pixels (drawn, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x)
                if (reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y))->getAlpha() != 0)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }
    }
    // right is still -1 when no pixel had any alpha. The result then has an empty area, which the
    // callers skip.
    if (right < 0)
        return made;

    // Both edges are inclusive, hence the 1: columns 10 to 19 are 10 wide.
    const juce::Rectangle<int> ink (left, top, right - left + 1, bottom - top + 1);
    // A clipped image shares the pixels of the one it came from. The copy lets the much larger
    // band be freed.
    made.image = drawn.getClippedImage (ink).createCopy();
    // The ink's offset is in physical pixels and is divided back: 300 at scale 2 is 150 from the
    // band's left. The area is rounded outwards so that a repaint covers the image's part pixels.
    made.at = band.getPosition().toFloat() + ink.getPosition().toFloat() / imageScale;
    made.area = juce::Rectangle<float> (made.at.x, made.at.y, (float) ink.getWidth() / imageScale,
                                        (float) ink.getHeight() / imageScale)
                    .getSmallestIntegerContainer();
    // Drawn off the pixel grid, the image's edge may spread into the next pixel.
    if (imageScale != 1.0f)
        made.area = made.area.expanded (1);
    return made;
}

const WelcomeScreen::Fading& WelcomeScreen::quoteImage (int index)
{
    // Holds one quote at a time, so the returned reference is good until another index is asked
    // for or the images are dropped.
    if (quote.key != index)
    {
        const auto w = (float) getWidth();
        const auto h = (float) getHeight();
        // These sizes must stay equal to the ones in paintQuote(), or the band would cut the text.
        // At 1440 x 800 they are 36 and 24, and the band runs from y 216 to 530, around a quote
        // box from 288 to 414 and an attribution ending at 458.
        const float qs = juce::jmin (0.032f * w, 36.0f);
        const float as = juce::jmin (0.022f * w, 24.0f);
        // Room for more lines than the text's box holds, above and below.
        const auto band = juce::Rectangle<float>::leftTopRightBottom (0.0f, 0.36f * h - 2.0f * qs, w,
                                                                      0.36f * h + 5.5f * qs + as + 20.0f)
                              .getSmallestIntegerContainer();
        quote = makeFading (band, [this, index, w, h] (juce::Graphics& g) { paintQuote (g, index, w, h); });
        // Set after the assignment, which replaces the whole entry, key included. It is set even
        // when nothing was drawn, so an empty result is not rebuilt on each tick.
        quote.key = index;
    }
    return quote;
}

const WelcomeScreen::Fading& WelcomeScreen::headingImage()
{
    // There is one heading, so key 0 just means that it is built. The band leaves 8 pixels above
    // and below the text box of paintHeading().
    if (heading.key != 0)
    {
        const auto w = (float) getWidth();
        const auto h = (float) getHeight();
        const auto band = juce::Rectangle<float> (0.0f, h - 112.0f, w, 32.0f).getSmallestIntegerContainer();
        heading = makeFading (band, [this, w, h] (juce::Graphics& g) { paintHeading (g, w, h); });
        heading.key = 0;
    }
    return heading;
}

void WelcomeScreen::paint (juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The scale is known only while painting, so it is checked before any image is used here.
    // Images that tick() made at an older scale are dropped too.
    if (scale != imageScale)
    {
        dropImages();
        imageScale = scale;
    }

    drawImage (g, backdropImage(), {}, imageScale, 1.0f);

    const float fade = quoteFadeAt (ticks);
    if (fade > 0.0f)
    {
        const auto& q = quoteImage (quoteIndexAt (ticks));
        // A repaint asked for by the heading alone leaves the quote out, and the other way round.
        if (g.clipRegionIntersects (q.area))
            drawImage (g, q.image, q.at, imageScale, fade);
    }

    const auto& hd = headingImage();
    if (g.clipRegionIntersects (hd.area))
        drawImage (g, hd.image, hd.at, imageScale, headingAlphaAt (ticks));
}

void WelcomeScreen::paintBackdrop (juce::Graphics& g, float w, float h)
{
    const float cx = w * 0.5f;

    g.fillAll (juce::Colour (0xff000000));

    {
        juce::ColourGradient vignette (juce::Colour (0x00000000), cx, 0.42f * h, juce::Colour (0xb8000000), cx, 1.08f * h, true);
        vignette.addColour (0.65, juce::Colour (0x40000000));
        g.setGradientFill (vignette);
        g.fillAll();
    }

    if (logo.getWidth() > 0 && logo.getHeight() > 0)
    {
        // At a height of 800 the logo is 280.8 high and about 317 wide, keeping its 700 to 620
        // shape. The limit of 310 takes over from a height of about 884.
        const float th = juce::jmin (0.351f * h, 310.0f);
        const float tw = (float) logo.getWidth() * th / (float) logo.getHeight();
        g.drawImage (logo, { cx - tw / 2.0f, 0.05f * h, tw, th }, juce::RectanglePlacement::centred);
    }

    // Corner brackets.
    g.setColour (juce::Colour (0x30d49a1e));
    for (const auto& corner : { juce::Point<float> (20.0f, 20.0f), juce::Point<float> (w - 20.0f, 20.0f),
                                juce::Point<float> (20.0f, h - 20.0f), juce::Point<float> (w - 20.0f, h - 20.0f) })
    {
        // The signs turn both arms towards the middle of the screen, whichever corner is drawn.
        const float dx = corner.x < cx ? 25.0f : -25.0f;
        const float dy = corner.y < h * 0.5f ? 25.0f : -25.0f;
        g.drawLine (corner.x, corner.y, corner.x + dx, corner.y, 1.0f);
        g.drawLine (corner.x, corner.y, corner.x, corner.y + dy, 1.0f);
    }

    g.setFont (helvetica (12.0f).withExtraKerningFactor (0.2f));
    g.setColour (juce::Colour (0x66e8dcc8));
    g.drawText (juce::String ("v") + vxm::app::version, juce::Rectangle<float> (0.0f, h - 44.0f, w, 20.0f),
                juce::Justification::centred, false);

    // Part of the still backdrop, so the link's bounds are worked out when that image is built,
    // not on each paint.
    paintNewsLine (g, w, h);
}

void WelcomeScreen::paintHeading (juce::Graphics& g, float w, float h) const
{
    g.setFont (helvetica (11.0f).withExtraKerningFactor (0.34f));
    // Drawn in full colour, as paint() applies headingAlphaAt() to the finished image.
    g.setColour (juce::Colour (0xffd49a1e));
    g.drawText ("CHOOSE YOUR EXPERIENCE", juce::Rectangle<float> (0.0f, h - 104.0f, w, 16.0f),
                juce::Justification::centred, false);
}

// At full strength: the fade is applied where the image is drawn.
void WelcomeScreen::paintQuote (juce::Graphics& g, int index, float w, float h) const
{
    const auto& q = quotes[(size_t) index];
    const float cx = w * 0.5f;

    const float qs = juce::jmin (0.032f * w, 36.0f);
    juce::AttributedString text;
    text.append (q.text, georgia (qs, juce::Font::italic), juce::Colour (0xfff0e8d8).withAlpha (0.85f));
    text.setJustification (juce::Justification::centred);
    // Long quotes wrap inside 76 % of the width and are centred in a box 3.5 text heights tall.
    text.setWordWrap (juce::AttributedString::byWord);
    text.setLineSpacing (1.3f);
    text.draw (g, { 0.12f * w, 0.36f * h, 0.76f * w, 3.5f * qs });

    const float as = juce::jmin (0.022f * w, 24.0f);
    const auto attributionFont = georgia (as, juce::Font::plain);
    // Counted from the bottom of the quote's box, not its last line, so the attribution keeps its
    // place for short and long quotes.
    const float ay = 0.36f * h + 3.5f * qs + 12.0f;
    const float aw = attributionFont.getStringWidthFloat (q.attribution);

    g.setColour (juce::Colour (0xffff9800).withAlpha (0.3f));
    // Each rule is 40 long and 18 away from the text. For a 200 wide attribution centred at 720
    // the left one runs from 562 to 602 and the right one from 838 to 878.
    g.fillRect (cx - aw / 2.0f - 58.0f, ay + 0.45f * as, 40.0f, 0.8f);
    g.fillRect (cx + aw / 2.0f + 18.0f, ay + 0.45f * as, 40.0f, 0.8f);

    juce::AttributedString attribution;
    attribution.append (q.attribution, attributionFont, juce::Colour (0xffc8a050).withAlpha (0.6f));
    attribution.setJustification (juce::Justification::centred);
    attribution.draw (g, { 0.2f * w, ay, 0.6f * w, as + 8.0f });
}

void WelcomeScreen::paintNewsLine (juce::Graphics& g, float w, float h)
{
    const juce::String lead ("Want product news and updates?  ");
    const juce::String link ("Subscribe");
    const auto font = helvetica (13.5f);
    const float w1 = font.getStringWidthFloat (lead);
    const float w2 = font.getStringWidthFloat (link);
    // The lead and the link are centred as one line but drawn apart, as they differ in colour and
    // only the link is underlined and clickable.
    const float x0 = (w - (w1 + w2)) / 2.0f;
    const float y = h - 72.0f;

    g.setFont (font);
    g.setColour (juce::Colour (0xa0e8dcc8));
    g.drawText (lead, rounded (x0, y, w1, 18.0f), juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (0xffd49a1e));
    g.drawText (link, rounded (x0 + w1, y, w2, 18.0f), juce::Justification::centredLeft, false);
    g.fillRect (x0 + w1, y + 15.0f, w2, 1.0f);

    // Kept in component coordinates for the mouse handlers, and 4 wider on each side than the
    // word, so that it is easier to hit.
    linkBounds = juce::Rectangle<float> (x0 + w1 - 4.0f, y, w2 + 8.0f, 18.0f).toNearestInt();
}

void WelcomeScreen::mouseMove (const juce::MouseEvent& e)
{
    // Runs on each move, so the hand cursor also goes away again once the pointer leaves the link.
    setMouseCursor (linkBounds.contains (e.getPosition()) ? juce::MouseCursor::PointingHandCursor
                                                          : juce::MouseCursor::NormalCursor);
}

void WelcomeScreen::mouseUp (const juce::MouseEvent& e)
{
    // The place of the release decides, and without an openLink handler nothing happens.
    if (linkBounds.contains (e.getPosition()) && openLink)
        openLink (juce::URL (newsPageAddress));
}
