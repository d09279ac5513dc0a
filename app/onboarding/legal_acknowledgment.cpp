#include "app/onboarding/legal_acknowledgment.hpp"

#include <QUrl>

#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/legal_update_flow.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"

namespace vorla::app {
namespace {

LegalAcknowledgment::Acknowledge& acknowledgeForTesting() {
  static LegalAcknowledgment::Acknowledge acknowledge;
  return acknowledge;
}

}  // namespace

QString legalDocumentAddress(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return {};
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return {};
  return url.toString(QUrl::FullyEncoded);
}

LegalAcknowledgment::LegalAcknowledgment(QObject* parent)
    : LegalAcknowledgment(
          [] {
            if (const auto& acknowledge = acknowledgeForTesting()) {
              acknowledge();
              return;
            }
            di::Inject().onboardingFlowCoordinator()->onLegalAcknowledged();
          },
          parent) {}

LegalAcknowledgment::LegalAcknowledgment(Acknowledge acknowledge, QObject* parent)
    : QObject(parent), acknowledge_(std::move(acknowledge)) {}

QString LegalAcknowledgment::privacyPolicyAddress() const {
  return legalDocumentAddress(flowcoordinator::OnboardingLegalConfig::PRIVACY_POLICY_URL);
}

QString LegalAcknowledgment::termsAddress() const {
  return legalDocumentAddress(flowcoordinator::OnboardingLegalConfig::TERMS_URL);
}

void LegalAcknowledgment::continueWith(bool legalAcknowledged, bool adultConfirmed) {
  if (legalAcknowledged && adultConfirmed && acknowledge_) acknowledge_();
}

void LegalAcknowledgment::setAcknowledgeForTesting(Acknowledge acknowledge) { acknowledgeForTesting() = std::move(acknowledge); }

}  // namespace vorla::app
