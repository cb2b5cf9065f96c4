/*
 * Replaces a file by writing a temp file beside it and renaming that over the target. Failures
 * before the rename close and unlink the temp file, then surface as an NSError carrying errno;
 * only an exception from the test hook leaves it behind. The hook is the sole shared state and has
 * its own mutex.
 */
#include "Foundation/AtomicFile.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/Error.hpp"

namespace foundation {

namespace {

std::mutex hookMutex;
std::function<void(const std::filesystem::path&)> beforeRenameHook;

[[noreturn]] void throwPosix(int error, const std::string& what, const std::filesystem::path& path) {
    throw NSError("NSPOSIXErrorDomain", error, what + " " + path.string() + ": " + std::strerror(error));
}

void writeAll(int fd, std::string_view contents, const std::filesystem::path& path) {
    // A write may take only part of the bytes, so the loop drops what was written and continues;
    // EINTR just retries.
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwPosix(errno, "Cannot write", path);
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // The rename has happened either way; a folder that cannot be synced only
    // weakens durability against power loss, so it is not an error.
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
                         std::filesystem::perms mode) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // The temp file must share the target's folder, since rename cannot cross file systems.
    // mkostemp fills in the X's in place.
    std::string temp = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        throwPosix(errno, "Cannot create a temp file for", path);
    }
    try {
        writeAll(fd, contents, temp);
        // mkostemp creates the file for its owner only; fchmod applies the requested mode
        // regardless of the umask.
        if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
            throwPosix(errno, "Cannot set the mode of", temp);
        }
        if (::fsync(fd) != 0) {
            throwPosix(errno, "Cannot sync", temp);
        }
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        // Saved first because unlink may overwrite errno.
        const int error = errno;
        ::unlink(temp.c_str());
        throwPosix(error, "Cannot close", temp);
    }

    std::function<void(const std::filesystem::path&)> hook;
    {
        std::lock_guard lock(hookMutex);
        // Copied under the lock and called outside it, so a hook can itself replace the hook
        // without deadlock.
        hook = beforeRenameHook;
    }
    if (hook) {
        hook(temp);
    }

    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throwPosix(error, "Cannot replace", path);
    }
    syncFolder(folder);
}

void setAtomicWriteBeforeRenameHookForTesting(std::function<void(const std::filesystem::path&)> hook) {
    std::lock_guard lock(hookMutex);
    beforeRenameHook = std::move(hook);
}

}  // namespace foundation
