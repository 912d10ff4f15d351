/*
 * Draws one sample pad and turns mouse, menu and file-drag input into requests for its owner. No
 * sound is loaded or played here: the requests go out through optional callbacks, each tested
 * before it is called. Volume changes from a Ctrl-drag, the wheel and the menu all meet in
 * setVolume, which clamps, reports and repaints. What paint shows comes from the caption, volume
 * and flags these handlers leave behind, and its volume bar must keep the geometry that volumeAt
 * assumes.
 */
#include "look/Contrast.h"
#include "look/HalvaneLookAndFeel.h"
#include "panels/deck/PadLook.h"
#include "panels/deck/PlayerPanel.h"

#include <cmath>

namespace
{
using juce::Colour;
using Button = PlayerPanel::SamplePadButton;

// A pad takes one more container than the deck body: ".mp4".
bool isPadAudioPath (const juce::String& path)
{
    // Lower-casing lets "KICK.WAV" match. The unchecked factory is used because a dropped string
    // need not be an absolute path, which the normal File constructor expects.
    const auto ext = juce::File::createFileWithoutCheckingPath (path).getFileExtension().toLowerCase();
    for (const char* accepted : { ".wav", ".mp3", ".aif", ".aiff", ".flac", ".ogg", ".mp4", ".m4a" })
        if (ext == accepted)
            return true;
    return false;
}

// The names and letters keep their green but stay readable on the dark body
// on a dark stage; an empty pad's letter stays the fainter of the two.
constexpr double letterContrast = vxm::look::captionContrast + 0.8;
constexpr juce::uint32 inkLift = 0xff8fe39a;

// Position in this table gives the menu id, from firstVolumeId up. The count of four is written
// out again in createMenu and handleMenuResult, so a new entry means changing those too.
constexpr float menuVolumes[] { 0.25f, 0.5f, 0.75f, 1.0f };
// Starts clear of ids 1 and 2, used for load and clear, and of 0, which JUCE returns for a
// dismissed menu.
constexpr int firstVolumeId = 10;
} // namespace

// Maps a pointer x to a volume along the bar that paint draws from x = 8 with width w - 16. At w =
// 116 the span is 100, so x = 58 gives 0.5. The span never drops below 1, which keeps the division
// valid on very narrow pads, and positions beyond either end clamp to 0 or 1.
float Button::volumeAt (float x, int w) noexcept
{
    const float span = (float) juce::jmax (1, juce::jmax (0, w - 4) - 12);
    return juce::jlimit (0.0f, 1.0f, (x - 8.0f) / span);
}

// Drops a trailing extension of at most four characters plus its dot. "kick.aiff" has its dot at 4
// and length 9, so 5 characters go and "kick" remains; a longer tail such as ".final2" stays. A
// name that starts with its only dot is kept whole.
juce::String Button::shownName (const juce::String& name)
{
    const int dot = name.lastIndexOfChar ('.');
    if (dot > 0 && name.length() - dot <= 5)
        return name.substring (0, dot);
    return name;
}

void Button::setVolume (float volume)
{
    // A NaN or infinite value falls back to the current volume, since clamping alone would not
    // reject NaN. The callback below fires even when the result equals the old volume.
    padVolume = juce::jlimit (0.0f, 1.0f, std::isfinite (volume) ? volume : padVolume);
    if (onPadVolumeChanged)
        onPadVolumeChanged (padIndex, padVolume);
    repaint();
}

void Button::dragActivity()
{
    if (onDragActivity)
        onDragActivity();
}

//==============================================================================
juce::PopupMenu Button::createMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (1, "Load Sample...");
    // An empty pad offers loading alone; clearing and volume need a sample.
    if (! isLoaded())
        return menu;

    menu.addItem (2, "Clear Pad");
    juce::PopupMenu volume;
    for (int i = 0; i < 4; ++i)
    {
        juce::String text (juce::roundToInt (menuVolumes[i] * 100.0f));
        text << "%";
        // The presets lie 0.25 apart, so a 0.05 tolerance marks at most one: 0.72 marks 75%, while
        // 0.6 marks none.
        if (std::abs (padVolume - menuVolumes[i]) < 0.05f)
            text << " (*)";
        volume.addItem (firstVolumeId + i, text);
    }
    // Truncated, with a hair of slack so 0.29 reads 29 and not 28.
    const int percent = (int) (juce::jlimit (0.0f, 1.0f, padVolume) * 100.0f + 1.0e-3f);
    menu.addSubMenu ("Volume: " + juce::String (percent) + "%", volume);
    return menu;
}

void Button::handleMenuResult (int result)
{
    if (result == 1)
    {
        if (onLoadRequested)
            onLoadRequested (padIndex);
    }
    else if (result == 2)
    {
        if (onClearRequested)
            onClearRequested (padIndex);
        // The pad shows itself as empty at once, after the owner has been told, without waiting
        // for a caption refresh.
        sampleName = vxm::pads::emptyCaption;
        playing = false;
        repaint();
    }
    else if (result >= firstVolumeId && result < firstVolumeId + 4)
    {
        // Id 12 picks index 2, which is 0.75. Going through setVolume reports the choice just as a
        // drag does.
        setVolume (menuVolumes[result - firstVolumeId]);
    }
}

//==============================================================================
void Button::mouseDown (const juce::MouseEvent& e)
{
    // Ctrl is never a right click here: on a loaded pad it starts a volume drag.
    if (e.mods.isCtrlDown() && isLoaded())
    {
        // The press itself sets the volume, so a Ctrl-click without movement already jumps to the
        // pointer. The flag lets mouseDrag carry on from here.
        ctrlDragging = true;
        setVolume (volumeAt (e.position.x, getWidth()));
        return;
    }

    // A plain press on an empty pad does nothing; loading waits for the double click.
    if (! e.mods.isRightButtonDown())
    {
        if (isLoaded() && onPadClicked)
            onPadClicked (padIndex);
        return;
    }

    // The menu answers later, when the button may already be deleted; the safe pointer is then
    // null and the result is dropped.
    juce::Component::SafePointer<Button> safe (this);
    createMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition(), [safe] (int result)
    {
        if (safe != nullptr && result != 0)
            safe->handleMenuResult (result);
    });
}

void Button::mouseDrag (const juce::MouseEvent& e)
{
    // Both conditions matter: the drag must have begun with Ctrl on a loaded pad, and Ctrl must
    // still be down. Letting go of Ctrl pauses the change, and pressing it again before the mouse
    // is released resumes it.
    if (ctrlDragging && e.mods.isCtrlDown())
        setVolume (volumeAt (e.position.x, getWidth()));
}

void Button::mouseUp (const juce::MouseEvent&)
{
    ctrlDragging = false;
}

void Button::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown() && ! isLoaded() && onLoadRequested)
        onLoadRequested (padIndex);
}

void Button::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Half the wheel delta is added, so 0.2 moves the volume by 0.1. A non-finite delta is stopped
    // here because setVolume would keep the old value but still notify the owner.
    if (isLoaded() && std::isfinite (wheel.deltaY))
        setVolume (padVolume + 0.5f * wheel.deltaY);
}

//==============================================================================
bool Button::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (isPadAudioPath (path))
            return true;
    return false;
}

void Button::fileDragEnter (const juce::StringArray&, int, int)
{
    dropHover = true;
    dragActivity();
    repaint();
}

void Button::fileDragMove (const juce::StringArray&, int, int)
{
    dragActivity();
}

void Button::fileDragExit (const juce::StringArray&)
{
    dropHover = false;
    dragActivity();
    repaint();
}

void Button::filesDropped (const juce::StringArray& files, int, int)
{
    dropHover = false;
    dragActivity();
    repaint();
    // Only the first path counts; whether it is audio is the loader's business.
    if (! files.isEmpty() && onFileDropped)
    {
        const auto& path = files[0];
        // A relative path becomes an empty File, and the callback still runs, so the receiver must
        // handle that case.
        onFileDropped (padIndex, juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());
    }
}

//==============================================================================
void Button::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    // The body is inset by 2 on each side, so anything smaller would give it a negative size.
    if (W < 4 || H < 4)
        return;

    const float w = (float) W, h = (float) H;
    const juce::Rectangle<float> inner (2.0f, 2.0f, w - 4.0f, h - 4.0f);
    const juce::Rectangle<float> ring (2.4f, 2.4f, juce::jmax (w - 4.8f, 0.0f), juce::jmax (h - 4.8f, 0.0f));
    // Read once so that the body and the volume bar pulse in step within a frame.
    const float pulse = vxm::pads::pulseNow();
    const bool loaded = isLoaded();

    g.setColour (Colour (0x66000000));
    g.fillRoundedRectangle (3.0f, 4.0f, w - 4.0f, h - 4.0f, 5.0f);

    g.setColour (playing ? Colour (0xff831414).interpolatedWith (Colour (0xffd03434), pulse) : Colour (0xff0c0a09));
    g.fillRoundedRectangle (inner, 5.0f);

    // A playing pad gets the filled frame even when it is not loaded, whereas the choice between
    // letter and caption below depends on loaded alone.
    if (! loaded && ! playing)
    {
        g.setColour (Colour (0xb22a5e38));
        g.drawRoundedRectangle (ring, 5.0f, 1.4f);
    }
    else
    {
        g.setColour (Colour (playing ? 0x47cc2020 : 0x1f1c5228));
        g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 6.0f, playing ? 2.5f : 3.0f);
        g.setColour (Colour (playing ? 0xe6cc2020 : 0xcc1c5228));
        g.drawRoundedRectangle (ring, 5.0f, playing ? 1.0f : 1.4f);
    }

    if (! loaded)
    {
        g.setColour (
            vxm::look::liftedOn (Colour (0x8c1a5228), Colour (0xff0c0a09), letterContrast, Colour (inkLift)));
        // The letter scales with the inner height up to 22: a pad 40 high gets about 15, and the
        // cap takes over at roughly 56.
        g.setFont (juce::Font (juce::jmin (0.42f * (h - 4.0f), 22.0f), juce::Font::bold));
        g.drawText (juce::String::charToString ((juce::juce_wchar) ('A' + padIndex)),
                    inner.toNearestInt(), juce::Justification::centred, false);
    }
    else
    {
        if (h - 12.0f >= 5.0f)
        {
            g.setColour (playing ? Colour (0xf2fff0e8)
                                 : vxm::look::liftedOn (Colour (0xe6236131), Colour (0xff0c0a09),
                                                        vxm::look::captionContrast, Colour (inkLift)));
            // At h = 40 the text area is 28, so the size caps at 10 and two lines fit. At h = 28
            // the area is 16 and the size 8.8, and two lines would need 17.6, so one is used.
            const float fontHeight = juce::jlimit (7.0f, 10.0f, 0.55f * (h - 12.0f));
            g.setFont (juce::Font (fontHeight, juce::Font::plain));
            // A second line only where it clears the volume bar.
            const int lines = h - 12.0f >= 2.0f * fontHeight ? 2 : 1;
            g.drawFittedText (shownName (sampleName), 6, 4, W - 12, H - 12, juce::Justification::centred, lines, 0.8f);
        }

        // Same start and width as in volumeAt; changing one without the other would pull the fill
        // away from the pointer.
        const float b = w - 16.0f;
        if (b > 4.0f)
        {
            g.setColour (Colour (0xff020604));
            g.fillRoundedRectangle (8.0f, h - 10.0f, b, 5.0f, 1.0f);
            const float f = juce::jlimit (0.0f, 1.0f, padVolume) * b;
            if (f > 1.0f)
            {
                if (playing)
                {
                    const auto bright = Colour (0xff7a1414).interpolatedWith (Colour (0xffe83a3a), pulse);
                    g.setGradientFill (juce::ColourGradient (bright, 0.0f, h - 10.0f, Colour (0xff7a1414), 0.0f,
                                                             h - 5.0f, false));
                }
                else
                {
                    g.setColour (Colour (0xff236131));
                }
                g.fillRoundedRectangle (8.0f, h - 10.0f, f, 5.0f, 1.0f);
                g.setColour (Colour (playing ? 0xffff6060 : 0xff519d6d));
                // The handle is 3 wide and offset by 6.5, which centres it on the fill's end at 8
                // + f.
                g.fillRoundedRectangle (juce::jmin (b, f) + 6.5f, h - 11.0f, 3.0f, 7.0f, 1.0f);
            }
        }
    }

    if (HalvaneLookAndFeel::shouldHighlightForLearn (this, false))
    {
        const float q = HalvaneLookAndFeel::learnPulse (juce::Time::getMillisecondCounterHiRes());
        const auto colour = HalvaneLookAndFeel::learnColour();
        g.setColour (colour.withAlpha (0.55f * q));
        g.drawRoundedRectangle (inner, 5.0f, 2.0f);
        g.setColour (colour.withAlpha (0.2f * q));
        g.drawRoundedRectangle (-0.5f, -0.5f, w + 1.0f, h + 1.0f, 7.5f, 1.5f);
    }

    // Drawn last so the drop tint lies over the caption, the bar and the learn outline.
    if (dropHover)
    {
        g.setColour (Colour (0x598fe39a));
        g.fillRoundedRectangle (inner, 5.0f);
        g.setColour (Colour (0xff8fe39a));
        g.drawRoundedRectangle (ring, 5.0f, 2.0f);
    }
}
