#pragma once
// The join-a-family flow as the screens see it: the join invitation shared view model's state
// mirrored on the main thread (seeded with its current value, then every delivered state, one
// uiStateChanged each), the flag that the onboarding flow covers the window, the sheet's
// presentation binding over whether the join flow asks for its sheet (`presentsFlow`), and the
// shared view model's join actions, one call each. The main-window presenter makes the one
// instance. Main thread.
//
// A process without the shared join view model (a window or presenter test without the shared
// core) gets one that stays hidden and calls nothing.
//
// QML (import Vorla.Settings): joinInvitation.uiState, joinInvitation.presentationBinding(covered)
// .value, .set(false); joinInvitation.isCovered; join(), notNow(), close(), setAcknowledged(v).

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/bridge/view_model.hpp"
#include "app/settings/flow_presentation_binding.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/sharedviewmodel/family/join_invitation_shared_view_model.hpp"

namespace vorla::app {

// The join state as QML reads it: {kind ("hidden", "held", "checking", "preview", "waiting",
// "joined", "unavailable" or "alreadyMember"), presentsFlow} and the kind's fields: a preview's
// inviterName (or null), endsFamily, error (a reason name or null), joining, acknowledged; a
// waiting join's inviterName, checking, hosted; a joined one's inviterName; an unavailable
// one's reason. Reason names: "invalidLink", "unavailable", "alreadyInFamily",
// "accountUnverified", "noLongerAvailable", "familyNotEnded", "familyEndedNotJoined".
QVariantMap joinStateForQml(const sharedviewmodel::JoinUiState& state);
QString joinUnavailableName(sharedviewmodel::JoinUnavailable reason);

// What the view model calls: the shared view model's actions over its state stream.
struct JoinInvitationCalls {
  // None: nothing to mirror (the state stays hidden).
  std::optional<platform::StateStream<sharedviewmodel::JoinUiState>> states;
  std::function<void()> join;
  std::function<void()> notNow;
  std::function<void()> close;
  std::function<void(bool)> setAcknowledged;

  static JoinInvitationCalls over(std::shared_ptr<sharedviewmodel::JoinInvitationSharedViewModel> shared);
};

class JoinInvitationViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made once by the main-window presenter")
  // See joinStateForQml.
  Q_PROPERTY(QVariantMap uiState READ uiStateForQml NOTIFY uiStateChanged)
  Q_PROPERTY(bool presentsFlow READ presentsFlow NOTIFY uiStateChanged)
  Q_PROPERTY(bool isCovered READ isCovered WRITE setCovered)

 public:
  // Over the process's shared view model (through the accessor object), when there is one.
  explicit JoinInvitationViewModel(QObject* parent = nullptr);
  explicit JoinInvitationViewModel(JoinInvitationCalls calls, QObject* parent = nullptr);
  ~JoinInvitationViewModel() override;

  const sharedviewmodel::JoinUiState& uiState() const { return uiState_; }
  QVariantMap uiStateForQml() const { return joinStateForQml(uiState_); }
  const std::shared_ptr<sharedviewmodel::JoinInvitationSharedViewModel>& shared() const { return shared_; }

  // Whether the join flow asks for its sheet (checking, a preview, unavailable, already a member).
  bool presentsFlow() const { return sharedviewmodel::presentsFlow(uiState_); }
  // True while the onboarding flow covers the window; a plain flag, written through
  // presentationBinding.
  bool isCovered() const { return isCovered_; }
  void setCovered(bool covered) { isCovered_ = covered; }

  // Stores `covered` into isCovered, then gives the sheet's binding. Reading: false when
  // `covered` was true, otherwise presentsFlow. Writing false, while not covered now and the flow
  // asks for its sheet, closes the join flow; writing true does nothing.
  Q_INVOKABLE vorla::app::FlowPresentationBinding presentationBinding(bool covered);

  // The join screens' actions, one call each of the shared view model.
  Q_INVOKABLE void join();
  Q_INVOKABLE void notNow();
  Q_INVOKABLE void close();
  Q_INVOKABLE void setAcknowledged(bool value);

 Q_SIGNALS:
  void uiStateChanged();

 private:
  JoinInvitationViewModel(std::shared_ptr<sharedviewmodel::JoinInvitationSharedViewModel> shared, QObject* parent);

  std::shared_ptr<sharedviewmodel::JoinInvitationSharedViewModel> shared_;
  JoinInvitationCalls calls_;
  sharedviewmodel::JoinUiState uiState_ = sharedviewmodel::join_state::Hidden{};
  bool isCovered_ = false;
};

}  // namespace vorla::app
