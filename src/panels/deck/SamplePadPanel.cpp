/*
 * Shows a collapsible grid of sample pads with a clear button, a master volume slider and a meter,
 * all working on one shared SamplePlayer. Clicks, menu picks and drops on a pad reach the panel
 * through callbacks set in the constructor; the panel then starts, loads or clears in the player
 * and updates captions and listeners. In the other direction a timer polls the player's playing
 * flags and copies them, with the slider value, into the pads for painting. The player is held by
 * reference, so it must outlive the panel.
 */
#include "panels/deck/SamplePadPanel.h"
#include "panels/deck/PadLook.h"

#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"

#include <cmath>

namespace
{
using juce::Colour;

Colour paletteColour (juce::uint32 argb) { return Colour (argb); }

// The first dropped path the pads can take, or empty.
juce::String firstAcceptedPath (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (SamplePadPanel::isAcceptedAudioFile (path))
            return path;
    return {};
}

// Shared by the pads and the panel, and built on the same search their drop handlers use, so a
// drag is welcomed exactly when a drop would find a path to load.
bool anyAccepted (const juce::StringArray& files)
{
    return firstAcceptedPath (files).isNotEmpty();
}

// A relative path gives an empty File, which loadPadFile rejects, so it is not resolved against
// the working directory.
juce::File fileForPath (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}
} // namespace

//==============================================================================
SamplePadPanel::PadButton::PadButton() = default;

SamplePadPanel::PadButton::~PadButton() = default;

juce::PopupMenu SamplePadPanel::PadButton::createMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (1, "Load Sample...");
    menu.addItem (2, "Clear Pad");
    return menu;
}

void SamplePadPanel::PadButton::handleMenuResult (int result)
{
    if (result == 1)
    {
        if (onLoadRequested)
            onLoadRequested (padIndex);
    }
    else if (result == 2)
    {
        // The pad's own fields are reset before the callback. The panel's clearPad then re-reads
        // the captions from the player, so the player's state has the last word on what is shown.
        sampleName = vxm::pads::emptyCaption;
        playing = false;
        repaint();
        if (onClearRequested)
            onClearRequested (padIndex);
    }
}

// Lights the pad for flashMs after a click, on top of whatever playing state the timer reports.
void SamplePadPanel::PadButton::flash()
{
    flashing = true;
    repaint();
    // The delayed call can outlive the pad, so it goes through a pointer that turns null when the
    // component is deleted.
    juce::Component::SafePointer<PadButton> safe (this);
    juce::Timer::callAfterDelay (flashMs, [safe]
    {
        if (safe != nullptr)
        {
            safe->flashing = false;
            safe->repaint();
        }
    });
}

void SamplePadPanel::PadButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // The menu returns at once and reports its result later; the weak reference drops the
        // result if the pad has gone by then. A dismissed menu gives 0, which handleMenuResult
        // ignores.
        juce::WeakReference<PadButton> weak (this);
        createMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition(), [weak] (int result)
        {
            if (auto* button = weak.get())
                button->handleMenuResult (result);
        });
        return;
    }

    // One click has two meanings: a loaded pad plays and flashes, an empty one asks for a sample.
    // The flash follows the click itself and does not wait for the player to report that the pad
    // sounds.
    if (isLoaded())
    {
        if (onPadClicked)
            onPadClicked (padIndex);
        flash();
    }
    else if (onLoadRequested)
    {
        onLoadRequested (padIndex);
    }
}

bool SamplePadPanel::PadButton::isInterestedInFileDrag (const juce::StringArray& files)
{
    return anyAccepted (files);
}

void SamplePadPanel::PadButton::fileDragEnter (const juce::StringArray&, int, int)
{
    // The panel's paintOverChildren reads this flag to outline the whole panel, so the change is
    // followed by onDragActivity, which makes the panel repaint as well as the pad.
    dropHover = true;
    if (onDragActivity)
        onDragActivity();
    repaint();
}

void SamplePadPanel::PadButton::fileDragExit (const juce::StringArray&)
{
    dropHover = false;
    if (onDragActivity)
        onDragActivity();
    repaint();
}

void SamplePadPanel::PadButton::filesDropped (const juce::StringArray& files, int, int)
{
    dropHover = false;
    // Unsupported files at the front of a mixed drop are skipped: "notes.txt" followed by
    // "kick.wav" loads the second. Further audio files in the same drop are ignored.
    const auto path = firstAcceptedPath (files);
    if (path.isNotEmpty() && onFileDropped)
        onFileDropped (padIndex, fileForPath (path));
    // Called even when nothing was loaded, because the panel's drop outline has to go either way.
    if (onDragActivity)
        onDragActivity();
    repaint();
}

void SamplePadPanel::PadButton::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    // Smaller pads, including those given empty bounds while the panel is collapsed, would make
    // the inset body negative.
    if (W < 4 || H < 4)
        return;

    const auto& palette = vxm::look::palette;
    const auto w = (float) W, h = (float) H;
    const juce::Rectangle<float> body (2.0f, 2.0f, w - 4.0f, h - 4.0f);
    const float pulse = vxm::pads::pulseNow();
    const bool loaded = isLoaded();

    g.setColour (Colour (0x66000000));
    g.fillRoundedRectangle (3.0f, 4.0f, w - 4.0f, h - 4.0f, 6.0f);

    // Playing outranks loaded, so a sounding pad is red whatever its loaded state.
    if (playing)
        g.setColour (Colour (0xffa42929).interpolatedWith (Colour (0xffff5151), pulse));
    else if (loaded)
        g.setColour (paletteColour (palette.panel2).brighter (0.1f));
    else
        g.setColour (paletteColour (palette.panel));
    g.fillRoundedRectangle (body, 6.0f);

    if (loaded)
    {
        g.setGradientFill (juce::ColourGradient (Colour (0x15ffffff), 0.0f, 2.0f, Colour (0x00ffffff), 0.0f, h - 2.0f,
                                                 false));
        g.fillRoundedRectangle (body, 6.0f);
    }

    // Red for playing wins over the flash accent, but both use the thicker outline.
    g.setColour (playing ? Colour (0xffff4040) : flashing ? paletteColour (palette.accent) : paletteColour (palette.border));
    g.drawRoundedRectangle (body, 6.0f, flashing || playing ? 2.0f : 1.0f);

    if (dropHover)
    {
        g.setColour (paletteColour (palette.green).withAlpha ((juce::uint8) 0x4c));
        g.fillRoundedRectangle (body, 6.0f);
        g.setColour (paletteColour (palette.green));
        g.drawRoundedRectangle (body, 6.0f, 2.5f);
    }

    g.setColour (paletteColour (palette.textdim));
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 9.0f, juce::Font::plain));
    g.drawText (juce::String::charToString ((juce::juce_wchar) ('A' + padIndex)), 6, 4, 16, 12,
                juce::Justification::centred, false);

    // The caption is inset by 6 on each side; without room left for it, it is skipped while the
    // rest of the pad is still drawn.
    if (W - 12 > 0 && H - 12 > 0)
    {
        g.setColour (paletteColour (loaded ? palette.text : palette.textdim));
        g.setFont (juce::Font (uiTypefaceName(), 10.0f, juce::Font::plain));
        g.drawText (sampleName, 6, 6, W - 12, H - 12, juce::Justification::centred, true);
    }

    // Painted after the caption so the flash tints it, and before the volume strip so that keeps
    // its own colours.
    if (flashing)
    {
        g.setColour (paletteColour (palette.accent).withAlpha ((juce::uint8) 0x40));
        g.fillRoundedRectangle (body, 6.0f);
    }

    g.setColour (Colour (0xff111111));
    g.fillRoundedRectangle (6.0f, h - 8.5f, w - 12.0f, 3.5f, 1.5f);
    // The strip shows the master volume, so it has the same level on each pad. With w = 112 the
    // track is 100 wide and a volume of 0.8 fills 80; a fill of 1 pixel or less is left out.
    const float fill = juce::jlimit (0.0f, 1.0f, masterVolume) * (w - 12.0f);
    if (fill > 1.0f)
    {
        const auto colour = playing ? Colour (0xff7a1414).interpolatedWith (Colour (0xffe83a3a), pulse)
                                    : paletteColour (palette.green);
        g.setColour (colour.withAlpha ((juce::uint8) 0xd9));
        g.fillRoundedRectangle (6.0f, h - 8.5f, fill, 3.5f, 1.5f);
    }
}

//==============================================================================
SamplePadPanel::SamplePadPanel (SamplePlayer& player)
    : samplePlayer (player)
{
    for (int k = 0; k < numPads; ++k)
    {
        auto& pad = pads[(size_t) k];
        // The index is what the pad passes back in its callbacks and what selects its letter, so
        // it must match the pad's place in the array and the player's bank number.
        pad.padIndex = k;
        pad.sampleName = vxm::pads::emptyCaption;
        pad.onPadClicked = [this] (int p) { padClicked (p); };
        // The drop outline belongs to the panel, so a drag over a pad has to repaint the panel
        // too.
        pad.onDragActivity = [this] { repaint(); };
        pad.onFileDropped = [this] (int p, const juce::File& f) { loadPadFile (p, f); };
        pad.onLoadRequested = [this] (int p)
        {
            if (onPadLoadRequest)
                onPadLoadRequest (p);
        };
        pad.onClearRequested = [this] (int p) { clearPad (p); };
        pad.setTooltip ("Sample pad - click to play (an empty pad asks for a sample); "
                        "right-click to load or clear its sample.");
        addAndMakeVisible (pad);
    }

    addAndMakeVisible (clearAllButton);
    // Acts on the press, without waiting for the release.
    clearAllButton.setTriggeredOnMouseDown (true);
    clearAllButton.onClick = [this] { clearAllPads(); };
    clearAllButton.setTooltip ("Clear all sample pads (removes every loaded sample).");

    addAndMakeVisible (masterVolumeSlider);
    masterVolumeSlider.setSliderStyle (juce::Slider::LinearVertical);
    masterVolumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // timerCallback switches this ID while any pad is playing, so the two strings must be kept in
    // step with the ones there.
    masterVolumeSlider.setComponentID ("padVolSlider");
    // An interval of 0 leaves the slider continuous, with no snapping.
    masterVolumeSlider.setRange (0.0, 1.0, 0.0);
    // Sets the starting position without notifying, and before onValueChange exists, so
    // samplePlayer.volume is not written here; later slider changes write it.
    masterVolumeSlider.setValue (0.8, juce::dontSendNotification);
    masterVolumeSlider.onValueChange = [this]
    {
        samplePlayer.volume.store (juce::jlimit (0.0f, 1.0f, (float) masterVolumeSlider.getValue()));
    };
    masterVolumeSlider.setTooltip ("Master volume for all sample pads.");

    addAndMakeVisible (meter);

    // Started last, once the pads, slider and meter that the callback touches are set up.
    startTimer (timerPeriodMs);
}

SamplePadPanel::~SamplePadPanel()
{
    // Stopped before the members are destroyed, since timerCallback uses the pads, the slider and
    // the meter.
    stopTimer();
}

//==============================================================================
bool SamplePadPanel::isAcceptedAudioFile (const juce::String& path)
{
    // Compared in lower case, so "LOOP.AIFF" passes. A path without an extension gives an empty
    // string and is refused.
    const auto ext = juce::File::createFileWithoutCheckingPath (path).getFileExtension().toLowerCase();
    for (const char* accepted : { ".wav", ".aif", ".aiff", ".mp3", ".flac", ".ogg", ".m4a" })
        if (ext == accepted)
            return true;
    return false;
}

void SamplePadPanel::refreshSamplePadCaptions()
{
    for (int k = 0; k < numPads; ++k)
    {
        // The player's banks and the pad buttons share one index, and the bank decides: its name
        // is used only while its loaded flag is set, and otherwise the empty caption is shown.
        const auto& bank = samplePlayer.pads[(size_t) k];
        auto& pad = pads[(size_t) k];
        pad.sampleName = bank.loaded.load() ? bank.name : juce::String (vxm::pads::emptyCaption);
        pad.repaint();
    }
}

void SamplePadPanel::padClicked (int pad)
{
    // The player's own loaded flag is checked here, since the button's idea of being loaded is
    // kept separately and could lag behind.
    if (pad >= 0 && pad < numPads && samplePlayer.pads[(size_t) pad].loaded.load())
        samplePlayer.startPad (pad);
}

// Run once after a change to the pads is complete, so listeners see the new captions and player
// state. The view listener is told before the general one.
void SamplePadPanel::padsChanged()
{
    if (onPadViewsChanged)
        onPadViewsChanged();
    if (onPadsChanged)
        onPadsChanged();
}

// Loads a file into one pad and returns whether it worked. A bad index, an empty or missing file,
// or a refusal by the player returns false before the caption is touched or any listener is told.
bool SamplePadPanel::loadPadFile (int pad, const juce::File& file)
{
    if (pad < 0 || pad >= numPads || file == juce::File() || ! file.existsAsFile())
        return false;
    if (! samplePlayer.loadFile (pad, file))
        return false;

    auto& button = pads[(size_t) pad];
    // "Kick.wav" is shown as "Kick". The next caption refresh replaces this with the name held in
    // the player's bank.
    button.sampleName = file.getFileNameWithoutExtension();
    button.repaint();
    padsChanged();
    return true;
}

void SamplePadPanel::clearPad (int pad)
{
    if (pad < 0 || pad >= numPads)
        return;
    // Through the bank's own clear, which lets a sounding pad fade out.
    samplePlayer.clearPad (pad);
    // Captions are read back from the player rather than blanked here, so they follow its loaded
    // flags.
    refreshSamplePadCaptions();
    padsChanged();
}

void SamplePadPanel::clearAllPads()
{
    // The player is cleared for the whole set first, so there is one caption refresh and one
    // notification instead of one per pad.
    for (int k = 0; k < numPads; ++k)
        samplePlayer.clearPad (k);
    refreshSamplePadCaptions();
    padsChanged();
}

//==============================================================================
void SamplePadPanel::timerCallback()
{
    // Worked out before the pads are updated because the slider's ID and the meter depend on the
    // whole set.
    bool anyPlaying = false;
    for (const auto& pad : samplePlayer.pads)
        anyPlaying = anyPlaying || pad.playing.load();

    masterVolumeSlider.setComponentID (anyPlaying ? "padVolSliderPlaying" : "padVolSlider");
    const auto v = (float) masterVolumeSlider.getValue();

    bool changed = false;
    for (int k = 0; k < numPads; ++k)
    {
        const bool p = samplePlayer.pads[(size_t) k].playing.load();
        auto& button = pads[(size_t) k];
        // The slider value is compared as well as the playing flag, so moving the slider redraws
        // the pads on the next tick even when nothing plays. Exact comparison works because the
        // stored value is a copy of an earlier v.
        if (p != button.playing || v != button.masterVolume)
        {
            button.playing = p;
            button.masterVolume = v;
            changed = true;
        }
        else if (p)
        {
            button.repaint();   // the pulse
        }
    }
    // One difference repaints the whole set, which also covers playing pads that took the first
    // branch and so missed the pulse repaint.
    if (changed)
        for (auto& button : pads)
            button.repaint();

    // The meter follows the slider and does not measure audio: at volume 0.8 with a pad playing it
    // shows 0.68, and with none playing it shows 0.
    const float level = anyPlaying ? v * 0.85f : 0.0f;
    meter.levelL.store (level);
    meter.levelR.store (level);
}

//==============================================================================
void SamplePadPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    if (W < 20 || H < 20)
        return;

    const int d = W - 12;
    const int rowH = juce::jmin (H - 12, 22);
    const int f = juce::jmin (72, juce::jmax (0, d - 28));
    // The last 28 pixels of the row are kept for the expand sign. At W = 400, d is 388 and f is
    // 72, so the button spans 294 to 366 and stays clear of the toggle area, which mouseDown
    // starts at 370.
    clearAllButton.setBounds (6 + (d - juce::jmin (d, 28)) - f, 6, f, rowH);

    if (! expanded)
    {
        // Empty bounds hide the pads, slider and meter while collapsed and keep them from taking
        // clicks; the clear button stays usable.
        for (auto& pad : pads)
            pad.setBounds ({});
        masterVolumeSlider.setBounds ({});
        meter.setBounds ({});
        return;
    }

    const int h = H - 12 - rowH;
    // A 36-pixel column at the right edge holds both controls. The meter takes 14 from its right,
    // then comes a gap of 2, which leaves 20 for the slider.
    juce::Rectangle<int> column (6 + d - juce::jmin (d, 36), 6 + rowH, juce::jmin (d, 36), h);
    meter.setBounds (column.removeFromRight (juce::jmin (d, 14)));
    column.removeFromRight (2);
    masterVolumeSlider.setBounds (column);

    // The grid is four columns by two rows. At W = 400 and H = 120, gw is 348 and gh 82, so cells
    // are 87 by 41 and pads 83 by 37 after the gap of 4. Integer division leaves any remainder
    // unused at the right and bottom.
    const int gw = juce::jmax (0, d - juce::jmin (d, 36) - 4);
    const int gh = juce::jmax (h - 4, 0);
    const int m = gw / 4, r = gh / 2;
    for (int k = 0; k < numPads; ++k)
    {
        // Pads fill row by row: k = 5 gives column 1, row 1, which with those sizes lands at x =
        // 95, y = 75.
        const int c = k % 4, j = k / 4;
        pads[(size_t) k].setBounds (8 + c * m, rowH + 12 + j * r, juce::jmax (0, m - 4), juce::jmax (0, r - 4));
    }
}

void SamplePadPanel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    if (W < 20 || H < 20)
        return;

    const auto& palette = vxm::look::palette;
    const auto w = (float) W, h = (float) H;

    g.setColour (paletteColour (palette.panel));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setColour (paletteColour (palette.border));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 6.0f, 1.0f);
    g.setColour (paletteColour (palette.accent).withAlpha ((juce::uint8) 0x99));
    g.fillRoundedRectangle (1.0f, 4.0f, 3.0f, juce::jmax (h - 8.0f, 1.0f), 1.5f);

    // White on the dark panels; on a light theme's panel white would vanish,
    // so the title takes the theme's text colour there.
    const bool lightPanel = paletteColour (palette.panel).getPerceivedBrightness() > 0.5f;
    g.setColour (lightPanel ? paletteColour (palette.text) : Colour (0xffffffff));
    g.setFont (juce::Font (uiTypefaceName(), 13.0f, juce::Font::bold));
    g.drawText ("SAMPLE PADS", 10, 4, 200, 22, juce::Justification::centredLeft, true);

    g.setColour (paletteColour (palette.text));
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    // The sign sits in the title row when expanded and is centred vertically when collapsed;
    // mouseDown repeats this placement for its hit area.
    const int glyphY = expanded ? 6 : (H - 20) / 2;
    g.drawText (expanded ? "-" : "+", W - 28, glyphY, 20, 20, juce::Justification::centred, false);
}

void SamplePadPanel::paintOverChildren (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    if (W < 20 || H < 20)
        return;

    // A drag over a pad is delivered to the pad and not to the panel, so the panel's own flag is
    // not enough and the pads' flags are joined to it.
    bool hover = dragHover;
    for (const auto& pad : pads)
        hover = hover || pad.dropHover;
    if (! hover)
        return;

    const auto green = paletteColour (vxm::look::palette.green);
    g.setColour (green.withAlpha ((juce::uint8) 0x2e));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) W, (float) H, 6.0f);
    g.setColour (green);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) W - 1.0f, (float) H - 1.0f, 6.0f, 2.5f);
}

void SamplePadPanel::mouseDown (const juce::MouseEvent& e)
{
    const int W = getWidth(), H = getHeight();
    const int x = e.x, y = e.y;
    // The hit area is 24 by 26 around the 20 by 20 sign, so a near miss still counts. Moving the
    // sign in paint means moving this as well.
    const int top = expanded ? 6 : (H - 26) / 2;
    if (x >= W - 30 && x < W - 6 && y >= top && y < top + 26)
    {
        expanded = ! expanded;
        // Listeners run first because they may give the panel a new size. The explicit resized
        // call then lays out the children even if the size stayed the same, in which case JUCE
        // would not call it.
        if (onExpandedChanged)
            onExpandedChanged();
        resized();
        repaint();
    }
}

//==============================================================================
bool SamplePadPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    return anyAccepted (files);
}

void SamplePadPanel::fileDragEnter (const juce::StringArray&, int, int)
{
    dragHover = true;
    repaint();
}

void SamplePadPanel::fileDragExit (const juce::StringArray&)
{
    dragHover = false;
    repaint();
}

void SamplePadPanel::filesDropped (const juce::StringArray& files, int, int)
{
    dragHover = false;
    const auto path = firstAcceptedPath (files);
    if (path.isNotEmpty())
    {
        // A drop outside the pads goes to the first empty one: with pads 0 and 1 loaded, it lands
        // on 2. When none is empty the target stays 0, so the first pad's sample is the one
        // replaced.
        int target = 0;
        for (int k = 0; k < numPads; ++k)
            if (! samplePlayer.pads[(size_t) k].loaded.load())
            {
                target = k;
                break;
            }
        loadPadFile (target, fileForPath (path));
    }
    repaint();
}
