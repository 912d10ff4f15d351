/*
 * Checks what choosing a separate cue device does to the button caption, the attached device, the
 * message boxes and the cue mode. The fixture tests install fake outputs with offer(), then hand
 * cueDeviceChosen() an id and the list of names it counts into, which is the step a menu choice
 * would take. The device, caption and mode live in one MainComponent, so an order such as "attach,
 * then switch the mode" decides whether a picker appears. Two tests build their own component: one
 * opens the real menu on the desktop, the other records a sine from a JACK cue device and looks
 * for gaps.
 */
#include "main/FakeCueOutputs.h"
#include "panels/deck/DeckTestSupport.h"
#include "support/UiTestSupport.h"
#include "support/Requirements.h"

#include <chrono>
#include <cmath>
#include <thread>

using namespace vxm::test;

namespace
{
// The two names lie on either side of the caption limit: fourteen characters still fit, twenty
// have to be cut.
constexpr const char* twentyChars = "USB Headphones Amp 2"; // 20
constexpr const char* fourteenChars = "Studio Monitor";      // 14

// JUCE names its popup windows "menu" and puts them on the desktop, so walking the visible desktop
// components finds a menu without holding a pointer to it.
int openMenus()
{
    int n = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && c->getName() == "menu")
            ++n;
    return n;
}

// The main component whose cue device manager offers the fake devices.
class CuePicker : public MainFixture
{
protected:
    // Call this before choosing a device. A name that should refuse to open goes in both lists: in
    // names to be selectable, in failing to make the opening fail.
    void offer (juce::StringArray names, juce::StringArray failing = {})
    {
        type = &installFakeCueOutputs (engine().cueOutput.outputDevices, std::move (names), std::move (failing));
    }

    juce::String caption() { return main->getCueDeviceButton().getButtonText(); }
    // Null while no device is open, which is how a test sees a detached cue.
    juce::AudioIODevice* cueDevice() { return engine().cueOutput.outputDevices.getCurrentAudioDevice(); }

    FakeDialogs dialogs;
    // Set by offer(), null before it. It gives access to the fake's count of created devices.
    FakeOutputType* type = nullptr;
};
} // namespace

TEST_F (CuePicker, ChosenDeviceNamesCueDevShortenedPastFourteenCharacters)
{
    offer ({ twentyChars, fourteenChars, "Thirteen Char" });
    // Ids index this list, so it repeats the offered names in the same order.
    const juce::StringArray names { twentyChars, fourteenChars, "Thirteen Char" };
    EXPECT_EQ (caption(), "CUE DEV");

    struct Case
    {
        int id;
        const char* shown;
    };
    // A long name keeps its first twelve characters and gets two dots, so the result is fourteen
    // long again: "USB Headphones Amp 2" becomes "USB Headphon..".
    for (const auto& c : { Case { 1, "USB Headphon.." }, Case { 2, fourteenChars }, Case { 3, "Thirteen Char" } })
    {
        SCOPED_TRACE (c.shown);
        // Nothing is closed between rounds, so the second and third choices also show that a new
        // device replaces the one in use.
        main->cueDeviceChosen (c.id, names);
        EXPECT_EQ (caption(), c.shown);
        EXPECT_TRUE (engine().cueOutput.isOpen());
        ASSERT_NE (cueDevice(), nullptr);
        // Ids start at 1 because a popup menu returns 0 when it is dismissed; id 1 is therefore
        // names[0].
        EXPECT_EQ (cueDevice()->getName(), names[c.id - 1]);
        // Opened at the engine's rate, not a fixed one.
        EXPECT_EQ (cueDevice()->getCurrentSampleRate(), rate);
    }
    EXPECT_TRUE (dialogs.shown.empty());

    // Fifteen characters is the shortest length that is cut, here to twelve plus the dots.
    // Fourteen pass unchanged and an empty name stays empty.
    EXPECT_EQ (MainComponent::cueDeviceCaption ("123456789012345"), "123456789012..");
    EXPECT_EQ (MainComponent::cueDeviceCaption ("12345678901234"), "12345678901234");
    EXPECT_EQ (MainComponent::cueDeviceCaption (""), "");
}

TEST_F (CuePicker, NoOutputDevicesSayNoDevices)
{
    offer ({});
    main->showCueDevicePicker();
    ASSERT_EQ (dialogs.shown.size(), 1u);
    const auto& box = dialogs.shown[0].box;
    EXPECT_EQ (box.icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (box.title, "No Devices");
    EXPECT_EQ (box.message, "No additional audio output devices found.");
    EXPECT_EQ (box.buttons, juce::StringArray ({ "OK" }));
    // The box takes the menu's place; an empty menu must not open beside it.
    EXPECT_EQ (openMenus(), 0);
    EXPECT_TRUE (dialogs.answer ("OK"));
    EXPECT_FALSE (engine().cueOutput.isOpen());
    EXPECT_EQ (caption(), "CUE DEV");
}

TEST_F (CuePicker, ADeviceThatFailsLeavesTheCueDetachedAndTheCaption)
{
    offer ({ fourteenChars, "Broken Card" }, { "Broken Card" });
    const juce::StringArray names { fourteenChars, "Broken Card" };
    // A working device is attached first, so the failure below has something to lose. Otherwise a
    // closed cue output would prove nothing.
    main->cueDeviceChosen (1, names);
    ASSERT_TRUE (engine().cueOutput.isOpen());

    main->cueDeviceChosen (2, names);
    ASSERT_EQ (dialogs.shown.size(), 1u);
    const auto& box = dialogs.shown[0].box;
    EXPECT_EQ (box.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (box.title, "Device Error");
    EXPECT_EQ (box.message, "Could not open: Broken Card");
    EXPECT_EQ (box.buttons, juce::StringArray ({ "OK" }));
    EXPECT_FALSE (engine().cueOutput.isOpen());
    // The failed choice does not fall back to the device that played before: "Studio Monitor" is
    // gone as well.
    EXPECT_EQ (cueDevice(), nullptr);
    EXPECT_EQ (caption(), fourteenChars) << "the caption keeps its text";

    // A later good choice attaches again.
    main->cueDeviceChosen (1, names);
    EXPECT_TRUE (engine().cueOutput.isOpen());
}

TEST_F (CuePicker, DismissingTheMenuChangesNothing)
{
    offer ({ fourteenChars, "Other" });
    const juce::StringArray names { fourteenChars, "Other" };
    main->cueDeviceChosen (1, names);
    ASSERT_TRUE (engine().cueOutput.isOpen());
    // Read after the first choice. A device closed and reopened under the same name would pass the
    // name check below, but it would raise this count.
    const int created = type->created;

    // Dismissed (0) and ids beyond the list shown.
    for (const int id : { 0, 3, -1 })
    {
        // With two names the valid ids are 1 and 2, so 3 is the first one past the end.
        main->cueDeviceChosen (id, names);
        EXPECT_TRUE (engine().cueOutput.isOpen());
        EXPECT_EQ (cueDevice()->getName(), fourteenChars);
        EXPECT_EQ (caption(), fourteenChars);
        EXPECT_EQ (type->created, created);
    }
    EXPECT_TRUE (dialogs.shown.empty());
}

// The combo's ids set the mode; EXT DEVICE asks for a device only while none plays.
TEST_F (CuePicker, ComboSetsTheModeAndAsksForADeviceOnlyWhenNoneIsAttached)
{
    // With no devices the picker answers with a message box, which the test can count, and leaves
    // no menu open.
    offer ({});
    auto& combo = main->getCueModeCombo();

    // Combo ids are one above the stored mode: 1 gives 0, 2 gives 1, 3 gives 2. The synchronous
    // notification runs the handler inside this call, so the engine can be read on the next line.
    combo.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (engine().cueMode.load(), 1);
    EXPECT_TRUE (engine().splitMode.load());
    EXPECT_TRUE (dialogs.shown.empty());

    combo.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (engine().cueMode.load(), 2);
    ASSERT_EQ (dialogs.shown.size(), 1u) << "the picker opened: here it finds no device";
    EXPECT_EQ (dialogs.shown[0].box.title, "No Devices");

    combo.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (engine().cueMode.load(), 0);
    EXPECT_FALSE (engine().splitMode.load());
}

TEST_F (CuePicker, ExtDeviceWithADeviceAttachedOnlySwitchesTheModeAndOffKeepsTheDevice)
{
    offer ({ fourteenChars });
    // The device has to be attached before the mode changes, or id 3 would bring up the picker.
    main->cueDeviceChosen (1, { fourteenChars });
    ASSERT_TRUE (engine().cueOutput.isOpen());
    auto& combo = main->getCueModeCombo();

    combo.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (engine().cueMode.load(), 2);
    EXPECT_EQ (openMenus(), 0) << "no picker";
    EXPECT_TRUE (dialogs.shown.empty());

    // Switching off touches the mode and leaves the device alone, so a return to EXT DEVICE finds
    // one still attached.
    combo.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (engine().cueMode.load(), 0);
    EXPECT_TRUE (engine().cueOutput.isOpen()) << "the device stays open and attached";
}

// The real menu: the picker opens it; dismissed, nothing changes.
TEST (CuePickerOnScreen, TheDeviceMenuOpensAndDismissingItChangesNothing)
{
    // The temporary home and the guards are declared before the component so that they outlive it.
    TempHome home;
    LookStateGuard look;
    FakeDialogs dialogs;
    auto main = std::make_unique<MainComponent>();
    // No audio device drives this engine, so it is given its rate by hand; the cue device is
    // opened at the engine's rate.
    main->getEngine().prepareToPlay (256, 48000.0);
    installFakeCueOutputs (main->getEngine().cueOutput.outputDevices, { fourteenChars, twentyChars });
    main->cueDeviceChosen (1, { fourteenChars, twentyChars });
    ASSERT_TRUE (main->getEngine().cueOutput.isOpen());

    // The component needs a real, visible window in front before a popup menu can be opened over
    // it.
    main->setTopLeftPosition (0, 0);
    main->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    main->setVisible (true);
    vxm::test::bringToFront (*main);
    juce::Desktop::getInstance().getMainMouseSource().setScreenPosition ({ 300.0f, 200.0f });

    // The call returns while the menu is still up, so the search below can find its window.
    main->showCueDevicePicker();
    auto& desktop = juce::Desktop::getInstance();
    juce::Component* menu = nullptr;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && c->getName() == "menu")
            menu = c;
    ASSERT_NE (menu, nullptr);
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getChildFile ("main-images");
    // The picture goes to a main-images folder beside the test executable.
    writePng (menu->createComponentSnapshot (menu->getLocalBounds()), folder, "cue-device-menu");

    // The menu's window and its result are dealt with through the message loop, so messages must
    // run before the checks see the outcome.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (100);
    EXPECT_EQ (openMenus(), 0);
    EXPECT_TRUE (main->getEngine().cueOutput.isOpen());
    EXPECT_EQ (main->getEngine().cueOutput.outputDevices.getCurrentAudioDevice()->getName(), fourteenChars);
    EXPECT_EQ (main->getCueDeviceButton().getButtonText(), fourteenChars);
    EXPECT_TRUE (dialogs.shown.empty());
    main = nullptr;
}

//==============================================================================
namespace
{
// Sits in the cue device's callback in front of the cue output and keeps the
// left channel of what the device played.
class CueTap : public juce::AudioIODeviceCallback
{
public:
    // The ring holds 262144 samples, about 5.5 s at 48 kHz. The audio callback is its one writer
    // and the test thread its one reader, as a single-producer, single-consumer ring requires.
    explicit CueTap (CueOutputManager& c) : cue (c), heard (1 << 18) {}

    // Start and stop are passed on because the cue output is no longer registered with the device
    // itself while the tap is in place.
    void audioDeviceAboutToStart (juce::AudioIODevice* d) override { cue.audioDeviceAboutToStart (d); }
    void audioDeviceStopped() override { cue.audioDeviceStopped(); }
    void audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out, int numOut, int n,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        // The cue output must fill the buffers first; copying before this call would record
        // whatever they held earlier.
        cue.audioDeviceIOCallbackWithContext (in, numIn, out, numOut, n, context);
        if (numOut > 0 && out[0] != nullptr)
            heard.push (out[0], (size_t) n);
    }

    CueOutputManager& cue;
    vxm::SpscRing<float> heard;
};
} // namespace

// On the JACK server: the engine on one client, the cue device chosen through
// the picker on a second; a sine cued on deck 1 arrives there whole.
TEST (CueDevice, ChosenThroughThePickerASineOnTheCueBusArrivesContinuous)
{
    TempHome home;
    TempFolder folder;
    LookStateGuard look;
    FakeDialogs dialogs;
    auto main = std::make_unique<MainComponent>();
    auto& engine = main->getEngine();

    // No inputs, two outputs, no saved setup, and no default device in place of one that fails to
    // open.
    engine.deviceManager.initialise (0, 2, nullptr, false);
    engine.deviceManager.setCurrentAudioDeviceType ("JACK", true);
    auto* device = engine.deviceManager.getCurrentAudioDevice();
    if (device == nullptr || engine.deviceManager.getCurrentAudioDeviceType() != "JACK")
        VXM_SKIP_OR_FAIL_IN_CI ("no JACK server");
    const double rate = device->getCurrentSampleRate();

    const auto sine = folder.file ("sine.wav");
    // Twenty seconds of sine outlast the eight-second wait below, so the file cannot run out
    // during the recording. It is written at the device's rate.
    writeAudioFile (sine, makeSine (997.0, rate, (int) (20 * rate), 0.5f), rate);
    ASSERT_TRUE (engine.deckPlayer (0).loadFile (sine));
    engine.sourcePlayer.setSource (&engine);
    engine.deviceManager.addAudioCallback (&engine.sourcePlayer);

    engine.cueOutput.initialiseOnce();
    engine.cueOutput.outputDevices.setCurrentAudioDeviceType ("JACK", true);
    const auto names = engine.getCueDeviceNames();
    ASSERT_FALSE (names.isEmpty());
    // The device is attached before the combo goes to EXT DEVICE; in the other order the picker
    // would open.
    main->cueDeviceChosen (1, names);
    ASSERT_TRUE (dialogs.shown.empty()) << dialogs.shown.back().box.message;
    ASSERT_TRUE (engine.cueOutput.isOpen());
    main->getCueModeCombo().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (engine.cueMode.load(), 2);
    EXPECT_EQ (openMenus(), 0) << "a device plays: no picker";
    EXPECT_EQ (main->getCueDeviceButton().getButtonText(), MainComponent::cueDeviceCaption (names[0]));

    CueTap tap (engine.cueOutput);
    // The tap calls the cue output itself. With both registered, the cue output would run twice
    // per block and use up its audio at double speed.
    engine.cueOutput.outputDevices.removeAudioCallback (&engine.cueOutput);
    engine.cueOutput.outputDevices.addAudioCallback (&tap);
    engine.setCueDeck (0, true);
    engine.deckPlayer (0).play();

    // Wait for sound, then take 0.7 s of what the cue device played; the
    // first 0.2 s hold the deck's fade-in.
    std::vector<float> heard;
    // At 48 kHz this skips 9600 samples and keeps 24000.
    const int skipped = (int) (0.2 * rate);
    const int wanted = (int) (0.5 * rate);
    // The deadline turns a silent cue bus into a failed length check instead of an endless loop.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (8);
    float chunk[1024];
    while ((int) heard.size() < skipped + wanted && std::chrono::steady_clock::now() < until)
    {
        const auto n = tap.heard.pop (chunk, 1024);
        // Silence is dropped until the first sample above 0.0001. From then on zeros are kept too,
        // because a gap in the sound is what the checks look for.
        for (size_t i = 0; i < n; ++i)
            if (! heard.empty() || std::abs (chunk[i]) > 1.0e-4f)
                heard.push_back (chunk[i]);
        if (n == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    // Read before the callbacks are removed, so that shutting down cannot add to the count.
    const auto underruns = engine.cueOutput.underruns.load();
    // The tap is a local object, so the device must let go of it before the test returns.
    engine.cueOutput.outputDevices.removeAudioCallback (&tap);
    engine.deviceManager.removeAudioCallback (&engine.sourcePlayer);
    engine.deviceManager.closeAudioDevice();
    engine.cueOutput.outputDevices.closeAudioDevice();

    ASSERT_GE ((int) heard.size(), skipped + wanted);
    EXPECT_EQ (underruns, 0u);
    juce::AudioBuffer<float> b (1, wanted);
    b.copyFrom (0, 0, heard.data() + skipped, wanted);
    const float peakLevel = b.getMagnitude (0, 0, wanted);
    EXPECT_GT (peakLevel, 0.1f);
    // No gap or jump: no step steeper than the sine itself, no quiet window.
    const double steepest = peakLevel * juce::MathConstants<double>::twoPi * 997.0 / rate;
    // A sine of peak A moves at most A * 2 * pi * f / rate per sample: for A = 0.5 at 48 kHz about
    // 0.065. A click or a lost block makes a larger step; five percent is left for rounding.
    EXPECT_LT (largestStep (b, 0), steepest * 1.05);
    // At 48 kHz 64 samples span about 1.3 periods of 997 Hz, so an unbroken sine stays well above
    // half its peak in each window, while a dropout pulls one down.
    float quietest = 1.0f;
    for (int at = 0; at + 64 <= wanted; at += 64)
        quietest = juce::jmin (quietest, b.getRMSLevel (0, at, 64));
    EXPECT_GT (quietest, peakLevel * 0.5f);
    EXPECT_NEAR (estimateFrequency (b, 0, rate), 997.0, 3.0);
    main = nullptr;
}
