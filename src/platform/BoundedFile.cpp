/*
 * Guards XML parsing with two separate checks: a read that stops at a byte limit, and a scan that
 * measures markup without building a tree. The scan only counts and does not prove the text well
 * formed, which stays the parser's task. Callers run readBoundedFile first, then xmlWithinBounds
 * on its text, then the parser.
 */
#include "platform/BoundedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vxm
{
bool xmlWithinBounds (const juce::String& text, const XmlBounds& bounds)
{
    // This count takes in every '<', also inside comments and character data, and turns away text
    // with too much markup before the closer scan.
    int markup = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '<' && ++markup > bounds.maxMarkup)
            return false;

    int depth = 0, attributes = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (p.getAndAdvance() != '<')
            continue;
        const auto next = *p;
        if (next == '!')
        {
            // Comments and character data only: a document type may declare
            // entities that expand without end.
            if (! (p.compareUpTo (juce::CharPointer_ASCII ("!--"), 3) == 0
                   || p.compareUpTo (juce::CharPointer_ASCII ("![CDATA["), 8) == 0))
                return false;
            continue;
        }
        if (next == '?')
            continue;
        if (next == '/')
        {
            // Held at 0, as a stray closing tag would otherwise give later elements extra depth.
            depth = juce::jmax (0, depth - 1);
            continue;
        }
        ++depth;
        // Inside quotes '>' and '=' are part of a value: b="x>y" counts as one attribute and does
        // not end the tag. last remembers the character before the closing '>', so a slash there
        // marks an empty element and depth goes back down.
        juce::juce_wchar quote = 0, last = 0;
        while (! p.isEmpty())
        {
            const auto c = p.getAndAdvance();
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
                last = c;
                continue;
            }
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '=' && ++attributes > bounds.maxAttributes)
                return false;
            else if (c == '>')
            {
                if (last == '/')
                    --depth;
                break;
            }
            last = c;
        }
        if (depth > bounds.maxNesting)
            return false;
    }
    return true;
}

BoundedRead readBoundedFile (const juce::File& f, juce::int64 maxBytes, juce::String& text)
{
    // O_NONBLOCK keeps the open from waiting for a writer on a pipe. Type and size are then asked
    // of the descriptor, so they describe the file being read even if the path changes meanwhile.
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
        // With a bound of 65536 the buffer takes 65537 bytes; if got reaches that, the file is too
        // large whatever fstat said. A short read just continues, and 0 means the end.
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
