/*
 * Backs the legal update screen with two QML objects that share no state. Accepting runs a stored
 * function under a guard; opening a document passes its current text to `openLegalDocument` and
 * returns that call's result unchanged.
 */
#include "app/rootflow/legal_update.hpp"

#include "app/onboarding/legal_acknowledgment.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/legal_update_flow.hpp"

namespace vorla::app {

LegalUpdateCoordinator::LegalUpdateCoordinator(QObject* parent)
    : LegalUpdateCoordinator(
          [] {
            if (auto coordinator = di::Inject().legalUpdateFlowCoordinator()) coordinator->accept();
          },
          parent) {}

LegalUpdateCoordinator::LegalUpdateCoordinator(Accept accept, QObject* parent)
    : QObject(parent), accept_(std::move(accept)) {}

void LegalUpdateCoordinator::accept() {
  // An empty `accept_` makes the call a no-op; calling an empty std::function would throw
  // std::bad_function_call.
  if (accept_) platform::runGuarded(accept_);
}

LegalUpdateDocuments::LegalUpdateDocuments(QObject* parent)
    : QObject(parent),
      termsText_(QString::fromStdString(flowcoordinator::OnboardingLegalConfig::TERMS_URL)),
      privacyPolicyText_(QString::fromStdString(flowcoordinator::OnboardingLegalConfig::PRIVACY_POLICY_URL)) {}

void LegalUpdateDocuments::setTermsText(const QString& text) {
  if (termsText_ == text) return;
  termsText_ = text;
  Q_EMIT textsChanged();
}

void LegalUpdateDocuments::setPrivacyPolicyText(const QString& text) {
  if (privacyPolicyText_ == text) return;
  privacyPolicyText_ = text;
  // One signal serves both properties, so a change to either text also makes QML bindings on the
  // other read again.
  Q_EMIT textsChanged();
}

bool LegalUpdateDocuments::openTerms(QObject* from) const { return openLegalDocument(from, termsText_.toStdString()); }

bool LegalUpdateDocuments::openPrivacyPolicy(QObject* from) const {
  return openLegalDocument(from, privacyPolicyText_.toStdString());
}

}  // namespace vorla::app
