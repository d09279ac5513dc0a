// Setup lists on the list stand-in: the device label, geneses queued once, incarnations,
// settling, the recovered device's entry and the family list's reset.
#include <gtest/gtest.h>

#include "platform/bytes/hex.hpp"
#include "shared/family/lists/setup_lists.hpp"
#include "shared/family/pin/pin_records.hpp"
#include "shared/family/tests/repo_fixture.hpp"

namespace vorla::family::setup_lists_test {
namespace {

using namespace testing;

// Counts the writes that reach the keychain.
class WriteCountingStorage final : public lumar::ISecureStorage {
 public:
  explicit WriteCountingStorage(std::shared_ptr<lumar::ISecureStorage> inner) : inner_(std::move(inner)) {}
  void clear() override { inner_->clear(); }
  void deleteItem(const std::string& key) override { inner_->deleteItem(key); }
  bool exists(const std::string& key) override { return inner_->exists(key); }
  std::optional<platform::Bytes> retrieve(const std::string& key) override { return inner_->retrieve(key); }
  std::optional<std::string> retrieveString(const std::string& key) override { return inner_->retrieveString(key); }
  void store(const std::string& key, const platform::Bytes& data) override {
    ++writes;
    inner_->store(key, data);
  }
  void storeString(const std::string& key, const std::string& value) override {
    ++writes;
    inner_->storeString(key, value);
  }
  // Raised by store and storeString alone; reads, deletes and clear pass through uncounted. An
  // unchanged count between two calls shows that the second one stored nothing.
  int writes = 0;

 private:
  std::shared_ptr<lumar::ISecureStorage> inner_;
};

class SetupListsTest : public RepoFixture {
 protected:
  static constexpr const char* BEA = "50000000-0000-4000-8000-000000000005";
  static constexpr const char* RUNNER_INSTALLATION = "61000000-0000-4000-8000-000000000001";
  static constexpr const char* RUNNER_ENROLLMENT = "62000000-0000-4000-8000-000000000002";

  // The lambda reads the member at call time, so a test can change the device model after the
  // fixture is built.
  SetupListsTest() : setup(repo, crypto, [this] { return model; }) {}

  static std::string keyText(std::uint8_t n) { return model::uuidFromBytes(AuthoredAccount::keyId(n).view()); }
  // Puts the current versions of `me` on the server and on the device as incarnation 1, then
  // refreshes. It has to be called again after each change to `me`, or both sides still hold the
  // shorter list.
  OwnAccountView ownView() {
    standIn.replace(ListKind::ACCOUNT, own, 1, me.versions);
    keepOwn();
    return repo->refreshAccount(accountId, std::nullopt);
  }
  // Keeps the order of the queue, so an index into the result follows the order of the pending
  // operations.
  std::vector<PendingListOperation> queued(const std::string& op) {
    std::vector<PendingListOperation> out;
    for (auto& operation : listStore->pending(accountId)) {
      if (operation.op == op) out.push_back(operation);
    }
    return out;
  }
  std::string hexOf(const ListBytes& bytes) const { return platform::toHex(bytes.view()); }
  // The default generation matches the one in material(). connected(2) differs in nothing else, so
  // a refusal there is due to the generation.
  FamilyRunnerIdentity connected(std::int64_t generation = 1) const {
    return FamilyRunnerIdentity(RUNNER_INSTALLATION, RUNNER_ENROLLMENT, FAMILY_ID, generation, std::string(64, 'a'),
                                std::string(64, 'b'));
  }
  // The recovery material naming the connected runner at generation 1.
  std::unique_ptr<PinRecoveryMaterial> material() const {
    auto made = std::make_unique<PinRecoveryMaterial>();
    made->accountId = accountId;
    made->recoveryKeyId = model::uuidFromBytes(me.recoveryKeyId().view());
    made->familyId = FAMILY_ID;
    // The enrollment comes first here, while FamilyRunnerIdentity takes the installation first.
    // Both are strings, so a swap would compile and show only as a runner mismatch.
    made->runner = PinRunnerIdentity{RUNNER_ENROLLMENT, RUNNER_INSTALLATION, 1, std::string(64, 'a'),
                                     std::string(64, 'b')};
    return made;
  }
  // Device number 7 throughout: the tests pass the public key of me.x25519(7) along with it.
  FamilyDeviceIdentity newDevice() const {
    return FamilyDeviceIdentity{accountId, model::uuidFromBytes(AuthoredAccount::personalSpaceId().view()), keyText(7),
                                Bytes(32, 7)};
  }
  // Returns the message of what was thrown, or a marker when nothing was, so a failed comparison
  // prints what really happened.
  template <class F>
  std::string failure(F&& block) {
    try {
      block();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<none>";
  }

  // Declared before `setup`, whose lambda reads it. The member doesn't hide the namespace of the
  // same name, since a name before `::` is looked up among namespaces and types only.
  std::string model = "Mac";
  SetupLists setup;
};

TEST_F(SetupListsTest, TheLabelIsMadeOnceFromTheDeviceModel) {
  // Wraps the fixture's storage and gets a repo of its own, so that each label write passes the
  // counter.
  auto writes = std::make_shared<WriteCountingStorage>(storage);
  auto labels = std::make_shared<RecipientListStore>(writes);
  SetupLists counted(std::make_shared<RecipientListRepo>(listBackend, labels, crypto, nullptr), crypto,
                     [this] { return model; });

  const ListBytes first = counted.label(accountId, keyText(1));
  const std::optional<DeviceLabel> stored = labels->label(accountId, keyText(1));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->text, "Mac");
  // 64 hex digits are 32 bytes of salt. The round trip on the next line also requires the exact
  // spelling that toHex produces.
  EXPECT_EQ(stored->salt.size(), 64u);
  EXPECT_EQ(stored->salt, platform::toHex(platform::fromHex(stored->salt)));
  EXPECT_EQ(first.size(), 32u);
  const int afterFirst = writes->writes;
  // A stored label wins over the current model: the same key gets the same bytes back and nothing
  // is written.
  model = "Other";
  EXPECT_EQ(counted.label(accountId, keyText(1)), first);
  EXPECT_EQ(writes->writes, afterFirst);

  struct Case {
    std::string model;
    std::string text;
  };
  // One code point, but four bytes in UTF-8 and two units in UTF-16.
  const std::string emoji = "\xF0\x9F\x98\x80";
  // The limit is 64, not counted in code points: 63 letters and the emoji would be exactly 64 of
  // those, yet the emoji is dropped, and whole rather than split. Blanks, the no-break space
  // included, are trimmed, and nothing left gives "Device". In the last case the cut leaves 62
  // letters and a space, and that space goes too, so trimming also applies after the cut.
  const std::vector<Case> cases{
      {std::string(70, 'x'), std::string(64, 'x')},
      {std::string(63, 'y') + emoji, std::string(63, 'y')},
      {"  \xC2\xA0 \t", "Device"},
      {"  Studio  ", "Studio"},
      {std::string(62, 'z') + " " + emoji, std::string(62, 'z')},
  };
  // Every case needs a key of its own, because a key that already has a label would return the old
  // one.
  std::uint8_t key = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    model = c.model;
    counted.label(accountId, keyText(key));
    EXPECT_EQ(labels->label(accountId, keyText(key))->text, c.text);
    ++key;
  }
}

TEST_F(SetupListsTest, AFamilyGenesisIsSignedOnceAndIncarnationsFollowTheServer) {
  ownView();
  const std::size_t before = listCalls();
  const SignedVersion genesis = setup.familyGenesis(accountId, FAMILY_ID, keyText(1), Bytes(32, 1));
  ASSERT_EQ(queued("family_genesis").size(), 1u);
  EXPECT_EQ(queued("family_genesis")[0].listId, familyId);
  EXPECT_EQ(queued("family_genesis")[0].incarnation, 1u);
  const std::size_t afterFirst = listCalls();
  EXPECT_GT(afterFirst, before);
  // The queued genesis decides, not the argument: asking for another family returns the one
  // already signed and makes no list call. A retry therefore can't produce a second, competing
  // genesis.
  EXPECT_EQ(setup.familyGenesis(accountId, OTHER_ID, keyText(1), Bytes(32, 1)), genesis);
  EXPECT_EQ(listCalls(), afterFirst);
  EXPECT_EQ(setup.pending(accountId, "family_genesis"), genesis);
  EXPECT_EQ(setup.pending(accountId, "account_genesis"), std::nullopt);

  // ownView put the list at incarnation 1, so the next is 2. Once the server holds 3, the next is
  // 4; the unused 2 is not filled in.
  EXPECT_EQ(setup.nextAccountIncarnation(accountId), 2u);
  AuthoredAccount third = authored(own, 3);
  standIn.seed(ListKind::ACCOUNT, own, 3, third.versions);
  EXPECT_EQ(setup.accountIncarnation(accountId), 3u);
  EXPECT_EQ(setup.nextAccountIncarnation(accountId), 4u);
  // The highest incarnation has no successor: refused instead of wrapping to 0.
  AuthoredAccount last = authored(own, 0xffffffffu);
  standIn.seed(ListKind::ACCOUNT, own, 0xffffffffu, last.versions);
  EXPECT_EQ(failure([&] { setup.nextAccountIncarnation(accountId); }), "Check failed.");
}

TEST_F(SetupListsTest, SettlingPassesOverOtherOperationsAndGoesOnAfterAConflict) {
  ownView();
  standIn.grant(accountId, ListKind::FAMILY, familyId);
  standIn.grant(accountId, ListKind::FAMILY, otherId);
  AuthoredFamily served(crypto, otherId, me);
  standIn.seed(ListKind::FAMILY, otherId, 1, served.versions);
  // A new device moves the own list on, so ownView runs again before a family genesis is built
  // that refers to it.
  me.addDevice(2);
  ownView();
  AuthoredFamily family(crypto, familyId, me);
  // Seeded before the runner change is signed, so the server holds the genesis alone.
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
  const SignedVersion memberChange = family.runnerSet(me, 1);

  // The first names another genesis than the server holds: a conflict.
  const SignedVersion competing = setup.familyGenesis(accountId, OTHER_ID, keyText(1), Bytes(32, 1));
  // The own genesis serves as the version here, since the test only needs an operation that
  // settling leaves as it is.
  const PendingListOperation agent{"agent_genesis", ListKind::AGENT, own, 1, me.versions[0],
                                   platform::OrderedJson::object()};
  listStore->putPending(accountId, agent);
  const PendingListOperation member{"member_remove", ListKind::FAMILY, familyId, 1, memberChange,
                                    platform::OrderedJson::object()};
  listStore->putPending(accountId, member);
  // Queued last on purpose: settling reaches it only by getting past the conflict and the two
  // other operations. Its version is the genesis the server already holds, so it can be completed.
  listStore->putPending(accountId, PendingListOperation{"reset_family_genesis", ListKind::FAMILY, familyId, 1,
                                                        family.versions[0], platform::OrderedJson::object()});

  setup.settle(accountId, std::nullopt);
  ASSERT_TRUE(storedFamily());
  EXPECT_EQ(storedFamily()->head, family.head(1));
  // The conflict leaves no trace in the kept lists: neither the competing genesis nor the server's
  // own is stored for that family.
  EXPECT_EQ(listStore->load(accountId, ListKind::FAMILY, otherId, 1), std::nullopt);
  const std::vector<PendingListOperation> left = listStore->pending(accountId);
  // Only the completed reset has left the queue. The conflicting genesis stays in it, and the
  // order of the rest is unchanged.
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0].version, competing);
  EXPECT_EQ(left[1], agent);
  EXPECT_EQ(left[2], member);
}

TEST_F(SetupListsTest, RecoveryChecksTheRunnerAndTheRecoveryKeyBeforeQueuing) {
  ownView();
  const std::string devicePublic = hexOf(me.x25519(7));
  const std::size_t before = listCalls();
  // The material names generation 1 and the connected runner reports 2. The ids and both
  // 64-character strings agree, so the generation alone is enough to refuse.
  EXPECT_EQ(failure([&] {
              setup.recoveryDeviceAdd(newDevice(), devicePublic, *material(), connected(2), Bytes(32, 200));
            }),
            "Runner identity changed");
  EXPECT_EQ(failure([&] { setup.adoptAfterRecovery(accountId, *material(), connected(2)); }),
            "Runner identity changed");
  // Material without a family can't match a runner that belongs to one.
  auto familyless = material();
  familyless->familyId.reset();
  EXPECT_EQ(failure([&] { setup.adoptAfterRecovery(accountId, *familyless, connected()); }),
            "Runner identity changed");
  // All three refusals come before the first list call.
  EXPECT_EQ(listCalls(), before);

  // The recovery key of `me` goes with the bytes 200 used elsewhere in this test. With 201 the
  // call ends in a conflict on the personal space, and nothing may be left in the queue.
  try {
    setup.recoveryDeviceAdd(newDevice(), devicePublic, *material(), connected(), Bytes(32, 201));
    ADD_FAILURE() << "a wrong recovery seed passed";
  } catch (const ListConflictException& e) {
    EXPECT_EQ(e.space(), ListSpace::PERSONAL);
  }
  EXPECT_TRUE(listStore->pending(accountId).empty());

  const RecoveryDeviceAdd added =
      setup.recoveryDeviceAdd(newDevice(), devicePublic, *material(), connected(), Bytes(32, 200));
  EXPECT_EQ(added.view.sync, ListSync::CURRENT);
  // The returned versions are the list as it stood, without the new entry. That one is handed over
  // separately as `version`.
  EXPECT_EQ(added.versions, me.versions);
  ASSERT_EQ(queued("device_add_recovery").size(), 1u);
  // While the list stands still, a repeated call returns the queued version instead of signing and
  // queuing another.
  EXPECT_EQ(setup.recoveryDeviceAdd(newDevice(), devicePublic, *material(), connected(), Bytes(32, 200)).version,
            added.version);
  EXPECT_EQ(queued("device_add_recovery").size(), 1u);

  // Once the list moved on, a new version is signed in its place.
  me.addDevice(2);
  ownView();
  const SignedVersion moved =
      setup.recoveryDeviceAdd(newDevice(), devicePublic, *material(), connected(), Bytes(32, 200)).version;
  EXPECT_NE(moved, added.version);
  // Replaced and not added: the queue still holds one recovery entry, now the one that follows the
  // newer head.
  ASSERT_EQ(queued("device_add_recovery").size(), 1u);
  EXPECT_EQ(queued("device_add_recovery")[0].version, moved);
}

TEST_F(SetupListsTest, TheFamilyResetWritesTheNextIncarnationWithOthersPending) {
  AuthoredAccount bea = member(BEA, 5);
  ownView();
  standIn.grant(accountId, ListKind::FAMILY, familyId);
  // Reads the members from the first body kept for that incarnation. It dereferences the stored
  // list unchecked, so each use comes after an ASSERT that the list exists.
  const auto membersOf = [&](std::uint32_t incarnation) {
    const encryption::Body genesis = codec.decode(storedFamily(incarnation)->bodies.front().body.view());
    return std::get<encryption::FamilyState>(genesis.state).members;
  };

  // No family head on the server: the first incarnation, this account alone.
  standIn.family(accountId, {FAMILY_ID, "2026-01-01T00:00:00Z", {accountId}, {}});
  setup.resetFamilyGenesis(accountId, FAMILY_ID, keyText(1), Bytes(32, 1));
  ASSERT_TRUE(storedFamily(1));
  // ownView published a single version, so the reference is the head at seq 1.
  EXPECT_EQ(membersOf(1), (std::vector<encryption::Member>{{me.id, me.head(1)}}));

  // A head at incarnation 2: the third, the resetting member first and once, the others pending.
  AuthoredFamily second(crypto, familyId, me, 2, {bea.id});
  standIn.seed(ListKind::FAMILY, familyId, 2, second.versions);
  // The resetting account is itself among the members named here, and not in first place. Adding
  // it without leaving it out of the others would list it twice.
  standIn.family(accountId, {FAMILY_ID, "2026-01-01T00:00:00Z", {BEA, accountId}, {}});
  setup.resetFamilyGenesis(accountId, FAMILY_ID, keyText(1), Bytes(32, 1));
  ASSERT_TRUE(storedFamily(3));
  // The list keeps its members in its own order; each is there once with its reference.
  const std::vector<encryption::Member> third = membersOf(3);
  ASSERT_EQ(third.size(), 2u);
  // Built only for its lookup by member id, which makes the checks independent of the order.
  const encryption::FamilyState state{third, std::nullopt, {}};
  EXPECT_EQ(state.member(me.id)->refHead, me.head(1));
  EXPECT_EQ(state.member(bea.id)->refHead, Head::PENDING);
  // The reset is submitted and settled within the same call, whereas familyGenesis leaves its
  // operation queued.
  EXPECT_TRUE(queued("reset_family_genesis").empty());
}

TEST_F(SetupListsTest, AQueuedResetThatNoLongerVerifiesIsReplaced) {
  standIn.grant(accountId, ListKind::FAMILY, familyId);
  standIn.family(accountId, {FAMILY_ID, "2026-01-01T00:00:00Z", {accountId}, {}});
  // A reset written against the first incarnation of the own list, never submitted.
  AuthoredFamily stale(crypto, familyId, me);
  listStore->putPending(accountId, PendingListOperation{"reset_family_genesis", ListKind::FAMILY, familyId, 1,
                                                        stale.versions[0], platform::OrderedJson::object()});
  // The own list was reset meanwhile.
  me = authored(own, 2);
  // Server and device both move to incarnation 2. The queued reset now names a head that is no
  // longer the current one of the own list.
  standIn.replace(ListKind::ACCOUNT, own, 2, me.versions);
  listWriter->persist(accountId, ListKind::ACCOUNT, own, me.versions);

  setup.resetFamilyGenesis(accountId, FAMILY_ID, keyText(1), Bytes(32, 1));
  ASSERT_TRUE(storedFamily(1));
  EXPECT_NE(storedFamily(1)->bodies.front(), stale.versions[0]);
  const encryption::Body body = codec.decode(storedFamily(1)->bodies.front().body.view());
  // The new genesis refers to the head of the reset own list, so it was signed afresh and not
  // taken from the queue.
  EXPECT_EQ(std::get<encryption::FamilyState>(body.state).members.front().refHead, me.head(1));
}

}  // namespace
}  // namespace vorla::family::setup_lists_test
