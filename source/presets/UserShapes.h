#pragma once

#include "audio/CurveShapes.h"

#include <juce_core/juce_core.h>

#include <vector>

// The user's own curve shapes: one small text file per shape (the clipboard's
// curve text, CurveShapes) in a folder beside the user presets, named after the
// shape. Every instance reads the same folder, so a shape saved in one window is
// offered in every other. The files come from outside: a file that is too big,
// unreadable or not a curve is left out of the list. Message thread.
class UserShapes
{
public:
    static constexpr const char* folderName = "QD Gramolux Shapes";
    static constexpr const char* fileExtension = ".grlxshape";
    // a shape file is a few kilobytes; anything bigger is not ours and is not read
    static constexpr juce::int64 maxFileBytes = CurveShapes::maxTextLength;
    // only this many files of the folder are looked at, so a huge folder cannot stall the menu
    static constexpr int maxShapes = 200;

    explicit UserShapes (const juce::File& folder = defaultFolder());

    // "QD Gramolux Shapes" in the user's documents folder, beside "QD Gramolux Presets"
    static juce::File defaultFolder();

    // the readable shapes of the folder, sorted by name (case-insensitive)
    std::vector<CurveShapes::Shape> list() const;

    // Writes a shape whole or not at all (a shape of the same name is replaced);
    // the name loses characters a file name cannot hold. Fails with the reason.
    juce::Result save (const juce::String& name, const ScrubCurve& curve) const;

    const juce::File folder;
};
