#pragma once
// The one door through which the runner's backend procedures are called, and its form over
// the account-bound procedure client.

#include <memory>
#include <string>

#include "platform/json/json.hpp"
#include "shared/family/runner_connection/runner_identity.hpp"
#include "shared/services/rpc/app_rpc.hpp"

namespace vorla::family {

class IFamilyRunnerBackend {
 public:
  virtual ~IFamilyRunnerBackend() = default;
  // Blocks. Runs the operation's procedure for the account; the reply comes back unchanged and
  // failures pass through.
  virtual platform::OrderedJson call(const std::string& accountId, FamilyRunnerOperation operation,
                                     const platform::OrderedJson& parameters) = 0;
};

class SupabaseFamilyRunnerBackend final : public IFamilyRunnerBackend {
 public:
  explicit SupabaseFamilyRunnerBackend(std::shared_ptr<services::IAccountRpc> rpc) : rpc_(std::move(rpc)) {}

  platform::OrderedJson call(const std::string& accountId, FamilyRunnerOperation operation,
                             const platform::OrderedJson& parameters) override {
    return rpc_->call(accountId, std::string(rpc(operation)), parameters);
  }

 private:
  std::shared_ptr<services::IAccountRpc> rpc_;
};

}  // namespace vorla::family
