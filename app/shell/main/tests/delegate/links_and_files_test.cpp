// Links, opened files, the share intake and the share inbox: the 2 s guard, the application's
// own links, the queue before the handler, the gather and the hold until the application is
// set up, and the inbox read in name order and removed.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app/links/quick/link_opening.hpp"
#include "app/shell/main/tests/delegate/delegate_testing.hpp"
#include "platform/qt/testing/recording_url_opener.hpp"
#include "shared/model/presentation/toasts.hpp"

namespace vorla::app::delegatetest::links_and_files_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using Names = std::vector<std::string>;

class LinksTest : public ::testing::Test, public DelegateFixture {
 protected:
  LinksTest() { delegate = std::make_unique<MacAppDelegate>(environment()); }
  void install() {
    releaseQueuedDeepLinks(*delegate, [this](const std::string& url) { handled.push_back(url); });
  }
  fs::path file(const std::string& name, const std::string& text = "x") {
    const auto path = folder / name;
    std::ofstream(path) << text;
    return path;
  }
  static std::string url(const fs::path& path) { return "file://" + path.string(); }

  std::unique_ptr<MacAppDelegate> delegate;
  Lines handled;
};

TEST_F(LinksTest, TheSameLinkWithinTwoSecondsIsHandledOnceAndTheGuardHoldsOnlyTheLastLink) {
  install();
  delegate->handleDeepLink("vorla://chat/1");
  advance(1'999ms);
  delegate->handleDeepLink("vorla://chat/1");
  EXPECT_EQ(handled, Lines{"vorla://chat/1"});
  const auto records = log->records();
  EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const platform::LogRecord& r) {
    return r.level == platform::LogLevel::debug && r.message == "Ignoring a duplicate deep link event";
  }));
  advance(1ms);
  delegate->handleDeepLink("vorla://chat/1");
  EXPECT_EQ(handled.size(), 2u);

  // A, B, A within 2 s: all three.
  delegate->handleDeepLink("https://vorla.example/join/abc");
  delegate->handleDeepLink("vorla://chat/1");
  EXPECT_EQ(handled, (Lines{"vorla://chat/1", "vorla://chat/1", "https://vorla.example/join/abc", "vorla://chat/1"}));
  // The window was visible: nothing else happened.
  EXPECT_TRUE(calls.empty());
  // With none visible, a handled link brings the main window up; so it does when the quick chat
  // panel is all that shows.
  windowVisible = false;
  delegate->handleDeepLink("vorla://chat/2");
  EXPECT_EQ(calls, Lines{"showWindow"});
  panelShown = true;
  delegate->handleDeepLink("vorla://chat/3");
  EXPECT_EQ(calls, (Lines{"showWindow", "showWindow"}));
}

TEST_F(LinksTest, NewChatLinksStartAChatOrWaitForTheFirstStepPastLoading) {
  // While LOADING the later link overwrites the earlier one: one family chat at MAIN.
  delegate->handleDeepLink("vorla://new-chat");
  delegate->handleDeepLink("vorla://new-family-chat");
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(presenter.pendingNewChatFamily(), std::optional<bool>(true));
  EXPECT_TRUE(delegate->pendingDeepLinks().empty());
  setStep(RootStep::MAIN);
  ASSERT_TRUE(waitUntil([&] { return count("newFamilyChat") == 1; }));
  EXPECT_EQ(count("newChat"), 0);

  // Past loading: at once; the guard covers them too; a bundle scheme counts, hosts are exact.
  calls.clear();
  delegate->handleDeepLink("vorla://new-chat");
  delegate->handleDeepLink("vorla://new-chat");
  EXPECT_EQ(count("newChat"), 1);
  delegate->handleDeepLink("vorla://New-Chat");
  delegate->handleDeepLink("other://new-chat");
  EXPECT_EQ(count("newChat"), 1);
  EXPECT_EQ(delegate->pendingDeepLinks(), (Lines{"vorla://New-Chat", "other://new-chat"}));
  const auto lines = messages("DeepLink");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Starting a new chat from a link"), 3);
}

TEST_F(LinksTest, TheBundlesSchemesAreTheApplicationsAndVorlaAlways) {
  bundleSchemes = {"vorla-dev"};
  delegate = std::make_unique<MacAppDelegate>(environment());
  EXPECT_EQ(delegate->appURLSchemes(), (std::set<std::string>{"vorla", "vorla-dev"}));
  setStep(RootStep::MAIN);
  delegate->handleDeepLink("vorla-dev://new-chat");
  EXPECT_EQ(count("newChat"), 1);
}

TEST_F(LinksTest, LinksBeforeTheHandlerAreQueuedOnceAndFileURLsGoFirstToTheBatcher) {
  delegate->handleDeepLink("vorla://chat/1");
  advance(3s);
  delegate->handleDeepLink("vorla://chat/1");
  EXPECT_EQ(delegate->pendingDeepLinks(), Lines{"vorla://chat/1"});
  const auto lines = messages("DeepLink");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Queueing a deep link event until app coordination is ready"), 1);

  // A "share" link of another scheme is an ordinary link.
  delegate->handleDeepLink("https://share");
  EXPECT_EQ(delegate->pendingDeepLinks(), (Lines{"vorla://chat/1", "https://share"}));

  const auto a = file("a.pdf");
  const auto b = file("b.pdf");
  delegate->openURLs({"vorla://chat/2", url(a), "vorla://chat/3", url(b)});
  EXPECT_EQ(delegate->pendingDeepLinks(), (Lines{"vorla://chat/1", "https://share", "vorla://chat/2", "vorla://chat/3"}));
  EXPECT_TRUE(delegate->openedFiles().isGathering());
  EXPECT_EQ(messages("DeepLink").front(), "Queueing a deep link event until app coordination is ready");
  EXPECT_NE(std::find(messages("DeepLink").begin(), messages("DeepLink").end(), "Received 4 URL open event(s)"),
            messages("DeepLink").end());
  advance(150ms);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0], (std::vector<fs::path>{a, b}));
}

TEST_F(LinksTest, FilesCloseTogetherMakeOneChatAndFilesApartTwoWhenReady) {
  setStep(RootStep::MAIN);
  delegate->handleDeepLink(url(file("one.pdf")));
  advance(100ms);
  delegate->handleDeepLink(url(file("two.pdf")));
  advance(50ms);
  ASSERT_TRUE(waitUntil([&] { return chats.size() == 1; }));
  EXPECT_EQ(chats[0], (Names{"one.pdf", "two.pdf"}));
  EXPECT_EQ(calls, (Lines{"chat", "showWindow"}));
  EXPECT_EQ(messages("OpenFile"), (Lines{"Reading 2 opened file(s)", "Starting a new chat with 2 opened file(s)"}));

  // Again within 2 s (by its normalised path too): ignored; after 2 s: read again. One second
  // apart: two chats.
  delegate->handleDeepLink(url(folder / "one.pdf"));
  advance(1s);
  EXPECT_EQ(reads.size(), 1u);
  advance(1s);
  delegate->handleDeepLink(url(folder / "one.pdf"));
  advance(1s);
  delegate->handleDeepLink(url(folder / "." / "one.pdf"));
  delegate->handleDeepLink(url(folder / "." / "two.pdf"));
  advance(1s);
  ASSERT_TRUE(waitUntil([&] { return chats.size() == 3; }));
  EXPECT_EQ(chats[1], Names{"one.pdf"});
  EXPECT_EQ(chats[2], Names{"two.pdf"});
  EXPECT_TRUE(toasts.empty());
}

TEST_F(LinksTest, WhileSettingUpFilesAreHeldAndEachBatchSaysSoOnce) {
  // LOADING: no word.
  delegate->handleDeepLink(url(file("a.pdf")));
  advance(1s);
  EXPECT_TRUE(toasts.empty());
  setStep(RootStep::LOGIN_FLOW);
  settle();
  const std::string waiting = "Your files will open in a new chat once Vorla is set up.|clock";
  EXPECT_EQ(toasts, Lines{waiting});
  setStep(RootStep::ONBOARDING_FLOW);
  settle();
  EXPECT_EQ(toasts.size(), 1u);
  delegate->handleDeepLink(url(file("b.pdf")));
  advance(1s);
  EXPECT_EQ(toasts, (Lines{waiting, waiting}));
  EXPECT_TRUE(chats.empty());
  EXPECT_EQ(delegate->openedFiles().held().size(), 2u);

  // Two more fill the limit; a fifth adds nothing.
  delegate->openURLs({url(file("c.pdf")), url(file("d.pdf"))});
  advance(1s);
  delegate->openURLs({url(file("e.pdf"))});
  advance(1s);
  EXPECT_EQ(delegate->openedFiles().held().size(), 4u);
  EXPECT_EQ(toasts.size(), 3u);

  setStep(RootStep::MAIN);
  ASSERT_TRUE(waitUntil([&] { return chats.size() == 1; }));
  EXPECT_EQ(chats[0], (Names{"a.pdf", "b.pdf", "c.pdf", "d.pdf"}));
  EXPECT_FALSE(delegate->openedFiles().isObservingStep());
  setStep(RootStep::SETTINGS_FLOW);
  setStep(RootStep::MAIN);
  settle();
  EXPECT_EQ(chats.size(), 1u);
}

TEST_F(LinksTest, ArgumentsAreURLsOrPathsMadeAbsoluteFileURLs) {
  std::ofstream(folder / "ab:c.pdf") << "x";
  struct Case {
    std::string argument;
    std::string link;
  };
  const std::string base = "file://" + folder.string();
  const std::vector<Case> cases = {
      {"vorla://new-chat", "vorla://new-chat"},
      {"https://vorla.example/join/a?b=1", "https://vorla.example/join/a?b=1"},
      {"notes.pdf", base + "/notes.pdf"},
      {"./sub/../notes 1.pdf", base + "/notes%201.pdf"},
      {"/tmp/x.pdf", "file:///tmp/x.pdf"},
      {"C:notes.pdf", base + "/C:notes.pdf"},
      {"ab:c.pdf", base + "/ab:c.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(linkFromArgument(c.argument, folder), c.link) << c.argument;
}

// The links a person clicks in a window (a reply's, a note's, a legal page's) open with the
// desktop from the launch on: the launch installs the environment's opener as every window's
// open-URL action, the process's being the desktop's. (Nothing installed it: every link in a
// reply was told "Couldn’t open the link." and never reached the browser.)
TEST_F(LinksTest, TheLaunchHasTheLinksClickedInTheWindowsOpenWithTheDesktop) {
  EXPECT_NE(MacAppDelegateEnvironment::process(environment()).urlOpener, nullptr) << "the process opens no link";
  auto opener = std::make_shared<platform::uitest::RecordingUrlOpener>();
  auto e = environment();
  e.urlOpener = opener;
  delegate = std::make_unique<MacAppDelegate>(e);
  delegate->applicationDidFinishLaunching();
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText("import QtQuick\nItem { width: 200; height: 100 }")) << view.errors().toStdString();
  model::ToastManager::shared().dismissToast();
  EXPECT_TRUE(openUrlIn(view.root(), QStringLiteral("https://example.org/page")));
  // A local launcher file given as a link is never handed to the desktop.
  openUrlIn(view.root(), QStringLiteral("file:///tmp/x.desktop"));
  EXPECT_EQ(opener->opened, Lines{"https://example.org/page"});
  EXPECT_FALSE(model::ToastManager::shared().toastState().value()) << "a toast told the link did not open";
  // The desktop refusing it is told.
  opener->accepts = false;
  EXPECT_FALSE(openUrlIn(view.root(), QStringLiteral("https://example.org/other")));
  const auto told = model::ToastManager::shared().toastState().value();
  ASSERT_TRUE(told);
  EXPECT_EQ(told->content().message, "Couldn’t open the link.");
}

class ShareInboxTest : public LinksTest {
 protected:
  ShareInboxTest() { containerRoot = folder / "container"; }
  fs::path inbox() const { return *containerRoot / "Library" / "Caches" / "ShareInbox"; }
  void fill(const Names& names) {
    fs::create_directories(inbox());
    for (const auto& name : names) std::ofstream(inbox() / name) << "x";
  }
  std::optional<std::vector<model::PendingAttachment>> collect() {
    std::optional<std::vector<model::PendingAttachment>> got;
    ShareInbox::collect(containerRoot, delegate->environment().readAttachments,
                        [&](std::vector<model::PendingAttachment> attachments) { got = std::move(attachments); });
    EXPECT_TRUE(waitUntil([&] { return got.has_value(); }));
    return got;
  }
  static Names names(const std::vector<model::PendingAttachment>& attachments) {
    Names result;
    for (const auto& attachment : attachments) result.push_back(nameOf(attachment));
    return result;
  }
};

TEST_F(ShareInboxTest, VisibleFilesAreReadInCodePointOrderAndTheFolderIsRemoved) {
  fill({"b.txt", "A.png", "a.pdf", ".hidden"});
  auto got = collect();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(names(*got), (Names{"A.png", "a.pdf", "b.txt"}));
  EXPECT_FALSE(fs::exists(inbox()));
  // Names compare in their composed form: "é" written as e + combining accent is "é".
  fill({"e\u0301b.txt", "\u00e9a.doc"});
  got = collect();
  EXPECT_EQ(names(*got), (Names{"\u00e9a.doc", "e\u0301b.txt"}));

  // Missing: nothing, and no word.
  EXPECT_TRUE(collect()->empty());
  EXPECT_TRUE(toasts.empty());
  // Empty: nothing, removed.
  fill({});
  EXPECT_TRUE(collect()->empty());
  EXPECT_FALSE(fs::exists(inbox()));
}

TEST_F(ShareInboxTest, WithoutAContainerNothingIsTouchedAndASymlinkedInboxKeepsItsTarget) {
  fill({"a.pdf"});
  const auto root = containerRoot;
  const auto kept = inbox() / "a.pdf";
  containerRoot.reset();
  EXPECT_TRUE(collect()->empty());
  EXPECT_TRUE(fs::exists(kept));

  containerRoot = root;
  fs::remove_all(inbox());
  const auto elsewhere = folder / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "keep.pdf") << "x";
  fs::create_directory_symlink(elsewhere, inbox());
  EXPECT_TRUE(collect()->empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(inbox())));
  EXPECT_TRUE(fs::exists(elsewhere / "keep.pdf"));
  EXPECT_TRUE(reads.empty());
}

TEST_F(ShareInboxTest, AShareOpensWhenReadySaysSoDuringSetUpAndAnEmptyInboxStartsNothing) {
  install();
  fill({"b.txt", "a.txt"});
  // LOADING: silent; set-up: the info toast; ready: one chat, then the window.
  delegate->handleDeepLink("vorla://share");
  settle();
  EXPECT_TRUE(toasts.empty());
  EXPECT_TRUE(handled.empty());
  setStep(RootStep::ONBOARDING_FLOW);
  delegate->handleDeepLink("vorla://share?again");
  EXPECT_EQ(toasts, Lines{"What you shared opens in a new chat once Vorla is set up.|info"});
  setStep(RootStep::MAIN);
  ASSERT_TRUE(waitUntil([&] { return chats.size() == 1; }));
  EXPECT_EQ(chats[0], (Names{"a.txt", "b.txt"}));
  EXPECT_EQ(calls, (Lines{"chat", "showWindow"}));
  EXPECT_FALSE(MacShareIntake::shared().isWaiting());

  // The inbox is gone: a share now starts nothing and leaves the window alone.
  calls.clear();
  advance(3s);
  delegate->handleDeepLink("vorla://share");
  settle();
  EXPECT_EQ(chats.size(), 1u);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(handled.empty());
}

}  // namespace
}  // namespace vorla::app::delegatetest::links_and_files_test
