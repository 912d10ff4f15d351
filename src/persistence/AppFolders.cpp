#include "persistence/AppFolders.h"

#include <cstdio>

namespace vxm
{
bool writeFileAtomically (const juce::File& target, const juce::String& text)
{
    if (target.isDirectory())
        return false;
    if (! target.getParentDirectory().createDirectory())
        return false;

    const auto temp = target.getSiblingFile (target.getFileName() + ".tmp");
    temp.deleteFile();
    {
        juce::FileOutputStream out (temp);
        if (! out.openedOk())
            return false;
        if (! out.writeText (text, false, false, nullptr))
        {
            out.flush();
            temp.deleteFile();
            return false;
        }
        out.flush();
        if (out.getStatus().failed())
        {
            temp.deleteFile();
            return false;
        }
    }
    // rename() replaces the old file in one step; the framework's move deletes
    // it first, which leaves a moment with no file at all.
    if (std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        temp.deleteFile();
        return false;
    }
    return true;
}
} // namespace vxm
