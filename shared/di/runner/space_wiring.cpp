// The space record procedures, reader and writer, the conversation history read from records,
// the local conversation cache, the history served from it, the metadata store and the chat
// drafts.
#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "shared/chat/drafts/chat_drafts.hpp"
#include "shared/di/runner/runner_wiring.hpp"
#include "shared/di/runner_module.hpp"
#include "shared/persistence/store/store_manager.hpp"
#include "shared/space/cache/cached_conversation_history.hpp"
#include "shared/space/cache/room_conversation_cache.hpp"

namespace vorla::di::runner_wiring {

std::shared_ptr<space::ISpaceRecordBackend> makeSpaceRecordBackend(Container& c) {
  return std::make_shared<space::SupabaseSpaceRecordBackend>(c.get<services::IAccountRpc>());
}

std::shared_ptr<space::SpaceRecordReader> makeSpaceRecordReader(Container& c) {
  auto backendClient = c.get<platform::BackendClient>();
  auto backend = c.get<space::ISpaceRecordBackend>();
  auto devices = c.get<family::IFamilyDeviceAccess>();
  auto crypto = c.get<encryption::ICryptoBox>();
  auto lists = c.get<encryption::IRecordLists>();
  // Skipped records are not reported anywhere.
  space::SpaceRecordReader::OnSkipped onSkipped = [](const space::SkippedRecordException&) {};
  return std::make_shared<space::SpaceRecordReader>(std::move(backend), std::move(devices), std::move(crypto),
                                                    std::move(lists), std::move(onSkipped),
                                                    signedInUser(std::move(backendClient)));
}

std::shared_ptr<space::ConversationHistory> makeConversationHistory(Container& c) {
  auto familyRepo = c.get<family::IFamilyRepo>();
  AccessStates access = accessStates(c);
  auto reader = c.get<space::SpaceRecordReader>();
  auto crypto = c.get<encryption::ICryptoBox>();
  // Both read the access, the account's family state, then the access again.
  auto listAccess = [familyRepo, access] {
    const family::FamilyState state = familyRepo->current(readyAccount(access));
    return space::ConversationListAccess{historyAccess(access, state.familyId), state.held};
  };
  auto historyAccessOf = [familyRepo, access] {
    return historyAccess(access, familyRepo->current(readyAccount(access)).familyId);
  };
  return std::make_shared<space::ConversationHistory>(std::move(reader), std::move(crypto), std::move(listAccess),
                                                      std::move(historyAccessOf));
}

std::shared_ptr<space::IConversationCache> makeConversationCache(Container& c) {
  auto backendClient = c.get<platform::BackendClient>();
  auto auth = c.get<account::IAuthRepo>();
  auto stores = c.get<persistence::IStoreManager>();
  AccessStates access = accessStates(c);
  auto authenticatedAccount = signedInUser(std::move(backendClient));
  auto crypto = c.get<encryption::ICryptoBox>();
  auto heldAccount = [auth] { return auth->heldAccount(); };
  return std::make_shared<space::RoomConversationCache>(std::move(stores), std::move(access),
                                                        std::move(authenticatedAccount), std::move(crypto), nullptr,
                                                        std::move(heldAccount));
}

std::shared_ptr<chat::IChatDraftRepo> makeChatDraftRepo(Container& c) {
  auto store = std::dynamic_pointer_cast<chat::IChatDraftStore>(c.get<space::IConversationCache>());
  if (!store) throw platform::IllegalStateError("The conversation cache keeps no drafts.");
  AccessStates access = accessStates(c);
  auto listed = c.get<chat::ConversationListRepo>()->listed();
  auto conversations = platform::map(
      platform::filter(std::move(listed), [](const std::optional<chat::ListedConversations>& value) { return value.has_value(); }),
      [](const std::optional<chat::ListedConversations>& value) { return *value; });
  // A scope of the graph: its followers use the repository, so they end (with the graph's work,
  // in the close callbacks) before the container releases it.
  platform::Scope scope = childScope(c);
  return std::make_shared<chat::ChatDraftRepo>(std::move(store), std::move(access), std::move(conversations), scope);
}

std::shared_ptr<space::IConversationHistory> makeCachedConversationHistory(Container& c) {
  auto onCacheFailure = captureException(c.get<::lumar::IErrorReportingService>());
  auto remote = c.get<space::ConversationHistory>();
  auto cache = c.get<space::IConversationCache>();
  return std::make_shared<space::CachedConversationHistory>(std::move(remote), std::move(cache),
                                                            [onCacheFailure](const std::exception_ptr& error) {
                                                              onCacheFailure(error);
                                                            });
}

std::shared_ptr<space::SpaceRecordWriter> makeSpaceRecordWriter(Container& c) {
  auto backendClient = c.get<platform::BackendClient>();
  auto rpc = c.get<services::IAccountRpc>();
  auto backend = c.get<space::ISpaceRecordBackend>();
  auto devices = c.get<family::IFamilyDeviceAccess>();
  auto crypto = c.get<encryption::ICryptoBox>();
  auto lists = c.get<encryption::IRecordLists>();
  return std::make_shared<space::SpaceRecordWriter>(
      space::SpaceRecordWriter::Collaborators{.rpc = std::move(rpc),
                                              .backend = std::move(backend),
                                              .devices = std::move(devices),
                                              .crypto = std::move(crypto),
                                              .lists = std::move(lists),
                                              .onOwnWrite = ownWrites(c),
                                              .currentAccount = signedInUser(std::move(backendClient))});
}

std::shared_ptr<space::ConversationMetadataStore> makeConversationMetadataStore(Container& c) {
  auto devices = c.get<family::IFamilyDeviceAccess>();
  auto reader = c.get<space::SpaceRecordReader>();
  auto writer = c.get<space::SpaceRecordWriter>();
  auto crypto = c.get<encryption::ICryptoBox>();
  auto personalSpaceId = [devices](const std::string& accountId) {
    return devices->withDevice(accountId,
                               [](const family::FamilyDeviceIdentity& device) { return device.personalSpaceId; });
  };
  return std::make_shared<space::ConversationMetadataStore>(std::move(reader), std::move(writer), std::move(crypto),
                                                            std::move(personalSpaceId));
}

}  // namespace vorla::di::runner_wiring
