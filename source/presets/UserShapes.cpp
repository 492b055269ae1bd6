/*
 * Keeps named curves as text files in one folder: list reads them back and save writes one.
 * Nothing is cached, so each list call goes to the disk again. A shape's name is stored only as
 * its file name, so after save has cleaned and cut it, the shape can come back under a slightly
 * different name.
 */
#include "presets/UserShapes.h"

#include "state/WholeFile.h"

#include <algorithm>

namespace
{
// longer names are cut: the file name must fit the file system's limit with room to spare
constexpr int maxNameLength = 100;
} // namespace

UserShapes::UserShapes (const juce::File& shapesFolder) : folder (shapesFolder) {}

juce::File UserShapes::defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (folderName);
}

std::vector<CurveShapes::Shape> UserShapes::list() const
{
    std::vector<CurveShapes::Shape> shapes;
    if (! folder.isDirectory())
        return shapes;

    int looked = 0;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, juce::String ("*") + fileExtension, juce::File::findFiles))
    {
        // Files skipped below count too, and the cut comes before the sort, so beyond 200 files
        // the folder's own order decides which are seen.
        if (++looked > maxShapes)
            break;
        const auto file = entry.getFile();
        if (file.getSize() > maxFileBytes)
            continue;
        if (auto curve = CurveShapes::fromText (file.loadFileAsString()))
            shapes.push_back ({ file.getFileNameWithoutExtension(), std::move (*curve) });
    }
    // Digits compare as numbers, so "Curve 2" comes before "Curve 10".
    std::sort (shapes.begin(), shapes.end(),
               [] (const CurveShapes::Shape& a, const CurveShapes::Shape& b) { return a.name.compareNatural (b.name) < 0; });
    return shapes;
}

juce::Result UserShapes::save (const juce::String& name, const ScrubCurve& curve) const
{
    // The second trim removes a space the cut can leave at the end.
    const auto fileName = juce::File::createLegalFileName (name.trim()).substring (0, maxNameLength).trim();
    if (fileName.isEmpty() || fileName.startsWithChar ('.'))
        return juce::Result::fail ("\"" + name + "\" cannot be used as a shape name");
    if (! folder.isDirectory())
    {
        const auto made = folder.createDirectory();
        if (made.failed())
            return juce::Result::fail ("cannot make " + folder.getFullPathName() + ": " + made.getErrorMessage());
    }

    WholeFileOutputStream stream (folder.getChildFile (fileName + fileExtension));
    stream.writeText (CurveShapes::toText (curve), false, false, "\n");
    return stream.commit();
}
