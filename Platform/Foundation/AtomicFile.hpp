#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace foundation {

// Replaces the file at `path` with `contents` so that a reader, or the next
// process after a crash, sees either the old file or the new one whole, never
// a mix: the bytes go to a fresh temp file in the same folder, which is synced,
// given `mode`, renamed over `path`, and the folder synced. Throws NSError
// (domain "NSPOSIXErrorDomain", code errno) on failure, leaving the old file
// in place.
void writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
                         std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::owner_write);

// Test seam: called with the temp file's path after it has been written and
// synced, just before the rename. An exception thrown from it leaves the temp
// file behind and the rename undone, exactly as a crash at that point would.
// An empty function removes the seam.
void setAtomicWriteBeforeRenameHookForTesting(std::function<void(const std::filesystem::path& tempFile)> hook);

}  // namespace foundation
