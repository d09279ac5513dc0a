#include "platform/qt/testing/screen_reader.hpp"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <cassert>

namespace platform::uitest {
namespace {

ScreenReader* listening = nullptr;

QPlatformAccessibility* platformAccessibility() {
  QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
  return integration != nullptr ? integration->accessibility() : nullptr;
}

bool isDialog(QAccessible::Role role) { return role == QAccessible::Dialog || role == QAccessible::AlertMessage; }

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

std::string describe(const TextHeard& text) {
  std::string out = describe(text.field) + " at " + std::to_string(text.position);
  if (!text.removed.isEmpty()) out += " removed \"" + text.removed.toStdString() + "\"";
  if (!text.inserted.isEmpty()) out += " inserted \"" + text.inserted.toStdString() + "\"";
  return out;
}

std::string describe(const CheckedHeard& checked) {
  return describe(checked.control) + (checked.checked ? " checked" : " not checked");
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
  previous_ = QAccessible::installUpdateHandler(&ScreenReader::read);
  if (QPlatformAccessibility* accessibility = platformAccessibility()) accessibility->setActive(true);
}

ScreenReader::~ScreenReader() {
  if (QPlatformAccessibility* accessibility = platformAccessibility()) accessibility->setActive(false);
  QAccessible::installUpdateHandler(previous_);
  listening = nullptr;
}

Spoken ScreenReader::spokenOf(QAccessibleInterface* face) {
  if (face == nullptr || !face->isValid()) return {};
  return {face->role(), face->text(QAccessible::Name), face->text(QAccessible::Description)};
}

std::vector<Spoken> ScreenReader::dialogsAround(QAccessibleInterface* face) {
  std::vector<Spoken> dialogs;
  for (QAccessibleInterface* at = face != nullptr ? face->parent() : nullptr; at != nullptr && at->isValid();
       at = at->parent()) {
    if (isDialog(at->role())) dialogs.push_back(spokenOf(at));
  }
  return dialogs;
}

void ScreenReader::read(QAccessibleEvent* event) {
  ScreenReader* reader = listening;
  if (reader == nullptr) return;
  ++reader->updatesRead_;
  // As the desktop's bridge reads every update it passes on to a listener.
  QAccessibleInterface* face = event->accessibleInterface();
  if (face == nullptr || !face->isValid()) return;
  const Spoken spoken = spokenOf(face);
  (void)face->state();
  if (QAccessibleInterface* parent = face->parent(); parent != nullptr && parent->isValid()) {
    (void)parent->indexOfChild(face);
    (void)spokenOf(parent);
  }
  (void)face->window();
  switch (event->type()) {
    case QAccessible::Focus:
      reader->focusMoves_.push_back({face->object(), spoken, dialogsAround(face)});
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
