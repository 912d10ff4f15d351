/*
 * Drives a WaveformDisplay without an audio device and checks its band analysis, mouse handling,
 * end-of-track warning and pixels. The WaveformTest fixture lends the display a thumbnail and a
 * transport; load() gives the transport a silent source, so a position and a running state exist
 * while no sound is made. Analysis finishes some time after it is asked for, so tests wait for
 * isAnalysisReady() before they rely on peaks or on the 7 s view window. Then they call the mouse
 * handlers and timerCallback() directly and read recorded callbacks or rendered images. Pixel
 * coordinates rest on the size of 600 x 120.
 */
#include "look/LookTestSupport.h"
#include "look/WaveformDisplay.h"
#include "platform/WebLink.h"
#include "support/Fixtures.h"

using vxm::test::LookTest;
using vxm::test::near;
using Bands = WaveformDisplay::BandPeak;

namespace
{
constexpr double fs = 44100.0;

using vxm::test::pump;

bool waitFor (const std::function<bool()>& done, int timeoutMs = 5000)
{
    // Counts the time asked of pump(), not the time that passed, so the default gives up after 500
    // rounds of 10 ms. The last call of done() catches a condition met during the final round.
    for (int waited = 0; waited < timeoutMs && ! done(); waited += 10)
        pump (10);
    return done();
}

// A silent source of a given length, so the transport has a position and a
// running state without any audio device.
class SilentSource : public juce::PositionableAudioSource
{
public:
    explicit SilentSource (juce::int64 length) : total (length) {}
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    // Does not advance `position`: the playhead stays where a test puts it even while the
    // transport is running.
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override { info.clearActiveBufferRegion(); }
    void setNextReadPosition (juce::int64 p) override { position = p; }
    juce::int64 getNextReadPosition() const override { return position; }
    juce::int64 getTotalLength() const override { return total; }
    bool isLooping() const override { return false; }

private:
    juce::int64 total, position = 0;
};

// A reader that claims a length and reads silence, remembering what was asked.
class ClaimedLengthReader : public juce::AudioFormatReader
{
public:
    explicit ClaimedLengthReader (juce::int64 length) : juce::AudioFormatReader (nullptr, "claimed")
    {
        lengthInSamples = length;
        sampleRate = 48000.0;
        numChannels = 1;
        bitsPerSample = 16;
        // The int buffers then hold float bits. Zero is 0.0f in that form too, so the integer fill
        // in readSamples() is silence.
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* dest, int numDest, int startOffset, juce::int64 start, int num) override
    {
        firstStarts.add (start);
        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr)
                std::fill (dest[c] + startOffset, dest[c] + startOffset + num, 0);
        return true;
    }

    juce::Array<juce::int64> firstStarts;
};

// Low, mid and high sines, one second each.
juce::AudioBuffer<float> threeBands()
{
    const int n = (int) fs;
    juce::AudioBuffer<float> buffer (1, 3 * n);
    const double freqs[] { 60.0, 1000.0, 8000.0 };
    for (int part = 0; part < 3; ++part)
    {
        auto sine = vxm::test::makeSine (freqs[part], fs, n, 0.5f, 1);
        buffer.copyFrom (0, part * n, sine, 0, 0, n);
    }
    return buffer;
}

// Returns 0 for red, 1 for green and 2 for blue, the colours of low, mid and high. Both
// comparisons are strict, so a tie for the highest value, as in grey or black, also ends at 2.
int dominantChannel (juce::Colour c)
{
    if (c.getRed() > c.getGreen() && c.getRed() > c.getBlue()) return 0;
    if (c.getGreen() > c.getRed() && c.getGreen() > c.getBlue()) return 1;
    return 2;
}

juce::MouseEvent mouseAt (juce::Component& c, float x, float y)
{
    const auto now = juce::Time::getCurrentTime();
    // The press position is set to the event's own position, so the drag distance carried by the
    // event is zero. A drag exists here only as the difference between successive events.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, { x, y },
                             now, 1, false);
}

juce::MouseWheelDetails wheel (float dy)
{
    return { 0.0f, dy, false, false, false };
}
} // namespace

// A deck's display with its own thumbnail and transport, as a deck panel lends them.
class WaveformTest : public LookTest
{
protected:
    WaveformTest()
    {
        formats.registerBasicFormats();
        display = std::make_unique<WaveformDisplay> (thumbnail, WaveformDisplay::Playhead::of (transport));
        display->setSize (600, 120);
        display->onSeek = [this] (double t) { seeks.push_back (t); };
        // Replaces the opening of addresses: a link press is recorded and reported as done, and no
        // browser starts.
        display->openAddress = [this] (const juce::String& url) { opened.add (url); return true; };
    }

    ~WaveformTest() override
    {
        // The display reads the thumbnail and the transport, so it goes while both are still set
        // up. The transport then lets go of `source`, which the fixture owns.
        display.reset();
        transport.setSource (nullptr);
        transport.releaseResources();
    }

    // A track of the given length; the thumbnail gets the audio when given.
    void load (double seconds, const juce::AudioBuffer<float>* audio = nullptr)
    {
        const auto samples = (juce::int64) (seconds * fs);
        thumbnail.reset (1, fs, samples);
        if (audio != nullptr)
            thumbnail.addBlock (0, *audio, 0, audio->getNumSamples());
        source = std::make_unique<SilentSource> (samples);
        transport.setSource (source.get(), 0, nullptr, fs);
        // Needed before a test sets a position: an unprepared transport has no sample rate and
        // ignores setPosition().
        transport.prepareToPlay (512, fs);
    }

    // The transport's own stop waits for an audio callback that never comes here.
    void halt (double position)
    {
        // Attaching the source again clears the running state at once. The position is set
        // afterwards, on the newly attached source.
        transport.setSource (source.get(), 0, nullptr, fs);
        transport.setPosition (position);
    }

    juce::File writeFile (const juce::String& name, const juce::AudioBuffer<float>& audio)
    {
        auto file = temp.file (name);
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this method must
        // return the file.
        EXPECT_TRUE (vxm::test::writeAudioFile (file, audio, fs, 16));
        return file;
    }

    // Analyses a short file, so clicks map over the view window.
    void makeAnalysisReady()
    {
        // A tenth of a second of sound with no relation to the loaded track: it makes the display
        // ready, while the transport's length and position stay those of the track.
        display->analyzeFile (writeFile ("short.wav", vxm::test::makeSine (440.0, fs, 4410, 0.5f, 1)), formats);
        ASSERT_TRUE (waitFor ([this] { return display->isAnalysisReady(); }));
    }

    juce::Image render (const juce::String& name = {})
    {
        auto image = display->createComponentSnapshot (display->getLocalBounds());
        if (name.isNotEmpty())
            vxm::test::saveImage (image, "waveform-" + name);
        return image;
    }

    void click (float x, float y, float releaseX)
    {
        display->mouseDown (mouseAt (*display, x, y));
        if (releaseX != x)
            display->mouseDrag (mouseAt (*display, releaseX, y));
        display->mouseUp (mouseAt (*display, releaseX, y));
    }

    // Declared first and so destroyed last: the files outlast the display that may still be
    // analysing them.
    vxm::test::TempFolder temp;
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache cache { 4 };
    juce::AudioThumbnail thumbnail { 512, formats, cache };
    std::unique_ptr<SilentSource> source;
    juce::AudioTransportSource transport;
    std::unique_ptr<WaveformDisplay> display;
    // Times the display asked for. Nothing passes them on to the transport, so a seek leaves the
    // playhead where it was.
    std::vector<double> seeks;
    juce::StringArray opened;
};

//==============================================================================
// Band analysis

using WaveformBands = WaveformTest;

TEST_F (WaveformBands, LowMidHighSinesAreColouredBassMidsHighs)
{
    const auto audio = threeBands();
    load (3.0, &audio);
    display->analyzeFile (writeFile ("bands.wav", audio), formats);
    ASSERT_TRUE (waitFor ([this] { return display->isAnalysisReady(); }));

    const auto& peaks = display->getPeaks();
    // 132300 samples in blocks of 1024 come to 129.2, rounded up to 130. At 44100 / 1024 = 43.07
    // blocks a second, the whole number is 43.
    EXPECT_EQ (peaks.size(), (size_t) ((3 * 44100 + 1023) / 1024));
    EXPECT_EQ (display->getPeaksPerSecond(), 43);

    for (int part = 0; part < 3; ++part)
    {
        // Blocks 21, 64 and 107, near the middle of each second and so well away from the changes
        // of tone.
        const auto& p = peaks[(size_t) (43 * part + 21)];
        const float fractions[] { p.low, p.mid, p.high };
        EXPECT_GT (fractions[part], 0.6f) << part;
        EXPECT_EQ (fractions[part], juce::jmax (p.low, p.mid, p.high)) << part;
        EXPECT_NEAR (p.low + p.mid + p.high, 1.0f, 1.0e-4f);
        EXPECT_NEAR (p.peak, 0.5f, 0.01f);
        EXPECT_EQ (dominantChannel (WaveformDisplay::bandColour (p, false, 0)), part) << part;
    }

    // On screen, in the overview strip and the close-up (7 s window over a 3 s track).
    const auto image = render ("three-bands");
    // Row 104, inside the overview strip. The points below are the middle of each sine: x 102, 300
    // and 497 in the strip, and x 46, 130 and 215 in the close-up, whose window starts at 0
    // because the transport has not moved.
    const int stripY = image.getHeight() - 30 + 14;
    const int n = image.getWidth() - 8;
    const auto view = juce::Rectangle<int> (4, 6, image.getWidth() - 8, image.getHeight() - 44);
    for (int part = 0; part < 3; ++part)
    {
        const auto stripX = 4 + (int) ((part + 0.5) / 3.0 * n);
        EXPECT_EQ (dominantChannel (image.getPixelAt (stripX, stripY)), part) << "strip " << part;
        const auto closeX = view.getX() + (int) ((part + 0.5) / 7.0 * view.getWidth());
        EXPECT_EQ (dominantChannel (image.getPixelAt (closeX, view.getCentreY() - 5)), part) << "close-up " << part;
    }
}

TEST_F (WaveformBands, ColoursAndTheSingleColourMode)
{
    struct Case { Bands bands; int dominant; };
    const Case cases[] {
        { { 0.5f, 1.0f, 0.0f, 0.0f }, 0 }, { { 0.5f, 0.0f, 1.0f, 0.0f }, 1 }, { { 0.5f, 0.0f, 0.0f, 1.0f }, 2 } };
    for (const auto& c : cases)
        EXPECT_EQ (dominantChannel (WaveformDisplay::bandColour (c.bands, false, 0)), c.dominant);

    // One colour keeps its hue, brighter for brighter bands.

    const juce::Colour amber (0xffe08040);
    const auto dark = WaveformDisplay::bandColour ({ 0.5f, 1.0f, 0.0f, 0.0f }, true, amber.getARGB());
    const auto bright = WaveformDisplay::bandColour ({ 0.5f, 0.0f, 1.0f, 0.0f }, true, amber.getARGB());
    EXPECT_NEAR (dark.getHue(), amber.getHue(), 0.01f);
    EXPECT_NEAR (bright.getHue(), amber.getHue(), 0.01f);
    // Both blocks have the same peak of 0.5, so the difference in brightness comes from the bands
    // alone. The given colour is the upper limit, with 0.01 left for rounding.
    EXPECT_LT (dark.getBrightness(), bright.getBrightness());
    EXPECT_LE (bright.getBrightness(), amber.getBrightness() + 0.01f);
}

TEST_F (WaveformBands, LengthsPast32BitsAreNotTruncated)
{
    // A 32-bit length would turn these into 3000 samples and a negative count.
    const juce::int64 lengths[] { (juce::int64 (1) << 32) + 3000, (juce::int64 (1) << 31) + 5 };
    for (const auto length : lengths)
    {
        ClaimedLengthReader reader (length);
        juce::int64 seenCount = -1, seenBlocks = 0;
        // Asked before a block is read. It agrees to blocks 0 and 1 and refuses block 2, so three
        // calls go with two reads, and the huge claimed length is not read through.
        const auto result = WaveformDisplay::analyseBands (reader, [&] (juce::int64 block, juce::int64 count)
        {
            seenCount = count;
            seenBlocks = block + 1;
            return block < 2;
        });

        EXPECT_FALSE (result.has_value()) << "cancelled";
        EXPECT_EQ (seenCount, (length + 1023) / 1024);
        EXPECT_EQ (seenBlocks, 3);
        ASSERT_EQ (reader.firstStarts.size(), 2);
        EXPECT_EQ (reader.firstStarts[1], 1024);
    }
}

TEST_F (WaveformBands, ReplacedUnreadableAndEmptyFilesBringNoStalePeaks)
{
    load (10.0);
    const auto longFile = writeFile ("long.wav", vxm::test::makeSine (100.0, fs, (int) (3 * fs), 0.5f, 1));
    const auto shortFile = writeFile ("short.wav", vxm::test::makeSine (100.0, fs, 22050, 0.5f, 1));

    // The second request supersedes the first.
    display->analyzeFile (longFile, formats);
    display->analyzeFile (shortFile, formats);
    ASSERT_TRUE (waitFor ([this] { return display->isAnalysisReady(); }));
    // Gives a late result of the first request time to arrive. The long file would bring 130
    // peaks; the short one has 22 (22050 samples in blocks of 1024, rounded up).
    pump (300);
    EXPECT_EQ (display->getPeaks().size(), (size_t) 22);

    const auto text = temp.file ("notes.wav");
    text.replaceWithText ("not audio");
    const auto empty = writeFile ("empty.wav", juce::AudioBuffer<float> (1, 0));
    // A text under an audio name, a file without samples and one that does not exist. With no
    // ready state to wait for, a fixed pump takes the place of waitFor(). The peaks of short.wav
    // must be gone from the first file on.
    for (const auto& file : { text, empty, temp.file ("missing.wav") })
    {
        display->analyzeFile (file, formats);
        pump (300);
        EXPECT_FALSE (display->isAnalysisReady()) << file.getFileName();
        EXPECT_TRUE (display->getPeaks().empty()) << file.getFileName();
    }

    // A display gone before its analysis finishes receives nothing.
    display->analyzeFile (longFile, formats);
    display.reset();
    pump (300);
}

//==============================================================================
// Mouse

using WaveformMouse = WaveformTest;

TEST_F (WaveformMouse, ClicksAndStripDragsSeekToTheTimeUnderTheMouse)
{
    load (60.0);
    transport.setPosition (30.0);

    // Before the analysis the whole track lies across the display.
    click (150.0f, 40.0f, 150.0f);
    ASSERT_EQ (seeks.size(), 1u);
    EXPECT_NEAR (seeks.back(), 15.0, 1.0e-9);

    makeAnalysisReady();

    // Now the 7 s view window around the playhead: 26.5 .. 33.5 s.
    struct Case { float down, up; bool seeks; double expected; };
    // The release point decides, not the press: 146 / 600 of 7 s past 26.5 s is about 28.2 s. A
    // movement of 6 px no longer counts as a click and seeks nowhere.
    const Case cases[] {
        { 150.0f, 150.0f, true, 26.5 + 0.25 * 7.0 },
        { 150.0f, 146.0f, true, 26.5 + 146.0 / 600.0 * 7.0 },   // a 4 px drag is still a click
        { 150.0f, 156.0f, false, 0.0 } };
    for (const auto& c : cases)
    {
        seeks.clear();
        click (c.down, 40.0f, c.up);
        ASSERT_EQ (seeks.size(), c.seeks ? 1u : 0u) << c.up;
        if (c.seeks)
            EXPECT_NEAR (seeks.back(), c.expected, 1.0e-9);
    }

    // Dragging along the strip scrubs over the whole track.
    seeks.clear();
    // The strip runs from x 4 over 592 px, so x 304 means 300 / 592 of 60 s, about 30.4 s; x 900
    // lies past the end and gives 60 s. Neither the press nor the release adds a seek.
    display->mouseDown (mouseAt (*display, 100.0f, 110.0f));
    display->mouseDrag (mouseAt (*display, 304.0f, 110.0f));
    display->mouseDrag (mouseAt (*display, 900.0f, 110.0f));
    display->mouseUp (mouseAt (*display, 900.0f, 110.0f));
    ASSERT_EQ (seeks.size(), 2u);
    EXPECT_NEAR (seeks[0], 300.0 / 592.0 * 60.0, 1.0e-9);
    EXPECT_DOUBLE_EQ (seeks[1], 60.0);

    // At the ends the window stops at the track's edges.
    transport.setPosition (1.0);
    // Centred on 1 s, the window would start at -2.5 s. It is held at 0 to 7 s, whose middle is
    // 3.5 s; near the end it is held at 53 to 60 s.
    EXPECT_DOUBLE_EQ (display->xToPosition (300.0f), 3.5);
    transport.setPosition (59.0);
    EXPECT_DOUBLE_EQ (display->xToPosition (300.0f), 56.5);
    EXPECT_DOUBLE_EQ (display->xToPosition (650.0f), 60.0);
}

TEST_F (WaveformMouse, NothingLoadedNothingHappens)
{
    int swipes = 0;
    display->onSwipeBack = [&] { ++swipes; };
    click (100.0f, 40.0f, 100.0f);
    click (300.0f, 40.0f, 100.0f);
    EXPECT_TRUE (seeks.empty());
    EXPECT_EQ (swipes, 0);
}

TEST_F (WaveformMouse, SwipeBackEndsAfterADelaySetByTheFlick)
{
    struct Case { float dx; int ms; };
    // These values fit 8 ms per pixel, held between 400 and 2000 ms: 13 px would give 104 and
    // becomes 400, 300 px would give 2400 and becomes 2000.
    const Case cases[] { { -100.0f, 800 }, { -13.0f, 400 }, { -300.0f, 2000 }, { -60.0f, 480 } };
    for (const auto& c : cases)
        EXPECT_EQ (WaveformDisplay::swipeEndDelayMs (c.dx), c.ms) << c.dx;

    load (60.0);
    int starts = 0, ends = 0;
    display->onSwipeBack = [&] { ++starts; };
    display->onSwipeBackEnd = [&] { ++ends; };

    // A flick whose first drag report is already 100 px.
    display->mouseDown (mouseAt (*display, 400.0f, 40.0f));
    display->mouseDrag (mouseAt (*display, 300.0f, 40.0f));
    EXPECT_EQ (starts, 1);
    display->mouseDrag (mouseAt (*display, 200.0f, 40.0f));
    display->mouseUp (mouseAt (*display, 200.0f, 40.0f));
    // Taken after the release, so the measured time can fall slightly short of the real one. The
    // limit of 790 ms below leaves room for that under the 800 ms of a 100 px flick.
    const auto released = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (starts, 1) << "once per press";
    EXPECT_TRUE (seeks.empty()) << "a swipe never seeks";

    pump (700);
    // A loaded machine may pump past the delay; only an early end is wrong.
    if (juce::Time::getMillisecondCounterHiRes() - released < 790.0)
        EXPECT_EQ (ends, 0);
    waitFor ([&] { return ends > 0; }, 2000);
    EXPECT_EQ (ends, 1);

    // In the strip's zone a leftward drag scrubs instead.
    display->mouseDown (mouseAt (*display, 400.0f, 110.0f));
    display->mouseDrag (mouseAt (*display, 300.0f, 110.0f));
    EXPECT_EQ (starts, 1);
    ASSERT_EQ (seeks.size(), 1u);
    EXPECT_DOUBLE_EQ (seeks[0], 30.0);

    // A display destroyed during the gesture is not called back.
    display->mouseDown (mouseAt (*display, 400.0f, 40.0f));
    display->mouseDrag (mouseAt (*display, 380.0f, 40.0f));
    EXPECT_EQ (starts, 2);
    display.reset();
    // Longer than the 400 ms that a 20 px swipe waits, so an end callback left pending would have
    // had time to run.
    pump (600);
    EXPECT_EQ (ends, 1);
}

TEST_F (WaveformMouse, WheelZoomsBetweenTwoAndSixtySeconds)
{
    EXPECT_DOUBLE_EQ (display->getViewSeconds(), 7.0);
    // Each notch up multiplies the view by 0.8: 7 becomes 5.6, then 4.48. The sixth step would
    // give about 1.84 and stops at 2, where the seventh stays.
    const double zoomIn[] { 5.6, 4.48, 3.584, 2.8672, 2.29376, 2.0, 2.0 };
    for (const auto expected : zoomIn)
    {
        display->mouseWheelMove (mouseAt (*display, 10.0f, 10.0f), wheel (0.1f));
        EXPECT_NEAR (display->getViewSeconds(), expected, 1.0e-9);
    }

    for (int i = 0; i < 30; ++i)
        display->mouseWheelMove (mouseAt (*display, 10.0f, 10.0f), wheel (-0.1f));
    EXPECT_DOUBLE_EQ (display->getViewSeconds(), 60.0);
}

//==============================================================================
// End-of-track warning

using WaveformEndWarning = WaveformTest;

TEST_F (WaveformEndWarning, FlashesAndCountsDownInTheLast25Seconds)
{
    load (60.0);
    makeAnalysisReady();
    display->stopTimer();

    // Counts pixels close to the warning red where the countdown stands. The area ends before x
    // 596 and so keeps clear of the red frame at the display's edge.
    auto redInCorner = [this]
    {
        const auto image = render();
        int n = 0;
        for (int y = 40; y < 80; ++y)
            for (int x = 560; x < 596; ++x)
                n += near (image.getPixelAt (x, y), juce::Colour (vxm::look::palette.red), 60) ? 1 : 0;
        return n;
    };

    struct Case { double position; bool run; bool warning; };
    // The track is 60 s long, so 50.5 s leaves 9.5 s. The other cases lack a condition: not
    // running, 30 s left, or nothing left at all.
    const Case cases[] { { 50.5, true, true }, { 50.5, false, false }, { 30.0, true, false }, { 60.0, true, false } };
    for (const auto& c : cases)
    {
        halt (c.position);
        if (c.run)
            transport.start();

        bool states[10];
        for (auto& s : states)
        {
            display->timerCallback();
            s = display->isBlinking();
        }
        // Toggles on every fifth tick: 80 ms on, 80 ms off.
        EXPECT_EQ (states[3], false) << c.position;
        EXPECT_EQ (states[4], c.warning) << c.position;
        EXPECT_EQ (states[8], c.warning) << c.position;
        EXPECT_EQ (states[9], false) << c.position;

        // Drawn after the tenth tick, when the blink is off: the countdown stays visible through
        // the dark half of the cycle.
        EXPECT_EQ (redInCorner() > 5, c.warning) << c.position << " countdown";
    }

    halt (50.5);
    transport.start();
    for (int i = 0; i < 5; ++i)
        display->timerCallback();
    const auto image = render ("end-warning");
    EXPECT_GT (image.getPixelAt (1, 60).getRed(), 150) << "red frame while lit";
}

//==============================================================================
// Views

using WaveformViews = WaveformTest;

TEST_F (WaveformViews, EmptyAndWholeTrackViews)
{
    HalvaneLookAndFeel::setTheme (1);
    const auto empty = render ("empty");
    const auto hint = juce::Colour (vxm::look::palette.textdim).brighter (0.4f);
    int hintPixels = 0;
    for (int y = 78; y < 120; ++y)
        for (int x = 0; x < 600; ++x)
            hintPixels += near (empty.getPixelAt (x, y), hint, 40) ? 1 : 0;
    EXPECT_GT (hintPixels, 20) << "\"Drop an audio file or click Load\"";

    // Loaded but not analysed: the thumbnail in two tones either side of the playhead.
    auto audio = vxm::test::makeSine (50.0, fs, (int) (10 * fs), 0.9f, 1);
    load (10.0, &audio);
    // Puts the playhead at x 300. The two ranges compared below stay about 50 px away from it, so
    // its line does not count in either.
    transport.setPosition (5.0);
    const auto whole = render ("whole-track");
    const auto view = juce::Rectangle<int> (4, 6, 592, 120 - 44);
    auto brightest = [&] (int x0, int x1)
    {
        int best = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = view.getY(); y < view.getBottom(); ++y)
                best = juce::jmax (best, (int) (whole.getPixelAt (x, y).getBrightness() * 255.0f));
        return best;
    };
    EXPECT_LT (brightest (40, 250), brightest (350, 560)) << "the played part is darker";
}

TEST_F (WaveformViews, RadioViewAndItsSupportLink)
{
    display->radioMode = true;
    display->radioTitle = "Dub Station";
    display->supportName = "Dub FM";
    const auto image = render ("radio");

    const auto view = juce::Rectangle<int> (4, 6, 592, 120 - 44);
    EXPECT_EQ (image.getPixelAt (view.getRight() - 50, view.getY() + 6), juce::Colour (0xffdd2222)) << "LIVE badge";
    EXPECT_EQ (display->getLinkBounds(), juce::Rectangle<int> (600 - 232, 120 - 38, 220, 28));

    // The marquee scrolls with the timer.
    const auto band = image.getClippedImage ({ 40, 6, 500, 32 });
    for (int i = 0; i < 20; ++i)
        display->timerCallback();
    const auto moved = render().getClippedImage ({ 40, 6, 500, 32 });
    bool differs = false;
    for (int y = 0; y < 32 && ! differs; ++y)
        for (int x = 0; x < 500 && ! differs; ++x)
            differs = band.getPixelAt (x, y) != moved.getPixelAt (x, y);
    EXPECT_TRUE (differs);

    // Only web addresses are opened, and only from inside the link.
    struct Case { const char* url; bool opens; };
    // The scheme may be in capitals, and query characters such as &, ; and % pass. Addresses with
    // brackets, backquotes, $ or spaces are refused, as is a scheme with nothing after it.
    const Case cases[] {
        { "https://dubfm.example/support", true },
        { "HTTP://dubfm.example", true },
        { "https://dubfm.example/give?ref=deck1&amount=5;x=%20", true },
        { "https://dubfm.example/a(b)", false },
        { "https://dubfm.example/`id`", false },
        { "", false },   // no default page configured
        { "file:///etc/passwd", false },
        { "/usr/bin/xterm", false },
        { "javascript:alert(1)", false },
        { "https://dubfm.example/$(touch /tmp/owned)", false },
        { "https://dubfm.example/a b", false },
        { "https://", false } };
    const auto inLink = display->getLinkBounds().getCentre().toFloat();
    for (const auto& c : cases)
    {
        opened.clear();
        display->supportUrl = c.url;
        display->mouseDown (mouseAt (*display, inLink.x, inLink.y));
        EXPECT_EQ (opened.size(), c.opens ? 1 : 0) << c.url;
        EXPECT_EQ (vxm::platform::isWebAddress (c.url), c.opens) << c.url;
    }

    opened.clear();
    display->supportUrl = "https://dubfm.example/support";
    display->mouseDown (mouseAt (*display, 50.0f, 50.0f));
    EXPECT_TRUE (opened.isEmpty());
    EXPECT_FALSE (vxm::platform::openWebAddress ("file:///etc/passwd"));
}

// Playing scrolls the picture; the part kept from the last drawing and the
// columns drawn for it must show what a display drawing the view afresh shows.
TEST_F (WaveformViews, ScrolledPictureMatchesAFreshDrawing)
{
    HalvaneLookAndFeel::setTheme (0);
    makeAnalysisReady();
    // Bursts of one height, so the lift of quiet passages stays the same as it scrolls.
    juce::AudioBuffer<float> audio (1, (int) (30 * fs));
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const bool burst = (i / 3000) % 4 == 0;
        // The sign flips with each sample, so a thumbnail column reaches both up and down. Bursts
        // of 0.8 come back every 12000 samples, and a 7 s window of 308700 samples holds many of
        // them.
        audio.setSample (0, i, (i % 2 == 0 ? 1.0f : -1.0f) * (burst ? 0.8f : 0.2f + 0.1f * (float) ((i / 700) % 3)));
    }
    load (30.0, &audio);

    WaveformDisplay fresh (thumbnail, WaveformDisplay::Playhead::of (transport));
    fresh.setSize (600, 120);
    fresh.analyzeFile (writeFile ("fresh.wav", vxm::test::makeSine (440.0, fs, 4410, 0.5f, 1)), formats);
    ASSERT_TRUE (waitFor ([&] { return fresh.isAnalysisReady(); }));

    // Time covered by one column of the 592 px view, about 11.8 ms. The steps move the playhead by
    // whole columns, 27 in total, which keeps it between 3.5 and 26.5 s, where the window follows
    // it.
    const double pixel = 7.0 / 592.0;
    double position = 10.0;
    transport.setPosition (position);
    render();
    for (int step : { 5, 2, 17, 3 })
    {
        position += step * pixel;
        transport.setPosition (position);
        const auto scrolled = render();
        const auto drawn = fresh.createComponentSnapshot (fresh.getLocalBounds());
        int differing = 0;
        for (int y = 0; y < scrolled.getHeight(); ++y)
            for (int x = 0; x < scrolled.getWidth(); ++x)
                differing += near (scrolled.getPixelAt (x, y), drawn.getPixelAt (x, y), 3) ? 0 : 1;
        EXPECT_LE (differing, 2 * scrolled.getHeight()) << "after a scroll of " << step << " px";
    }
}

//==============================================================================
// Repaints while playing

namespace
{
// Stands in for the window: keeps what was painted and paints again only the
// areas the display asks for, as the screen does between ticks.
class Screen : public juce::CachedComponentImage
{
public:
    explicit Screen (juce::Component& c) : owner (c) {}

    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override { return invalidate (owner.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        // Clipped to the component, and merged by the list, so overlapping requests are not
        // counted twice in flush().
        dirty.add (area.getIntersection (owner.getLocalBounds()));
        return true;
    }
    void releaseResources() override {}

    // Paints what was asked for since the last call; the area it covered.
    int flush()
    {
        // The first call has nothing on screen yet, so it paints the whole component whatever was
        // asked for.
        if (! image.isValid())
        {
            image = juce::Image (juce::Image::ARGB, owner.getWidth(), owner.getHeight(), true);
            dirty.add (owner.getLocalBounds());
        }
        int area = 0;
        for (const auto& r : dirty)
            area += r.getWidth() * r.getHeight();
        if (! dirty.isEmpty())
        {
            juce::Graphics g (image);
            // The clip leaves pixels outside the requested areas as they were. That is what
            // exposes a change the display did not ask to have repainted.
            g.reduceClipRegion (dirty);
            owner.paintEntireComponent (g, false);
        }
        dirty.clear();
        return area;
    }

    juce::Image image;

private:
    juce::Component& owner;
    juce::RectangleList<int> dirty;
};
} // namespace

// Plays a track through the display's ticks; after each, what the partial
// repaints left on screen must be what a paint of the whole display shows.
// (Two levels apart at most: the renderer blends a clipped image's first
// pixel one level differently; a stale playhead, picture or marker is far more.)
TEST_F (WaveformViews, PartialRepaintsLeaveWhatAWholePaintShows)
{
    HalvaneLookAndFeel::setTheme (0);
    // Loud and quiet stretches, so every scrolled pixel shows.
    juce::AudioBuffer<float> audio (1, (int) (40 * fs));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, (i % 2 == 0 ? 1.0f : -1.0f) * (0.15f + 0.2f * (float) ((i / 5000) % 4)));
    load (40.0, &audio);

    // The Playhead reads these two variables through the lambdas, so a test step changes them
    // directly and no transport is involved. They are declared before `shown` and so outlive it.
    double position = 0.0;
    bool playing = false;
    WaveformDisplay shown (thumbnail, { [&] { return position; }, [&] { return playing; } });
    shown.setSize (600, 120);
    // A hidden component drops its repaint requests, and the screen would hear of none.
    shown.setVisible (true);
    shown.analyzeFile (writeFile ("track.wav", audio), formats);
    ASSERT_TRUE (waitFor ([&] { return shown.isAnalysisReady(); }));
    shown.stopTimer();

    // The display owns its screen.
    auto& screen = *new Screen (shown);
    shown.setCachedComponentImage (&screen);
    const auto whole = 600 * 120;
    int saved = 0;

    // One tick of the timer and the screen's repaint after it; the area repainted.
    auto tick = [&] (const juce::String& when)
    {
        // The tick asks for areas, then flush() paints them. The snapshot paints the component
        // directly, past its cached image, and so serves as the reference.
        shown.timerCallback();
        const auto area = screen.flush();
        const auto fresh = shown.createComponentSnapshot (shown.getLocalBounds());
        juce::Rectangle<int> stale;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 600; ++x)
                if (! near (screen.image.getPixelAt (x, y), fresh.getPixelAt (x, y), 2))
                    stale = stale.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                            : stale.getUnion ({ x, y, 1, 1 });
        EXPECT_TRUE (stale.isEmpty()) << when << " at " << position << " s: stale pixels in " << stale.toString();
        if (! stale.isEmpty() && saved++ == 0)
        {
            vxm::test::saveImage (screen.image, "waveform-stale-screen");
            vxm::test::saveImage (fresh, "waveform-stale-fresh");
        }
        return area;
    };
    // Plays from one time to another, tick by tick; the largest area a tick repainted.
    auto play = [&] (const juce::String& what, double from, double to)
    {
        int largest = 0;
        position = from;
        for (; position < to; position += 0.016)
            largest = juce::jmax (largest, tick (what));
        return largest;
    };

    tick ("stopped at the start");
    // The first tick painted the whole screen, so with nothing changed a second must ask for no
    // area at all.
    EXPECT_EQ (tick ("stopped, nothing changed"), 0);

    playing = true;
    // The window stands at 0 to 7 s until the playhead passes its middle at 3.5 s. Until then the
    // picture stays put, so even the largest repaint must stay under a quarter of the display.
    EXPECT_LT (play ("playhead crossing a still view", 0.0, 3.3), whole / 4);
    play ("view starting to scroll", 3.3, 4.2);
    EXPECT_LT (play ("scrolling", 4.2, 6.0), whole);
    play ("sought back into the still view", 1.0, 1.6);
    play ("sought into the scrolling view", 12.0, 12.6);
    // The warning begins at 15 s, 25 s before the end of the 40 s track, so this stretch crosses
    // its start.
    play ("end warning and its countdown", 14.8, 16.2);
    play ("looped back across the scroll start", 3.1, 4.0);

    HalvaneLookAndFeel::setTheme (1);
    play ("after a theme change", 4.0, 4.2);

    position = 0.0;
    playing = false;
    tick ("cue jump and stop");
    playing = true;
    // The window stops at 33 to 40 s once the playhead passes 36.5 s. The run goes on past the end
    // of the track, towards 40.2 s.
    play ("scroll stopping at the end", 36.0, 40.2);
    playing = false;
    position = 20.0;
    tick ("stopped in the middle");
}
