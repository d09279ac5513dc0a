#pragma once
// The connectors repository over the real connectors client and the connectors function's
// stand-in on the local backend: accounts with real access tokens, a secure store in memory
// whose writes a test can watch or fail, and the repository's failure stream collected.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/http/http_client.hpp"
#include "shared/connectors/connectors_repo.hpp"
#include "shared/connectors/tests/connectors_test_support.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "testing/connectors/connectors_stand_in.hpp"

namespace vorla::connectors::testing_support {

// Keychain items in memory. `beforeStore` runs (outside the lock) before each write;
// `failAll` makes every operation fail as a locked keychain would.
class MemorySecureStorage final : public lumar::ISecureStorage {
 public:
  void clear() override {
    check();
    std::lock_guard lock(mutex_);
    items_.clear();
  }
  void deleteItem(const std::string& key) override {
    check();
    std::lock_guard lock(mutex_);
    items_.erase(key);
  }
  bool exists(const std::string& key) override {
    check();
    std::lock_guard lock(mutex_);
    return items_.contains(key);
  }
  // Only the string operations are backed by the map. The byte versions throw whatever failAll_
  // says.
  std::optional<platform::Bytes> retrieve(const std::string&) override { throw platform::UnsupportedOperationError(); }
  std::optional<std::string> retrieveString(const std::string& key) override {
    check();
    std::lock_guard lock(mutex_);
    auto it = items_.find(key);
    return it == items_.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  void store(const std::string&, const platform::Bytes&) override { throw platform::UnsupportedOperationError(); }
  void storeString(const std::string& key, const std::string& value) override {
    // Checked once, at the start: a write already waiting in its hook still lands if
    // setFailAll(true) comes meanwhile.
    check();
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard lock(mutex_);
      // The hook is copied under the lock and called without it, so it may use text(), put() or
      // writes() without deadlock, or block to keep a write pending. While it runs, text(key)
      // still gives the old value although writes() already counts this write; if it throws, the
      // count stays raised and the item unchanged.
      hook = beforeStore;
      ++writes_;
    }
    if (hook) hook(key);
    std::lock_guard lock(mutex_);
    items_[key] = value;
  }

  // text() and put() skip check(), so a test can inspect or seed items while failAll_ is on. put()
  // also runs no hook and does not raise writes().
  std::optional<std::string> text(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = items_.find(key);
    return it == items_.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  void put(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    items_[key] = value;
  }
  int writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  void setFailAll(bool fail) {
    std::lock_guard lock(mutex_);
    failAll_ = fail;
  }
  void setBeforeStore(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(mutex_);
    beforeStore = std::move(hook);
  }

 private:
  // Takes and releases the lock by itself. Callers run it before they lock, because std::mutex is
  // not recursive.
  void check() {
    std::lock_guard lock(mutex_);
    if (failAll_) throw lumar::SecureStorageException("keychain locked", -25308);
  }
  mutable std::mutex mutex_;
  std::map<std::string, std::string> items_;
  std::function<void(const std::string&)> beforeStore;
  bool failAll_ = false;
  int writes_ = 0;
};

struct LiveAccount {
  std::string id;
  std::string token;
};

class LiveRepoFixture {
 protected:
  using StandIn = localservices::ConnectorsStandIn;

  LiveRepoFixture() {
    http = std::make_shared<platform::HttpClient>(platform::HttpClientConfig{.requestTimeout = std::chrono::seconds(20)});
    // The service gets the client through a lambda that reads the http member, so it must not be
    // used after the fixture is gone. The host name passed last is the same one standIn gets in
    // its options; change both together.
    service = std::make_shared<ConnectorsService>([this] { return http; }, backend.url() + kConnectorsFunctionPath,
                                                  [] { return services::WebToolAppInfo{"2.1", "57", "Linux"}; },
                                                  "connect.vorla.test");
    standIn.setCatalogue(StandIn::sampleCatalogue());
    ada = account("ada@example.test");
    signIn(ada);
  }
  ~LiveRepoFixture() {
    // Held requests go on, so that the repository's tasks can end.
    backend.server().release();
    // The collector started by build() uses repo, failuresMutex and failures, so it has to end
    // before they go. Member order alone would not do: the three are declared after scope and
    // would be destroyed before it.
    scope.job()->cancelAndJoin();
    repo.reset();
    // The client's kept-alive connections close with it, so the server need not wait them out.
    service.reset();
    http.reset();
    backend.server().stop();
  }

  LiveAccount account(const std::string& email) {
    // A statement of its own, so that the session is issued before the id is looked up; the user
    // must exist by then.
    const auto token = backend.issueSession(email)["access_token"].get<std::string>();
    return {*backend.userId(email), token};
  }
  // The token and the held id are set first, so that whatever signIn() sets off finds both in
  // place. Calling it with another account switches users.
  void signIn(const LiveAccount& who) {
    auth->setToken(who.token);
    auth->held.set(who.id);
    auth->signIn(who.id);
  }

  // Makes the repository for the account signed in at that moment and returns once the failure
  // collector is listening, so a failure caused by the test's next step is not missed. Without
  // hints or kept the repository gets null for both.
  ConnectorsRepo& build(std::shared_ptr<ConnectorCapabilityCache> hints = nullptr,
                        std::shared_ptr<KeptConnectionsStore> kept = nullptr,
                        ConnectorsRepo::Freshness freshness = std::chrono::minutes(5)) {
    repo = std::make_unique<ConnectorsRepo>(ConnectorsRepo::Collaborators{.service = service,
                                                                          .auth = auth,
                                                                          .network = network,
                                                                          .scope = scope,
                                                                          .analytics = analytics,
                                                                          .capabilityFreshness = freshness,
                                                                          .timeSource = clock,
                                                                          .capabilityHints = std::move(hints),
                                                                          .keptConnections = std::move(kept)});
    scope.launch([this] {
      repo->actionFailures().collect([this](const ConnectorActionFailure& failure) {
        // Probes only prove that the collector is subscribed. Several may be sent, one per poll,
        // and none reaches failures, so tests must not use "probe" as a real connector id.
        if (failure.connectorId == "probe") {
          collecting.store(true);
          return;
        }
        std::lock_guard lock(failuresMutex);
        failures.push_back(failure);
      });
    });
    // The stream keeps no history: wait until the collector hears.
    eventually([this] {
      repo->emitFailure(ConnectorAction::CONNECT, "probe", ConnectorsError::UNAVAILABLE);
      return collecting.load();
    });
    return *repo;
  }

  ConnectorsState state() const { return repo->state().value(); }
  // Takes a new snapshot of the state on each poll; the result is false if the condition was not
  // met in time.
  bool awaitState(const std::function<bool(const ConnectorsState&)>& condition) {
    return eventually([&] { return condition(state()); });
  }
  // Returns a copy, since the collector may append while the test reads.
  std::vector<ConnectorActionFailure> failuresSoFar() {
    std::lock_guard lock(failuresMutex);
    return failures;
  }
  // The actions the stand-in was asked for, in order.
  std::vector<std::string> actions() const {
    std::vector<std::string> out;
    for (const auto& call : standIn.calls()) out.push_back(call.action);
    return out;
  }
  // With recorded calls "list", "connect", "list", count("list") is 2.
  int count(const std::string& action) const {
    int n = 0;
    for (const auto& call : standIn.calls()) n += call.action == action ? 1 : 0;
    return n;
  }
  void hold(const std::string& action) {
    // Rearmed before the script is set, so that a request which meets the hold script finds the
    // gate closed again after an earlier release().
    backend.server().rearm();
    standIn.script(action, StandIn::ActionScript{.hold = true});
  }
  // Lets the held request go on and answer normally.
  void release(const std::string& action) {
    // The script goes first, so that a later request for this action is not held. The server's
    // release names no action and is not limited to this one.
    standIn.clearScript(action);
    backend.server().release();
  }
  // Runs `fn` in the test's scope; the test joins it.
  std::shared_ptr<platform::Job> inBackground(std::function<void()> fn) { return scope.launch(std::move(fn)); }

  // Declared before standIn, which is built on it: members are initialised in declaration order.
  localservices::LocalBackend backend;
  StandIn standIn{backend, StandIn::Options{.connectHost = "connect.vorla.test", .pageSize = 20}};
  std::shared_ptr<platform::HttpClient> http;
  std::shared_ptr<ConnectorsService> service;
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<FakeAuthRepo> auth = std::make_shared<FakeAuthRepo>();
  std::shared_ptr<inference::NetworkStatusRepo> network = std::make_shared<inference::NetworkStatusRepo>(true, false);
  std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // build() does not pass this on; a test that wants it used makes its own hints or kept over it.
  std::shared_ptr<MemorySecureStorage> storage = std::make_shared<MemorySecureStorage>();
  LiveAccount ada;
  std::unique_ptr<ConnectorsRepo> repo;
  std::atomic<bool> collecting{false};
  std::mutex failuresMutex;
  std::vector<ConnectorActionFailure> failures;
};

}  // namespace vorla::connectors::testing_support
