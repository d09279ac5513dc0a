/*
 * Runs a real ConnectorLogo item against a loopback TLS server and checks when the image, the
 * placeholder or nothing is on screen. The fixture joins the parts: the item asks the logo store
 * installed in the engine, and the store's HTTP client trusts the test CA and is led to the
 * loopback server. Tests change the root's properties and read the server's request log to tell a
 * new fetch from a logo already in memory. A held route freezes a reply midway; it needs rearm()
 * before the load, waitHeld() before the checks and release() afterwards.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QQuickItem>

#include "app/connectors/connector_logo_provider.hpp"
#include "platform/qt/quick/template_icon_provider.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "testing/loopback/loopback_server.hpp"

namespace vorla::app::connector_logo_item_test {
namespace {

using localservices::LoopbackServer;
using localservices::Reply;
using platform::uitest::findItem;
using platform::uitest::waitUntil;

// The bytes must form an image that really decodes, since the tests wait for it to become visible.
std::string png() {
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Member order matters: ca_ must exist before server_, whose certificate it signs, and view_ comes
// last so that it is destroyed before the store and the server.
class ConnectorLogoItemTest : public ::testing::Test {
 protected:
  // One certificate names both hosts, so a single server can play the logo service and the asset
  // host.
  ConnectorLogoItemTest()
      : ca_(localservices::makeCertificate(nullptr, true, "Logo Test CA")),
        server_(LoopbackServer::Transport::Tls,
                localservices::LoopbackOptions{.certificate = localservices::makeCertificate(
                                                   &ca_, false, "logos.test", "DNS:logos.test,DNS:assets.test")}) {
    // Process id and test name keep the cache folders of parallel runs apart; clearing the folder
    // first stops a leftover logo from replacing a request that a test counts.
    folder_ = std::filesystem::temp_directory_path() /
              ("logo-item-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    platform::HttpClientConfig config;
    config.testTrustAnchorPem = ca_.certPem();
    const auto port = std::to_string(server_.port());
    // Port 443 of both names leads to the server's own port, so the tests can use plain https
    // addresses and the host names still match the certificate.
    config.testConnectTo = {"logos.test:443:127.0.0.1:" + port, "assets.test:443:127.0.0.1:" + port};
    store_ = std::make_shared<ConnectorLogoStore>(ConnectorLogoStoreOptions{
        .hosts = {.logoServiceHost = "logos.test", .assetHost = "assets.test"},
        .cacheFolder = folder_,
        .http = std::make_shared<platform::HttpClient>(std::move(config))});
    // Both providers go in before load() runs, because the item looks for its images as soon as it
    // is created. The engine takes ownership of the icon provider.
    installConnectorLogos(view_.engine(), store_);
    view_.engine().addImageProvider("icon", new platform::TemplateIconProvider({QStringLiteral(VORLA_APP_ICONS)}));
    const auto logo = png();
    server_.route("GET", "/a.png", [logo](const localservices::LoggedRequest&) {
      return Reply{.status = 200, .body = logo, .contentType = "image/png"};
    });
    server_.route("GET", "/missing.png", [](const localservices::LoggedRequest&) { return Reply{.status = 404}; });
    server_.route("GET", "/held.png", [this, logo](const localservices::LoggedRequest&) {
      server_.hold();
      return Reply{.status = 200, .body = logo, .contentType = "image/png"};
    });
  }
  // Release comes first, since a reply still held would keep awaitIdle() waiting. The folder goes
  // once the store is idle, and the error_code form keeps a failed removal from throwing in a
  // destructor.
  ~ConnectorLogoItemTest() override {
    server_.release();
    store_->awaitIdle();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The aliases let a test change the logo through the root after loading, and dark drives the
  // colour scheme that the logo sees.
  bool load(const QString& url, bool showsPlaceholder) {
    return view_.loadText(QStringLiteral(R"(
import QtQuick
import PlatformUI
import Vorla.Connectors
Item {
    property bool dark: false
    property alias url: logo.url
    property alias showsPlaceholder: logo.showsPlaceholder
    property alias onLightPlate: logo.onLightPlate
    Environment.colorScheme: dark ? Environment.Dark : Environment.Light
    width: 100; height: 100
    ConnectorLogo { id: logo; objectName: "logo"; size: 40 }
}
)")
                              .toUtf8(),
                          {{"url", url}, {"showsPlaceholder", showsPlaceholder}});
  }
  QQuickItem* placeholder() { return findItem(view_.root(), "connectorLogoPlaceholder"); }
  QQuickItem* image() { return findItem(view_.root(), "connectorLogoImage"); }

  localservices::KeyCert ca_;
  LoopbackServer server_;
  std::filesystem::path folder_;
  std::shared_ptr<ConnectorLogoStore> store_;
  platform::uitest::QmlView view_;
};

TEST_F(ConnectorLogoItemTest, RefusedAddressShowsThePlaceholderWhateverItIsAsked) {
  // The address is http, not https. It is refused before a request goes out, and the placeholder
  // appears although showsPlaceholder is false.
  ASSERT_TRUE(load("http://logos.test/a.png", false)) << view_.errors().toStdString();
  EXPECT_TRUE(placeholder()->isVisible());
  EXPECT_FALSE(image()->isVisible());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ConnectorLogoItemTest, LoadingShowsNothingUnlessAskedAndFailureShowsThePlaceholder) {
  for (bool shows : {false, true}) {
    // The release() at the end of the first pass ends the hold, so it is set up again for the
    // second.
    server_.rearm();
    // The query becomes ?0 and then ?1, so the second pass has a new address and can't be answered
    // from memory without reaching the held route.
    ASSERT_TRUE(load(QStringLiteral("https://assets.test/held.png?%1").arg(shows), shows)) << view_.errors().toStdString();
    ASSERT_TRUE(server_.waitHeld(1));
    EXPECT_EQ(placeholder()->isVisible(), shows);
    EXPECT_FALSE(image()->isVisible());
    server_.release();
    EXPECT_TRUE(waitUntil([&] { return image()->isVisible(); }));
    EXPECT_FALSE(placeholder()->isVisible());
  }
  ASSERT_TRUE(load("https://assets.test/missing.png", false));
  EXPECT_TRUE(waitUntil([&] { return placeholder()->isVisible(); }));
  EXPECT_FALSE(image()->isVisible());
}

TEST_F(ConnectorLogoItemTest, DarkReloadsLogoServiceLogosOnly) {
  ASSERT_TRUE(load("https://logos.test/a.png", false)) << view_.errors().toStdString();
  ASSERT_TRUE(waitUntil([&] { return image()->isVisible(); }));
  view_.root()->setProperty("dark", true);
  // The logo service is asked a second time, now with theme=dark.
  ASSERT_TRUE(waitUntil([&] { return server_.requests("/a.png").size() == 2 && image()->isVisible(); }));
  EXPECT_EQ(server_.requests("/a.png").back().queryValue("theme"), "dark");
  // On a light plate the light logo is wanted again: it is already in memory.
  view_.root()->setProperty("onLightPlate", true);
  EXPECT_TRUE(waitUntil([&] { return image()->isVisible(); }));
  EXPECT_EQ(server_.requests("/a.png").size(), 2u);

  // Requests are counted by path, and both hosts serve /a.png, so the log is emptied before
  // switching to the asset host.
  server_.clearLog();
  view_.root()->setProperty("onLightPlate", false);
  view_.root()->setProperty("dark", false);
  view_.root()->setProperty("url", "https://assets.test/a.png");
  ASSERT_TRUE(waitUntil([&] { return server_.requests("/a.png").size() == 1 && image()->isVisible(); }));
  const auto sourceBefore = image()->property("source");
  view_.root()->setProperty("dark", true);
  EXPECT_EQ(image()->property("source"), sourceBefore);
  EXPECT_EQ(server_.requests("/a.png").size(), 1u);
}

TEST_F(ConnectorLogoItemTest, ResultForAnEarlierAddressChangesNothing) {
  server_.rearm();
  ASSERT_TRUE(load("https://assets.test/held.png", false)) << view_.errors().toStdString();
  ASSERT_TRUE(server_.waitHeld(1));
  // The address changes while the first reply is still held, so the 404 for the new one arrives
  // first.
  view_.root()->setProperty("url", "https://assets.test/missing.png");
  ASSERT_TRUE(waitUntil([&] { return placeholder()->isVisible(); }));
  server_.release();
  store_->awaitIdle();
  // The late result may still be queued for this thread. Without these rounds the checks could
  // pass before it had a chance to reach the item.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(image()->isVisible());
  EXPECT_TRUE(placeholder()->isVisible());
}

}  // namespace
}  // namespace vorla::app::connector_logo_item_test
