#include "platform/FolderReveal.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace vxm::platform
{
namespace
{
ScopedFolderOpener::Opener& installedOpener()
{
    static ScopedFolderOpener::Opener opener;
    return opener;
}

bool spawnOpener (const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();
    std::string program ("xdg-open");
    char* argv[] = { program.data(), const_cast<char*> (path.c_str()), nullptr };

    pid_t pid = 0;
    if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
        return false;

    // The opener returns quickly; reap it off the message thread.
    juce::Thread::launch ([pid]
    {
        int status = 0;
        waitpid (pid, &status, 0);
    });
    return true;
}
} // namespace

bool revealFolder (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return false;
    if (auto& opener = installedOpener())
        return opener (folder);
    return spawnOpener (folder);
}

ScopedFolderOpener::ScopedFolderOpener (Opener opener) : previous (std::move (installedOpener()))
{
    installedOpener() = std::move (opener);
}

ScopedFolderOpener::~ScopedFolderOpener()
{
    installedOpener() = std::move (previous);
}
} // namespace vxm::platform
