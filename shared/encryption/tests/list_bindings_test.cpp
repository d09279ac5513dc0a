/*
 * Fixes the byte layouts of the four messages that keys sign to prove possession, and checks that
 * a proof made for one message fails for another. Each layout starts with its own label, then a
 * four-byte incarnation and the id of the list. Since signatures cover these exact bytes, a
 * shifted field would make existing proofs fail to verify.
 */
#include <gtest/gtest.h>

#include "platform/bytes/hex.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/encryption/tests/list_fixtures.hpp"

namespace vorla::encryption::list_bindings_test {
namespace {

using platform::ByteView;

class ProofBindingsTest : public testing::ListFixture {};

TEST_F(ProofBindingsTest, LayoutsHaveTheirLengthsLabelsAndFields) {
  const ListBytes account = accountId(1);
  const Device d = device(1);
  const Bytes deviceBytes = deviceBinding(account, 1, d);
  // A 24-byte label, 4 for the incarnation, 16 for the account and 16 for the key id reach offset
  // 60. Two 32-byte keys take it to 124, and the label commitment ends at 156.
  ASSERT_EQ(deviceBytes.size(), 156u);
  EXPECT_EQ(platform::stringOf(ByteView(deviceBytes).first(24)), labels::kDeviceBinding);
  EXPECT_EQ(platform::toHex(ByteView(deviceBytes).subspan(24, 4)), "00000001");
  EXPECT_EQ(ListBytes(ByteView(deviceBytes).subspan(28, 16)), account);
  EXPECT_EQ(ListBytes(ByteView(deviceBytes).subspan(44, 16)), d.keyId);
  EXPECT_EQ(ListBytes(ByteView(deviceBytes).subspan(124, 32)), d.labelCommitment);

  const Recovery r = recovery();
  const Bytes recoveryBytes = recoveryBinding(account, 1, r);
  // 26 + 4 + 16 + 16 gives 62 bytes before the keys; the second key, the signing key, therefore
  // sits at 94 and ends the layout at 126.
  ASSERT_EQ(recoveryBytes.size(), 126u);
  EXPECT_EQ(platform::stringOf(ByteView(recoveryBytes).first(26)), labels::kRecoveryBinding);
  EXPECT_EQ(ListBytes(ByteView(recoveryBytes).subspan(94, 32)), r.ed25519);

  RunnerEntry runnerEntry = runner(1);
  // Eight different bytes make the byte order visible: big-endian must give 0102030405060708 at
  // the end.
  runnerEntry.generation = 0x0102030405060708ULL;
  const Bytes runnerBytes = runnerBinding(testing::idOf(1, 0xc0), 7, runnerEntry);
  ASSERT_EQ(runnerBytes.size(), 148u);
  EXPECT_EQ(platform::stringOf(ByteView(runnerBytes).first(24)), labels::kRunnerBinding);
  EXPECT_EQ(platform::toHex(ByteView(runnerBytes).last(8)), "0102030405060708");

  const RunnerPersonal entry = runnerPersonal(1);
  const Bytes personalBytes = runnerPersonalBinding(account, 1, spaceId(), entry);
  ASSERT_EQ(personalBytes.size(), 133u);
  EXPECT_EQ(platform::stringOf(ByteView(personalBytes).first(33)), labels::kRunnerPersonalBinding);
  // The longer label of 33 bytes plus 4 and 16 puts the personal space at offset 53.
  EXPECT_EQ(ListBytes(ByteView(personalBytes).subspan(53, 16)), spaceId());
  EXPECT_EQ(ListBytes(ByteView(personalBytes).last(32)), entry.x25519);
}

// Incarnations 1 and 0x01000001 share their three low bytes. Writing fewer than four bytes of the
// number would make both bindings equal and fail the final inequality.
TEST_F(ProofBindingsTest, IncarnationsDifferInExactlyTheirFourBytes) {
  const ListBytes account = accountId(1);
  const std::vector<std::pair<Bytes, Bytes>> pairs{
      {deviceBinding(account, 1, device(1)), deviceBinding(account, 0x01000001, device(1))},
      {recoveryBinding(account, 1, recovery()), recoveryBinding(account, 0x01000001, recovery())},
      {runnerBinding(account, 1, runner(1)), runnerBinding(account, 0x01000001, runner(1))},
      {runnerPersonalBinding(account, 1, spaceId(), runnerPersonal(1)),
       runnerPersonalBinding(account, 0x01000001, spaceId(), runnerPersonal(1))},
  };
  for (const auto& [a, b] : pairs) {
    ASSERT_EQ(a.size(), b.size());
    // The total size tells which binding a pair holds: 133 has the 33-byte label, 126 the 26-byte
    // one, and the device and runner layouts, 156 and 148, both have 24.
    const std::size_t labelLength = a.size() == 133 ? 33 : (a.size() == 126 ? 26 : 24);
    for (std::size_t i = 0; i < a.size(); ++i) {
      const bool inIncarnation = i >= labelLength && i < labelLength + 4;
      if (!inIncarnation) EXPECT_EQ(a[i], b[i]) << i;
    }
    EXPECT_NE(a, b);
  }
}

TEST_F(ProofBindingsTest, AProofForOneBindingDoesNotServeAnother) {
  // A device and a recovery key with the same signing key: the labels keep their proofs apart.
  const ListBytes account = accountId(1);
  const Device d = device(1);
  const Recovery sameKeys{d.keyId, d.x25519, d.ed25519};
  const ListBytes proof = pop(signingPair(1), deviceBinding(account, 1, d));
  EXPECT_TRUE(codec.verify(d.ed25519, deviceBinding(account, 1, d), proof));
  EXPECT_FALSE(codec.verify(d.ed25519, recoveryBinding(account, 1, sameKeys), proof));
  EXPECT_FALSE(codec.verify(d.ed25519, deviceBinding(account, 2, d), proof));
  EXPECT_FALSE(codec.verify(d.ed25519, deviceBinding(accountId(2), 1, d), proof));
  // The same bytes wrapped as a version message don't verify either, so a possession proof can't
  // serve as a list version's signature.
  EXPECT_FALSE(codec.verify(d.ed25519, RecipientListCodec::versionMessage(deviceBinding(account, 1, d)), proof));
}

}  // namespace
}  // namespace vorla::encryption::list_bindings_test
