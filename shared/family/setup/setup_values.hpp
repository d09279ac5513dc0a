#pragma once
// Small helpers of the setup operations: the status and description readers and the guard that
// wipes a setup step's secrets on every way out.

#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "platform/json/json.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/pin_recovery_codec.hpp"

namespace vorla::family::setup_values {

// The member's text: absent when missing or JSON null, a string as it is, another primitive as
// its JSON text. An object or array member, or a value that is no object, is an
// IllegalArgumentError.
std::optional<std::string> memberText(const platform::OrderedJson& object, std::string_view key);
// The same, present: IllegalArgumentError "Required value was null." otherwise.
std::string requiredText(const platform::OrderedJson& object, std::string_view key);

// Wipes, through the crypto box, every buffer it keeps or holds and every PIN key pair it holds
// when it is destroyed. Held objects must outlive it.
class SecretWipe {
 public:
  explicit SecretWipe(encryption::ICryptoBox& crypto) : crypto_(crypto) {}
  ~SecretWipe();
  SecretWipe(const SecretWipe&) = delete;
  SecretWipe& operator=(const SecretWipe&) = delete;

  // Takes the buffer over; the reference stays valid while the guard lives.
  platform::Bytes& keep(platform::Bytes&& buffer) {
    kept_.push_back(std::move(buffer));
    buffers_.push_back(&kept_.back());
    return kept_.back();
  }
  void hold(platform::Bytes& buffer) { buffers_.push_back(&buffer); }
  void hold(encryption::PinKeys& keys) { keys_.push_back(&keys); }

 private:
  encryption::ICryptoBox& crypto_;
  std::list<platform::Bytes> kept_;
  std::vector<platform::Bytes*> buffers_;
  std::vector<encryption::PinKeys*> keys_;
};

}  // namespace vorla::family::setup_values
