#include "shared/family/agents/agent_list_repo.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes/hex.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/runner/failures.hpp"
#include "shared/family/tests/repo_fixture.hpp"

namespace vorla::family::testing::agent_list_repo_test {
namespace {

using encryption::AgentLink;
using encryption::AgentState;
using encryption::VerifiedAgent;
using model::AgentListStatus;
using model::AgentSpace;

// Lends device 1 of the account's authored list.
class DeviceOne final : public IFamilyDeviceAccess {
 public:
  explicit DeviceOne(std::string accountId) : accountId_(std::move(accountId)) {}
  // The four ways to borrow the device behave alike here, so the tests do not depend on which one
  // the repo picks for an operation.
  void withDeviceErased(const std::string& a, const Block& block) override { lend(a, block); }
  void withDeviceLeavingErased(const std::string& a, const Block& block) override { lend(a, block); }
  void withFreshDeviceErased(const std::string& a, const Block& block) override { lend(a, block); }
  void withServedReadErased(const std::string& a, const Read&, const Block& block) override { lend(a, block); }

 private:
  void lend(const std::string& accountId, const Block& block) {
    // A call that mixes up accounts fails here instead of signing with another account's device.
    if (accountId != accountId_) throw platform::IllegalStateError("No device identity for the account");
    // The key id and the 32 bytes of 1 are the ones AuthoredAgents signs with, so versions from
    // the repo and from the test count as the same device's.
    FamilyDeviceIdentity identity{accountId_, "", model::uuidFromBytes(AuthoredAccount::keyId(1).view()),
                                  Bytes(32, 1)};
    lendIdentity(identity, block);
  }
  std::string accountId_;
};

struct HeadReporter final : IAgentListHeadReporter {
  std::function<runner::RunnerAgentListStatus(const Head&)> answer = [](const Head&) {
    return runner::RunnerAgentListStatus::CURRENT;
  };
  std::vector<Head> sent;
  runner::RunnerAgentListStatus reportHead(const Head& head) override {
    // Recorded before answering, so a report whose answer throws still shows up in sent.
    sent.push_back(head);
    return answer(head);
  }
};

struct ZoneReporter final : IAgentContextReporter {
  bool fail = false;
  std::vector<std::string> sent;
  void reportTimeZone(const std::string& zone) override {
    // Recorded before the throw, so failed attempts count as well; the time zone test's total of
    // five relies on that.
    sent.push_back(zone);
    if (fail) throw runner::RunnerClientException(runner::RunnerClientFailure::UNAVAILABLE);
  }
};

// The message of what fn throws, "" when it returns.
std::string failureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Derives the id and both commitments from n, so a test can name a link by number and rebuild it
// exactly. For n = 1 they are bytes of 0x01, 0x81 and 0xc1. The casts wrap for a high n: 0xf0
// gives commitments of 0x70 and 0xb0.
AgentLink linkOf(std::uint8_t n, std::int32_t spaces = 1) {
  return AgentLink{ListBytes(Bytes(16, n)), ListBytes(Bytes(32, static_cast<std::uint8_t>(0x80 + n))), spaces,
                   ListBytes(Bytes(32, static_cast<std::uint8_t>(0xc0 + n)))};
}
// The text form of the id that linkOf(n) carries, since the repo's edit methods take link ids as
// text.
std::string linkText(std::uint8_t n) { return model::uuidFromBytes(Bytes(16, n)); }

// An agent list written elsewhere by device 1, version by version.
class AuthoredAgents {
 public:
  AuthoredAgents(std::shared_ptr<encryption::LibsodiumCryptoBox> crypto, ListBytes owner)
      : codec_(crypto), author_(codec_), keys_(crypto), owner_(std::move(owner)) {}

  // Signs a genesis version when the list is still empty and extends the current one otherwise.
  // signerHead is the head of the owner's account list that the version is signed under. The
  // returned reference points into versions, so a later append may invalidate it.
  const SignedVersion& add(const AgentLink& link, const Head& signerHead) {
    return append(signed_([&](const ListSigningKey& key) {
      return current_ ? author_.linkAdd(*current_, signerHead, link, key)
                      : author_.agentGenesis(owner_, 1, signerHead, link, key);
    }), signerHead);
  }
  // This and remove dereference current_, so an add has to come first.
  const SignedVersion& update(std::uint8_t n, std::int32_t spaces, const Head& signerHead) {
    return append(signed_([&](const ListSigningKey& key) {
      return author_.linkUpdate(*current_, signerHead, ListBytes(Bytes(16, n)), spaces, key);
    }), signerHead);
  }
  const SignedVersion& remove(std::uint8_t n, const Head& signerHead) {
    return append(signed_([&](const ListSigningKey& key) {
      return author_.linkRemove(*current_, signerHead, ListBytes(Bytes(16, n)), key);
    }), signerHead);
  }
  // Sequence numbers start at 1 and match positions in versions, so head(4) reads index 3.
  Head head(std::size_t seq) const {
    return codec_.head(codec_.decode(versions.at(seq - 1).body.view()), versions.at(seq - 1));
  }
  // Both ends are inclusive: range(5, 20) copies indexes 4 to 19, sixteen versions.
  std::vector<SignedVersion> range(std::size_t fromSeq, std::size_t toSeq) const {
    return {versions.begin() + static_cast<std::ptrdiff_t>(fromSeq - 1),
            versions.begin() + static_cast<std::ptrdiff_t>(toSeq)};
  }

  std::vector<SignedVersion> versions;

 private:
  template <class F>
  SignedVersion signed_(F&& block) {
    return keys_.withDevice(Bytes(32, 1), AuthoredAccount::keyId(1), std::forward<F>(block));
  }
  const SignedVersion& append(SignedVersion version, const Head& signerHead) {
    // The state is decoded from the signed body instead of being tracked by hand, so the next
    // version builds on exactly what this one encodes. The head is taken before the version is
    // moved into the vector.
    const encryption::Body body = codec_.decode(version.body.view());
    current_ = VerifiedAgent{owner_, codec_.head(body, version), signerHead, std::get<AgentState>(body.state)};
    versions.push_back(std::move(version));
    return versions.back();
  }

  // Must stay declared before author_, which is constructed from it, because members are
  // initialised in declaration order.
  encryption::RecipientListCodec codec_;
  encryption::RecipientListAuthor author_;
  encryption::ListSigningKeys keys_;
  ListBytes owner_;
  std::optional<VerifiedAgent> current_;
};

class AgentListRepoTest : public RepoFixture {
 protected:
  AgentListRepoTest()
      : agents(repo, std::make_shared<DeviceOne>(accountId), crypto, heads, zones, [this] { return zone; }),
        authored(crypto, own) {
    standIn.seed(ListKind::ACCOUNT, own, 1, me.versions);
    keepOwn();
  }

  // Syncs the list at incarnation 1, the one seeded above. The chain is the caller's copy of the
  // owner's account list and may be older than the server's.
  Synced syncOwn(const std::optional<AccountChain>& chain) { return agents.sync(accountId, {own, 1}, chain, std::nullopt, true); }
  Synced syncOwn() { return syncOwn(me.chain()); }
  // Returns the bodies in the order they were sent. Refused appends are included, because the
  // calls are requests and not outcomes.
  std::vector<Bytes> appendedBodies() {
    std::vector<Bytes> bodies;
    for (const auto& call : standIn.calls("list_append")) {
      const std::string body = call.at("p_body");
      // The body travels as hex behind a two-character prefix, which has to go before decoding.
      bodies.push_back(platform::fromHex(body.substr(2)));
    }
    return bodies;
  }
  std::optional<StoredList> storedAgents() { return listStore->load(accountId, ListKind::AGENT, own, 1); }
  std::vector<std::string> linkIdsOf(const model::AgentLinks& links) {
    std::vector<std::string> ids;
    for (const auto& agent : links.accounts.at(0).links) ids.push_back(agent.linkId);
    return ids;
  }
  // Repeating this with the same n and spaces passes identical arguments, so a second call can
  // serve as a no-op or as a retry.
  model::AgentLinks add(std::uint8_t n, std::set<AgentSpace> spaces = {AgentSpace::PERSONAL}) {
    const AgentLink link = linkOf(n);
    return agents.linkAdd(accountId, linkText(n), link.agentCommitment.toByteArray(),
                          link.credentialCommitment.toByteArray(), spaces);
  }
  void failAppends() {
    standIn.script("list_append", [](const localservices::BackendCall&) -> std::optional<localservices::Reply> {
      return localservices::Reply{409, R"({"message":"list_head_changed"})"};
    });
  }
  void answerAppends() {
    standIn.script("list_append", [](const localservices::BackendCall&) { return std::optional<localservices::Reply>(); });
  }

  // The reporters and the zone have to be declared before agents, whose constructor uses them. The
  // zone is read through a lambda at call time, so a test changes what is reported by assigning
  // this field.
  std::shared_ptr<HeadReporter> heads = std::make_shared<HeadReporter>();
  std::shared_ptr<ZoneReporter> zones = std::make_shared<ZoneReporter>();
  std::optional<std::string> zone = "Europe/Paris";
  AgentListRepo agents;
  AuthoredAgents authored;
};

// Bit 1 is PERSONAL and bit 2 is FAMILY; bits without a space are dropped. So 6, which is 4 + 2,
// reads as FAMILY alone, and 4 reads as the empty set.
TEST(AgentSpacesTest, MasksAndSets) {
  using Set = std::set<AgentSpace>;
  EXPECT_EQ(AgentListRepo::spaces(3), (Set{AgentSpace::PERSONAL, AgentSpace::FAMILY}));
  EXPECT_EQ(AgentListRepo::spaces(1), (Set{AgentSpace::PERSONAL}));
  EXPECT_EQ(AgentListRepo::spaces(6), (Set{AgentSpace::FAMILY}));
  EXPECT_EQ(AgentListRepo::spaces(4), Set{});
  EXPECT_EQ(AgentListRepo::bits({AgentSpace::PERSONAL, AgentSpace::FAMILY}), 3);
  EXPECT_EQ(AgentListRepo::bits({AgentSpace::FAMILY}), 2);
  // An empty set would give mask 0, a link that reaches nothing, so it is refused instead of
  // encoded.
  EXPECT_THROW(AgentListRepo::bits({}), platform::IllegalArgumentError);
  Bytes ids(16);
  for (std::uint8_t i = 0; i < 16; ++i) ids[i] = i;
  // The key joins the list id as uuid text with the incarnation, so a list at a new incarnation
  // does not count as checked already.
  EXPECT_EQ(AgentListRepo::checkedKey(ListBytes(ids), 3), "00010203-0405-0607-0809-0a0b0c0d0e0f:3");
}

TEST(AgentEditTest, AddsSortByUnsignedBytesAndUpdatesKeepTheOrder) {
  AgentLink high = linkOf(0xf0);
  AgentLink low = linkOf(0x01);
  // The three ids separate the possible orderings. Compared as signed bytes, 0xf0 would be
  // negative and sort before 0x01; and a 15-byte id that is a prefix of the 16-byte one has to
  // come first.
  AgentLink prefix{ListBytes(Bytes(15, 0xf0)), low.agentCommitment, 1, low.credentialCommitment};
  auto state = after(agent_edit::Add{high}, std::nullopt);
  state = after(agent_edit::Add{low}, state);
  state = after(agent_edit::Add{prefix}, state);
  ASSERT_TRUE(state);
  std::vector<ListBytes> order;
  for (const auto& l : state->links) order.push_back(l.linkId);
  EXPECT_EQ(order, (std::vector<ListBytes>{low.linkId, prefix.linkId, high.linkId}));
  state = after(agent_edit::Update{low.linkId, 3}, state);
  EXPECT_EQ(state->links.at(0).spaces, 3);
  EXPECT_EQ(state->links.at(2).linkId, high.linkId);
  // An empty result means there is nothing to sign: the spaces already match, or the link to
  // remove is absent. Updating an absent link throws instead, because the state the caller asked
  // for cannot be reached.
  EXPECT_EQ(after(agent_edit::Update{low.linkId, 3}, state), std::nullopt);
  EXPECT_EQ(after(agent_edit::Remove{linkOf(9).linkId}, state), std::nullopt);
  EXPECT_EQ(after(agent_edit::Remove{linkOf(9).linkId}, std::nullopt), std::nullopt);
  EXPECT_THROW(after(agent_edit::Update{linkOf(9).linkId, 1}, state), platform::NoSuchElementError);
  EXPECT_THROW(after(agent_edit::Update{linkOf(9).linkId, 1}, std::nullopt), platform::NoSuchElementError);
}

TEST_F(AgentListRepoTest, EditsSignOnlyRealChanges) {
  const auto first = add(1);
  ASSERT_EQ(appendedBodies().size(), 1u);
  EXPECT_EQ(codec.decode(appendedBodies()[0]).seq, 1u);
  EXPECT_EQ(codec.decode(appendedBodies()[0]).change, encryption::Change::GENESIS);
  EXPECT_EQ(linkIdsOf(first), std::vector<std::string>{linkText(1)});
  EXPECT_EQ(first.accounts.at(0).status, AgentListStatus::CURRENT);
  EXPECT_EQ(storedAgents()->head.seq, 1u);
  // Once the append is accepted, the version is kept, the queued write is cleared and the head is
  // reported. The reporter answers CURRENT by default, so no unreported head remains.
  EXPECT_TRUE(listStore->pending(accountId).empty());
  EXPECT_EQ(heads->sent.size(), 1u) << "the new head goes to the runner";
  EXPECT_EQ(listStore->unreportedAgentHead(accountId), std::nullopt);
  EXPECT_EQ(listStore->agentListsChecked(accountId), std::set<std::string>{AgentListRepo::checkedKey(own, 1)});

  // Nothing to sign: the same link again, the same spaces, an absent link removed.
  EXPECT_EQ(add(1), first);
  EXPECT_EQ(agents.linkUpdate(accountId, linkText(1), {AgentSpace::PERSONAL}), first);
  EXPECT_EQ(agents.linkRemove(accountId, linkText(7)), first);
  EXPECT_EQ(appendedBodies().size(), 1u);

  // Link 2's commitments under link 1's id make a clash and not a repeat, so this add must fail
  // where add(1) above was a no-op.
  const AgentLink other = linkOf(2);
  EXPECT_EQ(failureOf([&] {
              agents.linkAdd(accountId, linkText(1), other.agentCommitment.toByteArray(),
                             other.credentialCommitment.toByteArray(), {AgentSpace::PERSONAL});
            }),
            "another link has this ID");
  EXPECT_EQ(failureOf([&] {
              agents.linkAdd(accountId, linkText(2), Bytes(31, 1), other.credentialCommitment.toByteArray(),
                             {AgentSpace::PERSONAL});
            }),
            "Failed requirement.");
  EXPECT_EQ(failureOf([&] {
              agents.linkAdd(accountId, linkText(2), other.agentCommitment.toByteArray(),
                             other.credentialCommitment.toByteArray(), {});
            }),
            "a link reaches at least one space");
  EXPECT_EQ(failureOf([&] { agents.linkUpdate(accountId, linkText(7), {AgentSpace::FAMILY}); }),
            "the link is not on the list");
  // Still one body: none of the refused edits got as far as an append.
  EXPECT_EQ(appendedBodies().size(), 1u);

  add(0xf0);
  add(2, {AgentSpace::FAMILY});
  const auto updated = agents.linkUpdate(accountId, linkText(0xf0), {AgentSpace::PERSONAL, AgentSpace::FAMILY});
  // Links come back in id order, not in the order added: 0xf0 went in before 2 and is still last.
  EXPECT_EQ(linkIdsOf(updated), (std::vector<std::string>{linkText(1), linkText(2), linkText(0xf0)}));
  EXPECT_EQ(updated.accounts.at(0).links.at(2).spaces, (std::set<AgentSpace>{AgentSpace::PERSONAL, AgentSpace::FAMILY}));
  EXPECT_EQ(updated.accounts.at(0).links.at(0).agentCommitment, platform::toHex(linkOf(1).agentCommitment.view()));
  const auto removed = agents.linkRemove(accountId, linkText(2));
  EXPECT_EQ(linkIdsOf(removed), (std::vector<std::string>{linkText(1), linkText(0xf0)}));
  // Five signed changes make five versions: add 1, add 0xf0, add 2, the update and the removal.
  // The no-ops and refusals used up no number.
  EXPECT_EQ(storedAgents()->head.seq, 5u);
  // The result of an edit is also published through links(), so observers see the same value the
  // caller got.
  EXPECT_EQ(agents.links().value(), removed);
}

// Compares the list calls before and after, to show that bad arguments are refused without a
// request to the server. One commitment is 31 bytes, one short of the required 32.
TEST_F(AgentListRepoTest, InputIsRefusedBeforeAnyRead) {
  const auto before = listCalls();
  EXPECT_EQ(failureOf([&] { agents.linkAdd(accountId, linkText(2), Bytes(32, 1), Bytes(31, 1), {AgentSpace::PERSONAL}); }),
            "Failed requirement.");
  EXPECT_EQ(failureOf([&] { agents.linkAdd(accountId, linkText(2), Bytes(32, 1), Bytes(32, 1), {}); }),
            "a link reaches at least one space");
  // Link 2 is not on the list either, yet the error is about the spaces, so the arguments are
  // checked before the list is looked at.
  EXPECT_EQ(failureOf([&] { agents.linkUpdate(accountId, linkText(2), {}); }),
            "a link reaches at least one space");
  EXPECT_EQ(listCalls(), before);
}

TEST_F(AgentListRepoTest, ARetryResendsTheSameBytesUntilTheListMoves) {
  add(1);
  failAppends();
  EXPECT_ANY_THROW(add(2));
  EXPECT_ANY_THROW(add(2));
  auto bodies = appendedBodies();
  // Body 0 is the accepted genesis; bodies 1 and 2 are the two refused attempts to add link 2.
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[2], bodies[1]) << "the queued version is sent again";
  EXPECT_EQ(listStore->pending(accountId).size(), 1u);

  // Another device extends the list meanwhile: the queued version no longer links to the head.
  std::optional<VerifiedAgent> head = agents.kept(accountId, own, 1);
  // The kept head is still version 1, since the refused write was only queued. The version signed
  // on it below therefore takes number 2, the same number as the queued one.
  ASSERT_TRUE(head);
  encryption::RecipientListAuthor author(codec);
  encryption::ListSigningKeys keys(crypto);
  const SignedVersion elsewhere = keys.withDevice(Bytes(32, 1), AuthoredAccount::keyId(1), [&](const ListSigningKey& key) {
    return author.linkAdd(*head, me.chain().latest().head, linkOf(3), key);
  });
  standIn.seed(ListKind::AGENT, own, 1, {elsewhere});
  answerAppends();
  const auto links = add(2);
  bodies = appendedBodies();
  ASSERT_EQ(bodies.size(), 4u);
  // The queued body cannot follow the other device's version 2, so the edit is signed afresh as
  // version 3. The result also holds link 3, which was taken in on the way.
  EXPECT_NE(bodies[3], bodies[1]);
  EXPECT_EQ(codec.decode(bodies[3]).seq, 3u);
  EXPECT_EQ(linkIdsOf(links), (std::vector<std::string>{linkText(1), linkText(2), linkText(3)}));
  EXPECT_TRUE(listStore->pending(accountId).empty());
}

// A 200 reply alone does not settle a write; its receipt must name the version that was sent. The
// hash here is 64 letters a, so the write stays queued and nothing is kept.
TEST_F(AgentListRepoTest, AReceiptForAnotherVersionLeavesTheWriteQueued) {
  standIn.script("list_append", [](const localservices::BackendCall&) -> std::optional<localservices::Reply> {
    return localservices::Reply{200, R"({"incarnation":1,"seq":1,"hash":")" + std::string(64, 'a') + "\"}"};
  });
  EXPECT_EQ(failureOf([&] { add(1); }), "the receipt names another version");
  EXPECT_EQ(listStore->pending(accountId).size(), 1u);
  EXPECT_EQ(storedAgents(), std::nullopt);
}

TEST_F(AgentListRepoTest, SyncOutcomes) {
  // Nothing anywhere: current, and the list counts as checked.
  const Synced empty = syncOwn();
  EXPECT_EQ(empty.links, (model::AccountAgentLinks{accountId, true, AgentListStatus::CURRENT, {}}));
  EXPECT_EQ(listStore->agentListsChecked(accountId), std::set<std::string>{AgentListRepo::checkedKey(own, 1)});
  EXPECT_EQ(storedAgents(), std::nullopt);

  // Kept 1-2, served 1-4: only 3 and 4 are walked, each noticed.
  const Head signer = me.chain().latest().head;
  for (std::uint8_t n = 1; n <= 4; ++n) authored.add(linkOf(n), signer);
  // Writes versions straight into the local store, so the kept copy can be shorter than the one on
  // the server.
  agents.persist(accountId, own, authored.range(1, 2));
  standIn.seed(ListKind::AGENT, own, 1, authored.versions);
  const Synced extended = syncOwn();
  EXPECT_EQ(extended.links.status, AgentListStatus::CURRENT);
  EXPECT_EQ(extended.verified->head, authored.head(4));
  // The page is asked for after 1 although the kept head is 2, so the kept head is served again
  // ahead of 3 and 4.
  EXPECT_EQ(standIn.calls("list_page").back().at("p_after_seq"), 1);
  std::vector<std::int64_t> noticed;
  for (const auto& notice : noticeStore->all(accountId)) {
    // A notice without a number would appear as 0 and fail the comparison below.
    if (notice.change == NoticeChange::AGENT_LINK_ADD) noticed.push_back(notice.seq.value_or(0));
  }
  std::sort(noticed.begin(), noticed.end());
  EXPECT_EQ(noticed, (std::vector<std::int64_t>{3, 4}));
  EXPECT_EQ(storedAgents()->head, authored.head(4));

  // The server lost the list: kept from genesis, it is appended again.
  standIn.replace(ListKind::AGENT, own, 1, {});
  EXPECT_EQ(syncOwn().links.status, AgentListStatus::CURRENT);
  // One append for each of the versions 1 to 4; the kept copy reaches back to genesis, so the
  // whole list can be sent again.
  EXPECT_EQ(standIn.calls("list_append").size(), 4u);
  standIn.replace(ListKind::AGENT, own, 1, {});
  failAppends();
  const Synced behind = syncOwn();
  // When the resend is refused, the kept copy is still verified and still shown with its four
  // links. Only the status tells that the server lacks them.
  EXPECT_EQ(behind.links.status, AgentListStatus::BEHIND);
  EXPECT_EQ(behind.verified->head, authored.head(4));
  EXPECT_EQ(behind.links.links.size(), 4u);
}

TEST_F(AgentListRepoTest, AKeptCopyWithoutGenesisAgainstAnEmptyServerIsAConflictForGood) {
  const Head signer = me.chain().latest().head;
  authored.add(linkOf(1), signer);
  // Switching between 3 and 1 makes each update a real change, so version n comes from round n and
  // the list ends at 20.
  for (int n = 2; n <= 20; ++n) authored.update(1, n % 2 == 0 ? 3 : 1, signer);
  agents.persist(accountId, own, authored.versions);
  // Of the twenty versions the store keeps the last sixteen, 5 to 20, with the hash of version 1
  // held separately. With 1 to 4 gone, the list cannot be appended again from genesis, which is
  // why an empty server ends in a conflict.
  EXPECT_EQ(storedAgents()->bodies, authored.range(5, 20));
  EXPECT_EQ(storedAgents()->genesis, hashOf(authored.versions[0]));
  EXPECT_EQ(storedAgents()->head, authored.head(20));

  const Synced conflict = syncOwn();
  EXPECT_EQ(conflict.links, (model::AccountAgentLinks{accountId, true, AgentListStatus::CONFLICT, {}}));
  EXPECT_EQ(conflict.verified, std::nullopt);
  EXPECT_EQ(storedAgents()->status, StoredListStatus::CONFLICT);
  EXPECT_EQ(storedAgents()->conflict, ListBytes::zero(32));

  // The conflict is remembered in the store: a further sync reports it without a list call, and
  // kept() no longer hands out the copy.
  const auto before = listCalls();
  EXPECT_EQ(syncOwn().links.status, AgentListStatus::CONFLICT);
  EXPECT_EQ(listCalls(), before);
  EXPECT_EQ(agents.kept(accountId, own, 1), std::nullopt);
}

TEST_F(AgentListRepoTest, TheOwnerChainIsRebuiltOnceInAWalk) {
  // Taken before the two devices are added, so this chain lacks the account heads that the agent
  // versions below are signed under.
  const AccountChain held = me.chain();
  me.addDevice(2);
  me.addDevice(3);
  // The server shows the account list only up to version 2. Agent version 1, signed under head 2,
  // can be verified after a fetch; agent version 2, signed under head 3, cannot.
  standIn.replace(ListKind::ACCOUNT, own, 1, me.range(1, 2));
  authored.add(linkOf(1), me.head(2));
  authored.add(linkOf(2), me.head(3));
  standIn.seed(ListKind::AGENT, own, 1, authored.versions);

  const Synced synced = syncOwn(held);
  // The walk stops at the first version whose signer head is unknown and keeps the verified part
  // before it, here version 1.
  EXPECT_EQ(synced.links.status, AgentListStatus::INCOMPLETE);
  EXPECT_EQ(synced.verified->head, authored.head(1));
  EXPECT_EQ(storedAgents()->head, authored.head(1));
  // Counts the fetches of the account list alone. The second agent version also lacks its signer
  // head, but it must not trigger another fetch in the same walk.
  std::size_t ownPages = 0;
  for (const auto& call : standIn.calls("list_page")) {
    if (call.at("p_list_kind") == encryption::code(ListKind::ACCOUNT)) ++ownPages;
  }
  EXPECT_EQ(ownPages, 1u) << "one rebuild";

  // At another incarnation the row shows the kept copy unverified.
  const Synced other = agents.sync(accountId, {own, 2}, held, std::nullopt, true);
  EXPECT_EQ(other.links.status, AgentListStatus::UNVERIFIED);
  // Even without an owner chain the kept copy still supplies its one link.
  EXPECT_EQ(agents.sync(accountId, {own, 1}, std::nullopt, std::nullopt, false).links.links.size(), 1u);
}

TEST_F(AgentListRepoTest, AListCheckedBeforeRaisesANoticePerSingleLinkChange) {
  const Head signer = me.chain().latest().head;
  // The four versions are two adds, an update of link 1 and a removal of link 2, so the notices
  // expected below cover the three kinds of change.
  authored.add(linkOf(1), signer);
  authored.add(linkOf(2), signer);
  authored.update(1, 3, signer);
  authored.remove(2, signer);
  standIn.seed(ListKind::AGENT, own, 1, authored.versions);

  // Met for the first time: kept, no notice.
  EXPECT_EQ(syncOwn().links.status, AgentListStatus::CURRENT);
  EXPECT_TRUE(noticeStore->all(accountId).empty());

  // The store lost the list while the checked set still names it.
  listStore->drop(accountId, ListKind::AGENT, own);
  // Dropping the copy leaves the checked mark in place. The walk starts from genesis again, but
  // the list now counts as known, so all four changes raise notices, unlike in the first sync.
  EXPECT_EQ(syncOwn().links.status, AgentListStatus::CURRENT);
  std::vector<std::pair<std::int64_t, NoticeChange>> seen;
  for (const auto& notice : noticeStore->all(accountId)) {
    seen.emplace_back(notice.seq.value_or(0), notice.change);
    EXPECT_EQ(notice.subjectAccount, accountId);
    EXPECT_EQ(notice.signerKeyId, model::uuidFromBytes(AuthoredAccount::keyId(1).view()));
  }
  // Sorted by sequence number, so the comparison does not depend on the order in which the store
  // returns notices.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, NoticeChange>>{{1, NoticeChange::AGENT_LINK_ADD},
                                                                      {2, NoticeChange::AGENT_LINK_ADD},
                                                                      {3, NoticeChange::AGENT_LINK_UPDATE},
                                                                      {4, NoticeChange::AGENT_LINK_REMOVE}}));
}

TEST_F(AgentListRepoTest, KeepingSettlesTheOwnWritesItCovers) {
  const Head signer = me.chain().latest().head;
  for (std::uint8_t n = 1; n <= 8; ++n) authored.add(linkOf(n), signer);
  // Queues an already signed version as a pending write under the given operation name, which
  // decides below whether settling it leaves a head to report.
  const auto queue = [&](const char* op, std::size_t seq) {
    listStore->putPending(accountId, PendingListOperation{op, ListKind::AGENT, own, 1, authored.versions[seq - 1],
                                                          platform::OrderedJson::object()});
  };
  const std::string ownOp(AgentListRepo::OP_AGENT);
  queue(ownOp.c_str(), 8);
  agents.persist(accountId, own, authored.range(1, 7));
  // The kept head is 7 and the queued write is 8, so no own write was settled and there is no head
  // to report.
  EXPECT_EQ(listStore->unreportedAgentHead(accountId), std::nullopt);
  ASSERT_EQ(listStore->pending(accountId).size(), 1u) << "a write beyond the head stays queued";

  queue(ownOp.c_str(), 7);  // replaces the write at 8
  agents.persist(accountId, own, authored.range(1, 7));
  // Head 7 covers the queued write at 7, so the write is settled and the head is stored as owed to
  // the runner.
  EXPECT_EQ(listStore->unreportedAgentHead(accountId), authored.head(7));
  EXPECT_TRUE(listStore->pending(accountId).empty());
  EXPECT_EQ(storedAgents()->genesis, hashOf(authored.versions[0]));

  // Covered versions queued by something else are settled without making a head unreported.
  listStore->deleteUnreportedAgentHead(accountId);
  queue("device_label", 8);
  agents.persist(accountId, own, authored.range(1, 8));
  EXPECT_EQ(listStore->unreportedAgentHead(accountId), std::nullopt);
  EXPECT_TRUE(listStore->pending(accountId).empty());

  // A run not from genesis carries the stored genesis over.
  agents.persist(accountId, own, authored.range(8, 8));
  EXPECT_EQ(storedAgents()->genesis, hashOf(authored.versions[0]));
}

TEST_F(AgentListRepoTest, TheUnreportedHeadStaysUntilTheRunnerHoldsIt) {
  const Head first{1, 7, ListBytes(Bytes(32, 7))};
  const Head newer{1, 8, ListBytes(Bytes(32, 8))};
  struct Case {
    const char* name;
    std::function<runner::RunnerAgentListStatus(const Head&)> answer;
    std::optional<Head> left;
  };
  const std::vector<Case> cases = {
      {"behind", [](const Head&) { return runner::RunnerAgentListStatus::BEHIND; }, first},
      {"failing",
       [](const Head&) -> runner::RunnerAgentListStatus {
         throw runner::RunnerClientException(runner::RunnerClientFailure::UNAVAILABLE);
       },
       first},
      {"replaced meanwhile",
       [&](const Head&) {
         // A newer head is stored while the older one is being reported. The CURRENT answer is
         // about the older head, so clearing without a comparison would lose the newer one.
         listStore->putUnreportedAgentHead(accountId, newer);
         return runner::RunnerAgentListStatus::CURRENT;
       },
       newer},
      {"held", [](const Head&) { return runner::RunnerAgentListStatus::CURRENT; }, std::nullopt},
  };
  for (const auto& c : cases) {
    // Stored anew for each case, because the case before may have cleared or replaced it.
    listStore->putUnreportedAgentHead(accountId, first);
    heads->answer = c.answer;
    agents.report(accountId);
    EXPECT_EQ(heads->sent.back(), first) << c.name;
    EXPECT_EQ(listStore->unreportedAgentHead(accountId), c.left) << c.name;
  }
  // The last case cleared the stored head, so this report has nothing to send and must not call
  // the runner.
  heads->sent.clear();
  agents.report(accountId);
  EXPECT_TRUE(heads->sent.empty());

  // Unlike the runner failure in the cases above, which report() absorbs, a cancellation has to
  // reach the caller.
  heads->answer = [](const Head&) -> runner::RunnerAgentListStatus { throw platform::CancellationError(); };
  listStore->putUnreportedAgentHead(accountId, first);
  EXPECT_THROW(agents.report(accountId), platform::CancellationError);
}

TEST_F(AgentListRepoTest, TheTimeZoneIsReportedOncePerAccountAndZone) {
  const std::string other = "0f000000-0000-4000-8000-000000000000";
  agents.reportTimeZone(accountId);
  agents.reportTimeZone(accountId);
  agents.reportTimeZone(other);
  zone = "Asia/Tokyo";
  agents.reportTimeZone(accountId);
  zone.reset();
  agents.reportTimeZone(accountId);
  // The repeat for the same account and zone sends nothing, the other account gets its own report,
  // a changed zone is sent again, and an absent zone is skipped.
  EXPECT_EQ(zones->sent, (std::vector<std::string>{"Europe/Paris", "Europe/Paris", "Asia/Tokyo"}));

  zones->fail = true;
  zone = "America/Lima";
  agents.reportTimeZone(accountId);
  zones->fail = false;
  agents.reportTimeZone(accountId);
  // Three reports from before, the failed one for Lima and its repeat make five. A zone is
  // remembered only after its report succeeds.
  EXPECT_EQ(zones->sent.size(), 5u) << "a failed report is tried again";

  agents.forget(accountId);
  EXPECT_EQ(agents.reportedZones().value(), (AgentListRepo::ZoneMap{{other, "Europe/Paris"}}));
  // Forgetting the account removed its remembered zone, so Lima is sent once more although it was
  // reported just before.
  agents.reportTimeZone(accountId);
  EXPECT_EQ(zones->sent.back(), "America/Lima");
}

TEST_F(AgentListRepoTest, RefreshPublishesAndForgetDropsOnlyThatAccount) {
  add(1);
  const auto refreshed = agents.refresh(accountId);
  EXPECT_EQ(refreshed.accounts.at(0).status, AgentListStatus::CURRENT);
  EXPECT_EQ(linkIdsOf(refreshed), std::vector<std::string>{linkText(1)});
  EXPECT_EQ(agents.links().value(), refreshed);
  // Forgetting an account whose lists are not the published ones must leave the published value
  // alone.
  agents.forget("0f000000-0000-4000-8000-000000000000");
  EXPECT_EQ(agents.links().value(), refreshed);
  agents.forget(accountId);
  EXPECT_EQ(agents.links().value(), std::nullopt);

  // Lists that cannot be read: the kept own list, unverified.
  standIn.script("list_heads", [](const localservices::BackendCall&) -> std::optional<localservices::Reply> {
    return localservices::Reply{500, R"({"message":"down"})"};
  });
  repo->refreshShownViews();
  // With list_heads failing and the local account list gone, no owner chain is left to verify
  // against. The refresh then returns a row marked UNVERIFIED instead of throwing.
  listStore->drop(accountId, ListKind::ACCOUNT, own);
  const auto fallback = agents.refresh(accountId);
  ASSERT_EQ(fallback.accounts.size(), 1u);
  EXPECT_EQ(fallback.accounts.at(0).status, AgentListStatus::UNVERIFIED);
}

}  // namespace
}  // namespace vorla::family::testing::agent_list_repo_test
