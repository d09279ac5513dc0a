// The message rows on screen (offscreen): the look a message gets, the failure card's controls,
// the reply's menu and action bar with its copy, the context ring and its popover, the metrics
// button, the attachments row and the mascot's trail; the row model's signals and loaders; and
// the share menu's choices.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/chat/chat_rows_qml.hpp"
#include "app/chat/message_row_model.hpp"
#include "app/designkit/design_colors.hpp"
#include "app/markdown/source_link_labels.hpp"
#include "app/mascot/chat_quib_environment.hpp"
#include "app/reply/quib_reply_qml.hpp"
#include "app/shell/mac_announcements.hpp"
#include "app/shell/mac_share_button.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/temporary_folder.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "platform/qt/to_qml.hpp"
#include "platform/workspace/workspace.hpp"
#include "shared/model/presentation/toasts.hpp"

namespace vorla::app::chat::message_rows_ui_test {
namespace {

using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::shownItem;
using platform::uitest::shownItems;
using platform::uitest::waitUntil;

const bool kPrivateSettings = platform::uitest::useTemporaryFolderFor("VORLA_CONFIG_HOME", "vorla-chat-tests");

QString accessibleText(QQuickItem* item, QAccessible::Text which) {
  QAccessibleInterface* accessible = item != nullptr ? QAccessible::queryAccessibleInterface(item) : nullptr;
  return accessible != nullptr ? accessible->text(which) : QStringLiteral("<no interface>");
}
QString accessibleName(QQuickItem* item) { return accessibleText(item, QAccessible::Name); }

constexpr const char* kRowHarness = R"(
import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat
Item {
  id: root
  width: 700; height: 500
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.Light
  property var message: ({})
  property bool withRetry: false
  property bool withReportFailure: false
  property bool withRateUp: false
  property bool withRateDown: false
  property bool withReport: false
  property var calls: []
  property alias row: row
  function note(name) { root.calls = root.calls.concat([name]) }
  MessageRow {
    id: row
    objectName: "row"
    width: root.width
    message: root.message
  }
  // Properties named "on…" cannot be bound: the actions are set from script.
  onWithRetryChanged: row.onRetryReply = root.withRetry ? (() => root.note("retry")) : null
  onWithReportFailureChanged: row.onReportFailure = root.withReportFailure ? (() => root.note("reportFailure")) : null
  onWithRateUpChanged: row.onRateUp = root.withRateUp ? (() => root.note("rateUp")) : null
  onWithRateDownChanged: row.onRateDown = root.withRateDown ? (() => root.note("rateDown")) : null
  onWithReportChanged: row.onReport = root.withReport ? (() => root.note("report")) : null
}
)";

model::ChatMessage reply(std::string text) {
  model::ChatMessage message;
  message.id = "r1";
  message.senderName = "Vorla";
  message.text = std::move(text);
  return message;
}

model::ChatMessage own(std::string text) {
  model::ChatMessage message;
  message.id = "u1";
  message.senderName = "You";
  message.isCurrentUser = true;
  message.text = std::move(text);
  return message;
}

class MessageRows : public ::testing::Test {
 protected:
  void SetUp() override {
    registerChatQuibKeys();
    MacTextSize::shared().setScale(1.0);
    setCopyToastsForProcess(&toasts);
    ASSERT_TRUE(view.loadText(kRowHarness)) << view.errors().toStdString();
  }
  void TearDown() override {
    setCopyToastsForProcess(nullptr);
    platform::EnvironmentValues::setDefault(chatQuibActivityKey(), QVariant());
    MacTextSize::shared().setScale(1.0);
  }

  void show(const model::ChatMessage& message, const std::vector<const char*>& actions = {}) {
    for (const char* flag : {"withRetry", "withReportFailure", "withRateUp", "withRateDown", "withReport"}) {
      root()->setProperty(flag, false);
    }
    for (const char* flag : actions) root()->setProperty(flag, true);
    root()->setProperty("message", messageValue(message));
    platform::uitest::nextMainTurns();
  }
  QQuickItem* root() const { return qobject_cast<QQuickItem*>(view.root()); }
  QQuickItem* row() const { return findItem(view.root(), "row"); }
  QQuickItem* shown(const char* name) const { return shownItem(row(), name); }
  QString textOf(const char* name) const {
    QQuickItem* item = shown(name);
    return item == nullptr ? QString() : item->property("text").toString();
  }
  QStringList calls() const { return root()->property("calls").toStringList(); }
  QStringList menuTitles() const {
    QStringList titles;
    for (const auto& item : row()->property("menuItems").toList()) {
      const QVariantMap map = item.toMap();
      titles.append(map.value("separator").toBool() ? QStringLiteral("-") : map.value("title").toString());
    }
    return titles;
  }
  QStringList failureButtons() const {
    QStringList titles;
    if (QQuickItem* tryAgain = shown("tryAgainButton")) titles.append(tryAgain->property("title").toString());
    if (QQuickItem* report = shown("failureReportButton")) titles.append(report->property("title").toString());
    if (shown("failureReportedText") != nullptr) titles.append("Reported");
    return titles;
  }
  void snapshot(const char* name) {
    if (const char* folder = std::getenv("VORLA_UI_SNAPSHOT_DIR")) {
      platform::uitest::saveWindowPng(view.window(), QString::fromUtf8(folder) + "/" + name + ".png");
    }
  }

  model::ToastManager toasts;
  QmlView view;
};

TEST_F(MessageRows, EachMessageGetsTheFirstLookThatHolds) {
  auto divider = own("Earlier messages were summarised");
  divider.isDivider = true;
  divider.attachments.push_back({model::MessageAttachmentKind::DOCUMENT, "a.pdf", "d1", std::nullopt});
  show(divider);
  EXPECT_EQ(shown("rowDivider")->property("label").toString(), "Earlier messages were summarised");
  EXPECT_EQ(shown("messageAttachmentsRow"), nullptr);
  EXPECT_EQ(shown("ownMessage"), nullptr);

  auto withheld = reply("secret");
  withheld.replyWithheld = true;
  withheld.replyFinishReason = model::GenerationFinishReason::PROVIDER_BUSY;
  show(withheld, {"withRetry", "withReportFailure"});
  EXPECT_EQ(textOf("withheldText"), "Reply not shared");
  EXPECT_EQ(shown("replyMessage"), nullptr);

  auto member = own("Hi all");
  member.familyMemberId = "f1";
  member.senderName = "Ada";
  member.senderInitials = "A";
  show(member);
  ASSERT_NE(shown("memberMessage"), nullptr);
  EXPECT_EQ(textOf("senderName"), "Ada");
  EXPECT_EQ(shown("memberAvatar")->property("name").toString(), "Ada");
  EXPECT_EQ(shown("ownMessage"), nullptr);
  member.senderInitials = "?";
  show(member);
  EXPECT_TRUE(shown("memberAvatar")->property("name").isNull());
  member.senderInitials = "";
  show(member);
  EXPECT_EQ(shown("memberAvatar")->property("name").toString(), "Ada");

  auto failed = own("");
  failed.deliveryFailed = true;
  show(failed);
  EXPECT_EQ(shown("ownBubble"), nullptr);
  EXPECT_EQ(textOf("notSentText"), "Not sent");
  EXPECT_NE(findItem(row(), "quibTrail"), nullptr);
  failed.deliveryFailed = false;
  show(failed);
  EXPECT_EQ(shown("notSentText"), nullptr);
  EXPECT_NE(findItem(row(), "quibTrail"), nullptr);
}

TEST_F(MessageRows, OnlyTheExactPlaceholderShowsTheBlocksView) {
  auto preparing = reply("Preparing...");
  preparing.isTypingPreview = true;
  preparing.isStreaming = true;
  show(preparing);
  EXPECT_NE(shown("quibContentBlocks"), nullptr);
  EXPECT_EQ(shown("messageActionBar"), nullptr);
  EXPECT_TRUE(menuTitles().isEmpty());

  preparing.text = "Preparing\u2026";
  show(preparing);
  EXPECT_EQ(shown("quibContentBlocks"), nullptr);
  EXPECT_NE(shown("replyMarkdown"), nullptr);
}

TEST_F(MessageRows, FailureCardOffersWhatTheKindAndTheActionsAllow) {
  struct Case {
    model::GenerationFinishReason reason;
    std::vector<const char*> actions;
    bool reported;
    QStringList buttons;
    bool card;
  };
  using R = model::GenerationFinishReason;
  const std::vector<Case> cases{
      {R::MANUAL_STOP, {"withRetry"}, false, {}, true},
      {R::PROVIDER_BUSY, {"withRetry", "withReportFailure"}, false, {"Try Again", "Report a problem"}, true},
      {R::PROVIDER_BUSY, {"withRetry", "withReportFailure"}, true, {"Try Again", "Reported"}, true},
      // No retry for these kinds; the report needs its own action.
      {R::TOOL_BUDGET, {"withRetry"}, false, {}, true},
      {R::SPEND_CAP, {"withRetry"}, false, {}, true},
      {R::SPEND_CAP, {"withRetry", "withReportFailure"}, false, {"Report a problem"}, true},
      {R::ACCESS_REVOKED, {"withRetry", "withReportFailure"}, false, {}, true},
      {R::MAX_TOKENS, {"withReportFailure"}, false, {"Report a problem"}, true},
      {R::PROVIDER_BUSY, {}, false, {}, false},
  };
  for (const auto& c : cases) {
    auto message = reply("");
    message.replyFinishReason = c.reason;
    if (c.reported) message.responseReport = model::ResponseReport{};
    show(message, c.actions);
    SCOPED_TRACE(std::string(model::id(c.reason)));
    EXPECT_EQ(shown("failureCard") != nullptr, c.card);
    if (c.card) {
      EXPECT_EQ(failureButtons(), c.buttons);
    }
  }

  auto busy = reply("");
  busy.replyFinishReason = R::PROVIDER_BUSY;
  show(busy, {"withRetry", "withReportFailure"});
  EXPECT_EQ(textOf("failureText"), "Vorla is busy right now. Try again in a moment.");
  click(shown("tryAgainButton"));
  click(shown("failureReportButton"));
  EXPECT_EQ(calls(), (QStringList{"retry", "reportFailure"}));

  // Metadata's finish reason wins, even a completed one.
  busy.generationMetadata = model::GenerationMetadata{};
  show(busy, {"withRetry", "withReportFailure"});
  EXPECT_EQ(shown("failureCard"), nullptr);
}

// A stopped or failed reply's sentence reaches a reader as a reply's words do: a static text of
// its words, shown to the reader as its row shows (as when a chat is opened again).
TEST_F(MessageRows, TheSentenceOfAStoppedOrFailedReplyIsReadAsAReplysWordsAre) {
  platform::uitest::ScreenReader reader;
  struct Row {
    const char* name;
    std::optional<model::GenerationFinishReason> reason;
    const char* text;  // the reply's own words
    const char* item;  // what says them
    QString heard;
  };
  using R = model::GenerationFinishReason;
  const Row rows[] = {
      {"a reply's words", std::nullopt, "Tuesday works.", "markdownSegment0", QStringLiteral("Tuesday works.")},
      {"stopped before any of it came", R::MANUAL_STOP, "", "failureText",
       QStringLiteral("Stopped when requested by you.")},
      {"failed", R::PROVIDER_FAILURE, "", "failureText", QStringLiteral("The model ran into a problem.")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto message = reply(row.text);
    message.replyFinishReason = row.reason;
    show(message, {"withRetry"});
    // The words' item shows once the row has made its segments, a turn or more after the row
    // (more on a busy machine).
    QQuickItem* says = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (says = shown(row.item)) != nullptr; })) << "no " << row.item << " shown";
    // A reply's words are a reader's object, named, once its document is laid out, a turn or so
    // after it shows (until then it says nothing and is none).
    ASSERT_TRUE(waitUntil([&] { return QAccessible::queryAccessibleInterface(says) != nullptr; })) << "no reader's object";
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(says);
    EXPECT_EQ(face->role(), QAccessible::StaticText);
    EXPECT_TRUE(waitUntil([&] { return accessibleName(says) == row.heard; }))
        << "read as \"" << accessibleName(says).toStdString() << "\"";
    EXPECT_TRUE(platform::uitest::shownToAReaderNow(says)) << "not shown to a reader";
  }
}

// A reply on its way from the placeholder to its end, stopped or not: whatever a reader is told of
// as it shows in the row has a role and a name (the stopped or failed reply's card was told as a
// nameless panel); what has none is hidden from the reader.
TEST_F(MessageRows, WhatAReaderIsToldAsAReplyGoesOnItsWayHasARoleAndAName) {
  platform::uitest::ScreenReader reader;
  using R = model::GenerationFinishReason;
  auto preparing = reply("Preparing...");
  preparing.isTypingPreview = true;
  preparing.isStreaming = true;
  auto streaming = reply("Tuesday");
  streaming.isTypingPreview = true;
  streaming.isStreaming = true;
  auto stoppedEarly = reply("");
  stoppedEarly.replyFinishReason = R::MANUAL_STOP;
  auto stoppedLate = reply("Tuesday works");
  stoppedLate.replyFinishReason = R::MANUAL_STOP;
  auto failed = reply("");
  failed.replyFinishReason = R::PROVIDER_BUSY;
  struct Step {
    const char* name;
    model::ChatMessage message;
    std::vector<const char*> actions;
    std::optional<const char*> activity;  // the mascot's action on this reply
  };
  const Step steps[] = {
      {"preparing", preparing, {}, "preparing"},
      {"thinking", preparing, {}, "thinking"},
      {"streaming", streaming, {}, "writing"},
      {"settled", reply("Tuesday works."), {"withRateUp", "withRateDown"}, std::nullopt},
      {"stopped before any of it came", stoppedEarly, {"withRetry"}, std::nullopt},
      {"stopped with some of it", stoppedLate, {"withRetry", "withRateUp"}, std::nullopt},
      {"failed", failed, {"withRetry", "withReportFailure"}, std::nullopt},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    reader.clear();
    platform::EnvironmentValues::setDefault(
        chatQuibActivityKey(), step.activity ? QVariant(QVariantMap{{"messageID", "r1"}, {"id", "a"}, {"action", *step.activity}})
                                             : QVariant());
    show(step.message, step.actions);
    platform::uitest::nextMainTurns();
    EXPECT_EQ(platform::uitest::shownWithoutARoleOrName(reader), std::vector<std::string>{});
  }
}

TEST_F(MessageRows, RestSpotPrecedesTheCardOnlyForATextlessReply) {
  auto stopped = reply("");
  stopped.replyFinishReason = model::GenerationFinishReason::PROVIDER_FAILURE;
  show(stopped, {"withRetry"});
  row()->setProperty("showsRestingQuib", true);
  platform::uitest::nextMainTurns();
  EXPECT_NE(shown("failureDock"), nullptr);
  snapshot("failure-card");

  stopped.text = "Half an answer";
  show(stopped, {"withRetry"});
  EXPECT_EQ(shown("failureDock"), nullptr);
  EXPECT_NE(shown("actionBarDock"), nullptr);
}

TEST_F(MessageRows, ReplyMenuFollowsRatingAndReport) {
  auto settled = reply("An answer");
  show(settled);
  EXPECT_EQ(menuTitles(), (QStringList{"Copy Message", "Share\u2026"}));

  settled.humanRating = model::HumanRating{model::HumanRatingValue::DOWN, 1};
  show(settled, {"withRateUp", "withRateDown", "withReport"});
  EXPECT_EQ(menuTitles(), (QStringList{"Copy Message", "Share\u2026", "-", "Helpful", "Not Helpful", "Report\u2026"}));

  settled.humanRating = model::HumanRating{model::HumanRatingValue::UP, 1};
  show(settled, {"withRateUp", "withRateDown", "withReport"});
  EXPECT_EQ(menuTitles(), (QStringList{"Copy Message", "Share\u2026", "-", "Helpful", "Not Helpful"}));

  auto streaming = reply("Half");
  streaming.isStreaming = true;
  show(streaming, {"withRateUp"});
  EXPECT_TRUE(menuTitles().isEmpty());
  EXPECT_EQ(shown("messageActionBar"), nullptr);
}

// A secondary click on the reply's column, its failure card or its action bar opens the reply's
// menu, whose items run the row's actions; while the reply is written nothing opens.
TEST_F(MessageRows, SecondaryClickOpensTheReplyMenu) {
  auto stopped = reply("Half an answer");
  stopped.replyFinishReason = model::GenerationFinishReason::PROVIDER_BUSY;
  stopped.humanRating = model::HumanRating{model::HumanRatingValue::DOWN, 1};
  show(stopped, {"withRetry", "withRateUp", "withRateDown", "withReport"});
  QObject* menu = row()->findChild<QObject*>("replyMenu");
  ASSERT_NE(menu, nullptr);
  // A synthesized click can land inside the double-click interval of an earlier one: it is
  // sent again until a menu shows.
  auto secondaryClick = [&](QQuickItem* item, QPointF at, QObject* expected) {
    const QPoint point = item->mapToScene(at).toPoint();
    for (int attempt = 0; attempt < 3; ++attempt) {
      QTest::mouseClick(view.window(), Qt::RightButton, Qt::NoModifier, point, 50);
      if (waitUntil([&] { return expected->property("visible").toBool(); }, std::chrono::seconds(1))) return true;
    }
    return false;
  };
  auto closeMenus = [&](QObject* other) {
    for (QObject* open : {menu, other}) {
      if (open != nullptr) QMetaObject::invokeMethod(open, "close");
    }
    waitUntil([&] { return !menu->property("visible").toBool(); });
  };

  QQuickItem* card = shown("failureCard");
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(secondaryClick(card, QPointF(card->width() - 2, card->height() / 2), menu));
  QStringList titles;
  for (QObject* item : menu->findChildren<QObject*>("replyMenuItem")) titles << item->property("text").toString();
  EXPECT_EQ(titles, menuTitles().replaceInStrings("-", ""));
  {
    // A reader meets the menu's entries by their names, the separator as a separator or not at
    // all, never as a nameless menu item (it was told `menu item ""`).
    platform::uitest::ScreenReader reader;
    QStringList met;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* face) {
      if (face == nullptr) return;
      if (face->role() == QAccessible::MenuItem) met << face->text(QAccessible::Name);
      if (face->role() == QAccessible::Separator) met << QStringLiteral("-");
      for (int i = 0; i < face->childCount(); ++i) walk(face->child(i));
    };
    // From the menu as a reader meets it: what holds its first entry.
    QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(menu->findChild<QObject*>("replyMenuItem"));
    while (popup != nullptr && popup->role() != QAccessible::PopupMenu) popup = popup->parent();
    ASSERT_NE(popup, nullptr) << "the menu is no popup menu to a reader";
    walk(popup);
    QStringList expected = menuTitles();
    QStringList withoutSeparators = QStringList(expected).replaceInStrings("-", "");
    withoutSeparators.removeAll(QString());
    EXPECT_THAT(met.join(", ").toStdString(), ::testing::AnyOf(expected.join(", ").toStdString(), withoutSeparators.join(", ").toStdString()));
  }
  closeMenus(nullptr);

  QQuickItem* bar = shown("messageActionBar");
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(secondaryClick(bar, QPointF(bar->width() - 4, bar->height() / 2), menu));
  // The items run the row's actions.
  QQuickItem* helpful = nullptr;
  for (QObject* item : menu->findChildren<QObject*>("replyMenuItem")) {
    if (item->property("text").toString() == "Helpful") helpful = qobject_cast<QQuickItem*>(item);
  }
  ASSERT_NE(helpful, nullptr);
  QMetaObject::invokeMethod(helpful, "triggered");
  EXPECT_EQ(calls(), QStringList{"rateUp"});
  closeMenus(nullptr);

  // While the reply is written nothing opens.
  auto streaming = reply("Half");
  streaming.isStreaming = true;
  show(streaming, {"withRateUp"});
  EXPECT_FALSE(secondaryClick(shown("replyColumn"), QPointF(4, 4), menu));
}

// Where a secondary click lands on a settled reply, whatever the reply is made of: the reply's
// own menu opens, named by the reply, and no other menu with it (the chat text's own menu, with
// the same items, opened beneath it over the text).
struct ReplyClickRow {
  std::string name;
  std::string text;
  bool inBlocks;
  // Where in the reply's written text the click lands: at its start or on its link.
  enum class At { TextStart, ALink } at;
  friend void PrintTo(const ReplyClickRow& row, std::ostream* out) { *out << row.name; }
};

class ReplyClicks : public MessageRows, public ::testing::WithParamInterface<ReplyClickRow> {};

TEST_P(ReplyClicks, ASecondaryClickOnAReplyOpensTheReplysMenuAlone) {
  const ReplyClickRow& param = GetParam();
  auto settled = reply(param.text);
  if (param.inBlocks) {
    model::content_block::Thinking thinking;
    thinking.text = "Weighing it.";
    thinking.durationMs = 400;
    settled.contentBlocks = {thinking, model::content_block::Text{param.text, false}};
    row()->setProperty("replyBlocks", reply::blocksValue(settled.contentBlocks));
  }
  show(settled, {"withRateUp", "withRateDown"});
  QObject* menu = row()->findChild<QObject*>("replyMenu");
  ASSERT_NE(menu, nullptr);
  QQuickItem* text = shown(param.inBlocks ? "segmentText" : "replyMarkdown");
  ASSERT_NE(text, nullptr);
  QQuickItem* segment = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    segment = shownItem(text, "markdownSegment0");
    return segment != nullptr && segment->property("length").toInt() > 0 && segment->height() > 8;
  }));
  QPointF at(4, segment->height() / 2);
  if (param.at == ReplyClickRow::At::ALink) {
    bool found = false;
    for (qreal x = 1; x < segment->width() && !found; x += 2) {
      QString link;
      QMetaObject::invokeMethod(segment, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x),
                                Q_ARG(qreal, segment->height() / 2));
      if (!link.isEmpty()) {
        at = QPointF(x + 2, segment->height() / 2);
        found = true;
      }
    }
    ASSERT_TRUE(found) << "no link in the reply";
  }
  const auto openMenus = [&] {
    std::vector<std::string> names;
    for (const platform::PopupLayer& layer : platform::openPopupLayers(view.window())) {
      names.push_back(layer.popup->objectName().toStdString());
    }
    return names;
  };
  // A synthesized click can land inside the double-click interval of an earlier one: it is sent
  // again until a menu shows.
  const QPoint point = segment->mapToScene(at).toPoint();
  bool opened = false;
  for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
    QTest::mouseClick(view.window(), Qt::RightButton, Qt::NoModifier, point, 50);
    opened = waitUntil([&] { return !openMenus().empty(); }, std::chrono::seconds(1));
  }
  ASSERT_TRUE(opened) << "no menu opened";
  platform::uitest::nextMainTurns();
  EXPECT_EQ(openMenus(), std::vector<std::string>{"replyMenu"});
  EXPECT_TRUE(menu->property("title").toString().startsWith("Reply: "))
      << "named \"" << menu->property("title").toString().toStdString() << "\"";
  QMetaObject::invokeMethod(menu, "close");
  EXPECT_TRUE(waitUntil([&] { return openMenus().empty(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Where, ReplyClicks,
    ::testing::Values(
        ReplyClickRow{"APlainReplysText", "Hello from the plain side", false, ReplyClickRow::At::TextStart},
        ReplyClickRow{"TheTextOfAReplyMadeOfBlocks", "Hello from the blocks", true, ReplyClickRow::At::TextStart},
        ReplyClickRow{"ALinkInAPlainReply", "See [the guide](https://www.example.com/guide) first", false,
                      ReplyClickRow::At::ALink},
        ReplyClickRow{"ALinkInAReplyMadeOfBlocks", "See [the guide](https://www.example.com/guide) first", true,
                      ReplyClickRow::At::ALink}),

    [](const ::testing::TestParamInfo<ReplyClickRow>& info) { return info.param.name; });

TEST_F(MessageRows, EveryCopyWritesTheClipboardAndToasts) {
  const std::string linked = "See [S1](https://www.example.com/a/b)";
  show(reply(linked));
  std::vector<std::string> ids;
  auto latest = [&] {
    const auto notice = toasts.toastState().value();
    if (!notice) return std::string();
    ids.push_back(notice->id());
    return notice->content().message + "/" + notice->content().icon;
  };
  QGuiApplication::clipboard()->setText("before");
  click(shown("copyButton"));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), shortenedLinkLabels(linked));
  EXPECT_NE(shortenedLinkLabels(linked), linked);
  EXPECT_EQ(latest(), "Copied/check_circle");
  click(shown("copyButton"));
  EXPECT_EQ(latest(), "Copied/check_circle");
  // A bubble's copy takes the text as it is.
  ChatRowRules rules;
  rules.copyMessageText(QString::fromStdString(linked));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), linked);
  EXPECT_EQ(latest(), "Copied/check_circle");
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
}

TEST_F(MessageRows, ActionBarFeedbackLineAndGlyphScale) {
  auto rated = reply("An answer");
  rated.humanRating = model::HumanRating{model::HumanRatingValue::DOWN, 1};
  show(rated, {"withRateUp", "withRateDown", "withReport"});
  EXPECT_EQ(textOf("thanksText"), "Thanks for the feedback");
  ASSERT_NE(shown("reportProblemButton"), nullptr);
  EXPECT_EQ(shown("reportProblemButton")->property("title").toString(), "Report a problem");
  EXPECT_TRUE(shown("notHelpfulButton") != nullptr);
  EXPECT_EQ(findItem(shown("notHelpfulButton"), "actionGlyph")->property("isSelected").toBool(), true);
  click(findItem(shown("reportProblemButton"), "inlineTextButton"));
  EXPECT_EQ(calls(), QStringList{"report"});

  rated.responseReport = model::ResponseReport{};
  show(rated, {"withRateUp", "withRateDown", "withReport"});
  EXPECT_EQ(shown("reportProblemButton"), nullptr);
  EXPECT_EQ(textOf("reportedText"), "Reported");

  auto plain = reply("An answer");
  show(plain);
  EXPECT_EQ(shown("helpfulButton"), nullptr);
  EXPECT_EQ(shown("feedbackLine"), nullptr);

  for (auto [scale, glyph, inset] : {std::tuple{1.0, 16.0, 14.0}, std::tuple{1.6, 25.6, 9.2}}) {
    MacTextSize::shared().setScale(scale);
    platform::uitest::nextMainTurns();
    EXPECT_NEAR(findItem(shown("copyButton"), "glyphIcon")->width(), glyph, 1e-6);
    EXPECT_NEAR(shown("actionBarButtons")->x(), -inset, 1e-6);
  }
  MacTextSize::shared().setScale(1.0);

  row()->setProperty("showsRestingQuib", true);
  row()->setProperty("showsDisclaimer", true);
  platform::uitest::nextMainTurns();
  // The column places its children when the window polishes, which a main turn alone may not reach.
  ASSERT_TRUE(QQuickTest::qWaitForPolish(view.window()));
  QQuickItem* column = shown("actionBarColumn");
  QQuickItem* disclaimer = shown("disclaimerText");
  EXPECT_NEAR(column->height(), 61.2, 1e-6);
  EXPECT_NEAR(disclaimer->y() + disclaimer->height(), 61.2, 1e-6);
  EXPECT_EQ(disclaimer->property("text").toString(), "Vorla is AI and can make mistakes.");
  snapshot("reply-row");
}

// "Helpful" and "Not helpful" read as a screen reader hears them as toggle buttons: checkable
// buttons (never check boxes), checked and pressed while their rating is given, whatever Qt's
// controls write over QML's as they are made, as a reader starts and at each press; and a reader
// is told as each comes on or goes off (the desktop's bridge sends a change of checked, never one
// of pressed).
TEST_F(MessageRows, TheRatingButtonsAreToggleButtonsCheckedWhileTheirRatingIsGivenAndToldAsItChanges) {
  struct Row {
    std::optional<model::HumanRatingValue> rating;
    bool helpfulOn;
    bool notHelpfulOn;
  };
  const std::vector<Row> rows{
      {std::nullopt, false, false},
      {model::HumanRatingValue::UP, true, false},
      {model::HumanRatingValue::DOWN, false, true},
  };
  std::optional<platform::uitest::ScreenReader> reader;
  const auto expectRead = [&](QQuickItem* button, bool on, const std::string& what) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(face, nullptr) << what;
    EXPECT_EQ(face->role(), QAccessible::Button) << what;
    EXPECT_EQ(face->state().pressed, on) << what;
    EXPECT_TRUE(face->state().checkable) << what;
    EXPECT_EQ(face->state().checked, on) << what;
  };
  // A reader that starts once the bar is shown hears it as one that was there before.
  {
    auto given = reply("An answer");
    given.humanRating = model::HumanRating{model::HumanRatingValue::UP, 1};
    show(given, {"withRateUp", "withRateDown"});
    platform::uitest::nextMainTurns();
    reader.emplace();
    platform::uitest::nextMainTurns();
    expectRead(shown("helpfulButton"), true, "helpfulButton heard by a reader started later");
    expectRead(shown("notHelpfulButton"), false, "notHelpfulButton heard by a reader started later");
  }
  QStringList heard;
  MacAnnouncements::setPosterForTesting([&](MacAnnouncementAlert& alert) { heard << alert.text(); });
  for (const Row& row : rows) {
    auto answer = reply("An answer");
    if (row.rating) answer.humanRating = model::HumanRating{*row.rating, 1};
    show(answer, {"withRateUp", "withRateDown"});
    platform::uitest::nextMainTurns();
    for (const auto& [name, on] : {std::pair{"helpfulButton", row.helpfulOn}, std::pair{"notHelpfulButton", row.notHelpfulOn}}) {
      QQuickItem* button = shown(name);
      ASSERT_NE(button, nullptr) << name;
      expectRead(button, on, name);
    }
  }
  // A bar shown with its rating says nothing; a rating asked for with its button is heard with
  // its thanks once it is given.
  EXPECT_TRUE(heard.isEmpty()) << heard.join(", ").toStdString();
  show(reply("An answer"), {"withRateUp", "withRateDown"});
  QQuickItem* bar = shown("actionBarButtons");
  for (; bar != nullptr && !bar->property("ratingAsked").isValid(); bar = bar->parentItem()) {
  }
  ASSERT_NE(bar, nullptr);
  click(shown("helpfulButton"));
  EXPECT_TRUE(heard.isEmpty());
  bar->setProperty("rating", QStringLiteral("UP"));
  EXPECT_EQ(heard, QStringList{"Thanks for the feedback"});
  // Given by its button, the rating leaves it pressed once the press is over.
  platform::uitest::nextMainTurns();
  expectRead(shown("helpfulButton"), true, "helpfulButton after its click");
  expectRead(shown("notHelpfulButton"), false, "notHelpfulButton after Helpful's click");
  MacAnnouncements::setPosterForTesting(nullptr);

  // As the rating changes, a reader is told of each button that comes on or goes off, once, and
  // of nothing else: not of a press that leaves the rating as it was.
  const auto told = [&] {
    std::vector<std::string> heard;
    for (const auto& change : reader->checkedChanges()) heard.push_back(platform::uitest::describe(change));
    reader->clear();
    return heard;
  };
  // (Each described by its reply's first words.)
  const std::string helpful =
      platform::uitest::describe(platform::uitest::Spoken{QAccessible::Button, "Helpful", QStringLiteral("Reply: An answer")});
  const std::string notHelpful = platform::uitest::describe(
      platform::uitest::Spoken{QAccessible::Button, "Not helpful", QStringLiteral("Reply: An answer")});
  const struct Change {
    const char* rating;
    std::vector<std::string> told;
  } changes[] = {
      {"DOWN", {helpful + " not checked", notHelpful + " checked"}},
      {"UP", {helpful + " checked", notHelpful + " not checked"}},
      {nullptr, {helpful + " not checked"}},
      {"DOWN", {notHelpful + " checked"}},
  };
  told();
  for (const Change& change : changes) {
    bar->setProperty("rating", change.rating != nullptr ? QVariant(QString::fromLatin1(change.rating)) : QVariant());
    platform::uitest::nextMainTurns();
    auto heard = told();
    std::sort(heard.begin(), heard.end());
    auto expected = change.told;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(heard, expected) << "to " << (change.rating != nullptr ? change.rating : "none");
  }
  click(shown("notHelpfulButton"));
  platform::uitest::nextMainTurns();
  EXPECT_EQ(told(), std::vector<std::string>{}) << "a press on the button that is on";
}

// Every reply's controls are named alike; each is described by its reply's first words, so a
// reader tells which reply it acts on (they were told "Copy response" and nothing more on every
// reply). The visible labels stay.
TEST_F(MessageRows, EachReplysControlsAreDescribedByItsFirstWords) {
  struct Row {
    const char* text;
    const char* described;
  };
  for (const Row& each : {Row{"Pack a sweater and boots, it will be cold there.", "Reply: Pack a sweater and boots, it will be\u2026"},
                          Row{"**Tuesday** works.", "Reply: Tuesday works."}}) {
    SCOPED_TRACE(each.text);
    auto rated = reply(each.text);
    rated.humanRating = model::HumanRating{model::HumanRatingValue::DOWN, 1};
    show(rated, {"withRateUp", "withRateDown", "withReport"});
    for (const char* name : {"copyButton", "macShareButtonArea", "helpfulButton", "notHelpfulButton"}) {
      QQuickItem* control = shown(name);
      ASSERT_NE(control, nullptr) << name;
      EXPECT_EQ(accessibleText(control, QAccessible::Description).toStdString(), each.described) << name;
    }
    QQuickItem* report = findItem(shown("reportProblemButton"), "inlineTextButton");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(accessibleText(report, QAccessible::Description).toStdString(), each.described);
    EXPECT_EQ(accessibleName(report), "Report a problem");
    EXPECT_EQ(accessibleName(shown("copyButton")), "Copy response");

    // Shown as its content blocks, its chips too: each reply that thought has a "Thought for a
    // moment" (told alike on every reply before), described after what it says of itself.
    model::content_block::Thinking thinking;
    thinking.text = "Weighing the weather there.";
    thinking.durationMs = 400;
    model::content_block::Text said;
    said.text = each.text;
    rated.contentBlocks = {thinking, said};
    row()->setProperty("replyBlocks", reply::blocksValue(rated.contentBlocks));
    show(rated, {"withRateUp", "withRateDown", "withReport"});
    const auto chips = shownItems(row(), "quibReceiptChip");
    ASSERT_EQ(chips.size(), 1u);
    EXPECT_EQ(accessibleName(chips.front()), chips.front()->property("title").toString());
    EXPECT_EQ(accessibleText(chips.front(), QAccessible::Description).toStdString(),
              std::string("Completed. Opens details. ") + each.described);
    EXPECT_EQ(accessibleText(shown("copyButton"), QAccessible::Description).toStdString(), each.described);
    row()->setProperty("replyBlocks", QVariant());
  }
}

TEST_F(MessageRows, ContextRingPopoverClosesWhenCompactionEnds) {
  show(reply("An answer"));
  QVariantMap ring{{"usage", QVariantMap{{"usedTokens", 100}, {"maxTokens", 128000}}},
                   {"isCompacting", false},
                   {"isResponding", false},
                   {"canCompact", true}};
  row()->setProperty("contextRing", ring);
  platform::uitest::nextMainTurns();
  QQuickItem* button = shown("contextRingButton");
  ASSERT_NE(button, nullptr);
  QQuickItem* area = findItem(button, "contextRingArea");
  EXPECT_EQ(accessibleName(area), "Context window");
  EXPECT_EQ(accessibleText(area, QAccessible::Description), "<1% full");
  click(findItem(button, "contextRingArea"));
  EXPECT_TRUE(button->property("showDetail").toBool());
  ring["isCompacting"] = true;
  row()->setProperty("contextRing", ring);
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(button->property("showDetail").toBool());
  ring["isCompacting"] = false;
  row()->setProperty("contextRing", ring);
  platform::uitest::nextMainTurns();
  EXPECT_FALSE(button->property("showDetail").toBool());

  ChatRowRules rules;
  const auto usage = [](int used, int max) { return QVariantMap{{"usedTokens", used}, {"maxTokens", max}}; };
  EXPECT_EQ(rules.percentLabel(usage(100, 128000)).toString(), "<1%");
  EXPECT_TRUE(rules.percentLabel(usage(0, 128000)).isNull());
  EXPECT_EQ(rules.tokenLabel(1023), "1023");
  EXPECT_EQ(rules.ringColor(0.9, true, 0), rules.ringColor(0.95, false, 0));
  EXPECT_EQ(rules.ringColor(0.75, false, 0), QColor(245, 166, 35));

  // Nothing used yet, whatever the maximum: no percent, and the button says so.
  ring["usage"] = QVariantMap{{"usedTokens", 0}, {"maxTokens", 128000}};
  row()->setProperty("contextRing", ring);
  platform::uitest::nextMainTurns();
  EXPECT_EQ(accessibleText(findItem(shown("contextRingButton"), "contextRingArea"), QAccessible::Description),
            "Not measured yet");
}

TEST_F(MessageRows, StatsButtonParsesOnOpenAndExplainsAMissingLine) {
  show(reply("An answer"));
  row()->setProperty("showsInferenceStats", true);
  row()->setProperty("inferenceStatsLabel", "Hosted \u00B7 12 tok/s \u00B7 total 3 s");
  platform::uitest::nextMainTurns();
  QQuickItem* button = shown("inferenceStatsButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->property("headline").toString(), "12 tok/s");
  click(findItem(button, "inferenceStatsArea"));
  ASSERT_TRUE(waitUntil([&] { return shownItem(view.window()->contentItem(), "statsSourceChip") != nullptr; }));
  EXPECT_EQ(shownItem(view.window()->contentItem(), "statsSourceChip")->property("text").toString(), "HOSTED");
  std::vector<QString> names;
  for (QQuickItem* name : shownItems(view.window()->contentItem(), "statsName")) names.push_back(name->property("text").toString());
  EXPECT_EQ(names, (std::vector<QString>{"Speed", "total"}));
  button->setProperty("isShowingStats", false);

  EXPECT_EQ(accessibleText(findItem(button, "inferenceStatsArea"), QAccessible::Description), "12 tok/s");

  row()->setProperty("inferenceStatsLabel", "Hosted");
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(button->property("headline").isNull());
  EXPECT_EQ(accessibleText(findItem(button, "inferenceStatsArea"), QAccessible::Description), "None for this response");
  row()->setProperty("inferenceStatsLabel", QVariant());
  platform::uitest::nextMainTurns();
  click(findItem(button, "inferenceStatsArea"));
  EXPECT_TRUE(waitUntil([&] { return shownItem(view.window()->contentItem(), "inferenceStatsEmpty") != nullptr; }));
}

constexpr const char* kAttachmentsHarness = R"(
import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat
import Vorla.Chat.Attachments
Item {
  id: root
  width: 700; height: 300
  Environment.theme: AppTheme.theme
  property var asked: []
  property var attachments: []
  MessageAttachmentsRow {
    objectName: "attachments"
    attachments: root.attachments
    loadImage: (id, thumbnail, done) => { root.asked = root.asked.concat([id + ":" + thumbnail]); done(null) }
    loadDocument: (id, done) => done(null)
  }
  DocumentTileLabel { objectName: "plainLabel"; y: 100; fileName: "a-very-long-file-name-that-will-not-fit-on-one-line.pdf" }
  DocumentTileLabel { objectName: "badgeLabel"; y: 160; reservesRemoveBadge: true; fileName: "a-very-long-file-name-that-will-not-fit-on-one-line.pdf" }
  QuibTrail { objectName: "trail"; y: 220; width: 300; messageID: "m1" }
}
)";

TEST_F(MessageRows, AttachmentsInOrderWithLoadersAndDocumentLabels) {
  QmlView attachments;
  ASSERT_TRUE(attachments.loadText(kAttachmentsHarness)) << attachments.errors().toStdString();
  auto* root = qobject_cast<QQuickItem*>(attachments.root());
  model::MessageAttachment image{model::MessageAttachmentKind::IMAGE, std::nullopt, std::nullopt, std::nullopt};
  model::MessageAttachment document{model::MessageAttachmentKind::DOCUMENT, std::nullopt, "d1", std::nullopt};
  model::MessageAttachment second{model::MessageAttachmentKind::IMAGE, std::nullopt, "i2", std::nullopt};
  root->setProperty("attachments", attachmentsValue({image, document, second}));
  platform::uitest::nextMainTurns();
  auto items = shownItems(root, "attachmentItem");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_LT(items[0]->x(), items[1]->x());
  EXPECT_LT(items[1]->x(), items[2]->x());
  EXPECT_NE(findItem(items[0], "attachmentImageTile"), nullptr);
  // A document without a name is "Document", and spoken so.
  EXPECT_EQ(accessibleName(findItem(items[1], "macAttachmentTile")), "Document: Document");
  EXPECT_EQ(findItem(items[1], "documentTileLabel")->property("fileName").toString(), "Document");
  EXPECT_NE(findItem(items[2], "attachmentImageTile"), nullptr);
  EXPECT_EQ(root->property("asked").toStringList(), (QStringList{":true", "i2:true"}));

  for (auto [scale, plain, badge] : {std::tuple{1.0, 160.0, 180.0}, std::tuple{1.3, 208.0, 232.8}}) {
    MacTextSize::shared().setScale(scale);
    platform::uitest::nextMainTurns();
    EXPECT_NEAR(findItem(root, "plainLabel")->width(), plain, 1e-6);
    EXPECT_NEAR(findItem(root, "badgeLabel")->width(), badge, 1e-6);
  }
  MacTextSize::shared().setScale(1.0);

  QQuickItem* trail = findItem(root, "trail");
  EXPECT_FALSE(trail->isVisible());
  platform::EnvironmentValues::setDefault(chatQuibActivityKey(),
                                          QVariantMap{{"messageID", "M1"}, {"id", "a"}, {"action", "search"}});
  platform::uitest::nextMainTurns();
  EXPECT_FALSE(trail->isVisible());
  EXPECT_EQ(trail->height(), 0);
  platform::EnvironmentValues::setDefault(chatQuibActivityKey(),
                                          QVariantMap{{"messageID", "m1"}, {"id", "a"}, {"action", "search"}});
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(trail->isVisible());
}

constexpr const char* kFooterHarness = R"(
import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat
Item {
  id: root
  width: 700; height: 600
  Environment.theme: AppTheme.theme
  property var earlier: ({})
  property var latest: ({})
  property alias registry: registry
  ChatLatestReplyFooter { id: registry }
  Column {
    width: root.width
    MessageRow { objectName: "earlierRow"; width: parent.width; message: root.earlier; rowOrder: 0; footerRegistry: registry }
    MessageRow {
      id: latestRow
      objectName: "latestRow"
      width: parent.width
      message: root.latest
      rowOrder: 1
      marksLatestReplyFooter: true
      footerRegistry: registry
      Component.onCompleted: latestRow.onRetryReply = () => {}
    }
  }
}
)";

QStringList namesOf(const QVariantList& anchors) {
  QStringList names;
  for (const QVariant& anchor : anchors) {
    QObject* object = anchor.value<QObject*>();
    names.append(object != nullptr ? object->objectName() : QStringLiteral("<none>"));
  }
  return names;
}

TEST_F(MessageRows, TheLatestReplysFooterListsItsFailureRowBeforeItsActionBar) {
  QmlView footer;
  ASSERT_TRUE(footer.loadText(kFooterHarness)) << footer.errors().toStdString();
  QObject* root = footer.root();
  auto stopped = reply("Half an answer");
  stopped.replyFinishReason = model::GenerationFinishReason::PROVIDER_FAILURE;
  root->setProperty("earlier", messageValue(reply("An earlier answer")));
  root->setProperty("latest", messageValue(stopped));
  auto* registry = root->property("registry").value<ChatLatestReplyFooter*>();
  ASSERT_NE(registry, nullptr);
  // Only the row that marks the footer reports, the failure row first.
  ASSERT_TRUE(waitUntil([&] { return registry->anchors().size() == 2; }));
  EXPECT_EQ(namesOf(registry->anchors()), (QStringList{"failureRow", "messageActionBar"}));
  // Streaming again: no longer settled, the bar leaves the footer.
  stopped.isStreaming = true;
  root->setProperty("latest", messageValue(stopped));
  EXPECT_TRUE(waitUntil([&] { return !namesOf(registry->anchors()).contains("messageActionBar"); }));
}

TEST(ChatLatestReplyFooter, ReportersAreJoinedInViewOrderAndLeaveWhenEmptyOrGone) {
  ChatLatestReplyFooter footer;
  QSignalSpy changes(&footer, &ChatLatestReplyFooter::anchorsChanged);
  QObject a, b, c;
  a.setObjectName("a");
  b.setObjectName("b");
  c.setObjectName("c");
  auto later = std::make_unique<QObject>();
  later->setObjectName("later");
  const auto list = [](std::initializer_list<QObject*> objects) {
    QVariantList anchors;
    for (QObject* object : objects) anchors.append(QVariant::fromValue(object));
    return anchors;
  };
  footer.report(later.get(), 5, list({later.get()}));
  footer.report(&a, 2, list({&a, &b}));  // one reporter's anchors stay in its order
  EXPECT_EQ(namesOf(footer.anchors()), (QStringList{"a", "b", "later"}));
  footer.report(&c, 3, list({&c}));
  EXPECT_EQ(namesOf(footer.anchors()), (QStringList{"a", "b", "c", "later"}));
  footer.report(&a, 2, list({&b}));  // a new report replaces the reporter's last
  EXPECT_EQ(namesOf(footer.anchors()), (QStringList{"b", "c", "later"}));
  const auto before = changes.count();
  footer.report(&a, 2, list({&b}));  // the same again: no change
  EXPECT_EQ(changes.count(), before);
  footer.report(&c, 3, {});  // empty: withdrawn
  EXPECT_EQ(namesOf(footer.anchors()), (QStringList{"b", "later"}));
  later.reset();  // a reporter gone drops out
  EXPECT_EQ(namesOf(footer.anchors()), (QStringList{"b"}));
}

constexpr const char* kHoverHarness = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Chat.Hover
Item {
  id: root
  width: 300; height: 200
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.Dark
  property int taps: 0
  Rectangle {
    objectName: "view"
    x: 50; y: 50; width: 100; height: 40
    color: "transparent"
    TapHandler { onTapped: root.taps += 1 }
    MacHoverHighlight { objectName: "highlight"; anchors.fill: parent; radius: 20 }
  }
}
)";

TEST(MacHoverHighlight, TintsWhileThePointerIsOverAndLetsClicksThrough) {
  QmlView view;
  ASSERT_TRUE(view.loadText(kHoverHarness)) << view.errors().toStdString();
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QQuickItem* highlight = findItem(view.root(), "highlight");
  QQuickItem* shape = findItem(highlight, "hoverShape");
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->property("radius").toDouble(), 20);
  EXPECT_EQ(shape->property("color").value<QColor>(), DesignColors::asset("primaryTextColor").dark);
  EXPECT_EQ(shape->opacity(), 0);
  QTest::mouseMove(view.window(), QPoint(100, 70));
  ASSERT_TRUE(waitUntil([&] { return highlight->property("isHovered").toBool(); }));
  EXPECT_DOUBLE_EQ(shape->opacity(), 0.06);  // at once: no animation
  click(highlight);
  EXPECT_EQ(view.root()->property("taps").toInt(), 1);
  QTest::mouseMove(view.window(), QPoint(250, 150));
  ASSERT_TRUE(waitUntil([&] { return !highlight->property("isHovered").toBool(); }));
  EXPECT_EQ(shape->opacity(), 0);
}

MessageRowInput inputOf(model::ChatMessage message) {
  MessageRowInput input;
  input.message = std::move(message);
  return input;
}

TEST(MessageRowModelRows, EqualListsAndFreshActionsEmitNothingAndAStreamedReplyOneChange) {
  MessageRowModel model;
  std::vector<MessageRowInput> rows;
  for (int i = 0; i < 5; ++i) {
    auto message = reply("text " + std::to_string(i));
    message.id = "m" + std::to_string(i);
    rows.push_back(inputOf(std::move(message)));
  }
  rows[2].onRateUp = [] {};
  model.apply(rows);
  auto& list = model.rowModel();
  QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
  QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(&list, &QAbstractItemModel::modelReset);

  model.apply(rows);
  rows[2].onRateUp = [] {};  // a fresh closure, the same presence
  model.apply(rows);
  EXPECT_EQ(changed.count() + inserted.count() + reset.count(), 0);

  auto longer = *rows[4].message;
  longer.text += " more";
  rows[4].message = std::move(longer);
  model.apply(rows);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 4);
  EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 4);

  rows[2].onRateUp = nullptr;  // presence changes: the row changes
  model.apply(rows);
  EXPECT_EQ(changed.count(), 2);

  int rated = 0;
  rows[3].onRateDown = [&] { ++rated; };
  model.apply(rows);
  EXPECT_TRUE(model.rateDown("m3"));
  EXPECT_FALSE(model.rateDown("m2"));
  EXPECT_FALSE(model.retryReply("nope"));
  EXPECT_EQ(rated, 1);
}

TEST(MessageRowModelThreads, LoadersRunOnAWorkerAndAnswerOnTheMainThread) {
  QmlView view;
  ASSERT_TRUE(view.loadText("import QtQuick\nItem { property var answers: [] }"));
  MessageRowModel model;
  view.engine().setObjectOwnership(&model, QQmlEngine::CppOwnership);
  QJSValue wrapped = view.engine().newQObject(&model);
  (void)wrapped;
  const auto mainThread = std::this_thread::get_id();
  std::atomic<bool> onWorker{false};
  std::atomic<int> calls{0};
  std::string askedId;
  auto message = own("");
  message.id = "u1";
  auto input = inputOf(message);
  input.onLoadAttachmentImage = [&](const std::string& id, bool thumbnail) -> std::optional<Bytes> {
    onWorker = std::this_thread::get_id() != mainThread;
    askedId = id + (thumbnail ? ":thumb" : ":full");
    ++calls;
    return Bytes{1, 2, 3};
  };
  model.apply({input});

  QJSValue collected = view.engine().newArray();
  QJSValue done = view.engine().evaluate("(function(list) { return function(bytes) { list.push(bytes === null ? -1 : new Uint8Array(bytes).length) } })");
  QJSValue callback = done.call({collected});
  model.loadAttachmentImage("u1", "", true, callback);
  model.loadAttachmentImage("missing", "x", false, callback);  // no loader: null at once
  EXPECT_EQ(collected.property("length").toInt(), 1);
  ASSERT_TRUE(waitUntil([&] { return collected.property("length").toInt() == 2; }));
  EXPECT_TRUE(onWorker.load());
  EXPECT_EQ(askedId, ":thumb");
  EXPECT_EQ(collected.property(0).toInt(), -1);
  EXPECT_EQ(collected.property(1).toInt(), 3);
}

TEST(MacShareMenu, OffersEmailOnlyWithAMailHandlerAndOpensNothingWithoutAWindow) {
  platform::FakeWorkspace workspace;
  FakeWindowSystem windows;
  model::ToastManager toasts;
  MacShare share(workspace, windows, &toasts);
  EXPECT_EQ(share.choices(), QStringList{"Copy"});
  EXPECT_FALSE(share.choose("Email", "hi"));
  EXPECT_FALSE(share.shareAtPointer("hi"));
  EXPECT_FALSE(share.present("hi", nullptr));

  workspace.handlers["mailto"] = {"mail.desktop", "Mail"};
  EXPECT_EQ(share.choices(), (QStringList{"Copy", "Email"}));
  EXPECT_TRUE(share.choose("Email", "a b&c\u00E9"));
  EXPECT_EQ(workspace.opened, std::vector<std::string>{"mailto:?body=a%20b%26c%C3%A9"});
  EXPECT_EQ(toasts.toastState().value(), nullptr);
  EXPECT_TRUE(share.choose("Copy", "copied"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "copied");
  // Copying says so.
  const auto notice = toasts.toastState().value();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->content().message + "/" + notice->content().icon, "Copied/check_circle");
}

constexpr const char* kShareHarness = R"(
import QtQuick
import PlatformUI
import Vorla.Shell
Item {
  id: root
  width: 300; height: 200
  property int asked: 0
  MacShareButton {
    objectName: "share"
    x: 40; y: 30; width: 44; height: 44
    text: () => { root.asked = root.asked + 1; return "shared text" }
    Rectangle { width: 44; height: 44; color: "gray" }
  }
  MacShareButton {
    objectName: "shareLow"
    x: 60; y: 160; width: 180; height: 36
    text: () => "low"
    Rectangle { width: 180; height: 36; color: "gray" }
  }
}
)";

TEST(MacShareMenu, TheTextIsAskedAtTheClickAndTheMenuOpensAtTheButton) {
  platform::FakeWorkspace workspace;
  FakeWindowSystem windows;
  MacShare share(workspace, windows);
  MacShare::setForProcess(&share);
  QmlView view;
  ASSERT_TRUE(view.loadText(kShareHarness)) << view.errors().toStdString();
  auto* root = qobject_cast<QQuickItem*>(view.root());
  EXPECT_EQ(root->property("asked").toInt(), 0);
  QSignalSpy opened(&share, &MacShare::menuOpened);
  click(findItem(root, "macShareButtonArea"));
  EXPECT_EQ(root->property("asked").toInt(), 1);
  ASSERT_EQ(opened.count(), 1);
  auto* menu = opened.at(0).at(0).value<QObject*>();
  EXPECT_EQ(menu->property("choices").toStringList(), QStringList{"Copy"});
  EXPECT_DOUBLE_EQ(menu->property("anchorX").toDouble(), 40);
  EXPECT_DOUBLE_EQ(menu->property("anchorY").toDouble(), 30);
  // Under the button, centred on it as far as the window allows.
  const double width = menu->property("width").toDouble();
  const double height = menu->property("height").toDouble();
  ASSERT_GT(width, 0);
  EXPECT_DOUBLE_EQ(menu->property("x").toDouble(), std::max(0.0, 40 + (44 - width) / 2));
  EXPECT_DOUBLE_EQ(menu->property("y").toDouble(), 74);
  QMetaObject::invokeMethod(menu, "close");
  platform::uitest::nextMainTurns();

  // A button near the window's foot: the menu opens over it, centred on it.
  click(findItem(findItem(root, "shareLow"), "macShareButtonArea"));
  ASSERT_EQ(opened.count(), 2);
  auto* low = opened.at(1).at(0).value<QObject*>();
  EXPECT_DOUBLE_EQ(low->property("x").toDouble(), 60 + (180 - width) / 2);
  EXPECT_DOUBLE_EQ(low->property("y").toDouble(), 160 - height);
  QMetaObject::invokeMethod(low, "close");
  platform::uitest::nextMainTurns();
  MacShare::setForProcess(nullptr);
}

}  // namespace
}  // namespace vorla::app::chat::message_rows_ui_test
