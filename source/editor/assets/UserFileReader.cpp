/*
 * Reads a user-supplied file into memory under a size cap and reports what happened. Outside
 * Windows it stats the path and turns away folders, non-regular entries and oversized files before
 * opening. It then opens without blocking, checks the descriptor again, and requires the same
 * device, the same inode and a regular file, so an entry swapped between the checks is not read.
 * Both branches read one byte past the measured size to detect a file that changed while being
 * read. On Windows it relies on juce::File queries and a FileInputStream.
 */
#include "editor/assets/UserFileReader.h"

#if ! JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvui
{

#if ! JUCE_WINDOWS

namespace
{
// Closes the descriptor when it leaves scope. It cannot be copied, so each descriptor is closed
// once.
struct FileDescriptor
{
    explicit FileDescriptor (int d) : fd (d) {}
    ~FileDescriptor()
    {
        if (fd >= 0) ::close (fd);
    }
    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;
    int fd;
};

// stat follows links, so a link to a folder counts as a folder and a link to a FIFO counts as
// notRegular.
UserFileRead::Outcome classify (const struct stat& info)
{
    if (S_ISDIR (info.st_mode))
        return UserFileRead::Outcome::folder;

    return S_ISREG (info.st_mode) ? UserFileRead::Outcome::loaded : UserFileRead::Outcome::notRegular;
}
} // namespace

UserFileRead readUserFile (const juce::File& file, juce::int64 maxBytes)
{
    UserFileRead result;

    // A default File keeps the default outcome, absent.
    if (file == juce::File())
        return result;

    const auto fullPath = file.getFullPathName();
    const char* path = fullPath.toRawUTF8();
    struct stat before
    {};

    if (::stat (path, &before) != 0)
    {
        // A missing entry or a missing path component counts as absent. Any other error, such as a
        // permission refusal, counts as unreadable.
        result.outcome = errno == ENOENT || errno == ENOTDIR ? UserFileRead::Outcome::absent
                                                             : UserFileRead::Outcome::unreadable;
        return result;
    }

    result.size = (juce::int64) before.st_size;
    result.outcome = classify (before);

    if (result.outcome != UserFileRead::Outcome::loaded)
        return result;

    // The cap is checked before opening, so an oversized file is never read at all.
    if (result.size > maxBytes)
    {
        result.outcome = UserFileRead::Outcome::tooLarge;
        return result;
    }

    // Non-blocking, so that an entry swapped for a FIFO since the check above cannot
    // hang the open; the descriptor is checked again before anything is read.
    const FileDescriptor handle (::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened
    {};

    if (handle.fd < 0 || ::fstat (handle.fd, &opened) != 0)
    {
        result.outcome = UserFileRead::Outcome::unreadable;
        return result;
    }

    // A different file in the entry's place counts as unreadable when it is regular. Otherwise the
    // opened entry's own kind is reported.
    if (opened.st_dev != before.st_dev || opened.st_ino != before.st_ino || classify (opened) != UserFileRead::Outcome::loaded)
    {
        result.outcome = classify (opened) == UserFileRead::Outcome::loaded ? UserFileRead::Outcome::unreadable
                                                                            : classify (opened);
        return result;
    }

    // Measured again from the open descriptor, since the path could have changed between the two
    // calls.
    result.size = (juce::int64) opened.st_size;

    if (result.size > maxBytes)
    {
        result.outcome = UserFileRead::Outcome::tooLarge;
        return result;
    }

    // One byte more than the size allows tells a file that grew since it was measured.
    const auto capacity = (size_t) result.size + 1;
    result.bytes.setSize (capacity, false);
    size_t total = 0;

    // read may return fewer bytes than asked. An interrupted call is retried, 0 marks the end, and
    // any other error stops the loop.
    while (total < capacity)
    {
        const auto got = ::read (handle.fd, static_cast<char*> (result.bytes.getData()) + total, capacity - total);

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break;

        total += (size_t) got;
    }

    // Example: size 10 gives capacity 11. A file that grew to 12 yields 11 bytes and one that
    // shrank to 8 yields 8; both differ from 10 and count as unreadable.
    if (total != (size_t) result.size)
    {
        result.bytes.reset();
        result.outcome = UserFileRead::Outcome::unreadable;
        return result;
    }

    // Drops the spare byte, so bytes holds exactly the file.
    result.bytes.setSize (total);
    result.outcome = total == 0 ? UserFileRead::Outcome::empty : UserFileRead::Outcome::loaded;
    return result;
}

#else

UserFileRead readUserFile (const juce::File& file, juce::int64 maxBytes)
{
    UserFileRead result;

    // A default or nonexistent File keeps the outcome absent.
    if (file == juce::File() || ! file.exists())
        return result;

    if (file.isDirectory())
    {
        result.outcome = UserFileRead::Outcome::folder;
        return result;
    }

    result.size = file.getSize();

    if (result.size > maxBytes)
    {
        result.outcome = UserFileRead::Outcome::tooLarge;
        return result;
    }

    juce::FileInputStream in (file);

    if (! in.openedOk())
    {
        result.outcome = UserFileRead::Outcome::unreadable;
        return result;
    }

    // Asks for one byte past the reported size, so growth shows as a count mismatch, as in the
    // other branch.
    const auto got = in.readIntoMemoryBlock (result.bytes, (ssize_t) result.size + 1);

    if ((juce::int64) got != result.size)
    {
        result.bytes.reset();
        result.outcome = UserFileRead::Outcome::unreadable;
        return result;
    }

    result.outcome = got == 0 ? UserFileRead::Outcome::empty : UserFileRead::Outcome::loaded;
    return result;
}

#endif

} // namespace tarvui
