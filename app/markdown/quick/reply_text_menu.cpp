/*
 * Builds the context menu of a reply, runs the action chosen from it, and carries the actions from
 * QML or C++ through a named environment value. Items are tied to actions by their position in
 * kReplyMenuIdentifiers, so the indexes in contextMenu and in the switch of menuItemChosen must
 * stay in step.
 */
#include "app/markdown/quick/reply_text_menu.hpp"

#include "platform/qt/localized.hpp"
#include "platform/qt/main_thread_guard.hpp"

namespace vorla::app {
namespace {

MarkdownMenuItem item(std::size_t index, const char* title) {
  return {std::string(kReplyMenuIdentifiers[index]), platform::localized(title, QString::fromUtf8(title))};
}

ReplyMenuAction jsAction(const QJSValue& function) {
  // A value that is not a function, such as undefined, gives an empty action, which tests false
  // and so keeps the optional items out of the menu.
  if (!function.isCallable()) return {};
  return [function]() mutable { function.call(); };
}

}  // namespace

int replyMenuItemIndex(std::string_view identifier) {
  for (std::size_t i = 0; i < kReplyMenuIdentifiers.size(); ++i) {
    if (kReplyMenuIdentifiers[i] == identifier) return static_cast<int>(i);
  }
  // An unknown identifier gives the size of the array, an index that no entry has.
  return static_cast<int>(kReplyMenuIdentifiers.size());
}

// The first two items are always offered. With only report set, the menu holds the items of index
// 0, 1 and 4; a choice is found by identifier, so the gap does no harm.
std::vector<MarkdownMenuItem> ReplyTextMenu::contextMenu(bool rateUp, bool rateDown, bool report) {
  std::vector<MarkdownMenuItem> items{item(0, "Copy Message"), item(1, "Share\u2026")};
  if (rateUp) items.push_back(item(2, "Helpful"));
  if (rateDown) items.push_back(item(3, "Not Helpful"));
  if (report) items.push_back(item(4, "Report\u2026"));
  return items;
}

void ReplyTextMenu::menuItemChosen(std::string_view identifier) {
  if (!actions_) return;
  const ReplyMenuAction* chosen = nullptr;
  switch (replyMenuItemIndex(identifier)) {
    case 0: chosen = &actions_->copy; break;
    case 1: chosen = &actions_->share; break;
    case 2: chosen = &actions_->rateUp; break;
    case 3: chosen = &actions_->rateDown; break;
    case 4: chosen = &actions_->report; break;
    default: return;
  }
  // Copy and share are listed even without an action behind them, so an empty one is ignored here.
  if (*chosen) {
    ReplyMenuAction action = *chosen;  // the action may replace the actions it came from
    platform::runGuarded(action);
  }
}

const platform::NamedEnvironmentKey& replyMenuActionsKey() {
  static const platform::NamedEnvironmentKey key = [] {
    // Looks the key up before registering it, so an existing registration is reused. The static
    // runs this once.
    if (auto known = platform::EnvironmentValues::namedKey(QStringLiteral("replyMenuActions"))) return *known;
    return platform::EnvironmentValues::registerKey(QStringLiteral("replyMenuActions"), QVariant());
  }();
  return key;
}

ReplyMenuActionsObject::ReplyMenuActionsObject(QObject* parent) : QObject(parent) { replyMenuActionsKey(); }

ReplyMenuActionsObject::ReplyMenuActionsObject(ReplyMenuActions actions, QObject* parent)
    : QObject(parent), native_(std::move(actions)) {
  replyMenuActionsKey();
}

ReplyMenuActions ReplyMenuActionsObject::actions() const {
  // Native actions win over the script slots. Those are wrapped anew on each call, so the result
  // reflects their current values.
  if (native_) return *native_;
  return {jsAction(copy_), jsAction(share_), jsAction(rateUp_), jsAction(rateDown_), jsAction(report_)};
}

void ReplyMenuActionsObject::set(QJSValue& slot, const QJSValue& value) {
  // Setting the same function again emits nothing, which spares listeners a needless evaluation.
  if (slot.strictlyEquals(value)) return;
  slot = value;
  Q_EMIT changed();
}

// No object gives nullopt, hence no menu; an object without functions gives empty actions, hence a
// menu of the two fixed items.
std::optional<ReplyMenuActions> replyMenuActionsOf(const QVariant& value) {
  auto* object = qobject_cast<ReplyMenuActionsObject*>(value.value<QObject*>());
  if (!object) return std::nullopt;
  return object->actions();
}

}  // namespace vorla::app
