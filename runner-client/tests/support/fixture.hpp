#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "runner-client/internal/transport/transport.hpp"
#include "runner-client/tests/support/boxes.hpp"
#include "runner-client/tests/support/publisher.hpp"
#include "runner-client/tests/support/test_host.hpp"

namespace vorla::runnerclient::testing {

inline std::string callText(Gateway& gateway, const std::string& request) {
  auto reply = gateway.call(asBytes(request));
  return std::string(reply.begin(), reply.end());
}

inline Bytes bodyOf(const nlohmann::json& reply) {
  Bytes out;
  if (reply.contains("body")) decodeBase64Strict(reply["body"].get<std::string>(), out);
  return out;
}

// A gateway wired to a loopback runner host and list origin, with a list approving the
// host's release already served.
class GatewayFixture : public ::testing::Test {
 protected:
  GatewayFixture() { list.serve(publisher(sampleDocument(1))); }

  Bytes publisher(const Document& doc) { return Scheme::v2().sign(doc, anchor.secretKey); }

  GatewaySettings settings() {
    GatewaySettings s;
    s.runnerOrigin = host.origin();
    s.listOrigin = list.origin();
    s.listCaPem = list.caPem();
    s.listAnchor = anchor.publicBase64();
    s.evidenceAuthorityKey = authority.publicBase64();
    s.approvalLimit = std::chrono::seconds(5);
    s.hostLimit = std::chrono::seconds(10);
    s.relayLimit = std::chrono::seconds(10);
    s.streamLifetime = std::chrono::seconds(20);
    s.now = [this] { return std::chrono::system_clock::now() + std::chrono::seconds(clockAhead.load()); };
    return s;
  }

  Gateway& gateway() {
    if (!gateway_) gateway_ = std::make_unique<Gateway>(settings());
    return *gateway_;
  }

  nlohmann::json call(const std::string& operation, const Bytes& body = {}, std::optional<std::string> endpoint = {}) {
    return nlohmann::json::parse(callText(gateway(), requestJson(endpoint.value_or(host.origin()), operation, body)));
  }
  std::string callRaw(const std::string& operation, const Bytes& body = {}) {
    return callText(gateway(), requestJson(host.origin(), operation, body));
  }

  // Moves the wall clock of the policy and the attestation client forward (seconds).
  std::atomic<long> clockAhead{0};
  SigningKey anchor = SigningKey::generate();
  SigningKey authority = SigningKey::generate();
  ListOrigin list;
  // No keep-alive: every request makes a new connection, so a rotated key shows at once.
  RunnerTestHost host{authority.secretKey, false};
  std::unique_ptr<Gateway> gateway_;
};

}  // namespace vorla::runnerclient::testing
