#pragma once
// The gateway behind the C interface and the settings it may be given before its first use.

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runner-client/internal/transport/transport.hpp"

namespace vorla::runnerclient {

// Settings text that cannot be taken; what() names the field first ("list_anchor: ...").
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads gateway settings text: one JSON object with exactly the keys "runner_origin" and
// "list_origin" (https origins), "list_anchor" and "evidence_authority_key" (standard base64
// of 32-byte Ed25519 public keys) and "list_ca_pem" (one or more PEM certificates the list
// origin's chain is checked against). Everything else keeps its built-in value.
GatewaySettings readGatewaySettings(std::string_view text);

// One gateway, made on first use from the settings given before it (the built-in ones when
// none were). Settings are taken at most once and only while the gateway does not exist yet.
class GatewaySlot {
 public:
  // `takesSettings`: whether this build accepts settings at all (builds that talk to the
  // local services do).
  explicit GatewaySlot(bool takesSettings);
  ~GatewaySlot();
  GatewaySlot(const GatewaySlot&) = delete;
  GatewaySlot& operator=(const GatewaySlot&) = delete;

  Gateway& gateway();

  // The reply of the settings call: "{}" when taken, else {"error": "unavailable", "refused"
  // or "settings", "message": text}. The message never repeats the given values.
  std::string configure(std::string_view text);

 private:
  const bool takesSettings_;
  std::mutex mutex_;
  std::optional<GatewaySettings> settings_;
  std::atomic<Gateway*> gateway_{nullptr};
};

}  // namespace vorla::runnerclient
