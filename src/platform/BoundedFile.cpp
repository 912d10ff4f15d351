#include "platform/BoundedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vxm
{
BoundedRead readBoundedFile (const juce::File& f, juce::int64 maxBytes, juce::String& text)
{
    const int fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? BoundedRead::missing : BoundedRead::unreadable;

    struct stat info {};
    auto result = BoundedRead::loaded;
    juce::MemoryBlock data;
    size_t got = 0;
    if (::fstat (fd, &info) != 0)
        result = BoundedRead::unreadable;
    else if (S_ISDIR (info.st_mode))
        result = BoundedRead::folder;
    else if (! S_ISREG (info.st_mode))
        result = BoundedRead::notRegular;
    else if ((juce::int64) info.st_size > maxBytes)
        result = BoundedRead::tooLarge;
    else
    {
        // One byte beyond the bound tells a file that grew since it was measured.
        data.setSize ((size_t) maxBytes + 1);
        while (got < data.getSize())
        {
            const auto n = ::read (fd, static_cast<char*> (data.getData()) + got, data.getSize() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                result = BoundedRead::unreadable;
                break;
            }
            if (n == 0)
                break;
            got += (size_t) n;
        }
        if (result == BoundedRead::loaded && (juce::int64) got > maxBytes)
            result = BoundedRead::tooLarge;
    }
    ::close (fd);
    if (result == BoundedRead::loaded)
        text = juce::String::createStringFromData (data.getData(), (int) got);
    return result;
}
} // namespace vxm
