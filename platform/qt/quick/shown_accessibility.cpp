#include "platform/qt/quick/shown_accessibility.hpp"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/qt/quick/engine_items.hpp"
#include "platform/qt/quick/text_echo.hpp"

namespace platform {
namespace {

bool installed = false;
// The handler that was in front of the bridge before the rule (none: the bridge itself).
QAccessible::UpdateHandler next = nullptr;
// A test's stand-in for the bridge.
QAccessible::UpdateHandler bridgeForTesting = nullptr;

// QQuickItem::isComponentComplete is protected: reached through a class of its own that makes it
// public (the pointer is to QQuickItem's member, called on any item).
struct CompletionPeek : QQuickItem {
  using QQuickItem::isComponentComplete;
};
constexpr bool (QQuickItem::*kIsComplete)() const = &CompletionPeek::isComponentComplete;

// Being made: the item, or one that holds it, is still being made by QML (its bindings are
// evaluated before any of the items made with it completes), as a page built in a loader or a
// list's row is.
bool beingMade(const QQuickItem* item) {
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (!(at->*kIsComplete)()) return true;
  }
  return false;
}

// The item itself being made: its bindings are worked out, its completion still to come. What is
// made together has its bindings worked out those of what it holds first, so a part still counts
// as visible while its buttons are named, until its own binding hides it; a reader has not met it
// yet, and is told of it as it is once made (Qt tells that it shows as it completes).
bool itselfBeingMade(const QQuickItem* item) { return !(item->*kIsComplete)(); }

// What a reader reads of an item: its name, description and states.
bool readOfTheItem(QAccessible::Event type) {
  return type == QAccessible::NameChanged || type == QAccessible::DescriptionChanged || type == QAccessible::StateChanged;
}

// An update of what a reader reads of an item (its name, description or states) given as the item
// is made: a reader has read nothing of it yet (the bridge answers its reads on this thread, which
// is busy making it), so nothing of it is stale, and told it would hear the parts of a page as
// they are made, before the page shows.
bool madeWithTheItem(const QAccessibleEvent& event) {
  if (!readOfTheItem(event.type())) return false;
  const auto* item = qobject_cast<const QQuickItem*>(event.object());
  return item != nullptr && beingMade(item);
}

// An update of what a reader reads of an item hidden from readers (Accessible.ignored: a button's
// own item around the button it shows, whose caller's name and hint the button speaks): a reader
// meets no such object, and told of it met a nameless filler holding the button's hint.
bool readOfAnItemHiddenFromReaders(const QAccessibleEvent& event) {
  return readOfTheItem(event.type()) && ShownAccessibility::hiddenFromReaders(event.object());
}

// Shown: in a window that shows, with the item and all that holds it visible.
bool shown(const QQuickItem* item) {
  const QQuickWindow* window = item->window();
  return window != nullptr && window->isVisible() && item->isVisible();
}

void forward(QAccessibleEvent* event) {
  if (bridgeForTesting != nullptr) {
    bridgeForTesting(event);
    return;
  }
  if (next != nullptr) {
    next(event);
    return;
  }
  // As QAccessible::updateAccessibility does with no handler installed.
  QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
  if (QPlatformAccessibility* bridge = integration != nullptr ? integration->accessibility() : nullptr)
    bridge->notifyAccessibilityUpdate(event);
}

static_assert(sizeof(QAccessible::State) == sizeof(std::uint64_t));
std::uint64_t bitsOf(const QAccessible::State& state) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &state, sizeof bits);
  return bits;
}
QAccessible::State stateOf(std::uint64_t bits) {
  QAccessible::State state;
  std::memcpy(&state, &bits, sizeof bits);
  return state;
}

// What a reader was not told of an item while it was not shown: a reader keeps what it read of an
// object (its name, description and states) until it is told of a change, so each change held
// back is told once the item is told of again (it shows, or takes the keyboard), before that.
struct Owed {
  QPointer<QObject> object;
  bool name = false;
  bool description = false;
  std::uint64_t states = 0;
};
std::unordered_map<const QObject*, Owed>& owed() {
  static auto* const held = new std::unordered_map<const QObject*, Owed>();
  return *held;
}
// The windows followed so that what is owed of their items is told as they show.
std::unordered_set<const QQuickWindow*>& followedWindows() {
  static auto* const windows = new std::unordered_set<const QQuickWindow*>();
  return *windows;
}
std::size_t sweptAt = 64;

// The name and description a reader was last told of each item: a change that comes back to what
// the reader was last told (a row's name that a binding sets anew to the name it was told a moment
// before, as a rename that was told as it was saving ends) is nothing new to it, and not told again.
struct Told {
  QPointer<QObject> object;
  std::optional<QString> name;
  std::optional<QString> description;
};
std::unordered_map<const QObject*, Told>& toldTexts() {
  static auto* const told = new std::unordered_map<const QObject*, Told>();
  return *told;
}
std::size_t toldSweptAt = 64;

// Tells a change of `object`'s name or description (`type`), unless it is what the reader was
// last told of it.
void forwardText(QObject* object, QAccessible::Event type) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
  if (face == nullptr || !face->isValid()) return;
  const bool name = type == QAccessible::NameChanged;
  const QString now = face->text(name ? QAccessible::Name : QAccessible::Description);
  auto& told = toldTexts();
  if (told.size() >= 2 * toldSweptAt) {
    std::erase_if(told, [](const auto& each) { return each.second.object.isNull(); });
    toldSweptAt = std::max<std::size_t>(64, told.size());
  }
  Told& entry = told[object];
  if (entry.object != object) entry = Told{object};
  std::optional<QString>& last = name ? entry.name : entry.description;
  if (last == now) return;
  last = now;
  QAccessibleEvent changed(object, type);
  forward(&changed);
}

// Whether a new name and a new description of `object`, told together, are told the description
// first. A reader reads what it is not told of from what it read before (the desktop's accessibility
// library keeps a copy of each), so the first of the two is heard with the other as it was: the
// new name with the old page's description ("Settings" described "This removes synced chats…" as
// the Sign out page went back to Settings; "Retype PIN" with "5 of 6 digits entered"). Where the
// reader was told a description, it goes first: the old name heard with the new description, or
// without one where it goes. Where there was none (or none told), the name goes first: heard alone,
// as the new place is, then with its description.
bool describedFirst(const QObject* object) {
  const auto found = toldTexts().find(object);
  return found != toldTexts().end() && found->second.object == object && found->second.description &&
         !found->second.description->isEmpty();
}

// Tells the changes of `object`'s name and description, each when `name` and `description` say,
// in the order describedFirst gives.
void forwardTexts(QObject* object, bool name, bool description) {
  if (name && description && describedFirst(object)) {
    forwardText(object, QAccessible::DescriptionChanged);
    forwardText(object, QAccessible::NameChanged);
    return;
  }
  if (name) forwardText(object, QAccessible::NameChanged);
  if (description) forwardText(object, QAccessible::DescriptionChanged);
}

void payFor(const QObject* object);

void followWindow(QQuickWindow* window) {
  if (window == nullptr || !followedWindows().insert(window).second) return;
  QObject::connect(window, &QObject::destroyed, [window] { followedWindows().erase(window); });
  QObject::connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
    if (!visible) return;
    std::vector<const QObject*> due;
    for (const auto& [key, entry] : owed()) {
      const auto* item = qobject_cast<const QQuickItem*>(entry.object.data());
      if (item != nullptr && item->window() == window && shown(item)) due.push_back(key);
    }
    for (const QObject* key : due) payFor(key);
  });
}

// (Of an item being made nothing is owed: its handler has dropped what it is told of it.)
void owe(const QAccessibleEvent& event) {
  const QAccessible::Event type = event.type();
  if (!readOfTheItem(type)) return;
  auto* item = qobject_cast<QQuickItem*>(event.object());
  if (item == nullptr) return;
  auto& held = owed();
  // Now and then the entries of objects gone are dropped.
  if (held.size() >= 2 * sweptAt) {
    std::erase_if(held, [](const auto& each) { return each.second.object.isNull(); });
    sweptAt = std::max<std::size_t>(64, held.size());
  }
  Owed& entry = held[item];
  if (entry.object != item) entry = Owed{item};
  if (type == QAccessible::NameChanged) entry.name = true;
  if (type == QAccessible::DescriptionChanged) entry.description = true;
  if (type == QAccessible::StateChanged)
    entry.states |= bitsOf(static_cast<const QAccessibleStateChangeEvent&>(event).changedStates());
  followWindow(item->window());
}

void payFor(const QObject* object) {
  auto found = owed().find(object);
  if (found == owed().end()) return;
  const Owed entry = found->second;
  owed().erase(found);
  QObject* alive = entry.object.data();
  if (alive == nullptr || alive != object) return;
  forwardTexts(alive, entry.name, entry.description);
  if (entry.states != 0) {
    QAccessibleStateChangeEvent changed(alive, stateOf(entry.states));
    forward(&changed);
  }
}

// What is told of a shown item settles before it is told: a change of its name, description or
// states and its showing wait until the application's turn is over (the bindings one change sets
// going are all worked out), and are told then, as they are by then, of what still shows. A
// value a binding passes through on its way (a title that is "" for a moment as a rename ends;
// the controls of a page that show for a moment as it loses what it showed) is never heard, and a
// state that went and came back in one turn is not told. Anything else told of the item
// meanwhile (it takes the keyboard, its text changes, it hides) has what waits of it told just
// before; what hides before its showing was told is not told showing or hiding. Nothing waiting
// is told of an item hidden from readers (Accessible.ignored) by then.
struct Pending {
  QPointer<QObject> object;
  bool name = false;
  bool description = false;
  bool shows = false;
  // The states changed, and what each of them was before its first change in the turn.
  std::uint64_t states = 0;
  std::uint64_t statesBefore = 0;
};
std::vector<Pending>& pendingUpdates() {
  static auto* const waiting = new std::vector<Pending>();
  return *waiting;
}
bool tellingPosted = false;

void tellSettled();

void postTellSettled() {
  if (tellingPosted || QCoreApplication::instance() == nullptr) return;
  tellingPosted = true;
  QMetaObject::invokeMethod(QCoreApplication::instance(), &tellSettled, Qt::QueuedConnection);
}

std::uint64_t currentStates(QObject* object) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
  return face != nullptr && face->isValid() ? bitsOf(face->state()) : 0;
}

// Whether `event` waits for the turn to end: a change of what a reader reads of a shown Qt Quick
// item, or its showing.
bool settlesFirst(const QAccessibleEvent& event) {
  const QAccessible::Event type = event.type();
  if (!readOfTheItem(type) && type != QAccessible::ObjectShow) return false;
  return qobject_cast<const QQuickItem*>(event.object()) != nullptr;
}

void wait(const QAccessibleEvent& event) {
  QObject* object = event.object();
  auto& waiting = pendingUpdates();
  auto found = std::find_if(waiting.begin(), waiting.end(), [object](const Pending& each) { return each.object == object; });
  if (found == waiting.end()) {
    waiting.push_back(Pending{object});
    found = waiting.end() - 1;
  }
  Pending& entry = *found;
  switch (event.type()) {
    case QAccessible::NameChanged:
      entry.name = true;
      break;
    case QAccessible::DescriptionChanged:
      entry.description = true;
      break;
    case QAccessible::ObjectShow:
      entry.shows = true;
      break;
    default: {
      const std::uint64_t changed = bitsOf(static_cast<const QAccessibleStateChangeEvent&>(event).changedStates());
      const std::uint64_t first = changed & ~entry.states;
      // Each state is the new one now: before its first change it was the other.
      entry.statesBefore |= ~currentStates(object) & first;
      entry.states |= changed;
      break;
    }
  }
  postTellSettled();
}

// Tells what waits of `entry`'s item, as it is now: of an item that shows, each change (a state
// back where it was before the turn left out) and its showing; of one that does not, the changes
// are owed until it is told of again, and its showing is not told; of one hidden from readers by
// now, nothing.
void tell(const Pending& entry) {
  QObject* alive = entry.object.data();
  if (alive == nullptr) return;
  // Hidden from readers by the end of the turn (a feedback line that says nothing any more; in the
  // turn it showed, a loader's item its caller hides from readers once loaded, as a grid does a
  // cell's sticky its keyboard focus speaks for): a reader meets no such object, nor hears it show,
  // and nothing of it is owed.
  if (ShownAccessibility::hiddenFromReaders(alive)) return;
  const auto* item = qobject_cast<const QQuickItem*>(alive);
  const bool nowShown = item != nullptr && shown(item);
  std::uint64_t states = entry.states;
  if (states != 0) states &= entry.statesBefore ^ currentStates(alive);
  QAccessibleEvent named(alive, QAccessible::NameChanged);
  QAccessibleEvent described(alive, QAccessible::DescriptionChanged);
  QAccessibleStateChangeEvent changed(alive, stateOf(states));
  if (!nowShown) {
    if (entry.name) owe(named);
    if (entry.description) owe(described);
    if (states != 0) owe(changed);
    return;
  }
  if (!owed().empty()) payFor(alive);
  forwardTexts(alive, entry.name, entry.description);
  if (states != 0) forward(&changed);
  if (entry.shows) {
    QAccessibleEvent showing(alive, QAccessible::ObjectShow);
    forward(&showing);
  }
}

// Those who name a place after what it shows (a sheet after its page).
struct Follower {
  QPointer<QObject> context;
  std::function<void()> follow;
};
std::vector<Follower>& followers() {
  static auto* const all = new std::vector<Follower>();
  return *all;
}
bool asking = false;

// Asks those who name a place after what it shows to name it now; what they change waits with the
// rest of the turn.
void askFollowers() {
  if (asking) return;
  asking = true;
  std::erase_if(followers(), [](const Follower& each) { return each.context.isNull(); });
  const std::vector<Follower> snapshot = followers();
  for (const Follower& each : snapshot) {
    if (each.context) each.follow();
  }
  asking = false;
}

// Whether `object` is a place a reader hears its parts in: a dialog or an alert. The engine's own
// items are none (and are not called on: see engine_items.hpp).
__attribute__((no_sanitize("vptr"))) bool isPlace(QObject* object) {
  if (object == nullptr || isEngineObject(object)) return false;
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
  if (face == nullptr || !face->isValid()) return false;
  const QAccessible::Role role = face->role();
  return role == QAccessible::Dialog || role == QAccessible::AlertMessage;
}

// What waits of the places (a sheet's new name), told now: a reader hears what they hold within
// their names as they are.
void tellWaitingPlaces() {
  auto& waiting = pendingUpdates();
  std::vector<Pending> places;
  for (auto at = waiting.begin(); at != waiting.end();) {
    if (isPlace(at->object.data())) {
      places.push_back(*at);
      at = waiting.erase(at);
    } else {
      ++at;
    }
  }
  for (const Pending& entry : places) tell(entry);
}

void tellSettled() {
  // What the followers change waits with the rest (no other turn is posted for it).
  tellingPosted = true;
  askFollowers();
  tellingPosted = false;
  tellWaitingPlaces();
  std::vector<Pending> due;
  due.swap(pendingUpdates());
  for (const Pending& entry : due) tell(entry);
}

// An update on which a reader reads the item again (it takes the keyboard, its text or its
// caret moves): what waits of it is told before.
bool readsTheItemAgain(QAccessible::Event type) {
  switch (type) {
    case QAccessible::Focus:
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
    case QAccessible::ValueChanged:
    case QAccessible::SelectionAdd:
    case QAccessible::SelectionRemove:
    case QAccessible::Selection:
      return true;
    default:
      return false;
  }
}

// What waits of `object`, taken from those waiting; null when nothing does.
std::optional<Pending> takeWaitingOf(const QObject* object) {
  auto& waiting = pendingUpdates();
  const auto found = std::find_if(waiting.begin(), waiting.end(), [object](const Pending& each) { return each.object == object; });
  if (found == waiting.end()) return std::nullopt;
  Pending entry = *found;
  waiting.erase(found);
  return entry;
}

// What waits of `object`, told now (something else is about to be told of it).
void tellWaitingOf(const QObject* object) {
  if (auto entry = takeWaitingOf(object)) tell(*entry);
}

// `object` hides: what waits of it is told first, unless its showing has not been told yet (then
// neither its showing nor its hiding is, and its changes are owed). Whether the hide is told.
bool hidesAfterWhatWaits(const QObject* object) {
  auto entry = takeWaitingOf(object);
  if (!entry) return true;
  const bool wasTold = !entry->shows;
  entry->shows = false;
  tell(*entry);
  return wasTold;
}

// A change of an object's text, as a reader echoes it.
bool isTextChange(QAccessible::Event type) {
  return type == QAccessible::TextInserted || type == QAccessible::TextRemoved || type == QAccessible::TextUpdated;
}

}  // namespace

void ShownAccessibility::install() {
  if (installed) return;
  installed = true;
  next = QAccessible::installUpdateHandler(&ShownAccessibility::handle);
}

void ShownAccessibility::handle(QAccessibleEvent* event) {
  // Nothing is owed of it: what it is once made is read as the reader first reads it; of an item
  // hidden from readers nothing is ever read.
  if (madeWithTheItem(*event) || readOfAnItemHiddenFromReaders(*event)) return;
  // A field that tells its entry otherwise (a PIN box by its count): its text is never told, Qt's
  // own telling of a text the program sets included.
  if (isTextChange(event->type()) && !TextEcho::tellsText(event->object())) return;
  if (!passes(*event)) {
    owe(*event);
    return;
  }
  if (event->type() == QAccessible::ObjectDestroyed) {
    owed().erase(event->object());
    toldTexts().erase(event->object());
    std::erase_if(pendingUpdates(),
                  [object = event->object()](const Pending& each) { return each.object == object || each.object.isNull(); });
    forward(event);
    return;
  }
  if (settlesFirst(*event)) {
    wait(*event);
    return;
  }
  if (event->type() == QAccessible::Focus || (readsTheItemAgain(event->type()) && !pendingUpdates().empty())) {
    // The place the item lies in is named first (a sheet after the page the control is in), before
    // the item is told of and what waits of it (a story's page slider whose value moves, its
    // description waiting, as the page turns).
    askFollowers();
    tellWaitingPlaces();
  }
  if (!pendingUpdates().empty()) {
    if (event->type() == QAccessible::ObjectHide) {
      if (!hidesAfterWhatWaits(event->object())) return;
    } else if (readsTheItemAgain(event->type())) {
      tellWaitingOf(event->object());
    }
  }
  // What is owed of an item that hides stays owed until it shows again: a reader is told nothing
  // of what no longer shows (a failure line whose words go as it hides).
  if (!owed().empty() && event->type() != QAccessible::ObjectHide) payFor(event->object());
  forward(event);
}

QAccessible::UpdateHandler ShownAccessibility::setBridgeForTesting(QAccessible::UpdateHandler bridge) {
  // A new listener starts from what is told from then on.
  pendingUpdates().clear();
  toldTexts().clear();
  return std::exchange(bridgeForTesting, bridge);
}

bool ShownAccessibility::isInstalled() { return installed; }

void ShownAccessibility::beforeTelling(QObject* context, std::function<void()> follow) {
  followers().push_back({context, std::move(follow)});
}

bool ShownAccessibility::hiddenFromReaders(const QObject* object) {
  const auto* item = qobject_cast<const QQuickItem*>(object);
  if (item == nullptr) return false;
  // The item's Accessible attached object, when QML made one.
  for (const QObject* child : item->children()) {
    if (std::strcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) return child->property("ignored").toBool();
  }
  return false;
}

bool ShownAccessibility::changesTheShape(QAccessible::Event type) {
  switch (type) {
    case QAccessible::ObjectCreated:
    case QAccessible::ObjectDestroyed:
    case QAccessible::ObjectReorder:
    case QAccessible::ParentChanged:
    case QAccessible::TableModelChanged:
      return true;
    default:
      return false;
  }
}

bool ShownAccessibility::passes(const QAccessibleEvent& event) {
  if (changesTheShape(event.type())) return true;
  if (madeWithTheItem(event) || readOfAnItemHiddenFromReaders(event)) return false;
  // (An item being torn down is still a Qt Quick item here: its own destructor tells of it.)
  const auto* item = qobject_cast<const QQuickItem*>(event.object());
  if (item == nullptr) return true;
  // Of an item being made only its taking the keyboard is told (nothing else of it yet).
  if (itselfBeingMade(item)) return event.type() == QAccessible::Focus && shown(item);
  if (shown(item)) return true;
  if (event.type() != QAccessible::ObjectHide) return false;
  const QQuickItem* holder = item->parentItem();
  return holder == nullptr || shown(holder);
}

}  // namespace platform
