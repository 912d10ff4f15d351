// Text contrast in every theme, measured on rendered pixels (see
// ContrastTestSupport.h): the look's own texts and a deck.

#include "look/ContrastTestSupport.h"

#include "look/KnobComponent.h"
#include "panels/deck/PlayerPanel.h"
#include "support/EngineHarness.h"

#include <iomanip>
#include <map>
#include <tuple>
#include <iostream>
#include <vector>

using namespace vxm::test;

namespace
{
// The least contrast ratios that check() is given: body for read-outs, alert texts, knob values
// and menu rows, caption for labels on keys, buttons and knobs.
constexpr double body = bodyRatio, caption = captionRatio;

// Keys of every colour source: palette text and green, fixed colours, the
// transport keys, and greys that were faint even on the dark themes.
const char* const keyCaptions[] { "DELAY", "TIME", "PLAY", "LOOP", "CUE", "KILL", "SOLO", "REC", "MUTE",
                                  "RESTART", "Srn1", "MIC", "TAP", "+", "NEXT", "STEP", "LIST", "SOFT", "RESET" };
// keys() runs these with the same empty id as the list above, so the caption is all that sets
// these buttons apart from ordinary keys.
const char* const ledCaptions[] { "THROW", "DUB IT", "PHASE", "SPIN" };

// One measurement, kept whether it passed or not, so that the table printed at the end of the test
// is complete.
struct Row
{
    juce::String theme, element;
    double ratio, needed;
};
} // namespace

// Each group method renders its elements in the current theme, usually once with text and once
// without, and hands the difference to check(). The theme must be applied and the sheet created
// before any of them runs.
class ThemeContrast : public LookTest
{
protected:
    // Grows across all themes; it is not cleared between them, since the table is printed once at
    // the end.
    std::vector<Row> rows;
    // One sheet per theme, for a person to look at.
    juce::Image sheet;
    // The next free spot on the sheet and the height of the tallest image in the current row.
    int sheetX = 0, sheetY = 0, rowHeight = 0;

    void check (const ThemeCase& t, const juce::String& element, const Ink& ink, double needed,
                const juce::String& where = {})
    {
        // Recorded before the check, which is non-fatal, so a low ratio neither drops its row nor
        // stops the remaining measurements.
        rows.push_back ({ t.name, element, ink.ratio, needed });
        EXPECT_GE (ink.ratio, needed) << t.name << ": " << element << " text " << ink.text.toDisplayString (true)
                                      << " on " << ink.background.toDisplayString (true) << where;
    }

    void place (const juce::Image& image)
    {
        // Starts a new row when the image would cross the right edge. On the 900 px sheet, 80 px
        // images advance by 88: the tenth starts at 792 and fits, while an eleventh would start at
        // 880 and end at 960, so it wraps.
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

    void alerts (const ThemeCase& t)
    {
        const auto& p = vxm::look::palette;
        // One window has just a title and the other just a message, so the text area of each holds
        // a single kind of text to measure. createAlertWindow returns a raw pointer that the
        // caller owns, hence the unique_ptr.
        std::unique_ptr<juce::AlertWindow> titled (laf.createAlertWindow (
            "Delete the recording?", {}, "OK", "Cancel", {}, juce::MessageBoxIconType::NoIcon, 2, nullptr));
        std::unique_ptr<juce::AlertWindow> message (laf.createAlertWindow (
            {}, "The take has not been saved and will be lost when the program quits.", "OK", "Cancel", {},
            juce::MessageBoxIconType::NoIcon, 2, nullptr));

        for (auto* alert : { titled.get(), message.get() })
        {
            const auto shot = alert->createComponentSnapshot (alert->getLocalBounds());
            place (shot);

            // Finds the top edge of the highest button, so that button captions stay out of the
            // text measurement. Without any button the whole height would be used.
            int buttonsTop = alert->getHeight();
            for (auto* child : alert->getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (child))
                    buttonsTop = juce::jmin (buttonsTop, b->getY());
            // The 6 px trimmed from each side keep the window's border out of the measurement.
            const auto textArea = juce::Rectangle<int> (0, 0, alert->getWidth(), buttonsTop).reduced (6);
            check (t, alert == titled.get() ? "alert title" : "alert message", measureOnFlat (shot, textArea), body);
        }

        // One window's buttons are enough, as both windows are created with the same two captions.
        for (auto* child : titled->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
                for (const bool highlighted : { false, true })
                {
                    const auto full = vxm::test::renderButton (laf, *b, highlighted, false, 0, juce::Colour (p.panel));
                    // The extra true leaves the caption out. Whatever differs between the two
                    // renders is then the text, and the button's own face serves as its
                    // background.
                    const auto bare = vxm::test::renderButton (laf, *b, highlighted, false, 0, juce::Colour (p.panel), true);
                    check (t, "alert button " + b->getButtonText() + (highlighted ? " (hover)" : ""),
                           measureInk (full.image, bare.image, b->getLocalBounds()), caption);
                    // Hover states are measured but not placed, which keeps the sheet to one
                    // picture for each button.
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

            // Paints the knob with its child labels on an opaque panel colour, because contrast
            // needs a solid ground behind the text.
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
            // Blanks one label at a time. The value is put back before the title is cleared, so
            // each bare image differs from the full one in a single text. No notification is sent,
            // so listeners do not take the blanking for an edit.
            knob.valueLabel.setText ({}, juce::dontSendNotification);
            const auto noValue = render();
            knob.valueLabel.setText (value, juce::dontSendNotification);
            knob.titleLabel.setText ({}, juce::dontSendNotification);
            // The title is not restored, since the knob is built anew on the next pass.
            const auto noTitle = render();

            const juce::String kind (dotted ? "dotted knob " : "knob ");
            check (t, kind + "value", measureInk (full, noValue, knob.valueLabel.getBounds()), body);
            check (t, kind + "title", measureInk (full, noTitle, knob.titleLabel.getBounds()), caption);
        }
    }

    void keys (const ThemeCase& t, const char* const* captions, size_t count, const char* kind, const juce::String& id)
    {
        // Lit and unlit are checked separately because the toggle state can change both the
        // caption and the face under it.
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
        // Constructed after the theme was applied, so colours it picks up while being built are
        // this theme's. startedIn was built earlier and has to follow the switch; comparing the
        // two shows up colours that were fixed at construction.
        PlayerPanel builtIn (h->deck2Player, "DECK 2", h->mainDelay, h->reverb, h->tapeStop[1], h->spinRewind[1],
                             h->filterSweep[1]);
        for (auto* panel : { &startedIn, &builtIn })
        {
            panel->setSize (714, 560);
            for (const bool sendsOn : { false, true })
            {
                // Sends are set before the tick and the tick comes before both renders, so the
                // full and the bare image show the same, settled state.
                setSends (*panel, sendsOn);
                // A theme switch repaints; the deck's tick follows within 33 ms.
                static_cast<juce::Timer&> (*panel).timerCallback();
                const auto ground = juce::Colour (vxm::look::palette.bg);
                // The first image is painted with text and the second without. The glyphs
                // collected along with the first are grouped into texts, which give the areas to
                // compare.
                const auto full = renderGlyphs (*panel, true, ground);
                const auto bare = renderGlyphs (*panel, false, ground);
                const juce::String state = juce::String (panel == &builtIn ? "deck built in theme" : "deck after switch")
                                         + (sendsOn ? ", sends on" : ", sends off");
                for (const auto& text : groupGlyphs (full.second))
                {
                    const bool readOut = isReadOut (*panel, text.bounds);
                    check (t, state + ": \"" + text.text + "\"", measureInk (full.first, bare.first, text.bounds),
                           readOut ? body : caption, " at " + text.bounds.toString());
                }
                // The file name does not say which panel it shows, so saving both would make the
                // second overwrite the first.
                if (panel == &builtIn)
                    vxm::test::saveImage (full.first, juce::String ("contrast-") + t.name + "-deck-sends-" + (sendsOn ? "on" : "off"));
            }
            // startedIn and the engine are shared by all themes, so the sends are switched off
            // again to leave them as the next round expects.
            setSends (*panel, false);
        }
    }

    static void setSends (PlayerPanel& panel, bool on)
    {
        // Leaves a button alone if it already has the wanted state, so its handler runs just once
        // for a real change.
        for (auto* b : { &panel.delaySendButton, &panel.reverbSendButton })
            if (b->getToggleState() != on)
            {
                b->setToggleState (on, juce::dontSendNotification);
                // setToggleState without notification does not run the click handler, so it is
                // called by hand after the state is in place. Both buttons need a handler here:
                // calling an empty std::function throws.
                b->onClick();
            }
    }

    // Value and time read-outs, and the track title.
    static bool isReadOut (PlayerPanel& panel, juce::Rectangle<int> area)
    {
        // Takes the component under the middle of the text. If that is not a label, the cast gives
        // null and the text is held to the caption ratio.
        auto* c = deepestAt (panel, area.getCentre());
        if (auto* label = dynamic_cast<juce::Label*> (c))
            return label->getComponentID() == "valueLabel" || label == &panel.titleLabel
                || label == &panel.remainingTimeLabel || label == &panel.totalTimeLabel;
        return false;
    }

    void menus (const ThemeCase& t)
    {
        const int w = 240, itemH = 24;
        // Gives a fresh row with nothing but the menu background, so that drawing into one copy
        // leaves the other untouched.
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

        // A null shortcut marks a row with ordinary text; a row with a shortcut is drawn without
        // any item text, so the shortcut is measured alone.
        struct Item { const char* element; bool header, highlighted; const char* shortcut; };
        const Item items[] { { "menu header", true, false, nullptr }, { "menu item", false, false, nullptr },
                             { "menu item (highlighted)", false, true, nullptr },
                             { "menu shortcut", false, false, "Ctrl+S" } };
        int y = 0;
        for (const auto& item : items)
        {
            // For a header the bare row stays plain background. For an item it is drawn with empty
            // strings, so a highlight appears in both images and counts as background rather than
            // as ink.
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
            // JUCE draws images with the current opacity, and the background drawing may have left
            // a translucent colour set on this context. Without the reset the rows could come out
            // faded.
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
    // Declared before the panel, and so destroyed after it: the panel is built on this engine's
    // parts.
    vxm::test::EngineHarness h;
    // Built before the loop applies any theme, which makes it the deck that lives through each
    // switch.
    PlayerPanel startedIn (h->deck1Player, "DECK 1", h->mainDelay, h->reverb, h->tapeStop[0], h->spinRewind[0],
                           h->filterSweep[0]);
    for (const auto& t : themeCases)
    {
        applyTheme (t);
        // Made after applyTheme, so the sheet is filled with the new theme's background; the
        // place() position is then reset to its top left corner.
        sheet = opaqueImage (900, 760, juce::Colour (vxm::look::palette.bg));
        sheetX = sheetY = rowHeight = 0;

        alerts (t);
        knobs (t);
        menus (t);
        keys (t, keyCaptions, std::size (keyCaptions), "key", {});
        keys (t, ledCaptions, std::size (ledCaptions), "LED", {});
        // The deck saves pictures of its own and does not use the sheet.
        deck (t, startedIn, h);

        vxm::test::saveImage (sheet, juce::String ("contrast-") + t.name);
    }

    // The table, for the record.
    std::cout << std::left << std::setw (26) << "theme" << std::setw (60) << "element" << "ratio  needed\n";
    // LOW follows the unrounded ratio, as the check does. If 4.5 were needed, a ratio of 4.496
    // would print as 4.50 and still be marked.
    for (const auto& r : rows)
        std::cout << std::setw (26) << r.theme << std::setw (60) << r.element << std::fixed << std::setprecision (2)
                  << std::setw (7) << r.ratio << r.needed << (r.ratio < r.needed ? "  LOW" : "") << "\n";
}

// The colour helper keeps what reads and moves only what does not.
TEST (ThemeContrastHelper, KeepsReadableColoursAndMendsTheRest)
{
    using namespace vxm::look;
    // The two ends of the scale: with the WCAG offset of 0.05, white on black is 1.05 / 0.05 = 21,
    // and a colour on itself is 1.
    EXPECT_NEAR (contrastRatio (juce::Colours::black, juce::Colours::white), 21.0, 0.01);
    EXPECT_NEAR (contrastRatio (juce::Colours::white, juce::Colours::white), 1.0, 0.001);
    // A translucent colour counts as blended on its background.
    EXPECT_NEAR (contrastRatio (juce::Colour (0x00ffffff), juce::Colours::black), 1.0, 0.001);

    const juce::Colour dark (0xff221e18), cream (0xffe8dbbf), brown (0xff2a2013), light (lightOnDarkText);
    // Already readable on the dark panel, so it must come back unchanged, not merely close.
    EXPECT_EQ (readableOn (juce::Colour (0xffffb41f), dark, captionContrast, light), juce::Colour (0xffffb41f));
    // What does not read takes the fallback: the palette's text on a panel,
    // the fixed light colour on a dark field.
    EXPECT_EQ (readableOn (brown, dark, captionContrast, light), light);
    // A cream text on a cream ground, slightly translucent as well, stands out too little and must
    // give way to the fallback exactly.
    EXPECT_EQ (readableOn (juce::Colour (0xebe8dcc8), cream, bodyContrast, brown), brown);
    // A coloured caption keeps its hue: it is lifted only as far as it needs.
    const juce::Colour red (0x94cc2020);
    // The result has to land in a narrow band, from the required ratio to 0.6 above it. The check
    // on red against green then makes sure the lift did not wash the colour out to grey.
    const auto lifted = liftedOn (red, dark, captionContrast, light);
    EXPECT_GE (contrastRatio (lifted, dark), captionContrast);
    EXPECT_LT (contrastRatio (lifted, dark), captionContrast + 0.6);
    EXPECT_GT (lifted.getRed(), lifted.getGreen() + 40);
    // A fallback that cannot reach it either goes on towards black or white.
    for (const auto background : { juce::Colour (0xff777777), juce::Colour (0xff303030), juce::Colour (0xffd0d0d0) })
    {
        // Text and fallback are both mid greys. The ground 0x777777 is the hard one: by the WCAG
        // formula black reaches about 4.69 against it and white about 4.48, so the direction
        // chosen matters. The other two grounds call for a move towards white and towards black.
        const auto mended = readableOn (juce::Colour (0xff808080), background, bodyContrast, juce::Colour (0xff888888));
        EXPECT_GE (contrastRatio (mended, background), bodyContrast) << background.toDisplayString (true);
        // The mended colour must be opaque, or its contrast would depend on what it is blended
        // with.
        EXPECT_EQ (mended.getAlpha(), 0xff);
    }
}
