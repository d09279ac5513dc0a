/*
 * Checks how RecipientListKeys derives signing keys, push seeds, invitation secrets and label
 * commitments from a root secret or salt plus ids, and how ListSigningKeys lends a signing key to
 * a block. Fixed vectors hold the derivations in place, while comparisons between results show
 * that purposes and inputs stay separate. The crypto box records hash calls, signatures and wiped
 * buffers, so tests can also prove that secrets are cleared and that refused calls do no crypto
 * work. Ids have 16 bytes; other sizes are built on purpose to trigger the length checks.
 */
#include "shared/encryption/protocol/recipient_list_keys.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bytes/hex.hpp"
#include "platform/core/values.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/encryption/tests/recording_crypto_box.hpp"
#include "shared/encryption/tests/test_support.hpp"

namespace vorla::encryption::recipient_list_keys_test {
namespace {

using platform::Bytes;
using testing::failureOf;
using testing::RecordingCryptoBox;

// Fills the id with family and sets only the last byte, so id(0xd0, 7) is fifteen bytes of d0 and
// then 07. Ids of one family thus differ in a single byte.
ListBytes id(std::uint8_t family, std::uint8_t last, std::size_t size = 16) {
  Bytes bytes(size, family);
  // back() on an empty vector is undefined, and a test does ask for size 0.
  if (!bytes.empty()) bytes.back() = last;
  return ListBytes(bytes);
}

// Returns the bytes 1 to 32 as a fresh copy, which lets KeyPairSeedIsWiped compare the fixture's
// seed with an untouched one.
Bytes rootSecret() {
  Bytes seed(32);
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(i + 1);
  return seed;
}

std::string hexOf(const Bytes& bytes) { return platform::toHex(bytes); }

class RecipientListKeysTest : public ::testing::Test {
 protected:
  // Declared before keys and signing, which are built from it. Both share this one recorder, so
  // its counters and wiped buffers cover the two of them.
  std::shared_ptr<RecordingCryptoBox> crypto = std::make_shared<RecordingCryptoBox>();
  RecipientListKeys keys{crypto};
  ListSigningKeys signing{crypto};

  Bytes seed = rootSecret();
  Bytes salt = Bytes(32, 0x5a);
  ListBytes deviceKeyId = id(0xd0, 7);
  ListBytes accountId = id(0xa0, 1);
  ListBytes recoveryKeyId = id(0xe0, 2);
  ListBytes invitationId = id(0xc0, 3);
};

// Fixed vectors, computed outside this code base with BLAKE2b-256 (keyed) and RFC 8032
// Ed25519, guard the labels and the order of the inputs: a change breaks every party.
TEST_F(RecipientListKeysTest, DerivationsMatchKnownAnswers) {
  // The vectors depend on the fixture's seed, salt and ids, so changing one of those values breaks
  // them as surely as changing a label would. The first commitment also needs its label encoded as
  // UTF-8, where the u with dots takes two bytes.
  EXPECT_EQ(hexOf(keys.deviceSigningKeyPair(seed, deviceKeyId).publicKey),
            "2d948d9eb197f27dd67a0662f856f7760403cb40bcb7848031b7df7ee41205e4");
  EXPECT_EQ(hexOf(keys.devicePushSeed(seed, deviceKeyId)),
            "224047cf7e4becb8a45e9e36737584bafda0246c683bcf34144e6c713fba019e");
  EXPECT_EQ(hexOf(keys.recoverySigningKeyPair(seed, accountId, recoveryKeyId).publicKey),
            "aefb1d14ff2fae5d091978f0c99496acf139d11e030de07b99230ac6e537db43");
  EXPECT_EQ(hexOf(keys.invitationAuth(seed, invitationId)),
            "9f4dd9758b3201377a5a5bf59cc4c34969dfde1d0fb0a680d86d34eb6ed36449");
  EXPECT_EQ(hexOf(keys.invitationKeyPair(seed, invitationId).publicKey),
            "b03df947040db1ce380ab2d9ee45d34f97ca1d936de3c4d79ac47b3e3d56b240");
  EXPECT_EQ(keys.labelCommitment(salt, accountId, deviceKeyId, "Küche").toText(),
            "965b0d796ce8ddb299e86e25f36ca5a5c4308a0998bb06bb9a6954163d49a8a7");
  EXPECT_EQ(keys.agentLabelCommitment(salt, accountId, invitationId, "Helper").toText(),
            "2412e001a900d13f84148278bbd7939e2107686e64c425ea03fa6568575e5559");
}

TEST_F(RecipientListKeysTest, SecretKeyIsTheSeedFollowedByThePublicKey) {
  const SigningKeyPair pair = keys.deviceSigningKeyPair(seed, deviceKeyId);
  ASSERT_EQ(pair.secretKey.size(), 64u);
  ASSERT_EQ(pair.publicKey.size(), 32u);
  // This is libsodium's layout for Ed25519 secret keys. KeyPairSeedIsWiped relies on it when it
  // takes the first 32 bytes as the derived seed.
  EXPECT_EQ(Bytes(pair.secretKey.begin() + 32, pair.secretKey.end()), pair.publicKey);
}

TEST_F(RecipientListKeysTest, DerivationsAreDeterministicAndSeparatedByEveryInput) {
  // Every derived 32-byte value, as bytes, for one choice of inputs.
  auto all = [&](const Bytes& s, const ListBytes& a, const ListBytes& k) {
    // The order matters, because the account checks below pick results by index: 2 is the recovery
    // key, 5 and 6 are the commitments. The secret s doubles as the salt for those two, so that
    // changing it affects every entry.
    return std::vector<Bytes>{
        keys.deviceSigningKeyPair(s, k).publicKey,
        keys.devicePushSeed(s, k),
        keys.recoverySigningKeyPair(s, a, k).publicKey,
        keys.invitationAuth(s, k),
        keys.invitationKeyPair(s, k).publicKey,
        keys.labelCommitment(s, a, k, "label").toByteArray(),
        keys.agentLabelCommitment(s, a, k, "label").toByteArray(),
    };
  };
  const std::vector<Bytes> base = all(seed, accountId, deviceKeyId);
  EXPECT_EQ(all(seed, accountId, deviceKeyId), base);

  // Different purposes never give the same bytes from the same inputs.
  for (std::size_t i = 0; i < base.size(); ++i) {
    for (std::size_t j = i + 1; j < base.size(); ++j) EXPECT_NE(base[i], base[j]) << i << " vs " << j;
  }

  Bytes otherSeed = seed;
  // One bit is enough: the last byte goes from 0x20 to 0x21. The changed key id likewise differs
  // only in its last byte, 8 instead of 7.
  otherSeed[31] ^= 1;
  const std::vector<Bytes> bySeed = all(otherSeed, accountId, deviceKeyId);
  const std::vector<Bytes> byKey = all(seed, accountId, id(0xd0, 8));
  for (std::size_t i = 0; i < base.size(); ++i) {
    EXPECT_NE(bySeed[i], base[i]) << i;
    EXPECT_NE(byKey[i], base[i]) << i;
  }
  // The account id enters the recovery key and both commitments.
  const std::vector<Bytes> byAccount = all(seed, id(0xa0, 2), deviceKeyId);
  EXPECT_NE(byAccount[2], base[2]);
  EXPECT_NE(byAccount[5], base[5]);
  EXPECT_NE(byAccount[6], base[6]);
  // The label text enters the commitments.
  EXPECT_NE(keys.labelCommitment(seed, accountId, deviceKeyId, "label2").toByteArray(), base[5]);
}

TEST_F(RecipientListKeysTest, IdentifierLengthIsCheckedBeforeSecretLengthForKeyPairs) {
  const Bytes shortSecret(31, 1);
  const ListBytes shortId = id(0xd0, 1, 15);
  const ListBytes longId = id(0xd0, 1, 17);
  using Fn = std::function<void()>;
  // For each derivation one call has a bad id, one a bad secret and one both. The last shows the
  // order of the checks, since only the first failure is reported.
  struct Case {
    const char* name;
    Fn badId;
    Fn badSecret;
    Fn both;
  };
  // Ids of 15 and 17 bytes and secrets of 0, 31 and 33 bytes are spread over the entries, so both
  // sides of the exact lengths are covered. The recovery key takes two ids, and each is tested
  // separately.
  const std::vector<Case> cases{
      {"device", [&] { keys.deviceSigningKeyPair(seed, shortId); },
       [&] { keys.deviceSigningKeyPair(shortSecret, deviceKeyId); },
       [&] { keys.deviceSigningKeyPair(shortSecret, longId); }},
      {"recovery account", [&] { keys.recoverySigningKeyPair(seed, shortId, recoveryKeyId); },
       [&] { keys.recoverySigningKeyPair(shortSecret, accountId, recoveryKeyId); },
       [&] { keys.recoverySigningKeyPair(shortSecret, shortId, recoveryKeyId); }},
      {"recovery key", [&] { keys.recoverySigningKeyPair(seed, accountId, longId); },
       [&] { keys.recoverySigningKeyPair(Bytes(33, 1), accountId, recoveryKeyId); },
       [&] { keys.recoverySigningKeyPair(shortSecret, accountId, longId); }},
      {"invitation", [&] { keys.invitationKeyPair(seed, shortId); },
       [&] { keys.invitationKeyPair(Bytes{}, invitationId); },
       [&] { keys.invitationKeyPair(shortSecret, shortId); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf<std::invalid_argument>(c.badId), "invalid UUID length");
    EXPECT_EQ(failureOf<std::invalid_argument>(c.badSecret), "invalid secret length");
    EXPECT_EQ(failureOf<std::invalid_argument>(c.both), "invalid UUID length");
  }
}

TEST_F(RecipientListKeysTest, SecretsCheckTheRootSecretFirst) {
  // Here the order is the reverse of the key pairs: with a short secret and a short id together,
  // the secret is reported. Callers that depend on the message would notice if the two were made
  // alike.
  const ListBytes shortId = id(0xd0, 1, 15);
  EXPECT_EQ(failureOf<std::invalid_argument>([&] { keys.devicePushSeed(Bytes(31, 1), shortId); }),
            "invalid secret length");
  EXPECT_EQ(failureOf<std::invalid_argument>([&] { keys.devicePushSeed(seed, shortId); }), "invalid UUID length");
  EXPECT_EQ(failureOf<std::invalid_argument>([&] { keys.invitationAuth(Bytes(31, 1), shortId); }),
            "invalid secret length");
  EXPECT_EQ(failureOf<std::invalid_argument>([&] { keys.invitationAuth(seed, shortId); }), "invalid UUID length");
}

TEST_F(RecipientListKeysTest, KeyPairSeedIsWiped) {
  const SigningKeyPair pair = keys.deviceSigningKeyPair(seed, deviceKeyId);
  // The temporary seed inside the derivation is out of reach, but the first half of the secret key
  // has the same bytes, so the recorder can be asked about those.
  const Bytes derivedSeed(pair.secretKey.begin(), pair.secretKey.begin() + 32);
  EXPECT_TRUE(crypto->wasWiped(derivedSeed));
  EXPECT_EQ(seed, rootSecret());  // the caller's secret is left alone
}

TEST_F(RecipientListKeysTest, LabelLengthsAreCountedInUtf8Bytes) {
  // 64 bytes is the upper limit and still accepted; the commitment is 32 bytes whatever the length
  // of the label.
  EXPECT_EQ(keys.labelCommitment(salt, accountId, deviceKeyId, std::string(64, 'x')).size(), 32u);
  std::string threeByteChars;
  for (int i = 0; i < 22; ++i) threeByteChars += "€";  // 66 bytes, 22 characters
  // The last label has only 22 characters but 22 * 3 = 66 bytes, so counting characters would
  // wrongly let it through.
  const std::vector<std::string> refused{"", std::string(65, 'x'), threeByteChars};
  for (const std::string& label : refused) {
    EXPECT_EQ(failureOf<std::invalid_argument>([&] { keys.labelCommitment(salt, accountId, deviceKeyId, label); }),
              "label must be 1 to 64 bytes of UTF-8");
    EXPECT_EQ(
        failureOf<std::invalid_argument>([&] { keys.agentLabelCommitment(salt, accountId, deviceKeyId, label); }),
        "label must be 1 to 64 bytes of UTF-8");
  }
  // Salt and label are both wrong here, and the salt is reported, so its length is checked first.
  EXPECT_EQ(failureOf<std::invalid_argument>(
                [&] { keys.labelCommitment(Bytes(16, 1), accountId, deviceKeyId, std::string(65, 'x')); }),
            "invalid label salt length");
  EXPECT_EQ(failureOf<std::invalid_argument>([&] { keys.agentLabelCommitment(salt, accountId, id(1, 1, 0), "x"); }),
            "invalid UUID length");
}

TEST_F(RecipientListKeysTest, CommitmentInputsAreWiped) {
  const std::string label = "Wohnzimmer";
  keys.labelCommitment(salt, accountId, deviceKeyId, label);
  // The label is copied into a byte buffer of its own before it joins the hash input. Both copies
  // hold the plain label, so both must be cleared.
  EXPECT_TRUE(crypto->wasWiped(Bytes(label.begin(), label.end())));
  // Rebuilds the hash input as domain label, account id, key id and label text. The salt is not
  // part of this buffer. If the layout changes, this lookup fails even when the wipe still
  // happens.
  Bytes input(labels::kDeviceLabelCommitment.begin(), labels::kDeviceLabelCommitment.end());
  for (const ListBytes& part : {accountId, deviceKeyId}) {
    const Bytes b = part.toByteArray();
    input.insert(input.end(), b.begin(), b.end());
  }
  input.insert(input.end(), label.begin(), label.end());
  EXPECT_TRUE(crypto->wasWiped(input));
}

TEST_F(RecipientListKeysTest, MatchingRecognisesOnlyTheCommittedLabel) {
  // Each refusal below changes one thing: the case of a letter, the key id, the salt, or the label
  // being absent. An absent label answers false instead of throwing.
  const ListBytes device = keys.labelCommitment(salt, accountId, deviceKeyId, "Laptop");
  EXPECT_TRUE(keys.labelMatches(device, salt, accountId, deviceKeyId, std::string("Laptop")));
  EXPECT_FALSE(keys.labelMatches(device, salt, accountId, deviceKeyId, std::string("laptop")));
  EXPECT_FALSE(keys.labelMatches(device, salt, accountId, id(0xd0, 9), std::string("Laptop")));
  EXPECT_FALSE(keys.labelMatches(device, Bytes(32, 0x5b), accountId, deviceKeyId, std::string("Laptop")));
  EXPECT_FALSE(keys.labelMatches(device, salt, accountId, deviceKeyId, std::nullopt));

  const ListBytes agent = keys.agentLabelCommitment(salt, accountId, deviceKeyId, "Laptop");
  EXPECT_TRUE(keys.agentLabelMatches(agent, salt, accountId, deviceKeyId, "Laptop"));
  // Cross-purpose: a device commitment is no agent commitment and the other way round.
  EXPECT_FALSE(keys.agentLabelMatches(device, salt, accountId, deviceKeyId, "Laptop"));
  EXPECT_FALSE(keys.labelMatches(agent, salt, accountId, deviceKeyId, std::string("Laptop")));
}

TEST_F(RecipientListKeysTest, AllZeroCommitmentNeverMatchesAndComputesNothing) {
  const std::string tooLong(65, 'x');
  const std::size_t before = crypto->genericHashCalls;
  // Zero bytes and an empty value both stand for no commitment. They are answered before the other
  // arguments are looked at, so the overlong label, the 3-byte salt and the 1-byte id cause no
  // exception here.
  for (const ListBytes& absent : {ListBytes::zero(32), ListBytes()}) {
    EXPECT_FALSE(keys.labelMatches(absent, salt, accountId, deviceKeyId, tooLong));
    EXPECT_FALSE(keys.labelMatches(absent, Bytes(3, 0), id(0, 0, 1), deviceKeyId, std::string("x")));
    EXPECT_FALSE(keys.agentLabelMatches(absent, salt, accountId, deviceKeyId, tooLong));
  }
  // An unchanged counter shows that false came from the early exit and not from a hash that
  // happened to differ.
  EXPECT_EQ(crypto->genericHashCalls, before);

  // A real commitment with a malformed label fails instead of answering false.
  const ListBytes stored = keys.labelCommitment(salt, accountId, deviceKeyId, "x");
  EXPECT_EQ(failureOf<std::invalid_argument>([&] { keys.labelMatches(stored, salt, accountId, deviceKeyId, tooLong); }),
            "label must be 1 to 64 bytes of UTF-8");
  EXPECT_EQ(
      failureOf<std::invalid_argument>([&] { keys.agentLabelMatches(stored, salt, accountId, deviceKeyId, tooLong); }),
      "label must be 1 to 64 bytes of UTF-8");
}

TEST_F(RecipientListKeysTest, BlocksHandOutKeysOfTheRightKindAndId) {
  // Holds what a block's key should look like, with the pair derived directly through keys as the
  // reference. The callback type is fixed to one that returns a ListSigningKey, so the three
  // with-functions fit in one table.
  struct Case {
    const char* name;
    SignerKind kind;
    ListBytes keyId;
    SigningKeyPair pair;
    std::function<ListSigningKey(std::function<ListSigningKey(const ListSigningKey&)>)> with;
  };
  // Returns a copy, which lets the key object outlive its block on purpose.
  auto keep = [](const ListSigningKey& key) { return key; };
  // An invitation key reports SignerKind::DEVICE and uses the invitation id as its key id, so the
  // kind alone does not tell it from a device key.
  const std::vector<Case> cases{
      {"device", SignerKind::DEVICE, deviceKeyId, keys.deviceSigningKeyPair(seed, deviceKeyId),
       [&](auto block) { return signing.withDevice(seed, deviceKeyId, block); }},
      {"recovery", SignerKind::RECOVERY, recoveryKeyId, keys.recoverySigningKeyPair(seed, accountId, recoveryKeyId),
       [&](auto block) { return signing.withRecovery(seed, accountId, recoveryKeyId, block); }},
      {"invitation", SignerKind::DEVICE, invitationId, keys.invitationKeyPair(seed, invitationId),
       [&](auto block) { return signing.withInvitation(seed, invitationId, block); }},
  };
  const Bytes message{'m', 's', 'g'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListBytes signature;
    // Signing has to happen inside the block, because the copy handed out refuses afterwards. The
    // signature is carried out through the captured variable.
    const ListSigningKey kept = c.with([&](const ListSigningKey& key) {
      signature = key.sign(message);
      return keep(key);
    });
    // Kind, key id and public key stay readable after the block; only signing ends with it.
    EXPECT_EQ(kept.signerKind(), c.kind);
    EXPECT_EQ(kept.keyId(), c.keyId);
    EXPECT_EQ(kept.publicKey(), ListBytes(c.pair.publicKey));
    ASSERT_EQ(signature.size(), 64u);
    EXPECT_TRUE(crypto->signVerifyDetached(signature.toByteArray(), message, c.pair.publicKey));
    // Ed25519 is deterministic: the block's key is the derived one.
    EXPECT_EQ(signature.toByteArray(), crypto->signDetached(message, c.pair.secretKey));
    // Kept beyond its block, the key is wiped and refuses to sign.
    EXPECT_TRUE(crypto->wasWiped(c.pair.secretKey));
    EXPECT_EQ(failureOf<std::logic_error>([&] { kept.sign(message); }), "signing key used after its block ended");
  }
}

TEST_F(RecipientListKeysTest, BlockThatThrowsStillEndsTheKey) {
  std::optional<ListSigningKey> kept;
  EXPECT_EQ(failureOf<std::runtime_error>([&] {
              // The explicit int makes this a block that returns a value. Without it the return
              // type would be deduced as void, since the body never returns.
              signing.withDevice(seed, deviceKeyId, [&](const ListSigningKey& key) -> int {
                kept = key;
                key.sign(Bytes{1});
                throw std::runtime_error("block failed");
              });
            }),
            "block failed");
  ASSERT_TRUE(kept.has_value());
  // Derivation is deterministic, so deriving the pair again gives the bytes the block's key held,
  // and the recorder can be asked about them. This shows that the wipe happens even when an
  // exception leaves the block.
  EXPECT_TRUE(crypto->wasWiped(keys.deviceSigningKeyPair(seed, deviceKeyId).secretKey));
  // The count must not move, so the ended key refuses before it reaches the crypto box and never
  // signs with wiped bytes.
  const std::size_t signsBefore = crypto->signCalls;
  EXPECT_EQ(failureOf<std::logic_error>([&] { kept->sign(Bytes{1}); }), "signing key used after its block ended");
  EXPECT_EQ(crypto->signCalls, signsBefore);
}

TEST_F(RecipientListKeysTest, BlockResultIsReturnedAndBadInputFailsBeforeTheBlock) {
  // The block's result is passed through unchanged, and the next call shows that a block without a
  // result works too.
  EXPECT_EQ(signing.withDevice(seed, deviceKeyId, [](const ListSigningKey&) { return 42; }), 42);
  bool ran = false;
  signing.withRecovery(seed, accountId, recoveryKeyId, [&](const ListSigningKey&) { ran = true; });
  EXPECT_TRUE(ran);
  // Reset first, because the previous block set it; otherwise the final check could not tell
  // whether the refused call ran its block.
  ran = false;
  EXPECT_EQ(failureOf<std::invalid_argument>([&] {
              signing.withDevice(Bytes(31, 0), deviceKeyId, [&](const ListSigningKey&) { ran = true; });
            }),
            "invalid secret length");
  EXPECT_FALSE(ran);
}

TEST_F(RecipientListKeysTest, KeyTextIsRedacted) {
  // Checked inside the block, while the key still holds its secret, since that is when its text
  // form could leak something.
  signing.withDevice(seed, deviceKeyId, [](const ListSigningKey& key) {
    EXPECT_EQ(platform::toText(key), "ListSigningKey(REDACTED)");
  });
}

}  // namespace
}  // namespace vorla::encryption::recipient_list_keys_test
