#pragma once
// How a step of a flow is reached, and the chrome that follows from it: a close control for the
// first step of a modal flow, a back control for a pushed step, nothing for a step inside a view
// that draws the chrome already. Plain values: a copy copies the texts and shares the actions.

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <variant>

namespace lumar::ui {

using LumarFlowAction = std::function<void()>;

struct LumarModalRoot {
  QString title;
  QString closeTitle;
  bool isEnabled = true;
  LumarFlowAction action;
};

struct LumarPushed {
  std::optional<QString> title;
  std::optional<QString> backTitle;
  bool isEnabled = true;
  // Absent: the back control dismisses the presentation the step sits in.
  std::optional<LumarFlowAction> action;
};

struct LumarInherited {};

using LumarFlowNavigation = std::variant<LumarModalRoot, LumarPushed, LumarInherited>;

// The header a navigation asks for. `action` absent means: call the environment's "dismiss"
// when pressed (read at press time, so it closes whatever holds the step then).
struct LumarFlowHeaderModel {
  std::optional<QString> title;
  QString icon;
  QString actionTitle;
  bool isDisabled = false;
  std::optional<LumarFlowAction> action;
};

// No header for `inherited`. `localizedBack` is the kit's "Back" for a pushed step without a
// back title of its own.
std::optional<LumarFlowHeaderModel> flowHeader(const LumarFlowNavigation& navigation, const QString& localizedBack);

// What the presenting sheet or stack reads: interactive dismissal is refused exactly for a
// disabled modal root; the platform's own back button is hidden for a pushed step.
bool interactiveDismissDisabled(const LumarFlowNavigation& navigation);
bool hidesNavigationBackButton(const LumarFlowNavigation& navigation);

// A navigation for QML, made by the factories of the singleton LumarFlow.
struct LumarFlowNavigationValue {
  Q_GADGET
  QML_VALUE_TYPE(lumarFlowNavigation)
  Q_PROPERTY(bool isInherited READ isInherited)
  Q_PROPERTY(bool hasHeader READ hasHeader)
  Q_PROPERTY(QVariant headerTitle READ headerTitle)
  Q_PROPERTY(QString headerIcon READ headerIcon)
  Q_PROPERTY(QString headerActionTitle READ headerActionTitle)
  Q_PROPERTY(bool headerIsDisabled READ headerIsDisabled)
  Q_PROPERTY(bool hasOwnAction READ hasOwnAction)
  Q_PROPERTY(bool interactiveDismissDisabled READ interactiveDismissDisabled)
  Q_PROPERTY(bool hidesNavigationBackButton READ hidesNavigationBackButton)

 public:
  bool isInherited() const { return std::holds_alternative<LumarInherited>(navigation); }
  bool hasHeader() const { return header().has_value(); }
  // A text, or null without a title.
  QVariant headerTitle() const;
  QString headerIcon() const;
  QString headerActionTitle() const;
  bool headerIsDisabled() const;
  bool hasOwnAction() const;
  bool interactiveDismissDisabled() const { return lumar::ui::interactiveDismissDisabled(navigation); }
  bool hidesNavigationBackButton() const { return lumar::ui::hidesNavigationBackButton(navigation); }
  // Runs the navigation's own action; false (running nothing) when it has none.
  Q_INVOKABLE bool runAction() const;

  // Values holding actions compare unequal unless they are the same inherited step.
  bool operator==(const LumarFlowNavigationValue& other) const {
    return isInherited() && other.isInherited();
  }

  LumarFlowNavigation navigation = LumarInherited{};

 private:
  std::optional<LumarFlowHeaderModel> header() const;
};

// The factories for QML: LumarFlow.modalRoot(title, closeTitle, isEnabled, action),
// LumarFlow.pushed(title, backTitle, isEnabled, action) (null or undefined for an absent title,
// back title or action) and LumarFlow.inherited(). An action is a function without arguments.
class LumarFlow : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE lumar::ui::LumarFlowNavigationValue modalRoot(const QString& title, const QString& closeTitle, bool isEnabled,
                                                            const QJSValue& action) const;
  Q_INVOKABLE lumar::ui::LumarFlowNavigationValue pushed(const QJSValue& title, const QJSValue& backTitle, bool isEnabled,
                                                         const QJSValue& action) const;
  Q_INVOKABLE lumar::ui::LumarFlowNavigationValue inherited() const;
};

}  // namespace lumar::ui
