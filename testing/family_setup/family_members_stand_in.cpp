#include "testing/family_setup/family_members_stand_in.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>

#include <sodium.h>

#include "platform/bytes/hex.hpp"
#include "platform/time/iso8601.hpp"

namespace vorla::localservices {

namespace {

using Json = nlohmann::ordered_json;

// A refusal as the backend words it.
struct MembersRefusal {
  // The type does not derive from std::exception, so it needs its own catch clause in answer to
  // keep its status.
  int status;
  std::string reason;
};

// A missing key and a value that is not a string both read as empty text, so callers need only one
// check.
std::string textOf(const Json& parameters, const char* key) {
  auto found = parameters.find(key);
  return found != parameters.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Json confirmation(const std::string& requestId, const char* state) {
  return Json{{"request_id", requestId}, {"state", state}};
}

std::string timeText(std::int64_t ms) { return platform::formatInstant(platform::Instant{std::chrono::milliseconds(ms)}); }

// The SHA-256 of the requester's device key id, in lower-case hex.
std::string recipientHashOf(const std::string& keyId) {
  // The 32 hash bytes become 64 hex characters.
  std::vector<std::uint8_t> hash(crypto_hash_sha256_BYTES);
  crypto_hash_sha256(hash.data(), reinterpret_cast<const unsigned char*>(keyId.data()), keyId.size());
  return platform::toHex(hash);
}

}  // namespace

// spaces and accounts may be null. Without accounts the member names are null; without spaces
// requests list no devices and departures are not announced.
FamilyMembersStandIn::FamilyMembersStandIn(LocalBackend& backend, ListStandIn& lists, SpaceRecordStandIn* spaces,
                                           LocalAccountFunctions* accounts)
    : lists_(lists), spaces_(spaces), accounts_(accounts), clock_(&platform::systemWallClock()) {
  plain(backend, "family_member_names", [this](const std::string& accountId, const Json& p) {
    const std::string familyId = textOf(p, "p_family_id");
    {
      std::lock_guard lock(mutex_);
      // Rows set by a test win over the real membership and are returned before the caller's
      // family is looked up.
      if (auto found = names_.find(familyId); found != names_.end()) return found->second;
    }
    const auto family = lists_.familyOf(accountId);
    // Asking about a family other than the caller's own gives an empty list, not a refusal.
    if (!family || family->familyId != familyId) return Json::array();
    Json rows = Json::array();
    for (const std::string& member : family->members) {
      rows.push_back(Json{{"account_id", member}, {"name", accounts_ ? accounts_->storedName(member) : Json()}});
    }
    return rows;
  });
  plain(backend, "family_access_requests", [this](const std::string& accountId, const Json&) { return pendingOf(accountId); });
  plain(backend, "family_access_request", [this](const std::string& accountId, const Json& p) { return ask(accountId, p); });
  plain(backend, "family_access_cancel", [this](const std::string& accountId, const Json& p) { return cancel(accountId, p); });
  plain(backend, "family_access_decline",
        [this](const std::string& accountId, const Json& p) { return decide(accountId, p, "declined"); });
  plain(backend, "family_leave_held", [this](const std::string& accountId, const Json&) {
    announce(leave(accountId));
    return Json{{"left", true}};
  });
  plain(backend, "list_member_clear", [this](const std::string& accountId, const Json& p) {
    const auto family = lists_.familyOf(accountId);
    const std::string member = textOf(p, "p_account_id");
    // Only another member of the caller's own family is taken out. In other cases nothing changes,
    // yet the answer is still "cleared".
    if (family && member != accountId &&
        std::find(family->members.begin(), family->members.end(), member) != family->members.end()) {
      announce(leave(member));
    }
    return Json{{"cleared", true}};
  });
  plain(backend, "family_leave", [this](const std::string& accountId, const Json&) {
    announce(leave(accountId));
    return Json{{"left", true}};
  });
  plain(backend, "family_end", [this](const std::string& accountId, const Json&) {
    if (const auto family = lists_.familyOf(accountId)) {
      // The departures are gathered and announced once, after the family has ended. Three members
      // with a personal space each give one family notice and three personal ones, where
      // announcing inside the loop would repeat the family notice three times.
      Departure ended;
      for (const std::string& member : family->members) {
        Departure left = leave(member);
        ended.familyId = left.familyId;
        ended.personalSpaceIds.insert(ended.personalSpaceIds.end(), left.personalSpaceIds.begin(),
                                      left.personalSpaceIds.end());
      }
      lists_.endFamily(family->familyId);
      changed();
      announce(ended);
    }
    return Json{{"ended", true}};
  });
  // Registered without plain, which wraps a handler's result in a 200, because a failed append
  // must keep its own status.
  backend.procedure("list_family_access_approve", [this](const BackendCall& call) {
    return answer("list_family_access_approve", call, [this](const std::string& accountId, const Json& p) {
      const auto family = lists_.familyOf(accountId);
      const std::string requestId = textOf(p, "p_request_id");
      Request request;
      {
        std::lock_guard lock(mutex_);
        // The request is copied, since a reference into asked_ must not be kept once the lock is
        // released.
        request = openRequest(requestId, family ? family->familyId : std::string());
        if (request.accountId == accountId) throw MembersRefusal{403, "family_access_denied"};
      }
      const Reply appended = lists_.appendFrom(accountId, Json{{"p_body", p.at("p_body")}, {"p_signature", p.at("p_signature")}});
      // Until the append succeeds the request stays pending, so a refused approval can be tried
      // again.
      if (appended.status != 200) return appended;
      {
        std::lock_guard lock(mutex_);
        // The request is looked up again by id, because asked_ may have changed while the lock was
        // free.
        for (Request& kept : asked_) {
          if (kept.id != requestId) continue;
          kept.state = "approved";
          kept.decidedAtMs = nowMs();
        }
      }
      lists_.liftHold(request.accountId);
      changed();
      return Reply{200, Json{{"request_id", requestId}, {"state", "approved"}, {"list", Json::parse(appended.body)}}.dump()};
    });
  });
  lists_.accessRequests([this](const std::string& accountId) {
    std::lock_guard lock(mutex_);
    // Walks from the newest request back, so an account that cancelled one request and then made
    // another sees the second. An account that never asked gets null.
    for (auto it = asked_.rbegin(); it != asked_.rend(); ++it) {
      if (it->accountId == accountId) return requestJson(*it);
    }
    return Json();
  });
}

FamilyMembersStandIn::~FamilyMembersStandIn() {
  // The callback captures this, so it is withdrawn first. Taking the lock afterwards waits for a
  // thread still holding it.
  lists_.accessRequests(nullptr);
  std::lock_guard lock(mutex_);
}

void FamilyMembersStandIn::plain(LocalBackend& backend, const std::string& procedure,
                                 std::function<Json(const std::string&, const Json&)> handle) {
  // The stored closure owns handle. The inner lambda may borrow it by reference because answer
  // runs it before returning.
  backend.procedure(procedure, [this, procedure, handle = std::move(handle)](const BackendCall& call) {
    return answer(procedure, call, [&](const std::string& accountId, const Json& p) {
      return Reply{200, handle(accountId, p).dump()};
    });
  });
}

Reply FamilyMembersStandIn::answer(const std::string& procedure, const BackendCall& call,
                                   const std::function<Reply(const std::string&, const Json&)>& handle) {
  if (!call.userId) return Reply{401, R"({"message":"not signed in"})"};
  if (std::optional<Reply> scripted = procedures_.scripted(procedure, call)) return *scripted;
  try {
    return handle(*call.userId, call.body.is_object() ? call.body : Json::object());
  } catch (const MembersRefusal& refusal) {
    return Reply{refusal.status, Json{{"message", refusal.reason}}.dump()};
  } catch (const std::exception& e) {
    return Reply{400, Json{{"message", e.what()}}.dump()};
  }
}

// clock_ is atomic, so the time can be read with or without mutex_ held.
std::int64_t FamilyMembersStandIn::nowMs() const { return clock_.load()->now().time_since_epoch().count(); }

// Expiry is worked out on reading and not written back: the stored state stays "pending". A
// request made at 1000 is still pending one millisecond before 1000 + kRequestLifetimeMs and
// expired at exactly that time. Code that asks whether a request is open must call this instead of
// reading state.
std::string FamilyMembersStandIn::stateOf(const Request& request) const {
  if (request.state == "pending" && nowMs() >= request.createdAtMs + kRequestLifetimeMs) return "expired";
  return request.state;
}

Json FamilyMembersStandIn::requestJson(const Request& request) const {
  return Json{{"id", request.id},
              {"state", stateOf(request)},
              {"created_at", timeText(request.createdAtMs)},
              {"expires_at", timeText(request.createdAtMs + kRequestLifetimeMs)},
              {"decided_at", request.decidedAtMs ? Json(timeText(*request.decidedAtMs)) : Json()}};
}

// Call with mutex_ held. The reference points into asked_ and is good only until the next
// push_back or the release of the lock. An unknown request and one of another family are refused
// alike as stale; after that expiry is checked before an earlier decision.
FamilyMembersStandIn::Request& FamilyMembersStandIn::openRequest(const std::string& id, const std::string& familyId) {
  auto found = std::find_if(asked_.begin(), asked_.end(), [&](const Request& r) { return r.id == id; });
  if (found == asked_.end() && !familyId.empty()) {
    // A request a test set in a table is one the server holds: pending in the caller's family.
    for (const auto& [account, rows] : requests_) {
      for (const Json& row : rows) {
        if (!row.is_object() || row.value("id", "") != id) continue;
        // The row joins asked_ with the present time as its creation, so its lifetime starts at
        // the first attempt to decide it, whatever time the row shows.
        asked_.push_back(Request{id, row.value("account_id", ""), familyId, "pending", nowMs(), std::nullopt});
        return asked_.back();
      }
    }
  }
  if (found == asked_.end() || found->familyId != familyId) throw MembersRefusal{409, "family_request_stale"};
  const std::string state = stateOf(*found);
  if (state == "expired") throw MembersRefusal{409, "family_request_expired"};
  if (state != "pending") throw MembersRefusal{409, "family_request_decided"};
  return *found;
}

Json FamilyMembersStandIn::ask(const std::string& accountId, const Json& parameters) {
  const auto family = lists_.familyOf(accountId);
  if (!family) throw MembersRefusal{403, "family_access_denied"};
  Request request{textOf(parameters, "p_request_id"), accountId, family->familyId, "pending", nowMs(), std::nullopt};
  if (request.id.empty()) throw MembersRefusal{400, "p_request_id is required"};
  Json reply;
  {
    std::lock_guard lock(mutex_);
    // A new request replaces the account's open one.
    for (Request& kept : asked_) {
      // An expired request is not touched here, so it keeps reading as expired instead of
      // cancelled.
      if (kept.accountId == accountId && stateOf(kept) == "pending") {
        kept.state = "cancelled";
        // The replaced request is decided at the very moment the new one is created, so the two
        // times match.
        kept.decidedAtMs = request.createdAtMs;
      }
    }
    asked_.push_back(request);
    reply = requestJson(request);
  }
  changed();
  return reply;
}

// The requester cannot decide their own request. That check follows openRequest, so a stale,
// expired or already decided one is refused with 409 before the 403 can apply.
Json FamilyMembersStandIn::decide(const std::string& accountId, const Json& parameters, const char* state) {
  const auto family = lists_.familyOf(accountId);
  const std::string requestId = textOf(parameters, "p_request_id");
  {
    std::lock_guard lock(mutex_);
    Request& request = openRequest(requestId, family ? family->familyId : std::string());
    if (request.accountId == accountId) throw MembersRefusal{403, "family_access_denied"};
    request.state = state;
    request.decidedAtMs = nowMs();
  }
  changed();
  return confirmation(requestId, state);
}

Json FamilyMembersStandIn::cancel(const std::string& accountId, const Json& parameters) {
  const std::string requestId = textOf(parameters, "p_request_id");
  {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(asked_.begin(), asked_.end(),
                              [&](const Request& r) { return r.id == requestId && r.accountId == accountId; });
    if (found == asked_.end()) throw MembersRefusal{409, "family_request_stale"};
    // Only an open request changes. Cancelling twice gives the same answer and keeps the first
    // decided_at.
    if (stateOf(*found) == "pending") {
      found->state = "cancelled";
      found->decidedAtMs = nowMs();
    }
  }
  changed();
  return confirmation(requestId, "cancelled");
}

Json FamilyMembersStandIn::pendingOf(const std::string& accountId) const {
  {
    std::lock_guard lock(mutex_);
    // A table set for the account is returned as it stands, without filtering by family, state or
    // expiry.
    if (auto found = requests_.find(accountId); found != requests_.end()) return found->second;
  }
  const auto family = lists_.familyOf(accountId);
  if (!family) return Json::array();
  std::vector<Request> pending;
  {
    std::lock_guard lock(mutex_);
    for (const Request& request : asked_) {
      if (request.familyId == family->familyId && request.accountId != accountId && stateOf(request) == "pending") {
        pending.push_back(request);
      }
    }
  }
  Json rows = Json::array();
  for (const Request& request : pending) {
    Json devices = Json::array();
    std::string keyId;
    if (spaces_) {
      if (auto reader = spaces_->readerOf(request.accountId); reader && !reader->deviceKeyId.empty()) {
        keyId = reader->deviceKeyId;
        devices.push_back(Json{{"key_id", keyId}, {"metadata", nullptr}});
      }
    }
    // The hash is taken from the device key id, or from the account id when no device is known, so
    // it is present even if "devices" is empty.
    rows.push_back(Json{{"id", request.id},
                        {"account_id", request.accountId},
                        {"created_at", timeText(request.createdAtMs)},
                        {"expires_at", timeText(request.createdAtMs + kRequestLifetimeMs)},
                        {"recipient_hash", recipientHashOf(keyId.empty() ? request.accountId : keyId)},
                        {"devices", devices}});
  }
  return rows;
}

FamilyMembersStandIn::Departure FamilyMembersStandIn::leave(const std::string& accountId) {
  Departure departure;
  if (const auto family = lists_.familyOf(accountId)) departure.familyId = family->familyId;
  if (spaces_) {
    if (const auto reader = spaces_->readerOf(accountId); reader && !reader->personalSpaceId.empty()) {
      departure.personalSpaceIds.push_back(reader->personalSpaceId);
    }
  }
  {
    std::lock_guard lock(mutex_);
    for (Request& request : asked_) {
      if (request.accountId == accountId && stateOf(request) == "pending") {
        request.state = "cancelled";
        request.decidedAtMs = nowMs();
      }
    }
  }
  lists_.leaveFamily(accountId);
  if (spaces_) spaces_->leaveFamily(accountId);
  changed();
  return departure;
}

void FamilyMembersStandIn::announce(const Departure& departure) {
  if (!spaces_) return;
  // The family's devices follow its space, the departed ones their personal spaces (which they
  // follow whatever becomes of the family).
  if (departure.familyId) spaces_->authorityChanged(*departure.familyId, "membership", true);
  for (const std::string& spaceId : departure.personalSpaceIds) spaces_->authorityChanged(spaceId, "membership", false);
}

void FamilyMembersStandIn::setNames(const std::string& familyId, Json rows) {
  std::lock_guard lock(mutex_);
  names_[familyId] = std::move(rows);
}

void FamilyMembersStandIn::setRequests(const std::string& accountId, Json requests) {
  std::lock_guard lock(mutex_);
  requests_[accountId] = std::move(requests);
}

// Only the address is stored, so the clock must outlive its use here.
void FamilyMembersStandIn::setClock(const platform::WallClock& clock) { clock_.store(&clock); }

void FamilyMembersStandIn::script(const std::string& procedure,
                                  std::function<std::optional<Reply>(const BackendCall&)> script) {
  procedures_.script(procedure, std::move(script));
}

void FamilyMembersStandIn::refuse(const std::string& procedure, int status, const std::string& reason, int times) {
  const std::string body = Json{{"message", reason}}.dump();
  // Copies of the script share one counter. With times 1 the first call reads 1 and is refused,
  // the next reads 0 and passes; with times 0 the counter is not consulted and the refusal stays.
  auto left = std::make_shared<std::atomic<int>>(times);
  procedures_.script(procedure, [status, body, times, left](const BackendCall&) -> std::optional<Reply> {
    if (times > 0 && left->fetch_sub(1) <= 0) return std::nullopt;
    return Reply{status, body};
  });
}

void FamilyMembersStandIn::allow(const std::string& procedure) { procedures_.script(procedure, nullptr); }

std::vector<Json> FamilyMembersStandIn::calls(const std::string& procedure) const {
  return procedures_.calls(procedure);
}

void FamilyMembersStandIn::onChange(std::function<void()> changed) {
  std::lock_guard lock(mutex_);
  changed_ = std::move(changed);
}

// The callback is copied under the lock and run after its release, so it may call back into this
// object. Callers must not hold mutex_ either.
void FamilyMembersStandIn::changed() {
  std::function<void()> told;
  {
    std::lock_guard lock(mutex_);
    told = changed_;
  }
  if (told) told();
}

// Saves the stored state, not the one stateOf derives, so a pending request is measured against
// the clock again after loading. The clock, scripts and callback are not part of it.
Json FamilyMembersStandIn::saveState() const {
  std::lock_guard lock(mutex_);
  Json requests = Json::array();
  for (const Request& r : asked_) {
    requests.push_back(Json{{"id", r.id},
                            {"account_id", r.accountId},
                            {"family_id", r.familyId},
                            {"state", r.state},
                            {"created_at_ms", r.createdAtMs},
                            {"decided_at_ms", r.decidedAtMs ? Json(*r.decidedAtMs) : Json()}});
  }
  Json names = Json::object();
  for (const auto& [family, rows] : names_) names[family] = rows;
  Json tables = Json::object();
  for (const auto& [account, rows] : requests_) tables[account] = rows;
  return Json{{"requests", requests}, {"names", names}, {"request_tables", tables}};
}

void FamilyMembersStandIn::loadState(const Json& state) {
  // Everything is read into locals first: a missing key or wrong type throws before the lock is
  // taken and leaves the present state whole. The order of "requests" matters, since later entries
  // count as newer.
  std::vector<Request> asked;
  std::map<std::string, Json> names;
  std::map<std::string, Json> tables;
  try {
    for (const Json& r : state.at("requests")) {
      Request request{r.at("id").get<std::string>(), r.at("account_id").get<std::string>(),
                      r.at("family_id").get<std::string>(), r.at("state").get<std::string>(),
                      r.at("created_at_ms").get<std::int64_t>(), std::nullopt};
      if (!r.at("decided_at_ms").is_null()) request.decidedAtMs = r.at("decided_at_ms").get<std::int64_t>();
      asked.push_back(std::move(request));
    }
    for (const auto& [family, rows] : state.at("names").items()) names[family] = rows;
    for (const auto& [account, rows] : state.at("request_tables").items()) tables[account] = rows;
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("the family members do not read: ") + e.what());
  }
  std::lock_guard lock(mutex_);
  asked_ = std::move(asked);
  names_ = std::move(names);
  requests_ = std::move(tables);
}

}  // namespace vorla::localservices
