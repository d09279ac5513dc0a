/*
 * Keeps signed recipient lists in memory and answers the backend's list and family procedures from
 * them. Each procedure passes through answer(), which checks sign-in, tries a scripted reply, then
 * takes the mutex, runs the handler and turns exceptions into replies. Methods ending in Locked,
 * and the helpers the handlers call, expect that mutex to be held already. Appending checks access
 * and the place in the hash chain; signatures are verified later, whenever an account's or
 * family's state is derived. Family membership joins the recorded families with the signed lists
 * and takes away the accounts that left.
 */
#include "testing/lists/list_stand_in.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "platform/bytes/hex.hpp"
#include "shared/encryption/protocol/recipient_list_verifier.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::localservices {

namespace {

using encryption::ListBytes;

ListBytes idOf(const std::string& text) { return ListBytes(model::uuidToBytes(text)); }
std::string textOf(const ListBytes& id) { return model::uuidFromBytes(id.view()); }

// The key of the family list `familyId` names; none for a text no family list can have.
std::optional<std::tuple<int, ListBytes>> familyListKey(const std::string& familyId) {
  // leaveFamily and endFamily call this after they have begun to change state, so an id that does
  // not convert has to come back as no key instead of an exception that would stop them halfway.
  try {
    return std::tuple<int, ListBytes>{encryption::code(encryption::ListKind::FAMILY), idOf(familyId)};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Reads bytes as clients send them, a backslash and an x followed by hex: "\x0a" gives the single
// byte 0a. A missing prefix throws, which answer() turns into a 400.
ListBytes wireBytes(const nlohmann::ordered_json& value) {
  const std::string text = value.get<std::string>();
  if (text.rfind("\\x", 0) != 0) throw std::invalid_argument("bytes must start with \\x");
  return ListBytes(platform::fromHex(text.substr(2)));
}

}  // namespace

// The registered handlers capture `this`, so taking the mutex makes destruction wait for a handler
// that is running under it.
ListStandIn::~ListStandIn() { std::lock_guard lock(mutex_); }

// Registers the procedures with handlers that capture `this`. The object must therefore stay at
// its address for as long as the backend can call them.
ListStandIn::ListStandIn(LocalBackend& backend, std::shared_ptr<encryption::ICryptoBox> crypto)
    : codec_(std::move(crypto)) {
  backend.procedure("list_heads", [this](const BackendCall& call) {
    return answer("list_heads", call, [this](const std::string& a, const Json& p) { return listHeads(a, p); });
  });
  backend.procedure("list_heads_all", [this](const BackendCall& call) {
    return answer("list_heads_all", call, [this](const std::string& a, const Json&) { return listHeadsAll(a); });
  });
  backend.procedure("list_page", [this](const BackendCall& call) {
    return answer("list_page", call, [this](const std::string& a, const Json& p) { return listPage(a, p); });
  });
  backend.procedure("list_append", [this](const BackendCall& call) {
    return answer("list_append", call, [this](const std::string& a, const Json& p) { return listAppend(a, p); });
  });
  backend.procedure("family_holds", [this](const BackendCall& call) {
    return answer("family_holds", call, [this](const std::string& a, const Json& p) -> Json {
      // Uses familyLocked and not familyOf, because answer() already holds the mutex that familyOf
      // would take.
      const auto found = familyLocked(a);
      // An account without a family and one that names a different family get the same refusal.
      if (!found || found->familyId != p.at("p_family_id").get<std::string>()) throw Refusal{403, "family_access_denied"};
      return Json{{"family_id", found->familyId}, {"members", found->members}, {"held", found->held}};
    });
  });
  backend.procedure("family_status", [this](const BackendCall& call) {
    return answer("family_status", call, [this](const std::string& a, const Json&) -> Json {
      const auto found = familyLocked(a);
      // Without a family the reply is a JSON null with status 200, not a refusal.
      if (!found) return Json();
      Json members = Json::array();
      for (const auto& member : found->members) members.push_back(Json{{"account_id", member}});
      return Json{{"family_id", found->familyId}, {"created_at", found->createdAt}, {"members", members}};
    });
  });
  backend.procedure("family_access_status", [this](const BackendCall& call) {
    return answer("family_access_status", call, [this](const std::string& a, const Json&) -> Json {
      const auto found = familyLocked(a);
      // Unlike family_status, this answers with a full object even without a family, and it does
      // so before the request callback is consulted.
      if (!found) return Json{{"family_id", nullptr}, {"held", false}, {"request", nullptr}};
      const bool held = std::find(found->held.begin(), found->held.end(), a) != found->held.end();
      // The callback runs while the mutex is held, so it must not call a public method of this
      // class that locks. Without a callback the request is null.
      return Json{{"family_id", found->familyId}, {"held", held}, {"request", requestOf_ ? requestOf_(a) : Json()}};
    });
  });
}

namespace {

// The saved state holds plain hex without the \x prefix, so hexBytes reads it back and wireBytes
// would refuse it.
std::string hexText(const ListBytes& bytes) { return platform::toHex(bytes.view()); }
ListBytes hexBytes(const nlohmann::ordered_json& value) { return ListBytes(platform::fromHex(value.get<std::string>())); }

}  // namespace

// Writes the whole state under one lock, so its parts belong to the same moment. Hashes are left
// out because loadState computes them again. Page size, zeroed heads, scripts and the request
// callback are not part of the state.
ListStandIn::Json ListStandIn::saveState() const {
  std::lock_guard lock(mutex_);
  Json lists = Json::array();
  for (const auto& [key, held] : lists_) {
    Json incarnations = Json::array();
    for (const auto& [number, incarnation] : held) {
      Json versions = Json::array();
      for (const auto& version : incarnation.versions)
        versions.push_back(Json{{"body", hexText(version.body)}, {"signature", hexText(version.signature)}});
      incarnations.push_back(Json{{"incarnation", number}, {"versions", versions}});
    }
    lists.push_back(Json{{"kind", std::get<0>(key)}, {"list_id", hexText(std::get<1>(key))}, {"incarnations", incarnations}});
  }
  Json grants = Json::object();
  for (const auto& [account, keys] : grants_) {
    Json granted = Json::array();
    for (const auto& key : keys) granted.push_back(Json{{"kind", std::get<0>(key)}, {"list_id", hexText(std::get<1>(key))}});
    grants[account] = granted;
  }
  Json families = Json::object();
  for (const auto& [account, family] : families_)
    families[account] = Json{{"family_id", family.familyId},
                             {"created_at", family.createdAt},
                             {"members", family.members},
                             {"held", family.held}};
  Json departed = Json::object();
  for (const auto& [familyId, accounts] : departed_) departed[familyId] = accounts;
  Json state = Json::object();
  state["lists"] = lists;
  state["grants"] = grants;
  state["families"] = families;
  state["departed"] = departed;
  return state;
}

// Replaces the state as a whole or not at all: everything is read into local maps first, so a
// state that does not read throws and leaves the current one untouched.
void ListStandIn::loadState(const Json& state) {
  std::map<ListKey, HeldList> lists;
  std::map<std::string, std::set<ListKey>> grants;
  std::map<std::string, Family> families;
  std::map<std::string, std::set<std::string>> departed;
  try {
    for (const auto& list : state.at("lists")) {
      const ListKey key{list.at("kind").get<int>(), hexBytes(list.at("list_id"))};
      for (const auto& entry : list.at("incarnations")) {
        // operator[] creates the incarnation before its versions are read, so one saved without
        // versions comes back as an empty incarnation.
        Incarnation& held = lists[key][entry.at("incarnation").get<std::uint32_t>()];
        for (const auto& version : entry.at("versions")) {
          encryption::SignedVersion signedVersion{hexBytes(version.at("body")), hexBytes(version.at("signature"))};
          // The hash has to be taken before the version is moved from on the next line. Versions
          // and hashes stay index for index in step.
          held.hashes.push_back(codec_.hash(signedVersion));
          held.versions.push_back(std::move(signedVersion));
        }
      }
    }
    for (const auto& [account, granted] : state.at("grants").items())
      for (const auto& key : granted) grants[account].insert(ListKey{key.at("kind").get<int>(), hexBytes(key.at("list_id"))});
    for (const auto& [account, family] : state.at("families").items())
      families[account] = Family{family.at("family_id").get<std::string>(), family.at("created_at").get<std::string>(),
                                 family.at("members").get<std::vector<std::string>>(),
                                 family.at("held").get<std::vector<std::string>>()};
    // A state saved before departures were kept has none.
    if (state.contains("departed"))
      for (const auto& [familyId, accounts] : state.at("departed").items())
        departed[familyId] = accounts.get<std::set<std::string>>();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("the lists do not read: ") + e.what());
  }
  // The lock is needed only for the exchange, so calls go on being answered from the old state
  // while the new one is parsed.
  std::lock_guard lock(mutex_);
  lists_ = std::move(lists);
  grants_ = std::move(grants);
  families_ = std::move(families);
  departed_ = std::move(departed);
}

// Lets the account read a list that is not its own; family lists need such a grant for every
// reader. Grants form a set, so repeating one changes nothing.
void ListStandIn::grant(const std::string& accountId, encryption::ListKind kind, const ListBytes& listId) {
  std::lock_guard lock(mutex_);
  grants_[accountId].insert(ListKey{encryption::code(kind), listId});
}

// Replaces the account's whole record. Each member has a separate copy of the family, which is why
// leaveFamily and liftHold have to walk all records with the same family id.
void ListStandIn::family(const std::string& accountId, Family family) {
  std::lock_guard lock(mutex_);
  families_[accountId] = std::move(family);
}

std::optional<ListStandIn::Family> ListStandIn::familyOf(const std::string& accountId) const {
  std::lock_guard lock(mutex_);
  return familyLocked(accountId);
}

// Finds the family in two steps: the account's own record first, then any recorded family whose
// signed list names the account. The result is a copy, so merged members are never written back.
// The caller holds the mutex.
std::optional<ListStandIn::Family> ListStandIn::familyLocked(const std::string& accountId) const {
  // The members the family's signed list names, less those that left; none without a list that verifies.
  const auto listed = [&](const std::string& familyId) -> std::optional<std::vector<std::string>> {
    std::optional<encryption::FamilyState> state;
    try {
      state = familyStateLocked(idOf(familyId));
    } catch (const std::exception&) {
      // Not a family id a list can have.
    }
    if (!state) return std::nullopt;
    // The signed list goes on naming an account after it leaves, so departures are subtracted
    // here. If the list names A, B and C and C has left, the result is A and B.
    const auto departed = departed_.find(familyId);
    std::vector<std::string> members;
    for (const encryption::Member& member : state->members) {
      std::string id = textOf(member.accountId);
      if (departed == departed_.end() || !departed->second.contains(id)) members.push_back(std::move(id));
    }
    return members;
  };
  // The recorded members and, after them, every other one the signed list names.
  const auto withListed = [&](Family family, const std::vector<std::string>& members) {
    // Recorded members keep their order and new ones follow: recorded A, B with listed B, C gives
    // A, B, C.
    for (const std::string& member : members) {
      if (std::find(family.members.begin(), family.members.end(), member) == family.members.end())
        family.members.push_back(member);
    }
    return family;
  };
  // An account with a record belongs to its family even when the signed list does not name it or
  // does not verify.
  if (auto found = families_.find(accountId); found != families_.end()) {
    const auto members = listed(found->second.familyId);
    return members ? withListed(found->second, *members) : found->second;
  }
  // Several accounts can record the same family, and listed() verifies the whole list on each
  // call, so every family id is tried once. The first record found supplies the creation time and
  // the holds.
  std::set<std::string> seen;
  for (const auto& [account, known] : families_) {
    if (!seen.insert(known.familyId).second) continue;
    const auto members = listed(known.familyId);
    // Departed accounts are already missing from `members`, so an account that left is not brought
    // back by a list that still names it.
    if (!members || std::find(members->begin(), members->end(), accountId) == members->end()) continue;
    return withListed(known, *members);
  }
  return std::nullopt;
}

void ListStandIn::leaveFamily(const std::string& accountId) {
  std::lock_guard lock(mutex_);
  // `left` is a copy, so it stays valid when the account's record is erased below. An account
  // without a family changes nothing.
  const auto left = familyLocked(accountId);
  if (!left) return;
  const std::string familyId = left->familyId;
  // The departure is recorded because erasing the record is not enough: familyLocked would find
  // the account again through the signed list.
  departed_[familyId].insert(accountId);
  families_.erase(accountId);
  // The account no longer reads the family's list ("list_access_denied").
  const auto list = familyListKey(familyId);
  if (auto granted = grants_.find(accountId); list && granted != grants_.end()) granted->second.erase(*list);
  // The remaining members hold their own copies of the family, so the account has to be taken out
  // of each one, from the members and from the holds.
  for (auto& [account, family] : families_) {
    if (family.familyId != familyId) continue;
    std::erase(family.members, accountId);
    std::erase(family.held, accountId);
  }
}

// Removes every record of the family and its departures. After that familyLocked can no longer
// reach the family, even for accounts its signed list names, because it searches recorded families
// only.
void ListStandIn::endFamily(const std::string& familyId) {
  std::lock_guard lock(mutex_);
  std::erase_if(families_, [&](const auto& entry) { return entry.second.familyId == familyId; });
  departed_.erase(familyId);
  // No one reads the ended family's list any more; it stays held, so its id stays taken.
  if (const auto list = familyListKey(familyId)) {
    for (auto& [account, granted] : grants_) granted.erase(*list);
  }
}

// Clears the account's hold in every member's copy of the family. An account known only through
// the signed list works too, since familyLocked finds its family.
void ListStandIn::liftHold(const std::string& accountId) {
  std::lock_guard lock(mutex_);
  const auto found = familyLocked(accountId);
  if (!found) return;
  const std::string familyId = found->familyId;
  for (auto& [account, family] : families_) {
    if (family.familyId == familyId) std::erase(family.held, accountId);
  }
}

// Sets the source of the `request` field in family_access_status. It is called with the mutex
// held, so it must not come back through a locking method.
void ListStandIn::accessRequests(std::function<Json(const std::string&)> requestOf) {
  std::lock_guard lock(mutex_);
  requestOf_ = std::move(requestOf);
}

// Adds versions after those already held, without checking access, sequence, previous hash or
// signature, so a test can hold a list that appendVersion would refuse. It grants no one the right
// to read it.
void ListStandIn::seed(encryption::ListKind kind, const ListBytes& listId, std::uint32_t incarnation,
                       const std::vector<encryption::SignedVersion>& versions) {
  std::lock_guard lock(mutex_);
  Incarnation& held = lists_[ListKey{encryption::code(kind), listId}][incarnation];
  for (const auto& version : versions) {
    held.versions.push_back(version);
    held.hashes.push_back(codec_.hash(version));
  }
}

// Rebuilds the chain from the first version and extends it one by one. A single version that fails
// makes the whole incarnation count as none; no verified prefix is returned.
std::optional<encryption::AccountChain> ListStandIn::verifiedChainLocked(const Incarnation& incarnation) const {
  // front() below needs at least one version, and an incarnation can be empty, for example after
  // dropNewest.
  if (incarnation.versions.empty()) return std::nullopt;
  const encryption::RecipientListVerifier verifier(codec_);
  try {
    encryption::AccountChain chain = verifier.genesisChain(incarnation.versions.front(), std::nullopt);
    for (std::size_t i = 1; i < incarnation.versions.size(); ++i)
      chain = verifier.extendChain(chain, incarnation.versions[i], std::nullopt);
    return chain;
  } catch (const std::exception&) {
    // Not a list a reader would trust.
    return std::nullopt;
  }
}

encryption::AccountChains ListStandIn::accountChains(const std::vector<ListBytes>& accountIds) const {
  std::lock_guard lock(mutex_);
  return accountChainsLocked(accountIds);
}

// Collects the chains of every incarnation, not only the newest. Accounts without a list and
// incarnations that do not verify are skipped without a sign, so the result can hold fewer
// accounts than were asked for.
encryption::AccountChains ListStandIn::accountChainsLocked(const std::vector<ListBytes>& accountIds) const {
  encryption::AccountChains chains;
  for (const ListBytes& accountId : accountIds) {
    auto held = lists_.find(ListKey{encryption::code(encryption::ListKind::ACCOUNT), accountId});
    if (held == lists_.end()) continue;
    for (const auto& [number, incarnation] : held->second) {
      if (auto chain = verifiedChainLocked(incarnation)) chains.insert(*chain);
    }
  }
  return chains;
}

// Takes the incarnation with the highest number, so of 1 and 3 it uses 3. If that one does not
// verify there is no state at all; an older incarnation is not tried.
std::optional<encryption::AccountChain> ListStandIn::latestChainLocked(const ListBytes& accountId) const {
  auto held = lists_.find(ListKey{encryption::code(encryption::ListKind::ACCOUNT), accountId});
  if (held == lists_.end() || held->second.empty()) return std::nullopt;
  return verifiedChainLocked(held->second.rbegin()->second);
}

std::optional<encryption::AccountState> ListStandIn::accountState(const std::string& accountId) const {
  std::lock_guard lock(mutex_);
  const auto chain = latestChainLocked(idOf(accountId));
  if (!chain) return std::nullopt;
  return chain->latest().state;
}

// Searches account by account and verifies each newest chain on the way, so the cost grows with
// all lists held. Only the latest version counts: a device named solely in an earlier version or
// incarnation is not found.
std::optional<ListStandIn::ListedDevice> ListStandIn::deviceOf(const std::string& deviceKeyId) const {
  const ListBytes keyId = idOf(deviceKeyId);
  std::lock_guard lock(mutex_);
  for (const auto& [key, held] : lists_) {
    if (std::get<0>(key) != encryption::code(encryption::ListKind::ACCOUNT)) continue;
    const auto chain = latestChainLocked(std::get<1>(key));
    if (!chain) continue;
    if (auto device = chain->latest().state.device(keyId)) return ListedDevice{textOf(std::get<1>(key)), *device};
  }
  return std::nullopt;
}

std::optional<encryption::FamilyState> ListStandIn::familyState(const std::string& familyId) const {
  std::lock_guard lock(mutex_);
  return familyStateLocked(idOf(familyId));
}

// Works in two passes over the newest incarnation: the first collects the accounts its versions
// name, the second verifies each version against those accounts' chains. The caller holds the
// mutex.
std::optional<encryption::FamilyState> ListStandIn::familyStateLocked(const ListBytes& familyId) const {
  auto held = lists_.find(ListKey{encryption::code(encryption::ListKind::FAMILY), familyId});
  if (held == lists_.end() || held->second.empty()) return std::nullopt;
  const Incarnation& incarnation = held->second.rbegin()->second;
  // Every account a version names, so that each version is checked against its members' lists.
  std::vector<ListBytes> accounts;
  // Members of older versions are needed too, since a version may name an account that a later one
  // drops. An account named by several versions appears several times.
  for (const auto& version : incarnation.versions) {
    try {
      const encryption::Body body = codec_.decode(version.body.view());
      if (const auto* state = std::get_if<encryption::FamilyState>(&body.state))
        for (const encryption::Member& member : state->members) accounts.push_back(member.accountId);
    } catch (const std::exception&) {
      // Left for the verifier to refuse.
    }
  }
  const encryption::AccountChains chains = accountChainsLocked(accounts);
  const encryption::RecipientListVerifier verifier(codec_);
  std::optional<encryption::VerifiedFamily> family;
  try {
    // `family` starts empty, so the first version is verified without a predecessor and each later
    // one against the result before it.
    for (const auto& version : incarnation.versions) family = verifier.verifyFamily(family, version, chains);
  } catch (const std::exception&) {
    // Not a list a reader would trust.
    return std::nullopt;
  }
  // Still empty when the incarnation holds no versions, because the loop then never ran.
  if (!family) return std::nullopt;
  return family->state;
}

// Limits how many versions listPage returns at a time; 0 means no limit.
void ListStandIn::pageSize(std::size_t size) {
  std::lock_guard lock(mutex_);
  pageSize_ = size;
}

void ListStandIn::dropNewest(encryption::ListKind kind, const ListBytes& listId, std::uint32_t incarnation,
                             std::size_t count) {
  std::lock_guard lock(mutex_);
  Incarnation& held = lists_[ListKey{encryption::code(kind), listId}][incarnation];
  // The clamp keeps the unsigned subtraction from wrapping: with 3 versions held and a count of 5,
  // 3 are dropped and 0 kept.
  const std::size_t keep = held.versions.size() - std::min(count, held.versions.size());
  held.versions.resize(keep);
  // The hashes must shrink with the versions, since headsOf reports the last hash as the head and
  // appendVersion compares the next version with it.
  held.hashes.resize(keep);
}

// Empties the incarnation and fills it through seed, so the new versions are not checked either.
void ListStandIn::replace(encryption::ListKind kind, const ListBytes& listId, std::uint32_t incarnation,
                          const std::vector<encryption::SignedVersion>& versions) {
  {
    // The inner block releases the mutex before seed() takes it again.
    std::lock_guard lock(mutex_);
    lists_[ListKey{encryption::code(kind), listId}][incarnation] = Incarnation{};
  }
  seed(kind, listId, incarnation, versions);
}

// Makes headsOf report sequence 0 for this incarnation while keeping its real hash. Pages are not
// affected: listPage goes on giving the true head_seq.
void ListStandIn::zeroHead(encryption::ListKind kind, const ListBytes& listId, std::uint32_t incarnation) {
  std::lock_guard lock(mutex_);
  zeroHeads_.insert({encryption::code(kind), listId, incarnation});
}

// The script is asked before the real handler. When it returns no reply, the call goes on to the
// handler as usual.
void ListStandIn::script(const std::string& procedure, std::function<std::optional<Reply>(const BackendCall&)> script) {
  procedures_.script(procedure, std::move(script));
}

std::vector<ListStandIn::Json> ListStandIn::calls(const std::string& procedure) const {
  return procedures_.calls(procedure);
}

Reply ListStandIn::answer(const std::string& procedure, const BackendCall& call,
                          const std::function<Json(const std::string&, const Json&)>& handle) {
  // Calls without a signed-in account end here and reach neither the scripts nor the handler.
  if (!call.userId) return Reply{401, R"({"message":"not signed in"})"};
  // Scripts run before the mutex is taken, so a script may itself use the public methods of this
  // class.
  if (std::optional<Reply> scripted = procedures_.scripted(procedure, call)) return *scripted;
  std::lock_guard lock(mutex_);
  try {
    return Reply{200, handle(*call.userId, call.body).dump()};
  } catch (const Refusal& refusal) {
    // A Refusal carries its own status, such as 403 or 409. Any other exception, for example from
    // a missing parameter or from bytes without their prefix, becomes a 400 below.
    return Reply{refusal.status, Json{{"message", refusal.message}}.dump()};
  } catch (const std::exception& e) {
    return Reply{400, Json{{"message", e.what()}}.dump()};
  }
}

// Appends as the list_append procedure does, with the same replies, but for a caller inside the
// program: there is no sign-in check and no script is consulted. It takes the mutex itself, so it
// must not be called with the mutex held.
Reply ListStandIn::appendFrom(const std::string& accountId, const Json& parameters) {
  std::lock_guard lock(mutex_);
  try {
    return Reply{200, listAppend(accountId, parameters).dump()};
  } catch (const Refusal& refusal) {
    return Reply{refusal.status, Json{{"message", refusal.message}}.dump()};
  } catch (const std::exception& e) {
    return Reply{400, Json{{"message", e.what()}}.dump()};
  }
}

bool ListStandIn::readable(const std::string& accountId, int kind, const ListBytes& listId) const {
  // An account reads its own lists without a grant, recognised by a list id equal to the account
  // id. Family lists are excluded and go through the grants below.
  if (kind != encryption::code(encryption::ListKind::FAMILY) && listId == idOf(accountId)) return true;
  auto granted = grants_.find(accountId);
  return granted != grants_.end() && granted->second.contains(ListKey{kind, listId});
}

ListStandIn::Json ListStandIn::headsOf(int kind, const ListBytes& listId) const {
  Json incarnations = Json::array();
  // A list that is not held gives an empty array of incarnations, not a null or a refusal.
  if (auto found = lists_.find(ListKey{kind, listId}); found != lists_.end()) {
    for (const auto& [incarnation, held] : found->second) {
      // Empty incarnations have no last hash, and back() on an empty vector is undefined, so they
      // are left out.
      if (held.versions.empty()) continue;
      const bool zero = zeroHeads_.contains({kind, listId, incarnation});
      // Sequence numbers run from 1 without gaps, so the number of versions is also the newest
      // sequence.
      incarnations.push_back(Json{{"incarnation", incarnation},
                                  {"seq", zero ? 0 : held.versions.size()},
                                  {"hash", held.hashes.back().toText()}});
    }
  }
  return Json{{"list_kind", kind}, {"list_id", textOf(listId)}, {"incarnations", incarnations}};
}

ListStandIn::Json ListStandIn::listHeads(const std::string& accountId, const Json& p) const {
  const int kind = p.at("p_list_kind").get<int>();
  const ListBytes listId = idOf(p.at("p_list_id").get<std::string>());
  // Access is checked before the lookup, so an account that may not read a list gets the same 403
  // whether or not the list is held.
  if (!readable(accountId, kind, listId)) throw Refusal{403, "list_access_denied"};
  return headsOf(kind, listId);
}

// Lists the family lists first and the account lists after them, each only if the account may read
// it. Lists of any other kind are left out, and so are lists that were granted but are not held.
ListStandIn::Json ListStandIn::listHeadsAll(const std::string& accountId) const {
  Json lists = Json::array();
  const int family = encryption::code(encryption::ListKind::FAMILY);
  const int account = encryption::code(encryption::ListKind::ACCOUNT);
  for (const auto& [key, held] : lists_) {
    if (std::get<0>(key) == family && readable(accountId, family, std::get<1>(key))) lists.push_back(headsOf(family, std::get<1>(key)));
  }
  // Accounts in rising id order, as the backend keeps them.
  for (const auto& [key, held] : lists_) {
    if (std::get<0>(key) == account && readable(accountId, account, std::get<1>(key))) lists.push_back(headsOf(account, std::get<1>(key)));
  }
  return Json{{"lists", lists}};
}

ListStandIn::Json ListStandIn::listPage(const std::string& accountId, const Json& p) const {
  const int kind = p.at("p_list_kind").get<int>();
  const ListBytes listId = idOf(p.at("p_list_id").get<std::string>());
  const auto incarnation = p.at("p_incarnation").get<std::uint32_t>();
  const auto afterSeq = p.at("p_after_seq").get<std::int64_t>();
  if (!readable(accountId, kind, listId)) throw Refusal{403, "list_access_denied"};
  auto found = lists_.find(ListKey{kind, listId});
  // A list or incarnation that is not held answers null, while a page past the end is an object
  // with no versions.
  if (found == lists_.end()) return Json();
  auto held = found->second.find(incarnation);
  if (held == found->second.end()) return Json();
  Json versions = Json::array();
  // p_after_seq is the last sequence the reader has, and sequence n sits at index n - 1, so the
  // same number is the index of the next version. Negative values start at the beginning.
  const std::size_t from = static_cast<std::size_t>(std::max<std::int64_t>(afterSeq, 0));
  // With 5 versions held, a page size of 2 and p_after_seq 2, indexes 2 and 3 are sent as
  // sequences 3 and 4. If `from` lies past the end, the loop does not run.
  const std::size_t end = pageSize_ == 0 ? held->second.versions.size()
                                         : std::min(held->second.versions.size(), from + pageSize_);
  for (std::size_t i = from; i < end; ++i) {
    versions.push_back(Json{{"seq", i + 1},
                            {"body", held->second.versions[i].body.toText()},
                            {"signature", held->second.versions[i].signature.toText()}});
  }
  // head_seq counts all versions held, not only those in this page, so a reader can tell whether
  // more pages follow.
  return Json{{"list_kind", kind},
              {"list_id", textOf(listId)},
              {"incarnation", incarnation},
              {"versions", versions},
              {"head_seq", held->second.versions.size()}};
}

// Returns nothing on success, or the status and message of a refusal. Only a Refusal is caught:
// bytes the codec cannot decode raise an exception that reaches the caller, unlike in appendFrom.
std::optional<std::pair<int, std::string>> ListStandIn::append(const std::string& accountId,
                                                                const encryption::SignedVersion& version) {
  std::lock_guard lock(mutex_);
  try {
    appendVersion(accountId, version);
    return std::nullopt;
  } catch (const Refusal& refusal) {
    return std::make_pair(refusal.status, refusal.message);
  }
}

// Only the body and the signature are read from the parameters. List, incarnation and sequence
// come from the decoded body.
ListStandIn::Json ListStandIn::listAppend(const std::string& accountId, const Json& p) {
  return appendVersion(accountId, encryption::SignedVersion{wireBytes(p.at("p_body")), wireBytes(p.at("p_signature"))});
}

// Accepts a version only as the direct successor of the newest one held. Signatures are not looked
// at here; a version that does not verify is stored and later leaves the list without a state. The
// caller holds the mutex.
ListStandIn::Json ListStandIn::appendVersion(const std::string& accountId, const encryption::SignedVersion& version) {
  const encryption::Body body = codec_.decode(version.body.view());
  const int kind = encryption::code(body.kind);
  // Family lists skip this check because the right to read them is only granted below, once an
  // append succeeds; a new family's first version could not pass it.
  if (body.kind != encryption::ListKind::FAMILY && !readable(accountId, kind, body.listId)) {
    throw Refusal{403, "list_access_denied"};
  }
  Incarnation& held = lists_[ListKey{kind, body.listId}][body.incarnation];
  // With 3 versions held, sequence 3 or lower is taken, 4 is accepted if its previous hash
  // matches, and 5 answers list_head_changed.
  if (body.seq <= held.versions.size()) throw Refusal{409, "list_position_taken"};
  // The first version has no predecessor and must name 32 zero bytes as its previous hash.
  const ListBytes previous = held.hashes.empty() ? ListBytes::zero(32) : held.hashes.back();
  if (body.seq != held.versions.size() + 1 || body.prevHash != previous) throw Refusal{409, "list_head_changed"};
  held.versions.push_back(version);
  held.hashes.push_back(codec_.hash(version));
  // Whoever appends to a family list may read it from then on, which is how a founder gets access
  // without a call to grant().
  if (body.kind == encryption::ListKind::FAMILY) grants_[accountId].insert(ListKey{kind, body.listId});
  return Json{{"incarnation", body.incarnation}, {"seq", body.seq}, {"hash", held.hashes.back().toText()}};
}

}  // namespace vorla::localservices
