/*
 * Ties MIDI controllers and computer keys to parameter ids through midiMapper, either by clicking
 * a control or by choosing from a menu. A click climbs from the component under the mouse to the
 * nearest one that carries an id, arms the mapper for that id and marks the component as picked;
 * when the mapper reports the learned source, a callback flashes that component, sets a message
 * and saves. The two modes exclude each other and share one mouse listener, so each button handler
 * must undo the state of the other mode. Menu results are indexes into an id list built along with
 * the menu. The audit uses the same id lookup as the clicks.
 */
#include "main/MainComponent.h"

#include "look/PanelDrawing.h"
#include "persistence/AppFolders.h"
#include "platform/DialogService.h"

#include <cstring>
#include <iterator>

// MIDI LEARN and KEY ASSIGN: click a control, then move a controller or
// press a key. Also the learn menus and the audit of controls against the
// parameter registry. Message thread only.

namespace
{
const juce::Colour midiLearnOnColour (0xff2288ee), keyAssignOnColour (0xffaa44ff);

using vxm::look::withAlpha;

// A menu caption with up to three id prefixes. Slots left out of an initialiser are null, so
// readers of the table must test for null before using a prefix.
struct Category
{
    const char* caption;
    const char* prefixes[3];
};

// Row order is both the match order and the order of the submenus. A row added here gets its
// submenu without other changes, because the count is taken from the table.
const Category categories[] {
    { "Deck 1", { "d1_" } },
    { "Deck 2", { "d2_" } },
    { "Both Decks", { "both_" } },
    { "Crossover", { "xover_" } },
    { "Effects", { "delay_", "reverb_", "limiter_" } },
    { "Siren", { "siren_" } },
    { "Mic / Master", { "mic_", "master_" } },
    { "Sample Pads", { "sample_" } },
    { "Playlist", { "pl_" } },
};
// One past the last row: with nine rows it is 9, the index that collects ids no prefix matches.
constexpr int otherCategory = (int) std::size (categories);

// Returns the row of the first matching prefix, so "reverb_mix" gives 4 (Effects), while an id
// such as "foo" gives otherCategory. That value is not a valid index into categories.
int categoryOf (const juce::String& id)
{
    for (int i = 0; i < otherCategory; ++i)
        for (auto* prefix : categories[i].prefixes)
            if (prefix != nullptr && id.startsWith (prefix))
                return i;
    return otherCategory;
}

// Searches by parameter, though the map is keyed otherwise, so it walks the entries and stops at
// the first hit. The pointer refers into mapper.mappings and is dead once that entry is erased;
// null means unmapped.
const MidiMapping* firstMappingOf (const MidiMapper& mapper, const juce::String& id)
{
    for (const auto& [key, m] : mapper.mappings)
        if (m.param == id)
            return &m;
    return nullptr;
}

// The keyboard counterpart of firstMappingOf. Callers treat any negative result as "no key", and
// -1 is what they get when nothing matches.
int firstKeyOf (const MidiMapper& mapper, const juce::String& id)
{
    for (const auto& [code, param] : mapper.keyMappings)
        if (param == id)
            return code;
    return -1;
}

juce::String keyDescription (int code)
{
    return juce::KeyPress (code).getTextDescription();
}

// Submenus by category, items numbered from 1 in menu order.
MainComponent::LearnMenu buildCategoryMenu (const juce::String& header,
                                            const std::vector<std::pair<juce::String, juce::String>>& entries)
{
    MainComponent::LearnMenu result;
    result.menu.addSectionHeader (header);
    result.menu.addSeparator();

    // One bucket per category plus one for "Other". The buckets hold pointers into entries, which
    // stays alive and unchanged for the whole call.
    std::vector<std::vector<const std::pair<juce::String, juce::String>*>> sorted ((size_t) otherCategory + 1);
    for (const auto& e : entries)
        sorted[(size_t) categoryOf (e.first)].push_back (&e);

    for (int c = 0; c <= otherCategory; ++c)
    {
        if (sorted[(size_t) c].empty())
            continue;
        juce::PopupMenu sub;
        for (const auto* e : sorted[(size_t) c])
        {
            // The id is added before the item, so the new size is the item number and number n
            // always belongs to ids[n - 1]. Entries d1_play, delay_mix, d1_cue give d1_play 1,
            // d1_cue 2 and delay_mix 3, since Deck 1 is filled first. Numbering from 1 keeps clear
            // of 0, which JUCE reports for a dismissed menu.
            result.ids.add (e->first);
            sub.addItem (result.ids.size(), e->second);
        }
        result.menu.addSubMenu (c == otherCategory ? juce::String ("Other") : juce::String (categories[c].caption), sub);
    }
    return result;
}

// Removes every key bound to the id, not just the first. erase returns the following iterator, so
// the loop has no increment of its own.
void eraseKeysOf (MidiMapper& mapper, const juce::String& id)
{
    for (auto it = mapper.keyMappings.begin(); it != mapper.keyMappings.end();)
        it = it->second == id ? mapper.keyMappings.erase (it) : std::next (it);
}

// Removes at most one entry, the same one firstMappingOf would find. It returns straight after
// erase because the iterator is no longer valid.
void eraseFirstMappingOf (MidiMapper& mapper, const juce::String& id)
{
    for (auto it = mapper.mappings.begin(); it != mapper.mappings.end(); ++it)
        if (it->second.param == id)
        {
            mapper.mappings.erase (it);
            return;
        }
}

// What one control itself stands for, its parents left out: its map entry,
// then its "midiParam" property, then a component ID that is a parameter.
juce::String ownMidiParam (const std::map<juce::Component*, juce::String>& map, const juce::Component& c)
{
    static const char* const idPrefixes[] { "xover_", "d1_",    "d2_",  "siren_",   "delay_", "reverb_",
                                            "master_", "mic_", "sample_", "limiter", "pl_" };
    // The map's key type is a non-const pointer, so the cast is needed just for the lookup; the
    // component is not changed.
    if (const auto it = map.find (const_cast<juce::Component*> (&c)); it != map.end() && it->second.isNotEmpty())
        return it->second;
    if (const auto* v = c.getProperties().getVarPointer ("midiParam"))
        if (auto s = v->toString(); s.isNotEmpty())
            return s;
    const auto componentId = c.getComponentID();
    for (auto* prefix : idPrefixes)
        if (componentId.startsWith (prefix))
            return componentId;
    return {};
}

// Twelve-hour time with padded minutes and seconds: 14:05:09 comes out as "2:05:09pm".
juce::String auditTime (const juce::Time& t)
{
    return juce::String (t.getDayOfMonth()) + " " + t.getMonthName (true) + " " + juce::String (t.getYear()) + " "
         + juce::String (t.getHoursInAmPmFormat()) + ":" + juce::String (t.getMinutes()).paddedLeft ('0', 2) + ":"
         + juce::String (t.getSeconds()).paddedLeft ('0', 2) + (t.isAfternoon() ? "pm" : "am");
}
} // namespace

//==============================================================================
void MainComponent::setUpMidiLearn()
{
    // The callbacks below are held outside this component or run later, so they capture a
    // SafePointer, which turns null when the component is deleted, and check it first.
    juce::Component::SafePointer<MainComponent> safe (this);

    midiLearnButton.onClick = [this] { midiLearnButtonClicked(); };
    keyAssignButton.onClick = [this] { keyAssignButtonClicked(); };

    // Uses the same upward lookup as a click, so a child inside a mapped control reports as mapped
    // too.
    LearnOverlayState::isMidiMapped = [safe] (const juce::Component* c)
    {
        if (safe == nullptr)
            return false;
        const auto id = safe->getMidiParamForComponent (c);
        return id.isNotEmpty() && firstMappingOf (safe->midiMapper, id) != nullptr;
    };
    LearnOverlayState::isKeyMapped = [safe] (const juce::Component* c)
    {
        if (safe == nullptr)
            return false;
        const auto id = safe->getMidiParamForComponent (c);
        return id.isNotEmpty() && firstKeyOf (safe->midiMapper, id) >= 0;
    };

    midiMapper.onMidiLearned = [safe] (const juce::String& id, int number, int channel)
    {
        if (safe == nullptr)
            return;
        auto& m = *safe;
        m.midiMapper.learnArmed = true;   // MIDI LEARN stays on for the next control
        const auto now = juce::Time::getMillisecondCounter();
        // Must be read before pickedComponent is cleared further down, or there would be nothing
        // to flash. With now at 10000 the flash ends at 10550 and the message at 12200.
        m.learnFlashComponent = LearnOverlayState::pickedComponent.getComponent();
        m.learnFlashUntilMs = now + 550;
        m.learnMessage = formatParamLabel (id) + "  ->  " + MidiMapping::sourceName (number, channel);
        m.learnMessageUntilMs = now + 2200;
        LearnOverlayState::pickedComponent = nullptr;
        m.repaint();
        m.saveMidiMappings (false);
    };
    midiMapper.onKeyLearned = [safe] (const juce::String& id, int code)
    {
        if (safe == nullptr)
            return;
        auto& m = *safe;
        const auto now = juce::Time::getMillisecondCounter();
        m.learnFlashComponent = LearnOverlayState::pickedComponent.getComponent();
        m.learnFlashUntilMs = now + 550;
        m.learnMessage = formatParamLabel (id) + "  ->  KEY " + keyDescription (code).toUpperCase();
        m.learnMessageUntilMs = now + 2200;
        LearnOverlayState::pickedComponent = nullptr;
        m.repaint();
        m.saveMidiMappings (false);
    };

    // The learn menus are shown through this function object, so replacing it changes how they
    // appear and how a choice comes back. Without an anchor, JUCE places the menu at the mouse.
    // The call returns before a choice is made, so done must own what it needs.
    showLearnPopup = [] (juce::PopupMenu menu, juce::Component* anchor, std::function<void (int)> done)
    {
        auto options = juce::PopupMenu::Options();
        if (anchor != nullptr)
            options = options.withTargetComponent (anchor);
        menu.showMenuAsync (options, std::move (done));
    };
}

// Follows the button's toggle state. Switching on also takes down KEY ASSIGN by hand, because its
// button is reset without a notification and its click handler therefore does not run.
void MainComponent::midiLearnButtonClicked()
{
    const bool on = midiLearnButton.getToggleState();
    LearnOverlayState::midiLearnActive = on;
    LearnOverlayState::pickedComponent = nullptr;
    repaint();

    if (on)
    {
        midiLearnActive = true;
        keyAssignActive = false;
        LearnOverlayState::keyAssignActive = false;
        keyAssignButton.setToggleState (false, juce::dontSendNotification);
        keyAssignButton.removeColour (juce::TextButton::buttonOnColourId);
        // A key assignment armed by an earlier click would swallow the next key anywhere.
        midiMapper.keyLearnArmed = false;
        midiMapper.keyLearnTarget.clear();
        // learnClickOn ignores clicks in this mode unless this flag is set, so it has to be on
        // before the first click arrives.
        midiMapper.learnArmed = true;
        rebuildLearnableControlMap();
        midiLearnButton.setColour (juce::TextButton::buttonOnColourId, midiLearnOnColour);
        // The listener is created on first use and then kept; later switches only add or remove
        // it.
        if (learnMouseListener == nullptr)
            learnMouseListener = std::make_unique<LearnMouseListener> (*this);
        addGlobalMouseListener (*learnMouseListener);
    }
    else
    {
        midiLearnActive = false;
        midiMapper.cancelMidiLearn();
        midiLearnButton.removeColour (juce::TextButton::buttonOnColourId);
        // KEY ASSIGN uses the same listener, so it is taken off only when that mode is not
        // running.
        if (learnMouseListener != nullptr && ! keyAssignActive)
            removeGlobalMouseListener (*learnMouseListener);
    }
}

// Mirror image of midiLearnButtonClicked. Switching on cancels any pending MIDI learn, so a
// controller moved during key assignment is not taken as a new mapping.
void MainComponent::keyAssignButtonClicked()
{
    LearnOverlayState::pickedComponent = nullptr;
    if (keyAssignButton.getToggleState())
    {
        midiLearnActive = false;
        keyAssignActive = true;
        LearnOverlayState::keyAssignActive = true;
        LearnOverlayState::midiLearnActive = false;
        rebuildLearnableControlMap();
        repaint();
        midiLearnButton.setToggleState (false, juce::dontSendNotification);
        midiMapper.cancelMidiLearn();
        midiLearnButton.removeColour (juce::TextButton::buttonOnColourId);
        keyAssignButton.setColour (juce::TextButton::buttonOnColourId, keyAssignOnColour);
        if (learnMouseListener == nullptr)
            learnMouseListener = std::make_unique<LearnMouseListener> (*this);
        addGlobalMouseListener (*learnMouseListener);
    }
    else
    {
        keyAssignActive = false;
        LearnOverlayState::keyAssignActive = false;
        // A pending assignment goes with the mode, or the next key anywhere would become one.
        midiMapper.keyLearnArmed = false;
        midiMapper.keyLearnTarget.clear();
        keyAssignButton.removeColour (juce::TextButton::buttonOnColourId);
        repaint();
        if (learnMouseListener != nullptr && ! midiLearnActive)
            removeGlobalMouseListener (*learnMouseListener);
    }
}

// eventComponent is the component that was actually hit, often a child deep inside a control,
// which is why learnClickOn has to search upwards.
void MainComponent::LearnMouseListener::mouseDown (const juce::MouseEvent& e)
{
    owner->learnClickOn (e.eventComponent);
}

void MainComponent::learnClickOn (juce::Component* c)
{
    // The mode buttons are left out so that clicking one to leave a mode is not also taken as
    // picking a control.
    if (c == nullptr || c == &midiLearnButton || c == &keyAssignButton)
        return;
    if (! (midiLearnActive || keyAssignActive))
        return;

    // The map is rebuilt on each click, before the lookup, so the id comes from the controls as
    // they are now. A click that leads to no id changes neither the pending learn nor the picked
    // control.
    rebuildLearnableControlMap();
    const auto id = getMidiParamForComponent (c);
    if (id.isEmpty())
        return;

    if (midiLearnActive)
    {
        if (midiMapper.learnArmed)
            midiMapper.beginMidiLearn (id);
    }
    else
    {
        midiMapper.beginKeyLearn (id);
        // JUCE sends key presses to the focused component, so focus is taken here for the next key
        // to reach this one.
        grabKeyboardFocus();
    }

    // The control that gave the parameter is the one that lights up.
    juce::Component* picked = nullptr;
    // Repeats the climb of getMidiParamForComponent, but keeps the component instead of the id.
    // Both must use ownMidiParam, or the highlight could land on a different control from the one
    // being learned.
    for (auto* p = c; p != nullptr && picked == nullptr; p = p->getParentComponent())
        if (ownMidiParam (learnableControls, *p).isNotEmpty())
            picked = p;
    LearnOverlayState::pickedComponent = picked;
    repaint();
}

// The nearest ancestor wins, starting with the component itself: a button without an id inside a
// panel that has one takes the panel's. Null input gives an empty string.
juce::String MainComponent::getMidiParamForComponent (const juce::Component* c) const
{
    for (auto* p = c; p != nullptr; p = p->getParentComponent())
        if (auto id = ownMidiParam (learnableControls, *p); id.isNotEmpty())
            return id;
    return {};
}

// Swaps a known prefix for its label, then turns underscores into spaces and capitalises:
// "d1_low_cut" becomes "DECK 1 LOW CUT". Ids without a row get only the second step, so
// "both_play" reads "BOTH PLAY".
juce::String MainComponent::formatParamLabel (const juce::String& id)
{
    // The first match wins, so "limiter_" must stay ahead of "limiter". The other way round,
    // "limiter_on" would keep its underscore and end up with two spaces after LIMITER.
    static const std::pair<const char*, const char*> rows[] {
        { "d1_", "DECK 1 " },       { "d2_", "DECK 2 " },     { "xover_", "XOVER " }, { "siren_", "SIREN " },
        { "delay_", "DELAY " },     { "reverb_", "REVERB " }, { "master_", "MASTER " }, { "mic_", "MIC " },
        { "sample_", "SAMPLE " },   { "limiter_", "LIMITER " }, { "limiter", "LIMITER " }, { "pl_", "PLAYLIST " },
    };
    auto text = id;
    for (const auto& [prefix, label] : rows)
        if (id.startsWith (prefix))
        {
            text = juce::String (label) + id.substring ((int) std::strlen (prefix));
            break;
        }
    return text.replace ("_", " ").toUpperCase();
}

//==============================================================================
void MainComponent::paintLearnBadges (juce::Graphics& g)
{
    const bool midi = LearnOverlayState::midiLearnActive;
    const juce::Font font (juce::Font::getDefaultMonospacedFontName(), 9.5f, juce::Font::bold);
    g.setFont (font);

    // Every showing control that stands for a parameter itself: the map's,
    // and those that carry their parameter as a property or an ID.
    std::vector<std::pair<juce::Component*, juce::String>> shown;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            // Skipping a hidden child also skips everything inside it.
            if (! child->isVisible())
                continue;
            // Asks for the component's own id, not the inherited one; otherwise every child of a
            // mapped control would get a badge as well.
            if (auto id = ownMidiParam (learnableControls, *child); id.isNotEmpty())
                shown.emplace_back (child, id);
            collect (*child);
        }
    };
    collect (*this);

    for (const auto& [control, id] : shown)
    {
        // The walk has checked visibility only below this component; isShowing also takes its
        // parents and the window into account.
        if (! control->isShowing())
            continue;

        juce::String label;
        if (midi)
        {
            if (const auto* m = firstMappingOf (midiMapper, id))
                label = m->number < 128 ? "CC" + juce::String (m->number) : "N" + juce::String (m->number - 128);
        }
        else if (const int code = firstKeyOf (midiMapper, id); code >= 0)
        {
            label = keyDescription (code).toUpperCase();
        }
        if (label.isEmpty())
            continue;

        // getBounds is relative to the control's parent, so the conversion has to start from that
        // parent, however deeply the control is nested.
        const auto r = getLocalArea (control->getParentComponent(), control->getBounds()).toFloat();
        const float w = juce::jmax (font.getStringWidthFloat (label), 10.0f) + 8.0f;
        // Sits at the top right, one pixel in, but never starts left of the control. For a badge
        // 30 wide on a control at x 100, a control width of 60 gives x 129; a width of 20 would
        // give 89 and is held at 100, so the badge runs over on the right.
        const juce::Rectangle<float> badge (juce::jmax (r.getRight() - w - 1.0f, r.getX()), r.getY() + 1.0f, w, 13.0f);
        g.setColour (juce::Colour (midi ? 0xf20e2e44u : 0xf2241038u));
        g.fillRoundedRectangle (badge, 3.0f);
        g.setColour (juce::Colour (midi ? 0xf22fa8e0u : 0xf2b070e0u));
        g.drawRoundedRectangle (badge, 3.0f, 1.0f);
        g.setColour (withAlpha (0xffffff, 0xf2 / 255.0f));
        g.drawText (label, badge, juce::Justification::centred, false);
    }
}

//==============================================================================
MainComponent::LearnMenu MainComponent::buildMidiLearnMenu()
{
    // Devices are opened before the menu is built so that the count in its header reflects them.
    if (midiMapper.inputs.empty())
        midiMapper.openDevices();

    std::vector<std::pair<juce::String, juce::String>> entries;
    for (const auto& [id, entry] : midiMapper.params)
    {
        auto text = entry.name;
        if (const auto* m = firstMappingOf (midiMapper, id))
            text << "  [" << MidiMapping::sourceName (m->number, m->channel) << "]";
        entries.push_back ({ id, text });
    }

    auto result = buildCategoryMenu ("MIDI Learn (" + juce::String ((int) midiMapper.inputs.size()) + " devices)", entries);
    result.menu.addSeparator();
    // The fixed items are not in result.ids. Their numbers are tested before the id range when a
    // choice comes back, so they must stay outside 1 to ids.size().
    result.menu.addItem (clearAllItem, "Clear All Mappings");
    result.menu.addItem (refreshDevicesItem, "Refresh MIDI Devices");
    result.menu.addItem (auditItem, "Run MIDI Audit (dev) -> Desktop");
    return result;
}

MainComponent::LearnMenu MainComponent::buildKeyLearnMenu() const
{
    std::vector<std::pair<juce::String, juce::String>> entries;
    for (const auto& [id, entry] : midiMapper.params)
    {
        // A key press can only switch or trigger, so continuous parameters are left out of this
        // menu.
        if (! (entry.isToggle || entry.isMomentary))
            continue;
        auto text = entry.name;
        if (const int code = firstKeyOf (midiMapper, id); code >= 0)
            text << "  [Key: " << keyDescription (code) << "]";
        entries.push_back ({ id, text });
    }

    auto result = buildCategoryMenu ("Key Assign (buttons only)", entries);
    result.menu.addSeparator();
    result.menu.addItem (clearAllItem, "Clear All Key Assignments");
    return result;
}

void MainComponent::showMidiLearnMenu()
{
    auto built = buildMidiLearnMenu();
    juce::Component::SafePointer<MainComponent> safe (this);
    // The menu is answered after this method has returned, so the callback takes its own copy of
    // the ids; built is gone by then.
    showLearnPopup (std::move (built.menu), &midiLearnButton, [safe, ids = built.ids] (int r)
    {
        if (safe != nullptr)
            safe->midiLearnMenuChosen (r, ids);
    });
}

void MainComponent::showKeyLearnMenu()
{
    auto built = buildKeyLearnMenu();
    juce::Component::SafePointer<MainComponent> safe (this);
    showLearnPopup (std::move (built.menu), &keyAssignButton, [safe, ids = built.ids] (int r)
    {
        if (safe != nullptr)
            safe->keyLearnMenuChosen (r, ids);
    });
}

// Handles the fixed items first, then reads r as a position in ids. A dismissed menu gives 0 and
// falls out at the range check. An unmapped parameter is armed at once, while a mapped one first
// asks whether to learn again or clear.
void MainComponent::midiLearnMenuChosen (int r, const juce::StringArray& ids)
{
    juce::Component::SafePointer<MainComponent> safe (this);
    if (r == auditItem)
    {
        runMidiAudit();
        return;
    }
    if (r == refreshDevicesItem)
    {
        juce::Timer::callAfterDelay (100, [safe]
        {
            if (safe != nullptr)
                safe->midiMapper.openDevices();
        });
        return;
    }
    if (r == clearAllItem)
    {
        midiMapper.mappings.clear();
        saveMidiMappings (true);
        return;
    }
    if (r < 1 || r > ids.size())
        return;

    const auto p = ids[r - 1];
    if (firstMappingOf (midiMapper, p) == nullptr)
    {
        midiMapper.beginMidiLearn (p);
        midiLearnButton.setToggleState (true, juce::dontSendNotification);
        return;
    }
    juce::PopupMenu again;
    again.addItem (1, "Re-learn");
    again.addItem (2, "Clear mapping");
    showLearnPopup (std::move (again), nullptr, [safe, p] (int choice)
    {
        if (safe != nullptr)
            safe->mappedMidiParamChosen (p, choice);
    });
}

void MainComponent::mappedMidiParamChosen (const juce::String& p, int choice)
{
    if (choice != 1 && choice != 2)
        return;
    // The old entry goes before the new learn starts, since a new source would not necessarily
    // replace it. Nothing is saved here on a re-learn; that happens in onMidiLearned once a source
    // arrives.
    eraseFirstMappingOf (midiMapper, p);
    if (choice == 2)
    {
        // Forced: with nothing left, an unforced save would keep the old file.
        saveMidiMappings (true);
        return;
    }
    midiMapper.beginMidiLearn (p);
    midiLearnButton.setToggleState (true, juce::dontSendNotification);
}

void MainComponent::keyLearnMenuChosen (int r, const juce::StringArray& ids)
{
    if (r == clearAllItem)
    {
        midiMapper.keyMappings.clear();
        // The recorded key states go along with the assignments, so none is left behind for a key
        // that no longer controls anything.
        midiMapper.keyDownStates.clear();
        saveMidiMappings (true);
        return;
    }
    if (r < 1 || r > ids.size())
        return;

    const auto p = ids[r - 1];
    if (firstKeyOf (midiMapper, p) < 0)
    {
        midiMapper.beginKeyLearn (p);
        keyAssignButton.setToggleState (true, juce::dontSendNotification);
        grabKeyboardFocus();
        return;
    }
    juce::Component::SafePointer<MainComponent> safe (this);
    juce::PopupMenu again;
    again.addItem (1, "Re-assign");
    again.addItem (2, "Clear key");
    showLearnPopup (std::move (again), nullptr, [safe, p] (int choice)
    {
        if (safe != nullptr)
            safe->mappedKeyParamChosen (p, choice);
    });
}

void MainComponent::mappedKeyParamChosen (const juce::String& p, int choice)
{
    if (choice != 1 && choice != 2)
        return;
    // All keys of the parameter are dropped for both choices, so after a re-assign only the newly
    // learned key remains. A dismissed menu has already returned above and changes nothing.
    eraseKeysOf (midiMapper, p);
    if (choice == 2)
    {
        saveMidiMappings (true);
        return;
    }
    midiMapper.beginKeyLearn (p);
    keyAssignButton.setToggleState (true, juce::dontSendNotification);
    grabKeyboardFocus();
}

//==============================================================================
void MainComponent::addMidiSettingsMenus (juce::PopupMenu& menu) const
{
    juce::PopupMenu midi;
    midi.addItem (200, "Assign a Control (MIDI Learn)...");
    midi.addSeparator();
    midi.addItem (201, "View / Edit Mappings...");
    midi.addSeparator();
    midi.addItem (202, "Refresh MIDI Devices");
    midi.addItem (205, "Resend MIDI State (Relight LEDs)");
    midi.addItem (203, "Clear All Mappings");
    menu.addSubMenu ("MIDI", midi);

    juce::PopupMenu keys;
    keys.addItem (301, "View / Edit Assignments...");
    keys.addSeparator();
    keys.addItem (302, "Clear All Assignments");
    menu.addSubMenu ("Key Assignments", keys);
}

// Returns true when the id was one of this component's MIDI or key items and has been acted on,
// false when it belongs to someone else.
bool MainComponent::midiSettingsChosen (int id)
{
    juce::Component::SafePointer<MainComponent> safe (this);
    switch (id)
    {
        case 200: showMidiLearnMenu(); return true;
        case 201: showMidiMappingEditor(); return true;
        case 202:
            // The lambda runs after this method has returned, possibly after the component is
            // gone, hence the check on safe.
            juce::Timer::callAfterDelay (100, [safe] { if (safe != nullptr) safe->midiMapper.openDevices(); });
            return true;
        case 205:
            juce::Timer::callAfterDelay (100, [safe] { if (safe != nullptr) safe->midiMapper.openOutputs(); });
            return true;
        case 203:
            midiMapper.mappings.clear();
            saveMidiMappings (true);
            return true;
        case 301: showKeyLearnMenu(); return true;
        case 302:
            midiMapper.keyMappings.clear();
            midiMapper.keyDownStates.clear();
            saveMidiMappings (true);
            return true;
        default: return false;
    }
}

//==============================================================================
juce::File MainComponent::runMidiAudit()
{
    static const juce::StringArray ignored { "dots", "noring", "valueLabel", "preset_screen", "line_screen", "dubSiren" };

    rebuildLearnableControlMap();

    juce::StringArray resolved, unresolved;
    std::map<juce::String, int> counts;
    // Visits hidden components too, unlike the badges, so controls on closed pages are also
    // audited.
    std::function<void (juce::Component&)> walk = [&] (juce::Component& parent)
    {
        for (auto* c : parent.getChildren())
        {
            auto* button = dynamic_cast<juce::Button*> (c);
            auto* slider = dynamic_cast<juce::Slider*> (c);
            if ((button != nullptr || slider != nullptr) && c != &midiLearnButton && c != &keyAssignButton)
            {
                const auto id = getMidiParamForComponent (c);
                if (id.isNotEmpty())
                {
                    // resolved keeps each id once for the comparisons, while counts records every
                    // control, which is what section D needs.
                    resolved.addIfNotAlreadyThere (id);
                    ++counts[id];
                }
                else if (! ignored.contains (c->getComponentID()))
                {
                    auto text = button != nullptr ? "Button \"" + button->getButtonText() + "\"" : juce::String ("Slider");
                    if (c->getComponentID().isNotEmpty())
                        text << "  id=" << c->getComponentID();
                    const auto b = c->getBounds();
                    text << "  @ " << b.getX() << " " << b.getY() << " " << b.getWidth() << " " << b.getHeight();
                    unresolved.add (text);
                }
            }
            walk (*c);
        }
    };
    walk (*this);

    juce::StringArray registered;
    for (const auto& [id, entry] : midiMapper.params)
        registered.add (id);
    registered.sort (true);
    resolved.sort (true);
    unresolved.sort (true);

    juce::StringArray lines { "VEXMOOR - MIDI Learn Audit", auditTime (juce::Time::getCurrentTime()),
                              "Registered params: " + juce::String (registered.size())
                                  + "    Controls resolving to a param: " + juce::String (resolved.size()),
                              "" };
    // Returns the number of real entries, so a section that prints "(none)" still counts as 0 in
    // the summary.
    const auto section = [&lines] (const juce::String& title, const juce::StringArray& entries)
    {
        lines.add (title);
        for (const auto& e : entries)
            lines.add ("   " + e);
        if (entries.isEmpty())
            lines.add ("   (none)");
        return entries.size();
    };

    // A holds registered ids no control reaches, b the reverse. With d1_play and pl_next
    // registered, and d1_play and d1_old resolved, pl_next goes to a and d1_old to b.
    juce::StringArray a, b, d;
    for (const auto& id : registered)
        if (! resolved.contains (id))
            a.add (id + "   (" + midiMapper.params.at (id).name + ")");
    for (const auto& id : resolved)
        if (midiMapper.params.count (id) == 0)
            b.add (id);
    for (const auto& [id, n] : counts)
        if (n > 1)
            d.add (id + "  x" + juce::String (n));

    const int countA = section ("== A. REGISTERED but NO on-screen control resolves to it (menu-only / orphaned) ==", a);
    lines.add ("");
    const int countB = section ("== B. CONTROL resolves to an UNREGISTERED id (dead click - assigns nothing) ==", b);
    lines.add ("");
    const int countC = section ("== C. INTERACTIVE controls with NO param id (missing registration or stamp) ==", unresolved);
    lines.add ("");
    section ("== D. ids resolved from MORE THAN ONE control (informational) ==", d);

    // The Desktop is often missing on Linux; the documents folder stands in.
    const auto text = lines.joinIntoString ("\r\n");
    const juce::String name ("VXM_MIDI_Audit.txt");
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    juce::File written;
    // A failed write to an existing Desktop also moves on to the documents folder, not just a
    // missing one. written is set only after a successful write, so the message below can rely on
    // it.
    if (desktop.isDirectory() && vxm::writeFileAtomically (desktop.getChildFile (name), text))
        written = desktop.getChildFile (name);
    else if (vxm::writeFileAtomically (vxm::documentsFolder().getChildFile (name), text))
        written = vxm::documentsFolder().getChildFile (name);

    const auto counted = "\n\nA (menu-only): " + juce::String (countA) + "\nB (dead ids): " + juce::String (countB)
                       + "\nC (unmapped controls): " + juce::String (countC);
    const auto message = written != juce::File() ? "Report written to:\n" + written.getFullPathName() + counted
                                                 : "The report could not be written." + counted;
    vxm::platform::DialogService::current().show (
        vxm::platform::DialogService::message (juce::MessageBoxIconType::InfoIcon, "MIDI Audit complete", message), {});
    return written;
}
