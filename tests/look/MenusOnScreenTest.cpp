// Real menus, alerts, tooltips, windows and call-outs shown on the (virtual)
// display; each is snapshotted into the image folder for a person to look at.

#include "look/LookTestSupport.h"

using vxm::test::LookTest;
using vxm::test::near;

namespace
{
using vxm::test::pump;

// Hands back the first visible top-level component that match accepts, or null if there is none.
// The caller does not own it, so the pointer is good only until that window closes.
juce::Component* findOnDesktop (const std::function<bool (juce::Component&)>& match)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && match (*c))
            return c;
    return nullptr;
}

// Renders the component with its children at one pixel per unit, so component coordinates serve as
// pixel coordinates in the checks. The image that is saved is also the one returned, which keeps
// the checks and the picture in step.
juce::Image snapshot (juce::Component& c, const juce::String& name)
{
    auto image = c.createComponentSnapshot (c.getLocalBounds());
    vxm::test::saveImage (image, "screen-" + name);
    return image;
}

// Counting matches over the whole image avoids fixing where a glyph or tick lands, which depends
// on the font. Callers widen the tolerance for text because its soft edges blend into the
// background.
int countNear (const juce::Image& image, juce::Colour colour, int tolerance = 2)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return n;
}

// Every shown window in the sunset theme, so a wrong palette shows.
class OnScreen : public LookTest
{
protected:
    OnScreen() { HalvaneLookAndFeel::setTheme (3); }

    ~OnScreen() override
    {
        // The popup tests end with their menu still open, and a failed ASSERT can leave one too.
        // Dismissal finishes on the message loop, so the pump lets it complete before another test
        // searches for a window named "menu".
        juce::PopupMenu::dismissAllActiveMenus();
        pump (50);
    }

    const ThemePalette& pal() const { return vxm::look::palette; }
};
} // namespace

using MenuOnScreen = OnScreen;

TEST_F (MenuOnScreen, PopupMenuInTheTheme)
{
    juce::PopupMenu sub;
    sub.addItem (10, "Slow");
    juce::PopupMenu menu;
    menu.addItem (1, "Save Session", true, false);
    menu.addItem (2, "Exclusive Play", true, true);
    menu.addSeparator();
    menu.addSubMenu ("Vinyl Stop Speed", sub);
    menu.addItem (3, "Unavailable", false, false);
    // Looked at at once: a menu of a process without focus closes at its first timer tick.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 100, 100, 10, 10 }));

    // JUCE names its popup windows "menu" and creates this one inside the show call, so it can be
    // found without pumping.
    auto* window = findOnDesktop ([] (juce::Component& c) { return c.getName() == "menu"; });
    ASSERT_NE (window, nullptr);
    const auto image = snapshot (*window, "popup-menu");

    const int midY = image.getHeight() / 2;
    // Alpha 0x66 is 102 of 255, or 40%, so the outermost column must lie 40% of the way from the
    // menu background to the accent. The neighbouring pixel supplies that background.
    EXPECT_TRUE (near (image.getPixelAt (0, midY),
                       image.getPixelAt (1, midY).overlaidWith (juce::Colour (pal().accent).withAlpha ((juce::uint8) 0x66))));
    EXPECT_GT (countNear (image, juce::Colour (pal().accent), 30), 4) << "the tick";
    EXPECT_GT (countNear (image, juce::Colour (pal().text), 30), 20) << "item text";
}

using ComboOnScreen = OnScreen;

TEST_F (ComboOnScreen, ComboBoxAndItsList)
{
    juce::Component host;
    host.setSize (240, 80);
    juce::ComboBox plain, screen;
    for (auto* box : { &plain, &screen })
    {
        box->addItem ("CUE OFF", 1);
        box->addItem ("SPLIT L/R", 2);
        box->addItem ("EXT DEVICE", 3);
        box->setSelectedId (2, juce::dontSendNotification);
        host.addAndMakeVisible (*box);
    }
    plain.setBounds (10, 10, 140, 24);
    screen.setComponentID ("preset_screen");
    screen.setBounds (10, 44, 140, 24);
    host.addToDesktop (0);
    host.setVisible (true);
    pump (50);

    const auto image = snapshot (host, "combo-box");
    // The point is (139, 22), 11 px in from the right edge of plain at half its height. The next
    // one, (12, 47), lies just inside the top left of the box whose ID selects the screen style.
    EXPECT_TRUE (near (image.getPixelAt (10 + 140 - 11, 10 + 12), juce::Colour (pal().accent), 6));
    EXPECT_TRUE (near (image.getPixelAt (12, 44 + 3), juce::Colour (0xff020604), 6));
    EXPECT_GT (countNear (image, juce::Colour (pal().text), 40), 10) << "the selected item's text";

    plain.showPopup();
    auto* list = findOnDesktop ([] (juce::Component& c) { return c.getName() == "menu"; });
    ASSERT_NE (list, nullptr);
    snapshot (*list, "combo-list");
    EXPECT_GT (countNear (list->createComponentSnapshot (list->getLocalBounds()), juce::Colour (pal().accent), 30), 4)
        << "the ticked item";
}

using AlertOnScreen = OnScreen;

TEST_F (AlertOnScreen, AlertWithThreeButtons)
{
    // Starts at a value other than the 0 expected at the end, so a callback that never ran cannot
    // pass. The callback writes to this local, so the alert has to finish before the test returns.
    int result = -1;
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle ("Quit")
                                      .withMessage ("Do you want to save the current session before quitting?")
                                      .withButton ("Save")
                                      .withButton ("Don't Save")
                                      .withButton ("Cancel"),
                                  [&result] (int r) { result = r; });
    pump (200);

    auto* alert = dynamic_cast<juce::AlertWindow*> (findOnDesktop ([] (juce::Component& c)
    {
        return dynamic_cast<juce::AlertWindow*> (&c) != nullptr;
    }));
    ASSERT_NE (alert, nullptr);

    juce::StringArray captions;
    for (auto* child : alert->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
        {
            captions.add (b->getButtonText());
            EXPECT_EQ (b->getComponentID(), "header");
        }
    EXPECT_EQ (captions.joinIntoString ("|"), "Save|Don't Save|Cancel");

    const auto image = snapshot (*alert, "alert-three-buttons");
    EXPECT_EQ (image.getPixelAt (6, image.getHeight() / 2), juce::Colour (pal().panel));
    EXPECT_GT (countNear (image, juce::Colour (pal().text), 40), 50) << "title and message";

    // Closes the alert with result 0. The callback is delivered later from the message loop, hence
    // the pump before result is read; alert may be gone by then.
    alert->exitModalState (0);
    pump (100);
    EXPECT_EQ (result, 0);
}

using TooltipOnScreen = OnScreen;

TEST_F (TooltipOnScreen, TooltipWindow)
{
    // Without a parent the tip is a desktop window of its own. The delay of 100 seconds keeps
    // hovering from raising another tip meanwhile.
    juce::TooltipWindow tip (nullptr, 100000);
    tip.displayTip ({ 300, 300 }, "Hold to spin the record back");
    pump (50);
    ASSERT_TRUE (tip.isOnDesktop());

    const auto image = snapshot (tip, "tooltip");
    EXPECT_TRUE (near (image.getPixelAt (3, image.getHeight() / 2), juce::Colour (0xffef8c20)));
    EXPECT_EQ (image.getPixelAt (image.getWidth() - 4, image.getHeight() / 2), juce::Colour (pal().panel));
    tip.hideTip();
}

using ChromeOnScreen = OnScreen;

TEST_F (ChromeOnScreen, DocumentWindowTitleBar)
{
    juce::DocumentWindow window ("Vexmoor", juce::Colour (pal().bg),
                                 juce::DocumentWindow::closeButton | juce::DocumentWindow::minimiseButton);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (30);
    window.setBounds (50, 50, 500, 200);
    window.setVisible (true);
    pump (50);

    const auto bar = window.getTitleBarArea();
    ASSERT_NE (window.getCloseButton(), nullptr);
    // In a 30 px bar an 18 px button leaves (30 - 18) / 2 = 6 px above and below, and 12 px to its
    // right.
    EXPECT_EQ (window.getCloseButton()->getBounds(),
               juce::Rectangle<int> (bar.getRight() - 30, bar.getY() + 6, 18, 18));

    const auto image = snapshot (window, "document-window");
    // Cutting 40 px off the right leaves out the close button, which starts 30 px from that edge,
    // so its pixels cannot count as title text.
    EXPECT_GT (countNear (image.getClippedImage (bar.withWidth (bar.getWidth() - 40)), juce::Colour (pal().text), 40), 20)
        << "the title";
}

TEST_F (ChromeOnScreen, CallOutBox)
{
    auto content = std::make_unique<juce::Label> (juce::String(), "Colour");
    content->setSize (120, 60);
    // The box takes over the content and deletes itself once dismissed, so this reference must not
    // be used after the last pump. The safe pointer turns null on deletion and can still be
    // checked.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), { 300, 300, 40, 20 }, nullptr);
    pump (100);

    juce::Component::SafePointer<juce::CallOutBox> safe (&box);
    const auto image = snapshot (box, "call-out");
    EXPECT_GT (countNear (image, juce::Colour (pal().panel), 0), 1500) << "the body";
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "no shadow";

    box.dismiss();
    pump (200);
    EXPECT_EQ (safe.getComponent(), nullptr);
}
