#pragma once

#include <juce_core/juce_core.h>

// What a real Linux host does with Xlib before anything opens a window: turn
// on Xlib's thread support (the plug-in runs its own message thread on its own
// display connection next to ours) and install an X error handler that reports
// errors instead of Xlib's default one, which ends the process on the first.
// JUCE does both only inside a JUCEApplication; this host has a plain main(),
// so without this call the first window on a display without a window manager
// ended the host: JUCE then looks up WM_PROTOCOLS and WM_STATE as atom None
// and asks the server to use it.
void prepareHostDisplay();

// X errors seen since prepareHostDisplay(), in two kinds: requests that used
// atom None (JUCE on a display without a window manager; harmless), and all
// others, with a description of the first of those.
struct HostDisplayErrors
{
    int noneAtom = 0;
    int other = 0;
    juce::String firstOther;
};
HostDisplayErrors hostDisplayErrors();

// How many windows below `window` belong to another X client than `window`
// itself: a hosted plug-in draws its editor in a window of its own (its own
// copy of JUCE has its own display connection), embedded in the host's.
int countEmbeddedForeignWindows (unsigned long window);
