/*
 * Asks the server to drop devices, runner grants, members and a family runner that the verified
 * recipient lists do not name. runUnlessSettled first fingerprints the inputs through basis and
 * skips the work when a recent record holds the same fingerprint. Otherwise run reads the views
 * again and takes one Run object through the steps, devices first and family cases after. That
 * object collects which requests went through and which were refused. The record is then written
 * or deleted, which decides whether a later call with unchanged inputs may skip.
 */
#include "shared/family/lists/recipient_clearing.hpp"

#include <algorithm>
#include <chrono>
#include <boost/describe/enum_to_string.hpp>

#include <cctype>
#include <set>

#include "platform/bytes/hex.hpp"
#include "platform/core/enum_names.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "shared/encryption/protocol/recipient_list_codec.hpp"
#include "shared/encryption/protocol/recipient_sets.hpp"
#include "shared/family/device/space_key_reads.hpp"
#include "shared/family/devices/device_directory_reads.hpp"
#include "shared/family/family_state.hpp"
#include "shared/family/lists/list_ids.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/family/lists/stored_values.hpp"
#include "shared/family/membership_clears.hpp"
#include "shared/family/runner/runner_status_reads.hpp"
#include "shared/model/account_access.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

namespace {

using encryption::AccountState;
using FamilyListState = encryption::FamilyState;
using encryption::Recipient;
using platform::OrderedJson;

// A required text of a reply: a primitive's content; absent or null is "Required value was null.".
std::string requiredText(const OrderedJson& object, std::string_view key) {
  platform::json_detail::requireObject(object);
  const OrderedJson* found = platform::json_detail::findMember(object, key);
  if (found == nullptr || found->is_null()) throw platform::IllegalArgumentError("Required value was null.");
  return platform::primitiveContent(*found);
}

std::int64_t numberOf(const OrderedJson& object, std::string_view key) {
  platform::json_detail::requireObject(object);
  return stored::number(object, key);
}

const OrderedJson& arrayOf(const OrderedJson& object, std::string_view key) {
  platform::json_detail::requireObject(object);
  return stored::array(object, key);
}

// Gives incarnation, seq and hash in that order, so incarnation 2 at seq 5 starts with "2:5:".
std::string headText(const encryption::Head& head) {
  return std::to_string(head.incarnation) + ":" + std::to_string(head.seq) + ":" + head.hash.toText();
}

std::vector<Recipient> recipientsOf(const OrderedJson& reply) {
  std::vector<Recipient> out;
  for (const OrderedJson& element : arrayOf(reply, "recipients")) {
    platform::json_detail::requireObject(element);
    Recipient recipient;
    recipient.keyId = idBytes(requiredText(element, "key_id"));
    recipient.kind = static_cast<std::int32_t>(numberOf(element, "kind"));
    recipient.publicKey = ListBytes(platform::fromHex(requiredText(element, "public_key")));
    out.push_back(std::move(recipient));
  }
  return out;
}

// "space_id:authority_revision:epoch:" and the sorted recipients.
std::string spaceText(const OrderedJson& reply) {
  std::string out = requiredText(reply, "space_id") + ":" + std::to_string(numberOf(reply, "authority_revision")) +
                    ":" + std::to_string(numberOf(reply, "epoch")) + ":";
  std::vector<Recipient> recipients = recipientsOf(reply);
  // Sorting keeps the text, and so the fingerprint, the same when the server returns the same
  // recipients in another order.
  std::sort(recipients.begin(), recipients.end());
  for (std::size_t i = 0; i < recipients.size(); ++i) {
    if (i > 0) out += ",";
    out += recipients[i].keyId.toText() + "/" + std::to_string(recipients[i].kind) + "/" + recipients[i].publicKey.toText();
  }
  return out;
}

// One-way check: a recipient the server has beyond the verified set fails it, while one the server
// lacks does not. An empty server list passes.
bool allIn(const std::vector<Recipient>& server, const encryption::RecipientSet& verified) {
  return std::all_of(server.begin(), server.end(), [&](const Recipient& r) { return verified.contains(r); });
}

// This device on the account state, with the X25519 key it holds.
bool deviceListed(const AccountState& state, const std::string& deviceKeyId, const std::string& devicePublicKey) {
  const std::optional<encryption::Device> device = state.device(idBytes(deviceKeyId));
  // A listed device without an X25519 key counts as unlisted, as does one whose listed key differs
  // from the key held here.
  if (!device || device->x25519.size() == 0) return false;
  return device->x25519 == ListBytes(platform::fromHex(devicePublicKey));
}

std::int64_t systemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The working state of one pass.
class RecipientClearing::Run {
 public:
  Run(RecipientClearing& owner, std::string accountId) : owner_(owner), accountId_(std::move(accountId)) {}

  // Copies the names gathered so far. complete is false when the family part could not be carried
  // through.
  ClearingPass pass(bool complete) const { return ClearingPass{cleared_, refused_, std::nullopt, complete}; }

  // Runs one clear request and files its name. The name joins the cleared ones only after the
  // block returns, so a request that throws is not reported as done.
  template <class Block>
  void attempt(const std::string& name, Block&& block) {
    try {
      block();
      cleared_.push_back(name);
      owner_.lists_->note(accountId_, NoticeChange::CLEARED, name);
    } catch (const model::AccountRpcException& error) {
      // 403 and 409 mean the server refused this one request, so the pass goes on with the next.
      // Another status ends the whole pass.
      if (error.statusCode() != 403 && error.statusCode() != 409) throw;
      refused_.push_back(name);
    }
  }

  // Clears the active directory devices whose key id is missing from the verified account state.
  void clearDevices(const AccountState& state) {
    const OrderedJson directory = DeviceDirectoryReads::over(owner_.rpc_).directory(accountId_);
    // The revision comes from the same reply as the device list, which ties each request to the
    // directory state it was decided on.
    const std::int64_t expected = numberOf(directory, "authority_revision");
    const OrderedJson& devices = arrayOf(directory, "devices");
    // Checks the shape of all entries before the first request goes out, so an entry that is no
    // object is met while nothing has been cleared yet.
    for (const OrderedJson& device : devices) platform::json_detail::requireObject(device);
    for (const OrderedJson& device : devices) {
      if (requiredText(device, "state") != "active") continue;
      const std::string keyId = requiredText(device, "key_id");
      if (state.device(idBytes(keyId))) continue;
      attempt(keyId, [&] {
        owner_.rpc_->call(accountId_, "list_device_clear",
                          OrderedJson{{"p_key_id", keyId}, {"p_expected_revision", expected}});
      });
    }
  }

  // Handles the cases that need a family, from the least dependent on the family list to the most:
  // the personal grant, then members, then the family runner.
  ClearingPass clearFamilyCases(const FamilyView& view, const FamilyListState& family, const AccountState& state) {
    const std::string familyId = model::uuidFromBytes(view.familyId.view());
    const RunnerStatusReads runnerReads = RunnerStatusReads::over(owner_.rpc_);
    const OrderedJson runnerStatus = runnerReads.status(accountId_, familyId);
    std::optional<std::string> enrollment;
    // The enrollment stays empty when the status is no object or the field is absent or null, and
    // both runner steps are then skipped.
    if (runnerStatus.is_object()) {
      const OrderedJson* found = platform::json_detail::findMember(runnerStatus, "enrollment_id");
      if (found != nullptr) enrollment = platform::primitiveContentOrNull(*found);
    }
    // Comes before the check on the family view because it compares the grant with the own account
    // state alone.
    if (enrollment) clearPersonalGrant(runnerReads, *enrollment, state);
    // Members and the runner are judged by the family list, so an outdated view must not lead to
    // removals. The pass ends here as incomplete.
    if (view.sync != ListSync::CURRENT || view.serverHasHigherIncarnation) return pass(false);

    const OrderedJson space = SpaceKeyReads::over(owner_.rpc_).status(accountId_, familyId);
    const std::int64_t memberRevision = numberOf(space, "authority_revision");
    const std::int64_t epoch = numberOf(space, "epoch");
    clearMembers(familyId, family, memberRevision);

    if (!enrollment) return pass(true);
    // The family list names this very enrollment, so the runner stays.
    if (family.runner && family.runner->enrollmentId == idBytes(*enrollment)) return pass(true);
    if (epoch < 1) return pass(true);
    // A queued change that names the runner has not reached the verified list yet. Clearing now
    // would remove a runner that is about to be listed.
    if (pendingNames(view, idBytes(*enrollment))) return pass(true);
    attempt("runner:" + *enrollment, [&] {
      owner_.rpc_->call(accountId_, "list_runner_clear",
                        OrderedJson{{"p_family_id", familyId},
                                    {"p_enrollment_id", *enrollment},
                                    {"p_expected_generation", numberOf(runnerStatus, "generation")}});
    });
    return pass(true);
  }

  // Moves the names out instead of copying them, so the Run must not be used afterwards; hence the
  // rvalue qualifier.
  ClearingPass cleared() && { return ClearingPass{std::move(cleared_), std::move(refused_), std::nullopt, true}; }

 private:
  // Clears an approved personal grant unless the account state names the same recipient key for
  // its runner.
  void clearPersonalGrant(const RunnerStatusReads& reads, const std::string& enrollment, const AccountState& state) {
    const OrderedJson grant = reads.personal(accountId_, enrollment);
    if (grant.is_null()) return;
    platform::json_detail::requireObject(grant);
    // Read before the state is checked, so a grant that is not approved must carry this field too,
    // or the pass fails.
    const ListBytes recipientKeyId = idBytes(requiredText(grant, "recipient_key_id"));
    if (requiredText(grant, "state") != "approved") return;
    if (state.runnerPersonal && state.runnerPersonal->recipientKeyId == recipientKeyId) return;
    attempt("personal:" + enrollment, [&] {
      owner_.rpc_->call(accountId_, "list_runner_personal_clear",
                        OrderedJson{{"p_enrollment_id", enrollment},
                                    {"p_expected_grant_revision", numberOf(grant, "revision")}});
    });
  }

  // Takes the server's member ids and clears those absent from the verified family list. A null
  // status means there are no members to compare.
  void clearMembers(const std::string& familyId, const FamilyListState& family, std::int64_t memberRevision) {
    const OrderedJson status = FamilyStatusReads::over(owner_.rpc_).status(accountId_);
    if (status.is_null()) return;
    std::vector<std::string> ids;
    for (const OrderedJson& member : arrayOf(status, "members")) {
      platform::json_detail::requireObject(member);
      ids.push_back(requiredText(member, "account_id"));
    }
    const MembershipClears clears = MembershipClears::over(owner_.rpc_);
    for (const std::string& id : ids) {
      if (family.member(idBytes(id))) continue;
      attempt("member:" + id, [&] {
        // The own account cannot be treated like another member: it leaves the family, while
        // others are cleared by id.
        if (id == accountId_) {
          clears.leave(accountId_, familyId, memberRevision);
        } else {
          clears.clear(accountId_, familyId, id, memberRevision);
        }
      });
    }
  }

  // A queued family change about to name the enrollment as the family runner.
  bool pendingNames(const FamilyView& view, const ListBytes& enrollment) const {
    const encryption::RecipientListCodec codec(owner_.crypto_);
    for (const PendingListOperation& operation : owner_.lists_->store()->pending(accountId_)) {
      if (operation.kind != encryption::ListKind::FAMILY || operation.listId != view.familyId) continue;
      const encryption::Body body = codec.decode(operation.version.body.view());
      // get_if gives null when the queued body holds no family state, and such an operation is
      // passed over.
      const auto* state = std::get_if<FamilyListState>(&body.state);
      if (state != nullptr && state->runner && state->runner->enrollmentId == enrollment) return true;
    }
    return false;
  }

  RecipientClearing& owner_;
  std::string accountId_;
  std::vector<std::string> cleared_;
  std::vector<std::string> refused_;
};

// An empty now falls back to the system clock in milliseconds. The same clock stamps the records
// and measures their age.
RecipientClearing::RecipientClearing(std::shared_ptr<RecipientListRepo> lists, std::shared_ptr<services::IAccountRpc> rpc,
                                     std::shared_ptr<encryption::ICryptoBox> crypto, Now now)
    : lists_(std::move(lists)), rpc_(std::move(rpc)), crypto_(std::move(crypto)), now_(now ? std::move(now) : systemNowMs) {}

std::size_t ClearingPass::hashCode() const noexcept {
  const std::hash<std::string> text;
  // Each list enters with its length first, so names cannot slide from one list to the other.
  std::size_t h = 17;
  for (const auto* names : {&cleared, &refused}) {
    h = 31 * h + names->size();
    for (const auto& name : *names) h = 31 * h + text(name);
  }
  // A missing skip reason hashes as 0, so it adds no text of its own.
  h = 31 * h + (skipped ? text(*skipped) : 0);
  return 31 * h + (complete ? 1231 : 1237);
}

// Skips the pass if its inputs match a recent record, and otherwise runs it. Without a fingerprint
// the pass still runs, but leaves no record behind.
ClearingPass RecipientClearing::runUnlessSettled(const std::string& accountId, const std::string& deviceKeyId,
                                                 const std::string& devicePublicKey, const ClearingReads& reads) {
  std::optional<std::string> fingerprint;
  try {
    fingerprint = basis(accountId, deviceKeyId, devicePublicKey, reads);
  } catch (const std::exception&) {
    // A failed fingerprint only costs the shortcut, so the error is dropped. Cancellation has to
    // get through, or the pass would start after the caller gave up.
    platform::rethrowIfCancelled();
  }
  if (fingerprint && settled(accountId, *fingerprint)) return ClearingPass{{}, {}, "settled", false};
  ClearingPass pass = run(accountId, deviceKeyId, devicePublicKey);
  if (fingerprint && pass.clean()) {
    lists_->putClearingRecord(accountId, ClearingRecord{*fingerprint, now_()});
  } else {
    // Removing the record makes the next call run a pass again instead of settling on an older
    // result.
    lists_->deleteClearingRecord(accountId);
  }
  return pass;
}

// True when the stored record has this basis and is younger than the full-pass interval. A record
// that cannot be read counts as absent, which leads to a pass.
bool RecipientClearing::settled(const std::string& accountId, const std::string& basis) {
  std::optional<ClearingRecord> record;
  try {
    record = lists_->clearingRecord(accountId);
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
    return false;
  }
  if (!record || record->basis != basis) return false;
  // Unsigned subtraction also covers a clock set back: with now 1000 and a record at 1500 the
  // difference wraps to a huge age, so the record counts as expired.
  const auto age = static_cast<std::uint64_t>(now_()) - static_cast<std::uint64_t>(record->atMs);
  return age < static_cast<std::uint64_t>(FULL_PASS_INTERVAL_MS);
}

// Builds the fingerprint from list heads, recipients and membership. Returns nothing whenever the
// inputs already show that work may be due or that a view is not current, which forces a pass.
std::optional<std::string> RecipientClearing::basis(const std::string& accountId, const std::string& deviceKeyId,
                                                    const std::string& devicePublicKey, const ClearingReads& reads) {
  // Queued operations mean the stored lists are about to change, so no fingerprint is formed from
  // them.
  if (!lists_->store()->pending(accountId).empty()) return std::nullopt;
  const ListViews views = lists_->views(accountId);
  const OwnAccountView& own = views.first;
  if (own.sync != ListSync::CURRENT || own.serverHasHigherIncarnation || !own.latest()) return std::nullopt;
  const encryption::VerifiedAccount latest = *own.latest();
  const AccountState& state = latest.state;
  if (!deviceListed(state, deviceKeyId, devicePublicKey)) return std::nullopt;

  std::optional<FamilyListState> family;
  std::optional<encryption::RunnerEntry> runner;
  if (views.second) {
    if (views.second->sync != ListSync::CURRENT || views.second->serverHasHigherIncarnation || !views.second->family) {
      return std::nullopt;
    }
    family = views.second->family->state;
    runner = family->runner;
  }
  // A server recipient outside the verified set may need clearing, so this state must not be
  // recorded as settled.
  if (!allIn(recipientsOf(reads.personalSpace), encryption::personalRecipients(state, runner))) return std::nullopt;

  std::vector<std::string> lines{"clearing-basis.v1", deviceKeyId, headText(latest.head), spaceText(reads.personalSpace)};
  // Adds the family list's head, so a new family version changes the fingerprint even if the
  // server's replies stay the same.
  lines.push_back(views.second ? views.second->familyId.toText() + ":" + headText(views.second->family->head)
                               : std::string("no_family_list"));
  // With a held family its text alone stands for the family part, and neither the family reply nor
  // its space is looked at.
  if (reads.heldFamily) {
    lines.push_back("held:" + *reads.heldFamily);
  } else if (!reads.family || reads.family->is_null()) {
    lines.push_back("no_family");
  } else {
    if (!reads.familySpace) return std::nullopt;
    const OrderedJson& status = *reads.family;
    std::vector<std::string> ids;
    for (const OrderedJson& member : arrayOf(status, "members")) {
      platform::json_detail::requireObject(member);
      ids.push_back(requiredText(member, "account_id"));
    }
    // Sorted so that the order of members in the reply does not change the fingerprint.
    std::sort(ids.begin(), ids.end());
    // Without a stored family list there is nothing to compare against, yet the members and space
    // below still enter the fingerprint.
    if (family) {
      for (const std::string& id : ids) {
        if (!family->member(idBytes(id))) return std::nullopt;
      }
      if (!allIn(recipientsOf(*reads.familySpace), encryption::familyRecipients(*family, views.second->accounts))) {
        return std::nullopt;
      }
    }
    // An absent or null revision becomes an empty line, whereas a missing family_id throws and
    // leaves the caller without a fingerprint.
    std::string revision;
    if (const OrderedJson* found = platform::json_detail::findMember(status, "membership_revision")) {
      revision = platform::primitiveContentOrNull(*found).value_or("");
    }
    std::string joined;
    for (std::size_t i = 0; i < ids.size(); ++i) joined += (i > 0 ? "," : "") + ids[i];
    lines.push_back(requiredText(status, "family_id"));
    lines.push_back(revision);
    lines.push_back(joined);
    lines.push_back(spaceText(*reads.familySpace));
  }
  std::string text;
  // One line per part, joined by newlines without a trailing one, then hashed to a hex text of
  // fixed length.
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\n" : "") + lines[i];
  return platform::toHex(crypto_->sha256(platform::Bytes(text.begin(), text.end())));
}

// Reads the views anew instead of relying on those seen by basis, and checks that the own list is
// current and holds this device before a request is sent.
ClearingPass RecipientClearing::run(const std::string& accountId, const std::string& deviceKeyId,
                                    const std::string& devicePublicKey) {
  const ListViews views = lists_->views(accountId);
  const OwnAccountView& own = views.first;
  if (own.sync != ListSync::CURRENT || own.serverHasHigherIncarnation) {
    // The reason carries the sync state, so BEHIND gives "own_list_behind". A current list with a
    // higher incarnation on the server gives "own_list_current".
    return ClearingPass{{}, {}, "own_list_" + platform::lowerName(own.sync), false};
  }
  const std::optional<encryption::VerifiedAccount> latest = own.latest();
  if (!latest) throw platform::IllegalStateError("Required value was null.");
  const AccountState& state = latest->state;
  // A device the list does not name, or names with another key, must not remove others on the
  // strength of that list.
  if (!deviceListed(state, deviceKeyId, devicePublicKey)) return ClearingPass{{}, {}, "device_unlisted", false};

  Run pass(*this, accountId);
  pass.clearDevices(state);
  // Without a family view the device step is the whole pass, and it counts as complete. A view
  // without verified family content leaves it incomplete.
  if (!views.second) return std::move(pass).cleared();
  if (!views.second->family) return pass.pass(false);
  return pass.clearFamilyCases(*views.second, views.second->family->state, state);
}

}  // namespace vorla::family
