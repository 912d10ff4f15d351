/*
 * Starts xdg-open as a child process and leaves a background thread to collect its exit status.
 */
#include "platform/DesktopOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>

extern char** environ;

namespace vxm::platform
{
bool launchDesktopOpener (const juce::String& argument)
{
    const auto text = argument.toStdString();
    std::string program ("xdg-open");
    char* argv[] = { program.data(), const_cast<char*> (text.c_str()), nullptr };

    pid_t pid = 0;
    if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
        return false;

    // The opener returns quickly; reap it off the message thread.
    juce::Thread::launch ([pid]
    {
        // Without waitpid the finished child would stay a zombie; the status itself is not used.
        int status = 0;
        waitpid (pid, &status, 0);
    });
    return true;
}
} // namespace vxm::platform
