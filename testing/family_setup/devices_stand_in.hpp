#pragma once
// The backend's device procedures on the local backend, from the devices a test sets per
// account: "devices_list" ({"authority_revision", "devices": [{"key_id", "state"}]}),
// "device_activity" (the active devices' "key_id", "signed_in", "last_active_at", "added_at"),
// where a device the account's verified list names joins the directory as active (signed in)
// the first time the directory is read after it was added,
// and "list_device_revoke", whose signed account version is decoded with the real list codec
// and appended through the list stand-in: the device turns "revoked" and the revision rises,
// a stale "p_expected_revision" is refused 409 "authority_changed". The clears of the recipient
// clearing ("list_device_clear", "list_runner_clear", "list_runner_personal_clear") answer
// {"cleared": true}. Any procedure can be scripted or refused per call, and records the
// parameters of each call.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/backend/local_backend.hpp"
#include "testing/backend/scripted_procedures.hpp"
#include "testing/lists/list_stand_in.hpp"

namespace vorla::localservices {

class DevicesStandIn {
 public:
  using Json = nlohmann::ordered_json;

  struct Device {
    std::string keyId;
    std::string state = "active";
    bool signedIn = true;
    std::optional<std::string> lastActiveAt;
    std::optional<std::string> addedAt;
  };

  // Registers the procedures on backend; both must outlive this object.
  DevicesStandIn(LocalBackend& backend, ListStandIn& lists);

  void setDevices(const std::string& accountId, std::vector<Device> devices, std::int64_t authorityRevision = 1);
  std::vector<Device> devices(const std::string& accountId) const;
  std::int64_t authorityRevision(const std::string& accountId) const;

  void script(const std::string& procedure, std::function<std::optional<Reply>(const BackendCall&)> script);
  // Refuses the next `times` calls of the procedure (every later call when 0) with `status`
  // and {"message": reason}; replaces the procedure's script.
  void refuse(const std::string& procedure, int status, const std::string& reason, int times = 0);
  void allow(const std::string& procedure);
  std::vector<Json> calls(const std::string& procedure) const;

 private:
  struct Account {
    std::vector<Device> devices;
    std::int64_t revision = 1;
  };
  Reply answer(const std::string& procedure, const BackendCall& call,
               const std::function<Reply(const std::string& accountId, const Json& parameters)>& handle);
  Reply revoke(const std::string& accountId, const Json& parameters);
  // The account's directory with the devices its verified list names added. Under the lock.
  Account& directoryOf(const std::string& accountId);

  ListStandIn& lists_;
  mutable std::mutex mutex_;
  std::map<std::string, Account> accounts_;
  ScriptedProcedures procedures_;
};

}  // namespace vorla::localservices
