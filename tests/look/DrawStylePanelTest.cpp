/*
 * Drives the colour editor the way a user would and checks what reaches the screen, the live
 * palette and the settings file. The fixture puts a host window on the desktop; a test opens the
 * panel through the host, clicks swatches or buttons, pumps the message loop so that queued clicks
 * and call-outs take effect, and then reads the shared state in vxm::look and the stored XML. That
 * state is global, so tests which depend on a particular theme set it before opening the panel. A
 * panel reference is good only until the host closes it, by Done or by a second toggle.
 */
#include "look/DrawStylePanel.h"
#include "look/LookTestSupport.h"
#include "main/DrawStyleHost.h"
#include "persistence/LookSettings.h"
#include "persistence/SettingsFile.h"
#include "support/Fixtures.h"

using vxm::test::LookStateGuard;
using vxm::test::LookTest;
using vxm::test::near;

namespace
{
using vxm::test::pump;

// Builds a single click without drag at the component's centre, in its own coordinates. It is
// handed straight to mouseUp, so neither the real pointer position nor hit testing plays a part.
juce::MouseEvent clickOn (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, centre,
                             now, 1, false);
}

// The colour selector of the open call-out, if any.
juce::ColourSelector* openSelector()
{
    // Call-outs are looked for among the top-level desktop components, and only their direct
    // children are examined. A selector nested deeper inside the box would not be found.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
            for (auto* child : box->getChildren())
                if (auto* selector = dynamic_cast<juce::ColourSelector*> (child))
                    return selector;
    return nullptr;
}

// Counts matching pixels instead of checking fixed positions, so text can be detected without
// knowing where its glyphs fall. The tolerance lets partly blended edge pixels count too.
int countOf (const juce::Image& image, juce::Colour colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return n;
}
} // namespace

// The editor opened over a main window stand-in holding "dots" sliders.
class ColourEditorTest : public LookTest
{
protected:
    ColourEditorTest()
    {
        window.setSize (1000, 700);
        window.addAndMakeVisible (dots);
        window.addAndMakeVisible (group);
        group.addAndMakeVisible (nestedDots);
        group.addAndMakeVisible (other);
        // Two sliders share the ID "dots", one directly in the window and one inside a group, so a
        // test can tell whether a recolouring reaches nested children. The third has another ID
        // and must stay untouched.
        dots.setComponentID ("dots");
        nestedDots.setComponentID ("dots");
        other.setComponentID ("knob");
        window.addToDesktop (0);
        window.setVisible (true);
        // A call-out closes itself when the program is not in front; under a
        // window manager the focus has to reach our window first.
        window.toFront (true);
        // Waits in 10 ms steps, up to about 3 seconds, and then carries on even if the focus never
        // came; selectorFor makes its own further attempts.
        for (int waited = 0; ! juce::Process::isForegroundProcess() && waited < 3000; waited += 10)
            pump (10);
    }

    ~ColourEditorTest() override
    {
        // Modal components finish asynchronously, so cancelling alone is not enough. The pump lets
        // open call-outs go while the window and the host still exist, since members are destroyed
        // only after this body.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump (50);
    }

    DrawStylePanel& open()
    {
        // The host must be closed on entry, because toggle flips the state: called on an open host
        // it would close the panel instead of opening it.
        host.toggle();
        EXPECT_TRUE (host.isOpen());
        return *host.getPanel();
    }

    // The index is the swatch's position in the panel, not its palette index: ACCENT is position 6
    // here but palette index 4.
    juce::ColourSelector& selectorFor (DrawStylePanel& panel, int index)
    {
        // On a loaded machine the call-out can take a while to appear, and a
        // window manager that moves the focus just then makes it close itself:
        // click again until one stays up.
        juce::ColourSelector* selector = nullptr;
        for (int attempt = 0; attempt < 5 && selector == nullptr; ++attempt)
        {
            // Clears a call-out left from an earlier click or attempt, which openSelector could
            // otherwise return in place of the new one. References to an earlier selector must not
            // be used after this.
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            pump (20);
            window.toFront (true);
            panel.getSwatches()[(size_t) index]->mouseUp (clickOn (*panel.getSwatches()[(size_t) index]));
            for (int waited = 0; selector == nullptr && waited < 1000; waited += 10)
            {
                pump (10);
                selector = openSelector();
            }
            // Looks a second time after a short pause, since a call-out may appear and then close
            // itself. If it has gone, the selector is null again and the next attempt starts.
            pump (30);
            selector = openSelector();
        }
        EXPECT_NE (selector, nullptr);
        return selector != nullptr ? *selector : missingSelector;
    }

    void clickDone (DrawStylePanel& panel)
    {
        // triggerClick only posts a message, so the click is handled during the pump. Done closes
        // the panel, which means the caller must not touch its reference afterwards.
        panel.getDoneButton().triggerClick();
        pump (100);
    }

    juce::Colour thumbOf (juce::Slider& s) { return s.findColour (juce::Slider::thumbColourId); }

    vxm::test::TempHome home;
    juce::ColourSelector missingSelector;   // stands in when no call-out opened, so a failure does not crash the run
    juce::Component window, group;
    juce::Slider dots, nestedDots, other;
    // Declared last so that it is destroyed first, while the window it refers to is still there.
    DrawStyleHost host { window };
};

//==============================================================================
using DrawStyleLayout = ColourEditorTest;

TEST_F (DrawStyleLayout, TablesAndFixedSizeLayout)
{
    auto& panel = open();
    // The panel is centred in the 1000 x 700 window: (1000 - 520) / 2 = 240 and (700 - 620) / 2 =
    // 40.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (240, 40, 520, 620));

    const char* labels[] { "BACKGROUND", "PANEL", "PANEL 2", "BORDER", "TEXT", "TEXT DIM", "ACCENT", "ACCENT 2",
                           "GREEN", "RED", "KNOB BASE", "KNOB RIM", "KNOB RING" };
    const char* keys[] { "bg", "panel", "panel2", "border", "text", "textdim", "accent", "accent2", "green", "red",
                         "knobBase", "knobRim", "knobRing" };
    ASSERT_EQ (panel.getSwatches().size(), 13u);
    for (size_t i = 0; i < 13; ++i)
    {
        // Labels and keys are listed in display order. The palette index is looked up by key,
        // because the two orders differ.
        EXPECT_EQ (panel.getSwatches()[i]->label, labels[i]);
        EXPECT_EQ (panel.getSwatches()[i]->index, ThemePalette::indexOfKey (keys[i]));
        EXPECT_EQ (panel.getSwatches()[i]->getWidth(), 156);
        EXPECT_EQ (panel.getSwatches()[i]->getHeight(), 58);
    }

    const char* presets[] { "BLACK", "STUDIO", "CARBON", "SUNSET", "WALNUT", "CREAM" };
    ASSERT_EQ (panel.getPresetButtons().size(), 6u);
    for (int k = 0; k < 6; ++k)
    {
        const auto& b = *panel.getPresetButtons()[(size_t) k];
        EXPECT_EQ (b.getButtonText(), presets[k]);
        EXPECT_EQ (b.getName(), presets[k]);
        // Buttons are 76 wide with a gap of 6, hence the step of 82; the last one runs from 426 to
        // 502.
        EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (16 + k * 82, 56, 76, 26));
    }

    juce::StringArray groups;
    juce::Array<int> headerYs;
    for (const auto& h : panel.getGroupHeaders())
    {
        groups.add (h.name);
        headerYs.add (h.bounds.getY());
    }
    EXPECT_EQ (groups.joinIntoString (","), "CORE,TEXT,ACCENTS,KNOBS");
    // A group's height follows from its rows of swatches. TEXT has one row and takes 86; CORE and
    // ACCENTS hold four swatches, which need two rows at three per row, and take 152, that is 66
    // more: a 58 px swatch and a gap of 8.
    EXPECT_EQ (headerYs, juce::Array<int> ({ 94, 246, 332, 484 }));
    EXPECT_EQ (panel.getSwatches()[5]->getBounds(), juce::Rectangle<int> (16 + 166, 266, 156, 58));
    EXPECT_EQ (panel.getResetButton().getBounds(), juce::Rectangle<int> (328, 576, 84, 28));
    EXPECT_EQ (panel.getDoneButton().getBounds(), juce::Rectangle<int> (420, 576, 84, 28));

    // Squeezed to nothing it still lays out without negative sizes.
    panel.setSize (10, 10);
    for (auto* child : panel.getChildren())
        EXPECT_GE (juce::jmin (child->getWidth(), child->getHeight()), 0);
}

TEST_F (DrawStyleLayout, PaintsSwatchesInTheirColours)
{
    HalvaneLookAndFeel::setTheme (0);
    auto& panel = open();
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
    vxm::test::saveImage (image, "colour-editor");

    // x = 8 lies in the margin left of the swatches, which start at 16, so the bare panel colour
    // shows there.
    EXPECT_EQ (image.getPixelAt (8, 300), juce::Colour (vxm::look::palette.panel));
    EXPECT_GT (countOf (image.getClippedImage ({ 16, 12, 120, 20 }), juce::Colour (vxm::look::palette.accent), 30), 20)
        << "\"DRAW STYLE\"";

    // TEXT (#E8DCC8) is light: its code is black. BACKGROUND is dark: white.
    struct Case { int swatch; bool blackCode; };
    for (const auto c : { Case { 4, true }, Case { 0, false } })
    {
        auto& swatch = *panel.getSwatches()[(size_t) c.swatch];
        const auto s = swatch.createComponentSnapshot (swatch.getLocalBounds());
        EXPECT_EQ (s.getPixelAt (8, 8), DrawStylePanel::paletteColour (swatch.index));
        // Leaves out a 2 px rim and the bottom 16 rows. Of a 58 px swatch, rows 2 to 41 remain, so
        // only the colour field and the code written on it are counted.
        const auto field = s.getClippedImage ({ 2, 2, s.getWidth() - 4, s.getHeight() - 18 });
        EXPECT_GT (countOf (field, c.blackCode ? juce::Colours::black : juce::Colours::white, 40), 5) << c.swatch;
        if (c.blackCode)
            EXPECT_EQ (countOf (field, juce::Colours::white, 40), 0) << c.swatch;
    }
}

//==============================================================================
using ColourEditor = ColourEditorTest;

TEST_F (ColourEditor, ChangesGoLiveAndDoneSavesTheCustomTheme)
{
    // An unrelated setting is stored first, to prove further down that Done changes its own
    // attributes and keeps the others.
    vxm::settings::update ([] (juce::XmlElement& xml) { xml.setAttribute ("audioBufferSize", 256); });
    HalvaneLookAndFeel::setTheme (2);
    auto& panel = open();
    EXPECT_EQ (vxm::look::currentThemeId, 2) << "opening changes nothing";

    // ACCENT (the seventh swatch, palette index 4), picked with some transparency: stored opaque.
    auto& accent = selectorFor (panel, 6);
    EXPECT_EQ (accent.getComponentID(), "4");
    EXPECT_EQ (accent.getCurrentColour(), juce::Colour (UiTheme::palette (2).accent));
    vxm::test::saveImage (accent.getParentComponent()->createComponentSnapshot (accent.getParentComponent()->getLocalBounds()),
                          "colour-editor-selector");
    accent.setCurrentColour (juce::Colour (0x80123456));
    pump (50);

    auto expected = UiTheme::palette (2);
    expected.accent = 0xff123456;
    EXPECT_EQ (vxm::look::currentThemeId, 6);
    EXPECT_EQ (vxm::look::palette, expected);
    EXPECT_EQ (vxm::look::customThemePalette, expected);

    // KNOB RING: the "dots" sliders anywhere in the window follow it, other sliders do not.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pump (50);
    auto& ring = selectorFor (panel, 12);
    ring.setCurrentColour (juce::Colour (0xff00ff80));
    pump (50);
    // The expected palette still carries the new accent: the second edit has to build on the first
    // one, not start again from theme 2.
    expected.knobRing = 0xff00ff80;
    EXPECT_EQ (vxm::look::palette, expected);
    EXPECT_EQ (thumbOf (dots), juce::Colour (0xff00ff80));
    EXPECT_EQ (thumbOf (nestedDots), juce::Colour (0xff00ff80));
    EXPECT_NE (thumbOf (other), juce::Colour (0xff00ff80));

    clickDone (panel);
    EXPECT_FALSE (host.isOpen());
    auto xml = vxm::settings::read();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("uiTheme"), "Custom");
    EXPECT_EQ (xml->getStringAttribute ("customPalette"), expected.toText());
    EXPECT_EQ (xml->getIntAttribute ("audioBufferSize"), 256);

    // A restart of the look state from the file shows the same palette.
    LookStateGuard::resetToStartup();
    vxm::settings::restoreLook();
    EXPECT_EQ (vxm::look::currentThemeId, 6);
    EXPECT_EQ (vxm::look::palette, expected);
}

TEST_F (ColourEditor, StartingThemesResetAndSaving)
{
    struct Case { int button; int theme; };   // button -1: RESET
    for (const auto c : { Case { 4, 4 }, Case { 5, 5 }, Case { 1, 1 }, Case { -1, 0 } })
    {
        // Theme 3 is none of the expected results, so a button that did nothing would be noticed.
        // It is set again in each round because the previous round left the custom theme active.
        HalvaneLookAndFeel::setTheme (3);
        auto& panel = open();
        auto& button = c.button < 0 ? panel.getResetButton() : *panel.getPresetButtons()[(size_t) c.button];
        button.triggerClick();
        pump (20);

        EXPECT_EQ (vxm::look::currentThemeId, 6) << c.theme;
        EXPECT_EQ (vxm::look::palette, UiTheme::palette (c.theme)) << c.theme;
        EXPECT_EQ (vxm::look::customThemePalette, UiTheme::palette (c.theme)) << c.theme;

        clickDone (panel);
        auto xml = vxm::settings::read();
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("uiTheme"), "Custom") << "never stored under the theme's own name";
        EXPECT_EQ (xml->getStringAttribute ("customPalette"), UiTheme::palette (c.theme).toText());
    }
}

TEST_F (ColourEditor, DoneWithoutChangesOrClosingByTheMenuSavesNothing)
{
    HalvaneLookAndFeel::setTheme (1);
    clickDone (open());
    EXPECT_FALSE (host.isOpen());
    EXPECT_FALSE (vxm::settings::file().exists());
    EXPECT_EQ (vxm::look::currentThemeId, 1);

    // Changed, then closed from the menu: live, but not saved.
    auto& panel = open();
    panel.getPresetButtons()[4]->triggerClick();
    pump (20);
    host.toggle();
    EXPECT_FALSE (host.isOpen());
    // Gives a delayed save the chance to happen before the file is checked for.
    pump (50);
    EXPECT_EQ (vxm::look::currentThemeId, 6);
    EXPECT_FALSE (vxm::settings::file().exists());
}

TEST_F (ColourEditor, SettingsRootInOtherLettersIsKept)
{
    auto f = vxm::settings::file();
    f.getParentDirectory().createDirectory();
    // The root element is written in lower case throughout. Both attributes must survive the save
    // made by Done, and no "settings.unreadable" file may appear beside the settings.
    f.replaceWithText ("<vexmoorsettings audioSampleRate=\"48000\" knobRingAmber=\"1\"/>");

    auto& panel = open();
    panel.getPresetButtons()[2]->triggerClick();
    pump (20);
    clickDone (panel);

    auto xml = vxm::settings::read();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("audioSampleRate"), 48000);
    EXPECT_EQ (xml->getIntAttribute ("knobRingAmber"), 1);
    EXPECT_EQ (xml->getStringAttribute ("uiTheme"), "Custom");
    EXPECT_TRUE (f.getParentDirectory().findChildFiles (juce::File::findFiles, false, "settings.unreadable*").isEmpty());
}

TEST_F (ColourEditor, SelectorOutlivingThePanelReportsNowhere)
{
    HalvaneLookAndFeel::setTheme (2);
    auto& panel = open();
    auto& selector = selectorFor (panel, 6);
    // The safe pointer turns null when the selector is deleted, so the test can ask whether it
    // still exists without touching freed memory.
    juce::Component::SafePointer<juce::ColourSelector> alive (&selector);

    host.toggle();   // closed from the menu while the call-out is still up
    ASSERT_FALSE (host.isOpen());

    // A change reported after the panel has gone reaches nobody.
    if (auto* s = alive.getComponent())
        s->setCurrentColour (juce::Colours::red);
    pump (200);
    EXPECT_EQ (vxm::look::currentThemeId, 2);
    EXPECT_EQ (vxm::look::palette, UiTheme::palette (2));
    EXPECT_EQ (alive.getComponent(), nullptr) << "the call-out closes with the panel";
}
