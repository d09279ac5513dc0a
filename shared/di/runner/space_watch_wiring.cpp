// The hub that fans out authority events to whoever follows them, and the space watcher that
// keeps the shown spaces fresh.
#include "shared/chat/conversation/conversation_read_repo.hpp"
#include "shared/di/runner/runner_wiring.hpp"

namespace vorla::di::runner_wiring {

std::shared_ptr<space::AuthorityEventHub> makeAuthorityEventHub(Container&) {
  // Up to 64 undelivered events per collector; the oldest goes first when it is full.
  return std::make_shared<space::AuthorityEventHub>(64);
}

space::SharedSpaceWatcher::OnAuthority authorityFanOut(std::function<void(const space::AuthorityEvent&)> list,
                                                       std::shared_ptr<space::AuthorityEventHub> hub) {
  return [list = std::move(list), hub = std::move(hub)](const space::AuthorityEvent& event) {
    list(event);
    hub->publish(event);
  };
}

space::SharedSpaceWatcher::OnCommit commitFanOut(Container& c) {
  // Nothing here waits: a slow consumer never holds the watcher back. Each repository decides
  // for itself whether the space concerns it.
  return [container = &c](const std::string& accountId, const std::string& spaceId) {
    container->get<note::NoteRepo>()->wake.trySend(true);
    container->get<note::SuggestedUpdateRepo>()->onCommit(accountId, spaceId);
    container->get<note::ActionProposalRepo>()->onCommit(accountId, spaceId);
    container->get<chat::ConversationReadRepo>()->onCommit(accountId, spaceId);
  };
}

std::shared_ptr<space::SharedSpaceWatcher> makeSharedSpaceWatcher(Container& c) {
  auto list = c.get<chat::ConversationListRepo>();
  auto reader = c.get<space::SpaceRecordReader>();
  auto chat = c.get<chat::IChatRepo>();
  auto recipientLists = c.get<family::RecipientListRepo>();
  auto hub = c.get<space::AuthorityEventHub>();

  auto target = [list] { return list->watchedSpaces(); };
  auto lister = [reader](const std::string& accountId, const std::string& spaceId) {
    return reader->conversationRevisions(accountId, spaceId);
  };
  auto conversationChanged = [chat](const std::string& conversationId, std::int64_t root) {
    chat->historyChanged(conversationId, root);
  };
  // The cached list views are dropped first, then the list catches up with what was listed.
  auto spaceRefresher = [recipientLists, list](const space::SharedSpaceWatcher::Listing& listed) {
    recipientLists->refreshShownViews();
    list->refreshIfBehind(listed);
  };
  platform::Scope scope = childScope(c);
  std::shared_ptr<const space::SpaceChangeFeed> feed =
      space::RealtimeSpaceChangeFeed::fromClient(c.get<platform::BackendClient>());
  auto authority = authorityFanOut([list](const space::AuthorityEvent& event) { list->authorityChanged(event); }, hub);
  auto commit = commitFanOut(c);
  return std::make_shared<space::SharedSpaceWatcher>(
      space::SharedSpaceWatcher::Collaborators{.target = std::move(target),
                                               .directory = std::move(lister),
                                               .onConversationChanged = std::move(conversationChanged),
                                               .onSpaceChanged = std::move(spaceRefresher),
                                               .scope = std::move(scope),
                                               .feed = std::move(feed),
                                               .onFailure = captureException(c.get<::lumar::IErrorReportingService>()),
                                               .onAuthority = std::move(authority),
                                               .onCommit = std::move(commit),
                                               .intervalMs = space::SharedSpaceWatcher::INTERVAL_MS,
                                               .maxBackoffMs = space::SharedSpaceWatcher::MAX_BACKOFF_MS});
}

}  // namespace vorla::di::runner_wiring
