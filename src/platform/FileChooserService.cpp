#include "platform/FileChooserService.h"

namespace vxm::platform
{
namespace
{
FileChooserService* installed = nullptr;

class DesktopFileChooser final : public FileChooserService
{
public:
    Handle browse (const Request& request, Callback callback) override
    {
        // Native dialog, file packages not opened as folders, no parent.
        auto chooser = std::make_shared<juce::FileChooser> (request.title, request.initialFileOrFolder,
                                                            request.patterns, true, false, nullptr);
        std::weak_ptr<juce::FileChooser> weak (chooser);
        chooser->launchAsync (browserFlags (request), [weak, callback] (const juce::FileChooser& fc)
        {
            // A dialog whose owner let go is not answered.
            if (weak.expired() || ! callback)
                return;
            juce::Array<juce::File> chosen;
            for (const auto& f : fc.getResults())
                if (f != juce::File())
                    chosen.add (f);
            callback (chosen);
        });
        return chooser;
    }
};
} // namespace

int FileChooserService::browserFlags (const Request& request) noexcept
{
    using B = juce::FileBrowserComponent;
    if (request.saving)
        return B::saveMode | B::canSelectFiles | (request.warnAboutOverwriting ? B::warnAboutOverwriting : 0);
    return B::openMode | B::canSelectFiles | (request.multiple ? B::canSelectMultipleItems : 0);
}

FileChooserService& FileChooserService::current()
{
    if (installed != nullptr)
        return *installed;
    static DesktopFileChooser desktop;
    return desktop;
}

ScopedFileChooserService::ScopedFileChooserService (FileChooserService& service)
    : previous (installed)
{
    installed = &service;
}

ScopedFileChooserService::~ScopedFileChooserService()
{
    installed = previous;
}
} // namespace vxm::platform
