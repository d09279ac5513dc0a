// The home's thread bar over the real chat screen view model, fed the states of the test: a
// chip per running or ready reply in the state's order with its text, a status that goes taking
// only its own chip, no chips and no gap above the composer without any, and a chip (clicked or
// through its accessible action) opening its conversation in the chat flow; each chip a stop of
// the Tab loop in its place above the composer, named by its text, that Return, keypad Enter and
// Space open.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "app/home/tests/home_fixture.hpp"
#include "app/home/thread_bar.hpp"

namespace vorla::app::thread_bar_ui_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;
using sharedviewmodel::ChatUiState;
using sharedviewmodel::ThreadBarStatus;
namespace ui = platform::uitest;

TEST(ThreadChipText, ReplyingOrReadyWithTheTitleOrWithoutOne) {
  const struct {
    ThreadBarStatus status;
    const char* text;
  } rows[] = {
      {{"c1", "Trip to Lisbon", true}, "Replying in Trip to Lisbon"},
      {{"c2", "", true}, "Replying…"},
      {{"c3", "Dentist", false}, "Reply ready in Dentist"},
      {{"c4", "", false}, "Reply ready"},
      // The title fills its place once: a placeholder in it stays as written.
      {{"c5", "50%@ off", false}, "Reply ready in 50%@ off"},
  };
  for (const auto& row : rows) EXPECT_EQ(threadChipText(row.status), QString::fromUtf8(row.text)) << row.status.conversationId;
}

const char* kBar = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Home
Rectangle {
  id: root
  required property var chat
  width: 1000; height: 500
  Environment.theme: AppTheme.theme
  HomeChatBar {
    objectName: "bar"
    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    viewModel: root.chat
  }
}
)";

// The chat screen's view model over the harness's shared chat, showing the states handed to it.
class HandFedChat : public chat::ChatViewModel {
 public:
  HandFedChat(std::shared_ptr<sharedviewmodel::ChatSharedViewModel> shared,
              const platform::StateStream<ChatUiState>& states)
      : ChatViewModel(std::move(shared), states, nullptr) {}
  using ChatViewModel::apply;
};

class ThreadBarView : public testing::HomeFixture {
 protected:
  void SetUp() override {
    HomeFixture::SetUp();
    fed = std::make_unique<HandFedChat>(shared, states.asStateStream());
  }
  void TearDown() override {
    // The view goes before the view model it shows.
    view.reset();
    fed.reset();
    HomeFixture::TearDown();
  }

  QQuickItem* load() {
    view = std::make_unique<QmlView>();
    if (!view->loadText(kBar, {{"chat", QVariant::fromValue(static_cast<QObject*>(fed.get()))}})) {
      ADD_FAILURE() << view->errors().toStdString();
      return nullptr;
    }
    root = qobject_cast<QQuickItem*>(view->root());
    settle();
    return root;
  }
  void show(std::vector<ThreadBarStatus> statuses) {
    ChatUiState state = fed->uiState();
    state.editRest().threadBarStatuses = std::move(statuses);
    fed->apply(state);
    settle();
  }
  // Lets the positioners lay the new chips out, as a frame does.
  void settle() {
    view->window()->grabWindow();
    QTest::qWait(0);
  }
  // The chips from top to bottom.
  std::vector<QQuickItem*> chips() const {
    std::vector<QQuickItem*> found;
    collect(findItem(root, "threadStatusStack"), found);
    std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
      return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return found;
  }
  static void collect(QQuickItem* item, std::vector<QQuickItem*>& found) {
    if (item->objectName() == QLatin1String("threadStatusChip")) found.push_back(item);
    for (QQuickItem* child : item->childItems()) collect(child, found);
  }
  static QStringList texts(const std::vector<QQuickItem*>& chips) {
    QStringList list;
    for (QQuickItem* chip : chips) list << findItem(chip, "threadStatusChipText")->property("text").toString();
    return list;
  }

  platform::MutableStateStream<ChatUiState> states{ChatUiState{}};
  std::unique_ptr<HandFedChat> fed;
  std::unique_ptr<QmlView> view;
  QQuickItem* root = nullptr;
};

TEST_F(ThreadBarView, ChipsFollowTheStatusesInOrderAndAGoneStatusTakesOnlyItsOwnChip) {
  ASSERT_NE(load(), nullptr);
  QQuickItem* stack = findItem(root, "threadStatusStack");
  QQuickItem* composer = findItem(root, "chatComposerBar");
  ASSERT_NE(composer, nullptr);
  EXPECT_FALSE(stack->isVisible());
  EXPECT_EQ(stack->height(), 0);
  EXPECT_EQ(composer->mapToItem(findItem(root, "homeChatBarColumn"), QPointF()).y(), 0) << "no gap above the composer";

  show({{"c1", "Trip to Lisbon", true}, {"c2", "", true}, {"c3", "Dentist", false}, {"c4", "", false}});
  std::vector<QQuickItem*> shown = chips();
  ASSERT_EQ(shown.size(), 4U);
  EXPECT_EQ(texts(shown), (QStringList{QStringLiteral("Replying in Trip to Lisbon"), QString::fromUtf8("Replying…"),
                                       QStringLiteral("Reply ready in Dentist"), QStringLiteral("Reply ready")}));
  EXPECT_TRUE(findItem(shown[0], "threadStatusChipSpinner")->isVisible());
  EXPECT_FALSE(findItem(shown[0], "threadStatusChipDot")->isVisible());
  EXPECT_TRUE(findItem(shown[2], "threadStatusChipDot")->isVisible());
  EXPECT_FALSE(findItem(shown[2], "threadStatusChipSpinner")->isVisible());
  // The composer sits 8 under the last chip.
  QQuickItem* last = shown.back();
  EXPECT_EQ(composer->mapToScene(QPointF()).y(), last->mapToScene(QPointF(0, last->height())).y() + 8);

  const std::vector<QPointer<QQuickItem>> kept{shown[0], shown[1], shown[3]};
  QPointer<QQuickItem> gone = shown[2];
  show({{"c1", "Trip to Lisbon", true}, {"c2", "", true}, {"c4", "", false}});
  EXPECT_TRUE(ui::waitUntil([&] { return gone.isNull(); }));
  shown = chips();
  ASSERT_EQ(shown.size(), 3U);
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(shown[i], kept[i].data()) << "chip " << i << " is kept";
  // A reply that finishes changes its chip in place.
  show({{"c1", "Trip to Lisbon", false}, {"c2", "", true}, {"c4", "", false}});
  EXPECT_EQ(chips()[0], kept[0].data());
  EXPECT_EQ(texts(chips()).front(), QStringLiteral("Reply ready in Trip to Lisbon"));

  show({});
  EXPECT_TRUE(ui::waitUntil([&] { return !stack->isVisible(); }));
  EXPECT_EQ(stack->height(), 0);
}

TEST_F(ThreadBarView, AChipOpensItsConversationAndReadsAsAButtonThatOpensTheChat) {
  ASSERT_NE(load(), nullptr);
  show({{"c1", "Trip to Lisbon", true}, {"c2", "Dentist", false}});
  std::vector<QQuickItem*> shown = chips();
  ASSERT_EQ(shown.size(), 2U);

  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(shown[1]);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Reply ready in Dentist"));
  EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("Opens the chat"));

  ui::click(findItem(shown[1], "threadStatusChipButton"));
  EXPECT_TRUE(ui::waitUntil([&] { return chatFlow->state().value().conversationId == std::optional<std::string>("c2"); }));

  QAccessibleInterface* first = QAccessible::queryAccessibleInterface(shown[0]);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->actionInterface(), nullptr);
  first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(ui::waitUntil([&] { return chatFlow->state().value().conversationId == std::optional<std::string>("c1"); }));
}

TEST_F(ThreadBarView, TheBarIsAtMost800WideCentredWithFourOnEachSideAnd28Below) {
  ASSERT_NE(load(), nullptr);
  show({{"c1", "Trip to Lisbon", true}});
  QQuickItem* bar = findItem(root, "bar");
  QQuickItem* column = findItem(root, "homeChatBarColumn");
  EXPECT_EQ(column->width(), 800);
  EXPECT_EQ(column->x(), 100);
  QQuickItem* composer = findItem(root, "chatComposerBar");
  EXPECT_EQ(composer->mapToItem(column, QPointF()).x(), 4);
  EXPECT_EQ(composer->width(), 792);
  EXPECT_EQ(bar->height(), column->height() + 28);
  QQuickItem* chip = chips().front();
  EXPECT_EQ(chip->mapToItem(column, QPointF()).x(), 4 + 14);
  EXPECT_EQ(chip->width(), 792 - 28);

  root->setWidth(500);
  EXPECT_EQ(column->width(), 500);
  EXPECT_EQ(column->x(), 0);
  EXPECT_EQ(composer->width(), 492);
}

// A key on the chip the keyboard reached by Shift+Tab from the composer's text: the chip of the
// row's conversation opened.
struct ChipKey {
  const char* name;
  int shiftTabsFromTheLastChip;  // 0: the chip right above the composer
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  const char* opens;
  friend void PrintTo(const ChipKey& row, std::ostream* out) { *out << row.name; }
};

class ThreadBarKeys : public ThreadBarView, public ::testing::WithParamInterface<ChipKey> {
 protected:
  // The composer's text input, where the keyboard rests under the chips.
  QQuickItem* composerText() const {
    std::vector<QQuickItem*> found;
    findTextInputs(findItem(root, "chatComposerBar"), found);
    return found.empty() ? nullptr : found.front();
  }
  static void findTextInputs(QQuickItem* item, std::vector<QQuickItem*>& found) {
    if (item == nullptr) return;
    if ((item->inherits("QQuickTextEdit") || item->inherits("QQuickTextInput")) && item->isVisible() &&
        item->activeFocusOnTab())
      found.push_back(item);
    for (QQuickItem* child : item->childItems()) findTextInputs(child, found);
  }
  QQuickItem* focused() const { return view->window()->activeFocusItem(); }
  std::string focusedName() const {
    QQuickItem* item = focused();
    return item == nullptr ? "nothing" : item->objectName().toStdString() + " " + item->metaObject()->className();
  }
};

TEST_P(ThreadBarKeys, ShiftTabFromTheComposerReachesEachChipInTurnAndTheKeyOpensIt) {
  const ChipKey& row = GetParam();
  ASSERT_NE(load(), nullptr);
  show({{"c1", "Trip to Lisbon", true}, {"c2", "Dentist", false}, {"c3", "", false}});
  const std::vector<QQuickItem*> shown = chips();
  ASSERT_EQ(shown.size(), 3U);
  view->window()->requestActivate();
  QQuickItem* text = composerText();
  ASSERT_NE(text, nullptr) << "the composer has no text input";
  text->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_TRUE(text->hasActiveFocus());

  // Shift+Tab goes back through the composer's own stops to the last chip, then chip by chip up.
  for (int press = 0; press < 10 && focused() != shown.back(); ++press) {
    QTest::keyClick(view->window(), Qt::Key_Backtab, Qt::ShiftModifier);
    settle();
  }
  ASSERT_EQ(focused(), shown.back()) << "Shift+Tab from the composer never reached the chip above it; on " << focusedName();
  for (int up = 0; up < row.shiftTabsFromTheLastChip; ++up) {
    QTest::keyClick(view->window(), Qt::Key_Backtab, Qt::ShiftModifier);
    settle();
  }
  QQuickItem* chip = shown[shown.size() - 1 - row.shiftTabsFromTheLastChip];
  ASSERT_EQ(focused(), chip) << "on " << focusedName();
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(chip);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  EXPECT_EQ(accessible->text(QAccessible::Name), chip->property("text").toString());
  EXPECT_TRUE(accessible->state().focused) << "the reader is not told the chip has the keyboard";

  QTest::keyClick(view->window(), row.key, row.modifiers);
  EXPECT_TRUE(ui::waitUntil([&] { return chatFlow->state().value().conversationId == std::optional<std::string>(row.opens); }))
      << "the chip did not open its conversation";
}

INSTANTIATE_TEST_SUITE_P(
    Chips, ThreadBarKeys,
    ::testing::Values(ChipKey{"ReadyUntitledByReturn", 0, Qt::Key_Return, Qt::NoModifier, "c3"},
                      ChipKey{"ReadyByKeypadEnter", 1, Qt::Key_Enter, Qt::KeypadModifier, "c2"},
                      ChipKey{"ReplyingBySpace", 2, Qt::Key_Space, Qt::NoModifier, "c1"}),
    [](const ::testing::TestParamInfo<ChipKey>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorla::app::thread_bar_ui_test
