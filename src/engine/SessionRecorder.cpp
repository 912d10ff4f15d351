/*
 * Moves audio from the callback to 24-bit WAV files through a ring, so that the callback does no
 * file work. start opens the first file, sizes the ring and launches the writer thread, whose loop
 * drains the ring, rewrites the header and changes to the next part when the limit is reached.
 * stop shuts the callback out first, then ends the thread, then writes the remainder on the
 * caller's thread. Each file is made under a temporary name and renamed into place once its header
 * is on disk. A write error on either thread ends in fail, which closes the file and leaves a
 * message.
 */
#include "engine/SessionRecorder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int streamBufferBytes = 32768;
// At 48 kHz the 50 ms between drains bring about 2400 frames, so one chunk normally empties the
// ring; a longer backlog takes further rounds.
constexpr int drainChunkFrames = 8192;

// Packs the four letters low byte first, the order in which readInt returns them from the file.
int chunkId (const char* name) noexcept { return (int) juce::ByteOrder::littleEndianInt (name); }

// A failed write can leave a header counting bytes that never reached the
// disk: shrink the data chunk to the whole frames that are really there.
void trimWavToDisk (const juce::File& file)
{
    juce::int64 dataSizePos = -1, dataStart = -1, claimed = 0;
    int blockAlign = 0;
    {
        // The inner scope closes this reader before the same file is opened for writing below.
        juce::FileInputStream in (file);
        if (! in.openedOk() || in.readInt() != chunkId ("RIFF"))
            return;
        in.readInt();
        if (in.readInt() != chunkId ("WAVE"))
            return;
        while (! in.isExhausted())
        {
            const int id = in.readInt();
            // Going through uint32 keeps sizes of 2 GB and more from turning negative.
            const auto size = (juce::int64) (juce::uint32) in.readInt();
            const auto body = in.getPosition();
            if (id == chunkId ("fmt "))
            {
                // Skips the format tag, channel count, sample rate and byte rate (2 + 2 + 4 + 4
                // bytes) to reach the bytes per frame.
                in.skipNextBytes (12);
                blockAlign = in.readShort();
            }
            else if (id == chunkId ("data"))
            {
                dataSizePos = body - 4;
                dataStart = body;
                claimed = size;
                break;
            }
            // Chunks are padded to an even length: a size of 5 moves on by 6.
            in.setPosition (body + size + (size & 1));
        }
    }
    if (dataStart < 0 || blockAlign <= 0)
        return;

    const auto onDisk = juce::jmax ((juce::int64) 0, file.getSize() - dataStart);
    if (onDisk >= claimed)
        return;

    // The integer division drops a torn last frame: with 6 bytes per frame, 1000 bytes on disk
    // keep 166 frames, or 996 bytes.
    const auto kept = onDisk / blockAlign * blockAlign;
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return;
    out.setPosition (dataSizePos);
    out.writeInt ((int) kept);
    out.setPosition (4);
    // The RIFF size leaves out its own 8-byte header, hence the 8 taken from the new file length.
    out.writeInt ((int) (dataStart + kept - 8));
    out.setPosition (dataStart + kept);
    out.truncate();
}

enum class PathKind
{
    missing,
    regular,
    folder,
    other
};

// What the path names now, following links; a path that cannot be looked
// at gets the reason in problem.
PathKind pathKind (const juce::File& file, juce::String* problem = nullptr)
{
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
    {
        // ENOTDIR means that a parent in the path is not a folder, so nothing can exist there
        // either.
        if (errno == ENOENT || errno == ENOTDIR)
            return PathKind::missing;
        if (problem != nullptr)
            *problem = std::strerror (errno);
        return PathKind::other;
    }
    if (S_ISREG (info.st_mode))
        return PathKind::regular;
    return S_ISDIR (info.st_mode) ? PathKind::folder : PathKind::other;
}

// The file a path ends up at once every link is followed.
juce::File resolvedPath (const juce::File& file)
{
    // Given a null buffer, realpath allocates the result with malloc, so it has to be released
    // with free.
    char* real = ::realpath (file.getFullPathName().toRawUTF8(), nullptr);
    if (real == nullptr)
        return file;
    juce::File resolved (juce::String::fromUTF8 (real));
    std::free (real);
    return resolved;
}

// A new, empty hidden file beside file, made by this call alone (never an
// existing name); an empty File when none can be made (errno says why).
juce::File createTempSibling (const juce::File& file)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto temp = file.getSiblingFile ("." + file.getFileName() + "."
                                               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt())
                                               + ".recording");
        // O_EXCL makes the existence check and the creation one step, so two callers can't get the
        // same name. Only a name clash is worth another random number; any other error ends the
        // search.
        const int fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            ::close (fd);
            return temp;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}
} // namespace

//==============================================================================
SessionRecorder::SessionRecorder() : juce::Thread ("SessionRecorder") {}

SessionRecorder::~SessionRecorder()
{
    stop();
}

juce::File SessionRecorder::partFile (const juce::File& base, int number)
{
    return base.getSiblingFile (base.getFileNameWithoutExtension() + "_pt" + juce::String (number)
                                + base.getFileExtension());
}

bool SessionRecorder::start (const juce::String& path, int splitMegabytes, double rate)
{
    // Widened before multiplying: 2048 MB is 2^31 bytes, one more than an int can hold.
    return startWithPartLimit (path, splitMegabytes > 0 ? (juce::int64) splitMegabytes * 1048576 : 0, rate);
}

bool SessionRecorder::startWithPartLimit (const juce::String& path, juce::int64 partLimitBytes, double rate)
{
    if (recording.load())
        return false;

    // A recording that failed on its own may still hold its finished thread.
    stop();
    // Cleared after stop, because the final drain in there can itself fail and set both again.
    failed.store (false);
    errorMessage = {};

    // Written as a negated comparison so that a NaN rate is refused too.
    if (! juce::File::isAbsolutePath (path) || ! (rate > 0.0))
    {
        errorMessage = "Could not create the recording file \"" + path + "\".";
        return false;
    }

    sampleRate = rate;
    baseFile = juce::File (path);
    splitBytes = juce::jmax ((juce::int64) 0, partLimitBytes);
    partNumber = 0;

    juce::String why;
    if (! openWavWriter (why))
    {
        errorMessage = why;
        return false;
    }
    if (splitBytes > 0)
        removeOldParts();

    // Two seconds of interleaved samples, 192000 floats at 48 kHz. Nothing else uses the ring
    // here: recording is still false and the writer thread has not started.
    fifo.resize ((size_t) numChannels * (size_t) (int) (2.0 * sampleRate));
    drainBuffer.setSize (numChannels, drainChunkFrames);

    partFrames = 0;
    totalFrames.store (0);
    // Set before the thread starts; set afterwards, it could overwrite the false that an early
    // fail stores.
    recording.store (true);
    if (! startThread (juce::Thread::Priority::normal))
    {
        recording.store (false);
        // Copied first, because closeWriter clears currentFile.
        const auto file = currentFile;
        closeWriter();
        file.deleteFile();
        errorMessage = "Could not start recording to \"" + path + "\".";
        return false;
    }
    return true;
}

void SessionRecorder::stop()
{
    recording.store (false);
    // A push that saw recording still true may be under way; once it is over, the last drain below
    // gets its whole block.
    waitForPush();
    stopThread (2000);

    // The writer is already gone when the recording failed by itself, and the message from that
    // failure stays.
    if (writer != nullptr)
    {
        if (drainFifo() < 0 || ! flushPart())
            fail (writeErrorText());
        else
            closeWriter();
    }
    fifo.reset();
}

//==============================================================================
void SessionRecorder::pushBlock (const float* const* channels, int numSamples) noexcept
{
    // Raised before recording is read, while stop clears recording before it reads pushing. With
    // sequentially consistent atomics at least one side sees the other: either the push is skipped
    // or stop waits for it. Weaker orders would break this.
    pushing.store (true);
    if (recording.load() && numSamples > 0)
        fifo.pushFrames (channels, (size_t) numChannels, (size_t) numSamples);
    pushing.store (false);
}

void SessionRecorder::waitForPush() const noexcept
{
    while (pushing.load())
        std::this_thread::yield();
}

//==============================================================================
void SessionRecorder::run()
{
    while (! threadShouldExit())
    {
        const auto drained = drainFifo();
        // With nothing drained the header is still right, so the flush is skipped.
        if (drained < 0 || (drained > 0 && ! flushPart()))
        {
            fail (writeErrorText());
            return;
        }

        // Three bytes per sample make 6 per frame: a limit of 1048576 bytes is reached at 174763
        // frames. The test follows a full drain, so a part may run over by what that drain wrote.
        // Audio arriving during the change waits in the ring.
        if (splitBytes > 0 && writer != nullptr && (juce::int64) numChannels * partFrames * 3 >= splitBytes)
        {
            closeWriter();
            juce::String why;
            if (! openWavWriter (why))
            {
                fail (why);
                return;
            }
        }

        // stopThread wakes this wait, so a stop need not sit out the 50 ms.
        wait (50);
    }
}

juce::int64 SessionRecorder::drainFifo()
{
    if (writer == nullptr)
        return 0;

    juce::int64 written = 0;
    for (;;)
    {
        const auto frames = (int) fifo.popFrames (drainBuffer.getArrayOfWritePointers(), (size_t) numChannels,
                                                  (size_t) drainBuffer.getNumSamples());
        if (frames == 0)
            break;
        if (! writer->writeFromFloatArrays (drainBuffer.getArrayOfReadPointers(), numChannels, frames))
            return -1;
        partFrames += frames;
        totalFrames.fetch_add (frames);
        written += frames;
    }
    return written;
}

bool SessionRecorder::openWavWriter (juce::String& why)
{
    // partNumber starts at 0 and is raised first, so the first part is number 1.
    const auto chosen = splitBytes < 1 ? baseFile : partFile (baseFile, ++partNumber);
    const auto cannotCreate = [&chosen] (const juce::String& reason)
    {
        return "Could not create the recording file \"" + chosen.getFullPathName() + "\""
               + (reason.isNotEmpty() ? ": " + reason : juce::String ("."));
    };

    // Only a regular file is ever replaced, and only once the new take has
    // its header on disk: a device, a pipe or a folder at the path is left
    // as it was, and so is an old take when the start fails.
    juce::String problem;
    const auto kind = pathKind (chosen, &problem);
    if (kind == PathKind::folder)
    {
        why = cannotCreate ("a folder has that name");
        return false;
    }
    if (kind == PathKind::other)
    {
        why = cannotCreate (problem.isNotEmpty() ? problem : juce::String ("it is a device or a pipe, not a file"));
        return false;
    }
    // A link to a take is kept: the take it points to is replaced.
    const auto file = kind == PathKind::regular ? resolvedPath (chosen) : chosen;
    // A file that may not be written is not replaced either.
    if (kind == PathKind::regular && ::access (file.getFullPathName().toRawUTF8(), W_OK) != 0)
    {
        why = cannotCreate (juce::String (std::strerror (errno)));
        return false;
    }

    // Made beside the resolved file so that the later rename stays within one file system.
    const auto temp = createTempSibling (file);
    if (temp == juce::File())
    {
        why = cannotCreate (juce::String (std::strerror (errno)));
        return false;
    }

    auto out = std::make_unique<juce::FileOutputStream> (temp, (size_t) streamBufferBytes);
    if (out->failedToOpen())
    {
        why = cannotCreate (out->getStatus().getErrorMessage());
        out.reset();
        temp.deleteFile();
        return false;
    }

    juce::WavAudioFormat wav;
    // The writer takes over the stream only if it is created; until then out still owns it and
    // must close it before the temporary file is deleted.
    std::unique_ptr<juce::AudioFormatWriter> made (
        wav.createWriterFor (out.get(), sampleRate, juce::AudioChannelSet::canonicalChannelSet (numChannels), 24, {}, 0));
    if (made == nullptr)
    {
        out.reset();
        temp.deleteFile();
        why = cannotCreate ({});
        return false;
    }

    stream = out.release();
    writer = std::move (made);
    // flushPart measures currentFile, so it has to name the temporary file until the rename is
    // done.
    currentFile = temp;
    partFrames = 0;

    const bool written = flushPart();
    // The path is looked at again because it may have changed since the first check. The rename
    // swaps the names in one step, and the open stream goes on writing to the same file under its
    // new name.
    if (! written || pathKind (file) == PathKind::folder || pathKind (file) == PathKind::other
        || std::rename (temp.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        // Built before the writer is dropped, since writeErrorText reads both stream and
        // currentFile.
        why = cannotCreate (written ? juce::String (std::strerror (errno)) : writeErrorText());
        stream = nullptr;
        writer.reset();
        currentFile = juce::File();
        temp.deleteFile();
        return false;
    }
    currentFile = file;
    return true;
}

// Rewrites the header over what is written so far and pushes it all to the
// file, so the file is valid at this point even if the program dies.
bool SessionRecorder::flushPart()
{
    if (writer == nullptr)
        return true;
    if (! writer->flush() || stream->getStatus().failed())
        return false;
    // A short write does not always set the stream's status: compare sizes.
    return currentFile.getSize() >= stream->getPosition();
}

void SessionRecorder::closeWriter()
{
    const auto file = currentFile;
    // Cleared first because the writer owns the stream and deletes it. Trimming comes last, as the
    // writer's destructor writes the header once more.
    stream = nullptr;
    writer.reset();
    currentFile = juce::File();
    if (file != juce::File())
        trimWavToDisk (file);
}

juce::String SessionRecorder::writeErrorText() const
{
    juce::String reason = "the disk may be full or the file was removed";
    if (stream != nullptr && stream->getStatus().failed())
        reason = stream->getStatus().getErrorMessage();
    return "Could not write the recording file \"" + currentFile.getFullPathName() + "\": " + reason;
}

void SessionRecorder::fail (const juce::String& message)
{
    closeWriter();
    // Stored before the release on failed, so a thread that sees hasFailed return true also sees
    // this text.
    errorMessage = message;
    recording.store (false);
    failed.store (true, std::memory_order_release);
}

void SessionRecorder::removeOldParts() const
{
    const auto prefix = baseFile.getFileNameWithoutExtension() + "_pt";
    const auto extension = baseFile.getFileExtension();
    for (const auto& f : baseFile.getParentDirectory().findChildFiles (juce::File::findFiles, false))
    {
        const auto name = f.getFileName();
        if (f == currentFile || ! name.startsWith (prefix) || ! name.endsWith (extension)
            || pathKind (f) != PathKind::regular)
            continue;
        // With base take.wav, take_pt12.wav leaves "12" and is deleted, while take_pt1b.wav leaves
        // "1b" and stays.
        const auto number = name.substring (prefix.length(), name.length() - extension.length());
        if (number.isNotEmpty() && number.containsOnly ("0123456789"))
            f.deleteFile();
    }
}
