#include "app/composer/file_dialog_look.hpp"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QUrl>
#include <QStringList>
#include <QVariant>
#include <QQuickWindow>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "app/composer/panel_folder_model.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/qt/localized.hpp"
#include "platform/qt/quick/accessible_focus.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/key_hub.hpp"
#include "platform/qt/quick/text_echo.hpp"

namespace vorla::app {

namespace {

bool isQuickFilePanel(const QObject* object) { return object->inherits("QQuickFileDialogImpl"); }

constexpr double kReadable = 4.5;

// How many entries of its folder a panel's folder list shows under its rule: the folders (not
// filtered by name), and the files matching a filter in any letter case (with `byName`; else every
// file); hidden ones only when shown.
int entriesUnderTheRule(const QObject* model, bool byName = true) {
  const QString path = model->property("folder").toUrl().toLocalFile();
  if (path.isEmpty()) return 0;
  QDir::Filters filters = QDir::NoDotAndDotDot;
  if (model->property("showDirs").toBool()) filters |= QDir::AllDirs;
  if (model->property("showFiles").toBool()) filters |= QDir::Files;
  if (model->property("showHidden").toBool()) filters |= QDir::Hidden;
  if (model->property("showOnlyReadable").toBool()) filters |= QDir::Readable;
  const QStringList names = byName ? model->property("nameFilters").toStringList() : QStringList();
  return static_cast<int>(QDir(path).entryList(names, filters).size());
}

// The row of `file` in the folder model's listing; -1 when it is not listed (or none is given).
int rowOf(QObject* model, const QUrl& file) {
  int row = -1;
  if (model != nullptr && !file.isEmpty()) QMetaObject::invokeMethod(model, "indexOf", Q_RETURN_ARG(int, row), Q_ARG(QUrl, file));
  return row;
}

platform::TimerClock* testClock = nullptr;
platform::TimerClock& panelClock() {
  if (testClock != nullptr) return *testClock;
  static const std::shared_ptr<platform::TimerClock> system = platform::systemTimerClock();
  return *system;
}

// A row made anew for the file whose row held the keyboard, given the keyboard back: its landing is
// not told again (a reader heard the same file each time the folder was listed anew). It takes the
// focus-in as Qt's control would, the reason kept for its drawn focus, but tells no reader; once,
// and not after the keyboard leaves it before that.
class QuietLanding : public QObject {
  Q_OBJECT

 public:
  explicit QuietLanding(QQuickItem* row) : QObject(row) {
    row->installEventFilter(this);
    connect(row, &QQuickItem::activeFocusChanged, this, [this, row] {
      if (!row->hasActiveFocus()) deleteLater();
    });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FocusIn) return false;
    if (watched->metaObject()->indexOfProperty("focusReason") >= 0) {
      watched->setProperty("focusReason", static_cast<int>(static_cast<QFocusEvent*>(event)->reason()));
    }
    deleteLater();
    return true;
  }
};

// A row of the panel's list, and what it holds, hidden from readers from the moment it is made until
// it has stood kFileDialogMovedRowRest on the panel's clock, then shown to them as it is. A busy
// folder's file (a program's, made and taken off again 10 to 30 ms later) came and went with its
// row, and a reader was told of the row (its showing, its name, its labels) and read it once it
// was gone. The row taking the keyboard is shown to readers at once, before it is told.
class RowReaderHold : public QObject {
  Q_OBJECT

 public:
  static void hold(QQuickItem* row) {
    if (row->findChild<RowReaderHold*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) new RowReaderHold(row);
  }

  // Shown to readers now, as `row` is about to be told of.
  static void releaseNow(QQuickItem* row) {
    if (row == nullptr) return;
    if (auto* held = row->findChild<RowReaderHold*>(QString(), Qt::FindDirectChildrenOnly)) held->release(false);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) release(false);
    return false;
  }

 private:
  explicit RowReaderHold(QQuickItem* row) : QObject(row), row_(row) {
    setObjectName(QStringLiteral("fileDialogRowReaderHold"));
    // The row is placed in the list before its parts are made: each part is hidden as it comes.
    hideTree(row);
    row->installEventFilter(this);
    platform::TimerClock& clock = panelClock();
    clock_ = &clock;
    QPointer<RowReaderHold> self(this);
    timer_ = clock.schedule(clock.now() + kFileDialogMovedRowRest, [self] {
      // On the clock's thread: released on the main thread.
      if (auto main = platform::Dispatchers::main()) {
        main->dispatch([self] {
          if (self) self->release(true);
        });
      }
    });
  }
  ~RowReaderHold() override {
    // Only on the clock it waits on, while that is the panel's (a test's clock may be gone).
    if (timer_ != 0 && clock_ == &panelClock()) clock_->cancelTimer(timer_);
  }

  void hideTree(QQuickItem* item) {
    hide(item);
    connect(item, &QQuickItem::childrenChanged, this, [this, item] {
      if (released_) return;
      for (QQuickItem* part : item->childItems()) {
        if (!watched_.contains(part)) hideTree(part);
      }
    });
    watched_.append(QPointer<QQuickItem>(item));
    for (QQuickItem* part : item->childItems()) {
      if (!watched_.contains(part)) hideTree(part);
    }
  }
  void hide(QQuickItem* item) {
    // The row and its texts: what a reader meets of it (an item with no accessible side of its own
    // is given none, nor is a part made by no QML, which its own accessible side is kept from).
    QQmlContext* context = qmlContext(item);
    if ((item != row_.data() && !item->inherits("QQuickText")) || context == nullptr || !context->isValid()) return;
    QQmlProperty ignored(item, QStringLiteral("Accessible.ignored"), context);
    if (!ignored.isValid() || ignored.read().toBool()) return;
    ignored.write(true);
    hidden_.append(item);
  }

  // Shown to readers again; `tell`: told as showing where it shows (a row about to take the
  // keyboard is told by its landing).
  void release(bool tell) {
    if (released_) return;
    released_ = true;
    timer_ = 0;
    if (row_) row_->removeEventFilter(this);
    for (const QPointer<QQuickItem>& item : hidden_) {
      // An item whose QML context has gone is being torn down: nothing to show.
      QQmlContext* context = item ? qmlContext(item) : nullptr;
      if (context != nullptr && context->isValid()) QQmlProperty(item, QStringLiteral("Accessible.ignored"), context).write(false);
    }
    QQmlContext* rowContext = row_ ? qmlContext(row_) : nullptr;
    if (tell && rowContext != nullptr && rowContext->isValid() && row_->window() != nullptr && row_->isVisible()) {
      for (const QPointer<QQuickItem>& item : hidden_) {
        if (!item || !item->isVisible()) continue;
        QAccessibleEvent shown(item.data(), QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
      }
    }
    hidden_.clear();
    deleteLater();
  }

  QPointer<QQuickItem> row_;
  QList<QPointer<QQuickItem>> hidden_;
  QList<QPointer<QQuickItem>> watched_;
  platform::TimerClock* clock_ = nullptr;
  std::uint64_t timer_ = 0;
  bool released_ = false;
};

// Keeps the row drawn as current the chosen one: the chosen file's row when it is listed (the
// folder just left, after going up), else none (a folder just listed, whose first row Qt makes
// current though nothing is chosen and Open waits). Checked once things settle after each change.
class ChosenRowGuard : public QObject {
  Q_OBJECT

 public:
  ~ChosenRowGuard() override { stopWaitingToTell(); }

  ChosenRowGuard(QObject* panel, QObject* list) : QObject(panel), panel_(panel), list_(list) {
    setObjectName(QStringLiteral("fileDialogChosenRowGuard"));
    connect(list, SIGNAL(currentIndexChanged()), this, SLOT(check()), Qt::QueuedConnection);
    connect(list, SIGNAL(countChanged()), this, SLOT(check()), Qt::QueuedConnection);
    connect(panel, SIGNAL(selectedFileChanged(QUrl)), this, SLOT(check()), Qt::QueuedConnection);
    connect(panel, SIGNAL(currentFolderChanged(QUrl)), this, SLOT(check()), Qt::QueuedConnection);
    if (QObject* model = list->property("model").value<QObject*>()) {
      connect(model, SIGNAL(statusChanged()), this, SLOT(check()), Qt::QueuedConnection);
      connect(model, SIGNAL(statusChanged()), this, SLOT(followListing()));
      connect(model, SIGNAL(folderChanged()), this, SLOT(followListing()));
      // The file the keyboard was on is of the folder left.
      connect(model, SIGNAL(folderChanged()), this, SLOT(forgetTheKeyboardsFile()));
      followListing();
      // The list's model makes its rows anew only for a folder listed anew as a whole; a file
      // that comes or goes there inserts or removes its own row, the others kept.
      if (auto* rows = qobject_cast<QAbstractItemModel*>(model)) {
        connect(rows, &QAbstractItemModel::modelAboutToBeReset, this, &ChosenRowGuard::relisting);
        connect(rows, &QAbstractItemModel::modelReset, this, &ChosenRowGuard::relisted, Qt::QueuedConnection);
        connect(rows, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ChosenRowGuard::rowsGoing);
        connect(rows, &QAbstractItemModel::rowsRemoved, this, &ChosenRowGuard::rowsGone);
        // The keyboard's row in view stays in view as rows come and go above it.
        connect(rows, &QAbstractItemModel::rowsAboutToBeInserted, this, &ChosenRowGuard::noteTheKeyboardsRowInView);
        connect(rows, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ChosenRowGuard::noteTheKeyboardsRowInView);
        connect(rows, &QAbstractItemModel::rowsInserted, this, &ChosenRowGuard::keepTheKeyboardsRowInView);
        // A reader walks the rows in the order they are drawn, those made later included.
        connect(rows, &QAbstractItemModel::rowsInserted, this, &ChosenRowGuard::orderTheRowsAsListed, Qt::QueuedConnection);
        connect(rows, &QAbstractItemModel::rowsRemoved, this, &ChosenRowGuard::keepTheKeyboardsRowInView);
      }
    }
    connect(&platform::FocusLanding::install(), &platform::FocusLanding::landing, this, &ChosenRowGuard::landed);
    if (auto* item = qobject_cast<QQuickItem*>(list)) {
      // The list is one stop of the window's Tab loop, as every list here is: its rows (each a
      // stop of Qt's own) are walked by the arrows, and Tab goes on to the control beside it.
      // Tab back to it returns to the row it left, else (the rows made anew) the list gives the
      // keyboard to a row as it does on opening.
      item->setActiveFocusOnTab(true);
      // Home and End, which Qt's list leaves unused, go to its first and last row.
      item->installEventFilter(this);
      // The landing told is the keyboard's on the list itself: gone on to a row, it lands anew.
      // (The panel's list may stand in no window yet as the panel is first fitted.)
      const auto followWindow = [this, item] {
        QObject::disconnect(windowFocus_);
        QQuickWindow* window = item->window();
        if (window == nullptr) return;
        windowFocus_ = connect(window, &QQuickWindow::activeFocusItemChanged, this, [this, item, window] {
          if (window->activeFocusItem() != item) landed_ = false;
          // Gone on from the row the folder moved it to: that row is told no more.
          if (restingRow_ && rowWithTheKeyboard() != restingRow_.data()) stopWaitingToTell();
          followTheKeyboard();
        });
      };
      followWindow();
      connect(item, &QQuickItem::windowChanged, this, followWindow);
      connect(item, &QQuickItem::activeFocusChanged, this, [this, item] {
        if (!item->hasActiveFocus()) {
          landed_ = false;
        } else if (item->window() != nullptr && item->window()->activeFocusItem() == item) {
          QMetaObject::invokeMethod(this, "check", Qt::QueuedConnection);
        }
      });
    }
  }

 public Q_SLOTS:
  void check() {
    if (!panel_ || !list_) return;
    // The chosen file's row in the folder shown; none when nothing (or nothing here) is chosen.
    const QUrl chosen = panel_->property("selectedFile").toUrl();
    QObject* model = list_->property("model").value<QObject*>();
    const int chosenRow = rowOf(model, chosen);
    if (list_->property("currentIndex").toInt() != chosenRow) list_->setProperty("currentIndex", chosenRow);
    if (chosenRow >= 0) keepReadable(chosenRow);
    keyboardToARow(chosenRow);
    describeTheList(model);
  }

 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || watched != list_.data()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const int count = list_->property("count").toInt();
    if (count == 0) return false;
    if (key->key() == Qt::Key_Home || key->key() == Qt::Key_End) {
      toRow(key->key() == Qt::Key_Home ? 0 : count - 1);
      key->accept();
      return true;
    }
    // The arrows go on from the row of the file the keyboard is on. With nothing chosen the list
    // has no current row, though the keyboard rests on one (the first, as the panel opens): Qt's
    // arrows went from no row to the first, so the first Down did nothing. And while the folder
    // is listed anew (a busy folder, several times a second) its rows are made anew and Qt's
    // current row is not yet the file's: Qt's arrows went from another row, and the file the
    // keyboard was on as the listing began was given it back as it ended, the key undone.
    if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
      const int at = keyboardsRow(count);
      if (at < 0) return false;
      toRow(std::clamp(at + (key->key() == Qt::Key_Down ? 1 : -1), 0, count - 1));
      key->accept();
      return true;
    }
    // Page Down and Page Up, which Qt's list leaves unused, go by a page of the rows the view
    // shows whole, as this desktop's lists do: from a row inside the page to its last (first) row
    // shown, and from that row a page further, shown at the view's end; at the list's ends they stop.
    if (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp) {
      const int at = keyboardsRow(count);
      if (at < 0) return false;
      const bool down = key->key() == Qt::Key_PageDown;
      const auto [first, last] = rowsShownWhole(count);
      int to = at;
      if (first < 0) {
        to = at + (down ? 1 : -1);
      } else {
        const int page = last - first + 1;
        if (down) {
          to = at >= first && at < last ? last : at + page;
        } else {
          to = at > first && at <= last ? first : at - page;
        }
      }
      to = std::clamp(to, 0, count - 1);
      if (to != at) {
        toRow(to);
      } else {
        // At the end: it stays, kept in view.
        QMetaObject::invokeMethod(list_, "positionViewAtIndex", Q_ARG(int, at), Q_ARG(int, 4 /* Contain */));
      }
      key->accept();
      return true;
    }
    return false;
  }

 public Q_SLOTS:
  // The folder the list's model has listed: a listing of it began (the model loading while it is
  // its folder) and ended. A folder just set is not listed yet, though the model still reports the
  // last listing done (its thread tells it loads a moment later) and shows no rows meanwhile.
  void followListing() {
    QObject* model = list_ ? list_->property("model").value<QObject*>() : nullptr;
    if (model == nullptr) return;
    const QMetaObject* type = model->metaObject();
    const QMetaEnum status = type->enumerator(type->indexOfEnumerator("Status"));
    const int now = model->property("status").toInt();
    const QUrl folder = model->property("folder").toUrl();
    if (folder != folder_) {
      folder_ = folder;
      listingBegun_ = false;
      listed_ = false;
    }
    if (now == status.keyToValue("Loading")) {
      listingBegun_ = true;
      listed_ = false;
    } else if (now == status.keyToValue("Ready")) {
      // The panel's own model lists a folder at once as it is set: ready, it has listed it.
      listed_ = listingBegun_ || qobject_cast<PanelFolderModel*>(model) != nullptr;
    } else {
      listingBegun_ = false;
      listed_ = false;
    }
  }

 private:
  // The index of the list's row that holds the keyboard, else -1.
  int rowHoldingTheKeyboard(int count) const {
    auto* list = qobject_cast<QQuickItem*>(list_.data());
    QQuickWindow* window = list != nullptr ? list->window() : nullptr;
    QQuickItem* focus = window != nullptr ? window->activeFocusItem() : nullptr;
    // The rows' changes (a file come or gone) are laid out now: until then the list's items stand
    // at the indexes they had before.
    if (focus != nullptr) QMetaObject::invokeMethod(list, "forceLayout");
    for (int index = 0; focus != nullptr && index < count; ++index) {
      QQuickItem* row = nullptr;
      QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
      if (row != nullptr && (row == focus || row->isAncestorOf(focus))) return index;
    }
    return -1;
  }

  // The row the keys go on from: the row of the file the keyboard is on. With nothing chosen the
  // list has no current row, though the keyboard rests on one; while the folder is listed anew its
  // rows are made anew, Qt's current row not yet the file's. -1 where no row has the keyboard.
  int keyboardsRow(int count) {
    QObject* model = list_->property("model").value<QObject*>();
    const int onTheFile = rowOf(model, keyboardFile());
    const int at = relisting_ || (onTheFile >= 0 && rowWithTheKeyboard() == nullptr) ? onTheFile : rowHoldingTheKeyboard(count);
    // No file known yet (the folder just opened while it is listed anew): from the row that holds
    // the keyboard.
    return at >= 0 ? at : rowHoldingTheKeyboard(count);
  }

  // The first and last of the list's rows its view shows whole; -1 and -1 for none.
  std::pair<int, int> rowsShownWhole(int count) const {
    auto* list = qobject_cast<QQuickItem*>(list_.data());
    std::pair<int, int> shown{-1, -1};
    if (list == nullptr) return shown;
    QMetaObject::invokeMethod(list, "forceLayout");
    for (int index = 0; index < count; ++index) {
      QQuickItem* row = nullptr;
      QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
      if (row == nullptr || !row->isVisible()) continue;
      const QRectF frame = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
      if (frame.top() < -0.5 || frame.bottom() > list->height() + 0.5) continue;
      if (shown.first < 0) shown.first = index;
      shown.second = index;
    }
    return shown;
  }

  // The row at `index` made current, as an arrow makes the next (the choice follows it), shown,
  // and the keyboard on it: told at once as a key's move, or, moved there `byTheFolder` (the row
  // that held it gone), told once it rests there (see tellOnceItRests).
  void toRow(int index, bool byTheFolder = false) {
    auto* list = qobject_cast<QQuickItem*>(list_.data());
    if (list == nullptr) return;
    // The person's move: the file it goes to is the keyboard's (and, the choice following it,
    // the choice a listing under way keeps), whatever the rows made anew meanwhile.
    QVariant file;
    if (QObject* model = list->property("model").value<QObject*>())
      QMetaObject::invokeMethod(model, "get", Q_RETURN_ARG(QVariant, file), Q_ARG(int, index), Q_ARG(QString, QStringLiteral("fileUrl")));
    keyboardRow_ = nullptr;
    keyboardFile_ = file.toUrl();
    QMetaObject::invokeMethod(list, "forceLayout");
    if (relisting_) {
      choiceBefore_ = keyboardFile_;
      regain_ = keyboardFile_;
    }
    list->setProperty("currentIndex", index);
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 4 /* Contain */));
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
    if (row == nullptr) {
      stopWaitingToTell();
      return;
    }
    if (byTheFolder) {
      giveBackQuietly(row);
      keyboardRow_ = row;
      tellOnceItRests(row);
      return;
    }
    stopWaitingToTell();
    give(row);
    keyboardRow_ = row;
  }

  // A folder changing several times a second (files made and taken off by a program) took the
  // keyboard's row again and again, and each row that took its place was told at once: a reader
  // heard four to six rows in half a second, each gone a moment later (and now and then told once
  // gone). The row the folder moved the keyboard to is told once the keyboard has rested there
  // kFileDialogMovedRowRest on the panel's clock, and only while it is there, its file still in
  // the folder shown and the panel showing; each move the folder makes meanwhile waits anew, and
  // the person's own move is told at once as ever, the wait left.
  void tellOnceItRests(QQuickItem* row) {
    stopWaitingToTell();
    QObject* model = list_ ? list_->property("model").value<QObject*>() : nullptr;
    restingRow_ = row;
    restingFolder_ = model != nullptr ? model->property("folder").toUrl() : QUrl();
    platform::TimerClock& clock = panelClock();
    const std::uint64_t wait = ++restWait_;
    QPointer<ChosenRowGuard> self(this);
    restClock_ = &clock;
    restTimer_ = clock.schedule(clock.now() + kFileDialogMovedRowRest, [self, wait] {
      // On the clock's thread: looked at on the main thread.
      if (auto main = platform::Dispatchers::main()) {
        main->dispatch([self, wait] {
          if (self && self->restWait_ == wait) self->rested();
        });
      }
    });
  }
  void stopWaitingToTell() {
    ++restWait_;
    restingRow_ = nullptr;
    // Only on the clock it waits on, while that is the panel's (a test's clock may be gone).
    if (restTimer_ != 0 && restClock_ == &panelClock()) restClock_->cancelTimer(restTimer_);
    restTimer_ = 0;
    restClock_ = nullptr;
  }
  void rested() {
    restTimer_ = 0;
    restClock_ = nullptr;
    QPointer<QQuickItem> row = std::exchange(restingRow_, nullptr);
    auto* list = qobject_cast<QQuickItem*>(list_.data());
    QObject* model = list != nullptr ? list->property("model").value<QObject*>() : nullptr;
    if (!row || !panel_ || model == nullptr || !panel_->property("visible").toBool() || !list->isVisible()) return;
    // The keyboard gone on (the person's key, Tab, a click) or off the panel, or the folder left.
    if (rowWithTheKeyboard() != row.data() || model->property("folder").toUrl() != restingFolder_) return;
    const QUrl file = row->property("file").toUrl();
    if (file.isEmpty() || rowOf(model, file) < 0) return;
    if (!QFileInfo::exists(file.toLocalFile())) {
      // Taken off the folder, its listing still to come (which moves the keyboard on): not told of,
      // the rest awaited anew should the file be made again meanwhile.
      tellOnceItRests(row.data());
      return;
    }
    toldFile_ = file;
    toldAt_ = panelClock().now();
    if (toldFile_ != retold_) retold_.clear();
    RowReaderHold::releaseNow(row.data());
    platform::AccessibleFocus::post(row.data());
  }

  // Qt's panel gives the keyboard to its list of files itself, not to a row of it, as it opens
  // and as a folder's rows are made anew (a folder opened, the folder above): a reader heard
  // nothing there until Tab. Resting there, the keyboard goes to the chosen file's row, else the
  // first row, heard by its file's name; the choice stays as it is.
  // A row of the folder shown made anew as the folder was listed anew, under the keyboard: the
  // keyboard goes back to the row of the file it was on, told to no reader again (it heard the
  // first row once for each listing).
  void keyboardToARow(int chosenRow) {
    auto* list = qobject_cast<QQuickItem*>(list_.data());
    QQuickWindow* window = list != nullptr ? list->window() : nullptr;
    if (window == nullptr || window->activeFocusItem() != list || list->property("count").toInt() == 0) return;
    QObject* model = list->property("model").value<QObject*>();
    const QUrl regain = std::exchange(regain_, QUrl());
    const int regainRow =
        model != nullptr && model->property("folder").toUrl() == relistedFolder_ ? rowOf(model, regain) : -1;
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                              Q_ARG(int, regainRow >= 0 ? regainRow : std::max(chosenRow, 0)));
    if (row == nullptr) return;
    // Not a row of the folder left, which the list still shows while the folder it opened is listed
    // (a path typed, a folder opened): a reader heard the folder left's row, then the new folder's.
    const QUrl file = row->property("file").toUrl();
    if (model != nullptr && !file.isEmpty() &&
        QFileInfo(file.toLocalFile()).absolutePath() != QDir(model->property("folder").toUrl().toLocalFile()).absolutePath())
      return;
    if (regainRow >= 0 && toldAlready(regain)) {
      giveBackQuietly(row);
      return;
    }
    if (regainRow >= 0) {
      retold_ = regain;
      give(row);
      return;
    }
    // The folder just listed: the row is told once the keyboard has rested there, as a row the
    // folder moved it to is (a busy folder's file listed as it was entered, gone a moment later,
    // took its row with it before a reader read it).
    giveBackQuietly(row);
    keyboardRow_ = row;
    tellOnceItRests(row);
  }

  // The keyboard on `row`, made anew for the file the keyboard was on: its landing, not told yet,
  // is told to no reader (a landing the list gave it as it made it is still to be told: the
  // platform's rule tells what code gives the keyboard once the moves settle).
  void giveBackQuietly(QQuickItem* row, bool giveIt = true) {
    if (row->findChild<QuietLanding*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) new QuietLanding(row);
    if (giveIt && !row->hasActiveFocus()) give(row);
  }

  // The keyboard on `row`, given by this guard (not by Qt's list as it makes the row).
  void give(QQuickItem* row) {
    RowReaderHold::releaseNow(row);
    const bool before = std::exchange(giving_, true);
    row->forceActiveFocus(Qt::OtherFocusReason);
    giving_ = before;
  }

  // The keyboard on a row: its file is the keyboard's, but where Qt's list gave the row the
  // keyboard as it made it anew while the folder is listed, a row not of the chosen file (a click
  // or Tab there is the person's own, and this guard's gives are its own).
  void followTheKeyboard() {
    QQuickItem* row = rowWithTheKeyboard();
    if (row == nullptr) return;
    if (relisting_ && !giving_ && row->property("focusReason").toInt() == Qt::OtherFocusReason &&
        row->property("file").toUrl() != choiceBefore_)
      return;
    keyboardRow_ = row;
    keyboardFile_ = row->property("file").toUrl();
  }
  // The file of the keyboard's row, read off the row while it stands (a row takes the keyboard as
  // it is made, before it is given its file), and not while its folder is listed anew (the rows
  // going are no longer the files they showed).
  const QUrl& keyboardFile() {
    if (keyboardRow_ && !relisting_) {
      const QUrl file = keyboardRow_->property("file").toUrl();
      if (!file.isEmpty()) keyboardFile_ = file;
    }
    return keyboardFile_;
  }

  // Whether the row of `file` made anew is told to no reader again: where a reader was told of
  // it and had the time to read it (a listing at once after the landing took the row before it
  // was read), or was told of it again once already (a busy folder lists anew again and again, at
  // once each time: each row made anew was told).
  bool toldAlready(const QUrl& file) const {
    return toldFile_ == file && (panelClock().now() - toldAt_ >= platform::FocusLanding::kHold || retold_ == file);
  }

  // The list's row that holds the keyboard, else null.
  QQuickItem* rowWithTheKeyboard() const {
    auto* list = qobject_cast<QQuickItem*>(list_.data());
    QQuickWindow* window = list != nullptr ? list->window() : nullptr;
    for (QQuickItem* at = window != nullptr ? window->activeFocusItem() : nullptr; at != nullptr && at != list; at = at->parentItem()) {
      if (at->inherits("QQuickFileDialogDelegate")) return at;
    }
    return nullptr;
  }

 private Q_SLOTS:
  // The folder shown is listed anew: the chosen file and the file whose row holds the keyboard,
  // as they were before (Qt's panel chooses whatever row is current as the rows go).
  void relisting() {
    if (!panel_ || !list_ || relisting_) return;
    QObject* model = list_->property("model").value<QObject*>();
    if (model == nullptr) return;
    keyboardFile();
    relisting_ = true;
    relistedFolder_ = model->property("folder").toUrl();
    choiceBefore_ = panel_->property("selectedFile").toUrl();
    // The list takes the keyboard as its rows go, and gives it back as they come (see relisted).
    if (rowWithTheKeyboard() != nullptr) regain_ = keyboardFile();
  }
  // The file of the row that holds the keyboard gone from the folder: the keyboard goes to the row
  // that takes its place (the next, else the one before), as the list's current row does.
  void rowsGoing(const QModelIndex&, int first, int last) {
    const int count = list_ ? list_->property("count").toInt() : 0;
    const int at = rowHoldingTheKeyboard(count);
    fallenAt_ = at >= first && at <= last ? first : -1;
  }
  void rowsGone() {
    const int at = std::exchange(fallenAt_, -1);
    const int count = list_ ? list_->property("count").toInt() : 0;
    if (at < 0 || count == 0 || relisting_ || !panel_) return;
    toRow(std::min(at, count - 1), true);
    // The choice, the file gone, follows the keyboard as an arrow's move has it (the list's current
    // row stood at the same index, so Qt's panel kept the file gone).
    QObject* model = list_->property("model").value<QObject*>();
    if (rowOf(model, panel_->property("selectedFile").toUrl()) < 0 && !keyboardFile_.isEmpty())
      panel_->setProperty("selectedFile", keyboardFile_);
  }
  // Whether the row holding the keyboard lies whole in the list's view, before its rows change.
  void noteTheKeyboardsRowInView() {
    auto* list = qobject_cast<QQuickItem*>(list_.data());
    QQuickItem* row = rowWithTheKeyboard();
    inViewBefore_ = false;
    if (list == nullptr || row == nullptr || relisting_) return;
    const QRectF frame = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
    inViewBefore_ = frame.top() >= 0 && frame.bottom() <= list->height();
  }
  // Rows come or gone: the keyboard's row, in view before, is brought back in view (rows made
  // above it pushed it down past the list's end, as a busy folder lists).
  void keepTheKeyboardsRowInView() {
    if (!std::exchange(inViewBefore_, false) || relisting_) return;
    auto* list = qobject_cast<QQuickItem*>(list_.data());
    if (list == nullptr) return;
    const int at = rowHoldingTheKeyboard(list->property("count").toInt());
    if (at >= 0) QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, at), Q_ARG(int, 4 /* Contain */));
  }
  // The rows' items in the order of their rows: a row made for a file that came after the folder
  // was listed stood after all the others, so a reader walked (and counted) the rows in another
  // order than the one drawn.
  void orderTheRowsAsListed() {
    auto* list = qobject_cast<QQuickItem*>(list_.data());
    if (list == nullptr) return;
    QMetaObject::invokeMethod(list, "forceLayout");
    const int count = list->property("count").toInt();
    QQuickItem* before = nullptr;
    for (int index = 0; index < count; ++index) {
      QQuickItem* row = nullptr;
      QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
      if (row == nullptr) continue;
      if (before != nullptr && row->parentItem() == before->parentItem()) row->stackAfter(before);
      before = row;
    }
  }
  void forgetTheKeyboardsFile() {
    keyboardRow_ = nullptr;
    keyboardFile_.clear();
    stopWaitingToTell();
  }
  // Listed anew: the same folder keeps its choice where the chosen file is still listed.
  void relisted() {
    if (!relisting_) return;
    // Until it is done, the rows made and given the keyboard here are no move of the person's.
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{relisting_};
    QObject* model = list_ ? list_->property("model").value<QObject*>() : nullptr;
    if (!panel_ || model == nullptr) return;
    if (model->property("folder").toUrl() != relistedFolder_) {
      regain_.clear();
      return;
    }
    // The file the keyboard is on now (a key pressed while the folder was listed moved it), its
    // row told again only where a reader was told of it and had no time to read it before its
    // row went (a listing at once after the landing), and then once (a busy folder lists anew
    // again and again: each row made anew was told again).
    // The rows laid out now, before the choice is kept: laid out later (a window drawn on its own
    // thread lays out at its next frame), the list made its first row current as the rows came,
    // the panel chose that row, and the next listing took it for the choice and gave it the keyboard.
    auto* list = qobject_cast<QQuickItem*>(list_.data());
    if (list != nullptr) QMetaObject::invokeMethod(list, "forceLayout");
    regain_ = keyboardFile();
    const int chosenRow = rowOf(model, choiceBefore_);
    if (chosenRow >= 0 && panel_->property("selectedFile").toUrl() != choiceBefore_) {
      panel_->setProperty("selectedFile", choiceBefore_);
    }
    // The row of the file the keyboard was on, made anew: the list gives the keyboard to its current
    // row itself as the rows are made (the first, or the chosen file's), else it fell to the list.
    QQuickWindow* window = list != nullptr ? list->window() : nullptr;
    const bool onTheList = rowWithTheKeyboard() != nullptr || (window != nullptr && window->activeFocusItem() == list);
    const int regainRow = rowOf(model, regain_);
    QQuickItem* row = nullptr;
    if (onTheList && regainRow >= 0) {
      // The rows made now, not at the list's next layout (a long folder's row, where it lies).
      QMetaObject::invokeMethod(list, "forceLayout");
      QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, regainRow));
      if (row == nullptr) {
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, regainRow), Q_ARG(int, 4 /* Contain */));
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, regainRow));
      }
    }
    if (row != nullptr) {
      regain_.clear();
      if (!toldAlready(keyboardFile_)) {
        retold_ = keyboardFile_;
        check();
        if (!row->hasActiveFocus()) give(row);
        return;
      }
      // Quiet before the choice's row, which the list may give the keyboard, is made current.
      giveBackQuietly(row, false);
      check();
      giveBackQuietly(row);
      return;
    }
    check();
    // Given back by now if it fell to the list; else it is where the person put it.
    regain_.clear();
  }

 public:
  // Qt's list of files is no object of its own to a reader, and on a folder with nothing to list
  // (none but hidden entries) it holds the keyboard with no row to give it: the panel opened in
  // silence. The list is a list named by its folder's name, described "This folder is empty" once
  // its model has listed its folder with nothing to show under its rule (not while a listing is
  // still to come: the list of a folder just opened, whose rows come a moment later, was told so);
  // resting on it then, the keyboard is told to a reader there, once for each folder so listed.
  // A folder whose files the Filter box's choice all hides (a folder of programs) is not empty: its
  // list is named by the folder and says nothing of it (it was said to be empty).
  // What it said of the folder it showed is taken back before it is named by another: told in one
  // turn, a reader heard the new folder's name with the old folder's "This folder is empty".
  void describeTheList(QObject* model) {
    auto* list = qobject_cast<QQuickItem*>(list_.data());
    if (list == nullptr || model == nullptr) return;
    followListing();
    const QUrl folder = model->property("folder").toUrl();
    const bool empty = listed_ && list->property("count").toInt() == 0 && entriesUnderTheRule(model) == 0 &&
                       entriesUnderTheRule(model, false) == 0;
    const QString path = folder.toLocalFile();
    const QString name = QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName();
    const QString description =
        empty ? platform::localized("This folder is empty", QStringLiteral("This folder is empty")) : QString();
    QQmlContext* context = qmlContext(list);
    const auto read = [&](const char* property) { return QQmlProperty(list, QString::fromLatin1(property), context).read(); };
    const auto write = [&](const char* property, const QVariant& value) {
      QQmlProperty accessible(list, QString::fromLatin1(property), context);
      const QVariant now = accessible.read();
      if (value.typeId() == QMetaType::Int ? now.toInt() != value.toInt() : now != value) accessible.write(value);
    };
    write("Accessible.role", static_cast<int>(QAccessible::List));
    if (description.isEmpty() && !read("Accessible.description").toString().isEmpty() &&
        read("Accessible.name").toString() != name) {
      write("Accessible.description", description);
      toldEmpty_.clear();
      // Named once what was taken back has been told: a reader is told what changed of an item
      // as the turn ends, its name before its description, and checks already on their way
      // come before that.
      namingHeld_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            namingHeld_ = false;
            check();
          },
          Qt::QueuedConnection);
      return;
    }
    if (namingHeld_) return;
    write("Accessible.name", name);
    write("Accessible.description", description);
    if (!empty) {
      toldEmpty_.clear();
      return;
    }
    // Told here only where the keyboard's landing on the list was told before it said so (a
    // landing still to come says it itself).
    QQuickWindow* window = list->window();
    if (!landed_ || window == nullptr || window->activeFocusItem() != list || toldEmpty_ == folder) return;
    toldEmpty_ = folder;
    QAccessibleEvent told(list, QAccessible::Focus);
    QAccessible::updateAccessibility(&told);
  }

 private:
  // A landing told to a reader (platform::FocusLanding tells the keyboard's landing on the list
  // once it rests there): while the list tells of an empty folder, it tells that too.
  void landed(QQuickItem* item) {
    auto* list = qobject_cast<QQuickItem*>(list_.data());
    if (item != nullptr && list != nullptr && item->inherits("QQuickFileDialogDelegate") && list->isAncestorOf(item) &&
        item->findChild<QuietLanding*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) {
      const QUrl file = item->property("file").toUrl();
      if (file.isLocalFile() && !QFileInfo::exists(file.toLocalFile())) {
        // Its file taken off the folder as its row took the keyboard, the folder's listing of that
        // still to come: a reader told of it read a row gone a moment later. Told of no reader now
        // (the landing about to be told is taken quietly), and once the keyboard rests.
        new QuietLanding(item);
        tellOnceItRests(item);
        return;
      }
      toldFile_ = file;
      toldAt_ = panelClock().now();
      if (toldFile_ != retold_) retold_.clear();
      return;
    }
    if (item == nullptr || item != list_.data()) return;
    landed_ = true;
    QObject* model = item->property("model").value<QObject*>();
    if (model == nullptr || QQmlProperty(item, QStringLiteral("Accessible.description"), qmlContext(item)).read().toString().isEmpty())
      return;
    toldEmpty_ = model->property("folder").toUrl();
  }

  // The chosen row's name drawn in the palette's highlighted-text colour on the style's chosen
  // background; where that reads poorly (a style that draws the choice as a pale wash of the
  // accent under light text), the panel's highlighted text takes its text colour instead.
  void keepReadable(int index) {
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(list_, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
    auto* background = row != nullptr ? row->property("background").value<QQuickItem*>() : nullptr;
    if (background == nullptr) return;
    const QColor fill = background->property("color").value<QColor>();
    if (!fill.isValid()) return;
    // The row's own palette: a change of the panel's does not reach the rows already made.
    for (QObject* owner : {static_cast<QObject*>(row), panel_.data()}) {
      QObject* palette = owner->property("palette").value<QObject*>();
      if (palette == nullptr) continue;
      for (const char* name : {"active", "inactive"}) {
        QObject* group = palette->property(name).value<QObject*>();
        if (group == nullptr) continue;
        const QColor ink = group->property("highlightedText").value<QColor>();
        const QColor text = group->property("text").value<QColor>();
        if (contrastRatio(fill, ink) < kReadable && contrastRatio(fill, text) > contrastRatio(fill, ink)) {
          group->setProperty("highlightedText", text);
        }
      }
    }
  }

  QPointer<QObject> panel_;
  QPointer<QObject> list_;
  // The model's folder, whether a listing of it began, and whether it was listed.
  QUrl folder_;
  bool listingBegun_ = false;
  bool listed_ = false;
  // The list's name waits for what it said of its last folder to be taken back.
  bool namingHeld_ = false;
  // The empty folder a reader was last told of, as the keyboard rested on its list; whether the
  // keyboard's landing on the list was told since it took the keyboard.
  QUrl toldEmpty_;
  bool landed_ = false;
  // A listing anew of `relistedFolder_` under way, the choice before it, and the file whose row
  // held the keyboard as its rows went (its row is given the keyboard back once made).
  bool relisting_ = false;
  QUrl relistedFolder_;
  // The index of the row that held the keyboard as its file went from the folder, else -1.
  int fallenAt_ = -1;
  // The row holding the keyboard lay whole in the list's view as its rows began to change.
  bool inViewBefore_ = false;
  QUrl choiceBefore_;
  QUrl regain_;
  // The file of the row a reader was last told the keyboard landed on, and when; the file whose
  // row made anew was told again since.
  QUrl toldFile_;
  std::chrono::nanoseconds toldAt_{};
  QUrl retold_;
  // The file of the row that holds the keyboard, as the person (or this guard) put it there:
  // kept while the folder is listed anew, its rows made anew and given the keyboard by Qt.
  QUrl keyboardFile_;
  QPointer<QQuickItem> keyboardRow_;
  bool giving_ = false;
  QMetaObject::Connection windowFocus_;
  // The row the folder moved the keyboard to, in `restingFolder_`, to be told once it rests there:
  // the wait's number (a newer one, or none, drops an older) and its timer on `restClock_`.
  QPointer<QQuickItem> restingRow_;
  QUrl restingFolder_;
  std::uint64_t restWait_ = 0;
  std::uint64_t restTimer_ = 0;
  platform::TimerClock* restClock_ = nullptr;
};

// Names each file row for a screen reader by the file's name. Qt's rows draw the name in a
// label of their own and leave the row's text, which names it, empty: a reader heard every row as
// an unnamed list item. The row's text is drawn nowhere; a row made or given another file later
// is named as it comes.
class RowNamer : public QObject {
  Q_OBJECT

 public:
  RowNamer(QObject* list, QQuickItem* rows) : QObject(list), rows_(rows) {
    setObjectName(QStringLiteral("fileDialogRowNamer"));
    connect(rows, &QQuickItem::childrenChanged, this, &RowNamer::nameRows);
    nameRows();
  }

  static void follow(QObject* list) {
    if (list == nullptr || list->findChild<RowNamer*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) return;
    auto* rows = list->property("contentItem").value<QQuickItem*>();
    if (rows != nullptr) new RowNamer(list, rows);
  }

 private Q_SLOTS:
  void nameRows() {
    if (!rows_) return;
    for (QQuickItem* row : rows_->childItems()) {
      if (!row->inherits("QQuickFileDialogDelegate") || named_.contains(row)) continue;
      named_.append(row);
      connect(row, &QObject::destroyed, this, [this, row] { named_.removeAll(row); });
      RowReaderHold::hold(row);
      if (row->metaObject()->indexOfSignal("fileNameChanged()") >= 0) {
        connect(row, SIGNAL(fileNameChanged()), this, SLOT(nameSender()));
      }
      name(row);
    }
  }
  void nameSender() { name(sender()); }

 private:
  static void name(QObject* row) {
    const QString fileName = row->property("fileName").toString();
    if (row->property("text").toString() != fileName) row->setProperty("text", fileName);
  }

  QPointer<QQuickItem> rows_;
  QList<QObject*> named_;
};

// The name a filter of the panel is shown by: "Images" of "Images (*.png *.jpg)", by the rule Qt's
// panel reads its filters by; the filter itself where it has no patterns in parentheses.
QString filterName(const QString& filter) {
  static const QRegularExpression rule(QStringLiteral(R"(^(.*)\(([a-zA-Z0-9_.,*? +;#\-\[\]@\{\}/!<>\$%&=^~:\|]*)\)$)"));
  const QRegularExpressionMatch match = rule.match(filter);
  const QString name = match.hasMatch() ? match.captured(1).trimmed() : QString();
  return name.isEmpty() ? filter : name;
}

// Writes an attached Accessible property of a QML item, where it differs (read in the context of
// `near`, where the item was made by no QML of its own).
void writeAccessible(QQuickItem* item, const char* property, const QVariant& value, const QObject* near = nullptr) {
  QQmlContext* context = qmlContext(item);
  if (context == nullptr && near != nullptr) context = qmlContext(near);
  QQmlProperty accessible(item, QString::fromLatin1(property), context);
  if (accessible.read() != value) accessible.write(value);
}

// Qt's Filter box, a combo box of the panel's name filters, was named to a reader by its choice's
// whole text, the name and every pattern of it ("All supported files (*.pdf *.png …)", hundreds of
// characters read out), and so were the text it draws the choice in and each entry of its list. It
// is named by the label drawn beside it ("Filter") and described by its choice's name ("All
// supported files"), told anew as the choice changes; the entries are named by their filters'
// names, and the text drawn in the box, which says no more than the box, is no object of its own.
class FilterBoxNamer : public QObject {
  Q_OBJECT

 public:
  FilterBoxNamer(QObject* panel, QQuickItem* box) : QObject(box), panel_(panel), box_(box) {
    setObjectName(QStringLiteral("fileDialogFilterBoxNamer"));
    connect(box, SIGNAL(currentIndexChanged()), this, SLOT(name()), Qt::QueuedConnection);
    connect(box, SIGNAL(displayTextChanged()), this, SLOT(name()), Qt::QueuedConnection);
    if (QObject* filter = panel->property("selectedNameFilter").value<QObject*>()) {
      connect(filter, SIGNAL(nameChanged(QString)), this, SLOT(name()), Qt::QueuedConnection);
    }
    auto* popup = box->property("popup").value<QObject*>();
    auto* entries = popup != nullptr ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
    entries_ = entries != nullptr ? entries->property("contentItem").value<QQuickItem*>() : nullptr;
    if (entries_) connect(entries_, &QQuickItem::childrenChanged, this, &FilterBoxNamer::nameEntries);
    // The box's list as it opens (a menu to a reader, see ChoiceBoxRule), nameless as Qt makes it:
    // named as the box is.
    list_ = entries;
    name();
    nameEntries();
  }

  static void follow(QObject* panel) {
    for (QQuickItem* item : panel->findChildren<QQuickItem*>()) {
      if (!item->inherits("QQuickComboBox")) continue;
      if (item->findChild<FilterBoxNamer*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) new FilterBoxNamer(panel, item);
      return;
    }
  }

 private Q_SLOTS:
  void name() {
    if (!panel_ || !box_) return;
    writeAccessible(box_, "Accessible.name", label());
    writeAccessible(box_, "Accessible.description", choice());
    if (list_) writeAccessible(list_, "Accessible.name", label(), box_);
    // The text drawn in a box that takes no typing is no text field to a reader either: as one it
    // told each new choice's whole text.
    auto* drawn = box_->property("contentItem").value<QQuickItem*>();
    if (drawn != nullptr && !box_->property("editable").toBool()) {
      writeAccessible(drawn, "Accessible.role", static_cast<int>(QAccessible::StaticText));
      writeAccessible(drawn, "Accessible.ignored", true);
    }
  }

  // Each entry once, as it comes (not as the entries go with the box).
  void nameEntries() {
    if (!entries_) return;
    for (QQuickItem* entry : entries_->childItems()) {
      if (named_.contains(entry)) continue;
      const QString text = entry->property("text").toString();
      if (text.isEmpty() || qmlContext(entry) == nullptr) continue;
      named_.append(entry);
      connect(entry, &QObject::destroyed, this, [this, entry] { named_.removeAll(entry); });
      writeAccessible(entry, "Accessible.name", filterName(text));
    }
  }

 private:
  // The text of the label drawn just before the box, else the application's own word for it.
  QString label() const {
    QString text;
    if (QQuickItem* parent = box_->parentItem()) {
      const QList<QQuickItem*> siblings = parent->childItems();
      const qsizetype at = siblings.indexOf(box_.data());
      if (at > 0 && siblings.at(at - 1)->inherits("QQuickText")) text = siblings.at(at - 1)->property("text").toString();
    }
    return text.isEmpty() ? platform::localized("Filter", QStringLiteral("Filter")) : text;
  }

  // The name of the filter chosen, as the panel reads it; read off the box's text where the panel
  // has none.
  QString choice() const {
    const QObject* filter = panel_->property("selectedNameFilter").value<QObject*>();
    const QString name = filter != nullptr ? filter->property("name").toString() : QString();
    return name.isEmpty() ? filterName(box_->property("displayText").toString()) : name;
  }

  QPointer<QObject> panel_;
  QPointer<QQuickItem> box_;
  QPointer<QQuickItem> entries_;
  QPointer<QQuickItem> list_;
  QList<QObject*> named_;
};

// The panel's combo boxes (its Filter box) as this desktop's take the keyboard and tell a reader
// of their lists. Qt's box opens its list as a dialog to a reader and keeps the keyboard on the
// box while the list is open: Down and Up there moved the choice drawn and told nothing. Its list
// is a menu of its choices (its entries are menu items), and the entry the arrows are on is told
// focused as the list opens (the box's choice) and as they move, as the desktop's boxes tell the
// list's focused entry; as the list closes the keyboard is told back on the box. Alt+Down opens
// the list of the closed box (Qt's box took it as Down, the next choice) and Alt+Up closes the
// open list (it moved the choice drawn); Alt+Up on the closed box goes to the folder above, as
// Qt's panel has it.
class ChoiceBoxRule : public QObject {
  Q_OBJECT

 public:
  explicit ChoiceBoxRule(QQuickItem* box) : QObject(box), box_(box) {
    setObjectName(QStringLiteral("fileDialogChoiceBoxRule"));
    popup_ = box->property("popup").value<QObject*>();
    auto* entries = popup_ != nullptr ? popup_->property("contentItem").value<QQuickItem*>() : nullptr;
    entries_ = entries;
    menu_ = entries != nullptr ? entries->parentItem() : nullptr;
    connect(box, SIGNAL(highlightedIndexChanged()), this, SLOT(tellEntry()), Qt::QueuedConnection);
    if (popup_) {
      connect(popup_, SIGNAL(visibleChanged()), this, SLOT(listShownOrGone()));
      connect(popup_, SIGNAL(opened()), this, SLOT(tellEntry()), Qt::QueuedConnection);
    }
    if (QQuickItem* rows = entries != nullptr ? entries->property("contentItem").value<QQuickItem*>() : nullptr) {
      connect(rows, &QQuickItem::childrenChanged, this, &ChoiceBoxRule::tellEntry, Qt::QueuedConnection);
    }
    box->installEventFilter(this);
    beAMenu();
  }

  static void follow(QObject* panel) {
    for (QQuickItem* item : panel->findChildren<QQuickItem*>()) {
      if (item->inherits("QQuickComboBox") && item->findChild<ChoiceBoxRule*>(QString(), Qt::FindDirectChildrenOnly) == nullptr)
        new ChoiceBoxRule(item);
    }
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != box_.data() || event->type() != QEvent::KeyPress || !popup_) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier) return false;
    const bool open = popup_->property("visible").toBool();
    if (key->key() == Qt::Key_Down) {
      if (!open) QMetaObject::invokeMethod(popup_, "open");
    } else if (key->key() == Qt::Key_Up && open) {
      QMetaObject::invokeMethod(popup_, "close");
    } else {
      return false;
    }
    key->accept();
    return true;
  }

 private Q_SLOTS:
  void listShownOrGone() {
    if (popup_ && popup_->property("visible").toBool()) {
      // Once the menu is told shown.
      QMetaObject::invokeMethod(this, "tellEntry", Qt::QueuedConnection);
      return;
    }
    markEntry(nullptr);
    // Back on the box, which kept the keyboard: told as the desktop's box is as its list closes.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (box_ && box_->hasActiveFocus() && box_->window() != nullptr && box_->isVisible() &&
              !(popup_ && popup_->property("visible").toBool()))
            platform::AccessibleFocus::post(box_);
        },
        Qt::QueuedConnection);
  }

  // The entry the arrows are on, told focused while the list shows.
  void tellEntry() {
    if (!popup_ || !entries_ || !popup_->property("visible").toBool()) return;
    QQuickItem* entry = nullptr;
    QMetaObject::invokeMethod(entries_, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, entry),
                              Q_ARG(int, box_->property("highlightedIndex").toInt()));
    markEntry(entry);
  }

 private:
  // Qt's list as it opens, a dialog to a reader: a menu, as its entries are menu items. Qt's popup
  // is a dialog whatever its item is told, so it is no object of its own to a reader and the list
  // it shows is the menu.
  void beAMenu() {
    if (menu_) writeAccessible(menu_, "Accessible.ignored", true, box_);
    if (entries_) writeAccessible(entries_, "Accessible.role", static_cast<int>(QAccessible::PopupMenu), box_);
  }

  // `entry` the one focused entry of the list (none for null), told as it becomes so.
  void markEntry(QQuickItem* entry) {
    QQuickItem* rows = entries_ ? entries_->property("contentItem").value<QQuickItem*>() : nullptr;
    if (rows == nullptr) return;
    for (QQuickItem* each : rows->childItems()) {
      // The entries, not what else the list holds.
      if (each->inherits("QQuickAbstractButton")) writeAccessible(each, "Accessible.focused", each == entry, box_);
    }
    if (entry == told_.data()) return;
    told_ = entry;
    if (entry != nullptr && entry->isVisible() && entry->window() != nullptr) platform::AccessibleFocus::post(entry);
  }

  QPointer<QQuickItem> box_;
  QPointer<QObject> popup_;
  QPointer<QQuickItem> entries_;
  QPointer<QQuickItem> menu_;
  // The entry last told focused while the list shows.
  QPointer<QQuickItem> told_;
};

// Backspace, with which this desktop's file choosers go to the folder above, did nothing in Qt's
// panel: it goes there as the panel's "Parent folder" button (and Qt's own Alt+Up) does, wherever
// the keyboard is in the panel but in a text field (the path typed, whose Backspace edits it) and
// in a combo box's open list (whose keys are its own). The keyboard then rests on the list of
// files (on the row of the folder left), which is named by the new folder: from a button or the
// Filter box the new folder was told nothing.
// However the panel goes up (Backspace, Alt+Up, the "Parent folder" button, a folder of the path),
// Qt gives the keyboard to the list's current row as it goes, of the folder left; where that list
// had no current row (nothing chosen there, or its rows made anew under a filter just chosen) Qt
// gave it to no one, and after Alt+Up from the Filter box the keyboard stayed there, now and then.
// Gone up with the keyboard elsewhere in the panel, the list takes it, and gives it to the row of
// the folder left once the folder above is listed.
class PanelKeys : public QObject {
  Q_OBJECT

 public:
  PanelKeys(QObject* panel, QQuickItem* list) : QObject(panel), panel_(panel), list_(list) {
    setObjectName(QStringLiteral("fileDialogPanelKeys"));
    keys_ = platform::KeyHub::shared().listen(list, [this](const QKeyEvent& event) { return take(event); });
    folder_ = panel->property("currentFolder").toUrl();
    connect(panel, SIGNAL(currentFolderChanged(QUrl)), this, SLOT(folderChanged()));
  }

  static void follow(QObject* panel, QQuickItem* list) {
    if (panel->findChild<PanelKeys*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) new PanelKeys(panel, list);
  }

 private:
  bool take(const QKeyEvent& event) {
    if (!panel_ || !list_ || !panel_->property("visible").toBool()) return false;
    const bool up = event.key() == Qt::Key_Backspace && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    QQuickWindow* window = list_->window();
    if (!up || window == nullptr) return false;
    if (platform::keyFocusOf(window).kind == platform::FocusKind::EditableText) return false;
    QQuickItem* focus = window->activeFocusItem();
    for (QQuickItem* at = focus; at != nullptr; at = at->parentItem()) {
      if (!at->inherits("QQuickComboBox")) continue;
      auto* popup = at->property("popup").value<QObject*>();
      if (popup != nullptr && popup->property("visible").toBool()) return false;
    }
    QQuickItem* button = upButton();
    if (button == nullptr || !button->isEnabled() || !button->isVisible()) return true;
    // As a click on the button goes up (the keyboard then goes to the list, see folderChanged).
    QMetaObject::invokeMethod(button, "clicked");
    return true;
  }

 private Q_SLOTS:
  void folderChanged() {
    const QUrl left = std::exchange(folder_, panel_ ? panel_->property("currentFolder").toUrl() : QUrl());
    if (!panel_ || !list_ || !panel_->property("visible").toBool()) return;
    QQuickWindow* window = list_->window();
    if (window == nullptr || !left.isLocalFile() || !folder_.isLocalFile()) return;
    // Gone up: the folder shown holds the one left.
    const QString above = QDir(folder_.toLocalFile()).absolutePath();
    const QString from = QDir(left.toLocalFile()).absolutePath();
    if (above == from || !from.startsWith(above == QStringLiteral("/") ? above : above + QLatin1Char('/'))) return;
    QQuickItem* focus = window->activeFocusItem();
    if (focus == list_ || (focus != nullptr && list_->isAncestorOf(focus))) return;
    // The path typed (which gives the keyboard back itself as it hides), and what is not the panel's.
    if (platform::keyFocusOf(window).kind == platform::FocusKind::EditableText) return;
    bool inThePanel = focus == nullptr;
    for (QObject* at = focus; at != nullptr && !inThePanel; at = at->parent()) inThePanel = at == panel_.data();
    if (!inThePanel) return;
    list_->forceActiveFocus(Qt::OtherFocusReason);
  }

 private:
  QQuickItem* upButton() const {
    for (QObject* bar : panel_->findChildren<QObject*>()) {
      if (!bar->inherits("QQuickFolderBreadcrumbBar")) continue;
      if (auto* up = bar->property("upButton").value<QQuickItem*>()) return up;
    }
    return nullptr;
  }

  QPointer<QObject> panel_;
  QPointer<QQuickItem> list_;
  platform::KeyHub::Token keys_;
  // The folder shown, to tell the one left as it changes.
  QUrl folder_;
};

// The field a path is typed in (Ctrl+L, or a "/" typed) stands in the path bar's place while it
// shows, and Qt hides it again as its path is taken (Return) or let go (Escape) but leaves it the
// keyboard: the keyboard rested on a hidden field and a reader was told nothing. A path taken that
// opened a folder gives the keyboard to the list of files (which gives it to the chosen file's row,
// else the first, as a folder opened does); else (Escape, or a path that opened nothing) it goes
// back to where it was before the field showed.
class PathFieldReturn : public QObject {
  Q_OBJECT

 public:
  PathFieldReturn(QObject* panel, QQuickItem* list, QQuickItem* field) : QObject(panel), panel_(panel), list_(list), field_(field) {
    setObjectName(QStringLiteral("fileDialogPathFieldReturn"));
    connect(field, &QQuickItem::visibleChanged, this, &PathFieldReturn::shownOrHidden);
    keys_ = platform::KeyHub::shared().listen(field, [this](const QKeyEvent& event) {
      keyCame(event);
      return false;
    });
  }

  static void follow(QObject* panel, QQuickItem* list) {
    if (panel->findChild<PathFieldReturn*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) return;
    for (QObject* bar : panel->findChildren<QObject*>()) {
      if (!bar->inherits("QQuickFolderBreadcrumbBar")) continue;
      if (auto* field = bar->property("textField").value<QQuickItem*>()) new PathFieldReturn(panel, list, field);
      return;
    }
  }

 private Q_SLOTS:
  void shownOrHidden() {
    if (!field_ || !panel_) return;
    QQuickWindow* window = field_->window();
    if (field_->isVisible()) {
      // Qt shows the field before it gives it the keyboard: what has it now is where it was.
      before_ = window != nullptr && window->activeFocusItem() != field_.data() ? window->activeFocusItem() : nullptr;
      folderBefore_ = panel_->property("currentFolder").toUrl();
      holdWhatIsTyped();
      return;
    }
    // Once Qt is done with hiding it (the folder it opened set, the field's text reset).
    QMetaObject::invokeMethod(this, "giveBack", Qt::QueuedConnection);
  }

  // Qt binds the field's text to the chosen file's address, so that each listing of the folder
  // (its files coming and going) wrote that address over what was being typed, twice, and a reader
  // was told each. While it shows, the field holds what it shows and what is typed, written once:
  // the address as a path, as this desktop's location fields show one.
  void holdWhatIsTyped() {
    const QString shown = field_->property("text").toString();
    const QUrl address(shown);
    const bool whole = field_->property("selectedText").toString() == shown;
    QQmlProperty(field_.data(), QStringLiteral("text")).write(address.isLocalFile() ? address.toLocalFile() : shown);
    if (whole) QMetaObject::invokeMethod(field_.data(), "selectAll");
  }

  void giveBack() {
    if (field_ && !field_->isVisible()) tellText(true);
    QQuickWindow* window = field_ ? field_->window() : nullptr;
    if (!panel_ || !list_ || window == nullptr || field_->isVisible() || !panel_->property("visible").toBool()) {
      stopWaiting();
      return;
    }
    QQuickItem* focus = window->activeFocusItem();
    // Only where the keyboard was left behind: on the hidden field, or on no control.
    if (focus != nullptr && focus != field_.data() && focus->isVisible() && focus->activeFocusOnTab()) {
      stopWaiting();
      return;
    }
    const bool opened = panel_->property("currentFolder").toUrl() != folderBefore_;
    // A folder opened: the list still shows the folder left while the one opened is listed (a
    // long one takes a while), and given the keyboard now, Qt's list gave it to its current row,
    // of the folder left, which a reader heard before the new folder's row. The keyboard waits
    // on the field until the folder opened is listed.
    if (opened && !listsTheFolderShown()) {
      waitForTheListing();
      return;
    }
    stopWaiting();
    QPointer<QQuickItem> before = std::exchange(before_, nullptr);
    if (!opened && before && before != field_.data() && before->isVisible() && before->isEnabled() && before->window() == window) {
      before->forceActiveFocus(Qt::OtherFocusReason);
      return;
    }
    list_->forceActiveFocus(Qt::OtherFocusReason);
  }

 private:
  // Whether the list shows the folder the panel shows: its model lists it, done (a state the
  // model reports of the folder left until its listing begins), and the rows Qt or the row guard
  // would give the keyboard (the current one, the first) are none or of that folder.
  bool listsTheFolderShown() const {
    QObject* model = list_->property("model").value<QObject*>();
    if (model == nullptr) return true;
    const QUrl folder = panel_->property("currentFolder").toUrl();
    if (model->property("folder").toUrl() != folder) return false;
    const QMetaObject* type = model->metaObject();
    const QMetaEnum status = type->enumerator(type->indexOfEnumerator("Status"));
    if (model->property("status").toInt() != status.keyToValue("Ready")) return false;
    const auto ofTheFolder = [&](QQuickItem* row) {
      const QUrl file = row != nullptr ? row->property("file").toUrl() : QUrl();
      return file.isEmpty() || QFileInfo(file.toLocalFile()).absolutePath() == QDir(folder.toLocalFile()).absolutePath();
    };
    QQuickItem* first = nullptr;
    QMetaObject::invokeMethod(list_, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
    return ofTheFolder(list_->property("currentItem").value<QQuickItem*>()) && ofTheFolder(first);
  }

  // Each step of the listing (the model's state, the list's rows and current row) tries the
  // field's way back again, once the step is done.
  void waitForTheListing() {
    if (!waits_.empty()) return;
    QObject* model = list_->property("model").value<QObject*>();
    if (model != nullptr) waits_.push_back(connect(model, SIGNAL(statusChanged()), this, SLOT(giveBackSoon())));
    waits_.push_back(connect(list_, SIGNAL(currentItemChanged()), this, SLOT(giveBackSoon())));
    waits_.push_back(connect(list_, SIGNAL(countChanged()), this, SLOT(giveBackSoon())));
  }

  void stopWaiting() {
    for (const auto& wait : waits_) QObject::disconnect(wait);
    waits_.clear();
  }

 private Q_SLOTS:
  void giveBackSoon() { QMetaObject::invokeMethod(this, "giveBack", Qt::QueuedConnection); }

 private:
  // As the path is taken (Return) or let go (Escape), Qt sets the field's text on its way out (the
  // folder's "file:" address, then its path again) and tells a reader of each text it sets: a
  // reader heard the path typed swapped for an address and back. The field's text is not told from
  // that key until the field has hidden (or the next key, should it stay).
  void keyCame(const QKeyEvent& event) {
    if (!field_ || !field_->isVisible() || !field_->hasActiveFocus()) return;
    const int key = event.key();
    tellText(key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape);
  }
  void tellText(bool tells) {
    if (field_) platform::TextEcho::setTellsText(field_.data(), tells);
  }

  QPointer<QObject> panel_;
  QPointer<QQuickItem> list_;
  QPointer<QQuickItem> field_;
  // Where the keyboard was as the field showed, and the folder shown then.
  QPointer<QQuickItem> before_;
  QUrl folderBefore_;
  // The listing's steps awaited, a folder opened, before the list is given the keyboard.
  std::vector<QMetaObject::Connection> waits_;
  platform::KeyHub::Token keys_;
};

// Qt's panel goes up a folder by a button drawn with its icon alone, which a reader heard as an
// unnamed push button: it is named, the name drawn nowhere.
void nameTheUpButton(QObject* panel) {
  for (QObject* bar : panel->findChildren<QObject*>()) {
    if (!bar->inherits("QQuickFolderBreadcrumbBar")) continue;
    auto* up = bar->property("upButton").value<QQuickItem*>();
    if (up == nullptr) continue;
    up->setProperty("display", 0);  // AbstractButton.IconOnly
    up->setProperty("text", platform::localized("Parent folder", QStringLiteral("Parent folder")));
  }
}

// Qt's panel held, for a reader, nameless objects around its controls: the header's pane around
// its title and the folder's path, and the path bar and the row of Open and Cancel, each a page
// tab list. The pane and the button row are no objects of their own (their controls kept); the
// path bar is named for what it shows, and so is the field a path is typed in where it stands
// (Ctrl+L, or a "/" typed), which a reader heard as a nameless text field.
void nameTheHolders(QObject* panel) {
  auto* header = panel->property("header").value<QQuickItem*>();
  if (header != nullptr && header->inherits("QQuickPane")) writeAccessible(header, "Accessible.ignored", true, panel);
  const QString path = platform::localized("Folder path", QStringLiteral("Folder path"));
  for (QQuickItem* item : panel->findChildren<QQuickItem*>()) {
    if (item->inherits("QQuickFolderBreadcrumbBar")) {
      writeAccessible(item, "Accessible.name", path, panel);
      if (auto* field = item->property("textField").value<QQuickItem*>()) writeAccessible(field, "Accessible.name", path, panel);
    } else if (item->inherits("QQuickDialogButtonBox")) {
      writeAccessible(item, "Accessible.ignored", true, panel);
    }
  }
}

// Qt's panel makes its list of files after its header and footer, and so had it last of the
// panel's items: the window's Tab loop, which walks a panel in that order, reached it after
// Cancel, not between the folder's path above it and the Filter box below it as it stands. The
// list is put between the two (nothing of theirs is drawn over another).
void putTheListInItsPlace(QObject* panel, QQuickItem* list) {
  auto* header = panel->property("header").value<QQuickItem*>();
  auto* footer = panel->property("footer").value<QQuickItem*>();
  QQuickItem* parent = list->parentItem();
  if (parent == nullptr) return;
  if (footer != nullptr && footer->parentItem() == parent) {
    list->stackBefore(footer);
  } else if (header != nullptr && header->parentItem() == parent) {
    list->stackAfter(header);
  }
}

}  // namespace

FileDialogLook::FileDialogLook(QObject* parent) : QObject(parent) {}

void FileDialogLook::setDialog(QObject* dialog) {
  if (dialog_ == dialog) return;
  QObject::disconnect(visibleConnection_);
  dialog_ = dialog;
  if (dialog != nullptr) {
    visibleConnection_ = connect(dialog, SIGNAL(visibleChanged()), this, SLOT(dialogVisibleChanged()));
  }
  Q_EMIT dialogChanged();
  dialogVisibleChanged();
}

void FileDialogLook::watch(QObject* dialog) {
  if (dialog == nullptr) return;
  auto* look = new FileDialogLook(dialog);
  look->setDialog(dialog);
}

void FileDialogLook::dialogVisibleChanged() {
  if (dialog_ && dialog_->property("visible").toBool()) fit(shownPanel(dialog_));
}

QObject* FileDialogLook::shownPanel(QObject* dialog) {
  if (dialog == nullptr) return nullptr;
  QList<QWindow*> windows;
  if (auto* window = dialog->property("parentWindow").value<QWindow*>()) {
    windows.append(window);
  } else {
    windows = QGuiApplication::topLevelWindows();
  }
  const QString title = dialog->property("title").toString();
  for (QWindow* window : windows) {
    for (QObject* child : window->children()) {
      if (isQuickFilePanel(child) && child->property("visible").toBool() && child->property("title").toString() == title) {
        return child;
      }
    }
  }
  return nullptr;
}

void FileDialogLook::fit(QObject* panel) {
  if (panel == nullptr) return;
  QObject* list = panel->findChild<QObject*>(QStringLiteral("fileDialogListView"));
  if (list == nullptr) return;
  // Before anything here follows the list's model: a file coming or going changes its row alone.
  // The list takes the first row as its current one as the model comes, which the panel then
  // chose: the choice kept as it was.
  const QUrl chosen = panel->property("selectedFile").toUrl();
  PanelFolderModel::takeOver(panel, qobject_cast<QQuickItem*>(list));
  if (panel->property("selectedFile").toUrl() != chosen) panel->setProperty("selectedFile", chosen);
  RowNamer::follow(list);
  FilterBoxNamer::follow(panel);
  ChoiceBoxRule::follow(panel);
  nameTheUpButton(panel);
  nameTheHolders(panel);
  if (auto* item = qobject_cast<QQuickItem*>(list)) {
    putTheListInItsPlace(panel, item);
    PanelKeys::follow(panel, item);
    PathFieldReturn::follow(panel, item);
  }
  auto* guard = panel->findChild<ChosenRowGuard*>(QString(), Qt::FindDirectChildrenOnly);
  if (guard == nullptr) guard = new ChosenRowGuard(panel, list);
  // Named before it takes the keyboard, so that its landing is told as the list's.
  guard->describeTheList(list->property("model").value<QObject*>());
  if (panel->property("selectedFile").toUrl().isEmpty()) list->setProperty("currentIndex", -1);
  QMetaObject::invokeMethod(guard, "check", Qt::QueuedConnection);
}

void setFileDialogClockForProcess(platform::TimerClock* clock) { testClock = clock; }

double contrastRatio(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double x = luminance(a) + 0.05;
  const double y = luminance(b) + 0.05;
  return std::max(x, y) / std::min(x, y);
}

}  // namespace vorla::app

#include "file_dialog_look.moc"
