#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// The folder that holds the skin: the bundle's Contents/Resources, else a
// "Resources" folder next to the executable, else the executable's own folder.
juce::File getResourcesFolder();

// The same rule for a given executable (or plug-in binary) file.
juce::File getResourcesFolderForExecutable (const juce::File& executable);

// The skin comes in two sets with the same files and layout: the full one in
// the resource folder (sharp up to the largest window on a HiDPI screen) and a
// reduced one in its "Reduced" folder, drawn at 0.75 pixels per design unit
// (backgrounds included), for windows up to 1196 physical pixels wide: about
// half the full set's decoded size, with nothing drawn smaller than the window
// needs.
inline constexpr float reducedSkinDetail = 0.75f;
inline constexpr int reducedSkinMaxWidth = 1196; // 1595 design units x 0.75
inline const char* const reducedSkinFolderName = "Reduced";

// The set a window this many physical pixels wide draws from: the reduced set
// when it is there and sharp enough, else the full set.
juce::File skinSetFolderForWidth (const juce::File& resourcesFolder, int physicalWidth);

// Frame of a 128-position filmstrip for a control at proportion p (0..1) of its travel.
int filmstripFrameForProportion (double proportion);

// Skin images are decoded once per process: every processor instance (a host
// may load dozens) shares the same pixels through JUCE's reference-counted
// image handles. A missing or unreadable file gives a null image.
namespace SkinImages
{
juce::Image load (const juce::File& file);

// Starts decoding the files that are not yet shared, so that the loads that
// follow only look them up. The images have their size at once; their pixels
// are decoded by background workers, and whatever touches them first waits
// for them (or decodes them itself), so nothing ever draws an empty image.
// On macOS the files are decoded in parallel before this returns.
void prefetch (const std::vector<juce::File>& files);

// Blocks until every background decode has finished.
void waitUntilDecoded();

// Forgets images that no processor or editor holds any more, so their
// memory goes back when the last instance closes.
void releaseUnused();

// Number of images currently shared, and their decoded size in bytes.
int numShared();
juce::int64 sharedBytes();
} // namespace SkinImages

// Decoded size of one image in bytes (0 for a null image).
juce::int64 decodedImageBytes (const juce::Image& image);

class FilmstripRenderer
{
public:
    static constexpr int numFrames = 128;
    static constexpr int framesPerQuarter = 32;
    static constexpr int numQuarters = 4;

    using Quarters = std::array<juce::Image, numQuarters>;

    // Knob and slider base names in the order of the member arrays.
    static const std::array<const char*, 4> knobNames;
    static const std::array<const char*, 8> fxKnobNames;
    static const std::array<const char*, 3> sliderNames;

    // base name + "_filmstrip_q" + digit + ".png", digit 1..4
    static juce::String quarterFileName (const juce::String& baseName, int quarterIndex);

    // The 71 filmstrip files that load() reads, relative to the "Filmstrips" folder.
    static juce::StringArray filmstripFileNames();
    // Every file a processor preloads (86), relative to the resource folder.
    static juce::StringArray preloadedFileNames();

    // Loads the turntables, switches, knobs and sliders from the "Filmstrips" folder.
    void load (const juce::File& filmstripFolder);

    // Takes over the other renderer's image handles; frames, states and areas stay.
    void copyImagesFrom (const FilmstripRenderer& other);

    // Draws one of the 128 frames of a control stored as four quarter files;
    // darkening (0 … 1) dims the frame's pixels as an inactive control shows.
    static void drawQFilmstrip (juce::Graphics& g, const juce::Image* quarters, int frame, juce::Rectangle<float> area,
                                float darkening = 0.0f);
    // Draws frame 0 (left half, off) or 1 (right half, on) of a two-frame strip.
    static void drawLEDFilmstrip (juce::Graphics& g, const juce::Image& strip, int frame, juce::Rectangle<float> area);

    juce::Image toggleLeftImage, buttonOnImage, toggleRightImage;
    Quarters speedQuarters, timeQuarters;
    std::array<Quarters, 4> knobQuarters;   // Shape, Depth, Mode, Offset
    std::array<Quarters, 8> fxKnobQuarters; // Pitch, Distort, BitCrush, Degrade, LoPass, HiPass, Comp, Limit
    std::array<Quarters, 3> sliderQuarters; // In, Mix, Out

    std::array<bool, 3> switchStates {}; // speed sync, on, refresh sync

    std::array<int, 2> turntableFrames {}; // speed, time
    std::array<int, 4> knobFrames {};
    std::array<int, 8> fxFrames {};
    std::array<int, 3> sliderFrames {};

    // editor pixels
    std::array<juce::Rectangle<float>, 3> switchAreas;
    std::array<juce::Rectangle<float>, 2> turntableAreas;
    std::array<juce::Rectangle<float>, 4> knobAreas;
    std::array<juce::Rectangle<float>, 8> fxAreas;
    std::array<juce::Rectangle<float>, 3> sliderAreas;

    juce::Image staticShadowLive;
    juce::Rectangle<float> staticShadowLiveArea;
    juce::Image staticShadowScrub;
    juce::Rectangle<float> staticShadowScrubArea;

    std::array<Quarters, 3> sliderShadowQuarters; // In, Mix, Out
    std::array<juce::Rectangle<float>, 3> sliderShadowAreas;

private:
    // Draws column `column` of a strip with `columns` equal frames, stretched into the area.
    static void drawColumn (juce::Graphics& g, const juce::Image& strip, float frameWidth, int column,
                            juce::Rectangle<float> area, float darkening = 0.0f);
};
