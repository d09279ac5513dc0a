#pragma once
// Raw space-cache rows and the conversations, messages and events a cached directory or page
// describes, with whole-directory and whole-page replacement in one transaction each.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/persistence/entities.hpp"
#include "shared/persistence/sqlite/database.hpp"

namespace vorla::persistence {

class SpaceCacheDao {
 public:
  // The reserved row id of the directory; removeUnlistedPages never deletes it.
  static constexpr const char* kDirectoryId = "directory";

  explicit SpaceCacheDao(Database& database) : db_(database) {}

  std::vector<std::string> eventIds();
  std::optional<SpaceCacheEntity> get(const std::string& id);
  void put(const SpaceCacheEntity& value);
  void putConversations(const std::vector<ConversationEntity>& rows);
  void putMessages(const std::vector<MessageEntity>& rows);
  void putEvents(const std::vector<EventEntity>& rows);
  void remove(const std::string& id);
  void removeMessages(const std::string& conversationId);
  void removeUnlistedPages(const std::vector<std::string>& ids);
  // What to write for the listed conversation at `index`, given the row the store holds under
  // its id (null when none): absent when the stored row already says it.
  using ConversationRowFor =
      std::function<std::optional<ConversationEntity>(std::size_t index, const ConversationEntity* stored)>;

  // In one transaction: every cache row but the directory and `keptRows` removed, every
  // conversation not in `conversationIds` removed with its messages and events, the listed
  // ones inserted or updated where `rowFor` gives a row, and the directory written. Only rows
  // that change are written, so a directory with one changed entry costs about one row.
  void replaceDirectory(const SpaceCacheEntity& value, const std::vector<std::string>& conversationIds,
                        const std::vector<std::string>& keptRows, const ConversationRowFor& rowFor);
  // The same with the rows given whole; a stored row equal to its replacement is left alone.
  void replaceDirectory(const SpaceCacheEntity& value, const std::vector<ConversationEntity>& conversations,
                        const std::vector<std::string>& keptRows);
  void replacePage(const SpaceCacheEntity& value, const std::vector<MessageEntity>& messages,
                   const std::vector<EventEntity>& events);

 private:
  Database& db_;
};

}  // namespace vorla::persistence
