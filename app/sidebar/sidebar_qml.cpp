/*
 * Carries values and events between QML and the sidebar's C++ rules. The chrome methods keep no
 * state: those taking items parse them first, ask the row rules, and answer in types QML can read.
 * The focus object turns a changed number into a queued focus call, and the key object asks
 * searchKeyAction what a press means before calling the matching QML function.
 */
#include "sidebar_qml.hpp"

#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>

#include "platform/qt/main_thread_guard.hpp"
#include "sidebar_item.hpp"
#include "sidebar_keys.hpp"

namespace vorla::app {

namespace {

// A JavaScript object arrives as a QJSValue: its plain form is the map.
std::optional<MacSidebarItem> itemOf(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<QJSValue>()) {
    return MacSidebarItem::fromVariant(value.value<QJSValue>().toVariant());
  }
  return MacSidebarItem::fromVariant(value);
}

QVariant variantOf(const std::optional<MacSidebarItem>& item) {
  // A missing item becomes JavaScript null; an invalid QVariant would reach QML as undefined.
  return item ? QVariant(item->toVariant()) : QVariant::fromValue(nullptr);
}

// Calls `action` (a function answering whether it handled the key); false when it is none.
bool callAction(QJSValue action) {
  // An action never set is an undefined QJSValue, so it is not callable and its key passes on.
  if (!action.isCallable()) return false;
  const QJSValue answer = action.call();
  // The type is checked first because an action that throws returns an error object, which
  // toBool() alone would read as true and so consume the key.
  return answer.isBool() && answer.toBool();
}

}  // namespace

double MacSidebarChrome::highlightOpacity(bool isSelected, const QVariant& hoveredItem, const QVariant& item) const {
  const auto own = itemOf(item);
  if (!own) return isSelected ? 0.12 : 0;
  return sidebarrow::highlightOpacity(isSelected, itemOf(hoveredItem), *own);
}

QVariant MacSidebarChrome::afterEntry(const QVariant& item) const {
  const auto own = itemOf(item);
  return own ? variantOf(sidebarrow::afterEntry(*own)) : QVariant::fromValue(nullptr);
}

QVariant MacSidebarChrome::afterExit(const QVariant& hoveredItem, const QVariant& item) const {
  const auto own = itemOf(item);
  const auto hovered = itemOf(hoveredItem);
  // When the item cannot be read, the hover stays as it was.
  return own ? variantOf(sidebarrow::afterExit(hovered, *own)) : variantOf(hovered);
}

bool MacSidebarChrome::sameItem(const QVariant& a, const QVariant& b) const {
  const auto first = itemOf(a);
  const auto second = itemOf(b);
  // Two unreadable values are not the same item: null against null gives false.
  return first && second && *first == *second;
}

QVariantMap MacSidebarChrome::cardSlice(bool isFirst, bool isLast) const {
  const auto g = MacSidebarCardSliceGeometry::of({isFirst, isLast});
  return {{QStringLiteral("cornerRadius"), g.cornerRadius}, {QStringLiteral("strokeWidth"), g.strokeWidth},
          {QStringLiteral("topReach"), g.topReach},         {QStringLiteral("bottomReach"), g.bottomReach},
          {QStringLiteral("showsDivider"), g.showsDivider}, {QStringLiteral("dividerInset"), g.dividerInset},
          {QStringLiteral("sideInset"), g.sideInset}};
}

QVariantMap MacSidebarChrome::destination(double scale) const {
  const auto m = MacSidebarDestinationMetrics::at(scale);
  return {{QStringLiteral("iconSide"), m.iconSide}, {QStringLiteral("titleSize"), m.titleSize}};
}

// QFontInfo gives a pixel size even for a font set in points, where QFont::pixelSize() would
// return -1.
double MacSidebarChrome::controlFontSize() const { return QFontInfo(QGuiApplication::font()).pixelSize(); }

void MacSearchFieldFocus::setTarget(QQuickItem* target) {
  if (target_ == target) return;
  target_ = target;
  Q_EMIT targetChanged();
}

void MacSearchFieldFocus::setRequest(int request) {
  if (request_ == request) return;
  request_ = request;
  Q_EMIT requestChanged();
  // Before completion the value is only stored. Created with request 3, actedOn_ becomes 3 in
  // componentComplete; a later 4 differs and moves the focus once.
  if (!complete_ || request_ == actedOn_) return;
  // Recorded before the queued call runs, so a dropped request is not tried again until the number
  // changes.
  actedOn_ = request_;
  // The target is captured now, so a later setTarget does not redirect this request. The QPointer
  // turns null if the item is deleted, and with `this` as context the call is discarded if this
  // object goes first.
  QMetaObject::invokeMethod(
      this,
      [target = QPointer<QQuickItem>(target_)] {
        if (target && target->window() != nullptr) target->forceActiveFocus(Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
}

void MacSearchFieldFocus::componentComplete() {
  actedOn_ = request_;
  complete_ = true;
}

void MacSearchFieldKeys::setIsActive(bool active) {
  if (isActive_ == active) return;
  isActive_ = active;
  Q_EMIT isActiveChanged();
}

void MacSearchFieldKeys::setIsListOverResults(bool value) {
  if (isListOverResults_ == value) return;
  isListOverResults_ = value;
  Q_EMIT isListOverResultsChanged();
}

// Unlike the flags' setters, this one and the two below do not compare, so they notify on every
// assignment.
void MacSearchFieldKeys::setDownAction(const QJSValue& action) {
  downAction_ = action;
  Q_EMIT downActionChanged();
}

void MacSearchFieldKeys::setReturnAction(const QJSValue& action) {
  returnAction_ = action;
  Q_EMIT returnActionChanged();
}

void MacSearchFieldKeys::setEscapeAction(const QJSValue& action) {
  escapeAction_ = action;
  Q_EMIT escapeActionChanged();
}

bool MacSearchFieldKeys::handleKey(const QKeyEvent& event) {
  const SearchKeyAction action =
      searchKeyAction(isActive_, isListOverResults_, platform::keyFlags(event.modifiers()),
                      platform::keyFocusOf(window()).kind, event.key());
  switch (action) {
    case SearchKeyAction::down:
      return callAction(downAction_);
    case SearchKeyAction::enter:
      return callAction(returnAction_);
    case SearchKeyAction::escape:
      return callAction(escapeAction_);
    case SearchKeyAction::pass:
      return false;
  }
  return false;
}

}  // namespace vorla::app
