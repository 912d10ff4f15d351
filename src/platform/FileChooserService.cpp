#include "platform/FileChooserService.h"

#include <map>

namespace vxm::platform
{
namespace
{
FileChooserService* installed = nullptr;

// The last folder chosen from, by kind, for the program's run (message thread).
using Folders = std::map<FileChooserService::Kind, juce::File>;
Folders& lastFolders()
{
    static Folders folders;
    return folders;
}

// For the end-to-end test of the built program, which cannot reach the
// desktop's dialog: each dialog is answered with the next line of the file
// named by VEXMOOR_TEST_CHOOSER (an empty line, or no line left, cancels);
// a dialog that takes several files takes a line of paths split by tabs.
class ScriptedFileChooser final : public FileChooserService
{
public:
    explicit ScriptedFileChooser (juce::File answersFile) : answers (std::move (answersFile)) {}

    Handle browse (const Request&, Callback callback) override
    {
        juce::StringArray lines;
        answers.readLines (lines);
        const auto line = nextLine < lines.size() ? lines[nextLine].trim() : juce::String();
        ++nextLine;

        auto handle = std::make_shared<int> (0);
        std::weak_ptr<int> weak (handle);
        // Answered later, as a real dialog would be: never inside browse().
        juce::MessageManager::callAsync ([weak, callback, line]
        {
            if (weak.expired() || ! callback)
                return;
            juce::Array<juce::File> chosen;
            for (const auto& path : juce::StringArray::fromTokens (line, "\t", {}))
                if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
                    chosen.add (juce::File (path));
            callback (chosen);
        });
        return handle;
    }

private:
    juce::File answers;
    int nextLine = 0;
};

FileChooserService* scriptedChooser()
{
    static std::unique_ptr<FileChooserService> scripted = [] () -> std::unique_ptr<FileChooserService>
    {
        const auto path = juce::SystemStats::getEnvironmentVariable ("VEXMOOR_TEST_CHOOSER", {});
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            return {};
        return std::make_unique<ScriptedFileChooser> (juce::File (path));
    }();
    return scripted.get();
}

class DesktopFileChooser final : public FileChooserService
{
public:
    Handle browse (const Request& request, Callback callback) override
    {
        // Native dialog, file packages not opened as folders, no parent.
        auto chooser = std::make_shared<juce::FileChooser> (request.title, request.initialFileOrFolder,
                                                            request.patterns, true, false, nullptr);
        std::weak_ptr<juce::FileChooser> weak (chooser);
        chooser->launchAsync (browserFlags (request), [weak, callback] (const juce::FileChooser& fc)
        {
            // A dialog whose owner let go is not answered.
            if (weak.expired() || ! callback)
                return;
            juce::Array<juce::File> chosen;
            for (const auto& f : fc.getResults())
                if (f != juce::File())
                    chosen.add (f);
            callback (chosen);
        });
        return chooser;
    }
};
} // namespace

juce::File FileChooserService::startFolder (Kind kind, const juce::File& firstTime)
{
    const auto& folders = lastFolders();
    if (const auto it = folders.find (kind); it != folders.end() && it->second.isDirectory())
        return it->second;
    if (firstTime.isDirectory())
        return firstTime;
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    if (music.isDirectory())
        return music;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void FileChooserService::rememberChoice (Kind kind, const juce::File& chosen)
{
    if (kind == Kind::general || chosen.getFullPathName().isEmpty())
        return;
    const auto folder = chosen.isDirectory() ? chosen : chosen.getParentDirectory();
    if (folder.isDirectory())
        lastFolders()[kind] = folder;
}

FileChooserService::Handle FileChooserService::browseFor (Request request, Callback callback)
{
    const auto kind = request.kind;
    if (kind == Kind::general)
        return current().browse (request, std::move (callback));

    // A request may name a first folder, or a file whose name a save dialog proposes.
    const auto given = request.initialFileOrFolder;
    const bool givenIsFile = given.getFullPathName().isNotEmpty() && ! given.isDirectory();
    const auto folder = startFolder (kind, givenIsFile ? given.getParentDirectory() : given);
    request.initialFileOrFolder = givenIsFile ? folder.getChildFile (given.getFileName()) : folder;

    return current().browse (request, [kind, callback = std::move (callback)] (const juce::Array<juce::File>& chosen)
    {
        if (! chosen.isEmpty())
            rememberChoice (kind, chosen.getFirst());
        if (callback)
            callback (chosen);
    });
}

int FileChooserService::browserFlags (const Request& request) noexcept
{
    using B = juce::FileBrowserComponent;
    if (request.saving)
        return B::saveMode | B::canSelectFiles | (request.warnAboutOverwriting ? B::warnAboutOverwriting : 0);
    return B::openMode | B::canSelectFiles | (request.multiple ? B::canSelectMultipleItems : 0);
}

FileChooserService& FileChooserService::current()
{
    if (installed != nullptr)
        return *installed;
    if (auto* scripted = scriptedChooser())
        return *scripted;
    static DesktopFileChooser desktop;
    return desktop;
}

ScopedFileChooserService::ScopedFileChooserService (FileChooserService& service)
    : previous (installed), savedFolders (std::make_shared<Folders> (lastFolders()))
{
    installed = &service;
    lastFolders().clear();
}

ScopedFileChooserService::~ScopedFileChooserService()
{
    installed = previous;
    lastFolders() = *std::static_pointer_cast<Folders> (savedFolders);
}
} // namespace vxm::platform
