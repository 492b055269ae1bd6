/*
 * Checks the image files of the built skin against a table and against FilmstripRenderer.
 * expectedFiles() gives each path with its frame layout and the size one frame is drawn at; the
 * first test decodes these files in both skin sets, and the second compares the number of files on
 * disk with the same table. An image added to the skin therefore needs an entry there and a copy
 * in both sets. The last test loads two renderers from one folder and checks that they share
 * pixels.
 */
#include "skin/FilmstripRenderer.h"

#include <gtest/gtest.h>

#include <map>

// The skin drawn by the build (tools/artwork): every file the editor, the
// processor and the sample panel load, with its frame layout and proportions.
namespace
{
const juce::File skin { GRAMOLUX_SKIN_DIR };

enum class Layout
{
    single,
    twoFrames,
    quarter
};

// The path is relative to the folder of a skin set. The design size belongs to one frame, not to
// the whole strip.
struct Expected
{
    juce::String path;
    Layout layout;
    float designWidth, designHeight; // the rectangle the editor stretches one frame into
};

std::vector<Expected> expectedFiles()
{
    std::vector<Expected> files {
        { "Gramolux_Base_Image.png", Layout::single, 1595, 1003 },
        { "Gramolux_Scrub_Base_Image.png", Layout::single, 1595, 1003 },
        { "Shadow Static/static_shadow_layer.png", Layout::single, 1920, 1080 },
        { "Filmstrips/Scrub/Shadows/Shadow_Static_filmstrip.png", Layout::single, 1920, 1080 },
        { "Filmstrips/Toggle_Left_filmstrip.png", Layout::twoFrames, 78, 32 },
        { "Filmstrips/Button_On_filmstrip.png", Layout::twoFrames, 116, 47 },
        { "Filmstrips/Toggle_Right_filmstrip.png", Layout::twoFrames, 78, 32 },
        { "Filmstrips/Scrub/Toggle_Mode_filmstrip.png", Layout::twoFrames, 133, 27 },
        { "Filmstrips/Scrub/Shadows/Toggle_Mode_filmstrip.png", Layout::twoFrames, 320, 133 },
        { "Filmstrips/Scrub/Btn_LoadSample_filmstrip.png", Layout::twoFrames, 245, 55 },
        { "Filmstrips/Scrub/Btn_Play_filmstrip.png", Layout::twoFrames, 245, 62 },
        { "Filmstrips/Scrub/Btn_Mute_filmstrip.png", Layout::twoFrames, 245, 62 },
        { "Filmstrips/Scrub/Toggle_BPM_filmstrip.png", Layout::twoFrames, 122, 22 },
        { "Filmstrips/Scrub/Toggle_Loop_filmstrip.png", Layout::twoFrames, 123, 22 },
        { "Filmstrips/Scrub/Shadows/Toggle_BPM_filmstrip.png", Layout::twoFrames, 300, 133 },
        { "Filmstrips/Scrub/Shadows/Toggle_Loop_filmstrip.png", Layout::twoFrames, 321, 137 },
    };
    for (int k = 1; k <= 8; ++k)
        files.push_back ({ "Filmstrips/Scrub/Btn_" + juce::String (k) + "_filmstrip.png", Layout::twoFrames, 104, 35 });

    // Adds the four files of one control, all with the same frame size. The names come from the
    // renderer's own quarterFileName(), so the table and the loader cannot drift apart.
    auto quarters = [&] (const juce::String& folder, const juce::String& base, float w, float h)
    {
        for (int q = 0; q < 4; ++q)
            files.push_back ({ folder + FilmstripRenderer::quarterFileName (base, q), Layout::quarter, w, h });
    };
    quarters ("Filmstrips/", "Turntable_Speed", 326, 326);
    quarters ("Filmstrips/", "Turntable_Time", 326, 326);
    // Rows are matched to FilmstripRenderer::knobNames by index, so a change of order there must
    // be repeated here. The effect knob and slider sizes below depend on their name arrays in the
    // same way.
    const float knobSizes[4][2] = { { 63, 57 }, { 60, 56 }, { 60, 56 }, { 63, 56 } };
    for (size_t i = 0; i < 4; ++i)
        quarters ("Filmstrips/", FilmstripRenderer::knobNames[i], knobSizes[i][0], knobSizes[i][1]);
    const float fxSizes[8][2] = {
        { 54, 52 }, { 49, 52 }, { 52, 52 }, { 57, 52 }, { 55, 53 }, { 49, 53 }, { 52, 53 }, { 57, 53 }
    };
    for (size_t i = 0; i < 8; ++i)
        quarters ("Filmstrips/", FilmstripRenderer::fxKnobNames[i], fxSizes[i][0], fxSizes[i][1]);
    const float sliderSizes[3][2] = { { 244, 80 }, { 238, 80 }, { 244, 80 } };
    const float shadowSizes[3][2] = { { 356, 222 }, { 364, 297 }, { 360, 223 } };
    for (size_t i = 0; i < 3; ++i)
    {
        quarters ("Filmstrips/", FilmstripRenderer::sliderNames[i], sliderSizes[i][0], sliderSizes[i][1]);
        quarters ("Filmstrips/Shadows/", FilmstripRenderer::sliderNames[i], shadowSizes[i][0], shadowSizes[i][1]);
    }
    quarters ("Filmstrips/Scrub/", "Knob_Bars", 71, 56);
    quarters ("Filmstrips/Scrub/", "Knob_Tempo", 69, 56);
    return files;
}

juce::int64 decodedBytes (const juce::Image& image)
{
    // The cast comes first so that the whole product is computed in 64 bits. A background of 3190
    // by 2006 without alpha counts as 3190 * 2006 * 3 = 19,197,420 bytes.
    return (juce::int64) image.getWidth() * image.getHeight() * (image.hasAlphaChannel() ? 4 : 3);
}
} // namespace

// The full set and the reduced one windows up to 1196 pixels wide draw from:
// the same files, the reduced ones sharp at 0.75 of the design size.
struct SkinSet
{
    juce::String folder;
    float detail;                    // pixels per design unit the filmstrips need at least
    juce::Rectangle<int> background; // LIVE and SCRUBE backgrounds
};
const SkinSet skinSets[] = { { "", 1.0f, { 0, 0, 3190, 2006 } }, { "Reduced", reducedSkinDetail, { 0, 0, 1196, 752 } } };

TEST (Skin, EveryFileIsPresentWithItsFrameLayoutAndProportions)
{
    for (const auto& set : skinSets)
    {
        SCOPED_TRACE (set.folder.toStdString());
        const auto folder = set.folder.isEmpty() ? skin : skin.getChildFile (set.folder);
        juce::int64 totalDecoded = 0;
        std::map<juce::String, juce::Rectangle<int>> quarterSizes;

        for (auto& e : expectedFiles())
        {
            SCOPED_TRACE (e.path.toStdString());
            const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile (e.path));
            // A missing or undecodable file gives an invalid image. The assertion then ends the
            // whole test, since the checks below need real dimensions.
            ASSERT_TRUE (image.isValid());
            totalDecoded += decodedBytes (image);

            // A quarter file holds 32 frames side by side, so a control with four of them has 128
            // positions.
            const int frames = e.layout == Layout::quarter ? 32 : (e.layout == Layout::twoFrames ? 2 : 1);
            EXPECT_EQ (image.getWidth() % frames, 0);
            const float frameAspect = (float) (image.getWidth() / frames) / (float) image.getHeight();
            // The margin is 3 percent of the expected ratio, which leaves room for rounding to
            // whole pixels. A 63 by 57 frame has the ratio 1.105; drawn as 47 by 43 it has 1.093
            // and still passes.
            EXPECT_NEAR (frameAspect, e.designWidth / e.designHeight, 0.03f * e.designWidth / e.designHeight);

            // the editor's filmstrips must be sharp at the set's largest size (shadows are blurred anyway)
            if (! e.path.contains ("Shadow"))
            {
                // The factor 0.98 allows slightly short images: at detail 1 a turntable frame of
                // design height 326 needs at least 319.48, so 320 pixels.
                EXPECT_GE ((float) image.getHeight(), e.designHeight * set.detail * 0.98f);
            }

            if (e.layout == Layout::quarter) // all four quarters of a control have one size
            {
                // Cutting at the last "_q" gives the four quarters one common key. If the file
                // names lost that suffix, the whole path would become the key and each quarter
                // would be compared with itself alone.
                const auto control = e.path.upToLastOccurrenceOf ("_q", false, false);
                const auto size = image.getBounds();
                // emplace() keeps an existing entry, so the first quarter sets the size and the
                // later ones are compared with it. The map is new for each set, because the two
                // sets differ in size.
                auto [it, inserted] = quarterSizes.emplace (control, size);
                EXPECT_EQ (it->second, size);
            }
        }

        // backgrounds in the window's aspect ratio: the full set's twice the design size
        const auto base = juce::ImageFileFormat::loadFrom (folder.getChildFile ("Gramolux_Base_Image.png"));
        EXPECT_EQ (base.getBounds(), set.background);

        // all decoded artwork fits in 256 MB per process
        EXPECT_LE (totalDecoded, juce::int64 (256) << 20);
    }
}

TEST (Skin, PreloadListMatchesTheFilesOnDiskAndStaysSmall)
{
    const auto preloaded = FilmstripRenderer::preloadedFileNames();
    // The list is shorter than the 112 paths of expectedFiles(), so it does not name the whole
    // set.
    EXPECT_EQ (preloaded.size(), 86);
    for (auto& name : preloaded)
        EXPECT_TRUE (skin.getChildFile (name).existsAsFile()) << name;

    juce::int64 onDisk = 0;
    int pngs = 0;
    // The search is recursive and starts at the skin folder, so it also counts the reduced set in
    // its subfolder.
    for (const auto& entry : juce::RangedDirectoryIterator (skin, true, "*", juce::File::findFiles))
    {
        EXPECT_TRUE (entry.getFile().hasFileExtension ("png")) << entry.getFile().getFullPathName();
        onDisk += entry.getFileSize();
        ++pngs;
    }
    // The table has 16 listed files, 8 numbered buttons and 22 controls of 4 quarters, 112 in all,
    // which makes 224 for both sets.
    EXPECT_EQ (pngs, 2 * (int) expectedFiles().size()); // the two sets, nothing stray
    EXPECT_LE (onDisk, juce::int64 (40) << 20);
}

TEST (Skin, RenderersLoadedFromTheSkinShareDecodedPixels)
{
    FilmstripRenderer first, second;
    first.load (skin.getChildFile ("Filmstrips"));
    second.load (skin.getChildFile ("Filmstrips"));

    // Validity is asserted first because two null images would also have equal pixel data. The
    // comparisons below are of pointers: equal contents in separate buffers would fail.
    ASSERT_TRUE (first.speedQuarters[3].isValid());
    EXPECT_EQ (first.speedQuarters[3].getPixelData(), second.speedQuarters[3].getPixelData());
    EXPECT_EQ (first.sliderQuarters[2][0].getPixelData(), second.sliderQuarters[2][0].getPixelData());
    EXPECT_TRUE (first.toggleRightImage.isValid());
    EXPECT_TRUE (first.fxKnobQuarters[7][3].isValid());
    // the turntables carry their piece of background and are stored without alpha
    EXPECT_FALSE (first.timeQuarters[0].hasAlphaChannel());
}
