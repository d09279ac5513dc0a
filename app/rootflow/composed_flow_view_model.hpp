#pragma once
// The composed flow sheet (onboarding, sign-in, settings): `ComposedFlowViewModel` mirrors the
// root coordinator's navigation state and forwards its back and pop requests; `ComposedFlowStack`
// is what the sheet's view derives from it for its own host (the stack, the top, the back or
// close control) and the view's two actions (the control's back, a shortened path's pop), each
// of which asks the sign-in flow to confirm the cancellation when the coordinator says so.
// Main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/view_model.hpp"
#include "app/signin/login_flow_view_model.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/flowcoordinator/flow_back_result.hpp"
#include "shared/flowcoordinator/root/flow_navigation_state.hpp"

namespace vorla::flowcoordinator {
class RootCoordinator;
}

namespace vorla::app {

// What the view model follows and asks: the process's root coordinator (composedFlowSourceFrom),
// or a test's script.
struct ComposedFlowSource {
  platform::StateStream<flowcoordinator::FlowNavigationState> navigationState;
  // (the destination to step back from)
  std::function<flowcoordinator::FlowBackResult(const std::string&)> requestBack;
  // (the destination to pop from, the destination to return to)
  std::function<flowcoordinator::FlowBackResult(const std::string&, const std::string&)> requestPop;
};

ComposedFlowSource composedFlowSourceFrom(std::shared_ptr<flowcoordinator::RootCoordinator> coordinator);

class ComposedFlowViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made in C++ for the composed flow view")

 public:
  // Over the root coordinator of a new accessor object; throws the accessor's error when it
  // cannot be resolved.
  explicit ComposedFlowViewModel(QObject* parent = nullptr);
  // `state` is the stream's current value before this returns.
  explicit ComposedFlowViewModel(ComposedFlowSource source, QObject* parent = nullptr);
  ~ComposedFlowViewModel() override;

  const flowcoordinator::FlowNavigationState& state() const { return state_; }

  // From the top of every destination (whatever the host): AT_ROOT, without asking the
  // coordinator, when there is none.
  flowcoordinator::FlowBackResult requestBack();
  flowcoordinator::FlowBackResult requestPop(const std::string& toDestinationId);

 Q_SIGNALS:
  void stateChanged();

 private:
  void assign(const flowcoordinator::FlowNavigationState& state);

  ComposedFlowSource source_;
  flowcoordinator::FlowNavigationState state_;
};

class ComposedFlowStack : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Inputs.
  Q_PROPERTY(vorla::app::ComposedFlowViewModel* navigation READ navigation WRITE setNavigation NOTIFY navigationChanged)
  // The sheet's root step (a RootStep name: "ONBOARDING_FLOW", "LOGIN_FLOW", "SETTINGS_FLOW").
  Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)
  // The sign-in PIN setup's step (a PinSetupStep name), "" when unknown.
  Q_PROPERTY(QString pinStep READ pinStep WRITE setPinStep NOTIFY pinStepChanged)
  // Derived.
  // The host's destinations, bottom first: { id, screen, onboardingStep, settingsStep,
  // loginStep } (step names; null where absent).
  Q_PROPERTY(QVariantList destinations READ destinations NOTIFY changed)
  // The top destination, an empty map when there is none; its id alone. Told only when the
  // top itself changes.
  Q_PROPERTY(QVariantMap top READ top NOTIFY topChanged)
  Q_PROPERTY(QString topId READ topId NOTIFY topChanged)
  // The ids above the root.
  Q_PROPERTY(QStringList path READ path NOTIFY changed)
  Q_PROPERTY(bool showsBackButton READ showsBackButton NOTIFY changed)
  Q_PROPERTY(QString backIconName READ backIconName NOTIFY changed)
  Q_PROPERTY(QString backTitle READ backTitle NOTIFY changed)
  Q_PROPERTY(bool isBackDisabled READ isBackDisabled NOTIFY changed)
  Q_PROPERTY(bool isDismissalBlocked READ isDismissalBlocked NOTIFY changed)

 public:
  using QObject::QObject;

  ComposedFlowViewModel* navigation() const { return navigation_; }
  void setNavigation(ComposedFlowViewModel* navigation);
  QString host() const { return host_; }
  void setHost(const QString& host);
  QString pinStep() const { return pinStep_; }
  void setPinStep(const QString& step);

  QVariantList destinations() const;
  QVariantMap top() const;
  QString topId() const;
  QStringList path() const;
  bool showsBackButton() const;
  QString backIconName() const;
  QString backTitle() const;
  bool isBackDisabled() const;
  bool isDismissalBlocked() const;

  // The back control's action: nothing without destinations; otherwise the view model's back,
  // and the cancel confirmation of `account` when the coordinator asks for it.
  Q_INVOKABLE void goBack(vorla::app::LoginFlowViewModel* account);
  // A path written by a pop (ids above the root): a shorter one pops to its target, with the
  // same confirmation; the path shown stays the coordinator's.
  Q_INVOKABLE void writePath(const QStringList& path, vorla::app::LoginFlowViewModel* account);
  // What a screen made anew keeps of its last visit while its destination stays in the stack,
  // as a view beneath the top of a navigation stack keeps its own: the page the story shows
  // (the page it was left on, as Back comes back to it). 0 for a destination not kept, or one
  // that left the stack since (forgotten then).
  Q_INVOKABLE int keptPage(const QString& destinationId) const;
  Q_INVOKABLE void keepPage(const QString& destinationId, int page);

 Q_SIGNALS:
  void navigationChanged();
  void hostChanged();
  void pinStepChanged();
  void changed();
  void topChanged();

 private:
  // Tells every reader, and the top's readers when the top is another.
  void refresh();
  flowcoordinator::FlowNavigationState state() const;
  std::optional<flowcoordinator::RootStep> hostStep() const;
  std::vector<flowcoordinator::FlowDestination> shown() const;
  static void confirmIfAsked(flowcoordinator::FlowBackResult result, LoginFlowViewModel* account);

  QPointer<ComposedFlowViewModel> navigation_;
  QMetaObject::Connection following_;
  QString host_;
  QString pinStep_;
  std::optional<flowcoordinator::FlowDestination> top_;
  std::map<std::string, int> keptPages_;
};

}  // namespace vorla::app
