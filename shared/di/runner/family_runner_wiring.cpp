// The runner status cache, the family runner repository and the account's agent list.
#include "shared/di/runner/runner_wiring.hpp"
#include "shared/lumar/service/network/json_codec.hpp"

namespace vorla::di::runner_wiring {

namespace {

// Tells the runner the agent list's head; the runner client is looked up at each report.
class AgentListHeadReporter final : public family::IAgentListHeadReporter {
 public:
  // Stores the address without owning the container, which therefore has to exist for as long as
  // reports can arrive. Construction itself does not touch the runner client.
  explicit AgentListHeadReporter(Container& c) : container_(&c) {}
  runner::RunnerAgentListStatus reportHead(const encryption::Head& head) override {
    // The explicit casts give the message signed 64-bit counters, as brace initialization rejects
    // an implicit narrowing conversion. A head with incarnation 2 and seq 7 is shown as 2, 7 and
    // the text form of its hash.
    runner::RunnerAgentListHead shown{static_cast<std::int64_t>(head.incarnation), static_cast<std::int64_t>(head.seq),
                                      head.hash.toText()};
    // The runner's answer about the head goes back to the caller unchanged.
    return container_->get<runner::RunnerClient>()->agentListHead(shown);
  }

 private:
  Container* container_;
};

// Hands a time zone to the runner client, looked up per call as in AgentListHeadReporter. Nothing
// is returned, so the caller gets no status to act on.
class AgentContextReporter final : public family::IAgentContextReporter {
 public:
  explicit AgentContextReporter(Container& c) : container_(&c) {}
  void reportTimeZone(const std::string& timeZone) override {
    container_->get<runner::RunnerClient>()->agentContext(timeZone);
  }

 private:
  Container* container_;
};

}  // namespace

std::shared_ptr<family::RunnerStatusCache> makeRunnerStatusCache(Container& c) {
  auto events = c.get<space::IAuthorityEvents>();
  platform::Scope scope = childScope(c);
  // Takes its age limit from the account status repository's constant instead of a number of its
  // own, so the two stay in step.
  return std::make_shared<family::RunnerStatusCache>(account::IAccountStatusRepo::MAX_AGE, monotonicClock(),
                                                     std::move(events), scope);
}

std::shared_ptr<family::FamilyRunnerRepo> makeFamilyRunnerRepo(Container& c) {
  auto backendClient = c.get<platform::BackendClient>();
  auto backend = c.get<family::IFamilyRunnerBackend>();
  auto devices = c.get<family::IFamilyDeviceAccess>();
  auto storage = spaceIdentityStorage(c);
  auto crypto = c.get<encryption::ICryptoBox>();
  auto json = c.get<lumar::JsonCodec>();
  auto connection = c.get<family::IFamilyRunnerConnection>();
  auto lists = c.get<family::RecipientListRepo>();
  auto statusCache = c.get<family::RunnerStatusCache>();
  family::FamilyRunnerRepo::Collaborators k;
  k.backend = std::move(backend);
  k.devices = std::move(devices);
  k.storage = std::move(storage);
  k.crypto = std::move(crypto);
  k.json = std::move(json);
  k.connection = std::move(connection);
  k.lists = std::move(lists);
  k.clock = monotonicClock();
  k.statusCache = std::move(statusCache);
  // The repository gets a function instead of a token: each call reads the current session and
  // answers nullopt when another account is signed in, so a token need not be kept past a change
  // of session.
  k.accessToken = accessTokenFor(std::move(backendClient));
  auto repo = std::make_shared<family::FamilyRunnerRepo>(std::move(k));
  // Drops the cached runner status, then deletes the saved runner connection.
  forgetOnDiscard(c, repo, bothDiscards(),
                  [](family::FamilyRunnerRepo& owner, const std::string& accountId) { owner.forget(accountId); });
  return repo;
}

std::shared_ptr<family::AgentListRepo> makeAgentListRepo(Container& c) {
  auto lists = c.get<family::RecipientListRepo>();
  auto devices = c.get<family::IFamilyDeviceAccess>();
  auto crypto = c.get<encryption::ICryptoBox>();
  // Both reporters receive the container and not a runner client, so this factory does not itself
  // look one up while it builds the repository.
  auto repo = std::make_shared<family::AgentListRepo>(std::move(lists), std::move(devices), std::move(crypto),
                                                      std::make_shared<AgentListHeadReporter>(c),
                                                      std::make_shared<AgentContextReporter>(c));
  repo->followRefreshes(*c.get<account::IAccountRefresh>());
  // The account id is passed on because forget works per account here, unlike the argument-free
  // drop() of the invitation inbox.
  forgetOnDiscard(c, repo, bothDiscards(),
                  [](family::AgentListRepo& owner, const std::string& accountId) { owner.forget(accountId); });
  return repo;
}

}  // namespace vorla::di::runner_wiring
