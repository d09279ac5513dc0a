#pragma once
// The family repository over a scripted family backend (answers per operation, every call
// recorded) or over the local backend's stand-ins, with the recipient-list repository of the
// list fixture and a device access that lends this account's first device.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "shared/family/family_repo.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family::testing {

// Answers each operation with its handler; an operation without one fails the call.
class ScriptedFamilyBackend final : public IFamilySetupBackend {
 public:
  using Json = platform::OrderedJson;
  using Handler = std::function<Json(const std::string& accountId, const Json& parameters)>;
  using IFamilySetupBackend::call;

  void on(FamilySetupOperation operation, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[operation] = std::move(handler);
  }
  void reply(FamilySetupOperation operation, Json reply) {
    on(operation, [reply](const std::string&, const Json&) { return reply; });
  }

  Json call(const std::string& accountId, FamilySetupOperation operation, const Json& parameters) override {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      calls_[operation].push_back(parameters);
      auto found = handlers_.find(operation);
      if (found != handlers_.end()) handler = found->second;
    }
    arrived_.notify_all();
    if (!handler) throw std::runtime_error("no answer for " + rpc(operation));
    return handler(accountId, parameters);
  }

  std::vector<Json> calls(FamilySetupOperation operation) {
    std::lock_guard lock(mutex_);
    return calls_[operation];
  }
  std::size_t count(FamilySetupOperation operation) { return calls(operation).size(); }
  // Waits (at most five seconds) until the operation was called `n` times.
  bool awaitCalls(FamilySetupOperation operation, std::size_t n) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return calls_[operation].size() >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::map<FamilySetupOperation, Handler> handlers_;
  std::map<FamilySetupOperation, std::vector<Json>> calls_;
};

// Lends a copy of one identity to every block.
class LendingDevice final : public IFamilyDeviceAccess {
 public:
  explicit LendingDevice(FamilyDeviceIdentity identity) : identity_(std::move(identity)) {}
  void withDeviceErased(const std::string&, const Block& block) override { lend(block); }
  void withDeviceLeavingErased(const std::string&, const Block& block) override { lend(block); }
  void withFreshDeviceErased(const std::string&, const Block& block) override { lend(block); }
  void withServedReadErased(const std::string&, const Read& read, const Block& block) override {
    read();
    lend(block);
  }

 private:
  void lend(const Block& block) {
    FamilyDeviceIdentity copy = identity_;
    lendIdentity(copy, block);
  }
  FamilyDeviceIdentity identity_;
};

class FamilyRepoFixture : public RepoFixture {
 protected:
  using Json = platform::OrderedJson;
  static constexpr const char* BEA = "50000000-0000-4000-8000-000000000005";

  static Json accessStatus(const std::optional<std::string>& familyId, bool held = false) {
    Json reply = Json::object();
    reply["family_id"] = familyId ? Json(*familyId) : Json(nullptr);
    reply["held"] = held;
    reply["request"] = nullptr;
    return reply;
  }
  FamilyDeviceIdentity device() const {
    return FamilyDeviceIdentity{accountId, model::uuidFromBytes(AuthoredAccount::personalSpaceId().view()),
                                model::uuidFromBytes(AuthoredAccount::keyId(1).view()), Bytes(32, 1)};
  }
  // The own list and the family list on the server and kept here, as a current view reads them.
  void publish(const AuthoredFamily& family) {
    standIn.replace(ListKind::ACCOUNT, own, 1, me.versions);
    keepOwn();
    standIn.replace(ListKind::FAMILY, familyId, 1, family.versions);
    keepFamily(family.versions);
  }

  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<ScriptedFamilyBackend> scripted = std::make_shared<ScriptedFamilyBackend>();
};

}  // namespace vorla::family::testing
