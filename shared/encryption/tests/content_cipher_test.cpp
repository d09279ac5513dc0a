/*
 * Tests ContentCipher from outside, with a real libsodium box and a fake vault whose key the tests
 * know. Values go through encrypt and come back through decrypt, opensTo or the legacy text forms,
 * while some tests take the packed bytes apart and open the box themselves. A packed value is a
 * version byte, a 24-byte nonce and a secret box under the vault key. The failure tests fix the
 * order of checks too: base64, then length, then version, and the vault is asked for its key after
 * those.
 */
#include "shared/encryption/content_cipher.hpp"

#include <gtest/gtest.h>

#include "platform/bytes/base64.hpp"
#include "platform/core/values.hpp"
#include "shared/encryption/errors.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/tests/fake_vault.hpp"
#include "shared/encryption/tests/test_support.hpp"

namespace vorla::encryption::content_cipher_test {
namespace {

using platform::Bytes;
using testing::failureOf;

// The crypto box and the vault are shared pointers, so a test can build a second cipher over the
// same box with another key, or read the vault's request counter afterwards.
class ContentCipherTest : public ::testing::Test {
 protected:
  std::shared_ptr<LibsodiumCryptoBox> crypto = std::make_shared<LibsodiumCryptoBox>();
  std::shared_ptr<testing::FakeVault> vault = std::make_shared<testing::FakeVault>(Bytes(32, 0x42));
  ContentCipher cipher{vault, crypto};
};

TEST_F(ContentCipherTest, PackedValueLayoutAndRoundTrip) {
  const Bytes empty = cipher.encrypt({});
  // 1 version byte + 24 nonce bytes + 16 bytes of authentication tag = 41, the smallest packed
  // value there can be.
  ASSERT_EQ(empty.size(), 41u);
  EXPECT_EQ(empty[0], 0x01);
  EXPECT_TRUE(cipher.decrypt(empty).empty());

  const Bytes packed = cipher.encryptString("hello");
  // The same 41 bytes of overhead plus the 5 bytes of "hello"; a secret box adds no padding.
  ASSERT_EQ(packed.size(), 46u);
  // The secret box under the vault key and the stored nonce.
  const Bytes nonce(packed.begin() + 1, packed.begin() + 25);
  EXPECT_EQ(crypto->secretboxOpen(Bytes(32, 0x42), nonce, Bytes(packed.begin() + 25, packed.end())),
            (Bytes{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(cipher.decryptString(packed), "hello");
  EXPECT_NE(cipher.encryptString("hello"), packed);  // fresh nonce
  EXPECT_EQ(cipher.decryptName(cipher.encryptName("n")), "n");
  EXPECT_EQ(cipher.decryptPayload(cipher.encryptPayload("p")), "p");
}

// Length before version, both before the key is fetched.
TEST_F(ContentCipherTest, UnpackFailures) {
  struct Case {
    Bytes packed;
    const char* message;
  };
  // 41 bytes pass the length check, so the failure of these three values can come from the version
  // byte alone.
  Bytes version2(41, 0);
  version2[0] = 0x02;
  // The version is reported as a signed byte: 0x80 is 128 - 256 = -128, and 0xFF below is 255 -
  // 256 = -1.
  Bytes version80(41, 0);
  version80[0] = 0x80;
  Bytes versionFF(41, 0);
  versionFF[0] = 0xFF;
  // The value {2, 0, 0, 0, 0} is both too short and of another version; its message about the
  // length shows which check runs first.
  const std::vector<Case> cases = {
      {Bytes(40, 1), "encrypted value too short (40 bytes)"},
      {Bytes(), "encrypted value too short (0 bytes)"},
      {Bytes{2, 0, 0, 0, 0}, "encrypted value too short (5 bytes)"},
      {version2, "unsupported content version 2"},
      {version80, "unsupported content version -128"},
      {versionFF, "unsupported content version -1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf<DecryptionException>([&] { cipher.decrypt(c.packed); }), c.message);
  }
  // A malformed value must be refused without the vault being asked, so the counter is still at
  // its initial 0 after six failures.
  EXPECT_EQ(vault->keyRequests.load(), 0);
}

TEST_F(ContentCipherTest, EveryChangedByteFailsToOpen) {
  const Bytes packed = cipher.encryptString("secret text");
  // Starts at 1 because byte 0 is the version, whose change is refused with another message.
  // Positions 1 to 24 alter the nonce and those from 25 on the box, and both end in the same
  // authentication failure.
  for (std::size_t i = 1; i < packed.size(); ++i) {
    Bytes tampered = packed;
    tampered[i] ^= 0x01;
    EXPECT_EQ(failureOf<DecryptionException>([&] { cipher.decrypt(tampered); }), "secretbox authentication failed")
        << i;
  }
  // An intact value under another vault key is refused just like a changed one.
  auto otherVault = std::make_shared<testing::FakeVault>(Bytes(32, 0x43));
  ContentCipher other(otherVault, crypto);
  EXPECT_THROW(other.decrypt(packed), DecryptionException);
}

// Exact bytes only (a prefix, a longer text or the lenient text of bad UTF-8 is another value);
// what does not open is no match.
TEST_F(ContentCipherTest, OpensToComparesTheExactPlaintext) {
  const Bytes packed = cipher.encryptString("hello");
  EXPECT_TRUE(cipher.opensTo(packed, platform::asBytes(std::string_view("hello"))));
  for (std::string_view other : {"hell", "hello!", "Hello", ""}) {
    EXPECT_FALSE(cipher.opensTo(packed, platform::asBytes(other))) << other;
  }
  // An empty plaintext is a real value that matches empty input, which the last check of this test
  // keeps apart from a value that can't be opened.
  EXPECT_TRUE(cipher.opensTo(cipher.encrypt({}), {}));
  // 0xFF can't occur in UTF-8 and decodes leniently to EF BF BD. Comparing decoded text would make
  // both sides equal here, so the comparison has to be on the raw bytes.
  const Bytes badUtf8 = cipher.encrypt(Bytes{'a', 0xFF});
  EXPECT_FALSE(cipher.opensTo(badUtf8, platform::asBytes(std::string_view("a\xEF\xBF\xBD"))));
  EXPECT_TRUE(cipher.opensTo(badUtf8, Bytes{'a', 0xFF}));
  Bytes tampered = packed;
  tampered.back() ^= 0x01;
  EXPECT_FALSE(cipher.opensTo(tampered, platform::asBytes(std::string_view("hello"))));
  // Too short to unpack: where decrypt throws, opensTo answers false, even though the expected
  // plaintext is empty.
  EXPECT_FALSE(cipher.opensTo(Bytes(3, 1), {}));
}

TEST_F(ContentCipherTest, MalformedUtf8DecodesLeniently) {
  const Bytes packed = cipher.encrypt(Bytes{'a', 0xFF, 'b'});
  // The literal is split before "b" because b is a hex digit and would otherwise be read as part
  // of the \xBD escape.
  EXPECT_EQ(cipher.decryptString(packed), "a\xEF\xBF\xBD" "b");
}

TEST_F(ContentCipherTest, LegacyForms) {
  // 41 + 7 bytes give 48, a multiple of 3, so this payload needs no base64 padding; the padded
  // case comes further down.
  const std::string payload = cipher.encryptLegacyPayload("payload");
  EXPECT_EQ(platform::fromBase64(payload).size(), 48u);
  EXPECT_EQ(cipher.decryptLegacyPayload(payload), "payload");

  // "a name" packs to 41 + 6 = 47 bytes, which base64 would normally pad with one '=', so the
  // search for '=' below does test that the name form drops it.
  const std::string name = cipher.encryptLegacyName("a name");
  ASSERT_EQ(name.rfind("enc:", 0), 0u);
  EXPECT_EQ(name.find('='), std::string::npos);
  EXPECT_EQ(cipher.decryptLegacyName(name), "a name");

  // The prefix is matched by case, so the same name behind "ENC:" is refused before its base64 is
  // looked at.
  EXPECT_EQ(failureOf<DecryptionException>([&] { cipher.decryptLegacyName("ENC:" + name.substr(4)); }),
            "encrypted name missing 'enc:' prefix");
  EXPECT_EQ(failureOf<DecryptionException>([&] { cipher.decryptLegacyName("abc"); }),
            "encrypted name missing 'enc:' prefix");

  // 47-byte packed values need padding in base64: the name form must not carry it, the
  // payload form must.
  const std::string paddedName = "enc:" + platform::toBase64Url(cipher.encryptString("123456"));
  ASSERT_NE(paddedName.find('='), std::string::npos);
  EXPECT_EQ(failureOf<DecryptionException>([&] { cipher.decryptLegacyName(paddedName); }),
            "invalid base64 in encrypted value");
  const std::string paddedPayload = cipher.encryptLegacyPayload("123456");
  ASSERT_EQ(paddedPayload.back(), '=');
  std::string unpadded = paddedPayload;
  while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
  // Written out instead of using failureOf because the cause is checked as well: the base64 error
  // must stay attached to the DecryptionException.
  try {
    cipher.decryptLegacyPayload(unpadded);
    FAIL();
  } catch (const DecryptionException& e) {
    EXPECT_STREQ(e.what(), "invalid base64 in encrypted value");
    EXPECT_TRUE(e.cause());
  }
  EXPECT_EQ(failureOf<DecryptionException>([&] { cipher.decryptLegacyPayload("AAAA*AAA"); }),
            "invalid base64 in encrypted value");
  // A well-formed text that is no packed value fails in unpacking, not as base64.
  EXPECT_EQ(failureOf<DecryptionException>([&] { cipher.decryptLegacyPayload("AAAA"); }),
            "encrypted value too short (3 bytes)");
}

TEST_F(ContentCipherTest, KeyedFingerprints) {
  const Bytes fp = cipher.keyedFingerprint("ab", Bytes{'c'});
  ASSERT_EQ(fp.size(), 32u);
  EXPECT_EQ(cipher.keyedFingerprint("ab", Bytes{'c'}), fp);
  // Both calls join to the bytes "abc". The length of the domain goes in front, 2 here and 1
  // there, so moving the boundary between domain and data changes the fingerprint.
  EXPECT_NE(cipher.keyedFingerprint("a", Bytes{'b', 'c'}), fp);
  const Bytes key(32, 0x42);
  // Spells out the hashed input: one length byte, the domain, then the data, keyed with the vault
  // key.
  EXPECT_EQ(fp, crypto->genericHash(Bytes{2, 'a', 'b', 'c'}, 32, &key));
  auto otherVault = std::make_shared<testing::FakeVault>(Bytes(32, 0x43));
  EXPECT_NE(ContentCipher(otherVault, crypto).keyedFingerprint("ab", Bytes{'c'}), fp);

  // The length has a single byte, so 255 is the longest domain that fits and 256 must be refused
  // instead of wrapping to 0.
  EXPECT_EQ(cipher.keyedFingerprint(std::string(255, 'd'), {}).size(), 32u);
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { cipher.keyedFingerprint(std::string(256, 'd'), {}); }),
            "Fingerprint domain is too long");
  // 128 characters of two UTF-8 bytes make 256 bytes: the limit counts bytes, not characters.
  std::string twoByteChars;
  for (int i = 0; i < 128; ++i) twoByteChars += "\xC3\xA9";
  EXPECT_THROW(cipher.keyedFingerprint(twoByteChars, {}), platform::IllegalArgumentError);
}

TEST(ProvisionResultTest, PrintsItsName) {
  EXPECT_EQ(platform::toText(ProvisionResult::AlreadyProvisioned), "AlreadyProvisioned");
}

}  // namespace
}  // namespace vorla::encryption::content_cipher_test
