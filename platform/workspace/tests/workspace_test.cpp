// The workspace over GIO, in a private desktop (its own data and config folders with one
// desktop entry claiming a scheme), and the fake that the views' tests use.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/workspace/workspace.hpp"

namespace platform::workspace_test {
namespace {

namespace fs = std::filesystem;

// GIO reads the folders once per process: set them before its first use.
const fs::path kDesktop = [] {
  // A writable array, not a string literal, because mkdtemp replaces the trailing X characters in
  // place and the path is then read back from it.
  char folder[] = "/tmp/vorla-workspace-tests-XXXXXX";
  const fs::path root = mkdtemp(folder) != nullptr ? fs::path(folder) : fs::temp_directory_path();
  fs::create_directories(root / "data/applications");
  fs::create_directories(root / "config");
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before GIO
  // can read the entry.
  std::ofstream(root / "data/applications/vorla-test-mail.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test Mail\nExec=/bin/true %u\n"
         "MimeType=x-scheme-handler/x-vorla-test;\n";
  std::ofstream(root / "config/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/x-vorla-test=vorla-test-mail.desktop\n";
  // The HOME variables point at the folders just filled, while both DIRS variables name a "none"
  // folder that is not created here, so applications installed on the machine cannot influence the
  // answers. The final 1 overwrites values inherited from the environment.
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_DATA_DIRS", (root / "none").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (root / "none").c_str(), 1);
  return root;
}();

// The expected name comes from the Name key of the desktop entry and the id from its file name.
// The empty scheme is turned away by defaultHandler itself before GIO is asked.
TEST(GioWorkspace, FindsTheClaimedSchemesHandlerAndNoneForOthers) {
  GioWorkspace workspace;
  const auto handler = workspace.defaultHandler("x-vorla-test");
  ASSERT_TRUE(handler.has_value());
  EXPECT_EQ(*handler, (WorkspaceApplication{"vorla-test-mail.desktop", "Test Mail"}));
  EXPECT_EQ(workspace.defaultHandler("x-vorla-unclaimed"), std::nullopt);
  EXPECT_EQ(workspace.defaultHandler(""), std::nullopt);
}

// The entry's Exec is /bin/true, so a successful launch starts a process that ends at once and
// shows nothing.
TEST(GioWorkspace, OpensAndLaunchesOnlyWhatAnApplicationHandles) {
  GioWorkspace workspace;
  EXPECT_TRUE(workspace.openUrl("x-vorla-test:hello"));
  EXPECT_TRUE(workspace.openUrl("X-Vorla-Test:hello"));  // schemes ignore case
  EXPECT_FALSE(workspace.openUrl("x-vorla-unclaimed:hello"));
  EXPECT_FALSE(workspace.openUrl("no scheme here"));
  EXPECT_TRUE(workspace.launch("vorla-test-mail.desktop"));
  EXPECT_FALSE(workspace.launch("vorla-missing.desktop"));
}

TEST(FakeWorkspace, OpensOnlyHandledSchemesAndRecordsWhatItDid) {
  FakeWorkspace workspace;
  EXPECT_FALSE(workspace.openUrl("mailto:a@b.example"));
  workspace.handlers["mailto"] = {"mail.desktop", "Mail"};
  EXPECT_TRUE(workspace.openUrl("MAILTO:a@b.example"));
  // The handler is looked up by the lower-cased scheme, but the URL is recorded as it was passed
  // in.
  EXPECT_EQ(workspace.opened, std::vector<std::string>{"MAILTO:a@b.example"});
  // A launch made to fail is still recorded, so a view's test can check what was attempted.
  workspace.launchSucceeds = false;
  EXPECT_FALSE(workspace.launch("mail.desktop"));
  EXPECT_EQ(workspace.launched, std::vector<std::string>{"mail.desktop"});
}

// The empty results cover a colon in first place, a leading digit, a missing colon and a character
// outside the scheme alphabet.
TEST(UrlScheme, IsTheLowerCasedSchemeOfAnAbsoluteUrl) {
  const std::pair<const char*, const char*> rows[] = {
      {"mailto:x@y", "mailto"}, {"HTTPS://a", "https"}, {"a+b.c-d:x", "a+b.c-d"},
      {":x", ""},               {"1abc:x", ""},         {"no colon", ""},
      {"with space:x", ""},
  };
  for (const auto& [url, scheme] : rows) EXPECT_EQ(urlScheme(url), scheme) << url;
}

}  // namespace
}  // namespace platform::workspace_test
