/*
 * Paints the compact player's buttons and the whole player into off-screen images and checks
 * chosen pixels, so the sample coordinates below hold only for the sizes set beside them. The
 * small widgets are drawn straight through paintButton or paintEntireComponent, while the player
 * is captured as a component snapshot. For the lever switch single pixels are not enough, so its
 * word is found by sliding a drawn template over the picture. Colours come from global look and
 * background values, which have to be set before the painting that is to show them.
 */
#include "panels/compact/CompactTestSupport.h"

#include "look/LookTestSupport.h"
#include "support/UiTestSupport.h"
#include "look/PanelDrawing.h"
#include "panels/playlist/PlaylistPanel.h"

#include <cmath>
#include <vector>

using namespace vxm::test;

namespace
{
// Calls the button's paintButton directly, with hover and press passed in as plain flags, so no
// mouse or window is needed. The image starts fully transparent, so a pixel the button leaves
// alone reads back with alpha 0.
template <typename ButtonType>
juce::Image paintButton (ButtonType& b, int w, int h, bool over = false, bool down = false)
{
    b.setSize (w, h);
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    b.paintButton (g, over, down);
    return image;
}

// A pixel counts only above half alpha, which leaves out faint antialiased edges.
int opaquePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0x80 ? 1 : 0;
    return n;
}

// Brightness of every pixel, row by row.
std::vector<float> brightness (const juce::Image& image)
{
    std::vector<float> v ((size_t) (image.getWidth() * image.getHeight()));
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            v[(size_t) (y * image.getWidth() + x)] = image.getPixelAt (x, y).getPerceivedBrightness();
    return v;
}

// How plainly a word can be read somewhere in an image: the word in the
// switch's letters at the given scale is slid over it, and the best
// normalised correlation of brightness is returned (1: the word exactly).
double bestMatch (const juce::Image& image, const juce::String& word, float scale)
{
    // Letter height and canvas grow with the scale: at 4 the font is 22 high on an 80 by 48
    // canvas. The caller must draw the switch at the same scale, because the search tries
    // positions but no other sizes.
    const juce::Font font (uiTypefaceName(), 5.5f * scale, juce::Font::bold);
    juce::Image drawn (juce::Image::ARGB, (int) (20 * scale), (int) (12 * scale), true);
    {
        juce::Graphics g (drawn);
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (word, drawn.getBounds(), juce::Justification::centred, false);
    }
    // The box around every pixel brighter than 0.1, grown one pixel at a time.
    juce::Rectangle<int> ink;
    for (int y = 0; y < drawn.getHeight(); ++y)
        for (int x = 0; x < drawn.getWidth(); ++x)
            if (drawn.getPixelAt (x, y).getPerceivedBrightness() > 0.1f)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
    // A rim of black, 4 pixels at scale 4, is kept around the letters where the canvas allows it.
    // The dark surround is then part of the match, and a plain bright patch scores badly.
    const auto tmpl = drawn.getClippedImage (ink.expanded ((int) scale).getIntersection (drawn.getBounds()));
    const int tw = tmpl.getWidth(), th = tmpl.getHeight(), iw = image.getWidth(), ih = image.getHeight();
    const auto t = brightness (tmpl), im = brightness (image);
    const double n = (double) t.size();
    double tMean = 0.0;
    for (float v : t)
        tMean += v;
    tMean /= n;
    double tVar = 0.0;
    for (float v : t)
        tVar += (v - tMean) * (v - tMean);

    // Stays at -1 if the template is larger than the image or every window is flat.
    double best = -1.0;
    for (int oy = 0; oy + th <= ih; ++oy)
        for (int ox = 0; ox + tw <= iw; ++ox)
        {
            // Only the template has its mean taken off in the cross sum. Its deviations add up to
            // zero, so the window's own mean cancels out and one pass over the window is enough.
            double sum = 0.0, sumSq = 0.0, cross = 0.0;
            for (int y = 0; y < th; ++y)
                for (int x = 0; x < tw; ++x)
                {
                    const double a = im[(size_t) ((oy + y) * iw + ox + x)];
                    sum += a;
                    sumSq += a * a;
                    cross += a * (t[(size_t) (y * tw + x)] - tMean);
                }
            // This is the summed squared deviation, not divided by n, to match tVar. A window of
            // one even brightness gives about 0 and is skipped, as it would otherwise divide by
            // zero.
            const double var = sumSq - sum * sum / n;
            if (var > 1.0e-9)
                best = juce::jmax (best, cross / std::sqrt (var * tVar));
        }
    return best;
}

class CompactWidgets : public ::testing::Test
{
protected:
    LookStateGuard look;
};

class CompactShots : public CompactFixture
{
};
} // namespace

TEST_F (CompactWidgets, MinimiseGlyphHasNoPlateAndTheOthersDo)
{
    GlyphButton minimise, play;
    minimise.glyph = 4;
    const auto bare = paintButton (minimise, 22, 24);
    // Two corners that a plate would cover must still be transparent.
    EXPECT_EQ (bare.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_EQ (bare.getPixelAt (20, 2).getAlpha(), 0);
    EXPECT_GT (opaquePixels (bare, { 0, 0, 22, 24 }), 0);   // the bar itself
    const auto plated = paintButton (play, 28, 26);
    EXPECT_EQ (plated.getPixelAt (3, 3).getAlpha(), 0xff);
}

TEST_F (CompactWidgets, PresetArrowsPointTheirWay)
{
    // Set before painting and well above the 0x90 that greenIn counts from, so the arrow's 0xdd
    // green is told apart from darker pixels.
    vxm::look::palette.green = 0xff33dd77;
    for (const bool left : { true, false })
    {
        PresetArrow arrow (left);
        const auto image = paintButton (arrow, 24, 20);
        // The tip's column is thin, the base's column is tall.
        auto greenIn = [&] (int x)
        {
            int n = 0;
            for (int y = 0; y < 20; ++y)
                n += image.getPixelAt (x, y).getGreen() > 0x90 ? 1 : 0;
            return n;
        };
        // The columns lie either side of the middle of the 24 pixel width. A left arrow has its
        // tip near column 9, so fewer green pixels are found there than in column 14, and a right
        // arrow gives the reverse.
        const int leftCol = greenIn (9), rightCol = greenIn (14);
        if (left)
            EXPECT_LT (leftCol, rightCol);
        else
            EXPECT_GT (leftCol, rightCol);
        saveImage (image, left ? "compact-arrow-left" : "compact-arrow-right");
    }
}

TEST_F (CompactWidgets, HoldButtonIsLitExactlyWhileHeld)
{
    HoldTextButton hold ("REWIND");
    hold.setSize (62, 26);
    std::vector<bool> heard;
    hold.onHold = [&] (bool down) { heard.push_back (down); };
    // Both pictures are painted with the same arguments, so a difference between them can only
    // come from the state the button itself holds.
    juce::Image off (juce::Image::ARGB, 62, 26, true), on (juce::Image::ARGB, 62, 26, true);
    {
        juce::Graphics g (off);
        hold.paintEntireComponent (g, false);
    }
    hold.mouseDown (mouseAt (hold, { 4.0f, 4.0f }));
    EXPECT_TRUE (hold.getToggleState());
    {
        juce::Graphics g (on);
        hold.paintEntireComponent (g, false);
    }
    hold.mouseUp (mouseAt (hold, { 4.0f, 4.0f }));
    EXPECT_FALSE (hold.getToggleState());
    // Exactly one call on press and one on release, in that order; a repeated call would fail too.
    EXPECT_EQ (heard, (std::vector<bool> { true, false }));
    EXPECT_NE (off.getPixelAt (31, 13), on.getPixelAt (31, 13));

    // With no onHold set, press and release must still work and change the lit state.
    HoldTextButton silent ("SIREN");
    silent.setSize (40, 20);
    silent.mouseDown (mouseAt (silent, { 2.0f, 2.0f }));
    EXPECT_TRUE (silent.getToggleState());
    silent.mouseUp (mouseAt (silent, { 2.0f, 2.0f }));
    EXPECT_FALSE (silent.getToggleState());
}

TEST_F (CompactWidgets, VintageSwitchMovesItsLeverAndLamp)
{
    VintageSwitch sw;
    // Painted before the state changes, as both pictures come from the same switch.
    const auto offImage = paintButton (sw, 62, 18);
    sw.setToggleState (true, juce::dontSendNotification);
    const auto onImage = paintButton (sw, 62, 18);
    // The lamp glows orange only when on.
    EXPECT_GT (onImage.getPixelAt (51, 9).getRed(), 0xa0);
    // The two limits are far apart, so a lamp of middling red, say 0x70, fails both checks.
    EXPECT_LT (offImage.getPixelAt (51, 9).getRed(), 0x40);
    saveImage (onImage, "compact-switch-on");
}

// The word the switch can be read by, beside its lever, is the state in force.
TEST_F (CompactWidgets, TheSwitchReadsTheStateItIsIn)
{
    // The switch keeps its 62 by 18 layout and is enlarged by the transform to 248 by 72, which
    // gives the small letters enough pixels to compare.
    constexpr float scale = 4.0f;
    VintageSwitch sw;
    sw.setSize (62, 18);
    for (const bool on : { false, true })
    {
        sw.setToggleState (on, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, (int) (62 * scale), (int) (18 * scale), true);
        {
            juce::Graphics g (image);
            // An opaque ground gives every pixel a defined brightness, even where the switch
            // paints nothing.
            g.fillAll (juce::Colour (0xff161616));
            g.addTransform (juce::AffineTransform::scale (scale));
            sw.paintButton (g, false, false);
        }
        const double shown = bestMatch (image, on ? "ON" : "OFF", scale);
        const double other = bestMatch (image, on ? "OFF" : "ON", scale);
        EXPECT_GT (shown, 0.9) << (on ? "on" : "off");
        // The two words share the letter O, so a good score alone proves little. With 0.95 for the
        // right word and 0.90 for the wrong one, the first check passes and this one fails.
        EXPECT_GT (shown, other + 0.1) << (on ? "on" : "off") << ": reads " << shown << " against " << other;
        saveImage (image, on ? "compact-switch-on-large" : "compact-switch-off-large");
    }
}

TEST_F (CompactShots, PlayerInEveryThemeAndBackground)
{
    const auto track = writeTrack ("King Tubby Meets Rockers Uptown.wav", 30.0);
    ASSERT_TRUE (engine().deck1Player.loadFile (track));
    engine().deck1Player.setPosition (12.0);
    ASSERT_TRUE (engine().samplePlayer.loadFile (0, writeTrack ("horn.wav", 0.5)));
    PlaylistPanel playlist (engine().deck1Player, engine().deck2Player);
    playlist.addFiles ({ track.getFullPathName() });
    player->toggleSection();
    player->setPlaylistPanel (&playlist);
    // Set after the section is toggled, so this height is the one in force for the snapshots.
    player->setSize (470, 635);
    player->stepEqPreset (1);
    engine().siren.gate.store (true);
    engine().siren.displayPitch.store (400.0f);
    // The ticks are run by hand before the first shot and not between shots, so the four pictures
    // differ by theme and background rather than by playback.
    for (int i = 0; i < 60; ++i)
        player->tick();

    struct Shot
    {
        int theme;
        juce::uint32 bg;
        const char* name;
    };
    const Shot shots[] { { UiTheme::defaultDark, 0xff161616, "compact-dark-default-bg" },
                         { UiTheme::defaultDark, 0xfff4ecda, "compact-dark-cream-bg" },
                         { UiTheme::creamWhite, 0xff161616, "compact-cream-default-bg" },
                         { UiTheme::creamWhite, 0xfff4ecda, "compact-cream-cream-bg" } };
    for (const auto& s : shots)
    {
        HalvaneLookAndFeel::setTheme (s.theme);
        vxm::compact::compactBackgroundColour = s.bg;
        // Sent after both the theme and the colour are in place, so that components reacting to it
        // see the new values.
        player->sendLookAndFeelChange();
        const auto image = player->createComponentSnapshot (player->getLocalBounds());
        saveImage (image, s.name);
        // Row 300 lies below the normal 278 pixel height, so this samples the left edge of the
        // extended area. Alpha is forced to full, which leaves only the colour to be compared.
        EXPECT_EQ (image.getPixelAt (2, 300).withAlpha ((juce::uint8) 0xff), juce::Colour (s.bg)) << s.name;
    }
    // The playlist is a local and goes away at the end of this body, while the player lives until
    // the fixture is destroyed, so the pointer has to be dropped first.
    player->setPlaylistPanel (nullptr);
}

TEST_F (CompactShots, AStoredColourThatIsNoNumberPaintsTheDefault)
{
    writeSettingsFile ("<VexmoorSettings compactBg=\"x\"/>");
    // The fixture has already set the default, which would let the check pass by itself. Starting
    // from 0 means the expected colour has to be put there by the new player.
    vxm::compact::compactBackgroundColour = 0x00000000;
    // Built after the file is written and the colour cleared, since the fixture's first player was
    // made before either.
    player = std::make_unique<CompactPlayerComponent> (engine(), &deck (0));
    player->setSize (470, 278);
    const auto image = player->createComponentSnapshot (player->getLocalBounds());
    EXPECT_EQ (image.getPixelAt (5, 250), juce::Colour (0xff161616));
}
