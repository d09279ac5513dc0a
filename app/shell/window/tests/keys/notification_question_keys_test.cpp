// The notification question ("Hear from Vorla") comes on its own, when the first note shows on
// the home: in the real main window, a person typing as a quick typist does while it comes
// (the new chat's bar as it shows, the bar mid-word, a chat card's composer, the sidebar's
// search) keeps every key in the field, and the question does not open while the field holds
// the text. It opens once the person has stopped typing with nothing in the field, takes the
// keyboard, and Escape ("Not now") gives it back to the field.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QString>
#include <QTest>

#include <chrono>
#include <ostream>
#include <string>

#include "app/settings/push_permission_view_model.hpp"
#include "app/shell/window/tests/keys/chat_window_fixture.hpp"
#include "platform/qt/quick/typing_watch.hpp"

namespace vorla::app::notification_question_keys_test {
namespace {

using platform::uitest::shownItem;
using platform::uitest::waitUntil;

enum class Field { NewChatsBar, HomeBar, CardComposer, SidebarSearch };

struct Typing {
  const char* name;
  Field field;
  // Keys typed before the question comes: 0, as the field takes the keyboard.
  std::size_t askedAfter;
};

void PrintTo(const Typing& typing, std::ostream* out) { *out << typing.name; }

class NotificationQuestionKeysTest : public chat_window_fixture::ChatWindowTest,
                                     public ::testing::WithParamInterface<Typing> {
 protected:
  PushPermissionViewModel* question() const {
    QQuickItem* root = item("macRootView");
    return root == nullptr ? nullptr : qobject_cast<PushPermissionViewModel*>(root->property("pushPermission").value<QObject*>());
  }
  QObject* sheet() const { return window()->findChild<QObject*>(QStringLiteral("permissionSheet")); }
  bool sheetIsUp() const { return sheet() != nullptr && sheet()->property("opened").toBool(); }
  bool sheetHasKeyboard() const {
    QQuickItem* content = sheet() == nullptr ? nullptr : sheet()->property("contentItem").value<QQuickItem*>();
    return content != nullptr && focused() != nullptr && content->isAncestorOf(focused());
  }
  QQuickItem* searchField() const {
    QQuickItem* search = item("macSidebarSearchField");
    return search == nullptr ? nullptr : shownItem(search, QStringLiteral("macSearchFieldText"));
  }
  // The field the row types into, with the keyboard.
  QQuickItem* openTheField(Field field) {
    switch (field) {
      case Field::NewChatsBar:
      case Field::CardComposer:
        if (openOnMain() == nullptr) return nullptr;
        platform::uitest::click(rows()[0]);
        if (!waitUntil([&] { return cardShows("c1") && composerHoldsKeyboard("homeChat"); }, std::chrono::seconds(10))) {
          ADD_FAILURE() << describe() << "; the focus is on " << focusPath();
          return nullptr;
        }
        settle();
        return field == Field::CardComposer ? composerField("homeChat") : nullptr;
      case Field::HomeBar:
        openWithTheKeyboardInTheHomeBar();
        return homeBarField();
      case Field::SidebarSearch: {
        if (openOnMain() == nullptr) return nullptr;
        settle();
        platform::uitest::click(item("macSidebarSearchField"));
        if (!waitUntil([&] { return searchField() != nullptr && searchField()->hasActiveFocus(); })) {
          ADD_FAILURE() << "the focus is on " << focusPath();
          return nullptr;
        }
        return searchField();
      }
    }
    return nullptr;
  }
};

const Typing typings[] = {
    // "New chat" clicked beside a card and typed at once: the question comes as the home shows.
    {"TheNewChatsBarAsItShows", Field::NewChatsBar, 0},
    {"TheHomeBarMidWord", Field::HomeBar, 4},
    {"TheCardsComposerMidWord", Field::CardComposer, 4},
    {"TheSidebarsSearchMidWord", Field::SidebarSearch, 4},
};

TEST_P(NotificationQuestionKeysTest, TheQuestionWaitsUntilThePersonStopsTypingAndNeverTakesTheirKeys) {
  const Typing& typing = GetParam();
  const std::string text = "First offline message";
  QQuickItem* field = openTheField(typing.field);
  if (HasFatalFailure() || HasFailure()) return;
  ASSERT_NE(question(), nullptr);
  ASSERT_FALSE(question()->presented());

  if (typing.field == Field::NewChatsBar) {
    // Typed at once, the keys go to the new chat's bar as the card leaves and it shows.
    platform::uitest::click(item("macSidebarNewChatButton"));
  } else {
    ASSERT_NE(field, nullptr);
    typeAsAPerson(text.substr(0, typing.askedAfter));
  }
  // The first note shows on the home: the flow asks.
  question()->setPresented(true);
  typeAsAPerson(text.substr(typing.askedAfter));

  if (typing.field == Field::NewChatsBar) {
    ASSERT_TRUE(waitUntil([&] { return homeBarHasKeyboard(); }, std::chrono::seconds(10)))
        << "the focus is on " << focusPath();
    field = homeBarField();
  }
  EXPECT_TRUE(waitUntil([&] { return field->property("text").toString() == QString::fromStdString(text); }))
      << "the field holds \"" << field->property("text").toString().toStdString() << "\"";
  EXPECT_TRUE(field->hasActiveFocus()) << "the focus is on " << focusPath();
  EXPECT_FALSE(sheetIsUp());
  // Not while the field holds the text, however long the person pauses.
  EXPECT_FALSE(waitUntil([&] { return sheetIsUp(); }, platform::TypingWatch::kQuiet * 3 / 2));
  EXPECT_TRUE(field->hasActiveFocus()) << "the focus is on " << focusPath();

  // The field emptied, the person stops: the question comes and takes the keyboard.
  QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(window(), Qt::Key_Backspace);
  ASSERT_TRUE(waitUntil([&] { return field->property("text").toString().isEmpty(); }))
      << field->property("text").toString().toStdString();
  ASSERT_TRUE(waitUntil([&] { return sheetIsUp() && sheetHasKeyboard(); }, platform::TypingWatch::kQuiet * 4))
      << "the focus is on " << focusPath();
  EXPECT_TRUE(question()->presented());

  // "Not now" by Escape: the keyboard back in the field.
  QTest::keyClick(window(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return !sheetIsUp() && field->hasActiveFocus(); })) << "the focus is on " << focusPath();
  EXPECT_FALSE(question()->presented());
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Typings, NotificationQuestionKeysTest, ::testing::ValuesIn(typings),
                         [](const ::testing::TestParamInfo<Typing>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorla::app::notification_question_keys_test
