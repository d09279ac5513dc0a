/*
 * Carries the logic behind a flow's header, refresh button, cancel keys, sheet sizing and keyboard
 * focus, with one object that exposes it to QML. A navigation value is turned into a header row on
 * demand, and leaving a step either runs the root's action or dismisses the presenter found from
 * the item. Work that leaves the current turn (a refresh, a delayed focus, a size report) comes
 * back through the main dispatcher, guarded by shared ownership, a flag or a weak pointer, since
 * its object may be gone by then. Most of the QML-facing methods convert loosely typed values and
 * pass them to free functions.
 */
#include "app/designkit/flow_chrome.hpp"

#include <QAccessible>
#include <QQuickWindow>

#include <exception>
#include <functional>

#include "app/designkit/qml_variants.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/localized.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "lumar-ui/lumar_kit.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/key_hub.hpp"
#include "platform/qt/quick/qml_attached.hpp"
#include "platform/qt/quick/engine_items.hpp"

namespace vorla::app {

namespace {

// Anything that is no function gives an empty action, which runAction tests for before calling.
ModalFlowAction actionOf(const QJSValue& action) {
  if (!action.isCallable()) return {};
  return [action] {
    // A copy on the stack stays valid even if the script's call destroys the closure it came from.
    QJSValue callable = action;
    platform::runGuarded([&] { callable.call(); });
  };
}

// Reads a size or a map with both keys: width 800 and height 600 give 800 x 600, while a map with
// a width alone gives no size, not a height of 0.
std::optional<QSizeF> sizeOf(const QVariant& value) {
  if (isAbsent(value)) return std::nullopt;
  if (value.canConvert<QSizeF>()) return value.toSizeF();
  const QVariantMap map = value.toMap();
  if (map.contains(QStringLiteral("width")) && map.contains(QStringLiteral("height"))) {
    return QSizeF(map.value(QStringLiteral("width")).toDouble(), map.value(QStringLiteral("height")).toDouble());
  }
  return std::nullopt;
}

// Refreshes run here: the process's own supervisor scope on the Default pool, never cancelled.
const platform::Scope& refreshScope() {
  // Allocated and never deleted, so no destructor runs at exit under a refresh that is still
  // going.
  static const auto* scope =
      new platform::Scope(platform::Scope::create(platform::Job::Kind::Supervisor, platform::Dispatchers::defaultDispatcher()));
  return *scope;
}

// Empty until a test sets it; a function-local static, so it is ready whenever it is first asked
// for.
std::function<void(QObject*)>& accessibleFocusObserver() {
  static std::function<void(QObject*)> observer;
  return observer;
}

// Null means that the system clock is used.
std::shared_ptr<platform::TimerClock>& focusClockOverride() {
  static std::shared_ptr<platform::TimerClock> clock;
  return clock;
}

}  // namespace

// ---- Navigation ----

std::optional<ModalHeaderRow> modalHeaderRow(const ModalFlowNavigationCase& navigation, const QString& localizedBack) {
  // A root step shows the X and its own action, a pushed step the chevron and a dismissal, and an
  // inherited step has no row at all.
  if (const auto* root = std::get_if<ModalRootStep>(&navigation)) {
    return ModalHeaderRow{.title = root->title, .closeTitle = root->closeTitle, .icon = QStringLiteral("ic_x"),
                          .dismisses = false, .action = root->action};
  }
  if (const auto* pushed = std::get_if<PushedStep>(&navigation)) {
    // A pushed step without a title still has a row, with an empty title, so its back button
    // stays.
    return ModalHeaderRow{.title = pushed->title.value_or(QString()), .closeTitle = localizedBack,
                          .icon = QStringLiteral("ic_chevron_left"), .dismisses = true, .action = {}};
  }
  return std::nullopt;
}

// Built anew at each call, as are the accessors below, so the word for going back is looked up
// each time rather than stored in the value.
std::optional<ModalHeaderRow> ModalFlowNavigation::row() const {
  return modalHeaderRow(navigation, platform::localized("Back", QStringLiteral("Back")));
}
QString ModalFlowNavigation::headerTitle() const {
  const auto header = row();
  return header ? header->title : QString();
}
QString ModalFlowNavigation::closeTitle() const {
  const auto header = row();
  return header ? header->closeTitle : QString();
}
QString ModalFlowNavigation::icon() const {
  const auto header = row();
  return header ? header->icon : QString();
}
bool ModalFlowNavigation::dismisses() const {
  const auto header = row();
  return header && header->dismisses;
}
// True means that this is a root step, even when its action is empty: leave relies on that to keep
// a root from falling through to a dismissal.
bool ModalFlowNavigation::runAction() const {
  const auto* root = std::get_if<ModalRootStep>(&navigation);
  if (root == nullptr) return false;
  if (root->action) root->action();
  return true;
}

// ---- Refresh ----

std::shared_ptr<MacRefreshRunner> MacRefreshRunner::create() {
  // run calls shared_from_this, which needs a shared owner from the start; creating the runner
  // here provides it.
  return std::shared_ptr<MacRefreshRunner>(new MacRefreshRunner(), [](MacRefreshRunner* runner) { delete runner; });
}

MacRefreshRunner::~MacRefreshRunner() = default;

void MacRefreshRunner::run(const MacRefreshAction& action) {
  // A run asked for during another is dropped, not queued. The flag is set before the signal and
  // the launch, so a handler of the signal that calls run again is turned away too.
  if (isRefreshing_) return;
  isRefreshing_ = true;
  Q_EMIT isRefreshingChanged();
  // The task holds the runner: it outlives its views until the action returns.
  refreshScope().launch([self = shared_from_this(), action]() mutable {
    // Held back until the finish is posted: an action that throws must still end the refreshing
    // state.
    std::exception_ptr failure;
    try {
      action();
    } catch (...) {
      failure = std::current_exception();
    }
    if (auto main = platform::Dispatchers::main()) {
      // The runner is let go on the main thread, where it lives.
      main->dispatch([self = std::move(self)] { platform::runGuarded([&] { self->finish(); }); });
    }
    // Rethrown last, so the scope learns of the failure once the runner's part is done.
    if (failure) std::rethrow_exception(failure);
  });
}

// Runs on the main thread, posted by the task in run, so the flag changes and the signal is
// emitted there.
void MacRefreshRunner::finish() {
  if (!isRefreshing_) return;
  isRefreshing_ = false;
  Q_EMIT isRefreshingChanged();
}

// Does nothing for an offer without a runner, such as the empty one refreshOf returns.
void MacFlowRefresh::run() const {
  if (runner) runner->run(action);
}

// ---- Keys ----

void CancelKeys::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  Q_EMIT activeChanged();
}

// Returns true only when triggered was emitted; an inactive or hidden item, a covered page and any
// other key give false.
bool CancelKeys::handleKey(const QKeyEvent& event) {
  if (!active_ || !isVisible()) return false;
  // Under a page that covers its own (a pushed step over its screen, whose back button is drawn
  // where this one is): the keys are that page's.
  const QQuickItem* shown = this;
  while (shown != nullptr && (shown->width() <= 0 || shown->height() <= 0)) shown = shown->parentItem();
  // An item without an area cannot itself be judged covered, so its nearest ancestor with one
  // stands in: a 0 x 0 item in a 32 x 32 button is tested as that button. With no such ancestor
  // the test is skipped.
  if (shown != nullptr && platform::FocusChain::isCovered(shown)) return false;
  const std::uint32_t flags = platform::keyFlags(event.modifiers());
  if (!isCancelKey(event.key(), flags)) return false;
  Q_EMIT triggered(event.key(), static_cast<int>(flags));
  return true;
}

// ---- Sheet size ----

MacSheetParentSizeReader::MacSheetParentSizeReader(QQuickItem* parent) : QQuickItem(parent) {
  // The item only measures: it must not take clicks, hovering or a tab stop from the sheet's
  // contents.
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
  setActiveFocusOnTab(false);
}

MacSheetParentSizeReader::~MacSheetParentSizeReader() {
  *alive_ = false;
  // Drops the connections and, given null, returns before posting another report. The flag is
  // lowered first for a report that is already queued.
  watch(nullptr);
}

// An 800 x 600 window with a visible menu bar 24 high gives 800 x 576. A window without that
// property yields a null item, and its full height counts.
std::optional<QSizeF> MacSheetParentSizeReader::parentSizeOf(const QQuickWindow* window) {
  if (window == nullptr) return std::nullopt;
  double height = window->height();
  // An in-window menu bar (an application window's) takes its height off the content.
  if (auto* menuBar = window->property("menuBar").value<QQuickItem*>(); menuBar != nullptr && menuBar->isVisible()) {
    height -= menuBar->height();
  }
  return QSizeF(window->width(), height);
}

// Silent outside a window or a key layer, so the checks are made at each report and not when the
// window is first watched.
void MacSheetParentSizeReader::reportParentSize() {
  QQuickWindow* shown = window();
  if (shown == nullptr || platform::keyLayerOf(this) == nullptr) return;
  if (const auto size = parentSizeOf(shown)) Q_EMIT change(*size);
}

// The old window's connections go first; otherwise an item moved to another window would go on
// reporting for the one it left.
void MacSheetParentSizeReader::watch(QQuickWindow* window) {
  for (const auto& connection : connections_) disconnect(connection);
  connections_.clear();
  watched_ = window;
  if (window == nullptr) return;
  connections_.push_back(connect(window, &QWindow::widthChanged, this, [this] { reportParentSize(); }));
  connections_.push_back(connect(window, &QWindow::heightChanged, this, [this] { reportParentSize(); }));
  // The signal comes on losing activation as well as gaining it; only the gain reports.
  connections_.push_back(connect(window, &QWindow::activeChanged, this, [this] {
    if (watched_ && watched_->isActive()) reportParentSize();
  }));
  // The first report comes a main turn later, once the move has finished.
  if (auto main = platform::Dispatchers::main()) {
    // The flag falls at the start of this class's destructor, while the pointer is cleared later,
    // in QObject's own. Both are checked before the call.
    main->dispatch([alive = alive_, self = QPointer<MacSheetParentSizeReader>(this)] {
      if (*alive && self) platform::runGuarded([&] { self->reportParentSize(); });
    });
  }
}

// Leaving a scene passes a null window, which makes watch drop its connections.
void MacSheetParentSizeReader::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemSceneChange) watch(value.window);
}

// ---- Delayed focus ----

void FocusDelay::cancel() {
  // The timer may have fired already with its turn still queued on the main thread. Cancelling the
  // timer cannot reach that turn, so the flag stops it. A second cancel does nothing.
  if (*cancelled_) return;
  *cancelled_ = true;
  clock_->cancelTimer(timer_);
}

// Runs focus on the main thread kFocusDelay after the clock's present time, unless the returned
// handle is cancelled first.
std::unique_ptr<FocusDelay> focusAfterDelay(std::function<void()> focus, std::shared_ptr<platform::TimerClock> clock,
                                            std::shared_ptr<platform::MainDispatcher> main) {
  auto cancelled = std::make_shared<bool>(false);
  // The timer only posts; the flag is read and written on the main thread alone.
  const std::uint64_t timer =
      clock->schedule(clock->now() + kFocusDelay, [cancelled, focus = std::move(focus), main = std::move(main)] {
        // Without a main dispatcher the focus is not given at all, rather than given from the
        // timer's thread.
        if (!main) return;
        main->dispatch([cancelled, focus] {
          // Read when the turn runs, not when it is posted, so a cancel between the two still
          // counts.
          if (*cancelled) return;
          platform::runGuarded(focus);
        });
      });
  // The handle keeps the clock, which cancel needs to withdraw the timer.
  return std::make_unique<FocusDelay>(std::move(clock), timer, std::move(cancelled));
}

// The delayed focus reads the target as it fires, so a change before then is followed. The
// first-focus mark is set only in componentComplete, for the target of that moment.
void FocusAfterDelay::setTarget(QQuickItem* target) {
  if (target_ == target) return;
  target_ = target;
  Q_EMIT targetChanged();
}

// Read in componentComplete alone: it has to be set before the component completes, and timers
// already scheduled keep their clock.
void FocusAfterDelay::setClockForTesting(std::shared_ptr<platform::TimerClock> clock) { focusClockOverride() = std::move(clock); }

void FocusAfterDelay::componentComplete() {
  // Until then, and should the keyboard rest on no control before, the target is where a sheet
  // that holds it gives the keyboard first.
  if (target_) {
    if (auto* attached = platform::qmlAttachedTo<platform::FocusChain, platform::FocusChainAttached>(target_, true))
      attached->setTakesFirstFocus(true);
  }
  auto clock = focusClockOverride() ? focusClockOverride() : platform::systemTimerClock();
  pending_ = focusAfterDelay(
      [self = QPointer<FocusAfterDelay>(this)] {
        // The component or its target may have been destroyed during the delay.
        if (!self || !self->target_) return;
        // Already there (a sheet gave it the keyboard first): left as it is. Taken again, the
        // keyboard would pass over the target's own items and back, and a reader hear it twice.
        QQuickItem* const target = self->target_.data();
        QQuickWindow* const window = target->window();
        QQuickItem* const focus = platform::keyboardItem(window);
        if (focus != nullptr && (focus == target || target->isAncestorOf(focus))) return;
        target->forceActiveFocus();
      },
      std::move(clock), platform::Dispatchers::main());
}

// ---- QML ----

FlowChrome::FlowChrome(QObject* parent) : QObject(parent) { registerFlowChromeKeys(); }

// An action that is no function still makes a root step: its header shows, and leaving it does
// nothing.
ModalFlowNavigation FlowChrome::modalRoot(const QString& title, const QString& closeTitle, const QJSValue& action) const {
  return ModalFlowNavigation{ModalRootStep{.title = title, .closeTitle = closeTitle, .action = actionOf(action)}};
}

// Null and undefined mean no title; other values are turned into text, so 5 becomes "5".
ModalFlowNavigation FlowChrome::pushed(const QJSValue& title) const {
  if (title.isNull() || title.isUndefined()) return ModalFlowNavigation{PushedStep{}};
  return ModalFlowNavigation{PushedStep{.title = title.toString()}};
}

ModalFlowNavigation FlowChrome::inherited() const { return ModalFlowNavigation{InheritedStep{}}; }

// A new runner at each call. The reference shares it, so copies made by QML see one refreshing
// state.
MacRefreshRunnerRef FlowChrome::newRunner() const { return MacRefreshRunnerRef{MacRefreshRunner::create()}; }

MacFlowRefresh FlowChrome::flowRefresh(const QString& help, bool isDisabled, const MacRefreshRunnerRef& runner,
                                       const QVariant& action) const {
  MacFlowRefresh offer;
  offer.help = help;
  offer.isDisabled = isDisabled;
  offer.runner = runner.runner;
  // Compared by exact type, with no conversion: for any other value the offer keeps its default
  // action.
  if (action.metaType() == QMetaType::fromType<MacRefreshAction>()) offer.action = action.value<MacRefreshAction>();
  return offer;
}

// An offer without a runner counts as none, since running it would do nothing.
bool FlowChrome::hasRefresh(const QVariant& value) const {
  return value.metaType() == QMetaType::fromType<MacFlowRefresh>() && value.value<MacFlowRefresh>().runner != nullptr;
}

MacFlowRefresh FlowChrome::refreshOf(const QVariant& value) const {
  return hasRefresh(value) ? value.value<MacFlowRefresh>() : MacFlowRefresh{};
}

// The order matters: a root runs its action and stops there, a pushed step is dismissed, and an
// inherited one does nothing.
void FlowChrome::leave(const ModalFlowNavigation& navigation, QQuickItem* from) const {
  if (navigation.runAction() || !navigation.isPushed() || from == nullptr) return;
  // Resolved from the given item, so where that item sits decides which presenter is dismissed.
  // The method is called by name, so no presenter type is needed here.
  const QVariant presenter = platform::EnvironmentValues::resolve(from, lumar::ui::dismissEnvironmentKey());
  if (auto* object = presenter.value<QObject*>(); object != nullptr) {
    QMetaObject::invokeMethod(object, "dismiss");
  }
}

// The namespace is spelled out because this method hides the free function of the same name. The
// key and flags count only for a key press.
bool FlowChrome::backButtonCallsBack(const QString& iconName, bool isKey, int key, int flags) const {
  return vorla::app::backButtonCallsBack(iconName, isKey ? BackTrigger::keyPress(key, static_cast<std::uint32_t>(flags))
                                                         : BackTrigger::click());
}

bool FlowChrome::backButtonOffersBack(const QString& iconName, bool isEnabled) const {
  return vorla::app::backButtonOffersBack(iconName, isEnabled);
}

double FlowChrome::controlGlassRadius(double width, double height) const {
  return vorla::app::controlGlassRadius(QSizeF(width, height));
}

// An absent value is passed on as no value, so the calculation can tell it from a height of 0.
double FlowChrome::fittedSheetHeight(const QVariant& window, const QVariant& formHeight) const {
  return vorla::app::fittedSheetHeight(sizeOf(window), isAbsent(formHeight) ? std::nullopt : std::optional(formHeight.toDouble()));
}

QSizeF FlowChrome::flowSheetSize(double width, double height, double minWidth, const QVariant& window) const {
  return vorla::app::flowSheetSize(width, height, minWidth, sizeOf(window));
}

bool FlowChrome::scrollsActions(bool scrollActions, const QVariant& entry, bool keepsActionsAtFoot) const {
  std::optional<HeroFlowEntry> kind;
  if (!isAbsent(entry)) {
    bool ok = false;
    const int value = entry.toInt(&ok);
    // Only the two known kinds are cast; another number, or a value that is no number, counts as
    // no entry, never as an enumerator that does not exist.
    if (ok && (value == Field || value == Digits)) kind = static_cast<HeroFlowEntry>(value);
  }
  return heroScrollsActions(scrollActions, kind, keepsActionsAtFoot);
}

double FlowChrome::digitsMaxWidth(double scale) const { return heroDigitsMaxWidth(scale); }

lumar::ui::LumarTheme FlowChrome::heroTheme(const lumar::ui::LumarTheme& outer, double iconBoxSize, double iconSize,
                                            const QColor& iconTint, const QFont& headlineFont, const QFont& descriptionFont,
                                            int descriptionTone, double maxContentWidth) const {
  // Any tone other than Error is taken as secondary.
  return heroFlowTheme(outer, HeroThemeInputs{.iconBoxSize = iconBoxSize,
                                              .iconSize = iconSize,
                                              .iconTint = iconTint,
                                              .headlineFont = headlineFont,
                                              .descriptionFont = descriptionFont,
                                              .descriptionTone = descriptionTone == Error ? HeroFlowDescriptionTone::error
                                                                                          : HeroFlowDescriptionTone::secondary,
                                              .maxContentWidth = maxContentWidth});
}

// An absent type, or one the mapping gives no kind for, ends as None.
int FlowChrome::kitContentType(const QVariant& textContentType) const {
  const auto kind = vorla::app::kitContentType(isAbsent(textContentType) ? std::nullopt
                                                                         : std::optional(textContentType.toString()));
  return kind ? static_cast<int>(*kind) : lumar::ui::qml_content_type::None;
}

lumar::ui::LumarTheme FlowChrome::textInputTheme(const lumar::ui::LumarTheme& theme, double scale) const {
  return vorla::app::textInputTheme(theme, scale);
}

void FlowChrome::focusTitleWhenAsked(QQuickItem* title) const {
  auto main = platform::Dispatchers::main();
  if (title == nullptr || !main) return;
  // A turn later, because the title may not yet be in its window, nor within the page that asks
  // for this; the weak pointer covers one destroyed meanwhile.
  main->dispatch([target = QPointer<QQuickItem>(title)] {
    if (!target || target->window() == nullptr) return;
    if (!platform::EnvironmentValues::resolve(target.data(), macFocusesHeaderTitleKey()).toBool()) return;
    platform::runGuarded([&] {
      // Only assistive technologies are told of a focus. The keyboard stays where it is, as a
      // title is no place to type.
      QAccessibleEvent event(target.data(), QAccessible::Focus);
      QAccessible::updateAccessibility(&event);
      if (accessibleFocusObserver()) accessibleFocusObserver()(target.data());
    });
  });
}

void FlowChrome::setAccessibleFocusObserverForTesting(std::function<void(QObject*)> observer) {
  accessibleFocusObserver() = std::move(observer);
}

// The root is tested by itself because findChild looks only below it. That search follows object
// ownership, which can differ from the visual tree.
QQuickItem* FlowChrome::findItem(QQuickItem* root, const QString& objectName) const {
  if (root == nullptr) return nullptr;
  if (root->objectName() == objectName) return root;
  return root->findChild<QQuickItem*>(objectName);
}

namespace {

// The first stop of `window`'s loop with an item from it up that `isPart` takes, given the
// keyboard; false when there is none.
bool focusFirstStopWhere(QQuickWindow* window, const std::function<bool(const QQuickItem*)>& isPart) {
  if (window == nullptr) return false;
  for (QQuickItem* stop : platform::FocusChain::stops(window)) {
    // Climbs from the stop, so a field inside a page matches when the page is what isPart takes.
    // The climb goes on to the window's root, past any part the caller has in mind.
    for (const QQuickItem* at = stop; at != nullptr; at = at->parentItem()) {
      if (!isPart(at)) continue;
      stop->forceActiveFocus(Qt::OtherFocusReason);
      // The first match settles it: if it refuses the keyboard the answer is false, and later
      // stops are not tried.
      return stop->hasActiveFocus();
    }
  }
  return false;
}

}  // namespace

// The climb starts at the stop itself, so a part that is a stop can take the keyboard too.
bool FlowChrome::focusFirstStopIn(QQuickItem* part) const {
  if (part == nullptr) return false;
  return focusFirstStopWhere(part->window(), [part](const QQuickItem* at) { return at == part; });
}

bool FlowChrome::focusFirstStopInNamed(QQuickItem* within, const QString& name) const {
  if (within == nullptr || name.isEmpty()) return false;
  return focusFirstStopWhere(within->window(), [within, &name](const QQuickItem* at) {
    // The climb also passes ancestors of `within`, where an item of the same name would otherwise
    // match.
    return at->objectName() == name && (at == within || within->isAncestorOf(at));
  });
}

// Moves the keyboard one stop on or back, but only inside the part. From its last stop forward,
// the next one lies outside, so the answer is false and the keyboard does not move.
bool FlowChrome::focusNeighbourStopIn(QQuickItem* part, bool forward, QQuickItem* except) const {
  if (part == nullptr || part->window() == nullptr) return false;
  // The exception covers its descendants as well. A neighbour in it ends the move; the search does
  // not step over it to a later stop.
  const auto inPart = [part, except](const QQuickItem* item) {
    return item != nullptr && (item == part || part->isAncestorOf(item)) &&
           (except == nullptr || (item != except && !except->isAncestorOf(item)));
  };
  QQuickItem* focus = platform::keyboardItem(part->window());
  if (!inPart(focus)) return false;
  QQuickItem* next = platform::FocusChain::nextStop(part->window(), focus, forward);
  if (!inPart(next)) return false;
  platform::FocusChain::give(next, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return next->hasActiveFocus();
}

// Gives the innermost name with one of the prefixes between the keyboard and the part: with the
// prefix "field", a keyboard in an unnamed item within "fieldCode" gives "fieldCode". The part's
// own name is not tested.
QString FlowChrome::keyboardHolderIn(QQuickItem* part, const QStringList& prefixes) const {
  if (part == nullptr || part->window() == nullptr) return {};
  QString holder;
  for (const QQuickItem* at = platform::keyboardItem(part->window()); at != nullptr; at = at->parentItem()) {
    if (at == part) return holder;
    // A name found does not end the climb: it counts only once the part is reached, which proves
    // the keyboard lies in it.
    if (!holder.isEmpty()) continue;
    for (const QString& prefix : prefixes) {
      if (at->objectName().startsWith(prefix)) holder = at->objectName();
    }
  }
  return {};
}

// True for the part itself or anything below it.
bool FlowChrome::holdsKeyboard(QQuickItem* part) const {
  if (part == nullptr || part->window() == nullptr) return false;
  const QQuickItem* focus = platform::keyboardItem(part->window());
  return focus != nullptr && (focus == part || part->isAncestorOf(focus));
}

// A double because script numbers are doubles; whole counts stay exact up to 2 to the power 53.
double FlowChrome::keyboardMovesByThePerson() const {
  return static_cast<double>(platform::FocusLanding::install().movesByThePerson());
}

}  // namespace vorla::app
