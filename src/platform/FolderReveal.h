#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vxm::platform
{
// Opens a folder in the desktop's file browser: xdg-open gets the path as one
// argument, never through a shell. False when it is not an existing folder or
// the opener could not be started.
bool revealFolder (const juce::File& folder);

// Replaces the opener for the scope, for tests; the replacement is told the
// folder instead of anything being launched.
class ScopedFolderOpener
{
public:
    using Opener = std::function<bool (const juce::File&)>;
    explicit ScopedFolderOpener (Opener);
    ~ScopedFolderOpener();

    ScopedFolderOpener (const ScopedFolderOpener&) = delete;
    ScopedFolderOpener& operator= (const ScopedFolderOpener&) = delete;

private:
    Opener previous;
};
} // namespace vxm::platform
