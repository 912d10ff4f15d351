#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vxm::look
{
// The Content shown in an open call-out box, the newest box first; nullptr
// when no open box holds one.
template <typename Content>
Content* findOpenCallOutContent()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
            for (auto* child : box->getChildren())
                if (auto* content = dynamic_cast<Content*> (child))
                    return content;
    return nullptr;
}
} // namespace vxm::look
