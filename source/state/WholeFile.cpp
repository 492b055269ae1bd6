#include "state/WholeFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The temporary's name: hidden, the start of the target's name so a leftover
// can be recognised, and a random tag. At most 16 characters are kept, so the
// name stays far below any file system's limit whatever the target's length.
constexpr int keptNameCharacters = 16;
constexpr int temporaryNameAttempts = 32;

juce::String temporaryNameFor (const juce::File& target, juce::Random& random)
{
    return "." + target.getFileName().substring (0, keptNameCharacters) + "-" +
           juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8) + ".tmp";
}

juce::String describeError (int error)
{
    if (error == ENAMETOOLONG)
        return "the name is too long for the file system";
    // std::generic_category is thread-safe where strerror is not: renderer jobs write in parallel
    return juce::String (std::generic_category().message (error));
}

// Makes the rename itself durable; a failure here loses nothing already written.
void syncFolder (const juce::File& folder)
{
    const int handle = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0)
    {
        ::fsync (handle);
        ::close (handle);
    }
}
} // namespace

WholeFileOutputStream::WholeFileOutputStream (const juce::File& requested) : target (requested), buffer (bufferSize)
{
    struct stat info
    {
    };
    if (::lstat (requested.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode))
        if (char* real = ::realpath (requested.getFullPathName().toRawUTF8(), nullptr))
        {
            target = juce::File (juce::String::fromUTF8 (real));
            std::free (real);
        }

    const auto path = target.getFullPathName();
    const bool exists = ::stat (path.toRawUTF8(), &info) == 0;
    if (exists && S_ISDIR (info.st_mode))
    {
        fail ("it is a folder");
        return;
    }
    if (exists && ! S_ISREG (info.st_mode))
    {
        descriptor = ::open (path.toRawUTF8(), O_WRONLY | O_CLOEXEC);
        if (descriptor < 0)
            failWithErrno (errno);
        return;
    }

    // a name the file system cannot hold is refused before anything is written
    const auto folder = target.getParentDirectory();
    const long nameLimit = ::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    if (nameLimit > 0 && target.getFileName().getNumBytesAsUTF8() > (size_t) nameLimit)
    {
        failWithErrno (ENAMETOOLONG);
        return;
    }

    juce::Random random;
    int openError = 0;
    for (int attempt = 0; attempt < temporaryNameAttempts && descriptor < 0; ++attempt)
    {
        temporaryPath = folder.getChildFile (temporaryNameFor (target, random)).getFullPathName();
        // 0666 less the user's umask, as any new file gets
        descriptor = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        openError = errno;
        if (descriptor < 0 && openError != EEXIST)
            break;
    }
    if (descriptor < 0)
    {
        temporaryPath = {};
        failWithErrno (openError);
        return;
    }
    // a replaced file keeps its permissions (best effort: another owner's file may refuse)
    if (exists)
        ::fchmod (descriptor, info.st_mode & 07777);
}

WholeFileOutputStream::~WholeFileOutputStream()
{
    if (descriptor >= 0)
        ::close (descriptor);
    discardTemporary();
}

void WholeFileOutputStream::fail (const juce::String& reason)
{
    if (status.wasOk())
        status = juce::Result::fail ("cannot write " + target.getFullPathName() + ": " + reason);
}

void WholeFileOutputStream::failWithErrno (int error)
{
    fail (describeError (error));
}

void WholeFileOutputStream::discardTemporary()
{
    if (temporaryPath.isNotEmpty())
        ::unlink (temporaryPath.toRawUTF8());
    temporaryPath = {};
}

bool WholeFileOutputStream::writeAll (const char* data, size_t numBytes)
{
    // a full disk may take part of a write and report no error; the next write gives the reason
    while (numBytes > 0)
    {
        const auto written = ::write (descriptor, data, numBytes);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            failWithErrno (errno);
            return false;
        }
        if (written == 0)
        {
            failWithErrno (ENOSPC);
            return false;
        }
        data += written;
        numBytes -= (size_t) written;
    }
    return true;
}

bool WholeFileOutputStream::writeBuffer()
{
    if (bytesInBuffer == 0)
        return status.wasOk();
    const auto count = std::exchange (bytesInBuffer, (size_t) 0);
    return status.wasOk() && writeAll (buffer, count);
}

bool WholeFileOutputStream::write (const void* data, size_t numBytes)
{
    if (committed || descriptor < 0 || status.failed())
        return false;

    if (bytesInBuffer + numBytes > bufferSize && ! writeBuffer())
        return false;
    if (numBytes >= bufferSize)
    {
        // bytes in order: the buffer is empty here
        if (! writeBuffer() || ! writeAll (static_cast<const char*> (data), numBytes))
            return false;
    }
    else if (numBytes > 0)
    {
        std::memcpy (buffer + bytesInBuffer, data, numBytes);
        bytesInBuffer += numBytes;
    }
    position += (juce::int64) numBytes;
    end = std::max (end, position);
    return true;
}

void WholeFileOutputStream::flush()
{
    if (descriptor >= 0)
        writeBuffer();
}

bool WholeFileOutputStream::setPosition (juce::int64 newPosition)
{
    if (committed || descriptor < 0 || ! writeBuffer())
        return false;
    if (::lseek (descriptor, (off_t) newPosition, SEEK_SET) != (off_t) newPosition)
    {
        failWithErrno (errno);
        return false;
    }
    position = newPosition;
    return true;
}

juce::Result WholeFileOutputStream::commit()
{
    if (committed)
        return juce::Result::fail ("cannot write " + target.getFullPathName() + ": already finished");
    committed = true;
    if (descriptor < 0)
    {
        fail ("not open");
        return status;
    }

    writeBuffer();
    const bool replacing = temporaryPath.isNotEmpty();
    if (replacing && status.wasOk())
    {
        if (::fsync (descriptor) != 0)
            failWithErrno (errno);
        struct stat info
        {
        };
        if (status.wasOk() && (::fstat (descriptor, &info) != 0 || (juce::int64) info.st_size != end))
            fail ("the disk took " + juce::String ((juce::int64) info.st_size) + " of " + juce::String (end) + " bytes");
    }
    // a network file system may report a failed write only here
    if (::close (descriptor) != 0 && status.wasOk())
        failWithErrno (errno);
    descriptor = -1;

    if (replacing && status.wasOk())
    {
        if (::rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            failWithErrno (errno);
        else
        {
            temporaryPath = {};
            syncFolder (target.getParentDirectory());
        }
    }
    discardTemporary();
    return status;
}

juce::Result writeWholeFile (const juce::File& target, const void* data, size_t numBytes)
{
    WholeFileOutputStream stream (target);
    if (numBytes > 0)
        stream.write (data, numBytes);
    return stream.commit();
}
