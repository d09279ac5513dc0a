#pragma once
// Folders that only this user may enter, for short-lived copies of the user's files that other
// local users must neither read nor plant. A folder qualifies when lstat shows a real directory
// (a symbolic link never qualifies, whatever it points at), owned by the effective user, with
// mode 0700. Anything else is refused rather than repaired: a folder someone else made, or one
// whose permissions were widened, is not ours to trust.

#include <filesystem>

namespace platform {

// True when `path` exists and qualifies.
bool isPrivateDirectory(const std::filesystem::path& path);

// Makes sure `path` is a private folder: an existing one must qualify; a missing one is made
// with mode 0700 (its parent must exist). Throws IoError naming the path otherwise.
void ensurePrivateDirectory(const std::filesystem::path& path);

}  // namespace platform
