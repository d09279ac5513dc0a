#pragma once
// The backend's recipient-list procedures on the local backend: "list_heads",
// "list_heads_all", "list_page", "list_append", "family_holds", "family_status" and
// "family_access_status", answered from the lists held per account. "list_append" decodes the
// body with the real list codec, refuses a taken position (409 "list_position_taken") and a
// moved head (409 "list_head_changed") and answers the new head. A list the calling account
// may not read is refused with 403 "list_access_denied". A family changes as its members leave
// or end it and as holds are lifted; every account its signed family list names (verified as a
// reader verifies it) is one of its members. Every route can be scripted.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared/encryption/protocol/list_state.hpp"
#include "shared/encryption/protocol/recipient_list_codec.hpp"
#include "shared/encryption/protocol/verified_lists.hpp"
#include "testing/backend/local_backend.hpp"
#include "testing/backend/scripted_procedures.hpp"
#include "testing/state/saved_state.hpp"

namespace vorla::localservices {

// The held lists, grants and families are its saved state.
class ListStandIn : public SavedState {
 public:
  using Json = nlohmann::ordered_json;

  // Registers the procedures on backend, which must outlive this object.
  ListStandIn(LocalBackend& backend, std::shared_ptr<encryption::ICryptoBox> crypto);
  // Takes the lock: the teardown is ordered after the last answer a server thread wrote.
  ~ListStandIn() override;

  // Lets the account read (and append to) a list that is not its own.
  void grant(const std::string& accountId, encryption::ListKind kind, const encryption::ListBytes& listId);
  // The family of an account as "family_status", "family_holds" and "family_access_status" see it:
  // the members given here and, once the family's list is held and verifies, every other account
  // that list names (less those that left).
  struct Family {
    std::string familyId;
    std::string createdAt;
    std::vector<std::string> members;
    std::vector<std::string> held;
  };
  void family(const std::string& accountId, Family family);
  // The family the account is in, as "family_status" sees it: the one given for it, or a family
  // given for another account whose signed list names it.
  std::optional<Family> familyOf(const std::string& accountId) const;
  // The account is no longer in its family: gone from it for every other member too, and the
  // family's list no longer readable by it ("list_access_denied").
  void leaveFamily(const std::string& accountId);
  // The family is gone for every account that was in it, and its list readable by none of
  // them ("list_access_denied"); the list stays held.
  void endFamily(const std::string& familyId);
  // The account's access is no longer held in its family.
  void liftHold(const std::string& accountId);
  // What "family_access_status" reports as the account's own access request (JSON null for
  // none); without it, always null. Called under this stand-in's lock: it must not call back.
  void accessRequests(std::function<Json(const std::string& accountId)> requestOf);
  // Puts versions straight into the held list (no checks), as a list written elsewhere.
  void seed(encryption::ListKind kind, const encryption::ListBytes& listId, std::uint32_t incarnation,
            const std::vector<encryption::SignedVersion>& versions);

  // Appends a version as "list_append" does for the account; the refusal's status and reason
  // word, or none when it was appended.
  std::optional<std::pair<int, std::string>> append(const std::string& accountId,
                                                    const encryption::SignedVersion& version);

  // The chains of the accounts' held account lists, each incarnation verified from its
  // genesis as a reader does (one that does not verify is left out): what a family version
  // naming these accounts is verified against.
  encryption::AccountChains accountChains(const std::vector<encryption::ListBytes>& accountIds) const;

  // The latest state of the account's list (its highest incarnation), verified from its genesis
  // as a reader does; none when no version is held or it does not verify.
  std::optional<encryption::AccountState> accountState(const std::string& accountId) const;
  // The account whose verified list names a device under that key id, and the device.
  struct ListedDevice {
    std::string accountId;
    encryption::Device device;
  };
  std::optional<ListedDevice> deviceOf(const std::string& deviceKeyId) const;
  // The latest state of the family's list (its highest incarnation), verified from its genesis
  // against the members' account lists; none when none is held or it does not verify.
  std::optional<encryption::FamilyState> familyState(const std::string& familyId) const;

  // "list_page" answers at most `size` versions a page (0: all, the default).
  void pageSize(std::size_t size);
  // Server states a sync must cope with. A lagging or rolled-back server lost its newest
  // `count` versions; a forked one holds `versions` in place of what it held; a higher
  // incarnation is a seed into it. zeroHead makes "list_heads" report seq 0 for the incarnation,
  // as only a malformed server would.
  void dropNewest(encryption::ListKind kind, const encryption::ListBytes& listId, std::uint32_t incarnation,
                  std::size_t count);
  void replace(encryption::ListKind kind, const encryption::ListBytes& listId, std::uint32_t incarnation,
               const std::vector<encryption::SignedVersion>& versions);
  void zeroHead(encryption::ListKind kind, const encryption::ListBytes& listId, std::uint32_t incarnation);

  // Replaces the answer of one procedure; return none to answer as usual.
  void script(const std::string& procedure, std::function<std::optional<Reply>(const BackendCall&)> script);
  // The parameters each call of a procedure carried, in order.
  std::vector<Json> calls(const std::string& procedure) const;
  // Appends the version of {"p_body", "p_signature"} as "list_append" would (not recorded as
  // its call), for procedures that carry a list version: the receipt, or the refusal.
  Reply appendFrom(const std::string& accountId, const Json& parameters);

  Json saveState() const override;
  void loadState(const Json& state) override;

 private:
  struct Refusal {
    int status;
    std::string message;
  };
  using ListKey = std::tuple<int, encryption::ListBytes>;
  struct Incarnation {
    std::vector<encryption::SignedVersion> versions;  // seq 1 first
    std::vector<encryption::ListBytes> hashes;
  };
  using HeldList = std::map<std::uint32_t, Incarnation>;

  Reply answer(const std::string& procedure, const BackendCall& call,
               const std::function<Json(const std::string&, const Json&)>& handle);
  bool readable(const std::string& accountId, int kind, const encryption::ListBytes& listId) const;
  Json headsOf(int kind, const encryption::ListBytes& listId) const;
  Json listHeads(const std::string& accountId, const Json& p) const;
  Json listHeadsAll(const std::string& accountId) const;
  Json listPage(const std::string& accountId, const Json& p) const;
  Json listAppend(const std::string& accountId, const Json& p);
  Json appendVersion(const std::string& accountId, const encryption::SignedVersion& version);

  std::optional<encryption::AccountChain> verifiedChainLocked(const Incarnation& incarnation) const;
  encryption::AccountChains accountChainsLocked(const std::vector<encryption::ListBytes>& accountIds) const;
  std::optional<encryption::AccountChain> latestChainLocked(const encryption::ListBytes& accountId) const;
  std::optional<encryption::FamilyState> familyStateLocked(const encryption::ListBytes& familyId) const;
  std::optional<Family> familyLocked(const std::string& accountId) const;

  encryption::RecipientListCodec codec_;
  mutable std::mutex mutex_;
  std::map<ListKey, HeldList> lists_;
  std::map<std::string, std::set<ListKey>> grants_;
  std::map<std::string, Family> families_;
  // The accounts that left each family (by family id): no longer members, whatever its list says.
  std::map<std::string, std::set<std::string>> departed_;
  std::function<Json(const std::string&)> requestOf_;
  ScriptedProcedures procedures_;
  std::size_t pageSize_ = 0;
  std::set<std::tuple<int, encryption::ListBytes, std::uint32_t>> zeroHeads_;
};

}  // namespace vorla::localservices
