#pragma once
// What the terms screen (LegalAcknowledgmentView.qml) does beyond its two ticks: the legal
// documents' addresses, parsed before anything is opened, and Continue, one call of the
// onboarding coordinator, made only with both ticks.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <string>

namespace vorla::flowcoordinator {
class OnboardingFlowCoordinator;
}

namespace vorla::app {

// `text` when it parses as a web address (http or https with a host), else empty.
QString legalDocumentAddress(const std::string& text);

// Opens `constant` with the open-URL action that `from` sees (the environment's), when it parses
// as a web address; nothing otherwise. Whether it opened: an address the action did not open is
// told with openUrlIn's toast.
bool openLegalDocument(QObject* from, const std::string& constant);

class LegalAcknowledgment : public QObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  // Continue's target: the onboarding coordinator's `onLegalAcknowledged`.
  using Acknowledge = std::function<void()>;

  // Over the process's onboarding coordinator (through the accessor object), found at the first
  // Continue.
  explicit LegalAcknowledgment(QObject* parent = nullptr);
  LegalAcknowledgment(Acknowledge acknowledge, QObject* parent = nullptr);

  // The address to open for the privacy policy and the terms of service, read each time;
  // empty when the constant does not parse.
  Q_INVOKABLE QString privacyPolicyAddress() const;
  Q_INVOKABLE QString termsAddress() const;
  // Open the privacy policy or the terms of service with the action `from` sees.
  Q_INVOKABLE void openPrivacyPolicy(QObject* from) const;
  Q_INVOKABLE void openTerms(QObject* from) const;
  // Calls the coordinator once when both are ticked; nothing otherwise. Nothing escapes to QML.
  Q_INVOKABLE void continueWith(bool legalAcknowledged, bool adultConfirmed);

  // Tests only: the screens made from QML acknowledge through this from now on (empty: the
  // coordinator's).
  static void setAcknowledgeForTesting(Acknowledge acknowledge);

 private:
  Acknowledge acknowledge_;
};

}  // namespace vorla::app
