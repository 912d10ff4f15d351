/*
 * Draws a track as a scrolling coloured waveform above a strip of the whole track, turns clicks
 * and drags into seeks, and has a radio screen with running text. analyzeFile reads the file on a
 * background thread and hands the band data to the message thread; until it arrives the plain
 * thumbnail is drawn. The timer builds a Frame of what should be visible and repaints where it
 * differs from the Frame last shown, while paint draws from a Frame and cached images. A change
 * that no Frame field reflects has to call forgetShown and drop the caches it touches.
 */
#include "look/WaveformDisplay.h"

#include "look/Contrast.h"
#include "look/ThemePalette.h"
#include "look/WaveformLogo.h"
#include "platform/WebLink.h"

#include <algorithm>
#include <cmath>

namespace
{
using juce::Colour;
using Rect = juce::Rectangle<float>;

constexpr int blockSize = 1024;
constexpr int stripHeight = 32;          // mouse zone of the overview strip
constexpr double endWarningSeconds = 25.0;

Rect rect (float x, float y, float w, float h)
{
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}

Colour withAlpha (juce::uint32 argb, int alpha)
{
    return Colour (argb).withAlpha ((juce::uint8) alpha);
}

juce::uint8 toByte (float v) noexcept
{
    if (v <= 0.0f)
        return 0;
    return (juce::uint8) juce::roundToInt (juce::jmin (1.0f, v) * 255.0f);
}

// The view area above the strip.
juce::Rectangle<int> viewArea (int width, int height)
{
    // A 400 x 140 component gives the view 4, 6, 392, 96, which ends 6 px above the strip. In very
    // low components the strip's share shrinks and the view keeps at least 4 px of height. The
    // waveform picture, the grid and the playhead all take their place from this rectangle.
    const int strip = juce::jmin (32, height - 12);
    return { 4, 6, width - 8, juce::jmax (4, height - strip - 12) };
}

// A one-pixel column from the centre line outwards, solid at the centre.
void fillHalfColumn (juce::Graphics& g, float x, float centre, float tip, Colour colour)
{
    // The tip may lie above or below the centre: the gradient simply runs towards it, and jmin and
    // abs below turn either case into a rectangle of positive height.
    g.setGradientFill (juce::ColourGradient (colour.brighter (0.25f).withAlpha ((juce::uint8) 0xff), x, centre,
                                             colour.withAlpha ((juce::uint8) 0x8c), x, tip, false));
    g.fillRect (Rect (x, juce::jmin (centre, tip), 1.0f, std::abs (tip - centre)));
}
} // namespace

//==============================================================================
WaveformDisplay::WaveformDisplay (juce::AudioThumbnail& thumb, Playhead head)
    : openAddress (vxm::platform::openWebAddress),
      thumbnail (thumb),
      playhead (std::move (head)),
      logo (vxm::look::decodeLogo())
{
    // Every pixel is painted, the corners in the deck panel's colour.
    setOpaque (true);
    // The caller owns the thumbnail and must keep it alive longer than this component, because the
    // destructor still unregisters from it.
    thumbnail.addChangeListener (this);
    startTimer (16);
}

WaveformDisplay::~WaveformDisplay()
{
    // The flag is shared with the analysis thread, which can go on reading it after this object is
    // gone. Setting it ends that thread's work at its next block.
    if (analysisCancelled != nullptr)
        analysisCancelled->store (true);
    thumbnail.removeChangeListener (this);
}

//==============================================================================
// Band analysis

void WaveformDisplay::analyzeFile (const juce::File& file, juce::AudioFormatManager& formats)
{
    peaks.clear();
    analysisReady = false;
    cachedStart = cachedEnd = -1.0;
    stripsValid = false;
    forgetShown();
    repaint();

    // The number turns away a result that an older analysis has already posted but that has not
    // yet run on the message thread; the cancel flag comes too late for that one.
    const auto generation = ++analysisGeneration;

    // The superseded analysis stops at its next block instead of reading on.
    if (analysisCancelled != nullptr)
        analysisCancelled->store (true);
    analysisCancelled = std::make_shared<std::atomic<bool>> (false);

    // The thread uses formats by reference, so the caller must keep it alive until the reader has
    // been made. The SafePointer is followed only inside callAsync, on the message thread, and is
    // null there if the component has gone.
    juce::Thread::launch ([safe = juce::Component::SafePointer<WaveformDisplay> (this), file, &formats, generation,
                           cancelled = analysisCancelled]
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        // A file that no format can read ends here without notice: analysisReady stays false and
        // the plain thumbnail drawing remains.
        if (reader == nullptr)
            return;

        auto result = analyseBands (*reader, [&cancelled] (juce::int64, juce::int64) { return ! cancelled->load(); });
        if (! result.has_value())
            return;

        // The factor is 1/1024, one peak per block, and has to change together with blockSize. A
        // rate of 44100 Hz gives 43.
        const auto perSecond = (int) (reader->sampleRate * 0.0009765625);
        juce::MessageManager::callAsync ([safe, generation, perSecond, bands = std::move (*result)]() mutable
        {
            if (auto* display = safe.getComponent(); display != nullptr && display->analysisGeneration == generation)
                display->installPeaks (std::move (bands), perSecond);
        });
    });
}

// Must run on the message thread, as analyzeFile arranges, since paint reads peaks there. New
// bands recolour both pictures: the negative cachedStart makes updatePicture draw every column,
// and stripsValid makes the strip layers be built again.
void WaveformDisplay::installPeaks (std::vector<BandPeak> newPeaks, int newPeaksPerSecond)
{
    peaks = std::move (newPeaks);
    peaksPerSecond = newPeaksPerSecond;
    analysisReady = true;
    cachedStart = cachedEnd = -1.0;
    stripsValid = false;
    forgetShown();
    repaint();
}

// Cuts the audio into blocks of 1024 samples and gives each its peak and its shares of low, mid
// and high energy. There is no result for an empty length, rate or channel count, or once
// keepGoing returns false, so a caller never receives a partial list. An empty keepGoing lets it
// run to the end.
std::optional<std::vector<WaveformDisplay::BandPeak>>
WaveformDisplay::analyseBands (juce::AudioFormatReader& reader, const KeepGoing& keepGoing)
{
    // 64-bit throughout: hours-long files run past 2^31 samples.
    const juce::int64 length = reader.lengthInSamples;
    const double fs = reader.sampleRate;
    const int channels = (int) reader.numChannels;
    if (length <= 0 || fs <= 0.0 || channels <= 0)
        return std::nullopt;

    // Rounds up so that the tail gets a block too: 2500 samples make 3 blocks, the last with 452
    // samples.
    const juce::int64 blockCount = (length + blockSize - 1) / blockSize;
    juce::AudioBuffer<float> buffer (channels, blockSize);

    std::vector<BandPeak> result;
    // A header can claim any length: grow as the blocks arrive.
    result.reserve ((size_t) std::min<juce::int64> (blockCount, 1 << 16));

    // Coefficients of two one-pole low-pass filters, at 4000 and 250 Hz. At 44100 Hz a is about
    // 0.43 and b about 0.035. The filter states live outside the block loop, so a block carries on
    // where the one before ended.
    const auto a = (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * 4000.0 / fs));
    const auto b = (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * 250.0 / fs));
    float lp4k = 0.0f, lp250 = 0.0f;

    for (juce::int64 block = 0; block < blockCount; ++block)
    {
        if (keepGoing && ! keepGoing (block, blockCount))
            return std::nullopt;

        const auto start = block * blockSize;
        const auto count = (int) std::min<juce::int64> (blockSize, length - start);
        // Samples the reader does not fill in then count as silence, not as leftovers of the
        // previous block.
        buffer.clear();
        reader.read (&buffer, 0, count, start, true, channels > 1);

        const float* left = buffer.getReadPointer (0);
        const float* right = channels > 1 ? buffer.getReadPointer (1) : nullptr;

        float peak = 0.0f;
        double low = 0.0, mid = 0.0, high = 0.0;
        for (int i = 0; i < count; ++i)
        {
            const float x = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];
            lp4k += (x - lp4k) * a;
            lp250 += (x - lp250) * b;
            peak = juce::jmax (peak, std::abs (x));
            // The three bands add up to the sample: below 250 Hz is lp250, the middle is lp4k -
            // lp250, and the rest is x - lp4k. Squares are summed as doubles to keep small terms
            // from being lost.
            low += (double) lp250 * lp250;
            mid += (double) (lp4k - lp250) * (lp4k - lp250);
            high += (double) (x - lp4k) * (x - lp4k);
        }

        BandPeak p;
        p.peak = peak;
        const auto total = low + mid + high;
        // Near silence the shares mean little and the division could approach zero, so such a
        // block keeps BandPeak's default shares.
        if (total > 0.0001)
        {
            p.low = (float) (low / total);
            p.mid = (float) (mid / total);
            p.high = (float) (high / total);
        }
        result.push_back (p);
    }
    return result;
}

// Maps low to red, mid to green and high to blue. The power of 0.6 lifts the weaker bands, the mix
// is scaled so that its largest part is 1, and a quarter of grey softens it. Pure low gives red 1,
// green 0.05, blue 0 and lum 0.33, which ends as the bytes 212, 31, 21. Loudness plays no part
// here; the column heights show it.
juce::Colour WaveformDisplay::bandColour (const BandPeak& bands, bool mono, juce::uint32 monoColour)
{
    auto l = std::pow (juce::jmax (0.0f, bands.low), 0.6f);
    auto m = std::pow (juce::jmax (0.0f, bands.mid), 0.6f);
    auto h = std::pow (juce::jmax (0.0f, bands.high), 0.6f);
    const auto sum = l + m + h;
    if (sum > 0.001f)
    {
        l /= sum;
        m /= sum;
        h /= sum;
    }

    auto red = l + 0.15f * m + 0.1f * h;
    auto green = m + 0.05f * l + 0.35f * h;
    auto blue = h + 0.05f * m;
    const auto largest = juce::jmax (red, green, blue);
    if (largest > 0.01f)
    {
        red /= largest;
        green /= largest;
        blue /= largest;
    }

    const auto lum = 0.3f * red + 0.59f * green + 0.11f * blue;
    const auto r = toByte (0.75f * red + 0.25f * lum);
    const auto g = toByte (0.75f * green + 0.25f * lum);
    const auto b = toByte (0.75f * blue + 0.25f * lum);

    if (! mono)
        return Colour (r, g, b);

    // With one waveform colour the bands still show as brightness, from 0.55 up to 1. The pure low
    // colour 212, 31, 21 has a luminance of 0.33 and gives about 0.76.
    const auto lumBytes = (0.11f * b + 0.3f * r + 0.59f * g) / 255.0f;
    return Colour (monoColour).withMultipliedBrightness (juce::jmin (1.0f, lumBytes * 0.65f + 0.55f));
}

//==============================================================================
// Time mapping

double WaveformDisplay::trackLength() const
{
    return juce::jmax (0.0, thumbnail.getTotalLength());
}

double WaveformDisplay::playPosition() const
{
    return playhead.position ? playhead.position() : 0.0;
}

bool WaveformDisplay::isRunning() const
{
    return playhead.playing && playhead.playing();
}

WaveformDisplay::Window WaveformDisplay::viewWindow() const
{
    return windowAt (playPosition());
}

// Centres the view on the position but holds it at the track's ends. With 10 s shown of a 100 s
// track, position 2 gives 0..10 and position 98 gives 90..100. A track shorter than the view
// starts at 0 and the window runs past its end, so callers must cope with times beyond the length.
WaveformDisplay::Window WaveformDisplay::windowAt (double position) const
{
    const auto length = trackLength();
    auto start = position - viewSeconds / 2.0;
    if (start < 0.0)
        start = 0.0;
    if (start + viewSeconds > length)
        start = juce::jmax (0.0, length - viewSeconds);
    return { start, start + viewSeconds };
}

// Before the analysis is in, the width stands for the whole track, matching the plain thumbnail
// drawing; afterwards it stands for the visible window. No track gives 0, and the result stays
// within the track.
double WaveformDisplay::xToPosition (float x) const
{
    const auto length = trackLength();
    const auto width = (double) juce::jmax (1, getWidth());
    if (length <= 0.0)
        return 0.0;

    if (! analysisReady)
        return juce::jlimit (0.0, length, (double) x / width * length);

    const auto w = viewWindow();
    return juce::jlimit (0.0, length, w.start + (double) x / width * (w.end - w.start));
}

// A point in the strip maps to the whole track, inset 4 px at each side: in a component 408 wide,
// x = 104 is a quarter of the way through. Anywhere else, or before the analysis is ready,
// xToPosition decides.
double WaveformDisplay::positionFor (const juce::MouseEvent& e) const
{
    if (e.position.y < (float) (getHeight() - stripHeight) || ! analysisReady)
        return xToPosition (e.position.x);

    const auto across = ((double) e.position.x - 4.0) / (double) juce::jmax (1, getWidth() - 8);
    return juce::jlimit (0.0, 1.0, across) * trackLength();
}

void WaveformDisplay::seek (double seconds)
{
    if (onSeek)
        onSeek (seconds);
    repaint();
}

int WaveformDisplay::swipeEndDelayMs (float dx) noexcept
{
    // Eight milliseconds per pixel: 100 px gives 800 ms, 13 px is raised to 400 and 300 px is held
    // at 2000.
    return juce::jlimit (400, 2000, (int) (std::abs (dx) * 8.0f));
}

//==============================================================================
// Mouse

void WaveformDisplay::mouseDown (const juce::MouseEvent& e)
{
    // linkBounds is set by paintRadio, so the link answers where it was last painted. A press on
    // it ends here whether or not an address is opened, and so starts no drag.
    if (radioMode && linkBounds.contains (e.getPosition()))
    {
        const auto address = supportUrl.isNotEmpty() ? supportUrl : defaultSupportUrl;
        if (openAddress && vxm::platform::isWebAddress (address))
            openAddress (address.trim());
        return;
    }

    if (trackLength() <= 0.0)
        return;

    dragStartX = e.position.x;
    swipeFired = dragMoved = false;
}

// A drag does one of two things. More than 12 px to the left of the press, above the strip, fires
// the swipe callback once, and after that the drag no longer seeks. On the strip, each move seeks
// straight away.
void WaveformDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (trackLength() <= 0.0)
        return;

    dragMoved = true;
    const auto dx = e.position.x - dragStartX;
    const bool onStrip = e.position.y >= (float) (getHeight() - stripHeight);

    if (! swipeFired && dx < -12.0f && ! onStrip)
    {
        swipeFired = true;
        if (onSwipeBack)
            onSwipeBack();

        // The delay uses the distance at the moment the swipe fires, not at the end of the drag.
        // The component may be deleted before the delay is over, hence the SafePointer.
        juce::Timer::callAfterDelay (swipeEndDelayMs (dx), [safe = juce::Component::SafePointer<WaveformDisplay> (this)]
        {
            if (auto* display = safe.getComponent(); display != nullptr && display->onSwipeBackEnd)
                display->onSwipeBackEnd();
        });
    }

    if (! swipeFired && onStrip)
        seek (positionFor (e));
}

void WaveformDisplay::mouseUp (const juce::MouseEvent& e)
{
    if (trackLength() <= 0.0)
        return;

    // The release that ends a swipe must not seek as well; clearing the flags makes the next press
    // start afresh.
    if (swipeFired)
    {
        swipeFired = dragMoved = false;
        return;
    }

    // Five pixels or more from the press is a drag, not a click. Drags along the strip have
    // already sought from mouseDrag.
    if (std::abs (e.position.x - dragStartX) >= 5.0f)
    {
        dragMoved = false;
        return;
    }

    seek (positionFor (e));
}

void WaveformDisplay::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // 0.8 and 1.25 are reciprocals, so one step in and one step out return to the same zoom unless
    // a limit was met: 10 s goes to 8 and back to 10. The picture has to be redrawn because its
    // time scale changed.
    viewSeconds = juce::jlimit (2.0, 60.0, viewSeconds * (wheel.deltaY > 0.0f ? 0.8 : 1.25));
    cachedStart = -1.0;
    forgetShown();
    repaint();
}

//==============================================================================
// Timer and thumbnail

void WaveformDisplay::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The thumbnail has more of the track: both pictures are drawn again.
    cachedStart = -1.0;
    stripsValid = false;
    forgetShown();
    repaint();
}

void WaveformDisplay::resized()
{
    forgetShown();
}

// An invalid Frame makes repaintBetween repaint the whole component at the next tick. The extra
// frames go too, since a whole repaint covers them.
void WaveformDisplay::forgetShown()
{
    shown = {};
    alsoPainted.clear();
}

void WaveformDisplay::timerCallback()
{
    if (radioMode)
    {
        marqueeOffset += 1.2f;
        // Keeps the next tick after radio mode from comparing with a Frame drawn before it; the
        // whole component is then repainted.
        forgetShown();
        repaint (4, 6, getWidth() - 8, 32);
        return;
    }

    if (! playhead.position)
        return;

    const auto position = playPosition();
    const auto remaining = trackLength() - position;
    const bool running = isRunning();

    if (running && remaining > 0.0 && remaining <= endWarningSeconds)
    {
        // Toggles every fifth tick: 80 ms on, 80 ms off.
        if (blinkCounter > 3)
        {
            blinkCounter = 0;
            blink = ! blink;
        }
        else
        {
            ++blinkCounter;
        }
    }
    else
    {
        blink = false;
        blinkCounter = 0;
    }

    // Off screen nothing is kept up to date; the first paint back is a whole one.
    if (! isShowing() && getCachedComponentImage() == nullptr)
    {
        forgetShown();
        return;
    }

    const auto next = makeFrame (position, running);
    repaintBetween (shown, next);
    // A paint between two ticks may have put a newer Frame than shown on part of the screen.
    // Comparing each of those with the next one as well clears away a playhead or box edge drawn
    // at an in-between position.
    for (const auto& painted : alsoPainted)
        repaintBetween (painted, next);
    alsoPainted.clear();
    shown = next;
}

//==============================================================================
// What each paint shows

bool WaveformDisplay::Frame::operator== (const Frame& o) const
{
    return valid == o.valid && analysed == o.analysed && warning == o.warning && lit == o.lit && width == o.width
        && height == o.height && countdown == o.countdown && picture == o.picture && look == o.look
        && length == o.length && position == o.position && viewSeconds == o.viewSeconds
        && window.start == o.window.start && window.end == o.window.end && playheadX == o.playheadX
        && stripX == o.stripX && viewBox == o.viewBox;
}

// Folds into one number the colours and the waveform setting that are baked into the cached
// images. A palette colour newly used in background or makeStripLayers has to be added here, or
// those images would keep the former theme's colour. The order of the values matters, so swapping
// two colours normally changes the key.
juce::uint64 WaveformDisplay::lookKey() const
{
    const auto& p = vxm::look::palette;
    juce::uint64 key = 1469598103934665603ull;
    for (const juce::uint64 v : { (juce::uint64) p.bg, (juce::uint64) p.panel, (juce::uint64) p.border,
                                  (juce::uint64) p.accent, (juce::uint64) p.red,
                                  (juce::uint64) vxm::look::waveformMonoColour,
                                  (juce::uint64) (vxm::look::waveformMono ? 1 : 0) })
        key = (key ^ v) * 1099511628211ull;
    return key;
}

// Collects all that a paint depends on for one position. It may redraw the waveform picture
// through updatePicture, which is why it is not const. With no track, or below 20 x 40 px, the
// remaining fields keep their defaults.
WaveformDisplay::Frame WaveformDisplay::makeFrame (double position, bool running)
{
    Frame f;
    f.valid = true;
    f.width = getWidth();
    f.height = getHeight();
    f.look = lookKey();
    f.length = trackLength();
    f.position = position;
    f.viewSeconds = viewSeconds;
    f.analysed = analysisReady;
    if (f.length <= 0.0 || f.width < 20 || f.height < 40)
        return f;

    const auto remaining = f.length - position;
    f.warning = running && remaining > 0.0 && remaining <= endWarningSeconds;
    f.lit = f.warning && blink;
    // Rounds up, so 12.3 s left shows as 13 and the count does not reach 0 while the warning is
    // on.
    f.countdown = f.warning ? (int) std::ceil (remaining) : 0;

    if (! analysisReady)
    {
        f.playheadX = juce::jlimit (0.0f, (float) f.width, (float) ((double) f.width * position / f.length));
        return f;
    }

    const auto view = viewArea (f.width, f.height);
    f.window = windowAt (position);
    const auto span = juce::jmax (0.1, f.window.end - f.window.start);
    f.playheadX = (float) (view.getX() + (position - f.window.start) / span * view.getWidth());
    f.picture = updatePicture (f.window);

    const int n = juce::jmax (1, f.width - 8);
    const auto fy0 = (float) (f.height - 30);
    // For a width of 408 and a 200 s track, n is 400: position 50 puts the strip's mark at x =
    // 104, and a window of 45..55 s gives a box from 94 that is 20 px wide. The box never gets
    // narrower than 2 px, so it stays visible on long tracks.
    f.stripX = 4.0f + (float) (position / f.length * n);
    f.viewBox = Rect (4.0f + (float) (f.window.start / f.length * n), fy0,
                      juce::jmax (2.0f, (float) (span / f.length * n)), 28.0f);
    return f;
}

// Repaints what differs between two frames. A change of size, look, track, zoom or warning state
// touches too much and repaints everything; otherwise only the columns that moved are marked.
// Anything new that paint draws from a Frame needs its area added here, or old pixels stay behind.
void WaveformDisplay::repaintBetween (const Frame& a, const Frame& b)
{
    if (a == b)
        return;
    if (! a.valid || ! b.valid || a.width != b.width || a.height != b.height || a.look != b.look
        || a.analysed != b.analysed || a.length != b.length || a.length <= 0.0 || a.viewSeconds != b.viewSeconds
        || a.warning != b.warning || a.lit != b.lit)
    {
        repaint();
        return;
    }

    const int height = b.height;
    // The columns from..to, widened by what is drawn either side of them.
    auto repaintColumns = [this] (float from, float to, int before, int after, int top, int h)
    {
        // Rounds outwards so that partly covered columns are included. A playhead going from 204.0
        // to 204.6 with margins 8 and 9 repaints columns 196 to 213, room for the 7 px half-width
        // of its marks.
        const auto lo = (int) std::floor (from) - before, hi = (int) std::ceil (to) + after;
        repaint (lo, top, hi - lo, h);
    };

    // The picture scrolled or was drawn again.
    if (a.analysed && a.picture != b.picture)
        repaint (viewArea (b.width, b.height));

    // The playhead's line, its marks and the tone change under it.
    if (a.playheadX != b.playheadX)
        repaintColumns (juce::jmin (a.playheadX, b.playheadX), juce::jmax (a.playheadX, b.playheadX), 8, 9, 0, height);

    if (a.analysed)
    {
        const int top = height - 32;
        if (a.stripX != b.stripX)
            repaintColumns (juce::jmin (a.stripX, b.stripX), juce::jmax (a.stripX, b.stripX), 1, 2, top, 32);

        // The view box: inside both boxes nothing changes, only about its two edges.
        if (a.viewBox != b.viewBox)
        {
            // The outline is 1.4 px thick and drawn inside the box, so the left edge needs more
            // room to its right and the right edge more room to its left.
            repaintColumns (juce::jmin (a.viewBox.getX(), b.viewBox.getX()), juce::jmax (a.viewBox.getX(), b.viewBox.getX()),
                     2, 3, top, 32);
            repaintColumns (juce::jmin (a.viewBox.getRight(), b.viewBox.getRight()),
                     juce::jmax (a.viewBox.getRight(), b.viewBox.getRight()), 3, 2, top, 32);
        }
    }

    if (a.countdown != b.countdown)
    {
        // The same rectangle that paint gives to the countdown text; the two have to stay equal.
        const int w = juce::jmin (44, b.width);
        repaint (b.width - w + 4, 2, w - 8, height - 4);
    }
}

// Brings the cached waveform picture to the given window by the cheapest means: keep it, scroll it
// and draw the new columns, or draw it all. The number returned goes up with each redraw, and
// repaintBetween compares it to learn whether the view changed. A negative cachedStart marks the
// picture as out of date.
int WaveformDisplay::updatePicture (Window window)
{
    const auto view = viewArea (getWidth(), getHeight());
    const auto span = juce::jmax (0.1, window.end - window.start);
    const bool mono = vxm::look::waveformMono;
    const auto monoColour = vxm::look::waveformMonoColour;
    const bool sameLook = view.getWidth() == cachedWidth && view.getHeight() == cachedHeight && cachedStart >= 0.0
                       && mono == cachedMono && monoColour == cachedColour;
    const double moved = (window.start - cachedStart) * view.getWidth() / span;
    // Movement is measured in pixels. Up to 1.5 px the picture stays as it is, which spares a
    // redraw at each tick when the view moves slowly.
    if (sameLook && std::abs (moved) <= 1.5)
        return pictureVersion;

    ++pictureVersion;
    // Playing scrolls the picture left: whole pixels of it are kept.
    const int shift = sameLook ? juce::roundToInt (moved) : 0;
    const auto previousStart = cachedStart;
    // Scrolling needs the same time scale, a move to later times, and enough old columns left to
    // be worth keeping. Jumping back or far ahead draws everything.
    if (shift > 0 && shift < view.getWidth() - 2 && std::abs (cachedEnd - cachedStart - span) < 1.0e-9)
    {
        // The window advances by whole pixels, not to window.start: if it moved 2.3 px, the shift
        // is 2 and the remaining 0.3 counts in the next comparison. Old and new columns thus stay
        // on one time grid.
        cachedStart = previousStart + (double) shift * span / view.getWidth();
        cachedEnd = cachedStart + span;
        if (! drawColouredWaveform (shift))
        {
            cachedStart = window.start;
            cachedEnd = window.end;
            drawColouredWaveform();
        }
    }
    else
    {
        cachedWidth = view.getWidth();
        cachedHeight = view.getHeight();
        cachedStart = window.start;
        cachedEnd = window.end;
        cachedMono = mono;
        cachedColour = monoColour;
        drawColouredWaveform();
    }
    return pictureVersion;
}

// Draws the field, grid and frame once for the normal state and once for the red warning state, so
// the blink only swaps images. Both are dropped together when the size or lookKey changes. The
// reference returned is to a member that a later call may replace.
const juce::Image& WaveformDisplay::background (bool lit)
{
    const int width = getWidth(), height = getHeight();
    const auto key = lookKey();
    if (key != backgroundLook || ! plainBackground.isValid() || plainBackground.getWidth() != width
        || plainBackground.getHeight() != height)
    {
        plainBackground = litBackground = {};
        backgroundLook = key;
    }

    auto& image = lit ? litBackground : plainBackground;
    if (image.isValid())
        return image;

    const auto& p = vxm::look::palette;
    image = juce::Image (juce::Image::RGB, width, height, false);
    juce::Graphics g (image);
    const auto bounds = image.getBounds().toFloat();
    const auto view = viewArea (width, height);

    // The image has no alpha channel and starts uninitialised, so the whole of it is filled first;
    // the rounded field then leaves the corners in the panel colour.
    g.fillAll (Colour (p.panel).withAlpha (1.0f));
    g.setColour (Colour (p.bg).darker (0.3f));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setGradientFill (juce::ColourGradient (Colour (0x30000000), 0.0f, 0.0f, Colour (0x00000000), 0.0f, 6.0f, false));
    g.fillRect (rect (0.0f, 0.0f, (float) width, 6.0f));

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (view);
        for (int k = 1; k <= 9; ++k)
        {
            g.setColour (Colour (k == 5 ? 0x6b1c3322u : 0x331c3322u));
            g.fillRect (view.getX() + k * view.getWidth() / 10, view.getY(), 1, view.getHeight());
        }
        for (int k = 1; k <= 7; ++k)
        {
            g.setColour (Colour (k == 4 ? 0x801c3322u : 0x331c3322u));
            g.fillRect (view.getX(), view.getY() + k * view.getHeight() / 8, view.getWidth(), 1);
        }
    }

    if (lit)
    {
        g.setColour (withAlpha (p.red, 0x12));
        g.fillRoundedRectangle (bounds, 4.0f);
        g.setColour (withAlpha (p.red, 0xd9));
        g.drawRoundedRectangle (bounds.reduced (1.5f), 4.0f, 3.0f);
    }
    else
    {
        g.setColour (Colour (p.border));
        g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);
    }
    return image;
}

// The overview strip's frame and the whole track's columns, in the tone of the
// played part and of the rest: the playhead only moves the cut between them.
void WaveformDisplay::makeStripLayers (double length)
{
    const int width = getWidth();
    const auto key = lookKey();
    // The layers are kept while look, track length, width and number of peaks stay the same. New
    // peaks of equal count would go unnoticed here, which is why installPeaks clears stripsValid
    // itself.
    if (stripsValid && key == stripLook && length == stripLength && stripPlayed.isValid()
        && stripPlayed.getWidth() == width && stripPeaks == (int) peaks.size())
        return;

    stripsValid = true;
    stripLook = key;
    stripLength = length;
    stripPeaks = (int) peaks.size();

    const auto& p = vxm::look::palette;
    const auto fw = (float) width;
    const float fy0 = 2.0f;   // the strip's top, 30 px above the bottom
    const int n = juce::jmax (1, width - 8);
    const auto mono = vxm::look::waveformMono;
    const auto monoColour = vxm::look::waveformMonoColour;
    const auto count = (int) peaks.size();

    stripPlayed = juce::Image (juce::Image::ARGB, width, 32, true);
    stripUnplayed = juce::Image (juce::Image::ARGB, width, 32, true);
    juce::Graphics played (stripPlayed), unplayed (stripUnplayed);

    for (auto* g : { &played, &unplayed })
    {
        g->setColour (withAlpha (p.accent, 0x26));
        g->fillRect (rect (3.0f, fy0 - 2.0f, fw - 6.0f, 1.0f));
        const auto body = rect (3.0f, fy0 - 1.0f, fw - 6.0f, 30.0f);
        g->setColour (Colour (0xff020604));
        g->fillRoundedRectangle (body, 3.0f);
        g->setColour (withAlpha (p.border, 0x40));
        g->drawRoundedRectangle (body, 3.0f, 0.5f);
    }

    if (count == 0)
        return;

    for (int i = 0; i < n; ++i)
    {
        const auto t0 = (double) i / n * length, t1 = (double) (i + 1) / n * length;
        float mn = 0.0f, mx = 0.0f;
        thumbnail.getApproximateMinMax (t0, t1, 0, mn, mx);
        const auto a = juce::jmin (1.0f, juce::jmax (std::abs (mn), std::abs (mx)));
        const auto half = juce::jmax (0.5f, a * 13.0f * 0.96f);

        // Finds the block that covers the column's start. The clamp matters at the end of the
        // track, where the thumbnail's length may point past the last peak.
        const auto index = juce::jlimit (0, count - 1, (int) (peaksPerSecond * t0));
        const auto colour = bandColour (peaks[(size_t) index], mono, monoColour);
        const auto column = Rect (4.0f + (float) i, fy0 + 14.0f - half, 1.0f, 2.0f * half);
        played.setColour (colour.withAlpha (0.35f));
        played.fillRect (column);
        unplayed.setColour (colour.withAlpha (0.72f));
        unplayed.fillRect (column);
    }
}

//==============================================================================
// Painting

void WaveformDisplay::paint (juce::Graphics& g)
{
    const int width = getWidth(), height = getHeight();
    const auto& p = vxm::look::palette;
    if (width < 20 || height < 40)
    {
        g.fillAll (Colour (p.panel).withAlpha (1.0f));
        return;
    }

    const auto view = viewArea (width, height);

    if (radioMode)
    {
        paintRadio (g, view);
        return;
    }

    // A paint of the whole area shows the transport as it is now; a part of
    // it, what the timer last asked for, so that it fits what is around it.
    const bool whole = ! shown.valid || shown.width != width || shown.height != height
                    || g.getClipBounds().contains (getLocalBounds());
    // A partial paint must not use a newer position: its playhead would not join up with the
    // pixels left around it. A whole paint has no such neighbours and takes the current one.
    auto f = whole ? makeFrame (playPosition(), isRunning()) : shown;
    // The cached picture may have moved on since shown was stored, so it is brought back to that
    // frame's window before its pixels are used.
    if (! whole && f.analysed && f.length > 0.0)
        f.picture = updatePicture (f.window);
    // Without a frame shown, the next tick repaints everything anyway.
    if (shown.valid && f != shown)
    {
        // What was painted now differs from shown, so the next tick has to clean up after this
        // frame too. Past 16 such frames a whole repaint is simpler than tracking them.
        alsoPainted.push_back (f);
        if (alsoPainted.size() > 16)
            forgetShown();
    }

    g.drawImageAt (background (f.lit), 0, 0);

    if (f.length <= 0.0)
    {
        paintEmpty (g);
        return;
    }

    if (! f.analysed)
    {
        const auto split = juce::jlimit (view.getX(), view.getRight(), juce::roundToInt (f.playheadX));
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (view.withRight (split));
            g.setColour (Colour (0x994a4238));
            thumbnail.drawChannels (g, view, 0.0, f.length, 0.85f);
        }
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (view.withLeft (split));
            g.setColour (Colour (0xbf8a7e70));
            thumbnail.drawChannels (g, view, 0.0, f.length, 0.85f);
        }
    }
    else
    {
        // The same picture is drawn twice, clipped at the playhead: faint and tinted on the played
        // side, full on the other. The split is held inside the view so that neither clip
        // rectangle reaches outside it.
        const auto split = juce::jlimit (view.getX(), view.getRight(), juce::roundToInt (f.playheadX));
        if (cacheImage.isValid())
        {
            {
                juce::Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (view.withRight (split));
                g.setOpacity (0.2f);
                g.drawImageAt (cacheImage, view.getX(), view.getY());
                g.setColour (Colour (0x521a2030));
                g.fillRect (view);
            }
            {
                juce::Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (view.withLeft (split));
                g.setOpacity (1.0f);
                g.drawImageAt (cacheImage, view.getX(), view.getY());
            }
        }

        paintOverview (g, f);
    }

    paintPlayhead (g, f.playheadX, view);

    if (f.warning)
    {
        const int w = juce::jmin (44, width);
        g.setColour (Colour (p.red));
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        g.drawText ("-" + juce::String (f.countdown) + "s", juce::Rectangle<int> (width - w + 4, 2, w - 8, height - 4),
                    juce::Justification::centredRight, false);
    }
}

juce::String WaveformDisplay::marqueeShown() const
{
    return marqueeText.isNotEmpty() ? marqueeText : ">>  You are listening to " + radioTitle + "  --  24/7 Live          ";
}

// Draws the radio screen without using a Frame, and records linkBounds for mouseDown on the way,
// so the link can be pressed only after a first paint.
void WaveformDisplay::paintRadio (juce::Graphics& g, juce::Rectangle<int> view)
{
    const auto& p = vxm::look::palette;
    const int width = getWidth(), height = getHeight();
    const auto fw = (float) width;

    g.fillAll (Colour (p.panel).withAlpha (1.0f));
    g.setColour (Colour (0xff0a0a12));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    // Marquee band: the text twice, so it loops without a gap.
    const auto band = rect (4.0f, 6.0f, fw - 8.0f, 32.0f);
    g.setColour (Colour (0xa0000000));
    g.fillRect (band);
    g.setColour (Colour (0x40ffc845));
    g.fillRect (rect (4.0f, 38.0f, fw - 8.0f, 1.0f));
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (band.toNearestInt());
        const auto text = marqueeShown();
        const juce::Font font (16.0f);
        // A text that brings no trailing gap of its own is given one, so its
        // end never runs into its start.
        const auto textWidth = font.getStringWidthFloat (text)
                             + (text.endsWithChar (' ') ? 0.0f : font.getStringWidthFloat ("          "));
        g.setFont (font);
        g.setColour (Colour (0xddcccccc));
        if (text.isNotEmpty())
        {
            // The offset grows without limit and is wrapped to one text width here. With a width
            // of 300 and an offset of 750, o is 150 and the copies start at -146 and 154; as one
            // leaves, the other takes its place.
            const auto o = std::fmod (marqueeOffset, textWidth);
            g.drawSingleLineText (text, juce::roundToInt (4.0f - o), 27);
            g.drawSingleLineText (text, juce::roundToInt (4.0f - o + textWidth), 27);
        }
        g.setGradientFill (juce::ColourGradient (Colour (0xff000000), 4.0f, 0.0f, Colour (0x00000000), 34.0f, 0.0f, false));
        g.fillRect (rect (4.0f, 6.0f, 30.0f, 32.0f));
        g.setGradientFill (juce::ColourGradient (Colour (0x00000000), fw - 34.0f, 0.0f, Colour (0xff000000), fw - 4.0f, 0.0f,
                                                 false));
        g.fillRect (rect (fw - 34.0f, 6.0f, 30.0f, 32.0f));
    }

    // LIVE badge.
    const juce::Rectangle<int> badge (view.getRight() - 54, view.getY() + 4, 46, 22);
    g.setColour (Colour (0xffdd2222));
    g.fillRoundedRectangle (badge.toFloat(), 3.0f);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText ("LIVE", badge, juce::Justification::centred, false);

    // Title, shrunk until it fits on two lines.
    const int h = juce::jmax (48, view.getHeight() - 40);
    auto fontHeight = juce::jlimit (11.0f, 45.0f, 0.64f * (float) (h - 28));
    const auto available = (float) (view.getWidth() - 70);
    auto widthAt = [this] (float fh) { return juce::Font (fh, juce::Font::bold).getStringWidthFloat (radioTitle); };
    // A title that fits on one line keeps its size. Otherwise the font shrinks by 1.5 at a time
    // until two lines fit in both height and width, or until it is no larger than 10, where
    // drawFittedText deals with what is left.
    if (widthAt (fontHeight) > available)
        while (fontHeight > 10.0f && (2.0f * fontHeight > (float) (h - 32) || widthAt (fontHeight) > 2.0f * available))
            fontHeight -= 1.5f;
    g.setColour (Colour (0xffffc845));
    g.setFont (juce::Font (fontHeight, juce::Font::bold));
    g.drawFittedText (radioTitle, juce::Rectangle<int> (34, 46, view.getWidth() - 60, h - 28), juce::Justification::centred,
                      2);

    // Support link.
    linkBounds = { width - 232, height - 38, 220, 28 };
    const auto link = linkBounds.toFloat();
    g.setColour (Colour (0xee1a1008));
    g.fillRoundedRectangle (link, 14.0f);
    // The pill stays dark in every theme: a light theme's dark text gives way.
    const auto linkText = vxm::look::readableOn (Colour (p.text), Colour (0xff1a1008), vxm::look::bodyContrast,
                                                 Colour (vxm::look::lightOnDarkText));
    g.setColour (linkText.withMultipliedAlpha (0xa6 / 255.0f));
    g.drawRoundedRectangle (link, 14.0f, 1.2f);
    g.setColour (linkText);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText ("Support " + (supportName.isNotEmpty() ? supportName : juce::String ("the Station")), linkBounds,
                juce::Justification::centred, true);
}

void WaveformDisplay::paintEmpty (juce::Graphics& g)
{
    const auto& p = vxm::look::palette;
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (logo.isValid())
    {
        // The logo fills a square of 52% of the shorter side, 10 px above the middle: 104 px in a
        // 400 x 200 component. Without a valid logo only the text is drawn.
        const auto side = 0.52f * juce::jmin (w, h);
        const auto area = Rect (w / 2.0f - side / 2.0f, h / 2.0f - side / 2.0f - 10.0f, side, side);
        g.setOpacity (0.07f);
        g.drawImage (logo, area, juce::RectanglePlacement::centred);
        g.setOpacity (1.0f);
    }

    // On the field drawn by paint(); a light theme's field needs darker ink.
    const auto field = Colour (p.bg).darker (0.3f);
    g.setColour (vxm::look::readableOn (Colour (p.textdim).brighter (0.4f), field, vxm::look::captionContrast + 0.1,
                                        Colour (p.text)));
    g.setFont (juce::Font (13.0f));
    g.drawText ("Drop an audio file or click Load", rect (0.0f, 0.65f * h, w, 0.35f * h), juce::Justification::centred,
                true);
}

void WaveformDisplay::paintOverview (juce::Graphics& g, const Frame& f)
{
    const int width = f.width, top = f.height - 32;
    const auto fy0 = (float) (f.height - 30);
    const int n = juce::jmax (1, width - 8);

    makeStripLayers (f.length);
    // Columns left of the playhead are in the played tone.
    const int cut = (int) std::ceil (f.stripX);
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, top, cut, 32);
        g.drawImageAt (stripPlayed, 0, top);
    }
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (cut, top, width - cut, 32);
        g.drawImageAt (stripUnplayed, 0, top);
    }

    g.setColour (Colour (0x241a2030));
    g.fillRect (rect (4.0f, fy0, f.stripX - 4.0f, 28.0f));
    g.setColour (Colour (0x14ffffff));
    g.fillRect (rect (4.0f, fy0 + 14.0f, (float) n, 1.0f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xd9));
    g.fillRect (Rect (f.stripX, fy0, 1.0f, 28.0f));

    g.setColour (Colour (0x1affffff));
    g.fillRect (f.viewBox);
    g.setColour (juce::Colours::white);
    g.drawRect (f.viewBox, 1.4f);
}

// Drawn after the waveform and strip so that it lies on top. The marks reach 7 px to either side
// and the shadow lies one pixel to the right; if they are made wider, the margins in
// repaintBetween must grow as well.
void WaveformDisplay::paintPlayhead (juce::Graphics& g, float x, juce::Rectangle<int> view)
{
    const auto h = (float) getHeight();

    g.setColour (Colour (0x55000000));
    g.fillRect (Rect (x + 1.0f, 0.0f, 1.0f, h));
    g.setColour (juce::Colours::white);
    g.fillRect (Rect (x, 0.0f, 1.0f, h));

    juce::Path marks;
    marks.addTriangle (x - 7.0f, 0.0f, x + 7.0f, 0.0f, x, 9.8f);
    marks.addTriangle (x - 7.0f, h, x + 7.0f, h, x, h - 9.8f);
    g.fillPath (marks);

    g.setColour (Colour (vxm::look::palette.accent));
    g.fillEllipse (x - 3.0f, (float) view.getY() + (float) view.getHeight() / 2.0f - 3.0f, 6.0f, 6.0f);
}

// Draws the columns for cachedStart..cachedEnd into cacheImage, all of them or, with a shift, just
// those that scrolled into view. It returns false when a shift was asked for but cannot be
// honoured; the caller then sets the exact window and calls again without one. The cached window,
// size and colours must be set before the call.
bool WaveformDisplay::drawColouredWaveform (int shiftPixels)
{
    const int w = juce::jmax (1, cachedWidth), h = juce::jmax (1, cachedHeight);
    const bool sizeChanged = ! cacheImage.isValid() || cacheImage.getWidth() != w || cacheImage.getHeight() != h;
    if (sizeChanged)
        shiftPixels = 0;

    const auto window = cachedEnd - cachedStart;
    const auto length = trackLength();
    if (window < 0.01 || length <= 0.0)
    {
        if (sizeChanged)
            cacheImage = juce::Image (juce::Image::ARGB, w, h, true);
        else
            cacheImage.clear (cacheImage.getBounds());
        // No real gain is negative, so the next shift cannot match this one and leads to a full
        // drawing.
        cachedGain = -1.0f;
        return shiftPixels == 0;
    }

    columns.assign ((size_t) w, BandPeak { 0.0f, 0.33f, 0.33f, 0.33f });
    smoothed.assign ((size_t) w, BandPeak { 0.0f, 0.33f, 0.33f, 0.33f });
    const auto count = (int) peaks.size();

    for (int i = 0; i < w; ++i)
    {
        const auto t0 = cachedStart + (double) i / w * window;
        if (t0 < 0.0 || t0 > length)
            continue;
        // Keeps the range from being empty or reversed, which could otherwise happen in the column
        // at the very end of the track.
        const auto t1 = juce::jmax (t0 + 0.0001, juce::jmin (length, cachedStart + (double) (i + 1) / w * window));
        float mn = 0.0f, mx = 0.0f;
        thumbnail.getApproximateMinMax (t0, t1, 0, mn, mx);

        auto& c = columns[(size_t) i];
        c.peak = juce::jmin (1.0f, juce::jmax (std::abs (mn), std::abs (mx)));
        if (count > 0)
        {
            const auto& bands = peaks[(size_t) juce::jlimit (0, count - 1, (int) (peaksPerSecond * t0))];
            c.low = bands.low;
            c.mid = bands.mid;
            c.high = bands.high;
        }
    }

    float largest = 0.0f;
    for (int i = 0; i < w; ++i)
    {
        // Averages each column with its neighbours; the first and last have just one, so the
        // divisor is 2 there instead of 3.
        const int first = juce::jmax (1, i) - 1, last = juce::jmin (i + 1, w - 1);
        BandPeak sum { 0.0f, 0.0f, 0.0f, 0.0f };
        for (int k = first; k <= last; ++k)
        {
            const auto& c = columns[(size_t) k];
            sum.peak += c.peak;
            sum.low += c.low;
            sum.mid += c.mid;
            sum.high += c.high;
        }
        const auto n = (float) (last - first + 1);
        smoothed[(size_t) i] = { sum.peak / n, sum.low / n, sum.mid / n, sum.high / n };
        largest = juce::jmax (largest, smoothed[(size_t) i].peak);
    }

    // Quiet passages are lifted, up to three times.
    const auto gain = largest > 0.05f ? juce::jmin (3.0f, 1.0f / largest) : 1.0f;

    // A new lift changes every column: the whole picture is drawn again.
    if (shiftPixels > 0 && gain != cachedGain)
        return false;
    // A largest peak of 0.5 gives a gain of 2 and one of 0.2 is held at 3, while 0.05 or less is
    // left at 1 so that near silence is not blown up. It is stored only after the test above,
    // which needs the previous value.
    cachedGain = gain;

    // Each column is drawn within its own pixel column, so a scrolled picture
    // keeps its columns; the last old one is drawn again (its smoothing has
    // a right neighbour now).
    int from = 0;
    if (sizeChanged)
    {
        cacheImage = juce::Image (juce::Image::ARGB, w, h, true);
    }
    else if (shiftPixels > 0)
    {
        // With w = 392 and a shift of 2, from is 389. Column 389 held the last old column at 391
        // before the move, and 390 and 391 are new; all three are cleared first, because the
        // translucent colours would otherwise build up.
        from = juce::jmax (0, w - shiftPixels - 1);
        cacheImage.moveImageSection (0, 0, shiftPixels, 0, w - shiftPixels, h);
        cacheImage.clear ({ from, 0, w - from, h });
    }
    else
    {
        cacheImage.clear (cacheImage.getBounds());
    }

    juce::Graphics g (cacheImage);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto centre = (float) h / 2.0f;
    const auto mono = cachedMono;
    const auto monoColour = cachedColour;
    // Gain can push a peak above 1, so it is capped before scaling. The factor 0.96 leaves a small
    // margin at the top and bottom of the view.
    auto halfHeight = [&] (int i) { return juce::jmin (1.0f, smoothed[(size_t) i].peak * gain) * centre * 0.96f; };

    for (int i = from; i < w; ++i)
    {
        const auto half = halfHeight (i);
        if (half < 0.3f)
            continue;
        // A faint halo 6% taller than the column. It goes in first so that the gradient halves
        // drawn by the next loop lie over it.
        g.setColour (bandColour (smoothed[(size_t) i], mono, monoColour).withAlpha ((juce::uint8) 0x2e));
        g.fillRect (Rect ((float) i, centre - 1.06f * half, 1.0f, 2.12f * half));
    }

    for (int i = from; i < w; ++i)
    {
        const auto half = halfHeight (i);
        if (half < 0.3f)
            continue;
        const auto colour = bandColour (smoothed[(size_t) i], mono, monoColour);
        fillHalfColumn (g, (float) i, centre, centre - half, colour);
        fillHalfColumn (g, (float) i, centre, centre + half, colour);
    }
    return true;
}
