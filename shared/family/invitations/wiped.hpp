#pragma once
// Zeroes a buffer through the crypto box when the scope is left (plainly when the box fails):
// how the invitation code keeps a secret's byte copy inside one operation.

#include "platform/bytes/bytes.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "shared/encryption/crypto_box.hpp"

namespace vorla::family {

class Wiped {
 public:
  Wiped(encryption::ICryptoBox& crypto, platform::Bytes& bytes) : crypto_(crypto), bytes_(bytes) {}
  ~Wiped() {
    try {
      crypto_.wipe(bytes_);
    } catch (...) {
      platform::wipe(bytes_);
    }
  }
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;

 private:
  encryption::ICryptoBox& crypto_;
  platform::Bytes& bytes_;
};

// Zeroes a text holding a secret when the scope is left.
class WipedText {
 public:
  explicit WipedText(std::string& text) : text_(text) {}
  ~WipedText() { platform::wipe(text_); }
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;

 private:
  std::string& text_;
};

}  // namespace vorla::family
