/*
 * Checks that a file is either replaced completely or left as it was, both through writeWholeFile
 * and through WholeFileOutputStream, whose commit finishes the write. Failures are provoked for
 * real: a file size limit stands in for a full disk, and unusable paths and device files cover the
 * rest. After a failure the tests look at three things: the message names the target, the old
 * content is still there, and the folder holds no leftover. The limit is kept in an inner block so
 * that it is lifted before the results are examined.
 */
#include "state/WholeFile.h"

#include "FileSizeLimit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A fresh folder per test: ctest runs tests in parallel processes.
struct WholeFileFixture : public ::testing::Test
{
    WholeFileFixture() { folder.createDirectory(); }
    ~WholeFileFixture() override { folder.deleteRecursively(); }

    // what the folder holds, hidden files included: a leftover temporary shows here
    juce::StringArray namesInFolder() const
    {
        juce::StringArray names;
        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (file.getFileName());
        // The order in which a directory is listed is not defined, so the names are sorted before
        // they are compared with a fixed list.
        names.sort (false);
        return names;
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("gramolux-wholefile-" + juce::String::toHexString (juce::Random().nextInt64()));
};

// more than one buffer's worth, so it reaches the disk in several writes and a last flush
juce::MemoryBlock patternBytes (size_t size)
{
    juce::MemoryBlock block (size);
    // The letters run from a to w and start again at index 23. As 23 does not divide a power of
    // two, a block of such a size written twice or at the wrong offset would not match.
    for (size_t i = 0; i < size; ++i)
        static_cast<char*> (block.getData())[i] = (char) ('a' + i % 23);
    return block;
}
} // namespace

TEST_F (WholeFileFixture, AFullDiskLeavesTheOldFileWholeAndSaysWhichFile)
{
    const auto target = folder.getChildFile ("Club.grlx");
    const auto content = patternBytes (200'000);
    const juce::String old = "<PARAMETERS depth=\"3\"/>";

    // the disk takes nothing, one byte, part of the buffers, all but the last byte
    for (const rlim_t room : { (rlim_t) 0, (rlim_t) 1, (rlim_t) 4096, (rlim_t) 70'000, (rlim_t) content.getSize() - 1 })
    {
        SCOPED_TRACE ((int) room);
        // Restores the old content before each round and outside the limit, so a round does not
        // depend on how the one before it ended.
        ASSERT_TRUE (target.replaceWithText (old));
        // Declared outside the block so that it outlives the limit; the checks below then run with
        // normal file access.
        juce::Result result = juce::Result::ok();
        {
            ScopedFileSizeLimit disk (room);
            ASSERT_TRUE (disk.isActive());
            result = writeWholeFile (target, content.getData(), content.getSize());
        }
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (target.getFullPathName())) << result.getErrorMessage();
        EXPECT_EQ (target.loadFileAsString(), old);
        // The listing includes hidden files, so a temporary file left by the failed write would
        // appear as a second name.
        EXPECT_EQ (namesInFolder(), juce::StringArray ("Club.grlx"));
    }

    // exactly enough room: written whole
    {
        // A limit equal to the size is the boundary: 200,000 bytes pass, while the last round
        // above, with room for 199,999, had to fail.
        ScopedFileSizeLimit disk (content.getSize());
        EXPECT_TRUE (writeWholeFile (target, content.getData(), content.getSize()).wasOk());
    }
    juce::MemoryBlock back;
    ASSERT_TRUE (target.loadFileAsData (back));
    EXPECT_EQ (back, content);
    EXPECT_EQ (namesInFolder(), juce::StringArray ("Club.grlx"));
}

TEST_F (WholeFileFixture, ANewFileThatDoesNotFitIsNotLeftBehind)
{
    const auto target = folder.getChildFile ("new.wav");
    const auto content = patternBytes (100'000);
    juce::Result result = juce::Result::ok();
    {
        // Room for 99,990 of the 100,000 bytes, so most of the content fits and the failure comes
        // only near the end.
        ScopedFileSizeLimit disk (content.getSize() - 10);
        result = writeWholeFile (target, content.getData(), content.getSize());
    }
    EXPECT_TRUE (result.failed());
    // There was no old file to keep, so the folder must be empty: neither a partial target nor a
    // temporary may remain.
    EXPECT_TRUE (namesInFolder().isEmpty()) << namesInFolder().joinIntoString (", ");
}

TEST_F (WholeFileFixture, TargetsThatCannotTakeTheFileFailNamingIt)
{
    ASSERT_TRUE (folder.getChildFile ("a-file").replaceWithText ("x"));
    ASSERT_TRUE (folder.getChildFile ("a-folder").createDirectory());
    // The first two reasons are the system's own error texts. The last name shows that the limit
    // counts bytes, not characters: 126 two-byte letters and the five-byte extension make 257
    // bytes in only 131 characters.
    const struct
    {
        juce::File target;
        const char* reason;
    } cases[] = {
        { folder.getChildFile ("missing").getChildFile ("Club.grlx"), "No such file or directory" },
        { folder.getChildFile ("a-file").getChildFile ("Club.grlx"), "Not a directory" },
        { folder.getChildFile ("a-folder"), "it is a folder" },
        // 256 bytes: one more than the file system's limit for a name
        { folder.getChildFile (juce::String::repeatedString ("n", 251) + ".grlx"), "name is too long" },
        { folder.getChildFile (juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 126) + ".grlx"),
          "name is too long" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target.getFullPathName());
        const auto result = writeWholeFile (c.target, "data", 4);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.target.getFullPathName())) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << result.getErrorMessage();
    }
    EXPECT_EQ (folder.getChildFile ("a-file").loadFileAsString(), "x");
    // The failed attempts must not have created the missing folder or left anything beside the two
    // entries made above.
    EXPECT_EQ (namesInFolder(), juce::StringArray ("a-file", "a-folder"));
}

TEST_F (WholeFileFixture, NamesUpToTheFileSystemsLimitAreWritten)
{
    // 255 bytes in all; a temporary name with a suffix added would not fit beside it
    for (const auto& name : { juce::String::repeatedString ("n", 250) + ".grlx",
                              juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 125) + ".grlx" })
    {
        const auto target = folder.getChildFile (name);
        // length() counts characters, so a failure prints 255 for the first name and 130 for the
        // second, though both take 255 bytes: 250 + 5 and 125 x 2 + 5.
        EXPECT_TRUE (writeWholeFile (target, "data", 4).wasOk()) << name.length();
        EXPECT_EQ (target.loadFileAsString(), "data");
        EXPECT_TRUE (target.deleteFile());
    }
}

TEST_F (WholeFileFixture, ASeekBackOverBufferedBytesLandsInPlace)
{
    // how a WAV writer finishes: the data, then the header rewritten at the start
    const auto target = folder.getChildFile ("seek.bin");
    auto expected = patternBytes (150'000);
    {
        WholeFileOutputStream stream (target);
        stream.write ("HEAD", 4);
        // Starts at offset 4 because HEAD takes the place of the first four bytes; together they
        // make up the 150,000 bytes.
        stream.write (static_cast<const char*> (expected.getData()) + 4, expected.getSize() - 4);
        ASSERT_TRUE (stream.setPosition (0));
        stream.write ("RIFF", 4);
        // Goes back to the end, since after RIFF the position is 4 and the commit is meant to
        // happen with the stream behind its last byte.
        ASSERT_TRUE (stream.setPosition ((juce::int64) expected.getSize()));
        EXPECT_TRUE (stream.commit().wasOk());
        // A committed stream refuses further bytes, so nothing can reach the file after it has
        // been reported as written.
        EXPECT_FALSE (stream.write ("late", 4));
    }
    // Patched only now, because the stream was fed from this block. Had the first seek been
    // ignored, HEAD would still be at the start and RIFF would follow the data.
    expected.copyFrom ("RIFF", 0, 4);
    juce::MemoryBlock back;
    ASSERT_TRUE (target.loadFileAsData (back));
    EXPECT_EQ (back, expected);
}

TEST_F (WholeFileFixture, ALinkStaysALinkAndTheFileKeepsItsPermissions)
{
    const auto real = folder.getChildFile ("real.grlx");
    const auto link = folder.getChildFile ("link.grlx");
    ASSERT_TRUE (real.replaceWithText ("old"));
    // Set with chmod because the process's umask does not affect it, so the mode to be kept is
    // known exactly.
    ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0640), 0);
    ASSERT_TRUE (real.createSymbolicLink (link, true));

    ASSERT_TRUE (writeWholeFile (link, "new", 3).wasOk());
    // Putting a new file in place under the link's own name would replace the link and leave
    // real.grlx with its old text; this check and the next rule that out.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (real.loadFileAsString(), "new");
    struct stat info
    {
    };
    ASSERT_EQ (::stat (real.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits from st_mode and keeps the permissions along with the
    // set-id and sticky bits.
    EXPECT_EQ (info.st_mode & 07777, 0640u);
}

TEST (WholeFile, ADeviceIsWrittenInPlaceAndItsErrorsReported)
{
    EXPECT_TRUE (writeWholeFile (juce::File ("/dev/null"), "data", 4).wasOk());
    // On Linux /dev/full refuses writes with a "no space" error, which gives a full disk without
    // any size limit.
    const auto full = writeWholeFile (juce::File ("/dev/full"), "data", 4);
    EXPECT_TRUE (full.failed());
    EXPECT_TRUE (full.getErrorMessage().contains ("/dev/full")) << full.getErrorMessage();
    struct stat info
    {
    };
    ASSERT_EQ (::stat ("/dev/full", &info), 0);
    // Still a character device: replacing the path with a finished file, as for ordinary targets,
    // would have left a regular file here.
    EXPECT_TRUE (S_ISCHR (info.st_mode));
}
