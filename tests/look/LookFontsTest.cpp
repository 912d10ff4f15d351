/*
 * Checks that the font names used by the interface resolve to the bundled faces, and that captions
 * keep their measured widths. JUCE resolves a typeface through the default look-and-feel and
 * caches it, so the result depends on which look is installed at the time. The fixture installs
 * ours first; the cache test does without it to control that order itself.
 */
#include "look/LookTestSupport.h"

using vxm::test::LookStateGuard;
using vxm::test::LookTest;
using LookFonts = LookTest;

namespace
{
// Asking for the typeface pointer forces the lookup; the height of 13 has no bearing on which face
// is found.
juce::Typeface::Ptr faceOf (const juce::String& name, int style)
{
    return juce::Font (name, 13.0f, style).getTypefacePtr();
}
} // namespace

TEST_F (LookFonts, InterfaceNamesResolveToTheBundledFaces)
{
    struct Case { juce::String name; int style; const char* family; const char* faceStyle; };
    // Monospaced italic is the odd row: it is expected to fall back to the regular face, while the
    // serif rows get true italics.
    const Case cases[] {
        { "Helvetica Neue", juce::Font::bold, "Liberation Sans", "Bold" },
        { "Helvetica Neue", juce::Font::plain, "Liberation Sans", "Regular" },
        { juce::Font::getDefaultSansSerifFontName(), juce::Font::plain, "Liberation Sans", "Regular" },
        { "Georgia", juce::Font::italic, "Liberation Serif", "Italic" },
        { juce::Font::getDefaultSerifFontName(), juce::Font::bold | juce::Font::italic, "Liberation Serif", "Bold Italic" },
        { juce::Font::getDefaultMonospacedFontName(), juce::Font::bold, "Liberation Mono", "Bold" },
        { juce::Font::getDefaultMonospacedFontName(), juce::Font::italic, "Liberation Mono", "Regular" },
    };

    for (const auto& c : cases)
    {
        auto face = faceOf (c.name, c.style);
        // Stops the test on null, since the next lines dereference the face.
        ASSERT_NE (face, nullptr) << c.name;
        EXPECT_EQ (face->getName(), c.family) << c.name;
        EXPECT_EQ (face->getStyle(), c.faceStyle) << c.name;
    }
}

TEST_F (LookFonts, CaptionWidthsAreFixed)
{
    // The bundled bold face's advances and kerning: every layout is measured with them.
    auto font = HalvaneLookAndFeel::captionFont (13.0f, 0.0f);
    EXPECT_NEAR (font.getStringWidthFloat ("PLAY"), 29.966f, 0.01f);
    auto kerned = HalvaneLookAndFeel::captionFont (13.0f, 0.06f);
    // The kerning factor is a share of the font height added per character: 4 letters * 0.06 * 13
    // = 3.12 px.
    EXPECT_NEAR (kerned.getStringWidthFloat ("PLAY") - font.getStringWidthFloat ("PLAY"), 4 * 0.06f * 13.0f, 0.05f);
}

TEST (LookFontsCache, FacesResolvedUnderAnotherLookAreReplaced)
{
    // Declared first, so it is destroyed last and restores the settings after both looks are gone.
    LookStateGuard guard;
    juce::LookAndFeel_V4 other;
    juce::LookAndFeel::setDefaultLookAndFeel (&other);
    // Resolved and cached while the framework's own look is the default.
    faceOf ("Helvetica Neue", juce::Font::bold);

    HalvaneLookAndFeel ours;
    juce::LookAndFeel::setDefaultLookAndFeel (&ours);
    // Same name and style as the cached lookup above, so a stale entry would show up here as
    // another family.
    EXPECT_EQ (faceOf ("Helvetica Neue", juce::Font::bold)->getName(), "Liberation Sans");
    // Uninstalled before ours goes out of scope, so the default never points at a destroyed
    // object.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
