/*
 * Checks which colours, roles and styles the look assigns to a button from its id, caption, size
 * and parent, without painting anything. Most tests walk a table whose rows include near misses
 * and conflicts, so the tables record which rule wins when several could match. Expected colours
 * are either fixed or looked up in the current palette, which is why the theme is set before they
 * are resolved. The suite names are aliases of one fixture, so the tests share its setup.
 */
#include "look/LookTestSupport.h"

using vxm::test::LookTest;
using ButtonClassification = LookTest;
using ButtonCaptionColour = LookTest;
using Body = HalvaneLookAndFeel::BodyStyle;
using Caption = HalvaneLookAndFeel::CaptionStyle;

namespace
{
using vxm::test::makeButton;

// A fixed colour, or one read from the palette at the moment of the check.
struct Expected
{
    juce::uint32 fixed = 0;
    // A pointer to member rather than a colour, so that one table row can be checked under several
    // themes. When it is set, it takes precedence over the fixed value.
    juce::uint32 ThemePalette::* fromPalette = nullptr;

    // Call this after setTheme(), since the result follows whichever palette is current at that
    // moment. A default Expected resolves to colour 0, transparent black.
    juce::Colour get() const
    {
        return juce::Colour (fromPalette != nullptr ? vxm::look::palette.*fromPalette : fixed);
    }
};

// These two helpers fill exactly one of the fields and leave the other at 0 or null, so a row
// cannot name two colours by accident.
Expected fixed (juce::uint32 c) { return { c, nullptr }; }
Expected pal (juce::uint32 ThemePalette::* m) { return { 0, m }; }
} // namespace

TEST_F (ButtonCaptionColour, Table)
{
    struct Case { const char* caption; Expected colour; };
    // Several rows matter as pairs. "REC RADIO" is green although it contains REC, so the radio
    // rule outranks the red one. "CUE" is blue but "CUE STOP" is not, and "NEXT" and "NEXT TUNE"
    // differ too, so a longer caption does not inherit the colour of its first word. "ZZ" and the
    // empty caption both end at 0xffff9800.
    const Case cases[] {
        { "Record", fixed (0xffff4040) },          // "REC" in any case
        { "DIRECT", fixed (0xffff4040) },          // the substring row comes before the exact ones
        { "RADIO ON", pal (&ThemePalette::green) },
        { "REC RADIO", pal (&ThemePalette::green) },
        { "KILL", fixed (0xffcc2020) },
        { "KILL LOW", fixed (0xffcc3838) },
        { "SOLO", fixed (0xffffb41f) },
        { "E", pal (&ThemePalette::green) },
        { "A", pal (&ThemePalette::green) },
        { "H", fixed (0xffcfa235) },
        { "I", fixed (0xffff9800) },
        { "ZZ", fixed (0xffff9800) },
        { "Bluetooth MIDI", fixed (0xffaaaaaa) },
        { "Show advanced options", fixed (0xffaaaaaa) },
        { "DELAY", pal (&ThemePalette::text) },
        { "NEXT TUNE", pal (&ThemePalette::text) },
        { "LOOP", pal (&ThemePalette::green) },
        { "MUTE", fixed (0xffff4040) },
        { "PAUSE", pal (&ThemePalette::green) },
        { "REWIND", fixed (0xffe08040) },
        { "NEXT", fixed (0xffaaaaaa) },
        { "CUE", fixed (0xff3c7fb8) },
        { "CUE STOP", fixed (0xffff9800) },
        { "DUB IT", fixed (0xffbb1010) },
        { "THROW", pal (&ThemePalette::green) },
        { "SPIN", fixed (0xffe08040) },
        { "SIREN", fixed (0xff9a5fd8) },
        { "CROSSOVER & PADS", fixed (0xff999aaa) },
        { "STEP", pal (&ThemePalette::green) },
        { "TAPE CHARACTER", fixed (0xffaaaaaa) },
        { "PHASER", fixed (0xffff9800) },
        { "MIC ON", pal (&ThemePalette::green) },
        { "LINE SET", fixed (0xff44aacc) },
        { "LINE 2 ON", fixed (0xffb4a788) },
        { "Open Playlist", pal (&ThemePalette::green) },
        { "Save Session", fixed (0xffff9800) },
        { "DECK 2", fixed (0xffff9800) },
        { "Srn2", fixed (0xff888888) },
        { "L", fixed (0xffcfa235) },
        { "LIST", pal (&ThemePalette::green) },
        { "HP", fixed (0xffff9800) },
        { "TRIGGER", fixed (0xffcf4418) },
        { "HOLD", fixed (0xffcc3333) },
        { "MAN", fixed (0xff3a9aaa) },
        { "BEND", fixed (0xff9a5fd8) },
        { "-", fixed (0xffc4c4c4) },
        { "HARD", fixed (0xffbb8820) },
        { "RESET", fixed (0xffddddd0) },
        { "OFF", pal (&ThemePalette::green) },
        { "Test", pal (&ThemePalette::text) },
        { "test", fixed (0xffff9800) },            // exact rows are case-sensitive
        { "", fixed (0xffff9800) },
    };

    // The second theme shows that palette rows follow the theme while fixed rows keep their
    // colour.
    for (const int theme : { 0, 5 })
    {
        HalvaneLookAndFeel::setTheme (theme);
        for (const auto& c : cases)
            EXPECT_EQ (HalvaneLookAndFeel::captionColour (c.caption), c.colour.get())
                << "\"" << c.caption << "\" in theme " << theme;
    }
}

TEST_F (ButtonClassification, LedButtonsAndTheirColours)
{
    struct Case { const char* id; const char* caption; bool led; Expected colour; };
    // Ids and captions have to match in full and in case: "lim_softer" is no LED although
    // "lim_soft" is, "PHASER" is none although "PHASE" is, and "dub" is none although "DUB" is.
    // "SIREN" with the id "dubSiren" gets 0xffcf4418 here, not the 0xff9a5fd8 that its caption
    // alone gives in the table above.
    const Case cases[] {
        { "xover_kill_low", "KILL", true, pal (&ThemePalette::red) },
        { "xover_kill_low", "THROW", true, pal (&ThemePalette::red) },   // the id row comes first
        { "xover_solo_mid", "SOLO", true, fixed (0xffffb41f) },
        { "d1_dub", "DUB IT", true, pal (&ThemePalette::red) },
        { "", "DUB", true, pal (&ThemePalette::red) },
        { "", "PHASE", true, pal (&ThemePalette::accent) },
        { "", "THROW", true, pal (&ThemePalette::green) },
        { "", "SPIN", true, fixed (0xffe08040) },
        { "dubSiren", "SIREN", true, fixed (0xffcf4418) },
        { "cp_drawer_tab", "", true, fixed (0xffa06e16) },
        { "lim_soft", "SOFT", true, pal (&ThemePalette::green) },
        { "lim_medium", "MEDIUM", true, fixed (0xffffb41f) },
        { "lim_hard", "HARD", true, fixed (0xffff4040) },
        { "lim_enable", "ON", true, pal (&ThemePalette::green) },
        { "xover_dlg_solo", "", true, fixed (0xffffb41f) },
        { "xover_dlg_link", "", true, pal (&ThemePalette::green) },
        { "xover_dlg_fir", "", true, fixed (0xff3a9aaa) },
        { "xover_dlg_iir", "", true, fixed (0xffaaaaaa) },
        { "xover_dlg_close", "", true, pal (&ThemePalette::green) },
        { "", "PHASER", false, {} },
        { "lim_softer", "", false, {} },
        { "", "dub", false, {} },
    };

    HalvaneLookAndFeel::setTheme (5);
    for (const auto& c : cases)
    {
        auto b = makeButton (c.id, c.caption);
        EXPECT_EQ (HalvaneLookAndFeel::isLedButton (*b), c.led) << c.id << " / " << c.caption;
        // Rows that are no LED carry an empty Expected, which is a filler and not a colour to
        // compare with.
        if (c.led)
            EXPECT_EQ (HalvaneLookAndFeel::buttonColour (*b), c.colour.get()) << c.id << " / " << c.caption;
    }
}

TEST_F (ButtonClassification, SirenButtonsAndKeys)
{
    // The caption is deliberately meaningless, so the id alone has to give this button both siren
    // roles.
    auto hold = makeButton ("siren_hold", "ANYTHING");
    EXPECT_TRUE (HalvaneLookAndFeel::isSirenButton (*hold));
    EXPECT_TRUE (HalvaneLookAndFeel::isSirenKey (*hold));
    EXPECT_EQ (HalvaneLookAndFeel::sirenLedColour (*hold), juce::Colour (0xffe08040));

    auto route = makeButton ("siren_route", "ROUTE");
    EXPECT_EQ (HalvaneLookAndFeel::sirenLedColour (*route), juce::Colour (0xffe8dcc8));

    // A key can be recognised in two ways: by a slot id, or with no id at all by the caption "SET
    // S3". In both cases it is a siren key without being a siren button.
    for (const auto* id : { "siren_slot2", "" })
    {
        auto key = makeButton (id, juce::String (id).isEmpty() ? "SET S3" : "S2");
        EXPECT_FALSE (HalvaneLookAndFeel::isSirenButton (*key)) << id;
        EXPECT_TRUE (HalvaneLookAndFeel::isSirenKey (*key)) << id;
    }

    // One extra character in the id and a lower-case caption are each enough to lose the match, so
    // neither role applies.
    auto other = makeButton ("siren_hold2", "set s1");
    EXPECT_FALSE (HalvaneLookAndFeel::isSirenButton (*other));
    EXPECT_FALSE (HalvaneLookAndFeel::isSirenKey (*other));
}

TEST_F (ButtonClassification, TransportAndMomentaryCaptions)
{
    struct Case { const char* caption; bool transport, momentary; };
    // The two flags are independent: "SPIN" has both, "LOAD" only the first and "DROP" only the
    // second. Lower-case "play" has neither, and "CUE" has neither although "CUE STOP" counts as
    // transport.
    const Case cases[] {
        { "SPIN", true, true }, { "REWIND", true, true }, { "LOAD", true, false }, { "CUE STOP", true, false },
        { "MIC SET", false, true }, { "MIDI LEARN", false, true }, { "DROP", false, true },
        { "play", false, false }, { "CUE", false, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (HalvaneLookAndFeel::isTransportCaption (c.caption), c.transport) << c.caption;
        EXPECT_EQ (HalvaneLookAndFeel::isMomentaryCaption (c.caption), c.momentary) << c.caption;
    }
}

TEST_F (ButtonClassification, BodyAndCaptionStyles)
{
    struct Case { const char* id; const char* caption; int w, h; bool inAlert; Body body; Caption caption_; };
    // The first rows fix the size limits: a width of 2 or a height of 4001 gives no style, while
    // 4000 by 3 still does. An alert parent then outranks the id. The last rows fix the narrowest
    // button that gets the effect caption: 66 for "DELAY", 34 for "EQ" and 74 for "REVERB", with
    // one pixel less falling back to the key caption. An id such as "d1_delay" keeps the key
    // caption even at a width of 100.
    const Case cases[] {
        { "", "X", 2, 30, false, Body::none, Caption::none },
        { "", "X", 80, 4001, false, Body::none, Caption::none },
        { "", "X", 4000, 3, false, Body::key, Caption::key },
        { "header", "REC", 80, 30, true, Body::alert, Caption::alert },
        { "siren_hold", "HOLD", 80, 30, true, Body::alert, Caption::alert },
        { "siren_hold", "HOLD", 80, 30, false, Body::sirenLed, Caption::sirenLed },
        { "siren_hold", "DUB", 80, 30, false, Body::sirenLed, Caption::led },   // each table has its own order
        { "siren_slot2", "S2", 80, 30, false, Body::sirenKey, Caption::sirenKey },
        { "", "SET S3", 80, 30, false, Body::sirenKey, Caption::sirenKey },
        { "xover_kill_low", "KILL", 80, 30, false, Body::led, Caption::led },
        { "xoverCollapsedKill", "KILL", 80, 30, false, Body::none, Caption::none },
        { "plainDialog", "PLAY", 80, 30, false, Body::plainDialog, Caption::plainDialog },
        { "header", "REC", 80, 30, false, Body::key, Caption::header },
        { "preset_screen", "H", 80, 30, false, Body::keyScreen, Caption::padLetter },
        { "preset_screen", "PRESET 1", 80, 30, false, Body::keyScreen, Caption::key },
        { "samplePad", "KICK LOOP", 80, 30, false, Body::pad, Caption::key },
        { "", "C", 80, 30, false, Body::pad, Caption::padLetter },
        { "", "H", 80, 30, false, Body::key, Caption::key },
        { "", "SIREN", 80, 30, false, Body::sirenTrigger, Caption::key },
        { "dubSiren", "SIREN", 80, 30, false, Body::led, Caption::led },
        { "", "REWIND", 80, 30, false, Body::rewind, Caption::rewind },
        { "", "PLAY", 80, 30, false, Body::key, Caption::transportIcon },
        { "", "LOAD", 80, 30, false, Body::key, Caption::key },
        { "", "SPIN", 80, 30, false, Body::led, Caption::led },
        { "knobTitleCream", "DRIVE", 80, 30, false, Body::key, Caption::knobTitle },
        { "", "DELAY", 66, 30, false, Body::key, Caption::effect },
        { "", "DELAY", 65, 30, false, Body::key, Caption::key },
        { "d1_delay", "DELAY", 100, 30, false, Body::key, Caption::key },
        { "", "EQ", 34, 30, false, Body::key, Caption::effect },
        { "", "EQ", 33, 30, false, Body::key, Caption::key },
        { "cp_eq_on", "EQ", 60, 30, false, Body::key, Caption::key },
        { "", "REVERB", 74, 30, false, Body::key, Caption::effect },
        { "", "REVERB", 73, 30, false, Body::key, Caption::key },
    };

    // This comes before the alert window is built, because JUCE puts such a window on the desktop
    // as it is constructed.
    vxm::test::tolerateXErrors();
    juce::AlertWindow alert ("Title", "Message", juce::MessageBoxIconType::NoIcon);

    for (const auto& c : cases)
    {
        auto b = makeButton (c.id, c.caption, c.w, c.h);
        if (c.inAlert)
            alert.addChildComponent (*b);

        EXPECT_EQ (HalvaneLookAndFeel::bodyStyleFor (*b), c.body)
            << c.id << " / " << c.caption << " " << c.w << "x" << c.h;
        EXPECT_EQ (HalvaneLookAndFeel::captionStyleFor (*b), c.caption_)
            << c.id << " / " << c.caption << " " << c.w << "x" << c.h;

        // The alert does not own the button, which goes away with b at the end of this pass.
        // Taking it out leaves the alert empty for the next row.
        if (c.inAlert)
            alert.removeChildComponent (b.get());
    }
}
