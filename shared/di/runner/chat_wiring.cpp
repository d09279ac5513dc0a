// The chat repository: conversations open side by side, each a session over a runner chat
// repository of the account signed in when it was opened, with the kept history for reading
// offline. Objects that themselves reach the chat repository (the space watcher) and those it
// needs only now and then are looked up when a hook runs, never while it is built.
#include <variant>

#include "platform/core/errors.hpp"
#include "shared/account/lifecycle/app_lifecycle_repo.hpp"
#include "shared/agent/composer_capabilities.hpp"
#include "shared/chat/runner/kept_history.hpp"
#include "shared/chat/runner/runner_chat_execution.hpp"
#include "shared/chat/runner/runner_chat_repo.hpp"
#include "shared/chat/sessions/chat_session.hpp"
#include "shared/chat/sessions/concurrent_chat_repo.hpp"
#include "shared/desktop/extraction/document_text_extractor.hpp"
#include "shared/di/graph_scopes.hpp"
#include "shared/di/runner/runner_wiring.hpp"
#include "shared/di/runner_module.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/runner/client/runner_attachment_preparer.hpp"
#include "shared/space/derived_ids.hpp"

namespace vorla::di::runner_wiring {

namespace {

using model::account_access::SpaceReady;

constexpr const char* kConversationRefreshFailed = "Could not refresh this conversation. Please try again.";
// At most this many idle sessions stay open.
constexpr std::int32_t kIdleSessions = 4;

// What every session shares; the per-session objects are taken when a session opens.
struct ChatGraph {
  // Not owned. Copies of this struct live on in the session factory, so the container has to
  // outlive the chat repository.
  Container* container;
  AccessStates access;
  std::shared_ptr<platform::BackendClient> backend;
  std::shared_ptr<chat::ConversationListRepo> list;
  std::shared_ptr<family::FamilyRunnerRepo> runnerRepo;
  std::shared_ptr<family::IFamilyRepo> familyRepo;
  std::shared_ptr<inference::INetworkStatusRepo> network;
  std::shared_ptr<GraphScopes> graph;
  chat::RunnerChatRows::KnownCapability knownCapability;
};

// Opens one session for the account that is ready at this moment. The access value is read once
// and everything below is bound to it: ids are copied out of it, and list updates carry it as
// their owner. A session is not moved to another account; when the access changes, isCurrent turns
// false and a new session has to be opened.
std::shared_ptr<chat::ChatSession> openSession(const ChatGraph& g) {
  Container& c = *g.container;
  const account::AccountAccessStatePtr owner = spaceReadyRead(g.access);
  // std::get throws for any other alternative, so this relies on spaceReadyRead returning a ready
  // state. The copy lets the hooks below keep the ids by value.
  const SpaceReady ready = std::get<SpaceReady>(*owner);
  // A second, separate read: the account may change between it and the one above, which is why
  // currency is checked before anything is built.
  const space::ConversationHistoryAccess historyAccess = g.list->sessionAccess();
  // The very access value the session was opened for, and the same signed-in user.
  auto isCurrent = [access = g.access, owner, backend = g.backend, accountId = ready.accountId] {
    // Compares the handles, not the contents. A state published anew counts as a change even when
    // it names the same account.
    if (access.value() != owner) return false;
    const auto session = backend->currentSessionOrNull();
    // A missing session or a session without a user counts as not current.
    return session && session->user && session->user->id == accountId;
  };
  // Covers the gap between the reads above. If account A was read first and B's state has replaced
  // it by now, the handles differ and the open ends as a cancellation instead of building a
  // session with mixed owners. It comes before the scope is taken, so a refused open uses none.
  if (!isCurrent()) throw platform::CancellationError("Conversation owner changed");
  // One scope for both the chat repository and the session around it, so the two share a lifetime.
  platform::Scope scope = g.graph->next();

  // The saved identity is looked up at each call, but for the account, family and device key fixed
  // when the session opened.
  auto commandIdentity = [runnerRepo = g.runnerRepo, ready, familyId = historyAccess.familyId] {
    return runnerRepo->savedCommandIdentity(ready.accountId, familyId, ready.deviceKeyId);
  };
  // The adopter is resolved when a replacement has to be adopted, not while the session is being
  // opened.
  auto adopt = [container = g.container](family::RunnerAdoptionTrigger trigger) {
    return container->get<family::RunnerReplacementAdopter>()->adopt(trigger);
  };
  // isCurrent is copied here, not moved, because the chat repository below needs the same check.
  auto execution = std::make_shared<chat::RunnerChatExecution>(
      chat::RunnerChatExecution::Collaborators{.client = c.get<runner::RunnerClient>(),
                                               .journal = c.get<runner::RunnerCommandJournal>(),
                                               .access = historyAccess,
                                               .deviceKeyId = ready.deviceKeyId,
                                               .connectionIdentity = std::move(commandIdentity),
                                               .adopt = std::move(adopt),
                                               .isCurrent = isCurrent});

  chat::RunnerChatRepo::Collaborators k;
  k.history = c.get<space::IConversationHistory>();
  k.execution = std::move(execution);
  k.access = historyAccess;
  k.isCurrent = isCurrent;
  k.cryptoBox = c.get<encryption::ICryptoBox>();
  k.scope = scope;
  k.knownName = [familyRepo = g.familyRepo](const std::string& accountId) { return familyRepo->knownName(accountId); };
  // Offline, a failed refresh is expected and stays silent; the network state is read at the
  // moment of failure.
  k.onRefreshFailed = [network = g.network] {
    if (network->isOnline().value()) model::ToastManager::shared().showToast(kConversationRefreshFailed, "alert_circle");
  };
  // A shown page reports its last activity time and leaves revision and turn empty. onActivity
  // below does the reverse: it reports revision and turn and leaves the time empty. Both pass the
  // owner, so the list can tell which account the news belongs to.
  k.onPageShown = [list = g.list, owner](const runner::RunnerSnapshot& page) {
    list->conversationUpdated(owner, page.conversationId, page.lastActivityAtMs, std::nullopt, std::nullopt);
  };
  k.errorReporting = c.get<::lumar::IErrorReportingService>();
  k.onTitleSaved = [list = g.list, owner](const std::string& conversationId, const std::string& title) {
    list->titleSaved(owner, conversationId, title);
  };
  // A failed send is logged with its cause.
  k.timingSink = chat::RunnerChatTiming::warningSink();
  k.attachmentPreparer = std::make_shared<runner::RunnerAttachmentPreparer>(c.get<desktop::IDocumentTextExtractor>());
  k.deviceTools = c.get<runner::RunnerDeviceTools>();
  // Without a family the answer is false and the runner repository is not asked.
  k.personalAccessRevoked = [runnerRepo = g.runnerRepo, accountId = ready.accountId,
                             familyId = historyAccess.familyId] {
    return familyId ? runnerRepo->personalAccessRevoked(accountId, *familyId) : false;
  };
  // Adds the account the session was opened for to the write, and wraps it in the general
  // own-write type that the shared reporter takes.
  k.noteOwnWrite = [report = ownWrites(c), accountId = ready.accountId](const space::OwnRootWrite& write) {
    report(accountId, space::OwnWrite{write});
  };
  k.onActivity = [list = g.list, owner](const std::string& conversationId, std::int64_t revision,
                                        const std::optional<runner::RunnerTurnView>& latestTurn) {
    // Stays empty when the conversation has no latest turn; otherwise just the author and status
    // are carried over to the list.
    std::optional<chat::ConversationListRepo::Turn> turn;
    if (latestTurn) turn = chat::ConversationListRepo::Turn{latestTurn->authorId, latestTurn->status};
    list->conversationUpdated(owner, conversationId, std::nullopt, revision, std::move(turn));
  };
  k.isForeground = [container = g.container] {
    return container->get<account::IAppLifecycleRepo>()->foreground().value();
  };
  k.knownCapability = g.knownCapability;
  auto chatRepo = std::make_shared<chat::RunnerChatRepo>(std::move(k));
  return std::make_shared<chat::ChatSession>(std::move(chatRepo), owner, scope, [] {});
}

}  // namespace

// Resolves what all sessions share once, then gives the concurrent repository a factory that opens
// sessions on demand. Reading while no session can be opened goes through KeptHistory, which works
// from the conversation cache and the kept owner.
std::shared_ptr<chat::IChatRepo> makeChatRepo(Container& c) {
  AccessStates access = accessStates(c);
  auto backend = c.get<platform::BackendClient>();
  auto list = c.get<chat::ConversationListRepo>();
  auto runnerRepo = c.get<family::FamilyRunnerRepo>();
  auto crypto = c.get<encryption::ICryptoBox>();
  auto familyRepo = c.get<family::IFamilyRepo>();
  auto network = c.get<inference::INetworkStatusRepo>();
  auto graph = c.get<GraphScopes>();
  auto auth = c.get<account::IAuthRepo>();
  // Resolved at each question, so the composer capabilities are not built along with the chat
  // repository.
  chat::RunnerChatRows::KnownCapability knownCapability = [container = &c](const std::string& capabilityId) {
    return container->get<agent::IComposerCapabilities>()->known(capabilityId);
  };
  // Initialised by position, so the values have to follow the field order of ChatGraph. The
  // factory and the refresh hook below take copies of it or of its members, so nothing refers to
  // this local after the return.
  const ChatGraph g{&c, access, backend, list, runnerRepo, familyRepo, network, graph, knownCapability};

  auto setup = c.get<family::IAccountSetupRepo>();
  // Turns the setup repository's kept owner into an access state, the form KeptHistory works with.
  // No kept owner gives an empty result, not a state that stands for none.
  auto keptOwner = [setup](const std::string& accountId) -> std::optional<model::AccountAccessState> {
    std::optional<SpaceReady> kept = setup->keptOwner(accountId);
    if (!kept) return std::nullopt;
    return model::AccountAccessState{*std::move(kept)};
  };
  auto cache = c.get<space::IConversationCache>();
  auto onFailure = captureException(c.get<::lumar::IErrorReportingService>());
  auto kept = std::make_shared<chat::KeptHistory>(chat::KeptHistory::Collaborators{
      .accessState = g.access,
      .keptOwner = std::move(keptOwner),
      .isOnline = g.network->isOnline(),
      .heldAccount = [auth] { return auth->heldAccount(); },
      .conversationCache = std::move(cache),
      .crypto = crypto,
      .knownName = [familyRepo =
                        g.familyRepo](const std::string& accountId) { return familyRepo->knownName(accountId); },
      .captureException = [onFailure](const std::exception_ptr& error) { onFailure(error); },
      .knownCapability = g.knownCapability});

  auto unlock = c.get<services::UnlockAnswer>();
  // Built from the conversation id and turn id, so the same sent turn is given the same message id
  // whenever it is computed. The prefix marks it as the human's side of the turn.
  auto sentMessageId = [crypto](const std::string& conversationId, const std::string& turnId) {
    return "human-" + space::derivedObjectId(*crypto, encryption::labels::kMessage, conversationId, turnId, 0);
  };
  auto repo = std::make_shared<chat::ConcurrentChatRepo>(chat::ConcurrentChatRepo::Collaborators{
      .sessionFactory = [g] { return openSession(g); },
      .accessState = g.access,
      .repoScope = g.graph->next(),
      .maxIdleSessions = kIdleSessions,
      .messageIdFor = std::move(sentMessageId),
      .awaitUnlock = [unlock] { unlock->await(); },
      .canReadHistory = kept->canReadHistory(),
      .readUnreadHistory = [kept](const std::string& conversationId) { return kept->unreadHistory(conversationId); }});

  // The list is fetched after the sessions' refresh only when nothing read it meanwhile.
  followWithDefaults(*c.get<account::IAccountRefresh>(), repo, [list = g.list](chat::ConcurrentChatRepo& chat) {
    // The mark has to be taken before the sessions refresh. Taken afterwards, it would already
    // include a read made during that refresh, and the list would be fetched a second time for
    // nothing.
    const std::int64_t mark = list->readMark();
    chat.refreshAfterForeground();
    list->fetchConversationsUnlessReadSince(mark);
  });
  return repo;
}

}  // namespace vorla::di::runner_wiring
