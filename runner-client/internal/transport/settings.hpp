#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace vorla::runnerclient {

// Where the library goes and whom it trusts. The process-wide gateway always uses the
// built-in defaults; nothing from the environment or the C interface can change them. Tests
// build their own gateway with local values.
struct GatewaySettings {
  std::string runnerOrigin = "https://runner.vorla.app";
  std::string expectedRepository = "vorla-app/runner-host";
  std::string routerRepository = "vorla-inference/router";
  std::string listOrigin = "https://vorla.app";
  // Standard base64 of the Ed25519 key every approved-release list descends from.
  std::string listAnchor = "gNLP3z8CYSHWbKjIQPEy0f+QHLVBUJvGTJ9luLAEkC0=";
  // Standard base64 of the Ed25519 key that signs runner hosts' attestation evidence.
  std::string evidenceAuthorityKey = "OXJ6dMAzbMhMNKvqfnoIjJ+lpru9wGRTb4bxPgGk6uk=";
  // Extra trust anchor (PEM) for the list origin; empty uses the system's store.
  std::string listCaPem;

  std::chrono::milliseconds approvalLimit{10000};
  std::chrono::milliseconds hostLimit{60000};
  std::chrono::milliseconds relayLimit{60000};
  std::chrono::milliseconds streamLifetime{45000};
  std::chrono::milliseconds streamPoll{250};

  // The wall clock of the approval policy and the attestation client; the system clock when empty.
  std::function<std::chrono::system_clock::time_point()> now;
};

}  // namespace vorla::runnerclient
