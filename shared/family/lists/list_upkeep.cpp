/*
 * Brings an account's stored recipient lists back in step with the server and with the families it
 * belongs to. settlePendingVersions is the main path: it reads the views, drops departed families
 * if access is denied, settles queued versions, handles a restarted family, and last moves the
 * member reference to the own head. Adopting a family as a member and clearing unlisted recipients
 * are separate entry points. The steps share the list repo held by setup_, and signing happens
 * inside withSeed blocks.
 */
#include "shared/family/lists/list_upkeep.hpp"

#include <vector>

#include "platform/async/context.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "shared/family/lists/list_flows.hpp"
#include "shared/model/account_access.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

using platform::OrderedJson;

namespace {

const char* const kAccessDenied = "list_access_denied";

// A member of a restarted reply: present and not null.
std::string restartMember(const OrderedJson& reply, std::string_view key) {
  const OrderedJson* found = platform::json_detail::findMember(reply, key);
  if (found == nullptr || found->is_null()) throw platform::IllegalStateError("Required value was null.");
  return platform::primitiveContent(*found);
}

}  // namespace

// Members are initialized in the order the class declares them, not in the order written here. A
// parameter may be moved only by the last member that uses it, so statusReads_ has to stay
// declared after backend_ and keyReads_, and setup_ after crypto_.
ListUpkeep::ListUpkeep(std::shared_ptr<IFamilySetupBackend> backend, std::shared_ptr<encryption::ICryptoBox> crypto,
                       std::shared_ptr<DeviceIdentityStore> identities, std::shared_ptr<RecipientClearing> clearing,
                       std::shared_ptr<RecipientListRepo> lists, SetupLists::DeviceModel deviceModel)
    : backend_(backend),
      crypto_(crypto),
      identities_(std::move(identities)),
      clearing_(std::move(clearing)),
      setup_(std::make_shared<SetupLists>(std::move(lists), std::move(crypto), std::move(deviceModel))),
      keyReads_(SpaceKeyReads::over(backend)),
      statusReads_(FamilyStatusReads::over(std::move(backend))) {}

void ListUpkeep::settlePendingVersions(const std::string& accountId, const LocalSetupIdentity& identity) {
  ListViews views = [&] {
    try {
      return lists().views(accountId);
    } catch (const model::AccountRpcException& e) {
      // Only a denied access hints at a family the account has left; other failures go straight to
      // the caller. If no stored family turns out to be departed, the denial has another cause and
      // is rethrown.
      if (e.reason() != std::optional<std::string>(kAccessDenied)) throw;
      if (!dropDepartedFamilies(accountId, identity)) throw;
    }
    // Second and last read, now without the departed families. A denial here is not caught again.
    return lists().views(accountId);
  }();

  std::optional<RunnerEntry> runner;
  if (views.second && views.second->family) runner = views.second->family->state.runner;
  // The runner comes from a verified family only; without one, settling goes on with none.
  setup_->settle(accountId, runner);

  std::optional<std::pair<std::string, std::string>> restarted;
  // The server is asked about a restart only while no family is stored, which may have become true
  // through the drop above.
  if (lists().store()->families(accountId).empty()) restarted = restartStatus(accountId);
  if (restarted || lists().storedOwnIncarnation(accountId) >= 2) resetModeFamily(accountId, identity);
  // Noted after the reset, so a reset that throws leaves no notice behind. The detail is the
  // family id and the restart time joined by a colon.
  if (restarted) lists().note(accountId, NoticeChange::FAMILY_RESTARTED, restarted->first + ":" + restarted->second);
  followOwnHead(accountId, identity);
}

void ListUpkeep::followOwnHead(const std::string& accountId, const LocalSetupIdentity& identity) {
  identities_->withSeed(identity, [&](const platform::Bytes& seed) {
    ListFlows(setup_->lists(), crypto_).followOwnHead(accountId, identity.deviceKeyId, seed);
  });
}

bool ListUpkeep::dropDepartedFamilies(const std::string& accountId, const LocalSetupIdentity& identity) {
  const FamilyAccessStatus access = statusReads_.access(accountId);
  const std::optional<ListBytes> current =
      access.familyId ? std::optional<ListBytes>(ListBytes(model::uuidToBytes(*access.familyId))) : std::nullopt;
  std::vector<ListBytes> departed;
  for (const ListBytes& family : lists().store()->families(accountId)) {
    // Without a current family, every stored one counts as departed. With A and B stored and B
    // current, only A is dropped.
    if (family != current) departed.push_back(family);
  }
  // All grants are removed before any family is dropped, because the removal looks up the runner
  // in the stored family. If it throws, the families are still stored and the next run starts
  // over.
  for (const ListBytes& family : departed) removeDepartedHost(accountId, identity, family);
  for (const ListBytes& family : departed) lists().dropFamily(accountId, family);
  return !departed.empty();
}

void ListUpkeep::removeDepartedHost(const std::string& accountId, const LocalSetupIdentity& identity,
                                    const ListBytes& familyId) {
  try {
    removeDepartedHostOnce(accountId, identity, familyId);
  } catch (const model::AccountRpcException& e) {
    // Every device of the account hears of the departure and removes the same grant: the one
    // whose version came second reads the list again, and finds the grant gone or signs its
    // removal anew on the head the other one made.
    if (e.reason() != std::optional<std::string>("list_position_taken") &&
        e.reason() != std::optional<std::string>("list_head_changed")) {
      throw;
    }
    // Tried again once, from a fresh read of the own list; a second conflict reaches the caller.
    removeDepartedHostOnce(accountId, identity, familyId);
  }
}

void ListUpkeep::removeDepartedHostOnce(const std::string& accountId, const LocalSetupIdentity& identity,
                                        const ListBytes& familyId) {
  const std::optional<RunnerEntry> runner = lists().storedFamilyRunner(accountId, familyId);
  if (!runner) return;
  const OwnAccountView own = lists().refreshAccount(accountId, runner);
  // The removal is signed on top of this view, so it must be the current head. Throwing also keeps
  // the caller from dropping the family while its grant may still stand.
  if (own.sync != ListSync::CURRENT) throw ListUnverifiedException();
  if (!own.chain) return;
  const std::optional<encryption::RunnerPersonal>& grant = own.chain->latest().state.runnerPersonal;
  // Only the grant for the departed family's runner is removed. A missing grant or one with
  // another enrollment id ends the step quietly, which makes repeating it harmless.
  if (!grant || grant->enrollmentId != runner->enrollmentId) return;
  const SignedVersion version = identities_->withSeed(identity, [&](const platform::Bytes& seed) {
    return ListFlows(setup_->lists(), crypto_).runnerPersonalRemove(accountId, own, std::nullopt,
                                                                    identity.deviceKeyId, seed);
  });
  // The version was already queued as pending while it was signed. It is committed only with the
  // receipt of a successful append, so a failed append leaves it queued.
  const ListReceipt receipt = lists().backend()->append(accountId, version);
  lists().commitAccount(accountId, own, version, receipt, runner);
}

std::optional<std::pair<std::string, std::string>> ListUpkeep::restartStatus(const std::string& accountId) {
  OrderedJson reply;
  try {
    reply = backend_->call(accountId, FamilySetupOperation::FAMILY_RESTART_STATUS, OrderedJson::object());
  } catch (const platform::CancellationError&) {
    throw;
  } catch (...) {
    // An unanswered question counts as "not restarted" and does not stop the upkeep. A reply that
    // does report a restart is read strictly: a missing member or a malformed family id throws.
    return std::nullopt;
  }
  if (!reply.is_object()) return std::nullopt;
  const auto restarted = reply.find("restarted");
  if (restarted == reply.end() || !restarted->is_boolean() || !restarted->get<bool>()) return std::nullopt;
  const std::string familyId = restartMember(reply, "family_id");
  if (!model::isInCanonicalForm(familyId)) throw platform::IllegalArgumentError("Failed requirement.");
  return std::make_pair(familyId, restartMember(reply, "restarted_at"));
}

void ListUpkeep::resetModeFamily(const std::string& accountId, const LocalSetupIdentity& identity) {
  const FamilyAccessStatus access = statusReads_.access(accountId);
  if (!access.familyId || access.held) return;
  const ListBytes family(model::uuidToBytes(*access.familyId));
  // A family that is already stored needs no new genesis.
  if (lists().store()->families(accountId).count(family) != 0) return;
  const OrderedJson status = keyReads_.status(accountId, *access.familyId);
  const OrderedJson* epoch = platform::json_detail::findMember(status, "epoch");
  if (epoch == nullptr) throw platform::NoSuchElementError("Key epoch is missing in the map.");
  // A numeric epoch ends the step. A missing member throws, so only one that is present without
  // being a number, such as null, leads to the reset.
  if (epoch->is_number()) return;
  identities_->withSeed(identity, [&](const platform::Bytes& seed) {
    setup_->resetFamilyGenesis(accountId, *access.familyId, identity.deviceKeyId, seed);
  });
}

void ListUpkeep::adoptMemberFamily(const std::string& accountId, const std::string& familyId) {
  const ListBytes family(model::uuidToBytes(familyId));
  if (lists().store()->families(accountId).count(family) != 0) return;
  const OwnAccountView own = lists().refreshAccount(accountId, std::nullopt);
  // An own list that is not current postpones the adoption without an error; the family stays
  // unstored, so a later call tries again.
  if (own.sync != ListSync::CURRENT) return;
  lists().adoptFamilyForMember(accountId, family, own);
}

void ListUpkeep::clearUnlisted(const std::string& accountId, const LocalSetupIdentity& identity,
                               std::shared_ptr<SharedListViews> context, const ClearingReads& reads) {
  if (!clearing_) return;
  try {
    // The shared views are installed as a context element just for this call, so list reads inside
    // the clearing can find them.
    platform::withContextElement(SharedListViews::Key, std::move(context), [&] {
      clearing_->runUnlessSettled(accountId, identity.deviceKeyId, identity.devicePublicKey, reads);
    });
  } catch (const platform::CancellationError&) {
    throw;
  } catch (...) {
  }
}

}  // namespace vorla::family
