#include "main/PlaylistDrawer.h"

#include "look/KeptPicture.h"

#include <cmath>

PlaylistDrawer::PlaylistDrawer()
{
    // It fills its whole area: the window beneath is not drawn for it.
    setOpaque (true);
    setVisible (false);
}

PlaylistDrawer::~PlaylistDrawer()
{
    stopTimer();
    setContent (nullptr);
}

void PlaylistDrawer::setContent (juce::Component* content)
{
    if (hosted != nullptr && hosted->getParentComponent() == this)
        removeChildComponent (hosted);
    hosted = content;
    if (hosted != nullptr)
        addAndMakeVisible (hosted);
    resized();
}

void PlaylistDrawer::open()
{
    openTarget = true;
    if (! isVisible())
        setVisible (true);
    toFront (false);
    if (onRaised)
        onRaised();
    if (! isTimerRunning())
        startTimer (tickMs);
    if (onOpenChanged)
        onOpenChanged (true);
}

void PlaylistDrawer::close()
{
    openTarget = false;
    if (! isTimerRunning())
        startTimer (tickMs);
    if (onOpenChanged)
        onOpenChanged (false);
}

void PlaylistDrawer::tick()
{
    // At rest there is nothing to step, and a finished close is told once.
    if (! isTimerRunning())
        return;
    const float target = openTarget ? 1.0f : 0.0f;
    float next = slideFraction + (target - slideFraction) * easing;
    const bool arrived = std::abs (target - next) < snap;
    if (arrived)
        next = target;
    slideFraction = next;
    // Its list seldom changes, while what lies beneath it (the decks'
    // waveforms) repaints many times a second: shown, it is copied from a
    // picture of itself, and only what changes in it is drawn again. Hidden,
    // the picture is let go.
    const bool keep = openTarget || ! arrived;
    if (keep != (getCachedComponentImage() != nullptr))
        setCachedComponentImage (keep ? new vxm::look::KeptPicture (*this) : nullptr);
    if (getParentComponent() != nullptr)
        place();
    if (openTarget)
    {
        toFront (false);
        if (onRaised)
            onRaised();
    }
    if (arrived)
    {
        stopTimer();
        if (! openTarget)
        {
            setVisible (false);
            if (onClosed)
                onClosed();
        }
    }
}

void PlaylistDrawer::place()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    const int pw = parent->getWidth();
    setBounds (pw - juce::roundToInt (slideFraction * (float) drawerWidth), 0, drawerWidth, parent->getHeight());
}

void PlaylistDrawer::parentSizeChanged()
{
    place();
}

void PlaylistDrawer::resized()
{
    if (hosted != nullptr)
        hosted->setBounds (2, 2, juce::jmax (0, getWidth() - 4), juce::jmax (0, getHeight() - 4));
}

void PlaylistDrawer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15110d));
    g.setColour (juce::Colour (0x73000000));
    g.fillRect (0, 0, juce::jmin (getWidth(), 6), getHeight());
    g.setColour (juce::Colour (0xb2aaaaaa));
    g.fillRect (0.0f, 0.0f, 1.5f, (float) getHeight());
}

void PlaylistDrawer::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (e.x <= edgeZone ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void PlaylistDrawer::mouseDown (const juce::MouseEvent& e)
{
    if (e.x <= edgeZone)
    {
        edgeDragging = true;
        dragStartWidth = drawerWidth;
    }
}

void PlaylistDrawer::mouseDrag (const juce::MouseEvent& e)
{
    auto* parent = getParentComponent();
    if (! edgeDragging || parent == nullptr)
        return;
    const int wanted = dragStartWidth - (e.getScreenX() - e.getMouseDownScreenX());
    // Never narrower than the minimum, even in a narrow window.
    drawerWidth = juce::jmax (minimumWidth, juce::jmin (wanted, parent->getWidth() - parentMargin));
    place();
}

void PlaylistDrawer::mouseUp (const juce::MouseEvent&)
{
    edgeDragging = false;
}
