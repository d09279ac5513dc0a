#pragma once
// The PIN setup screen's view model and its own state. The view model mirrors the shared PIN
// setup's state and, in the settings host, hands every outcome to the settings PIN host. The
// screen's state (`PinSetupEntry`: the typed digits, the first PIN kept until the second one is
// typed, and the step of the last submission) lives as long as the screen and reacts to step
// changes, the app going to the background and the screen leaving. PINs are never logged nor
// written in any text form. Main thread.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>

#include "app/bridge/view_model.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "shared/sharedviewmodel/auth/pin_setup_shared_view_model.hpp"

namespace vorla::sharedviewmodel {
class SettingsPinHost;
}

namespace vorla::app {

enum class PinSetupHostKind { accountSetup, settings };

class PinSetupEntry {
 public:
  explicit PinSetupEntry(std::shared_ptr<sharedviewmodel::PinSetupSharedViewModel> shared)
      : shared_(std::move(shared)) {}

  const std::string& code() const { return code_; }
  void setCode(std::string code) { code_ = std::move(code); }
  bool hasFirstEntry() const { return firstEntry_.has_value(); }
  std::optional<flowcoordinator::PinSetupStep> handedOverFrom() const { return handedOverFrom_; }

  // A complete PIN typed: the digits cleared, then by the shared state's current step (not the
  // published copy): at CONFIRM the kept first PIN and this one are confirmed (without a kept
  // one the flow steps back); at CREATE the PIN is offered as the first and kept when accepted.
  void submit(const std::string& pin);
  // The digits survive only the hand-over of the user's own submission into CREATE or CONFIRM.
  void stepChanged(flowcoordinator::PinSetupStep oldStep, flowcoordinator::PinSetupStep newStep);
  // Background: the digits cleared and a kept first PIN dropped (the flow steps back).
  void scenePhaseChanged(platform::ScenePhase phase);
  void screenRemoved();

 private:
  std::shared_ptr<sharedviewmodel::PinSetupSharedViewModel> shared_;
  std::string code_;
  std::optional<std::string> firstEntry_;
  std::optional<flowcoordinator::PinSetupStep> handedOverFrom_;
};

class PinSetupViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made in C++ for the screen's host")
  // The page of the current step (AccountSetupPages).
  Q_PROPERTY(QVariantMap page READ page NOTIFY uiStateChanged)
  // The step's name; no control takes input while it is "SAVING".
  Q_PROPERTY(QString step READ step NOTIFY uiStateChanged)
  // The typed digits: never log them.
  Q_PROPERTY(QString code READ code NOTIFY codeChanged)

 public:
  // Over the process's PIN setup and settings PIN host (through the accessor object).
  explicit PinSetupViewModel(PinSetupHostKind host, QObject* parent = nullptr);
  // `settingsHost` is used by the settings host only.
  PinSetupViewModel(PinSetupHostKind host, std::shared_ptr<sharedviewmodel::PinSetupSharedViewModel> shared,
                    std::shared_ptr<sharedviewmodel::SettingsPinHost> settingsHost, QObject* parent = nullptr);
  ~PinSetupViewModel() override;

  const sharedviewmodel::PinSetupUiState& uiState() const { return uiState_; }
  PinSetupHostKind host() const { return host_; }
  const PinSetupEntry& entry() const { return entry_; }
  QVariantMap page() const;
  QString step() const;
  QString code() const { return QString::fromStdString(entry_.code()); }

  Q_INVOKABLE void editCode(const QString& code);
  Q_INVOKABLE void setAcknowledged(bool value);
  Q_INVOKABLE void continueFromIntro();
  // A complete PIN typed.
  Q_INVOKABLE void submit(const QString& pin);
  Q_INVOKABLE void savedConfirmationShown();
  Q_INVOKABLE void acknowledgeDone();
  // Environment.Active, .Inactive or .Background.
  Q_INVOKABLE void scenePhaseChanged(int phase);
  // The screen is going away: its state is dropped (without notifying its bindings) and, in
  // the settings host, the settings PIN host is told.
  Q_INVOKABLE void screenRemoved();

 Q_SIGNALS:
  void uiStateChanged();
  void codeChanged();

 private:
  void deliver(const sharedviewmodel::PinSetupUiState& state);
  // Runs `change` on the screen's state and reports a changed code.
  template <class F>
  void changeEntry(F change);

  PinSetupHostKind host_;
  std::shared_ptr<sharedviewmodel::PinSetupSharedViewModel> shared_;
  std::shared_ptr<sharedviewmodel::SettingsPinHost> settingsHost_;
  sharedviewmodel::PinSetupUiState uiState_;
  PinSetupEntry entry_;
};

}  // namespace vorla::app
