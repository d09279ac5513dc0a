/*
 * Answers automation commands for the application's Qt Quick windows and notes when the first
 * frame is swapped. startAutomationServer checks the folder and path, listens, and hands each
 * client to serve, which reads whole lines. Each line goes through answerAutomationCommand to run,
 * which finds items by walking the visible windows' item trees and then reads them or sends them
 * input through QTest. Failures inside a command are thrown and become an error line at that one
 * boundary. The first-frame record is the state shared with the render threads: a frame swapped
 * before watching began is not noted, so the server has to start early.
 */
#include "app/shell/automation/automation_server.hpp"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QKeySequence>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorla::app {
namespace {

// --- The first frame -------------------------------------------------------------------------

// Milliseconds from the process's start (the kernel's record, in clock ticks since boot) to now.
std::optional<double> millisecondsSinceStart() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name is in parentheses and may hold spaces: count fields after its end.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // Skipping two characters passes the parenthesis and the space after it, so the first field read
  // is the 3rd. After the loop the string holds the last one read, the 22nd.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // Fields from the state (3rd) on; the start time is the 22nd.
  for (int index = 3; index <= 22; ++index) {
    if (!(fields >> field)) return std::nullopt;
  }
  const double ticks = std::stod(field);
  timespec now{};
  // CLOCK_BOOTTIME goes on counting while the machine is suspended, as the kernel's start time
  // does. A monotonic clock would come out short after a suspend.
  if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
  const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
  // With 100 ticks a second, a start at tick 5000 is 50000 ms after boot; if now is 50250 ms, the
  // answer is 250.
  return nowMs - ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The two times are plain fields, made visible to other threads by the flag: the writer fills them
// before it stores shown, and a reader must load shown as true before it touches them.
struct FirstFrame {
  std::atomic<bool> shown{false};
  double sinceStartMs = 0;
  qint64 epochMs = 0;
};

FirstFrame& firstFrame() {
  static FirstFrame frame;
  return frame;
}

// Notes the first frame any window of the application swaps (the render thread may send it).
void watchFrames(QQuickWindow* window) {
  // The mark on the window makes this call repeatable: the event filter, the searches and the
  // firstFrame command can all pass the same window, and it is connected once.
  if (window->property("_vorlaFramesWatched").toBool()) return;
  window->setProperty("_vorlaFramesWatched", true);
  // The direct connection runs the lambda on the thread that swapped the frame. A queued one would
  // wait for the main thread, and its delay would be counted in the measured time.
  QObject::connect(
      window, &QQuickWindow::frameSwapped, window,
      [] {
        FirstFrame& frame = firstFrame();
        // The cheap way out for the frames after the first one is recorded.
        if (frame.shown.load()) return;
        static std::atomic_flag taken = ATOMIC_FLAG_INIT;
        // Two windows may swap their first frames on two render threads at once. The flag lets one
        // through to write; the other leaves, even though shown is not yet set.
        if (taken.test_and_set()) return;
        // A start time that cannot be read is recorded as -1, and the frame still counts as shown.
        frame.sinceStartMs = millisecondsSinceStart().value_or(-1);
        frame.epochMs = QDateTime::currentMSecsSinceEpoch();
        frame.shown.store(true);
      },
      Qt::DirectConnection);
}

// Windows made after the server started are watched from their first show.
class FrameWatcher final : public QObject {
 public:
  using QObject::QObject;
  // Installed on the application, so it sees the events of its objects; the cheap type test comes
  // before the cast. It returns false so that the events go on to their receivers.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::Expose) {
      if (auto* window = qobject_cast<QQuickWindow*>(watched)) watchFrames(window);
    }
    return false;
  }
};

// --- Finding items ---------------------------------------------------------------------------

std::vector<QQuickWindow*> quickWindows() {
  // The order here gives each window its index, which selectors, screenshots and the found item's
  // "window" share. Hidden windows are counted too, and an index may shift when windows come or
  // go.
  std::vector<QQuickWindow*> windows;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (auto* quick = qobject_cast<QQuickWindow*>(window)) windows.push_back(quick);
  }
  return windows;
}

// Gives -1 for a null window and for one that is not top-level.
int windowIndex(QQuickWindow* window) {
  const auto windows = quickWindows();
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (windows[i] == window) return static_cast<int>(i);
  }
  return -1;
}

QString accessibleName(QQuickItem* item) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
  return face == nullptr ? QString() : face->text(QAccessible::Name);
}

// The shown text: the item's own "text" (Text, Label, Button, text fields), else its "title" or
// "label" (the design kit's buttons and ticks), each when it is a non-empty string; else its
// accessible name.
QString shownText(QQuickItem* item) {
  for (const char* name : {"text", "title", "label"}) {
    const QVariant value = item->property(name);
    // The type test passes over a property that has the right name but holds something other than
    // a string; an empty string moves the search on to the next name.
    if (value.isValid() && value.metaType().id() == QMetaType::QString && !value.toString().isEmpty()) {
      return value.toString();
    }
  }
  return accessibleName(item);
}

// opacity() is the item's own value and does not include its parents', so an opaque item in a
// parent of opacity 0 is found out only by walking up. An opacity of 0.01 still counts as shown.
bool opaqueChain(QQuickItem* item) {
  for (QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (at->opacity() <= 0.0) return false;
  }
  return true;
}

// "anywhere" waives the window's bounds only: a hidden or fully transparent item stays unmatched.
// The bounds are the window's, not those of a clipping parent.
bool shown(QQuickItem* item, bool anywhere) {
  if (!item->isVisible() || !opaqueChain(item)) return false;
  if (anywhere) return true;
  QQuickWindow* window = item->window();
  if (window == nullptr) return false;
  const QRectF inWindow = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  const QRectF bounds(0, 0, window->width(), window->height());
  // An item without a size (a Text laid out to nothing) still counts when its point is inside.
  if (inWindow.isEmpty()) return bounds.contains(inWindow.topLeft());
  // A partial overlap is enough. In a window 400 wide, an item 20 wide at x 390 matches, while one
  // at x 400 only touches the edge and does not.
  return bounds.intersects(inWindow);
}

// When name and text are both given, both must match. The index is applied by findOne alone, so
// findAll, and with it "count", ignores it.
struct Selector {
  QString name;
  QString text;
  bool contains = false;
  bool anywhere = false;
  int index = 0;
  // Only the window of this index in the window list; -1: every window.
  int window = -1;
};

// Absent keys, and values of the wrong type, fall back to the defaults. A selector with neither
// name nor text is refused, because matches would accept every item.
Selector selectorOf(const QJsonObject& command) {
  Selector selector;
  selector.name = command.value("name").toString();
  selector.text = command.value("text").toString();
  selector.contains = command.value("contains").toBool();
  selector.anywhere = command.value("anywhere").toBool();
  selector.index = command.value("index").toInt(0);
  selector.window = command.value("window").toInt(-1);
  if (selector.name.isEmpty() && selector.text.isEmpty()) {
    throw std::invalid_argument("a selector needs \"name\" or \"text\"");
  }
  return selector;
}

bool matches(QQuickItem* item, const Selector& selector) {
  if (!selector.name.isEmpty() && item->objectName() != selector.name) return false;
  if (!selector.text.isEmpty()) {
    const QString text = shownText(item);
    // The exact comparison trims both sides, so " Save " equals "Save". The partial one compares
    // the text as it stands; both are case-sensitive.
    const bool same = selector.contains ? text.contains(selector.text) : text.trimmed() == selector.text.trimmed();
    if (!same) return false;
  }
  return true;
}

// Walks depth first and adds an item before its children, so a button comes before the label
// inside it and index 0 is the outer one. The walk goes on below items that do not match or lie
// outside the window, since a child may still be shown.
void collect(QQuickItem* item, const Selector& selector, std::vector<QQuickItem*>& found) {
  if (!item->isVisible()) return;  // nothing below a hidden item is shown either
  if (matches(item, selector) && shown(item, selector.anywhere)) found.push_back(item);
  // The web engine's view holds items of the engine's own, built without type information: the
  // walk stops at the view (a sanitized build cannot check calls on them).
  if (item->inherits("QQuickWebEngineView")) return;
  for (QQuickItem* child : item->childItems()) collect(child, selector, found);
}

// Every match, windows in order, each window's items parents first.
std::vector<QQuickItem*> findAll(const Selector& selector) {
  std::vector<QQuickItem*> found;
  const auto windows = quickWindows();
  for (std::size_t i = 0; i < windows.size(); ++i) {
    QQuickWindow* window = windows[i];
    // The window index counts hidden windows as well, so it agrees with the one that describe and
    // the "windows" list give. A hidden window yields no matches even when it is chosen.
    if (!window->isVisible() || (selector.window >= 0 && selector.window != static_cast<int>(i))) continue;
    watchFrames(window);
    collect(window->contentItem(), selector, found);
  }
  return found;
}

// Null when nothing matches, and also when the index is negative or past the last match: with
// three matches, 0 to 2 are valid.
QQuickItem* findOne(const Selector& selector) {
  const auto found = findAll(selector);
  if (selector.index < 0 || selector.index >= static_cast<int>(found.size())) return nullptr;
  return found[static_cast<std::size_t>(selector.index)];
}

// For commands that cannot go on without an item: the throw becomes the error answer, whereas
// "find" reports a missing item as an ordinary result.
QQuickItem* requireOne(const QJsonObject& command) {
  const Selector selector = selectorOf(command);
  QQuickItem* item = findOne(selector);
  if (item == nullptr) {
    throw std::invalid_argument("no shown item " +
                                (selector.name.isEmpty() ? "with text \"" + selector.text.toStdString() + "\""
                                                         : "named \"" + selector.name.toStdString() + "\""));
  }
  return item;
}

QJsonValue jsonOf(const QVariant& value) {
  if (!value.isValid()) return QJsonValue(QJsonValue::Null);
  // An object has no JSON form of its own, so it is answered by its object name, before the
  // general conversion is tried.
  if (auto* object = value.value<QObject*>()) return object->objectName();
  QJsonValue json = QJsonValue::fromVariant(value);
  // A type that JSON turns into null is given as its string form where the variant can be
  // converted.
  if (json.isNull() && value.canConvert<QString>()) return value.toString();
  return json;
}

QJsonObject describe(QQuickItem* item, const QJsonArray& props) {
  // The frame is in window coordinates; for a scaled or rotated item it is the rectangle that
  // bounds it.
  const QRectF inWindow = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  QJsonObject answer{{"found", true},
                     {"objectName", item->objectName()},
                     {"type", QString::fromLatin1(item->metaObject()->className())},
                     {"visible", item->isVisible()},
                     {"enabled", item->isEnabled()},
                     {"text", shownText(item)},
                     {"x", inWindow.x()},
                     {"y", inWindow.y()},
                     {"width", inWindow.width()},
                     {"height", inWindow.height()},
                     {"window", windowIndex(item->window())}};
  QJsonObject values;
  for (const QJsonValue& name : props) {
    const QString key = name.toString();
    // A name the item does not have reads as an invalid variant and is answered as null, so the
    // caller still gets each requested key.
    values.insert(key, jsonOf(item->property(key.toUtf8().constData())));
  }
  if (!props.isEmpty()) answer.insert("props", values);
  return answer;
}

// --- Input -----------------------------------------------------------------------------------

void activate(QQuickWindow* window) {
  // Without this early return each input would ask for activation again. The wait below ends as
  // soon as the focus arrives, or after a second, and it runs the event loop meanwhile.
  if (QGuiApplication::focusWindow() == window) return;
  window->requestActivate();
  // Not every platform activates on request (no window manager): input is sent all the same.
  [[maybe_unused]] const bool active =
      QTest::qWaitFor([window] { return QGuiApplication::focusWindow() == window; }, 1000);
}

// Where input goes: the focus window when it is one of ours, else the first shown window.
QQuickWindow* inputWindow() {
  if (auto* focused = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow())) return focused;
  for (QQuickWindow* window : quickWindows()) {
    if (window->isVisible()) return window;
  }
  throw std::invalid_argument("no window is shown");
}

void click(QQuickItem* item) {
  QQuickWindow* window = item->window();
  activate(window);
  // Worked out after the activation, so a layout change during the wait is taken into account. An
  // item at (10, 20) sized 80 by 40 is pressed at (50, 40).
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  // The press goes to the window, not to the item: Qt Quick delivers it to whatever takes the
  // mouse at that point, so something lying on top gets it, as with a real click.
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Scrolls each scrolling view around the item so that the item's frame is inside it, as a user
// scrolls to something below the fold.
void reveal(QQuickItem* item) {
  // From the innermost view outwards. Scrolling an inner view moves the item, so its frame is
  // mapped afresh for each outer one.
  for (QQuickItem* at = item->parentItem(); at != nullptr; at = at->parentItem()) {
    // The test by class name also takes in the types derived from it, such as list views.
    if (!at->inherits("QQuickFlickable")) continue;
    auto* content = at->property("contentItem").value<QQuickItem*>();
    if (content == nullptr) continue;
    const QRectF frame = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    const double view = at->height();
    double y = at->property("contentY").toDouble();
    // In a view 100 high at position 0, an item from 150 to 190 gives 90, which puts its bottom at
    // the view's edge. The top is dealt with second and so wins: an item from 150 to 300 gives
    // 200, then 150, and shows its beginning.
    if (frame.bottom() > y + view) y = frame.bottom() - view;
    if (frame.top() < y) y = frame.top();
    const double top = at->property("originY").toDouble();
    // The end of the scrolling range, never before its start, since std::clamp needs ordered
    // bounds. Content 500 high in a view of 200 ends at 300; content of 100 leaves only the start.
    const double most = std::max(top, top + at->property("contentHeight").toDouble() - view);
    at->setProperty("contentY", std::clamp(y, top, most));
  }
}

QKeyCombination keyChord(const QString& written) {
  const QKeySequence sequence = QKeySequence::fromString(written, QKeySequence::PortableText);
  // Exactly one chord is accepted: an empty text has none, and "Ctrl+K, Ctrl+C" has two.
  if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) {
    throw std::invalid_argument("\"" + written.toStdString() + "\" is no key chord");
  }
  return sequence[0];
}

void pressKey(const QString& written) {
  // QKeySequence reads "Ctrl+Q" but not "ctrl+q": capitalise each part.
  QStringList parts = written.split('+');
  for (QString& part : parts) {
    // Only the first letter changes, so "return" becomes "Return". Empty parts, which a plus sign
    // as the key itself leaves behind, are kept for the join.
    if (!part.isEmpty()) part = part.left(1).toUpper() + part.mid(1);
  }
  // Parsed before a window is chosen or activated, so a bad chord fails without touching the
  // focus.
  const QKeyCombination chord = keyChord(parts.join('+'));
  QQuickWindow* window = inputWindow();
  activate(window);
  QTest::keyClick(window, chord.key(), chord.keyboardModifiers());
}

void typeText(const QJsonObject& command) {
  const QString text = command.value("text").toString();
  QQuickItem* target = nullptr;
  // Here "text" is what to type, so only "name" and "index" can select the item. An absent index
  // reads as 0.
  if (command.contains("name")) {
    QJsonObject selector{{"name", command.value("name")}, {"index", command.value("index")}};
    target = requireOne(selector);
  }
  // Setting goes straight to the property: no key events are sent, the window is not activated,
  // and a named item is not given focus.
  if (command.value("set").toBool()) {
    if (target == nullptr) {
      QQuickWindow* window = inputWindow();
      target = window->activeFocusItem();
      if (target == nullptr) throw std::invalid_argument("no item has the focus");
    }
    // setProperty returns false when the item declares no such property, and that becomes the
    // error.
    if (!target->setProperty("text", text)) throw std::invalid_argument("the item has no text to set");
    // The position counts UTF-16 units, as size() does: after "Set" the cursor stands at 3.
    target->setProperty("cursorPosition", text.size());
    return;
  }
  QQuickWindow* window = target != nullptr ? target->window() : inputWindow();
  activate(window);
  // Also gives focus to the focus scopes around the item, without which it would not become the
  // window's active focus item.
  if (target != nullptr) target->forceActiveFocus(Qt::OtherFocusReason);
  // Checked after the focus change, so that the keys are not sent to a window where no item would
  // take them.
  if (window->activeFocusItem() == nullptr) throw std::invalid_argument("no item has the focus");
  for (const QChar character : text) {
    // QTest can derive a key from an ASCII character. Others, such as an accented letter, are sent
    // as an unknown key that carries the character as its text.
    if (character.unicode() < 0x80) {
      QTest::keyClick(window, static_cast<char>(character.unicode()));
    } else {
      QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
  }
}

// Text an input method composes in the focused item, shown as composed (not yet typed), the caret
// after it, as an input method shows a dead key's accent; an empty text ends the composition.
void composeText(const QJsonObject& command) {
  const QString text = command.value("text").toString();
  QQuickWindow* window = inputWindow();
  QQuickItem* target = window->activeFocusItem();
  if (target == nullptr) throw std::invalid_argument("no item has the focus");
  const int caret = static_cast<int>(text.size());
  // The event carries the composition only and no commit string, so the item's own text stays as
  // it was. The 1 makes the caret visible; a length of 0 would hide it.
  QInputMethodEvent event(text, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, caret, 1)});
  // sendEvent delivers at once and does not take ownership, which is why the event can live on the
  // stack.
  QCoreApplication::sendEvent(target, &event);
}

// --- Screenshots -----------------------------------------------------------------------------

QJsonObject screenshot(const QJsonObject& command) {
  const QString path = command.value("path").toString();
  if (path.isEmpty()) throw std::invalid_argument("screenshot needs \"path\"");
  QQuickWindow* window = nullptr;
  const auto windows = quickWindows();
  // A given index must exist: a wrong one is an error and does not fall back to the window that
  // takes input.
  if (command.contains("window")) {
    const int index = command.value("window").toInt(-1);
    if (index < 0 || index >= static_cast<int>(windows.size())) throw std::invalid_argument("no such window");
    window = windows[static_cast<std::size_t>(index)];
  } else {
    window = inputWindow();
  }
  // The picture is in device pixels, and so are the width and height answered: at a scale factor
  // of 2, a 400 by 300 window gives 800 by 600.
  const QImage image = window->grabWindow();
  if (image.isNull()) throw std::runtime_error("the window could not be drawn");
  // The format is PNG whatever the path's suffix says.
  if (!image.save(path, "PNG")) throw std::runtime_error("could not write " + path.toStdString());
  return QJsonObject{{"ok", true}, {"path", path}, {"width", image.width()}, {"height", image.height()}};
}

// --- The graphics interface ------------------------------------------------------------------

// What draws the first shown window whose scene graph runs: "software" (Qt Quick's software
// renderer), "opengl", "vulkan", "null", or "other"; empty before any such window.
QString graphicsApiOfShownWindows() {
  for (QQuickWindow* window : quickWindows()) {
    // A window whose scene graph has not started has no settled interface to report, so the search
    // moves on to the next one.
    if (!window->isVisible() || !window->isSceneGraphInitialized()) continue;
    const QSGRendererInterface* face = window->rendererInterface();
    if (face == nullptr) continue;
    switch (face->graphicsApi()) {
      case QSGRendererInterface::Software:
        return QStringLiteral("software");
      case QSGRendererInterface::OpenGL:
        return QStringLiteral("opengl");
      case QSGRendererInterface::Vulkan:
        return QStringLiteral("vulkan");
      case QSGRendererInterface::Null:
        return QStringLiteral("null");
      default:
        return QStringLiteral("other");
    }
  }
  return QString();
}

// --- Commands --------------------------------------------------------------------------------

QJsonObject run(const QJsonObject& command) {
  // Failures leave by throwing and are turned into an answer by the caller. A missing or
  // non-string "cmd" reads as empty and ends at the unknown command below.
  const QString cmd = command.value("cmd").toString();
  if (cmd == "find") {
    QQuickItem* item = findOne(selectorOf(command));
    return item == nullptr ? QJsonObject{{"found", false}} : describe(item, command.value("props").toArray());
  }
  if (cmd == "count") return QJsonObject{{"count", static_cast<int>(findAll(selectorOf(command)).size())}};
  if (cmd == "click") {
    click(requireOne(command));
    return QJsonObject{{"ok", true}};
  }
  if (cmd == "reveal") {
    Selector selector = selectorOf(command);
    // An item to be scrolled to may lie outside the window, where the usual test would not match
    // it.
    selector.anywhere = true;
    QQuickItem* item = findOne(selector);
    if (item == nullptr) throw std::invalid_argument("nothing to reveal matches the selector");
    reveal(item);
    return QJsonObject{{"ok", true}};
  }
  if (cmd == "type") {
    typeText(command);
    return QJsonObject{{"ok", true}};
  }
  if (cmd == "compose") {
    composeText(command);
    return QJsonObject{{"ok", true}};
  }
  if (cmd == "key") {
    pressKey(command.value("key").toString());
    return QJsonObject{{"ok", true}};
  }
  if (cmd == "property") {
    const QString name = command.value("property").toString();
    if (name.isEmpty()) throw std::invalid_argument("property needs \"property\"");
    QQuickItem* item = requireOne(command);
    return QJsonObject{{"value", jsonOf(item->property(name.toUtf8().constData()))}};
  }
  if (cmd == "windows") {
    QJsonArray list;
    for (QQuickWindow* window : quickWindows()) {
      list.append(QJsonObject{{"title", window->title()},
                              {"name", window->objectName()},
                              {"visible", window->isVisible()},
                              {"active", QGuiApplication::focusWindow() == window},
                              {"width", window->width()},
                              {"height", window->height()}});
    }
    return QJsonObject{{"windows", list}};
  }
  if (cmd == "resize") {
    // The visible main window to the given size (as the user would drag its edge).
    for (QQuickWindow* window : quickWindows()) {
      // The object name "main" picks the window; the first visible one with it is resized.
      if (!window->isVisible() || window->objectName() != QLatin1String("main")) continue;
      window->resize(command.value("width").toInt(), command.value("height").toInt());
      return QJsonObject{{"width", window->width()}, {"height", window->height()}};
    }
    return QJsonObject{{"error", "no main window"}};
  }
  if (cmd == "screenshot") return screenshot(command);
  if (cmd == "firstFrame") {
    // Picks up windows not yet watched, so a client that asks repeatedly gets an answer once one
    // of them swaps a frame.
    for (QQuickWindow* window : quickWindows()) watchFrames(window);
    const FirstFrame& frame = firstFrame();
    // This load has to come before the times are read: until it gives true, a render thread may
    // still be writing them.
    if (!frame.shown.load()) return QJsonObject{{"shown", false}};
    return QJsonObject{{"shown", true},
                       {"sinceStartMs", frame.sinceStartMs},
                       {"epochMs", frame.epochMs},
                       {"graphicsApi", graphicsApiOfShownWindows()}};
  }
  throw std::invalid_argument("unknown command \"" + cmd.toStdString() + "\"");
}

QByteArray errorLine(const std::string& message) {
  // The JSON writer escapes quotes and line breaks in the message, so the answer stays on one
  // line, as the line protocol needs.
  return QJsonDocument(QJsonObject{{"error", QString::fromStdString(message)}}).toJson(QJsonDocument::Compact);
}

// --- The socket ------------------------------------------------------------------------------

void refuseTakenPath(const std::filesystem::path& socket) {
  struct stat status {};
  // lstat looks at the path itself, so a symbolic link counts as something other than a socket
  // even when it points at one. An absent path is the normal case and passes.
  if (::lstat(socket.c_str(), &status) == 0) {
    if (!S_ISSOCK(status.st_mode)) {
      throw std::runtime_error(socket.string() + " exists and is not a socket");
    }
    if (status.st_uid != ::getuid()) throw std::runtime_error(socket.string() + " belongs to another user");
    // Listening on a path that still exists would fail, so the old socket file has to go first.
    if (::unlink(socket.c_str()) != 0) {
      throw std::runtime_error("cannot replace " + socket.string() + ": " + std::strerror(errno));
    }
  } else if (errno != ENOENT) {
    throw std::runtime_error(socket.string() + ": " + std::strerror(errno));
  }
}

// The socket's folder: made (private) when missing; an existing one must be the user's and
// writable by nobody else, so no one else can swap the socket.
void checkFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw std::runtime_error("cannot make " + folder.string() + ": " + error.message());
    ::chmod(folder.c_str(), 0700);
    // Read again so that the checks below judge the folder as it now is.
    if (::stat(folder.c_str(), &status) != 0) throw std::runtime_error(folder.string() + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(status.st_mode)) throw std::runtime_error(folder.string() + " is not a folder");
  const bool sticky = (status.st_mode & S_ISVTX) != 0;  // /tmp: others may write, not replace
  // A user's own folder of mode 0755 passes, 0775 does not, and a sticky one such as /tmp (1777)
  // passes. A folder owned by someone else is refused with the same words, since its owner can
  // write to it.
  if (!sticky && ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 || status.st_uid != ::getuid())) {
    throw std::runtime_error(folder.string() + " is writable by other users");
  }
}

void serve(QLocalSocket* client) {
  // The socket deletes itself once the client is gone; both connections use it as their context
  // and end with it.
  QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
  QObject::connect(client, &QLocalSocket::readyRead, client, [client] {
    QPointer<QLocalSocket> alive(client);
    // One signal may bring several lines, or only part of one: the loop answers the complete lines
    // in order, and the rest stays in the buffer until its line break arrives.
    while (alive && alive->canReadLine()) {
      const QByteArray line = alive->readLine().trimmed();
      if (line.isEmpty()) continue;
      // A command may run Qt's loop (activating a window): the socket may be gone after it.
      const QByteArray answer = answerAutomationCommand(line);
      if (!alive) return;
      alive->write(answer + '\n');
      // Hands the answer on now, without waiting for the event loop, which the next command may
      // hold up.
      alive->flush();
    }
  });
}

}  // namespace

QByteArray answerAutomationCommand(const QByteArray& line) {
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
    return errorLine("not a JSON object: " + parseError.errorString().toStdString());
  }
  // The commands run inside a signal handler, and Qt does not support exceptions passing through
  // one, so they are caught here.
  try {
    return QJsonDocument(run(document.object())).toJson(QJsonDocument::Compact);
  } catch (const std::exception& e) {
    return errorLine(e.what());
  }
}

void startAutomationServer(const std::filesystem::path& socket) {
  if (QCoreApplication::instance() == nullptr) throw std::runtime_error("the test driver needs the application");
  if (socket.empty()) throw std::runtime_error("the test driver's socket has no path");
  // An absolute path gives even a bare file name a parent folder, so the folder check has
  // something to look at.
  const std::filesystem::path path = std::filesystem::absolute(socket).lexically_normal();
  checkFolder(path.parent_path());
  refuseTakenPath(path);

  // The application owns the server, which lives until the application object goes.
  auto* server = new QLocalServer(QCoreApplication::instance());
  server->setSocketOptions(QLocalServer::UserAccessOption);
  // The socket is made under a private umask as well: it is never open to others, not even
  // between its creation and the permission change.
  const mode_t mask = ::umask(0077);
  // The umask belongs to the whole process, so it is narrowed for this call alone and put back
  // before the result is examined.
  const bool listening = server->listen(QString::fromStdString(path.string()));
  ::umask(mask);
  if (!listening) {
    // The reason is copied out before the server that holds it is deleted.
    const std::string reason = server->errorString().toStdString();
    delete server;
    throw std::runtime_error("the test driver cannot listen on " + path.string() + ": " + reason);
  }
  ::chmod(path.c_str(), 0600);
  // One signal may stand for several waiting connections, so they are taken until none is left.
  QObject::connect(server, &QLocalServer::newConnection, server, [server] {
    while (QLocalSocket* client = server->nextPendingConnection()) serve(client);
  });

  // Windows already shown may get no further show event, so they are watched here and the filter
  // takes the later ones.
  for (QQuickWindow* window : quickWindows()) watchFrames(window);
  QCoreApplication::instance()->installEventFilter(new FrameWatcher(server));
}

}  // namespace vorla::app
