#include "persistence/UserFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vxm
{
bool isRegularFile (const juce::File& f)
{
    struct stat info {};
    return f.getFullPathName().isNotEmpty() && ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool xmlWithinBounds (const juce::String& text, const XmlBounds& bounds)
{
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
            depth = juce::jmax (0, depth - 1);
            continue;
        }
        ++depth;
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

bool readBoundedText (const juce::File& f, juce::int64 maxBytes, juce::String& text, juce::String& why)
{
    // Opened without waiting, so a pipe in its place cannot hold the program.
    const int fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        why = errno == ENOENT ? "The file does not exist." : "The file cannot be opened.";
        return false;
    }
    struct stat info {};
    bool ok = true;
    juce::MemoryBlock data;
    size_t got = 0;
    if (::fstat (fd, &info) != 0)
        ok = false, why = "The file cannot be read.";
    else if (! S_ISREG (info.st_mode))
        ok = false, why = "It is not a regular file.";
    else if ((juce::int64) info.st_size > maxBytes)
        ok = false, why = "The file is far too large.";
    else
    {
        data.setSize ((size_t) maxBytes + 1);
        while (got < data.getSize())
        {
            const auto n = ::read (fd, static_cast<char*> (data.getData()) + got, data.getSize() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                ok = false, why = "The file cannot be read.";
                break;
            }
            if (n == 0)
                break;
            got += (size_t) n;
        }
        if (ok && (juce::int64) got > maxBytes)
            ok = false, why = "The file is far too large.";
    }
    ::close (fd);
    if (! ok)
        return false;
    text = juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) got);
    return true;
}

std::unique_ptr<juce::XmlElement> readBoundedXml (const juce::File& f, const XmlBounds& bounds, juce::String& why)
{
    juce::String text;
    if (! readBoundedText (f, bounds.maxBytes, text, why))
        return nullptr;
    if (! xmlWithinBounds (text, bounds))
    {
        why = "The file is not one Vexmoor writes (too many or too deeply nested elements, or a document type).";
        return nullptr;
    }
    auto xml = juce::parseXML (text);
    if (xml == nullptr)
        why = "The file is not readable XML.";
    return xml;
}
} // namespace vxm
