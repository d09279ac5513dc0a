// The app's foreground and background transitions and the conversations side that follows
// them: read markers, response feedback, the conversation list and chat search; and the
// connector that joins a member's device to the family host.
#include "platform/async/operators.hpp"
#include "shared/account/lifecycle/app_lifecycle_repo.hpp"
#include "shared/account/profile/profile_repo.hpp"
#include "shared/account/status/account_refresh.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/chat/conversation/agent_conversations_repo.hpp"
#include "shared/chat/conversation/conversation_read_doc.hpp"
#include "shared/chat/conversation/conversation_read_repo.hpp"
#include "shared/chat/conversation/conversation_repo.hpp"
#include "shared/chat/conversation/conversation_service.hpp"
#include "shared/chat/feedback/response_feedback_repo.hpp"
#include "shared/chat/search/chat_search_index.hpp"
#include "shared/chat/search/chat_search_repo.hpp"
#include "shared/di/common/common_definitions.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/family/invitations/join_host_consent.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/note/note_repo.hpp"
#include "shared/runner/client/runner_command_journal.hpp"
#include "shared/services/settings_repo.hpp"
#include "shared/space/shared_space_watcher.hpp"
#include "shared/space/space_record_reader.hpp"
#include "shared/space/space_record_writer.hpp"

namespace vorla::di::common {

using platform::Container;
using IdSet = std::set<std::string>;

namespace {

// The chat repository's stream, looked up when a collector starts; none in a container that is
// closing (the collector's scope ends with it).
platform::Flow<IdSet> chatRepoIds(Container& c, platform::Flow<IdSet> (chat::IChatRepo::*ids)() const) {
  return platform::Flow<IdSet>([&c, ids](const platform::Flow<IdSet>::Emit& emit) {
    const auto repo = c.getOrNull<chat::IChatRepo>();
    if (repo) ((*repo).*ids)().collect(emit);
  });
}

// For a ready account, the conversations holding an undelivered command or a returned draft;
// otherwise one empty set. Each access state replaces the stream of the one before.
platform::Flow<IdSet> undeliveredConversations(Container& c) {
  return platform::flatMapLatest(accessStates(c).asFlow(), [&c](const account::AccountAccessStatePtr& state) {
    const auto* ready = state ? std::get_if<model::account_access::SpaceReady>(state.get()) : nullptr;
    // A container that is closing has no journal any more.
    const auto journals = ready ? c.getOrNull<runner::RunnerCommandJournal>() : nullptr;
    if (!journals) return platform::flowOf<IdSet>({IdSet{}});
    auto journal = journals->undelivered(ready->accountId);
    return platform::combine(std::move(journal), chatRepoIds(c, &chat::IChatRepo::returnedDraftConversationIds),
                             [](const IdSet& commands, const IdSet& drafts) {
                               IdSet both = commands;
                               both.insert(drafts.begin(), drafts.end());
                               return both;
                             });
  });
}

}  // namespace

void registerJoinedHostConnector(platform::Module& m) {
  // The joined host connector.
  m.single<family::JoinedHostConnector>(
      [](Container& c) {
        auto consent = c.get<family::JoinHostConsent>();
        auto host = c.get<family::IFamilyHostRepo>();
        return std::make_shared<family::JoinedHostConnector>(std::move(consent), std::move(host),
                                                             graphScope(c));
      },
      {}, true);
}

platform::Flow<bool> activeInForeground(const platform::StateStream<bool>& foreground, const AccessStates& access) {
  return platform::combine(foreground.asFlow(), access.asFlow(),
                           [](const bool& shown, const account::AccountAccessStatePtr& state) {
                             return shown && state && std::holds_alternative<model::account_access::SpaceReady>(*state);
                           });
}

void registerLifecycleAndConversations(platform::Module& m) {
  // The app lifecycle repo.
  m.single<account::AppLifecycleRepo>([](Container& c) {
    auto chatRepo = c.get<chat::IChatRepo>();
    auto errors = c.get<lumar::IErrorReportingService>();
    auto access = c.get<account::IAccountAccessRepo>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    auto profile = c.get<account::IProfileRepo>();
    auto refresh = c.get<account::AccountRefresh>();
    // The shared space watcher and the notes follow the app while it is in the foreground and
    // the account's spaces are ready; they are looked up when the lifecycle hands over its
    // foreground stream.
    auto followForeground = [&c, access](platform::StateStream<bool> foreground) {
      auto active = activeInForeground(foreground, access->state());
      c.get<space::SharedSpaceWatcher>()->follow(active);
      c.get<note::INoteRepo>()->follow(std::move(active));
    };
    auto onLeftForeground = [&c, chatRepo] {
      chatRepo->stopWatching();
      c.get<chat::ConversationReadRepo>()->onBackgrounded();
    };
    return std::make_shared<account::AppLifecycleRepo>(account::AppLifecycleRepo::Collaborators{
        .analytics = std::move(analytics),
        .refreshConversations = [refresh] { refresh->onForeground(); },
        .onRefreshFailure = [errors](std::exception_ptr failure) { errors->captureException(failure); },
        .scope = graphScope(c),
        .replyInFlight = [chatRepo] { return chatRepo->hasSendInFlight(); },
        .awaitReplies = [chatRepo] { chatRepo->awaitSends(); },
        .refreshAccount = [profile] { profile->refresh(); },
        .followForeground = followForeground,
        .onLeftForeground = onLeftForeground});
  });
  // The app lifecycle repo's interface, resolving the repository above.
  m.single<account::IAppLifecycleRepo>([](Container& c) -> std::shared_ptr<account::IAppLifecycleRepo> {
    return c.get<account::AppLifecycleRepo>();
  });
  // The conversation read repo: follows the refreshes before anything else sees it.
  m.single<chat::ConversationReadRepo>([](Container& c) {
    auto records = std::make_shared<chat::SpaceConversationReadRecords>(c.get<space::SpaceRecordReader>(),
                                                                        c.get<space::SpaceRecordWriter>());
    auto errors = c.get<lumar::IErrorReportingService>();
    auto repo = std::make_shared<chat::ConversationReadRepo>(
        std::move(records), accessStates(c), graphScope(c),
        [errors](std::exception_ptr failure) { errors->captureException(failure); }, wallNowMillis, 1500);
    repo->followRefreshes(*c.get<account::AccountRefresh>());
    return repo;
  });
  // The conversation read repo's interface, resolving the repository above.
  m.single<chat::IConversationReadRepo>([](Container& c) -> std::shared_ptr<chat::IConversationReadRepo> {
    return c.get<chat::ConversationReadRepo>();
  });
  // The response feedback repo.
  m.single<chat::IResponseFeedbackRepo>([](Container& c) {
    auto settings = c.get<services::ISettingsRepo>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    chat::ResponseFeedbackRepo::HostedChat hostedChat = [&c] { return c.getOrNull<chat::IChatRepo>(); };
    auto hostedTrace = [hostedChat](const std::string& conversationId,
                                    const std::string& messageId) -> std::optional<std::string> {
      auto repo = hostedChat();
      if (!repo) return std::nullopt;
      return repo->turnTrace(conversationId, messageId);
    };
    return std::make_shared<chat::ResponseFeedbackRepo>(std::move(settings), std::move(analytics), hostedChat,
                                                        hostedTrace);
  });
  // The conversation repo.
  m.single<chat::IConversationRepo>([](Container& c) {
    auto list = c.get<chat::IConversationListRepo>();
    auto origins = mapState(c, c.get<chat::IAgentConversationsRepo>()->origins(), [](const chat::AgentOrigins& o) {
      return std::map<std::string, std::string>(o.begin(), o.end());
    });
    auto read = c.get<chat::IConversationReadRepo>();
    auto readState = read->state().asFlow();
    auto online = c.get<inference::INetworkStatusRepo>()->isOnline();
    return std::make_shared<chat::ConversationRepo>(
        chat::ConversationRepo::Collaborators{.conversationList = std::move(list),
                                              .scope = graphScope(c),
                                              .agentOrigins = std::move(origins),
                                              .replying = chatRepoIds(c, &chat::IChatRepo::replyingConversationIds),
                                              .undelivered = undeliveredConversations(c),
                                              .readState = std::move(readState),
                                              .isOnline = std::move(online),
                                              .conversationRead = std::move(read)});
  });
  // The chat search repo.
  m.single<chat::IChatSearchRepo>([](Container& c) {
    auto index = c.get<chat::IChatSearchIndex>();
    auto conversations = c.get<chat::IConversationRepo>();
    return std::make_shared<chat::ChatSearchRepo>(std::move(index), std::move(conversations));
  });
}

}  // namespace vorla::di::common
