/*
 * Builds the main component once for each kind of unusable mapping file and checks that both
 * mapping tables stay empty. Each case is a label and a function that puts something at the
 * mapping path. The loop gives every case its own temporary home and devices, and runs that
 * function before construction, since that is when the file is read.
 */
#include "panels/deck/DeckTestSupport.h"
#include "support/FakeMidiDevices.h"

#include <sys/stat.h>

using namespace vxm::test;

// Whatever stands where the mapping file should be, the program starts
// without mappings, at once.
TEST (HostileMidiStart, UnusableMappingFilesLeaveTheMapperEmpty)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    };
    const Case cases[] {
        { "a pipe", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); } },
        { "a document type", [] (const juce::File& f)
          {
              // Root and containers have the expected names, so the document type and its external
              // entity are what set this case apart.
              f.replaceWithText ("<!DOCTYPE VexmoorMidi [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                 "<VexmoorMidi><MidiMappings><Map cc=\"7\" param=\"&x;\"/></MidiMappings></VexmoorMidi>");
          } },
        { "another root", [] (const juce::File& f)
          { f.replaceWithText ("<vexmoormidi><MidiMappings><Map cc=\"7\" param=\"d1_vol\"/></MidiMappings></vexmoormidi>"); } },
        { "binary noise", [] (const juce::File& f)
          {
              juce::MemoryBlock noise (4096);
              // A fixed seed gives the same 4096 bytes on every run, so a failure can be repeated.
              juce::Random r (7);
              r.fillBitsRandomly (noise.getData(), noise.getSize());
              f.replaceWithData (noise.getData(), noise.getSize());
          } },
    };
    for (const auto& c : cases)
    {
        TempHome home;
        LookStateGuard look;
        FakeMidiDevices devices;
        ScopedMidiDeviceProvider scope (devices);
        const auto file = MainComponent::getMidiMappingsFile();
        file.getParentDirectory().createDirectory();
        c.make (file);

        auto main = std::make_unique<MainComponent>();
        EXPECT_TRUE (main->getMidiMapper().mappings.empty()) << c.what;
        EXPECT_TRUE (main->getMidiMapper().keyMappings.empty()) << c.what;
        // Destroyed and pumped inside the loop, while this case's devices and home are still
        // alive, so nothing queued runs into the next case.
        main.reset();
        pumpMessages (10);
    }
}
