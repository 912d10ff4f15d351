#pragma once

#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace vxm::test
{
// A small X client for tests that watch the real program from outside: it
// finds a top-level window by title, reads its size and pixels and asks it to
// close as a window manager's close button would. Xlib is loaded at run time,
// as the framework does, so the tests link nothing extra.
class XClient
{
public:
    XClient()
    {
        lib = dlopen ("libX11.so.6", RTLD_NOW);
        if (lib == nullptr)
            return;
        load (openDisplay, "XOpenDisplay");
        load (closeDisplay, "XCloseDisplay");
        load (queryTree, "XQueryTree");
        load (getWMName, "XGetWMName");
        load (xfree, "XFree");
        load (internAtom, "XInternAtom");
        load (sendEvent, "XSendEvent");
        load (flush, "XFlush");
        load (getAttributes, "XGetWindowAttributes");
        load (getImage, "XGetImage");
        load (getProperty, "XGetWindowProperty");
        if (openDisplay != nullptr && closeDisplay != nullptr && queryTree != nullptr && getWMName != nullptr
            && xfree != nullptr && internAtom != nullptr && sendEvent != nullptr && flush != nullptr
            && getAttributes != nullptr && getImage != nullptr && getProperty != nullptr)
            display = openDisplay (nullptr);

        // A bare X server has no window manager to create these; a program
        // only announces its close protocol when they already exist.
        if (display != nullptr)
        {
            protocolsAtom = internAtom (display, "WM_PROTOCOLS", False);
            pidAtom = internAtom (display, "_NET_WM_PID", False);
            deleteAtom = internAtom (display, "WM_DELETE_WINDOW", False);
        }
    }

    ~XClient()
    {
        if (display != nullptr)
            closeDisplay (display);
        if (xtest != nullptr)
            dlclose (xtest);
        if (lib != nullptr)
            dlclose (lib);
    }

    // Clicks with the real pointer (the XTest extension), as a person would:
    // at a point of a window, or at a point of the screen when the window is 0.
    bool canClick()
    {
        if (! isOpen())
            return false;
        if (xtest == nullptr)
        {
            xtest = dlopen ("libXtst.so.6", RTLD_NOW);
            if (xtest == nullptr)
                return false;
            fakeMotion = reinterpret_cast<decltype (fakeMotion)> (dlsym (xtest, "XTestFakeMotionEvent"));
            fakeButton = reinterpret_cast<decltype (fakeButton)> (dlsym (xtest, "XTestFakeButtonEvent"));
            load (translate, "XTranslateCoordinates");
        }
        return fakeMotion != nullptr && fakeButton != nullptr && translate != nullptr;
    }

    void click (Window w, int x, int y)
    {
        if (press (w, x, y))
            release (20);
    }

    // Moves the pointer only, as a hand hovering before it clicks.
    void moveTo (int screenX, int screenY)
    {
        if (! canClick())
            return;
        fakeMotion (display, -1, screenX, screenY, 0);
        flush (display);
    }

    // Presses and releases one key (an X keysym, e.g. XK_Return) where the
    // keyboard focus is.
    void pressKey (unsigned long keysym)
    {
        if (! canClick())
            return;
        if (fakeKey == nullptr)
        {
            fakeKey = reinterpret_cast<decltype (fakeKey)> (dlsym (xtest, "XTestFakeKeyEvent"));
            load (keysymToKeycode, "XKeysymToKeycode");
        }
        if (fakeKey == nullptr || keysymToKeycode == nullptr)
            return;
        const auto code = keysymToKeycode (display, (KeySym) keysym);
        fakeKey (display, code, True, 0);
        fakeKey (display, code, False, 30);
        flush (display);
    }

    // Holds or lets go of one key (modifiers for a chord or a Ctrl+click).
    void setKey (unsigned long keysym, bool down)
    {
        if (! canClick())
            return;
        if (fakeKey == nullptr)
        {
            fakeKey = reinterpret_cast<decltype (fakeKey)> (dlsym (xtest, "XTestFakeKeyEvent"));
            load (keysymToKeycode, "XKeysymToKeycode");
        }
        if (fakeKey == nullptr || keysymToKeycode == nullptr)
            return;
        fakeKey (display, keysymToKeycode (display, (KeySym) keysym), down ? True : False, 0);
        flush (display);
    }

    // A click of another button (3: the right one) at a point of the screen.
    void clickButton (unsigned button, int screenX, int screenY)
    {
        if (! canClick())
            return;
        fakeMotion (display, -1, screenX, screenY, 0);
        fakeButton (display, button, True, 0);
        fakeButton (display, button, False, 20);
        flush (display);
    }

    // A press held until release(), for buttons that act while held.
    // True when the press was made.
    bool press (Window w, int x, int y)
    {
        if (! canClick())
            return false;
        int sx = x, sy = y;
        Window child = 0;
        if (w != 0 && translate (display, w, DefaultRootWindow (display), x, y, &sx, &sy, &child) == 0)
            return false;
        fakeMotion (display, -1, sx, sy, 0);
        fakeButton (display, 1, True, 0);
        flush (display);
        return true;
    }

    // After delayMs, as the server counts it.
    void release (unsigned long delayMs = 0)
    {
        if (! canClick())
            return;
        fakeButton (display, 1, False, delayMs);
        flush (display);
    }

    bool isOpen() const noexcept { return display != nullptr; }

    // Start the program under test after this: see the constructor.
    // A viewable window with this exact title (any title when null) that
    // belongs to a child process of this one (other tests may show windows
    // of the same title), or 0.
    // The whole screen, for what a window of no title shows.
    Window rootWindow() { return isOpen() ? DefaultRootWindow (display) : 0; }

    Window findChildWindow (const char* title)
    {
        return isOpen() ? search (DefaultRootWindow (display), title) : 0;
    }

    juce::Rectangle<int> size (Window w)
    {
        XWindowAttributes attributes {};
        if (getAttributes (display, w, &attributes) == 0)
            return {};
        return { 0, 0, attributes.width, attributes.height };
    }

    juce::Image capture (Window w)
    {
        const auto area = size (w);
        if (area.isEmpty())
            return {};
        auto* xImage = getImage (display, w, 0, 0, (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);
        if (xImage == nullptr)
            return {};
        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (xImage, x, y);
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff),
                                                      (juce::uint8) (pixel & 0xff)));
            }
        XDestroyImage (xImage);
        return image;
    }

    // Where a window's top-left corner is on the screen, as the server has it.
    juce::Point<int> screenPosition (Window w)
    {
        int sx = 0, sy = 0;
        Window child = 0;
        if (! canClick() || translate (display, w, DefaultRootWindow (display), 0, 0, &sx, &sy, &child) == 0)
            return { -1, -1 };
        return { sx, sy };
    }

    // A text property of a window (e.g. "_NET_WM_NAME", "WM_NAME"), empty when missing.
    juce::String textProperty (Window w, const char* name)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        juce::String text;
        if (getProperty (display, w, internAtom (display, name, False), 0, 1024, False, AnyPropertyType, &type,
                         &format, &count, &remaining, &data) == Success
            && data != nullptr)
        {
            if (format == 8)
                text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);
            xfree (data);
        }
        return text;
    }

    // What a window manager sends when the close button is pressed.
    void requestClose (Window w)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = protocolsAtom;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) deleteAtom;
        event.xclient.data.l[1] = CurrentTime;
        sendEvent (display, w, False, NoEventMask, &event);
        flush (display);
    }

private:
    template <typename Fn>
    void load (Fn& fn, const char* name)
    {
        fn = reinterpret_cast<Fn> (dlsym (lib, name));
    }

    Window search (Window w, const char* title)
    {
        // The title may be stored as UTF8_STRING, which XFetchName refuses.
        XTextProperty name {};
        if (title == nullptr || (getWMName (display, w, &name) != 0 && name.value != nullptr))
        {
            const bool match = title == nullptr
                            || juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value), (int) name.nitems) == title;
            if (name.value != nullptr)
                xfree (name.value);
            XWindowAttributes attributes {};
            if (match && getAttributes (display, w, &attributes) != 0 && attributes.map_state == IsViewable
                && isOurChild (windowPid (w)))
                return w;
        }

        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (queryTree (display, w, &root, &parent, &children, &count) != 0)
        {
            for (unsigned i = 0; i < count && found == 0; ++i)
                found = search (children[i], title);
            if (children != nullptr)
                xfree (children);
        }
        return found;
    }

    long windowPid (Window w)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        long pid = 0;
        if (getProperty (display, w, pidAtom, 0, 1, False, AnyPropertyType, &type, &format, &count, &remaining, &data) == Success
            && data != nullptr)
        {
            if (format == 32 && count == 1)
                pid = *reinterpret_cast<long*> (data);
            xfree (data);
        }
        return pid;
    }

    static bool isOurChild (long pid)
    {
        if (pid <= 0)
            return false;
        // The fourth field of /proc/<pid>/stat is the parent's id.
        // (read as a stream: /proc reports a size of 0)
        std::ifstream in ("/proc/" + std::to_string (pid) + "/stat");
        std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        const juce::String stat (text);
        auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), true);
        fields.removeEmptyStrings();
        return fields.size() > 1 && fields[1].getLargeIntValue() == (juce::int64) getpid();
    }

    void* lib = nullptr;
    void* xtest = nullptr;
    int (*fakeMotion) (Display*, int, int, int, unsigned long) = nullptr;
    int (*fakeButton) (Display*, unsigned, Bool, unsigned long) = nullptr;
    int (*fakeKey) (Display*, unsigned, Bool, unsigned long) = nullptr;
    KeyCode (*keysymToKeycode) (Display*, KeySym) = nullptr;
    Bool (*translate) (Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
    Display* display = nullptr;
    Atom protocolsAtom = 0, deleteAtom = 0, pidAtom = 0;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    Status (*queryTree) (Display*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
    Status (*getWMName) (Display*, Window, XTextProperty*) = nullptr;
    int (*xfree) (void*) = nullptr;
    Atom (*internAtom) (Display*, const char*, Bool) = nullptr;
    Status (*sendEvent) (Display*, Window, Bool, long, XEvent*) = nullptr;
    int (*flush) (Display*) = nullptr;
    Status (*getAttributes) (Display*, Window, XWindowAttributes*) = nullptr;
    XImage* (*getImage) (Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    int (*getProperty) (Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                        unsigned char**) = nullptr;
};
} // namespace vxm::test
