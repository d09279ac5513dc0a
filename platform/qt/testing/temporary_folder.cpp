#include "platform/qt/testing/temporary_folder.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

namespace platform::uitest {
namespace {

// The folders made, by variable; removed when the program's statics go, which is after every
// object made later (the settings' own owners among them) has gone.
class OwnedFolders {
 public:
  ~OwnedFolders() {
    if (::getpid() != owner_) return;
    for (const auto& [variable, folder] : folders_) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }

  void use(const std::string& variable, const std::string& prefix) {
    const std::lock_guard lock(mutex_);
    if (folders_.count(variable) != 0) return;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folders_.emplace(variable, pattern);
    ::setenv(variable.c_str(), pattern.c_str(), 1);
  }

 private:
  const pid_t owner_ = ::getpid();
  std::mutex mutex_;
  std::map<std::string, std::filesystem::path> folders_;
};

OwnedFolders& ownedFolders() {
  static OwnedFolders folders;
  return folders;
}

}  // namespace

bool useTemporaryFolderFor(const char* variable, const std::string& prefix) {
  ownedFolders().use(variable, prefix);
  return true;
}

}  // namespace platform::uitest
