// Text contrast of every window, drawer and call-out in every theme, measured
// on what is really painted (see look/ContrastTestSupport.h). The main window
// is built in the start-up theme and then switched, as the menus switch it;
// the windows and call-outs opened later are built in the theme in force.
// The main window is measured as a performer meets it: recording (the
// running time shows only then), at the smallest window and at a common one,
// and with the EQ and crossover rows open.

#include "look/ContrastTestSupport.h"
#include "support/UiTestSupport.h"
#include "support/FakeServices.h"

#include "look/DrawStylePanel.h"
#include "main/PlaylistDrawer.h"
#include "main/SettingsDrawer.h"
#include "main/VinylDelayPopup.h"
#include "midi/MidiMappingWindow.h"
#include "engine/InputTestSupport.h"
#include "panels/compact/CompactTestSupport.h"
#include "panels/effects/EQPanel.h"
#include "panels/effects/TapeCharacterWindow.h"
#include "panels/mixer/AudioSettingsTestSupport.h"
#include "panels/mixer/CrossoverPanel.h"
#include "panels/mixer/CrossoverSettings.h"
#include "panels/mixer/ExtInputPanel.h"
#include "panels/playlist/PlaylistPanel.h"

#include <iomanip>
#include <iostream>
#include <functional>
#include <set>

using namespace vxm::test;

namespace
{
// The look of a fresh process after the settings gave it the default theme,
// set up before the main component is built.
struct FreshLook
{
    LookStateGuard guard;
    bool fresh = (LookStateGuard::resetToStartup(), HalvaneLookAndFeel::setTheme (UiTheme::defaultDark), true);
};

struct Row
{
    juce::String theme, element;
    double ratio, needed;
};

class WindowContrastOnScreen : private FreshLook, public MainFixture
{
protected:
    WindowContrastOnScreen()
    {
        main->setSize (1400, 900);
        main->msClock = [this] { return clockMs; };
        installFakeInputs (main->getEngine().inputCapture.captureDeviceManager);
        devices.open();
    }

    ~WindowContrastOnScreen() override
    {
        keptMappings.reset();
        keptSettings.reset();
    }

    // Every text the component draws, against what lies under it: value
    // read-outs as body text, the rest as captions. A text that left no
    // pixel at all (covered by a child) counts only when its own colour
    // would not have read on the ground under it.
    void measure (const ThemeCase& t, const juce::String& where, juce::Component& c, const juce::String& shot = {})
    {
        const auto ground = juce::Colour (vxm::look::palette.bg);
        const auto full = renderGlyphs (c, true, ground);
        const auto bare = renderGlyphs (c, false, ground);
        int texts = 0;
        std::set<std::pair<juce::String, juce::String>> seen;
        for (const auto& text : groupGlyphs (full.second))
        {
            // A glowing caption is drawn in layers: one text.
            if (! seen.insert ({ text.text, text.bounds.toString() }).second)
                continue;
            const auto needed = isReadOut (c, text.bounds) ? bodyRatio : captionRatio;
            auto ink = measureInk (full.first, bare.first, text.bounds);
            if (ink.ratio <= 1.0)
            {
                const auto under = bare.first.getPixelAt (text.bounds.getCentreX(), text.bounds.getCentreY());
                if (vxm::look::contrastRatio (text.colour, under) >= needed)
                    continue;
                ink = { text.colour, under, vxm::look::contrastRatio (text.colour, under) };
            }
            ++texts;
            rows.push_back ({ t.name, where + ": \"" + text.text + "\"", ink.ratio, needed });
            EXPECT_GE (ink.ratio, needed) << t.name << ", " << where << ": \"" << text.text << "\" "
                                          << ink.text.toDisplayString (true) << " on "
                                          << ink.background.toDisplayString (true) << " at " << text.bounds.toString();
        }
        EXPECT_GT (texts, 0) << t.name << ", " << where << ": no text measured";
        if (shot.isNotEmpty())
            saveImage (full.first, juce::String ("contrast-") + t.name + "-" + shot);
    }

    // Knob read-outs, and the mapping editor's rows: what each mapping is.
    static bool isReadOut (juce::Component& root, juce::Rectangle<int> area)
    {
        auto* c = deepestAt (root, area.getCentre());
        return (dynamic_cast<juce::Label*> (c) != nullptr && c->getComponentID() == "valueLabel")
            || dynamic_cast<MidiMappingEditor::Row*> (c) != nullptr;
    }


    void mainWindow (const ThemeCase& t)
    {
        // All rows closed at the smallest window, then the rows in turn.
        main->setSize (1152, 648);
        measure (t, "main window 1152x648", *main, "main-1152x648");
        main->setSize (1440, 800);
        measure (t, "main window", *main, "main");
        for (int row : { 1, 3 })
        {
            main->setSectionExpanded (row, true);
            measure (t, "main window, " + rowNames[(size_t) row] + " open", *main,
                     "main-" + rowNames[(size_t) row].toLowerCase().replace (" ", "-") + "-open");
            main->setSectionExpanded (row, false);
        }
        main->setSize (1400, 900);
    }

    inline static const std::array<juce::String, 4> rowNames { "DELAY row", "EQ row", "SIREN row", "XOVER row" };

    // REC pressed and answered: a take runs until the fixture goes.
    void startRecording (int mode)
    {
        main->setRecordingMode (mode);
        pressOn (main->getRecButton());
        ASSERT_TRUE (chooser.choose ({ MainComponent::recordingsFolder().getChildFile ("take") }));
        if (mode == 0)
            ASSERT_TRUE (dialogs.answer ("Single File"));
        ASSERT_TRUE (main->getRecTimeLabel().isVisible());
    }

    void drawers (const ThemeCase& t)
    {
        clockMs += 10000;
        main->toggleMasterDrawer();
        arrive (*main->getMasterDrawer());
        measure (t, "MASTER drawer", *main->getMasterDrawer(), "master-drawer");
        main->getMasterDrawer()->closeDrawer();
        arrive (*main->getMasterDrawer());

        inputDrawers (t);

        main->popOutPlaylist();
        arrive (*main->getPlaylistDrawer());
        measure (t, "playlist drawer", *main->getPlaylistDrawer(), "playlist-drawer");
        main->popOutPlaylist();
        arrive (*main->getPlaylistDrawer());
    }

    ExtInputPanel& openInputPage (int mode)
    {
        clockMs += 10000;
        main->openSettingsDrawer (mode, mode == 1 ? "MIC SETTINGS" : "LINE SETTINGS", mode == 1 ? 720 : 820);
        auto* panel = dynamic_cast<ExtInputPanel*> (main->getExtInputDrawer()->content);
        panel->timerCallback();
        arrive (*main->getExtInputDrawer());
        return *panel;
    }

    void closeInputPage()
    {
        main->getExtInputDrawer()->closeDrawer();
        arrive (*main->getExtInputDrawer());
    }

    // The MIC and LINE pages with no input device open (the MIC page with MIC
    // off: the line sections dimmed for want of channels), then with an
    // interface that has channels for the mic and both lines, opened by MIC ON.
    void inputDrawers (const ThemeCase& t)
    {
        for (const auto& [mode, title, shot] : { std::tuple (2, "LINE SETTINGS", "line-drawer-no-device"),
                                                 std::tuple (1, "MIC SETTINGS", "mic-drawer-no-device") })
        {
            auto& panel = openInputPage (mode);
            EXPECT_FALSE (panel.micOnButton.getToggleState());
            EXPECT_FALSE (panel.line1Available);
            measure (t, juce::String (title) + " drawer, no device", *main->getExtInputDrawer(), shot);
            closeInputPage();
        }

        auto& panel = openInputPage (1);
        panel.refreshDeviceList();
        panel.deviceBox.setSelectedId (panel.deviceNames.indexOf ("Fake Eight") + 1, juce::sendNotificationSync);
        pressOn (panel.micOnButton);
        panel.timerCallback();
        EXPECT_TRUE (panel.line1Available);
        closeInputPage();
        for (const auto& [mode, title, shot] : { std::tuple (1, "MIC SETTINGS", "mic-drawer"),
                                                 std::tuple (2, "LINE SETTINGS", "line-drawer") })
        {
            openInputPage (mode);
            measure (t, juce::String (title) + " drawer", *main->getExtInputDrawer(), shot);
            closeInputPage();
        }

        // MIC off closes the device again.
        openInputPage (1);
        pressOn (panel.micOnButton);
        panel.timerCallback();
        EXPECT_FALSE (panel.line1Available);
        closeInputPage();
    }

    void compactPlayer (const ThemeCase& t)
    {
        main->setCompactMode (true);
        auto& cp = *main->getCompactPlayer();
        cp.setBounds (0, 0, 470, CompactPlayerComponent::heightFor (true, false));
        if (! cp.isSectionShown())
            cp.toggleSection();
        cp.tick();
        measure (t, "compact player", cp, "compact");
        main->setCompactMode (false);
        main->setSize (1400, 900);
    }

    // The two tool windows, opened in the theme in force and kept open
    // from the start-up theme (the program keeps them once made).
    void toolWindows (const ThemeCase& t)
    {
        {
            MidiMappingWindow fresh (main->getMidiMapper(), [] {});
            measure (t, "MIDI Mappings", fresh, "midi-mappings");
        }
        measure (t, "MIDI Mappings kept open", *keptMappings);

        {
            AudioSettingsWindow fresh (devices.manager, scriptedMidi());
            measure (t, "Audio Settings", fresh, "audio-settings");
        }
        measure (t, "Audio Settings kept open", *keptSettings);
    }

    static std::unique_ptr<ScriptedMidi> scriptedMidi()
    {
        auto midi = std::make_unique<ScriptedMidi>();
        midi->inputs = { midiDevice ("Pad Controller", "pad"), midiDevice ("Keys", "keys") };
        midi->enabled["pad"] = true;
        midi->outputs = { midiDevice ("Lights", "lights") };
        return midi;
    }

    // A call-out around the content, inside a stand-in for the screen.
    void callOut (const ThemeCase& t, const juce::String& name, juce::Component& content)
    {
        juce::Component screen;
        screen.setSize (1400, 900);
        juce::CallOutBox box (content, { 600, 20, 60, 30 }, &screen);
        measure (t, name + " call-out", box, name.toLowerCase().replace (" ", "-"));
    }

    void callOuts (const ThemeCase& t)
    {
        auto& engine = main->getEngine();
        CrossoverSettingsContent crossover (*main->getCrossoverPanel());
        callOut (t, "crossover settings", crossover);
        TapeCharacterWindow tape (engine.mainDelay);
        tape.setSize (TapeCharacterWindow::width, TapeCharacterWindow::height);
        callOut (t, "tape character", tape);
        VinylDelayPopup vinyl (engine.vinylDelay);
        vinyl.setSize (VinylDelayPopup::width, VinylDelayPopup::height);
        callOut (t, "vinyl delay", vinyl);

        DrawStylePanel drawStyle ({}, {});
        drawStyle.setSize (520, 620);
        measure (t, "Draw Style", drawStyle, "draw-style");
    }

    void addMappings()
    {
        auto& mapper = main->getMidiMapper();
        const auto map = [&] (int channel, int number, const char* param)
        {
            MidiMapping m;
            m.channel = channel;
            m.number = number;
            m.param = param;
            mapper.mappings[MidiMapping::keyFor (channel, number)] = m;
        };
        map (0, 7, "d1_vol");
        map (-1, 60 + 128, "d1_playstop");
        map (2, 9, "gone_fx");
        mapper.keyMappings['a'] = "d1_rewind";
    }

    std::vector<Row> rows;
    juce::uint32 clockMs = 1000000;
    // An output device for the audio settings.
    ScriptedRig devices { { { "Studio Out" } }, { "Studio In" } };
    std::unique_ptr<MidiMappingWindow> keptMappings;
    std::unique_ptr<AudioSettingsWindow> keptSettings;
    FakeFileChooser chooser;
    FakeDialogs dialogs;
};
} // namespace

TEST_F (WindowContrastOnScreen, EveryWindowDrawerAndCallOutReadsInEveryTheme)
{
    addMappings();
    main->getPlaylistPanel()->addFiles ({ tone ("Dub Plate.wav", 440.0, 0.5).getFullPathName(),
                                          tone ("Rockers.wav", 330.0, 0.5).getFullPathName() });
    pumpMessagesUntil ([this] { return ! main->getPlaylistPanel()->analysing; }, 20000);
    keptMappings = std::make_unique<MidiMappingWindow> (main->getMidiMapper(), [] {});
    keptSettings = std::make_unique<AudioSettingsWindow> (devices.manager, scriptedMidi());
    startRecording (0);

    for (const auto& t : themeCases)
    {
        applyTheme (t);
        main->repaint();
        // The panels' ticks run meanwhile, as on screen.
        pumpMessagesUntil ([] { return false; }, 120);

        mainWindow (t);
        drawers (t);
        compactPlayer (t);
        toolWindows (t);
        callOuts (t);
    }

    // The table, for the record.
    std::cout << std::left << std::setw (26) << "theme" << std::setw (70) << "element" << "ratio  needed\n";
    for (const auto& r : rows)
        std::cout << std::setw (26) << r.theme << std::setw (70) << r.element << std::fixed << std::setprecision (2)
                      << std::setw (7) << r.ratio << r.needed << (r.ratio < r.needed ? "  LOW" : "") << "\n";
}

// The small captions beside the controls a performer reaches for mid-set,
// measured letter by letter (look/ContrastTestSupport.h): the running time
// of either kind of take, VOL, the EQ's band read-outs and the crossover's
// ranges, in every theme and at both window sizes. Each row is opened once, in
// Cream White, and the themes are switched over it as the theme menu switches
// them, with nothing laid out again in between. The running time keeps the
// hue of its take (red, a stem take's orange), and a range its band's,
// wherever it is lifted to read.
// The EQ's read-outs sit in small dark wells: on a dark panel, where the well
// hardly stands out, their letters are also measured against the panel around it.
TEST_F (WindowContrastOnScreen, SmallCaptionsReadLetterByLetter)
{
    struct Case
    {
        juce::String name;
        int row; // -1: no row open
        std::function<juce::Component*()> caption;
        bool inWell = false;
        bool keepsHue = false;
    };
    auto* eq = main->getEqPanel();
    auto* xover = main->getCrossoverPanel();
    const auto range = [xover] (int band)
    {
        return [xover, band] () -> juce::Component*
        {
            for (auto* child : xover->getChildren())
                if (child->getName() == "fr" + juce::String (band))
                    return child;
            return nullptr;
        };
    };
    std::vector<Case> cases {
        { "REC time", -1, [this] { return main->getHeaderControl ("recTime"); }, false, true },
        { "VOL", -1, [this] { return static_cast<juce::Component*> (&main->getDeck1Panel()->volumeTitleLabel); } },
        { "SUB range", 3, range (0), false, true }, { "BASS range", 3, range (1), false, true },
        { "MID range", 3, range (2), false, true }, { "HIGH range", 3, range (3), false, true },
    };
    for (int band = 0; band < EQProcessor::numParametric; ++band)
        for (const auto* kind : { "gain", "frequency" })
        {
            const juce::String id = (kind[0] == 'g' ? "gv" : "fv") + juce::String (band);
            cases.push_back ({ juce::String (parametricBandTable[(size_t) band].name) + " " + kind, 1,
                               [eq, id] { return eq->findChildWithID (id); }, true });
        }

    const auto check = [] (const Ink& ink, double needed, const juce::String& what)
    {
        EXPECT_GE (ink.ratio, needed) << what << " " << ink.text.toDisplayString (true) << " on "
                                      << ink.background.toDisplayString (true);
    };
    const auto sameHue = [] (juce::Colour drawn, juce::Colour own)
    {
        const auto turn = std::abs (drawn.getHue() - own.getHue());
        // Thin letters' strongest pixels still carry some of the ground's hue.
        return std::min (turn, 1.0f - turn) < 0.06f && drawn.getSaturation() >= 0.5f * own.getSaturation();
    };
    const auto& lightTheme = themeCases[5];
    ASSERT_EQ (lightTheme.id, (int) UiTheme::creamWhite);
    for (const int mode : { 0, 1 })
    {
        startRecording (mode);
        for (const auto& [w, h] : { std::pair (1152, 648), std::pair (1440, 800) })
        {
            for (const int row : { -1, 1, 3 })
            {
                // A stem take changes only the running time.
                if (mode == 1 && row != -1)
                    continue;
                // Laid out in the light theme, then switched to the dark ones:
                // a colour taken at layout must follow the switch.
                applyTheme (lightTheme);
                main->setSize (w, h);
                if (row >= 0)
                    main->setSectionExpanded (row, true);
                for (const auto& t : themeCases)
                {
                    applyTheme (t);
                    // The crossover's timer puts its own form of the range.
                    static_cast<juce::Timer&> (*xover).timerCallback();
                    const auto ground = juce::Colour (vxm::look::palette.bg);
                    const auto full = renderGlyphs (*main, true, ground);
                    const auto bare = renderGlyphs (*main, false, ground);
                    const auto texts = groupGlyphs (full.second);
                    if (t.id == UiTheme::defaultDark || t.id == UiTheme::creamWhite)
                    {
                        auto shot = "captions-" + juce::String (t.name) + "-" + juce::String (w) + "x" + juce::String (h);
                        if (mode == 1)
                            shot << "-stems";
                        if (row >= 0)
                            shot << "-" << rowNames[(size_t) row].toLowerCase().replace (" ", "-");
                        saveImage (full.first, shot);
                    }
                    const juce::Colour panel (vxm::look::palette.panel);
                    const bool darkPanel = vxm::look::contrastRatio (panel, juce::Colours::black)
                                         < vxm::look::contrastRatio (panel, juce::Colours::white);
                    for (const auto& c : cases)
                    {
                        if (c.row != row)
                            continue;
                        auto* caption = c.caption();
                        ASSERT_NE (caption, nullptr) << c.name;
                        const auto area = main->getLocalArea (caption, caption->getLocalBounds());
                        const auto where = juce::String (t.name) + " " + juce::String (w) + "x" + juce::String (h)
                                         + (mode == 1 ? ", stems" : "") + ", " + c.name;
                        int found = 0;
                        for (const auto& text : texts)
                            if (area.contains (text.bounds.getCentre()))
                            {
                                ++found;
                                const auto quoted = where + ": \"" + text.text + "\"";
                                const auto ink = measureLetters (full.first, bare.first, text.glyphs);
                                check (ink, captionRatio, quoted);
                                if (c.inWell && darkPanel)
                                    check (measureLettersAgainst (full.first, bare.first, text.glyphs, panel),
                                           captionRatio, quoted + " around its well");
                                if (c.keepsHue)
                                {
                                    const auto own = caption->findColour (juce::Label::textColourId);
                                    EXPECT_TRUE (sameHue (ink.text, own))
                                        << quoted << " drawn " << ink.text.toDisplayString (true) << " for "
                                        << own.toDisplayString (true);
                                }
                            }
                        EXPECT_GT (found, 0) << where << ": not on screen";
                    }
                }
                if (row >= 0)
                    main->setSectionExpanded (row, false);
            }
        }
        // The take ends; the next starts afresh.
        pressOn (main->getRecButton());
        dialogs.answer ("Close");
    }
}
