/*
 * Loads damaged, oversized and non-regular files as sessions, mapping files, recent lists and pad
 * files. A refused session must leave the engine and the recent list as they were, while a
 * readable one with absurd numbers loads with values brought into range. Most tests run on a whole
 * main component from MainFixture; the last one calls the pad reader directly. Named pipes recur
 * because opening one for reading normally blocks until a writer appears, which would hang the
 * program.
 */
#include "panels/deck/DeckTestSupport.h"
#include "persistence/SamplePadFile.h"
#include "persistence/SessionFile.h"

#include <sys/stat.h>

using namespace vxm::test;

namespace
{
class SessionHostile : public MainFixture
{
protected:
    // Every kind of file a performer might hand over by mistake or malice.
    std::vector<std::pair<juce::String, juce::File>> hostileFiles()
    {
        std::vector<std::pair<juce::String, juce::File>> files;
        // The name serves both as the file name and as the label shown on failure.
        auto add = [&] (const juce::String& name, const juce::String& text)
        {
            const auto f = folder.file (name);
            f.replaceWithText (text);
            files.push_back ({ name, f });
        };
        add ("empty", "");
        {
            const auto f = folder.file ("binary");
            juce::MemoryBlock junk (4096);
            // A fixed pattern, not random data: the cast keeps the low byte, so i = 7 gives 259
            // and is stored as 3.
            for (size_t i = 0; i < junk.getSize(); ++i)
                static_cast<char*> (junk.getData())[i] = (char) (i * 37);
            f.replaceWithData (junk.getData(), junk.getSize());
            files.push_back ({ "binary", f });
        }
        {
            // Written in 1 MB blocks, so the test does not hold all 50 MB in memory. The inner
            // scope closes the stream before the file is used.
            const auto f = folder.file ("huge");
            juce::FileOutputStream out (f);
            out.writeText ("<VexmoorSession>", false, false, nullptr);
            juce::MemoryBlock spaces (1024 * 1024, true);
            for (int i = 0; i < 50; ++i)
                out.write (spaces.getData(), spaces.getSize());
            out.flush();
            files.push_back ({ "50 MB", f });
        }
        // Every tag is closed, so depth is the only thing wrong with the markup.
        add ("deep", juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000));
        // The entity b expands to six times ten characters, so it is the declaration that matters
        // here, not the size.
        add ("entities", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
                         "<VexmoorSession><Master gain=\"&b;\"/></VexmoorSession>");
        const auto fifo = folder.file ("fifo.vxm");
        ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600);
        files.push_back ({ "fifo", fifo });
        return files;
    }
};
} // namespace

TEST_F (SessionHostile, HostileSessionFilesAreRefusedQuicklyAndChangeNothing)
{
    // A known value that must survive each refused load.
    engine().masterVolume.store (0.4f);
    const auto recentBefore = MainComponent::loadRecentSessions();
    for (const auto& [name, file] : hostileFiles())
    {
        // The limit of one second covers files that would be refused in the end but only after
        // long parsing.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        juce::String why;
        EXPECT_FALSE (main->loadSessionFromFile (file, &why)) << name;
        EXPECT_NE (why, "") << name;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0) << name;
        EXPECT_FLOAT_EQ (engine().masterVolume.load(), 0.4f) << name;
    }
    EXPECT_EQ (MainComponent::loadRecentSessions(), recentBefore);
    // A folder is no session either.
    EXPECT_FALSE (main->loadSessionFromFile (folder.get()));
}

TEST_F (SessionHostile, WildNumbersAreClampedAndPathsToPipesAreSkipped)
{
    // The name ends in .wav, so the extension alone cannot tell the loader that this is a pipe.
    const auto fifo = folder.file ("deck.wav");
    ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600);
    const auto f = folder.file ("wild.vxm");
    f.replaceWithText ("<VexmoorSession><Master gain=\"1e999\"/><Delay delayMs=\"nan\" feedback=\"99\"/>"
                       "<EQ><Band index=\"2\" q=\"0\" gain=\"1e30\" freq=\"-5\"/></EQ>"
                       "<Crossover gain0=\"500\" gain1=\"-500\"/><Mic micCh=\"999999\" lineChL=\"-3\" gain=\"inf\"/>"
                       "<Cue mode=\"77\"/><Siren waveform=\"40\" engine=\"-9\"/>"
                       "<Samples><Pad index=\"1\" path=\"" + fifo.getFullPathName() + "\" volume=\"9\"/></Samples>"
                       "<Decks><Deck index=\"0\" path=\"" + fifo.getFullPathName() + "\" trimGain=\"1e20\" pitchPercent=\"-1e9\"/></Decks>"
                       "<VinylSettings stopSpeed=\"99\" radioStation=\"-1\"/></VexmoorSession>");
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (main->loadSessionFromFile (f));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
    auto& e = engine();
    // 1e999 does not fit a double and reads as infinite, so the gain takes its default of 1.0.
    EXPECT_FLOAT_EQ (e.masterVolume.load(), 1.0f);
    // Two different rules: "nan" counts as missing and gives the default of 375, while the
    // feedback of 99 is a real number and is clamped to 1.15.
    EXPECT_FLOAT_EQ (e.mainDelay.delayMs.load(), 375.0f);
    EXPECT_FLOAT_EQ (e.mainDelay.feedback.load(), 1.15f);
    EXPECT_GT (e.eq.bands[2].q, 0.0f);
    EXPECT_TRUE (std::isfinite (e.eq.bands[2].gainDb));
    EXPECT_LE (e.crossover.bandGainDb[0].load(), 12.0f);
    EXPECT_GE (e.crossover.bandGainDb[1].load(), -24.0f);
    EXPECT_LE (e.inputs.micChannel.load(), 63);
    EXPECT_GE (e.inputs.line1LeftChannel.load(), 0);
    EXPECT_FLOAT_EQ (e.inputs.micGain.load(), 1.0f);
    EXPECT_EQ (e.cueMode.load(), 2);
    EXPECT_EQ (e.siren.wave.load(), 3);
    EXPECT_EQ (e.siren.engine.load(), 0);
    EXPECT_FALSE (e.samplePlayer.pads[1].loaded.load());
    // The pad's file is skipped, yet its volume is still applied, clamped from 9 to 1. The deck
    // below follows the same rule for trim and pitch.
    EXPECT_FLOAT_EQ (e.samplePlayer.pads[1].gain.load(), 1.0f);
    EXPECT_FALSE (e.deck1Player.isLoaded());
    EXPECT_FLOAT_EQ (e.deck1Player.trimGain.load(), 4.0f);
    EXPECT_FLOAT_EQ (e.deck1Player.pitchPercent.load(), -18.0f);
    EXPECT_EQ (main->getStopSpeed(), 2);
}

TEST_F (SessionHostile, HostileMappingAndRecentFilesAreIgnored)
{
    int applied = 0;
    // Counts how often a mapping reaches the program; it must stay at zero for both bad mapping
    // files.
    main->applySessionMappings = [&] (const juce::XmlElement&) { ++applied; };
    const auto f = folder.file ("s.vxm");
    // An empty string means the save succeeded; otherwise the result holds text.
    ASSERT_EQ (main->saveSessionToFile (f), "");
    const auto map = vxm::session::mappingFileFor (f);
    map.deleteFile();
    map.replaceWithText (juce::String::repeatedString ("<VexmoorMidi>", 100000));
    EXPECT_TRUE (main->loadSessionFromFile (f));
    // The old file has to go first, since mkfifo fails when the name is taken.
    map.deleteFile();
    ::mkfifo (map.getFullPathName().toRawUTF8(), 0600);
    // A mapping that cannot be used does not make the session itself fail.
    EXPECT_TRUE (main->loadSessionFromFile (f));
    EXPECT_EQ (applied, 0);

    const auto list = MainComponent::getRecentSessionsFile();
    list.deleteFile();
    ::mkfifo (list.getFullPathName().toRawUTF8(), 0600);
    EXPECT_TRUE (MainComponent::loadRecentSessions().isEmpty());
    list.deleteFile();
    // A million empty lines hold no path, so the list is empty.
    list.replaceWithText (juce::String::repeatedString ("\n", 1000000));
    EXPECT_TRUE (MainComponent::loadRecentSessions().isEmpty());
}

TEST (SamplePadFileBounds, PipesAndDeepFilesAreNotParsed)
{
    TempFolder folder;
    const auto fifo = folder.file ("sample_pads.xml");
    ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600);
    EXPECT_TRUE (vxm::samplepads::read (fifo).empty());
    const auto deep = folder.file ("deep.xml");
    // The right root name, nested without end tags, so the name alone cannot get the file
    // accepted.
    deep.replaceWithText (juce::String::repeatedString ("<VexmoorSamplePads>", 100000));
    EXPECT_TRUE (vxm::samplepads::read (deep).empty());
}
