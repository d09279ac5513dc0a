#pragma once
// Asks the backend to delete the signed-in account (the edge function "account-delete", sent
// with the account's own access token) and whether a deletion has completed (the procedure
// "account_deletion_status", called with the publishable key alone).

#include <boost/describe.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/errors.hpp"
#include "platform/http/http_client.hpp"
#include "shared/model/codec/record_codec.hpp"
#include "shared/services/rpc/app_rpc.hpp"

namespace vorla::account {

// The bearer token a deletion is sent with. Prints without it.
class DeletionAuthorization {
 public:
  explicit DeletionAuthorization(std::string accessToken) : accessToken_(std::move(accessToken)) {}
  const std::string& accessToken() const { return accessToken_; }
  std::string toText() const { return "DeletionAuthorization(REDACTED)"; }

 private:
  std::string accessToken_;
};

// "Account deletion request failed (<status>)."
class AccountDeletionRequestException : public platform::Error {
 public:
  explicit AccountDeletionRequestException(std::int32_t statusCode, std::exception_ptr cause = nullptr);
  std::int32_t statusCode() const { return statusCode_; }

 private:
  std::int32_t statusCode_;
};

namespace deletion_wire {

struct Request {
  std::string requestId;
  bool operator==(const Request&) const = default;
};
BOOST_DESCRIBE_STRUCT(Request, (), (requestId))

struct Completion {
  bool completed = false;
  bool operator==(const Completion&) const = default;
};
BOOST_DESCRIBE_STRUCT(Completion, (), (completed))

inline auto jsonSchema(std::type_identity<Request>) {
  using namespace model::codec;
  return recordSchema<Request>("account.Request", requiredField("p_request_id", &Request::requestId));
}

inline auto jsonSchema(std::type_identity<Completion>) {
  using namespace model::codec;
  return recordSchema<Completion>("account.Completion", requiredField("completed", &Completion::completed));
}

}  // namespace deletion_wire

class IAccountDeletionService {
 public:
  virtual ~IAccountDeletionService() = default;
  // Returns only when the backend reports the deletion completed. AccountDeletionRequestException
  // for a status outside 200-299; IllegalStateError "Account deletion has not completed." when
  // it says not completed. (The design calls it `delete`, a word C++ keeps for itself.)
  virtual void deleteAccount(const DeletionAuthorization& authorization, const std::string& requestId) = 0;
  // AccountDeletionRequestException with the procedure's status when the backend refuses it.
  virtual bool isCompleted(const std::string& requestId) = 0;
};

class HttpAccountDeletionService final : public IAccountDeletionService {
 public:
  // `http` is asked once, on the first deletion, and its client kept.
  HttpAccountDeletionService(std::function<std::shared_ptr<platform::HttpClient>()> http,
                             std::shared_ptr<services::IAppRpc> rpc, std::string baseUrl, std::string publishableKey);

  void deleteAccount(const DeletionAuthorization& authorization, const std::string& requestId) override;
  bool isCompleted(const std::string& requestId) override;

 private:
  std::shared_ptr<platform::HttpClient> http();

  std::function<std::shared_ptr<platform::HttpClient>()> httpFactory_;
  std::mutex httpMutex_;
  std::shared_ptr<platform::HttpClient> http_;
  std::shared_ptr<services::IAppRpc> rpc_;
  std::string baseUrl_;
  std::string publishableKey_;
};

}  // namespace vorla::account
