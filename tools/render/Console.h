#pragma once

#include <juce_core/juce_core.h>

#include <iostream>
#include <mutex>

// Everything the renderer prints, from any job's thread: errors and notes on
// stderr, reports on stdout, and a single updating progress line that exists
// only when stderr is a terminal, so logs and tests stay clean.
class Console
{
public:
    Console (bool quietMode, bool stderrIsTerminal) : quiet (quietMode), terminal (stderrIsTerminal) {}

    void error (const juce::String& text) { print (std::cerr, "gramolux-render: error: " + text); }

    // progress notes, clamped values, the batch summary; silenced by --quiet
    void note (const juce::String& text)
    {
        if (! quiet)
            print (std::cerr, "gramolux-render: " + text);
    }

    void out (const juce::String& text) { print (std::cout, text); }

    bool showsProgress() const { return terminal && ! quiet; }

    // replaces the progress line shown last
    void progress (const juce::String& text)
    {
        if (! showsProgress())
            return;
        const std::lock_guard<std::mutex> hold (lock);
        std::cerr << "\r\033[K" << text.toStdString() << std::flush;
        progressShown = true;
    }

    void endProgress()
    {
        const std::lock_guard<std::mutex> hold (lock);
        clearProgressLine();
    }

private:
    void print (std::ostream& stream, const juce::String& text)
    {
        const std::lock_guard<std::mutex> hold (lock);
        clearProgressLine();
        stream << text.toStdString() << std::endl;
    }

    void clearProgressLine()
    {
        if (progressShown)
            std::cerr << "\r\033[K" << std::flush;
        progressShown = false;
    }

    std::mutex lock;
    const bool quiet, terminal;
    bool progressShown = false;
};
