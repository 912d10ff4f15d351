/*
 * Renders buttons, toggles and tick boxes into images and judges them by a few pixels, the
 * strongest ink colour or the bounds of the ink, with no stored reference pictures. Bodies go
 * through paint() and captions through caption(), so either can be measured without the other's
 * rules getting in the way. The theme and the learn overlay state are shared by everything that is
 * painted, so a test has to set them before it renders and before it reads an expected colour from
 * the palette.
 */
#include "look/LookTestSupport.h"

#include "look/Contrast.h"

using vxm::test::LookTest;
using vxm::test::near;
using vxm::test::Rendered;

namespace
{
using vxm::test::background;

using vxm::test::makeButton;

using vxm::test::brightness;

// Compares exactly, with no tolerance, so the faintest shadow or outline counts as drawn. An image
// without pixels passes.
bool isBackgroundOnly (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != background)
                return false;
    return true;
}

// The pad test depends on this choice: it expects dark pads in theme 0 and light ones in the
// other.
const int themes[] { 0, 5 };
} // namespace

// Paints every style in two themes and keeps the images for a person to look at.
class ButtonPaint : public LookTest
{
protected:
    // The theme goes into the image name, as in "theme0-key-cue-off", so callers pass the same
    // name under each theme. A margin leaves room around the button, and at() counts from the
    // button's corner, so negative coordinates reach into that margin.
    Rendered paint (const juce::String& name, juce::TextButton& b, bool highlighted = false, bool down = false,
                    int margin = 0)
    {
        auto r = vxm::test::renderButton (laf, b, highlighted, down, margin, background);
        vxm::test::saveImage (r.image, "theme" + juce::String (vxm::look::currentThemeId) + "-" + name);
        return r;
    }

    // The caption is rendered apart from the body, so the ink keeps its own alpha. That is why the
    // expected colours further down can state an opacity as well as a hue.
    juce::Image caption (const juce::String& name, juce::TextButton& b, bool down = false)
    {
        auto image = vxm::test::renderCaption (laf, b, false, down);
        vxm::test::saveImage (image, "theme" + juce::String (vxm::look::currentThemeId) + "-caption-" + name);
        return image;
    }
};

//==============================================================================
// Bodies

TEST_F (ButtonPaint, KeyLampLightsInItsCaptionColour)
{
    for (const int theme : themes)
    {
        HalvaneLookAndFeel::setTheme (theme);
        auto b = makeButton ("", "CUE");

        const auto off = paint ("key-cue-off", *b).at (8, 16);
        EXPECT_LT (juce::jmax (off.getRed(), off.getGreen(), off.getBlue()), 0x40) << theme;

        b->setToggleState (true, juce::dontSendNotification);
        const auto on = paint ("key-cue-on", *b).at (8, 16);
        EXPECT_GT (on.getBlue(), 0x60) << theme;
        // The caption colour of "CUE" is 0xff3c7fb8, with blue at 184 and red at 60. That lead of
        // 124 leaves ample room over the 48 asked for here, even when the lamp is shaded.
        EXPECT_GT (on.getBlue(), on.getRed() + 0x30) << theme;
    }
}

TEST_F (ButtonPaint, KeyRingOnlyForColouredCaptionsOrCustomColours)
{
    // The ring sits on the lamp's edge (x = 4); an orange caption gets none.
    auto plain = makeButton ("", "ZZ");
    auto cue = makeButton ("", "CUE");
    auto custom = makeButton ("", "ZZ");
    custom->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff202020));   // dark: ring brightened

    const auto plainRing = paint ("key-zz", *plain).at (4, 16);
    const auto cueRing = paint ("key-cue-ring", *cue).at (4, 16);
    const auto customRing = paint ("key-zz-custom", *custom).at (4, 16);

    // Orange or neutral grey never has more blue than red, so this rules out a blue ring on the
    // plain key. The cue and custom rings are then measured against that plain one rather than
    // against fixed colours.
    EXPECT_LE (plainRing.getBlue(), plainRing.getRed());
    EXPECT_GT (cueRing.getBlue(), plainRing.getBlue() + 6);
    EXPECT_GT (brightness (customRing), brightness (plainRing) + 15);
}

TEST_F (ButtonPaint, TransportKeyLightsAsDarkScreenWithGlow)
{
    for (const int theme : themes)
    {
        HalvaneLookAndFeel::setTheme (theme);
        // Taken after setTheme(), because the expected icon colour has to come from the palette
        // the button is painted with.
        const juce::Colour green (vxm::look::palette.green);
        auto b = makeButton ("", "PLAY");

        const auto off = paint ("key-play-off", *b);
        EXPECT_LT (std::abs (off.at (40, 6).getGreen() - off.at (40, 6).getRed()), 8) << theme;
        EXPECT_TRUE (near (off.at (30, 15), juce::Colour (0xffaaaaaa), 4)) << theme;   // grey icon

        b->setToggleState (true, juce::dontSendNotification);
        const auto on = paint ("key-play-on", *b);
        EXPECT_GT (on.at (40, 6).getGreen(), on.at (40, 6).getRed() + 12) << theme;    // glow beside the icon
        EXPECT_LT (on.at (40, 6).getGreen(), 0x70) << theme;                            // but still a dark screen
        EXPECT_TRUE (near (on.at (30, 15), green, 4)) << theme;                         // icon in palette green
    }
}

TEST_F (ButtonPaint, KillLampHasNoOuterGlow)
{
    auto kill = makeButton ("", "KILL", 40, 40);
    auto killLow = makeButton ("", "KILL LOW", 40, 40);
    kill->setToggleState (true, juce::dontSendNotification);
    killLow->setToggleState (true, juce::dontSendNotification);

    // The point lies near the left edge, where a glow would spill. Red minus blue measures its
    // tint, and "KILL LOW" serves as the control: it shows that a glow does reach this point, so a
    // low value for "KILL" means something.
    const auto a = paint ("key-kill-on", *kill).at (2, 20);
    const auto b = paint ("key-killlow-on", *killLow).at (2, 20);
    EXPECT_LT (a.getRed() - a.getBlue(), 6);
    EXPECT_GT (b.getRed() - b.getBlue(), 10);
}

TEST_F (ButtonPaint, TransparentKeyColourDrawsNoBodyButItsCaption)
{
    auto b = makeButton ("", "CUE");
    b->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    // With learning active an outline could be drawn as well, so the check also covers that a
    // button without a body gets no outline.
    LearnOverlayState::midiLearnActive = true;

    const auto body = vxm::test::renderButton (laf, *b, false, false, 0, background, true);
    EXPECT_TRUE (isBackgroundOnly (body.image));
    EXPECT_GT (vxm::test::strongestInk (caption ("transparent-cue", *b)).getAlpha(), 0x80);
}

TEST_F (ButtonPaint, LedLampsInBothThemes)
{
    for (const int theme : themes)
    {
        HalvaneLookAndFeel::setTheme (theme);
        auto led = makeButton ("d1_dub", "DUB");
        auto siren = makeButton ("siren_hold", "HOLD");
        auto rewind = makeButton ("", "REWIND");

        for (auto* b : { led.get(), siren.get(), rewind.get() })
        {
            const auto name = b->getButtonText().toLowerCase();
            const auto off = paint (name + "-off", *b).at (8, 20);
            EXPECT_LT (juce::jmax (off.getRed(), off.getGreen(), off.getBlue()), 0x30) << name << theme;

            // The pressed image has to be taken while the button is still toggled off. After the
            // next line both would show the toggled state, and the comparison would prove nothing.
            const auto pressed = paint (name + "-down", *b, false, true).at (8, 20);
            b->setToggleState (true, juce::dontSendNotification);
            const auto on = paint (name + "-on", *b).at (8, 20);
            EXPECT_EQ (on, pressed) << name << theme;                       // down lights as toggled
            EXPECT_GT (on.getRed(), 0x60) << name << theme;
            EXPECT_GT (on.getRed(), on.getBlue() + 0x40) << name << theme;
        }

        // The siren LED is filled with its LED colour, slightly dimmed.
        const auto lit = paint ("siren-hold-lit", *siren).at (8, 20);
        // The siren button is still toggled on from the loop above. Dimming 0xffe08040 by 0.92
        // takes its channels from 224, 128 and 64 to about 206, 118 and 59, and each may be off by
        // 24.
        EXPECT_TRUE (near (lit, juce::Colour (0xffe08040).withMultipliedBrightness (0.92f), 24)) << theme;
    }
}

TEST_F (ButtonPaint, SirenKeySinksWhenLitAndNeedsRoom)
{
    for (const int theme : themes)
    {
        HalvaneLookAndFeel::setTheme (theme);
        auto key = makeButton ("siren_slot1", "S1");
        // Lighting needs both this flag and the toggled state; the button further down has only
        // the second.
        key->setClickingTogglesState (true);
        const auto up = paint ("sirenkey-off", *key).at (10, 8);
        key->setToggleState (true, juce::dontSendNotification);
        const auto lit = paint ("sirenkey-on", *key).at (10, 8);
        // A lit key is the darker one here, since it is drawn as sunk, so the comparison runs the
        // other way round from the lamps.
        EXPECT_GT (brightness (up), brightness (lit) + 20);

        // Toggled but not toggleable: not lit, just tinted.
        auto plain = makeButton ("siren_slot1", "S1");
        plain->setToggleState (true, juce::dontSendNotification);
        EXPECT_GT (brightness (paint ("sirenkey-toggled", *plain).at (10, 8)), brightness (lit) + 20);

        auto tiny = makeButton ("siren_slot1", "S1", 80, 8);
        // At a height of 8 the key has no room for its body, and nothing at all may be left
        // behind, not even a shadow.
        EXPECT_TRUE (isBackgroundOnly (vxm::test::renderButton (laf, *tiny, false, false, 0, background, true).image));
    }
}

TEST_F (ButtonPaint, PadBodyFollowsThePanelColour)
{
    for (const int theme : themes)
    {
        HalvaneLookAndFeel::setTheme (theme);
        auto pad = makeButton ("samplePad", "C");
        const auto up = paint ("pad", *pad);
        const auto down = paint ("pad-down", *pad, false, true);

        // The limits are 240 for the dark pad and 528 for the light one, so a mid-grey pad would
        // fail in either theme.
        if (theme == 0)
            EXPECT_LT (brightness (up.at (10, 15)), 3 * 0x50);
        else
            EXPECT_GT (brightness (up.at (10, 15)), 3 * 0xb0);

        // The status dot stands out more while pressed.
        const auto contrast = [] (const Rendered& r) { return std::abs (brightness (r.at (74, 5)) - brightness (r.at (60, 10))); };
        // The contrast is an absolute difference between the dot and the pad beside it, so the
        // same check holds whether the dot is lighter or darker than the panel.
        EXPECT_GT (contrast (down), contrast (up) + 40) << theme;
    }
}

TEST_F (ButtonPaint, AlertButtonsIgnoreEveryOtherAttribute)
{
    vxm::test::tolerateXErrors();
    juce::AlertWindow alert ("Title", "Message", juce::MessageBoxIconType::NoIcon);
    // These ids would select the header and siren styles anywhere else, so they show that the
    // alert parent is considered first.
    auto ok = makeButton ("header", "OK");
    auto cancel = makeButton ("siren_hold", "Cancel");
    alert.addChildComponent (*ok);
    alert.addChildComponent (*cancel);

    for (const int theme : themes)
    {
        HalvaneLookAndFeel::setTheme (theme);
        const auto primary = paint ("alert-ok", *ok).at (10, 15);
        EXPECT_GT (primary.getRed(), 0xc0);
        EXPECT_LT (primary.getBlue(), 0x40);
        // Other buttons: a faint wash over the drop shadow.
        const auto wash = background.overlaidWith (juce::Colour (0x40000000)).overlaidWith (juce::Colour (0x0bffffff));
        // The order of the two layers matters: a background channel of 100 drops to about 75 under
        // the shadow and rises to about 83 under the white wash. The other way round it would end
        // near 80, outside the tolerance of 2.
        EXPECT_TRUE (near (paint ("alert-cancel", *cancel).at (10, 15), wash, 2));

        EXPECT_TRUE (near (vxm::test::strongestInk (caption ("alert-ok", *ok)), juce::Colour (0xff1c1206)));
        // The light caption, or the palette's text where it would vanish on a light panel.
        const auto cancelInk = theme == UiTheme::creamWhite ? juce::Colour (vxm::look::palette.text) : juce::Colour (0xebe8dcc8);
        EXPECT_TRUE (near (vxm::test::strongestInk (caption ("alert-cancel", *cancel)), cancelInk));
    }

    // The alert does not own the buttons, so they are taken out while all three still exist.
    alert.removeChildComponent (ok.get());
    alert.removeChildComponent (cancel.get());
}

TEST_F (ButtonPaint, PlainDialogUsesTheButtonsOwnColours)
{
    for (const int theme : themes)
    {
        HalvaneLookAndFeel::setTheme (theme);
        auto b = makeButton ("plainDialog", "PLAY");
        // The same three colours are expected under both themes, which shows that the palette has
        // no say in this style.
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff204060));
        b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff604020));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff11ee33));

        EXPECT_TRUE (near (paint ("plaindialog-off", *b).at (6, 15), juce::Colour (0xff204060)));

        // "PLAY" is a triangle filling the inset box, never the word.
        const auto ink = caption ("plaindialog-play", *b);
        EXPECT_TRUE (near (vxm::test::strongestInk (ink), juce::Colour (0xff11ee33)));
        const auto box = vxm::test::inkBounds (ink);
        // The ink runs from 17 to 63 across and from 6 to 24 down, so the triangle is 46 by 18 and
        // centred on (40, 15). Letters spelling the word would not fill that box.
        EXPECT_NEAR (box.getX(), 17, 1);
        EXPECT_NEAR (box.getRight(), 63, 1);
        EXPECT_NEAR (box.getY(), 6, 1);
        EXPECT_NEAR (box.getBottom(), 24, 1);

        b->setToggleState (true, juce::dontSendNotification);
        EXPECT_TRUE (near (paint ("plaindialog-on", *b).at (6, 15), juce::Colour (0xff604020)));
    }
}

TEST_F (ButtonPaint, SirenTriggerScreenAndInvisibleBodies)
{
    for (const int theme : themes)
    {
        HalvaneLookAndFeel::setTheme (theme);
        auto trigger = makeButton ("", "SIREN");
        // These two fills are compared exactly, because the trigger is a flat colour at this point
        // and does not depend on the theme.
        EXPECT_EQ (paint ("siren-trigger", *trigger).at (5, 15), juce::Colour (0xff5a3a1a));
        EXPECT_EQ (paint ("siren-trigger-down", *trigger, false, true).at (5, 15), juce::Colour (0xff8b4513).brighter (0.2f));

        auto screen = makeButton ("preset_screen", "PRESET");
        const auto s = paint ("preset-screen", *screen);
        EXPECT_TRUE (near (s.at (10, 16), juce::Colour (0xff020604), 3));
        // Row 1 lies above the inset screen, so the area around it has to stay untouched.
        EXPECT_EQ (s.at (10, 1), background);

        auto hidden = makeButton ("xoverCollapsedKill", "KILL");
        EXPECT_TRUE (isBackgroundOnly (paint ("collapsed-kill", *hidden).image));
        // A width of 2 is just below the smallest size that gets a style, so neither body nor
        // caption may appear.
        auto narrow = makeButton ("", "CUE", 2, 30);
        EXPECT_TRUE (isBackgroundOnly (paint ("narrow", *narrow).image));
    }
}

TEST_F (ButtonPaint, TinyButtonsPaintEveryStyleSafely)
{
    struct Kind { const char* id; const char* caption; };
    // These 13 kinds at 4 sizes make 52 renders, each toggled, highlighted and pressed with
    // learning active. That way the optional glows and outlines are also asked to fit into a
    // button of a few pixels.
    const Kind kinds[] { { "", "CUE" }, { "", "PLAY" }, { "", "DUB" }, { "siren_hold", "HOLD" }, { "siren_slot1", "S1" },
                         { "samplePad", "C" }, { "plainDialog", "PLAY" }, { "preset_screen", "H" }, { "", "SIREN" },
                         { "", "REWIND" }, { "header", "REC" }, { "knobTitleCream", "DRIVE" }, { "", "REVERB" } };
    LearnOverlayState::midiLearnActive = true;

    for (const auto& k : kinds)
        for (const int size : { 3, 4, 5, 9 })
        {
            auto b = makeButton (k.id, k.caption, size, size);
            b->setToggleState (true, juce::dontSendNotification);
            const auto r = vxm::test::renderButton (laf, *b, true, true, 4, background);
            // Far from the button nothing is touched, whatever the geometry.
            EXPECT_EQ (r.image.getPixelAt (0, 0), background) << k.id << " / " << k.caption << " " << size;
        }
}

//==============================================================================
// Learn outlines on bodies

TEST_F (ButtonPaint, LearnOutlineOnlyOnControlsThePredicatesPick)
{
    auto key = makeButton ("", "CUE");
    auto led = makeButton ("", "DUB");
    auto pad = makeButton ("samplePad", "A");
    auto mapped = makeButton ("mapped", "CUE");
    // The look asks this callback about a component. Matching on the id makes one button count as
    // mapped while the key, LED and pad buttons stay unmapped.
    LearnOverlayState::isMidiMapped = [] (const juce::Component* c) { return c->getComponentID() == "mapped"; };

    struct Probe { juce::TextButton* button; int x, y; const char* name; };
    // The outline sits at a different distance for each body: x is 1 on the key, 0 on the LED and
    // -2 on the pad, which is outside the button. The margin of 8 used below is what makes that
    // last point visible.
    const Probe probes[] { { key.get(), 1, 15, "key" }, { led.get(), 0, 15, "led" }, { pad.get(), -2, 15, "pad" } };

    for (const auto& p : probes)
    {
        // Each control is first painted with both modes off, so the later checks measure only what
        // learning adds and not the body's own colour.
        LearnOverlayState::midiLearnActive = false;
        LearnOverlayState::keyAssignActive = false;
        const auto quiet = paint (juce::String ("learn-off-") + p.name, *p.button, false, false, 8).at (p.x, p.y);

        LearnOverlayState::midiLearnActive = true;
        const auto midi = paint (juce::String ("learn-midi-") + p.name, *p.button, false, false, 8).at (p.x, p.y);
        // MIDI learning has to add blue without adding red, and key assignment has to add red, so
        // the two modes can be told apart at the same pixel.
        EXPECT_GT (midi.getBlue(), quiet.getBlue() + 4) << p.name;
        EXPECT_LE (midi.getRed(), quiet.getRed() + 1) << p.name;

        LearnOverlayState::midiLearnActive = false;
        LearnOverlayState::keyAssignActive = true;
        const auto keys = paint (juce::String ("learn-key-") + p.name, *p.button, false, false, 8).at (p.x, p.y);
        EXPECT_GT (keys.getRed(), quiet.getRed() + 2) << p.name;
    }

    // A mapped control keeps still.
    LearnOverlayState::keyAssignActive = false;
    LearnOverlayState::midiLearnActive = true;
    const auto learning = paint ("learn-mapped", *mapped, false, false, 8);
    LearnOverlayState::midiLearnActive = false;
    const auto quiet = paint ("learn-mapped-off", *mapped, false, false, 8);
    // Raw image coordinates include the margin of 8, so (9, 23) is the button's (1, 15) and (6,
    // 23) is its (-2, 15). These are the places where the key and the pad showed their outlines
    // above.
    EXPECT_TRUE (learning.image.getPixelAt (9, 23) == quiet.image.getPixelAt (9, 23));
    EXPECT_TRUE (learning.image.getPixelAt (6, 23) == quiet.image.getPixelAt (6, 23));
}

//==============================================================================
// Captions

TEST_F (ButtonPaint, CaptionInkColours)
{
    // Works out the colour of a caption lying over its own shadow. The overlap is more opaque than
    // either layer: black at 0x55 under ink at 0xcc comes out at an alpha of about 0xdd.
    const auto withShadow = [] (juce::uint32 c) { return juce::Colour (0x55000000).overlaidWith (juce::Colour (c)).getARGB(); };

    struct Case
    {
        const char* id;
        const char* caption;
        bool toggled;
        // Null means the fixed colour applies. With both given, as for the unlit "DELAY", the
        // expected ink depends on the theme, while a fixed value of 0 beside a palette colour, as
        // for "KILL", keeps the palette's in both.
        juce::uint32 ThemePalette::* fromPalette;
        juce::uint32 fixed;
    };
    // The first byte of a fixed colour is the opacity of the ink: 0xd9 is 217 of 255, about 85
    // percent. The table is built once, before a theme is chosen in the loop, so computed entries
    // such as the lifted "CUE" colour have to hold for both themes.
    const Case cases[] {
        { "header", "RADIO ON", false, nullptr, 0xd955dd55 },
        { "header", "RADIO ON", true, nullptr, 0xff000000 },
        { "header", "REC", true, nullptr, 0xff111111 },
        { "header", "REC", false, nullptr, 0xd9ff4040 },
        { "header", "KILL", true, &ThemePalette::text, 0 },
        { "", "TRIGGER", false, nullptr, 0xe6cf4418 },
        // Too faint on the dark key as it was: lifted towards the light text just enough.
        { "", "CUE", false, nullptr, vxm::look::liftedOn (juce::Colour (0x943c7fb8), juce::Colour (vxm::look::keyFieldColour),
                                                          vxm::look::captionContrast,
                                                          juce::Colour (vxm::look::lightOnDarkText)).getARGB() },
        { "", "CUE", true, nullptr, 0xeb000000 },
        { "", "DUB", true, nullptr, 0xff000000 },
        { "", "REWIND", true, nullptr, 0xff000000 },
        { "", "DELAY", true, nullptr, 0xff000000 },
        // The palette's text on the dark key, the fixed light text where that is dark.
        { "", "DELAY", false, &ThemePalette::text, vxm::look::lightOnDarkText },
        { "", "C", false, &ThemePalette::text, 0 },
        { "preset_screen", "H", true, nullptr, 0xff88ffaa },
        { "preset_screen", "H", false, nullptr, 0xd93cb43c },
        // Siren key captions sit on their own shadow, one pixel lower.
        { "siren_slot1", "S1", false, nullptr, withShadow (0xccb8b4ac) },
        { "siren_slot1", "SLOT", false, nullptr, withShadow (0xcc888888) },
    };

    for (const int theme : themes)
    {
        HalvaneLookAndFeel::setTheme (theme);
        for (const auto& c : cases)
        {
            auto b = makeButton (c.id, c.caption);
            b->setToggleState (c.toggled, juce::dontSendNotification);
            auto expected = c.fromPalette != nullptr ? juce::Colour (vxm::look::palette.*c.fromPalette)
                                                     : juce::Colour (c.fixed);
            // A palette colour with a fixed one beside it: the fixed one where the palette's is too dark.
            if (c.fromPalette != nullptr && c.fixed != 0 && theme == UiTheme::creamWhite)
                expected = juce::Colour (c.fixed);
            // Id, caption and state together keep the saved images apart, as in "header-REC-on".
            const auto name = juce::String (c.id) + "-" + c.caption + (c.toggled ? "-on" : "-off");
            EXPECT_TRUE (near (vxm::test::strongestInk (caption (name, *b)), expected))
                << c.id << " / " << c.caption << " toggled " << c.toggled << " theme " << theme;
        }
    }
}

TEST_F (ButtonPaint, CaptionOverridesAndGlow)
{
    auto own = makeButton ("", "CUE");
    own->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff00ff00));
    // The override replaces the hue but not the opacity: 0x94 is the same alpha from which the
    // unlit "CUE" row in the table above starts.
    EXPECT_TRUE (near (vxm::test::strongestInk (caption ("own-colour", *own)), juce::Colour (0x9400ff00)));

    auto title = makeButton ("knobTitleCream", "DRIVE");
    title->setColour (juce::TextButton::textColourOffId, juce::Colour (0xfff0e0c0));
    // A knob title is drawn at full opacity, so its own colour comes through unchanged, unlike on
    // the key before it.
    EXPECT_TRUE (near (vxm::test::strongestInk (caption ("knob-title", *title)), juce::Colour (0xfff0e0c0)));

    // Unlit LED captions glow in their LED colour.
    auto led = makeButton ("", "THROW");
    EXPECT_TRUE (near (vxm::test::strongestInk (caption ("led-throw-off", *led)),
                       juce::Colour (vxm::look::palette.green), 4));

    // A lit transport caption glows, ending in a lighter tint of its colour.
    auto load = makeButton ("", "LOAD");
    load->setToggleState (true, juce::dontSendNotification);
    const auto ink = vxm::test::strongestInk (caption ("load-on", *load));
    // Opacity and colour are checked apart. The layers of glow may stop slightly short of opaque,
    // at 248 of 255 or more, so the alpha is set to full before the colour is compared.
    EXPECT_GE (ink.getAlpha(), 0xf8);
    EXPECT_TRUE (near (ink.withAlpha ((juce::uint8) 0xff),
                       juce::Colour (vxm::look::palette.text).brighter (0.5f), 12));
}

TEST_F (ButtonPaint, CaptionSizes)
{
    // "fontScale" multiplies the key caption's height (13 -> 19.5 at height 40).
    auto plain = makeButton ("", "HHH", 120, 40);
    auto scaled = makeButton ("", "HHH", 120, 40);
    scaled->getProperties().set ("fontScale", 1.5);
    const auto plainHeight = vxm::test::inkBounds (caption ("scale-1", *plain)).getHeight();
    const auto scaledHeight = vxm::test::inkBounds (caption ("scale-1.5", *scaled)).getHeight();
    // Ink bounds are whole pixels, so the ratio cannot be exact: heights of 9 and 14 would give
    // 1.56. The tolerance of 0.2 allows for that rounding and still rules out an unscaled caption.
    EXPECT_NEAR ((double) scaledHeight / plainHeight, 1.5, 0.2);

    // Siren LED captions shrink to fit a narrow key, down to a floor.
    auto wide = makeButton ("siren_engine", "ENGINE", 200, 30);
    auto narrow = makeButton ("siren_engine", "ENGINE", 40, 30);
    const auto wideInk = vxm::test::inkBounds (caption ("siren-engine-wide", *wide));
    const auto narrowInk = vxm::test::inkBounds (caption ("siren-engine-narrow", *narrow));
    // Shrinking has to be clearly visible, to less than three quarters of the wide caption's
    // height, while the next check keeps the text from vanishing.
    EXPECT_LT (narrowInk.getHeight(), wideInk.getHeight() * 0.75);
    EXPECT_GE (narrowInk.getHeight(), 4);

    // A transport icon needs a box at least two pixels wide.
    auto nine = makeButton ("", "PLAY", 9, 30);
    auto ten = makeButton ("", "PLAY", 10, 30);
    // A button 10 wide leaves an icon 2 wide, so 8 pixels go to the inset. At 9 only 1 would
    // remain, and nothing is drawn.
    EXPECT_TRUE (vxm::test::inkBounds (caption ("stop-9px", *nine)).isEmpty());
    EXPECT_EQ (vxm::test::inkBounds (caption ("next-10px", *ten)).getWidth(), 2);
}

TEST_F (ButtonPaint, UnshortenedCaptionsOverflowEvenly)
{
    // Captions drawn without ellipsis are never cut: a long one spills out of
    // both sides of a narrow key alike.
    auto b = makeButton ("", "A VERY LONG CAPTION", 40, 30);
    // Wide enough to catch the spill on both sides. If the text reached the edge of the image it
    // would be cut there, and the two sides would look equal for the wrong reason.
    const int margin = 80;
    const auto r = vxm::test::renderButton (laf, *b, false, false, margin, juce::Colours::transparentBlack, false, true);
    vxm::test::saveImage (r.image, "caption-overflow");
    const auto ink = vxm::test::inkBounds (r.image);
    // Both values count pixels beyond the button's edges, which lie at 80 and 120 in the image.
    // Ink from 50 to 150 would give 30 on each side.
    const auto left = margin - ink.getX(), right = ink.getRight() - (margin + 40);
    EXPECT_GT (left, 20);
    EXPECT_NEAR (left, right, 3);
}

//==============================================================================
// Toggle buttons and tick boxes

TEST_F (ButtonPaint, ToggleButtonDotAndText)
{
    for (const int theme : themes)
    {
        HalvaneLookAndFeel::setTheme (theme);
        const auto& p = vxm::look::palette;
        juce::ToggleButton toggle ("Auto-play");
        toggle.setSize (120, 20);

        for (const bool on : { false, true })
        {
            toggle.setToggleState (on, juce::dontSendNotification);
            juce::Image image (juce::Image::ARGB, 120, 20, true);
            {
                // The inner scope ends the Graphics before any pixel is read from the image.
                juce::Graphics g (image);
                g.fillAll (background);
                laf.drawToggleButton (g, toggle, false, false);
            }
            vxm::test::saveImage (image, "theme" + juce::String (theme) + (on ? "-toggle-on" : "-toggle-off"));
            EXPECT_TRUE (near (image.getPixelAt (8, 10), juce::Colour (on ? p.green : p.textdim), 3)) << theme << on;

            // The caption ink sits right of the dot.
            juce::Image text (juce::Image::ARGB, 120, 20, true);
            {
                juce::Graphics g (text);
                // The dot lies in the first 14 columns. Clipping them away leaves the caption as
                // the only ink, so the strongest colour cannot come from the dot.
                g.excludeClipRegion ({ 0, 0, 14, 20 });
                laf.drawToggleButton (g, toggle, false, false);
            }
            // Text edges are smoothed and may never reach full opacity, so the alpha is set to 1
            // and only the hue is compared.
            EXPECT_TRUE (near (vxm::test::strongestInk (text).withAlpha (1.0f), juce::Colour (on ? p.text : p.textdim), 6));
        }
    }
}

TEST_F (ButtonPaint, TickBox)
{
    juce::Component owner;
    // Draws one box filling the whole image, so pixel coordinates are also box coordinates. The
    // owner is an empty component that is handed over only because the call takes one.
    const auto draw = [&] (bool ticked, bool enabled, bool highlighted, const juce::String& name)
    {
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        {
            juce::Graphics g (image);
            g.fillAll (background);
            laf.drawTickBox (g, owner, 0.0f, 0.0f, 20.0f, 20.0f, ticked, enabled, highlighted, false);
        }
        vxm::test::saveImage (image, "theme" + juce::String (vxm::look::currentThemeId) + "-tick-" + name);
        return image;
    };

    for (const int theme : themes)
    {
        HalvaneLookAndFeel::setTheme (theme);
        const auto& p = vxm::look::palette;
        const juce::Colour fill = juce::Colour (p.bg).darker (0.3f);

        // (8, 13) lies on the tick's corner.
        EXPECT_TRUE (near (draw (true, true, false, "ticked").getPixelAt (8, 13), juce::Colour (p.accent), 6)) << theme;
        // A disabled box keeps its tick and changes only the colour, from the accent to the dim
        // text colour.
        EXPECT_TRUE (near (draw (true, false, false, "ticked-disabled").getPixelAt (8, 13), juce::Colour (p.textdim), 6)) << theme;
        EXPECT_TRUE (near (draw (false, true, false, "empty").getPixelAt (8, 13), fill, 2)) << theme;

        // The border is fainter unless highlighted.
        const juce::Colour border (p.border);
        // Adds up the differences of the three channels, so a smaller result means closer to the
        // palette's border colour. A pixel of (90, 95, 100) against a border of (100, 100, 100)
        // gives 10 + 5 + 0 = 15.
        const auto distance = [&border] (juce::Colour c)
        {
            return std::abs (c.getRed() - border.getRed()) + std::abs (c.getGreen() - border.getGreen())
                 + std::abs (c.getBlue() - border.getBlue());
        };
        // Both pixels lie on the left edge. They are compared with each other rather than with an
        // exact colour, because a faint border mixes with whatever lies beneath it.
        const auto faint = draw (false, true, false, "empty").getPixelAt (1, 10);
        const auto strong = draw (false, true, true, "highlighted").getPixelAt (1, 10);
        EXPECT_LT (distance (strong), distance (faint)) << theme;
    }
}
