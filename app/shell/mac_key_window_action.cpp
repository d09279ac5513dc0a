#include "mac_key_window_action.hpp"

#include <QQuickWindow>

#include <algorithm>
#include <stdexcept>

#include "platform/async/dispatcher.hpp"
#include "platform/qt/main_thread_guard.hpp"

namespace vorla::app {
namespace {

// Each placement in a window takes a new, larger number.
int placementCounter = 0;

}  // namespace

MacKeyWindowAction::MacKeyWindowAction(IWindowSystem& windows, QObject* parent) : QObject(parent), windows_(windows) {
  connect(&windows_, &IWindowSystem::keyWindowChanged, this, &MacKeyWindowAction::refreshAvailability);
}

MacKeyWindowAction::~MacKeyWindowAction() = default;

MacKeyWindowAction& MacKeyWindowAction::flowBack() {
  static MacKeyWindowAction* const command = new MacKeyWindowAction(QtWindowSystem::shared());
  return *command;
}

MacKeyWindowAction& MacKeyWindowAction::flowRefresh() {
  static MacKeyWindowAction* const command = new MacKeyWindowAction(QtWindowSystem::shared());
  return *command;
}

MacKeyWindowActionCommands* MacKeyWindowAction::qmlAttachedProperties(QObject* object) {
  return new MacKeyWindowActionCommands(object);
}

MacKeyWindowActionReader* MacKeyWindowAction::currentOffer() const {
  QWindow* key = windows_.keyWindow();
  if (key == nullptr) return nullptr;
  MacKeyWindowActionReader* current = nullptr;
  for (const auto& offer : offers_) {
    // Hidden means the effective visibility: the offer's own or an ancestor's.
    if (offer.isNull() || static_cast<QWindow*>(offer->window()) != key || !offer->hasAction() || !offer->isVisible()) continue;
    if (current == nullptr || offer->order() > current->order()) current = offer;
  }
  return current;
}

bool MacKeyWindowAction::perform() {
  MacKeyWindowActionReader* offer = currentOffer();
  if (offer == nullptr) return false;
  offer->runAction();
  return true;
}

void MacKeyWindowAction::registerOffer(MacKeyWindowActionReader* offer) {
  if (std::find(offers_.begin(), offers_.end(), offer) == offers_.end()) offers_.emplace_back(offer);
  scheduleRefresh();
}

void MacKeyWindowAction::unregisterOffer(MacKeyWindowActionReader* offer) {
  std::erase_if(offers_, [&](const QPointer<MacKeyWindowActionReader>& each) { return each.isNull() || each == offer; });
  scheduleRefresh();
}

void MacKeyWindowAction::scheduleRefresh() {
  auto main = platform::Dispatchers::main();
  if (!main) return;
  // Never during a placement: the declarative layer may still be building the window.
  main->dispatch([command = QPointer<MacKeyWindowAction>(this)] {
    if (command) command->refreshAvailability();
  });
}

void MacKeyWindowAction::refreshAvailability() {
  const bool available = currentOffer() != nullptr;
  if (available == isAvailable_) return;
  isAvailable_ = available;
  Q_EMIT isAvailableChanged();
}

MacKeyWindowActionReader::MacKeyWindowActionReader(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
  setAcceptTouchEvents(false);
  setActiveFocusOnTab(false);
}

MacKeyWindowActionReader::~MacKeyWindowActionReader() {
  if (command_) command_->unregisterOffer(this);
}

void MacKeyWindowActionReader::setCommand(MacKeyWindowAction* command) {
  if (command_ == command) return;
  if (command_) command_->unregisterOffer(this);
  command_ = command;
  if (command_ && window() != nullptr) {
    order_ = ++placementCounter;
    command_->registerOffer(this);
  }
  Q_EMIT commandChanged();
}

void MacKeyWindowActionReader::setAction(const QJSValue& action) {
  action_ = action;
  if (command_) command_->scheduleRefresh();
  Q_EMIT actionChanged();
}

void MacKeyWindowActionReader::runAction() {
  if (!action_.isCallable()) return;
  QJSValue action = action_;
  platform::runGuarded([&] {
    const QJSValue result = action.call();
    if (result.isError()) throw std::runtime_error("the action failed");
  });
}

void MacKeyWindowActionReader::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change != ItemSceneChange || !command_) return;
  if (value.window != nullptr) {
    order_ = ++placementCounter;
    command_->registerOffer(this);
  } else {
    command_->unregisterOffer(this);
  }
}

}  // namespace vorla::app
