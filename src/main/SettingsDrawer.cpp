/*
 * Slides a panel in and out at its parent's right edge and lays out its header and scrolled
 * content. Opening and closing merely set a target: tick() moves openFraction towards it, and
 * applyPositionRule() turns that fraction and the width into bounds. The mouse handlers, which
 * also listen to the content, restart the idle time that auto-hide measures and let the left edge
 * be dragged. The timer runs during a slide and, with auto-hide on, for as long as the drawer is
 * open. The content is borrowed, so it is handed to the viewport without ownership.
 */
#include "main/SettingsDrawer.h"

#include "look/KeptPicture.h"

#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"

#include <cmath>

//==============================================================================
juce::Colour DrawerButtonLAF::offTextColour()
{
    const juce::Colour text (vxm::look::palette.text);
    return text.getPerceivedBrightness() > 0.5f ? text : juce::Colour (vxm::look::themePalettes[0].text);
}

void DrawerButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool highlighted, bool down)
{
    const bool on = button.getToggleState();
    // One pixel in on each side, so the outline is not cut off at the button's bounds. A button
    // under 2 px wide or high gives an empty rectangle, not a negative one.
    const juce::Rectangle<float> r (1.0f, 1.0f, juce::jmax (0.0f, (float) button.getWidth() - 2.0f),
                                    juce::jmax (0.0f, (float) button.getHeight() - 2.0f));

    g.setColour (juce::Colour (on ? 0xff5a4010 : 0xff1e1a14));
    g.fillRoundedRectangle (r, 3.0f);
    // Translucent black or white over the fill, so one tint serves both the on and the off colour.
    // A press wins over hovering.
    if (down)
    {
        g.setColour (juce::Colour (0x30000000));
        g.fillRoundedRectangle (r, 3.0f);
    }
    else if (highlighted)
    {
        g.setColour (juce::Colour (0x18ffffff));
        g.fillRoundedRectangle (r, 3.0f);
    }
    g.setColour (juce::Colour (on ? 0xe6ff9800 : 0x80aaaaaa));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
}

void DrawerButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (button.getToggleState() ? juce::Colour (0xffffe08a) : offTextColour());
    // The text follows the button's height within limits: the header's 28 px buttons give 0.42 *
    // 28 = 11.76.
    g.setFont (juce::Font (uiTypefaceName(), juce::jlimit (9.0f, 12.0f, 0.42f * (float) button.getHeight()),
                           juce::Font::bold));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
SettingsDrawer::SettingsDrawer()
{
    // It fills its whole area: the window beneath is not drawn for it.
    setOpaque (true);
    titleLabel.setText ("SETTINGS", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, DrawerButtonLAF::offTextColour());
    titleLabel.setJustificationType (juce::Justification::centredLeft);

    autoHideButton.setClickingTogglesState (true);
    autoHideButton.setTooltip ("Auto-hide the drawer after 30 s of no interaction");
    // Restarts the idle period, so switching auto-hide on does not close a drawer that has long
    // been left alone. The timer may need starting too, because tick() stops it once the drawer is
    // open without auto-hide.
    autoHideButton.onClick = [this]
    {
        lastInteractionMs = now();
        if (autoHideButton.getToggleState() && open && ! isTimerRunning())
            startTimer (timerPeriodMs);
    };
    closeButton.onClick = [this] { closeDrawer(); };
    for (auto* b : { &autoHideButton, &closeButton })
    {
        b->setLookAndFeel (&buttonLookAndFeel);
        // The buttons act on the press, not on the release.
        b->setTriggeredOnMouseDown (true);
    }

    viewport.setScrollBarsShown (true, true);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff5a5040));
    viewport.getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff5a5040));

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (autoHideButton);
    addAndMakeVisible (closeButton);
    addAndMakeVisible (viewport);
    setVisible (false);
}

SettingsDrawer::~SettingsDrawer()
{
    stopTimer();
    autoHideButton.setLookAndFeel (nullptr);
    closeButton.setLookAndFeel (nullptr);
    // The resize cursor may be set on a component inside the content, which can live on after the
    // drawer.
    restoreCursor();
    // The guard turns null when the content is deleted first; the raw pointer would not show that.
    if (contentGuard != nullptr)
        contentGuard->removeMouseListener (this);
    viewport.setViewedComponent (nullptr, false);
}

//==============================================================================
void SettingsDrawer::setClock (Clock c)
{
    clock = std::move (c);
}

juce::uint32 SettingsDrawer::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounter();
}

// Swaps the hosted component: the old one, if it still exists, loses its listener before the new
// one gets it. A null content empties the viewport.
void SettingsDrawer::setContent (juce::Component* newContent, int height)
{
    if (contentGuard != nullptr)
        contentGuard->removeMouseListener (this);
    content = newContent;
    contentGuard = newContent;
    contentHeight = height;
    viewport.setViewedComponent (newContent, false);
    // With true the events of nested children arrive as well, so a touch on a control deep in the
    // content also counts as interaction.
    if (newContent != nullptr)
        newContent->addMouseListener (this, true);
    resized();
}

void SettingsDrawer::setTitle (const juce::String& title)
{
    titleLabel.setText (title, juce::dontSendNotification);
}

// Takes the width as given; the minimum and the parent's margin are applied in mouseDrag().
void SettingsDrawer::setDrawerWidth (int width)
{
    drawerWidth = width;
    applyPositionRule();
}

void SettingsDrawer::setFitHeightToContent (bool fit)
{
    fitHeightToContent = fit;
    applyPositionRule();
}

void SettingsDrawer::setContentHeight (int height)
{
    contentHeight = height;
    applyPositionRule();
    // Called outright, since the bounds often stay the same when the drawer has its parent's full
    // height, and JUCE then sends no resized() to give the content its new height.
    resized();
}

void SettingsDrawer::setShowAutoHide (bool show)
{
    showAutoHide = show;
    // The button needs both flags, so this setter and setShowHeader() each test the other's flag
    // as well.
    autoHideButton.setVisible (show && showHeader);
    resized();
}

void SettingsDrawer::setShowHeader (bool show)
{
    showHeader = show;
    titleLabel.setVisible (show);
    autoHideButton.setVisible (show && showAutoHide);
    closeButton.setVisible (show);
    resized();
    repaint();
}

//==============================================================================
void SettingsDrawer::startAnimating()
{
    // A running timer is left alone, as startTimer() would begin its interval again.
    if (! isTimerRunning())
        startTimer (timerPeriodMs);
}

// Sets the target and leaves the movement to tick(). Called during a close, it turns the slide
// round from where it stands.
void SettingsDrawer::openDrawer()
{
    open = true;
    openedAtMs = now();
    if (! isVisible())
        setVisible (true);
    // False keeps the keyboard focus where it is.
    toFront (false);
    lastInteractionMs = now();
    startAnimating();
}

// The drawer stays visible while it slides out; tick() hides it and calls onClose at the end.
void SettingsDrawer::closeDrawer()
{
    open = false;
    startAnimating();
}

// Shows openFraction of the width and leaves the rest beyond the parent's right edge: with a
// parent 1000 wide, a drawer 300 wide and a fraction of 0.5, x is 1000 - 150 = 850.
void SettingsDrawer::applyPositionRule()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    const int parentW = parent->getWidth(), parentH = parent->getHeight();
    const int x = parentW - (int) std::lround (openFraction * (float) drawerWidth);
    // Fitted to a content of 700 with the header shown, the drawer is 740 high, or as high as the
    // parent if that is less.
    const int h = fitHeightToContent ? juce::jmin (parentH, contentHeight + (showHeader ? headerHeight : 0)) : parentH;
    setBounds (x, 0, drawerWidth, h);
}

void SettingsDrawer::parentSizeChanged()
{
    applyPositionRule();
}

void SettingsDrawer::timerCallback()
{
    tick();
}

// Each step covers 0.28 of the distance left, so 0.72 of it remains: opening from 0 gives 0.28,
// then 0.4816. After 17 steps, about 0.56 s, the rest is below 0.004 and the fraction snaps to its
// target. Without the snap the slide would creep on and the timer would not learn that it has
// arrived.
void SettingsDrawer::tick()
{
    const float target = open ? 1.0f : 0.0f;
    openFraction += (target - openFraction) * easing;
    const float d = std::abs (target - openFraction);
    const bool arrived = d < snapDistance;
    if (arrived)
        openFraction = target;

    // Shown, it lies over the decks, whose meters and waveforms repaint
    // beneath it many times a second, and while it slides its content does
    // not change: it is copied from a picture of itself, and only what changes
    // in it is drawn again. Hidden, the picture is let go.
    const bool keep = open || ! arrived;
    // Replaced only when the need changes, since a new picture on each tick would throw away the
    // one just drawn. The component takes ownership of the pointer.
    if (keep != (getCachedComponentImage() != nullptr))
        setCachedComponentImage (keep ? new vxm::look::KeptPicture (*this) : nullptr);
    applyPositionRule();

    if (open)
    {
        toFront (false);
        // The idle time is an unsigned difference, which stays right when the 32-bit millisecond
        // counter wraps round to 0.
        if (openFraction > 0.99f && autoHideButton.getToggleState() && now() - lastInteractionMs >= autoHideMs)
            closeDrawer();
    }

    if (! arrived)
        return;
    // The target was taken before auto-hide could clear the open flag. A drawer closed just above
    // therefore has open false but target 1, matches neither branch and keeps its timer.
    if (open)
    {
        // With auto-hide on, the timer keeps watching the idle time.
        if (! autoHideButton.getToggleState())
            stopTimer();
    }
    else if (target == 0.0f)
    {
        // The callback comes last: if it opens the drawer again, nothing after it hides the drawer
        // or stops the new timer.
        setVisible (false);
        stopTimer();
        if (onClose)
            onClose();
    }
    // An auto-hide that has just closed the drawer slides it out from here.
}

//==============================================================================
float SettingsDrawer::drawerX (const juce::MouseEvent& e) const
{
    // The content's events carry positions relative to the component they landed on, so those are
    // converted first.
    if (e.eventComponent == nullptr || e.eventComponent == this)
        return e.position.x;
    return getLocalPoint (e.eventComponent, e.position).x;
}

void SettingsDrawer::mouseMove (const juce::MouseEvent& e)
{
    lastInteractionMs = now();
    // The cursor shown is that of the component under the mouse, so it is set there and not on the
    // drawer.
    auto* target = e.eventComponent != nullptr ? e.eventComponent : this;
    if (drawerX (e) <= (float) edgeGrabWidth)
    {
        // Saved once for each component entered; saving again on the next move would keep the
        // resize cursor as the one to restore.
        if (cursorTarget.getComponent() != target)
        {
            restoreCursor();
            cursorTarget = target;
            savedCursor = target->getMouseCursor();
            target->setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
        }
    }
    else
    {
        restoreCursor();
    }
}

void SettingsDrawer::restoreCursor()
{
    if (auto* c = cursorTarget.getComponent())
        c->setMouseCursor (savedCursor);
    cursorTarget = nullptr;
}

void SettingsDrawer::mouseDown (const juce::MouseEvent& e)
{
    lastInteractionMs = now();
    if (drawerX (e) <= (float) edgeGrabWidth)
    {
        edgeDragging = true;
        // The drag is measured from this width and this screen position, not from the previous
        // event, so rounding does not add up.
        widthAtDragStart = drawerWidth;
        const auto* source = e.eventComponent != nullptr ? e.eventComponent : this;
        dragStartX = source->localPointToGlobal (e.position).x;
    }
}

void SettingsDrawer::mouseDrag (const juce::MouseEvent& e)
{
    lastInteractionMs = now();
    auto* parent = getParentComponent();
    if (! edgeDragging || parent == nullptr)
        return;

    // Screen positions: the drawer moves under the mouse as it widens.
    const auto* source = e.eventComponent != nullptr ? e.eventComponent : this;
    const float moved = source->localPointToGlobal (e.position).x - dragStartX;
    // Moving left widens: from a width of 300, a drag from screen x 700 to 650 moves -50 and gives
    // 350.
    const int w = widthAtDragStart - (int) std::nearbyint (moved);
    // Never below the minimum, even in a parent too narrow to leave its margin.
    drawerWidth = juce::jmax (minimumWidth, juce::jmin (w, parent->getWidth() - parentMargin));
    applyPositionRule();
}

void SettingsDrawer::mouseUp (const juce::MouseEvent&)
{
    edgeDragging = false;
}

void SettingsDrawer::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    lastInteractionMs = now();
}

//==============================================================================
void SettingsDrawer::resized()
{
    const int W = getWidth(), H = getHeight();
    int h0 = 0;
    if (showHeader)
    {
        h0 = juce::jmin (headerHeight, H);
        // The inner sizes are kept from going negative in a tiny drawer. At a width of 300 this
        // spans x 8 to 292: the close button takes 264 to 292, AUTO-HIDE 170 to 258, and the title
        // keeps 8 to 162.
        juce::Rectangle<int> inner (8, 6, juce::jmax (W, 16) - 16, juce::jmax (h0, 12) - 12);
        closeButton.setBounds (inner.removeFromRight (28));
        if (showAutoHide)
        {
            inner.removeFromRight (6);
            autoHideButton.setBounds (inner.removeFromRight (88));
        }
        else
        {
            autoHideButton.setBounds ({});
        }
        inner.removeFromRight (8);
        titleLabel.setBounds (inner);
    }
    else
    {
        titleLabel.setBounds ({});
        autoHideButton.setBounds ({});
        closeButton.setBounds ({});
    }

    viewport.setBounds (0, h0, W, juce::jmax (0, H - h0));
    if (content != nullptr)
    {
        // Twice: a scroll bar that the first size brings takes from the second.
        for (int pass = 0; pass < 2; ++pass)
            content->setSize (viewport.getMaximumVisibleWidth(),
                              juce::jmax (contentHeight, viewport.getMaximumVisibleHeight()));
    }
}

void SettingsDrawer::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (juce::Colour (0xff15110d));
    g.setColour (juce::Colour (0x73000000));
    g.fillRect (0.0f, 0.0f, juce::jmin (6.0f, w), h);
    g.setColour (juce::Colour (0xb2aaaaaa));
    g.fillRect (0.0f, 0.0f, juce::jmin (1.5f, w), h);
    if (showHeader)
    {
        g.setColour (juce::Colour (0x59aaaaaa));
        // The last of the header's 40 rows, so the viewport starts just below the line.
        g.fillRect (0.0f, 39.0f, w, 1.0f);
    }
}
