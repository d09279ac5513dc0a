/*
 * Carries the coordinator's navigation state to the sheet and the sheet's requests back. The view
 * model keeps a copy of the stream's latest value and emits stateChanged when it differs;
 * ComposedFlowStack then refreshes and tells its readers, who compute most values afresh from that
 * copy. Only the top and the kept pages are stored in the stack object, and both are brought up to
 * date in refresh. Actions never edit the stack locally: they ask the coordinator, and its next
 * state shows the result.
 */
#include "app/rootflow/composed_flow_view_model.hpp"

#include <algorithm>

#include <boost/describe/enum_from_string.hpp>
#include <boost/describe/enum_to_string.hpp>

#include "app/rootflow/composed_flow_rules.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"

namespace vorla::app {

using flowcoordinator::FlowBackResult;
using flowcoordinator::FlowDestination;
using flowcoordinator::FlowNavigationState;
using flowcoordinator::PinSetupStep;
using flowcoordinator::RootStep;

// Both lambdas hold the shared pointer, so the coordinator lives at least as long as the source or
// a copy of its functions.
ComposedFlowSource composedFlowSourceFrom(std::shared_ptr<flowcoordinator::RootCoordinator> coordinator) {
  auto navigation = coordinator->navigationState();
  return ComposedFlowSource{
      std::move(navigation),
      [coordinator](const std::string& from) { return coordinator->requestBack(from); },
      [coordinator](const std::string& from, const std::string& to) { return coordinator->requestPop(from, to); },
  };
}

// ---- The view model ----

ComposedFlowViewModel::ComposedFlowViewModel(QObject* parent)
    : ComposedFlowViewModel(composedFlowSourceFrom(di::Inject().rootCoordinator()), parent) {}

// state_ is read from the member source_, since the parameter has been moved from by then. This
// relies on source_ being declared before state_ in the class.
ComposedFlowViewModel::ComposedFlowViewModel(ComposedFlowSource source, QObject* parent)
    : ViewModel(parent), source_(std::move(source)), state_(source_.navigationState.value()) {
  // A state delivered after this object is gone finds a null pointer and is ignored.
  const QPointer<ComposedFlowViewModel> self(this);
  follow<FlowNavigationState>(source_.navigationState, [self](const FlowNavigationState& state) {
    if (self) self->assign(state);
  });
}

// end() is called in the body, while source_ and state_ still exist.
ComposedFlowViewModel::~ComposedFlowViewModel() { end(); }

void ComposedFlowViewModel::assign(const FlowNavigationState& state) {
  // A repeated value, such as the stream delivering the one already read in the constructor,
  // causes no signal.
  if (state == state_) return;
  state_ = state;
  Q_EMIT stateChanged();
}

FlowBackResult ComposedFlowViewModel::requestBack() {
  // Also keeps back() from being called on an empty vector.
  if (state_.destinations.empty()) return FlowBackResult::AT_ROOT;
  return source_.requestBack(state_.destinations.back().id);
}

FlowBackResult ComposedFlowViewModel::requestPop(const std::string& toDestinationId) {
  if (state_.destinations.empty()) return FlowBackResult::AT_ROOT;
  // The pop starts from the current top, read at the moment of the call, so callers name only
  // where to land.
  return source_.requestPop(state_.destinations.back().id, toDestinationId);
}

// ---- What the view shows ----

namespace {

template <class E>
QVariant stepName(const std::optional<E>& step) {
  // A variant holding nullptr reaches QML as null, whereas an empty QVariant would arrive as
  // undefined.
  if (!step) return QVariant::fromValue(nullptr);
  return QString::fromLatin1(boost::describe::enum_to_string(*step, ""));
}

QVariantMap destinationMap(const FlowDestination& destination) {
  return {
      {QStringLiteral("id"), QString::fromStdString(destination.id)},
      {QStringLiteral("screen"), QString::fromLatin1(boost::describe::enum_to_string(destination.screen, ""))},
      {QStringLiteral("onboardingStep"), stepName(destination.onboardingStep)},
      {QStringLiteral("settingsStep"), stepName(destination.settingsStep)},
      {QStringLiteral("loginStep"), stepName(destination.loginStep)},
  };
}

}  // namespace

void ComposedFlowStack::setNavigation(ComposedFlowViewModel* navigation) {
  if (navigation_ == navigation) return;
  // The old view model must stop driving refresh before another takes its place; the handle cuts
  // just this one connection.
  QObject::disconnect(following_);
  navigation_ = navigation;
  if (navigation) following_ = connect(navigation, &ComposedFlowViewModel::stateChanged, this, &ComposedFlowStack::refresh);
  Q_EMIT navigationChanged();
  // Runs after navigation_ is replaced, because refresh reads the stack through it.
  refresh();
}

void ComposedFlowStack::setHost(const QString& host) {
  if (host_ == host) return;
  host_ = host;
  Q_EMIT hostChanged();
  refresh();
}

void ComposedFlowStack::setPinStep(const QString& step) {
  if (pinStep_ == step) return;
  pinStep_ = step;
  Q_EMIT pinStepChanged();
  // The PIN step affects only isBackDisabled, not the stack, so no refresh is needed.
  Q_EMIT changed();
}

void ComposedFlowStack::refresh() {
  const auto all = shown();
  std::optional<FlowDestination> top = all.empty() ? std::nullopt : std::optional<FlowDestination>(all.back());
  // Whole destinations are compared, not just ids, so the same destination at another step counts
  // as a new top. The comparison has to precede the assignment to top_.
  const bool topMoved = top != top_;
  top_ = std::move(top);
  // A destination gone from the stack is shown anew should it come again.
  std::erase_if(keptPages_, [&](const auto& kept) {
    // For example, going from a, b to a alone forgets the page kept for b and keeps the one for a.
    return std::none_of(all.begin(), all.end(), [&](const FlowDestination& d) { return d.id == kept.first; });
  });
  // Emitted once top_ and keptPages_ are settled, so a handler that reads any property here sees
  // the new stack.
  Q_EMIT changed();
  if (topMoved) Q_EMIT topChanged();
}

// navigation_ also turns null when the view model is destroyed, and a default state then takes its
// place.
FlowNavigationState ComposedFlowStack::state() const { return navigation_ ? navigation_->state() : FlowNavigationState{}; }

std::optional<RootStep> ComposedFlowStack::hostStep() const {
  RootStep step{};
  // The text must match an enumerator's name. Otherwise there is no host, and shown() is empty
  // whatever the coordinator holds.
  if (!boost::describe::enum_from_string(host_.toStdString().c_str(), step)) return std::nullopt;
  return step;
}

std::vector<FlowDestination> ComposedFlowStack::shown() const {
  const auto host = hostStep();
  return host ? hostDestinations(state(), *host) : std::vector<FlowDestination>{};
}

QVariantList ComposedFlowStack::destinations() const {
  QVariantList out;
  for (const auto& destination : shown()) out.append(destinationMap(destination));
  return out;
}

QVariantMap ComposedFlowStack::top() const { return top_ ? destinationMap(*top_) : QVariantMap{}; }

QString ComposedFlowStack::topId() const { return top_ ? QString::fromStdString(top_->id) : QString(); }

QStringList ComposedFlowStack::path() const {
  QStringList out;
  const auto all = shown();
  // Starting at 1 skips the root: a, b, c gives b, c, and an empty stack or a lone root gives an
  // empty list. composedPopTarget expects paths in this same form.
  for (std::size_t i = 1; i < all.size(); ++i) out.append(QString::fromStdString(all[i].id));
  return out;
}

bool ComposedFlowStack::showsBackButton() const {
  const auto host = hostStep();
  if (!host) return false;
  const auto all = shown();
  return !all.empty() && composedBackControl(state(), *host, all.back().id).shown;
}

QString ComposedFlowStack::backIconName() const {
  const auto host = hostStep();
  // LOADING only fills the argument when host_ names no step; showsBackButton is false in that
  // case. The id passed affects only the shown flag, which is not read here.
  return QString::fromStdString(composedBackControl(state(), host.value_or(RootStep::LOADING), topId().toStdString()).iconName);
}

QString ComposedFlowStack::backTitle() const {
  const auto host = hostStep();
  return QString::fromStdString(composedBackControl(state(), host.value_or(RootStep::LOADING), topId().toStdString()).title);
}

bool ComposedFlowStack::isBackDisabled() const {
  std::optional<PinSetupStep> pin;
  PinSetupStep parsed{};
  // A name that does not parse leaves pin empty, which cannot disable back.
  if (boost::describe::enum_from_string(pinStep_.toStdString().c_str(), parsed)) pin = parsed;
  const auto host = hostStep();
  // Without a host there is no stack to examine, so only the coordinator's own block counts.
  if (!host) return state().isBackBlocked;
  return composedBackDisabled(state(), *host, pin);
}

bool ComposedFlowStack::isDismissalBlocked() const { return state().isDismissalBlocked; }

void ComposedFlowStack::confirmIfAsked(FlowBackResult result, LoginFlowViewModel* account) {
  // Every other answer shows itself through the coordinator's next navigation state.
  if (result == FlowBackResult::CONFIRM_ACCOUNT_CANCELLATION && account) account->requestDismissConfirmation();
}

void ComposedFlowStack::goBack(LoginFlowViewModel* account) {
  platform::runGuarded([&] {
    // The view model steps back from the top of whatever stack is current, regardless of host.
    // Testing shown() keeps a sheet that is being replaced from stepping back in the other sheet's
    // stack.
    if (!navigation_ || shown().empty()) return;
    confirmIfAsked(navigation_->requestBack(), account);
  });
}

int ComposedFlowStack::keptPage(const QString& destinationId) const {
  const auto kept = keptPages_.find(destinationId.toStdString());
  return kept == keptPages_.end() ? 0 : kept->second;
}

void ComposedFlowStack::keepPage(const QString& destinationId, int page) {
  const auto all = shown();
  const std::string id = destinationId.toStdString();
  // A page reported late, by a screen whose destination has already left, is dropped. Storing it
  // would bring back an entry that refresh has erased.
  if (std::none_of(all.begin(), all.end(), [&](const FlowDestination& d) { return d.id == id; })) return;
  keptPages_[id] = page;
}

void ComposedFlowStack::writePath(const QStringList& path, LoginFlowViewModel* account) {
  platform::runGuarded([&] {
    const auto host = hostStep();
    if (!navigation_ || !host) return;
    std::vector<std::string> ids;
    for (const QString& id : path) ids.push_back(id.toStdString());
    // A target exists only if the state belongs to this host, so the requestPop below starts from
    // this sheet's own top. With a, b, c shown and [b] written, c pops to b; [b, c] gives no
    // target and returns without a refresh.
    const auto target = composedPopTarget(state(), *host, ids);
    if (!target) return;
    // The refresh after this emits changed even if the coordinator refused the pop, so the view
    // reads the path again and drops the one it wrote.
    confirmIfAsked(navigation_->requestPop(*target), account);
    // The path shown is the coordinator's, whatever was written.
    refresh();
  });
}

}  // namespace vorla::app
