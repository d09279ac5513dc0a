#pragma once
// An invitee's agreement, given in the join screens, that this device is connected to the
// family's host once the family lets the account in. At most one consent per device, live for
// 7 days. The connector watches the host state and uses the consent when the host can be
// connected, or drops it when the host is already set up for the device.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/async/scope.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/lumar/security/secure_storage.hpp"

namespace vorla::family {

class JoinHostConsent {
 public:
  static constexpr const char* kKey = "join-host-consent";
  // A consent counts while now - given < this (a consent from the future counts too).
  static constexpr std::int64_t kLiveBelowMs = 604'800'001;

  JoinHostConsent(std::shared_ptr<lumar::ISecureStorage> storage, std::function<std::int64_t()> nowMs);

  // Blocks. Replaces any earlier consent; storage failures reach the caller.
  void record(const std::string& accountId, const std::string& familyId);
  // Blocks. Whether a live consent exists for exactly this account and family; deletes an
  // expired one. A stored text that is not a JSON object is false and stays; a "given_at_ms"
  // that is no integer, or a nested value under either id, fails.
  bool covers(const std::string& accountId, const std::string& familyId);
  // Drops the consent (used, unneeded, or signed out).
  void forget();

 private:
  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::function<std::int64_t()> nowMs_;
};

class JoinedHostConnector {
 public:
  // Starts watching `host` at once in `scope`, for as long as the scope lives.
  JoinedHostConnector(std::shared_ptr<JoinHostConsent> consent, std::shared_ptr<IFamilyHostRepo> host,
                      platform::Scope scope);

  // Blocks. One reaction to one host snapshot.
  void connectIfConsented(const RunnerSettingsSnapshot& snapshot);

 private:
  static void react(JoinHostConsent& consent, IFamilyHostRepo& host, const RunnerSettingsSnapshot& snapshot);

  std::shared_ptr<JoinHostConsent> consent_;
  std::shared_ptr<IFamilyHostRepo> host_;
  platform::Scope scope_;
};

}  // namespace vorla::family
