/*
 * Tempo is tested from both of its sources: taps fed to BpmSync, and audio passed to its
 * estimator. Synthetic drum patterns of known BPM go through a reader, and the result is compared
 * with the tempo of a whole frame lag, not with the nominal BPM. The request tests write such
 * patterns to disk, call requestEstimate and then run the message loop, because a result is only
 * delivered there. A readout and a delay show how a new tempo travels on through onTempoChanged.
 */
#include "dsp/BpmSync.h"
#include "dsp/TempoEstimate.h"
#include "panels/effects/DelayTempoReadout.h"
#include "dsp/AnalysisFixtures.h"
#include "support/Fixtures.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>

using vxm::tempo::foldTempo;

namespace
{
// Lags count frames of 512 samples, so 48 kHz gives 5625 frames a minute and 44.1 kHz gives
// 5167.97. Dividing by a lag turns it into BPM.
double framesPerMinute (double rate) { return rate / 512.0 * 60.0; }

// The algorithm's answer for a beat of bpm: fpm over the whole lag nearest
// `beats` beat periods, folded.
double answerAt (double bpm, double rate, int beats)
{
    // At 48 kHz, 155 BPM has a period of 36.29 frames. One beat rounds to lag 36, which is 156.25
    // BPM; two beats, 72.58, round to lag 73, which is 77.05 BPM and already within the folding
    // range, so it stays an octave down.
    const double fpm = framesPerMinute (rate);
    return foldTempo (fpm / std::round (beats * fpm / bpm));
}

// Across 70..170 BPM at both common rates: where the beat period lies within
// a quarter frame of a whole lag, the result is fpm over that lag. Nearer
// half a frame, the two-beat lag fits the pulses better and may win; the
// result is then that lag's tempo, folded: the same tempo an octave off at
// most, never another one.
void checkAcrossTheRange (bool withBassAndNoise)
{
    // Steps of 5 are exact in a double, so the loop does reach 170.
    for (double rate : { 44100.0, 48000.0 })
        for (double bpm = 70.0; bpm <= 170.0; bpm += 5.0)
        {
            SCOPED_TRACE (juce::String (bpm) + " BPM at " + juce::String (rate));
            vxm::test::BufferReader reader (vxm::test::makeDrumPattern (bpm, rate, 15.0, withBassAndNoise), rate);
            const double got = BpmSync::estimateTempo (reader);
            // 120 BPM at 48 kHz gives 46.875 frames, 0.125 from lag 47, so only the one-beat
            // answer is accepted there.
            const double period = framesPerMinute (rate) / bpm;
            if (std::abs (period - std::round (period)) <= 0.25)
                EXPECT_DOUBLE_EQ (got, answerAt (bpm, rate, 1));
            else
                EXPECT_TRUE (got == answerAt (bpm, rate, 1) || got == answerAt (bpm, rate, 2)) << got;
        }
}

// Runs the message loop until done() or about five seconds have passed.
bool pumpUntil (const std::function<bool()>& done)
{
    // Each pass lets the loop run for 10 ms, and done() is asked before the next one, so a quick
    // result ends the wait early.
    for (int waited = 0; waited < 5000 && ! done(); waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // Asked once more, so that a result from the last pass still counts.
    return done();
}
} // namespace

//==============================================================================
TEST (TapTempoTest, TwoTapsHalfASecondApartGive120AndAPauseStartsANewRun)
{
    BpmSync sync;
    sync.tapAt (1000.0);
    // One tap has no interval yet, so the tempo stays at its initial 0.
    EXPECT_EQ (sync.bpm, 0.0);
    sync.tapAt (1500.0);
    EXPECT_DOUBLE_EQ (sync.bpm, 120.0);

    // 4 s later: a new run that keeps the tempo until it has an interval.
    sync.tapAt (5500.0);
    EXPECT_DOUBLE_EQ (sync.bpm, 120.0);
    // The old 500 ms interval must be gone. Averaged with the coming 600 ms it would give about
    // 109.1 BPM instead of 100.
    EXPECT_TRUE (sync.tapIntervals.isEmpty());
    sync.tapAt (6100.0);
    EXPECT_DOUBLE_EQ (sync.bpm, 100.0);

    // A pause of exactly 3 s also ends the run.
    sync.tapAt (9100.0);
    EXPECT_DOUBLE_EQ (sync.bpm, 100.0);
    EXPECT_TRUE (sync.tapIntervals.isEmpty());
}

TEST (TapTempoTest, OnlyTheLastFourIntervalsCount)
{
    BpmSync sync;
    double t = 1000.0;
    // Taps at 1000, 1600, 2200, 2800 and 3400 ms make four intervals of 600 ms. The loop leaves t
    // one step past the last tap.
    for (int i = 0; i < 5; ++i, t += 600.0)
        sync.tapAt (t);
    EXPECT_DOUBLE_EQ (sync.bpm, 100.0);
    // The last tap was at t - 600, so this one follows it by 400 ms. The mean of 600, 600, 600 and
    // 400 is 550 ms; with the oldest interval still counted it would be 560 ms, about 107.1 BPM.
    sync.tapAt (t - 600.0 + 400.0);
    EXPECT_EQ (sync.tapIntervals.size(), 4);
    EXPECT_NEAR (sync.bpm, 60000.0 / 550.0, 1e-9); // about 109.1
}

TEST (TapTempoTest, TapsReadTheMillisecondClock)
{
    BpmSync sync;
    sync.tap();
    // The sleep lasts at least 100 ms, which caps the tempo at 600 BPM. A busy machine only
    // lengthens the interval and lowers the tempo, so no exact value is expected.
    juce::Thread::sleep (100);
    sync.tap();
    EXPECT_GT (sync.bpm, 0.0);
    EXPECT_LE (sync.bpm, 600.0);
}

//==============================================================================
TEST (TempoDetectionTest, DrumPatternsGiveTheirBeatLag)
{
    checkAcrossTheRange (false);
}

TEST (TempoDetectionTest, DrumPatternsWithABassLineAndNoiseGiveTheirBeatLag)
{
    checkAcrossTheRange (true);
}

TEST (TempoDetectionTest, LagsAndFolding)
{
    // Lag 31 is about 181.5 BPM and lag 93 about 60.5 BPM. The search thus reaches past both ends
    // of 70..170, and its results still need folding.
    const auto at48 = vxm::tempo::lagRange (48000.0, 30 * 48000);
    EXPECT_EQ (at48.lagMin, 31);
    EXPECT_EQ (at48.lagMax, 93);
    // A short file limits the longest lag to n / 1024.
    EXPECT_EQ (vxm::tempo::lagRange (48000.0, 72000).lagMax, 70);
    // The lag limits scale with the rate: 28 and 86 frames here are about 184.6 and 60.1 BPM.
    const auto at44 = vxm::tempo::lagRange (44100.0, 30 * 44100);
    EXPECT_EQ (at44.lagMin, 28);
    EXPECT_EQ (at44.lagMax, 86);

    // Folding halves or doubles until the tempo lies in 70..170, both ends included: 400 goes over
    // 200 to 100, and 30 over 60 to 120.
    const std::pair<double, double> folds[] = { { 190.0, 95.0 }, { 65.0, 130.0 }, { 172.0, 86.0 }, { 70.0, 70.0 },
                                                { 170.0, 170.0 }, { 400.0, 100.0 }, { 30.0, 120.0 } };
    for (auto [estimate, folded] : folds)
        EXPECT_DOUBLE_EQ (foldTempo (estimate), folded) << estimate;
}

TEST (TempoDetectionTest, NoEstimateWithoutOnsetsEnoughAudioOrMemory)
{
    using vxm::test::BufferReader;
    auto drums = [] (int numSamples)
    {
        // The pattern is made at full length and then cut. Passing true keeps the samples from the
        // start, so the short cases still contain drum sound and fail for their length alone.
        auto b = vxm::test::makeDrumPattern (120.0, 48000.0, 2.0, false);
        b.setSize (2, numSamples, true);
        return b;
    };
    // A constant level is loud but never rises, so it has no onsets to measure.
    auto dc = vxm::test::makeSilence (480000);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (dc.getWritePointer (ch), 0.5f, dc.getNumSamples());

    struct Case
    {
        const char* what;
        // The array owns its readers, which lets the loop treat all the cases alike.
        std::unique_ptr<juce::AudioFormatReader> reader;
    };
    Case cases[] = {
        { "silence", std::make_unique<BufferReader> (vxm::test::makeSilence (20 * 48000), 48000.0) },
        { "a steady level", std::make_unique<BufferReader> (dc, 48000.0) },
        { "under 1024 samples", std::make_unique<BufferReader> (drums (1000), 48000.0) },
        { "4096 samples", std::make_unique<BufferReader> (drums (4096), 48000.0) },
        // 0.6 s: n / 1024 = 28 lies below the shortest lag of 31.
        { "too short for the lags", std::make_unique<BufferReader> (drums (28800), 48000.0) },
        { "no sample rate", std::make_unique<BufferReader> (drums (96000), 0.0) },
    };
    for (auto& c : cases)
        EXPECT_EQ (BpmSync::estimateTempo (*c.reader), 0.0) << c.what;

    // Memory that cannot be had gives no estimate instead of ending the program.
    BufferReader reader (drums (96000), 48000.0);
    // Starts at a value the estimator does not return here, so the 0 below must come from the
    // call.
    double estimate = -1.0;
    {
        // The reader is built before this scope, as it needs memory of its own, and the checks
        // come after it for the same reason.
        vxm::test::FailingAllocations noMemory;
        estimate = BpmSync::estimateTempo (reader);
    }
    EXPECT_EQ (estimate, 0.0);
    // The same reader gives a tempo once memory is back, so the 0 above was due to the failed
    // allocation and not to the audio.
    EXPECT_GT (BpmSync::estimateTempo (reader), 0.0);
}

//==============================================================================
TEST (BpmSyncTest, EstimatesAreHeldTo20To300AndNoneKeepsTheTempo)
{
    BpmSync sync;
    int refreshes = 0;
    sync.onTempoChanged = [&] { ++refreshes; };

    // The steps build on each other: 0, a negative number and NaN each leave the tempo of the step
    // before, while 500 and 5 are real estimates and are clamped to 300 and 20.
    const std::pair<double, double> steps[] = { { foldTempo (190.0), 95.0 }, { 0.0, 95.0 },  { 500.0, 300.0 },
                                                { 5.0, 20.0 },               { -3.0, 20.0 }, { std::nan (""), 20.0 } };
    for (auto [estimate, stored] : steps)
    {
        sync.takeEstimate (estimate);
        EXPECT_DOUBLE_EQ (sync.bpm, stored) << estimate;
    }
    // The callback runs for all six steps, also for those that leave the tempo as it was.
    EXPECT_EQ (refreshes, 6);
}

TEST (BpmSyncTest, DeckChoice)
{
    // The second file is chosen in just one of the four combinations: first flag false and second
    // flag true. The paths are only compared, so the files need not exist.
    const juce::File one ("/one.wav"), two ("/two.wav");
    EXPECT_EQ (BpmSync::chooseDeckFile (true, false, one, two), one);
    EXPECT_EQ (BpmSync::chooseDeckFile (true, true, one, two), one);
    EXPECT_EQ (BpmSync::chooseDeckFile (false, false, one, two), one);
    EXPECT_EQ (BpmSync::chooseDeckFile (false, true, one, two), two);
}

namespace
{
// The framework builds a new fixture for each test, so files and delay settings do not carry over
// from one test to the next.
class BpmSyncRequestTest : public ::testing::Test
{
protected:
    BpmSyncRequestTest() { formats.registerBasicFormats(); }

    juce::File writeDrums (const juce::String& name, double bpm)
    {
        auto f = temp.file (name);
        // EXPECT and not ASSERT, since an ASSERT can only return from a function without a result.
        EXPECT_TRUE (vxm::test::writeAudioFile (f, vxm::test::makeDrumPattern (bpm, 48000.0, 12.0, true), 48000.0));
        return f;
    }

    vxm::test::TempFolder temp;
    juce::AudioFormatManager formats;
    DelayProcessor delay;
};
} // namespace

TEST_F (BpmSyncRequestTest, DetectedTempoReachesTheLabelAndTheSyncedDelayOnTheMessageThread)
{
    // 120 BPM at 48 kHz is 46.875 frames a beat: lag 47.
    const auto file = writeDrums ("drums.wav", 120.0);
    delay.prepare (48000.0);
    BpmSync sync;
    DelayTempoReadout readout (sync, delay);
    // With sync on and a quarter note chosen, the delay time should equal one beat, which makes
    // the value below easy to work out.
    readout.syncMode = true;
    readout.divisionId = 8; // "1/4"
    int refreshes = 0;
    bool onMessageThread = true;
    sync.onTempoChanged = [&]
    {
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        ++refreshes;
        readout.updateBpmLabel();
    };

    sync.requestEstimate (file, formats);
    // The result can only come in through the message loop, which has not run since the request.
    EXPECT_EQ (refreshes, 0);
    ASSERT_TRUE (pumpUntil ([&] { return refreshes > 0; }));
    EXPECT_TRUE (onMessageThread);
    // Lag 47 gives 119.68 BPM, shown as 119.7. One beat of it is 60000 / 119.68, about 501.3 ms,
    // and that must reach the delay through updateBpmLabel.
    const double expected = 5625.0 / 47.0;
    EXPECT_DOUBLE_EQ (sync.bpm, expected);
    EXPECT_EQ (readout.labelText, "119.7 BPM");
    EXPECT_FLOAT_EQ (delay.delayMs.load(), (float) (60000.0 / expected));
}

TEST_F (BpmSyncRequestTest, WithoutAUsableFileOnlyTheLabelIsRefreshed)
{
    BpmSync sync;
    DelayTempoReadout readout (sync, delay);
    int refreshes = 0;
    sync.onTempoChanged = [&] { ++refreshes; readout.updateBpmLabel(); };

    // An empty path, a folder and a missing file are all turned down within the call itself: the
    // label is right and the refresh counted without running the message loop.
    for (const auto& f : { juce::File(), temp.get(), temp.file ("missing.wav") })
    {
        sync.requestEstimate (f, formats);
        EXPECT_EQ (readout.labelText, "-- BPM");
    }
    EXPECT_EQ (refreshes, 3);

    // An unreadable file is tried on the worker and keeps the tempo.
    sync.bpm = 100.0;
    const auto text = temp.file ("notes.wav");
    text.replaceWithText ("not audio");
    sync.requestEstimate (text, formats);
    ASSERT_TRUE (pumpUntil ([&] { return refreshes == 4; }));
    EXPECT_EQ (sync.bpm, 100.0);
    EXPECT_EQ (readout.labelText, "100.0 BPM");
}

TEST_F (BpmSyncRequestTest, OnlyTheNewestRequestIsTaken)
{
    const auto slow = writeDrums ("slow.wav", 90.0);
    const auto fast = writeDrums ("fast.wav", 140.0);
    BpmSync sync;
    int refreshes = 0;
    sync.onTempoChanged = [&] { ++refreshes; };

    // Both requests are made before the loop runs, so neither result can have been delivered when
    // the second one replaces the first.
    sync.requestEstimate (slow, formats);
    sync.requestEstimate (fast, formats);
    ASSERT_TRUE (pumpUntil ([&] { return refreshes > 0; }));
    // Leaves time for a late result of the first request, which would raise the count to 2.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (refreshes, 1);
    // 140 BPM: 40.18 frames a beat, lag 40.
    EXPECT_DOUBLE_EQ (sync.bpm, 5625.0 / 40.0);
}

TEST_F (BpmSyncRequestTest, AResultForASyncThatHasGoneIsDropped)
{
    const auto file = writeDrums ("drums.wav", 120.0);
    int refreshes = 0;
    {
        // The inner scope destroys the sync right after the request. The counter lives outside it,
        // so a callback that still came would be counted.
        BpmSync sync;
        sync.onTempoChanged = [&] { ++refreshes; };
        sync.requestEstimate (file, formats);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (refreshes, 0);
}
