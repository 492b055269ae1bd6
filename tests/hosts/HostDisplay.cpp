#include "HostDisplay.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace
{
std::atomic<int> noneAtomErrors { 0 };
std::atomic<int> otherErrors { 0 };
// written once by the first thread that sees another error, read after the run
std::atomic<bool> firstOtherTaken { false };
char firstOtherText[256] {};

int recordError (Display* display, XErrorEvent* event)
{
    if (event->error_code == BadAtom && event->resourceid == None)
    {
        noneAtomErrors.fetch_add (1);
        return 0;
    }
    otherErrors.fetch_add (1);
    if (! firstOtherTaken.exchange (true))
    {
        char name[128] {};
        XGetErrorText (display, event->error_code, name, (int) sizeof (name));
        std::snprintf (firstOtherText, sizeof (firstOtherText), "%s, request %d.%d, resource 0x%lx", name,
                       (int) event->request_code, (int) event->minor_code, (unsigned long) event->resourceid);
    }
    return 0;
}

// The server hands every client its own range of window ids: the id without
// its low resource bits names the client (Xorg and Xvfb with up to 256 clients).
constexpr int resourceBits = 21;

int countForeign (Display* display, Window window, unsigned long owner)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
        return 0;
    int foreign = 0;
    for (unsigned int i = 0; i < numChildren; ++i)
        foreign += ((children[i] >> resourceBits) != owner ? 1 : 0) + countForeign (display, children[i], owner);
    if (children != nullptr)
        XFree (children);
    return foreign;
}
} // namespace

void prepareHostDisplay()
{
    XInitThreads();
    XSetErrorHandler (recordError);
}

HostDisplayErrors hostDisplayErrors()
{
    HostDisplayErrors errors;
    errors.noneAtom = noneAtomErrors.load();
    errors.other = otherErrors.load();
    if (firstOtherTaken.load())
        errors.firstOther = firstOtherText;
    return errors;
}

int countEmbeddedForeignWindows (unsigned long window)
{
    // a connection of our own, so the count does not depend on JUCE's
    static Display* display = XOpenDisplay (nullptr);
    if (display == nullptr || window == 0)
        return 0;
    XSync (display, False);
    return countForeign (display, (Window) window, window >> resourceBits);
}
