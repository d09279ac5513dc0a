#pragma once
// The onboarding family step's view model: the shared family step view model's state mirrored
// on the main thread (seeded with its current value, then every delivered state assigned, held
// weakly, one uiStateChanged each) and each of the screen's actions forwarded as one call of
// the shared view model. What the screen shows for the mirrored state is familyStepScreenForQml.
// Main thread.
//
// QML (import Vorla.Family): the family step keeps one as its own state object:
//   readonly property FamilyStepViewModel viewModel: FamilyStepViewModel {}
//   viewModel.screen.headline; viewModel.perform("createFamily"); viewModel.pasteInviteUrl(text)

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/bridge/view_model.hpp"
#include "shared/sharedviewmodel/family/family_step_shared_view_model.hpp"

namespace vorla::app {

class FamilyStepViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  // See familyStepScreenForQml.
  Q_PROPERTY(QVariantMap screen READ screen NOTIFY uiStateChanged)
  // The invitation sheet is open.
  Q_PROPERTY(bool inviting READ inviting NOTIFY uiStateChanged)

 public:
  // Over the process's shared view model (through the accessor object).
  explicit FamilyStepViewModel(QObject* parent = nullptr);
  explicit FamilyStepViewModel(std::shared_ptr<sharedviewmodel::FamilyStepSharedViewModel> shared,
                               QObject* parent = nullptr);
  ~FamilyStepViewModel() override;

  const sharedviewmodel::FamilyStepUiState& uiState() const { return uiState_; }
  QVariantMap screen() const;
  bool inviting() const { return uiState_.inviting; }
  const std::shared_ptr<sharedviewmodel::FamilyStepSharedViewModel>& shared() const { return shared_; }

  // The shared view model's calls, one each.
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void createFamily();
  Q_INVOKABLE void joinInvite();
  Q_INVOKABLE void pasteInviteUrl(const QString& url);
  Q_INVOKABLE void keepFamily();
  Q_INVOKABLE void setAcknowledged(bool value);
  Q_INVOKABLE void continueOnboarding();
  Q_INVOKABLE void checkJoinAgain();
  Q_INVOKABLE void retrySetup();
  Q_INVOKABLE void startInvite();
  Q_INVOKABLE void closeInvite();
  // An action's handler by its name (familyStepActions); any other name does nothing.
  Q_INVOKABLE void perform(const QString& handler);

 Q_SIGNALS:
  void uiStateChanged();

 private:
  std::shared_ptr<sharedviewmodel::FamilyStepSharedViewModel> shared_;
  sharedviewmodel::FamilyStepUiState uiState_;
};

// QML's face of the rules (import Vorla.Family): FamilyStep.screen({phase: "INVITED", ...}) is
// the screen for a state written in QML (familyStepStateFromQml), as the gallery shows it.
class FamilyStep : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE QVariantMap screen(const QVariantMap& state) const;
};

// The desktop's clipboard as the paste button reads it (import Vorla.Family): Pasteboard.text()
// is its plain text, empty when it holds none.
class Pasteboard : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE QString text() const;
};

}  // namespace vorla::app
