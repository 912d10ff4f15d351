/*
 * Drives the whole main component against fake MIDI devices and a mapping file on disk, following
 * a mapping from start-up to saving. A controller message sent into the fake input passes through
 * the mapper to a deck's volume, and a click on PLAY travels the other way, ending as bytes
 * recorded for the fake output. Much of this work finishes on the message loop, so the tests pump
 * messages until a condition holds. The fixture puts the devices and the file in place before it
 * builds the component, because mappings are read during construction.
 */
#include "midi/MidiMappingFile.h"
#include "panels/mixer/AudioSettingsWindow.h"
#include "panels/mixer/MidiDeviceSettings.h"
#include "panels/deck/DeckTestSupport.h"
#include "persistence/AppFolders.h"
#include "support/FakeMidiDevices.h"

#include <thread>

using namespace vxm::test;

namespace
{
// Number 164 is 128 + 36, and the light test later expects note 0x24, which is 36, so numbers from
// 128 up stand for notes here.
const char* const handWritten =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<VexmoorMidi>\n"
    "  <MidiMappings>\n"
    "    <Map cc=\"7\" ch=\"0\" param=\"d1_vol\" mode=\"2\"/>\n"
    "    <Map cc=\"164\" ch=\"0\" param=\"d1_playstop\"/>\n"
    "  </MidiMappings>\n"
    "  <KeyMappings>\n"
    "    <Key code=\"112\" param=\"d1_playstop\"/>\n"
    "  </KeyMappings>\n"
    "</VexmoorMidi>\n";
} // namespace

// The program's main component in a temporary home with a hand-written
// mapping file and a scripted controller.
class MidiMain : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 256;

    // The order matters: the component has its mappings as soon as it is built, so a file written
    // afterwards would go unnoticed. The engine is prepared by hand because no audio device does
    // it here.
    MidiMain()
    {
        devices.addInput ("Pad Controller MIDI In");
        devices.addOutput ("Pad Controller MIDI Out");
        MainComponent::getMidiMappingsFile().getParentDirectory().createDirectory();
        MainComponent::getMidiMappingsFile().replaceWithText (handWritten);
        main = std::make_unique<MainComponent>();
        main->getEngine().prepareToPlay (block, rate);
    }

    // The component goes first, then the loop is pumped while the fake devices and the temporary
    // home still exist, so callbacks left in the queue do not meet destroyed members.
    ~MidiMain() override
    {
        main.reset();
        pumpMessages (20);
    }

    MidiMapper& mapper() { return main->getMidiMapper(); }
    juce::StringArray lights() { return bytesOf (devices.sent["Pad Controller MIDI Out"]); }

    TempHome home;
    TempFolder folder;
    LookStateGuard look;
    FakeMidiDevices devices;
    ScopedMidiDeviceProvider scope { devices };
    // Declared last, so even without the explicit reset it would be destroyed before the provider
    // scope and the devices.
    std::unique_ptr<MainComponent> main;
};

TEST_F (MidiMain, StartUpRegistersLoadsThenOpensTheDevicesLater)
{
    for (const char* id : { "d1_vol", "d2_vol", "d1_pitch", "d1_playstop", "d1_phaser", "d1_rewind", "master_gain",
                            "siren_trigger", "both_vol", "both_pitch", "both_playstop", "both_phaser", "both_rewind" })
        EXPECT_EQ (mapper().params.count (id), 1u) << id;
    EXPECT_EQ (mapper().params.at ("both_vol").name, "Both Decks Volume");
    EXPECT_TRUE (mapper().params.at ("siren_trigger").isMomentary);

    EXPECT_EQ (mapper().mappings.size(), 2u) << "the file was loaded";
    // The file stores code 112, a lower-case p, while this press carries 80, the upper-case P.
    // Letter case must therefore not matter when a key is looked up.
    EXPECT_TRUE (main->keyPressed (juce::KeyPress ('P'), main.get())) << "a key from the file is kept from the rest";
    EXPECT_FALSE (main->keyPressed (juce::KeyPress ('j'), main.get()));

    EXPECT_FALSE (devices.isOpen ("Pad Controller MIDI In")) << "nothing is opened at construction";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return devices.isOpen ("Pad Controller MIDI In"); }, 10000));
    EXPECT_EQ (mapper().outputs.size(), 1u);
    // The input is opened a second time after start-up. The fake counts opens, so a single
    // successful opening is not enough to pass.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return devices.inputState ("Pad Controller MIDI In").opens >= 2; }, 10000))
        << "and once more";

    main.reset();
    EXPECT_FALSE (devices.isOpen ("Pad Controller MIDI In")) << "the devices close with the window";
}

TEST_F (MidiMain, AControllerMovesDeckOneAndPlayLightsTheController)
{
    // Opens the devices directly instead of waiting for the delayed start-up opening.
    mapper().openDevices();
    auto& player = main->getEngine().deck1Player;
    ASSERT_FLOAT_EQ (player.volume.load(), 1.0f);

    // The message is sent from another thread, as a real driver would deliver it. Joining first
    // means the send is over, and pumping then lets the message thread carry the value on: 32 /
    // 127 is about 0.252, far from the starting 1.0.
    std::thread midi ([&]
    {
        devices.send ("Pad Controller MIDI In", juce::MidiMessage::controllerEvent (1, 7, 32));
    });
    midi.join();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return std::abs (player.volume.load() - 32.0f / 127.0f) < 0.01f; }));
    EXPECT_NEAR (main->getDeck1Panel()->volumeSlider.getValue(), 32.0 / 127.0, 0.01) << "through the deck's fader";

    // PLAY's light follows a click on PLAY.
    const auto file = folder.file ("light.wav");
    writeAudioFile (file, makeSine (440.0, rate, (int) (4 * rate), 0.5f), rate);
    main->loadIntoDeck (0, file);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return main->getDeck1Panel()->loadedName == "light.wav"; }));
    // Lets the mapper send whatever it still owes after the load, then empties the record, so the
    // messages awaited below can only come from the clicks.
    mapper().timerCallback();
    devices.sent.clear();

    pressOn (main->getDeck1Panel()->playButton);
    ASSERT_TRUE (player.isPlaying());
    // Bytes 90 24 3F are a note-on on the first channel for note 36 with velocity 63; 80 24 00
    // below is the matching note-off.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return lights().contains ("90243F"); })) << lights().joinIntoString (" ");

    pressOn (main->getDeck1Panel()->playButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return lights().contains ("802400"); })) << lights().joinIntoString (" ");
}

TEST_F (MidiMain, SavingKeepsTheOldFileUnlessThereIsSomethingToWriteOrItIsForced)
{
    const auto file = MainComponent::getMidiMappingsFile();
    const auto original = file.loadFileAsString();
    ASSERT_TRUE (original.contains ("d1_vol"));

    // Nothing mapped and not forced: the old file stays.
    mapper().mappings.clear();
    mapper().keyMappings.clear();
    main->saveMidiMappings (false);
    EXPECT_EQ (file.loadFileAsString(), original);

    // A write that cannot happen leaves the old file whole.
    file.getSiblingFile (file.getFileName() + ".tmp").getChildFile ("in the way").create();
    // Forced, so it is the failing write and not the empty-mapping rule that keeps the file. The
    // folder at the temporary path is not empty, which stops it from being replaced by a file.
    main->saveMidiMappings (true);
    EXPECT_EQ (file.loadFileAsString(), original);
    file.getSiblingFile (file.getFileName() + ".tmp").deleteRecursively();

    // Forced: empty containers.
    main->saveMidiMappings (true);
    auto xml = vxm::midi::readMappingFile (file);
    ASSERT_NE (xml, nullptr);
    ASSERT_NE (xml->getChildByName ("MidiMappings"), nullptr);
    ASSERT_NE (xml->getChildByName ("KeyMappings"), nullptr);
    EXPECT_EQ (xml->getChildByName ("MidiMappings")->getNumChildElements(), 0);
    EXPECT_EQ (xml->getChildByName ("KeyMappings")->getNumChildElements(), 0);

    // A learn saved and read back.
    mapper().beginMidiLearn ("d1_pitch");
    // The event carries the current learn generation, which ties it to the learn begun just above.
    // With a mapping present again, the unforced save below does write.
    mapper().applyMidiEvent (7, 0, 100, mapper().learnGeneration.load());
    main->saveMidiMappings (false);
    EXPECT_TRUE (file.loadFileAsString().contains ("param=\"d1_pitch\""));
    // A separate mapper starts empty, so what it holds afterwards must have come from the file.
    // The mapping for number 7 is found under 263, which is 256 + 7.
    MidiMapper reread (&devices);
    xml = vxm::midi::readMappingFile (file);
    ASSERT_NE (xml, nullptr);
    reread.loadMappingsXml (*xml);
    ASSERT_EQ (reread.mappings.count (263), 1u);
    EXPECT_EQ (reread.mappings.at (263).param, "d1_pitch");
}

TEST_F (MidiMain, AnInputSwitchedOffInTheAudioSettingsClosesAndStaysClosed)
{
    mapper().openDevices();
    ASSERT_TRUE (devices.isOpen ("Pad Controller MIDI In"));

    main->showAudioSettingsWindow();
    auto* window = main->getAudioSettingsWindow();
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (window->getSettings().onMidiInputsChanged);

    ASSERT_TRUE (vxm::midiInputs::setSwitchedOn ("in:Pad Controller MIDI In", false));
    // The switch is stored first and the window's callback then applies it. No messages are pumped
    // before the check, so the device must be closed by the time the callback returns.
    window->getSettings().onMidiInputsChanged();
    EXPECT_FALSE (devices.isOpen ("Pad Controller MIDI In"));
    mapper().openDevices();
    EXPECT_FALSE (devices.isOpen ("Pad Controller MIDI In")) << "a later opening keeps it closed";

    ASSERT_TRUE (vxm::midiInputs::setSwitchedOn ("in:Pad Controller MIDI In", true));
    window->getSettings().onMidiInputsChanged();
    EXPECT_TRUE (devices.isOpen ("Pad Controller MIDI In"));
}
