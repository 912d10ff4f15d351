/*
 * Writes a text list of the showing components to a file from a 200 ms timer, so that another
 * process can follow the interface. The factory gives a probe only when the environment variable
 * holds an absolute path. On a timer call the desktop's windows are walked depth first, a parent
 * before its children, and the file is replaced only when the text differs from the last one
 * written.
 */
#include "app/TestProbe.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace
{
juce::String className (const juce::Component& c)
{
    // The demangler allocates its result with malloc, so it goes back through free, after the
    // String has copied it. When demangling fails the raw name is used, and free accepts the null.
    const char* mangled = typeid (c).name();
    int status = 0;
    char* readable = abi::__cxa_demangle (mangled, nullptr, nullptr, &status);
    juce::String name (status == 0 && readable != nullptr ? readable : mangled);
    std::free (readable);
    return name;
}

// Tabs and line breaks would split the line.
juce::String field (const juce::String& s)
{
    return s.replaceCharacters ("\t\r\n", "   ");
}

void describe (juce::Component& c, juce::String& out)
{
    // Leaving here skips the whole branch, as nothing inside a hidden parent can be showing.
    if (! c.isShowing())
        return;
    const auto area = c.getScreenBounds();
    juce::String title;
    if (auto* handler = c.getAccessibilityHandler())
        title = handler->getTitle();
    // A label's own text replaces the accessible title, while a button's text only fills in for an
    // empty one.
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        title = label->getText();
    else if (auto* button = dynamic_cast<juce::Button*> (&c); button != nullptr && title.isEmpty())
        title = button->getButtonText();
    const auto* button = dynamic_cast<juce::Button*> (&c);
    bool on = button != nullptr && button->getToggleState();
    if (button == nullptr)
        if (auto* handler = c.getAccessibilityHandler())
            on = handler->getCurrentState().isChecked();
    out << area.getX() << ' ' << area.getY() << ' ' << area.getWidth() << ' ' << area.getHeight() << '\t'
        << className (c) << '\t' << field (c.getComponentID()) << '\t' << field (c.getName()) << '\t' << field (title)
        << '\t' << (on ? 1 : 0) << '\n';
    for (auto* child : c.getChildren())
        describe (*child, out);
}
} // namespace

std::unique_ptr<TestProbe> TestProbe::createIfRequested()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("VEXMOOR_TEST_PROBE", {});
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};
    return std::make_unique<TestProbe> (juce::File (path));
}

TestProbe::TestProbe (juce::File target) : file (std::move (target))
{
    startTimer (200);
}

TestProbe::~TestProbe()
{
    stopTimer();
}

juce::String TestProbe::describeScreen()
{
    juce::String out;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i))
            describe (*window, out);
    return out;
}

void TestProbe::timerCallback()
{
    auto text = describeScreen();
    // lastWritten changes only after a successful write, so a failed one is tried again on the
    // next call.
    if (text == lastWritten)
        return;
    // Written beside and renamed over, so a reader never sees half a list.
    if (file.replaceWithText (text))
        lastWritten = std::move (text);
}
