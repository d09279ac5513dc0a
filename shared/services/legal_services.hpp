#pragma once
// The versions of the privacy policy and terms: the current pair from a JSON file on the
// product's web site, and the signed-in account's recorded acceptance through two backend
// procedures (the backend client's own session).

#include <boost/describe.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/http/http_client.hpp"
#include "shared/model/codec/record_codec.hpp"
#include "shared/model/vorla_settings.hpp"
#include "shared/services/rpc/app_rpc.hpp"

namespace vorla::services {

// The versions file as published; other keys are skipped.
struct LegalVersionsFile {
  std::optional<std::string> privacyPolicyVersion;
  std::optional<std::string> termsVersion;
  bool operator==(const LegalVersionsFile&) const = default;
};
BOOST_DESCRIBE_STRUCT(LegalVersionsFile, (), (privacyPolicyVersion, termsVersion))

// The backend's answer on one pair of versions; other keys are skipped.
struct LegalAcceptanceStatus {
  bool accepted = false;
  std::optional<std::string> acceptedAt;
  bool operator==(const LegalAcceptanceStatus&) const = default;
};
BOOST_DESCRIBE_STRUCT(LegalAcceptanceStatus, (), (accepted, acceptedAt))

inline auto jsonSchema(std::type_identity<LegalVersionsFile>) {
  using namespace model::codec;
  using F = LegalVersionsFile;
  return recordSchema<F>("services.LegalVersionsFile",
                         optionalField("privacy_policy_version", &F::privacyPolicyVersion),
                         optionalField("terms_version", &F::termsVersion));
}

inline auto jsonSchema(std::type_identity<LegalAcceptanceStatus>) {
  using namespace model::codec;
  using S = LegalAcceptanceStatus;
  return recordSchema<S>("services.LegalAcceptanceStatus", requiredField("accepted", &S::accepted),
                         optionalField("accepted_at", &S::acceptedAt));
}

class ILegalVersionsService {
 public:
  virtual ~ILegalVersionsService() = default;
  // Blocks. None when the file is missing, unreadable or holds no usable pair; transport
  // failures and the time limit's TimeoutError reach the caller.
  virtual std::optional<model::LegalVersions> fetchCurrent() = 0;
};

class ILegalAcceptanceService {
 public:
  virtual ~ILegalAcceptanceService() = default;
  // Blocks. The acceptance of exactly these versions, or none.
  virtual std::optional<model::LegalAcceptance> findAcceptance(const std::string& privacyPolicyVersion,
                                                              const std::string& termsVersion) = 0;
  // Blocks.
  virtual void record(const model::LegalAcceptance& acceptance) = 0;
};

// The address the app reads the current versions from: the product's web site.
inline constexpr const char* kLegalVersionsUrl = "https://vorla.app/legal/versions.json";

class HttpLegalVersionsService final : public ILegalVersionsService {
 public:
  // `httpClient` is looked up on the first call and then kept.
  explicit HttpLegalVersionsService(std::function<std::shared_ptr<platform::HttpClient>()> httpClient,
                                    std::string url = kLegalVersionsUrl,
                                    std::chrono::milliseconds timeout = std::chrono::milliseconds(10'000));

  std::optional<model::LegalVersions> fetchCurrent() override;

  // The usable pair of a file's body, or none.
  static std::optional<model::LegalVersions> readFile(const std::string& body);
  std::chrono::milliseconds timeout() const { return timeout_; }

 private:
  std::shared_ptr<platform::HttpClient> http();

  std::function<std::shared_ptr<platform::HttpClient>()> httpFactory_;
  std::mutex httpMutex_;
  std::shared_ptr<platform::HttpClient> http_;
  std::string url_;
  std::chrono::milliseconds timeout_;
};

class SupabaseLegalAcceptanceService final : public ILegalAcceptanceService {
 public:
  explicit SupabaseLegalAcceptanceService(std::shared_ptr<IAppRpc> rpc,
                                          std::chrono::milliseconds timeout = std::chrono::milliseconds(15'000));

  std::optional<model::LegalAcceptance> findAcceptance(const std::string& privacyPolicyVersion,
                                                      const std::string& termsVersion) override;
  void record(const model::LegalAcceptance& acceptance) override;

  std::chrono::milliseconds timeout() const { return timeout_; }

 private:
  std::shared_ptr<IAppRpc> rpc_;
  std::chrono::milliseconds timeout_;
};

}  // namespace vorla::services
