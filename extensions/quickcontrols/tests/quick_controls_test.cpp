/*
 * Checks the quick controls through their public functions: the links, the list of controls, and
 * the rewriting of a desktop entry. The entry is compared with its full expected text and, where
 * desktop-file-validate is available, also given to that tool. No test starts the application; an
 * intent's perform only returns the link it asks for.
 */
#include "extensions/quickcontrols/quick_controls.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vorla::ext::quick_controls_test {
namespace {

TEST(QuickControlsTest, TheSchemeAndTheLinks) {
  EXPECT_EQ(controlURLSchemeOf(platform::BundleInfo()), "vorla");
  // A value that is not text counts as missing, so the number 3 gives the default scheme.
  EXPECT_EQ(controlURLSchemeOf(platform::BundleInfo(platform::OrderedJson{{"VorlaURLScheme", 3}})), "vorla");
  EXPECT_EQ(controlURLSchemeOf(platform::BundleInfo(platform::OrderedJson{{"VorlaURLScheme", "VorlaDev"}})), "VorlaDev");
  EXPECT_EQ(controlURLSchemeOf(platform::BundleInfo(platform::OrderedJson{{"VorlaURLScheme", ""}})), "");
  EXPECT_EQ(controlURLOf("vorla", NewChatIntent::host), "vorla://new-chat");
  EXPECT_EQ(controlURLOf("VorlaDev", NewFamilyChatIntent::host), "VorlaDev://new-family-chat");
  // This test program has no bundle scheme: the default, one value per host.
  EXPECT_EQ(NewChatIntent::perform(), IntentResult{"vorla://new-chat"});
  EXPECT_EQ(NewFamilyChatIntent::perform(), IntentResult{"vorla://new-family-chat"});
  // Comparing addresses, not texts, shows that the second call returns the stored string instead
  // of making another.
  EXPECT_EQ(&controlURL("new-chat"), &controlURL("new-chat"));
  EXPECT_EQ(OpenVorlaIntent::perform(), IntentResult{}) << "the open control opens no link";
}

TEST(QuickControlsTest, TheBundleListsTheThreeControls) {
  const auto body = VorlaControlsBundle::body();
  ASSERT_EQ(body.size(), 3u);
  EXPECT_EQ(body[0].kind, "ai.vorlaapp.vorla.VorlaControls.open");
  EXPECT_EQ(body[0].intentTitle, "Open Vorla");
  EXPECT_FALSE(body[0].host);
  EXPECT_EQ(body[1].label, "New chat");
  EXPECT_EQ(body[1].intentTitle, "New Chat");
  EXPECT_EQ(body[1].image, "quib");
  EXPECT_EQ(body[2].description, "Open a new family chat.");
  EXPECT_EQ(body[2].intentTitle, "New Family Chat");
  EXPECT_EQ(body[2].host, "new-family-chat");
}

// The old action stands before MimeType and has a group of its own, so both its removal and the
// survival of a later key can be seen.
constexpr const char* kEntry =
    "[Desktop Entry]\nType=Application\nName=Vorla\nExec=\"/opt/vorla/vorla\" %U\nActions=old;\n"
    "MimeType=x-scheme-handler/vorla;\n\n[Desktop Action old]\nName=Old\nExec=/bin/true\n";

TEST(QuickControlsTest, TheChatControlsBecomeTheEntrysActions) {
  // The entry's own Exec keeps its old path: the program given here goes into the action groups
  // alone.
  const std::string entry = withControlActions(kEntry, "/opt/my vorla/vorla", "VorlaDev");
  EXPECT_EQ(entry,
            "[Desktop Entry]\nType=Application\nName=Vorla\nExec=\"/opt/vorla/vorla\" %U\n"
            "MimeType=x-scheme-handler/vorla;\nActions=new-chat;new-family-chat;\n"
            "\n[Desktop Action new-chat]\nName=New chat\nIcon=quib\n"
            "Exec=\"/opt/my vorla/vorla\" \"VorlaDev://new-chat\"\n"
            "\n[Desktop Action new-family-chat]\nName=New family chat\nIcon=quibs\n"
            "Exec=\"/opt/my vorla/vorla\" \"VorlaDev://new-family-chat\"\n");
  EXPECT_EQ(withControlActions(entry, "/opt/my vorla/vorla", "VorlaDev"), entry) << "running it again changes nothing";
  // Two layers of escaping add up: quoting puts a backslash before a quote, dollar, backtick or
  // backslash, and the entry's string format then doubles each backslash. So a dollar gets two
  // backslashes in front, and one backslash becomes four. A percent sign is doubled because a
  // single one starts a field code.
  EXPECT_EQ(desktopExecArgument("/a \"b\" $c `d` \\e 100%"), "\"/a \\\\\"b\\\\\" \\\\$c \\\\`d\\\\` \\\\\\\\e 100%%\"");
  EXPECT_THROW(withControlActions("Name=x\n", "/v", "vorla"), std::invalid_argument);
}

TEST(QuickControlsTest, TheEntryValidates) {
#ifndef DESKTOP_FILE_VALIDATE
  GTEST_SKIP() << "desktop-file-validate is not installed";
#else
  // The process number keeps test programs running at the same time from sharing a file.
  const auto file = std::filesystem::temp_directory_path() / ("vorla-controls-" + std::to_string(::getpid()) + ".desktop");
  std::ofstream(file) << withControlActions(kEntry, "/opt/my \"vorla\"/vorla$1", "vorla");
  // The tool's error stream is joined to its output, so a failed check can print its complaint.
  const std::string command = std::string(DESKTOP_FILE_VALIDATE) + " '" + file.string() + "' 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = ::pclose(pipe);
  std::filesystem::remove(file);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output.find("error"), std::string::npos) << output;
#endif
}

}  // namespace
}  // namespace vorla::ext::quick_controls_test
