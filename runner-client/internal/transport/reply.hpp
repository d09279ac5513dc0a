#pragma once

#include <optional>
#include <span>
#include <string>

#include "runner-client/internal/approval/approval.hpp"
#include "runner-client/internal/support/secret.hpp"

namespace vorla::runnerclient {

// The gateway reply record. `body` holds the raw bytes; they are written as base64.
struct Reply {
  std::optional<SecretBytes> body;
  std::string error;
  std::string stage;
  std::string stream;
  bool waiting = false;
  bool done = false;
  std::optional<AppMinimum> minimum;
  // A reply encoded earlier (a queued stream result), passed on unchanged.
  std::optional<SecretBytes> encoded;
};

Reply errorReply(std::string word, std::string stage = {});
// Keys in the order body, error, stage, stream, waiting, done, minimum; empty ones left out.
SecretBytes encodeReply(const Reply& reply);
SecretBytes encodeReply(std::string_view error);

struct GatewayRequest {
  std::string endpoint;
  std::string operation;
  SecretBytes body;  // the base64 text, as sent
};

// Strict: one JSON object (or null), white space after it only, no keys but "endpoint",
// "operation" and "body", text or null values only.
std::optional<GatewayRequest> decodeRequest(std::span<const std::uint8_t> text);

}  // namespace vorla::runnerclient
