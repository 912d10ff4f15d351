/*
 * Checks the settings, theme and audio menus by building them without showing them, flattening
 * them into MenuContents and comparing ids, texts, headers and ticks. Choices are made by passing
 * an id to the matching handler, and the effect is read from the main component, the engine, the
 * look state or the settings file on disk. Ticks are taken when a menu is built, so a menu has to
 * be built again after a change. The last test opens real menus and call-outs on the desktop and
 * therefore has to deal with window focus, placement and closing.
 */
#include "main/VinylDelayPopup.h"
#include "panels/deck/DeckTestSupport.h"
#include "persistence/SettingsFile.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace vxm::test;

namespace
{
struct Item
{
    juce::String text;
    bool enabled = true, ticked = false;
    // How many entries share the id; it stays 0 for an entry that a lookup by operator[] has just
    // made.
    int count = 0;
};

// Every item of a menu and its submenus by id; submenus themselves by text.
struct MenuContents
{
    // For an id used more than once, the text and state are those of the last entry met, while
    // count covers every one of them.
    std::map<int, Item> items;
    std::map<juce::String, Item> subMenus;
    juce::StringArray headers;

    explicit MenuContents (const juce::PopupMenu& menu)
    {
        // The true makes the iterator go down into submenus, so ids are found at whatever depth
        // they sit.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            // Headers and submenus are sorted out before the id is looked at; separators have id 0
            // and match no branch.
            if (item.isSectionHeader)
                headers.add (item.text);
            else if (item.subMenu != nullptr)
                subMenus[item.text] = { item.text, item.isEnabled, item.isTicked, 1 };
            else if (item.itemID != 0)
            {
                auto& entry = items[item.itemID];
                // The right side is built from the old count before it is assigned. A new id goes
                // from 0 to 1, and the fourth entry with id 699 goes from 3 to 4.
                entry = { item.text, item.isEnabled, item.isTicked, entry.count + 1 };
            }
        }
    }

    std::set<int> ids() const
    {
        std::set<int> s;
        for (const auto& [id, item] : items)
            s.insert (id);
        return s;
    }
    // An id the menu lacks gives false as well, so a false result does not show that the item is
    // there.
    bool ticked (int id) const { return items.count (id) > 0 && items.at (id).ticked; }
};

// Both ends are included: range (110, 112) gives 110, 111 and 112. With first above last the set
// is empty.
std::set<int> range (int first, int last)
{
    std::set<int> s;
    for (int i = first; i <= last; ++i)
        s.insert (i);
    return s;
}

// Merges the parts into one set; an id named in two of them is kept once, so an overlap goes
// unnoticed.
std::set<int> join (std::initializer_list<std::set<int>> parts)
{
    std::set<int> s;
    for (const auto& p : parts)
        s.insert (p.begin(), p.end());
    return s;
}

class Menus : public MainFixture
{
protected:
    Menus()
    {
        // The cast gives null if the control is absent or of another type, and fillCueHandlers
        // needs both pointers to be set.
        cueCombo = dynamic_cast<juce::ComboBox*> (main->getHeaderControl ("cueMode"));
        cueDevice = dynamic_cast<juce::Button*> (main->getHeaderControl ("CUE DEV"));
    }

    // Stand-ins for the cue work's handlers, which the cue items need.
    void fillCueHandlers()
    {
        // Records the combo's id at the time of the change, so the tests can tell which cue modes
        // were chosen and in what order.
        cueCombo->onChange = [this] { cueChanges.push_back (cueCombo->getSelectedId()); };
        cueDevice->onClick = [this] { ++cuePickerOpened; };
    }

    void writeSettings (const juce::String& text)
    {
        // The folder may not exist yet, and the text could not be written without it.
        vxm::settings::file().getParentDirectory().createDirectory();
        ASSERT_TRUE (vxm::settings::file().replaceWithText (text));
    }

    // Parses the file afresh on each call, so it shows what is on disk at that moment. The result
    // is null if the file is missing or does not parse.
    std::unique_ptr<juce::XmlElement> settings() { return juce::XmlDocument::parse (vxm::settings::file()); }

    juce::ComboBox* cueCombo = nullptr;
    juce::Button* cueDevice = nullptr;
    std::vector<int> cueChanges;
    int cuePickerOpened = 0;
};

// Ids that must not turn up in the settings menu.
const auto unbuiltSettingsIds = std::set<int> { 204 };
} // namespace

TEST_F (Menus, SettingsMenuHoldsWhatIsBuiltAndTicksTheState)
{
    fillCueHandlers();
    ASSERT_TRUE (main->vinylStopMode) << "the program starts with vinyl stops";

    MenuContents menu (main->buildSettingsMenu());
    const auto expected = join ({ range (110, 112), { 101, 102, 103, 104 }, range (120, 125), range (401, 407),
                                  range (410, 416), { 601, 602, 699 }, { 200, 201, 202, 203, 205, 301, 302 }, { 501 } });
    // Whole sets are compared, so an extra item fails just as a missing one does.
    EXPECT_EQ (menu.ids(), expected);
    for (int id : unbuiltSettingsIds)
        EXPECT_EQ (menu.items.count (id), 0u) << id;

    // Headers are listed in the order the walk meets them, submenus included, so this also fixes
    // the order of the sections.
    EXPECT_EQ (menu.headers, juce::StringArray ({ "SETUP", "Stop Speed", "Delay", "APPEARANCE", "UI THEME", "RECORDING", "VIEW" }));
    const std::pair<int, const char*> texts[] {
        { 101, "Audio Device Settings..." }, { 110, "CUE OFF" }, { 111, "SPLIT L/R" }, { 112, "EXT DEVICE" }, { 102, "Cue Device..." },
        { 104, "Exclusive Play (one deck at a time)" }, { 103, "Vinyl Stop Mode" }, { 120, "Slow" },
        { 121, "Medium" }, { 122, "Fast" }, { 123, "Stop Delay On/Off" }, { 124, "Rewind Delay On/Off" },
        { 125, "Delay Settings..." }, { 401, "Dark Gray (Default)" }, { 402, "Studio Blue" }, { 403, "Carbon" },
        { 404, "Sunset Dub" }, { 405, "Walnut Gold" }, { 407, "Cream White (light)" },
        { 406, "Draw Style... (Custom)" }, { 410, "Spectrum (frequency colours)" }, { 411, "Single: Amber" },
        { 412, "Single: Green" }, { 413, "Single: Cyan" }, { 414, "Single: Blue" }, { 415, "Single: Magenta" },
        { 416, "Single: White" }, { 601, "Use this mode" }, { 602, "Use this mode" }, { 501, "Compact Player Mode" },
    };
    // A missing id would be added here with an empty text and fail the comparison. That cannot
    // upset the id checks, which come earlier.
    for (const auto& [id, text] : texts)
        EXPECT_EQ (menu.items[id].text, text) << id;

    // The recording explanations cannot be chosen.
    EXPECT_EQ (menu.items[699].count, 4);
    // The four explanations share id 699, so this reads the state of the last one.
    EXPECT_FALSE (menu.items[699].enabled);
    for (int id : { 110, 102, 103, 120, 401, 601 })
        EXPECT_TRUE (menu.items[id].enabled) << id;

    // Ticks from the state at this moment.
    EXPECT_TRUE (menu.ticked (110));
    EXPECT_TRUE (menu.ticked (103));
    // Compared with the engine rather than with a fixed value, so the test does not depend on how
    // exclusive play starts out.
    EXPECT_EQ (menu.ticked (104), engine().exclusivePlay.load());
    EXPECT_TRUE (menu.ticked (121));
    EXPECT_TRUE (menu.ticked (123) && menu.ticked (124));
    EXPECT_TRUE (menu.ticked (401));
    EXPECT_TRUE (menu.ticked (410));
    EXPECT_TRUE (menu.ticked (601) && ! menu.ticked (602));
    EXPECT_FALSE (menu.ticked (501));
    // The submenu of the mode in use carries a tick too, so the choice can be seen without opening
    // it.
    EXPECT_TRUE (menu.subMenus["Stereo Mixer"].ticked);
    EXPECT_FALSE (menu.subMenus["Multitrack"].ticked);
    for (const auto* name : { "Audio", "Cue Mode", "Vinyl Stop Options", "Theme", "Waveform Colour" })
        EXPECT_EQ (menu.subMenus.count (name), 1u) << name;

    // The options only with vinyl stops on; the cue items only with their handlers.
    main->settingsMenuChosen (103);
    main->settingsMenuChosen (602);
    main->settingsMenuChosen (122);
    HalvaneLookAndFeel::setTheme (UiTheme::creamWhite);
    // Without their handlers the cue items 110 to 112 and 102 must vanish, while vinyl stops being
    // off takes away 120 to 125.
    cueCombo->onChange = nullptr;
    cueDevice->onClick = nullptr;
    // A second build is needed, since the first menu still holds the ticks from before the
    // choices.
    MenuContents later (main->buildSettingsMenu());
    EXPECT_EQ (later.ids(), join ({ { 101, 103, 104 }, range (401, 407), range (410, 416), { 601, 602, 699 },
                                    { 200, 201, 202, 203, 205, 301, 302 }, { 501 } }));
    EXPECT_FALSE (later.ticked (103));
    EXPECT_TRUE (later.ticked (407));
    EXPECT_TRUE (later.ticked (602) && later.subMenus["Multitrack"].ticked);
}

TEST_F (Menus, SettingsMenuActions)
{
    fillCueHandlers();
    auto& vinylButton = main->getVinylStopButton();

    main->settingsMenuChosen (103);
    EXPECT_FALSE (main->vinylStopMode);
    EXPECT_FALSE (vinylButton.getToggleState());
    EXPECT_FALSE (engine().vinylStopMode.load());
    main->settingsMenuChosen (103);
    // The setting lives in the main component, the button and the engine, and one choice has to
    // move all three together.
    EXPECT_TRUE (main->vinylStopMode && vinylButton.getToggleState() && engine().vinylStopMode.load());

    const bool exclusive = engine().exclusivePlay.load();
    main->settingsMenuChosen (104);
    EXPECT_NE (engine().exclusivePlay.load(), exclusive);

    // Stop speeds: the fall of speed per second on both decks.
    const std::pair<int, double> stops[] { { 120, 1.0 / 1.8 }, { 121, 1.0 / 0.9 }, { 122, 1.0 / 0.4 } };
    // The figure is one over the seconds from full speed to standstill: Slow takes 1.8 s, about
    // 0.56 per second, and Fast takes 0.4 s, which is 2.5 per second.
    for (const auto& [id, rate] : stops)
    {
        main->settingsMenuChosen (id);
        // The stored speed counts from 0, so 120, 121 and 122 give 0, 1 and 2.
        EXPECT_EQ (main->getStopSpeed(), id - 120);
        for (auto& stop : engine().tapeStop)
            EXPECT_NEAR (stop.speedFactor.load(), rate, 1e-6) << id;
    }

    // Both delays start switched on, as the ticks in the test above show, so choosing each once
    // turns it off.
    main->settingsMenuChosen (123);
    main->settingsMenuChosen (124);
    EXPECT_FALSE (main->isStopDelayOn() || engine().stopDelayOn.load());
    EXPECT_FALSE (main->isRewindDelayOn() || engine().rewindDelayOn.load());

    // The combo starts at 1, the ticked CUE OFF, and goes to 3, 2 and 1. Each choice differs from
    // the one before, so each is a real change of the combo's id.
    for (int id : { 112, 111, 110 })
        main->settingsMenuChosen (id);
    EXPECT_EQ (cueChanges, (std::vector<int> { 3, 2, 1 })) << "the combo's own handler sets the cue mode";
    main->settingsMenuChosen (102);
    EXPECT_EQ (cuePickerOpened, 1);

    main->settingsMenuChosen (602);
    EXPECT_EQ (main->getRecordingMode(), 1);
    main->settingsMenuChosen (601);
    EXPECT_EQ (main->getRecordingMode(), 0);

    main->settingsMenuChosen (406);
    EXPECT_TRUE (main->getDrawStyleHost().isOpen());
    // The same item closes the editor again when it is open.
    main->settingsMenuChosen (406);
    EXPECT_FALSE (main->getDrawStyleHost().isOpen());

    // Nothing for dismissing, the explanations or ids of other menus.
    for (int id : { 0, 699, 200, 501, 999 })
        main->settingsMenuChosen (id);
    EXPECT_EQ (main->getRecordingMode(), 0);
    // The file did not exist and still does not, so none of the choices made in this test stores
    // anything.
    EXPECT_FALSE (vxm::settings::file().exists());
}

TEST_F (Menus, WaveformChoiceKeepsTheOtherSettingsAndThemesAreTriedOnly)
{
    // Besides the waveform values, the file holds a theme, a knob ring setting, a sample rate and
    // a child element, so that a save which rebuilt the file from scratch would be noticed.
    writeSettings ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                   "<VexmoorSettings uiTheme=\"Carbon\" knobRingAmber=\"1\" audioSampleRate=\"48000\" "
                   "waveformMono=\"0\" waveformMonoColour=\"-2064320\"><midi a=\"1\"/></VexmoorSettings>\r\n");
    const auto before = vxm::settings::file().loadFileAsString();

    // Themes from this menu are not stored.
    const std::pair<int, int> themes[] { { 401, 0 }, { 402, 1 }, { 403, 2 }, { 404, 3 }, { 405, 4 }, { 407, 5 } };
    // Menu order and theme number part ways at the end: 405 is theme 4 but 407 is theme 5, because
    // 406 opens the draw style editor.
    for (const auto& [id, theme] : themes)
    {
        main->settingsMenuChosen (id);
        EXPECT_EQ (vxm::look::currentThemeId, theme) << id;
    }
    EXPECT_EQ (vxm::look::palette, UiTheme::palette (UiTheme::creamWhite));
    // The whole text is compared, so even rewriting the same values in another layout would fail.
    EXPECT_EQ (vxm::settings::file().loadFileAsString(), before);

    main->settingsMenuChosen (413);
    EXPECT_TRUE (vxm::look::waveformMono);
    EXPECT_EQ (vxm::look::waveformMonoColour, 0xff30c8d8u);
    auto xml = settings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("waveformMono"), "1");
    // Colours are stored as signed 32-bit decimals: 0xff30c8d8 lies 13580072 below 2 to the power
    // 32, which gives -13580072.
    EXPECT_EQ (xml->getStringAttribute ("waveformMonoColour"), "-13580072");
    EXPECT_EQ (xml->getStringAttribute ("uiTheme"), "Carbon");
    EXPECT_EQ (xml->getStringAttribute ("knobRingAmber"), "1");
    EXPECT_EQ (xml->getStringAttribute ("audioSampleRate"), "48000");
    EXPECT_NE (xml->getChildByName ("midi"), nullptr) << "children survive too";

    // Spectrum keeps the last single colour.
    main->settingsMenuChosen (410);
    xml = settings();
    EXPECT_EQ (xml->getStringAttribute ("waveformMono"), "0");
    EXPECT_EQ (xml->getStringAttribute ("waveformMonoColour"), "-13580072");
    EXPECT_TRUE (MenuContents (main->buildSettingsMenu()).ticked (410));
}

TEST_F (Menus, ThemeMenuTicksTheSavedThemeAndSavesEachChoice)
{
    writeSettings ("<VexmoorSettings uiTheme=\"StudioBlue\" audioBufferSize=\"512\"/>");
    main->settingsMenuChosen (407);   // tried, not saved

    MenuContents menu (main->buildThemeMenu());
    // The ids here are numbered apart from those of the settings menu: cyan is 10 in this menu and
    // 413 in the other.
    EXPECT_EQ (menu.ids(), range (1, 13));
    EXPECT_EQ (menu.headers, juce::StringArray ({ "UI THEME", "KNOB RINGS", "WAVEFORM" }));
    EXPECT_EQ (menu.items[1].text, "Black");
    EXPECT_EQ (menu.items[2].text, "Studio Blue (deep navy)");
    EXPECT_EQ (menu.items[3].text, "Carbon (pro charcoal)");
    EXPECT_EQ (menu.items[4].text, "Sunset Dub (aubergine)");
    EXPECT_EQ (menu.items[6].text, "Amber gold");
    EXPECT_EQ (menu.items[10].text, "Single: Cyan");
    for (int id = 1; id <= 4; ++id)
        EXPECT_EQ (menu.ticked (id), id == 2) << "the saved theme, not the one on screen";
    // The file names neither a knob ring nor a waveform setting, and the first item of each group
    // is then ticked.
    EXPECT_TRUE (menu.ticked (5) && menu.ticked (7));

    main->themeMenuChosen (6);
    auto xml = settings();
    EXPECT_EQ (xml->getStringAttribute ("knobRingAmber"), "1");
    EXPECT_EQ (xml->getStringAttribute ("uiTheme"), "StudioBlue");
    EXPECT_EQ (xml->getStringAttribute ("audioBufferSize"), "512");
    // Choosing a knob ring must not write waveform settings that the file did not have.
    EXPECT_FALSE (xml->hasAttribute ("waveformMono"));

    main->themeMenuChosen (4);
    EXPECT_EQ (vxm::look::currentThemeId, (int) UiTheme::sunset);
    main->themeMenuChosen (12);
    xml = settings();
    EXPECT_EQ (xml->getStringAttribute ("uiTheme"), "SunsetDub");
    // The cast gives the same signed form as the file, since the colour does not fit a positive
    // int.
    EXPECT_EQ (xml->getStringAttribute ("waveformMonoColour"), juce::String ((int) 0xffd050c0u));
    EXPECT_EQ (xml->getStringAttribute ("audioBufferSize"), "512");
    MenuContents after (main->buildThemeMenu());
    // The three groups are independent, so one tick from each stands at the same time.
    EXPECT_TRUE (after.ticked (4) && after.ticked (6) && after.ticked (12));

    // A theme stored by the colour editor leaves the four unticked.
    writeSettings ("<VexmoorSettings uiTheme=\"Custom\"/>");
    MenuContents custom (main->buildThemeMenu());
    for (int id = 1; id <= 4; ++id)
        EXPECT_FALSE (custom.ticked (id)) << id;
}

TEST_F (Menus, AnUnreadableSettingsFileIsKeptAsideNotOverwritten)
{
    // The text breaks off inside an attribute value, so it cannot be parsed as XML.
    const juce::String damaged = "<VexmoorSettings uiTheme=\"Carbon\" audioSampleRate=\"48";
    writeSettings (damaged);

    MenuContents menu (main->buildThemeMenu());
    EXPECT_TRUE (menu.ticked (1)) << "an unreadable file ticks Black";

    // The choice has to be saved although the old file cannot be read, so a new file takes its
    // place once the damaged one is moved aside.
    main->themeMenuChosen (6);
    auto xml = settings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("knobRingAmber"), "1");
    const auto aside = vxm::settings::file().getSiblingFile ("settings.unreadable.xml");
    ASSERT_TRUE (aside.existsAsFile()) << "the damaged file is kept for the performer";
    EXPECT_EQ (aside.loadFileAsString(), damaged);

    // A root of another case is still ours.
    writeSettings ("<vexmoorsettings uiTheme=\"Carbon\"/>");
    main->settingsMenuChosen (412);
    xml = settings();
    // The theme survives the save, which shows that the file was read and extended rather than
    // started anew.
    EXPECT_EQ (xml->getStringAttribute ("uiTheme"), "Carbon");
    EXPECT_EQ (xml->getStringAttribute ("waveformMono"), "1");
}

TEST_F (Menus, AudioMenuIsTheShortCopy)
{
    fillCueHandlers();
    MenuContents menu (main->buildAudioMenu());
    // The ids are those of the settings menu's audio part less 100: 101 becomes 1, 110 becomes 10
    // and 125 becomes 25.
    EXPECT_EQ (menu.ids(), join ({ { 1, 2, 3 }, range (10, 12), range (20, 25) }));
    EXPECT_EQ (menu.items[1].text, "Audio Device Settings...");
    EXPECT_EQ (menu.headers, juce::StringArray ({ "AUDIO", "Stop Speed", "Delay" }));
    EXPECT_EQ (menu.items[3].text, "Vinyl Stop Mode");
    EXPECT_TRUE (menu.ticked (3) && menu.ticked (10) && menu.ticked (21));

    main->audioMenuChosen (22);
    for (auto& stop : engine().tapeStop)
        EXPECT_NEAR (stop.speedFactor.load(), 1.0 / 0.4, 1e-6);
    main->audioMenuChosen (20);
    EXPECT_EQ (main->getStopSpeed(), 0);
    main->audioMenuChosen (23);
    main->audioMenuChosen (24);
    EXPECT_FALSE (engine().stopDelayOn.load() || engine().rewindDelayOn.load());
    main->audioMenuChosen (11);
    EXPECT_EQ (cueChanges, std::vector<int> { 2 });
    main->audioMenuChosen (2);
    EXPECT_EQ (cuePickerOpened, 1);
    const bool exclusive = engine().exclusivePlay.load();
    // These ids have no item in this menu. 103 and 104 are the settings menu's vinyl and exclusive
    // play, and must do nothing when passed to this handler.
    for (int id : { 0, 4, 104, 103 })
        main->audioMenuChosen (id);
    EXPECT_EQ (engine().exclusivePlay.load(), exclusive) << "no item for exclusive play";
    EXPECT_TRUE (main->vinylStopMode);

    main->audioMenuChosen (3);
    EXPECT_FALSE (main->vinylStopMode || engine().vinylStopMode.load() || main->getVinylStopButton().getToggleState());
    // The menu is kept in a variable because the iterator walks the menu's own items and would
    // outlive a temporary.
    const auto shortMenu = main->buildAudioMenu();
    juce::PopupMenu::MenuItemIterator it (shortMenu, false);
    juce::String last;
    // The iterator does not go into submenus here, so last ends up as the last entry of the top
    // level.
    while (it.next())
        last = it.getItem().text;
    EXPECT_EQ (last, "Vinyl Stop Mode") << "the menu ends there with vinyl stops off";
}

TEST_F (Menus, AudioDeviceSettingsLeadsBothAudioMenus)
{
    fillCueHandlers();
    // The settings menu owns its submenus, so it has to stay alive for as long as the pointer to
    // Audio is used.
    const auto settingsMenu = main->buildSettingsMenu();
    juce::PopupMenu::MenuItemIterator top (settingsMenu, false);
    const juce::PopupMenu* audio = nullptr;
    while (top.next() && audio == nullptr)
        if (top.getItem().text == "Audio")
            audio = top.getItem().subMenu.get();
    ASSERT_NE (audio, nullptr);

    // Each menu's first entries, in order: id, or the text of a separator, header or submenu.
    auto firstEntries = [] (const juce::PopupMenu& menu, int count)
    {
        juce::StringArray entries;
        juce::PopupMenu::MenuItemIterator it (menu, false);
        // The count is tested first, so the walk ends as soon as enough entries are collected; a
        // shorter menu gives a shorter list, which fails the comparison.
        while (entries.size() < count && it.next())
        {
            const auto& item = it.getItem();
            // Headers and submenus are named by text, so the id is used just for plain items.
            entries.add (item.isSeparator ? juce::String ("-")
                         : item.isSectionHeader || item.subMenu != nullptr ? item.text
                                                                           : juce::String (item.itemID));
        }
        return entries;
    };
    EXPECT_EQ (firstEntries (*audio, 4), juce::StringArray ({ "101", "-", "Cue Mode", "102" }));
    EXPECT_EQ (firstEntries (main->buildAudioMenu(), 5), juce::StringArray ({ "AUDIO", "1", "-", "Cue Mode", "2" }));
}

//==============================================================================
// Real menus and call-outs on the screen, one test at a time.
namespace
{
class MenusOnScreen : public Menus
{
protected:
    void putOnScreen()
    {
        main->setSize (1280, 720);
        main->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        main->setTopLeftPosition (20, 20);
        main->setVisible (true);
        // Menus close themselves while the program is not in front.
        putInFront();
        // The window manager places and decorates the window a moment later.
        auto at = main->getScreenPosition();
        // The position must read the same ten times running, about 100 ms, before it counts as
        // settled. A move sets the count back to 0, and after about 3000 ms the wait ends anyway.
        for (int steady = 0, waited = 0; steady < 10 && waited < 3000; waited += 10)
        {
            pumpMessages (10);
            const auto now = main->getScreenPosition();
            steady = now == at ? steady + 1 : 0;
            at = now;
        }
    }

    void putInFront()
    {
        vxm::test::bringToFront (*main);
    }

    static void closeCallOuts()
    {
        while (auto* popup = VinylDelayPopup::findOpen())
        {
            if (auto* box = popup->findParentComponentOfClass<juce::CallOutBox>())
                box->dismiss();
            // The dismissed box goes away through messages, so without this the loop would keep
            // finding the same popup.
            pumpMessages (50);
        }
    }

    ~MenusOnScreen() override
    {
        // Also runs after a failed ASSERT, so no menu or call-out is left on the screen. Both go
        // before the window, whose buttons they point at.
        juce::PopupMenu::dismissAllActiveMenus();
        closeCallOuts();
        if (main != nullptr)
            main->removeFromDesktop();
    }
};
} // namespace

TEST_F (MenusOnScreen, SettingsOpensItsMenuAndTheDelayCallOutPointsAtIt)
{
    putOnScreen();
    auto* settingsButton = dynamic_cast<juce::Button*> (main->getHeaderControl ("SETTINGS"));
    ASSERT_NE (settingsButton, nullptr);
    ASSERT_TRUE (settingsButton->isShowing());
    ASSERT_TRUE (settingsButton->onClick != nullptr);

    const std::pair<int, const char*> themes[] = { { UiTheme::defaultDark, "dark" }, { UiTheme::creamWhite, "cream" } };
    // The pictures are written beside the test program, in a folder of their own.
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getChildFile ("main-images");
    for (auto [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        HalvaneLookAndFeel::setTheme (theme);
        main->repaint();

        // The button's click opens the menu asynchronously, at the button. A
        // menu closes itself when another window takes the front; open it again.
        juce::Component::SafePointer<juce::Component> menuWindow;
        for (int attempt = 0; attempt < 3 && menuWindow == nullptr; ++attempt)
        {
            putInFront();
            // The button's place is noted before the click, so that a move of the window while the
            // menu opens can be detected.
            const auto anchor = settingsButton->getScreenBounds();
            settingsButton->onClick();
            EXPECT_TRUE (pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; },
                                            1000));
            menuWindow = juce::Component::getCurrentlyModalComponent();
            pumpMessages (100);
            // A window the window manager moved under the open menu left it behind.
            if (settingsButton->getScreenBounds() != anchor)
            {
                juce::PopupMenu::dismissAllActiveMenus();
                pumpMessages (50);
                menuWindow = nullptr;
            }
        }
        // If no menu stayed open in three attempts, the picture and the position check are left
        // out; the waits above have their own checks.
        if (menuWindow != nullptr)
        {
            auto image = main->createComponentSnapshot (main->getLocalBounds());
            juce::Graphics g (image);
            // The snapshot starts at the window's top left corner, so the menu's screen position
            // is made relative to that before it is drawn in.
            const auto at = menuWindow->getScreenPosition() - main->getScreenPosition();
            g.drawImageAt (menuWindow->createComponentSnapshot (menuWindow->getLocalBounds()), at.x, at.y);
            writePng (image, folder, juce::String ("settings-menu-") + name);
            EXPECT_NEAR (menuWindow->getScreenY(), settingsButton->getScreenBounds().getBottom(), 6) << "at the button";
        }
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (50);

        // "Delay Settings..." from that menu: the call-out at SETTINGS.
        engine().vinylDelay.setTime (620.0f);
        main->settingsMenuChosen (125);
        auto* popup = VinylDelayPopup::findOpen();
        ASSERT_NE (popup, nullptr);
        EXPECT_DOUBLE_EQ (popup->knobs[0]->slider.getValue(), 620.0) << "on the engine's vinyl delay";
        auto* box = popup->findParentComponentOfClass<juce::CallOutBox>();
        ASSERT_NE (box, nullptr);
        const auto anchor = settingsButton->getScreenBounds();
        const auto boxBounds = box->getScreenBounds();
        EXPECT_NEAR (boxBounds.getY(), anchor.getBottom(), 6) << "below SETTINGS, its arrow reaching up";
        // The box may be shifted sideways to fit the screen, so it is enough that the button's
        // centre lies within its width.
        EXPECT_TRUE (boxBounds.getHorizontalRange().contains (anchor.getCentreX()));

        // The synchronous notification makes the knob's change reach the engine before the next
        // line reads it.
        popup->knobs[1]->slider.setValue (0.5, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (engine().vinylDelay.feedback.load(), 0.5f);

        // The window with the call-out over it, as the performer sees them.
        auto image = main->createComponentSnapshot (main->getLocalBounds());
        {
            juce::Graphics g (image);
            const auto at = boxBounds.getPosition() - main->getScreenPosition();
            g.drawImageAt (box->createComponentSnapshot (box->getLocalBounds()), at.x, at.y);
        }
        writePng (image, folder, juce::String ("vinyl-callout-on-settings-") + name);
        // Closed before the next theme, since findOpen could otherwise return this round's popup.
        closeCallOuts();
    }

    // From the AUDIO menu, whose button has no place in the header, it still
    // points at a button the performer can see.
    dynamic_cast<juce::Button*> (main->getHeaderControl ("AUDIO SETUP"))->onClick();
    pumpMessages (50);
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (50);
    // Id 25 is this menu's "Delay Settings...", the counterpart of 125.
    main->audioMenuChosen (25);
    auto* popup = VinylDelayPopup::findOpen();
    ASSERT_NE (popup, nullptr);
    auto* box = popup->findParentComponentOfClass<juce::CallOutBox>();
    ASSERT_NE (box, nullptr);
    // Measured against SETTINGS, although the choice came from the other menu, with the same
    // tolerance of 6 pixels as above.
    EXPECT_NEAR (box->getScreenBounds().getY(), settingsButton->getScreenBounds().getBottom(), 6);
}
