#pragma once
// QML's side of the sidebar chrome (import Vorla.Sidebar): the row rules' face, the search
// field's focus request and keys, and the Tab loop.
//
//   MacSearchFieldKeys { isActive: ...; isListOverResults: ...; downAction: () => ...; returnAction: () => ...;
//                        escapeAction: () => ... }
//   MacSidebarKeyOrder { }
//   MacSearchFieldFocus { target: field; request: root.focusRequest }

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "platform/qt/quick/key_listening_item.hpp"

namespace vorla::app {

class MacSidebarChrome : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // Items are {kind, id} maps (see MacSidebarItem::fromVariant); `hoveredItem` may be null.
  Q_INVOKABLE double highlightOpacity(bool isSelected, const QVariant& hoveredItem, const QVariant& item) const;
  Q_INVOKABLE QVariant afterEntry(const QVariant& item) const;
  Q_INVOKABLE QVariant afterExit(const QVariant& hoveredItem, const QVariant& item) const;
  Q_INVOKABLE bool sameItem(const QVariant& a, const QVariant& b) const;
  // {cornerRadius, strokeWidth, topReach, bottomReach, showsDivider, dividerInset, sideInset}.
  Q_INVOKABLE QVariantMap cardSlice(bool isFirst, bool isLast) const;
  // {iconSide, titleSize}.
  Q_INVOKABLE QVariantMap destination(double scale) const;
  // The desktop's control font size in pixels (it does not follow the text-size factor).
  Q_INVOKABLE double controlFontSize() const;
};

// Takes the keyboard focus to `target` on every change of `request` after creation: a main turn
// later, while `target` is still there and in a window (else the request is dropped). The value
// at creation counts as already acted on.
class MacSearchFieldFocus : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
  Q_PROPERTY(int request READ request WRITE setRequest NOTIFY requestChanged)

 public:
  explicit MacSearchFieldFocus(QObject* parent = nullptr) : QObject(parent) {}

  QQuickItem* target() const { return target_; }
  void setTarget(QQuickItem* target);
  int request() const { return request_; }
  void setRequest(int request);
  // The last request acted on.
  int actedOn() const { return actedOn_; }

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void targetChanged();
  void requestChanged();

 private:
  QPointer<QQuickItem> target_;
  int request_ = 0;
  int actedOn_ = 0;
  bool complete_ = false;
};

// Down, Return and Escape of the search field, and Escape of the list over the search's results,
// heard through the key hub while in a window: a handled key (its action returned true) is
// consumed, every other key passes.
class MacSearchFieldKeys : public platform::KeyListeningItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isActive READ isActive WRITE setIsActive NOTIFY isActiveChanged)
  // The list holds the keyboard over the search's results (its Escape is the escape action's).
  Q_PROPERTY(bool isListOverResults READ isListOverResults WRITE setIsListOverResults NOTIFY isListOverResultsChanged)
  // Functions without arguments answering true when they handled the key.
  Q_PROPERTY(QJSValue downAction READ downAction WRITE setDownAction NOTIFY downActionChanged)
  Q_PROPERTY(QJSValue returnAction READ returnAction WRITE setReturnAction NOTIFY returnActionChanged)
  Q_PROPERTY(QJSValue escapeAction READ escapeAction WRITE setEscapeAction NOTIFY escapeActionChanged)

 public:
  explicit MacSearchFieldKeys(QQuickItem* parent = nullptr) : KeyListeningItem(parent) {}

  bool isActive() const { return isActive_; }
  void setIsActive(bool active);
  bool isListOverResults() const { return isListOverResults_; }
  void setIsListOverResults(bool value);
  QJSValue downAction() const { return downAction_; }
  void setDownAction(const QJSValue& action);
  QJSValue returnAction() const { return returnAction_; }
  void setReturnAction(const QJSValue& action);
  QJSValue escapeAction() const { return escapeAction_; }
  void setEscapeAction(const QJSValue& action);

 Q_SIGNALS:
  void isActiveChanged();
  void isListOverResultsChanged();
  void downActionChanged();
  void returnActionChanged();
  void escapeActionChanged();

 protected:
  bool handleKey(const QKeyEvent& event) override;

 private:
  bool isActive_ = false;
  bool isListOverResults_ = false;
  QJSValue downAction_;
  QJSValue returnAction_;
  QJSValue escapeAction_;
};

}  // namespace vorla::app
