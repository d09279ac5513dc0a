#include "platform/qt/testing/screen_reader.hpp"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QQuickItem>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <functional>
#include <unordered_map>

#include <cassert>

#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/shown_accessibility.hpp"

namespace platform::uitest {
namespace {

ScreenReader* listening = nullptr;

QPlatformAccessibility* platformAccessibility() {
  QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
  return integration != nullptr ? integration->accessibility() : nullptr;
}

bool isDialog(QAccessible::Role role) { return role == QAccessible::Dialog || role == QAccessible::AlertMessage; }

// Whether `face` is shown to a reader: in the accessible tree (its holders lead up to a shown
// window of the application), and neither it nor a holder hidden (a Qt Quick item not visible; a
// transparent one, as a page fading in, still counts as shown).
// The objects a reader is told of include the web engine's (its page and the parts of it), whose
// library is built without the type information the undefined-behaviour checker's "vptr" rule
// reads at each call on them: that rule alone is off in the functions that read what is told.
__attribute__((no_sanitize("vptr"))) bool shownToAReader(QAccessibleInterface* face) {
  bool window = false;
  for (QAccessibleInterface* at = face; at != nullptr && at->isValid(); at = at->parent()) {
    if (at->role() == QAccessible::Application) return window;
    const QObject* object = at->object();
    if (object != nullptr && object->metaObject()->inherits(&QQuickItem::staticMetaObject)) {
      if (!static_cast<const QQuickItem*>(object)->isVisible()) return false;
    } else if (at->state().invisible) {
      return false;
    }
    if (at->role() == QAccessible::Window) window = true;
  }
  return false;
}

__attribute__((no_sanitize("vptr"))) std::string nameOf(const QObject* object) {
  if (object == nullptr) return "(none)";
  std::string out = object->metaObject()->className();
  if (!object->objectName().isEmpty()) out += "(" + object->objectName().toStdString() + ")";
  return out;
}

// Where `face` lies: its object, and the innermost dialog or alert holding it.
__attribute__((no_sanitize("vptr"))) std::string whereOf(QAccessibleInterface* face) {
  std::string out = nameOf(face->object());
  for (QAccessibleInterface* at = face->parent(); at != nullptr && at->isValid(); at = at->parent()) {
    if (isDialog(at->role())) return out + " in " + nameOf(at->object()) + " \"" + at->text(QAccessible::Name).toStdString() + "\"";
  }
  return out;
}

}  // namespace

std::string describe(const Spoken& spoken) {
  std::string out = "role " + std::to_string(spoken.role) + " \"" + spoken.name.toStdString() + "\"";
  if (!spoken.description.isEmpty()) out += " (" + spoken.description.toStdString() + ")";
  return out;
}

std::string describe(const FocusMove& move) {
  std::string out = describe(move.focused);
  for (const Spoken& dialog : move.dialogs) out += " in " + describe(dialog);
  return out;
}

std::string describeWithTeller(const FocusMove& move) { return describe(move) + " [" + move.toldBy + "]"; }

std::string describe(const TextHeard& text) {
  std::string out = describe(text.field) + " at " + std::to_string(text.position);
  if (!text.removed.isEmpty()) out += " removed \"" + text.removed.toStdString() + "\"";
  if (!text.inserted.isEmpty()) out += " inserted \"" + text.inserted.toStdString() + "\"";
  return out;
}

namespace {

// Who tells a reader of a focus now (FocusMove::toldBy).
std::string tellerNow() {
  const platform::FocusLanding& rule = platform::FocusLanding::install();
  const platform::FocusLanding::Passing passing = rule.passing();
  std::string who = passing.turn != rule.turn() ? std::string("other code")
                    : passing.byTheRule         ? "the rule's delivery, reason " + std::to_string(passing.reason)
                                                : "Qt's focus-in let through, reason " + std::to_string(passing.reason);
  return who + ", turn " + std::to_string(rule.turn());
}

std::string eventName(QAccessible::Event type) {
  switch (type) {
    case QAccessible::Focus: return "focus";
    case QAccessible::NameChanged: return "name";
    case QAccessible::DescriptionChanged: return "description";
    case QAccessible::StateChanged: return "state";
    case QAccessible::ObjectShow: return "show";
    case QAccessible::ObjectHide: return "hide";
    case QAccessible::LocationChanged: return "location";
    case QAccessible::ValueChanged: return "value";
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated: return "text";
    default: return "event " + std::to_string(type);
  }
}

}  // namespace

std::string describe(const Told& told) {
  return eventName(told.type) + " of " + describe(told.spoken) + " " + told.where +
         (told.shown ? "" : " (not shown)");
}

std::string describe(const Met& met) {
  return "made " + describe(met.spoken) + " " + met.where + (met.shown ? "" : " (not shown)");
}

std::string describe(const CheckedHeard& checked) {
  return describe(checked.control) + (checked.checked ? " checked" : " not checked");
}

std::vector<std::string> shownWithoutARoleOrName(const ScreenReader& reader) {
  std::vector<std::string> nameless;
  for (const Told& told : reader.told()) {
    if (told.type != QAccessible::ObjectShow || !told.shown) continue;
    // The desktop's bridge has no role for an indicator: a reader hears "unknown", named or not.
    const bool roleless = told.spoken.role == QAccessible::NoRole || told.spoken.role == QAccessible::Client ||
                          told.spoken.role == QAccessible::Indicator;
    if (roleless || told.spoken.name.trimmed().isEmpty()) nameless.push_back(describe(told));
  }
  return nameless;
}

namespace {

// `words` with each run of blanks (line breaks and no-break spaces included) one space, and
// markup (a styled or rich text's) taken out.
QString plainWords(const QString& words, bool markup) {
  QString plain = markup ? QTextDocumentFragment::fromHtml(words).toPlainText() : words;
  for (QChar& c : plain) {
    if (c.isSpace() || c == QChar(0x2028) || c == QChar(0x2029)) c = QLatin1Char(' ');
  }
  return plain.simplified();
}

// Whether `words` hold a letter or a digit (an icon font's glyphs, which lie in the private use
// area, and marks alone say nothing).
bool holdsWords(const QString& words) {
  for (const QChar c : words) {
    const bool privateUse = c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF;
    if (c.isLetterOrNumber() && !privateUse) return true;
  }
  return false;
}

// Whether `item` is Qt Quick's Text (its class is private to Qt).
bool isTextItem(const QQuickItem* item) {
  for (const QMetaObject* type = item->metaObject(); type != nullptr; type = type->superClass()) {
    if (qstrcmp(type->className(), "QQuickText") == 0) return true;
  }
  return false;
}

// Whether a person sees `item`: visible, not transparent, and within the window and each
// clipping holder.
bool seen(QQuickItem* item, QQuickWindow* window) {
  if (!item->isVisible() || item->width() <= 0 || item->height() <= 0) return false;
  QRectF area = item->mapRectToScene(item->boundingRect()).intersected(QRectF(0, 0, window->width(), window->height()));
  for (QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (at->opacity() <= 0.01) return false;
    if (at != item && at->clip()) area = area.intersected(at->mapRectToScene(at->boundingRect()));
  }
  return area.width() > 0.5 && area.height() > 0.5;
}

}  // namespace

__attribute__((no_sanitize("vptr"))) std::vector<std::string> wordsNoReaderReaches(QQuickWindow* window) {
  // What each object of the tree says: its name and description, as one text each.
  std::unordered_map<const QObject*, QStringList> says;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* face) {
    if (face == nullptr || !face->isValid() || face->state().invisible) return;
    if (QObject* object = face->object(); object != nullptr) {
      QStringList& said = says[object];
      said << plainWords(face->text(QAccessible::Name), false) << plainWords(face->text(QAccessible::Description), false);
    }
    for (int i = 0; i < face->childCount(); ++i) walk(face->child(i));
  };
  walk(QAccessible::queryAccessibleInterface(window));
  std::vector<std::string> unreached;
  std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
    if (!item->isVisible()) return;
    if (isTextItem(item) && seen(item, window)) {
      const int format = item->property("textFormat").toInt();
      // Text.PlainText is 0 and Text.AutoText 2 (markup when it looks like it); the others draw
      // markup as formatting.
      const bool markup = format != 0 && (format != 2 || Qt::mightBeRichText(item->property("text").toString()));
      const QString words = plainWords(item->property("text").toString(), markup);
      bool reached = !holdsWords(words);
      // A text in the tree says what it was given to say (a wordmark its spoken name).
      if (const auto own = says.find(item); own != says.end()) reached = reached || !own->second.front().isEmpty();
      for (QQuickItem* at = item; at != nullptr && !reached; at = at->parentItem()) {
        const auto found = says.find(at);
        if (found == says.end()) continue;
        for (const QString& said : found->second) reached = reached || said.contains(words, Qt::CaseInsensitive);
      }
      // Or by a control beside it (a switch named by the title drawn next to it): the tree's
      // objects in the nearest holder that has any.
      std::vector<const QObject*> beside;
      for (QQuickItem* at = item->parentItem(); at != nullptr && !reached && beside.empty(); at = at->parentItem()) {
        std::function<void(QQuickItem*)> gather = [&](QQuickItem* under) {
          if (under != item && says.count(under) != 0) beside.push_back(under);
          for (QQuickItem* child : under->childItems()) gather(child);
        };
        for (QQuickItem* child : at->childItems()) gather(child);
      }
      for (const QObject* other : beside) {
        for (const QString& said : says.at(other)) reached = reached || said.contains(words, Qt::CaseInsensitive);
      }
      if (!reached) unreached.push_back(nameOf(item) + " \"" + words.toStdString() + "\"");
    }
    for (QQuickItem* child : item->childItems()) look(child);
  };
  QQuickItem* top = window->contentItem();
  while (top != nullptr && top->parentItem() != nullptr) top = top->parentItem();
  if (top != nullptr) look(top);
  return unreached;
}

bool shownToAReaderNow(QObject* object) {
  QAccessibleInterface* face = object != nullptr ? QAccessible::queryAccessibleInterface(object) : nullptr;
  return face != nullptr && face->isValid() && shownToAReader(face);
}

bool landsOnANamedControl(const FocusMove& move) {
  switch (move.focused.role) {
    case QAccessible::NoRole:
    case QAccessible::Window:
    case QAccessible::Client:
    case QAccessible::Pane:
    case QAccessible::Dialog:
    case QAccessible::AlertMessage:
    case QAccessible::MenuBar:
    case QAccessible::Grouping:
    case QAccessible::Application:
      return false;
    default:
      return !move.focused.name.isEmpty();
  }
}

ScreenReader::ScreenReader() {
  assert(listening == nullptr);
  listening = this;
  // Behind the application's rule of what a reader is told, as the desktop's bridge is (the rule
  // installed now, or later while the reader listens).
  bridgeBefore_ = platform::ShownAccessibility::setBridgeForTesting(&ScreenReader::read);
  previous_ = QAccessible::installUpdateHandler(&ScreenReader::readThroughTheRule);
  if (QPlatformAccessibility* accessibility = platformAccessibility()) accessibility->setActive(true);
}

__attribute__((no_sanitize("vptr"))) void ScreenReader::meetTheMade() {
  ScreenReader* reader = listening;
  if (reader == nullptr) return;
  std::vector<QPointer<QObject>> made;
  made.swap(reader->madeToMeet_);
  for (const QPointer<QObject>& object : made) {
    QAccessibleInterface* face = object ? QAccessible::queryAccessibleInterface(object.data()) : nullptr;
    if (face == nullptr || !face->isValid()) continue;
    reader->met_.push_back({object, spokenOf(face), shownToAReader(face), whereOf(face)});
  }
}

ScreenReader::~ScreenReader() {
  if (QPlatformAccessibility* accessibility = platformAccessibility()) accessibility->setActive(false);
  QAccessible::installUpdateHandler(previous_);
  platform::ShownAccessibility::setBridgeForTesting(bridgeBefore_);
  listening = nullptr;
}

__attribute__((no_sanitize("vptr"))) Spoken ScreenReader::spokenOf(QAccessibleInterface* face) {
  if (face == nullptr || !face->isValid()) return {};
  return {face->role(), face->text(QAccessible::Name), face->text(QAccessible::Description)};
}

__attribute__((no_sanitize("vptr"))) std::vector<Spoken> ScreenReader::dialogsAround(QAccessibleInterface* face) {
  std::vector<Spoken> dialogs;
  for (QAccessibleInterface* at = face != nullptr ? face->parent() : nullptr; at != nullptr && at->isValid();
       at = at->parent()) {
    if (isDialog(at->role())) dialogs.push_back(spokenOf(at));
  }
  return dialogs;
}

void ScreenReader::readThroughTheRule(QAccessibleEvent* event) {
  if (platform::ShownAccessibility::isInstalled()) {
    platform::ShownAccessibility::handle(event);
  } else {
    read(event);
  }
}

__attribute__((no_sanitize("vptr"))) void ScreenReader::read(QAccessibleEvent* event) {
  ScreenReader* reader = listening;
  if (reader == nullptr) return;
  ++reader->updatesRead_;
  // As the desktop's bridge reads every update it passes on to a listener.
  QAccessibleInterface* face = event->accessibleInterface();
  if (face == nullptr || !face->isValid()) return;
  const Spoken spoken = spokenOf(face);
  if (!ShownAccessibility::changesTheShape(event->type()))
    reader->told_.push_back({face->object(), event->type(), spoken, shownToAReader(face), whereOf(face)});
  (void)face->state();
  if (QAccessibleInterface* parent = face->parent(); parent != nullptr && parent->isValid()) {
    (void)parent->indexOfChild(face);
    (void)spokenOf(parent);
  }
  (void)face->window();
  switch (event->type()) {
    case QAccessible::ObjectCreated:
      // Met once the application answers the reader, after the turn that makes it.
      if (reader->madeToMeet_.empty() && QCoreApplication::instance() != nullptr)
        QMetaObject::invokeMethod(QCoreApplication::instance(), &ScreenReader::meetTheMade, Qt::QueuedConnection);
      reader->madeToMeet_.emplace_back(face->object());
      break;
    case QAccessible::Focus:
      reader->focusMoves_.push_back({face->object(), spoken, dialogsAround(face), tellerNow()});
      break;
    case QAccessible::TextInserted: {
      const auto* text = static_cast<const QAccessibleTextInsertEvent*>(event);
      reader->textChanges_.push_back({face->object(), spoken, text->changePosition(), {}, text->textInserted()});
      break;
    }
    case QAccessible::TextRemoved: {
      const auto* text = static_cast<const QAccessibleTextRemoveEvent*>(event);
      reader->textChanges_.push_back({face->object(), spoken, text->changePosition(), text->textRemoved(), {}});
      break;
    }
    case QAccessible::TextUpdated: {
      const auto* text = static_cast<const QAccessibleTextUpdateEvent*>(event);
      reader->textChanges_.push_back(
          {face->object(), spoken, text->changePosition(), text->textRemoved(), text->textInserted()});
      break;
    }
    case QAccessible::StateChanged:
      if (static_cast<const QAccessibleStateChangeEvent*>(event)->changedStates().checked) {
        reader->checkedChanges_.push_back({face->object(), spoken, bool(face->state().checked)});
      }
      break;
    default:
      break;
  }
}

}  // namespace platform::uitest
