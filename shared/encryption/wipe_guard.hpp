#pragma once
// Zeroes a secret buffer through the crypto box when the scope ends, on success and on
// every failure path alike.

#include "shared/encryption/crypto_box.hpp"

namespace vorla::encryption {

class WipeGuard {
 public:
  WipeGuard(ICryptoBox& crypto, Bytes& buffer) noexcept : crypto_(crypto), buffer_(buffer) {}
  ~WipeGuard() {
    try {
      crypto_.wipe(buffer_);
    } catch (...) {
    }
  }
  WipeGuard(const WipeGuard&) = delete;
  WipeGuard& operator=(const WipeGuard&) = delete;

 private:
  ICryptoBox& crypto_;
  Bytes& buffer_;
};

}  // namespace vorla::encryption
