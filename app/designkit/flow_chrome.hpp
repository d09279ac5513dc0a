#pragma once
// The sheet and flow chrome's objects: how a flow step is reached (`ModalFlowNavigation`), the
// refresh offer of a step and its single-flight runner, the cancel keys of a back button or an
// alert, the sheet's parent size reader, the delayed focus of a field, and the `FlowChrome`
// singleton through which QML reaches the rules of flow_chrome_rules.hpp. Main thread only,
// except the refresh action, which runs on the Default pool.

#include <QJSValue>
#include <QQmlParserStatus>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "app/designkit/flow_chrome_rules.hpp"
#include "lumar-ui/lumar_theme.hpp"
#include "platform/qt/quick/key_listening_item.hpp"

namespace platform {
class TimerClock;
class MainDispatcher;
}  // namespace platform

namespace vorla::app {

// ---- How a flow step is reached ----

using ModalFlowAction = std::function<void()>;

struct ModalRootStep {
  QString title;
  QString closeTitle;
  ModalFlowAction action;
};
struct PushedStep {
  std::optional<QString> title;
};
struct InheritedStep {};

// The header row a navigation asks for: none for an inherited step. A pushed step's row
// dismisses through the environment's "dismiss" (read at press time); a modal root's runs its action.
struct ModalHeaderRow {
  QString title;
  QString closeTitle;
  QString icon;
  bool dismisses = false;
  ModalFlowAction action;
};
using ModalFlowNavigationCase = std::variant<ModalRootStep, PushedStep, InheritedStep>;
// `localizedBack` is the application's "Back".
std::optional<ModalHeaderRow> modalHeaderRow(const ModalFlowNavigationCase& navigation, const QString& localizedBack);

// A navigation for QML, made by FlowChrome.modalRoot(title, closeTitle, action),
// FlowChrome.pushed(title or null) and FlowChrome.inherited().
struct ModalFlowNavigation {
  Q_GADGET
  QML_VALUE_TYPE(modalFlowNavigation)
  Q_PROPERTY(bool hasHeader READ hasHeader)
  Q_PROPERTY(bool isModalRoot READ isModalRoot)
  Q_PROPERTY(bool isPushed READ isPushed)
  Q_PROPERTY(QString headerTitle READ headerTitle)
  Q_PROPERTY(QString closeTitle READ closeTitle)
  Q_PROPERTY(QString icon READ icon)
  Q_PROPERTY(bool dismisses READ dismisses)

 public:
  bool hasHeader() const { return row().has_value(); }
  bool isModalRoot() const { return std::holds_alternative<ModalRootStep>(navigation); }
  bool isPushed() const { return std::holds_alternative<PushedStep>(navigation); }
  QString headerTitle() const;
  QString closeTitle() const;
  QString icon() const;
  bool dismisses() const;
  // Runs a modal root's action; false (running nothing) for the other cases.
  Q_INVOKABLE bool runAction() const;

  // Values holding actions compare unequal unless both are inherited.
  bool operator==(const ModalFlowNavigation& other) const {
    return std::holds_alternative<InheritedStep>(navigation) && std::holds_alternative<InheritedStep>(other.navigation);
  }

  ModalFlowNavigationCase navigation = InheritedStep{};

 private:
  std::optional<ModalHeaderRow> row() const;
};

// ---- Refresh ----

// The blocking refresh a view model gives: run on the Default pool, it returns when done.
struct MacRefreshAction {
  Q_GADGET
  QML_VALUE_TYPE(macRefreshAction)
  Q_PROPERTY(bool isValid READ isValid)

 public:
  MacRefreshAction() = default;
  explicit MacRefreshAction(std::function<void()> body)
      : body_(std::make_shared<const std::function<void()>>(std::move(body))) {}
  bool isValid() const { return body_ != nullptr; }
  void operator()() const {
    if (body_) (*body_)();
  }
  bool operator==(const MacRefreshAction& other) const { return body_ == other.body_; }

 private:
  std::shared_ptr<const std::function<void()>> body_;
};

// Whether a refresh of one offer is in flight. Shared by the refresh control that made it, the
// header button and any refresh in flight (which keeps it alive until its action returns).
class MacRefreshRunner : public QObject, public std::enable_shared_from_this<MacRefreshRunner> {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)

 public:
  static std::shared_ptr<MacRefreshRunner> create();
  ~MacRefreshRunner() override;

  bool isRefreshing() const { return isRefreshing_; }
  // Main thread. Unless a refresh is in flight: marks it refreshing (test and set in this one
  // step), runs `action` on the Default pool in the process-wide refresh scope (never cancelled,
  // no time limit) and posts its end to the main dispatcher, which clears the mark. Returns at once.
  void run(const MacRefreshAction& action);

 Q_SIGNALS:
  void isRefreshingChanged();

 private:
  MacRefreshRunner() = default;
  void finish();

  bool isRefreshing_ = false;
};

// A runner for QML to keep (a value holding the shared runner): FlowChrome.newRunner().
struct MacRefreshRunnerRef {
  Q_GADGET
  QML_VALUE_TYPE(macRefreshRunnerRef)
  Q_PROPERTY(vorla::app::MacRefreshRunner* runner READ runnerObject)

 public:
  MacRefreshRunner* runnerObject() const { return runner.get(); }
  bool operator==(const MacRefreshRunnerRef& other) const { return runner == other.runner; }
  std::shared_ptr<MacRefreshRunner> runner;
};

// The refresh offer of a step: the button's tooltip, whether the screen allows a refresh now,
// the runner and the action. `run` ignores `isDisabled`: its callers check it.
struct MacFlowRefresh {
  Q_GADGET
  QML_VALUE_TYPE(macFlowRefresh)
  Q_PROPERTY(QString help MEMBER help)
  Q_PROPERTY(bool isDisabled MEMBER isDisabled)
  Q_PROPERTY(vorla::app::MacRefreshRunner* runner READ runnerObject)

 public:
  MacRefreshRunner* runnerObject() const { return runner.get(); }
  Q_INVOKABLE void run() const;
  bool operator==(const MacFlowRefresh& other) const {
    return help == other.help && isDisabled == other.isDisabled && runner == other.runner && action == other.action;
  }

  QString help;
  bool isDisabled = false;
  std::shared_ptr<MacRefreshRunner> runner;
  MacRefreshAction action;
};

// ---- Keys ----

// The cancel keys of a back button or an alert in this item's layer: Escape, and "." with
// exactly Command (see isCancelKey). While `active`, visible and not under a covering page
// (FocusChain.covers: a pushed step over the screen, with a back button of its own) it consumes
// them and emits `triggered` with the Qt key and the desktop's modifier flags.
class CancelKeys : public platform::KeyListeningItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

 public:
  explicit CancelKeys(QQuickItem* parent = nullptr) : KeyListeningItem(parent) {}
  bool active() const { return active_; }
  void setActive(bool active);

 Q_SIGNALS:
  void activeChanged();
  void triggered(int key, int flags);

 protected:
  bool handleKey(const QKeyEvent& event) override;

 private:
  bool active_ = true;
};

// ---- Sheet size ----

// Reports the size of the window its sheet is attached to, with `change(size)`: the window's
// width and its content's height (below an in-window menu bar). Sheets are in-window popups:
// it reports only while it lies in a popup, first a main turn after it entered a window, then
// on each resize or activation of that window. It draws nothing and takes no input.
class MacSheetParentSizeReader : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit MacSheetParentSizeReader(QQuickItem* parent = nullptr);
  ~MacSheetParentSizeReader() override;

  // Measures now and reports when inside a popup.
  void reportParentSize();
  // The size the parent window offers a sheet of `window`, or none for no window.
  static std::optional<QSizeF> parentSizeOf(const QQuickWindow* window);

 Q_SIGNALS:
  void change(QSizeF size);

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void watch(QQuickWindow* window);

  QPointer<QQuickWindow> watched_;
  std::vector<QMetaObject::Connection> connections_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ---- Delayed focus ----

// A delayed focus in flight: cancelling it (or destroying the handle) stops it for good.
class FocusDelay {
 public:
  FocusDelay(std::shared_ptr<platform::TimerClock> clock, std::uint64_t timer, std::shared_ptr<bool> cancelled)
      : clock_(std::move(clock)), timer_(timer), cancelled_(std::move(cancelled)) {}
  ~FocusDelay() { cancel(); }
  FocusDelay(const FocusDelay&) = delete;
  FocusDelay& operator=(const FocusDelay&) = delete;
  // Main thread.
  void cancel();

 private:
  std::shared_ptr<platform::TimerClock> clock_;
  std::uint64_t timer_;
  std::shared_ptr<bool> cancelled_;
};

inline constexpr std::chrono::milliseconds kFocusDelay{500};
// Main thread: after 0.5 s on `clock`, a main-dispatcher turn calls `focus` unless the handle
// was cancelled (or destroyed) by then.
std::unique_ptr<FocusDelay> focusAfterDelay(std::function<void()> focus, std::shared_ptr<platform::TimerClock> clock,
                                            std::shared_ptr<platform::MainDispatcher> main);

// Gives `target` the keyboard focus 0.5 s after it is made (the system clock and the main
// dispatcher); destroyed before then, it does nothing. The clock may be replaced for tests. The
// target is tagged `FocusChain.takesFirstFocus`: a sheet whose keyboard rests on no control
// meanwhile gives it there at once. A keyboard already in the target by then is left where it is.
class FocusAfterDelay : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)

 public:
  using QObject::QObject;
  QQuickItem* target() const { return target_; }
  void setTarget(QQuickItem* target);
  // Null restores the system clock.
  static void setClockForTesting(std::shared_ptr<platform::TimerClock> clock);

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void targetChanged();

 private:
  QPointer<QQuickItem> target_;
  std::unique_ptr<FocusDelay> pending_;
};

// ---- QML ----

class FlowChrome : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  enum Entry { NoEntry = -1, Field = static_cast<int>(HeroFlowEntry::field), Digits = static_cast<int>(HeroFlowEntry::digits) };
  Q_ENUM(Entry)
  enum Tone { Secondary = static_cast<int>(HeroFlowDescriptionTone::secondary), Error = static_cast<int>(HeroFlowDescriptionTone::error) };
  Q_ENUM(Tone)

  explicit FlowChrome(QObject* parent = nullptr);

  Q_INVOKABLE vorla::app::ModalFlowNavigation modalRoot(const QString& title, const QString& closeTitle,
                                                        const QJSValue& action) const;
  // `title` a text, or null or undefined for none.
  Q_INVOKABLE vorla::app::ModalFlowNavigation pushed(const QJSValue& title) const;
  Q_INVOKABLE vorla::app::ModalFlowNavigation inherited() const;

  Q_INVOKABLE vorla::app::MacRefreshRunnerRef newRunner() const;
  Q_INVOKABLE vorla::app::MacFlowRefresh flowRefresh(const QString& help, bool isDisabled,
                                                     const vorla::app::MacRefreshRunnerRef& runner,
                                                     const QVariant& action) const;
  // Whether `value` holds a refresh offer (anything else counts as absent).
  Q_INVOKABLE bool hasRefresh(const QVariant& value) const;
  Q_INVOKABLE vorla::app::MacFlowRefresh refreshOf(const QVariant& value) const;

  // Leaves a step: a modal root runs its action; a pushed step calls `dismiss()` on the
  // environment's "dismiss" as `from` sees it now (nothing when there is none).
  Q_INVOKABLE void leave(const vorla::app::ModalFlowNavigation& navigation, QQuickItem* from) const;

  // A click (`isKey` false) or a key press through the back button's rule.
  Q_INVOKABLE bool backButtonCallsBack(const QString& iconName, bool isKey, int key, int flags) const;
  Q_INVOKABLE bool backButtonOffersBack(const QString& iconName, bool isEnabled) const;
  Q_INVOKABLE double controlGlassRadius(double width, double height) const;

  // `window` an object with width and height, or null or undefined for none; `formHeight` a number or null.
  Q_INVOKABLE double fittedSheetHeight(const QVariant& window, const QVariant& formHeight) const;
  Q_INVOKABLE QSizeF flowSheetSize(double width, double height, double minWidth, const QVariant& window) const;

  // `entry` FlowChrome.Field, FlowChrome.Digits, or anything else for none.
  Q_INVOKABLE bool scrollsActions(bool scrollActions, const QVariant& entry, bool keepsActionsAtFoot) const;
  Q_INVOKABLE double digitsMaxWidth(double scale) const;
  Q_INVOKABLE lumar::ui::LumarTheme heroTheme(const lumar::ui::LumarTheme& outer, double iconBoxSize, double iconSize,
                                              const QColor& iconTint, const QFont& headlineFont,
                                              const QFont& descriptionFont, int descriptionTone,
                                              double maxContentWidth) const;

  // LumarTextInputContentType of a platform content type (a text, or null for none).
  Q_INVOKABLE int kitContentType(const QVariant& textContentType) const;
  Q_INVOKABLE lumar::ui::LumarTheme textInputTheme(const lumar::ui::LumarTheme& theme, double scale) const;

  // After one main turn, when `title` is still in a window and its environment's
  // `macFocusesHeaderTitle` is set then, tells assistive technologies that `title` took the
  // focus (the keyboard focus stays where it is).
  Q_INVOKABLE void focusTitleWhenAsked(QQuickItem* title) const;
  // Also tells `observer` of each such focus (assistive technologies are not reachable in tests).
  static void setAccessibleFocusObserverForTesting(std::function<void(QObject*)> observer);
  // The item named `objectName` below `root`, or null.
  Q_INVOKABLE QQuickItem* findItem(QQuickItem* root, const QString& objectName) const;
  // Gives the keyboard to the first stop of the window's Tab loop that is or lies in `part` (a
  // detail pane taking it as a page does); false when none does.
  Q_INVOKABLE bool focusFirstStopIn(QQuickItem* part) const;
  // The same for the part of `within` named `name` (a list's row, made anew by its list).
  Q_INVOKABLE bool focusFirstStopInNamed(QQuickItem* within, const QString& name) const;
  // With the window's keyboard on a stop in `part` (not in `except`, which may be null): the
  // keyboard to the stop just before or after it in the window's loop when that one is in `part`
  // and not in `except` too, scrolled into view as by a key (a list's Up and Down, row to row);
  // false, the keyboard staying, when there is none that way.
  Q_INVOKABLE bool focusNeighbourStopIn(QQuickItem* part, bool forward, QQuickItem* except) const;
  // When the window's keyboard is in `part`: the name of the innermost item holding it (up to
  // `part`) whose name starts with one of `prefixes`, else "" (also when it is elsewhere).
  Q_INVOKABLE QString keyboardHolderIn(QQuickItem* part, const QStringList& prefixes) const;
  // Whether the window's keyboard is in `part`.
  Q_INVOKABLE bool holdsKeyboard(QQuickItem* part) const;
  // How many times the person has moved the keyboard themselves so far (platform::FocusLanding): a
  // part that waits to give it on compares it with the count when it began to wait.
  Q_INVOKABLE double keyboardMovesByThePerson() const;
};

}  // namespace vorla::app
