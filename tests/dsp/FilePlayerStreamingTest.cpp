#include "dsp/AudioFilePlayer.h"
#include "support/CompressedFixtures.h"
#include "support/Fixtures.h"
#include "support/PlayerHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using namespace vxm::test;

namespace
{
constexpr double fileRate = 44100.0;
constexpr juce::int64 part = AudioFilePlayer::decodePartFrames;

float sampleAt (juce::int64 frame, int channel)
{
    return (channel == 0 ? 0.5f : 0.4f)
           * (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * (double) frame / fileRate);
}

// How the file's decoding goes: it waits before reading past holdAt until
// released, and fails at failAt.
struct Gate
{
    juce::int64 length = 0;
    juce::int64 holdAt = std::numeric_limits<juce::int64>::max();
    juce::int64 failAt = -1;
    juce::WaitableEvent released { true };
    std::atomic<bool> waited { false };
};

class GatedReader : public juce::AudioFormatReader
{
public:
    GatedReader (juce::InputStream* in, Gate& g) : juce::AudioFormatReader (in, "Gated file"), gate (g)
    {
        sampleRate = fileRate;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        numChannels = 2;
        lengthInSamples = gate.length;
    }

    bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int n) override
    {
        if (start + n > gate.holdAt)
        {
            gate.waited = true;
            gate.released.wait();
        }
        if (gate.failAt >= 0 && start + n > gate.failAt)
            return false;
        for (int ch = 0; ch < numDest; ++ch)
            if (auto* d = reinterpret_cast<float*> (dest[ch]))
                for (int i = 0; i < n; ++i)
                    d[offset + i] = start + i < lengthInSamples ? sampleAt (start + i, ch) : 0.0f;
        return true;
    }

private:
    Gate& gate;
};

class GatedFormat : public juce::AudioFormat
{
public:
    explicit GatedFormat (Gate& g) : juce::AudioFormat ("Gated file", ".gated"), gate (g) {}
    juce::Array<int> getPossibleSampleRates() override { return { (int) fileRate }; }
    juce::Array<int> getPossibleBitDepths() override { return { 32 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool) override { return new GatedReader (in, gate); }
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    Gate& gate;
};

// A player that reads the gated file, prepared at the file's rate so one
// output sample is one file frame.
struct StreamingDeck
{
    explicit StreamingDeck (juce::int64 length)
    {
        gate.length = length;
        player.formatManager.registerFormat (new GatedFormat (gate), false);
        file = temp.file ("long.gated");
        file.replaceWithText (juce::String::repeatedString ("gated audio ", 100));
        player.prepareToPlay (256, fileRate);
    }

    ~StreamingDeck() { gate.released.signal(); }

    bool load()
    {
        bool done = false, ok = false;
        player.loadFileAsync (file, [&] (bool loaded) { ok = loaded; done = true; });
        return pumpMessagesUntil ([&] { return done; }) && ok;
    }

    Gate gate;
    TempFolder temp;
    juce::File file;
    AudioFilePlayer player;
};

float peakBetween (const juce::AudioBuffer<float>& b, int from, int to)
{
    return b.getMagnitude (0, from, to - from);
}
} // namespace

// The deck shows and plays a long track from its first part while the rest
// is decoded, waits at what is ready rather than reading past it, and goes
// on once more is there; the waveform follows.
TEST (FilePlayerStreaming, PlaysTheFirstPartWhileTheRestDecodesAndWaitsAtWhatIsReady)
{
    const juce::int64 length = 3 * part + 1000;
    StreamingDeck deck (length);
    deck.gate.holdAt = part + 1;
    auto& player = deck.player;

    ASSERT_TRUE (deck.load());
    EXPECT_TRUE (player.isLoaded());
    EXPECT_FALSE (player.isFullyDecoded());
    EXPECT_EQ (player.getDecodedFrames(), part);
    EXPECT_NEAR (player.getLengthInSeconds(), (double) length / fileRate, 1.0e-9);

    player.play();
    const int rendered = (int) part + 20000;
    const auto out = renderPlayer (player, rendered);
    EXPECT_GT (peakBetween (out, 1000, (int) part - 1000), 0.45f);
    EXPECT_EQ (peakBetween (out, (int) part + 100, rendered), 0.0f);
    EXPECT_FALSE (hasNonFinite (out));
    // Waiting, not ended: the position stays at what was ready.
    EXPECT_TRUE (player.isRunning());
    EXPECT_NEAR (player.getCurrentPosition() * fileRate, (double) part, 4.0);
    EXPECT_TRUE (deck.gate.waited.load());

    deck.gate.released.signal();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return player.isFullyDecoded(); }));
    pumpMessages (20);
    EXPECT_EQ (player.getDecodedFrames(), length);
    // The thumbnail counts whole 512-sample steps.
    EXPECT_NEAR (player.thumbnail.getTotalLength(), (double) length / fileRate, 512.0 / fileRate);
    EXPECT_TRUE (player.thumbnail.isFullyLoaded());

    // It goes on from where it waited, with the file's own samples, and ends at the end.
    const auto more = renderPlayer (player, 2048);
    EXPECT_GT (peakBetween (more, 512, 2048), 0.45f);
    const int from = (int) std::lround (player.getCurrentPosition() * fileRate);
    const auto exact = renderPlayer (player, 256);
    for (int i = 0; i < 256; i += 37)
        EXPECT_NEAR (exact.getSample (0, i), sampleAt (from + i, 0), 2.0e-3f) << i;
    renderPlayer (player, (int) (length - from) + 1024);
    EXPECT_FALSE (player.isRunning());
}

// Fault: a jump past what was decoded was pulled back to the decoded edge and
// played from there. It waits where it was asked, silent, and plays from
// there once that part is decoded, fading in: whether the deck was paused or
// playing at the jump.
TEST (FilePlayerStreaming, AJumpPastWhatIsDecodedPlaysFromThereOnceItIsDecoded)
{
    for (const bool playing : { false, true })
    {
        SCOPED_TRACE (playing ? "playing at the jump" : "paused at the jump");
        StreamingDeck deck (4 * part);
        deck.gate.holdAt = part + 1;
        auto& player = deck.player;
        ASSERT_TRUE (deck.load());
        const juce::int64 target = 3 * part + 12345;

        if (playing)
        {
            player.play();
            renderPlayer (player, 4096);
        }
        player.setPosition ((double) target / fileRate);
        // A playing deck's jump completes through its fade and its timer.
        for (int i = 0; i < 40; ++i)
        {
            renderPlayer (player, 256);
            pumpMessages (2);
        }
        if (! playing)
            player.play();
        const auto waiting = renderPlayer (player, 8192);
        EXPECT_EQ (peakBetween (waiting, 0, 8192), 0.0f) << "nothing plays from elsewhere meanwhile";
        EXPECT_TRUE (player.isRunning());
        EXPECT_NEAR (player.getCurrentPosition() * fileRate, (double) target, 1.0) << "it waits where it was asked";

        deck.gate.released.signal();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return player.isFullyDecoded(); }));
        const auto out = renderPlayer (player, 4096);
        EXPECT_LT (std::abs (out.getSample (0, 0)), 0.01f) << "it fades in";
        EXPECT_GT (peakBetween (out, 512, 4096), 0.45f);
        for (int i = 1024; i < 4096; i += 97)
            EXPECT_NEAR (out.getSample (0, i), sampleAt (target + i, 0), 2.0e-3f) << i;
        EXPECT_NEAR (player.getCurrentPosition() * fileRate, (double) (target + 4096), 1.0);
    }
}

// The performer's case: an 11-minute MP3 on a playing deck, sent to 97 % the
// moment it shows. Once that part is decoded the deck plays from 97 %.
TEST (FilePlayerStreaming, ALongMp3SentTo97PercentRightAfterLoadPlaysFromThere)
{
    TempFolder temp;
    const auto file = temp.file ("eleven minutes.mp3");
    ASSERT_TRUE (writeLongMp3 (file, temp.file ("piece.mp3"), makeSine (441.0, fileRate, 30 * (int) fileRate, 0.5f),
                               fileRate, 660.0));
    AudioFilePlayer player;
    player.prepareToPlay (256, fileRate);
    bool done = false, ok = false;
    player.loadFileAsync (file, [&] (bool loaded) { ok = loaded; done = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return done; }, 10000) && ok);
    ASSERT_NEAR (player.getLengthInSeconds(), 660.0, 1.0);

    player.play();
    renderPlayer (player, 256);
    const double target = 0.97 * player.getLengthInSeconds();
    player.setPosition (target);
    EXPECT_LT ((double) player.getDecodedFrames() / fileRate, target) << "the click lands past what is decoded";

    // Played on, block by block, while the rest decodes.
    int renderedSinceClick = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while ((! player.isFullyDecoded() || renderedSinceClick < 44100) && juce::Time::getMillisecondCounter() < deadline)
    {
        renderPlayer (player, 512);
        renderedSinceClick += 512;
        pumpMessages (1);
    }
    ASSERT_TRUE (player.isFullyDecoded());
    const double position = player.getCurrentPosition();
    EXPECT_GE (position, target - 0.01);
    EXPECT_LE (position, target + (double) renderedSinceClick / fileRate);
    EXPECT_GT (peakBetween (renderPlayer (player, 4096), 0, 4096), 0.3f) << "and it is heard there";
}

// A part that cannot be read ends the track where its good audio ends: it
// plays that far and stops, as a cut file does.
TEST (FilePlayerStreaming, AReadFailureAfterTheFirstPartEndsTheTrackThere)
{
    const juce::int64 length = 3 * part;
    StreamingDeck deck (length);
    deck.gate.failAt = 2 * part + 5;
    auto& player = deck.player;

    ASSERT_TRUE (deck.load());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return player.isFullyDecoded(); }));
    pumpMessages (20);
    EXPECT_EQ (player.getDecodedFrames(), 2 * part);
    EXPECT_NEAR (player.getLengthInSeconds(), (double) (2 * part) / fileRate, 1.0e-9);

    player.play();
    const auto out = renderPlayer (player, (int) (2 * part) + 4096);
    EXPECT_GT (peakBetween (out, (int) part + 1000, (int) (2 * part) - 1000), 0.45f);
    EXPECT_FALSE (player.isRunning());
}

// A track whose first part cannot be read is refused, and the deck keeps
// what it had.
TEST (FilePlayerStreaming, AFirstPartThatCannotBeReadLeavesTheDeckAsItWas)
{
    StreamingDeck deck (3 * part);
    deck.gate.failAt = 10;
    auto& player = deck.player;
    const auto good = deck.temp.file ("good.wav");
    ASSERT_TRUE (writeAudioFile (good, makeSine (441.0, fileRate, 44100), fileRate));
    ASSERT_TRUE (player.loadFile (good));

    EXPECT_FALSE (deck.load());
    EXPECT_EQ (player.getCurrentFile(), good);
    EXPECT_TRUE (player.isFullyDecoded());
    EXPECT_EQ (player.getDecodedFrames(), 44100);
}
