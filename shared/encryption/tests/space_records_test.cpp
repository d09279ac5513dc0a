/*
 * Checks byte layouts, size limits, order of checks and failure messages of the space content
 * cipher and the space key envelope, running real libsodium calls. The cipher tests encrypt a
 * record under a context and key, then decrypt it with one input changed; the envelope tests seal
 * to a public key and open with the seed behind it. failureOf runs a failing call and hands back
 * its message, so most refusals are pinned by exact wording as well as by type. The last test
 * moves sealed boxes between the envelope, recovery proof and push preview formats while one key
 * pair serves all three.
 */
#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/encryption/errors.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/space_content_cipher.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/encryption/protocol/push_preview_codec.hpp"
#include "shared/encryption/protocol/recovery_identity.hpp"
#include "shared/encryption/tests/test_support.hpp"

namespace vorla::encryption::space_records_test {
namespace {

using platform::Bytes;
using testing::failureOf;

// Each ID repeats its own digit, so a single byte such as 0x22 in a layout shows which ID was
// written at that offset.
constexpr const char* kSpace = "11111111-1111-4111-8111-111111111111";
constexpr const char* kObject = "22222222-2222-4222-8222-222222222222";
constexpr const char* kParent = "33333333-3333-4333-8333-333333333333";
constexpr const char* kOther = "44444444-4444-4444-8444-444444444444";
constexpr const char* kNil = "00000000-0000-0000-0000-000000000000";

class SpaceContentCipherTest : public ::testing::Test {
 protected:
  std::shared_ptr<LibsodiumCryptoBox> crypto = std::make_shared<LibsodiumCryptoBox>();
  // Takes crypto in its initializer, so it must stay declared after it: members are initialized in
  // declaration order.
  SpaceContentCipher cipher{crypto};
  // Epoch and revision differ, so swapping the two fields would show in the header test.
  SpaceRecordContext context{kSpace, kObject, SpaceRecordKind::MESSAGE_EVENT, 3, 7, std::string(kParent)};
  Bytes key = Bytes(32, 0x6B);
};

TEST(SpaceRecordKindTest, WireValuesFollowDeclarationOrder) {
  // The two ends pin the numbering at 1 to 20. A kind inserted in the middle would push
  // ACTION_PROPOSAL to 21 and change the meaning of numbers already written.
  EXPECT_EQ(wireValue(SpaceRecordKind::CONVERSATION), 1);
  EXPECT_EQ(wireValue(SpaceRecordKind::ACTION_PROPOSAL), 20);
  EXPECT_EQ(spaceRecordKindFromWire(16), SpaceRecordKind::SHARED_CHANGE);
  // Zero and 21 lie just outside the range and give an empty optional, not an exception.
  EXPECT_EQ(spaceRecordKindFromWire(0), std::nullopt);
  EXPECT_EQ(spaceRecordKindFromWire(21), std::nullopt);
  EXPECT_EQ(platform::toText(SpaceRecordKind::CONVERSATION_READ_STATE), "CONVERSATION_READ_STATE");
}

TEST_F(SpaceContentCipherTest, ContextChecksInOrder) {
  // The constructor call is wrapped in a function so that it throws inside failureOf, not while
  // the table is being built.
  struct Case {
    std::function<void()> make;
    const char* message;
  };
  const auto k = SpaceRecordKind::NOTE;
  // Several rows carry a second fault to fix the order. The object and parent rows also pass epoch
  // 0, yet the ID message wins, so IDs are checked before numbers. Undashed or uppercase hex still
  // parses as 128 bits and fails only as non-canonical, while "zz" fails earlier, in the parser,
  // with the parser's own message.
  const std::vector<Case> cases = {
      {[&] { SpaceRecordContext("11111111111141118111111111111111", kObject, k, 1, 1, std::nullopt); },
       "space ID must be a canonical UUID"},
      {[&] { SpaceRecordContext(kSpace, "22222222-2222-4222-8222-22222222222A", k, 0, 1, std::nullopt); },
       "object ID must be a canonical UUID"},
      {[&] { SpaceRecordContext(kSpace, kObject, k, 0, 0, std::string("33333333-3333-4333-8333-33333333333F")); },
       "parent ID must be a canonical UUID"},
      {[&] { SpaceRecordContext(kSpace, kObject, k, 0, 1, std::nullopt); }, "epoch and revision must be positive"},
      {[&] { SpaceRecordContext(kSpace, kObject, k, 1, -1, std::nullopt); }, "epoch and revision must be positive"},
      {[&] { SpaceRecordContext("zz", kObject, k, 1, 1, std::nullopt); }, "value is not a 128-bit hexadecimal identifier"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(failureOf<platform::IllegalArgumentError>(cases[i].make), cases[i].message) << i;
  }
  // The nil UUID is a legal ID in all three places; the canonical check concerns spelling, not the
  // UUID version.
  EXPECT_NO_THROW(SpaceRecordContext(kNil, kNil, k, 1, 1, std::string(kNil)));
  EXPECT_EQ(platform::toText(SpaceRecordContext(kSpace, kObject, k, 1, 2, std::nullopt)),
            std::string("SpaceRecordContext(spaceId=") + kSpace + ", objectId=" + kObject +
                ", kind=NOTE, epoch=1, revision=2, parentId=null)");
}

TEST_F(SpaceContentCipherTest, HeaderLayout) {
  const Bytes header = cipher.header(context);
  // The 70 bytes are 5 leading bytes, two 16-byte IDs, a parent flag, a 16-byte parent, and an
  // 8-byte epoch and revision: 5 + 16 + 16 + 1 + 16 + 8 + 8.
  ASSERT_EQ(header.size(), 70u);
  EXPECT_EQ(Bytes(header.begin(), header.begin() + 5), (Bytes{'Q', 'S', 'C', 2, 2}));
  EXPECT_EQ(header[5], 0x11);
  EXPECT_EQ(header[21], 0x22);
  EXPECT_EQ(header[37], 0x01);
  EXPECT_EQ(header[38], 0x33);
  // Both numbers are big-endian, so epoch 3 ends up in the last of its eight bytes, at offset 61.
  EXPECT_EQ(Bytes(header.begin() + 54, header.begin() + 62), (Bytes{0, 0, 0, 0, 0, 0, 0, 3}));
  EXPECT_EQ(Bytes(header.begin() + 62, header.end()), (Bytes{0, 0, 0, 0, 0, 0, 0, 7}));

  // No parent and the nil parent differ only in the flag.
  const Bytes none = cipher.header(SpaceRecordContext(kSpace, kObject, SpaceRecordKind::NOTE, 1, 1, std::nullopt));
  const Bytes nil = cipher.header(SpaceRecordContext(kSpace, kObject, SpaceRecordKind::NOTE, 1, 1, std::string(kNil)));
  for (std::size_t i = 0; i < 70; ++i) {
    if (i == 37) {
      EXPECT_EQ(none[i], 0);
      EXPECT_EQ(nil[i], 1);
    } else {
      EXPECT_EQ(none[i], nil[i]) << i;
    }
  }
}

TEST_F(SpaceContentCipherTest, RoundTripsAtTheSizeLimits) {
  const Bytes empty = cipher.encrypt(context, key, {});
  // An empty plaintext is valid and shows the fixed cost of a record: the 70-byte header plus 40
  // bytes added by encryption.
  ASSERT_EQ(empty.size(), 110u);
  EXPECT_TRUE(cipher.decrypt(context, key, empty).empty());

  const Bytes largest(SpaceContentCipher::MAX_PLAINTEXT_BYTES, 0x5A);
  const Bytes record = cipher.encrypt(context, key, largest);
  // The limit is 4,194,304 plaintext bytes, and the same 110 bytes of overhead give 4,194,414.
  ASSERT_EQ(record.size(), 4'194'414u);
  EXPECT_EQ(cipher.decrypt(context, key, record), largest);

  // An oversized plaintext is a caller error and raises IllegalArgumentError, unlike a wrong key
  // or record length, which raises ProtocolValidationException.
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>(
                [&] { cipher.encrypt(context, key, Bytes(SpaceContentCipher::MAX_PLAINTEXT_BYTES + 1)); }),
            "space record exceeds size limit");
  // One byte below the smallest possible record, the 110 bytes of an empty plaintext.
  EXPECT_EQ(failureOf<ProtocolValidationException>([&] { cipher.decrypt(context, key, Bytes(109)); }),
            "invalid content record length");
  EXPECT_EQ(failureOf<ProtocolValidationException>(
                [&] { cipher.decrypt(context, key, Bytes(SpaceContentCipher::MAX_RECORD_BYTES + 1)); }),
            "invalid content record length");
  EXPECT_EQ(failureOf<ProtocolValidationException>([&] { cipher.encrypt(context, Bytes(31), {}); }),
            "content key must contain exactly 32 bytes");
  // Both the key and the record have a bad length here; the key message shows that the key is
  // checked first.
  EXPECT_EQ(failureOf<ProtocolValidationException>([&] { cipher.decrypt(context, Bytes(33), Bytes(5)); }),
            "content key must contain exactly 32 bytes");

  const Bytes again = cipher.encrypt(context, key, Bytes{1, 2});
  // The same inputs must give different records, because encryption draws fresh randomness on each
  // call.
  EXPECT_NE(again, cipher.encrypt(context, key, Bytes{1, 2}));
}

TEST_F(SpaceContentCipherTest, AnyOtherContextIsAMismatchBeforeDecryption) {
  const Bytes record = cipher.encrypt(context, key, Bytes{'x'});
  const auto k = SpaceRecordKind::MESSAGE_EVENT;
  const std::string p = kParent;
  // Each context changes one part of the original: space, object, kind, epoch, revision, parent,
  // and finally the presence of a parent.
  for (const SpaceRecordContext& other :
       {SpaceRecordContext(kOther, kObject, k, 3, 7, p), SpaceRecordContext(kSpace, kOther, k, 3, 7, p),
        SpaceRecordContext(kSpace, kObject, SpaceRecordKind::TASK, 3, 7, p),
        SpaceRecordContext(kSpace, kObject, k, 4, 7, p), SpaceRecordContext(kSpace, kObject, k, 3, 8, p),
        SpaceRecordContext(kSpace, kObject, k, 3, 7, std::string(kOther)),
        SpaceRecordContext(kSpace, kObject, k, 3, 7, std::nullopt)}) {
    // Expecting the mismatch message instead of the AEAD one pins the header comparison ahead of
    // authentication.
    EXPECT_EQ(failureOf<ProtocolValidationException>([&] { cipher.decrypt(other, Bytes(32, 0), record); }),
              "content record context mismatch");
  }
}

TEST_F(SpaceContentCipherTest, EveryFlippedByteIsRefused) {
  const Bytes record = cipher.encrypt(context, key, Bytes{'a', 'b', 'c'});
  for (std::size_t i = 0; i < record.size(); ++i) {
    Bytes tampered = record;
    tampered[i] ^= 0x01;
    // The first 70 bytes are compared with the header rebuilt from the context, so even a changed
    // leading byte reads as a context mismatch. The remaining 43 bytes of this record, 40 of
    // overhead and 3 of text, are left to the AEAD check.
    if (i < 70) {
      EXPECT_EQ(failureOf<ProtocolValidationException>([&] { cipher.decrypt(context, key, tampered); }),
                "content record context mismatch")
          << i;
    } else {
      EXPECT_EQ(failureOf<DecryptionException>([&] { cipher.decrypt(context, key, tampered); }),
                "AEAD authentication failed")
          << i;
    }
  }
  // A key of the right length but the wrong value passes the header comparison and fails only at
  // authentication.
  EXPECT_EQ(failureOf<DecryptionException>([&] { cipher.decrypt(context, Bytes(32, 0x6C), record); }),
            "AEAD authentication failed");
}

class SpaceKeyEnvelopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    crypto->initialize();
    // The seed and public key must stay a pair: seal takes the public half, open takes the seed.
    publicKey = crypto->seedKeypair(seed).publicKey;
  }
  std::shared_ptr<LibsodiumCryptoBox> crypto = std::make_shared<LibsodiumCryptoBox>();
  SpaceKeyEnvelopeCodec codec{crypto};
  SpaceKeyEnvelopeContext context{kSpace, 2, kObject, SpaceKeyRecipientKind::RUNNER};
  Bytes contentKey = Bytes(32, 0xC0);
  Bytes seed = Bytes(32, 0x5D);
  Bytes publicKey;
};

TEST_F(SpaceKeyEnvelopeTest, ContextChecksAndBinding) {
  // Both IDs are malformed and the epoch is 0, so parsing the IDs comes before the epoch check.
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>(
                [] { SpaceKeyEnvelopeContext("X", 0, "Y", SpaceKeyRecipientKind::DEVICE); }),
            "value is not a 128-bit hexadecimal identifier");
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([] {
              SpaceKeyEnvelopeContext("11111111-1111-4111-8111-11111111111A", 0, kObject, SpaceKeyRecipientKind::DEVICE);
            }),
            "space ID must be a canonical UUID");
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>(
                [] { SpaceKeyEnvelopeContext(kSpace, 0, "2222222222224222822222222222222a", SpaceKeyRecipientKind::DEVICE); }),
            "recipient key ID must be a canonical UUID");
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>(
                [] { SpaceKeyEnvelopeContext(kSpace, 0, kObject, SpaceKeyRecipientKind::DEVICE); }),
            "epoch must be positive");
  const Bytes binding = context.binding();
  // The 45 bytes are 5 leading bytes, the space ID, an 8-byte epoch and the recipient key ID: 5 +
  // 16 + 8 + 16.
  ASSERT_EQ(binding.size(), 45u);
  EXPECT_EQ(Bytes(binding.begin(), binding.begin() + 5), (Bytes{'Q', 'S', 'K', 2, 2}));
  EXPECT_EQ(binding[5], 0x11);
  EXPECT_EQ(Bytes(binding.begin() + 21, binding.begin() + 29), (Bytes{0, 0, 0, 0, 0, 0, 0, 2}));
  EXPECT_EQ(binding[29], 0x22);
  EXPECT_EQ(platform::toText(context), std::string("SpaceKeyEnvelopeContext(spaceId=") + kSpace +
                                           ", epoch=2, recipientKeyId=" + kObject + ", recipientKind=RUNNER)");
}

TEST_F(SpaceKeyEnvelopeTest, RoundTripAndFreshness) {
  const Bytes envelope = codec.seal(context, contentKey, publicKey);
  // A 4-byte head is followed by a sealed box holding the 45-byte binding and the 32-byte key, to
  // which libsodium's sealing adds 48 bytes: 4 + 45 + 32 + 48 = 129.
  ASSERT_EQ(envelope.size(), 129u);
  EXPECT_EQ(codec.open(envelope, context, seed), contentKey);
  const Bytes again = codec.seal(context, contentKey, publicKey);
  // A sealed box uses a new ephemeral key pair each time, so sealing the same key twice gives
  // different bytes that both open.
  EXPECT_NE(again, envelope);
  EXPECT_EQ(codec.open(again, context, seed), contentKey);
}

TEST_F(SpaceKeyEnvelopeTest, Failures) {
  const Bytes envelope = codec.seal(context, contentKey, publicKey);
  Bytes otherMagic = envelope;
  otherMagic[3] = 1;
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  const auto r = SpaceKeyRecipientKind::RUNNER;
  // The rows follow the order of checks in open: seed length, then size and head, then
  // authentication, then context. The 3-byte envelope with a 31-byte seed reports the key length,
  // and a context mismatch can be reported only after the box has opened.
  const std::vector<Case> cases = {
      {[&] { codec.seal(context, Bytes(31), publicKey); }, "key material must contain exactly 32 bytes"},
      {[&] { codec.seal(context, contentKey, Bytes(33)); }, "key material must contain exactly 32 bytes"},
      {[&] { codec.open(Bytes(3), context, Bytes(31)); }, "key material must contain exactly 32 bytes"},
      {[&] { codec.open(Bytes(128), context, seed); }, "invalid space key envelope format"},
      {[&] { codec.open(Bytes(130), context, seed); }, "invalid space key envelope format"},
      {[&] { codec.open(otherMagic, context, seed); }, "invalid space key envelope format"},
      {[&] { codec.open(envelope, context, Bytes(32, 1)); }, "space key envelope authentication failed"},
      {[&] { codec.open(envelope, SpaceKeyEnvelopeContext(kOther, 2, kObject, r), seed); },
       "space key envelope context mismatch"},
      {[&] { codec.open(envelope, SpaceKeyEnvelopeContext(kSpace, 3, kObject, r), seed); },
       "space key envelope context mismatch"},
      {[&] { codec.open(envelope, SpaceKeyEnvelopeContext(kSpace, 2, kOther, r), seed); },
       "space key envelope context mismatch"},
      {[&] { codec.open(envelope, SpaceKeyEnvelopeContext(kSpace, 2, kObject, SpaceKeyRecipientKind::DEVICE), seed); },
       "space key envelope context mismatch"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(failureOf<ProtocolValidationException>(cases[i].call), cases[i].message) << i;
  }
  // Starts at 4 because the head before it lies outside the sealed box and is refused as a format
  // error instead.
  for (std::size_t i = 4; i < envelope.size(); ++i) {
    Bytes tampered = envelope;
    tampered[i] ^= 0x01;
    try {
      codec.open(tampered, context, seed);
      // FAIL returns from the test at once, so the first altered envelope that opens ends the
      // loop.
      FAIL() << i;
    } catch (const ProtocolValidationException& e) {
      EXPECT_STREQ(e.what(), "space key envelope authentication failed") << i;
      // The codec must keep the underlying error as the cause when it replaces the message.
      EXPECT_TRUE(e.cause());
    }
  }
}

}  // namespace
}  // namespace vorla::encryption::space_records_test

namespace vorla::encryption::space_records_test {
namespace {

// The sealed boxes of the three formats that seal to one X25519 key: moved under another
// format's head, an authentic box still never passes, because its inner binding names its
// own format.
TEST(CrossPurposeTest, ASealedBoxOfOneFormatNeverOpensAsAnother) {
  auto crypto = std::make_shared<LibsodiumCryptoBox>();
  crypto->initialize();
  const Bytes seed(32, 0x99);
  const Bytes publicKey = crypto->seedKeypair(seed).publicKey;
  const SpaceKeyEnvelopeContext envelopeContext(kSpace, 1, kObject, SpaceKeyRecipientKind::RECOVERY);
  const RecoveryIdentityContext recoveryContext(kSpace, kObject);
  const PushPreviewBinding pushBinding(kSpace, kObject, 1, 1, kParent);

  const Bytes envelope = SpaceKeyEnvelopeCodec(crypto).seal(envelopeContext, Bytes(32, 1), publicKey);
  const Bytes proof = RecoveryIdentityProofCodec(crypto).create(recoveryContext, seed).proofEnvelope;
  const Bytes push = PushPreviewCodec(crypto).seal(pushBinding, {"t", std::string(70, 'b')}, publicKey);
  // Swaps only the 4-byte head and leaves the sealed box untouched, so the box itself can still be
  // opened with the seed.
  auto rehead = [](const Bytes& sealed, std::initializer_list<std::uint8_t> head) {
    Bytes out(head);
    out.insert(out.end(), sealed.begin() + 4, sealed.end());
    return out;
  };

  for (const Bytes& other : {envelope, proof}) {
    // The binding message, not an authentication one, shows that the box did open and was refused
    // for what it contains.
    EXPECT_EQ(failureOf<ProtocolValidationException>(
                  [&] { PushPreviewCodec(crypto).open(rehead(other, {'Q', 'P', 'V', 1}), pushBinding, seed); }),
              "push preview binding mismatch");
  }
  // Lengths alone keep the fixed-size formats apart; with a matching length the binding does.
  EXPECT_THROW(SpaceKeyEnvelopeCodec(crypto).open(rehead(proof, {'Q', 'S', 'K', 2}), envelopeContext, seed),
               ProtocolValidationException);
  // Only the exception type is asserted from here on, so it does not matter which of the checks
  // refuses first.
  EXPECT_THROW(RecoveryIdentityProofCodec(crypto).open(rehead(envelope, {'Q', 'S', 'R', 2}), recoveryContext, seed),
               ProtocolValidationException);
  Bytes pushAsProof = rehead(push, {'Q', 'S', 'R', 2});
  // Brings the push box to a fixed length so that its size alone need not decide the refusal.
  pushAsProof.resize(120);
  EXPECT_THROW(RecoveryIdentityProofCodec(crypto).open(pushAsProof, recoveryContext, seed), ProtocolValidationException);
}

}  // namespace
}  // namespace vorla::encryption::space_records_test
