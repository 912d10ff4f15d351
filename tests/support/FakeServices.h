#pragma once

#include "platform/DialogService.h"
#include "platform/FileChooserService.h"
#include "platform/TextPromptService.h"

#include <memory>
#include <vector>

// Stand-ins for the desktop's dialogs: they record what was asked and let a
// test answer, by button caption or with chosen files.
namespace vxm::test
{
class FakeFileChooser final : public vxm::platform::FileChooserService
{
public:
    struct Opened
    {
        Request request;
        Callback callback;
        std::weak_ptr<int> handle;
    };

    Handle browse (const Request& request, Callback callback) override
    {
        auto handle = std::make_shared<int> (0);
        opened.push_back ({ request, std::move (callback), handle });
        return handle;
    }

    // Answers the latest dialog; false when there is none or its owner let it go.
    bool choose (const juce::Array<juce::File>& files)
    {
        if (opened.empty() || opened.back().handle.expired() || ! opened.back().callback)
            return false;
        auto callback = opened.back().callback;
        callback (files);
        return true;
    }

    bool cancel() { return choose ({}); }

    std::vector<Opened> opened;

private:
    vxm::platform::ScopedFileChooserService scope { *this };
};

class FakeDialogs final : public vxm::platform::DialogService
{
public:
    struct Shown
    {
        Box box;
        Callback callback;
        bool answered = false;
    };

    void show (const Box& box, Callback callback) override { shown.push_back ({ box, std::move (callback) }); }

    // Presses a button of a box (the latest when no index is given); false
    // when there is no such box or button, or it was answered already.
    bool answer (const juce::String& button, int index = -1)
    {
        if (shown.empty())
            return false;
        auto& s = shown[(size_t) (index < 0 ? (int) shown.size() - 1 : index)];
        const int b = s.box.buttons.indexOf (button);
        if (b < 0 || s.answered)
            return false;
        s.answered = true;
        if (s.callback)
            s.callback (resultForButton (b, s.box.buttons.size()));
        return true;
    }

    std::vector<Shown> shown;

private:
    vxm::platform::ScopedDialogService scope { *this };
};

class FakeTextPrompts final : public vxm::platform::TextPromptService
{
public:
    struct Shown
    {
        Prompt prompt;
        Callback callback;
        bool answered = false;
    };

    void prompt (const Prompt& p, Callback callback) override { shown.push_back ({ p, std::move (callback) }); }

    // Types text into the latest prompt and presses its OK button, or presses
    // Cancel; false when there is no open prompt.
    bool accept (const juce::String& text) { return answer (true, text); }
    bool cancel() { return answer (false, {}); }

    std::vector<Shown> shown;

private:
    bool answer (bool ok, const juce::String& text)
    {
        if (shown.empty() || shown.back().answered)
            return false;
        shown.back().answered = true;
        if (shown.back().callback)
            shown.back().callback (ok, text);
        return true;
    }

    vxm::platform::ScopedTextPromptService scope { *this };
};
} // namespace vxm::test
