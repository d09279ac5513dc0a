#pragma once
// What the device remembers, per account, of the conversation origins it has read: the
// conversations found with an origin (the agent's link id, or "" when the records name none or
// several) and those found without any (with the list row's last activity at that time).

#include <boost/describe.hpp>

#include <memory>
#include <string>

#include "platform/core/ordered_map.hpp"

namespace platform {
class SettingsStore;
}

namespace vorla::chat {

struct ConversationOriginMarks {
  platform::OrderedMap<std::string, std::string> agents;   // conversation id -> link id or ""
  platform::OrderedMap<std::string, std::string> checked;  // conversation id -> lastActivityAt

  bool operator==(const ConversationOriginMarks&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConversationOriginMarks, (), (agents, checked))

class IConversationOriginStore {
 public:
  virtual ~IConversationOriginStore() = default;
  virtual void clear(const std::string& accountId) = 0;
  virtual ConversationOriginMarks load(const std::string& accountId) = 0;
  virtual void save(const std::string& accountId, const ConversationOriginMarks& marks) = 0;
};

// One compact JSON text per account under "conversationOrigins." + account id:
// {"agents":{...},"checked":{...}}, both members always, in the maps' order. Loading is
// lenient: a missing or unreadable text is empty marks, a member that is not an object an
// empty map, and values that are not texts are skipped.
class SettingsConversationOriginStore final : public IConversationOriginStore {
 public:
  static constexpr const char* KEY_PREFIX = "conversationOrigins.";

  explicit SettingsConversationOriginStore(std::shared_ptr<platform::SettingsStore> settings);

  void clear(const std::string& accountId) override;
  ConversationOriginMarks load(const std::string& accountId) override;
  void save(const std::string& accountId, const ConversationOriginMarks& marks) override;

  static std::string encode(const ConversationOriginMarks& marks);
  static ConversationOriginMarks decode(const std::string& text);

 private:
  std::shared_ptr<platform::SettingsStore> settings_;
};

}  // namespace vorla::chat
