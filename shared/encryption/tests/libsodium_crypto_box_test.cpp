/*
 * Pins down the behaviour of LibsodiumCryptoBox: sizes, round trips, the exact type and text of
 * failures, and fixed results for hashes and key derivation. Stored values and callers depend on
 * these details, so a change that still round-trips can fail here. Most tests share a fixture that
 * initialises the box first. The last three call the initialisation step directly with replacement
 * init functions and a state of their own, which keeps them independent of the real library's
 * state.
 */
#include "shared/encryption/libsodium_crypto_box.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/core/values.hpp"
#include "shared/encryption/errors.hpp"
#include "shared/encryption/tests/test_support.hpp"

namespace vorla::encryption::libsodium_crypto_box_test {
namespace {

using platform::Bytes;
using platform::IllegalArgumentError;
using testing::failureOf;
using testing::filled;
using testing::hex;

class CryptoBoxTest : public ::testing::Test {
 protected:
  // Runs before each test, so the box is initialised before its first operation.
  void SetUp() override { box.initialize(); }
  LibsodiumCryptoBox box;
  // Fixed key and nonce make the sealed values repeatable. That suits a test; outside one, a nonce
  // must not be used twice with the same key.
  Bytes key = filled(32, 7);
  Bytes nonce = filled(24, 9);
};

TEST_F(CryptoBoxTest, EmptyPlaintextsSealToTheOverheadAndOpenToEmpty) {
  const Bytes empty;
  const Bytes secretbox = box.secretboxSeal(key, nonce, empty);
  // An empty message leaves just the 16-byte authentication tag, which still has to verify:
  // opening gives an empty result and not a failure.
  EXPECT_EQ(secretbox.size(), 16u);
  EXPECT_TRUE(box.secretboxOpen(key, nonce, secretbox).empty());

  const Bytes aead = box.aeadSeal(key, nonce, empty, empty);
  EXPECT_EQ(aead.size(), 16u);
  EXPECT_TRUE(box.aeadOpen(key, nonce, aead, empty).empty());

  const CryptoKeyPair alice = box.seedKeypair(filled(32, 1));
  const CryptoKeyPair bob = box.seedKeypair(filled(32, 2));
  // The sender seals with the receiver's public key and its own secret key; the receiver opens
  // with the opposite halves of the two pairs.
  const Bytes boxed = box.boxSeal(empty, nonce, bob.publicKey, alice.secretKey);
  EXPECT_EQ(boxed.size(), 16u);
  EXPECT_TRUE(box.boxOpen(boxed, nonce, alice.publicKey, bob.secretKey).empty());

  const Bytes sealed = box.seal(bob.publicKey, empty);
  // A sealed box carries the 32-byte public key of a one-time pair in front of the 16-byte tag, 48
  // bytes in all before any message.
  EXPECT_EQ(sealed.size(), 48u);
  EXPECT_TRUE(box.sealOpen(sealed, bob.publicKey, bob.secretKey).empty());
}

TEST_F(CryptoBoxTest, SealedValuesRoundTrip) {
  const Bytes message{'h', 'e', 'l', 'l', 'o'};
  const Bytes ad{'a', 'd'};
  EXPECT_EQ(box.secretboxOpen(key, nonce, box.secretboxSeal(key, nonce, message)), message);
  EXPECT_EQ(box.aeadOpen(key, nonce, box.aeadSeal(key, nonce, message, ad), ad), message);
  const CryptoKeyPair alice = box.seedKeypair(filled(32, 1));
  const CryptoKeyPair bob = box.seedKeypair(filled(32, 2));
  EXPECT_EQ(box.boxOpen(box.boxSeal(message, nonce, bob.publicKey, alice.secretKey), nonce, alice.publicKey,
                        bob.secretKey),
            message);
  EXPECT_EQ(box.sealOpen(box.seal(bob.publicKey, message), bob.publicKey, bob.secretKey), message);
}

// Each opener refuses every single-byte change of what it was given.
TEST_F(CryptoBoxTest, EveryFlippedByteIsRefused) {
  const Bytes message{1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes ad{'a', 'd'};
  const CryptoKeyPair alice = box.seedKeypair(filled(32, 1));
  const CryptoKeyPair bob = box.seedKeypair(filled(32, 2));
  // Pairs a sealed value with a call that opens it under the right keys, so that the changed byte
  // is the one thing wrong.
  struct Opener {
    const char* name;
    Bytes sealed;
    std::function<void(const Bytes&)> open;
  };
  const std::vector<Opener> openers = {
      {"secretbox", box.secretboxSeal(key, nonce, message), [&](const Bytes& c) { box.secretboxOpen(key, nonce, c); }},
      {"aead", box.aeadSeal(key, nonce, message, ad), [&](const Bytes& c) { box.aeadOpen(key, nonce, c, ad); }},
      {"box", box.boxSeal(message, nonce, bob.publicKey, alice.secretKey),
       [&](const Bytes& c) { box.boxOpen(c, nonce, alice.publicKey, bob.secretKey); }},
      {"sealed box", box.seal(bob.publicKey, message),
       [&](const Bytes& c) { box.sealOpen(c, bob.publicKey, bob.secretKey); }},
  };
  for (const Opener& opener : openers) {
    // Runs over the whole value, tag included, and for the sealed box also over the one-time
    // public key at its start.
    for (std::size_t i = 0; i < opener.sealed.size(); ++i) {
      Bytes tampered = opener.sealed;
      tampered[i] ^= 0x01;
      EXPECT_THROW(opener.open(tampered), DecryptionException) << opener.name << " byte " << i;
    }
  }
}

TEST_F(CryptoBoxTest, OpenerFailuresCarryTheirMessagesAndCauses) {
  const Bytes ad{'a', 'd'};
  Bytes aead = box.aeadSeal(key, nonce, Bytes{1, 2, 3}, ad);
  aead[0] ^= 1;
  // Written out because the cause is checked too: the outer message names the operation, the inner
  // one keeps the library's wording.
  try {
    box.aeadOpen(key, nonce, aead, ad);
    FAIL();
  } catch (const DecryptionException& e) {
    EXPECT_STREQ(e.what(), "AEAD authentication failed");
    EXPECT_EQ(platform::messageOf(e.cause()),
              "Tag (authentication data) validation failed. Data is corrupted or tampered with.");
  }
  Bytes secretbox = box.secretboxSeal(key, nonce, Bytes{1, 2, 3});
  secretbox.back() ^= 1;
  try {
    box.secretboxOpen(key, nonce, secretbox);
    FAIL();
  } catch (const DecryptionException& e) {
    EXPECT_STREQ(e.what(), "secretbox authentication failed");
    EXPECT_EQ(platform::messageOf(e.cause()), "MAC validation failed. Data is corrupted or tampered with.");
  }
  // The other associated data is an authentication failure too.
  const Bytes good = box.aeadSeal(key, nonce, Bytes{1}, ad);
  // The associated data is authenticated but not stored in the sealed value, so whoever opens it
  // must supply the same bytes again.
  EXPECT_EQ(failureOf<DecryptionException>([&] { box.aeadOpen(key, nonce, good, Bytes{'x'}); }),
            "AEAD authentication failed");
}

// The exact failure, type and check order of each operation.
TEST_F(CryptoBoxTest, ArgumentFailureTable) {
  const CryptoKeyPair pair = box.seedKeypair(filled(32, 3));
  const Bytes pk = pair.publicKey;
  const Bytes sk = pair.secretKey;

  // This ciphertext is too short as well, 5 bytes where the tag alone takes 16; the argument error
  // shows that key and nonce are checked first.
  EXPECT_EQ(failureOf<IllegalArgumentError>([&] { box.aeadOpen(filled(31, 0), nonce, Bytes(5), {}); }),
            "invalid AEAD key or nonce length");
  EXPECT_EQ(failureOf<IllegalArgumentError>([&] { box.aeadOpen(key, filled(23, 0), Bytes(50), {}); }),
            "invalid AEAD key or nonce length");
  EXPECT_EQ(failureOf<IllegalArgumentError>([&] { box.aeadSeal(key, filled(25, 0), Bytes(5), {}); }),
            "invalid AEAD key or nonce length");
  // 15 bytes can't hold a tag and are refused by length. With 16, an empty message would be
  // possible, so the next call gets as far as authentication.
  EXPECT_EQ(failureOf<DecryptionException>([&] { box.aeadOpen(key, nonce, Bytes(15), {}); }),
            "AEAD ciphertext too short");
  EXPECT_EQ(failureOf<DecryptionException>([&] { box.aeadOpen(key, nonce, Bytes(16), {}); }),
            "AEAD authentication failed");

  EXPECT_EQ(failureOf<IllegalArgumentError>([&] { box.boxOpen(Bytes(100), filled(23, 0), pk, sk); }),
            "Failed requirement.");
  // A short public key together with a short box: the wrong argument is reported before the
  // unusable value.
  EXPECT_EQ(failureOf<IllegalArgumentError>([&] { box.boxOpen(Bytes(3), nonce, filled(31, 0), sk); }),
            "Failed requirement.");
  EXPECT_EQ(failureOf<DecryptionException>([&] { box.boxOpen(Bytes(15), nonce, pk, sk); }),
            "authenticated box too short");
  EXPECT_EQ(failureOf<DecryptionException>([&] { box.boxOpen(Bytes(16), nonce, pk, sk); }),
            "authenticated box failed");
  EXPECT_EQ(failureOf<IllegalArgumentError>([&] { box.boxSeal(Bytes(1), nonce, pk, filled(33, 0)); }),
            "Failed requirement.");

  // One byte under the minimum of 32 + 16. With exactly 48 the value is tried and fails to open.
  EXPECT_EQ(failureOf<DecryptionException>([&] { box.sealOpen(Bytes(47), pk, sk); }),
            "sealed box too short (47 bytes)");
  EXPECT_EQ(failureOf<DecryptionException>([&] { box.sealOpen(Bytes(0), pk, sk); }), "sealed box too short (0 bytes)");
  EXPECT_EQ(failureOf<DecryptionException>([&] { box.sealOpen(Bytes(48), pk, sk); }), "sealed box open failed");

  // A short secret box is a wrong argument, not an unopenable value, and carries no message.
  EXPECT_EQ(failureOf<std::invalid_argument>([&] { box.secretboxOpen(key, nonce, Bytes(15)); }), std::nullopt);
  EXPECT_EQ(failureOf<DecryptionException>([&] { box.secretboxOpen(key, nonce, Bytes(16)); }),
            "secretbox authentication failed");

  // A negative count is a wrong argument, while 0 is a valid request for no bytes.
  EXPECT_EQ(failureOf<std::invalid_argument>([&] { box.randomBytes(-1); }), std::nullopt);
  EXPECT_TRUE(box.randomBytes(0).empty());
  EXPECT_EQ(box.randomBytes(33).size(), 33u);

  EXPECT_EQ(failureOf<IllegalArgumentError>([&] { box.signSeedKeypair(filled(31, 0)); }),
            "invalid Ed25519 seed length");
  EXPECT_EQ(failureOf<IllegalArgumentError>([&] { box.signDetached(Bytes{1}, filled(63, 0)); }),
            "invalid Ed25519 secret key length");

  // A negative length is stopped before the library is called. Lengths of 0, 65 and the largest
  // int go through and come back as the library's own failure, since it accepts 1 to 64.
  EXPECT_EQ(failureOf<std::invalid_argument>([&] { box.genericHash({}, -1); }), std::nullopt);
  EXPECT_EQ(failureOf<LibsodiumError>([&] { box.genericHash({}, 0); }), "Libsodium reported error! Returned value was -1");
  EXPECT_EQ(failureOf<LibsodiumError>([&] { box.genericHash({}, 65); }), "Libsodium reported error! Returned value was -1");
  EXPECT_EQ(failureOf<LibsodiumError>([&] { box.genericHash({}, 0x7FFFFFFF); }),
            "Libsodium reported error! Returned value was -1");
  // The hash takes a key of at most 64 bytes, so one byte more is refused.
  const Bytes longKey(65, 1);
  EXPECT_EQ(failureOf<LibsodiumError>([&] { box.genericHash({}, 32, &longKey); }),
            "Libsodium reported error! Returned value was -1");

  // The salt must have exactly 16 bytes; one function is tried with a byte too few, the other with
  // a byte too many.
  EXPECT_EQ(failureOf<IllegalArgumentError>([&] { box.pinStretchKey("123456", Bytes(15)); }), "Failed requirement.");
  EXPECT_EQ(failureOf<IllegalArgumentError>([&] { box.recoveryPasswordKey("123456", Bytes(17)); }),
            "Failed requirement.");
}

// Sizes the library leaves to the caller are checked here, so a wrong size cannot read past
// the argument.
TEST_F(CryptoBoxTest, UncheckedSizesOfTheLibraryAreRefused) {
  const CryptoKeyPair pair = box.seedKeypair(filled(32, 3));
  // The values to open are longer than the minimum, 40 bytes against 16 and 60 against 48, so the
  // failure can only come from the size of a key or nonce.
  const std::vector<std::function<void()>> calls = {
      [&] { box.secretboxSeal(filled(31, 0), nonce, Bytes{1}); },
      [&] { box.secretboxSeal(key, filled(23, 0), Bytes{1}); },
      [&] { box.secretboxOpen(filled(16, 0), nonce, Bytes(40)); },
      [&] { box.secretboxOpen(key, Bytes(), Bytes(40)); },
      [&] { box.seedKeypair(filled(31, 0)); },
      [&] { box.seedKeypair(Bytes()); },
      [&] { box.seal(filled(31, 0), Bytes{1}); },
      [&] { box.sealOpen(Bytes(60), filled(31, 0), pair.secretKey); },
      [&] { box.sealOpen(Bytes(60), pair.publicKey, Bytes(1)); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(failureOf<IllegalArgumentError>(calls[i]), "Failed requirement.") << i;
  }
}

// Verification answers false for a signature or key of the wrong length instead of throwing, so a
// caller can pass received bytes straight in. Signing with a key of the wrong length does throw.
TEST_F(CryptoBoxTest, SignaturesVerifyAndRefuseWrongShapesWithoutFailing) {
  const SigningKeyPair pair = box.signSeedKeypair(filled(32, 5));
  ASSERT_EQ(pair.publicKey.size(), 32u);
  ASSERT_EQ(pair.secretKey.size(), 64u);
  // libsodium's layout: the seed, then the public key.
  EXPECT_EQ(Bytes(pair.secretKey.begin(), pair.secretKey.begin() + 32), filled(32, 5));
  // The secret key contains the public one, so the pair must stay consistent: signing takes the
  // secret half alone.
  EXPECT_EQ(Bytes(pair.secretKey.begin() + 32, pair.secretKey.end()), pair.publicKey);
  const Bytes message{'m'};
  const Bytes signature = box.signDetached(message, pair.secretKey);
  EXPECT_TRUE(box.signVerifyDetached(signature, message, pair.publicKey));
  EXPECT_FALSE(box.signVerifyDetached(signature, Bytes{'n'}, pair.publicKey));
  EXPECT_FALSE(box.signVerifyDetached(Bytes(signature.begin(), signature.end() - 1), message, pair.publicKey));
  EXPECT_FALSE(box.signVerifyDetached(signature, message, Bytes(pair.publicKey.begin(), pair.publicKey.end() - 1)));
  for (std::size_t i = 0; i < signature.size(); ++i) {
    Bytes tampered = signature;
    tampered[i] ^= 0x01;
    EXPECT_FALSE(box.signVerifyDetached(tampered, message, pair.publicKey)) << i;
  }
}

TEST_F(CryptoBoxTest, SigningKeyValidity) {
  EXPECT_FALSE(box.isValidSigningKey(Bytes(31, 1)));
  EXPECT_FALSE(box.isValidSigningKey(Bytes(33, 1)));
  EXPECT_FALSE(box.isValidSigningKey(Bytes(32, 0)));  // small order
  // Keys are read low byte first, so ED, FF and so on up to 7F is 2^255 - 19, the field's own
  // modulus. A coordinate must be below it; the modulus itself is a second spelling of zero.
  Bytes nonCanonical(32, 0xFF);
  nonCanonical[0] = 0xED;
  nonCanonical[31] = 0x7F;
  EXPECT_FALSE(box.isValidSigningKey(nonCanonical));
  nonCanonical[31] = 0xFF;  // the sign bit does not make it canonical
  EXPECT_FALSE(box.isValidSigningKey(nonCanonical));
  // The counterpart to the refusals above: keys derived from real seeds must pass, or the check
  // would lock out proper devices.
  for (std::uint8_t seed = 0; seed < 20; ++seed) {
    EXPECT_TRUE(box.isValidSigningKey(box.signSeedKeypair(filled(32, seed)).publicKey)) << int(seed);
  }
}

// Round trips can't notice a changed parameter, because both sides change together. The fixed
// results do, and such a change would make earlier hashes and derived keys unreachable.
TEST_F(CryptoBoxTest, KnownAnswersPinTheParameters) {
  EXPECT_EQ(box.genericHash({}, 32), hex("0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8"));
  const Bytes emptyKey;
  // A pointer to an empty key means the same as no key at all.
  EXPECT_EQ(box.genericHash({}, 32, &emptyKey), box.genericHash({}, 32));
  EXPECT_EQ(box.genericHash({}, 64).size(), 64u);
  EXPECT_EQ(box.genericHash({}, 1).size(), 1u);
  EXPECT_EQ(box.sha256(Bytes{'a', 'b', 'c'}),
            hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  const Bytes argon = hex("0b96de1459ef98f53394a55e5589fe75d1a18b422cc5de1ce217d0b29ddd39a0");
  // Both functions must give the same key for the same text and salt, so their cost settings can't
  // be changed independently without failing here.
  EXPECT_EQ(box.pinStretchKey("123456", Bytes(16, 0)), argon);
  EXPECT_EQ(box.recoveryPasswordKey("123456", Bytes(16, 0)), argon);
  // X25519 from a seed: the secret key is the first half of SHA-512 of the seed.
  const CryptoKeyPair pair = box.seedKeypair(Bytes(32, 0));
  // Computed here with libsodium's own functions as a second route to the pair, independent of
  // seedKeypair.
  Bytes digest(64);
  crypto_hash_sha512(digest.data(), Bytes(32, 0).data(), 32);
  EXPECT_EQ(pair.secretKey, Bytes(digest.begin(), digest.begin() + 32));
  Bytes derived(32);
  ASSERT_EQ(crypto_scalarmult_base(derived.data(), pair.secretKey.data()), 0);
  EXPECT_EQ(pair.publicKey, derived);
}

// Only as many leading UTF-8 bytes as the text has UTF-16 units take part: "é" (2 bytes,
// 1 unit) hashes like its first byte alone.
TEST_F(CryptoBoxTest, PasswordKeysHashTheUtf16LengthOfTheUtf8Bytes) {
  const Bytes salt(16, 4);
  // "a\xC3\xA9" is 3 bytes but 2 UTF-16 units, so the first 2 bytes are hashed, which is the text
  // on the right. Hashing all 3 would look more natural but would derive different keys from the
  // same password.
  EXPECT_EQ(box.recoveryPasswordKey("a\xC3\xA9", salt), box.recoveryPasswordKey(std::string("a\xC3", 2), salt));
  // ASCII text has one unit per byte, so its last character still counts.
  EXPECT_NE(box.recoveryPasswordKey("ab", salt), box.recoveryPasswordKey("ac", salt));
}

TEST_F(CryptoBoxTest, WipeZeroesInPlace) {
  Bytes buffer{1, 2, 3};
  box.wipe(buffer);
  // The bytes become zero and the length stays 3; wiping doesn't clear the container.
  EXPECT_EQ(buffer, (Bytes{0, 0, 0}));
  Bytes empty;
  box.wipe(empty);
  EXPECT_TRUE(empty.empty());
}

// Both pairs contain a secret key, so their printed form is a fixed text that holds for any seed.
TEST_F(CryptoBoxTest, KeyPairsPrintNoKeyBytes) {
  EXPECT_EQ(platform::toText(box.signSeedKeypair(filled(32, 1))), "SigningKeyPair(REDACTED)");
  EXPECT_EQ(platform::toText(box.seedKeypair(filled(32, 1))), "CryptoKeyPair(REDACTED)");
}

// Shared by the tests below, so each one that counts sets it back to 0 first.
int initCalls = 0;
int countingInit() {
  ++initCalls;
  return 0;
}
// sodium_init returns 0 on success, 1 if the library was initialised before and -1 on failure;
// these replacements return each of the three.
int alreadyInitialised() { return 1; }
int failingInit() { return -1; }

TEST(CryptoBoxInitThreads, ConcurrentFirstCallsInitialiseOnce) {
  // A fresh state, since the process-wide one may already be initialised by earlier tests, and
  // then no call would be counted.
  detail::SodiumInitState state;
  initCalls = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { detail::initializeSodium(state, &countingInit); });
  // The counter is a plain int, so it is read after the threads have been joined.
  for (auto& t : threads) t.join();
  EXPECT_EQ(initCalls, 1);
  // A later call finds the state set and returns without running the init function again.
  detail::initializeSodium(state, &countingInit);
  EXPECT_EQ(initCalls, 1);
}

TEST(CryptoBoxInitTest, InitialisationByOtherCodeCountsAsSuccess) {
  detail::SodiumInitState state;
  detail::initializeSodium(state, &alreadyInitialised);
  EXPECT_TRUE(state.initialized.load());
}

TEST(CryptoBoxInitTest, FailureLeavesTheStateUninitialised) {
  detail::SodiumInitState state;
  EXPECT_THROW(detail::initializeSodium(state, &failingInit), LibsodiumError);
  EXPECT_FALSE(state.initialized.load());
  // A failed attempt must not count as done: the same state is tried again and this time the init
  // function runs.
  initCalls = 0;
  detail::initializeSodium(state, &countingInit);
  EXPECT_EQ(initCalls, 1);
}

}  // namespace
}  // namespace vorla::encryption::libsodium_crypto_box_test
