#include "app/EndToEndSupport.h"
#include "app/ProgramOnScreen.h"
#include "persistence/AppFolders.h"

#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

// Xlib's macros stay out of every header above.
#include "app/XClient.h"

#include <X11/keysym.h>

// The built program started from its card into the compact player, watched
// through its test probe and driven with the real pointer and keyboard.

using namespace vxm::test::e2e;

namespace
{
auto menuItem (const juce::String& text)
{
    return [text] (const Shown& s) { return s.type.contains ("PopupMenu") && s.title.startsWith (text); };
}
} // namespace

using CompactPlayerOnScreen = ProgramOnScreen;

TEST_F (CompactPlayerOnScreen, CardOpensThePlayerWhichPlaysAndSwitchesBack)
{
    const double rate = jack.sampleRate;
    const auto track = work.file ("Compact Skank.wav");
    const auto horn = work.file ("Horn.wav");
    ASSERT_TRUE (vxm::test::writeAudioFile (track, vxm::test::makeNoise ((int) (rate * 30.0), 0.2f, 2, 7), rate, 16));
    ASSERT_TRUE (vxm::test::writeAudioFile (horn, vxm::test::makeSine (440.0, rate, (int) (rate * 0.5), 0.3f), rate, 16));
    const auto answers = work.file ("answers.txt");
    answers.replaceWithText (horn.getFullPathName() + "\n" + track.getFullPathName() + "\n");

    RunningProgram program (work.file ("probe.txt"), answers);
    ASSERT_TRUE (program.started);
    const auto shots = juce::File (VEXMOOR_APP_PATH).getParentDirectory().getChildFile ("tests/compact-images");
    auto clickOn = [&] (const Shown& s) { x.click (0, s.bounds.getCentreX(), s.bounds.getCentreY()); };
    auto chord = [&]
    {
        // The keys go where the focus is: a press on the player's header gives it.
        if (const auto p = program.waitFor (ofType ("CompactPlayerComponent"), 300))
            x.click (0, p->bounds.getX() + 200, p->bounds.getY() + 16);
        else if (const auto t = program.waitFor ([] (const Shown& s) { return s.type == "juce::Label" && s.title.contains ("Compact Skank"); }, 300))
            x.click (0, t->bounds.getCentreX(), t->bounds.getCentreY());
        sleepMs (200);
        x.setKey (XK_Control_L, true);
        x.setKey (XK_Shift_L, true);
        x.pressKey (XK_c);
        x.setKey (XK_Shift_L, false);
        x.setKey (XK_Control_L, false);
    };
    auto shoot = [&] (const juce::String& name)
    {
        sleepMs (400);
        if (const auto player = program.waitFor (ofType ("CompactPlayerComponent"), 2000))
            if (Window w = x.findChildWindow (nullptr); w != 0)
            {
                const auto image = x.capture (w);
                if (image.isValid())
                    vxm::test::writePng (image, shots, name);
            }
    };
    auto pickFromMenu = [&] (const juce::String& text)
    {
        const auto item = program.waitFor (menuItem (text), 3000);
        if (! item.has_value())
            return false;
        // Lit under the resting pointer, then taken with Return.
        x.moveTo (item->bounds.getCentreX() - 20, item->bounds.getCentreY());
        sleepMs (100);
        x.moveTo (item->bounds.getCentreX(), item->bounds.getCentreY());
        sleepMs (300);
        x.pressKey (XK_Return);
        return program.gone ([] (const Shown& s) { return s.type.contains ("PopupMenu"); }, 3000);
    };

    // The card: the compact player at its height, alone in a 470-wide window.
    const auto card = program.waitFor (titled ("COMPACT PLAYER"), 15000);
    ASSERT_TRUE (card.has_value()) << "no mode chooser";
    sleepMs (1000);
    clickOn (*card);
    auto player = program.waitFor (ofType ("CompactPlayerComponent"), 10000);
    ASSERT_TRUE (player.has_value()) << "the card did not open the compact player";
    EXPECT_EQ (player->bounds.getWidth(), 470);
    EXPECT_EQ (player->bounds.getHeight(), 278);
    sleepMs (MainComponent::clickDelayMs + 700);

    // Both sections: CROSSOVER & PADS opens its row of pads.
    const auto section = program.waitFor (titled ("CROSSOVER & PADS"), 3000);
    ASSERT_TRUE (section.has_value());
    clickOn (*section);
    const auto padE = program.waitFor ([] (const Shown& s) { return s.type.endsWith ("SamplePadButton") && s.type.startsWith ("Compact") && s.title == "E"; }, 3000);
    ASSERT_TRUE (padE.has_value()) << "the pads did not show";
    player = program.waitFor ([] (const Shown& s) { return s.type == "CompactPlayerComponent" && s.bounds.getHeight() == 395; }, 3000);
    EXPECT_TRUE (player.has_value()) << "the window did not grow for the section";

    // An empty pad, Ctrl+clicked, loads the first answer; then it plays.
    x.setKey (XK_Control_L, true);
    clickOn (*padE);
    x.setKey (XK_Control_L, false);
    sleepMs (1500);
    clickOn (*padE);

    // An EQ preset from the right arrow.
    ASSERT_TRUE (player.has_value());
    x.click (0, player->bounds.getX() + 438, player->bounds.getY() + 227);
    EXPECT_TRUE (program.waitFor ([] (const Shown& s) { return s.id == "cp_eq_on" && s.on; }, 2000).has_value());

    // FULL CONTROL, a track on deck 1, and back with Ctrl+Shift+C.
    const auto full = program.waitFor (titled ("FULL CONTROL"), 2000);
    ASSERT_TRUE (full.has_value());
    clickOn (*full);
    ASSERT_TRUE (program.gone (ofType ("CompactPlayerComponent"))) << "FULL CONTROL did not return";
    player.reset();
    const auto load = program.waitFor (titled ("LOAD"), 3000);
    ASSERT_TRUE (load.has_value());
    clickOn (*load);
    ASSERT_TRUE (program.waitFor ([] (const Shown& s) { return s.title.contains ("Compact Skank"); }, 10000).has_value());

    // A chord the window missed while it took the focus is pressed again.
    for (int attempt = 0; attempt < 3 && ! player.has_value(); ++attempt)
    {
        chord();
        player = program.waitFor (ofType ("CompactPlayerComponent"), 3000);
    }
    ASSERT_TRUE (player.has_value()) << "Ctrl+Shift+C did not enter the compact player";
    EXPECT_EQ (player->bounds.getHeight(), 395) << "the section is kept";
    ASSERT_TRUE (program.waitFor ([] (const Shown& s) { return s.type == "GlyphButton"; }, 2000).has_value());
    // The play glyph: third glyph of the transport row, from the left.
    x.click (0, player->bounds.getX() + 157, player->bounds.getY() + 146);
    sleepMs (1500);
    shoot ("program-compact-dark-default-bg");

    // The background menu on a right press: "Cream White".
    x.clickButton (3, player->bounds.getX() + 5, player->bounds.getY() + 260);
    ASSERT_TRUE (pickFromMenu ("Cream White"));
    shoot ("program-compact-dark-cream-bg");

    // The light theme comes from SETTINGS in full control.
    chord();
    ASSERT_TRUE (program.gone (ofType ("CompactPlayerComponent"))) << "Ctrl+Shift+C did not leave";
    if (auto settings = program.waitFor (titled ("SETTINGS"), 2000))
    {
        clickOn (*settings);
        if (auto theme = program.waitFor (menuItem ("Theme"), 3000))
        {
            x.moveTo (theme->bounds.getCentreX() - 20, theme->bounds.getCentreY());
            sleepMs (100);
            x.moveTo (theme->bounds.getCentreX(), theme->bounds.getCentreY());
            pickFromMenu ("Cream White (light)");
        }
    }
    sleepMs (500);
    // Item 501 enters the compact player.
    if (auto settings = program.waitFor (titled ("SETTINGS"), 2000))
    {
        clickOn (*settings);
        ASSERT_TRUE (pickFromMenu ("Compact Player Mode"));
    }
    player = program.waitFor (ofType ("CompactPlayerComponent"), 5000);
    ASSERT_TRUE (player.has_value()) << "item 501 did not enter the compact player";
    shoot ("program-compact-cream-cream-bg");
    x.clickButton (3, player->bounds.getX() + 5, player->bounds.getY() + 260);
    ASSERT_TRUE (pickFromMenu ("Dark Gray"));
    shoot ("program-compact-cream-default-bg");

    // FULL CONTROL returns with deck 1 still holding the track.
    if (auto back = program.waitFor (titled ("FULL CONTROL"), 2000))
        clickOn (*back);
    EXPECT_TRUE (program.gone (ofType ("CompactPlayerComponent")));
    EXPECT_TRUE (program.waitFor ([] (const Shown& s) { return s.title.contains ("Compact Skank"); }, 3000).has_value());

    // The background choice was saved.
    const auto settingsText = vxm::settings::file().loadFileAsString();
    EXPECT_TRUE (settingsText.contains ("compactBg=\"-15329770\"")) << settingsText;
}
