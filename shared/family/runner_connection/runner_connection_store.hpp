#pragma once
// Which family runner this device is connected to, per account: the runner's verified identity
// and the endpoint it was reached at, kept as JSON text in the space-identity secure storage
// under "runner-connection." + account id. The conditional writes compare the raw stored text,
// never a re-encoding of it, so that a writer who read an older text loses instead of
// overwriting what another writer saved meanwhile.
//
// One lock, not reentrant, covers every storage operation for all accounts; the codecs and the
// endpoint rules take none.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/mutex.hpp"
#include "shared/family/runner_connection/runner_identity.hpp"
#include "shared/family/runner_connection/verified_runner_connection.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/lumar/service/network/json_codec.hpp"
#include "shared/runner/client/runner_client.hpp"

namespace vorla::family {

class RunnerConnectionStore {
 public:
  struct Connection {
    FamilyRunnerIdentity identity;
    std::string endpoint;

    bool operator==(const Connection&) const = default;
    // "Connection(identity=" + the identity's text + ", endpoint=" + endpoint + ")".
    std::string toText() const;
  };

  static constexpr std::string_view kKeyPrefix = "runner-connection.";

  RunnerConnectionStore(std::shared_ptr<lumar::ISecureStorage> storage, std::shared_ptr<lumar::JsonCodec> json,
                        std::shared_ptr<IFamilyRunnerConnection> connection);

  // Every operation below blocks, takes the lock and releases it on every way out. Those that
  // take an account id fail "Failed requirement." for one that is not canonical or is the nil
  // identifier, before any storage access.

  // Saves unconditionally, with every trailing "/" of the endpoint removed.
  void store(const std::string& accountId, const FamilyRunnerIdentity& identity, const std::string& endpoint);
  // The saved endpoint when the saved identity equals `identity`, the endpoint passes the
  // endpoint rules (else their failure) and equals the connection's endpoint; else none.
  std::optional<std::string> endpoint(const std::string& accountId, const FamilyRunnerIdentity& identity);
  // None at once for a null family; none when nothing is saved, the saved family differs or
  // the saved endpoint is not the connection's.
  std::optional<runner::RunnerConnectionIdentity> commandIdentity(const std::string& accountId,
                                                                  const std::optional<std::string>& familyId,
                                                                  const std::string& deviceKeyId);
  std::optional<std::int64_t> generation(const std::string& accountId);
  // The saved raw text; NullValueError "Required value was null." when nothing is saved.
  std::string requireSaved(const std::string& accountId);
  // IllegalStateError "Runner connection changed" unless the saved text equals `expected`.
  void checkUnchanged(const std::string& accountId, const std::string& expected);
  void remove(const std::string& accountId);

  // Raw-text operations on a key the caller built ("runner-connection." + a checked account id).
  std::optional<std::string> read(const std::string& key);
  bool replaceIf(const std::string& key, const std::string& expected, const std::string& replacement);
  void restoreIf(const std::string& key, const std::string& expected, const std::string& previous);
  bool storeIfEmpty(const std::string& key, const std::string& value);
  void deleteIf(const std::string& key, const std::string& expected);

  // No lock. The endpoint is kept as given.
  std::string encodeConnection(const FamilyRunnerIdentity& identity, const std::string& endpoint) const;
  // No lock. A connection saved at RETIRED_HOSTED reads as HOSTED; the stored text is never
  // rewritten. A missing key names "repo.family.RunnerConnectionStore.Connection".
  Connection decodeConnection(const std::string& text) const;

  static std::string keyOf(const std::string& accountId);

 private:
  template <class F>
  auto locked(F&& fn) -> decltype(fn()) {
    return lock_.withLock(std::forward<F>(fn));
  }
  std::optional<Connection> savedConnection(const std::string& key);

  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::shared_ptr<lumar::JsonCodec> json_;
  std::shared_ptr<IFamilyRunnerConnection> connection_;
  platform::Mutex lock_;
};

// The rules every saved runner endpoint obeys: at most 2,048 characters, a URL (else the URL
// parser's RunnerEndpointFormatError), an allowed runner endpoint (https with a host, or the
// enabled local test endpoint), no user name or password, path empty or "/", no query, no
// fragment. IllegalArgumentError "Failed requirement." for a broken rule.
void requireRunnerEndpoint(const std::string& endpoint);

}  // namespace vorla::family
