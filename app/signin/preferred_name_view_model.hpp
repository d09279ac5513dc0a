#pragma once
// The preferred-name screen's view model, for the sign-up step of the login flow (which may be
// skipped) or the settings page: it binds the shared view model to its variant, mirrors its
// state (once the shared one lets the visit go, all but the name: the page is on its way out),
// and forwards typing and the buttons as single calls. Main thread.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <string>

#include "app/bridge/page_visit.hpp"
#include "app/bridge/view_model.hpp"
#include "shared/sharedviewmodel/auth/preferred_name_shared_view_model.hpp"

namespace vorla::app {

class PreferredNameViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made in C++ by the flow that places the screen")
  Q_PROPERTY(bool isSignup READ isSignup CONSTANT)
  Q_PROPERTY(QString name READ name NOTIFY uiStateChanged)
  Q_PROPERTY(bool isSaving READ isSaving NOTIFY uiStateChanged)
  // The shared view model's message, shown verbatim; null when none.
  Q_PROPERTY(QVariant errorMessage READ errorMessage NOTIFY uiStateChanged)

 public:
  // Over the process's shared view model (through the accessor object).
  explicit PreferredNameViewModel(bool isSignup, QObject* parent = nullptr);
  PreferredNameViewModel(bool isSignup, std::shared_ptr<sharedviewmodel::PreferredNameSharedViewModel> shared,
                         QObject* parent = nullptr);
  ~PreferredNameViewModel() override;

  const sharedviewmodel::PreferredNameUiState& uiState() const { return uiState_; }
  bool isSignup() const { return isSignup_; }
  // What the field shows: the shared view model's name as it is now (see VisitField).
  QString name() const;
  bool isSaving() const { return uiState_.isSaving; }
  QVariant errorMessage() const;

  // Every edit of the field.
  Q_INVOKABLE void setName(const QString& name);
  // "Continue" / "Update" (and Return).
  Q_INVOKABLE void save();
  // "Skip for now".
  Q_INVOKABLE void skip();
  // The error alert went away.
  Q_INVOKABLE void dismissError();

 Q_SIGNALS:
  void uiStateChanged();

 private:
  void deliver(const sharedviewmodel::PreferredNameUiState& state);

  bool isSignup_;
  std::shared_ptr<sharedviewmodel::PreferredNameSharedViewModel> shared_;
  sharedviewmodel::PreferredNameUiState uiState_;
  // Keeps the name once the visit is let go.
  PageVisit<sharedviewmodel::PreferredNameUiState> visit_;
  VisitField<std::string> shownName_;
};

}  // namespace vorla::app
