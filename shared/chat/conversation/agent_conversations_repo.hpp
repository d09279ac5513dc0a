#pragma once
// Which of the signed-in account's own conversations a linked agent opened, and which agent:
// read from the conversations' origin records and remembered on the device per account, so a
// conversation is read again only once its list row's last activity changes. `origins` is the
// current account's map conversation id -> link id ("" when the records name no single agent).
//
// `mutex` guards the one-entry cache, every change of the marks, the store and the publication
// of `origins`; no backend read happens while it is held.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/job.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/ordered_map.hpp"
#include "platform/core/shared_vector.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/chat/conversation/conversation_origin.hpp"
#include "shared/chat/conversation/conversation_origin_store.hpp"
#include "shared/model/dto/conversation_list_row.hpp"

namespace vorla::chat {

using AgentOrigins = platform::OrderedMap<std::string, std::string>;

class IAgentConversationsRepo {
 public:
  virtual ~IAgentConversationsRepo() = default;
  virtual platform::StateStream<AgentOrigins> origins() const = 0;
  // Blocks. The link id of the agent that opened the conversation ("" for an origin naming no
  // single agent), or absent.
  virtual std::optional<std::string> originOf(const std::string& conversationId) = 0;
};

class AgentConversationsRepo final : public IAgentConversationsRepo {
 public:
  using Row = model::dto::ConversationListRow;
  using Ready = model::account_access::SpaceReady;

  AgentConversationsRepo(std::shared_ptr<IConversationOriginRecords> records,
                         platform::StateStream<account::AccountAccessStatePtr> access,
                         std::shared_ptr<IConversationOriginStore> store);

  platform::StateStream<AgentOrigins> origins() const override { return origins_.asStateStream(); }
  std::optional<std::string> originOf(const std::string& conversationId) override;

  // Follows the latest (access, rows) pair in a task of `scope`, reading the due conversations;
  // a newer pair cancels and awaits the work of the one before. The task uses this object: the
  // scope ends before it does.
  std::shared_ptr<platform::Job> follow(platform::StateStream<platform::SharedVector<Row>> conversations,
                                        const platform::Scope& scope);
  // Blocks. Drops the account's stored marks.
  void forget(const std::string& accountId);

 private:
  ConversationOriginMarks marksFor(const std::string& accountId);
  void handle(const account::AccountAccessStatePtr& access, const platform::SharedVector<Row>& rows);
  void readDue(const Ready& ready, const platform::SharedVector<Row>& rows);
  std::optional<std::string> read(const Ready& ready, const std::string& conversationId,
                                  const std::optional<std::string>& lastActivityAt);
  std::optional<Ready> currentReady() const;

  std::shared_ptr<IConversationOriginRecords> records_;
  platform::StateStream<account::AccountAccessStatePtr> access_;
  std::shared_ptr<IConversationOriginStore> store_;
  platform::MutableStateStream<AgentOrigins> origins_{AgentOrigins{}};
  platform::Mutex mutex_;
  std::optional<std::pair<std::string, ConversationOriginMarks>> cache_;
};

}  // namespace vorla::chat
