#pragma once
// Raw space-cache rows and the conversations, messages and events a cached directory or page
// describes, with whole-directory and whole-page replacement in one transaction each.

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
  void removeUnlisted(const std::vector<std::string>& ids);
  void removeUnlistedPages(const std::vector<std::string>& ids);
  void replaceDirectory(const SpaceCacheEntity& value, const std::vector<ConversationEntity>& conversations,
                        const std::vector<std::string>& keptRows);
  void replacePage(const SpaceCacheEntity& value, const std::vector<MessageEntity>& messages,
                   const std::vector<EventEntity>& events);

 private:
  Database& db_;
};

}  // namespace vorla::persistence
