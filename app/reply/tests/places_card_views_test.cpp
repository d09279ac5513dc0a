// A tool step's row and a places result's card on screen (offscreen): the row's title, tint,
// glyph and pulse by status, folding its result, its sizes under a text scale, and no card
// while rich cards are off; the rich card choice by exact type and its one tool-result frame;
// the places card's ten cards, steps, pager widths, selection from the pager and the taps,
// "Map unavailable" without a usable token; a place card's details and its link.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTest>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/chat/frames/chat_frames.hpp"
#include "app/designkit/design_colors.hpp"
#include "app/reply/quib_reply_qml.hpp"
#include "app/reply/tests/reply_view_testing.hpp"
#include "app/reply/tool_cards_qml.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/bundle/bundle_info.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::reply::places_card_views_test {
namespace {

using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::nextMainTurns;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// Initialised before main runs, so the call is made before any fixture here builds a view.
const bool kPrivateSettings = testing::usePrivateSettings("vorla-places-tests");

// The tests find the row by its objectName and set its properties after loading. One test also
// splices a status into this text by replacing the characters "width: 400 }", so that end of the
// row's line has to keep its exact spelling.
constexpr const char* kRowHarness = R"(
import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply
Rectangle {
  width: 420; height: 400
  Environment.theme: AppTheme.theme
  color: DesignColors.asset("backgroundColor", Environment.Light)
  ToolUseRow { objectName: "row"; x: 10; y: 10; width: 400 }
}
)";

// The presentation starts as null and is filled in by show(), as is the card's width. The Item
// named "space" carries the attached ChatFrameSpace from which frames() reads the reported
// rectangles, so the view has to stay inside it.
constexpr const char* kCardHarness = R"(
import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat.Frames
import Vorla.Reply
Rectangle {
  id: root
  width: 420; height: 700
  property var presentation: null
  property real cardWidth: 324
  Environment.theme: AppTheme.theme
  color: DesignColors.asset("backgroundColor", Environment.Light)
  Item {
    objectName: "space"
    anchors.fill: parent
    ChatFrameSpace.name: "chatDrawer"
    RichToolPresentationView {
      objectName: "rich"
      x: 10; y: 10; width: root.cardWidth
      drawsCards: true
      presentation: root.presentation
    }
  }
}
)";

// The index counts from zero and the name from one: place(1) is "Place 2" at "11 Pine St",
// latitude 45.51. Each optional detail is filled in; a test that needs one missing clears it
// afterwards.
model::PlacePresentation place(int i) {
  model::PlacePresentation p;
  p.name = "Place " + std::to_string(i + 1);
  p.address = std::to_string(10 + i) + " Pine St";
  p.latitude = 45.5 + i / 100.0;
  p.longitude = -122.6;
  p.distanceMeters = 305;
  p.rating = 4.5;
  p.reviewCount = 120;
  p.price = "$$";
  p.isOpenNow = true;
  return p;
}

// The type is a parameter so that a test can pair a places object with a type that does not name
// it. A count of 0 still gives a places object, with an empty list, which is a different case from
// no object at all.
model::ToolPresentation placesResult(int count, std::string type = "places") {
  model::PlacesPresentation places;
  places.near = "Near Pine St";
  places.latitude = 45.5;
  places.longitude = -122.6;
  for (int i = 0; i < count; ++i) places.places.push_back(place(i));
  model::ToolPresentation p;
  p.type = std::move(type);
  p.places = std::move(places);
  return p;
}

// Resolved for the light scheme, which is also the one the harnesses name for their background.
QColor asset(const char* name) { return DesignColors::asset(name).in(platform::ColorScheme::Light); }

// Each test gets its own view, but the text scale belongs to the whole process, so it is put back
// to 1.0 both before and after a test.
class ToolUseRowView : public ::testing::Test {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    ASSERT_TRUE(view.loadText(kRowHarness)) << view.errors().toStdString();
  }
  // Runs after a failed assertion too, so the 1.3 of the size test cannot reach the next test.
  void TearDown() override { MacTextSize::shared().setScale(1.0); }
  QQuickItem* row() { return findItem(view.root(), "row"); }
  // Looked up on each call rather than kept, because a test may load the harness again and then
  // has a new row.
  QQuickItem* part(const char* name) { return findItem(row(), name); }
  // A QVariantMap iterates in key order, not in the order written at the call: iconName, status,
  // summary, toolName. The row therefore passes through half-set states, and the expectations hold
  // only for the state after the last property and the turns that follow.
  void set(const QVariantMap& values) {
    for (auto it = values.begin(); it != values.end(); ++it) row()->setProperty(it.key().toUtf8(), it.value());
    nextMainTurns();
  }
  QmlView view;
};

TEST_F(ToolUseRowView, TitleTintGlyphAndPulseFollowTheStatus) {
  // The summary is a QVariant so that "no summary" (an invalid value) and "an empty summary" can
  // be told apart; the title differs between them.
  struct Case {
    QVariant summary;
    int status;
    QString title;
    const char* tint;
    QString glyph;
  };
  // With the same completed status, a missing summary falls back to the tool's name while an empty
  // one is kept and leaves the title blank. Only the row in progress keeps the icon it was given;
  // the finished ones swap it for a check or an x.
  const std::vector<Case> cases = {
      {QVariant(), ToolCardRules::InProgress, QString::fromUtf8("Running web_search\u2026"), "accent", "ic_globe"},
      {QString(""), ToolCardRules::Completed, "", "secondaryTextColor", "ic_check"},
      {QVariant(), ToolCardRules::Completed, "web_search", "secondaryTextColor", "ic_check"},
      {QVariant(), ToolCardRules::Failed, "web_search", "secondaryTextColor", "ic_x"},
  };
  for (const auto& c : cases) {
    // A fresh row for each case, so no pulse or title is left over from the one before. It starts
    // in progress, and set() then moves it to the case's status.
    ASSERT_TRUE(view.loadText(kRowHarness));
    set({{"toolName", "web_search"}, {"iconName", "ic_globe"}, {"summary", c.summary}, {"status", c.status}});
    EXPECT_EQ(part("toolUseTitle")->property("text").toString(), c.title) << c.tint;
    EXPECT_EQ(part("toolUseTitle")->property("color").value<QColor>(), asset(c.tint)) << c.title.toStdString();
    EXPECT_EQ(part("toolUseGlyph")->property("iconName").toString(), c.glyph);
    // Made in progress, the row pulsed; once over it stands still at full opacity.
    const bool pulses = c.status == ToolCardRules::InProgress;
    EXPECT_EQ(view.root()->findChild<QObject*>("toolUsePulseAnimation")->property("running").toBool(), pulses);
    // Exactly 1, since a pulse that merely stopped could leave the line at whatever dimmed value
    // it had reached.
    if (!pulses) EXPECT_EQ(part("toolUseHeader")->opacity(), 1);
  }
  // A row that comes on screen finished never pulses.
  ASSERT_TRUE(view.loadText(QString::fromLatin1(kRowHarness).replace("width: 400 }", "width: 400; status: ToolCardRules.Failed }").toUtf8()));
  // The status had to be in the QML text itself: set() would come after the row had already been
  // made in progress.
  EXPECT_FALSE(row()->property("isPulsing").toBool());
  EXPECT_EQ(part("toolUseGlyph")->property("iconName").toString(), "ic_x");
  // An empty name in progress.
  ASSERT_TRUE(view.loadText(kRowHarness));
  EXPECT_EQ(part("toolUseTitle")->property("text").toString(), QString::fromUtf8("Running \u2026"));
  EXPECT_TRUE(row()->property("isPulsing").toBool());
  // The pulse dims the line.
  EXPECT_TRUE(waitUntil([&] { return part("toolUseHeader")->opacity() < 0.9; }));
}

TEST_F(ToolUseRowView, AResultUnfoldsAndFoldsAndWithoutOneNothingHappens) {
  set({{"toolName", "web_search"}, {"status", ToolCardRules::Completed}});
  // With no result there is nothing to unfold: the chevron is hidden, and a click on the button
  // must leave isExpanded false.
  EXPECT_FALSE(part("toolUseChevron")->isVisible());
  click(part("toolUseButton"));
  nextMainTurns();
  EXPECT_FALSE(row()->property("isExpanded").toBool());

  set({{"result", "**Found** three sources"}});
  EXPECT_TRUE(part("toolUseChevron")->isVisible());
  EXPECT_FALSE(part("toolUseResult")->isVisible());
  click(part("toolUseButton"));
  EXPECT_TRUE(row()->property("isExpanded").toBool());
  // isExpanded flips with the click, but the chevron turns over time, so its final angle is waited
  // for.
  ASSERT_TRUE(waitUntil([&] { return part("toolUseChevron")->rotation() == 90; }));
  EXPECT_TRUE(part("toolUseResult")->isVisible());
  // At scale 1.0 the text starts at 32, which is the 24 of the disc and 8 more.
  EXPECT_DOUBLE_EQ(part("toolUseResultText")->x(), 32);
  click(part("toolUseButton"));
  // The result stays visible for a while after the click, so the chevron's angle is read only once
  // it has gone.
  ASSERT_TRUE(waitUntil([&] { return !part("toolUseResult")->isVisible(); }));
  EXPECT_EQ(part("toolUseChevron")->rotation(), 0);
}

TEST_F(ToolUseRowView, SizesFollowTheTextScaleAndNoCardShowsWhileCardsAreOff) {
  // The row was already loaded at scale 1.0 by SetUp, so these sizes show that a living row
  // follows a change of scale.
  MacTextSize::shared().setScale(1.3);
  set({{"toolName", "places"}, {"status", ToolCardRules::Completed}, {"result", "done"}});
  // The disc is 24 × 1.3 = 31.2, and the glyph and chevron are 12 × 1.3 = 15.6. The tolerance is
  // for floating-point products only.
  EXPECT_NEAR(part("toolUseDisc")->width(), 31.2, 1e-9);
  EXPECT_NEAR(part("toolUseGlyph")->width(), 15.6, 1e-9);
  EXPECT_NEAR(part("toolUseChevron")->width(), 15.6, 1e-9);
  click(part("toolUseButton"));
  // Only the disc's part of the indent grows: 24 × 1.3 + 8 = 39.2. Scaling the whole 32 would give
  // 41.6.
  EXPECT_NEAR(part("toolUseResultText")->x(), 39.2, 1e-9);

  // A precondition of the loop below: with rich cards on, an empty slot would be the wrong
  // expectation, so the test stops here instead.
  ASSERT_FALSE(QuibReplyRules::richToolCards());
  // The presentation is one a card could be made from, three places under the right type, so it is
  // the switch that keeps the slot empty. The height is checked as well because a hidden item can
  // still have one.
  for (int status : {ToolCardRules::InProgress, ToolCardRules::Completed, ToolCardRules::Failed}) {
    set({{"status", status}, {"presentation", presentationValue(placesResult(3))}});
    EXPECT_FALSE(part("toolUseCardSlot")->isVisible()) << status;
    EXPECT_EQ(part("toolUseCardSlot")->height(), 0) << status;
  }
}

// show() loads the harness again, so item pointers taken before a call to it must not be used
// after it.
class PlacesCardView : public ::testing::Test {
 protected:
  // Gives null both when the harness fails to load and when the presentation yields no places
  // card. The first is recorded with ADD_FAILURE, since a fatal ASSERT cannot be used in a
  // function that returns a value.
  QQuickItem* show(const model::ToolPresentation& presentation, double width = 324) {
    if (!view.loadText(kCardHarness)) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    // The width goes in before the presentation, so the card is laid out at its final width from
    // the start.
    view.root()->setProperty("cardWidth", width);
    view.root()->setProperty("presentation", presentationValue(presentation));
    nextMainTurns();
    return findItem(view.root(), "placesResultCard");
  }
  std::vector<QQuickItem*> shown(const char* name) {
    return platform::uitest::shownItems(view.root(), QString::fromLatin1(name));
  }
  int selected(QQuickItem* card) { return card->property("effectiveSelectedIndex").toInt(); }
  // Reads the rectangles through the attached object of the "space" item. Passing true creates
  // that object when it is missing, though the harness already makes it by setting its name.
  QList<QRectF> frames() {
    auto* space = qobject_cast<ChatFrameSpaceAttached*>(
        qmlAttachedPropertiesObject<ChatFrameSpace>(findItem(view.root(), "space"), true));
    return space->toolResultFrames();
  }
  QmlView view;
};

// Three near misses make no card: the right type without its object, the type with a capital
// letter, and another type that does carry a places object.
TEST_F(PlacesCardView, TheChoiceIsByExactTypeWithItsObjectAndAShownCardReportsOneFrame) {
  auto noObject = placesResult(0);
  // placesResult(0) alone would still draw a card, with an empty list; resetting the optional
  // takes the object itself away.
  noObject.places.reset();
  for (const auto& presentation : {noObject, placesResult(2, "Places"), placesResult(2, "location")}) {
    show(presentation);
    EXPECT_TRUE(shown("placesResultCard").empty()) << presentation.type;
    EXPECT_TRUE(shown("weatherResultCard").empty());
    EXPECT_TRUE(shown("sportsResultCard").empty());
    // Without a card the view must also take no room in whatever holds it.
    EXPECT_EQ(findItem(view.root(), "rich")->implicitHeight(), 0);
    EXPECT_TRUE(frames().isEmpty());
  }
  ASSERT_NE(show(placesResult(2)), nullptr);
  // The frame is reported some time after the card appears, so it is waited for rather than read
  // at once.
  ASSERT_TRUE(waitUntil([&] { return frames().size() == 1; }));
  EXPECT_EQ(frames().front().width(), 324);
  EXPECT_GT(frames().front().height(), 180 + 82);
}

TEST_F(PlacesCardView, TwelvePlacesGiveTenCardsAndTheStepsStopAtTheEnds) {
  auto* card = show(placesResult(12));
  ASSERT_NE(card, nullptr);
  auto* pager = findItem(card, "placesPager");
  // Twelve places go in and ten cards come out, so the valid indices are 0 to 9.
  EXPECT_EQ(pager->property("count").toInt(), 10);
  EXPECT_EQ(selected(card), 0);
  auto* previous = findItem(card, "previousPlaceButton");
  auto* next = findItem(card, "nextPlaceButton");
  EXPECT_FALSE(previous->isEnabled());
  EXPECT_TRUE(next->isEnabled());
  click(next);
  EXPECT_EQ(selected(card), 1);
  // Index 10 exists in the twelve places but not among the ten cards, so the call is ignored and
  // the selection stays at 1. Index 9, the last card, is accepted below.
  QMetaObject::invokeMethod(card, "choosePlace", Q_ARG(int, 10));
  EXPECT_EQ(selected(card), 1);
  QMetaObject::invokeMethod(card, "choosePlace", Q_ARG(int, 9));
  EXPECT_EQ(selected(card), 9);
  // The selection changes within the call, while the buttons and the pager are read only after the
  // turns in which they may catch up.
  nextMainTurns();
  EXPECT_FALSE(next->isEnabled());
  EXPECT_TRUE(previous->isEnabled());
  EXPECT_EQ(pager->property("currentIndex").toInt(), 9);
  // The selected card wears the accent border; only it has the link.
  std::vector<QQuickItem*> selectedCards;
  for (auto* placeCard : shown("placeCard"))
    if (placeCard->property("isSelected").toBool()) selectedCards.push_back(placeCard);
  ASSERT_EQ(selectedCards.size(), 1u);
  EXPECT_EQ(selectedCards[0]->property("index").toInt(), 9);
  // The badge counts from one, so the card at index 9 reads "10".
  EXPECT_EQ(findItem(selectedCards[0], "placeBadgeText")->property("text").toString(), "10");
  EXPECT_EQ(shown("placeMapsLink").size(), 1u);
  // No token in the bundle: the map is unavailable, the header and pager work.
  EXPECT_EQ(shown("mapUnavailableText").size(), 1u);
  EXPECT_EQ(shown("mapUnavailableText").front()->property("text").toString(), "Map unavailable");
  // The loader holds no item at all: the map is not built and then covered by the text, it is
  // never made.
  EXPECT_EQ(findItem(card, "placesMapLoader")->property("item").value<QObject*>(), nullptr);
}

TEST_F(PlacesCardView, ThePagerCentresACardAndSelectsTheOneItRestsOn) {
  struct Case {
    double pagerWidth;
    double cardWidth;
    double margin;
  };
  // The margin is half of what the card leaves free: (300 - 236) / 2 = 32 and (250 - 220) / 2 =
  // 15. In a pager of 200 the card of 220 is the wider one, and the margin stops at 0 instead of
  // becoming -10.
  for (const Case& c : {Case{300, 236, 32}, Case{250, 220, 15}, Case{200, 220, 0}}) {
    // The result card is 24 wider than its pager, so a pager of 300 needs a card of 324.
    auto* card = show(placesResult(3), c.pagerWidth + 24);
    ASSERT_NE(card, nullptr);
    auto* pager = findItem(card, "placesPager");
    EXPECT_EQ(pager->width(), c.pagerWidth);
    EXPECT_EQ(pager->property("cardWidth").toDouble(), c.cardWidth);
    EXPECT_EQ(pager->property("sideMargin").toDouble(), c.margin);
    EXPECT_EQ(shown("placeCard").front()->width(), c.cardWidth);
  }
  auto* card = show(placesResult(3), 324);
  auto* pager = findItem(card, "placesPager");
  // Resting on the third card selects index 2.
  pager->setProperty("contentX", 2 * (236 + 8) - 32);
  // contentX is now 2 × 244 - 32 = 456: two steps of a card and its gap, less the side margin,
  // which puts the third card in the middle.
  nextMainTurns();
  ASSERT_EQ(pager->property("currentIndex").toInt(), 2);
  // Moving the content changes the pager's current index; the card takes it as its selection when
  // pagerSettled runs, which the test calls itself.
  QMetaObject::invokeMethod(card, "pagerSettled");
  EXPECT_EQ(selected(card), 2);
  // A tap on the partly shown second card selects it and moves it to the middle.
  auto* second = shown("placeCard").at(1);
  // The second card spans 244 to 480 in the content and the view starts at 456, so only its last
  // 24 are on screen. A point 6 from its right edge lands 18 inside the pager; its centre, at 362,
  // would be out of view.
  const QPointF visible = second->mapToScene(QPointF(second->width() - 6, second->height() / 2));
  // Guards the click below: a point left of the pager would hit something else and say nothing
  // about the tap.
  ASSERT_GT(visible.x(), pager->mapToScene(QPointF(0, 0)).x());
  QTest::mouseClick(view.window(), Qt::LeftButton, {}, visible.toPoint());
  EXPECT_EQ(selected(card), 1);
  EXPECT_EQ(pager->property("currentIndex").toInt(), 1);
  // The index changes at once but the content glides, so its resting place, 244 - 32 = 212, is
  // waited for with half a pixel to spare.
  ASSERT_TRUE(waitUntil([&] { return std::abs(pager->property("contentX").toDouble() - (244 - 32)) < 0.5; }));
}

TEST_F(PlacesCardView, NoPlacesOnePlaceAndTokensThatCannotBeUsed) {
  auto* card = show(placesResult(0));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(findItem(card, "placesNear")->property("text").toString(), "Near Pine St");
  EXPECT_FALSE(findItem(card, "previousPlaceButton")->isVisible());
  // With no places there is no valid index, so both the effective and the stored selection are -1.
  // With one place both become 0.
  EXPECT_EQ(selected(card), -1);
  EXPECT_EQ(card->property("selectedPlaceIndex").toInt(), -1);
  EXPECT_EQ(shown("mapUnavailableText").size(), 1u);

  card = show(placesResult(1));
  EXPECT_FALSE(findItem(card, "nextPlaceButton")->isVisible());
  EXPECT_EQ(selected(card), 0);
  EXPECT_EQ(card->property("selectedPlaceIndex").toInt(), 0);

  // The library's digests are set, so only the token decides.
  const platform::OrderedJson digests = {{"VorlaMapLibraryScriptIntegrity", "sha384-a"},
                                         {"VorlaMapLibraryStyleIntegrity", "sha384-b"}};
  // Three tokens that cannot be used: none at all, a value that is not a string, and a string with
  // the wrong prefix.
  for (const platform::OrderedJson& token : {platform::OrderedJson(), platform::OrderedJson(7),
                                             platform::OrderedJson("sk.secret")}) {
    // A copy for each round, so a token from the round before is not still in the bundle.
    auto values = digests;
    if (!token.is_null()) values["MBXAccessToken"] = token;
    // Has to stand before show(), while the card is being made, and lasts until the end of the
    // round.
    platform::ScopedBundleOverride bundle{platform::BundleInfo(values)};
    card = show(placesResult(2));
    EXPECT_EQ(shown("mapUnavailableText").size(), 1u) << token.dump();
    EXPECT_EQ(card->property("mapAccessToken").toString(), "");
  }
  // A usable token without the digests: the library is never run unchecked.
  platform::ScopedBundleOverride bundle{platform::BundleInfo(platform::OrderedJson{{"MBXAccessToken", "pk.abc"}})};
  show(placesResult(2));
  EXPECT_EQ(shown("mapUnavailableText").size(), 1u);
}

TEST_F(PlacesCardView, APlaceCardShowsItsDetailsAndTheSelectedOneItsLink) {
  // The second place loses its address and review count, is closed and has a whole-number rating,
  // so one result covers both the full and the sparse line of details.
  auto result = placesResult(2);
  result.places->places[1].address.clear();
  result.places->places[1].rating = 4;
  result.places->places[1].reviewCount.reset();
  result.places->places[1].isOpenNow = false;
  auto* card = show(result);
  ASSERT_NE(card, nullptr);
  auto cards = shown("placeCard");
  ASSERT_EQ(cards.size(), 2u);
  // 305 metres are about 0.19 miles, shown as 0.2. In the sparse line below, a rating of 4 has no
  // decimal, and a missing review count takes its brackets with it.
  EXPECT_EQ(findItem(cards[0], "placeDetails")->property("text").toString(), "0.2 mi  4.5 (120)  $$  Open");
  EXPECT_EQ(findItem(cards[1], "placeDetails")->property("text").toString(), "0.2 mi  4  $$  Closed");
  EXPECT_TRUE(findItem(cards[0], "placeMapsLink")->isVisible());
  EXPECT_FALSE(findItem(cards[1], "placeMapsLink")->isVisible());
  EXPECT_TRUE(findItem(cards[1], "placeBadge")->property("color").value<QColor>() == asset("borderColorSubtle"));
  EXPECT_TRUE(findItem(cards[0], "placeBadge")->property("color").value<QColor>() == asset("accent"));
  const QString url = cards[1]->property("mapsAddress").toString();
  // The ampersand straight after the name shows that an empty address adds nothing to the query,
  // not even a separator.
  EXPECT_TRUE(url.contains("q=Place%202&")) << url.toStdString();
  // A person sees the selected card's accent border, and the other's subtle one.
  const QImage shot = view.window()->grabWindow();
  auto seen = [&](QQuickItem* item) {
    // One unit inside the left edge and halfway up, away from the corners. The grabbed image is in
    // device pixels, hence the factor: at a ratio of 2 the point (11, 50) is read at (22, 100).
    const QPointF at = item->mapToScene(QPointF(1, item->height() / 2)) * shot.devicePixelRatio();
    return shot.pixelColor(int(at.x()), int(at.y()));
  };
  const QColor accent = asset("accent");
  const QColor border = seen(cards[0]);
  // The three channel differences are added up, and a sum below 60 counts as the accent, which
  // leaves room for blending at the edge. The other card must lie beyond the same limit, so the
  // two checks cannot both pass on one colour.
  EXPECT_LT(std::abs(border.red() - accent.red()) + std::abs(border.green() - accent.green()) +
                std::abs(border.blue() - accent.blue()),
            60)
      << border.name().toStdString() << " " << accent.name().toStdString();
  const QColor other = seen(cards[1]);
  EXPECT_GT(std::abs(other.red() - accent.red()) + std::abs(other.green() - accent.green()) +
                std::abs(other.blue() - accent.blue()),
            60)
      << other.name().toStdString();
}

}  // namespace
}  // namespace vorla::app::reply::places_card_views_test
