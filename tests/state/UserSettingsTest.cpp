/*
 * Exercises a key/value store kept in an XML file, working in a temporary folder on disk. Several
 * tests write with one UserSettings object and read with a second, so what comes back must have
 * gone through the file; others stay with one object to see what it holds in memory. Lookups take
 * the caller's default, and where a lost entry has to show, that default differs from the stored
 * value. Folder lookups also depend on what exists on disk at that moment, so a folder expected
 * back as stored is created first.
 */
#include "state/UserSettings.h"

#include "FileSizeLimit.h"

#include <gtest/gtest.h>

namespace
{
struct UserSettingsFixture : public ::testing::Test
{
    UserSettingsFixture() { folder.createDirectory(); }
    ~UserSettingsFixture() override { folder.deleteRecursively(); }

    // The random suffix keeps test processes that run at the same time out of each other's
    // folders, which matters because the destructor deletes the whole tree.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("gramolux-settings-" + juce::String::toHexString (juce::Random().nextInt64()));
    // Members are initialised in the order they are declared, so this has to stay below folder.
    // Only the path is formed here; a test starts without a settings file.
    juce::File settingsFile = UserSettings::fileIn (folder);
};

// Both strings go in unescaped, so a value with a quote, an ampersand or an angle bracket would
// change the document around it.
juce::String valueEntry (const juce::String& name, const juce::String& value)
{
    return "<VALUE name=\"" + name + "\" val=\"" + value + "\"/>";
}
} // namespace

TEST_F (UserSettingsFixture, WhatIsSetComesBackInTheNextSession)
{
    const auto samples = folder.getChildFile ("Breaks");
    ASSERT_TRUE (samples.createDirectory());
    {
        // The block destroys this object before the next one is constructed, so the values read
        // below can only come from the file.
        UserSettings settings (settingsFile);
        EXPECT_TRUE (settings.setFolder (UserSettings::lastSampleFolderKey, samples).wasOk());
        EXPECT_TRUE (settings.setBool ("tooltipsShown", false).wasOk());
        EXPECT_TRUE (settings.setString ("note", "a <quoted> \"name\" & more").wasOk());
    }

    UserSettings next (settingsFile);
    EXPECT_EQ (next.getFolder (UserSettings::lastSampleFolderKey, {}), samples);
    // The default is the opposite of what was stored, so an entry that got lost would fail here.
    EXPECT_FALSE (next.getBool ("tooltipsShown", true));
    EXPECT_EQ (next.getString ("note"), "a <quoted> \"name\" & more");
    // unknown keys give the caller's default
    EXPECT_EQ (next.getFolder (UserSettings::lastPresetFolderKey, folder), folder);
    EXPECT_TRUE (next.getBool ("neverSet", true));
}

TEST_F (UserSettingsFixture, ADamagedFileGivesTheDefaultsAndIsReplacedByTheNextChange)
{
    // Has to exist: getFolder gives the nearest folder left for a missing one, so the last check
    // of the loop would get the parent instead.
    const auto kept = folder.getChildFile ("kept");
    ASSERT_TRUE (kept.createDirectory());
    const auto keptEntry = valueEntry (UserSettings::lastPresetFolderKey, kept.getFullPathName());
    // One character past the limit, the smallest length that has to be refused.
    const auto longValue = juce::String::repeatedString ("x", UserSettings::maxValueLength + 1);

    struct Case
    {
        const char* what;
        juce::MemoryBlock content;
    };
    auto text = [] (const juce::String& s) { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); };
    // juce::PropertiesFile's binary layout: magic, then a count it trusts (here two billion entries)
    juce::MemoryOutputStream binary;
    // writeInt puts out the low byte first, so reading the four letters as a little-endian number
    // makes them land in the file in their normal order.
    binary.writeInt (juce::ByteOrder::littleEndianInt ("PROP"));
    // Nothing follows the count: the content is 8 bytes long, and a reader that believed it would
    // look for entries that are not there.
    binary.writeInt (2'000'000'000);

    // Sizes are explicit because content may hold zero bytes: the 12 of "not text" is four escaped
    // bytes, seven letters and the literal's terminator. In "cut short" the four dropped
    // characters are the last letter of the path and the closing quote, slash and bracket, so the
    // file ends inside an attribute value.
    const Case cases[] = {
        { "empty", {} },
        { "not text", juce::MemoryBlock ("\xff\xfe\x00\x01garbage", 12) },
        { "cut short", text ("<?xml version=\"1.0\"?><PROPERTIES>" + keptEntry.dropLastCharacters (4)) },
        { "another root", text ("<PARAMETERS>" + keptEntry + "</PARAMETERS>") },
        { "entity bomb", text ("<!DOCTYPE p [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                               "<PROPERTIES><VALUE name=\"lastPresetFolder\" val=\"&b;&b;&b;\"/></PROPERTIES>") },
        { "binary with a lying count", binary.getMemoryBlock() },
        { "relative and empty paths", text ("<PROPERTIES>" + valueEntry (UserSettings::lastPresetFolderKey, "../etc") +
                                            valueEntry (UserSettings::lastSampleFolderKey, "") + "</PROPERTIES>") },
        { "a value far too long",
          text ("<PROPERTIES>" + valueEntry (UserSettings::lastPresetFolderKey, longValue) + "</PROPERTIES>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Written afresh for each case, since the previous round ended by saving a good file.
        ASSERT_TRUE (settingsFile.replaceWithData (c.content.getData(), c.content.getSize()));

        UserSettings settings (settingsFile);
        EXPECT_EQ (settings.getFolder (UserSettings::lastPresetFolderKey, folder), folder);
        EXPECT_EQ (settings.getFolder (UserSettings::lastSampleFolderKey, folder), folder);
        EXPECT_TRUE (settings.getBool ("tooltipsShown", true));

        EXPECT_TRUE (settings.setFolder (UserSettings::lastPresetFolderKey, kept).wasOk());
        // A second object reads the file anew, which shows that the change replaced the damaged
        // content on disk and not just the values in memory.
        EXPECT_EQ (UserSettings (settingsFile).getFolder (UserSettings::lastPresetFolderKey, {}), kept);
    }
}

TEST_F (UserSettingsFixture, AFileTooBigToBeOursIsNotRead)
{
    // a valid document with a useful entry, padded past the limit
    const auto kept = folder.getChildFile ("kept");
    ASSERT_TRUE (kept.createDirectory());
    // The spaces alone amount to maxFileBytes, so the tags and the entry around them push the file
    // over the limit. They stand between elements, where they leave the XML well formed.
    const auto padding = juce::String::repeatedString (" ", (int) UserSettings::maxFileBytes);
    ASSERT_TRUE (settingsFile.replaceWithText (
        "<PROPERTIES>" + valueEntry (UserSettings::lastPresetFolderKey, kept.getFullPathName()) + padding + "</PROPERTIES>"));

    // The remembered folder exists and the document parses, so size is the one reason left for
    // getting the default.
    EXPECT_EQ (UserSettings (settingsFile).getFolder (UserSettings::lastPresetFolderKey, folder), folder);
}

TEST_F (UserSettingsFixture, AFolderThatIsGoneFallsBackToTheNearestOneLeft)
{
    const auto project = folder.getChildFile ("Project");
    const auto takes = project.getChildFile ("Takes");
    ASSERT_TRUE (takes.createDirectory());
    UserSettings settings (settingsFile);
    settings.setFolder (UserSettings::lastSampleFolderKey, takes);
    // Never created, so getting it back at the end shows that the caller's default is returned
    // without a check that it exists.
    const auto fallback = folder.getChildFile ("fallback");

    struct Case
    {
        const char* what;
        std::function<void()> change;
        juce::File expected;
    };
    // The order matters, because each change adds to the one before: first Takes goes and Project
    // is the nearest left, then the test's whole folder goes and only the temporary directory
    // above it remains.
    const Case cases[] = {
        { "still there", [] {}, takes },
        { "its folder deleted", [&] { takes.deleteRecursively(); }, project },
        { "the whole tree deleted", [&] { folder.deleteRecursively(); }, folder.getParentDirectory() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.change();
        // The same object is asked each time, so the answer has to follow the disk at the time of
        // the call, not at the time of setFolder.
        EXPECT_EQ (settings.getFolder (UserSettings::lastSampleFolderKey, fallback), c.expected);
    }

    // a remembered file, or the bare root, is no folder to open in
    settings.setString (UserSettings::lastSampleFolderKey, "/");
    EXPECT_EQ (settings.getFolder (UserSettings::lastSampleFolderKey, fallback), fallback);
}

TEST_F (UserSettingsFixture, AFailedWriteNamesTheFileAndTheProcessStillRemembers)
{
    // the settings' folder cannot be made: a plain file stands in its place (this holds for root too)
    const auto blocker = folder.getChildFile ("not a folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    UserSettings settings (UserSettings::fileIn (blocker));

    const auto result = settings.setFolder (UserSettings::lastPresetFolderKey, folder);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (UserSettings::fileIn (blocker).getFullPathName()))
        << result.getErrorMessage();
    // The empty default cannot equal folder, so this value comes from memory although saving it
    // failed.
    EXPECT_EQ (settings.getFolder (UserSettings::lastPresetFolderKey, {}), folder);

    // a full disk leaves the old file whole
    UserSettings onDisk (settingsFile);
    ASSERT_TRUE (onDisk.setFolder (UserSettings::lastPresetFolderKey, folder).wasOk());
    const auto before = settingsFile.loadFileAsString();
    {
        // Ten bytes are far less than the 500-character note needs. The limit ends with the block,
        // before the file is read back.
        ScopedFileSizeLimit disk (10);
        ASSERT_TRUE (disk.isActive());
        EXPECT_TRUE (onDisk.setString ("note", juce::String::repeatedString ("y", 500)).failed());
    }
    EXPECT_EQ (settingsFile.loadFileAsString(), before);
}

TEST_F (UserSettingsFixture, EveryInstanceOfTheProcessSharesOneObjectPerFile)
{
    auto first = UserSettings::open (settingsFile);
    auto second = UserSettings::open (settingsFile);
    // Compares addresses, not contents: two objects on one file would each hold their own values
    // and could overwrite each other's changes.
    EXPECT_EQ (first.get(), second.get());

    first->setFolder (UserSettings::lastSampleFolderKey, folder);
    EXPECT_EQ (second->getFolder (UserSettings::lastSampleFolderKey, {}), folder);

    auto elsewhere = UserSettings::open (UserSettings::fileIn (folder.getChildFile ("other")));
    // Both handles are still held, so a differing address really means a second object for the
    // second path.
    EXPECT_NE (elsewhere.get(), first.get());
}
