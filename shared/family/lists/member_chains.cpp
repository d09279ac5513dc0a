/*
 * Gathers into one collector the verified account chains that a family state's members refer to.
 * Both entry points go through ensureChain, which reuses a chain already collected or asks the
 * sync for one, and files the member as a problem if the head is not reached. Callers check
 * requireClean once loading is done.
 */
#include "shared/family/lists/member_chains.hpp"

#include "shared/family/lists/list_exceptions.hpp"

namespace vorla::family {

using encryption::Head;

void MemberChains::requireClean() const {
  if (!problems.empty()) throw ListConflictException(ListSpace::FAMILY);
}

void MemberChainLoader::loadMembers(const std::string& accountId, const encryption::FamilyState& state,
                                    const std::optional<encryption::RunnerEntry>& familyRunner,
                                    MemberChains& collector) {
  for (const auto& member : state.members) {
    if (member.refHead.isPending()) continue;
    ensureChain(accountId, member, false, familyRunner, collector);
  }
}

void MemberChainLoader::prepareChains(const std::string& accountId, const encryption::VerifiedFamily& current,
                                      const encryption::SignedVersion& next, MemberChains& collector) {
  const encryption::Body body = codec_.decode(next.body.view());
  const auto* state = std::get_if<encryption::FamilyState>(&body.state);
  // A body that holds an account state names no family members, so there is nothing to load.
  if (!state) return;
  const bool admits = body.change == encryption::Change::MEMBER_ADD || body.change == encryption::Change::MEMBER_REACCEPT;
  for (const auto& member : state->members) {
    if (member.refHead.isPending()) continue;
    const std::optional<encryption::Member> known = current.state.member(member.accountId);
    const bool unchanged = known && known->refHead == member.refHead;
    ensureChain(accountId, member, !unchanged && admits, current.state.runner, collector);
  }
}

void MemberChainLoader::ensureChain(const std::string& accountId, const encryption::Member& member, bool forceGenesis,
                                    const std::optional<encryption::RunnerEntry>& familyRunner,
                                    MemberChains& collector) {
  const Head& head = member.refHead;
  const encryption::AccountChain* known = collector.chains.get(member.accountId, head.incarnation);
  Head from = head;
  // A chain from seq 5 to 9 already covers head 8. If genesis is demanded, the sync is anchored at
  // 5 instead, so that the chain fetched back to genesis has to fit what was verified before.
  if (known && known->stateAt(head)) {
    if (known->fromGenesis() || !forceGenesis) return;
    if (head.seq > known->first().seq) from = known->first();
  }
  ChainRequest request;
  request.listId = member.accountId;
  request.anchor = from;
  request.familyRunner = familyRunner;
  request.incarnation = head.incarnation;
  // A chain once verified from genesis keeps that demand when it is fetched again for a head it
  // lacks.
  request.fromGenesis = forceGenesis || (known && known->fromGenesis());
  const ChainResult result = sync_->syncAccount(accountId, request);
  // Reaching the named head is what counts: a chain that is merely BEHIND is still accepted if it
  // contains that head.
  if (result.sync != ListSync::CONFLICT && result.chain && result.chain->stateAt(head)) {
    collector.chains.insert(*result.chain);
  } else {
    collector.problems.insert(member.accountId);
  }
}

}  // namespace vorla::family
