/*
 * Plays an internet stream into a ring of stereo frames: a worker thread opens the source,
 * resamples what it reads to the output rate and pushes it, while tags from the stream become the
 * status text. A generation number, changed only under the lock, decides whose writes count.
 * Stopping raises it, so a worker that is still blocked can finish later without touching its
 * successor's state. Ended workers stay in a list until their threads have finished. A worker
 * reconnects by itself; moving to another station is left to the owner.
 */
#include "engine/RadioStreamer.h"

#include "dsp/Interpolation.h"

#include "platform/RadioLibrary.h"

namespace
{
// showNameIfStatusIs compares the status with such texts, so they also mark a status that the
// station's name may replace.
const juce::String connectingText ("Connecting...");
const juce::String bufferingText ("Buffering...");
const juce::String retryingText ("Retrying...");

constexpr int framesPerRead = 4096;
constexpr int readsPerTitlePoll = 200;

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool isValidUtf8 (const std::string& bytes)
{
    size_t i = 0;
    const auto n = bytes.size();
    while (i < n)
    {
        const auto b = (unsigned char) bytes[i];
        int extra = 0;
        juce::uint32 min = 0, cp = 0;
        if (b < 0x80)      { ++i; continue; }
        // Lead bytes c0 and c1 are refused because they could only begin overlong forms. Longer
        // ones are caught by min: e0 80 80 decodes to 0, which is below 0x800.
        if (b >= 0xc2 && b <= 0xdf) { extra = 1; min = 0x80;    cp = b & 0x1fu; }
        else if (b >= 0xe0 && b <= 0xef) { extra = 2; min = 0x800;   cp = b & 0x0fu; }
        else if (b >= 0xf0 && b <= 0xf4) { extra = 3; min = 0x10000; cp = b & 0x07u; }
        else return false;
        // i + extra is the index of the last continuation byte, so a character cut off at the end
        // makes the whole string invalid.
        if (i + (size_t) extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const auto c = (unsigned char) bytes[i + (size_t) k];
            if ((c & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: for c3 a9, 3 shifted by six is 0xc0, and 0x29
            // added to it gives 0xe9.
            cp = (cp << 6) | (c & 0x3fu);
        }
        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += (size_t) extra + 1;
    }
    return true;
}

bool isControl (juce::juce_wchar c) noexcept
{
    // Covers both control ranges, DEL and the Unicode line and paragraph separators. readableText
    // turns tabs and line breaks into spaces before it asks here.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}
} // namespace

//==============================================================================
void RadioStreamer::Resampler::reset() noexcept
{
    std::fill (std::begin (historyL), std::end (historyL), 0.0f);
    std::fill (std::begin (historyR), std::end (historyR), 0.0f);
    position = 0.0;
    primed = 0;
}

// Walks through the input at step input frames per output frame and returns the number of frames
// made. History and position survive between calls, so a stream cut into blocks gives no seam at
// the block borders. The caller must size out for the whole block, as playStream does with outMax.
int RadioStreamer::Resampler::process (const float* input, int frames, int chans, double step,
                                       Frame* out, int outMax) noexcept
{
    auto cubic = [] (const float* y, float t) noexcept { return vxm::catmullRom (y[0], y[1], y[2], y[3], t); };

    int made = 0;
    for (int i = 0; i < frames; ++i)
    {
        const float* f = input + (size_t) i * (size_t) chans;
        const float l = f[0];
        // A mono source feeds both sides; channels after the second are ignored.
        const float r = chans > 1 ? f[1] : f[0];

        historyL[0] = historyL[1]; historyL[1] = historyL[2]; historyL[2] = historyL[3]; historyL[3] = l;
        historyR[0] = historyR[1]; historyR[1] = historyR[2]; historyR[2] = historyR[3]; historyR[3] = r;

        // The cubic needs four points, so the first three frames after a reset only fill the
        // history and give no output.
        if (primed < 3)
        {
            ++primed;
            continue;
        }

        // Position is the fraction between the two middle history points. At 44100 to 48000 the
        // step is 0.91875: the first pass emits at 0 and 0.91875 and leaves 1.8375, so the next
        // input frame starts at 0.8375 and emits once.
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
namespace
{
// Owns the network stream and forwards to it, so that the worker depends only on the Source
// interface and runs on whatever an Opener returns.
class NetworkSource final : public RadioStreamer::Source
{
public:
    explicit NetworkSource (std::unique_ptr<vxm::radio::Stream> s) : stream (std::move (s)) {}
    int getSampleRate() const override { return stream->getSampleRate(); }
    int getNumChannels() const override { return stream->getNumChannels(); }
    std::vector<std::string> getTags (vxm::radio::TagKind kind) const override { return stream->getTags (kind); }
    int read (float* dest, int maxFrames, vxm::radio::Error& error) override { return stream->read (dest, maxFrames, error); }

private:
    std::unique_ptr<vxm::radio::Stream> stream;
};
} // namespace

RadioStreamer::Opener RadioStreamer::networkOpener()
{
    return [] (const std::string& url, const vxm::radio::Settings& settings, std::function<bool()> shouldAbort,
               vxm::radio::Error& error) -> std::unique_ptr<Source>
    {
        auto stream = vxm::radio::Stream::open (url, settings, std::move (shouldAbort), error);
        // A null stream is passed on as null; the worker then tells a stop of its own from a
        // failure of the station.
        if (stream == nullptr)
            return nullptr;
        return std::make_unique<NetworkSource> (std::move (stream));
    };
}

//==============================================================================
// One generation's thread. Everything it hands to the streamer goes through
// publish(), which drops it once the generation has ended.
class RadioStreamer::Worker : public juce::Thread
{
public:
    Worker (RadioStreamer& owner, juce::uint32 generationToServe, const juce::String& url,
            const juce::String& name, Opener opener)
        : juce::Thread ("RadioStream"), streamer (owner), myGeneration (generationToServe), streamUrl (url),
          stationName (name), openSource (std::move (opener))
    {
    }

    // Waits without a time limit, since the thread uses members of this object. reapEnded destroys
    // only workers whose thread has finished, so the wait does not hold up its caller there.
    ~Worker() override { stopThread (-1); }

    void run() override;

private:
    enum class Ending
    {
        stopped, // our own stop
        ended,   // the server ended the stream
        failed   // the stream turned out unplayable
    };

    bool isCurrent() const noexcept { return streamer.generation.load() == myGeneration; }
    // Either sign is enough: the generation ends under the lock before the thread is told to exit.
    bool shouldStop() const { return threadShouldExit() || ! isCurrent(); }

    // Runs write while holding the streamer's lock, only for the current
    // generation; false when the write was dropped.
    template <typename Fn>
    bool publish (Fn&& write)
    {
        // The check and the write share one lock with stopStreaming, so the generation cannot end
        // between them. The lock is re-entrant, which lets write call parsers that take it again.
        const juce::ScopedLock hold (streamer.lock);
        if (! isCurrent())
            return false;
        write();
        return true;
    }

    void setStatus (const juce::String& text)
    {
        publish ([&] { streamer.statusText = text; });
    }

    void showNameIfStatusIs (const juce::String& a, const juce::String& b)
    {
        publish ([&]
        {
            // A title that has arrived in the meantime matches neither text and stays. An empty b
            // switches the second comparison off, so an empty status is not taken for a match.
            auto& status = streamer.statusText;
            if (status == a || (b.isNotEmpty() && status == b))
                status = streamer.icyName.isNotEmpty() ? streamer.icyName : stationName;
        });
    }

    void failAndPause();
    Ending playStream (Source& stream);

    RadioStreamer& streamer;
    const juce::uint32 myGeneration;
    const juce::String streamUrl, stationName;
    const Opener openSource;
};

//==============================================================================
RadioStreamer::RadioStreamer() = default;

RadioStreamer::~RadioStreamer()
{
    // Every wait of the network layer is abortable, so this returns promptly.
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
    // A failed initialisation is tried again on the next prepare. Workers started before it
    // succeeds wait in run() until the flag is set.
    if (! libraryReady.load())
        libraryReady.store (vxm::radio::initialise());
}

void RadioStreamer::clearState()
{
    // Under the lock: a write of an ended generation that was under way has
    // finished, and every later one is dropped.
    const juce::ScopedLock hold (lock);
    connected.store (false);
    failed.store (false);
    audioStarted.store (false);
    silenceSeconds.store (0.0f);
    ring.discardWritten();
}

void RadioStreamer::startStreaming()
{
    // A running worker keeps the address it was started with, so a new setStation takes effect
    // only after stopStreaming.
    if (current != nullptr && current->isThreadRunning())
        return;
    // A worker whose thread ended by itself is retired like a stopped one.
    if (current != nullptr)
        ended.push_back (std::move (current));
    reapEnded();

    juce::String url, name;
    juce::uint32 serving = 0;
    {
        const juce::ScopedLock hold (lock);
        // Number, address and name are taken under one lock, so the worker gets a matching set.
        // The raised number also shuts out every earlier generation before clearState empties the
        // ring.
        serving = generation.load() + 1;
        generation.store (serving);
        url = streamUrl;
        name = stationName;
    }
    clearState();
    current = std::make_unique<Worker> (*this, serving, url, name, openSource);
    current->startThread (juce::Thread::Priority::normal);
}

// Ends the current generation, then waits up to timeoutMs for all retired threads. With 0 it
// returns at once, and false means that some thread is still running and stays in the list for a
// later call.
bool RadioStreamer::stopStreaming (int timeoutMs)
{
    if (current != nullptr)
    {
        {
            const juce::ScopedLock hold (lock);
            generation.store (generation.load() + 1);
            connected.store (false);
            audioStarted.store (false);
        }
        current->signalThreadShouldExit();
        // Wakes the worker if it is in one of its wait() pauses, so that it sees the exit signal
        // without sitting out the pause.
        current->notify();
        ended.push_back (std::move (current));
    }

    const auto until = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, timeoutMs);
    for (;;)
    {
        reapEnded();
        if (ended.empty())
            return true;
        const auto left = until - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0.0)
            return false;
        // Waits in slices of at most 50 ms, because another thread in the list may finish before
        // the front one. The lower bound of 1 ms keeps a remainder such as 0.4 from being cut to
        // 0.
        ended.front()->waitForThreadToExit ((int) juce::jmax (1.0, juce::jmin (left, 50.0)));
    }
}

bool RadioStreamer::isThreadRunning() const
{
    return current != nullptr && current->isThreadRunning();
}

// Includes stopped workers that have not finished yet, unlike isThreadRunning, which looks at the
// current one alone.
int RadioStreamer::runningThreads() const
{
    int n = isThreadRunning() ? 1 : 0;
    for (const auto& w : ended)
        n += w->isThreadRunning() ? 1 : 0;
    return n;
}

void RadioStreamer::reapEnded()
{
    ended.erase (std::remove_if (ended.begin(), ended.end(), [] (const auto& w) { return ! w->isThreadRunning(); }),
                 ended.end());
}

juce::String RadioStreamer::getStatusText() const
{
    const juce::ScopedLock hold (lock);
    return statusText;
}

void RadioStreamer::setStatus (const juce::String& text)
{
    const juce::ScopedLock hold (lock);
    statusText = text;
}

// Maps each byte to the character of the same value and stops at the first zero byte. Nothing is
// decoded yet: c3 a9 becomes two characters, which readableText later joins into U+00E9.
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

juce::String RadioStreamer::readableText (const juce::String& text)
{
    // Bytes taken one by one that form UTF-8 are read as UTF-8.
    juce::String decoded = text;
    std::string bytes;
    bool bytesOnly = true;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        // A character above 0xff cannot have come from a single byte, so the text is already
        // decoded and is kept as it is.
        if (*p > 0xff)
        {
            bytesOnly = false;
            break;
        }
        bytes.push_back ((char) (unsigned char) *p);
    }
    // Single-byte text usually fails this test and stays as it is: a lone e9 is a lead byte
    // without its continuation bytes.
    if (bytesOnly && isValidUtf8 (bytes))
        decoded = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

    juce::String shown;
    int length = 0;
    bool space = false;
    // Collects one character more than may be shown, which is enough to tell below that the text
    // is too long.
    for (auto p = decoded.getCharPointer(); ! p.isEmpty() && length < maxShownLength + 1; ++p)
    {
        auto c = *p;
        if (c == '\t' || c == '\n' || c == '\r' || c == 0x0b || c == 0x0c)
            c = ' ';
        else if (isControl (c))
            continue;
        // One space for a run of blanks that line breaks may have left.
        if (c == ' ' && (space || length == 0))
            continue;
        space = c == ' ';
        shown += c;
        ++length;
    }
    shown = shown.trimEnd();
    // Three characters make room for the dots, so the result never exceeds maxShownLength.
    if (shown.length() > maxShownLength)
        shown = shown.substring (0, maxShownLength - 3).trimEnd() + "...";
    return shown;
}

void RadioStreamer::parseStreamTitle (const juce::String& metadata)
{
    static const juce::String marker ("StreamTitle='");
    const int at = metadata.indexOf (marker);
    if (at < 0)
        return;

    const int start = at + marker.length();
    // The end is a quote followed by a semicolon, so an apostrophe inside a title survives. In
    // StreamTitle='A - B'; the title runs from 13 up to 18. An empty or unterminated title leaves
    // the status unchanged.
    const int end = metadata.indexOf (start, "';");
    if (end <= start)
        return;

    const auto title = readableText (metadata.substring (start, end));
    if (title.isNotEmpty())
        setStatus (title);
}

void RadioStreamer::parseHeaderTags (const std::vector<std::string>& lines)
{
    for (const auto& line : lines)
    {
        const auto text = fromBytes (line);
        // The prefix has nine characters and is matched in any case; readableText drops the blanks
        // that follow it.
        if (text.length() >= 9 && text.substring (0, 9).equalsIgnoreCase ("icy-name:"))
        {
            const juce::ScopedLock hold (lock);
            icyName = readableText (text.substring (9));
        }
    }
}

//==============================================================================
void RadioStreamer::Worker::failAndPause()
{
    // The failed flag stays set through later attempts until clearState, so a timer that looks
    // only now and then still sees the failure.
    publish ([this]
    {
        streamer.connected.store (false);
        streamer.audioStarted.store (false);
        streamer.failed.store (true);
        streamer.statusText = retryingText;
    });
    // Pauses in steps of 100 ms and checks for a stop before each one, so a long retry pause does
    // not delay the end of the thread.
    for (int waited = 0; waited < streamer.retryPauseMs && ! shouldStop(); waited += 100)
        wait (100);
}

void RadioStreamer::Worker::run()
{
    int shortConnections = 0;

    while (! shouldStop())
    {
        if (! streamer.libraryReady.load())
        {
            wait (500);
            continue;
        }

        // Each attempt starts from an empty ring, so audioStarted again waits for a full reserve
        // of new audio.
        publish ([this]
        {
            streamer.connected.store (false);
            streamer.audioStarted.store (false);
            streamer.ring.discardWritten();
            streamer.statusText = connectingText;
        });

        // Nothing a stream does may end this thread unseen: whatever escapes
        // is a failure of the station, shown and retried like any other.
        try
        {
            // The abort callback passed to the opener below is the same shouldStop that ends this
            // loop, so a stop can also break off a connection attempt.
            const vxm::radio::Settings settings { streamer.connectTimeoutMs, streamer.readTimeoutMs };
            auto error = vxm::radio::Error::none;
            auto stream = openSource ? openSource (streamUrl.toStdString(), settings, [this] { return shouldStop(); }, error)
                                     : nullptr;

            if (stream == nullptr)
            {
                if (shouldStop())
                    break; // our own stop, not a failure of the station
                failAndPause();
                continue;
            }

            const auto openedAt = juce::Time::getMillisecondCounterHiRes();
            const auto ending = playStream (*stream);
            stream.reset(); // freed here, by this thread, before anything else is opened

            if (ending == Ending::stopped)
                break;
            if (ending == Ending::failed)
            {
                failAndPause();
                continue;
            }

            // A stream that keeps ending soon after it opens is not hammered.
            if (juce::Time::getMillisecondCounterHiRes() - openedAt >= streamer.shortConnectionMs)
                shortConnections = 0;
            else if (shortConnections++ > 0)
            {
                publish ([this]
                {
                    streamer.connected.store (false);
                    streamer.audioStarted.store (false);
                    streamer.statusText = connectingText;
                });
                // The first short connection is followed by an immediate new attempt. The second
                // waits firstBackoffMs, the third twice that, the fourth four times, up to
                // retryPauseMs. The limit of 16 on the shift keeps the doubling from overflowing.
                const int pause = (int) juce::jmin ((juce::int64) streamer.retryPauseMs,
                                                    (juce::int64) streamer.firstBackoffMs << juce::jmin (shortConnections - 2, 16));
                for (int waited = 0; waited < pause && ! shouldStop(); waited += 50)
                    wait (juce::jmin (50, pause - waited));
            }
        }
        catch (...)
        {
            if (shouldStop())
                break;
            // The stream has already been freed when the exception left the try block, so nothing
            // stays open during the pause.
            failAndPause();
        }
    }

    // Takes effect only if the thread ends while its generation is still current; after
    // stopStreaming the write is dropped.
    publish ([this]
    {
        streamer.connected.store (false);
        streamer.audioStarted.store (false);
    });
}

RadioStreamer::Worker::Ending RadioStreamer::Worker::playStream (Source& stream)
{
    using vxm::radio::TagKind;

    // The layer refuses other rates; a step from them would size the buffers.
    if (! vxm::radio::isPlayableRate (stream.getSampleRate()) || stream.getNumChannels() < 1)
        return Ending::failed;
    const int chans = stream.getNumChannels();
    const double outputRate = streamer.sampleRate.load();
    // Written as a negated range so that NaN is refused too; the bounds keep the step and the
    // buffer sizes below finite.
    if (! (outputRate >= 1000.0 && outputRate <= 1.0e6))
        return Ending::failed;
    // Input frames per output frame: 44100 to 48000 gives 0.91875, and equal rates give 1.
    const double step = stream.getSampleRate() / outputRate;

    setStatus (bufferingText);

    // Tags are fetched before the lock is taken, so the lock is held only for parsing. The plain
    // HTTP headers serve when the stream has no separate icy ones.
    auto headers = stream.getTags (TagKind::icyHeaders);
    if (headers.empty())
        headers = stream.getTags (TagKind::httpHeaders);
    const auto metadata = stream.getTags (TagKind::icyMetadata);
    // Connected only once the status names the station, so that whoever sees
    // the connection also sees its name.
    if (! publish ([&]
        {
            streamer.parseHeaderTags (headers);
            for (const auto& block : metadata)
                streamer.parseStreamTitle (fromBytes (block));
        }))
        return Ending::stopped;
    // Fills in the name only if the metadata above has not already set a title.
    showNameIfStatusIs (bufferingText, connectingText);
    publish ([this] { streamer.connected.store (true); });

    // Allocated once per connection, never per read.
    std::vector<float> decoded ((size_t) chans * framesPerRead);
    // A full read makes about framesPerRead / step frames: at 0.91875 that is 4458, and the extra
    // 16 cover rounding and the position carried over from the last read.
    const int outMax = (int) (framesPerRead / step) + 16;
    std::vector<Frame> resampled ((size_t) outMax);
    Resampler resampler;
    resampler.reset();
    bool started = false;
    int reads = 0;
    auto& ring = streamer.ring;

    while (! shouldStop())
    {
        const double rate = streamer.sampleRate.load();

        // Read only while 2 s of space are free: a full ring waits for the audio thread.
        if ((double) ring.availableToWrite() < (double) (int) (2.0 * rate))
        {
            wait (10);
            continue;
        }

        auto error = vxm::radio::Error::none;
        const int frames = stream.read (decoded.data(), framesPerRead, error);
        // Only an abort, the end of the stream or a format error leaves the loop. After other
        // errors the same stream is read again following a short pause.
        if (frames < 0)
        {
            if (error == vxm::radio::Error::aborted)
                return Ending::stopped;
            if (error == vxm::radio::Error::ended)
                return Ending::ended;
            if (error == vxm::radio::Error::format)
                return Ending::failed;
            wait (20);
            continue;
        }
        if (frames < 1)
        {
            wait (5);
            continue;
        }

        const int made = resampler.process (decoded.data(), frames, chans, step, resampled.data(), outMax);
        // A very short first read may only prime the resampler and make nothing. Pushing inside
        // publish keeps late frames out of a ring that clearState has emptied.
        if (made > 0 && ! publish ([&] { ring.push (resampled.data(), (size_t) made); }))
            return Ending::stopped;

        // Playback is announced once 3 s are buffered, which is 144000 frames at 48000 Hz. It
        // happens once per connection; a ring that runs low later does not take it back.
        if (! started && (double) ring.availableToRead() >= (double) (int) (3.0 * rate))
        {
            publish ([this] { streamer.audioStarted.store (true); });
            showNameIfStatusIs (bufferingText, {});
            started = true;
        }

        const int before = reads++;
        // The count before this read is compared, so titles are polled on the 201st read that
        // returned frames and every 201 after that.
        if (before >= readsPerTitlePoll)
        {
            reads = 0;
            const auto titles = stream.getTags (TagKind::icyMetadata);
            publish ([&]
            {
                for (const auto& block : titles)
                    streamer.parseStreamTitle (fromBytes (block));
            });
        }
    }
    // Reached when shouldStop ended the loop, so run() leaves without a retry.
    return Ending::stopped;
}
