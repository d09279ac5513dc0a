// Which conversations agents started, the names the family gave its agents, and the runner
// commands behind agent-link requests.
#include "platform/settings/settings_store.hpp"
#include "shared/chat/conversation/conversation_origin.hpp"
#include "shared/chat/conversation/conversation_origin_store.hpp"
#include "shared/di/runner/runner_wiring.hpp"

namespace vorla::di::runner_wiring {

// Keeps the origins of conversations from two sources: records read from the space and a store
// over the local settings. Unusable records go to error reporting through onUnusable.
std::shared_ptr<chat::AgentConversationsRepo> makeAgentConversationsRepo(Container& c) {
  auto onUnusable = captureException(c.get<::lumar::IErrorReportingService>());
  auto records = std::make_shared<chat::SpaceConversationOriginRecords>(c.get<space::SpaceRecordReader>(), onUnusable);
  AccessStates access = accessStates(c);
  auto store = std::make_shared<chat::SettingsConversationOriginStore>(c.get<platform::SettingsStore>());
  auto repo = std::make_shared<chat::AgentConversationsRepo>(std::move(records), std::move(access), std::move(store));
  // Following starts once the repository is complete; it is driven by the list's conversations
  // flow, under a child scope made for it alone.
  repo->follow(c.get<chat::ConversationListRepo>()->conversations(), childScope(c));
  // The discarded account's id is passed on, so the origins of other accounts stay. The names
  // repository below clears everything instead.
  forgetOnDiscard(c, repo, bothDiscards(),
                  [](chat::AgentConversationsRepo& owner, const std::string& accountId) { owner.forget(accountId); });
  return repo;
}

std::shared_ptr<family::AgentNamesRepo> makeAgentNamesRepo(Container& c) {
  // The name records report nothing of their own: they take no failure reporter.
  auto list = c.get<chat::ConversationListRepo>();
  auto records =
      std::make_shared<family::SpaceAgentNameRecords>(c.get<space::SpaceRecordReader>(), c.get<space::SpaceRecordWriter>());
  auto crypto = c.get<encryption::ICryptoBox>();
  // Asked again at each use, so a change of account or family is seen without rebuilding the
  // repository. When it returns, the outer optional is filled: an account without a family shows
  // as an empty familyId inside the value.
  auto spaces = [list]() -> std::optional<family::AgentNameSpaces> {
    const space::ConversationHistoryAccess access = list->sessionAccess();
    return family::AgentNameSpaces{access.accountId, access.personalSpaceId, access.familyId};
  };
  auto repo = std::make_shared<family::AgentNamesRepo>(std::move(records), std::move(crypto), std::move(spaces));
  repo->follow(c.get<family::IAgentListRepo>()->links(), childScope(c));
  // Clears every account's names, whichever account is discarded.
  forgetOnDiscard(c, repo, bothDiscards(), [](family::AgentNamesRepo& owner, const std::string&) { owner.forget(); });
  return repo;
}

// Both commands look the runner client up when they run, so building this repository does not
// build the client. The container has to outlive the repository, which reaches it through a plain
// pointer.
std::shared_ptr<family::IAgentLinkRequestsRepo> makeAgentLinkRequestsRepo(Container& c) {
  auto lookup = [container = &c](const std::string& code) {
    return container->get<runner::RunnerClient>()->agentLinkLookup(code);
  };
  auto decline = [container = &c](const std::string& requestId) {
    container->get<runner::RunnerClient>()->agentLinkDecline(requestId);
  };
  return std::make_shared<family::AgentLinkRequestsRepo>(std::move(lookup), std::move(decline));
}

}  // namespace vorla::di::runner_wiring
