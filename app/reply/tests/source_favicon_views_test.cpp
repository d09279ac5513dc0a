// Source favicons on screen (offscreen): the placeholder letter for hosts never asked for, the
// icon of two views of one host from one call of the accessor object (against the local
// backend's site-icon function), icons refused for bad base64 or a size under 16 × 16 and asked
// for again later, and a new host clearing the icon at once while another page of the same host
// keeps it.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QQuickItem>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/reply/source_favicon_qml.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/async/scope.hpp"
#include "platform/di/container.hpp"
#include "app/reply/tests/reply_view_testing.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/chat/siteicon/site_icons_repo.hpp"
#include "shared/services/rpc/tests/rpc_fixture.hpp"
#include "testing/backend/app_functions.hpp"

namespace vorla::app::reply::source_favicon_views_test {
namespace {

using namespace std::chrono_literals;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

const bool kPrivateSettings = testing::usePrivateSettings("vorla-favicon-tests");

// A square PNG of `side` pixels as the service's base64 text.
std::string pngIcon(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(QColor(220, 40, 40));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toBase64().toStdString();
}

constexpr const char* kHarness = R"(
import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply
Row {
  width: 200; height: 60
  property string first: ""
  property string second: ""
  Environment.theme: AppTheme.theme
  SourceFavicon { objectName: "first"; url: parent.first; size: 20 }
  SourceFavicon { objectName: "second"; url: parent.second; size: 20 }
}
)";

// Thrown by a look-up: no std::exception.
struct OddFailure {};

// Answers from a table and counts the calls per host; a held host waits until released, a
// failing one throws.
struct ScriptedIcons {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, std::string> icons;
  std::map<std::string, int> calls;
  std::string held;
  std::string failing;

  std::optional<std::string> fetch(const std::string& host) {
    std::unique_lock lock(mutex);
    ++calls[host];
    changed.wait(lock, [&] { return held != host; });
    if (host == failing) throw OddFailure{};
    auto found = icons.find(host);
    return found == icons.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  int callsOf(const std::string& host) {
    std::lock_guard lock(mutex);
    return calls[host];
  }
  void release() {
    std::lock_guard lock(mutex);
    held.clear();
    changed.notify_all();
  }
};

class SourceFaviconViews : public ::testing::Test {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    clearSourceFaviconCacheForProcess();
    auto icons = scripted;
    setSiteIconFetchForProcess([icons](const std::string& host) { return icons->fetch(host); });
  }
  void TearDown() override {
    scripted->release();
    settle();
    setSiteIconFetchForProcess(nullptr);
    clearSourceFaviconCacheForProcess();
  }
  // Every load under way has ended and posted its answer.
  static void settle() {
    waitForSourceFaviconLookupsForTesting();
    platform::uitest::nextMainTurns();
  }
  QQuickItem* load(const QString& first, const QString& second = {}) {
    if (!view.loadText(kHarness)) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    view.root()->setProperty("first", first);
    view.root()->setProperty("second", second);
    platform::uitest::nextMainTurns();
    return qobject_cast<QQuickItem*>(view.root());
  }
  QQuickItem* favicon(const char* name) const { return findItem(view.root(), name); }
  static bool hasIcon(QQuickItem* favicon) { return favicon->property("hasIcon").toBool(); }
  static QString letter(QQuickItem* favicon) { return findItem(favicon, "faviconPlaceholder")->property("text").toString(); }

  std::shared_ptr<ScriptedIcons> scripted = std::make_shared<ScriptedIcons>();
  QmlView view;
};

TEST_F(SourceFaviconViews, HostsNeverAskedForShowTheirLetter) {
  struct Case {
    const char* url;
    const char* letter;
  };
  for (const auto& [url, shown] : std::vector<Case>{{"https://ada:secret@mail.example.com/", "\u2022"},
                                                    {"https://tracker.example.com:8080/", "\u2022"},
                                                    {"https://printer.LOCAL/status", "\u2022"},
                                                    {"http://intranet/", "\u2022"},
                                                    {"https://10.0.0.7/", "\u2022"}}) {
    ASSERT_NE(load(url), nullptr);
    EXPECT_EQ(letter(favicon("first")), QString::fromUtf8(shown)) << url;
    EXPECT_FALSE(hasIcon(favicon("first")));
  }
  settle();
  EXPECT_TRUE(scripted->calls.empty());
  ASSERT_NE(load("https://www.news.example.com/story"), nullptr);
  EXPECT_EQ(letter(favicon("first")), "E");
}

TEST_F(SourceFaviconViews, BadOrSmallIconsAreRefusedAndAskedForAgainLater) {
  scripted->icons["small.example"] = pngIcon(15);
  scripted->icons["broken.example"] = pngIcon(32).insert(8, "\n");
  ASSERT_NE(load("https://small.example/a", "https://broken.example/a"), nullptr);
  settle();
  EXPECT_EQ(scripted->callsOf("small.example"), 1);
  EXPECT_EQ(scripted->callsOf("broken.example"), 1);
  EXPECT_FALSE(hasIcon(favicon("first")));
  EXPECT_FALSE(hasIcon(favicon("second")));
  EXPECT_EQ(letter(favicon("first")), "S");

  // Nothing was kept: a later view of the host asks again, and a good answer now shows.
  scripted->icons["small.example"] = pngIcon(16);
  view.root()->setProperty("second", "https://small.example/b");
  ASSERT_TRUE(waitUntil([&] { return hasIcon(favicon("second")); }));
  EXPECT_EQ(scripted->callsOf("small.example"), 2);
}

TEST_F(SourceFaviconViews, ALookUpThrowingAnythingIsNoIconAndIsAskedForAgainLater) {
  scripted->icons["odd.example"] = pngIcon(32);
  scripted->failing = "odd.example";
  ASSERT_NE(load("https://odd.example/a", "https://odd.example/b"), nullptr);
  settle();
  EXPECT_EQ(scripted->callsOf("odd.example"), 1);
  EXPECT_FALSE(hasIcon(favicon("first")));
  EXPECT_FALSE(hasIcon(favicon("second")));
  EXPECT_EQ(letter(favicon("first")), "O");

  {
    std::lock_guard lock(scripted->mutex);
    scripted->failing.clear();
  }
  ASSERT_NE(load("https://odd.example/c"), nullptr);
  ASSERT_TRUE(waitUntil([&] { return hasIcon(favicon("first")); }));
  EXPECT_EQ(scripted->callsOf("odd.example"), 2);
}

TEST_F(SourceFaviconViews, ANewHostClearsTheIconAtOnceAndAnotherPageKeepsIt) {
  scripted->icons["first.example"] = pngIcon(32);
  scripted->icons["second.example"] = pngIcon(32);
  ASSERT_NE(load("https://first.example/a"), nullptr);
  auto* shown = favicon("first");
  ASSERT_TRUE(waitUntil([&] { return hasIcon(shown); }));

  view.root()->setProperty("first", "https://first.example/other-page");
  EXPECT_TRUE(hasIcon(shown));
  {
    std::lock_guard lock(scripted->mutex);
    scripted->held = "second.example";
  }
  view.root()->setProperty("first", "https://second.example/");
  EXPECT_FALSE(hasIcon(shown));  // at once, before any answer
  EXPECT_EQ(letter(shown), "S");
  ASSERT_TRUE(waitUntil([&] { return scripted->callsOf("second.example") == 1; }));
  scripted->release();
  ASSERT_TRUE(waitUntil([&] { return hasIcon(shown); }));
  EXPECT_EQ(scripted->callsOf("first.example"), 1);
}

// Counts the calls that reach the repository through the accessor object.
class CountingSiteIcons final : public chat::ISiteIconsRepo {
 public:
  explicit CountingSiteIcons(std::shared_ptr<chat::ISiteIconsRepo> inner) : inner_(std::move(inner)) {}
  std::optional<std::string> icon(const std::string& host) override {
    ++calls;
    return inner_->icon(host);
  }
  std::atomic<int> calls = 0;

 private:
  std::shared_ptr<chat::ISiteIconsRepo> inner_;
};

// No answers kept between runs.
class NoSiteIconStore final : public chat::ISiteIconStore {
 public:
  std::optional<chat::KeptSiteIcon> read(const std::string&, std::int64_t) override { return std::nullopt; }
  void write(const model::dto::SiteIconMap&, std::int64_t) override {}
};

class SourceFaviconBackend : public SourceFaviconViews, public services::testing_support::RpcFixture {
 protected:
  void SetUp() override {
    SourceFaviconViews::SetUp();
    setSiteIconFetchForProcess(nullptr);  // through the accessor object
    auto module = platform::Module::create();
    auto counting = icons;
    module->single<chat::ISiteIconsRepo>([counting](platform::Container&) { return counting; });
    platform::Container::startGlobal({module});
  }
  void TearDown() override {
    SourceFaviconViews::TearDown();
    platform::Container::resetGlobalForTesting();
    backend.server().release();
    backend.server().stop();
    repoScope.job()->cancelAndJoin();
  }

  localservices::LocalAppFunctions functions{backend};
  std::shared_ptr<services::SiteIconsService> service = std::make_shared<services::SiteIconsService>(
      [this] { return http; },
      std::make_shared<services::testing_support::FixedTokens>(supabase->currentAccessTokenOrNull()),
      services::WebToolsConfig(backend.url()), [] { return services::WebToolAppInfo{"2.1", "57", "Linux"}; });
  platform::Scope repoScope = platform::Scope::create();
  std::shared_ptr<CountingSiteIcons> icons = std::make_shared<CountingSiteIcons>(
      std::make_shared<chat::SiteIconsRepo>(service, std::make_shared<NoSiteIconStore>(), repoScope, 10));
};

TEST_F(SourceFaviconBackend, TwoViewsOfOneHostMakeOneRequestAndBothShowTheIcon) {
  functions.setSiteIcon("news.example.com", pngIcon(32));
  ASSERT_NE(load("https://news.example.com/a", "https://NEWS.example.com/b"), nullptr);
  ASSERT_TRUE(waitUntil([&] { return hasIcon(favicon("first")) && hasIcon(favicon("second")); }, 30s));
  EXPECT_EQ(icons->calls, 1);
  EXPECT_EQ(functions.siteIconRequests(), (std::vector<std::vector<std::string>>{{"news.example.com"}}));
  EXPECT_FALSE(findItem(favicon("first"), "faviconPlaceholderDisc")->isVisible());
}

}  // namespace
}  // namespace vorla::app::reply::source_favicon_views_test
