/*
 * Builds the device list of an account from its own account list, the device_activity reply and
 * verified labels, and removes devices through signed list changes. refresh publishes a snapshot
 * in holder_ only while the access state it started from still stands, and a subscription clears
 * the held one when account or device key changes; publishMutex_ keeps these two apart. revoke and
 * revokeOthers first match the caller's snapshot with the signed-in account, then remove, follow
 * the new list head, revoke tokens and refresh. removeSelf only removes, and followRefreshes
 * repeats refresh on account events.
 */
#include "shared/family/devices/devices_repo.hpp"

#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/family/lists/stored_values.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

namespace {

using platform::OrderedJson;

// The pointer leads into the object that state owns, so the caller must hold its own shared
// pointer for as long as it uses the result.
const model::account_access::SpaceReady* spaceReady(const account::AccountAccessStatePtr& state) {
  return state ? std::get_if<model::account_access::SpaceReady>(state.get()) : nullptr;
}

// Whether the access state is still SpaceReady as `before`. The state is held while it is
// compared: once a transition replaces it, the stream no longer keeps it alive.
bool stillReady(const account::IAccountAccessRepo& access, const model::account_access::SpaceReady& before) {
  const account::AccountAccessStatePtr state = access.state().value();
  const auto* ready = spaceReady(state);
  return ready != nullptr && *ready == before;
}

std::optional<std::string> optionalText(const OrderedJson& object, const char* key) {
  const OrderedJson* found = platform::json_detail::findMember(object, key);
  if (found == nullptr || found->is_null()) return std::nullopt;
  return platform::primitiveContent(*found);
}

}  // namespace

DevicesRepo::DevicesRepo(Collaborators k)
    : rpc_(std::move(k.rpc)),
      devices_(std::move(k.devices)),
      crypto_(k.crypto),
      access_(std::move(k.access)),
      auth_(std::move(k.auth)),
      lists_(k.lists),
      labels_(std::move(k.labels)),
      revokeTokens_(std::move(k.revokeTokens)),
      flows_(std::move(k.lists), std::move(k.crypto)) {
  following_ = access_->state().subscribe(k.dispatcher ? k.dispatcher : platform::Dispatchers::defaultDispatcher(),
                                          [this](const account::AccountAccessStatePtr& state) {
    // The same lock under which refresh checks and publishes, so a snapshot cannot land between
    // this comparison and the clearing.
    std::lock_guard lock(publishMutex_);
    holder_.update([&](const std::optional<DevicesSnapshot>& held) -> std::optional<DevicesSnapshot> {
      if (!held) return std::nullopt;
      const auto* ready = spaceReady(state);
      // Only account and device key count here. A held snapshot therefore survives other changes
      // of SpaceReady, while a running refresh compares the whole value and fails on them.
      if (ready && held->accountId == ready->accountId && held->currentDeviceId == ready->deviceKeyId) return held;
      return std::nullopt;
    });
  });
}

void DevicesRepo::checkSignedIn(const std::string& accountId) {
  const account::AuthState state = auth_->state().value();
  const auto* authenticated = std::get_if<account::auth_state::Authenticated>(&state);
  if (authenticated == nullptr || authenticated->user.id != accountId) throw platform::IllegalStateError();
}

// Keeps a removal from acting on a list that was loaded under another account or device key.
std::string DevicesRepo::requireCurrentAccount(const DevicesSnapshot& snapshot) {
  const account::AccountAccessStatePtr state = access_->state().value();
  const auto* ready = spaceReady(state);
  if (ready == nullptr) throw AccountSetupNotFinishedException();
  if (snapshot.accountId != ready->accountId || snapshot.currentDeviceId != ready->deviceKeyId) {
    throw platform::IllegalStateError();
  }
  checkSignedIn(ready->accountId);
  return ready->accountId;
}

DevicesSnapshot DevicesRepo::refresh() {
  // Numbered at the start so that a slow refresh cannot replace a newer result. If refresh 2
  // publishes first, refresh 1 finds 1 > 2 false: its caller still gets the snapshot, but holder_
  // keeps the newer one.
  const std::uint64_t number = ++nextRefresh_;
  const account::AccountAccessStatePtr state = access_->state().value();
  const auto* ready = spaceReady(state);
  if (ready == nullptr) throw AccountSetupNotFinishedException();
  const model::account_access::SpaceReady before = *ready;
  checkSignedIn(before.accountId);
  DevicesSnapshot snapshot =
      devices_->withDevice(before.accountId, [&](const FamilyDeviceIdentity& identity) { return read(identity, before.accountId); });
  // The reads above block, and the account or its access may have changed meanwhile.
  if (!stillReady(*access_, before)) throw platform::IllegalStateError();
  checkSignedIn(snapshot.accountId);
  std::lock_guard lock(publishMutex_);
  // Checked again under the lock: a change after the check above would otherwise be cleared by
  // the subscription before this snapshot of the old access lands.
  if (!stillReady(*access_, before)) throw platform::IllegalStateError();
  if (number > publishedRefresh_) {
    publishedRefresh_ = number;
    holder_.set(snapshot);
  }
  return snapshot;
}

// Listed devices come first in list order, then reported keys the list does not hold. With A and B
// listed and B and C reported, A has no activity, B has both, and C follows as UNVERIFIED.
DevicesSnapshot DevicesRepo::read(const FamilyDeviceIdentity& identity, const std::string& accountId) {
  const encryption::AccountState state = shownOwnHead(accountId);
  const platform::OrderedMap<std::string, DeviceActivity> reported = activity(accountId);
  // A list without this very device cannot be shown as its own, and an oversized activity reply is
  // refused whole.
  if (reported.size() > MAX_ACTIVITY || !state.device(ListBytes(model::uuidToBytes(identity.keyId)))) {
    throw platform::IllegalStateError();
  }
  std::vector<TrustedDevice> entries;
  for (const encryption::Device& device : state.devices) {
    TrustedDevice entry;
    entry.deviceId = model::uuidFromBytes(device.keyId.view());
    const std::optional<VerifiedDeviceLabel> verified =
        labels_ ? labels_->verified(accountId, identity.personalSpaceId, device) : std::nullopt;
    // The description is filled in only from a record whose label matched; otherwise these fields
    // keep their defaults.
    if (verified && verified->display) {
      entry.platform = verified->display->platform;
      entry.deviceModel = verified->display->deviceModel;
      entry.appVersion = verified->display->appVersion;
      entry.osVersion = verified->display->osVersion;
    }
    if (const DeviceActivity* act = reported.find(entry.deviceId)) {
      entry.lastSeenAt = act->lastActiveAt;
      entry.createdAt = act->addedAt.value_or("");
      entry.signedIn = act->signedIn;
    }
    entry.listing = DeviceListing::LISTED;
    if (verified) entry.verifiedLabel = verified->label;
    entries.push_back(std::move(entry));
  }
  // Such an entry gets only its id and the time it was added; the reported last activity and
  // sign-in are not carried over.
  for (const auto& [key, act] : reported) {
    if (state.device(ListBytes(model::uuidToBytes(key)))) continue;
    TrustedDevice entry;
    entry.deviceId = key;
    entry.createdAt = act.addedAt.value_or("");
    entry.listing = DeviceListing::UNVERIFIED;
    entries.push_back(std::move(entry));
  }
  return DevicesSnapshot{identity.keyId, std::move(entries), accountId};
}

encryption::AccountState DevicesRepo::shownOwnHead(const std::string& accountId) {
  const OwnAccountView own = lists_->shownViews(accountId).first;
  ListFlows::requireCurrent(own.sync);
  return ListFlows::requireLatest(own).state;
}

platform::OrderedMap<std::string, DevicesRepo::DeviceActivity> DevicesRepo::activity(const std::string& accountId) {
  const OrderedJson reply = rpc_->call(accountId, "device_activity", OrderedJson::object());
  if (!reply.is_array()) platform::json_detail::wrongType({}, "an array", reply.type_name());
  platform::OrderedMap<std::string, DeviceActivity> out;
  for (const OrderedJson& element : reply) {
    platform::json_detail::requireObject(element);
    const std::string key = platform::primitiveContent(stored::member(element, "key_id"));
    const OrderedJson& signedIn = stored::member(element, "signed_in");
    // Checked strictly: the text "true" is refused, and one bad element fails the whole reply
    // instead of being skipped.
    if (!signedIn.is_boolean()) platform::json_detail::wrongType({"signed_in", ""}, "a boolean", signedIn.type_name());
    out.put(key, DeviceActivity{signedIn.get<bool>(), optionalText(element, "last_active_at"), optionalText(element, "added_at")});
  }
  return out;
}

std::int64_t DevicesRepo::directoryRevision(const std::string& accountId) {
  return stored::number(DeviceDirectoryReads::over(rpc_).directory(accountId), "authority_revision");
}

// Removes one key. Views are read anew on each call, so in a series every change is signed on top
// of the one before.
void DevicesRepo::removeListed(const std::string& accountId, const FamilyDeviceIdentity& identity,
                               const std::string& keyId, std::int64_t expectedRevision) {
  const auto [own, family] = flows_.views(accountId);
  ListFlows::requireCurrent(own.sync);
  std::optional<encryption::RunnerEntry> familyRunner;
  // The runner is taken only from a family view that is CURRENT; otherwise signing and commit both
  // go without one.
  if (family && family->sync == ListSync::CURRENT && family->family) familyRunner = family->family->state.runner;
  const SignedVersion signed_ = flows_.deviceRemove(accountId, own, identity, keyId, familyRunner);
  OrderedJson parameters = OrderedJson::object();
  parameters["p_key_id"] = keyId;
  parameters["p_expected_revision"] = expectedRevision;
  // The doubled backslash is C++ escaping: the text sent starts with one backslash and an x.
  parameters["p_body"] = "\\x" + signed_.body.toText();
  parameters["p_signature"] = "\\x" + signed_.signature.toText();
  const OrderedJson reply = rpc_->call(accountId, "list_device_revoke", parameters);
  // Comes after the call, so a refused revocation leaves the local list uncommitted.
  lists_->commitAccount(accountId, own, signed_, ListFlows::listReceiptOf(reply), familyRunner);
}

// The devices have already left the list when this runs, so a token failure must not make the
// removal look failed.
void DevicesRepo::revokeTokensQuietly(const std::set<std::string>& keyIds) {
  try {
    revokeTokens_(keyIds);
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
  }
}

// A failed refresh is handed back as a value, which lets the caller tell "removed, but not
// reloaded" from a removal that failed.
DevicesRefresh DevicesRepo::refreshAfterWrite() {
  try {
    return DevicesRefresh::success(refresh());
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
    return DevicesRefresh::failure(std::current_exception());
  }
}

DevicesRefresh DevicesRepo::revoke(const DevicesSnapshot& snapshot, const std::string& deviceId) {
  if (deviceId == snapshot.currentDeviceId) throw platform::IllegalArgumentError();
  const std::string accountId = requireCurrentAccount(snapshot);
  devices_->withFreshDevice(accountId, [&](const FamilyDeviceIdentity& identity) {
    // Checked again with the identity actually in use, as the check above knows only the
    // snapshot's id.
    if (deviceId == identity.keyId) throw platform::IllegalArgumentError();
    removeListed(accountId, identity, deviceId, directoryRevision(accountId));
    flows_.followOwnHeadAfterChange(accountId, identity.keyId, identity.seed);
  });
  revokeTokensQuietly({deviceId});
  return refreshAfterWrite();
}

std::pair<std::int32_t, DevicesRefresh> DevicesRepo::revokeOthers(const DevicesSnapshot& snapshot) {
  const std::string accountId = requireCurrentAccount(snapshot);
  const std::vector<std::string> others =
      devices_->withFreshDevice(accountId, [&](const FamilyDeviceIdentity& identity) {
        const OwnAccountView own = flows_.views(accountId).first;
        // The ids come from the latest own list, not from the snapshot: devices listed since then
        // are removed too, and UNVERIFIED entries are not touched.
        const encryption::VerifiedAccount latest = ListFlows::requireLatest(own);
        std::vector<std::string> ids;
        for (const encryption::Device& device : latest.state.devices) {
          const std::string id = model::uuidFromBytes(device.keyId.view());
          if (id != identity.keyId) ids.push_back(id);
        }
        // Each removal moves the list on, so the directory revision is fetched again every time.
        // Collecting the ids first keeps the loop independent of those changes.
        for (const std::string& id : ids) removeListed(accountId, identity, id, directoryRevision(accountId));
        flows_.followOwnHeadAfterChange(accountId, identity.keyId, identity.seed);
        return ids;
      });
  revokeTokensQuietly(std::set<std::string>(others.begin(), others.end()));
  // With three listed devices, this one included, the count is 2.
  return {static_cast<std::int32_t>(others.size()), refreshAfterWrite()};
}

bool DevicesRepo::removeSelf(const std::string& accountId) {
  return devices_->withDeviceLeaving(accountId, [&](const FamilyDeviceIdentity& identity) {
    const OwnAccountView own = flows_.views(accountId).first;
    // The last device of the list is not removed: with one listed the result is false and nothing
    // is sent.
    if (ListFlows::requireLatest(own).state.devices.size() < 2) return false;
    removeListed(accountId, identity, identity.keyId, directoryRevision(accountId));
    return true;
  });
}

void DevicesRepo::followRefreshes(account::IAccountRefresh& accountRefresh) {
  account::FollowOptions options;
  options.step = account::RefreshStep::REPOS;
  options.onForeground = false;
  options.kinds = {space::AuthorityEventKind::DEVICES, space::AuthorityEventKind::LISTS};
  options.onJoined = false;
  accountRefresh.follow(options, [this](const std::string& accountId, const account::RefreshCause&) {
    // Events only renew a list that is already held for this account; they do not load a first
    // one.
    const std::optional<DevicesSnapshot> held = holder_.value();
    if (held && held->accountId == accountId) this->refresh();
  });
}

}  // namespace vorla::family
