/*
 * Finds the skin's image files, keeps one decoded copy of each for the whole process, and draws
 * single frames out of the strips. A caller gets the folder from getResourcesFolder, hands the
 * paths from preloadedFileNames to SkinImages::prefetch, then calls load, which mostly finds its
 * strips already decoded. The store behind SkinImages is shared by all plug-in instances and
 * guarded by one mutex. A missing image is no error: it stays an invalid handle, and the draw
 * methods return without painting it.
 */
#include "FilmstripRenderer.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace
{
const juce::String filmstripsFolderName = "Filmstrips";
const juce::String shadowsFolderName = "Shadows";

bool isExistingDirectory (const juce::File& f)
{
    return f.getFullPathName().isNotEmpty() && f.isDirectory();
}
} // namespace

// The first folder that exists wins: for Foo.vst3/Contents/x86_64-linux/Foo.so that is
// Foo.vst3/Contents/Resources. The last fallback is the binary's own folder, so a returned path
// does not prove that a skin is installed.
juce::File getResourcesFolderForExecutable (const juce::File& executable)
{
    const auto exeFolder = executable.getParentDirectory();

    // inside a bundle: Contents/<arch or MacOS>/binary -> Contents/Resources
    const auto bundleResources = exeFolder.getParentDirectory().getChildFile ("Resources");
    if (isExistingDirectory (bundleResources))
        return bundleResources;

    // LV2 bundles and the Standalone keep "Resources" beside the binary
    const auto siblingResources = exeFolder.getChildFile ("Resources");
    if (isExistingDirectory (siblingResources))
        return siblingResources;

    return exeFolder;
}

juce::File getResourcesFolder()
{
    // for a plug-in this is the .so / bundle binary, not the host's executable
    return getResourcesFolderForExecutable (juce::File::getSpecialLocation (juce::File::currentExecutableFile));
}

int filmstripFrameForProportion (double proportion)
{
    // The clamp is needed at the top end: a proportion of 1.0 gives numFrames, one past the last
    // frame, and becomes numFrames - 1. Proportions below 0 end at frame 0.
    const auto frame = (int)(proportion * FilmstripRenderer::numFrames); // truncates toward zero
    return juce::jlimit (0, FilmstripRenderer::numFrames - 1, frame);
}

// Counts memory, not file size: a row stride of 400 bytes over 10 rows gives 4000, including any
// padding at the end of a row. The cast comes before the multiplication, so the product is
// computed in 64 bits.
juce::int64 decodedImageBytes (const juce::Image& image)
{
    if (!image.isValid())
        return 0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return (juce::int64)data.lineStride * image.getHeight();
}

//==============================================================================
namespace SkinImages
{
namespace
{
    struct Store
    {
        // Must be held for every access to `images`; the functions below take it themselves, so
        // none of them may call another while holding it.
        std::mutex lock;
        std::map<juce::String, juce::Image> images; // full path -> shared pixels
    };

    Store& store()
    {
        // Built on first use, which C++ makes safe against two threads arriving together.
        static Store s;
        return s;
    }

    juce::Image decode (const juce::File& file)
    {
        return file.existsAsFile() ? juce::ImageFileFormat::loadFrom (file) : juce::Image();
    }
} // namespace

// Returns a handle that shares its pixels with the store, so repeated loads of one path cost no
// further memory. The lock stays held during the decode, so two callers asking for the same new
// file cannot both decode it.
juce::Image load (const juce::File& file)
{
    auto& s = store();
    const std::lock_guard<std::mutex> guard (s.lock);
    const auto key = file.getFullPathName();

    if (auto it = s.images.find (key); it != s.images.end())
        return it->second;

    auto image = decode (file);
    // missing files are not remembered, so a skin installed later is found by the next instance
    if (image.isValid())
        s.images[key] = image;
    return image;
}

// Decodes whatever the store lacks on several threads and returns only when all of it is done.
// Files that do not exist or fail to decode are skipped without a report.
void prefetch (const std::vector<juce::File>& files)
{
    auto& s = store();
    // Held for the whole batch: a second instance constructed at the same time
    // waits here and then finds everything decoded, instead of decoding twice.
    const std::lock_guard<std::mutex> guard (s.lock);

    std::vector<juce::File> missing;
    for (auto& f : files)
        if (s.images.find (f.getFullPathName()) == s.images.end() && f.existsAsFile())
            missing.push_back (f);

    if (missing.empty())
        return;

    std::vector<juce::Image> decoded (missing.size());
    std::atomic<size_t> next{0};
    auto worker = [&]
    {
        // Each worker claims the next index from the atomic counter, so no two write the same
        // element of `decoded` and the vector needs no lock. Workers must stay away from the
        // store: the calling thread holds its mutex until they are joined.
        for (auto i = next++; i < missing.size(); i = next++)
            decoded[i] = decode (missing[i]);
    };

    // PNG inflating is CPU-bound; one worker per core, the calling thread included
    const auto numWorkers = (size_t)juce::jlimit (1, 8, (int)std::thread::hardware_concurrency());
    std::vector<std::thread> helpers;
    // Starts at 1 because the calling thread is a worker too: 3 missing files on 8 cores make 2
    // helpers. If the core count is unknown (0), the limit above gives 1 and the caller decodes
    // alone.
    for (size_t i = 1; i < std::min (numWorkers, missing.size()); ++i)
        helpers.emplace_back (worker);
    worker();
    for (auto& t : helpers)
        t.join();

    // Only valid images enter the map; releaseUnused relies on that when it reads their pixel data
    // without a null check.
    for (size_t i = 0; i < missing.size(); ++i)
        if (decoded[i].isValid())
            s.images[missing[i].getFullPathName()] = decoded[i];
}

// Callers must let go of their own handles first, as the processor does by resetting its base
// image and renderer before this call.
void releaseUnused()
{
    auto& s = store();
    const std::lock_guard<std::mutex> guard (s.lock);
    for (auto it = s.images.begin(); it != s.images.end();)
    {
        // only the store's own handle is left
        if (it->second.getPixelData()->getReferenceCount() <= 1)
            it = s.images.erase (it);
        else
            ++it;
    }
}

int numShared()
{
    auto& s = store();
    const std::lock_guard<std::mutex> guard (s.lock);
    return (int)s.images.size();
}

juce::int64 sharedBytes()
{
    auto& s = store();
    const std::lock_guard<std::mutex> guard (s.lock);
    juce::int64 total = 0;
    for (auto& entry : s.images)
        total += decodedImageBytes (entry.second);
    return total;
}
} // namespace SkinImages

//==============================================================================
const std::array<const char*, 4> FilmstripRenderer::knobNames{"Knob_Shape", "Knob_Depth", "Knob_Mode", "Knob_Offset"};
// Order matters: load puts the strips of entry i into fxKnobQuarters[i].
const std::array<const char*, 8> FilmstripRenderer::fxKnobNames{"Knob_Pitch",  "Knob_Distort", "Knob_BitCrush", "Knob_Degrade",
                                                                "Knob_LoPass", "Knob_HiPass",  "Knob_Comp",     "Knob_Limit"};
const std::array<const char*, 3> FilmstripRenderer::sliderNames{"Slider_In", "Slider_Mix", "Slider_Out"};

namespace
{
const char* const speedBaseName = "Turntable_Speed";
const char* const timeBaseName = "Turntable_Time";
const char* const toggleLeftFile = "Toggle_Left_filmstrip.png";
const char* const buttonOnFile = "Button_On_filmstrip.png";
const char* const toggleRightFile = "Toggle_Right_filmstrip.png";
// The processor's loadSkin spells out this path and the two shadow paths below itself. Change them
// in both places, or prefetch decodes a file that nobody then asks for.
const char* const baseImageFile = "Gramolux_Base_Image.png";
const char* const staticShadowLiveFile = "Shadow Static/static_shadow_layer.png";
const char* const staticShadowScrubFile = "Filmstrips/Scrub/Shadows/Shadow_Static_filmstrip.png";
} // namespace

// File names count quarters from 1, the code from 0: "Knob_Shape" with index 0 gives
// "Knob_Shape_filmstrip_q1.png".
juce::String FilmstripRenderer::quarterFileName (const juce::String& baseName, int quarterIndex)
{
    return baseName + "_filmstrip_q" + juce::String (quarterIndex + 1) + ".png";
}

juce::StringArray FilmstripRenderer::filmstripFileNames()
{
    juce::StringArray names;
    for (int q = 0; q < numQuarters; ++q)
    {
        names.add (quarterFileName (speedBaseName, q));
        names.add (quarterFileName (timeBaseName, q));
    }
    names.add (toggleLeftFile);
    names.add (buttonOnFile);
    names.add (toggleRightFile);
    for (auto* base : knobNames)
        for (int q = 0; q < numQuarters; ++q)
            names.add (quarterFileName (base, q));
    for (auto* base : fxKnobNames)
        for (int q = 0; q < numQuarters; ++q)
            names.add (quarterFileName (base, q));
    for (auto* base : sliderNames)
        for (int q = 0; q < numQuarters; ++q)
            names.add (quarterFileName (base, q));
    return names;
}

// Paths are relative to the resources folder, while filmstripFileNames gives bare names. The store
// is keyed by full path, so these must resolve to the same files that are loaded later.
juce::StringArray FilmstripRenderer::preloadedFileNames()
{
    juce::StringArray names;
    names.add (baseImageFile);
    for (auto& n : filmstripFileNames())
        names.add (filmstripsFolderName + "/" + n);
    // Slider shadows carry the same file names as the slider strips and differ only by their
    // subfolder.
    for (auto* base : sliderNames)
        for (int q = 0; q < numQuarters; ++q)
            names.add (filmstripsFolderName + "/" + shadowsFolderName + "/" + quarterFileName (base, q));
    names.add (staticShadowLiveFile);
    names.add (staticShadowScrubFile);
    return names;
}

// Expects the "Filmstrips" folder itself, not its parent. The slider shadows and both static
// shadows are not filled here; the processor's loadSkin sets them afterwards.
void FilmstripRenderer::load (const juce::File& filmstripFolder)
{
    auto loadQuarters = [&] (Quarters& quarters, const juce::String& baseName)
    {
        for (int q = 0; q < numQuarters; ++q)
            quarters[(size_t)q] = SkinImages::load (filmstripFolder.getChildFile (quarterFileName (baseName, q)));
    };

    for (int q = 0; q < numQuarters; ++q)
    {
        speedQuarters[(size_t)q] = SkinImages::load (filmstripFolder.getChildFile (quarterFileName (speedBaseName, q)));
        timeQuarters[(size_t)q] = SkinImages::load (filmstripFolder.getChildFile (quarterFileName (timeBaseName, q)));
    }

    toggleLeftImage = SkinImages::load (filmstripFolder.getChildFile (toggleLeftFile));
    buttonOnImage = SkinImages::load (filmstripFolder.getChildFile (buttonOnFile));
    toggleRightImage = SkinImages::load (filmstripFolder.getChildFile (toggleRightFile));

    for (size_t i = 0; i < knobNames.size(); ++i)
        loadQuarters (knobQuarters[i], knobNames[i]);
    for (size_t i = 0; i < fxKnobNames.size(); ++i)
        loadQuarters (fxKnobQuarters[i], fxKnobNames[i]);
    for (size_t i = 0; i < sliderNames.size(); ++i)
        loadQuarters (sliderQuarters[i], sliderNames[i]);
}

// Copies handles, not pixels, so both renderers then count as users of the same images. An image
// member added to the class needs a line here too.
void FilmstripRenderer::copyImagesFrom (const FilmstripRenderer& other)
{
    toggleLeftImage = other.toggleLeftImage;
    buttonOnImage = other.buttonOnImage;
    toggleRightImage = other.toggleRightImage;
    speedQuarters = other.speedQuarters;
    timeQuarters = other.timeQuarters;
    knobQuarters = other.knobQuarters;
    fxKnobQuarters = other.fxKnobQuarters;
    sliderQuarters = other.sliderQuarters;
    staticShadowLive = other.staticShadowLive;
    staticShadowScrub = other.staticShadowScrub;
    sliderShadowQuarters = other.sliderShadowQuarters;
}

void FilmstripRenderer::drawColumn (juce::Graphics& g, const juce::Image& strip, float frameWidth, int column,
                                    juce::Rectangle<float> area)
{
    // Guards the division by frameWidth below.
    if (frameWidth <= 0.0f)
        return;

    // maps column `column` exactly onto the area; the clip hides the other frames
    const auto transform = juce::AffineTransform::translation (-frameWidth * (float)column, 0.0f)
                               .scaled (area.getWidth() / frameWidth, area.getHeight() / (float)strip.getHeight())
                               .translated (area.getX(), area.getY());

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area.toNearestInt());
    if (!g.isClipEmpty())
    {
        // images take the alpha of the current colour; a strip is always drawn solid
        g.setOpacity (1.0f);
        g.drawImageTransformed (strip, transform);
    }
}

// `quarters` must point to a full set of strips, since only the frame number is checked. Frame
// framesPerQuarter, for example, is column 0 of the second strip. An out-of-range frame draws
// nothing instead of being clamped.
void FilmstripRenderer::drawQFilmstrip (juce::Graphics& g, const juce::Image* quarters, int frame, juce::Rectangle<float> area)
{
    if (quarters == nullptr || frame < 0 || frame >= numFrames)
        return;

    const int quarter = frame / framesPerQuarter;
    const int column = frame - framesPerQuarter * quarter;
    const auto& strip = quarters[quarter];
    if (strip.isNull())
        return;

    // The frame width stays a float, so a strip whose width does not divide evenly causes no drift
    // across its columns.
    drawColumn (g, strip, (float)strip.getWidth() / (float)framesPerQuarter, column, area);
}

// The strip holds two frames side by side: frame 0 is the left half, frame 1 the right.
void FilmstripRenderer::drawLEDFilmstrip (juce::Graphics& g, const juce::Image& strip, int frame, juce::Rectangle<float> area)
{
    if (strip.isNull() || frame < 0 || frame > 1)
        return;

    drawColumn (g, strip, (float)strip.getWidth() * 0.5f, frame, area);
}
