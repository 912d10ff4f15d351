#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vxm::platform
{
// Open and save dialogs. The program uses the desktop's own chooser through
// JUCE; tests put a fake in its place with ScopedFileChooserService.
class FileChooserService
{
public:
    // What a dialog is for: each kind starts where the last dialog of its
    // kind ended during this run.
    enum class Kind
    {
        general,
        deckTrack,
        padSample,
        playlist,
        preset,
        recording,
        session
    };

    struct Request
    {
        Kind kind = Kind::general;
        juce::String title;
        juce::File initialFileOrFolder;   // none: the chooser's own choice
        juce::String patterns;            // "*.wav;*.mp3"; empty: every file
        bool saving = false;
        bool multiple = false;            // open only
        bool warnAboutOverwriting = false; // save only
    };

    // The chosen files; empty when the performer cancelled.
    using Callback = std::function<void (const juce::Array<juce::File>&)>;

    // Keeps an open dialog alive; dropping it abandons the dialog, whose
    // callback then never runs.
    using Handle = std::shared_ptr<void>;

    virtual ~FileChooserService() = default;

    // Shows the dialog and returns at once; the callback runs on the message thread.
    virtual Handle browse (const Request&, Callback) = 0;

    // Shows the current service's dialog for a request of a kind, starting in
    // the kind's folder (a file name in the request is kept), and remembers
    // the folder of what the performer chose. General requests go as they are.
    static Handle browseFor (Request, Callback);

    // Where a dialog of the kind starts: the folder of the last choice of that
    // kind in this run; else firstTime when it is a folder; else the user's
    // Music folder when there is one; else the home folder.
    static juce::File startFolder (Kind, const juce::File& firstTime = {});

    // Notes the folder of a chosen file for its kind.
    static void rememberChoice (Kind, const juce::File& chosen);

    // The JUCE chooser flags a request asks for.
    static int browserFlags (const Request&) noexcept;

    // The service in use: the one a test installed, else the answers file the
    // end-to-end test names in VEXMOOR_TEST_CHOOSER, else the desktop chooser.
    static FileChooserService& current();
};

// Installs a service for the scope, for tests. It starts as a fresh run: no
// folder remembered until the scope ends, when the earlier ones come back.
class ScopedFileChooserService
{
public:
    explicit ScopedFileChooserService (FileChooserService&);
    ~ScopedFileChooserService();

    ScopedFileChooserService (const ScopedFileChooserService&) = delete;
    ScopedFileChooserService& operator= (const ScopedFileChooserService&) = delete;

private:
    FileChooserService* previous;
    std::shared_ptr<void> savedFolders;
};
} // namespace vxm::platform
