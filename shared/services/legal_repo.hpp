#pragma once
// The application's access to its legal documents' versions and the account's acceptance of
// them. It lives beside the services it forwards to, above the chat group that would otherwise
// hold it, because chat is built below these services.

#include <memory>
#include <optional>
#include <string>

#include "shared/model/vorla_settings.hpp"
#include "shared/services/legal_services.hpp"

namespace vorla::services {

class ILegalRepo {
 public:
  virtual ~ILegalRepo() = default;
  virtual std::optional<model::LegalVersions> currentVersions() = 0;
  virtual std::optional<model::LegalAcceptance> findAcceptance(const std::string& privacyPolicyVersion,
                                                              const std::string& termsVersion) = 0;
  virtual void recordAcceptance(const model::LegalAcceptance& acceptance) = 0;
};

// One call per operation; results and failures pass unchanged.
class LegalRepo final : public ILegalRepo {
 public:
  LegalRepo(std::shared_ptr<ILegalAcceptanceService> acceptanceService,
            std::shared_ptr<ILegalVersionsService> versionsService)
      : acceptance_(std::move(acceptanceService)), versions_(std::move(versionsService)) {}

  std::optional<model::LegalVersions> currentVersions() override { return versions_->fetchCurrent(); }
  std::optional<model::LegalAcceptance> findAcceptance(const std::string& privacyPolicyVersion,
                                                      const std::string& termsVersion) override {
    return acceptance_->findAcceptance(privacyPolicyVersion, termsVersion);
  }
  void recordAcceptance(const model::LegalAcceptance& acceptance) override { acceptance_->record(acceptance); }

 private:
  std::shared_ptr<ILegalAcceptanceService> acceptance_;
  std::shared_ptr<ILegalVersionsService> versions_;
};

// Knows nothing and records nothing.
class NoOpLegalRepo final : public ILegalRepo {
 public:
  static const std::shared_ptr<NoOpLegalRepo>& shared();

  std::optional<model::LegalVersions> currentVersions() override { return std::nullopt; }
  std::optional<model::LegalAcceptance> findAcceptance(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  void recordAcceptance(const model::LegalAcceptance&) override {}
};

}  // namespace vorla::services
