/*
 * Exercises SessionRecorder on real files, first alone and then inside the engine, by feeding it
 * known audio and reading the WAV back. Frames go from pushBlock into a queue of two seconds and
 * from there to a writer, so the tests stay within that capacity, wait on totalFrames or call stop
 * before they look at a finished take. Takes hold 24-bit samples, so input is passed through
 * quantise24 first and can then be compared exactly with firstDifference. Two tests lower the
 * file-size limit of the whole process and put it back before they check results.
 */
#include "engine/SessionRecorder.h"
#include "support/EngineHarness.h"
#include "support/Fixtures.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

using vxm::test::TempFolder;

namespace
{
// Audio read back from a WAV file; an empty buffer when it does not open.
juce::AudioBuffer<float> readWav (const juce::File& file, double* rate = nullptr)
{
    // The reader takes ownership of the released stream, and the true makes the library delete it
    // if the file cannot be parsed.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    if (rate != nullptr)
        *rate = reader->sampleRate;
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

// What a 24-bit WAV holds for these samples, made by the same library in memory.
juce::AudioBuffer<float> quantise24 (const juce::AudioBuffer<float>& b, int numSamples = -1)
{
    // A negative count means the whole buffer; otherwise only the first numSamples frames are
    // converted, to match a take that was cut short.
    const int n = numSamples < 0 ? b.getNumSamples() : numSamples;
    // The inner scope destroys the writer, which completes the header and flushes its stream into
    // block. Reading before that could meet an unfinished WAV.
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat wav;
        // The 48000 goes only into the header and does not affect sample values, so the result
        // also serves for takes recorded at 8000 Hz. The writer owns the stream passed to it.
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::MemoryOutputStream (block, false),
                                                                         48000.0, 2, 24, {}, 0));
        w->writeFromAudioSampleBuffer (b, 0, n);
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (block, false), true));
    juce::AudioBuffer<float> out (2, n);
    reader->read (&out, 0, n, 0, true, true);
    return out;
}

// Index of the first differing sample over both channels, or -1.
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int offsetInB = 0)
{
    // The length comes from a alone, so b must hold at least offsetInB plus that many frames;
    // callers check the lengths first. Equality is exact because both sides have been through the
    // same 24-bit conversion.
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            if (a.getSample (ch, i) != b.getSample (ch, offsetInB + i))
                return i;
    return -1;
}

// Pushes a buffer in blocks, as the audio thread would.
void pushAll (SessionRecorder& rec, const juce::AudioBuffer<float>& b, int start = 0, int num = -1, int block = 256)
{
    // num counts frames from start, and a negative num runs to the end of the buffer. The last
    // block may be short: 6000 frames in blocks of 256 make 23 full blocks and one of 112.
    const int end = num < 0 ? b.getNumSamples() : start + num;
    for (int i = start; i < end; i += block)
    {
        const float* ch[2] = { b.getReadPointer (0, i), b.getReadPointer (1, i) };
        rec.pushBlock (ch, juce::jmin (block, end - i));
    }
}

// Polls done every 5 ms. The condition is tested before the clock, so it is tried at least once,
// and once more after the sleep that crosses the deadline. The steady clock keeps the timeout
// independent of changes to the system time.
template <typename Pred>
bool waitFor (Pred done, int timeoutMs = 4000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

// Lists files and folders directly inside folder, not deeper ones. Sorting makes the result
// independent of directory order, so a test can compare it with a literal list and catch stray
// files too.
juce::StringArray fileNames (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
} // namespace

//==============================================================================
TEST (RecorderFifo, HoldsTwoSecondsOfStereoPlusOneSample)
{
    TempFolder tmp;
    for (const double rate : { 8000.0, 44100.0, 48000.0, 22050.7 })
    {
        SessionRecorder rec;
        ASSERT_TRUE (rec.start (tmp.file ("take.wav").getFullPathName(), 0, rate));
        // The cast drops the fraction before doubling, so the capacity is a whole number of stereo
        // frames: 22050.7 Hz gives 44101 frames and a size of 88203, while 8000 Hz gives 32001.
        EXPECT_EQ (rec.getFifoSize(), 2 * (int) (2 * rate) + 1) << rate;
        rec.stop();
    }
}

TEST (RecorderFifo, AFullQueueDropsTheNewestFramesAndNeverBlocks)
{
    TempFolder tmp;
    const auto file = tmp.file ("take.wav");
    const auto input = vxm::test::makeNoise (3 * 8000, 0.5f, 2, 7);

    SessionRecorder rec;
    ASSERT_TRUE (rec.start (file.getFullPathName(), 0, 8000.0));
    // Three seconds at once: the writer cannot have drained anything yet.
    const float* ch[2] = { input.getReadPointer (0), input.getReadPointer (1) };
    // One call instead of pushAll, whose 94 blocks would give the writer chances to drain the
    // queue in between. Of the 24000 frames, 16000 fit and the last 8000 are dropped.
    rec.pushBlock (ch, input.getNumSamples());
    rec.stop();

    const auto back = readWav (file);
    ASSERT_EQ (back.getNumSamples(), 2 * 8000);
    // Comparing with the start of the input shows that the oldest frames were kept and nothing was
    // overwritten to make room for newer ones.
    EXPECT_EQ (firstDifference (quantise24 (input, 2 * 8000), back), -1);
}

//==============================================================================
TEST (RecorderFiles, UnsplitTakeIsExactlyTheChosenFile)
{
    TempFolder tmp;
    const auto file = tmp.file ("take.wav");
    // 12000 frames are less than the 16000 the queue holds at 8000 Hz, so nothing can be dropped
    // however slowly the writer runs.
    const auto input = vxm::test::makeNoise (12000, 0.9f, 2, 3);

    SessionRecorder rec;
    ASSERT_TRUE (rec.start (file.getFullPathName(), 0, 8000.0));
    pushAll (rec, input, 0, 6000);

    // A second start is refused and the take runs on.
    EXPECT_FALSE (rec.start (tmp.file ("other.wav").getFullPathName(), 0, 8000.0));
    EXPECT_TRUE (rec.isRecording());
    pushAll (rec, input, 6000);

    // Stopping writes everything still queued.
    rec.stop();
    EXPECT_FALSE (rec.isRecording());
    EXPECT_FALSE (rec.hasFailed());
    EXPECT_EQ (rec.totalFrames.load(), 12000);
    // The listing also proves that the refused start did not create other.wav.
    EXPECT_EQ (fileNames (tmp.get()), juce::StringArray { "take.wav" });

    double rate = 0.0;
    const auto back = readWav (file, &rate);
    EXPECT_EQ (rate, 8000.0);
    ASSERT_EQ (back.getNumChannels(), 2);
    ASSERT_EQ (back.getNumSamples(), 12000);
    EXPECT_EQ (firstDifference (quantise24 (input), back), -1);
}

TEST (RecorderFiles, SplitTakeWritesNumberedPartsThatJoinUp)
{
    TempFolder tmp;
    const auto file = tmp.file ("take.wav");
    const auto input = vxm::test::makeNoise (8 * 4000, 0.5f, 2, 5);
    // A stereo frame takes 2 channels times 3 bytes, so 6000 bytes are 1000 frames. Each batch of
    // 4000 below is four times the limit.
    constexpr juce::int64 limit = 1000 * 6; // 1000 stereo 24-bit frames

    SessionRecorder rec;
    ASSERT_TRUE (rec.startWithPartLimit (file.getFullPathName(), limit, 8000.0));
    for (int i = 0; i < 8; ++i)
    {
        pushAll (rec, input, i * 4000, 4000);
        // The next batch waits until the recorder has counted this one: 4000 frames after the
        // first, 32000 after the last. The whole input would be twice what the queue holds, so it
        // cannot be pushed in one go.
        const auto target = (juce::int64) (i + 1) * 4000;
        ASSERT_TRUE (waitFor ([&] { return rec.totalFrames.load() == target; }));
        std::this_thread::sleep_for (std::chrono::milliseconds (60));
    }
    rec.stop();

    // With splitting on, the chosen name itself is not used; the audio goes into take_pt1.wav,
    // take_pt2.wav and so on.
    EXPECT_FALSE (file.exists());
    const auto names = fileNames (tmp.get());
    ASSERT_GE (names.size(), 3);

    juce::AudioBuffer<float> joined (2, input.getNumSamples());
    int at = 0;
    // Looking up numbers 1 to names.size() proves that the numbering has no gaps and that the
    // folder holds nothing besides the parts.
    for (int part = 1; part <= names.size(); ++part)
    {
        const auto partFile = tmp.file ("take_pt" + juce::String (part) + ".wav");
        ASSERT_TRUE (names.contains (partFile.getFileName())) << part;
        const auto back = readWav (partFile);
        // The limit is a threshold for changing files, not a maximum size: a part must have
        // reached it before the next begins. The last part holds whatever remains and may be
        // smaller.
        if (part < names.size())
            EXPECT_GE ((juce::int64) back.getNumSamples() * 6, limit) << part;
        // Keeps copyFrom inside joined if the parts hold more audio than was pushed.
        ASSERT_LE (at + back.getNumSamples(), joined.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            joined.copyFrom (ch, at, back, ch, 0, back.getNumSamples());
        at += back.getNumSamples();
    }
    // The total together with the sample comparison shows that no frame is lost or repeated where
    // one part ends and the next begins.
    EXPECT_EQ (at, input.getNumSamples());
    EXPECT_EQ (firstDifference (quantise24 (input), joined), -1);
}

TEST (RecorderFiles, RecordingAgainReplacesTheOldTakeAndItsParts)
{
    TempFolder tmp;
    const auto file = tmp.file ("take.wav");
    // The old take is four times as long as the new one, so leftover old audio would show in the
    // length.
    const auto old = vxm::test::makeNoise (16000, 0.5f, 2, 11);
    const auto fresh = vxm::test::makeNoise (4000, 0.5f, 2, 12);
    ASSERT_TRUE (vxm::test::writeAudioFile (file, old, 8000.0));
    // The jump from 1 to 7 matters: a clean-up that stopped at the first missing number would
    // leave take_pt7.wav behind.
    for (const char* name : { "take_pt1.wav", "take_pt7.wav" })
        ASSERT_TRUE (vxm::test::writeAudioFile (tmp.file (name), old, 8000.0));
    // Names that only resemble a part, with a suffix that is not a number or with another take's
    // name, must survive.
    tmp.file ("take_ptx.wav").replaceWithText ("not a part");
    tmp.file ("other_pt1.wav").replaceWithText ("another take");

    SessionRecorder rec;
    ASSERT_TRUE (rec.start (file.getFullPathName(), 0, 8000.0));
    pushAll (rec, fresh);
    rec.stop();
    auto back = readWav (file);
    ASSERT_EQ (back.getNumSamples(), fresh.getNumSamples());
    EXPECT_EQ (firstDifference (quantise24 (fresh), back), -1);
    EXPECT_TRUE (tmp.file ("take_pt7.wav").exists()); // a single file leaves other takes alone

    // A split take of the same name replaces every old part of it.
    ASSERT_TRUE (rec.start (file.getFullPathName(), 2048, 8000.0));
    pushAll (rec, fresh);
    rec.stop();
    back = readWav (tmp.file ("take_pt1.wav"));
    // All 4000 frames are expected in the first part, so the listing below has no second one. It
    // still has take.wav, because a split take replaces old parts but not the unsplit file.
    ASSERT_EQ (back.getNumSamples(), fresh.getNumSamples());
    EXPECT_EQ (firstDifference (quantise24 (fresh), back), -1);
    EXPECT_EQ (fileNames (tmp.get()),
               (juce::StringArray { "other_pt1.wav", "take.wav", "take_pt1.wav", "take_ptx.wav" }));
}

//==============================================================================
TEST (RecorderErrors, PathsThatCannotBeWrittenAreRefusedWithAReason)
{
    TempFolder tmp;
    tmp.file ("blocker").replaceWithText ("a file, not a folder");
    tmp.file ("folder.wav").createDirectory();

    // The paths cover a missing parent folder, a parent that is a file, a folder in place of the
    // take, and a relative path. Several run both with and without splitting, because the name of
    // the file to be created differs.
    const struct
    {
        juce::String path;
        int split;
    } cases[] = {
        { tmp.file ("missing").getChildFile ("take.wav").getFullPathName(), 0 },
        { tmp.file ("missing").getChildFile ("take.wav").getFullPathName(), 2048 },
        { tmp.file ("blocker").getChildFile ("take.wav").getFullPathName(), 0 },
        { tmp.file ("blocker").getChildFile ("take.wav").getFullPathName(), 2048 },
        { tmp.file ("folder.wav").getFullPathName(), 0 },
        { "relative/take.wav", 0 },
    };
    for (const auto& c : cases)
    {
        // A new recorder for each case, so that the error message cannot be left over from the
        // case before.
        SessionRecorder rec;
        EXPECT_FALSE (rec.start (c.path, c.split, 48000.0)) << c.path;
        EXPECT_FALSE (rec.isRecording());
        EXPECT_TRUE (rec.getErrorMessage().startsWith ("Could not create the recording file")) << c.path;
    }
    // No folder called "missing" may appear: start does not create parent folders.
    EXPECT_EQ (fileNames (tmp.get()), (juce::StringArray { "blocker", "folder.wav" }));
    EXPECT_EQ (tmp.file ("blocker").loadFileAsString(), "a file, not a folder");
    EXPECT_EQ (fileNames (tmp.file ("folder.wav")).size(), 0);
}

TEST (RecorderErrors, AFullDiskStopsTheTakeWithAnErrorAndAValidFile)
{
    TempFolder tmp;
    const auto file = tmp.file ("take.wav");
    const auto input = vxm::test::makeNoise (4 * 8000, 0.5f, 2, 9);
    // The whole input is 192000 bytes of audio, so a limit of 65536 is reached after roughly a
    // third of it.
    constexpr rlim_t limitBytes = 64 * 1024;

    // A file-size limit stands in for a full disk: writes past it fail.
    rlimit old {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &old), 0);
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write returns an error that the recorder can handle.
    auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
    // limit, which makes the restore below possible.
    small.rlim_cur = limitBytes;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);

    SessionRecorder rec;
    // The outcome is kept in a variable and asserted later, because a failing ASSERT returns at
    // once and would leave the small limit in force for the tests that follow.
    const bool started = rec.start (file.getFullPathName(), 0, 8000.0);
    for (int i = 0; started && i < 16 && ! rec.hasFailed(); ++i)
    {
        pushAll (rec, input, i * 2000, 2000);
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
    }
    const bool failed = waitFor ([&] { return rec.hasFailed(); });

    setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, oldHandler);

    ASSERT_TRUE (started);
    ASSERT_TRUE (failed);
    EXPECT_FALSE (rec.isRecording());
    EXPECT_TRUE (rec.getErrorMessage().startsWith ("Could not write the recording file")) << rec.getErrorMessage();
    rec.stop();
    // Stopping after a failure must not clear it; only the next successful start does.
    EXPECT_TRUE (rec.hasFailed());

    // The file is a WAV whose header counts only what is really on disk.
    const auto back = readWav (file);
    ASSERT_GT (back.getNumSamples(), 0);
    EXPECT_LE (file.getSize(), (juce::int64) limitBytes);
    // 44 bytes is the smallest usual PCM WAV header, so the frames the header claims, at 6 bytes
    // each, must fit in the file beside it.
    EXPECT_LE ((juce::int64) back.getNumSamples() * 6 + 44, file.getSize());
    // The take is cut at an unpredictable frame, so the input is converted to the same length and
    // compared as a prefix.
    EXPECT_EQ (firstDifference (back, quantise24 (input, back.getNumSamples())), -1);

    // The next take works again and clears the error.
    ASSERT_TRUE (rec.start (file.getFullPathName(), 0, 8000.0));
    EXPECT_FALSE (rec.hasFailed());
    rec.stop();
}

TEST (RecorderErrors, ALostFileOrAnUncreatablePartStopsTheTake)
{
    const auto input = vxm::test::makeNoise (4000, 0.5f, 2, 4);
    for (const bool removeFolder : { false, true })
    {
        TempFolder tmp;
        const auto folder = tmp.file ("session");
        ASSERT_TRUE (folder.createDirectory());
        // A folder in the way of the second part.
        ASSERT_TRUE (folder.getChildFile ("take_pt2.wav").createDirectory());

        SessionRecorder rec;
        // The limit of 600 bytes is only 100 frames, so 4000 frames go well past the first part.
        // The start itself must succeed, since the obstacle is only met when the second part is
        // due.
        ASSERT_TRUE (rec.startWithPartLimit (folder.getChildFile ("take.wav").getFullPathName(), 600, 8000.0));
        // On Unix an open file can still be written after it has been deleted, so the writes alone
        // would not reveal the loss; the recorder has to notice that the file is gone.
        if (removeFolder)
            ASSERT_TRUE (folder.deleteRecursively());
        pushAll (rec, input);

        ASSERT_TRUE (waitFor ([&] { return rec.hasFailed(); })) << removeFolder;
        EXPECT_FALSE (rec.isRecording());
        // The name in the message tells the two causes apart: the part that vanished, or the one
        // that could not be created.
        EXPECT_TRUE (rec.getErrorMessage().contains (removeFolder ? "take_pt1.wav" : "take_pt2.wav"))
            << rec.getErrorMessage();
        rec.stop();
        if (! removeFolder)
            EXPECT_GT (readWav (folder.getChildFile ("take_pt1.wav")).getNumSamples(), 0);
    }
}

// Only a regular file is ever replaced: a pipe, a device node, a folder or a
// link to one of them is refused and left exactly as it was, and a start
// refused for any reason leaves nothing behind.
TEST (RecorderErrors, PipesDevicesAndFoldersAreRefusedAndLeftUntouched)
{
    TempFolder tmp;
    const auto folder = tmp.file ("folder.wav");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("inside.txt").replaceWithText ("kept"));
    ASSERT_EQ (::mkfifo (tmp.file ("pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
    // This pipe has the name of the first part of take.wav, for the split case below.
    ASSERT_EQ (::mkfifo (tmp.file ("take_pt1.wav").getFullPathName().toRawUTF8(), 0600), 0);
    // The link targets are relative, so they resolve within the folder that holds the links.
    ASSERT_EQ (::symlink ("pipe.wav", tmp.file ("link.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("folder.wav", tmp.file ("folderlink.wav").getFullPathName().toRawUTF8()), 0);
    // A device node of our own, like the system's "full" device (made only
    // where the test may make device nodes).
    const bool haveDevice = ::mknod (tmp.file ("full.wav").getFullPathName().toRawUTF8(), S_IFCHR | 0600, makedev (1, 7)) == 0;

    // Uses lstat so that a link is reported as a link and not as its target. The result is the
    // file type bits, or -1 when nothing has that name.
    const auto kindOf = [] (const juce::File& f)
    {
        struct stat info {};
        return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & S_IFMT) : -1;
    };
    const auto before = fileNames (tmp.get());

    struct Case
    {
        const char* what;
        juce::String path;
        int split;
    };
    std::vector<Case> cases = {
        { "a pipe", tmp.file ("pipe.wav").getFullPathName(), 0 },
        { "a link to a pipe", tmp.file ("link.wav").getFullPathName(), 0 },
        { "a folder", folder.getFullPathName(), 0 },
        { "a link to a folder", tmp.file ("folderlink.wav").getFullPathName(), 0 },
        { "a pipe where the first part goes", tmp.file ("take.wav").getFullPathName(), 2048 },
    };
    if (haveDevice)
        cases.push_back ({ "a device", tmp.file ("full.wav").getFullPathName(), 0 });

    for (const auto& c : cases)
    {
        SessionRecorder rec;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE (rec.start (c.path, c.split, 48000.0)) << c.what;
        // Opening a pipe just for writing normally waits for a reader, and none ever comes here.
        // The time bound shows that the refusal comes without such a wait.
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (2)) << c.what;
        EXPECT_FALSE (rec.isRecording());
        EXPECT_TRUE (rec.getErrorMessage().startsWith ("Could not create the recording file")) << rec.getErrorMessage();
        rec.stop();
    }

    // Equal listings mean that nothing was removed and no temporary file stayed behind; the checks
    // below add that the kinds are unchanged.
    EXPECT_EQ (fileNames (tmp.get()), before);
    EXPECT_EQ (kindOf (tmp.file ("pipe.wav")), (int) S_IFIFO);
    EXPECT_EQ (kindOf (tmp.file ("take_pt1.wav")), (int) S_IFIFO);
    EXPECT_EQ (kindOf (tmp.file ("link.wav")), (int) S_IFLNK);
    EXPECT_EQ (kindOf (tmp.file ("folderlink.wav")), (int) S_IFLNK);
    EXPECT_EQ (folder.getChildFile ("inside.txt").loadFileAsString(), "kept");
    if (haveDevice)
        EXPECT_EQ (kindOf (tmp.file ("full.wav")), (int) S_IFCHR);
}

// An old take is replaced only once the new one has really started.
TEST (RecorderErrors, AStartThatFailsLeavesTheOldTakeAsItWas)
{
    TempFolder tmp;
    const auto file = tmp.file ("take.wav");
    const auto old = vxm::test::makeNoise (8000, 0.5f, 2, 5);
    ASSERT_TRUE (vxm::test::writeAudioFile (file, old, 8000.0));
    juce::MemoryBlock oldBytes;
    ASSERT_TRUE (file.loadFileAsData (oldBytes));

    // No room even for a header: every write fails.
    rlimit limit {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &limit), 0);
    auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit tiny = limit;
    tiny.rlim_cur = 16;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tiny), 0);
    SessionRecorder rec;
    const bool started = rec.start (file.getFullPathName(), 0, 8000.0);
    // Restored before the checks, which may return early, and before the second start, which needs
    // to write a real take.
    setrlimit (RLIMIT_FSIZE, &limit);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_FALSE (started);
    EXPECT_TRUE (rec.getErrorMessage().startsWith ("Could not create the recording file")) << rec.getErrorMessage();
    juce::MemoryBlock nowBytes;
    ASSERT_TRUE (file.loadFileAsData (nowBytes));
    // Compares whole files, header included, so even a rewritten header with the same audio would
    // be noticed.
    EXPECT_TRUE (nowBytes == oldBytes);
    EXPECT_EQ (fileNames (tmp.get()), juce::StringArray { "take.wav" });

    // Through a link, the take it points to is replaced and the link stays.
    ASSERT_EQ (::symlink ("take.wav", tmp.file ("latest.wav").getFullPathName().toRawUTF8()), 0);
    const auto fresh = vxm::test::makeNoise (4000, 0.5f, 2, 6);
    // The same recorder is used again, so a failed start must leave it able to record.
    ASSERT_TRUE (rec.start (tmp.file ("latest.wav").getFullPathName(), 0, 8000.0));
    pushAll (rec, fresh);
    rec.stop();
    EXPECT_TRUE (tmp.file ("latest.wav").isSymbolicLink());
    const auto back = readWav (file);
    ASSERT_EQ (back.getNumSamples(), fresh.getNumSamples());
    EXPECT_EQ (firstDifference (quantise24 (fresh), back), -1);
    EXPECT_EQ (fileNames (tmp.get()), (juce::StringArray { "latest.wav", "take.wav" }));
}

//==============================================================================
TEST (RecorderCrash, AKilledProcessLeavesAValidWavOfAllButTheLastSecond)
{
    TempFolder tmp;
    const auto file = tmp.file ("take.wav");
    const auto input = vxm::test::makeNoise (3 * 8000, 0.5f, 2, 21);

    // The fast style forks right here, so the child writes to the file that the parent reads
    // afterwards. The threadsafe style would run the test again from the top in a new process,
    // with a TempFolder of its own.
    GTEST_FLAG_SET (death_test_style, "fast");
    EXPECT_EXIT (
        {
            SessionRecorder rec;
            if (rec.start (file.getFullPathName(), 0, 8000.0))
            {
                // Thirty pushes of 800 frames make 24000, or three seconds of audio, sent in about
                // half a second.
                for (int i = 0; i < 30; ++i)
                {
                    pushAll (rec, input, i * 800, 800);
                    std::this_thread::sleep_for (std::chrono::milliseconds (15));
                }
                // The result is not checked in the child. The signal is raised in any case, and
                // the parent judges by the file alone. SIGKILL runs no destructors and no stop, so
                // only what has already been written counts.
                waitFor ([&] { return rec.totalFrames.load() == input.getNumSamples(); });
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
            }
            std::raise (SIGKILL);
        },
        ::testing::KilledBySignal (SIGKILL), "");

    const auto back = readWav (file);
    // 8000 frames are one second, so at least 16000 of the 24000 must be readable.
    ASSERT_GE (back.getNumSamples(), input.getNumSamples() - 8000);
    ASSERT_LE (back.getNumSamples(), input.getNumSamples());
    EXPECT_EQ (firstDifference (back, quantise24 (input, back.getNumSamples())), -1);
}

TEST (RecorderEngine, MasterTakeIsWhatTheEngineRenderedBitForBit)
{
    TempFolder tmp;
    vxm::test::EngineHarness h (48000, 256);
    auto music = vxm::test::makeSine (220.0, 48000, 48000, 0.6f);
    // Noise is added to the right channel only, so that the channels differ and a swap or a
    // duplicated channel would be found.
    music.addFrom (1, 0, vxm::test::makeNoise (48000, 0.2f, 1, 2), 0, 0, 48000);
    ASSERT_TRUE (vxm::test::playOnDeck1 (h, tmp, music));

    const auto file = tmp.file ("set.wav");
    ASSERT_TRUE (h->startMasterRecording (file, 0, h.sampleRate()));
    // 15360 frames are far below the 96000 the queue holds at 48 kHz, so rendering faster than
    // real time cannot overflow it.
    const auto rendered = h.render (256 * 60);
    h->stopMasterRecording();

    // Guards against a hollow pass: two silent buffers would also compare as equal.
    EXPECT_GT (vxm::test::peak (rendered, 0), 0.1f);
    EXPECT_EQ (h->masterRecorder.totalFrames.load(), rendered.getNumSamples());
    const auto back = readWav (file);
    ASSERT_EQ (back.getNumSamples(), rendered.getNumSamples());
    EXPECT_EQ (firstDifference (quantise24 (rendered), back), -1);
}

TEST (RecorderEngine, StemsStartTogetherAndFailTogether)
{
    TempFolder tmp;
    vxm::test::EngineHarness h (48000, 256);
    const auto chosen = tmp.file ("gig.wav");

    ASSERT_TRUE (h->startStemRecording (chosen, 48000.0));
    EXPECT_TRUE (h->anyStemRecording());
    // A second start is refused while the stems run, and the lengths checked below show that the
    // first set carried on.
    EXPECT_FALSE (h->startStemRecording (chosen, 48000.0));
    h.render (4800);
    h->stopStemRecorders();
    EXPECT_FALSE (h->anyStemRecording());
    EXPECT_EQ (fileNames (tmp.get()), (juce::StringArray { "gig_LineIn.wav", "gig_Master.wav", "gig_Mic.wav" }));
    // Equal lengths in all three files show that the stems began and ended on the same frame
    // count.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (readWav (AudioEngine::stemFile (chosen, i)).getNumSamples(), 4800) << i;

    // One stem that cannot be created stops the others.
    const auto other = tmp.file ("late.wav");
    // A folder takes the place of the middle one of the three stems.
    ASSERT_TRUE (AudioEngine::stemFile (other, 1).createDirectory());
    EXPECT_FALSE (h->startStemRecording (other, 48000.0));
    EXPECT_FALSE (h->anyStemRecording());

    // The master take is refused while deck 1 plays the radio.
    h->radioMode.store (true);
    EXPECT_FALSE (h->startMasterRecording (tmp.file ("radio.wav"), 0, 48000.0));
    EXPECT_FALSE (tmp.file ("radio.wav").exists());
}

TEST (RecorderEngine, RecordingTakesNothingFromTheAudioThread)
{
    TempFolder tmp;
    vxm::test::EngineHarness h (48000, 256);
    ASSERT_TRUE (h->startMasterRecording (tmp.file ("set.wav"), 2048, 48000.0));
    ASSERT_TRUE (h->startStemRecording (tmp.file ("gig.wav"), 48000.0));
    // One block is rendered before the guard exists, so that work done only on the first block is
    // not counted.
    h.renderBlock();

    {
        // The guard covers just the 50 rendered blocks. Its scope ends before the recorders are
        // stopped, since stopping is not held to the same rule.
        vxm::test::RealtimeGuard guard;
        for (int i = 0; i < 50; ++i)
            h.renderBlock();
        EXPECT_EQ (guard.allocations(), 0u);
        EXPECT_EQ (guard.locks(), 0u);
    }
    h->stopAllRecorders();
    // One block before the guard and 50 under it make 13056 frames. The count proves that the
    // recorder was really being fed while no allocations or locks were seen.
    EXPECT_EQ (h->masterRecorder.totalFrames.load(), 51 * 256);
}
