#pragma once

#include <juce_core/juce_core.h>

// Writes a file whole or not at all: presets, the renderer's audio, states and
// logs all go through here.
//
// The bytes go to a temporary file beside the target, under a short hidden name
// (so it fits wherever the target's own name fits). Every write is checked and
// a short write is retried until the system gives its real error (a full disk
// fills a write halfway without one). commit() flushes the file to the disk,
// checks its size and only then renames it over the target in one step. On any
// failure the target stays as it was, the temporary goes, and the result names
// the target and the reason.
//
// A target that is a device (/dev/null) cannot be replaced by a file: it is
// written in place, still checked. A symbolic link is followed: the file it
// points to is replaced and the link stays. Not thread-safe; one stream per thread.
class WholeFileOutputStream : public juce::OutputStream
{
public:
    explicit WholeFileOutputStream (const juce::File& target);
    ~WholeFileOutputStream() override; // without a successful commit() the target stays as it was

    // The first failure, if any: opening, a write, a seek.
    juce::Result getStatus() const { return status; }
    bool failed() const { return status.failed(); }

    // Flushes and syncs the file, then puts it in place of the target. Call
    // once, after the last write; later writes fail.
    juce::Result commit();

    // the file the bytes end up in (a link's target, not the link)
    const juce::File& getTarget() const noexcept { return target; }

    void flush() override; // writes the buffer out; failures show in getStatus()
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    bool write (const void* data, size_t numBytes) override;

private:
    bool writeBuffer();
    bool writeAll (const char* data, size_t numBytes);
    void fail (const juce::String& reason);
    void failWithErrno (int error);
    void discardTemporary();

    // writes are gathered to this size: the renderer's blocks are a few kilobytes each
    static constexpr size_t bufferSize = 64 * 1024;

    juce::File target;
    juce::String temporaryPath; // empty when writing in place
    int descriptor = -1;
    bool committed = false;
    juce::Result status = juce::Result::ok();
    juce::HeapBlock<char> buffer;
    size_t bytesInBuffer = 0;
    juce::int64 position = 0; // where the next byte goes
    juce::int64 end = 0;      // one past the last byte written

    JUCE_DECLARE_NON_COPYABLE (WholeFileOutputStream)
};

// The whole of data as the target's new content, or the target unchanged and the reason.
juce::Result writeWholeFile (const juce::File& target, const void* data, size_t numBytes);

// Lends a stream to one that deletes the stream it is given (JUCE's audio
// format writers), so that the file can be committed after the writer's last
// word: its destructor writes the final header.
class BorrowedOutputStream : public juce::OutputStream
{
public:
    explicit BorrowedOutputStream (juce::OutputStream& s) : stream (s) {}
    void flush() override { stream.flush(); }
    bool setPosition (juce::int64 newPosition) override { return stream.setPosition (newPosition); }
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return stream.write (data, numBytes); }

private:
    juce::OutputStream& stream;
};
