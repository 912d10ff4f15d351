/*
 * Creates the header's controls as children of the main window, dresses and wires them, and sets
 * the state the program starts in. setUpHeader does the wiring; from then on the callbacks pass
 * presses to the deck layout, the master drawer and the engine. Where code rather than a press
 * changes a button, its toggle state is set without notification, so it follows the change and
 * does not cause another. Both deck panels must exist before setUpHeader runs, because it
 * dereferences them.
 */
#include "app/Version.h"
#include "look/ThemePalette.h"
#include "main/MainComponent.h"

namespace
{
// An empty optional leaves that colour to the look-and-feel, while a given value is set even when
// it is 0x00000000, which is fully transparent.
void setTextButtonColours (juce::TextButton& b, std::optional<juce::uint32> body, std::optional<juce::uint32> bodyOn,
                           std::optional<juce::uint32> textOff, std::optional<juce::uint32> textOn)
{
    if (body)
        b.setColour (juce::TextButton::buttonColourId, juce::Colour (*body));
    if (bodyOn)
        b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (*bodyOn));
    if (textOff)
        b.setColour (juce::TextButton::textColourOffId, juce::Colour (*textOff));
    if (textOn)
        b.setColour (juce::TextButton::textColourOnId, juce::Colour (*textOn));
}

// JUCE switches off sibling buttons that share a non-zero group id, so an unrelated group in this
// window needs another number.
constexpr int deckViewRadioGroup = 77;
// The wash of the header's group boxes, over the theme's panel.
constexpr juce::uint32 recTimeField = 0x1aaaaaaa;
} // namespace

juce::String MainComponent::productWebAddress()
{
    // The program has no web page yet; the logo opens nothing until it does.
    return {};
}

juce::String MainComponent::logoTooltip()
{
    juce::String tip = "Vexmoor v" + juce::String (vxm::app::version);
    const auto address = productWebAddress();
    if (address.isNotEmpty())
        tip << "   |   " << address;
    return tip;
}

void MainComponent::setUpHeader()
{
    const auto& p = vxm::look::palette;

    struct Row
    {
        juce::Component* control;
        const char* tooltip;
        bool header;
    };
    // Child order: later ones lie in front.
    const Row rows[] {
        { &playlistButton, "Show/hide the playlist panel", true },
        { &masterButton, "Show/hide the master output panel (stereo VU meters + master gain)", true },
        { &radioButton, "Switch Deck 1 to internet radio streaming mode", true },
        { &audioSetupButton, "Audio device settings", true },
        { &themeButton, "UI colour theme", true },
        { &sessionButton, "Save/Load complete app session (EQ, Crossover, Siren, FX, etc.)", true },
        { &initButton, "Reset everything to factory defaults (loaded tracks, samples, all settings)", false },
        { &popOutButton, "Slide the playlist out into a drawer at the right, or back into the window.", false },
        { &settingsButton, "Settings: Audio, MIDI, Key Assignments, Theme", true },
        { &midiLearnButton, "MIDI Learn: press, then click any knob or button to assign a controller", true },
        { &keyAssignButton, "Key Assign: press, click any button, then press a keyboard key to assign it", true },
        { &micButton, "Microphone / External Input settings", true },
        { &lineButton, "Line / stereo input settings", true },
        { &oneDeckButton, "Single deck mode - full width player", true },
        { &twoDecksButton, "Two deck mode - side-by-side players for mixing", true },
        { &vinylStopButton, "Vinyl stop mode: STOP button plays a vinyl deceleration effect", false },
        { &cueModeCombo, "Cue mode: how the cue / pre-listen bus is routed.", false },
        { &extInButton, "Open the external input panel (mic / line settings).", false },
        { &recButton, "Record master output to WAV file (click for options)", true },
        { &recTimeLabel, nullptr, false },
        { &cueDeviceButton, "Choose the cue / pre-listen output device.", false },
    };
    for (const auto& row : rows)
    {
        if (row.header)
            row.control->setComponentID ("header");
        if (row.tooltip != nullptr)
        {
            // The combo box is no juce::Button, so the cast yields null and its tooltip in the
            // table is passed over; it is set by hand after the loop.
            if (auto* b = dynamic_cast<juce::Button*> (row.control))
                b->setTooltip (row.tooltip);
        }
        addAndMakeVisible (row.control);
    }
    cueModeCombo.setTooltip ("Cue mode: how the cue / pre-listen bus is routed.");

    // These flip their own state before onClick runs, so a handler that reads getToggleState sees
    // the new value. MASTER is left out because its state follows the drawer.
    for (auto* b : { &midiLearnButton, &keyAssignButton, &micButton, &lineButton, &oneDeckButton, &twoDecksButton,
                     &vinylStopButton, &extInButton, &recButton })
        b->setClickingTogglesState (true);
    oneDeckButton.setRadioGroupId (deckViewRadioGroup);
    twoDecksButton.setRadioGroupId (deckViewRadioGroup);

    setTextButtonColours (masterButton, {}, 0xffffffff, {}, {});
    setTextButtonColours (radioButton, p.green, p.green, p.green, 0xff000000);
    setTextButtonColours (audioSetupButton, {}, {}, 0xff3c7fb8, {});
    setTextButtonColours (themeButton, {}, {}, 0xff3c7fb8, {});
    setTextButtonColours (sessionButton, 0xff0a0f0a, {}, 0xffff9800, {});
    setTextButtonColours (initButton, 0xff1a0808, {}, 0xffcc6655, {});
    setTextButtonColours (popOutButton, 0x00000000, 0x00000000, 0xffaaaaaa, 0xffaaaaaa);
    setTextButtonColours (recButton, 0xffcc2020, 0xffcc2020, 0xffaa4444, p.text);

    playlistButton.getProperties().set ("midiParam", "view_playlist");
    oneDeckButton.getProperties().set ("midiParam", "view_1deck");
    twoDecksButton.getProperties().set ("midiParam", "view_2decks");

    recTimeLabel.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 10.0f, juce::Font::bold));
    recTimeLabel.setColour (juce::Label::textColourId, juce::Colour (0xffcc2020));
    // Its red (or a stem take's orange) sits on the header's group box:
    // where it would not read in the theme in force, it is drawn lighter or
    // darker in the same hue, so a running take still shows red.
    recTimeLabel.getProperties().set (HalvaneLookAndFeel::captionFieldProperty, (juce::int64) recTimeField);
    recTimeLabel.getProperties().set (HalvaneLookAndFeel::captionHueProperty, true);
    recTimeLabel.setVisible (false);

    // EXT IN has no place in the header (MIC and LINE open its drawer); its
    // press still works.
    extInButton.setVisible (false);
    wireExtInputDrawer();

    // MASTER and either deck's limiter lamp slide the master drawer in and out.
    makeMasterDrawerContent = [this] { return std::make_unique<MasterLimiterPanel> (engine); };
    const auto toggleMaster = [this]
    {
        toggleMasterDrawer();
        // Read back from the drawer after the toggle, since a limiter lamp can move it without a
        // press on MASTER; a drawer that does not exist counts as closed.
        masterButton.setToggleState (masterDrawer != nullptr && masterDrawer->isOpen(), juce::dontSendNotification);
    };
    masterButton.onClick = toggleMaster;
    deck1Panel->onLimiterClicked = toggleMaster;
    deck2Panel->onLimiterClicked = toggleMaster;

    oneDeckButton.onClick = [this]
    {
        singleDeckView = true;
        applyDeckLayout();
    };
    twoDecksButton.onClick = [this]
    {
        singleDeckView = false;
        applyDeckLayout();
    };
    vinylStopButton.onClick = [this]
    {
        const bool v = vinylStopButton.getToggleState();
        vinylStopMode = v;
        engine.vinylStopMode.store (v);
    };

    // The program starts in the one-deck view with vinyl stops.
    oneDeckButton.setToggleState (true, juce::dontSendNotification);
    // Setting the toggle state without notification does not run onClick, so the flag and the
    // layout that a press would bring are applied by hand.
    singleDeckView = true;
    applyDeckLayout();

    vinylStopButton.setToggleState (true, juce::dontSendNotification);
    vinylStopMode = true;
    engine.vinylStopMode.store (true);

    // Item ids start at 1 because a ComboBox uses 0 for nothing selected.
    cueModeCombo.addItem ("CUE OFF", 1);
    cueModeCombo.addItem ("SPLIT L/R", 2);
    cueModeCombo.addItem ("EXT DEVICE", 3);
    cueModeCombo.setSelectedId (1, juce::dontSendNotification);

    deck1Panel->onCueChanged = [this] (bool on) { deckCueChanged (0, on); };
    deck2Panel->onCueChanged = [this] (bool on) { deckCueChanged (1, on); };
    // The playlist's cue preview hook joins here with the playlist; it calls cuePreview.

    wireRadioAndCue();
}

// Finds a button by the text it shows at this moment, so renaming a button changes the key that
// finds it. An unknown caption gives null.
juce::Component* MainComponent::getHeaderControl (const juce::String& caption) noexcept
{
    if (caption == "recTime")
        return &recTimeLabel;
    if (caption == "cueMode")
        return &cueModeCombo;
    // popOutButton answers to both arrows, since layOut swaps its caption as the playlist moves
    // into the drawer and back.
    for (auto* b : { &playlistButton, &masterButton, &radioButton, &audioSetupButton, &themeButton, &sessionButton,
                     &initButton, &popOutButton, &settingsButton, &midiLearnButton, &keyAssignButton, &micButton,
                     &lineButton, &oneDeckButton, &twoDecksButton, &vinylStopButton, &extInButton, &recButton,
                     &cueDeviceButton })
        if (b->getButtonText() == caption || (b == &popOutButton && (caption == "^" || caption == "v")))
            return b;
    return nullptr;
}

// Switching one deck's cue on takes the other's off. With index 0 on, flag 0 is set, flag 1 is
// cleared and deck 2's button goes off; switching deck 0 off leaves deck 2 as it was.
void MainComponent::deckCueChanged (int deckIndex, bool on)
{
    // Clamped so that both d and 1 - d are valid indices: 5 counts as 1, and -3 as 0.
    const int d = juce::jlimit (0, 1, deckIndex);
    engine.cueDeck[d].store (on);
    if (! on)
        return;

    const int other = 1 - d;
    engine.cueDeck[other].store (false);
    auto* otherPanel = other == 0 ? deck1Panel.get() : deck2Panel.get();
    // No notification, so turning this button off is not handled as another press.
    otherPanel->cueButton.setToggleState (false, juce::dontSendNotification);
}

// Starts a preview only for a named file that exists; a stop request, an empty file or a missing
// one falls through to the lines that hold the player.
void MainComponent::cuePreview (const juce::File& file, bool start)
{
    auto& preview = engine.cuePreviewPlayer;
    if (start && file.getFullPathName().isNotEmpty() && file.existsAsFile())
    {
        // Silent at once while the new track loads.
        preview.stopHold.store (true);
        preview.pauseHold.store (true);
        // Loading finishes later, when this window may already be gone, so the callback keeps a
        // pointer that turns null with it.
        juce::Component::SafePointer<MainComponent> safe (this);
        preview.loadFileAsync (file, [safe] (bool ok)
        {
            if (! ok || safe == nullptr)
                return;
            auto& engineRef = safe->engine;
            auto& player = engineRef.cuePreviewPlayer;
            // The cue level is read when the load completes, so a change made meanwhile counts; a
            // level of 1.3 is stored as 1.0.
            player.volume.store (juce::jlimit (0.0f, 1.0f, engineRef.cueLevel.load()));
            player.stopHold.store (false);
            player.pauseHold.store (false);
            player.play();
            engineRef.cuePreview.store (true);
        });
        return;
    }

    engine.cuePreview.store (false);
    preview.stopHold.store (true);
    preview.pauseHold.store (true);
}
