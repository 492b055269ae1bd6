#include "skin/FilmstripRenderer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#if JUCE_LINUX && defined(__GLIBC__)
#include <malloc.h>
#endif

namespace
{
const juce::String filmstripsFolderName = "Filmstrips";
const juce::String shadowsFolderName = "Shadows";

bool isExistingDirectory (const juce::File& f)
{
    return f.getFullPathName().isNotEmpty() && f.isDirectory();
}
} // namespace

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

juce::File skinSetFolderForWidth (const juce::File& resourcesFolder, int physicalWidth)
{
    const auto reduced = resourcesFolder.getChildFile (reducedSkinFolderName);
    if (physicalWidth <= reducedSkinMaxWidth && isExistingDirectory (reduced))
        return reduced;
    return resourcesFolder;
}

int filmstripFrameForProportion (double proportion)
{
    const auto frame = (int) (proportion * FilmstripRenderer::numFrames); // truncates toward zero
    return juce::jlimit (0, FilmstripRenderer::numFrames - 1, frame);
}

juce::int64 decodedImageBytes (const juce::Image& image)
{
    if (! image.isValid())
        return 0;
    // from the size and format alone, so an image still being decoded is not waited for
    const int bytesPerPixel = image.getFormat() == juce::Image::ARGB ? 4 : (image.getFormat() == juce::Image::RGB ? 3 : 1);
    return (juce::int64) image.getWidth() * image.getHeight() * bytesPerPixel;
}

//==============================================================================
namespace SkinImages
{
namespace
{
    juce::Image decode (const juce::File& file)
    {
        return file.existsAsFile() ? juce::ImageFileFormat::loadFrom (file) : juce::Image();
    }

    // One file being decoded by a background worker. Whoever needs the pixels
    // first either decodes the file itself or waits for the worker that has it.
    struct PendingDecode
    {
        juce::File file;
        juce::Image::PixelFormat format;
        int width, height;

        std::atomic<bool> claimed { false };
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        juce::Image pixels;

        void run()
        {
            auto image = decode (file);
            // a file that broke after its header was read shows as blank, never as garbage
            if (image.getWidth() != width || image.getHeight() != height)
                image = juce::Image (format, width, height, true);
            else if (image.getFormat() != format)
                image = image.convertedToFormat (format);

            const std::lock_guard<std::mutex> guard (lock);
            pixels = image;
            done = true;
            finished.notify_all();
        }

        bool isDone()
        {
            const std::lock_guard<std::mutex> guard (lock);
            return done;
        }

        const juce::Image& get()
        {
            if (! claimed.exchange (true))
                run();
            std::unique_lock<std::mutex> guard (lock);
            finished.wait (guard, [this] { return done; });
            return pixels;
        }
    };

    // The pixel data of an image whose size and format are known from its PNG
    // header while its pixels are still being decoded. Everything that reads or
    // writes pixels waits for them, so nothing ever sees an empty image.
    class DecodingPixelData : public juce::ImagePixelData
    {
    public:
        explicit DecodingPixelData (std::shared_ptr<PendingDecode> p)
            : ImagePixelData (p->format, p->width, p->height), pending (std::move (p))
        {
        }

        std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
        {
            return decoded()->createLowLevelContext();
        }
        Ptr clone() override { return decoded()->clone(); }
        std::unique_ptr<juce::ImageType> createType() const override { return decoded()->createType(); }
        void initialiseBitmapData (juce::Image::BitmapData& data, int x, int y,
                                   juce::Image::BitmapData::ReadWriteMode mode) override
        {
            decoded()->initialiseBitmapData (data, x, y, mode);
        }

    private:
        juce::ImagePixelData* decoded() const { return pending->get().getPixelData(); }

        std::shared_ptr<PendingDecode> pending;
    };

    // Size and pixel format from the header, for the plain 8-bit RGB and RGBA
    // files the skin is made of; anything else is decoded at once instead.
    bool readPngHeader (const juce::File& file, juce::Image::PixelFormat& format, int& width, int& height)
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return false;

        const juce::uint8 signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        juce::uint8 header[8];
        if (in.read (header, 8) != 8 || std::memcmp (header, signature, 8) != 0)
            return false;

        bool alpha = false;
        for (bool first = true;; first = false)
        {
            const auto length = (juce::uint32) in.readIntBigEndian();
            char type[5] = {};
            if (in.read (type, 4) != 4)
                return false;
            const juce::String chunk (type);

            if (first)
            {
                if (chunk != "IHDR" || length < 13)
                    return false;
                width = in.readIntBigEndian();
                height = in.readIntBigEndian();
                const int bitDepth = in.readByte();
                const int colourType = in.readByte();
                in.skipNextBytes (2); // compression and filter method: PNG defines one of each
                const int interlace = in.readByte();
                if (length != 13 || bitDepth != 8 || (colourType != 2 && colourType != 6) || interlace != 0 || width <= 0 ||
                    height <= 0)
                    return false;
                alpha = colourType == 6;
                in.skipNextBytes (4); // CRC
                continue;
            }

            if (chunk == "tRNS")
                return false; // transparency from a chunk: leave it to the full decoder
            if (chunk == "IDAT" || chunk == "IEND" || in.isExhausted())
                break;
            in.skipNextBytes ((juce::int64) length + 4);
        }

        format = alpha ? juce::Image::ARGB : juce::Image::RGB;
        return true;
    }

    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    struct Store
    {
        std::mutex lock;
        std::map<juce::String, juce::Image> images;                     // full path -> shared pixels
        std::map<juce::String, std::shared_ptr<PendingDecode>> pending; // files handed to workers
        std::vector<Worker> workers;

        ~Store() { joinWorkers (false); }

        void joinWorkers (bool onlyFinished)
        {
            for (auto it = workers.begin(); it != workers.end();)
            {
                if (onlyFinished && ! it->finished->load())
                {
                    ++it;
                    continue;
                }
                it->thread.join();
                it = workers.erase (it);
            }
        }
    };

    Store& store()
    {
        static Store s;
        return s;
    }

#if JUCE_MAC
    // CoreGraphics draws its own image type fastest: decode at once, in parallel
    constexpr bool decodeInBackground = false;
#else
    constexpr bool decodeInBackground = true;
#endif

    int numDecodeWorkers()
    {
        return juce::jlimit (1, 8, (int) std::thread::hardware_concurrency());
    }
} // namespace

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

void prefetch (const std::vector<juce::File>& files)
{
    auto& s = store();
    // Held for the whole batch: a second instance constructed at the same time
    // waits here and then finds every file decoded or on its way.
    const std::lock_guard<std::mutex> guard (s.lock);

    std::vector<juce::File> missing;
    for (auto& f : files)
        if (s.images.find (f.getFullPathName()) == s.images.end() && f.existsAsFile())
            missing.push_back (f);

    if (missing.empty())
        return;

    if (decodeInBackground)
    {
        // The instance gets images of the right size at once and the pixels
        // arrive from worker threads; the editor's first paint waits for any
        // that are not there yet (or decodes them itself).
        std::vector<std::shared_ptr<PendingDecode>> batch;
        std::vector<juce::File> eager;
        for (auto& f : missing)
        {
            auto p = std::make_shared<PendingDecode>();
            p->file = f;
            if (readPngHeader (f, p->format, p->width, p->height))
            {
                s.images[f.getFullPathName()] = juce::Image (juce::ImagePixelData::Ptr (new DecodingPixelData (p)));
                s.pending[f.getFullPathName()] = p;
                batch.push_back (std::move (p));
            }
            else
                eager.push_back (f);
        }

        s.joinWorkers (true);
        auto next = std::make_shared<std::atomic<size_t>> (0);
        for (int w = 0; w < numDecodeWorkers() && ! batch.empty(); ++w)
        {
            auto finished = std::make_shared<std::atomic<bool>> (false);
            s.workers.push_back ({ std::thread (
                                       [batch, next, finished]
                                       {
                                           for (auto i = (*next)++; i < batch.size(); i = (*next)++)
                                               if (! batch[i]->claimed.exchange (true))
                                                   batch[i]->run();
                                           finished->store (true);
                                       }),
                                   finished });
        }

        missing = eager;
        if (missing.empty())
            return;
    }

    std::vector<juce::Image> decoded (missing.size());
    std::atomic<size_t> next { 0 };
    auto worker = [&]
    {
        for (auto i = next++; i < missing.size(); i = next++)
            decoded[i] = decode (missing[i]);
    };

    // PNG inflating is CPU-bound: one worker per core, the calling thread included
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < std::min ((size_t) numDecodeWorkers(), missing.size()); ++i)
        helpers.emplace_back (worker);
    worker();
    for (auto& t : helpers)
        t.join();

    for (size_t i = 0; i < missing.size(); ++i)
        if (decoded[i].isValid())
            s.images[missing[i].getFullPathName()] = decoded[i];
}

void waitUntilDecoded()
{
    auto& s = store();
    const std::lock_guard<std::mutex> guard (s.lock);
    s.joinWorkers (false);
}

void releaseUnused()
{
    auto& s = store();
    const std::lock_guard<std::mutex> guard (s.lock);
    for (auto it = s.images.begin(); it != s.images.end();)
    {
        // only the store's own handle is left
        if (it->second.getPixelData()->getReferenceCount() <= 1)
        {
            // nobody can ask for these pixels any more: a worker that has not started them skips them
            if (auto p = s.pending.find (it->first); p != s.pending.end())
                p->second->claimed.store (true);
            it = s.images.erase (it);
        }
        else
            ++it;
    }
    for (auto p = s.pending.begin(); p != s.pending.end();)
        p = s.images.count (p->first) == 0 || p->second->isDone() ? s.pending.erase (p) : std::next (p);

    // with the last instance gone no worker may outlive it (the plug-in may be unloaded next);
    // skipping the unclaimed files leaves at most one decode per worker to wait for
    s.joinWorkers (! s.images.empty());

#if JUCE_LINUX && defined(__GLIBC__)
    // the decoding threads' heaps keep the freed pixels mapped: hand them back to the system
    if (s.images.empty())
        malloc_trim (0);
#endif
}

int numShared()
{
    auto& s = store();
    const std::lock_guard<std::mutex> guard (s.lock);
    return (int) s.images.size();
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
const std::array<const char*, 4> FilmstripRenderer::knobNames { "Knob_Shape", "Knob_Depth", "Knob_Mode", "Knob_Offset" };
const std::array<const char*, 8> FilmstripRenderer::fxKnobNames { "Knob_Pitch",  "Knob_Distort", "Knob_BitCrush", "Knob_Degrade",
                                                                  "Knob_LoPass", "Knob_HiPass",  "Knob_Comp",     "Knob_Limit" };
const std::array<const char*, 3> FilmstripRenderer::sliderNames { "Slider_In", "Slider_Mix", "Slider_Out" };

namespace
{
const char* const speedBaseName = "Turntable_Speed";
const char* const timeBaseName = "Turntable_Time";
const char* const toggleLeftFile = "Toggle_Left_filmstrip.png";
const char* const buttonOnFile = "Button_On_filmstrip.png";
const char* const toggleRightFile = "Toggle_Right_filmstrip.png";
const char* const baseImageFile = "Gramolux_Base_Image.png";
const char* const staticShadowLiveFile = "Shadow Static/static_shadow_layer.png";
const char* const staticShadowScrubFile = "Filmstrips/Scrub/Shadows/Shadow_Static_filmstrip.png";
} // namespace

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

juce::StringArray FilmstripRenderer::preloadedFileNames()
{
    juce::StringArray names;
    names.add (baseImageFile);
    for (auto& n : filmstripFileNames())
        names.add (filmstripsFolderName + "/" + n);
    for (auto* base : sliderNames)
        for (int q = 0; q < numQuarters; ++q)
            names.add (filmstripsFolderName + "/" + shadowsFolderName + "/" + quarterFileName (base, q));
    names.add (staticShadowLiveFile);
    names.add (staticShadowScrubFile);
    return names;
}

void FilmstripRenderer::load (const juce::File& filmstripFolder)
{
    auto loadQuarters = [&] (Quarters& quarters, const juce::String& baseName)
    {
        for (int q = 0; q < numQuarters; ++q)
            quarters[(size_t) q] = SkinImages::load (filmstripFolder.getChildFile (quarterFileName (baseName, q)));
    };

    for (int q = 0; q < numQuarters; ++q)
    {
        speedQuarters[(size_t) q] = SkinImages::load (filmstripFolder.getChildFile (quarterFileName (speedBaseName, q)));
        timeQuarters[(size_t) q] = SkinImages::load (filmstripFolder.getChildFile (quarterFileName (timeBaseName, q)));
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
                                    juce::Rectangle<float> area, float darkening)
{
    if (frameWidth <= 0.0f)
        return;

    // maps column `column` exactly onto the area; the clip hides the other frames
    const auto transform = juce::AffineTransform::translation (-frameWidth * (float) column, 0.0f)
                               .scaled (area.getWidth() / frameWidth, area.getHeight() / (float) strip.getHeight())
                               .translated (area.getX(), area.getY());

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area.toNearestInt());
    if (! g.isClipEmpty())
    {
        // images take the alpha of the current colour; a strip is always drawn solid
        g.setOpacity (1.0f);
        g.drawImageTransformed (strip, transform);
        if (darkening > 0.0f)
        {
            // black through the frame's own alpha: its pixels dim, the background around them stays
            g.setColour (juce::Colours::black.withAlpha (juce::jmin (1.0f, darkening)));
            g.drawImageTransformed (strip, transform, true);
        }
    }
}

void FilmstripRenderer::drawQFilmstrip (juce::Graphics& g, const juce::Image* quarters, int frame, juce::Rectangle<float> area,
                                        float darkening)
{
    if (quarters == nullptr || frame < 0 || frame >= numFrames)
        return;

    const int quarter = frame / framesPerQuarter;
    const int column = frame - framesPerQuarter * quarter;
    const auto& strip = quarters[quarter];
    if (strip.isNull())
        return;

    drawColumn (g, strip, (float) strip.getWidth() / (float) framesPerQuarter, column, area, darkening);
}

void FilmstripRenderer::drawLEDFilmstrip (juce::Graphics& g, const juce::Image& strip, int frame, juce::Rectangle<float> area)
{
    if (strip.isNull() || frame < 0 || frame > 1)
        return;

    drawColumn (g, strip, (float) strip.getWidth() * 0.5f, frame, area);
}
