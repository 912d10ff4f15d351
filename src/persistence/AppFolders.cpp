#include "persistence/AppFolders.h"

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
    if (! temp.moveFileTo (target))
    {
        temp.deleteFile();
        return false;
    }
    return true;
}
} // namespace vxm
