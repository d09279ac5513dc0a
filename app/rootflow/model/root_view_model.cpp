/*
 * Turns root states into sheet flags and holds the next sheet back until the one on screen is
 * gone. `apply` reduces a state to a target step, then either presents it at once or parks it in
 * `pendingFlowStep_` and lowers the flags; `flowPresentationDismissed` later presents the parked
 * step. The choice rests on `visibleFlowStep_`, which is set from outside: while it is unset,
 * every change swaps at once. `present` and `presentedFlowStep` walk the same table of flags,
 * steps and signals.
 */
#include "app/rootflow/model/root_view_model.hpp"

#include <QPointer>

#include <array>

#include <boost/describe/enum_from_string.hpp>
#include <boost/describe/enum_to_string.hpp>

#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"

namespace vorla::app {

using flowcoordinator::RootState;
using flowcoordinator::RootStep;

RootFlowCoordination RootFlowCoordination::of(const std::shared_ptr<flowcoordinator::RootCoordinator>& root) {
  if (!root) return {};
  // Held weakly so that the callback alone does not keep the coordinator alive; once it is gone, a
  // report is dropped.
  const std::weak_ptr<flowcoordinator::RootCoordinator> weak = root;
  return {.rootState = root->rootState(), .onFlowPresentationDismissed = [weak](RootStep step) {
            if (const auto coordinator = weak.lock()) coordinator->onFlowPresentationDismissed(step);
          }};
}

bool isFlowStep(RootStep step) { return step != RootStep::LOADING && step != RootStep::MAIN; }

QString rootStepName(std::optional<RootStep> step) {
  if (!step) return {};
  // The enumerator's own spelling is the string QML sees, so renaming an enumerator breaks QML
  // that uses the old name. A value with no described name gives "".
  return QString::fromLatin1(boost::describe::enum_to_string(*step, ""));
}

std::optional<RootStep> rootStepNamed(const QString& name) {
  if (name.isEmpty()) return std::nullopt;
  RootStep step{};
  // The match is exact, so "settings_flow" gives none. On failure `step` holds no parsed value and
  // must not be returned.
  if (!boost::describe::enum_from_string(name.toStdString().c_str(), step)) return std::nullopt;
  return step;
}

// The flags in the fields' order, each with its flow step and its notice.
struct RootViewModelFlags {
  struct FlagEntry {
    bool RootViewModel::*flag;
    RootStep step;
    void (RootViewModel::*changed)();
  };
  // Order matters: `presentedFlowStep` returns the first raised flag. A flow step without an entry
  // here could not be shown, as `present` would match nothing and lower every flag.
  static const std::array<FlagEntry, 7>& all() {
    static const std::array<FlagEntry, 7> entries{{
        {&RootViewModel::showOnboardingFlow_, RootStep::ONBOARDING_FLOW, &RootViewModel::showOnboardingFlowChanged},
        {&RootViewModel::showLoginFlow_, RootStep::LOGIN_FLOW, &RootViewModel::showLoginFlowChanged},
        {&RootViewModel::showSettingsFlow_, RootStep::SETTINGS_FLOW, &RootViewModel::showSettingsFlowChanged},
        {&RootViewModel::showLegalUpdate_, RootStep::LEGAL_UPDATE, &RootViewModel::showLegalUpdateChanged},
        {&RootViewModel::showAppUpdate_, RootStep::APP_UPDATE, &RootViewModel::showAppUpdateChanged},
        {&RootViewModel::isShowingConnectors_, RootStep::CONNECTORS_FLOW, &RootViewModel::isShowingConnectorsChanged},
        {&RootViewModel::isShowingAgents_, RootStep::AGENTS_FLOW, &RootViewModel::isShowingAgentsChanged},
    }};
    return entries;
  }
};

RootViewModel::RootViewModel(QObject* parent) : QObject(parent) {
  chatList_ = new ChatListViewModel(this);
  chat_ = new chat::ChatViewModel(this);
  feed_ = new FeedViewModel(this);
  // `root_` shares ownership for the model's lifetime, so the weak reference inside
  // `coordination_` can still be locked when a sheet closes.
  root_ = di::Inject().rootCoordinator();
  coordination_ = RootFlowCoordination::of(root_);
}

RootViewModel::RootViewModel(ChatListViewModel* chatList, chat::ChatViewModel* chat, FeedViewModel* feed,
                             RootFlowCoordination coordination, QObject* parent)
    : QObject(parent), chatList_(chatList), chat_(chat), feed_(feed), coordination_(std::move(coordination)) {
  // Parenting passes ownership: Qt deletes these children with the model, so the given objects
  // must be allocated with new.
  if (chatList_) chatList_->setParent(this);
  if (chat_) chat_->setParent(this);
  if (feed_) feed_->setParent(this);
}

RootViewModel::~RootViewModel() = default;

void RootViewModel::setFlag(bool RootViewModel::*flag, bool value, void (RootViewModel::*changed)()) {
  if (this->*flag == value) return;
  // Read before the write, because raising one flag does not lower the others. With agents up,
  // raising login moves the presented step to LOGIN_FLOW; with login up, raising agents leaves it
  // there and sends only the flag's notice.
  const auto presented = presentedFlowStep();
  this->*flag = value;
  Q_EMIT(this->*changed)();
  if (presentedFlowStep() != presented) Q_EMIT presentedFlowStepChanged();
}

void RootViewModel::setShowOnboardingFlow(bool value) {
  setFlag(&RootViewModel::showOnboardingFlow_, value, &RootViewModel::showOnboardingFlowChanged);
}
void RootViewModel::setShowLoginFlow(bool value) {
  setFlag(&RootViewModel::showLoginFlow_, value, &RootViewModel::showLoginFlowChanged);
}
void RootViewModel::setShowSettingsFlow(bool value) {
  setFlag(&RootViewModel::showSettingsFlow_, value, &RootViewModel::showSettingsFlowChanged);
}
void RootViewModel::setShowLegalUpdate(bool value) {
  setFlag(&RootViewModel::showLegalUpdate_, value, &RootViewModel::showLegalUpdateChanged);
}
void RootViewModel::setShowAppUpdate(bool value) {
  setFlag(&RootViewModel::showAppUpdate_, value, &RootViewModel::showAppUpdateChanged);
}
void RootViewModel::setShowingConnectors(bool value) {
  setFlag(&RootViewModel::isShowingConnectors_, value, &RootViewModel::isShowingConnectorsChanged);
}
void RootViewModel::setShowingAgents(bool value) {
  setFlag(&RootViewModel::isShowingAgents_, value, &RootViewModel::isShowingAgentsChanged);
}

void RootViewModel::setAwaiting(bool value) {
  if (isAwaitingFlowDismissal_ == value) return;
  isAwaitingFlowDismissal_ = value;
  Q_EMIT isAwaitingFlowDismissalChanged();
}

void RootViewModel::setLoading(bool value) {
  if (isLoading_ == value) return;
  isLoading_ = value;
  Q_EMIT isLoadingChanged();
}

std::optional<RootStep> RootViewModel::presentedFlowStep() const {
  for (const RootViewModelFlags::FlagEntry& entry : RootViewModelFlags::all()) {
    if (this->*entry.flag) return entry.step;
  }
  return std::nullopt;
}

flowcoordinator::RootStep RootViewModel::currentRootStep() const {
  return coordination_.rootState ? coordination_.rootState->value().currentStep : RootStep::LOADING;
}

SharedStateObservation RootViewModel::observe() {
  if (!coordination_.rootState) return {};
  // Becomes null when the model is destroyed, so a state delivered after that is ignored.
  const QPointer<RootViewModel> self(this);
  return sharedStateStream<RootState>(*coordination_.rootState, [self](const RootState& state) {
    if (self) self->apply(state);
  });
}

void RootViewModel::apply(const RootState& state) {
  const RootStep step = state.currentStep;
  // Done before the waiting check, so `isLoading` follows every state even while a dismissal is
  // awaited.
  setLoading(step == RootStep::LOADING);
  const std::optional<RootStep> target = isFlowStep(step) ? std::optional(step) : std::nullopt;
  if (isAwaitingFlowDismissal_) {
    // The latest state wins; nothing shows before the awaited dismissal.
    pendingFlowStep_ = target;
    return;
  }
  const std::optional<RootStep> current = presentedFlowStep();
  // A visible step that differs from the raised flag counts as not on screen: with login up and
  // LEGAL_UPDATE visible, SETTINGS_FLOW is swapped in at once.
  if (!current || target == current || current != visibleFlowStep_) {
    // Nothing up, the same flow, or a sheet requested but not on screen yet: swapped at once.
    pendingFlowStep_ = std::nullopt;
    present(target);
    return;
  }
  // Another flow's sheet is on screen: it closes first.
  pendingFlowStep_ = target;
  // The wait and the pending step are set before the flags fall, since direct listeners run inside
  // `present`. A dismissal reported from there is then taken as the awaited one, not as the
  // user's.
  setAwaiting(true);
  present(std::nullopt);
}

void RootViewModel::present(std::optional<RootStep> step) {
  const auto presented = presentedFlowStep();
  // Sized like the flag table and indexed by its length, so both must grow together.
  std::array<bool, 7> changed{};
  const auto& entries = RootViewModelFlags::all();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // An empty `step` equals no entry, which is how none clears all the flags; LOADING and MAIN
    // match no entry either.
    const bool value = step == entries[i].step;
    changed[i] = this->*entries[i].flag != value;
    this->*entries[i].flag = value;
  }
  // The notices go out once every flag holds its new value: a listener never sees two flags set.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (changed[i]) Q_EMIT(this->*entries[i].changed)();
  }
  if (presentedFlowStep() != presented) Q_EMIT presentedFlowStepChanged();
}

void RootViewModel::flowPresentationDismissed(RootStep step) {
  // Only a matching report clears the visible step; one for another sheet leaves it as it is.
  if (visibleFlowStep_ && *visibleFlowStep_ == step) visibleFlowStep_ = std::nullopt;
  if (isAwaitingFlowDismissal_) {
    // The close followed the coordinator's own change of step: the coordinator is not told.
    const std::optional<RootStep> next = pendingFlowStep_;
    pendingFlowStep_ = std::nullopt;
    setAwaiting(false);
    // Any report ends the wait, whichever step it names. If SETTINGS_FLOW was parked while login
    // closed, it shows now; if MAIN was, `next` is none and no further flag is raised.
    present(next);
    return;
  }
  // No flag is lowered here: one still up stays up until a setter or a later `present` changes it.
  if (coordination_.onFlowPresentationDismissed) coordination_.onFlowPresentationDismissed(step);
}

void RootViewModel::flowPresentationDismissed(const QString& step) {
  if (const auto named = rootStepNamed(step)) flowPresentationDismissed(*named);
}

}  // namespace vorla::app
