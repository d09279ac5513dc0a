#pragma once
// A runner client gateway wired to the loopback runner host and list origin: the settings of
// a test gateway that trusts only the stand-ins' origin and keys, the native call (request
// text to reply text) that stands in for the library's C functions, and a GoogleTest fixture.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "runner-client/internal/transport/transport.hpp"
#include "testing/runner/boxes.hpp"
#include "testing/runner/publisher.hpp"
#include "testing/runner/runner_test_host.hpp"

namespace vorla::localservices {

// Settings of a gateway bound to `host` and `list`: its runner origin is the host's, its list
// anchor and evidence authority are the given keys, nothing else is trusted.
inline runnerclient::GatewaySettings testGatewaySettings(const RunnerTestHost& host, const ListOrigin& list,
                                                         const SigningKey& anchor, const SigningKey& authority) {
  runnerclient::GatewaySettings s;
  s.runnerOrigin = host.origin();
  s.listOrigin = list.origin();
  s.listCaPem = list.caPem();
  s.listAnchor = anchor.publicBase64();
  s.evidenceAuthorityKey = authority.publicBase64();
  s.approvalLimit = std::chrono::seconds(5);
  s.hostLimit = std::chrono::seconds(10);
  s.relayLimit = std::chrono::seconds(10);
  s.streamLifetime = std::chrono::seconds(20);
  return s;
}

// Settings of a gateway that trusts what a services document (`LocalServices::servicesDocument`,
// the program's services.json) names: its runner and list origins, the list's CA, anchor and
// evidence authority.
inline runnerclient::GatewaySettings testGatewaySettings(const nlohmann::ordered_json& services) {
  runnerclient::GatewaySettings s;
  s.runnerOrigin = services.at("origins").at("runner").get<std::string>();
  s.listOrigin = services.at("origins").at("release_list").get<std::string>();
  s.listCaPem = services.at("list_ca_pem").get<std::string>();
  s.listAnchor = services.at("list_anchor").get<std::string>();
  s.evidenceAuthorityKey = services.at("evidence_authority_key").get<std::string>();
  s.approvalLimit = std::chrono::seconds(10);
  s.hostLimit = std::chrono::seconds(10);
  s.relayLimit = std::chrono::seconds(10);
  s.streamLifetime = std::chrono::seconds(20);
  return s;
}

inline std::string callText(runnerclient::Gateway& gateway, const std::string& request) {
  auto reply = gateway.call(runnerclient::asBytes(request));
  return std::string(reply.begin(), reply.end());
}

// Request text in, reply text out, over the gateway's own `call`: what the runner transport
// takes in place of the C functions in tests. The call keeps the gateway alive.
using NativeRunnerCall = std::function<std::string(const std::string&)>;
inline NativeRunnerCall nativeRunnerCall(std::shared_ptr<runnerclient::Gateway> gateway) {
  return [gateway = std::move(gateway)](const std::string& request) { return callText(*gateway, request); };
}

inline Bytes bodyOf(const nlohmann::json& reply) {
  Bytes out;
  if (reply.contains("body")) runnerclient::decodeBase64Strict(reply["body"].get<std::string>(), out);
  return out;
}

// A gateway wired to a loopback runner host and list origin, with a list approving the
// host's release already served.
class GatewayFixture : public ::testing::Test {
 protected:
  GatewayFixture() { list.serve(publisher(sampleDocument(1))); }

  Bytes publisher(const runnerclient::Document& doc) { return runnerclient::Scheme::v2().sign(doc, anchor.secretKey); }

  runnerclient::GatewaySettings settings() {
    runnerclient::GatewaySettings s = testGatewaySettings(host, list, anchor, authority);
    s.now = [this] { return std::chrono::system_clock::now() + std::chrono::seconds(clockAhead.load()); };
    return s;
  }

  runnerclient::Gateway& gateway() {
    if (!gateway_) gateway_ = std::make_unique<runnerclient::Gateway>(settings());
    return *gateway_;
  }

  nlohmann::json call(const std::string& operation, const Bytes& body = {}, std::optional<std::string> endpoint = {}) {
    return nlohmann::json::parse(
        callText(gateway(), requestJson(endpoint.value_or(host.origin()), operation, body)));
  }
  std::string callRaw(const std::string& operation, const Bytes& body = {}) {
    return callText(gateway(), requestJson(host.origin(), operation, body));
  }

  // The list origin publishes a list revoking the runner's release, and the gateway takes it
  // at once (without waiting for its next paced fetch).
  void revokeRelease(std::uint64_t version = 2) {
    const Bytes revoking = publisher(sampleDocument(version, {}, {kRunnerDigest}));
    list.serve(revoking);
    gateway().policy().accept(revoking);
  }

  // Moves the wall clock of the policy and the attestation client forward (seconds).
  std::atomic<long> clockAhead{0};
  SigningKey anchor = SigningKey::generate();
  SigningKey authority = SigningKey::generate();
  ListOrigin list;
  // No keep-alive: every request makes a new connection, so a rotated key shows at once.
  RunnerTestHost host{authority.secretKey, false};
  std::unique_ptr<runnerclient::Gateway> gateway_;
};

}  // namespace vorla::localservices
