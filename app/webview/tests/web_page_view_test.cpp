// The web page view on a loopback site: the load events (a main-frame error status, a failing
// sub-frame, an unreachable site, the time limit), the navigation policy (what it is asked, a
// refused link leaving the page as it was, a refused redirect failing the load), the schemes
// it keeps to, the profile that forgets its cookies with the view, and a page whose engine
// cannot start here (as the root user with its sandbox on) making none.
#include <gtest/gtest.h>

#include <QMetaObject>
#include <QQmlProperty>
#include <QQuickItem>
#include <QUrl>

#include <algorithm>
#include <string>
#include <vector>

#include "app/webview/tests/loopback_site.hpp"
#include "app/webview/web_engine_start.hpp"
#include "app/webview/web_navigation.hpp"
#include "app/webview/web_scheme_guard.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::web_page_view_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
using testing_support::LoopbackSite;

// The page's events and the navigations its policy was asked about, as texts; `refuse` names
// a path (as text inside the target) the policy refuses.
constexpr const char* kHarness = R"(
import QtQuick
import Vorla.WebView
Item {
  id: root
  width: 480; height: 320
  property var events: []
  property var asked: []
  property string refuse: "/elsewhere"
  WebPageView {
    objectName: "page"
    anchors.fill: parent
    navigationPolicy: (target, type, mainFrame) => {
      root.asked = root.asked.concat([target + " " + type + " " + (mainFrame ? "main" : "sub")])
      return target.indexOf(root.refuse) < 0
    }
    onLoadFinished: root.events = root.events.concat(["finished"])
    onLoadFailed: root.events = root.events.concat(["failed"])
    onHttpError: status => root.events = root.events.concat(["status " + status])
  }
}
)";

class WebPageViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(view.loadText(kHarness)) << view.errors().toStdString(); }

  QQuickItem* page() { return findItem(view.root(), "page"); }
  QStringList events() { return view.root()->property("events").toStringList(); }
  QStringList asked() { return view.root()->property("asked").toStringList(); }
  void load(const std::string& address) {
    ASSERT_TRUE(QMetaObject::invokeMethod(page(), "load", Q_ARG(QUrl, QUrl(QString::fromStdString(address)))));
  }
  bool waitForEvents(int count) {
    return waitUntil([&] { return events().size() >= count; }, std::chrono::seconds(20));
  }
  void run(const QString& script) {
    QObject* engine = view.root()->findChild<QObject*>("webPageEngine");
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(engine, "runJavaScript", Q_ARG(QString, script)));
  }
  // A few more main turns in which a late event would have arrived.
  void settle() {
    waitUntil([] { return false; }, std::chrono::milliseconds(700));
  }

  LoopbackSite site;
  QmlView view;
};

TEST_F(WebPageViewTest, MainFrameStatusesAndSubFramesAreToldApart) {
  site.page("/steps", {200, "<html><body>Steps<iframe src=\"/broken\"></iframe></body></html>"});
  site.page("/broken", {500, "no"});
  load(site.url("/steps"));
  ASSERT_TRUE(waitForEvents(1));
  settle();
  EXPECT_EQ(events(), QStringList{"finished"});
  const QString steps = QString::fromStdString(site.url("/steps"));
  EXPECT_TRUE(asked().contains(steps + " " + QString::number(WebNavigationType::Typed) + " main"));
  EXPECT_TRUE(asked().contains(QString::fromStdString(site.url("/broken")) + " " +
                               QString::number(WebNavigationType::Other) + " sub"))
      << asked().join("; ").toStdString();

  // Nothing at that path: the main frame's 404.
  load(site.url("/missing"));
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(events().at(1), "status 404");
}

TEST_F(WebPageViewTest, AnUnreachableSiteAndASilentOneFail) {
  load("http://127.0.0.1:1/steps");
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(events(), QStringList{"failed"});

  // A load that has not ended within the limit is stopped and fails.
  page()->setProperty("timeLimit", 1);
  site.page("/steps", {200, "<html><body>Steps</body></html>"});
  load(site.url("/steps"));
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(events().at(1), "failed");
}

TEST_F(WebPageViewTest, ARefusedLinkLeavesThePageAndARefusedRedirectFailsIt) {
  site.page("/steps", {200, "<html><body><a id=\"away\" href=\"/elsewhere\">away</a></body></html>"});
  site.page("/elsewhere", {200, "<html><body>Elsewhere</body></html>"});
  site.page("/moved", {302, "", "/elsewhere"});
  load(site.url("/steps"));
  ASSERT_TRUE(waitForEvents(1));

  run("document.getElementById('away').click()");
  ASSERT_TRUE(waitUntil([&] { return asked().join(" ").contains("/elsewhere"); }, std::chrono::seconds(10)));
  settle();
  EXPECT_EQ(events(), QStringList{"finished"});
  EXPECT_TRUE(asked().contains(QString::fromStdString(site.url("/elsewhere")) + " " +
                               QString::number(WebNavigationType::LinkClicked) + " main"));
  EXPECT_EQ(page()->property("url").toUrl(), QUrl(QString::fromStdString(site.url("/steps"))));
  const auto paths = site.requests();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/elsewhere"), 0);

  load(site.url("/moved"));
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(events().at(1), "failed");
  EXPECT_TRUE(asked().contains(QString::fromStdString(site.url("/elsewhere")) + " " +
                               QString::number(WebNavigationType::Redirect) + " main"));
}

TEST_F(WebPageViewTest, OnlyTheWebsSchemesLoad) {
  for (const auto& [address, allowed] : std::initializer_list<std::pair<const char*, bool>>{
           {"http://example.test/a", true},
           {"https://example.test/a", true},
           {"HTTPS://example.test/a", true},
           {"file:///etc/hostname", false},
           {"data:text/html,hi", false},
           {"ftp://example.test/a", false},
           {"javascript:alert(1)", false},
           {"qrc:/x", false}}) {
    EXPECT_EQ(webSchemeAllowed(QUrl(QString::fromLatin1(address))), allowed) << address;
  }

  // Told to load a file, the view refuses the load itself: it fails, and nothing was asked.
  load("file:///etc/hostname");
  ASSERT_TRUE(waitForEvents(1));
  settle();
  EXPECT_EQ(events(), QStringList{"failed"});
  EXPECT_TRUE(asked().isEmpty()) << asked().join("; ").toStdString();
}

TEST(WebPageViewProfile, ACookieThePageSetIsGoneInANewView) {
  LoopbackSite site;
  site.page("/set", {200, "<html><body>set</body></html>", "", "session=kept; Path=/"});
  site.page("/echo", {200, "<html><body>echo</body></html>"});
  auto visit = [&](QmlView& view, const std::string& path, int events) {
    QQuickItem* page = findItem(view.root(), "page");
    ASSERT_TRUE(QMetaObject::invokeMethod(page, "load", Q_ARG(QUrl, QUrl(QString::fromStdString(site.url(path))))));
    ASSERT_TRUE(waitUntil([&] { return view.root()->property("events").toStringList().size() >= events; },
                          std::chrono::seconds(20)));
  };
  {
    QmlView first;
    ASSERT_TRUE(first.loadText(kHarness)) << first.errors().toStdString();
    visit(first, "/set", 1);
    visit(first, "/echo", 2);
  }
  QmlView second;
  ASSERT_TRUE(second.loadText(kHarness)) << second.errors().toStdString();
  visit(second, "/echo", 1);

  const auto paths = site.requests();
  const auto cookies = site.cookies();
  ASSERT_EQ(paths.size(), cookies.size());
  std::vector<std::string> echoed;
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (paths[i] == "/echo") echoed.push_back(cookies[i]);
  ASSERT_EQ(echoed.size(), 2u);
  EXPECT_EQ(echoed[0], "session=kept");  // the view keeps it while it lives
  EXPECT_EQ(echoed[1], "");              // a new view starts with none
}

// A page given as text over a base address, its channel to the application, and links that
// open outside: the view keeps its page and only http or https come out.
constexpr const char* kTextPageHarness = R"(
import QtQuick
import Vorla.WebView
Item {
  id: root
  width: 480; height: 320
  property var heard: []
  property var outside: []
  property int finished: 0
  WebPageView {
    objectName: "page"
    anchors.fill: parent
    appChannel: true
    linksOpenOutside: true
    onLoadFinished: root.finished = root.finished + 1
    onMessageReceived: (name, body) => root.heard = root.heard.concat([name + " " + JSON.stringify(body)])
    onOutsideLinkRequested: target => root.outside = root.outside.concat([target])
  }
}
)";

TEST(WebPageViewText, APageGivenAsTextTalksToTheAppAndItsLinksOpenOutside) {
  LoopbackSite site;
  site.page("/styles.css", {200, "body { margin: 0; }", "", "", "text/css"});
  QmlView view;
  ASSERT_TRUE(view.loadText(kTextPageHarness)) << view.errors().toStdString();
  QQuickItem* page = findItem(view.root(), "page");
  const QString html = QStringLiteral(
      "<html><head><link rel=\"stylesheet\" href=\"/styles.css\"></head><body>"
      "<a id=\"web\" href=\"https://example.test/terms\">terms</a>"
      "<a id=\"blank\" target=\"_blank\" href=\"http://example.test/about\">about</a>"
      "<a id=\"mail\" href=\"mailto:someone@example.test\">mail</a>"
      "<script>postAppMessage('ready', {count: 2}); postAppMessage('index', 3);</script></body></html>");
  ASSERT_TRUE(QMetaObject::invokeMethod(page, "loadHtml", Q_ARG(QString, html),
                                        Q_ARG(QUrl, QUrl(QString::fromStdString(site.url("/"))))));
  auto heard = [&] { return view.root()->property("heard").toStringList(); };
  ASSERT_TRUE(waitUntil([&] { return heard().size() >= 2; }, std::chrono::seconds(20))) << heard().join("; ").toStdString();
  EXPECT_EQ(heard(), (QStringList{"ready {\"count\":2}", "index 3"}));
  ASSERT_TRUE(waitUntil([&] { return view.root()->property("finished").toInt() == 1; }, std::chrono::seconds(20)));
  // Relative addresses resolve against the base address.
  const auto paths = site.requests();
  EXPECT_NE(std::find(paths.begin(), paths.end(), "/styles.css"), paths.end());

  ASSERT_TRUE(QMetaObject::invokeMethod(page, "runScript",
                                        Q_ARG(QString, "document.getElementById('web').click();"
                                                       "document.getElementById('blank').click();"
                                                       "document.getElementById('mail').click();"
                                                       "postAppMessage('clicked', true)")));
  ASSERT_TRUE(waitUntil([&] { return heard().size() >= 3; }, std::chrono::seconds(10)));
  auto outside = [&] { return view.root()->property("outside").toStringList(); };
  ASSERT_TRUE(waitUntil([&] { return outside().size() >= 2; }, std::chrono::seconds(10))) << outside().join("; ").toStdString();
  waitUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(outside(), (QStringList{"https://example.test/terms", "http://example.test/about"}));
  EXPECT_EQ(view.root()->property("finished").toInt(), 1);  // the page never left
}

// The engine cannot start as the root user unless its sandbox is switched off: by the variable
// (any value), by --no-sandbox in the flags variable, or, where that is not set, after
// --webEngineArgs among the program's arguments.
TEST(WebEngineStart, OnlyTheRootUserWithTheSandboxOnCannotStartTheEngine) {
  struct Case {
    const char* what;
    WebEngineStartInputs inputs;
    bool starts;
  };
  const std::vector<Case> cases{
      {"a user", {.isRoot = false}, true},
      {"root", {.isRoot = true}, false},
      {"root, sandbox variable", {.isRoot = true, .sandboxDisabled = true}, true},
      {"root, flags", {.isRoot = true, .chromiumFlags = "--disable-gpu --no-sandbox"}, true},
      {"root, other flags", {.isRoot = true, .chromiumFlags = "--disable-gpu"}, false},
      {"root, arguments", {.isRoot = true, .arguments = {"vorla", "--webEngineArgs", "--no-sandbox"}}, true},
      {"root, argument without the marker", {.isRoot = true, .arguments = {"vorla", "--no-sandbox"}}, false},
      {"root, flags read instead of arguments",
       {.isRoot = true, .chromiumFlags = "", .arguments = {"vorla", "--webEngineArgs", "--no-sandbox"}},
       false},
      {"root, a switch merely like it", {.isRoot = true, .chromiumFlags = "--no-sandboxing"}, false},
  };
  for (const auto& c : cases) {
    const auto problem = webEngineStartProblem(c.inputs);
    EXPECT_EQ(!problem.has_value(), c.starts) << c.what;
    if (problem) EXPECT_EQ(*problem, webEngineRootProblem()) << c.what;
  }
  EXPECT_NE(webEngineRootProblem().find("QTWEBENGINE_DISABLE_SANDBOX=1"), std::string::npos);
}

// A page whose engine cannot start makes none: the reason stands in its place, its loads do
// nothing and send no event, and the items beside it go on working.
TEST(WebPageViewStart, APageWhoseEngineCannotStartShowsWhyAndLeavesTheRestWorking) {
  useWebEngineStartInputsForProcess(WebEngineStartInputs{.isRoot = true});
  struct Restore {
    ~Restore() { useWebEngineStartInputsForProcess(std::nullopt); }
  } restore;
  LoopbackSite site;
  site.page("/steps", {200, "<html><body>Steps</body></html>"});
  QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import Vorla.WebView
Item {
  id: root
  width: 480; height: 320
  property var events: []
  property int clicks: 0
  WebPageView {
    objectName: "page"
    width: 480; height: 200
    onLoadFinished: root.events = root.events.concat(["finished"])
    onLoadFailed: root.events = root.events.concat(["failed"])
    onHttpError: status => root.events = root.events.concat(["status " + status])
  }
  Rectangle {
    objectName: "other"; y: 220; width: 480; height: 100
    TapHandler { onTapped: root.clicks = root.clicks + 1 }
  }
}
)")) << view.errors().toStdString();
  QQuickItem* page = findItem(view.root(), "page");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->property("startProblem").toString().toStdString(), webEngineRootProblem());
  QQuickItem* problem = platform::uitest::shownItem(page, "webPageStartProblem");
  ASSERT_NE(problem, nullptr);
  EXPECT_EQ(problem->property("text").toString().toStdString(), webEngineRootProblem());
  ASSERT_TRUE(QMetaObject::invokeMethod(page, "load", Q_ARG(QUrl, QUrl(QString::fromStdString(site.url("/steps"))))));
  ASSERT_TRUE(QMetaObject::invokeMethod(page, "loadHtml", Q_ARG(QString, QStringLiteral("<p>hi</p>")),
                                        Q_ARG(QUrl, QUrl(QStringLiteral("https://example.test/")))));
  ASSERT_TRUE(QMetaObject::invokeMethod(page, "runScript", Q_ARG(QString, QStringLiteral("1"))));
  page->setProperty("timeLimit", 1);
  waitUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(view.root()->findChild<QObject*>("webPageEngine"), nullptr);
  EXPECT_TRUE(view.root()->property("events").toStringList().isEmpty());
  EXPECT_TRUE(site.requests().empty());

  platform::uitest::click(findItem(view.root(), "other"));
  EXPECT_TRUE(waitUntil([&] { return view.root()->property("clicks").toInt() == 1; }));
}

}  // namespace
}  // namespace vorla::app::web_page_view_test
