/*
 * Tests the two forms in which a recovery seed is put to use: a proof envelope that shows
 * possession of the seed, and a backup of the seed sealed under a password. Both codecs take the
 * same context of account id and recovery key id, and the tests swap one id at a time to show that
 * the output is tied to it. Exception types matter as much as messages, because they separate
 * refused arguments, malformed input and failed decryption.
 */
#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/encryption/errors.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/recovery_identity.hpp"
#include "shared/encryption/protocol/recovery_password_backup.hpp"
#include "shared/encryption/tests/test_support.hpp"

namespace vorla::encryption::recovery_codecs_test {
namespace {

using platform::Bytes;
using testing::failureOf;

constexpr const char* kAccount = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kRecoveryKey = "bbbbbbbb-0000-4000-8000-000000000002";
// Takes the place of either id when a test needs a well-formed context that does not match.
constexpr const char* kOther = "cccccccc-0000-4000-8000-000000000003";

class RecoveryTest : public ::testing::Test {
 protected:
  std::shared_ptr<LibsodiumCryptoBox> crypto = std::make_shared<LibsodiumCryptoBox>();
  RecoveryIdentityContext context{kAccount, kRecoveryKey};
  Bytes seed = Bytes(32, 0x5E);
};

TEST_F(RecoveryTest, ContextChecksAndTextForm) {
  EXPECT_EQ(platform::toText(context),
            std::string("RecoveryIdentityContext(accountId=") + kAccount + ", recoveryKeyId=" + kRecoveryKey + ")");
  // Two stages show in the messages. An uppercase id and one without dashes can be read as 128-bit
  // hex but are not in canonical form, while "x" already fails to parse and gets the parser's
  // message.
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>(
                [] { RecoveryIdentityContext("AAAAAAAA-0000-4000-8000-000000000001", kRecoveryKey); }),
            "account ID must be a canonical UUID");
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>(
                [] { RecoveryIdentityContext(kAccount, "bbbbbbbb000040008000000000000002"); }),
            "recovery key ID must be a canonical UUID");
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([] { RecoveryIdentityContext(kAccount, "x"); }),
            "value is not a 128-bit hexadecimal identifier");
}

TEST_F(RecoveryTest, ProofRoundTrip) {
  RecoveryIdentityProofCodec codec(crypto);
  const RecoveryIdentityRegistration registration = codec.create(context, seed);
  EXPECT_EQ(registration.publicKey, crypto->seedKeypair(seed).publicKey);
  // A fatal check, because the next lines read the first four bytes.
  ASSERT_EQ(registration.proofEnvelope.size(), 120u);
  EXPECT_EQ(Bytes(registration.proofEnvelope.begin(), registration.proofEnvelope.begin() + 4),
            (Bytes{'Q', 'S', 'R', 2}));
  // Opening gives back the token itself, while the registration carries its SHA-256 hash.
  const Bytes token = codec.open(registration.proofEnvelope, context, seed);
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(crypto->sha256(token), registration.proofHash);
  EXPECT_EQ(platform::toText(registration), "RecoveryIdentityRegistration(REDACTED)");
  EXPECT_NE(codec.create(context, seed).proofHash, registration.proofHash);  // fresh token
}

TEST_F(RecoveryTest, ProofFailures) {
  RecoveryIdentityProofCodec codec(crypto);
  const Bytes envelope = codec.create(context, seed).proofEnvelope;
  Bytes badMagic = envelope;
  // The fourth byte is 2 in a good envelope, as the round trip test shows, so this changes the
  // header and keeps the length.
  badMagic[3] = 1;
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  // The lengths tried are 119 and 121 against the exact 120. A wrong seed fails authentication,
  // but a wrong context has its own message: the seed still opens the envelope and the ids are
  // found not to match.
  const std::vector<Case> cases = {
      {[&] { codec.create(context, Bytes(31)); }, "invalid recovery seed length"},
      {[&] { codec.open(envelope, context, Bytes(33)); }, "invalid recovery seed length"},
      {[&] { codec.open(Bytes(envelope.begin(), envelope.end() - 1), context, seed); }, "invalid recovery proof envelope"},
      {[&] {
         Bytes longer = envelope;
         longer.push_back(0);
         codec.open(longer, context, seed);
       },
       "invalid recovery proof envelope"},
      {[&] { codec.open(badMagic, context, seed); }, "invalid recovery proof envelope"},
      {[&] { codec.open(envelope, context, Bytes(32, 1)); }, "recovery proof authentication failed"},
      {[&] { codec.open(envelope, RecoveryIdentityContext(kAccount, kOther), seed); }, "recovery proof context mismatch"},
      {[&] { codec.open(envelope, RecoveryIdentityContext(kOther, kRecoveryKey), seed); },
       "recovery proof context mismatch"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(failureOf<ProtocolValidationException>(cases[i].call), cases[i].message) << i;
  }
  // Starts at 4 because a changed header is refused earlier with another message. For the
  // remaining 116 bytes the context passed in is the right one, and the failure is one of
  // authentication, not of context, so authentication comes before the comparison of ids.
  for (std::size_t i = 4; i < envelope.size(); ++i) {
    Bytes tampered = envelope;
    tampered[i] ^= 0x80;
    EXPECT_EQ(failureOf<ProtocolValidationException>([&] { codec.open(tampered, context, seed); }),
              "recovery proof authentication failed")
        << i;
  }
}

TEST(RecoveryPasswordRuleTest, NewPasswordRule) {
  struct Case {
    std::string password;
    bool expected;
  };
  // One code point, four bytes in UTF-8.
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  // Length is counted in UTF-16 units, from 16 to 256. The last password has 17 bytes but 7 + 2 +
  // 6 = 15 units, so a rule that counted bytes would accept it. The long ones are a run of 'a'
  // with b to i written over the start, which gives 9 distinct characters and leaves length as the
  // deciding point.
  const std::vector<Case> cases = {
      {"abcdefgh1234567", false},       // 15
      {"abcdefgh12345678", true},       // 16, 16 distinct
      {"aaaaaaaabcdefghi", true},       // 9 distinct
      {"aabbccddeeffgggg", false},      // 7 distinct
      {std::string(16, ' '), false},    // blank
      {std::string(256, 'a').replace(0, 8, "bcdefghi"), true},
      {std::string(257, 'a').replace(0, 8, "bcdefghi"), false},
      {"abcdefg" + emoji + "1234567", true},  // 14 characters, 16 units
      {"abcdefg" + emoji + "123456", false},  // 15 units
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecoveryPasswordBackupCodec::validNewPassword(c.password), c.expected) << c.password;
  }
}

TEST_F(RecoveryTest, BackupRoundTripAndBindings) {
  RecoveryPasswordBackupCodec codec(crypto);
  const std::string password = "correct horse battery";
  const Bytes backup = codec.seal(context, seed, password);
  ASSERT_EQ(backup.size(), 93u);
  EXPECT_EQ(Bytes(backup.begin(), backup.begin() + 5), (Bytes{'Q', 'R', 'P', 2, 1}));
  EXPECT_EQ(codec.open(context, backup, password), seed);
  EXPECT_EQ(failureOf<DecryptionException>([&] { codec.open(context, backup, "wrong horse battery"); }),
            "AEAD authentication failed");
  // Unlike the proof codec, a backup does not report a context mismatch: a wrong account id, a
  // wrong recovery key id and a wrong password end in the same error.
  EXPECT_EQ(failureOf<DecryptionException>(
                [&] { codec.open(RecoveryIdentityContext(kOther, kRecoveryKey), backup, password); }),
            "AEAD authentication failed");
  EXPECT_EQ(failureOf<DecryptionException>(
                [&] { codec.open(RecoveryIdentityContext(kAccount, kOther), backup, password); }),
            "AEAD authentication failed");
  // Sealing the same input twice gives different bytes, so backups cannot be compared to find out
  // whether they hold the same seed.
  const Bytes again = codec.seal(context, seed, password);
  EXPECT_NE(again, backup);
  EXPECT_EQ(codec.open(context, again, password), seed);
  // A short password opens: the stricter rule is for new passwords only.
  EXPECT_EQ(failureOf<DecryptionException>([&] { codec.open(context, backup, "x"); }), "AEAD authentication failed");
}

TEST_F(RecoveryTest, BackupFailuresBeforeKeyDerivation) {
  RecoveryPasswordBackupCodec codec(crypto);
  // Sealing refuses bad arguments with IllegalArgumentError, while open() below answers with
  // ProtocolValidationException.
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { codec.seal(context, Bytes(31), "abcdefgh12345678"); }),
            "Failed requirement.");
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { codec.seal(context, seed, "abcdefgh1234"); }),
            "Recovery password does not meet the length requirements");
  // Right length and header with a zero body, enough to pass the format checks, so that in the
  // last three cases the password is what gets refused.
  Bytes valid(93, 0);
  valid[0] = 'Q';
  valid[1] = 'R';
  valid[2] = 'P';
  valid[3] = 2;
  valid[4] = 1;
  Bytes badFormat = valid;
  badFormat[4] = 2;
  Bytes badVersion = valid;
  badVersion[3] = 1;
  struct Case {
    Bytes backup;
    std::string password;
  };
  // Covers 92 and 94 bytes, a changed format or version byte, and passwords that are empty or
  // longer than 256. The message is the same for each. When opening, a single character is long
  // enough: "x" in the previous test got as far as decryption.
  const std::vector<Case> cases = {
      {Bytes(valid.begin(), valid.end() - 1), "password"}, {Bytes(94, 0), "password"}, {badFormat, "password"},
      {badVersion, "password"},  {valid, ""},          {valid, std::string(257, 'p')},
      {valid, std::string(300, 'p')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf<ProtocolValidationException>([&] { codec.open(context, c.backup, c.password); }),
              "Invalid recovery backup");
  }
}

}  // namespace
}  // namespace vorla::encryption::recovery_codecs_test
