/*
 * Shows every MIDI mapping and key assignment of a MidiMapper as one row each, and edits them in
 * place under a title band, preset bar and column heads. A row keeps a MappingView snapshot for
 * display; its controls write straight into the mapper's map, found again by key at each use, and
 * then call onMappingsChanged. Changes that come from elsewhere, and the end of a learn, are
 * noticed by a timer that polls the mapper and compares a text signature. Rebuilding deletes all
 * the rows, so the timer and the delete button post it to the message queue instead of running it
 * inside a row's own callback. The mapper's tables are read and written here without locks, which
 * relies on staying on the message thread.
 */
#include "midi/MidiMappingEditor.h"

#include "look/Contrast.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"

#include <algorithm>

namespace
{
juce::Colour paletteColour (juce::uint32 argb)
{
    return juce::Colour (argb);
}

// The editor draws all its text in the monospaced face.
juce::Font mono (float size, bool bold)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), size, bold ? juce::Font::bold : juce::Font::plain);
}

// Values of MidiMapping::mode that bring up extra controls in a row; the other modes show only the
// mode box and the learn and delete buttons.
constexpr int directMode = 2, triggerMode = 3;

// Column boxes shared by the heads and the rows: x, width.
struct Column
{
    const char* head;
    int x, width;
};
// Row::resized and Row::paint repeat these numbers by hand, so a column moved here must be moved
// there too: MODE at 286, 96 wide, is also the mode box's x and width.
constexpr Column columns[] { { "TARGET", 10, 168 },       { "SOURCE / KEY", 182, 104 }, { "MODE", 286, 96 },
                             { "INV", 388, 36 },          { "ST", 430, 40 },            { "RANGE / VALUE", 476, 150 },
                             { "LEARN", 632, 58 } };

// The state is set without notification, so building a row never counts as an edit. When on, the
// button swaps the theme's text and background colours, which makes it look inverted.
void styleToggle (juce::TextButton& b, const juce::String& tooltip, bool on)
{
    const auto& p = vxm::look::palette;
    b.setClickingTogglesState (true);
    b.setToggleState (on, juce::dontSendNotification);
    b.setColour (juce::TextButton::buttonOnColourId, paletteColour (p.text));
    b.setColour (juce::TextButton::textColourOnId, paletteColour (p.bg));
    b.setColour (juce::TextButton::textColourOffId, paletteColour (p.textdim));
    b.setTooltip (tooltip);
}

// Bars work in whole percent while the mapping stores 0..1: a stored 0.25 shows as 25%. The step
// of 1 rounds what is shown, so 0.333 appears as 33%, but the stored value stays as it is until a
// slider of the row moves.
void styleBar (juce::Slider& s, float unitValue)
{
    s.setSliderStyle (juce::Slider::LinearBar);
    s.setRange (0.0, 100.0, 1.0);
    s.setTextValueSuffix ("%");
    s.setColour (juce::Slider::thumbColourId, juce::Colour (0xffb8b0a0));
    s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    s.setValue ((double) unitValue * 100.0, juce::dontSendNotification);
}

juce::String sourceTextOf (const MidiMapper::MappingView& v)
{
    if (v.isKey)
        return "Key: " + juce::KeyPress (v.keyCode).getTextDescription();
    return MidiMapping::sourceName (v.number, v.channel);
}
} // namespace

//==============================================================================
void MidiMappingEditor::MapArrow::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (0xff020604));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    g.setColour (juce::Colour (0x8c555555));
    // The half-pixel inset keeps the outline inside the bounds, and jmax stops a button under one
    // pixel in size from giving a negative width or height.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 3.0f, 0.8f);

    juce::Path triangle;
    // The corners are fractions of the size, so the arrow scales with the button and stays
    // centred: 0.34 and 0.66 lie equally far from the middle, as do 0.3 and 0.7.
    const float left = 0.34f * w, right = 0.66f * w, top = 0.3f * h, bottom = 0.7f * h;
    if (pointsLeft)
        triangle.addTriangle (right, top, right, bottom, left, 0.5f * h);
    else
        triangle.addTriangle (left, top, left, bottom, right, 0.5f * h);
    g.setColour (juce::Colour (highlighted || isMouseOver() ? 0xffaaaaaau : 0xccaaaaaau));
    g.fillPath (triangle);
}

//==============================================================================
void MidiMappingEditor::ValueBar::lookAndFeelChanged()
{
    // The base call must come first: the slider creates its value label anew there, and an ID
    // given earlier would be lost with the old label.
    juce::Slider::lookAndFeelChanged();
    for (auto* c : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (c))
            label->setComponentID ("valueLabel");
}

//==============================================================================
MidiMappingEditor::Row::Row (MidiMappingEditor& o, const MidiMapper::MappingView& v)
    : owner (o), view (v)
{
    // The delete button belongs to every row. The remaining controls are set up and added only
    // when the row is editable, and resized() makes the same distinction.
    const auto& p = vxm::look::palette;
    deleteButton.setColour (juce::TextButton::textColourOffId, paletteColour (p.red));
    deleteButton.onClick = [this] { deletePressed(); };
    addAndMakeVisible (deleteButton);

    if (isEditable())
    {
        // An item's ID is the stored mode plus 2, because a combo box keeps ID 0 for "nothing
        // selected": Auto (-1) is 1, Direct (2) is 4 and Latch (5) is 7. modeChosen() subtracts
        // the 2 again, so the two must change together.
        modeBox.addItem ("Auto", 1);
        if (view.isButton)
        {
            modeBox.addItem ("Toggle", 2);
            modeBox.addItem ("Hold", 3);
            modeBox.addItem ("Trigger", 5);
            modeBox.addItem ("Latch", 7);
        }
        else
        {
            modeBox.addItem ("Direct", 4);
            modeBox.addItem ("Relative", 6);
        }
        // A stored mode this kind of parameter does not offer shows no selection.
        if (modeBox.indexOfItemId (view.mode + 2) >= 0)
            modeBox.setSelectedId (view.mode + 2, juce::dontSendNotification);
        modeBox.setColour (juce::ComboBox::textColourId, paletteColour (p.text));
        modeBox.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff9a9a9a));
        modeBox.onChange = [this] { modeChosen(); };
        addAndMakeVisible (modeBox);

        styleToggle (invButton, "Invert direction", view.invert);
        invButton.onClick = [this]
        {
            // The mapping may have gone since the row was built, so the pointer is looked up and
            // tested at each click.
            if (auto* m = mapping())
                m->invert = invButton.getToggleState();
            owner.onMappingsChanged();
        };
        // Added hidden, as are the other mode-dependent controls below; updateControlVisibility()
        // at the end of the constructor shows those that fit the mode.
        addChildComponent (invButton);

        styleToggle (softTakeoverButton,
                     "Soft Takeover (pickup): the knob must reach the current value before it takes over",
                     view.softTakeover);
        softTakeoverButton.onClick = [this]
        {
            if (auto* m = mapping())
            {
                m->softTakeover = softTakeoverButton.getToggleState();
                // Drops the run-time pickup state with the setting, so that a pickup reached
                // before the switch does not carry over into the new state.
                m->pickedUp = false;
                m->hasPrevInput = false;
            }
            owner.onMappingsChanged();
        };
        addChildComponent (softTakeoverButton);

        styleBar (minSlider, view.rangeMin);
        styleBar (maxSlider, view.rangeMax);
        styleBar (valueSlider, view.triggerValue);
        // Both ends share one handler, which reads both sliders whichever of them moved.
        minSlider.onValueChange = [this] { rangeMoved(); };
        maxSlider.onValueChange = [this] { rangeMoved(); };
        valueSlider.onValueChange = [this]
        {
            if (auto* m = mapping())
                m->triggerValue = (float) valueSlider.getValue() / 100.0f;
            owner.onMappingsChanged();
        };
        addChildComponent (minSlider);
        addChildComponent (maxSlider);
        addChildComponent (valueSlider);

        learnButton.setComponentID ("header");
        learnButton.setTriggeredOnMouseDown (true);
        learnButton.onClick = [this] { learnPressed(); };
        addAndMakeVisible (learnButton);

        updateControlVisibility();
    }
}

juce::String MidiMappingEditor::Row::sourceText() const
{
    return sourceTextOf (view);
}

// Looks the mapping up at each call instead of keeping a pointer, since a deletion or a reload of
// the map would leave a kept pointer dangling. Returns null for a key row, or when the mapping has
// gone; callers then skip the write.
MidiMapping* MidiMappingEditor::Row::mapping() const
{
    if (view.isKey)
        return nullptr;
    const auto it = owner.mapper.mappings.find (view.mapKey);
    return it != owner.mapper.mappings.end() ? &it->second : nullptr;
}

void MidiMappingEditor::Row::updateControlVisibility()
{
    // A stored mode of 0 or more counts as it is; Auto (-1) falls back on the mode it acts as. An
    // Auto row whose effectiveMode is 2 therefore shows the range, INV and ST controls, just like
    // a Direct row.
    const int m = view.mode >= 0 ? view.mode : view.effectiveMode;
    minSlider.setVisible (m == directMode);
    maxSlider.setVisible (m == directMode);
    invButton.setVisible (m == directMode);
    softTakeoverButton.setVisible (m == directMode);
    valueSlider.setVisible (m == triggerMode);
    // The sliders get their bounds only while visible, so a newly shown one has no place until the
    // layout runs again.
    resized();
}

void MidiMappingEditor::Row::modeChosen()
{
    const int mode = modeBox.getSelectedId() - 2;
    if (auto* m = mapping())
        m->mode = mode;
    // The mapping is changed before the callback, so whoever listens sees the new mode.
    owner.onMappingsChanged();
    // The snapshot has to be updated by hand: the mode is not part of mappingSignature(), so no
    // rebuild follows that would refresh it.
    view.mode = mode;
    // Auto shows the controls of what it now acts as.
    view.effectiveMode = owner.mapper.effectiveModeFor (view.param, mode);
    updateControlVisibility();
}

void MidiMappingEditor::Row::rangeMoved()
{
    // Stored as set: a minimum above the maximum turns the control round.
    if (auto* m = mapping())
    {
        // Whole percent back to 0..1, so 25 becomes 0.25. Both ends are written each time, so
        // moving one slider also rounds the other end to the percent it shows.
        m->rangeMin = (float) minSlider.getValue() / 100.0f;
        m->rangeMax = (float) maxSlider.getValue() / 100.0f;
    }
    owner.onMappingsChanged();
}

void MidiMappingEditor::Row::learnPressed()
{
    auto& mapper = owner.mapper;
    // A learn starts only for a parameter in the registry. Without one, and with no other learn
    // running, the next timerCallback() finds learning false and rebuilds, which ends the waiting
    // look.
    if (mapper.params.count (view.param) > 0)
    {
        mapper.learnTarget = view.param;
        mapper.learning = true;
        // Messages posted before this press belong to an older learn.
        mapper.learnGeneration.fetch_add (1);
    }
    // Tells the timer that a row is waiting. Once mapper.learning turns false it resets this to -1
    // and rebuilds, and the fresh rows bring back the normal learn button.
    owner.learningKey = view.mapKey;
    learnButton.setButtonText ("WAIT...");
    learnButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2288ee));
    // Both colours are set so that the button stays blue whether it is drawn as on or off.
    learnButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff2288ee));
    learnButton.setToggleState (true, juce::dontSendNotification);
    // Repaints the whole editor, so that a row that was waiting before is redrawn as well.
    owner.repaint();
    repaint();
}

void MidiMappingEditor::Row::deletePressed()
{
    auto& mapper = owner.mapper;
    if (view.isKey)
    {
        mapper.keyMappings.erase (view.keyCode);
        // The key's pressed state goes with its assignment, so no stale state is left for a later
        // assignment of the same key.
        mapper.keyDownStates.erase (view.keyCode);
    }
    else
    {
        mapper.mappings.erase (view.mapKey);
    }
    owner.onMappingsChanged();
    // This row goes with the rebuild, which must wait until its click has returned.
    owner.requestRebuild();
}

void MidiMappingEditor::Row::resized()
{
    deleteButton.setBounds (696, 4, 24, 22);
    if (! isEditable())
        return;
    // Positions match the column heads. In the last wide column the two range sliders and the gap,
    // 71 + 8 + 71, fill the same 150 pixels as the single value slider, and only one of the two
    // sets is visible at a time.
    modeBox.setBounds (286, 4, 96, 22);
    invButton.setBounds (388, 5, 36, 20);
    softTakeoverButton.setBounds (430, 5, 40, 20);
    learnButton.setBounds (632, 4, 58, 22);
    if (minSlider.isVisible())
    {
        minSlider.setBounds (476, 5, 71, 20);
        maxSlider.setBounds (555, 5, 71, 20);
    }
    if (valueSlider.isVisible())
        valueSlider.setBounds (476, 5, 150, 20);
}

void MidiMappingEditor::Row::paint (juce::Graphics& g)
{
    const auto& p = vxm::look::palette;
    // The stripe follows from the row's position, so it relies on the editor stacking rows at
    // exact multiples of rowHeight.
    const int index = getY() / rowHeight;
    const auto base = (index % 2 != 0 ? p.panel : p.panel2) & 0x00ffffffu;
    // The palette colour's own alpha is masked off and replaced by 0x8c, about 55%, so the
    // editor's background shows through.
    g.fillAll (juce::Colour (base | 0x8c000000u));
    // The window stays open across a theme change: the mode box follows at the next paint.
    if (modeBox.findColour (juce::ComboBox::textColourId) != paletteColour (p.text))
        modeBox.setColour (juce::ComboBox::textColourId, paletteColour (p.text));

    // The rows are what the performer reads here: their dim source and red
    // names are taken as far towards the theme's text as body text needs.
    const auto ground = paletteColour (p.bg).overlaidWith (juce::Colour (base | 0x8c000000u));
    // Contrast is measured against the opaque colour the eye sees, the tint laid over the
    // background, because the half-transparent tint alone would give a wrong result.
    const auto readable = [&] (juce::uint32 ink)
    {
        return vxm::look::liftedOn (paletteColour (ink), ground, vxm::look::bodyContrast * vxm::look::smallTextAllowance,
                                    paletteColour (p.text));
    };

    const auto h = getHeight();
    if (view.isRegistered)
    {
        g.setColour (paletteColour (p.text));
        g.setFont (mono (11.0f, true));
        g.drawText (view.displayName, 10, 0, 168, h, juce::Justification::centredLeft, true);

        g.setColour (readable (p.textdim));
        g.setFont (mono (10.0f, false));
        g.drawText (sourceText(), 182, 0, 104, h, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (readable (p.red));
        g.setFont (mono (11.0f, true));
        // An unknown parameter's text takes both the target and the source columns: 10 + 276 ends
        // at 286, where the mode box starts.
        g.drawText (view.displayName + "  (unknown)", 10, 0, 276, h, juce::Justification::centredLeft, true);
    }

    if (isWaitingForLearn())
    {
        g.setColour (paletteColour (p.text));
        g.drawRect (getLocalBounds(), 2);
    }
}

//==============================================================================
MidiMappingEditor::MidiMappingEditor (MidiMapper& m, std::function<void()> changed)
    : mapper (m), onMappingsChanged (std::move (changed))
{
    // An empty callback is replaced by one that does nothing, so the rows can call it without a
    // test; calling an empty std::function would throw.
    if (! onMappingsChanged)
        onMappingsChanged = [] {};

    // Devices are opened only when no input is open yet, so inputs already in use are left
    // undisturbed.
    if (mapper.inputs.empty())
        mapper.openDevices();

    // False means that the viewport does not own the container, which is a member and would
    // otherwise be deleted twice.
    viewport.setViewedComponent (&rowsContainer, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    const auto onPress = [] (juce::TextButton& b, std::function<void()> action)
    {
        b.setComponentID ("header");
        b.setTriggeredOnMouseDown (true);
        b.onClick = std::move (action);
    };
    onPress (clearAllButton, [this] { confirmClearAll(); });
    onPress (closeButton, [this]
    {
        // Only hides the enclosing window and does not delete the editor. Outside a DocumentWindow
        // the button does nothing.
        if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
            window->setVisible (false);
    });
    onPress (exportButton, [this] { exportMappings(); });
    onPress (importButton, [this] { importMappings(); });
    prevPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };
    onPress (saveButton, [this] { saveCurrentAsPreset(); });

    for (auto* b : std::initializer_list<juce::Component*> { &clearAllButton, &closeButton, &exportButton, &importButton,
                                                             &prevPresetButton, &nextPresetButton, &saveButton })
        addAndMakeVisible (b);

    refreshPresetList();
    // Comes before the timer starts, so the first tick already has a signature to compare with and
    // does not ask for a second build.
    rebuild();
    startTimer (tickMs);
}

MidiMappingEditor::~MidiMappingEditor()
{
    // The timer stops first so that no tick meets a half-destroyed editor, and the rows leave the
    // container before they are deleted.
    stopTimer();
    rowsContainer.removeAllChildren();
    rows.clear();
}

// Describes which mappings exist and what they drive. A mapping under key 263 with number 7,
// channel 0 and parameter "vol" gives "263:7:0:vol;", and the key assignments follow after the
// "|". Mode, range and switches are left out on purpose of stability: editing them in a row must
// not cause a rebuild that would delete the slider being dragged.
juce::String MidiMappingEditor::mappingSignature (const MidiMapper& m)
{
    juce::String s;
    // The 32 bytes per entry are only an estimate to save reallocations; longer names still fit,
    // as the string grows.
    s.preallocateBytes ((size_t) (m.mappings.size() + m.keyMappings.size()) * 32);
    for (const auto& [key, mapping] : m.mappings)
        s << key << ":" << mapping.number << ":" << mapping.channel << ":" << mapping.param << ";";
    s << "|";
    for (const auto& [code, param] : m.keyMappings)
        s << code << "=" << param << ";";
    return s;
}

// Deletes every row, so it must not run from within a row's own handler; use requestRebuild()
// there.
void MidiMappingEditor::rebuild()
{
    rowsContainer.removeAllChildren();
    rows.clear();

    // The views are copies, so they can be sorted by display name although the maps are ordered by
    // key. Two lists keep all MIDI rows above all key rows.
    std::vector<MidiMapper::MappingView> midiViews, keyViews;
    for (const auto& [key, m] : mapper.mappings)
        midiViews.push_back (mapper.viewOfMapping (key, m));
    for (const auto& [code, param] : mapper.keyMappings)
        keyViews.push_back (mapper.viewOfKey (code, param));

    const auto byName = [] (const MidiMapper::MappingView& a, const MidiMapper::MappingView& b)
    {
        return a.displayName.compareIgnoreCase (b.displayName) < 0;
    };
    std::sort (midiViews.begin(), midiViews.end(), byName);
    std::sort (keyViews.begin(), keyViews.end(), byName);

    for (const auto* views : { &midiViews, &keyViews })
        for (const auto& v : *views)
            rowsContainer.addAndMakeVisible (rows.add (new Row (*this, v)));

    // Recorded together with the rows it describes, so the timer reacts only to later changes. The
    // layout then follows, because the container's height depends on the number of rows.
    lastSignature = mappingSignature (mapper);
    resized();
    repaint();
}

void MidiMappingEditor::requestRebuild()
{
    // The editor may be deleted before the posted call runs; the safe pointer is then null and the
    // call does nothing.
    juce::Component::SafePointer<MidiMappingEditor> safe (this);
    juce::MessageManager::callAsync ([safe]
    {
        if (safe != nullptr)
            safe->rebuild();
    });
}

void MidiMappingEditor::timerCallback()
{
    // The end of a learn needs its own test, because a cancelled learn leaves the mappings, and so
    // the signature, unchanged while the row still says "WAIT...".
    if (learningKey != -1 && ! mapper.learning)
    {
        learningKey = -1;
        requestRebuild();
        // One rebuild also picks up what the learn changed, so returning here avoids posting a
        // second one.
        return;
    }
    if (mappingSignature (mapper) != lastSignature)
        requestRebuild();
}

//==============================================================================
void MidiMappingEditor::resized()
{
    const int w = getWidth(), h = getHeight();

    // The preset bar, from the right edge leftwards.
    int x = w - 10;
    // Moves x left by the width, places the component there, then leaves the gap for the next, so
    // the order of the calls is the order from right to left. In an editor 740 wide, save spans
    // 672 to 730 and export 602 to 666.
    const auto place = [&x] (juce::Component& c, int width, int gapAfter)
    {
        x -= width;
        c.setBounds (x, 36, width, 22);
        x -= gapAfter;
    };
    place (saveButton, 58, 6);
    place (exportButton, 64, 6);
    place (importButton, 64, 10);
    place (nextPresetButton, 26, 4);
    place (prevPresetButton, 26, 8);
    // The preset box takes what is left after the "PRESET" label. At a width of 740, x ends at 458
    // and the box is 392 wide; in a narrow window it shrinks to 0 and is neither drawn nor
    // clickable.
    presetBoxBounds = { 66, 36, juce::jmax (0, x - 66), 22 };

    // paint() computes the same edge and must stay in step. The bar never rises above 84, where
    // the rows begin.
    const int bottomTop = juce::jmax (84, h - 40);
    closeButton.setBounds (w - 10 - 90, bottomTop + 8, 90, 24);
    clearAllButton.setBounds (w - 10 - 90 - 8 - 90, bottomTop + 8, 90, 24);

    // The 124 is the 84 above the rows plus the 40 of the bottom bar: at a height of 400 the rows
    // get 276 pixels, from 84 to 360.
    viewport.setBounds (0, 84, w, juce::jmax (0, h - 124));
    // Twice: the content's height decides whether the scroll bar takes width.
    for (int pass = 0; pass < 2; ++pass)
        rowsContainer.setSize (juce::jmax (viewport.getMaximumVisibleWidth(), minRowWidth), rowHeight * rows.size());
    // Rows sit at exact multiples of rowHeight, which Row::paint divides by to choose the stripe.
    for (int i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (0, rowHeight * i, rowsContainer.getWidth(), rowHeight);
}

void MidiMappingEditor::paint (juce::Graphics& g)
{
    const auto& p = vxm::look::palette;
    const int w = getWidth(), h = getHeight();
    g.fillAll (paletteColour (p.bg));

    // Title band.
    g.setColour (paletteColour (p.panel));
    g.fillRect (0, 0, w, 30);
    g.setColour (paletteColour (p.text));
    g.setFont (mono (13.0f, true));
    g.drawText ("MIDI & KEY MAPPINGS", 12, 0, juce::jmax (0, w - 24), 30, juce::Justification::centredLeft, true);
    g.setColour (paletteColour (p.textdim));
    g.setFont (mono (10.0f, false));
    g.drawText ("Add with MIDI LEARN or KEY ASSIGN - edit them here", 12, 0, juce::jmax (0, w - 24), 30,
                juce::Justification::centredRight, true);

    // Preset bar.
    g.setColour (paletteColour (p.panel2));
    g.fillRect (0, 30, w, 34);
    g.setColour (paletteColour (p.textdim));
    g.setFont (mono (10.0f, true));
    g.drawText ("PRESET", 10, 30, 56, 34, juce::Justification::centredLeft, true);
    paintPresetBox (g);

    // Column heads.
    g.setColour (paletteColour (p.panel2));
    g.fillRect (0, 64, w, 20);
    g.setColour (paletteColour (p.textdim));
    g.setFont (mono (10.0f, true));
    for (const auto& c : columns)
        g.drawText (c.head, c.x, 64, c.width, 20, juce::Justification::centredLeft, true);

    // The hint fills the area of the viewport. With no rows the container has no height, so
    // nothing covers the text.
    if (rowsContainer.getNumChildComponents() == 0)
    {
        g.setColour (paletteColour (p.textdim));
        g.setFont (mono (12.0f, false));
        g.drawText ("No mappings yet. Press MIDI LEARN or KEY ASSIGN, then click a control.", 0, 84, w,
                    juce::jmax (0, h - 124), juce::Justification::centred, true);
    }

    // Bottom bar with the number of open inputs.
    const int bottomTop = juce::jmax (84, h - 40);
    g.setColour (paletteColour (p.panel));
    g.fillRect (0, bottomTop, w, h - bottomTop);
    const int n = (int) mapper.inputs.size();
    g.setColour (paletteColour (p.textdim));
    g.setFont (mono (10.0f, false));
    g.drawText (juce::String (n) + (n == 1 ? " MIDI device" : " MIDI devices"), 12, bottomTop, 200, h - bottomTop,
                juce::Justification::centredLeft, true);
}

void MidiMappingEditor::paintPresetBox (juce::Graphics& g)
{
    if (presetBoxBounds.getWidth() <= 0 || presetBoxBounds.getHeight() <= 0)
        return;
    const bool selected = selectedPreset >= 0;
    const auto box = presetBoxBounds.toFloat();
    g.setColour (juce::Colour (presetScreenColour));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (juce::Colour (selected ? 0x8c009922u : 0x40009922u));
    g.drawRoundedRectangle (box.reduced (0.5f), 3.0f, 0.8f);

    // The label, three spaces and a small down-pointing triangle, centred
    // together; the triangle is drawn, as the monospaced face has no glyph for it.
    const auto text = (selected ? presetLabel : juce::String ("select preset")) + "   ";
    const auto font = mono (10.0f, selected);
    const auto area = presetBoxBounds.reduced (6, 0).toFloat();
    const float arrow = 6.0f;
    // Text and arrow together are limited to the available width. If the text needs 120 and the
    // area is 100, total is 100: the text is cut to 94 and the arrow keeps the last 6.
    const float total = juce::jmin (font.getStringWidthFloat (text) + arrow, area.getWidth());
    const float left = area.getCentreX() - total / 2.0f;
    g.setColour (presetScreenText (selected));
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (left, area.getY(), juce::jmax (0.0f, total - arrow), area.getHeight()),
                juce::Justification::centredLeft, true);
    // An area narrower than the arrow itself gets no arrow, which would otherwise stick out of the
    // box.
    if (total >= arrow)
    {
        const float x = left + total - arrow, cy = area.getCentreY();
        juce::Path triangle;
        triangle.addTriangle (x, cy - 2.0f, x + arrow, cy - 2.0f, x + arrow / 2.0f, cy + 2.5f);
        g.fillPath (triangle);
    }
}

void MidiMappingEditor::mouseDown (const juce::MouseEvent& e)
{
    // The preset box is painted, not a component of its own, so its clicks arrive here and are
    // matched against the bounds that resized() stored.
    if (presetBoxBounds.contains (e.getPosition()))
        showPresetMenu();
}
