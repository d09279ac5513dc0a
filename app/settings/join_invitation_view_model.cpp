/*
 * Turns the shared join state into a map for QML and forwards the screen's actions to the shared
 * view model. State flows one way: the stream's current value seeds uiState_, and each later
 * delivery replaces it and emits uiStateChanged. Actions go the other way through the functions in
 * calls_ and never touch uiState_ themselves, so their effect shows only once the stream delivers
 * it. Without a shared view model both the stream and the functions are unset, and the object
 * keeps its initial state.
 */
#include "app/settings/join_invitation_view_model.hpp"

#include <QPointer>

#include <utility>
#include <variant>

#include "app/settings/qml_null.hpp"
#include "platform/core/errors.hpp"
#include "platform/di/container.hpp"

namespace vorla::app {

using sharedviewmodel::JoinInvitationSharedViewModel;
using sharedviewmodel::JoinUiState;
using sharedviewmodel::JoinUnavailable;
namespace js = sharedviewmodel::join_state;

namespace {

// An empty text stays an empty string and only a missing one becomes none(), so QML can tell them
// apart.
QVariant optionalText(const std::optional<std::string>& text) {
  if (!text) return none();
  return QString::fromStdString(*text);
}

// The process's shared join view model, or none where the process has no container or the
// container binds none (a window test without the shared core). A failing factory still fails.
std::shared_ptr<JoinInvitationSharedViewModel> processJoin() {
  platform::Container* container = nullptr;
  try {
    container = &platform::Container::global();
  } catch (const platform::IllegalStateError&) {
    return nullptr;
  }
  // Stands outside the try so that an IllegalStateError thrown by a factory is not taken for a
  // missing container.
  return container->getOrNull<JoinInvitationSharedViewModel>();
}

}  // namespace

QString joinUnavailableName(JoinUnavailable reason) {
  switch (reason) {
    case JoinUnavailable::INVALID_LINK:
      return QStringLiteral("invalidLink");
    case JoinUnavailable::UNAVAILABLE:
      return QStringLiteral("unavailable");
    case JoinUnavailable::ALREADY_IN_FAMILY:
      return QStringLiteral("alreadyInFamily");
    case JoinUnavailable::ACCOUNT_UNVERIFIED:
      return QStringLiteral("accountUnverified");
    case JoinUnavailable::NO_LONGER_AVAILABLE:
      return QStringLiteral("noLongerAvailable");
    case JoinUnavailable::FAMILY_NOT_ENDED:
      return QStringLiteral("familyNotEnded");
    // Leaves the switch for the return below it, which gives the function a result on every path
    // without a default case.
    case JoinUnavailable::FAMILY_ENDED_NOT_JOINED:
      break;
  }
  return QStringLiteral("familyEndedNotJoined");
}

// Only presentsFlow and kind are in every map. The other keys exist for their own kinds, so QML
// has to look at kind first: a joined state has inviterName but no error, which then reads as
// undefined, not null.
QVariantMap joinStateForQml(const JoinUiState& state) {
  QVariantMap map{{"presentsFlow", sharedviewmodel::presentsFlow(state)}};
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, js::Hidden>) {
          map["kind"] = QStringLiteral("hidden");
        } else if constexpr (std::is_same_v<S, js::Held>) {
          map["kind"] = QStringLiteral("held");
        } else if constexpr (std::is_same_v<S, js::Checking>) {
          map["kind"] = QStringLiteral("checking");
        } else if constexpr (std::is_same_v<S, js::Preview>) {
          map["kind"] = QStringLiteral("preview");
          map["inviterName"] = optionalText(s.inviterName);
          map["endsFamily"] = s.endsFamily;
          map["error"] = s.error ? QVariant(joinUnavailableName(*s.error)) : none();
          map["joining"] = s.joining;
          map["acknowledged"] = s.acknowledged;
        } else if constexpr (std::is_same_v<S, js::Waiting>) {
          map["kind"] = QStringLiteral("waiting");
          map["inviterName"] = optionalText(s.inviterName);
          map["checking"] = s.checking;
          map["hosted"] = s.hosted;
        } else if constexpr (std::is_same_v<S, js::Joined>) {
          map["kind"] = QStringLiteral("joined");
          map["inviterName"] = optionalText(s.inviterName);
        } else if constexpr (std::is_same_v<S, js::Unavailable>) {
          map["kind"] = QStringLiteral("unavailable");
          map["reason"] = joinUnavailableName(s.reason);
        } else {
          // A state added to the variant without a branch here stops the build instead of reaching
          // QML as "alreadyMember".
          static_assert(std::is_same_v<S, js::AlreadyMember>);
          map["kind"] = QStringLiteral("alreadyMember");
        }
      },
      state);
  return map;
}

// shared must not be null, as it is read at once. Each function holds its own reference, so the
// shared view model lives at least as long as these calls.
JoinInvitationCalls JoinInvitationCalls::over(std::shared_ptr<JoinInvitationSharedViewModel> shared) {
  JoinInvitationCalls calls{.states = shared->uiState()};
  calls.join = [shared] { shared->join(); };
  calls.notNow = [shared] { shared->notNow(); };
  calls.close = [shared] { shared->close(); };
  calls.setAcknowledged = [shared](bool value) { shared->setAcknowledged(value); };
  return calls;
}

JoinInvitationViewModel::JoinInvitationViewModel(QObject* parent) : JoinInvitationViewModel(processJoin(), parent) {}

JoinInvitationViewModel::JoinInvitationViewModel(std::shared_ptr<JoinInvitationSharedViewModel> shared, QObject* parent)
    : JoinInvitationViewModel(shared ? JoinInvitationCalls::over(shared) : JoinInvitationCalls{}, parent) {
  // Runs after the delegated constructor, so shared_ is still null while the state is seeded and
  // followed.
  shared_ = std::move(shared);
}

JoinInvitationViewModel::JoinInvitationViewModel(JoinInvitationCalls calls, QObject* parent)
    : ViewModel(parent), calls_(std::move(calls)) {
  if (!calls_.states) return;
  // Seeded before following, so the first read is right without waiting for a delivery.
  uiState_ = calls_.states->value();
  // Held weakly: a delivery after the view model went assigns nothing.
  follow<JoinUiState>(*calls_.states, [self = QPointer<JoinInvitationViewModel>(this)](const JoinUiState& state) {
    if (!self) return;
    self->uiState_ = state;
    Q_EMIT self->uiStateChanged();
  });
}

// Called here because uiState_ and calls_ are already destroyed when the base destructor runs.
JoinInvitationViewModel::~JoinInvitationViewModel() { end(); }

FlowPresentationBinding JoinInvitationViewModel::presentationBinding(bool covered) {
  // Reading uses the covered value of its own call, while writing checks the latest one. If a
  // sheet goes down because presentationBinding(true) was asked for, the false written through an
  // older binding finds isCovered_ true and leaves the flow open.
  isCovered_ = covered;
  const QPointer<JoinInvitationViewModel> self(this);
  return {[self, covered] { return self && !covered && self->presentsFlow(); },
          [self](bool value) {
            // The last check keeps a sheet that goes away after its flow has ended from closing it
            // a second time.
            if (value || !self || self->isCovered_ || !self->presentsFlow()) return;
            self->close();
          }};
}

void JoinInvitationViewModel::join() {
  // The function is unset without a shared view model, and calling it then would throw; the
  // actions below check for the same reason.
  if (calls_.join) fromQml(calls_.join);
}

void JoinInvitationViewModel::notNow() {
  if (calls_.notNow) fromQml(calls_.notNow);
}

void JoinInvitationViewModel::close() {
  if (calls_.close) fromQml(calls_.close);
}

void JoinInvitationViewModel::setAcknowledged(bool value) {
  if (calls_.setAcknowledged) fromQml([&] { calls_.setAcknowledged(value); });
}

}  // namespace vorla::app
