/*
 * Checks PinRecoveryCodec with real libsodium: a six-digit PIN, a salt and two ids become a check
 * and a wrap key, and those keys plus a share seal the recovery seed into a blob. Expected values
 * are rebuilt here from the primitives, so a changed label, order or length fails a test. The
 * derived keys are shared by the suite through a static pointer, so tests must only read them.
 * Failure tests compare exact messages, which also fixes the order of the checks.
 */
#include "shared/encryption/protocol/pin_recovery_codec.hpp"

#include <gtest/gtest.h>

#include "platform/bytes/hex.hpp"
#include "platform/core/values.hpp"
#include "shared/encryption/errors.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/encryption/tests/test_support.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::encryption::pin_recovery_codec_test {
namespace {

using platform::Bytes;
using testing::failureOf;

constexpr const char* kAccount = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kRegistration = "dddddddd-0000-4000-8000-000000000004";
constexpr const char* kRecoveryKey = "bbbbbbbb-0000-4000-8000-000000000002";
constexpr const char* kOther = "cccccccc-0000-4000-8000-000000000003";

// Argon2id is slow: one derivation serves the whole suite.
class PinRecoveryCodecTest : public ::testing::Test {
 protected:
  // Runs before a fixture object exists, so it cannot use the crypto and codec members. PIN, salt
  // and ids must stay equal to those the tests pass, because DeriveFollowsTheConstruction
  // recomputes keys->check from them.
  static void SetUpTestSuite() {
    auto c = std::make_shared<LibsodiumCryptoBox>();
    PinRecoveryCodec codec(c);
    keys = new PinKeys(codec.derive("123456", Bytes(16, 3), kAccount, kRegistration));
  }
  static void TearDownTestSuite() {
    delete keys;
    keys = nullptr;
  }
  // The share is a second secret beside the PIN keys; BlobRoundTripAndBindings swaps it for 0x52
  // bytes to show that the keys alone do not open a blob.
  PinBlobSecrets secrets() const { return PinBlobSecrets{*keys, Bytes(32, 0x51)}; }
  PinBlobBinding binding() const { return PinBlobBinding{kRegistration, kAccount, kRecoveryKey}; }

  static PinKeys* keys;
  // Must stay above codec: members are initialised in declaration order, and codec is built from
  // this pointer.
  std::shared_ptr<LibsodiumCryptoBox> crypto = std::make_shared<LibsodiumCryptoBox>();
  PinRecoveryCodec codec{crypto};
  Bytes seed = Bytes(32, 0x77);
  Bytes salt = Bytes(16, 3);
};
PinKeys* PinRecoveryCodecTest::keys = nullptr;

TEST_F(PinRecoveryCodecTest, DeriveFollowsTheConstruction) {
  // Rebuilds the check key by hand: stretch the PIN with the salt, then hash label, account and
  // registration under the stretched key. The ids enter as 16 raw bytes each, not as text.
  const Bytes stretched = crypto->pinStretchKey("123456", salt);
  Bytes input(labels::kPinCheck.begin(), labels::kPinCheck.end());
  const Bytes account = model::uuidToBytes(kAccount);
  const Bytes registration = model::uuidToBytes(kRegistration);
  input.insert(input.end(), account.begin(), account.end());
  input.insert(input.end(), registration.begin(), registration.end());
  EXPECT_EQ(keys->check, crypto->genericHash(input, 32, &stretched));
  EXPECT_NE(keys->check, keys->wrap);
  EXPECT_EQ(keys->wrap.size(), 32u);
  EXPECT_EQ(platform::toText(*keys), "PinKeys(REDACTED)");

  // Only the registration id differs, yet both keys must change, so keys made for one registration
  // do not fit another.
  const PinKeys other = codec.derive("123456", salt, kAccount, kOther);
  EXPECT_NE(other.check, keys->check);
  EXPECT_NE(other.wrap, keys->wrap);
}

TEST_F(PinRecoveryCodecTest, DeriveRefusesMalformedInputFirst) {
  // The last PIN has six characters but contains a letter, so a check of the length alone would
  // not be enough.
  for (const char* pin : {"12345", "1234567", "12a456"}) {
    EXPECT_EQ(failureOf<ProtocolValidationException>([&] { codec.derive(pin, salt, kAccount, kRegistration); }),
              "PIN is not six digits");
  }
  for (std::size_t n : {15u, 17u}) {
    EXPECT_EQ(failureOf<ProtocolValidationException>([&] { codec.derive("123456", Bytes(n), kAccount, kRegistration); }),
              "invalid PIN salt length");
  }
}

TEST_F(PinRecoveryCodecTest, Commitment) {
  const Bytes share(32, 0x51);
  const Bytes c = codec.commitment(kAccount, kRegistration, keys->check, share);
  Bytes input(labels::kPinGuard.begin(), labels::kPinGuard.end());
  // The parts are joined without length fields. That stays unambiguous because the ids, check and
  // share have fixed lengths, and it is why a 31-byte check is refused below.
  for (const Bytes& part : {model::uuidToBytes(kAccount), model::uuidToBytes(kRegistration), keys->check, share}) {
    input.insert(input.end(), part.begin(), part.end());
  }
  // 19 label bytes + 16 + 16 + 32 + 32 = 115.
  ASSERT_EQ(input.size(), 115u);
  EXPECT_EQ(c, crypto->sha256(input));
  EXPECT_EQ(failureOf<ProtocolValidationException>([&] { codec.commitment(kAccount, kRegistration, Bytes(31), share); }),
            "invalid PIN key length");
}

TEST_F(PinRecoveryCodecTest, BlobRoundTripAndBindings) {
  const Bytes publicKey = crypto->seedKeypair(seed).publicKey;
  const Bytes blob = codec.sealBlob(binding(), salt, secrets(), seed);
  // 4 bytes of prefix and version, 16 of registration id, and 88 that hold the 16-byte salt and
  // the sealed 32-byte seed.
  ASSERT_EQ(blob.size(), 108u);
  EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 4), (Bytes{'Q', 'P', 'B', 1}));
  EXPECT_EQ(Bytes(blob.begin() + 4, blob.begin() + 20), model::uuidToBytes(kRegistration));
  // The salt must be readable without secrets, since the keys that openBlob needs can be derived
  // only once the salt is known.
  EXPECT_EQ(codec.blobSalt(blob, kRegistration), salt);
  EXPECT_EQ(codec.openBlob(blob, binding(), secrets(), publicKey), seed);

  // Account and recovery key are bound without being stored.
  const PinBlobBinding otherAccount{kRegistration, kOther, kRecoveryKey};
  const PinBlobBinding otherRecoveryKey{kRegistration, kAccount, kOther};
  EXPECT_EQ(failureOf<DecryptionException>([&] { codec.openBlob(blob, otherAccount, secrets(), publicKey); }),
            "AEAD authentication failed");
  EXPECT_EQ(failureOf<DecryptionException>([&] { codec.openBlob(blob, otherRecoveryKey, secrets(), publicKey); }),
            "AEAD authentication failed");
  const PinBlobSecrets otherShare{*keys, Bytes(32, 0x52)};
  EXPECT_THROW(codec.openBlob(blob, binding(), otherShare, publicKey), DecryptionException);
  // Starts at 20 because the prefix and registration id before it are compared as framing and fail
  // with another message. From there on, salt included, one flipped bit must break the
  // authentication.
  for (std::size_t i = 20; i < blob.size(); ++i) {
    Bytes tampered = blob;
    tampered[i] ^= 0x01;
    EXPECT_EQ(failureOf<DecryptionException>([&] { codec.openBlob(tampered, binding(), secrets(), publicKey); }),
              "AEAD authentication failed")
        << i;
  }
  // The seed opens but belongs to another recovery key.
  EXPECT_EQ(failureOf<ProtocolValidationException>(
                [&] { codec.openBlob(blob, binding(), secrets(), crypto->seedKeypair(Bytes(32, 1)).publicKey); }),
            "incorrect PIN blob");
}

TEST_F(PinRecoveryCodecTest, BlobFramingIsCheckedFirst) {
  const Bytes publicKey = crypto->seedKeypair(seed).publicKey;
  const Bytes blob = codec.sealBlob(binding(), salt, secrets(), seed);
  Bytes version2 = blob;
  version2[3] = 2;
  const PinBlobBinding otherRegistration{kOther, kAccount, kRecoveryKey};
  // Secrets that could not even make a key: the framing fails before they are looked at.
  const PinBlobSecrets badSecrets{*keys, Bytes(3)};
  // Covers 107 and 109 bytes, version 2, and a registration id other than the stored one. The
  // length must therefore match exactly.
  const std::vector<std::pair<Bytes, PinBlobBinding>> cases = {
      {Bytes(blob.begin(), blob.end() - 1), binding()},
      {[&] {
         Bytes b = blob;
         b.push_back(0);
         return b;
       }(),
       binding()},
      {version2, binding()},
      {blob, otherRegistration},
  };
  // blobSalt is held to the same framing rules as openBlob, so it gives out no salt from a blob
  // that openBlob would refuse for its form.
  for (const auto& [bad, b] : cases) {
    EXPECT_EQ(failureOf<ProtocolValidationException>([&] { codec.openBlob(bad, b, badSecrets, publicKey); }),
              "incorrect PIN blob");
    EXPECT_EQ(failureOf<ProtocolValidationException>([&] { codec.blobSalt(bad, b.registrationId); }),
              "incorrect PIN blob");
  }
  // The expected id is compared in canonical form.
  EXPECT_EQ(codec.blobSalt(blob, "DDDDDDDD000040008000000000000004"), salt);
}

TEST_F(PinRecoveryCodecTest, SealBlobInputChecks) {
  // Salt and seed share one message, while a short share is reported as a PIN key.
  for (const auto& [s, sd] : std::vector<std::pair<Bytes, Bytes>>{{Bytes(15), seed}, {salt, Bytes(31)}}) {
    EXPECT_EQ(failureOf<ProtocolValidationException>([&] { codec.sealBlob(binding(), s, secrets(), sd); }),
              "invalid PIN blob input");
  }
  const PinBlobSecrets shortShare{*keys, Bytes(31)};
  EXPECT_EQ(failureOf<ProtocolValidationException>([&] { codec.sealBlob(binding(), salt, shortShare, seed); }),
            "invalid PIN key length");
}

TEST_F(PinRecoveryCodecTest, GuardMaterialRoundTrip) {
  const PinGuardMaterial material(kRegistration, Bytes(32, 0xAB), Bytes(32, 0x01));
  // Compared character by character: no spaces, this field order, a numeric version and lower-case
  // hex. Byte 0xAB becomes "ab", so 32 bytes give 64 characters.
  const std::string stored = codec.encodeGuardMaterial(material);
  EXPECT_EQ(stored, std::string("{\"version\":1,\"registration_id\":\"") + kRegistration + "\",\"check\":\"" +
                        "abababababababababababababababab"
                        "abababababababababababababababab" +
                        "\",\"share\":\"" + platform::toHex(Bytes(32, 0x01)) + "\"}");
  const PinGuardMaterial decoded = codec.decodeGuardMaterial(stored);
  EXPECT_EQ(decoded.registrationId(), kRegistration);
  EXPECT_EQ(decoded.check(), material.check());
  EXPECT_EQ(decoded.share(), material.share());
  EXPECT_EQ(platform::toText(decoded), "PinGuardMaterial(REDACTED)");
}

TEST_F(PinRecoveryCodecTest, GuardMaterialIsReadStrictly) {
  const std::string hexA = platform::toHex(Bytes(32, 0xAB));
  const std::string hexB = platform::toHex(Bytes(32, 0x01));
  // Inserts version unquoted, so a case can pass 1.5 or a quoted "1", and puts extra just before
  // the closing brace.
  auto json = [&](const std::string& version, const std::string& id, const std::string& check, const std::string& share,
                  const std::string& extra = "") {
    return "{\"version\":" + version + ",\"registration_id\":\"" + id + "\",\"check\":\"" + check +
           "\",\"share\":\"" + share + "\"" + extra + "}";
  };
  std::string upperHex = hexA;
  // Digits are unaffected and "ab" becomes "AB": the same bytes, refused for their spelling alone.
  for (char& c : upperHex) c = static_cast<char>(std::toupper(c));
  // Some entries would mean the same to a lenient reader, such as an id without hyphens or a
  // repeated version key. Dropping one hex digit leaves 63, which is no whole number of bytes.
  const std::vector<std::string> bad = {
      json("1", kRegistration, upperHex, hexB),
      json("1", kRegistration, hexA, hexB, ",\"extra\":1"),
      "{\"registration_id\":\"" + std::string(kRegistration) + "\",\"check\":\"" + hexA + "\",\"share\":\"" + hexB +
          "\"}",
      json("2", kRegistration, hexA, hexB),
      json("1.5", kRegistration, hexA, hexB),
      json("\"1\"", kRegistration, hexA, hexB),
      json("1", kRegistration, hexA, hexB.substr(1)),
      json("1", "DDDDDDDD-0000-4000-8000-000000000004", hexA, hexB),
      json("1", "dddddddd000040008000000000000004", hexA, hexB),
      json("1", "not-an-id", hexA, hexB),
      json("1", kRegistration, hexA, hexB) + " x",
      "{\"version\":1,\"version\":1,\"registration_id\":\"" + std::string(kRegistration) + "\",\"check\":\"" + hexA +
          "\",\"share\":\"" + hexB + "\"}",
      "{version:1}",
      "",
      "[]",
  };
  // Broken JSON and a malformed id end in the same exception and message, so a caller has one
  // failure to handle.
  for (const std::string& stored : bad) {
    EXPECT_EQ(failureOf<ProtocolValidationException>([&] { codec.decodeGuardMaterial(stored); }),
              "invalid stored PIN guard material")
        << stored;
  }
}

TEST_F(PinRecoveryCodecTest, GuardMaterialConstructorChecks) {
  // An upper-case id parses but is not in canonical form, so the requirement fails; "zz" does not
  // parse and gives the parser's message instead.
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>(
                [] { PinGuardMaterial("DDDDDDDD-0000-4000-8000-000000000004", Bytes(32), Bytes(32)); }),
            "Failed requirement.");
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([] { PinGuardMaterial(kRegistration, Bytes(31), Bytes(32)); }),
            "Failed requirement.");
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([] { PinGuardMaterial("zz", Bytes(32), Bytes(32)); }),
            "value is not a 128-bit hexadecimal identifier");
  PinGuardMaterial material(kRegistration, Bytes(32, 1), Bytes(32, 2));
  // Wiping overwrites in place and keeps the length, so later reads return 32 zero bytes rather
  // than an error.
  material.wipe(*crypto);
  EXPECT_EQ(material.check(), Bytes(32, 0));
  EXPECT_EQ(material.share(), Bytes(32, 0));
}

TEST_F(PinRecoveryCodecTest, NextProofOpensWithTheSeed) {
  const RecoveryIdentityContext context(kAccount, kRecoveryKey);
  const RecoveryIdentityRegistration registration = codec.nextProof(context, seed);
  // The envelope must open with the same seed and context, and the token inside must hash to
  // proofHash. Without that match, a proof could open and still not fit its registration.
  const Bytes token = RecoveryIdentityProofCodec(crypto).open(registration.proofEnvelope, context, seed);
  EXPECT_EQ(crypto->sha256(token), registration.proofHash);
}

}  // namespace
}  // namespace vorla::encryption::pin_recovery_codec_test
