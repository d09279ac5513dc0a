/*
 * Keeps the agent mark in the chat state in step with the shown conversation. Two followers run
 * side by side from the same stream of shown pairs: one asks the repository for the conversation's
 * origin, the other combines the pair with the origins, names and hosts and writes the mark. They
 * never call each other; what the lookup learns comes back through the origins stream. A failure
 * on one value is logged and the follower goes on, while cancellation passes through and ends it.
 */
#include "shared/sharedviewmodel/chat/agent_origins.hpp"

#include <string_view>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "shared/lumar/log.hpp"
#include "shared/sharedviewmodel/agents/agent_icons.hpp"

namespace vorla::sharedviewmodel {

namespace {

constexpr std::string_view kAgentOriginsTag = "AgentOrigins";

using Maps = std::pair<family::AgentNameMap, family::AgentNameMap>;
using MarkResult = std::pair<std::optional<std::string>, std::optional<AgentConversation>>;

// `find` gives a pointer, null when the key is absent. The value is copied, so the result does not
// depend on the map staying alive.
std::optional<std::string> valueOf(const family::AgentNameMap& map, const std::string& key) {
  const auto* value = map.find(key);
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

// Call only from inside a catch block: it names the exception being handled, and elsewhere there
// is none.
void logSkipped(std::string_view what) {
  lumar::logWarning(kAgentOriginsTag,
                    std::string(what) + " skipped a value: " + platform::shortTypeName(std::current_exception()));
}

}  // namespace

AgentOrigins::AgentOrigins(std::shared_ptr<family::IAgentNamesRepo> agentNames, platform::Scope scope,
                           std::shared_ptr<lumar::IAnalyticsService> analytics,
                           platform::MutableStateStream<ChatUiState> state)
    : agentNames_(std::move(agentNames)),
      scope_(std::move(scope)),
      analytics_(std::move(analytics)),
      state_(std::move(state)) {}

std::optional<AgentConversation> AgentOrigins::markOf(const ShownPair& shown, const chat::AgentOrigins& origins,
                                                      const family::AgentNameMap& names,
                                                      const family::AgentNameMap& returnHosts) {
  const auto& [conversationId, isShared] = shown;
  if (!conversationId || isShared) return std::nullopt;
  const auto* linkId = origins.find(*conversationId);
  if (!linkId) return std::nullopt;
  // A missing name or host does not remove the mark. With origin c1 -> link9 and empty maps, the
  // chat still gets a mark for link9, with no name and the icon chosen for an unknown host.
  return AgentConversation{*linkId, valueOf(names, *linkId),
                           std::string(AgentIcons::forReturnHost(valueOf(returnHosts, *linkId)))};
}

// The launched work keeps a plain `this`, so this object must outlive what runs in the scope.
void AgentOrigins::followAgentOrigins(std::shared_ptr<chat::IAgentConversationsRepo> agentConversations) {
  followMark(agentConversations);
  followLookup(agentConversations);
}

platform::Flow<AgentOrigins::ShownPair> AgentOrigins::shownPairs() const {
  // The state changes for many reasons, among them the mark written by `followMark`. Without
  // `distinct`, each such change would send the same pair again and restart the lookup.
  return platform::distinct(platform::map(state_.asFlow(), [](const ChatUiState& s) {
    return ShownPair{s.rest().conversationId, s.rest().isSharedConversation};
  }));
}

void AgentOrigins::followMark(const std::shared_ptr<chat::IAgentConversationsRepo>& agentConversations) {
  // Without a names repository, a single pair of empty maps stands in. `combine` needs a value
  // from each side before it emits, so an empty flow here would mean no mark is ever written.
  auto maps = agentNames_ ? platform::combine(agentNames_->names().asFlow(), agentNames_->returnHosts().asFlow(),
                                              [](const family::AgentNameMap& names,
                                                 const family::AgentNameMap& hosts) { return Maps{names, hosts}; })
                          : platform::flowOf<Maps>({Maps{}});
  auto shown = platform::combine(shownPairs(), agentConversations->origins().asFlow(),
                                 [](const ShownPair& pair, const chat::AgentOrigins& origins) {
                                   return std::pair<ShownPair, chat::AgentOrigins>{pair, origins};
                                 });
  auto results = platform::distinct(platform::combine(
      std::move(shown), std::move(maps),
      [](const std::pair<ShownPair, chat::AgentOrigins>& shown, const Maps& maps) {
        // The conversation id travels with the mark so that `distinct` can tell two chats of the
        // same agent apart. Their marks may be equal, and without the id the second opening would
        // be dropped and not logged.
        return MarkResult{shown.first.first, markOf(shown.first, shown.second, maps.first, maps.second)};
      }));
  scope_.launch([this, results = std::move(results)] {
    std::optional<std::string> reportedConversationId;
    results.collect([&](const MarkResult& result) {
      try {
        const auto& [conversationId, mark] = result;
        state_.update([&](ChatUiState s) {
          s.editRest().agentConversation = mark;
          return s;
        });
        // Opening c1 logs once; a name arriving later changes the mark but not the id, so nothing
        // more is logged. Leaving for a chat without a mark clears the id, so opening c1 again is
        // a new opening.
        if (!mark) {
          reportedConversationId.reset();
        } else if (reportedConversationId != conversationId) {
          // Set before logging, so if `logEvent` throws, later updates of the same conversation do
          // not try again.
          reportedConversationId = conversationId;
          analytics_->logEvent(OPENED_EVENT);
        }
      } catch (...) {
        // Cancellation must leave the handler, or the follower would go on after its scope was
        // told to stop.
        platform::rethrowIfCancelled();
        logSkipped("Agent mark follower");
      }
    });
  });
}

void AgentOrigins::followLookup(const std::shared_ptr<chat::IAgentConversationsRepo>& agentConversations) {
  scope_.launch([this, agentConversations] {
    // A new pair cancels the lookup still running for the previous one, so quick switching between
    // chats does not leave old lookups to finish first.
    platform::collectLatest(shownPairs(), [&](const ShownPair& shown) {
      const auto& [conversationId, isShared] = shown;
      if (!conversationId || isShared) return;
      try {
        // The origin learned reaches the mark through the origins map.
        (void)agentConversations->originOf(*conversationId);
      } catch (...) {
        platform::rethrowIfCancelled();
        logSkipped("Agent origin lookup");
      }
    });
  });
}

}  // namespace vorla::sharedviewmodel
