#pragma once
// The device's cache of what the signed-in account read from its spaces, one sealed store per
// owner (account, device key, personal space): the conversation directory, pages of
// conversations, the notes state, the chat drafts, and the response feedback and context
// windows that exist only on this device. Each document is one sealed JSON row of the store's
// space-cache table; beside them the directory's conversations and the cached pages' messages
// are kept as searchable rows (titles and texts sealed).
//
// Plain operations act for the account-access state that is current now: a state that is not
// ready ends them with a cancellation "Cache is locked"; they open (creating if need be) that
// owner's cache and end with "Cache owner changed" when the very state object, or the backend
// session's account, changed before, during or after their work. Kept operations read for an
// owner the caller remembered: only while the auth repository still holds that account and the
// access state is that owner or not evaluated yet; they never create or replace a cache.
//
// No lock of its own but the directory text's, held only while the text is built: the store
// manager runs every block under its lock. isReadable never waits.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/state_stream.hpp"
#include "shared/chat/drafts/chat_drafts.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/model/account_access.hpp"
#include "shared/persistence/store/store_manager.hpp"
#include "shared/space/cache/cached_notes.hpp"
#include "shared/space/cache/directory_text.hpp"
#include "shared/space/conversation_cache.hpp"

namespace vorla::space {

using AccountAccessStatePtr = std::shared_ptr<const model::AccountAccessState>;

class RoomConversationCache final : public IConversationCache, public chat::IChatDraftStore {
 public:
  using AccountSource = std::function<std::optional<std::string>()>;
  using Clock = std::function<std::int64_t()>;

  // Row ids of the documents beside the pages (a page's row id is its conversation id).
  static constexpr const char* kDirectoryEntry = "directory";
  static constexpr const char* kNotesEntry = "notes";
  static constexpr const char* kDraftsEntry = "drafts";
  static constexpr const char* kFeedbackPrefix = "feedback:";
  static constexpr const char* kContextPrefix = "context:";
  // Messages a page read gives at most.
  static constexpr std::int32_t kPageSize = 50;

  // `owner`: the account-access repository's state, compared by object identity.
  // `authenticatedAccount`: the backend session's account id, absent without a session.
  // `nowMillis`: the wall clock in milliseconds; empty for the system clock.
  // `heldAccount`: the account whose local data the auth repository keeps usable.
  RoomConversationCache(std::shared_ptr<persistence::IStoreManager> stores,
                        platform::StateStream<AccountAccessStatePtr> owner, AccountSource authenticatedAccount,
                        std::shared_ptr<encryption::ICryptoBox> crypto, Clock nowMillis, AccountSource heldAccount);

  // The owner's cache identity: BLAKE2b (unkeyed, 16 bytes) over the cache label, the account
  // id, NUL, the device key id, NUL and the personal space id, as a canonical UUID text.
  static std::string cacheIdFor(encryption::ICryptoBox& crypto, const model::account_access::SpaceReady& owner);

  // What `put` keeps when `next` arrives over `cached`: `next` alone (no cached page, another
  // access, windows apart, a disagreeing overlap, a newer revision short of the end), the two
  // windows merged, or absent for an older revision. Never keeps a private draft, its digest or
  // private events. "Failed requirement." when `next`'s ids, messages and offsets disagree;
  // "Check failed." when `cached` is of another conversation or audience.
  static std::optional<ConversationHistoryPage> combinedPage(const std::optional<ConversationHistoryPage>& cached,
                                                             const ConversationHistoryPage& next);

  std::optional<SavedContextWindow> contextWindow(const ConversationHistoryAccess& access,
                                                  const std::string& conversationId) override;
  std::optional<SpaceConversationDirectory> directory() override;
  bool isReadable(const persistence::VorlaStore& store) override;
  std::optional<SpaceConversationDirectory> keptDirectory(const model::account_access::SpaceReady& owner) override;
  std::optional<ConversationHistoryPage> keptPage(const model::account_access::SpaceReady& owner,
                                                  const std::string& conversationId) override;
  // A negative `before` is never covered: absent.
  std::optional<ConversationHistoryPage> page(const ConversationHistoryAccess& access,
                                              const std::string& conversationId,
                                              std::optional<std::int32_t> before) override;
  // Merges the page into the cached one and rewrites the conversation's message rows. Writes
  // nothing without a cached directory, when the directory does not list the conversation
  // exactly once or is of another access, and for an older revision.
  void put(const ConversationHistoryPage& page) override;
  // Kept even for a conversation the directory does not list yet.
  void putContextWindow(const ConversationHistoryAccess& access, const std::string& conversationId,
                        const SavedContextWindow& window) override;
  // Replaces the conversation's map. "No conversation directory" without a cached directory,
  // "Unknown conversation" for another access or an unlisted conversation.
  void putResponseFeedback(const ConversationHistoryAccess& access, const std::string& conversationId,
                           const ResponseFeedbackMap& feedback) override;
  // Replaces the directory and its conversation rows in one transaction, dropping the pages,
  // feedback, context windows and message rows of conversations no longer listed; notes and
  // drafts stay. "Check failed." (nothing changed) for an entry outside the space its sharing
  // names or a conversation listed twice.
  void replaceDirectory(const SpaceConversationDirectory& directory) override;
  ResponseFeedbackMap responseFeedback(const ConversationHistoryAccess& access,
                                       const std::string& conversationId) override;

  // Drafts that cannot be decoded read as none; "Cache owner changed" for an owner that is not
  // the current state.
  std::optional<chat::CachedDrafts> readDrafts(const model::account_access::SpaceReady& owner) override;
  void writeDrafts(const model::account_access::SpaceReady& owner, const chat::ChatDraftMap& drafts) override;

  // Absent when nothing is kept or the notes are of another account or personal space.
  std::optional<CachedNotes> keptNotes(const model::account_access::SpaceReady& owner);
  // "Check failed." for notes of another owner or a note outside the notes' two spaces.
  void putNotes(const CachedNotes& notes);

 private:
  struct OpenedStore {
    AccountAccessStatePtr owner;
    persistence::VorlaStorePtr store;
    bool operator==(const OpenedStore&) const = default;
  };

  template <class F>
  auto withStore(F&& work);
  template <class F>
  auto withKeptStore(const model::account_access::SpaceReady& owner, F&& work);

  std::shared_ptr<persistence::IStoreManager> stores_;
  platform::StateStream<AccountAccessStatePtr> owner_;
  AccountSource authenticatedAccount_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  Clock nowMillis_;
  AccountSource heldAccount_;
  platform::MutableStateStream<std::optional<OpenedStore>> openedStore_{std::nullopt};
  // The directory's text from the last one written: unchanged entries are not encoded again.
  DirectoryText directoryText_;
};

}  // namespace vorla::space
