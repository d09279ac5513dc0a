// The repository's verification of next versions, the extension of the stored family list with
// what the server served, runs verified from their genesis, and the two caches of views.
#include <optional>

#include "platform/core/errors.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

using encryption::Body;
using encryption::Change;
using encryption::Member;
using encryption::RecipientListException;

namespace {

std::string uuidText(const ListBytes& bytes) { return model::uuidFromBytes(bytes.view()); }

// The one member account of `in` that `notIn` lacks (or names at another head when
// `byHead`); none unless exactly one.
std::optional<ListBytes> singleMember(const std::vector<Member>& in, const encryption::FamilyState& notIn, bool byHead) {
  // Holds the last differing account seen, so it means something only together with a count of
  // one.
  std::optional<ListBytes> found;
  std::size_t count = 0;
  for (const auto& member : in) {
    const std::optional<Member> other = notIn.member(member.accountId);
    // An account that is absent differs in both modes. The heads are compared only with `byHead`,
    // so a member who merely moved to another head does not blur an add or a remove.
    const bool differs = !other || (byHead && other->refHead != member.refHead);
    if (!differs) continue;
    ++count;
    found = member.accountId;
  }
  // Two new members A and B leave `found` at B with a count of 2. The result is then none, so a
  // notice never names one of several at random.
  return count == 1 ? found : std::nullopt;
}

// The notice a verified family version earns, with its subject; none for the quiet changes.
std::optional<RecipientNotice> familyNotice(const Body& body, const VerifiedFamily& current, const VerifiedFamily& next) {
  std::optional<NoticeChange> change;
  std::optional<ListBytes> subject;
  switch (body.change) {
    case Change::MEMBER_ADD:
      change = NoticeChange::MEMBER_ADD;
      // The newcomer is in the next state and not in the current one. The remove case swaps the
      // two states, because the account that left can only be found in the current one.
      subject = singleMember(next.state.members, current.state, false);
      break;
    case Change::MEMBER_REMOVE:
      change = NoticeChange::MEMBER_REMOVE;
      subject = singleMember(current.state.members, next.state, false);
      break;
    case Change::RUNNER_SET:
      // Both cases come from the same signed change, so only the state before it tells a first
      // runner from a replacement.
      change = current.state.runner ? NoticeChange::RUNNER_REPLACE : NoticeChange::RUNNER_SET;
      break;
    case Change::RUNNER_REMOVE:
      change = NoticeChange::RUNNER_REMOVE;
      break;
    case Change::MEMBER_REACCEPT:
      change = NoticeChange::MEMBER_REACCEPT;
      // A re-accepted member is in both states under the same account id, so only the comparison
      // by head can find them.
      subject = singleMember(next.state.members, current.state, true);
      break;
    default:
      // Leaving here means `change` is set on each path that reaches the dereference below.
      return std::nullopt;
  }
  RecipientNotice notice = noticeFor(body, *change);
  notice.subjectAccount = subject ? std::optional(uuidText(*subject)) : std::nullopt;
  notice.signerAccount =
      body.evidence.signerAccount ? std::optional(uuidText(*body.evidence.signerAccount)) : std::nullopt;
  notice.signerKeyId = uuidText(body.signerKeyId);
  // The inviter is filled in for a member add alone, and only if the evidence holds an
  // authorization. Other changes leave it empty even when one is present.
  notice.inviterAccount = *change == NoticeChange::MEMBER_ADD && body.evidence.authorization
                              ? std::optional(uuidText(body.evidence.authorization->inviterAccount))
                              : std::nullopt;
  return notice;
}

}  // namespace

// Checks one more version against the latest of the anchored chain and changes nothing in the
// view. Without an anchored chain there is no predecessor to check against, so it throws.
VerifiedAccount RecipientListRepo::verifyNextAccount(const OwnAccountView& own, const SignedVersion& version,
                                                     const std::optional<RunnerEntry>& familyRunner) const {
  if (!own.chain) throw platform::IllegalArgumentError("own account list not anchored");
  return verifier_->verifyAccount(own.chain->latest(), version, familyRunner);
}

VerifiedFamily RecipientListRepo::verifyNextFamily(const FamilyView& view, const SignedVersion& version) const {
  if (!view.family) throw platform::IllegalArgumentError("family list not anchored");
  return verifier_->verifyFamily(view.family, version, view.accounts);
}

// The empty predecessor is what presents the version as the start of a list. `accounts` must
// already hold the chains its verification needs.
VerifiedFamily RecipientListRepo::verifyGenesisFamily(const SignedVersion& version, const AccountChains& accounts) const {
  return verifier_->verifyFamily(std::nullopt, version, accounts);
}

// Verifies the served versions beyond the stored head one after another, each against the family
// the one before it produced. Notices, bodies and window are stored only once the whole run has
// passed, so a failure halfway leaves none of the earlier steps behind.
FamilyView RecipientListRepo::extendFamily(FamilyRefresh& refresh, const VerifiedFamily& verified,
                                           const std::vector<SignedVersion>& served) {
  // Outside the guard below: a version whose link does not decode is no conflict of ours.
  std::vector<SignedVersion> fresh;
  for (const auto& version : served) {
    // With a stored head at seq 5 and versions 4 to 7 served, only 6 and 7 go on. They keep the
    // order in which they were served, and nothing here sorts them.
    if (codec_.link(version).seq > refresh.stored.head.seq) fresh.push_back(version);
  }
  std::vector<RecipientNotice> notices;
  VerifiedFamily current = verified;
  try {
    for (const auto& version : fresh) {
      // The chains must be in place before the verification below reads them. They gather in
      // `refresh.chains` across the loop.
      members_->prepareChains(refresh.account, current, version, refresh.chains);
      // A member's chain we cannot obtain is not the list's fault: nothing is stored or marked.
      if (!refresh.chains.problems.empty()) return refresh.memberConflictView(current);
      VerifiedFamily next = verifier_->verifyFamily(current, version, refresh.chains.chains);
      const Body body = codec_.decode(version.body.view());
      // Needs the family on both sides of the change, so `current` may only move on after this
      // line.
      if (auto notice = familyNotice(body, current, next)) notices.push_back(std::move(*notice));
      current = std::move(next);
    }
  } catch (const RecipientListException&) {
    // The loop runs only with fresh versions, so `back()` has an element here. The hash marked is
    // that of the last served version, not of the one that failed: if 6 fails in a run of 6 and 7,
    // it is 7's.
    writer_->markConflict(refresh.account, refresh.stored, codec_.hash(fresh.back()));
    return refresh.plainView(ListSync::CONFLICT, std::nullopt);
  }

  // A later run over the same versions builds the same notice ids, and the store skips ids it
  // already has. Recording the notices before the bodies therefore yields no duplicates if the
  // next step fails and the run is repeated.
  if (notices_) notices_->put(refresh.account, notices);
  std::vector<SignedVersion> extended = refresh.stored.bodies;
  extended.insert(extended.end(), fresh.begin(), fresh.end());
  writer_->persist(refresh.account, refresh.stored.kind, refresh.stored.listId, extended);
  // The key takes the incarnation of the stored head but the head just verified, so the entry
  // belongs to the extended list.
  windows_->store(WindowKey::of(refresh.familyId, refresh.stored.head.incarnation, current.head), current);
  return refresh.plainView(ListSync::CURRENT, current);
}

// Verifies a whole run with nothing taken from storage as a starting point: the first version must
// be the genesis and the rest must follow in order. Returns the final family with the member
// chains that were used to verify it.
std::pair<VerifiedFamily, AccountChains> RecipientListRepo::verifyFamilyRun(const std::string& account,
                                                                            const ListBytes& familyId,
                                                                            const std::vector<SignedVersion>& versions) {
  if (versions.empty()) throw platform::NoSuchElementError("List is empty.");
  MemberChains chains{AccountChains()};
  const Body genesis = codec_.decode(versions.front().body.view());
  // A body that holds some other kind of state cannot start a family list, so it counts as a
  // conflict.
  const auto* state = std::get_if<encryption::FamilyState>(&genesis.state);
  if (!state) throw ListConflictException(ListSpace::FAMILY);
  // The genesis has no earlier family to prepare from, so the chains are loaded for the members
  // its own state names.
  members_->loadMembers(account, *state, std::nullopt, chains);
  VerifiedFamily family = verifier_->verifyFamily(std::nullopt, versions.front(), chains.chains);
  for (std::size_t i = 1; i < versions.size(); ++i) {
    members_->prepareChains(account, family, versions[i], chains);
    chains.requireClean();
    family = verifier_->verifyFamily(family, versions[i], chains.chains);
  }
  // A run of one version skips the loop, so this is the only such check on the chains loaded for
  // its genesis.
  chains.requireClean();
  // The versions carry their own list id, so a run that verifies could still belong to a family
  // other than the one asked for.
  if (family.listId != familyId) throw platform::IllegalStateError();
  return {std::move(family), std::move(chains.chains)};
}

ListViews RecipientListRepo::verify(const std::string& account, bool remember) {
  // Read before the refresh, so the views offered below carry the count from before any write made
  // meanwhile.
  const std::int64_t generation = store_->writeCount();
  // Held from the start: if refreshShownViews() swaps the cache during this run, the result goes
  // to the old one and not into its replacement.
  const std::shared_ptr<SharedListViews> shown = shownCache();
  const std::set<ListBytes> families = store_->families(account);
  // None is fine and leaves the family view empty, one is refreshed, and two or more cannot be
  // told apart here.
  if (families.size() >= 2) throw ListConflictException(ListSpace::FAMILY);
  std::optional<FamilyView> family;
  std::optional<RunnerEntry> familyRunner;
  if (families.size() == 1) {
    // The family comes first, because the account refresh takes the runner from the verified
    // family state.
    family = refreshFamily(account, *families.begin());
    if (family->family) familyRunner = family->family->state.runner;
  }
  ListViews result{refreshAccount(account, familyRunner), std::move(family)};
  // Never waits for the shown cache: a reader computing under its mutex may be waiting for us.
  if (remember) shown->offer(account, generation, result);
  return result;
}

ListViews RecipientListRepo::fromCache(SharedListViews& cache, const std::string& account, bool remember) {
  // The count is taken here and can be read again through the callback, which lets the cache
  // notice a write that fell in between.
  const std::int64_t generation = store_->writeCount();
  // The entry is copied out, member chains included: no caller shares them with the cache.
  return cache.views(account, generation, [this] { return store_->writeCount(); },
                     [&] { return verify(account, remember); });
}

ListViews RecipientListRepo::views(const std::string& account) {
  // Inside a shared context, calls for the same account go through one cache. Outside it, each
  // call verifies anew.
  if (const auto context = SharedListViews::current()) return fromCache(*context, account, true);
  return verify(account, true);
}

ListViews RecipientListRepo::shownViews(const std::string& account) {
  if (SharedListViews::current()) return views(account);
  // Passes false because the result is being computed for the shown cache itself, so verify() has
  // no need to offer it there too.
  return fromCache(*shownCache(), account, false);
}

// Swaps the pointer instead of clearing the cache. A reader that holds the old one finishes with
// it, and later readers start empty.
void RecipientListRepo::refreshShownViews() { shown_.store(std::make_shared<SharedListViews>()); }

void RecipientListRepo::followRefreshes(account::IAccountRefresh& refresh) {
  account::FollowOptions options;
  options.step = account::RefreshStep::ACCOUNT;
  options.kinds = {space::AuthorityEventKind::LISTS, space::AuthorityEventKind::MEMBERSHIP};
  // Ignores which account was refreshed: the swap drops the shown views of every account. The
  // callback keeps a bare `this`, so the repository must outlive its use.
  refresh.follow(std::move(options), [this](const std::string&, const account::RefreshCause&) { refreshShownViews(); });
}

std::vector<ListBytes> RecipientListRepo::withheld(const std::string& account, const FamilyView& view) {
  const FamilyHolds holds = backend_->familyHolds(account, view.familyId);
  if (!view.family) throw platform::IllegalStateError("Required value was null.");
  std::vector<ListBytes> members;
  for (const auto& member : view.family->state.members) members.push_back(member.accountId);
  return holds.withheld(members);
}

std::optional<Head> RecipientListRepo::maximumIncarnation(const std::string& account, ListKind kind,
                                                          const ListBytes& listId) {
  return backend_->heads(account, kind, listId).maximum();
}

}  // namespace vorla::family
