/*
 * Takes a recording from the REC button to its closing summary. A start passes through a chain of
 * dialogs: file name, then format unless stems are recorded, then a warning if files would be
 * replaced, and only then does the engine start. The dialogs answer later, so each start carries a
 * flow number that must still equal recFlow, and the REC button must still be on. A non-empty
 * recordingFile marks a running take; the stop, the failure check and the summary rely on it.
 */
#include "main/MainComponent.h"

#include "persistence/AppFolders.h"
#include "platform/DialogService.h"
#include "platform/FolderReveal.h"

#include <algorithm>
#include <cmath>

// REC: the save dialog, the format question, starting and stopping the
// engine's recorders, the time label and the summary.

namespace
{
using Dialogs = vxm::platform::DialogService;

constexpr int splitMegabytes = 2048;

// take.wav's numbered parts beside it, in part order: what a split take
// writes, and what starting one removes.
juce::Array<juce::File> existingParts (const juce::File& chosen)
{
    // For take.wav this is take_pt, so take_pt2.wav can count as a part and take.wav itself
    // cannot.
    const auto prefix = chosen.getFileNameWithoutExtension() + "_pt";
    const auto extension = chosen.getFileExtension();
    std::vector<std::pair<juce::int64, juce::File>> parts;
    for (const auto& f : chosen.getParentDirectory().findChildFiles (juce::File::findFiles, false))
    {
        const auto name = f.getFileName();
        if (! name.startsWith (prefix) || ! name.endsWith (extension))
            continue;
        // Cuts out what lies between prefix and extension: take_pt12.wav has 13 characters, and
        // positions 7 and 8 give 12. Names such as take_pt.wav or take_pt2_old.wav leave nothing,
        // or more than digits, and are passed over.
        const auto number = name.substring (prefix.length(), name.length() - extension.length());
        if (number.isNotEmpty() && number.containsOnly ("0123456789"))
            parts.emplace_back (number.getLargeIntValue(), f);
    }
    // Sorted by number, since by name part 10 would come before part 2.
    std::sort (parts.begin(), parts.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    juce::Array<juce::File> result;
    for (const auto& p : parts)
        result.add (p.second);
    return result;
}

// 03:12, as the REC clock shows it.
juce::String clockText (double seconds)
{
    // Fractions are cut, not rounded, and minutes run on past the hour: 3700.9 seconds shows as
    // 61:40.
    const auto whole = (juce::int64) seconds;
    return juce::String::formatted ("%02d:%02d", (int) (whole / 60), (int) (whole % 60));
}

// "14 seconds", "2 minutes 5 seconds"; never less than a second.
juce::String durationWords (double seconds)
{
    // Rounds to the nearest second: 125.4 becomes 2 minutes 5 seconds, and 0.2 is lifted to 1
    // second.
    const auto whole = juce::jmax ((juce::int64) 1, (juce::int64) std::llround (seconds));
    const auto unit = [] (juce::int64 n, const char* word)
    {
        return juce::String (n) + " " + word + (n == 1 ? "" : "s");
    };
    if (whole < 60)
        return unit (whole, "second");
    auto words = unit (whole / 60, "minute");
    if (whole % 60 != 0)
        words << " " << unit (whole % 60, "second");
    return words;
}

juce::String fileNames (const juce::Array<juce::File>& files, const juce::String& separator)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    return names.joinIntoString (separator);
}
} // namespace

juce::File MainComponent::recordingsFolder()
{
    return vxm::documentsFolder().getChildFile ("Recordings");
}

juce::String MainComponent::suggestedRecordingName (const juce::Time& time)
{
    return "DubSession_" + time.formatted ("%Y%m%d_%H%M%S") + ".wav";
}

void MainComponent::recClicked()
{
    // An open save dialog or question owns the button until it is answered.
    if (recDialogPending)
    {
        // The button goes back on because the pending answers read it as consent; left off, it
        // would make them drop the start.
        recButton.setToggleState (true, juce::dontSendNotification);
        return;
    }
    if (recButton.getToggleState())
        startRecordingFlow();
    else
        stopRecordingFlow (true);
}

void MainComponent::startRecordingFlow()
{
    if (radio.radioOn)
    {
        recButton.setToggleState (false, juce::dontSendNotification);
        Dialogs::current().show (Dialogs::message (juce::MessageBoxIconType::InfoIcon, "Recording Unavailable",
                                                   "Radio streams cannot be recorded.\n\nStop radio mode to record "
                                                   "the master output."),
                                 {});
        return;
    }

    const auto folder = recordingsFolder();
    folder.createDirectory();

    vxm::platform::FileChooserService::Request request;
    request.kind = vxm::platform::FileChooserService::Kind::recording;
    request.title = "Save Recording As";
    request.initialFileOrFolder = folder.getChildFile (suggestedRecordingName (juce::Time::getCurrentTime()));
    request.patterns = "*.wav";
    request.saving = true;
    request.warnAboutOverwriting = true;

    // Number of this start, handed on to the callbacks. stopRecordingFlow moves recFlow on, so an
    // answer to an older start no longer matches.
    const int flow = ++recFlow;
    recDialogPending = true;
    juce::Component::SafePointer<MainComponent> safe (this);
    recChooser = vxm::platform::FileChooserService::browseFor (request,
        [safe, flow] (const juce::Array<juce::File>& chosen)
        {
            if (safe != nullptr)
                safe->recordingChosen (flow, chosen.isEmpty() ? juce::File() : chosen.getFirst());
        });
}

// Ends a start that was cancelled or refused, without a message. Clearing the pending flag lets
// the next click on REC open a new dialog.
void MainComponent::recordingStartFailed()
{
    recDialogPending = false;
    recButton.setToggleState (false, juce::dontSendNotification);
}

void MainComponent::recordingChosen (int flow, juce::File file)
{
    // An answer for a start that a stop or the radio already ended.
    if (flow != recFlow)
        return;
    if (! recButton.getToggleState() || file.getFullPathName().isEmpty())
    {
        recordingStartFailed();
        return;
    }

    // The dialog warned about the typed name only, not a renamed one.
    const bool renamed = ! file.hasFileExtension ("wav");
    // The extension is replaced, not appended: dub.aif becomes dub.wav, a name the dialog did not
    // check for an existing file.
    if (renamed)
        file = file.withFileExtension (".wav");

    juce::Component::SafePointer<MainComponent> safe (this);
    // Mode 1 records stems: three files with names derived from the chosen one, which the save
    // dialog has not checked. They skip the format question, as stems are not split.
    if (recordingMode == 1)
    {
        if (engine.anyStemRecording())
        {
            recordingStartFailed();
            return;
        }
        juce::Array<juce::File> existing;
        for (int stem = 0; stem < 3; ++stem)
            if (AudioEngine::stemFile (file, stem).existsAsFile())
                existing.add (AudioEngine::stemFile (file, stem));
        confirmReplacing (flow, file, 0, true, existing);
        return;
    }

    Dialogs::Box box;
    box.icon = juce::MessageBoxIconType::QuestionIcon;
    box.title = "Recording Format";
    box.message = "Record the master output as a single WAV file, or auto-split into multiple parts?\n\n"
                  "Splitting starts a new file every 2 GB. Single file is simplest for shorter sessions.";
    box.buttons = { "Single File", "Split (2 GB parts)", "Cancel" };
    Dialogs::current().show (box, [safe, flow, file, renamed] (int result)
    {
        // A stale answer leaves the button and the pending flag alone, because they may belong to
        // a newer start.
        if (safe == nullptr || flow != safe->recFlow)
            return;
        // In this box of three buttons 1 is the first, 2 the second and 0 the last, so 0 is
        // Cancel.
        if (result == 0 || ! safe->recButton.getToggleState())
        {
            safe->recordingStartFailed();
            return;
        }
        const bool split = result == 2;
        juce::Array<juce::File> existing;
        // A split take asks about every old part found beside the chosen file. A single file is
        // asked about only when renamed, since otherwise the save dialog has already warned.
        if (split)
            existing = existingParts (file);
        else if (renamed && file.existsAsFile())
            existing.add (file);
        safe->confirmReplacing (flow, file, split ? splitMegabytes : 0, false, existing);
    });
}

void MainComponent::confirmReplacing (int flow, const juce::File& file, int splitMb, bool stems,
                                      const juce::Array<juce::File>& existing)
{
    if (existing.isEmpty())
    {
        startRecordingAfterChecks (flow, file, splitMb, stems);
        return;
    }

    const auto message = "These files in " + file.getParentDirectory().getFullPathName()
                       + " will be replaced by the new recording:\n\n" + fileNames (existing, "\n");
    juce::Component::SafePointer<MainComponent> safe (this);
    Dialogs::current().show (Dialogs::okCancel (juce::MessageBoxIconType::WarningIcon, "Replace Existing Recording?",
                                                message, "Replace", "Cancel"),
                             [safe, flow, file, splitMb, stems] (int result)
                             {
                                 if (safe == nullptr || flow != safe->recFlow)
                                     return;
                                 if (result != 1 || ! safe->recButton.getToggleState())
                                     safe->recordingStartFailed();
                                 else
                                     safe->startRecordingAfterChecks (flow, file, splitMb, stems);
                             });
}

void MainComponent::startRecordingAfterChecks (int flow, const juce::File& file, int splitMb, bool stems)
{
    if (flow != recFlow || ! recButton.getToggleState())
    {
        recordingStartFailed();
        return;
    }
    // Cleared before the engine starts: from here a click on REC is a stop, no longer held back by
    // recClicked.
    recDialogPending = false;

    const double rate = engine.recordingSampleRate();
    const bool started = stems ? engine.startStemRecording (file, rate)
                               : engine.startMasterRecording (file, splitMb, rate);
    if (! started)
    {
        recButton.setToggleState (false, juce::dontSendNotification);
        return;
    }

    // Set only after the engine has started, so a failed start leaves no take behind to be summed
    // up.
    recordingFile = file.getFullPathName();
    recordingSplit = ! stems && splitMb > 0;
    recordingStems = stems;
    // The engine's loss counters are not reset for a take, so their values now are kept and
    // subtracted later: 2 before and 3 after is 1 loss in this take.
    recordingLossesBefore = engine.getOutputLosses();
    recordingLostSecondsBefore = engine.getOutputLostSeconds();
    // Negative means no loss has been timed yet; the summary then leaves out the place.
    recordingFirstLossAt = -1.0;
    recTimeLabel.setText ("00:00", juce::dontSendNotification);
    recTimeLabel.setColour (juce::Label::textColourId, juce::Colour (stems ? recStemColour : recMasterColour));
    showRecordingTime (true);
}

void MainComponent::showRecordingTime (bool shown)
{
    // The label widens the header's last group, so SESSION moves for it.
    if (recTimeLabel.isVisible() == shown)
        return;
    recTimeLabel.setVisible (shown);
    resized();
}

// Ends the take for the REC button, a recorder failure or a reset. It may be called with nothing
// running, and it leaves the REC button's state to the caller.
void MainComponent::stopRecordingFlow (bool withSummary)
{
    // Answers still to come belong to no start any more.
    ++recFlow;
    recDialogPending = false;

    // Both are harmless when nothing runs, and collect a recorder that failed.
    engine.stopMasterRecording();
    engine.stopStemRecorders();

    showRecordingTime (false);
    recTimeLabel.setColour (juce::Label::textColourId, juce::Colour (recMasterColour));

    if (recordingFile.isEmpty())
        return;
    // The recorders have been told to stop by now, so the summary comes after the take. It reads
    // recordingFile, which is why the name is cleared only afterwards.
    if (withSummary)
        showRecordingSummary();
    recordingFile.clear();
}

void MainComponent::showRecordingSummary()
{
    const juce::File file (recordingFile);
    const auto base = file.getFileNameWithoutExtension();
    const auto folder = file.getParentDirectory();

    juce::String summary;
    if (recordingStems)
    {
        // The names are spelled out here and not taken from AudioEngine::stemFile, so a change to
        // either must be matched in the other.
        summary = "Saved 3 stems: " + base + "_Master.wav, " + base + "_Mic.wav, " + base + "_LineIn.wav";
    }
    else if (recordingSplit)
    {
        // Reads the folder again, as the parts are known here only by what was written. If none is
        // found, the name of part 1 is shown.
        auto parts = existingParts (file);
        if (parts.isEmpty())
            parts.add (SessionRecorder::partFile (file, 1));
        summary = "Saved in parts: " + fileNames (parts, ", ");
    }
    else
    {
        summary = "Saved: " + file.getFileName();
    }
    if (const auto lost = recordingLossSummary(); lost.isNotEmpty())
        summary << "\n\n" << lost;
    summary << "\n\nLocation:\n" << folder.getFullPathName();

    Dialogs::current().show (Dialogs::okCancel (juce::MessageBoxIconType::InfoIcon, "Recording Saved", summary,
                                                "Show in Folder", "Close"),
                             [folder] (int result)
                             {
                                 if (result == 1)
                                     vxm::platform::revealFolder (folder);
                             });
}

juce::String MainComponent::recordingLossSummary() const
{
    const int losses = engine.getOutputLosses() - recordingLossesBefore;
    const double seconds = engine.getOutputLostSeconds() - recordingLostSecondsBefore;
    // Both must be small for the text to be left out: with no new loss counted but 3 seconds lost,
    // the performer is still told.
    if (losses <= 0 && seconds < 0.5)
        return {};

    const auto at = recordingFirstLossAt >= 0.0 ? clockText (recordingFirstLossAt) : juce::String();
    const auto where = at.isNotEmpty() ? " at " + at + " of the take" : juce::String();
    // At most one loss and no output now: the take stops at the gap, so no duration is given.
    if (engine.isOutputLost() && losses <= 1)
        return "The audio output was lost" + where
               + " and had not come back when the recording stopped: the file ends there.";
    if (losses <= 1)
        return "The audio output was lost" + where + " for " + durationWords (seconds)
               + ". The file holds what played before and after, joined where the output was lost.";
    return "The audio output was lost " + juce::String (losses) + " times during the take, for "
           + durationWords (seconds) + " in all"
           + (engine.isOutputLost() ? juce::String (", and had not come back when the recording stopped") : juce::String())
           + ". The file holds what played, joined where the output was lost.";
}

// Turns a recorder's failure into a stop and one message. Stopping empties recordingFile, so later
// calls return at the first test and do not repeat it.
void MainComponent::checkRecorderFailure()
{
    if (recordingFile.isEmpty())
        return;
    // Read before the stop, which collects the failed recorder, so the reason is still there to
    // show.
    const auto why = engine.recorderFailure();
    if (why.isEmpty())
        return;

    // The take is over: everything stops, the button goes off and the reason shows.
    stopRecordingFlow (false);
    recButton.setToggleState (false, juce::dontSendNotification);
    Dialogs::current().show (Dialogs::message (juce::MessageBoxIconType::WarningIcon, "Recording Stopped", why), {});
}
