#pragma once
// The chat list's search: a query becomes terms, the index finds the messages holding any
// term, and the chat list's conversations are ranked against the terms: a conversation is a
// result when every term is in its title or in one of its matching messages. Title matches
// come first, then the most recent; each result carries a snippet of its newest matching
// message and that message's chat-row id.

#include <boost/describe.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/chat/conversation/conversation_repo.hpp"
#include "shared/chat/search/chat_search_index.hpp"

namespace vorla::chat {

struct ChatSearchResult {
  std::string conversationId;
  std::string title;
  std::optional<std::string> snippet;          // absent when no message matched
  std::optional<std::string> targetMessageId;  // "human-" or "agent-" and the message id
  std::int32_t matchCount = 0;
  std::string formattedLastActivity;

  bool operator==(const ChatSearchResult&) const = default;
};
BOOST_DESCRIBE_STRUCT(ChatSearchResult, (),
                      (conversationId, title, snippet, targetMessageId, matchCount, formattedLastActivity))

class IChatSearchRepo {
 public:
  virtual ~IChatSearchRepo() = default;
  // Blocks. Warms the index; a failure is logged, never passed on (but the caller's cancellation).
  virtual void prepare() = 0;
  // Blocks. Drops the index; failures pass to the caller.
  virtual void release() = 0;
  // Blocks. The ranked results; a failed message search still gives the title matches.
  virtual std::vector<ChatSearchResult> search(const std::string& query) = 0;
  // No input or output: the results that match by title alone.
  virtual std::vector<ChatSearchResult> searchTitles(const std::string& query) = 0;
};

class ChatSearchRepo final : public IChatSearchRepo {
 public:
  static constexpr std::size_t MAX_RESULTS = 50;

  ChatSearchRepo(std::shared_ptr<IChatSearchIndex> index, std::shared_ptr<IConversationRepo> conversationRepo);

  void prepare() override;
  void release() override;
  std::vector<ChatSearchResult> search(const std::string& query) override;
  std::vector<ChatSearchResult> searchTitles(const std::string& query) override;

  // The query trimmed and split at runs of white space (the system's set), repeats dropped
  // (exact comparison: other capitals are another term).
  static std::vector<std::string> searchTerms(std::string_view query);
  static std::vector<ChatSearchResult> rankSearchResults(const std::vector<model::ChatListItem>& conversations,
                                                         const std::vector<ChatTextMatch>& matches,
                                                         const std::vector<std::string>& terms);
  // A one-line excerpt of the text made plain, around the first term found: up to 36 UTF-16
  // units before it and 140 in all, cut at word boundaries where that keeps the term, "…"
  // where text was cut off. A cut never splits a surrogate pair.
  static std::string searchSnippet(std::string_view text, const std::vector<std::string>& terms);
  // The text with Markdown markup replaced: a link by its label (a space when the label is
  // empty), every run of the characters * _ ` # > | by a space.
  static std::string stripMarkup(std::string_view text);

 private:
  std::shared_ptr<IChatSearchIndex> index_;
  std::shared_ptr<IConversationRepo> conversationRepo_;
};

}  // namespace vorla::chat
