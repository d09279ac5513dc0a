#pragma once
// The conversation ids of the shown chat list and whether that set is complete. A plain
// object without value equality: each listing is its own.

#include <set>
#include <string>

#include "shared/model/account_access.hpp"

namespace vorla::chat {

struct ListedConversations {
  // The owner whose list is shown.
  model::account_access::SpaceReady owner;
  // Empty when the listing does not belong to the shown owner.
  std::set<std::string> ids;
  // The set is complete: a conversation not in it is not listed.
  bool loaded = false;
};

}  // namespace vorla::chat
