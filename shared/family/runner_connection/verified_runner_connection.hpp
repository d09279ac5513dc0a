#pragma once
// The account-independent connection to the family's runner: its endpoint, its identity for a
// family and generation, its host id, the activation handshake and the three commands that
// prove the runner's place on the signed lists. It never talks to the network itself: the
// verified runner transport carries identity, host and activation, and a one-off runner client
// bound to the caller's session carries the proof commands.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/encryption/crypto_box.hpp"
#include "shared/family/runner_connection/runner_identity.hpp"
#include "shared/runner/client/runner_client.hpp"
#include "shared/runner/list_heads.hpp"
#include "shared/runner/runner_client_session.hpp"
#include "shared/runner/verified_runner_transport.hpp"

namespace vorla::family {

class IFamilyRunnerConnection {
 public:
  virtual ~IFamilyRunnerConnection() = default;

  virtual const std::string& endpoint() const = 0;
  // Every operation blocks the calling task.
  virtual void activate(const std::string& challenge) = 0;
  virtual std::string hostId() = 0;
  virtual std::optional<FamilyRunnerIdentity> identity(const std::string& familyId, std::int64_t generation) = 0;
  virtual runner::RunnerPersonalRecipientProof personalRecipientProof(const runner::RunnerClientSession& session,
                                                                      std::int64_t incarnation) = 0;
  virtual runner::RunnerProof runnerProof(const runner::RunnerClientSession& session, std::int64_t incarnation,
                                          const std::string& genesisHash) = 0;
  virtual runner::RunnerTrust trust(const runner::RunnerClientSession& session,
                                    const std::vector<runner::RunnerListHead>& heads) = 0;
};

class VerifiedFamilyRunnerConnection final : public IFamilyRunnerConnection {
 public:
  // The runner service's built-in origin: the runner client library's default, byte for byte.
  static const std::string HOSTED;
  // The direct address of the runner's attested container, which older saved connections may
  // carry; the connection store reads it as HOSTED.
  static const std::string RETIRED_HOSTED;
  // The longest identity document read, in UTF-16 units.
  static constexpr std::size_t kMaxIdentityText = 2'048;

  // `endpoint` is HOSTED in the application; tests point it at a local runner host.
  VerifiedFamilyRunnerConnection(std::shared_ptr<runner::VerifiedRunnerTransport> transport,
                                 std::shared_ptr<encryption::ICryptoBox> crypto, std::string endpoint = HOSTED);

  const std::string& endpoint() const override { return endpoint_; }
  // Sends {"challenge": challenge} compactly; the reply must be exactly {"activated": true}
  // (IllegalStateError "Check failed." for other keys or false; IllegalArgumentError for a
  // reply that is no object or a value that is no primitive; the JSON layer's error for a
  // value that does not read as a Boolean).
  void activate(const std::string& challenge) override;
  std::string hostId() override;
  // None when the runner holds no identity for the family and generation. A text over 2,048
  // units fails "Failed requirement." before decoding; a missing or unknown key fails with the
  // JSON layer's error; another family or generation than asked fails "Check failed.".
  std::optional<FamilyRunnerIdentity> identity(const std::string& familyId, std::int64_t generation) override;
  // The proof commands refuse, with "Check failed." and nothing sent, a session made for
  // another endpoint than this connection's.
  runner::RunnerPersonalRecipientProof personalRecipientProof(const runner::RunnerClientSession& session,
                                                              std::int64_t incarnation) override;
  runner::RunnerProof runnerProof(const runner::RunnerClientSession& session, std::int64_t incarnation,
                                  const std::string& genesisHash) override;
  runner::RunnerTrust trust(const runner::RunnerClientSession& session,
                            const std::vector<runner::RunnerListHead>& heads) override;

 private:
  runner::RunnerClient clientFor(const runner::RunnerClientSession& session) const;

  std::shared_ptr<runner::VerifiedRunnerTransport> transport_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::string endpoint_;
};

}  // namespace vorla::family
