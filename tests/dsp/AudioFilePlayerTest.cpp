/*
 * Drives AudioFilePlayer through loads, plays, pauses, jumps, stops and unloads, and checks both
 * the rendered samples and the state it reports. The test takes the parts of two threads in turn:
 * renderPlayer pulls audio, and pumping messages lets timers and load callbacks run. A jump, or a
 * stop while running, needs both, first the rendered fade and then the pumped timer. Transport
 * tests play a constant level, so the difference between neighbouring samples is the slope of the
 * fade, while format and pitch tests play a sine and estimate its frequency.
 */
#include "dsp/AudioFilePlayer.h"
#include "support/CompressedFixtures.h"
#include "support/Fixtures.h"
#include "support/PlayerHelpers.h"

#include <gtest/gtest.h>

using namespace vxm::test;

namespace
{
constexpr double deviceRate = 48000.0;
constexpr int fadeSamples = 384; // 8 ms at 48 kHz

struct FormatCase
{
    const char* fileName;
    double rate;
    double lengthSlack; // seconds; compressed formats pad or trim a little
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase; without it a failing case is printed as raw bytes.
void PrintTo (const FormatCase& c, std::ostream* os) { *os << c.fileName; }

// The extension picks the codec: m4a is written as lossy AAC and mp4 as lossless ALAC, so the two
// cover different decoders. Other extensions fall through to writeAudioFile.
bool writeFixture (const juce::File& file, const juce::AudioBuffer<float>& b, double rate)
{
    if (file.hasFileExtension ("m4a"))
        return writeCompressedFile (file, b, rate, Codec::aac);
    if (file.hasFileExtension ("mp4"))
        return writeCompressedFile (file, b, rate, Codec::alac);
    if (file.hasFileExtension ("mp3"))
        return writeCompressedFile (file, b, rate, Codec::mp3);
    return writeAudioFile (file, b, rate);
}

// A prepared player with a level file loaded; the level makes fades visible.
struct LevelDeck
{
    // Declared before the player, so it is destroyed after it and the folder outlives the deck
    // that loaded a file from it.
    TempFolder temp;
    AudioFilePlayer player;
    int changes = 0;

    // The callback is set after the load, so a notification sent during loadFile is not counted.
    // It captures this, so a LevelDeck must stay where it was built.
    explicit LevelDeck (float value = 0.5f, double seconds = 2.0)
    {
        player.prepareToPlay (256, deviceRate);
        const auto file = temp.file ("level.wav");
        writeAudioFile (file, makeLevel ((int) (seconds * deviceRate), value), deviceRate);
        player.loadFile (file);
        player.onChange = [this] { ++changes; };
    }
};
} // namespace

class FilePlayerFormats : public ::testing::TestWithParam<FormatCase>
{
};

// Each format loads, reports its length and plays at its own pitch on a
// device running at another rate.
TEST_P (FilePlayerFormats, LoadsAndPlaysAtTheRightLengthAndRate)
{
    const auto param = GetParam();
    TempFolder temp;
    const auto file = temp.file (param.fileName);
    const double seconds = 1.5;
    ASSERT_TRUE (writeFixture (file, makeSine (441.0, param.rate, (int) (seconds * param.rate)), param.rate));

    AudioFilePlayer player;
    player.prepareToPlay (256, deviceRate);
    ASSERT_TRUE (player.loadFile (file));
    EXPECT_TRUE (player.isLoaded());
    EXPECT_EQ (player.getCurrentFile(), file);
    EXPECT_NEAR (player.getLengthInSeconds(), seconds, param.lengthSlack);
    EXPECT_DOUBLE_EQ (player.getCurrentPosition(), 0.0);

    player.play();
    auto out = renderPlayer (player, 12000);
    // Measured past the start, where lossy codecs have their near-silent lead-in.
    juce::AudioBuffer<float> body (out.getArrayOfWritePointers(), 2, 4000, 8000);
    // A player that ignored the file's rate would miss by far more than 3 Hz: 441 Hz at 44.1 kHz
    // would come out as 480 Hz on the 48 kHz device, and at 96 kHz as 220.5 Hz. body refers to the
    // samples of out and must not outlive it.
    EXPECT_NEAR (estimateFrequency (body, 0, deviceRate), 441.0, 3.0);
    EXPECT_GT (peak (body, 1), 0.4f);
    EXPECT_FALSE (hasNonFinite (out));
    // The position counts seconds of the file: 12000 device samples at 48 kHz are 0.25 s, whatever
    // rate the file has.
    EXPECT_NEAR (player.getCurrentPosition(), 0.25, 0.01);
}

// The last argument names each case by its extension, "a.wav" giving "wav". GoogleTest needs these
// names unique, so a second case with the same extension needs another naming scheme.
INSTANTIATE_TEST_SUITE_P (FilePlayer, FilePlayerFormats,
                          ::testing::Values (FormatCase { "a.wav", 44100.0, 1.0e-3 },
                                             FormatCase { "a.aiff", 48000.0, 1.0e-3 },
                                             FormatCase { "a.flac", 96000.0, 1.0e-3 },
                                             FormatCase { "a.ogg", 44100.0, 1.0e-3 },
                                             FormatCase { "a.mp3", 44100.0, 0.08 },
                                             FormatCase { "a.m4a", 44100.0, 0.03 },
                                             FormatCase { "a.mp4", 48000.0, 1.0e-3 }),
                          [] (const auto& info)
                          { return juce::File (info.param.fileName).getFileExtension().substring (1).toStdString(); });

TEST (FilePlayerPitch, PitchPercentSetsTheVarispeedRatio)
{
    EXPECT_DOUBLE_EQ (AudioFilePlayer::ratioForPitch (18.0f), 1.18);
    EXPECT_DOUBLE_EQ (AudioFilePlayer::ratioForPitch (-18.0f), 0.82);
    EXPECT_EQ (AudioFilePlayer::ratioForPitch (0.0f), 1.0);

    TempFolder temp;
    const auto file = temp.file ("tone.wav");
    ASSERT_TRUE (writeAudioFile (file, makeSine (400.0, deviceRate, (int) deviceRate), deviceRate));
    // File and device share one rate, so the pitch alone moves the tone: 400 Hz becomes 472 Hz at
    // +18 and 328 Hz at -18.
    for (float pitch : { 18.0f, -18.0f })
    {
        AudioFilePlayer player;
        player.prepareToPlay (256, deviceRate);
        ASSERT_TRUE (player.loadFile (file));
        player.pitchPercent.store (pitch);
        player.play();
        auto out = renderPlayer (player, 12000);
        EXPECT_NEAR (estimateFrequency (out, 0, deviceRate), 400.0 * (1.0 + pitch / 100.0), 5.0) << pitch;
    }
}

TEST (FilePlayerLoad, OnlyTheLastOfOverlappingAsyncLoadsInstallsAndCallsBack)
{
    TempFolder temp;
    const auto first = temp.file ("first.wav"), second = temp.file ("second.wav");
    ASSERT_TRUE (writeAudioFile (first, makeSine (220.0, 44100.0, 44100), 44100.0));
    ASSERT_TRUE (writeAudioFile (second, makeSine (330.0, 44100.0, 22050), 44100.0));

    AudioFilePlayer player;
    int firstCalls = 0, secondCalls = 0;
    bool secondResult = false;
    player.loadFileAsync (first, [&] (bool) { ++firstCalls; });
    player.loadFileAsync (second, [&] (bool ok) { ++secondCalls; secondResult = ok; });
    for (int i = 0; i < 100 && secondCalls == 0; ++i)
        pumpMessages (10);
    // Pumps on after the second answer, so that a late callback from the first load would still be
    // counted.
    pumpMessages (50);

    // A superseded load is dropped without a call, not answered with false, so a caller must not
    // wait for its callback.
    EXPECT_EQ (firstCalls, 0);
    EXPECT_EQ (secondCalls, 1);
    EXPECT_TRUE (secondResult);
    EXPECT_EQ (player.getCurrentFile(), second);
    EXPECT_EQ (player.loadGeneration.load(), 2);
}

// Whatever is wrong with a file, both load paths fail and leave the playing
// deck exactly as it was.
TEST (FilePlayerLoad, BadFilesFailAndLeaveTheDeckAsItWas)
{
    TempFolder temp;
    const auto good = temp.file ("good.wav");
    ASSERT_TRUE (writeAudioFile (good, makeSine (441.0, deviceRate, (int) deviceRate), deviceRate));
    juce::MemoryBlock goodBytes;
    ASSERT_TRUE (good.loadFileAsData (goodBytes));

    const auto missing = temp.file ("missing.wav");
    const auto empty = temp.file ("empty.wav");
    ASSERT_TRUE (empty.create());
    const auto truncated = temp.file ("truncated.wav");
    // The RIFF header and fmt chunk of a WAV take 36 bytes by themselves, so 30 bytes end before
    // any sample.
    ASSERT_TRUE (truncated.replaceWithData (goodBytes.getData(), 30));
    const auto notAudio = temp.file ("notes.mp3");
    ASSERT_TRUE (notAudio.replaceWithText (juce::String::repeatedString ("not audio at all ", 200)));
    // A folder with an audio extension: neither the name nor the fact that the path exists may be
    // enough to load it.
    const auto folder = temp.file ("folder.flac");
    ASSERT_TRUE (folder.createDirectory());
    const auto badM4a = temp.file ("bad.m4a");
    ASSERT_TRUE (badM4a.replaceWithText ("ftyp but nothing else"));

    AudioFilePlayer player;
    player.prepareToPlay (256, deviceRate);
    ASSERT_TRUE (player.loadFile (good));
    player.play();
    renderPlayer (player, 4800);
    const double position = player.getCurrentPosition();

    for (const auto& bad : { missing, empty, truncated, notAudio, folder, badM4a })
    {
        SCOPED_TRACE (bad.getFileName().toStdString());
        EXPECT_FALSE (player.loadFile (bad));

        int calls = 0;
        // Starts as true, so only a callback that reports failure can turn it false.
        bool result = true;
        player.loadFileAsync (bad, [&] (bool ok) { ++calls; result = ok; });
        for (int i = 0; i < 100 && calls == 0; ++i)
            pumpMessages (10);
        EXPECT_EQ (calls, 1);
        EXPECT_FALSE (result);

        EXPECT_TRUE (player.isLoaded());
        EXPECT_TRUE (player.isPlaying());
        EXPECT_EQ (player.getCurrentFile(), good);
        // Nothing is rendered inside this loop, so the position must match exactly; any change
        // would come from the failed load.
        EXPECT_DOUBLE_EQ (player.getCurrentPosition(), position);
    }

    const auto out = renderPlayer (player, 2400);
    EXPECT_GT (peak (out, 0), 0.4f);
}

TEST (FilePlayerTransport, StopOnAPausedDeckRewindsAtOnceWithoutNotifying)
{
    LevelDeck deck;
    auto& p = deck.player;
    p.play();
    renderPlayer (p, 9600);
    p.pause();
    renderPlayer (p, 1024); // the fade ends in the pause hold
    EXPECT_TRUE (p.pauseHold.load());
    const double pausedAt = p.getCurrentPosition();
    // 9600 samples are exactly 0.2 s, and the deck moves on while the pause fades out, so it rests
    // a little beyond that.
    EXPECT_GT (pausedAt, 0.2);
    pumpMessages (30);
    deck.changes = 0;

    p.stop();
    // No audio is rendered between stop and these checks: a held deck is already silent, so there
    // is no fade to wait for.
    EXPECT_TRUE (p.stopHold.load());
    EXPECT_DOUBLE_EQ (p.getCurrentPosition(), 0.0);
    pumpMessages (30);
    EXPECT_EQ (deck.changes, 0);
}

TEST (FilePlayerTransport, StopOnARunningDeckFadesThenRewindsAndNotifies)
{
    LevelDeck deck;
    auto& p = deck.player;
    p.play();
    renderPlayer (p, 9600);
    deck.changes = 0;

    p.stop();
    const auto fade = renderPlayer (p, 1024);
    EXPECT_LE (largestStep (fade, 0), 0.5f / fadeSamples * 1.01f);
    // Allows one 256-sample block before the fade starts, then the 384 samples of the fade; the
    // remaining 384 must be exactly zero.
    EXPECT_EQ (peak (fade, 0, fadeSamples + 256, 1024 - fadeSamples - 256), 0.0f);
    EXPECT_TRUE (p.stopHold.load());
    EXPECT_FALSE (p.isPlaying());

    // The rendered fade only reaches the hold. The rewind and the notification come once messages
    // are pumped.
    pumpMessagesUntil ([&] { return p.getCurrentPosition() == 0.0 && deck.changes >= 1; });
    EXPECT_DOUBLE_EQ (p.getCurrentPosition(), 0.0);
    EXPECT_GE (deck.changes, 1);
    EXPECT_EQ (peak (renderPlayer (p, 2048), 0), 0.0f);

    // It stays silent until play, which rises from silence at the start.
    p.play();
    const auto restart = renderPlayer (p, 2048);
    EXPECT_LE (largestStep (restart, 0), 0.5f / fadeSamples * 1.01f);
    EXPECT_FLOAT_EQ (restart.getSample (0, 2000), 0.5f);
}

// Start, pause, resume and jumps: every level change is a ramp of at most the
// fade's own slope, and a resumed deck continues where it paused.
TEST (FilePlayerTransport, FadesLeaveNoClicks)
{
    LevelDeck deck;
    auto& p = deck.player;
    // A full fade of the 0.5 level moves about 0.0013 per sample, with one percent added for
    // rounding. A hard cut would show as a step of up to 0.5.
    const float maxStep = 0.5f / fadeSamples * 1.01f;

    p.play();
    auto out = renderPlayer (p, 4096);
    EXPECT_LE (out.getSample (0, 0), maxStep);
    EXPECT_LE (largestStep (out, 0), maxStep);
    EXPECT_FLOAT_EQ (out.getSample (1, 4000), 0.5f);

    p.pause();
    out = renderPlayer (p, 1024);
    EXPECT_LE (largestStep (out, 0), maxStep);
    EXPECT_TRUE (p.pauseHold.load());
    const double pausedAt = p.getCurrentPosition();
    renderPlayer (p, 4096);
    // Rendering a held deck yields blocks but must not move the position, or the resume below
    // would skip audio.
    EXPECT_DOUBLE_EQ (p.getCurrentPosition(), pausedAt);

    p.play();
    out = renderPlayer (p, 1024);
    EXPECT_LE (largestStep (out, 0), maxStep);
    EXPECT_FLOAT_EQ (out.getSample (0, 1000), 0.5f);
    // The fade-in plays the file rather than delaying it, so all 1024 samples count. The tolerance
    // is far below one sample, about 21 microseconds.
    EXPECT_NEAR (p.getCurrentPosition(), pausedAt + 1024 / deviceRate, 1.0e-6);

    // A jump: fade out, silence until the timer has jumped, fade in there.
    p.setPosition (0.25);
    out = renderPlayer (p, 1024);
    EXPECT_LE (largestStep (out, 0), maxStep);
    pumpMessagesUntil ([&] { return std::abs (p.getCurrentPosition() - 0.25) < 1.0e-6; });
    EXPECT_NEAR (p.getCurrentPosition(), 0.25, 1.0e-6);
    out = renderPlayer (p, 1024);
    EXPECT_LE (out.getSample (0, 0), maxStep);
    EXPECT_LE (largestStep (out, 0), maxStep);
    EXPECT_FLOAT_EQ (out.getSample (0, 1000), 0.5f);

    // Volume moving during a fade-in: both ramps act together, still smooth.
    p.pause();
    renderPlayer (p, 1024);
    p.volume.store (0.2f);
    p.play();
    out = renderPlayer (p, 2048);
    EXPECT_LE (largestStep (out, 0), maxStep);
    // The file's 0.5 times the volume of 0.2 gives 0.1, once both ramps have settled.
    EXPECT_NEAR (out.getSample (0, 2000), 0.1f, 1.0e-4f);
}

// Requests made before the audio thread runs again land in the order made.
TEST (FilePlayerTransport, PauseThenPlayKeepsPlayingAndPlayThenPausePauses)
{
    LevelDeck deck;
    auto& p = deck.player;
    p.play();
    renderPlayer (p, 4096);

    // No block is rendered between the two calls, so both requests are pending when the audio side
    // next runs.
    p.pause();
    p.play();
    renderPlayer (p, 2048);
    EXPECT_TRUE (p.isPlaying());
    EXPECT_FLOAT_EQ (renderPlayer (p, 256).getSample (0, 255), 0.5f);

    p.play();
    p.pause();
    renderPlayer (p, 2048);
    EXPECT_FALSE (p.isPlaying());
    EXPECT_TRUE (p.pauseHold.load());
}

TEST (FilePlayerTransport, TheEndOfTheFileStopsAndNotifies)
{
    LevelDeck deck (0.5f, 0.2);
    auto& p = deck.player;
    p.play();
    pumpMessages (20);
    deck.changes = 0;
    const auto out = renderPlayer (p, 19200);
    // The file is 9600 samples long; checking from 10000 leaves 400 samples for the resampler to
    // run out.
    EXPECT_EQ (peak (out, 0, 10000, 9200), 0.0f);
    EXPECT_FALSE (p.isPlaying());
    // Reaching the end leaves the position there, unlike stop, which rewinds to zero.
    EXPECT_NEAR (p.getCurrentPosition(), 0.2, 0.01);
    pumpMessagesUntil ([&] { return deck.changes >= 1; });
    EXPECT_GE (deck.changes, 1);
}

TEST (FilePlayerTransport, UnloadSilencesAndForgetsTheFile)
{
    LevelDeck deck;
    auto& p = deck.player;
    p.play();
    renderPlayer (p, 2048);
    deck.changes = 0;
    p.unload();
    EXPECT_FALSE (p.isLoaded());
    EXPECT_EQ (p.getCurrentFile(), juce::File());
    // Checked without pumping messages, so unload must notify exactly once before it returns.
    EXPECT_EQ (deck.changes, 1);
    // The peak covers the very first sample, so unloading a playing deck cuts to silence with no
    // fade-out.
    EXPECT_EQ (peak (renderPlayer (p, 1024), 0), 0.0f);
    p.play(); // nothing to start
    EXPECT_EQ (peak (renderPlayer (p, 1024), 0), 0.0f);
}
