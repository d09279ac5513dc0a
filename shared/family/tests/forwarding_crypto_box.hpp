/*
 * Relays the ICryptoBox interface to a shared inner box, with arguments, results and exceptions
 * unchanged. An override in a derived box sees only calls made on the wrapper: when the inner box
 * calls its own methods, they don't come back through here.
 */
#pragma once
// A crypto box for tests that forwards every call to another box; a test's box derives from it
// and overrides only the calls it watches or changes.

#include <memory>
#include <string>

#include "shared/encryption/crypto_box.hpp"

namespace vorla::family::testing {

// If ICryptoBox gains a pure virtual method, this class stays abstract until it forwards that one
// too.
class ForwardingCryptoBox : public encryption::ICryptoBox {
 public:
  using Bytes = platform::Bytes;

  // The pointer must not be null, since every method dereferences it without a check.
  explicit ForwardingCryptoBox(std::shared_ptr<encryption::ICryptoBox> inner) : inner_(std::move(inner)) {}

  void initialize() override { inner_->initialize(); }
  Bytes randomBytes(std::int32_t count) override { return inner_->randomBytes(count); }
  Bytes secretboxSeal(const Bytes& k, const Bytes& n, const Bytes& p) override { return inner_->secretboxSeal(k, n, p); }
  Bytes secretboxOpen(const Bytes& k, const Bytes& n, const Bytes& c) override { return inner_->secretboxOpen(k, n, c); }
  Bytes aeadSeal(const Bytes& k, const Bytes& n, const Bytes& p, const Bytes& a) override {
    return inner_->aeadSeal(k, n, p, a);
  }
  Bytes aeadOpen(const Bytes& k, const Bytes& n, const Bytes& c, const Bytes& a) override {
    return inner_->aeadOpen(k, n, c, a);
  }
  encryption::CryptoKeyPair seedKeypair(const Bytes& seed) override { return inner_->seedKeypair(seed); }
  // All four arguments have the same type, so a swapped pair would still compile; keep the order
  // of the interface.
  Bytes boxSeal(const Bytes& p, const Bytes& n, const Bytes& pk, const Bytes& sk) override {
    return inner_->boxSeal(p, n, pk, sk);
  }
  Bytes boxOpen(const Bytes& c, const Bytes& n, const Bytes& pk, const Bytes& sk) override {
    return inner_->boxOpen(c, n, pk, sk);
  }
  Bytes seal(const Bytes& pk, const Bytes& m) override { return inner_->seal(pk, m); }
  Bytes sealOpen(const Bytes& c, const Bytes& pk, const Bytes& sk) override { return inner_->sealOpen(c, pk, sk); }
  // The key is passed on explicitly, null included, so the inner box's own default argument never
  // applies.
  Bytes genericHash(const Bytes& m, std::int32_t n, const Bytes* k = nullptr) override {
    return inner_->genericHash(m, n, k);
  }
  Bytes sha256(const Bytes& m) override { return inner_->sha256(m); }
  encryption::SigningKeyPair signSeedKeypair(const Bytes& seed) override { return inner_->signSeedKeypair(seed); }
  Bytes signDetached(const Bytes& m, const Bytes& sk) override { return inner_->signDetached(m, sk); }
  bool signVerifyDetached(const Bytes& s, const Bytes& m, const Bytes& pk) override {
    return inner_->signVerifyDetached(s, m, pk);
  }
  bool isValidSigningKey(const Bytes& pk) override { return inner_->isValidSigningKey(pk); }
  Bytes recoveryPasswordKey(const std::string& p, const Bytes& s) override { return inner_->recoveryPasswordKey(p, s); }
  Bytes pinStretchKey(const std::string& p, const Bytes& s) override { return inner_->pinStretchKey(p, s); }
  // Passed by reference, so the inner box works on the caller's buffer and not on a copy.
  void wipe(Bytes& buffer) override { inner_->wipe(buffer); }

 private:
  // Private, so an override reaches the inner box through the base method, as in
  // ForwardingCryptoBox::seal(pk, m).
  std::shared_ptr<encryption::ICryptoBox> inner_;
};

}  // namespace vorla::family::testing
