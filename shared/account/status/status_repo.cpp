/*
 * Asks the backend for the account status and keeps one verdict per account in verdicts_, which
 * callers reuse while it is fresh. readNow does the request and records its outcome; confirmActive
 * demands an active answer for a given device, and refreshIfStale just renews the stored one.
 * Failures and change events remove or downgrade an active verdict, and a generation check keeps
 * an older answer from restoring it. VerdictReportingAccountRpc passes the failures of other calls
 * to a callback.
 */
#include "shared/account/status/status_repo.hpp"

#include <algorithm>
#include <utility>

#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::account {

namespace {

constexpr const char* kNotActive = "This device is not active for the account";
constexpr const char* kOtherAccount = "Account status answered for another account";

// A primitive's content; a missing key or null is absent; an object or array fails.
std::optional<std::string> text(const platform::OrderedJson& reply, const char* key) {
  auto it = reply.find(key);
  if (it == reply.end()) return std::nullopt;
  return platform::primitiveContentOrNull(*it);
}

// A missing or null value counts as false, and case does not matter: "TRUE" is true. The unsigned
// char parameter matters because std::tolower is undefined for negative values.
bool initialized(const platform::OrderedJson& reply) {
  auto value = text(reply, "initialized");
  if (!value) return false;
  std::string lower = *value;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "true";
}

}  // namespace

AccountStatusRepo::AccountStatusRepo(std::shared_ptr<family::IFamilySetupBackend> backend,
                                     std::chrono::nanoseconds maxAge,
                                     std::shared_ptr<const platform::MonotonicClock> clock,
                                     CurrentSession currentSession)
    : backend_(std::move(backend)),
      maxAge_(maxAge),
      clock_(std::move(clock)),
      currentSession_(std::move(currentSession)) {}

platform::OrderedJson AccountStatusRepo::readNow(const std::string& accountId) {
  // Both are taken before the request. The generation shows later whether an invalidation came in
  // between, and the age of the verdict includes the time of the call, so a slow answer is never
  // taken for fresher than it is.
  const auto generation = generation_.value();
  const auto at = mark();
  platform::OrderedJson reply;
  try {
    reply = backend_->call(accountId, family::FamilySetupOperation::ACCOUNT_STATUS);
    // Thrown inside the try so that a malformed reply is handled like a failed call and drops an
    // active verdict.
    if (!reply.is_object()) throw platform::IllegalStateError("Account status reply is not an object");
  } catch (const platform::CancellationError&) {
    forget(accountId);
    throw;
  } catch (const model::AccountRpcException& error) {
    failed(accountId, error.reason());
    throw;
  } catch (...) {
    failed(accountId, std::nullopt);
    throw;
  }
  // A missing account_id fails here too, as an empty optional never equals a string.
  if (text(reply, "account_id") != accountId) {
    forget(accountId);
    throw platform::IllegalStateError(kOtherAccount);
  }

  // Stays empty when the account is not initialized, when the state is neither active nor revoked,
  // or when an active reply lacks one of its four fields.
  std::optional<DeviceVerdict> verdict;
  if (initialized(reply)) {
    const auto state = text(reply, "device_state");
    if (state == "active") {
      auto keyId = text(reply, "device_key_id");
      auto publicKey = text(reply, "device_public_key");
      auto personalSpaceId = text(reply, "personal_space_id");
      auto sessionId = text(reply, "session_id");
      if (keyId && publicKey && personalSpaceId && sessionId) {
        verdict = DeviceVerdict{device_verdict::Active{accountId, *sessionId,
                                                       ExpectedDevice{*keyId, *publicKey, *personalSpaceId}, at}};
      }
    } else if (state == "revoked") {
      verdict = DeviceVerdict{device_verdict::Inactive{accountId, "revoked", at}};
    }
  }

  if (!verdict) {
    invalidate();
    // Erases an inactive verdict as well, unlike forget: the backend did answer, and the answer no
    // longer supports it.
    verdicts_.update([&](DeviceVerdicts map) {
      map.erase(accountId);
      return map;
    });
  } else if (std::holds_alternative<device_verdict::Inactive>(verdict->value)) {
    // An inactive answer is stored whatever the generation, and the invalidation keeps an active
    // answer still in flight from replacing it.
    invalidate();
    verdicts_.update([&](DeviceVerdicts map) {
      map.insert_or_assign(accountId, *verdict);
      return map;
    });
  } else {
    // An invalidation while the request was in flight wins over this older answer.
    verdicts_.update([&](DeviceVerdicts map) {
      if (generation_.value() == generation) map.insert_or_assign(accountId, *verdict);
      return map;
    });
  }
  return reply;
}

bool AccountStatusRepo::reusable(const std::string& accountId, const ExpectedDevice& device,
                                 std::chrono::nanoseconds maxAge) {
  const auto map = verdicts_.value();
  auto it = map.find(accountId);
  if (it == map.end()) return false;
  const auto* active = std::get_if<device_verdict::Active>(&it->second.value);
  // An age equal to the limit is already too old: with 30 s, a verdict confirmed exactly 30 s ago
  // is not reused.
  if (active == nullptr || active->device != device || active->confirmedAt.elapsedNow() >= maxAge) return false;
  // The verdict belongs to the session it was given for, so after a new sign-in to the same
  // account it does not count.
  const auto session = currentSession_(accountId);
  return session && *session == active->sessionId;
}

// With a positive maxAge the stored verdict may answer, and a stored inactive one fails without a
// request. With zero or less it skips both the lock and the stored verdict and asks the backend.
// Returning normally means confirmed; otherwise it throws.
void AccountStatusRepo::confirmActive(const std::string& accountId, const ExpectedDevice& device,
                                      std::chrono::nanoseconds maxAge) {
  platform::OrderedJson reply;
  if (maxAge > std::chrono::nanoseconds::zero()) {
    std::optional<platform::OrderedJson> read;
    // The lock covers the check and the read together, so a caller that waited can reuse the
    // answer just stored instead of asking again.
    lock_.withLock([&] {
      const auto map = verdicts_.value();
      auto it = map.find(accountId);
      if (it != map.end() && std::holds_alternative<device_verdict::Inactive>(it->second.value)) {
        throw platform::IllegalStateError(kNotActive);
      }
      // A caller can shorten the repository's limit but not extend it: with maxAge_ at 5 min,
      // asking for 10 gives 5 and asking for 1 gives 1.
      if (reusable(accountId, device, std::min(maxAge, maxAge_))) return;
      read = readNow(accountId);
    });
    if (!read) return;
    reply = std::move(*read);
  } else {
    reply = readNow(accountId);
  }
  // readNow stores an active verdict for whichever device the reply names, so the match with the
  // expected device is made here, and a mismatch drops that verdict again.
  if (text(reply, "device_state") == "active" && text(reply, "device_key_id") == device.deviceKeyId &&
      text(reply, "device_public_key") == device.devicePublicKey &&
      text(reply, "personal_space_id") == device.personalSpaceId) {
    return;
  }
  forget(accountId);
  throw platform::IllegalStateError(kNotActive);
}

void AccountStatusRepo::refreshIfStale(const std::string& accountId) {
  {
    const auto map = verdicts_.value();
    auto it = map.find(accountId);
    if (it != map.end()) {
      // Only a fresh active verdict spares the request. An inactive one is asked about each time,
      // which lets a device that is active again recover.
      const auto* active = std::get_if<device_verdict::Active>(&it->second.value);
      if (active != nullptr && active->confirmedAt.elapsedNow() < maxAge_) return;
    }
  }
  try {
    readNow(accountId);
  } catch (...) {
    // Already reported through failed().
    platform::rethrowIfCancelled(std::current_exception());
  }
}

void AccountStatusRepo::failed(const std::string& accountId, const std::optional<std::string>& reason) {
  invalidate();
  verdicts_.update([&](DeviceVerdicts map) {
    auto it = map.find(accountId);
    // Only an active verdict changes here: an absent one stays absent, and an inactive one keeps
    // its first reason and time. A reason outside DEVICE_INACTIVE, or none, says nothing certain
    // about the device, so the verdict is erased rather than turned inactive.
    if (it == map.end() || !std::holds_alternative<device_verdict::Active>(it->second.value)) return map;
    if (reason && DeviceVerdict::DEVICE_INACTIVE().count(*reason)) {
      it->second = DeviceVerdict{device_verdict::Inactive{accountId, *reason, mark()}};
    } else {
      map.erase(it);
    }
    return map;
  });
}

void AccountStatusRepo::forget(const std::string& accountId) {
  // Invalidating comes first: an answer in flight then either sees the new generation and is not
  // stored, or was stored already and is erased below. In the other order it could slip in
  // between.
  invalidate();
  verdicts_.update([&](DeviceVerdicts map) {
    auto it = map.find(accountId);
    if (it != map.end() && std::holds_alternative<device_verdict::Active>(it->second.value)) map.erase(it);
    return map;
  });
}

// Drops inactive verdicts too, which forget keeps.
void AccountStatusRepo::forgetAll() {
  invalidate();
  verdicts_.set(DeviceVerdicts{});
}

void AccountStatusRepo::followRefreshes(IAccountRefresh& refresh) {
  refresh.follow({RefreshStep::ACCOUNT, true, {space::AuthorityEventKind::DEVICES}, std::nullopt},
                 [this](const std::string& accountId, const RefreshCause& cause) {
                   // Without this, a still fresh active verdict would make refreshIfStale return
                   // without asking about the change. Other causes leave the verdict to its age.
                   if (std::holds_alternative<refresh_cause::Changed>(cause)) forget(accountId);
                   refreshIfStale(accountId);
                 });
}

platform::OrderedJson VerdictReportingAccountRpc::call(const std::string& accountId, const std::string& function,
                                                       const platform::OrderedJson& parameters) {
  try {
    return rpc_->call(accountId, function, parameters);
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const model::AccountRpcException& error) {
    // The reason is passed on just for status 403; with 500 the callback gets none even if the
    // error carries one. Cancellation is not reported at all, and the caller receives the
    // exception in every case.
    failed_(accountId, error.statusCode() == 403 ? error.reason() : std::nullopt);
    throw;
  } catch (...) {
    failed_(accountId, std::nullopt);
    throw;
  }
}

}  // namespace vorla::account
