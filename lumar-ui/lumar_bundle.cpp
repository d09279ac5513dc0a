#include "lumar-ui/lumar_bundle.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "platform/core/app_paths.hpp"
#include "platform/log/system_log.hpp"

namespace lumar::ui {
namespace fs = std::filesystem;
namespace {

platform::ResourceFolderSearch& search() {
  static platform::ResourceFolderSearch search(reinterpret_cast<const void*>(&defaultBundleCandidates));
  return search;
}

LumarBundle::Table readTable(const fs::path& file) {
  LumarBundle::Table table;
  std::ifstream in(file, std::ios::binary);
  if (!in) return table;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) {
    platform::SystemLogger("LumarUI", "bundle").error("Unreadable string table " + file.filename().string());
    return table;
  }
  for (const auto& [key, value] : json.items()) {
    if (value.is_string()) table.emplace(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
  }
  return table;
}

}  // namespace

LumarBundle::LumarBundle(fs::path directory) : directory_(std::move(directory)) {}

std::optional<fs::path> LumarBundle::resourcePath(std::string_view folder, std::string_view name,
                                                  std::string_view extension) const {
  fs::path file = directory_ / std::string(folder) / (std::string(name) + "." + std::string(extension));
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  return file;
}

QUrl kitImageUrl(const QString& name) {
  QUrl url;
  url.setScheme(QStringLiteral("image"));
  url.setHost(QString::fromUtf8(kIconProviderId));
  url.setPath(QStringLiteral("/") + name);
  return url;
}

const LumarBundle::Table* LumarBundle::table(const QString& localeName) const {
  std::lock_guard lock(tablesMutex_);
  auto found = tables_.find(localeName);
  if (found == tables_.end()) {
    // Locale names come from QLocale: letters, digits, '-' and '_' only, never a path.
    const fs::path file = directory_ / "strings" / (localeName.toStdString() + ".json");
    found = tables_.emplace(localeName, std::make_unique<const Table>(readTable(file))).first;
  }
  return found->second.get();
}

QString LumarBundle::localizedString(const QString& english, const QLocale& locale) const {
  for (QString language : locale.uiLanguages()) {
    language.replace(u'-', u'_');
    const Table* strings = table(language);
    if (auto hit = strings->find(english); hit != strings->end()) return hit->second;
  }
  return english;
}

std::vector<fs::path> defaultBundleCandidates() {
  return platform::resourceFolderCandidates(reinterpret_cast<const void*>(&defaultBundleCandidates));
}

std::optional<fs::path> findBundle(const std::vector<fs::path>& candidates) {
  for (const fs::path& folder : candidates) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) continue;
    fs::path bundle = folder / std::string(kLumarBundleName);
    if (fs::is_directory(bundle, error)) return bundle;
  }
  return std::nullopt;
}

fs::path locateBundleOrDie(const std::vector<fs::path>& candidates) {
  if (auto bundle = findBundle(candidates)) return *bundle;
  const std::string message(kMissingBundleMessage);
  platform::SystemLogger("LumarUI", "bundle").fault(message);
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

const LumarBundle& lumarBundle() {
  static const LumarBundle bundle = [] {
    return LumarBundle(locateBundleOrDie(search().candidates()));
  }();
  return bundle;
}

void setBundleCandidatesForProcess(std::vector<fs::path> candidates) {
  search().setCandidates(std::move(candidates));
}

}  // namespace lumar::ui
