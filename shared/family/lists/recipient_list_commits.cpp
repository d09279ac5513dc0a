// How new list versions become this device's stored, verified lists: commits of what this
// device signed and the backend accepted, and adoptions of lists from elsewhere, verified from
// their genesis. Every check of an operation runs before its first write; the family adoptions
// remember the window and record their notices before the list is persisted.
#include <string>

#include "platform/core/errors.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

using encryption::Body;
using encryption::Change;

namespace {

const encryption::FamilyState& familyStateOf(const Body& body) {
  const auto* state = std::get_if<encryption::FamilyState>(&body.state);
  if (!state) throw platform::IllegalStateError();
  return *state;
}

// The key of the keyed notices about one family incarnation.
std::string familyNoticeKey(const ListBytes& familyId, std::uint32_t incarnation) {
  return familyId.toText() + ":" + std::to_string(incarnation);
}

std::vector<SignedVersion> followedBy(std::vector<SignedVersion> bodies, const SignedVersion& version) {
  bodies.push_back(version);
  return bodies;
}

}  // namespace

FamilyView RecipientListRepo::currentFamilyView(const ListBytes& familyId, VerifiedFamily family,
                                                AccountChains accounts) const {
  return FamilyView{familyId, ListSync::CURRENT, std::move(family), std::move(accounts), false, {}};
}

void RecipientListRepo::storeWindow(const VerifiedFamily& family, std::uint32_t incarnation) {
  windows_->store(WindowKey::of(family.listId, incarnation, family.head), family);
}

OwnAccountView RecipientListRepo::commitAccount(const std::string& account, const OwnAccountView& own,
                                                const SignedVersion& version, const ListReceipt& receipt,
                                                const std::optional<RunnerEntry>& familyRunner) {
  const VerifiedAccount verified = verifyNextAccount(own, version, familyRunner);
  if (verified.head != receipt.head()) throw platform::IllegalStateError("the receipt names another version");
  const std::optional<StoredList> stored = store_->load(account, ListKind::ACCOUNT, own.accountId, own.incarnation);
  if (!stored) throw platform::IllegalStateError("Required value was null.");
  AccountChain chain = verifier_->extendChain(*own.chain, version, familyRunner);
  writer_->persist(account, ListKind::ACCOUNT, own.accountId, followedBy(stored->bodies, version));
  return OwnAccountView{own.accountId, own.incarnation, own.sync, std::move(chain), own.serverHasHigherIncarnation};
}

FamilyView RecipientListRepo::commitFamily(const std::string& account, const FamilyView& view,
                                           const SignedVersion& version, const ListReceipt& receipt) {
  if (!view.family) throw platform::IllegalArgumentError("family list not anchored");
  VerifiedFamily next = verifier_->verifyFamily(view.family, version, view.accounts);
  if (next.head != receipt.head()) throw platform::IllegalStateError("the receipt names another version");
  const std::optional<StoredList> stored =
      store_->load(account, ListKind::FAMILY, view.familyId, next.head.incarnation);
  if (!stored) throw platform::IllegalStateError("Required value was null.");
  writer_->persist(account, ListKind::FAMILY, view.familyId, followedBy(stored->bodies, version));
  windows_->store(WindowKey::of(view.familyId, next.head.incarnation, next.head), next);
  FamilyView committed = view;
  committed.family = std::move(next);
  return committed;
}

std::pair<AccountChain, std::vector<SignedVersion>> RecipientListRepo::accountFromGenesis(
    const std::string& account, const ListBytes& listId, std::uint32_t incarnation,
    const std::optional<RunnerEntry>& familyRunner) {
  std::vector<SignedVersion> versions = lists_->fetch(account, ListKind::ACCOUNT, listId, incarnation, 0);
  if (versions.empty()) throw ListProtocolException();
  AccountChain chain = verifier_->genesisChain(versions.front(), familyRunner);
  for (std::size_t i = 1; i < versions.size(); ++i) chain = verifier_->extendChain(chain, versions[i], familyRunner);
  return {std::move(chain), std::move(versions)};
}

OwnAccountView RecipientListRepo::adoptAccount(const std::string& account, const std::vector<SignedVersion>& versions,
                                               const std::optional<RunnerEntry>& familyRunner) {
  if (versions.empty()) throw platform::NoSuchElementError("List is empty.");
  AccountChain chain = buildAccountChain(*sync_, versions, std::nullopt, true, familyRunner);
  const VerifiedAccount latest = chain.latest();
  if (latest.listId != ownListId(account)) throw platform::IllegalStateError("another account's list");
  std::vector<SignedVersion> kept;
  for (const auto& version : versions) {
    if (codec_.link(version).seq <= latest.head.seq) kept.push_back(version);
  }
  writer_->persist(account, ListKind::ACCOUNT, latest.listId, kept);
  return OwnAccountView{latest.listId, latest.head.incarnation, ListSync::CURRENT, std::move(chain), false};
}

FamilyView RecipientListRepo::adoptFamily(const std::string& account, const std::vector<SignedVersion>& versions,
                                          const AccountChains& accounts) {
  if (versions.empty()) throw platform::NoSuchElementError("List is empty.");
  VerifiedFamily family = verifier_->verifyFamily(std::nullopt, versions.front(), accounts);
  for (std::size_t i = 1; i < versions.size(); ++i) family = verifier_->verifyFamily(family, versions[i], accounts);
  noteFamilyStart(account, versions.front(), false);
  storeWindow(family, family.head.incarnation);
  writer_->persist(account, ListKind::FAMILY, family.listId, versions);
  const ListBytes familyId = family.listId;
  return currentFamilyView(familyId, std::move(family), accounts);
}

FamilyView RecipientListRepo::adoptFamilyFromServer(const std::string& account, const ListBytes& familyId,
                                                    std::uint32_t incarnation,
                                                    const std::optional<ListBytes>& expectedGenesis) {
  const std::vector<SignedVersion> versions = lists_->fetch(account, ListKind::FAMILY, familyId, incarnation, 0);
  if (versions.empty()) throw ListProtocolException();
  if (!expectedGenesis || codec_.hash(versions.front()) != *expectedGenesis) {
    throw ListConflictException(ListSpace::FAMILY);
  }
  auto [family, accounts] = verifyFamilyRun(account, familyId, versions);
  storeWindow(family, incarnation);
  noteFamilyStart(account, versions.front(), true);
  writer_->persist(account, ListKind::FAMILY, familyId, versions);
  return currentFamilyView(familyId, std::move(family), std::move(accounts));
}

ListBytes RecipientListRepo::ensureFamilyGenesis(const std::string& account, const FamilyView& view) {
  if (!view.family) throw platform::IllegalStateError("family list not anchored");
  const Head head = view.family->head;
  if (auto genesis = familyGenesis(account, view.familyId, head.incarnation)) return *genesis;
  std::vector<SignedVersion> kept;
  for (auto& version : lists_->fetch(account, ListKind::FAMILY, view.familyId, head.incarnation, 0)) {
    if (codec_.link(version).seq <= head.seq) kept.push_back(std::move(version));
  }
  if (kept.empty()) throw ListProtocolException();
  const auto [family, chains] = verifyFamilyRun(account, view.familyId, kept);
  if (family.head != head) throw ListConflictException(ListSpace::FAMILY);
  const ListBytes genesis = codec_.hash(kept.front());
  const std::optional<StoredList> stored = store_->load(account, ListKind::FAMILY, view.familyId, head.incarnation);
  if (!stored) throw platform::IllegalStateError("Required value was null.");
  store_->save(account, StoredList(stored->kind, stored->listId, stored->head, stored->status, stored->conflict,
                                   stored->bodies, genesis));
  return genesis;
}

FamilyView RecipientListRepo::adoptFamilyForMember(const std::string& account, const ListBytes& familyId,
                                                   const OwnAccountView& own) {
  if (!own.chain) throw platform::IllegalStateError("own account list not anchored");
  const std::optional<Head> head = maximumIncarnation(account, ListKind::FAMILY, familyId);
  if (!head) throw ListUnverifiedException();
  const std::uint32_t incarnation = head->incarnation;
  const std::vector<SignedVersion> versions = lists_->fetch(account, ListKind::FAMILY, familyId, incarnation, 0);
  if (versions.empty()) throw ListProtocolException();
  auto [family, accounts] = verifyFamilyRun(account, familyId, versions);
  requireOwnRef(account, family, own);
  storeWindow(family, incarnation);

  // A re-accept of this account tells whether the family restarted around it or was restored.
  std::vector<Body> bodies;
  for (const auto& version : versions) bodies.push_back(codec_.decode(version.body.view()));
  bool reaccepted = false;
  for (std::size_t i = 1; i < bodies.size() && !reaccepted; ++i) {
    if (bodies[i].change != Change::MEMBER_REACCEPT) continue;
    const auto before = familyStateOf(bodies[i - 1]).member(own.accountId);
    const auto after = familyStateOf(bodies[i]).member(own.accountId);
    const bool changed = before.has_value() != after.has_value() || (before && before->refHead != after->refHead);
    reaccepted = changed;
  }
  if (reaccepted) {
    const auto inGenesis = familyStateOf(bodies.front()).member(own.accountId);
    const bool restarted = inGenesis && inGenesis->refHead.isPending();
    note(account, restarted ? NoticeChange::FAMILY_RESTARTED : NoticeChange::FAMILY_RESTORED,
         familyNoticeKey(familyId, incarnation));
  }
  noteFamilyStart(account, versions.front(), false);
  writer_->persist(account, ListKind::FAMILY, familyId, versions);
  return currentFamilyView(familyId, std::move(family), std::move(accounts));
}

void RecipientListRepo::requireOwnRef(const std::string& account, const VerifiedFamily& family,
                                      const OwnAccountView& own) {
  const std::optional<encryption::Member> member = family.state.member(own.accountId);
  if (!member || member->refHead.isPending() || member->refHead.incarnation != own.incarnation) {
    throw ListUnverifiedException();
  }
  const auto [chain, versions] =
      accountFromGenesis(account, own.accountId, member->refHead.incarnation, family.state.runner);
  if (!chain.stateAt(member->refHead)) throw ListUnverifiedException();
}

std::optional<FamilyView> RecipientListRepo::adoptFamilyByInvitation(const std::string& account,
                                                                     const ListBytes& familyId,
                                                                     const ListBytes& acceptance) {
  const std::optional<Head> head = maximumIncarnation(account, ListKind::FAMILY, familyId);
  if (!head) return std::nullopt;
  const std::uint32_t incarnation = head->incarnation;
  const std::vector<SignedVersion> versions = lists_->fetch(account, ListKind::FAMILY, familyId, incarnation, 0);
  if (versions.empty()) return std::nullopt;
  const ListBytes self = ownListId(account);
  std::optional<Body> matching;
  for (const auto& version : versions) {
    Body body = codec_.decode(version.body.view());
    const auto& accepted = body.evidence.acceptance;
    if (body.change == Change::MEMBER_ADD && accepted &&
        encryption::RecipientListCodec::acceptanceBytes(*accepted) == acceptance && accepted->inviteeAccount == self) {
      matching = std::move(body);
      break;
    }
  }
  if (!matching) return std::nullopt;
  auto [family, accounts] = verifyFamilyRun(account, familyId, versions);
  if (!family.state.member(self)) return std::nullopt;
  storeWindow(family, incarnation);
  if (matching->evidence.signerAccount && notices_) {
    RecipientNotice adopted = listNotice(NoticeChange::FAMILY_ADOPTED, familyNoticeKey(familyId, incarnation));
    adopted.signerAccount = model::uuidFromBytes(matching->evidence.signerAccount->view());
    notices_->put(account, {adopted});
  }
  noteFamilyStart(account, versions.front(), false);
  writer_->persist(account, ListKind::FAMILY, familyId, versions);
  return currentFamilyView(familyId, std::move(family), std::move(accounts));
}

std::vector<SignedVersion> RecipientListRepo::servedChain(const std::string& account, const FamilyView& view) {
  if (!view.family || view.sync != ListSync::CURRENT) return {};
  const Head& head = view.family->head;
  std::vector<SignedVersion> kept;
  for (auto& version : lists_->fetch(account, ListKind::FAMILY, view.familyId, head.incarnation, 0)) {
    if (codec_.link(version).seq <= head.seq) kept.push_back(std::move(version));
  }
  if (kept.empty() || codec_.hash(kept.back()) != head.hash) return {};
  for (std::size_t i = 1; i < kept.size(); ++i) {
    if (codec_.link(kept[i]).prevHash != codec_.hash(kept[i - 1])) return {};
  }
  return kept;
}

bool RecipientListRepo::joinedThrough(const std::string& account, const FamilyView& view,
                                      const std::set<ListBytes>& invitationIds) {
  if (invitationIds.empty()) return false;
  // Without the chain up to the verified head no answer can be given: "no" would let a member
  // be invited again.
  const std::vector<SignedVersion> chain = servedChain(account, view);
  if (chain.empty()) throw ListUnverifiedException();
  for (const auto& version : chain) {
    const Body body = codec_.decode(version.body.view());
    const auto& permitted = body.evidence.authorization;
    const auto& accepted = body.evidence.acceptance;
    if (body.change == Change::MEMBER_ADD && permitted && invitationIds.contains(permitted->invitationId) && accepted &&
        view.family->state.member(accepted->inviteeAccount)) {
      return true;
    }
  }
  return false;
}

bool RecipientListRepo::hasMemberAdd(const std::string& account, const ListBytes& familyId,
                                     const ListBytes& authorization) {
  const FamilyView view = refreshFamily(account, familyId);
  for (const auto& version : servedChain(account, view)) {
    const Body body = codec_.decode(version.body.view());
    const auto& permitted = body.evidence.authorization;
    const auto& accepted = body.evidence.acceptance;
    if (body.change == Change::MEMBER_ADD && permitted &&
        encryption::RecipientListCodec::authorizationBytes(*permitted) == authorization && accepted &&
        view.family->state.member(accepted->inviteeAccount)) {
      return true;
    }
  }
  return false;
}

}  // namespace vorla::family
