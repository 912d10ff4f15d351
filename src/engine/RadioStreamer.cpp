#include "engine/RadioStreamer.h"

#include "dsp/Interpolation.h"

#include "platform/RadioLibrary.h"

namespace
{
const juce::String connectingText ("Connecting...");
const juce::String bufferingText ("Buffering...");
const juce::String retryingText ("Retrying...");

constexpr int framesPerRead = 4096;
constexpr int readsPerTitlePoll = 200;
} // namespace

//==============================================================================
void RadioStreamer::Resampler::reset() noexcept
{
    std::fill (std::begin (historyL), std::end (historyL), 0.0f);
    std::fill (std::begin (historyR), std::end (historyR), 0.0f);
    position = 0.0;
    primed = 0;
}

int RadioStreamer::Resampler::process (const float* input, int frames, int chans, double step,
                                       Frame* out, int outMax) noexcept
{
    auto cubic = [] (const float* y, float t) noexcept { return vxm::catmullRom (y[0], y[1], y[2], y[3], t); };

    int made = 0;
    for (int i = 0; i < frames; ++i)
    {
        const float* f = input + (size_t) i * (size_t) chans;
        const float l = f[0];
        const float r = chans > 1 ? f[1] : f[0];

        historyL[0] = historyL[1]; historyL[1] = historyL[2]; historyL[2] = historyL[3]; historyL[3] = l;
        historyR[0] = historyR[1]; historyR[1] = historyR[2]; historyR[2] = historyR[3]; historyR[3] = r;

        if (primed < 3)
        {
            ++primed;
            continue;
        }

        while (position < 1.0 && made < outMax)
        {
            const auto t = (float) position;
            out[made++] = { cubic (historyL, t), cubic (historyR, t) };
            position += step;
        }
        position -= 1.0;
    }
    return made;
}

//==============================================================================
RadioStreamer::RadioStreamer() : juce::Thread ("RadioStream") {}

RadioStreamer::~RadioStreamer()
{
    // Every wait of the thread is abortable, so this returns promptly.
    while (! stopStreaming (5000))
    {
    }
}

void RadioStreamer::setStation (const juce::String& url, const juce::String& page, const juce::String& name)
{
    const juce::ScopedLock hold (lock);
    streamUrl = url;
    pageUrl = page;
    stationName = name;
}

void RadioStreamer::prepare (double outputSampleRate)
{
    sampleRate.store (outputSampleRate);
    if (! libraryReady.load())
        libraryReady.store (vxm::radio::initialise());
}

void RadioStreamer::clearState()
{
    connected.store (false);
    failed.store (false);
    audioStarted.store (false);
    silenceSeconds.store (0.0f);
    ring.discardWritten();
}

void RadioStreamer::startStreaming()
{
    if (isThreadRunning())
        return;
    stopRequested.store (false);
    clearState();
    startThread (juce::Thread::Priority::normal);
}

bool RadioStreamer::stopStreaming (int timeoutMs)
{
    stopRequested.store (true);
    signalThreadShouldExit();
    notify();
    return waitForThreadToExit (timeoutMs);
}

juce::String RadioStreamer::getStatusText() const
{
    const juce::ScopedLock hold (lock);
    return statusText;
}

bool RadioStreamer::shouldStop() const
{
    return stopRequested.load() || threadShouldExit();
}

void RadioStreamer::setStatus (const juce::String& text)
{
    const juce::ScopedLock hold (lock);
    statusText = text;
}

void RadioStreamer::showNameIfStatusIs (const juce::String& a, const juce::String& b)
{
    const juce::ScopedLock hold (lock);
    if (statusText == a || (b.isNotEmpty() && statusText == b))
        statusText = icyName.isNotEmpty() ? icyName : stationName;
}

juce::String RadioStreamer::fromBytes (const std::string& bytes)
{
    std::vector<juce::juce_wchar> chars;
    chars.reserve (bytes.size() + 1);
    for (const char c : bytes)
    {
        if (c == 0)
            break;
        chars.push_back ((juce::juce_wchar) (unsigned char) c);
    }
    chars.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (chars.data()));
}

void RadioStreamer::parseStreamTitle (const juce::String& metadata)
{
    static const juce::String marker ("StreamTitle='");
    const int at = metadata.indexOf (marker);
    if (at < 0)
        return;

    const int start = at + marker.length();
    const int end = metadata.indexOf (start, "';");
    if (end <= start)
        return;

    const auto title = metadata.substring (start, end).trim();
    if (title.isNotEmpty())
        setStatus (title);
}

void RadioStreamer::parseHeaderTags (const std::vector<std::string>& lines)
{
    for (const auto& line : lines)
    {
        const auto text = fromBytes (line);
        if (text.length() >= 9 && text.substring (0, 9).equalsIgnoreCase ("icy-name:"))
        {
            const juce::ScopedLock hold (lock);
            icyName = text.substring (9).trim();
        }
    }
}

//==============================================================================
void RadioStreamer::run()
{
    while (! shouldStop())
    {
        if (! libraryReady.load())
        {
            wait (500);
            continue;
        }

        connected.store (false);
        audioStarted.store (false);
        ring.discardWritten();
        setStatus (connectingText);

        juce::String url;
        {
            const juce::ScopedLock hold (lock);
            url = streamUrl;
        }

        const vxm::radio::Settings settings { connectTimeoutMs, readTimeoutMs };
        auto error = vxm::radio::Error::none;
        auto stream = vxm::radio::Stream::open (url.toStdString(), settings, [this] { return shouldStop(); }, error);

        if (stream == nullptr)
        {
            if (shouldStop())
                break; // our own stop, not a failure of the station
            failed.store (true);
            setStatus (retryingText);
            for (int waited = 0; waited < retryPauseMs && ! shouldStop(); waited += 100)
                wait (100);
            continue;
        }

        playStream (*stream);
        // The stream is freed here, by this thread, before anything else is opened.
    }

    connected.store (false);
    audioStarted.store (false);
}

void RadioStreamer::playStream (vxm::radio::Stream& stream)
{
    using vxm::radio::TagKind;

    const int chans = juce::jmax (1, stream.getNumChannels());
    const double step = stream.getSampleRate() / sampleRate.load();

    setStatus (bufferingText);

    auto headers = stream.getTags (TagKind::icyHeaders);
    if (headers.empty())
        headers = stream.getTags (TagKind::httpHeaders);
    parseHeaderTags (headers);
    for (const auto& block : stream.getTags (TagKind::icyMetadata))
        parseStreamTitle (fromBytes (block));
    showNameIfStatusIs (bufferingText, connectingText);
    // Connected only once the status names the station, so that whoever sees
    // the connection also sees its name.
    connected.store (true);

    // Allocated once per connection, never per read.
    std::vector<float> decoded ((size_t) chans * framesPerRead);
    const int outMax = (int) (framesPerRead / step) + 16;
    std::vector<Frame> resampled ((size_t) outMax);
    Resampler resampler;
    resampler.reset();
    bool started = false;
    int reads = 0;

    while (! shouldStop())
    {
        const double rate = sampleRate.load();

        // Read only while 2 s of space are free: a full ring waits for the audio thread.
        if ((double) ring.availableToWrite() < (double) (int) (2.0 * rate))
        {
            wait (10);
            continue;
        }

        auto error = vxm::radio::Error::none;
        const int frames = stream.read (decoded.data(), framesPerRead, error);
        if (frames < 0)
        {
            if (error == vxm::radio::Error::ended || error == vxm::radio::Error::aborted)
                return;
            wait (20);
            continue;
        }
        if (frames < 1)
        {
            wait (5);
            continue;
        }

        const int made = resampler.process (decoded.data(), frames, chans, step, resampled.data(), outMax);
        if (made > 0)
            ring.push (resampled.data(), (size_t) made);

        if (! started && (double) ring.availableToRead() >= (double) (int) (3.0 * rate))
        {
            audioStarted.store (true);
            showNameIfStatusIs (bufferingText, {});
            started = true;
        }

        const int before = reads++;
        if (before >= readsPerTitlePoll)
        {
            reads = 0;
            for (const auto& block : stream.getTags (TagKind::icyMetadata))
                parseStreamTitle (fromBytes (block));
        }
    }
}
