// The EQ panel's preset bar: factory rows for both modes, INIT, stepping, the
// PRESET menu and "eqpreset" files.

#include "panels/effects/EQPanel.h"

#include "look/ThemePalette.h"
#include "persistence/PresetFolder.h"

// Each row is a name and 31 gains in dB, and gain j goes to graphic slider j, so the order inside
// a row matters. The row number matters too: the menu adds it to graphicBaseId and stepPreset
// counts through it, so inserting a row shifts the ids of those after it. Rows and the declared
// size must match, because C++ would zero-fill a missing row and leave it without a name.
const EQPanel::GraphicFactoryPreset EQPanel::graphicFactoryPresets[numGraphicPresets] = {
    { "Flat / Reference", { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { "Soundsystem (Dub Heavy)", { 3, 4, 5, 5, 4, 4, 3, 3, 2, 1, -1, -2, -2, -1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 1, 1, 0 } },
    { "Bass Boost", { 6, 6, 6, 5, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { "V-Shape / Dance", { 5, 5, 5, 4, 4, 3, 2, 1, 0, -1, -2, -3, -3, -3, -3, -2, -2, -1, 0, 0, 1, 2, 2, 3, 3, 4, 4, 4, 3, 3, 2 } },
    { "Loudness", { 6, 6, 5, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 5 } },
    { "Vocal / Clarity", { 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -2, -2, -1, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 2, 2, 1, 1, 2, 2, 1, 0 } },
    { "Warmth (Vinyl)", { 2, 2, 3, 3, 3, 2, 2, 2, 1, 1, 1, 0, 0, 0, -1, -1, -1, -1, -1, -2, -2, -2, -2, -2, -3, -3, -3, -3, -4, -4, -4 } },
    { "Air / Brilliance", { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 4, 3 } },
    { "Telephone / Lo-Fi", { -12, -12, -10, -8, -6, -4, -2, 0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 0, -1, -2, -4, -6, -8, -10, -12, -12, -12, -12, -12, -12, -12 } },
    { "Sub Killer", { -12, -10, -8, -6, -4, -2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { "Steppers Pressure", { 2, 3, 5, 6, 6, 5, 4, 2, 0, -1, -2, -3, -3, -3, -2, -2, -1, 0, 0, 1, 1, 2, 2, 2, 1, 1, 0, 0, -1, -1, -2 } },
    { "Roots Foundation", { 1, 2, 3, 3, 3, 3, 2, 2, 1, 1, 1, 0, 0, 0, 0, -1, -1, -1, -1, -2, -2, -2, -3, -3, -3, -4, -4, -5, -5, -6, -6 } },
    { "Velnor Stack", { 3, 4, 5, 5, 6, 5, 4, 2, 0, -1, -2, -3, -4, -3, -2, -1, 0, 0, 0, 0, 1, 1, 2, 2, 2, 3, 3, 3, 2, 1, 0 } },
    { "Sound Clash Cut", { 0, 1, 2, 3, 3, 2, 1, 0, -1, -1, -1, -1, -1, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 3, 3, 3, 2, 2, 1, 1, 0 } },
    { "Dance Hall Air", { 2, 3, 4, 4, 3, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5, 5, 4, 3 } },
    { "Late Night Mellow", { 2, 2, 3, 3, 2, 2, 1, 1, 0, 0, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1 } },
};

// Each triple is frequency in Hz, gain in dB and Q, one per band from low to high. Rows may move a
// band as well as boost it: the fifth band sits at 320 Hz in most early rows but at 800 Hz in
// "Vocal / Toast Presence". Applying a row therefore sets all three values, even where the gain is
// 0.
const EQPanel::ParametricFactoryPreset EQPanel::parametricFactoryPresets[numParametricPresets] = {
    { "Init / Flat",
      { { { 32.0f, 0.0f, 0.7f }, { 52.0f, 0.0f, 0.7f }, { 110.0f, 0.0f, 0.7f }, { 220.0f, 0.0f, 0.7f }, { 320.0f, 0.0f, 0.7f }, { 2200.0f, 0.0f, 0.7f }, { 4700.0f, 0.0f, 0.7f }, { 16000.0f, 0.0f, 0.7f } } } },
    { "Soundsystem Master",
      { { { 32.0f, 3.0f, 0.7f }, { 52.0f, 2.0f, 1.0f }, { 110.0f, 2.0f, 1.0f }, { 220.0f, -1.5f, 1.2f }, { 320.0f, -2.0f, 1.2f }, { 2200.0f, 0.0f, 0.7f }, { 4700.0f, 1.5f, 1.0f }, { 16000.0f, 2.0f, 0.7f } } } },
    { "Bass Tighten",
      { { { 32.0f, 2.0f, 0.7f }, { 52.0f, 1.0f, 1.0f }, { 110.0f, -2.0f, 1.4f }, { 220.0f, -1.0f, 1.2f }, { 320.0f, 0.0f, 0.7f }, { 2200.0f, 0.0f, 0.7f }, { 4700.0f, 0.0f, 0.7f }, { 16000.0f, 0.0f, 0.7f } } } },
    { "De-Mud / Clarity",
      { { { 32.0f, 0.0f, 0.7f }, { 52.0f, 0.0f, 0.7f }, { 110.0f, 0.0f, 0.7f }, { 220.0f, -3.0f, 1.2f }, { 350.0f, -4.0f, 1.4f }, { 2200.0f, 1.0f, 1.0f }, { 4700.0f, 2.0f, 1.0f }, { 16000.0f, 1.0f, 0.7f } } } },
    { "Vocal / Toast Presence",
      { { { 32.0f, -3.0f, 0.7f }, { 52.0f, 0.0f, 0.7f }, { 110.0f, -1.0f, 1.0f }, { 220.0f, -2.0f, 1.2f }, { 800.0f, 2.0f, 1.0f }, { 1800.0f, 2.5f, 1.2f }, { 4700.0f, 3.0f, 1.0f }, { 16000.0f, 2.0f, 0.7f } } } },
    { "Vinyl Warmth",
      { { { 32.0f, 1.5f, 0.7f }, { 52.0f, 1.0f, 1.0f }, { 110.0f, 1.0f, 1.0f }, { 220.0f, 0.5f, 1.0f }, { 320.0f, 0.0f, 0.7f }, { 2200.0f, -1.0f, 1.0f }, { 4700.0f, -2.0f, 1.0f }, { 16000.0f, -3.0f, 0.7f } } } },
    { "Dub Murk (Telephone)",
      { { { 32.0f, -8.0f, 0.7f }, { 52.0f, -4.0f, 1.0f }, { 110.0f, 0.0f, 0.7f }, { 220.0f, 2.0f, 1.0f }, { 600.0f, 3.0f, 1.0f }, { 1800.0f, 2.0f, 1.2f }, { 4700.0f, -6.0f, 1.0f }, { 16000.0f, -10.0f, 0.7f } } } },
    { "Air & Sparkle",
      { { { 32.0f, 0.0f, 0.7f }, { 52.0f, 0.0f, 0.7f }, { 110.0f, 0.0f, 0.7f }, { 220.0f, 0.0f, 0.7f }, { 320.0f, 0.0f, 0.7f }, { 2200.0f, 1.0f, 1.0f }, { 4700.0f, 2.0f, 1.0f }, { 16000.0f, 4.0f, 0.7f } } } },
    { "Sub Pressure",
      { { { 40.0f, 3.0f, 0.8f }, { 60.0f, 2.0f, 1.0f }, { 125.0f, -1.0f, 1.2f }, { 180.0f, -1.5f, 1.2f }, { 350.0f, -2.0f, 1.2f }, { 2500.0f, 0.5f, 0.8f }, { 5000.0f, 1.5f, 1.0f }, { 14000.0f, 1.5f, 0.7f } } } },
    { "Roots Warmth",
      { { { 45.0f, 2.0f, 0.7f }, { 70.0f, 1.5f, 0.9f }, { 120.0f, 1.0f, 1.0f }, { 200.0f, 0.5f, 1.0f }, { 500.0f, -0.5f, 1.0f }, { 2500.0f, -1.5f, 1.0f }, { 6000.0f, -2.5f, 0.9f }, { 12000.0f, -3.0f, 0.7f } } } },
    { "Kick & Snap",
      { { { 50.0f, 2.0f, 1.2f }, { 80.0f, 1.0f, 1.4f }, { 150.0f, -1.5f, 1.5f }, { 220.0f, -1.0f, 1.2f }, { 1000.0f, 1.5f, 1.2f }, { 3000.0f, 2.5f, 1.4f }, { 5000.0f, 2.0f, 1.0f }, { 10000.0f, 2.0f, 0.8f } } } },
    { "Vocal Toaster",
      { { { 40.0f, -4.0f, 0.7f }, { 60.0f, -1.0f, 0.9f }, { 120.0f, -1.0f, 1.0f }, { 220.0f, -2.0f, 1.2f }, { 900.0f, 2.0f, 1.0f }, { 2500.0f, 3.0f, 1.2f }, { 6000.0f, 3.0f, 1.0f }, { 12000.0f, 2.0f, 0.7f } } } },
    { "Murk Filter (Dread)",
      { { { 30.0f, -6.0f, 0.7f }, { 60.0f, -2.0f, 1.0f }, { 160.0f, 1.0f, 1.2f }, { 220.0f, 2.0f, 1.0f }, { 700.0f, 3.0f, 1.2f }, { 2000.0f, 1.0f, 1.4f }, { 5000.0f, -7.0f, 1.0f }, { 12000.0f, -12.0f, 0.7f } } } },
    { "Crystal Top",
      { { { 40.0f, 1.0f, 0.7f }, { 60.0f, 0.5f, 0.9f }, { 120.0f, 0.0f, 1.0f }, { 200.0f, -0.5f, 1.0f }, { 400.0f, 0.0f, 1.0f }, { 2500.0f, 1.0f, 1.0f }, { 6000.0f, 2.5f, 1.0f }, { 15000.0f, 4.0f, 0.7f } } } },
};

//==============================================================================
void EQPanel::buildPresetBar()
{
    presetButton.setComponentID ("preset_screen");
    presetButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff020604));
    presetButton.setColour (juce::TextButton::textColourOffId, juce::Colour (vxm::look::palette.green));
    for (auto* arrow : { &prevPresetButton, &nextPresetButton })
    {
        arrow->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0f0b05));
        arrow->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffff9800));
    }
    // These four act on the press instead of the release, so the PRESET menu opens as soon as the
    // mouse goes down. The two arrows keep the ordinary click.
    for (auto* b : { &initButton, &saveButton, &loadButton, &presetButton })
        b->setTriggeredOnMouseDown (true);

    presetButton.onClick = [this] { showPresetMenu(); };
    prevPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };
    // SAVE, LOAD and INIT need their handlers although nobody sees the buttons, since the menu
    // calls each onClick directly and calling an empty std::function throws.
    saveButton.onClick = [this] { openSaveChooser(); };
    loadButton.onClick = [this] { openLoadChooser(); };
    initButton.onClick = [this] { resetToInit(); };

    // INIT, SAVE and LOAD have no room of their own: the PRESET menu runs them.
    for (juce::Component* c : { (juce::Component*) &initButton, (juce::Component*) &saveButton,
                                (juce::Component*) &loadButton })
        addChildComponent (c);
    for (juce::Component* c : { (juce::Component*) &presetButton, (juce::Component*) &prevPresetButton,
                                (juce::Component*) &nextPresetButton })
        addAndMakeVisible (c);
}

// Both toggles change silently so that neither button's handler starts a second mode change; the
// switch itself is left to the one setGraphicMode call at the end.
void EQPanel::showMode (bool graphic)
{
    (graphic ? graphicButton : parametricButton).setToggleState (true, juce::dontSendNotification);
    (graphic ? parametricButton : graphicButton).setToggleState (false, juce::dontSendNotification);
    setGraphicMode (graphic);
}

// Keeps the full name in currentPresetName, while the button may show a shortened one.
// currentPresetIndex is not touched, so after INIT or a file the arrows still count from the last
// factory row.
void EQPanel::showPresetName (const juce::String& name)
{
    currentPresetName = name;
    vxm::presets::showPresetCaption (presetButton, name);
}

// Switches the mode, moves the controls to the row's values and then records row and name. The
// menu and the arrows both end here.
void EQPanel::applyFactoryPreset (bool graphic, int row)
{
    // The limit depends on the mode: row 15 exists in the graphic table, but the parametric one
    // ends at row 13. A row outside the table returns before the mode or any control has changed.
    if (row < 0 || row >= (graphic ? numGraphicPresets : numParametricPresets))
        return;

    showMode (graphic);
    const char* name = nullptr;
    if (graphic)
    {
        const auto& r = graphicFactoryPresets[row];
        // With sendNotificationSync each slider runs its change handlers before setValue returns,
        // so the handlers carry the gain onwards and nothing is written to the processor here. A
        // silent set would move the slider alone.
        for (int j = 0; j < EQProcessor::numGraphic; ++j)
            graphicSliders[(size_t) j]->setValue (r.gains[(size_t) j], juce::sendNotificationSync);
        name = r.name;
    }
    else
    {
        const auto& r = parametricFactoryPresets[row];
        for (int i = 0; i < EQProcessor::numParametric; ++i)
        {
            auto& b = bands[(size_t) i];
            const auto& v = r.bands[(size_t) i];
            // A row switches every band on and never one off.
            if (! b.onButton.getToggleState())
                b.onButton.setToggleState (true, juce::sendNotificationSync);
            // Frequency, Q and gain go through their sliders as well, which hold each number to
            // the slider's own range.
            b.freqSlider.setValue (v.freqHz, juce::sendNotificationSync);
            b.qSlider.setValue (v.q, juce::sendNotificationSync);
            b.gainSlider.setValue (v.gainDb, juce::sendNotificationSync);
        }
        name = r.name;
    }

    // The row is stored for stepPreset. Index and name are both set before resized() and
    // repaint(), so whatever those run already sees the new preset.
    currentPresetIndex = row;
    currentPresetName = name;
    resized();
    repaint();
    showPresetName (name);
}

// Moves through the current mode's table and wraps at both ends.
void EQPanel::stepPreset (int delta)
{
    const int n = graphicMode ? numGraphicPresets : numParametricPresets;
    // An index of -1, meaning no row yet, counts as 0, so the right arrow then gives row 1. The
    // second modulo is needed because C++ keeps the sign: with 14 rows, 0 - 1 gives -1 % 14 = -1,
    // then -1 + 14 = 13, the last row. An index too high for this table still lands inside it: 15
    // + 1 with 14 rows gives 2.
    applyFactoryPreset (graphicMode, ((juce::jmax (currentPresetIndex, 0) + delta) % n + n) % n);
}

// Resets the values of the current mode and leaves the other mode's as they are. Unlike a factory
// row it writes the processor's fields itself, so each stored value must be followed by a new
// coefficient design.
void EQPanel::resetToInit()
{
    // An empty name brings the caption back to "PRESET".
    showPresetName ({});

    if (graphicMode)
    {
        for (int j = 0; j < EQProcessor::numGraphic; ++j)
        {
            // The gain is stored before the design call, which receives just the band number and
            // so has to find the gain in the processor.
            processor.graphicGains[(size_t) j] = 0.0f;
            processor.makeGraphicCoefficients (j);
            // The slider moves silently because the processor is already up to date; with no
            // handler running, the value label has to be written by hand.
            graphicSliders[(size_t) j]->setValue (0.0, juce::dontSendNotification);
            graphicValueLabels[(size_t) j]->setText ("0.0", juce::dontSendNotification);
        }
    }
    else
    {
        for (int i = 0; i < EQProcessor::numParametric; ++i)
        {
            auto& b = bands[(size_t) i];
            auto& band = processor.bands[(size_t) i];
            // Same order as in the graphic branch: store, design, then set slider and label
            // without a notification.
            band.gainDb = 0.0f;
            processor.makeParametricCoefficients (i);
            b.gainSlider.setValue (0.0, juce::dontSendNotification);
            b.gainValueLabel.setText ("+0.0 dB", juce::dontSendNotification);

            // Each band returns to its own frequency from parametricBandTable, not to a common one
            // and not to the "Init / Flat" row.
            const float hz = parametricBandTable[(size_t) i].defaultHz;
            band.freqHz = hz;
            processor.makeParametricCoefficients (i);
            // Frequency and Q do notify, unlike the gain, so their handlers run and no label text
            // is set here.
            b.freqSlider.setValue (hz, juce::sendNotificationSync);

            band.q = eqRange::defaultQ;
            processor.makeParametricCoefficients (i);
            b.qSlider.setValue (eqRange::defaultQ, juce::sendNotificationSync);
        }
        // The toggle is set silently, so the processor's enabled flag and the dimming of the panel
        // have to follow by hand.
        powerButton.setToggleState (true, juce::dontSendNotification);
        processor.enabled.store (true);
        applyPowerDimming();
    }
    repaint();
}

//==============================================================================
juce::PopupMenu EQPanel::buildPresetMenu (juce::Array<juce::File>& listed)
{
    juce::PopupMenu menu;
    vxm::presets::addBarItems (menu);
    juce::PopupMenu parametric, graphic;
    // An item's id is its base plus the row number, which handlePresetMenuResult subtracts again.
    // Both id ranges must stay clear of 1 to 3, the ids of the fixed items.
    for (int i = 0; i < numParametricPresets; ++i)
        parametric.addItem (parametricBaseId + i, parametricFactoryPresets[i].name);
    for (int i = 0; i < numGraphicPresets; ++i)
        graphic.addItem (graphicBaseId + i, graphicFactoryPresets[i].name);
    menu.addSubMenu ("Factory: Parametric", parametric);
    menu.addSubMenu ("Factory: Graphic", graphic);
    // The caller gets the same list the menu is built from, because a saved item's id is nothing
    // more than a position in it. Listing the folder again later could pair an id with another
    // file.
    listed = vxm::listPresetFiles (presetExtension);
    vxm::presets::addSavedPresets (menu, listed, savedBaseId, deleteBaseId);
    return menu;
}

void EQPanel::showPresetMenu()
{
    juce::Array<juce::File> listed;
    auto menu = buildPresetMenu (listed);
    // The menu is asynchronous, so this returns before anything is chosen. The lambda holds a
    // plain this; the helper drops the result if the panel has been deleted by then.
    vxm::presets::showPresetMenu (*this, presetButton, menu, listed,
                                  [this] (int id, const juce::Array<juce::File>& files) { handlePresetMenuResult (id, files); });
}

// Fills in what each kind of item means for the EQ and leaves the sorting of the id to
// dispatchMenuResult.
void EQPanel::handlePresetMenuResult (int id, const juce::Array<juce::File>& listed)
{
    auto actions = vxm::presets::barButtonActions (saveButton, loadButton, initButton);
    // The return value tells the dispatcher whether the id was a factory row. False lets it go on
    // to the saved and delete ranges, so an id this panel doesn't know must not return true.
    actions.factory = [this] (int menuId)
    {
        // For example graphicBaseId + 2 gives graphic row 2, "Bass Boost", and also switches a
        // parametric panel to graphic.
        if (menuId >= graphicBaseId && menuId < graphicBaseId + numGraphicPresets)
            applyFactoryPreset (true, menuId - graphicBaseId);
        else if (menuId >= parametricBaseId && menuId < parametricBaseId + numParametricPresets)
            applyFactoryPreset (false, menuId - parametricBaseId);
        else
            return false;
        return true;
    };
    // A file picked from the menu takes the shorter reading path, while the LOAD dialog uses
    // readPresetFile.
    actions.readSaved = [this] (const juce::File& f) { readSavedPreset (f); };
    actions.remove = [this] (const juce::File& f) { confirmDeletePreset (f); };
    vxm::presets::dispatchMenuResult (id, listed, savedBaseId, deleteBaseId, actions);
}

void EQPanel::openSaveChooser()
{
    // Nothing is collected yet: writePresetFile reads the controls once a file has been chosen.
    // Both dialogs share presetChooser, so opening one replaces the other.
    vxm::presets::launchPresetChooser (presetChooser, *this, "Save EQ Preset", presetExtension, true,
                                       [this] (const juce::File& f) { writePresetFile (f); });
}

void EQPanel::openLoadChooser()
{
    vxm::presets::launchPresetChooser (presetChooser, *this, "Load EQ Preset", presetExtension, false,
                                       [this] (const juce::File& f) { readPresetFile (f); });
}

// Stores the current mode's values alone, taken from the controls and not from the processor.
void EQPanel::writePresetFile (const juce::File& chosen)
{
    auto xml = std::make_unique<juce::XmlElement> ("EQPreset");
    xml->setAttribute ("mode", graphicMode ? "graphic" : "parametric");
    if (graphicMode)
    {
        // The number in a key is the slider's index, "g0" for the first. readEqFile builds the
        // same keys, so a renamed key would read as missing in existing files.
        for (int j = 0; j < EQProcessor::numGraphic; ++j)
            xml->setAttribute ("g" + juce::String (j), graphicSliders[(size_t) j]->getValue());
    }
    else
    {
        for (int i = 0; i < EQProcessor::numParametric; ++i)
        {
            const auto& b = bands[(size_t) i];
            const auto n = juce::String (i);
            xml->setAttribute ("gain" + n, b.gainSlider.getValue());
            xml->setAttribute ("freq" + n, b.freqSlider.getValue());
            xml->setAttribute ("q" + n, b.qSlider.getValue());
            // Written as 1 or 0, which presetFlag reads back.
            xml->setAttribute ("en" + n, b.onButton.getToggleState() ? 1 : 0);
        }
    }
    vxm::presets::savePresetFile (chosen, presetExtension, std::move (xml));
}

// Used by the LOAD dialog: restores gain, frequency, Q and the on switch of each parametric band.
void EQPanel::readPresetFile (const juce::File& file)
{
    readEqFile (file, true);
}

// Used by the menu's saved items: restores gain and frequency, while Q and the on switches stay as
// they are. In graphic mode both paths do the same.
void EQPanel::readSavedPreset (const juce::File& file)
{
    readEqFile (file, false);
}

void EQPanel::readEqFile (const juce::File& file, bool everyAttribute)
{
    // Only our own root: a reverb or delay file would otherwise flatten the EQ.
    const auto xml = vxm::readPresetXml (file, "EQPreset");
    // Leaving here keeps mode, controls and caption as they were.
    if (xml == nullptr)
        return;

    // Exactly "graphic"; any other spelling reads as parametric.
    const bool graphic = xml->getStringAttribute ("mode") == "graphic";
    (graphic ? graphicButton : parametricButton).setToggleState (true, juce::dontSendNotification);
    // Panel, processor and mode switch each hold their own copy of the mode, so all three are set
    // together, before any value is applied.
    graphicMode = graphic;
    processor.graphicMode = graphic;
    modeSwitch.isGraphic = graphic;
    modeSwitch.repaint();

    if (graphic)
    {
        for (int j = 0; j < EQProcessor::numGraphic; ++j)
        {
            // A missing gain reads as 0 dB, so a file with few attributes flattens the other
            // sliders instead of leaving them.
            const auto gain = clampEqGainDb ((float) vxm::presetNumber (*xml, "g" + juce::String (j), 0.0));
            graphicSliders[(size_t) j]->setValue (gain, juce::sendNotificationSync);
        }
    }
    else
    {
        for (int i = 0; i < EQProcessor::numParametric; ++i)
        {
            auto& b = bands[(size_t) i];
            const auto n = juce::String (i);
            // Held to the controls' ranges before any reaches the processor:
            // a Q of 0 would divide by zero in the design.
            const float gain = clampEqGainDb ((float) vxm::presetNumber (*xml, "gain" + n, 0.0));
            // A missing frequency keeps the band where it is now. The band number is passed
            // because the limits belong to the band.
            const float freq = clampEqFrequency (i, (float) vxm::presetNumber (*xml, "freq" + n,
                                                                                b.freqSlider.getValue()));
            b.gainSlider.setValue (gain, juce::sendNotificationSync);
            b.freqSlider.setValue (freq, juce::sendNotificationSync);
            // Past this point come Q and the on switch, which a saved item from the menu leaves
            // alone.
            if (! everyAttribute)
                continue;

            const float q = clampEqQ ((float) vxm::presetNumber (*xml, "q" + n, eqRange::defaultQ));
            const bool on = vxm::presets::presetFlag (*xml, "en" + n, true);
            // Q is set silently, so its label and the processor's copy are written by hand below.
            b.qSlider.setValue (q, juce::dontSendNotification);
            b.qValueLabel.setText (qText (q), juce::dontSendNotification);
            b.onButton.setToggleState (on, juce::sendNotificationSync);
            // Both fields must be in place before the design call, which is given no values, just
            // the band number.
            auto& band = processor.bands[(size_t) i];
            band.q = q;
            band.enabled = on;
            // Sets the band's active flag from its switch and gain too.
            processor.makeParametricCoefficients (i);
        }
    }

    resized();
    repaint();
    // The caption is the file's name; no name is stored inside the XML.
    showPresetName (file.getFileNameWithoutExtension());
}

// The question is asynchronous, so the file still exists when this returns. Deleting it changes
// neither the sound nor the caption.
void EQPanel::confirmDeletePreset (const juce::File& file)
{
    vxm::presets::confirmDeletePreset (file);
}
