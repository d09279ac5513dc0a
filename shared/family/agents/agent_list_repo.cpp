/*
 * Edits, synchronises and shows the signed agent lists of the signed-in account and its family. An
 * edit brings the own list up to date, computes the wanted state, signs a version or takes a
 * queued one again, and then queues, appends and keeps it before telling the runner. A refresh
 * walks the own list and those of the family members, with ListSyncRun comparing the kept versions
 * with the server's and choosing between extending, resending and marking a conflict. Both paths
 * share the local store, which holds the kept versions, queued writes, checked lists and the
 * unreported head, and both end by publishing to current_. Edits and refreshes hold mutex_
 * throughout, because their steps read the store and write it back.
 */
#include "shared/family/agents/agent_list_repo.hpp"

#include <algorithm>

#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "shared/encryption/protocol/head_classification.hpp"
#include "shared/encryption/protocol/list_errors.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/model/account_access.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/user_context.hpp"

namespace vorla::family {

using encryption::ListError;
using encryption::RecipientListException;
using model::AgentListStatus;

namespace {

std::string uuidText(const ListBytes& id) { return model::uuidFromBytes(id.view()); }

// None has three sources here: no family view, a view without a family, or a family state that
// names no runner.
std::optional<RunnerEntry> runnerOf(const std::optional<FamilyView>& family) {
  if (!family || !family->family) return std::nullopt;
  return family->family->state.runner;
}

// The pointer leads into the given vector, so it holds until that vector changes or goes away.
// Null means the ID is not listed.
const AgentLink* findLink(const std::vector<AgentLink>& links, const ListBytes& linkId) {
  for (const auto& link : links) {
    if (link.linkId == linkId) return &link;
  }
  return nullptr;
}

}  // namespace

// ---- Edits.

std::optional<AgentState> after(const Edit& edit, const std::optional<AgentState>& state) {
  // Gives the reference below an empty list to bind to when there is no state yet, so that a
  // missing state and a state without links take the same path.
  const std::vector<AgentLink> none;
  const std::vector<AgentLink>& links = state ? state->links : none;
  const std::vector<encryption::Extension> extensions = state ? state->extensions : std::vector<encryption::Extension>{};
  if (const auto* add = std::get_if<agent_edit::Add>(&edit)) {
    if (const AgentLink* listed = findLink(links, add->link.linkId)) {
      // Repeating an identical add is no error. None tells write to sign nothing, so a caller may
      // retry an add that already went through.
      if (*listed == add->link) return std::nullopt;
      throw platform::IllegalArgumentError("another link has this ID");
    }
    AgentState next{links, extensions};
    next.links.push_back(add->link);
    // The position follows the link ID, not the time of adding: putting 05 into 02, 09 gives 02,
    // 05, 09. Update and remove keep the order they find.
    std::stable_sort(next.links.begin(), next.links.end(),
                     [](const AgentLink& a, const AgentLink& b) { return a.linkId.compareTo(b.linkId) < 0; });
    return next;
  }
  if (const auto* update = std::get_if<agent_edit::Update>(&edit)) {
    const AgentLink* listed = findLink(links, update->linkId);
    if (listed == nullptr) throw platform::NoSuchElementError("the link is not on the list");
    // Compares masks, so choosing the same spaces again makes no new version.
    if (listed->spaces == update->spaces) return std::nullopt;
    AgentState next{links, extensions};
    for (auto& link : next.links) {
      if (link.linkId == update->linkId) link.spaces = update->spaces;
    }
    return next;
  }
  // The get cannot fail, since the other two alternatives have returned by now. Removing an
  // unlisted link changes nothing, while updating one throws.
  const auto& remove = std::get<agent_edit::Remove>(edit);
  if (findLink(links, remove.linkId) == nullptr) return std::nullopt;
  // Extensions are carried over unchanged. Removing the last link gives a state with an empty
  // list, which is still a change to sign, not the none that stands for no change.
  AgentState next{{}, extensions};
  for (const auto& link : links) {
    if (link.linkId != remove.linkId) next.links.push_back(link);
  }
  return next;
}

// Both spaces together give 1 | 2 = 3. A space other than PERSONAL sets the family bit.
std::int32_t AgentListRepo::bits(const std::set<model::AgentSpace>& spaces) {
  if (spaces.empty()) throw platform::IllegalArgumentError("a link reaches at least one space");
  std::int32_t mask = 0;
  for (auto space : spaces) mask |= space == model::AgentSpace::PERSONAL ? AgentLink::SPACE_PERSONAL : AgentLink::SPACE_FAMILY;
  return mask;
}

// The reverse of bits, but tolerant: mask 5 gives PERSONAL alone, and mask 0 gives an empty set,
// which bits would refuse.
std::set<model::AgentSpace> AgentListRepo::spaces(std::int32_t mask) {
  std::set<model::AgentSpace> out;
  if ((mask & AgentLink::SPACE_PERSONAL) != 0) out.insert(model::AgentSpace::PERSONAL);
  if ((mask & AgentLink::SPACE_FAMILY) != 0) out.insert(model::AgentSpace::FAMILY);
  return out;
}

// The incarnation is part of the key, so the same account at incarnation 2 counts as a list not
// yet checked even when incarnation 1 was.
std::string AgentListRepo::checkedKey(const ListBytes& listId, std::uint32_t incarnation) {
  return uuidText(listId) + ":" + std::to_string(incarnation);
}

// Returns a function, not a value: reportTimeZone calls it on each run and so notices when the
// device's zone has changed.
AgentListRepo::TimeZone AgentListRepo::deviceTimeZone() {
  return [] { return runner::RunnerUserContext::deviceTimeZone(); };
}

// Members are initialised in the order the header declares them. The codec needs crypto_, the
// verifier and author need the codec, and serverLists_ reads the backend out of lists_, so lists
// must not be null and these declarations must keep their order.
AgentListRepo::AgentListRepo(std::shared_ptr<RecipientListRepo> lists, std::shared_ptr<IFamilyDeviceAccess> devices,
                             std::shared_ptr<encryption::ICryptoBox> crypto,
                             std::shared_ptr<IAgentListHeadReporter> runner,
                             std::shared_ptr<IAgentContextReporter> context, TimeZone timeZone)
    : lists_(std::move(lists)),
      devices_(std::move(devices)),
      crypto_(std::move(crypto)),
      runner_(std::move(runner)),
      context_(std::move(context)),
      timeZone_(std::move(timeZone)),
      codec_(crypto_),
      verifier_(codec_),
      author_(codec_),
      signingKeys_(crypto_),
      serverLists_(lists_->backend(), codec_) {}

model::AgentLinks AgentListRepo::linkAdd(const std::string& accountId, const std::string& linkId,
                                         const platform::Bytes& agentCommitment,
                                         const platform::Bytes& credentialCommitment,
                                         const std::set<model::AgentSpace>& spaces) {
  // This check, the ID conversion and the one in bits run before write takes the lock, so a bad
  // argument touches neither store nor server.
  if (agentCommitment.size() != 32 || credentialCommitment.size() != 32) throw platform::IllegalArgumentError();
  AgentLink link{ListBytes(model::uuidToBytes(linkId)), ListBytes(agentCommitment), bits(spaces),
                 ListBytes(credentialCommitment)};
  return write(accountId, agent_edit::Add{std::move(link)});
}

// The given spaces replace the old ones and are not added to them: a link with PERSONAL updated to
// FAMILY goes from mask 1 to 2 and loses PERSONAL.
model::AgentLinks AgentListRepo::linkUpdate(const std::string& accountId, const std::string& linkId,
                                            const std::set<model::AgentSpace>& spaces) {
  return write(accountId, agent_edit::Update{ListBytes(model::uuidToBytes(linkId)), bits(spaces)});
}

// Removing a link that is not listed succeeds: write signs nothing and returns the freshly loaded
// links.
model::AgentLinks AgentListRepo::linkRemove(const std::string& accountId, const std::string& linkId) {
  return write(accountId, agent_edit::Remove{ListBytes(model::uuidToBytes(linkId))});
}

// The common path of the three edits. The whole sequence runs under the mutex and then the device
// identity, so no other edit or refresh of this repository can move the list between reading its
// head and keeping the new version.
model::AgentLinks AgentListRepo::write(const std::string& accountId, const Edit& edit) {
  return mutex_.withLock([&] {
    return devices_->withFreshDevice(accountId, [&](const FamilyDeviceIdentity& identity) {
      const ListViews views = lists_->views(accountId);
      const OwnAccountView& own = views.first;
      // A conflict is told apart from a list that merely could not be confirmed. Either one stops
      // the edit, because the new version names the latest head of this chain as its signer's
      // account state.
      if (own.sync == ListSync::CONFLICT) throw ListConflictException();
      if (own.sync != ListSync::CURRENT) throw ListUnverifiedException();
      if (!own.chain) throw platform::IllegalStateError("Required value was null.");
      const std::optional<RunnerEntry> runnerEntry = runnerOf(views.second);
      const AgentListAt at{own.accountId, own.incarnation};
      // Fetches, verifies or heals first, so the edit builds on the server's newest version.
      // Building on an older one would give a second successor to the same version.
      const Synced synced = sync(accountId, at, own.chain, runnerEntry, true);
      if (synced.links.status == AgentListStatus::CONFLICT) throw ListConflictException();
      if (synced.links.status != AgentListStatus::CURRENT) throw ListUnverifiedException();
      const std::optional<VerifiedAgent>& verified = synced.verified;
      // An update of an unlisted link throws here, before anything is signed or queued.
      const std::optional<AgentState> next =
          after(edit, verified ? std::optional<AgentState>(verified->state) : std::nullopt);
      if (next) {
        const Head signerHead = own.chain->latest().head;
        const encryption::AccountChains chains({*own.chain});
        // An earlier attempt may have queued exactly this change and then failed to append it.
        // Sending that version again avoids signing a second one for the same place in the list.
        std::optional<SignedVersion> version = reused(accountId, at, verified, *next, chains);
        if (!version) {
          version = signingKeys_.withDevice(
              identity.seed, ListBytes(model::uuidToBytes(identity.keyId)),
              [&](const encryption::ListSigningKey& signer) -> SignedVersion {
                // Without a verified version the list does not exist yet, so the first add signs
                // its genesis, with the link already in it.
                if (const auto* add = std::get_if<agent_edit::Add>(&edit)) {
                  return verified ? author_.linkAdd(*verified, signerHead, add->link, signer)
                                  : author_.agentGenesis(own.accountId, own.incarnation, signerHead, add->link, signer);
                }
                // The value() calls here and below hold: with no verified version, after has
                // already thrown for an update and returned none for a removal.
                if (const auto* update = std::get_if<agent_edit::Update>(&edit)) {
                  return author_.linkUpdate(verified.value(), signerHead, update->linkId, update->spaces, signer);
                }
                return author_.linkRemove(verified.value(), signerHead, std::get<agent_edit::Remove>(edit).linkId,
                                          signer);
              });
        }
        // Checked on this device before it leaves it.
        const VerifiedAgent written = verifier_.verifyAgent(verified, *version, chains);
        // Queued before it is sent. If the append fails or the app stops, the version stays for
        // reused to find, and persist can still recognise it as this device's write once it turns
        // up in a fetch.
        store().putPending(accountId, PendingListOperation{std::string(OP_AGENT), encryption::ListKind::AGENT,
                                                           own.accountId, own.incarnation, *version,
                                                           platform::OrderedJson::object()});
        const ListReceipt receipt = backend().append(accountId, *version);
        // Checked before anything is kept: on a mismatch the local copy stays as it was and the
        // write remains queued.
        if (receipt.head() != written.head) throw platform::IllegalStateError("the receipt names another version");
        // Loaded anew because the sync above may have saved newer versions. The new version
        // directly follows the last of these bodies, as persist requires.
        const std::optional<StoredList> stored =
            store().load(accountId, encryption::ListKind::AGENT, own.accountId, own.incarnation);
        std::vector<SignedVersion> bodies = stored ? stored->bodies : std::vector<SignedVersion>{};
        bodies.push_back(*version);
        persist(accountId, own.accountId, bodies);
        addChecked(accountId, checkedKey(own.accountId, own.incarnation));
        // Stored before the report is tried, so a runner that cannot be reached leaves the head in
        // place for the next refresh.
        store().putUnreportedAgentHead(accountId, written.head);
        report(accountId);
      }
      // Runs for edits that changed nothing too. It synchronises the own and the members' lists
      // again, so what is published reflects the server after the append.
      model::AgentLinks links = load(accountId, own, views.second);
      current_.set(links);
      return links;
    });
  });
}

std::optional<SignedVersion> AgentListRepo::reused(const std::string& accountId, const AgentListAt& at,
                                                   const std::optional<VerifiedAgent>& verified,
                                                   const AgentState& next, const encryption::AccountChains& chains) {
  // The first queued write for this list and incarnation decides: if it does not fit, the answer
  // is none and later entries are not tried.
  for (const auto& operation : store().pending(accountId)) {
    if (operation.op != OP_AGENT || operation.kind != encryption::ListKind::AGENT || operation.listId != at.listId ||
        operation.incarnation != at.incarnation) {
      continue;
    }
    const encryption::Link link = codec_.link(operation.version);
    // The queued version must directly follow the verified head, or be the first version when
    // there is none. With the head at sequence 4, it must carry the hash of version 4 as its
    // prevHash.
    if (verified ? link.prevHash != verified->head.hash : link.seq != 1) return std::nullopt;
    const encryption::Body body = codec_.decode(operation.version.body.view());
    const auto* state = std::get_if<AgentState>(&body.state);
    // The right place in the list is not enough: a queued add of one link must not be sent in
    // answer to an add of another.
    if (state == nullptr || *state != next) return std::nullopt;
    try {
      // The account chain may have moved on since the version was signed. One that no longer
      // verifies is passed over, and write signs a new one.
      verifier_.verifyAgent(verified, operation.version, chains);
    } catch (const RecipientListException&) {
      return std::nullopt;
    }
    return operation.version;
  }
  return std::nullopt;
}

// ---- Reading.

model::AgentLinks AgentListRepo::load(const std::string& accountId, const OwnAccountView& own,
                                      const std::optional<FamilyView>& family) {
  const std::optional<RunnerEntry> runnerEntry = runnerOf(family);
  model::AgentLinks links{accountId, {}};
  // The own row comes first and is the one row synchronised with own set to true.
  links.accounts.push_back(sync(accountId, AgentListAt{own.accountId, own.incarnation}, own.chain, runnerEntry, true).links);
  if (family && family->family) {
    for (const auto& member : family->family->state.members) {
      // A member whose refHead is pending gets no row. The own account is also a member of the
      // family and would otherwise be listed twice.
      if (member.refHead.isPending() || member.accountId == own.accountId) continue;
      // A missing chain does not drop the member: sync then shows the kept version as UNVERIFIED.
      const encryption::AccountChain* chain = family->accounts.get(member.accountId, member.refHead.incarnation);
      links.accounts.push_back(sync(accountId, AgentListAt{member.accountId, member.refHead.incarnation},
                                    chain ? std::optional<encryption::AccountChain>(*chain) : std::nullopt,
                                    runnerEntry, false)
                                   .links);
    }
  }
  return links;
}

// Built from the local store alone when the views cannot be had. It holds the own account's row
// and none for other members, and it stays UNVERIFIED even if the kept version anchors.
model::AgentLinks AgentListRepo::unverified(const std::string& accountId) {
  const ListBytes listId(model::uuidToBytes(accountId));
  const std::uint32_t incarnation = lists_->storedOwnIncarnation(accountId);
  const std::optional<VerifiedAgent> version = kept(accountId, listId, incarnation);
  return model::AgentLinks{
      accountId, {model::AccountAgentLinks{accountId, true, AgentListStatus::UNVERIFIED, linkedAgents(accountId, version)}}};
}

model::AgentLinks AgentListRepo::refresh(const std::string& accountId) {
  return mutex_.withLock([&] {
    std::optional<model::AgentLinks> links;
    try {
      const ListViews views = lists_->shownViews(accountId);
      links = load(accountId, views.first, views.second);
    } catch (const std::exception&) {
      // Must come first in the handler: a cancelled refresh has to end here and not publish the
      // fallback as if the server had failed.
      platform::rethrowIfCancelled();
      links = unverified(accountId);
    }
    // Published before the two reports, which block on the runner, so a slow runner does not hold
    // back the screens.
    current_.set(*links);
    report(accountId);
    reportTimeZone(accountId);
    return *links;
  });
}

// The callback keeps a bare pointer to this repository, which must therefore outlive the
// registration.
void AgentListRepo::followRefreshes(account::IAccountRefresh& refresh) {
  account::FollowOptions options;
  options.kinds = {space::AuthorityEventKind::LISTS};
  refresh.follow(options, [this](const std::string& accountId, const account::RefreshCause&) { this->refresh(accountId); });
}

void AgentListRepo::forget(const std::string& accountId) {
  // Works without the lock, so a refresh may publish between the read and the swap. The swap then
  // fails and the loop looks again, which keeps it from clearing links just published for another
  // account.
  for (;;) {
    const std::optional<model::AgentLinks> published = current_.value();
    if (!published || published->accountId != accountId) break;
    if (current_.compareAndSet(published, std::nullopt)) break;
  }
  // With the zone gone, the next refresh of this account reports it again even if it has not
  // changed.
  reportedZones_.update([&](ZoneMap zones) {
    zones.erase(accountId);
    return zones;
  });
}

// ---- Synchronisation.

namespace {
// INCOMPLETE means a version names an account state that could not be found even after rebuilding
// the chain, which may pass. FAILED means a version was refused for another reason and leads to
// CONFLICT.
enum class WalkEnd { COMPLETE, INCOMPLETE, FAILED };

// What a pass over new versions carries along. previous is the last version that verified and the
// base for the next; widened limits the pass to one rebuild of the account chain.
struct AgentWalk {
  std::optional<VerifiedAgent> previous;
  encryption::AccountChains accounts;
  WalkEnd end = WalkEnd::COMPLETE;
  std::vector<SignedVersion> verified;
  std::vector<RecipientNotice> notices;
  bool widened = false;
};

// The single link an agent-list change touched, and the notice it raises; none when the
// change touched no link or more than one.
std::optional<std::pair<AgentLink, NoticeChange>> changedLink(const encryption::Body& body,
                                                              const std::optional<VerifiedAgent>& previous) {
  const auto* state = std::get_if<AgentState>(&body.state);
  if (state == nullptr) return std::nullopt;
  const std::vector<AgentLink> none;
  const std::vector<AgentLink>& before = previous ? previous->state.links : none;
  std::vector<AgentLink> found;
  NoticeChange change;
  switch (body.change) {
    // A genesis has nothing before it, so its links all count as new: a first list with one link
    // raises an add notice, one with two raises none.
    case encryption::Change::GENESIS:
    case encryption::Change::LINK_ADD:
      change = NoticeChange::AGENT_LINK_ADD;
      for (const auto& link : state->links)
        if (findLink(before, link.linkId) == nullptr) found.push_back(link);
      break;
    case encryption::Change::LINK_UPDATE:
      change = NoticeChange::AGENT_LINK_UPDATE;
      // Any difference counts, not just the spaces. A link that was not there before is collected
      // too.
      for (const auto& link : state->links) {
        const AgentLink* old = findLink(before, link.linkId);
        if (old == nullptr || !(*old == link)) found.push_back(link);
      }
      break;
    case encryption::Change::LINK_REMOVE:
      change = NoticeChange::AGENT_LINK_REMOVE;
      // The removed link is taken from the earlier state, since the new one no longer has it. Its
      // spaces go into the notice.
      for (const auto& link : before)
        if (findLink(state->links, link.linkId) == nullptr) found.push_back(link);
      break;
    default:
      return std::nullopt;
  }
  if (found.size() != 1) return std::nullopt;
  return std::make_pair(found.front(), change);
}
}  // namespace

// One synchronisation of one list. run anchors the kept copy, againstServer compares it with the
// server, and extend verifies and keeps what is new. It holds a reference to the repository and
// lives for a single call.
class AgentListRepo::ListSyncRun {
 public:
  using Outcome = std::pair<AgentListStatus, std::optional<VerifiedAgent>>;

  ListSyncRun(AgentListRepo& repo, std::string accountId, AgentListAt at, encryption::AccountChain chain,
              std::optional<RunnerEntry> runnerEntry)
      : repo_(repo),
        accountId_(std::move(accountId)),
        at_(std::move(at)),
        chain_(std::move(chain)),
        runnerEntry_(std::move(runnerEntry)) {}

  Outcome run() {
    const std::optional<StoredList> stored = repo_.store().load(accountId_, encryption::ListKind::AGENT, at_.listId,
                                                                at_.incarnation);
    // A stored conflict is final for this run: the server is not asked, and no version is handed
    // out.
    if (stored && stored->status == StoredListStatus::CONFLICT) return {AgentListStatus::CONFLICT, std::nullopt};
    std::optional<VerifiedAgent> anchored;
    if (stored) {
      try {
        // The newest kept body is checked against the stored head before anything builds on it. If
        // they disagree the list counts as conflicting, but the store is not changed.
        anchored = repo_.verifier_.anchorAgent(stored->bodies.back(), stored->head);
      } catch (const RecipientListException&) {
        return {AgentListStatus::CONFLICT, std::nullopt};
      }
    }
    try {
      // Failing to reach or understand the server says nothing against the kept version, so it is
      // still returned, as UNVERIFIED.
      return againstServer(stored, anchored);
    } catch (const model::AccountRpcException&) {
      return {AgentListStatus::UNVERIFIED, anchored};
    } catch (const ListProtocolException&) {
      return {AgentListStatus::UNVERIFIED, anchored};
    }
  }

 private:
  Outcome againstServer(const std::optional<StoredList>& stored, const std::optional<VerifiedAgent>& anchored) {
    const std::optional<Head> serverHead =
        repo_.backend().heads(accountId_, encryption::ListKind::AGENT, at_.listId).at(at_.incarnation);
    // Begin at the lower of the two heads, so the fetched run overlaps the kept one.
    const std::uint64_t start = stored ? resumeSeq(stored->head, serverHead, std::nullopt) : 0;
    const std::vector<SignedVersion> fetched =
        repo_.serverLists_.fetch(accountId_, encryption::ListKind::AGENT, at_.listId, at_.incarnation, start);
    if (!stored) return fromGenesis(fetched, serverHead);

    encryption::Served served;
    // The server has no head for this incarnation. If the kept run starts at sequence 1 the whole
    // list can be sent again. If older versions were trimmed, say 5 to 20 are kept, the start is
    // lost and the case is treated as a rollback.
    if (!serverHead) {
      served = repo_.codec_.link(stored->bodies.front()).seq == 1 ? encryption::Served::BEHIND
                                                                   : encryption::Served::ROLLBACK;
    } else {
      std::vector<encryption::Link> held;
      std::vector<encryption::Link> links;
      for (const auto& body : stored->bodies) held.push_back(repo_.codec_.link(body));
      for (const auto& version : fetched) links.push_back(repo_.codec_.link(version));
      served = encryption::classify(held, links);
    }
    switch (served) {
      case encryption::Served::CURRENT:
        return {AgentListStatus::CURRENT, anchored};
      case encryption::Served::EXTENSION: {
        // The fetched run overlaps the kept one, and the walk must start right after the anchored
        // version. With the stored head at 7 and 7, 8, 9 fetched, 8 and 9 remain.
        std::vector<SignedVersion> beyond;
        for (const auto& version : fetched) {
          if (repo_.codec_.link(version).seq > stored->head.seq) beyond.push_back(version);
        }
        return extend(stored, anchored, beyond, true, serverHead);
      }
      case encryption::Served::BEHIND:
        // A server that lags is no conflict. If resending fails, the status is BEHIND and the kept
        // version is shown.
        return {repo_.heal(accountId_, *stored, serverHead) ? AgentListStatus::CURRENT : AgentListStatus::BEHIND,
                anchored};
      case encryption::Served::ROLLBACK:
      case encryption::Served::FORK:
        break;
    }
    // Saved, so that later runs stop at the stored status instead of weighing the server's
    // versions again.
    repo_.markConflict(accountId_, *stored, serverHead);
    return {AgentListStatus::CONFLICT, std::nullopt};
  }

  Outcome fromGenesis(const std::vector<SignedVersion>& versions, const std::optional<Head>& serverHead) {
    const std::string key = checkedKey(at_.listId, at_.incarnation);
    // A list without versions is a valid state: the account has no linked agents. Remembering the
    // key means that the first link to appear later raises a notice.
    if (versions.empty()) {
      repo_.addChecked(accountId_, key);
      return {AgentListStatus::CURRENT, std::nullopt};
    }
    // Notices only for a list seen before (say, after the local store was cleared).
    const bool notify = repo_.store().agentListsChecked(accountId_).count(key) != 0;
    return extend(std::nullopt, std::nullopt, versions, notify, serverHead);
  }

  // Verifies the versions in order, each against the one before, and stops at the first that
  // fails. What verified up to there is kept whatever the end.
  Outcome extend(const std::optional<StoredList>& stored, const std::optional<VerifiedAgent>& anchored,
                 const std::vector<SignedVersion>& versions, bool notify, const std::optional<Head>& serverHead) {
    AgentWalk walk{anchored, encryption::AccountChains({chain_}), WalkEnd::COMPLETE, {}, {}, false};
    for (const auto& version : versions) {
      std::optional<VerifiedAgent> next = verifyNext(walk, version);
      if (!next) break;
      const encryption::Body body = repo_.codec_.decode(version.body.view());
      // Has to run before walk.previous moves on, because the change is found by comparing with
      // the version before.
      if (auto changed = changedLink(body, walk.previous)) {
        RecipientNotice notice = noticeFor(body, changed->second);
        // An agent list belongs to the account whose ID it bears, so subject and signer are the
        // same account here.
        notice.subjectAccount = uuidText(body.listId);
        notice.signerAccount = uuidText(body.listId);
        notice.signerKeyId = uuidText(body.signerKeyId);
        notice.agentSpaces = changed->first.spaces;
        walk.notices.push_back(std::move(notice));
      }
      walk.verified.push_back(version);
      walk.previous = std::move(next);
    }
    // Keeping comes before marking: the copy loaded next then includes the versions that verified,
    // and a conflict mark preserves them.
    keepVerified(walk, stored, notify);
    const std::uint32_t incarnation = chain_.latest().head.incarnation;
    const std::optional<StoredList> now =
        repo_.store().load(accountId_, encryption::ListKind::AGENT, at_.listId, incarnation);
    if (now) repo_.addChecked(accountId_, checkedKey(at_.listId, incarnation));
    switch (walk.end) {
      case WalkEnd::FAILED:
        // If the very first version fails and nothing is stored, there is no copy to mark. The
        // conflict is returned but not saved, and the next run tries again.
        if (now) repo_.markConflict(accountId_, *now, serverHead);
        return {AgentListStatus::CONFLICT, std::nullopt};
      case WalkEnd::INCOMPLETE:
        return {AgentListStatus::INCOMPLETE, walk.previous};
      case WalkEnd::COMPLETE:
        break;
    }
    return {AgentListStatus::CURRENT, walk.previous};
  }

  // Gives the verified version, or none after setting walk.end to the reason, which extend turns
  // into the status.
  std::optional<VerifiedAgent> verifyNext(AgentWalk& walk, const SignedVersion& version) {
    try {
      return repo_.verifier_.verifyAgent(walk.previous, version, walk.accounts);
    } catch (const RecipientListException& e) {
      // A longer account chain can cure just this one error. Any other refusal ends the walk as
      // FAILED without a rebuild.
      if (e.error() != ListError::ACCOUNT_STATE_UNKNOWN) {
        walk.end = WalkEnd::FAILED;
        return std::nullopt;
      }
      if (walk.widened) {
        walk.end = WalkEnd::INCOMPLETE;
        return std::nullopt;
      }
    }
    // Signed under an account state the held chain lacks: rebuild it once from its genesis.
    const std::optional<encryption::AccountChain> rebuilt = repo_.widen(accountId_, chain_, runnerEntry_);
    walk.widened = true;
    if (!rebuilt) {
      walk.end = WalkEnd::INCOMPLETE;
      return std::nullopt;
    }
    // The rebuilt chain stays in place for the rest of the walk, so later versions signed under
    // the same older states need no further rebuild.
    walk.accounts = encryption::AccountChains({*rebuilt});
    try {
      return repo_.verifier_.verifyAgent(walk.previous, version, walk.accounts);
    } catch (const RecipientListException& e) {
      walk.end = e.error() == ListError::ACCOUNT_STATE_UNKNOWN ? WalkEnd::INCOMPLETE : WalkEnd::FAILED;
      return std::nullopt;
    }
  }

  // Versions verified before a failing one are kept too.
  void keepVerified(const AgentWalk& walk, const std::optional<StoredList>& stored, bool notify) {
    // persist reads the last version and must not be given an empty run.
    if (walk.verified.empty()) return;
    // Notices go in first. A version already kept is not walked again, so with the order reversed
    // a failure between the two steps would lose its notice.
    if (notify) repo_.lists_->putNotices(accountId_, walk.notices);
    std::vector<SignedVersion> versions = stored ? stored->bodies : std::vector<SignedVersion>{};
    versions.insert(versions.end(), walk.verified.begin(), walk.verified.end());
    repo_.persist(accountId_, at_.listId, versions);
  }

  AgentListRepo& repo_;
  std::string accountId_;
  AgentListAt at_;
  encryption::AccountChain chain_;
  std::optional<RunnerEntry> runnerEntry_;
};

Synced AgentListRepo::sync(const std::string& accountId, const AgentListAt& at,
                           const std::optional<encryption::AccountChain>& chain,
                           const std::optional<RunnerEntry>& runnerEntry, bool own) {
  const std::string owner = uuidText(at.listId);
  // A chain of another incarnation cannot vouch for this list. Without a matching one the server
  // is not asked, and the kept version is shown as UNVERIFIED.
  if (chain && chain->latest().head.incarnation == at.incarnation) {
    auto [status, verified] = ListSyncRun(*this, accountId, at, *chain, runnerEntry).run();
    return syncedOf(owner, own, status, std::move(verified));
  }
  return syncedOf(owner, own, AgentListStatus::UNVERIFIED, kept(accountId, at.listId, at.incarnation));
}

Synced AgentListRepo::syncedOf(const std::string& accountText, bool own, AgentListStatus status,
                               std::optional<VerifiedAgent> verified) {
  model::AccountAgentLinks row{accountText, own, status, {}};
  // A conflicting list shows its status but no links, so the screens never present links from a
  // disputed list.
  if (status != AgentListStatus::CONFLICT) row.links = linkedAgents(accountText, verified);
  return Synced{std::move(row), std::move(verified)};
}

std::optional<VerifiedAgent> AgentListRepo::kept(const std::string& accountId, const ListBytes& listId,
                                                 std::uint32_t incarnation) {
  const std::optional<StoredList> stored = store().load(accountId, encryption::ListKind::AGENT, listId, incarnation);
  // A copy marked CONFLICT is treated as if nothing were kept.
  if (!stored || stored->status != StoredListStatus::ANCHORED) return std::nullopt;
  try {
    return verifier_.anchorAgent(stored->bodies.back(), stored->head);
  } catch (const RecipientListException&) {
    return std::nullopt;
  }
}

// The agent commitment becomes hex text, 64 digits for 32 bytes. The credential commitment is left
// out of the result.
std::vector<model::LinkedAgent> AgentListRepo::linkedAgents(const std::string& accountId,
                                                            const std::optional<VerifiedAgent>& version) {
  std::vector<model::LinkedAgent> agents;
  if (!version) return agents;
  for (const auto& link : version->state.links) {
    agents.push_back(model::LinkedAgent{accountId, uuidText(link.linkId), spaces(link.spaces),
                                        platform::toHex(link.agentCommitment.view())});
  }
  return agents;
}

std::optional<encryption::AccountChain> AgentListRepo::widen(const std::string& accountId,
                                                             const encryption::AccountChain& chain,
                                                             const std::optional<RunnerEntry>& runnerEntry) {
  try {
    const encryption::AccountChain rebuilt =
        lists_->accountFromGenesis(accountId, chain.latest().listId, chain.latest().head.incarnation, runnerEntry).first;
    // The rebuilt chain must contain both ends of the held one. Otherwise it tells another
    // history, and using it would let versions verify against states this device never accepted.
    if (rebuilt.stateAt(chain.first()) && rebuilt.stateAt(chain.latest().head)) return rebuilt;
    return std::nullopt;
  } catch (const RecipientListException&) {
    // These failures all become none, which verifyNext reports as INCOMPLETE: a network error
    // during the rebuild must not mark the list as conflicting.
    return std::nullopt;
  } catch (const ListProtocolException&) {
    return std::nullopt;
  } catch (const model::AccountRpcException&) {
    return std::nullopt;
  }
}

// With versions 3 to 7 kept and the server at 5, it sends 6 and 7. With no server head it sends
// all kept bodies, which the caller allows only if they start at sequence 1.
bool AgentListRepo::heal(const std::string& accountId, const StoredList& stored, const std::optional<Head>& serverHead) {
  std::vector<SignedVersion> resend;
  if (!serverHead) {
    resend = stored.bodies;
  } else {
    std::optional<std::vector<SignedVersion>> missing = encryption::reappend(codec_, stored.bodies, *serverHead);
    if (!missing) return false;
    resend = std::move(*missing);
  }
  // Sent oldest first, since a version builds on its predecessor. A failure midway ends the
  // attempt, and the versions already accepted stay on the server.
  for (const auto& version : resend) {
    try {
      backend().append(accountId, version);
    } catch (const model::AccountRpcException&) {
      return false;
    }
  }
  // The server is asked again, because accepted appends alone do not prove that its head is now
  // the stored one.
  const std::optional<Head> now =
      backend().heads(accountId, encryption::ListKind::AGENT, stored.listId).at(stored.head.incarnation);
  return now && *now == stored.head;
}

void AgentListRepo::markConflict(const std::string& accountId, const StoredList& stored,
                                 const std::optional<Head>& serverHead) {
  // The first mark stands, with the server hash recorded then.
  if (stored.status == StoredListStatus::CONFLICT) return;
  // Head, bodies and genesis are saved unchanged beside the new status. 32 zero bytes take the
  // place of the hash when the server had no head.
  store().save(accountId, StoredList(stored.kind, stored.listId, stored.head, StoredListStatus::CONFLICT,
                                     serverHead ? serverHead->hash : ListBytes::zero(32), stored.bodies,
                                     stored.genesis));
}

void AgentListRepo::addChecked(const std::string& accountId, const std::string& key) {
  std::set<std::string> checked = store().agentListsChecked(accountId);
  // Writes to the store only when the key is new, so repeated synchronisations of a known list
  // cost a read.
  if (checked.insert(key).second) store().putAgentListsChecked(accountId, checked);
}

// ---- Keeping and reports.

void AgentListRepo::persist(const std::string& accountId, const ListBytes& listId,
                            const std::vector<SignedVersion>& versions) {
  // Of 20 versions the first 4 are dropped and the last 16 kept. The input must hold at least one
  // version, since the newest becomes the head.
  const std::size_t from = versions.size() > KEPT_BODIES ? versions.size() - KEPT_BODIES : 0;
  std::vector<SignedVersion> bodies(versions.begin() + static_cast<std::ptrdiff_t>(from), versions.end());
  const encryption::Link newest = codec_.link(bodies.back());
  // Looks at the untrimmed run: with versions 1 to 20 the genesis is visible here but no longer
  // among the kept bodies. Its hash is stored separately and carried over from the old copy by
  // later calls that start above 1.
  const encryption::Link first = codec_.link(versions.front());
  std::optional<ListBytes> genesis;
  if (first.seq == 1) {
    genesis = first.hash;
  } else if (auto stored = store().load(accountId, encryption::ListKind::AGENT, listId, newest.incarnation)) {
    genesis = stored->genesis;
  }
  const Head head{newest.incarnation, newest.seq, newest.hash};
  store().save(accountId, StoredList(encryption::ListKind::AGENT, listId, head, StoredListStatus::ANCHORED,
                                     std::nullopt, std::move(bodies), genesis));

  std::vector<PendingListOperation> covered;
  for (const auto& operation : store().pending(accountId)) {
    // Covers queued writes up to the new head: with the newest at sequence 7, writes at 6 and 7
    // are settled and one at 8 stays queued.
    if (operation.kind == encryption::ListKind::AGENT && operation.listId == listId &&
        operation.incarnation == newest.incarnation && codec_.link(operation.version).seq <= newest.seq) {
      covered.push_back(operation);
    }
  }
  std::set<ListBytes> written;
  for (const auto& operation : covered) {
    if (operation.op == OP_AGENT) written.insert(codec_.link(operation.version).hash);
  }
  for (const auto& version : versions) {
    // Finds this device's own write among the kept versions, for example one whose append arrived
    // although the reply was lost. The runner still has to hear of it, and it is given the newest
    // head, not that of the write.
    if (written.count(codec_.link(version).hash) != 0) {
      store().putUnreportedAgentHead(accountId, head);
      break;
    }
  }
  // Last on purpose: if the app stops earlier, the queue still shows that the write was this
  // device's own.
  for (const auto& operation : covered) store().removePending(accountId, operation.version);
}

void AgentListRepo::report(const std::string& accountId) {
  const std::optional<Head> head = store().unreportedAgentHead(accountId);
  if (!head) return;
  runner::RunnerAgentListStatus status;
  try {
    status = runner_->reportHead(*head);
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
    return;
  }
  // With any other answer the head stays stored, and the next refresh or changing edit sends it
  // again.
  if (status != runner::RunnerAgentListStatus::CURRENT) return;
  // Only the head that was sent is cleared: a newer one waits for the next report.
  const std::optional<Head> now = store().unreportedAgentHead(accountId);
  if (now && *now == *head) store().deleteUnreportedAgentHead(accountId);
}

void AgentListRepo::reportTimeZone(const std::string& accountId) {
  const std::optional<std::string> zone = timeZone_();
  if (!zone) return;
  const ZoneMap reported = reportedZones_.value();
  // The comparison is with the zones held in memory, which start out empty, so a new repository
  // reports the zone once even if an earlier one already did.
  if (auto it = reported.find(accountId); it != reported.end() && it->second == *zone) return;
  try {
    context_->reportTimeZone(*zone);
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
    return;
  }
  // Recorded after the runner took it. A failed report leaves the old entry, and the next refresh
  // tries again.
  reportedZones_.update([&](ZoneMap zones) {
    zones[accountId] = *zone;
    return zones;
  });
}

}  // namespace vorla::family
