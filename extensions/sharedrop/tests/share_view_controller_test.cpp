/*
 * Runs the share writer against a temporary directory, with the container, the link opening, the
 * UUIDs and the MIME lookup replaced by predictable ones. Most tests share through handleShare and
 * then compare the inbox's names and contents and the links that were opened. Two further groups
 * check the command-line parser and the real MIME lookup, the latter on a small database written
 * for the test.
 */
#include "extensions/sharedrop/share_view_controller.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>

#include "extensions/sharedrop/share_arguments.hpp"

namespace vorla::ext::share_view_controller_test {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void writeFile(const fs::path& file, const std::string& content) { std::ofstream(file, std::ios::binary) << content; }

// Each test gets its own directory tree. The opened links and the UUID counter live here and not
// in the controller, so they carry on when one test makes several controllers.
class ShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("vorla-share-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process number may have left.
    fs::remove_all(root_);
    fs::create_directories(root_ / "container");
    fs::create_directories(root_ / "from");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Passing no scheme leaves the key out of the bundle. The functions capture this fixture, so a
  // controller must not outlive its test.
  ShareViewController controller(std::optional<std::string> scheme = "vorla") {
    platform::OrderedJson info{{"VorlaAppGroupIdentifier", "group.test"}};
    if (scheme) info["VorlaURLScheme"] = *scheme;
    ShareEnvironment env;
    env.bundle = platform::BundleInfo(info);
    env.containerOf = [this](const std::string& group) -> std::optional<fs::path> {
      if (group != "group.test") return std::nullopt;
      return root_ / "container";
    };
    env.openURL = [this](const std::string& url) { opened_.push_back(url); };
    // Numbered, so a test can tell which draw a name came from, and in lower case, so the
    // upper-casing of clash names shows.
    env.newUUID = [this] { return "0000000" + std::to_string(++uuids_) + "-aaaa-4bbb-8ccc-dddddddddddd"; };
    env.preferredExtension = [](const std::string& type) -> std::optional<std::string> {
      static const std::map<std::string, std::string> known{{"image/png", "png"}, {"application/pdf", "pdf"}};
      const auto found = known.find(type);
      return found == known.end() ? std::nullopt : std::optional(found->second);
    };
    return ShareViewController(std::move(env));
  }
  fs::path inbox() const { return root_ / "container" / "Library" / "Caches" / "ShareInbox"; }
  // A set, because directory order is unspecified. The iterator throws if the inbox was never
  // made, so an empty result means an existing, empty inbox.
  std::set<std::string> inboxNames() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(inbox())) names.insert(entry.path().filename().string());
    return names;
  }
  static ShareItemProvider data(const std::string& type, const std::string& bytes, std::optional<std::string> name) {
    ShareItemProvider item;
    item.dataType = type;
    item.data = platform::Bytes(bytes.begin(), bytes.end());
    item.suggestedName = std::move(name);
    return item;
  }

  fs::path root_;
  std::vector<std::string> opened_;
  int uuids_ = 0;
};

// The second "Photo" meets "Photo.png" and draws the first UUID. "Report.PDF" already has its
// extension in another letter case, while the link's "Notes.TXT" still gets ".txt", since that
// comparison is exact.
TEST_F(ShareTest, NamesFollowTheTypeAndClashesGetAUuid) {
  ShareItemProvider link;
  link.url = "https://example.org/a?b=1";
  link.suggestedName = "Notes.TXT";
  ShareItemProvider text;
  text.text = "hello";
  text.suggestedName = "a/b:c";
  controller().handleShare({data("image/png", "one", "Photo"), data("image/png", "two", "Photo"),
                            data("application/pdf", "%PDF", "Report.PDF"), link, text},
                           {});
  EXPECT_EQ(inboxNames(), (std::set<std::string>{"Photo.png", "00000001-AAAA-4BBB-8CCC-DDDDDDDDDDDD-Photo.png",
                                                 "Report.PDF", "Notes.TXT.txt", "a b c.txt"}));
  EXPECT_EQ(contentOf(inbox() / "Photo.png"), "one");
  EXPECT_EQ(contentOf(inbox() / "00000001-AAAA-4BBB-8CCC-DDDDDDDDDDDD-Photo.png"), "two");
  EXPECT_EQ(contentOf(inbox() / "Notes.TXT.txt"), "https://example.org/a?b=1\n");
  EXPECT_EQ(contentOf(inbox() / "a b c.txt"), "hello");
  EXPECT_EQ(opened_, (std::vector<std::string>{"vorla://share"}));
}

TEST_F(ShareTest, SanitisedNamesAndTheirFallbacks) {
  // "\r\n" is two separators and so leaves two blanks. U+200B is a format character and becomes a
  // blank. In the case with U+00A0 the no-break space is trimmed first, which brings the dot to
  // the front and gives the fallback.
  const std::pair<const char*, const char*> cases[] = {
      {"a/b:c", "a b c"},          {".hidden", "Link"},         {"   \t ", "Link"},   {"", "Link"},
      {"  Trip  ", "Trip"},        {"x\ny\r\nz", "x y  z"},      {"a\u200Bb", "a b"}, {"\u00A0 . x", "Link"},
      {"r\u00E9sum\u00E9", "r\u00E9sum\u00E9"},
  };
  for (const auto& [suggested, expected] : cases) {
    EXPECT_EQ(ShareViewController::sanitizedFileName(suggested, "Link"), expected) << '"' << suggested << '"';
  }
}

// The unknown type ends in "dat". The name ".png" is refused for its leading dot, so a UUID takes
// its place and the extension is added again. These UUIDs stay in lower case, as only clash names
// are upper-cased.
TEST_F(ShareTest, DataWithoutANameOrAKnownTypeGetsAUuidAndItsExtension) {
  ShareItemProvider blank = data("application/x-unknown", "raw", std::nullopt);
  controller().handleShare({blank, data("image/png", "p", ".png")}, {});
  EXPECT_EQ(inboxNames(), (std::set<std::string>{"00000001-aaaa-4bbb-8ccc-dddddddddddd.dat",
                                                 "00000002-aaaa-4bbb-8ccc-dddddddddddd.png"}));
}

TEST_F(ShareTest, FilesAreCopiedUnderTheirOwnNameAndFoldersWriteNothing) {
  writeFile(root_ / "from" / "notes.pdf", "%PDF-1.4");
  fs::create_directories(root_ / "from" / "album");
  ShareItemProvider file, folder;
  file.fileURL = root_ / "from" / "notes.pdf";
  file.dataType = "image/png";  // a file is taken as the file, not as another representation
  file.data = platform::Bytes{'x'};
  folder.fileURL = root_ / "from" / "album";
  controller().handleShare({file, folder}, {});
  EXPECT_EQ(inboxNames(), (std::set<std::string>{"notes.pdf"}));
  EXPECT_EQ(contentOf(inbox() / "notes.pdf"), "%PDF-1.4");

  opened_.clear();
  // This second share also empties the inbox of "notes.pdf", which is why no names are left.
  controller().handleShare({folder}, {});
  EXPECT_TRUE(inboxNames().empty());
  EXPECT_TRUE(opened_.empty()) << "a folder alone opens nothing";
}

TEST_F(ShareTest, APipeIsSkippedAtOnceAndNoFileIsReplaced) {
  const fs::path pipe = root_ / "from" / "stream";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ShareItemProvider fifo;
  fifo.fileURL = pipe;
  // The pipe has no writer, so a blocking open would hang here. The limit of five seconds is
  // generous, to leave room for a slow machine.
  const auto started = std::chrono::steady_clock::now();
  controller().handleShare({fifo}, {});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_TRUE(inboxNames().empty());
  EXPECT_TRUE(opened_.empty());

  // A name already in the inbox is never written over, even when the clash name was taken.
  auto share = controller();
  const fs::path box = *share.prepareInbox();
  writeFile(box / "Text.txt", "kept");
  // The pipe drew no UUID, so the next one is number 1 and the only alternative name is taken as
  // well. The text is then dropped and both files keep their content.
  writeFile(box / "00000001-AAAA-4BBB-8CCC-DDDDDDDDDDDD-Text.txt", "kept too");
  ShareItemProvider text;
  text.text = "new";
  share.writeText(text, box);
  EXPECT_EQ(contentOf(box / "Text.txt"), "kept");
  EXPECT_EQ(contentOf(box / "00000001-AAAA-4BBB-8CCC-DDDDDDDDDDDD-Text.txt"), "kept too");
  EXPECT_EQ(inboxNames().size(), 2u);
}

TEST_F(ShareTest, TheInboxIsRenewedOnlyForAShareWithSomethingInIt) {
  // Plain texts have no suggested name, so both ask for "Text.txt" and the second one gets the
  // UUID form.
  controller().handleShare({}, {"first", "second"});
  EXPECT_EQ(inboxNames(), (std::set<std::string>{"Text.txt", "00000001-AAAA-4BBB-8CCC-DDDDDDDDDDDD-Text.txt"}));
  controller().handleShare({}, {});
  EXPECT_EQ(inboxNames().size(), 2u) << "an empty share leaves the old inbox";
  EXPECT_EQ(opened_.size(), 1u);

  ShareItemProvider link;
  link.url = "https://example.org";
  // The inbox is still written when there is no scheme; only the opening is left out, so the count
  // stays at the 1 from the first share.
  controller(std::nullopt).handleShare({link}, {});
  EXPECT_EQ(inboxNames(), (std::set<std::string>{"Link.txt"})) << "the inbox is emptied and written";
  EXPECT_EQ(opened_.size(), 1u) << "without a scheme nothing is opened";
}

TEST(ShareArgumentsTest, EveryKindHasAWayIn) {
  const auto parsed = parseShareArguments(
      {"notes.pdf", "file:///tmp/a%20b.png", "--url", "https://x.org", "--text", "hi", "--data", "image/png", "--name", "Shot"});
  // Ten arguments make five items, because options take their values with them and "--name"
  // belongs to the "--data" before it. That makes the data item number 4, counted from 0.
  ASSERT_EQ(parsed.providers.size(), 5u);
  EXPECT_EQ(parsed.providers[0].fileURL, fs::absolute("notes.pdf"));
  EXPECT_EQ(parsed.providers[1].fileURL, fs::path("/tmp/a b.png"));
  EXPECT_EQ(parsed.providers[2].url, "https://x.org");
  EXPECT_EQ(parsed.providers[3].text, "hi");
  EXPECT_EQ(parsed.providers[4].dataType, "image/png");
  EXPECT_EQ(parsed.providers[4].suggestedName, "Shot");
  EXPECT_EQ(parsed.standardInputItem, 4u);

  // In order: a missing value, standard input asked for twice, a name without data before it, an
  // unknown option, and a web link given without "--url".
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--url"}, {"--data", "a/b", "--data", "c/d"}, {"--name", "x"}, {"--bogus"}, {"https://x.org"}}) {
    EXPECT_THROW(parseShareArguments(bad), std::invalid_argument) << bad.front();
  }
}

TEST(ShareMimeTest, ExtensionsComeFromTheSharedMimeDatabase) {
  const fs::path data = fs::temp_directory_path() / ("vorla-mime-" + std::to_string(::getpid()));
  fs::create_directories(data / "mime");
  // Holds a comment, two globs of different weight for one type, and a glob that is no "*."
  // suffix. "png" wins because its line comes first, and "README*" gives no extension.
  writeFile(data / "mime" / "globs2", "# comment\n50:application/pdf:*.pdf\n50:image/png:*.png\n40:image/png:*.PNG\n"
                                      "50:text/x-readme:README*\n");
  // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
  const std::string previousDirs = std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "";
  ::setenv("XDG_DATA_DIRS", data.c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(mimePreferredExtension("image/png"), "png");
  EXPECT_EQ(mimePreferredExtension("application/pdf"), "pdf");
  EXPECT_EQ(mimePreferredExtension("text/x-readme"), std::nullopt);
  EXPECT_EQ(mimePreferredExtension("application/x-none"), std::nullopt);
  ::setenv("XDG_DATA_DIRS", previousDirs.c_str(), 1);
  fs::remove_all(data);
}

}  // namespace
}  // namespace vorla::ext::share_view_controller_test
