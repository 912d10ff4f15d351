#pragma once

#include <juce_core/juce_core.h>

#include <dlfcn.h>

namespace vxm::test
{
// The test program is not a framework application, so the framework installs
// no X error handler, and a top-level window (an alert window) created on a
// bare X server ends the process over a missing window-manager atom. Harmless
// here: nothing is shown.
inline void tolerateXErrors()
{
    static const bool installed = []
    {
        if (auto* lib = dlopen ("libX11.so.6", RTLD_NOW))
        {
            using Handler = int (*) (void*, void*);
            using SetHandler = Handler (*) (Handler);
            if (auto set = reinterpret_cast<SetHandler> (dlsym (lib, "XSetErrorHandler")))
            {
                set ([] (void*, void*) { return 0; });
                return true;
            }
        }
        return false;
    }();
    juce::ignoreUnused (installed);
}
} // namespace vxm::test
