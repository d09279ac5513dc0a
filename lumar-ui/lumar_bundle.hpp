#pragma once
// The kit's resource bundle, "LumarNative_LumarUI.bundle": a folder holding the kit's fonts
// ("fonts/NunitoSans-<Face>.ttf"), images ("icons/lumar_<icon name>.svg") and string tables
// ("strings/<locale>.json", English text to translation). Located once per process; every
// kit component that loads a font, an image or a text shares it.

#include <QLocale>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumar::ui {

inline constexpr std::string_view kLumarBundleName = "LumarNative_LumarUI.bundle";
inline constexpr std::string_view kMissingBundleMessage = "unable to find bundle named LumarNative_LumarUI";

class LumarBundle {
 public:
  explicit LumarBundle(std::filesystem::path directory);

  const std::filesystem::path& directory() const { return directory_; }

  // The file "<folder>/<name>.<extension>" of the bundle, or nothing when it is not there.
  std::optional<std::filesystem::path> resourcePath(std::string_view folder, std::string_view name,
                                                    std::string_view extension) const;

  // The folder of the bundle's images.
  std::filesystem::path iconsDirectory() const { return directory_ / "icons"; }

  // `english` in the string table of `locale` (its UI languages in order), or `english`
  // itself when no table translates it. An unreadable table counts as absent.
  QString localizedString(const QString& english, const QLocale& locale = QLocale()) const;

  using Table = std::map<QString, QString>;

 private:
  const Table* table(const QString& localeName) const;

  std::filesystem::path directory_;
  mutable std::mutex tablesMutex_;
  mutable std::map<QString, std::unique_ptr<const Table>> tables_;
};

// Where the bundle is looked for, in order: <prefix>/share/<application name> (the prefix is
// the parent of the executable's folder), the folder of the binary that holds the kit's code,
// the executable's folder.
std::vector<std::filesystem::path> defaultBundleCandidates();

// The first candidate folder that holds the bundle, as the bundle's own path.
std::optional<std::filesystem::path> findBundle(const std::vector<std::filesystem::path>& candidates);

// The bundle in the first candidate that holds it; when none does, logs and stops the process
// with kMissingBundleMessage.
std::filesystem::path locateBundleOrDie(const std::vector<std::filesystem::path>& candidates);

// The image provider id under which QML reaches the bundle's images (the platform's template
// icon provider over iconsDirectory(), installed by the kit on every engine that has none).
inline constexpr const char* kIconProviderId = "icon";

// The source of the bundle's image `name`: "image://icon/<name>"; whether it exists is left to
// whoever loads it.
QUrl kitImageUrl(const QString& name);

// The process's bundle, located on first use (thread-safe) and kept for the process.
const LumarBundle& lumarBundle();

// Tests: the candidates the first lumarBundle() searches instead of the default ones. Has an
// effect only before that first use.
void setBundleCandidatesForProcess(std::vector<std::filesystem::path> candidates);

}  // namespace lumar::ui
