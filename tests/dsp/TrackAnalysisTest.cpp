/*
 * Key and tempo analysis is run on synthetic chords, drums and silence whose answers are known
 * beforehand. Most tests send a reader through analyseTrack into a record already holding older
 * values, which shows both what is overwritten and what is kept. The others call keyFromChroma or
 * measureTempoAndKey directly, or hand files to a TrackAnalyser and run the message loop to
 * receive its callbacks.
 */
#include "dsp/TrackAnalysis.h"
#include "dsp/AnalysisFixtures.h"
#include "support/Fixtures.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

using vxm::TrackAnalysis;
using vxm::test::BufferReader;

namespace
{
// A record as the playlist keeps it, with values from before the analysis.
TrackAnalysis analysed (juce::AudioFormatReader* reader)
{
    TrackAnalysis track;
    // Values no test expects as a result: a 99 or 5 found afterwards means the number was left
    // alone, and an "old" that the text was not renewed.
    track.bpm = 99.0f;
    track.keyIndex = 5;
    track.bpmText = "old";
    track.keyText = "old";
    vxm::analyseTrack (track, reader);
    return track;
}
} // namespace

TEST (KeyAnalysisTest, ChordProgressionsNameTheirKey)
{
    struct Case
    {
        const char* key;
        // Major keys are 0..11 in semitones above C, and minor keys follow from 12: A is 9, so Am
        // is 21, and F# is 6, so F#m is 18.
        int index;
        std::vector<std::vector<int>> chords; // MIDI notes, 2.5 s each
    };
    const Case cases[] = {
        { "C", 0, { { 60, 64, 67 }, { 65, 69, 72 }, { 67, 71, 74 }, { 60, 64, 67 } } },  // C F G C
        { "G", 7, { { 55, 59, 62 }, { 60, 64, 67 }, { 62, 66, 69 }, { 55, 59, 62 } } },  // G C D G
        { "Eb", 3, { { 63, 67, 70 }, { 68, 72, 75 }, { 70, 74, 77 }, { 63, 67, 70 } } }, // Eb Ab Bb Eb
        { "Am", 21, { { 57, 60, 64 }, { 62, 65, 69 }, { 64, 68, 71 }, { 57, 60, 64 } } }, // Am Dm E Am
        { "F#m", 18, { { 66, 69, 73 }, { 71, 74, 78 }, { 73, 77, 80 }, { 66, 69, 73 } } }, // F#m Bm C# F#m
    };
    for (const auto& c : cases)
    {
        BufferReader reader (vxm::test::makeChords (c.chords, 44100.0, 2.5), 44100.0);
        const auto track = analysed (&reader);
        EXPECT_EQ (track.keyText, c.key);
        EXPECT_EQ (track.keyIndex, c.index) << c.key;
    }
}

TEST (KeyAnalysisTest, TiesGoToTheEarlierRootThenToMajor)
{
    std::array<double, 12> flat {};
    // Nothing tells the keys apart here, so the first root wins and, within it, major: index 0.
    EXPECT_EQ (vxm::keyFromChroma (flat), 0);
    // Every class alike: every root scores the same; the minor profile sums higher.
    flat.fill (1.0);
    EXPECT_EQ (vxm::keyFromChroma (flat), 12);
    EXPECT_EQ (vxm::keyName (12), "Cm");
    EXPECT_EQ (vxm::keyName (10), "Bb");
    // The index that stands for no key has a text of its own.
    EXPECT_EQ (vxm::keyName (-1), "--");
}

TEST (TrackAnalysisTest, DrumTracksGiveTheirTempoRoundedAndFolded)
{
    // 120 BPM at 48 kHz: lag 47, 119.68 BPM.
    BufferReader at48 (vxm::test::makeDrumPattern (120.0, 48000.0, 12.0, true), 48000.0);
    const auto a = analysed (&at48);
    EXPECT_FLOAT_EQ (a.bpm, (float) (5625.0 / 47.0));
    // Only the text is rounded; the number keeps its fraction.
    EXPECT_EQ (a.bpmText, "120");

    // A rate at which 172 BPM is exactly 32 frames a beat: 172 is folded to 86.
    const double rate = 172.0 * 32.0 * 512.0 / 60.0;
    BufferReader fast (vxm::test::makeDrumPattern (172.0, rate, 12.0, true), rate);
    const auto b = analysed (&fast);
    EXPECT_FLOAT_EQ (b.bpm, 86.0f);
    EXPECT_EQ (b.bpmText, "86");
}

TEST (TrackAnalysisTest, SilenceHasNoTempoAndIsCMajor)
{
    BufferReader reader (vxm::test::makeSilence (5 * 48000), 48000.0);
    const auto track = analysed (&reader);
    EXPECT_EQ (track.bpmText, "--");
    // Tempo and key are handled separately: the old tempo stays because none was found, while the
    // key index changes from 5 to 0.
    EXPECT_EQ (track.bpm, 99.0f);
    EXPECT_EQ (track.keyText, "C");
    EXPECT_EQ (track.keyIndex, 0);
}

TEST (TrackAnalysisTest, NoReaderOrTooShortGiveDashesAndKeepTheNumbers)
{
    auto shortDrums = vxm::test::makeDrumPattern (120.0, 48000.0, 1.0, false);
    // Cut to just under the 1024 samples named below, keeping the start of the pattern.
    shortDrums.setSize (2, 1000, true);
    BufferReader tooShort (shortDrums, 48000.0);

    const std::pair<const char*, juce::AudioFormatReader*> cases[] = { { "no reader", nullptr },
                                                                        { "under 1024 samples", &tooShort } };
    for (auto [what, reader] : cases)
    {
        // Without a usable reader both texts become dashes, but neither number is touched. Code
        // that needs to know whether a value is current must not go by the numbers alone.
        const auto track = analysed (reader);
        EXPECT_EQ (track.bpmText, "--") << what;
        EXPECT_EQ (track.keyText, "--") << what;
        EXPECT_EQ (track.bpm, 99.0f) << what;
        EXPECT_EQ (track.keyIndex, 5) << what;
    }
}

TEST (TrackAnalysisTest, MemoryThatCannotBeHadGivesNoEstimate)
{
    BufferReader reader (vxm::test::makeDrumPattern (120.0, 48000.0, 5.0, true), 48000.0);
    // Starts with a tempo and a key, so the 0 and -1 below must have been written by the failed
    // call.
    vxm::TempoAndKey found { 1.0, 1 };
    {
        vxm::test::FailingAllocations noMemory;
        found = vxm::measureTempoAndKey (&reader);
    }
    EXPECT_EQ (found.bpm, 0.0);
    EXPECT_EQ (found.keyIndex, -1);
    // With memory available the same reader gives a tempo, which rules out the audio as the cause.
    EXPECT_GT (vxm::measureTempoAndKey (&reader).bpm, 0.0);
}

TEST (TrackAnalysisTest, UnderASecondHasAKeyButNoTempo)
{
    // 0.6 s at 44.1 kHz: too short for any beat lag.
    const std::vector<std::vector<int>> chord { { 57, 60, 64 } };
    // 26460 samples allow a longest lag of 26460 / 1024, rounded down to 25, while the shortest at
    // this rate is 28. The key needs no beat, so one chord is enough for it.
    BufferReader reader (vxm::test::makeChords (chord, 44100.0, 0.6), 44100.0);
    const auto track = analysed (&reader);
    EXPECT_EQ (track.bpmText, "--");
    EXPECT_EQ (track.bpm, 99.0f);
    EXPECT_EQ (track.keyText, "Am");
}

TEST (TrackAnalysisWorkerTest, ResultsArriveOnTheMessageThreadUntilTheAnalyserGoes)
{
    vxm::test::TempFolder temp;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::vector<std::vector<int>> progression { { 55, 59, 62 }, { 60, 64, 67 }, { 62, 66, 69 }, { 55, 59, 62 } };
    const auto song = temp.file ("song.wav");
    ASSERT_TRUE (vxm::test::writeAudioFile (song, vxm::test::makeChords (progression, 44100.0, 2.5), 44100.0));

    // Declared outside the analyser's scope, so it is still there to count any callback that comes
    // after the analyser has gone.
    std::vector<TrackAnalysis> results;
    bool onMessageThread = true;
    {
        vxm::TrackAnalyser analyser (formats);
        auto collect = [&] (const TrackAnalysis& r)
        {
            onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
            results.push_back (r);
        };
        // The results are expected in the order of the requests, so the song is results[0] and the
        // missing file results[1]. A file that cannot be opened still gets its callback, with
        // dashes.
        analyser.analyse (song, collect);
        analyser.analyse (temp.file ("missing.wav"), collect);
        for (int waited = 0; waited < 5000 && results.size() < 2; waited += 10)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        ASSERT_EQ (results.size(), 2u);

        // The analyser is destroyed right after this request, and its callback must then not run.
        analyser.analyse (song, collect);
    }
    // Time enough for a stray callback to show up as a third result.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    EXPECT_EQ (results.size(), 2u);
    EXPECT_TRUE (onMessageThread);
    EXPECT_EQ (results[0].keyText, "G");
    EXPECT_EQ (results[1].keyText, "--");
    EXPECT_EQ (results[1].bpmText, "--");
}
