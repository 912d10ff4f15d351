/*
 * Writes the panel's track list to a playlist file and reads one back, with a file chooser in
 * front of either job. A save goes from savePlaylist through saveChosen, which may ask about
 * replacing a file, to savePlaylistTo; a load goes from loadPlaylist to loadPlaylistFrom. The
 * answers arrive in callbacks that hold a weak reference, so one given after the panel is gone
 * does nothing. A failed read or write ends in a warning box that names the file and a reason.
 */
#include "panels/playlist/PlaylistPanel.h"

#include "dsp/TrackAnalysis.h"
#include "persistence/PlaylistFile.h"
#include "platform/DialogService.h"
#include "platform/FileChooserService.h"

// Saving and loading playlist files through their choosers.

namespace
{
using Chooser = vxm::platform::FileChooserService;
using Dialogs = vxm::platform::DialogService;

// Works out a likely reason after a write has failed, by looking at the disk as it is now. The
// order matters: the folder must be known to exist before a lack of write access to it means
// anything. A read-only file in a writable folder also counts as missing permission.
juce::String whyNotWritten (const juce::File& target)
{
    if (target.isDirectory())
        return "a folder has that name";
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return "its folder does not exist";
    if (! folder.hasWriteAccess() || (target.exists() && ! target.hasWriteAccess()))
        return "there is no permission to write there";
    return "the disk refused the write";
}
} // namespace

void PlaylistPanel::showFileProblem (const juce::String& title, const juce::File& file, const juce::String& why)
{
    auto box = Dialogs::message (juce::MessageBoxIconType::WarningIcon, title,
                                 "\"" + file.getFullPathName() + "\": " + why + ".");
    box.associated = this;
    Dialogs::current().show (box, {});
}

void PlaylistPanel::savePlaylist()
{
    if (tracks.empty())
        return;
    Chooser::Request request;
    request.title = "Save Playlist";
    request.patterns = "*.vxmpl";
    request.saving = true;
    request.warnAboutOverwriting = true;
    juce::WeakReference<PlaylistPanel> weak (this);
    activeChooser = Chooser::current().browse (request, [weak] (const juce::Array<juce::File>& files)
    {
        if (auto* self = weak.get(); self != nullptr && ! files.isEmpty() && files[0] != juce::File())
            self->saveChosen (files[0]);
    });
}

void PlaylistPanel::saveChosen (const juce::File& chosen)
{
    const auto target = vxm::playlistfile::withPlaylistExtension (chosen);
    // The chooser asked about the name it showed; a file the added extension
    // lands on was never shown, so it is asked about here.
    if (target != chosen && target.exists())
    {
        auto box = Dialogs::okCancel (juce::MessageBoxIconType::QuestionIcon, "Replace Playlist?",
                                      "\"" + target.getFileName() + "\" already exists in \""
                                          + target.getParentDirectory().getFullPathName() + "\". Replace it?",
                                      "Replace", "Cancel");
        box.associated = this;
        juce::WeakReference<PlaylistPanel> weak (this);
        Dialogs::current().show (box, [weak, target] (int result)
        {
            // Only result 1 goes on to write; any other answer leaves the existing file as it is.
            if (auto* self = weak.get(); self != nullptr && result == 1)
                self->savePlaylistTo (target);
        });
        return;
    }
    savePlaylistTo (target);
}

bool PlaylistPanel::savePlaylistTo (const juce::File& file)
{
    std::vector<vxm::playlistfile::Entry> entries;
    entries.reserve (tracks.size());
    // The entries follow the order of tracks, not of the rows the table shows, so a search filter
    // does not shorten the saved list.
    for (const auto& t : tracks)
        entries.push_back ({ t.path, t.bpm, t.keyText, t.keyIndex, false, t.unplayable });
    if (vxm::playlistfile::write (file, entries))
        return true;
    showFileProblem ("Playlist Not Saved", file, "it could not be written: " + whyNotWritten (file));
    return false;
}

void PlaylistPanel::loadPlaylist()
{
    Chooser::Request request;
    request.title = "Load Playlist";
    request.patterns = "*.vxmpl";
    juce::WeakReference<PlaylistPanel> weak (this);
    activeChooser = Chooser::current().browse (request, [weak] (const juce::Array<juce::File>& files)
    {
        if (auto* self = weak.get(); self != nullptr && ! files.isEmpty() && files[0] != juce::File())
            self->loadPlaylistFrom (files[0]);
    });
}

bool PlaylistPanel::loadPlaylistFrom (const juce::File& file)
{
    // The file is read in full before the present list is touched, so a file that cannot be read
    // leaves the list, the decks' marks and the analysis as they were.
    auto read = vxm::playlistfile::read (file);
    if (! read.ok)
    {
        showFileProblem ("Playlist Not Loaded", file, "it could not be loaded: " + read.error);
        return false;
    }

    // Indices into the old list mean nothing from here on, so the current entry and the selection
    // go with it, and so does the notice that AUTO gave up.
    tracks.clear();
    currentIndex = -1;
    autoGaveUp = false;
    dropAnalysis();
    table.deselectAllRows();

    std::vector<vxm::playlist::AnalysisJob> jobs;
    for (const auto& e : read.entries)
    {
        const juce::File f (e.path);
        // Since tracks was emptied and grows in this loop, the lookup finds repeats within the
        // file: of A, B, A only the first A is kept. Entries that are not listable are skipped
        // without a message.
        if (! vxm::playlistfile::isListable (f) || indexOfPath (f.getFullPathName()) >= 0)
            continue;
        PlaylistTrack t;
        t.path = f.getFullPathName();
        t.name = f.getFileNameWithoutExtension();
        t.durationText = "...";
        t.unplayable = e.unplayable;
        if (e.needsAnalysis)
        {
            t.bpmText = "...";
            t.keyText = "...";
        }
        else
        {
            t.bpm = e.bpm;
            t.bpmText = tempoText (e.bpm);
            t.keyIndex = e.keyIndex;
            // Only a name of the stored key is shown, in the spelling it was saved in.
            t.keyText = e.key == "--" ? e.key : vxm::keyNameAsStored (e.key, e.keyIndex);
        }
        tracks.push_back (t);
        // Each accepted entry gets a job, even one whose tempo and key came from the file; the
        // flag tells the two kinds apart.
        jobs.push_back ({ t.path, e.needsAnalysis });
    }
    listChanged();
    updateDeckStatus();
    queueAnalysis (std::move (jobs));
    repaint();
    return true;
}
