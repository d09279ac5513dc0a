// The invitation windows over a backend that records what it was asked, and the stored
// invitations state.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "platform/core/values.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/family/invitations/invitations_state.hpp"
#include "shared/family/lists/invitation_windows.hpp"
#include "shared/family/tests/storage_fixture.hpp"

namespace vorla::family::invitation_windows_test {
namespace {

using encryption::VerifiedFamily;

// Answers every page with nothing and keeps the positions asked after.
struct PageRecorder final : IRecipientListBackend {
  std::vector<ServerListHeads> allHeads(const std::string&) override { return {}; }
  ListReceipt append(const std::string&, const SignedVersion&) override { return {}; }
  std::optional<std::int64_t> familyCreatedAt(const std::string&, const ListBytes&) override { return std::nullopt; }
  FamilyHolds familyHolds(const std::string&, const ListBytes&) override { return {}; }
  ServerListHeads heads(const std::string&, ListKind, const ListBytes&) override { return {}; }
  std::optional<ServerListPage> page(const std::string&, ListKind, const ListBytes&, std::uint32_t,
                                     std::int64_t afterSeq) override {
    {
      // The lock covers just the push and is released before the hook runs, so a hook that reads
      // `after` or triggers another page request cannot deadlock on this non-recursive mutex.
      std::lock_guard lock(mutex);
      after.push_back(afterSeq);
    }
    // Runs while a window is still being computed, which lets a test change the windows halfway
    // through a request. The check is needed because calling an empty std::function throws.
    if (during) during();
    return std::nullopt;
  }
  std::mutex mutex;
  std::vector<std::int64_t> after;
  std::function<void()> during;
};

// Wires real crypto, codec, verifier and server lists over the recorder, so the number and
// positions of page requests show whether a window was computed or answered from a kept one.
class InvitationWindowsTest : public ::testing::Test {
 protected:
  InvitationWindowsTest()
      : crypto(std::make_shared<encryption::LibsodiumCryptoBox>()),
        backend(std::make_shared<PageRecorder>()),
        codec(crypto),
        windows(std::make_shared<ServerLists>(backend, codec),
                std::make_shared<encryption::RecipientListVerifier>(codec), codec) {
    crypto->initialize();
  }

  // A stored family list at seq; its one body is never decoded by a window that fetches nothing.
  StoredList stored(std::uint64_t seq, const ListBytes& id) {
    return StoredList(ListKind::FAMILY, id, Head{1, seq, ListBytes::zero(32)}, StoredListStatus::ANCHORED,
                      std::nullopt, {SignedVersion{ListBytes(platform::Bytes(8, 1)), ListBytes::zero(64)}},
                      std::nullopt);
  }
  // Carries the same Head{1, seq, zeros} as stored(seq, id), so equal arguments give a family and
  // a stored list that agree on their head.
  VerifiedFamily family(std::uint64_t seq, const ListBytes& id) {
    return VerifiedFamily{id, Head{1, seq, ListBytes::zero(32)}, {}, {}};
  }

  // The order of these four members matters: they are constructed in declaration order, and
  // windows is built from backend and codec, which in turn need crypto.
  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto;
  std::shared_ptr<PageRecorder> backend;
  encryption::RecipientListCodec codec;
  InvitationWindows windows;
  ListBytes id{platform::Bytes(16, 3)};
  ListBytes otherId{platform::Bytes(16, 4)};
};

// The position asked after is seq - 256, so 256 gives 0, 257 gives 1 and 300 gives 44, which
// leaves versions 45 to 300, exactly 256 of them. Three recorded requests also show that a window
// kept for one seq does not answer for another.
TEST_F(InvitationWindowsTest, TheWindowReachesBackAtMost256Versions) {
  for (std::uint64_t seq : {256u, 257u, 300u}) windows.window("a", stored(seq, id), family(seq, id));
  EXPECT_EQ(backend->after, (std::vector<std::int64_t>{0, 1, 44}));
}

TEST_F(InvitationWindowsTest, AListFaultGivesTheFamilyItselfAndIsKept) {
  const VerifiedFamily given = family(5, id);
  EXPECT_EQ(windows.window("a", stored(5, id), given), given);
  // The stored list is still at 5 while the family passed in is at 6. Getting the family at 5 back
  // shows that the answer comes from the window kept by the first call and not from the argument.
  EXPECT_EQ(windows.window("a", stored(5, id), family(6, id)), given) << "the kept window answers";
  EXPECT_EQ(backend->after.size(), 1u);
}

TEST_F(InvitationWindowsTest, AWindowComputedAcrossADropIsReturnedButNotKept) {
  // The drop lands inside the page request, after the computation has begun and before its result
  // could be kept. Keeping that result would bring back a window that had just been dropped.
  backend->during = [&] { windows.drop(id); };
  const VerifiedFamily given = family(5, id);
  EXPECT_EQ(windows.window("a", stored(5, id), given), given);
  // With the hook left in place the next computation would be dropped as well, and the third call
  // would make a third request. Without it the second call asks again and keeps its result, so the
  // count stays at 2.
  backend->during = nullptr;
  windows.window("a", stored(5, id), given);
  EXPECT_EQ(backend->after.size(), 2u);
  windows.window("a", stored(5, id), given);
  EXPECT_EQ(backend->after.size(), 2u);

  // Puts a window in directly under the key that window() looks up for stored(7, otherId). The
  // call below then needs no page request, unless drop(id) removed more than its own family.
  windows.store(WindowKey::of(otherId, 1, Head{1, 7, ListBytes::zero(32)}), family(7, otherId));
  windows.drop(id);
  windows.window("a", stored(7, otherId), family(7, otherId));
  EXPECT_EQ(backend->after.size(), 2u) << "another family's window stays";
  windows.clear();
  windows.window("a", stored(7, otherId), family(7, otherId));
  EXPECT_EQ(backend->after.size(), 3u);
}

class InvitationsStateStoreTest : public testing::StorageFixture {
 protected:
  // Writes through the fixture's storage, so the tests can inspect or replace the raw text under
  // `key` and see what the store makes of it.
  InvitationsStateStore store{storage};
  const std::string account = "10000000-0000-4000-8000-000000000001";
  const std::string key = "family-invitations." + account;
};

TEST_F(InvitationsStateStoreTest, AVisibleStateIsReadBackAndAHiddenOneDeleted) {
  const InvitationsState state{account, "fam", true, true, false,
                               {InvitationRow{"i1", "a@b.test", InvitationRowState::ACCEPTED_ADDING,
                                              "2026-01-01T00:00:00Z", true, false}}};
  store.write(state);
  // The text is compared exactly, so field order and spacing are part of the stored format.
  // Neither the account nor `visible` appears in it: the account is in the key, and an entry that
  // exists stands for a visible state.
  EXPECT_EQ(storage->retrieveString(key),
            R"({"format":1,"family_id":"fam","can_invite":true,"paused":false,"invitations":[{"invitation_id":"i1",)"
            R"("email":"a@b.test","state":"ACCEPTED_ADDING","expires_at":"2026-01-01T00:00:00Z","can_share_again":true,"emailed":false}]})");
  EXPECT_EQ(store.read(account, "fam"), state);
  EXPECT_EQ(std::hash<InvitationsState>{}(*store.read(account, "fam")), std::hash<InvitationsState>{}(state));
  EXPECT_EQ(platform::toText(InvitationsState{}),
            "InvitationsState(accountId=null, familyId=null, visible=false, canInvite=false, paused=false, rows=[])");

  InvitationsState hidden = state;
  hidden.visible = false;
  store.write(hidden);
  EXPECT_EQ(storage->retrieveString(key), std::nullopt);
  // The entry is put back first so that a wrong deletion would show. The default state is not
  // visible either, yet it names no account and therefore no entry to delete.
  store.write(state);
  store.write(InvitationsState{});
  EXPECT_TRUE(storage->retrieveString(key).has_value()) << "a state without account touches nothing";
}

TEST_F(InvitationsStateStoreTest, AnyMismatchReadsAsNone) {
  // The %s is a plain marker replaced by the lambda below, not a printf format. The flags are
  // given as the words "TRUE" and "False" to show that text in mixed case is read as a boolean.
  const std::string row =
      R"({"invitation_id":"i","email":"e","state":"%s","expires_at":"x","can_share_again":"TRUE","emailed":false})";
  auto with = [&](const std::string& format, const std::string& familyId, const std::string& state) {
    std::string rowText = row;
    rowText.replace(rowText.find("%s"), 2, state);
    return R"({"format":)" + format + R"(,"family_id":")" + familyId + R"(","can_invite":false,"paused":"False","invitations":[)" +
           rowText + "]}";
  };
  storage->storeString(key, with("1", "fam", "INVITED"));
  const auto read = store.read(account, "fam");
  ASSERT_TRUE(read.has_value());
  // The stored text has no such field; reading an entry sets it.
  EXPECT_TRUE(read->visible);
  EXPECT_TRUE(read->rows[0].canShareAgain);
  // Each text breaks one thing: the format number, the family, the case of the row's state, the
  // JSON itself, or the object at the top. A single bad row is enough to make the whole state read
  // as none.
  for (const auto& text : {with("2", "fam", "INVITED"), with("1", "other", "INVITED"), with("1", "fam", "invited"),
                           std::string("not json"), std::string("[]")}) {
    storage->storeString(key, text);
    EXPECT_EQ(store.read(account, "fam"), std::nullopt) << text;
  }
  EXPECT_EQ(store.read("20000000-0000-4000-8000-000000000002", "fam"), std::nullopt);
}

}  // namespace
}  // namespace vorla::family::invitation_windows_test
