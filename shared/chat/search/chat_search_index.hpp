#pragma once
// Full-text search over the decrypted message text of the active local store. The index keeps
// the text of every text event in memory, with the form the search compares it in (made once
// per event and update), for the store it was built from only, and catches up incrementally
// before each search from the highest update time it has taken in.

#include <boost/describe.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/dispatcher.hpp"
#include "platform/async/mutex.hpp"
#include "platform/core/ordered_map.hpp"
#include "shared/persistence/store/store_manager.hpp"

namespace vorla::chat {

// A message that contains a search term, with its whole searchable text.
struct ChatTextMatch {
  std::string messageId;
  std::string conversationId;
  std::string role;  // as stored: "human", "agent" or "system"
  std::int64_t createdAt = 0;
  std::string text;

  bool operator==(const ChatTextMatch&) const = default;
};
BOOST_DESCRIBE_STRUCT(ChatTextMatch, (), (messageId, conversationId, role, createdAt, text))

class IChatSearchIndex {
 public:
  virtual ~IChatSearchIndex() = default;
  // Blocks. The messages containing at least one term (case and accents ignored,
  // platform::containsIgnoringCaseAndDiacritics); none for no terms.
  virtual std::vector<ChatTextMatch> findMessages(const std::vector<std::string>& terms) = 0;
  // Blocks. Brings the index up to date so that the first search is fast.
  virtual void prepare() = 0;
  // Blocks. Drops everything held.
  virtual void release() = 0;
};

class RoomChatSearchIndex final : public IChatSearchIndex {
 public:
  // Events with a stored payload longer than this are not indexed (never decrypted for search).
  static constexpr std::int32_t MAX_TEXT_EVENT_BYTES = 131072;

  using IsReadable = std::function<bool(const persistence::VorlaStore&)>;

  // `dispatcher` null: the default background dispatcher.
  RoomChatSearchIndex(std::shared_ptr<persistence::IStoreManager> storeManager,
                      std::shared_ptr<platform::Dispatcher> dispatcher, IsReadable isReadable);

  std::vector<ChatTextMatch> findMessages(const std::vector<std::string>& terms) override;
  void prepare() override;
  void release() override;

 private:
  struct Entry {
    std::string messageId;
    std::string conversationId;
    std::string role;
    std::int64_t createdAt = 0;
    std::string text;
    // The text's loose form (platform::looseSearchForm).
    std::string form;
  };
  using EntryPtr = std::shared_ptr<const Entry>;

  // The entries as they stand after catching up, shared with the index (nothing copied).
  std::vector<EntryPtr> refresh();
  void clearLocked();

  std::shared_ptr<persistence::IStoreManager> storeManager_;
  std::shared_ptr<platform::Dispatcher> dispatcher_;
  IsReadable isReadable_;

  platform::Mutex mutex_;
  persistence::VorlaStorePtr heldStore_;
  std::int64_t watermark_ = 0;
  platform::OrderedMap<std::string, EntryPtr> entries_;
};

}  // namespace vorla::chat
