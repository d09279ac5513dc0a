#pragma once
// Replacing a file so that a crash leaves either the old or the new contents, never a mix:
// write a temporary file beside it, fsync, rename over the target, fsync the directory.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string_view>

namespace platform {

// Throws IoError naming the step that failed; the temporary file is removed on every failure.
// `beforeRename` runs after the temporary file is complete (tests use it to stop there).
void writeFileAtomically(const std::filesystem::path& target, std::string_view contents, mode_t mode = 0600,
                         const std::function<void()>& beforeRename = {});

}  // namespace platform
