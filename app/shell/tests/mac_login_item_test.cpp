#include "app/shell/mac_login_item.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/log/system_log.hpp"

namespace vorla::app::mac_login_item_test {
namespace {
namespace fs = std::filesystem;

const char* const kApproval = "To change this, open your desktop’s settings and go to Startup Applications.";

class MacLoginItemTest : public ::testing::Test {
 protected:
  MacLoginItemTest()
      : folder_(fs::temp_directory_path() / ("login-item-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::create_directories(folder_);
  }
  ~MacLoginItemTest() override { fs::remove_all(folder_); }

  fs::path entry() const { return folder_ / "autostart" / "ai.vorlaapp.vorla.desktop"; }
  MacLoginItem make() { return MacLoginItem(std::make_unique<XdgAutostartLoginItem>(entry(), executable_)); }
  void writeEntry(const std::string& text) {
    fs::create_directories(entry().parent_path());
    std::ofstream(entry()) << text;
  }
  std::string read() const {
    std::ifstream file(entry());
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  fs::path folder_;
  fs::path executable_ = "/opt/my \"vorla\"/vorla$1";
};

TEST_F(MacLoginItemTest, SwitchingOnWritesAnEntryTheDesktopAccepts) {
  MacLoginItem item = make();
  item.setOn(true);
  EXPECT_TRUE(item.isOn());
  EXPECT_FALSE(item.hasProblem());
  EXPECT_NE(read().find("Exec=\"/opt/my \\\\\"vorla\\\\\"/vorla\\\\$1\"\n"), std::string::npos) << read();
  EXPECT_EQ((fs::status(entry()).permissions() & fs::perms::all), fs::perms(0644));
  for (const auto& file : fs::directory_iterator(entry().parent_path())) EXPECT_EQ(file.path(), entry()) << "no temporary left";
#ifdef DESKTOP_FILE_VALIDATE
  const std::string command = std::string(DESKTOP_FILE_VALIDATE) + " '" + entry().string() + "' 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  EXPECT_EQ(::pclose(pipe), 0) << output;
  EXPECT_EQ(output, "");
#endif
  item.setOn(false);
  EXPECT_FALSE(item.isOn());
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_FALSE(item.hasProblem());
}

TEST_F(MacLoginItemTest, TheStatusFollowsTheEntry) {
  const std::string ours = XdgAutostartLoginItem::entryText(executable_);
  struct Case {
    const char* name;
    std::optional<std::string> text;
    MacLoginItemStatus status;
  };
  const std::vector<Case> cases{
      {"none", std::nullopt, MacLoginItemStatus::notRegistered},
      {"ours", ours, MacLoginItemStatus::enabled},
      {"another program's", XdgAutostartLoginItem::entryText("/usr/bin/other"), MacLoginItemStatus::notRegistered},
      {"hidden", ours + "Hidden=true\n", MacLoginItemStatus::requiresApproval},
      {"switched off", ours + "X-GNOME-Autostart-enabled=false\n", MacLoginItemStatus::requiresApproval},
      {"in another group", ours + "[Desktop Action x]\nHidden=true\n", MacLoginItemStatus::enabled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(entry().parent_path());
    if (c.text) writeEntry(*c.text);
    EXPECT_EQ(XdgAutostartLoginItem(entry(), executable_).status(), c.status);
  }
  fs::remove_all(entry().parent_path());
  fs::create_directories(entry());  // a folder in the entry's place cannot be read as one
  EXPECT_EQ(XdgAutostartLoginItem(entry(), executable_).status(), MacLoginItemStatus::notFound);
}

TEST_F(MacLoginItemTest, TheDesktopsOwnSwitchNeedsItsSettings) {
  const std::string hidden = XdgAutostartLoginItem::entryText(executable_) + "Hidden=true\n";
  writeEntry(hidden);
  MacLoginItem item = make();
  item.refresh();
  EXPECT_FALSE(item.isOn());
  item.setOn(true);
  EXPECT_FALSE(item.isOn());
  EXPECT_EQ(item.problem(), QString::fromUtf8(kApproval));
  EXPECT_EQ(read(), hidden) << "the user's choice in the desktop stays";
  item.clearProblem();

  writeEntry(XdgAutostartLoginItem::entryText(executable_));  // approved in the desktop's settings
  item.refresh();
  EXPECT_TRUE(item.isOn());
}

TEST_F(MacLoginItemTest, AFailedChangeIsLoggedWithItsErrorNumber) {
  auto sink = std::make_shared<platform::CapturingLogSink>();
  platform::ScopedLogSink scoped(sink);
  MacLoginItem item = make();
  item.setOn(false);  // nothing to remove
  EXPECT_FALSE(item.isOn());
  EXPECT_FALSE(item.hasProblem()) << "off as wanted";

  std::ofstream(folder_ / "autostart") << "a file where the folder goes";
  item.setOn(true);
  EXPECT_FALSE(item.isOn());
  EXPECT_EQ(item.problem(), QString::fromUtf8(kApproval));
  const auto records = sink->records();
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0], (platform::LogRecord{"ai.vorlaapp.vorla.macos", "LoginItem", platform::LogLevel::error,
                                             "The login item could not be changed: " + std::to_string(ENOENT)}));
  EXPECT_EQ(records[1].message, "The login item could not be changed: " + std::to_string(ENOTDIR));
}

}  // namespace
}  // namespace vorla::app::mac_login_item_test
