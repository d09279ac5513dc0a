#pragma once
// The chat list as one value: the first page of conversations, paging and loading flags, the
// search query with its hits, the refresh and syncing flags, the row to highlight, the rows
// whose title is being regenerated, and three maps that decorate rows. Its text form is
// platform::toText's: the type name, then the fields in order. The page is shared between
// copies of the state, so copying a state (each update, each delivery) never copies its rows.

#include <boost/describe.hpp>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/shared_vector.hpp"
#include "shared/chat/search/chat_search_repo.hpp"
#include "shared/model/chat_message.hpp"

namespace vorla::sharedviewmodel {

struct ChatListUiState {
  platform::SharedVector<model::ChatListItem> chats;  // the page, in the conversation repository's order
  bool isLoading = true;                   // no page has arrived yet
  bool hasMoreChats = false;               // the last page was full
  std::string searchQuery;                 // as the user typed it
  std::vector<chat::ChatSearchResult> searchResults;
  bool isSearching = false;  // the full search for the current query has not finished
  bool isRefreshing = false;
  bool isSyncing = false;
  std::optional<std::string> selectedConversationId;  // the open conversation, or "draft" on a new chat
  std::set<std::string> titleGeneratingConversationIds;
  std::map<std::string, std::string> noteLabels;        // conversation id → note label
  std::map<std::string, std::string> agentNames;        // agent link id → label
  std::map<std::string, std::string> agentReturnHosts;  // agent link id → return host

  // The label known for the row's agent link; none without a link or a label.
  std::optional<std::string> agentName(const model::ChatListItem& chat) const;
  // The icon of the row's agent by its return host ("ic_bot" without one).
  std::string agentIcon(const model::ChatListItem& chat) const;

  bool operator==(const ChatListUiState&) const = default;
};
BOOST_DESCRIBE_STRUCT(ChatListUiState, (),
                      (chats, isLoading, hasMoreChats, searchQuery, searchResults, isSearching, isRefreshing, isSyncing,
                       selectedConversationId, titleGeneratingConversationIds, noteLabels, agentNames,
                       agentReturnHosts))

}  // namespace vorla::sharedviewmodel
