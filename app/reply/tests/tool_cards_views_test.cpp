// The weather and sports cards on screen (offscreen), fed the maps that a tool's presentation
// becomes: the header, pills and at most seven forecast days (an empty strip for none), sizes
// under a text scale of 1.6, the badge drawn in its tint and the dark card darker than the light
// one; at most six events, a start time before an event begins, the winner in bold and initials
// in place of a logo that is not a web address, a web logo loaded only once the image formats are
// back; and no card while rich cards are off.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFont>
#include <QTcpServer>
#include <QTcpSocket>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/reply/quib_reply_qml.hpp"
#include "app/reply/tool_cards_qml.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/qt/fonts.hpp"
#include "platform/qt/image_formats.hpp"
#include "app/reply/tests/reply_view_testing.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "platform/time/time_zone.hpp"

namespace vorla::app::reply::tool_cards_views_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

const bool kPrivateSettings = testing::usePrivateSettings("vorla-cards-tests");


constexpr const char* kHarness = R"(
import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply
Rectangle {
  id: root
  width: 420; height: 720
  property var presentation: null
  property int scheme: Environment.Light
  Environment.theme: AppTheme.theme
  Environment.colorScheme: root.scheme
  color: DesignColors.asset("backgroundColor", root.scheme)
  Column {
    x: 10; y: 10; width: 400; spacing: 10
    WeatherResultCard {
      objectName: "weather"
      visible: root.presentation !== null && root.presentation.type === "weather"
      weather: root.presentation && root.presentation.weather ? root.presentation.weather : ({})
    }
    SportsResultCard {
      objectName: "sports"
      visible: root.presentation !== null && root.presentation.type === "sports"
      sports: root.presentation && root.presentation.sports ? root.presentation.sports : ({})
    }
    RichToolPresentationView { objectName: "rich"; presentation: root.presentation }
  }
}
)";

model::ToolPresentation weather(std::size_t days, std::optional<std::string> condition = "Light rain") {
  model::WeatherPresentation w;
  w.title = "Weather";
  w.locationName = "Portland, OR";
  w.current.temperatureF = 71.5;
  w.current.weatherCode = 61;
  w.current.condition = std::move(condition);
  w.current.humidityPercent = 65;
  w.current.precipitationInches = 0;
  w.current.windMph = 12.96;
  for (std::size_t i = 0; i < days; ++i) {
    model::WeatherForecastDayPresentation day;
    day.date = "2025-03-" + std::to_string(14 + i);
    day.weatherCode = 0;
    day.condition = i == 1 ? std::nullopt : std::optional<std::string>("Sunny");
    day.highF = 60.4;
    day.lowF = -0.5;
    w.forecast.push_back(day);
  }
  model::ToolPresentation p;
  p.type = "weather";
  p.weather = std::move(w);
  return p;
}

model::ToolPresentation sports(std::size_t events) {
  model::SportsPresentation s;
  s.title = "NBA scores";
  for (std::size_t i = 0; i < events; ++i) {
    model::SportsEventPresentation e;
    e.league = "NBA";
    e.name = "Game " + std::to_string(i);
    e.status = "Final";
    e.venue = "Crypto.com Arena";
    e.competitors = {{"Lakers", "lal", "112", "home", "file:///etc/hosts", true},
                     {"Celtics", "bos", "104", "away", std::nullopt, false}};
    s.events.push_back(e);
  }
  s.events[0].state = "pre";
  s.events[0].date = "2025-03-15T19:30Z";
  s.events[0].status = "Scheduled";
  for (auto& c : s.events[0].competitors) {
    c.score.reset();
    c.winner.reset();
  }
  model::ToolPresentation p;
  p.type = "sports";
  p.sports = std::move(s);
  return p;
}

double designSize(QQuickItem* text) {
  return text->property("font").value<QFont>().pointSizeF() * platform::primaryLogicalDpi() / 72;
}

class ToolCardsViews : public ::testing::Test {
 protected:
  void SetUp() override { MacTextSize::shared().setScale(1.0); }
  void TearDown() override { MacTextSize::shared().setScale(1.0); }

  QQuickItem* show(const model::ToolPresentation& presentation, int scheme = 0) {
    if (!view.loadText(kHarness)) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    view.root()->setProperty("scheme", scheme);
    view.root()->setProperty("presentation", presentationValue(presentation));
    platform::uitest::nextMainTurns();
    return qobject_cast<QQuickItem*>(view.root());
  }
  std::vector<QQuickItem*> shownItems(const char* name) const {
    return platform::uitest::shownItems(view.root(), QString::fromLatin1(name));
  }
  QString textOf(const char* name) const {
    auto items = shownItems(name);
    return items.empty() ? QString() : items.front()->property("text").toString();
  }
  // The colour a person sees at a point of an item.
  QColor seenAt(QQuickItem* item, QPointF at) {
    const QImage shot = view.window()->grabWindow();
    const QPointF scene = item->mapToScene(at);
    const qreal ratio = shot.devicePixelRatio();
    return shot.pixelColor(int(scene.x() * ratio), int(scene.y() * ratio));
  }

  QmlView view;
};

TEST_F(ToolCardsViews, TheWeatherCardShowsTheHeaderPillsAndSevenDays) {
  platform::ScopedTimeZoneOverride zone(platform::TimeZone::of("America/Los_Angeles"));
  ASSERT_NE(show(weather(10)), nullptr);
  EXPECT_EQ(textOf("weatherLocation"), "Portland, OR");
  EXPECT_EQ(textOf("weatherCondition"), "Light rain");
  EXPECT_EQ(textOf("weatherTemperature"), QString::fromUtf8("72\u00B0"));
  std::vector<QString> values;
  for (auto* pill : shownItems("metricPillValue")) values.push_back(pill->property("text").toString());
  EXPECT_EQ(values, (std::vector<QString>{"13.0 mph", "65%", "0 in"}));
  auto days = shownItems("forecastDayCard");
  ASSERT_EQ(days.size(), 7u);
  EXPECT_DOUBLE_EQ(days[0]->width(), 86);
  EXPECT_EQ(findItem(days[1], "forecastCondition")->property("text").toString(), "Conditions");
  EXPECT_EQ(findItem(days[0], "forecastHighLow")->property("text").toString(),
            QString::fromUtf8("60\u00B0 / -1\u00B0"));
  EXPECT_FALSE(findItem(days[0], "forecastDate")->property("text").toString().isEmpty());
  // The rich card view shows nothing while rich cards are off.
  EXPECT_FALSE(QuibReplyRules::richToolCards());
  EXPECT_FALSE(findItem(view.root(), "rich")->isVisible());
  EXPECT_EQ(findItem(view.root(), "rich")->implicitHeight(), 0);

  ASSERT_NE(show(weather(0, std::nullopt)), nullptr);
  EXPECT_EQ(textOf("weatherCondition"), "Forecast");
  EXPECT_TRUE(shownItems("forecastDayCard").empty());
  EXPECT_EQ(shownItems("weatherForecastStrip").size(), 1u);
}

TEST_F(ToolCardsViews, ALargeTextScaleGrowsTextAndForecastBadgesButNotTheirGlyphs) {
  MacTextSize::shared().setScale(1.6);
  ASSERT_NE(show(weather(2)), nullptr);
  EXPECT_NEAR(designSize(shownItems("weatherTemperature").front()), 44.8, 0.01);
  auto* header = shownItems("weatherHeaderIcon").front();
  EXPECT_DOUBLE_EQ(header->width(), 44);
  auto* badge = shownItems("forecastGlyph").front();
  EXPECT_NEAR(badge->width(), 38.4, 0.001);
  EXPECT_DOUBLE_EQ(findItem(badge, "weatherConditionGlyph")->width(), 20);
}

TEST_F(ToolCardsViews, TheBadgeIsTintedAndTheDarkCardIsDarker) {
  ASSERT_NE(show(weather(1)), nullptr);
  auto* disc = findItem(shownItems("weatherHeaderIcon").front(), "weatherConditionDisc");
  // Rain's blue at 16 % over the card: a person sees a blue wash at the disc's edge.
  const QColor wash = seenAt(disc, QPointF(4, disc->height() / 2));
  EXPECT_GT(wash.blue(), wash.red() + 10) << wash.name().toStdString();
  auto* card = shownItems("weather").front();
  const QColor light = seenAt(card, QPointF(card->width() - 6, card->height() - 6));

  ASSERT_NE(show(weather(1), 1), nullptr);
  card = shownItems("weather").front();
  const QColor dark = seenAt(card, QPointF(card->width() - 6, card->height() - 6));
  EXPECT_LT(qGray(dark.rgb()) + 60, qGray(light.rgb())) << light.name().toStdString() << " " << dark.name().toStdString();
}

TEST_F(ToolCardsViews, TheSportsCardShowsSixEventsStartsWinnersAndInitials) {
  platform::ScopedTimeZoneOverride zone(platform::TimeZone::of("America/New_York"));
  ASSERT_NE(show(sports(8)), nullptr);
  auto events = shownItems("sportsEventRow");
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(textOf("sportsTitle"), "NBA scores");
  const QString start = findItem(events[0], "sportsStatus")->property("text").toString();
  EXPECT_NE(start, "Scheduled");
  EXPECT_TRUE(start.contains("3:30")) << start.toStdString();
  EXPECT_EQ(findItem(events[1], "sportsStatus")->property("text").toString(), "Final");
  EXPECT_EQ(findItem(events[1], "sportsVenue")->property("text").toString(), "Crypto.com Arena");

  const std::vector<QQuickItem*> rows = platform::uitest::shownItems(events[1], "sportsCompetitorRow");
  ASSERT_EQ(rows.size(), 2u);
  auto weightOf = [](QQuickItem* row, const char* name) {
    return findItem(row, name)->property("font").value<QFont>().weight();
  };
  EXPECT_EQ(weightOf(rows[0], "sportsCompetitorName"), QFont::Bold);
  EXPECT_EQ(weightOf(rows[0], "sportsCompetitorScore"), QFont::Bold);
  EXPECT_EQ(weightOf(rows[1], "sportsCompetitorName"), QFont::Normal);
  EXPECT_EQ(findItem(rows[0], "sportsCompetitorScore")->property("text").toString(), "112");
  // A "file:" logo is never loaded: the initials show.
  auto* logo = findItem(rows[0], "teamLogoImage");
  EXPECT_TRUE(logo->property("source").toUrl().isEmpty());
  EXPECT_TRUE(findItem(rows[0], "teamInitials")->isVisible());
  EXPECT_EQ(findItem(rows[0], "teamInitials")->property("text").toString(), "LAL");

  // Before the start: no scores and no winner.
  const std::vector<QQuickItem*> pre = platform::uitest::shownItems(events[0], "sportsCompetitorRow");
  ASSERT_EQ(pre.size(), 2u);
  EXPECT_EQ(findItem(pre[0], "sportsCompetitorScore")->property("text").toString(), "");
  EXPECT_EQ(weightOf(pre[0], "sportsCompetitorName"), QFont::Normal);
}

// One picture over HTTP on the loopback, to whoever asks: a JPEG, half orange and half teal.
class LogoServer {
 public:
  LogoServer() {
    QImage picture(26, 26, QImage::Format_RGB32);
    picture.fill(QColor(0xe6, 0x6e, 0x14));
    for (int y = 13; y < 26; ++y)
      for (int x = 0; x < 26; ++x) picture.setPixelColor(x, y, QColor(0x14, 0x9e, 0x9e));
    QBuffer buffer(&jpeg_);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 95);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          request_ += socket->readAll();
          if (!request_.contains("\r\n\r\n")) return;
          ++requests;
          socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\nContent-Length: " +
                        QByteArray::number(jpeg_.size()) + "\r\n\r\n" + jpeg_);
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    server_.listen(QHostAddress::LocalHost);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/lal.jpg"; }
  int requests = 0;

 private:
  QTcpServer server_;
  QByteArray jpeg_;
  QByteArray request_;
};

TEST_F(ToolCardsViews, AWebLogoLoadsOnlyOnceTheImageFormatsAreBack) {
  LogoServer server;
  // The first window's start: a JPEG logo read now would fail and never be read again.
  bool broughtBack = false;
  platform::holdBackImageFormats([&] { broughtBack = true; });
  struct Back {
    ~Back() { platform::bringBackImageFormats(); }
  } back;
  model::ToolPresentation presentation = sports(1);
  presentation.sports->events[0].competitors[0].logoUrl = server.url();
  ASSERT_NE(show(presentation), nullptr);
  auto rows = shownItems("sportsCompetitorRow");
  ASSERT_EQ(rows.size(), 2u);
  auto* logo = findItem(rows[0], "teamLogoImage");
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(logo->property("source").toUrl().isEmpty());
  EXPECT_EQ(server.requests, 0);
  EXPECT_TRUE(findItem(rows[0], "teamInitials")->isVisible());

  // The first frame drawn, on whichever thread gives the formats back: the logo is read and
  // shown in place of the initials.
  std::thread([] { platform::bringBackImageFormats(); }).join();
  EXPECT_TRUE(broughtBack);
  ASSERT_TRUE(waitUntil([&] { return logo->isVisible(); }));
  EXPECT_EQ(server.requests, 1);
  EXPECT_FALSE(findItem(rows[0], "teamInitials")->isVisible());
  const QColor top = seenAt(logo, QPointF(logo->width() / 2, 4));
  const QColor bottom = seenAt(logo, QPointF(logo->width() / 2, logo->height() - 4));
  EXPECT_GT(top.red(), top.blue() + 100) << top.name().toStdString();
  EXPECT_GT(bottom.blue(), bottom.red() + 80) << bottom.name().toStdString();
}

}  // namespace
}  // namespace vorla::app::reply::tool_cards_views_test
