#pragma once
// The alerts and sheets of the real main window and of the quick chat's panel, each opened as a
// person opens it (through the menu that leads to it), for the tables that start from a modal
// layer: the card's "…" menu's Rename and Delete, a sidebar row's Rename Chat… and Delete Chat…,
// Settings from the application menu, and the quick chat card's Rename. Each names the alert's
// text field when it has one (it holds the keyboard once the alert is open) and its buttons.
// Apart from them, "Couldn’t send", which a send opens as it fails.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/shell/quickchat/mac_quick_chat.hpp"
#include "app/shell/quickchat/mac_quick_chat_panel.hpp"
#include "app/shell/window/tests/keys/chat_window_fixture.hpp"
#include "platform/qt/quick/key_hub.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::alerts_and_sheets {

using platform::uitest::shownItem;
using platform::uitest::waitUntil;

// Which window the layer opens in.
enum class In { MainWindow, QuickChatPanel };

struct ModalLayer {
  std::string name;
  In in = In::MainWindow;
  // Opens it from where the row starts (the first chat in the card; in the quick chat's panel,
  // its card), through its menu.
  std::function<void(QQuickWindow* window)> open;
  // The objectName of the shown alert or sheet, and whether it has the text field.
  const char* popup;
  bool hasField = false;
  // Its buttons ("" where it has none: a sheet closes by Escape).
  const char* cancel = "";
  const char* confirm = "";
  // An alert with no field: the button the keyboard is on as it opens, the one a bare Return
  // presses (never one that deletes).
  const char* firstButton = "";
  // Opened by a right-click on a row of the sidebar's list, which takes the keyboard to the list
  // (the row made current): the keyboard comes back there as it closes.
  bool backToTheList = false;
  // Opened through the menu of a control that a click leaves the keyboard beside (the card's
  // "Conversation options"): the control's objectName, where the keyboard comes back to as it
  // closes; none: it comes back to where it was.
  const char* backTo = nullptr;
  friend void PrintTo(const ModalLayer& layer, std::ostream* out) { *out << layer.name; }
};

// The pointer moved onto `item`'s middle in its window, then a click there.
inline void clickIn(QQuickWindow* window, QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) {
  ASSERT_NE(item, nullptr);
  const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  QTest::mouseMove(window, centre);
  QTest::mouseClick(window, button, Qt::NoModifier, centre);
}
// Waits until `item` stays at one place in its scene (a menu laid out as it opens, a card that
// grows into place), so a click meant for it lands on it.
inline void waitForRest(QQuickItem* item) {
  QPointF at(-1, -1);
  QSizeF size(-1, -1);
  int still = 0;
  waitUntil(
      [&] {
        const QPointF now = item->mapToScene(QPointF(0, 0));
        const QSizeF nowSize(item->width(), item->height());
        still = now == at && nowSize == size ? still + 1 : 0;
        at = now;
        size = nowSize;
        QTest::qWait(40);
        return still >= 3;
      },
      std::chrono::seconds(3));
}
// The shown entry `name` of an open menu of `window`, once it is laid out, clicked.
inline void chooseEntry(QQuickWindow* window, const char* name) {
  QQuickItem* entry = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    entry = shownItem(window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem(),
                      QString::fromLatin1(name));
    return entry != nullptr && entry->width() > 0 && entry->isEnabled();
  })) << "no entry " << name;
  // The menu comes to rest first (its entries are laid out as it opens).
  waitForRest(entry);
  clickIn(window, entry);
}
inline QQuickItem* rootOf(QQuickWindow* window) {
  QQuickItem* top = window->contentItem();
  while (top->parentItem() != nullptr) top = top->parentItem();
  return top;
}
// The shown popup of `layer` in `window`, null while none is.
inline QObject* popupOf(QQuickWindow* window, const ModalLayer& layer) {
  for (QObject* each : window->findChildren<QObject*>(QString::fromLatin1(layer.popup))) {
    if (each->inherits("QQuickPopup") && each->property("visible").toBool()) return each;
  }
  return nullptr;
}
// The alert or sheet `layer` is up in `window`, and holds the keyboard.
inline bool isUp(QQuickWindow* window, const ModalLayer& layer) {
  return popupOf(window, layer) != nullptr && platform::hasModalLayer(window) && window->activeFocusItem() != nullptr &&
         platform::keyLayerOf(window->activeFocusItem()) != nullptr;
}
inline bool isGone(QQuickWindow* window, const ModalLayer& layer) {
  return popupOf(window, layer) == nullptr && !platform::hasModalLayer(window);
}
inline QQuickItem* inPopup(QQuickWindow* window, const ModalLayer& layer, const char* name) {
  QObject* popup = popupOf(window, layer);
  auto* content = popup != nullptr ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
  return content == nullptr ? nullptr : shownItem(content, QString::fromLatin1(name));
}
// The layer's text field, when it has one and is up.
inline QQuickItem* fieldOf(QQuickWindow* window, const ModalLayer& layer) {
  return layer.hasField ? inPopup(window, layer, "chatListAlertField") : nullptr;
}

// The quick chat's panel is up over the first chat's card, its card's composer holding the
// keyboard.
inline bool panelCardHoldsKeyboard(QQuickWindow* panel) {
  if (panel == nullptr || QGuiApplication::focusWindow() != panel) return false;
  QQuickItem* loader = shownItem(panel->contentItem(), QStringLiteral("quickChatCardLoader"));
  QQuickItem* field = loader != nullptr ? shownItem(loader, QStringLiteral("composerTextArea")) : nullptr;
  return field != nullptr && field->hasActiveFocus();
}

// The quick chat's panel is up with its card made (the card's composer is there).
inline bool panelCardIsMade(QQuickWindow* panel) {
  if (panel == nullptr || !MacQuickChat::shared().isUp()) return false;
  QQuickItem* loader = shownItem(panel->contentItem(), QStringLiteral("quickChatCardLoader"));
  return loader != nullptr && shownItem(loader, QStringLiteral("composerTextArea")) != nullptr;
}

// The quick chat asked for by its key (the desktop's grab runs the same action) over the first
// chat's card: its panel comes up over the card, then its card's composer holds the keyboard;
// the panel, null when either did not happen (a failure added). Making the panel's card (the
// conversation's screen and its rows, then its first frame) is the heaviest step of opening it:
// on a loaded machine (tests running beside it) it alone took more than 5 s of a test's time, so
// it is awaited on its own, with a bound for such a machine; the keyboard then reaches the card's
// composer within the usual wait, which still fails should it go elsewhere or come a turn late.
inline QQuickWindow* openTheQuickChatOverTheCard() {
  const auto panelOf = []() -> QQuickWindow* {
    for (QWindow* each : QGuiApplication::topLevelWindows()) {
      if (auto* panel = qobject_cast<MacQuickChatPanel*>(each)) return panel;
    }
    return nullptr;
  };
  MacQuickChat::shared().toggle();
  if (!waitUntil([&] { return panelCardIsMade(panelOf()); }, std::chrono::seconds(30))) {
    ADD_FAILURE() << "the quick chat's card did not come up over the card";
    return nullptr;
  }
  QQuickWindow* panel = panelOf();
  if (!waitUntil([&] { return panelCardHoldsKeyboard(panel); })) {
    QWindow* focusWindow = QGuiApplication::focusWindow();
    QQuickItem* focus = panel->activeFocusItem();
    ADD_FAILURE() << "the panel's card does not hold the keyboard; the focus window is "
                  << (focusWindow != nullptr ? focusWindow->objectName().toStdString() : "none") << ", the panel's focus "
                  << (focus != nullptr ? focus->metaObject()->className() + ("(" + focus->objectName().toStdString() + ")")
                                       : std::string("none"));
    return nullptr;
  }
  return panel;
}

// The card's "…" (its conversation options), then one of its entries.
inline void throughTheCardsOptions(QQuickWindow* window, const char* entry) {
  QQuickItem* button = shownItem(rootOf(window), QStringLiteral("chatConversationOptionsButton"));
  ASSERT_NE(button, nullptr) << "no conversation options";
  waitForRest(button);
  clickIn(window, button);
  chooseEntry(window, entry);
}
// The first sidebar row's menu (a right click on it), then one of its entries.
inline void throughTheFirstRowsMenu(QQuickWindow* window, const char* entry) {
  const auto rows = platform::uitest::shownItems(rootOf(window), QStringLiteral("sidebarChatRow"));
  ASSERT_FALSE(rows.empty()) << "no sidebar rows";
  clickIn(window, rows[0], Qt::RightButton);
  chooseEntry(window, entry);
}
// The bar's menu whose objectName is `menu` opened by a click on its title, then its entry.
inline void throughTheBarsMenu(QQuickWindow* window, const char* menu, const char* entry) {
  QObject* bar = window->findChild<QObject*>(QStringLiteral("mainMenuBar"));
  ASSERT_NE(bar, nullptr);
  const QQmlListReference titles(bar, "contentChildren");
  QQuickItem* title = nullptr;
  for (qsizetype i = 0; i < titles.count(); ++i) {
    auto* each = qobject_cast<QQuickItem*>(titles.at(i));
    auto* itsMenu = each != nullptr ? each->property("menu").value<QObject*>() : nullptr;
    if (itsMenu != nullptr && itsMenu->objectName() == QLatin1String(menu)) title = each;
  }
  ASSERT_NE(title, nullptr) << "no menu " << menu << " in the bar";
  clickIn(window, title);
  chooseEntry(window, entry);
}

// Every alert and sheet of the window and the panel.
inline const std::vector<ModalLayer>& modalLayers() {
  static const std::vector<ModalLayer> layers{
      {"TheCardsRename", In::MainWindow,
       [](QQuickWindow* window) { throughTheCardsOptions(window, "conversationOptionRename"); }, "chatRenameAlert",
       true, "chatListAlertCancel", "chatListAlertConfirm", "", false, "chatConversationOptionsButton"},
      {"TheCardsDelete", In::MainWindow,
       [](QQuickWindow* window) { throughTheCardsOptions(window, "conversationOptionDelete"); },
       "chatDeleteConfirmation", false, "chatListAlertCancel", "", "chatListAlertCancel", false,
       "chatConversationOptionsButton"},
      {"ASidebarRowsRename", In::MainWindow,
       [](QQuickWindow* window) { throughTheFirstRowsMenu(window, "chatRowMenuRename"); }, "renameChatAlert", true,
       "chatListAlertCancel", "chatListAlertConfirm", "", true},
      {"ASidebarRowsDelete", In::MainWindow,
       [](QQuickWindow* window) { throughTheFirstRowsMenu(window, "chatRowMenuDelete"); }, "deleteChatAlert", false,
       "chatListAlertCancel", "", "chatListAlertCancel", true},
      {"SettingsFromTheApplicationMenu", In::MainWindow,
       [](QQuickWindow* window) { throughTheBarsMenu(window, "applicationMenu", "settingsMenuItem"); },
       "settingsSheet", false, "", ""},
      {"TheQuickChatCardsRename", In::QuickChatPanel,
       [](QQuickWindow* window) { throughTheCardsOptions(window, "conversationOptionRename"); }, "chatRenameAlert",
       true, "chatListAlertCancel", "chatListAlertConfirm", "", false, "chatConversationOptionsButton"},
  };
  return layers;
}

// "Couldn’t send": the first chat's sends failing as they do when the runner cannot be reached,
// "Hello" typed where the keyboard is (the card's composer) and sent by Return. The test puts
// the sends back (the chat's `onSend` cleared) as it ends.
inline ModalLayer aSendThatFails() {
  return {"ASendThatFails", In::MainWindow,
          [](QQuickWindow* window) {
            chat_window_fixture::shared().chatRepo->onSend = [](const std::string&) {
              throw std::runtime_error("offline");
            };
            for (const char key : std::string("Hello")) QTest::keyClick(window, key);
            QTest::keyClick(window, Qt::Key_Return);
          },
          "cardSendAlert", false, "errorAlertOK", "", "errorAlertOK"};
}

}  // namespace vorla::app::alerts_and_sheets
