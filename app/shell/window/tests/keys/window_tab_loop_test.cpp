// The real main window's Tab loop, from each place a person meets: the home, a conversation's
// card, the note's page, the quick chat's panel, each sheet and an alert. From where the keyboard is, Tab and
// Shift+Tab each go round one loop, and Shift+Tab's loop is Tab's exact reverse; every control
// shown there is in it once; nothing covered (the home beneath the card, the window beneath a
// sheet or alert) takes the focus, in part or whole; at each stop the focused control shows
// inside the scrolling views that hold it and its ring shows whole, on all four sides, inside the
// layer it lies in, around that control alone; a sticky's own outline shows only while it holds
// the keyboard. The window is the chat window fixture's.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPointer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <future>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/designkit/tests/focus_ring_check.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/quickchat/mac_quick_chat.hpp"
#include "app/shell/quickchat/mac_quick_chat_panel.hpp"
#include "app/shell/window/tests/keys/chat_window_fixture.hpp"
#include "platform/qt/quick/accessible_focus.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/key_loop.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/sharedviewmodel/tests/notes_view_model_fakes.hpp"

namespace vorla::app::window_tab_loop_test {
namespace {

using chat_window_fixture::openFlowsAsSheets;
using chat_window_fixture::rootStates;
using chat_window_fixture::shared;
using chat_window_fixture::windowChat;
using flowcoordinator::RootStep;
using platform::uitest::shownItem;
using platform::uitest::waitUntil;

QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

bool holds(const QQuickItem* ancestor, const QQuickItem* item) {
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (at == ancestor) return true;
  }
  return false;
}

// How a person tells a control: its accessible name, else its text, and its object name.
std::string nameOf(QQuickItem* item) {
  if (item == nullptr) return "(nothing)";
  QString name;
  if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item)) name = face->text(QAccessible::Name);
  if (name.isEmpty()) name = item->property("text").toString();
  std::string shown = item->objectName().isEmpty() ? item->metaObject()->className() : item->objectName().toStdString();
  return shown + (name.isEmpty() ? "" : " \"" + name.toStdString() + "\"");
}

std::string namesOf(const std::vector<QQuickItem*>& items) {
  std::string out;
  for (QQuickItem* item : items) out += "\n  " + nameOf(item);
  return out;
}

bool drawn(const QQuickItem* item) {
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (at->opacity() <= 0) return false;
  }
  return item->isVisible();
}

// The rows of an item view (a ListView's or GridView's) that a stop stands in: the view, and the
// row (the child of the view's content item that holds it). None for a stop in no such view.
struct ViewRow {
  QQuickItem* view = nullptr;
  QQuickItem* row = nullptr;
};
ViewRow viewRowOf(QQuickItem* item) {
  for (QQuickItem* at = item; at != nullptr && at->parentItem() != nullptr; at = at->parentItem()) {
    QQuickItem* up = at->parentItem();
    QQuickItem* view = up->parentItem();
    if (view != nullptr && view->inherits("QQuickItemView") && view->property("contentItem").value<QQuickItem*>() == up)
      return {view, at};
  }
  return {};
}

// Where a row stands in its view, in the order a person reads it: down the view, then along.
std::pair<qreal, qreal> placeInView(const ViewRow& at) {
  const QPointF p = at.row->mapToItem(at.view->property("contentItem").value<QQuickItem*>(), QPointF(0, 0));
  return {p.y(), p.x()};
}

// The rows of `view` that hold a stop of the loop now, as they stand on screen.
std::vector<QQuickItem*> rowsOnScreen(QQuickWindow* window, QQuickItem* view) {
  std::vector<ViewRow> rows;
  for (QQuickItem* stop : platform::FocusChain::stops(window)) {
    const ViewRow at = viewRowOf(stop);
    if (at.view != view) continue;
    if (std::none_of(rows.begin(), rows.end(), [&](const ViewRow& r) { return r.row == at.row; })) rows.push_back(at);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const ViewRow& a, const ViewRow& b) { return placeInView(a) < placeInView(b); });
  std::vector<QQuickItem*> out;
  for (const ViewRow& r : rows) out.push_back(r.row);
  return out;
}

// Where each state's loop lies and what covers the rest.
struct Place {
  QQuickWindow* window = nullptr;
  QQuickItem* layer = nullptr;  // every stop lies in it (the sheet's or alert's popup, the window's content)
  QQuickItem* card = nullptr;   // the conversation's card over the home, when one is open
};

class WindowTabLoopTest : public chat_window_fixture::ChatWindowTest {
 protected:
  void SetUp() override {
    ChatWindowTest::SetUp();
    openFlowsAsSheets();
  }
  void TearDown() override {
    shared().noteRepo->notesState.set(sharedviewmodel::testing::readyNotes({}, false));
    MacQuickChat::shared().resetForTesting();
    MacWindowPresenter::shared().setActions({});
    ChatWindowTest::TearDown();
  }

  QQuickItem* ring(QQuickWindow* in) const { return in->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing")); }
  QQuickItem* ringClip(QQuickWindow* in) const {
    return in->findChild<QQuickItem*>(QStringLiteral("keyboardFocusClip"));
  }

  // The window on the home with a new chat and the keyboard in the home's bar.
  void startOnTheHome() {
    openWithTheKeyboardInTheHomeBar();
    if (HasFatalFailure()) return;
  }
  // The first conversation in its card, grown to its full height over the home, the keyboard in
  // its composer.
  void openTheFirstConversation() {
    platform::uitest::click(rows()[0]);
    ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
    ASSERT_TRUE(waitUntil([&] { return composerHoldsKeyboard("homeChat"); })) << "the focus is on " << focusPath();
    ASSERT_TRUE(waitUntil([&] {
      QQuickItem* growth = item("macChatGrowth");
      return growth != nullptr && growth->property("progress").toReal() == 1;
    }, std::chrono::seconds(10))) << "the card did not grow to its full height";
    settle();
  }
  void startInTheCard() {
    startOnTheHome();
    if (HasFatalFailure()) return;
    openTheFirstConversation();
  }
  // The first conversation in its card, the keyboard in its composer, as the keys walk it: the
  // loop's place, the composer, the conversation's list and its "Scroll to bottom".
  struct InTheConversation {
    Place place;
    QQuickItem* composer = nullptr;
    QQuickItem* list = nullptr;
    QQuickItem* scrollToBottom = nullptr;
  };
  void startInTheConversation(InTheConversation& at) {
    startInTheCard();
    if (HasFatalFailure()) return;
    at.place = placeOf(window());
    at.composer = focused();
    at.list = messageList();
    ASSERT_NE(at.list, nullptr);
    at.scrollToBottom = at.list->parentItem()->findChild<QQuickItem*>(QStringLiteral("scrollToBottomButton"));
    ASSERT_NE(at.scrollToBottom, nullptr);
  }
  // A note on the home's feed ("Coming up"), shown before a card opens over it.
  void showANoteOnTheHome() {
    shared().noteRepo->notesState.set(sharedviewmodel::testing::readyNotes(
        {sharedviewmodel::testing::noteRecord("p", "n1", 1, note::NoteState::HELD, "Dentist Thursday at 3")}, false));
    ASSERT_TRUE(waitUntil([&] {
      auto* sticky = item("feedSticky");
      return sticky != nullptr && sticky->width() > 0;
    })) << describe();
    settle();
  }
  // The shown note's page, opened from its sticky by Tab and Return, the keyboard on its Back.
  void openTheNotePageByKeys() {
    QQuickItem* sticky = item("stickyKeyFocus");
    ASSERT_NE(sticky, nullptr);
    for (int tab = 0; tab < 40 && !holds(sticky, focused()); ++tab) QTest::keyClick(window(), Qt::Key_Tab);
    ASSERT_TRUE(holds(sticky, focused())) << "Tab never reached the sticky but " << focusPath();
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return item("homeFocusScreen") != nullptr && item("noteFocusExpanded") != nullptr; },
                          std::chrono::seconds(10)))
        << describe();
    ASSERT_TRUE(waitUntil([&] { return holds(item("homeFocusScreen"), focused()); })) << "the keyboard is on " << focusPath();
    settle();
  }
  // The home, the keyboard in the sidebar's list.
  void startInTheSidebarList() {
    startOnTheHome();
    if (HasFatalFailure()) return;
    takeTheKeyboardToTheSidebar();
  }
  // A sheet opened from the application menu's entry, the topmost layer once it stands.
  void startInASheet(const char* entry) {
    startOnTheHome();
    if (HasFatalFailure()) return;
    auto* action = window()->findChild<QObject*>(QString::fromLatin1(entry));
    ASSERT_NE(action, nullptr) << entry;
    QMetaObject::invokeMethod(action, "triggered");
    ASSERT_TRUE(waitUntil([&] { return !platform::openPopupLayers(window()).empty(); }, std::chrono::seconds(5)))
        << "no sheet opened for " << entry;
    settle();
  }
  // "Delete Chat…" asked from the sidebar's list over an open conversation.
  void startInAnAlert() {
    startInTheCard();
    if (HasFatalFailure()) return;
    takeTheKeyboardToTheSidebar();
    QTest::keyClick(window(), Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !platform::openPopupLayers(window()).empty(); }, std::chrono::seconds(5)))
        << "no alert opened";
    settle();
  }
  void startInTheQuickChat() {
    startOnTheHome();
    if (HasFatalFailure()) return;
    MacQuickChat::shared().toggle();
    ASSERT_TRUE(waitUntil([&] { return quickChatPanel() != nullptr && QGuiApplication::focusWindow() == quickChatPanel(); },
                          std::chrono::seconds(5)))
        << "the quick chat did not open";
    settle();
  }

  Place placeOf(QQuickWindow* in) const {
    Place place{in, in->contentItem(), nullptr};
    const auto layers = platform::openPopupLayers(in);
    if (!layers.empty()) {
      place.layer = layers.back().item;
    } else if (QQuickItem* page = platform::FocusChain::loopHolder(in)) {
      place.layer = page;
    } else if (in == window()) {
      place.card = item("homeChatCard");
    }
    return place;
  }

  // The card's part that shows (it grows from a strip).
  static QRectF cardRect(const Place& place) {
    if (place.card == nullptr) return {};
    auto* shownPart = shownItem(place.card, QStringLiteral("macChatGrowthVisible"));
    return sceneRect(shownPart != nullptr ? shownPart : place.card);
  }
  static bool isUnderTheCard(const Place& place, QQuickItem* item) {
    return place.card != nullptr && !holds(place.card, item) && cardRect(place).intersects(sceneRect(item));
  }
  static bool inAList(const Place& place, QQuickItem* item) {
    for (QQuickItem* at = item->parentItem(); at != nullptr && at != place.layer; at = at->parentItem()) {
      if (platform::KeyLoop::isList(at) && at->activeFocusOnTab()) return true;
    }
    return false;
  }

  // The controls a person sees in `place` now: they take the focus by Tab, are shown and usable,
  // their middle on screen inside every clipping item that holds them, not under the card, and
  // no row of a list (a list is one stop), nor covered by a page over it.
  static std::vector<QQuickItem*> seenControls(const Place& place) {
    std::vector<QQuickItem*> seen;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
      if (!at->isVisible() || (place.layer == place.window->contentItem() && at->inherits("QQuickOverlay"))) return;
      if (at->activeFocusOnTab() && at->isEnabled() && at->width() > 0 && at->height() > 0 && drawn(at) &&
          !inAList(place, at) && !isUnderTheCard(place, at) && !platform::FocusChain::isCovered(at)) {
        const QPointF middle = sceneRect(at).center();
        bool onScreen = QRectF(QPointF(0, 0), place.window->size()).contains(middle);
        for (QQuickItem* up = at->parentItem(); up != nullptr && onScreen; up = up->parentItem()) {
          if (up->clip() && !sceneRect(up).contains(middle)) onScreen = false;
        }
        if (onScreen) seen.push_back(at);
      }
      for (QQuickItem* child : at->childItems()) walk(child);
    };
    walk(place.layer);
    return seen;
  }

  // The stop the focus is on: the focused item, or the list that holds it.
  static QQuickItem* stopOf(const Place& place, QQuickItem* focus) {
    for (QQuickItem* at = focus; at != nullptr && at != place.layer; at = at->parentItem()) {
      if (platform::KeyLoop::isList(at) && at->activeFocusOnTab()) return at;
    }
    return focus;
  }

  // What each stop must show: the control in the layer, not covered, inside its scrolling views,
  // and its ring (when it has one) only inside the layer it lies in.
  // The keyboard on `went`, shown and ringed (the composer's message field shows the keyboard by
  // its own outline and caret), a stop of the loop, and a reader told of it once, last.
  void expectLandedOnce(const Place& place, QQuickItem* went, const platform::uitest::ScreenReader& reader) {
    EXPECT_TRUE(went->isVisible()) << nameOf(went) << " holds the keyboard hidden";
    QQuickItem* shownRing = ring(window());
    EXPECT_TRUE(platform::KeyLoop::roleOf(went) == platform::KeyLoop::Composer ||
                (shownRing != nullptr && shownRing->isVisible()))
        << "no ring on " << nameOf(went);
    checkStop(place, went);
    std::vector<std::string> heard;
    for (const auto& move : reader.focusMoves()) heard.push_back(platform::uitest::describe(move));
    EXPECT_EQ(heard.size(), 1u) << ::testing::PrintToString(heard);
    EXPECT_TRUE(!reader.focusMoves().empty() &&
                reader.focusMoves().back().object == QAccessible::queryAccessibleInterface(went)->object())
        << ::testing::PrintToString(heard);
  }
  void checkStop(const Place& place, QQuickItem* focus) {
    SCOPED_TRACE("at " + nameOf(focus));
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(holds(place.layer, focus)) << "the focus went beneath the topmost layer";
    EXPECT_FALSE(isUnderTheCard(place, focus)) << "the focus is on a control under the card";
    const QRectF rect = sceneRect(focus);
    for (QQuickItem* up = focus->parentItem(); up != nullptr; up = up->parentItem()) {
      if (!up->inherits("QQuickFlickable") || up->height() < rect.height()) continue;
      const QRectF view = sceneRect(up);
      // The control, and above and below it its ring, which stands 3 outside its edge (a view
      // with room for it).
      const qreal ring = up->height() >= rect.height() + 6 ? 3 : 0;
      EXPECT_TRUE(view.adjusted(-1, -0.5, 1, 0.5).contains(rect.adjusted(0, -ring, 0, ring)))
          << "the control or its ring is outside the view it scrolls in (" << up->objectName().toStdString() << "): " << rect.y()
          << "+" << rect.height() << " in " << view.y() << "+" << view.height() << " scrolled to "
          << up->property("contentY").toReal();
    }
    QQuickItem* shownRing = ring(place.window);
    if (shownRing == nullptr || !shownRing->isVisible()) return;
    // The ring follows the control at the next frame (a scroll moved it): around it (a list that
    // tells its current row: around that row), or inset from its edge by at most the ring's
    // width where it must be to show whole.
    QQuickItem* ringed = platform::AccessibleFocus::currentRowIn(focus);
    if (ringed == nullptr) ringed = focus;
    const QRectF ringedRect = sceneRect(ringed);
    waitUntil([&] {
      const QRectF at = sceneRect(shownRing);
      return ringedRect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(at) && at.adjusted(-3.5, -3.5, 3.5, 3.5).contains(ringedRect) &&
             (sceneRect(ringed).topLeft() - ringedRect.topLeft()).manhattanLength() < 1;
    }, std::chrono::milliseconds(300));
    // Where it may show: inside the layer (the sheet, the window), the scrolling views that hold
    // the control and, for a control on the card, the card's shown part.
    QRectF layer = sceneRect(place.layer).intersected(QRectF(QPointF(0, 0), place.window->size()));
    for (QQuickItem* up = focus->parentItem(); up != nullptr && up != place.layer; up = up->parentItem()) {
      if (up->clip() && up->inherits("QQuickFlickable")) layer = layer.intersected(sceneRect(up));
    }
    if (place.card != nullptr && holds(place.card, focus)) layer = layer.intersected(cardRect(place));
    EXPECT_EQ(focus_ring_check::faultsOfTheRing(place.window, layer), std::vector<std::string>{});
    // The ring as the frame just drawn shows it.
    const QRectF ringRect = sceneRect(shownRing);
    if (place.card != nullptr && !holds(place.card, focus)) {
      EXPECT_FALSE(cardRect(place).intersects(ringRect.adjusted(-3, -3, 3, 3)))
          << "the ring of a control beside the card is drawn over it";
    }
    // Around this control alone: no other control of the loop inside it.
    for (QQuickItem* other : platform::FocusChain::stops(place.window)) {
      if (holds(other, focus) || holds(focus, other)) continue;
      EXPECT_FALSE(ringRect.contains(sceneRect(other).center())) << "the ring encloses " << nameOf(other);
    }
  }

  // A sticky's own outline shows only on the sticky that holds the keyboard.
  void checkStickyOutlines(const Place& place) {
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
      if (!at->isVisible()) return;
      if (at->objectName() == QLatin1String("stickyFocusRing") && at->property("strokeColor").value<QColor>().alpha() > 0) {
        EXPECT_TRUE(at->parentItem() != nullptr && at->parentItem()->hasActiveFocus())
            << "a sticky shows its outline while the keyboard is on " << nameOf(place.window->activeFocusItem());
      }
      for (QQuickItem* child : at->childItems()) walk(child);
    };
    walk(place.window->contentItem());
  }

  // The focus walked by Tab (or Shift+Tab) from where it is until it comes round: the loop, in
  // the order met. Each stop is checked on the way. `comesAndGoes` gets the stops in no row of
  // an item view that the walk itself brought out or took away: a stop of the loop at one key
  // and none at another (a view scrolled from its end shows "Scroll to bottom", brought back to
  // it hides it).
  // A stop as the walks tell it: a list makes the rows the keys reach and drops those they leave,
  // so a stop in a row is told by that row's place in its list and its own name; any other stop
  // by itself.
  struct Met {
    std::string key;
    std::string name;
    bool operator==(const Met& other) const { return key == other.key; }
  };
  static Met metAt(QQuickItem* stop) {
    std::ostringstream key;
    const ViewRow at = viewRowOf(stop);
    if (at.view != nullptr) {
      const QPointF middle = at.row->mapToItem(at.row->parentItem(), QPointF(at.row->width() / 2, at.row->height() / 2));
      int index = -1;
      QMetaObject::invokeMethod(at.view, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, middle.x()),
                                Q_ARG(qreal, middle.y()));
      key << at.view << " row " << index << " ";
    } else {
      key << stop << " ";
    }
    key << nameOf(stop);
    return {key.str(), nameOf(stop)};
  }
  static std::string metNamesOf(const std::vector<Met>& met) {
    std::string out;
    for (const Met& m : met) out += "\n  " + m.name;
    return out;
  }

  std::vector<Met> walk(const Place& place, bool forward, std::vector<QPointer<QQuickItem>>& comesAndGoes) {
    std::vector<QPointer<QQuickItem>> met;
    const auto listed = [](const std::vector<QPointer<QQuickItem>>& items, QQuickItem* item) {
      return std::find(items.begin(), items.end(), item) != items.end();
    };
    const auto look = [&](bool first) {
      const std::vector<QQuickItem*> now = platform::FocusChain::stops(place.window);
      for (QQuickItem* stop : now) {
        if (viewRowOf(stop).view != nullptr || listed(met, stop)) continue;
        met.emplace_back(stop);
        if (!first && !listed(comesAndGoes, stop)) comesAndGoes.emplace_back(stop);
      }
      for (const auto& stop : met) {
        if (!stop.isNull() && std::find(now.begin(), now.end(), stop.data()) == now.end() && !listed(comesAndGoes, stop))
          comesAndGoes.push_back(stop);
      }
    };
    look(true);
    std::vector<Met> loop;
    for (int press = 0; press < 250; ++press) {
      step(place, forward);
      look(false);
      const Met now = metAt(stopOf(place, place.window->activeFocusItem()));
      if (!loop.empty() && now == loop.front()) return loop;
      if (std::find(loop.begin(), loop.end(), now) != loop.end()) {
        ADD_FAILURE() << (forward ? "Tab" : "Shift+Tab") << " came back to " << now.name
                      << " without going round; it went:" << metNamesOf(loop);
        return loop;
      }
      loop.push_back(now);
      checkStop(place, place.window->activeFocusItem());
      checkStickyOutlines(place);
    }
    ADD_FAILURE() << (forward ? "Tab" : "Shift+Tab") << " never came round:" << metNamesOf(loop);
    return loop;
  }

  // One Tab (or Shift+Tab), checked against the order the rows of a list stand in on screen:
  // within a list, from a row to the same row or the one after it (before it), as the rows stand
  // when the key is pressed; into a list from outside, to its first row (its last); out of it,
  // only from its last row (its first).
  void step(const Place& place, bool forward) {
    QQuickItem* before = place.window->activeFocusItem();
    const ViewRow from = viewRowOf(before);
    struct Seen {
      QQuickItem* view;
      std::vector<QPointer<QQuickItem>> rows;
    };
    std::vector<Seen> seen;
    for (QQuickItem* stop : platform::FocusChain::stops(place.window)) {
      QQuickItem* view = viewRowOf(stop).view;
      if (view == nullptr || std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.view == view; })) continue;
      Seen rows{view, {}};
      for (QQuickItem* row : rowsOnScreen(place.window, view)) rows.rows.emplace_back(row);
      if (!forward) std::reverse(rows.rows.begin(), rows.rows.end());
      seen.push_back(std::move(rows));
    }
    const auto rowsOf = [&](QQuickItem* view) -> const std::vector<QPointer<QQuickItem>>* {
      for (const Seen& s : seen) {
        if (s.view == view) return &s.rows;
      }
      return nullptr;
    };
    const std::string key = forward ? "Tab" : "Shift+Tab";
    if (forward)
      QTest::keyClick(place.window, Qt::Key_Tab);
    else
      QTest::keyClick(place.window, Qt::Key_Backtab, Qt::ShiftModifier);
    waitUntil([&] { return place.window->activeFocusItem() != before; }, std::chrono::milliseconds(200));
    const ViewRow to = viewRowOf(place.window->activeFocusItem());
    const std::string went = key + " from " + nameOf(before) + " to " + nameOf(place.window->activeFocusItem());
    // A row the list had not made when the key was pressed (the list makes the rows beyond
    // those it holds as the keys reach them).
    const auto unmade = [&](const std::vector<QPointer<QQuickItem>>* rows, QQuickItem* row) {
      return rows == nullptr || std::find(rows->begin(), rows->end(), row) == rows->end();
    };
    if (from.view != nullptr && from.view == to.view) {
      const auto* rows = rowsOf(from.view);
      if (rows == nullptr) return;
      const auto at = std::find(rows->begin(), rows->end(), from.row);
      const bool same = to.row == from.row;
      const bool next = at != rows->end() && at + 1 != rows->end() && *(at + 1) == to.row;
      const bool beyond = at != rows->end() && at + 1 == rows->end() && unmade(rows, to.row);
      EXPECT_TRUE(same || next || beyond) << went << ": a row that stands between them on screen was skipped";
      return;
    }
    if (to.view != nullptr) {
      const auto* rows = rowsOf(to.view);
      EXPECT_TRUE(rows != nullptr && !rows->empty() && (rows->front() == to.row || unmade(rows, to.row)))
          << went << ": into the list, not to its " << (forward ? "first" : "last") << " row on screen";
    }
    if (from.view != nullptr) {
      const auto* rows = rowsOf(from.view);
      EXPECT_TRUE(rows != nullptr && !rows->empty() && rows->back() == from.row)
          << went << ": out of the list before its " << (forward ? "last" : "first") << " row on screen";
    }
  }

  // A reply from the conversation's host arrives after the rest.
  void aReplyArrives(const std::string& id) {
    auto& repo = *shared().chatRepo;
    const auto shown = repo.messageRows.value();
    std::vector<model::ChatMessage> rows;
    for (std::size_t i = 0; i < shown.size(); ++i) rows.push_back(shown[i]);
    model::ChatMessage reply;
    reply.id = id;
    reply.text = "A reply that came while the keys walked up, " + id + ".";
    reply.contentBlocks = {model::content_block::Text{reply.text, false}};
    rows.push_back(reply);
    vorla::chat::ChatDisplayState display = repo.display.value().value_or(vorla::chat::ChatDisplayState{});
    display.messages = vorla::chat::ChatRows(rows);
    repo.messageRows.set(display.messages);
    repo.display.set(display);
  }
  // The wheel turned over `over`, `steps` times by `angle` (positive: up, towards older rows).
  void wheel(QQuickItem* over, int steps, int angle) {
    const QPointF at = over->mapToScene(QPointF(over->width() / 2, over->height() / 2));
    for (int i = 0; i < steps; ++i) {
      QWheelEvent event(at, window()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QGuiApplication::sendEvent(window(), &event);
      platform::uitest::nextMainTurns();
    }
  }
  // `presses` Tabs (or Shift+Tabs) from where the keyboard is, each checked by step and at its
  // stop; the stops met, in order.
  std::vector<std::string> press(const Place& place, bool forward, int presses) {
    std::vector<std::string> met;
    for (int i = 0; i < presses && !HasFatalFailure(); ++i) {
      step(place, forward);
      met.push_back(nameOf(stopOf(place, place.window->activeFocusItem())));
      checkStop(place, place.window->activeFocusItem());
    }
    return met;
  }

  // The whole table row: both loops from the keyboard's place, one the other's reverse, every
  // control shown in them. A control the walks themselves brought out or took away (met where it
  // stands while it shows, each stop checked) and met by one loop only is left out of the
  // comparison: walking up a conversation leaves its view above its end, so "Scroll to bottom"
  // shows, and walking down brings the view back to its end and hides it.
  void checkTheLoops(QQuickWindow* in) {
    const Place place = placeOf(in);
    ASSERT_NE(place.layer, nullptr);
    std::vector<std::pair<QPointer<QQuickItem>, Met>> seen;
    for (QQuickItem* control : seenControls(place)) seen.emplace_back(control, metAt(control));
    QQuickItem* start = place.window->activeFocusItem();
    std::vector<QPointer<QQuickItem>> comesAndGoes;
    std::vector<Met> tabs = walk(place, true, comesAndGoes);
    // Back to where it started, then the other way.
    if (start != nullptr) start->forceActiveFocus(Qt::OtherFocusReason);
    std::vector<Met> backTabs = walk(place, false, comesAndGoes);
    std::vector<Met> goneAndCome;
    for (const auto& stop : comesAndGoes) {
      if (!stop.isNull()) goneAndCome.push_back(metAt(stop));
    }
    const auto in = [](const std::vector<Met>& loop, const Met& stop) {
      return std::find(loop.begin(), loop.end(), stop) != loop.end();
    };
    const auto leftOut = [&](const Met& stop) { return in(goneAndCome, stop) && in(tabs, stop) != in(backTabs, stop); };
    std::vector<Met> unmet;
    std::copy_if(tabs.begin(), tabs.end(), std::back_inserter(unmet), leftOut);
    std::copy_if(backTabs.begin(), backTabs.end(), std::back_inserter(unmet), leftOut);
    std::erase_if(tabs, [&](const Met& stop) { return in(unmet, stop); });
    std::erase_if(backTabs, [&](const Met& stop) { return in(unmet, stop); });
    ASSERT_FALSE(tabs.empty()) << "Tab reaches nothing";

    std::vector<Met> reversed(backTabs.rbegin(), backTabs.rend());
    const auto first = std::find(reversed.begin(), reversed.end(), tabs.front());
    if (first != reversed.end()) std::rotate(reversed.begin(), first, reversed.end());
    EXPECT_EQ(metNamesOf(reversed), metNamesOf(tabs)) << "Shift+Tab is not Tab's reverse";
    for (const auto& [control, met] : seen) {
      if (std::find(comesAndGoes.begin(), comesAndGoes.end(), control) != comesAndGoes.end()) continue;
      EXPECT_TRUE(in(tabs, met)) << "Tab never reaches the shown " << met.name << "; it went:" << metNamesOf(tabs);
    }
    EXPECT_EQ(errors(), std::vector<std::string>{});
  }
};

TEST_F(WindowTabLoopTest, TheHome) {
  startOnTheHome();
  if (HasFatalFailure()) return;
  checkTheLoops(window());
}

TEST_F(WindowTabLoopTest, AConversationsCard) {
  startInTheCard();
  if (HasFatalFailure()) return;
  checkTheLoops(window());
}

// The sidebar's list beside a conversation shown in its card: Tab moves into the conversation, to
// its first stop, and Shift+Tab from there comes back to the list.
TEST_F(WindowTabLoopTest, TheSidebarListBesideAConversation) {
  startInTheCard();
  if (HasFatalFailure()) return;
  takeTheKeyboardToTheSidebar();
  if (HasFatalFailure()) return;
  const Place place = placeOf(window());
  ASSERT_NE(place.card, nullptr);
  QQuickItem* list = sidebarList();
  QTest::keyClick(window(), Qt::Key_Tab);
  ASSERT_TRUE(waitUntil([&] { return focused() != nullptr && !sidebarHasKeyboard(); })) << focusPath();
  EXPECT_TRUE(holds(place.card, focused())) << "Tab from the list went to " << nameOf(focused());
  const auto stops = platform::FocusChain::stops(window());
  const auto firstInCard =
      std::find_if(stops.begin(), stops.end(), [&](QQuickItem* stop) { return holds(place.card, stop); });
  ASSERT_NE(firstInCard, stops.end());
  EXPECT_EQ(nameOf(stopOf(place, focused())), nameOf(*firstInCard)) << "Tab from the list skipped into the card";
  QTest::keyClick(window(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(waitUntil([&] { return sidebarHasKeyboard(); })) << "Shift+Tab went to " << nameOf(focused());
  EXPECT_EQ(stopOf(place, focused()), list);
  checkTheLoops(window());
}

// The card's stops by Tab from the list come as the card reads, top to bottom: its header's
// "Close Chat" and "Conversation options" first, then the conversation's rows, the composer's
// controls last.
TEST_F(WindowTabLoopTest, AConversationsCardReadsTopToBottom) {
  startInTheCard();
  if (HasFatalFailure()) return;
  takeTheKeyboardToTheSidebar();
  if (HasFatalFailure()) return;
  const Place place = placeOf(window());
  ASSERT_NE(place.card, nullptr);
  QQuickItem* composer = shownItem(place.card, QStringLiteral("chatComposerBar"));
  ASSERT_NE(composer, nullptr);
  // Each stop as it was met (the conversation's rows are dropped behind the keys): its object
  // name, how it is told, and whether it is the composer's.
  struct Met {
    QPointer<QQuickItem> stop;
    std::string objectName;
    std::string name;
    bool inComposer;
  };
  std::vector<Met> met;
  const auto names = [&] {
    std::string out;
    for (const Met& m : met) out += "\n  " + m.name;
    return out;
  };
  for (int tab = 0; tab < 400; ++tab) {
    QQuickItem* before = focused();
    QTest::keyClick(window(), Qt::Key_Tab);
    waitUntil([&] { return focused() != before; }, std::chrono::milliseconds(200));
    QQuickItem* stop = stopOf(place, focused());
    if (stop == nullptr || !holds(place.card, stop)) break;
    if (!met.empty() && met.back().stop == stop) break;
    met.push_back({stop, stop->objectName().toStdString(), nameOf(stop), holds(composer, stop)});
  }
  ASSERT_GE(met.size(), 4u) << "Tab from the list met in the card:" << names();
  EXPECT_EQ(met[0].objectName + " " + met[1].objectName, "chatHeaderCloseButton chatConversationOptionsButton")
      << "the card's header does not come first:" << names();
  const auto first = std::find_if(met.begin(), met.end(), [&](const Met& m) { return m.inComposer; });
  ASSERT_NE(first, met.end()) << "Tab never reached the composer:" << names();
  EXPECT_TRUE(std::all_of(first, met.end(), [&](const Met& m) { return m.inComposer; }))
      << "a stop above the composer comes after it:" << names();
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

// Where the conversation's view stands when the keys walk it, and what happens meanwhile.
enum class Moved { notAtAll, wheeledFarUp, toItsEndFromTheTop, repliesArrive };

std::string PrintToString(Moved moved) {
  switch (moved) {
    case Moved::notAtAll: return "OpenedAtItsNewestEnd";
    case Moved::wheeledFarUp: return "WheeledFarUp";
    case Moved::toItsEndFromTheTop: return "ScrollToBottomFromTheTop";
    case Moved::repliesArrive: return "RepliesArriveAsTheKeysWalk";
  }
  return "?";
}

// A long conversation opened at its newest end, or whose view has moved far (wheeled up, or taken
// to its newest end by "Scroll to bottom" from its top), where Qt's list has made only the rows
// around the view:
// Shift+Tab from the composer goes through every message's stops, newest first, to the first
// message and out of the list; Tab then goes down through every one of them again to the
// composer, the view following each. Replies arriving as the keys walk up take their places
// after the rest and are walked down to as well. The view left its end with a key: "Scroll to
// bottom" is in the loop at once, the stop before the composer.
class ConversationWalkTest : public WindowTabLoopTest, public ::testing::WithParamInterface<Moved> {
 protected:
  // The message a row of the list stands for ("" for none): its model index's message id.
  static std::string messageOf(QQuickItem* focus) {
    const ViewRow at = viewRowOf(focus);
    if (at.view == nullptr) return "";
    const QString name = at.row->objectName();
    return name.startsWith(QStringLiteral("messageRow_")) ? name.mid(11).toStdString() : "";
  }
  // The conversation's messages whose rows hold a stop, in order.
  std::vector<std::string> messagesWithStops() const {
    std::vector<std::string> ids;
    const auto rows = shared().chatRepo->messageRows.value();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!rows[i].isCurrentUser) ids.push_back(rows[i].id);
    }
    return ids;
  }
  // The key's move comes to rest: the rows made around the control it reached take their heights
  // over the next turns (on a loaded machine, many), and the view follows the control; it is
  // checked once it stands still.
  static void restAt(QQuickItem* focus) {
    QPointer<QQuickItem> at(focus);
    QRectF last;
    int still = 0;
    waitUntil([&] {
      if (at.isNull()) return true;
      const QRectF now = sceneRect(at);
      still = now == last ? still + 1 : 0;
      last = now;
      return still >= 3;
    }, std::chrono::seconds(2));
  }
};

TEST_P(ConversationWalkTest, ShiftTabGoesUpThroughEveryMessageAndTabDownAgain) {
  InTheConversation at;
  startInTheConversation(at);
  if (HasFatalFailure()) return;
  const auto& [place, composer, list, button] = at;
  const auto made = [&](const std::string& id) { return shownItem(list, QString::fromStdString("messageRow_" + id)) != nullptr; };
  const std::vector<std::string> before = messagesWithStops();
  ASSERT_GE(before.size(), 20u);
  if (GetParam() == Moved::wheeledFarUp) {
    // A third of the way down from the top.
    wheel(list, 400, 240);
    wheel(list, 10, -240);
    ASSERT_TRUE(waitUntil([&] { return button->isVisible() && !made(before.back()) && !made(before.front()); }))
        << "the view is not far from both ends";
  } else if (GetParam() != Moved::notAtAll) {
    wheel(list, 400, 240);
    ASSERT_TRUE(waitUntil([&] { return made(before.front()); })) << "the top was not reached";
    ASSERT_TRUE(waitUntil([&] { return button->isVisible() && button->isEnabled(); }));
    platform::uitest::click(button);
    ASSERT_TRUE(waitUntil([&] {
      return !button->isVisible() && !list->property("moving").toBool() && made(before.back());
    }, std::chrono::seconds(10))) << "\"Scroll to bottom\" did not take the view to its end";
    ASSERT_FALSE(made(before.front())) << "the list still holds the conversation's top";
  }
  composer->forceActiveFocus(Qt::TabFocusReason);
  // Up: every reply, newest first, then out of the list.
  std::vector<std::string> up;
  std::vector<std::string> upNames;
  std::vector<std::string> arrived;
  for (int press = 0; press < 400 && !HasFatalFailure(); ++press) {
    step(place, false);
    restAt(focused());
    checkStop(place, focused());
    QQuickItem* now = stopOf(place, focused());
    upNames.push_back(nameOf(now));
    if (!holds(list->parentItem(), now) && !up.empty()) break;
    const std::string id = messageOf(now);
    if (!id.empty() && (up.empty() || up.back() != id)) up.push_back(id);
    // (Away from the newest reply, whose mascot's dock goes to each new reply.)
    if (GetParam() == Moved::repliesArrive && (press == 12 || press == 40)) {
      arrived.push_back("arrived-" + std::to_string(press));
      const int count = list->property("count").toInt();
      aReplyArrives(arrived.back());
      ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == count + 1; })) << "the reply never came";
    }
  }
  EXPECT_FALSE(holds(list->parentItem(), focused())) << "Shift+Tab never left the conversation";
  {
    const auto stops = platform::FocusChain::stops(window());
    const auto at = std::find(stops.begin(), stops.end(), stopOf(place, composer));
    ASSERT_NE(at, stops.end());
    EXPECT_TRUE(at != stops.begin() && *(at - 1) == button)
        << "the view stands above its end, but \"Scroll to bottom\" is not the stop before the composer; the loop:"
        << namesOf(stops);
  }
  const std::vector<std::string> upward(before.rbegin(), before.rend());
  EXPECT_EQ(up, upward) << "Shift+Tab went:" << ::testing::PrintToString(upNames);
  // Down again: every reply in order (those that arrived after them), then the composer.
  std::vector<std::string> down;
  std::vector<std::string> downNames;
  for (int press = 0; press < 400 && !HasFatalFailure(); ++press) {
    step(place, true);
    restAt(focused());
    checkStop(place, focused());
    QQuickItem* now = stopOf(place, focused());
    downNames.push_back(nameOf(now));
    if (stopOf(place, now) == stopOf(place, composer)) break;
    const std::string id = messageOf(now);
    if (!id.empty() && (down.empty() || down.back() != id)) down.push_back(id);
  }
  EXPECT_EQ(stopOf(place, focused()), stopOf(place, composer)) << "Tab went:" << ::testing::PrintToString(downNames);
  std::vector<std::string> downward = before;
  downward.insert(downward.end(), arrived.begin(), arrived.end());
  EXPECT_EQ(down, downward) << "Tab went:" << ::testing::PrintToString(downNames);
  if (GetParam() != Moved::repliesArrive) {
    // (Walked up from far above its end, the view stands at its end once Tab is back at the
    // newest reply: "Scroll to bottom", met on the way up, is gone on the way down.)
    std::vector<std::string> back(upNames.rbegin() + 1, upNames.rend());
    back.push_back(nameOf(stopOf(place, composer)));
    std::erase(back, nameOf(button));
    std::erase(downNames, nameOf(button));
    const auto parting = std::mismatch(downNames.begin(), downNames.end(), back.begin(), back.end());
    EXPECT_TRUE(parting.first == downNames.end() && parting.second == back.end())
        << "Tab down is not Shift+Tab up's reverse from stop " << (parting.first - downNames.begin()) << " of "
        << downNames.size() << ": " << (parting.first != downNames.end() ? *parting.first : "(the end)") << " where "
        << (parting.second != back.end() ? *parting.second : "(the end)") << " was met going up";
  }
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Ways, ConversationWalkTest,
                         ::testing::Values(Moved::notAtAll, Moved::wheeledFarUp, Moved::toItsEndFromTheTop, Moved::repliesArrive),
                         [](const auto& info) { return PrintToString(info.param); });

// Where the window stands when "Search chats" is looked for in the loop.
enum class SearchPlace { home, card, searchOnTheHome, searchBesideACard };

std::string PrintToString(SearchPlace place) {
  switch (place) {
    case SearchPlace::home: return "TheHome";
    case SearchPlace::card: return "AConversationsCard";
    case SearchPlace::searchOnTheHome: return "ASearchOnTheHome";
    case SearchPlace::searchBesideACard: return "ASearchBesideAConversationsCard";
  }
  return "?";
}

// "Search chats" keeps one place in the loop, wherever the window stands: between the sidebar's
// toolbar and its list (it came after the list on the home and after the card's stops beside a
// conversation, the list leading into the card).
class SearchFieldPlaceTest : public WindowTabLoopTest, public ::testing::WithParamInterface<SearchPlace> {};

TEST_P(SearchFieldPlaceTest, SearchChatsStandsBetweenTheToolbarAndTheList) {
  const SearchPlace where = GetParam();
  if (where == SearchPlace::card || where == SearchPlace::searchBesideACard) {
    startInTheCard();
  } else {
    startOnTheHome();
  }
  if (HasFatalFailure()) return;
  if (where == SearchPlace::searchOnTheHome || where == SearchPlace::searchBesideACard) {
    QQuickItem* field = item("macSidebarSearchField");
    ASSERT_NE(field, nullptr);
    platform::uitest::click(field);
    ASSERT_TRUE(waitUntil([&] { return field->property("isFocused").toBool(); })) << "the focus is on " << focusPath();
    typeAsAPerson("Tri");
    ASSERT_TRUE(waitUntil([&] { return field->property("text").toString() == QLatin1String("Tri"); }));
    settle();
  }
  const auto stops = platform::FocusChain::stops(window());
  const auto search = std::find_if(stops.begin(), stops.end(), [](QQuickItem* stop) {
    return stop->objectName() == QLatin1String("macSearchFieldText");
  });
  ASSERT_NE(search, stops.end()) << "\"Search chats\" is not in the loop:" << namesOf(stops);
  ASSERT_TRUE(search != stops.begin() && search + 1 != stops.end()) << namesOf(stops);
  EXPECT_EQ(nameOf(*(search - 1)), "toolbarIconButtonControl \"Hide sidebar\"") << "the loop:" << namesOf(stops);
  EXPECT_EQ(*(search + 1), sidebarList()) << "the loop:" << namesOf(stops);
  checkTheLoops(window());
}

INSTANTIATE_TEST_SUITE_P(Places, SearchFieldPlaceTest,
                         ::testing::Values(SearchPlace::home, SearchPlace::card, SearchPlace::searchOnTheHome,
                                           SearchPlace::searchBesideACard),
                         [](const auto& info) { return PrintToString(info.param); });

// The keyboard on the newest reply's "Say hello to Quib" as the mascot leaves that dock, and the
// dock hides:
// - a reply arrives: the mascot goes on to the new reply's dock, and the keyboard with it, at once;
// - the person's own message is sent (by a click on Send, the keys still on the dock) and the
//   runner thinks on ("Thinking…"): the mascot rests on no dock until the reply settles, and the
//   keyboard goes at once to the composer's message field, and stays there as the reply
//   settles (it went on to the old reply's "Copy response", which the list then took above its
//   view as it brought the sent message to its top).
// Either way it lands on a shown control of the loop, in view, ringed and heard once; the next
// Tab or Shift+Tab goes on from it (it stayed on the hidden dock: no ring, nothing heard, keys
// going nowhere until the reply settled or the next key).
struct Leaving {
  const char* name;
  bool forward;  // the key that walks on from where the keyboard went
  bool ownSend;
  friend void PrintTo(const Leaving& way, std::ostream* out) { *out << way.name; }
};

class MascotLeavesTest : public WindowTabLoopTest, public ::testing::WithParamInterface<Leaving> {
 protected:
  void TearDown() override {
    auto& repo = *shared().chatRepo;
    letTheRunnerGoOn();
    EXPECT_TRUE(waitUntil([&] { return !repo.replyActive.load(); }, std::chrono::seconds(10)));
    repo.playedReply.reset();
    repo.whileThinking = nullptr;
    WindowTabLoopTest::TearDown();
  }
  // The runner thinks until the test lets it go on (at the latest as it ends).
  void holdTheRunner() {
    auto& repo = *shared().chatRepo;
    repo.turnEndsWithinSend = false;
    repo.playedReply = "The reply, once the runner has thought.";
    repo.whileThinking = [done = thought_.get_future().share()] { done.wait(); };
  }
  void letTheRunnerGoOn() {
    if (!released_) thought_.set_value();
    released_ = true;
  }

 private:
  std::promise<void> thought_;
  bool released_ = false;
};

TEST_P(MascotLeavesTest, TheKeyboardGoesOnToAShownControlAsTheDockHides) {
  const Leaving way = GetParam();
  platform::uitest::ScreenReader reader;
  if (way.ownSend) holdTheRunner();
  startInTheCard();
  if (HasFatalFailure()) return;
  const Place place = placeOf(window());
  QQuickItem* list = messageList();
  ASSERT_NE(list, nullptr);
  QPointer<QQuickItem> send = way.ownSend ? shownItem(item("homeChat"), QStringLiteral("chatInputBarSend")) : nullptr;
  if (way.ownSend) {
    ASSERT_NE(send, nullptr) << "the card's composer shows no Send";
    typeAsAPerson("Hello");
  }
  for (int press = 0; press < 20 && focused()->objectName() != QLatin1String("actionBarDock"); ++press) {
    step(place, false);
  }
  ASSERT_EQ(focused()->objectName().toStdString(), "actionBarDock") << "Shift+Tab never reached the mascot";
  QPointer<QQuickItem> dock = focused();
  {
    const auto stops = platform::FocusChain::stops(window());
    ASSERT_NE(std::find(stops.begin(), stops.end(), dock.data()), stops.end()) << "the dock is not in the loop:" << namesOf(stops);
  }
  const int count = list->property("count").toInt();
  const std::size_t sentBefore = shared().chatRepo->sent().size();
  reader.clear();
  if (way.ownSend) {
    platform::uitest::click(send);
    ASSERT_TRUE(waitUntil([&] { return shared().chatRepo->sent().size() > sentBefore; })) << "nothing was sent";
  } else {
    aReplyArrives(way.forward ? "arrived-tab" : "arrived-shift-tab");
  }
  ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() > count && !dock->isVisible(); }))
      << "the new row never came, or the mascot stayed: " << list->property("count").toInt() << " rows, "
      << count << " before";
  ASSERT_TRUE(waitUntil([&] { return focused() != dock.data(); }, std::chrono::seconds(2)))
      << "the keyboard stayed on the hidden dock" << (way.ownSend ? " while the runner thinks" : "");
  QPointer<QQuickItem> went = focused();
  if (way.ownSend) {
    EXPECT_TRUE(holds(shownItem(item("homeChat"), QStringLiteral("chatComposerBar")), went) &&
                platform::KeyLoop::roleOf(went) == platform::KeyLoop::Composer)
        << "the keyboard went to " << nameOf(went) << ", not to the composer's message field";
  } else {
    EXPECT_EQ(went->objectName().toStdString(), "actionBarDock") << "the keyboard went to " << nameOf(went);
  }
  if (way.ownSend) {
    EXPECT_TRUE(shared().chatRepo->replyActive.load()) << "the runner had stopped thinking";
    letTheRunnerGoOn();
    ASSERT_TRUE(waitUntil([&] { return !shared().chatRepo->replyActive.load(); }, std::chrono::seconds(10)));
  }
  settle();
  EXPECT_EQ(focused(), went.data()) << "the keyboard moved on again to " << nameOf(focused()) << " from " << nameOf(went);
  expectLandedOnce(place, went, reader);
  // The keys go on from where the keyboard went: to its neighbours in the loop.
  const auto stops = platform::FocusChain::stops(window());
  const auto at = std::find(stops.begin(), stops.end(), went.data());
  ASSERT_NE(at, stops.end()) << nameOf(went) << " is not in the loop:" << namesOf(stops);
  QQuickItem* next = way.forward ? (at + 1 == stops.end() ? stops.front() : *(at + 1))
                                 : (at == stops.begin() ? stops.back() : *(at - 1));
  step(place, way.forward);
  EXPECT_EQ(nameOf(focused()), nameOf(next)) << (way.forward ? "Tab" : "Shift+Tab") << " from " << nameOf(went)
                                             << " went elsewhere";
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Keys, MascotLeavesTest,
                         ::testing::Values(Leaving{"AReplyArrivesThenShiftTab", false, false},
                                           Leaving{"AReplyArrivesThenTab", true, false},
                                           Leaving{"OwnSendWhileTheRunnerThinksThenShiftTab", false, true},
                                           Leaving{"OwnSendWhileTheRunnerThinksThenTab", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the person's keyboard is in a family conversation as another member's message comes in
// and the host answers her: the mascot goes on to the new reply, and rests on its dock at the
// list's foot. The keyboard stays where it was, and a reader hears nothing, unless it was on the
// dock the mascot leaves: then it goes to a shown control in the view, heard once, and the keys
// go on from there: with the mascot to the new reply's dock, scrolled into view, or, while the
// reply is being made (no dock for the mascot), to the composer's message field. (It went with
// the mascot to the new dock below the view, the list not scrolled to it: the list had brought
// the person's own last message to its top as the member's reply was being made, and followed
// its newest end no more.)
enum class KeyboardAt { theComposer, theNewestReplysCopy, anOlderReply, theDock };
// How the person sees the reply come: with the message, at once; being made before her eyes; or
// made while she looked (her message came, the reply was made and then waited for its asker's
// review) before she put the keyboard where it is, and shared, whole, after that.
enum class ReplyComes { withTheMessage, madeBeforeTheEyes, afterItsReview };

struct AnotherPersonsTurn {
  KeyboardAt at;
  ReplyComes comes;
  friend void PrintTo(const AnotherPersonsTurn& turn, std::ostream* out) { *out << PrintToString(turn); }
  friend std::string PrintToString(const AnotherPersonsTurn& turn) {
    std::string name;
    switch (turn.at) {
      case KeyboardAt::theComposer: name = "OnTheComposer"; break;
      case KeyboardAt::theNewestReplysCopy: name = "OnTheNewestReplysCopy"; break;
      case KeyboardAt::anOlderReply: name = "OnAnOlderReply"; break;
      case KeyboardAt::theDock: name = "OnTheMascotsDock"; break;
    }
    switch (turn.comes) {
      case ReplyComes::withTheMessage: return name + "AsTheMessageAndReplyCome";
      case ReplyComes::madeBeforeTheEyes: return name + "AsTheReplyIsMade";
      case ReplyComes::afterItsReview: return name + "AsTheReviewedReplyComes";
    }
    return name;
  }
};

class AnotherPersonsReplyTest : public WindowTabLoopTest, public ::testing::WithParamInterface<AnotherPersonsTurn> {
 protected:
  // Another member of the family asks, as the chat repository shows it to the person: her
  // message after the rest and, when `turnGoesOn`, the host's reply being prepared, then
  // written.
  void anotherPersonAsks(bool turnGoesOn) {
    auto& repo = *shared().chatRepo;
    const auto shown = repo.messageRows.value();
    rows_.clear();
    for (std::size_t i = 0; i < shown.size(); ++i) rows_.push_back(shown[i]);
    model::ChatMessage asked;
    asked.id = "human-sam-1";
    asked.senderName = "Sam";
    asked.senderInitials = "S";
    asked.text = "Shall we take the bikes to the lake?";
    asked.familyMemberId = "sam";
    rows_.push_back(asked);
    display_ = repo.display.value().value_or(vorla::chat::ChatDisplayState{});
    display_.familyId = "family-1";
    display_.messages = vorla::chat::ChatRows(rows_);
    if (!turnGoesOn) return;
    model::StreamState stream;
    stream.conversationId = display_.conversationId;
    stream.replyId = kReplyId;
    stream.contentBlocks = {model::content_block::Processing{model::ProcessingStage::PREPARING_RESPONSE,
                                                             std::nullopt, std::nullopt}};
    display_.streamState = stream;
    display_.isReplyToOtherMember = true;
    show();
    settle();
    stream.contentBlocks = {model::content_block::Text{kReplyText, true}};
    stream.aggregateText = kReplyText;
    display_.streamState = stream;
    show();
    settle();
  }
  // The made reply waits for its asker's review: the person sees her message alone.
  void theReplyWaitsForItsReview() {
    display_.streamState.reset();
    display_.isReplyToOtherMember = false;
    show();
  }
  // The host's reply to her, among the rows.
  void theReplyComes() {
    model::ChatMessage reply;
    reply.id = kReplyId;
    reply.senderName = "Vorla";
    reply.text = kReplyText;
    reply.contentBlocks = {model::content_block::Text{reply.text, false}};
    rows_.push_back(reply);
    display_.messages = vorla::chat::ChatRows(rows_);
    display_.streamState.reset();
    display_.isReplyToOtherMember = false;
    show();
  }
  // The mascot's dock of the row of `messageId`, while that row is made.
  QQuickItem* dockOf(QQuickItem* list, const std::string& messageId) {
    QQuickItem* row = platform::uitest::findItem(list, QString::fromStdString("messageRow_" + messageId));
    return row != nullptr ? platform::uitest::findItem(row, QStringLiteral("actionBarDock")) : nullptr;
  }

  static constexpr const char* kReplyId = "agent-sam-1";
  static constexpr const char* kReplyText =
      "You asked: \u201cShall we take the bikes to the lake?\u201d The path along the river is flat and shaded "
      "for most of the way, and the lake has a place to lock the bikes by the boat house.";

 private:
  void show() {
    auto& repo = *shared().chatRepo;
    repo.messageRows.set(display_.messages);
    repo.streamState.set(display_.streamState);
    repo.display.set(display_);
  }
  std::vector<model::ChatMessage> rows_;
  vorla::chat::ChatDisplayState display_;
};

TEST_P(AnotherPersonsReplyTest, TheKeyboardStaysUnlessItWasOnTheDockTheMascotLeaves) {
  const KeyboardAt at = GetParam().at;
  const ReplyComes comes = GetParam().comes;
  platform::uitest::ScreenReader reader;
  startInTheCard();
  if (HasFatalFailure()) return;
  const Place place = placeOf(window());
  QQuickItem* list = messageList();
  ASSERT_NE(list, nullptr);
  if (comes == ReplyComes::afterItsReview) {
    anotherPersonAsks(true);
    theReplyWaitsForItsReview();
    settle();
    // The keyboard from where the made reply's hand-over left it, back in the composer.
    QQuickItem* composer = shownItem(place.card, QStringLiteral("chatComposerBar"));
    ASSERT_NE(composer, nullptr);
    for (int press = 0; press < 20 && !holds(composer, focused()); ++press) step(place, true);
    ASSERT_TRUE(holds(composer, focused())) << "Tab never came back to the composer but to " << nameOf(focused());
  }
  // Up from the composer: the newest reply's dock, its "Copy response" just after it, and the
  // replies before it.
  int copies = 0;
  const int copiesWanted = at == KeyboardAt::anOlderReply ? 3 : 1;
  for (int press = 0; press < 60 && at != KeyboardAt::theComposer; ++press) {
    if (at == KeyboardAt::theDock && focused()->objectName() == QLatin1String("actionBarDock")) break;
    if (at != KeyboardAt::theDock && focused()->objectName() == QLatin1String("copyButton") && ++copies == copiesWanted)
      break;
    step(place, false);
  }
  QPointer<QQuickItem> held = focused();
  const char* wanted = at == KeyboardAt::theComposer ? nullptr : at == KeyboardAt::theDock ? "actionBarDock" : "copyButton";
  if (wanted != nullptr) {
    ASSERT_EQ(held->objectName().toStdString(), wanted) << "Shift+Tab never reached it";
    // On up past it, and back down to it by Tab, as a person looks around: the view, scrolled
    // by the keys, follows its newest end no more.
    press(place, false, 3);
    press(place, true, 3);
    ASSERT_EQ(focused(), held.data()) << "Tab came back to " << nameOf(focused()) << ", not to " << nameOf(held);
  }
  QPointer<QQuickItem> oldDock = dockOf(list, "c1-a29");
  ASSERT_TRUE(oldDock != nullptr && oldDock->isVisible()) << "the mascot rests on no dock of the newest reply";
  settle();
  const int count = list->property("count").toInt();
  reader.clear();
  if (comes != ReplyComes::afterItsReview) anotherPersonAsks(comes == ReplyComes::madeBeforeTheEyes);
  theReplyComes();
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* newDock = dockOf(list, "agent-sam-1");
    return list->property("count").toInt() == count + (comes == ReplyComes::afterItsReview ? 1 : 2) &&
           (oldDock.isNull() || !oldDock->isVisible()) &&
           newDock != nullptr && newDock->isVisible();
  }))
      << "the rows never came, or the mascot stayed: " << list->property("count").toInt() << " rows, " << count
      << " before";
  if (at != KeyboardAt::theDock) {
    settle();
    EXPECT_EQ(focused(), held.data()) << "the keyboard went from " << nameOf(held) << " to " << nameOf(focused());
    std::vector<std::string> heard;
    for (const auto& move : reader.focusMoves()) heard.push_back(platform::uitest::describe(move));
    EXPECT_EQ(heard, std::vector<std::string>{});
    EXPECT_EQ(errors(), std::vector<std::string>{});
    return;
  }
  ASSERT_TRUE(waitUntil([&] { return focused() != oldDock.data(); }, std::chrono::seconds(2)))
      << "the keyboard stayed on the hidden dock";
  settle();
  QPointer<QQuickItem> went = focused();
  ASSERT_NE(went, nullptr);
  if (comes == ReplyComes::madeBeforeTheEyes) {
    EXPECT_EQ(platform::KeyLoop::roleOf(went), platform::KeyLoop::Composer)
        << "the keyboard went to " << nameOf(went) << ", not to the composer's message field";
  } else {
    EXPECT_EQ(went.data(), dockOf(list, kReplyId)) << "the keyboard went to " << nameOf(went) << ", not to the new dock";
  }
  expectLandedOnce(place, went, reader);
  // The keys go on from where the keyboard went: to its neighbour in the loop.
  const auto stops = platform::FocusChain::stops(window());
  const auto stands = std::find(stops.begin(), stops.end(), went.data());
  ASSERT_NE(stands, stops.end()) << nameOf(went) << " is not in the loop:" << namesOf(stops);
  QQuickItem* next = stands + 1 == stops.end() ? stops.front() : *(stands + 1);
  step(place, true);
  EXPECT_EQ(nameOf(focused()), nameOf(next)) << "Tab from " << nameOf(went) << " went elsewhere";
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Keys, AnotherPersonsReplyTest,
                         ::testing::Values(AnotherPersonsTurn{KeyboardAt::theComposer, ReplyComes::withTheMessage},
                                           AnotherPersonsTurn{KeyboardAt::theComposer, ReplyComes::madeBeforeTheEyes},
                                           AnotherPersonsTurn{KeyboardAt::theComposer, ReplyComes::afterItsReview},
                                           AnotherPersonsTurn{KeyboardAt::theNewestReplysCopy, ReplyComes::withTheMessage},
                                           AnotherPersonsTurn{KeyboardAt::theNewestReplysCopy, ReplyComes::madeBeforeTheEyes},
                                           AnotherPersonsTurn{KeyboardAt::theNewestReplysCopy, ReplyComes::afterItsReview},
                                           AnotherPersonsTurn{KeyboardAt::anOlderReply, ReplyComes::madeBeforeTheEyes},
                                           AnotherPersonsTurn{KeyboardAt::theDock, ReplyComes::withTheMessage},
                                           AnotherPersonsTurn{KeyboardAt::theDock, ReplyComes::madeBeforeTheEyes},
                                           AnotherPersonsTurn{KeyboardAt::theDock, ReplyComes::afterItsReview}),
                         [](const auto& info) { return PrintToString(info.param); });

// "Scroll to bottom", reached by Shift+Tab and pressed by Space, takes the view to its newest end
// and the keyboard on to the composer (it went as the button went there, to an unnamed filler).
TEST_F(WindowTabLoopTest, ScrollToBottomPressedByKeysGivesTheKeyboardToTheComposer) {
  InTheConversation at;
  startInTheConversation(at);
  if (HasFatalFailure()) return;
  const auto& [place, composer, list, button] = at;
  wheel(list, 40, 240);
  ASSERT_TRUE(waitUntil([&] { return button->isVisible() && button->isEnabled(); }));
  composer->forceActiveFocus(Qt::TabFocusReason);
  step(place, false);
  ASSERT_EQ(stopOf(place, focused()), button) << "Shift+Tab from the composer went to " << nameOf(focused());
  QTest::keyClick(window(), Qt::Key_Space);
  EXPECT_TRUE(waitUntil([&] {
    return !button->isVisible() && list->parentItem()->property("isAtNewestEnd").toBool();
  }, std::chrono::seconds(10))) << "the view did not reach its newest end";
  EXPECT_EQ(stopOf(place, focused()), stopOf(place, composer)) << "the keyboard is on " << nameOf(focused());
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

// A note's sticky on the home takes the keyboard by Tab; its outline goes when the keyboard does.
TEST_F(WindowTabLoopTest, TheHomeWithANote) {
  startOnTheHome();
  if (HasFatalFailure()) return;
  showANoteOnTheHome();
  if (HasFatalFailure()) return;
  checkTheLoops(window());
}

// A reply on its way in another conversation shows its chip above the home's bar: a stop of the
// loop in its place, the one Shift+Tab reaches from the bar's field after the bar's own stops,
// named by what it says, ringed; Return on it opens that conversation in the card.
TEST_F(WindowTabLoopTest, TheHomeWithAReplyOnItsWayElsewhere) {
  startOnTheHome();
  if (HasFatalFailure()) return;
  model::ChatListItem replying = chat_window_fixture::listed("c2", "Budget", 20);
  replying.activity = model::ThreadActivity::REPLYING;
  replying.isMyTurn = true;
  shared().conversationRepo->list.set(
      {chat_window_fixture::listed("c1", "Trip", 30), replying, chat_window_fixture::listed("c3", "Garden", 10)});
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* chip = item("threadStatusChip");
    return chip != nullptr && chip->isVisible() && chip->height() > 0;
  })) << "no chip showed for the reply on its way";
  settle();
  checkTheLoops(window());
  if (HasFatalFailure()) return;

  QQuickItem* chip = item("threadStatusChip");
  QQuickItem* bar = item("homeChatBar");
  ASSERT_NE(bar, nullptr);
  platform::uitest::click(homeBarField());
  ASSERT_TRUE(waitUntil([&] { return homeBarHasKeyboard(); })) << "the focus is on " << focusPath();
  std::vector<std::string> way;
  for (int press = 0; press < 10 && focused() != chip; ++press) {
    QTest::keyClick(window(), Qt::Key_Backtab, Qt::ShiftModifier);
    settle();
    way.push_back(nameOf(focused()));
    if (focused() != chip) {
      ASSERT_TRUE(holds(bar, focused())) << "Shift+Tab left the home's bar before its chip:" << ::testing::PrintToString(way);
    }
  }
  ASSERT_EQ(focused(), chip) << "Shift+Tab never reached the chip:" << ::testing::PrintToString(way);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(chip);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Replying in Budget"));
  QTest::keyClick(window(), Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return cardShows("c2"); }, std::chrono::seconds(10))) << describe();
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

// The note's sticky stands partly under the card's shown part: it leaves the loop all the same.
TEST_F(WindowTabLoopTest, AConversationsCardOverANote) {
  startOnTheHome();
  if (HasFatalFailure()) return;
  showANoteOnTheHome();
  if (HasFatalFailure()) return;
  openTheFirstConversation();
  if (HasFatalFailure()) return;
  checkTheLoops(window());
}

// The note's page, opened from its sticky by Return: its Back is its first stop, where the
// keyboard lands as it comes, and the loop goes on through the note to its bar; nothing of the
// home it covers is in the loop.
TEST_F(WindowTabLoopTest, TheNotePage) {
  startOnTheHome();
  if (HasFatalFailure()) return;
  showANoteOnTheHome();
  if (HasFatalFailure()) return;
  QQuickItem* sticky = item("stickyKeyFocus");
  ASSERT_NE(sticky, nullptr);
  openTheNotePageByKeys();
  if (HasFatalFailure()) return;
  QQuickItem* page = item("homeFocusScreen");
  const auto stops = platform::FocusChain::stops(window());
  const auto first = std::find_if(stops.begin(), stops.end(), [&](QQuickItem* stop) { return holds(page, stop); });
  ASSERT_NE(first, stops.end()) << "the page has no stop";
  QQuickItem* back = item("homeBackButton");
  EXPECT_TRUE(holds(back, *first)) << "Back is not the page's first stop; the loop:" << namesOf(stops);
  EXPECT_TRUE(holds(back, focused())) << "the keyboard came on " << focusPath();
  EXPECT_TRUE(std::none_of(stops.begin(), stops.end(), [&](QQuickItem* stop) { return holds(sticky, stop); }))
      << "the covered sticky is in the loop:" << namesOf(stops);
  checkTheLoops(window());
}

// The note's page, the dialog a reader is told it is, named by the note: closed by Escape or by
// its Back, it keeps that name until it is gone; a reader is never told it nameless on its way out.
TEST_F(WindowTabLoopTest, TheNotePageKeepsItsNameAsItCloses) {
  startOnTheHome();
  if (HasFatalFailure()) return;
  showANoteOnTheHome();
  if (HasFatalFailure()) return;
  for (const bool byEscape : {true, false}) {
    SCOPED_TRACE(byEscape ? "Escape" : "Back");
    openTheNotePageByKeys();
    if (HasFatalFailure()) return;
    const QString named = QAccessible::queryAccessibleInterface(item("homeFocusScreen"))->text(QAccessible::Name);
    EXPECT_FALSE(named.isEmpty()) << "the note's page opened nameless";
    platform::uitest::ScreenReader reader;
    if (byEscape) {
      QTest::keyClick(window(), Qt::Key_Escape);
    } else {
      QTest::keyClick(window(), Qt::Key_Space);  // the keyboard is on Back
    }
    ASSERT_TRUE(waitUntil([&] { return item("homeFocusScreen") == nullptr; }, std::chrono::seconds(10))) << describe();
    settle();
    for (const platform::uitest::Told& each : reader.told()) {
      if (each.type != QAccessible::NameChanged || each.where.find("(homeFocusScreen)") == std::string::npos) continue;
      EXPECT_EQ(each.spoken.name.toStdString(), named.toStdString()) << "told on the way out: " << platform::uitest::describe(each);
    }
  }
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

// The note's page in front holds the loop, as the dialog a reader is told it is: Tab and Shift+Tab
// go round its controls, from its last back to its Back and the other way, and never leave it for
// the sidebar beside it; from a control of the sidebar clicked meanwhile, either key goes into
// the page. With a conversation's card over it, the card and the sidebar are in the loop again.
TEST_F(WindowTabLoopTest, TheNotePageHoldsTheLoopWhileInFront) {
  startOnTheHome();
  if (HasFatalFailure()) return;
  showANoteOnTheHome();
  if (HasFatalFailure()) return;
  openTheNotePageByKeys();
  if (HasFatalFailure()) return;
  QQuickItem* page = item("homeFocusScreen");
  QQuickItem* back = item("homeBackButton");
  std::vector<QQuickItem*> inPage;
  for (QQuickItem* stop : platform::FocusChain::stops(window())) {
    if (holds(page, stop)) inPage.push_back(stop);
  }
  ASSERT_GE(inPage.size(), 3u) << "the page shows too few controls:" << namesOf(inPage);
  ASSERT_TRUE(holds(back, inPage.front())) << "the page's first stop:" << namesOf(inPage);
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
    inPage.front()->forceActiveFocus(Qt::TabFocusReason);
    std::vector<std::string> went;
    for (std::size_t press = 0; press < inPage.size(); ++press) {
      step(placeOf(window()), forward);
      went.push_back(nameOf(focused()));
      ASSERT_TRUE(holds(page, focused())) << "the keyboard left the page; it went:" << ::testing::PrintToString(went);
    }
    EXPECT_TRUE(holds(back, focused())) << "the loop did not come round to Back; it went:" << ::testing::PrintToString(went);
  }
  QQuickItem* search = item("sidebarRefreshButton");
  ASSERT_NE(search, nullptr);
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "Tab from the sidebar" : "Shift+Tab from the sidebar");
    search->forceActiveFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return holds(search, focused()); }));
    step(placeOf(window()), forward);
    EXPECT_TRUE(holds(page, focused())) << "the keyboard went to " << focusPath();
    EXPECT_TRUE(holds(forward ? inPage.front() : inPage.back(), focused())) << "the keyboard went to " << focusPath();
  }
  checkTheLoops(window());
  openTheFirstConversation();
  if (HasFatalFailure()) return;
  EXPECT_EQ(platform::FocusChain::loopHolder(window()), nullptr) << "the page under the card holds the loop";
  checkTheLoops(window());
}

// From the sidebar's list on the home: the toolbar's buttons, refresh included, the list and the
// search field.
TEST_F(WindowTabLoopTest, TheSidebarListOnTheHome) {
  startInTheSidebarList();
  if (HasFatalFailure()) return;
  checkTheLoops(window());
}

// The sidebar's refresh button by keyboard: one stop of the loop, named for a screen reader;
// Return and Space each refresh the conversations, as a click does, and the keyboard stays on it.
TEST_F(WindowTabLoopTest, TheSidebarsRefreshButtonByKeyboard) {
  startInTheSidebarList();
  if (HasFatalFailure()) return;
  QQuickItem* refresh = item("sidebarRefreshButton");
  ASSERT_NE(refresh, nullptr);
  const auto stops = platform::FocusChain::stops(window());
  EXPECT_EQ(std::count_if(stops.begin(), stops.end(), [&](QQuickItem* stop) { return holds(refresh, stop); }), 1)
      << "the loop:" << namesOf(stops);
  for (int press = 0; press < 20 && !refresh->hasActiveFocus(); ++press) {
    QTest::keyClick(window(), Qt::Key_Backtab, Qt::ShiftModifier);
  }
  ASSERT_TRUE(refresh->hasActiveFocus()) << "Shift+Tab never reaches the refresh button; the focus is on " << focusPath();
  EXPECT_EQ(nameOf(focused()), "sidebarRefreshButton \"Refresh conversations\"");
  const auto fetches = [] {
    const auto calls = shared().conversationRepo->calls();
    return std::count(calls.begin(), calls.end(), "fetch");
  };
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
    SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Space");
    // The fetch is held until the test lets it go: the button shows it busy meanwhile.
    auto letGo = std::make_shared<std::promise<void>>();
    bool released = false;
    const auto release = [&] {
      if (!std::exchange(released, true)) letGo->set_value();
      shared().conversationRepo->onFetch = nullptr;
    };
    struct AtExit {
      std::function<void()> run;
      ~AtExit() { run(); }
    } atExit{release};
    shared().conversationRepo->onFetch = [held = letGo->get_future().share()] { held.wait(); };
    const auto before = fetches();
    QTest::keyClick(window(), key);
    EXPECT_TRUE(waitUntil([&] { return fetches() == before + 1; })) << "the conversations were fetched "
                                                                     << fetches() - before << " times";
    EXPECT_TRUE(waitUntil([&] { return shownItem(refresh, QStringLiteral("sidebarRefreshSpinner")) != nullptr; }));
    settle();
    EXPECT_TRUE(refresh->hasActiveFocus()) << "while busy the keyboard left the button for " << focusPath();
    release();
    ASSERT_TRUE(waitUntil([&] { return shownItem(refresh, QStringLiteral("sidebarRefreshIcon")) != nullptr; }));
    EXPECT_TRUE(refresh->hasActiveFocus()) << "the keyboard left the button for " << focusPath();
  }
}

TEST_F(WindowTabLoopTest, TheSettingsSheet) {
  startInASheet("settingsMenuItem");
  if (HasFatalFailure()) return;
  checkTheLoops(window());
}

TEST_F(WindowTabLoopTest, TheConnectorsSheet) {
  startInASheet("connectorsMenuItem");
  if (HasFatalFailure()) return;
  checkTheLoops(window());
}

TEST_F(WindowTabLoopTest, TheAgentsSheet) {
  startInASheet("agentsMenuItem");
  if (HasFatalFailure()) return;
  checkTheLoops(window());
}

TEST_F(WindowTabLoopTest, TheDeleteChatAlert) {
  startInAnAlert();
  if (HasFatalFailure()) return;
  checkTheLoops(window());
}

TEST_F(WindowTabLoopTest, TheQuickChatPanel) {
  startInTheQuickChat();
  if (HasFatalFailure()) return;
  checkTheLoops(quickChatPanel());
}

// Where the keyboard comes into the sidebar's list from, and by which key.
struct IntoTheList {
  const char* name;
  bool overACard;  // beside a conversation's card over a note, else on the home
  bool forward;    // Tab from the stop before the list, else Shift+Tab from the one after it
};
void PrintTo(const IntoTheList& into, std::ostream* out) { *out << into.name; }

// The first frame drawn after a key brings the keyboard into the sidebar's list rings the list's
// current row, whole: the row becomes current as the list's focus is told, just after the key
// (the list's own focus comes first), and the mark follows it as that frame is made. The ring is
// checked in that frame, no other turn of the window's events between.
class SidebarListRingTest : public WindowTabLoopTest, public ::testing::WithParamInterface<IntoTheList> {};

TEST_P(SidebarListRingTest, TheFrameAfterTheKeyRingsTheListsCurrentRow) {
  const IntoTheList& into = GetParam();
  startOnTheHome();
  if (HasFatalFailure()) return;
  if (into.overACard) {
    showANoteOnTheHome();
    if (HasFatalFailure()) return;
    openTheFirstConversation();
    if (HasFatalFailure()) return;
  }
  for (int tab = 0; tab < 60 && !sidebarHasKeyboard(); ++tab) {
    QTest::keyClick(window(), Qt::Key_Tab);
    platform::uitest::nextMainTurns();
  }
  ASSERT_TRUE(sidebarHasKeyboard()) << "Tab never reached the sidebar's list but " << focusPath();
  // Out of the list by the other key, then back in by this one, pressed and let go straight to
  // the window: no turn of its events (where a frame may be drawn) before the check.
  const auto key = [&](bool forward) {
    const Qt::Key tab = forward ? Qt::Key_Tab : Qt::Key_Backtab;
    const Qt::KeyboardModifiers modifiers = forward ? Qt::NoModifier : Qt::ShiftModifier;
    QKeyEvent press(QEvent::KeyPress, tab, modifiers);
    QKeyEvent release(QEvent::KeyRelease, tab, modifiers);
    QGuiApplication::sendEvent(window(), &press);
    QGuiApplication::sendEvent(window(), &release);
  };
  key(!into.forward);
  ASSERT_FALSE(sidebarHasKeyboard());
  settle();
  key(into.forward);
  ASSERT_TRUE(sidebarHasKeyboard()) << "the key went to " << focusPath();
  QQuickItem* row = platform::AccessibleFocus::currentRowIn(sidebarList());
  ASSERT_NE(row, nullptr) << "the list holds the keyboard with no current row";
  const Place place = placeOf(window());
  const QRectF layer = sceneRect(place.layer).intersected(QRectF(QPointF(0, 0), window()->size()));
  EXPECT_EQ(focus_ring_check::faultsOfTheRing(window(), layer), std::vector<std::string>{}) << "around " << nameOf(row);
  const QRectF ringAt = sceneRect(ring(window()));
  const QRectF rowAt = sceneRect(row);
  EXPECT_TRUE(rowAt.adjusted(-0.5, -0.5, 0.5, 0.5).contains(ringAt) && ringAt.adjusted(-3.5, -3.5, 3.5, 3.5).contains(rowAt))
      << "the ring stands at " << focus_ring_check::rectText(ringAt) << ", the current row " << nameOf(row) << " at "
      << focus_ring_check::rectText(rowAt);
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Into, SidebarListRingTest,
                         ::testing::Values(IntoTheList{"OnTheHomeByTab", false, true},
                                           IntoTheList{"OnTheHomeByShiftTab", false, false},
                                           IntoTheList{"BesideACardOverANoteByTab", true, true},
                                           IntoTheList{"BesideACardOverANoteByShiftTab", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorla::app::window_tab_loop_test

