/*
 * Hands an existing folder to the opener a test installed, or to the desktop's own when the shared
 * slot is empty.
 */
#include "platform/FolderReveal.h"

#include "platform/DesktopOpener.h"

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
    return launchDesktopOpener (folder.getFullPathName());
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

// Each scope puts back the opener it found, so nested scopes must end in reverse order.
ScopedFolderOpener::ScopedFolderOpener (Opener opener) : previous (std::move (installedOpener()))
{
    installedOpener() = std::move (opener);
}

ScopedFolderOpener::~ScopedFolderOpener()
{
    installedOpener() = std::move (previous);
}
} // namespace vxm::platform
