// The list backend against the procedures' stand-in, over the real procedure client.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/recipient_list_author.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/encryption/protocol/recipient_list_verifier.hpp"
#include "shared/family/family_state.hpp"
#include "shared/family/lists/recipient_list_backend.hpp"
#include "shared/model/account_access.hpp"
#include "shared/model/uuid.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "shared/services/rpc/tests/rpc_fixture.hpp"
#include "testing/lists/list_stand_in.hpp"

namespace vorla::family::list_stand_in_test {
namespace {

using encryption::ListBytes;
using encryption::ListSigningKey;
using encryption::SignedVersion;
using platform::Bytes;

class ListStandInTest : public ::testing::Test, public services::testing_support::RpcFixture {
 protected:
  // Members are built in the order of their declaration: rpc has to exist before lists, and codec
  // before author and verifier. crypto is handed on first and initialized in the body, before a
  // key is made.
  ListStandInTest()
      : crypto(std::make_shared<encryption::LibsodiumCryptoBox>()),
        standIn(backend, crypto),
        rpc(std::make_shared<services::AccountRpc>(std::make_shared<services::SupabaseAppRpc>(
            [this] { return http; }, supabase, backend.url(), backend.publishableKey()))),
        lists(rpc),
        codec(crypto),
        author(codec),
        keys(crypto),
        verifier(codec) {
    crypto->initialize();
    account = ListBytes(model::uuidToBytes(accountId));
  }

  // Device 1 gets sixteen bytes of 0xd1. Numbers above 47 would wrap past 0xff and start again at
  // 0x00.
  ListBytes keyId(std::uint8_t n) { return ListBytes(Bytes(16, static_cast<std::uint8_t>(0xd0 + n))); }

  // Genesis of the account list signed by device `n`.
  SignedVersion genesis(std::uint8_t n) {
    return keys.withDevice(Bytes(32, n), keyId(n), [&](const ListSigningKey& device) {
      return keys.withRecovery(Bytes(32, 200), account, ListBytes(Bytes(16, 0xe0)), [&](const ListSigningKey& recovery) {
        // Only the device part depends on n, while the recovery seeds and the account stay fixed.
        // So genesis(1) and genesis(3) are two different first versions of one list.
        return author.accountGenesis(account, 1, ListBytes(Bytes(16, 0xb0)),
                                     encryption::DeviceEntryKeys{device, ListBytes(crypto->seedKeypair(Bytes(32, n)).publicKey),
                                                                 ListBytes(Bytes(32, n))},
                                     encryption::RecoveryEntryKeys{recovery, ListBytes(crypto->seedKeypair(Bytes(32, 150)).publicKey)});
      });
    });
  }

  // The device-add after `previous`, signed by device `signer`, adding device `added`.
  SignedVersion deviceAdd(const SignedVersion& previous, std::uint8_t signer, std::uint8_t added) {
    // The previous version is verified as a chain of its own, so it has to be a genesis. This
    // helper cannot author a third version.
    const encryption::VerifiedAccount prev = verifier.genesisChain(previous, std::nullopt).latest();
    return keys.withDevice(Bytes(32, signer), keyId(signer), [&](const ListSigningKey& signing) {
      // Two keys are open at once: signing belongs to the device already on the list, entry to the
      // one that joins.
      return keys.withDevice(Bytes(32, added), keyId(added), [&](const ListSigningKey& entry) {
        return author.deviceAdd(prev,
                                encryption::DeviceEntryKeys{entry, ListBytes(crypto->seedKeypair(Bytes(32, added)).publicKey),
                                                            ListBytes(Bytes(32, added))},
                                signing);
      });
    });
  }

  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto;
  localservices::ListStandIn standIn;
  std::shared_ptr<services::IAccountRpc> rpc;
  SupabaseRecipientListBackend lists;
  encryption::RecipientListCodec codec;
  encryption::RecipientListAuthor author;
  encryption::ListSigningKeys keys;
  encryption::RecipientListVerifier verifier;
  ListBytes account;
};

TEST_F(ListStandInTest, AnAuthoredChainIsAppendedAndPagedBackEqual) {
  const SignedVersion first = genesis(1);
  const SignedVersion second = deviceAdd(first, 1, 2);
  // The receipt must carry the same head that is computed here from the signed version, hash
  // included.
  EXPECT_EQ(lists.append(accountId, first).head(), codec.head(codec.decode(first.body.view()), first));
  const ListReceipt receipt = lists.append(accountId, second);
  EXPECT_EQ(receipt.seq, 2);

  const auto page = lists.page(accountId, encryption::ListKind::ACCOUNT, account, 1, 0);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->headSeq, 2);
  ASSERT_EQ(page->versions.size(), 2u);
  EXPECT_EQ(page->versions[0], (std::pair<std::uint64_t, SignedVersion>{1, first}));
  EXPECT_EQ(page->versions[1], (std::pair<std::uint64_t, SignedVersion>{2, second}));
  EXPECT_EQ(lists.heads(accountId, encryption::ListKind::ACCOUNT, account).maximum(), receipt.head());
  const auto all = lists.allHeads(accountId);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].listId, account);
  // The genesis was authored with 1. Asking with 2 gives an empty optional, not an error or an
  // empty page.
  EXPECT_EQ(lists.page(accountId, encryption::ListKind::ACCOUNT, account, 2, 0), std::nullopt);
}

TEST_F(ListStandInTest, StaleAppendsAreRefused) {
  const SignedVersion first = genesis(1);
  const SignedVersion rival = genesis(3);
  lists.append(accountId, first);
  // An accepted version comes back as a marker text, so a missing refusal shows up as a failed
  // comparison.
  auto reasonOf = [&](const SignedVersion& version) -> std::string {
    try {
      lists.append(accountId, version);
    } catch (const model::AccountRpcException& e) {
      EXPECT_EQ(e.statusCode(), 409);
      return e.reason().value_or("<none>");
    }
    return "<accepted>";
  };
  // The rival is also a version 1, and first already holds that position. Its successor is a
  // version 2, whose position is free, but it chains to the rival and not to first, so the reason
  // differs.
  EXPECT_EQ(reasonOf(rival), "list_position_taken");
  EXPECT_EQ(reasonOf(deviceAdd(rival, 3, 4)), "list_head_changed");

  const ListBytes stranger(model::uuidToBytes("90000000-0000-4000-8000-000000000009"));
  try {
    lists.heads(accountId, encryption::ListKind::ACCOUNT, stranger);
    ADD_FAILURE() << "another account's list was read";
  } catch (const model::AccountRpcException& e) {
    EXPECT_EQ(e.statusCode(), 403);
    EXPECT_EQ(e.reason(), "list_access_denied");
  }
}

TEST_F(ListStandInTest, FamilyReadsAndScriptedRoutes) {
  const std::string familyId = "30000000-0000-4000-8000-000000000001";
  standIn.family(accountId, {familyId, "2023-11-14T22:13:20Z", {accountId}, {}});
  const ListBytes family(model::uuidToBytes(familyId));
  // 2023-11-14T22:13:20Z is 1,700,000,000 seconds after the Unix epoch, so the value returned is
  // in milliseconds.
  EXPECT_EQ(lists.familyCreatedAt(accountId, family), 1700000000000);
  EXPECT_EQ(lists.familyHolds(accountId, family).members.size(), 1u);
  EXPECT_EQ(FamilyStatusReads::over(rpc).access(accountId),
            (FamilyAccessStatus{familyId, false, std::nullopt}));

  standIn.script("family_access_status", [](const localservices::BackendCall&) -> std::optional<localservices::Reply> {
    // The reply says held but names no family, and the reader has to reject it instead of filling
    // the gap.
    return localservices::Reply{200, R"({"held":true})"};
  });
  try {
    FamilyStatusReads::over(rpc).access(accountId);
    ADD_FAILURE();
  } catch (const platform::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "Unexpected PIN response");
  }
}

}  // namespace
}  // namespace vorla::family::list_stand_in_test
