#include <gtest/gtest.h>

#include <QLocale>

#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumar-ui/lumar_bundle.hpp"
#include "lumar-ui/lumar_typography.hpp"

namespace lumar::ui::lumar_bundle_test {
namespace {
namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    path_ = fs::temp_directory_path() / ("lumar-bundle-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

void writeFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(LumarBundleLookup, TakesTheFirstCandidateThatHoldsTheBundle) {
  TempFolder first, second, third;
  fs::create_directories(second.path() / "LumarNative_LumarUI.bundle");
  fs::create_directories(third.path() / "LumarNative_LumarUI.bundle");
  // A plain file of the bundle's name is not a bundle.
  writeFile(first.path() / "LumarNative_LumarUI.bundle", "x");
  const std::vector<fs::path> candidates{first.path() / "missing", first.path(), second.path(), third.path()};
  EXPECT_EQ(findBundle(candidates), second.path() / "LumarNative_LumarUI.bundle");
  EXPECT_EQ(locateBundleOrDie(candidates), second.path() / "LumarNative_LumarUI.bundle");
  EXPECT_EQ(findBundle({first.path()}), std::nullopt);
}

TEST(LumarBundleLookupDeathTest, NoBundleAnywhereStopsTheProcess) {
  TempFolder empty;
  EXPECT_DEATH(locateBundleOrDie({empty.path(), empty.path() / "nothing"}), "unable to find bundle named LumarNative_LumarUI");
}

TEST(LumarBundleLookup, DefaultCandidatesInOrder) {
  const fs::path exeFolder = fs::read_symlink("/proc/self/exe").parent_path();
  const std::vector<fs::path> candidates = defaultBundleCandidates();
  ASSERT_EQ(candidates.size(), 3u);
  EXPECT_EQ(candidates[0].parent_path(), exeFolder.parent_path() / "share");
  // The kit is linked statically: its code lives in the executable.
  EXPECT_EQ(candidates[1], fs::canonical(exeFolder));
  EXPECT_EQ(candidates[2], exeFolder);
}

TEST(LumarBundle, ResourcesImagesAndTexts) {
  TempFolder folder;
  const LumarBundle bundle(folder.path());
  writeFile(folder.path() / "fonts" / "NunitoSans-Regular.ttf", "font");
  EXPECT_EQ(bundle.resourcePath("fonts", "NunitoSans-Regular", "ttf"), folder.path() / "fonts" / "NunitoSans-Regular.ttf");
  EXPECT_EQ(bundle.resourcePath("fonts", "NunitoSans-Medium", "ttf"), std::nullopt);
  EXPECT_EQ(bundle.resourcePath("", "NunitoSans-Regular", "ttf"), std::nullopt);
  EXPECT_EQ(bundle.iconsDirectory(), folder.path() / "icons");
  EXPECT_EQ(kitImageUrl("lumar_ic_x"), QUrl("image://icon/lumar_ic_x"));

  writeFile(folder.path() / "strings" / "de.json", R"({"Loading": "Wird geladen", "Back": 3})");
  writeFile(folder.path() / "strings" / "fr.json", "not json");
  const QLocale german(QLocale::German, QLocale::Germany);
  EXPECT_EQ(bundle.localizedString("Loading", german), "Wird geladen");
  EXPECT_EQ(bundle.localizedString("Back", german), "Back");
  EXPECT_EQ(bundle.localizedString("Email", german), "Email");
  EXPECT_EQ(bundle.localizedString("Loading", QLocale(QLocale::French)), "Loading");
  EXPECT_EQ(bundle.localizedString("Loading", QLocale(QLocale::English)), "Loading");
}

// Notes the files it is given; refuses the Bold face (as the font database refuses a face it
// already has).
class RecordingRegistrar final : public platform::IFontRegistrar {
 public:
  int addApplicationFont(const QString& path) override {
    std::lock_guard lock(mutex_);
    files_.push_back(fs::path(path.toStdString()).filename().string());
    return path.endsWith("-Bold.ttf") ? -1 : static_cast<int>(files_.size());
  }
  std::vector<std::string> files() const {
    std::lock_guard lock(mutex_);
    return files_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> files_;
};

// Makes typographies on eight threads at once, then exits 0 when the registrar saw each face
// of the bundle in `folder` once, in order.
[[noreturn]] void registerFromEightThreadsAndExit(const fs::path& folder) {
  setBundleCandidatesForProcess({folder});
  RecordingRegistrar registrar;
  setFontRegistrarForProcess(&registrar);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([] { LumarTypography typography; });
  for (auto& thread : threads) thread.join();
  LumarTypography again;
  const std::vector<std::string> expected{"NunitoSans-Regular.ttf", "NunitoSans-SemiBold.ttf", "NunitoSans-Bold.ttf",
                                          "NunitoSans-ExtraBold.ttf", "NunitoSans-Black.ttf"};
  std::_Exit(registrar.files() == expected ? 0 : 1);
}

// The process-wide registration runs in a child process of its own (the death-test machinery
// re-runs this test alone), so that it is that process's first.
TEST(LumarFontRegistrationDeathTest, EightThreadsRegisterEachFaceOnceInOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempFolder folder;
  const fs::path bundle = folder.path() / "LumarNative_LumarUI.bundle";
  for (const char* face : {"Black", "ExtraBold", "Bold", "SemiBold", "Regular"}) {
    writeFile(bundle / "fonts" / ("NunitoSans-" + std::string(face) + ".ttf"), "font");
  }
  // Not one of the kit's faces, and not in the fonts folder: never registered.
  writeFile(bundle / "fonts" / "NunitoSans-Light.ttf", "font");
  writeFile(bundle / "NunitoSans-Medium.ttf", "font");
  EXPECT_EXIT(registerFromEightThreadsAndExit(folder.path()),
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lumar::ui::lumar_bundle_test
