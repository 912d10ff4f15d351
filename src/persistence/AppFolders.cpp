/*
 * Replaces a file's text so that the old content stays in place until the new one is complete. The
 * text goes to a ".tmp" sibling through open, write and close, and only a temporary that closed
 * without error is renamed over the target. A failed step returns false and, if asked, gives its
 * reason in words.
 */
#include "persistence/AppFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vxm
{
juce::String describeWriteError (int error, const juce::File& folder)
{
    switch (error)
    {
        case EACCES:
        case EPERM:
        case EROFS: return "the folder " + folder.getFullPathName() + " is read-only";
        case ENOSPC:
        case EDQUOT: return "the disk is full";
        default: return "the folder " + folder.getFullPathName() + " cannot be written (" + juce::String (std::strerror (error)) + ")";
    }
}

bool writeFileAtomically (const juce::File& target, const juce::String& text, juce::String* why)
{
    const auto folder = target.getParentDirectory();
    const auto fail = [why] (const juce::String& reason)
    {
        if (why != nullptr)
            *why = reason;
        return false;
    };

    if (target.isDirectory())
        return fail ("a folder stands where " + target.getFullPathName() + " would go");
    if (const auto made = folder.createDirectory(); made.failed())
        return fail ("the folder " + folder.getFullPathName() + " cannot be made (" + made.getErrorMessage() + ")");

    const auto temp = target.getSiblingFile (target.getFileName() + ".tmp");
    temp.deleteFile();
    const auto tempPath = temp.getFullPathName();

    // Plain system calls, so the reason for a failure is the system's own.
    const int fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail (describeWriteError (errno, folder));

    const auto utf8 = text.toUTF8();
    const char* data = utf8.getAddress();
    size_t left = text.getNumBytesAsUTF8();
    int error = 0;
    // write() may take fewer bytes than asked: of 10000 it may accept 4096, so data moves on and
    // 5904 stay left. A call interrupted by a signal (EINTR) is just repeated.
    while (left > 0)
    {
        const auto n = ::write (fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A write of 0 bytes sets no errno, so EIO stands in for it and the loop cannot spin.
            error = n < 0 ? errno : EIO;
            break;
        }
        data += n;
        left -= (size_t) n;
    }
    // close() can report a delayed write failure; an error from the loop is kept, as it came
    // first.
    if (::close (fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
    {
        temp.deleteFile();
        return fail (describeWriteError (error, folder));
    }

    // rename() replaces the old file in one step; the framework's move deletes
    // it first, which leaves a moment with no file at all.
    if (std::rename (tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        // Saved first, because deleting the temporary may change errno.
        error = errno;
        temp.deleteFile();
        return fail (describeWriteError (error, folder));
    }
    return true;
}
} // namespace vxm
