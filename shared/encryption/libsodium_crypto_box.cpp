/*
 * Wraps libsodium's primitives behind length checks and translates its return codes into
 * exceptions, or into a bool where a signature or public key is judged. Inputs reach the C
 * functions as raw pointers, so the length checks come before the call that reads them. Output
 * buffers are sized from the input plus or minus a fixed overhead, and openers zero the buffer
 * before reporting a failure. The only shared state is the process-wide initialisation record, and
 * libsodium requires initialize to have succeeded before the other operations are used.
 */
#include "shared/encryption/libsodium_crypto_box.hpp"

#include <sodium.h>

#include <cstddef>
#include <string>

#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"
#include "shared/encryption/errors.hpp"

namespace vorla::encryption {

namespace {

constexpr std::size_t kSecretboxKey = crypto_secretbox_KEYBYTES;      // 32
constexpr std::size_t kSecretboxNonce = crypto_secretbox_NONCEBYTES;  // 24
constexpr std::size_t kSecretboxTag = crypto_secretbox_MACBYTES;      // 16
constexpr std::size_t kAeadKey = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;     // 32
constexpr std::size_t kAeadNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;  // 24
constexpr std::size_t kAeadTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;       // 16
constexpr std::size_t kBoxKey = crypto_box_PUBLICKEYBYTES;  // 32
constexpr std::size_t kBoxSeed = crypto_box_SEEDBYTES;      // 32
constexpr std::size_t kBoxNonce = crypto_box_NONCEBYTES;    // 24
constexpr std::size_t kBoxTag = crypto_box_MACBYTES;        // 16
constexpr std::size_t kSealOverhead = crypto_box_SEALBYTES;  // 48
constexpr std::size_t kSignSeed = crypto_sign_SEEDBYTES;          // 32
constexpr std::size_t kSignPublicKey = crypto_sign_PUBLICKEYBYTES;  // 32
constexpr std::size_t kSignSecretKey = crypto_sign_SECRETKEYBYTES;  // 64
constexpr std::size_t kSignature = crypto_sign_BYTES;               // 64
constexpr std::size_t kGenericHashMax = crypto_generichash_BYTES_MAX;     // 64
constexpr std::size_t kGenericHashKeyMax = crypto_generichash_KEYBYTES_MAX;  // 64
constexpr std::size_t kPasswordSalt = crypto_pwhash_SALTBYTES;  // 16
// Argon2id can produce other output lengths, so this one is chosen here and not taken from a
// libsodium constant. Changing it would change every derived key.
constexpr std::size_t kPasswordKey = 32;
// Fixed by the stored formats; they match none of libsodium's named limits.
constexpr unsigned long long kPasswordOpsLimit = 3;
// Counted in bytes: 64 * 1024 * 1024 = 67,108,864, or 64 MiB of working memory for one derivation.
constexpr std::size_t kPasswordMemLimit = 67'108'864;

// A libsodium build with different sizes stops compilation here, before it could change the length
// of keys, nonces or outputs.
static_assert(kSecretboxKey == 32 && kSecretboxNonce == 24 && kSecretboxTag == 16);
static_assert(kAeadKey == 32 && kAeadNonce == 24 && kAeadTag == 16);
static_assert(kBoxKey == 32 && kBoxSeed == 32 && kBoxNonce == 24 && kBoxTag == 16 && kSealOverhead == 48);
static_assert(kSignSeed == 32 && kSignPublicKey == 32 && kSignSecretKey == 64 && kSignature == 64);
static_assert(kPasswordSalt == 16 && crypto_pwhash_ALG_ARGON2ID13 == 2);

const char* const kMacFailure = "MAC validation failed. Data is corrupted or tampered with.";
const char* const kTagFailure = "Tag (authentication data) validation failed. Data is corrupted or tampered with.";

// Being noreturn lets signVerifyDetached end with this call and still satisfy its bool return
// type.
[[noreturn]] void unexpectedCode(int code) {
  throw platform::IllegalStateError("Libsodium returned an unexpected return code " + std::to_string(code));
}

// 0 is success, -1 the library failure, anything else a broken contract.
void check(int code) {
  if (code == 0) return;
  if (code == -1) throw LibsodiumError();
  unexpectedCode(code);
}

// libsodium reads a fixed number of bytes from keys and nonces without being told their length, so
// a short buffer has to be refused before the call.
void require(bool condition) {
  if (!condition) throw platform::IllegalArgumentError();
}

// An opener's verdict: 0 is success, -1 the DecryptionException with the library's
// authentication failure as its cause.
void checkOpen(int code, const char* message, const char* libraryMessage) {
  if (code == 0) return;
  if (code == -1) {
    // The outer message names the operation that failed, while the nested exception keeps the
    // library's wording. It is built directly as a pointer, without a throw and catch.
    throw DecryptionException(message, std::make_exception_ptr(AuthenticationFailure(libraryMessage)));
  }
  unexpectedCode(code);
}

// Shared by recoveryPasswordKey and pinStretchKey. The result depends on the text prefix, the salt
// and the fixed limits, so changing either limit makes earlier keys impossible to derive again.
Bytes argon2id(const std::string& text, const Bytes& salt) {
  require(salt.size() == kPasswordSalt);
  // Only as many leading bytes as the text has UTF-16 units: existing backups and PIN
  // material were derived that way, so non-ASCII texts keep hashing a prefix.
  std::size_t length = platform::utf16Length(text);
  // In UTF-8, "pässword" has 9 bytes but 8 UTF-16 units, so the hash covers "pässwor" and leaves
  // out the last letter. The clamp keeps the read inside the text whatever count was returned.
  if (length > text.size()) length = text.size();
  Bytes out(kPasswordKey);
  const int code = crypto_pwhash(out.data(), out.size(), text.data(), length, salt.data(), kPasswordOpsLimit,
                                 kPasswordMemLimit, crypto_pwhash_ALG_ARGON2ID13);
  // libsodium reports -1 here mainly when it cannot obtain the working memory. It gets an error
  // type of its own, so callers can tell it from the LibsodiumError that check throws.
  if (code == -1) {
    sodium_memzero(out.data(), out.size());
    throw PasswordHashingError();
  }
  if (code != 0) {
    sodium_memzero(out.data(), out.size());
    unexpectedCode(code);
  }
  Bytes result(out);
  sodium_memzero(out.data(), out.size());
  return result;
}

// Copies a working buffer into a fresh result and zeroes the working buffer.
Bytes copyAndWipe(Bytes& working) {
  // The copy must come before the wipe, because the caller's working buffer holds only zeros
  // afterwards.
  Bytes result(working);
  sodium_memzero(working.data(), working.size());
  return result;
}

const unsigned char* ptr(const Bytes& b) { return b.data(); }

}  // namespace

namespace detail {

// The static is built on the first call, and C++ makes that construction happen once even when
// several threads arrive together.
SodiumInitState& processSodiumInitState() {
  static SodiumInitState state;
  return state;
}

// Double-checked locking: after the first success, callers return on the atomic load without
// touching the mutex. The acquire load pairs with the release store below, so a thread that sees
// true also sees libsodium's finished setup.
void initializeSodium(SodiumInitState& state, int (*sodiumInit)()) {
  if (state.initialized.load(std::memory_order_acquire)) return;
  state.mutex.withLock([&] {
    // A caller that waited for the mutex may find the work already done. Relaxed order is enough
    // here because the mutex itself orders the two threads.
    if (state.initialized.load(std::memory_order_relaxed)) return;
    const int code = sodiumInit();
    // 1: libsodium was initialised already by other code in the process.
    if (code != 1) check(code);
    // The flag is set last, so when check throws it stays false and the next call tries again.
    state.initialized.store(true, std::memory_order_release);
  });
}

}  // namespace detail

void LibsodiumCryptoBox::initialize() { detail::initializeSodium(detail::processSodiumInitState(), &sodium_init); }

// A count of 0 gives an empty buffer without calling libsodium.
Bytes LibsodiumCryptoBox::randomBytes(std::int32_t count) {
  if (count < 0) throw BareIllegalArgumentError();
  Bytes out(static_cast<std::size_t>(count));
  if (!out.empty()) randombytes_buf(out.data(), out.size());
  return out;
}

// The 16-byte tag comes first, followed by the encrypted bytes, so 100 bytes of plaintext give
// 116. The nonce is not part of the output: the caller has to keep it for opening and must not use
// it twice with the same key.
Bytes LibsodiumCryptoBox::secretboxSeal(const Bytes& key, const Bytes& nonce, const Bytes& plaintext) {
  require(key.size() == kSecretboxKey && nonce.size() == kSecretboxNonce);
  Bytes out(plaintext.size() + kSecretboxTag);
  // The result of sealing carries no failure worth reporting.
  (void)crypto_secretbox_easy(out.data(), ptr(plaintext), plaintext.size(), nonce.data(), key.data());
  return out;
}

Bytes LibsodiumCryptoBox::secretboxOpen(const Bytes& key, const Bytes& nonce, const Bytes& ciphertext) {
  return secretboxOpenView(key, nonce, ciphertext);
}

// A ciphertext under 16 bytes counts as a bad argument here, whereas aeadOpen, boxOpen and
// sealOpen report short input as a DecryptionException. Exactly 16 bytes is a tag alone and opens
// to an empty plaintext.
Bytes LibsodiumCryptoBox::secretboxOpenView(platform::ByteView key, platform::ByteView nonce,
                                            platform::ByteView ciphertext) {
  require(key.size() == kSecretboxKey && nonce.size() == kSecretboxNonce);
  if (ciphertext.size() < kSecretboxTag) throw BareIllegalArgumentError();
  // Opened straight into the buffer handed back: no other copy of the plaintext is made, so
  // none is left to wipe (a failed open leaves only zeros).
  Bytes plaintext(ciphertext.size() - kSecretboxTag);
  const int code =
      crypto_secretbox_open_easy(plaintext.data(), ciphertext.data(), ciphertext.size(), nonce.data(), key.data());
  // This has to run before checkOpen, which throws for any non-zero code and would skip the wipe.
  if (code != 0) sodium_memzero(plaintext.data(), plaintext.size());
  checkOpen(code, "secretbox authentication failed", kMacFailure);
  return plaintext;
}

// The associated data is authenticated but neither encrypted nor stored in the output, so aeadOpen
// needs the same bytes again. The tag follows the encrypted bytes, unlike in secretboxSeal.
Bytes LibsodiumCryptoBox::aeadSeal(const Bytes& key, const Bytes& nonce, const Bytes& plaintext,
                                   const Bytes& associatedData) {
  if (key.size() != kAeadKey || nonce.size() != kAeadNonce) {
    throw platform::IllegalArgumentError("invalid AEAD key or nonce length");
  }
  Bytes out(plaintext.size() + kAeadTag);
  unsigned long long written = 0;
  check(crypto_aead_xchacha20poly1305_ietf_encrypt(out.data(), &written, ptr(plaintext), plaintext.size(),
                                                   ptr(associatedData), associatedData.size(), nullptr,
                                                   nonce.data(), key.data()));
  return out;
}

Bytes LibsodiumCryptoBox::aeadOpen(const Bytes& key, const Bytes& nonce, const Bytes& ciphertext,
                                   const Bytes& associatedData) {
  if (key.size() != kAeadKey || nonce.size() != kAeadNonce) {
    throw platform::IllegalArgumentError("invalid AEAD key or nonce length");
  }
  // Without this test the subtraction below would wrap around for input under 16 bytes and request
  // an enormous buffer.
  if (ciphertext.size() < kAeadTag) throw DecryptionException("AEAD ciphertext too short");
  Bytes working(ciphertext.size() - kAeadTag);
  unsigned long long written = 0;
  const int code = crypto_aead_xchacha20poly1305_ietf_decrypt(working.data(), &written, nullptr, ciphertext.data(),
                                                              ciphertext.size(), ptr(associatedData),
                                                              associatedData.size(), nonce.data(), key.data());
  if (code != 0) sodium_memzero(working.data(), working.size());
  checkOpen(code, "AEAD authentication failed", kTagFailure);
  return copyAndWipe(working);
}

// Deterministic: the same seed gives the same pair, so keeping the seed is enough to recreate both
// keys.
CryptoKeyPair LibsodiumCryptoBox::seedKeypair(const Bytes& seed) {
  require(seed.size() == kBoxSeed);
  Bytes publicKey(kBoxKey);
  Bytes secretKey(crypto_box_SECRETKEYBYTES);
  const int code = crypto_box_seed_keypair(publicKey.data(), secretKey.data(), seed.data());
  if (code != 0) {
    sodium_memzero(secretKey.data(), secretKey.size());
    // The code is non-zero here, so check throws and the pair below is never built from a failed
    // call.
    check(code);
  }
  // The braces copy both keys into the pair, which is why the local secret key can be wiped before
  // the return.
  CryptoKeyPair pair{publicKey, secretKey};
  sodium_memzero(secretKey.data(), secretKey.size());
  return pair;
}

// The encryption key is derived from the recipient's public and the sender's secret key. libsodium
// returns -1 for a public key that yields no usable shared secret, and check turns that into
// LibsodiumError.
Bytes LibsodiumCryptoBox::boxSeal(const Bytes& plaintext, const Bytes& nonce, const Bytes& recipientPublicKey,
                                  const Bytes& senderSecretKey) {
  require(nonce.size() == kBoxNonce && recipientPublicKey.size() == kBoxKey && senderSecretKey.size() == kBoxKey);
  Bytes out(plaintext.size() + kBoxTag);
  check(crypto_box_easy(out.data(), ptr(plaintext), plaintext.size(), nonce.data(), recipientPublicKey.data(),
                        senderSecretKey.data()));
  return out;
}

// The key roles are mirrored from boxSeal: the sender's public key with the recipient's secret key
// gives the same shared key.
Bytes LibsodiumCryptoBox::boxOpen(const Bytes& ciphertext, const Bytes& nonce, const Bytes& senderPublicKey,
                                  const Bytes& recipientSecretKey) {
  require(nonce.size() == kBoxNonce && senderPublicKey.size() == kBoxKey && recipientSecretKey.size() == kBoxKey);
  if (ciphertext.size() < kBoxTag) throw DecryptionException("authenticated box too short");
  Bytes working(ciphertext.size() - kBoxTag);
  const int code = crypto_box_open_easy(working.data(), ciphertext.data(), ciphertext.size(), nonce.data(),
                                        senderPublicKey.data(), recipientSecretKey.data());
  if (code != 0) sodium_memzero(working.data(), working.size());
  checkOpen(code, "authenticated box failed", kMacFailure);
  return copyAndWipe(working);
}

// The 48 extra bytes are a one-time 32-byte public key and a 16-byte tag. Sealing the same message
// twice therefore gives different output, and nothing in it identifies the sender.
Bytes LibsodiumCryptoBox::seal(const Bytes& recipientPublicKey, const Bytes& message) {
  require(recipientPublicKey.size() == kBoxKey);
  Bytes out(message.size() + kSealOverhead);
  check(crypto_box_seal(out.data(), ptr(message), message.size(), recipientPublicKey.data()));
  return out;
}

// The ciphertext length is tested before the key lengths, so a short box is a DecryptionException
// even when the keys have the wrong size too. Opening needs the recipient's public key as well,
// because the nonce is derived from it.
Bytes LibsodiumCryptoBox::sealOpen(const Bytes& ciphertext, const Bytes& publicKey, const Bytes& secretKey) {
  if (ciphertext.size() < kSealOverhead) {
    throw DecryptionException("sealed box too short (" + std::to_string(ciphertext.size()) + " bytes)");
  }
  require(publicKey.size() == kBoxKey && secretKey.size() == kBoxKey);
  Bytes working(ciphertext.size() - kSealOverhead);
  const int code =
      crypto_box_seal_open(working.data(), ciphertext.data(), ciphertext.size(), publicKey.data(), secretKey.data());
  if (code != 0) sodium_memzero(working.data(), working.size());
  checkOpen(code, "sealed box open failed", kMacFailure);
  return copyAndWipe(working);
}

// A null key and an empty key both give the unkeyed hash. BLAKE2b mixes the output length into its
// state, so a 32-byte result is not the first half of the 64-byte one.
Bytes LibsodiumCryptoBox::genericHash(const Bytes& message, std::int32_t outputLength, const Bytes* key) {
  if (outputLength < 0) throw BareIllegalArgumentError();
  const std::size_t keyLength = key ? key->size() : 0;
  // libsodium refuses these itself; checking first keeps a wild length from being allocated.
  if (outputLength == 0 || static_cast<std::size_t>(outputLength) > kGenericHashMax ||
      keyLength > kGenericHashKeyMax) {
    throw LibsodiumError();
  }
  Bytes working(static_cast<std::size_t>(outputLength));
  const int code = crypto_generichash(working.data(), working.size(), ptr(message), message.size(),
                                      keyLength ? key->data() : nullptr, keyLength);
  if (code != 0) {
    sodium_memzero(working.data(), working.size());
    check(code);
  }
  return copyAndWipe(working);
}

Bytes LibsodiumCryptoBox::sha256(const Bytes& message) {
  Bytes working(crypto_hash_sha256_BYTES);
  const int code = crypto_hash_sha256(working.data(), ptr(message), message.size());
  if (code != 0) {
    sodium_memzero(working.data(), working.size());
    check(code);
  }
  return copyAndWipe(working);
}

// The 64-byte secret key is the 32-byte seed followed by the public key, so it needs the same care
// as the seed.
SigningKeyPair LibsodiumCryptoBox::signSeedKeypair(const Bytes& seed) {
  if (seed.size() != kSignSeed) throw platform::IllegalArgumentError("invalid Ed25519 seed length");
  Bytes publicKey(kSignPublicKey);
  Bytes secretKey(kSignSecretKey);
  const int code = crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), seed.data());
  if (code != 0) {
    sodium_memzero(secretKey.data(), secretKey.size());
    check(code);
  }
  SigningKeyPair pair{publicKey, secretKey};
  sodium_memzero(secretKey.data(), secretKey.size());
  return pair;
}

Bytes LibsodiumCryptoBox::signDetached(const Bytes& message, const Bytes& secretKey) {
  if (secretKey.size() != kSignSecretKey) throw platform::IllegalArgumentError("invalid Ed25519 secret key length");
  Bytes signature(kSignature);
  unsigned long long written = 0;
  check(crypto_sign_detached(signature.data(), &written, ptr(message), message.size(), secretKey.data()));
  return signature;
}

// Wrong lengths count as an invalid signature and not as a caller error, so false covers malformed
// and mismatched input alike. Only a code other than 0 or -1 throws.
bool LibsodiumCryptoBox::signVerifyDetached(const Bytes& signature, const Bytes& message, const Bytes& publicKey) {
  if (signature.size() != kSignature || publicKey.size() != kSignPublicKey) return false;
  const int code = crypto_sign_verify_detached(signature.data(), ptr(message), message.size(), publicKey.data());
  if (code == 0) return true;
  if (code == -1) return false;
  unexpectedCode(code);
}

// Accepts a key only if it is canonically encoded and libsodium can convert it, and answers false
// for everything else without throwing.
bool LibsodiumCryptoBox::isValidSigningKey(const Bytes& publicKey) {
  if (publicKey.size() != kSignPublicKey) return false;
  // A y coordinate at or above 2^255 - 19 is a non-canonical encoding.
  if ((publicKey[31] & 0x7F) == 0x7F && publicKey[0] >= 0xED) {
    bool allOnes = true;
    for (std::size_t i = 1; i <= 30; ++i) allOnes = allOnes && publicKey[i] == 0xFF;
    if (allOnes) return false;
  }
  unsigned char scratch[crypto_box_PUBLICKEYBYTES];
  // The converted key is thrown away; the call is made for its verdict. It fails for bytes that
  // are no curve point, for points of small order and for points outside the main subgroup.
  const int code = crypto_sign_ed25519_pk_to_curve25519(scratch, publicKey.data());
  return code == 0;
}

// Runs the same derivation as pinStretchKey, so equal text and salt would give equal keys; only
// the inputs keep the two uses apart.
Bytes LibsodiumCryptoBox::recoveryPasswordKey(const std::string& password, const Bytes& salt) {
  return argon2id(password, salt);
}

Bytes LibsodiumCryptoBox::pinStretchKey(const std::string& pin, const Bytes& salt) { return argon2id(pin, salt); }

// The buffer keeps its size and holds zeros afterwards. sodium_memzero is used because a compiler
// may drop an ordinary memset on memory that is not read again.
void LibsodiumCryptoBox::wipe(Bytes& buffer) {
  if (!buffer.empty()) sodium_memzero(buffer.data(), buffer.size());
}

}  // namespace vorla::encryption
