#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "runner-client/main/vorla_runner_defaults.h"

namespace vorla::runnerclient {

// Where the library goes and whom it trusts. The process-wide gateway uses the built-in
// defaults, except in builds configured for the local services, where the origins, keys and
// list CA may be given once through the C interface before its first use. Nothing is read
// from the environment. Tests build their own gateway with local values.
struct GatewaySettings {
  std::string runnerOrigin = VORLA_RUNNER_DEFAULT_ORIGIN;
  std::string expectedRepository = VORLA_RUNNER_DEFAULT_HOST_REPOSITORY;
  std::string routerRepository = VORLA_RUNNER_DEFAULT_ROUTER_REPOSITORY;
  std::string listOrigin = VORLA_RUNNER_DEFAULT_LIST_ORIGIN;
  // Standard base64 of the Ed25519 key every approved-release list descends from.
  std::string listAnchor = "gNLP3z8CYSHWbKjIQPEy0f+QHLVBUJvGTJ9luLAEkC0=";
  // Standard base64 of the Ed25519 key that signs runner hosts' attestation evidence.
  std::string evidenceAuthorityKey = "OXJ6dMAzbMhMNKvqfnoIjJ+lpru9wGRTb4bxPgGk6uk=";
  // Extra trust anchor (PEM) for the list origin; empty uses the system's store.
  std::string listCaPem;

  std::chrono::milliseconds approvalLimit{10000};
  std::chrono::milliseconds hostLimit{60000};
  std::chrono::milliseconds relayLimit{60000};
  // Making a connection to the runner (TCP connect and TLS handshake), within an exchange's own
  // limit: a host that takes the connection and answers nothing is refused after it.
  std::chrono::milliseconds connectLimit{10000};
  // How long the runner may send nothing of an answer read whole ("host", the relays), on a new
  // connection or a kept one, within the exchange's own limit: a host that stopped answering is
  // refused after it. A progress stream's answer, which may pause between frames, has none.
  std::chrono::milliseconds silenceLimit{10000};
  // How long after the runner last answered an exchange its kept host document answers "host"
  // without asking it: a "host" after a quiet while goes to the host, so that a check tells
  // whether the host is reached now rather than what it said a while ago.
  std::chrono::milliseconds hostReuse{10000};
  std::chrono::milliseconds streamLifetime{45000};
  std::chrono::milliseconds streamPoll{250};

  // The wall clock of the approval policy and the attestation client; the system clock when empty.
  std::function<std::chrono::system_clock::time_point()> now;
};

}  // namespace vorla::runnerclient
