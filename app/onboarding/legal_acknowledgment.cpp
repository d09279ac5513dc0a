/*
 * Checks the legal documents' addresses, opens them, and reports the finished terms screen to the
 * onboarding flow. Each address passes through legalDocumentAddress, whose empty result means
 * there is nothing to open. Continue runs a stored callback; the default one picks its target when
 * called, preferring a test's replacement to the coordinator.
 */
#include "app/onboarding/legal_acknowledgment.hpp"

#include <QUrl>
#include <QVariant>

#include "app/links/quick/link_opening.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/legal_update_flow.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"

namespace vorla::app {
namespace {

// The function-local static is built on first use and returned by reference so that the setter can
// replace it. An empty function tests false, which selects the coordinator.
LegalAcknowledgment::Acknowledge& acknowledgeForTesting() {
  static LegalAcknowledgment::Acknowledge acknowledge;
  return acknowledge;
}

}  // namespace

QString legalDocumentAddress(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  // Strict parsing alone lets relative text through: "example/terms" is a valid URL, but it has no
  // host and is refused here.
  if (!url.isValid() || url.host().isEmpty()) return {};
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return {};
  return url.toString(QUrl::FullyEncoded);
}

bool openLegalDocument(QObject* from, const std::string& constant) {
  const QString address = legalDocumentAddress(constant);
  if (address.isEmpty() || from == nullptr) return false;
  return openUrlIn(from, address);
}

LegalAcknowledgment::LegalAcknowledgment(QObject* parent)
    : LegalAcknowledgment(
          [] {
            // Looked up on each call rather than at construction, so a replacement set later also
            // reaches objects that already exist.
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

void LegalAcknowledgment::openPrivacyPolicy(QObject* from) const {
  openLegalDocument(from, flowcoordinator::OnboardingLegalConfig::PRIVACY_POLICY_URL);
}

void LegalAcknowledgment::openTerms(QObject* from) const {
  openLegalDocument(from, flowcoordinator::OnboardingLegalConfig::TERMS_URL);
}

void LegalAcknowledgment::continueWith(bool legalAcknowledged, bool adultConfirmed) {
  // The coordinator is resolved on the first Continue: a failure there is logged by the guard and
  // the next Continue asks again.
  if (legalAcknowledged && adultConfirmed && acknowledge_) platform::runGuarded(acknowledge_);
}

void LegalAcknowledgment::setAcknowledgeForTesting(Acknowledge acknowledge) { acknowledgeForTesting() = std::move(acknowledge); }

}  // namespace vorla::app
