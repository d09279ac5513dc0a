#pragma once
// The credentials of one runner connection, handed to the runner client for one block of work.

#include <cstdint>
#include <string>

#include "platform/bytes/bytes.hpp"

namespace vorla::runner {

// Compared by identity (hold it as std::shared_ptr<const RunnerClientSession>); prints
// "RunnerClientSession(REDACTED)". The session source owns the seed and the token.
struct RunnerClientSession {
  using IsSecret = void;

  std::string endpoint;
  std::string accountId;
  std::string familyId;
  std::string enrollmentId;
  std::int64_t generation = 0;
  platform::Bytes runnerPublicKey;
  std::string deviceKeyId;
  platform::Bytes deviceSeed;
  std::string accessToken;

  RunnerClientSession(std::string endpoint, std::string accountId, std::string familyId, std::string enrollmentId,
                      std::int64_t generation, platform::Bytes runnerPublicKey, std::string deviceKeyId,
                      platform::Bytes deviceSeed, std::string accessToken)
      : endpoint(std::move(endpoint)),
        accountId(std::move(accountId)),
        familyId(std::move(familyId)),
        enrollmentId(std::move(enrollmentId)),
        generation(generation),
        runnerPublicKey(std::move(runnerPublicKey)),
        deviceKeyId(std::move(deviceKeyId)),
        deviceSeed(std::move(deviceSeed)),
        accessToken(std::move(accessToken)) {}
  RunnerClientSession(const RunnerClientSession&) = delete;
  RunnerClientSession& operator=(const RunnerClientSession&) = delete;
};

}  // namespace vorla::runner
