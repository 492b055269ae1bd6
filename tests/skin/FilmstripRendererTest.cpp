/*
 * Checks the drawing of knob and LED filmstrips, the search for the resources folder, and the
 * shared cache of skin images. The filmstrip tests build strips whose colours identify each frame,
 * draw one frame onto a plain canvas and read pixels back. The folder tests lay out a temporary
 * bundle and remove its folders one by one. The cache tests compare counts with a baseline taken
 * at their start, because the cache is shared by the whole process; image handles must go out of
 * scope before unused entries can be released.
 */
#include "skin/FilmstripRenderer.h"

#include <gtest/gtest.h>

namespace
{
// A colour that names a frame, so a drawn pixel says which frame it came from.
juce::Colour frameColour (int frame)
{
    // For frames 0 to 127 red runs from 1 to 128 and green from 200 down to 73, so neither leaves
    // the 8-bit range and no two frames match. Frame 40 gives (41, 160, 77). The blue of 77 also
    // keeps every frame distinct from the canvas colour.
    return juce::Colour ((juce::uint8) (frame + 1), (juce::uint8) (200 - frame), (juce::uint8) 77);
}

// Four quarter files of 32 columns, each column filled with its frame's colour.
FilmstripRenderer::Quarters makeQuarters (int columnWidth, int height)
{
    FilmstripRenderer::Quarters quarters;
    for (int q = 0; q < 4; ++q)
    {
        juce::Image strip (juce::Image::ARGB, columnWidth * 32, height, true);
        juce::Graphics g (strip);
        for (int c = 0; c < 32; ++c)
        {
            // Frames run on across the files: quarter 2, column 31 is frame 2 * 32 + 31 = 95.
            g.setColour (frameColour (q * 32 + c));
            g.fillRect (c * columnWidth, 0, columnWidth, height);
        }
        // Stores a handle to the same pixels, not a copy of them.
        quarters[(size_t) q] = strip;
    }
    return quarters;
}

const juce::Colour untouched { 0xff102030 };

juce::Image canvas()
{
    juce::Image image (juce::Image::ARGB, 80, 80, true);
    juce::Graphics (image).fillAll (untouched);
    return image;
}

// Draws one frame into a 40 x 30 area at (10, 10) and returns the pixel at its centre, 10 + 20 and
// 10 + 15. The inner scope ends the Graphics before the pixel is read. A result equal to the
// canvas colour means nothing was drawn there.
juce::Colour drawnAtCentre (const juce::Image* quarters, int frame)
{
    auto target = canvas();
    {
        juce::Graphics g (target);
        // a transparent current colour must not fade the strip
        g.setColour (juce::Colours::transparentBlack);
        FilmstripRenderer::drawQFilmstrip (g, quarters, frame, { 10.0f, 10.0f, 40.0f, 30.0f });
    }
    return target.getPixelAt (30, 25);
}
} // namespace

TEST (FilmstripRenderer, ProportionToFrameTruncatesAndClamps)
{
    // The proportion is multiplied by 128, cut to a whole number and held within 0 to 127. So
    // 0.0078 gives 0.998 and frame 0, 0.0079 gives 1.011 and frame 1, and 1.0 gives 128, which is
    // clamped to 127. The 63.9 case would become 64 if the result were rounded.
    const struct
    {
        double proportion;
        int frame;
    } cases[] = { { 1.0, 127 },     { 0.5, 64 }, { 0.0078, 0 }, { 0.0079, 1 },       { 0.0, 0 },
                  { 0.99999, 127 }, { -0.2, 0 }, { 1.7, 127 },  { 63.9 / 128.0, 63 } };
    for (auto& c : cases)
        EXPECT_EQ (filmstripFrameForProportion (c.proportion), c.frame) << c.proportion;
}

TEST (FilmstripRenderer, FrameSelectsQuarterFileAndColumn)
{
    const auto quarters = makeQuarters (6, 5);
    // The frames sit on both sides of each file boundary: 31 and 32, 63 and 64, 95 and 96.
    for (int frame : { 0, 1, 31, 32, 33, 63, 64, 95, 96, 126, 127 })
        EXPECT_EQ (drawnAtCentre (quarters.data(), frame), frameColour (frame)) << "frame " << frame;
}

TEST (FilmstripRenderer, MissingQuarterDrawsNothingForItsFrames)
{
    auto quarters = makeQuarters (6, 5);
    // A null image takes away frames 64 to 95 only; their neighbours 63 and 96 come from other
    // files and must still draw.
    quarters[2] = juce::Image();

    for (int frame : { 64, 80, 95 })
        EXPECT_EQ (drawnAtCentre (quarters.data(), frame), untouched) << "frame " << frame;
    for (int frame : { 63, 96, 0, 127 })
        EXPECT_EQ (drawnAtCentre (quarters.data(), frame), frameColour (frame)) << "frame " << frame;
}

TEST (FilmstripRenderer, FrameFillsExactlyItsRoundedArea)
{
    // frame width 100 stretched into 63 x 57: the clip keeps the other 31 frames out
    const auto quarters = makeQuarters (100, 40);
    auto target = canvas();
    {
        juce::Graphics g (target);
        // Frame 40 is column 8 of the second file. The position rounds to (5, 8), so the painted
        // pixels run from x 5 to 67 and from y 8 to 64.
        FilmstripRenderer::drawQFilmstrip (g, quarters.data(), 40, { 5.4f, 7.6f, 63.0f, 57.0f }); // clip 5, 8, 63 x 57
    }
    // edge pixels are filtered with their neighbours, the middle is the frame itself
    EXPECT_EQ (target.getPixelAt (36, 36), frameColour (40));
    // These four pixels are the outermost inside each edge, and the four after them lie one pixel
    // further out, so an area off by one on any side fails.
    EXPECT_NE (target.getPixelAt (5, 30), untouched);
    EXPECT_NE (target.getPixelAt (67, 30), untouched);
    EXPECT_NE (target.getPixelAt (30, 8), untouched);
    EXPECT_NE (target.getPixelAt (30, 64), untouched);
    EXPECT_EQ (target.getPixelAt (4, 30), untouched);
    EXPECT_EQ (target.getPixelAt (68, 30), untouched);
    EXPECT_EQ (target.getPixelAt (30, 7), untouched);
    EXPECT_EQ (target.getPixelAt (30, 65), untouched);
}

TEST (FilmstripRenderer, TwoFrameStripShowsLeftHalfOffRightHalfOn)
{
    juce::Image strip (juce::Image::ARGB, 20, 6, true);
    {
        juce::Graphics g (strip);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 10, 6);
        g.setColour (juce::Colours::green);
        g.fillRect (10, 0, 10, 6);
    }
    for (int frame : { 0, 1 })
    {
        auto target = canvas();
        {
            juce::Graphics g (target);
            // The area covers x 10 to 59. With frame 0 selected, the strip's other half would fall
            // at x 60 to 109 if it were not clipped, so the pixel at x 61 would turn green.
            FilmstripRenderer::drawLEDFilmstrip (g, strip, frame, { 10.0f, 10.0f, 50.0f, 20.0f });
        }
        EXPECT_EQ (target.getPixelAt (35, 20), frame == 0 ? juce::Colours::red : juce::Colours::green);
        EXPECT_EQ (target.getPixelAt (61, 20), untouched);
    }

    auto target = canvas();
    {
        juce::Graphics g (target);
        FilmstripRenderer::drawLEDFilmstrip (g, juce::Image(), 1, { 0.0f, 0.0f, 80.0f, 80.0f });
        // The temporary Quarters lives until the end of this statement, so the pointer from data()
        // stays valid during the call.
        FilmstripRenderer::drawQFilmstrip (g, FilmstripRenderer::Quarters().data(), 3, { 0.0f, 0.0f, 80.0f, 80.0f });
    }
    EXPECT_EQ (target.getPixelAt (40, 40), untouched);
}

TEST (FilmstripRenderer, CopyTakesImageHandlesButNotFramesOrAreas)
{
    FilmstripRenderer source;
    const auto quarters = makeQuarters (2, 2);
    source.speedQuarters = quarters;
    source.fxKnobQuarters[7] = quarters;
    source.sliderShadowQuarters[2] = quarters;
    source.buttonOnImage = quarters[1];
    source.staticShadowScrub = quarters[3];
    // Frame, area and switch state get values other than the defaults, so copying the whole object
    // by mistake would show in the checks below.
    source.turntableFrames[0] = 99;
    source.fxAreas[1] = { 1.0f, 2.0f, 3.0f, 4.0f };
    source.switchStates[1] = true;

    FilmstripRenderer copy;
    copy.copyImagesFrom (source);

    // Comparing pixel data pointers proves that both renderers share one image; equal colours
    // would not.
    EXPECT_EQ (copy.speedQuarters[2].getPixelData(), quarters[2].getPixelData()); // shared pixels, not a copy
    EXPECT_EQ (copy.fxKnobQuarters[7][0].getPixelData(), quarters[0].getPixelData());
    EXPECT_EQ (copy.sliderShadowQuarters[2][3].getPixelData(), quarters[3].getPixelData());
    EXPECT_EQ (copy.buttonOnImage.getPixelData(), quarters[1].getPixelData());
    EXPECT_EQ (copy.staticShadowScrub.getPixelData(), quarters[3].getPixelData());
    // The source never had this image, so the copy's slot stays null.
    EXPECT_TRUE (copy.timeQuarters[0].isNull());
    EXPECT_EQ (copy.turntableFrames[0], 0);
    EXPECT_TRUE (copy.fxAreas[1].isEmpty());
    EXPECT_FALSE (copy.switchStates[1]);
}

//==============================================================================
class ResourcesFolderTest : public ::testing::Test
{
protected:
    // Builds a temporary bundle with an empty file as its binary, since the lookup is given only
    // that file's path. Creating the innermost folder also creates its parents.
    void SetUp() override
    {
        root = juce::File::createTempFile ("bundle");
        binaryFolder = root.getChildFile ("Gramolux.vst3/Contents/x86_64-linux");
        ASSERT_TRUE (binaryFolder.createDirectory());
        binary = binaryFolder.getChildFile ("Gramolux.so");
        ASSERT_TRUE (binary.create());
    }
    // Runs even after a fatal failure in SetUp, so a half-built tree is removed as well.
    void TearDown() override { root.deleteRecursively(); }

    juce::File root, binaryFolder, binary;
};

TEST_F (ResourcesFolderTest, BundleResourcesWinOverSiblingResources)
{
    // The candidates are Contents/Resources and Contents/x86_64-linux/Resources. Both exist at
    // first, and deleting the winner each time walks down the order: bundle, sibling, then the
    // binary's own folder. The answer must therefore follow the disk on each call instead of being
    // remembered.
    const auto bundleResources = binaryFolder.getParentDirectory().getChildFile ("Resources");
    const auto sibling = binaryFolder.getChildFile ("Resources");
    ASSERT_TRUE (bundleResources.createDirectory());
    ASSERT_TRUE (sibling.createDirectory());
    EXPECT_EQ (getResourcesFolderForExecutable (binary), bundleResources);

    bundleResources.deleteRecursively();
    EXPECT_EQ (getResourcesFolderForExecutable (binary), sibling);

    sibling.deleteRecursively();
    EXPECT_EQ (getResourcesFolderForExecutable (binary), binaryFolder);
}

TEST_F (ResourcesFolderTest, AFileNamedResourcesIsNotAFolder)
{
    // Here create() makes plain files, so a check for mere existence would wrongly accept them.
    ASSERT_TRUE (binaryFolder.getParentDirectory().getChildFile ("Resources").create());
    ASSERT_TRUE (binaryFolder.getChildFile ("Resources").create());
    EXPECT_EQ (getResourcesFolderForExecutable (binary), binaryFolder);
}

//==============================================================================
TEST (SkinImages, DecodesOncePerProcessAndReleasesWhenUnused)
{
    // Only a unique name is returned, so the folder itself has to be created next.
    const auto folder = juce::File::createTempFile ("skin");
    ASSERT_TRUE (folder.createDirectory());
    const auto png = folder.getChildFile ("one.png");
    {
        juce::Image image (juce::Image::ARGB, 8, 4, true);
        // The stream closes at the end of this scope, which puts the complete PNG on disk before
        // anything loads it.
        juce::FileOutputStream out (png);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    SkinImages::releaseUnused(); // forget what earlier tests left unused
    // Taken after the release, so entries counted here are ones still held elsewhere and will not
    // vanish during the test by that route.
    const int before = SkinImages::numShared();

    {
        SkinImages::prefetch ({ png, folder.getChildFile ("missing.png") });
        EXPECT_EQ (SkinImages::numShared(), before + 1); // a missing file is not remembered

        const auto first = SkinImages::load (png);
        const auto second = SkinImages::load (png);
        ASSERT_TRUE (first.isValid());
        // Both loads must hand out the same pixels, not two decodings of one file.
        EXPECT_EQ (first.getPixelData(), second.getPixelData());
        EXPECT_TRUE (SkinImages::load (folder.getChildFile ("missing.png")).isNull());

        // The two handles above still refer to the image, so this release must leave its entry in
        // place.
        SkinImages::releaseUnused();
        EXPECT_EQ (SkinImages::numShared(), before + 1); // still held here
    }
    // The handles ended with the scope above, so the entry now counts as unused and the number
    // returns to the baseline.
    SkinImages::releaseUnused();
    EXPECT_EQ (SkinImages::numShared(), before);
    folder.deleteRecursively();
}

TEST (SkinImages, PixelsDecodedInTheBackgroundMatchTheFile)
{
    // a skinned editor test before this one in the same process may still hold
    // the window's images: only this test's own must be gone at the end
    SkinImages::releaseUnused();
    const int sharedBefore = SkinImages::numShared();
    const auto folder = juce::File::createTempFile ("skin");
    ASSERT_TRUE (folder.createDirectory());

    // an RGBA and an RGB strip, and a JPEG that only the full decoder reads
    juce::Image withAlpha (juce::Image::ARGB, 64, 3, true), opaque (juce::Image::RGB, 5, 40, true);
    // The alpha of 0x80 is 128 / 255 = 0.502, which lies within the 0.01 allowed around 0.5 below.
    juce::Graphics (withAlpha).fillAll (juce::Colour (0x80ff8000));
    juce::Graphics (opaque).fillAll (juce::Colour (0xff123456));
    const auto alphaFile = folder.getChildFile ("alpha.png"), opaqueFile = folder.getChildFile ("opaque.png");
    const auto jpegFile = folder.getChildFile ("photo.jpg");
    {
        // All three streams must close before the prefetch, or it could read files that are still
        // incomplete.
        juce::FileOutputStream a (alphaFile), o (opaqueFile), j (jpegFile);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (withAlpha, a));
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (opaque, o));
        ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (opaque, j));
    }

    SkinImages::prefetch ({ alphaFile, opaqueFile, jpegFile });
    {
        const auto a = SkinImages::load (alphaFile);
        const auto o = SkinImages::load (opaqueFile);
        const auto j = SkinImages::load (jpegFile);

        // size and format are there at once, whether or not the pixels are
        EXPECT_EQ (a.getBounds(), withAlpha.getBounds());
        EXPECT_EQ (a.getFormat(), juce::Image::ARGB);
        EXPECT_EQ (o.getBounds(), opaque.getBounds());
        EXPECT_EQ (o.getFormat(), juce::Image::RGB);
        // Only the size of the JPEG is compared, because its compression is lossy and need not
        // return exact colours.
        EXPECT_EQ (j.getBounds(), opaque.getBounds());

        // This is the last pixel of the 5 x 40 image, so the read must wait for the full decoding;
        // a blank or partly filled image would fail.
        EXPECT_EQ (o.getPixelAt (4, 39), juce::Colour (0xff123456));
        EXPECT_NEAR (a.getPixelAt (63, 2).getFloatAlpha(), 0.5f, 0.01f);
        EXPECT_NEAR (a.getPixelAt (63, 2).getRed(), 0xff, 6); // alpha is stored premultiplied

        // drawing from it and copying it see the decoded pixels
        juce::Image target (juce::Image::RGB, 10, 10, true);
        // The image is 5 pixels wide, so (2, 5) lies inside what is drawn onto the 10 x 10 target.
        juce::Graphics (target).drawImageAt (o, 0, 0);
        EXPECT_EQ (target.getPixelAt (2, 5), juce::Colour (0xff123456));
        EXPECT_EQ (o.createCopy().getPixelAt (0, 0), juce::Colour (0xff123456));
    }
    // Works only after the block above has dropped its three handles; while they lived, the
    // entries would be kept.
    SkinImages::releaseUnused();
    EXPECT_EQ (SkinImages::numShared(), sharedBefore);
    folder.deleteRecursively();
}
