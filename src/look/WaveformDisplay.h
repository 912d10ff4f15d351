#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The waveform view of a deck: a scrolling, zoomable close-up around the
// playhead coloured by how each moment's energy divides between bass, mids and
// highs, with a whole-track overview strip; click to seek, drag along the strip
// to scrub, flick left for a spin-back. In radio mode it shows the station
// instead. It reads the deck's thumbnail and transport, which its owner lends
// it, and never calls the player.
class WaveformDisplay : public juce::Component,
                        public juce::ChangeListener,
                        public juce::Timer
{
public:
    // One block of 1024 samples: its peak and its energy fractions per band.
    struct BandPeak
    {
        float peak = 0.0f, low = 0.33f, mid = 0.33f, high = 0.33f;
    };

    // Where the deck's transport stands. The owner fills it from its player;
    // an empty one shows the waveform without a play position.
    struct Playhead
    {
        std::function<double()> position;
        std::function<bool()> playing;

        static Playhead of (juce::AudioTransportSource& transport)
        {
            return { [&transport] { return transport.getCurrentPosition(); },
                     [&transport] { return transport.isPlaying(); } };
        }
    };

    WaveformDisplay (juce::AudioThumbnail& thumbnail, Playhead playhead);
    ~WaveformDisplay() override;

    std::function<void (double)> onSeek;
    std::function<void()> onSwipeBack;
    std::function<void()> onSwipeBackEnd;

    // Radio view, written by the deck panel.
    bool radioMode = false;
    juce::String radioTitle;
    juce::String supportName;   // empty: "the Station"
    juce::String supportUrl;    // empty: defaultSupportUrl
    juce::String marqueeText;   // empty: built from radioTitle

    // The text the radio view's marquee runs.
    juce::String marqueeShown() const;

    // The page the support link opens when the station gives none; empty
    // leaves the link inert.
    static inline juce::String defaultSupportUrl;

    // Opens the support page; only web addresses ever reach it. Replaceable
    // so that nothing is launched where no browser should open.
    std::function<bool (const juce::String&)> openAddress;

    // Analyses a loaded file's bands on a background thread; a later call
    // supersedes the running one.
    void analyzeFile (const juce::File& file, juce::AudioFormatManager& formats);

    // The band analysis itself. keepGoing is asked before every block with the
    // block's index and the block count, and cancels when it returns false.
    // Nothing when the reader has no audio or the analysis was cancelled.
    using KeepGoing = std::function<bool (juce::int64 block, juce::int64 blockCount)>;
    static std::optional<std::vector<BandPeak>> analyseBands (juce::AudioFormatReader& reader,
                                                              const KeepGoing& keepGoing = {});

    // The colour of a block, in frequency colours or tinted from one colour.
    static juce::Colour bandColour (const BandPeak& bands, bool mono, juce::uint32 monoColour);

    // How long after a flick its end is reported, for a drag distance.
    static int swipeEndDelayMs (float dx) noexcept;

    // Track time under x: the whole track before the analysis, the view window after.
    double xToPosition (float x) const;

    bool isAnalysisReady() const noexcept { return analysisReady; }
    const std::vector<BandPeak>& getPeaks() const noexcept { return peaks; }
    int getPeaksPerSecond() const noexcept { return peaksPerSecond; }
    double getViewSeconds() const noexcept { return viewSeconds; }
    bool isBlinking() const noexcept { return blink; }
    juce::Rectangle<int> getLinkBounds() const noexcept { return linkBounds; }

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

private:
    struct Window
    {
        double start, end;
    };

    // What one paint shows: the timer compares the last one with the next and
    // repaints only the areas that differ.
    struct Frame
    {
        bool valid = false, analysed = false, warning = false, lit = false;
        int width = 0, height = 0, countdown = 0, picture = 0;
        juce::uint64 look = 0;
        double length = 0.0, position = 0.0, viewSeconds = 0.0;
        Window window { 0.0, 0.0 };
        float playheadX = 0.0f, stripX = 0.0f;
        juce::Rectangle<float> viewBox;

        bool operator== (const Frame&) const;
        bool operator!= (const Frame& other) const { return ! operator== (other); }
    };

    double trackLength() const;
    double playPosition() const;
    bool isRunning() const;
    Window viewWindow() const;
    Window windowAt (double position) const;
    double positionFor (const juce::MouseEvent&) const;
    void seek (double seconds);
    void installPeaks (std::vector<BandPeak> newPeaks, int newPeaksPerSecond);

    void paintRadio (juce::Graphics&, juce::Rectangle<int> view);
    void paintEmpty (juce::Graphics&);
    Frame makeFrame (double position, bool running);
    void repaintBetween (const Frame& shownBefore, const Frame& next);
    int updatePicture (Window);
    void forgetShown();
    juce::uint64 lookKey() const;
    const juce::Image& background (bool lit);
    void makeStripLayers (double length);
    void paintOverview (juce::Graphics&, const Frame&);
    void paintPlayhead (juce::Graphics&, float x, juce::Rectangle<int> view);
    // Draws the cached picture of the view window; with a shift, the picture
    // scrolled left by that many pixels keeps what it has and only the
    // columns that came in (and their neighbours) are drawn, when the lift of
    // quiet passages stays the same. False: the whole picture was drawn.
    bool drawColouredWaveform (int shiftPixels = 0);

    juce::AudioThumbnail& thumbnail;
    Playhead playhead;

    std::vector<BandPeak> peaks;
    int peaksPerSecond = 0;
    bool analysisReady = false;
    int analysisGeneration = 0;
    std::shared_ptr<std::atomic<bool>> analysisCancelled;

    juce::Image cacheImage;
    bool cachedMono = false;
    juce::uint32 cachedColour = 0;
    double cachedStart = -1.0, cachedEnd = -1.0;
    int cachedWidth = 0, cachedHeight = 0;
    std::vector<BandPeak> columns, smoothed;
    float cachedGain = -1.0f;
    int pictureVersion = 0;

    // The parts that stay put, drawn once: the field with its grid and frame
    // (plain and lit by the end warning), and the overview strip in its played
    // and unplayed tones.
    juce::Image plainBackground, litBackground, stripPlayed, stripUnplayed;
    juce::uint64 backgroundLook = 0, stripLook = 0;
    double stripLength = -1.0;
    int stripPeaks = -1;
    bool stripsValid = false;

    // The frame the timer last asked to be shown, and the frames of paints
    // since then that drew another (a whole-area paint draws the live state).
    Frame shown;
    std::vector<Frame> alsoPainted;

    double viewSeconds = 7.0;
    bool blink = false;
    int blinkCounter = 0;
    float dragStartX = 0.0f;
    bool swipeFired = false, dragMoved = false;

    juce::Rectangle<int> linkBounds;
    float marqueeOffset = 0.0f;
    juce::Image logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDisplay)
};
