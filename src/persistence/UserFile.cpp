/*
 * Reads files with limits on size and markup, turning each failure into a sentence for the user,
 * and moves unusable files out of the way by renaming them. readBoundedXml builds on
 * readBoundedText and hands the parser only text that passed xmlWithinBounds. readyToReplace wraps
 * setAsideIfUnusable, which runs the caller's check and passes a rejected file to setAside, so
 * asking whether a file may be replaced can itself rename it.
 */
#include "persistence/UserFile.h"

#include "persistence/AppFolders.h"
#include "platform/BoundedFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vxm
{
namespace
{
// The system's reason a file cannot be opened for reading, in the caller's words.
juce::String whyNotReadable (const juce::File& f)
{
    // BoundedRead carries no errno, so the open is tried again to learn the cause. If it works
    // this time, the failure is taken to have come after opening and is reported as EIO.
    const int fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int error = fd < 0 ? errno : EIO;
    if (fd >= 0)
        ::close (fd);
    if (error == EACCES || error == EPERM)
        return "Its permissions do not let Vexmoor read it.";
    return "The file cannot be read (" + juce::String (std::strerror (error)) + ").";
}
} // namespace

bool isRegularFile (const juce::File& f)
{
    // stat follows symbolic links, so a link to a regular file passes.
    struct stat info {};
    return f.getFullPathName().isNotEmpty() && ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool readBoundedText (const juce::File& f, juce::int64 maxBytes, juce::String& text, juce::String& why)
{
    // text is filled only on success, why only on failure.
    switch (readBoundedFile (f, maxBytes, text))
    {
        case BoundedRead::loaded: return true;
        case BoundedRead::missing: why = "The file does not exist."; break;
        case BoundedRead::unreadable: why = whyNotReadable (f); break;
        case BoundedRead::folder:
        case BoundedRead::notRegular: why = "It is not a regular file."; break;
        case BoundedRead::tooLarge: why = "The file is far too large."; break;
    }
    return false;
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

SetAside setAside (const juce::File& f, const juce::String& why)
{
    // copy starts as an empty File, which moved() takes as not moved. The new name for
    // settings.xml is settings.unreadable.xml, then settings.unreadable2.xml when that is taken.
    SetAside result { f, why, {}, {} };
    const auto folder = f.getParentDirectory();
    const auto copy = folder.getNonexistentChildFile (f.getFileNameWithoutExtension() + ".unreadable",
                                                      f.getFileExtension(), false);
    // A rename needs no read permission on the file, and never copies it half.
    if (std::rename (f.getFullPathName().toRawUTF8(), copy.getFullPathName().toRawUTF8()) == 0)
        result.copy = copy;
    else
        result.notMoved = describeWriteError (errno, folder);
    return result;
}

std::optional<SetAside> setAsideIfUnusable (const juce::File& f, const FileCheck& check)
{
    if (! f.exists() || f.isDirectory() || check == nullptr)
        return std::nullopt;
    const auto why = check (f);
    if (why.isEmpty())
        return std::nullopt;
    return setAside (f, why);
}

bool readyToReplace (const juce::File& f, const FileCheck& check)
{
    const auto aside = setAsideIfUnusable (f, check);
    return ! aside.has_value() || aside->moved();
}
} // namespace vxm
