#pragma once
// Fixed states of the sign-in screens for their gallery (gallery/*.qml, drawn by
// scripts/render-qml): an e-mail screen over a shared view model that reaches no backend, a
// code screen in the state it is given, and a desktop whose default mail app is "Mail". Linked
// only into the gallery's render program.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

#include "app/signin/email_auth_view_model.hpp"
#include "app/signin/email_verification_view_model.hpp"
#include "platform/async/scope.hpp"

namespace vorla::app::gallery {

// The e-mail screen's view model with `email` typed; a send reaches nothing.
class SampleEmailAuth : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY viewModelChanged)
  Q_PROPERTY(vorla::app::EmailAuthViewModel* viewModel READ viewModel NOTIFY viewModelChanged)

 public:
  explicit SampleEmailAuth(QObject* parent = nullptr);
  ~SampleEmailAuth() override;
  QString email() const { return email_; }
  void setEmail(const QString& email);
  EmailAuthViewModel* viewModel() const { return viewModel_.get(); }

 Q_SIGNALS:
  void viewModelChanged();

 private:
  QString email_;
  platform::Scope scope_ = platform::Scope::create();
  std::shared_ptr<sharedviewmodel::EmailAuthSharedViewModel> shared_;
  std::unique_ptr<EmailAuthViewModel> viewModel_;
};

// The code screen's view model in a given state: the address, link or manual mode, the error
// shown (null: none) and the seconds left before a resend. Its operations do nothing.
class SampleEmailVerification : public EmailVerificationViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString sampleEmail READ sampleEmail WRITE setSampleEmail NOTIFY uiStateChanged)
  Q_PROPERTY(bool sampleManual READ sampleManual WRITE setSampleManual NOTIFY uiStateChanged)
  Q_PROPERTY(int sampleResendSeconds READ sampleResendSeconds WRITE setSampleResendSeconds NOTIFY uiStateChanged)
  Q_PROPERTY(QVariant sampleError READ sampleError WRITE setSampleError NOTIFY shownErrorChanged)

 public:
  explicit SampleEmailVerification(QObject* parent = nullptr);

  void setSampleEmail(const QString& email);
  void setSampleManual(bool manual);
  void setSampleResendSeconds(int seconds);
  void setSampleError(const QVariant& error);

  void setCode(const std::string&) override {}
  void verify() override {}
  void resend() override {}
  void toggleManualEntry() override {}
  void confirmationShown() override {}

 private:
  QString sampleEmail() const { return QString::fromStdString(uiState().email); }
  bool sampleManual() const { return uiState().showManualEntry; }
  int sampleResendSeconds() const { return uiState().resendSeconds; }
  QVariant sampleError() const;
  void change(const std::function<void(lumar::EmailOtpState&)>& edit);
};

// While one exists, the mail chooser sees a desktop with the default mail app "Mail" (and
// opens nothing).
class SampleMailDesktop : public QObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit SampleMailDesktop(QObject* parent = nullptr);
  ~SampleMailDesktop() override;
};

}  // namespace vorla::app::gallery
