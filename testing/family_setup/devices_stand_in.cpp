/*
 * Answers the backend's device procedures from an in-memory directory kept per account, and lets a
 * test set devices, script replies and look at past calls. Handlers run inside answer, which
 * settles sign-in, scripted replies and exceptions around them. Reads pull newly listed devices in
 * through directoryOf, while revoke appends to the list first and changes the directory only when
 * that succeeded. mutex_ guards the directory: it stays held while the list's account state is
 * read, but is released around the append.
 */
#include "testing/family_setup/devices_stand_in.hpp"

#include <algorithm>
#include <atomic>
#include <memory>

#include "shared/model/uuid.hpp"

namespace vorla::localservices {

namespace {

using Json = nlohmann::ordered_json;

Json optionalText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

DevicesStandIn::DevicesStandIn(LocalBackend& backend, ListStandIn& lists) : lists_(lists) {
  backend.procedure("devices_list", [this](const BackendCall& call) {
    return answer("devices_list", call, [this](const std::string& accountId, const Json&) {
      // The lock covers the building of the reply too, because directoryOf hands back a reference
      // into accounts_.
      std::lock_guard lock(mutex_);
      const Account& account = directoryOf(accountId);
      Json devices = Json::array();
      for (const Device& device : account.devices) devices.push_back(Json{{"key_id", device.keyId}, {"state", device.state}});
      return Reply{200, Json{{"authority_revision", account.revision}, {"devices", devices}}.dump()};
    });
  });
  backend.procedure("device_activity", [this](const BackendCall& call) {
    return answer("device_activity", call, [this](const std::string& accountId, const Json&) {
      std::lock_guard lock(mutex_);
      Json out = Json::array();
      for (const Device& device : directoryOf(accountId).devices) {
        if (device.state != "active") continue;
        out.push_back(Json{{"key_id", device.keyId},
                           {"signed_in", device.signedIn},
                           {"last_active_at", optionalText(device.lastActiveAt)},
                           {"added_at", optionalText(device.addedAt)}});
      }
      return Reply{200, out.dump()};
    });
  });
  backend.procedure("list_device_revoke", [this](const BackendCall& call) {
    return answer("list_device_revoke", call, [this](const std::string& accountId, const Json& p) { return revoke(accountId, p); });
  });
  // The names are string literals, so the captured pointer stays valid for as long as the handler
  // is registered.
  for (const char* procedure : {"list_device_clear", "list_runner_clear", "list_runner_personal_clear"}) {
    backend.procedure(procedure, [this, procedure](const BackendCall& call) {
      return answer(procedure, call, [](const std::string&, const Json&) { return Reply{200, R"({"cleared":true})"}; });
    });
  }
}

// Reading an unknown account creates it at revision 1. A listed key already in the directory is
// left alone whatever its state, so a device marked "revoked" does not turn active again while the
// list still names it. Adding a listed device does not raise the revision.
DevicesStandIn::Account& DevicesStandIn::directoryOf(const std::string& accountId) {
  Account& account = accounts_[accountId];
  if (const auto state = lists_.accountState(accountId)) {
    for (const encryption::Device& listed : state->devices) {
      const std::string keyId = model::uuidFromBytes(listed.keyId.view());
      const bool known = std::any_of(account.devices.begin(), account.devices.end(),
                                     [&](const Device& device) { return device.keyId == keyId; });
      if (!known) account.devices.push_back(Device{.keyId = keyId});
    }
  }
  return account;
}

Reply DevicesStandIn::revoke(const std::string& accountId, const Json& p) {
  const std::string keyId = p.at("p_key_id").get<std::string>();
  {
    std::lock_guard lock(mutex_);
    // With the revision at 3, a call expecting 3 goes on and leaves it at 4, and the same call
    // sent again gets the 409. An account not seen before counts as revision 1.
    if (p.at("p_expected_revision").get<std::int64_t>() != accounts_[accountId].revision) {
      return Reply{409, R"({"message":"authority_changed"})"};
    }
  }
  const Reply appended = lists_.appendFrom(accountId, Json{{"p_body", p.at("p_body")}, {"p_signature", p.at("p_signature")}});
  // A refused append is passed on as it came, with the directory and revision untouched.
  if (appended.status != 200) return appended;
  std::lock_guard lock(mutex_);
  Account& account = accounts_[accountId];
  for (Device& device : account.devices) {
    if (device.keyId == keyId) device.state = "revoked";
  }
  ++account.revision;
  return Reply{200, Json{{"list", Json::parse(appended.body)}}.dump()};
}

void DevicesStandIn::setDevices(const std::string& accountId, std::vector<Device> devices, std::int64_t authorityRevision) {
  std::lock_guard lock(mutex_);
  accounts_[accountId] = Account{std::move(devices), authorityRevision};
}

// Reads only what is stored: a device the list names shows up here after a procedure has read the
// directory. find is used so that asking does not create the account.
std::vector<DevicesStandIn::Device> DevicesStandIn::devices(const std::string& accountId) const {
  std::lock_guard lock(mutex_);
  auto found = accounts_.find(accountId);
  return found == accounts_.end() ? std::vector<Device>{} : found->second.devices;
}

std::int64_t DevicesStandIn::authorityRevision(const std::string& accountId) const {
  std::lock_guard lock(mutex_);
  auto found = accounts_.find(accountId);
  return found == accounts_.end() ? 1 : found->second.revision;
}

Reply DevicesStandIn::answer(const std::string& procedure, const BackendCall& call,
                             const std::function<Reply(const std::string&, const Json&)>& handle) {
  // Sign-in is checked before any script, so a scripted reply is not given to a call without a
  // user.
  if (!call.userId) return Reply{401, R"({"message":"not signed in"})"};
  if (std::optional<Reply> scripted = procedures_.scripted(procedure, call)) return *scripted;
  try {
    return handle(*call.userId, call.body.is_object() ? call.body : Json::object());
  } catch (const std::exception& e) {
    // A missing or mistyped parameter throws in the JSON library and ends here as a 400.
    return Reply{400, Json{{"message", e.what()}}.dump()};
  }
}

void DevicesStandIn::script(const std::string& procedure, std::function<std::optional<Reply>(const BackendCall&)> script) {
  procedures_.script(procedure, std::move(script));
}

void DevicesStandIn::refuse(const std::string& procedure, int status, const std::string& reason, int times) {
  const std::string body = Json{{"message", reason}}.dump();
  // The counter is shared because std::function may copy the script, and the copies must count
  // down together. With times 2 the calls see 2, 1, then 0: two refusals, then the procedure's own
  // answer.
  auto left = std::make_shared<std::atomic<int>>(times);
  procedures_.script(procedure, [status, body, times, left](const BackendCall&) -> std::optional<Reply> {
    if (times > 0 && left->fetch_sub(1) <= 0) return std::nullopt;
    return Reply{status, body};
  });
}

void DevicesStandIn::allow(const std::string& procedure) { procedures_.script(procedure, nullptr); }

std::vector<Json> DevicesStandIn::calls(const std::string& procedure) const { return procedures_.calls(procedure); }

}  // namespace vorla::localservices
